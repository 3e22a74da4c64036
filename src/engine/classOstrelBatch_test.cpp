// Runs of the direct path over a folder, the check of every rule's folders, and the batch helpers.
#include "core/clsDataFile.h"
#include "engine/EngineTestSupport_test.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/win/TickCount.h"
#include "store/clsFolderCache.h"

#include <QLineEdit>
#include <QListWidget>

// The engine's private batch helpers, for these tests.
struct EngineToolsTestAccess
{
    static Outlook::MAPIFolderPtr GetFolderFromPath(classOstrel& e, const QString& path)
    {
        return e.GetFolderFromPath(path);
    }
    static void ReportMissingFolder(classOstrel& e, const QString& name, const Outlook::ItemPtr& m, bool remove)
    {
        e.ReportMissingFolder(name, m, remove);
    }
    static bool RecordTextMatches(classOstrel& e, clsDataFile& f, const QString& key, const Outlook::ItemPtr& m)
    {
        return e.RecordTextMatches(f, key, m);
    }
    // Both queue accessors return references into the engine, so a test can write the list and its
    // count as well as read them. The count is a separate member, so a test that fills the list
    // has to set it too.
    static int16_t& QueuedCount(classOstrel& e) { return e.m_queuedEntryCount; }
    static QStringList& Queued(classOstrel& e) { return e.m_queuedEntries; }
};

namespace {

using Access = EngineToolsTestAccess;

// googletest builds a new fixture object for each test, so each test has its own EngineFixture and
// adds the rules, folders and mail it needs.
class BatchRuns : public ::testing::Test
{
protected:
    // Fetched through the environment on each call, so no reference is held across an
    // env.Restart() in the middle of a test.
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    classOstrel& engine() { return env.engine(); }

    Outlook::ItemPtr mail(const Outlook::MAPIFolderPtr& folder, const QString& subject,
                          const QString& from = "Ann <ann@example.com>", const QString& to = "Test User <user@example.com>",
                          const QString& body = {})
    {
        return env.profile.addMail(folder, subject, from, to, body);
    }

    // Stricter than the engine's AlreadyProcessed, which accepts any non-empty value: here RROst
    // must hold a valid date and time, as ProcessItem writes it. A missing property gives false.
    static bool marked(const Outlook::ItemPtr& item)
    {
        const auto p = item->UserProperties()->Find("RROst");
        return p && p->Value().toDateTime().isValid();
    }

