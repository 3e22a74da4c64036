// The messages of a store file: their rows, and the rows of their parts (texts, attachments),
// read and written with SQLite's C API.
#include <algorithm>
#include <sqlite3.h>

#include "platform/outlook/Session.h"
#include "platform/outlook/store/StoreRowParts.h"

namespace Outlook::detail {

namespace {

// Columns of a message row, copied when a message moves to a new row: its recipients and user
// properties among them (StoreRowParts.h). The large texts (bodies and headers) lie in a table of
// their own, so that walking a folder reads small rows.
//
// A message's parts in tables of their own (texts, attachments) are keyed by its content key:
// content_id, or while that is Null (a message never moved) its id. A move gives the message a new
// row (its place last in the target folder and its new EntryID) that keeps the content key, so
// the parts stay where they are.
#define OST_CONTENT_KEY_OF_ROW "coalesce(content_id, id)"

#define OST_MESSAGE_COLUMNS                                                                          \
    "message_class, subject, sender_name, sender_address, received, sent_on, created, modified, "    \
    "completed, unread, importance, flag_status, read_receipt, sent, message_id, email1, email2, "   \
    "email3, size, recipients, properties, copy_of"
// What an item reads of its row: its folder, its columns and its content key.
#define OST_CORE_COLUMNS "folder_id, " OST_MESSAGE_COLUMNS ", " OST_CONTENT_KEY_OF_ROW

// The names of a comma-separated column list.
constexpr int ColumnCount(const char* list)
{
    int count = 1;
    for (; *list; ++list)
        count += *list == ',';
    return count;
}
constexpr int kMessageColumns = ColumnCount(OST_MESSAGE_COLUMNS);
// A moved message's new row: its folder, its columns and the content key it keeps.
#define OST_MESSAGE_PLACEHOLDERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"
static_assert(kMessageColumns == ColumnCount(OST_MESSAGE_PLACEHOLDERS), "one placeholder per column");
// A new message's row: its folder and its columns.
const char kRowInsert[] = "INSERT INTO messages (folder_id, " OST_MESSAGE_COLUMNS ") VALUES (?, " OST_MESSAGE_PLACEHOLDERS ")";
const char kMovedRowInsert[] = "INSERT INTO messages (folder_id, " OST_MESSAGE_COLUMNS ", content_id) VALUES (?, "
                               OST_MESSAGE_PLACEHOLDERS ", ?)";

// Replaces rows with what a query on one message's content key returns; fill reads one result row.
template <typename Row, typename Fill>
bool readMessageRows(StoreData& store, const char* sql, int64_t key, std::vector<std::shared_ptr<Row>>& rows, Fill fill)
{
    rows.clear();
    Statement s = store.prepare(sql);
    if (!s)
        return false;
    s.bind(1, key);
    while (s.step()) {
        auto row = std::make_shared<Row>();
        fill(*row, s);
        rows.push_back(row);
    }
    return true;
}

// Binds the columns OST_MESSAGE_COLUMNS names, in its order, from index first on.
Statement& bindMessageColumns(Statement& s, int first, const ItemData& item)
{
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
        .bind(first + 18, int64_t(item.computeSize()))
        .bindList(first + 19, EncodeRecipients(item.recipients))
        .bindList(first + 20, EncodeProperties(item.properties))
        .bind(first + 21, CopyOfKey(item.properties));
}

// Writes one new attachment of a message, with its data.
bool insertAttachmentRow(StoreData& store, int64_t id, int position, const AttachmentData& a)
{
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

// Runs insert, the new row of a moved message, and removes its old row; the new id, 0 on failure.
int64_t replaceRow(StoreData& store, Statement& insert, int64_t oldId)
{
    if (!insert.exec() || sqlite3_changes(store.db) != 1)
        return 0;
    const int64_t newId = sqlite3_last_insert_rowid(store.db);
    return store.prepare("DELETE FROM messages WHERE id = ?").bind(1, oldId).exec() ? newId : 0;
}

}  // namespace

// ---- ItemData ----

void ItemData::markNew()
{
    loaded = bodiesLoaded = recipientsLoaded = attachmentsLoaded = propertiesLoaded = true;
    dirty = bodiesDirty = recipientsDirty = attachmentsDirty = propertiesDirty = true;
    unreadPartsSize = 0;
    // As the store gives times back: in UTC, which needs no time-zone look-up to be written.
    created = modified = QDateTime::currentDateTimeUtc();
}

namespace {
int64_t BodiesSize(const ItemData& item)
{
    return item.body.size() * 2 + item.htmlBody.size() * 2 + item.headers.size();
}

int64_t AttachmentsSize(const ItemData& item)
{
    int64_t total = 0;
    for (const auto& a : item.attachments)
        if (!a->removed)
            total += a->dataLoaded ? a->data.size() : a->size;
    return total;
}
}  // namespace

int32_t ItemData::computeSize() const
{
    int64_t total = 200 + subject.size() * 2;
    total += bodiesLoaded ? BodiesSize(*this) : 0;
    total += attachmentsLoaded ? AttachmentsSize(*this) : 0;
    total += bodiesLoaded && attachmentsLoaded ? 0 : unreadPartsSize;
    return int32_t(std::clamp<int64_t>(total, 0, INT32_MAX));
}

namespace {
// What a heap block costs beyond what it holds: the allocator's header and rounding.
constexpr int64_t kBlockOverhead = 16;

int64_t HeapBytes(const QString& text)
{
    return text.capacity() > 0 ? kBlockOverhead + 24 + text.capacity() * 2 : 0;
}

int64_t HeapBytes(const QByteArray& bytes)
{
    return bytes.capacity() > 0 ? kBlockOverhead + 24 + bytes.capacity() : 0;
}

// A part held by a shared_ptr made with make_shared: one block with its control block.
template <typename Part>
int64_t PartBytes()
{
    return kBlockOverhead + 16 + int64_t(sizeof(Part));
}
}  // namespace

int64_t ItemData::memoryHeld() const
{
    int64_t total = PartBytes<ItemData>();
    for (const QString* text : {&messageClass, &subject, &body, &htmlBody, &senderName, &senderAddress, &messageId,
                                &email1, &email2, &email3})
        total += HeapBytes(*text);
    total += HeapBytes(headers);
    for (const auto& [name, value] : outgoingHeaders)
        total += HeapBytes(name) + HeapBytes(value);
    // The vectors' arrays of pointers, and what each points to.
    total += int64_t(recipients.capacity() + attachments.capacity() + properties.capacity()) * 16;
    for (const auto& r : recipients)
        total += PartBytes<RecipientData>() + HeapBytes(r->name) + HeapBytes(r->address);
    for (const auto& a : attachments)
        total += PartBytes<AttachmentData>() + HeapBytes(a->fileName) + HeapBytes(a->displayName) +
                 HeapBytes(a->mimeType) + HeapBytes(a->data);
    for (const auto& p : properties)
        total += PartBytes<UserPropertyData>() + HeapBytes(p->name) +
                 (p->value.typeId() == QMetaType::QString ? HeapBytes(p->value.toString()) : 0);
    return total;
}

// ---- StoreData: messages ----

MessageIds* StoreData::messages(int64_t folderId)
{
    auto it = index.find(folderId);
    if (it != index.end())
        return &it->second;
    MessageIds ids;
    Statement s = prepare(OST_FOLDER_BLOCKS "SELECT m.id FROM messages m WHERE " OST_IN_FOLDER("m") " ORDER BY " OST_FOLDER_ORDER("m"));
    if (!s) {
        raiseSqlError(QStringLiteral("The folder could not be read"));
        return nullptr;
    }
    s.bind(1, folderId);
    while (s.step())
        ids.push_back(s.int64(0));
    return &index.emplace(folderId, std::move(ids)).first->second;
}

void StoreData::indexAdd(int64_t folderId, int64_t id)
{
    auto it = index.find(folderId);
    if (it == index.end())
        return;  // read in full on first need
    auto& ids = it->second;
    ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
}

void StoreData::indexRemove(int64_t folderId, int64_t id)
{
    auto it = index.find(folderId);
    if (it == index.end())
        return;
    auto& ids = it->second;
    auto pos = std::lower_bound(ids.begin(), ids.end(), id);
    if (pos != ids.end() && *pos == id)
        ids.erase(pos);
}

namespace {

// Fills item from a row of OST_CORE_COLUMNS starting at column first.
void fillCore(ItemData& item, const Statement& s, int first)
{
    item.folderId = s.int64(first);
    item.messageClass = s.text(first + 1);
    item.subject = s.text(first + 2);
    item.senderName = s.text(first + 3);
    item.senderAddress = s.text(first + 4);
    item.received = s.time(first + 5);
    item.sentOn = s.time(first + 6);
    item.created = s.time(first + 7);
    item.modified = s.time(first + 8);
    item.dateCompleted = s.time(first + 9);
    item.unread = s.int64(first + 10) != 0;
    item.importance = int32_t(s.int64(first + 11));
    item.flagStatus = int32_t(s.int64(first + 12));
    item.readReceipt = s.int64(first + 13) != 0;
    item.sent = s.int64(first + 14) != 0;
    item.messageId = s.text(first + 15);
    item.email1 = s.text(first + 16);
    item.email2 = s.text(first + 17);
    item.email3 = s.text(first + 18);
    item.size = int32_t(s.int64(first + 19));
    item.unreadPartsSize =
        item.size - 200 - item.subject.size() * 2 - (item.attachmentsLoaded ? AttachmentsSize(item) : 0);
    // A list that holds unsaved changes is kept as it is.
    if (!item.recipientsDirty) {
        DecodeRecipients(s.bytes(first + 20), item.recipients);
        item.recipientsLoaded = true;
    }
    if (!item.propertiesDirty) {
        DecodeProperties(s.bytes(first + 21), item.properties);
        item.propertiesLoaded = true;
    }
    item.contentKeyRow = item.id;
    item.contentKey = s.int64(first + 23);
    item.body.clear();
    item.htmlBody.clear();
    item.headers.clear();
    item.bodiesLoaded = item.bodiesDirty = false;
    item.loaded = true;
    item.dirty = false;
}

}  // namespace

bool StoreData::readCore(ItemData& item)
{
    // The texts that can be large (bodies, headers) are read when first asked for.
    Statement s = prepare("SELECT " OST_CORE_COLUMNS " FROM messages WHERE id = ?");
    s.bind(1, item.id);
    if (!s.step())
        return false;
    fillCore(item, s, 0);
    return true;
}

bool StoreData::readFolderItems(int64_t folderId, const std::vector<std::shared_ptr<ItemData>>& items)
{
    return readItems(folderId, items);
}

bool StoreData::readStoreItems(const std::vector<std::shared_ptr<ItemData>>& items)
{
    return readItems(std::nullopt, items);
}

bool StoreData::readItems(std::optional<int64_t> folderId, const std::vector<std::shared_ptr<ItemData>>& items)
{
    // The items are in the order of their ids, as the query reads the folder (or the store).
    std::vector<ItemData*> unread, noProperties;
    for (const auto& item : items) {
        if (!item->loaded)
            unread.push_back(item.get());
        if (!item->propertiesLoaded)
            noProperties.push_back(item.get());
    }
    // Outside a folder, the rows read are those of the range of ids the items span.
    auto prepareRead = [&](const char* inFolder, const char* inRange, const std::vector<ItemData*>& wanted) {
        Statement s = folderId ? prepare(inFolder) : prepare(inRange);
        if (s && folderId) {
            s.bind(1, *folderId);
        } else if (s) {
            s.bind(1, wanted.front()->id);
            s.bind(2, wanted.back()->id);
        }
        return s;
    };
    if (!unread.empty()) {
        Statement s = prepareRead(OST_FOLDER_BLOCKS "SELECT m.id, " OST_CORE_COLUMNS " FROM messages m WHERE " OST_IN_FOLDER("m")
                                  " ORDER BY " OST_FOLDER_ORDER("m"),
                                  "SELECT m.id, " OST_CORE_COLUMNS " FROM messages m WHERE m.id BETWEEN ? AND ? ORDER BY m.id",
                                  unread);
        if (!s)
            return false;
        auto next = unread.begin();
        while (next != unread.end() && s.step()) {
            const int64_t id = s.int64(0);
            while (next != unread.end() && (*next)->id < id)
                ++next;
            if (next != unread.end() && (*next)->id == id)
                fillCore(**next++, s, 1);
        }
    }
    // An item's row holds its user properties: an item read before without them reads them now.
    for (ItemData* item : noProperties)
        if (!item->propertiesLoaded && !readProperties(*item))
            return false;
    return true;
}

bool StoreData::readBodies(ItemData& item)
{
    if (item.bodiesLoaded || item.id == 0)
        return true;
    Statement s = prepare("SELECT body, html_body, headers FROM bodies WHERE message_id = ?");
    if (!s)
        return false;
    s.bind(1, partsKey(item));
    if (s.step()) {
        item.body = s.text(0);
        item.htmlBody = s.text(1);
        item.headers = s.blob(2);
    }
    item.unreadPartsSize -= BodiesSize(item);
    item.bodiesLoaded = true;
    return true;
}

bool StoreData::readRecipients(ItemData& item)
{
    Statement s = prepare("SELECT recipients FROM messages WHERE id = ?");
    if (!s)
        return false;
    item.recipients.clear();
    if (s.bind(1, item.id).step())
        DecodeRecipients(s.bytes(0), item.recipients);
    item.recipientsLoaded = true;
    item.recipientsDirty = false;
    return true;
}

bool StoreData::readAttachments(ItemData& item)
{
    if (!readMessageRows(
            *this,
            "SELECT id, file_name, display_name, mime_type, size FROM attachments WHERE message_id = ? ORDER BY position",
            partsKey(item), item.attachments, [](AttachmentData& a, const Statement& s) {
                a.rowId = s.int64(0);
                a.fileName = s.text(1);
                a.displayName = s.text(2);
                a.mimeType = s.text(3);
                a.size = int32_t(s.int64(4));
            }))
        return false;
    item.unreadPartsSize -= AttachmentsSize(item);
    item.attachmentsLoaded = true;
    item.attachmentsDirty = false;
    return true;
}

bool StoreData::readAttachmentData(AttachmentData& attachment)
{
    if (attachment.dataLoaded)
        return true;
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
    Statement s = prepare("SELECT properties FROM messages WHERE id = ?");
    if (!s)
        return false;
    item.properties.clear();
    if (s.bind(1, item.id).step())
        DecodeProperties(s.bytes(0), item.properties);
    item.propertiesLoaded = true;
    item.propertiesDirty = false;
    return true;
}

int64_t StoreData::insertMessage(const ItemData& item, int64_t folderId)
{
    Statement s = prepare(kRowInsert);
    bindMessageColumns(s.bind(1, folderId), 2, item);
    if (!s.exec())
        return 0;
    const int64_t id = sqlite3_last_insert_rowid(db);
    if (!prepare("INSERT INTO bodies (message_id, body, html_body, headers) VALUES (?, ?, ?, ?)")
             .bind(1, id)
             .bind(2, item.body)
             .bind(3, item.htmlBody)
             .bind(4, item.headers)
             .exec())
        return 0;
    int position = 0;
    for (const auto& a : item.attachments) {
        if (a->removed)
            continue;
        if (!insertAttachmentRow(*this, id, position++, *a))
            return 0;
    }
    return id;
}

int64_t StoreData::contentKey(int64_t id)
{
    Statement s = prepare("SELECT " OST_CONTENT_KEY_OF_ROW " FROM messages WHERE id = ?");
    s.bind(1, id);
    return s.step() ? s.int64(0) : 0;
}

int64_t StoreData::partsKey(const ItemData& item)
{
    return item.id != 0 && item.contentKeyRow == item.id && item.contentKey != 0 ? item.contentKey : contentKey(item.id);
}

bool StoreData::updateMessage(ItemData& item)
{
    const int64_t id = item.id;
    const bool partsDirty = item.bodiesDirty || item.attachmentsDirty;
    const int64_t key = partsDirty ? partsKey(item) : 0;
    if (key == 0 && partsDirty)
        return false;
    if (item.dirty || item.recipientsDirty || item.propertiesDirty) {
        if (!readRowParts(item))
            return false;
        Statement s = prepare(
            "UPDATE messages SET message_class = ?, subject = ?, sender_name = ?, sender_address = ?, received = ?, "
            "sent_on = ?, created = ?, modified = ?, completed = ?, unread = ?, importance = ?, flag_status = ?, "
            "read_receipt = ?, sent = ?, message_id = ?, email1 = ?, email2 = ?, email3 = ?, size = ?, recipients = ?, "
            "properties = ?, copy_of = ? WHERE id = ?");
        bindMessageColumns(s, 1, item).bind(kMessageColumns + 1, id);
        if (!s.exec())
            return false;
    }
    return updateParts(item, key);
}

bool StoreData::updateParts(ItemData& item, int64_t key)
{
    // The texts are written only when one of them changed: they are the largest rows.
    if (item.dirty && item.bodiesLoaded && item.bodiesDirty
        && !prepare("INSERT OR REPLACE INTO bodies (message_id, body, html_body, headers) VALUES (?, ?, ?, ?)")
                .bind(1, key)
                .bind(2, item.body)
                .bind(3, item.htmlBody)
                .bind(4, item.headers)
                .exec())
        return false;
    if (item.attachmentsDirty) {
        int position = 0;
        for (const auto& a : item.attachments) {
            if (a->removed) {
                if (a->rowId && !prepare("DELETE FROM attachments WHERE id = ?").bind(1, a->rowId).exec())
                    return false;
                continue;
            }
            if (a->rowId) {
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
    return true;
}

bool StoreData::readRowParts(ItemData& item)
{
    return item.id == 0 || ((item.recipientsLoaded || readRecipients(item)) && (item.propertiesLoaded || readProperties(item)));
}

bool StoreData::updateUnread(int64_t id, bool unread)
{
    return joinHeld() && prepare("UPDATE messages SET unread = ? WHERE id = ?").bind(1, int64_t(unread)).bind(2, id).exec();
}

int64_t StoreData::moveMessage(int64_t id, int64_t folderId)
{
    // The new row keeps the content key: the parts are not touched. The old row is read, then
    // written anew: an INSERT that selects from its own table would copy it through a temporary
    // table first.
    constexpr int kColumns = kMessageColumns + 1;  // and the content key
    Statement insert = prepare(kMovedRowInsert);
    {
        Statement row = prepare("SELECT " OST_MESSAGE_COLUMNS ", " OST_CONTENT_KEY_OF_ROW " FROM messages WHERE id = ?");
        if (!row.bind(1, id).step())
            return 0;
        insert.bind(1, folderId);
        for (int column = 0; column < kColumns; ++column)
            insert.bindColumn(column + 2, row, column);
    }
    return replaceRow(*this, insert, id);
}

int64_t StoreData::moveMessage(ItemData& item, int64_t key, int64_t folderId)
{
    if (!readRowParts(item))
        return 0;
    Statement insert = prepare(kMovedRowInsert);
    bindMessageColumns(insert.bind(1, folderId), 2, item).bind(kMessageColumns + 2, key);
    return replaceRow(*this, insert, item.id);
}

bool StoreData::deleteMessage(int64_t id)
{
    const int64_t key = contentKey(id);
    return key != 0 && prepare("DELETE FROM bodies WHERE message_id = ?").bind(1, key).exec()
           && prepare("DELETE FROM attachments WHERE message_id = ?").bind(1, key).exec()
           && prepare("DELETE FROM messages WHERE id = ?").bind(1, id).exec();
}

}  // namespace Outlook::detail
