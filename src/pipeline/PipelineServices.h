#pragma once
#include <functional>

#include "core/modRuleRecords.h"

class classRulesDatabase;

// The calls the pipeline makes into the rule windows above it. Those windows sit above the
// pipeline, so it reaches them only through these hooks, which the host wires at start-up.
namespace PipelineServices {

// The rule wizard, modal and owned by the mail client's main window: stores the rule through the
// database when the user finishes, and returns the rule as the wizard left it. Unwired, the rule
// comes back unchanged, as when the user cancels.
extern std::function<RULE(const RULE& rule, classRulesDatabase& db)> EditRule;

// Puts every hook back to its unwired state.
void Reset();

// EditRule, or the rule unchanged when the hook is not wired.
RULE CallEditRule(const RULE& rule, classRulesDatabase& db);

}  // namespace PipelineServices
