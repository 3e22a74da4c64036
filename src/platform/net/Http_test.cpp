/*
 * Runs HttpGet against loopback servers and checks the response, the current error and often what
 * the servers received. A test registers replies by path, then sends a request through the
 * fixture's get or, when it needs a resolver, login or other extras, builds an HttpRequest itself.
 * The current error outlives a single call, so it is cleared around each test and between the
 * cases of a loop. HTTPS tests pass the test authority's file as caFile, since verification cannot
 * be turned off.
 */
#include "platform/net/Http.h"

#include "platform/err/Err.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/QtPrinters.h"
#include "testing/TestCertificates.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

class HttpGetTest : public ::testing::Test
{
protected:
    // Tests expect Err::Number() to be 0 after a success, which holds only if nothing is left from
    // earlier code.
    void SetUp() override { Err::Clear(); }
    void TearDown() override { Err::Clear(); }

    // The defaults of -1 and an empty caFile leave the choice to the program settings, so a test
    // names only the limits it is about.
    static Net::HttpResponse get(const QString& url, int64_t maxBody = -1, int32_t timeoutMs = -1,
                                 const QString& caFile = {})
    {
        Net::HttpRequest request;
        request.url = url;
        request.maxBodyBytes = maxBody;
        request.transferTimeoutMs = timeoutMs;
        request.caFile = caFile;
        return Net::HttpGet(request);
    }
};

TEST_F(HttpGetTest, FetchesOverPlainHttp)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    server.setReply("/update/2007/ostversion.txt", {200, "2.1.0\nhttps://example.test/get\n"});

    Net::HttpRequest request;
    request.url = server.url("/update/2007/ostversion.txt");
    request.userAgent = "Ost";
    request.http10 = true;
    const Net::HttpResponse response = Net::HttpGet(request);
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "2.1.0\nhttps://example.test/get\n");
    // The length of the whole body: 6 bytes for "2.1.0" and its line feed, 25 for the second line
    // with its own.
    EXPECT_EQ(response.contentLength, 31);
    EXPECT_EQ(Err::Number(), 0);

    // Stops the test here if nothing arrived, because the next line reads the first request.
    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackHttpServer::Request sent = server.requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/update/2007/ostversion.txt");
    EXPECT_EQ(sent.version, "HTTP/1.0");
    EXPECT_EQ(sent.headers.value("user-agent"), "Ost");
    EXPECT_EQ(sent.headers.value("pragma"), "no-cache");  // always from the server
}

TEST_F(HttpGetTest, ReadsTheBodyByContentLengthOrToTheEnd)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply longer{200, "Hello, world! and more"};
    // Announces 12 of the 22 bytes, so the reader must stop after "Hello, world" although more
    // text is there.
    longer.contentLength = 12;
    server.setReply("/twelve", longer);
    LoopbackHttpServer::Reply unsized{200, "streamed to the end"};
    // Makes the server announce no length, so the body ends where the connection does and
    // contentLength stays -1.
    unsized.contentLength = -2;
    server.setReply("/unsized", unsized);

    Net::HttpResponse response = get(server.url("/twelve"));
    EXPECT_EQ(response.body, "Hello, world");
    EXPECT_EQ(response.contentLength, 12);
    response = get(server.url("/unsized"));
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.body, "streamed to the end");
    EXPECT_EQ(response.contentLength, -1);
}

TEST_F(HttpGetTest, ReturnsErrorStatusesWithTheirBody)
{
    LoopbackHttpServer server;
    const Net::HttpResponse response = get(server.url("/missing"));
    // No reply is registered for this path. Outcome looks only at libcurl's result, so a 404 that
    // arrives completely is still ok.
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "Not found\n");
    EXPECT_EQ(Err::Number(), 0);  // a reply is no failure of the transfer
}

TEST_F(HttpGetTest, GivesUpAfterTheTransferTimeOut)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply silent;
    silent.hang = true;
    server.setReply("/silent", silent);

    QElapsedTimer clock;
    clock.start();
    const Net::HttpResponse response = get(server.url("/silent"), -1, 300);
    // Far above the 300 ms asked for, to allow for a slow machine, yet below the default time-out
    // of 15000 ms, so passing shows that the request's own value ended the wait.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(Err::Number(), Net::HttpTimeout);
    // Outcome puts the requested address and a colon before the reason.
    EXPECT_TRUE(Err::Description().startsWith(server.url("/silent") + ": ")) << Err::Description().toStdString();
    EXPECT_EQ(response.error, Err::Description());
}

TEST_F(HttpGetTest, TakesTheProgramSettingsWhenTheRequestGivesNone)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply slow{200, "late"};
    // Longer than the 200 ms set below but well within the default 15000 ms, so the request can
    // fail only if the changed setting is used.
    slow.delayMs = 2000;
    server.setReply("/slow", slow);

    // Starts from the current settings so that only the time-out differs.
    Net::HttpSettings settings = ProgramSettings::Get<Net::HttpSettings>();
    settings.transferTimeoutMs = 200;
    ProgramSettings::Scoped<Net::HttpSettings> scoped(settings);
    EXPECT_FALSE(get(server.url("/slow")).ok);
    EXPECT_EQ(Err::Number(), Net::HttpTimeout);
}

