#include "host/OptionsWindow.h"

#include "engine/classOstrel.h"
#include "host/frmControl.h"
#include "testing/DialogAnswerer.h"
#include "testing/UserInput.h"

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

}  // namespace
