/*
 * Presents mail store folders, their subfolder lists and their user-defined fields as objects that
 * hold a session, a store and a folder id rather than the folder's own data. Reads look the id up
 * again in the store's in-memory folder table, so an object kept for a long time sees renames and
 * moves and notices when its folder is gone. Changes are written to the database first and copied
 * to that table after the SQL has succeeded, so a failed statement leaves memory as it was. Errors
 * go out through Raise, and the method then returns null, zero, an empty string or a default. A
 * delivered message takes its own path: it is built as item data, saved through the session and
 * wrapped as an item.
 */
#include "platform/outlook/MAPIFolder.h"

#include <algorithm>

#include "platform/err/Err.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/Session.h"
#include "platform/outlook/store/Store.h"
#include "platform/win/Clock.h"

namespace Outlook {

using detail::Raise;

namespace {

// The content keys of one folder's messages (one parameter: the folder's id), whose parts go with
// the folder.
#define OST_FOLDER_CONTENT_KEYS \
    "(" OST_FOLDER_BLOCKS "SELECT coalesce(m.content_id, m.id) FROM messages m WHERE " OST_IN_FOLDER("m") ")"

void raiseNotFound()
{
    Raise(Error::ObjectNotFound, QStringLiteral("The operation failed. An object could not be found."));
}

void raiseBadIndex()
{
    Raise(Error::DispatchException, QStringLiteral("Array index out of bounds."));
}

// The item type of a new folder from the folder kind given to Folders.Add; -1 when not valid.
int32_t itemTypeOfFolderKind(int32_t kind)
{
    switch (kind) {
    case olFolderDeletedItems:
    case olFolderOutbox:
    case olFolderSentMail:
    case olFolderInbox:
    case olFolderDrafts:
    case olFolderJunk: return olMailItem;
    case olFolderCalendar: return olAppointmentItem;
    case olFolderContacts: return olContactItem;
    case olFolderJournal: return olJournalItem;
    case olFolderNotes: return olNoteItem;
    case olFolderTasks: return olTaskItem;
    default: return -1;
    }
}

}  // namespace

// The id is not checked here. A folder may vanish at any time after construction, so the methods
// test alive() when they are called.
MAPIFolder::MAPIFolder(const std::shared_ptr<detail::Session>& session,
                       const std::shared_ptr<detail::StoreData>& store, int64_t id)
    : m_session(session), m_store(store), m_id(id)
{
}

// The order of the tests matters: the folder lookup runs only on a store that exists and is open.
// A false result has already raised the error, so callers just return their empty value and raise
// nothing more.
bool MAPIFolder::alive() const
{
    if (m_store && m_store->open && m_store->folder(m_id))
        return true;
    Raise(Error::ObjectNotFound, QStringLiteral("The folder no longer exists."));
    return false;
}

QString MAPIFolder::Name() const { return alive() ? m_store->folder(m_id)->name : QString(); }

void MAPIFolder::SetName(const QString& name)
{
    if (!alive())
        return;
    const QString clean = name.trimmed();
    if (clean.isEmpty()) {
        Raise(Error::InvalidParameter, QStringLiteral("A folder needs a name."));
        return;
    }
    const detail::FolderRec* rec = m_store->folder(m_id);
    // Parent 0 marks a top folder, which has no siblings in its store, so the check for a name in
    // use is skipped.
    if (rec->parent != 0) {
        // The name index is keyed by parent and then by case-folded name, so "Reports" and
        // "REPORTS" clash. Skipping the folder's own id allows a rename that changes only the
        // case, such as "reports" to "Reports".
        for (int64_t sibling : m_store->childrenByName[rec->parent].value(clean.toCaseFolded()))
            if (sibling != m_id) {
                Raise(Error::OperationFailed, QStringLiteral("A folder named \"%1\" already exists.").arg(clean));
                return;
            }
    }
    if (!m_store->prepare("UPDATE folders SET name = ? WHERE id = ?").bind(1, clean).bind(2, m_id).exec()) {
        m_store->raiseSqlError(QStringLiteral("The folder could not be renamed"));
        return;
    }
    // Runs after the UPDATE has succeeded. The clash check above reads the in-memory names, so
    // they have to follow the database.
    m_store->renameFolder(m_id, clean);
}

QString MAPIFolder::FolderPath() const { return alive() ? m_store->folderPath(m_id) : QString(); }
QString MAPIFolder::EntryID() const { return alive() ? m_store->entryId(1, m_id) : QString(); }
QString MAPIFolder::StoreID() const { return alive() ? m_store->uid : QString(); }

StorePtr MAPIFolder::GetStore() const
{
    if (!alive())
        return nullptr;
    return std::make_shared<Store>(m_session, m_store);
}

MAPIFolderPtr MAPIFolder::Parent() const
{
    if (!alive())
        return nullptr;
    // Copied out of the record as a plain number; 0 means there is no folder above, which gives
    // null without raising an error.
    const int64_t parent = m_store->folder(m_id)->parent;
    return parent ? m_session->folder(m_store, parent) : nullptr;
}

bool MAPIFolder::IsTopFolder() const { return alive() && m_store->folder(m_id)->parent == 0; }

FoldersPtr MAPIFolder::Folders() const
{
    if (!alive())
        return nullptr;
    // The class name is qualified because inside this class plain Folders means this method. Items
    // and UserDefinedProperties below need the same.
    return std::make_shared<Outlook::Folders>(m_session, m_store, m_id);
}

ItemsPtr MAPIFolder::Items() const
{
    if (!alive())
        return nullptr;
    return std::make_shared<Outlook::Items>(m_session, m_store, m_id);
}

// For a folder that is gone this raises the error and still answers olMailItem, so the two
// class-name methods below then give their mail names.
int32_t MAPIFolder::DefaultItemType() const { return alive() ? m_store->folder(m_id)->itemType : olMailItem; }

QString MAPIFolder::DefaultMessageClass() const
{
    switch (DefaultItemType()) {
    case olAppointmentItem: return QStringLiteral("IPM.Appointment");
    case olContactItem: return QStringLiteral("IPM.Contact");
    case olTaskItem: return QStringLiteral("IPM.Task");
    case olJournalItem: return QStringLiteral("IPM.Activity");
    case olNoteItem: return QStringLiteral("IPM.StickyNote");
    case olPostItem: return QStringLiteral("IPM.Post");
    // Mail folders land here, as does any item type without a case of its own.
    default: return QStringLiteral("IPM.Note");
    }
}

QString MAPIFolder::ContainerClass() const
{
    // The names do not run parallel to the message classes: a journal folder is "IPF.Journal"
    // while its items are "IPM.Activity". Post folders have no case here and get "IPF.Note".
    switch (DefaultItemType()) {
    case olAppointmentItem: return QStringLiteral("IPF.Appointment");
    case olContactItem: return QStringLiteral("IPF.Contact");
    case olTaskItem: return QStringLiteral("IPF.Task");
    case olJournalItem: return QStringLiteral("IPF.Journal");
    case olNoteItem: return QStringLiteral("IPF.StickyNote");
    default: return QStringLiteral("IPF.Note");
    }
}

UserDefinedPropertiesPtr MAPIFolder::UserDefinedProperties() const
{
    if (!alive())
        return nullptr;
    // The collection needs a shared pointer to its folder, and this object cannot make one from
    // itself, so the session is asked for one by id.
    return std::make_shared<Outlook::UserDefinedProperties>(m_session->folder(m_store, m_id));
}

bool MAPIFolder::IsSameAs(const MAPIFolderPtr& other) const
{
    // Compares store and id rather than object addresses, so two separate objects for one folder
    // count as the same. Neither folder has to be alive, and no error is raised.
    return other && other->m_store == m_store && other->m_id == m_id;
}

void MAPIFolder::Delete()
{
    if (!alive())
        return;
    const detail::FolderRec* rec = m_store->folder(m_id);
    if (rec->parent == 0 || rec->special != 0) {
        Raise(Error::OperationFailed, QStringLiteral("The folder \"%1\" cannot be deleted.").arg(rec->name));
        return;
    }
    const detail::FolderRec* deleted = m_store->special(olFolderDeletedItems);
    // Outside Deleted Items the folder is only given a new parent: its id, subfolders and items
    // stay as they are. A second Delete, now from inside Deleted Items, takes the permanent path
    // below, and so does any deletable folder of a store that has no Deleted Items folder.
    if (deleted && !m_store->isInside(m_id, deleted->id)) {
        if (!m_store->prepare("UPDATE folders SET parent_id = ? WHERE id = ?").bind(1, deleted->id).bind(2, m_id).exec()) {
            m_store->raiseSqlError(QStringLiteral("The folder could not be deleted"));
            return;
        }
        m_store->moveFolder(m_id, deleted->id);
        return;
    }
    // For good: the folder, its subfolders and every item in them.
    std::vector<int64_t> doomed{m_id};
    // Walks the subtree level by level while the list grows. If folder 5 holds 7 and 8, and 7
    // holds 9, the list becomes 5, 7, 8, 9. The loop goes by index because push_back can
    // reallocate the vector and would invalidate iterators.
    for (size_t i = 0; i < doomed.size(); ++i)
        for (int64_t child : m_store->children(doomed[i]))
            doomed.push_back(child);
    // One transaction covers the whole subtree, so a failure halfway leaves no folder partly
    // emptied.
    if (!m_store->begin())
        return;
    bool ok = true;
    for (int64_t f : doomed) {
        // Bodies and attachments go before the messages, because their subquery finds its keys by
        // reading the message rows. A message's key is its content_id, or its own id when that is
        // null: id 12 with no content_id gives 12, with content_id 40 it gives 40. Once a
        // statement fails, ok stays false and the && chain skips the rest, for the remaining
        // folders too.
        ok = ok
             && m_store->prepare("DELETE FROM bodies WHERE message_id IN " OST_FOLDER_CONTENT_KEYS)
                    .bind(1, f)
                    .exec()
             && m_store->prepare("DELETE FROM attachments WHERE message_id IN " OST_FOLDER_CONTENT_KEYS)
                    .bind(1, f)
                    .exec()
             && m_store->prepare("DELETE FROM messages WHERE id IN (" OST_FOLDER_BLOCKS "SELECT m.id FROM messages m WHERE " OST_IN_FOLDER("m") ")").bind(1, f).exec()
             && m_store->prepare("DELETE FROM folder_fields WHERE folder_id = ?").bind(1, f).exec()
             && m_store->prepare("DELETE FROM folders WHERE id = ?").bind(1, f).exec();
    }
    if (!ok) {
        // Raised before the rollback, while the failed statement is still the last one that ran.
        m_store->raiseSqlError(QStringLiteral("The folder could not be deleted"));
        m_store->rollback();
        return;
    }
    // Memory is touched only after a successful commit. If the commit fails, the folders stay in
    // the in-memory tree.
    if (!m_store->commit())
        return;
    for (int64_t f : doomed) {
        m_store->removeFolder(f);
        m_store->dropIndex(f);
    }
    // Items of those folders still held elsewhere are gone now.
    std::vector<std::pair<const detail::StoreData*, int64_t>> keys;
    // The live map is keyed by store and item id and holds weak pointers, so entries whose item
    // has already been released are passed over. Matching keys are gathered first and forgotten in
    // a second loop, so that forget can change the map without upsetting this iteration.
    for (const auto& [key, weak] : m_session->live)
        if (key.first == m_store.get())
            if (auto data = weak.lock(); data && std::find(doomed.begin(), doomed.end(), data->folderId) != doomed.end())
                keys.push_back(key);
    for (const auto& key : keys)
        m_session->forget(key.first, key.second);
}

// ---- Folders ----

Folders::Folders(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::StoreData>& store,
                 int64_t parentId)
    : m_session(session), m_store(store), m_parentId(parentId)
{
}

// Returns a reference, so the empty case needs a list that outlives the call, hence the static. A
// missing folder gives that empty list without an error; Count, Item and Add raise it themselves.
const std::vector<int64_t>& Folders::ids() const
{
    static const std::vector<int64_t> none;
    if (!m_store || !m_store->open || !m_store->folder(m_parentId))
        return none;
    return m_store->children(m_parentId);
}

// Closed stores are left out, so top-level positions count open stores only. With A closed and B
// and C open, position 1 is B.
std::vector<std::shared_ptr<detail::StoreData>> Folders::stores() const
{
    std::vector<std::shared_ptr<detail::StoreData>> out;
    for (const auto& s : m_session->stores)
        if (s->open)
            out.push_back(s);
    return out;
}

// Raises nothing itself for a bad position, which lets the walking methods use null as their end
// mark while Item and Remove turn it into an error. A null store selects the top level, where each
// position stands for a store's root folder.
MAPIFolderPtr Folders::at(int32_t position) const
{
    if (!m_store) {
        const auto list = stores();
        if (position < 1 || position > int32_t(list.size()))
            return nullptr;
        return m_session->folder(list[size_t(position - 1)], list[size_t(position - 1)]->rootId);
    }
    const auto& list = ids();
    if (position < 1 || position > int32_t(list.size()))
        return nullptr;
    return m_session->folder(m_store, list[size_t(position - 1)]);
}

int32_t Folders::Count() const
{
    if (!m_store)
        return int32_t(stores().size());
    if (!m_store->open || !m_store->folder(m_parentId)) {
        Raise(Error::ObjectNotFound, QStringLiteral("The folder no longer exists."));
        return 0;
    }
    return int32_t(ids().size());
}

MAPIFolderPtr Folders::Item(const QVariant& index) const
{
    if (m_store && (!m_store->open || !m_store->folder(m_parentId))) {
        Raise(Error::ObjectNotFound, QStringLiteral("The folder no longer exists."));
        return nullptr;
    }
    // A text is always taken as a name, even when it looks like a number: "2" finds a folder
    // called "2", not the second folder.
    if (index.typeId() == QMetaType::QString) {
        const QString name = index.toString();
        if (!m_store) {
            for (const auto& s : stores())
                if (s->displayName().compare(name, Qt::CaseInsensitive) == 0)
                    return m_session->folder(s, s->rootId);
        } else if (const int64_t id = m_store->childNamed(m_parentId, name)) {
            return m_session->folder(m_store, id);
        }
        raiseNotFound();
        return nullptr;
    }
    // A value that cannot be converted to an integer is reported like a position out of range.
    bool ok = false;
    const int i = index.toInt(&ok);
    MAPIFolderPtr f = ok ? at(i) : nullptr;
    if (!f)
        raiseBadIndex();
    return f;
}

MAPIFolderPtr Folders::Add(const QString& name, int32_t folderType)
{
    if (!m_store) {
        Raise(Error::NotSupported, QStringLiteral("A store is added with AddStore."));
        return nullptr;
    }
    if (!m_store->open || !m_store->folder(m_parentId)) {
        Raise(Error::ObjectNotFound, QStringLiteral("The folder no longer exists."));
        return nullptr;
    }
    const QString clean = name.trimmed();
    if (clean.isEmpty()) {
        Raise(Error::InvalidParameter, QStringLiteral("A folder needs a name."));
        return nullptr;
    }
    // With -1 the new folder takes its parent's item type. Any other kind goes through the table
    // above: 9 gives olAppointmentItem, while 7 is not listed, comes back as -1 and is refused
    // below.
    const int32_t itemType = folderType == -1 ? m_store->folder(m_parentId)->itemType : itemTypeOfFolderKind(folderType);
    if (itemType < 0) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return nullptr;
    }
    // Tests the trimmed name, the same text that is stored, so " Work " clashes with an existing
    // "Work".
    if (m_store->childNamed(m_parentId, clean) != 0) {
        Raise(Error::OperationFailed,
              QStringLiteral("Cannot create the folder. A folder named \"%1\" already exists.").arg(clean));
        return nullptr;
    }
    if (!m_store->prepare("INSERT INTO folders (parent_id, name, item_type, special) VALUES (?, ?, ?, 0)")
             .bind(1, m_parentId)
             .bind(2, clean)
             .bind(3, int64_t(itemType))
             .exec()) {
        m_store->raiseSqlError(QStringLiteral("The folder could not be created"));
        return nullptr;
    }
    detail::FolderRec rec;
    // Has to be read straight after the INSERT, since another insert on the connection would
    // replace the value.
    rec.id = m_store->lastInsertId();
    rec.parent = m_parentId;
    rec.name = clean;
    rec.itemType = itemType;
    m_store->addFolder(rec);
    return m_session->folder(m_store, rec.id);
}

