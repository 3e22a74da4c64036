#include "store/clsFolderCache.h"

#include <QFileInfo>
#include <QMetaProperty>
#include <QWidget>

#include "core/ErrorTrap.h"
#include "core/CoreHooks.h"
#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modHelpers.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/StoreHooks.h"

using namespace Outlook;

namespace {

const QString kCancel = QStringLiteral("#Ost#Cancel#");

void Log(const QString& text, int16_t level)
{
    if (gLog)
        gLog->AddLog(text, level);
}

// A detail line (level 4).
void Detail(const QString& text) { Log(text, 4); }


// Makes sure a failure is pending before it is logged (a lookup that gave nothing without saying
// why still gets an error line).
void EnsureError(int32_t number, const QString& description)
{
    if (!Err::Failed())
        Err::Raise(number, description);
}

// The folder kind that Folders.Add takes for items of an item type.
int32_t FolderKindForItemType(int32_t itemType)
{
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

NameSpacePtr MapiNamespace(Application* client)
{
    if (!client) {
        Err::Raise(Err::ObjectVariableNotSet);
        return nullptr;
    }
    return client->GetNamespace(QStringLiteral("MAPI"));
}

}  // namespace

clsFolderCache::clsFolderCache(QObject* parent)
    : QObject(parent), m_connection(std::make_unique<Jet::Connection>()), m_catalog(std::make_unique<Jet::Catalog>())
{
    m_mapi.Initialize();
}

Application* clsFolderCache::client() const
{
    return m_client ? m_client.data() : gOutlook;
}

clsFolderCache::~clsFolderCache()
{
    Err::Preserve keep;
    m_mapi.Uninitialize();
    CloseDatabase();
}

// ---------------------------------------------------------------------------------------------
// The database connection

bool clsFolderCache::OpenDatabase(const QString& sDatabase, bool blnCreate)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    if (m_open) {
        if (QFileInfo(sDatabase).absoluteFilePath() == QFileInfo(m_databaseFile).absoluteFilePath())
            return false;
        CloseDatabase();
    }
    Detail(QStringLiteral("FolderCache->OpenDatabase: ") + sDatabase);
    m_connectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;") + QStringLiteral("Data Source=") +
                         sDatabase + QStringLiteral(";");
    m_databaseFile = sDatabase;

    if (!QFileInfo::exists(sDatabase)) {
        Detail(QStringLiteral("FolderCache->OpenDatabase - creating: ") + sDatabase);
        if (!blnCreate)
            return false;
        CreateDatabase(sDatabase);
    }

    if (!m_connection->Open(m_connectionString)) {
        LogPendingError(QStringLiteral("FolderCache->OpenDatabase"));
        return false;
    }
    if (m_catalog->SetActiveConnection(*m_connection) && !m_catalog->TableExists(QStringLiteral("FolderCache"))) {
        Detail(QStringLiteral("FolderCache->OpenDatabase: create FolderCache table"));
        CreateFolderCacheTable();
    }
    if (!Err::Failed())
        EnsureIndexes();
    if (LogPendingError(QStringLiteral("FolderCache->OpenDatabase"))) {
        m_catalog->Close();
        m_connection->Close();
        return false;
    }
    m_open = true;
    return true;
}

void clsFolderCache::CreateDatabase(const QString& sDatabase)
{
    Err::Preserve keep;  // failures are dropped
    if (m_open)
        return;
    Jet::Catalog catalog;
    if (catalog.Create(m_connectionString)) {
        Jet::Table table = FolderCacheTable();
        catalog.AppendTable(table);
    }
    catalog.Close();
}

void clsFolderCache::CloseDatabase()
{
    Err::Preserve keep;  // failures are dropped
    m_catalog->Close();
    if (m_connection->IsOpen())
        m_connection->Close();
    m_open = false;
    m_pathAnswers.clear();
    m_nameAnswers.clear();
}

void clsFolderCache::ReopenDatabase()
{
    Err::Preserve keep;  // a failed reopen is not reported: the cache stays closed
    if (m_open)
        CloseDatabase();
    if (m_connectionString.isEmpty())
        return;
    if (m_connection->Open(m_connectionString)) {
        m_catalog->SetActiveConnection(*m_connection);
        m_open = true;
    }
}

