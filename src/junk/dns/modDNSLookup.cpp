/*
 * Turns names into DNS queries, sends them through Net::UdpRequests and reads IPv4 addresses out
 * of the replies. Every query built here goes through QueryDNSMany: EncodeDNSName and BuildQuery
 * make the datagram, IsReplyTo decides whether a reply counts, and ReadReply hands an accepted one
 * to ParseDNSAnswers. DNSLookup, DnsClientResolve and DnsClientResolveMany sit on top and differ
 * in how they tell of a failure: an empty text and a log line, or an error text with a code. No
 * state is kept between calls.
 */
#include "junk/dns/modDNSLookup.h"

#include <QRandomGenerator>
#include <arpa/inet.h>

#include "core/ErrorTrap.h"
#include "junk/dns/IPAddress.h"
#include "junk/dns/IPAddresses.h"
#include "junk/dns/NetworkParams.h"
#include "platform/net/Resolver.h"
#include "platform/net/Udp.h"

namespace {

constexpr int32_t kHeaderSize = 12;
constexpr int32_t kMaxJumps = 32;
// Tested between passes over the records, so a single pass may still take the list of names above
// it.
constexpr qsizetype kMaxAliases = 16;
// Counted without a trailing dot. The encoded form has one length byte more than the text has
// dots, and the closing zero: 253 + 1 + 1 = 255 bytes, the limit ReadDNSName works with too.
constexpr int32_t kMaxNameLength = 253;
constexpr uint8_t kTruncatedBit = 0x02;  // TC, in the first flags byte

// Big-endian: the bytes 0x12 0x34 give 0x1234. The caller must have checked that at + 1 lies
// within data. The casts keep a byte of 0x80 or more from being sign-extended where char is
// signed.
uint16_t Read16(const QByteArray& data, int32_t at)
{
    return uint16_t((uint8_t(data[at]) << 8) | uint8_t(data[at + 1]));
}

void Append16(QByteArray& data, uint16_t value)
{
    data.append(char(value >> 8));
    data.append(char(value & 0xFF));
}

// The query for the A records of an encoded name: RD set, one question, type A, class IN.
QByteArray BuildQuery(uint16_t id, const QByteArray& encodedName)
{
    QByteArray query;
    Append16(query, id);
    query.append(char(0x01));
    query.append(char(0x00));
    // The four counts of the header: one question, then no answer, authority or additional
    // records.
    Append16(query, 1);
    Append16(query, 0);
    Append16(query, 0);
    Append16(query, 0);
    query.append(encodedName);
    // EncodeDNSName leaves the closing zero out, so the name is ended here.
    query.append(char(0));
    Append16(query, 1);
    Append16(query, 1);
    return query;
}

// Whether a datagram answers the query: its identifier, the response bit, one question, and that
// question the same name (without regard to case), type and class.
bool IsReplyTo(const QByteArray& reply, uint16_t id, const QString& name)
{
    // The size is tested first, since the other tests read fixed offsets of the header. ReadReply
    // reads the same header without a test of its own and so depends on this one.
    if (reply.size() < kHeaderSize || Read16(reply, 0) != id || !(uint8_t(reply[2]) & 0x80) || Read16(reply, 4) != 1)
        return false;
    int32_t position = kHeaderSize;
    QString asked;
    if (!ReadDNSName(reply, position, asked) || position + 4 > reply.size())
        return false;
    QString wanted = name;
    // ReadDNSName gives names without a trailing dot, so "bl.test." has to be compared as
    // "bl.test".
    if (wanted.endsWith(QLatin1Char('.')))
        wanted.chop(1);
    return asked.compare(wanted, Qt::CaseInsensitive) == 0 && Read16(reply, position) == 1
           && Read16(reply, position + 2) == 1;
}

// What one exchange's outcome says of the name. A reply still cut short (its retry over TCP
// failed) without an answer tells nothing.
DnsQueryResult ReadReply(const Net::UdpResult& udp)
{
    DnsQueryResult result;
    switch (udp.status) {
    case Net::UdpStatus::Answered: break;
    case Net::UdpStatus::BadAddress: result.status = DnsQueryResult::NoServer; return result;
    case Net::UdpStatus::SocketFailed:
    case Net::UdpStatus::SendFailed: result.status = DnsQueryResult::SendFailed; return result;
    case Net::UdpStatus::NoAnswer: result.status = DnsQueryResult::NoReply; return result;
    case Net::UdpStatus::NotSent: result.status = DnsQueryResult::NotAsked; return result;
    }
    result.status = DnsQueryResult::Answered;
    // The code is the low half of the fourth byte: 0x83 gives 3. With any code but 0 the records
    // are not read, even when the reply carries some.
    result.responseCode = uint8_t(udp.reply[3]) & 0x0F;
    if (result.responseCode == 0) {
        int32_t position = kHeaderSize;
        const QString answers = ParseDNSAnswers(udp.reply, position, Read16(udp.reply, 6));
        // Splitting an empty text would give a list of one empty address, which would look like an
        // answer.
        if (!answers.isEmpty())
            result.addresses = answers.split(QStringLiteral(", "));
    }
    // A cut reply that still yielded an address stays Answered; only one without any is turned
    // into NoReply.
    if (result.addresses.isEmpty() && (uint8_t(udp.reply[2]) & kTruncatedBit))
        result.status = DnsQueryResult::NoReply;
    return result;
}

}  // namespace

