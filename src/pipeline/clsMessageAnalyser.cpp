/*
 * Reads the sender, recipients and subject of a mail item through MAPI, works out its direction,
 * narrows the rules in memory to candidates, matches their texts and passes the identifiers that
 * remain to a clsQueue. ReadProperties leaves its results in m_sender, m_recipients and m_texts,
 * which the later steps read, so one object handles one message at a time. Initialise comes first,
 * because AnalyseMessage returns at once without a database, and a filter made by
 * InitialiseSpamEngine takes its database and thresholds from m_db. The junk check follows only
 * when QueueRuleMatches returns false.
 */
#include "pipeline/clsMessageAnalyser.h"

#include "core/ErrorTrap.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modHelpers.h"
#include "core/modOptions.h"
#include "junk/clsSpamFilter.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/err/Err.h"
#include "platform/jet/Recordset.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/TickCount.h"
#include "store/classRulesDatabase.h"

namespace {

// Compared with TypeName() exactly; a delivery report, for instance, gives "ReportItem" and is
// passed over.
const QString kMailItem = QStringLiteral("MailItem");

}  // namespace

clsMessageAnalyser::clsMessageAnalyser() : m_mapi(std::make_unique<PMapiWrapper>())
{
    Err::Attempt guard;
    m_mapi->Initialize();
}

clsMessageAnalyser::~clsMessageAnalyser()
{
    // The object may go out of scope while its owner still has an error pending, which closing
    // MAPI must not disturb.
    const Err::Preserve keep;
    m_mapi->Uninitialize();
}

bool clsMessageAnalyser::logs(int16_t level) const
{
    return gLog && gLog->Writes(level);
}

void clsMessageAnalyser::log(const QString& text, int16_t level) const
{
    if (gLog)
        gLog->AddLog(text, level);
}

Outlook::NameSpacePtr clsMessageAnalyser::mapiNamespace() const
{
    // Raises an error and returns null instead of dereferencing; callers test the pointer, and the
    // error stays pending for a later LogPendingError.
    if (!gOutlook) {
        Err::Raise(Err::ObjectVariableNotSet);
        return {};
    }
    return gOutlook->GetNamespace(QStringLiteral("MAPI"));
}

void clsMessageAnalyser::Initialise(classRulesDatabase* oRulesDatabase)
{
    // Kept but not owned, so the database must outlive its use here. Null is stored too, which
    // makes later analyses exit early.
    m_db = oRulesDatabase;
    if (!m_db) {
        log(QStringLiteral("MessageAnalyser->Initialise: no database, exiting"), 4);
        return;
    }
    // Replaces a value given earlier through setCheckJunk, so a caller that wants its own setting
    // must apply it after Initialise.
    m_checkJunk = ReadOption(*m_db, kOptionEngineCheckJunk);
    m_junkList = ReadOption(*m_db, kOptionFiltersJunkList);
    m_junkHeuristics = ReadOption(*m_db, kOptionFiltersJunkHeuristics);
    LogPendingError(QStringLiteral("MessageAnalyser->Initialise"));
    GetMyEmailAddresses();
}

void clsMessageAnalyser::InitialiseSpamEngine(clsSpamFilter* SpamEngine)
{
    Err::Attempt guard;
    if (SpamEngine) {
        // The pointer moves to the shared filter before the own one is destroyed, so m_spamFilter
        // is not left pointing at a deleted object.
        m_spamFilter = SpamEngine;
        m_ownSpamFilter.reset();
        return;
    }
    // Built on the database held at this moment; a later Initialise with another one does not
    // rebuild this filter.
    m_ownSpamFilter = std::make_unique<clsSpamFilter>(m_db, gDataPath);
    m_spamFilter = m_ownSpamFilter.get();
    m_spamFilter->SetLogClass(gLog);
    if (m_db) {
        // An option without a value comes back empty and leaves the threshold the filter already
        // has.
        if (const std::optional<double> minimum = ReadOption(*m_db, kOptionAntispamMinimumSpamScore))
            m_spamFilter->MinimumSpamScore = *minimum;
        if (const std::optional<double> maximum = ReadOption(*m_db, kOptionAntispamMaximumHamScore))
            m_spamFilter->MaximumHamScore = *maximum;
        m_spamFilter->setUseJunkSuspectsFolder(ReadOption(*m_db, kOptionAntispamUseJunkSuspects));
    }
}

