/*
 * Reads a mail profile through its session object and turns it into folder lists, JSON lines, a
 * text summary and a change print, and adds rules and folders to it. The reading side rests on one
 * depth-first walk that gives each folder its full path, and the JSON dump and the summary both go
 * through that list. The writing side returns a failure value and puts the reason in the caller's
 * string. No state is kept between calls, and the object model's collections are indexed from 1
 * throughout.
 */
#include "MailStore.h"

#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/store/Store.h"
#include "platform/win/ControlText.h"

#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <functional>
#include <map>

namespace MailStore {
namespace {

// Appends the folder before its children, so a parent's index in the list is always lower than
// theirs. A top folder has the parent -1.
void walk(const Outlook::MAPIFolderPtr& folder, const QString& parentPath, qsizetype parent, QList<FolderEntry>& out)
{
    if (!folder)
        return;
    const qsizetype self = out.size();
    out.append({folder, parentPath + QLatin1Char('\\') + folder->Name(), parent});
    Outlook::FoldersPtr children = folder->Folders();
    if (!children)
        return;
    // A copy, not a reference: the recursive calls append to the same list, which may move its
    // elements.
    const QString path = out[self].path;
    for (int32_t i = 1; i <= children->Count(); ++i)
        walk(children->Item(i), path, self, out);
}

// The first direct subfolder of that name, whatever its case, or null. The parent itself must not
// be null.
Outlook::MAPIFolderPtr child(const Outlook::MAPIFolderPtr& parent, const QString& name)
{
    Outlook::FoldersPtr children = parent->Folders();
    for (int32_t i = 1; children && i <= children->Count(); ++i) {
        Outlook::MAPIFolderPtr f = children->Item(i);
        if (f && f->Name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return nullptr;
}

}  // namespace

// The walk starts from a single backslash and adds another before each name, so a top folder
// "Mail" becomes \\Mail and its Inbox \\Mail\Inbox. A null session gives an empty list.
QList<FolderEntry> AllFolders(const Outlook::NameSpacePtr& ns)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    QList<FolderEntry> folders;
    Outlook::FoldersPtr tops = ns ? ns->Folders() : nullptr;
    for (int32_t i = 1; tops && i <= tops->Count(); ++i)
        walk(tops->Item(i), QStringLiteral("\\"), -1, folders);
    return folders;
}

// Returns how many rules were added, or -1 with the reason in why. The whole file is parsed before
// the store is touched, so a malformed one adds nothing.
int ImportClientRules(const Outlook::NameSpacePtr& ns, const QString& file, QString* why)
{
    Err::Attempt attempt;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return -1;
    }
    std::vector<Outlook::RulePtr> added;
    if (!Outlook::RulesFromJson(in.readAll(), added, why))
        return -1;
    Outlook::StorePtr store = ns->DefaultStore();
    Outlook::RulesPtr rules = store ? store->GetRules() : nullptr;
    if (!rules) {
        *why = Err::Description();
        return -1;
    }
    // Create makes the rule in the store's own set, and the assignment through the pointer then
    // overwrites it with the parsed one. Save comes once, after all of them.
    for (const Outlook::RulePtr& rule : added)
        *rules->Create(rule->Name, rule->RuleType) = *rule;
    if (!rules->Save()) {
        *why = Err::Description();
        return -1;
    }
    return int(added.size());
}

// Takes \\Store\A\B, or A\B for a path below the first top folder. Folders that exist are reused
// and the missing ones are made on the way down; the last one is returned. When a step fails,
// those already made stay.
Outlook::MAPIFolderPtr MakeFolder(const Outlook::NameSpacePtr& ns, const QString& path, QString* why)
{
    QString rest = path;
    Outlook::MAPIFolderPtr folder;
    Outlook::FoldersPtr tops = ns->Folders();
    if (rest.startsWith(QLatin1String("\\\\"))) {
        rest = rest.mid(2);
        // For \\Mail\A\B the rest is now Mail\A\B: the store name is "Mail" and A\B is left to
        // walk.
        const QString storeName = rest.section(QLatin1Char('\\'), 0, 0);
        rest = rest.section(QLatin1Char('\\'), 1);
        for (int32_t i = 1; tops && i <= tops->Count(); ++i) {
            Outlook::MAPIFolderPtr top = tops->Item(i);
            if (top && top->Name().compare(storeName, Qt::CaseInsensitive) == 0)
                folder = top;
        }
        if (!folder) {
            *why = QStringLiteral("there is no store named \"%1\"").arg(storeName);
            return nullptr;
        }
    } else {
        folder = tops && tops->Count() > 0 ? tops->Item(1) : nullptr;
    }
    // Empty parts are dropped, so doubled or trailing backslashes do no harm, but a path naming
    // just a store is refused.
    const QStringList names = rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (names.isEmpty()) {
        *why = QStringLiteral("the path names no folder below a store");
        return nullptr;
    }
    for (const QString& name : names) {
        if (!folder)
            break;
        Outlook::MAPIFolderPtr next = child(folder, name);
        if (!next) {
            // A new attempt for each folder made, so its failure and description belong to this
            // Add alone.
            Err::Attempt attempt;
            next = folder->Folders()->Add(name);
            if (!next || attempt.Failed()) {
                *why = QStringLiteral("the folder \"%1\" cannot be made: %2").arg(name, attempt.Current().description);
                return nullptr;
            }
        }
        folder = next;
    }
    // Reached with no folder only when a path without a store name found no top folder to start
    // from.
    if (!folder)
        *why = QStringLiteral("the profile has no store");
    return folder;
}

// The item must not be null. User properties go in an object of their own, so that one named
// "subject" cannot replace the item's field.
QJsonObject ItemJson(const Outlook::ItemPtr& item, const QString& folderPath)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    QJsonObject o;
    o.insert(QStringLiteral("folder"), folderPath);
    o.insert(QStringLiteral("type"), item->TypeName());
    o.insert(QStringLiteral("subject"), item->Subject());
    o.insert(QStringLiteral("sender"), item->SenderEmailAddress());
    o.insert(QStringLiteral("unread"), item->UnRead());
    o.insert(QStringLiteral("importance"), item->Importance());
    o.insert(QStringLiteral("flagStatus"), item->FlagStatus());
    QJsonObject properties;
    Outlook::UserPropertiesPtr props = item->UserProperties();
    for (int32_t i = 1; props && i <= props->Count(); ++i) {
        Outlook::UserPropertyPtr p = props->Item(i);
        if (p)
            properties.insert(p->Name(), QJsonValue::fromVariant(p->Value()));
    }
    o.insert(QStringLiteral("userProperties"), properties);
    return o;
}

