/*
 * Splits the text of a Jet statement into tokens and answers two questions about keyword tokens.
 * Tokenize runs a Scanner, which looks at the character at m_i, picks a reader for it, and relies
 * on that reader to append its token and move m_i past it. Token text is a view and not a copy, so
 * the source string has to stay alive and unchanged while the tokens are in use. Scanning stops at
 * the end of the text, at a semicolon, or at the first error.
 */
#include "platform/jet/JetTokens.h"

namespace Jet::detail {
namespace {

// Letters of any script count, not just ASCII; digits and $ are accepted only from the second
// character on.
bool IsWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Reads a statement token by token; the first character of a token chooses its reader.
class Scanner
{
public:
    Scanner(const QString& s, QVector<Token>& out, QString* error) : m_s(s), m_n(int(s.size())), m_out(out), m_error(error)
    {
    }

    bool run()
    {
        while (m_i < m_n && !m_ended) {
            if (!next())
                return false;
        }
        return true;
    }

private:
    bool next()
    {
        const QChar c = m_s[m_i];
        if (c.isSpace()) {
            ++m_i;
            return true;
        }
        if (c == u'\'' || c == u'"')
            return text(c);
        if (c == u'[')
            return bracket();
        if (c == u'#')
            return date();
        // A dot starts a number only when a digit follows: .5 is one token, while the dot in a.b
        // falls through to symbol().
        if (c.isDigit() || (c == u'.' && at(m_i + 1).isDigit()))
            return number();
        if (IsWordStart(c) || (c == u'@' && at(m_i + 1) == u'@'))
            return word();
        if (c == u'?')
            return add(Tok::Param, m_i, 1);
        if (c == u';')
            return end();
        return symbol(c);
    }

    // A quoted text; the quote doubled stands for itself.
    bool text(QChar quote)
    {
        // m_i moves past the opening quote here and stops on the closing one, which is stepped
        // over after the token is added.
        const int start = ++m_i;
        bool doubled = false;
        for (;; ++m_i) {
            if (m_i >= m_n)
                return fail(QStringLiteral("A text literal is not closed: %1").arg(quote));
            if (m_s[m_i] != quote)
                continue;
            // At the end of the text at() gives a null character, so a quote in last place closes
            // the literal.
            if (at(m_i + 1) != quote)
                break;
            doubled = true;
            ++m_i;
        }
        Token t{Tok::String, view(start, m_i - start), {}};
        // For 'it''s' the view keeps both quotes and unescaped holds it's. Literals without a
        // doubled quote avoid this copy.
        if (doubled)
            t.unescaped = t.text.toString().replace(QString(2, quote), QString(quote));
        else if (t.text.isEmpty())
            t.unescaped = QLatin1String("");
        m_out.append(t);
        ++m_i;
        return true;
    }

    bool bracket()
    {
        // The first ] ends the name; there is no way to write one inside it.
        const int close = int(m_s.indexOf(u']', m_i + 1));
        if (close < 0)
            return fail(QStringLiteral("A bracketed name is not closed."));
        if (close == m_i + 1)
            return fail(QStringLiteral("Empty bracketed name."));
        return enclosed(Tok::Bracket, close);
    }

    bool date()
    {
        // The inner text is not checked here; the walk over the tokens parses it as a date.
        const int close = int(m_s.indexOf(u'#', m_i + 1));
        if (close < 0)
            return fail(QStringLiteral("A date literal is not closed with #."));
        return enclosed(Tok::Date, close);
    }

    // Digits, a fraction and an exponent, each part optional but the number not empty.
    bool number()
    {
        const int start = m_i;
        skipDigits();
        if (at(m_i) == u'.') {
            ++m_i;
            skipDigits();
        }
        skipExponent();
        // Refuses input such as 12abc. A bare 2e ends up here as well, because skipExponent()
        // leaves the e unread when no digits follow.
        if (IsWordStart(at(m_i)))
            return fail(QStringLiteral("Unexpected text after a number: %1").arg(m_s.mid(start, 20)));
        return add(Tok::Number, start, m_i - start);
    }

