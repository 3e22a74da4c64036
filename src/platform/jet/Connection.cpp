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
    Err::Preserve keep;
    Close();
}

QString Connection::PathFromConnectionString(const QString& text)
{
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
    m_connectionString = pathOrConnectionString;
    m_path = PathFromConnectionString(pathOrConnectionString);
    auto state = std::make_shared<ConnectionState>();
    if (!state->Open(m_path, false))
        return false;
    m_state = state;
    return true;
}

void Connection::Close()
{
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
    QVariantList values;
    const auto shape = m_state->Prepare(sql, parameters, true, values);
    if (!shape)
        return {};
    if (shape->translation.kind != detail::StatementKind::Select) {
        Err::Raise(ErrSyntax, QStringLiteral("Only a SELECT statement returns rows."));
        return {};
    }
    RecordsetPtr rs(new Recordset());
    if (!rs->Load(m_state, shape, values))
        return {};
    return rs;
}

int64_t Connection::LastIdentity() const
{
    return m_state ? m_state->identity : 0;
}

bool Connection::BeginTrans()
{
    if (!IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
        return false;
    }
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
    const int depth = m_state->transactionDepth - 1;
    const bool ok = depth == 0 ? m_state->RunCommit(QStringLiteral("COMMIT"))
                               : m_state->Run(QStringLiteral("RELEASE jet_trans%1").arg(depth));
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
    const int depth = m_state->transactionDepth - 1;
    const bool ok = depth == 0 ? m_state->Run(QStringLiteral("ROLLBACK"))
                               : (m_state->Run(QStringLiteral("ROLLBACK TO jet_trans%1").arg(depth))
                                  && m_state->Run(QStringLiteral("RELEASE jet_trans%1").arg(depth)));
    if (ok) {
        --m_state->transactionDepth;
        m_state->Changed();
        m_state->SchemaChanged();
        if (m_state->transactionDepth == 0)
            m_state->TransactionEnded();
    }
    return ok;
}

uint64_t Connection::TableChangeStamp(const QString& table) const
{
    return m_state ? m_state->TableStamp(table) : 0;
}

int Connection::CachedStatementCount() const
{
    return m_state ? m_state->CacheSize() : 0;
}

bool Connection::CreateDatabase(const QString& pathOrConnectionString)
{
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
    if (detail::OpenCount(source) > 0) {
        Err::Raise(ErrUnspecified,
                   QStringLiteral("The database '%1' is in use by another connection and cannot be compacted.").arg(source));
        return false;
    }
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
            sqlite3_bind_text(stmt, 1, t.constData(), t.size(), SQLITE_TRANSIENT);
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
    }
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        QFile::remove(target);
        Err::Raise(ErrUnspecified, QStringLiteral("Compacting '%1' into '%2' failed: %3").arg(source, target, message));
        return false;
    }
    return true;
}

bool Connection::FileIsMissing(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

int Connection::OpenConnectionCount(const QString& path)
{
    return detail::OpenCount(PathFromConnectionString(path));
}

namespace {

QString LiteralText(const QVariant& v)
{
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
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 15);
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

QString StatementText(const QString& sql, const QVariantList& values)
{
    QString out;
    out.reserve(sql.size() + 16 * values.size());
    int next = 0;
    QChar closing;  // the character that ends the quoted text, bracketed name or date being passed
    for (const QChar c : sql) {
        if (!closing.isNull()) {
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
