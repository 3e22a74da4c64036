// The junk-mail filter's commands of the add-in object.
#include "core/modGlobals.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "junk/windows/dlgBuildSpamDatabase.h"
#include "junk/MarkLikelySpam.h"
#include "junk/windows/dlgSpamCheck.h"
#include "junk/windows/dlgSpamHeaders.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"

void Connect::BuildSpamDatabase()
{
    Err::Attempt guard;
    if (gEngine)
        dlgBuildSpamDatabase(gEngine->SpamFilter(), gEngine->ostFolderCache()).ShowModal();
}

void Connect::CheckSelectionForSpam()
{
    Err::Attempt guard;
    if (!gEngine || !gOutlook)
        return;
    const Outlook::ExplorerPtr explorer = gOutlook->ActiveExplorer();
    const Outlook::SelectionPtr selection = explorer ? explorer->Selection() : nullptr;
    const int32_t count = selection ? selection->Count() : 0;
    for (int32_t i = 1; i <= count; ++i) {
        const Outlook::ItemPtr item = selection->Item(i);
        if (!item || item->TypeName() != QLatin1String("MailItem"))
            continue;
        // Modeless and deleted when closed: one window per item.
        auto* window = new dlgSpamCheck(gEngine->SpamFilter(),
                                        [](const Outlook::ItemPtr& theItem) {
                                            return gEngine && gEngine->IsJunkSenderMsg(theItem);
                                        });
        window->ShowSpamInfo(item);
    }
}

void Connect::EditBlockedSenders()
{
    Err::Attempt guard;
    if (gEngine)
        gEngine->EditBlockedSenders();
}

void Connect::EditSpamHeaders()
{
    Err::Attempt guard;
    if (gEngine && gEngine->SpamFilter())
        dlgSpamHeaders(*gEngine->SpamFilter()).EditSpamHeaders();
}

void Connect::MarkLikelySpam()
{
    Err::Attempt guard;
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
        gEngine->setSpamEngineEnabled(bValue);
}
