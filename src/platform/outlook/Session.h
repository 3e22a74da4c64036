#pragma once
// Internal state of the object model: the open profile, its stores and the shared item objects.
// Only the model's own sources include this header.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/err/Err.h"
#include "platform/outlook/OutlookTypes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Outlook {
class MailDelivery;
}

namespace Outlook::detail {

struct Session;

struct FolderRec
{
    int64_t id = 0;
    int64_t parent = 0;  // 0 for the store's top folder
    QString name;
    int32_t itemType = olMailItem;
    int32_t special = 0;  // OlDefaultFolders number of a default folder, else 0
    std::vector<std::pair<QString, int32_t>> fields;  // user-defined properties
};

struct RecipientData
{
    QString name;
    QString address;
    int32_t type = olTo;
};

struct AttachmentData
{
    int64_t rowId = 0;  // 0 until saved
    QString fileName;
    QString displayName;
    QString mimeType;
    QByteArray data;
    bool dataLoaded = false;
    int32_t size = 0;
    bool removed = false;
};

struct UserPropertyData
{
    QString name;
    int32_t type = olText;
    QVariant value;
    bool removed = false;
};

struct StoreData;

// One stored (or new, unsaved) item, shared by every handle to it.
struct ItemData
{
    std::weak_ptr<Session> session;
    std::shared_ptr<StoreData> store;
    int64_t id = 0;        // 0 while unsaved
    int64_t folderId = 0;  // where it lies, or where Save puts it
    bool gone = false;
    bool loaded = false;
    bool bodiesLoaded = false;  // body, HTML body and headers (read apart, on first need)
    bool bodiesDirty = false;   // one of them changed since read: a save writes them
    bool dirty = false;

    QString messageClass = QStringLiteral("IPM.Note");
    QString subject, body, htmlBody, senderName, senderAddress;
    QDateTime received, sentOn, created, modified, dateCompleted;
    bool unread = false;
    int32_t importance = olImportanceNormal;
    int32_t flagStatus = olNoFlag;
    bool readReceipt = false;
    bool sent = false;
    QByteArray headers;
    QString messageId;
    QString email1, email2, email3;
    int32_t size = 0;
    // The share of size of the parts not read (the bodies, the attachments), as the stored size
    // gives it, so that a save of an item that never read them keeps them in its size.
    int64_t unreadPartsSize = 0;
    // The content key of the row contentKeyRow, read with that row (a row's key never changes):
    // the key of the item's parts while the item is that row.
    int64_t contentKeyRow = 0;
    int64_t contentKey = 0;
    // Headers added for sending (Item::SetInternetHeader); not stored.
    std::vector<std::pair<QString, QString>> outgoingHeaders;

    bool recipientsLoaded = false, attachmentsLoaded = false, propertiesLoaded = false;
    bool recipientsDirty = false, attachmentsDirty = false, propertiesDirty = false;
    std::vector<std::shared_ptr<RecipientData>> recipients;
    std::vector<std::shared_ptr<AttachmentData>> attachments;  // removed ones stay until saved
    std::vector<std::shared_ptr<UserPropertyData>> properties;

    ~ItemData();
    // A new, unsaved item with every part loaded.
    void markNew();
    int32_t computeSize() const;
    // Bytes of memory this object holds with the parts it has read: an estimate of the
    // allocations behind its members, not of the stored message.
    int64_t memoryHeld() const;
};

// An SQLite error: its code (0 for none) and text.
struct SqlFailure
{
    int code = 0;
    QString message;
};

// A prepared statement, reset when the holder goes out of scope.
class Statement
{
public:
    // The first error of a statement that fails goes into firstFailure while that is empty.
    Statement(sqlite3* db, sqlite3_stmt* stmt, SqlFailure* firstFailure = nullptr)
        : m_db(db), m_stmt(stmt), m_firstFailure(firstFailure)
    {
    }
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept
        : m_db(other.m_db), m_stmt(other.m_stmt), m_firstFailure(other.m_firstFailure), m_bound(std::move(other.m_bound))
    {
        other.m_stmt = nullptr;
    }

