// The spam database builder window: caps, the round-robin walk of subfolders, cancelling, failed
// look-ups and the remembered folders.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include "core/modRegistrySettings.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/dlgBuildSpamDatabase.h"
#include "platform/outlook/Items.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "testing/DialogAnswerer.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/SelfProcess.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"
#include "testing/TrainedMarks.h"
#include "testing/UserInput.h"

namespace {

using UserInput::Click;
using UserInput::Type;

// A home of its own for the builder, shared by the test and its killed child: 300 mails each in
// Inbox\Good and Inbox\Bad, and a rules database.
struct BuildHome
{
    static constexpr int kItems = 300;

    explicit BuildHome(bool fill)
    {
        gOutlook = profile.application();
        if (fill) {
            for (const char* side : {"Good", "Bad"}) {
                const Outlook::MAPIFolderPtr folder = profile.folder(QStringLiteral("Inbox\\") + side);
                for (int i = 0; i < kItems; ++i)
                    profile.addMail(folder, QStringLiteral("%1 %2").arg(side).arg(i), "Sender <s@example.com>",
                                    "user@example.com", QStringLiteral("%1word%2 common text").arg(side).arg(i));
            }
        }
        cache.OpenDatabase(database());
        cache.BuildFolderCache(profile.ns());
    }
    ~BuildHome() { gOutlook = nullptr; }

    static QString database() { return QDir(qEnvironmentVariable("HOME")).filePath("Rules.mdb"); }
    Outlook::MAPIFolderPtr folder(const char* side) { return profile.folder(QStringLiteral("Inbox\\") + side); }

    int marked(const char* side) { return MarkedItems(filter, folder(side), QByteArray(side) == "Good"); }

    void build()
    {
        dlgBuildSpamDatabase w(&filter, &cache);
        w.show();
        ASSERT_TRUE(Type(w.txtGoodFolder, folder("Good")->FolderPath()));
        ASSERT_TRUE(Type(w.txtBadFolder, folder("Bad")->FolderPath()));
        ASSERT_TRUE(Click(w.OKButton));
    }

    TestProfile profile;
    classRulesDatabase db;
    bool opened = db.OpenDatabase(database(), true);  // before the filter, which loads from it
    clsSpamFilter filter{&db};
    clsFolderCache cache;
};

class BuildSpamDatabaseTest : public ::testing::Test
{
protected:
    clsSpamFilter& filter() { return env->filter; }
    clsFolderCache* cache() { return &env->cache; }

    // Saves and closes the database and opens it again, as a quit and a start of the program do.
    void Restart()
    {
        env->filter.SaveTokenDatabase();
        env.reset();
        env.emplace(false);
    }

    // A folder below the Inbox holding n mails, each with a body of its own words.
    Outlook::MAPIFolderPtr Folder(const QString& path, int n)
    {
        Outlook::MAPIFolderPtr folder = env->profile.folder(path);
        for (int i = 0; i < n; ++i)
            env->profile.addMail(folder, QStringLiteral("%1 %2").arg(path).arg(i), "Sender <s@example.com>",
                                "user@example.com", QStringLiteral("word%1 other%1 text").arg(i));
        return folder;
    }

    int Marked(const Outlook::MAPIFolderPtr& folder, bool good) { return MarkedItems(filter(), folder, good); }

    // Opens the window on the two folder texts, ticks the boxes, runs one build and returns the
    // window (still open, finished).
    std::unique_ptr<dlgBuildSpamDatabase> Build(const QString& good, const QString& bad, bool subfolders, bool balance,
                                                bool clear = false)
    {
        cache()->BuildFolderCache(env->profile.ns());
        auto w = std::make_unique<dlgBuildSpamDatabase>(&filter(), cache());
        w->show();
        Type(w->txtGoodFolder, good);
        Type(w->txtBadFolder, bad);
        // The boxes start cleared.
        for (auto [box, tick] : {std::pair{w->chkIncludeSubfolders, subfolders}, std::pair{w->chkBalanceGoodAndBad, balance},
                                 std::pair{w->chkClearDatabase, clear}})
            if (tick)
                Click(box);
        EXPECT_EQ(w->chkIncludeSubfolders->isChecked(), subfolders);
        EXPECT_EQ(w->chkBalanceGoodAndBad->isChecked(), balance);
        Click(w->OKButton);
        return w;
    }

