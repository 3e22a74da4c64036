#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/outlook/OutlookTypes.h"
#include "rules/RuleCandidates.h"

class classOstrel;
class PMapiWrapper;

// The engine's direct path: the rules applied to one message at once, on request, rather than
// through the pipeline's timer. It marks the message as processed, chooses the rules through the
// same in-memory selection as the pipeline's analyser (RuleCandidates), carries their actions out
// through the same runner as the queue (RuleActionRunner), and files mail from a blocked sender
// into the junk folder.
//
// The engine owns one and forwards its direct-path members to it; it reads the engine's rules
// database, log and settings through the engine at each call, so that they may change meanwhile.
class DirectPath
{
public:
    explicit DirectPath(classOstrel& engine);
    ~DirectPath();
    DirectPath(const DirectPath&) = delete;
    DirectPath& operator=(const DirectPath&) = delete;

    // True when a rule matched, when the junk check moved the message, or when the message is the
    // system's own "Rule failed" notice (which is left alone).
    bool ProcessIncomingItem(const Outlook::ItemPtr& Item, bool bProcessJunk, bool ForceProcess,
                             bool ProcessDisabledRules);
    bool ProcessSentItem(const Outlook::ItemPtr& Item, bool ForceProcess, bool ProcessDisabledRules);
    // Marks the message and runs the rules that match it; true when one matched. The direction
    // text: empty takes the direction flag, "y" is incoming, anything else outgoing.
    bool ProcessItem(const Outlook::ItemPtr& item, bool force, bool includeDisabled, const QString& direction);
    // The direction that ProcessItem takes for an empty direction text (true: incoming).
    void SetIncoming(bool incoming) { m_incoming = incoming; }

    // The message carries "RROst" or "RRCreated".
    bool AlreadyProcessed(const Outlook::ItemPtr& theItem);
    // The sender's address of a mail item; empty for anything else.
    QString FindSender(const Outlook::ItemPtr& theItem);
    // Lower-cased recipient addresses, each once, in the order the helper lists them.
    QStringList GetRecipientsDictionary(const Outlook::ItemPtr& item);
    // Lower-cased recipient addresses in the helper's order; one empty entry when there are none.
    QStringList GetRecipients(const Outlook::ItemPtr& item);
    // The subject or plain body through the MAPI helper; nothing when it cannot be read.
    std::optional<QString> ReadItemText(const Outlook::ItemPtr& item, bool subject);
    bool CheckMailAddress(const QString& address, const QString& pattern) const;
    bool CheckMailAddresses(const Outlook::ItemPtr& item, const QString& pattern);
    static bool TextContains(const QString& text, const QString& sought);
    // Whether the message is a "Rule failed" notice that the system itself made.
    static bool IsRuleFailedNotice(const Outlook::ItemPtr& item);
    // A rule's subject or body condition against the message's text: an empty condition holds
    // always; otherwise the text must contain it, without regard to case. A text that could not
    // be read (nothing) satisfies no condition.
    static bool RuleTextMatches(const QString& contains, const std::optional<QString>& text);

    // Carries out the actions of the matched rules; true when every folder action was done.
    bool ApplyActions(const Outlook::ItemPtr& item, const QList<int32_t>& ruleIDs);
    // Moves mail from a blocked sender to the junk folder; true when it was moved.
    bool ProcessJunk(const Outlook::ItemPtr& theItem, bool bForce);
    // Deletes the message for good through the MAPI helper; true when it is gone.
    bool CDODelete(const Outlook::ItemPtr& MSG);

    // The messages ProcessItem went through (past its already-processed test).
    int32_t EmailsProcessed() const { return m_emailsProcessed; }

    // The MAPI helper, made when missing: it lives from start-up to shut-down, and a direct call
    // outside that time gets one too.
    PMapiWrapper& mapi();
    // Opens a fresh helper (start-up) or closes it (shut-down).
    void OpenMapi();
    void CloseMapi();

private:
    bool MoveItem(const Outlook::ItemPtr& item, const QString& path);
    Outlook::NameSpacePtr mapiNamespace() const;
    void logLine(const QString& text, int16_t level) const;
    void logError(const QString& source) const;

    classOstrel& m_engine;
    std::unique_ptr<PMapiWrapper> m_mapi;
    bool m_incoming = false;  // the direction flag
    int32_t m_emailsProcessed = 0;
    // The rules in memory, from which the candidates for each message are chosen.
    RuleCandidates m_candidates;
};