Jet::RecordsetPtr clsFolderCache::GetRS(const QString& sSQL, const QVariantList& values)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    if (!m_open)
        ReopenDatabase();
    if (!m_open)
        return nullptr;
    Jet::RecordsetPtr rs = m_connection->OpenRecordset(sSQL, values);
    if (!rs) {
        EnsureError(Jet::ErrUnspecified, QStringLiteral("The query failed."));
        LogPendingError(QStringLiteral("FolderCache->GetRS"));
    }
    return rs;
}

int32_t clsFolderCache::RunCommand(const QString& sql, const QVariantList& values)
{
    Err::Preserve keep;  // failures are not reported; the answer is 0 rows
    if (!m_open)
        ReopenDatabase();
    if (!m_open)
        return 0;
    const int32_t rows = m_connection->Execute(sql, values);
    return rows < 0 ? 0 : rows;
}

// ---------------------------------------------------------------------------------------------
// The table

Jet::Table clsFolderCache::FolderCacheTable(const Jet::Table* existing)
{
    Err::Attempt guard;  // a detached table answers "not found" to the look-ups below
    Jet::Table table = existing ? *existing : Jet::Table(QStringLiteral("FolderCache"));
    auto add = [&](const Jet::Column& column) {
        if (!ColumnExists(&table, column.Name))
            table.AppendColumn(column);
    };
    add(Jet::Column(QStringLiteral("ID"), Jet::DataType::Integer));
    add(Jet::Column(QStringLiteral("StoreID"), Jet::DataType::Memo));
    add(Jet::Column(QStringLiteral("EntryID"), Jet::DataType::Memo));
    add(Jet::Column(QStringLiteral("Parent"), Jet::DataType::Integer));
    add(Jet::Column(QStringLiteral("Name"), Jet::DataType::Text, 255));
    add(Jet::Column(QStringLiteral("Path"), Jet::DataType::Text, 255));
    add(Jet::Column(QStringLiteral("Icon"), Jet::DataType::Integer));
    Jet::Column check(QStringLiteral("Check"), Jet::DataType::Integer);
    check.Nullable = true;
    add(check);
    if (!table.KeyExists(QStringLiteral("PK_ID")))
        table.AppendKey(QStringLiteral("PK_ID"), Jet::KeyType::Primary, QStringLiteral("ID"));
    return table;
}

bool clsFolderCache::ColumnExists(const Jet::Table* table, const QString& name)
{
    return table && table->ColumnExists(name);
}

void clsFolderCache::CreateFolderCacheTable()
{
    Jet::Table table = FolderCacheTable();
    m_catalog->AppendTable(table);
}

// Name and path lookups are one indexed query each, also on large mailboxes.
void clsFolderCache::EnsureIndexes()
{
    std::optional<Jet::Table> table = m_catalog->FindTable(QStringLiteral("FolderCache"));
    if (!table)
        return;
    QStringList have;
    for (const Jet::Index& index : table->Indexes())
        have << index.Name.toLower();
    for (const QString& column : {QStringLiteral("Name"), QStringLiteral("Path")}) {
        const QString name = QStringLiteral("IX_FolderCache_") + column;
        if (have.contains(name.toLower()))
            continue;
        Jet::Index index;
        index.Name = name;
        index.Columns = QStringList{column};
        table->AppendIndex(index);
    }
}

int32_t clsFolderCache::CountRows(const QString& sql, const QVariantList& values)
{
    Jet::RecordsetPtr rs = GetRS(sql, values);
    if (!rs)
        return 0;
    Err::Preserve keep;
    const int32_t count = rs->RecordCount() == 1 ? rs->Value(0).toInt() : 0;
    rs->Close();
    return count;
}

int32_t clsFolderCache::CachedFolderCount() { return CountRows(QStringLiteral("SELECT COUNT(ID) FROM FolderCache")); }

bool clsFolderCache::IsMonitoredFolder(const QString&) const { return false; }

int32_t clsFolderCache::SubfolderCount(int32_t lFolderID)
{
    return CountRows(QStringLiteral("SELECT COUNT(ID) FROM FolderCache WHERE [Parent]=?;"), {lFolderID});
}

