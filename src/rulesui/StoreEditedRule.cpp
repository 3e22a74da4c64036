/*
 * Saves an edited rule through the database and announces success on one shared notice object. On
 * refusal it reads the rule again, to tell a deleted rule from a rejected change. A separate check
 * holds a text against the length limit.
 */
#include "rulesui/StoreEditedRule.h"

#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"

StoredRuleNotices& StoredRuleNotices::Instance()
{
    static StoredRuleNotices notices;
    return notices;
}

bool StoreEditedRule(classRulesDatabase& db, RULE& rule)
{
    if (db.AddUpdateRule(rule)) {
        emit StoredRuleNotices::Instance().RuleStored(rule.ID);
        return true;
    }
    if (rule.ID < 1)
        return false;  // a new rule: the database has said so itself
    // A record that comes back with an ID below 1 means the rule is gone; the caller's record then
    // keeps its edits, as there is no stored version to put in its place.
    const RULE stored = db.GetRule(rule.ID);
    if (stored.ID < 1) {
        MsgBox(QStringLiteral("This rule no longer exists; it may have been deleted elsewhere."), vbOKOnly | vbExclamation,
               QStringLiteral("Rule not found"));
        return false;
    }
    MsgBox(QStringLiteral("The change was not saved: the rules database refused it (the log says why).\r\n\r\n"
                          "The rule is shown as it is stored."),
           vbOKOnly | vbExclamation, QStringLiteral("Rule not saved"));
    rule = stored;
    return false;
}

bool FitsRuleText(const QString& value)
{
    // A text of 255 characters still fits; one of 256 is refused.
    if (value.size() <= kRuleTextLength)
        return true;
    MsgBox(QStringLiteral("This value is %1 characters long; a rule keeps at most %2 characters.\r\n\r\n"
                          "Nothing was changed.")
               .arg(value.size())
               .arg(kRuleTextLength),
           vbOKOnly | vbExclamation, QStringLiteral("Value too long"));
    return false;
}