DnsSettings DnsSettings::Initial()
{
    DnsSettings settings;
    // Without the variable the text is empty, the parser is not called and the server stays empty,
    // which makes GetDNSServer turn to the machine's parameters. The port already in the settings
    // is handed over as the default for a text that names none.
    const QString text = qEnvironmentVariable("OSTREL_DNS_SERVER").trimmed();
    QString problem;
    // A text that names no usable server is kept as it is: no question can go to it, and none
    // goes to the machine's own server in its place.
    if (!text.isEmpty() && !Net::ParseServerAddress(text, settings.port, &settings.server, &settings.port, &problem))
        settings.server = text;
    return settings;
}

// The setting wins outright; the machine's parameters are read only when it is empty.
QString GetDNSServer()
{
    const DnsSettings settings = ProgramSettings::Get<DnsSettings>();
    if (!settings.server.isEmpty())
        return settings.server;
    NetworkParams params;
    const std::unique_ptr<IPAddresses> servers = params.DNSServerList();
    return servers->Count() > 0 ? servers->at(0)->Address() : QString();
}

int32_t HostToAddress(const QString& host)
{
    QString dotted = host;
    // A dotted text needs no look-up. For a name, the resolver tells of failure through a text
    // that begins with "Error".
    if (!Net::IsDottedIPv4(dotted)) {
        dotted = Net::SystemResolve(host);
        if (dotted.startsWith(QLatin1String("Error")))
            return -1;
    }
    in_addr address{};
    if (::inet_pton(AF_INET, dotted.toLatin1().constData(), &address) != 1)
        return -1;
    return int32_t(address.s_addr);
}

QString ReverseIP(const QString& address)
{
    // value() gives an empty text for a missing part, where an index would be out of range. Parts
    // after the fourth are dropped: 10.20.30.40.50 gives 40.30.20.10.
    const QStringList parts = address.split(QLatin1Char('.'));
    return parts.value(3) + QLatin1Char('.') + parts.value(2) + QLatin1Char('.') + parts.value(1) + QLatin1Char('.')
           + parts.value(0);
}

