// The run-rules window: its folder list and options, a run with its question, and how it shares
// the mail with the program's own queue.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "testing/FolderPickerAnswer.h"
#include "testing/PipelineFixture.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "pipeline/frmRunRules.h"
#include "pipeline/modPipelineGlobals.h"
#include "testing/DialogAnswerer.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

// Ticks or clears a check box as the user does: a click when it is not as wanted.
void Tick(QCheckBox* box, bool ticked)
{
    // A box already in the wanted state is left alone, because a click would flip it the wrong
    // way.
    if (box->isChecked() != ticked)
        UserInput::Click(box);
}

using Outlook::MAPIFolderPtr;

// Returns the row texts in list order, so comparing the result with an expected list checks the
// order of the folders as well as their presence.
QStringList Rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// The doubled backslashes are C++ escapes: the first path reads as two backslashes, Personal
// Folders, one backslash, Inbox.
const QString kInbox = "\\\\Personal Folders\\Inbox";
const QString kFiled = "\\\\Personal Folders\\Filed";
const QString kCopies = "\\\\Personal Folders\\Copies";
const QString kNowhere = "\\\\Personal Folders\\Nowhere";

class RunRulesTest : public PipelineTest
{
protected:
    // The base set-up runs first, and the cache is rebuilt after both folders have been created,
    // so it is built from a profile that already holds them.
    void SetUp() override
    {
        PipelineTest::SetUp();
        pipelineHooks->engine = &engine;
        profile.folder(kFiled);
        profile.folder(kCopies);
        rebuildCache();
    }

    // The two globals outlive a test, and tests initialise them with this fixture's database, so
    // they are destroyed before the base class tears down. Resetting a pointer that a test never
    // filled does nothing.
    void TearDown() override
    {
        gMessageAnalyser.reset();
        gQueue.reset();
        PipelineTest::TearDown();
    }

    // Opens the window as the menu does and lets the handler work it.
    void open(const std::function<void(frmRunRules&)>& handler)
    {
        // The handler is registered before RunRules, which is modal and does not return until the
        // window is closed. The handler therefore has to end by closing the window, and code
        // placed after open() sees the state left behind by the closing.
        DialogAnswerer boxes(DialogAnswerer::Lenient);
        boxes.dialog<frmRunRules>(handler);
        frmRunRules::RunRules(engine);
    }

    // The window with the junk check off, so that only rules queue anything.
    static void noJunk(frmRunRules& w) { Tick(w.chkJunk, false); }

    // Adds the folder through the picker, as the user does (an empty path cancels the picker).
    void addFolder(frmRunRules& w, const QString& path, std::function<void(dlgFindFolder&)> beforeOk = {})
    {
        // The answer has to be in place before the click, since the picker opens from inside the
        // click and the next statement runs after it has gone.
        DialogAnswerer picker;
        AnswerFolderPicker(picker, path, std::move(beforeOk));
        UserInput::Click(w.cmdAddFolder);
    }

    // As a member of the derived class the engine is constructed after the base's members and
    // destroyed before them, so the pointers it takes here stay good for its lifetime.
    FakeRulesEngine engine{&db, nullptr, folders.get()};
};

