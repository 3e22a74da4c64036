#include "ProfileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool RemoveLockOfNoOne(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || (errno == EACCES && ::unlink(name.constData()) == 0);
    struct stat held {};
    struct stat now {};
    // The file is removed only while it is the one at the path: another client may have removed it
    // and made its own meanwhile.
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(name.constData(), &now) == 0
                         && held.st_dev == now.st_dev && held.st_ino == now.st_ino && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

