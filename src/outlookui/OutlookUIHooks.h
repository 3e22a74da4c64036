#pragma once
#include <QString>

#include "core/Hooks.h"

class classOstrel;

// What the toolbar and its menu open above them: the windows of the host and the rule managers.
// The host wires it (src/host/Wiring.cpp); each body here is what an unwired hook does: the
// least (a window opens nothing).
class OutlookUIHooks
{
public:
    virtual ~OutlookUIHooks() = default;

    // The modal windows of the menu, each made for one showing.
    virtual void ShowImportOutlookRules() {}
    virtual void ShowStatistics(classOstrel& /*ost*/) {}
    virtual void ShowAbout() {}
    virtual void ShowCheckLatest() {}
};
