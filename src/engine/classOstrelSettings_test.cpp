// The engine's settings, its counts, the options window and the data-file location.
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include "controls/frmChoosePath.h"
#include "core/modRegistrySettings.h"
#include "engine/EngineTestSupport_test.h"
#include "junk/clsSpamFilter.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/jet/Connection.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"
#include "testing/DialogAnswerer.h"

namespace {

// Answers the next directory picker: OK on path, or Cancel when path is empty. When opened is
// given, it receives the directory the picker opened on.
void AnswerPathPicker(DialogAnswerer& boxes, const QString& path, QString* opened = nullptr)
{
    // The answer is queued now and runs when the picker opens, after this function has returned.
    // Hence the captures by value; the string behind opened must live until then.
    boxes.dialog<frmChoosePath>([=](frmChoosePath& f) {
        if (opened)
            *opened = f.DirectoryPath();
        if (path.isEmpty()) {
            QTest::mouseClick(f.Command2, Qt::LeftButton);
            return;
        }
        EXPECT_TRUE(f.SetDirectoryPath(path)) << path.toStdString();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
    });
}

// Runs a real engine with a fake options window that writes each call it receives into calls. The
// environment is built unstarted, because the window hook must be in place before the start
// creates the window.
class EngineSettingsTest : public ::testing::Test
{
protected:
    EngineSettingsTest() : env(false)
    {
        env.hooks->CreateOptionsWindowFn = [this] { return std::make_unique<FakeOptionsWindow>(&calls); };
        env.Start();
    }
    // Both accessors go through env at each use, so no test holds on to an engine or database
    // across env.Restart().
    classOstrel& engine() { return env.engine(); }
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }

    EngineFixture env;
    QStringList calls;
};

// With nothing stored, each value seen here is a default.
TEST_F(EngineSettingsTest, AFirstStartWithEmptyStores)
{
    EXPECT_TRUE(engine().enabled());
    EXPECT_FALSE(engine().SpamEngineEnabled());
    EXPECT_EQ(engine().ProcessDelay(), 0);
    EXPECT_FALSE(engine().UseJunkSuspectsFolder());
    EXPECT_FALSE(engine().SearchAllMailboxes());
    // Off because the stored setting is about skipping the check, and that defaults to true.
    EXPECT_FALSE(engine().DuplicateCheck());
    EXPECT_TRUE(engine().OutlookProfileSupport());
    ASSERT_NE(engine().SpamFilter(), nullptr);
    EXPECT_DOUBLE_EQ(engine().SpamFilter()->MinimumSpamScore, 0.8);
    EXPECT_DOUBLE_EQ(engine().SpamFilter()->MaximumHamScore, 0.2);
    EXPECT_FALSE(engine().SpamFilter()->BalanceMessageData());  // the engine's default, not the filter's
    EXPECT_EQ(engine().ostFolderCache(), gFolderCache.get());
    EXPECT_EQ(engine().LogClass(), &env.log.log());
    EXPECT_EQ(engine().OstrelLog(), &env.log.log());
}

// Checks each setter twice: first its effect on the running engine, then, after a restart, that
// the value was stored and read back.
TEST_F(EngineSettingsTest, AssignmentsAreStoredAndReadAtTheNextStart)
{
    engine().setEnabled(false);
    engine().setSpamEngineEnabled(true);
    engine().setProcessDelay(15);
    engine().setUseJunkSuspectsFolder(true);
    engine().setSearchAllMailboxes(true);
    engine().setDuplicateCheck(true);
    // One "Use Junk Suspects" value, the filter's, which the analysers and the queue read; the
    // junk check switch reaches the running analyser at once.
    EXPECT_TRUE(engine().SpamFilter()->UseJunkSuspectsFolder());
    EXPECT_TRUE(gMessageAnalyser->CheckJunk());
    // The check was switched on, so the stored skip value is the opposite.
    EXPECT_EQ(ReadSetting("Options", "Skip Duplicate Check"), "false");
    EXPECT_EQ(db().ReadOption("Rules Engine", "Process Delay"), "15");

    env.Restart();
    EXPECT_FALSE(engine().enabled());
    EXPECT_TRUE(engine().SpamEngineEnabled());
    EXPECT_EQ(engine().ProcessDelay(), 15);
    EXPECT_TRUE(engine().UseJunkSuspectsFolder());
    EXPECT_TRUE(engine().SpamFilter()->UseJunkSuspectsFolder());
    EXPECT_TRUE(engine().SearchAllMailboxes());
    EXPECT_TRUE(engine().DuplicateCheck());
    EXPECT_TRUE(gMessageAnalyser->CheckJunk());
    // No restart follows: the analyser and the filter must show the change straight away.
    engine().setSpamEngineEnabled(false);
    engine().setUseJunkSuspectsFolder(false);
    EXPECT_FALSE(gMessageAnalyser->CheckJunk());
    EXPECT_FALSE(engine().SpamFilter()->UseJunkSuspectsFolder());

    engine().setOutlookProfileSupport(false);
    EXPECT_FALSE(engine().OutlookProfileSupport());
    EXPECT_EQ(ReadSetting("Rules", "Profile Support"), "false");
}

