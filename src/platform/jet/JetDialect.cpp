#include "platform/jet/JetDialect.h"

#include <algorithm>

#include "platform/jet/JetStatementWalk.h"
#include "platform/jet/JetTokens.h"

namespace Jet::detail {
namespace {

// What one statement asks of its translator.
struct Request
{
    const QString& jet;
    const QVariantList& parameters;
    bool withKeys;
    QString* error;
};

bool Emit(const QVector<Token>& t, const WalkPlan& plan, const Request& r, Translation& out)
{
    return WalkStatement(t, plan, r.parameters, r.jet.size() + 64, out, r.error);
}

bool IsWordOrBracket(const Token& t)
{
    return t.kind == Tok::Word || t.kind == Tok::Bracket;
}

bool IsValueToken(const Token& t)
{
    return t.kind == Tok::String || t.kind == Tok::Number || t.kind == Tok::Date || t.kind == Tok::Param
           || IsAnyWord(t, {"TRUE", "FALSE", "YES", "NO"});
}

bool IsName(const Token& t)
{
    return t.kind == Tok::Bracket
           || (t.kind == Tok::Word && !IsClauseWord(t) && !IsAnyWord(t, {"NOT", "AND", "OR", "SELECT", "WHERE"}));
}

// ---- IN lists, rewritten in every kind of statement but definitions ----

// The column of an IN list: out[start..end], followed by NOT when negated.
struct InOperand
{
    int start = -1;
    int end = -1;
    bool negated = false;
};

// Reads "v1, v2, ...)" from t[j]: true when every item is a plain value, with closeAt at the ")".
bool ReadPlainValues(const QVector<Token>& t, int j, QVector<int>& values, int& closeAt)
{
    for (;;) {
        if (j >= t.size() || !IsValueToken(t[j]))
            return false;
        values.append(j++);
        if (j < t.size() && IsSymbol(t[j], ",")) {
            ++j;
            continue;
        }
        closeAt = j;
        return j < t.size() && IsSymbol(t[j], ")");
    }
}

bool StartsTerm(const Token& before)
{
    return IsAnyWord(before, {"WHERE", "AND", "OR", "ON", "HAVING", "NOT"}) || IsSymbol(before, "(");
}

bool EndsTerm(const QVector<Token>& t, int after)
{
    return after >= t.size() || IsAnyWord(t[after], {"AND", "OR", "ORDER", "GROUP", "HAVING", "UNION"})
           || IsSymbol(t[after], ")");
}

// Finds the column before IN (or NOT IN) at the end of out, already copied: a name or
// table.name that starts a term of its own.
bool FindOperand(const QVector<Token>& out, InOperand& lhs)
{
    lhs.end = int(out.size()) - 1;
    lhs.negated = lhs.end >= 0 && IsWord(out[lhs.end], "NOT");
    if (lhs.negated)
        --lhs.end;
    const int e = lhs.end;
    if (e >= 2 && IsSymbol(out[e - 1], ".") && IsName(out[e]) && IsName(out[e - 2]))
        lhs.start = e - 2;
    else if (e >= 0 && IsName(out[e]))
        lhs.start = e;
    return lhs.start > 0 && StartsTerm(out[lhs.start - 1]);
}

// Puts "(column = v1 OR column = v2 ...)", led by NOT for NOT IN, in place of the column.
void AppendComparisons(const QVector<Token>& t, const QVector<int>& values, const InOperand& lhs, QVector<Token>& out)
{
    static const QString eq = QStringLiteral("="), orWord = QStringLiteral("OR"), open = QStringLiteral("("),
                         close = QStringLiteral(")"), notWord = QStringLiteral("NOT");
    const QVector<Token> column = out.mid(lhs.start, lhs.end - lhs.start + 1);
    out.resize(lhs.start);
    if (lhs.negated)
        out.append({Tok::Word, notWord, {}});
    out.append({Tok::Symbol, open, {}});
    for (int v = 0; v < values.size(); ++v) {
        if (v > 0)
            out.append({Tok::Word, orWord, {}});
        out += column;
        out.append({Tok::Symbol, eq, {}});
        out.append(t[values[v]]);
    }
    out.append({Tok::Symbol, close, {}});
}

// Rewrites the IN list at t[i] onto out and moves i to its ")"; false when it is not one the
// rewrite takes.
bool ExpandInList(const QVector<Token>& t, int& i, QVector<Token>& out)
{
    if (!IsWord(t[i], "IN") || i + 1 >= t.size() || !IsSymbol(t[i + 1], "("))
        return false;
    QVector<int> values;
    int closeAt = -1;
    InOperand lhs;
    if (!ReadPlainValues(t, i + 2, values, closeAt) || values.size() > 32 || !FindOperand(out, lhs)
        || !EndsTerm(t, closeAt + 1))
        return false;
    AppendComparisons(t, values, lhs, out);
    i = closeAt;
    return true;
}

// Rewrites "column IN (v1, v2, ...)" with up to 32 plain values as "(column = v1 OR column = v2 ...)",
// and "column NOT IN (...)" as "NOT (...)": the same truth values, Nulls included, and the column's
// collation applies the same way. SQLite builds a temporary table for every IN list, which costs
// more than the few comparisons on the per-message queries.
void ExpandInLists(QVector<Token>& t)
{
    if (std::none_of(t.cbegin(), t.cend(), [](const Token& k) { return IsWord(k, "IN"); }))
        return;
    QVector<Token> out;
    out.reserve(t.size() + 32);
    for (int i = 0; i < t.size(); ++i) {
        if (!ExpandInList(t, i, out))
            out.append(t[i]);
    }
    t = std::move(out);
}

// ---- SELECT ----

// The query's FROM, or -1 when there is none or DISTINCT or an aggregate makes the query read-only.
int FindWritableFrom(const QVector<Token>& t)
{
    int depth = 0;
    for (int i = 1; i < t.size(); ++i) {
        const Token& k = t[i];
        if (IsSymbol(k, "("))
            ++depth;
        else if (IsSymbol(k, ")"))
            --depth;
        else if (depth == 0 && (IsWord(k, "DISTINCT") || IsWord(k, "DISTINCTROW")))
            return -1;
        else if (IsAggregate(k) && i + 1 < t.size() && IsSymbol(t[i + 1], "("))
            return -1;
        else if (depth == 0 && IsWord(k, "FROM"))
            return i;
    }
    return -1;
}

// Where the FROM clause ends (its WHERE or ORDER BY), or -1 when grouping or a union makes the
// query read-only.
int EndOfFrom(const QVector<Token>& t, int fromIndex)
{
    int end = int(t.size());
    int depth = 0;
    for (int i = fromIndex + 1; i < t.size(); ++i) {
        const Token& k = t[i];
        if (IsSymbol(k, "("))
            ++depth;
        else if (IsSymbol(k, ")"))
            --depth;
        else if (depth == 0 && IsAnyWord(k, {"GROUP", "HAVING", "UNION"}))
            return -1;
        else if (depth == 0 && end == t.size() && IsAnyWord(k, {"WHERE", "ORDER"}))
            end = i;
    }
    return end;
}

// Adds the table at t[i], with its alias when one follows, and moves i to its last token; false
// when the query cannot be written through it.
bool ReadTable(const QVector<Token>& t, int& i, int end, QVector<BaseTable>& bases)
{
    const Token& k = t[i];
    if (!IsWordOrBracket(k))
        return false;
    if (i + 1 < end && IsSymbol(t[i + 1], "."))
        return false;  // another database's table
    BaseTable b;
    b.name = k.text.toString();
    b.reference = k.kind == Tok::Bracket ? QuoteName(b.name) : b.name;
    int next = i + 1;
    if (next < end && IsWord(t[next], "AS"))
        ++next;
    if (next < end && (t[next].kind == Tok::Bracket || (t[next].kind == Tok::Word && !IsClauseWord(t[next])))) {
        b.reference = QuoteName(t[next].text.toString());
        i = next;
    }
    for (const BaseTable& other : bases)
        if (other.name.compare(b.name, Qt::CaseInsensitive) == 0)
            return false;  // a table joined with itself
    bases.append(b);
    return true;
}

// The tables of FROM up to end: one after FROM, after each JOIN and after each top-level comma.
// Empty when one of them is a subquery or cannot be written through.
QVector<BaseTable> ReadTables(const QVector<Token>& t, int fromIndex, int end)
{
    QVector<BaseTable> bases;
    bool expectTable = true;
    int depth = 0;
    for (int i = fromIndex + 1; i < end; ++i) {
        const Token& k = t[i];
        if (IsSymbol(k, "(")) {
            if (expectTable && i + 1 < end && IsWord(t[i + 1], "SELECT"))
                return {};
            ++depth;
        } else if (IsSymbol(k, ")")) {
            --depth;
        } else if (expectTable) {
            if (!ReadTable(t, i, end, bases))
                return {};
            expectTable = false;
        } else if (IsWord(k, "JOIN") || (depth == 0 && IsSymbol(k, ","))) {
            expectTable = true;
        }
    }
    return bases;
}

// Finds the tables of a query that can be written through: one table or a join of tables, with no
// DISTINCT, grouping, aggregate, UNION or subquery in FROM. Empty when the query is read-only.
QVector<BaseTable> AnalyseSelect(const QVector<Token>& t, int& fromIndex)
{
    fromIndex = FindWritableFrom(t);
    if (fromIndex < 0)
        return {};
    const int end = EndOfFrom(t, fromIndex);
    if (end < 0)
        return {};
    return ReadTables(t, fromIndex, end);
}

// With keys asked for, a query that can be written through also reads the row identifiers of
// its tables.
bool TranslateSelect(QVector<Token>& t, const Request& r, Translation& out)
{
    ExpandInLists(t);
    WalkPlan plan;
    if (r.withKeys) {
        int fromIndex = -1;
        out.bases = AnalyseSelect(t, fromIndex);
        if (!out.bases.isEmpty())
            plan.keysAt = fromIndex;
    }
    return Emit(t, plan, r, out);
}

// ---- INSERT, and the bulk load from a text file ----

bool Refuse(QString& why, const QString& reason)
{
    why = reason;
    return false;
}

// "(<column>, ...)" after the target table, when given.
bool ReadTargetColumns(const QVector<Token>& t, int& i, Translation& out, QString& why)
{
    if (i >= t.size() || !IsSymbol(t[i], "("))
        return true;
    ++i;
    for (;;) {
        if (i >= t.size() || !IsWordOrBracket(t[i]))
            return Refuse(why, QStringLiteral("column name expected."));
        out.targetColumns.append(t[i].text.toString());
        ++i;
        if (i < t.size() && IsSymbol(t[i], ",")) {
            ++i;
            continue;
        }
        if (i < t.size() && IsSymbol(t[i], ")")) {
            ++i;
            return true;
        }
        return Refuse(why, QStringLiteral("column list not closed."));
    }
}

// "INTO <table> [(<columns>)]", leaving i after it.
bool ReadBulkTarget(const QVector<Token>& t, int& i, Translation& out, QString& why)
{
    if (i >= t.size() || !IsWord(t[i], "INTO"))
        return Refuse(why, QStringLiteral("INTO expected."));
    ++i;
    if (i >= t.size() || !IsWordOrBracket(t[i]))
        return Refuse(why, QStringLiteral("target table expected."));
    out.targetTable = t[i].text.toString();
    ++i;
    return ReadTargetColumns(t, i, out, why);
}

// One "key=value" of the driver text: the folder (Database) and whether a header line names the
// columns (HDR); others are passed over.
void ReadTextOption(const QString& option, Translation& out)
{
    if (option.isEmpty())
        return;
    const int eq = int(option.indexOf(u'='));
    const QString key = option.left(eq).trimmed();
    const QString value = eq < 0 ? QString() : option.mid(eq + 1).trimmed();
    if (key.compare(u"Database", Qt::CaseInsensitive) == 0)
        out.textFolder = value;
    else if (key.compare(u"HDR", Qt::CaseInsensitive) == 0)
        out.textHeader = value.compare(u"NO", Qt::CaseInsensitive) != 0;
}

// "Text;Database=<folder>;HDR=YES|NO"
bool ReadTextDriver(const QString& driver, Translation& out, QString& why)
{
    const QStringList options = driver.split(u';');
    if (options.isEmpty() || options[0].trimmed().compare(u"Text", Qt::CaseInsensitive) != 0)
        return Refuse(why, QStringLiteral("only the Text driver is supported."));
    for (int k = 1; k < options.size(); ++k)
        ReadTextOption(options[k].trimmed(), out);
    if (out.textFolder.isEmpty())
        return Refuse(why, QStringLiteral("no Database= folder given."));
    return true;
}

// "SELECT * FROM [Text;...].[<file>]" from t[i] to the end.
bool ReadTextSource(const QVector<Token>& t, int i, Translation& out, QString& why)
{
    if (i + 2 >= t.size() || !IsWord(t[i], "SELECT") || !IsSymbol(t[i + 1], "*") || !IsWord(t[i + 2], "FROM"))
        return Refuse(why, QStringLiteral("only SELECT * FROM a text file is supported."));
    i += 3;
    if (i + 2 >= t.size() || t[i].kind != Tok::Bracket || !IsSymbol(t[i + 1], ".") || !IsWordOrBracket(t[i + 2]))
        return Refuse(why, QStringLiteral("[Text;Database=<folder>].[<file>] expected."));
    if (i + 3 != t.size())
        return Refuse(why, QStringLiteral("nothing may follow the file name."));
    if (!ReadTextDriver(t[i].text.toString(), out, why))
        return false;
    out.textFile = t[i + 2].text.toString();
    return true;
}

// INSERT INTO <table> [(<columns>)] SELECT * FROM [Text;...].[<file>]
bool ParseBulkLoad(const QVector<Token>& t, Translation& out, QString* error)
{
    QString why;
    int i = 1;
    if (!ReadBulkTarget(t, i, out, why) || !ReadTextSource(t, i, out, why)) {
        *error = QStringLiteral("Bulk load from a text file: %1").arg(why);
        return false;
    }
    out.kind = StatementKind::BulkLoad;
    return true;
}

bool IsTextDriver(const Token& k)
{
    return k.kind == Tok::Bracket && k.text.startsWith(u"text;", Qt::CaseInsensitive);
}

bool TranslateInsert(QVector<Token>& t, const Request& r, Translation& out)
{
    if (std::any_of(t.cbegin(), t.cend(), IsTextDriver))
        return ParseBulkLoad(t, out, r.error);
    if (t.size() > 2 && IsWord(t[1], "INTO"))
        out.targetTable = t[2].text.toString();
    ExpandInLists(t);
    return Emit(t, {}, r, out);
}

// ---- UPDATE, DELETE and definitions ----

bool TranslateUpdate(QVector<Token>& t, const Request& r, Translation& out)
{
    if (t.size() > 1)
        out.targetTable = t[1].text.toString();
    ExpandInLists(t);
    return Emit(t, {}, r, out);
}

// Jet's DELETE * FROM T and DELETE T.* FROM T: the columns named after DELETE are left out.
bool TranslateDelete(QVector<Token>& t, const Request& r, Translation& out)
{
    ExpandInLists(t);
    WalkPlan plan;
    if (t.size() > 1 && (IsSymbol(t[1], ".") || IsSymbol(t[1], "(")))
        return Emit(t, plan, r, out);
    int last = 0;  // the last token of the columns
    if (1 < t.size() && IsSymbol(t[1], "*"))
        last = 1;
    else if (3 < t.size() && IsSymbol(t[2], ".") && IsSymbol(t[3], "*"))
        last = 3;
    if (last > 0) {
        plan.dropFrom = 1;
        plan.dropTo = last;
    }
    if (last + 2 < t.size() && IsWord(t[last + 1], "FROM"))
        out.targetTable = t[last + 2].text.toString();
    return Emit(t, plan, r, out);
}

// CREATE, ALTER and DROP: values are written into the text, as SQLite binds none in a definition.
bool TranslateDefinition(QVector<Token>& t, const Request& r, Translation& out)
{
    WalkPlan plan;
    plan.inlineLiterals = true;
    return Emit(t, plan, r, out);
}

// A statement kind by the first word of its statements, with its translator.
struct KindTranslator
{
    const char* firstWord;
    StatementKind kind;
    bool (*translate)(QVector<Token>& t, const Request& r, Translation& out);
};

const KindTranslator* FindKind(const Token& first)
{
    static const KindTranslator kinds[] = {
        {"SELECT", StatementKind::Select, TranslateSelect}, {"INSERT", StatementKind::Insert, TranslateInsert},
        {"UPDATE", StatementKind::Update, TranslateUpdate}, {"DELETE", StatementKind::Delete, TranslateDelete},
        {"CREATE", StatementKind::Ddl, TranslateDefinition}, {"ALTER", StatementKind::Ddl, TranslateDefinition},
        {"DROP", StatementKind::Ddl, TranslateDefinition},
    };
    for (const KindTranslator& k : kinds)
        if (IsWord(first, k.firstWord))
            return &k;
    return nullptr;
}

}  // namespace

QString QuoteName(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

int CountParameters(const QString& jet)
{
    QVector<Token> t;
    QString error;
    if (!Tokenize(jet, t, &error))
        return -1;
    return static_cast<int>(std::count_if(t.cbegin(), t.cend(), [](const Token& k) { return k.kind == Tok::Param; }));
}

bool Translate(const QString& jet, const QVariantList& parameters, bool withKeys, Translation& out,
               QString* error)
{
    out = Translation{};
    QVector<Token> t;
    t.reserve(jet.size() / 4 + 8);
    if (!Tokenize(jet, t, error))
        return false;
    if (t.isEmpty()) {
        *error = QStringLiteral("The statement is empty.");
        return false;
    }
    const KindTranslator* translator = FindKind(t[0]);
    if (!translator) {
        *error = QStringLiteral("Invalid SQL statement; expected DELETE, INSERT, SELECT or UPDATE.");
        return false;
    }
    out.kind = translator->kind;
    return translator->translate(t, {jet, parameters, withKeys, error}, out);
}

}  // namespace Jet::detail
