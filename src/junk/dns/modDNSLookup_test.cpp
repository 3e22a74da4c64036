/*
 * Checks the DNS client from its byte-level helpers up to whole look-ups. The first tests feed
 * hand-written replies in hexadecimal to the encoder and the parsers and need no network. The
 * DnsClient fixture then sends real queries to a LoopbackDnsServer, whose responders can forge,
 * cut or withhold replies, and counts what was asked. The last tests cover the settings taken from
 * the environment, a server on IPv6 and a real dnsmasq; the last two are skipped where the machine
 * lacks what they need.
 */
#include "junk/dns/modDNSLookup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/net/IpHelp.h"
#include "platform/net/Udp.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackDnsServer.h"

namespace {

// Spaces only group the digits and are taken out first, so the texts below can be set out field by
// field.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The header of a reply with identifier 0x1234, QR set, one question and n answers, and the
// question 2.0.0.127.bl.test A IN (at offset 12, 23 bytes).
QByteArray ReplyStart(int answers)
{
    // The two bytes added by hand are the answer count, its high byte 0; the authority and
    // additional counts follow as zeros. The flags 8180 carry response code 0, without which
    // ReadReply would not read records.
    QByteArray r = Hex("1234 8180 0001") + char(0) + char(answers) + Hex("0000 0000");
    // The labels start at offsets 12, 14, 16, 18, 22 and 25 and the closing zero is at 30. Records
    // can therefore point to the whole name with c00c and to bl.test with c016 (22), and the first
    // record starts at 35.
    r += Hex("0132 0130 0130 03313237 02626c 0474657374 00 0001 0001");
    return r;
}

TEST(EncodeDNSName, LabelsAndLimits)
{
    bool ok = false;
    EXPECT_EQ(EncodeDNSName(QStringLiteral("40.30.20.10.bl.test"), &ok), Hex("023430 023330 023230 023130 02626c 0474657374"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(EncodeDNSName(QStringLiteral("bl.test."), &ok), Hex("02626c 0474657374"));
    EXPECT_TRUE(ok);
    const struct { QString name; } refused[] = {
        {QString()}, {QStringLiteral(".")}, {QStringLiteral("a..b")}, {QStringLiteral(".a")},
        {QString(64, QLatin1Char('x')) + QStringLiteral(".test")},
        {(QString(62, QLatin1Char('y')) + QLatin1Char('.')).repeated(4) + QStringLiteral("test")},  // 256 characters
    };
    // The flag is true when the loop starts, so the first case shows that a refusal clears it
    // rather than leaving it alone.
    for (const auto& c : refused) {
        EXPECT_TRUE(EncodeDNSName(c.name, &ok).isEmpty()) << c.name.toStdString();
        EXPECT_FALSE(ok) << c.name.toStdString();
    }
    // The longest label allowed: one length byte and 63 characters make 64 bytes.
    EXPECT_EQ(EncodeDNSName(QString(63, QLatin1Char('x')), &ok).size(), 64);
    EXPECT_TRUE(ok);
}

TEST(ReverseIP, PartsReversed)
{
    EXPECT_EQ(ReverseIP(QStringLiteral("1.2.3.4")), QStringLiteral("4.3.2.1"));
    // Only the first four parts are used, so the 50 is gone from the result.
    EXPECT_EQ(ReverseIP(QStringLiteral("10.20.30.40.50")), QStringLiteral("40.30.20.10"));
    EXPECT_EQ(ReverseIP(QStringLiteral("1.2.3")), QStringLiteral(".3.2.1"));
}

TEST(ReadDNSName, FollowsOnlyBackwardPointersWithinTheReply)
{
    // offset 12: "a.bc", zero; offset 17: "x" then a pointer to 12.
    const QByteArray base = Hex("000000000000000000000000 0161 026263 00 0178 c00c");
    // In base the labels a and bc start at 12 and 14, the zero is at 17, the label x at 18 and its
    // pointer at 20. Reading from 18 thus ends at 22, just past the pointer, and not at the end of
    // the name it leads to.
    struct Case
    {
        const char* what;
        QByteArray reply;
        int32_t start;
        bool ok;
        QString name;
        // Where position must stand afterwards; for a refused name this is the start again.
        int32_t end;
    };
    QByteArray far(300, '\0');  // a name at offset 280 reached by a pointer whose first byte is 0xC1
    far.replace(280, 4, Hex("0171 00 00"));
    // c118 holds the offset 0x118 = 280. Reading the low byte alone would give 24, where there is
    // only a zero, and so an empty name.
    far.replace(290, 2, Hex("c118"));
    const Case cases[] = {
        {"plain name", base, 12, true, QStringLiteral("a.bc"), 18},
        {"label then pointer", base, 18, true, QStringLiteral("x.a.bc"), 22},
        {"pointer to itself", Hex("000000000000000000000000 c00c"), 12, false, {}, 12},
        {"forward pointer", Hex("000000000000000000000000 c00e 0161 00"), 12, false, {}, 12},
        {"pointer cut short", Hex("000000000000000000000000 0161 c0"), 12, false, {}, 12},
        {"label past the end", Hex("000000000000000000000000 0561 62"), 12, false, {}, 12},
        {"no closing zero", Hex("000000000000000000000000 0161"), 12, false, {}, 12},
        {"reserved label type", Hex("000000000000000000000000 4161 00"), 12, false, {}, 12},
        {"pointer above 255", far, 290, true, QStringLiteral("q"), 292},
    };
    for (const Case& c : cases) {
        int32_t position = c.start;
        // A new text for each case, since ReadDNSName appends. For "pointer cut short" and "no
        // closing zero" the label a has been read by the time the name is refused, and it must not
        // show up here.
        QString name;
        EXPECT_EQ(ReadDNSName(c.reply, position, name), c.ok) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(position, c.end) << c.what;
    }
}

TEST(ParseDNSAnswers, ReadsEveryARecordOfClassIN)
{
    // An owner pointing at the question, type A, class IN, 60 seconds to live, four bytes of data:
    // 127.0.0.2.
    const QByteArray a2 = Hex("c00c 0001 0001 0000003c 0004 7f000002");
    const QByteArray a4 = Hex("c00c 0001 0001 0000003c 0004 7f000004");
    // The name takes three of the four data bytes. The record after it is found only if the reader
    // moves on by the data length and not by where the name ended.
    const QByteArray cname = Hex("c00c 0005 0001 0000003c 0004 016100 00");  // RDATA "a."+pad
    // Right in all but the class, 3 instead of 1; the next one has the right class but six bytes
    // of data. Both carry addresses that appear in no expected answer.
    const QByteArray chaos = Hex("c00c 0001 0003 0000003c 0004 7f000009");
    const QByteArray wide = Hex("c00c 0001 0001 0000003c 0006 7f0000070000");
    struct Case
    {
        const char* what;
        QByteArray reply;
        int count;
        QString answers;
    };
    // The count given to the parser is a separate column, because a header may promise more
    // records than follow. In the CNAME cases the first record starts at 35 and its data at 47,
    // twelve bytes on for a two-byte owner, hence c02f; the owner x takes four bytes, which moves
    // the data to 49, hence c031.
    const Case cases[] = {
        {"no answer", ReplyStart(0), 0, {}},
        {"two A answers", ReplyStart(2) + a2 + a4, 2, QStringLiteral("127.0.0.2, 127.0.0.4")},
        {"a CNAME before the A answer", ReplyStart(2) + cname + a2, 2, QStringLiteral("127.0.0.2")},
        {"class CH and a six-byte A skipped", ReplyStart(3) + chaos + wide + a4, 3, QStringLiteral("127.0.0.4")},
        {"count above the records", ReplyStart(5) + a2, 5, QStringLiteral("127.0.0.2")},
        {"data length past the end", ReplyStart(2) + a2 + a4.left(a4.size() - 1), 2, QStringLiteral("127.0.0.2")},
        {"question cut short", ReplyStart(1).left(30), 1, {}},
        // x.2.0.0.127.bl.test is not the name asked: its address lists nothing.
        {"an A record of another name", ReplyStart(1) + Hex("01 78 c00c 0001 0001 00000000 0004 7f000002"), 1, {}},
        {"another name, then the question's", ReplyStart(2) + Hex("01 78 c00c 0001 0001 00000000 0004 7f000002") + a4, 2,
         QStringLiteral("127.0.0.4")},
        // The question's CNAME names a.bl.test (at offset 47), whose A record answers.
        {"an A record of the name a CNAME points to",
         ReplyStart(2) + Hex("c00c 0005 0001 0000003c 0004 0161 c016") + Hex("c02f 0001 0001 0000003c 0004 7f000003"), 2,
         QStringLiteral("127.0.0.3")},
        // The same two records, the A record first: a.bl.test is written out at offset 35.
        {"the A record before the CNAME that leads to it",
         ReplyStart(2) + Hex("0161 c016 0001 0001 0000003c 0004 7f000003") + Hex("c00c 0005 0001 0000003c 0002 c023"), 2,
         QStringLiteral("127.0.0.3")},
        {"a CNAME of another name is not followed",
         ReplyStart(2) + Hex("01 78 c00c 0005 0001 0000003c 0004 0161 c016") + Hex("c031 0001 0001 0000003c 0004 7f000003"), 2,
         {}},
    };
    for (const Case& c : cases) {
        // The parser starts at the question, just after the twelve header bytes.
        int32_t position = 12;
        EXPECT_EQ(ParseDNSAnswers(c.reply, position, c.count), c.answers) << c.what;
        // Holds for the cut replies too: a record that does not fit must not move the position
        // past the end.
        EXPECT_LE(position, c.reply.size()) << c.what;
    }
}

// Gives each test a server of its own on the loopback address. The settings allow 300 ms an
// attempt and two attempts, which keeps the silent cases short; the port is 0 until aim() puts in
// the one the server really has.
class DnsClient : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dns.isListening()); }
    LoopbackDnsServer dns;
    ProgramSettings::Scoped<DnsSettings> settings{{QStringLiteral("127.0.0.1"), 0, 300, 2}};
    void aim() { ProgramSettings::Set<DnsSettings>({dns.address(), dns.port(), 300, 2}); }
};

