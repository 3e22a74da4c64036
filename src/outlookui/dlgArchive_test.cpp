// The archive options dialog: its controls, the registry section it keeps, its pickers, and how
// the archive object reads it.
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "controls/frmChoosePath.h"
#include "core/modRegistrySettings.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/dlgArchive.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Clock.h"
#include "store/clsFolderCache.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

// Shared set-up for the dialog tests: a fresh engine, profile and home from env, plus a timer of
// the test's own that gArchiveTimer points to for as long as the fixture lives. The timer is never
// started here, so a run goes forward only when a test drives it.
class ArchiveDialogTest : public ::testing::Test
{
protected:
    ArchiveDialogTest() { gArchiveTimer = &timer; }
    ~ArchiveDialogTest() override
    {
        // The test's local objects are already gone at this point, and the timer follows as soon
        // as this body ends. Resetting both globals first keeps the next test from finding
        // pointers to dead objects.
        gArchiveTimer = nullptr;
        gCurrentArchive = nullptr;
    }
    // The fallback "<missing>" tells a value that was never written from one that was written
    // empty, which the checks that nothing was kept depend on.
    static QString setting(const char* name) { return ReadSetting("Archive", name, "<missing>"); }

    EngineFixture env;
    QTimer timer;
};

TEST_F(ArchiveDialogTest, FirstUseShowsTheDefaultsAndTheControlsAsGiven)
{
    // ShowModal does not return until the window is closed, so whatever is to be checked or
    // clicked is registered beforehand and runs while the window is open. Each such handler has to
    // end the dialog, or ShowModal would hang.
    DialogAnswerer boxes;
    boxes.dialog<dlgArchive>([&](dlgArchive& d) {
        EXPECT_EQ(d.windowTitle(), "Archive Mail");
        EXPECT_EQ(d.txtArchiveFolder->text(), "\\\\Personal Folders");
        EXPECT_EQ(d.txtArchiveName->text(), "Archive.pst");
        EXPECT_EQ(d.txtArchiveToFolder->text(), "");
        // The default cut-off lies three calendar months back from the program's own clock. QDate
        // shortens a day the month lacks: from 31 May the result is the last day of February.
        EXPECT_EQ(d.dtArchiveBefore->date(), Win::Now().addMonths(-3).date());
        EXPECT_TRUE(d.chkIncludeSubfolders->isChecked());
        EXPECT_FALSE(d.chkOnlyEmail->isChecked());
        EXPECT_TRUE(d.OptArchiveByYear->isChecked());
        EXPECT_FALSE(d.OptArchiveByMonth->isChecked() || d.optArchiveToSingleFile->isChecked());

        // Each row gives a control, its caption and its tooltip. Edit boxes and the date box have
        // no caption, and the two picker buttons show only an icon, so an empty text is expected
        // for them.
        const QList<QPair<QWidget*, QPair<QString, QString>>> controls{
            {d.Frame3, {"Archive folder", ""}},
            {d.txtArchiveFolder, {"", "Select the folder from which to archive"}},
            {d.chkIncludeSubfolders, {"Include subfolders", ""}},
            {d.chkOnlyEmail, {"Only archive email", "If not selected, other folders (such as calendar and notes) are also archived."}},
            {d.Frame1, {"Archive file", ""}},
            {d.Label1, {"Name:", ""}},
            {d.txtArchiveName, {"", "Enter name for the archive file.  You can include date formatting variables (mmmm, mmm, mm, yyyy, yy)"}},
            {d.Label2, {"Path:", ""}},
            {d.txtArchiveToFolder, {"", "Select path in which to save archived mail"}},
            {d.Frame2, {"Archive Options", ""}},
            {d.Label3, {"Archive mail dated before:", ""}},
            {d.dtArchiveBefore, {"", "Mail before this date will be moved to relevant archive file"}},
            {d.optArchiveToSingleFile, {"Archive to single file", ""}},
            {d.OptArchiveByYear, {"Archive to separate file for each year", "A new archive file will be created for each year"}},
            {d.OptArchiveByMonth, {"Archive to separate file for each month", "A new archive file will be created per month"}},
            {d.OKButton, {"&Archive", ""}},
            {d.CancelButton, {"&Cancel", ""}},
            {d.cmdSelectArchiveFolder, {"", ""}},
            {d.cmdSelectFolder, {"", ""}},
        };
        // One row for each control pointer the dialog class declares; a row dropped from the table
        // fails here instead of leaving its control unchecked.
        EXPECT_EQ(controls.size(), 19);
        for (const auto& [w, texts] : controls) {
            // Stays empty for a widget that is none of the three kinds below, which is what the
            // table expects of edit boxes. QAbstractButton covers push buttons, check boxes and
            // radio buttons alike.
            QString caption;
            if (auto* g = qobject_cast<QGroupBox*>(w))
                caption = g->title();
            else if (auto* l = qobject_cast<QLabel*>(w))
                caption = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                caption = b->text();
            EXPECT_EQ(caption, texts.first) << w->objectName().toStdString();
            EXPECT_EQ(w->toolTip(), texts.second) << w->objectName().toStdString();
            // No caption is clipped.
            int needed = w->fontMetrics().horizontalAdvance(caption);
            // The box or dot and the gap after it take room from the text, so they count towards
            // the width needed.
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
                needed += w->style()->pixelMetric(QStyle::PM_IndicatorWidth) + w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            // Only labels, check boxes and radio buttons are measured against their own width;
            // group titles and push buttons are left out.
            if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                EXPECT_LE(needed, w->width()) << w->objectName().toStdString();
            }
        }
        EXPECT_EQ(d.cmdSelectFolder->iconSize(), QSize(24, 24));
        // A null icon on either button makes the whole condition true, so this one check covers
        // both.
        EXPECT_FALSE(d.cmdSelectFolder->icon().isNull() || d.cmdSelectArchiveFolder->icon().isNull());
        // Frames' controls stand inside their frames, the buttons beside them.
        for (QGroupBox* frame : {d.Frame1, d.Frame2, d.Frame3})
            for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(frame->rect().contains(child->geometry())) << child->objectName().toStdString();
        EXPECT_LT(d.Frame1->geometry().right(), d.OKButton->geometry().left());
        EXPECT_FALSE(SaveScreenshot(&d, "dlgArchive").isEmpty());
        UserInput::Click(d.CancelButton);
    });
    dlgArchive dialog;
    dialog.ShowModal();
    EXPECT_TRUE(dialog.Cancelled);
    // Cancel keeps nothing.
    EXPECT_EQ(setting("Filename"), "<missing>");
}

