#pragma once
#include <QString>

#include "core/modRuleRecords.h"

// What the rule windows need of the windows beside them that they cannot reach directly. The
// host wires it (src/host/Wiring.cpp).
class RulesUIHooks
{
public:
    virtual ~RulesUIHooks() = default;

    // The auto-reply template chooser, modal, opened on the template with that identifier: the
    // chosen template's identifier, empty text when none is chosen, "#Ost#Cancel#" on Cancel.
    // Unwired: as when cancelled.
    virtual QString GetAutoReplyTemplate(const QString& /*TemplateID*/) { return kCancelValue; }
};
