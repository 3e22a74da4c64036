/*
 * Rewrites a tokenized Jet statement as SQLite text in one pass, left to right, and gathers the
 * values bound to its placeholders. WalkStatement builds a Walk, whose run() sends each token that
 * is not dropped to a handler by kind; the handlers write through a Writer, which decides where
 * blanks go. What belongs to one level of parentheses is kept on a stack of Frame: opening pushes,
 * closing pops and writes what was held back for the end of that level. Handlers look at
 * neighbouring tokens by index and may consume some of them, so they share m_i with the loop. The
 * first failure sets the error text and ends the walk.
 */
#include "platform/jet/JetStatementWalk.h"

namespace Jet::detail {
namespace {

// The name in jet must be upper-case ASCII, since Equals folds only the statement's side of the
// comparison.
struct FunctionMap
{
    const char* jet;
    const char* name;
    bool textResult;
};

// Returns a pointer into a static table, so it stays valid and is not to be freed; null means the
// word is not one of the mapped functions.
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

QVariant NumberValue(QStringView text)
{
    // A whole number stays an integer as long as it fits 64 bits. 9223372036854775808 is one too
    // large, so toLongLong fails and it becomes a double; 1e3 goes straight to the double 1000.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E')) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        if (ok)
            return v;
    }
    return text.toDouble();
}

// "1" for TRUE and YES, "0" for FALSE and NO, null for any other token.
const char* BooleanText(const Token& k)
{
    if (IsWord(k, "TRUE") || IsWord(k, "YES"))
        return "1";
    if (IsWord(k, "FALSE") || IsWord(k, "NO"))
        return "0";
    return nullptr;
}

// Joins the pieces with single blanks except where they must or may touch. The pieces jet_left, (,
// ?, comma, ? and ) come out as jet_left(?, ?) when the name was given to putFunction; given to
// put, a name is followed by a blank, as in IN (.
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
        // front() below needs at least one character, and an empty piece must not clear
        // m_lastWasFunction.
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
    // Describes the last piece written, so it holds just for the piece that directly follows a
    // function name.
    bool m_lastWasFunction = false;
};

// One level of parentheses, the statement itself the outermost.
struct Frame
{
    bool collate = false;      // a text function's arguments: COLLATE NOCASE follows the )
    QString limit;             // TOP n of the query at this level, written as LIMIT n at its end
    bool orderClause = false;  // inside ORDER BY or GROUP BY, where a number is a column position
};

class Walk
{
public:
    Walk(const QVector<Token>& t, const WalkPlan& plan, const QVariantList& parameters, qsizetype capacity,
         Translation& out, QString* error)
        : m_t(t), m_plan(plan), m_parameters(parameters), m_w(capacity), m_out(out), m_error(error)
    {
        // An estimate only: in a list such as 1, 2, 3 about every other token is a value.
        m_out.values.reserve(t.size() / 2);
    }

    bool run()
    {
        for (m_i = 0; m_i < m_t.size(); ++m_i) {
            // Both ends are left out: with dropFrom 3 and dropTo 5 the loop's increment goes on to
            // token 6. dropTo must not be less than dropFrom, or the walk would go back. The test
            // sees only tokens that start a pass, not those a handler has consumed.
            if (m_i == m_plan.dropFrom)
                m_i = m_plan.dropTo;
            else if (!token(m_t[m_i]))
                return false;
        }
        return finish();
    }

private:
    bool token(const Token& k)
    {
        switch (k.kind) {
        case Tok::Word:
            return word(k);
        case Tok::Bracket:
            // A bracketed name skips the tests in word(), so [Order] or [True] stays a name.
            m_w.put(QuoteName(k.text.toString()));
            return true;
        case Tok::String:
            string(k);
            return true;
        case Tok::Number:
            number(k);
            return true;
        case Tok::Date:
            return date(k);
        case Tok::Param:
            return parameter();
        case Tok::Symbol:
            return symbol(k);
        }
        return true;
    }

    bool word(const Token& k)
    {
        // This test comes first so that a column such as t.Left or t.Yes is not taken for a
        // function or a Boolean.
        if (symbolAt(m_i - 1, ".") || symbolAt(m_i + 1, ".")) {
            m_w.put(k.text);  // a part of a qualified name
            return true;
        }
        if (const char* boolean = BooleanText(k)) {
            m_w.put(boolean);
            return true;
        }
        if (k.text.startsWith(u'@'))
            return systemValue(k);
        // The parenthesis tells the function LEFT( from the LEFT of LEFT JOIN, and a call of DATE(
        // from a column of that name.
        if (symbolAt(m_i + 1, "(")) {
            function(k);
            return true;
        }
        if (isTop(k))
            return top();
        return keyword(k);
    }

