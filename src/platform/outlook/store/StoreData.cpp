// The store file: one SQLite database per store, read and written with SQLite's C API.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/err/FaultPoint.h"
#include "platform/outlook/Session.h"
#include "platform/sqlite/SqliteSetup.h"

namespace Outlook::detail {

namespace {

// "OSTR": marks a SQLite file as a store of this client.
constexpr int32_t kApplicationId = 0x4F535452;
// 2: a message's parts are keyed by content_id, which a move keeps (1 had no such column).
// 3: a message's recipients and user properties are held in its row (2 had tables of them).
constexpr int32_t kFormatVersion = 3;

// The folder index that OST_IN_FOLDER reads. Files made before it have one ordered by folder
// first (messages_by_folder), which opening replaces: the tables are the same, so the format stays.
#define OST_FOLDER_INDEX "CREATE INDEX IF NOT EXISTS messages_by_block ON messages (id >> 12, folder_id, id);"
// The copies of a message by the origin they name (StoreRowParts.h): only rows that name one are in it,
// so that a move of any other message writes nothing more.
#define OST_COPY_OF_INDEX "CREATE INDEX IF NOT EXISTS messages_by_copy_of ON messages (copy_of) WHERE copy_of IS NOT NULL;"

const char* const kSchema = R"sql(
CREATE TABLE store_info (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, parent_id INTEGER NOT NULL,
    name TEXT NOT NULL, item_type INTEGER NOT NULL DEFAULT 0, special INTEGER NOT NULL DEFAULT 0);
CREATE TABLE folder_fields (folder_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL, PRIMARY KEY (folder_id, name));
CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, folder_id INTEGER NOT NULL,
    message_class TEXT NOT NULL, subject TEXT, sender_name TEXT,
    sender_address TEXT, received INTEGER, sent_on INTEGER, created INTEGER, modified INTEGER,
    completed INTEGER, unread INTEGER NOT NULL DEFAULT 0, importance INTEGER NOT NULL DEFAULT 1,
    flag_status INTEGER NOT NULL DEFAULT 0, read_receipt INTEGER NOT NULL DEFAULT 0,
    sent INTEGER NOT NULL DEFAULT 0, message_id TEXT, email1 TEXT, email2 TEXT,
    email3 TEXT, size INTEGER NOT NULL DEFAULT 0, content_id INTEGER, recipients BLOB, properties BLOB,
    copy_of TEXT);
)sql" OST_FOLDER_INDEX OST_COPY_OF_INDEX R"sql(
CREATE TABLE bodies (message_id INTEGER PRIMARY KEY, body TEXT, html_body TEXT, headers BLOB);
CREATE TABLE attachments (id INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER NOT NULL,
    position INTEGER NOT NULL, file_name TEXT, display_name TEXT, mime_type TEXT,
    size INTEGER NOT NULL DEFAULT 0, data BLOB);
CREATE INDEX attachments_by_message ON attachments (message_id, position);
)sql";

struct DefaultFolder
{
    const char* name;
    int32_t special;
    int32_t itemType;
};

const DefaultFolder kDefaultFolders[] = {
    {"Deleted Items", olFolderDeletedItems, olMailItem},
    {"Inbox", olFolderInbox, olMailItem},
    {"Outbox", olFolderOutbox, olMailItem},
    {"Sent Items", olFolderSentMail, olMailItem},
    {"Drafts", olFolderDrafts, olMailItem},
    {"Junk E-mail", olFolderJunk, olMailItem},
    {"Calendar", olFolderCalendar, olAppointmentItem},
    {"Contacts", olFolderContacts, olContactItem},
    {"Journal", olFolderJournal, olJournalItem},
    {"Notes", olFolderNotes, olNoteItem},
    {"Tasks", olFolderTasks, olTaskItem},
};

std::atomic<uint64_t> gFolderTreeStamp{1};

}  // namespace

uint64_t FolderTreeStamp() { return gFolderTreeStamp.load(std::memory_order_relaxed); }

