/*
 * Turns folder paths and names into live Outlook folders, and creates folders under a parent or
 * along a path. A path is walked level by level from the client's top folders; a bare or partial
 * name is first resolved to one path through the FolderCache table and then opened by that same
 * walk. Two sets of results are remembered: opened folders, valid for one client and folder tree
 * stamp, and table answers, valid for one table stamp and default root path. FindFolder opens only
 * paths that come from a row of the table, so a folder must be cached before it can be found
 * there.
 */
#include "store/clsFolderCache.h"

#include <algorithm>

#include "core/ErrorTrap.h"
#include "core/modHelpers.h"
#include "core/Hooks.h"
#include "platform/err/Err.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/win/Modal.h"
#include "store/StoreHooks.h"
#include "store/clsFolderCachePrivate.h"

using namespace Outlook;
using namespace FolderCacheDetail;

namespace {

// Compared with what GetInput returns, which tells a cancelled prompt from an empty entry: the
// first ends NewFolder, the second is refused and asked again.
const QString kCancel = QStringLiteral("#Ost#Cancel#");

// The folder kind that Folders.Add takes for items of an item type.
int32_t FolderKindForItemType(int32_t itemType)
{
    // Contacts and distribution lists share one folder kind. An item type not listed gets the mail
    // kind rather than an error.
    switch (itemType) {
    case olAppointmentItem: return olFolderCalendar;
    case olContactItem:
    case olDistributionListItem: return olFolderContacts;
    case olTaskItem: return olFolderTasks;
    case olJournalItem: return olFolderJournal;
    case olNoteItem: return olFolderNotes;
    default: return olFolderInbox;  // 6: mail
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A new folder asked of the user

QString clsFolderCache::NewFolder(const QString& sParentFolderPath)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    // Opened before the prompt, so a parent that cannot be reached ends the call before the user
    // has typed anything.
    const MAPIFolderPtr parent = OpenMappedFolder(sParentFolderPath);
    if (!parent) {
        Log(QStringLiteral("FolderCache->NewFolder: parent folder not found (") + sParentFolderPath + u')', 0);
        return {};
    }
    const QString title = QStringLiteral("Create new folder");
    QString name;
    // Ends only on a cancel or an acceptable name. The refused name is handed to the next prompt,
    // since name is both argument and result.
    for (;;) {
        name = hooks<StoreHooks>().GetInput(QStringLiteral("Enter folder name"), name, title);
        if (name == kCancel)
            return {};
        const QString problem = NewFolderNameProblem(sParentFolderPath, name);
        if (problem.isEmpty())
            break;
        Log(QStringLiteral("FolderCache->NewFolder: refused \"") + name + QStringLiteral("\": ") + problem, 4);
        MsgBox(problem, vbOKOnly | vbExclamation, title);
    }

    const FoldersPtr children = parent->Folders();
    const MAPIFolderPtr folder = children ? children->Add(name) : nullptr;
    if (!folder) {
        EnsureError(Error::OperationFailed, QStringLiteral("The folder could not be created."));
        LogPendingError(QStringLiteral("FolderCache->NewFolder"));
        return {};
    }

    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT MAX(ID) AS MaxID FROM FolderCache;"));
    if (!rs || rs->RecordCount() != 1) {
        Log(QStringLiteral("FolderCache->NewFolder: failed to retrieve ID for FolderCache table"), 0);
        return {};
    }
    // A highest ID of 41 gives 42. In an empty table MAX yields a null, which toInt reads as 0, so
    // the first row gets 1.
    const int32_t newID = rs->Value(QStringLiteral("MaxID")).toInt() + 1;
    rs->Close();

    // Read back from the created folder instead of being joined from parent and name, so the row
    // and the return value hold the path the client reports.
    const QString newPath = folder->FolderPath();
    // The parent's row supplies what the new row cannot get from the name: its ID becomes the
    // parent ID, and store and icon are inherited. Exactly one row must match, otherwise the table
    // no longer agrees with the client and is rebuilt.
    rs = GetRS(QStringLiteral("SELECT ID, StoreID, Icon FROM FolderCache WHERE Path=?;"), {sParentFolderPath});
    if (rs && rs->RecordCount() == 1) {
        const int32_t parentID = rs->Value(QStringLiteral("ID")).toInt();
        const QString storeID = rs->Value(QStringLiteral("StoreID")).toString();
        const int32_t icon = rs->Value(QStringLiteral("Icon")).toInt();
        rs->Close();
        Detail(QStringLiteral("FolderCache->NewFolder: ") + newPath);
        InsertRow(newID, parentID, folder->Name(), icon, newPath, storeID);
    } else {
        if (rs)
            rs->Close();
        Log(QStringLiteral("FolderCache->NewFolder: folder cache corrupt, rebuilding"), 0);
        BuildFolderCache(MapiNamespace(client()));
    }
    // Emitted after the insert or rebuild, so a directly connected slot that reads the table finds
    // the change already made.
    emit FoldersChanged();
    return newPath;
}

// Returns an empty string for a usable name, otherwise the text to show the user; the first failed
// check wins. Trimming serves only the blank test: spaces around a name are kept and count towards
// the length.
QString clsFolderCache::NewFolderNameProblem(const QString& parentPath, const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Enter a name for the new folder.");
    if (name.contains(u'\\'))
        return QStringLiteral("A folder name cannot hold \"\\\": it separates the folders of a path, so no path "
                              "would lead to the folder.");
    // The 1 is the backslash between parent and name: a parent path of 20 characters and a name of
    // 5 make 26.
    const qsizetype length = parentPath.size() + 1 + name.size();
    // A path of exactly kMaxPathLength still passes. The longest name offered is what the parent
    // path and the separator leave over, held at 0 when the parent alone fills the limit.
    if (length > kMaxPathLength)
        return QStringLiteral("The name is too long: the folder's path would be %1 characters long, and folder "
                              "paths can be at most %2. Enter a name of at most %3 characters.")
            .arg(length)
            .arg(kMaxPathLength)
            .arg(std::max<qsizetype>(kMaxPathLength - parentPath.size() - 1, 0));
    return {};
}

// ---------------------------------------------------------------------------------------------
// Folder lookup and creation by path

MAPIFolderPtr clsFolderCache::OpenMappedFolder(const QString& folderName)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    if (folderName.isEmpty())
        return nullptr;  // "OpenMappedFolder: name not specified!": nothing to walk, nothing logged

    // Only the outer backslashes go, so "\\Store\Inbox\" is walked as "Store\Inbox". A doubled
    // backslash inside stays and makes an empty element, which stops the walk. A path of
    // backslashes alone ends with first equal to last and an empty text.
    qsizetype first = 0;
    qsizetype last = folderName.size();
    while (first < last && folderName[first] == u'\\')
        ++first;
    while (last > first && folderName[last - 1] == u'\\')
        --last;
    const QString trimmed = folderName.mid(first, last - first);

    const NameSpacePtr ns = MapiNamespace(client());
    // What a walk found is kept while the client's folder tree stays as it was.
    const uint64_t stamp = ns ? ns->FolderTreeStamp() : 0;
    // The client belongs to the key because stamps of two clients could carry the same number. Any
    // difference drops all remembered folders at once, as a rename or move high in the tree
    // changes the paths below it.
    if (stamp != m_openedStamp || client() != m_openedClient) {
        m_opened.clear();
        m_openedStamp = stamp;
        m_openedClient = client();
    }
    // The key is the text as passed, not the trimmed one, so spellings of one path are remembered
    // separately. Stamp 0 means that changes cannot be noticed, so nothing is reused.
    if (const auto known = m_opened.constFind(folderName); stamp != 0 && known != m_opened.cend()) {
        if (Details())
            Detail(QStringLiteral("Retrieved folder: ") + trimmed);
        // A copy, as is the one stored below: the remembered object itself is never handed to a
        // caller.
        return std::make_shared<MAPIFolder>(*known.value());
    }

    // Splitting even an empty text gives one element, so first() is valid here. That first element
    // names the store, the others the folders below it.
    const QStringList elements = trimmed.split(u'\\');
    const FoldersPtr top = ns ? ns->Folders() : nullptr;
    MAPIFolderPtr folder = top ? top->Item(elements.first()) : nullptr;
    QString missing = elements.first();
    // Stops at the first level that is not found, with missing set to that level: for
    // "Store\Nowhere\Projects" it holds "Nowhere", and "Projects" is never asked for.
    for (qsizetype i = 1; folder && i < elements.size(); ++i) {
        const FoldersPtr children = folder->Folders();
        folder = children ? children->Item(elements[i]) : nullptr;
        missing = elements[i];
    }
    // Tested before the null check, so an error raised by the client is logged as such, and a
    // folder obtained while an error is pending is not returned.
    if (Err::Failed()) {
        LogPendingError(QStringLiteral("OpenMappedFolder"));
        return nullptr;
    }
    if (!folder) {
        Detail(QStringLiteral("Folder not found, failed at ") + missing + QStringLiteral(" from ") + trimmed);
        return nullptr;
    }
    Detail(QStringLiteral("Retrieved folder: ") + trimmed);
    // Only successful walks are kept; a path that was not found is walked again on the next call.
    if (stamp != 0)
        m_opened.insert(folderName, std::make_shared<MAPIFolder>(*folder));
    return folder;
}

// Drops both answer sets when the table or the default root path has changed. The root path
// matters because answers for names with several rows were narrowed by it. A stamp of 0, as with a
// closed database, clears them on each call and also keeps the callers from storing new ones.
void clsFolderCache::CheckLookupAnswers()
{
    const uint64_t stamp = m_open ? m_connection->TableChangeStamp(QStringLiteral("FolderCache")) : 0;
    if (stamp == 0 || stamp != m_answersStamp || m_answersRootPath != m_defaultRootPath) {
        m_pathAnswers.clear();
        m_nameAnswers.clear();
        m_answersStamp = stamp;
        m_answersRootPath = m_defaultRootPath;
    }
}

// Tries a text starting with two backslashes as a cached path first, then searches for its last
// element as a name. A path that is not cached can therefore lead to a folder elsewhere:
// "\\Store\Elsewhere\Projects" finds the only cached "Projects", wherever it lies.
MAPIFolderPtr clsFolderCache::FindFolder(const QString& folderName)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    QString name = folderName;
    // Has to run before m_answersStamp is read below, because it brings that stamp up to date.
    CheckLookupAnswers();
    // Answers are kept only when the stamp read before the query still holds after it.
    const uint64_t stamp = m_answersStamp;

