// Covers main.cpp, MailHost.cpp and StopSignals.cpp run as a program.
// The mail client run as a program once it has started: command lines, signals, progress and what
// it says when something asked of it cannot be done.
#include "MailHostFixture_test.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/TestCertificates.h"

#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Rules.h"
#include "platform/outlook/store/Store.h"

using namespace mailhost_testing;

namespace {

TEST_F(MailHostTest, BadCommandLinesAreRefused)
{
    EXPECT_EQ(mailhost({"--run"}).exitCode, 2);
    EXPECT_EQ(mailhost({"--run", "soon"}).exitCode, 2);
    EXPECT_EQ(mailhost({"--junk-check", "maybe"}).exitCode, 2);
    EXPECT_EQ(mailhost({"--bogus"}).exitCode, 2);
    // An empty home (an unset variable) is refused before anything is made in the user's own.
    const QString realHome = home.path("real-home");
    environment.insert("HOME", realHome);
    environment.remove("XDG_DATA_HOME");
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("XDG_CACHE_HOME");
    const HostRun emptyHome = mailhost({"--home", "", "--headless", "--run", "0"});
    EXPECT_EQ(emptyHome.exitCode, 2) << qPrintable(emptyHome.err);
    EXPECT_TRUE(emptyHome.err.contains("--home needs the path of a folder")) << qPrintable(emptyHome.err);
    EXPECT_FALSE(QFileInfo::exists(realHome)) << "nothing made in the user's own home";
    const HostRun r = mailhost({"--headless", "--run", "0", "--create-folder", "\\\\No Such Store\\X"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("No Such Store")) << qPrintable(r.err);
}

TEST_F(MailHostTest, CtrlCOrSigtermQuitsInOrderPrintsTheSummaryAndExitsNonZero)
{
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Before the stop"));
    for (const auto& [signalNumber, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.setProgram(QStringLiteral(MAILHOST_PATH));
        p.setArguments({"--home", homeDir(), "--headless", "--run", "300", "--deliver", eml, "--summary"});
        QElapsedTimer clock;
        clock.start();
        p.start();
        ASSERT_TRUE(p.waitForStarted());
        QString err;
        while (!err.contains("delivered") && p.state() == QProcess::Running && clock.elapsed() < 60000) {
            p.waitForReadyRead(200);
            err += QString::fromUtf8(p.readAllStandardError());
        }
        ASSERT_TRUE(err.contains("delivered")) << qPrintable(err);
        ::kill(pid_t(p.processId()), signalNumber);
        ASSERT_TRUE(p.waitForFinished(60000));
        err += QString::fromUtf8(p.readAllStandardError());
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signalNumber;
        EXPECT_EQ(p.exitCode(), status) << qPrintable(err);
        EXPECT_TRUE(err.contains("received; quitting")) << qPrintable(err);
        // The summary is printed, and the add-in stopped through its own shut-down.
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("Before the stop"));
        EXPECT_EQ(logText("Outlook/Ostrel.log").count("Ostrel->Quit: Ostrel engine stopped."), signalNumber == SIGINT ? 1 : 2);
    }
}

// A stop before the delivery begins names every path given: none of it goes unmentioned.
TEST_F(MailHostTest, AStopBeforeTheDeliveryBeginsSaysNothingOfEachPathWasDelivered)
{
    QByteArray mbox;
    for (int i = 0; i < 5000; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("ann@example.com", QString("Big %1").arg(i)) + "\n";
    const QString big = writeFile("mail/big.mbox", mbox);
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Never reached"));
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(MAILHOST_PATH), {"--home", homeDir(), "--headless", "--until-idle", "--deliver", big,
                                            "--deliver", eml, "--summary"});
    ASSERT_TRUE(p.waitForStarted());
    // The delivery waits for the add-in to be ready, a quarter of a second at least after it is loaded.
    QString err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("loaded the add-in") && p.state() == QProcess::Running && clock.elapsed() < 60000) {
        p.waitForReadyRead(50);
        err += QString::fromUtf8(p.readAllStandardError());
    }
    ASSERT_TRUE(err.contains("loaded the add-in")) << qPrintable(err);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 143) << qPrintable(err);
    EXPECT_FALSE(err.contains("delivered 5000")) << "the stop came after the delivery\n" << qPrintable(err);
    for (const QString& path : {big, eml})
        EXPECT_TRUE(err.contains("warning: nothing of " + path + " was delivered: the client was told to stop")) << qPrintable(err);
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains("Big 0"));
}

