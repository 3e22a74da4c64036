/*
 * Keeps registry roots as one text file each and offers the Windows registry calls on them. A call
 * locks the shared state, resolves its handle to a root and a path, and has hiveFor supply the
 * file's tree, read again when the file has changed on disk. Changes go through modify, which
 * takes a lock file against other processes, applies the change to the latest version and replaces
 * the file. Key pointers hold only until the next hiveFor or modify, so handles store paths and
 * changes look their key up again. A damaged file is copied aside before what could be read
 * replaces it.
 */
#include "platform/registry/Registry.h"

#include "platform/err/DurableFile.h"
#include "platform/err/Err.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/RegistryKept.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <cstring>
#include <cerrno>
#include <sys/stat.h>

namespace Registry {

using RegFile::Key;
using RegFile::Value;

namespace {

// The rights that grantedRights refuses on a read-only root when they are asked for by name.
constexpr uint32_t kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | 0x00040000 | 0x00080000;
constexpr int kLockTimeoutMs = 10000;
// Handles stay below 0x80000000, because resolve and RegCloseKey take a set top bit as the mark of
// a predefined root.
constexpr HKEY kFirstHandle = 0x100;
constexpr HKEY kLastHandle = 0x7FFFFFF0;

// What identifies one version of a file: a commit replaces the file by a new one (new inode), and
// the times and size catch an edit in place.
struct Stamp
{
    bool exists = false;
    bool hidden = false;  // the path cannot be looked at (a folder on the way is not readable)
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& st)
{
    Stamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

Stamp statPath(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Only a file that is not there is missing; one that cannot be looked at is unreadable.
        Stamp s;
        // A file behind a folder without search permission gives EACCES and is hidden. load then
        // tries to open it and reports the failure, rather than treating the root as new and
        // empty.
        s.hidden = errno != ENOENT && errno != ENOTDIR;
        return s;
    }
    return stampOf(st);
}

// The cached tree of one file. It stands for the file as long as the stamp equals what statPath
// finds; the flags describe the version last loaded and are reset by load.
struct Hive
{
    QString path;
    std::unique_ptr<Key> root = std::make_unique<Key>();
    Stamp stamp;
    bool loaded = false;
    bool readable = true;   // false: the file exists but cannot be read; it is never replaced
    bool damaged = false;   // lines were skipped when it was read, or it was empty
    bool empty = false;     // it was empty
    bool backedUp = false;  // the damaged original has been copied aside
    bool reported = false;  // the damage has been reported
    QString damage;         // what was skipped, for the report
    QString backupPath;     // where the damaged original was kept
};

// Holds a path rather than a Key pointer, since a reload replaces the whole tree. A handle
// therefore outlives its key, and using it then gives ERROR_KEY_DELETED.
struct OpenKey
{
    HKEY root = 0;
    QStringList path;
    uint32_t access = 0;
};

// What the handles and files of this process share; the mutex is held for the whole of a call. The
// hives are in a std::map so that references to them stay valid when another file is added.
struct State
{
    QMutex mutex;
    std::map<QString, Hive> hives;
    QHash<HKEY, OpenKey> handles;
    HKEY nextHandle = kFirstHandle;
    QSet<HKEY> readOnly;
    QStringList problems;
    bool writing = false;  // a change holds a file's lock and will write it
};

State& state()
{
    static State s;
    return s;
}

// A range test, which relies on the kept roots having consecutive numbers.
bool isKept(HKEY root) { return root >= HKEY_CLASSES_ROOT && root <= HKEY_USERS; }

// A relative XDG_CONFIG_HOME is ignored like an unset one; otherwise the files would depend on the
// working directory. The variable is read anew on each call, and a different folder leads to
// separate Hive entries.
QString registryFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Ostrel/registry");
}

// The text is added to the list in any case, but raised as an error only while none is pending, so
// an earlier error is not overwritten.
void report(State& s, LSTATUS number, const QString& text)
{
    s.problems << text;
    if (!Err::Failed())
        Err::Raise(number, text, QStringLiteral("Registry"));
}

// Starts from an empty tree and clean flags, so nothing of the former version remains. The stamp
// is set before the file is opened, so a file that is missing or fails to open is not tried again
// until its stamp changes.
void load(State& s, Hive& h, HKEY root, const Stamp& now)
{
    h.loaded = true;
    h.readable = true;
    h.damaged = false;
    h.empty = false;
    h.backedUp = false;
    h.reported = false;
    h.damage.clear();
    h.backupPath.clear();
    h.root = std::make_unique<Key>();
    h.stamp = now;
    // A missing file is an ordinary empty root, not damage.
    if (!now.exists && !now.hidden)
        return;
    QFile f(h.path);
    QByteArray bytes;
    bool ok = f.open(QIODevice::ReadOnly);
    if (ok) {
        struct stat st;
        // The file may be replaced between the caller's stat and the open. The stamp of the opened
        // file belongs to the bytes read, so a later replacement shows as a difference at the next
        // call.
        if (::fstat(f.handle(), &st) == 0)
            h.stamp = stampOf(st);  // the version actually read, whatever happens to the path
        bytes = f.readAll();
        // A read that fails midway counts as unreadable. Parsing the part that arrived would let
        // the next change write back a shortened tree.
        ok = f.error() == QFileDevice::NoError;
    }
    if (!ok) {
        // Reads now find an empty tree, while modify refuses with ERROR_CANTREAD, so that
        // emptiness is not written over the file.
        h.readable = false;
        report(s, ERROR_CANTREAD,
               QStringLiteral("Registry file %1 cannot be read (%2); it is left as it is and "
                              "changes to %3 are refused until it can be read")
                   .arg(QDir::toNativeSeparators(h.path), f.errorString(), RootName(root)));
        return;
    }
    if (bytes.isEmpty()) {
        // Every file written here holds at least its header: an empty one is a write a crash or
        // a power cut cut short, and what it kept is lost.
        h.damaged = true;
        h.empty = true;
        return;
    }
    RegFile::ParseResult parsed = RegFile::parse(bytes, RootName(root));
    h.root = std::move(parsed.root);
    if (!parsed.problems.isEmpty()) {
        h.damaged = true;
        h.damage = QStringLiteral("%1 unreadable line(s) skipped (%2)")
                       .arg(parsed.problems.size())
                       .arg(parsed.problems.first());
    }
}

void reportDamage(State& s, Hive& h, const QString& outcome)
{
    // Tells hiveFor that modify has already reported this damage.
    h.reported = true;
    if (h.empty)
        report(s, ERROR_BADDB,
               QStringLiteral("Registry file %1 is damaged: it is empty, so every setting it kept is lost and the "
                              "defaults hold. %2")
                   .arg(QDir::toNativeSeparators(h.path), outcome));
    else
        report(s, ERROR_BADDB,
               QStringLiteral("Registry file %1 is damaged: %2; the rest was read. %3")
                   .arg(QDir::toNativeSeparators(h.path), h.damage, outcome));
}

template <class F>
LSTATUS modify(State& s, HKEY root, F&& change);

// May replace the tree, so Key pointers obtained before the call must not be used after it. The
// caller holds the state's mutex.
Hive& hiveFor(State& s, HKEY root)
{
    const QString path = registryFolder() + u'/' + RootName(root) + QStringLiteral(".reg");
    Hive& h = s.hives[path];
    h.path = path;
    const Stamp now = statPath(path);
    if (!h.loaded || !(now == h.stamp)) {
        load(s, h, root, now);
        // A damaged file is replaced at once by what could be read of it, the original kept
        // aside, so that it is reported once and every process reads the same keys. A change
        // under way does this with its own write.
        if (h.damaged && !s.writing) {
            // An empty change is enough, as modify writes a damaged file regardless. modify calls
            // hiveFor again, but with writing set, so the repair does not start a second time.
            if (!s.readOnly.contains(root))
                modify(s, root, [](Key&, bool&) { return ERROR_SUCCESS; });
            // Covers the repairs that did not get as far as reporting: the root is read-only, or
            // modify could not make the folder or take the lock.
            if (h.damaged && !h.reported)
                reportDamage(s, h, QStringLiteral("It is left as it is."));
        }
    }
    return h;
}

// An empty path gives the starting key itself; a missing part, or a null start, gives null.
Key* walk(Key* from, const QStringList& path)
{
    for (const QString& part : path) {
        if (!from)
            return nullptr;
        from = from->find(part);
    }
    return from;
}

// Control characters are refused because the file holds one item per line and names are not
// escaped beyond quotes and backslashes. The empty name passes: it is that of a key's default
// value.
bool validName(const QString& name)
{
    for (QChar c : name) {
        if (c.unicode() < 0x20)
            return false;
    }
    return true;
}

LSTATUS splitPath(const QString& subKey, QStringList* parts)
{
    *parts = subKey.split(u'\\', Qt::SkipEmptyParts);
    for (const QString& part : *parts) {
        if (part.size() > kMaxKeyNameLength || !validName(part))
            return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// A predefined root needs no opening and carries full access; whether it may be changed is still
// decided by modify's read-only test.
LSTATUS resolve(State& s, HKEY key, OpenKey* target)
{
    if (key & 0x80000000u) {
        if (!isKept(key))
            return ERROR_INVALID_HANDLE;
        *target = OpenKey{key, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto it = s.handles.constFind(key);
    if (it == s.handles.constEnd())
        return ERROR_INVALID_HANDLE;
    *target = *it;
    return ERROR_SUCCESS;
}

// Handles go up in steps of 4 (0x100, 0x104, ...) and start over near the end of the range; after
// that, numbers still open are skipped.
HKEY newHandle(State& s, const OpenKey& k)
{
    HKEY h;
    do {
        h = s.nextHandle;
        s.nextHandle = s.nextHandle >= kLastHandle ? kFirstHandle : s.nextHandle + 4;
    } while (s.handles.contains(h));
    s.handles.insert(h, k);
    return h;
}

// QLockFile's own waiting sleeps 100 ms and more between attempts; changes are short, so look
// again after a few milliseconds.
bool takeLock(QLockFile& lock)
{
    QElapsedTimer timer;
    timer.start();
    int pause = 1;
    while (!lock.tryLock(0)) {
        // Only a lock held by someone else is worth waiting for. Other errors, such as a folder
        // that cannot be written, end the attempt at once.
        if (lock.error() != QLockFile::LockFailedError || timer.elapsed() > kLockTimeoutMs)
            return false;
        QThread::msleep(pause);
        // The pauses grow 1, 2, 4, 8, 16 and then stay at 20 ms.
        pause = std::min(pause * 2, 20);
    }
    return true;
}

// Carries out one change of a root under the file's lock, on the file's latest version, and writes
// the file atomically. change(root, changed) returns a result code and sets changed when it
// altered the tree; it must leave the tree as it was when it fails.
template <class F>
LSTATUS modify(State& s, HKEY root, F&& change)
{
    if (s.readOnly.contains(root))
        return ERROR_ACCESS_DENIED;
    const QString folder = registryFolder();
    // The folder must exist before the lock, since the lock file lies in it.
    if (!QDir().mkpath(folder))
        return ERROR_CANTWRITE;
    const QString path = folder + u'/' + RootName(root) + QStringLiteral(".reg");
    // The lock is a file of its own because the registry file is replaced on each write. It is
    // released when the function returns.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!takeLock(lock))
        return ERROR_CANTWRITE;
    // Clears the flag on every way out. Left set, it would keep hiveFor from repairing damaged
    // files from then on.
    struct Writing
    {
        bool& flag;
        ~Writing() { flag = false; }
    } writing{s.writing = true};
    // Comes after taking the lock, so that changes made by another process while this one waited
    // are in the tree before the change is applied.
    Hive& h = hiveFor(s, root);
    if (!h.readable)
        return ERROR_CANTREAD;
    bool changed = false;
    const LSTATUS rc = change(*h.root, changed);
    // A damaged file is written even without a change: what could be read of it replaces it.
    const bool repairing = h.damaged;
    // A failed change has left the tree as it was, so a repair can go on and write it; the
    // change's own code is still returned at the end.
    if ((rc != ERROR_SUCCESS || !changed) && !repairing)
        return rc;
    const auto failed = [&] {
        if (repairing)
            reportDamage(s, h, QStringLiteral("It could not be replaced and is left as it is."));
        if (changed)
            h.loaded = false;  // drop the change; the next call reads the file again
        return ERROR_CANTWRITE;
    };

    if (h.damaged && !h.backedUp) {
        const QString base = path + QStringLiteral(".damaged-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString backup = base;
        // The time has a resolution of one second, so a second copy within it gets ~2, the next
        // ~3, and earlier copies are kept.
        for (int n = 2; QFile::exists(backup); ++n)
            backup = base + QStringLiteral("~%1").arg(n);
        // On the disk before the file it keeps is replaced.
        if (!QFile::copy(path, backup) || Err::SyncFile(backup) != 0)
            return failed();
        // Remembered so that a later try on the same loaded version does not make another copy.
        h.backedUp = true;
        h.backupPath = backup;
    }

    const QByteArray bytes = RegFile::serialize(*h.root, RootName(root));
    // Synced before it replaces the file, and its folder after: a failed sync keeps the old file,
    // and a power cut leaves the old file or the new one.
    if (const int error = Err::WriteFileDurably(path, bytes, S_IRUSR | S_IWUSR)) {
        const LSTATUS result = failed();
        report(s, ERROR_CANTWRITE,
               QStringLiteral("Registry file %1 could not be written (%2); the change to %3 was not saved")
                   .arg(QDir::toNativeSeparators(path), Err::DescribeFileError(error), RootName(root)));
        return result;
    }
    // Takes the stamp of the file just written; otherwise the next call would see its own write as
    // a foreign change and read the file again.
    h.stamp = statPath(path);
    h.damaged = false;
    if (repairing)
        reportDamage(s, h, QStringLiteral("The damaged file was kept as %1 and replaced by the keys "
                                          "that could be read.")
                               .arg(QDir::toNativeSeparators(h.backupPath)));
    // Cleared after the report, which chooses its wording by this flag.
    h.empty = false;
    return rc;
}

// MAXIMUM_ALLOWED adapts to the root and does not fail; rights asked for by name are granted whole
// or refused. On a read-only root KEY_ALL_ACCESS is denied, while MAXIMUM_ALLOWED gives KEY_READ.
LSTATUS grantedRights(const State& s, HKEY root, uint32_t samDesired, uint32_t* granted)
{
    const bool readOnly = s.readOnly.contains(root);
    if (samDesired & MAXIMUM_ALLOWED) {
        *granted = readOnly ? KEY_READ : KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    if (readOnly && (samDesired & kWriteRights))
        return ERROR_ACCESS_DENIED;
    *granted = samDesired;
    return ERROR_SUCCESS;
}

// Finds the key of an open handle in the root's latest version.
LSTATUS keyOf(State& s, HKEY key, uint32_t rightNeeded, OpenKey* target, Key** found)
{
    if (LSTATUS rc = resolve(s, key, target))
        return rc;
    // Each needed right must be present. This is tested before the file is looked at, so a refused
    // call costs no disk access.
    if ((target->access & rightNeeded) != rightNeeded)
        return ERROR_ACCESS_DENIED;
    Hive& h = hiveFor(s, target->root);
    *found = walk(h.root.get(), target->path);
    return *found ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The size passed in counts the ending NUL, the one passed back does not: "Run" needs room for 4
// and returns 3. When the room is too small, *cchName is left unchanged.
LSTATUS copyName(const QString& n, char16_t* name, uint32_t* cchName)
{
    if (!name || !cchName)
        return ERROR_INVALID_PARAMETER;
    if (*cchName < uint32_t(n.size()) + 1)
        return ERROR_MORE_DATA;
    std::memcpy(name, n.utf16(), size_t(n.size()) * sizeof(char16_t));
    name[n.size()] = 0;
    *cchName = uint32_t(n.size());
    return ERROR_SUCCESS;
}

// With null data this is a size query and succeeds. With a buffer that is too small, nothing is
// copied, *cbData gets the size needed and the result is ERROR_MORE_DATA, so the caller can
// enlarge it and call again.
LSTATUS copyData(const QByteArray& d, uint8_t* data, uint32_t* cbData)
{
    if (!data) {
        if (cbData)
            *cbData = uint32_t(d.size());
        return ERROR_SUCCESS;
    }
    if (!cbData)
        return ERROR_INVALID_PARAMETER;
    if (*cbData < uint32_t(d.size())) {
        *cbData = uint32_t(d.size());
        return ERROR_MORE_DATA;
    }
    if (!d.isEmpty())
        std::memcpy(data, d.constData(), size_t(d.size()));
    *cbData = uint32_t(d.size());
    return ERROR_SUCCESS;
}

LSTATUS setValue(Key& key, const QString& name, uint32_t type, const QByteArray& bytes,
                 bool& changed)
{
    if (Value* v = key.findValue(name)) {
        // Writing what is already there leaves changed alone, and modify then skips the file
        // write. A value that exists also keeps its first spelling and place.
        if (v->type == type && v->data == bytes)
            return ERROR_SUCCESS;
        v->type = type;
        v->data = bytes;
    } else {
        key.values.append(Value{name, type, bytes});
    }
    changed = true;
    return ERROR_SUCCESS;
}

// The key root\subKey of the latest version of its file, or null. Called under the state's lock.
Key* existingKey(State& s, HKEY root, const QString& subKey)
{
    QStringList parts;
    if (!isKept(root) || splitPath(subKey, &parts) != ERROR_SUCCESS)
        return nullptr;
    return walk(hiveFor(s, root).root.get(), parts);
}


}  // namespace

namespace Kept {

// Copies the value out while the mutex is held, as the tree it lies in can be replaced by the next
// call. *out is untouched when the result is false.
bool ReadValue(HKEY root, const QString& subKey, const QString& name, Value* out)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    Key* k = existingKey(s, root, subKey);
    Value* v = k ? k->findValue(name) : nullptr;
    if (!v)
        return false;
    *out = *v;
    return true;
}

LSTATUS WriteValue(HKEY root, const QString& subKey, const QString& name, uint32_t type,
                   const QByteArray& bytes)
{
    return WriteValues(root, {{subKey, name, type, bytes}});
}

// Makes several writes in one file replacement. Paths and names are all checked before modify
// begins, so a bad entry stops the whole batch with nothing changed. When two entries name the
// same value, the later one wins.
LSTATUS WriteValues(HKEY root, const QList<Write>& writes)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    if (!isKept(root))
        return ERROR_INVALID_HANDLE;
    QList<QStringList> paths;
    for (const Write& w : writes) {
        QStringList parts;
        if (LSTATUS rc = splitPath(w.subKey, &parts))
            return rc;
        if (!validName(w.name))
            return ERROR_INVALID_PARAMETER;
        paths << parts;
    }
    return modify(s, root, [&](Key& r, bool& changed) {
        for (qsizetype i = 0; i < writes.size(); ++i) {
            Key* k = &r;
            for (const QString& part : paths[i]) {
                bool created = false;
                k = k->findOrCreate(part, &created);
                // A new key counts as a change by itself, even if the value step adds nothing.
                changed |= created;
            }
            setValue(*k, writes[i].name, writes[i].type, writes[i].bytes, changed);
        }
        return ERROR_SUCCESS;
    });
}

// list runs with the state's mutex held, and that mutex is not recursive: calling a function of
// this registry from it would deadlock. ok tells a missing key from one that has no names to list.
QStringList NamesUnder(HKEY root, const QString& subKey, bool* ok,
                       const std::function<void(const Key&, QStringList&)>& list)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    QStringList names;
    const Key* k = existingKey(s, root, subKey);
    if (ok)
        *ok = k != nullptr;
    if (k)
        list(*k, names);
    return names;
}

}  // namespace Kept

QString FilePath(HKEY root)
{
    if (!isKept(root))
        return {};
    return registryFolder() + u'/' + RootName(root) + QStringLiteral(".reg");
}

// Affects this process alone and is not stored. Handles opened earlier keep their rights, but
// modify checks the root again and refuses their changes.
void SetHiveReadOnly(HKEY root, bool readOnly)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    if (readOnly)
        s.readOnly.insert(root);
    else
        s.readOnly.remove(root);
}

QStringList Problems()
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    return s.problems;
}

void ClearProblems()
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    s.problems.clear();
}

// The new handle's rights come from samDesired and the root, not from the handle it is opened
// through. An empty subKey gives a second, independent handle to the same key.
LSTATUS RegOpenKeyEx(HKEY key, const QString& subKey, uint32_t samDesired, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey base;
    Key* k = nullptr;
    if (LSTATUS rc = keyOf(s, key, 0, &base, &k))
        return rc;
    QStringList parts;
    if (LSTATUS rc = splitPath(subKey, &parts))
        return rc;
    if (!walk(k, parts))
        return ERROR_FILE_NOT_FOUND;
    uint32_t granted = 0;
    if (LSTATUS rc = grantedRights(s, base.root, samDesired, &granted))
        return rc;
    *result = newHandle(s, OpenKey{base.root, base.path + parts, granted});
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKey(HKEY key, const QString& subKey, HKEY* result)
{
    return RegOpenKeyEx(key, subKey, MAXIMUM_ALLOWED, result);
}

LSTATUS RegCreateKeyEx(HKEY key, const QString& subKey, uint32_t samDesired, HKEY* result,
                       uint32_t* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey base;
    Key* k = nullptr;
    if (LSTATUS rc = keyOf(s, key, 0, &base, &k))
        return rc;
    QStringList parts;
    if (LSTATUS rc = splitPath(subKey, &parts))
        return rc;
    uint32_t granted = 0;
    // Settled before the key is made, so a refused request leaves no new key behind.
    if (LSTATUS rc = grantedRights(s, base.root, samDesired, &granted))
        return rc;
    bool created = false;
    // A key that exists is opened without a write, and the right to create subkeys is not asked
    // for.
    if (!walk(k, parts)) {
        if (!(base.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        const LSTATUS rc = modify(s, base.root, [&](Key& r, bool& changed) {
            // Starts again from the root passed in, since modify may have reloaded the tree and k
            // may point into the old one.
            Key* cur = walk(&r, base.path);
            if (!cur)
                return ERROR_KEY_DELETED;
            for (const QString& part : parts) {
                bool made = false;
                cur = cur->findOrCreate(part, &made);
                changed |= made;
            }
            // If another process made the key in the meantime, nothing changes here and the caller
            // is told that it opened an existing key.
            created = changed;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(s, OpenKey{base.root, base.path + parts, granted});
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    // Predefined roots are not in the handle table, so closing one has nothing to do.
    if (key & 0x80000000u)
        return ERROR_SUCCESS;
    State& s = state();
    QMutexLocker locker(&s.mutex);
    return s.handles.remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY key, const QString& valueName, uint32_t* type, uint8_t* data,
                        uint32_t* cbData)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey target;
    Key* k = nullptr;
    if (LSTATUS rc = keyOf(s, key, KEY_QUERY_VALUE, &target, &k))
        return rc;
    const Value* v = k->findValue(valueName);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = v->type;
    return copyData(v->data, data, cbData);
}

LSTATUS RegSetValueEx(HKEY key, const QString& valueName, uint32_t type, const uint8_t* data,
                      uint32_t cbData)
{
    // Null data is accepted with a length of zero and stores an empty value.
    if ((!data && cbData > 0) || !validName(valueName))
        return ERROR_INVALID_PARAMETER;
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey target;
    // Only the handle is resolved here; whether its key still exists is decided inside modify, on
    // the version that will be written.
    if (LSTATUS rc = resolve(s, key, &target))
        return rc;
    if (!(target.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(cbData));
    return modify(s, target.root, [&](Key& r, bool& changed) {
        Key* k = walk(&r, target.path);
        return k ? setValue(*k, valueName, type, bytes, changed) : ERROR_KEY_DELETED;
    });
}

LSTATUS RegDeleteValue(HKEY key, const QString& valueName)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey target;
    Key* k = nullptr;
    if (LSTATUS rc = keyOf(s, key, KEY_SET_VALUE, &target, &k))
        return rc;
    // An early look, so that deleting a missing value needs no lock. The change below searches
    // again, because the file may be newer by then.
    if (k->valueIndex(valueName) < 0)
        return ERROR_FILE_NOT_FOUND;
    return modify(s, target.root, [&](Key& r, bool& changed) {
        Key* cur = walk(&r, target.path);
        if (!cur)
            return ERROR_KEY_DELETED;
        const int i = cur->valueIndex(valueName);
        if (i < 0)
            return ERROR_FILE_NOT_FOUND;
        cur->values.removeAt(i);
        changed = true;
        return ERROR_SUCCESS;
    });
}

namespace {

// With tree set and no subKey, the key is emptied but itself stays. Otherwise the last part of the
// path is removed from its parent, which without tree needs a key that has no subkeys.
LSTATUS deleteKey(HKEY key, const QString& subKey, bool tree)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey target;
    if (LSTATUS rc = resolve(s, key, &target))
        return rc;
    QStringList parts;
    if (LSTATUS rc = splitPath(subKey, &parts))
        return rc;
    const QStringList full = target.path + parts;
    if (tree && parts.isEmpty()) {
        return modify(s, target.root, [&](Key& r, bool& changed) {
            Key* k = walk(&r, full);
            if (!k)
                return ERROR_KEY_DELETED;
            // Read before the clearing, so that emptying an empty key causes no write.
            changed = !k->values.isEmpty() || !k->subKeys.empty();
            k->values.clear();
            k->subKeys.clear();
            return ERROR_SUCCESS;
        });
    }
    if (full.isEmpty())
        return ERROR_ACCESS_DENIED;  // a root cannot be deleted
    // Tells the two failures apart: the handle's own key is gone, or the subkey below it was not
    // found.
    Key* base = walk(hiveFor(s, target.root).root.get(), target.path);
    if (!base)
        return ERROR_KEY_DELETED;
    if (!walk(base, parts))
        return ERROR_FILE_NOT_FOUND;
    return modify(s, target.root, [&](Key& r, bool& changed) {
        // For a handle on Software and the subKey X\Y, full is Software, X, Y: the parent is
        // Software\X and Y is erased from it.
        Key* parent = walk(&r, full.mid(0, full.size() - 1));
        Key* k = parent ? parent->find(full.last()) : nullptr;
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        if (!tree && !k->subKeys.empty())
            return ERROR_ACCESS_DENIED;
        parent->erase(full.last());
        changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

LSTATUS RegDeleteKey(HKEY key, const QString& subKey) { return deleteKey(key, subKey, false); }

LSTATUS RegDeleteTree(HKEY key, const QString& subKey) { return deleteKey(key, subKey, true); }

// Subkeys come in the order of their folded names. An index has no memory between calls, so adding
// or deleting keys shifts those after it; a caller deleting as it goes can ask for index 0
// repeatedly.
LSTATUS RegEnumKeyEx(HKEY key, uint32_t index, char16_t* name, uint32_t* cchName)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey target;
    Key* k = nullptr;
    if (LSTATUS rc = keyOf(s, key, KEY_ENUMERATE_SUB_KEYS, &target, &k))
        return rc;
    if (index >= k->subKeys.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = k->subKeys.begin();
    std::advance(it, index);
    return copyName(it->second->name, name, cchName);
}

// Values come in the order they were first set. The name is copied first, and if its buffer is
// missing or too small, type and data are left untouched.
LSTATUS RegEnumValue(HKEY key, uint32_t index, char16_t* name, uint32_t* cchName, uint32_t* type,
                     uint8_t* data, uint32_t* cbData)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey target;
    Key* k = nullptr;
    if (LSTATUS rc = keyOf(s, key, KEY_QUERY_VALUE, &target, &k))
        return rc;
    if (index >= uint32_t(k->values.size()))
        return ERROR_NO_MORE_ITEMS;
    const Value& v = k->values[qsizetype(index)];
    if (LSTATUS rc = copyName(v.name, name, cchName))
        return rc;
    if (type)
        *type = v.type;
    return copyData(v.data, data, cbData);
}

// Name lengths are in UTF-16 units without the ending NUL, so a buffer for RegEnumKeyEx or
// RegEnumValue needs one more; data lengths are in bytes. Outputs passed as null are skipped, and
// a key without entries gives zeros.
LSTATUS RegQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLen, uint32_t* values,
                        uint32_t* maxValueNameLen, uint32_t* maxValueLen)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    OpenKey target;
    Key* k = nullptr;
    if (LSTATUS rc = keyOf(s, key, KEY_QUERY_VALUE, &target, &k))
        return rc;
    uint32_t longestKey = 0, longestName = 0, longestData = 0;
    for (const auto& [folded, sub] : k->subKeys)
        longestKey = std::max(longestKey, uint32_t(sub->name.size()));
    for (const Value& v : k->values) {
        longestName = std::max(longestName, uint32_t(v.name.size()));
        longestData = std::max(longestData, uint32_t(v.data.size()));
    }
    if (subKeys)
        *subKeys = uint32_t(k->subKeys.size());
    if (maxSubKeyLen)
        *maxSubKeyLen = longestKey;
    if (values)
        *values = uint32_t(k->values.size());
    if (maxValueNameLen)
        *maxValueNameLen = longestName;
    if (maxValueLen)
        *maxValueLen = longestData;
    return ERROR_SUCCESS;
}

}  // namespace Registry