// Follows the rules of MAPIFolder::Delete: the folder normally moves to Deleted Items, and top
// folders and default folders are refused with an error.
void Folders::Remove(int32_t index)
{
    MAPIFolderPtr f = at(index);
    if (!f) {
        raiseBadIndex();
        return;
    }
    f->Delete();
}

MAPIFolderPtr Folders::GetFirst()
{
    // The cursor is a 1-based position, not a folder id. Folders added or removed during a walk
    // can therefore shift what the next step returns.
    m_cursor = 1;
    return at(m_cursor);
}

MAPIFolderPtr Folders::GetNext()
{
    ++m_cursor;
    return at(m_cursor);
}

MAPIFolderPtr Folders::GetLast()
{
    // An empty collection sets the cursor to 0, which at() answers with null. Going through Count
    // also means that a folder that is gone raises an error here, which GetFirst does not do.
    m_cursor = Count();
    return at(m_cursor);
}

MAPIFolderPtr Folders::GetPrevious()
{
    --m_cursor;
    return at(m_cursor);
}

// ---- UserDefinedProperties ----

int32_t UserDefinedProperties::Count() const
{
    if (!m_folder->alive())
        return 0;
    return int32_t(m_folder->store()->folder(m_folder->id())->fields.size());
}

UserDefinedPropertyPtr UserDefinedProperties::Item(const QVariant& index) const
{
    if (!m_folder->alive())
        return nullptr;
    const auto& fields = m_folder->store()->folder(m_folder->id())->fields;
    if (index.typeId() == QMetaType::QString) {
        if (auto p = Find(index.toString()))
            return p;
        raiseNotFound();
        return nullptr;
    }
    // No success flag is needed: a value that cannot be converted gives 0, which fails the range
    // check below.
    const int i = index.toInt();
    if (i < 1 || i > int(fields.size())) {
        raiseBadIndex();
        return nullptr;
    }
    // Hands out a copy of the name and type. The object stays usable after the field is removed,
    // but it does not follow later changes.
    return std::make_shared<UserDefinedProperty>(fields[size_t(i - 1)].first, fields[size_t(i - 1)].second);
}

