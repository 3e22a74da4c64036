// The direct path: the rules that apply to one message, found at once on request.
#include <QSet>
#include <QTime>

#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modHelpers.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Item.h"
#include "platform/win/Clock.h"
#include "store/classRulesDatabase.h"

namespace {

// "<days> (hh:mm:ss)" for the timing lines.
QString Span(const QDateTime& from, const QDateTime& to)
{
    // A clock that was set back between the two looks gives 0, not a negative span. 129,600,000 ms
    // come out as 1.5 (36:00:00), as the hours are not wrapped at 24.
    const qint64 ms = std::max<qint64>(0, from.msecsTo(to));
    const double days = double(ms) / 86400000.0;
    const qint64 seconds = ms / 1000;
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QString::number(days, 'g', 15) + QStringLiteral(" (") + hms + QLatin1Char(')');
}

// More values than this in the recipient condition, and it is tested in code rather than in SQL
// (the database binds every value as a parameter, and their number is limited).
constexpr int kMaxRecipientValues = 400;

}  // namespace

// Both the subject prefix, in exact letter case, and a true value in the marker property are
// needed, because anyone can write such a subject and a message with that alone still has to go
// through the rules. Null gives false.
bool classOstrel::IsRuleFailedNotice(const Outlook::ItemPtr& item)
{
    Err::Attempt guard;
    if (!item)
        return false;
    Err::Preserve keep;
    bool notice = false;
    if (item->Subject().startsWith(QLatin1String(kRuleFailedPrefix), Qt::CaseSensitive)) {
        if (Outlook::UserPropertiesPtr props = item->UserProperties()) {
            if (Outlook::UserPropertyPtr p = props->Find(QLatin1String(kRuleFailedNoticeProperty)))
                notice = p->Value().toBool();
        }
    }
    return notice;
}

// An empty condition is met even by a text that could not be read. Any other condition needs a
// text that holds it, in any letter case, so nullopt and an empty text both fail it.
bool classOstrel::RuleTextMatches(const QString& contains, const std::optional<QString>& text)
{
    return contains.isEmpty() || (text && text->contains(contains, Qt::CaseInsensitive));
}

// True means handled: the item is one of the engine's own notices, a rule matched, or the junk
// check returned true. Notices leave before anything is changed, so they get neither the mark nor
// a junk check.
bool classOstrel::ProcessIncomingItem(const Outlook::ItemPtr& Item, bool bProcessJunk, bool ForceProcess,
                                      bool ProcessDisabledRules)
{
    Err::Attempt guard;
    if (IsRuleFailedNotice(Item))
        return true;
    // The direction is kept in a member because ProcessItem is called below with an empty
    // direction and then reads it from here.
    m_incoming = true;
    // This has to come before ProcessItem, whose Save stores the change.
    if (Item && Item->ReadReceiptRequested())
        Item->SetReadReceiptRequested(false);
    logLine(QStringLiteral("Ostrel->ProcessIncomingItem: ProcessItem call"), 4);
    bool result = ProcessItem(Item, ForceProcess, ProcessDisabledRules, QString());
    // False also means that ProcessItem skipped an item already marked, so such an item still
    // reaches the junk check when the caller asks for it.
    if (bProcessJunk && !result) {
        logLine(QStringLiteral("Ostrel->ProcessIncomingItem: ProcessJunk call"), 4);
        result = ProcessJunk(Item, false);
    }
    return result;
}

bool classOstrel::ProcessSentItem(const Outlook::ItemPtr& Item, bool ForceProcess, bool ProcessDisabledRules)
{
    // The n passed below already selects the outgoing rules; the member decides which line is
    // logged when no rule matches. This path has no notice test and no junk check.
    m_incoming = false;
    return ProcessItem(Item, ForceProcess, ProcessDisabledRules, QStringLiteral("n"));
}

// Either property will do, with any value that has a text. A property that exists but is empty
// does not count as a mark, and null gives false.
bool classOstrel::AlreadyProcessed(const Outlook::ItemPtr& theItem)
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
            if (value.isValid() && !value.toString().isEmpty())
                result = true;
        }
    }
    return result;
}

QString classOstrel::FindSender(const Outlook::ItemPtr& theItem)
{
    Err::Attempt guard;
    // Reports and other item types yield an empty sender, so in ProcessItem they can match just
    // the rules without a sender condition.
    if (!theItem || theItem->TypeName() != QLatin1String("MailItem")) {
        return QString();
    }
    const QString address = mapi().GetSenderAddress(theItem, mapiNamespace());
    logLine(QStringLiteral("Ostrel->FindSender: Sender = ") + MaskForLog(address), 4);
    return address;
}

std::optional<QString> classOstrel::ReadItemText(const Outlook::ItemPtr& item, bool subject)
{
    Err::Attempt read;
    const QString text = subject ? mapi().GetOneProp(item, MapiTag::PR_SUBJECT).toString()
                                 : mapi().GetOnePropString(item, MapiTag::PR_BODY);
    // Whatever was read before a failure is dropped, so no rule is matched against half a text.
    if (read.Failed())
        return std::nullopt;
    return text;
}

