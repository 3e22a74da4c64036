#include "platform/jet/JetDialect.h"

#include <algorithm>

#include "platform/jet/JetTokens.h"

namespace Jet::detail {
namespace {

struct FunctionMap
{
    const char* jet;
    const char* name;
    bool textResult;
};

const FunctionMap* FindFunction(QStringView word)
{
    static const FunctionMap map[] = {
        {"LEFT", "jet_left", true},   {"RIGHT", "jet_right", true}, {"MID", "jet_mid", true},
        {"LEN", "jet_len", false},    {"UCASE", "jet_ucase", true}, {"LCASE", "jet_lcase", true},
        {"TRIM", "trim", true},       {"LTRIM", "ltrim", true},     {"RTRIM", "rtrim", true},
        {"NOW", "jet_now", false},    {"DATE", "jet_date", false},  {"IIF", "iif", false},
        {"NZ", "jet_nz", false},
    };
    for (const FunctionMap& f : map)
        if (Equals(word, f.jet))
            return &f;
    return nullptr;
}

// Finds the tables of a query that can be written through: one table or a join of tables, with no
// DISTINCT, grouping, aggregate, UNION or subquery in FROM. Empty when the query is read-only.
QVector<BaseTable> AnalyseSelect(const QVector<Token>& t, int& fromIndex)
{
    QVector<BaseTable> bases;
    fromIndex = -1;
    int depth = 0;
    for (int i = 1; i < t.size(); ++i) {
        const Token& k = t[i];
        if (IsSymbol(k, "("))
            ++depth;
        else if (IsSymbol(k, ")"))
            --depth;
        else if (depth == 0 && (IsWord(k, "DISTINCT") || IsWord(k, "DISTINCTROW")))
            return {};
        else if (IsAggregate(k) && i + 1 < t.size() && IsSymbol(t[i + 1], "("))
            return {};
        else if (depth == 0 && IsWord(k, "FROM")) {
            fromIndex = i;
            break;
        }
    }
    if (fromIndex < 0)
        return {};
    int end = t.size();
    depth = 0;
    for (int i = fromIndex + 1; i < t.size(); ++i) {
        const Token& k = t[i];
        if (IsSymbol(k, "("))
            ++depth;
        else if (IsSymbol(k, ")"))
            --depth;
        else if (depth == 0 && (IsWord(k, "GROUP") || IsWord(k, "HAVING") || IsWord(k, "UNION")))
            return {};
        else if (depth == 0 && end == t.size() && (IsWord(k, "WHERE") || IsWord(k, "ORDER")))
            end = i;
    }
    bool expectTable = true;
    depth = 0;
    for (int i = fromIndex + 1; i < end; ++i) {
        const Token& k = t[i];
        if (IsSymbol(k, "(")) {
            if (expectTable && i + 1 < end && IsWord(t[i + 1], "SELECT"))
                return {};
            ++depth;
            continue;
        }
        if (IsSymbol(k, ")")) {
            --depth;
            continue;
        }
        if (expectTable) {
            if (k.kind != Tok::Word && k.kind != Tok::Bracket)
                return {};
            if (i + 1 < end && IsSymbol(t[i + 1], "."))
                return {};  // another database's table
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
                    return {};  // a table joined with itself
            bases.append(b);
            expectTable = false;
            continue;
        }
        if (IsWord(k, "JOIN") || (depth == 0 && IsSymbol(k, ",")))
            expectTable = true;
    }
    return bases;
}

bool IsValueToken(const Token& t)
{
    return t.kind == Tok::String || t.kind == Tok::Number || t.kind == Tok::Date || t.kind == Tok::Param
           || IsWord(t, "TRUE") || IsWord(t, "FALSE") || IsWord(t, "YES") || IsWord(t, "NO");
}

bool IsName(const Token& t)
{
    return t.kind == Tok::Bracket || (t.kind == Tok::Word && !IsClauseWord(t) && !IsWord(t, "NOT") && !IsWord(t, "AND")
                                      && !IsWord(t, "OR") && !IsWord(t, "SELECT") && !IsWord(t, "WHERE"));
}

// Rewrites "column IN (v1, v2, ...)" with up to 32 plain values as "(column = v1 OR column = v2 ...)",
// and "column NOT IN (...)" as "NOT (...)": the same truth values, Nulls included, and the column's
// collation applies the same way. SQLite builds a temporary table for every IN list, which costs
// more than the few comparisons on the per-message queries.
void ExpandInLists(QVector<Token>& t)
{
    static const QString eq = QStringLiteral("="), orWord = QStringLiteral("OR"), open = QStringLiteral("("),
                         close = QStringLiteral(")"), notWord = QStringLiteral("NOT");
    bool any = false;
    for (const Token& k : t)
        any = any || IsWord(k, "IN");
    if (!any)
        return;
    QVector<Token> out;
    out.reserve(t.size() + 32);
    for (int i = 0; i < t.size(); ++i) {
        auto keep = [&] { out.append(t[i]); };
        if (!IsWord(t[i], "IN") || i + 1 >= t.size() || !IsSymbol(t[i + 1], "(")) {
            keep();
            continue;
        }
        QVector<int> values;
        int j = i + 2;
        bool plain = true;
        for (;;) {
            if (j >= t.size() || !IsValueToken(t[j])) {
                plain = false;
                break;
            }
            values.append(j++);
            if (j < t.size() && IsSymbol(t[j], ",")) {
                ++j;
                continue;
            }
            if (j >= t.size() || !IsSymbol(t[j], ")"))
                plain = false;
            break;
        }
        if (!plain || values.size() > 32) {
            keep();
            continue;
        }
        const int closeAt = j;
        // The column before IN (or NOT IN), already copied to out.
        int lhsEnd = out.size() - 1;
        const bool negated = lhsEnd >= 0 && IsWord(out[lhsEnd], "NOT");
        if (negated)
            --lhsEnd;
        int lhsStart = -1;
        if (lhsEnd >= 2 && IsSymbol(out[lhsEnd - 1], ".") && IsName(out[lhsEnd]) && IsName(out[lhsEnd - 2]))
            lhsStart = lhsEnd - 2;
        else if (lhsEnd >= 0 && IsName(out[lhsEnd]))
            lhsStart = lhsEnd;
        if (lhsStart <= 0) {
            keep();
            continue;
        }
        const Token& before = out[lhsStart - 1];
        const bool startsTerm = IsWord(before, "WHERE") || IsWord(before, "AND") || IsWord(before, "OR")
                                || IsWord(before, "ON") || IsWord(before, "HAVING") || IsWord(before, "NOT")
                                || IsSymbol(before, "(");
        const int after = closeAt + 1;
        const bool endsTerm = after >= t.size() || IsWord(t[after], "AND") || IsWord(t[after], "OR")
                              || IsSymbol(t[after], ")") || IsWord(t[after], "ORDER") || IsWord(t[after], "GROUP")
                              || IsWord(t[after], "HAVING") || IsWord(t[after], "UNION");
        if (!startsTerm || !endsTerm) {
            keep();
            continue;
        }
        const QVector<Token> lhs = out.mid(lhsStart, lhsEnd - lhsStart + 1);
        out.resize(lhsStart);
        if (negated)
            out.append({Tok::Word, notWord, {}});
        out.append({Tok::Symbol, open, {}});
        for (int v = 0; v < values.size(); ++v) {
            if (v > 0)
                out.append({Tok::Word, orWord, {}});
            out += lhs;
            out.append({Tok::Symbol, eq, {}});
            out.append(t[values[v]]);
        }
        out.append({Tok::Symbol, close, {}});
        i = closeAt;
    }
    t = std::move(out);
}

bool ParseBulkLoad(const QVector<Token>& t, Translation& out, QString* error)
{
    // INSERT INTO <table> [(<columns>)] SELECT * FROM [Text;...].[<file>]
    auto fail = [&](const QString& why) {
        *error = QStringLiteral("Bulk load from a text file: %1").arg(why);
        return false;
    };
    int i = 1;
    if (i >= t.size() || !IsWord(t[i], "INTO"))
        return fail(QStringLiteral("INTO expected."));
    ++i;
    if (i >= t.size() || (t[i].kind != Tok::Word && t[i].kind != Tok::Bracket))
        return fail(QStringLiteral("target table expected."));
    out.targetTable = t[i].text.toString();
    ++i;
    if (i < t.size() && IsSymbol(t[i], "(")) {
        ++i;
        for (;;) {
            if (i >= t.size() || (t[i].kind != Tok::Word && t[i].kind != Tok::Bracket))
                return fail(QStringLiteral("column name expected."));
            out.targetColumns.append(t[i].text.toString());
            ++i;
            if (i < t.size() && IsSymbol(t[i], ",")) {
                ++i;
                continue;
            }
            if (i < t.size() && IsSymbol(t[i], ")")) {
                ++i;
                break;
            }
            return fail(QStringLiteral("column list not closed."));
        }
    }
    if (i + 2 >= t.size() || !IsWord(t[i], "SELECT") || !IsSymbol(t[i + 1], "*") || !IsWord(t[i + 2], "FROM"))
        return fail(QStringLiteral("only SELECT * FROM a text file is supported."));
    i += 3;
    if (i + 2 >= t.size() || t[i].kind != Tok::Bracket || !IsSymbol(t[i + 1], ".")
        || (t[i + 2].kind != Tok::Bracket && t[i + 2].kind != Tok::Word))
        return fail(QStringLiteral("[Text;Database=<folder>].[<file>] expected."));
    if (i + 3 != t.size())
        return fail(QStringLiteral("nothing may follow the file name."));
    const QStringList options = t[i].text.toString().split(u';');
    if (options.isEmpty() || options[0].trimmed().compare(u"Text", Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("only the Text driver is supported."));
    for (int k = 1; k < options.size(); ++k) {
        const QString option = options[k].trimmed();
        if (option.isEmpty())
            continue;
        const int eq = option.indexOf(u'=');
        const QString key = option.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : option.mid(eq + 1).trimmed();
        if (key.compare(u"Database", Qt::CaseInsensitive) == 0)
            out.textFolder = value;
        else if (key.compare(u"HDR", Qt::CaseInsensitive) == 0)
            out.textHeader = value.compare(u"NO", Qt::CaseInsensitive) != 0;
    }
    if (out.textFolder.isEmpty())
        return fail(QStringLiteral("no Database= folder given."));
    out.textFile = t[i + 2].text.toString();
    out.kind = StatementKind::BulkLoad;
    return true;
}

QVariant NumberValue(QStringView text)
{
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E')) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        if (ok)
            return v;
    }
    return text.toDouble();
}

class Writer
{
public:
    explicit Writer(qsizetype capacity) { m_out.reserve(capacity); }
    void put(QStringView s) { append(s, false); }
    void put(QLatin1String s) { append(s, false); }
    void put(const char* s) { append(QLatin1String(s), false); }
    void putFunction(QStringView s) { append(s, true); }
    void putFunction(QLatin1String s) { append(s, true); }
    QString text() const { return m_out; }

private:
    template <typename S>
    void append(S s, bool function)
    {
        if (s.isEmpty())
            return;
        if (!m_out.isEmpty()) {
            const QChar last = m_out.back();
            const QChar first = QChar(s.front());
            const bool tight = last == u'(' || last == u'.' || first == u')' || first == u',' || first == u'.'
                               || (first == u'(' && m_lastWasFunction);
            if (!tight)
                m_out += u' ';
        }
        m_out += s;
        m_lastWasFunction = function;
    }