// Opens the window twice on one database: the first pass changes options and folders, and the
// second checks what was stored and read back.
TEST_F(RunRulesTest, OptionsAndFolderListSurviveAReopening)
{
    profile.folder(kNowhere);
    // The program's analyser gets its spam filter before the window opens, so the window has one
    // to share and the pointer comparison below has something to compare with.
    gMessageAnalyser = std::make_unique<clsMessageAnalyser>();
    gMessageAnalyser->Initialise(&db);
    gMessageAnalyser->InitialiseSpamEngine();
    open([&](frmRunRules& w) {
        EXPECT_EQ(w.windowTitle(), "Process Rules");
        EXPECT_EQ(w.Analyser()->SpamEngine(), gMessageAnalyser->SpamEngine()) << "one spam filter for the program";
        EXPECT_EQ(w.Monitor()->MessageAnalyser(), w.Analyser());
        EXPECT_EQ(w.Monitor()->Queue(), w.Queue());
        EXPECT_TRUE(w.FrameRules->isVisibleTo(&w));
        EXPECT_FALSE(w.FrameStatus->isVisibleTo(&w));
        EXPECT_FALSE(w.txtFound->isVisibleTo(&w));
        EXPECT_FALSE(w.cmdCancel->isEnabled());
        EXPECT_EQ(w.txtChecked->text(), "0");
        // The stored defaults.
        EXPECT_TRUE(w.chkInbox->isChecked());
        EXPECT_TRUE(w.chkSent->isChecked());
        EXPECT_TRUE(w.chkJunk->isChecked());
        EXPECT_FALSE(w.chkReapplyRules->isChecked());
        EXPECT_TRUE(w.chkSkipDisabledRules->isChecked());
        EXPECT_FALSE(w.Analyser()->ReapplyRules());

        // One click has to reach two places, the flag of the window's own analyser and the stored
        // option, and both are checked while the window is still open.
        Tick(w.chkReapplyRules, true);
        EXPECT_TRUE(w.Analyser()->ReapplyRules());
        EXPECT_EQ(db.ReadOption("Run Rules", "Reapply Rules", ""), "true") << "saved on each change";
        Tick(w.chkSent, false);
        EXPECT_FALSE(w.Analyser()->CheckOutgoing());
        // Cleared here so that the second opening can show the box ticked again: unlike the other
        // options changed here, this one does not survive.
        Tick(w.chkSkipDisabledRules, false);

        addFolder(w, QString());  // cancelled
        // Picked, then deleted for good before OK: the path opens nothing.
        addFolder(w, kNowhere, [this](dlgFindFolder&) {
            // The first Delete moves the folder to Deleted Items and the second removes it from
            // there. The error state is then cleared, so nothing left by the deletions is still
            // set when OK is pressed.
            profile.folder(kNowhere)->Delete();
            profile.folder("\\\\Personal Folders\\Deleted Items\\Nowhere")->Delete();
            Err::Clear();
        });
        EXPECT_EQ(w.lstFolders->count(), 0);
        addFolder(w, kInbox);
        addFolder(w, kFiled);
        EXPECT_EQ(Rows(w.lstFolders), (QStringList{kInbox, kFiled}));
        // Adding folders does not enable the button; clicking a row does, as the second opening
        // shows.
        EXPECT_FALSE(w.cmdRemoveFolder->isEnabled());
        SaveScreenshot(&w, "frmRunRules");
        UserInput::Click(w.cmdExit);
    });
    EXPECT_TRUE(db.ReadOption("Manual Run Rules", "State", "").contains(kFiled));

    open([&](frmRunRules& w) {
        EXPECT_EQ(Rows(w.lstFolders), (QStringList{kInbox, kFiled}));
        EXPECT_TRUE(w.chkReapplyRules->isChecked());
        EXPECT_FALSE(w.chkSent->isChecked());
        EXPECT_TRUE(w.chkInbox->isChecked());
        EXPECT_TRUE(w.chkSkipDisabledRules->isChecked()) << "neither saved nor restored";
        // Row 0 is the Inbox, since the list keeps the order of adding, so removing it leaves
        // Filed alone.
        UserInput::ClickItem(w.lstFolders, w.lstFolders->model()->index(0, 0));
        EXPECT_TRUE(w.cmdRemoveFolder->isEnabled());
        UserInput::Click(w.cmdRemoveFolder);
        EXPECT_EQ(Rows(w.lstFolders), QStringList{kFiled});
        // Leaves by close() where the first pass used the Exit button, so the list is checked
        // after both ways out.
        w.close();
    });
    EXPECT_FALSE(db.ReadOption("Manual Run Rules", "State", "").contains(kInbox + "\t"));
}

