// Archive runs: file names from the pattern, dated store files, slices, cancelling, and that no
// item is lost or doubled when a step fails.
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include "outlookui/classArchiveMail.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/TickCount.h"
#include "rules/RuleActionRunner.h"
#include "store/clsFolderCache.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/FileSizeLimit.h"
#include "testing/QtPrinters.h"

namespace {

// The cut-off is exclusive: mail received at exactly midnight on 1 January 2008 is expected to
// stay in its folder, and only earlier mail is archived.
const QDateTime kCutOff(QDate(2008, 1, 1), QTime(0, 0));

// Sets up a profile, a timer, a menu button and an archive object whose defaults cover the whole
// first store, subfolders included, split by month. Tests override single settings. They drive a
// run by hand: Archive() starts it, and each call of ArchiveTimerSub() does one slice, so no test
// has to wait for the timer to fire.
class ArchiveMailTest : public ::testing::Test
{
protected:
    ArchiveMailTest()
    {
        // The timer reaches the archive code through this global pointer, so it has to be set
        // before a test starts a run. The tests read the timer's interval and active state to see
        // whether a further slice is due.
        gArchiveTimer = &timer;
        target = env.home.path("archives");
        archive.SetTargetPath(target);
        archive.SetFileName("Archive.pst");
        archive.SetArchiveBeforeDate(kCutOff);
        // Outlook collections count from 1, so this is the first store of the profile, the one the
        // paths call "Personal Folders".
        archive.SetRootFolder(env.profile.ns()->Folders()->Item(1));
        archive.SetIncludeSubfolders(true);
        archive.SetSplitByMonth(true);
        button = menu->Controls()->AddButton();
        button->SetCaption("Archive...");
        archive.ArchiveMenuButton(button);
    }
    // The body of a destructor runs before the members are destroyed, so the globals are cleared
    // while the timer and the archive still exist. Resetting the clock here also drops a tick
    // source that refers to a local variable of a finished test.
    ~ArchiveMailTest() override
    {
        gArchiveTimer = nullptr;
        gCurrentArchive = nullptr;
        Win::ResetTickCountSource();
    }

    // Stores a mail received at 10:30 on the given day. That is never the exact moment of the
    // midnight cut-off, so a test of the boundary has to set the time itself.
    Outlook::ItemPtr mail(const QString& folder, const QString& subject, const QDate& received)
    {
        TestProfile::Mail m;
        m.subject = subject;
        m.received = QDateTime(received, QTime(10, 30));
        return env.profile.addMail(env.profile.folder(folder), m);
    }
    // Runs slices until the run ends (at most `limit` slices).
    int runToEnd(int limit = 100)
    {
        // The limit keeps a run that never ends from hanging the test: the loop gives up and the
        // checks after it fail instead. With no run in progress the result is 0.
        int slices = 0;
        while (archive.Running() && slices < limit) {
            archive.ArchiveTimerSub();
            ++slices;
        }
        return slices;
    }
    // Resolves the path through the folder cache, which also reaches the archive stores. The first
    // part of such a path is the store's name, which is the file name without ".pst":
    // Archive-March.pst is read as "\\Archive-March\...".
    QStringList subjects(const QString& path) { return TestProfile::subjects(env.engine().ostFolderCache()->OpenMappedFolder(path)); }

