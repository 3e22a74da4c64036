// The mail tools' commands of the add-in object.
#include "core/modGlobals.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "outlookui/dlgAddAutoreply.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/err/Err.h"

// Hands the mail tools' commands on to the template picker or the engine, and does nothing when
// the global object a command needs is missing.
void Connect::ManageAutoreplyTemplates()
{
    Err::Attempt guard;
    if (!gAutoReply)
        return;
    QString current;
    // The picker's answer is discarded here.
    dlgAddAutoreply().GetAutoReplyTemplate(current);
}

void Connect::ManageRules()
{
    Err::Attempt guard;
    if (gEngine)
        gEngine->ManageOutlookStyle();
}

void Connect::ManageRuleGroups()
{
    Err::Attempt guard;
    if (gEngine)
        gEngine->ManageRuleGroups();
}
