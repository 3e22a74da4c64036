/*
 * Fills the FolderCache table from the mail client's stores and rewrites only the rows that
 * changed. BuildFolderCache loads the old rows into m_previousRows, learns the default store, then
 * walks the stores, passing each store and folder through AddFolderRecord to InsertRow. InsertRow
 * compares by ID and marks an unchanged row as kept, and what is left unmarked is deleted at the
 * end. This works because IDs are handed out in walking order, so an unchanged tree gets the same
 * numbers again. The pass runs in one transaction when the connection grants one, and the status
 * count is throttled along the way.
 */
#include "store/clsFolderCache.h"

#include <QWidget>

#include "core/CoreHooks.h"
#include "core/ErrorTrap.h"
#include "core/modHelpers.h"
#include "core/Hooks.h"
#include "core/modOptions.h"
#include "platform/err/Err.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/clsFolderCachePrivate.h"

using namespace Outlook;
using namespace FolderCacheDetail;

// ---------------------------------------------------------------------------------------------
// Building the cache

bool clsFolderCache::ReadPublicFolderOption() const
{
    return ReadOption(hooks<CoreHooks>(), kOptionExchangeEnablePublicFolderCache);
}

void clsFolderCache::BuildFolderCache(const NameSpacePtr& oNameSpace)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const QString source = QStringLiteral("FolderCache->BuildFolderCache");

    QString publicStoreID;
    if (GetOutlookMajorVersion() >= 11) {
        // An error scope of its own, so a profile without public folders does not carry a failure
        // into the steps below. publicStoreID then stays empty and the store loop falls back to
        // comparing names.
        Err::Attempt publicStore;  // without public folders there is no store to skip
        Log(source + QStringLiteral(": get public folder store id (Outlook 12+)"), 5);
        const MAPIFolderPtr publicFolders =
            oNameSpace ? oNameSpace->GetDefaultFolder(olPublicFoldersAllPublicFolders) : nullptr;
        if (publicFolders)
            publicStoreID = publicFolders->StoreID();
    }

    // One transaction for the whole pass: the table is never seen half built by another
    // connection, and the rows are written in one go.
    if (!m_open)
        ReopenDatabase();
    bool inTransaction = false;
    {
        Err::Attempt begin;  // without a transaction the rows are written one by one
        // The flag is remembered because the commit at the end may run only if the transaction
        // really began.
        inTransaction = m_open && m_connection->BeginTrans();
    }

    Log(source + QStringLiteral(": delete FolderCache table"), 5);
    // The rows the table holds now: a row the build would write again as it is stays, so that a
    // rebuild over an unchanged folder tree writes nothing. Without them the table is emptied.
    m_previousRows.clear();
    // True for an empty table as well, where there is nothing to compare or delete. False means
    // the rows cannot be matched by ID, so all of them go before the first insert.
    m_rebuilding = ReadPreviousRows();
    if (!m_rebuilding)
        RunCommand(QStringLiteral("DELETE FROM FolderCache"));

    Log(source + QStringLiteral(": get default paths"), 5);
    // Cleared first, so that an inbox that cannot be read leaves both empty instead of holding the
    // values of the previous build.
    m_defaultRootPath.clear();
    m_defaultStoreID.clear();
    {
        // Records the error for the log below; execution goes on, which is why the next line tests
        // the pointer again.
        if (!oNameSpace)
            Err::Raise(Err::ObjectVariableNotSet);
        const MAPIFolderPtr inbox = oNameSpace ? oNameSpace->GetDefaultFolder(olFolderInbox) : nullptr;
        if (inbox) {
            const QString path = inbox->FolderPath();
            // The search starts at 2 to pass the leading "\\". For "\\Mailbox\Inbox" it finds the
            // separator at 9, and left(9) gives "\\Mailbox". A path with no further separator is
            // already the root.
            const qsizetype cut = path.indexOf(u'\\', 2);
            m_defaultRootPath = cut < 0 ? path : path.left(cut);
            m_defaultStoreID = inbox->StoreID();
        }
        LogPendingError(source);
    }

    // Starts at 1 because Parent 0 marks a store row, so no row may have the ID 0.
    int32_t nextID = 1;
    Log(source + QStringLiteral(": read namespace folders"), 5);
    Application* const app = client();
    // The stores come from the client's own session; oNameSpace serves for the default folders
    // alone. Without a session the store count is 0 and the loop is passed over.
    const NameSpacePtr session = app ? app->Session() : nullptr;
    if (!session)
        EnsureError(Err::ObjectVariableNotSet, {});
    const FoldersPtr stores = session ? session->Folders() : nullptr;
    const int32_t storeCount = stores ? stores->Count() : 0;
    LogPendingError(source);

    // Outlook collections count from 1.
    for (int32_t s = 1; s <= storeCount; ++s) {
        const MAPIFolderPtr store = stores->Item(s);
        const QString name = store ? store->Name() : QString();
        if (!store || Err::Failed()) {
            EnsureError(Error::ObjectNotFound, QStringLiteral("The store could not be read."));
            LogPendingError(source);
            continue;
        }
        Log(source + QStringLiteral(": analyse namespace ") + name, 5);
        const QString storeID = store->StoreID();

        if (!ReadPublicFolderOption()) {
            bool skip = false;
            if (!publicStoreID.isEmpty()) {
                Detail(storeID + QStringLiteral(" -> ") + publicStoreID);
                skip = storeID == publicStoreID;
            } else {
                // "public folders" is 14 characters long, so a store named "Public Folders -
                // Sales" matches whatever follows the prefix.
                skip = name.left(14).toLower() == QLatin1String("public folders");
            }
            if (skip) {
                Log(source + QStringLiteral(": Skipping public folder: ") + name, 0);
                continue;
            }
        }

        const FoldersPtr children = store->Folders();
        const int32_t childCount = children ? children->Count() : 0;
        // A store left here or just below gets no row at all, and nextID stays as it was, so the
        // next store takes the number.
        if (Err::Failed()) {
            LogPendingError(source);
            continue;
        }
        if (childCount == 0) {
            Err::Raise(-1, QStringLiteral("No folders to process"));
            LogPendingError(source);
            continue;
        }
        Detail(source + QStringLiteral(": ") + QString::number(childCount) + QStringLiteral(" folders to retrieve"));
        Detail(source + QStringLiteral(": Retrieving ") + name + u'(' + store->TypeName() + u')');

        const int32_t storeRow = nextID;
        // The bare "\\" as parent path tells AddFolderRecord to join the store's name without
        // another separator.
        AddFolderRecord(name, QStringLiteral("\\\\"), storeID, storeRow, 0,
                        storeID == m_defaultStoreID ? kIconDefaultStore : kIconOtherStore);

        Detail(source + QStringLiteral(": Enumerate folders ") + name);
        // Begins with one blank row. If the helper leaves the table untouched, that row has no
        // name and is skipped below.
        FolderTreeTable table{FolderTreeRow{}};
        {
            Err::Attempt tree;  // a helper that fails leaves the store with its store row only
            m_mapi.GetFolderTree(store, table);
        }
        Detail(source + QStringLiteral(": Folders enumerated"));
        const int32_t lastRow = static_cast<int32_t>(table.size()) - 1;
        Detail(source + QStringLiteral(": Caching ") + QString::number(lastRow) + QStringLiteral(" items"));

        for (int32_t i = 0; i <= lastRow; ++i) {
            const FolderTreeRow& row = table[i];
            // Table index i becomes ID storeRow + 1 + i. With storeRow 1, index 0 gets ID 2; a
            // folder whose ParentIndex is 0 gets Parent 2, and one with a negative ParentIndex
            // hangs from the store, Parent 1.
            const int32_t id = storeRow + 1 + i;
            const int32_t parent = row.ParentIndex < 0 ? storeRow : row.ParentIndex + storeRow + 1;
            // The skipped row still uses up its number, otherwise the parent numbers worked out
            // from table indexes would point at the wrong rows.
            if (row.Name.isEmpty())
                continue;
            // ParentPath is joined without a separator, so it must bring its own leading "\". The
            // result has the shape of the client's FolderPath, which GetFolderIcon compares it
            // with.
            const QString parentPath = QStringLiteral("\\\\") + name + row.ParentPath;
            const int32_t icon =
                GetFolderIcon(parentPath + u'\\' + row.Name, oNameSpace, row.ContainerClass);
            AddFolderRecord(row.Name, parentPath, storeID, id, parent, icon);
        }
        Detail(source + QStringLiteral(": Folder cache complete for ") + name);
        // With storeRow 1 and five table rows, lastRow is 4, the folders have IDs 2 to 6 and the
        // next store starts at 7.
        nextID = storeRow + lastRow + 2;  // past every ID given out for this store, skipped rows included
    }
    if (m_rebuilding) {
        // What remains unmarked are IDs this build did not reach, as when the tree shrank. Rows
        // that were replaced are no longer in the map, so their new versions are not deleted here.
        for (auto it = m_previousRows.cbegin(); it != m_previousRows.cend(); ++it)
            if (!it->kept)
                RunCommand(QStringLiteral("DELETE FROM FolderCache WHERE ID=?"), {it.key()});
        m_previousRows.clear();
        m_rebuilding = false;
    }
    ShowStatusCount(true);
    Detail(source + QStringLiteral(":  Cache build complete"));

    // If the commit fails, the rollback gives the table back its rows from before the build.
    // Without a transaction each statement has already taken effect.
    if (inTransaction && !m_connection->CommitTrans()) {
        LogPendingError(source);
        m_connection->RollbackTrans();
    }
}