    // Members are destroyed in reverse order, so the profile and engine in env outlive the
    // archive, the timer and the button that work with them.
    EngineFixture env;
    QTimer timer;
    QString target;
    classArchiveMail archive;
    Outlook::CommandBarPtr menu = Outlook::CommandBar::MakePopup("Ostrel");
    Outlook::CommandBarButtonPtr button;
};

// Checks the naming alone, without a run. A pattern without date codes gets the month, the year or
// both appended before the extension. A pattern with codes has them replaced in place, but only
// those whose split is switched on: "Mail mmm yy" by month gives "Mail Mar yy.pst" and leaves "yy"
// as it stands. The extension comes out as ".pst" whether it was missing or in capitals.
TEST_F(ArchiveMailTest, FileNamesFollowThePatternAndTheSplit)
{
    const QDateTime march(QDate(2007, 3, 15), QTime(9, 0));
    const struct
    {
        const char* pattern;
        bool byMonth, byYear;
        const char* name;
    } cases[] = {
        {"Archive.pst", true, false, "Archive-March.pst"},
        {"Archive.pst", false, true, "Archive-2007.pst"},
        {"Archive.pst", false, false, "Archive.pst"},
        {"Archive.pst", true, true, "Archive-March-2007.pst"},
        {"Mail mmm yy", true, false, "Mail Mar yy.pst"},
        {"Mail mmm yy", false, true, "Mail mmm 07.pst"},
        {"Mail yyyy-mm", true, false, "Mail yyyy-03.pst"},
        {"Mail yyyy-mm", false, true, "Mail 2007-mm.pst"},
        {"Mail yyyy-mm", false, false, "Mail yyyy-mm.pst"},
        {"Old mmmm.PST", true, false, "Old March.pst"},
    };
    // A default-constructed QLocale is a copy of the current default, kept so that it can be put
    // back. The month names expected above are English, so the result must not depend on the
    // machine's locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    for (const auto& c : cases) {
        // Each row sets the pattern and both splits, so nothing carries over from the row before.
        archive.SetFileName(c.pattern);
        archive.SetSplitByMonth(c.byMonth);
        archive.SetSplitByYear(c.byYear);
        EXPECT_EQ(archive.ArchiveFilename(march), c.name) << c.pattern << " " << c.byMonth << c.byYear;
    }
    QLocale::setDefault(saved);
}

// Follows a whole run from start to final message, then starts a second one to show that an
// archive store already open is used again.
TEST_F(ArchiveMailTest, AnArchiveByMonthLeavesOldMailInDatedStoreFiles)
{
    mail("Inbox\\Projects", "March plan", QDate(2007, 3, 15));
    mail("Inbox\\Projects", "April plan", QDate(2007, 4, 2));
    mail("Inbox", "March note", QDate(2007, 3, 20));
    // The boundary case: the helper gives 10:30, so the received time is moved to exactly the
    // cut-off. The item is expected to be left in the Inbox.
    mail("Inbox", "On the cut-off", kCutOff.date()).get()->SetReceivedTime(kCutOff);
    // Item 2 is the cut-off mail, as "March note" was put into the Inbox before it.
    env.profile.inbox()->Items()->Item(2)->Save();
    mail("Inbox", "Recent", QDate::currentDate());
    // Built after the mails have been added, so that the folders made for them are there to be
    // cached.
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());

    DialogAnswerer boxes;
    // The answer has to be registered before the run, because the final message box comes up
    // inside the last slice.
    boxes.messageBox(vbOK).titled("Finished").containing("Archiving has completed.");
    // Archive() only prepares the run: it sets the caption, the timer and gCurrentArchive and then
    // returns. The checks up to the first slice look at this waiting state.
    archive.Archive();
    EXPECT_TRUE(archive.Running());
    EXPECT_EQ(button->Caption(), "Cancel archiving");
    EXPECT_EQ(timer.interval(), 250);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(gCurrentArchive, &archive);
    runToEnd();
    EXPECT_FALSE(archive.Running());
    EXPECT_EQ(button->Caption(), "Archive...");
    EXPECT_FALSE(timer.isActive());
    // Compares the whole text, so a list of items or folders left behind would fail the test.
    EXPECT_EQ(boxes.messageTexts(), QStringList{"Archiving has completed."});

    EXPECT_TRUE(QFile::exists(QDir(target).filePath("Archive-March.pst")));
    EXPECT_TRUE(QFile::exists(QDir(target).filePath("Archive-April.pst")));
    EXPECT_EQ(subjects("\\\\Archive-March\\Inbox\\Projects"), QStringList{"March plan"});
    EXPECT_EQ(subjects("\\\\Archive-March\\Inbox"), QStringList{"March note"});
    EXPECT_EQ(subjects("\\\\Archive-April\\Inbox\\Projects"), QStringList{"April plan"});
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), (QStringList{"On the cut-off", "Recent"}));
    // The source folder has to be empty as well, which shows that the mail was moved and not
    // merely copied.
    EXPECT_TRUE(subjects("\\\\Personal Folders\\Inbox\\Projects").isEmpty());
    // Moved for good: nothing went to Deleted Items.
    EXPECT_TRUE(TestProfile::subjects(env.profile.deletedItems()).isEmpty());

    // A second run reuses the open store of that month rather than adding the file again.
    mail("Inbox", "Another March one", QDate(2007, 3, 1));
    // Counted after the first run, when the March and April stores are already open. The new mail
    // is from March too, so the second run must leave this number unchanged.
    const int32_t stores = env.profile.ns()->Folders()->Count();
    boxes.messageBox(vbOK).titled("Finished");
    archive.Archive();
    runToEnd();
    EXPECT_EQ(env.profile.ns()->Folders()->Count(), stores);
    EXPECT_EQ(subjects("\\\\Archive-March\\Inbox"), (QStringList{"March note", "Another March one"}));
}