    if (folderName.startsWith(QLatin1String("\\\\"))) {
        if (Details())
            Detail(QStringLiteral("FolderCache->FindFolder - open mapped folder: ") + folderName);
        bool cached = false;
        // Holds refusals too: a remembered false saves the query for a path known not to be in the
        // table.
        const auto known = m_pathAnswers.constFind(folderName);
        if (known != m_pathAnswers.cend()) {
            cached = known.value();
        } else {
            Jet::RecordsetPtr rs =
                GetRS(QStringLiteral("SELECT * FROM FolderCache WHERE Path=?;"), {folderName});
            cached = rs && rs->RecordCount() == 1;
            if (rs) {
                rs->Close();
                if (stamp != 0 && m_connection->TableChangeStamp(QStringLiteral("FolderCache")) == stamp)
                    m_pathAnswers.insert(folderName, cached);
            }
        }
        // A row does not prove that the folder still exists. If the path no longer opens, the
        // search goes on by name.
        if (cached) {
            if (MAPIFolderPtr folder = OpenMappedFolder(folderName))
                return folder;
        }
        name = folderName.mid(folderName.lastIndexOf(u'\\') + 1);
        Detail(QStringLiteral("FolderCache->FindFolder - mapped folder not found, searching for: ") + name);
    }

    NameAnswer answer;
    const auto known = m_nameAnswers.constFind(name);
    if (known != m_nameAnswers.cend()) {
        answer = known.value();
    } else {
        Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT * FROM FolderCache WHERE Name=?;"), {name});
        if (!rs)
            return nullptr;
        const int32_t count = rs->RecordCount();
        // Kept as 0, 1 or 2, where 2 stands for any larger number; the code below only needs none,
        // one or several.
        answer.count = count <= 1 ? count : 2;
        if (count == 1)
            answer.path = rs->Value(QStringLiteral("Path")).toString();
        rs->Close();
        bool complete = true;
        if (count > 1) {
            // Several rows share the name, so only those whose path begins with the default root
            // path are considered. Comparing a prefix with LEFT avoids LIKE, so wildcard
            // characters in the root path have no special meaning. An empty root path would match
            // every row and leave the name ambiguous.
            rs = GetRS(QStringLiteral("SELECT * FROM FolderCache WHERE Name=? AND LEFT(Path,?)=?;"),
                       {name, m_defaultRootPath.size(), m_defaultRootPath});
            complete = rs != nullptr;
            if (rs) {
                if (rs->RecordCount() <= 1)
                    answer.path = rs->RecordCount() == 1 ? rs->Value(QStringLiteral("Path")).toString() : QString();
                else
                    answer.narrowedMany = true;
                rs->Close();
            }
        }
        // An answer whose second query failed is not stored, so the next call asks the table
        // again.
        if (complete && stamp != 0 && m_connection->TableChangeStamp(QStringLiteral("FolderCache")) == stamp)
            m_nameAnswers.insert(name, answer);
        if (!complete) {
            Detail(QStringLiteral("FolderCache->FindFolder: folder not found"));
            LogPendingError(QStringLiteral("FindFolder"));
            return nullptr;
        }
    }

