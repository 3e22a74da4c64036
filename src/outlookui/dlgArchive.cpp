/*
 * Asks for the choices of a mail archiving run: the source folder, the archive's file name and
 * path, the cut-off date and how to split the files. ShowModal fills the controls from the stored
 * settings, runs the window and leaves the outcome in Cancelled for the caller. Acceptance passes
 * through done, which checks the file name and stores the settings before the window may close; a
 * cancelled run stores nothing. While the window is up it is owned by Outlook's window, and
 * hideEvent gives the former owner back.
 */
#include "outlookui/dlgArchive.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

#include "controls/frmChoosePath.h"
#include "core/modAPI.h"
#include "core/modWindowHelpers.h"
#include "core/modConvert.h"
#include "core/modGlobals.h"
#include "core/modRegistrySettings.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/ButtonPictures.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Clock.h"
#include "platform/win/Modal.h"
#include "platform/win/modTwips.h"

namespace {

// Form_Load and SaveSettings both use this section, and the value names they use in it must stay
// the same on both sides, or a saved choice is not found again.
const QString kSection = QStringLiteral("Archive");

// Returns the widget with its own type, so a control can be created, placed and assigned to its
// member in one expression.
template <class Widget>
Widget* Place(Widget* widget, const char* name, const QRect& place, const QString& tip = {})
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    if (!tip.isEmpty())
        widget->setToolTip(tip);
    return widget;
}

QPushButton* PictureButton(const char* name, const QIcon& picture, const QRect& place, QWidget* parent)
{
    auto* button = Place(new QPushButton(parent), name, place);
    button->setIcon(picture);
    button->setIconSize(QSize(24, 24));
    // Keeps Enter in a text box from pressing the button, as a QDialog would otherwise make it
    // auto-default.
    button->setAutoDefault(false);
    return button;
}

// The default store's top folder: the folder above the Inbox.
QString DefaultRootFolder()
{
    // Covers the whole chain below. If a step yields null the following ones are skipped, and the
    // result is empty text.
    Err::Attempt attempt;
    const Outlook::NameSpacePtr ns = gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : nullptr;
    const Outlook::MAPIFolderPtr inbox = ns ? ns->GetDefaultFolder(Outlook::olFolderInbox) : nullptr;
    const Outlook::MAPIFolderPtr top = inbox ? inbox->Parent() : nullptr;
    return top ? top->FolderPath() : QString();
}

}  // namespace