void clsMessageAnalyser::GetMyEmailAddresses()
{
    // Both containers are emptied and filled together: the set answers IsMyAddress, the list keeps
    // the order for MyAddresses. Clearing them lets Initialise run again without piling up old
    // addresses.
    m_myAddresses.clear();
    m_myAddressOrder.clear();
    log(QStringLiteral("MessageAnalyser->GetMyEmailAddresses: Retrieve addresses"), 5);
    QStringList addresses;
    if (Outlook::NameSpacePtr ns = mapiNamespace())
        m_mapi->GetMyAddresses(ns, addresses);
    log(QStringLiteral("MessageAnalyser->GetMyEmailAddresses: Enumerate addresses"), 5);
    for (const QString& address : std::as_const(addresses)) {
        // An empty entry must stay out of the set: a message whose sender could not be read has an
        // empty m_sender and would otherwise count as outgoing.
        if (!address.isEmpty() && !m_myAddresses.contains(address)) {
            m_myAddresses.insert(address);
            m_myAddressOrder.append(address);
        }
        log(QStringLiteral("MessageAnalyser->GetMyEmailAddresses: ") + address, 5);
    }
    LogPendingError(QStringLiteral("MessageAnalyser->GetMyEmailAddresses"));
}

QStringList clsMessageAnalyser::RecipientKeys(const QStringList& recipients)
{
    // GetRecipients stores one empty string when there is no recipient, so an empty first entry
    // means none, just like an empty list.
    if (recipients.isEmpty() || recipients.first().isEmpty())
        return {};
    return RuleCandidates::RecipientKeys(recipients);
}

void clsMessageAnalyser::AnalyseMessage(const Outlook::ItemPtr& oMessage, clsQueue* oQueue, bool bIncludeDisabledRules)
{
    Err::Attempt guard;
    const QString source = QStringLiteral("MessageAnalyser->AnalyseMessage");
    if (!m_db) {
        log(QStringLiteral("MessageAnalyser->AnalyseMessage: no database, exiting"), 4);
        return;
    }
    // A null item gets the name "Nothing", so it fails the type test below and leaves by the same
    // logged exit.
    const QString typeName = oMessage ? oMessage->TypeName() : QStringLiteral("Nothing");
    if (typeName != kMailItem) {
        log(QStringLiteral("MessageAnalyser->AnalyseMessage: item not a message (") + typeName + QStringLiteral("), exiting"),
            4);
        return;
    }

    // Restarts the clock. Later figures are the time since this point, not the length of each
    // single step.
    TimeStep(QStringLiteral("Read message properties"), true);
    ReadProperties(oMessage);
    TimeStep(QStringLiteral("Properties read"));

    // Depends on m_sender, so it has to come after ReadProperties.
    const bool outgoing = IsOutgoingMessage();
    // Gives the pointer below a valid empty list when the direction is switched off;
    // QueueRuleMatches then returns false and the junk check still gets its turn.
    static const QList<const RuleCandidates::Candidate*> none;
    const QList<const RuleCandidates::Candidate*>* candidates = &none;
    if (outgoing ? m_checkOutgoing : m_checkIncoming) {
        const bool includeDisabled = bIncludeDisabledRules || m_includeDisabledRules;
        const QStringList recipientKeys = RecipientKeys(m_recipients);
        if (logs(5))
            log(QStringLiteral("MessageAnalyser->AnalyseMessage: ")
                    + RuleCandidates::SelectionText(m_sender, recipientKeys, outgoing, includeDisabled),
                5);
        // The list is returned by reference and stays with m_candidates; it is used up within this
        // call, before the next Select.
        candidates = &m_candidates.Select(m_db, m_sender, recipientKeys, outgoing, includeDisabled);
        LogPendingError(source);
    } else {
        log(QStringLiteral("MessageAnalyser->AnalyseMessage: ")
                + (outgoing ? QStringLiteral("outgoing") : QStringLiteral("incoming"))
                + QStringLiteral(" rules not checked"),
            5);
    }

    TimeStep(QStringLiteral("Built SQL query"));
    if (!QueueRuleMatches(*candidates, oMessage, oQueue)) {
        LogPendingError(source);
        CheckForSpam(oMessage, oQueue);
    }

    LogPendingError(source);
    TimeStep(QStringLiteral("Finished"));
    if (logs(4))
        log(QStringLiteral("MessageAnalyser->AnalyseMessage: ") + m_timingText, 4);
}

