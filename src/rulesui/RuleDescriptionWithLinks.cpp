/*
 * Turns a rule into lines of English with links on its values, and converts that text to markup
 * and back. RuleDescriptionPieces writes the header, the conditions, the action slots in use and
 * the closing options into a Writer, whose list is the result. RuleDescriptionWithLinks passes
 * that list to RuleMarkupFromPieces, and RulePiecesFromMarkup does the reverse. Link names tie a
 * piece to its field: Slot builds the names that carry a slot number and SplitLinkName takes them
 * apart.
 */
#include "rulesui/RuleDescriptionWithLinks.h"

#include "core/ErrorTrap.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/err/Err.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSource = QStringLiteral("RichTextBoxLinks-RuleDescriptionWithLinks");

// Collects the pieces, joining neighbouring plain runs.
class Writer
{
public:
    void Text(const QString& text)
    {
        if (text.isEmpty())
            return;
        // RulePiecesFromMarkup joins plain runs in the same way; without this the pieces would not
        // compare equal after a round trip through markup.
        if (!m_pieces.isEmpty() && !m_pieces.last().IsLink())
            m_pieces.last().text += text;
        else
            m_pieces.append({text, {}});
    }
    // A value not chosen yet reads "select".
    void Link(const QString& text, const QString& name) { m_pieces.append({text == kUnsetValue ? QStringLiteral("select") : text, name}); }
    // Moves the list out, so a Writer is finished after this call.
    QList<RuleTextPiece> Take() { return std::move(m_pieces); }

private:
    QList<RuleTextPiece> m_pieces;
};

// Slot("EditMove", 0) gives "EditMove-0".
QString Slot(const char* key, int32_t slot) { return QLatin1String(key) + QLatin1Char('-') + QString::number(slot); }

QString ImportanceWord(const QString& code)
{
    const QString folded = code.toUpper();
    if (folded == QLatin1String("H"))
        return QStringLiteral("high");
    if (folded == QLatin1String("N"))
        return QStringLiteral("normal");
    if (folded == QLatin1String("L"))
        return QStringLiteral("low");
    return code;  // an unknown code is shown as stored
}

// Writes the lines of one slot; a field that is empty or false adds nothing. The caller must keep
// i below SlotCount, since the arrays are read without a check here.
void WriteSlot(Writer& out, const RULEACTIONS& a, int32_t i, const TemplateDescriber& describe)
{
    const QString lineEnd = QStringLiteral("  ") + kCrLf;
    if (!a.TargetFolder.at(i).isEmpty()) {
        // The copy flag only picks the verb: without a target folder it leaves no trace in the
        // text.
        if (a.Copy.at(i))
            out.Link(QStringLiteral("copy"), Slot("EditCopy", i));
        else
            out.Link(QStringLiteral("move"), Slot("EditMove", i));
        out.Text(QStringLiteral(" it to "));
        out.Link(a.TargetFolder.at(i), Slot("TargetFolder", i));
        out.Text(lineEnd);
    }
    if (a.MarkAsRead.at(i)) {
        out.Link(QStringLiteral("and mark as read "), Slot("EditRead", i));
        out.Text(lineEnd);
    }
    if (!a.ChangeImportanceTo.at(i).isEmpty()) {
        out.Text(QStringLiteral("and change to "));
        out.Link(ImportanceWord(a.ChangeImportanceTo.at(i)) + QStringLiteral(" importance"), Slot("EditImportance", i));
        out.Text(lineEnd);
    }
    if (!a.ForwardTo.at(i).isEmpty()) {
        out.Text(QStringLiteral("forward to "));
        out.Link(a.ForwardTo.at(i), Slot("EditForwardTo", i));
        out.Text(lineEnd);
    }
    if (!a.AutoReply.at(i).isEmpty()) {
        out.Text(QStringLiteral("autoreply using template "));
        bool isNumber = false;
        // The whole string must be a number: "12x" fails like "abc".
        const int32_t id = a.AutoReply.at(i).toInt(&isNumber);
        QString description;
        // A template not chosen yet is shown as "select" and is no failure.
        if (!isNumber && a.AutoReply.at(i) != kUnsetValue)
            Err::Raise(Err::TypeMismatch, QStringLiteral("Template identifier is not a number: ") + a.AutoReply.at(i));
        else if (isNumber && describe)
            description = describe(id);
        // The description is still empty for an unset value, a bad number, a missing describer or
        // an unknown template. Passing kUnsetValue then makes Link write "select", so the user
        // still has something to click.
        out.Link(description.isEmpty() ? kUnsetValue : description, Slot("EditAutoreply", i));
        out.Text(lineEnd);
    }
}

// Works in one pass over the input, so the ampersands it writes are not escaped a second time.
QString Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString Unescape(QString text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));  // last, so "&amp;lt;" stays "&lt;"
    return text;
}

}  // namespace

// Splits at the first dash: "EditMove-0" gives "EditMove" and 0, while "EditRead--1" leaves "-1",
// which is negative and so counts as no slot.
RuleLinkName SplitLinkName(const QString& linkName)
{
    RuleLinkName parts;
    const qsizetype dash = linkName.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        parts.key = linkName;
        return parts;
    }
    parts.key = linkName.left(dash);
    // Set before the number is parsed, so a caller can tell a name with a bad slot from a name
    // without one; slot is -1 in both.
    parts.hasSlot = true;
    bool ok = false;
    const int32_t slot = linkName.mid(dash + 1).toInt(&ok);
    parts.slot = ok && slot >= 0 ? slot : -1;
    return parts;
}