TEST_F(ArchiveDialogTest, ArchiveKeepsTheChoicesAndTheNextOpeningShowsThem)
{
    const QString chosenDirectory = env.home.path("chosen");
    QDir().mkpath(chosenDirectory);
    Outlook::MAPIFolderPtr projects = env.profile.folder("Inbox\\Projects");
    // The handler lives in the profile's session: it holds the folder weakly, or the two would keep each other.
    env.profile.ns()->SetPickFolderHandler([folder = std::weak_ptr(projects)] { return folder.lock(); });
    DialogAnswerer boxes;
    boxes.dialog<dlgArchive>([&](dlgArchive& d) {
        UserInput::Click(d.cmdSelectArchiveFolder);
        UserInput::Click(d.cmdSelectFolder);
        UserInput::Type(d.txtArchiveName, "Mail yyyy");
        d.dtArchiveBefore->setDate(QDate(2007, 2, 3));
        // A click toggles the box, so its starting state is asserted first: checked here, hence
        // unchecked after the click and "false" in the registry. The only-e-mail box below goes
        // the other way.
        ASSERT_TRUE(d.chkIncludeSubfolders->isChecked());
        UserInput::Click(d.chkIncludeSubfolders);
        ASSERT_FALSE(d.chkOnlyEmail->isChecked());
        UserInput::Click(d.chkOnlyEmail);
        UserInput::Click(d.optArchiveToSingleFile);
        UserInput::Click(d.OKButton);
    });
    // The path picker opens from inside the handler above, when cmdSelectFolder is clicked, so its
    // answer too must be registered before ShowModal is called.
    boxes.dialog<frmChoosePath>([&](frmChoosePath& f) {
        f.SetDirectoryPath(chosenDirectory);
        UserInput::Click(f.Command1);
    });
    dlgArchive dialog;
    dialog.ShowModal();
    EXPECT_FALSE(dialog.Cancelled);
    EXPECT_EQ(setting("Root Folder"), "\\\\Personal Folders\\Inbox\\Projects");
    EXPECT_EQ(setting("Filename"), "Mail yyyy");
    EXPECT_EQ(setting("Folder"), chosenDirectory);
    // The date is kept day first: 3 February 2007 becomes 03/02/2007.
    EXPECT_EQ(setting("Before Date"), "03/02/2007");
    EXPECT_EQ(setting("Include Subfolders"), "false");
    // The single-file choice leaves "false" here, the same value a by-year choice would leave,
    // which is why the next opening shows by year.
    EXPECT_EQ(setting("By Month"), "false");
    EXPECT_EQ(setting("Only Email"), "<missing>");

    // Opened again: the saved choices, by year in place of the single file.
    boxes.dialog<dlgArchive>([&](dlgArchive& d) {
        EXPECT_EQ(d.txtArchiveFolder->text(), "\\\\Personal Folders\\Inbox\\Projects");
        EXPECT_EQ(d.dtArchiveBefore->date(), QDate(2007, 2, 3));
        EXPECT_FALSE(d.chkIncludeSubfolders->isChecked());
        EXPECT_FALSE(d.chkOnlyEmail->isChecked());
        EXPECT_TRUE(d.OptArchiveByYear->isChecked());
        UserInput::Click(d.OptArchiveByMonth);
        UserInput::Click(d.OKButton);
    });
    dlgArchive again;
    again.ShowModal();
    EXPECT_EQ(setting("By Month"), "true");
}