// Each folder's line comes before those of its items. An item that cannot be had is skipped yet
// still counted, so "count" may exceed the item lines that follow.
QStringList DumpJson(const Outlook::NameSpacePtr& ns)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    QStringList lines;
    auto line = [&lines](const QJsonObject& o) {
        lines << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    for (const FolderEntry& entry : AllFolders(ns)) {
        const QString& path = entry.path;
        Outlook::ItemsPtr items = entry.folder->Items();
        const int32_t count = items ? items->Count() : 0;
        line(QJsonObject{{QStringLiteral("folder"), path}, {QStringLiteral("count"), count}});
        for (int32_t i = 1; i <= count; ++i) {
            if (Outlook::ItemPtr item = items->Item(i))
                line(ItemJson(item, path));
        }
    }
    return lines;
}

// Two stores A and B with 5 and 12 changes give "A:5;B:12;". Prints are comparable only as whole
// strings, since the order of the stores is part of them.
QString Fingerprint(const Outlook::NameSpacePtr& ns)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    // Each store counts its own writes, so the print costs the same however much mail there is.
    QString print;
    Outlook::StoresPtr stores = ns ? ns->Stores() : nullptr;
    for (int32_t i = 1; stores && i <= stores->Count(); ++i) {
        if (Outlook::StorePtr store = stores->Item(i))
            print += store->StoreID() + QLatin1Char(':') + QString::number(store->ChangeCount()) + QLatin1Char(';');
    }
    return print;
}

namespace {

// An item's line in the summary.
QString itemLine(const Outlook::ItemPtr& item)
{
    // The rules an add-in recorded on the message, when it did.
    QString rules;
    if (Outlook::UserPropertiesPtr properties = item->UserProperties()) {
        if (Outlook::UserPropertyPtr processed = properties->Find(QStringLiteral("OstProcessed")))
            rules = processed->Value().toString().simplified();
    }
    // Drops an error the property lookup may have left, so that it does not carry over into later
    // reads.
    Err::Clear();
    // One arg call fills all four places at once, so a "%1" inside a subject stays as it is. The
    // sender is padded to 30 characters but never cut.
    return QStringLiteral("    %1%2  %3%4")
        .arg(item->UnRead() ? QStringLiteral("* ") : QStringLiteral("  "),
             Win::EscapeControls(item->SenderEmailAddress()).leftJustified(30), Win::EscapeControls(item->Subject()),
             rules.isEmpty() ? QString() : QStringLiteral("  [rules ") + rules + QLatin1Char(']'));
}

}  // namespace

QStringList Summary(const Outlook::NameSpacePtr& ns)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    const QList<FolderEntry> folders = AllFolders(ns);
    // Read a store at a time: the summary looks at every item's row and properties.
    std::vector<QStringList> itemLines(folders.size());
    // Store identifier to the store and the indexes of its folders in the list above.
    std::map<QString, std::pair<Outlook::StorePtr, std::vector<qsizetype>>> stores;
    for (qsizetype f = 0; f < folders.size(); ++f) {
        if (Outlook::StorePtr store = folders[f].folder->GetStore()) {
            auto& [storeOf, entries] = stores[store->StoreID()];
            storeOf = store;
            entries.push_back(f);
        }
    }
    for (const auto& [id, storeAndEntries] : stores) {
        const auto& [store, entries] = storeAndEntries;
        std::vector<Outlook::MAPIFolderPtr> storeFolders;
        for (qsizetype f : entries)
            storeFolders.push_back(folders[f].folder);
        // The callback's index counts within this store's folders, and entries leads back to the
        // full list: with entries 0, 1, 4, index 2 fills the lines of folder 4.
        store->ReadItems(storeFolders, [&](size_t i, std::vector<Outlook::ItemPtr> items) {
            QStringList& lines = itemLines[size_t(entries[i])];
            for (const Outlook::ItemPtr& item : items)
                lines << itemLine(item);
        });
    }
    // Each folder that holds items: its path and count, then its items.
    QStringList lines;
    // Goes by the folder list again, so the output keeps the walk's order and not that of the
    // store identifiers in the map.
    for (qsizetype f = 0; f < folders.size(); ++f) {
        const QStringList& ofFolder = itemLines[size_t(f)];
        if (ofFolder.isEmpty())
            continue;
        lines << QStringLiteral("%1  (%2)").arg(Win::EscapeControls(folders[f].path)).arg(ofFolder.size());
        lines += ofFolder;
    }
    return lines;
}

}  // namespace MailStore
