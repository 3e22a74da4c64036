/*
 * Fills the engine's hooks with functions that make and use the global auto-reply and toolbar
 * objects. Registering makes neither of them: each is made when its create hook runs, and a
 * repeated call replaces the earlier one.
 */
#include "outlookui/OutlookUiServices.h"

#include "engine/EngineServices.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/clsOutlookUI.h"
#include "outlookui/modOutlookUIGlobals.h"

void RegisterOutlookUiServices()
{
    EngineServices::CreateAutoReply = [] {
        delete gAutoReply;
        gAutoReply = new classAutoReply();
    };
    EngineServices::SendAutoreply = [](const Outlook::ItemPtr& SourceMessage, int32_t TemplateID) {
        // Before creation and after release a send request does nothing.
        if (gAutoReply)
            gAutoReply->SendAutoreply(SourceMessage, TemplateID);
    };
    EngineServices::CreateOutlookUI = [] {
        delete gOutlookUI;
        gOutlookUI = new clsOutlookUI();
        gOutlookUI->CreateUI();
    };
}

void ReleaseOutlookUiObjects()
{
    delete gAutoReply;
    gAutoReply = nullptr;
    delete gOutlookUI;
    gOutlookUI = nullptr;
}
