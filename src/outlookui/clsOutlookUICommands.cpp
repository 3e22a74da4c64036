// The toolbar's filing, rule and junk-mail commands and the menu's commands.
#include "outlookui/clsOutlookUI.h"

#include "controls/dlgFindFolder.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "core/modRegistrySettings.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/dlgBuildSpamDatabase.h"
#include "junk/windows/dlgSpamCheck.h"
#include "outlookui/OutlookUIHooks.h"
#include "outlookui/dlgRenameAttachments.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "pipeline/frmRunRules.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "platform/win/Shell.h"
#include "store/classRulesDatabase.h"

#include <QUrl>

using namespace Outlook;

namespace {

// Answers the clicks on the toolbar and menu: a handler reads the selection in the explorer, picks
// out the mail items and hands them to gEngine, the spam filter or a window. The filing and rule
// commands first have the engine make a rule, then run the same message through it, so that the
// new rule applies at once. Processing fills a queue through an analyser and drains it in slices;
// both are members that later clicks use again. Marking as spam trains the filter and ends in that
// same processing, while recovering from spam moves the messages to the Inbox. Selections are
// numbered from 1.
bool isMailItem(const ItemPtr& item) { return item && item->TypeName() == QLatin1String("MailItem"); }

// Null when the application is not set, so callers test the result before asking it for a default
// folder.
NameSpacePtr mapi() { return gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : nullptr; }

}  // namespace

// Asks the application for its active explorer at the moment of the call, where the filing
// commands use the explorer kept in m_myOlExplorer. Null means no application or no explorer, and
// callers treat it like an empty selection.
SelectionPtr clsOutlookUI::ActiveSelection() const
{
    const ExplorerPtr explorer = gOutlook ? gOutlook->ActiveExplorer() : nullptr;
    return explorer ? explorer->Selection() : nullptr;
}

// Compares entry IDs, not names, so the answer does not depend on what the folder is called. If
// either folder is missing the answer is false, and the message is then filed as incoming.
bool clsOutlookUI::IsInDefaultSentItems(const ExplorerPtr& explorer) const
{
    Err::Attempt attempt;  // a folder that cannot be read counts as not Sent Items
    const MAPIFolderPtr current = explorer ? explorer->CurrentFolder() : nullptr;
    const NameSpacePtr ns = mapi();
    const MAPIFolderPtr sent = ns ? ns->GetDefaultFolder(olFolderSentMail) : nullptr;
    return current && sent && current->EntryID() == sent->EntryID();
}

// Runs the message through the engine after CreateFileRule, so that the rule just made can move
// it. The direction must be the one the rule was made with. Incoming mail takes the current spam
// engine setting along; sent mail has no such argument.
void clsOutlookUI::ProcessFiled(const ItemPtr& item, bool outgoing)
{
    if (!gEngine)
        return;
    if (outgoing)
        gEngine->ProcessSentItem(item, false, false);
    else
        gEngine->ProcessIncomingItem(item, gEngine->SpamEngineEnabled(), false, false);
}

// ---- Filing ----

void clsOutlookUI::tbtnFile_Click()
{
    Err::Attempt guard;
    const QString target = m_tbtnFile ? m_tbtnFile->Tag() : QString();
    // The button itself carries the suggestion: its tag is the target folder, and the caption
    // "N/A" stands for none. Either sign is enough to stop, before the selection is looked at.
    if (target.isEmpty() || !m_tbtnFile || m_tbtnFile->Caption() == QLatin1String("N/A")) {
        log(QStringLiteral("OutlookUI->File: No path to quick file to"), 4);
        return;
    }
    const SelectionPtr selection = m_myOlExplorer ? m_myOlExplorer->Selection() : nullptr;
    const int32_t count = selection ? selection->Count() : 0;
    // A quick file rule is made from a single message, so none and several are both turned away,
    // with the count in the log. A missing selection counts as 0. The test also makes Item(1)
    // valid below.
    if (count != 1) {
        log(QStringLiteral("OutlookUI->File: Selected items not equal to one (%1)").arg(count), 4);
        return;
    }
    const ItemPtr item = selection->Item(1);
    if (!isMailItem(item))
        return;
    // Taken once and used for both the rule and the run, so that the two agree on the direction.
    const bool outgoing = IsInDefaultSentItems(m_myOlExplorer);
    log(QStringLiteral("OutlookUI->File: Creating quick file rule, target folder ") + target, 4);
    if (gEngine)
        gEngine->CreateFileRule(item, target, outgoing);
    // Comes after CreateFileRule: run before it, the message would meet only the older rules and
    // stay unfiled by this one.
    ProcessFiled(item, outgoing);
    if (Err::Failed())
        logError(QStringLiteral("OutlookUI->File"));
}

