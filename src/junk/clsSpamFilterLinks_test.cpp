// The link scan and its answer cache.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "junk/JunkFixture_test.h"
#include "junk/clsCorpus.h"
#include "junk/dns/LinkAnswerCache.h"
#include "junk/clsSpamFilter.h"
#include "junk/dns/modDNSLookup.h"
#include "platform/net/IpHelp.h"
#include "platform/outlook/Item.h"
#include "platform/win/TickCount.h"
#include "testing/LoopbackDnsServer.h"
#include "testing/QtPrinters.h"
#include "testing/TestProfile.h"

namespace {

// The names asked, whose order is random.
QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

// A spam filter whose link look-ups go to a resolver that records the names and answers from a
// table, on a clock the test moves.
class LinkScan : public JunkFixture
{
protected:
    void SetUp() override
    {
        JunkFixture::SetUp();
        Win::SetTickCount64Source([this] { return now; });
        filter = std::make_unique<clsSpamFilter>(&db, dataPath);
        filter->SetLogClass(&log.log());
        filter->UriBlocklistZone = QStringLiteral(".uribl.test");
        filter->SkippedLinkDomain = QStringLiteral(".home.test");
        filter->SetLinkResolver([this](const QString& name) {
            asked << name;
            now += costMs;
            return answers.value(name, QStringLiteral("Error 3"));
        });
    }
    void TearDown() override { Win::SetTickCount64Source(nullptr); }

    double Scan(const QString& body, bool* listed = nullptr)
    {
        double share = -1;
        const bool result = filter->BodyContainsSpamLinks(body, &share);
        if (listed)
            *listed = result;
        return result ? share : (share == 0 ? -1 : -2);  // -2: a share without a listed link
    }