TEST_F(DnsClient, AsksTheBlocklistNameAndJoinsTheAnswers)
{
    aim();
    dns.addA(QStringLiteral("40.30.20.10.bl.test"), QStringLiteral("127.0.0.2"));
    dns.addA(QStringLiteral("40.30.20.10.bl.test"), QStringLiteral("127.0.0.4"));
    EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("10.20.30.40")), QStringLiteral("127.0.0.2, 127.0.0.4"));
    // This name was not added, so the server answers that it does not exist, and that must look
    // the same as an address that is not listed.
    EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("10.20.30.41")), QString());  // no such name
    // One entry for each look-up, in order: an answer of either kind is final and is not followed
    // by a second attempt.
    EXPECT_EQ(dns.queries(), QStringList({QStringLiteral("40.30.20.10.bl.test"), QStringLiteral("41.30.20.10.bl.test")}));
}

TEST_F(DnsClient, QueryHasTheStandardLayoutAndAFreshIdentifier)
{
    aim();
    QList<QByteArray> seen;
    // Keeps the raw query and answers with code 3, so that each look-up is over after one datagram
    // and four look-ups leave exactly four.
    dns.setResponder([&](const QByteArray& q) {
        seen << q;
        return QList<LoopbackDnsServer::Datagram>{{LoopbackDnsServer::Reply(q, 3, {})}};
    });
    for (int i = 0; i < 4; ++i)
        DNSLookup(QStringLiteral("bl.test"), QStringLiteral("1.2.3.4"));
    ASSERT_EQ(seen.size(), 4);
    const QByteArray name = EncodeDNSName(QStringLiteral("4.3.2.1.bl.test"));
    // 12 bytes of header, the closing zero, and two bytes each for type and class make the 17.
    EXPECT_EQ(seen[0].size(), 17 + name.size());
    // The comparison starts after the two bytes of the identifier, the only part that changes from
    // query to query.
    EXPECT_EQ(seen[0].mid(2), Hex("0100 0001 0000 0000 0000") + name + Hex("00 0001 0001"));
    QSet<QByteArray> ids;
    for (const QByteArray& q : seen)
        ids.insert(q.left(2));
    // With 65536 identifiers to pick from, four equal ones by chance are about 1 in 2 to the 48th.
    EXPECT_GT(ids.size(), 1);  // random, so four in a row are not all alike
}