    TempHome home;
    LogCapture log;
    std::optional<BuildHome> env{std::in_place, false};
};

TEST_F(BuildSpamDatabaseTest, ControlsCaptionsAndTooltips)
{
    dlgBuildSpamDatabase w(&filter(), cache());
    EXPECT_EQ(w.windowTitle(), "Build Spam Database");
    EXPECT_EQ(w.Frame1->title(), "Folder with good mail");
    EXPECT_EQ(w.Frame2->title(), "Folder with bad mail");
    EXPECT_EQ(w.Frame3->title(), "Progress");
    EXPECT_EQ(w.chkIncludeSubfolders->text(), "Include subfolders");
    EXPECT_EQ(w.chkClearDatabase->text(), "Clear database first");
    EXPECT_EQ(w.chkClearDatabase->toolTip(), "Select this option to clear the database before processing the email.");
    EXPECT_EQ(w.chkBalanceGoodAndBad->text(), "Balance good and bad count");
    EXPECT_EQ(w.chkBalanceGoodAndBad->toolTip(), "Select this option to ensure that spam and ham are evenly balanced");
    const QStringList labels{w.Label1->text(), w.Label2->text(), w.Label3->text(),
                             w.Label4->text(), w.Label5->text(), w.Label6->text()};
    EXPECT_EQ(labels, (QStringList{"Email processed:", "Good:", "Bad:", "Token count:", "Good:", "Bad:"}));
    for (QLineEdit* box : {w.txtEmailsGood, w.txtEmailsBad, w.txtTokensGood, w.txtTokensBad})
        EXPECT_EQ(box->text(), "0");
    EXPECT_EQ(w.OKButton->text(), "&OK");
    EXPECT_EQ(w.CancelButton->text(), "&Cancel");
    EXPECT_FALSE(w.chkIncludeSubfolders->isChecked() || w.chkClearDatabase->isChecked()
                 || w.chkBalanceGoodAndBad->isChecked());
    // Nothing saved yet: the Inbox's name and no bad folder.
    EXPECT_EQ(w.txtGoodFolder->text(), "Inbox");
    EXPECT_EQ(w.txtBadFolder->text(), "");
    w.show();
    EXPECT_FALSE(SaveScreenshot(&w, "dlgBuildSpamDatabase-idle").isEmpty());
}

TEST_F(BuildSpamDatabaseTest, CapsFollowTheTableAndEachSideIsSaved)
{
    const struct
    {
        const char* name;
        bool subfolders, balance;
        int good, sub, bad;  // items directly in the good folder, in its one subfolder, in the bad folder
        bool goodMissing;
        int trainedGood, trainedBad;
    } cases[] = {
        {"plain", false, false, 5, 2, 3, false, 5, 3},
        {"balanced, fewer bad", false, true, 5, 0, 3, false, 3, 3},
        {"balanced, fewer good", false, true, 2, 0, 4, false, 2, 2},
        {"subfolders capped by the good folder's own items", true, false, 2, 5, 3, false, 2, 3},
        {"subfolders balanced by the bad count", true, true, 1, 4, 3, false, 3, 3},
        {"balanced, good folder opens nothing", false, true, 0, 0, 3, true, 0, 0},
        {"unbalanced, good folder opens nothing", false, false, 0, 0, 3, true, 0, 3},
        {"subfolders balanced, bad folder empty", true, true, 3, 3, 0, false, 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString good = QStringLiteral("Inbox\\Good%1").arg(++n);
        const Outlook::MAPIFolderPtr goodFolder = Folder(good, c.good);
        const Outlook::MAPIFolderPtr sub = Folder(good + "\\Sub", c.sub);
        const Outlook::MAPIFolderPtr badFolder = Folder(QStringLiteral("Inbox\\Bad%1").arg(n), c.bad);
        const int32_t goodBefore = filter().GoodCount();
        const int32_t badBefore = filter().BadCount();
        auto w = Build(c.goodMissing ? "No such folder" : goodFolder->FolderPath(), badFolder->FolderPath(),
                       c.subfolders, c.balance);
        EXPECT_EQ(w->txtEmailsGood->text().toInt(), c.trainedGood);
        EXPECT_EQ(w->txtEmailsBad->text().toInt(), c.trainedBad);
        EXPECT_EQ(Marked(goodFolder, true) + Marked(sub, true), c.goodMissing ? 0 : c.trainedGood);
        EXPECT_EQ(Marked(badFolder, false), c.trainedBad);
        EXPECT_EQ(filter().GoodCount() - goodBefore, c.trainedGood);
        EXPECT_EQ(filter().BadCount() - badBefore, c.trainedBad);
        EXPECT_GT(w->txtTokensBad->text().toInt(), c.trainedBad > 0 ? 0 : -1);
        EXPECT_EQ(w->OKButton->text(), "Close");
        EXPECT_FALSE(w->CancelButton->isEnabled());
        EXPECT_FALSE(filter().HasUnsavedTraining());
    }
    EXPECT_TRUE(log.lines().filter("Build Spam Database").isEmpty()) << log.lines().join('\n').toStdString();

    // What was trained survives a restart.
    const int32_t good = filter().GoodCount();
    const int32_t bad = filter().BadCount();
    Restart();
    EXPECT_EQ(filter().GoodCount(), good);
    EXPECT_EQ(filter().BadCount(), bad);
}

TEST_F(BuildSpamDatabaseTest, SubfolderWalkTakesOneItemPerFolderAndPassNeverTwice)
{
    const Outlook::MAPIFolderPtr root = Folder("Inbox\\Tree", 3);
    const Outlook::MAPIFolderPtr a = Folder("Inbox\\Tree\\A", 3);
    const Outlook::MAPIFolderPtr b = Folder("Inbox\\Tree\\A\\B", 1);
    const Outlook::MAPIFolderPtr bad = Folder("Inbox\\Spam", 5);
    // One item of A was trained before: it is not offered again.
    filter().AddGoodMessage(a->Items()->Item(1));
    const int32_t goodBefore = filter().GoodCount();

    // Balanced: capped by the five bad items, spread round-robin (root, A, B, root, A).
    auto w = Build(root->FolderPath(), bad->FolderPath(), true, true);
    EXPECT_EQ(w->txtEmailsGood->text(), "5");
    EXPECT_EQ(Marked(root, true), 2);
    EXPECT_EQ(Marked(a, true), 3);  // the one trained before and two more
    EXPECT_EQ(Marked(b, true), 1);
    EXPECT_EQ(filter().GoodCount() - goodBefore, 5);

    // A second build has one untrained item left in the tree: the walk ends after it, although the
    // cap allows more.
    auto again = Build(root->FolderPath(), bad->FolderPath(), true, true);
    EXPECT_EQ(again->txtEmailsGood->text(), "1");
    EXPECT_EQ(Marked(root, true), 3);
}

TEST_F(BuildSpamDatabaseTest, FailedLookUpClearsNothingAndReturnsToIdle)
{
    const Outlook::MAPIFolderPtr good = Folder("Inbox\\Kept", 2);
    filter().AddGoodMessage(good->Items()->Item(1));
    filter().SaveTokenDatabase();
    const int32_t version = filter().GoodCorpusVersion();

    dlgBuildSpamDatabase w(&filter(), nullptr);  // no folder cache to look the folders up in
    w.show();
    ASSERT_TRUE(Click(w.chkClearDatabase));
    ASSERT_TRUE(Click(w.OKButton));
    EXPECT_EQ(log.lines().filter("Build Spam Database (hook good folder): ").size(), 1);
    EXPECT_EQ(filter().GoodCorpusVersion(), version);
    EXPECT_EQ(filter().GoodCount(), 1);
    EXPECT_FALSE(w.Building());
    EXPECT_EQ(w.OKButton->text(), "&OK");
    for (QWidget* c : std::initializer_list<QWidget*>{w.OKButton, w.CancelButton, w.chkClearDatabase, w.txtGoodFolder,
                                                      w.cmdSelectBadFolder})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(BuildSpamDatabaseTest, CancelAsksAndSkipsTheBadSide)
{
    const Outlook::MAPIFolderPtr good = Folder("Inbox\\Many", 6);
    const Outlook::MAPIFolderPtr bad = Folder("Inbox\\Junky", 3);
    cache()->BuildFolderCache(env->profile.ns());
    DialogAnswerer boxes;
    boxes.messageBox(vbNo).titled("Cancel database build").containing("Are you sure?").withButtons(vbYesNo);
    boxes.messageBox(vbYes).titled("Cancel database build");

    dlgBuildSpamDatabase w(&filter(), cache());
    w.show();
    ASSERT_TRUE(Type(w.txtGoodFolder, good->FolderPath()));
    ASSERT_TRUE(Type(w.txtBadFolder, bad->FolderPath()));
    // Each trained item lets pending events run: the first answer keeps the build going, the second
    // stops it.
    int clicks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!w.Building() || clicks == 2)
            return;
        if (++clicks == 1) {
            EXPECT_FALSE(w.OKButton->isEnabled());
            EXPECT_FALSE(w.txtGoodFolder->isEnabled());
            EXPECT_FALSE(SaveScreenshot(&w, "dlgBuildSpamDatabase-building").isEmpty());
        }
        ASSERT_TRUE(Click(w.CancelButton));
    });
    ticker.start(0);
    ASSERT_TRUE(Click(w.OKButton));
    ticker.stop();
    EXPECT_EQ(clicks, 2);
    const int trained = w.txtEmailsGood->text().toInt();
    EXPECT_GE(trained, 2);
    EXPECT_LT(trained, 6);
    EXPECT_EQ(w.txtEmailsBad->text(), "0");
    EXPECT_EQ(Marked(bad, false), 0);
    EXPECT_EQ(w.OKButton->text(), "Close");
    EXPECT_TRUE(w.OKButton->isEnabled());
    EXPECT_FALSE(w.CancelButton->isEnabled());
    EXPECT_FALSE(w.chkBalanceGoodAndBad->isEnabled());
    // What was trained before the cancel matches the items' marks in the tables.
    EXPECT_FALSE(filter().HasUnsavedTraining());
    EXPECT_FALSE(SaveScreenshot(&w, "dlgBuildSpamDatabase-done").isEmpty());
}