    uint64_t now = 1000;
    uint64_t costMs = 0;
    QStringList asked;
    QHash<QString, QString> answers;
    std::unique_ptr<clsSpamFilter> filter;
};

TEST_F(LinkScan, ShareOfListedLinks)
{
    answers["spam.test.uribl.test"] = QStringLiteral("127.0.0.2");
    answers["other.test.uribl.test"] = QStringLiteral("127.1.0.2");
    answers["shop.co.uk.uribl.test"] = QStringLiteral("127.0.0.4");
    struct Case
    {
        const char* what;
        QString body;
        double share;  // -1: not listed, share 0
        QStringList asked;  // every host's first query and the fallbacks to two labels
    };
    const Case cases[] = {
        {"no links at all", "plain words", -1, {}},
        {"three of four web links listed",
         "http://a.spam.test/x https://b.spam.test/y?z=1 http://SPAM.test:8080/ http://clean.test/", 0.75,
         {"spam.test.uribl.test", "clean.test.uribl.test"}},
        {"code outside 127.0.0.x", "see http://other.test/", -1, {"other.test.uribl.test"}},
        {"www names when there is no web link", "visit www.spam.test today", 1, {"spam.test.uribl.test"}},
        {"address domains last", "write to sales@mail.spam.test", 1, {"spam.test.uribl.test"}},
        {"skipped domain, but not the bare suffix", "http://a.home.test/ http://home.test/", -1, {"home.test.uribl.test"}},
        {"three labels under a two-letter top level, then two", "http://www.shop.co.uk/ http://x.y.de/", 0.5,
         {"shop.co.uk.uribl.test", "x.y.de.uribl.test", "y.de.uribl.test"}},
        {"two labels under a two-letter top level", "http://example.de/", -1, {"example.de.uribl.test"}},
        {"single label never asked", "http://intranet/page", -1, {}},
        {"dotted address as a name", "http://192.0.2.10/ http://192.0.2.1/", -1,
         {"0.2.10.uribl.test", "2.1.uribl.test", "2.10.uribl.test"}},
        {"music under mobi", "http://a.music.mobi/ http://a.b.mobi/", -1, {"a.music.mobi.uribl.test", "b.mobi.uribl.test", "music.mobi.uribl.test"}},
    };
    for (const Case& c : cases) {
        asked.clear();
        filter->LinkCache() = LinkAnswerCache();
        bool listed = false;
        EXPECT_DOUBLE_EQ(Scan(c.body, &listed), c.share) << c.what;
        EXPECT_EQ(listed, c.share > 0) << c.what;
        EXPECT_EQ(Sorted(asked), Sorted(c.asked)) << c.what;
    }
    EXPECT_TRUE(log.lines().contains(QStringLiteral("SpamFilter->IsSURBLListed: spam.test.uribl.test listed with code 127.0.0.2")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("SpamFilter->MessageBodyContainsSpamLinks: no email addresses found")));
}

TEST_F(LinkScan, CacheKeepsAnswersAndRetriesFailuresAfterFourHours)
{
    answers["spam.test.uribl.test"] = QStringLiteral("127.0.0.2");
    answers["empty.test.uribl.test"] = QString();  // a resolver that gives nothing has failed
    const QString body = QStringLiteral("http://spam.test/ http://gone.test/ http://empty.test/");
    EXPECT_DOUBLE_EQ(Scan(body), 1.0 / 3);
    EXPECT_EQ(asked.size(), 3);
    now += LinkAnswerCache::kRetryAfterMs - 1;
    EXPECT_DOUBLE_EQ(Scan(body), 1.0 / 3);
    EXPECT_EQ(asked.size(), 3);
    now += 1;
    answers["empty.test.uribl.test"] = QStringLiteral("127.0.0.3");
    EXPECT_DOUBLE_EQ(Scan(body), 2.0 / 3);
    EXPECT_EQ(Sorted(asked.mid(3)), QStringList({QStringLiteral("empty.test.uribl.test"), QStringLiteral("gone.test.uribl.test")}));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("SpamFilter->CachedDNS: timeout expired for gone.test.uribl.test, checking again")));

    LinkAnswerCache small(3);
    for (int i = 0; i < 5; ++i)
        small.storeAnswer(QString::number(i), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(small.size(), 3u);
    EXPECT_EQ(small.find(QStringLiteral("1"), 0), LinkAnswerCache::Hit::None);
    EXPECT_EQ(small.find(QStringLiteral("2"), 0), LinkAnswerCache::Hit::Positive);
    small.storeAnswer(QStringLiteral("5"), {});  // "3" is now the least recently used
    EXPECT_EQ(small.find(QStringLiteral("3"), 0), LinkAnswerCache::Hit::None);
    EXPECT_EQ(small.find(QStringLiteral("2"), 0), LinkAnswerCache::Hit::Positive);
}

// The limits count what costs time, not hosts: every answered look-up is made, while look-ups
// that get no reply and the message's 10 s stop the asking.
TEST_F(LinkScan, LimitsCountWhatCostsTime)
{
    QString body;
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("http://h%1.test/ ").arg(i);
    answers["h39.test.uribl.test"] = QStringLiteral("127.0.0.2");
    EXPECT_DOUBLE_EQ(Scan(body), 1.0 / 40);  // 39 "no such name" answers cost nothing
    EXPECT_EQ(asked.size(), 40);

    asked.clear();
    filter->LinkCache() = LinkAnswerCache();
    answers.clear();
    for (int i = 0; i < 40; ++i)
        answers[QStringLiteral("h%1.test.uribl.test").arg(i)] = QStringLiteral("Error 1001");  // no reply
    EXPECT_EQ(Scan(body), -1);
    EXPECT_EQ(asked.size(), filter->LinkLimits.maxUnanswered);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("SpamFilter->MessageBodyContainsSpamLinks: look-up budget spent; 37 of 40 hosts not looked up")));

    asked.clear();
    filter->LinkCache() = LinkAnswerCache();
    answers.clear();
    costMs = 4000;
    Scan(body);
    EXPECT_EQ(asked.size(), 3);  // 10 s spent
}