TEST_F(HttpGetTest, RefusesABodyPastTheLimit)
{
    LoopbackHttpServer server;
    // Announces its 5000 bytes, so libcurl refuses it by CURLOPT_MAXFILESIZE_LARGE; the streamed
    // reply has to be caught by appendBody instead.
    server.setReply("/big", {200, QByteArray(5000, 'x')});
    LoopbackHttpServer::Reply streamed{200, QByteArray(5000, 'y')};
    streamed.contentLength = -2;  // the size shows only while reading
    server.setReply("/streamed", streamed);
    // Exactly as long as the limit used below, which must still be accepted.
    server.setReply("/fits", {200, QByteArray(1000, 'z')});

    for (const char* path : {"/big", "/streamed"}) {
        SCOPED_TRACE(path);
        // Without this the error of the first path could make the check of the second pass.
        Err::Clear();
        const Net::HttpResponse response = get(server.url(path), 1000);
        EXPECT_FALSE(response.ok);
        // Some of the streamed body may have been read before the limit was met; none of it may
        // reach the caller.
        EXPECT_TRUE(response.body.isEmpty());
        EXPECT_EQ(Err::Number(), Net::HttpBodyTooLarge);
        EXPECT_TRUE(Err::Description().endsWith("the reply is larger than 1000 bytes"))
            << Err::Description().toStdString();
    }
    EXPECT_EQ(get(server.url("/fits"), 1000).body.size(), 1000);
}

TEST_F(HttpGetTest, VerifiesServerCertificates)
{
    const TestCertificates& certs = GetTestCertificates();
    ASSERT_TRUE(certs.ok()) << certs.error.toStdString();
    LoopbackHttpServer trusted(LoopbackHttpServer::Tls::Trusted);
    LoopbackHttpServer untrusted(LoopbackHttpServer::Tls::Untrusted);
    ASSERT_TRUE(trusted.isListening()) << trusted.errorString().toStdString();
    ASSERT_TRUE(untrusted.isListening()) << untrusted.errorString().toStdString();
    trusted.setReply("/v.txt", {200, "1.0"});
    untrusted.setReply("/v.txt", {200, "1.0"});

    // Signed by the authority the client is given.
    Net::HttpResponse response = get(trusted.url("/v.txt"), -1, -1, certs.caFile);
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(response.body, "1.0");

    // The same authority through the program setting.
    Net::HttpSettings settings = ProgramSettings::Get<Net::HttpSettings>();
    settings.caFile = certs.caFile;
    {
        // The inner block ends this setting before the last part of the test sets another.
        ProgramSettings::Scoped<Net::HttpSettings> scoped(settings);
        EXPECT_TRUE(get(trusted.url("/v.txt")).ok);

        // A certificate nobody vouches for is refused before anything is sent.
        Err::Clear();
        response = get(untrusted.url("/v.txt"));
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(Err::Number(), Net::HttpSecureFailure);
        // The handshake fails before the GET is written, so the server records no request.
        EXPECT_TRUE(untrusted.requests().isEmpty());
    }

    // The test authority is not in the system's store.
    settings.caFile.clear();
    // With both the request's and the program's caFile empty, SetOptions names no file. This also
    // overrides a file taken from OSTREL_CA_FILE, which would otherwise change the outcome.
    ProgramSettings::Scoped<Net::HttpSettings> systemStore(settings);
    Err::Clear();
    EXPECT_FALSE(get(trusted.url("/v.txt")).ok);
    EXPECT_EQ(Err::Number(), Net::HttpSecureFailure);
}

TEST_F(HttpGetTest, AnHttpsRequestIsNotRedirectedToPlainHttp)
{
    const TestCertificates& certs = GetTestCertificates();
    ASSERT_TRUE(certs.ok()) << certs.error.toStdString();
    LoopbackHttpServer plain;
    plain.setReply("/v.txt", {200, "plain"});
    LoopbackHttpServer secure(LoopbackHttpServer::Tls::Trusted);
    LoopbackHttpServer::Reply toPlain{302, {}};
    toPlain.headers = {{"Location", plain.url("/v.txt").toUtf8()}};
    secure.setReply("/moved", toPlain);
    LoopbackHttpServer::Reply toSecure{302, {}};
    // A relative Location stays on the https server. Its success shows that redirects are
    // followed, so the failure of the other path comes from the change to http.
    toSecure.headers = {{"Location", "/v.txt"}};
    secure.setReply("/moved-here", toSecure);
    secure.setReply("/v.txt", {200, "secure"});

    EXPECT_EQ(get(secure.url("/moved-here"), -1, -1, certs.caFile).body, "secure");
    const Net::HttpResponse response = get(secure.url("/moved"), -1, -1, certs.caFile);
    EXPECT_FALSE(response.ok);
    // The refusal must come before the plain server is contacted, not after its reply is read. No
    // resolver is set here, so libcurl enforces it.
    EXPECT_TRUE(plain.requests().isEmpty());
}

