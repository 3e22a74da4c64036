#include "host/frmControl.h"

#include "controls/clsToolTip.h"

#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/win/WindowOwner.h"
#include "testing/DialogAnswerer.h"
#include "testing/LogCapture.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest/QTest>

namespace {

class frmControlTest : public ::testing::Test
{
protected:
    // The user closes the window from its title bar.
    static void closeBox(QWidget& window)
    {
        QCloseEvent event;
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::sendEvent(&window, &event);
    }
    static bool onScreen(const frmControl& form, int page)
    {
        return form.picOptions[page]->pos() == QPoint(16, 40) && form.picOptions[page]->height() >= 225;
    }

    // The window shown on its Main page with the keyboard in it.
    static void openOnMain(frmControl& form)
    {
        form.ShowOptions(0, true);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // How often the pages were read from the stored settings.
    qsizetype readCount() const { return capture.lines().count("Control->ReadOptions: complete"); }

    LogCapture capture;
};

TEST_F(frmControlTest, LoadsHiddenWithItsTimersAndLogsItsSteps)
{
    QWidget client;
    Win::SetWindowClassName(&client, "rctrl_renwnd32");
    client.show();

    // The engine outlives the form, as the program's does.
    std::unique_ptr<classOstrel> owned = std::make_unique<classOstrel>();
    classOstrel* const engine = owned.get();
    gEngine = std::move(owned);
    frmControl form;
    owned = std::move(gEngine);
    EXPECT_EQ(form.Ostrel(), engine) << "the engine is taken from the program-wide one while loading";
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Ostrel Options");
    EXPECT_EQ(Win::WindowOwner(&form), &client);
    for (QTimer* timer : {form.timerIncomingMail, form.timerArchive}) {
        EXPECT_EQ(timer->parent(), &form);
        EXPECT_EQ(timer->interval(), 0);
        EXPECT_FALSE(timer->isActive()) << "no ticks before the timer module arms it";
    }
    EXPECT_EQ(form.findChild<QTimer*>("timerIncomingMail"), form.timerIncomingMail);
    EXPECT_EQ(form.findChild<QTimer*>("timerArchive"), form.timerArchive);
    EXPECT_EQ(gMailTimer, form.timerIncomingMail) << "handed to the timer module";
    EXPECT_EQ(gArchiveTimer, form.timerArchive);
    EXPECT_FALSE(form.IsChanged());
    EXPECT_FALSE(form.cmdApply->isEnabled());
    EXPECT_FALSE(form.cmdCancel->isEnabled());
    EXPECT_TRUE(onScreen(form, 0));
    // The timers are handed over first; the pages are loaded after.
    EXPECT_EQ(capture.lines(), (QStringList{"Control->Load: initialising Options form", "Control->Load: set timer references",
                                            "Control->InitFonts: enumerate fonts", "Control->InitFonts: initialise font sizes",
                                            "Control->ReadOptions: complete"}));
}

TEST_F(frmControlTest, TabsShowOnePageAtATime)
{
    frmControl form;
    ASSERT_EQ(form.TabStrip1->count(), 7);
    const QStringList captions{"Main", "Options", "Antispam", "Quick Filing", "Toolbar", "Font", "Exchange"};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(form.TabStrip1->tabText(k), captions[k]);
        EXPECT_FALSE(form.TabStrip1->tabToolTip(k).isEmpty());
    }
    EXPECT_EQ(form.TabStrip1->tabToolTip(3), "Quick filing configuration (used for one-click filing)");
    EXPECT_EQ(form.findChildren<QWidget*>("picOptions").size(), 7);

    form.show();
    UserInput::ClickTab(form.TabStrip1, 2);
    EXPECT_TRUE(onScreen(form, 2));
    for (int k : {0, 1, 3, 4, 5, 6})
        EXPECT_GE(form.picOptions[k]->y(), form.height()) << k;

    form.ShowOptions(4);  // without the tab strip: the page moves, the tab stays
    EXPECT_TRUE(onScreen(form, 4));
    EXPECT_EQ(form.TabStrip1->currentIndex(), 2);
    form.ShowOptions(0, true);
    EXPECT_TRUE(onScreen(form, 0));
    EXPECT_EQ(form.TabStrip1->currentIndex(), 0);