// The control of the dialog that holds the focus (a date box's inner field counts as the box).
QString FocusedControl(QDialog& d)
{
    for (QWidget* w = QApplication::focusWidget(); w && w != &d; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            return w->objectName();
    return "<none>";
}

// Tab stops at the checked option of the three (an option group is one stop) and walks the date
// box's fields before it leaves it.
TEST_F(ArchiveDialogTest, TabWalksTheControlsInTheirNumberedOrder)
{
    DialogAnswerer boxes;
    boxes.dialog<dlgArchive>([](dlgArchive& d) {
        d.activateWindow();
        // Qt reports a focused widget only while the window is active; without this wait
        // focusWidget could be null and the key presses below would have no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.OptArchiveByYear->setFocus();
        QStringList walked{FocusedControl(d)};
        // With one entry the first and last names are the same, so the size test lets the first
        // step through. After that the loop ends when the starting control comes round again, and
        // 30 presses is the cap should the focus get stuck or never return.
        for (int i = 0; i < 30 && (walked.size() == 1 || walked.last() != walked.first()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // A Tab that only moves between day, month and year leaves the same control focused,
            // so the date box is listed once however many presses it takes.
            if (FocusedControl(d) != walked.last())
                walked << FocusedControl(d);
        }
        EXPECT_EQ(walked, (QStringList{"OptArchiveByYear", "txtArchiveToFolder", "cmdSelectFolder", "txtArchiveName",
                                       "dtArchiveBefore", "cmdSelectArchiveFolder", "txtArchiveFolder",
                                       "chkIncludeSubfolders", "chkOnlyEmail", "OKButton", "CancelButton",
                                       "OptArchiveByYear"}));
        UserInput::Click(d.CancelButton);
    });
    dlgArchive dialog;
    dialog.ShowModal();
    EXPECT_TRUE(dialog.Cancelled);
}

TEST_F(ArchiveDialogTest, TheDateShowsInTheUsersShortForm)
{
    // A default-constructed QLocale is a copy of the current default. That default holds for the
    // whole process, so it is put back at the end for the tests that follow.
    const QLocale saved;
    // Day and month are both valid either way round, so a wrong reading shows: taken month first
    // this would be 2 March, and the American case would display 3/2/07 instead of 2/3/07.
    WriteSetting("Archive", "Before Date", "03/02/2007");
    const struct
    {
        QLocale locale;
        const char* shown;
    } cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "2/3/07"},
                 {QLocale(QLocale::German, QLocale::Germany), "03.02.07"},
                 {QLocale(QLocale::English, QLocale::UnitedKingdom), "03/02/2007"}};
    for (const auto& c : cases) {
        // The default is switched before the dialog is built further down, and each pass builds a
        // new dialog, so each one starts under its own locale.
        QLocale::setDefault(c.locale);
        DialogAnswerer boxes;
        boxes.dialog<dlgArchive>([&](dlgArchive& d) {
            EXPECT_EQ(d.dtArchiveBefore->displayFormat(), c.locale.dateFormat(QLocale::ShortFormat));
            EXPECT_EQ(d.dtArchiveBefore->text(), c.shown) << c.locale.name().toStdString();
            EXPECT_EQ(d.dtArchiveBefore->date(), QDate(2007, 2, 3));
            // A year typed in two digits keeps the century shown.
            d.dtArchiveBefore->setFocus();
            // With the year section selected, the typed digits replace the year alone; 3 February
            // has to survive the typing.
            d.dtArchiveBefore->setSelectedSection(QDateTimeEdit::YearSection);
            // As many digits are typed as the format shows. In the two-digit forms "09" typed over
            // 2007 must give 2009, not 1909.
            QTest::keyClicks(d.dtArchiveBefore, c.locale.dateFormat(QLocale::ShortFormat).contains("yyyy") ? "2009" : "09");
            EXPECT_EQ(d.dtArchiveBefore->date(), QDate(2009, 2, 3)) << c.locale.name().toStdString();
            if (c.locale.country() == QLocale::Germany)
                SaveScreenshot(&d, "dlgArchive-de");
            UserInput::Click(d.CancelButton);
        });
        dlgArchive dialog;
        dialog.ShowModal();
    }
    QLocale::setDefault(saved);
}