void FolderTreeChanged() { gFolderTreeStamp.fetch_add(1, std::memory_order_relaxed); }

// ---- StoreData ----

StoreData::~StoreData() { close(); }

void StoreData::close()
{
    for (auto& [sql, stmt] : statements)
        sqlite3_finalize(stmt);
    statements.clear();
    statementsByAddress.clear();
    if (db)
        sqlite3_close(db);
    db = nullptr;
    open = false;
    index.clear();
    FolderTreeChanged();
}

uint64_t StoreData::changeCount() const
{
    // SQLite counts every row inserted, updated or deleted through the store's connection, which
    // is the only one that writes the file.
    return db ? uint64_t(sqlite3_total_changes64(db)) : 0;
}

void StoreData::raiseSqlError(const QString& what)
{
    const QString detail =
        firstFailure.code != 0 ? firstFailure.message : db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    Raise(Error::OperationFailed, QStringLiteral("%1 (%2: %3)").arg(what, QFileInfo(path).fileName(), detail));
    if (transactionDepth == 0)
        firstFailure = {};  // a write of its own, said now
}

bool RefusedAt(const char* faultPoint, const StoreData* store, const QString& what)
{
    if (!Err::FaultPoint(faultPoint))
        return false;
    Raise(Error::OperationFailed, QStringLiteral("%1 (%2: %3)")
                                      .arg(what, store ? QFileInfo(store->path).fileName() : QString(),
                                           QString::fromUtf8(sqlite3_errstr(SQLITE_FULL))));
    return true;
}

void StoreData::noteFailure()
{
    if (db && firstFailure.code == 0)
        firstFailure = {sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
}

Statement StoreData::prepare(const char* sql)
{
    if (!db)
        return Statement(nullptr, nullptr);
    if (const auto known = statementsByAddress.find(sql);
        known != statementsByAddress.end() && std::strcmp(sqlite3_sql(known->second), sql) == 0)
        return Statement(db, known->second, &firstFailure);
    sqlite3_stmt* stmt = nullptr;
    if (const auto it = statements.find(std::string_view(sql)); it != statements.end()) {
        stmt = it->second;
    } else {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            noteFailure();
            sqlite3_finalize(stmt);
            return Statement(db, nullptr);
        }
        statements.emplace(sql, stmt);
    }
    if (statementsByAddress.size() >= kStatementAddresses)
        statementsByAddress.clear();
    statementsByAddress[sql] = stmt;
    return Statement(db, stmt, &firstFailure);
}

bool StoreData::exec(const char* sql)
{
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool StoreData::run(const char* sql)
{
    Statement s = prepare(sql);
    return s && s.exec();
}

int64_t StoreData::lastInsertId() const { return db ? sqlite3_last_insert_rowid(db) : 0; }

bool StoreData::inTransaction() const { return db && !sqlite3_get_autocommit(db); }

bool StoreData::joinHeld()
{
    if (unconfirmed) {
        raiseUnconfirmed();
        return false;
    }
    if (transactionDepth > 0 || !holding)
        return true;
    // The first write while writes are held opens the batch, which the write then goes into.
    firstFailure = {};
    if (!run("BEGIN IMMEDIATE")) {
        raiseSqlError(QStringLiteral("The store could not be written"));
        return false;
    }
    transactionDepth = 1;
    batchOpen = true;
    return true;
}

bool StoreData::begin()
{
    if (!open) {
        Raise(Error::ObjectNotFound, QStringLiteral("The store is no longer open."));
        return false;
    }
    if (batchOpen && !inTransaction()) {
        if (auto s = session.lock())
            s->batchLost(*this);
        transactionDepth = 0;
        batchOpen = false;
    }
    if (!joinHeld())
        return false;
    if (transactionDepth == 0)
        firstFailure = {};
    if (!run(transactionDepth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested")) {
        raiseSqlError(QStringLiteral("The store could not be written"));
        return false;
    }
    ++transactionDepth;
    return true;
}

bool StoreData::commit()
{
    if (transactionDepth > 1) {
        if (run("RELEASE nested")) {
            --transactionDepth;
            return true;
        }
        raiseSqlError(QStringLiteral("The store could not be written"));
        rollback();
        return false;
    }
    if (!run("COMMIT")) {
        raiseSqlError(QStringLiteral("The store could not be written"));
        rollback();
        return false;
    }
    transactionDepth = 0;
    firstFailure = {};
    return true;
}

StoreData::Synced StoreData::commitSynced()
{
    const bool outer = transactionDepth <= 1;
    if (!commit())
        return Synced::No;
    if (!outer)
        return Synced::Yes;  // the outer commit reaches the disk
    return syncNow();
}

StoreData::Synced StoreData::syncLog()
{
    if (unconfirmed) {
        raiseUnconfirmed();
        return Synced::Unconfirmed;
    }
    return !db || changeCount() == changesSynced ? Synced::Yes : syncNow();
}

StoreData::Synced StoreData::syncNow()
{
    const uint64_t changes = changeCount();
    // The commits are in the write-ahead log, which synchronous=NORMAL syncs only as it is copied
    // into the file: it is synced now.
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log
        && (!log->pMethods || log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) == SQLITE_OK)) {
        changesSynced = changes;
        return Synced::Yes;
    }
    unconfirmed = true;
    exec("PRAGMA query_only=1");  // writes made outside begin and commit are refused as well
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Raise(Error::OperationFailed,
          QStringLiteral("The store could not be written (%1: the disk did not confirm the write; the store takes no "
                         "more writes until it is opened again)")
              .arg(QFileInfo(path).fileName()));
    return Synced::Unconfirmed;
}

