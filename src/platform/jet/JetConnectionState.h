#pragma once
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/err/Err.h"
#include "platform/jet/JetDialect.h"
#include "platform/jet/JetTypes.h"

struct sqlite3;
struct sqlite3_stmt;

// The SQLite side of a connection (internal to the database layer): the handle, the registered
// functions and collation (JetSqlFunctions.cpp), the statement cache (JetStatementCache.cpp), the
// process-wide record of open files, error mapping, type conversion (JetTypeConversion.cpp) and
// the table descriptions the catalog works with (JetSchema.cpp).
namespace Jet::detail {

// One database file as seen by this process: how many connections hold it, and a counter that
// every write through any of them advances, so record sets know when to look at their rows again.
struct FileEntry
{
    int openCount = 0;
    std::atomic<uint64_t> changes{1};
    // Per table (lower-case name), the change count at its last write; allTables is the count at
    // the last change that may have touched any table (schema changes, rollbacks).
    // Stamps are drawn from one process-wide count, so a file closed and opened again never
    // repeats a stamp a reader may still hold.
    QMutex stampMutex;
    QHash<QString, uint64_t> tableStamps;
    uint64_t allTables = 0;
};

struct FieldMeta
{
    QString name;    // the field's name in the record set
    QString table;   // the table it was read from; empty for an expression
    QString column;  // the column in that table
    DataType type = DataType::Text;
    bool typed = false;  // type comes from the column's declaration
    int base = -1;       // index into the query's updatable tables, -1 when not writable
};

// What record sets need to know about a query's columns. Never changed once made: a record set
// keeps the one its rows were read with.
struct ShapeMeta
{
    QVector<FieldMeta> fields;   // visible columns
    QHash<QString, int> lookup;  // lower-case field name -> index; -2 when ambiguous
    QVector<BaseTable> bases;    // the tables behind the hidden row identifiers
    int hidden = 0;              // number of hidden row identifier columns
};

// A prepared statement of the connection's cache, or one prepared beside it while the cached one
// is in use; the statement is finalized with the shape unless the cache has already done so.
struct QueryShape
{
    QueryShape() = default;
    ~QueryShape();
    QueryShape(const QueryShape&) = delete;
    QueryShape& operator=(const QueryShape&) = delete;

    Translation translation;
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
    std::shared_ptr<const ShapeMeta> meta;
    int reprepares = -1;  // the statement's re-prepare count when meta was read
};

// The description of a table as stored in the file.
struct TableSchema
{
    QString name;
    QList<Column> columns;
    QList<Key> keys;
    QList<Index> indexes;
    QStringList indexSql;  // CREATE INDEX statements of the indexes, to rebuild them
};

class ConnectionState
{
public:
    ~ConnectionState();

    // Opens an existing file (create = false) or makes a new one (create = true). Raises on failure.
    bool Open(const QString& path, bool create);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Db() const { return m_db; }
    const QString& Path() const { return m_path; }

    // Translates (once per statement shape) and prepares. Raises on failure. A statement that is
    // not shared is prepared for the caller alone, beside the cache, and never dropped by it.
    std::shared_ptr<QueryShape> Prepare(const QString& jet, const QVariantList& parameters, bool withKeys,
                                        QVariantList& values, bool shared = true);
    // A statement in SQLite's own dialect, prepared once and kept.
    sqlite3_stmt* Native(const QString& sql);
    bool Bind(sqlite3_stmt* stmt, const QVariantList& values);
    bool BindValue(sqlite3_stmt* stmt, int index, const QVariant& value, DataType type, bool typed);
    // Runs a native statement with values; true on success (rows ignored). Raises on failure.
    bool Run(const QString& sql, const QVariantList& values = {});
    bool RunScript(const QString& sql);  // several statements, no values
    void FillMeta(QueryShape& shape);

    int32_t Execute(const QString& jet, const QVariantList& parameters);

    // Marks a write: record sets on this file look at their rows again.
    void Changed();
    // Marks a write to one table (also for TableStamp); inside a transaction the table is stamped
    // again when the transaction ends, so readers on other connections see the committed rows.
    void Changed(const QString& table);
    // The same for a table named by its lower-case name.
    void ChangedKey(const QString& key);
    uint64_t ChangeStamp() const;
    // The change count at the last write that may have changed rows of the table.
    uint64_t TableStamp(const QString& table) const;
    // Moves when SQLite's data version of this handle has: another connection committed.
    uint64_t OtherCommitStamp();
    // Stamps the tables written in the transaction that ends now.
    void TransactionEnded();
    // Drops the prepared statements; the rows of any table may have changed.
    void SchemaChanged();