    explicit operator bool() const { return m_stmt != nullptr; }
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const QByteArray& value);  // blob
    Statement& bind(int index, const QDateTime& value);   // ms since the epoch, null when invalid
    Statement& bindNull(int index);
    // A blob, or Null when it is empty (an empty list).
    Statement& bindList(int index, const QByteArray& value);
    // A text, or Null for none.
    Statement& bind(int index, const std::optional<QString>& value);
    Statement& bind(int index, const QVariant& value);
    // The value of a column of the row another statement stands on, as it is (copied).
    Statement& bindColumn(int index, const Statement& row, int column);
    bool step();  // true while a row is there
    bool exec();  // runs to the end; false on failure
    int64_t int64(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The bytes of a text or blob column, valid until the statement steps or is reset.
    std::string_view bytes(int column) const;
    QDateTime time(int column) const;
    QVariant variant(int column) const;
    bool isNull(int column) const;

private:
    void noteFailure() const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    SqlFailure* m_firstFailure;
    // The texts and blobs bound, held until the statement is reset so that SQLite need not copy them.
    QVarLengthArray<QByteArray, 8> m_bound;
};

// The messages of one folder, read through the folder index. That index is ordered by blocks of
// 4,096 message ids first, then by folder: a message moved or added gets the next id, so its entry
// goes into the last block, a few pages whatever the size of the store and its folders. A folder
// is read block by block: OST_FOLDER_BLOCKS opens the query (a WITH clause), OST_IN_FOLDER(alias)
// selects the rows of "messages alias" in one folder (one parameter, the folder's id), and
// OST_FOLDER_ORDER(alias) is their order by id, which the index gives without a sort.
#define OST_FOLDER_BLOCKS                                                                                 \
    "WITH RECURSIVE block(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM block WHERE k < "                  \
    "(SELECT coalesce(max(id), 0) >> 12 FROM messages)) "
#define OST_IN_FOLDER(alias) "(" alias ".id >> 12) IN block AND " alias ".folder_id = ?"
#define OST_FOLDER_ORDER(alias) alias ".id >> 12, " alias ".id"

// One open store file.
struct StoreData
{
    std::weak_ptr<Session> session;
    QString path;  // absolute
    QString uid;   // 32 hex digits
    sqlite3* db = nullptr;
    bool open = false;
    // The folders by id. Changed only through loadFolders, addFolder, moveFolder, renameFolder and
    // removeFolder, which keep the subfolder lists and the name index below in step.
    std::map<int64_t, FolderRec> folders;
    int64_t rootId = 0;
    std::unordered_map<int64_t, std::vector<int64_t>> subfolders;  // parent -> children, by id
    // parent -> case-folded name -> the children of that name, by id (one, unless a file holds
    // siblings that differ only in case)
    std::unordered_map<int64_t, QHash<QString, std::vector<int64_t>>> childrenByName;
    std::unordered_map<int64_t, MessageIds> index;  // folder -> message ids, arrival order
    // The prepared statements by their text, looked up without copying the text.
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements;
    // The same statements by the address of the text asked for, as most callers pass a literal: a
    // hit counts only when the statement's own text is that text, so an address reused for another
    // text only misses. Emptied when it grows past kStatementAddresses (texts made on the fly).
    std::unordered_map<const char*, sqlite3_stmt*> statementsByAddress;
    static constexpr size_t kStatementAddresses = 256;

    ~StoreData();
    void close();

