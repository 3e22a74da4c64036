#include "platform/jet/JetConnectionState.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/jet/JetLike.h"

namespace Jet::detail {
namespace {

QMutex& RegistryMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, std::shared_ptr<FileEntry>>& Registry()
{
    static QHash<QString, std::shared_ptr<FileEntry>> files;
    return files;
}

std::shared_ptr<FileEntry> Acquire(const QString& key)
{
    QMutexLocker lock(&RegistryMutex());
    auto& entry = Registry()[key];
    if (!entry)
        entry = std::make_shared<FileEntry>();
    ++entry->openCount;
    return entry;
}

void Release(const QString& key, const std::shared_ptr<FileEntry>& entry)
{
    QMutexLocker lock(&RegistryMutex());
    if (--entry->openCount <= 0) {
        auto it = Registry().find(key);
        if (it != Registry().end() && it.value() == entry)
            Registry().erase(it);
    }
}

QString FromUtf8(const unsigned char* text, int bytes)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

QString ValueText(sqlite3_value* v)
{
    return FromUtf8(sqlite3_value_text(v), sqlite3_value_bytes(v));
}

void ResultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

int NoCaseCollation(void*, int la, const void* a, int lb, const void* b)
{
    return CompareNoCase(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

void DeletePattern(void* p)
{
    delete static_cast<LikePattern*>(p);
}

void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = ValueText(argv[1]);
    if (auto* cached = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0))) {
        sqlite3_result_int(ctx, cached->Matches(text) ? 1 : 0);
        return;
    }
    LikePattern pattern;
    QString error;
    if (!pattern.Compile(ValueText(argv[0]), &error)) {
        const QByteArray e = error.toUtf8();
        sqlite3_result_error(ctx, e.constData(), e.size());
        return;
    }
    sqlite3_result_int(ctx, pattern.Matches(text) ? 1 : 0);
    sqlite3_set_auxdata(ctx, 0, new LikePattern(pattern), DeletePattern);
}

void IdentityFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* state = static_cast<ConnectionState*>(sqlite3_user_data(ctx));
    sqlite3_result_int64(ctx, state->identity);
}

bool AnyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

void LeftFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_error(ctx, "LEFT: the length must not be negative", -1);
    ResultText(ctx, ValueText(argv[0]).left(n));
}

void RightFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_error(ctx, "RIGHT: the length must not be negative", -1);
    ResultText(ctx, ValueText(argv[0]).right(n));
}

void MidFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const qint64 start = sqlite3_value_int64(argv[1]);
    if (start < 1)
        return sqlite3_result_error(ctx, "MID: the start must be 1 or more", -1);
    const QString s = ValueText(argv[0]);
    if (argc == 2)
        return ResultText(ctx, s.mid(start - 1));
    const qint64 n = sqlite3_value_int64(argv[2]);
    if (n < 0)
        return sqlite3_result_error(ctx, "MID: the length must not be negative", -1);
    ResultText(ctx, s.mid(start - 1, n));
}

void LenFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, ValueText(argv[0]).size());
}

void UcaseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    ResultText(ctx, ValueText(argv[0]).toUpper());
}

void LcaseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    ResultText(ctx, ValueText(argv[0]).toLower());
}

void NowFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    ResultText(ctx, DateToStorage(QDateTime::currentDateTime()));
}

void DateFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    ResultText(ctx, DateToStorage(QDateTime(QDate::currentDate(), QTime(0, 0))));
}

void NzFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1)
        return sqlite3_result_value(ctx, argv[1]);
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

QString Quote(const QString& name)
{
    return QuoteName(name);
}

QString TextLiteral(const QString& s)
{
    QString q = s;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// A minimal reader of SQLite's own CREATE TABLE text, for what PRAGMA table_xinfo does not give:
// constraint names and AUTOINCREMENT.
struct SqlToken
{
    bool name = false;  // identifier or keyword (quoted or bare)
    bool quoted = false;
    QString text;
};

QVector<SqlToken> SqliteTokens(const QString& s)
{
    QVector<SqlToken> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'"' || c == u'`' || c == u'[' || c == u'\'') {
            const QChar close = c == u'[' ? u']' : c;
            QString v;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (close != u']' && i + 1 < n && s[i + 1] == close) {
                        v += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += s[i++];
            }
            out.append(SqlToken{c != u'\'', true, v});
            continue;
        }
        if (c.isLetterOrNumber() || c == u'_') {
            const int start = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_' || s[i] == u'$'))
                ++i;
            out.append(SqlToken{true, false, s.mid(start, i - start)});
            continue;
        }
        out.append(SqlToken{false, false, QString(c)});
        ++i;
    }
    return out;
}

