#pragma once
#include <QString>
#include <QStringView>
#include <QVector>
#include <cstring>
#include <initializer_list>

// The tokens of a Jet statement and the tests on them shared by the translator's passes (internal
// to the database layer).
namespace Jet::detail {

enum class Tok { Word, Bracket, String, Number, Date, Param, Symbol };

struct Token
{
    Tok kind;
    QStringView text;  // word and symbol as written; inner text of brackets, strings and dates
    QString unescaped; // a string literal with doubled quotes, made single
    QString value() const { return unescaped.isNull() ? text.toString() : unescaped; }
};

// Splits a statement into tokens; the views point into s, which must outlive them. A ; ends the
// statement and only blanks may follow it. On failure returns false and sets *error.
bool Tokenize(const QString& s, QVector<Token>& out, QString* error);

// ASCII case-insensitive comparison with an upper-case keyword, without allocating.
inline bool Equals(QStringView text, const char* upper)
{
    int i = 0;
    for (; upper[i]; ++i) {
        if (i >= text.size())
            return false;
        char16_t c = text[i].unicode();
        if (c >= u'a' && c <= u'z')
            c -= 32;
        if (c != static_cast<char16_t>(upper[i]))
            return false;
    }
    return i == text.size();
}

inline bool IsWord(const Token& t, const char* upper)
{
    return t.kind == Tok::Word && Equals(t.text, upper);
}

inline bool IsSymbol(const Token& t, const char* sym)
{
    return t.kind == Tok::Symbol && t.text.size() == qsizetype(strlen(sym)) && t.text == QLatin1String(sym);
}

inline bool IsAnyWord(const Token& t, std::initializer_list<const char*> upper)
{
    for (const char* w : upper)
        if (IsWord(t, w))
            return true;
    return false;
}

// COUNT, SUM and the other aggregate functions.
bool IsAggregate(const Token& t);

// The words that start a clause or a join, and AS: they end a table name in FROM.
bool IsClauseWord(const Token& t);

}  // namespace Jet::detail