// Does what tbtnFile_Click does, but takes the target from the folder picker instead of the
// button's tag.
void clsOutlookUI::tbtnFileOther_Click()
{
    Err::Attempt guard;
    const SelectionPtr selection = m_myOlExplorer ? m_myOlExplorer->Selection() : nullptr;
    const int32_t count = selection ? selection->Count() : 0;
    if (count != 1) {
        log(QStringLiteral("OutlookUI->FileOther: Selected items not equal to one (%1)").arg(count), 4);
        return;
    }
    const ItemPtr item = selection->Item(1);
    if (!isMailItem(item))
        return;
    const bool outgoing = IsInDefaultSentItems(m_myOlExplorer);
    // The picker opens after the checks on count and type, so a click with two messages or with a
    // meeting selected shows no window. An empty path means that no folder was chosen, and the
    // command ends without a rule or a log entry.
    const QString target = dlgFindFolder(EngineFolderCache()).FindFolder(QString());
    if (target.isEmpty())
        return;
    log(QStringLiteral("OutlookUI->FileOther: Creating quick file rule, target folder ") + target, 4);
    if (gEngine)
        gEngine->CreateFileRule(item, target, outgoing);
    ProcessFiled(item, outgoing);
    if (Err::Failed())
        logError(QStringLiteral("OutlookUI->FileOther"));
}

// ---- Rules ----

void clsOutlookUI::tbtnCreateRule_Click() { CreateRuleFromSelection(true); }

// Makes a rule from each selected mail item and runs it on that item at once. Unlike the filing
// commands it accepts several items, and it tells the user about reports and other kinds instead
// of passing over them.
void clsOutlookUI::CreateRuleFromSelection(bool isMove)
{
    Err::Attempt guard;
    // The engine takes the action as a number: 1 for a move, 2 otherwise. The toolbar button
    // passes true and so asks for 1.
    const int16_t action = isMove ? 1 : 2;
    const ExplorerPtr explorer = gOutlook ? gOutlook->ActiveExplorer() : nullptr;
    bool outgoing = false;
    {
        // This inner scope keeps trouble in reading the folder apart from the rest of the command;
        // outgoing then keeps its false and the rules are made for incoming mail.
        Err::Attempt folder;
        const MAPIFolderPtr current = explorer ? explorer->CurrentFolder() : nullptr;
        outgoing = current && current->Name() == QLatin1String("Sent Items");
    }
    const SelectionPtr selection = explorer ? explorer->Selection() : nullptr;
    if (!selection)
        return;
    for (int32_t i = 1; i <= selection->Count(); ++i) {
        Err::Attempt step;  // one item's failure never stops the loop
        const ItemPtr item = selection->Item(i);
        const QString type = item ? item->TypeName() : QString();
        if (type == QLatin1String("ReportItem")) {
            MsgBox(QStringLiteral("Cannot create rules for reports."), vbOKOnly | vbExclamation, QStringLiteral("Error"));
        } else if (type == QLatin1String("MailItem")) {
            // Without an engine mail items are passed over silently, while the boxes for other
            // kinds still appear.
            if (!gEngine)
                continue;
            // The last argument means incoming, hence the negation. The rule is added before the
            // item is processed, so that this run can already apply it.
            gEngine->AddRule(item, action, !outgoing);
            if (outgoing)
                gEngine->ProcessSentItem(item, false, false);
            else
                gEngine->ProcessIncomingItem(item, false, false, false);
        } else {
            // An item that could not be read has an empty type and ends up here too; the box then
            // names no type.
            MsgBox(QStringLiteral("Unknown item type: ") + type, vbOKOnly | vbExclamation, QStringLiteral("Error"));
        }
    }
}