bool Kw(const SqlToken& t, const char* word)
{
    return t.name && !t.quoted && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

struct CreateInfo
{
    QHash<QString, QString> columnPrimaryName;  // lower column -> constraint name ("" unnamed)
    QHash<QString, bool> autoIncrement;         // lower column
    struct TableConstraint
    {
        bool primary;
        QString name;
        QStringList columns;
    };
    QList<TableConstraint> constraints;
};

const QString kAutonumberName = QStringLiteral("jet_autonumber");

CreateInfo ParseCreate(const QString& sql)
{
    CreateInfo info;
    const QVector<SqlToken> t = SqliteTokens(sql);
    int i = 0;
    while (i < t.size() && t[i].text != u"(")
        ++i;
    ++i;
    // split the body into definitions at depth-0 commas
    QVector<QVector<SqlToken>> defs(1);
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (t[i].text == u"(" && !t[i].quoted)
            ++depth;
        else if (t[i].text == u")" && !t[i].quoted) {
            if (depth == 0)
                break;
            --depth;
        } else if (t[i].text == u"," && !t[i].quoted && depth == 0) {
            defs.append(QVector<SqlToken>());
            continue;
        }
        defs.back().append(t[i]);
    }
    for (const auto& d : defs) {
        if (d.isEmpty())
            continue;
        const bool tableConstraint = Kw(d[0], "CONSTRAINT") || Kw(d[0], "PRIMARY") || Kw(d[0], "UNIQUE")
                                     || Kw(d[0], "CHECK") || Kw(d[0], "FOREIGN");
        if (tableConstraint) {
            QString name;
            int k = 0;
            if (Kw(d[0], "CONSTRAINT") && d.size() > 1) {
                name = d[1].text;
                k = 2;
            }
            if (k < d.size() && (Kw(d[k], "PRIMARY") || Kw(d[k], "UNIQUE"))) {
                CreateInfo::TableConstraint c;
                c.primary = Kw(d[k], "PRIMARY");
                c.name = name;
                int p = k;
                while (p < d.size() && d[p].text != u"(")
                    ++p;
                for (++p; p < d.size() && d[p].text != u")"; ++p)
                    if (d[p].name && !Kw(d[p], "COLLATE") && !Kw(d[p], "ASC") && !Kw(d[p], "DESC")
                        && !Kw(d[p], "NOCASE"))
                        c.columns.append(d[p].text);
                info.constraints.append(c);
            }
            continue;
        }
        const QString column = d[0].text.toLower();
        QString pendingName;
        for (int k = 1; k < d.size(); ++k) {
            if (Kw(d[k], "CONSTRAINT") && k + 1 < d.size()) {
                pendingName = d[k + 1].text;
                ++k;
                continue;
            }
            if (Kw(d[k], "PRIMARY")) {
                info.columnPrimaryName.insert(column, pendingName);
            }
            if (Kw(d[k], "AUTOINCREMENT"))
                info.autoIncrement.insert(column, true);
            if (Kw(d[k], "CHECK") || Kw(d[k], "DEFAULT") || Kw(d[k], "NOT") || Kw(d[k], "UNIQUE")
                || Kw(d[k], "COLLATE") || Kw(d[k], "REFERENCES"))
                pendingName.clear();
        }
    }
    return info;
}

QVariant ParseDefault(const QString& text, DataType type)
{
    QString s = text.trimmed();
    if (s.isEmpty() || s.compare(u"NULL", Qt::CaseInsensitive) == 0)
        return {};
    while (s.startsWith(u'(') && s.endsWith(u')'))
        s = s.mid(1, s.size() - 2).trimmed();
    QString value = s;
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\'')) {
        value = s.mid(1, s.size() - 2);
        value.replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    QVariant out;
    if (ConvertForStorage(value, type, out)) {
        switch (type) {
        case DataType::Boolean: return out.toLongLong() != 0;
        case DataType::Integer:
        case DataType::SmallInt:
        case DataType::Byte: return static_cast<int>(out.toLongLong());
        case DataType::Double:
        case DataType::Single:
        case DataType::Currency: return out.toDouble();
        case DataType::Date: {
            const QDateTime d = DateFromStorage(out.toString());
            return d.isValid() ? QVariant(d) : out;
        }
        default: return out.toString();
        }
    }
    return value;
}

QString SqlLiteral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return TextLiteral(v.toString());
    }
}

QString ZeroLiteral(DataType type)
{
    switch (type) {
    case DataType::Text:
    case DataType::Memo: return QStringLiteral("''");
    case DataType::Date: return QStringLiteral("'1899-12-30 00:00:00'");
    default: return QStringLiteral("0");
    }
}

bool SingleIntegerPrimary(const TableSchema& s, const Column& c, QString* keyName)
{
    for (const Key& k : s.keys) {
        if (k.Type == KeyType::Primary && k.Columns.size() == 1
            && k.Columns[0].compare(c.Name, Qt::CaseInsensitive) == 0 && c.Type == DataType::Integer) {
            *keyName = k.Name;
            return true;
        }
    }
    return false;
}