int32_t clsFolderCache::GetLastID()
{
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT @@identity AS ID"));
    if (!rs)
        return -1;
    Err::Preserve keep;
    const int32_t id = rs->RecordCount() == 1 ? rs->Value(QStringLiteral("ID")).toInt() : -1;
    rs->Close();
    return id;
}

Jet::RecordsetPtr clsFolderCache::GetTreeviewRS(const QString& sFilter, bool bAllMailboxes)
{
    QStringList conditions;
    QVariantList values;
    if (!sFilter.isEmpty()) {
        conditions << QStringLiteral("Name LIKE ?");
        values << u'%' + SQLLikeText(sFilter) + u'%';
    }
    if (!bAllMailboxes) {
        conditions << QStringLiteral("StoreID=?");
        values << m_defaultStoreID;
    }
    QString sql = QStringLiteral("SELECT * FROM FolderCache");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY Parent ASC, Name ASC");
    return GetRS(sql, values);
}

QString clsFolderCache::GetPathByID(int32_t lID)
{
    Jet::RecordsetPtr rs =
        GetRS(QStringLiteral("SELECT Path FROM FolderCache WHERE id=?;"), {lID});
    if (!rs)
        return {};
    Err::Preserve keep;
    const QString path = rs->RecordCount() > 0 ? rs->Value(QStringLiteral("Path")).toString() : QString();
    rs->Close();
    return path;
}

bool clsFolderCache::FolderExists(const QString& folderName)
{
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT * FROM FolderCache WHERE Name=?;"), {folderName});
    if (!rs)
        return false;
    const bool found = rs->RecordCount() > 0;
    rs->Close();
    return found;
}

// ---------------------------------------------------------------------------------------------
// Building the cache

bool clsFolderCache::ReadPublicFolderOption() const
{
    return hooks<CoreHooks>().ReadBooleanOption(QStringLiteral("Exchange"), QStringLiteral("Enable Public Folder Cache"),
                                                false);
}

void clsFolderCache::BuildFolderCache(const NameSpacePtr& oNameSpace)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const QString source = QStringLiteral("FolderCache->BuildFolderCache");

    QString publicStoreID;
    if (GetOutlookMajorVersion() >= 11) {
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
        inTransaction = m_open && m_connection->BeginTrans();
    }

    Log(source + QStringLiteral(": delete FolderCache table"), 5);
    // The rows the table holds now: a row the build would write again as it is stays, so that a
    // rebuild over an unchanged folder tree writes nothing. Without them the table is emptied.
    m_previousRows.clear();
    m_rebuilding = ReadPreviousRows();
    if (!m_rebuilding)
        RunCommand(QStringLiteral("DELETE FROM FolderCache"));

    Log(source + QStringLiteral(": get default paths"), 5);
    m_defaultRootPath.clear();
    m_defaultStoreID.clear();
    {
        if (!oNameSpace)
            Err::Raise(Err::ObjectVariableNotSet);
        const MAPIFolderPtr inbox = oNameSpace ? oNameSpace->GetDefaultFolder(olFolderInbox) : nullptr;
        if (inbox) {
            const QString path = inbox->FolderPath();
            const qsizetype cut = path.indexOf(u'\\', 2);
            m_defaultRootPath = cut < 0 ? path : path.left(cut);
            m_defaultStoreID = inbox->StoreID();
        }
        LogPendingError(source);
    }

    int32_t nextID = 1;
    Log(source + QStringLiteral(": read namespace folders"), 5);
    Application* const app = client();
    const NameSpacePtr session = app ? app->Session() : nullptr;
    if (!session)
        EnsureError(Err::ObjectVariableNotSet, {});
    const FoldersPtr stores = session ? session->Folders() : nullptr;
    const int32_t storeCount = stores ? stores->Count() : 0;
    LogPendingError(source);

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
                skip = name.left(14).toLower() == QLatin1String("public folders");
            }
            if (skip) {
                Log(source + QStringLiteral(": Skipping public folder: ") + name, 0);
                continue;
            }
        }

        const FoldersPtr children = store->Folders();
        const int32_t childCount = children ? children->Count() : 0;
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
        AddFolderRecord(name, QStringLiteral("\\\\"), storeID, storeRow, 0,
                        storeID == m_defaultStoreID ? kIconDefaultStore : kIconOtherStore);

        Detail(source + QStringLiteral(": Enumerate folders ") + name);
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
            const int32_t id = storeRow + 1 + i;
            const int32_t parent = row.ParentIndex < 0 ? storeRow : row.ParentIndex + storeRow + 1;
            if (row.Name.isEmpty())
                continue;
            const QString parentPath = QStringLiteral("\\\\") + name + row.ParentPath;
            const int32_t icon =
                GetFolderIcon(parentPath + u'\\' + row.Name, oNameSpace, row.ContainerClass);
            AddFolderRecord(row.Name, parentPath, storeID, id, parent, icon);
        }
        Detail(source + QStringLiteral(": Folder cache complete for ") + name);
        nextID = storeRow + lastRow + 2;  // past every ID given out for this store, skipped rows included
    }
    if (m_rebuilding) {
        for (auto it = m_previousRows.cbegin(); it != m_previousRows.cend(); ++it)
            if (!it->kept)
                RunCommand(QStringLiteral("DELETE FROM FolderCache WHERE ID=?"), {it.key()});
        m_previousRows.clear();
        m_rebuilding = false;
    }
    ShowStatusCount(true);
    Detail(source + QStringLiteral(":  Cache build complete"));

    if (inTransaction && !m_connection->CommitTrans()) {
        LogPendingError(source);
        m_connection->RollbackTrans();
    }
}