// Returns whether the content of some rule matched, not whether anything was queued. With rules 1
// and 2 matched and " 1  2 " recorded on the item, nothing is queued but the result is true, so
// the message gets no junk check.
bool clsMessageAnalyser::QueueRuleMatches(const QList<const RuleCandidates::Candidate*>& candidates,
                                          const Outlook::ItemPtr& item, clsQueue* queue)
{
    if (candidates.isEmpty())
        return false;
    if (logs(5))
        log(QStringLiteral("MessageAnalyser->QueueRuleMatches: ") + QString::number(candidates.size())
                + QStringLiteral(" potential matching rule(s)"),
            5);

    QList<int32_t>& matched = m_matched;
    matched.clear();
    const bool logMatches = logs(5);
    RuleCandidates::Match(candidates, m_texts, matched, [&](int32_t id) {
        if (logMatches)
            log(QStringLiteral("MessageAnalyser->QueueRuleMatches: rule ") + QString::number(id)
                    + QStringLiteral(" matched"),
                5);
    });

    // A first identifier below 1 is treated like no match, which leaves the message to the junk
    // check.
    if (matched.isEmpty() || matched.first() < 1) {
        log(QStringLiteral("MessageAnalyser->QueueRuleMatches: content rules not matched"), 5);
        return false;
    }

    log(QStringLiteral("MessageAnalyser->QueueRuleMatches: checking if rule already processed"), 5);
    TimeStep(QStringLiteral("Processed SQL"));
    QString processed;
    {
        Err::Attempt read;  // a mark that cannot be read counts as none
        if (Outlook::UserPropertiesPtr props = item->UserProperties()) {
            if (Outlook::UserPropertyPtr p = props->Find(QString::fromLatin1(clsQueue::kProcessedProperty)))
                processed = p->Value().toString();
        }
    }
    TimeStep(QStringLiteral("Retrieved already processed rules"));

    QList<int32_t> toApply;
    if (processed.isEmpty()) {
        toApply = matched;
    } else {
        for (int32_t id : std::as_const(matched)) {
            // Each recorded number has a space on both sides, and the search includes them: " 12 "
            // contains neither " 1 " nor " 2 ", so rules 1 and 2 still apply. A plain search for
            // "1" would wrongly drop rule 1.
            if (!processed.contains(QLatin1Char(' ') + QString::number(id) + QLatin1Char(' ')))
                toApply.append(id);
        }
    }
    TimeStep(QStringLiteral("Analysed processed rules"));

    // Queues the full matched list, even when toApply is empty.
    if (m_reapplyRules) {
        if (queue)
            queue->AddItem(item, matched);
        TimeStep(QStringLiteral("Sent to queue"));
    } else if (toApply.isEmpty()) {
        // Here the label means that no matched rule is left to apply; the content did match.
        TimeStep(QStringLiteral("No rule matched"));
    } else {
        if (queue)
            queue->AddItem(item, toApply);
        TimeStep(QStringLiteral("Sent to queue"));
    }
    return true;
}

void clsMessageAnalyser::ReadProperties(const Outlook::ItemPtr& item)
{
    m_sender = GetSender(item);
    TimeStep(QStringLiteral("Got sender"));
    GetRecipients(item);
    TimeStep(QStringLiteral("Got recipients"));
    QString subject = m_mapi->GetOneProp(item, MapiTag::PR_SUBJECT).toString();
    TimeStep(QStringLiteral("Got subject"));
    // The body, which lies apart from the message's row, is read only when a rule looks into it.
    m_texts.Set(std::move(subject), [this, item] {
        Err::Attempt read;  // a body that cannot be read is logged and taken as empty, as before
        QString body = m_mapi->GetOnePropString(item, MapiTag::PR_BODY);
        // Runs when the body is first asked for, which can be after ReadProperties has returned,
        // so its failure is logged here and not by the call at the end of that method.
        LogPendingError(QStringLiteral("MessageAnalyser->ReadProperties"));
        return body;
    });
    LogPendingError(QStringLiteral("MessageAnalyser->ReadProperties"));
}

QString clsMessageAnalyser::GetSender(const Outlook::ItemPtr& item)
{
    // An empty sender makes the message count as incoming and skips the blocked-sender query.
    if (!item || item->TypeName() != kMailItem)
        return {};
    const Outlook::NameSpacePtr ns = mapiNamespace();
    return ns ? m_mapi->GetSenderAddress(item, ns) : QString();
}

