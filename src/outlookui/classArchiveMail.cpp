/*
 * Runs an archive as a series of short slices on the shared timer. Archive checks the settings,
 * lists the folders and arms the timer; each slice then carries on from m_folderPos and m_itemPos,
 * hands items to ArchiveItem, writes the held moves and either arms the timer again or ends the
 * run. A menu click during a run only sets m_cancelRequested, which the slice reads between items.
 * Folders and items that had to stay are collected on the way and named in the final message.
 */
#include "outlookui/classArchiveMail.h"

#include <QFileInfo>

#include "core/ErrorTrap.h"
#include "core/FileHandler.h"
#include "core/modWindowHelpers.h"
#include "engine/modEngineGlobals.h"
#include "outlookui/dlgArchive.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/win/Modal.h"
#include "platform/win/TickCount.h"
#include "store/clsFolderCache.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>

namespace {

constexpr uint32_t kSliceMilliseconds = 500;
constexpr int kPauseMilliseconds = 250;
// Moves held for one write: enough to share its syncs, few enough that the write stays within
// the slice.
constexpr size_t kMovesWrittenTogether = 256;
// The items a final message names at most; the rest are counted.
constexpr int kItemsNamed = 10;

const QString kCaptionIdle = QStringLiteral("Archive...");
const QString kCaptionRunning = QStringLiteral("Cancel archiving");
const QString kCaptionCancelling = QStringLiteral("Cancelling archive...");

Outlook::MAPIFolderPtr OpenMapped(const QString& path)
{
    clsFolderCache* folders = EngineFolderCache();
    if (!folders) {
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("No folder cache"));
        return nullptr;
    }
    return folders->OpenMappedFolder(path);
}

// A mail folder by its container class (a folder of no class holds mail).
bool IsMailFolderClass(const QString& containerClass)
{
    // Matching the beginning lets derived classes through as well: "IPF.Note.Custom" counts as
    // mail, "IPF.Contact" does not.
    return containerClass.isEmpty() || containerClass.startsWith(QLatin1String("IPF.Note"), Qt::CaseInsensitive);
}

}  // namespace

classArchiveMail::classArchiveMail() = default;

classArchiveMail::~classArchiveMail()
{
    // The timer and gCurrentArchive are globals that can outlive this object, so both are let go
    // here. The pointer is cleared only when it is this object's, since another run may have taken
    // its place.
    if (gArchiveTimer)
        gArchiveTimer->stop();
    m_cancelRequested = true;
    if (gCurrentArchive == this)
        gCurrentArchive = nullptr;
}

void classArchiveMail::ArchiveMenuButton(const Outlook::CommandBarButtonPtr& Button)
{
    // Without this the old button would keep starting runs, and a button handed over twice would
    // call the slot twice per click: the first call would start a run and the second cancel it.
    if (mButtonArchive)
        disconnect(mButtonArchive.get(), nullptr, this, nullptr);
    mButtonArchive = Button;
    if (mButtonArchive)
        connect(mButtonArchive.get(), &Outlook::CommandBarButton::Click, this, &classArchiveMail::mButtonArchive_Click);
}

void classArchiveMail::SetCaption(const QString& caption)
{
    Err::Attempt attempt;  // a menu item that went away shows nothing
    if (mButtonArchive)
        mButtonArchive->SetCaption(caption);
}

void classArchiveMail::mButtonArchive_Click(Outlook::CommandBarButtonPtr, bool&) { ArchiveCommand(); }

void classArchiveMail::ArchiveCommand()
{
    // m_running stays set until a slice has seen the request and ended the run, so further clicks
    // until then only repeat the request.
    if (m_running) {
        m_cancelRequested = true;
        SetCaption(kCaptionCancelling);
        return;
    }
    Archive(true);
}

