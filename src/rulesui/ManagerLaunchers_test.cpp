// Covers RuleManagerLaunchers.
// The engine's launchers with the real rule managers: one of the two open at a time.
#include <QApplication>
#include <gtest/gtest.h>

#include "rulesui/RuleManagerLaunchers.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/frmManageRuleGroups.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"

namespace {

// Gives the visible top-level windows of one type, which the test counts to learn what is really
// on screen.
template <class Window>
QList<Window*> OpenWindows()
{
    // A window handed to deleteLater stays among the top-level widgets until its deferred deletion
    // runs, so those deletions are forced through before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
            found << window;
    return found;
}

TEST(ManagerLaunchers, TheRealManagersOpenOneAtATime)
{
    EngineFixture env;
    env.hooks->ManageRulesFn = LaunchRuleManager;
    env.hooks->ManageRuleGroupsFn = LaunchRuleGroupManager;
    classOstrel& engine = env.engine();

    // The second call must not add a window: the count stays at one.
    engine.ManageOutlookStyle();
    engine.ManageOutlookStyle();
    EXPECT_EQ(OpenWindows<dlgManageRulesOutlookStyle>().size(), 1);
    {
        // The prepared Yes lives only in this block, so it can answer only the question raised by
        // this switch.
        DialogAnswerer boxes;
        boxes.messageBox(vbYes).titled("Confirm").containing("Close Manage Rules window?");
        engine.ManageRuleGroups();
    }
    EXPECT_TRUE(OpenWindows<dlgManageRulesOutlookStyle>().isEmpty());
    ASSERT_EQ(OpenWindows<frmManageRuleGroups>().size(), 1);
    // The engine's own flags are checked beside the widgets, as the two could disagree.
    EXPECT_FALSE(engine.RuleManagerOpen());
    EXPECT_TRUE(engine.GroupManagerOpen());

    // The user closes the group manager: either manager opens again without a question.
    OpenWindows<frmManageRuleGroups>().first()->close();
    EXPECT_FALSE(engine.GroupManagerOpen());
    // No answer is prepared here; an empty asked() proves that no box appeared.
    DialogAnswerer none;
    engine.ManageOutlookStyle();
    EXPECT_TRUE(engine.RuleManagerOpen());
    EXPECT_TRUE(none.asked().isEmpty());
    OpenWindows<dlgManageRulesOutlookStyle>().first()->close();
    EXPECT_FALSE(engine.RuleManagerOpen());
    // Runs the closed window's pending deletion while env still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