// With two items and a move that fails once, one item must stay and be named while the other is
// still archived. Neither may be missing or appear in both places.
TEST_F(ArchiveMailTest, AFailedStepLosesNothingAndIsNamedAtTheEnd)
{
    const struct
    {
        const char* name;
        Outlook::FailOp op;
    } cases[] = {{"the move fails", Outlook::FailOp::Move}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name of the case is also the name of its folder, so each case works on a folder of
        // its own.
        const QString folder = QStringLiteral("Inbox\\") + c.name;
        mail(folder, "First", QDate(2007, 5, 1));
        mail(folder, "Second", QDate(2007, 5, 2));
        env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
        archive.SetRootFolder(env.profile.folder(folder));
        archive.SetIncludeSubfolders(false);
        // The last item is taken first: its step fails once.
        env.profile.ns()->InjectFailure(c.op, Outlook::Error::OperationFailed, "Disk full", 1);
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Finished").containing("1 item(s) could not be archived");
        archive.Archive();
        runToEnd();
        // Cleared before the checks and the clean-up, so that a failure not yet used up cannot hit
        // a later step.
        env.profile.ns()->ClearInjectedFailures();
        ASSERT_EQ(boxes.messageTexts().size(), 1);
        EXPECT_TRUE(boxes.messageTexts()[0].contains("\"Second\"")) << boxes.messageTexts()[0].toStdString();
        EXPECT_EQ(TestProfile::subjects(env.profile.folder(folder)), QStringList{"Second"});
        // The failure of "Second" must not end the run: "First", handled after it, still reaches
        // the archive.
        EXPECT_EQ(subjects(QStringLiteral("\\\\Archive-May\\") + folder), QStringList{"First"});
        // The two filters together ask for a single log line that has both the step's prefix and
        // the text of the injected error.
        EXPECT_FALSE(env.log.lines().filter("ArchiveItem: ").filter("Disk full").isEmpty());
        // Moving it into an archive of its own, and back out, would both count: there is one copy.
        env.profile.ns()->RemoveStore(env.profile.ns()->Folders()->Item("Archive-May"));
        // Deleted after its store has been taken out of the profile. A further case with mail from
        // May would then start without an old archive.
        QFile::remove(QDir(target).filePath("Archive-May.pst"));
    }
}

// A slice writes its moves together: a disk that refuses that write leaves the items where they
// were, and the final message names them.
TEST_F(ArchiveMailTest, MovesOfASliceTheDiskRefusesToWriteStayAndAreNamed)
{
    // A first run on a working disk creates the May store and its folder. The second run then
    // needs no new store, and what the disk refuses is the writing of the moves.
    mail("Inbox\\Held", "Opener", QDate(2007, 5, 1));
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    archive.SetRootFolder(env.profile.folder("Inbox\\Held"));
    archive.SetIncludeSubfolders(false);
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Finished").containing("Archiving has completed.");
    archive.Archive();
    runToEnd();
    ASSERT_EQ(subjects("\\\\Archive-May\\Inbox\\Held"), QStringList{"Opener"});

    mail("Inbox\\Held", "First", QDate(2007, 5, 2));
    mail("Inbox\\Held", "Second", QDate(2007, 5, 3));
    boxes.messageBox(vbOK).titled("Finished").containing("2 item(s) could not be archived");
    archive.Archive();
    {
        // The limit holds for this block alone, so the set-up before it and the checks after it
        // run without it.
        FileSizeLimit full(0);
        runToEnd();
    }
    // The same answerer serves both runs and collects their messages in order, so index 1 is the
    // message of the run on the full disk.
    ASSERT_EQ(boxes.messageTexts().size(), 2);
    EXPECT_TRUE(boxes.messageTexts()[1].contains("\"First\"")) << boxes.messageTexts()[1].toStdString();
    EXPECT_TRUE(boxes.messageTexts()[1].contains("\"Second\"")) << boxes.messageTexts()[1].toStdString();
    EXPECT_EQ(TestProfile::subjects(env.profile.folder("Inbox\\Held")), (QStringList{"First", "Second"}));
    // The archive must hold just what the first run put there: a refused write may not leave
    // copies behind while the items also stay in the source.
    EXPECT_EQ(subjects("\\\\Archive-May\\Inbox\\Held"), QStringList{"Opener"});
}

