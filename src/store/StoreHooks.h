#pragma once
#include <QString>

#include "core/modRuleRecords.h"

namespace Outlook { class Application; }

// What the rules database and the folder cache need of the windows and the host above them. The
// host wires it (src/host/Wiring.cpp); unwired, both dialogs answer as if cancelled and a client
// reference the folder cache had to replace stays the cache's own.
class StoreHooks
{
public:
    virtual ~StoreHooks() = default;

    // The new-group dialog: returns the name typed (also when empty) and writes the description
    // typed back into GroupDescription, or returns "#Ost#Cancel#" (kCancelValue) when cancelled.
    virtual QString GetNewGroup(QString& /*GroupDescription*/, const QString& /*CurrentName*/) { return kCancelValue; }

    // The text input dialog: the confirmed text, or "#Ost#Cancel#" when cancelled. An empty
    // WindowTitle shows the prompt as the title.
    virtual QString GetInput(const QString& /*InputDescription*/, const QString& /*CurrentValue*/,
                             const QString& /*WindowTitle*/)
    {
        return kCancelValue;
    }

    // The mail client's reference stopped answering and the folder cache took the running
    // client's instead; the host makes it the program's (gOutlook).
    virtual void ClientReplaced(Outlook::Application* /*running*/) {}
};