UserDefinedPropertyPtr UserDefinedProperties::Find(const QString& name) const
{
    if (!m_folder->alive())
        return nullptr;
    for (const auto& [n, t] : m_folder->store()->folder(m_folder->id())->fields)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return std::make_shared<UserDefinedProperty>(n, t);
    return nullptr;
}

UserDefinedPropertyPtr UserDefinedProperties::Add(const QString& name, int32_t type)
{
    if (!m_folder->alive())
        return nullptr;
    if (name.trimmed().isEmpty() || (type != olText && type != olNumber && type != olDateTime && type != olYesNo)) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return nullptr;
    }
    // Names match without regard to case. If "Size" exists as a number field, adding "size" as a
    // number returns the existing "Size", and adding it as text raises an error.
    if (auto existing = Find(name)) {
        if (existing->Type() == type)
            return existing;
        Raise(Error::OperationFailed, QStringLiteral("A field named \"%1\" of another type already exists.").arg(name));
        return nullptr;
    }
    auto store = m_folder->store();
    if (!store->prepare("INSERT INTO folder_fields (folder_id, name, type) VALUES (?, ?, ?)")
             .bind(1, m_folder->id())
             .bind(2, name)
             .bind(3, int64_t(type))
             .exec()) {
        store->raiseSqlError(QStringLiteral("The field could not be added"));
        return nullptr;
    }
    // The list in memory is extended only once the row is stored. Count, Item and Find read this
    // list, not the table.
    store->folders[m_folder->id()].fields.emplace_back(name, type);
    return std::make_shared<UserDefinedProperty>(name, type);
}

