// The client's item window, opened from the main window's item list on the offscreen platform.
#include "ExplorerWindow.h"
#include "ItemWindow.h"
#include "platform/err/Err.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/UserInput.h"
#include "testing/TestProfile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// Drives the client's item window through real double-clicks, key presses and button clicks, then
// checks the outcome in the window, in the message object or in a freshly opened profile. SetUp
// puts one message in the inbox and shows the main window on it, so the tests open row 0 or call
// Display on the message. The tests cover saving, the three answers to the question asked on
// closing, closing from code, and saving a deleted item. Events are processed after each action
// that opens or closes a window, before the list of item windows is read.
class ItemWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Err is static and not part of the fixture, so an error left by an earlier test in the
        // same process would otherwise still be set here.
        Err::Clear();
        TestProfile::Mail mail;
        mail.subject = "Quarterly figures";
        mail.from = "Ann Lee <ann@example.com>";
        mail.body = "The figures are attached.";
        // The only message added: row 0 of the item list, which counts from 0, and Item(1) of the
        // folder's items, which count from 1.
        message = profile.addMail(profile.inbox(), mail);
        explorer = profile.app()->AddExplorer();
        window = std::make_unique<ExplorerWindow>(profile.application(), profile.ns(), explorer);
        window->resize(960, 560);
        window->show();
        QCoreApplication::processEvents();
    }

    // Double-clicks the item list's row as a user does and returns the window that opened.
    ItemWindow* open(int row)
    {
        QTableWidget* list = window->itemList();
        UserInput::DoubleClickItem(list, list->model()->index(row, 1));
        QCoreApplication::processEvents();
        // The last window in the list is taken as the one opened; for an item already open that is
        // its existing window. Null means the double-click opened nothing, so callers assert on
        // the result first.
        return window->itemWindows().isEmpty() ? nullptr : window->itemWindows().last();
    }

    // Sets the focus without a click, so the text cursor stays where it was: in a newly opened
    // body the text lands in front of what is there.
    static void typeInto(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // Members are destroyed in reverse order, so the window goes before the explorer, message and
    // profile it was built on, and the home folder goes last.
    TempHome home;
    TestProfile profile;
    ItemPtr message;
    ExplorerPtr explorer;
    std::unique_ptr<ExplorerWindow> window;
};

TEST_F(ItemWindowTest, DoubleClickingAMessageShowsItAndSaveAndCloseWritesWhatWasTyped)
{
    ItemWindow* item = open(0);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->findChild<QLineEdit*>("txtSubject")->text(), "Quarterly figures");
    EXPECT_EQ(item->findChild<QLineEdit*>("txtTo")->text(), message->To());
    EXPECT_EQ(item->findChild<QLabel*>("lblFrom")->text(), "Ann Lee <ann@example.com>");
    EXPECT_EQ(item->findChild<QPlainTextEdit*>("txtBody")->toPlainText(), "The figures are attached.");
    SaveScreenshot(item, "mailhostItemWindow");

    // Opening it again shows the same window.
    EXPECT_EQ(open(0), item);
    EXPECT_EQ(window->itemWindows().size(), 1);

    auto* body = item->findChild<QPlainTextEdit*>("txtBody");
    // Ctrl+End moves the cursor behind the stored text; without it the addition would come first.
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    // The placeholder is expected back letter for letter, so saving must not fill it in.
    typeInto(body, " Thanks, <-[SenderName]->.");
    QLineEdit* subject = item->findChild<QLineEdit*>("txtSubject");
    UserInput::Type(subject, "Figures Q3");
    UserInput::Click(item->findChild<QPushButton*>("cmdSaveClose"));
    QCoreApplication::processEvents();

    EXPECT_TRUE(window->itemWindows().isEmpty());
    // What was typed is stored: read back from a fresh profile.
    TestProfile again;
    const ItemPtr stored = again.inbox()->Items()->Item(1);
    EXPECT_EQ(stored->Subject(), "Figures Q3");
    EXPECT_EQ(stored->Body(), "The figures are attached. Thanks, <-[SenderName]->.");
}

TEST_F(ItemWindowTest, ClosingWithChangesAsksAndKeepsOrDropsThem)
{
    ItemWindow* item = open(0);
    ASSERT_TRUE(item);
    typeInto(item->findChild<QPlainTextEdit*>("txtBody"), "Draft ");
    {
        // Cancel: the window stays with the text typed.
        DialogAnswerer boxes;
        // The answer is set up before the key press, because the box comes up while the closing is
        // being handled.
        boxes.messageBox(vbCancel).titled("mailhost").containing("save changes");
        QTest::keyClick(item, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    // An assertion that stops the test, since the lines below go on using item, which must still
    // be open.
    ASSERT_EQ(window->itemWindows().size(), 1);
    EXPECT_TRUE(item->isVisible());
    {
        // No: the window closes and the item keeps its stored text.
        DialogAnswerer boxes;
        boxes.messageBox(vbNo).containing("save changes");
        item->close();  // the close box
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(window->itemWindows().isEmpty());
    EXPECT_EQ(message->Body(), "The figures are attached.");

    // Yes saves first.
    item = open(0);
    ASSERT_TRUE(item);
    typeInto(item->findChild<QPlainTextEdit*>("txtBody"), "Kept ");
    {
        DialogAnswerer boxes;
        boxes.messageBox(vbYes).containing("save changes");
        QTest::keyClick(item, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(window->itemWindows().isEmpty());
    // "Kept " without "Draft " shows that the reopened window started from the stored text, not
    // from what the No answer dropped.
    EXPECT_EQ(message->Body(), "Kept The figures are attached.");
}

TEST_F(ItemWindowTest, AnItemClosedThroughTheObjectModelClosesItsWindowWithoutAsking)
{
    message->Display();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->itemWindows().size(), 1);
    // Leaves an unsaved change in the window, without which closing would have nothing to ask
    // about.
    typeInto(window->itemWindows().first()->findChild<QPlainTextEdit*>("txtBody"), "x");
    message->SetSubject("Set by a program");
    message->Close(olSave);  // no box: none is expected
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->itemWindows().isEmpty());
    EXPECT_EQ(message->Subject(), "Set by a program");
}

TEST_F(ItemWindowTest, AnItemMovedAwayWhileOpenSaysItCannotBeSavedAndStaysOpen)
{
    ItemWindow* item = open(0);
    ASSERT_TRUE(item);
    // The item is deleted while its window is open, so the save that follows has to fail.
    message->Delete();
    typeInto(item->findChild<QPlainTextEdit*>("txtBody"), "x");
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Save failed");
    UserInput::Click(item->findChild<QPushButton*>("cmdSaveClose"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->itemWindows().size(), 1);
}

}  // namespace