void StoreData::raiseUnconfirmed() const
{
    Raise(Error::OperationFailed,
          QStringLiteral("The store could not be written (%1: the disk did not confirm an earlier write; the store "
                         "takes no more writes until it is opened again)")
              .arg(QFileInfo(path).fileName()));
}

void StoreData::rollback()
{
    if (transactionDepth > 1) {
        run("ROLLBACK TO nested");
        run("RELEASE nested");
        --transactionDepth;
        return;
    }
    // A write refused for want of room (a full disk, a file-size limit) often failed in the
    // write-ahead log, which only a checkpoint empties: once the transaction is undone the log is
    // written back into the file and cut, so that later writes have its room again.
    const int code = (firstFailure.code != 0 ? firstFailure.code : db ? sqlite3_errcode(db) : SQLITE_OK) & 0xff;
    run("ROLLBACK");
    transactionDepth = 0;
    firstFailure = {};
    if (code == SQLITE_FULL || code == SQLITE_IOERR)
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool StoreData::create(const QString& file, const QString& name, bool defaultFolders)
{
    path = QFileInfo(file).absoluteFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        Raise(Error::OperationFailed, QStringLiteral("The file %1 could not be created.").arg(path));
        return false;
    }
    Sqlite::Prepare();
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        Raise(Error::OperationFailed, QStringLiteral("The file %1 could not be created.").arg(path));
        close();
        QFile::remove(path);
        return false;
    }
    uid = QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().toUpper());
    bool ok = exec("PRAGMA locking_mode=EXCLUSIVE") && exec("PRAGMA journal_mode=WAL")
              && exec("PRAGMA synchronous=NORMAL") && exec("BEGIN")
              && exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId).toUtf8().constData())
              && exec(QStringLiteral("PRAGMA user_version=%1").arg(kFormatVersion).toUtf8().constData())
              && exec(kSchema);
    if (ok)
        ok = prepare("INSERT INTO store_info (key, value) VALUES ('uid', ?)").bind(1, uid).exec();
    if (ok)
        ok = prepare("INSERT INTO folders (parent_id, name, item_type, special) VALUES (0, ?, 0, 0)")
                 .bind(1, name)
                 .exec();
    const int64_t root = sqlite3_last_insert_rowid(db);
    for (const DefaultFolder& f : kDefaultFolders) {
        if (!ok || (!defaultFolders && f.special != olFolderDeletedItems))
            continue;
        ok = prepare("INSERT INTO folders (parent_id, name, item_type, special) VALUES (?, ?, ?, ?)")
                 .bind(1, root)
                 .bind(2, QString::fromLatin1(f.name))
                 .bind(3, int64_t(f.itemType))
                 .bind(4, int64_t(f.special))
                 .exec();
    }
    // Checkpoint at once, so that the file itself carries the marks that open checks.
    ok = ok && exec("COMMIT") && exec("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!ok) {
        raiseSqlError(QStringLiteral("The file %1 could not be created").arg(path));
        close();
        QFile::remove(path);
        return false;
    }
    open = true;
    return loadFolders();
}

