#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <memory>

#include "platform/outlook/OutlookTypes.h"
#include "rules/RuleCandidates.h"

class PMapiWrapper;
class classRulesDatabase;
class clsQueue;
class clsSpamFilter;

// Chooses the rules that apply to one mail item and hands the item with their identifiers to an
// action queue; it never acts on the item itself.
//
// The candidates are preselected from the rules held in memory (RuleCandidates) by sender (the
// address, its domain or any), by recipient, by direction and by enabled state, in priority order;
// the analyser keeps those whose subject and body texts are contained in the message (without
// regard to case), stops after the first kept rule that stops processing, and drops rules already
// recorded on the item in "OstProcessed". When no candidate passes, the junk check runs instead.
//
//   clsMessageAnalyser analyser;
//   analyser.Initialise(db);
//   analyser.InitialiseSpamEngine(spamFilter);
//   analyser.AnalyseMessage(item, &queue);
//
// CheckIncoming / CheckOutgoing: with the flag of the message's direction off, no rule is selected
// for it (the junk check still follows its own flag). IncludeDisabledRules, like the argument of
// AnalyseMessage, lets disabled rules be selected.
//
// No member passes a failure to its caller: a failing step is logged and skipped, and the worst
// outcome for one message is that nothing is queued for it.
class clsMessageAnalyser
{
public:
    clsMessageAnalyser();
    ~clsMessageAnalyser();
    clsMessageAnalyser(const clsMessageAnalyser&) = delete;
    clsMessageAnalyser& operator=(const clsMessageAnalyser&) = delete;

    bool IncludeDisabledRules() const { return m_includeDisabledRules; }
    void setIncludeDisabledRules(bool bYes) { m_includeDisabledRules = bYes; }
    // Queue every matched rule, also one already recorded on the item.
    bool ReapplyRules() const { return m_reapplyRules; }
    void setReapplyRules(bool bYes) { m_reapplyRules = bYes; }
    bool CheckIncoming() const { return m_checkIncoming; }
    void setCheckIncoming(bool bYes) { m_checkIncoming = bYes; }
    bool CheckOutgoing() const { return m_checkOutgoing; }
    void setCheckOutgoing(bool bYes) { m_checkOutgoing = bYes; }
    // Run the junk check on mail that no rule took.
    bool CheckJunk() const { return m_checkJunk; }
    void setCheckJunk(bool bYes) { m_checkJunk = bYes; }

    // The spam filter in use; null before InitialiseSpamEngine.
    clsSpamFilter* SpamEngine() const { return m_spamFilter; }

    // Keeps the database, reads the junk-check options and learns the user's own addresses.
    void Initialise(classRulesDatabase* oRulesDatabase);
    // Uses the given filter (shared, not owned); given none, makes one of its own.
    void InitialiseSpamEngine(clsSpamFilter* SpamEngine = nullptr);

    // A scan slice begins: whether another program changed the rules is read once for the messages
    // analysed until the next slice.
    void BeginSlice() { m_candidates.NoteOtherCommits(m_db); }
    // Selects the rules for the item and queues them on oQueue (null: nothing is queued).
    void AnalyseMessage(const Outlook::ItemPtr& oMessage, clsQueue* oQueue, bool bIncludeDisabledRules = false);

    // Where the time of the last analysis went: "Read message properties=0; Got sender=0; ...".
    QString TimingText() const { return m_timingText; }
    // The user's own addresses, as learnt by Initialise.
    QStringList MyAddresses() const { return m_myAddressOrder; }

private:
    // The ToEmail values a rule may name to select the message: each recipient and its domain;
    // none when the message has no recipient address.
    static QStringList RecipientKeys(const QStringList& recipients);
    bool QueueRuleMatches(const QList<const RuleCandidates::Candidate*>& candidates, const Outlook::ItemPtr& item,
                          clsQueue* queue);
    void ReadProperties(const Outlook::ItemPtr& item);
    QString GetSender(const Outlook::ItemPtr& item);
    void GetRecipients(const Outlook::ItemPtr& item);
    void GetMyEmailAddresses();
    bool IsMyAddress(const QString& address) const { return m_myAddresses.contains(address); }
    bool IsOutgoingMessage();
    // The junk check of mail that no rule took: a blocked sender or a score at or above the
    // filter's MinimumSpamScore queues JunkRuleID; a score between its two thresholds queues
    // JunkSuspectRuleID when the filter's UseJunkSuspectsFolder is on.
    void CheckForSpam(const Outlook::ItemPtr& item, clsQueue* queue);
    // Whether the address is in table "Spam Senders" (compared without regard to case).
    bool IsJunkSender(const QString& address);
    void QueueFixedRule(const Outlook::ItemPtr& item, clsQueue* queue, bool suspect);
    void TimeStep(const QString& label, bool reset = false);

    Outlook::NameSpacePtr mapiNamespace() const;
    // Whether a line of that level reaches the log, so that lines nobody reads cost nothing.
    bool logs(int16_t level) const;
    void log(const QString& text, int16_t level) const;

    std::unique_ptr<PMapiWrapper> m_mapi;
    classRulesDatabase* m_db = nullptr;
    clsSpamFilter* m_spamFilter = nullptr;
    std::unique_ptr<clsSpamFilter> m_ownSpamFilter;
    bool m_checkJunk = true;
    bool m_junkList = true;
    bool m_junkHeuristics = true;
    bool m_checkIncoming = true;
    bool m_checkOutgoing = true;
    bool m_includeDisabledRules = false;
    bool m_reapplyRules = false;

    QStringList m_recipients{QString()};
    QString m_sender;
    RuleCandidates::Texts m_texts;  // the subject and body
    QSet<QString> m_myAddresses;  // exact, case-sensitive
    QStringList m_myAddressOrder;
    QString m_timingText;
    uint32_t m_timingStart = 0;

    // The rules in memory, from which the candidates for each message are chosen.
    RuleCandidates m_candidates;
    QList<int32_t> m_matched;  // reused from message to message
};
