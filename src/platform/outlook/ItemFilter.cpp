/*
 * Turns a filter text such as [Subject] = "x" AND NOT ([Size] > 100) into a tree of comparisons
 * and tests items against it. ItemFilter::parse drives a recursive descent Parser, which pulls one
 * token at a time from a Lexer and builds the nodes; the first error ends the parse and leaves no
 * tree. matches then walks the tree, asks the caller's lookup for each property it reaches, and
 * lets the type of the value found decide how the literal is converted. parse has to succeed
 * first, since matches returns false without a tree.
 */
#include "platform/outlook/ItemFilter.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace Outlook::detail {

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// The right-hand side of a comparison. number is meaningful only for kind Number and flag only for
// kind Bool, while text keeps the spelling in the filter for all three, so a text property can be
// compared with what was typed.
struct Literal
{
    enum Kind { Text, Number, Bool } kind = Text;
    QString text;  // as written (unquoted for texts)
    double number = 0;
    bool flag = false;
};

// position is the offset of the token's first character; error messages quote the filter from
// there to its end.
struct Token
{
    enum Kind { End, Name, OpTok, Text, Number, Word, LParen, RParen } kind = End;
    QString text;
    Op op = Op::Eq;
    int position = 0;
};

class Lexer
{
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    // False with a message when the text holds something that is no token.
    bool next(Token& token, QString& error)
    {
        // Spaces only separate tokens. At the end of the text the call succeeds with kind End, and
        // further calls give End again, so the parser can look at the current token without a
        // bounds check.
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        token = Token{};
        token.position = m_pos;
        if (m_pos >= m_text.size())
            return true;
        const QChar c = m_text.at(m_pos);
        if (c == u'(') {
            token.kind = Token::LParen;
            ++m_pos;
            return true;
        }
        if (c == u')') {
            token.kind = Token::RParen;
            ++m_pos;
            return true;
        }
        // A name runs to the first "]", so it may hold spaces but no closing bracket. Spaces
        // around it are dropped: "[ Sent On ]" gives "Sent On". An unclosed or blank name is an
        // error.
        if (c == u'[') {
            const qsizetype close = m_text.indexOf(u']', m_pos + 1);
            if (close < 0)
                return fail(error, token.position);
            token.kind = Token::Name;
            token.text = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
            if (token.text.isEmpty())
                return fail(error, token.position);
            m_pos = close + 1;
            return true;
        }
        if (c == u'=' || c == u'<' || c == u'>') {
            token.kind = Token::OpTok;
            // The two-character operators are tested before the single ones, otherwise "<=" would
            // be read as "<" followed by a stray "=". At the end of the text n is a null
            // character, which matches none of them.
            const QChar n = m_pos + 1 < m_text.size() ? m_text.at(m_pos + 1) : QChar();
            if (c == u'=') {
                token.op = Op::Eq;
                m_pos += 1;
            } else if (c == u'<' && n == u'>') {
                token.op = Op::Ne;
                m_pos += 2;
            } else if (c == u'<' && n == u'=') {
                token.op = Op::Le;
                m_pos += 2;
            } else if (c == u'>' && n == u'=') {
                token.op = Op::Ge;
                m_pos += 2;
            } else {
                token.op = c == u'<' ? Op::Lt : Op::Gt;
                m_pos += 1;
            }
            return true;
        }
        if (c == u'"' || c == u'\'') {
            // A quote inside the value is written twice.
            QString value;
            qsizetype i = m_pos + 1;
            // Only the quote character that opened the text can close it, so "it's" needs no
            // doubling inside double quotes, whereas 'it''s' yields it's. Reaching the end without
            // a closing quote is an error.
            for (;;) {
                if (i >= m_text.size())
                    return fail(error, token.position);
                if (m_text.at(i) == c) {
                    if (i + 1 < m_text.size() && m_text.at(i + 1) == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    break;
                }
                value += m_text.at(i++);
            }
            token.kind = Token::Text;
            token.text = value;
            m_pos = i + 1;
            return true;
        }
        // A sign or a point starts a number only when a digit or a point follows. The scan takes
        // any run of digits and points, so "1.2.3" is one token that the parser's conversion then
        // refuses. Exponents are not part of it: "5e3" becomes the number 5 and the word e3, which
        // the parser rejects.
        if (c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && m_pos + 1 < m_text.size()
                            && (m_text.at(m_pos + 1).isDigit() || m_text.at(m_pos + 1) == u'.'))) {
            qsizetype i = m_pos + 1;
            while (i < m_text.size() && (m_text.at(i).isDigit() || m_text.at(i) == u'.'))
                ++i;
            token.kind = Token::Number;
            token.text = m_text.mid(m_pos, i - m_pos);
            m_pos = i;
            return true;
        }
        if (c.isLetter()) {
            qsizetype i = m_pos + 1;
            while (i < m_text.size() && (m_text.at(i).isLetterOrNumber() || m_text.at(i) == u'_'))
                ++i;
            token.kind = Token::Word;
            token.text = m_text.mid(m_pos, i - m_pos);
            m_pos = i;
            return true;
        }
        return fail(error, token.position);
    }

private:
    // Returns false so that next can report the error and leave in one statement.
    bool fail(QString& error, int position)
    {
        error = QStringLiteral("Cannot parse condition. Error at \"%1\".").arg(m_text.mid(position));
        return false;
    }

