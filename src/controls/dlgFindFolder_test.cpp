// The "Select Folder" dialog.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/FolderPickerFixture_test.h"
#include "controls/dlgFindFolder.h"
#include "controls/dlgGetInput.h"
#include "controls/modWvSubclass.h"
#include "core/modRuleRecords.h"
#include "testing/DialogAnswerer.h"
#include "testing/FakeCoreHooks.h"
#include "testing/FakeStoreHooks.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/ScopedHooks.h"
#include "testing/UserInput.h"

namespace {

// Gives each test a picker over the fixture's folders, with the stored options kept in a table.
// The table lives as long as the test, so a second picker sees what the first one saved.
class dlgFindFolderTest : public FolderPickerFixture
{
protected:
    void SetUp() override
    {
        FolderPickerFixture::SetUp();
        // An option never saved answers the default the caller passes in. Section and name are
        // joined with a slash, as in "Find Folder/Use all mailboxes".
        core->ReadBooleanOptionFn = [this](const QString& s, const QString& n, bool d) {
            return options.value(s + '/' + n, d);
        };
        core->SaveOptionBooleanFn = [this](const QString& s, const QString& n, bool v) { options[s + '/' + n] = v; };
    }

    // Runs FindFolder(start) with handler answering the dialog.
    template <class Handler>
    QString Pick(const QString& start, Handler handler)
    {
        // The handler is registered before the picker opens, because FindFolder does not return
        // until the dialog is closed. Each handler must therefore close it, by a button, a key, a
        // double click or reject.
        DialogAnswerer boxes;
        boxes.dialog<dlgFindFolder>(handler);
        // A new picker for every call, since one object loads and unloads only once.
        dlgFindFolder picker(folders.get());
        return picker.FindFolder(start);
    }

    // The saved options, keyed by section and name.
    QHash<QString, bool> options;
    WiredFake<FakeCoreHooks> core;
};

// Checks the form as it first opens, before anything is selected, and walks the whole tab order.
TEST_F(dlgFindFolderTest, LaysOutItsControlsWithTooltipsAndTabOrder)
{
    Pick({}, [](dlgFindFolder& d) {
        EXPECT_EQ(d.windowTitle(), "Select Folder");
        // 15 twips make a pixel, so the dialog measures 401 by 289.
        EXPECT_EQ(d.size(), QSize(6015 / 15, 4335 / 15));
        EXPECT_EQ(d.Frame1->title(), "Search");
        EXPECT_EQ(d.txtSearch->toolTip(), "Enter search words and matching folders will be displayed below");
        EXPECT_EQ(d.OutlookFolderView2->toolTip(),
                  "List of matching folders - select one to show it in the full folder view below");
        EXPECT_EQ(d.OutlookFolderView1->toolTip(), "");
        EXPECT_EQ(d.chkAllMailboxes->text(), "Show all mailboxes");
        EXPECT_EQ(d.cmdNewFolder->text(), "New Folder");
        EXPECT_EQ(d.OutlookFolderView2->parentWidget(), d.Frame1);
        // The same scale: 120, 1920, 4455 and 2295 twips are 8, 128, 297 and 153 pixels.
        EXPECT_EQ(d.OutlookFolderView1->geometry(), QRect(8, 128, 297, 153));
        // Tab order: search, OK, Cancel, full tree, matches, all mailboxes, New Folder.
        QWidget* expected[] = {d.OKButton, d.CancelButton, d.OutlookFolderView1->focusProxy(),
                               d.OutlookFolderView2->focusProxy(), d.chkAllMailboxes, d.cmdNewFolder};
        QWidget* at = d.txtSearch;
        // Follows Qt's focus chain and passes over widgets where Tab would not stop: those without
        // tab focus, hidden ones, and those that hand their focus to a proxy. Being disabled is
        // not tested, because OK and New Folder are still off at this point and must be found in
        // their places.
        for (QWidget* next : expected) {
            at = at->nextInFocusChain();
            while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisibleTo(&d) || at->focusProxy())
                at = at->nextInFocusChain();
            EXPECT_EQ(at, next) << at->objectName().toStdString() << " / " << at->metaObject()->className();
        }
        // FindFolder puts the focus in the search box before the dialog runs.
        EXPECT_EQ(d.focusWidget(), d.txtSearch);
        EXPECT_FALSE(SaveScreenshot(&d, "dlgFindFolder_empty").isEmpty());
        UserInput::Click(d.CancelButton);
    });
}

