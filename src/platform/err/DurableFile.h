#pragma once
#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The steps of a write that must outlast a power cut. A file's bytes are on the disk only once the
// file is synced, and a rename or a new name only once the folder that holds it is synced; until
// then a power cut may leave a file empty or cut short, or the old name in place. Each step answers
// 0, or the errno of its failure.
namespace Err {

// Syncs an open file's data and size (path names it for the tests' watcher).
int SyncFile(int fd, const QString& path);
// Syncs the file at path: opened, synced and closed.
int SyncFile(const QString& path);
// Syncs a folder's entries: the renames and new files in it are then on the disk.
int SyncFolder(const QString& folder);
// Renames from over to, then syncs the folder of to. A failed rename changes nothing; after a failed
// folder sync the new file is in place but perhaps not yet on the disk.
int RenameDurably(const QString& from, const QString& to);
// Puts bytes in place of the file at path so that a crash, a full disk, a failed sync or a power cut
// leaves the old file or the new one, whole: a temporary file beside it is written and synced, then
// renamed over it, and the folder synced. A symbolic link is followed: the file it names is
// replaced, and the link stays. A file there keeps its permissions; a new one gets
// newFileMode, less the umask (by default read and write for all). On a failure before the
// rename the old file is untouched and no temporary file is left.
int WriteFileDurably(const QString& path, const QByteArray& bytes, mode_t newFileMode = mode_t(-1));
// The errno as one short sentence ("the disk is full").
QString DescribeFileError(int error);

// What tests see of these steps, to fail a sync or to work out what a power cut would leave.
class DurableFileWatcher
{
public:
    virtual ~DurableFileWatcher() = default;
    // Before a file or folder is synced: an errno makes that sync fail as the disk's would.
    virtual int syncing(const QString& path) = 0;
    // A file or folder synced, and a rename done (from is gone, to holds what it held).
    virtual void synced(const QString& path) = 0;
    virtual void renamed(const QString& from, const QString& to) = 0;
};
// Puts a watcher in for the whole process (null takes it out again); for tests.
void SetDurableFileWatcher(DurableFileWatcher* watcher);

}  // namespace Err
