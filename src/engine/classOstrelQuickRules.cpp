// Quick rules made from a message, and the folder suggestions.
#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modHelpers.h"
#include "core/modOptions.h"
#include "engine/DirectPath.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

#include <QRegularExpression>

// Makes rules from a message and suggests folders to file it in. AddRule opens the rule dialog
// through a hook and then runs the rules on the message, while CreateFileRule picks the addresses
// of a message and CreateBasicRule stores a pair of rules for each. The suggestions go through the
// folder cache: FindBestFolderMatchByFolder scores each cached name against sender and subject,
// and falls back on FindBestFolderMatch, which searches the cache for parts of the sender's domain
// and then for words of the subject.
void classOstrel::AddRule(const Outlook::ItemPtr& theItem, int16_t action, bool IsIncoming)
{
    Err::Attempt guard;  // each step that fails is passed over
    QString toAddress;
    for (const QString& r : m_direct->GetRecipients(theItem)) {
        if (!r.isEmpty()) {
            toAddress = r;
            break;
        }
    }
    const QString fromAddress = FindSender(theItem);
    hooks<EngineHooks>().AddRule(*this, fromAddress, toAddress, QString(), QString(), action, IsIncoming);

    // The message's direction: sent mail when it lies in the default Sent Items folder. A folder
    // that cannot be compared counts as sent.
    bool incoming = false;
    if (theItem) {
        Err::Attempt compare;
        const Outlook::MAPIFolderPtr parent = theItem->Parent();
        const Outlook::NameSpacePtr ns = mapiNamespace();
        const Outlook::MAPIFolderPtr sent = ns ? ns->GetDefaultFolder(Outlook::olFolderSentMail) : nullptr;
        if (parent && sent && compare.Succeeded())
            incoming = parent->Name() != sent->Name();
        // Name() can itself fail after the check above, so the attempt is looked at again before
        // the result is used.
        if (compare.Failed())
            incoming = false;
    }
    // The run follows the folder the message lies in; the IsIncoming argument only reaches the
    // dialog.
    m_direct->SetIncoming(incoming);

    // A rule just made applies at once to the message it was made from.
    m_direct->ProcessItem(theItem, true, false, QString());
}

void classOstrel::CreateBasicRule(const QString& sSender, const QString& sTargetFolder)
{
    const QString address = sSender.trimmed();
    if (address.isEmpty()) {
        // A rule for the empty address would take every message of its direction.
        logLine(QStringLiteral("Ostrel->CreateBasicRule: no address; no rule made for ") + sTargetFolder, 0);
        return;
    }
    RULE rule = NewEmptyRule();
    rule.ID = 0;
    rule.name = QStringLiteral("Move messages from ") + address;
    rule.Priority = 1;
    rule.fromEmail = address;
    rule.IncomingRule = true;
    rule.StopProcessing = true;
    rule.GroupID = 0;
    rule.enabled = true;
    rule.action.ResizeSlots(1);
    rule.action.ActionCount = 1;
    rule.action.ID[0] = 0;
    rule.action.TargetFolder[0] = sTargetFolder;
    // Read once here, so both rules of the pair copy or both move.
    rule.action.Copy[0] = ReadOption(*m_rulesDatabase, kOptionQuickFileCreateCopyRule);
    rule.action.MarkAsRead[0] = false;
    rule.action.Delete = false;
    m_rulesDatabase->AddUpdateRule(rule);

    // The same rule for mail sent to the address: a second rule with its own action row.
    rule.ID = 0;
    rule.action.ID[0] = 0;
    // Only the address changes sides; the name and the target folder stay, so this rule too is
    // called "Move messages from" the address.
    rule.toEmail = address;
    rule.fromEmail.clear();
    rule.IncomingRule = false;
    m_rulesDatabase->AddUpdateRule(rule);
    logError(QStringLiteral("Ostrel->CreateBasicRule"));
}

