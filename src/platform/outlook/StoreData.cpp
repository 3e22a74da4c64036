// The store file: one SQLite database per store, read and written with SQLite's C API.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/outlook/Session.h"

namespace Outlook::detail {

namespace {

// "OSTR": marks a SQLite file as a store of this client.
constexpr int32_t kApplicationId = 0x4F535452;
// 2: a message's parts are keyed by content_id, which a move keeps (1 had no such column).
constexpr int32_t kFormatVersion = 2;

// Run as one script by create, inside its transaction. AUTOINCREMENT keeps SQLite from giving out
// the id of a deleted row again. Moved messages depend on this: their content_id still names a row
// that is gone, and a reused id would make two messages share parts. The value column of
// user_properties has no type, so numbers, texts and Nulls are kept as they are bound.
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
    email3 TEXT, size INTEGER NOT NULL DEFAULT 0, content_id INTEGER);
CREATE INDEX messages_by_folder ON messages (folder_id, id);
CREATE TABLE bodies (message_id INTEGER PRIMARY KEY, body TEXT, html_body TEXT, headers BLOB);
CREATE TABLE recipients (message_id INTEGER NOT NULL, position INTEGER NOT NULL,
    type INTEGER NOT NULL, name TEXT, address TEXT);
CREATE INDEX recipients_by_message ON recipients (message_id, position);
CREATE TABLE attachments (id INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER NOT NULL,
    position INTEGER NOT NULL, file_name TEXT, display_name TEXT, mime_type TEXT,
    size INTEGER NOT NULL DEFAULT 0, data BLOB);
CREATE INDEX attachments_by_message ON attachments (message_id, position);
CREATE TABLE user_properties (message_id INTEGER NOT NULL, position INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, value);
CREATE INDEX user_properties_by_message ON user_properties (message_id, position);
CREATE INDEX user_properties_by_name ON user_properties (name, message_id);
)sql";

// Columns of a message row, copied when a message moves to a new row. The large texts (bodies and
// headers) lie in a table of their own, so that walking a folder reads small rows.
//
// A message's parts (texts, recipients, attachments, user properties) are keyed by its content
// key: content_id, or while that is Null (a message never moved) its id. A move gives the message
// a new row (its place last in the target folder and its new EntryID) that keeps the content key,
// so the parts stay where they are.
#define OST_CONTENT_KEY_OF_ROW "coalesce(content_id, id)"
// Takes a message's row id as its one parameter. Example: message 7 moves and becomes row 12 with
// content_id 7, so a look-up for 12 gives 7; after a second move to row 15 it still gives 7. For
// an id without a row it gives Null, which equals nothing, so the query around it finds no parts.
#define OST_CONTENT_KEY "(SELECT coalesce(content_id, id) FROM messages WHERE id = ?)"

// These 19 columns are bound by position in bindMessageColumns. A new column also needs a
// placeholder in insertMessage and a place in the lists that updateMessage and readCore spell out
// themselves; if the orders differ, values land in the wrong columns without an error.
#define OST_MESSAGE_COLUMNS                                                                          \
    "message_class, subject, sender_name, sender_address, received, sent_on, created, modified, "    \
    "completed, unread, importance, flag_status, read_receipt, sent, message_id, email1, email2, "   \
    "email3, size"

struct DefaultFolder
{
    // Converted with fromLatin1 when written, so it must stay within Latin-1.
    const char* name;
    // Goes into the special column, where the top folder carries 0. StoreData::special finds a
    // folder again by this number, not by its name.
    int32_t special;
    int32_t itemType;
};

// The order here sets the order of the ids, and with it the order in which children lists the
// folders: in a new file the top folder gets id 1, Deleted Items 2 and Inbox 3.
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

// The counterpart of propertyFromSql: both must treat a type alike, or a saved value comes back
// changed. A number without a value is stored as 0.0, and types not named here are stored as text.
QVariant propertyToSql(const UserPropertyData& p)
{
    switch (p.type) {
    case olNumber: return p.value.isValid() ? QVariant(p.value.toDouble()) : QVariant(0.0);
    case olDateTime: {
        const QDateTime t = p.value.toDateTime();
        // Stored as milliseconds since 1970 in UTC. An invalid time becomes Null, which
        // propertyFromSql turns back into an invalid QDateTime.
        return t.isValid() ? QVariant(qint64(t.toMSecsSinceEpoch())) : QVariant();
    }
    case olYesNo: return QVariant(qint64(p.value.toBool() ? 1 : 0));
    default: return QVariant(p.value.toString());
    }
}

// The result holds the C++ type that belongs to the property's type even where the column is Null:
// 0.0 for a number, an invalid QDateTime for a date.
QVariant propertyFromSql(int32_t type, const Statement& s, int column)
{
    switch (type) {
    case olNumber: return s.isNull(column) ? QVariant(0.0) : QVariant(s.variant(column).toDouble());
    case olDateTime: return s.isNull(column) ? QVariant(QDateTime()) : QVariant(s.time(column));
    case olYesNo: return QVariant(s.int64(column) != 0);
    default: return QVariant(s.text(column));
    }
}

