/*
 * Opens, checks and closes SQLite database files, runs statements on them, and tells readers when
 * their rows may be out of date. Connections of this process to one file share a registry entry,
 * found by canonical path, whose counter and stamps are advanced by writes. Opening judges the
 * file before the entry is taken, and closing gives the entry back. Statements go through SQLite's
 * prepare, bind and step, and a failing result code is turned into a raised error with a readable
 * text. Savepoint helpers undo refused changes and leave SQLite's transaction in step with the
 * connection's own depth count.
 */
#include "platform/jet/JetConnectionState.h"

#include "platform/err/FaultPoint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/sqlite/SqliteSetup.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Jet::detail {
namespace {

// Guards the map and the open counts of its entries. The stamps inside an entry have their own
// mutex, so marking a write does not hold up connections to other files.
QMutex& RegistryMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, std::shared_ptr<FileEntry>>& Registry()
{
    static QHash<QString, std::shared_ptr<FileEntry>> files;
    return files;
}

// The source of the table stamps, shared by every file.
uint64_t NextStamp()
{
    // The first stamp handed out is 1, which leaves 0 free to mean that there is no stamp yet.
    // Relaxed order is enough, since only the uniqueness of the number matters here.
    static std::atomic<uint64_t> stamps{0};
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Finds or makes the entry and counts the caller in under one lock, so two connections opening the
// same file at once end up sharing one entry. Each call needs one matching Release.
std::shared_ptr<FileEntry> Acquire(const QString& key)
{
    QMutexLocker lock(&RegistryMutex());
    auto& entry = Registry()[key];
    if (!entry) {
        entry = std::make_shared<FileEntry>();
        // A table not yet written has no stamp of its own, so this is the value TableStamp gives
        // for it.
        entry->allTables = NextStamp();
    }
    ++entry->openCount;
    return entry;
}

void Release(const QString& key, const std::shared_ptr<FileEntry>& entry)
{
    QMutexLocker lock(&RegistryMutex());
    // With two connections the count goes from 2 to 1 and the entry stays; the last one takes it
    // to 0 and the entry goes, together with its table stamps. The comparison keeps a different
    // entry under the same key from being erased.
    if (--entry->openCount <= 0) {
        auto it = Registry().find(key);
        if (it != Registry().end() && it.value() == entry)
            Registry().erase(it);
    }
}

}  // namespace

QString FromUtf8(const unsigned char* text, int bytes)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

// --- registry ---------------------------------------------------------------------------------

QString CanonicalKey(const QString& path)
{
    const QFileInfo fi(path);
    // Links to one file resolve to one key, so its connections share an entry. The canonical path
    // is empty for a file that does not exist, hence the fallback to the absolute path.
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

int OpenCount(const QString& path)
{
    QMutexLocker lock(&RegistryMutex());
    // Looks up with constFind because operator[] would add an empty entry for a file nobody has
    // open.
    const auto it = Registry().constFind(CanonicalKey(path));
    return it == Registry().cend() ? 0 : it.value()->openCount;
}

void RollBackHotJournal(const QString& path)
{
    // Without a journal that has content there is nothing to play back, and the database is not
    // opened at all.
    const QFileInfo journal(path + QStringLiteral("-journal"));
    if (!journal.isFile() || journal.size() == 0)
        return;
    Sqlite::Prepare();
    // Opened for writing because playing a journal back changes the file, but without the create
    // flag, so a missing file is not made. Failures are not reported here: Open goes on to
    // CheckDatabaseFile, which judges the file as it then stands.
    sqlite3* db = nullptr;
    // The first read under a shared lock plays a hot journal back, whatever the file's header says.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK)
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

// Reads only the 100-byte header and the file size, and sets *why only when it returns false. An
// empty file fails as well, because its header is too short.
bool CheckDatabaseFile(const QString& path, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("The database file '%1' cannot be read.").arg(path);
        return false;
    }
    const qint64 size = f.size();
    const QByteArray header = f.read(100);
    const QString notDb = QStringLiteral("The file '%1' is not a database, or it is damaged.").arg(path);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        *why = notDb;
        return false;
    }
    // Reads a big-endian number from the header: the bytes 0x10 0x00 give 0x1000, which is 4096.
    auto be = [&](int at, int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<unsigned char>(header[at + i]);
        return v;
    };
    // The field has two bytes and cannot hold 65536, so the format stores 1 for that size.
    quint32 pageSize = be(16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
    // 992 and is refused.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        *why = notDb;
        return false;
    }
    // The page count can be trusted only when the change counter at 24 equals the counter noted at
    // 92 with the count. Otherwise a writer that did not maintain the count has changed the file
    // since, and the size test is skipped.
    const quint32 pages = be(28, 4);
    const bool pagesValid = pages != 0 && be(24, 4) == be(92, 4);
    // Ten pages of 4096 bytes need 40960 bytes, so a file of 36864 is refused; a longer file
    // passes. The cast comes before the multiplication, which could overflow 32 bits.
    if (pagesValid && static_cast<qint64>(pages) * pageSize > size) {
        *why = QStringLiteral("The database file '%1' is damaged (it is shorter than its header says).").arg(path);
        return false;
    }
    return true;
}

namespace {

// SQLite's quick check of every page, stopped after kQuickCheckMs: false only when it finished
// and found damage (or could not read the file). A check cut short by its time says nothing, so
// a large sound file is never refused for its size.
constexpr qint64 kQuickCheckMs = 3000;

bool QuickCheck(sqlite3* db)
{
    QElapsedTimer timer;
    timer.start();
    // SQLite calls this about every 1000 steps of its virtual machine, and a result other than 0
    // interrupts the statement. It holds a pointer to the local timer, so it must be removed
    // before this function returns.
    sqlite3_progress_handler(
        db, 1000, [](void* t) { return static_cast<QElapsedTimer*>(t)->elapsed() > kQuickCheckMs ? 1 : 0; }, &timer);
    sqlite3_stmt* stmt = nullptr;
    bool sound = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK;
    if (sound) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            sound = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0;
        else
            sound = (rc & 0xff) == SQLITE_INTERRUPT;
    }
    sqlite3_finalize(stmt);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    return sound;
}

}  // namespace

