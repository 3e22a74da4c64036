#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "core/modRuleRecords.h"

class classRulesDatabase;

// One criterion of a rule filter: a field, how it is compared and the value typed for it.
struct RuleCriterion
{
    enum Field { SentFrom, ReceivedBy, FolderName, RuleName, EmailSubject, EmailBody, Enabled };
    enum Comparison { IsExactly, Contains, Yes, No };

    Field field = SentFrom;
    Comparison comparison = IsExactly;
    QString value;  // the text as typed; unused for Enabled

    bool operator==(const RuleCriterion&) const = default;
};

// The filter of the rules list: criteria joined all by AND (matchAll) or all by OR. It is kept
// as this structure from the filter dialog to the query and never travels as SQL text.
struct RuleFilter
{
    QList<RuleCriterion> criteria;
    bool matchAll = false;

    bool IsEmpty() const { return criteria.isEmpty(); }
    bool operator==(const RuleFilter&) const = default;
};

// The field names offered for filtering, in their order (indexes are RuleCriterion::Field).
QStringList RuleFilterFieldNames();
// The comparisons offered for a field, the first being the default.
QList<RuleCriterion::Comparison> RuleFilterComparisons(RuleCriterion::Field field);
QString RuleFilterComparisonName(RuleCriterion::Comparison comparison);
// The line a criterion shows in the filter dialog's list.
QString RuleCriterionText(const RuleCriterion& criterion);

// The filter as a condition over Rules (empty for no criteria), built only from a fixed list of
// columns; every typed value is appended to values and stands in the text as a ? placeholder.
// "contains" is a LIKE whose pattern has its wildcard characters escaped, so a value matches only
// itself. A folder criterion holds for a rule when any of its action rows matches.
QString RuleFilterCondition(const RuleFilter& filter, QVariantList& values);

// Reads the rules a filter lets through, in priority order, one RULE per rule with all its action
// slots (a rule without action rows has ActionCount 0), handing each to add. The count of rows
// is given to started first. False when the query failed.
bool ReadListedRules(classRulesDatabase& db, const RuleFilter& filter, const std::function<void(const RULE&)>& add,
                     const std::function<void(int)>& started = {});