dlgArchive::dlgArchive(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgArchive"));
    setWindowTitle(QStringLiteral("Archive Mail"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips(6030), Twips(4695));
    ApplyFormFont(this);

    // Controls in a frame are its children, so their positions count from the frame's corner:
    // Label1 at 120, 400 lies at 240, 1600 in the dialog.
    Frame1 = Place(new QGroupBox(QStringLiteral("Archive file"), this), "Frame1", TwipsRect(120, 1200, 4455, 1455));
    Label1 = Place(new QLabel(QStringLiteral("Name:"), Frame1), "Label1", TwipsRect(120, 400, 735, 255));
    txtArchiveName = Place(new QLineEdit(Frame1), "txtArchiveName", TwipsRect(720, 360, 3615, 285),
                           QStringLiteral("Enter name for the archive file.  You can include date formatting variables "
                                          "(mmmm, mmm, mm, yyyy, yy)"));
    Label2 = Place(new QLabel(QStringLiteral("Path:"), Frame1), "Label2", TwipsRect(120, 720, 855, 255));
    txtArchiveToFolder = Place(new QLineEdit(Frame1), "txtArchiveToFolder", TwipsRect(120, 960, 3855, 285),
                               QStringLiteral("Select path in which to save archived mail"));
    cmdSelectFolder = PictureButton("cmdSelectFolder", DirectoryPicture(), TwipsRect(3960, 915, 375, 375), Frame1);

    Frame2 = Place(new QGroupBox(QStringLiteral("Archive Options"), this), "Frame2", TwipsRect(120, 2760, 4455, 1815));
    Label3 = Place(new QLabel(QStringLiteral("Archive mail dated before:"), Frame2), "Label3", TwipsRect(120, 330, 1935, 255));
    dtArchiveBefore = Place(new QDateEdit(Frame2), "dtArchiveBefore", TwipsRect(2280, 285, 1695, 330),
                            QStringLiteral("Mail before this date will be moved to relevant archive file"));
    dtArchiveBefore->setCalendarPopup(true);
    // The user's short date, as the system's date picker shows it.
    dtArchiveBefore->setDisplayFormat(dtArchiveBefore->locale().dateFormat(QLocale::ShortFormat));
    // The three options share Frame2 as parent, which makes Qt treat them as one group: checking
    // one unchecks the others.
    optArchiveToSingleFile = Place(new QRadioButton(QStringLiteral("Archive to single file"), Frame2),
                                   "optArchiveToSingleFile", TwipsRect(240, 720, 2055, 255));
    OptArchiveByYear = Place(new QRadioButton(QStringLiteral("Archive to separate file for each year"), Frame2),
                             "OptArchiveByYear", TwipsRect(240, 1080, 3135, 255),
                             QStringLiteral("A new archive file will be created for each year"));
    OptArchiveByMonth = Place(new QRadioButton(QStringLiteral("Archive to separate file for each month"), Frame2),
                              "OptArchiveByMonth", TwipsRect(240, 1440, 3255, 255),
                              QStringLiteral("A new archive file will be created per month"));

    OKButton = Place(new QPushButton(QStringLiteral("&Archive"), this), "OKButton", TwipsRect(4680, 240, 1215, 375));
    CancelButton = Place(new QPushButton(QStringLiteral("&Cancel"), this), "CancelButton", TwipsRect(4680, 720, 1215, 375));
    OKButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);

    Frame3 = Place(new QGroupBox(QStringLiteral("Archive folder"), this), "Frame3", TwipsRect(120, 120, 4455, 975));
    cmdSelectArchiveFolder = PictureButton("cmdSelectArchiveFolder", MailFolderPicture(), TwipsRect(3960, 240, 375, 375), Frame3);
    txtArchiveFolder = Place(new QLineEdit(Frame3), "txtArchiveFolder", TwipsRect(120, 285, 3855, 285),
                             QStringLiteral("Select the folder from which to archive"));
    chkIncludeSubfolders = Place(new QCheckBox(QStringLiteral("Include subfolders"), Frame3), "chkIncludeSubfolders",
                                 TwipsRect(240, 600, 1695, 255));
    chkOnlyEmail = Place(new QCheckBox(QStringLiteral("Only archive email"), Frame3), "chkOnlyEmail", TwipsRect(2040, 600, 1815, 255),
                         QStringLiteral("If not selected, other folders (such as calendar and notes) are also archived."));

    // The tab order the numbers give: Frame1, Frame2, the year and month options, the path and
    // its button, the name, the date, then the folder frame's controls, the single-file option
    // and the two buttons.
    const QList<QWidget*> order{OptArchiveByYear, OptArchiveByMonth, txtArchiveToFolder, cmdSelectFolder,
                                txtArchiveName, dtArchiveBefore, cmdSelectArchiveFolder, txtArchiveFolder,
                                chkIncludeSubfolders, chkOnlyEmail, optArchiveToSingleFile, OKButton, CancelButton};
    // Each call links a control to the one before it, so the loop starts at 1; 13 controls make 12
    // links.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(cmdSelectArchiveFolder, &QPushButton::clicked, this, &dlgArchive::cmdSelectArchiveFolder_Click);
    connect(cmdSelectFolder, &QPushButton::clicked, this, &dlgArchive::cmdSelectFolder_Click);
    connect(OKButton, &QPushButton::clicked, this, &dlgArchive::OKButton_Click);
    // reject also arrives in done, but with Rejected, and so passes by the name check and the
    // saving.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs at each ShowModal, so the stored values it reads replace edits left over from a showing
// that was cancelled.
void dlgArchive::Form_Load()
{
    // Kept for hideEvent, which hands it back when the window goes.
    m_previousOwner = SetFormOwnerToOutlook(this);
    Err::Attempt attempt;  // a setting that cannot be read keeps its default
    // The default is an argument and is worked out before the call, so Outlook is asked for the
    // folder even when a setting is stored.
    txtArchiveFolder->setText(ReadSetting(kSection, QStringLiteral("Root Folder"), DefaultRootFolder()));
    txtArchiveName->setText(ReadSetting(kSection, QStringLiteral("Filename"), QStringLiteral("Archive.pst")));
    txtArchiveToFolder->setText(ReadSetting(kSection, QStringLiteral("Folder"), QString()));
    // Three months back from now. addMonths keeps to real dates: 31 May gives the last day of
    // February.
    const QString before = ReadSetting(kSection, QStringLiteral("Before Date"), VariantToText(Win::Now().addMonths(-3)));
    QDateTime when = TextToDateTime(before);
    // Stored text that does not read as a date gets the same three-month default.
    if (!when.isValid())
        when = Win::Now().addMonths(-3);
    // The control takes the day alone; the time of day in the default or in the stored text is
    // dropped.
    dtArchiveBefore->setDate(when.date());
    chkIncludeSubfolders->setChecked(ReadSettingBool(kSection, QStringLiteral("Include Subfolders"), true));
    // With nothing stored the flag is false, and the option for separate yearly files is checked.
    if (ReadSettingBool(kSection, QStringLiteral("By Month"), false))
        OptArchiveByMonth->setChecked(true);
    else
        OptArchiveByYear->setChecked(true);
    Cancelled = false;
}

void dlgArchive::ShowModal()
{
    Form_Load();
    // Cancel, Escape, the close box and a dialog ended from outside all leave it unaccepted.
    Cancelled = Win::RunModal(*this) != QDialog::Accepted;
}

// Hiding is common to all the ways the window can end, so the owner is put back here and not in
// the button handlers.
void dlgArchive::hideEvent(QHideEvent* event)
{
    RestoreFormOwner(this, m_previousOwner);
    // Cleared so that the old owner is not handed back a second time by a later hide.
    m_previousOwner = nullptr;
    QDialog::hideEvent(event);
}

void dlgArchive::cmdSelectArchiveFolder_Click()
{
    Err::Attempt attempt;  // a picker that fails leaves the text
    const Outlook::NameSpacePtr ns = gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : nullptr;
    // A null folder, as when nothing is picked, leaves the text as it was.
    if (const Outlook::MAPIFolderPtr folder = ns ? ns->PickFolder() : nullptr)
        txtArchiveFolder->setText(folder->FolderPath());
}

void dlgArchive::cmdSelectFolder_Click()
{
    Err::Attempt attempt;
    const QString path = frmChoosePath().GetPath(txtArchiveToFolder->text());
    // An empty path is taken as no choice and does not wipe out the path already entered.
    if (!path.isEmpty())
        txtArchiveToFolder->setText(path);
}

// accept calls the virtual done, so the name check and the saving take place in the override
// below.
void dlgArchive::OKButton_Click() { accept(); }

// Overridden because closing has to be refused for a bad file name. Returning without calling the
// base class keeps the window open and the modal run going.
void dlgArchive::done(int result)
{
    if (result == QDialog::Accepted) {
        // A name that is not a file name alone is mended here: the dialog stays open, nothing kept.
        if (const QString why = classArchiveMail::FileNameProblem(txtArchiveName->text()); !why.isEmpty()) {
            MsgBox(why, vbExclamation, QStringLiteral("Archive file name"));
            txtArchiveName->setFocus();
            // With the whole name selected, the user's next typing replaces it.
            txtArchiveName->selectAll();
            return;
        }
        // Comes after the name check, so a refused name does not reach the settings.
        SaveSettings();
    }
    QDialog::done(result);
}

void dlgArchive::SaveSettings()
{
    Err::Attempt attempt;  // a setting that cannot be written does not stop the run
    WriteSetting(kSection, QStringLiteral("Root Folder"), txtArchiveFolder->text());
    // Stored as typed: date variables such as yyyy stay in the name and are shown again at the
    // next opening.
    WriteSetting(kSection, QStringLiteral("Filename"), txtArchiveName->text());
    WriteSetting(kSection, QStringLiteral("Folder"), txtArchiveToFolder->text());
    // The control holds a day without a time, so midnight is added to make a full date and time.
    // Form_Load takes the day out again: 1 March is stored as 1 March 00:00 and comes back as 1
    // March.
    WriteSetting(kSection, QStringLiteral("Before Date"), VariantToText(QDateTime(dtArchiveBefore->date(), QTime(0, 0))));
    WriteSettingBool(kSection, QStringLiteral("Include Subfolders"), chkIncludeSubfolders->isChecked());
    WriteSettingBool(kSection, QStringLiteral("By Month"), OptArchiveByMonth->isChecked());
}