QString ProgramTemplateDescription(int32_t ID)
{
    return gAutoReply ? gAutoReply->TemplateDescription(ID) : QString();
}

QList<RuleTextPiece> RuleDescriptionPieces(const RULE& theRule, const TemplateDescriber& describe)
{
    Err::Attempt guard;
    Writer out;
    const QString lineEnd = QStringLiteral("  ") + kCrLf;
    if (!theRule.enabled)
        out.Text(QStringLiteral("Rule is DISABLED") + kCrLf);
    out.Text((theRule.IncomingRule ? QStringLiteral("Apply this rule when the message arrives")
                                   : QStringLiteral("Apply this rule after the message is sent"))
             + kCrLf);

    // The rows point into theRule and are used only during this call. Their order is the order of
    // the lines shown.
    struct Condition
    {
        const QString* value;
        const char* lead;
        const char* name;
    };
    const Condition conditions[] = {
        {&theRule.fromEmail, "  from ", "EditFrom"},
        {&theRule.toEmail, "  to ", "EditTo"},
        {&theRule.SubjectContains, "  if the subject contains ", "EditSubject"},
        {&theRule.BodyContains, "  if the message contains ", "EditBody"},
    };
    for (const auto& c : conditions) {
        // Only an empty value is left out; one that is wanted but unset holds kUnsetValue and gets
        // a line with a "select" link.
        if (c.value->isEmpty())
            continue;
        out.Text(QLatin1String(c.lead));
        out.Link(*c.value, QLatin1String(c.name));
        out.Text(lineEnd);
    }

    // Only slots every action array holds are described.
    const RULEACTIONS& a = theRule.action;
    const int32_t used = std::min(a.ActionCount, a.SlotCount());
    for (int32_t i = 0; i < used; ++i) {
        WriteSlot(out, a, i, describe);
        // Logged slot by slot, so an error from one slot is reported before the next slot can
        // raise its own.
        LogPendingError(kSource);
    }

    // This blank line sets the options for the whole message apart from the slots, and is written
    // even when neither option follows.
    out.Text(kCrLf);
    if (a.Delete) {
        out.Link(QStringLiteral("Delete original message"), QStringLiteral("EditDelete"));
        out.Text(QStringLiteral(" ") + kCrLf);
    }
    if (theRule.StopProcessing) {
        out.Link(QStringLiteral("Do not process any more rules"), QStringLiteral("EditProcess"));
        out.Text(lineEnd);
    }
    LogPendingError(kSource);
    return out.Take();
}

QString RuleDescriptionWithLinks(const RULE& theRule, const TemplateDescriber& describe)
{
    return RuleMarkupFromPieces(RuleDescriptionPieces(theRule, describe));
}

// Link names are escaped like texts, so a quote in a name cannot end the href attribute early.
QString RuleMarkupFromPieces(const QList<RuleTextPiece>& pieces)
{
    QString markup;
    for (const RuleTextPiece& piece : pieces) {
        if (!piece.IsLink()) {
            markup += Escape(piece.text);
            continue;
        }
        markup += QStringLiteral("<a href=\"") + Escape(piece.linkName) + QStringLiteral("\">") + Escape(piece.text)
                  + QStringLiteral("</a>");
    }
    return markup;
}

// Walks from link to link: the text before each becomes a plain piece, then the element itself is
// taken apart. For "x <a href="EditTo">t</a> y" the pieces are "x ", the link "t" and " y".
QList<RuleTextPiece> RulePiecesFromMarkup(const QString& markup)
{
    QList<RuleTextPiece> pieces;
    auto addText = [&pieces](const QString& text) {
        if (text.isEmpty())
            return;
        if (!pieces.isEmpty() && !pieces.last().IsLink())
            pieces.last().text += text;
        else
            pieces.append({text, {}});
    };
    qsizetype at = 0;
    while (at < markup.size()) {
        const qsizetype open = markup.indexOf(QLatin1String("<a"), at, Qt::CaseInsensitive);
        const qsizetype close = open < 0 ? -1 : markup.indexOf(QLatin1String("</a>"), open);
        // Without a complete element ahead, the whole rest is plain text, a stray opening tag
        // included.
        if (open < 0 || close < 0) {
            addText(Unescape(markup.mid(at)));
            break;
        }
        addText(Unescape(markup.mid(at, open - at)));
        // Runs from "<a" up to the end tag, without it. Escaped texts hold no raw "<", so in
        // markup made here the first end tag found is the link's own.
        const QString element = markup.mid(open, close - open);
        QString name;
        const qsizetype href = element.indexOf(QLatin1String("href=\""), 0, Qt::CaseInsensitive);
        if (href >= 0) {
            const qsizetype quote = element.indexOf(QLatin1Char('"'), href + 6);
            // The 6 is the length of href=" and a length of -1 takes the rest of the element when
            // the closing quote is missing.
            name = element.mid(href + 6, quote < 0 ? -1 : quote - href - 6);
        }
        // The first ">" ends the opening tag, as Escape leaves none inside a name.
        const qsizetype tagEnd = element.indexOf(QLatin1Char('>'));
        const QString text = tagEnd < 0 ? QString() : element.mid(tagEnd + 1);
        if (name.isEmpty())
            addText(Unescape(text));  // an element without a name is no link
        else
            pieces.append({Unescape(text), Unescape(name)});
        // Steps over the four characters of the end tag, so each round moves forward and the loop
        // ends.
        at = close + 4;
    }
    return pieces;
}