TEST_F(EngineSettingsTest, UnreadableValuesKeepTheirDefaults)
{
    // Neither text is a number, so the delay must stay at 0 and the score at its default of 0.8.
    // The valid 0.35 beside them shows that one bad value does not spoil the next read.
    db().SaveOption("Rules Engine", "Process Delay", "abc");
    db().SaveOption("Antispam", "Minimum Spam Score", "abc");
    db().SaveOption("Antispam", "Maximum Ham Score", "0.35");
    db().SaveOptionBoolean("Antispam", "Balance Database", true);
    db().SaveOptionBoolean("Antispam", "Spam Links Definite Spam", true);
    db().SaveOptionBoolean("Antispam", "Use Existing Spam Headers", true);
    // The engine does not watch the database; values written straight to it arrive when the start
    // reads the settings.
    env.Restart();
    EXPECT_EQ(engine().ProcessDelay(), 0);
    EXPECT_DOUBLE_EQ(engine().SpamFilter()->MinimumSpamScore, 0.8);
    EXPECT_DOUBLE_EQ(engine().SpamFilter()->MaximumHamScore, 0.35);
    EXPECT_TRUE(engine().SpamFilter()->BalanceMessageData());
    EXPECT_TRUE(engine().SpamFilter()->SpamLinksMeanDefiniteJunk());
    EXPECT_TRUE(engine().SpamFilter()->UseExistingSpamHeaders());
}

// The first restart reads the defaults, the second the stored texts.
TEST_F(EngineSettingsTest, BlocklistZonesComeFromTheAntispamOptions)
{
    env.Restart();
    EXPECT_EQ(engine().SpamFilter()->UriBlocklistZone, ".multi.surbl.org");
    EXPECT_EQ(engine().SpamFilter()->IpBlocklistZone, "zen.spamhaus.org");
    EXPECT_EQ(engine().SpamFilter()->SkippedLinkDomain, "");
    db().SaveOption("Antispam", "UriBlocklistZone", ".uribl.test");
    // An empty zone is a valid choice and must not be replaced by the default.
    db().SaveOption("Antispam", "IpBlocklistZone", "");
    // The spaces around the domain check that the text is trimmed.
    db().SaveOption("Antispam", "SkippedLinkDomain", " .home.test ");
    env.Restart();
    EXPECT_EQ(engine().SpamFilter()->UriBlocklistZone, ".uribl.test");
    EXPECT_EQ(engine().SpamFilter()->IpBlocklistZone, "");
    EXPECT_EQ(engine().SpamFilter()->SkippedLinkDomain, ".home.test");
}

TEST_F(EngineSettingsTest, Counts)
{
    // Test rules are incoming unless told otherwise, so the first two count for the inbox and the
    // third for sent mail.
    AddTestRule(db(), {});
    AddTestRule(db(), {.subject = "x"});
    AddTestRule(db(), {.incoming = false});
    engine().AddJunkSenderEmail("a@example.com");
    EXPECT_EQ(engine().InboxRulesCount(), 2);
    EXPECT_EQ(engine().SentRulesCount(), 1);
    EXPECT_EQ(engine().JunkAddressCount(), 1);
    // With its table gone the query cannot succeed, and the count must come back as 0.
    db().RunCommand("DROP TABLE [Spam Senders]");
    EXPECT_EQ(engine().JunkAddressCount(), 0);
}

TEST_F(EngineSettingsTest, ShowOptionsShowsTheFirstPageAndSavesBothScores)
{
    // Drops what the engine's start recorded, leaving the calls made by ShowOptions.
    calls.clear();
    // Set in memory alone; it reaches the database through the save that follows the window.
    engine().SpamFilter()->MinimumSpamScore = 0.75;
    engine().ShowOptions();
    // The order matters: options are read before the page is shown, and the modal call comes last.
    // The 0 is the page, the 1 is true.
    EXPECT_EQ(calls, (QStringList{"ReadOptions", "ShowOptions 0 1", "RulesLocation " + env.dataPath, "ShowModal"}));
    EXPECT_EQ(db().ReadOption("Antispam", "Minimum Spam Score"), "0.75");
    // The untouched score is written as well, from the value in memory.
    EXPECT_EQ(db().ReadOption("Antispam", "Maximum Ham Score"), "0.2");
    EXPECT_EQ(ReadSetting("Rules", "Data File Location"), env.dataPath);
}