QString ColumnDefinition(const TableSchema* s, const Column& c, bool allowPrimary)
{
    QString def = Quote(c.Name) + u' ' + DeclaredType(c.Type, c.DefinedSize);
    if (IsTextType(c.Type))
        def += QStringLiteral(" COLLATE NOCASE");
    QString keyName;
    const bool primary = allowPrimary && s && SingleIntegerPrimary(*s, c, &keyName);
    if (allowPrimary && (primary || c.AutoIncrement)) {
        def += QStringLiteral(" CONSTRAINT ") + Quote(primary ? keyName : kAutonumberName) + QStringLiteral(" PRIMARY KEY");
        if (c.AutoIncrement)
            def += QStringLiteral(" AUTOINCREMENT");
    }
    if (!c.AutoIncrement) {
        bool inKey = false;
        if (s)
            for (const Key& k : s->keys)
                for (const QString& col : k.Columns)
                    inKey = inKey || col.compare(c.Name, Qt::CaseInsensitive) == 0;
        if (!c.Nullable)
            def += QStringLiteral(" NOT NULL");
        QVariant stored;
        if (c.Default.isValid() && !c.Default.isNull() && ConvertForStorage(c.Default, c.Type, stored) && !stored.isNull())
            def += QStringLiteral(" DEFAULT ") + SqlLiteral(stored);
        else if (!c.Nullable && !inKey)
            def += QStringLiteral(" DEFAULT ") + ZeroLiteral(c.Type);
    }
    const QString check = Quote(QStringLiteral("CK_") + c.Name);
    switch (c.Type) {
    case DataType::Text:
        def += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) <= %3)")
                   .arg(check, Quote(c.Name))
                   .arg(c.DefinedSize > 0 ? c.DefinedSize : 255);
        break;
    case DataType::SmallInt:
        def += QStringLiteral(" CONSTRAINT %1 CHECK (%2 BETWEEN -32768 AND 32767)").arg(check, Quote(c.Name));
        break;
    case DataType::Byte:
        def += QStringLiteral(" CONSTRAINT %1 CHECK (%2 BETWEEN 0 AND 255)").arg(check, Quote(c.Name));
        break;
    case DataType::Integer:
        if (!c.AutoIncrement)
            def += QStringLiteral(" CONSTRAINT %1 CHECK (%2 BETWEEN -2147483648 AND 2147483647)").arg(check, Quote(c.Name));
        break;
    default: break;
    }
    return def;
}

QString ColumnList(const QStringList& names)
{
    QStringList q;
    for (const QString& n : names)
        q.append(Quote(n));
    return q.join(QStringLiteral(", "));
}

int FindColumnIndex(const QList<Column>& columns, const QString& name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ValidateSchema(const TableSchema& s)
{
    if (s.name.trimmed().isEmpty()) {
        Err::Raise(ErrSyntax, QStringLiteral("A table needs a name."));
        return false;
    }
    if (s.columns.isEmpty()) {
        Err::Raise(ErrSyntax, QStringLiteral("The table '%1' has no columns.").arg(s.name));
        return false;
    }
    int autoCount = 0;
    for (int i = 0; i < s.columns.size(); ++i) {
        const Column& c = s.columns[i];
        if (c.Name.trimmed().isEmpty()) {
            Err::Raise(ErrSyntax, QStringLiteral("A column of table '%1' has no name.").arg(s.name));
            return false;
        }
        if (FindColumnIndex(s.columns, c.Name) != i) {
            Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' has two columns named '%2'.").arg(s.name, c.Name));
            return false;
        }
        if (c.AutoIncrement) {
            ++autoCount;
            if (c.Type != DataType::Integer) {
                Err::Raise(ErrTypeMismatch, QStringLiteral("The auto-increment column '%1' must be a 32-bit integer.").arg(c.Name));
                return false;
            }
        }
    }
    if (autoCount > 1) {
        Err::Raise(ErrSyntax, QStringLiteral("The table '%1' has more than one auto-increment column.").arg(s.name));
        return false;
    }
    int primaries = 0;
    for (const Key& k : s.keys) {
        if (k.Type == KeyType::Primary)
            ++primaries;
        if (k.Columns.isEmpty()) {
            Err::Raise(ErrSyntax, QStringLiteral("The key '%1' names no column.").arg(k.Name));
            return false;
        }
        for (const QString& col : k.Columns) {
            if (FindColumnIndex(s.columns, col) < 0) {
                Err::Raise(ErrItemNotFound, QStringLiteral("The key '%1' names the column '%2', which the table '%3' does not have.")
                                                .arg(k.Name, col, s.name));
                return false;
            }
        }
        if (k.Type == KeyType::Primary && autoCount == 1) {
            QString ignored;
            bool onAuto = false;
            for (const Column& c : s.columns)
                if (c.AutoIncrement && SingleIntegerPrimary(s, c, &ignored))
                    onAuto = true;
            if (!onAuto) {
                Err::Raise(ErrNotUpdatable, QStringLiteral("In table '%1' the primary key must be the auto-increment column.").arg(s.name));
                return false;
            }
        }
    }
    if (primaries > 1) {
        Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' can have only one primary key.").arg(s.name));
        return false;
    }
    for (const Index& x : s.indexes)
        for (const QString& col : x.Columns)
            if (FindColumnIndex(s.columns, col) < 0) {
                Err::Raise(ErrItemNotFound, QStringLiteral("The index '%1' names the column '%2', which the table '%3' does not have.")
                                                .arg(x.Name, col, s.name));
                return false;
            }
    return true;
}

QString IndexSql(const QString& table, const Index& x)
{
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(x.Unique ? QStringLiteral("UNIQUE ") : QString(), Quote(x.Name), Quote(table), ColumnList(x.Columns));
}

}  // namespace

// --- registry ---------------------------------------------------------------------------------

QString CanonicalKey(const QString& path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

int OpenCount(const QString& path)
{
    QMutexLocker lock(&RegistryMutex());
    const auto it = Registry().constFind(CanonicalKey(path));
    return it == Registry().cend() ? 0 : it.value()->openCount;
}

bool CheckDatabaseFile(const QString& path, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("The database file '%1' cannot be read.").arg(path);
        return false;
    }
    const qint64 size = f.size();
    const QByteArray header = f.read(100);
    const QString notDb = QStringLiteral("The file '%1' is not a database, or it is damaged.").arg(path);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        *why = notDb;
        return false;
    }
    auto be = [&](int at, int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<unsigned char>(header[at + i]);
        return v;
    };
    quint32 pageSize = be(16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        *why = notDb;
        return false;
    }
    const quint32 pages = be(28, 4);
    const bool pagesValid = pages != 0 && be(24, 4) == be(92, 4);
    if (pagesValid && static_cast<qint64>(pages) * pageSize > size) {
        *why = QStringLiteral("The database file '%1' is damaged (it is shorter than its header says).").arg(path);
        return false;
    }
    return true;
}