// Without a start text neither tree has a selection, so there is nothing for OK to accept or for
// New Folder to build under.
TEST_F(dlgFindFolderTest, EmptyStartSelectsNothingAndCancelAnswersEmpty)
{
    const QString chosen = Pick({}, [](dlgFindFolder& d) {
        EXPECT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), "");
        EXPECT_FALSE(d.OKButton->isEnabled());
        EXPECT_FALSE(d.cmdNewFolder->isEnabled());
        EXPECT_TRUE(Outline(*d.OutlookFolderView2).isEmpty());  // placeholder gone
        UserInput::Click(d.CancelButton);
    });
    EXPECT_EQ(chosen, "");
}

// Takes the three kinds of start text in turn: a path the full tree shows, a path it does not
// show, and a text that is no path.
TEST_F(dlgFindFolderTest, AStartPathIsSelectedAndAnythingElseIsSearchedFor)
{
    EXPECT_EQ(Pick(path("Inbox\\Projects\\2008"),
                   [this](dlgFindFolder& d) {
                       EXPECT_TRUE(d.OKButton->isEnabled());
                       EXPECT_EQ(Current(*d.OutlookFolderView1)->text(0), "2008");
                       UserInput::Click(d.OKButton);
                   }),
              path("Inbox\\Projects\\2008"));
    EXPECT_TRUE(log.lines().contains("FindFolder->FindFolder: selected " + path("Inbox\\Projects\\2008")));

    // A folder of another mailbox, while only the default one is shown: nothing selected.
    Pick("\\\\Archive\\Projects", [](dlgFindFolder& d) {
        EXPECT_FALSE(d.OKButton->isEnabled());
        // The search box is empty because the cache did open this path, so it was not taken as
        // search text. The full tree shows only the default mailbox and has nothing to select.
        EXPECT_EQ(d.txtSearch->text(), "");
        UserInput::Click(d.CancelButton);
    });

    // Part of a name is enough and case does not matter: "proj" finds "Projects". The cursor
    // stands at 4, behind the last letter typed.
    Pick("proj", [this](dlgFindFolder& d) {
        EXPECT_EQ(d.txtSearch->text(), "proj");
        EXPECT_EQ(d.txtSearch->cursorPosition(), 4);
        EXPECT_EQ(Outline(*d.OutlookFolderView2), QStringList{"Projects"});
        // A listed match is not yet a selection, so OK stays off until the user picks it.
        EXPECT_FALSE(d.OKButton->isEnabled());
        UserInput::Click(d.CancelButton);
    });
}

// One click in the match list must move the selection in the full tree, which supplies the path,
// the enabled buttons and the log line.
TEST_F(dlgFindFolderTest, AMatchSelectsTheFolderInTheFullTreeAndADoubleClickAcceptsIt)
{
    const QString chosen = Pick({}, [this](dlgFindFolder& d) {
        UserInput::Type(d.txtSearch, "2007");
        ASSERT_EQ(Outline(*d.OutlookFolderView2), QStringList{"2007"});
        QTreeWidget* matches = TreeOf(*d.OutlookFolderView2);
        UserInput::ClickItem(matches, matches->topLevelItem(0));
        EXPECT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), path("Inbox\\Projects\\2007"));
        EXPECT_TRUE(d.OKButton->isEnabled());
        EXPECT_TRUE(d.cmdNewFolder->isEnabled());
        EXPECT_TRUE(log.lines().contains("FindFolder->View2->FolderSelected: " + path("Inbox\\Projects\\2007")));
        EXPECT_FALSE(SaveScreenshot(&d, "dlgFindFolder").isEmpty());
        // Clearing the search keeps the last matches on view.
        UserInput::Type(d.txtSearch, "  ");
        UserInput::Type(d.txtSearch, "");
        EXPECT_EQ(Outline(*d.OutlookFolderView2), QStringList{"2007"});
        // No button is pressed here: the double click itself closes the dialog, and the path
        // returned below shows that it was accepted.
        UserInput::DoubleClickAt(matches->viewport(), matches->visualItemRect(matches->topLevelItem(0)).center());
    });
    EXPECT_EQ(chosen, path("Inbox\\Projects\\2007"));
}