void clsFolderCache::AddFolderRecord(const QString& name, const QString& parentPath, const QString& storeID,
                                     int32_t id, int32_t parent, int32_t icon)
{
    // "\\" and "Mailbox" give "\\Mailbox"; "\\Mailbox" and "Inbox" give "\\Mailbox\Inbox".
    const QString path = parentPath == QLatin1String("\\\\") ? parentPath + name : parentPath + u'\\' + name;
    // Counts rows that are kept as well as rows written, so the status shows progress even when
    // nothing changes.
    ++m_statusCount;
    ShowStatusCount(false);
    InsertRow(id, parent, name, icon, path, storeID);
}

bool clsFolderCache::ReadPreviousRows()
{
    Err::Preserve keep;  // a table that cannot be read is emptied and written afresh
    if (!m_open)
        return false;
    // Goes to the connection directly instead of through GetRS, so a table that cannot be read is
    // not logged as a failed query.
    Jet::RecordsetPtr rs = m_connection->OpenRecordset(
        QStringLiteral("SELECT ID, Parent, Name, Icon, Path, StoreID, EntryID, [Check] FROM FolderCache"));
    if (!rs)
        return false;
    m_previousRows.reserve(rs->RecordCount());
    bool usable = true;
    for (; usable && !rs->Eof(); rs->MoveNext()) {
        // Only rows as a build writes them can stand for one; any other is written again.
        PreviousRow row{rs->Value(1).toInt(), rs->Value(2).toString(), rs->Value(3).toInt(), rs->Value(4).toString(),
                        rs->Value(5).toString(), rs->Value(6).toString() == QLatin1String("") && rs->Value(7).isNull(),
                        false};
        const QVariant id = rs->Value(0);
        // Rows are matched by ID, so a null or repeated one makes the whole set useless; the
        // caller then empties the table.
        usable = !id.isNull() && !m_previousRows.contains(id.toInt());
        if (usable)
            m_previousRows.insert(id.toInt(), row);
    }
    rs->Close();
    if (!usable)
        m_previousRows.clear();
    return usable;
}

