#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>
#include <cstdint>

#include "junk/dns/modDNSLookup.h"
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

// The link scan asks its names in rounds: for each name the answer as a HostResolver gives it, or
// nothing for a name not asked because the round's limits were spent first.
using LinkAnswers = std::vector<std::optional<QString>>;
using LinkResolver = std::function<LinkAnswers(const QStringList& names, const DnsBatchLimits& limits)>;

// A resolver that answers one name at a time, asked for one name after another while the limits
// last: the time on the program's tick count, and the look-ups without a reply.
LinkAnswers ResolveInTurn(const QStringList& names, const DnsBatchLimits& limits, const Net::HostResolver& resolver);

// The resolver the link scan uses unless it is given another: the DNS client, with several queries
// in flight, aimed at the configured server (settings or OSTREL_DNS_SERVER, so tests and demos stay
// on loopback), else at the machine's first DNS server; the system resolver, in turn, only on a
// machine that names none.
LinkResolver DefaultLinkResolver();
