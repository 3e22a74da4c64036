// Runs of the direct path over a folder or a list of entries, the check of every rule's folders,
// and the small readers around them.
#include "core/clsDataFile.h"
#include "core/clsLogFile.h"
#include "engine/DirectPath.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Clock.h"
#include "platform/win/TickCount.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

#include <QLineEdit>
#include <QListWidget>

namespace {
// Runs the direct path over queued entries or a whole folder, checks that the folders named by the
// rules exist, and finds folders and messages for such work. ProcessFolder takes a snapshot of the
// items, tries the rules and then the junk check on each mail item, and stamps it with RROst,
// which its own filter looks at in a later run. VerifyRules lends the log a list box while
// VerifyRule looks up each target folder. The mail store, the reported folder names and the last
// message's text are kept in engine members between calls.
const QString kSentItems = QStringLiteral("Sent Items");
}

// Entries for which ProcessIncomingItem returns false are collected in a new list, which replaces
// the queue after the loop, so the list is not changed while it is walked.
void classOstrel::ProcessQueue()
{
    Err::Attempt guard;
    QStringList kept;
    for (int32_t i = 0; i < m_queuedEntryCount && i < m_queuedEntries.size(); ++i) {
        const QString& entry = m_queuedEntries[i];
        const Outlook::ItemPtr item = GetItemFromEntryID(entry);
        if (!ProcessIncomingItem(item, false, false, false))
            kept << entry;
    }
    m_queuedEntries = kept;
    // The count is an int16_t, hence the cap: 40000 cast directly would become -25536, and the
    // loop above would then visit nothing.
    m_queuedEntryCount = int16_t(std::min<qsizetype>(kept.size(), 32767));
}

int32_t classOstrel::ProcessFolder(const Outlook::MAPIFolderPtr& theFolder, bool ForceProcess,
                                   int16_t MaxProcessCount, int32_t MaxProcessTimeMilliseconds)
{
    Err::Attempt guard;
    const uint32_t start = Win::GetTickCount();
    if (!theFolder)
        return 0;

    // The items to visit, taken once: the actions move messages out of the folder meanwhile.
    QList<Outlook::ItemPtr> items;
    if (Outlook::ItemsPtr all = theFolder->Items()) {
        // ForceProcess takes every item; otherwise the filter on RROst, the property stamped
        // below, picks the items.
        Outlook::ItemsPtr chosen = ForceProcess ? all : all->Restrict(QStringLiteral("[RROst] = ") + Outlook::QuoteFilterValue(QString()));
        if (chosen) {
            const int32_t count = chosen->Count();
            // Outlook collections count from 1, so the last index is count itself.
            for (int32_t i = 1; i <= count; ++i) {
                if (Outlook::ItemPtr item = chosen->Item(i))
                    items << item;
            }
        }
    }
    // At most MaxProcessCount mail items; 0 means one, a negative count all of them.
    const qsizetype limit = MaxProcessCount < 0 ? items.size() : std::max<qsizetype>(MaxProcessCount, 1);

    const QString folderName = theFolder->Name();
    const bool sentItems = folderName == kSentItems;
    // Must come before the loop: the direction is set once on the direct path object and holds for
    // every ProcessItem call of this run.
    m_direct->SetIncoming(!sentItems);
    int32_t processed = 0;
    // The limits are looked at after each item, so that a run always gets through one.
    auto limitReached = [&] {
        // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x10 it gives 32 ms. A time of 0 or less sets no time limit.
        return processed >= limit ||
               (MaxProcessTimeMilliseconds > 0 && Win::GetTickCount() - start > uint32_t(MaxProcessTimeMilliseconds));
    };
    for (const Outlook::ItemPtr& item : std::as_const(items)) {
        if (item->TypeName() != QLatin1String("MailItem")) {
            // Items that are not mail do not count towards the limit, but the time limit can still
            // end the run among them.
            if (limitReached())
                break;
            continue;
        }
        // The junk check runs only when the rules returned false, and not for sent mail, so an
        // item raises the success count at most once.
        if (m_direct->ProcessItem(item, ForceProcess, false, QString()))
            ++m_rulesProcessedSuccess;
        else if (!sentItems && ProcessJunk(item, false))
            ++m_rulesProcessedSuccess;
        ++processed;
        // The mark lands on the message where it now is; one that left the folder was marked by
        // the direct path before its actions ran.
        if (Outlook::UserPropertiesPtr props = item->UserProperties()) {
            if (Outlook::UserPropertyPtr p = props->Add(QStringLiteral("RROst"), Outlook::olDateTime)) {
                p->SetValue(Win::Now());
                item->Save();
            }
        }
        if (limitReached())
            break;
    }
    if (processed > 1) {
        logLine(QStringLiteral("Ostrel->ProcessFolder: ") + QString::number(processed) +
                    QStringLiteral(" items processed from folder ") + folderName,
                4);
        m_rulesProcessed += processed;
    }
    return processed;
}

