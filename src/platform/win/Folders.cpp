/*
 * Works out the data and temporary folders from the environment on each call, so a changed
 * variable takes effect at once, and creates uniquely named files in a given folder.
 */
#include "platform/win/Folders.h"

#include "platform/err/Err.h"
#include "platform/win/TickCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Win {

QString AppDataFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is passed over as if the variable were not set.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir::cleanPath(home + "/.local/share");
}

QString TempFolder()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = "/tmp";
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

QString CreateUniqueTempFile(const QString& folder, const QString& prefix)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Err::Raise(Err::PathNotFound, {}, "CreateUniqueTempFile");
        return {};
    }
    const QDir dir(folder);
    const QString stem = prefix.left(3);
    // Start from the clock like the platform does and step on past names that are taken.
    uint32_t unique = GetTickCount() & 0xFFFF;
    for (int attempt = 0; attempt < 0x10000; ++attempt, unique = (unique + 1) & 0xFFFF) {
        // Zero is never used as a number; the loop still steps on, so FFFF is followed by 0001.
        if (unique == 0)
            continue;
        const QString name = stem + QString("%1").arg(unique, 4, 16, QChar('0')).toUpper() + ".tmp";
        QFile file(dir.filePath(name));
        // NewOnly makes the open fail when the file exists, so testing the name and claiming it
        // are one step.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return QDir::cleanPath(file.fileName());
        }
        // A taken name is worth another try; any other failure, such as a folder that cannot be
        // written, ends the search with an error.
        if (file.exists())
            continue;
        Err::Raise(Err::PathFileAccessError, file.errorString(), "CreateUniqueTempFile");
        return {};
    }
    Err::Raise(Err::FileAlreadyExists, {}, "CreateUniqueTempFile");
    return {};
}

}  // namespace Win