// --- connection -------------------------------------------------------------------------------

ConnectionState::~ConnectionState()
{
    Close();
}

// The registry entry is taken last, after every check has passed, so a failed attempt leaves no
// open count behind. OpenCount therefore still excludes this connection during the checks, and 0
// means that it is the first.
bool ConnectionState::Open(const QString& path, bool create)
{
    if (m_db) {
        Err::Raise(ErrObjectOpen, QStringLiteral("The connection is already open."));
        return false;
    }
    if (path.trimmed().isEmpty()) {
        Err::Raise(ErrUnspecified, QStringLiteral("No database file was named."));
        return false;
    }
    const QFileInfo fi(path);
    if (create) {
        if (fi.exists()) {
            Err::Raise(ErrFileExists, QStringLiteral("The database file '%1' already exists.").arg(path));
            return false;
        }
    } else {
        if (!fi.exists() && !Connection::FileIsMissing(path)) {
            Err::Raise(ErrUnspecified,
                       QStringLiteral("The database file '%1' cannot be reached: permission denied.").arg(path));
            return false;
        }
        if (!fi.exists() || !fi.isFile()) {
            Err::Raise(ErrUnspecified, QStringLiteral("Could not find the database file '%1'.").arg(path));
            return false;
        }
        // What a cut commit left is put back first: until then the file may look cut short.
        if (OpenCount(path) == 0)
            RollBackHotJournal(path);
        QString why;
        if (!CheckDatabaseFile(path, &why)) {
            Err::Raise(ErrUnspecified, why);
            return false;
        }
    }
    // A connection and its record sets are used by one thread at a time, so SQLite need not lock
    // around every call.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    Sqlite::Prepare();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    // Undoes a failed attempt: closes the handle, which SQLite may supply even when opening
    // failed, and deletes a file being created, so that another attempt is not refused because the
    // file exists.
    auto fail = [&](const QString& why) {
        if (db)
            sqlite3_close_v2(db);
        m_db = nullptr;
        if (create)
            QFile::remove(path);
        Err::Raise(ErrUnspecified, why);
        return false;
    };
    if (rc != SQLITE_OK)
        return fail(create ? QStringLiteral("Could not create the database file '%1'.").arg(path)
                           : QStringLiteral("Could not open the database file '%1'.").arg(path));
    m_db = db;
    // Lets RaiseSqlite tell a duplicate key from a missing value; without it both would arrive as
    // the plain constraint code.
    sqlite3_extended_result_codes(db, 1);
    // With these two settings off, a double-quoted name that matches no column is an error instead
    // of quietly becoming a string.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // A statement that meets a lock waits up to two seconds before it fails as busy.
    sqlite3_busy_timeout(db, 2000);
    RegisterSqlFunctions(db, this);
    char* message = nullptr;
    if (create) {
        // Writes the first page, so the new file is a database at once.
        rc = sqlite3_exec(db, "PRAGMA application_id=1246971956; PRAGMA user_version=1;", nullptr, nullptr, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK)
            return fail(QStringLiteral("Could not create the database file '%1'.").arg(path));
    }
    // Opening a handle does not yet read the file, so the select forces a first read, and a file
    // that is not a database fails here.
    rc = sqlite3_exec(db, "PRAGMA secure_delete=OFF; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        return fail(QStringLiteral("The file '%1' is not a database, or it is damaged.").arg(path));
    // A file whose header is sound may still hold damaged pages, which SQLite would otherwise
    // meet (and write around) only when a statement reaches them: the first connection of the
    // process checks every page before anything is written.
    if (!create && OpenCount(path) == 0 && !QuickCheck(db))
        return fail(QStringLiteral("The database file '%1' is damaged (a page of it cannot be read as it should).").arg(path));
    m_path = path;
    m_key = CanonicalKey(path);
    m_file = Acquire(m_key);
    return true;
}

void ConnectionState::Close()
{
    if (!m_db)
        return;
    // The cached statements belong to the handle and are dropped before it is closed.
    ClearCache();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (m_file)
        Release(m_key, m_file);
    transactionDepth = 0;
    // Forgets the last version read, so the first OtherCommitStamp after opening again draws a new
    // stamp.
    m_dataVersion = -1;
    m_otherCommitStamp = 0;
}

// Raising allTables outdates the stamps of all tables at once, because TableStamp takes the larger
// of the two. The auto-increment answers are forgotten too, as a table may have been made anew
// under the same name.
void ConnectionState::SchemaChanged()
{
    ClearCache();
    m_autoIncrement.clear();
    if (m_file) {
        m_file->changes.fetch_add(1, std::memory_order_relaxed);
        const uint64_t stamp = NextStamp();
        QMutexLocker lock(&m_file->stampMutex);
        m_file->allTables = stamp;
    }
}

void ConnectionState::Changed()
{
    // Advances only the file's counter; the table stamps stay as they are.
    if (m_file)
        m_file->changes.fetch_add(1, std::memory_order_relaxed);
}

void ConnectionState::Changed(const QString& table)
{
    if (m_file)
        ChangedKey(table.toLower());
}

void ConnectionState::ChangedKey(const QString& key)
{
    if (!m_file)
        return;
    m_file->changes.fetch_add(1, std::memory_order_relaxed);
    const uint64_t stamp = NextStamp();
    {
        QMutexLocker lock(&m_file->stampMutex);
        m_file->tableStamps.insert(key, stamp);
    }
    // Remembered for TransactionEnded. Other connections cannot see these rows before the commit,
    // so a reader that took the present stamp would otherwise keep old rows.
    if (transactionDepth > 0)
        m_writtenInTransaction.insert(key);
}

// SQLite's data version moves for commits of other connections, not for this handle's own. If it
// was 5 and is 5 again, the same stamp comes back; at 6 a new one is drawn. A failed read leaves
// -1 and draws a new stamp on each call, so callers assume a change.
uint64_t ConnectionState::OtherCommitStamp()
{
    int64_t version = -1;
    {
        Err::Preserve keep;
        if (sqlite3_stmt* s = Native(QStringLiteral("PRAGMA data_version"))) {
            if (sqlite3_step(s) == SQLITE_ROW)
                version = sqlite3_column_int64(s, 0);
            sqlite3_reset(s);  // ends the read, so no lock stays held
        }
    }
    if (version < 0 || version != m_dataVersion || m_otherCommitStamp == 0)
        m_otherCommitStamp = NextStamp();
    m_dataVersion = version;
    return m_otherCommitStamp;
}

void ConnectionState::TransactionEnded()
{
    // The set is emptied before the loop because Changed leads to ChangedKey, which inserts into
    // the same set while transactionDepth is above 0.
    const QSet<QString> written = std::exchange(m_writtenInTransaction, {});
    for (const QString& table : written)
        Changed(table);
}

uint64_t ConnectionState::ChangeStamp() const
{
    // The counter starts at 1, so 0 is returned only without a file entry.
    return m_file ? m_file->changes.load(std::memory_order_relaxed) : 0;
}

uint64_t ConnectionState::TableStamp(const QString& table) const
{
    if (!m_file)
        return 0;
    // Asked before every use of what a table holds: an ASCII name is lowered on the
    // stack and looked up without a copy.
    char16_t lowered[64];
    // Names of up to 64 ASCII characters take the quick way; longer or other names go through
    // toLower, which gives the same key as the writers use.
    const bool plain = table.size() <= qsizetype(std::size(lowered))
                       && std::all_of(table.cbegin(), table.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (plain)
        std::transform(table.cbegin(), table.cend(), lowered, [](QChar c) {
            return c >= u'A' && c <= u'Z' ? char16_t(c.unicode() + (u'a' - u'A')) : char16_t(c.unicode());
        });
    // The raw-data string points into the stack buffer and must not outlive this call. It serves
    // only for the look-up and is not stored.
    const QString key = plain ? QString::fromRawData(reinterpret_cast<const QChar*>(lowered), table.size())
                              : table.toLower();
    QMutexLocker lock(&m_file->stampMutex);
    // With allTables at 7 and the table's own stamp at 12 the result is 12; after a schema change
    // stamped 15 it is 15. A table without a stamp counts as 0.
    return std::max(m_file->allTables, m_file->tableStamps.value(key));
}

void ConnectionState::RaiseSqlite(int rc, const QString& context) const
{
    // Taken first, because a later call on the handle can replace its message.
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    int32_t number = ErrUnspecified;
    QString text;
    // The low byte is the primary code: 2067, a unique violation, gives 19, the constraint code.
    // The inner switch then looks at the full code.
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT: {
        number = ErrIntegrity;
        // Keeps what follows the first colon: "UNIQUE constraint failed: People.Id" gives
        // "People.Id".
        const QString detail = message.section(u':', 1).trimmed();
        switch (rc) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            text = QStringLiteral("The change was refused: it would store a value twice in a key or unique index (%1).").arg(detail);
            break;
        case SQLITE_CONSTRAINT_NOTNULL:
            text = QStringLiteral("The change was refused: the column %1 needs a value.").arg(detail);
            break;
        case SQLITE_CONSTRAINT_CHECK: {
            // A constraint named CK_Name is reported as the column Name; one without that prefix
            // is shown as it is.
            QString column = detail;
            if (column.startsWith(u"CK_"))
                column = column.mid(3);
            text = QStringLiteral("The change was refused: the value is too long or out of range for the column '%1'.").arg(column);
            break;
        }
        default:
            text = QStringLiteral("The change was refused by a rule of the table: %1").arg(message);
        }
        break;
    }
    // This one code covers many different faults, so only the start of the message tells them
    // apart. Anything unrecognised is reported as a syntax error.
    case SQLITE_ERROR:
        if (message.startsWith(u"no such table:")) {
            number = ErrNoSuchTable;
            text = QStringLiteral("The table or query '%1' does not exist.").arg(message.section(u':', 1).trimmed());
        } else if (message.startsWith(u"no such column:")) {
            number = ErrNoSuchColumn;
            text = QStringLiteral("The column '%1' does not exist.").arg(message.section(u':', 1).trimmed());
        } else if (message.startsWith(u"ambiguous column name:")) {
            number = ErrSyntax;
            text = QStringLiteral("The column name '%1' is ambiguous; name its table too.").arg(message.section(u':', 1).trimmed());
        } else {
            number = ErrSyntax;
            text = QStringLiteral("The statement cannot be run: %1").arg(message);
        }
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("The database file is locked by another connection.");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = QStringLiteral("The database file is damaged or is not a database.");
        break;
    case SQLITE_READONLY:
        text = QStringLiteral("The database file cannot be written.");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("The disk is full.");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("Reading or writing the database file failed.");
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("The database file cannot be opened.");
        break;
    case SQLITE_MISMATCH:
        number = ErrTypeMismatch;
        text = QStringLiteral("Data type mismatch.");
        break;
    case SQLITE_TOOBIG:
        text = QStringLiteral("A value or statement is too large.");
        break;
    default:
        text = message.isEmpty() ? QStringLiteral("The database engine failed (code %1).").arg(rc) : message;
    }
    if (!context.isEmpty())
        text = context + QStringLiteral(": ") + text;
    Err::Raise(number, text);
    // Runs after the raise because it copies the current error. Only the first failure is kept:
    // the later steps of the lost transaction fail as well and would hide the cause.
    if (TransactionLost() && transactionLostBy.number == 0)
        transactionLostBy = Err::Current();
}

