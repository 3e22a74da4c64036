/*
 * Packs the rules database into a zip archive and takes it out again for an import, with libzip
 * loaded at run time. WriteArchive and ExtractDatabase both call LoadZip first, because every
 * helper reaches the library through one shared pointer that is null until then. Writing builds a
 * complete new archive beside the old one and swaps it in at the end. Extracting vets the entries,
 * copies the one database into a private folder under a size limit, and hands it over only after
 * IsRulesDatabase accepts it. Failures return false with a readable reason in error.
 */
#include "engine/RulesArchive.h"

#include "core/FileHandler.h"
#include "platform/dynlib/RuntimeLibrary.h"
#include "platform/err/DurableFile.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <memory>

#include <sys/stat.h>
#include <zip.h>

namespace {

// libzip, loaded when an archive is first written or read: other runs map neither it nor the
// cryptography library it brings, nor spend their start on relocating them.
struct ZipLibrary
{
    // Each pointer takes its type from the declaration in zip.h, so calls are checked by the
    // compiler. decltype does not evaluate its operand, so nothing here needs the library at link
    // time.
    decltype(&::zip_close) close;
    decltype(&::zip_discard) discard;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_error_init_with_code) error_init_with_code;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_add) file_add;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes;
    decltype(&::zip_file_strerror) file_strerror;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_open) open;
    decltype(&::zip_set_file_compression) set_file_compression;
    decltype(&::zip_source_file) source_file;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_strerror) strerror;
};
// Null until LoadZip has succeeded. The helpers below use it without a test, closers included.
const ZipLibrary* libzip = nullptr;

// Loads the library once; false, with the reason in error, when it cannot be loaded.
bool LoadZip(QString* error)
{
    // Static because libzip keeps pointing at it after the call, and because a later call must be
    // able to report the same failure again.
    static ZipLibrary api;
    static QString failure;
    // Runs on the first call only, and its outcome stands for the whole run, so a failed load is
    // not tried again. Members and symbol names are paired by hand; a new function needs an entry
    // here as well as a member above.
    static const bool loaded = DynLib::Load(QStringLiteral("zip"), OST_ZIP_SONAME_MAJOR, {
        {api.close, "zip_close"},
        {api.discard, "zip_discard"},
        {api.error_fini, "zip_error_fini"},
        {api.error_init_with_code, "zip_error_init_with_code"},
        {api.error_strerror, "zip_error_strerror"},
        {api.fclose, "zip_fclose"},
        {api.file_add, "zip_file_add"},
        {api.file_get_external_attributes, "zip_file_get_external_attributes"},
        {api.file_strerror, "zip_file_strerror"},
        {api.fopen_index, "zip_fopen_index"},
        {api.fread, "zip_fread"},
        {api.get_name, "zip_get_name"},
        {api.get_num_entries, "zip_get_num_entries"},
        {api.open, "zip_open"},
        {api.set_file_compression, "zip_set_file_compression"},
        {api.source_file, "zip_source_file"},
        {api.source_free, "zip_source_free"},
        {api.stat_index, "zip_stat_index"},
        {api.stat_init, "zip_stat_init"},
        {api.strerror, "zip_strerror"},
    }, failure);
    if (!loaded) {
        *error = QStringLiteral("The archive library cannot be loaded: %1").arg(failure);
        return false;
    }
    libzip = &api;
    return true;
}

// For failures of zip_open, which leave no archive handle to ask. The text is copied into a
// QString before error_fini releases what it points to.
QString zipErrorText(int code)
{
    zip_error_t e;
    libzip->error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(libzip->error_strerror(&e));
    libzip->error_fini(&e);
    return text;
}

// An entry name that would place a file outside the folder it is extracted to.
bool escapesFolder(const QString& name)
{
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return true;
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter())
        return true;  // a drive prefix
    // Backslashes count as separators too, so "a\..\b" splits into a, .. and b and is caught.
    // Whole parts are compared, so a name like "a..b" passes.
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/');
    return parts.contains(QStringLiteral(".."));
}

// What the entry's external attributes say, when a Unix archiver wrote them: a link, a folder or
// a device is no plain file. A mode without file-type bits (permissions alone, as some archivers
// write them) is a plain file.
bool isPlainFile(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // An entry whose attributes cannot be read is treated as not plain.
    if (libzip->file_get_external_attributes(za, index, 0, &system, &attributes) != 0)
        return false;
    // Only Unix archivers put a file mode into the attributes; for other systems there is nothing
    // to judge by.
    if (system != ZIP_OPSYS_UNIX)
        return true;
    // The mode sits in the upper 16 bits: 0x81A40000 gives 0x81A4, octal 100644, a regular file,
    // while octal 120777 would be a link.
    const mode_t mode = mode_t(attributes >> 16);
    return (mode & S_IFMT) == 0 || S_ISREG(mode);
}

