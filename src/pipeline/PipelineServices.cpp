/*
 * Holds the rule wizard hook and tests it before calling, since an empty std::function throws when
 * called.
 */
#include "pipeline/PipelineServices.h"

namespace PipelineServices {

std::function<RULE(const RULE& rule, classRulesDatabase& db)> EditRule;

void Reset()
{
    EditRule = nullptr;
}

RULE CallEditRule(const RULE& rule, classRulesDatabase& db)
{
    return EditRule ? EditRule(rule, db) : rule;
}

}  // namespace PipelineServices