TEST_F(HttpGetTest, AResolverGivenLooksUpTheHostOfTheAddressAndOfEveryRedirect)
{
    const TestCertificates& certs = GetTestCertificates();
    ASSERT_TRUE(certs.ok()) << certs.error.toStdString();
    LoopbackHttpServer first(LoopbackHttpServer::Tls::Trusted);
    LoopbackHttpServer second(LoopbackHttpServer::Tls::Trusted);
    LoopbackHttpServer plain;
    const QString firstBase = QStringLiteral("https://updates.ostrel.test:%1").arg(first.port());
    const QString secondBase = QStringLiteral("https://updates.norvale.test:%1").arg(second.port());
    const auto moved = [](const QString& to) {
        LoopbackHttpServer::Reply reply{302, {}};
        reply.headers = {{"Location", to.toUtf8()}};
        return reply;
    };
    first.setReply("/v.txt", {200, "first"});
    first.setReply("/here", moved("/v.txt"));
    first.setReply("/there", moved(secondBase + "/v.txt"));
    first.setReply("/plain", moved(plain.url("/v.txt")));
    first.setReply("/unknown", moved(QStringLiteral("https://unknown.ostrel.test:%1/v.txt").arg(second.port())));
    second.setReply("/v.txt", {200, "second"});
    plain.setReply("/v.txt", {200, "plain"});

    QStringList asked;
    // Records each name in order, so asked shows which hops were looked up. It is captured by
    // reference and must outlive the resolver.
    const Net::HostResolver resolver = [&asked](const QString& name) {
        asked << name;
        // A text starting with "Error" is what AimAtHop takes as a failed lookup; other names lead
        // to the loopback servers, told apart by port.
        return name.endsWith(QLatin1String("unknown.ostrel.test")) ? QStringLiteral("Error 3") : QStringLiteral("127.0.0.1");
    };
    // The expected names include one entry for each hop to a host name, even when a redirect stays
    // on the same host, as "/here" does. The "/plain" case lists one name because Perform rejects
    // the scheme before looking up the next host.
    const struct
    {
        QString url;
        const char* body;  // null: the request fails
        QStringList asked;
        int32_t error = 0;
    } cases[] = {
        {firstBase + "/v.txt", "first", {"updates.ostrel.test"}},
        {firstBase + "/here", "first", {"updates.ostrel.test", "updates.ostrel.test"}},
        {firstBase + "/there", "second", {"updates.ostrel.test", "updates.norvale.test"}},
        {first.url("/there"), "second", {"updates.norvale.test"}},  // an address is not looked up
        {firstBase + "/plain", nullptr, {"updates.ostrel.test"}, Net::HttpBadUrl},
        {QStringLiteral("https://unknown.ostrel.test:%1/v.txt").arg(first.port()), nullptr, {"unknown.ostrel.test"},
         Net::HttpNameNotResolved},
        {firstBase + "/unknown", nullptr, {"updates.ostrel.test", "unknown.ostrel.test"}, Net::HttpNameNotResolved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        asked.clear();
        Err::Clear();
        Net::HttpRequest request;
        request.url = c.url;
        request.caFile = certs.caFile;
        request.resolver = resolver;
        const Net::HttpResponse response = Net::HttpGet(request);
        EXPECT_EQ(response.ok, c.body != nullptr) << response.error.toStdString();
        if (c.body) {
            EXPECT_EQ(response.body, c.body);
        }
        // Cases that succeed leave error at 0, matching the state cleared at the top of the loop.
        EXPECT_EQ(Err::Number(), c.error);
        EXPECT_EQ(asked, c.asked);
    }
    EXPECT_TRUE(plain.requests().isEmpty());

    // A user name and password go to the first host only, as when libcurl follows.
    Net::HttpRequest login;
    login.url = firstBase + "/there";
    login.userName = "ann";
    login.password = "secret";
    login.caFile = certs.caFile;
    login.resolver = resolver;
    EXPECT_EQ(Net::HttpGet(login).body, "second");
    // The last request of the first server is the "/there" just sent, and it carries the login.
    // The second server differs in host and port, so Perform has cleared the name and password
    // before that hop.
    EXPECT_TRUE(first.requests().last().headers.contains("authorization"));
    EXPECT_FALSE(second.requests().last().headers.contains("authorization"));
}

TEST_F(HttpGetTest, ReportsUnreachableHostsAndBadAddresses)
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 gets a free port from the system. The probe closes at the end of the
        // block, leaving a port on which most likely nobody listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    Net::HttpResponse response = get(QString("http://127.0.0.1:%1/x").arg(closedPort));
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(Err::Number(), Net::HttpCannotConnect);

    // The first two have a scheme other than http or https, the third has no host and the last has
    // no scheme. HttpGet rejects them all before it loads libcurl.
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "http:///nohost", "not a url"}) {
        SCOPED_TRACE(url);
        Err::Clear();
        response = get(url);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(Err::Number(), Net::HttpBadUrl);
    }
}

}  // namespace