void classArchiveMail::Archive(bool ShowOptions)
{
    Err::Attempt guard;
    QString folderText = m_rootFolder ? m_rootFolder->FolderPath() : QString();
    if (ShowOptions) {
        LogLine(QStringLiteral("ArchiveMail->Archive: Show archive options"), 5);
        dlgArchive options;
        options.ShowModal();
        LogLine(QStringLiteral("ArchiveMail->Archive: Archive options given"), 5);
        // Nothing has been read from the dialog yet, so cancelling it leaves the properties of the
        // last run as they were.
        if (options.Cancelled)
            return;
        LogLine(QStringLiteral("ArchiveMail->Archive: Read archive options"), 5);
        folderText = options.txtArchiveFolder->text();
        m_targetPath = options.txtArchiveToFolder->text();
        m_rootFolder = OpenMapped(folderText);
        m_fileName = options.txtArchiveName->text();
        // The cut-off is midnight at the start of the chosen day. With 1 March chosen, an item of
        // 23:59 the evening before goes and one of 1 March 00:00 stays.
        m_before = QDateTime(options.dtArchiveBefore->date(), QTime(0, 0));
        m_byMonth = options.OptArchiveByMonth->isChecked();
        m_includeSubfolders = options.chkIncludeSubfolders->isChecked();
        m_byYear = options.OptArchiveByYear->isChecked();
        m_onlyEmail = options.chkOnlyEmail->isChecked();
        LogLine(QStringLiteral("ArchiveMail->Archive: Unload options form"), 5);
    }
    LogPendingError(QStringLiteral("ArchiveMail->Archive"));

    if (!m_rootFolder) {
        LogLine(QStringLiteral("Couldn't access source folder for archiving: ") + folderText, 0);
        MsgBox(QStringLiteral("Can't archive, cannot open source folder :\r\n\r\n") + folderText, vbExclamation,
               QStringLiteral("Archive failed"));
        return;
    }
    if (m_targetPath.isEmpty() || !QFileInfo(m_targetPath).isDir()) {
        LogLine(QStringLiteral("ArchiveMail->Archive: Build target path"), 5);
        if (!m_targetPath.isEmpty())
            EnsureFolderExists(m_targetPath);
        // The directory is looked for again after the attempt to make it, so a failed creation and
        // an empty path end in the same message.
        if (m_targetPath.isEmpty() || !QFileInfo(m_targetPath).isDir()) {
            LogLine(QStringLiteral("Couldn't create/locate archive target folder: ") + m_targetPath, 0);
            MsgBox(QStringLiteral("Can't archive, cannot find or create target folder:\r\n\r\n") + m_targetPath,
                   vbExclamation, QStringLiteral("Archive failed"));
            return;
        }
    }
    // Checked here as well as by any dialog, because a run without options takes its name straight
    // from SetFileName.
    if (const QString why = FileNameProblem(m_fileName); !why.isEmpty()) {
        LogLine(QStringLiteral("Archive file name refused: ") + m_fileName, 0);
        MsgBox(QStringLiteral("Can't archive, the archive file name cannot be used:\r\n\r\n") + m_fileName
                   + QStringLiteral("\r\n\r\n") + why,
               vbExclamation, QStringLiteral("Archive failed"));
        return;
    }
    // This has to come before m_running is set: without a timer no slice would ever come to clear
    // it.
    if (!gArchiveTimer) {
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("The archive timer is not available"));
        LogPendingError(QStringLiteral("ArchiveMail->Archive"));
        return;
    }

    m_running = true;
    SetCaption(kCaptionRunning);
    LogLine(QStringLiteral("ArchiveMail->Archive: Build folder list"), 5);
    BuildArchiveArray();
    LogLine(QStringLiteral("ArchiveMail->Archive: Folder list built"), 5);
    // One before the first index: the first slice sees this value, resets its position and steps
    // on to folder 0.
    m_folderPos = kNotStarted;
    m_cancelRequested = false;
    m_itemsLeft.clear();
    LogLine(QStringLiteral("ArchiveMail->Archive: Set archive object reference"), 5);
    gCurrentArchive = this;
    LogLine(QStringLiteral("ArchiveMail->Archive Timer Started"), 0);
    ArmTimer();
}

// ArchiveTimerSub stops the timer when it begins and calls this when it is done, so the pause is
// counted from the end of a slice, however long its last item took.
void classArchiveMail::ArmTimer()
{
    if (!gArchiveTimer)
        return;
    gArchiveTimer->setSingleShot(false);
    gArchiveTimer->setInterval(kPauseMilliseconds);
    gArchiveTimer->start();
}