QByteArray EncodeDNSName(const QString& name, bool* ok)
{
    // Cleared at the start so that each early return below reports failure by itself.
    if (ok)
        *ok = false;
    QByteArray text = name.toUtf8();
    if (text.endsWith('.'))
        text.chop(1);
    if (text.isEmpty() || text.size() > kMaxNameLength)
        return {};
    QByteArray encoded;
    for (const QByteArray& label : text.split('.')) {
        // Two dots in a row, or one in front, split into an empty label, whose length byte 0 would
        // end the name early. From 64 on, a length would reach into the top two bits, which mark
        // pointers and reserved types.
        if (label.isEmpty() || label.size() > 63)
            return {};
        encoded.append(char(label.size()));
        encoded.append(label);
    }
    if (ok)
        *ok = true;
    return encoded;
}

bool ReadDNSName(const QByteArray& reply, int32_t& position, QString& name)
{
    const int32_t size = int32_t(reply.size());
    // The work is done on copies, and position and name are written only at the end, which is why
    // a refused name leaves both as they were.
    int32_t at = position;
    int32_t end = -1;  // where the caller's position goes: past the name or its first pointer
    int32_t jumps = 0;
    int32_t length = 0;
    QString read;
    while (true) {
        // Holds for the first byte, for the one after each label and for each pointer's target, so
        // a name without a closing zero is refused here.
        if (at < 0 || at >= size)
            return false;
        const uint8_t b = uint8_t(reply[at]);
        if (b == 0) {
            if (end < 0)
                end = at + 1;
            break;
        }
        if ((b & 0xC0) == 0xC0) {
            // Going backwards is not a bound by itself: the labels after a target can lead forward
            // to the same pointer again. The count of jumps ends such a reading, as does the limit
            // on the length.
            if (at + 1 >= size || ++jumps > kMaxJumps)
                return false;
            // The offset is 14 bits wide: 0xC1 0x18 gives (0x01 << 8) | 0x18 = 280.
            const int32_t target = ((b & 0x3F) << 8) | uint8_t(reply[at + 1]);
            if (target >= at)
                return false;  // only backward pointers: a reply cannot make the reading loop
            // Only the first pointer sets the end, two bytes past its start; what is read after a
            // jump lies elsewhere in the reply.
            if (end < 0)
                end = at + 2;
            at = target;
            continue;
        }
        if (b & 0xC0)
            return false;  // reserved label types
        if (at + 1 + b > size)
            return false;
        // Each label counts with its length byte, over all jumps, so short labels visited
        // repeatedly add up as well.
        length += b + 1;
        if (length > 255)
            return false;
        if (!read.isEmpty())
            read += QLatin1Char('.');
        read += QString::fromLatin1(reply.constData() + at + 1, b);
        at += 1 + b;
    }
    name += read;
    position = end;
    return true;
}

namespace {

// One answer record of class IN: its owner, and the alias it names (CNAME) or its address (A).
struct AnswerRecord
{
    // At most one of alias and address is filled, and ParseDNSAnswers tells the two kinds of
    // record apart by which one is not empty.
    QString owner;
    QString alias;
    QString address;
};

// Gives the usable records in the order of the section. The count comes from the reply's header
// and may be higher than what is there; position moves only past whole records, so it ends after
// the last one that fitted.
std::vector<AnswerRecord> ReadAnswerRecords(const QByteArray& reply, int32_t& position, int32_t count)
{
    std::vector<AnswerRecord> records;
    for (; count > 0; --count) {
        AnswerRecord record;
        int32_t at = position;
        // Ten fixed bytes follow the owner: type (2), class (2), time to live (4) and data length
        // (2).
        if (!ReadDNSName(reply, at, record.owner) || at + 10 > reply.size())
            break;
        const uint16_t type = Read16(reply, at);
        const uint16_t klass = Read16(reply, at + 2);
        const uint16_t length = Read16(reply, at + 8);
        at += 10;
        if (at + length > reply.size())
            break;
        if (type == 5 && klass == 1) {
            int32_t data = at;
            // The alias may be compressed, so it is read from the whole reply, but its own bytes
            // must end within the record's data. A bad alias drops this record and the reading
            // goes on with the next.
            if (ReadDNSName(reply, data, record.alias) && data <= at + length)
                records.push_back(std::move(record));
        } else if (type == 1 && klass == 1 && length == 4) {
            record.address = QStringLiteral("%1.%2.%3.%4")
                                 .arg(uint8_t(reply[at]))
                                 .arg(uint8_t(reply[at + 1]))
                                 .arg(uint8_t(reply[at + 2]))
                                 .arg(uint8_t(reply[at + 3]));
            records.push_back(std::move(record));
        }
        // Moves by the stated length whatever the type, which is how unknown records are skipped.
        position = at + length;
    }
    return records;
}

}  // namespace