// Replaces rows with what a query on one message's id returns; fill reads one result row.
template <typename Row, typename Fill>
bool readMessageRows(StoreData& store, const char* sql, int64_t messageId, std::vector<std::shared_ptr<Row>>& rows,
                     Fill fill)
{
    // Emptied before anything can fail, so rows the caller had not saved are gone even when false
    // is returned.
    rows.clear();
    Statement s = store.prepare(sql);
    if (!s)
        return false;
    // The query must have exactly this one parameter. It is the id of the message row; the queries
    // passed in turn it into the content key themselves, through OST_CONTENT_KEY.
    s.bind(1, messageId);
    while (s.step()) {
        auto row = std::make_shared<Row>();
        fill(*row, s);
        rows.push_back(row);
    }
    // A message without such rows is a success with an empty list; false means that the query
    // could not be prepared.
    return true;
}

// Binds the columns OST_MESSAGE_COLUMNS names, in its order, from index first on.
Statement& bindMessageColumns(Statement& s, int first, const ItemData& item)
{
    // insertMessage passes 2, as folder_id takes index 1, and so fills 2 to 20. updateMessage
    // passes 1, fills 1 to 19 and keeps 20 for the id in its WHERE. The size is computed afresh
    // here; item.size is not what gets stored.
    return s.bind(first, item.messageClass)
        .bind(first + 1, item.subject)
        .bind(first + 2, item.senderName)
        .bind(first + 3, item.senderAddress)
        .bind(first + 4, item.received)
        .bind(first + 5, item.sentOn)
        .bind(first + 6, item.created)
        .bind(first + 7, item.modified)
        .bind(first + 8, item.dateCompleted)
        .bind(first + 9, int64_t(item.unread))
        .bind(first + 10, int64_t(item.importance))
        .bind(first + 11, int64_t(item.flagStatus))
        .bind(first + 12, int64_t(item.readReceipt))
        .bind(first + 13, int64_t(item.sent))
        .bind(first + 14, item.messageId)
        .bind(first + 15, item.email1)
        .bind(first + 16, item.email2)
        .bind(first + 17, item.email3)
        .bind(first + 18, int64_t(item.computeSize()));
}

// Writes a message's recipients in their order.
bool insertRecipientRows(StoreData& store, int64_t id, const ItemData& item)
{
    // The id is the content key, which for a new message is its row id. Old rows are not removed
    // here, so updateMessage deletes them first. After a failure the rows already written stay
    // until the caller rolls back.
    int position = 0;
    for (const auto& r : item.recipients)
        if (!store.prepare("INSERT INTO recipients (message_id, position, type, name, address) VALUES (?, ?, ?, ?, ?)")
                 .bind(1, id)
                 .bind(2, int64_t(position++))
                 .bind(3, int64_t(r->type))
                 .bind(4, r->name)
                 .bind(5, r->address)
                 .exec())
            return false;
    return true;
}

// Writes a message's user properties in their order, leaving out the removed ones.
bool insertPropertyRows(StoreData& store, int64_t id, const ItemData& item)
{
    // Counts only the rows written, so the positions have no gaps: of three properties with the
    // second one removed, the others get 0 and 1.
    int position = 0;
    for (const auto& p : item.properties) {
        if (p->removed)
            continue;
        if (!store.prepare("INSERT INTO user_properties (message_id, position, name, type, value) VALUES (?, ?, ?, ?, ?)")
                 .bind(1, id)
                 .bind(2, int64_t(position++))
                 .bind(3, p->name)
                 .bind(4, int64_t(p->type))
                 .bind(5, propertyToSql(*p))
                 .exec())
            return false;
    }
    return true;
}

// Writes one new attachment of a message, with its data.
bool insertAttachmentRow(StoreData& store, int64_t id, int position, const AttachmentData& a)
{
    // Both the size and the data column come from a.data, so the data must be in memory. This
    // holds for an attachment just added, not for one read by readAttachments, whose data is
    // fetched later.
    return store
        .prepare("INSERT INTO attachments (message_id, position, file_name, display_name, mime_type, size, data) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, int64_t(position))
        .bind(3, a.fileName)
        .bind(4, a.displayName)
        .bind(5, a.mimeType)
        .bind(6, int64_t(a.data.size()))
        .bind(7, a.data)
        .exec();
}

}  // namespace

// ---- ItemData ----

void ItemData::markNew()
{
    // There is no row to read from yet, so all parts count as loaded and no later read replaces
    // what the caller fills in. All parts are also dirty, since none of them has been stored.
    loaded = bodiesLoaded = recipientsLoaded = attachmentsLoaded = propertiesLoaded = true;
    dirty = bodiesDirty = recipientsDirty = attachmentsDirty = propertiesDirty = true;
    // As the store gives times back: in UTC, which needs no time-zone look-up to be written.
    created = modified = QDateTime::currentDateTimeUtc();
}