TEST_F(BuildSpamDatabaseTest, CloseBoxCancelsTheBuildWhichEndsBeforeTheWindow)
{
    const Outlook::MAPIFolderPtr good = Folder("Inbox\\Closing", 5);
    cache()->BuildFolderCache(env->profile.ns());
    bool closedWhileBuilding = false;
    DialogAnswerer boxes;
    boxes.dialog<dlgBuildSpamDatabase>([&](dlgBuildSpamDatabase& w) {
        ASSERT_TRUE(Type(w.txtGoodFolder, good->FolderPath()));
        QTimer::singleShot(0, &w, [&] {
            w.close();  // as the close box does
            closedWhileBuilding = w.Building() && w.isVisible();
        });
        ASSERT_TRUE(Click(w.OKButton));
        EXPECT_FALSE(w.isVisible());
    });
    dlgBuildSpamDatabase(&filter(), cache()).ShowModal();
    EXPECT_TRUE(closedWhileBuilding);
    EXPECT_LT(Marked(good, true), 5);
    EXPECT_EQ(ReadSetting("Antipam", "Good folder"), good->FolderPath());
}

TEST_F(BuildSpamDatabaseTest, FolderTextsArePickedAndRemembered)
{
    {
        dlgBuildSpamDatabase w(&filter(), cache());
        w.show();
        env->profile.ns()->SetPickFolderHandler([&] { return env->profile.junk(); });
        ASSERT_TRUE(Click(w.cmdSelectBadFolder));
        EXPECT_EQ(w.txtBadFolder->text(), env->profile.junk()->FolderPath());
        env->profile.ns()->SetPickFolderHandler([] { return Outlook::MAPIFolderPtr(); });  // cancelled
        ASSERT_TRUE(Click(w.cmdSelectBadFolder));
        EXPECT_EQ(w.txtBadFolder->text(), env->profile.junk()->FolderPath());
        ASSERT_TRUE(Type(w.txtGoodFolder, "Saved good"));
        ASSERT_TRUE(Click(w.CancelButton));  // not building: unloads
    }
    dlgBuildSpamDatabase w(&filter(), cache());
    EXPECT_EQ(w.txtGoodFolder->text(), "Saved good");
    EXPECT_EQ(w.txtBadFolder->text(), env->profile.junk()->FolderPath());
    EXPECT_EQ(ReadSetting("Antipam", "Bad folder"), env->profile.junk()->FolderPath());
}

