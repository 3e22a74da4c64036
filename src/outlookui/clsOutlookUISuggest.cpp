// The quick-file suggestion: the per-item buttons follow the selection, and the folder whose
// name best matches the selected message's sender, recipients and subject is offered on the
// quick-file button.
#include "outlookui/clsOutlookUI.h"

#include "core/modGlobals.h"
#include "core/modHelpers.h"
#include "core/modOptions.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

using namespace Outlook;

namespace {

bool quickFileOption(const BoolOption& option)
{
    return ReadOption(gEngine ? gEngine->RulesDatabase() : nullptr, option);
}

void setEnabled(const CommandBarControlPtr& control, bool enabled)
{
    if (control)
        control->SetEnabled(enabled);
}

// Whether the selection holds a mail item; the scan stops at the first one.
bool holdsMailItem(const SelectionPtr& selection, int32_t count)
{
    for (int32_t i = 1; i <= count; ++i) {
        Err::Attempt one;  // an item that cannot be read is no mail item
        const ItemPtr item = selection->Item(i);
        if (item && item->TypeName() == QLatin1String("MailItem"))
            return true;
    }
    return false;
}

}  // namespace

void clsOutlookUI::OlExplorer_SelectionChange()
{
    Err::Attempt guard;  // nothing here reaches the user
    if (m_tbtnFile) {
        m_tbtnFile->SetCaption(QStringLiteral("N/A"));
        m_tbtnFile->SetEnabled(false);
    }
    const SelectionPtr selection = m_myOlExplorer ? m_myOlExplorer->Selection() : nullptr;
    const int32_t count = selection ? selection->Count() : 0;
    if (count != 1) {
        setEnabled(m_tbtnFileOther, false);
        setEnabled(m_tbtnSpamCheck, false);
    }
    if (count == 0) {
        setEnabled(m_tbtnProcessItem, false);
        setEnabled(m_tbtnMarkAsSpam, false);
        setEnabled(m_tbtnMarkAsHam, false);
        return;
    }
    setEnabled(m_tbtnProcessItem, true);
    setEnabled(m_tbtnMarkAsSpam, true);
    setEnabled(m_tbtnMarkAsHam, true);
    // The spam check opens a window for each selected mail item, so any one of them is enough.
    if (count >= 2) {
        setEnabled(m_tbtnSpamCheck, holdsMailItem(selection, count));
        return;
    }

    const ItemPtr item = selection->Item(1);
    const QString type = item ? item->TypeName() : QString();
    if (type != QLatin1String("MailItem")) {
        setEnabled(m_tbtnFileOther, false);
        setEnabled(m_tbtnSpamCheck, false);
        log(QStringLiteral("OutlookUI->OlExplorer_SelectionChange: one item selected (") + type + QLatin1Char(')'), 4);
        return;
    }
    setEnabled(m_tbtnSpamCheck, true);

    if (quickFileOption(kOptionQuickFileOnlyAdviseUnfiled)) {
        Err::Attempt folders;  // a folder that cannot be read is not the Inbox
        const MAPIFolderPtr current = m_myOlExplorer->CurrentFolder();
        const NameSpacePtr session = gOutlook ? gOutlook->Session() : nullptr;
        const MAPIFolderPtr inbox = session ? session->GetDefaultFolder(olFolderInbox) : nullptr;
        if (!current || !inbox || current->EntryID() != inbox->EntryID())
            return;
    }
    UpdateAutofileLocation(item);
    setEnabled(m_tbtnFileOther, true);
}

