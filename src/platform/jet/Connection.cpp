/*
 * Fronts one SQLite file with ADO-like calls: a connection text is reduced to a path, and the open
 * database is held in a shared ConnectionState. Execute and OpenRecordset hand that state the SQL
 * and its values; a record set also receives the shared pointer. Transactions nest through
 * transactionDepth in that state: level 0 is a real BEGIN, deeper levels are savepoints, and the
 * depth moves after the statement has succeeded. The static calls create, compact and inspect
 * files without a Connection object. StatementText stands apart and writes bound values into the
 * SQL as literals for reading.
 */
#include "platform/jet/Connection.h"

#include <cerrno>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/jet/JetConnectionState.h"
#include "platform/jet/Recordset.h"

namespace Jet {

using detail::ConnectionState;

Connection::Connection() = default;

Connection::~Connection()
{
    // Declared before Close() and destroyed after it, so its scope spans whatever the close does
    // to the current error.
    Err::Preserve keep;
    Close();
}

QString Connection::PathFromConnectionString(const QString& text)
{
    // The key must begin the text or follow a semicolon, and the value runs to the next semicolon:
    // "Provider=X;Data Source= /a/b.db ;" gives "/a/b.db" after trimming. A path that itself
    // contains a semicolon is therefore cut there.
    static const QRegularExpression source(QStringLiteral(R"((?:^|;)\s*Data Source\s*=\s*([^;]*))"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = source.match(text);
    if (m.hasMatch())
        return m.captured(1).trimmed();
    return text;
}

bool Connection::Open(const QString& pathOrConnectionString)
{
    if (m_state && m_state->IsOpen()) {
        Err::Raise(ErrObjectOpen, QStringLiteral("The connection is already open."));
        return false;
    }
    // Both texts are stored before the attempt, so after a failed open they name the file that was
    // tried.
    m_connectionString = pathOrConnectionString;
    m_path = PathFromConnectionString(pathOrConnectionString);
    // Opened in a local first: m_state is replaced only on success. The second argument is false
    // here and true in CreateDatabase, which makes a new file.
    auto state = std::make_shared<ConnectionState>();
    if (!state->Open(m_path, false))
        return false;
    m_state = state;
    return true;
}

void Connection::Close()
{
    // The state is closed explicitly because record sets may share it; dropping this pointer alone
    // would leave the database open for as long as one of them lives.
    if (m_state)
        m_state->Close();
    m_state.reset();
}

ObjectState Connection::State() const
{
    return m_state && m_state->IsOpen() ? ObjectState::Open : ObjectState::Closed;
}

QString Connection::DatabasePath() const
{
    return m_path;
}

QString Connection::ConnectionString() const
{
    return m_connectionString;
}

int32_t Connection::Execute(const QString& sql, const QVariantList& parameters)
{
    if (!IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
        return -1;
    }
    return m_state->Execute(sql, parameters);
}

RecordsetPtr Connection::OpenRecordset(const QString& sql, const QVariantList& parameters)
{
    if (!IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
        return {};
    }
    // Prepare fills values with what is to be bound, so Load gets these rather than the caller's
    // parameters.
    QVariantList values;
    const auto shape = m_state->Prepare(sql, parameters, true, values);
    if (!shape)
        return {};
    if (shape->translation.kind != detail::StatementKind::Select) {
        Err::Raise(ErrSyntax, QStringLiteral("Only a SELECT statement returns rows."));
        return {};
    }
    // The record set is given m_state itself, not this Connection, so it may outlive the object
    // that opened it.
    RecordsetPtr rs(new Recordset());
    if (!rs->Load(m_state, shape, values))
        return {};
    return rs;
}

int64_t Connection::LastIdentity() const
{
    // The identity lives in the state, so Close() forgets it and the answer is 0 again.
    return m_state ? m_state->identity : 0;
}

bool Connection::BeginTrans()
{
    if (!IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
        return false;
    }
    // Once SQLite has dropped the transaction, a SAVEPOINT would quietly start a new one outside
    // any BEGIN. Nesting is refused until the caller has rolled back.
    if (m_state->TransactionLost()) {
        RaiseTransactionLost();
        return false;
    }
    // The savepoint is named after the depth before it is entered: three nested calls run BEGIN,
    // SAVEPOINT jet_trans1 and SAVEPOINT jet_trans2, leaving the depth at 3.
    const int depth = m_state->transactionDepth;
    const bool ok = m_state->Run(depth == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT jet_trans%1").arg(depth));
    if (ok)
        ++m_state->transactionDepth;
    return ok;
}

bool Connection::CommitTrans()
{
    if (!IsOpen() || m_state->transactionDepth == 0) {
        Err::Raise(ErrNotUpdatable, QStringLiteral("No transaction is active."));
        return false;
    }
    if (m_state->TransactionLost()) {
        RaiseTransactionLost();  // the level stays for the caller's rollback, as after any refused commit
        return false;
    }
    // The level being ended is one below the count: at depth 3 this gives 2 and releases
    // jet_trans2, the name BeginTrans used. At depth 1 it gives 0 and commits for real.
    const int depth = m_state->transactionDepth - 1;
    const bool ok = depth == 0 ? m_state->RunCommit(QStringLiteral("COMMIT"))
                               : m_state->Run(QStringLiteral("RELEASE jet_trans%1").arg(depth));
    // On failure the depth is untouched, so it still matches the transaction that is open and
    // RollbackTrans can end it.
    if (ok) {
        --m_state->transactionDepth;
        m_state->Changed();
        if (m_state->transactionDepth == 0)
            m_state->TransactionEnded();
    }
    return ok;
}

bool Connection::RollbackTrans()
{
    if (!IsOpen() || m_state->transactionDepth == 0) {
        Err::Raise(ErrNotUpdatable, QStringLiteral("No transaction is active."));
        return false;
    }
    // SQLite has no transaction left to undo, so ROLLBACK would fail here. Only the count is
    // brought down, and the caller sees success because its changes are gone.
    if (m_state->TransactionLost()) {
        LeaveLostLevel();  // undone already
        return true;
    }
    // ROLLBACK TO undoes the work but keeps the savepoint on SQLite's stack; RELEASE then removes
    // it. Without the second step the stack would be one level deeper than transactionDepth.
    const int depth = m_state->transactionDepth - 1;
    const bool ok = depth == 0 ? m_state->Run(QStringLiteral("ROLLBACK"))
                               : (m_state->Run(QStringLiteral("ROLLBACK TO jet_trans%1").arg(depth))
                                  && m_state->Run(QStringLiteral("RELEASE jet_trans%1").arg(depth)));
    if (ok) {
        --m_state->transactionDepth;
        m_state->Changed();
        // Tables or columns made inside the transaction vanish with a rollback, so what is known
        // of the schema must be renewed too; a commit has no such step.
        m_state->SchemaChanged();
        if (m_state->transactionDepth == 0)
            m_state->TransactionEnded();
    }
    return ok;
}

void Connection::RaiseTransactionLost() const
{
    // A number of 0 means no failure was recorded, and a general message stands in for it.
    if (m_state->transactionLostBy.number != 0)
        Err::Raise(m_state->transactionLostBy);
    else
        Err::Raise(ErrUnspecified, QStringLiteral("The transaction was ended by the database engine."));
}

// Expects a depth of at least 1. The recorded failure survives until the outermost level is left:
// going from 2 to 1 keeps it for RaiseTransactionLost, going from 1 to 0 clears it.
void Connection::LeaveLostLevel()
{
    --m_state->transactionDepth;
    m_state->Changed();
    m_state->SchemaChanged();
    if (m_state->transactionDepth == 0) {
        m_state->transactionLostBy = {};
        m_state->TransactionEnded();
    }
}

uint64_t Connection::TableChangeStamp(const QString& table) const
{
    return m_state ? m_state->TableStamp(table) : 0;
}

uint64_t Connection::OtherCommitStamp() const
{
    return IsOpen() ? m_state->OtherCommitStamp() : 0;
}

int Connection::CachedStatementCount() const
{
    return m_state ? m_state->CacheSize() : 0;
}

bool Connection::CreateDatabase(const QString& pathOrConnectionString)
{
    // A temporary state creates the file and is closed at once, so the new database is not left
    // open by this call.
    ConnectionState state;
    if (!state.Open(PathFromConnectionString(pathOrConnectionString), true))
        return false;
    state.Close();
    return true;
}

bool Connection::CompactDatabase(const QString& sourceText, const QString& targetText)
{
    const QString source = PathFromConnectionString(sourceText);
    const QString target = PathFromConnectionString(targetText);
    if (!QFileInfo(source).isFile()) {
        Err::Raise(ErrUnspecified, QStringLiteral("Could not find the database file '%1'.").arg(source));
        return false;
    }
    // VACUUM INTO could read a file in use, but the copy would miss whatever a connection writes
    // afterwards.
    if (detail::OpenCount(source) > 0) {
        Err::Raise(ErrUnspecified,
                   QStringLiteral("The database '%1' is in use by another connection and cannot be compacted.").arg(source));
        return false;
    }
    // Refusing an existing target also matters to the failure path below, which deletes the
    // target.
    if (target.trimmed().isEmpty() || QFileInfo::exists(target)) {
        Err::Raise(ErrFileExists, QStringLiteral("The target database file '%1' already exists.").arg(target));
        return false;
    }
    if (detail::CanonicalKey(source) == detail::CanonicalKey(target)) {
        Err::Raise(ErrUnspecified, QStringLiteral("A database cannot be compacted into itself."));
        return false;
    }
    QString why;
    if (!detail::CheckDatabaseFile(source, &why)) {
        Err::Raise(ErrUnspecified, why);
        return false;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            const QByteArray t = QFile::encodeName(target);
            // Binding the path means quotes in a file name need no escaping. SQLITE_TRANSIENT
            // makes SQLite take its own copy, as t ends with this block.
            sqlite3_bind_text(stmt, 1, t.constData(), t.size(), SQLITE_TRANSIENT);
            rc = sqlite3_step(stmt);
            // A finished step reports SQLITE_DONE; mapping it to SQLITE_OK lets one test below
            // cover open, prepare and step.
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
    }
    // Copied out before the close, because the message belongs to the handle. SQLite usually
    // returns a handle even when opening fails, so the close is needed in that case too.
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        // Removes a partly written copy, which would otherwise make the next attempt fail because
        // its target exists.
        QFile::remove(target);
        Err::Raise(ErrUnspecified, QStringLiteral("Compacting '%1' into '%2' failed: %3").arg(source, target, message));
        return false;
    }
    return true;
}

bool Connection::FileIsMissing(const QString& path)
{
    struct stat st;
    // ENOTDIR covers a path that runs through a plain file, such as "a.db/x". Other errors, EACCES
    // for one, give false because a file may still be there.
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Lists the schema, then tests each object by its type and stops at the first problem. why must
// not be null, as the failure paths write through it.
bool Connection::HoldsOnlyPlainTables(const QString& path, QString* why)
{
    if (!detail::CheckDatabaseFile(path, why))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *why = QStringLiteral("The database file '%1' cannot be opened.").arg(path);
        sqlite3_close_v2(db);
        return false;
    }
    // Rows of one query, each column as text; false when the query fails.
    const auto rows = [db](const QByteArray& sql, QList<QStringList>* out) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            return false;
        int rc;
        // The loop ends on any result but a row; SQLITE_DONE tells a full read from one that broke
        // off, when out may already hold some rows. A NULL column becomes a null string.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            out->append(row);
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    };
    const auto quoted = [](const QString& name) { return QString(u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'); };
    QString problem;
    QList<QStringList> objects;
    if (!rows("SELECT type, name, tbl_name, sql FROM sqlite_master", &objects))
        problem = QStringLiteral("Its list of tables cannot be read.");
    for (const QStringList& o : objects) {
        // The breaks in the column loop leave just that loop, so the problem is tested here before
        // the next object. This also stops at once when the list itself could not be read.
        if (!problem.isEmpty())
            break;
        const QString& type = o[0];
        const QString& name = o[1];
        if (type == u"view" || type == u"trigger") {
            problem = QStringLiteral("It holds the %1 \"%2\"; only tables are taken.").arg(type, name);
        } else if (type == u"table") {
            // sqlite_master lists virtual tables as "table", so the SQL text tells them apart.
            // This comes before table_xinfo, which would have to connect the table's module to
            // learn its columns.
            if (o[3].simplified().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive)) {
                problem = QStringLiteral("\"%1\" is a virtual table; only stored tables are taken.").arg(name);
                break;
            }
            QList<QStringList> columns;  // cid, name, type, notnull, default, pk, hidden
            // table_xinfo is used because table_info leaves out hidden and generated columns.
            // Column 6 is "0" for an ordinary one; a missing value reads as empty and is refused
            // as well.
            if (!rows("PRAGMA table_xinfo(" + quoted(name).toUtf8() + ")", &columns)) {
                problem = QStringLiteral("The table \"%1\" cannot be read.").arg(name);
                break;
            }
            for (const QStringList& c : columns)
                if (c.value(6) != u"0") {
                    problem = QStringLiteral("The column \"%1\" of \"%2\" is computed; only stored columns are taken.")
                                  .arg(c.value(1), name);
                    break;
                }
        } else if (type == u"index") {
            QList<QStringList> list;  // seq, name, unique, origin, partial
            QList<QStringList> keys;  // seqno, cid, name, desc, coll, key
            // index_list takes the table's name and returns all its indexes, hence the match on
            // name below; index_xinfo takes the index's own name.
            if (!rows("PRAGMA index_list(" + quoted(o[2]).toUtf8() + ")", &list)
                || !rows("PRAGMA index_xinfo(" + quoted(name).toUtf8() + ")", &keys)) {
                problem = QStringLiteral("The index \"%1\" cannot be read.").arg(name);
                break;
            }
            for (const QStringList& l : list)
                if (l.value(1) == name && l.value(4) != u"0")
                    problem = QStringLiteral("The index \"%1\" covers part of its table; only whole indexes are taken.").arg(name);
            // A cid of -2 marks an expression, as for an index on lower(Name). The rowid has -1
            // and passes.
            for (const QStringList& k : keys)
                if (k.value(1) == u"-2")
                    problem = QStringLiteral("The index \"%1\" is on an expression; only indexes on columns are taken.").arg(name);
        } else {
            problem = QStringLiteral("It holds \"%1\", which is not a table.").arg(name);
        }
    }
    sqlite3_close_v2(db);
    if (problem.isEmpty())
        return true;
    *why = problem;
    return false;
}

int Connection::OpenConnectionCount(const QString& path)
{
    return detail::OpenCount(PathFromConnectionString(path));
}

namespace {

QString LiteralText(const QVariant& v)
{
    // Tested before the type, so a null that still carries a type, such as a null string, is
    // written as NULL and not as ''.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return QString::number(v.toLongLong());
    case QMetaType::Double:
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads 0.3.
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 15);
    // Month, day and hour carry no leading zero: 5 March 2024, 09:07:02 becomes #3/5/2024
    // 9:07:02#.
    case QMetaType::QDateTime: return u'#' + v.toDateTime().toString(QStringLiteral("M/d/yyyy H:mm:ss")) + u'#';
    case QMetaType::QDate: return u'#' + v.toDate().toString(QStringLiteral("M/d/yyyy")) + u'#';
    default: {
        QString text = v.toString();
        text.replace(u'\'', QStringLiteral("''"));
        return u'\'' + text + u'\'';
    }
    }
}

}  // namespace

// Copies the SQL in one pass and swaps each ? outside quotes for the next value: "A=? AND B='?'"
// with 5 gives "A=5 AND B='?'". Inserted text is not scanned again, so a ? within a value stays.
QString StatementText(const QString& sql, const QVariantList& values)
{
    QString out;
    out.reserve(sql.size() + 16 * values.size());
    int next = 0;
    QChar closing;  // the character that ends the quoted text, bracketed name or date being passed
    for (const QChar c : sql) {
        if (!closing.isNull()) {
            // A doubled quote needs no case of its own: in 'it''s ?' the first closes the text and
            // the second reopens it, so the ? still counts as quoted.
            if (c == closing)
                closing = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"' || c == u'#') {
            closing = c;
            out += c;
        } else if (c == u'[') {
            closing = u']';
            out += c;
        } else if (c == u'?' && next < values.size()) {
            out += LiteralText(values[next++]);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace Jet
