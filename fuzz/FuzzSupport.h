#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

// Shared set-up of the fuzz targets: a private scratch folder for targets whose parser reads a
// file, kept on a memory file system when there is one so that each run stays fast.
namespace Fuzz {

inline QString ScratchFolder()
{
    static QTemporaryDir dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        if (QDir(shm).exists())
            return QTemporaryDir(shm + QStringLiteral("/ostrel-fuzz-XXXXXX"));
        return QTemporaryDir();
    }();
    if (!dir.isValid())
        std::abort();
    return dir.path();
}

// Writes the input to a file of that name in the scratch folder (replacing it) and returns its path.
inline QString WriteInput(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = ScratchFolder() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Splits the input at its first NUL into two texts (the second empty when there is none).
inline std::pair<QString, QString> TwoTexts(const uint8_t* data, size_t size)
{
    const QByteArray all = Bytes(data, size);
    const qsizetype nul = all.indexOf('\0');
    if (nul < 0)
        return {QString::fromUtf8(all), QString()};
    return {QString::fromUtf8(all.left(nul)), QString::fromUtf8(all.mid(nul + 1))};
}

}  // namespace Fuzz