void clsOutlookUI::tbtnManageRules_Click()
{
    Err::Attempt guard;  // anything left over is dropped
    // The option lives in the rules database, so without an engine or a database the standard
    // window is chosen.
    const bool groups = gEngine && gEngine->RulesDatabase()
                        && ReadOption(*gEngine->RulesDatabase(), kOptionToolbarShowManageGroups);
    if (groups) {
        log(QStringLiteral("OutlookUI->TBManageRules: group window activate"), 4);
        if (gEngine)
            gEngine->ManageRuleGroups();
    } else {
        log(QStringLiteral("OutlookUI->TBManageRules: standard window activate"), 4);
        if (gEngine)
            gEngine->ManageOutlookStyle();
    }
}

// ---- Processing and junk mail ----

void clsOutlookUI::tbtnProcessItem_Click()
{
    // Works in two stages: the analyser puts the work for the selected mail into the queue, then
    // the queue is drained. Yielding between items and between slices keeps the client responding
    // during a long run.
    Err::Attempt guard;
    if (!gEngine)
        return;
    // Made on the first click and kept. Replacing the queue on every click would take it away from
    // a run that is waiting in its yield.
    if (!m_queue)
        m_queue = std::make_unique<clsQueue>();
    if (!m_analyser)
        m_analyser = std::make_unique<clsMessageAnalyser>();
    classRulesDatabase* db = gEngine->RulesDatabase();
    m_analyser->Initialise(db);
    // One spam filter for the program: the one the program's own analyser uses.
    m_analyser->InitialiseSpamEngine(gMessageAnalyser ? gMessageAnalyser->SpamEngine() : gEngine->SpamFilter());
    m_queue->Initialise(db);
    // Read once, so that all items of one click are analysed under the same choice. Without a
    // database it is false.
    const bool includeDisabled = db && ReadOption(*db, kOptionToolbarProcessItemIncludesDisabled);

    const SelectionPtr selection = ActiveSelection();
    // The count is fixed before the first yield and bounds the loop whatever happens to the
    // selection meanwhile.
    const int32_t count = selection ? selection->Count() : 0;
    for (int32_t i = 1; i <= count; ++i) {
        {
            // The block around this ends the item's Attempt before m_yield, so that a handler
            // started by the yield does not run inside it.
            Err::Attempt step;  // an item that is no mail item is passed over
            const ItemPtr item = selection->Item(i);
            if (isMailItem(item))
                m_analyser->AnalyseMessage(item, m_queue.get(), includeDisabled);
        }
        m_yield();
    }
    // A second click may run while this one yields; the queue is shared, and each run ends once
    // it is empty.
    while (m_queue && m_queue->ItemCount() > 0) {
        // Handles a limited slice, so that the yield gets its turn. The loop ends on the item
        // count alone, so Process has to take finished items off the queue.
        m_queue->Process(200);
        m_yield();
    }
}

namespace {

// Trains one item and writes the training to the tables at once. The item's mark is held until
// the tables hold its tokens: a client killed before the save leaves the item unmarked, so that
// marking it again trains it.
void TrainAndSave(clsSpamFilter& filter, const ItemPtr& item, bool good)
{
    // Must come before the training, because the mark is set in the course of adding the message.
    filter.HoldMarks(true);
    if (good)
        filter.AddGoodMessage(item);
    else
        filter.AddBadMessage(item);
    // Held marks count as well as unsaved training: a message that brings a mark but no new
    // training still gets its save before the hold is lifted. With neither, the tables are not
    // written.
    if (filter.HasUnsavedTraining() || filter.HeldMarkCount() > 0)
        filter.SaveTokenDatabase();
    // Lifted last: before the save it would let the mark get ahead of the tokens.
    filter.HoldMarks(false);
}

}  // namespace

