// The English description of a rule with its links: exact wording, and values that cannot forge
// links.
#include <gtest/gtest.h>

#include "rulesui/RuleDescriptionWithLinks.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"

namespace {

// Does not escape, so it fits only expected values without markup characters.
QString Link(const QString& text, const QString& name) { return "<a href=\"" + name + "\">" + text + "</a>"; }

// Knows template 7 alone; any other number gives the empty answer that must read "select".
QString Templates(int32_t id) { return id == 7 ? QStringLiteral("Out of office") : QString(); }

// An empty rule with n action slots, whose arrays can then be indexed from 0 to n - 1.
RULE WithSlots(int n)
{
    RULE rule = NewEmptyRule();
    for (int i = 0; i < n; ++i)
        GrowRuleActions(rule);
    return rule;
}

// One row of the wording test: change is applied to a new empty rule, and lines is the full text
// expected.
struct Case
{
    const char* name;
    std::function<void(RULE&)> change;
    QStringList lines;  // joined with CR LF, each followed by one
};

// Compares whole texts, so a changed space or line break fails too. The empty string in each row
// is the blank line written after the slots.
TEST(RuleDescriptionWithLinksTest, WordingOfEachPart)
{
    const Case cases[] = {
        {"empty rule", [](RULE&) {}, {"Apply this rule when the message arrives", ""}},
        {"disabled outgoing",
         [](RULE& r) {
             r.enabled = false;
             r.IncomingRule = false;
         },
         {"Rule is DISABLED", "Apply this rule after the message is sent", ""}},
        {"conditions in order, unset reads select",
         [](RULE& r) {
             // Assigned in the reverse of the displayed order, to show that the order comes from
             // the description and not from the assignments.
             r.BodyContains = "offer";
             r.SubjectContains = "invoice";
             r.toEmail = "me@x.org";
             r.fromEmail = kUnsetValue;
         },
         {"Apply this rule when the message arrives", "  from " + Link("select", "EditFrom") + "  ",
          "  to " + Link("me@x.org", "EditTo") + "  ", "  if the subject contains " + Link("invoice", "EditSubject") + "  ",
          "  if the message contains " + Link("offer", "EditBody") + "  ", ""}},
        {"a value merely holding the unset text is shown as it is",
         [](RULE& r) { r.fromEmail = "x" + kUnsetValue; },
         {"Apply this rule when the message arrives", "  from " + Link("x#Ost#Unset#", "EditFrom") + "  ", ""}},
        {"worked example: move, read, stop",
         [](RULE& r) {
             r.fromEmail = kUnsetValue;
             r.SubjectContains = "invoice";
             GrowRuleActions(r);
             r.action.TargetFolder[0] = "\\\\Mailbox\\Inbox\\Bills";
             // This link's text ends in a space of its own, and the two spaces of the line end
             // follow outside the link.
             r.action.MarkAsRead[0] = true;
             r.StopProcessing = true;
         },
         {"Apply this rule when the message arrives", "  from " + Link("select", "EditFrom") + "  ",
          "  if the subject contains " + Link("invoice", "EditSubject") + "  ",
          Link("move", "EditMove-0") + " it to " + Link("\\\\Mailbox\\Inbox\\Bills", "TargetFolder-0") + "  ",
          Link("and mark as read ", "EditRead-0") + "  ", "", Link("Do not process any more rules", "EditProcess") + "  "}},
        {"copy to an unset folder; copy with no folder has no line",
         [](RULE& r) {
             GrowRuleActions(r);
             GrowRuleActions(r);
             r.action.Copy[0] = true;
             r.action.TargetFolder[0] = kUnsetValue;
             // Slot 1 has the copy flag but no folder, so no "copy" line may appear for it.
             r.action.Copy[1] = true;
         },
         {"Apply this rule when the message arrives",
          Link("copy", "EditCopy-0") + " it to " + Link("select", "TargetFolder-0") + "  ", ""}},
        {"importance of either case, unknown code as stored",
         [](RULE& r) {
             GrowRuleActions(r);
             GrowRuleActions(r);
             GrowRuleActions(r);
             // Lower case is accepted for a known code, while "Q" is none of the three and is
             // shown unchanged.
             r.action.ChangeImportanceTo[0] = "h";
             r.action.ChangeImportanceTo[1] = "L";
             r.action.ChangeImportanceTo[2] = "Q";
         },
         {"Apply this rule when the message arrives", "and change to " + Link("high importance", "EditImportance-0") + "  ",
          "and change to " + Link("low importance", "EditImportance-1") + "  ",
          "and change to " + Link("Q importance", "EditImportance-2") + "  ", ""}},
        {"forward, auto-reply by description, unknown template reads select",
         [](RULE& r) {
             GrowRuleActions(r);
             GrowRuleActions(r);
             r.action.ForwardTo[0] = "boss@x.org";
             r.action.AutoReply[0] = "7";
             // Templates has no answer for 8, so this slot reads "select" although its number is
             // valid.
             r.action.AutoReply[1] = "8";
         },
         {"Apply this rule when the message arrives", "forward to " + Link("boss@x.org", "EditForwardTo-0") + "  ",
          "autoreply using template " + Link("Out of office", "EditAutoreply-0") + "  ",
          "autoreply using template " + Link("select", "EditAutoreply-1") + "  ", ""}},
        {"delete ends in one space, stop in two",
         [](RULE& r) {
             // There are no slots here, so the blank line comes straight after the header.
             r.action.Delete = true;
             r.StopProcessing = true;
         },
         {"Apply this rule when the message arrives", "", Link("Delete original message", "EditDelete") + " ",
          Link("Do not process any more rules", "EditProcess") + "  "}},
    };
    for (const Case& c : cases) {
        // A new rule for each row keeps one row's changes out of the next.
        RULE rule = NewEmptyRule();
        c.change(rule);
        // The join puts a break between lines and the last one is added here: the empty rule gives
        // its header, a break, an empty line and another break.
        EXPECT_EQ(RuleDescriptionWithLinks(rule, Templates), c.lines.join("\r\n") + "\r\n") << c.name;
    }
}

// A template not chosen yet reads "select" and is no failure; a stored identifier that is no
// number reads "select" too and is logged.
TEST(RuleDescriptionWithLinksTest, ATemplateNotChosenYetReadsSelectAndOnlyANonNumberIsLogged)
{
    // "12x" is included because it begins with digits: a parser that stopped at the first letter
    // would accept it as 12.
    const struct
    {
        QString stored;
        bool logged;
    } cases[] = {{kUnsetValue, false}, {"abc", true}, {"12x", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Created inside the loop, so a line logged for one value is not counted for the next.
        LogCapture log;
        RULE rule = WithSlots(1);
        rule.action.AutoReply[0] = c.stored;
        const QList<RuleTextPiece> pieces = RuleDescriptionPieces(rule, Templates);
        // The link is present even after the error, so a bad identifier does not cost the user the
        // way to choose another.
        EXPECT_TRUE(pieces.contains(RuleTextPiece{"select", "EditAutoreply-0"}));
        const QString lines = log.lines().join('\n');
        // Both the source name and the message are looked for, and for the unset value both must
        // be absent.
        EXPECT_EQ(lines.contains("RichTextBoxLinks-RuleDescriptionWithLinks"), c.logged) << lines.toStdString();
        EXPECT_EQ(lines.contains("Template identifier is not a number"), c.logged) << lines.toStdString();
    }
}

TEST(RuleDescriptionWithLinksTest, SlotsBeyondTheArraysAreNotDescribed)
{
    RULE rule = WithSlots(1);
    // The smaller count wins: min(5, 1) describes slot 0 only.
    rule.action.ActionCount = 5;  // more than the arrays hold
    rule.action.TargetFolder[0] = "Inbox";
    const QString markup = RuleDescriptionWithLinks(rule, Templates);
    EXPECT_TRUE(markup.contains("TargetFolder-0"));
    // A link for slot 1 would have a name ending in "-1".
    EXPECT_FALSE(markup.contains("-1"));
}

// Takes values that look like markup through RuleMarkupFromPieces and back, and expects the very
// same pieces.
TEST(RuleDescriptionWithLinksTest, ValuesHoldingMarkupStayValuesThroughTheMarkup)
{
    RULE rule = WithSlots(1);
    // Unescaped, this value would close its own link and open one named "EditDelete".
    rule.SubjectContains = "a</a><a href=\"EditDelete\">b";
    rule.fromEmail = "\"x\" <x@y.org> & co";
    // Already looks escaped: "&lt;" is written as "&amp;lt;" and must come back as "&lt;", not as
    // "<".
    rule.action.ForwardTo[0] = "&lt;not an entity&gt;";
    const QList<RuleTextPiece> pieces = RuleDescriptionPieces(rule, Templates);
    const QString markup = RuleMarkupFromPieces(pieces);
    EXPECT_FALSE(markup.contains("href=\"EditDelete"));
    // One link each for the sender, the subject and the forward address; the "<a " inside the
    // subject is escaped and does not count.
    EXPECT_EQ(markup.count("<a "), 3);
    EXPECT_EQ(RulePiecesFromMarkup(markup), pieces);
    EXPECT_TRUE(pieces.contains(RuleTextPiece{rule.SubjectContains, "EditSubject"}));
    EXPECT_TRUE(pieces.contains(RuleTextPiece{rule.action.ForwardTo[0], "EditForwardTo-0"}));
}

// Covers text that RuleMarkupFromPieces would not produce, along with a plain sentence that holds
// no link.
TEST(RuleDescriptionWithLinksTest, MarkupNotMadeHereIsReadLeniently)
{
    // Upper-case tags, an element without its end, plain text without links.
    EXPECT_EQ(RulePiecesFromMarkup("x <A HREF=\"EditTo\">t</a> y"),
              (QList<RuleTextPiece>{{"x ", ""}, {"t", "EditTo"}, {" y", ""}}));
    // With no end tag, the opening tag itself stays visible as text and no link is made.
    EXPECT_EQ(RulePiecesFromMarkup("a <a href=\"EditTo\">open"), (QList<RuleTextPiece>{{"a <a href=\"EditTo\">open", ""}}));
    EXPECT_EQ(RulePiecesFromMarkup("Select a rule to see description."),
              (QList<RuleTextPiece>{{"Select a rule to see description.", ""}}));
}

// A slot of -1 occurs both without a dash and with an unusable number, so hasSlot is checked in
// each row to tell the two apart.
TEST(RuleDescriptionWithLinksTest, LinkNamesSplitIntoKeyAndSlot)
{
    const struct
    {
        const char* name;
        const char* key;
        int32_t slot;
        bool hasSlot;
    } cases[] = {
        {"EditFrom", "EditFrom", -1, false},  {"EditMove-0", "EditMove", 0, true},
        {"EditRead-12", "EditRead", 12, true}, {"EditRead--1", "EditRead", -1, true},
        {"EditRead-x", "EditRead", -1, true},
    };
    for (const auto& c : cases) {
        const RuleLinkName parts = SplitLinkName(c.name);
        EXPECT_EQ(parts.key, c.key) << c.name;
        EXPECT_EQ(parts.slot, c.slot) << c.name;
        EXPECT_EQ(parts.hasSlot, c.hasSlot) << c.name;
    }
}

}  // namespace
