// The plan of the rule actions, worked out from the rules' rows and the folders found, without a
// mail store.
#include "rules/ActionPlan.h"

#include <gtest/gtest.h>

#include "testing/QtPrinters.h"

namespace {

// One action row as a case writes it. Every default stands for "not asked for", so a case sets
// just the fields it is about, and an empty Act is still a row that counts as an action.
struct Act
{
    QString target = {};  // "?name": a folder that cannot be found
    bool copy = false;
    bool read = false;
    QString importance = {};
    QString forward = {};
    QString reply = {};
};

// A rule's rows, plus the delete flag, which belongs to the rule as a whole and not to a row.
struct Rule
{
    QList<Act> acts;
    bool del = false;
};

// Builds the planner's input by hand, with no database. RuleIDs run from 1 in list order.
QList<RuleActionSet> ruleSets(const QList<Rule>& rules)
{
    QList<RuleActionSet> sets;
    int32_t id = 1;
    for (const Rule& r : rules) {
        RuleActionSet set;
        set.RuleID = id++;
        // A rule without acts still gets one slot while ActionCount stays 0, so code that goes by
        // the slots instead of the count would see an action that is not there.
        set.Actions.ResizeSlots(std::max<int32_t>(1, int32_t(r.acts.size())));
        set.Actions.ActionCount = int32_t(r.acts.size());
        set.Actions.Delete = r.del;
        for (int i = 0; i < r.acts.size(); ++i) {
            const Act& a = r.acts[i];
            set.Actions.TargetFolder[i] = a.target;
            set.Actions.Copy[i] = a.copy;
            set.Actions.MarkAsRead[i] = a.read;
            set.Actions.ChangeImportanceTo[i] = a.importance;
            set.Actions.ForwardTo[i] = a.forward;
            set.Actions.AutoReply[i] = a.reply;
        }
        sets << set;
    }
    return sets;
}

// The rows with their lookups: a bare name is a folder of the store "P", so "Filed" and
// "\\P\Filed" are one folder.
QList<ActionRow> lookedUp(const QList<RuleActionSet>& sets)
{
    // ActionRows leaves the lookups blank; the loop fills them as a folder search would, since
    // PlanActions expects Missing and Path to be settled.
    QList<ActionRow> rows = ActionRows(sets);
    for (ActionRow& row : rows) {
        // A missing row keeps its Path empty.
        if (row.Target.startsWith(u'?'))
            row.Missing = true;
        else if (!row.Target.isEmpty())
            row.Path = row.Target.startsWith(QLatin1String("\\\\")) ? row.Target : "\\\\P\\" + row.Target;
    }
    return rows;
}

// The plan in one line, e.g. "copies=0,2r move=3 asCopy delete found=1,0 fwd=a replies=5 read imp=2".
QString describe(const ActionPlan& plan)
{
    QStringList parts;
    QStringList copies;
    // Numbers are row indexes over all rules, and "r" marks a repeat: "0,1r" is row 0 filed and
    // row 1 naming the same folder again.
    for (const ActionPlan::CopyStep& c : plan.Copies)
        copies << QString::number(c.Row) + (c.Repeat ? "r" : "");
    if (!copies.isEmpty())
        parts << "copies=" + copies.join(',');
    if (plan.MoveRow >= 0)
        parts << "move=" + QString::number(plan.MoveRow);
    if (plan.MoveAsCopy)
        parts << "asCopy";
    // DeleteMoved shows only together with Delete, so it leaves no trace in the text when set
    // alone.
    if (plan.Delete)
        parts << (plan.DeleteMoved ? "deleteMoved" : "delete");
    QStringList found;
    for (bool f : plan.FoldersFound)
        found << (f ? "1" : "0");
    // Left out when every rule found its folders; otherwise all rules are listed, as in
    // "found=0,1", to show which one failed.
    if (found.contains("0"))
        parts << "found=" + found.join(',');
    if (!plan.Forwards.isEmpty())
        parts << "fwd=" + plan.Forwards.join(',');
    if (!plan.AutoReplies.isEmpty())
        parts << "replies=" + plan.AutoReplies.join(',');
    if (plan.MarkRead)
        parts << "read";
    // 0 is a real importance (code "L"), so the test is against -1; a code given but unknown
    // prints "imp=?".
    if (plan.Importance >= 0)
        parts << "imp=" + QString::number(plan.Importance);
    else if (plan.ImportanceGiven)
        parts << "imp=?";
    return parts.join(' ');
}

TEST(ActionPlan, FixedOrderWhateverTheRulesOrder)
{
    struct Case
    {
        const char* name;
        QList<Rule> rules;
        QString plan;
    };
    // Rows are numbered across rules: in the third case A is 0, B is 1 and C is 2, so B is the
    // last move and A turns into a copy, giving "copies=0,2 move=1". Delete needs at least one
    // row: an empty Act with del gives "deleteMoved", no Act with del gives an empty plan.
    const QList<Case> cases = {
        {"one move", {{{{.target = "Filed"}}}}, "move=0"},
        {"copy then move", {{{{.target = "Copies", .copy = true}, {.target = "Filed"}}}}, "copies=0 move=1"},
        {"the last move files, earlier moves copy",
         {{{{.target = "A"}}}, {{{.target = "B"}, {.target = "C", .copy = true}}}},
         "copies=0,2 move=1"},
        {"a folder named twice is filed once",
         {{{{.target = "X", .copy = true}, {.target = "\\\\P\\X", .copy = true}, {.target = "Y"}}}},
         "copies=0,1r move=2"},
        {"a copy into the final folder is the move", {{{{.target = "Y", .copy = true}, {.target = "Y"}}}}, "move=1"},
        {"a missing folder keeps the message where it is",
         {{{{.target = "?Gone", .forward = "a@x"}}}, {{{.target = "B", .forward = "b@x"}}, true}},
         "move=1 asCopy found=0,1 fwd=b@x"},
        {"a missing copy folder alone moves nothing", {{{{.target = "?Gone", .copy = true}}}}, "found=0"},
        {"delete alone", {{{{}}, true}}, "deleteMoved"},
        {"move and delete in one action", {{{{.target = "Filed"}}, true}}, "move=0 deleteMoved"},
        {"move and delete by two actions keeps the filed message",
         {{{{.target = "Filed"}, {.read = true}}, true}},
         "move=0 delete read"},
        {"no delete when a folder is missing", {{{{.target = "?Gone"}, {}}, true}}, "found=0"},
        {"marks: read by any, the last importance wins, replies trimmed",
         {{{{.importance = "h", .reply = " 5 "}, {.read = true, .importance = "x"}}},
          {{{.importance = "L", .reply = "7"}}}},
         "replies=5,7 read imp=0"},
        {"an unknown importance code is still given", {{{{.importance = "x"}}}}, "imp=?"},
        {"a rule without actions plans nothing", {{{}, true}, {{}}}, ""},
    };
    for (const Case& c : cases) {
        const QList<RuleActionSet> sets = ruleSets(c.rules);
        // Rows and plan must come from the same sets, because each row points back into them by
        // Rule and Slot.
        EXPECT_EQ(describe(PlanActions(sets, lookedUp(sets))), c.plan) << c.name;
    }
}

TEST(ActionPlan, RowsFollowTheRulesAndStopAtTheirActionCount)
{
    QList<RuleActionSet> sets = ruleSets({{{{.target = "A"}, {.target = "B"}}}, {{{.target = "C"}}}});
    sets[0].Actions.ActionCount = 1;  // the second slot is not an action
    const QList<ActionRow> rows = ActionRows(sets);
    // Stops the test here on a wrong count, as the checks below index both rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Target, "A");
    EXPECT_EQ(rows[1].Rule, 1);
    // Slot starts again at 0 for each rule, though C is the second row overall.
    EXPECT_EQ(rows[1].Slot, 0);
    EXPECT_EQ(rows[1].Target, "C");
}

}  // namespace
