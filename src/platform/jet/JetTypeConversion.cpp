// Column types: the declared SQLite type of each column type, conversion of values for storage
// in a column, and reading a stored value back as its column's type.
#include <QDateTime>
#include <sqlite3.h>

#include "platform/jet/JetConnectionState.h"

namespace Jet::detail {

bool IsTextType(DataType type)
{
    return type == DataType::Text || type == DataType::Memo;
}

// TypeFromDeclared reads each name given in the switch back as the same type, so a change here
// needs a matching one there. The size matters for Text alone, where zero or less means 255.
QString DeclaredType(DataType type, int32_t size)
{
    switch (type) {
    case DataType::Text: return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case DataType::Memo: return QStringLiteral("LONGTEXT");
    case DataType::Integer: return QStringLiteral("INTEGER");
    case DataType::SmallInt: return QStringLiteral("SMALLINT");
    case DataType::Byte: return QStringLiteral("TINYINT");
    case DataType::Boolean: return QStringLiteral("BOOLEAN");
    case DataType::Double: return QStringLiteral("DOUBLE");
    case DataType::Single: return QStringLiteral("REAL");
    case DataType::Currency: return QStringLiteral("CURRENCY");
    case DataType::Date: return QStringLiteral("DATETIME");
    }
    return QStringLiteral("LONGTEXT");
}

// known must not be null, but size may be. size is set to 0 for types other than Text. When
// nothing matches, *known is false and the returned Text is only a filler, so callers must look at
// known first.
DataType TypeFromDeclared(const QString& declared, bool* known, int32_t* size)
{
    *known = true;
    if (size)
        *size = 0;
    const QString d = declared.trimmed().toUpper();
    const int paren = d.indexOf(u'(');
    const QString base = (paren < 0 ? d : d.left(paren)).trimmed();
    int32_t n = 0;
    // Takes the first number in the parentheses: VARCHAR(50) gives 50 and DECIMAL(10,2) gives 10.
    // Anything that is not a number gives 0.
    if (paren >= 0)
        n = d.mid(paren + 1, d.indexOf(u')', paren) - paren - 1).section(u',', 0, 0).trimmed().toInt();
    // TEXT is a sized text only with a length, so TEXT(40) is Text with size 40, while plain TEXT
    // goes on to the next test and becomes Memo.
    if (base == u"VARCHAR" || base == u"NVARCHAR" || base == u"CHAR" || base == u"NCHAR" || base == u"CHARACTER"
        || (base == u"TEXT" && n > 0)) {
        if (size)
            *size = n > 0 ? n : 255;
        return DataType::Text;
    }
    if (base == u"LONGTEXT" || base == u"MEMO" || base == u"TEXT" || base == u"CLOB" || base == u"NTEXT" || base == u"LONGCHAR")
        return DataType::Memo;
    if (base == u"INTEGER" || base == u"INT" || base == u"LONG" || base == u"COUNTER" || base == u"AUTOINCREMENT" || base == u"BIGINT")
        return DataType::Integer;
    if (base == u"SMALLINT" || base == u"SHORT" || base == u"INT2")
        return DataType::SmallInt;
    if (base == u"TINYINT" || base == u"BYTE")
        return DataType::Byte;
    if (base == u"BOOLEAN" || base == u"BOOL" || base == u"BIT" || base == u"YESNO" || base == u"LOGICAL")
        return DataType::Boolean;
    if (base == u"DOUBLE" || base == u"FLOAT" || base == u"FLOAT8" || base == u"NUMBER" || base == u"NUMERIC" || base == u"DECIMAL")
        return DataType::Double;
    if (base == u"REAL" || base == u"SINGLE" || base == u"FLOAT4")
        return DataType::Single;
    if (base == u"CURRENCY" || base == u"MONEY")
        return DataType::Currency;
    if (base == u"DATETIME" || base == u"DATE" || base == u"TIMESTAMP" || base == u"TIME")
        return DataType::Date;
    // Names not listed above are matched by a part of them, and the order counts because INT is
    // tried first. MEDIUMINT becomes Integer, VARYING CHARACTER becomes Memo and DOUBLE PRECISION
    // becomes Double.
    if (base.contains(u"INT"))
        return DataType::Integer;
    if (base.contains(u"CHAR") || base.contains(u"CLOB") || base.contains(u"TEXT"))
        return DataType::Memo;
    if (base.contains(u"REAL") || base.contains(u"FLOA") || base.contains(u"DOUB"))
        return DataType::Double;
    *known = false;
    return DataType::Text;
}

// Returns false when the value cannot be held by the type, and leaves out untouched in that case.
// Null succeeds for every type and gives a null.
bool ConvertForStorage(const QVariant& in, DataType type, QVariant& out)
{
    if (!in.isValid() || in.isNull()) {
        out = QVariant();
        return true;
    }
    const int id = in.typeId();
    const bool isString = id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
    switch (type) {
    case DataType::Boolean: {
        // Text has to be one of the listed words, so the text 2 is refused, whereas the number 2
        // counts as true below.
        if (isString) {
            const QString s = in.toString().trimmed().toLower();
            if (s == u"true" || s == u"yes" || s == u"on" || s == u"-1" || s == u"1") {
                out = qlonglong(1);
                return true;
            }
            if (s == u"false" || s == u"no" || s == u"off" || s == u"0") {
                out = qlonglong(0);
                return true;
            }
            return false;
        }
        bool ok = false;
        const double d = in.toDouble(&ok);
        if (!ok && id != QMetaType::Bool)
            return false;
        out = qlonglong((id == QMetaType::Bool ? in.toBool() : d != 0) ? 1 : 0);
        return true;
    }
    case DataType::Integer:
    case DataType::SmallInt:
    case DataType::Byte: {
        if (id == QMetaType::Bool) {
            out = qlonglong(in.toBool() ? 1 : 0);
            return true;
        }
        bool ok = false;
        if (isString) {
            const QString s = in.toString().trimmed();
            // Whole numbers are tried first because a double cannot hold every 64-bit integer
            // exactly. Text with a fraction is then rounded, not cut off: 2.5 is stored as 3.
            const qlonglong v = s.toLongLong(&ok);
            if (ok) {
                out = v;
                return true;
            }
            const double d = s.toDouble(&ok);
            if (!ok)
                return false;
            out = qlonglong(qRound64(d));
            return true;
        }
        // Floating-point values follow the same rounding as text, so 2.7 is stored as 3 from
        // either source.
        if (id == QMetaType::Double || id == QMetaType::Float) {
            out = qlonglong(qRound64(in.toDouble()));
            return true;
        }
        const qlonglong v = in.toLongLong(&ok);
        if (!ok)
            return false;
        out = v;
        return true;
    }
    case DataType::Double:
    case DataType::Single:
    case DataType::Currency: {
        bool ok = false;
        const double d = isString ? in.toString().trimmed().toDouble(&ok) : in.toDouble(&ok);
        if (!ok && id == QMetaType::Bool) {
            out = in.toBool() ? 1.0 : 0.0;
            return true;
        }
        if (!ok)
            return false;
        out = d;
        return true;
    }
    case DataType::Date: {
        if (id == QMetaType::QDateTime) {
            out = DateToStorage(in.toDateTime());
            return true;
        }
        if (id == QMetaType::QDate) {
            // A date without a time is stored as midnight of that day.
            out = DateToStorage(QDateTime(in.toDate(), QTime(0, 0)));
            return true;
        }
        if (isString) {
            const QString s = in.toString().trimmed();
            // The storage form is tried before the Jet form. Either way the result is written out
            // again by DateToStorage, so a column does not end up with a mixture of spellings.
            QDateTime d = DateFromStorage(s);
            if (!d.isValid())
                d = ParseJetDate(s);
            if (!d.isValid())
                return false;
            out = DateToStorage(d);
            return true;
        }
        // A plain number is not read as a date.
        return false;
    }
    case DataType::Text:
    case DataType::Memo:
        // Dates use the same text as in a date column, while a Boolean becomes a word here and not
        // the 1 or 0 of a Boolean column.
        if (id == QMetaType::QDateTime)
            out = DateToStorage(in.toDateTime());
        else if (id == QMetaType::Bool)
            out = in.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else
            out = in.toString();
        return true;
    }
    return false;
}

// Chooses the result from the column's type together with how SQLite actually stored this value,
// since a SQLite column may hold any kind. A stored value that does not suit the type comes back
// in another form instead of raising an error.
QVariant ReadValue(sqlite3_stmt* stmt, int column, const FieldMeta& meta)
{
    // Read before any of the value calls, because SQLite no longer defines this result after a
    // value has been converted.
    const int storage = sqlite3_column_type(stmt, column);
    if (storage == SQLITE_NULL)
        return {};
    auto text = [&] { return FromUtf8(sqlite3_column_text(stmt, column), sqlite3_column_bytes(stmt, column)); };
    auto integer = [&]() -> QVariant {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
        // Callers get an int where the value fits 32 bits and a 64-bit integer otherwise:
        // 2147483647 is an int, 2147483648 is not.
        if (v >= INT32_MIN && v <= INT32_MAX)
            return static_cast<int>(v);
        return static_cast<qlonglong>(v);
    };
    if (meta.typed) {
        switch (meta.type) {
        case DataType::Boolean:
            // Words such as yes are understood as in ConvertForStorage; text it refuses is
            // returned as it stands.
            if (storage == SQLITE_TEXT) {
                QVariant v;
                return ConvertForStorage(text(), DataType::Boolean, v) ? QVariant(v.toLongLong() != 0) : QVariant(text());
            }
            return sqlite3_column_double(stmt, column) != 0;
        case DataType::Integer:
        case DataType::SmallInt:
        case DataType::Byte:
            if (storage == SQLITE_INTEGER)
                return integer();
            // A fraction found in an integer column is returned as a double, so nothing is rounded
            // away on reading.
            if (storage == SQLITE_FLOAT)
                return sqlite3_column_double(stmt, column);
            return text();
        case DataType::Double:
        case DataType::Single:
        case DataType::Currency:
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
                return sqlite3_column_double(stmt, column);
            return text();
        case DataType::Date:
            // Text that does not parse as a date is returned as text. Numbers and blobs leave this
            // switch and are read by storage kind below.
            if (storage == SQLITE_TEXT) {
                const QString s = text();
                const QDateTime d = DateFromStorage(s);
                return d.isValid() ? QVariant(d) : QVariant(s);
            }
            break;
        case DataType::Text:
        case DataType::Memo:
            return text();
        }
    }
    // Serves columns without a known type, where just the storage kind can guide the result.
    switch (storage) {
    case SQLITE_INTEGER: return integer();
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
        const QString s = text();
        // The form yyyy-MM-dd hh:mm:ss has 19 characters, with - at index 4 and : at index 13.
        // This quick test spares other texts the parsing, and one that looks alike but is no valid
        // date stays text.
        if (s.size() == 19 && s[4] == u'-' && s[13] == u':') {
            const QDateTime d = DateFromStorage(s);
            if (d.isValid())
                return d;
        }
        return s;
    }
    default:
        // QByteArray copies the bytes, which is needed because SQLite's pointer does not outlast
        // the next step or reset of the statement.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
    }
}

}  // namespace Jet::detail
