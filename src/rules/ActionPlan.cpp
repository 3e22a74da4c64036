/*
 * Reduces the actions of several rules to one plan for a message. ActionRows flattens the action
 * slots into rows; PlanActions reads those rows together with the same rule list, since each row
 * refers back by index. Path and Missing have to be filled in between the two calls, as ActionRows
 * does not set them.
 */
#include "rules/ActionPlan.h"

#include <algorithm>

#include "rules/RuleActionRunner.h"

namespace {

int32_t actionCount(const RuleActionSet& set) { return std::max<int32_t>(0, set.Actions.ActionCount); }

}  // namespace

QList<ActionRow> ActionRows(const QList<RuleActionSet>& rules)
{
    QList<ActionRow> rows;
    for (int r = 0; r < rules.size(); ++r) {
        const RULEACTIONS& a = rules[r].Actions;
        for (int i = 0; i < actionCount(rules[r]) && a.HasSlot(i); ++i) {
            ActionRow row;
            row.Rule = r;
            row.Slot = i;
            row.Target = a.TargetFolder[i];
            row.Copy = a.Copy[i];
            rows.append(row);
        }
    }
    return rows;
}

ActionPlan PlanActions(const QList<RuleActionSet>& rules, const QList<ActionRow>& rows)
{
    ActionPlan plan;
    plan.FoldersFound = QList<bool>(rules.size(), true);
    bool anyMissing = false;
    for (const ActionRow& row : rows) {
        if (row.Missing) {
            // One missing folder marks the whole rule, even if its other rows were found.
            plan.FoldersFound[row.Rule] = false;
            anyMissing = true;
        }
    }

    int32_t actions = 0;
    bool deleteAsked = false;
    for (const RuleActionSet& set : rules) {
        actions += actionCount(set);
        if (actionCount(set) > 0 && set.Actions.Delete)
            deleteAsked = true;
    }

    for (const ActionRow& row : rows) {
        const RULEACTIONS& a = rules[row.Rule].Actions;
        const QString templateText = a.AutoReply[row.Slot].trimmed();
        if (!templateText.isEmpty())
            plan.AutoReplies.append(templateText);
        if (a.MarkAsRead[row.Slot])
            plan.MarkRead = true;
        if (!a.ChangeImportanceTo[row.Slot].isEmpty())
            plan.ImportanceGiven = true;
        // The last row with a usable code wins; a negative code leaves the earlier value in place.
        if (const int32_t code = RuleActionRunner::ImportanceFromCode(a.ChangeImportanceTo[row.Slot]); code >= 0)
            plan.Importance = code;
        const QString address = a.ForwardTo[row.Slot].trimmed();
        if (!address.isEmpty() && !row.Missing)
            plan.Forwards.append(address);
    }

    auto found = [](const ActionRow& row) { return !row.Target.isEmpty() && !row.Missing; };
    for (int i = 0; i < rows.size(); ++i) {
        // The last move wins. With moves in rows 0 and 2, MoveRow ends as 2 and row 0 is filed as
        // a copy below.
        if (found(rows[i]) && !rows[i].Copy)
            plan.MoveRow = i;
    }
    const QString movePath = plan.MoveRow >= 0 ? rows[plan.MoveRow].Path : QString();
    QStringList named;
    for (int i = 0; i < rows.size(); ++i) {
        if (!found(rows[i]) || i == plan.MoveRow || (plan.MoveRow >= 0 && rows[i].Path == movePath))
            continue;  // the final move files that folder
        // The second value says whether an earlier copy already went to the same path: two rows
        // for one folder give false, then true.
        plan.Copies.append({i, named.contains(rows[i].Path)});
        named.append(rows[i].Path);
    }
    // With any folder missing the original stays where it is: the move turns into a copy and the
    // delete is held back.
    plan.MoveAsCopy = anyMissing && plan.MoveRow >= 0;
    plan.Delete = deleteAsked && !anyMissing;
    plan.DeleteMoved = actions == 1;
    return plan;
}
