// The queue beside the junk filter: junk suspects filed, the corpora balanced by what the rules
// took, and no mark kept whose tokens a kill lost.
#include "pipeline/clsQueue.h"

#include "testing/PipelineFixture.h"
#include "pipeline/clsStatistics.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "junk/clsSpamFilter.h"
#include "testing/SelfProcess.h"
#include "testing/TrainedMarks.h"

using Outlook::ItemPtr;
using Outlook::MAPIFolderPtr;

namespace {

// The queue beside the engine's spam filter, which decides whether junk suspects are moved.
class QueueWithEngineTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        filter = std::make_unique<clsSpamFilter>(&db);
        engine.filter = filter.get();
        pipelineHooks->engine = &engine;
    }

    std::unique_ptr<clsSpamFilter> filter;
    FakeRulesEngine engine{&db, nullptr, folders.get()};
};

TEST_F(QueueWithEngineTest, JunkSuspectsGoToAFolderMadeInTheInboxOnFirstUse)
{
    filter->setUseJunkSuspectsFolder(true);
    clsQueue queue;
    queue.Initialise(&db);
    const MAPIFolderPtr inbox = profile.inbox();

    queue.AddItem(profile.addMail(inbox, "first suspect"), {clsQueue::JunkSuspectRuleID});
    queue.Process(200);
    MAPIFolderPtr suspects = inbox->Folders()->Item(QStringLiteral("Junk Suspects"));
    ASSERT_TRUE(suspects);
    EXPECT_EQ(TestProfile::subjects(suspects), QStringList{"first suspect"});
    EXPECT_EQ(log.lines().filter("Queue->ProcessFixedRule: message moved to junk suspects").size(), 1);

    // The user deletes the folder: the next suspect finds a new one.
    suspects->Delete();
    queue.AddItem(profile.addMail(inbox, "second suspect"), {clsQueue::JunkSuspectRuleID});
    queue.Process(200);
    suspects = inbox->Folders()->Item(QStringLiteral("Junk Suspects"));
    ASSERT_TRUE(suspects);
    EXPECT_EQ(TestProfile::subjects(suspects), QStringList{"second suspect"});
    EXPECT_EQ(log.lines().filter("Queue->ProcessFixedRule: message moved to junk suspects").size(), 2);
    Err::Clear();
}

// Every message the rules took is good mail and balances the corpora while the bad corpus holds
// more: one a rule deletes too, and one of a rule without actions.
TEST_F(QueueWithEngineTest, MessagesTheRulesTookBalanceTheCorporaEvenWhenDeleted)
{
    clsSpamFilter& filter = *this->filter;
    filter.setBalanceMessageData(true);
    clsQueue queue;
    queue.Initialise(&db);
    const MAPIFolderPtr inbox = profile.inbox();

    struct Case
    {
        const char* name;
        bool markRead;
        bool deleteItem;
    };
    const Case cases[] = {{"kept", true, false}, {"deleted", true, true}, {"no actions", false, false}};
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        ASSERT_GT(filter.AddBadMessage(profile.addMail(inbox, QStringLiteral("junk %1").arg(n), "x@junk.test",
                                                       "me@home.test", "cheap pills offer now")),
                  0);
        const int32_t good = filter.GoodCount();
        ASSERT_LT(good, filter.BadCount());

        RULE rule = NewEmptyRule();
        rule.name = rule.SubjectContains = QString::fromLatin1(c.name);
        rule.action.Delete = c.deleteItem;
        if (c.markRead) {
            GrowRuleActions(rule);
            rule.action.MarkAsRead[0] = true;
        }
        ASSERT_TRUE(db.AddUpdateRule(rule));
        queue.AddItem(profile.addMail(inbox, QString::fromLatin1(c.name), "friend@home.test", "me@home.test",
                                      "lunch on friday at noon"),
                      {rule.ID});
        queue.Process(200);
        EXPECT_EQ(filter.GoodCount(), good + 1) << c.name;
        EXPECT_EQ(TestProfile::subjects(inbox).contains(QString::fromLatin1(c.name)), !c.deleteItem) << c.name;
    }
    Err::Clear();
}

}  // namespace

namespace {

// A home of its own for the queue's balancing, shared by the test and its killed child: one side
// trained from Inbox\Trained, and untrained mails in the Inbox that the queue files and trains
// into the other side. On the junk road the junk rule files them into the junk folder (bad), on
// the rule road a rule moves them into Inbox\Kept (good).
struct BalanceHome : IRulesEngine
{
    static constexpr int kTrained = 30;
    static constexpr int kQueued = 20;