    // Creates a new store file; false with the current error set on failure.
    bool create(const QString& file, const QString& displayName, bool defaultFolders);
    // Opens an existing file after checking that it is a store; a file that is not is left
    // untouched and reported.
    bool openExisting(const QString& file);
    // Moves the recipients and user properties of a file of format 2 from their tables into the
    // message rows, inside the caller's transaction; false when the file could not take them.
    bool moveRowPartsIntoRows();
    // Reads the folder tree; false when the folders do not form one tree under a single top
    // folder (a damaged file), which would otherwise send path walks round in circles.
    bool loadFolders();
    void addFolder(const FolderRec& rec);
    void moveFolder(int64_t id, int64_t parent);
    void removeFolder(int64_t id);
    void renameFolder(int64_t id, const QString& name);
    // The first subfolder of parent (in creation order) named name without regard to case; 0 when
    // none.
    int64_t childNamed(int64_t parent, const QString& name) const;
    QString displayName() const;
    // Advances with every row the store writes (messages, folders, properties), so that a reader
    // can tell that nothing changed without reading the items.
    uint64_t changeCount() const;

    Statement prepare(const char* sql);
    bool exec(const char* sql);
    // The key of a stored message's parts (texts, recipients, attachments, user properties),
    // which its moves keep; 0 when the message is not there.
    int64_t contentKey(int64_t id);
    // The same for a stored item: the key read with its row, or looked up when it has none.
    int64_t partsKey(const ItemData& item);
    // Runs a statement of fixed text (the transaction statements) through the statement cache.
    bool run(const char* sql);
    int64_t lastInsertId() const;
    // Transactions nest: an inner begin opens a savepoint, which its commit releases and its
    // rollback undoes alone, so that several writes can be made one unit that a killed process
    // leaves whole or not at all.
    bool begin();
    // A commit (synchronous=NORMAL) is in the write-ahead log when it returns; a power cut may
    // lose it, the last ones first.
    bool commit();
    // How far a synced commit got: nowhere (rolled back, the error raised); into the log, with the
    // disk not confirming it (the error raised, and the store unconfirmed, below); onto the disk.
    enum class Synced { No, Unconfirmed, Yes };
    Synced commitSynced();
    // Puts what the store has committed onto the disk (a store unchanged since its last sync
    // costs nothing): Yes, or Unconfirmed with the error raised.
    Synced syncLog();
    Synced syncNow();  // the same, unchanged or not
    uint64_t changesSynced = 0;  // changeCount at the last sync
    // A synced commit the disk did not confirm still stands: a start without a power cut reads
    // it. The store then takes no more writes while it is open, so that no later write can rely
    // on what the disk may not hold, and it is closed without its log copied into the file.
    bool unconfirmed = false;
    void raiseUnconfirmed() const;
    // A transaction is open in the file (SQLite ends one by itself on some failures).
    bool inTransaction() const;
    void rollback();
    int transactionDepth = 0;
    // Writes held by the session (Session::holdWrites) share one outer transaction, the batch,
    // begun by the first of them and committed by Session::writeHeld: many small writes, one
    // commit. What the client's view changed for a write in the batch is undone, and its events
    // are dropped, when the batch cannot be written.
    bool holding = false;
    bool batchOpen = false;
    std::vector<std::function<void()>> batchUndo;     // in the order the changes were made
    std::vector<std::function<void()>> batchNotices;  // events, raised once the batch is written
    // Opens the batch when writes are held and no transaction is open: for writes made outside
    // begin and commit.
    bool joinHeld();
    // Keeps how to undo a change of the client's view while a batch is open.
    void undoable(std::function<void()> undo)
    {
        if (batchOpen)
            batchUndo.push_back(std::move(undo));
    }
    // Raises what failed with the first SQLite error since the outermost transaction began (or
    // else the last one): a failure SQLite answers by undoing the transaction itself leaves later
    // statements failing for want of it, and a later statement that succeeds clears the error.
    void raiseSqlError(const QString& what);
    SqlFailure firstFailure;
    // Notes the connection's current error as the first one, unless one is noted.
    void noteFailure();

