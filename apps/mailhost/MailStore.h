#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/outlook/OutlookTypes.h"

// Walking and changing the profile's stores for the mail client: every folder in tree order,
// folders made from a path, the state dumped as JSON lines, and a fingerprint that changes when
// any store is written.
namespace MailStore {

// A folder of the profile with its FolderPath, and the position of its parent in the same list
// (-1 for a store's top folder).
struct FolderEntry
{
    Outlook::MAPIFolderPtr folder;
    QString path;
    qsizetype parent = -1;
};

// Every folder of every store, parents before children, the top folders included. The paths are
// put together during the walk, so the list costs one visit per folder.
QList<FolderEntry> AllFolders(const Outlook::NameSpacePtr& ns);

// Makes the folder at path and every missing level. The path is written as in the store
// ("Inbox\Clients") below the default store's top folder, or in full ("\\Personal Folders\Inbox").
// Returns the folder, or null with why set.
Outlook::MAPIFolderPtr MakeFolder(const Outlook::NameSpacePtr& ns, const QString& path, QString* why);

// Adds the client rules of a JSON file (the form Outlook::RulesFromJson reads) to the rules of
// the default store and saves them. Returns the number added, or -1 with why set; a file that
// cannot be read or parsed changes nothing.
int ImportClientRules(const Outlook::NameSpacePtr& ns, const QString& file, QString* why);

// One JSON object per line: {"folder": PATH, "count": N} for every folder, each followed by one
// object for every item in it.
QStringList DumpJson(const Outlook::NameSpacePtr& ns);
QJsonObject ItemJson(const Outlook::ItemPtr& item, const QString& folderPath);

// The stores and their change counts: equal prints mean no store was written in between.
QString Fingerprint(const Outlook::NameSpacePtr& ns);

// "Where the mail is": for every folder that holds items, its path and the items' senders and
// subjects, as lines for a person to read. Control characters are written escaped, so that no
// subject can end a line or forge one.
QStringList Summary(const Outlook::NameSpacePtr& ns);

}  // namespace MailStore
