// Prepared statements: the connection's cache of translated statements (one per statement shape),
// SQLite's own statements kept beside it, the binding of values, and what record sets learn of a
// query's columns.
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/jet/JetConnectionState.h"

namespace Jet::detail {

// Turns Jet statements into prepared SQLite statements and keeps them for reuse. Prepare first
// finds or makes the translation, remembered by Jet text, and then the statement, remembered by
// translated SQL, so texts that differ only in values can share one. The values travel separately:
// Prepare hands them out and Bind or BindValue puts them on the statement. FillMeta then describes
// the result columns from the prepared statement. Native keeps a separate cache for SQL that needs
// no translation, and ClearCache empties all three stores.
QueryShape::~QueryShape()
{
    if (stmt)
        sqlite3_finalize(stmt);
}

// SQLite will not fully close a connection that still has unfinalized statements. Shapes made
// outside the cache are not reached from here; their statements are finalized when their last
// holder lets go.
void ConnectionState::ClearCache()
{
    for (auto& shape : m_cache) {
        if (shape->stmt)
            sqlite3_finalize(shape->stmt);
        // Callers may still hold this shape through a shared_ptr. The null tells them the
        // statement is gone and keeps the destructor from finalizing it twice.
        shape->stmt = nullptr;
    }
    m_cache.clear();
    m_translations.clear();
    for (sqlite3_stmt* s : std::as_const(m_native))
        sqlite3_finalize(s);
    m_native.clear();
}

bool ConnectionState::Bind(sqlite3_stmt* stmt, const QVariantList& values)
{
    // SQLite numbers parameters from 1, hence i + 1. With typed false no conversion is made, so
    // the DataType given here has no effect.
    for (int i = 0; i < values.size(); ++i)
        if (!BindValue(stmt, i + 1, values[i], DataType::Text, false))
            return false;
    return true;
}

bool ConnectionState::BindValue(sqlite3_stmt* stmt, int index, const QVariant& value, DataType type, bool typed)
{
    QVariant v = value;
    // Only typed values are converted, and one that does not fit raises a mismatch before anything
    // is bound. Otherwise v stays a plain copy and its own type decides how it is bound.
    if (typed && !ConvertForStorage(value, type, v)) {
        Err::Raise(ErrTypeMismatch, QStringLiteral("The value '%1' does not fit a column of this type.").arg(value.toString()));
        return false;
    }
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QDateTime: {
            const QByteArray s = DateToStorage(v.toDateTime()).toUtf8();
            rc = sqlite3_bind_text(stmt, index, s.constData(), s.size(), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            // A bare date is bound as midnight of that day, so it has the same text form as a full
            // date and time and compares with it.
            const QByteArray s = DateToStorage(QDateTime(v.toDate(), QTime(0, 0))).toUtf8();
            rc = sqlite3_bind_text(stmt, index, s.constData(), s.size(), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(stmt, index, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray s = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, s.constData(), s.size(), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK) {
        RaiseSqlite(rc);
        return false;
    }
    return true;
}

// Returns an empty pointer after raising an error. Bulk loads and DDL come back with a null stmt,
// so the caller must work from the translation. Other shapes carry a statement with nothing bound
// by this call; values lists what to bind, in order. With shared false the caller gets a statement
// that is never put in the cache.
std::shared_ptr<QueryShape> ConnectionState::Prepare(const QString& jet, const QVariantList& parameters, bool withKeys,
                                                     QVariantList& values, bool shared)
{
    if (!m_db) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection is closed."));
        return {};
    }
    Translation t;
    // The same text translates differently with and without key columns, so the prefix keeps the
    // two translations apart.
    const QString key = (withKeys ? QLatin1Char('K') : QLatin1Char('R')) + jet;
    const auto known = m_translations.constFind(key);
    if (known != m_translations.constEnd() && known->parameterSlots.size() == parameters.size()) {
        t = *known;
        // parameterSlots[i] is the place of parameter i in the value list. With slots {2, 0}, the
        // first parameter goes to values[2] and the second to values[0]; other entries keep what
        // the translation put there.
        for (int i = 0; i < parameters.size(); ++i)
            t.values[t.parameterSlots[i]] = parameters[i];
    } else {
        QString error;
        if (!Translate(jet, parameters, withKeys, t, &error)) {
            Err::Raise(ErrSyntax, QStringLiteral("Syntax error in the statement: %1").arg(error));
            return {};
        }
        if (t.kind != StatementKind::BulkLoad && t.kind != StatementKind::Ddl) {
            if (m_translations.size() >= 500)
                m_translations.clear();
            // This stores t while it still has its values. They are cleared from the local copy
            // further down, and a later hit needs the full list to write its parameters into.
            m_translations.insert(key, t);
        }
    }
    values = t.values;
    // A shape may serve many calls with different values, so it must not carry those of the first.
    t.values.clear();
    if (t.kind == StatementKind::BulkLoad || t.kind == StatementKind::Ddl) {
        auto shape = std::make_shared<QueryShape>();
        shape->translation = t;
        return shape;
    }
    auto it = shared ? m_cache.find(t.sql) : m_cache.end();
    // A busy statement is still being stepped by another user, and sharing it would disturb that
    // user's rows. Prepare only reads the flag, and unlike Native it does not reset the statement
    // it returns.
    if (it != m_cache.end() && it.value()->stmt && !it.value()->busy)
        return it.value();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = t.sql.toUtf8();
    // The persistent flag tells SQLite that the statement will be kept for long, so it avoids
    // spending its small lookaside memory on it.
    const int rc = sqlite3_prepare_v3(m_db, sql.constData(), sql.size(), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        if (t.hiddenColumns > 0)
            return Prepare(jet, parameters, false, values, shared);  // not a plain table after all: read-only
        RaiseSqlite(rc);
        return {};
    }
    auto shape = std::make_shared<QueryShape>();
    shape->translation = t;
    shape->stmt = stmt;
    if (it != m_cache.end() || !shared)
        return shape;  // the cached one is in use, or the caller keeps its own: this one lives as long as its caller
    // The new shape is not in the cache yet, so its statement survives the clearing. Translations
    // and native statements go too.
    if (m_cache.size() >= 500)
        ClearCache();
    m_cache.insert(t.sql, shape);
    return shape;
}

// The cache owns the returned statement, so the caller must not finalize it. It stays valid until
// ClearCache runs or a full native cache is emptied. Asking for the same SQL again returns the
// same statement, rewound, so one text cannot be stepped in two nested loops.
sqlite3_stmt* ConnectionState::Native(const QString& sql)
{
    if (!m_db) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection is closed."));
        return nullptr;
    }
    if (sqlite3_stmt* s = m_native.value(sql)) {
        sqlite3_reset(s);
        // sqlite3_reset rewinds the statement but leaves its bindings, so old values would
        // otherwise carry over.
        sqlite3_clear_bindings(s);
        return s;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), text.size(), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        RaiseSqlite(rc);
        return nullptr;
    }
    if (m_native.size() >= 200) {
        for (sqlite3_stmt* s : std::as_const(m_native))
            sqlite3_finalize(s);
        m_native.clear();
    }
    m_native.insert(sql, stmt);
    return stmt;
}

// Needs a shape with a prepared statement. The work goes in passes: describe and count the names,
// qualify the shared ones, then build the lookup, which must see the final names.
void ConnectionState::FillMeta(QueryShape& shape)
{
    sqlite3_stmt* stmt = shape.stmt;
    const Translation& t = shape.translation;
    auto meta = std::make_shared<ShapeMeta>();
    const int total = sqlite3_column_count(stmt);
    meta->hidden = total >= t.hiddenColumns ? t.hiddenColumns : 0;
    if (meta->hidden > 0)
        meta->bases = t.bases;
    // The hidden columns stand last, so the visible ones keep their indexes: 5 columns with 2
    // hidden give fields 0 to 2.
    const int n = total - meta->hidden;
    meta->fields.resize(n);
    QHash<QString, int> nameCount;
    int exprNumber = 1000;
    for (int i = 0; i < n; ++i) {
        FieldMeta& f = meta->fields[i];
        f.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        // SQLite gives null for the table, origin and declared type of an expression. The table is
        // the real one, not its alias in the query.
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        const char* declared = sqlite3_column_decltype(stmt, i);
        f.table = table ? QString::fromUtf8(table) : QString();
        f.column = origin ? QString::fromUtf8(origin) : QString();
        if (declared) {
            bool known = false;
            f.type = TypeFromDeclared(QString::fromUtf8(declared), &known, nullptr);
            f.typed = known;
        }
        // An expression without an alias is named by SQLite after its own text. COUNT(*) becomes
        // Expr1000 and the next such column Expr1001, while one with an alias such as Total keeps
        // it.
        if (f.column.isEmpty() && (f.name.contains(u'(') || f.name.contains(u'?') || f.name.isEmpty()))
            f.name = QStringLiteral("Expr%1").arg(exprNumber++);
        if (meta->hidden > 0 && !f.table.isEmpty()) {
            for (int b = 0; b < meta->bases.size(); ++b)
                if (meta->bases[b].name.compare(f.table, Qt::CaseInsensitive) == 0)
                    f.base = b;
        }
        nameCount[f.name.toLower()] += 1;
    }
    // In a join, a column name that two tables share is named with its table.
    for (FieldMeta& f : meta->fields) {
        // This needs the counts of all columns, hence the second loop. If Orders and Customers
        // both give ID, "id" counts 2 and both are renamed, to Orders.ID and Customers.ID. A
        // column with an alias of its own is left alone.
        if (!f.table.isEmpty() && f.name.compare(f.column, Qt::CaseInsensitive) == 0 && nameCount.value(f.name.toLower()) > 1)
            f.name = f.table + u'.' + f.column;
    }
    auto add = [&](const QString& key, int index) {
        auto it = meta->lookup.find(key);
        if (it == meta->lookup.end())
            meta->lookup.insert(key, index);
        else if (it.value() != index)
            it.value() = -2;
    };
    for (int i = 0; i < n; ++i)
        add(meta->fields[i].name.toLower(), i);
    // Every column taken from a table is also found as Table.Column.
    for (int i = 0; i < n; ++i) {
        const FieldMeta& f = meta->fields[i];
        if (!f.table.isEmpty()) {
            const QString qualified = (f.table + u'.' + f.column).toLower();
            // A qualified name is added only when absent, so this loop never makes an entry
            // ambiguous and the first column wins.
            if (!meta->lookup.contains(qualified))
                meta->lookup.insert(qualified, i);
        }
    }
    // SQLite prepares a statement again by itself after a schema change. A higher count later
    // therefore means that this description may be out of date. The final 0 reads the counter
    // without resetting it.
    shape.reprepares = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    shape.meta = meta;
}

}  // namespace Jet::detail