    if (answer.count <= 1) {
        if (answer.count == 1) {
            if (MAPIFolderPtr folder = OpenMappedFolder(answer.path)) {
                Detail(QStringLiteral("FolderCache->FindFolder - folder found: ") + folder->FolderPath());
                return folder;
            }
        }
    } else if (!answer.narrowedMany) {
        // An empty path here means that none of the rows sharing the name lies under the default
        // root path.
        return answer.path.isEmpty() ? nullptr : OpenMappedFolder(answer.path);
    } else {
        Detail(QStringLiteral("FolderCache->FindFolder: multiple folders found"));
    }
    Detail(QStringLiteral("FolderCache->FindFolder: folder not found"));
    LogPendingError(QStringLiteral("FindFolder"));
    return nullptr;
}

// Looks in the default store only, first for the whole name and then for the text anywhere in a
// name. A folder is returned only when a single row matches.
MAPIFolderPtr clsFolderCache::FindFolderFuzzy(const QString& folderName)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const QString text = SQLLikeText(folderName);
    const QString sql = QStringLiteral("SELECT Path FROM FolderCache WHERE [Name] LIKE ? AND [StoreID]=?;");

    Jet::RecordsetPtr rs = GetRS(sql, {text, m_defaultStoreID});
    if (!rs)
        return nullptr;
    // The wider search runs only when the first found nothing, so two folders with exactly this
    // name end as ambiguous and are not searched further. For "roje" the second pattern is
    // "%roje%", which matches "Projects".
    if (rs->RecordCount() == 0) {
        rs->Close();
        rs = GetRS(sql, {u'%' + text + u'%', m_defaultStoreID});
        if (!rs)
            return nullptr;
    }
    // Count and path are taken before the recordset is closed, as both are needed afterwards.
    const int32_t count = rs->RecordCount();
    const QString path = count == 1 ? rs->Value(QStringLiteral("Path")).toString() : QString();
    rs->Close();
    LogPendingError(QStringLiteral("FolderCache->FindFolderFuzzy"));

    if (count == 0) {
        Detail(QStringLiteral("FolderCache->FindFolderFuzzy: no records returned"));
    } else if (count == 1) {
        const MAPIFolderPtr folder = OpenMappedFolder(path);
        if (folder)
            Detail(QStringLiteral("FolderCache->FindFolderFuzzy - folder found: ") + folder->FolderPath());
        return folder;
    } else {
        Detail(QStringLiteral("FolderCache->FindFolderFuzzy: ") + QString::number(count) +
               QStringLiteral(" folder(s) found"));
    }
    Detail(QStringLiteral("FolderCache->FindFolderFuzzy: folder not found"));
    return nullptr;
}

