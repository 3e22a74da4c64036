#include "junk/dns/modHostLookup.h"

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

Net::HostResolver DefaultLinkResolver(int32_t maxWaitMs)
{
    return [maxWaitMs](const QString& name) {
        return GetDnsSettings().server.isEmpty() ? GetIPFromHostName(name) : DnsClientResolve(name, maxWaitMs);
    };
}