bool StoreData::openExisting(const QString& file)
{
    path = QFileInfo(file).absoluteFilePath();
    // Check the file before SQLite sees it, so that a file that is not a store is never changed.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Raise(Error::OperationFailed, QStringLiteral("The file %1 could not be accessed.").arg(path));
        return false;
    }
    const QByteArray header = f.read(100);
    f.close();
    const auto be32 = [&](int offset) {
        return int32_t((uint8_t(header[offset]) << 24) | (uint8_t(header[offset + 1]) << 16)
                       | (uint8_t(header[offset + 2]) << 8) | uint8_t(header[offset + 3]));
    };
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)) || be32(68) != kApplicationId) {
        Raise(Error::OperationFailed, StoreFileDescription(path));
        return false;
    }
    if (be32(60) > kFormatVersion) {
        Raise(Error::OperationFailed,
              QStringLiteral("The file %1 was made by a newer version and cannot be opened.").arg(path));
        return false;
    }
    // The client writes to a store and keeps working files beside it: a file or folder it may
    // only read is said to be so, not taken for a damaged file.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(path).isWritable() || !QFileInfo(folder).isWritable()) {
        Raise(Error::OperationFailed,
              QStringLiteral("The file %1 cannot be written: the %2 is read-only; it was not changed.")
                  .arg(path, QFileInfo(path).isWritable() ? QStringLiteral("folder %1").arg(folder)
                                                          : QStringLiteral("file")));
        return false;
    }
    Sqlite::Prepare();
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        Raise(Error::OperationFailed, QStringLiteral("The file %1 could not be accessed.").arg(path));
        close();
        return false;
    }
    // The client holds its store files for itself while they are open, as it does its data files;
    // this also spares every read the file locking.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    bool ok = false;
    {
        Statement check = prepare("PRAGMA quick_check(1)");
        ok = check.step() && check.text(0) == u"ok";
        if (!ok && (sqlite3_errcode(db) == SQLITE_BUSY || sqlite3_errcode(db) == SQLITE_LOCKED)) {
            close();
            Raise(Error::OperationFailed, QStringLiteral("The file %1 is in use by another program.").arg(path));
            return false;
        }
        if (!ok && (sqlite3_errcode(db) == SQLITE_CANTOPEN || sqlite3_errcode(db) == SQLITE_READONLY)) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            close();
            Raise(Error::OperationFailed,
                  QStringLiteral("The file %1 cannot be written (%2); it was not changed.").arg(path, why));
            return false;
        }
    }
    if (ok) {
        Statement s = prepare("SELECT value FROM store_info WHERE key = 'uid'");
        ok = s.step();
        if (ok)
            uid = s.text(0);
        ok = ok && uid.size() == 32;
    }
    if (!ok) {
        close();
        Raise(Error::OperationFailed, StoreFileDescription(path));
        return false;
    }
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // What a nested transaction must be able to undo (the queue's batches nest every move and
    // save) stays in memory, as Sqlite::Prepare() sets.
    // The format as SQLite reads it: the header read above misses what the write-ahead log still
    // holds, such as an update made just before the client was killed.
    int32_t format = 0;
    {
        Statement s = prepare("PRAGMA user_version");
        if (s.step())
            format = int32_t(s.int64(0));
    }
    if (format > kFormatVersion) {
        close();
        Raise(Error::OperationFailed,
              QStringLiteral("The file %1 was made by a newer version and cannot be opened.").arg(path));
        return false;
    }
    bool blockIndex = false;
    {
        Statement s = prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'messages_by_block'");
        blockIndex = s.step();
    }
    // A file of format 1 gains the content key (Null: every message keeps its parts by its id),
    // one of format 2 moves its recipients and user properties into the message rows, and one
    // without the folder index in blocks has it built: in one transaction, which a kill or a power
    // cut leaves undone or done whole.
    if ((format < kFormatVersion || !blockIndex)
        && !(exec("BEGIN IMMEDIATE")
             && (format >= 2 || exec("ALTER TABLE messages ADD COLUMN content_id INTEGER"))
             && (format >= 3 || (moveRowPartsIntoRows() && exec(OST_COPY_OF_INDEX)))
             && exec(QStringLiteral("PRAGMA user_version=%1").arg(kFormatVersion).toUtf8().constData())
             && exec("DROP INDEX IF EXISTS messages_by_folder") && exec(OST_FOLDER_INDEX) && exec("COMMIT"))) {
        exec("ROLLBACK");
        close();
        Raise(Error::OperationFailed, QStringLiteral("The file %1 could not be brought up to date.").arg(path));
        return false;
    }
    open = true;
    if (!loadFolders()) {
        close();
        Raise(Error::OperationFailed, StoreFileDescription(path));
        return false;
    }
    return true;
}

