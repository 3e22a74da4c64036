#include "rules/RuleCandidates.h"

#include <algorithm>

#include "core/modHelpers.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "platform/mapi/PMapiWrapper.h"
#include "store/classRulesDatabase.h"

namespace {

const QString kRules = QStringLiteral("Rules");

// A field read as text; a Null value or a failed read gives the empty text.
QString FieldText(const Jet::Recordset* rs, int field)
{
    Err::Attempt read;
    const QVariant v = rs->Value(field);
    if (read.Failed())
        return {};
    return v.isNull() ? QString() : v.toString();
}

// "Column IN (?, ?)" with one placeholder for each distinct value, the values appended to bound.
QString OneOf(const QString& column, const QStringList& values, QVariantList& bound)
{
    QStringList seen;
    QString text = column + QStringLiteral(" IN (");
    for (const QString& v : values) {
        if (seen.contains(v))
            continue;
        if (!seen.isEmpty())
            text += QStringLiteral(", ");
        seen.append(v);
        text += QLatin1Char('?');
        bound.append(v);
    }
    return text + QLatin1Char(')');
}

}  // namespace

void RuleCandidates::NoteOtherCommits(classRulesDatabase* db)
{
    m_notedConnection = db ? db->Connection() : nullptr;
    m_notedOtherCommits = m_notedConnection ? m_notedConnection->OtherCommitStamp() : 0;
}

bool RuleCandidates::refresh(classRulesDatabase* db)
{
    const Jet::Connection* connection = db->Connection();
    // Taken before the rules are read: a commit by another program while they are read moves it
    // again, so they are read again for the next message (or the next slice's).
    const uint64_t otherCommits = !connection                     ? 0
                                  : connection == m_notedConnection ? m_notedOtherCommits
                                                                    : connection->OtherCommitStamp();
    if (connection && connection == m_connection && connection->IsOpen()
        && connection->TableChangeStamp(kRules) == m_stamp && otherCommits == m_otherCommitStamp)
        return true;

    m_rules.clear();
    m_byFrom.clear();
    m_connection = nullptr;
    // A rule whose FromEmail or ToEmail is missing (not empty) is selected by no message. The
    // flags are the query's own comparisons, so they hold whatever the columns store.
    const Jet::RecordsetPtr rs = db->GetRS(QStringLiteral(
        "SELECT ID, SubjectContains, BodyContains, StopProcessing, Enabled=TRUE AS IsEnabled, "
        "IncomingRule=TRUE AS IsIncoming, IncomingRule=FALSE AS IsOutgoing, FromEmail, ToEmail FROM Rules "
        "WHERE FromEmail IS NOT NULL AND ToEmail IS NOT NULL ORDER BY Priority, ID"));
    if (!rs)
        return false;  // read again for the next message; the failure is the caller's to log
    m_rules.reserve(rs->RecordCount());
    while (!rs->Eof()) {
        Rule r;
        r.candidate.ID = rs->Value(0).toInt();
        r.candidate.SubjectContains = FieldText(rs.get(), 1).toCaseFolded();
        r.candidate.BodyContains = FieldText(rs.get(), 2).toCaseFolded();
        r.candidate.StopProcessing = rs->Value(3).toBool();
        r.enabled = rs->Value(4).toBool();
        r.incoming = rs->Value(5).toBool();
        r.outgoing = rs->Value(6).toBool();
        r.to = FieldText(rs.get(), 8).toCaseFolded();
        m_byFrom[FieldText(rs.get(), 7).toCaseFolded()].append(int32_t(m_rules.size()));
        m_rules.append(std::move(r));
        if (!rs->MoveNext())
            break;
    }
    rs->Close();
    connection = db->Connection();
    m_connection = connection;
    m_stamp = connection ? connection->TableChangeStamp(kRules) : 0;
    m_otherCommitStamp = otherCommits;
    return true;
}

void RuleCandidates::collect(const QString& fromKey, bool outgoing, bool includeDisabled)
{
    const auto found = m_byFrom.constFind(fromKey);
    if (found == m_byFrom.cend())
        return;
    for (int32_t position : *found) {
        const Rule& r = m_rules[position];
        if (!(includeDisabled || r.enabled) || !(outgoing ? r.outgoing : r.incoming))
            continue;
        if (r.to.isEmpty() || m_toKeys.contains(r.to))
            m_positions.append(position);
    }
}

const QList<const RuleCandidates::Candidate*>& RuleCandidates::Select(classRulesDatabase* db, const QString& sender,
                                                                      const QStringList& recipientKeys, bool outgoing,
                                                                      bool includeDisabled)
{
    m_selected.clear();
    m_positions.clear();
    if (!db || !refresh(db))
        return m_selected;

    m_toKeys.clear();
    for (const QString& key : recipientKeys)
        m_toKeys.append(key.toCaseFolded());

    // The three FromEmail values of the query, each looked up once: any sender, the address and
    // its domain (the last two only when present and different once case is set aside).
    collect(QString(), outgoing, includeDisabled);
    const QString address = sender.toCaseFolded();
    if (!address.isEmpty())
        collect(address, outgoing, includeDisabled);
    const QString domain = GetEmailDomain(address);
    if (!domain.isEmpty() && domain != address)
        collect(domain, outgoing, includeDisabled);

    // Positions are the query's order; each rule sits under one FromEmail, so none repeats.
    std::sort(m_positions.begin(), m_positions.end());
    for (int32_t position : std::as_const(m_positions))
        m_selected.append(&m_rules[position].candidate);
    return m_selected;
}