// A folder button hides the window while the client's picker is shown; the window then shows
// again, modal as before, with the picked folder. Run as the client runs it, without an answerer.
TEST_F(BuildSpamDatabaseTest, FolderButtonsHideTheWindowWhileThePickerIsShown)
{
    const Win::ScopedModalAnswerer realWindows{Win::ModalAnswerer()};
    dlgBuildSpamDatabase w(&filter(), cache());
    int picks = 0;
    bool shownDuringPick = true;
    env->profile.ns()->SetPickFolderHandler([&] {
        ++picks;
        shownDuringPick = shownDuringPick && w.isVisible();
        return picks == 1 ? env->profile.junk() : env->profile.inbox();
    });
    // Each step waits for the window to be up and modal: pick the bad folder, then the good one,
    // then close with Cancel.
    int modalAfterPick = 0;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (!w.isVisible() || QApplication::activeModalWidget() != &w)
            return;
        if (picks == 1 || picks == 2)
            ++modalAfterPick;
        if (picks == 0)
            ASSERT_TRUE(Click(w.cmdSelectBadFolder));
        else if (picks == 1)
            ASSERT_TRUE(Click(w.cmdSelectGoodFolder));
        else
            ASSERT_TRUE(Click(w.CancelButton));
    });
    QTimer::singleShot(10000, &w, [&] { w.done(QDialog::Rejected); });  // never hangs the run
    steps.start(10);
    w.ShowModal();
    steps.stop();
    EXPECT_EQ(picks, 2);
    EXPECT_FALSE(shownDuringPick);
    EXPECT_EQ(modalAfterPick, 2);
    EXPECT_EQ(w.txtBadFolder->text(), env->profile.junk()->FolderPath());
    EXPECT_EQ(w.txtGoodFolder->text(), env->profile.inbox()->FolderPath());
    EXPECT_FALSE(w.isVisible());
}

