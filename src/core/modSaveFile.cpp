#include "core/modSaveFile.h"

#include "platform/err/Err.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

bool SaveFileAtomically(const QString& path, const QByteArray& bytes)
{
    // Unbuffered, so that a short write shows in write()'s count: a buffered QSaveFile can commit a
    // file cut short when its final flush fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QFileInfo folder(QFileInfo(path).absolutePath());
        Err::Raise(folder.isDir() ? Err::PermissionDenied : Err::PathNotFound);
        return false;
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int reason = errno;
        file.cancelWriting();
        file.commit();  // removes the temporary file
        Err::Raise(reason == ENOSPC || reason == EFBIG || reason == EDQUOT ? Err::DiskFull
                                                                            : Err::DeviceIOError);
        return false;
    }
    if (!file.commit()) {
        Err::Raise(Err::DeviceIOError);
        return false;
    }
    return true;
}