// Trains the filter on the selected mail, then processes the same selection. With nothing selected
// the return leaves the whole handler, so no processing follows either.
void clsOutlookUI::tbtnMarkAsSpam_Click()
{
    {
        Err::Attempt guard;
        const SelectionPtr selection = ActiveSelection();
        if (!selection || selection->Count() < 1)
            return;
        clsSpamFilter* filter = gEngine ? gEngine->SpamFilter() : nullptr;
        for (int32_t i = 1; i <= selection->Count(); ++i) {
            // Each item is trained and saved in its own step. With three messages there are up to
            // three saves, and a failure or kill at the second does not undo the first.
            Err::Attempt step;
            const ItemPtr item = selection->Item(i);
            if (isMailItem(item) && filter)
                TrainAndSave(*filter, item, false);
        }
    }
    // Stands outside the block, so that the guard above has ended before the processing sets up
    // its own. Training comes first, so the messages are analysed after the filter has learned
    // from them.
    tbtnProcessItem_Click();
}

// Works in two passes. The first trains the messages as good and unblocks their senders; the
// second moves them to the Inbox and processes them. Thus with two messages from one sender, the
// sender is unblocked before either is processed.
void clsOutlookUI::tbtnMarkAsHam_Click()
{
    Err::Attempt guard;
    const SelectionPtr selection = ActiveSelection();
    if (!selection || selection->Count() < 1 || !gEngine)
        return;
    clsSpamFilter* filter = gEngine->SpamFilter();
    for (int32_t i = 1; i <= selection->Count(); ++i) {
        Err::Attempt step;
        const ItemPtr item = selection->Item(i);
        if (!isMailItem(item))
            continue;
        // Without a filter the training is skipped, but the sender is still unblocked and the
        // message still moved.
        if (filter)
            TrainAndSave(*filter, item, true);
        gEngine->RemoveJunkSender(item);
    }
    const NameSpacePtr ns = mapi();
    // Without an Inbox the second pass skips its items; the training and unblocking of the first
    // pass stand.
    const MAPIFolderPtr inbox = ns ? ns->GetDefaultFolder(olFolderInbox) : nullptr;
    for (int32_t i = 1; i <= selection->Count(); ++i) {
        Err::Attempt step;  // a failed move leaves the message where it is, unprocessed
        const ItemPtr item = selection->Item(i);
        if (!isMailItem(item) || !inbox)
            continue;
        // Processing continues with the item that Move returns, which is the message in its new
        // folder; the old reference belongs to the place it left.
        const ItemPtr moved = item->Move(inbox);
        if (moved && !step.Failed())
            gEngine->ProcessIncomingItem(moved, true, false, false);
    }
}

// Opens a window for each selected mail item. Other kinds are passed over without a message.
void clsOutlookUI::tbtnSpamCheck_Click()
{
    Err::Attempt guard;
    const SelectionPtr selection = ActiveSelection();
    const int32_t count = selection ? selection->Count() : 0;
    for (int32_t i = 1; i <= count; ++i) {
        Err::Attempt step;
        const ItemPtr item = selection->Item(i);
        if (!isMailItem(item) || !gEngine)
            continue;
        // Modeless, one window per message; each deletes itself when closed.
        auto* window = new dlgSpamCheck(gEngine->SpamFilter(), [](const ItemPtr& theItem) {
            // Captures nothing and looks gEngine up at each call, because the window outlives this
            // click. Once the engine is gone the answer is false.
            return gEngine && gEngine->IsJunkSenderMsg(theItem);
        });
        window->ShowSpamInfo(item);
    }
}

// ---- Menu commands ----

void clsOutlookUI::mbtnOstrelOutlookStyle_Click()
{
    // The menu has a command for each of the two windows, so the option that tbtnManageRules_Click
    // reads plays no part here.
    Err::Attempt guard;
    log(QStringLiteral("OutlookUI->MBManageRules: standard window activate"), 4);
    if (gEngine)
        gEngine->ManageOutlookStyle();
}

void clsOutlookUI::mbtnOstrelGroupView_Click()
{
    Err::Attempt guard;
    log(QStringLiteral("OutlookUI->MBManageRules: group window activate"), 4);
    if (gEngine)
        gEngine->ManageRuleGroups();
}

void clsOutlookUI::mbtnRunRules_Click()
{
    Err::Attempt guard;
    if (gEngine)
        frmRunRules::RunRules(*gEngine);
}

void clsOutlookUI::mbtnImportRules_Click()
{
    Err::Attempt guard;
    if (gEngine)
        gEngine->ImportRules();
}

void clsOutlookUI::mbtnImportOutlookRules_Click()
{
    Err::Attempt guard;
    hooks<OutlookUIHooks>().ShowImportOutlookRules();
}