TEST_F(DnsClient, OnlyTheRealReplyCounts)
{
    aim();
    using D = LoopbackDnsServer::Datagram;
    // Takes the bytes by value, so each forgery changes one byte of its own copy and differs from
    // a good reply in that alone.
    auto with = [](QByteArray bytes, int at, char value) {
        bytes[at] = value;
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::function<QList<D>(const QByteArray&)> respond;
        QString answer;
    };
    const auto listed = [](const QByteArray& q) { return LoopbackDnsServer::Reply(q, 0, {QStringLiteral("127.0.0.2")}); };
    // Carries another address than the real reply, so a forgery taken by mistake would show up in
    // the answer and not pass unnoticed.
    const auto other = [](const QByteArray& q) { return LoopbackDnsServer::Reply(q, 0, {QStringLiteral("127.0.0.9")}); };
    const Case cases[] = {
        {"forgeries first, then the reply",
         [&](const QByteArray& q) {
             // All of these arrive before the real reply to the same query, so the client has to
             // pass them over and go on waiting. Offset 13 is the first character of the first
             // label, which turns the question 4.3.2.1.bl.test into x.3.2.1.bl.test.
             return QList<D>{{with(other(q), 0, char(q[0] ^ 0x55))},      // wrong identifier
                             {other(q), true},                            // another port
                             {with(other(q), 2, char(0x01))},             // not a response
                             {with(other(q), 13, 'x')},                   // another question
                             {other(q).left(5)},                          // too short
                             {listed(q)}};
         },
         QStringLiteral("127.0.0.2")},
        {"only forgeries", [&](const QByteArray& q) { return QList<D>{{with(listed(q), 1, char(q[1] ^ 1))}, {listed(q), true}}; },
         QString()},
        {"the reply says no such name even with records", [&](const QByteArray& q) { return QList<D>{{with(listed(q), 3, char(0x83))}}; },
         QString()},
        {"a looping answer name", [&](const QByteArray& q) {
             QByteArray r = listed(q);
             // The last record is an A record of 16 bytes: a two-byte owner, ten fixed bytes and
             // four of address. Its owner therefore starts 16 bytes before the end, and these two
             // bytes make it a pointer to that very offset. ReadDNSName refuses a target that is
             // not before the pointer, so the record is not read and the answer stays empty.
             r[r.size() - 16] = char(0xC0);
             r[r.size() - 15] = char(r.size() - 16);  // the answer's name points at itself
             return QList<D>{{r}};
         },
         QString()},
    };
    for (const Case& c : cases) {
        dns.setResponder(c.respond);
        EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("1.2.3.4")), c.answer) << c.what;
    }
}

