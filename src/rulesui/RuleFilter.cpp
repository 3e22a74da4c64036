/*
 * Turns the rules list's filter into a parameterised SQL condition and reads the matching rules.
 * RuleFilterCondition wraps each criterion in brackets and joins them, while the typed values go
 * into a separate list in the order of their ? marks. ReadListedRules runs that condition over
 * Rules joined to RuleActions and folds the joined rows back into one RULE per rule, which works
 * only because the sort keeps a rule's rows together. The remaining functions supply the wording
 * and the choices for the dialog.
 */
#include "rulesui/RuleFilter.h"

#include "platform/err/Err.h"
#include "platform/jet/Recordset.h"
#include "store/classRulesDatabase.h"

namespace {

// The column each text field filters; the only texts that ever name a column in a filter.
QString FieldColumn(RuleCriterion::Field field)
{
    switch (field) {
    case RuleCriterion::SentFrom: return QStringLiteral("Rules.FromEmail");
    case RuleCriterion::ReceivedBy: return QStringLiteral("Rules.ToEmail");
    case RuleCriterion::FolderName: return QStringLiteral("RuleActions.TargetFolder");
    case RuleCriterion::RuleName: return QStringLiteral("Rules.RuleName");
    case RuleCriterion::EmailSubject: return QStringLiteral("Rules.SubjectContains");
    case RuleCriterion::EmailBody: return QStringLiteral("Rules.BodyContains");
    case RuleCriterion::Enabled: return QStringLiteral("Rules.Enabled");
    }
    return {};
}

// A LIKE pattern that matches any text holding value: each wildcard or bracket of the value is
// made a one-character set, which the pattern language reads as that character itself.
QString ContainsPattern(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 2);
    escaped += QLatin1Char('%');
    for (QChar c : value) {
        // The value 50%_off becomes %50[%][_]off%, so only the outer two percent signs act as
        // wildcards. An empty value gives %%.
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('%') || c == QLatin1Char('_')
            || c == QLatin1Char('#') || c == QLatin1Char('?') || c == QLatin1Char('*'))
            escaped += QLatin1Char('[') + c + QLatin1Char(']');
        else
            escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

// Appends at most one value, exactly when the returned text holds a ?, so the marks and the list
// stay in step. Text and value must change together here.
QString CriterionCondition(const RuleCriterion& c, QVariantList& values)
{
    // Takes no value: No gives FALSE and every other comparison, even the default IsExactly, gives
    // TRUE.
    if (c.field == RuleCriterion::Enabled)
        return QStringLiteral("Rules.Enabled=") + (c.comparison == RuleCriterion::No ? QStringLiteral("FALSE")
                                                                                      : QStringLiteral("TRUE"));
    QString test;
    if (c.comparison == RuleCriterion::Contains) {
        test = QStringLiteral(" LIKE ?");
        values.append(ContainsPattern(c.value));
    } else {
        test = QStringLiteral("=?");
        values.append(c.value);
    }
    // The subquery picks rules rather than joined rows. A plain test on RuleActions.TargetFolder
    // in the outer WHERE would drop the rule's other action rows, and the rule would be listed
    // with only its matching slots.
    if (c.field == RuleCriterion::FolderName)
        return QStringLiteral("Rules.ID IN (SELECT RuleActions.RuleID FROM RuleActions WHERE ") + FieldColumn(c.field)
               + test + QLatin1Char(')');
    return FieldColumn(c.field) + test;
}

}  // namespace

// The order must follow RuleCriterion::Field, because RuleCriterionText uses the enum value as an
// index into this list.
QStringList RuleFilterFieldNames()
{
    return {QStringLiteral("Sent from"),   QStringLiteral("Received by"),   QStringLiteral("Folder name"),
            QStringLiteral("Rule name"),   QStringLiteral("Email subject"), QStringLiteral("Email body"),
            QStringLiteral("Enabled")};
}

QList<RuleCriterion::Comparison> RuleFilterComparisons(RuleCriterion::Field field)
{
    if (field == RuleCriterion::Enabled)
        return {RuleCriterion::Yes, RuleCriterion::No};
    return {RuleCriterion::IsExactly, RuleCriterion::Contains};
}

