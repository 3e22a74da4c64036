/*
 * Writes rows in bulk through SQLite. Command prepares one statement and runs it repeatedly;
 * RowInserter gathers values in m_pending and sends them through a Command sized for a full batch,
 * or through a shorter one in Flush; IndexRebuild drops a table's indexes around such a write and
 * creates them again in Finish. A bulk load constructs the IndexRebuild, adds the rows, calls
 * Flush and then Finish, and commits last. Rows still pending when a RowInserter is destroyed are
 * not written, so Flush must not be left out.
 */
#include "platform/jet/Command.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "platform/err/Err.h"
#include "platform/jet/JetConnectionState.h"

namespace Jet {

using detail::StatementKind;

// The members are assigned only after the checks have passed, so a constructor that returns early
// leaves m_shape null and IsPrepared false.
Command::Command(Connection& connection, const QString& sql)
{
    if (!connection.IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
        return;
    }
    const int parameters = detail::CountParameters(sql);
    if (parameters < 0) {
        Err::Raise(ErrSyntax, QStringLiteral("Syntax error in the statement: ") + sql);
        return;
    }
    QVariantList values;
    // Each placeholder gets an empty QVariant for the preparation; its real value comes later
    // through Bind.
    std::shared_ptr<detail::QueryShape> shape = connection.m_state->Prepare(sql, QVariantList(parameters), false, values, false);
    if (!shape)
        return;
    const StatementKind kind = shape->translation.kind;
    if (kind != StatementKind::Insert && kind != StatementKind::Update && kind != StatementKind::Delete) {
        Err::Raise(ErrSyntax, QStringLiteral("A command runs an INSERT, UPDATE or DELETE statement only."));
        return;
    }
    // The literals of the statement are bound once; the placeholders take their values per run.
    if (!connection.m_state->Bind(shape->stmt, values))
        return;
    m_state = connection.m_state;
    m_shape = std::move(shape);
    m_tableKey = m_shape->translation.targetTable.toLower();
    // Only an INSERT into a table with an auto-increment column yields an identity. This is
    // settled once here and not asked again for each run.
    m_noteIdentity = kind == StatementKind::Insert && m_state->HasAutoIncrement(m_shape->translation.targetTable);
}

Command::~Command() = default;

sqlite3_stmt* Command::Statement() const
{
    // m_shape has to be tested first: after a failed construction m_state is null as well, and the
    // later tests would go through it.
    if (!m_shape || !m_shape->stmt || !m_state->IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The command's statement is no longer prepared."));
        return nullptr;
    }
    return m_shape->stmt;
}

sqlite3_stmt* Command::Statement(int parameter) const
{
    sqlite3_stmt* stmt = Statement();
    // Parameters count from 0 in the code and from 1 in the message, so parameter 2 is reported as
    // 3.
    if (stmt && (parameter < 0 || parameter >= m_shape->translation.parameterSlots.size())) {
        Err::Raise(ErrSyntax, QStringLiteral("The statement has no parameter %1.").arg(parameter + 1));
        return nullptr;
    }
    return stmt;
}

bool Command::Bind(int parameter, const QVariant& value)
{
    sqlite3_stmt* stmt = Statement(parameter);
    // parameterSlots gives the zero-based slot of the placeholder among the statement's bound
    // values, while SQLite numbers from 1: slot 2 is bound at index 3.
    return stmt && m_state->BindValue(stmt, m_shape->translation.parameterSlots[parameter] + 1, value, DataType::Text, false);
}

int32_t Command::Execute()
{
    sqlite3_stmt* stmt = Statement();
    if (!stmt)
        return -1;
    int rc;
    // Rows the statement may return are passed over. Only SQLITE_DONE means that the write is
    // complete; another code ends the loop as an error.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    int32_t result = -1;
    if (rc == SQLITE_DONE)
        result = sqlite3_changes(m_state->Db());
    else
        m_state->RaiseSqlite(rc);
    // Readies the statement for its next run, after a failure too. sqlite3_reset leaves the
    // bindings in place.
    sqlite3_reset(stmt);
    // A run that failed or affected no row neither stamps the table nor changes the identity.
    if (result > 0) {
        m_state->ChangedKey(m_tableKey);
        if (m_noteIdentity)
            m_state->identity = sqlite3_last_insert_rowid(m_state->Db());
    }
    return result;
}

// For the columns Name and Qty with 3 rows per statement, m_row is "(?, ?)" and a full batch holds
// 6 values. A rowsPerStatement below 1 counts as 1.
RowInserter::RowInserter(Connection& connection, const QString& table, const QStringList& columns, int rowsPerStatement)
    : m_connection(connection),
      m_head(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
             + QStringLiteral(") VALUES ")),
      m_row(QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')')),
      m_columns(static_cast<int>(columns.size())),
      m_rowsPerStatement(std::max(1, rowsPerStatement))
{
    m_pending.reserve(m_columns * m_rowsPerStatement);
}

RowInserter::~RowInserter() = default;

bool RowInserter::Add(const QVariantList& values)
{
    // m_pending is one flat list with nothing to mark where a row ends, so a row of the wrong
    // length would shift the values of the rows after it.
    if (values.size() != m_columns) {
        Err::Raise(ErrSyntax, QStringLiteral("%1 values given for a row of %2 columns.").arg(values.size()).arg(m_columns));
        return false;
    }
    m_pending.insert(m_pending.end(), values.begin(), values.end());
    return Added();
}

