#pragma once
#include <QString>

#include "core/modRuleRecords.h"
#include "junk/IRulesEngine.h"

class classRulesDatabase;
class clsFolderCache;

// What the mail pipeline needs of the rule windows above it. The host wires it
// (src/host/Wiring.cpp).
class PipelineHooks
{
public:
    virtual ~PipelineHooks() = default;

    // The rule wizard, modal and owned by the mail client's main window: stores the rule through
    // the database when the user finishes, and returns the rule as the wizard left it. Unwired, the
    // rule comes back unchanged, as when the user cancels.
    virtual RULE EditRule(const RULE& rule, classRulesDatabase& /*db*/) { return rule; }

    // The program's engine (gEngine), null while there is none. Unwired: none.
    virtual IRulesEngine* Engine() { return nullptr; }

    // The engine's folder cache, asked at each use since it lives only from the engine's start-up
    // to its shut-down; null without an engine.
    clsFolderCache* FolderCache()
    {
        const IRulesEngine* engine = Engine();
        return engine ? engine->ostFolderCache() : nullptr;
    }
};
