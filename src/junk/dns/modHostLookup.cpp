#include "junk/dns/modHostLookup.h"

#include <netdb.h>

#include "junk/dns/modDNSLookup.h"
#include "platform/net/IpHelp.h"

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

Net::HostResolver DefaultLinkResolver(int32_t maxWaitMs)
{
    return [maxWaitMs](const QString& name) {
        if (!ProgramSettings::Get<DnsSettings>().server.isEmpty())
            return DnsClientResolve(name, maxWaitMs);
        // The system resolver's "try again" is its servers' silence.
        const QString answer = GetIPFromHostName(name);
        return answer == QStringLiteral("Error %1").arg(qAbs(EAI_AGAIN)) ? kNoReply : answer;
    };
}