    EngineFixture env;
};

// Messages one and three come from Ann and are moved by the rule; two and four match nothing and
// stay in the Inbox. All four count as processed and get the mark, because ProcessItem sets it
// before it looks at a rule.
TEST_F(BatchRuns, AFolderRunMarksEveryMailItemAndSkipsMarkedOnesNextTime)
{
    const auto filed = env.profile.folder("Inbox\\Filed");
    engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    AddTestRule(db(), {.from = "ann@example.com", .actions = {{.target = filed->FolderPath()}}});
    const auto inbox = env.profile.inbox();
    mail(inbox, "one");
    const auto two = mail(inbox, "two", "Bob <bob@example.com>");
    mail(inbox, "three");
    const auto four = mail(inbox, "four", "Cy <cy@example.com>");

    const int32_t before = engine().RulesProcessed();
    EXPECT_EQ(engine().ProcessFolder(inbox, false, -1), 4);
    EXPECT_EQ(TestProfile::subjects(filed), (QStringList{"one", "three"}));
    EXPECT_TRUE(marked(two));
    EXPECT_TRUE(marked(four));
    // Outlook item collections count from 1. The moved messages are looked at in their new folder,
    // since the mark was saved before the move and has to travel with them.
    for (const auto& item : {filed->Items()->Item(1), filed->Items()->Item(2)})
        EXPECT_TRUE(marked(item));
    // This counter goes up by messages, not by rules: one rule exists, four messages were visited,
    // and it grows by 4. The success counter stands at 2, for the two messages that were filed.
    EXPECT_EQ(engine().RulesProcessed(), before + 4);
    EXPECT_EQ(engine().RulesProcessedSuccess(), 2);
    EXPECT_TRUE(env.log.lines().contains("Ostrel->ProcessFolder: 4 items processed from folder Inbox"));

    // Unforced, a second run finds nothing left to visit; forced, it visits all again.
    EXPECT_EQ(engine().ProcessFolder(inbox, false, -1), 0);
    // Two, not four: Ann's messages have left the Inbox, so even a forced run finds just the other
    // two there.
    EXPECT_EQ(engine().ProcessFolder(inbox, true, -1), 2);
}

// No rules exist here, so nothing is moved and the marks alone carry the progress from one run to
// the next. The five messages are used up as 1, then 3, then 1.
TEST_F(BatchRuns, TheCountLimitsTheRunAndOneItemWritesNoLine)
{
    const auto inbox = env.profile.inbox();
    for (int i = 1; i <= 5; ++i)
        mail(inbox, QString("m%1").arg(i));
    const int32_t before = engine().RulesProcessed();
    EXPECT_EQ(engine().ProcessFolder(inbox), 1) << "the default count of 0 processes one item";
    EXPECT_EQ(engine().RulesProcessed(), before) << "one item is not counted";
    EXPECT_TRUE(LinesStartingWith(env.log.lines(), "Ostrel->ProcessFolder:").isEmpty());
    EXPECT_EQ(engine().ProcessFolder(inbox, false, 3), 3) << "at most the count given";
    EXPECT_EQ(engine().ProcessFolder(inbox, false, 3), 1);
}

TEST_F(BatchRuns, TheTimeLimitStopsTheRunAfterTheItemInHand)
{
    const auto inbox = env.profile.inbox();
    for (int i = 1; i <= 3; ++i)
        mail(inbox, QString("m%1").arg(i));
    // A clock that moves 100 ms at every look: the time is up as soon as the run begins.
    uint32_t now = 0;
    // With a step of 100 ms and a limit of 50 ms, a second look at the clock is already past the
    // limit. The lambda holds a reference to the local variable now, so the source has to be reset
    // before the test returns.
    Win::SetTickCountSource([&now] { return now += 100; });
    const int32_t processed = engine().ProcessFolder(inbox, false, -1, 50);
    Win::ResetTickCountSource();
    EXPECT_EQ(processed, 1) << "a run gets through one item however short its time";
    EXPECT_EQ(engine().ProcessFolder(inbox, false, -1, 0), 2) << "no time limit: the rest";
}

TEST_F(BatchRuns, SentItemsAreOutgoingAndGetNoJunkCheck)
{
    const auto filed = env.profile.folder("Sent Items\\Filed");
    engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    // Both rules file into the same folder but differ in direction, so what arrives there shows
    // which direction the run used. The rule for Bob is an incoming one and must not fire for sent
    // mail.
    AddTestRule(db(), {.to = "ann@example.com", .incoming = false, .actions = {{.target = filed->FolderPath()}}});
    AddTestRule(db(), {.to = "bob@example.com", .incoming = true, .actions = {{.target = filed->FolderPath()}}});
    // The sender of both folders' mail is blocked, and the junk check is on.
    engine().AddJunkSenderEmail("user@example.com");
    db().SaveOptionBoolean("Filters", "Junk List", true);
    // The blocked sender and the option are set before the restart and have to outlast it; the
    // spam engine switch is set afterwards, on the engine in use from then on.
    env.Restart();
    engine().setSpamEngineEnabled(true);
    const auto sent = env.profile.sentItems();
    mail(sent, "to Ann", "Test User <user@example.com>", "Ann <ann@example.com>");
    mail(sent, "to Bob", "Test User <user@example.com>", "Bob <bob@example.com>");
    EXPECT_EQ(engine().ProcessFolder(sent, false, -1), 2);
    EXPECT_EQ(TestProfile::subjects(filed), QStringList{"to Ann"});
    EXPECT_EQ(TestProfile::subjects(env.profile.junk()), QStringList{}) << "no junk check in Sent Items";

    // Cy matches neither rule, which matters because ProcessIncomingItem turns to the junk check
    // only when ProcessItem has returned false.
    mail(env.profile.inbox(), "in the Inbox", "Test User <user@example.com>", "Cy <cy@example.com>");
    EXPECT_EQ(engine().ProcessFolder(env.profile.inbox(), false, -1), 1);
    EXPECT_EQ(TestProfile::subjects(env.profile.junk()), QStringList{"in the Inbox"}) << "the Inbox has it";
}

TEST_F(BatchRuns, TheQueueIsEmptyAfterStartAndKeepsWhatStillFails)
{
    engine().ProcessQueue();
    EXPECT_EQ(Access::QueuedCount(engine()), 0);

    const auto filed = env.profile.folder("Inbox\\Filed");
    engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    AddTestRule(db(), {.from = "ann@example.com", .actions = {{.target = filed->FolderPath()}}});
    const auto matched = mail(env.profile.inbox(), "matched");
    const auto unmatched = mail(env.profile.inbox(), "unmatched", "Zed <zed@example.org>");
    // The queue holds entry IDs, not items. Ann's message matches the rule and leaves the queue;
    // Zed's matches nothing and stays, so the count goes from 2 to 1.
    Access::Queued(engine()) = {matched->EntryID(), unmatched->EntryID()};
    Access::QueuedCount(engine()) = 2;
    engine().ProcessQueue();
    EXPECT_EQ(Access::Queued(engine()), QStringList{unmatched->EntryID()});
    EXPECT_EQ(Access::QueuedCount(engine()), 1);
    EXPECT_EQ(TestProfile::subjects(filed), QStringList{"matched"});
}

TEST_F(BatchRuns, VerifyRulesNamesEachMissingFolderInTheListBox)
{
    const auto there = env.profile.folder("Inbox\\There");
    engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    // One action points at a folder that exists and the other at one that does not, so exactly one
    // line is expected, with this rule's ID. The second rule just forwards and has no folder to
    // check.
    const int32_t id = AddTestRule(
        db(), {.from = "ann@example.com",
               .actions = {{.target = there->FolderPath()}, {.target = "\\\\Personal Folders\\Inbox\\Gone", .copy = true}}});
    AddTestRule(db(), {.from = "bob@example.com", .actions = {{.forwardTo = "me@example.net"}}});

    QListWidget results;
    QLineEdit status;
    status.setText("old status");
    engine().VerifyRules(&results, &status);
    const QStringList missing = LinesStartingWith(env.log.lines(), "Ostrel->VerifyRule: ");
    EXPECT_EQ(missing, QStringList{QString("Ostrel->VerifyRule: Folder not found - \\\\Personal Folders\\Inbox\\Gone (rule ID = %1)").arg(id)});
    bool shown = false;
    for (int i = 0; i < results.count(); ++i)
        shown = shown || results.item(i)->text().contains("Folder not found - \\\\Personal Folders\\Inbox\\Gone");
    EXPECT_TRUE(shown) << "the log's lines appear in the list box";
    EXPECT_TRUE(status.text().isEmpty());
    EXPECT_FALSE(engine().ostFolderCache()->ShowStatus());

    // The log's own mirror is back afterwards, also when it had none.
    const int shownAfterCheck = results.count();
    // VerifyRules lets the log write into the caller's list while it runs. If the list stayed
    // attached, this line would add a row, and the log would keep pointing at a widget that is
    // destroyed with the test.
    env.log.log().AddLog("a line after the check", 0);
    EXPECT_EQ(results.count(), shownAfterCheck) << "the result list shows no later lines";
    QListWidget mirror;
    env.log.log().setListBoxControl(&mirror);
    engine().VerifyRules(&results, &status);
    EXPECT_EQ(env.log.log().ListBoxControl(), &mirror);
}

TEST_F(BatchRuns, AMissingFolderIsReportedOnceUntilItsReportIsTakenBack)
{
    const auto inbox = env.profile.inbox();
    const auto message = mail(inbox, "Quarterly figures");
    // The engine remembers what it has reported, so the second identical call adds neither a
    // notice nor a log line.
    Access::ReportMissingFolder(engine(), "Projects", message, false);
    Access::ReportMissingFolder(engine(), "Projects", message, false);
    QStringList notices;
    for (const QString& s : TestProfile::subjects(inbox))
        if (s.startsWith("Rule failed "))
            notices << s;
    EXPECT_EQ(notices, QStringList{"Rule failed - couldn't locate folder \"Projects\""});
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Ostrel->ReportMissingFolder: Couldn't locate folder Projects").size(), 1);
    Outlook::ItemPtr notice;
    for (int i = 1; i <= inbox->Items()->Count(); ++i)
        if (inbox->Items()->Item(i)->Subject().startsWith("Rule failed "))
            notice = inbox->Items()->Item(i);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Body(), "Quarterly figures\r\n\r\nThe above message could not be sorted.  Please check your "
                              "configuration and the existence of the specified folder.");

