/*
 * Builds rule records, keeps their seven parallel action arrays in step and decides whether a rule
 * may be saved. A rule starts with one unused slot, each growth brings one more slot into use for
 * the caller to fill, and validation then looks at the used slots only.
 */
#include "core/modRuleRecords.h"

#include <algorithm>

int32_t RULEACTIONS::SlotCount() const
{
    // Taking the shortest array means an index below the result is valid in all seven, even if
    // their lengths differ.
    const qsizetype n = std::min({ID.size(), Copy.size(), TargetFolder.size(), ForwardTo.size(),
                                  MarkAsRead.size(), ChangeImportanceTo.size(), AutoReply.size()});
    return static_cast<int32_t>(n);
}

void RULEACTIONS::ResizeSlots(int32_t n)
{
    n = std::max<int32_t>(n, 1);
    ID.resize(n, 0);
    Copy.resize(n, false);
    TargetFolder.resize(n);
    ForwardTo.resize(n);
    MarkAsRead.resize(n, false);
    ChangeImportanceTo.resize(n);
    AutoReply.resize(n);
}

bool RULEACTIONS::HasSlot(int32_t i) const
{
    return i >= 0 && i < SlotCount();
}

RULE NewEmptyRule()
{
    RULE rule;
    rule.IncomingRule = true;
    rule.enabled = true;
    return rule;
}

void GrowRuleActions(RULE& rule)
{
    RULEACTIONS& a = rule.action;
    const int32_t old = a.ActionCount;
    a.ActionCount = old + 1;
    if (old <= 0) {
        // Start the arrays anew with one empty slot.
        const bool keepDelete = a.Delete;
        // The reset on the next line overwrites the count and the Delete flag, so both are carried
        // across it.
        const int32_t count = a.ActionCount;
        a = RULEACTIONS();
        a.Delete = keepDelete;
        a.ActionCount = count;
        return;
    }
    a.ResizeSlots(a.ActionCount);
}

bool ValidateRule(const RULE& rule, QString& message)
{
    const RULEACTIONS& a = rule.action;
    if (a.ActionCount <= 0) {
        if (!a.Delete)
            message = QStringLiteral("This rule doesn't do anything - please add at least one action.");
        return false;
    }

    // Only a text equal to the marker as a whole counts as unset; one that merely contains it
    // passes.
    bool unfinished = rule.fromEmail == kUnsetValue || rule.toEmail == kUnsetValue
                      || rule.SubjectContains == kUnsetValue || rule.BodyContains == kUnsetValue;
    // A ticked folder, forward address or reply template not chosen yet leaves the rule unfinished.
    const int32_t used = std::min(a.ActionCount, a.SlotCount());
    for (int32_t i = 0; i < used && !unfinished; ++i)
        unfinished = a.TargetFolder.at(i) == kUnsetValue || a.ForwardTo.at(i) == kUnsetValue
                     || a.AutoReply.at(i) == kUnsetValue;
    if (unfinished) {
        message = QStringLiteral("You must configure options for any criteria/actions selected.");
        return false;
    }

    // This is a warning, not a refusal, so callers must go by the return value and not by whether
    // message was set.
    if (rule.fromEmail.isEmpty() && rule.toEmail.isEmpty() && rule.SubjectContains.isEmpty()
        && rule.BodyContains.isEmpty())
        message = QStringLiteral("This rule will apply to ALL email.");
    return true;
}