// With windows, the end of --run closes a dialog still open as a stop does, and the client quits
// in order.
TEST_F(MailHostTest, TheEndOfARunWithWindowsCancelsAnOpenDialogAndQuitsInOrder)
{
    environment.insert("DISPLAY", ":0");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer clock;
    clock.start();
    const HostRun r = mailhost({"--click", "Ost Options", "--run", "2"});
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("clicked \"Options...\"")) << qPrintable(r.err);
    EXPECT_EQ(logText("Outlook/Ostrel.log").count("Ostrel->Quit: Ostrel engine stopped."), 1);
}

// SIGTERM while the update check waits for a host that never answers: the transfer ends at once,
// no further host is asked, the window closes and the client quits with the signal's status.
class MailHostUpdateCheckTest : public MailHostTest
{
protected:
    // Made once, outside any test's temporary home, which goes when its test ends.
    static void SetUpTestSuite() { GetTestCertificates(); }
};

TEST_F(MailHostUpdateCheckTest, SigtermDuringTheCheckEndsItAtOnce)
{
    ASSERT_TRUE(GetTestCertificates().ok()) << GetTestCertificates().error.toStdString();
    LoopbackHttpServer product{LoopbackHttpServer::Tls::Trusted};
    LoopbackHttpServer maker{LoopbackHttpServer::Tls::Trusted};
    LoopbackHttpServer::Reply hang;
    hang.hang = true;
    for (LoopbackHttpServer* server : {&product, &maker}) {
        ASSERT_TRUE(server->isListening()) << server->errorString().toStdString();
        server->setReply("/update/2007/ostversion.txt", hang);
    }
    writeFile("home/.config/Ostrel/registry/HKEY_CURRENT_USER.reg",
              QStringLiteral("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Ostrel\\Update]\r\n"
                             "\"Product Host\"=\"%1\"\r\n\"Maker Host\"=\"%2\"\r\n")
                  .arg(product.hostAndPort(), maker.hostAndPort())
                  .toUtf8());
    environment.insert("DISPLAY", ":0");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("OSTREL_CA_FILE", GetTestCertificates().caFile);
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(MAILHOST_PATH), {"--home", homeDir(), "--click", "Ost Check Latest", "--run", "120"});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (product.requests().isEmpty() && p.state() == QProcess::Running && clock.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_EQ(product.requests().size(), 1) << qPrintable(QString::fromUtf8(p.readAllStandardError()));
    QThread::msleep(1000);
    ::kill(pid_t(p.processId()), SIGTERM);
    clock.restart();
    ASSERT_TRUE(p.waitForFinished(60000));
    const qint64 stopMs = clock.elapsed();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 143) << qPrintable(err);
    EXPECT_LT(stopMs, 1000) << qPrintable(err);
    EXPECT_EQ(product.requests().size(), 1);
    EXPECT_TRUE(maker.requests().isEmpty()) << "a stopped check asks no further host";
    EXPECT_TRUE(logText("Outlook/Ostrel.log").contains("was stopped")) << qPrintable(logText("Outlook/Ostrel.log"));
}