    const FolderRec* folder(int64_t id) const;
    const FolderRec* special(int32_t folderType) const;
    // The subfolders of a folder, in creation order.
    const std::vector<int64_t>& children(int64_t parent) const;
    QString folderPath(int64_t id) const;
    // The paths asked for, while FolderTreeStamp stays as it was when they were made.
    mutable std::unordered_map<int64_t, QString> paths;
    mutable uint64_t pathsStamp = 0;
    bool isInside(int64_t id, int64_t ancestor) const;

    // The ordered ids of a folder's messages (loaded on first need).
    MessageIds* messages(int64_t folderId);
    void dropIndex(int64_t folderId) { index.erase(folderId); }
    // Keep a folder's loaded index in step with a message added to it or removed from it.
    void indexAdd(int64_t folderId, int64_t id);
    void indexRemove(int64_t folderId, int64_t id);

    // Message rows.
    bool readCore(ItemData& item);
    bool readBodies(ItemData& item);
    bool readRecipients(ItemData& item);
    bool readAttachments(ItemData& item);
    bool readAttachmentData(AttachmentData& attachment);
    bool readProperties(ItemData& item);
    // Reads the rows and user properties that items of a folder (in the order of their ids) have
    // not read yet, in one query each for the whole folder.
    bool readFolderItems(int64_t folderId, const std::vector<std::shared_ptr<ItemData>>& items);
    // The same for items of any folders of the store (in the order of their ids), in one query
    // each over the range of ids they span.
    bool readStoreItems(const std::vector<std::shared_ptr<ItemData>>& items);
    bool readItems(std::optional<int64_t> folderId, const std::vector<std::shared_ptr<ItemData>>& items);
    // Writes a new row for item (every part, attachment data included) into folderId; returns the
    // new id, 0 on failure. The caller holds the transaction.
    int64_t insertMessage(const ItemData& item, int64_t folderId);
    bool updateMessage(ItemData& item);
    // Writes the parts of item that changed and lie in tables of their own (texts, attachments)
    // under its content key.
    bool updateParts(ItemData& item, int64_t key);
    // Reads the recipients and user properties of a stored item from its row unless it holds
    // them: a write of the row writes them too.
    bool readRowParts(ItemData& item);
    bool updateUnread(int64_t id, bool unread);
    // Moves a row to another folder of this store under a new id; 0 on failure.
    int64_t moveMessage(int64_t id, int64_t folderId);
    // The same move of a row that changed: the new row is written from item's columns and the
    // content key key, and the old one removed unwritten.
    int64_t moveMessage(ItemData& item, int64_t key, int64_t folderId);
    bool deleteMessage(int64_t id);

    // A message moved out of this store into another is written in three steps: the move is
    // noted here, the message is written into the target with a note of its arrival, then it is
    // removed from here together with the note. A process killed between the steps leaves the
    // notes, from which the next open finishes or undoes the move (Session::finishMovesOutOf).
    // Each writes in a transaction of its own, but for noteArrival, which joins the caller's.
    // The move-out note names the message by its id and its content key, so that a note that
    // no longer matches its row (a damaged file) never removes another message.
    bool noteMoveOut(const QString& key, int64_t id, int64_t contentKey, const StoreData& target);
    bool noteArrival(const QString& key, int64_t id);
    bool dropNote(const QString& noteKey);

    // How far a delivery from a mail file got while it was cut short (a kill, a refused write):
    // the messages of the file it stored, and a hash chained over them, so that delivering the
    // file again goes on after them if they are still its first messages. Written into the
    // delivery's held batch with the messages it counts, and dropped by the batch that ends it.
    struct DeliveryNote
    {
        qsizetype messages = 0;
        QByteArray chain;
    };
    std::optional<DeliveryNote> deliveryNote(const QString& sourcePath);
    bool noteDelivery(const QString& sourcePath, const DeliveryNote& note);
    bool dropDeliveryNote(const QString& sourcePath);