// A name typed in the search box and Return take the first match: OK is enabled and pressed.
// Return with no match, or before any folder is selected, leaves the dialog open.
TEST_F(dlgFindFolderTest, ANameTypedAndReturnTakeTheFirstMatch)
{
    const QString chosen = Pick({}, [](dlgFindFolder& d) {
        // The search box is blank, so its handler returns at once, and the default button is
        // disabled: the key has no effect.
        UserInput::PressKey(&d, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        UserInput::TypeKeys(&d, "nothing like it");
        // This search has no match, so no first path exists to select and OK stays off.
        UserInput::PressKey(&d, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.OKButton->isEnabled());
        UserInput::Type(d.txtSearch, "Reports");
        // Two folders carry this name. The result below shows that the upper one in the list is
        // taken.
        ASSERT_EQ(Outline(*d.OutlookFolderView2), (QStringList{"Reports", "Reports"}));
        // One key press does both steps: the search box selects the first match, which enables OK,
        // and the dialog then presses its default button.
        UserInput::PressKey(&d, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(chosen, path("Inbox\\Reports"));
}

// The switch must reach both trees at once and must still be set in the next picker.
TEST_F(dlgFindFolderTest, AllMailboxesWidensTheSearchAndIsRemembered)
{
    Pick({}, [this](dlgFindFolder& d) {
        EXPECT_FALSE(d.chkAllMailboxes->isChecked());
        UserInput::Type(d.txtSearch, "Projects");
        // One match in the default mailbox. The click below repeats the search without any typing
        // and finds the folder of the same name in the other mailbox too.
        EXPECT_EQ(Outline(*d.OutlookFolderView2).size(), 1);
        UserInput::Click(d.chkAllMailboxes);
        EXPECT_EQ(Outline(*d.OutlookFolderView2).size(), 2);
        EXPECT_TRUE(Outline(*d.OutlookFolderView1).contains("Archive"));
        d.reject();  // the close box
    });
    // Saved although the dialog was closed without accepting.
    EXPECT_TRUE(options.value("Find Folder/Use all mailboxes"));
    // The path that could not be selected while only the default mailbox was shown is selected
    // now, because the new picker reads the saved switch before it builds its tree.
    EXPECT_EQ(Pick("\\\\Archive\\Projects",
                   [](dlgFindFolder& d) {
                       EXPECT_TRUE(d.chkAllMailboxes->isChecked());
                       UserInput::Click(d.OKButton);
                   }),
              "\\\\Archive\\Projects");
}

// A free hook entry is asked for before, during and after the run. It changes while the trees are
// open, and its return to the first value shows that unloading gave their entries back.
TEST_F(dlgFindFolderTest, TheCloseBoxAnswersEmptyAndUnloadsTheTrees)
{
    const int32_t freeBefore = FindFreeHookEntry();
    const QString chosen = Pick(path("Inbox"), [&](dlgFindFolder& d) {
        EXPECT_NE(FindFreeHookEntry(), freeBefore);
        d.reject();
    });
    EXPECT_EQ(FindFreeHookEntry(), freeBefore);
    EXPECT_EQ(chosen, "");
    // The check box was never touched; closing writes the option all the same, so only the key is
    // looked for.
    EXPECT_TRUE(options.contains("Find Folder/Use all mailboxes"));
}

TEST_F(dlgFindFolderTest, NewFolderCreatesUnderTheSelectionOrChangesNothingWhenCancelled)
{
    WiredFake<FakeStoreHooks> store;
    // The prompt's answers in order: the first stands for Cancel, the second names the folder.
    // Each prompt takes one from the front, so a third prompt would find the list empty.
    QStringList names = {kCancelValue, "Budget"};
    store->GetInputFn = [&](const QString&, const QString&, const QString&) { return names.takeFirst(); };
    const QString chosen = Pick(path("Inbox\\Projects"), [this](dlgFindFolder& d) {
        const QStringList before = Outline(*d.OutlookFolderView1);
        UserInput::Click(d.cmdNewFolder);  // the name prompt cancelled
        // A cancelled prompt gives back no path, so the tree and the selection must be exactly as
        // before.
        EXPECT_EQ(Outline(*d.OutlookFolderView1), before);
        EXPECT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), path("Inbox\\Projects"));
        // Before any search: the match list rebuilds as the whole default mailbox.
        EXPECT_TRUE(Outline(*d.OutlookFolderView2).isEmpty());
        UserInput::Click(d.cmdNewFolder);
        // The new folder is selected at once, so OK then answers its path without another click.
        EXPECT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), path("Inbox\\Projects\\Budget"));
        EXPECT_EQ(Outline(*d.OutlookFolderView2).first(), "Personal Folders");
        UserInput::Click(d.OKButton);
    });
    EXPECT_EQ(chosen, path("Inbox\\Projects\\Budget"));
    // Looks in the mail profile itself, not only in the dialog's trees.
    EXPECT_TRUE(profile.folder("Inbox\\Projects\\Budget"));
}

