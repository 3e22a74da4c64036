/*
 * Gives a test a throwaway home by redirecting the environment variables that locate user files.
 * The constructor records their values before PointAt overwrites them, and the accessors read the
 * variables back, so they follow a later PointAt. The destructor checks the sent mail first, while
 * the folder still exists: m_dir is removed only after the destructor's body has run.
 */
#include "testing/TempHome.h"

#include "testing/StrictMail.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "TMPDIR"};
}

TempHome::TempHome()
    : m_dir(QDir::temp().filePath("ostrel-test-XXXXXX"))
{
    // qgetenv returns an empty value both for an unset variable and for one set to nothing, so the
    // flag tells the destructor which of the two to put back.
    for (const char* name : kVariables)
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    PointAt(m_dir.path());
}

void TempHome::PointAt(const QString& homeRoot)
{
    // mkpath also succeeds for folders already there, so an existing home keeps its content.
    QDir root(homeRoot);
    root.mkpath("home");
    root.mkpath("home/.local/share");
    root.mkpath("home/.config");
    root.mkpath("home/.cache");
    root.mkpath("tmp");
    qputenv("HOME", root.filePath("home").toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath("home/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath("home/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", root.filePath("home/.cache").toUtf8());
    qputenv("TMPDIR", root.filePath("tmp").toUtf8());
}

TempHome::~TempHome()
{
    StrictMail::ExpectOutboxesBeneath(m_dir.path());
    for (const auto& [name, value] : m_saved) {
        if (value.first)
            qputenv(name.constData(), value.second);
        else
            qunsetenv(name.constData());
    }
}

QString TempHome::dataHome() const { return QString::fromUtf8(qgetenv("XDG_DATA_HOME")); }
QString TempHome::configHome() const { return QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")); }
QString TempHome::tempDir() const { return QString::fromUtf8(qgetenv("TMPDIR")); }
QString TempHome::path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