// --- types ------------------------------------------------------------------------------------

bool IsTextType(DataType type)
{
    return type == DataType::Text || type == DataType::Memo;
}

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

DataType TypeFromDeclared(const QString& declared, bool* known, int32_t* size)
{
    *known = true;
    if (size)
        *size = 0;
    const QString d = declared.trimmed().toUpper();
    const int paren = d.indexOf(u'(');
    const QString base = (paren < 0 ? d : d.left(paren)).trimmed();
    int32_t n = 0;
    if (paren >= 0)
        n = d.mid(paren + 1, d.indexOf(u')', paren) - paren - 1).section(u',', 0, 0).trimmed().toInt();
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
    if (base.contains(u"INT"))
        return DataType::Integer;
    if (base.contains(u"CHAR") || base.contains(u"CLOB") || base.contains(u"TEXT"))
        return DataType::Memo;
    if (base.contains(u"REAL") || base.contains(u"FLOA") || base.contains(u"DOUB"))
        return DataType::Double;
    *known = false;
    return DataType::Text;
}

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
            out = DateToStorage(QDateTime(in.toDate(), QTime(0, 0)));
            return true;
        }
        if (isString) {
            const QString s = in.toString().trimmed();
            QDateTime d = DateFromStorage(s);
            if (!d.isValid())
                d = ParseJetDate(s);
            if (!d.isValid())
                return false;
            out = DateToStorage(d);
            return true;
        }
        return false;
    }
    case DataType::Text:
    case DataType::Memo:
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

QVariant ReadValue(sqlite3_stmt* stmt, int column, const FieldMeta& meta)
{
    const int storage = sqlite3_column_type(stmt, column);
    if (storage == SQLITE_NULL)
        return {};
    auto text = [&] { return FromUtf8(sqlite3_column_text(stmt, column), sqlite3_column_bytes(stmt, column)); };
    auto integer = [&]() -> QVariant {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
        if (v >= INT32_MIN && v <= INT32_MAX)
            return static_cast<int>(v);
        return static_cast<qlonglong>(v);
    };
    if (meta.typed) {
        switch (meta.type) {
        case DataType::Boolean:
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
    switch (storage) {
    case SQLITE_INTEGER: return integer();
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
        const QString s = text();
        if (s.size() == 19 && s[4] == u'-' && s[13] == u':') {
            const QDateTime d = DateFromStorage(s);
            if (d.isValid())
                return d;
        }
        return s;
    }
    default:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
    }
}

// --- connection -------------------------------------------------------------------------------

ConnectionState::~ConnectionState()
{
    Close();
}

bool ConnectionState::Open(const QString& path, bool create)
{
    if (m_db) {
        Err::Raise(ErrObjectOpen, QStringLiteral("The connection is already open."));
        return false;
    }
    if (path.trimmed().isEmpty()) {
        Err::Raise(ErrUnspecified, QStringLiteral("No database file was named."));
        return false;
    }
    const QFileInfo fi(path);
    if (create) {
        if (fi.exists()) {
            Err::Raise(ErrFileExists, QStringLiteral("The database file '%1' already exists.").arg(path));
            return false;
        }
    } else {
        if (!fi.exists() || !fi.isFile()) {
            Err::Raise(ErrUnspecified, QStringLiteral("Could not find the database file '%1'.").arg(path));
            return false;
        }
        QString why;
        if (!CheckDatabaseFile(path, &why)) {
            Err::Raise(ErrUnspecified, why);
            return false;
        }
    }
    // A connection and its record sets are used by one thread at a time, so SQLite need not lock
    // around every call.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    auto fail = [&](const QString& why) {
        if (db)
            sqlite3_close_v2(db);
        m_db = nullptr;
        if (create)
            QFile::remove(path);
        Err::Raise(ErrUnspecified, why);
        return false;
    };
    if (rc != SQLITE_OK)
        return fail(create ? QStringLiteral("Could not create the database file '%1'.").arg(path)
                           : QStringLiteral("Could not open the database file '%1'.").arg(path));
    m_db = db;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db, 2000);
    RegisterFunctions();
    char* message = nullptr;
    if (create) {
        // Writes the first page, so the new file is a database at once.
        rc = sqlite3_exec(db, "PRAGMA application_id=1246971956; PRAGMA user_version=1;", nullptr, nullptr, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK)
            return fail(QStringLiteral("Could not create the database file '%1'.").arg(path));
    }
    rc = sqlite3_exec(db, "PRAGMA secure_delete=OFF; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        return fail(QStringLiteral("The file '%1' is not a database, or it is damaged.").arg(path));
    m_path = path;
    m_key = CanonicalKey(path);
    m_file = Acquire(m_key);
    return true;
}

void ConnectionState::Close()
{
    if (!m_db)
        return;
    ClearCache();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (m_file)
        Release(m_key, m_file);
    transactionDepth = 0;
}