void clsOutlookUI::mbtnExportRules_Click()
{
    Err::Attempt guard;
    if (gEngine)
        gEngine->ExportRules();
}

void clsOutlookUI::mbtnSpamSenders_Click()
{
    Err::Attempt guard;
    if (gEngine)
        gEngine->EditBlockedSenders();
}

void clsOutlookUI::mbtnSpamDatabase_Click()
{
    Err::Attempt guard;
    // The window is a temporary that dies at the end of this statement, so ShowModal must not
    // return before the user is done with it.
    if (gEngine)
        dlgBuildSpamDatabase(gEngine->SpamFilter(), gEngine->ostFolderCache()).ShowModal();
}

// Goes through the selected items in order and opens the rename window for mail that has
// attachments.
void clsOutlookUI::mbtnRenameAttachments_Click()
{
    Err::Attempt guard;
    const SelectionPtr selection = ActiveSelection();
    const int32_t count = selection ? selection->Count() : 0;
    // The question is asked only for two or more items, since the count is tested first. No ends
    // the command for all of them, not just for one.
    if (count > 1
        && MsgBox(QStringLiteral("You have selected more than one item.\r\n\r\n"
                                 "Do you wish to rename the attachments on each item?"),
                  vbYesNo | vbQuestion, QStringLiteral("Confirm"))
               == vbNo)
        return;
    for (int32_t i = 1; i <= count; ++i) {
        Err::Attempt step;  // an item that is no mail item never stops the loop
        const ItemPtr item = selection->Item(i);
        if (!isMailItem(item))
            continue;
        // A missing attachment list is treated like an empty one. The box below comes once per
        // bare message: three of them give three boxes.
        const AttachmentsPtr attachments = item->Attachments();
        if (attachments && attachments->Count() >= 1)
            dlgRenameAttachments().RenameAttachments(item);
        else
            MsgBox(QStringLiteral("No attachments found on this item."), vbOKOnly | vbInformation,
                   QStringLiteral("Invalid Request"));
    }
}

void clsOutlookUI::mbtnStatistics_Click()
{
    Err::Attempt guard;
    if (gEngine)
        hooks<OutlookUIHooks>().ShowStatistics(*gEngine);
}

void clsOutlookUI::mbtnOptions_Click()
{
    Err::Attempt guard;
    if (gEngine)
        gEngine->ShowOptions();
}

void clsOutlookUI::mbtnCheckLatest_Click()
{
    Err::Attempt guard;  // any failure is dropped
    hooks<OutlookUIHooks>().ShowCheckLatest();
}

void clsOutlookUI::mbtnAbout_Click()
{
    Err::Attempt guard;
    hooks<OutlookUIHooks>().ShowAbout();
}

// ---- Web pages ----

QString clsOutlookUI::SupportPageAddress(const QString& path)
{
    // The site is a setting. Only a web address with a host is handed to the shell: any other
    // text there (a program, a file, another scheme) must not run or open anything.
    QString site = ReadSettingEitherHive(QStringLiteral("Web"), QStringLiteral("Site")).trimmed();
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    // The tests are made on the joined address, not on the setting alone, so they hold for what is
    // opened. An empty setting leaves just "/documentation", which has no scheme and is refused.
    const QUrl url(site + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url.toString();
}

void clsOutlookUI::OpenWebPage(const QString& path)
{
    Err::Attempt guard;  // a page that cannot be opened shows nothing
    const QString address = SupportPageAddress(path);
    // Empty stands for a setting that is missing and for one that was refused; the log entry reads
    // the same for both.
    if (address.isEmpty()) {
        log(QStringLiteral("OutlookUI->OpenWebPage: no web site set for ") + path, 4);
        return;
    }
    Win::ShellExecute(nullptr, QStringLiteral("open"), address, {}, {}, Win::SW_SHOWNORMAL);
}

// The path must begin with a slash, because SupportPageAddress strips those at the end of the
// site.
void clsOutlookUI::mbtnOstrelSupport_Click() { OpenWebPage(QStringLiteral("/support/forums/")); }

void clsOutlookUI::mbtnOstrelDocs_Click() { OpenWebPage(QStringLiteral("/documentation")); }
