// The mail tools' commands of the add-in object.
#include "core/modGlobals.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/dlgAddAutoreply.h"
#include "outlookui/dlgRenameAttachments.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"

void Connect::ArchiveMail()
{
    Err::Attempt guard;
    if (gArchive)
        gArchive->ArchiveCommand();
}

void Connect::RenameSelectedAttachments()
{
    Err::Attempt guard;
    const Outlook::ExplorerPtr explorer = gOutlook ? gOutlook->ActiveExplorer() : nullptr;
    const Outlook::SelectionPtr selection = explorer ? explorer->Selection() : nullptr;
    const int32_t count = selection ? selection->Count() : 0;
    for (int32_t i = 1; i <= count; ++i) {
        const Outlook::ItemPtr item = selection->Item(i);
        if (item && item->TypeName() == QLatin1String("MailItem"))
            dlgRenameAttachments().RenameAttachments(item);
    }
}

void Connect::ManageAutoreplyTemplates()
{
    Err::Attempt guard;
    if (!gAutoReply)
        return;
    QString current;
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
