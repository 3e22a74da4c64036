// The link scan: the hosts a message's body links to, reduced to their registered domains and
// looked up in a DNS-based URI blocklist behind an answer cache.
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>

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

// What one message's scan has spent on fresh look-ups, and what its query names answered.
struct clsSpamFilter::LinkBudget
{
    uint64_t started = 0;
    int32_t unanswered = 0;  // look-ups the server did not reply to
    QHash<QString, QString> answers;  // by query name; empty: not listed, failed or not asked
    QSet<QString> unasked;            // query names the budget left unasked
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

bool clsSpamFilter::MessageBodyContainsSpamLinks(const Outlook::ItemPtr& MSG, double* PercentSpamLinks,
                                                 int32_t* HostsNotAsked)
{
    if (PercentSpamLinks)
        *PercentSpamLinks = 0;
    if (HostsNotAsked)
        *HostsNotAsked = 0;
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
    return BodyContainsSpamLinks(body, PercentSpamLinks, HostsNotAsked);
}

bool clsSpamFilter::BodyContainsSpamLinks(const QString& body, double* PercentSpamLinks, int32_t* HostsNotAsked)
{
    if (PercentSpamLinks)
        *PercentSpamLinks = 0;
    if (HostsNotAsked)
        *HostsNotAsked = 0;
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

    // The look-ups are made together: first each host's registered domain, then, for the hosts
    // whose three-label domain gave no answer, its last two labels.
    LinkBudget budget;
    budget.started = Win::GetTickCount64();
    QStringList firsts;
    for (const QString& host : order)
        firsts << LinkQueries(host).value(0);
    LookUpLinks(firsts, budget);
    QStringList seconds;
    for (const QString& host : order) {
        const QStringList queries = LinkQueries(host);
        if (queries.size() > 1 && budget.answers.value(queries[0]).isEmpty())
            seconds << queries[1];
    }
    LookUpLinks(seconds, budget);

    int32_t listed = 0;
    int32_t unchecked = 0;
    for (const QString& host : order) {
        if (IsSURBLListed(host, budget))
            listed += links.value(host);
        else if (std::ranges::any_of(LinkQueries(host), [&](const QString& q) { return budget.unasked.contains(q); }))
            ++unchecked;
    }
    if (HostsNotAsked)
        *HostsNotAsked = unchecked;
    if (unchecked > 0)
        LogMessage(source, QStringLiteral("look-up budget spent; %1 of %2 hosts not looked up").arg(unchecked).arg(order.size()), 4);
    if (listed <= 0)
        return false;
    if (PercentSpamLinks)
        *PercentSpamLinks = double(listed) / counted;
    return true;
}

QStringList clsSpamFilter::LinkQueries(const QString& host) const
{
    const QStringList labels = host.toLower().split(QLatin1Char('.'));
    QString zone = UriBlocklistZone.trimmed();
    if (labels.size() < 2 || zone.isEmpty())
        return {};
    if (!zone.startsWith(QLatin1Char('.')))
        zone.prepend(QLatin1Char('.'));
    const int keep = LabelsToKeep(labels);
    QStringList queries{labels.mid(labels.size() - keep).join(QLatin1Char('.')) + zone};
    if (keep == 3)
        queries << labels.mid(labels.size() - 2).join(QLatin1Char('.')) + zone;
    return queries;
}

bool clsSpamFilter::IsSURBLListed(const QString& host, const LinkBudget& budget)
{
    const QStringList queries = LinkQueries(host);
    if (queries.isEmpty())
        return false;
    QString query = queries[0];
    QString answer = budget.answers.value(query);
    if (answer.isEmpty() && queries.size() > 1) {
        query = queries[1];
        answer = budget.answers.value(query);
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

std::optional<QString> clsSpamFilter::CachedDNS(const QString& name)
{
    QString answer;
    switch (LinkCache().find(name, Win::GetTickCount64(), &answer)) {
    case LinkAnswerCache::Hit::Positive: return answer;
    case LinkAnswerCache::Hit::Negative: return QString();
    case LinkAnswerCache::Hit::Expired:
        LogMessage(QStringLiteral("CachedDNS"), QStringLiteral("timeout expired for ") + name + QStringLiteral(", checking again"), 5);
        break;
    case LinkAnswerCache::Hit::None: break;
    }
    return std::nullopt;
}

void clsSpamFilter::LookUpLinks(const QStringList& names, LinkBudget& budget)
{
    // Each query name once, from the cache when it knows it.
    QStringList fresh;
    QSet<QString> taken;
    for (const QString& name : names) {
        if (name.isEmpty() || budget.answers.contains(name) || taken.contains(name))
            continue;
        if (const std::optional<QString> cached = CachedDNS(name))
            budget.answers.insert(name, *cached);
        else
            fresh << name;
        taken.insert(name);
    }
    if (fresh.isEmpty())
        return;
    // When the budget runs out before every name is asked, the names left are a random few, not
    // the last ones the sender wrote: the order of the body cannot hide a listed domain.
    std::shuffle(fresh.begin(), fresh.end(), *QRandomGenerator::global());

    // Only what costs time is limited: a server that does not reply (each silent look-up waits for
    // its whole timeout) and the message's time; answered look-ups are quick and all are made.
    const int64_t left = int64_t(std::max(LinkLimits.maxMilliseconds, 0)) - int64_t(Win::GetTickCount64() - budget.started);
    const int32_t patience = LinkLimits.maxUnanswered - budget.unanswered;
    LinkAnswers answers(size_t(fresh.size()));
    if (left > 0 && patience > 0) {
        const DnsBatchLimits limits{std::max(LinkLimits.maxInFlight, 1), int32_t(left), patience};
        answers = m_linkResolver ? ResolveInTurn(fresh, limits, m_linkResolver) : DefaultLinkResolver()(fresh, limits);
    }
    LinkAnswerCache& cache = LinkCache();
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const QString& name = fresh[i];
        const std::optional<QString>& answer = answers[size_t(i)];
        if (!answer) {
            budget.unasked.insert(name);  // not asked, and not remembered: the next message may ask
            budget.answers.insert(name, QString());
            continue;
        }
        if (IsNoReplyAnswer(*answer))
            ++budget.unanswered;
        // A resolver that gives no address failed, whatever it said.
        if (answer->isEmpty() || answer->startsWith(QLatin1String("Error"))) {
            cache.storeFailure(name, Win::GetTickCount64());
            budget.answers.insert(name, QString());
        } else {
            cache.storeAnswer(name, *answer);
            budget.answers.insert(name, *answer);
        }
    }
}