// A backlog of messages in an mbox, and a rule that files them into Inbox\Clients.
class MailHostBacklogTest : public MailHostTest
{
protected:
    QString backlog(int messages = 400)
    {
        writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
                  "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
                  "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
                  "@example.com,,,,\\\\Personal Folders\\Inbox\\Clients,M,TRUE,FALSE\r\n");
        QByteArray mbox;
        for (int i = 1; i <= messages; ++i)
            mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("bob@example.com", QString("Backlog %1").arg(i)) + "\n";
        return writeFile("mail/backlog.mbox", mbox);
    }
};

TEST_F(MailHostBacklogTest, IsReportedEveryFewSecondsWhileBeingFiled)
{
    const HostRun r = mailhost({"--headless", "--until-idle", "--progress", "1", "--create-folder", "Inbox\\Clients",
                                "--deliver", backlog()});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    static const QRegularExpression line("(\\d+) message\\(s\\) waiting in the watched folders, (\\d+) filed so far");
    QList<int> waiting, filed;
    for (auto it = line.globalMatch(r.err); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        waiting << m.captured(1).toInt();
        filed << m.captured(2).toInt();
    }
    ASSERT_FALSE(waiting.isEmpty()) << qPrintable(r.err);
    EXPECT_GT(*std::max_element(waiting.begin(), waiting.end()), 0) << qPrintable(r.err);
    EXPECT_TRUE(std::is_sorted(filed.begin(), filed.end())) << qPrintable(r.err);
    // Said between the delivery and the end of the run, the last line with the counts it ends with.
    EXPECT_LT(r.err.indexOf("delivered 400 message(s)"), r.err.indexOf(line));
    EXPECT_EQ(waiting.last(), 0) << qPrintable(r.err);
    EXPECT_EQ(filed.last(), 400) << qPrintable(r.err);
}

TEST_F(MailHostBacklogTest, TheLastProgressLineGivesTheCountsTheRunEndsWith)
{
    // Lines every 5 seconds (the default): the run is over between two of them, and a line said
    // while most of the mail waited was the last.
    const HostRun r = mailhost({"--headless", "--until-idle", "--create-folder", "Inbox\\Clients", "--deliver", backlog(2500)});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QStringList lines;
    for (auto it = QRegularExpression(".* filed so far").globalMatch(r.err); it.hasNext();)
        lines << it.next().captured();
    ASSERT_FALSE(lines.isEmpty()) << qPrintable(r.err);
    EXPECT_EQ(lines.last(), "mailhost: 0 message(s) waiting in the watched folders, 2500 filed so far") << qPrintable(r.err);
    EXPECT_EQ(lines.count(lines.last()), 1) << qPrintable(r.err);

    // A run with nothing to file says nothing of it.
    const HostRun idle = mailhost({"--headless", "--until-idle"});
    ASSERT_EQ(idle.exitCode, 0) << qPrintable(idle.err);
    EXPECT_FALSE(idle.err.contains("filed so far")) << qPrintable(idle.err);
}

// The rules' folder does not exist: seven messages the rule takes cannot be moved, and an eighth no
// rule takes stays. What was not filed is not counted as filed, and is said.
TEST_F(MailHostBacklogTest, MessagesThatCouldNotBeFiledAreSaidApart)
{
    QString box = backlog(7);
    QFile more(box);
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write("From x Mon Jan  1 10:00:00 2024\n" + message("ann@other.test", "No rule") + "\n");
    more.close();
    const HostRun r = mailhost({"--headless", "--until-idle", "--progress", "1", "--deliver", box, "--dump-json"});
    EXPECT_EQ(Subjects(r, "Inbox").size(), 8) << qPrintable(r.err);
    QStringList lines;
    for (auto it = QRegularExpression(".* filed so far.*").globalMatch(r.err); it.hasNext();)
        lines << it.next().captured();
    ASSERT_FALSE(lines.isEmpty()) << qPrintable(r.err);
    EXPECT_EQ(lines.last(), "mailhost: 0 message(s) waiting in the watched folders, 0 filed so far, 7 could not be filed")
        << qPrintable(r.err);
}

