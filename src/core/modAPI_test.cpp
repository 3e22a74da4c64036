/*
 * Checks the zip dialogs, the filter helpers, the change of window owner and the HTTPS fetch
 * without a user or an outside server. Dialogs are answered by a script that also records each
 * request, and fetches go to a server on the loopback address. The fixtures capture log lines and
 * clear the pending error around each test, because the code under test reports failures through
 * these two and returns only empty text. HttpGetTextTest builds on ModApiTest and adds the server,
 * its certificates and short time-outs.
 */
#include "core/modAPI.h"

#include "platform/err/Err.h"
#include "platform/net/Http.h"
#include "platform/win/WindowOwner.h"
#include "testing/DialogAnswerer.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/QtPrinters.h"
#include "testing/TestCertificates.h"

#include <QDialog>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A stand-in for the mail client's main window: a top-level window of its window class.
std::unique_ptr<QWidget> makeOutlookWindow()
{
    // The window stays hidden unless a test shows it; the lookup by class finds it either way, but
    // only while the returned pointer keeps it alive.
    auto window = std::make_unique<QWidget>();
    Win::SetWindowClassName(window.get(), kOutlookWindowClass);
    window->setWindowTitle("Inbox - Mail");
    return window;
}

// The pending error outlives a single test, so it is cleared on both sides; one left over would be
// logged by the first step of the next test and spoil its expected lines.
class ModApiTest : public ::testing::Test
{
protected:
    void SetUp() override { Err::Clear(); }
    void TearDown() override { Err::Clear(); }
    LogCapture capture;
};

TEST_F(ModApiTest, BuildsAndCutsDialogFilters)
{
    QString filter = AddFilterItem({}, "Zip files (*.zip)", "*.zip");
    filter = AddFilterItem(filter, "All files (*.*)", "*.*");
    // The NULs are joined on one by one, since a C string literal holding them would be cut at the
    // first when turned into a QString.
    EXPECT_EQ(filter, QString("Zip files (*.zip)") + QChar(0) + "*.zip" + QChar(0) + "All files (*.*)"
                          + QChar(0) + "*.*" + QChar(0));
    EXPECT_EQ(TrimAtNull(QString("rules.zip") + QChar(0) + QChar(0) + "junk"), "rules.zip");
    EXPECT_EQ(TrimAtNull("no nul"), "no nul");
    EXPECT_EQ(TrimAtNull(QString(QChar(0))), "");
}

TEST_F(ModApiTest, OpenZipStartsInTheDefaultPathsFolder)
{
    // Must live until the owner is compared below, as the request holds only a plain pointer to
    // it.
    auto outlook = makeOutlookWindow();
    DialogAnswerer boxes;
    boxes.openFile("").titled("Open File");
    EXPECT_EQ(GetOpenZip("/backup/rules.zip"), "");  // cancelled

    // Stops the test here if no dialog was asked, because the lines below index the first entry.
    ASSERT_EQ(boxes.asked().size(), 1);
    const Win::FileDialogRequest& asked = boxes.asked()[0].file;
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.folder, "/backup/");
    EXPECT_EQ(asked.fileName, "rules.zip");
    EXPECT_EQ(asked.flags, Win::OFN_FILEMUSTEXIST | Win::OFN_NOCHANGEDIR | Win::OFN_HIDEREADONLY);
    EXPECT_EQ(asked.owner, outlook.get());
    ASSERT_EQ(asked.filters.size(), 2);
    EXPECT_EQ(asked.filters[0].description, "Zip files (*.zip)");
    EXPECT_EQ(asked.filters[0].patterns, "*.zip");
    EXPECT_EQ(asked.filters[1].patterns, "*.*");
    EXPECT_EQ(asked.filterIndex, 1);
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST_F(ModApiTest, SaveZipReturnsTheChosenPath)
{
    DialogAnswerer boxes;
    // The answers are used in the order they are given, one for each dialog.
    boxes.saveFile("/backup/export.zip").titled("");
    boxes.saveFile("mine.zip").titled("Open File");

    // An empty title is the dialog's own; no default path starts in the current folder.
    EXPECT_EQ(GetSaveZip("/home/user/last.zip", QString()), "/backup/export.zip");
    // Without a default path the folder is empty and CommonFileOpenSave fills in the current one,
    // so the bare answer "mine.zip" comes back as a path in that folder.
    EXPECT_EQ(GetSaveZip(), QDir::current().filePath("mine.zip"));

    ASSERT_EQ(boxes.asked().size(), 2);
    EXPECT_EQ(boxes.asked()[0].kind, Win::ModalKind::SaveFile);
    EXPECT_EQ(boxes.asked()[0].file.fileName, "last.zip");
    EXPECT_EQ(boxes.asked()[1].file.folder, QDir::currentPath());
    EXPECT_EQ(boxes.asked()[1].file.fileName, "");
    EXPECT_EQ(boxes.asked()[1].file.owner, nullptr);  // no main window to own it
}