void UserDefinedProperties::Remove(int32_t index)
{
    if (!m_folder->alive())
        return;
    auto store = m_folder->store();
    auto& fields = store->folders[m_folder->id()].fields;
    if (index < 1 || index > int(fields.size())) {
        raiseBadIndex();
        return;
    }
    // The row is deleted by folder and name, so the position has to be turned into a name while
    // the entry is still in the list.
    const QString name = fields[size_t(index - 1)].first;
    if (!store->prepare("DELETE FROM folder_fields WHERE folder_id = ? AND name = ?").bind(1, m_folder->id()).bind(2, name).exec()) {
        store->raiseSqlError(QStringLiteral("The field could not be removed"));
        return;
    }
    // Positions start at 1 and the vector at 0, so Remove(2) erases offset 1, and later fields
    // move up by one position.
    fields.erase(fields.begin() + (index - 1));
}

namespace {

// The received time a delivered message keeps, as an import keeps it: the time its topmost
// Received header gives, else its Date, else now.
QDateTime DeliveredTime(const ParsedMessage& message, const QDateTime& now)
{
    if (message.received.isValid())
        return message.received;
    return message.sentOn.isValid() ? message.sentOn : now;
}

}  // namespace

ItemPtr MAPIFolder::DeliverMessage(const ParsedMessage& message)
{
    if (!alive())
        return nullptr;
    auto data = std::make_shared<detail::ItemData>();
    data->session = m_session;
    data->store = m_store;
    data->folderId = m_id;
    // Marked as new and given this folder's id, so the save below files it here. The message class
    // is "IPM.Note" whatever the folder's default item type is.
    data->markNew();
    data->messageClass = QStringLiteral("IPM.Note");
    data->subject = message.subject;
    data->body = message.body;
    data->htmlBody = message.htmlBody;
    // A sender without a display name is shown by address. Recipients below get the same fallback.
    data->senderName = message.sender.name.isEmpty() ? message.sender.address : message.sender.name;
    data->senderAddress = message.sender.address;
    // The three address lists end up in one recipient list, in the order To, Cc, Bcc; the type is
    // what tells them apart afterwards.
    const auto addRecipients = [&](const QList<ParsedAddress>& list, int32_t type) {
        for (const ParsedAddress& a : list) {
            auto r = std::make_shared<detail::RecipientData>();
            r->name = a.name.isEmpty() ? a.address : a.name;
            r->address = a.address;
            r->type = type;
            data->recipients.push_back(r);
        }
    };
    addRecipients(message.to, olTo);
    addRecipients(message.cc, olCC);
    addRecipients(message.bcc, olBCC);
    // The clock is read once, so a message without any usable date gets exactly the same received,
    // sent, created and modified times.
    const QDateTime now = Win::Now();
    data->received = DeliveredTime(message, now);
    data->sentOn = message.sentOn.isValid() ? message.sentOn : now;
    data->created = data->modified = now;
    data->unread = true;
    // Clamped to the range 0 to 2, because the value comes from the parsed message: 5 becomes 2
    // and -1 becomes 0.
    data->importance = qBound(0, message.importance, 2);
    data->readReceipt = message.readReceiptRequested;
    data->headers = message.rawHeaders;
    data->messageId = message.messageId;
    for (const ParsedAttachment& a : message.attachments) {
        auto att = std::make_shared<detail::AttachmentData>();
        att->fileName = a.fileName;
        att->displayName = a.fileName;
        att->mimeType = a.mimeType;
        att->data = a.data;
        // The bytes are already in memory, so the attachment is marked as loaded.
        att->dataLoaded = true;
        att->size = int32_t(a.data.size());
        data->attachments.push_back(att);
    }
    // Nothing is wrapped until the save has succeeded; on failure the half-built data is released
    // when the method returns.
    if (!m_session->saveItem(data))
        return nullptr;
    return m_session->wrap(data);
}

}  // namespace Outlook