// A reply cut short over UDP (the TC bit, no answer) is asked for again over TCP, as resolvers do.
// When the stream too gives only a cut reply, or nothing within the time-out, there is no answer.
TEST_F(DnsClient, ATruncatedReplyIsAskedForAgainOverTcp)
{
    aim();
    dns.setTruncatedOverUdp(true);
    dns.addA(QStringLiteral("40.30.20.10.bl.test"), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("10.20.30.40")), QStringLiteral("127.0.0.2"));
    // The code comes from the full reply over TCP; the cut one before it would have counted as no
    // reply.
    EXPECT_EQ(DnsClientResolve(QStringLiteral("41.30.20.10.bl.test")), QStringLiteral("Error 3"));
    EXPECT_EQ(dns.tcpQueries(), QStringList({QStringLiteral("40.30.20.10.bl.test"), QStringLiteral("41.30.20.10.bl.test")}));
    EXPECT_EQ(dns.queryCount(), 4) << "each once over UDP, then once over TCP";

    using D = LoopbackDnsServer::Datagram;
    // A valid reply with code 0 and no records, in which the TC bit is then set in the first flags
    // byte.
    const auto cut = [](const QByteArray& q) {
        QByteArray r = LoopbackDnsServer::Reply(q, 0, {});
        r[2] = char(r[2] | 0x02);
        return r;
    };
    // Counts the calls of the second responder only: the odd one, over UDP, gets the cut reply and
    // the even one, over TCP, gets nothing.
    int calls = 0;
    const struct
    {
        const char* what;
        LoopbackDnsServer::Responder respond;
    } failing[] = {
        {"cut over TCP too", [&](const QByteArray& q) { return QList<D>{{cut(q)}}; }},
        {"silent over TCP", [&](const QByteArray& q) { return ++calls % 2 ? QList<D>{{cut(q)}} : QList<D>{}; }},
    };
    for (const auto& c : failing) {
        dns.setResponder(c.respond);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(DnsClientResolve(QStringLiteral("40.30.20.10.bl.test")), QStringLiteral("Error 1001")) << c.what;
        // One time-out of 300 ms and 200 ms to spare. If the failed TCP try were followed by a
        // second full wait, the silent case would take at least 600 ms and fail here.
        EXPECT_LT(timer.elapsed(), 300 + 200) << c.what;
    }
}

