// The option dialog.
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "controls/dlgGetOption.h"
#include "core/modRuleRecords.h"
#include "testing/DialogAnswerer.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

// Four handlers are queued first, and the four GetOption calls at the end meet them in that order,
// so a handler and its call must be moved together. They cover a preselected option that is
// cancelled, a third option picked, OK with nothing chosen, and the close box.
TEST(dlgGetOptionTest, ThreeOptionsAndTheOpenCases)
{
    const QStringList three = {QStringLiteral("Copy"), QStringLiteral("Move"), QStringLiteral("Move and mark read")};
    DialogAnswerer boxes;
    // Filled by the first handler and compared in the second, which therefore has to run later.
    int twoOptionHeight = 0;
    boxes.dialog<dlgGetOption>([&](dlgGetOption& d) {
        twoOptionHeight = d.height();
        EXPECT_TRUE(d.Option1[1]->isChecked());
        UserInput::Click(d.CancelButton);
    });
    boxes.dialog<dlgGetOption>([&](dlgGetOption& d) {
        EXPECT_EQ(d.windowTitle(), "Copy or move");
        EXPECT_EQ(d.frameOptions->title(), "Choose ");
        // Stops this handler before Option1[2] is used if the third button was not added.
        ASSERT_EQ(d.Option1.size(), 3);
        EXPECT_EQ(d.Option1[2]->y() - d.Option1[1]->y(), d.Option1[1]->y() - d.Option1[0]->y());
        // One row is 240 twips, which at 15 twips to the pixel is 16 pixels; the window must grow
        // by the same amount.
        EXPECT_EQ(d.Option1[2]->y() - d.Option1[1]->y(), 240 / 15);
        EXPECT_EQ(d.height(), twoOptionHeight + 240 / 15);
        EXPECT_FALSE(SaveScreenshot(&d, QStringLiteral("dlgGetOption")).isEmpty());
        UserInput::Click(d.Option1[2]);
        UserInput::Click(d.OKButton);
    });
    boxes.dialog<dlgGetOption>([](dlgGetOption& d) { UserInput::Click(d.OKButton); });  // none chosen
    // An option is checked before closing, to show that the close box discards the choice.
    boxes.dialog<dlgGetOption>([](dlgGetOption& d) {
        UserInput::Click(d.Option1[0]);
        PressCloseBox(d);
        EXPECT_FALSE(d.isVisible());
    });
    {
        // Each call gets a new dialog, since rows added for three options would stay on a reused
        // one.
        dlgGetOption d;
        EXPECT_EQ(d.GetOption(three.mid(0, 2), QStringLiteral("Copy or move"), QStringLiteral("Move")), kCancelValue);
    }
    {
        dlgGetOption d;
        // Lower-case "move" must not preselect "Move"; the answer comes from the handler's click
        // on the third button.
        EXPECT_EQ(d.GetOption(three, QStringLiteral("Copy or move"), QStringLiteral("move")), "Move and mark read");
    }
    {
        dlgGetOption d;
        EXPECT_EQ(d.GetOption(three, QStringLiteral("Copy or move"), QStringLiteral("none")), kCancelValue);
    }
    {
        dlgGetOption d;
        EXPECT_EQ(d.GetOption(three, QStringLiteral("Copy or move"), QString()), kCancelValue);
    }
}

// The keyboard starts on the option the dialog opens with, or on the first when none is chosen,
// so that an arrow moves on from what the user sees chosen.
TEST(dlgGetOptionTest, TheKeyboardStartsOnTheChosenOption)
{
    const QStringList three = {QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")};
    // Each row gives the option passed in, the one expected to have the focus, the key pressed and
    // the caption returned. Down from "Normal" selects "Low" and Up from "Low" selects "Normal".
    // In the last row nothing is checked, so Space selects the focused "High".
    const struct
    {
        const char* current;
        const char* focused;
        Qt::Key key;
        const char* answer;
    } cases[] = {
        {"Normal", "Normal", Qt::Key_Down, "Low"},
        {"Low", "Low", Qt::Key_Up, "Normal"},
        {"", "High", Qt::Key_Space, "High"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        DialogAnswerer boxes;
        boxes.dialog<dlgGetOption>([&c](dlgGetOption& d) {
            // Key presses depend on the keyboard focus, so the window has to be active first.
            ASSERT_TRUE(UserInput::ActivateWindow(&d));
            // The cast gives null when the focus is on something other than a radio button, such
            // as OK, and the next line then fails.
            auto* focused = qobject_cast<QRadioButton*>(d.focusWidget());
            ASSERT_TRUE(focused);
            EXPECT_EQ(focused->text(), c.focused);
            ASSERT_TRUE(UserInput::PressKey(&d, c.key));
            // Confirms from the keyboard, so the whole choice is made without the mouse.
            ASSERT_TRUE(UserInput::PressAccessKey(&d, Qt::Key_O));
        });
        dlgGetOption d;
        EXPECT_EQ(d.GetOption(three, QStringLiteral("Change message importance"), QString::fromLatin1(c.current)), c.answer);
    }
}

}  // namespace