    QString m_out;
    bool m_lastWasFunction = false;
};

struct Frame
{
    bool collate = false;
    QString limit;
    bool orderClause = false;
};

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
    if (IsWord(t[0], "SELECT"))
        out.kind = StatementKind::Select;
    else if (IsWord(t[0], "INSERT"))
        out.kind = StatementKind::Insert;
    else if (IsWord(t[0], "UPDATE"))
        out.kind = StatementKind::Update;
    else if (IsWord(t[0], "DELETE"))
        out.kind = StatementKind::Delete;
    else if (IsWord(t[0], "CREATE") || IsWord(t[0], "ALTER") || IsWord(t[0], "DROP"))
        out.kind = StatementKind::Ddl;
    else {
        *error = QStringLiteral("Invalid SQL statement; expected DELETE, INSERT, SELECT or UPDATE.");
        return false;
    }

    if (out.kind == StatementKind::Insert) {
        for (const Token& k : t) {
            if (k.kind == Tok::Bracket && k.text.startsWith(u"text;", Qt::CaseInsensitive))
                return ParseBulkLoad(t, out, error);
        }
        if (t.size() > 2 && IsWord(t[1], "INTO"))
            out.targetTable = t[2].text.toString();
    } else if (out.kind == StatementKind::Update && t.size() > 1) {
        out.targetTable = t[1].text.toString();
    }