TEST_F(DnsClient, SilentServerIsAskedTwiceWithinTheTimeOutAndLogged)
{
    aim();
    LogCapture log;
    dns.setSilent(true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("1.2.3.4")), QString());
    // Two attempts of 300 ms take about 600 ms; the bound leaves room for a slow machine.
    EXPECT_LT(timer.elapsed(), 2000);
    // Checked before the DnsClientResolve below, which asks the silent server again and would
    // raise the count.
    EXPECT_EQ(dns.queryCount(), 2);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Problem receiving a reply from DNS server: 127.0.0.1")));
    EXPECT_EQ(DnsClientResolve(QStringLiteral("x.test")), QStringLiteral("Error 1001"));
}

TEST_F(DnsClient, AsksNothingWithoutAnAddressZoneOrServer)
{
    aim();
    // The last entry shows that the address is not trimmed, though the zone is: a leading space is
    // enough to refuse it.
    for (const char* address : {"", "not an address", "1.2.3", "1.2.3.400", "1.2.3.4.5", " 1.2.3.4"})
        EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QString::fromLatin1(address)), QString()) << address;
    EXPECT_EQ(DNSLookup(QString(), QStringLiteral("1.2.3.4")), QString());
    EXPECT_EQ(dns.queryCount(), 0);

    // No server set and none in the machine's parameters.
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("etc"));
    QFile conf(root.filePath(QStringLiteral("etc/resolv.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // The only server listed is an IPv6 address, and the test expects that it does not count as
    // one of the machine's DNS servers.
    conf.write("search example.test\nnameserver ::1\n");
    conf.close();
    // The network parameters are now read below the temporary directory, so the result does not
    // depend on the machine that runs the test.
    ProgramSettings::Scoped<Net::IpHelpSources> sources({root.path(), [] { return QStringLiteral("host"); }, {}});
    // Takes away the server the fixture had set, which GetDNSServer would return before it looked
    // at the file.
    ProgramSettings::Set<DnsSettings>({});
    LogCapture log;
    EXPECT_EQ(GetDNSServer(), QString());
    EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("1.2.3.4")), QString());
    // Compares the whole log, so a second line, such as one about a failed connection, would fail
    // the test.
    EXPECT_EQ(log.lines(), QStringList(QStringLiteral("DNSLookup: no DNS server is configured; 1.2.3.4 not looked up")));
}

