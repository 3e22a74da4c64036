// The link scan: the hosts a message's body links to, reduced to their registered domains and
// looked up in a DNS-based URI blocklist behind an answer cache.
#include <QRegularExpression>
#include <QStringList>

#include "core/ErrorTrap.h"
#include "core/clsLogFile.h"
#include "junk/ClassMailHeaderReader.h"
#include "junk/dns/LinkAnswerCache.h"
#include "junk/clsSpamFilter.h"
#include "junk/dns/modHostLookup.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/win/TickCount.h"

namespace {

const QRegularExpression::PatternOptions kLinkOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption;
const QRegularExpression kWebLink(QStringLiteral("https?://([-\\w\\.]+)+[:\\d+]?[/[[\\w/_\\.\\?\\=]*[=\\S+]??"), kLinkOptions);
const QRegularExpression kWwwName(QStringLiteral("(www.[\\w_\\.]+)"), kLinkOptions);

// Group 1 of every match of a pattern, in order.
QStringList GetRegMatches(const QRegularExpression& pattern, const QString& text)
{
    QStringList out;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

// How many trailing labels make a host's registered domain: 2, or 3 under the two-letter and the
// few other top-level labels that register below a second level.
int LabelsToKeep(const QStringList& labels)
{
    if (labels.size() < 3)
        return 2;
    const QString& top = labels.last();
    const QString& second = labels[labels.size() - 2];
    if (top.size() == 2)
        return 3;
    if (second == QLatin1String("de"))
        return top == QLatin1String("com") || top == QLatin1String("net") ? 3 : 2;
    if (top == QLatin1String("com"))
        return QStringList{QStringLiteral("dk"), QStringLiteral("qc"), QStringLiteral("sa"), QStringLiteral("se")}.contains(second) ? 3 : 2;
    if (top == QLatin1String("arpa"))
        return 3;
    if (top == QLatin1String("mobi"))
        return second == QLatin1String("music") || second == QLatin1String("weather") ? 3 : 2;
    return 2;
}

// Without a blocklist zone no link can be listed, so the scan would only write its level-5 lines;
// when those are not written either, the body need not be read or scanned at all.
bool ScanTellsNothing(const QString& zone, const clsLogFile* log)
{
    return zone.trimmed().isEmpty() && !(log && log->Writes(5));
}

}  // namespace

// What one message's scan may still spend on fresh look-ups.
struct clsSpamFilter::LinkBudget
{
    uint64_t started = 0;
    int32_t unanswered = 0;  // look-ups the server did not reply to
    bool spent = false;
    bool refused = false;  // a look-up of the current host was not made
};

void clsSpamFilter::SetLinkResolver(Net::HostResolver resolver)
{
    m_linkResolver = std::move(resolver);
}

LinkAnswerCache& clsSpamFilter::LinkCache()
{
    if (!m_linkCache)
        m_linkCache = std::make_unique<LinkAnswerCache>();
    return *m_linkCache;
}

bool clsSpamFilter::MessageBodyContainsSpamLinks(const Outlook::ItemPtr& MSG, double* PercentSpamLinks)
{
    if (PercentSpamLinks)
        *PercentSpamLinks = 0;
    if (ScanTellsNothing(UriBlocklistZone, m_log))
        return false;
    QString body;
    {
        Err::Attempt attempt;
        if (!MSG)
            Err::Raise(Err::ObjectVariableNotSet);
        else
            body = m_mapi->GetRTFBodyText(MSG, MapiTag::PR_RTF_COMPRESSED);
        if (body.isEmpty() && MSG && !attempt.Failed())
            body = m_mapi->GetOnePropString(MSG, MapiTag::PR_BODY);
        LogPendingError(QStringLiteral("SpamFilter->MessageBodyContainsSpamLinks"));
    }
    return BodyContainsSpamLinks(body, PercentSpamLinks);
}

bool clsSpamFilter::BodyContainsSpamLinks(const QString& body, double* PercentSpamLinks)
{
    if (PercentSpamLinks)
        *PercentSpamLinks = 0;
    if (ScanTellsNothing(UriBlocklistZone, m_log))
        return false;
    const QString source = QStringLiteral("MessageBodyContainsSpamLinks");
    // The whole body is scanned: what bounds the scan's time is the look-ups, not the text.
    const QString& text = body;
    QStringList hosts = GetRegMatches(kWebLink, text);
    if (hosts.isEmpty())
        hosts = GetRegMatches(kWwwName, text);
    if (hosts.isEmpty()) {
        LogMessage(source, QStringLiteral("no links found"), 5);
        for (const ClassMailHeaderReader::AddressMatch& m : ClassMailHeaderReader::FindAddresses(text))
            hosts << m.domain;
        if (hosts.isEmpty()) {
            LogMessage(source, QStringLiteral("no email addresses found"), 5);
            return false;
        }
    }

    // Each distinct host, in order of first appearance, with the number of links naming it.
    const QString skipped = SkippedLinkDomain.toLower();
    QStringList order;
    QHash<QString, int32_t> links;
    int32_t counted = 0;
    for (const QString& match : hosts) {
        // A name written fully qualified ("shop.test.") or ending a sentence is the same host.
        QString host = match.trimmed();
        while (host.endsWith(QLatin1Char('.')))
            host.chop(1);
        if (host.isEmpty())
            continue;
        if (!skipped.isEmpty() && host.size() > skipped.size() && host.right(skipped.size()).toLower() == skipped)
            continue;
        ++counted;
        if (!links.contains(host))
            order << host;
        ++links[host];
    }
    if (order.isEmpty())
        return false;

    LinkBudget budget;
    budget.started = Win::GetTickCount64();
    int32_t listed = 0;
    int32_t unchecked = 0;
    for (const QString& host : order) {
        budget.refused = false;
        if (IsSURBLListed(host, budget))
            listed += links.value(host);
        if (budget.refused)
            ++unchecked;
    }
    if (unchecked > 0)
        LogMessage(source, QStringLiteral("look-up budget spent; %1 hosts counted as not listed").arg(unchecked), 4);
    if (listed <= 0)
        return false;
    if (PercentSpamLinks)
        *PercentSpamLinks = double(listed) / counted;
    return true;
}

bool clsSpamFilter::IsSURBLListed(const QString& host, LinkBudget& budget)
{
    const QStringList labels = host.toLower().split(QLatin1Char('.'));
    if (labels.size() < 2 || UriBlocklistZone.trimmed().isEmpty())
        return false;
    QString zone = UriBlocklistZone.trimmed();
    if (!zone.startsWith(QLatin1Char('.')))
        zone.prepend(QLatin1Char('.'));
    const int keep = LabelsToKeep(labels);
    QString query = labels.mid(labels.size() - keep).join(QLatin1Char('.')) + zone;
    QString answer = CachedDNS(query, budget);
    if (answer.isEmpty() && keep == 3) {
        query = labels.mid(labels.size() - 2).join(QLatin1Char('.')) + zone;
        answer = CachedDNS(query, budget);
    }
    if (answer.isEmpty())
        return false;
    LogMessage(QStringLiteral("IsSURBLListed"), QStringLiteral("Result ") + answer, 5);
    const QStringList parts = answer.split(QLatin1Char('.'));
    if (parts.size() < 4 || parts[0] != QLatin1String("127") || parts[1] != QLatin1String("0")
        || parts[2] != QLatin1String("0"))
        return false;
    LogMessage(QStringLiteral("IsSURBLListed"), query + QStringLiteral(" listed with code ") + answer, 5);
    return true;
}

QString clsSpamFilter::CachedDNS(const QString& name, LinkBudget& budget)
{
    LinkAnswerCache& cache = LinkCache();
    const uint64_t now = Win::GetTickCount64();
    QString answer;
    switch (cache.find(name, now, &answer)) {
    case LinkAnswerCache::Hit::Positive: return answer;
    case LinkAnswerCache::Hit::Negative: return {};
    case LinkAnswerCache::Hit::Expired:
        LogMessage(QStringLiteral("CachedDNS"), QStringLiteral("timeout expired for ") + name + QStringLiteral(", checking again"), 5);
        break;
    case LinkAnswerCache::Hit::None: break;
    }
    const uint64_t allowed = uint64_t(std::max(LinkLimits.maxMilliseconds, 0));
    const uint64_t used = now - budget.started;
    // Only what costs time is limited: a server that does not reply (each silent look-up waits for
    // its whole timeout) and the message's time; answered look-ups are quick and all are made.
    if (budget.unanswered >= LinkLimits.maxUnanswered || used >= allowed)
        budget.spent = true;
    if (budget.spent) {
        budget.refused = true;
        return {};  // not asked, and not remembered: the next message may ask
    }
    // The look-up waits no longer than the scan has left, so the scan keeps to its time.
    answer = HostToIP(name, m_linkResolver ? m_linkResolver : DefaultLinkResolver(int32_t(allowed - used)));
    if (IsNoReplyAnswer(answer))
        ++budget.unanswered;
    // A resolver that gives no address failed, whatever it said.
    if (answer.isEmpty() || answer.startsWith(QLatin1String("Error"))) {
        cache.storeFailure(name, Win::GetTickCount64());
        return {};
    }
    cache.storeAnswer(name, answer);
    return answer;
}
