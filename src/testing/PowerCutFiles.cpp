/*
 * Records the syncs and renames in one folder as numbered steps, and rebuilds the folder as a
 * power cut after a chosen step could leave it. The constructor takes the files present as already
 * on the disk and registers the object as Err's watcher; syncing, synced and renamed take the
 * reports. cutAt replays the first steps over that starting state and then overwrites the real
 * folder. m_lock guards the steps, the clock and the planned failure.
 */
#include "testing/PowerCutFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

// Takes hidden files too, but no subfolders; a file that cannot be opened is left out.
QMap<QString, QByteArray> filesOf(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly))
            files.insert(info.fileName(), f.readAll());
    }
    return files;
}

}  // namespace

// The path is made absolute and clean because inFolder compares it as plain text.
PowerCutFiles::PowerCutFiles(const QString& folder) : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
{
    m_initial = filesOf(m_folder);
    Err::SetDurableFileWatcher(this);
}

PowerCutFiles::~PowerCutFiles() { Err::SetDurableFileWatcher(nullptr); }

// Counting starts anew at 1 with this call, and only the nth matching sync fails: with n = 2 the
// first and third pass. An n of 0 or less plans no failure, and an empty prefix matches every
// name.
void PowerCutFiles::failSync(const QString& namePrefix, int n, int error)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_failPrefix = namePrefix;
    m_failAt = n;
    m_failError = error;
    m_matchingSyncs = 0;
}

// The clock is called with m_lock held, so it must not call back into this object. Without one,
// steps read 0.
void PowerCutFiles::setClock(std::function<size_t()> clock)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_clock = std::move(clock);
}

size_t PowerCutFiles::steps() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_steps.size();
}

// Stops at the first later step, so the clock must not run backwards. Readings 3, 5, 5, 9 give 3
// for a reading of 5, which can serve as the cut for cutAt.
size_t PowerCutFiles::stepsAt(size_t reading) const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    size_t n = 0;
    while (n < m_steps.size() && m_steps[n].clock <= reading)
        ++n;
    return n;
}

bool PowerCutFiles::inFolder(const QString& path) const
{
    // The first test accepts files directly in the folder, the second the folder itself, whose
    // absolutePath() would be its parent.
    return QFileInfo(path).absolutePath() == m_folder || QDir::cleanPath(path) == m_folder;
}

int PowerCutFiles::syncing(const QString& path)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_failAt <= 0 || !QFileInfo(path).fileName().startsWith(m_failPrefix))
        return 0;
    return ++m_matchingSyncs == m_failAt ? m_failError : 0;
}

void PowerCutFiles::synced(const QString& path)
{
    if (!inFolder(path))
        return;
    Step step;
    step.path = QDir::cleanPath(path);
    if (step.path == m_folder) {
        step.kind = Step::FolderSync;
    } else {
        step.kind = Step::FileSync;
        step.path = QFileInfo(path).fileName();
        // Keeps the contents as they are at the sync; later writes count only once they are synced
        // too.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            step.bytes = f.readAll();
    }
    const std::lock_guard<std::mutex> guard(m_lock);
    step.clock = m_clock ? m_clock() : 0;
    m_steps.push_back(std::move(step));
}

void PowerCutFiles::renamed(const QString& from, const QString& to)
{
    if (!inFolder(to))
        return;
    Step step;
    step.kind = Step::Rename;
    step.path = QFileInfo(to).fileName();
    // An empty source marks a file from outside the folder, whose synced contents are unknown
    // here.
    step.from = inFolder(from) ? QFileInfo(from).fileName() : QString();
    const std::lock_guard<std::mutex> guard(m_lock);
    step.clock = m_clock ? m_clock() : 0;
    m_steps.push_back(std::move(step));
}

// With renamesKept, the names are those after the last replayed step; without it, those of the
// last folder sync. Say "a" held "old", then "a.tmp" was synced with "new" and renamed to "a": the
// first way gives "a" with "new", the second "a" with "old" and no "a.tmp".
void PowerCutFiles::cutAt(size_t cut, bool renamesKept) const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    cut = std::min(cut, m_steps.size());
    // The files a name can hold, by number: what each has on the disk (none: never synced).
    std::vector<std::optional<QByteArray>> files;
    const auto newFile = [&files](std::optional<QByteArray> bytes) {
        files.push_back(std::move(bytes));
        return int(files.size() - 1);
    };
    QMap<QString, int> names;
    for (auto it = m_initial.cbegin(); it != m_initial.cend(); ++it)
        names.insert(it.key(), newFile(it.value()));
    // Both maps hold numbers into files, so a later sync of a file shows under its name in either.
    QMap<QString, int> onDisk = names;
    for (size_t i = 0; i < cut; ++i) {
        const Step& s = m_steps[i];
        switch (s.kind) {
        case Step::FileSync: {
            const int file = names.contains(s.path) ? names[s.path] : newFile({});
            files[size_t(file)] = s.bytes;
            names[s.path] = file;
            break;
        }
        case Step::Rename:
            // The number moves with the name, carrying the synced contents along. A file that
            // onDisk still names stays in files even when a rename replaces it here.
            names[s.path] = s.from.isEmpty() || !names.contains(s.from) ? newFile({}) : names.take(s.from);
            break;
        case Step::FolderSync:
            onDisk = names;
            break;
        }
    }
    // Only after all the steps can the replay be compared with the real folder. An earlier cutAt
    // has already rewritten that folder, so this cut must come before others.
    if (renamesKept && cut == m_steps.size()) {
        // What the folder holds now: a file the steps do not account for was put there unsynced.
        const QMap<QString, QByteArray> now = filesOf(m_folder);
        for (auto it = names.begin(); it != names.end();)
            it = now.contains(it.key()) ? std::next(it) : names.erase(it);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            // If "ab" was synced and the file now holds "abc", the difference was never synced,
            // and the file counts as having nothing on the disk.
            if (!names.contains(it.key()) || files[size_t(names[it.key()])] != it.value())
                names[it.key()] = newFile({});
        }
    }
    const QMap<QString, int>& kept = renamesKept ? names : onDisk;
    QDir folder(m_folder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
    // A file that was never synced comes back under its name with no bytes.
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        QFile f(folder.filePath(it.key()));
        if (f.open(QIODevice::WriteOnly))
            f.write(files[size_t(it.value())].value_or(QByteArray()));
    }
}
