/*
 * Turns the error code of a durable write into one of four Err errors.
 */
#include "core/modSaveFile.h"

#include "platform/err/DurableFile.h"
#include "platform/err/Err.h"

#include <QFileInfo>

#include <cerrno>

bool SaveFileAtomically(const QString& path, const QByteArray& bytes)
{
    const int error = Err::WriteFileDurably(path, bytes);
    if (error == 0)
        return true;
    // EDQUOT, a used-up quota, counts as a full disk. For permission codes the folder is checked
    // too, so a missing one is still reported as a missing path.
    if (error == ENOSPC || error == EFBIG || error == EDQUOT)
        Err::Raise(Err::DiskFull);
    else if (error == ENOENT || error == ENOTDIR)
        Err::Raise(Err::PathNotFound);
    else if (error == EACCES || error == EPERM || error == EROFS || error == EISDIR)
        Err::Raise(QFileInfo(QFileInfo(path).absolutePath()).isDir() ? Err::PermissionDenied : Err::PathNotFound);
    else
        Err::Raise(Err::DeviceIOError);
    return false;
}