void classOstrel::VerifyRules(QListWidget* resultListBox, QLineEdit* StatusTextBox)
{
    Err::Attempt guard;
    if (clsFolderCache* folders = ostFolderCache()) {
        folders->setStatusTextBox(StatusTextBox);
        folders->setShowStatus(true);
    }
    // Kept so that the log's former mirror can be put back at the end; until then the lines
    // VerifyRule logs also appear in the given list box.
    QObject* formerMirror = m_log ? m_log->ListBoxControl() : nullptr;
    if (m_log)
        m_log->setListBoxControl(resultListBox);

    if (Jet::RecordsetPtr rs = m_rulesDatabase->GetRS(QStringLiteral("SELECT * FROM Rules ORDER BY Priority"))) {
        for (; !rs->Eof(); rs->MoveNext()) {
            const RULE rule = m_rulesDatabase->ReadRuleFromCurrentRecord(rs);
            VerifyRule(rule, resultListBox);
        }
        rs->Close();
    }

    if (clsFolderCache* folders = ostFolderCache())
        folders->setShowStatus(false);
    if (StatusTextBox)
        StatusTextBox->clear();
    if (m_log)
        m_log->setListBoxControl(formerMirror);
}

void classOstrel::VerifyRule(const RULE& rule, QListWidget* resultListBox)
{
    Err::Attempt guard;
    (void)resultListBox;  // the log's mirror shows the lines there
    // HasSlot stops the loop when ActionCount is larger than the slots present: a count of 3 with
    // two slots checks only 0 and 1.
    for (int32_t i = 0; i < rule.action.ActionCount && rule.action.HasSlot(i); ++i) {
        const QString target = rule.action.TargetFolder[i];
        if (target.isEmpty())
            continue;  // an action that files nowhere (forward, reply, delete) needs no folder
        clsFolderCache* folders = ostFolderCache();
        // Without a folder cache no folder can be found, so each named target is logged as
        // missing.
        Outlook::MAPIFolderPtr folder = folders ? folders->FindFolder(target) : Outlook::MAPIFolderPtr();
        if (!folder)
            logLine(QStringLiteral("Ostrel->VerifyRule: Folder not found - ") + target + QStringLiteral(" (rule ID = ") +
                        QString::number(rule.ID) + QLatin1Char(')'),
                    0);
    }
}

Outlook::MAPIFolderPtr classOstrel::OpenMailStore()
{
    Err::Attempt guard;
    // The flag is separate from the pointer so that a search that found no store is remembered
    // too, and is not repeated on each call.
    if (m_mailStoreOpen)
        return m_mailStore;
    const Outlook::NameSpacePtr ns = mapiNamespace();
    Outlook::MAPIFolderPtr folder;
    if (ns) {
        if (Outlook::FoldersPtr top = ns->Folders()) {
            // The choice goes by name first, then by position: without "Personal Folders", the
            // second top folder is taken if its name starts with "mailbox" in any case, otherwise
            // the first.
            folder = top->Item(QStringLiteral("Personal Folders"));
            if (!folder) {
                folder = top->Item(2);
                if (!folder || !folder->Name().toUpper().startsWith(QLatin1String("MAILBOX")))
                    folder = top->Item(1);
            }
        }
    }
    m_mailStore = folder;
    m_mailStoreOpen = true;
    return m_mailStore;
}