TEST_F(ArchiveMailTest, AStoreFileThatCannotBeOpenedTouchesNoOpenStore)
{
    mail("Inbox", "March", QDate(2007, 3, 5));
    // The fixture only names the target folder. It has to exist here before the run, because the
    // damaged file is placed in it first.
    QDir().mkpath(target);
    // Carries the name that the default pattern gives for mail from March, so the run comes upon
    // this file when it wants its store.
    QFile damaged(QDir(target).filePath("Archive-March.pst"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("this is no store at all");
    damaged.close();
    // The names of the open stores in order, taken before the run. Comparing the full list
    // afterwards catches a store that was added, closed or replaced, which a count alone could
    // miss.
    const QStringList before = [&] {
        QStringList names;
        for (int i = 1; i <= env.profile.ns()->Folders()->Count(); ++i)
            names << env.profile.ns()->Folders()->Item(i)->Name();
        return names;
    }();
    archive.SetIncludeSubfolders(false);
    archive.SetRootFolder(env.profile.inbox());
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Finished").containing("could not be archived");
    archive.Archive();
    runToEnd();
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), QStringList{"March"});
    QStringList after;
    for (int i = 1; i <= env.profile.ns()->Folders()->Count(); ++i)
        after << env.profile.ns()->Folders()->Item(i)->Name();
    EXPECT_EQ(after, before);
    EXPECT_FALSE(env.log.lines().filter("ArchiveItem: ").isEmpty());
}

// Two runs over the same profile: the first takes mail alone, the second takes the other kinds
// too. An open task stays in both.
TEST_F(ArchiveMailTest, OnlyEmailChoosesTheItemKinds)
{
    // The meeting is created during the test, so the cut-off is moved to tomorrow to make it old
    // enough to archive.
    archive.SetArchiveBeforeDate(QDateTime::currentDateTime().addDays(1));
    // Without a split the pattern is used as it is, so everything goes into one store named
    // "Archive".
    archive.SetSplitByMonth(false);
    Outlook::MAPIFolderPtr calendar = env.profile.defaultFolder(Outlook::olFolderCalendar);
    Outlook::ItemPtr meeting = calendar->Items()->Add(Outlook::olAppointmentItem);
    meeting->SetSubject("Meeting");
    meeting->Save();
    Outlook::MAPIFolderPtr tasks = env.profile.defaultFolder(Outlook::olFolderTasks);
    Outlook::ItemPtr open = tasks->Items()->Add(Outlook::olTaskItem);
    open->SetSubject("Not done");  // no completion date
    open->Save();
    mail("Inbox", "Old mail", QDate(2007, 1, 1));
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());

    archive.SetOnlyEmail(true);
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Finished");
    archive.Archive();
    // The folder list is complete as soon as Archive() returns, so the choice of folders can be
    // checked before the first slice.
    EXPECT_FALSE(archive.FolderList().contains(calendar->FolderPath()));
    runToEnd();
    EXPECT_EQ(TestProfile::subjects(calendar), QStringList{"Meeting"});
    EXPECT_EQ(subjects("\\\\Archive\\Inbox"), QStringList{"Old mail"});

    // The other settings stay as they were, so the second run differs from the first in this one
    // alone.
    archive.SetOnlyEmail(false);
    boxes.messageBox(vbOK).titled("Finished");
    archive.Archive();
    runToEnd();
    EXPECT_TRUE(TestProfile::subjects(calendar).isEmpty());
    EXPECT_EQ(subjects("\\\\Archive\\Calendar"), QStringList{"Meeting"});
    EXPECT_EQ(TestProfile::subjects(tasks), QStringList{"Not done"});
}