void clsFolderCache::AddFolderRecord(const QString& name, const QString& parentPath, const QString& storeID,
                                     int32_t id, int32_t parent, int32_t icon)
{
    const QString path = parentPath == QLatin1String("\\\\") ? parentPath + name : parentPath + u'\\' + name;
    ++m_statusCount;
    ShowStatusCount(false);
    InsertRow(id, parent, name, icon, path, storeID);
}

bool clsFolderCache::ReadPreviousRows()
{
    Err::Preserve keep;  // a table that cannot be read is emptied and written afresh
    if (!m_open)
        return false;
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
            m_previousRows.erase(it);
            RunCommand(QStringLiteral("DELETE FROM FolderCache WHERE ID=?"), {id});
        }
    }
    RunCommand(QStringLiteral("INSERT INTO FolderCache (ID,Parent, Name, Icon, Path, StoreID, EntryID) "
                              "VALUES (?, ?, ?, ?, ?, ?, '');"),
               {id, parent, name, icon, path, storeID});
}

int32_t clsFolderCache::GetFolderIcon(const QString& folderPath, const NameSpacePtr& nameSpace,
                                      const QString& containerClass)
{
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
            m_defaultPaths.append({path, d.icon});
        }
        m_defaultPathsRead = true;
    }
    for (const auto& [path, icon] : m_defaultPaths)
        if (!path.isEmpty() && path == folderPath)
            return icon;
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
    if (!finalCount && m_statusShownAt.isValid() && m_statusShownAt.elapsed() < kStatusInterval)
        return;
    SetStatusText(QStringLiteral("Analysing folders: ") + QString::number(m_statusCount));
    m_statusCountShown = m_statusCount;
    m_statusShownAt.start();
}

void clsFolderCache::SetStatusText(const QString& text)
{
    if (!m_showStatus || !m_statusBox)
        return;
    Err::Preserve keep;
    const QMetaObject* meta = m_statusBox->metaObject();
    if (meta->indexOfProperty("text") >= 0)
        m_statusBox->setProperty("text", text);
    else if (meta->indexOfProperty("caption") >= 0)
        m_statusBox->setProperty("caption", text);
    if (auto* widget = qobject_cast<QWidget*>(m_statusBox.data()))
        widget->repaint();
}