Outlook::MAPIFolderPtr classOstrel::GetFolderFromPath(const QString& path)
{
    Err::Attempt guard;
    // The path names folders each after a "/": the store's top folder (or a default folder)
    // first, then the folders below it.
    if (!path.startsWith(QLatin1Char('/')))
        return nullptr;
    // "/Inbox/Work" becomes "Inbox" and "Work". A bare "/" gives one empty name, and the result is
    // then the mail store's folder.
    const QStringList names = path.mid(1).split(QLatin1Char('/'));
    Outlook::MAPIFolderPtr folder = OpenMailStore();
    const Outlook::NameSpacePtr ns = mapiNamespace();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (i == 0) {
            // 0 means that the name is not one of the three default folders. The walk then starts
            // at the folder from OpenMailStore, without comparing the first name with that
            // folder's own.
            int32_t defaultFolder = 0;
            if (name == QLatin1String("Inbox"))
                defaultFolder = Outlook::olFolderInbox;
            else if (name == kSentItems)
                defaultFolder = Outlook::olFolderSentMail;
            else if (name == QLatin1String("Drafts"))
                defaultFolder = Outlook::olFolderDrafts;
            if (defaultFolder && ns) {
                if (Outlook::MAPIFolderPtr f = ns->GetDefaultFolder(defaultFolder))
                    folder = f;
            }
            continue;
        }
        // Empty names come from doubled or trailing slashes, so "/Inbox//Work" leads to the same
        // folder as "/Inbox/Work".
        if (!folder || name.isEmpty())
            continue;
        if (Outlook::FoldersPtr sub = folder->Folders()) {
            if (Outlook::MAPIFolderPtr f = sub->Item(name))
                folder = f;
        }
    }
    return folder;
}

void classOstrel::ReportMissingFolder(const QString& folderName, const Outlook::ItemPtr& message, bool remove)
{
    Err::Attempt guard;
    // Forgetting the name lets the folder be reported again if it goes missing later.
    if (remove) {
        m_reportedFolders.removeAll(folderName);
        return;
    }
    // One notice and one log line per folder name, however many messages fail on it, until the
    // name is removed.
    if (m_reportedFolders.contains(folderName))
        return;
    if (message) {
        // The notice is written on a copy, which leaves the user's message as it was. With no
        // message, the folder is still logged and remembered.
        if (Outlook::ItemPtr notice = message->Copy()) {
            notice->SetSubject(QStringLiteral("Rule failed - couldn't locate folder \"") + folderName +
                               QLatin1Char('"'));
            // The subject is read from the original, since the copy's own has just been
            // overwritten.
            notice->SetBody(message->Subject() + QStringLiteral("\r\n\r\n") +
                            QStringLiteral("The above message could not be sorted.  Please check your configuration "
                                           "and the existence of the specified folder."));
            // The mark that tells the system's own notice from mail that only looks like one.
            if (Outlook::UserPropertiesPtr props = notice->UserProperties()) {
                if (Outlook::UserPropertyPtr mark = props->Add(QLatin1String(kRuleFailedNoticeProperty), Outlook::olYesNo))
                    mark->SetValue(true);
            }
            notice->Save();
            notice->Close(Outlook::olSave);
        }
    }
    m_reportedFolders << folderName;
    logLine(QStringLiteral("Ostrel->ReportMissingFolder: Couldn't locate folder ") + folderName, 0);
}

Outlook::ItemPtr classOstrel::GetItemFromEntryID(const QString& entryID)
{
    Err::Attempt guard;
    const Outlook::NameSpacePtr ns = mapiNamespace();
    Outlook::ItemPtr item = ns ? ns->GetItemFromID(entryID) : nullptr;
    return item;
}

// Either text is enough: with "invoice" for the subject and "refund" for the body, a message whose
// subject contains "invoice" matches whatever its body says. A record with neither text matches
// every message, and no message text is read for it.
bool classOstrel::RecordTextMatches(clsDataFile& dataFile, const QString& key, const Outlook::ItemPtr& message)
{
    Err::Attempt guard;
    // An absent record or column reads as false: no text.
    auto text = [](const QVariant& v) { return v.typeId() == QMetaType::Bool ? QString() : v.toString(); };
    const QString subjectText = text(dataFile.GetValue(QStringLiteral("SubjectContains"), key));
    const QString bodyText = text(dataFile.GetValue(QStringLiteral("BodyContains"), key));
    if (subjectText.isEmpty() && bodyText.isEmpty())
        return true;
    const QString entryID = mapi().GetOneProp(message, MapiTag::PR_ENTRYID).toString();
    // The texts of the last message are kept, so checking many records against one message reads
    // them once. An empty ID always reads anew, because two messages without an ID would otherwise
    // pass for the same one.
    if (entryID.isEmpty() || entryID != m_textEntryID) {
        m_textSubject = mapi().GetOneProp(message, MapiTag::PR_SUBJECT).toString();
        m_textBody = mapi().GetOnePropString(message, MapiTag::PR_BODY);
        m_textEntryID = entryID;
    }
    // The isEmpty tests keep a condition that is not set from deciding the match.
    return (!subjectText.isEmpty() && DirectPath::TextContains(m_textSubject, subjectText)) ||
           (!bodyText.isEmpty() && DirectPath::TextContains(m_textBody, bodyText));
}