    QString entryId(int kind, int64_t id) const;  // kind 1 folder, 2 message
};

// The notes of a move in store_info: "move-out:KEY" in the source (the message's id, the target's
// uid and path, one a line), "move-in:KEY" in the target (the message's new id).
QString MoveOutNote(const QString& key);
QString ArrivalNote(const QString& key);

// Advances whenever a folder of any store is added, moved, renamed or removed, a store's folders
// are read again, or a store is added, removed or closed, in every session of the process: what a
// walk of the folders found still holds while it stays the same.
uint64_t FolderTreeStamp();
void FolderTreeChanged();

// Raises an event of the client on every Application of the profile.
class Notifier : public QObject
{
    Q_OBJECT
signals:
    void startup();
    void logonComplete();
    void quit();
    void contextMenu(Outlook::CommandBarPtr bar, Outlook::SelectionPtr selection);
    void itemDisplayed(Outlook::ItemPtr item);
    void itemClosed(Outlook::ItemPtr item);
};

struct Session : std::enable_shared_from_this<Session>
{
    QString profileName;
    QString profileDir;
    QString userName;
    QStringList addresses;
    std::vector<std::shared_ptr<StoreData>> stores;  // the default store first
    QStringList storesNotOpened;  // why each store the profile names but that did not open failed
    std::map<std::pair<const StoreData*, int64_t>, std::weak_ptr<ItemData>> live;
    std::vector<QPointer<Items>> collections;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<Application> running;
    std::vector<ExplorerPtr> explorers;
    std::function<MAPIFolderPtr()> pickFolder;
    struct Injected
    {
        int32_t number = 0;
        QString description;
        int32_t times = 0;
    };
    std::map<FailOp, Injected> failures;
    bool openingProfile = false;  // Session::open is adding the profile's stores

    Session();
    ~Session();

    static std::shared_ptr<Session> open(const QString& profileName, const QString& dataHome);
    static std::vector<std::weak_ptr<Session>>& registry();

    bool saveProfile() const;
    Application* runningReference();

    std::shared_ptr<StoreData> defaultStore() const;
    std::shared_ptr<StoreData> storeByUid(QStringView uid) const;
    std::shared_ptr<StoreData> storeByPath(const QString& path) const;
    // Opens or creates a store file and adds it to the profile; null with the error set.
    std::shared_ptr<StoreData> addStore(const QString& path, const QString& displayName, bool defaultFolders);

    // The shared item object of a stored message.
    std::shared_ptr<ItemData> itemData(const std::shared_ptr<StoreData>& store, int64_t id);
    ItemPtr item(const std::shared_ptr<StoreData>& store, int64_t id);
    ItemPtr wrap(const std::shared_ptr<ItemData>& data);
    MAPIFolderPtr folder(const std::shared_ptr<StoreData>& store, int64_t id);
    // Marks a stored message gone for every handle.
    void forget(const StoreData* store, int64_t id);

    // True (with the error raised) when an injected failure applies to this operation.
    bool injected(FailOp op);

