#pragma once
#include <functional>

#include "pipeline/PipelineHooks.h"

// PipelineHooks whose members a test sets; an unset member does what the unwired one does.
struct FakePipelineHooks : PipelineHooks
{
    using Interface = PipelineHooks;
    std::function<RULE(const RULE& rule, classRulesDatabase& db)> EditRuleFn;
    IRulesEngine* engine = nullptr;  // what Engine() answers

    RULE EditRule(const RULE& rule, classRulesDatabase& db) override
    {
        return EditRuleFn ? EditRuleFn(rule, db) : PipelineHooks::EditRule(rule, db);
    }
    IRulesEngine* Engine() override { return engine; }
};