void ConnectionState::RegisterFunctions()
{
    const int utf8 = SQLITE_UTF8;
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_collation(m_db, "NOCASE", utf8, nullptr, NoCaseCollation);
    sqlite3_create_function(m_db, "like", 2, pure, nullptr, LikeFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_identity", 0, utf8, this, IdentityFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_left", 2, pure, nullptr, LeftFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_right", 2, pure, nullptr, RightFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_mid", 2, pure, nullptr, MidFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_mid", 3, pure, nullptr, MidFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_len", 1, pure, nullptr, LenFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_ucase", 1, pure, nullptr, UcaseFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_lcase", 1, pure, nullptr, LcaseFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_now", 0, utf8, nullptr, NowFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_date", 0, utf8, nullptr, DateFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_nz", 1, pure, nullptr, NzFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "jet_nz", 2, pure, nullptr, NzFunction, nullptr, nullptr);
}

QueryShape::~QueryShape()
{
    if (stmt)
        sqlite3_finalize(stmt);
}

void ConnectionState::ClearCache()
{
    for (auto& shape : m_cache) {
        if (shape->stmt)
            sqlite3_finalize(shape->stmt);
        shape->stmt = nullptr;
    }
    m_cache.clear();
    for (sqlite3_stmt* s : std::as_const(m_native))
        sqlite3_finalize(s);
    m_native.clear();
}

void ConnectionState::SchemaChanged()
{
    ClearCache();
    m_autoIncrement.clear();
}

void ConnectionState::Changed()
{
    if (m_file)
        m_file->changes.fetch_add(1, std::memory_order_relaxed);
}

uint64_t ConnectionState::ChangeStamp() const
{
    return m_file ? m_file->changes.load(std::memory_order_relaxed) : 0;
}

void ConnectionState::RaiseSqlite(int rc, const QString& context) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    int32_t number = ErrUnspecified;
    QString text;
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT: {
        number = ErrIntegrity;
        const QString detail = message.section(u':', 1).trimmed();
        switch (rc) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            text = QStringLiteral("The change was refused: it would store a value twice in a key or unique index (%1).").arg(detail);
            break;
        case SQLITE_CONSTRAINT_NOTNULL:
            text = QStringLiteral("The change was refused: the column %1 needs a value.").arg(detail);
            break;
        case SQLITE_CONSTRAINT_CHECK: {
            QString column = detail;
            if (column.startsWith(u"CK_"))
                column = column.mid(3);
            text = QStringLiteral("The change was refused: the value is too long or out of range for the column '%1'.").arg(column);
            break;
        }
        default:
            text = QStringLiteral("The change was refused by a rule of the table: %1").arg(message);
        }
        break;
    }
    case SQLITE_ERROR:
        if (message.startsWith(u"no such table:")) {
            number = ErrNoSuchTable;
            text = QStringLiteral("The table or query '%1' does not exist.").arg(message.section(u':', 1).trimmed());
        } else if (message.startsWith(u"no such column:")) {
            number = ErrNoSuchColumn;
            text = QStringLiteral("The column '%1' does not exist.").arg(message.section(u':', 1).trimmed());
        } else if (message.startsWith(u"ambiguous column name:")) {
            number = ErrSyntax;
            text = QStringLiteral("The column name '%1' is ambiguous; name its table too.").arg(message.section(u':', 1).trimmed());
        } else {
            number = ErrSyntax;
            text = QStringLiteral("The statement cannot be run: %1").arg(message);
        }
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("The database file is locked by another connection.");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = QStringLiteral("The database file is damaged or is not a database.");
        break;
    case SQLITE_READONLY:
        text = QStringLiteral("The database file cannot be written.");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("The disk is full.");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("Reading or writing the database file failed.");
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("The database file cannot be opened.");
        break;
    case SQLITE_MISMATCH:
        number = ErrTypeMismatch;
        text = QStringLiteral("Data type mismatch.");
        break;
    case SQLITE_TOOBIG:
        text = QStringLiteral("A value or statement is too large.");
        break;
    default:
        text = message.isEmpty() ? QStringLiteral("The database engine failed (code %1).").arg(rc) : message;
    }
    if (!context.isEmpty())
        text = context + QStringLiteral(": ") + text;
    Err::Raise(number, text);
}

bool ConnectionState::Bind(sqlite3_stmt* stmt, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        if (!BindValue(stmt, i + 1, values[i], DataType::Text, false))
            return false;
    return true;
}

bool ConnectionState::BindValue(sqlite3_stmt* stmt, int index, const QVariant& value, DataType type, bool typed)
{
    QVariant v = value;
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

std::shared_ptr<QueryShape> ConnectionState::Prepare(const QString& jet, const QVariantList& parameters, bool withKeys,
                                                     QVariantList& values)
{
    if (!m_db) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection is closed."));
        return {};
    }
    Translation t;
    QString error;
    if (!Translate(jet, parameters, withKeys, t, &error)) {
        Err::Raise(ErrSyntax, QStringLiteral("Syntax error in the statement: %1").arg(error));
        return {};
    }
    values = t.values;
    t.values.clear();
    if (t.kind == StatementKind::BulkLoad || t.kind == StatementKind::Ddl) {
        auto shape = std::make_shared<QueryShape>();
        shape->translation = t;
        return shape;
    }
    auto it = m_cache.find(t.sql);
    if (it != m_cache.end() && it.value()->stmt && !it.value()->busy)
        return it.value();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = t.sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, sql.constData(), sql.size(), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        if (t.hiddenColumns > 0)
            return Prepare(jet, parameters, false, values);  // not a plain table after all: read-only
        RaiseSqlite(rc);
        return {};
    }
    auto shape = std::make_shared<QueryShape>();
    shape->translation = t;
    shape->stmt = stmt;
    if (it != m_cache.end())
        return shape;  // the cached one is in use: this one lives only as long as its caller
    if (m_cache.size() >= 500)
        ClearCache();
    m_cache.insert(t.sql, shape);
    return shape;
}

