// The rule manager and the group manager: one of the two open at a time.
#include "engine/EngineTestSupport_test.h"
#include "testing/DialogAnswerer.h"

namespace {

// A manager window as the launchers hand it back; closing it raises its Quit.
class FakeManager : public IManagerWindow
{
public:
    // Takes over the quit callback the engine passed to its launcher. The fake calls it from
    // Close, never when it is destroyed, so dropping a window stays silent.
    explicit FakeManager(std::function<void()> onQuit) : m_onQuit(std::move(onQuit)) {}
    void Close() override
    {
        // A second Close raises no second Quit. The flag also drops before the callback runs, so
        // the window already reads as closed to anything the callback touches.
        if (!m_open)
            return;
        m_open = false;
        if (m_onQuit)
            m_onQuit();
    }
    bool IsOpen() const override { return m_open; }

private:
    std::function<void()> m_onQuit;
    bool m_open = true;
};

class ManagerWindows : public ::testing::Test
{
protected:
    ManagerWindows()
    {
        // Both launchers are replaced before a test opens a manager. Each checks that the engine
        // passed itself, then records the window under its own kind.
        env.hooks->ManageRulesFn = [this](classOstrel& ost, std::function<void()> onQuit) {
            EXPECT_EQ(&ost, &env.engine());
            return open(rules, std::move(onQuit));
        };
        env.hooks->ManageRuleGroupsFn = [this](classOstrel& ost, std::function<void()> onQuit) {
            EXPECT_EQ(&ost, &env.engine());
            return open(groups, std::move(onQuit));
        };
    }

    struct Kind
    {
        // Holds each window ever opened, closed ones too: size() counts launches, openCount() the
        // windows still standing.
        QList<std::shared_ptr<FakeManager>> opened;
        bool fail = false;  // the launcher opens no window
        int openCount() const
        {
            int n = 0;
            for (const auto& w : opened)
                n += w->IsOpen();
            return n;
        }
    };

    std::shared_ptr<IManagerWindow> open(Kind& kind, std::function<void()> onQuit)
    {
        // Returns before anything is recorded, so a failed launch does not count in opened.
        if (kind.fail)
            return nullptr;
        auto w = std::make_shared<FakeManager>(std::move(onQuit));
        kind.opened << w;
        return w;
    }

    classOstrel& engine() { return env.engine(); }

    EngineFixture env;
    Kind rules, groups;
};

TEST_F(ManagerWindows, ASecondCallForAnOpenManagerDoesNothing)
{
    DialogAnswerer boxes;  // no question is expected
    engine().ManageOutlookStyle();
    // Returns at the open check, before the log lines and the launcher, so opened stays at one.
    engine().ManageOutlookStyle();
    EXPECT_EQ(rules.opened.size(), 1);
    EXPECT_TRUE(engine().RuleManagerOpen());
    EXPECT_TRUE(env.log.lines().contains("Ostrel->ManageOutlookStyle: load form"));
    EXPECT_TRUE(env.log.lines().contains("Ostrel->ManageOutlookStyle: call form"));
    EXPECT_TRUE(boxes.asked().isEmpty());
}

TEST_F(ManagerWindows, OpeningTheOtherManagerAsksToCloseTheOpenOne)
{
    engine().ManageOutlookStyle();
    {
        DialogAnswerer boxes;
        // With No, closeOther returns false and the launcher is not reached: the rule manager and
        // its flag stay as they were.
        boxes.messageBox(vbNo).titled("Confirm").containing(
            "Can only have one rule management window open at a time.\r\n\r\nClose Manage Rules window?");
        engine().ManageRuleGroups();
    }
    EXPECT_EQ(rules.openCount(), 1);
    EXPECT_TRUE(groups.opened.isEmpty());
    EXPECT_TRUE(engine().RuleManagerOpen());
    EXPECT_FALSE(engine().GroupManagerOpen());
    {
        DialogAnswerer boxes;
        // With Yes, closing the rule manager runs its quit callback, which clears the engine's
        // flag; only then is the group manager launched.
        boxes.messageBox(vbYes).titled("Confirm").containing("Close Manage Rules window?");
        engine().ManageRuleGroups();
    }
    EXPECT_EQ(rules.openCount(), 0);
    EXPECT_EQ(groups.openCount(), 1);
    EXPECT_FALSE(engine().RuleManagerOpen());
    EXPECT_TRUE(engine().GroupManagerOpen());
    {
        // The same exchange in the other direction, with the other window named in the question.
        DialogAnswerer boxes;
        boxes.messageBox(vbYes).titled("Confirm").containing("Close Manage by Groups window?");
        engine().ManageOutlookStyle();
    }
    EXPECT_EQ(rules.openCount(), 1);
    EXPECT_EQ(groups.openCount(), 0);
    EXPECT_TRUE(engine().RuleManagerOpen());
    EXPECT_FALSE(engine().GroupManagerOpen());
}

TEST_F(ManagerWindows, AManagerClosedByTheUserOpensAgainAtOnce)
{
    engine().ManageRuleGroups();
    // Closed from outside the engine, so only the quit callback can tell the engine about it.
    groups.opened.last()->Close();
    EXPECT_FALSE(engine().GroupManagerOpen());
    engine().ManageRuleGroups();
    EXPECT_EQ(groups.opened.size(), 2);
    EXPECT_TRUE(engine().GroupManagerOpen());
}

TEST_F(ManagerWindows, AWindowThatFailsToOpenLeavesNoFlag)
{
    // The launcher hands back null, which must leave the flag false.
    rules.fail = true;
    engine().ManageOutlookStyle();
    EXPECT_FALSE(engine().RuleManagerOpen());
    rules.fail = false;
    engine().ManageOutlookStyle();
    EXPECT_EQ(rules.opened.size(), 1) << "the next call tries again";
    EXPECT_TRUE(engine().RuleManagerOpen());

    // Unwired: no window, no flag.
    env.hooks->ManageRuleGroupsFn = nullptr;
    DialogAnswerer boxes;
    // The rule manager opened above still stands, so its closing is asked for before the group
    // launcher is tried.
    boxes.messageBox(vbYes).titled("Confirm");
    engine().ManageRuleGroups();
    EXPECT_FALSE(engine().GroupManagerOpen());
}

TEST_F(ManagerWindows, AWindowClosedAfterTheEngineIsGoneCallsNothing)
{
    engine().ManageOutlookStyle();
    // This reference keeps the window, and the callback inside it, alive after its engine is
    // released.
    const std::shared_ptr<FakeManager> window = rules.opened.last();
    env.Stop();
    // The next engine mostly takes the freed one's place in memory, so a call through the old
    // window's quit into the released engine would clear the new engine's flag.
    env.Start();
    // Sets the new engine's flag, which is what a stray quit call would clear.
    engine().ManageOutlookStyle();
    ASSERT_TRUE(engine().RuleManagerOpen());
    // The callback still runs, but finds the old engine's life token expired and returns.
    window->Close();
    EXPECT_TRUE(engine().RuleManagerOpen()) << "the old window's quit reached an engine";
    EXPECT_TRUE(rules.opened.last()->IsOpen());
}

}  // namespace