TEST_F(ModApiTest, DefaultPathWithoutFolderIsTheFileName)
{
    DialogAnswerer boxes;
    boxes.openFile("");
    // With no slash in the path, getZip takes all of it as the file name and leaves the folder
    // empty.
    GetOpenZip("rules.zip");
    ASSERT_EQ(boxes.asked().size(), 1);
    EXPECT_EQ(boxes.asked()[0].file.fileName, "rules.zip");
    EXPECT_EQ(boxes.asked()[0].file.folder, QDir::currentPath());
}

TEST_F(ModApiTest, DialogFailuresAreLoggedUnderTheirSource)
{
    // The dialog fails: logged where the dialog ran, and the work goes on with what it gave.
    bool fail = true;
    // Err::Raise only records the error, so the first call both fails and answers with a path.
    // Clearing fail lets the second dialog run without an error, and the log then shows just the
    // two errors expected.
    Win::ScopedModalAnswerer failing([&fail](const Win::ModalRequest&) {
        if (fail)
            Err::Raise(Err::DeviceIOError);
        fail = false;
        Win::ModalAnswer answer;
        answer.path = "/tmp/half.zip";
        return answer;
    });
    EXPECT_EQ(GetSaveZip("/tmp/x.zip"), "/tmp/half.zip");
    // An error left pending by the caller is logged at the first step, under the function.
    Err::Raise(Err::PermissionDenied);
    GetOpenZip("/tmp/x.zip");

    // Each error appears once: CommonFileOpenSave logs and clears the dialog's own, so getZip
    // finds nothing pending when it checks again after the call.
    EXPECT_EQ(capture.lines(), QStringList({"API->CommonFileOpenSave: Device I/O error(57)",
                                            "API->GetOpenZip: Permission denied(70)"}));
    EXPECT_EQ(Err::Number(), 0);
}

TEST_F(ModApiTest, MakesTheMainWindowTheOwnerAndGivesTheOldOneBack)
{
    QWidget previous;
    // Declared after previous and so destroyed before it; a parent widget deletes its children,
    // and the pointer would then delete the dialog a second time.
    auto window = std::make_unique<QDialog>(&previous);

    // No main window: nothing changes.
    EXPECT_EQ(SetFormOwnerToOutlook(window.get()), nullptr);
    EXPECT_EQ(window->parentWidget(), &previous);

    auto outlook = makeOutlookWindow();
    outlook->show();
    QWidget* kept = SetFormOwnerToOutlook(window.get());
    EXPECT_EQ(kept, &previous);
    EXPECT_EQ(window->parentWidget(), outlook.get());
    // A plain change of parent in Qt would turn the dialog into an embedded child; it must stay a
    // window of its own.
    EXPECT_TRUE(window->isWindow());

    EXPECT_EQ(RestoreFormOwner(window.get(), kept), outlook.get());
    EXPECT_EQ(window->parentWidget(), &previous);

    // A previous owner of none changes nothing.
    SetFormOwnerToOutlook(window.get());
    EXPECT_EQ(RestoreFormOwner(window.get(), nullptr), nullptr);
    EXPECT_EQ(window->parentWidget(), outlook.get());
    // Has to happen before the test ends: outlook was declared later, is destroyed first and would
    // delete the dialog it still owns, which window would then delete again.
    window.reset();  // a window closes while owned
    EXPECT_TRUE(outlook->findChildren<QDialog*>().isEmpty());
}

// ---- HttpGetText ----

class HttpGetTextTest : public ModApiTest
{
protected:
    void SetUp() override
    {
        ModApiTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so missing certificates or a
        // server that does not listen show up as such and not as failed fetches.
        ASSERT_TRUE(GetTestCertificates().ok()) << GetTestCertificates().error.toStdString();
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    }

    Net::HttpSettings testSettings() const
    {
        // Starts from the program's settings and changes two: the test certificate authority lets
        // the trusted server pass verification, and 500 ms keeps the case of the silent server
        // short.
        Net::HttpSettings s = ProgramSettings::Get<Net::HttpSettings>();
        s.caFile = GetTestCertificates().caFile;
        s.transferTimeoutMs = 500;
        return s;
    }

    QString fetch(const LoopbackHttpServer& from, const QString& path)
    {
        // Reset for each fetch, so that the value checked afterwards comes from this call and not
        // from the one before.
        bufferSize = -1;
        return HttpGetText(from.hostAndPort(), path, "", "", bufferSize);
    }

    LoopbackHttpServer server{LoopbackHttpServer::Tls::Trusted};
    // Built with the fixture, before SetUp runs, so testSettings must not use members declared
    // below this one.
    ProgramSettings::Scoped<Net::HttpSettings> settings{testSettings()};
    int32_t bufferSize = -1;
};