sqlite3_stmt* ConnectionState::Native(const QString& sql)
{
    if (!m_db) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection is closed."));
        return nullptr;
    }
    if (sqlite3_stmt* s = m_native.value(sql)) {
        sqlite3_reset(s);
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

bool ConnectionState::Run(const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, text.constData(), text.size(), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        RaiseSqlite(rc);
        return false;
    }
    if (!Bind(stmt, values)) {
        sqlite3_finalize(stmt);
        return false;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        RaiseSqlite(rc);
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_finalize(stmt);
    return true;
}

bool ConnectionState::RunScript(const QString& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) {
        RaiseSqlite(rc);
        return false;
    }
    return true;
}

void ConnectionState::FillMeta(QueryShape& shape)
{
    sqlite3_stmt* stmt = shape.stmt;
    const Translation& t = shape.translation;
    auto meta = std::make_shared<ShapeMeta>();
    const int total = sqlite3_column_count(stmt);
    meta->hidden = total >= t.hiddenColumns ? t.hiddenColumns : 0;
    if (meta->hidden > 0)
        meta->bases = t.bases;
    const int n = total - meta->hidden;
    meta->fields.resize(n);
    QHash<QString, int> nameCount;
    int exprNumber = 1000;
    for (int i = 0; i < n; ++i) {
        FieldMeta& f = meta->fields[i];
        f.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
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
            if (!meta->lookup.contains(qualified))
                meta->lookup.insert(qualified, i);
        }
    }
    shape.reprepares = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    shape.meta = meta;
}

int32_t ConnectionState::Execute(const QString& jet, const QVariantList& parameters)
{
    QVariantList values;
    const auto shape = Prepare(jet, parameters, false, values);
    if (!shape)
        return -1;
    const Translation& t = shape->translation;
    if (t.kind == StatementKind::BulkLoad)
        return BulkLoad(*this, t);
    if (t.kind == StatementKind::Ddl) {
        const bool ok = Run(t.sql);
        SchemaChanged();
        return ok ? 0 : -1;
    }
    sqlite3_stmt* stmt = shape->stmt;
    shape->busy = true;
    int32_t result = -1;
    if (Bind(stmt, values)) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE) {
            result = t.kind == StatementKind::Select ? 0 : sqlite3_changes(m_db);
        } else {
            RaiseSqlite(rc);
        }
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    shape->busy = false;
    if (result > 0) {
        Changed();
        if (t.kind == StatementKind::Insert)
            NoteInsert(t.targetTable);
    }
    return result;
}