// Gives the folder that holds the default Inbox and keeps it after the first success. A failed
// look-up leaves m_defaultParentFound false, so the next call tries again.
MAPIFolderPtr clsFolderCache::GetParentFolder()
{
    if (!m_defaultParent) {
        Log(QStringLiteral("GetParentFolder initialising"), 0);
        m_defaultParentFound = false;
    }
    if (!m_defaultParentFound) {
        Err::Attempt find;  // starts clean, so that only this look-up's failure is read and logged
        NameSpacePtr ns = MapiNamespace(client());
        MAPIFolderPtr inbox = ns ? ns->GetDefaultFolder(olFolderInbox) : nullptr;
        // Only this error leads to a second try; any other failure goes on to the log below.
        if (!inbox && find.Current().number == Err::RemoteServerUnavailable) {
            // The client reference no longer answers: take the running client's, once.
            find.Take();
            if (Application* running = Application::GetRunning()) {
                // The replacement is stored and announced before client() is read again, so that
                // the second look-up goes through it.
                m_client = running;
                hooks<StoreHooks>().ClientReplaced(running);
                ns = MapiNamespace(client());
                inbox = ns ? ns->GetDefaultFolder(olFolderInbox) : nullptr;
            }
        }
        m_defaultParent = inbox ? inbox->Parent() : nullptr;
        LogPendingError(QStringLiteral("FolderCache:GetParentFolder: "));
    }
    if (m_defaultParent)
        m_defaultParentFound = true;
    return m_defaultParent;
}