QString RuleFilterComparisonName(RuleCriterion::Comparison comparison)
{
    switch (comparison) {
    case RuleCriterion::IsExactly: return QStringLiteral("is (exactly)");
    case RuleCriterion::Contains: return QStringLiteral("contains");
    case RuleCriterion::Yes: return QStringLiteral("yes");
    case RuleCriterion::No: return QStringLiteral("no");
    }
    return QStringLiteral("unknown comparison");
}

QString RuleCriterionText(const RuleCriterion& c)
{
    if (c.field == RuleCriterion::Enabled)
        return c.comparison == RuleCriterion::No ? QStringLiteral("Rule is not enabled") : QStringLiteral("Rule is enabled");
    // For example, EmailSubject with Contains and invoice reads: Email subject contains 'invoice'.
    // This is display text, so the value is shown as typed, without pattern escaping.
    return RuleFilterFieldNames().value(c.field) + QLatin1Char(' ') + RuleFilterComparisonName(c.comparison)
           + QStringLiteral(" '") + c.value + QLatin1Char('\'');
}

// A sender criterion (exactly ann) and a subject criterion (contains 50%) with matchAll off give
// (Rules.FromEmail=?) OR (Rules.SubjectContains LIKE ?), with ann and %50[%]% appended in that
// order.
QString RuleFilterCondition(const RuleFilter& filter, QVariantList& values)
{
    QStringList parts;
    for (const RuleCriterion& c : filter.criteria)
        parts.append(QLatin1Char('(') + CriterionCondition(c, values) + QLatin1Char(')'));
    return parts.join(filter.matchAll ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

bool ReadListedRules(classRulesDatabase& db, const RuleFilter& filter, const std::function<void(const RULE&)>& add,
                     const std::function<void(int)>& started)
{
    QVariantList values;
    const QString condition = RuleFilterCondition(filter, values);
    // Every rule once, its action rows (if any) on consecutive rows in their stored order.
    const QString sql = QStringLiteral("SELECT * FROM Rules LEFT JOIN RuleActions ON RuleActions.RuleID=Rules.ID")
                        + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition)
                        + QStringLiteral(" ORDER BY Rules.Priority ASC, Rules.ID ASC, RuleActions.ID ASC;");
    Jet::RecordsetPtr rs = db.GetRS(sql, values);
    if (!rs)
        return false;
    // The count is of joined rows, so a rule with three action rows counts three times and the
    // number can exceed the calls to add.
    if (started)
        started(rs->RecordCount());
    RULE current;
    bool holding = false;
    for (; !rs->Eof(); rs->MoveNext()) {
        RULE row = db.ReadRuleFromCurrentRecord(rs);
        // A rule without action rows still yields one row from the left join; its action ID is
        // then below 1.
        const bool hasAction = row.action.ID.value(0) >= 1;
        // Comparing with the held rule alone is enough, since sorting by Priority and then
        // Rules.ID puts all rows of a rule next to each other.
        if (holding && row.ID == current.ID) {
            if (hasAction) {
                RULEACTIONS& a = current.action;
                const int32_t i = a.ActionCount;
                // The slots must grow before index i is written: with ActionCount 1, i is 1 and
                // two slots are needed.
                a.ResizeSlots(i + 1);
                a.ActionCount = i + 1;
                a.ID[i] = row.action.ID[0];
                a.Copy[i] = row.action.Copy[0];
                a.TargetFolder[i] = row.action.TargetFolder[0];
                a.ForwardTo[i] = row.action.ForwardTo[0];
                a.MarkAsRead[i] = row.action.MarkAsRead[0];
                a.ChangeImportanceTo[i] = row.action.ChangeImportanceTo[0];
                a.AutoReply[i] = row.action.AutoReply[0];
                // Delete is one flag for the whole rule, not a slot, so any row that sets it sets
                // it for the rule.
                a.Delete = a.Delete || row.action.Delete;
            }
            continue;
        }
        if (holding)
            add(current);
        current = row;
        if (!hasAction)
            current.action = RULEACTIONS();
        holding = true;
    }
    // A rule is handed over only when the next one begins, so the last is still held here. With no
    // rows nothing was held and add is not called.
    if (holding)
        add(current);
    rs->Close();
    return true;
}
