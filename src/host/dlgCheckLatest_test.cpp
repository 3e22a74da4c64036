// The update check against version files served over HTTPS on loopback.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/modRegistrySettings.h"
#include "host/dlgCheckLatest.h"
#include "junk/dns/modDNSLookup.h"
#include "platform/net/Http.h"
#include "platform/win/Shell.h"
#include "testing/DialogAnswerer.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackDnsServer.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/TestCertificates.h"
#include "testing/UserInput.h"

namespace {

const QByteArray kPath = "/update/2000/ostversion.txt";  // no client: an edition-2000 request

class CheckLatestTest : public ::testing::Test
{
protected:
    // Made once, outside any test's temporary home, which goes when its test ends.
    static void SetUpTestSuite() { GetTestCertificates(); }

    void SetUp() override
    {
        ASSERT_TRUE(GetTestCertificates().ok()) << GetTestCertificates().error.toStdString();
        ASSERT_TRUE(product.isListening()) << product.errorString().toStdString();
        ASSERT_TRUE(maker.isListening()) << maker.errorString().toStdString();
        // Both settings point at the local servers, each with its own port, so the window's normal
        // host lookup leads to them.
        WriteSetting("Update", "Product Host", product.hostAndPort());
        WriteSetting("Update", "Maker Host", maker.hostAndPort());
        opened.clear();
        // Requests to open something are recorded as "verb target" and reported as done, so no
        // browser starts. The handler captures this fixture, so TearDown must put the previous one
        // back before the fixture goes.
        previousShell = Win::SetShellHandler([this](const Win::ShellRequest& r) {
            opened.append(r.verb + " " + r.target);
            return true;
        });
    }
    void TearDown() override { Win::SetShellHandler(previousShell); }

    static Net::HttpSettings testSettings()
    {
        // Starts from the settings in force and changes only two: the authority that vouches for
        // the local servers, and a short time limit so that a silent host does not hold up the
        // tests.
        Net::HttpSettings s = ProgramSettings::Get<Net::HttpSettings>();
        s.caFile = GetTestCertificates().caFile;
        s.transferTimeoutMs = 700;
        return s;
    }

    struct Outcome
    {
        QString status, latest;
        bool website = false;
    };

    // Opens the window with the installed version given, waits for the check and returns what it
    // shows; the handler may work the window further.
    Outcome check(const QString& installed, const std::function<void(dlgCheckLatest&)>& more = {})
    {
        Outcome out;
        DialogAnswerer boxes;
        // The handler works on the window while CheckLatest is still running below, so it may
        // capture the locals here by reference.
        boxes.dialog<dlgCheckLatest>([&](dlgCheckLatest& w) {
            EXPECT_EQ(w.windowTitle(), "Ostrel Version Check");
            // The event loop has had no turn inside this handler yet, so these are the values the
            // constructor set.
            EXPECT_EQ(w.txtLatestVersion->text(), "N/A");
            EXPECT_FALSE(w.cmdUpdate->isEnabled());
            // Must come before the wait, which lets the timer fire: the check reads the installed
            // version during the tick, and a later call would leave the component's own version to
            // be compared.
            w.setInstalledVersion(installed);
            // The timer's tick runs the whole check before the timer reads as stopped.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.TimerUpdate->isActive(); }, 5000));
            // Copied out now, because the window no longer exists once CheckLatest returns.
            out = {w.txtStatus->text(), w.txtLatestVersion->text(), w.cmdUpdate->isEnabled()};
            if (more)
                more(w);
        });
        dlgCheckLatest::CheckLatest();
        return out;
    }