QString clsFolderCache::NewFolder(const QString& sParentFolderPath)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const MAPIFolderPtr parent = OpenMappedFolder(sParentFolderPath);
    if (!parent) {
        Log(QStringLiteral("FolderCache->NewFolder: parent folder not found (") + sParentFolderPath + u')', 0);
        return {};
    }
    const QString name =
        hooks<StoreHooks>().GetInput(QStringLiteral("Enter folder name"), QString(), QStringLiteral("Create new folder"));
    if (name.isEmpty() || name == kCancel)
        return {};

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
    const int32_t newID = rs->Value(QStringLiteral("MaxID")).toInt() + 1;
    rs->Close();

    const QString newPath = folder->FolderPath();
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
    emit FoldersChanged();
    return newPath;
}

// ---------------------------------------------------------------------------------------------
// Folder lookup and creation by path

MAPIFolderPtr clsFolderCache::OpenMappedFolder(const QString& folderName)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    if (folderName.isEmpty())
        return nullptr;  // "OpenMappedFolder: name not specified!": nothing to walk, nothing logged

    qsizetype first = 0;
    qsizetype last = folderName.size();
    while (first < last && folderName[first] == u'\\')
        ++first;
    while (last > first && folderName[last - 1] == u'\\')
        --last;
    const QString trimmed = folderName.mid(first, last - first);
    const QStringList elements = trimmed.split(u'\\');

    const NameSpacePtr ns = MapiNamespace(client());
    const FoldersPtr top = ns ? ns->Folders() : nullptr;
    MAPIFolderPtr folder = top ? top->Item(elements.first()) : nullptr;
    QString missing = elements.first();
    for (qsizetype i = 1; folder && i < elements.size(); ++i) {
        const FoldersPtr children = folder->Folders();
        folder = children ? children->Item(elements[i]) : nullptr;
        missing = elements[i];
    }
    if (Err::Failed()) {
        LogPendingError(QStringLiteral("OpenMappedFolder"));
        return nullptr;
    }
    if (!folder) {
        Detail(QStringLiteral("Folder not found, failed at ") + missing + QStringLiteral(" from ") + trimmed);
        return nullptr;
    }
    Detail(QStringLiteral("Retrieved folder: ") + trimmed);
    return folder;
}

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

MAPIFolderPtr clsFolderCache::FindFolder(const QString& folderName)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    QString name = folderName;
    CheckLookupAnswers();
    // Answers are kept only when the stamp read before the query still holds after it.
    const uint64_t stamp = m_answersStamp;

    if (folderName.left(2) == QLatin1String("\\\\")) {
        Detail(QStringLiteral("FolderCache->FindFolder - open mapped folder: ") + folderName);
        bool cached = false;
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
        answer.count = count <= 1 ? count : 2;
        if (count == 1)
            answer.path = rs->Value(QStringLiteral("Path")).toString();
        rs->Close();
        bool complete = true;
        if (count > 1) {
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
        return answer.path.isEmpty() ? nullptr : OpenMappedFolder(answer.path);
    } else {
        Detail(QStringLiteral("FolderCache->FindFolder: multiple folders found"));
    }
    Detail(QStringLiteral("FolderCache->FindFolder: folder not found"));
    LogPendingError(QStringLiteral("FindFolder"));
    return nullptr;
}

MAPIFolderPtr clsFolderCache::FindFolderFuzzy(const QString& folderName)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const QString text = SQLLikeText(folderName);
    const QString sql = QStringLiteral("SELECT Path FROM FolderCache WHERE [Name] LIKE ? AND [StoreID]=?;");

    Jet::RecordsetPtr rs = GetRS(sql, {text, m_defaultStoreID});
    if (!rs)
        return nullptr;
    if (rs->RecordCount() == 0) {
        rs->Close();
        rs = GetRS(sql, {u'%' + text + u'%', m_defaultStoreID});
        if (!rs)
            return nullptr;
    }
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
        if (!inbox && find.Current().number == Err::RemoteServerUnavailable) {
            // The client reference no longer answers: take the running client's, once.
            find.Take();
            if (Application* running = Application::GetRunning()) {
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

MAPIFolderPtr clsFolderCache::CreateMappedFolder(const QString& FolderPath, int32_t ItemType)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const int32_t kind = FolderKindForItemType(ItemType);
    QString rest = FolderPath.mid(2);  // the leading "\\"
    MAPIFolderPtr folder;
    bool first = true;
    while (!rest.isEmpty()) {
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