// Without a ParentFolder the new folder is made beside the default Inbox. olFolderInbox in the Add
// call sets the kind, a mail folder, not the place.
MAPIFolderPtr clsFolderCache::CreateFolder(const QString& folderName, const MAPIFolderPtr& ParentFolder)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const MAPIFolderPtr parent = ParentFolder ? ParentFolder : GetParentFolder();
    const FoldersPtr children = parent ? parent->Folders() : nullptr;
    const MAPIFolderPtr folder = children ? children->Add(folderName, olFolderInbox) : nullptr;
    if (!folder) {
        EnsureError(Err::ObjectVariableNotSet, {});
        LogPendingError(QStringLiteral("CreateFolder"));
    }
    return folder;
}

// Walks the path and creates each missing level below the store, giving it the kind for ItemType;
// levels that exist are used as they are. The store itself must exist. The path must start with
// two backslashes, as its first two characters are cut unread. Levels created before a later
// failure remain.
MAPIFolderPtr clsFolderCache::CreateMappedFolder(const QString& FolderPath, int32_t ItemType)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const int32_t kind = FolderKindForItemType(ItemType);
    QString rest = FolderPath.mid(2);  // the leading "\\"
    MAPIFolderPtr folder;
    bool first = true;
    while (!rest.isEmpty()) {
        // Takes one element per round: "Store\A\B" gives "Store" and leaves "A\B". The last
        // element has no backslash after it, which empties rest and ends the loop.
        const qsizetype cut = rest.indexOf(u'\\');
        const QString element = cut < 0 ? rest : rest.left(cut);
        rest = cut < 0 ? QString() : rest.mid(cut + 1);

        if (first) {
            first = false;
            const NameSpacePtr ns = MapiNamespace(client());
            const FoldersPtr top = ns ? ns->Folders() : nullptr;
            folder = top ? top->Item(element) : nullptr;
            if (!folder) {
                EnsureError(Error::ObjectNotFound, QStringLiteral("The store could not be found."));
                LogPendingError(QStringLiteral("CreateMappedFolder (") + element + u')');
                return nullptr;
            }
            continue;
        }
        const FoldersPtr children = folder->Folders();
        MAPIFolderPtr next = children ? children->Item(element) : nullptr;
        // The error left by the failed Item call is taken first, so that a failure of Add is
        // logged with its own error.
        if (!next) {
            guard.Take();  // not there: create it
            next = children ? children->Add(element, kind) : nullptr;
            if (!next) {
                EnsureError(Error::OperationFailed, QStringLiteral("The folder could not be created."));
                LogPendingError(QStringLiteral("CreateMappedFolder"));
                return nullptr;
            }
            Detail(QStringLiteral("CreateMappedFolder: ") + next->FolderPath());
        }
        folder = next;
    }
    return folder;
}

// Asks the client for its default junk folder on each call and, unlike GetParentFolder, keeps
// nothing. Null comes back after the failure is logged.
MAPIFolderPtr clsFolderCache::GetJunkFolder(const QString&)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const NameSpacePtr ns = MapiNamespace(client());
    const MAPIFolderPtr junk = ns ? ns->GetDefaultFolder(olFolderJunk) : nullptr;
    if (!junk) {
        EnsureError(Error::ObjectNotFound, {});
        LogPendingError(QStringLiteral("FolderCache->GetJunkFolder"));
    }
    return junk;
}
