// The junk-mail filter's commands of the add-in object.
#include "core/modGlobals.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "junk/MarkLikelySpam.h"
#include "junk/windows/dlgSpamHeaders.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"

// Passes the junk filter's commands on to the engine, after checking the globals each one needs. A
// command whose engine, filter or client object is missing does nothing.
void Connect::EditSpamHeaders()
{
    Err::Attempt guard;
    if (gEngine && gEngine->SpamFilter())
        dlgSpamHeaders(*gEngine->SpamFilter()).EditSpamHeaders();
}

void Connect::MarkLikelySpam()
{
    Err::Attempt guard;
    // The global qualifier picks the free function; inside this method the bare name finds the
    // method itself.
    if (gEngine && gEngine->SpamFilter() && gOutlook)
        ::MarkLikelySpam(*gEngine->SpamFilter(), gOutlook);
}

bool Connect::SpamEngineEnabled() const
{
    return gEngine && gEngine->SpamEngineEnabled();
}

void Connect::SetSpamEngineEnabled(bool bValue)
{
    Err::Attempt guard;
    if (gEngine)
        gEngine->KeepSpamEngineEnabled(bValue);
}
