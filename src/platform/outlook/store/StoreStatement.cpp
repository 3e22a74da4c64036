// The prepared statements of a mail store file.
#include <sqlite3.h>

#include "platform/outlook/Session.h"

namespace Outlook::detail {

// Wraps one prepared SQLite statement: values are bound by index, step() or exec() runs it, and
// the column readers take values from the row step() stopped on. Texts and blobs are bound as
// SQLITE_STATIC, so SQLite keeps only a pointer and m_bound holds the bytes. The destructor
// therefore clears the bindings before m_bound goes, and it resets the statement without
// finalizing it. With no statement, binding does nothing and running returns false.
Statement::~Statement()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

Statement& Statement::bind(int index, int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    if (m_stmt) {
        const QByteArray& utf8 = m_bound.emplace_back(value.toUtf8());
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& value)
{
    if (m_stmt) {
        const QByteArray& bytes = m_bound.emplace_back(value);
        sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    return *this;
}

// Stored as milliseconds since the epoch, the form time() reads back; an invalid date becomes
// Null, which time() returns as an invalid one.
Statement& Statement::bind(int index, const QDateTime& value)
{
    if (!m_stmt)
        return *this;
    if (value.isValid())
        sqlite3_bind_int64(m_stmt, index, value.toMSecsSinceEpoch());
    else
        sqlite3_bind_null(m_stmt, index);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (m_stmt)
        sqlite3_bind_null(m_stmt, index);
    return *this;
}

Statement& Statement::bindList(int index, const QByteArray& value)
{
    return value.isEmpty() ? bindNull(index) : bind(index, value);
}

Statement& Statement::bind(int index, const std::optional<QString>& value)
{
    return value ? bind(index, *value) : bindNull(index);
}

// The type held picks the storage class: true is bound as the integer 1, 2.5 as a double. A date
// falls to the default and is bound as text, unlike in the QDateTime overload.
Statement& Statement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (m_stmt)
            sqlite3_bind_double(m_stmt, index, value.toDouble());
        return *this;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool: return bind(index, int64_t(value.toLongLong()));
    case QMetaType::QByteArray: return bind(index, value.toByteArray());
    default: return bind(index, value.toString());
    }
}

// Copies the value with its storage class, unconverted; row must be standing on a row.
Statement& Statement::bindColumn(int index, const Statement& row, int column)
{
    if (m_stmt && row.m_stmt)
        sqlite3_bind_value(m_stmt, index, sqlite3_column_value(row.m_stmt, column));
    return *this;
}

// Keeps only the first failure, code 0 meaning none so far. Call it right after the failing call,
// since SQLite's message describes the latest call on the connection.
void Statement::noteFailure() const
{
    if (m_firstFailure && m_firstFailure->code == 0)
        *m_firstFailure = {sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db))};
}

// False means either no more rows or a failure; only the noted failure tells them apart.
bool Statement::step()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        noteFailure();
    return rc == SQLITE_ROW;
}

bool Statement::exec()
{
    if (!m_stmt)
        return false;
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        noteFailure();
    return rc == SQLITE_DONE;
}

int64_t Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

QString Statement::text(int column) const
{
    // The text is fetched before its length, because the fetch may convert the value and change
    // its byte count.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray Statement::blob(int column) const
{
    const void* p = sqlite3_column_blob(m_stmt, column);
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

// A view into SQLite's own memory, good only until the next step, reset or conversion of this
// column; blob() copies instead.
std::string_view Statement::bytes(int column) const
{
    const void* p = sqlite3_column_blob(m_stmt, column);
    return p ? std::string_view(static_cast<const char*>(p), size_t(sqlite3_column_bytes(m_stmt, column)))
             : std::string_view();
}

QDateTime Statement::time(int column) const
{
    if (isNull(column))
        return {};
    // In UTC: a local time costs a time-zone look-up for every value read.
    return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(m_stmt, column), Qt::UTC);
}

QVariant Statement::variant(int column) const
{
    // The type is asked before any read, as a converting read leaves it undefined.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT: return QVariant(text(column));
    case SQLITE_BLOB: return QVariant(blob(column));
    default: return {};
    }
}

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

}  // namespace Outlook::detail
