#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <cerrno>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/err/DurableFile.h"

// Stands in for a failed sync and a power cut under the program's own writes of plain files (the
// steps of platform/err/DurableFile), as PowerCutVfs does for SQLite's. While the object lives it
// records, in order, every sync and rename those writes make in one folder (its files as they were
// at the start kept too), and can make a chosen sync fail.
//
// cutAt then writes the folder as a power cut after a number of those steps leaves it: a file holds
// what it had at its last sync, or nothing when it was never synced (a file of the folder at the
// start that nothing replaced keeps what it had). A name holds the file it had at the folder's last
// sync, or, with renames kept, at its latest rename before the cut. A cut after every step with
// renames kept takes the names the folder holds now, so that a file put in place without any of
// these steps (renamed in unsynced by other code) shows as the empty file a power cut leaves.
class PowerCutFiles : public Err::DurableFileWatcher
{
public:
    explicit PowerCutFiles(const QString& folder);
    ~PowerCutFiles() override;
    PowerCutFiles(const PowerCutFiles&) = delete;
    PowerCutFiles& operator=(const PowerCutFiles&) = delete;

    // The n-th sync (the first is 1) of a file whose name begins with namePrefix fails with error.
    void failSync(const QString& namePrefix, int n = 1, int error = EIO);
    // A reading taken at each step (another recorder's step count, say), so that a cut of both can
    // be made at one moment.
    void setClock(std::function<size_t()> clock);

    // The number of steps recorded so far: a cut point.
    size_t steps() const;
    // The steps taken while the clock read at most reading.
    size_t stepsAt(size_t reading) const;
    void cutAt(size_t cut, bool renamesKept) const;

    int syncing(const QString& path) override;
    void synced(const QString& path) override;
    void renamed(const QString& from, const QString& to) override;

private:
    struct Step
    {
        enum Kind { FileSync, FolderSync, Rename } kind;
        QString path;  // the file or folder; a rename's new name
        QString from;  // a rename's old name
        QByteArray bytes;  // a file's bytes when synced
        size_t clock = 0;
    };
    bool inFolder(const QString& path) const;

    QString m_folder;
    QMap<QString, QByteArray> m_initial;  // by file name
    std::vector<Step> m_steps;
    std::function<size_t()> m_clock;
    QString m_failPrefix;
    int m_failAt = 0;
    int m_failError = 0;
    int m_matchingSyncs = 0;
    mutable std::mutex m_lock;
};
