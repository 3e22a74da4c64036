/*
 * Resolves the link scan's host names by one of two routes. With a DNS server known, the whole
 * round goes to the DNS client; otherwise ResolveInTurn asks the system resolver name by name.
 * That route turns the system's retry error into kNoReply, the text ResolveInTurn counts against
 * its limits.
 */
#include "junk/dns/modHostLookup.h"

#include <netdb.h>

#include "junk/dns/modDNSLookup.h"
#include "platform/net/IpHelp.h"
#include "platform/win/TickCount.h"

QString HostToIP(const QString& name, const Net::HostResolver& resolver)
{
    return resolver ? resolver(name) : GetIPFromHostName(name);
}

QString GetIPFromHostName(const QString& name)
{
    return Net::SystemResolve(name);
}

QString AddressToString(uint32_t address)
{
    return Net::DottedAddress(address);
}

namespace {
const QString kNoReply = QStringLiteral("Error %1").arg(kDnsNoReplyCode);
}

bool IsNoReplyAnswer(const QString& answer)
{
    return answer == kNoReply;
}

LinkAnswers ResolveInTurn(const QStringList& names, const DnsBatchLimits& limits, const Net::HostResolver& resolver)
{
    const uint64_t started = Win::GetTickCount64();
    int32_t unanswered = 0;
    LinkAnswers answers;
    for (const QString& name : names) {
        // A limit of 0 or less is off. Both are tested only between look-ups, so a slow one can
        // overrun the time; with maxUnanswered 2, two silent names leave the third unasked.
        const bool spent = (limits.maxUnanswered > 0 && unanswered >= limits.maxUnanswered)
                           || (limits.maxMilliseconds > 0 && Win::GetTickCount64() - started >= uint64_t(limits.maxMilliseconds));
        if (spent) {
            // An empty entry keeps answers aligned with names by index.
            answers.emplace_back();
            continue;
        }
        const QString answer = HostToIP(name, resolver);
        if (IsNoReplyAnswer(answer))
            ++unanswered;
        answers.emplace_back(answer);
    }
    return answers;
}

LinkResolver DefaultLinkResolver()
{
    return [](const QStringList& names, const DnsBatchLimits& limits) {
        if (!GetDNSServer().isEmpty())
            return DnsClientResolveMany(names, limits);
        return ResolveInTurn(names, limits, [](const QString& name) {
            // The system resolver's "try again" is its servers' silence.
            const QString answer = GetIPFromHostName(name);
            // EAI_AGAIN is negative on some platforms, hence qAbs.
            return answer == QStringLiteral("Error %1").arg(qAbs(EAI_AGAIN)) ? kNoReply : answer;
        });
    };
}