    QString m_text;
    int m_pos = 0;
};

bool isWord(const Token& t, const char* word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Needs only == and < of T; the other four results are derived from these two.
template <typename T>
bool apply(Op op, const T& a, const T& b)
{
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return !(a == b);
    case Op::Lt: return a < b;
    case Op::Gt: return b < a;
    case Op::Le: return !(b < a);
    case Op::Ge: return !(a < b);
    }
    return false;
}

// A comparison whose value does not convert to the property's type: only "<>" holds.
bool mismatch(Op op) { return op == Op::Ne; }

// Text is accepted in a few spellings without regard to case or outer spaces, and a number is true
// unless it is 0, so -1 and 1 both mean true. Other text gives no value, which the caller treats
// as a mismatch.
std::optional<bool> literalAsBool(const Literal& lit)
{
    if (lit.kind == Literal::Bool)
        return lit.flag;
    if (lit.kind == Literal::Number)
        return lit.number != 0;
    const QString t = lit.text.trimmed().toLower();
    if (t == u"true" || t == u"yes" || t == u"-1" || t == u"1" || t == u"on")
        return true;
    if (t == u"false" || t == u"no" || t == u"0" || t == u"off")
        return false;
    return std::nullopt;
}

std::optional<double> literalAsNumber(const Literal& lit)
{
    if (lit.kind == Literal::Number)
        return lit.number;
    if (lit.kind == Literal::Bool)
        return lit.flag ? 1.0 : 0.0;
    bool ok = false;
    const double d = lit.text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

// A number keeps its written form, so a text property holding "5" does not equal the literal 5.0.
QString literalAsText(const Literal& lit)
{
    if (lit.kind == Literal::Bool)
        return lit.flag ? QStringLiteral("True") : QStringLiteral("False");
    return lit.text;
}

// The property's type, not the literal's, picks the comparison: a numeric property against "10"
// compares numbers, while a text property against 10 compares text, where "9" sorts after "10".
bool compare(const std::optional<QVariant>& value, Op op, const Literal& lit)
{
    std::optional<QVariant> v = value;
    // A date property without a date arrives as an invalid QDateTime; it is treated like a missing
    // property, so [DateCompleted] = "" finds items that have none.
    if (v && v->typeId() == QMetaType::QDateTime && !v->toDateTime().isValid())
        v.reset();
    if (v && !v->isValid())
        v.reset();
    if (!v) {
        // No value: equal only to the empty text.
        const bool equal = lit.kind == Literal::Text && lit.text.isEmpty();
        if (op == Op::Eq)
            return equal;
        if (op == Op::Ne)
            return !equal;
        // Ordering against a missing value fails for all four operators. An enclosing NOT still
        // inverts that, so NOT ([X] < 5) holds for an item without X.
        return false;
    }
    switch (v->typeId()) {
    case QMetaType::Bool: {
        const auto b = literalAsBool(lit);
        if (!b)
            return mismatch(op);
        // Compared as integers, which gives the ordering operators a meaning: false is less than
        // true.
        return apply(op, int(v->toBool()), int(*b));
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const auto n = literalAsNumber(lit);
        if (!n)
            return mismatch(op);
        return apply(op, v->toDouble(), *n);
    }
    case QMetaType::QDateTime: {
        if (lit.kind != Literal::Text)
            return mismatch(op);
        bool seconds = false;
        const QDateTime when = ParseFilterDate(lit.text, &seconds);
        if (!when.isValid())
            return mismatch(op);
        // The item's time is cut to the precision of the literal, in local time. An item of
        // 10:30:45 equals "10:30" and is not greater than it; against "10:30:45" it is compared to
        // the second. A literal with a date alone means midnight, so an item of 09:00 that day is
        // greater than it, not equal.
        QDateTime item = v->toDateTime().toLocalTime();
        const QTime t = item.time();
        item.setTime(seconds ? QTime(t.hour(), t.minute(), t.second()) : QTime(t.hour(), t.minute()));
        return apply(op, item, when);
    }
    default: {
        // The sign of the text comparison is set against 0, so one call serves all six operators,
        // without regard to case.
        const int c = v->toString().compare(literalAsText(lit), Qt::CaseInsensitive);
        return apply(op, c, 0);
    }
    }
}

}  // namespace