TEST_F(HttpGetTextTest, ReturnsTheBodyOfA200Reply)
{
    server.setReply("/update/2007/ostversion.txt", {200, "1.9.4\nhttps://example.test/\n"});
    EXPECT_EQ(fetch(server, "/update/2007/ostversion.txt"), "1.9.4\nhttps://example.test/\n");
    // "1.9.4" and its line break are 6 bytes, the address and its line break 22.
    EXPECT_EQ(bufferSize, 28);  // the announced length

    LoopbackHttpServer::Reply unsized{200, "to the end"};
    // Makes the server announce no length, so bufferSize keeps the 2000 that replaced -1.
    unsized.contentLength = -2;
    server.setReply("/unsized", unsized);
    EXPECT_EQ(fetch(server, "/unsized"), "to the end");
    EXPECT_EQ(bufferSize, 2000);

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].version, "HTTP/1.0");
    EXPECT_EQ(server.requests()[0].headers.value("user-agent"), "Ost");
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST_F(HttpGetTextTest, AnythingButA200GivesEmptyTextAndALogLine)
{
    LoopbackHttpServer::Reply silent;
    silent.hang = true;
    server.setReply("/silent", silent);
    server.setReply("/big", {200, QByteArray(2048, 'x')});
    server.setReply("/error", {500, "<html>Internal error</html>"});
    // Built from testSettings so that the certificate authority and the time-out still hold; the
    // limit of 1024 bytes is half of what "/big" sends.
    Net::HttpSettings small = testSettings();
    small.maxBodyBytes = 1024;
    ProgramSettings::Scoped<Net::HttpSettings> scoped(small);
    LoopbackHttpServer untrusted(LoopbackHttpServer::Tls::Untrusted);
    untrusted.setReply("/v.txt", {200, "1.0"});
    LoopbackHttpServer plain;
    plain.setReply("/v.txt", {200, "1.0"});

    const QString base = "API->HttpGetText: " + server.url("");
    // The log line is compared only at its start and end, so the wording of a network error in
    // between is left open.
    struct Case
    {
        const LoopbackHttpServer* server;
        QString path;
        QString logStart;
        QString logEnd;
    };
    const Case cases[] = {
        {&server, "/missing", base + "/missing answered with status 404", ""},
        {&server, "/error", base + "/error answered with status 500", ""},
        {&server, "/silent", base + "/silent: ", "(12002)"},
        {&server, "/big", base + "/big: the reply is larger than 1024 bytes", "(12190)"},
        {&untrusted, "/v.txt", "API->HttpGetText: " + untrusted.url("/v.txt").replace("http:", "https:") + ": ",
         "(12175)"},
        // Always HTTPS: a server that speaks plain HTTP gives nothing.
        {&plain, "/v.txt", "API->HttpGetText: https://" + plain.hostAndPort() + "/v.txt: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The capture keeps the lines of earlier cases; counting them first leaves only those of
        // this fetch.
        const qsizetype before = capture.lines().size();
        EXPECT_EQ(fetch(*c.server, c.path), "");
        const QStringList lines = capture.lines().mid(before);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(c.logStart)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(c.logEnd)) << lines[0].toStdString();
        // The failure must be cleared once logged, or the next case would log it as well.
        EXPECT_EQ(Err::Number(), 0);
    }
    // Verification fails during the handshake, before a request with its path and password would
    // be sent.
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

TEST_F(HttpGetTextTest, RefusesHostsAndPathsThatChangeTheAddress)
{
    int32_t size = -1;
    // Text before "@" would be read as a user name, and a slash in the host would begin the path
    // early.
    EXPECT_EQ(HttpGetText("user@" + server.hostAndPort(), "/v.txt", "", "", size), "");
    EXPECT_EQ(HttpGetText(server.hostAndPort() + "/other", "/v.txt", "", "", size), "");
    EXPECT_EQ(HttpGetText("", "/v.txt", "", "", size), "");
    // Without its slash the path would run on from the port, and the line break in the next one
    // would add a header of its own.
    EXPECT_EQ(HttpGetText(server.hostAndPort(), "v.txt", "", "", size), "");
    EXPECT_EQ(HttpGetText(server.hostAndPort(), "/v.txt HTTP/1.1\r\nX: y", "", "", size), "");
    EXPECT_EQ(size, 2000);
    // The refusal comes before any connection is made.
    EXPECT_TRUE(server.requests().isEmpty());
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("API->HttpGetText: not a valid host and path: user@127.0.0.1:"));
    // The carriage return and the line feed each become one "?".
    EXPECT_TRUE(lines[4].endsWith("/v.txt HTTP/1.1??X: y"));  // one line, whatever the path holds
}

}  // namespace