// Items with no date to archive by (auto-reply templates, unsent drafts, open tasks) stay; the log
// says so, but the final message names only items whose copy or removal failed.
TEST_F(ArchiveMailTest, ItemsWithoutADateStayLoggedButUnlisted)
{
    // Saves an item without giving it a received or completion date, which is the state this test
    // is about.
    const auto stored = [](const Outlook::MAPIFolderPtr& folder, int32_t type, const QString& subject) {
        Outlook::ItemPtr item = folder->Items()->Add(type);
        item->SetSubject(subject);
        item->Save();
    };
    const Outlook::MAPIFolderPtr templates = env.profile.folder("Autoreply Templates (Ostrel)");
    stored(templates, Outlook::olMailItem, "Away this week");
    stored(env.profile.drafts(), Outlook::olMailItem, "Unsent reply");
    stored(env.profile.defaultFolder(Outlook::olFolderTasks), Outlook::olTaskItem, "Not done");
    mail("Inbox", "Old mail", QDate(2007, 1, 1));
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());

    // The default root: the store's top folder and every folder below it.
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Finished");
    archive.Archive();
    runToEnd();
    // Dateless items are not failures, so the message is the same as after a run that left nothing
    // behind.
    EXPECT_EQ(boxes.messageTexts(), QStringList{"Archiving has completed."});
    EXPECT_TRUE(archive.ItemsLeft().isEmpty());
    EXPECT_EQ(subjects("\\\\Archive-January\\Inbox"), QStringList{"Old mail"});
    EXPECT_EQ(TestProfile::subjects(templates), QStringList{"Away this week"});
    EXPECT_EQ(TestProfile::subjects(env.profile.drafts()), QStringList{"Unsent reply"});
    const QStringList logged = env.log.lines().filter("stays: it has no date to archive by");
    // One line each for the template, the draft and the open task. The old mail has a date and
    // adds none.
    EXPECT_EQ(logged.size(), 3) << logged.join("\n").toStdString();
    EXPECT_EQ(logged.filter("\"Away this week\"").size(), 1);
}

// A slice is bounded by time and not by a number of items, so the test replaces the clock to make
// the limit fall in the middle of the work.
TEST_F(ArchiveMailTest, SlicesStopAfterHalfASecondAndResume)
{
    for (int i = 0; i < 12; ++i)
        mail("Inbox", QStringLiteral("Old %1").arg(i), QDate(2007, 6, 1 + i));
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    archive.SetRootFolder(env.profile.inbox());
    archive.SetIncludeSubfolders(false);
    // Every reading of the clock moves it on by 40 ms.
    uint32_t ticks = 1000;
    // The first reading gives 1040. Twelve more readings make 480 ms and the thirteenth 520 ms, so
    // half a second passes after a few steps on any machine. The lambda refers to the local
    // variable, and the fixture's destructor removes it again.
    Win::SetTickCountSource([&ticks] { return ticks += 40; });
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Finished");
    archive.Archive();
    archive.ArchiveTimerSub();
    // The items that one slice has moved. More than 0 shows that a slice makes progress, fewer
    // than 12 that it stopped on time and not for want of work.
    const int first = 12 - TestProfile::subjects(env.profile.inbox()).size();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 12);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 250);
    runToEnd();
    EXPECT_TRUE(TestProfile::subjects(env.profile.inbox()).isEmpty());
    // All twelve arrive exactly once, although the run was spread over several slices.
    EXPECT_EQ(subjects("\\\\Archive-June\\Inbox").size(), 12);
}

// Covers two ways to stop: the button asks for a cancel that the next slice carries out with a
// message, while Cancel() stops the timer at once.
TEST_F(ArchiveMailTest, TheMenuItemCancelsARunAndShutDownStopsIt)
{
    for (int i = 0; i < 3; ++i)
        mail("Inbox", QStringLiteral("Old %1").arg(i), QDate(2007, 6, 1));
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    archive.Archive();
    // During a run the same button means cancel. It only marks the request, which shows in the
    // caption; the run ends in the next ArchiveTimerSub().
    button->Execute();
    EXPECT_EQ(button->Caption(), "Cancelling archive...");
    {
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Cancelled").containing("Archiving operation cancelled.");
        archive.ArchiveTimerSub();
    }
    EXPECT_FALSE(archive.Running());
    EXPECT_EQ(button->Caption(), "Archive...");
    // The cancelled slice moves nothing, so all three mails are still in the Inbox.
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()).size(), 3);

    // Shut-down: no further slice, no message.
    archive.Archive();
    archive.Cancel();
    EXPECT_FALSE(timer.isActive());
    DialogAnswerer none;
    // Cancel() leaves the caption as the start of the run set it. The change back to "Archive..."
    // belongs to a run that ends in a slice.
    EXPECT_EQ(button->Caption(), "Cancel archiving");
}

