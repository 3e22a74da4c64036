#pragma once
#include <cstdint>

#include "platform/outlook/OutlookTypes.h"

// What the rule actions need of the mail tools above them: the auto-reply object. The host wires
// it (src/host/Wiring.cpp); unwired, an auto-reply action sends nothing.
class ActionHooks
{
public:
    virtual ~ActionHooks() = default;

    // Answers SourceMessage's sender from the auto-reply template TemplateID; logs its own failures.
    // False when the reply could not be written (the store or the outbox refused the write), with
    // the current error saying why: the message is to be answered when it is next looked at.
    virtual bool SendAutoreply(const Outlook::ItemPtr& /*SourceMessage*/, int32_t /*TemplateID*/) { return true; }
};
