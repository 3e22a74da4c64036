// A SQLite file layer over the default one that records what reaches each file, so that a test can
// rebuild the files as a power cut at any step would leave them.
#include "testing/PowerCutVfs.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

#include "platform/sqlite/SqliteSetup.h"

// The state that every open file of the layer shares: the table registered with SQLite, the
// default layer that calls are passed on to, and the record itself. SQLite calls in from whichever
// thread uses a connection, so lock guards files, steps and the chosen failure. vfs and real are
// set in PowerCutVfs's constructor and read without it.
struct PowerCutVfs::Shim
{
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    mutable std::mutex lock;
    std::vector<File> files;
    std::vector<Step> steps;
    // The sync failSync chose: the file's name and how many of its syncs are still to pass.
    QString failingName;
    int syncsBeforeFailure = 0;
    std::optional<size_t> failedAt;

    // Finds the file's place in files, adding it when the path is new. The caller holds lock.
    // Entries are never removed, so an index kept in a Step or an open ShimFile stays valid.
    int fileIndex(const QString& path)
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].path == path)
                return int(i);
        // What the file holds now becomes the starting point of every rebuild, so a new path has
        // to come here before SQLite can change the file. Without initial bytes cutAt takes it
        // that there was no file.
        File file{path, std::nullopt};
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            file.initial = f.readAll();
        files.push_back(file);
        return int(files.size() - 1);
    }
    // Takes lock itself; std::mutex is not recursive, so the caller must not hold it.
    void record(Step step)
    {
        const std::lock_guard<std::mutex> guard(lock);
        steps.push_back(std::move(step));
    }
    // Counts down on each sync of a file with the chosen name. With a count of 2 the first such
    // sync leaves 1 and passes, the second leaves 0 and fails.
    bool syncFails(int index)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (failingName.isEmpty() || index < 0 || QFileInfo(files[size_t(index)].path).fileName() != failingName)
            return false;
        if (--syncsBeforeFailure > 0)
            return false;
        // Clearing the name makes the failure happen once: later syncs of the file go through
        // again. The step count is the cut point that holds all that was recorded before the
        // failure.
        failingName.clear();
        failedAt = steps.size();
        return true;
    }
};

