#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Stands in for a power cut under SQLite. While the object lives it is SQLite's default file
// layer and records, in order, every write, truncation, sync and removal of every file SQLite
// opens by name (each file as it was at its first opening kept too). cutAt then writes the files
// as a power cut after a number of those steps leaves them: each file keeps what it had synced,
// and of its later writes all or none, each file on its own. Close every connection before
// cutting; the next open reads the files as a start after the cut would.
class PowerCutVfs
{
public:
    PowerCutVfs();
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;

    // The number of steps recorded so far: a cut point.
    size_t steps() const;
    // The steps after which a file was synced: where a cut changes what the files hold.
    std::vector<size_t> syncPoints() const;
    // The files recorded (absolute paths, in the order first opened).
    QStringList files() const;
    // The file of each sync after the first `from` steps, in order (absolute paths).
    QStringList syncedFiles(size_t from = 0) const;
    // Writes every recorded file as a cut after the first `cut` steps leaves it: a file for which
    // losesTail answers true keeps only what it had synced then, the others every write made.
    void cutAt(size_t cut, const std::function<bool(const QString& file)>& losesTail) const;
    // From now on the n-th sync (1: the next) of the file named fileName (in any folder) fails as
    // on a disk error, and is not recorded: for cutAt the file's writes before it stay unsynced.
    void failSync(const QString& fileName, int n);
    // The steps recorded when the sync chosen by failSync failed (a cut point); none while it has
    // not failed.
    std::optional<size_t> syncFailedAt() const;

    struct Step
    {
        enum Kind { Write, Truncate, Sync, Remove } kind;
        int file;
        int64_t offset;  // or the new size of a truncation
        QByteArray data;
    };
    struct File
    {
        QString path;
        std::optional<QByteArray> initial;  // none when there was no file
    };
    struct Shim;  // the file layer's state

private:
    std::unique_ptr<Shim> m_shim;
};
