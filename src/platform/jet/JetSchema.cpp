// Tables as SQLite stores them: reading a table's description back from the file (columns with
// type, size, default and auto-increment, keys, indexes), and the statements that create, change
// and drop tables. SQLite cannot change most of a table in place, so such changes rebuild it.
#include <QMap>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/jet/JetConnectionState.h"

namespace Jet::detail {
namespace {

QString Quote(const QString& name)
{
    return QuoteName(name);
}

// Doubles every single quote inside the text, the way SQL writes one within a literal: it's
// becomes 'it''s'. ParseDefault undoes this when the default is read back.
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

// Cuts SQL text into tokens in one pass. Quoted parts lose their quotes and become one token, runs
// of letters, digits, underscores and dollars become one token, and any other character stands
// alone, so "A" TEXT( 5 ) gives A, TEXT, (, 5 and ). SQL comments get no special treatment.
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
        // All four quoting styles SQLite accepts are read here. Brackets are the ones whose
        // closing character differs from the opening one.
        if (c == u'"' || c == u'`' || c == u'[' || c == u'\'') {
            const QChar close = c == u'[' ? u']' : c;
            QString v;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    // A doubled closing quote stands for one quote within the name, so "a""b"
                    // reads as a"b. Brackets have no such escape, hence the exception for them.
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
            // A single-quoted token is text, not a name, but it still counts as quoted, so Kw
            // never takes it for a keyword and a comma or parenthesis inside it does not count as
            // structure.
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

// Needs an unquoted token, so that a column called "Primary" in quotes is not mistaken for the
// start of a PRIMARY KEY clause.
bool Kw(const SqlToken& t, const char* word)
{
    return t.name && !t.quoted && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// What ParseCreate finds in the statement. Column maps are keyed by lower-case name, so lookups
// must lower the name first, as ReadSchema does.
struct CreateInfo
{
    // Having an entry at all means the primary key is declared on the column, even when its name
    // is empty.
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

// Marks the primary key that ColumnDefinition adds for an auto-increment column when the schema
// declares no key on it. ReadSchema recognises the name and leaves that key out, so the two must
// share this constant.
const QString kAutonumberName = QStringLiteral("jet_autonumber");

// Works on tokens in two steps: split the body into definitions, then sort each into table
// constraint or column. For ("Id" INTEGER CONSTRAINT "PK" PRIMARY KEY AUTOINCREMENT, "A" TEXT,
// UNIQUE ("A")) it finds three definitions: id gets the primary name PK and the auto-increment
// flag, and one unnamed unique constraint on A is recorded. Text without a body gives an empty
// result.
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
    // Depth counts the parentheses open within a definition, so the comma in UNIQUE (A, B) does
    // not split it.
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (t[i].text == u"(" && !t[i].quoted)
            ++depth;
        else if (t[i].text == u")" && !t[i].quoted) {
            // A closing parenthesis at depth 0 ends the table body; table options after it, such
            // as WITHOUT ROWID, are not read.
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
            // CHECK and FOREIGN KEY definitions get past the test above but are not recorded,
            // since a Key describes just primary and unique constraints.
            if (k < d.size() && (Kw(d[k], "PRIMARY") || Kw(d[k], "UNIQUE"))) {
                CreateInfo::TableConstraint c;
                c.primary = Kw(d[k], "PRIMARY");
                c.name = name;
                int p = k;
                while (p < d.size() && d[p].text != u"(")
                    ++p;
                // Takes the names up to the closing parenthesis as key columns. Unquoted sort and
                // collation words are skipped, so (A COLLATE NOCASE DESC, B) gives A and B.
                for (++p; p < d.size() && d[p].text != u")"; ++p)
                    if (d[p].name && !Kw(d[p], "COLLATE") && !Kw(d[p], "ASC") && !Kw(d[p], "DESC")
                        && !Kw(d[p], "NOCASE"))
                        c.columns.append(d[p].text);
                info.constraints.append(c);
            }
            continue;
        }
        const QString column = d[0].text.toLower();
        // Holds the name given by CONSTRAINT until the clause it belongs to appears. Another kind
        // of clause clears it, so in CONSTRAINT x NOT NULL PRIMARY KEY the name x is spent on NOT
        // NULL and the primary key is recorded as unnamed.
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
    // Wrapping parentheses are peeled off one pair at a time before the quotes are looked at, so
    // (('x')) ends as x.
    while (s.startsWith(u'(') && s.endsWith(u')'))
        s = s.mid(1, s.size() - 2).trimmed();
    QString value = s;
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\'')) {
        value = s.mid(1, s.size() - 2);
        value.replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    QVariant out;
    // ConvertForStorage gives the value in its stored form; the switch then makes it the kind of
    // value the type calls for, such as a bool for a non-zero number or a QDateTime for a date
    // text. A date that does not parse stays as the stored text.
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
    // Seventeen significant digits are enough for a double to read back as exactly the same value.
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return TextLiteral(v.toString());
    }
}

// The default ColumnDefinition gives to a required column that has none of its own. For dates it
// is 30 December 1899, the day numbered zero in OLE dates.
QString ZeroLiteral(DataType type)
{
    switch (type) {
    case DataType::Text:
    case DataType::Memo: return QStringLiteral("''");
    case DataType::Date: return QStringLiteral("'1899-12-30 00:00:00'");
    default: return QStringLiteral("0");
    }
}

// True when the primary key is this one Integer column and nothing else; keyName is written in
// that case alone. ColumnDefinition uses it to declare the key on the column and CreateTable to
// leave it out of the table constraints, so the key is declared once.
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

// Builds the column's part of CREATE TABLE or ADD COLUMN. The schema supplies the keys the column
// may belong to. allowPrimary is false for ADD COLUMN, because SQLite does not accept a primary
// key there.
QString ColumnDefinition(const TableSchema* s, const Column& c, bool allowPrimary)
{
    QString def = Quote(c.Name) + u' ' + DeclaredType(c.Type, c.DefinedSize);
    if (IsTextType(c.Type))
        def += QStringLiteral(" COLLATE NOCASE");
    QString keyName;
    const bool primary = allowPrimary && s && SingleIntegerPrimary(*s, c, &keyName);
    // SQLite allows AUTOINCREMENT only directly after a column's own PRIMARY KEY, so an
    // auto-increment column always becomes the primary key here, under the reserved name if the
    // schema declares none.
    if (allowPrimary && (primary || c.AutoIncrement)) {
        def += QStringLiteral(" CONSTRAINT ") + Quote(primary ? keyName : kAutonumberName) + QStringLiteral(" PRIMARY KEY");
        if (c.AutoIncrement)
            def += QStringLiteral(" AUTOINCREMENT");
    }
    if (!c.AutoIncrement) {
        // A required column that is part of a key gets no invented default; otherwise rows that
        // omit it would all receive the same zero value and collide in a single-column key.
        bool inKey = false;
        if (s)
            for (const Key& k : s->keys)
                for (const QString& col : k.Columns)
                    inKey = inKey || col.compare(c.Name, Qt::CaseInsensitive) == 0;
        if (!c.Nullable)
            def += QStringLiteral(" NOT NULL");
        QVariant stored;
        // A default that cannot be stored, or is stored as null, is passed over and the zero value
        // may take its place. That zero also matters for ADD COLUMN: SQLite refuses a NOT NULL
        // column without a non-null default.
        if (c.Default.isValid() && !c.Default.isNull() && ConvertForStorage(c.Default, c.Type, stored) && !stored.isNull())
            def += QStringLiteral(" DEFAULT ") + SqlLiteral(stored);
        else if (!c.Nullable && !inKey)
            def += QStringLiteral(" DEFAULT ") + ZeroLiteral(c.Type);
    }
    // SQLite does not itself enforce declared lengths or integer widths, so CHECK constraints do
    // it. A null value passes them, because a CHECK fails only when its result is false.
    const QString check = Quote(QStringLiteral("CK_") + c.Name);
    switch (c.Type) {
    case DataType::Text:
        // A size of zero or less means the limit of 255 characters: size 50 gives length <= 50,
        // size 0 gives length <= 255.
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

// Ignores case, as SQLite does with column names. Returns the first match, which the duplicate
// test in ValidateSchema relies on, or -1 when there is none.
int FindColumnIndex(const QList<Column>& columns, const QString& name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Checks a whole description before SQL is built from it, raising an error and returning false at
// the first problem. CreateTable depends on it having refused keys without columns, since it reads
// the first column of a primary key unconditionally.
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
        // The search returns the first column of that name, so a later duplicate finds an index
        // other than its own: with Id, A, ID the third column finds 0 instead of 2.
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
        // The auto-increment column already takes the one primary key a table can have. A declared
        // primary key must therefore be that column alone; a key on another column, or on several,
        // is refused.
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

// Looks the table up without regard to case and returns the name as it is stored, so later
// statements can compare it exactly. SQLite's own sqlite_ tables count as not found.
std::optional<QString> ConnectionState::FindTableName(const QString& name)
{
    sqlite3_stmt* s = Native(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"));
    if (!s)
        return std::nullopt;
    const QByteArray n = name.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the buffer need not outlive
    // the statement.
    sqlite3_bind_text(s, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
    std::optional<QString> actual;
    if (sqlite3_step(s) == SQLITE_ROW && !name.startsWith(u"sqlite_", Qt::CaseInsensitive))
        actual = FromUtf8(sqlite3_column_text(s, 0), sqlite3_column_bytes(s, 0));
    // Ends the query even though it may have more to give; a SELECT left open would make a later
    // DROP TABLE fail as locked.
    sqlite3_reset(s);
    return actual;
}

QStringList ConnectionState::TableNames()
{
    QStringList names;
    // Leaves out SQLite's internal tables and the working table that Rebuild uses.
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

// ReadSchema returns nothing both for a missing table and for a failed read. This tells them
// apart: an error recorded during the attempt is raised again as it was, and missingNumber is used
// when there was none.
std::optional<TableSchema> ConnectionState::RequireSchema(const QString& name, int32_t missingNumber)
{
    Err::Record failure;
    {
        Err::Attempt read;
        if (std::optional<TableSchema> s = ReadSchema(name))
            return s;
        failure = read.Take();
    }
    if (failure.number != 0)
        Err::Raise(failure);
    else
        Err::Raise(missingNumber, QStringLiteral("The table '%1' does not exist.").arg(name));
    return std::nullopt;
}

// Combines three sources: the CREATE TABLE text for constraint names and auto-increment,
// table_xinfo for the columns and the primary key's order, and sqlite_master with index_info for
// the indexes. The result is what Rebuild writes back, so whatever is read here has to match what
// ColumnDefinition and CreateTable write.
std::optional<TableSchema> ConnectionState::ReadSchema(const QString& name)
{
    const std::optional<QString> found = FindTableName(name);
    if (!found)
        return std::nullopt;
    const QString& actual = *found;
    TableSchema out;
    out.name = actual;
    QString createSql;
    {
        sqlite3_stmt* s = Native(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"));
        if (!s)
            return std::nullopt;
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
        return std::nullopt;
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
        // The name comes from the column's own declaration or, below, from a table constraint. A
        // key left without a name is called PrimaryKey.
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
        // The reserved name means the key exists just to carry AUTOINCREMENT. It is not shown as a
        // key, and a rebuild adds it again from the column's flag.
        if (k.Name != kAutonumberName)
            out.keys.append(k);
    }
    for (const auto& c : info.constraints) {
        if (c.primary)
            continue;
        Key k;
        k.Type = KeyType::Unique;
        // An unnamed unique constraint gets a name from its columns, for example UQ_A_B for
        // columns A and B.
        k.Name = c.name.isEmpty() ? QStringLiteral("UQ_") + c.columns.join(u'_') : c.name;
        k.Columns = c.columns;
        out.keys.append(k);
    }

    // Indexes that SQLite makes itself for primary and unique constraints have no SQL text. The
    // filter skips them, as those constraints are already listed as keys.
    sqlite3_stmt* ix = Native(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL ORDER BY rowid"));
    if (ix) {
        const QByteArray n = actual.toUtf8();
        sqlite3_bind_text(ix, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
        // The names are collected and the query reset before index_info is run for each of them.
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
            // indexSql runs parallel to indexes: the same position in both lists means the same
            // index.
            out.indexSql.append(sql);
        }
    }
    return out;
}

// Writes columns first, then the keys that are not declared on a column. With asName the table is
// made under another name, which is how Rebuild gets its working copy.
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

// Replaces a table by a new one with the wanted layout: create under a working name, copy the
// rows, drop the old table, rename, then create the indexes. A savepoint holds all steps, so a
// failure at any of them brings the old table back.
bool ConnectionState::Rebuild(const TableSchema& from, const TableSchema& to)
{
    if (!ValidateSchema(to))
        return false;
    if (!Run(QStringLiteral("SAVEPOINT jet_rebuild")))
        return false;
    const QString temp = QStringLiteral("jet_rebuild");
    // Only columns found in both descriptions are copied. Going from Id, A to Id, A, B copies Id
    // and A, and B takes its default; a column absent from the new layout is left behind.
    QStringList common;
    for (const Column& c : to.columns)
        if (FindColumnIndex(from.columns, c.Name) >= 0)
            common.append(c.Name);
    // The indexes are not created yet, because index names are unique within the database and the
    // old table still holds them. A leftover working table is dropped first, as its name must be
    // free.
    bool ok = Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quote(temp))) && CreateTable(to, temp, false);
    if (ok && !common.isEmpty())
        ok = Run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(Quote(temp), ColumnList(common), Quote(from.name)));
    // The old table has to go before the rename frees the working name, since two tables cannot
    // share one; its indexes vanish with it.
    ok = ok && Run(QStringLiteral("DROP TABLE %1").arg(Quote(from.name)));
    ok = ok && Run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quote(temp), Quote(to.name)));
    for (int i = 0; ok && i < to.indexes.size(); ++i)
        ok = Run(IndexSql(to.name, to.indexes[i]));
    if (!ok) {
        EndSavepoint(QStringLiteral("jet_rebuild"), false);
        // Reported after a failure too, since the schema was altered and put back in between.
        SchemaChanged();
        return false;
    }
    ok = ReleaseSavepoint(QStringLiteral("jet_rebuild"));
    SchemaChanged();
    Changed();
    return ok;
}

// Tries ADD COLUMN first, which leaves existing rows where they are, and falls back to a rebuild.
// The extended description is validated before either way is tried.
bool ConnectionState::AddColumn(const QString& table, const Column& column)
{
    const std::optional<TableSchema> found = RequireSchema(table);
    if (!found)
        return false;
    const TableSchema& s = *found;
    if (FindColumnIndex(s.columns, column.Name) >= 0) {
        Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' already has a column named '%2'.").arg(s.name, column.Name));
        return false;
    }
    TableSchema to = s;
    to.columns.append(column);
    if (!ValidateSchema(to))
        return false;
    // An auto-increment column must be a primary key, which ADD COLUMN cannot create, so it goes
    // straight to the rebuild.
    if (!column.AutoIncrement) {
        Err::Attempt alter;  // SQLite refuses some columns in place: then the table is rebuilt
        if (Run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(s.name), ColumnDefinition(&to, column, false)))) {
            SchemaChanged();
            Changed();
            return true;
        }
    }
    return Rebuild(s, to);
}

// Refuses a column used by a key or an index, and the table's last column. After those checks,
// removing the column from the list is enough for the rebuild, as nothing else in the description
// names it.
bool ConnectionState::DropColumn(const QString& table, const QString& column)
{
    const std::optional<TableSchema> found = RequireSchema(table);
    if (!found)
        return false;
    const TableSchema& s = *found;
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
    {
        Err::Attempt alter;  // SQLite refuses to drop some columns in place: then the table is rebuilt
        if (Run(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(Quote(s.name), Quote(s.columns[ci].Name)))) {
            SchemaChanged();
            Changed();
            return true;
        }
    }
    TableSchema to = s;
    to.columns.removeAt(ci);
    return Rebuild(s, to);
}

// SQLite cannot add a primary or unique key to an existing table, so this always rebuilds. If
// existing rows break the new key, copying them fails and the table stays as it was.
bool ConnectionState::AddKey(const QString& table, const Key& key)
{
    const std::optional<TableSchema> found = RequireSchema(table);
    if (!found)
        return false;
    const TableSchema& s = *found;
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

// Needs no rebuild, as SQLite creates indexes on existing tables. Validation here checks that the
// columns exist; a unique index over rows with duplicate values fails when the statement runs.
bool ConnectionState::AddIndex(const QString& table, const Index& index)
{
    const std::optional<TableSchema> found = RequireSchema(table);
    if (!found)
        return false;
    const TableSchema& s = *found;
    TableSchema to = s;
    to.indexes.append(index);
    if (!ValidateSchema(to))
        return false;
    const bool ok = Run(IndexSql(s.name, index));
    SchemaChanged();
    return ok;
}

// Drops the table by its stored name; SQLite removes its indexes along with it.
bool ConnectionState::DropTable(const QString& table)
{
    const std::optional<TableSchema> found = RequireSchema(table);
    if (!found)
        return false;
    const bool ok = Run(QStringLiteral("DROP TABLE %1").arg(Quote(found->name)));
    SchemaChanged();
    Changed();
    return ok;
}

}  // namespace Jet::detail