namespace {

// The object SQLite works with for one open file. SQLite allocates szOsFile bytes and knows only
// the sqlite3_file at the start, so base must stay the first member for the cast in Of to hold.
struct ShimFile
{
    sqlite3_file base;
    sqlite3_file* real;  // placed right after this object
    PowerCutVfs::Shim* shim;
    int index;  // -1: a file without a name, not recorded
};

ShimFile* Of(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real; }

int Close(sqlite3_file* f)
{
    const int rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
// A write is recorded only once the default layer has accepted it, and with a copy of the bytes,
// since the buffer belongs to SQLite and may change after the call.
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    const int rc = Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
    if (rc == SQLITE_OK && Of(f)->index >= 0)
        Of(f)->shim->record({PowerCutVfs::Step::Write, Of(f)->index, offset,
                             QByteArray(static_cast<const char*>(buffer), amount)});
    return rc;
}
int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    const int rc = Real(f)->pMethods->xTruncate(Real(f), size);
    if (rc == SQLITE_OK && Of(f)->index >= 0)
        Of(f)->shim->record({PowerCutVfs::Step::Truncate, Of(f)->index, size, {}});
    return rc;
}
// A chosen failure returns before the default layer is reached, so nothing is synced and no step
// is recorded. A real sync becomes a step only on success, because cutAt takes a Sync step to mean
// that the file's earlier writes are on the disk.
int Sync(sqlite3_file* f, int flags)
{
    if (Of(f)->shim->syncFails(Of(f)->index))
        return SQLITE_IOERR_FSYNC;
    const int rc = Real(f)->pMethods->xSync(Real(f), flags);
    if (rc == SQLITE_OK && Of(f)->index >= 0)
        Of(f)->shim->record({PowerCutVfs::Step::Sync, Of(f)->index, 0, {}});
    return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
// The shared memory of write-ahead logging goes straight to the default layer and leaves no step.
// It holds an index that SQLite can rebuild from the log.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

// Memory-mapped pages would be written past the record: the shim offers none.
const sqlite3_io_methods kMethods = {
    2,         Close,   Read,         Write,         Truncate,   Sync,     FileSize,   Lock, Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr,
};

PowerCutVfs::Shim* ShimOf(sqlite3_vfs* vfs) { return static_cast<PowerCutVfs::Shim*>(vfs->pAppData); }

// Opens the file through the default layer in the space behind the ShimFile, then puts kMethods in
// front, so that later calls on the file come through the functions above.
int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    PowerCutVfs::Shim* shim = ShimOf(vfs);
    ShimFile* file = Of(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->shim = shim;
    file->index = -1;
    // Files without a name or deleted on close are temporary and of no use to a start after the
    // cut, so they keep index -1 and leave no steps.
    if (name && !(flags & SQLITE_OPEN_DELETEONCLOSE)) {
        const QString path = QFileInfo(QFile::decodeName(name)).absoluteFilePath();
        // This comes before xOpen, which may create the file: looked at later, a new file would
        // seem to have been there, empty, from the start.
        const std::lock_guard<std::mutex> guard(shim->lock);
        file->index = shim->fileIndex(path);
    }
    const int rc = shim->real->xOpen(shim->real, name, file->real, flags, outFlags);
    // SQLite calls xClose even after a failed open when pMethods is set, so it is set exactly when
    // the default layer set its own.
    f->pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    PowerCutVfs::Shim* shim = ShimOf(vfs);
    // The path is looked up before the removal, while the bytes of a file not seen before can
    // still be read. The inner scope lets go of the lock, which record takes again.
    int index;
    {
        const std::lock_guard<std::mutex> guard(shim->lock);
        index = shim->fileIndex(QFileInfo(QFile::decodeName(name)).absoluteFilePath());
    }
    const int rc = shim->real->xDelete(shim->real, name, syncDir);
    if (rc == SQLITE_OK)
        shim->record({PowerCutVfs::Step::Remove, index, 0, {}});
    return rc;
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return ShimOf(vfs)->real->xAccess(ShimOf(vfs)->real, name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return ShimOf(vfs)->real->xFullPathname(ShimOf(vfs)->real, name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return ShimOf(vfs)->real->xDlOpen(ShimOf(vfs)->real, name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { ShimOf(vfs)->real->xDlError(ShimOf(vfs)->real, size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return ShimOf(vfs)->real->xDlSym(ShimOf(vfs)->real, handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { ShimOf(vfs)->real->xDlClose(ShimOf(vfs)->real, handle); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) { return ShimOf(vfs)->real->xRandomness(ShimOf(vfs)->real, size, out); }
int Sleep(sqlite3_vfs* vfs, int micros) { return ShimOf(vfs)->real->xSleep(ShimOf(vfs)->real, micros); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return ShimOf(vfs)->real->xCurrentTime(ShimOf(vfs)->real, out); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    // A layer may leave this method null; the answer is then 0.
    return ShimOf(vfs)->real->xGetLastError ? ShimOf(vfs)->real->xGetLastError(ShimOf(vfs)->real, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return ShimOf(vfs)->real->xCurrentTimeInt64(ShimOf(vfs)->real, out);
}

}  // namespace

// Makes the shim SQLite's default layer: connections opened from now on without naming a layer go
// through it, those already open do not.
PowerCutVfs::PowerCutVfs() : m_shim(std::make_unique<Shim>())
{
    Sqlite::Prepare();
    // Looked up before the shim is registered; afterwards this call would return the shim, which
    // would then pass its calls on to itself.
    m_shim->real = sqlite3_vfs_find(nullptr);
    sqlite3_vfs& v = m_shim->vfs;
    v.iVersion = 2;
    // Room for a ShimFile and, right behind it, the default layer's own file object, which Open
    // places at file + 1.
    v.szOsFile = int(sizeof(ShimFile)) + m_shim->real->szOsFile;
    v.mxPathname = m_shim->real->mxPathname;
    v.zName = "powercut";
    v.pAppData = m_shim.get();
    v.xOpen = Open;
    v.xDelete = Delete;
    v.xAccess = Access;
    v.xFullPathname = FullPathname;
    v.xDlOpen = DlOpen;
    v.xDlError = DlError;
    v.xDlSym = DlSym;
    v.xDlClose = DlClose;
    v.xRandomness = Randomness;
    v.xSleep = Sleep;
    v.xCurrentTime = CurrentTime;
    v.xGetLastError = GetLastError;
    v.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&v, 1);
}

// The former default is put back first, since unregistering the default layer leaves SQLite to
// pick any other. Connections opened through the shim must be closed by now, as their files point
// into m_shim.
PowerCutVfs::~PowerCutVfs()
{
    sqlite3_vfs_register(m_shim->real, 1);
    sqlite3_vfs_unregister(&m_shim->vfs);
}

size_t PowerCutVfs::steps() const
{
    const std::lock_guard<std::mutex> guard(m_shim->lock);
    return m_shim->steps.size();
}

// A cut point counts the steps kept, hence i + 1: for write, sync, write the result is 2, a cut
// that still includes the sync.
std::vector<size_t> PowerCutVfs::syncPoints() const
{
    const std::lock_guard<std::mutex> guard(m_shim->lock);
    std::vector<size_t> points;
    for (size_t i = 0; i < m_shim->steps.size(); ++i)
        if (m_shim->steps[i].kind == Step::Sync)
            points.push_back(i + 1);
    return points;
}

// A file appears once for each of its syncs. A from at or past the end gives an empty list.
QStringList PowerCutVfs::syncedFiles(size_t from) const
{
    const std::lock_guard<std::mutex> guard(m_shim->lock);
    QStringList synced;
    for (size_t i = from; i < m_shim->steps.size(); ++i)
        if (m_shim->steps[i].kind == Step::Sync)
            synced << m_shim->files[size_t(m_shim->steps[i].file)].path;
    return synced;
}

QStringList PowerCutVfs::files() const
{
    const std::lock_guard<std::mutex> guard(m_shim->lock);
    QStringList paths;
    for (const File& f : m_shim->files)
        paths << f.path;
    return paths;
}

// Rebuilds each file from its initial bytes and the recorded steps, not from what is on the disk,
// so one record can be cut again at other points. losesTail runs while the lock is held and must
// not call back into this object.
void PowerCutVfs::cutAt(size_t cut, const std::function<bool(const QString& file)>& losesTail) const
{
    const std::lock_guard<std::mutex> guard(m_shim->lock);
    const std::vector<Step>& steps = m_shim->steps;
    cut = std::min(cut, steps.size());
    for (size_t index = 0; index < m_shim->files.size(); ++index) {
        const File& file = m_shim->files[index];
        // A removal counts as synced: what the file held was on the disk elsewhere by then.
        size_t kept = cut;
        // For write, sync, write of one file and a cut of 3, kept becomes 2 and the last write is
        // lost. With no sync or removal before the cut it stays 0 and the file returns to its
        // initial bytes.
        if (losesTail(file.path)) {
            kept = 0;
            for (size_t i = 0; i < cut; ++i)
                if (steps[i].file == int(index) && (steps[i].kind == Step::Sync || steps[i].kind == Step::Remove))
                    kept = i + 1;
        }
        std::optional<QByteArray> bytes = file.initial;
        for (size_t i = 0; i < kept; ++i) {
            const Step& s = steps[i];
            if (s.file != int(index))
                continue;
            switch (s.kind) {
            case Step::Write: {
                if (!bytes)
                    bytes = QByteArray();
                // A write past the end leaves a gap of zeros: 4 bytes at offset 10 of a 6-byte
                // file grow it to 14, with bytes 6 to 9 zero.
                const qsizetype end = qsizetype(s.offset) + s.data.size();
                if (bytes->size() < end)
                    bytes->resize(end, '\0');
                std::memcpy(bytes->data() + s.offset, s.data.constData(), size_t(s.data.size()));
                break;
            }
            case Step::Truncate:
                if (!bytes)
                    bytes = QByteArray();
                bytes->resize(qsizetype(s.offset), '\0');
                break;
            case Step::Remove:
                // No bytes means no file, which is not the same as an empty one; a later write
                // starts it afresh.
                bytes.reset();
                break;
            case Step::Sync:
                break;
            }
        }
        QFile::remove(file.path);
        if (bytes) {
            QFile out(file.path);
            if (out.open(QIODevice::WriteOnly))
                out.write(*bytes);
        }
    }
}

// An empty fileName calls off a failure still waiting. A new choice also forgets where an earlier
// one failed.
void PowerCutVfs::failSync(const QString& fileName, int n)
{
    const std::lock_guard<std::mutex> guard(m_shim->lock);
    m_shim->failingName = fileName;
    m_shim->syncsBeforeFailure = n;
    m_shim->failedAt.reset();
}

std::optional<size_t> PowerCutVfs::syncFailedAt() const
{
    const std::lock_guard<std::mutex> guard(m_shim->lock);
    return m_shim->failedAt;
}