// Returns lower-case addresses without repeats, in order of first appearance. The part after the
// opening angle bracket is taken, or the whole trimmed entry if there is none. A failed read is
// logged and gives an empty list, which leaves ProcessItem the rules without a recipient
// condition.
QStringList classOstrel::GetRecipientsDictionary(const Outlook::ItemPtr& item)
{
    QStringList addresses;
    QSet<QString> seen;
    QStringList entries;
    Err::Attempt read;
    const int32_t n = mapi().GetRecipientAddresses(item, mapiNamespace(), entries);
    if (read.Failed()) {
        const int32_t count = n;
        if (m_log)
            m_log->AddErrorLog(QStringLiteral("Ostrel->GetRecipientsDictionary"), true);
        logLine(QStringLiteral("Ostrel->GetRecipientsDictionary: recipient count ") + QString::number(count), 0);
        if (!entries.isEmpty())
            logLine(QStringLiteral("Ostrel->GetRecipientsDictionary: first recipient ") + entries.first(), 0);
        if (item) {
            Err::Attempt subjectRead;
            const QString subject = item->Subject();
            if (subjectRead.Succeeded())
                logLine(QStringLiteral("Ostrel->GetRecipientsDictionary: item subject: ") + subject, 0);
        }
        return addresses;
    }
    for (int32_t i = 0; i < n && i < entries.size(); ++i) {
        const QString& entry = entries[i];
        const int lt = entry.indexOf(QLatin1Char('<'));
        QString address = lt >= 0 ? entry.mid(lt + 1) : entry.trimmed();
        if (lt >= 0 && address.endsWith(QLatin1Char('>')))
            address.chop(1);
        address = address.toLower();
        if (!seen.contains(address)) {
            seen.insert(address);
            addresses.append(address);
        }
    }
    return addresses;
}

// Unlike GetRecipientsDictionary this keeps repeats, and a failed read or a count below 1 gives a
// list with one empty string. CheckMailAddress refuses that string for any pattern but a blank one
// or *.
QStringList classOstrel::GetRecipients(const Outlook::ItemPtr& item)
{
    QStringList entries;
    Err::Attempt read;
    const int32_t n = mapi().GetRecipientAddresses(item, mapiNamespace(), entries);
    if (read.Failed()) {
        if (m_log)
            m_log->AddErrorLog(QStringLiteral("Ostrel->GetRecipients"), true);
        if (item) {
            logLine(QStringLiteral("Ostrel->GetRecipients: item type ") + item->TypeName(), 4);
            logLine(QStringLiteral("Ostrel->GetRecipients: item subject: ") + item->Subject(), 4);
        }
        return {QString()};
    }
    logLine(QStringLiteral("Ostrel->GetRecipients: ") + QString::number(n) + QStringLiteral(" recipients read"), 5);
    logLine(QStringLiteral("Ostrel->GetRecipients: array lbound=0"), 5);
    logLine(QStringLiteral("Ostrel->GetRecipients: array ubound=") + QString::number(entries.size() - 1), 5);
    if (n < 1)
        return {QString()};
    QStringList result;
    for (int32_t i = 0; i < n && i < entries.size(); ++i) {
        const QString& entry = entries[i];
        const int lt = entry.indexOf(QLatin1Char('<'));
        if (lt < 0) {
            logLine(QStringLiteral("Ostrel->GetRecipients: unexpected recipient = ") + entry, 4);
            result.append(entry);
            continue;
        }
        QString address = entry.mid(lt + 1);
        if (address.endsWith(QLatin1Char('>')))
            address.chop(1);
        result.append(address.toLower());
    }
    return result;
}

bool classOstrel::CheckMailAddress(const QString& address, const QString& pattern) const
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

bool classOstrel::CheckMailAddresses(const Outlook::ItemPtr& item, const QString& pattern)
{
    const QString p = pattern.trimmed();
    // Answered before the recipients are read, so a pattern for everybody holds even when they
    // cannot be read.
    if (p.isEmpty() || p == QLatin1String("*"))
        return true;
    const QStringList recipients = GetRecipients(item);
    for (const QString& r : recipients) {
        if (CheckMailAddress(r, p))
            return true;
    }
    return false;
}

// The reverse of RuleTextMatches for an empty search text: there it is a condition that is met,
// here it is not found.
bool classOstrel::TextContains(const QString& text, const QString& sought)
{
    return !text.isEmpty() && !sought.isEmpty() && text.contains(sought, Qt::CaseInsensitive);
}

