#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "platform/jet/Connection.h"

struct sqlite3_stmt;

namespace Jet {

namespace detail {
class ConnectionState;
struct QueryShape;
}

// A statement that writes rows (INSERT, UPDATE or DELETE in the Jet dialect, with ? placeholders),
// translated and prepared once and then run any number of times, each run with the values bound
// to it beforehand: for writing many rows, where Connection::Execute would translate, look up and
// convert its value list again for every row. A run does what Execute does otherwise: it reports
// the rows affected, stamps the table written and sets the connection's LastIdentity.
//
// The statement is the command's own, beside the connection's cache. Values stay bound from one
// run to the next until bound again. Failures raise the current error as Execute does; once the
// connection is closed, every run fails with ErrObjectClosed.
class Command
{
public:
    Command(Connection& connection, const QString& sql);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // False (error raised at construction) when the statement could not be prepared.
    bool IsPrepared() const { return m_shape != nullptr; }

    // Binds the value of a placeholder, the first ? being 0, as Execute binds its values; false
    // (error raised) on failure.
    bool Bind(int parameter, const QVariant& value);
    // Runs the statement with the values bound: the number of rows affected, -1 on failure.
    int32_t Execute();

private:
    friend class RowInserter;
    // The prepared statement (of the placeholder's slot's statement), or null with the error raised.
    sqlite3_stmt* Statement() const;
    sqlite3_stmt* Statement(int parameter) const;

    std::shared_ptr<detail::ConnectionState> m_state;
    std::shared_ptr<detail::QueryShape> m_shape;
    QString m_tableKey;  // the table written, lower case
    bool m_noteIdentity = false;
};

// Inserts many rows into one table, a batch of rows to a statement ("INSERT ... VALUES (...),
// (...), ..."): an engine statement has a cost of its own, several times that of a row, so one row
// per statement would be spent mostly on the statements. The rows are written as each batch fills
// and by Flush, in the order added, inside the caller's transaction.
class RowInserter
{
public:
    // The table and columns as the dialect names them ([bracketed] where needed).
    RowInserter(Connection& connection, const QString& table, const QStringList& columns, int rowsPerStatement = 64);
    ~RowInserter();
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    // Adds a row, one value per column; false (error raised) when a write failed.
    bool Add(const QVariantList& values);
    // Adds a row of a text and a number, bound as such (as Add binds a QString and an integer)
    // without a QVariant for either: the form of a bulk write of many small rows.
    bool Add(const QString& text, int64_t number);
    // Writes the rows added and not yet written.
    bool Flush();
    // The auto-number values the table gave the rows written, in the order they were added (an
    // auto-numbered table numbers the rows of one statement one after the other); empty for a
    // table without one.
    const std::vector<int64_t>& Identities() const { return m_identities; }

private:
    bool Write(Command& command, int rows);
    bool Added();

    // A value waiting for its statement: a QVariant bound as Command::Bind binds it, or a text
    // already in UTF-8 or a number, bound directly.
    using Value = std::variant<QVariant, QByteArray, int64_t>;

    Connection& m_connection;
    QString m_head;  // "INSERT INTO table (columns) VALUES "
    QString m_row;   // "(?, ?, ...)"
    int m_columns = 0;
    int m_rowsPerStatement = 1;
    std::unique_ptr<Command> m_batch;
    std::vector<Value> m_pending;
    std::vector<int64_t> m_identities;
};

// Takes a table's indexes away for a bulk write and builds them again when it is done, inside the
// caller's transaction, so that a rollback brings them back as they were: an index built over all
// the rows at once costs a fraction of one kept up row by row in random key order. The caller
// calls Finish before it commits; an object that goes without it builds them then, unreported.
class IndexRebuild
{
public:
    // The table as stored, without brackets.
    IndexRebuild(Connection& connection, const QString& table);
    ~IndexRebuild();
    IndexRebuild(const IndexRebuild&) = delete;
    IndexRebuild& operator=(const IndexRebuild&) = delete;

    // False (error raised at construction) when the indexes could not be taken away.
    bool IsSuspended() const { return m_suspended; }
    // Builds the indexes again; false (error raised) on failure.
    bool Finish();

private:
    std::shared_ptr<detail::ConnectionState> m_state;
    QStringList m_names;
    QStringList m_definitions;  // the CREATE INDEX statements, as stored
    bool m_suspended = false;
};

}  // namespace Jet
