/*
 * Answers each property with a new call of Net::GetNetworkParams, so nothing is cached here and
 * two getters called in a row may see different states of the machine.
 */
#include "junk/dns/NetworkParams.h"

#include "junk/dns/IPAddresses.h"
#include "junk/dns/modIPHelp.h"
#include "platform/net/IpHelp.h"

std::unique_ptr<IPAddresses> NetworkParams::DNSServerList() const
{
    auto list = std::make_unique<IPAddresses>();
    // Count() is taken before Add runs, so it is the number of servers already in the list: the
    // first gets the key "0", the second "1".
    for (const QString& server : Net::GetNetworkParams().dnsServers)
        list->Add(MakeAddrString(server), QString::number(list->Count()));
    return list;
}

QString NetworkParams::hostname() const { return Net::GetNetworkParams().hostName; }
int32_t NetworkParams::NodeType() const { return Net::GetNetworkParams().nodeType; }
QString NetworkParams::DomainName() const { return Net::GetNetworkParams().domainName; }
bool NetworkParams::RoutingEnabled() const { return Net::GetNetworkParams().enableRouting; }
bool NetworkParams::DNSEnabled() const { return Net::GetNetworkParams().enableDns; }
bool NetworkParams::ARPProxyEnabled() const { return Net::GetNetworkParams().enableProxy; }
QString NetworkParams::DHCPScopeName() const { return Net::GetNetworkParams().scopeId; }
