#pragma once
#include <functional>

#include "rules/ActionHooks.h"

// ActionHooks whose members a test sets; an unset member does what the unwired one does.
struct FakeActionHooks : ActionHooks
{
    using Interface = ActionHooks;
    std::function<bool(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID)> SendAutoreplyFn;

    bool SendAutoreply(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID) override
    {
        return !SendAutoreplyFn || SendAutoreplyFn(SourceMessage, TemplateID);
    }
};