int32_t ItemData::computeSize() const
{
    // A fixed 200 for the message itself, two bytes for each UTF-16 unit of text, and the headers
    // by their byte count. Example: a subject of 10 characters, a body of 100, headers of 50 bytes
    // and one attachment of 1000 bytes give 200 + 20 + 200 + 50 + 1000 = 1470.
    qint64 total = 200 + subject.size() * 2 + body.size() * 2 + htmlBody.size() * 2 + headers.size();
    // An attachment whose data has not been read counts with the size from its row, so computing
    // the size loads no data.
    for (const auto& a : attachments)
        if (!a->removed)
            total += a->dataLoaded ? a->data.size() : a->size;
    // Summed in 64 bits and capped, so that several large attachments cannot wrap round to a
    // negative size.
    return int32_t(qMin<qint64>(total, INT32_MAX));
}

// ---- StoreData ----

StoreData::~StoreData() { close(); }

void StoreData::close()
{
    // Finalized before the connection is closed: sqlite3_close refuses with SQLITE_BUSY while
    // prepared statements exist, and the file would stay open and locked.
    for (auto& [sql, stmt] : statements)
        sqlite3_finalize(stmt);
    statements.clear();
    if (db)
        sqlite3_close(db);
    // Reset so that a second call, such as the one from the destructor after an explicit close,
    // finds nothing to do. The error text goes with the connection, so callers that report it must
    // read it before closing.
    db = nullptr;
    open = false;
    index.clear();
}

uint64_t StoreData::changeCount() const
{
    // SQLite counts every row inserted, updated or deleted through the store's connection, which
    // is the only one that writes the file.
    return db ? uint64_t(sqlite3_total_changes64(db)) : 0;
}

void StoreData::raiseSqlError(const QString& what) const
{
    // SQLite keeps only the error of the latest call on the connection, so this must run before
    // any other statement does, a rollback included.
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    Raise(Error::OperationFailed, QStringLiteral("%1 (%2: %3)").arg(what, QFileInfo(path).fileName(), detail));
}

// Each SQL text is compiled once and then kept until close. Statements made from the same text
// share one sqlite3_stmt, so a query must not be prepared again while an earlier use of it is
// still being stepped through.
Statement StoreData::prepare(const char* sql)
{
    if (!db)
        return Statement(nullptr, nullptr);
    // Looked up by the text, not by the pointer, so equal literals in different places share an
    // entry.
    auto it = statements.find(std::string_view(sql));
    if (it != statements.end())
        return Statement(db, it->second);
    sqlite3_stmt* stmt = nullptr;
    // The PERSISTENT flag tells SQLite that the statement will be kept for long. A failed one is
    // not cached: the caller gets a Statement that tests false, and the next call tries again.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Statement(db, nullptr);
    }
    statements.emplace(sql, stmt);
    return Statement(db, stmt);
}