    // The words left after values, functions and TOP: some rewritten, the others kept as written.
    bool keyword(const Token& k)
    {
        // Nothing is written, yet a TOP after it is still recognized, because isTop() looks at the
        // tokens and not at the output.
        if (IsWord(k, "DISTINCTROW"))
            return true;
        if (IsWord(k, "MOD")) {
            m_w.put("%");
            return true;
        }
        if (orderOrGroupBy(k))
            return true;
        // These words end an ORDER BY or GROUP BY list at this level. Without the reset, the 5 in
        // GROUP BY a UNION SELECT b, 5 would pass for a column position.
        if (IsAnyWord(k, {"HAVING", "WHERE", "UNION"}))
            m_frames.back().orderClause = false;
        // The keys go out before the word itself, which puts them at the end of the select list.
        // keysAt must therefore index a plain word that gets as far as this line.
        if (m_i == m_plan.keysAt)
            writeKeys();
        m_w.put(k.text);
        return true;
    }

    bool systemValue(const Token& k)
    {
        if (!IsWord(k, "@@IDENTITY"))
            return fail(QStringLiteral("Unknown system value %1.").arg(k.text));
        m_w.put("jet_identity()");
        return true;
    }

    // Jet's own functions become ours; a text result is compared without regard to case, as
    // Jet compares text.
    void function(const Token& k)
    {
        if (const FunctionMap* f = FindFunction(k.text)) {
            // LEFT(a, 2) becomes (jet_left(a, ?) COLLATE NOCASE). The outer parenthesis is written
            // here, the flag passes to the frame that open() pushes for the very next token, and
            // close() adds the rest.
            if (f->textResult) {
                m_w.put("(");
                m_pendingCollate = true;
            }
            m_w.putFunction(QLatin1String(f->name));
        } else if (IsAggregate(k)) {
            m_w.putFunction(k.text);
        } else {
            m_w.put(k.text);
        }
    }

    bool isTop(const Token& k) const
    {
        // Elsewhere TOP is an ordinary word and may name a column.
        return IsWord(k, "TOP") && m_i > 0 && IsAnyWord(m_t[m_i - 1], {"SELECT", "DISTINCT", "DISTINCTROW"});
    }

    // TOP n: LIMIT n at the end of its query.
    bool top()
    {
        if (m_i + 1 >= m_t.size() || m_t[m_i + 1].kind != Tok::Number || m_t[m_i + 1].text.contains(u'.'))
            return fail(QStringLiteral("TOP must be followed by a whole number."));
        if (m_i + 2 < m_t.size() && IsWord(m_t[m_i + 2], "PERCENT"))
            return fail(QStringLiteral("TOP n PERCENT is not supported."));
        // The number is held in the frame because LIMIT must follow ORDER BY: SELECT TOP 5 a FROM
        // t ORDER BY b ends in LIMIT 5. Stepping over the number keeps it from being bound as a
        // value.
        m_frames.back().limit = m_t[m_i + 1].text.toString();
        ++m_i;
        return true;
    }

    bool orderOrGroupBy(const Token& k)
    {
        // Without BY the word is left to keyword(), which writes it unchanged.
        if (!IsAnyWord(k, {"ORDER", "GROUP"}) || m_i + 1 >= m_t.size() || !IsWord(m_t[m_i + 1], "BY"))
            return false;
        m_w.put(k.text);
        m_w.put(m_t[m_i + 1].text);
        m_frames.back().orderClause = true;
        ++m_i;
        return true;
    }

    // The row identifiers of the tables written through, as hidden columns after the visible ones.
    void writeKeys()
    {
        // The number in the alias is the index into m_out.bases, so two tables give __jet_key0 and
        // __jet_key1, in that order.
        for (int b = 0; b < m_out.bases.size(); ++b) {
            m_w.put(",");
            m_w.put(m_out.bases[b].reference + QStringLiteral(".rowid AS \"__jet_key%1\"").arg(b));
        }
        m_out.hiddenColumns = m_out.bases.size();
    }

    void string(const Token& k)
    {
        if (m_plan.inlineLiterals) {
            // value() has already made doubled quotes single, so only the single quote needs
            // doubling for SQLite: "it's" becomes 'it''s'.
            QString q = k.value();
            q.replace(u'\'', QStringLiteral("''"));
            m_w.put(u'\'' + q + u'\'');
        } else {
            bind(k.value());
        }
    }