bool StoreData::loadFolders()
{
    FolderTreeChanged();
    folders.clear();
    subfolders.clear();
    childrenByName.clear();
    rootId = 0;
    {
        Statement s = prepare("SELECT id, parent_id, name, item_type, special FROM folders ORDER BY id");
        if (!s)
            return false;
        while (s.step()) {
            FolderRec rec;
            rec.id = s.int64(0);
            rec.parent = s.int64(1);
            rec.name = s.text(2);
            rec.itemType = int32_t(s.int64(3));
            rec.special = int32_t(s.int64(4));
            if (rec.parent == 0 && rootId == 0)
                rootId = rec.id;
            addFolder(rec);
        }
    }
    Statement f = prepare("SELECT folder_id, name, type FROM folder_fields ORDER BY rowid");
    while (f.step()) {
        auto it = folders.find(f.int64(0));
        if (it != folders.end())
            it->second.fields.emplace_back(f.text(1), int32_t(f.int64(2)));
    }
    if (rootId == 0)
        return false;
    // Every folder must hang below the top folder: a second top folder, a folder whose parent is
    // missing, or parents that form a loop make the file damaged.
    size_t reached = 1;
    std::vector<int64_t> pending{rootId};
    while (!pending.empty()) {
        const int64_t id = pending.back();
        pending.pop_back();
        for (int64_t child : children(id)) {
            ++reached;
            pending.push_back(child);
        }
    }
    return reached == folders.size();
}

void StoreData::addFolder(const FolderRec& rec)
{
    FolderTreeChanged();
    folders.insert_or_assign(rec.id, rec);
    if (rec.parent == 0)
        return;
    auto& list = subfolders[rec.parent];
    list.insert(std::upper_bound(list.begin(), list.end(), rec.id), rec.id);
    auto& named = childrenByName[rec.parent][rec.name.toCaseFolded()];
    named.insert(std::upper_bound(named.begin(), named.end(), rec.id), rec.id);
}

namespace {

void dropName(std::unordered_map<int64_t, QHash<QString, std::vector<int64_t>>>& index, const FolderRec& rec)
{
    const auto parent = index.find(rec.parent);
    if (parent == index.end())
        return;
    const auto named = parent->second.find(rec.name.toCaseFolded());
    if (named == parent->second.end())
        return;
    std::erase(named.value(), rec.id);
    if (named->empty())
        parent->second.erase(named);
}

}  // namespace

void StoreData::renameFolder(int64_t id, const QString& name)
{
    auto it = folders.find(id);
    if (it == folders.end())
        return;
    FolderTreeChanged();
    dropName(childrenByName, it->second);
    it->second.name = name;
    if (it->second.parent == 0)
        return;
    auto& named = childrenByName[it->second.parent][name.toCaseFolded()];
    named.insert(std::upper_bound(named.begin(), named.end(), id), id);
}