    bool HasAutoIncrement(const QString& table);
    void NoteInsert(const QString& table);
    int64_t identity = 0;
    int transactionDepth = 0;
    // SQLite undid the open transaction by itself (a full disk, a failed write): the savepoints
    // are gone with it. The steps left of it fail, naming the failure that ended it.
    bool TransactionLost() const;
    mutable Err::Record transactionLostBy;
    int CacheSize() const { return m_cache.size(); }

    // Raises the current error for a SQLite result code, with the handle's message.
    void RaiseSqlite(int rc, const QString& context = {}) const;

    // Ends a savepoint of that name: rolls its changes back unless keep (without disturbing the
    // pending error), then releases it. False when its changes were not kept: also when the
    // release was refused (outside a transaction it is the commit, which a full disk can refuse);
    // that is raised, and the savepoint's changes are rolled back so that the connection leaves
    // the transaction the savepoint began.
    bool EndSavepoint(const QString& name, bool keep);
    // Releases a savepoint and raises when that fails; its changes are then rolled back and the
    // transaction it began ended, as for EndSavepoint.
    bool ReleaseSavepoint(const QString& name);
    // Runs a statement that commits the transaction open (COMMIT, or the release of a savepoint
    // that began it); the fault point "Jet::Commit" can refuse it as a full disk would.
    bool RunCommit(const QString& sql);

    // Catalog support
    // The stored name of a table (its letter case may differ from the name asked for); none when
    // there is no such table (nothing raised) or the look-up failed (raised).
    std::optional<QString> FindTableName(const QString& name);
    QStringList TableNames();
    // The description of a table; none when there is no such table (nothing raised) or reading it
    // failed (raised).
    std::optional<TableSchema> ReadSchema(const QString& name);
    // The same, but a missing table is a failure as well: it raises missingNumber.
    std::optional<TableSchema> RequireSchema(const QString& name, int32_t missingNumber = ErrItemNotFound);
    bool CreateTable(const TableSchema& schema, const QString& asName = {}, bool withIndexes = true);
    bool Rebuild(const TableSchema& from, const TableSchema& to);
    bool AddColumn(const QString& table, const Column& column);
    bool DropColumn(const QString& table, const QString& column);
    bool AddKey(const QString& table, const Key& key);
    bool AddIndex(const QString& table, const Index& index);
    bool DropTable(const QString& table);

private:
    void ClearCache();

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_key;
    std::shared_ptr<FileEntry> m_file;
    QHash<QString, std::shared_ptr<QueryShape>> m_cache;
    // Translations by Jet text (with keys: "K" before it, without: "R"): a statement run again
    // with other values is not parsed again, only given its new parameters.
    QHash<QString, Translation> m_translations;
    QHash<QString, sqlite3_stmt*> m_native;
    QHash<QString, bool> m_autoIncrement;
    QSet<QString> m_writtenInTransaction;  // lower-case table names
    int64_t m_dataVersion = -1;            // at the last OtherCommitStamp; -1 when none was read
    uint64_t m_otherCommitStamp = 0;
};

// Registers Jet's functions and the NOCASE collation on a new handle; @@identity reads state.
void RegisterSqlFunctions(sqlite3* db, ConnectionState* state);

// SQLite's UTF-8 text as a QString.
QString FromUtf8(const unsigned char* text, int bytes);

// Process-wide record of open files, by canonical path.
int OpenCount(const QString& path);
QString CanonicalKey(const QString& path);

// Reads a column of the current row as the field's type.
QVariant ReadValue(sqlite3_stmt* stmt, int column, const FieldMeta& meta);
// Column type from a declared type (VARCHAR(255), INTEGER, BOOLEAN, ...); size in *size.
DataType TypeFromDeclared(const QString& declared, bool* known, int32_t* size);
QString DeclaredType(DataType type, int32_t size);
bool IsTextType(DataType type);
// Converts a value for storage in a column of the type; false when it does not fit.
bool ConvertForStorage(const QVariant& in, DataType type, QVariant& out);

// Bulk load from a text file (JetTextImport.cpp): rows inserted, -1 on failure.
int32_t BulkLoad(ConnectionState& state, const Translation& translation);

// Checks that a file looks like an intact database before SQLite is let near it.
bool CheckDatabaseFile(const QString& path, QString* why);
// A journal that a kill or a power cut left beside the file (a hot journal) holds what the file had
// before a commit that did not finish: SQLite plays it back, so that the file is whole again before
// it is judged.
void RollBackHotJournal(const QString& path);

}  // namespace Jet::detail