    // A number right after ORDER BY, GROUP BY or a comma in their list is a column position.
    void number(const Token& k)
    {
        // ORDER BY 2, 1 keeps both numbers in the text, since SQLite would take a bound value for
        // a constant and not for a position. In ORDER BY a + 1 the number follows a plus sign and
        // is bound; inside parentheses the inner frame applies.
        const bool position = m_frames.back().orderClause && m_i > 0
                              && (IsWord(m_t[m_i - 1], "BY") || IsSymbol(m_t[m_i - 1], ","));
        if (m_plan.inlineLiterals || position)
            m_w.put(k.text);
        else
            bind(NumberValue(k.text));
    }

    bool date(const Token& k)
    {
        const QDateTime d = ParseJetDate(k.text.toString());
        if (!d.isValid())
            return fail(QStringLiteral("Invalid date literal #%1#.").arg(k.text));
        if (m_plan.inlineLiterals)
            m_w.put(u'\'' + DateToStorage(d) + u'\'');
        else
            bind(DateToStorage(d));
        return true;
    }

    bool parameter()
    {
        if (m_plan.inlineLiterals)
            return fail(QStringLiteral("Parameters are not allowed in this statement."));
        if (m_user >= m_parameters.size())
            return fail(QStringLiteral("No value given for parameter %1.").arg(m_user + 1));
        // Taken before bind() appends, so it is the index the value is about to get. For a = 5 AND
        // b = ? the values are 5 and the parameter, and the slot is 1.
        m_out.parameterSlots.append(int(m_out.values.size()));
        bind(m_parameters[m_user++]);
        return true;
    }

    // Placeholders are written here together with their value, which keeps the order of
    // m_out.values the order of the ? in the text.
    void bind(const QVariant& value)
    {
        m_out.values.append(value);
        m_w.put("?");
    }

    bool symbol(const Token& k)
    {
        if (k.text == u"(")
            open(k);
        else if (k.text == u")")
            return close(k);
        else if (k.text == u"&")
            m_w.put("||");
        else
            m_w.put(k.text);
        return true;
    }

    void open(const Token& k)
    {
        Frame f;
        // The flag is cleared once taken, so parentheses nested among the arguments do not get a
        // COLLATE of their own.
        f.collate = m_pendingCollate;
        m_pendingCollate = false;
        m_frames.append(f);
        m_w.put(k.text);
    }

    bool close(const Token& k)
    {
        // The outermost frame must stay, because the handlers use m_frames.back() without a check.
        if (m_frames.size() < 2)
            return fail(QStringLiteral("Unbalanced parentheses."));
        const Frame f = m_frames.takeLast();
        // LIMIT goes before the parenthesis so that it limits the subquery; COLLATE goes after it
        // because it applies to the function's result.
        if (!f.limit.isEmpty())
            m_w.put(QStringLiteral("LIMIT ") + f.limit);
        m_w.put(k.text);
        if (f.collate) {
            m_w.put("COLLATE NOCASE");
            m_w.put(")");
        }
        return true;
    }

    bool finish()
    {
        if (m_frames.size() != 1)
            return fail(QStringLiteral("Unbalanced parentheses."));
        if (!m_frames[0].limit.isEmpty())
            m_w.put(QStringLiteral("LIMIT ") + m_frames[0].limit);
        // Only a surplus can show up here; a missing value has already failed in parameter().
        if (m_user != m_parameters.size())
            return fail(QStringLiteral("%1 parameter values given, the statement has %2.").arg(m_parameters.size()).arg(m_user));
        m_out.sql = m_w.text();
        return true;
    }

    // False outside the token list, so callers may ask about the neighbours of the first and last
    // token.
    bool symbolAt(int k, const char* sym) const { return k >= 0 && k < m_t.size() && IsSymbol(m_t[k], sym); }

    bool fail(const QString& why)
    {
        *m_error = why;
        return false;
    }

    const QVector<Token>& m_t;
    const WalkPlan& m_plan;
    const QVariantList& m_parameters;
    Writer m_w;
    Translation& m_out;
    QString* m_error;
    QVector<Frame> m_frames = QVector<Frame>(1);
    bool m_pendingCollate = false;
    int m_user = 0;  // the caller's parameters used so far
    // Index of the token in hand. A handler that consumes more tokens leaves it on the last of
    // them, as run() steps on by one.
    int m_i = 0;
};

}  // namespace

// Values and slots are appended, so out should arrive with both lists empty, and with bases filled
// when plan.keysAt is set. On failure out.sql is not written, though values may already have been
// added.
bool WalkStatement(const QVector<Token>& tokens, const WalkPlan& plan, const QVariantList& parameters,
                   qsizetype capacity, Translation& out, QString* error)
{
    return Walk(tokens, plan, parameters, capacity, out, error).run();
}

}  // namespace Jet::detail