bool RowInserter::Add(const QString& text, int64_t number)
{
    if (m_columns != 2) {
        Err::Raise(ErrSyntax, QStringLiteral("2 values given for a row of %1 columns.").arg(m_columns));
        return false;
    }
    m_pending.emplace_back(text.toUtf8());
    m_pending.emplace_back(number);
    return Added();
}

// Writes a batch once it is full.
bool RowInserter::Added()
{
    if (static_cast<int>(m_pending.size()) < m_columns * m_rowsPerStatement)
        return true;
    // Prepared when the first batch fills and then reused for the later ones. An inserter that
    // never fills a batch does not prepare it.
    if (!m_batch) {
        QStringList rows(m_rowsPerStatement, m_row);
        m_batch = std::make_unique<Command>(m_connection, m_head + rows.join(QStringLiteral(", ")));
    }
    return Write(*m_batch, m_rowsPerStatement);
}

bool RowInserter::Flush()
{
    // Turns values back into rows: 10 pending values in 2 columns are 5 rows. The lower bound of 1
    // avoids a division by zero when there are no columns.
    const int rows = static_cast<int>(m_pending.size()) / std::max(1, m_columns);
    if (rows == 0)
        return true;
    // The rest of a batch: a statement of its own size, made once.
    Command rest(m_connection, m_head + QStringList(rows, m_row).join(QStringLiteral(", ")));
    return Write(rest, rows);
}

bool RowInserter::Write(Command& command, int rows)
{
    if (!command.IsPrepared())
        return false;
    sqlite3_stmt* stmt = command.Statement();
    const QList<int>& placeholders = command.m_shape->translation.parameterSlots;
    // The loop below indexes placeholders by the position of the value, so it must not be the
    // shorter list. Binding one past its end goes through the range check of Statement, which
    // raises the error.
    if (placeholders.size() < static_cast<qsizetype>(m_pending.size()))
        return command.Bind(static_cast<int>(placeholders.size()), QVariant());  // raises the missing parameter
    for (int i = 0; i < static_cast<int>(m_pending.size()); ++i) {
        const Value& value = m_pending[static_cast<size_t>(i)];
        if (const QVariant* variant = std::get_if<QVariant>(&value)) {
            if (!command.Bind(i, *variant))
                return false;
            continue;
        }
        // The texts stay in m_pending until the statement has run.
        const QByteArray* text = std::get_if<QByteArray>(&value);
        const int rc = text ? sqlite3_bind_text(stmt, placeholders[i] + 1, text->constData(), text->size(), SQLITE_STATIC)
                            : sqlite3_bind_int64(stmt, placeholders[i] + 1, std::get<int64_t>(value));
        if (rc != SQLITE_OK) {
            command.m_state->RaiseSqlite(rc);
            return false;
        }
    }
    const int32_t written = command.Execute();
    // Cleared whether or not the run succeeded, so the rows of a failed run are not sent again
    // with the next batch.
    m_pending.clear();
    if (written != rows)
        return false;
    if (command.m_noteIdentity) {
        // Only the identity of the last row is known, and the others are counted back from it: a
        // last value of 12 after 3 rows gives 10, 11 and 12.
        const int64_t last = m_connection.LastIdentity();
        for (int64_t id = last - rows + 1; id <= last; ++id)
            m_identities.push_back(id);
    }
    return true;
}

IndexRebuild::IndexRebuild(Connection& connection, const QString& table)
{
    if (!connection.IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
        return;
    }
    const std::optional<detail::TableSchema> schema = connection.m_state->RequireSchema(table);
    if (!schema)
        return;
    for (qsizetype i = 0; i < schema->indexes.size(); ++i) {
        if (!connection.m_state->Run(QStringLiteral("DROP INDEX ") + detail::QuoteName(schema->indexes[i].Name))) {
            // Creates the indexes dropped so far again, while the guard keeps the error of the
            // failed drop for the caller. m_suspended stays false, so a later Finish has nothing
            // to do.
            Err::Preserve keep;
            for (const QString& definition : std::as_const(m_definitions))
                connection.m_state->Run(definition);
            connection.m_state->SchemaChanged();
            return;
        }
        // Recorded only once the drop has succeeded, so m_definitions holds just the indexes that
        // are gone. indexSql is read at the same position as indexes.
        m_names.append(schema->indexes[i].Name);
        m_definitions.append(schema->indexSql[i]);
    }
    connection.m_state->SchemaChanged();
    m_state = connection.m_state;
    m_suspended = true;
}

IndexRebuild::~IndexRebuild()
{
    Err::Preserve keep;
    Finish();
}

bool IndexRebuild::Finish()
{
    if (!m_suspended)
        return true;
    // Cleared before the work, so the rebuild is tried once. A later call, the destructor's
    // included, returns true without doing anything, even if this one failed.
    m_suspended = false;
    if (!m_state->IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection closed before the indexes were built again."));
        return false;
    }
    bool ok = true;
    // After the first failure the && keeps the remaining definitions from running, so no later
    // statement can replace the error that was raised.
    for (const QString& definition : std::as_const(m_definitions))
        ok = ok && m_state->Run(definition);
    m_state->SchemaChanged();
    return ok;
}

}  // namespace Jet
