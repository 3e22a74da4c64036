#pragma once
#include <QString>

#include "core/Hooks.h"

class classOstrel;

// What the toolbar and its menu open above them: the folder picker and the windows of the
// pipeline, the host and the rule managers. The
// host wires it (src/host/Wiring.cpp); each body here is what an unwired hook does: the least
// (a picker answers as if cancelled, a window opens nothing).
class OutlookUIHooks
{
public:
    virtual ~OutlookUIHooks() = default;

    // The folder picker, modal, starting from sFilter (a path or a search text): the chosen
    // folder's path, or empty text when cancelled.
    virtual QString FindFolder(const QString& /*sFilter*/) { return {}; }

    // The modal windows of the menu, each made for one showing.
    virtual void ShowRunRules(classOstrel& /*ost*/) {}
    virtual void ShowImportOutlookRules() {}
    virtual void ShowStatistics(classOstrel& /*ost*/) {}
    virtual void ShowAbout() {}
    virtual void ShowCheckLatest() {}
};
