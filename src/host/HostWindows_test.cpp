// Covers frmAbout and frmInfo.
// The About and statistics windows.
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/clsLogFile.h"
#include "engine/classOstrel.h"
#include "host/frmAbout.h"
#include "host/frmInfo.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/registry/Registry.h"
#include "platform/win/Shell.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/UserInput.h"

namespace {

// Takes the desktop's requests for the life of a test.
struct ShellRecorder
{
    // The handler captures this object's address, so the recorder must stay where it was made
    // until its destructor puts the previous handler back.
    ShellRecorder()
    {
        previous = Win::SetShellHandler([this](const Win::ShellRequest& r) {
            requests.append(r.verb + " " + r.target);
            // The answer the caller gets for its request; a test sets started to false to play a
            // program that does not start.
            return started;
        });
    }
    ~ShellRecorder() { Win::SetShellHandler(previous); }
    QStringList requests;
    bool started = true;
    Win::ShellHandler previous;
};

// The steps for the window are queued first, because ShowAbout does not return until the window is
// closed by the OK click inside them.
TEST(frmAboutTest, ShowsTitleAndVersionAndOpensTheWebPageFromItsIcon)
{
    TempHome home;
    ShellRecorder shell;
    DialogAnswerer boxes;
    boxes.dialog<frmAbout>([&](frmAbout& w) {
        EXPECT_EQ(w.windowTitle(), "About Ostrel");
        EXPECT_TRUE(w.lblTitle->text().startsWith("Ostrel\r\nFor Outlook "));
        EXPECT_EQ(w.lblVersion->text(), QString("Version %1.%2.%3")
                                            .arg(classOstrel::kVersionMajor)
                                            .arg(classOstrel::kVersionMinor)
                                            .arg(classOstrel::kVersionRevision));
        EXPECT_EQ(w.lblDescription->text(), "Replacement email organiser for Outlook.");
        EXPECT_EQ(w.cmdSysInfo->text(), "&System Info...");
        EXPECT_EQ(w.picIcon->cursor().shape(), Qt::PointingHandCursor);
        SaveScreenshot(&w, "frmAbout");
        UserInput::Click(w.picIcon);
        UserInput::Click(w.cmdOK);
    });
    frmAbout::ShowAbout();
    // The whole list is compared, so a second request or a different verb would fail as well.
    EXPECT_EQ(shell.requests, QStringList{"open https://www.ostrel.example/"});
}

// The stages build on one another: registry values and the file written in one stage are still
// there in the next, so their order matters.
TEST(frmAboutTest, SystemInformationComesFromTheRegistryOrIsReportedUnavailable)
{
    TempHome home;
    ShellRecorder shell;
    const QString pathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    const QString folderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
    frmAbout w;
    {
        // Each answerer lives only for its own block, so a message box expected in one stage is
        // not mixed up with those of another.
        DialogAnswerer boxes;  // nothing in the registry
        boxes.messageBox(vbOK).titled("Ostrel").containing("System Information Is Unavailable At This Time");
        w.StartSysInfo();
    }
    {
        DialogAnswerer boxes;  // a folder without the program in it
        Registry::WriteString(Registry::HKEY_LOCAL_MACHINE, folderKey, "MSINFO", home.root());
        boxes.messageBox(vbOK).containing("Unavailable");
        w.StartSysInfo();
    }
    // An empty file is enough, since only its presence in the folder makes the difference from the
    // stage before.
    QFile program(home.root() + "/MSINFO32.EXE");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    w.StartSysInfo();
    // The folder value is still set, so this also shows that PATH wins over it: the second request
    // is for /no/such/msinfo and not for MSINFO32.EXE.
    Registry::WriteString(Registry::HKEY_LOCAL_MACHINE, pathKey, "PATH", "/no/such/msinfo");
    w.StartSysInfo();  // run as it stands, unchecked
    EXPECT_EQ(shell.requests, (QStringList{"run " + home.root() + "/MSINFO32.EXE", "run /no/such/msinfo"}));
    {
        DialogAnswerer boxes;  // a program that does not start
        // The request is still made, but its refusal must lead to the same message as a missing
        // program.
        shell.started = false;
        boxes.messageBox(vbOK).containing("Unavailable");
        w.StartSysInfo();
    }
    QString value;
    // A missing key gives false and leaves the text empty.
    EXPECT_FALSE(frmAbout::GetKeyValue(Registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", "PATH", value));
    EXPECT_TRUE(value.isEmpty());
}

// The texts of the list's lines from top to bottom, so that a whole list can be compared at once.
QStringList Rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

TEST(frmInfoTest, ShowsTheNineLinesAndOpensTheLogAsOneFile)
{
    EngineFixture env;
    ShellRecorder shell;
    auto stats = std::make_unique<clsStatistics>();
    stats->Initialise(env.engine().RulesDatabase());
    // Added after Initialise and still counted: the third value below is 1.
    env.engine().AddJunkSenderEmail("spam@example.com");
    stats->IncrementEmailsAnalysed(12);
    stats->IncrementEmailsPassedThroughSpamFilter(5);
    stats->IncrementEmailsClassedAsSpam(5);
    // The window reads the global object, so the prepared one goes in and stats keeps the engine's
    // own until the swap back.
    std::swap(gStatistics, stats);

    DialogAnswerer boxes;
    boxes.dialog<frmInfo>([&](frmInfo& w) {
        EXPECT_EQ(w.windowTitle(), "Ostrel Statistics");
        EXPECT_EQ(Rows(w.lstStatDescription),
                  (QStringList{"Number of incoming rules", "Number of outgoing rules", "Number of junk addresses",
                               "Number of emails analysed", "Number of emails matching rules",
                               "Number of emails successfully processed", "Number of messages checked by spam filter",
                               "Number of messages identified as spam", "Number of messages not classed as spam"}));
        // The last value is the messages checked less those found to be spam, 5 - 5 = 0; the 12
        // analysed play no part in it.
        EXPECT_EQ(Rows(w.lstStatValue), (QStringList{"0", "0", "1", "12", "0", "0", "5", "5", "0"}));
        SaveScreenshot(&w, "frmInfo");
        UserInput::Click(w.cmdView);
        UserInput::Click(w.cmdClose);
    });
    frmInfo::ShowStatistics(&env.engine());
    const QString logFile = env.engine().OstrelLog()->FullFilename();
    // Viewing the log makes a single request, for the full name of the engine's log file.
    EXPECT_EQ(shell.requests, QStringList{"open " + logFile});

    // First the engine's own statistics return to the global, then they are moved out, which
    // leaves the global null for the block below.
    std::swap(gStatistics, stats);
    auto engineStatistics = std::move(gStatistics);
    {
        frmInfo none;  // no statistics object: no line can be read
        EXPECT_EQ(none.lstStatDescription->count(), 0);
    }
    // Put back before the fixture is destroyed, so the engine ends with the object it started
    // with.
    gStatistics = std::move(engineStatistics);
}

}  // namespace