    // Taking a report back makes no notice itself: the total of 2 is the first notice, still in
    // the Inbox, and the one from the call after this.
    Access::ReportMissingFolder(engine(), "Projects", message, true);
    Access::ReportMissingFolder(engine(), "Projects", message, false);
    int count = 0;
    for (const QString& s : TestProfile::subjects(inbox))
        count += s.startsWith("Rule failed ");
    EXPECT_EQ(count, 2) << "after the report is taken back the next one makes a new notice";
}

TEST_F(BatchRuns, FolderPathsNameTheStoreOrADefaultFolderFirst)
{
    const auto projects = env.profile.folder("Inbox\\Projects");
    const auto top = env.profile.folder("Archive Box");
    // The first part of a path is either a default folder such as Inbox or the name of the store,
    // and the parts after it are followed downwards from there.
    EXPECT_EQ(Access::GetFolderFromPath(engine(), "/Inbox/Projects")->FolderPath(), projects->FolderPath());
    EXPECT_EQ(Access::GetFolderFromPath(engine(), "/Personal Folders/Archive Box")->FolderPath(), top->FolderPath());
    EXPECT_EQ(Access::GetFolderFromPath(engine(), "/Sent Items")->FolderPath(), env.profile.sentItems()->FolderPath());
    // A non-null result therefore does not prove that the whole path exists; a caller that needs
    // to know has to compare the path of the folder it got.
    EXPECT_EQ(Access::GetFolderFromPath(engine(), "/Inbox/Projects/Nowhere")->FolderPath(), projects->FolderPath())
        << "a name that is not found leaves the last folder found";
    EXPECT_FALSE(Access::GetFolderFromPath(engine(), "Inbox/Projects")) << "a path that does not begin with /";
}