TEST_F(MailHostTest, TheVersionIsPrinted)
{
    const HostRun r = mailhost({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QRegularExpression("^mailhost \\d+\\.\\d+\\.\\d+").match(r.out).hasMatch()) << qPrintable(r.out);
}

TEST_F(MailHostTest, WhatCannotBeDoneIsSaidAndSetsTheExitStatus)
{
    const QString mail = writeFile("mail/one.eml", message("ann@example.com", "Real mail"));
    const QString notes = writeFile("mail/notes.eml", "Shopping list\n\nmilk: 2 litres\n");
    const QString picture = writeFile("mail/photo.eml", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    struct Case
    {
        const char* what;
        QStringList arguments;
        int exitCode;
        QString said;
    };
    const Case cases[] = {
        {"no folder to make", {"--create-folder", ""}, 2, "--create-folder needs the path of a folder"},
        {"a store but no folder", {"--create-folder", "\\\\Personal Folders"}, 1, "names no folder"},
        {"a screenshot nowhere", {"--screenshot", home.path("no/such/folder/shot.png")}, 5, "--screenshot: cannot write"},
        {"a screenshot where nothing can be written", {"--screenshot", "/proc/nope.png"}, 5,
         "--screenshot: cannot write /proc/nope.png"},
        {"a screenshot without a path", {"--screenshot", ""}, 2, "--screenshot needs the path of a PNG file"},
        {"a text file and a picture named .eml", {"--deliver", notes, "--deliver", picture, "--deliver", mail}, 3,
         "notes.eml is not a mail message"},
    };
    for (const Case& c : cases) {
        const HostRun r = mailhost(QStringList{"--headless", "--until-idle", "--summary"} + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.said)) << c.what << "\n" << qPrintable(r.err);
    }
    // Of the three files only the mail was delivered: nothing blank took the others' place.
    const HostRun r = mailhost({"--headless", "--run", "0", "--dump-json"});
    EXPECT_EQ(Subjects(r, "Inbox"), QStringList{"Real mail"});
}

TEST_F(MailHostTest, ClientRulesAreAddedFromAJsonFileAndBadFilesAreRefused)
{
    const QString good = writeFile("rules.json", R"([{"name": "Clients", "from": ["ann@example.com"],
        "moveToFolder": "\\\\Personal Folders\\Inbox"}, {"name": "Sent", "type": "send",
        "sentTo": [{"name": "Bob", "address": "/o=Org/cn=bob", "smtp": "bob@example.com"}], "delete": true}])");
    const HostRun r = mailhost({"--headless", "--run", "0", "--import-client-rules", good});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("2 client rule(s) added")) << qPrintable(r.err);

    for (const QByteArray& bad : {QByteArray("[{"), QByteArray(R"({"name": "x"})"),
                                  QByteArray(R"([{"type": "sideways"}])"), QByteArray(R"([{"from": "a@b"}])"),
                                  QByteArray(R"([{"name": "A", "type": "receive", "moveToFolder": "Inbox\Clients"}])")}) {
        const QString file = writeFile("bad.json", bad);
        const HostRun refused = mailhost({"--headless", "--run", "0", "--import-client-rules", file});
        EXPECT_EQ(refused.exitCode, 1) << bad.constData();
        EXPECT_TRUE(refused.err.contains("cannot add the client rules")) << qPrintable(refused.err);
    }
    // A backslash JSON has no escape for is refused where it stands, not read as its letter.
    EXPECT_TRUE(mailhost({"--headless", "--run", "0", "--import-client-rules", home.path("bad.json")})
                    .err.contains("a backslash that starts no JSON escape at line 1, column 57"));
    EXPECT_EQ(mailhost({"--headless", "--run", "0", "--import-client-rules", "no-such.json"}).exitCode, 1);
    const Outlook::ApplicationPtr app = Outlook::Application::Open("Outlook", homeDir() + "/.local/share");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->GetNamespace("MAPI")->DefaultStore()->GetRules()->Count(), 2) << "no refused file added a rule";
}

}  // namespace