    // e, E, e+ or e- belong to the number only when digits follow.
    void skipExponent()
    {
        if (at(m_i) != u'e' && at(m_i) != u'E')
            return;
        // Looks ahead with k so that m_i is untouched if this turns out not to be an exponent.
        int k = m_i + 1;
        if (at(k) == u'+' || at(k) == u'-')
            ++k;
        if (!at(k).isDigit())
            return;
        m_i = k;
        skipDigits();
    }

    // A name or keyword, or a system value such as @@IDENTITY.
    bool word()
    {
        const int start = m_i;
        // next() has already checked these first characters, either one letter or underscore or
        // the pair @@.
        m_i += m_s[m_i] == u'@' ? 2 : 1;
        while (m_i < m_n && IsWordChar(m_s[m_i]))
            ++m_i;
        return add(Tok::Word, start, m_i - start);
    }

    bool end()
    {
        // The semicolon itself yields no token.
        for (int k = m_i + 1; k < m_n; ++k) {
            if (!m_s[k].isSpace())
                return fail(QStringLiteral("Characters found after the end of the statement."));
        }
        m_ended = true;
        return true;
    }

    bool symbol(QChar c)
    {
        // Pairs are tried first; otherwise <= would be read as two symbols. A lone ! is not in the
        // allowed list and fails.
        if (twoCharacterSymbol())
            return true;
        static const QString allowed = QStringLiteral("(),.=<>+-*/&%|");
        if (!allowed.contains(c))
            return fail(QStringLiteral("Unexpected character in statement: %1").arg(c));
        return add(Tok::Symbol, m_i, 1);
    }

    // <>, <= and >=, and != read as <>.
    bool twoCharacterSymbol()
    {
        if (m_i + 1 >= m_n)
            return false;
        const QStringView two = view(m_i, 2);
        if (two != u"<>" && two != u"<=" && two != u">=" && two != u"!=")
            return false;
        // The token keeps only a view, so the replacement text must outlive this call; being
        // static, it does.
        static const QString different = QStringLiteral("<>");
        m_out.append({Tok::Symbol, two == u"!=" ? QStringView(different) : two, {}});
        m_i += 2;
        return true;
    }

    void skipDigits()
    {
        while (m_i < m_n && m_s[m_i].isDigit())
            ++m_i;
    }

    // The token between the opening character at m_i and the closing one at close.
    bool enclosed(Tok kind, int close)
    {
        m_out.append({kind, view(m_i + 1, close - m_i - 1), {}});
        m_i = close + 1;
        return true;
    }

    bool add(Tok kind, int start, int length)
    {
        m_out.append({kind, view(start, length), {}});
        m_i = start + length;
        return true;
    }

    bool fail(const QString& why)
    {
        *m_error = why;
        return false;
    }

    // Past the end this is a null character, which is no digit, quote or letter, so readers can
    // look ahead without a bounds check. k must not be negative.
    QChar at(int k) const { return k < m_n ? m_s[k] : QChar(); }
    QStringView view(int start, int length) const { return QStringView(m_s).mid(start, length); }

    const QString& m_s;
    const int m_n;
    int m_i = 0;
    bool m_ended = false;
    QVector<Token>& m_out;
    QString* m_error;
};

}  // namespace

// Tokens are appended to out, which is not cleared; after a failure it holds those read before the
// error.
bool Tokenize(const QString& s, QVector<Token>& out, QString* error)
{
    return Scanner(s, out, error).run();
}

bool IsAggregate(const Token& t)
{
    // Matches plain words only, so a column written [Count] is not taken for an aggregate.
    return IsAnyWord(t, {"COUNT", "SUM", "MIN", "MAX", "AVG", "FIRST", "LAST", "STDEV", "VAR"});
}

bool IsClauseWord(const Token& t)
{
    return IsAnyWord(t, {"INNER", "LEFT", "RIGHT", "OUTER", "JOIN", "ON", "WHERE", "GROUP", "ORDER", "HAVING", "UNION",
                         "CROSS", "FULL", "NATURAL", "AS"});
}

}  // namespace Jet::detail