    if (out.kind != StatementKind::Ddl)
        ExpandInLists(t);

    int fromIndex = -1;
    if (out.kind == StatementKind::Select && withKeys)
        out.bases = AnalyseSelect(t, fromIndex);

    const bool ddl = out.kind == StatementKind::Ddl;
    Writer w(jet.size() + 64);
    QVector<Frame> frames(1);
    bool pendingCollate = false;
    int userIndex = 0;
    out.values.reserve(t.size() / 2);

    for (int i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        const bool afterDot = i > 0 && IsSymbol(t[i - 1], ".");
        const bool beforeDot = i + 1 < t.size() && IsSymbol(t[i + 1], ".");
        switch (k.kind) {
        case Tok::Word: {
            if (afterDot || beforeDot) {
                w.put(k.text);
                break;
            }
            if (IsWord(k, "TRUE") || IsWord(k, "YES")) {
                w.put("1");
                break;
            }
            if (IsWord(k, "FALSE") || IsWord(k, "NO")) {
                w.put("0");
                break;
            }
            if (k.text.startsWith(u'@')) {
                if (IsWord(k, "@@IDENTITY")) {
                    w.put("jet_identity()");
                    break;
                }
                *error = QStringLiteral("Unknown system value %1.").arg(k.text);
                return false;
            }
            if (i + 1 < t.size() && IsSymbol(t[i + 1], "(")) {
                if (const FunctionMap* f = FindFunction(k.text)) {
                    if (f->textResult) {
                        w.put("(");
                        pendingCollate = true;
                    }
                    w.putFunction(QLatin1String(f->name));
                } else if (IsAggregate(k)) {
                    w.putFunction(k.text);
                } else {
                    w.put(k.text);
                }
                break;
            }
            if (IsWord(k, "TOP") && i > 0
                && (IsWord(t[i - 1], "SELECT") || IsWord(t[i - 1], "DISTINCT") || IsWord(t[i - 1], "DISTINCTROW"))) {
                if (i + 1 >= t.size() || t[i + 1].kind != Tok::Number || t[i + 1].text.contains(u'.')) {
                    *error = QStringLiteral("TOP must be followed by a whole number.");
                    return false;
                }
                if (i + 2 < t.size() && IsWord(t[i + 2], "PERCENT")) {
                    *error = QStringLiteral("TOP n PERCENT is not supported.");
                    return false;
                }
                frames.back().limit = t[i + 1].text.toString();
                ++i;
                break;
            }
            if (IsWord(k, "DISTINCTROW"))
                break;
            if (IsWord(k, "MOD")) {
                w.put("%");
                break;
            }
            if ((IsWord(k, "ORDER") || IsWord(k, "GROUP")) && i + 1 < t.size() && IsWord(t[i + 1], "BY")) {
                w.put(k.text);
                w.put(t[i + 1].text);
                frames.back().orderClause = true;
                ++i;
                break;
            }
            if (IsWord(k, "HAVING") || IsWord(k, "WHERE") || IsWord(k, "UNION"))
                frames.back().orderClause = false;
            if (i == 0 && IsWord(k, "DELETE")) {
                w.put(k.text);
                // Jet's DELETE * FROM T and DELETE T.* FROM T
                if (i + 1 < t.size() && IsSymbol(t[i + 1], "*"))
                    ++i;
                else if (i + 3 < t.size() && IsSymbol(t[i + 2], ".") && IsSymbol(t[i + 3], "*"))
                    i += 3;
                if (i + 2 < t.size() && IsWord(t[i + 1], "FROM"))
                    out.targetTable = t[i + 2].text.toString();
                break;
            }
            if (i == fromIndex && !out.bases.isEmpty()) {
                for (int b = 0; b < out.bases.size(); ++b) {
                    w.put(",");
                    w.put(out.bases[b].reference + QStringLiteral(".rowid AS \"__jet_key%1\"").arg(b));
                }
                out.hiddenColumns = out.bases.size();
            }
            w.put(k.text);
            break;
        }
        case Tok::Bracket:
            w.put(QuoteName(k.text.toString()));
            break;
        case Tok::String:
            if (ddl) {
                QString q = k.value();
                q.replace(u'\'', QStringLiteral("''"));
                w.put(u'\'' + q + u'\'');
            } else {
                out.values.append(k.value());
                w.put("?");
            }
            break;
        case Tok::Number: {
            const bool position = frames.back().orderClause && i > 0
                                  && (IsWord(t[i - 1], "BY") || IsSymbol(t[i - 1], ","));
            if (ddl || position) {
                w.put(k.text);
            } else {
                out.values.append(NumberValue(k.text));
                w.put("?");
            }
            break;
        }
        case Tok::Date: {
            const QDateTime d = ParseJetDate(k.text.toString());
            if (!d.isValid()) {
                *error = QStringLiteral("Invalid date literal #%1#.").arg(k.text);
                return false;
            }
            if (ddl) {
                w.put(u'\'' + DateToStorage(d) + u'\'');
            } else {
                out.values.append(DateToStorage(d));
                w.put("?");
            }
            break;
        }
        case Tok::Param:
            if (ddl) {
                *error = QStringLiteral("Parameters are not allowed in this statement.");
                return false;
            }
            if (userIndex >= parameters.size()) {
                *error = QStringLiteral("No value given for parameter %1.").arg(userIndex + 1);
                return false;
            }
            out.parameterSlots.append(int(out.values.size()));
            out.values.append(parameters[userIndex++]);
            w.put("?");
            break;
        case Tok::Symbol:
            if (k.text == u"(") {
                Frame f;
                f.collate = pendingCollate;
                pendingCollate = false;
                frames.append(f);
                w.put(k.text);
            } else if (k.text == u")") {
                if (frames.size() < 2) {
                    *error = QStringLiteral("Unbalanced parentheses.");
                    return false;
                }
                const Frame f = frames.takeLast();
                if (!f.limit.isEmpty())
                    w.put(QStringLiteral("LIMIT ") + f.limit);
                w.put(k.text);
                if (f.collate) {
                    w.put("COLLATE NOCASE");
                    w.put(")");
                }
            } else if (k.text == u"&") {
                w.put("||");
            } else {
                w.put(k.text);
            }
            break;
        }
    }
    if (frames.size() != 1) {
        *error = QStringLiteral("Unbalanced parentheses.");
        return false;
    }
    if (!frames[0].limit.isEmpty())
        w.put(QStringLiteral("LIMIT ") + frames[0].limit);
    if (userIndex != parameters.size()) {
        *error = QStringLiteral("%1 parameter values given, the statement has %2.").arg(parameters.size()).arg(userIndex);
        return false;
    }
    out.sql = w.text();
    return true;
}

}  // namespace Jet::detail