// Returns whether a rule matched, not whether its actions worked. The steps build on each other:
// mark and save, read the texts, collect the matching rule IDs, and run the actions last, when
// they may move the item.
bool classOstrel::ProcessItem(const Outlook::ItemPtr& item, bool force, bool includeDisabled, const QString& direction)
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
    // Saved before any action runs, so the mark is on the stored message when a rule moves it
    // elsewhere.
    item->Save();

    // An unreadable subject or body satisfies no text condition.
    const std::optional<QString> subject = ReadItemText(item, true);
    const std::optional<QString> body = ReadItemText(item, false);

    // An explicit y means incoming and any other text outgoing; an empty one falls back on the
    // direction the caller left in m_incoming.
    const bool incoming = direction.isEmpty() ? m_incoming : direction == QLatin1String("y");
    QStringList fromValues{sender};
    const QString senderDomain = GetEmailDomain(sender);
    if (!fromValues.contains(senderDomain, Qt::CaseInsensitive))
        fromValues.append(senderDomain);
    if (!fromValues.contains(QString()))
        fromValues.append(QString());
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
    // Each recipient can add an address and a domain to the empty string. 199 recipients of
    // different domains make 1 + 398 = 399 values, tested in SQL; 200 make 401, tested in the loop
    // below.
    const bool toInSql = toValues.size() <= kMaxRecipientValues;

    // The addresses are bound to ? placeholders; the log shows them written out.
    QVariantList values;
    // Building the question marks also appends the values, so the calls have to follow the order
    // in which the lists appear in the statement: senders first, recipients second.
    auto placeholders = [&values](const QStringList& list) {
        for (const QString& v : list)
            values.append(v);
        return QStringList(list.size(), QStringLiteral("?")).join(QLatin1Char(','));
    };
    QString sql = QStringLiteral("SELECT ID, BodyContains, SubjectContains, StopProcessing");
    if (!toInSql)
        sql += QStringLiteral(", ToEmail");
    sql += QStringLiteral(" FROM Rules WHERE ");
    if (!includeDisabled)
        sql += QStringLiteral("Enabled=TRUE AND ");
    sql += QStringLiteral("FromEmail IN (") + placeholders(fromValues) + QStringLiteral(") AND ");
    if (toInSql) {
        sql += QStringLiteral("ToEmail IN (") + placeholders(toValues) + QStringLiteral(") AND ");
    } else {
        // IN does not match a null, and the test in code has to agree: a null read as text would
        // be empty and would be found among the recipient values.
        sql += QStringLiteral("ToEmail IS NOT NULL AND ");
    }
    // The loop depends on this order, since a matched rule with StopProcessing ends it and shuts
    // out the rules that sort after it.
    sql += QStringLiteral("IncomingRule=") + (incoming ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
           + QStringLiteral(" ORDER BY Priority;");
    const QString logged = Jet::StatementText(sql, values);
    logLine(QStringLiteral("Ostrel->ProcessItem: ") + (toInSql ? logged : logged.left(2000)), 5);

    QList<int32_t> matched;
    if (Jet::RecordsetPtr rs = m_rulesDatabase->GetRS(sql, values)) {
        QSet<QString> toLower;
        if (!toInSql) {
            for (const QString& v : std::as_const(toValues))
                toLower.insert(v.toLower());
        }
        for (; !rs->Eof(); rs->MoveNext()) {
            // One attempt per row: a row with a field that cannot be read is passed over, and the
            // rows after it are still tested.
            Err::Attempt row;
            if (!toInSql && !toLower.contains(rs->Value(QStringLiteral("ToEmail")).toString().toLower()))
                continue;
            const QString subjectText = rs->Value(QStringLiteral("SubjectContains")).toString();
            const QString bodyText = rs->Value(QStringLiteral("BodyContains")).toString();
            if (row.Failed() || !RuleTextMatches(subjectText, subject) || !RuleTextMatches(bodyText, body))
                continue;
            const int32_t id = rs->Value(QStringLiteral("ID")).toInt();
            logLine(QStringLiteral("Ostrel->ProcessItem: Matched rule ") + QString::number(id), 4);
            matched.append(id);
            // Looked at after the texts, so a stop flag on a rule that does not match has no
            // effect, and the stopping rule itself is already in the list.
            if (rs->Value(QStringLiteral("StopProcessing")).toBool())
                break;
        }
        // The IDs are collected first and the recordset is closed before ApplyActions runs, so no
        // action works while this query is open.
        rs->Close();
    }
    logLine(QStringLiteral("Ostrel->ProcessItem: Categorised message in ") + Span(started, Win::Now()), 4);

    if (!matched.isEmpty()) {
        const QDateTime actionsStarted = Win::Now();
        ApplyActions(item, matched);
        logLine(QStringLiteral("Ostrel->ProcessItem: Processed message in ") + Span(actionsStarted, Win::Now()), 4);
    } else if (m_incoming) {
        logLine(QStringLiteral("Ostrel->ProcessItem: No incoming rules apply to ") + MaskForLog(sender), 2);
    } else {
        logLine(QStringLiteral("Ostrel->ProcessItem: No outgoing rules apply"), 2);
    }
    return !matched.isEmpty();
}