TEST_F(LinkScan, EmptyZoneAsksNothingAndItemsAreRead)
{
    filter->UriBlocklistZone.clear();
    EXPECT_EQ(Scan(QStringLiteral("http://spam.test/")), -1);
    EXPECT_TRUE(asked.isEmpty());
    // Without a zone the item is read and scanned only for the level-5 lines: below that level a
    // missing item is not even looked at.
    double none = -1;
    EXPECT_FALSE(filter->MessageBodyContainsSpamLinks(nullptr, &none));
    const qsizetype linesAtFive = log.lines().size();
    EXPECT_GT(linesAtFive, 0);
    log.log().setLogDetailLevel(4);
    EXPECT_FALSE(filter->MessageBodyContainsSpamLinks(nullptr, &none));
    EXPECT_EQ(Scan(QStringLiteral("no links at all")), -1);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(log.lines().size(), linesAtFive);
    log.log().setLogDetailLevel(5);

    // Through an item, with the DNS client as the resolver against a loopback server.
    LoopbackDnsServer dns;
    dns.addA(QStringLiteral("spam.test.uribl.test"), QStringLiteral("127.0.0.2"));
    ProgramSettings::Scoped<DnsSettings> settings({dns.address(), dns.port(), 300, 2});
    filter->UriBlocklistZone = QStringLiteral("uribl.test");  // the leading dot is added
    filter->SetLinkResolver(nullptr);
    TestProfile profile;
    gOutlook = profile.application();
    const auto item = profile.addMail(profile.inbox(), QStringLiteral("s"), QStringLiteral("a <a@b.test>"),
                                      QStringLiteral("c@d.test"), QStringLiteral("http://www.spam.test/ http://ok.test/"));
    double share = 0;
    EXPECT_TRUE(filter->MessageBodyContainsSpamLinks(item, &share));
    EXPECT_DOUBLE_EQ(share, 0.5);
    EXPECT_FALSE(filter->MessageBodyContainsSpamLinks(nullptr, &share));
    EXPECT_EQ(share, 0);
    gOutlook = nullptr;
    EXPECT_EQ(Sorted(dns.queries()), QStringList({QStringLiteral("ok.test.uribl.test"), QStringLiteral("spam.test.uribl.test")}));
}

// Against a real server on loopback: a listed link is found wherever it stands in the body and
// however many harmless hosts come before it, and a fully qualified name is asked without its
// final dot.
TEST_F(JunkFixture, TheLinkScanFindsListedHostsAnywhereInTheBody)
{
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
    dns.addA(QStringLiteral("listed-shop.com.uribl.test"), QStringLiteral("127.0.0.2"));
    const ProgramSettings::Scoped<DnsSettings> settings({dns.address(), dns.port(), 300, 2});
    QString harmless;
    for (int i = 0; i < 100; ++i)
        harmless += QStringLiteral("http://harmless%1.test/page ").arg(i);
    const struct
    {
        const char* what;
        QString body;
        double share;
        int32_t queries;
    } cases[] = {
        {"after 1 MB of text", QString(1 << 20, QLatin1Char('x')) + QStringLiteral(" http://www.listed-shop.com/buy"), 1, 1},
        {"after 100 harmless hosts", harmless + QStringLiteral("http://listed-shop.com/buy"), 1.0 / 101, 101},
        {"with a trailing dot", QStringLiteral("http://listed-shop.com./buy"), 1, 1},
    };
    for (const auto& c : cases) {
        clsSpamFilter filter(&db, dataPath);
        filter.UriBlocklistZone = QStringLiteral(".uribl.test");
        const int32_t before = dns.queryCount();
        double share = 0;
        EXPECT_TRUE(filter.BodyContainsSpamLinks(c.body, &share)) << c.what;
        EXPECT_DOUBLE_EQ(share, c.share) << c.what;
        EXPECT_EQ(dns.queryCount() - before, c.queries) << c.what;
        EXPECT_TRUE(dns.queries().contains(QStringLiteral("listed-shop.com.uribl.test"))) << c.what;
    }
}