    // The rule that files the mails: the junk rule, or the moving rule a fill makes (0).
    BalanceHome(bool fill, int32_t filing) : junkRoad(filing == clsQueue::JunkRuleID), rule(filing)
    {
        gOutlook = profile.application();
        pipelineHooks->engine = this;
        const MAPIFolderPtr kept = profile.folder(QStringLiteral("Inbox\\Kept"));
        cache.OpenDatabase(db.DatabaseFile());
        cache.BuildFolderCache(profile.ns());
        filter.setBalanceMessageData(true);
        queue.Initialise(&db);
        queue.setStatistics(&statistics);
        if (!fill)
            return;
        const MAPIFolderPtr trained = profile.folder(QStringLiteral("Inbox\\Trained"));
        for (int i = 0; i < kTrained; ++i) {
            const ItemPtr item = profile.addMail(trained, QStringLiteral("Trained %1").arg(i), "old@home.test",
                                                 "me@home.test", QStringLiteral("old%1 words").arg(i));
            junkRoad ? filter.AddGoodMessage(item) : filter.AddBadMessage(item);
        }
        filter.SaveTokenDatabase();
        addMail(0, kQueued);
        if (!junkRoad) {
            RULE moving = NewEmptyRule();
            moving.name = moving.SubjectContains = QStringLiteral("Queued");
            GrowRuleActions(moving);
            moving.action.TargetFolder[0] = kept->FolderPath();
            EXPECT_TRUE(db.AddUpdateRule(moving));
            rule = moving.ID;
        }
        Err::Clear();
    }
    ~BalanceHome() override
    {
        pipelineHooks->engine = nullptr;
        gOutlook = nullptr;
    }

    bool enabled() const override { return true; }
    classRulesDatabase* RulesDatabase() const override { return const_cast<classRulesDatabase*>(&db); }
    clsSpamFilter* SpamFilter() const override { return const_cast<clsSpamFilter*>(&filter); }
    clsFolderCache* ostFolderCache() const override { return const_cast<clsFolderCache*>(&cache); }

    static QString database() { return QDir(qEnvironmentVariable("HOME")).filePath("Rules.mdb"); }

    void addMail(int first, int n)
    {
        for (int i = first; i < first + n; ++i)
            profile.addMail(profile.inbox(), QStringLiteral("Queued %1").arg(i), "x@else.test", "me@home.test",
                            QStringLiteral("text%1 words").arg(i));
    }
    // Every mail of the Inbox goes through the queue, in one slice.
    void fileAll()
    {
        const Outlook::ItemsPtr items = profile.inbox()->Items();
        for (int i = 1; i <= items->Count(); ++i)
            queue.AddItem(items->Item(i), {rule});
        queue.Process(600000);
    }
    MAPIFolderPtr filed() { return junkRoad ? cache.GetJunkFolder() : profile.folder(QStringLiteral("Inbox\\Kept")); }
    int trained() const { return junkRoad ? filter.BadCount() : filter.GoodCount(); }
    int marked() { return MarkedItems(filter, filed(), !junkRoad); }

    const bool junkRoad;
    int32_t rule;
    WiredFake<FakePipelineHooks> pipelineHooks;
    TestProfile profile;
    classRulesDatabase db;
    bool opened = db.OpenDatabase(database(), true);  // before the filter, which loads from it
    clsSpamFilter filter{&db};
    clsFolderCache cache;
    clsStatistics statistics;
    clsQueue queue;
};

// The mail the queue files balances the corpora; a kill before that training is saved leaves the
// filed items unmarked, so that a later training still takes them.
TEST(QueueBalanceKilled, NoItemIsMarkedWhoseTokensTheKillLost)
{
    for (const int32_t road : {clsQueue::JunkRuleID, 0}) {
        SCOPED_TRACE(road ? "junk rule" : "moving rule");
        TempHome home;
        int32_t rule = road;
        {
            BalanceHome fill(true, road);
            rule = fill.rule;
        }
        // The child's first commit opens the folder cache; its second is the save of the training.
        auto child = StartSelfTest("QueueBalanceChild.DISABLED_FileAll",
                                   {QStringLiteral("OSTREL_FAULT_POINT=Jet::Commit#2"),
                                    QStringLiteral("QUEUE_BALANCE_RULE=%1").arg(rule)});
        ASSERT_TRUE(child->waitForFinished(120000));
        const QString output = QString::fromUtf8(child->readAll());
        ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << output.toStdString();

        BalanceHome after(false, rule);
        ASSERT_EQ(after.filed()->Items()->Count(), BalanceHome::kQueued);  // the filing was committed
        EXPECT_EQ(after.trained(), 0);
        EXPECT_EQ(after.marked(), 0);

        // The next slice's training is saved, and its items marked.
        after.addMail(BalanceHome::kQueued, 3);
        after.fileAll();
        EXPECT_EQ(after.trained(), 3);
        EXPECT_EQ(after.marked(), 3);
        Err::Clear();
    }
}

// The filing of the test above, in a child process the fault point kills.
TEST(QueueBalanceChild, DISABLED_FileAll)
{
    ASSERT_TRUE(AdoptParentHome());
    BalanceHome home(false, qEnvironmentVariableIntValue("QUEUE_BALANCE_RULE"));
    home.fileAll();
}

}  // namespace