    // Holds the writes to every store until writeHeld (calls nest; the outermost writes), each
    // store's in one transaction. writeHeld is false, with the error raised, when a store could
    // not write its batch: the file and the client's view of it are then as before the batch.
    // The outermost hold decides whether its batches pass the fault point "Store::WriteBatch"
    // (the action queue's do; a delivery's, which hold only new mail, do not).
    void holdWrites(bool atFaultPoint = true);
    bool writeHeld();
    // syncLog for every store; false, with the first failure raised, when one was not confirmed.
    bool syncStores();
    // Writes what is held now and goes on holding; false as writeHeld.
    bool writeHeldNow();
    int holdDepth = 0;
    bool heldAtFaultPoint = true;
    // The store's batch undone: the file rolled back, and the folders, indexes and items read
    // again from it.
    void undoBatch(StoreData& store);
    // True when the event waits for the store's batch (raised once it is written).
    bool heldNotice(const std::shared_ptr<StoreData>& store, std::function<void()> notice);
    // SQLite undid a store's batch by itself (a full disk met mid-batch): so is the view, and the
    // failure is reported by the next writeHeld.
    void batchLost(StoreData& store);
    Err::Record heldFailure;
    // Moves across stores among the held writes: the note in the source and the copy in the
    // target are in their batches, the message is still in the source's file. writeHeldNow writes
    // the sources' batches, then the targets', each synced, and only then removes the messages
    // from their sources, so that a power cut leaves every message in one store once the next
    // open has finished the notes.
    struct CrossMove
    {
        std::shared_ptr<StoreData> source, target;
        QString key;
        std::shared_ptr<ItemData> data;
        int64_t oldId = 0, fromFolder = 0, newId = 0, folderId = 0;
    };
    std::vector<CrossMove> crossMoves;
    // What writeHeldNow writes and how far it got: the moves across stores among the held
    // writes, the stores whose batches were undone, those whose batches the disk does not hold
    // (undone, or not confirmed), and the first failure.
    struct HeldWrite
    {
        std::vector<CrossMove> moves;
        std::set<const StoreData*> lost, notOnDisk;
        Err::Record failure;
        bool isSource(const StoreData* store) const;
        bool isTarget(const StoreData* store) const;
        void noteFailure();  // the error raised taken, and kept when it is the first
    };
    // The three steps of writeHeldNow, in their order. The sources' batches, with the moves'
    // notes, each synced.
    void writeSourcesNotes(HeldWrite& held);
    // The targets' batches, with the copies, each synced; a target some of whose copies came
    // from a source whose notes the disk does not hold is undone.
    void writeTargetsCopies(HeldWrite& held);
    // The moved messages removed from their sources whose both batches were written, synced
    // before the targets drop their arrival notes; for a batch not written, the view put back.
    void removeMovedFromSources(HeldWrite& held);
    // One store's batch committed, synced or not, and its notices raised; undone when it cannot
    // be written.
    void writeBatch(HeldWrite& held, StoreData& store, bool synced);
    void loseBatch(HeldWrite& held, StoreData& store);
    // The moves of the batches written out of one source: the message removed from it, or
    // (the removal refused) the copies taken back from the targets.
    void removeFromSource(HeldWrite& held, const std::shared_ptr<StoreData>& source,
                          const std::map<const StoreData*, Err::Record>& refusals);
    // The message back in its source's view, its copy (when it was shown) gone from the target's.
    void putBack(const CrossMove& move, bool copyWasShown);
    // An item marked gone by a write of a batch that was undone is there again.
    void revive(const std::shared_ptr<ItemData>& item);

    void itemAdded(const std::shared_ptr<StoreData>& store, int64_t folderId, int64_t id);
    void itemChanged(const std::shared_ptr<StoreData>& store, int64_t folderId, int64_t id);
    void itemRemoved(const std::shared_ptr<StoreData>& store, int64_t folderId);

