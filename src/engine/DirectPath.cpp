// The direct path: the rules that apply to one message, found and carried out at once on request.
#include "engine/DirectPath.h"

#include <QSet>

#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modHelpers.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Clock.h"
#include "rules/RuleActionRunner.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

namespace {

// "<days> (hh:mm:ss)" for the timing lines.
QString Span(const QDateTime& from, const QDateTime& to)
{
    // The earlier time can lie after the later one when the clock is set back between the two
    // readings; such a span counts as zero rather than negative.
    const qint64 ms = std::max<qint64>(0, from.msecsTo(to));
    const double days = double(ms) / 86400000.0;
    const qint64 seconds = ms / 1000;
    // The hours are not wrapped at 24, so they repeat the whole days instead of adding to them: a
    // span of 90,000,000 ms prints as "1.04166666666667 (25:00:00)".
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QString::number(days, 'g', 15) + QStringLiteral(" (") + hms + QLatin1Char(')');
}

// More recipient values than this, and the log shows the selection with the recipient condition
// left out and cut short, so that one message cannot flood the log.
constexpr int kMaxRecipientValues = 400;

// The selection for a message written as the statement that selects the same rules, for the log:
// the sender, its domain and "any"; "any" and each recipient and its domain.
QString SelectionText(const QString& sender, const QStringList& recipients, bool incoming, bool includeDisabled)
{
    // The sender goes in first, then its domain and the blank entry, each only if the list does
    // not hold it yet, so that no value is bound twice.
    QStringList fromValues{sender};
    const QString senderDomain = GetEmailDomain(sender);
    if (!fromValues.contains(senderDomain, Qt::CaseInsensitive))
        fromValues.append(senderDomain);
    if (!fromValues.contains(QString()))
        fromValues.append(QString());
    // The list keeps the order in which the values are bound, while the set beside it answers the
    // duplicate test without a walk through the list. Two recipients of one domain add that domain
    // once, which makes four values: the blank entry, both addresses and the domain.
    QStringList toValues{QString()};
    QSet<QString> toSet{QString()};
    for (const QString& r : recipients) {
        for (const QString& v : {r, GetEmailDomain(r)}) {
            if (!toSet.contains(v)) {
                toSet.insert(v);
                toValues.append(v);
            }
        }
    }
    // The limit counts values, not recipients: 250 recipients at 250 different domains make 501
    // values with the blank entry, and so exceed it.
    const bool allRecipients = toValues.size() <= kMaxRecipientValues;

    QVariantList values;
    // Besides returning the question marks, this appends the list to the bound values. The calls
    // must therefore come in the order in which the marks stand in the statement, or the values
    // would be written into the wrong conditions.
    auto placeholders = [&values](const QStringList& list) {
        for (const QString& v : list)
            values.append(v);
        return QStringList(list.size(), QStringLiteral("?")).join(QLatin1Char(','));
    };
    QString sql = QStringLiteral("SELECT ID, BodyContains, SubjectContains, StopProcessing");
    // Without the recipient condition the statement selects more rules than apply, so it also
    // shows each rule's recipient value.
    if (!allRecipients)
        sql += QStringLiteral(", ToEmail");
    sql += QStringLiteral(" FROM Rules WHERE ");
    if (!includeDisabled)
        sql += QStringLiteral("Enabled=TRUE AND ");
    sql += QStringLiteral("FromEmail IN (") + placeholders(fromValues) + QStringLiteral(") AND ");
    if (allRecipients)
        sql += QStringLiteral("ToEmail IN (") + placeholders(toValues) + QStringLiteral(") AND ");
    else
        sql += QStringLiteral("ToEmail IS NOT NULL AND ");
    sql += QStringLiteral("IncomingRule=") + (incoming ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
           + QStringLiteral(" ORDER BY Priority;");
    const QString text = Jet::StatementText(sql, values);
    // Only the shortened form is cut, here to 2000 characters; with the recipient condition in
    // place the text is logged whole.
    return allRecipients ? text : text.left(2000);
}

}  // namespace

// No MAPI helper is opened here; it comes from OpenMapi or from the first call of mapi().
DirectPath::DirectPath(classOstrel& engine) : m_engine(engine) {}

// Defined in this file because the header only declares PMapiWrapper, and the unique_ptr needs the
// complete type to delete it.
DirectPath::~DirectPath()
{
    CloseMapi();
}

// Asks the engine for its log at each call, and drops the line when there is none.
void DirectPath::logLine(const QString& text, int16_t level) const
{
    if (clsLogFile* log = m_engine.OstrelLog())
        log->AddLog(text, level);
}

// Writes the error that currently stands and then clears it, even when there is no log to write
// to. With no error standing it does nothing, so a caller that wants an entry must have an error
// raised first.
void DirectPath::logError(const QString& source) const
{
    if (!Err::Failed())
        return;
    if (clsLogFile* log = m_engine.OstrelLog())
        log->AddErrorLog(source, true);
    Err::Clear();
}

// Null while there is no Outlook application object.
Outlook::NameSpacePtr DirectPath::mapiNamespace() const
{
    return gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : Outlook::NameSpacePtr();
}

// The reference holds until CloseMapi drops the helper or OpenMapi replaces it, so fetch it anew
// for each use rather than keeping it.
PMapiWrapper& DirectPath::mapi()
{
    if (!m_mapi)
        OpenMapi();
    return *m_mapi;
}

void DirectPath::OpenMapi()
{
    m_mapi = std::make_unique<PMapiWrapper>();
    m_mapi->Initialize();
}

void DirectPath::CloseMapi()
{
    // A second call finds no helper and does nothing, so the destructor may follow an explicit
    // close at shut-down.
    if (m_mapi) {
        m_mapi->Uninitialize();
        m_mapi.reset();
    }
}

bool DirectPath::IsRuleFailedNotice(const Outlook::ItemPtr& item)
{
    Err::Attempt guard;
    if (!item)
        return false;
    Err::Preserve keep;
    bool notice = false;
    // The case-sensitive prefix is tested first, which spares other mail the property lookup. The
    // prefix alone does not make a notice: the property must also be present and convert to true.
    if (item->Subject().startsWith(QLatin1String(classOstrel::kRuleFailedPrefix), Qt::CaseSensitive)) {
        if (Outlook::UserPropertiesPtr props = item->UserProperties()) {
            if (Outlook::UserPropertyPtr p = props->Find(QLatin1String(classOstrel::kRuleFailedNoticeProperty)))
                notice = p->Value().toBool();
        }
    }
    return notice;
}

bool DirectPath::RuleTextMatches(const QString& contains, const std::optional<QString>& text)
{
    // The comparison of the content walk (RuleCandidates::Match): both sides case-folded.
    return contains.isEmpty() || (text && RuleCandidates::Fold(*text).contains(RuleCandidates::Fold(contains)));
}

bool DirectPath::ProcessIncomingItem(const Outlook::ItemPtr& Item, bool bProcessJunk, bool ForceProcess,
                                      bool ProcessDisabledRules)
{
    Err::Attempt guard;
    // A notice leaves before it is marked, counted or matched against rules, and before the junk
    // check.
    if (IsRuleFailedNotice(Item))
        return true;
    // The flag must be set before ProcessItem, which reads it because the direction text passed
    // below is empty. It keeps this value after the call.
    m_incoming = true;
    if (Item && Item->ReadReceiptRequested())
        Item->SetReadReceiptRequested(false);
    logLine(QStringLiteral("Ostrel->ProcessIncomingItem: ProcessItem call"), 4);
    bool result = ProcessItem(Item, ForceProcess, ProcessDisabledRules, QString());
    // The junk check runs when no rule matched, and also when ProcessItem skipped the message as
    // already processed, since both give false.
    if (bProcessJunk && !result) {
        logLine(QStringLiteral("Ostrel->ProcessIncomingItem: ProcessJunk call"), 4);
        result = ProcessJunk(Item, false);
    }
    return result;
}

bool DirectPath::ProcessSentItem(const Outlook::ItemPtr& Item, bool ForceProcess, bool ProcessDisabledRules)
{
    // The "n" below already decides which rules are selected; the flag is set as well because
    // ProcessItem chooses its "no rules apply" log line by the flag.
    m_incoming = false;
    return ProcessItem(Item, ForceProcess, ProcessDisabledRules, QStringLiteral("n"));
}

bool DirectPath::AlreadyProcessed(const Outlook::ItemPtr& theItem)
{
    Err::Attempt guard;
    if (!theItem)
        return false;
    bool result = false;
    Outlook::UserPropertiesPtr props = theItem->UserProperties();
    for (const char* name : {"RROst", "RRCreated"}) {
        if (!props)
            break;
        Outlook::UserPropertyPtr p = props->Find(QLatin1String(name));
        if (p) {
            const QVariant value = p->Value();
            // A property that exists but holds no value does not count as a mark.
            if (value.isValid() && !value.toString().isEmpty())
                result = true;
        }
    }
    return result;
}

QString DirectPath::FindSender(const Outlook::ItemPtr& theItem)
{
    Err::Attempt guard;
    // Other item types, such as meeting requests, give an empty sender without a call to the
    // helper; ProcessItem still carries on with them.
    if (!theItem || theItem->TypeName() != QLatin1String("MailItem")) {
        return QString();
    }
    const QString address = mapi().GetSenderAddress(theItem, mapiNamespace());
    logLine(QStringLiteral("Ostrel->FindSender: Sender = ") + MaskForLog(address), 4);
    return address;
}

std::optional<QString> DirectPath::ReadItemText(const Outlook::ItemPtr& item, bool subject)
{
    Err::Attempt read;
    const QString text = subject ? mapi().GetOneProp(item, MapiTag::PR_SUBJECT).toString()
                                 : mapi().GetOnePropString(item, MapiTag::PR_BODY);
    // A failed read gives nothing, which a caller can tell apart from a text that was read and is
    // blank.
    if (read.Failed())
        return std::nullopt;
    return text;
}

QStringList DirectPath::GetRecipientsDictionary(const Outlook::ItemPtr& item)
{
    QStringList addresses;
    QSet<QString> seen;
    Err::Attempt read;
    const QStringList recipients = RuleCandidates::ReadRecipientAddresses(mapi(), item, mapiNamespace());
    // On failure the list comes back empty and no error is passed on, so ProcessItem goes on to
    // select rules as for a message without recipients.
    if (read.Failed()) {
        if (clsLogFile* log = m_engine.OstrelLog())
            log->AddErrorLog(QStringLiteral("Ostrel->GetRecipientsDictionary"), true);
        logLine(QStringLiteral("Ostrel->GetRecipientsDictionary: recipient count 0"), 0);
        if (item) {
            // The subject is read under an attempt of its own, so if that fails too, only this log
            // line is lost.
            Err::Attempt subjectRead;
            const QString subject = item->Subject();
            if (subjectRead.Succeeded())
                logLine(QStringLiteral("Ostrel->GetRecipientsDictionary: item subject: ") + subject, 0);
        }
        return addresses;
    }
    for (const QString& address : recipients) {
        if (!seen.contains(address)) {
            seen.insert(address);
            addresses.append(address);
        }
    }
    return addresses;
}

// Unlike GetRecipientsDictionary, this keeps repeated addresses and returns at least one entry,
// even after a failed read.
QStringList DirectPath::GetRecipients(const Outlook::ItemPtr& item)
{
    Err::Attempt read;
    const QStringList addresses = RuleCandidates::ReadRecipientAddresses(mapi(), item, mapiNamespace());
    if (read.Failed()) {
        if (clsLogFile* log = m_engine.OstrelLog())
            log->AddErrorLog(QStringLiteral("Ostrel->GetRecipients"), true);
        if (item) {
            logLine(QStringLiteral("Ostrel->GetRecipients: item type ") + item->TypeName(), 4);
            logLine(QStringLiteral("Ostrel->GetRecipients: item subject: ") + item->Subject(), 4);
        }
        return {QString()};
    }
    logLine(QStringLiteral("Ostrel->GetRecipients: ") + QString::number(addresses.size()) + QStringLiteral(" recipients read"), 5);
    logLine(QStringLiteral("Ostrel->GetRecipients: array lbound=0"), 5);
    logLine(QStringLiteral("Ostrel->GetRecipients: array ubound=") + QString::number(addresses.size() - 1), 5);
    if (addresses.isEmpty())
        return {QString()};
    return addresses;
}

// An empty pattern or "*" accepts every address, a pattern starting with "@" is compared with the
// domain, and anything else must equal the whole address. Case and surrounding blanks do not
// matter.
bool DirectPath::CheckMailAddress(const QString& address, const QString& pattern) const
{
    const QString a = address.trimmed();
    const QString p = pattern.trimmed();
    if (p.isEmpty() || p == QLatin1String("*"))
        return true;
    if (p.startsWith(QLatin1Char('@'))) {
        const int at = a.indexOf(QLatin1Char('@'));
        if (at < 0)
            return false;
        const QString domain = a.mid(at).trimmed();
        return domain.size() == p.size() && domain.compare(p, Qt::CaseInsensitive) == 0;
    }
    return a.compare(p, Qt::CaseInsensitive) == 0;
}

bool DirectPath::CheckMailAddresses(const Outlook::ItemPtr& item, const QString& pattern)
{
    // CheckMailAddress makes the same test, but making it here first saves reading the recipients
    // for a pattern that accepts them all.
    const QString p = pattern.trimmed();
    if (p.isEmpty() || p == QLatin1String("*"))
        return true;
    const QStringList recipients = GetRecipients(item);
    for (const QString& r : recipients) {
        if (CheckMailAddress(r, p))
            return true;
    }
    return false;
}

// An empty sought text is never found, the opposite of RuleTextMatches, where an empty condition
// holds.
bool DirectPath::TextContains(const QString& text, const QString& sought)
{
    return !text.isEmpty() && !sought.isEmpty() && text.contains(sought, Qt::CaseInsensitive);
}

// Reads the addresses, marks and saves the message, reads its texts, narrows the rules down by
// address and direction, matches the texts against those left, and hands the matched ids to
// ApplyActions.
bool DirectPath::ProcessItem(const Outlook::ItemPtr& item, bool force, bool includeDisabled, const QString& direction)
{
    Err::Attempt guard;  // each step that fails is passed over
    if (!item)
        return false;
    if (!force && AlreadyProcessed(item)) {
        logLine(QStringLiteral("Ostrel->ProcessItem: already processed this item, skipping"), 4);
        return false;
    }
    ++m_emailsProcessed;
    const QDateTime started = Win::Now();

    const QString sender = FindSender(item);
    const QStringList recipients = GetRecipientsDictionary(item);

    // Marked before any rule is looked at, matched or not, so the next unforced call skips it.
    logLine(QStringLiteral("Ostrel->ProcessItem: set user property"), 4);
    if (Outlook::UserPropertiesPtr props = item->UserProperties()) {
        if (Outlook::UserPropertyPtr p = props->Add(QStringLiteral("RROst"), Outlook::olDateTime))
            p->SetValue(Win::Now());
    }
    // Saving stores the mark that AlreadyProcessed looks for. It happens before the actions, which
    // may move or delete the message.
    item->Save();

    // An unreadable subject or body satisfies no text condition.
    const std::optional<QString> subject = ReadItemText(item, true);
    const std::optional<QString> body = ReadItemText(item, false);

    const bool incoming = direction.isEmpty() ? m_incoming : direction == QLatin1String("y");
    // The level is tested first so that the statement, which can hold hundreds of values, is not
    // built when the log would not write it.
    if (clsLogFile* log = m_engine.OstrelLog(); log && log->Writes(5))
        logLine(QStringLiteral("Ostrel->ProcessItem: ") + SelectionText(sender, recipients, incoming, includeDisabled), 5);

    QList<int32_t> matched;
    // The selection takes the direction the other way round, hence the negation. Match reduces the
    // candidates to plain ids before any action runs, so ApplyActions does not depend on these
    // pointers.
    const QList<const RuleCandidates::Candidate*>& candidates = m_candidates.Select(
        m_engine.RulesDatabase(), sender, RuleCandidates::RecipientKeys(recipients), !incoming, includeDisabled);
    RuleCandidates::Texts texts;
    // An unread text goes in as an empty one, which cannot contain a condition that has text.
    texts.Set(subject.value_or(QString()), body.value_or(QString()));
    RuleCandidates::Match(candidates, texts, matched, [this](int32_t id) {
        logLine(QStringLiteral("Ostrel->ProcessItem: Matched rule ") + QString::number(id), 4);
    });
    logLine(QStringLiteral("Ostrel->ProcessItem: Categorised message in ") + Span(started, Win::Now()), 4);

    if (!matched.isEmpty()) {
        const QDateTime actionsStarted = Win::Now();
        // The result is dropped: ProcessItem returns true because a rule matched, even if its
        // actions failed.
        ApplyActions(item, matched);
        logLine(QStringLiteral("Ostrel->ProcessItem: Processed message in ") + Span(actionsStarted, Win::Now()), 4);
    } else if (m_incoming) {
        logLine(QStringLiteral("Ostrel->ProcessItem: No incoming rules apply to ") + MaskForLog(sender), 2);
    } else {
        logLine(QStringLiteral("Ostrel->ProcessItem: No outgoing rules apply"), 2);
    }
    return !matched.isEmpty();
}

bool DirectPath::ApplyActions(const Outlook::ItemPtr& item, const QList<int32_t>& ruleIDs)
{
    // A first id below 1 rejects the whole list, whereas a later one is merely skipped in the
    // loop.
    if (ruleIDs.isEmpty() || ruleIDs.first() < 1)
        return false;

    QList<RuleActionRunner::RuleActionSet> rules;
    int32_t count = 0;
    // The first failure to read actions, written once the actions have run.
    Err::Record readFailure;
    for (int32_t id : ruleIDs) {
        if (id < 1)
            continue;
        RuleActionRunner::RuleActionSet set;
        set.RuleID = id;
        Err::Attempt read;
        set.Actions = m_engine.RulesDatabase()->GetRuleActions(id);
        // Taking the failure here lets the loop go on to the next rule; of several failures only
        // the first is kept for the log.
        const Err::Record failure = read.Take();
        if (failure.number != 0 && readFailure.number == 0)
            readFailure = failure;
        // A negative count is taken as zero so that it cannot cancel another rule's actions:
        // counts of 2 and -1 give 2, not 1.
        count += std::max<int32_t>(0, set.Actions.ActionCount);
        rules.append(set);
    }
    logLine(QStringLiteral("Ostrel->ApplyAction: ") + QString::number(count) + QStringLiteral(" actions apply"), 4);

    bool result = false;
    // With no actions at all the runner is not made, and the method returns false.
    if (count >= 1) {
        // The direct path deletes and reads through the engine's own MAPI helper.
        class DirectServices : public RuleActionServices
        {
        public:
            DirectServices(DirectPath& direct, clsFolderCache* folders) : RuleActionServices(folders), m_direct(direct)
            {
            }
            bool DeleteMessage(const Outlook::ItemPtr& message) override { return m_direct.CDODelete(message); }
            QString ReadText(const Outlook::ItemPtr& message, bool subject) override
            {
                return subject ? m_direct.mapi().GetOneProp(message, MapiTag::PR_SUBJECT).toString()
                               : m_direct.mapi().GetOnePropString(message, MapiTag::PR_BODY);
            }

        private:
            DirectPath& m_direct;
        };
        RuleActionRunner::Settings settings;
        settings.Log = m_engine.OstrelLog();
        settings.DuplicateCheck = m_engine.DuplicateCheck();
        settings.MarkCopiesCreated = true;
        settings.YieldBetweenActions = true;
        // The runner is given the services to own, and these refer back to this object; both end
        // with this block, so the reference cannot outlive it.
        RuleActionRunner runner(settings, std::make_unique<DirectServices>(*this, m_engine.ostFolderCache()));
        result = runner.Run(item, rules).AllFoldersDone;
    }
    if (readFailure.number != 0) {
        // The kept failure is raised again because logError writes only an error that currently
        // stands; it also clears it afterwards.
        Err::Raise(readFailure);
        logError(QStringLiteral("Ostrel->ApplyActions"));
    } else {
        logLine(QStringLiteral("Ostrel->ApplyActions: Finished processing actions"), 4);
    }
    return result;
}

bool DirectPath::MoveItem(const Outlook::ItemPtr& item, const QString& path)
{
    clsFolderCache* folders = m_engine.ostFolderCache();
    // Without a folder cache the move ends in the same way as with an unknown path.
    Outlook::MAPIFolderPtr folder = folders ? folders->FindFolder(path) : Outlook::MAPIFolderPtr();
    Err::Attempt move;
    if (!folder) {
        logLine(QStringLiteral("Ostrel->MoveItem: could not locate folder ") + path, 0);
        return false;
    }
    if (item && item->Move(folder))
        return true;
    // A move can fail without an error, as when the item is null; one is raised here so that
    // logError has something to write.
    if (move.Succeeded())
        Err::Raise(Outlook::Error::OperationFailed, QStringLiteral("The message could not be moved"));
    logError(QStringLiteral("Ostrel->MoveItem"));
    return false;
}

bool DirectPath::CDODelete(const Outlook::ItemPtr& MSG)
{
    logLine(QStringLiteral("Ostrel->CDODelete: Call DeleteMessage"), 4);
    Err::Attempt del;
    QString answer = MSG ? mapi().DeleteMAPIMessage(MSG, MSG->Parent()) : QString();
    // The description of the error takes the place of the answer, so the failure line below gives
    // the reason. A null message leaves the answer empty and counts as failed too.
    if (del.Failed())
        answer = del.Take().description;
    if (answer == QLatin1String("SUCCESS")) {
        logLine(QStringLiteral("Ostrel->DeleteMessage: success"), 4);
        return true;
    }
    logLine(QStringLiteral("Ostrel->DeleteMessage: failed - ") + answer, 0);
    return false;
}

bool DirectPath::ProcessJunk(const Outlook::ItemPtr& theItem, bool bForce)
{
    // Forcing overrides only this switch; the junk list must still be there and the sender must
    // still be on it.
    if (!bForce && !m_engine.SpamEngineEnabled())
        return false;
    if (!m_engine.JunkList())
        return false;
    const QString sender = FindSender(theItem);
    if (!m_engine.IsJunkSender(sender))
        return false;
    // If the folder is not found or the move fails, MoveItem has already logged it, and the
    // message counts as not handled.
    if (!MoveItem(theItem, QStringLiteral("Junk E-mail")))
        return false;
    logLine(QStringLiteral("Ostrel->ProcessJunk: Junk sender (") + sender
                + QStringLiteral(") mail moved to Junk E-mail"),
            0);
    return true;
}
