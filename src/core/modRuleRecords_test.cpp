/*
 * Pins down the rule record helpers: the shape of a new rule, what growing the actions keeps, and
 * which rules validation accepts with which message. Much of it concerns the gap between
 * ActionCount, the slots in use, and the length of the arrays, which is at least one even when no
 * action is used.
 */
#include "core/modRuleRecords.h"

#include <gtest/gtest.h>

namespace {

// Looks at each array by itself, because SlotCount returns the smallest length and would hide an
// array that is too long.
void ExpectSlots(const RULEACTIONS& a, qsizetype n)
{
    EXPECT_EQ(a.ID.size(), n);
    EXPECT_EQ(a.Copy.size(), n);
    EXPECT_EQ(a.TargetFolder.size(), n);
    EXPECT_EQ(a.ForwardTo.size(), n);
    EXPECT_EQ(a.MarkAsRead.size(), n);
    EXPECT_EQ(a.ChangeImportanceTo.size(), n);
    EXPECT_EQ(a.AutoReply.size(), n);
}

}  // namespace

TEST(RuleRecords, EmptyRuleIsIncomingEnabledWithOneUnusedSlot)
{
    const RULE r = NewEmptyRule();
    EXPECT_EQ(r.ID, 0);
    EXPECT_TRUE(r.IncomingRule);
    EXPECT_TRUE(r.enabled);
    EXPECT_FALSE(r.StopProcessing);
    EXPECT_EQ(r.GroupID, 0);
    EXPECT_EQ(r.action.ActionCount, 0);
    EXPECT_FALSE(r.action.Delete);
    ExpectSlots(r.action, 1);
    EXPECT_EQ(r.action.ID[0], 0);
    EXPECT_TRUE(r.action.TargetFolder[0].isEmpty());

    // A plain record starts with every field zero, false or empty (reading a row starts there).
    const RULE zero;
    EXPECT_FALSE(zero.IncomingRule);
    EXPECT_FALSE(zero.enabled);
    ExpectSlots(zero.action, 1);
}

TEST(RuleRecords, GrowKeepsEarlierSlots)
{
    RULE r = NewEmptyRule();
    // Set before the first growth, because going from 0 to 1 replaces the whole action record and
    // has to carry this flag over.
    r.action.Delete = true;
    GrowRuleActions(r);
    EXPECT_EQ(r.action.ActionCount, 1);
    // Still one slot: the first growth puts the slot that already existed into use.
    ExpectSlots(r.action, 1);
    EXPECT_TRUE(r.action.Delete) << "Delete belongs to the record, not to a slot";

    // The second growth takes the other path, which resizes the arrays, so what slot 0 holds must
    // survive and slot 1 must come up empty.
    r.action.TargetFolder[0] = "\\\\Personal Folders\\Invoices";
    r.action.Copy[0] = true;
    r.action.ID[0] = 17;
    GrowRuleActions(r);
    EXPECT_EQ(r.action.ActionCount, 2);
    ExpectSlots(r.action, 2);
    EXPECT_EQ(r.action.TargetFolder[0], "\\\\Personal Folders\\Invoices");
    EXPECT_TRUE(r.action.Copy[0]);
    EXPECT_EQ(r.action.ID[0], 17);
    EXPECT_TRUE(r.action.TargetFolder[1].isEmpty());
    EXPECT_FALSE(r.action.Copy[1]);
    EXPECT_EQ(r.action.ID[1], 0);
}

TEST(RuleRecords, ValidateRule)
{
    // The marker and the messages are spelled out here, so a change to either in the code makes
    // this test fail.
    const QString unset = "#Ost#Unset#";
    const QString unfinished = "You must configure options for any criteria/actions selected.";
    const QString allMail = "This rule will apply to ALL email.";
    const QString noAction = "This rule doesn't do anything - please add at least one action.";

    struct Case
    {
        const char* what;
        QString from, to, subject, body, folder;
        int32_t actions;
        bool deleteFlag;
        bool ok;
        QString message;  // "<kept>" when the caller's text must stay
        // These two have initialisers so that rows which don't need them can leave them out.
        QString forward = {}, reply = {};
    };
    const QString kept = "<kept>";
    // Where a row breaks two rules, the order of the checks shows: an unset folder with no
    // condition gives the "unfinished" message, not the "ALL email" warning.
    const Case cases[] = {
        {"no action", "a@b.c", {}, {}, {}, "\\\\S\\F", 0, false, false, noAction},
        {"delete-only, no slot: refused without a text", "a@b.c", {}, {}, {}, {}, 0, true, false, kept},
        {"unset folder", "a@b.c", {}, {}, {}, unset, 1, false, false, unfinished},
        {"unset folder and no condition", {}, {}, {}, {}, unset, 1, false, false, unfinished},
        {"unset sender", unset, {}, {}, {}, "\\\\S\\F", 1, false, false, unfinished},
        {"unset body", {}, {}, {}, unset, "\\\\S\\F", 1, false, false, unfinished},
        {"sentinel inside a longer text", {}, "x", {}, {}, unset + "x", 1, false, true, kept},
        {"folder and sender", "a@b.c", {}, {}, {}, "\\\\S\\F", 1, false, true, kept},
        {"no condition at all", {}, {}, {}, {}, "\\\\S\\F", 1, false, true, allMail},
        {"unset forward address", "a@b.c", {}, {}, {}, {}, 1, false, false, unfinished, unset},
        {"unset reply template", "a@b.c", {}, {}, {}, {}, 1, false, false, unfinished, {}, unset},
        {"chosen forward and template", "a@b.c", {}, {}, {}, {}, 1, false, true, kept, "x@y.z", "3"},
    };
    for (const Case& c : cases) {
        RULE r = NewEmptyRule();
        r.fromEmail = c.from;
        r.toEmail = c.to;
        r.SubjectContains = c.subject;
        r.BodyContains = c.body;
        r.action.TargetFolder[0] = c.folder;
        // Set directly, without growing, which works because a new rule already has slot 0. With 0
        // the folder in that slot is ignored, as the "no action" row expects.
        r.action.ActionCount = c.actions;
        r.action.Delete = c.deleteFlag;
        r.action.ForwardTo[0] = c.forward;
        r.action.AutoReply[0] = c.reply;
        // Starts with a known text, so an untouched message can be told from one that was set to
        // something else.
        QString message = kept;
        EXPECT_EQ(ValidateRule(r, message), c.ok) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST(RuleRecords, ValidateIgnoresSlotsBeyondTheCount)
{
    RULE r = NewEmptyRule();
    r.fromEmail = "a@b.c";
    GrowRuleActions(r);
    GrowRuleActions(r);
    r.action.TargetFolder[0] = "\\\\S\\F";
    r.action.TargetFolder[1] = "#Ost#Unset#";
    // Puts slot 1, which holds the marker, out of use while the arrays keep two slots.
    r.action.ActionCount = 1;
    QString message;
    EXPECT_TRUE(ValidateRule(r, message));
    EXPECT_TRUE(message.isEmpty());

    // A count larger than the arrays (a damaged record) is not a crash.
    r.action.ActionCount = 9;
    // The check stops at the two slots that exist, but slot 1 is now among them and its unset
    // folder refuses the rule.
    EXPECT_FALSE(ValidateRule(r, message));
}