int64_t StoreData::childNamed(int64_t parent, const QString& name) const
{
    const auto it = childrenByName.find(parent);
    if (it == childrenByName.end())
        return 0;
    const auto named = it->second.constFind(name.toCaseFolded());
    return named == it->second.cend() || named->empty() ? 0 : named->front();
}

void StoreData::removeFolder(int64_t id)
{
    auto it = folders.find(id);
    if (it == folders.end())
        return;
    FolderTreeChanged();
    if (auto p = subfolders.find(it->second.parent); p != subfolders.end())
        p->second.erase(std::remove(p->second.begin(), p->second.end(), id), p->second.end());
    dropName(childrenByName, it->second);
    subfolders.erase(id);
    childrenByName.erase(id);
    folders.erase(it);
}

void StoreData::moveFolder(int64_t id, int64_t parent)
{
    auto it = folders.find(id);
    if (it == folders.end())
        return;
    FolderRec rec = it->second;
    std::vector<int64_t> kids;
    if (auto k = subfolders.find(id); k != subfolders.end())
        kids = std::move(k->second);
    QHash<QString, std::vector<int64_t>> kidsByName;
    if (auto k = childrenByName.find(id); k != childrenByName.end())
        kidsByName = std::move(k->second);
    removeFolder(id);
    rec.parent = parent;
    addFolder(rec);
    if (!kids.empty())
        subfolders[id] = std::move(kids);
    if (!kidsByName.isEmpty())
        childrenByName[id] = std::move(kidsByName);
}

QString StoreData::displayName() const
{
    const FolderRec* root = folder(rootId);
    return root ? root->name : QString();
}

const FolderRec* StoreData::folder(int64_t id) const
{
    auto it = folders.find(id);
    return it == folders.end() ? nullptr : &it->second;
}

const FolderRec* StoreData::special(int32_t folderType) const
{
    for (const auto& [id, rec] : folders)
        if (rec.special == folderType)
            return &rec;
    return nullptr;
}

const std::vector<int64_t>& StoreData::children(int64_t parent) const
{
    static const std::vector<int64_t> none;
    auto it = subfolders.find(parent);
    return it == subfolders.end() ? none : it->second;
}

QString StoreData::folderPath(int64_t id) const
{
    if (const uint64_t stamp = FolderTreeStamp(); stamp != pathsStamp) {
        paths.clear();
        pathsStamp = stamp;
    }
    if (const auto known = paths.find(id); known != paths.end())
        return known->second;
    QStringList parts;
    for (const FolderRec* f = folder(id); f; f = f->parent ? folder(f->parent) : nullptr)
        parts.prepend(f->name);
    QString path = QStringLiteral("\\\\") + parts.join(u'\\');
    if (!parts.isEmpty())
        paths.emplace(id, path);
    return path;
}

bool StoreData::isInside(int64_t id, int64_t ancestor) const
{
    for (const FolderRec* f = folder(id); f; f = f->parent ? folder(f->parent) : nullptr)
        if (f->id == ancestor)
            return true;
    return false;
}

QString StoreData::entryId(int kind, int64_t id) const
{
    // The store's uid, the kind in (at least) two and the id in sixteen upper-case hex digits,
    // written directly: every item and folder asks for its identifier.
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    char16_t hex[24];
    char16_t* end = hex + 24;
    char16_t* p = end;
    uint64_t value = uint64_t(id);
    for (int i = 0; i < 16; ++i, value >>= 4)
        *--p = kDigits[value & 15];
    uint32_t k = uint32_t(kind);
    int written = 0;
    do {
        *--p = kDigits[k & 15];
        k >>= 4;
        ++written;
    } while (k != 0 || written < 2);
    QString text;
    text.reserve(uid.size() + (end - p));
    text.append(uid);
    text.append(QStringView(p, end));
    return text;
}

}  // namespace Outlook::detail
