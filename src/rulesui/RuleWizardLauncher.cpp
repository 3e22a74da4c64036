#include "rulesui/RuleWizardLauncher.h"

// Until the wizard is part of this build, New answers "cancelled" and Edit leaves the rule as it is.
NewRuleWizardFn DefaultNewRuleWizard()
{
    return [](classRulesDatabase&) { return RULE(); };
}

EditRuleWizardFn DefaultEditRuleWizard()
{
    return [](const RULE& rule, classRulesDatabase&) { return rule; };
}