TEST_F(EngineSettingsTest, ChangeRulesLocationToAnEmptyFolder)
{
    // This rule goes into the old database, so the count of 0 further down proves that another one
    // is in use.
    AddTestRule(db(), {});
    const QString target = env.home.path("moved");
    QDir().mkpath(target);
    QString asked;
    calls.clear();
    DialogAnswerer boxes;
    AnswerPathPicker(boxes, target, &asked);
    // Queued after the picker's answer, in the order in which the two boxes appear.
    boxes.messageBox(vbOK).titled("Success").containing("Data files location has been changed.");
    engine().ChangeRulesLocation();

    EXPECT_EQ(asked, env.dataPath);
    EXPECT_EQ(engine().RulesLocation(), target);
    EXPECT_TRUE(QFileInfo::exists(target + "/Rules.mdb"));
    EXPECT_EQ(engine().InboxRulesCount(), 0);  // a new, empty database; the old file stays where it was
    EXPECT_TRUE(QFileInfo::exists(env.databaseFile()));
    EXPECT_EQ(engine().ostFolderCache()->DatabaseFile(), target + "/Rules.mdb");
    // The window is told the new folder but not shown.
    EXPECT_EQ(calls, QStringList{"RulesLocation " + target});
    EXPECT_EQ(ReadSetting("Rules", "Data File Location"), target);
    // Without this the next start could go back to the per-profile folder.
    EXPECT_EQ(ReadSetting("Rules", "Profile Support"), "false");
    // Both the rules database and the folder cache must have released the old file.
    EXPECT_EQ(Jet::Connection::OpenConnectionCount(env.databaseFile()), 0);
}

TEST_F(EngineSettingsTest, ChangeRulesLocationCancelledOrUnchangedDoesNothing)
{
    // Cancelled, and OK on the folder the picker opened on.
    for (const QString& answer : {QString(), env.dataPath}) {
        // A new answerer for each round, with just the picker queued: no message box is expected
        // in either case.
        DialogAnswerer boxes;
        AnswerPathPicker(boxes, answer);
        engine().ChangeRulesLocation();
        EXPECT_EQ(engine().RulesLocation(), env.dataPath);
        EXPECT_TRUE(db().IsOpen());
        // The fallback "unset" tells a value that was not written apart from a stored "false".
        EXPECT_EQ(ReadSetting("Rules", "Profile Support", "unset"), "unset");
    }
}

TEST_F(EngineSettingsTest, ChangeRulesLocationWhereNoDatabaseCanBeMadeKeepsTheOldFile)
{
    // Kept to show later that the old database was opened again with its content.
    const int32_t rule = AddTestRule(db(), {});
    // A folder whose database file is a folder: no database can be opened or made there.
    const QString target = env.home.path("blocked");
    // Creates a folder under the database's own file name, which makes opening and creating fail
    // alike.
    ASSERT_TRUE(QDir().mkpath(target + "/Rules.mdb"));
    calls.clear();
    DialogAnswerer boxes;
    AnswerPathPicker(boxes, target);
    boxes.messageBox(vbOK).titled("Action failed").containing(target);
    engine().ChangeRulesLocation();

    EXPECT_EQ(engine().RulesLocation(), env.dataPath);
    EXPECT_TRUE(db().IsOpen());
    // Reading the rule back needs a working connection to the old file, which had been closed
    // before the attempt.
    EXPECT_EQ(db().GetRule(rule).ID, rule);
    EXPECT_TRUE(engine().ostFolderCache()->IsOpen() || engine().ostFolderCache()->CachedFolderCount() > 0);
    // The failure path returns before the window is told of a new folder.
    EXPECT_TRUE(calls.isEmpty());
    // Neither the location nor the profile switch may be stored after a failed move, or the next
    // start would look in the wrong place.
    EXPECT_EQ(ReadSetting("Rules", "Data File Location", "unset"), "unset");
    EXPECT_EQ(ReadSetting("Rules", "Profile Support", "unset"), "unset");
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Ostrel->ChangeRulesLocation: no database could be opened").size(), 1);
}

}  // namespace