void clsFolderCache::InsertRow(int32_t id, int32_t parent, const QString& name, int32_t icon, const QString& path,
                               const QString& storeID)
{
    // Matching is by ID alone. A folder added in the middle of the tree moves every later folder
    // to the next number, so those rows differ from the old ones and are written again.
    if (m_rebuilding) {
        const auto it = m_previousRows.find(id);
        if (it != m_previousRows.end()) {
            PreviousRow& row = *it;
            // Compared exactly (the table compares text without regard to case): a folder renamed
            // only in case gets its new name.
            if (row.asBuilt && row.parent == parent && row.icon == icon && row.name == name && row.path == path
                && row.storeID == storeID) {
                row.kept = true;
                return;
            }
            // The entry must leave the map, or the clean-up at the end of the build would delete
            // the row inserted below under the same ID. The old row goes first because ID is the
            // primary key.
            m_previousRows.erase(it);
            RunCommand(QStringLiteral("DELETE FROM FolderCache WHERE ID=?"), {id});
        }
    }
    // The empty EntryID and the omitted Check are what ReadPreviousRows tests for asBuilt; if this
    // statement changes, that test must change with it, or no row will be kept.
    RunCommand(QStringLiteral("INSERT INTO FolderCache (ID,Parent, Name, Icon, Path, StoreID, EntryID) "
                              "VALUES (?, ?, ?, ?, ?, ?, '');"),
               {id, parent, name, icon, path, storeID});
}