void clsMessageAnalyser::GetRecipients(const Outlook::ItemPtr& item)
{
    // A failure before this step is its caller's to log; only this step's own is handled here.
    Err::Attempt step;
    QStringList addresses;
    if (const Outlook::NameSpacePtr ns = mapiNamespace())
        addresses = RuleCandidates::ReadRecipientAddresses(*m_mapi, item, ns);
    // A failed read ends with the same single empty string as a message without recipients, so
    // only rules for any recipient can be selected.
    if (step.Failed()) {
        const QString source = QStringLiteral("MessageAnalyser->GetRecipients");
        LogPendingError(source);
        log(QStringLiteral("MessageAnalyser->GetRecipients: item type ") + (item ? item->TypeName() : QString()), 5);
        log(QStringLiteral("MessageAnalyser->GetRecipients: item subject: ") + (item ? item->Subject() : QString()), 5);
        m_recipients = QStringList{QString()};
        return;
    }
    m_recipients = addresses.isEmpty() ? QStringList{QString()} : addresses;
}

bool clsMessageAnalyser::IsOutgoingMessage()
{
    if (IsMyAddress(m_sender))
        return true;
    log(QStringLiteral("MessageAnalyser->IsOutgoingMessage: not sent from my email address"), 5);
    return false;
}

void clsMessageAnalyser::CheckForSpam(const Outlook::ItemPtr& item, clsQueue* queue)
{
    if (!m_checkJunk)
        return;
    // Counted before any test, so a blocked sender, or a message met with heuristics off, also
    // counts as passed through.
    if (gStatistics)
        gStatistics->IncrementEmailsPassedThroughSpamFilter(1);

    // The blocked-sender look-up is one query and comes first, so a blocked sender costs no score.
    if (m_junkList && IsJunkSender(m_sender)) {
        // Returns without raising the classed-as-spam count, which covers scored messages only.
        QueueFixedRule(item, queue, false);
        return;
    }
    if (!m_junkHeuristics) {
        log(QStringLiteral("MessageAnalyser->CheckForSpam: heuristics disabled"), 5);
        return;
    }
    if (!m_spamFilter)
        return;

    QString analysis;  // asked for, not used
    double probability = 0;
    {
        Err::Attempt score;
        probability = m_spamFilter->MessageSpamProbability(item, &analysis);
        if (LogPendingError(QStringLiteral("MessageAnalyser->CheckForSpam")))
            return;  // an item that cannot be scored is left alone
    }
    log(QStringLiteral("MessageAnalyser->CheckForSpam: spam probability = ") + QString::number(probability), 5);

    // The thresholds are read now, so a filter shared with the options window applies its current
    // values.
    if (probability <= m_spamFilter->MaximumHamScore)
        return;
    // Both limits are inclusive. With 0.2 and 0.8, a score of 0.2 was left alone above, 0.8 is
    // junk and 0.5 goes on to the suspects test. The ham limit is tested first, so it wins if both
    // are equal.
    if (probability >= m_spamFilter->MinimumSpamScore) {
        QueueFixedRule(item, queue, false);
        if (gStatistics)
            gStatistics->IncrementEmailsClassedAsSpam(1);
        return;
    }
    if (m_spamFilter->UseJunkSuspectsFolder())
        QueueFixedRule(item, queue, true);
}

bool clsMessageAnalyser::IsJunkSender(const QString& address)
{
    if (address.isEmpty() || !m_db)
        return false;
    Err::Attempt lookUp;  // a failed look-up (no table) counts as not blocked
    bool blocked = false;
    if (Jet::RecordsetPtr rs =
            m_db->GetRS(QStringLiteral("SELECT EmailAddress FROM [Spam Senders] WHERE EmailAddress=?"), {address})) {
        // One row is enough; its content is not read.
        blocked = !rs->Eof();
        rs->Close();
    }
    return blocked;
}

void clsMessageAnalyser::QueueFixedRule(const Outlook::ItemPtr& item, clsQueue* queue, bool suspect)
{
    // The fixed identifiers travel through the same queue as ordinary rules, but the processed
    // mark on the item and m_reapplyRules are not consulted here.
    if (queue)
        queue->AddItem(item, {suspect ? clsQueue::JunkSuspectRuleID : clsQueue::JunkRuleID});
}

void clsMessageAnalyser::TimeStep(const QString& label, bool reset)
{
    // The timings only make the level-4 line; nobody reads them below that level.
    if (!logs(4))
        return;
    const uint32_t now = Win::GetTickCount();
    if (reset) {
        m_timingStart = now;
        m_timingText = label + QStringLiteral("=0");
        return;
    }
    // Unsigned 32-bit subtraction stays right when the tick counter wraps: from a start of
    // 0xFFFFFFFA to 0x00000004 it gives 10.
    m_timingText += QStringLiteral("; ") + label + QLatin1Char('=') + QString::number(uint32_t(now - m_timingStart));
}
