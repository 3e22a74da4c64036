// Covers StopSignals.cpp and MailHost.cpp (stopRequested) with src/pipeline/frmRunRules.cpp and
// src/junk/windows/dlgBuildSpamDatabase.cpp, run as a program.
// A stop (SIGTERM, Ctrl-C) in the client with its windows: while "Run Rules..." scans a large
// folder, the scan is cancelled without its question, nothing is filed, the window closes and the
// client quits with the signal's exit status; while the database builder's folder picker shows,
// neither comes back. The client runs in a child process, driven there by mouse clicks and typed
// keys; the signal comes from this process.
#include "MailHost.h"
#include "core/modRuleRecords.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/LoopbackDnsServer.h"
#include "testing/SelfProcess.h"
#include "testing/TempHome.h"
#include "testing/UserInput.h"
#include "platform/win/Modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMessages = 4000;

// In a child: the client's home is the one the parent named; the path of the marker file the
// child writes once it is where the stop is to come.
QString AdoptStopHome()
{
    const QString home = qEnvironmentVariable("OSTREL_STOP_HOME");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    return qEnvironmentVariable("OSTREL_STOP_MARKER");
}

QWidget* VisibleWindow(const char* className)
{
    // Waits at most 10 s; a window that never shows is null.
    QWidget* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits(className) && w->isVisible())
                found = w;
        return found != nullptr;
    }, 10000);
    return found;
}

QPushButton* Button(QWidget* window, const char* name)
{
    auto* button = window ? window->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(button, nullptr) << name;
    return button;
}

// In a child: the client with its windows, run until it is stopped. Once it waits for the user,
// the script's timer starts and the menu entry is chosen in the main window; the child ends with
// the client's exit status.
[[noreturn]] void RunClientUntilStopped(QTimer& script, const QStringList& menu)
{
    // As in the client: the windows are modal and wait for the user; a question after the stop
    // would wait for ever.
    Win::SetModalAnswerer({});
    MailHost::Options options;
    options.headless = false;
    MailHost host(options);
    bool started = false;
    QObject::connect(&host, &MailHost::ready, &host, [&] {
        if (started)
            return;
        started = true;
        script.start(100);
        auto* explorer = qobject_cast<QMainWindow*>(VisibleWindow("ExplorerWindow"));
        ASSERT_TRUE(explorer);
        ASSERT_TRUE(UserInput::ChooseMenu(explorer, menu));
    });
    const int status = host.run();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// In the child: the client with its windows on the parent's home. Once it waits for the user, the
// Process Rules window is opened from the menu, the Inbox added through the folder picker and Run
// pressed; the marker file says the scan is under way.
TEST(RunRulesStopChild, DISABLED_ScanUntilStopped)
{
    ASSERT_TRUE(AdoptParentHome());
    const QString marker = AdoptStopHome();
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        QWidget* runRules = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("frmRunRules") && w->isVisible() && QApplication::activeModalWidget() == w)
                runRules = w;
        if (!runRules)
            return;
        script.stop();
        if (auto* junk = runRules->findChild<QCheckBox*>("chkJunk"); junk && junk->isChecked())
            UserInput::Click(junk);
        // The rule is disabled, so that only this run applies it.
        if (auto* skip = runRules->findChild<QCheckBox*>("chkSkipDisabledRules"); skip && skip->isChecked())
            UserInput::Click(skip);
        {
            DialogAnswerer picker;
            picker.dialog([](QDialog& d) {
                UserInput::Type(d.findChild<QLineEdit*>("txtSearch"), "Inbox");
                auto* matches = d.findChild<QWidget*>("OutlookFolderView2")->findChild<QTreeWidget*>();
                ASSERT_TRUE(matches && matches->topLevelItemCount() >= 1);
                UserInput::ClickItem(matches, matches->topLevelItem(0));
                UserInput::Click(Button(&d, "OKButton"));
            });
            UserInput::Click(Button(runRules, "cmdAddFolder"));
        }
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // Returns once the scan has ended.
        UserInput::Click(Button(runRules, "cmdRun"));
    });
    RunClientUntilStopped(script, {"Ostrel", "Rules", "Run Rules..."});
}

// In the child: the client with its windows on the parent's home. Once it waits for the user, the
// database builder is opened from the menu and its good folder's pick button pressed; the marker
// file says "Select Folder" shows. Should the builder show again once the picker has gone, the
// child says so.
TEST(BuilderPickerStopChild, DISABLED_PickUntilStopped)
{
    ASSERT_TRUE(AdoptParentHome());
    const QString marker = AdoptStopHome();
    QPointer<QWidget> builder;
    QPointer<QWidget> picker;
    bool pickerShown = false;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!builder) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->inherits("dlgBuildSpamDatabase")) {
                builder = modal;
                // Clicked outside this slot, which the picker would hold: a timer does not fire
                // again while its slot runs.
                QTimer::singleShot(0, builder, [&] { UserInput::Click(Button(builder, "cmdSelectGoodFolder")); });
            }
        } else if (!pickerShown) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == "dlgPickFolder") {
                picker = modal;
                pickerShown = true;
                QFile f(marker);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            }
        } else if ((!picker || !picker->isVisible()) && builder->isVisible()) {
            std::fprintf(stderr, "the builder came back\n");
            std::fflush(stderr);
        }
    });
    RunClientUntilStopped(script, {"Ostrel", "AntiSpam", "Build Database..."});
}

class RunRulesStop : public ::testing::Test
{
protected:
    QString homeDir() const { return home.path("home"); }

