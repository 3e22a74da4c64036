#pragma once
#include <functional>

#include "core/modRuleRecords.h"

class classRulesDatabase;

// How the rule managers ask for a new rule and for a changed rule: the wizard stores the rule
// itself and returns it (a new rule with an ID below 1 when the user cancelled; an edited rule as
// the user left it). Windows hold these as members so tests can answer them.
using NewRuleWizardFn = std::function<RULE(classRulesDatabase& db)>;
using EditRuleWizardFn = std::function<RULE(const RULE& rule, classRulesDatabase& db)>;

NewRuleWizardFn DefaultNewRuleWizard();
EditRuleWizardFn DefaultEditRuleWizard();