void clsOutlookUI::UpdateAutofileLocation(const ItemPtr& item)
{
    if (!m_tbtnFile || !m_tbtnFile->Visible())
        return;
    Err::Attempt guard;  // a failing step is skipped; the error is logged only when nothing results

    PMapiWrapper helper;
    helper.Initialize();
    const bool checkAddress = quickFileOption(kOptionQuickFileCheckEmailAddress);
    const bool checkSubject = quickFileOption(kOptionQuickFileCheckEmailSubject);
    const NameSpacePtr ns = gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : nullptr;
    const QString sender = helper.GetSenderAddress(item, ns);
    QStringList entries;
    helper.GetRecipientAddresses(item, ns, entries);
    const QString recipients = entries.join(QStringLiteral(", "));
    log(QStringLiteral("OutlookUI->UpdateAutofileLocation: recipients = ") + recipients, 4);
    const QString subject = helper.GetOneProp(item, MapiTag::PR_SUBJECT).toString();
    MatchTable matches;

    clsFolderCache* folders = EngineFolderCache();
    if (quickFileOption(kOptionQuickFileAnalyseAllFolders) && folders) {
        if (const Jet::RecordsetPtr rs = folders->GetRS(QStringLiteral("SELECT [Name], Path FROM FolderCache;"))) {
            for (bool row = rs->MoveFirst(); row && !rs->Eof(); row = rs->MoveNext()) {
                const QString name = rs->Value(QStringLiteral("Name")).toString();
                const QString path = rs->Value(QStringLiteral("Path")).toString();
                if (name.isEmpty())
                    continue;  // an empty name would stand in every text
                if (checkAddress) {
                    if (sender.contains(name, Qt::CaseInsensitive))
                        AddMatch(matches, path);
                    if (recipients.contains(name, Qt::CaseInsensitive))
                        AddMatch(matches, path);
                }
                if (checkSubject && subject.contains(name, Qt::CaseInsensitive))
                    AddMatch(matches, path);
            }
            rs->Close();
        }
    }

    if (checkAddress) {
        log(QStringLiteral("OutlookUI->UpdateAutofileLocation: checking email ") + sender, 4);
        const int at = sender.indexOf(QLatin1Char('@'));
        if (at >= 0) {
            MatchWords(matches, sender.mid(at + 1), QStringLiteral("."), 4);
            MatchWords(matches, sender.left(at), QStringLiteral(" "), 0);
        }
    }
    if (checkSubject)
        MatchWords(matches, subject, QStringLiteral(" "), 3);
    if (quickFileOption(kOptionQuickFileCheckEmailBody))
        MatchWords(matches, helper.GetOnePropString(item, MapiTag::PR_BODY), QStringLiteral(" "), 3);
    log(QStringLiteral("OutlookUI->UpdateAutofileLocation: %1 matches").arg(matches.size()), 4);

    // The first path with the highest count wins: among equals, the one whose latest vote is oldest.
    QString winner;
    int32_t best = 0;
    for (const auto& [path, votes] : matches) {
        if (votes > best) {
            best = votes;
            winner = path;
        }
    }
    const int slash = winner.lastIndexOf(QLatin1Char('\\'));
    if (!winner.isEmpty() && slash >= 0) {
        // A caption's "&" marks its access key: the folder's own "&" is doubled to show as itself.
        m_tbtnFile->SetCaption(winner.mid(slash + 1).replace(QLatin1Char('&'), QLatin1String("&&")));
        m_tbtnFile->SetTag(winner);
        m_tbtnFile->SetEnabled(true);
        helper.Uninitialize();
        return;
    }
    m_tbtnFile->SetCaption(QStringLiteral("N/A"));
    m_tbtnFile->SetTag(QString());
    m_tbtnFile->SetEnabled(false);
    helper.Uninitialize();
    if (guard.Failed())
        logError(QStringLiteral("OutlookUI->UpdateAutofileLocation"));
}

void clsOutlookUI::MatchWords(MatchTable& matches, const QString& text, const QString& separator, int minimumLength)
{
    // Empty pieces are kept, and punctuation stays with its word.
    for (const QString& word : text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive)) {
        if (word.size() > minimumLength)
            FindFoldersFuzzy(matches, word);
    }
}

void clsOutlookUI::FindFoldersFuzzy(MatchTable& dicMatches, const QString& folderName)
{
    clsFolderCache* folders = EngineFolderCache();
    if (!folders)
        return;
    Err::Attempt guard;  // logs its own failures only
    // The word is a bound value, its LIKE characters bracketed, so it is searched as typed.
    const QString e = SQLLikeText(folderName);
    Jet::RecordsetPtr rs = folders->GetRS(QStringLiteral("SELECT Path FROM FolderCache WHERE [Name] LIKE ?;"), {e});
    if (rs && rs->RecordCount() == 0) {
        rs->Close();
        rs.reset();
    }
    if (!rs) {
        if (quickFileOption(kOptionQuickFileWholeWordMatching)) {
            const QString sql = QStringLiteral(
                "SELECT Path FROM FolderCache WHERE [Name] LIKE ? OR  [Name] LIKE ? OR  [Name] LIKE ? OR [Name] LIKE ?");
            const QVariantList values{QStringLiteral("%[!A-Za-z]") + e + QStringLiteral("[!A-Za-z]%"),
                                      e + QStringLiteral("[!A-Za-z]%"), QStringLiteral("%[!A-Za-z]") + e, e};
            log(QStringLiteral("OutlookUI->FindFoldersFuzzy: ") + Jet::StatementText(sql, values), 4);
            rs = folders->GetRS(sql, values);
        } else {
            rs = folders->GetRS(QStringLiteral("SELECT Path FROM FolderCache WHERE [Name] LIKE ?;"),
                                {QLatin1Char('%') + e + QLatin1Char('%')});
        }
    }
    if (Err::Failed())
        logError(QStringLiteral("OutlookUI->FindFoldersFuzzy"));
    if (!rs)
        return;
    if (!rs->MoveFirst() || rs->Eof()) {
        rs->Close();
        Err::Clear();
        return;
    }
    if (rs->RecordCount() > 0) {
        for (; !rs->Eof(); rs->MoveNext())
            AddMatch(dicMatches, rs->Value(QStringLiteral("Path")).toString());
        rs->Close();
        if (Err::Failed())
            logError(QStringLiteral("OutlookUI->FindFoldersFuzzy"));
    }
}

void clsOutlookUI::AddMatch(MatchTable& matches, const QString& path)
{
    // A vote moves the path to the end of the order.
    int32_t votes = 1;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        if (matches.at(i).first == path) {
            votes = matches.at(i).second + 1;
            matches.removeAt(i);
            break;
        }
    }
    matches.append({path, votes});
}