void classArchiveMail::BuildArchiveArray()
{
    Err::Attempt guard;
    m_folders.clear();
    m_foldersLeft.clear();
    PMapiWrapper helper;
    helper.Initialize();
    // The root folder comes first, then (with subfolders) every folder below it, each by its full
    // path under the root's own path. "Include subfolders" adds the folders below to the root's
    // own items: the helper's table lists only the folders below, and a run of the Inbox with its
    // subfolders that left the Inbox's own mail behind would not be the run the user asked for.
    const QString rootPath = m_rootFolder->FolderPath();
    const bool rootIsMail = IsMailFolderClass(m_rootFolder->ContainerClass());
    // A root that is not a mail folder is left out of an only-e-mail run, but the folders below it
    // are still looked at.
    if (!m_onlyEmail || rootIsMail)
        m_folders.append(rootPath);
    if (m_includeSubfolders) {
        LogLine(QStringLiteral("ArchiveMail->BuildArchiveArray: Enumerate folders"), 5);
        // Starts empty: the helper leaves the table as it was when there is no folder below.
        FolderTreeTable table;
        helper.GetFolderTree(m_rootFolder, table);
        LogLine(QStringLiteral("ArchiveMail->BuildArchiveArray: Process folders"), 5);
        // A folder whose name is empty or holds "\" cannot be named by a path, nor can any folder
        // below it: they stay where they are, and the final message names them.
        QList<bool> unreachable(table.size(), false);
        for (qsizetype i = 0; i < table.size(); ++i) {
            const FolderTreeRow& row = table[i];
            // One forward pass is enough when a parent's row precedes its children's, as its mark
            // is then already set. The range test also keeps a negative index, a row without a
            // parent row, away from the list.
            const bool parentUnreachable = row.ParentIndex >= 0 && row.ParentIndex < i && unreachable[row.ParentIndex];
            if (parentUnreachable || row.Name.isEmpty() || row.Name.contains(QLatin1Char('\\'))) {
                unreachable[i] = true;
                // Only the topmost unreachable folder is noted; those below it are skipped without
                // an entry of their own.
                if (!parentUnreachable && (!m_onlyEmail || IsMailFolderClass(row.ContainerClass))) {
                    // Both values go into one arg call, so a "%2" inside a folder name is not
                    // taken for a placeholder.
                    m_foldersLeft.append(QStringLiteral("\"%1\" (in %2)").arg(row.Name, rootPath + row.ParentPath));
                    LogLine(QStringLiteral("ArchiveMail->BuildArchiveArray: cannot be named by a path: ")
                                + m_foldersLeft.last(),
                            0);
                }
                continue;
            }
            // Skipped without being marked unreachable, so mail folders below a folder of another
            // kind are still added.
            if (m_onlyEmail && !IsMailFolderClass(row.ContainerClass))
                continue;
            // ParentPath is joined to the root without a separator, so it is empty or brings its
            // own: root "\\Store\Inbox", parent path "\A" and name "B" give "\\Store\Inbox\A\B".
            const QString path = rootPath + row.ParentPath + QLatin1Char('\\') + row.Name;
            m_folders.append(path);
            LogLine(QStringLiteral("ArchiveMail->BuildArchiveArray: Added ") + path, 5);
        }
    }
    helper.Uninitialize();
    SetOutlookStatusText(QString());
    LogPendingError(QStringLiteral("BuildArchiveArray"));
}

void classArchiveMail::ArchiveTimerSub()
{
    // A slice entered a second time would change m_folderPos and m_itemPos under the loop that is
    // using them.
    if (m_sliceBusy)
        return;
    LogLine(QStringLiteral("ArchiveMail->ArchiveTimerSub: Start archive process"), 5);
    m_sliceBusy = true;
    if (gArchiveTimer)
        gArchiveTimer->stop();
    const uint32_t deadline = Win::GetTickCount() + kSliceMilliseconds;
    // The signed difference stays right when the 32-bit tick count wraps. Started at 4294967040,
    // the deadline is 244; at tick 300 the difference is -56 and the slice is over.
    const auto timeLeft = [deadline] { return int32_t(deadline - Win::GetTickCount()) > 0; };

    if (m_folderPos == kNotStarted) {
        m_currentFolder.reset();
        m_itemPos = 0;
    }
    // Folder after folder, each item from the last to the first, until the slice is used up. An
    // item begun is finished even when that takes the slice past its end.
    HoldSliceWrites();
    while (timeLeft() && !m_cancelRequested) {
        // No items are left in this folder, or none has been opened yet. Opening the next one
        // takes a pass of its own, so the time and the cancel request are tested between empty
        // folders too.
        if (m_itemPos < 1) {
            if (m_folderPos + 1 >= m_folders.size())
                break;
            Err::Attempt open;  // a folder that cannot be opened has no items
            // Advanced before the folder is opened, so one that fails is passed over instead of
            // being tried again for ever.
            ++m_folderPos;
            const QString path = m_folders[m_folderPos];
            LogLine(QStringLiteral("ArchiveTimerSub: ") + path, 4);
            m_currentFolder = OpenMapped(path);
            const Outlook::ItemsPtr items = m_currentFolder ? m_currentFolder->Items() : nullptr;
            // Positions count from 1, and going down from the last keeps them valid: with three
            // items, moving number 3 leaves 1 and 2 in place, while going up would skip the item
            // that slides into a freed position.
            m_itemPos = items ? items->Count() : 0;
            if (m_currentFolder)
                SetOutlookStatusText(QStringLiteral("Archiving ") + m_currentFolder->Name());
            LogPendingError(QStringLiteral("ArchiveTimerSub"));
            continue;
        }
        {
            Err::Attempt one;
            // m_currentFolder is set here, because m_itemPos rises above zero only when a folder
            // was opened and its items counted.
            const Outlook::ItemsPtr items = m_currentFolder->Items();
            const Outlook::ItemPtr item = items ? items->Item(m_itemPos) : nullptr;
            if (item) {
                LogLine(QStringLiteral("ArchiveTimerSub: processing ") + item->TypeName(), 5);
                ArchiveItem(item);
            }
            // A slice that moves 600 items writes 256, then 256, and leaves 88 for the write after
            // the loop. A new hold is opened at once so that the next moves are gathered too.
            if (m_heldMoves.size() >= kMovesWrittenTogether) {
                WriteSliceHeld();
                HoldSliceWrites();
            }
            LogPendingError(QStringLiteral("ArchiveTimerSub"));
        }
        // Counts down whether the item went, stayed or failed, so no item can stall the run.
        --m_itemPos;
    }
    // Must come before the end is reported: a failed write adds its items to m_itemsLeft, which
    // CompletedText reads. It also keeps moves from staying held during the pause.
    WriteSliceHeld();

    // With three folders the run ends at m_folderPos 2 with no item left. An empty folder list
    // ends it in the first slice, as -1 + 1 already reaches the size 0.
    const bool finished = m_cancelRequested || (m_itemPos < 1 && m_folderPos + 1 >= m_folders.size());
    if (finished) {
        SetOutlookStatusText(QString());
        if (!m_cancelRequested)
            MsgBox(CompletedText(), vbInformation, QStringLiteral("Finished"));
        else
            MsgBox(QStringLiteral("Archiving operation cancelled."), vbInformation, QStringLiteral("Cancelled"));
        // Cleared after the message box returns, so a menu click that arrives while it is open
        // takes the cancel branch instead of starting another run.
        m_running = false;
        m_currentFolder.reset();
        SetCaption(kCaptionIdle);
    } else {
        ArmTimer();
    }
    m_sliceBusy = false;
}