TEST_F(ArchiveDialogTest, TheArchiveObjectRunsWithTheDialogsChoices)
{
    // Both mails are dated 5 November 2006, before the cut-off of 1 January 2007 set below, so
    // both are due for archiving. One lies in the chosen root folder and the other in a subfolder
    // of it.
    TestProfile::Mail m;
    m.subject = "Old";
    m.received = QDateTime(QDate(2006, 11, 5), QTime(8, 0));
    env.profile.addMail(env.profile.folder("Inbox\\Projects"), m);
    m.subject = "Old in the root";
    env.profile.addMail(env.profile.inbox(), m);
    // Built after the mails are added, so that the cache covers the Projects folder as well.
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    // Neither level of this path exists yet; the run has to create both.
    const QString target = env.home.path("to be made/archives");
    classArchiveMail archive;

    DialogAnswerer boxes;
    // The first opening is cancelled: no run starts and no folders are listed. The same archive
    // object is then used again, so a cancelled start must not block a later one.
    boxes.dialog<dlgArchive>([](dlgArchive& d) { UserInput::Click(d.CancelButton); });
    archive.Archive(true);
    EXPECT_FALSE(archive.Running());
    EXPECT_TRUE(archive.FolderList().isEmpty());

    boxes.dialog<dlgArchive>([&](dlgArchive& d) {
        UserInput::Type(d.txtArchiveFolder, "\\\\Personal Folders\\Inbox");
        UserInput::Type(d.txtArchiveToFolder, target);
        d.dtArchiveBefore->setDate(QDate(2007, 1, 1));
        UserInput::Click(d.OptArchiveByYear);
        UserInput::Click(d.OKButton);
    });
    archive.Archive(true);
    EXPECT_TRUE(archive.Running());
    EXPECT_TRUE(QDir(target).exists());
    // Include subfolders is checked by default and was not touched, so Projects is listed after
    // its parent.
    EXPECT_EQ(archive.FolderList(), (QStringList{"\\\\Personal Folders\\Inbox", "\\\\Personal Folders\\Inbox\\Projects"}));
    EXPECT_TRUE(archive.SplitByYear());
    EXPECT_FALSE(archive.SplitByMonth());
    // The closing message appears inside the loop below, so its answer is registered before the
    // loop starts.
    boxes.messageBox(vbOK).titled("Finished");
    // Calls the timer's routine directly, step after step, until the run reports its end; no event
    // loop or waiting is needed.
    while (archive.Running())
        archive.ArchiveTimerSub();
    // By year, the default name Archive.pst and a mail of 2006 give the store Archive-2006, in
    // which the mail keeps its folder path.
    EXPECT_EQ(TestProfile::subjects(env.engine().ostFolderCache()->OpenMappedFolder("\\\\Archive-2006\\Inbox\\Projects")),
              QStringList{"Old"});
    // The root's own items go too: subfolders are included, not put in the root's place.
    EXPECT_EQ(TestProfile::subjects(env.engine().ostFolderCache()->OpenMappedFolder("\\\\Archive-2006\\Inbox")),
              QStringList{"Old in the root"});
}