// Both refusals come from Archive() itself, with the message shown during the call, so no slice is
// needed to see them.
TEST_F(ArchiveMailTest, NoRunWithoutSourceOrTarget)
{
    DialogAnswerer boxes;
    // With no root folder there is no path to show, so the line break follows the colon directly.
    boxes.messageBox(vbOK).titled("Archive failed").containing("Can't archive, cannot open source folder :\r\n\r\n");
    archive.SetRootFolder(nullptr);
    archive.Archive();
    EXPECT_FALSE(archive.Running());

    archive.SetRootFolder(env.profile.inbox());
    // A plain file stands where a parent folder would be needed, so the target "file/below" can
    // neither be found nor created.
    QFile blocker(env.home.path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    archive.SetTargetPath(env.home.path("file/below"));
    boxes.messageBox(vbOK).titled("Archive failed").containing("Can't archive, cannot find or create target folder:");
    archive.Archive();
    EXPECT_FALSE(archive.Running());
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(button->Caption(), "Archive...");
}

// The archive files land in the target folder and nowhere else: a name that is a path is refused
// before anything is written.
TEST_F(ArchiveMailTest, ANameThatIsNotAFileNameAloneIsRefusedAndNothingIsWrittenElsewhere)
{
    mail("Inbox", "Old", QDate(2006, 5, 1));
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    archive.SetSplitByMonth(false);
    // Splitting by year makes the "yyyy" in the names count, so a name that got through would end
    // in 2006, the year of the mail.
    archive.SetSplitByYear(true);
    const QString outside = env.home.path("outside");
    // Relative and absolute paths, both kinds of slash, and names with nothing usable before the
    // extension.
    const QString names[] = {"../escape/Arch-yyyy", outside + "/Arch-yyyy", "..\\escape\\Arch-yyyy", "..", ".pst", ""};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Archive failed").containing("Can't archive, the archive file name cannot be used");
        archive.SetFileName(name);
        archive.Archive();
        EXPECT_FALSE(archive.Running());
        EXPECT_FALSE(timer.isActive());
    }
    EXPECT_FALSE(QFileInfo::exists(env.home.path("escape")));
    EXPECT_FALSE(QFileInfo::exists(outside));
    // Where "\" is an ordinary character in file names, the third name would not leave the target
    // but create one oddly named file in it, so that is checked too.
    EXPECT_FALSE(QFileInfo::exists(QDir(target).filePath("..\\escape\\Arch-2006.pst")));
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), QStringList{"Old"});

    // A file name alone, dots and all, is archived into the target folder.
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Finished");
    // The dot in "Mail.old" does not count as an extension: ".pst" is still added, which gives
    // "Mail.old 2006.pst".
    archive.SetFileName("Mail.old yyyy");
    archive.Archive();
    runToEnd();
    EXPECT_TRUE(QFile::exists(QDir(target).filePath("Mail.old 2006.pst")));
    EXPECT_TRUE(TestProfile::subjects(env.profile.inbox()).isEmpty());
}