QString ParseDNSAnswers(const QByteArray& reply, int32_t& position, int32_t count)
{
    QString question;
    if (!ReadDNSName(reply, position, question) || position + 4 > reply.size())
        return {};
    position += 4;
    const std::vector<AnswerRecord> records = ReadAnswerRecords(reply, position, count);
    // The names whose records answer the question: its own, and those its CNAMEs lead to. A
    // section may hold the records in any order, so the aliases are followed to the end first (a
    // chain of at most kMaxAliases, as resolvers bound theirs).
    QStringList names{question};
    const auto named = [&names](const QString& owner) { return names.contains(owner, Qt::CaseInsensitive); };
    // Each pass adds the aliases of names already known; with the CNAMEs stored in reverse order,
    // a chain of two takes two passes. The test that the alias is new ends a circle such as a to b
    // to a.
    for (bool grew = true; grew && names.size() <= kMaxAliases;) {
        grew = false;
        for (const AnswerRecord& record : records) {
            if (!record.alias.isEmpty() && named(record.owner) && !named(record.alias)) {
                names.append(record.alias);
                grew = true;
            }
        }
    }
    QStringList answers;
    for (const AnswerRecord& record : records) {
        if (!record.address.isEmpty() && named(record.owner))
            answers.append(record.address);
    }
    return answers.join(QStringLiteral(", "));
}

// A batch of one: one name always gives one result, so front() is valid.
DnsQueryResult QueryDNS(const QString& name, const QString& server, uint16_t port, int32_t maxWaitMs)
{
    DnsBatchLimits limits;
    limits.maxInFlight = 1;
    limits.maxMilliseconds = maxWaitMs;
    return QueryDNSMany({name}, server, port, limits).front();
}

std::vector<DnsQueryResult> QueryDNSMany(const QStringList& names, const QString& server, uint16_t port,
                                         const DnsBatchLimits& limits)
{
    std::vector<DnsQueryResult> results(size_t(names.size()));
    if (server.isEmpty()) {
        for (DnsQueryResult& result : results)
            result.status = DnsQueryResult::NoServer;
        return results;
    }
    const DnsSettings settings = ProgramSettings::Get<DnsSettings>();
    std::vector<Net::UdpExchange> exchanges;
    // A bad name gets no exchange, so the two lists can differ in length: for good, bad, good this
    // holds 0 and 2, and the second reply goes to the third result.
    std::vector<size_t> asked;  // the name of each exchange
    for (qsizetype i = 0; i < names.size(); ++i) {
        bool ok = false;
        const QByteArray encoded = EncodeDNSName(names[i], &ok);
        if (!ok) {
            results[size_t(i)].status = DnsQueryResult::BadName;
            continue;
        }
        const auto id = uint16_t(QRandomGenerator::system()->bounded(65536));
        Net::UdpExchange exchange;
        exchange.server = server;
        exchange.port = port;
        exchange.request = BuildQuery(id, encoded);
        exchange.timeoutMs = settings.timeoutMs;
        exchange.attempts = settings.attempts;
        // The identifier and the name are captured by value, because the exchange is used after
        // this turn of the loop has ended.
        exchange.accept = [id, name = names[i]](const QByteArray& reply) { return IsReplyTo(reply, id, name); };
        exchange.truncated = [](const QByteArray& reply) { return (uint8_t(reply[2]) & kTruncatedBit) != 0; };
        exchanges.push_back(std::move(exchange));
        asked.push_back(size_t(i));
    }
    // A negative limit is taken as 0, which means no limit.
    const std::vector<Net::UdpResult> replies = Net::UdpRequests(
        exchanges, {limits.maxInFlight, std::max<int32_t>(limits.maxMilliseconds, 0), std::max<int32_t>(limits.maxUnanswered, 0)});
    for (size_t i = 0; i < replies.size(); ++i)
        results[asked[i]] = ReadReply(replies[i]);
    return results;
}

