#pragma once
#include <QString>
#include <cstdint>

#include "platform/net/Resolver.h"

// Host-name look-ups of the link scan.

// The first IPv4 address of a name through the resolver, or "Error " and a code.
QString HostToIP(const QString& name, const Net::HostResolver& resolver);
// The system resolver's answer for a name.
QString GetIPFromHostName(const QString& name);
// A 32-bit address in network byte order as dotted text.
QString AddressToString(uint32_t address);

// Whether a resolver's answer says the name server never replied (a look-up that cost its whole
// wait), as against an answer, "no such name" or another quick failure.
bool IsNoReplyAnswer(const QString& answer);

// The resolver the link scan uses unless it is given another: the DNS client when a DNS server is
// configured (settings or OSTREL_DNS_SERVER), so tests and demos stay on loopback; otherwise the
// system's. maxWaitMs above 0 bounds each look-up of the DNS client, retries included.
Net::HostResolver DefaultLinkResolver(int32_t maxWaitMs = 0);