int32_t clsFolderCache::GetFolderIcon(const QString& folderPath, const NameSpacePtr& nameSpace,
                                      const QString& containerClass)
{
    // Read once for the life of the object, since asking the client for each folder would repeat a
    // dozen lookups per row. Later builds use the same paths, whatever name space they are given.
    if (!m_defaultPathsRead) {
        Err::Preserve keep;
        const bool recent = GetOutlookMajorVersion() >= 11;
        const struct
        {
            int32_t folder;
            int32_t icon;
            bool recentOnly;
        } defaults[] = {
            {olFolderCalendar, 0, false},      {olFolderContacts, 1, false}, {olFolderDeletedItems, 61, false},
            {olFolderDrafts, 62, false},       {olFolderInbox, 58, false},   {olFolderJournal, 50, false},
            {olFolderJunk, 67, true},          {olFolderNotes, 52, false},   {olFolderOutbox, 59, false},
            {olFolderSentMail, 60, false},     {olFolderTasks, 53, false},
            {olPublicFoldersAllPublicFolders, 55, true},
        };
        for (const auto& d : defaults) {
            QString path;
            if (nameSpace && (recent || !d.recentOnly)) {
                Err::Attempt lookup;  // a default folder that cannot be read matches no path
                const MAPIFolderPtr folder = nameSpace->GetDefaultFolder(d.folder);
                if (folder)
                    path = folder->FolderPath();
            }
            // Added even when the path is empty, as for a folder the version lacks; the loop below
            // passes over such entries.
            m_defaultPaths.append({path, d.icon});
        }
        m_defaultPathsRead = true;
    }
    // A default folder's own icon wins over its container class: the inbox gets 58, where its
    // class alone would lead to 55.
    for (const auto& [path, icon] : m_defaultPaths)
        if (!path.isEmpty() && path == folderPath)
            return icon;
    // The class must match in full, so a longer one that merely begins with "IPF.Contact" ends at
    // the general icon.
    if (containerClass == QLatin1String("IPF.Contact"))
        return 1;
    if (containerClass == QLatin1String("IPF.Appointment"))
        return 0;
    if (containerClass == QLatin1String("IPF.Journal"))
        return 50;
    if (containerClass == QLatin1String("IPF.StickyNote"))
        return 52;
    if (containerClass == QLatin1String("IPF.Task"))
        return 53;
    return 55;  // "IPF.Note" and anything else
}

void clsFolderCache::ShowStatusCount(bool finalCount)
{
    // A repaint costs far more than the row it counts: on a profile of thousands of folders,
    // painting every count would take most of the build.
    constexpr qint64 kStatusInterval = 50;  // ms
    if (!m_showStatus || !m_statusBox || m_statusCountShown == m_statusCount)
        return;
    // After a showing, a count arriving 30 ms later is dropped and one at 60 ms is shown.
    // finalCount bypasses the wait, so the last number is not lost.
    if (!finalCount && m_statusShownAt.isValid() && m_statusShownAt.elapsed() < kStatusInterval)
        return;
    SetStatusText(QStringLiteral("Analysing folders: ") + QString::number(m_statusCount));
    m_statusCountShown = m_statusCount;
    // Started after the repaint, so a slow repaint does not eat into the pause before the next
    // one.
    m_statusShownAt.start();
}

void clsFolderCache::SetStatusText(const QString& text)
{
    if (!m_showStatus || !m_statusBox)
        return;
    Err::Preserve keep;
    // The box may be any QObject, so its text is set through whichever of the two properties it
    // has; with neither, no text is set.
    const QMetaObject* meta = m_statusBox->metaObject();
    if (meta->indexOfProperty("text") >= 0)
        m_statusBox->setProperty("text", text);
    else if (meta->indexOfProperty("caption") >= 0)
        m_statusBox->setProperty("caption", text);
    // repaint draws at once, whereas update would wait for the event loop, which the build keeps
    // busy.
    if (auto* widget = qobject_cast<QWidget*>(m_statusBox.data()))
        widget->repaint();
}