// Whether two paths name one file (through a link or another name as well).
bool sameFile(const QString& a, const QString& b)
{
    // stat follows links, and device plus inode identify the file whatever its name. If either
    // path cannot be examined, as with an archive not yet made, the answer is false.
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Discards instead of closing, because zip_close would write pending changes. Thus an early return
// in writeZip drops the unfinished archive.
struct ZipCloser
{
    void operator()(zip_t* za) const
    {
        if (za)
            libzip->discard(za);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser
{
    void operator()(zip_file_t* f) const
    {
        if (f)
            libzip->fclose(f);
    }
};

// A new folder only the user can open, named as MakeTempFileName names a temporary file.
QString makePrivateFolder()
{
    QString prefix;
    const QString name = MakeTempFileName(prefix);
    // The temporary file only reserves a name and has to go before a folder can take it. An empty
    // result tells the caller that no folder was made.
    if (name.isEmpty() || !QFile::remove(name))
        return {};
    // mkdir fails when anything (a link included) took the name in the meantime.
    if (!QDir().mkdir(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return name;
}

// Writes the archive of databaseFile under a new name beside archivePath (*made), not yet synced.
bool writeZip(const QString& databaseFile, const QString& archivePath, QString* made, QString* error)
{
    int code = 0;
    ZipPtr za;
    // ZIP_EXCL refuses a name already in use, and only that error earns another try; any other
    // would just repeat. A random value of 42 makes the suffix ".0000002a.tmp".
    for (int attempt = 0; !za && attempt < 100; ++attempt) {
        *made = archivePath + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        za.reset(libzip->open(QFile::encodeName(*made).constData(), ZIP_CREATE | ZIP_EXCL, &code));
        if (!za && code != ZIP_ER_EXISTS)
            break;
    }
    if (!za) {
        *error = QStringLiteral("The archive %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(archivePath), zipErrorText(code));
        return false;
    }
    // Start 0 and length -1 take the whole file. Its data is read only when zip_close writes the
    // archive, so the database must stay in place until then.
    zip_source_t* source = libzip->source_file(za.get(), QFile::encodeName(databaseFile).constData(), 0, -1);
    if (!source) {
        *error = QStringLiteral("The rules database cannot be read: %1").arg(QString::fromLocal8Bit(libzip->strerror(za.get())));
        return false;
    }
    const QByteArray entry = RulesArchive::EntryName().toUtf8();
    // Once added, the source belongs to the archive. After a failure it is still ours and must be
    // freed here, but never after a success.
    const zip_int64_t index = libzip->file_add(za.get(), entry.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        libzip->source_free(source);
        *error = QStringLiteral("The archive cannot be written: %1").arg(QString::fromLocal8Bit(libzip->strerror(za.get())));
        return false;
    }
    libzip->set_file_compression(za.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    // The actual reading, compressing and writing happen in this call, so a full disk shows up
    // here. On failure the handle stays valid, which lets strerror explain it and ZipPtr discard
    // it afterwards.
    if (libzip->close(za.get()) != 0) {
        *error = QStringLiteral("The archive %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(archivePath), QString::fromLocal8Bit(libzip->strerror(za.get())));
        QFile::remove(*made);
        return false;
    }
    za.release();  // zip_close freed it
    return true;
}

}  // namespace

namespace RulesArchive {

// Used for writing, for the search and as the name of the extracted file, so a name spelled by an
// archive never becomes a path on disk.
QString EntryName() { return QStringLiteral("Rules.mdb"); }

bool WriteArchive(const QString& databaseFile, const QString& archivePath, QString* error)
{
    if (!LoadZip(error))
        return false;
    if (!QFileInfo(databaseFile).isFile()) {
        *error = QStringLiteral("The rules database %1 is missing.").arg(QDir::toNativeSeparators(databaseFile));
        return false;
    }
    // Without this test the final rename would replace the database with its own archive.
    // Comparing files instead of path texts also catches a link to the database.
    if (sameFile(databaseFile, archivePath)) {
        *error = QStringLiteral("The archive cannot be the rules database itself (%1).")
                     .arg(QDir::toNativeSeparators(archivePath));
        return false;
    }
    // The new archive is made under a name of its own beside the old one and synced, and only then
    // renamed over it, its folder synced: a failed sync or a power cut leaves the old archive or
    // the new one whole, never an empty or cut one in its place.
    QString made;
    if (!writeZip(databaseFile, archivePath, &made, error))
        return false;
    // The rename puts a new file in place of the old, so the old permissions are copied over
    // first; otherwise an archive restricted to its owner could become readable by others. The
    // mask drops the file-type bits: 0100600 becomes 0600.
    struct stat old {};
    if (::stat(QFile::encodeName(archivePath).constData(), &old) == 0)
        ::chmod(QFile::encodeName(made).constData(), old.st_mode & 07777);
    // Zero means success and any other value is passed on for the message. The rename is tried
    // only after a successful sync.
    int failure = Err::SyncFile(made);
    if (failure == 0)
        failure = Err::RenameDurably(made, archivePath);
    if (failure != 0) {
        // Clears away the temporary file whichever of the two steps failed.
        QFile::remove(made);
        *error = QStringLiteral("The archive %1 cannot be written: %2.")
                     .arg(QDir::toNativeSeparators(archivePath), Err::DescribeFileError(failure));
        return false;
    }
    return true;
}

// Tests the schema, then opening, then the row counts, and stops at the first that fails. The
// counts keep an import from taking in more rows than its limits allow.
bool IsRulesDatabase(const QString& path, QString* error)
{
    Err::Preserve keepCallersError;
    // The schema first: a view or trigger would run before any count could be read.
    QString why;
    if (!Jet::Connection::HoldsOnlyPlainTables(path, &why)) {
        *error = QStringLiteral("It is not a rules database of plain tables: %1").arg(why);
        return false;
    }
    Jet::Connection db;
    if (!db.Open(path)) {
        *error = QStringLiteral("It is not a rules database: %1").arg(Err::Description());
        return false;
    }
    // Only Rules must exist. A count equal to its bound still passes.
    const struct
    {
        const char* table;
        qint64 bound;
        const char* what;
        bool required;
    } bounds[] = {
        {"Rules", kMaxImportedRules, "rules", true},
        {"RuleActions", kMaxImportedActions, "rule actions", false},
        {"Groups", kMaxImportedGroups, "rule groups", false},
    };
    for (const auto& b : bounds) {
        Err::Attempt count;  // an older file may lack the optional tables
        // The table name is spliced into the query, which works because it comes from the fixed
        // list above and not from the file.
        Jet::RecordsetPtr rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QLatin1String(b.table)));
        if (!rs) {
            // When an optional table cannot be opened, it is treated as absent and skipped.
            if (!b.required)
                continue;
            *error = QStringLiteral("It is not a rules database: %1").arg(Err::Description());
            return false;
        }
        const qint64 rows = rs->Value(0).toLongLong();
        rs->Close();
        if (rows > b.bound) {
            *error = QStringLiteral("It holds %1 %2; an import takes at most %3.")
                         .arg(rows)
                         .arg(QLatin1String(b.what))
                         .arg(b.bound);
            return false;
        }
    }
    return true;
}

bool RemoveFolder(const QString& folder)
{
    // An empty path would make QDir stand for the current directory, and the recursive removal
    // below would then delete that.
    if (folder.isEmpty())
        return true;
    QDir dir(folder);
    // A folder that is already gone counts as removed, so calling this twice does no harm.
    return !dir.exists() || dir.removeRecursively();
}

bool ExtractDatabase(const QString& archivePath, QString* folder, QString* databaseFile, QString* error,
                     qint64 maxBytes)
{
    // Cleared first and set only at the very end, so after any failure both are empty and the
    // caller has nothing to remove.
    folder->clear();
    databaseFile->clear();
    if (!LoadZip(error))
        return false;
    int code = 0;
    // ZIP_CHECKCONS adds consistency checks on opening; the ZIP_ER_INCONS they may give is
    // reported as damage below.
    ZipPtr za(libzip->open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) {
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            *error = QStringLiteral("The file is not a zip archive, or it is damaged.");
        else
            *error = QStringLiteral("The archive cannot be read: %1").arg(zipErrorText(code));
        return false;
    }

    const zip_int64_t count = libzip->get_num_entries(za.get(), 0);
    zip_int64_t found = -1;
    // Goes through all entries even after the database is found: one name that leads outside, or a
    // second database, refuses the whole archive.
    for (zip_int64_t i = 0; i < count; ++i) {
        // ZIP_FL_ENC_GUESS has libzip deliver the name as UTF-8 whatever its stored encoding,
        // which is what fromUtf8 expects.
        const char* raw = libzip->get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) {
            *error = QStringLiteral("The archive is damaged: an entry has no name.");
            return false;
        }
        const QString name = QString::fromUtf8(raw);
        if (escapesFolder(name)) {
            *error = QStringLiteral("The archive holds an entry whose name leads out of its folder (%1).").arg(name);
            return false;
        }
        // Compares the full entry name, so "sub/Rules.mdb" does not match. Since case is ignored,
        // "rules.mdb" beside "Rules.mdb" counts as a duplicate.
        if (name.compare(EntryName(), Qt::CaseInsensitive) == 0) {
            if (found >= 0) {
                *error = QStringLiteral("The archive holds %1 more than once.").arg(EntryName());
                return false;
            }
            found = i;
        }
    }
    if (found < 0) {
        *error = QStringLiteral("The archive holds no %1 at its top level.").arg(EntryName());
        return false;
    }

    zip_stat_t st;
    libzip->stat_init(&st);
    // The valid bits tell which fields libzip filled in. The size is indispensable, as the limit
    // and the final comparison both use it.
    if (libzip->stat_index(za.get(), zip_uint64_t(found), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        *error = QStringLiteral("The archive is damaged: %1").arg(QString::fromLocal8Bit(libzip->strerror(za.get())));
        return false;
    }
    if (!isPlainFile(za.get(), zip_uint64_t(found))) {
        *error = QStringLiteral("%1 in the archive is not a plain file.").arg(EntryName());
        return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        *error = QStringLiteral("%1 in the archive is protected by a password.").arg(EntryName());
        return false;
    }
    // Two comparisons because the announced size is unsigned: one of 2^63 or more turns negative
    // as qint64 and slips past the first, but the unsigned comparison stops it.
    if (st.size == 0 || qint64(st.size) > maxBytes || st.size > zip_uint64_t(maxBytes)) {
        *error = st.size == 0 ? QStringLiteral("%1 in the archive is empty.").arg(EntryName())
                              : QStringLiteral("%1 in the archive is larger than %2 MB.")
                                    .arg(EntryName())
                                    .arg(maxBytes / (1024 * 1024));
        return false;
    }

    // Made only after the checks on the entry list, so the refusals above have nothing to clean
    // up.
    const QString made = makePrivateFolder();
    if (made.isEmpty()) {
        *error = QStringLiteral("No temporary folder could be made for the import.");
        return false;
    }
    const QString target = made + QLatin1Char('/') + EntryName();
    // From here on every failure must go through this, so that the private folder does not stay
    // behind.
    auto fail = [&](const QString& why) {
        RemoveFolder(made);
        *error = why;
        return false;
    };

    std::unique_ptr<zip_file_t, ZipFileCloser> entry(libzip->fopen_index(za.get(), zip_uint64_t(found), 0));
    if (!entry)
        return fail(QStringLiteral("%1 cannot be taken out of the archive: %2")
                        .arg(EntryName(), QString::fromLocal8Bit(libzip->strerror(za.get()))));
    QFile out(target);
    // NewOnly refuses a file that already exists instead of overwriting it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
    // Can stay uninitialized, since only the n bytes just read are ever written out.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = libzip->fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            out.close();
            return fail(QStringLiteral("%1 in the archive is damaged: %2")
                            .arg(EntryName(), QString::fromLocal8Bit(libzip->file_strerror(entry.get()))));
        }
        if (n == 0)
            break;
        total += n;
        // The announced size is merely what the archive claims, so the real bytes are counted as
        // they unpack. Testing before the write keeps the file on disk from growing past maxBytes.
        if (total > maxBytes) {
            out.close();
            return fail(QStringLiteral("%1 in the archive is larger than %2 MB.")
                            .arg(EntryName())
                            .arg(maxBytes / (1024 * 1024)));
        }
        // A short write, as on a full disk, counts as a failure too.
        if (out.write(buffer.constData(), n) != n) {
            out.close();
            return fail(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
        }
    }
    entry.reset();
    // QFile buffers what it is given, so a write error may surface only at the flush or the close;
    // both are checked. The database test below also needs the complete file on disk.
    const bool flushed = out.flush();
    out.close();
    if (!flushed || out.error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
    // Catches an entry that ended early or ran longer than announced while staying under the
    // limit.
    if (quint64(total) != st.size)
        return fail(QStringLiteral("%1 in the archive is damaged: %2 bytes where %3 were announced.")
                        .arg(EntryName())
                        .arg(total)
                        .arg(st.size));

    QString why;
    if (!IsRulesDatabase(target, &why))
        return fail(QStringLiteral("%1 in the archive is damaged or cannot be imported. %2").arg(EntryName(), why));

    *folder = made;
    *databaseFile = target;
    // The folder now belongs to the caller, who removes it with RemoveFolder once the import is
    // done with the database.
    return true;
}

}  // namespace RulesArchive