    QString runHeadless(const QStringList& arguments, int* exitCode)
    {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(MAILHOST_PATH), QStringList{"--home", homeDir(), "--headless"} + arguments);
        EXPECT_TRUE(p.waitForFinished(180000));
        *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    }

    // Starts the child test on this home and waits until it has written its marker file, which it
    // does once it is where the stop is to come; the child, or null when it never got there.
    std::unique_ptr<QProcess> startChildUntilMarker(const QString& test, const QString& marker)
    {
        auto child = StartSelfTest(test, {"OSTREL_STOP_HOME=" + homeDir(), "OSTREL_STOP_MARKER=" + marker, "DISPLAY=:0",
                                          "QT_QPA_PLATFORM=offscreen",
                                          environment.value("OSTREL_DNS_SERVER").prepend("OSTREL_DNS_SERVER=")});
        EXPECT_TRUE(child->waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(marker) && child->state() == QProcess::Running && waited.elapsed() < 120000)
            QThread::msleep(20);
        if (QFileInfo::exists(marker))
            return child;
        ADD_FAILURE() << "the child never reached its marker\n" << qPrintable(QString::fromUtf8(child->readAll()));
        return nullptr;
    }

    TempHome home;
    LoopbackDnsServer dns;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(RunRulesStop, AStopDuringTheScanCancelsItFilesNothingAndQuits)
{
    environment.insert("OSTREL_DNS_SERVER", QStringLiteral("127.0.0.1:%1").arg(dns.port()));
    // A large Inbox delivered before any rule: the add-in takes it in and files none of it.
    QByteArray mbox;
    for (int i = 0; i < kMessages; ++i)
        mbox += QStringLiteral("From x Mon Jan  1 10:00:00 2024\nFrom: ann@example.com\nTo: user@example.com\n"
                               "Subject: Message %1\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\nText.\n\n")
                    .arg(i)
                    .toUtf8();
    const QString box = home.path("mail/box.mbox");
    QDir().mkpath(QFileInfo(box).path());
    {
        QFile f(box);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mbox);
    }
    int code = 0;
    QString said = runHeadless({"--until-idle", "--create-folder", "Inbox\\Sorted", "--deliver", box}, &code);
    ASSERT_EQ(code, 0) << qPrintable(said);
    {
        // Then a rule that takes every message of it, disabled: the add-in's own filing passes it
        // over, a run of the rules told to include disabled ones applies it.
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(homeDir() + "/.local/share/Ostrel/Outlook/Rules.mdb"));
        RULE rule = NewEmptyRule();
        rule.name = "Ann";
        rule.fromEmail = "ann@example.com";
        rule.enabled = false;
        rule.IncomingRule = true;
        rule.action.ActionCount = 1;
        rule.action.TargetFolder[0] = "\\\\Personal Folders\\Inbox\\Sorted";
        ASSERT_TRUE(db.AddUpdateRule(rule));
    }

    for (const auto& [signalNumber, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
        SCOPED_TRACE(signalNumber);
        const QString marker = home.path(QStringLiteral("scanning-%1").arg(signalNumber));
        const auto child = startChildUntilMarker("RunRulesStopChild.DISABLED_ScanUntilStopped", marker);
        ASSERT_TRUE(child);
        QThread::msleep(500);
        ASSERT_EQ(child->state(), QProcess::Running) << "the scan ended before the stop\n"
                                                     << qPrintable(QString::fromUtf8(child->readAll()));
        ::kill(pid_t(child->processId()), signalNumber);
        // A question asked after the stop would wait for an answer that never comes.
        const bool ended = child->waitForFinished(60000);
        const QString output = QString::fromUtf8(child->readAll());
        ASSERT_TRUE(ended) << "the client never ended\n" << qPrintable(output);
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << qPrintable(output);
        EXPECT_EQ(child->exitCode(), status) << qPrintable(output);
        EXPECT_TRUE(output.contains("received; quitting")) << qPrintable(output);
    }

    // Nothing was filed: every message is still in the Inbox.
    const QString dump = runHeadless({"--run", "0", "--dump-json"}, &code);
    ASSERT_EQ(code, 0) << qPrintable(dump);
    int inInbox = 0, sorted = 0;
    for (const QString& line : dump.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (!o.contains("subject"))
            continue;
        const QString folder = o["folder"].toString();
        inInbox += folder == "\\\\Personal Folders\\Inbox" ? 1 : 0;
        sorted += folder == "\\\\Personal Folders\\Inbox\\Sorted" ? 1 : 0;
    }
    EXPECT_EQ(sorted, 0);
    EXPECT_EQ(inInbox, kMessages);
}

}  // namespace

namespace {

TEST_F(RunRulesStop, SigtermWhileTheDatabaseBuildersPickerShowsEndsBothAndTheClient)
{
    environment.insert("OSTREL_DNS_SERVER", QStringLiteral("127.0.0.1:%1").arg(dns.port()));
    const QString marker = home.path("picking");
    const auto child = startChildUntilMarker("BuilderPickerStopChild.DISABLED_PickUntilStopped", marker);
    ASSERT_TRUE(child);
    QThread::msleep(300);
    ::kill(pid_t(child->processId()), SIGTERM);
    const bool ended = child->waitForFinished(30000);
    if (!ended) {
        child->kill();
        child->waitForFinished(10000);
    }
    const QString output = QString::fromUtf8(child->readAll());
    ASSERT_TRUE(ended) << "the client never ended\n" << qPrintable(output);
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(child->exitCode(), 143) << qPrintable(output);
    EXPECT_FALSE(output.contains("the builder came back")) << qPrintable(output);
}

}  // namespace