// With no server configured, the scan asks the machine's first DNS server with the DNS client,
// its look-ups together, rather than the system resolver one at a time.
TEST_F(JunkFixture, WithoutAConfiguredServerTheLinkScanAsksTheMachinesFirstDnsServer)
{
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
    dns.addA(QStringLiteral("listed-shop.com.uribl.test"), QStringLiteral("127.0.0.2"));
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("etc")));
    QFile conf(root.filePath(QStringLiteral("etc/resolv.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("nameserver 127.0.0.1\n");
    conf.close();
    const ProgramSettings::Scoped<Net::IpHelpSources> sources({root.path(), [] { return QStringLiteral("host"); }, {}});
    const ProgramSettings::Scoped<DnsSettings> settings({QString(), dns.port()});
    clsSpamFilter filter(&db, dataPath);
    filter.UriBlocklistZone = QStringLiteral(".uribl.test");
    EXPECT_TRUE(filter.BodyContainsSpamLinks(QStringLiteral("http://ok.test/ http://listed-shop.com/")));
    EXPECT_EQ(Sorted(dns.queries()), QStringList({QStringLiteral("listed-shop.com.uribl.test"), QStringLiteral("ok.test.uribl.test")}));
}

// Against a DNS server that never answers (each look-up would wait 2 s twice), one message's scan
// ends within its 10 s: the first look-ups go out together, and once three of them have gone
// without a reply no further one is sent.
TEST_F(JunkFixture, TheLinkScanKeepsToItsTimeBudgetAgainstASilentServer)
{
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
    dns.setSilent(true);
    const ProgramSettings::Scoped<DnsSettings> settings({dns.address(), dns.port()});
    clsSpamFilter filter(&db, dataPath);
    filter.UriBlocklistZone = QStringLiteral(".uribl.test");
    QString body;
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("http://h%1.test/ ").arg(i);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(filter.BodyContainsSpamLinks(body));
    EXPECT_LE(timer.elapsed(), filter.LinkLimits.maxMilliseconds + 50);
    EXPECT_EQ(dns.queryCount(), 2 * filter.LinkLimits.maxInFlight) << "the first look-ups in flight, each asked twice";

    // A server that answers, but too slowly for all of a message's hosts: the scan ends at its
    // time, and says how many hosts it left unasked.
    dns.setSilent(false);
    dns.setDelayMs(200);
    LogCapture log;
    clsSpamFilter slow(&db, dataPath);
    slow.SetLogClass(&log.log());
    slow.UriBlocklistZone = QStringLiteral(".uribl.test");
    slow.LinkLimits.maxMilliseconds = 1000;
    for (int i = 40; i < 400; ++i)
        body += QStringLiteral("http://h%1.test/ ").arg(i);
    const int32_t before = dns.queryCount();
    timer.restart();
    EXPECT_FALSE(slow.BodyContainsSpamLinks(body));
    EXPECT_LE(timer.elapsed(), 1000 + 100);
    const int32_t asked = dns.queryCount() - before;
    EXPECT_GE(asked, 4 * slow.LinkLimits.maxInFlight);
    EXPECT_LE(asked, 6 * slow.LinkLimits.maxInFlight);
    EXPECT_EQ(log.lines().filter(QStringLiteral("look-up budget spent; ")).size(), 1) << qPrintable(log.lines().join('\n'));
}

// The sender must not choose which hosts go unasked: a listed link after hundreds of harmless
// hosts is found within the message's budget on a server that takes 50 ms for each answer, and on
// one whose replies over UDP are cut short (TC, no answer), which is asked again over TCP.
TEST_F(JunkFixture, AListedLinkBehindHarmlessHostsIsFoundOnSlowAndTruncatingServers)
{
    const struct
    {
        const char* what;
        int32_t delayMs;
        bool truncated;
        int harmless;
    } cases[] = {
        {"answers in 50 ms", 50, false, 400},
        {"replies over UDP cut short", 0, true, 40},
    };
    for (const auto& c : cases) {
        LoopbackDnsServer dns;
        ASSERT_TRUE(dns.isListening());
        dns.setDelayMs(c.delayMs);
        dns.setTruncatedOverUdp(c.truncated);
        dns.addA(QStringLiteral("listed-shop.com.uribl.test"), QStringLiteral("127.0.0.2"));
        const ProgramSettings::Scoped<DnsSettings> settings({dns.address(), dns.port()});
        LogCapture log;
        clsSpamFilter filter(&db, dataPath);
        filter.SetLogClass(&log.log());
        filter.UriBlocklistZone = QStringLiteral(".uribl.test");
        QString body;
        for (int i = 0; i < c.harmless; ++i)
            body += QStringLiteral("http://www.harmless%1.test/page ").arg(i);
        body += QStringLiteral("http://listed-shop.com/buy");
        double share = 0;
        EXPECT_TRUE(filter.BodyContainsSpamLinks(body, &share)) << c.what;
        EXPECT_DOUBLE_EQ(share, 1.0 / (c.harmless + 1)) << c.what;
        EXPECT_EQ(dns.queryCount(), (c.truncated ? 2 : 1) * (c.harmless + 1)) << c.what;
        EXPECT_EQ(dns.tcpQueries().size(), c.truncated ? c.harmless + 1 : 0) << c.what;
        if (c.delayMs > 0) {
            EXPECT_GT(dns.mostWaiting(), 1) << "the look-ups were made one at a time";
        }
        EXPECT_TRUE(log.lines().filter(QStringLiteral("look-up budget spent")).isEmpty()) << c.what;
    }
}

// 4,000 harmless hosts written before a listed one, on a server that takes 50 ms for each answer:
// more look-ups than the message's 10 s allow. The hosts are asked in an order the body does not
// set, and a message whose hosts were not all asked is never scored as good mail on its links.
TEST_F(JunkFixture, HostsLeftUnaskedNeverLetAMessagePassAsGoodMail)
{
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
    dns.setDelayMs(50);
    const QString listedName = QStringLiteral("listed-shop.com.uribl.test");
    dns.addA(listedName, QStringLiteral("127.0.0.2"));
    const ProgramSettings::Scoped<DnsSettings> settings({dns.address(), dns.port()});
    TestProfile profile;
    gOutlook = profile.application();
    clsSpamFilter filter(&db, dataPath);
    filter.SetLogClass(&log.log());
    filter.UriBlocklistZone = QStringLiteral(".uribl.test");
    filter.setSpamLinksMeanDefiniteJunk(true);
    for (int i = 0; i < 10; ++i) {
        filter.AddGoodData({});
        filter.AddBadData({});
    }
    filter.GoodCorpus().SortedDictionary().set("meeting", 40);
    const int harmless = 4000;
    QString body = QStringLiteral("meeting");
    for (int i = 0; i < harmless; ++i)
        body += QStringLiteral(" http://e%1-clean.org/").arg(i);
    body += QStringLiteral(" http://www.listed-shop.com/buy");
    const auto item = profile.addMail(profile.inbox(), QStringLiteral("Hi"), QStringLiteral("a <a@b.test>"),
                                      QStringLiteral("c@d.test"), body);

    QString analysis;
    const double score = filter.MessageSpamProbability(item, &analysis);
    gOutlook = nullptr;
    const QStringList asked = dns.queries();
    ASSERT_LT(asked.size(), harmless + 1) << "the server was quick enough for every host";
    if (asked.contains(listedName)) {
        EXPECT_EQ(score, 1);
    } else {
        EXPECT_DOUBLE_EQ(score, (filter.MaximumHamScore + filter.MinimumSpamScore) / 2);
        EXPECT_TRUE(analysis.contains(QStringLiteral("Links not looked up: "))) << analysis.toStdString();
        EXPECT_EQ(log.lines().filter(QStringLiteral("link hosts were not looked up in time; the message is scored as a suspect")).size(), 1)
            << qPrintable(log.lines().join('\n'));
    }
    // The hosts asked are spread over the whole body, not the first ones it names: asked in the
    // body's order, none would stand past the first asked.size() hosts.
    const auto writtenLate = [&](const QString& name) {
        return name.startsWith(QLatin1Char('e')) && name.section(QLatin1Char('-'), 0, 0).mid(1).toInt() >= asked.size();
    };
    const double expectedLate = double(asked.size()) * double(harmless - asked.size()) / harmless;
    EXPECT_GT(double(std::ranges::count_if(asked, writtenLate)), expectedLate / 2) << asked.size() << " asked";
}

}  // namespace
