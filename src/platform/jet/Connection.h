#pragma once
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <memory>

#include "platform/jet/JetTypes.h"

// The database layer: ADO-like objects over SQLite. One database is one file. Statements are
// written in the Jet SQL dialect and translated once per statement shape:
//
//   - [bracketed names] (with spaces or reserved words), "double-quoted" or 'single-quoted' text;
//   - TRUE/FALSE/YES/NO (any case) for 1/0; truth values are stored 1/0;
//   - #m/d/yyyy h:nn:ss# date literals (also #yyyy-mm-dd#, AM/PM); dates are stored as the text
//     "yyyy-MM-dd HH:mm:ss" (local time) and read back as QDateTime;
//   - LIKE with % (any run), _ (one character), [abc], [a-z], [!a-z] and bracket escapes such as
//     [%] [_] [[]; * ? # are ordinary characters; matching ignores case;
//   - text comparison, ordering, grouping and keys ignore case (text columns are COLLATE NOCASE,
//     and NOCASE folds all of Unicode, not only ASCII);
//   - LEFT, RIGHT, MID, LEN, UCASE, LCASE, TRIM, NOW, DATE, IIF, NZ, & (concatenation), MOD, TOP n,
//     DISTINCT, IN lists, GROUP BY ... HAVING, INNER/LEFT/RIGHT JOIN, "SELECT @@identity";
//   - the text-driver bulk load
//       INSERT INTO [T] SELECT * FROM [Text;Database=<folder>;HDR=YES].[<file>]
//     (also with a column list after [T]): the file is read as comma-separated values, its first
//     line names the columns, and all rows go in within one transaction (none on any failure).
//
// Literal values are taken out of the statement and bound as parameters, so statements that
// differ only in their values share one prepared statement in the connection's cache. A
// statement may also carry ? placeholders whose values are passed alongside it.
//
// Nothing here throws: every failure sets the current error (Err::Raise) with an ErrorNumber and
// a description, and the call returns false, -1 or null. A call that succeeds leaves the current
// error as it was.
//
// A connection and its record sets belong to one thread at a time. The record of open files (for
// the compaction check) is process-wide.
namespace Jet {

class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

namespace detail {
class ConnectionState;
}

enum class ObjectState : int { Closed = 0, Open = 1 };

class Connection
{
public:
    Connection();
    ~Connection();  // closes
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing database file. Accepts a plain path or a provider connection text
    // ("Provider=...;Data Source=<path>;"). Fails (without touching the file) when the file is
    // missing, is not a database or is damaged, or when this connection is already open.
    bool Open(const QString& pathOrConnectionString);
    // Closes the connection; open record sets of it keep their rows but can no longer write.
    void Close();
    ObjectState State() const;
    bool IsOpen() const { return State() == ObjectState::Open; }
    // The path of the file as given to Open (empty before).
    QString DatabasePath() const;
    // The connection text: what Open was given.
    QString ConnectionString() const;

    // Runs a statement that returns no rows (INSERT, UPDATE, DELETE, the bulk load) and returns
    // the number of rows it affected, or -1 on failure. A SELECT runs and gives 0.
    int32_t Execute(const QString& sql, const QVariantList& parameters = {});
    // Runs a query and returns its rows as a record set (see Recordset.h), or null on failure.
    RecordsetPtr OpenRecordset(const QString& sql, const QVariantList& parameters = {});

    // The value the engine gave the auto-increment column of the last row inserted through this
    // connection into a table that has one (what "SELECT @@identity" answers); 0 when none yet.
    int64_t LastIdentity() const;

    bool BeginTrans();
    // A commit that fails (a full disk refuses it) leaves the transaction open: the caller rolls
    // it back, or every later BeginTrans only nests inside it.
    bool CommitTrans();
    bool RollbackTrans();

    // A count that advances whenever rows of the table may have changed: a write to it through
    // any connection of this process (stamped again when its transaction ends), a rollback or a
    // schema change. Equal stamps mean the rows a reader took from the table are still current.
    // Writes by other processes are not seen.
    uint64_t TableChangeStamp(const QString& table) const;
    // A stamp that moves when another connection (of any process, this one's included) has
    // committed to the file since the last call on this connection: what TableChangeStamp cannot
    // see. This connection's own writes leave it as it is. A read that fails counts as such a
    // commit and leaves the current error as it was; 0 when the connection is closed. Stamps of
    // different connections, or of this one opened again, are never equal.
    uint64_t OtherCommitStamp() const;

    // Number of prepared statements held in this connection's cache.
    int CachedStatementCount() const;

    // Creates a new, empty database file. Fails when a file exists at the path or the folder
    // cannot be written. Accepts a path or a connection text.
    static bool CreateDatabase(const QString& pathOrConnectionString);
    // Compacts the database at source into a new file at target (paths or connection texts).
    // Refused while any connection of this process holds the source file, and when the target
    // exists. The source file is never changed.
    static bool CompactDatabase(const QString& source, const QString& target);
    // Number of connections of this process (including catalogs' own) open on the file.
    static int OpenConnectionCount(const QString& path);
    // The path inside a connection text ("Data Source=..."), or the text itself when it has none.
    static QString PathFromConnectionString(const QString& pathOrConnectionString);
    // Whether nothing is at path: false also when the path cannot be looked at (a folder on the
    // way cannot be read), where a file may well be.
    static bool FileIsMissing(const QString& path);
    // For a database file from outside, checked before any of its tables is read: true when its
    // schema holds nothing but stored tables and indexes on their columns. False, with *why naming
    // the object, for a view, a trigger, a virtual table, a computed column or an index on an
    // expression or part of a table: whatever would run code of the file's own when its tables are
    // read or written. Only the schema is read, so the check takes no longer for a hostile file.
    static bool HoldsOnlyPlainTables(const QString& path, QString* why);

private:
    friend class Catalog;
    friend class Command;
    friend class IndexRebuild;
    friend class Recordset;
    // A step of a transaction SQLite undid by itself: the failure that undid it is raised, and
    // a rollback leaves one level of it without running a statement.
    void RaiseTransactionLost() const;
    void LeaveLostLevel();
    std::shared_ptr<detail::ConnectionState> m_state;
    QString m_connectionString;
    QString m_path;
};

// The statement as it would read with its ? placeholders written out as Jet literals: text
// between single quotes with inner quotes doubled, TRUE/FALSE, numbers in decimal, dates between
// #, Null as NULL. For log lines only: the values themselves are always bound, never run as text.
QString StatementText(const QString& sql, const QVariantList& values);

}  // namespace Jet