    // Members are made in the order declared and destroyed in reverse, so the temporary home
    // exists before the log, servers and settings and outlasts them.
    TempHome home;
    LogCapture log{0};
    LoopbackHttpServer product{LoopbackHttpServer::Tls::Trusted};
    LoopbackHttpServer maker{LoopbackHttpServer::Tls::Trusted};
    ProgramSettings::Scoped<Net::HttpSettings> settings{testSettings()};
    QStringList opened;
    Win::ShellHandler previousShell;
};

TEST_F(CheckLatestTest, ComparesTheInstalledVersionWithTheFirstLine)
{
    struct Case
    {
        const char* online;
        bool update;
        const char* logLine;  // empty: none
    };
    // Each online version is compared with an installed 1.9.2. The 1.10.0 case fails if parts are
    // compared as text, since "10" sorts before "9".
    const Case cases[] = {
        {"1.9.3", true, "Update available: 1.9.3"},
        {"1.10.0", true, "Update available: 1.10.0"},
        {"1.8.9", false, "No update, online version older: 1.8.9"},
        {"1.9.2", false, ""},
        {"1.9.2.5", true, "Update available: 1.9.2.5"},  // a missing part counts 0
        {"1.9", false, "No update, online version older: 1.9"},  // 1.9.0 against 1.9.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online);
        // The log gathers lines over the whole test, so each case looks only at those added after
        // this point.
        const qsizetype before = log.lines().size();
        // The reply ends its lines with a carriage return and line feed, so the exact match on the
        // latest version below also shows that the return is removed.
        product.setReply(kPath, {200, QByteArray(c.online) + "\r\nhttps://download.example.test/get\r\n"});
        const Outcome out = check("1.9.2");
        EXPECT_EQ(out.latest, c.online);
        EXPECT_EQ(out.status, c.update ? "Update available" : "No update available");
        EXPECT_EQ(out.website, c.update);
        const QStringList lines = log.lines().mid(before);
        // Equal versions must log neither message, so an empty expectation checks that both are
        // missing.
        if (*c.logLine)
            EXPECT_EQ(lines.filter(c.logLine).size(), 1) << lines.join("\n").toStdString();
        else
            EXPECT_TRUE(lines.filter("version older").isEmpty() && lines.filter("Update available").isEmpty());
    }
    EXPECT_TRUE(maker.requests().isEmpty()) << "a usable first answer ends the check";
    EXPECT_EQ(dlgCheckLatest::RequestPath("12.0.0.6423"), "/update/2007/ostversion.txt");
    EXPECT_EQ(dlgCheckLatest::RequestPath("11.0"), "/update/2000/ostversion.txt");
}

TEST_F(CheckLatestTest, NoAnswerTriesTheNextHostAndAnAnswerThatCannotBeUsedEndsTheCheckAsFailed)
{
    const QByteArray good = "2.0.0\nhttps://download.example.test/get\n";
    // The cases fall on either side of an empty result from the request. The oversized reply is
    // one byte past 1 << 20 and yields nothing, while the one with 500,001 parts is 1,000,018
    // bytes, stays below that limit and so reaches the version parser. The NUL case gives its
    // length of 27 because a plain C string would end at the NUL.
    const struct
    {
        const char* what;
        LoopbackHttpServer::Reply reply;
        bool answered;  // the product host's reply counts as an answer
    } cases[] = {
        {"empty", {200, ""}, false},
        {"not found", {404, "2.0.0\nhttps://a.test/\n"}, false},
        {"larger than the limit", {200, QByteArray((1 << 20) + 1, 'g')}, false},
        {"one line", {200, "2.0.0"}, true},
        {"no number", {200, "2.x.0\nhttps://a.test/\n"}, true},
        {"past 32767", {200, "99999.0\nhttps://a.test/\n"}, true},
        {"a NUL byte", {200, QByteArray("1.9.1\0evil\nhttps://a.test/\n", 27)}, true},
        {"a sign", {200, "+2.0.0\nhttps://a.test/\n"}, true},
        {"a space inside", {200, "2. 0.0\nhttps://a.test/\n"}, true},
        {"an empty first line", {200, "\nhttps://a.test/\n"}, true},
        {"five parts", {200, "1.9.2.5.1\nhttps://a.test/\n"}, true},
        {"500,001 parts", {200, "2" + QByteArray(".0").repeated(500000) + "\nhttps://a.test/\n"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The maker host's request list grows from case to case, so the count is taken before the
        // check and compared as a difference.
        const qsizetype asked = maker.requests().size();
        product.setReply(kPath, c.reply);
        // The second host always offers a good newer version, so a wrong fall-through after an
        // unusable answer would show as "Update available".
        maker.setReply(kPath, {200, good});
        Outcome out = check("1.9.2", [&](dlgCheckLatest& w) {
            if (c.answered)
                SaveScreenshot(&w, "dlgCheckLatestFailed");
        });
        // An unusable answer must leave the second host unasked; a missing one must cost it
        // exactly one request.
        EXPECT_EQ(maker.requests().size(), asked + (c.answered ? 0 : 1));
        EXPECT_EQ(out.status, c.answered ? "Update check failed" : "Update available");
        EXPECT_EQ(out.latest, c.answered ? "N/A" : "2.0.0");
        if (c.answered)
            continue;
        // Neither host answers.
        maker.setReply(kPath, {404});
        // The product host still gives the reply of this case, so now both hosts fail and the loop
        // runs out.
        out = check("1.9.2");
        EXPECT_EQ(out.status, "Update check failed");
        EXPECT_EQ(out.latest, "N/A");
        EXPECT_FALSE(out.website);
    }
}

TEST_F(CheckLatestTest, HostNamesAreResolvedByTheConfiguredDnsServerRedirectsIncluded)
{
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
    // With a server configured, UpdateResolver hands the request the add-in's DNS client in place
    // of the usual lookup; the setting lasts as long as this object.
    ProgramSettings::Scoped<DnsSettings> resolveThere({dns.address(), dns.port()});
    dns.addA("updates.ostrel.test", "127.0.0.1");
    dns.addA("updates.norvale.test", "127.0.0.1");
    // The setting carries a port as well as a name, because the local servers do not listen on the
    // standard one.
    const QString productHost = QStringLiteral("updates.ostrel.test:%1").arg(product.port());
    const QString makerHost = QStringLiteral("updates.norvale.test:%1").arg(maker.port());
    WriteSetting("Update", "Product Host", productHost);
    WriteSetting("Update", "Maker Host", makerHost);

    product.setReply(kPath, {200, "2.0.0\nhttps://download.example.test/get\n"});
    Outcome out = check("1.9.2");
    EXPECT_EQ(out.status, "Update available");
    // Exactly one query, for the name without its port; the second host's name is not looked up
    // while the first answers.
    EXPECT_EQ(dns.queries(), QStringList{"updates.ostrel.test"});
    ASSERT_EQ(product.requests().size(), 1);
    // The server must be addressed by the configured name and port, not by the address the lookup
    // gave.
    EXPECT_EQ(product.requests()[0].headers.value("host"), productHost.toUtf8());

    // A redirect to a host of another name is looked up there too.
    LoopbackHttpServer::Reply moved{302};
    // The redirect leads to the same path on the maker's server under its own name, which has not
    // been looked up so far.
    moved.headers.append({"Location", QStringLiteral("https://%1%2").arg(makerHost, QString::fromLatin1(kPath)).toUtf8()});
    product.setReply(kPath, moved);
    maker.setReply(kPath, {200, "1.9.2\nhttps://download.example.test/get\n"});
    out = check("1.9.2");
    EXPECT_EQ(out.status, "No update available");
    // This one request came through the redirect: the product host's setting was the only one
    // followed.
    EXPECT_EQ(maker.requests().size(), 1);
    // The list also holds the queries of the earlier check, so the name is searched for and the
    // whole list is not compared.
    EXPECT_TRUE(dns.queries().contains("updates.norvale.test")) << dns.queries().join(", ").toStdString();

    // A name the server does not know is no answer: the next host is asked.
    WriteSetting("Update", "Product Host", QStringLiteral("unknown.ostrel.test:%1").arg(product.port()));
    out = check("1.9.2");
    EXPECT_EQ(out.status, "No update available");
    // The first request came by the redirect, the second because the product host's name could not
    // be resolved.
    EXPECT_EQ(maker.requests().size(), 2);
    EXPECT_TRUE(dns.queries().contains("unknown.ostrel.test"));
    EXPECT_FALSE(log.lines().filter("unknown.ostrel.test could not be resolved").isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(CheckLatestTest, AHostThatNeverAnswersTimesOutAndTheNextIsAsked)
{
    LoopbackHttpServer::Reply hang;
    hang.hang = true;
    product.setReply(kPath, hang);
    maker.setReply(kPath, hang);
    // Two hosts at 700 ms each take about 1.4 seconds, well inside the 5 seconds that check waits
    // for the tick to end.
    const Outcome out = check("1.9.2", [](dlgCheckLatest& w) { EXPECT_TRUE(w.cmdExit->isEnabled()); });
    // This status without any answer is set only after the loop has run through both hosts.
    EXPECT_EQ(out.status, "Update check failed");
}

TEST_F(CheckLatestTest, WebsiteOpensOnlyASecureAddressAndSaysWhereItGoes)
{
    product.setReply(kPath, {200, "3.0.0\nhttps://download.example.test/get?x=1\n"});
    check("1.9.2", [&](dlgCheckLatest& w) {
        SaveScreenshot(&w, "dlgCheckLatest");
        // The click is made inside the handler, while the window is still open and after the check
        // has enabled the button.
        UserInput::Click(w.cmdUpdate);
        EXPECT_EQ(w.txtStatus->text(), "Opening download.example.test...");
    });
    // The address reaches the shell whole, query included, although the status names only the
    // host.
    EXPECT_EQ(opened, QStringList{"open https://download.example.test/get?x=1"});

    opened.clear();
    // The version is newer in each case, so the update is still announced; only the button stays
    // disabled, as none of these addresses has the https scheme.
    for (const char* address : {"http://download.example.test/", "file:///etc/passwd", "javascript:alert(1)"}) {
        product.setReply(kPath, {200, QByteArray("3.0.0\n") + address + "\n"});
        const Outcome out = check("1.9.2");
        EXPECT_EQ(out.status, "Update available");
        EXPECT_FALSE(out.website) << address;
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(CheckLatestTest, AnUntrustedCertificateCountsAsNoAnswer)
{
    LoopbackHttpServer untrusted{LoopbackHttpServer::Tls::Untrusted};
    WriteSetting("Update", "Product Host", untrusted.hostAndPort());
    // If this reply were accepted, 9.0.0 would show as an update. The expected 1.9.2 can come only
    // from the maker's server, which proves that the refused connection led on to the next host.
    untrusted.setReply(kPath, {200, "9.0.0\nhttps://evil.test/\n"});
    maker.setReply(kPath, {200, "1.9.2\nhttps://download.example.test/\n"});
    const Outcome out = check("1.9.2");
    EXPECT_EQ(out.status, "No update available");
    EXPECT_EQ(out.latest, "1.9.2");
}

}  // namespace
