#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/settings/ProgramSettings.h"

// A small DNS client of the system's own: asks one DNS server over UDP for the A records of a name,
// without the system resolver. The IP blocklist test asks it whether an address is listed in a
// zone; the link scan can use it as its resolver.
//
// A query carries a random identifier and leaves from a port the system picks. Only a datagram from
// the server's address and port with that identifier, the response bit and the same question
// counts as the reply; anything else is passed over. The wait is bounded (about 2 s, sent once
// more, then no answer). A reply with the TC bit (cut short to fit a datagram) is asked for again
// over TCP; when that fails, a cut reply without an answer counts as no reply. Replies are read within their received length: names are followed
// through backward compression pointers with a jump limit, records are skipped by their data
// length, and only A records of class IN with four bytes of data are answers.

// Where queries go and how long they wait, read and replaced through ProgramSettings
// (Get<DnsSettings>(), Set, Scoped). The server starts from the environment variable
// OSTREL_DNS_SERVER ("address", "address:port", "[IPv6 address]:port" or a bare IPv6 address; see
// Net::ParseServerAddress); empty asks the first DNS server of the machine's network parameters,
// on port 53. A text that is none of these is kept whole, so that nothing is asked.
struct DnsSettings
{
    QString server;
    uint16_t port = 53;
    int32_t timeoutMs = 2000;  // one attempt
    int32_t attempts = 2;

    static DnsSettings Initial();
};

// The outcome of one query for the A records of a name.
struct DnsQueryResult
{
    enum Status { Answered, NoServer, BadName, SendFailed, NoReply, NotAsked };
    Status status = NoReply;
    int32_t responseCode = 0;  // RCODE of the reply: 0 no error, 3 the name does not exist
    QStringList addresses;     // dotted A answers, in order
};
// maxWaitMs above 0 bounds the whole query, retries included, to that many milliseconds.
DnsQueryResult QueryDNS(const QString& name, const QString& server, uint16_t port, int32_t maxWaitMs = 0);

// What a batch of queries may spend together.
struct DnsBatchLimits
{
    int32_t maxInFlight = 16;     // queries waiting for their replies at once
    int32_t maxMilliseconds = 0;  // above 0: the batch ends then, retries included
    int32_t maxUnanswered = 0;    // above 0: after that many queries without a reply none is sent
};
// Several queries at once, their results in the order of the names; a query the batch ended
// before is NotAsked.
std::vector<DnsQueryResult> QueryDNSMany(const QStringList& names, const QString& server, uint16_t port,
                                         const DnsBatchLimits& limits);

// The A answers for the blocklist name of an IPv4 address in a zone (1.2.3.4 in Z asks
// 4.3.2.1.Z), joined by ", "; empty when the address is not listed, the name does not exist, or the
// look-up failed. An empty zone, an address that is not dotted IPv4 or a machine without a DNS
// server asks nothing. A failed send or a missing reply is logged.
QString DNSLookup(const QString& zone, const QString& address);

// The server queries go to: the configured one, else the first DNS server of the network
// parameters; empty when there is none.
QString GetDNSServer();

// The address of a dotted IPv4 text or a host name, in network byte order; -1 when it does not
// resolve.
int32_t HostToAddress(const QString& host);

// The parts of a dotted address reversed: 1.2.3.4 gives 4.3.2.1 (1.2.3 gives .3.2.1).
QString ReverseIP(const QString& address);

// The name as length-prefixed labels, without the closing zero; empty (ok false) for an empty
// name, an empty label, a label over 63 bytes or a name over 253 bytes. One trailing dot is
// allowed.
QByteArray EncodeDNSName(const QString& name, bool* ok = nullptr);

// Reads a name at position, following compression pointers that point backwards (at most 32
// jumps), and appends it to name with dots between labels; position ends past the name. False
// when the name runs past the reply's end or is malformed; position is then unchanged.
bool ReadDNSName(const QByteArray& reply, int32_t& position, QString& name);

// Reads the question at position and count answer records after it; the A/IN answers as dotted
// addresses joined by ", ". Only records of the question's name count, or of a name a CNAME of
// such a name points to, wherever in the section that CNAME stands. Reading stops at the first record that does not fit the reply.
QString ParseDNSAnswers(const QByteArray& reply, int32_t& position, int32_t count);

// The DNS client as the link scan's resolver, aimed at the configured server: the first A answer
// of the name, or "Error " and a code: the reply's RCODE (3: no such name), 1000 no A record,
// 1001 no reply, 1002 send failed, 1003 no server, 1004 bad name. maxWaitMs above 0 bounds the
// wait as QueryDNS does.
QString DnsClientResolve(const QString& name, int32_t maxWaitMs = 0);
// The same for several names asked together: each name's answer, or nothing for a name the batch
// ended before.
std::vector<std::optional<QString>> DnsClientResolveMany(const QStringList& names, const DnsBatchLimits& limits);
constexpr int32_t kDnsNoReplyCode = 1001;
