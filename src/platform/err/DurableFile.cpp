/*
 * Gets bytes, renames and new names onto the disk in an order that survives a crash.
 * WriteFileDurably is the full sequence: a temporary file is created beside the target, written,
 * synced, closed and renamed over it, and then the folder is synced. Each fsync goes through
 * syncDescriptor, where a process-wide watcher can refuse it or take note of it. Failures come
 * back as errno values, and the thread's current error in Err is left alone.
 */
#include "platform/err/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Err {

namespace {

std::atomic<DurableFileWatcher*> g_watcher{nullptr};

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The watcher is read once, so both calls reach the same object even if another is put in
// meanwhile. A refusal returns before fsync, and synced() is called only after fsync succeeded.
int syncDescriptor(int fd, const QString& path)
{
    DurableFileWatcher* watcher = g_watcher.load();
    if (watcher) {
        if (const int refused = watcher->syncing(path))
            return refused;
    }
    if (::fsync(fd) != 0)
        return errno;
    if (watcher)
        watcher->synced(path);
    return 0;
}

// write may take only part of the bytes, so the loop goes on from what is done: of 10 bytes with 4
// taken, the next call offers 6 from offset 4. A signal that interrupts the call just repeats it.
int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno. It is reported as a full disk, since trying again
        // could loop forever.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

// A new file beside target, opened for writing; -1 with errno when none can be made. The umask
// applies to its mode as to any new file.
int createBeside(const QString& target, mode_t mode, QByteArray* name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = native(target + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // O_EXCL refuses a name that exists, so no other file is ever overwritten. Only that
        // refusal draws a new random name, and after 100 of them errno is still EEXIST.
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

int SyncFile(int fd, const QString& path) { return syncDescriptor(fd, path); }

int SyncFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The result is stored before close, which may change errno.
    const int result = syncDescriptor(fd, path);
    ::close(fd);
    return result;
}

int SyncFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The cleaned path gives the watcher one spelling of a folder: a/b/ is reported as a/b.
    const int result = syncDescriptor(fd, QDir::cleanPath(folder));
    ::close(fd);
    return result;
}

int RenameDurably(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return errno;
    // The watcher hears of the rename before the folder sync, so it can tell a rename that is done
    // from one that is on the disk.
    if (DurableFileWatcher* watcher = g_watcher.load())
        watcher->renamed(QFileInfo(from).absoluteFilePath(), QFileInfo(to).absoluteFilePath());
    return SyncFolder(QFileInfo(to).absolutePath());
}

int WriteFileDurably(const QString& path, const QByteArray& bytes, mode_t newFileMode)
{
    // A link stays a link: the file it names is the one replaced.
    QString target = QFileInfo(path).absoluteFilePath();
    // The limit of 40 ends the walk when links point at each other in a circle.
    for (int hops = 0; hops < 40 && QFileInfo(target).isSymLink(); ++hops)
        target = QFileInfo(target).symLinkTarget();
    struct stat existing {};
    const bool replacing = ::stat(native(target).constData(), &existing) == 0;
    QByteArray name;
    const int fd = createBeside(target, newFileMode == mode_t(-1) ? 0666 : newFileMode, &name);
    if (fd < 0)
        return errno;
    const QString temporary = QFile::decodeName(name);
    // The umask may have cut the mode at creation, so the old file's permissions are set
    // explicitly. The mask drops the file type: 0100644 becomes 0644.
    int result = !replacing || ::fchmod(fd, existing.st_mode & 07777) == 0 ? 0 : errno;
    if (result == 0)
        result = writeAll(fd, bytes);
    if (result == 0)
        result = syncDescriptor(fd, temporary);
    // close can report a late write error. It counts only when no earlier step failed, so the
    // first cause is kept.
    if (::close(fd) != 0 && result == 0)
        result = errno;
    if (result != 0) {
        ::unlink(name.constData());
        return result;
    }
    result = RenameDurably(temporary, target);
    // The temporary file still exists only if the rename itself failed. After a failed folder sync
    // it already is the target and must stay.
    if (result != 0 && QFileInfo::exists(temporary))
        ::unlink(name.constData());
    return result;
}

QString DescribeFileError(int error)
{
    // A used-up quota and a file over the size limit are described as a full disk too.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("the disk is full");
    case EIO:
        return QStringLiteral("the disk could not write it (input/output error)");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

void SetDurableFileWatcher(DurableFileWatcher* watcher) { g_watcher.store(watcher); }

}  // namespace Err