// Pins the limit from both sides: five folders are cleared at once, while six bring up the
// question.
TEST_F(RunRulesTest, ClearingMoreThanFiveFoldersAsksFirst)
{
    QStringList paths;
    for (int i = 1; i <= 6; ++i) {
        paths.append(QString("\\\\Personal Folders\\F%1").arg(i));
        profile.folder(paths.last());
    }
    // Rebuilt once, after F1 to F6 have been created and before the window opens.
    rebuildCache();
    open([&](frmRunRules& w) {
        for (int i = 0; i < 5; ++i)
            addFolder(w, paths[i]);
        UserInput::Click(w.cmdClearList);  // five: no question
        EXPECT_EQ(w.lstFolders->count(), 0);
        // The list was just emptied, so adding the six paths gives exactly six rows, one over the
        // limit.
        for (const QString& p : paths)
            addFolder(w, p);
        {
            // The block ends this answerer's life before the next one is set up, so the No
            // prepared here cannot be mixed up with the Yes below.
            DialogAnswerer boxes;
            boxes.messageBox(vbNo).titled("Confirm").containing("Clear the folder list?");
            UserInput::Click(w.cmdClearList);
        }
        EXPECT_EQ(w.lstFolders->count(), 6);
        {
            DialogAnswerer boxes;
            boxes.messageBox(vbYes).titled("Confirm");
            UserInput::Click(w.cmdClearList);
        }
        EXPECT_EQ(w.lstFolders->count(), 0);
        UserInput::Click(w.cmdExit);
    });
    EXPECT_EQ(db.ReadOption("Manual Run Rules", "State", "<none>"), "") << "the emptied list is saved on closing";
}

// Makes two runs in one window: the first is answered No and the second Yes, with one more mail
// arriving in between.
TEST_F(RunRulesTest, ARunAsksThenActsAndNoAnswerKeepsTheItemsForTheNextRun)
{
    // Of the three mails two match the rule, so the first question speaks of 2 items although
    // three messages are scanned.
    addRuleWithID(7, Action{kFiled}, "invoice");
    profile.addMail(profile.inbox(), "invoice 1");
    profile.addMail(profile.inbox(), "hello");
    profile.addMail(profile.inbox(), "invoice 2");

    open([&](frmRunRules& w) {
        noJunk(w);
        {
            DialogAnswerer boxes;
            UserInput::Click(w.cmdRun);  // an empty list: no question, straight back
            EXPECT_TRUE(w.FrameRules->isVisibleTo(&w));
            EXPECT_TRUE(w.cmdRun->isEnabled());
        }
        addFolder(w, kInbox);

        // While the run is under way: only Cancel works, and the window cannot be closed.
        bool sawRunning = false;
        // The signal arrives from within the run, while cmdRun's click is still being handled,
        // which is the one moment the running state can be observed.
        QObject::connect(w.txtChecked, &QLineEdit::textChanged, &w, [&] {
            // The connection lasts as long as the window, so without this guard the checks and the
            // refused close would repeat on later changes of the text, the second run's included.
            if (sawRunning)
                return;
            sawRunning = true;
            EXPECT_TRUE(w.Running());
            EXPECT_TRUE(w.FrameStatus->isVisibleTo(&w));
            EXPECT_FALSE(w.FrameRules->isVisibleTo(&w));
            EXPECT_TRUE(w.cmdCancel->isEnabled());
            for (QPushButton* b : {w.cmdRun, w.cmdExit, w.cmdAddFolder, w.cmdRemoveFolder, w.cmdClearList})
                EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
            w.reject();  // refused while the run lasts
        });
        {
            DialogAnswerer boxes;
            boxes.messageBox(vbNo).titled("Confirm message processing").containing("Process 2 items?");
            UserInput::Click(w.cmdRun);
        }
        EXPECT_TRUE(sawRunning);
        EXPECT_TRUE(w.isVisible() || !w.result()) << "not closed by the refused close";
        // These are invoice 1 and invoice 2, which stay in the window's queue and meet the second
        // run there.
        EXPECT_EQ(w.Queue()->ItemCount(), 2) << "answered No: nothing applied, the items stay queued";
        EXPECT_EQ(TestProfile::subjects(profile.folder(kFiled)), QStringList{});
        EXPECT_EQ(w.lblStatus->text(), "Cancelled");
        EXPECT_TRUE(w.FrameRules->isVisibleTo(&w));
        EXPECT_FALSE(w.cmdCancel->isEnabled());

        // The second run scans four messages, hence "4/4" below, but asks about 3 items: the two
        // left over from the first run are not queued a second time, and invoice 3 is added to
        // them.
        profile.addMail(profile.inbox(), "invoice 3");
        QObject::connect(w.txtFound, &QLineEdit::textChanged, &w, [&] {
            if (w.FrameStatus->isVisible() && w.txtChecked->text() == "4/4")
                SaveScreenshot(&w, "frmRunRules-running");
        });
        {
            DialogAnswerer boxes;
            boxes.messageBox(vbYes).containing("Process 3 items?");
            UserInput::Click(w.cmdRun);
        }
        EXPECT_EQ(w.Queue()->ItemCount(), 0);
        EXPECT_EQ(w.txtFound->text(), "0");
        EXPECT_EQ(w.ProgressBar1->value(), w.ProgressBar1->maximum());
        UserInput::Click(w.cmdExit);
    });
    // Sorted because the order in which the mails were filed is not what is being checked.
    QStringList filed = TestProfile::subjects(profile.folder(kFiled));
    filed.sort();
    EXPECT_EQ(filed, (QStringList{"invoice 1", "invoice 2", "invoice 3"}));
    EXPECT_EQ(TestProfile::subjects(profile.inbox()), QStringList{"hello"});
}

