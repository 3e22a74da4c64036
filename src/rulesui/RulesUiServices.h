#pragma once

// Wires the engine's rule-window hooks (EngineServices::AddRule, ManageRules, ManageRuleGroups)
// and the rules database's new-group dialog to the windows of this folder. The host calls it at
// start-up; tests that show the windows call it too.
void RegisterRulesUiServices();