bool ConnectionState::HasAutoIncrement(const QString& table)
{
    const QString key = table.toLower();
    const auto it = m_autoIncrement.constFind(key);
    if (it != m_autoIncrement.cend())
        return it.value();
    bool result = false;
    const Err::Record before = Err::Current();
    if (sqlite3_stmt* s = Native(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"))) {
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(s, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            result = FromUtf8(sqlite3_column_text(s, 0), sqlite3_column_bytes(s, 0)).contains(u"AUTOINCREMENT", Qt::CaseInsensitive);
        sqlite3_reset(s);
    }
    Err::Raise(before);
    m_autoIncrement.insert(key, result);
    return result;
}

void ConnectionState::NoteInsert(const QString& table)
{
    if (HasAutoIncrement(table))
        identity = sqlite3_last_insert_rowid(m_db);
}

// --- catalog support --------------------------------------------------------------------------

bool ConnectionState::FindTableName(const QString& name, QString* actual)
{
    sqlite3_stmt* s = Native(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"));
    if (!s)
        return false;
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(s, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    if (found && actual)
        *actual = FromUtf8(sqlite3_column_text(s, 0), sqlite3_column_bytes(s, 0));
    sqlite3_reset(s);
    return found && !name.startsWith(u"sqlite_", Qt::CaseInsensitive);
}

QStringList ConnectionState::TableNames()
{
    QStringList names;
    sqlite3_stmt* s = Native(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND substr(name,1,7)<>'sqlite_' "
        "AND name<>'jet_rebuild' ORDER BY name COLLATE NOCASE"));
    if (!s)
        return names;
    while (sqlite3_step(s) == SQLITE_ROW)
        names.append(FromUtf8(sqlite3_column_text(s, 0), sqlite3_column_bytes(s, 0)));
    sqlite3_reset(s);
    return names;
}

bool ConnectionState::ReadSchema(const QString& name, TableSchema& out)
{
    out = TableSchema{};
    QString actual;
    if (!FindTableName(name, &actual))
        return false;
    out.name = actual;
    QString createSql;
    {
        sqlite3_stmt* s = Native(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"));
        if (!s)
            return false;
        const QByteArray n = actual.toUtf8();
        sqlite3_bind_text(s, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            createSql = FromUtf8(sqlite3_column_text(s, 0), sqlite3_column_bytes(s, 0));
        sqlite3_reset(s);
    }
    const CreateInfo info = ParseCreate(createSql);
    sqlite3_stmt* s = nullptr;
    const QByteArray pragma = QStringLiteral("PRAGMA table_xinfo(%1)").arg(Quote(actual)).toUtf8();
    if (sqlite3_prepare_v2(m_db, pragma.constData(), pragma.size(), &s, nullptr) != SQLITE_OK) {
        RaiseSqlite(sqlite3_errcode(m_db));
        sqlite3_finalize(s);
        return false;
    }
    QMap<int, QString> primaryOrder;
    while (sqlite3_step(s) == SQLITE_ROW) {
        if (sqlite3_column_int(s, 6) != 0)
            continue;  // hidden column
        Column c;
        c.Name = FromUtf8(sqlite3_column_text(s, 1), sqlite3_column_bytes(s, 1));
        bool known = false;
        int32_t size = 0;
        c.Type = TypeFromDeclared(FromUtf8(sqlite3_column_text(s, 2), sqlite3_column_bytes(s, 2)), &known, &size);
        c.DefinedSize = c.Type == DataType::Text ? size : 0;
        c.Nullable = sqlite3_column_int(s, 3) == 0;
        if (sqlite3_column_type(s, 4) != SQLITE_NULL)
            c.Default = ParseDefault(FromUtf8(sqlite3_column_text(s, 4), sqlite3_column_bytes(s, 4)), c.Type);
        c.AutoIncrement = info.autoIncrement.value(c.Name.toLower(), false);
        if (c.AutoIncrement)
            c.Nullable = false;
        const int pk = sqlite3_column_int(s, 5);
        if (pk > 0)
            primaryOrder.insert(pk, c.Name);
        out.columns.append(c);
    }
    sqlite3_finalize(s);

    if (!primaryOrder.isEmpty()) {
        Key k;
        k.Type = KeyType::Primary;
        k.Columns = primaryOrder.values();
        bool named = false;
        if (k.Columns.size() == 1 && info.columnPrimaryName.contains(k.Columns[0].toLower())) {
            k.Name = info.columnPrimaryName.value(k.Columns[0].toLower());
            named = true;
        }
        for (const auto& c : info.constraints)
            if (c.primary) {
                k.Name = c.name;
                named = true;
            }
        if (!named || k.Name.isEmpty())
            k.Name = QStringLiteral("PrimaryKey");
        if (k.Name != kAutonumberName)
            out.keys.append(k);
    }
    for (const auto& c : info.constraints) {
        if (c.primary)
            continue;
        Key k;
        k.Type = KeyType::Unique;
        k.Name = c.name.isEmpty() ? QStringLiteral("UQ_") + c.columns.join(u'_') : c.name;
        k.Columns = c.columns;
        out.keys.append(k);
    }

    sqlite3_stmt* ix = Native(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL ORDER BY rowid"));
    if (ix) {
        const QByteArray n = actual.toUtf8();
        sqlite3_bind_text(ix, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
        QList<QPair<QString, QString>> found;
        while (sqlite3_step(ix) == SQLITE_ROW)
            found.append({FromUtf8(sqlite3_column_text(ix, 0), sqlite3_column_bytes(ix, 0)),
                          FromUtf8(sqlite3_column_text(ix, 1), sqlite3_column_bytes(ix, 1))});
        sqlite3_reset(ix);
        for (const auto& [indexName, sql] : found) {
            Index x;
            x.Name = indexName;
            x.Unique = sql.trimmed().startsWith(u"CREATE UNIQUE", Qt::CaseInsensitive);
            sqlite3_stmt* ii = nullptr;
            const QByteArray p = QStringLiteral("PRAGMA index_info(%1)").arg(Quote(indexName)).toUtf8();
            if (sqlite3_prepare_v2(m_db, p.constData(), p.size(), &ii, nullptr) == SQLITE_OK) {
                while (sqlite3_step(ii) == SQLITE_ROW)
                    x.Columns.append(FromUtf8(sqlite3_column_text(ii, 2), sqlite3_column_bytes(ii, 2)));
            }
            sqlite3_finalize(ii);
            out.indexes.append(x);
            out.indexSql.append(sql);
        }
    }
    return true;
}

bool ConnectionState::CreateTable(const TableSchema& schema, const QString& asName, bool withIndexes)
{
    if (!ValidateSchema(schema))
        return false;
    const QString name = asName.isEmpty() ? schema.name : asName;
    QStringList defs;
    for (const Column& c : schema.columns)
        defs.append(ColumnDefinition(&schema, c, true));
    for (const Key& k : schema.keys) {
        if (k.Type == KeyType::Primary) {
            QString ignored;
            const int ci = FindColumnIndex(schema.columns, k.Columns[0]);
            if (k.Columns.size() == 1 && ci >= 0 && SingleIntegerPrimary(schema, schema.columns[ci], &ignored))
                continue;  // declared on the column
            defs.append(QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(Quote(k.Name), ColumnList(k.Columns)));
        } else {
            defs.append(QStringLiteral("CONSTRAINT %1 UNIQUE (%2)").arg(Quote(k.Name), ColumnList(k.Columns)));
        }
    }
    if (!Run(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(name), defs.join(QStringLiteral(", ")))))
        return false;
    if (withIndexes)
        for (const Index& x : schema.indexes)
            if (!Run(IndexSql(name, x)))
                return false;
    return true;
}

bool ConnectionState::Rebuild(const TableSchema& from, const TableSchema& to)
{
    if (!ValidateSchema(to))
        return false;
    if (!Run(QStringLiteral("SAVEPOINT jet_rebuild")))
        return false;
    const QString temp = QStringLiteral("jet_rebuild");
    QStringList common;
    for (const Column& c : to.columns)
        if (FindColumnIndex(from.columns, c.Name) >= 0)
            common.append(c.Name);
    bool ok = Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quote(temp))) && CreateTable(to, temp, false);
    if (ok && !common.isEmpty())
        ok = Run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(Quote(temp), ColumnList(common), Quote(from.name)));
    ok = ok && Run(QStringLiteral("DROP TABLE %1").arg(Quote(from.name)));
    ok = ok && Run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quote(temp), Quote(to.name)));
    for (int i = 0; ok && i < to.indexes.size(); ++i)
        ok = Run(IndexSql(to.name, to.indexes[i]));
    if (!ok) {
        const Err::Record failure = Err::Take();
        Run(QStringLiteral("ROLLBACK TO jet_rebuild"));
        Run(QStringLiteral("RELEASE jet_rebuild"));
        Err::Raise(failure);
        SchemaChanged();
        return false;
    }
    ok = Run(QStringLiteral("RELEASE jet_rebuild"));
    SchemaChanged();
    Changed();
    return ok;
}

bool ConnectionState::AddColumn(const QString& table, const Column& column)
{
    TableSchema s;
    if (!ReadSchema(table, s)) {
        if (!Err::Failed())
            Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' does not exist.").arg(table));
        return false;
    }
    if (FindColumnIndex(s.columns, column.Name) >= 0) {
        Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' already has a column named '%2'.").arg(s.name, column.Name));
        return false;
    }
    TableSchema to = s;
    to.columns.append(column);
    if (!ValidateSchema(to))
        return false;
    bool ok = false;
    const Err::Record before = Err::Current();
    if (!column.AutoIncrement) {
        ok = Run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(s.name), ColumnDefinition(&to, column, false)));
        if (ok) {
            SchemaChanged();
            Changed();
            return true;
        }
        Err::Raise(before);
    }
    return Rebuild(s, to);
}