// A node owns its children. And and Or need both, Not uses left alone, and Compare has none but
// fills name, op and value; eval relies on this and does not check for null.
struct ItemFilter::Node
{
    enum Kind { And, Or, Not, Compare } kind = Compare;
    std::unique_ptr<Node> left, right;
    QString name;
    Op op = Op::Eq;
    Literal value;

    bool eval(const Lookup& lookup) const
    {
        switch (kind) {
        // Evaluation stops as soon as the left side decides, so lookup may not be called for names
        // on the right.
        case And: return left->eval(lookup) && right->eval(lookup);
        case Or: return left->eval(lookup) || right->eval(lookup);
        case Not: return !left->eval(lookup);
        case Compare: return compare(lookup(name), op, value);
        }
        return false;
    }
};

namespace {

// One method per precedence level, loosest first: parseOr calls parseAnd, which calls parseNot.
// Each starts with m_tok on its first token and leaves it on the first token it did not use. A
// null result means failure with m_error set.
class Parser
{
public:
    Parser(const QString& text, QStringList& names) : m_lexer(text), m_text(text), m_names(names) {}

    std::unique_ptr<ItemFilter::Node> run(QString& error)
    {
        if (!advance())
            return finish(error);
        auto node = parseOr();
        // A complete expression must use up the text: a surplus ")" or a second comparison without
        // AND or OR is an error. An empty filter fails too, as a comparison is expected.
        if (node && m_tok.kind != Token::End)
            failAt(m_tok.position);
        if (!node || !m_error.isEmpty())
            return finish(error);
        return node;
    }

private:
    using NodePtr = std::unique_ptr<ItemFilter::Node>;

    NodePtr finish(QString& error)
    {
        error = m_error;
        return nullptr;
    }

    bool advance()
    {
        if (!m_lexer.next(m_tok, m_error))
            return false;
        return true;
    }

    void failAt(int position)
    {
        // Keeps the first error, which lies nearest the cause.
        if (m_error.isEmpty())
            m_error = QStringLiteral("Cannot parse condition. Error at \"%1\".").arg(m_text.mid(position));
    }