    // Item operations shared by the handles.
    // True when the item can still be read and the target folder exists (else the error is raised).
    bool canPlace(const std::shared_ptr<ItemData>& item, const std::shared_ptr<StoreData>& store, int64_t folderId,
                  FailOp op);
    ItemPtr moveItem(const std::shared_ptr<ItemData>& item, const std::shared_ptr<StoreData>& store, int64_t folderId,
                     bool keepSource);
    // moveItem between two stores: the item written into the target, then (unless keepSource)
    // removed from its own store, with notes that let the next open finish a move cut short.
    ItemPtr moveAcross(const std::shared_ptr<ItemData>& item, const std::shared_ptr<StoreData>& store, int64_t folderId,
                       bool keepSource);
    // Finishes the moves out of a store that a process cut short: a message the target holds is
    // removed from this store, one it does not hold stays; each is then in one place. A move
    // whose target cannot be read now is left for a later open.
    void finishMovesOutOf(const std::shared_ptr<StoreData>& store);
    // Finishes the sends a process cut short: a message whose Sent Items copy was written goes
    // into the outbox, one whose copy was not is dropped (it was not sent).
    void finishSends();
    ItemPtr copyAcross(const std::shared_ptr<ItemData>& item, const std::shared_ptr<StoreData>& store, int64_t folderId);
    bool saveItem(const std::shared_ptr<ItemData>& item);
    // What a save checks before it writes; false with the error raised.
    bool canSave(ItemData& item);
    // A save of a stored item's changes and its move to another folder of its store as one write
    // (see moveItem); the new id, 0 on failure.
    int64_t saveAndRelocate(const std::shared_ptr<ItemData>& item, int64_t folderId);
    // An unsaved item for folderId of store holding every part of item as it is in memory.
    ItemPtr prepareCopy(const std::shared_ptr<ItemData>& item, const std::shared_ptr<StoreData>& store, int64_t folderId);
    // Reads every part of a stored item it has not read yet; false (with the error raised) when
    // one cannot be read.
    static bool readAllParts(ItemData& item);
    // A new item (no store, id 0) holding every part of item as it is in memory, parts of its own.
    static std::shared_ptr<ItemData> detachedCopy(const ItemData& item);
    bool deleteItem(const std::shared_ptr<ItemData>& item, bool forGood);
    // Reads a stored item that was never read, so that its folder is known; false (with the error
    // raised) when it is no longer stored.
    bool ensureRead(const std::shared_ptr<ItemData>& item);
    // Moves a stored item to another folder of its store without saving its changes; the new id,
    // 0 on failure.
    int64_t relocate(const std::shared_ptr<ItemData>& item, int64_t folderId);
    // The two halves of relocate: the move in the file (a nested transaction when one is open),
    // and the client's bookkeeping once the file holds it.
    int64_t relocateRow(const std::shared_ptr<ItemData>& item, int64_t folderId);
    void relocated(const std::shared_ptr<ItemData>& item, int64_t folderId, int64_t newId);
};

// Writes what the session holds and holds none while it lives: for writes that must reach the
// files in their own order.
class HeldWritesPaused
{
public:
    explicit HeldWritesPaused(Session& session);
    ~HeldWritesPaused();
    HeldWritesPaused(const HeldWritesPaused&) = delete;
    HeldWritesPaused& operator=(const HeldWritesPaused&) = delete;

private:
    Session& m_session;
};

// The folder dialog of NameSpace::PickFolder when no handler answers it; null when cancelled.
MAPIFolderPtr ShowFolderPicker(const std::shared_ptr<Session>& session);
// Delivers the messages of a mail file (.eml, mbox or Maildir) into a folder (null: the Inbox),
// to be taken a slice at a time; one with nothing to deliver when nothing can be delivered (the
// error is then raised).
std::unique_ptr<MailDelivery> StartDelivery(const std::shared_ptr<Session>& session, const QString& path,
                                              const MAPIFolderPtr& folder);

// Sends an item (its recipients checked): the item in Sent Items, synced, then the RFC 822 file
// in the outbox folder. The sent object is gone afterwards. An item whose given Message-ID a sent
// message in Sent Items of the default store carries already is not sent again (the call
// succeeds).
bool SendItem(const std::shared_ptr<Session>& session, const std::shared_ptr<ItemData>& item);

// Raises an error of the model.
void Raise(int32_t number, const QString& description = {});
// Whether the fault point refuses this call (Err::FaultPoint): the write it stands for then fails
// as a full disk fails it, with that error raised for the store's file.
bool RefusedAt(const char* faultPoint, const StoreData* store, const QString& what);
// "Array index out of bounds.", as the collections of an item raise it.
void RaiseBadIndex();
void RaiseGone();
QString StoreFileDescription(const QString& path);

}  // namespace Outlook::detail