// A name typed in the dialog that is not a file name alone is refused on Archive: the dialog stays
// open with the name selected, and once mended the run starts with it.
TEST_F(ArchiveDialogTest, ArchiveRefusesANameThatIsAPathAndKeepsTheDialogOpen)
{
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    const QString target = env.home.path("archives");
    classArchiveMail archive;
    DialogAnswerer boxes;
    bool stayedOpen = false;
    QString selected;
    boxes.dialog<dlgArchive>([&](dlgArchive& d) {
        UserInput::Type(d.txtArchiveFolder, "\\\\Personal Folders\\Inbox");
        UserInput::Type(d.txtArchiveToFolder, target);
        UserInput::Type(d.txtArchiveName, "../escape/Arch-yyyy");
        UserInput::Click(d.OKButton);
        // The click returns once the message box has been answered. A result of 0 together with a
        // visible window shows that the dialog was not ended in between.
        stayedOpen = d.isVisible() && d.result() == 0;
        selected = d.txtArchiveName->selectedText();
        // Typed without clearing the field first: the refused name is selected, so the keys
        // replace it. Without the selection they would be added to the old text and the name would
        // be refused again.
        QTest::keyClicks(d.txtArchiveName, "Arch-yyyy");
        UserInput::Click(d.OKButton);
    });
    // Answers the refusal caused by the first click; the second click, with the mended name, is
    // expected to go through without a message.
    boxes.messageBox(vbOK).titled("Archive file name").containing("file name only");
    archive.Archive(true);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(selected, "../escape/Arch-yyyy");
    EXPECT_TRUE(archive.Running());
    EXPECT_EQ(archive.FileName(), "Arch-yyyy");
    EXPECT_EQ(setting("Filename"), "Arch-yyyy");
    // The run is still under way, so it is stopped before the archive object and the fixture are
    // destroyed.
    archive.Cancel();
}

// Ended as accepted from outside (not by its button) with a name it refuses: the window is closed
// unaccepted, and no run starts.
TEST_F(ArchiveDialogTest, AnAcceptedEndWithARefusedNameStartsNothing)
{
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    classArchiveMail archive;
    DialogAnswerer boxes;
    boxes.dialog<dlgArchive>([&](dlgArchive& d) {
        // Only the edit fields are filled; the handler then returns Accepted as the dialog's
        // result, so the end reaches the dialog through done and not through OKButton.
        d.txtArchiveToFolder->setText(env.home.path("archives"));
        d.txtArchiveName->setText("../escape/Arch-yyyy");
        return QDialog::Accepted;
    });
    boxes.messageBox(vbOK).titled("Archive file name");
    archive.Archive(true);
    // The requested result was Accepted, yet the refused name must win: no run, and nothing
    // written to the registry.
    EXPECT_FALSE(archive.Running());
    EXPECT_EQ(setting("Filename"), "<missing>");
}

}  // namespace