QString DNSLookup(const QString& zone, const QString& address)
{
    if (zone.trimmed().isEmpty() || !Net::IsDottedIPv4(address))
        return {};
    const QString server = GetDNSServer();
    if (server.isEmpty()) {
        LogLine(QStringLiteral("DNSLookup: no DNS server is configured; ") + address + QStringLiteral(" not looked up"), 1);
        return {};
    }
    const uint16_t port = ProgramSettings::Get<DnsSettings>().port;
    const DnsQueryResult result = QueryDNS(ReverseIP(address) + QLatin1Char('.') + zone.trimmed(), server, port);
    // A name that does not exist is Answered with no addresses: the ordinary case of an unlisted
    // address, and so not logged. BadName is put down to the zone, since the reversed address in
    // front of it is made of valid labels.
    switch (result.status) {
    case DnsQueryResult::SendFailed:
    case DnsQueryResult::NoServer:
        LogLine(QStringLiteral("Failed to connect to DNS server: ") + server, 0);
        break;
    case DnsQueryResult::NoReply:
        LogLine(QStringLiteral("Problem receiving a reply from DNS server: ") + server, 0);
        break;
    case DnsQueryResult::BadName:
        LogLine(QStringLiteral("DNSLookup: the zone is not a valid DNS name: ") + zone, 0);
        break;
    case DnsQueryResult::Answered:
    case DnsQueryResult::NotAsked: break;
    }
    return result.addresses.join(QStringLiteral(", "));
}

namespace {

// A query's outcome as the link scan's resolver gives it.
QString ResolverAnswer(const DnsQueryResult& result)
{
    int32_t code = 0;
    switch (result.status) {
    case DnsQueryResult::Answered:
        if (!result.addresses.isEmpty())
            return result.addresses.first();
        // The reply's own code has four bits, 15 at most, so it cannot be mistaken for the codes
        // from 1000 up.
        code = result.responseCode ? result.responseCode : 1000;
        break;
    case DnsQueryResult::NoReply: code = kDnsNoReplyCode; break;
    case DnsQueryResult::SendFailed: code = 1002; break;
    case DnsQueryResult::NoServer: code = 1003; break;
    case DnsQueryResult::BadName: code = 1004; break;
    case DnsQueryResult::NotAsked: return {};
    }
    return QStringLiteral("Error %1").arg(code);
}

QString ConfiguredServer(const DnsSettings& settings)
{
    return settings.server.isEmpty() ? GetDNSServer() : settings.server;
}

}  // namespace

QString DnsClientResolve(const QString& name, int32_t maxWaitMs)
{
    const DnsSettings settings = ProgramSettings::Get<DnsSettings>();
    return ResolverAnswer(QueryDNS(name, ConfiguredServer(settings), settings.port, maxWaitMs));
}

std::vector<std::optional<QString>> DnsClientResolveMany(const QStringList& names, const DnsBatchLimits& limits)
{
    const DnsSettings settings = ProgramSettings::Get<DnsSettings>();
    std::vector<std::optional<QString>> answers;
    for (const DnsQueryResult& result : QueryDNSMany(names, ConfiguredServer(settings), settings.port, limits)) {
        // Tested before ResolverAnswer, which would give an empty text here; the caller gets no
        // value instead and can tell that the name was not asked.
        if (result.status == DnsQueryResult::NotAsked)
            answers.emplace_back();
        else
            answers.emplace_back(ResolverAnswer(result));
    }
    return answers;
}