QString RuleCandidates::SelectionText(const QString& sender, const QStringList& recipientKeys, bool outgoing,
                                     bool includeDisabled)
{
    QVariantList values;
    QString sql = QStringLiteral("SELECT ID, SubjectContains, BodyContains, StopProcessing FROM Rules WHERE ");
    if (!includeDisabled)
        sql += QStringLiteral("Enabled=TRUE AND ");
    sql += OneOf(QStringLiteral("FromEmail"), {QString(), sender, GetEmailDomain(sender)}, values);
    sql += QStringLiteral(" AND ") + OneOf(QStringLiteral("ToEmail"), QStringList{QString()} + recipientKeys, values);
    sql += outgoing ? QStringLiteral(" AND IncomingRule=FALSE") : QStringLiteral(" AND IncomingRule=TRUE");
    // The identifier orders rules of equal priority the same way every time.
    return Jet::StatementText(sql + QStringLiteral(" ORDER BY Priority, ID"), values);
}

void RuleCandidates::Texts::Set(QString subject, QString body)
{
    m_subject = std::move(subject);
    m_body = std::move(body);
    m_readBody = nullptr;
    m_subjectFolded = false;
    m_bodyFolded = false;
}

void RuleCandidates::Texts::Set(QString subject, std::function<QString()> readBody)
{
    Set(std::move(subject), QString());
    m_readBody = std::move(readBody);
}

const QString& RuleCandidates::Texts::Subject()
{
    if (!m_subjectFolded) {
        m_subject = Fold(std::move(m_subject));
        m_subjectFolded = true;
    }
    return m_subject;
}

const QString& RuleCandidates::Texts::Body()
{
    if (!m_bodyFolded) {
        if (m_readBody)
            m_body = std::exchange(m_readBody, nullptr)();
        m_body = Fold(std::move(m_body));
        m_bodyFolded = true;
    }
    return m_body;
}

void RuleCandidates::Match(const QList<const Candidate*>& candidates, Texts& texts, QList<int32_t>& matched,
                           const std::function<void(int32_t)>& found)
{
    for (const Candidate* rule : candidates) {
        const Candidate& c = *rule;
        // Both sides case-folded: the same test as a comparison without regard to case, made
        // once for the text rather than at every position of every search.
        if (!c.SubjectContains.isEmpty() && !texts.Subject().contains(c.SubjectContains))
            continue;
        if (!c.BodyContains.isEmpty() && !texts.Body().contains(c.BodyContains))
            continue;
        if (found)
            found(c.ID);
        matched.append(c.ID);
        if (c.StopProcessing)
            break;
    }
}

QStringList RuleCandidates::ReadRecipientAddresses(PMapiWrapper& mapi, const Outlook::ItemPtr& item,
                                                   const Outlook::NameSpacePtr& ns)
{
    QStringList entries;
    const int32_t count = mapi.GetRecipientAddresses(item, ns, entries);
    QStringList addresses;
    addresses.reserve(count);
    for (int32_t i = 0; i < count && i < entries.size(); ++i) {
        // The helper brackets every address, and a name never holds a "<" of its own.
        const QString& entry = entries[i];
        QString address = entry.mid(entry.indexOf(QLatin1Char('<')) + 1);
        if (address.endsWith(QLatin1Char('>')))
            address.chop(1);
        addresses.append(address.toLower());
    }
    return addresses;
}

QStringList RuleCandidates::RecipientKeys(const QStringList& addresses)
{
    QStringList keys;
    for (const QString& address : addresses) {
        if (address.isEmpty())
            continue;
        keys << address;
        const QString domain = GetEmailDomain(address);
        if (!domain.isEmpty())
            keys << domain;
    }
    return keys;
}

QString RuleCandidates::Fold(QString text)
{
    // Mail is mostly ASCII, whose letters fold without the Unicode tables.
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = begin + text.size();
    const char16_t* upper = nullptr;
    for (const char16_t* c = begin; c != end; ++c) {
        if (*c >= 0x80)
            return text.toCaseFolded();
        if (!upper && *c >= u'A' && *c <= u'Z')
            upper = c;
    }
    if (!upper)
        return text;
    const qsizetype from = upper - begin;
    char16_t* data = reinterpret_cast<char16_t*>(text.data());  // detaches a shared text
    for (qsizetype i = from; i < text.size(); ++i) {
        if (data[i] >= u'A' && data[i] <= u'Z')
            data[i] += u'a' - u'A';
    }
    return text;
}