TEST_F(DnsClient, ServerComesFromTheNetworkParametersWhenNotSet)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("etc"));
    QFile conf(root.filePath(QStringLiteral("etc/resolv.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("# comment\nnameserver 192.0.2.53\nnameserver 192.0.2.54\n");
    conf.close();
    ProgramSettings::Scoped<Net::IpHelpSources> sources({root.path(), [] { return QStringLiteral("host"); }, {}});
    ProgramSettings::Set<DnsSettings>({});
    // Two servers are listed and the first one is taken.
    EXPECT_EQ(GetDNSServer(), QStringLiteral("192.0.2.53"));
    // The file is still in place, so this shows that a configured server goes before the machine's
    // own.
    ProgramSettings::Set<DnsSettings>({QStringLiteral("127.0.0.1"), 5300});
    EXPECT_EQ(GetDNSServer(), QStringLiteral("127.0.0.1"));
}

// OSTREL_DNS_SERVER as a user writes it: an IPv4 address with or without its port, an IPv6 one
// bare or in brackets with its port. Anything else names no server, and is kept whole so that no
// question goes anywhere.
TEST(DnsSettings, ServerAndPortFromTheEnvironment)
{
    // The variable belongs to the whole process and the loop below overwrites it, so its value is
    // kept and put back at the end.
    const QByteArray saved = qgetenv("OSTREL_DNS_SERVER");
    const struct
    {
        const char* text;
        const char* server;  // null: refused
        uint16_t port;
        const char* problem;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 53, nullptr},
        {" 127.0.0.1:5300 ", "127.0.0.1", 5300, nullptr},
        {"::1", "::1", 53, nullptr},
        {"[::1]:5455", "::1", 5455, nullptr},
        {"[::1]", "::1", 53, nullptr},
        {"fd00::53", "fd00::53", 53, nullptr},
        {"[::1", nullptr, 0, "is not [address]:port"},
        {"[::1]5455", nullptr, 0, "is not [address]:port"},
        {"[127.0.0.1]:53", nullptr, 0, "\"127.0.0.1\" is not an IPv4 or IPv6 address"},
        {"127.0.0.1:", nullptr, 0, "names no port after the colon"},
        {"[::1]:", nullptr, 0, "names no port after the colon"},
        {"127.0.0.1:99999", nullptr, 0, "\"99999\" is not a port from 1 to 65535"},
        {"127.0.0.1:0", nullptr, 0, "is not a port"},
        {"dns.example:53", nullptr, 0, "\"dns.example\" is not an IPv4 or IPv6 address"},
        {"::1:", nullptr, 0, "is not an IPv4 or IPv6 address"},
    };
    for (const auto& c : cases) {
        QString address;
        uint16_t port = 0;
        QString problem;
        const QString text = QString::fromLatin1(c.text).trimmed();
        // The parser is called directly as well, because DnsSettings::Initial drops the
        // explanation of what is wrong with the text. The text is trimmed here as Initial does it.
        EXPECT_EQ(Net::ParseServerAddress(text, 53, &address, &port, &problem), c.server != nullptr) << c.text;
        // Set with its spaces, so that the second case also checks the trimming in Initial.
        qputenv("OSTREL_DNS_SERVER", c.text);
        const DnsSettings settings = DnsSettings::Initial();
        if (c.server) {
            EXPECT_EQ(settings.server, QString::fromLatin1(c.server)) << c.text;
            EXPECT_EQ(settings.port, c.port) << c.text;
        } else {
            EXPECT_TRUE(problem.contains(QString::fromLatin1(c.problem))) << c.text << ": " << problem.toStdString();
            // The refused text itself must be the server, since an empty one would send the
            // questions to the machine's own server.
            EXPECT_EQ(settings.server, text) << c.text;
        }
    }
    qputenv("OSTREL_DNS_SERVER", saved);
}

// A server on the IPv6 loopback address, named as OSTREL_DNS_SERVER names it, is asked over
// UDP and, for a reply cut short, over TCP.
TEST(DnsClientOverIPv6, AServerOnTheIPv6LoopbackIsAsked)
{
    LoopbackDnsServer dns(LoopbackDnsServer::Family::IPv6);
    if (!dns.isListening())
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    dns.addA(QStringLiteral("40.30.20.10.bl.test"), QStringLiteral("127.0.0.2"));
    const QByteArray saved = qgetenv("OSTREL_DNS_SERVER");
    // The brackets are needed here: without them the colon before the port could not be told from
    // those of the address.
    qputenv("OSTREL_DNS_SERVER", QStringLiteral("[::1]:%1").arg(dns.port()).toLatin1());
    // Initial() reads the variable while it still names the test server; only after that is the
    // old value put back, and the settings no longer depend on it.
    const ProgramSettings::Scoped<DnsSettings> settings(DnsSettings::Initial());
    qputenv("OSTREL_DNS_SERVER", saved);
    EXPECT_EQ(GetDNSServer(), QStringLiteral("::1"));
    EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("10.20.30.40")), QStringLiteral("127.0.0.2"));
    dns.setTruncatedOverUdp(true);
    EXPECT_EQ(DnsClientResolve(QStringLiteral("40.30.20.10.bl.test")), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(dns.tcpQueries(), QStringList(QStringLiteral("40.30.20.10.bl.test")));
    // One query over UDP for the first look-up, then one over UDP and one over TCP for the reply
    // that was cut.
    EXPECT_EQ(dns.queryCount(), 3);
}

