#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>

// A temporary user home: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR point
// beneath one temporary folder for the life of the object and are put back afterwards.
// Use it as a member of a test fixture wherever a test writes files, the registry or a profile.
// When it ends, every message the test sent (each outbox file beneath it) is held to the rules of
// mail a strict server applies (StrictMail), so that no test sends mail nobody checked.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString root() const { return m_dir.path(); }
    QString dataHome() const;    // $XDG_DATA_HOME
    QString configHome() const;  // $XDG_CONFIG_HOME
    QString tempDir() const;     // $TMPDIR
    // A path beneath the home, for files a test wants to place itself.
    QString path(const QString& relative) const;
    // Points the variables at the home whose root() is homeRoot, such as one a killed child
    // process left, until this home ends and puts back what it found.
    static void PointAt(const QString& homeRoot);

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

// The whole content of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