void classOstrel::CreateFileRule(const Outlook::ItemPtr& oMailItem, const QString& sTargetFolder, bool bIsOutgoing)
{
    if (bIsOutgoing) {
        // Each address gets its own pair of rules, so three recipients make six rules, and a
        // message without recipients makes none.
        const QStringList recipients = m_direct->GetRecipientsDictionary(oMailItem);
        for (const QString& address : recipients)
            CreateBasicRule(address, sTargetFolder);
    } else {
        // When no sender is found the address is empty, and CreateBasicRule logs that and stores
        // nothing.
        CreateBasicRule(FindSender(oMailItem), sTargetFolder);
    }
    logError(QStringLiteral("Ostrel->CreateFileRule"));
}

QString classOstrel::FindBestFolder(const QString& word)
{
    Err::Attempt guard;
    QString path;
    clsFolderCache* folders = ostFolderCache();
    // Without a folder cache or without a word there is nothing to search, and the empty path
    // tells the caller to try its next candidate.
    if (folders && !word.isEmpty()) {
        if (Outlook::MAPIFolderPtr folder = folders->FindFolderFuzzy(word))
            path = folder->FolderPath();
    }
    if (guard.Failed() && gLog)
        gLog->AddErrorLog(QStringLiteral("Ostrel->FindBestFolder"), true);
    return path;
}

QString classOstrel::FindBestFolderMatch(const Outlook::ItemPtr& oMailItem)
{
    Err::Attempt guard;
    const QString sender = FindSender(oMailItem);
    QString domain = GetEmailDomain(sender).mid(1);
    const QString subject = m_direct->ReadItemText(oMailItem, true).value_or(QString());

    QString result = FindBestFolder(domain);
    // "mail.example.co" is tried whole, then as "mail.example", then as "mail".
    while (result.isEmpty() && !domain.isEmpty()) {
        const qsizetype dot = domain.lastIndexOf(QLatin1Char('.'));
        // Each pass cuts the last label; a domain with no dot left becomes empty, which ends the
        // loop.
        domain = dot < 0 ? QString() : domain.left(dot);
        if (!domain.isEmpty())
            result = FindBestFolder(domain);
    }
    if (result.isEmpty()) {
        // The pattern can also match an empty stretch at a word boundary, which is why blank
        // matches are skipped below.
        static const QRegularExpression words(QStringLiteral("(\\w*)\\b"), QRegularExpression::CaseInsensitiveOption);
        for (auto it = words.globalMatch(subject); it.hasNext() && result.isEmpty();) {
            const QString word = it.next().captured(0).trimmed();
            if (!word.isEmpty())
                result = FindBestFolder(word);
        }
    }
    if (gLog)
        gLog->AddLog(QStringLiteral("Ostrel->FindBestFolderMatch: ") + result, 0);
    return result;
}

QString classOstrel::FindBestFolderMatchByFolder(const Outlook::ItemPtr& oMailItem)
{
    Err::Attempt guard;
    const QString sender = FindSender(oMailItem);
    const QString subject = m_direct->ReadItemText(oMailItem, true).value_or(QString());
    clsFolderCache* folders = ostFolderCache();
    if (!folders)
        return {};
    Jet::RecordsetPtr rs = folders->GetRS(QStringLiteral("SELECT Name, Path FROM FolderCache"));
    if (!rs || rs->Eof()) {
        if (rs)
            rs->Close();
        return {};
    }
    int best = 0;
    QString bestPath;
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString name = rs->Value(QStringLiteral("Name")).toString();
        // Every string contains the empty string, so a nameless folder would score 3 on any
        // message and win.
        if (name.isEmpty())
            continue;
        int score = 0;
        if (sender.contains(name, Qt::CaseInsensitive))
            score += 2;
        if (subject.contains(name, Qt::CaseInsensitive))
            score += 1;
        // Sender and subject add up, so a name found in both scores 3, in the sender alone 2 and
        // in the subject alone 1. The strict comparison keeps the first folder among equals.
        if (score > best) {
            best = score;
            bestPath = rs->Value(QStringLiteral("Path")).toString();
        }
    }
    rs->Close();
    return best == 0 ? FindBestFolderMatch(oMailItem) : bestPath;
}