TEST(HostToAddress, DottedAddressWithoutLookUp)
{
    // The expected value comes from inet_pton as well, so the comparison holds whatever the byte
    // order of the machine.
    in_addr expected{};
    inet_pton(AF_INET, "127.0.0.1", &expected);
    EXPECT_EQ(HostToAddress(QStringLiteral("127.0.0.1")), int32_t(expected.s_addr));
    EXPECT_EQ(HostToAddress(QString()), -1);
}

// A real DNS server of the distribution, answering a test zone on a loopback port, checks the
// client against replies it did not write.
TEST(DnsClientWithDnsmasq, ListedAndUnlistedAddresses)
{
    const QString program = QStringLiteral("/usr/sbin/dnsmasq");
    if (!QFile::exists(program))
        GTEST_SKIP() << "dnsmasq is not installed (Debian package dnsmasq-base; scripts/setup-deps installs it)";
    QProcess server;
    uint16_t port = 0;
    // Between closing the probe and the start of the server another program can take the port, so
    // up to five ports are tried.
    for (int attempt = 0; attempt < 5 && server.state() != QProcess::Running; ++attempt) {
        QUdpSocket probe;  // a port that was free a moment ago
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
        probe.close();
        server.start(program, {QStringLiteral("--keep-in-foreground"), QStringLiteral("--port=%1").arg(port),
                               QStringLiteral("--listen-address=127.0.0.1"), QStringLiteral("--bind-interfaces"),
                               QStringLiteral("--no-resolv"), QStringLiteral("--no-hosts"),
                               QStringLiteral("--conf-file=/dev/null"), QStringLiteral("--pid-file="),
                               QStringLiteral("--user="), QStringLiteral("--local=/bl.test/"),
                               QStringLiteral("--host-record=2.0.0.127.bl.test,127.0.0.2"),
                               QStringLiteral("--host-record=4.3.2.1.bl.test,127.0.0.4"),
                               QStringLiteral("--log-facility=-")});
        ASSERT_TRUE(server.waitForStarted());
        // A server still running after 300 ms is taken to have its port: the wait then returns
        // false and the state ends the loop.
        if (server.waitForFinished(300))  // it quit: the port was taken meanwhile
            continue;
    }
    ASSERT_EQ(server.state(), QProcess::Running) << server.readAll().toStdString();
    // A full second for each attempt, more than the fixture gives, as the server is a separate
    // process.
    ProgramSettings::Scoped<DnsSettings> settings({QStringLiteral("127.0.0.1"), port, 1000, 2});
    EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("127.0.0.2")), QStringLiteral("127.0.0.2"));
    // The zone is written in capitals here but not in the server's records; the look-up must find
    // the address all the same.
    EXPECT_EQ(DNSLookup(QStringLiteral("BL.test"), QStringLiteral("1.2.3.4")), QStringLiteral("127.0.0.4"));
    EXPECT_EQ(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("127.0.0.3")), QString());
    EXPECT_EQ(DnsClientResolve(QStringLiteral("2.0.0.127.bl.test")), QStringLiteral("127.0.0.2"));
    // The --local option makes dnsmasq answer for bl.test by itself, so a name without a record
    // gets the code for no such name.
    EXPECT_EQ(DnsClientResolve(QStringLiteral("9.0.0.127.bl.test")), QStringLiteral("Error 3"));
    server.terminate();
    // Waits up to three seconds for the server to end, so that the QProcess is normally not
    // destroyed while its program still runs.
    server.waitForFinished(3000);
}

}  // namespace
