#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "pipeline/modTimers.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/OutlookTypes.h"

// Moves items older than a cut-off date out of a folder (and, when asked, every folder below it)
// into dated mail store files in a chosen directory: one file per month, one per year, or one
// file, named from a pattern. The archive timer drives the run one slice at a time (at most
// 500 ms of work, then 250 ms for the client), so the client stays responsive.
//
// An item is written into the archive store first, read back there, and only then removed from
// its folder; any failure keeps it where it was and drops a partial copy. An item whose date
// cannot be read stays. Items left by failures are named when the run ends.
//
// The "Archive..." menu button starts a run (after the options dialog) and, while one runs,
// cancels it: "Archive..." (idle), "Cancel archiving" (running), "Cancelling archive..." (until
// the next slice ends the run).
class classArchiveMail : public QObject, public IArchiveRun
{
    Q_OBJECT

public:
    classArchiveMail();
    ~classArchiveMail() override;

    // The "Archive..." menu item: its clicks reach this object from now on.
    void ArchiveMenuButton(const Outlook::CommandBarButtonPtr& Button);

    Outlook::MAPIFolderPtr RootFolder() const { return m_rootFolder; }
    void SetRootFolder(const Outlook::MAPIFolderPtr& f) { m_rootFolder = f; }
    bool IncludeSubfolders() const { return m_includeSubfolders; }
    void SetIncludeSubfolders(bool i) { m_includeSubfolders = i; }
    // Only mail folders and mail items go.
    bool OnlyEmail() const { return m_onlyEmail; }
    void SetOnlyEmail(bool o) { m_onlyEmail = o; }
    QString TargetPath() const { return m_targetPath; }
    void SetTargetPath(const QString& t) { m_targetPath = t; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& f) { m_fileName = f; }
    QDateTime ArchiveBeforeDate() const { return m_before; }
    void SetArchiveBeforeDate(const QDateTime& d) { m_before = d; }
    bool SplitByMonth() const { return m_byMonth; }
    void SetSplitByMonth(bool b) { m_byMonth = b; }
    bool SplitByYear() const { return m_byYear; }
    void SetSplitByYear(bool b) { m_byYear = b; }

    // What a click on the "Archive..." menu item does: asks a running archive to stop, or shows
    // the options and starts a run.
    void ArchiveCommand();
    // Starts a run: with ShowOptions after the options dialog, else with the properties as they
    // stand. A source folder that cannot be opened or a target directory that cannot be made is
    // reported and starts nothing.
    void Archive(bool ShowOptions = false);
    // Stops a run at once, without a message (shut-down).
    void Cancel();
    // One slice of the current run.
    void ArchiveTimerSub() override;

    bool Running() const { return m_running; }
    // The folders the current run visits, in order.
    const QStringList& FolderList() const { return m_folders; }
    // The items the current run could not archive, "subject (folder)" each.
    const QStringList& ItemsLeft() const { return m_itemsLeft; }
    // The folders the current run leaves because no path can name them, "name" (in parent) each.
    const QStringList& FoldersLeft() const { return m_foldersLeft; }

    // Why a name given for the archive files cannot be used, or empty when it can: it must be a
    // file name alone (no folder separator, not "." or "..", not empty), so that every archive
    // file lands in the target folder.
    static QString FileNameProblem(const QString& name);
    // The store file name for an item of that date: the pattern with its month tokens (by month)
    // and year tokens (by year) replaced, ".pst" at the end.
    QString ArchiveFilename(const QDateTime& itemDate);
    // The top folder of the archive store: the open store of that display name, or the file at
    // path added to the profile. Null when it cannot be had; no store open before is renamed or
    // removed.
    Outlook::MAPIFolderPtr OpenArchiveStore(const QString& path, const QString& displayName);
    // Archives one item when it is dated before the cut-off.
    void ArchiveItem(const Outlook::ItemPtr& item);

private slots:
    void mButtonArchive_Click(Outlook::CommandBarButtonPtr Ctrl, bool& CancelDefault);

private:
    void BuildArchiveArray();
    void SetCaption(const QString& caption);
    void ArmTimer();
    // Logs an item that stays where it was, and why; with listed, the run's final message names it
    // as well (an item that should have gone: its copy or removal failed).
    void NoteLeft(const Outlook::ItemPtr& item, const QString& why, bool listed = true);
    void NoteLeft(const QString& name, const QString& why, bool listed = true);
    static QString ItemName(const Outlook::ItemPtr& item);
    // A slice's writes are held and written together, so that its moves into an archive file
    // share one synced write; the items whose moves could not be written stay and are named.
    void HoldSliceWrites();
    void WriteSliceHeld();
    QString CompletedText() const;

    Outlook::MAPIFolderPtr m_rootFolder;
    bool m_includeSubfolders = false;
    bool m_onlyEmail = false;
    QString m_targetPath;
    QString m_fileName;
    QDateTime m_before;
    bool m_byMonth = false;
    bool m_byYear = false;

    QStringList m_folders;
    static constexpr int32_t kNotStarted = -1;
    int32_t m_folderPos = kNotStarted;
    bool m_cancelRequested = false;
    bool m_running = false;
    Outlook::CommandBarButtonPtr mButtonArchive;
    bool m_sliceBusy = false;
    Outlook::MAPIFolderPtr m_currentFolder;
    int32_t m_itemPos = 0;
    QStringList m_itemsLeft;
    Outlook::NameSpacePtr m_held;
    std::vector<std::pair<Outlook::ItemPtr, QString>> m_heldMoves;  // the slice's moved items, named
    QStringList m_foldersLeft;
};