    form.ShowOptions(9, true);  // out of range: every page out of view, no tab chosen
    for (int k = 0; k < 7; ++k)
        EXPECT_FALSE(onScreen(form, k)) << k;
    EXPECT_EQ(form.TabStrip1->currentIndex(), 0);
}

// Ctrl+Tab and Ctrl+Page Down bring the next page to the front, Ctrl+Shift+Tab and Ctrl+Page Up the
// one before, from a control of the page as from the tab strip; the ends wrap round.
TEST_F(frmControlTest, CtrlTabChangesThePage)
{
    frmControl form;
    openOnMain(form);
    ASSERT_TRUE(UserInput::PressKey(&form, Qt::Key_Tab));
    ASSERT_TRUE(form.picOptions[0]->isAncestorOf(form.focusWidget()));
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    const Row rows[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, 6},
        {Qt::Key_Tab, Qt::ControlModifier, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QKeySequence(row.key | row.modifiers).toString().toStdString());
        ASSERT_TRUE(UserInput::PressKey(&form, row.key, row.modifiers));
        EXPECT_EQ(form.TabStrip1->currentIndex(), row.page);
        EXPECT_TRUE(onScreen(form, row.page));
    }
    SaveScreenshot(&form, "frmControl-ctrl-tab");
}

TEST_F(frmControlTest, CloseBoxOnlyHidesAndKeepsTheChangedFlag)
{
    frmControl form;
    form.show();
    form.SetDirty();
    EXPECT_TRUE(form.cmdApply->isEnabled());
    const qsizetype reads = readCount();
    closeBox(form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.IsChanged()) << "nothing is applied or re-read";
    EXPECT_EQ(readCount(), reads);
    EXPECT_TRUE(form.cmdCancel->isEnabled());
    EXPECT_NE(form.timerIncomingMail, nullptr);

    // The program's own closing goes through.
    form.show();
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(frmControlTest, CancelAndCloseDiscardOrApplyAndHide)
{
    frmControl form;
    {
        DialogAnswerer boxes;  // nothing changed: Close asks nothing, re-reads and hides
        form.show();
        const qsizetype reads = readCount();
        UserInput::Click(form.cmdClose);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(readCount(), reads + 1);
    }
    {
        form.show();
        form.SetDirty();
        const qsizetype reads = readCount();
        UserInput::Click(form.cmdCancel);
        EXPECT_EQ(readCount(), reads + 1) << "the controls go back to the stored settings";
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.IsChanged());
        EXPECT_FALSE(form.cmdApply->isEnabled());
    }
    for (VbMsgBoxResult answer : {vbNo, vbYes}) {
        DialogAnswerer boxes;
        boxes.messageBox(answer).titled("Options").containing("Apply changes?").withButtons(vbYesNo);
        form.show();
        form.SetDirty();
        UserInput::Click(form.cmdClose);
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.IsChanged());
        EXPECT_FALSE(form.cmdCancel->isEnabled());
    }
    {
        form.show();
        form.SetDirty();
        UserInput::Click(form.cmdApply);  // Apply leaves the window open
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.IsChanged());
    }
}

// The keyboard stays on the page that is shown: Tab walks its controls, the tab strip and the
// buttons, and comes back to where it started.
TEST_F(frmControlTest, TabWalksThePageShownTheTabStripAndTheButtons)
{
    frmControl form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.SetDirty();  // Cancel and Apply take the focus too
    const QList<QWidget*> buttons{form.cmdCancel, form.cmdApply, form.cmdClose};
    for (int k = 0; k < frmControl::kPageCount; ++k) {
        ASSERT_TRUE(UserInput::ClickTab(form.TabStrip1, k)) << k;
        QWidget* page = form.picOptions[k];
        // The page's first control in the window's focus order.
        QWidget* first = form.TabStrip1->nextInFocusChain();
        while (first != form.TabStrip1 && !(page->isAncestorOf(first) && first->isVisible() && first->isEnabled()
                                             && (first->focusPolicy() & Qt::TabFocus)))
            first = first->nextInFocusChain();
        ASSERT_NE(first, form.TabStrip1) << "page " << k << " has no control that takes the focus";
        first->setFocus(Qt::TabFocusReason);

        QList<QWidget*> reached;
        for (int press = 0; press < 40; ++press) {
            ASSERT_TRUE(UserInput::PressKey(&form, Qt::Key_Tab));
            QWidget* now = form.focusWidget();
            if (now == first)
                break;
            reached << now;
            EXPECT_TRUE(page->isAncestorOf(now) || now == form.TabStrip1 || buttons.contains(now))
                << "page " << k << ": Tab went to " << qPrintable(now->objectName());
        }
        EXPECT_EQ(form.focusWidget(), first) << "page " << k << ": the focus never came back";
        for (QWidget* w : QList<QWidget*>{form.TabStrip1, form.cmdCancel, form.cmdApply, form.cmdClose})
            EXPECT_TRUE(reached.contains(w)) << "page " << k << ": Tab never reached " << qPrintable(w->objectName());
    }
}

