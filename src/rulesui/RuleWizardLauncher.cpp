/*
 * Builds the default wizard callbacks; each call runs a fresh dialog that lasts until its RULE is
 * returned.
 */
#include "rulesui/RuleWizardLauncher.h"

#include "rulesui/dlgNewRuleOutlookWizard.h"

NewRuleWizardFn DefaultNewRuleWizard()
{
    return [](classRulesDatabase& db) { return dlgNewRuleOutlookWizard().AddRule(db); };
}

EditRuleWizardFn DefaultEditRuleWizard()
{
    return [](const RULE& rule, classRulesDatabase& db) { return dlgNewRuleOutlookWizard().EditRule(rule, db, false); };
}