// The window's close box while the run scans does nothing: the run goes on and files the mail.
// The client's stop (a signal, the end of its run) cancels the scan, the question is not asked,
// nothing is filed, and the window closes once the run has ended.
TEST_F(RunRulesTest, OnlyTheClientsStopClosesTheWindowDuringAScanCancellingItWithoutItsQuestion)
{
    addRuleWithID(7, Action{kFiled}, "invoice");
    // Each case pairs a way of closing with its expected outcome: stopped means no question, no
    // filed mail and a window that closes by itself.
    const struct
    {
        const char* closedBy;
        std::function<void(frmRunRules&)> close;
        bool stopped;
    } cases[] = {
        // The stop first: it leaves the mail for the second run.
        {"the client's stop", [](frmRunRules&) { Win::CancelDialogsForStop(); }, true},
        {"its close box", [](frmRunRules& w) { PressCloseBox(w); }, false},
    };
    for (int i = 1; i <= 3; ++i)
        profile.addMail(profile.inbox(), QString("invoice %1").arg(i));
    // The cases share one mailbox. The stop leaves 3 mails in the Inbox and 0 in Filed; the close
    // box then lets the run file them, giving 0 and 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closedBy);
        bool shownAfter = false;
        open([&](frmRunRules& w) {
            noJunk(w);
            addFolder(w, kInbox);
            bool closing = false;
            // The guard lets the closing happen once per window, at the first progress update,
            // however many updates follow.
            QObject::connect(w.txtChecked, &QLineEdit::textChanged, &w, [&] {
                if (closing)
                    return;
                closing = true;
                c.close(w);
                EXPECT_TRUE(w.isVisible()) << "the run ends first";
            });
            // The run that goes on asks its question; the stopped one asks nothing.
            DialogAnswerer asked;
            if (!c.stopped)
                asked.messageBox(vbYes).titled("Confirm message processing");
            UserInput::Click(w.cmdRun);
            // No prepared answer may be left unused, and the count of questions asked must be 0
            // for the stop and 1 for the close box.
            EXPECT_EQ(asked.pending(), 0);
            EXPECT_EQ(asked.asked().size(), c.stopped ? 0 : 1);
            // Read before Exit is clicked, so it tells whether the run itself led to the closing.
            // Exit is needed just for the window that is still open.
            shownAfter = w.isVisible();
            if (shownAfter)
                UserInput::Click(w.cmdExit);
        });
        // Drops the stop before the next case opens its window, so that one case's stop does not
        // carry over into the other.
        Win::ForgetStop();
        EXPECT_EQ(shownAfter, !c.stopped);
        EXPECT_EQ(TestProfile::subjects(profile.folder(kFiled)).size(), c.stopped ? 0 : 3);
        EXPECT_EQ(TestProfile::subjects(profile.inbox()).size(), c.stopped ? 3 : 0);
    }
}