    NodePtr parseOr()
    {
        // Chains group to the left, and AND binds tighter: a OR b AND c is read as a OR (b AND c).
        NodePtr left = parseAnd();
        while (left && isWord(m_tok, "OR")) {
            if (!advance())
                return nullptr;
            NodePtr right = parseAnd();
            if (!right)
                return nullptr;
            left = combine(ItemFilter::Node::Or, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (left && isWord(m_tok, "AND")) {
            if (!advance())
                return nullptr;
            NodePtr right = parseNot();
            if (!right)
                return nullptr;
            left = combine(ItemFilter::Node::And, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr parseNot()
    {
        // NOT covers only the next comparison, parenthesis or NOT, so NOT a AND b means (NOT a)
        // AND b. Parentheses restart at parseOr and add no node of their own.
        if (isWord(m_tok, "NOT")) {
            if (!advance())
                return nullptr;
            NodePtr inner = parseNot();
            if (!inner)
                return nullptr;
            auto node = std::make_unique<ItemFilter::Node>();
            node->kind = ItemFilter::Node::Not;
            node->left = std::move(inner);
            return node;
        }
        if (m_tok.kind == Token::LParen) {
            if (!advance())
                return nullptr;
            NodePtr inner = parseOr();
            if (!inner)
                return nullptr;
            if (m_tok.kind != Token::RParen) {
                failAt(m_tok.position);
                return nullptr;
            }
            if (!advance())
                return nullptr;
            return inner;
        }
        return parseComparison();
    }

    NodePtr parseComparison()
    {
        if (m_tok.kind != Token::Name) {
            failAt(m_tok.position);
            return nullptr;
        }
        auto node = std::make_unique<ItemFilter::Node>();
        node->kind = ItemFilter::Node::Compare;
        node->name = m_tok.text;
        if (!advance())
            return nullptr;
        if (m_tok.kind != Token::OpTok) {
            failAt(m_tok.position);
            return nullptr;
        }
        node->op = m_tok.op;
        if (!advance())
            return nullptr;
        switch (m_tok.kind) {
        case Token::Text:
            node->value.kind = Literal::Text;
            node->value.text = m_tok.text;
            break;
        case Token::Number: {
            bool ok = false;
            node->value.number = m_tok.text.toDouble(&ok);
            if (!ok) {
                failAt(m_tok.position);
                return nullptr;
            }
            node->value.kind = Literal::Number;
            node->value.text = m_tok.text;
            break;
        }
        case Token::Word:
            if (isWord(m_tok, "TRUE") || isWord(m_tok, "FALSE")) {
                node->value.kind = Literal::Bool;
                node->value.flag = isWord(m_tok, "TRUE");
                node->value.text = m_tok.text;
                break;
            }
            [[fallthrough]];
        default:
            failAt(m_tok.position);
            return nullptr;
        }
        if (!advance())
            return nullptr;
        // Names are collected once, in the spelling first met. The node keeps its own spelling, so
        // lookup may be asked for "SUBJECT" when names() lists "Subject".
        bool known = false;
        for (const QString& n : m_names)
            known = known || n.compare(node->name, Qt::CaseInsensitive) == 0;
        if (!known)
            m_names.append(node->name);
        return node;
    }

    static NodePtr combine(ItemFilter::Node::Kind kind, NodePtr left, NodePtr right)
    {
        auto node = std::make_unique<ItemFilter::Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    Lexer m_lexer;
    QString m_text;
    // Refers to the list of the caller, which has to outlive the parser.
    QStringList& m_names;
    Token m_tok;
    QString m_error;
};

}  // namespace

// Defined here because Node is complete only in this file, and destroying or replacing the tree
// needs the complete type.
ItemFilter::ItemFilter() = default;
ItemFilter::~ItemFilter() = default;
ItemFilter::ItemFilter(ItemFilter&&) noexcept = default;
ItemFilter& ItemFilter::operator=(ItemFilter&&) noexcept = default;

// Replaces the earlier filter even on failure; the tree is then null and matches returns false for
// every item.
bool ItemFilter::parse(const QString& text)
{
    m_names.clear();
    m_error.clear();
    Parser parser(text, m_names);
    m_root = parser.run(m_error);
    if (!m_root && m_error.isEmpty())
        m_error = QStringLiteral("Cannot parse condition. Error at \"%1\".").arg(text);
    return m_root != nullptr;
}

QStringList ItemFilter::names() const { return m_names; }

bool ItemFilter::matches(const Lookup& lookup) const
{
    return m_root && m_root->eval(lookup);
}

// Gives a text the property must equal for the filter to hold, so a caller can narrow its search
// before running matches. Only AND branches are followed, because a comparison under OR or NOT is
// not required. An empty text is passed over, since it also matches a missing value. The right
// side is visited first: [A] = "x" AND [A] = "y" gives "y". The text is as written, while matches
// ignores case in texts.
std::optional<QString> ItemFilter::requiredText(const QString& name) const
{
    std::vector<const Node*> pending{m_root.get()};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        if (node->kind == Node::And) {
            pending.push_back(node->left.get());
            pending.push_back(node->right.get());
        } else if (node->kind == Node::Compare && node->op == Op::Eq && node->value.kind == Literal::Text
                   && !node->value.text.isEmpty() && node->name.compare(name, Qt::CaseInsensitive) == 0) {
            return node->value.text;
        }
    }
    return std::nullopt;
}

// Accepts month/day/year with an optional 12- or 24-hour time, or year-month-day with an optional
// 24-hour time. Returns an invalid date for anything else and then leaves secondsGiven untouched.
QDateTime ParseFilterDate(const QString& text, bool* secondsGiven)
{
    static const QRegularExpression us(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(AM|PM)?)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression iso(
        QStringLiteral(R"(^\s*(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool seconds = false;
    QString ampm;
    if (const auto m = us.match(text); m.hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
        year = m.captured(3).toInt();
        // Groups that took no part in the match convert to 0, so a date alone becomes midnight.
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        // Tests the length of the group, not its value, so "10:30:00" counts as given to the
        // second.
        seconds = m.capturedLength(6) > 0;
        second = m.captured(6).toInt();
        ampm = m.captured(7).toUpper();
    } else if (const auto i = iso.match(text); i.hasMatch()) {
        year = i.captured(1).toInt();
        month = i.captured(2).toInt();
        day = i.captured(3).toInt();
        hour = i.captured(4).toInt();
        minute = i.captured(5).toInt();
        seconds = i.capturedLength(6) > 0;
        second = i.captured(6).toInt();
    } else {
        return {};
    }
    // 12 AM is hour 0 and 12 PM stays 12: "1/5/2024 12:30 AM" is 00:30 on January 5, and 1:30 PM
    // is 13:30. An hour such as 13 with AM or PM is refused.
    if (!ampm.isEmpty()) {
        if (hour < 1 || hour > 12)
            return {};
        if (ampm == u"AM" && hour == 12)
            hour = 0;
        else if (ampm == u"PM" && hour != 12)
            hour += 12;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // The patterns check only the digit counts; values such as month 13, February 30 or 24:00 are
    // turned away here.
    if (!date.isValid() || !time.isValid())
        return {};
    if (secondsGiven)
        *secondsGiven = seconds;
    return QDateTime(date, time);
}

}  // namespace Outlook::detail
