#include "host/OptionsWindow.h"

#include "engine/classOstrel.h"
#include "host/frmControl.h"
#include "pipeline/modTimers.h"
#include "testing/DialogAnswerer.h"
#include "testing/UserInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(OptionsWindowTest, LoadsOnFirstUseAndShowsModally)
{
    const auto owned = std::make_unique<classOstrel>();  // not started: the pages show their defaults
    classOstrel* const engine = owned.get();
    OptionsWindow window;
    window.SetOstrel(engine);
    EXPECT_FALSE(window.IsLoaded());
    EXPECT_FALSE(window.Visible());  // reading it loads the window with its timers
    ASSERT_TRUE(window.IsLoaded());
    EXPECT_EQ(window.form().Ostrel(), engine);
    EXPECT_NE(window.form().timerIncomingMail, nullptr);

    window.ShowOptions(3, true);
    window.ReadOptions();
    window.ShowOptions(0, true);
    window.SetRulesLocation("/data/Ostrel/Outlook");
    EXPECT_EQ(window.form().txtRulesLocation->text(), "/data/Ostrel/Outlook");

    DialogAnswerer boxes;
    boxes.dialog<frmControl>([](frmControl& form) {
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.TabStrip1->currentIndex(), 0) << "it opens on the Main page";
        UserInput::Click(form.cmdClose);  // hides it, which ends the modal run
    });
    window.ShowModal();
    EXPECT_FALSE(window.Visible());
    EXPECT_EQ(boxes.asked().size(), 1);
}

// The engine's start asks whether the window shows and hides it: that makes the window with its
// timers, but no page. Shown first by any road (here by a helper that finds the top-level window),
// it builds and loads its pages, once.
TEST(OptionsWindowTest, ItsPagesWaitUntilItIsFirstShown)
{
    const auto owned = std::make_unique<classOstrel>();
    OptionsWindow window;
    window.SetOstrel(owned.get());
    EXPECT_FALSE(window.Visible());
    window.Hide();
    frmControl* found = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<frmControl*>(shown))
            found = form;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(gMailTimer, found->timerIncomingMail);
    EXPECT_TRUE(found->picOptions.isEmpty());
    EXPECT_EQ(found->findChild<QPushButton*>("cmdApply"), nullptr);

    found->show();
    EXPECT_EQ(found->findChildren<QWidget*>("picOptions").size(), frmControl::kPageCount);
    EXPECT_FALSE(found->cmdApply->isEnabled()) << "loaded, nothing changed yet";
    found->hide();
    EXPECT_EQ(&window.form(), found);
    EXPECT_EQ(found->findChildren<QWidget*>("picOptions").size(), frmControl::kPageCount) << "built once";
}

}  // namespace