// The faked clock moves on 150 ms per reading, so two further readings amount to 300 ms and exceed
// a 200 ms slice. That splits three actions over several slices and leaves room for a cancel in
// between.
TEST_F(RunRulesTest, CancellingDuringTheActionsLeavesTheRestQueued)
{
    addRuleWithID(7, Action{kFiled}, "invoice");
    for (int i = 1; i <= 3; ++i)
        profile.addMail(profile.inbox(), QString("invoice %1").arg(i));
    int remaining = 0;
    open([&](frmRunRules& w) {
        noJunk(w);
        addFolder(w, kInbox);
        // Time passes with every reading of the clock, so each slice of the queue ends early;
        // the user cancels after the first one.
        Win::SetTickCountSource([this] { return ticks += 150; });
        bool cancelled = false;
        QObject::connect(w.txtFound, &QLineEdit::textChanged, &w, [&] {
            // Both halves are needed: the queue also holds fewer than 3 items while the scan is
            // still filling it, and "3/3" rules that phase out. After that, a count below 3 means
            // an action has been carried out.
            if (w.txtChecked->text() == "3/3" && w.Queue()->ItemCount() < 3 && !cancelled) {
                cancelled = true;
                UserInput::Click(w.cmdCancel);
            }
        });
        DialogAnswerer boxes;
        boxes.messageBox(vbYes).containing("Process 3 items?");
        UserInput::Click(w.cmdRun);
        // Kept outside the handler for the check after closing: with 2 items left, for example, 3
        // - 2 = 1 mail must have been filed.
        remaining = w.Queue()->ItemCount();
        EXPECT_TRUE(cancelled);
        EXPECT_GE(remaining, 1);
        EXPECT_EQ(w.txtFound->text(), QString::number(remaining)) << "the box shows how many are left";
        UserInput::Click(w.cmdExit);
    });
    EXPECT_EQ(TestProfile::subjects(profile.folder(kFiled)).size(), 3 - remaining);
}

TEST_F(RunRulesTest, TheProgramQueueAndTheRunNeverActOnTheSameMessageTwice)
{
    // The rule copies, so the message stays in the Inbox and acting on it twice would show as a
    // second copy.
    addRuleWithID(7, Action{kCopies, true}, "invoice");
    const Outlook::ItemPtr item = profile.addMail(profile.inbox(), "invoice 1");
    // The background road has queued the item already and has not acted yet.
    gQueue = std::make_unique<clsQueue>();
    gQueue->Initialise(&db);
    // Queued under the same rule 7 that the window's scan will match, so both queues come to hold
    // the same message.
    gQueue->AddItem(item, {7});
    const QString key = item->EntryID();

    open([&](frmRunRules& w) {
        noJunk(w);
        addFolder(w, kInbox);
        // Mail ticks during the run leave the folder's items to the window.
        QObject::connect(w.txtChecked, &QLineEdit::textChanged, &w, [&] { gQueue->Process(200); });
        DialogAnswerer boxes;
        boxes.messageBox(vbYes).containing("Process 1 items?");
        UserInput::Click(w.cmdRun);
        EXPECT_FALSE(gQueue->IsQueued(key)) << "taken off the program's queue when the window acted";
        EXPECT_FALSE(gQueue->IsHeld(profile.inbox()->EntryID())) << "released after the run";
        UserInput::Click(w.cmdExit);
    });
    // With the hold released, the program's queue gets its chance to act; had the item still been
    // in it, a second copy would appear now.
    gQueue->Process(200);
    EXPECT_EQ(TestProfile::subjects(profile.folder(kCopies)), QStringList{"invoice 1"}) << "one copy only";
}

TEST_F(RunRulesTest, AFolderDeletedMeanwhileRunsEmptyAndCanBeRemoved)
{
    const MAPIFolderPtr filed = profile.folder(kFiled);
    open([&](frmRunRules& w) {
        noJunk(w);
        addFolder(w, kFiled);
        // Deleted after it was listed, so the row keeps a path that no longer opens. The second
        // Delete takes the folder out of Deleted Items as well.
        filed->Delete();
        profile.folder("\\\\Personal Folders\\Deleted Items\\Filed")->Delete();
        Err::Clear();
        DialogAnswerer boxes;  // nothing queued: no question
        UserInput::Click(w.cmdRun);
        EXPECT_TRUE(w.cmdRun->isEnabled());
        // The stale row survives the run and can still be selected, which is what enables the
        // Remove button.
        UserInput::ClickItem(w.lstFolders, w.lstFolders->model()->index(0, 0));
        UserInput::Click(w.cmdRemoveFolder);
        EXPECT_EQ(w.lstFolders->count(), 0);
        UserInput::Click(w.cmdExit);
    });
    // Clears what the failed folder access may have left in the error state before the fixture is
    // torn down.
    Err::Clear();
}

}  // namespace
