/*
 * Runs the SQL side of the folder cache over one Jet connection that opens on demand. OpenDatabase
 * stores the connection string, makes the file, table and indexes where they are missing, and sets
 * m_open once all of that has succeeded. GetRS and RunCommand check m_open before each statement
 * and go through ReopenDatabase when it is false, which works once OpenDatabase has stored a
 * string. The counting, path and tree queries sit on GetRS; those that read a value turn its null
 * into 0, -1, false or an empty text, so a failed query looks like one that found nothing.
 */
#include "store/clsFolderCache.h"

#include <QFileInfo>

#include "core/ErrorTrap.h"
#include "core/modHelpers.h"
#include "platform/err/Err.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/clsFolderCachePrivate.h"

using namespace Outlook;
using namespace FolderCacheDetail;

clsFolderCache::clsFolderCache(QObject* parent)
    : QObject(parent), m_connection(std::make_unique<Jet::Connection>()), m_catalog(std::make_unique<Jet::Catalog>())
{
    // Paired with Uninitialize in the destructor; the helper stays ready for the whole life of the
    // object, so a build can use it at once.
    m_mapi.Initialize();
}

Application* clsFolderCache::client() const
{
    // m_client is a QPointer and turns null when its object is destroyed, so the choice is made
    // afresh on each call.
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
        // Absolute paths are compared so that a relative and a full spelling of one file count as
        // the same database. A different file closes the current one first, which also drops the
        // kept lookup answers.
        if (QFileInfo(sDatabase).absoluteFilePath() == QFileInfo(m_databaseFile).absoluteFilePath())
            return false;
        CloseDatabase();
    }
    Detail(QStringLiteral("FolderCache->OpenDatabase: ") + sDatabase);
    // Stored before the file is touched: CreateDatabase builds the file from this string rather
    // than from its argument, and ReopenDatabase needs it later.
    m_connectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;") + QStringLiteral("Data Source=") +
                         sDatabase + QStringLiteral(";");
    m_databaseFile = sDatabase;

    if (!QFileInfo::exists(sDatabase)) {
        Detail(QStringLiteral("FolderCache->OpenDatabase - creating: ") + sDatabase);
        if (!blnCreate)
            return false;
        // CreateDatabase drops its failures, so a file that could not be made shows up as the
        // failed Open just below.
        CreateDatabase(sDatabase);
    }

    if (!m_connection->Open(m_connectionString)) {
        LogPendingError(QStringLiteral("FolderCache->OpenDatabase"));
        return false;
    }
    // The catalog must be attached to the open connection before it can be asked about tables.
    if (m_catalog->SetActiveConnection(*m_connection) && !m_catalog->TableExists(QStringLiteral("FolderCache"))) {
        Detail(QStringLiteral("FolderCache->OpenDatabase: create FolderCache table"));
        CreateFolderCacheTable();
    }
    // Runs for tables that existed already too, so a file without the indexes gains them when it
    // is opened.
    if (!Err::Failed())
        EnsureIndexes();
    // Catches a failure from any of the catalog steps above. Both objects are closed again because
    // m_open is still false and CloseDatabase has not run for this attempt.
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
    // A catalog of its own, not m_catalog, and closed before returning, because OpenDatabase opens
    // the new file through m_connection straight afterwards.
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
    // The catalog works over the connection, so it is let go first.
    m_catalog->Close();
    if (m_connection->IsOpen())
        m_connection->Close();
    m_open = false;
    // The file may be changed or replaced while it is closed, so answers kept from this connection
    // must not outlive it.
    m_pathAnswers.clear();
    m_nameAnswers.clear();
}

void clsFolderCache::ReopenDatabase()
{
    Err::Preserve keep;  // a failed reopen is not reported: the cache stays closed
    if (m_open)
        CloseDatabase();
    // Without an earlier OpenDatabase there is no file to return to, and the cache stays closed.
    if (m_connectionString.isEmpty())
        return;
    if (m_connection->Open(m_connectionString)) {
        // Unlike OpenDatabase, this neither creates the table nor checks the indexes; it counts on
        // the first opening having done so.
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
        // Makes sure the log has an error to show even when the driver returned no record set
        // without setting one.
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
    // A negative count becomes 0, so callers cannot tell a failed statement from one that touched
    // no rows.
    return rows < 0 ? 0 : rows;
}

// ---------------------------------------------------------------------------------------------
// The table

Jet::Table clsFolderCache::FolderCacheTable(const Jet::Table* existing)
{
    Err::Attempt guard;  // a detached table answers "not found" to the look-ups below
    Jet::Table table = existing ? *existing : Jet::Table(QStringLiteral("FolderCache"));
    // Adds just what is missing, so the same list serves a new table and one passed in through
    // existing.
    auto add = [&](const Jet::Column& column) {
        if (!ColumnExists(&table, column.Name))
            table.AppendColumn(column);
    };
    // A plain integer, not a counter: BuildFolderCache numbers the rows itself and derives Parent
    // from those numbers.
    add(Jet::Column(QStringLiteral("ID"), Jet::DataType::Integer));
    add(Jet::Column(QStringLiteral("StoreID"), Jet::DataType::Memo));
    add(Jet::Column(QStringLiteral("EntryID"), Jet::DataType::Memo));
    add(Jet::Column(QStringLiteral("Parent"), Jet::DataType::Integer));
    add(Jet::Column(QStringLiteral("Name"), Jet::DataType::Text, 255));
    add(Jet::Column(QStringLiteral("Path"), Jet::DataType::Text, kMaxPathLength));
    add(Jet::Column(QStringLiteral("Icon"), Jet::DataType::Integer));
    Jet::Column check(QStringLiteral("Check"), Jet::DataType::Integer);
    // InsertRow leaves Check out of its INSERT, so the column must accept null; ReadPreviousRows
    // then takes a null Check as one sign of a row written by a build.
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
    // Names are lowered on both sides because Jet ignores case in them; an index spelt differently
    // would otherwise be appended a second time.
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
    // A COUNT query gives exactly one row; any other shape is read as 0.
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
    // Each condition is added together with its value, because the placeholders are bound by
    // position. With the filter "inb" and one mailbox the clause is "Name LIKE ? AND StoreID=?",
    // with "%inb%" first and the store identifier second.
    QStringList conditions;
    QVariantList values;
    if (!sFilter.isEmpty()) {
        conditions << QStringLiteral("Name LIKE ?");
        // Only the outer % signs act as wildcards; SQLLikeText keeps such characters in the user's
        // text literal.
        values << u'%' + SQLLikeText(sFilter) + u'%';
    }
    if (!bAllMailboxes) {
        conditions << QStringLiteral("StoreID=?");
        values << m_defaultStoreID;
    }
    QString sql = QStringLiteral("SELECT * FROM FolderCache");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Store rows have Parent 0 and so come before all folders. The order is by parent number, not
    // by depth in the tree.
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
