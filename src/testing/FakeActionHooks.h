#pragma once
#include <functional>

#include "rules/ActionHooks.h"

// ActionHooks whose members a test sets; an unset member does what the unwired one does.
struct FakeActionHooks : ActionHooks
{
    using Interface = ActionHooks;
    std::function<void(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID)> SendAutoreplyFn;

    void SendAutoreply(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID) override
    {
        if (SendAutoreplyFn)
            SendAutoreplyFn(SourceMessage, TemplateID);
    }
};