// Eleven Tabs from the window as it opens and a Space act on the Main page or the window's own
// controls, never on a box of a page the user cannot see.
TEST_F(frmControlTest, KeysNeverTickABoxOfAPageNotShown)
{
    frmControl form;
    openOnMain(form);
    QList<QCheckBox*> hiddenBoxes;
    for (int k = 1; k < frmControl::kPageCount; ++k)
        hiddenBoxes << form.picOptions[k]->findChildren<QCheckBox*>();
    QList<bool> ticks;
    for (QCheckBox* box : hiddenBoxes)
        ticks << box->isChecked();
    for (int press = 0; press < 11; ++press)
        ASSERT_TRUE(UserInput::PressKey(&form, Qt::Key_Tab));
    QWidget* focused = form.focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(focused->isVisible()) << qPrintable(focused->objectName()) << " has the focus but is not shown";
    ASSERT_TRUE(UserInput::PressKey(&form, Qt::Key_Space));
    for (qsizetype i = 0; i < hiddenBoxes.size(); ++i)
        EXPECT_EQ(hiddenBoxes[i]->isChecked(), ticks[i]) << qPrintable(hiddenBoxes[i]->objectName());
}

TEST_F(frmControlTest, Screenshot)
{
    frmControl form;
    form.txtRulesLocation->setText("/home/user/.local/share/Ostrel/Outlook");
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(&form, "frmControl").isEmpty());
    // Nothing sticks out of the window, the buttons sit below the pages, and the tabs above
    // the page they show.
    const QRect page = form.picOptions[0]->geometry();
    for (QWidget* w : {static_cast<QWidget*>(form.cmdApply), static_cast<QWidget*>(form.cmdCancel),
                       static_cast<QWidget*>(form.cmdClose)}) {
        EXPECT_TRUE(form.rect().contains(w->geometry())) << qPrintable(w->objectName());
        EXPECT_GT(w->y(), page.bottom()) << qPrintable(w->objectName());
    }
    EXPECT_TRUE(form.rect().contains(form.TabStrip1->geometry()));
    EXPECT_LE(form.TabStrip1->y(), page.top());
    EXPECT_LT(form.TabStrip1->tabRect(0).bottom() + form.TabStrip1->y(), page.bottom());
    EXPECT_LE(form.TabStrip1->sizeHint().width(), form.TabStrip1->width()) << "every tab shows whole";
    EXPECT_LT(form.cmdCancel->x(), form.cmdApply->x());
    EXPECT_LT(form.cmdApply->x(), form.cmdClose->x());
}

}  // namespace

namespace {

TEST_F(frmControlTest, ControlTooltipsBecomeWrappedTipsThatStayUp15Seconds)
{
    frmControl form;
    ASSERT_TRUE(form.ToolTips());
    EXPECT_EQ(form.ToolTips()->MaxTipWidth(), 400);
    EXPECT_EQ(form.ToolTips()->DelayTime(Win::TTDT_AUTOPOP), 15000);

    // A control of the Main page with its tooltip, as the page's check boxes carry them.
    auto* enable = new QCheckBox(QStringLiteral("Enable Ostrel"), form.picOptions[0]);
    const QString tip = QStringLiteral(
        "To disable Ostrel functionality, untick here.  No rules will be processed except when selected manually.");
    enable->setToolTip(tip);
    enable->setGeometry(0, 60, 200, 20);
    form.txtRulesLocation->setText(QStringLiteral("/home/user/.local/share/Ostrel/Outlook"));
    form.SetOptionToolTips();
    clsToolTip* tips = form.ToolTips();
    EXPECT_EQ(enable->toolTip(), "");  // only the wrapper's tip shows
    EXPECT_EQ(tips->ToolCount(), 1);
    EXPECT_EQ(tips->ToolText(enable),
              "To disable Ostrel functionality, untick here.  No rules will be\r\nprocessed except when selected "
              "manually.");

    form.show();
    ASSERT_TRUE(tips->Window()->Pop(Win::HandleOf(enable)));
    EXPECT_EQ(tips->Window()->ShownText().count(u'\n'), 1);
    EXPECT_FALSE(SaveScreenshot(tips->Window(), "frmControl-tip").isEmpty());
    form.hide();
}

}  // namespace