// The engine's shut-down releases the folder cache while the picker is open: the picker lets go
// of it, and New Folder then asks nothing and makes nothing.
TEST_F(dlgFindFolderTest, ACacheReleasedWhileThePickerIsOpenIsLetGo)
{
    WiredFake<FakeStoreHooks> store;
    // Counts how often a name is asked for; it must still be 0 at the end.
    int32_t prompts = 0;
    store->GetInputFn = [&](const QString&, const QString&, const QString&) {
        ++prompts;
        return QStringLiteral("Budget");
    };
    const QString chosen = Pick(path("Inbox\\Projects"), [this](dlgFindFolder& d) {
        ASSERT_TRUE(d.cmdNewFolder->isEnabled());
        // Destroys the cache under the open dialog, whose QPointer then reads null. New Folder is
        // still enabled, since nothing turns it off, so the click reaches its handler.
        folders.reset();
        UserInput::Click(d.cmdNewFolder);
        UserInput::Click(d.CancelButton);
    });
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(prompts, 0);
    // Still the two folders it started with: no "Budget" was added.
    EXPECT_EQ(profile.folder("Inbox\\Projects")->Folders()->Count(), 2);
}

// The name typed for a new folder is refused, with the reason, when no path could lead to the
// folder; the prompt then comes back holding the name, and a good name makes the folder.
TEST_F(dlgFindFolderTest, NewFolderRefusesANameNoPathCouldOpenAndSaysWhy)
{
    WiredFake<FakeStoreHooks> store;
    // The real prompt dialog is used here instead of a ready answer, so its title, its checks and
    // its text on coming back are tested too.
    store->GetInputFn = [](const QString& p, const QString& v, const QString& t) { return dlgGetInput().GetInput(p, v, t); };
    const QString parent = path("Inbox\\Projects");
    // The longest name that fits: the path limit less the parent's path and one backslash. With a
    // limit of 255 and a parent of 40 characters that would be 214.
    const int room = clsFolderCache::kMaxPathLength - int(parent.size()) - 1;
    const struct
    {
        const char* what;
        QString name;
        QString reason;  // empty: the name is taken
    } cases[] = {
        {"a backslash", "Delta\\Echo", "cannot hold \"\\\""},
        {"empty", "", "Enter a name"},
        {"blank", "   ", "Enter a name"},
        {"300 characters", QString(300, u'x'), "paths can be at most 255"},
        {"one past the room", QString(room + 1, u'y'), QString("at most %1 characters").arg(room)},
        {"just fits", QString(room, u'z'), {}},
        {"a plain name", "Budget", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogAnswerer boxes;
        // Shared by all rows. The name is copied into the handler, which runs later, when the
        // prompt opens.
        const auto typeAndConfirm = [name = c.name](dlgGetInput& prompt) {
            EXPECT_EQ(prompt.windowTitle(), "Create new folder");
            UserInput::Type(prompt.txtInput, name);
            UserInput::Click(prompt.OKButton);
        };
        // The picker's handler runs first and opens the prompt with its click on New Folder. The
        // prompt is answered while that click is still being handled, so the checks after it see
        // the finished result.
        boxes.dialog<dlgFindFolder>([&](dlgFindFolder& d) {
            ASSERT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), parent);
            UserInput::Click(d.cmdNewFolder);
            if (c.reason.isEmpty())
                EXPECT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), parent + u'\\' + c.name);
            else
                EXPECT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), parent);
            UserInput::Click(d.CancelButton);
        });
        boxes.dialog<dlgGetInput>(typeAndConfirm);
        // A refused name brings up two more boxes: the message with the reason, then the prompt
        // again. Cancelling that second prompt ends the exchange, since the same name would only
        // be refused again.
        if (!c.reason.isEmpty()) {
            boxes.messageBox(vbOK).titled("Create new folder").containing(c.reason);
            boxes.dialog<dlgGetInput>([name = c.name](dlgGetInput& prompt) {
                EXPECT_EQ(prompt.txtInput->text(), name) << "the prompt comes back with the name typed";
                UserInput::Click(prompt.CancelButton);
            });
        }
        dlgFindFolder picker(folders.get());
        picker.FindFolder(parent);
        // Checks that the boxes expected for this row were dealt with, so a name accepted by
        // mistake fails here too.
        boxes.verify();
        const Outlook::FoldersPtr children = profile.folder("Inbox\\Projects")->Folders();
        bool made = false;
        // The folder collection is counted from 1, so the last index is Count itself.
        for (int32_t i = 1; i <= children->Count(); ++i)
            made = made || children->Item(i)->Name() == c.name;
        // The folder must exist exactly when the row gives no reason for a refusal.
        EXPECT_EQ(made, c.reason.isEmpty());
    }
}

TEST_F(dlgFindFolderTest, EveryOpeningRebuildsTheFolderCache)
{
    // Made in the mail profile behind the cache's back. The path can be opened only because Load
    // rebuilds the cache before FindFolder looks the path up.
    profile.folder("Inbox\\Made Outside");  // not in the cache yet
    EXPECT_EQ(Pick(path("Inbox\\Made Outside"), [](dlgFindFolder& d) { UserInput::Click(d.OKButton); }),
              path("Inbox\\Made Outside"));
}

}  // namespace