TEST_F(BatchRuns, RecordTextsMatchTheSubjectOrTheBody)
{
    clsDataFile file;
    file.AddKey("k1");
    file.AddKey("k2");
    // An empty text counts as no match while the other one is set: k1 has just a body text, so the
    // message with the body Thanks fails. Either text is enough here, unlike ProcessItem's rules,
    // where an empty text passes and both have to hold.
    file.SetValue("SubjectContains", "k1", "");
    file.SetValue("BodyContains", "k1", "overdue");
    file.SetValue("SubjectContains", "k2", "invoice");
    file.SetValue("BodyContains", "k2", "");
    const auto overdue = mail(env.profile.inbox(), "Hello", "Ann <ann@example.com>", "Me <me@example.com>",
                              "Your payment is OVERDUE.");
    const auto plain = mail(env.profile.inbox(), "Invoice 12", "Ann <ann@example.com>", "Me <me@example.com>", "Thanks");
    EXPECT_TRUE(Access::RecordTextMatches(engine(), file, "k1", overdue)) << "the body, whatever the subject";
    EXPECT_FALSE(Access::RecordTextMatches(engine(), file, "k1", plain));
    EXPECT_TRUE(Access::RecordTextMatches(engine(), file, "k2", plain));
    EXPECT_FALSE(Access::RecordTextMatches(engine(), file, "k2", overdue));
    EXPECT_TRUE(Access::RecordTextMatches(engine(), file, "no such key", plain)) << "no texts: true";
}

}  // namespace