// Names at most kItemsNamed entries of each list: 13 items left give ten names and "... and 3
// more".
QString classArchiveMail::CompletedText() const
{
    QString text = QStringLiteral("Archiving has completed.");
    if (!m_foldersLeft.isEmpty()) {
        text += QStringLiteral("\r\n\r\n%1 folder(s) were not archived, nor the folders below them: a folder name "
                               "that is empty or holds \"\\\" cannot be written as a path:")
                    .arg(m_foldersLeft.size());
        for (qsizetype i = 0; i < m_foldersLeft.size() && i < kItemsNamed; ++i)
            text += QStringLiteral("\r\n") + m_foldersLeft[i];
        if (m_foldersLeft.size() > kItemsNamed)
            text += QStringLiteral("\r\n... and %1 more (see the log)").arg(m_foldersLeft.size() - kItemsNamed);
    }
    if (m_itemsLeft.isEmpty())
        return text;
    text += QStringLiteral("\r\n\r\n%1 item(s) could not be archived and stay where they were:").arg(m_itemsLeft.size());
    for (qsizetype i = 0; i < m_itemsLeft.size() && i < kItemsNamed; ++i)
        text += QStringLiteral("\r\n") + m_itemsLeft[i];
    if (m_itemsLeft.size() > kItemsNamed)
        text += QStringLiteral("\r\n... and %1 more (see the log)").arg(m_itemsLeft.size() - kItemsNamed);
    return text;
}

// Reads the name from the item now; a caller whose item may have moved since passes the name it
// saved earlier to the other overload.
void classArchiveMail::NoteLeft(const Outlook::ItemPtr& item, const QString& why, bool listed)
{
    NoteLeft(ItemName(item), why, listed);
}

void classArchiveMail::NoteLeft(const QString& name, const QString& why, bool listed)
{
    // Items without a date come with listed false: they appear in the log but not among the
    // failures in the final message.
    if (listed)
        m_itemsLeft.append(name);
    LogLine(QStringLiteral("ArchiveItem: ") + name + QStringLiteral(" stays: ") + why, 0);
}

// Names the folder the item is in at the time of the call, so ArchiveItem asks before it moves the
// item. The item must not be null; a missing parent leaves the brackets empty.
QString classArchiveMail::ItemName(const Outlook::ItemPtr& item)
{
    Err::Attempt attempt;
    const Outlook::MAPIFolderPtr parent = item->Parent();
    return QStringLiteral("\"%1\" (%2)").arg(item->Subject(), parent ? parent->FolderPath() : QString());
}

void classArchiveMail::Cancel()
{
    if (!m_running)
        return;
    m_cancelRequested = true;
    // With the timer stopped between slices, no later slice comes to show the message that ends a
    // run cancelled from the menu.
    if (gArchiveTimer)
        gArchiveTimer->stop();
}