bool ConnectionState::DropColumn(const QString& table, const QString& column)
{
    TableSchema s;
    if (!ReadSchema(table, s)) {
        if (!Err::Failed())
            Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' does not exist.").arg(table));
        return false;
    }
    const int ci = FindColumnIndex(s.columns, column);
    if (ci < 0) {
        Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' has no column named '%2'.").arg(s.name, column));
        return false;
    }
    for (const Key& k : s.keys)
        for (const QString& c : k.Columns)
            if (c.compare(column, Qt::CaseInsensitive) == 0) {
                Err::Raise(ErrNotUpdatable, QStringLiteral("The column '%1' is part of the key '%2' and cannot be deleted.").arg(column, k.Name));
                return false;
            }
    for (const Index& x : s.indexes)
        for (const QString& c : x.Columns)
            if (c.compare(column, Qt::CaseInsensitive) == 0) {
                Err::Raise(ErrNotUpdatable, QStringLiteral("The column '%1' is part of the index '%2' and cannot be deleted.").arg(column, x.Name));
                return false;
            }
    if (s.columns.size() == 1) {
        Err::Raise(ErrNotUpdatable, QStringLiteral("The last column of table '%1' cannot be deleted.").arg(s.name));
        return false;
    }
    const Err::Record before = Err::Current();
    if (Run(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(Quote(s.name), Quote(s.columns[ci].Name)))) {
        SchemaChanged();
        Changed();
        return true;
    }
    Err::Raise(before);
    TableSchema to = s;
    to.columns.removeAt(ci);
    return Rebuild(s, to);
}

bool ConnectionState::AddKey(const QString& table, const Key& key)
{
    TableSchema s;
    if (!ReadSchema(table, s)) {
        if (!Err::Failed())
            Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' does not exist.").arg(table));
        return false;
    }
    for (const Key& k : s.keys) {
        if (k.Name.compare(key.Name, Qt::CaseInsensitive) == 0) {
            Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' already has a key named '%2'.").arg(s.name, key.Name));
            return false;
        }
        if (k.Type == KeyType::Primary && key.Type == KeyType::Primary) {
            Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' already has a primary key ('%2').").arg(s.name, k.Name));
            return false;
        }
    }
    TableSchema to = s;
    to.keys.append(key);
    return Rebuild(s, to);
}

bool ConnectionState::AddIndex(const QString& table, const Index& index)
{
    TableSchema s;
    if (!ReadSchema(table, s)) {
        if (!Err::Failed())
            Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' does not exist.").arg(table));
        return false;
    }
    TableSchema to = s;
    to.indexes.append(index);
    if (!ValidateSchema(to))
        return false;
    const bool ok = Run(IndexSql(s.name, index));
    SchemaChanged();
    return ok;
}

bool ConnectionState::DropTable(const QString& table)
{
    QString actual;
    if (!FindTableName(table, &actual)) {
        if (!Err::Failed())
            Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' does not exist.").arg(table));
        return false;
    }
    const bool ok = Run(QStringLiteral("DROP TABLE %1").arg(Quote(actual)));
    SchemaChanged();
    Changed();
    return ok;
}

}  // namespace Jet::detail