bool ConnectionState::TransactionLost() const
{
    // Autocommit being on means SQLite has no transaction open, while the depth says there should
    // be one.
    return transactionDepth > 0 && m_db && sqlite3_get_autocommit(m_db);
}

bool ConnectionState::Run(const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is compiled; RunScript is the one for several.
    int rc = sqlite3_prepare_v2(m_db, text.constData(), text.size(), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        RaiseSqlite(rc);
        return false;
    }
    if (!Bind(stmt, values)) {
        sqlite3_finalize(stmt);
        return false;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // Raised before the statement is finalized, while the handle still holds this step's
        // message.
        RaiseSqlite(rc);
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_finalize(stmt);
    return true;
}

bool ConnectionState::RunCommit(const QString& sql)
{
    // The fault is raised without running the statement, so the transaction stays open, as it does
    // after a commit that SQLite refuses.
    if (Err::FaultPoint("Jet::Commit")) {
        RaiseSqlite(SQLITE_FULL);
        return false;
    }
    return Run(sql);
}

bool ConnectionState::ReleaseSavepoint(const QString& name)
{
    // Outside a transaction of the connection's own the savepoint began one, and its release is
    // the commit.
    const bool commits = transactionDepth == 0;
    if (commits ? RunCommit(QStringLiteral("RELEASE ") + name) : Run(QStringLiteral("RELEASE ") + name))
        return true;
    // A release refused leaves the savepoint and its transaction open: every later BEGIN would
    // fail and other connections would find the file locked. The changes go, the transaction ends.
    Err::Preserve pending;
    // ROLLBACK TO undoes the changes but leaves the savepoint in place, so a release must follow
    // to remove it.
    Run(QStringLiteral("ROLLBACK TO ") + name);
    Run(QStringLiteral("RELEASE ") + name);
    // If the second release was refused too, the transaction is still open and a full rollback
    // ends it. Inside a transaction of the connection's own this is skipped, since it would undo
    // the outer work as well.
    if (commits && !sqlite3_get_autocommit(m_db))
        Run(QStringLiteral("ROLLBACK"));
    // The undone changes may have included table definitions, so prepared statements and all table
    // stamps are renewed.
    SchemaChanged();
    Changed();
    return false;
}

bool ConnectionState::EndSavepoint(const QString& name, bool keep)
{
    if (keep)
        return ReleaseSavepoint(name);  // kept changes leave no error pending before
    Err::Preserve pending;
    Run(QStringLiteral("ROLLBACK TO ") + name);
    Run(QStringLiteral("RELEASE ") + name);
    return false;
}

bool ConnectionState::RunScript(const QString& sql)
{
    char* message = nullptr;
    // Stops at the first statement that fails; the ones before it stay done unless an open
    // transaction is rolled back.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) {
        RaiseSqlite(rc);
        return false;
    }
    return true;
}