// For scripts and one-time commands: it accepts several statements in one text, as kSchema needs,
// and caches nothing. It raises no error; the caller decides how to report a failure.
bool StoreData::exec(const char* sql)
{
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// For a single statement that is repeated often, such as those of begin and commit: it goes
// through the cache of prepare.
bool StoreData::run(const char* sql)
{
    Statement s = prepare(sql);
    return s && s.exec();
}

// Holds the id of the latest insert into any table, so it must be asked for before the next insert
// runs.
int64_t StoreData::lastInsertId() const { return db ? sqlite3_last_insert_rowid(db) : 0; }

bool StoreData::begin()
{
    if (!open) {
        Raise(Error::ObjectNotFound, QStringLiteral("The store is no longer open."));
        return false;
    }
    // IMMEDIATE takes the write lock at once, so a file that cannot be written fails here and not
    // halfway through the changes. Inner levels are savepoints. They can all bear one name,
    // because SQLite applies a name to the innermost savepoint that has it.
    if (!run(transactionDepth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested")) {
        raiseSqlError(QStringLiteral("The store could not be written"));
        return false;
    }
    ++transactionDepth;
    return true;
}

bool StoreData::commit()
{
    // Ending an inner level only merges its changes into the level around it; they become lasting
    // with the COMMIT of the outermost one. With a depth of 2, the first commit releases and the
    // second one writes.
    if (transactionDepth > 1) {
        if (run("RELEASE nested")) {
            --transactionDepth;
            return true;
        }
    } else if (run("COMMIT")) {
        transactionDepth = 0;
        return true;
    }
    // Raised before the rollback, whose own statements would replace SQLite's error text.
    raiseSqlError(QStringLiteral("The store could not be written"));
    // When commit returns false, this level is already undone and no longer counted. Another
    // rollback by the caller would undo the level around it.
    rollback();
    return false;
}

void StoreData::rollback()
{
    // Only the database is put back. The folders, subfolders and index held in memory keep
    // whatever was changed meanwhile, so the caller must restore or reload them.
    if (transactionDepth > 1) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open. The RELEASE after it takes
        // it away, so that SQLite's nesting stays in step with transactionDepth.
        run("ROLLBACK TO nested");
        run("RELEASE nested");
        --transactionDepth;
        return;
    }
    run("ROLLBACK");
    transactionDepth = 0;
}

bool StoreData::create(const QString& file, const QString& name, bool defaultFolders)
{
    path = QFileInfo(file).absoluteFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        Raise(Error::OperationFailed, QStringLiteral("The file %1 could not be created.").arg(path));
        return false;
    }
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use this
    // store at the same time.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        Raise(Error::OperationFailed, QStringLiteral("The file %1 could not be created.").arg(path));
        // Needed even though the open failed: SQLite usually hands out a connection all the same,
        // and it has to be closed.
        close();
        QFile::remove(path);
        return false;
    }
    // The 16 bytes of the UUID as 32 upper-case hex digits. openExisting insists on this length,
    // and every identifier made by entryId begins with it.
    uid = QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().toUpper());
    // The order matters. Exclusive locking comes before WAL, so that SQLite keeps the WAL index in
    // its own memory and needs no shared-memory file. The journal and synchronous modes cannot be
    // changed inside a transaction, so they precede BEGIN. The marks and the tables then come into
    // being together or not at all.
    bool ok = exec("PRAGMA locking_mode=EXCLUSIVE") && exec("PRAGMA journal_mode=WAL")
              && exec("PRAGMA synchronous=NORMAL") && exec("BEGIN")
              && exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId).toUtf8().constData())
              && exec(QStringLiteral("PRAGMA user_version=%1").arg(kFormatVersion).toUtf8().constData())
              && exec(kSchema);
    if (ok)
        ok = prepare("INSERT INTO store_info (key, value) VALUES ('uid', ?)").bind(1, uid).exec();
    // The parent 0 is what makes this the top folder: loadFolders looks for it, and the walks up
    // the tree stop at it.
    if (ok)
        ok = prepare("INSERT INTO folders (parent_id, name, item_type, special) VALUES (0, ?, 0, 0)")
                 .bind(1, name)
                 .exec();
    // Read before the loop, whose own inserts change the last id.
    const int64_t root = sqlite3_last_insert_rowid(db);
    for (const DefaultFolder& f : kDefaultFolders) {
        // Deleted Items is made in any case; the other folders only on request. After a first
        // failure the remaining folders are skipped, so that SQLite's error text is still the
        // right one below.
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
    // The error is raised while the connection is still there to give its text; close would drop
    // it.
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
    // SQLite's file header is 100 bytes long and holds both marks, so this much is enough to
    // recognize a store.
    const QByteArray header = f.read(100);
    f.close();
    // SQLite writes the numbers of its header with the highest byte first: the bytes 4F 53 54 52
    // give 0x4F535452, on any machine.
    const auto be32 = [&](int offset) {
        return int32_t((uint8_t(header[offset]) << 24) | (uint8_t(header[offset + 1]) << 16)
                       | (uint8_t(header[offset + 2]) << 8) | uint8_t(header[offset + 3]));
    };
    // The length is tested first, since be32 reads the header without checking it. The signature
    // is given with its length of 16 because its closing zero byte is part of it. The application
    // id lies at offset 68.
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)) || be32(68) != kApplicationId) {
        Raise(Error::OperationFailed, StoreFileDescription(path));
        return false;
    }
    // Offset 60 holds the user_version. With kFormatVersion at 2, a file marked 3 is refused,
    // while one marked 1 goes on to the upgrade further down.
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
    // Opened without the CREATE flag, so a file that vanished after the check above is an error
    // and not a new empty database.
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
        // The first statement that really reads the file, so a lock held elsewhere or a journal
        // that cannot be written also shows up here. A sound database gives the single row "ok";
        // the 1 stops the check at the first problem.
        Statement check = prepare("PRAGMA quick_check(1)");
        ok = check.step() && check.text(0) == u"ok";
        // These codes speak of the circumstances, not of the content. They are sorted out first,
        // so that a file in use is not reported as damaged.
        if (!ok && (sqlite3_errcode(db) == SQLITE_BUSY || sqlite3_errcode(db) == SQLITE_LOCKED)) {
            close();
            Raise(Error::OperationFailed, QStringLiteral("The file %1 is in use by another program.").arg(path));
            return false;
        }
        if (!ok && (sqlite3_errcode(db) == SQLITE_CANTOPEN || sqlite3_errcode(db) == SQLITE_READONLY)) {
            // Copied before close, which ends the connection that owns the text.
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            close();
            Raise(Error::OperationFailed,
                  QStringLiteral("The file %1 cannot be written (%2); it was not changed.").arg(path, why));
            return false;
        }
    }
    if (ok) {
        // A database that bears the right mark but has no store_info table, no uid row or a uid of
        // another length is also refused as damaged.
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
    // Set only now that the file is known to be a store, because switching to WAL writes to the
    // file.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // A file of format 1 gains the content key (Null: every message keeps its parts by its id).
    if (be32(60) < 2
        && !(exec("BEGIN IMMEDIATE") && exec("ALTER TABLE messages ADD COLUMN content_id INTEGER")
             && exec("PRAGMA user_version=2") && exec("COMMIT"))) {
        // The new column and the new version number are undone together, so the file remains a
        // whole file of format 1. If BEGIN itself failed, this does nothing.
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
    // Emptied first, because the lists are built anew from the tables and this can run on a store
    // that already holds them.
    folders.clear();
    subfolders.clear();
    rootId = 0;
    {
        // A moved folder can have a parent with a higher id, so a child may be read before its
        // parent. That does no harm: addFolder files it under the parent's id without needing the
        // parent's record.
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
            // The first folder with parent 0 becomes the top folder. Another one is still added,
            // but nothing leads to it, so the count at the end fails.
            if (rec.parent == 0 && rootId == 0)
                rootId = rec.id;
            addFolder(rec);
        }
    }
    // Read after the folders, since a field is attached to its folder's record; fields of an
    // unknown folder are passed over. The rowid order gives the fields in the order they were
    // inserted.
    Statement f = prepare("SELECT folder_id, name, type FROM folder_fields ORDER BY rowid");
    while (f.step()) {
        auto it = folders.find(f.int64(0));
        if (it != folders.end())
            it->second.fields.emplace_back(f.text(1), int32_t(f.int64(2)));
    }
    // Without a top folder there is nothing to start the walk from, and an empty folders table
    // ends here too.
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

// Changes memory only. A folder that is already listed under a parent must go through removeFolder
// first, as in moveFolder; otherwise its old entry stays in that parent's list.
void StoreData::addFolder(const FolderRec& rec)
{
    folders.insert_or_assign(rec.id, rec);
    // The top folder is nobody's child, so it is put in no list.
    if (rec.parent == 0)
        return;
    auto& list = subfolders[rec.parent];
    // Keeps the list in ascending order of id, whatever the order of the calls: adding 6 to 2, 5,
    // 9 puts it before 9.
    list.insert(std::upper_bound(list.begin(), list.end(), rec.id), rec.id);
}

// Changes memory only, and only for this one folder: the records of its subfolders stay in
// folders, and so does its message list in index. An unknown id is ignored.
void StoreData::removeFolder(int64_t id)
{
    auto it = folders.find(id);
    if (it == folders.end())
        return;
    // Done while the record still exists, since it tells which parent's list holds the id.
    if (auto p = subfolders.find(it->second.parent); p != subfolders.end())
        p->second.erase(std::remove(p->second.begin(), p->second.end(), id), p->second.end());
    subfolders.erase(id);
    folders.erase(it);
}

// Changes memory only. It does not check the target: putting a folder below itself would cut the
// branch off from the top and make folderPath and isInside run in a circle. isInside(parent, id)
// tells beforehand.
void StoreData::moveFolder(int64_t id, int64_t parent)
{
    auto it = folders.find(id);
    if (it == folders.end())
        return;
    // A copy, because removeFolder destroys the record that the iterator points to.
    FolderRec rec = it->second;
    std::vector<int64_t> kids;
    // Taken out beforehand, because removeFolder drops the folder's own list as well. The
    // children's records still name this folder as their parent, so putting the list back is all
    // they need.
    if (auto k = subfolders.find(id); k != subfolders.end())
        kids = std::move(k->second);
    removeFolder(id);
    rec.parent = parent;
    addFolder(rec);
    if (!kids.empty())
        subfolders[id] = std::move(kids);
}

// A store has no name of its own: what is shown is the name of its top folder, so renaming that
// folder renames the store.
QString StoreData::displayName() const
{
    const FolderRec* root = folder(rootId);
    return root ? root->name : QString();
}

// The pointer leads into folders. It ends when the folder is removed, and also when it is moved,
// as moveFolder takes the record out and adds it again.
const FolderRec* StoreData::folder(int64_t id) const
{
    auto it = folders.find(id);
    return it == folders.end() ? nullptr : &it->second;
}

const FolderRec* StoreData::special(int32_t folderType) const
{
    // Searches all folders one by one. It should be asked for a number other than 0, since 0 marks
    // folders without a special role.
    for (const auto& [id, rec] : folders)
        if (rec.special == folderType)
            return &rec;
    return nullptr;
}

const std::vector<int64_t>& StoreData::children(int64_t parent) const
{
    // The result is a reference, so an unknown or childless folder needs an empty list that
    // outlives the call. A list from subfolders changes as folders are added, moved or removed, so
    // a caller that does so in a loop must work on a copy.
    static const std::vector<int64_t> none;
    auto it = subfolders.find(parent);
    return it == subfolders.end() ? none : it->second;
}

QString StoreData::folderPath(int64_t id) const
{
    QStringList parts;
    // Climbs from the folder to the top and puts each name in front. Inbox below a top folder
    // named Mail gives \\Mail\Inbox; an unknown id gives only the two backslashes. The climb ends
    // because loadFolders has refused parents that form a loop.
    for (const FolderRec* f = folder(id); f; f = f->parent ? folder(f->parent) : nullptr)
        parts.prepend(f->name);
    return QStringLiteral("\\\\") + parts.join(u'\\');
}

bool StoreData::isInside(int64_t id, int64_t ancestor) const
{
    // Starts with the folder itself, so a folder counts as inside itself. An unknown id is inside
    // nothing.
    for (const FolderRec* f = folder(id); f; f = f->parent ? folder(f->parent) : nullptr)
        if (f->id == ancestor)
            return true;
    return false;
}

std::vector<int64_t>* StoreData::messages(int64_t folderId)
{
    // Read from the database on first use only. insertMessage, moveMessage and deleteMessage do
    // not touch this list, so their callers must keep it up to date once it exists.
    auto it = index.find(folderId);
    if (it != index.end())
        return &it->second;
    std::vector<int64_t> ids;
    // Since ids only grow, a message that was just added or moved here comes last.
    Statement s = prepare("SELECT id FROM messages WHERE folder_id = ? ORDER BY id");
    if (!s) {
        raiseSqlError(QStringLiteral("The folder could not be read"));
        return nullptr;
    }
    s.bind(1, folderId);
    while (s.step())
        ids.push_back(s.int64(0));
    // The caller gets a pointer to the cached list itself, so changes made through it last until
    // close.
    return &index.emplace(folderId, std::move(ids)).first->second;
}

bool StoreData::readCore(ItemData& item)
{
    // The texts that can be large (bodies, headers) are read when first asked for.
    Statement s = prepare(
        "SELECT folder_id, message_class, subject, sender_name, sender_address, received, sent_on, created, "
        "modified, completed, unread, importance, flag_status, read_receipt, sent, message_id, email1, email2, "
        "email3, size FROM messages WHERE id = ?");
    s.bind(1, item.id);
    // When there is no such row, the item is left as it was.
    if (!s.step())
        return false;
    item.folderId = s.int64(0);
    item.messageClass = s.text(1);
    item.subject = s.text(2);
    item.senderName = s.text(3);
    item.senderAddress = s.text(4);
    item.received = s.time(5);
    item.sentOn = s.time(6);
    item.created = s.time(7);
    item.modified = s.time(8);
    item.dateCompleted = s.time(9);
    item.unread = s.int64(10) != 0;
    item.importance = int32_t(s.int64(11));
    item.flagStatus = int32_t(s.int64(12));
    item.readReceipt = s.int64(13) != 0;
    item.sent = s.int64(14) != 0;
    item.messageId = s.text(15);
    item.email1 = s.text(16);
    item.email2 = s.text(17);
    item.email3 = s.text(18);
    item.size = int32_t(s.int64(19));
    // Old texts are dropped together with their flags, so the next readBodies fetches them anew
    // and unsaved changes to them are lost. The flags of the recipients, attachments and
    // properties are not changed here.
    item.body.clear();
    item.htmlBody.clear();
    item.headers.clear();
    item.bodiesLoaded = item.bodiesDirty = false;
    item.loaded = true;
    item.dirty = false;
    return true;
}

bool StoreData::readBodies(ItemData& item)
{
    // An id of 0 belongs to an item not yet stored: its texts exist only in memory.
    if (item.bodiesLoaded || item.id == 0)
        return true;
    Statement s = prepare("SELECT body, html_body, headers FROM bodies WHERE message_id = " OST_CONTENT_KEY);
    if (!s)
        return false;
    s.bind(1, item.id);
    // A message without a row in bodies is no error: its texts stay as they are, and it counts as
    // loaded so that the query is not repeated.
    if (s.step()) {
        item.body = s.text(0);
        item.htmlBody = s.text(1);
        item.headers = s.blob(2);
    }
    item.bodiesLoaded = true;
    return true;
}

bool StoreData::readRecipients(ItemData& item)
{
    // Builds the list anew from the rows, so it must not be called while changes to the recipients
    // are unsaved.
    if (!readMessageRows(*this, "SELECT type, name, address FROM recipients WHERE message_id = " OST_CONTENT_KEY " ORDER BY position",
                         item.id, item.recipients, [](RecipientData& r, const Statement& s) {
                             r.type = int32_t(s.int64(0));
                             r.name = s.text(1);
                             r.address = s.text(2);
                         }))
        return false;
    item.recipientsLoaded = true;
    item.recipientsDirty = false;
    return true;
}

bool StoreData::readAttachments(ItemData& item)
{
    if (!readMessageRows(
            *this,
            "SELECT id, file_name, display_name, mime_type, size FROM attachments WHERE message_id = " OST_CONTENT_KEY
            " ORDER BY position",
            item.id, item.attachments, [](AttachmentData& a, const Statement& s) {
                // Links the attachment to its row. updateMessage goes by it: with a row id the row
                // is updated or deleted, and with 0 a new row is inserted.
                a.rowId = s.int64(0);
                a.fileName = s.text(1);
                a.displayName = s.text(2);
                a.mimeType = s.text(3);
                // Only the size is read here; the data follows in readAttachmentData when it is
                // needed, so listing large attachments stays cheap.
                a.size = int32_t(s.int64(4));
            }))
        return false;
    item.attachmentsLoaded = true;
    item.attachmentsDirty = false;
    return true;
}

bool StoreData::readAttachmentData(AttachmentData& attachment)
{
    if (attachment.dataLoaded)
        return true;
    // Found by the attachment's own row id. A move of the message leaves the attachment rows
    // alone, so this id remains good afterwards.
    Statement s = prepare("SELECT data FROM attachments WHERE id = ?");
    s.bind(1, attachment.rowId);
    if (!s.step())
        return false;
    attachment.data = s.blob(0);
    attachment.dataLoaded = true;
    return true;
}

bool StoreData::readProperties(ItemData& item)
{
    if (!readMessageRows(*this, "SELECT name, type, value FROM user_properties WHERE message_id = " OST_CONTENT_KEY " ORDER BY position",
                         item.id, item.properties, [](UserPropertyData& p, const Statement& s) {
                             p.name = s.text(0);
                             p.type = int32_t(s.int64(1));
                             // Uses the type read just above, as the column itself does not tell a
                             // date from a yes/no value: both are stored as integers.
                             p.value = propertyFromSql(p.type, s, 2);
                         }))
        return false;
    item.propertiesLoaded = true;
    item.propertiesDirty = false;
    return true;
}

// Takes several statements and opens no transaction, so the caller must wrap it in begin and
// commit and roll back when it returns 0. The item is not changed: its id, its flags and the row
// ids of its attachments are left for the caller to set.
int64_t StoreData::insertMessage(const ItemData& item, int64_t folderId)
{
    // content_id is not named and so stays Null: the parts of a new message are kept under its row
    // id.
    Statement s = prepare("INSERT INTO messages (folder_id, " OST_MESSAGE_COLUMNS
                          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindMessageColumns(s.bind(1, folderId), 2, item);
    if (!s.exec())
        return 0;
    // Fetched at once, because the inserts of the parts below change the last id.
    const int64_t id = sqlite3_last_insert_rowid(db);
    if (!prepare("INSERT INTO bodies (message_id, body, html_body, headers) VALUES (?, ?, ?, ?)")
             .bind(1, id)
             .bind(2, item.body)
             .bind(3, item.htmlBody)
             .bind(4, item.headers)
             .exec())
        return 0;
    if (!insertRecipientRows(*this, id, item))
        return 0;
    // Removed attachments take no number, so the positions run from 0 without gaps.
    int position = 0;
    for (const auto& a : item.attachments) {
        if (a->removed)
            continue;
        if (!insertAttachmentRow(*this, id, position++, *a))
            return 0;
    }
    if (!insertPropertyRows(*this, id, item))
        return 0;
    return id;
}

int64_t StoreData::contentKey(int64_t id)
{
    Statement s = prepare("SELECT " OST_CONTENT_KEY_OF_ROW " FROM messages WHERE id = ?");
    s.bind(1, id);
    // 0 can stand for "no such message" because the ids given out by AUTOINCREMENT begin at 1.
    return s.step() ? s.int64(0) : 0;
}

// Writes only the parts marked dirty and leaves the marks set, so the caller clears them once the
// transaction has succeeded. Like insertMessage it opens no transaction itself, and a false result
// can leave some parts already written.
bool StoreData::updateMessage(ItemData& item)
{
    const int64_t id = item.id;
    // The key costs a query, so it is looked up only when one of the separate parts is to be
    // written; a change to the message row alone gets by with the id.
    const int64_t key = item.bodiesDirty || item.recipientsDirty || item.attachmentsDirty || item.propertiesDirty
                            ? contentKey(id)
                            : 0;
    // Parts are to be written but the message's row is gone; going on would store them under key
    // 0.
    if (key == 0 && (item.bodiesDirty || item.recipientsDirty || item.attachmentsDirty || item.propertiesDirty))
        return false;
    if (item.dirty) {
        Statement s = prepare(
            "UPDATE messages SET message_class = ?, subject = ?, sender_name = ?, sender_address = ?, received = ?, "
            "sent_on = ?, created = ?, modified = ?, completed = ?, unread = ?, importance = ?, flag_status = ?, "
            "read_receipt = ?, sent = ?, message_id = ?, email1 = ?, email2 = ?, email3 = ?, size = ? WHERE id = ?");
        // The columns take indexes 1 to 19, which leaves 20 for the id.
        bindMessageColumns(s, 1, item).bind(20, id);
        if (!s.exec())
            return false;
        // The texts are written only when one of them changed: they are the largest rows.
        if (item.bodiesLoaded && item.bodiesDirty
            && !prepare("INSERT OR REPLACE INTO bodies (message_id, body, html_body, headers) VALUES (?, ?, ?, ?)")
                    .bind(1, key)
                    .bind(2, item.body)
                    .bind(3, item.htmlBody)
                    .bind(4, item.headers)
                    .exec())
            return false;
    }
    if (item.recipientsDirty) {
        // Recipients have no row ids in memory to match them by, so all are deleted and written
        // again in their present order.
        if (!prepare("DELETE FROM recipients WHERE message_id = ?").bind(1, key).exec())
            return false;
        if (!insertRecipientRows(*this, key, item))
            return false;
    }
    // Unlike the recipients, attachments keep their rows: their data may not be in memory, and
    // deleting the rows would lose it. Example: A with row 4, B with row 5 but removed, and C new.
    // A is updated to position 0, B's row is deleted and C is inserted at position 1.
    if (item.attachmentsDirty) {
        int position = 0;
        for (const auto& a : item.attachments) {
            if (a->removed) {
                // An attachment added and removed again before any save has no row, so there is
                // nothing to delete.
                if (a->rowId && !prepare("DELETE FROM attachments WHERE id = ?").bind(1, a->rowId).exec())
                    return false;
                continue;
            }
            if (a->rowId) {
                // Of a stored attachment only the position and the display name are written;
                // changes to its file name, type or data in memory do not reach the row.
                if (!prepare("UPDATE attachments SET position = ?, display_name = ? WHERE id = ?")
                         .bind(1, int64_t(position++))
                         .bind(2, a->displayName)
                         .bind(3, a->rowId)
                         .exec())
                    return false;
                continue;
            }
            if (!insertAttachmentRow(*this, key, position++, *a))
                return false;
        }
    }
    if (item.propertiesDirty) {
        // Handled like the recipients: all rows go and those not removed are written again,
        // numbered from 0.
        if (!prepare("DELETE FROM user_properties WHERE message_id = ?").bind(1, key).exec())
            return false;
        if (!insertPropertyRows(*this, key, item))
            return false;
    }
    return true;
}

bool StoreData::updateUnread(int64_t id, bool unread)
{
    // Writes this one column without loading the item; the modified time and the size stay as they
    // are.
    return prepare("UPDATE messages SET unread = ? WHERE id = ?").bind(1, int64_t(unread)).bind(2, id).exec();
}

int64_t StoreData::moveMessage(int64_t id, int64_t folderId)
{
    // The new row keeps the content key: the parts are not touched.
    if (!prepare("INSERT INTO messages (folder_id, " OST_MESSAGE_COLUMNS ", content_id) SELECT ?, " OST_MESSAGE_COLUMNS
                 ", " OST_CONTENT_KEY_OF_ROW " FROM messages WHERE id = ?")
             .bind(1, folderId)
             .bind(2, id)
             .exec())
        return 0;
    // Copying from an id that does not exist inserts nothing and is no error for SQLite. Without
    // this test, the last id would be that of some earlier insert.
    if (sqlite3_changes(db) != 1)
        return 0;
    const int64_t newId = sqlite3_last_insert_rowid(db);
    // Until this runs, two rows share one content key, so both statements belong in one
    // transaction. Example: message 7 is copied to row 12 with content_id 7, then row 7 is deleted
    // and 12 returned. A caller that holds the item or the folder lists must take over the new id.
    return prepare("DELETE FROM messages WHERE id = ?").bind(1, id).exec() ? newId : 0;
}

bool StoreData::deleteMessage(int64_t id)
{
    // Read before anything is deleted, since only the message's row knows its key. For row 12
    // moved from 7, the parts go by 7 and the row by 12. The row goes last; an unknown id gives
    // false.
    const int64_t key = contentKey(id);
    return key != 0 && prepare("DELETE FROM bodies WHERE message_id = ?").bind(1, key).exec()
           && prepare("DELETE FROM recipients WHERE message_id = ?").bind(1, key).exec()
           && prepare("DELETE FROM attachments WHERE message_id = ?").bind(1, key).exec()
           && prepare("DELETE FROM user_properties WHERE message_id = ?").bind(1, key).exec()
           && prepare("DELETE FROM messages WHERE id = ?").bind(1, id).exec();
}

QString StoreData::entryId(int kind, int64_t id) const
{
    // The store's uid, the kind in (at least) two and the id in sixteen upper-case hex digits,
    // written directly: every item and folder asks for its identifier.
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // Just large enough: 16 digits for the id and at most 8 for a 32-bit kind. It is filled from
    // the end, because the lowest digit is found first.
    char16_t hex[24];
    char16_t* end = hex + 24;
    char16_t* p = end;
    // Unsigned, so that shifting right brings in zeros.
    uint64_t value = uint64_t(id);
    for (int i = 0; i < 16; ++i, value >>= 4)
        *--p = kDigits[value & 15];
    uint32_t k = uint32_t(kind);
    int written = 0;
    // Runs at least twice, so kind 1 becomes 01, while a kind of 0x123 takes three digits. Kind 1
    // with id 255 gives the uid, then 01, then 00000000000000FF: 50 characters in all.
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