// A run cut short between writing an item's archived copy and removing the item (killed, or here
// unable to remove either) leaves both; the next run finds the copy and removes the item, so the
// archive holds it once.
TEST_F(ArchiveMailTest, AnItemWhoseCopyAnEarlierRunLeftIsArchivedOnce)
{
    mail("Inbox", "Once", QDate(2007, 5, 1));
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    archive.SetIncludeSubfolders(false);
    archive.SetRootFolder(env.profile.inbox());
    // A run that copied the item into its archive and was stopped before it removed the source.
    {
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Finished");
        // The first run gets as far as making the May store and its Inbox folder, but its one move
        // fails and the mail stays in the source.
        env.profile.ns()->InjectFailure(Outlook::FailOp::Move, Outlook::Error::OperationFailed, "Stopped", 1);
        archive.Archive();
        runToEnd();
        env.profile.ns()->ClearInjectedFailures();
    }
    const Outlook::MAPIFolderPtr archived = env.engine().ostFolderCache()->OpenMappedFolder("\\\\Archive-May\\Inbox");
    ASSERT_TRUE(archived);
    // Adds by hand the copy that an interrupted run would have left, so the mail now exists in
    // both places.
    ASSERT_TRUE(RuleActionRunner::WriteCopy(env.profile.inbox()->Items()->Item(1), archived));
    ASSERT_EQ(subjects("\\\\Archive-May\\Inbox"), QStringList{"Once"});

    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Finished").containing("Archiving has completed.");
    archive.Archive();
    runToEnd();
    EXPECT_TRUE(TestProfile::subjects(env.profile.inbox()).isEmpty());
    // A second entry here would mean that the run had moved the mail without noticing the copy
    // already there.
    EXPECT_EQ(subjects("\\\\Archive-May\\Inbox"), QStringList{"Once"});
}

// A folder whose name no path can hold (a "\" in it) is not passed over in silence: it and the
// folders below it stay, and the final message names it.
TEST_F(ArchiveMailTest, AFolderNoPathCanNameIsNamedInTheFinalMessage)
{
    // An ordinary folder beside the odd one, to show that the run goes on and archives what it
    // can.
    mail("Inbox\\Plain", "Plain", QDate(2007, 5, 1));
    // Added directly to the parent's collection, because a path given to the helper would be split
    // at the "\" into two folders. The name holds a single backslash.
    const Outlook::MAPIFolderPtr odd = env.profile.inbox()->Folders()->Add("Q1\\Q2");
    ASSERT_TRUE(odd);
    TestProfile::Mail m;
    m.subject = "Odd";
    m.received = QDateTime(QDate(2007, 5, 3), QTime(9, 0));
    env.profile.addMail(odd, m);
    const Outlook::MAPIFolderPtr below = odd->Folders()->Add("Below");
    m.subject = "Below";
    env.profile.addMail(below, m);
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());

    DialogAnswerer boxes;
    // Two folders stay but one is counted: "Below" is covered by its parent and is not listed
    // separately.
    boxes.messageBox(vbOK).titled("Finished").containing("1 folder(s) were not archived");
    archive.Archive();
    runToEnd();
    ASSERT_EQ(boxes.messageTexts().size(), 1);
    EXPECT_TRUE(boxes.messageTexts()[0].contains("\"Q1\\Q2\" (in \\\\Personal Folders\\Inbox)"))
        << boxes.messageTexts()[0].toStdString();
    EXPECT_EQ(archive.FoldersLeft().size(), 1);
    EXPECT_EQ(TestProfile::subjects(odd), QStringList{"Odd"});
    EXPECT_EQ(TestProfile::subjects(below), QStringList{"Below"});
    EXPECT_EQ(subjects("\\\\Archive-May\\Inbox\\Plain"), QStringList{"Plain"});
}

// A leaf folder archived with subfolders included gives an empty search below it, which must not
// be mistaken for a folder that no path can name.
TEST_F(ArchiveMailTest, AFolderWithoutSubfoldersArchivedWithThemEndsWithoutAWarning)
{
    mail("Inbox\\Leaf", "Leaf", QDate(2007, 5, 1));
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    archive.SetRootFolder(env.profile.folder("Inbox\\Leaf"));
    // The case depends on this fixture default; with subfolders off the test would pass without
    // checking anything.
    ASSERT_TRUE(archive.IncludeSubfolders());

    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Finished");
    archive.Archive();
    runToEnd();
    EXPECT_EQ(boxes.messageTexts(), QStringList{"Archiving has completed."});
    EXPECT_TRUE(archive.FoldersLeft().isEmpty());
    EXPECT_TRUE(env.log.lines().filter("cannot be named by a path").isEmpty()) << env.log.lines().join('\n').toStdString();
    EXPECT_EQ(subjects("\\\\Archive-May\\Inbox\\Leaf"), QStringList{"Leaf"});
}

}  // namespace