// Returns the number of rows changed, 0 for a select or a schema statement, and -1 on failure. The
// local shape shares ownership of the translation, so it stays valid even if the cache lets go of
// it meanwhile.
int32_t ConnectionState::Execute(const QString& jet, const QVariantList& parameters)
{
    QVariantList values;
    const auto shape = Prepare(jet, parameters, false, values);
    if (!shape)
        return -1;
    const Translation& t = shape->translation;
    if (t.kind == StatementKind::BulkLoad)
        return BulkLoad(*this, t);
    if (t.kind == StatementKind::Ddl) {
        const bool ok = Run(t.sql);
        // Done even when the statement failed, so that nothing prepared against the former tables
        // is kept.
        SchemaChanged();
        return ok ? 0 : -1;
    }
    sqlite3_stmt* stmt = shape->stmt;
    // Marks the cached statement as in use, so that a Prepare of the same text meanwhile does not
    // step or rebind it.
    shape->busy = true;
    int32_t result = -1;
    if (Bind(stmt, values)) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE) {
            // sqlite3_changes keeps the count of the last insert, update or delete, so after a
            // select it would report an earlier statement's rows.
            result = t.kind == StatementKind::Select ? 0 : sqlite3_changes(m_db);
        } else {
            RaiseSqlite(rc);
        }
    }
    // The reset ends the statement and its locks but keeps the bound values, which are therefore
    // cleared separately.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    shape->busy = false;
    // A statement that changed no rows marks nothing, so readers keep what they have.
    if (result > 0) {
        Changed(t.targetTable);
        if (t.kind == StatementKind::Insert)
            NoteInsert(t.targetTable);
    }
    return result;
}

bool ConnectionState::HasAutoIncrement(const QString& table)
{
    const QString key = table.toLower();
    const auto it = m_autoIncrement.constFind(key);
    if (it != m_autoIncrement.cend())
        return it.value();
    bool result = false;
    Err::Preserve keep;  // a table that cannot be looked at counts as one without auto-increment
    if (sqlite3_stmt* s = Native(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"))) {
        const QByteArray name = table.toUtf8();
        // SQLite must copy the name: the statement is kept after this call with its binding, while
        // the local buffer is gone.
        sqlite3_bind_text(s, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            result = FromUtf8(sqlite3_column_text(s, 0), sqlite3_column_bytes(s, 0)).contains(u"AUTOINCREMENT", Qt::CaseInsensitive);
        sqlite3_reset(s);
    }
    // A negative answer is remembered too, also for a table that could not be looked at, until
    // SchemaChanged clears it.
    m_autoIncrement.insert(key, result);
    return result;
}

void ConnectionState::NoteInsert(const QString& table)
{
    // The row id is the handle's latest, so this must run before another insert on it. Inserts
    // into tables without auto-increment leave identity at its former value.
    if (HasAutoIncrement(table))
        identity = sqlite3_last_insert_rowid(m_db);
}

}  // namespace Jet::detail