// A build killed at any of its saves leaves no item marked whose tokens were not saved, so that
// the next build trains every item the first one lost.
TEST(BuildSpamDatabaseKilled, ASecondBuildTrainsEveryItemAKilledBuildLost)
{
    for (const char* point : {"Jet::Commit#2", "Jet::Commit#4", "Jet::Commit#6"}) {
        SCOPED_TRACE(point);
        TempHome home;
        { BuildHome fill(true); }
        auto child = StartSelfTest("BuildSpamDatabaseChild.DISABLED_Build",
                                   {QStringLiteral("OSTREL_FAULT_POINT=") + point});
        ASSERT_TRUE(child->waitForFinished(120000));
        const QString output = QString::fromUtf8(child->readAll());
        ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << output.toStdString();

        BuildHome after(false);
        EXPECT_LT(after.filter.GoodCount() + after.filter.BadCount(), 2 * BuildHome::kItems);
        EXPECT_EQ(after.marked("Good"), after.filter.GoodCount());
        EXPECT_EQ(after.marked("Bad"), after.filter.BadCount());
        after.build();
        EXPECT_EQ(after.filter.GoodCount(), BuildHome::kItems);
        EXPECT_EQ(after.filter.BadCount(), BuildHome::kItems);
        EXPECT_EQ(after.marked("Good"), BuildHome::kItems);
        EXPECT_EQ(after.marked("Bad"), BuildHome::kItems);
    }
}

// The build of the test above, in a child process the fault point kills.
TEST(BuildSpamDatabaseChild, DISABLED_Build)
{
    ASSERT_TRUE(AdoptParentHome());
    BuildHome home(false);
    home.build();
}

}  // namespace
