// The item operations the handles share: saving, moving and copying within a store, deleting.
// A move or copy into another store is in SessionMoves.cpp.
#include <QDateTime>
#include <algorithm>
#include <optional>

#include "platform/err/Err.h"
#include "platform/outlook/Session.h"

namespace Outlook::detail {

namespace {

// What a save changes of an item in memory: its save marks, the parts it drops and the rows it
// gives the attachments. Put back when the transaction holding the save is undone, so that its
// changes count as unsaved again and the next save writes them.
class SaveMarks
{
public:
    explicit SaveMarks(const ItemData& item)
        : m_modified(item.modified), m_size(item.size), m_dirty(item.dirty), m_bodiesDirty(item.bodiesDirty),
          m_recipientsDirty(item.recipientsDirty), m_attachmentsDirty(item.attachmentsDirty),
          m_propertiesDirty(item.propertiesDirty), m_attachments(item.attachments), m_properties(item.properties)
    {
        for (const auto& a : m_attachments)
            m_rows.emplace_back(a->rowId, a->size);
    }

    void restore(ItemData& item) const
    {
        item.modified = m_modified;
        item.size = m_size;
        item.dirty = m_dirty;
        item.bodiesDirty = m_bodiesDirty;
        item.recipientsDirty = m_recipientsDirty;
        item.attachmentsDirty = m_attachmentsDirty;
        item.propertiesDirty = m_propertiesDirty;
        item.attachments = m_attachments;
        item.properties = m_properties;
        for (size_t i = 0; i < m_attachments.size(); ++i) {
            m_attachments[i]->rowId = m_rows[i].first;
            m_attachments[i]->size = m_rows[i].second;
        }
    }

private:
    QDateTime m_modified;
    int32_t m_size;
    bool m_dirty, m_bodiesDirty, m_recipientsDirty, m_attachmentsDirty, m_propertiesDirty;
    std::vector<std::shared_ptr<AttachmentData>> m_attachments;
    std::vector<std::shared_ptr<UserPropertyData>> m_properties;
    std::vector<std::pair<int64_t, int32_t>> m_rows;
};
}  // namespace

bool Session::canSave(ItemData& item)
{
    if (item.gone) {
        RaiseGone();
        return false;
    }
    if (injected(FailOp::Save))
        return false;
    StoreData& store = *item.store;
    if (!store.open || !store.folder(item.folderId)) {
        Raise(Error::ObjectNotFound, QStringLiteral("The folder of the item no longer exists."));
        return false;
    }
    return true;
}

namespace {
// Marks an item saved once the file holds it in the row id: nothing is unsaved, the removed parts
// are gone and the attachments learn their rows, so that the objects callers hold stay valid.
void markSaved(ItemData& item, StoreData& store, int64_t id)
{
    item.size = item.computeSize();
    item.dirty = item.bodiesDirty = item.recipientsDirty = item.propertiesDirty = false;
    auto& props = item.properties;
    props.erase(std::remove_if(props.begin(), props.end(), [](const auto& p) { return p->removed; }), props.end());
    if (!item.attachmentsDirty)
        return;
    auto& list = item.attachments;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& a) { return a->removed; }), list.end());
    if (list.empty()) {
        item.attachmentsDirty = false;
        return;
    }
    Statement s = store.prepare("SELECT id FROM attachments WHERE message_id = ? ORDER BY position");
    s.bind(1, store.contentKey(id));
    for (auto& a : list) {
        if (!s.step())
            break;
        a->rowId = s.int64(0);
        if (a->dataLoaded)
            a->size = int32_t(a->data.size());
    }
    item.attachmentsDirty = false;
}
}  // namespace

bool Session::saveItem(const std::shared_ptr<ItemData>& data)
{
    ItemData& item = *data;
    if (!canSave(item))
        return false;
    StoreData& store = *item.store;
    const std::optional<SaveMarks> marks = store.holding ? std::optional<SaveMarks>(item) : std::nullopt;
    const QDateTime previousModified = item.modified;
    item.modified = QDateTime::currentDateTimeUtc();  // as the store gives times back
    const bool wasDirty = item.dirty;
    item.dirty = true;
    if (!store.begin()) {
        item.modified = previousModified;
        item.dirty = wasDirty;
        return false;
    }
    const bool isNew = item.id == 0;
    int64_t id = item.id;
    bool ok;
    if (isNew) {
        id = store.insertMessage(item, item.folderId);
        ok = id != 0;
    } else {
        ok = store.updateMessage(item);
    }
    if (!ok || !store.commit()) {
        if (!ok) {
            store.raiseSqlError(QStringLiteral("The item could not be saved"));
            store.rollback();
        }
        item.modified = previousModified;
        item.dirty = wasDirty;
        return false;
    }
    markSaved(item, store, id);
    if (marks)
        store.undoable([this, data, marks = *marks, isNew] {
            marks.restore(*data);
            if (isNew) {
                live.erase({data->store.get(), data->id});
                data->id = 0;
            }
        });
    if (isNew) {
        item.id = id;
        live[{item.store.get(), id}] = data;
        store.indexAdd(item.folderId, id);
        itemAdded(item.store, item.folderId, id);
    } else {
        itemChanged(item.store, item.folderId, id);
    }
    return true;
}

int64_t Session::saveAndRelocate(const std::shared_ptr<ItemData>& data, int64_t folderId)
{
    ItemData& item = *data;
    if (!canSave(item))
        return 0;
    StoreData& store = *item.store;
    const SaveMarks marks(item);
    item.modified = QDateTime::currentDateTimeUtc();  // as the store gives times back
    item.dirty = true;
    if (!store.begin()) {
        marks.restore(item);
        return 0;
    }
    // The parts are saved under the content key, which the move keeps; the row is written once,
    // in its new place, and the old one removed unwritten.
    const int64_t oldId = item.id;
    const int64_t key = store.partsKey(item);
    if (key == 0 || !store.updateParts(item, key)) {
        store.raiseSqlError(QStringLiteral("The item could not be saved"));
        store.rollback();
        marks.restore(item);
        return 0;
    }
    const int64_t newId = store.moveMessage(item, key, folderId);
    if (newId == 0) {
        marks.restore(item);
        if (!store.inTransaction()) {
            // SQLite undid the transaction by itself (a full disk): nothing is saved.
            store.raiseSqlError(QStringLiteral("The store could not be written"));
            store.rollback();
            return 0;
        }
        // A move that fails keeps the changes saved where the item is, as a save of its own.
        store.raiseSqlError(QStringLiteral("The item could not be moved"));
        const Err::Record failure = Err::Take();
        store.rollback();
        if (saveItem(data))
            Err::Raise(failure);
        return 0;
    }
    markSaved(item, store, newId);
    if (store.batchOpen)
        store.undoable([data, marks] { marks.restore(*data); });
    itemChanged(item.store, item.folderId, oldId);
    if (!store.commit()) {
        marks.restore(item);  // the file has not taken the changes either
        return 0;
    }
    // The client's own view of the folders follows only once the file holds the move.
    relocated(data, folderId, newId);
    return newId;
}

int64_t Session::relocate(const std::shared_ptr<ItemData>& item, int64_t folderId)
{
    const int64_t newId = relocateRow(item, folderId);
    if (newId)
        relocated(item, folderId, newId);
    return newId;
}

int64_t Session::relocateRow(const std::shared_ptr<ItemData>& item, int64_t folderId)
{
    StoreData& store = *item->store;
    if (!store.begin())
        return 0;
    const int64_t newId = store.moveMessage(item->id, folderId);
    if (!newId) {
        store.raiseSqlError(QStringLiteral("The item could not be moved"));
        store.rollback();
        return 0;
    }
    return store.commit() ? newId : 0;
}

void Session::relocated(const std::shared_ptr<ItemData>& item, int64_t folderId, int64_t newId)
{
    auto store = item->store;
    const int64_t fromFolder = item->folderId;
    const int64_t oldId = item->id;
    forget(store.get(), oldId);
    item->gone = true;
    store->undoable([this, item, newId] {
        forget(item->store.get(), newId);
        revive(item);
    });
    store->indexRemove(fromFolder, oldId);
    store->indexAdd(folderId, newId);
    itemRemoved(store, fromFolder);
    itemAdded(store, folderId, newId);
}

void Session::revive(const std::shared_ptr<ItemData>& item)
{
    item->gone = false;
    live[{item->store.get(), item->id}] = item;
}

bool Session::canPlace(const std::shared_ptr<ItemData>& data, const std::shared_ptr<StoreData>& target,
                       int64_t folderId, FailOp op)
{
    if (data->gone) {
        RaiseGone();
        return false;
    }
    if (!ensureRead(data))
        return false;
    if (!target || !target->open || !target->folder(folderId)) {
        Raise(Error::ObjectNotFound, QStringLiteral("The target folder no longer exists."));
        return false;
    }
    return !injected(op);
}

ItemPtr Session::moveItem(const std::shared_ptr<ItemData>& data, const std::shared_ptr<StoreData>& target,
                          int64_t folderId, bool keepSource)
{
    if (!canPlace(data, target, folderId, keepSource ? FailOp::Copy : FailOp::Move))
        return nullptr;
    if (data->id == 0) {
        // A new item: moving saves it in the target; a copy needs it saved first.
        if (keepSource) {
            if (!saveItem(data))
                return nullptr;
        } else {
            data->store = target;
            data->folderId = folderId;
            return saveItem(data) ? wrap(data) : nullptr;
        }
    }
    const bool unsaved = data->dirty || data->recipientsDirty || data->attachmentsDirty || data->propertiesDirty;
    if (data->store == target && !keepSource) {
        // Unsaved changes go with the item, in one transaction with the move: a process killed
        // between the two never leaves the changes (a record that the item was filed, say) saved
        // on an item still where it was.
        const int64_t newId = unsaved ? saveAndRelocate(data, folderId) : relocate(data, folderId);
        return newId ? item(target, newId) : nullptr;
    }
    return moveAcross(data, target, folderId, keepSource);
}

ItemPtr Session::prepareCopy(const std::shared_ptr<ItemData>& data, const std::shared_ptr<StoreData>& target,
                             int64_t folderId)
{
    if (!canPlace(data, target, folderId, FailOp::Copy))
        return nullptr;
    if (!readAllParts(*data))
        return nullptr;
    std::shared_ptr<ItemData> out = detachedCopy(*data);
    out->store = target;
    out->folderId = folderId;
    return wrap(out);
}

bool Session::readAllParts(ItemData& d)
{
    // Every part the item has not read yet is read now; what it holds in memory stays.
    StoreData& source = *d.store;
    bool ok = d.id == 0
              || (source.readBodies(d) && (d.recipientsLoaded || source.readRecipients(d))
                  && (d.attachmentsLoaded || source.readAttachments(d)) && (d.propertiesLoaded || source.readProperties(d)));
    for (const auto& a : d.attachments)
        ok = ok && (a->removed || a->dataLoaded || source.readAttachmentData(*a));
    if (!ok)
        source.raiseSqlError(QStringLiteral("The item could not be read"));
    return ok;
}

std::shared_ptr<ItemData> Session::detachedCopy(const ItemData& d)
{
    auto out = std::make_shared<ItemData>();
    *out = d;
    out->store.reset();
    out->id = 0;
    out->gone = false;
    out->outgoingHeaders.clear();
    out->loaded = out->bodiesLoaded = out->recipientsLoaded = out->attachmentsLoaded = out->propertiesLoaded = true;
    out->dirty = out->bodiesDirty = out->recipientsDirty = out->attachmentsDirty = out->propertiesDirty = true;
    // The parts are the copy's own, so that writing it leaves the item's objects alone.
    out->recipients.clear();
    for (const auto& r : d.recipients)
        out->recipients.push_back(std::make_shared<RecipientData>(*r));
    out->attachments.clear();
    for (const auto& a : d.attachments) {
        if (a->removed)
            continue;
        auto copy = std::make_shared<AttachmentData>(*a);
        copy->rowId = 0;
        out->attachments.push_back(copy);
    }
    out->properties.clear();
    for (const auto& p : d.properties) {
        if (!p->removed)
            out->properties.push_back(std::make_shared<UserPropertyData>(*p));
    }
    return out;
}

bool Session::ensureRead(const std::shared_ptr<ItemData>& data)
{
    if (data->loaded || data->id == 0)
        return true;
    if (data->store && data->store->open && data->store->readCore(*data))
        return true;
    forget(data->store.get(), data->id);
    data->gone = true;
    RaiseGone();
    return false;
}

bool Session::deleteItem(const std::shared_ptr<ItemData>& data, bool forGood)
{
    if (data->gone) {
        RaiseGone();
        return false;
    }
    if (!ensureRead(data))
        return false;
    if (injected(FailOp::Delete))
        return false;
    if (data->id == 0) {
        data->gone = true;  // never stored: nothing to remove
        return true;
    }
    auto store = data->store;
    if (!store->open) {
        Raise(Error::ObjectNotFound, QStringLiteral("The store is no longer open."));
        return false;
    }
    const FolderRec* deleted = store->special(olFolderDeletedItems);
    if (!forGood && deleted && !store->isInside(data->folderId, deleted->id))
        return relocate(data, deleted->id) != 0;  // unsaved changes are dropped
    const int64_t folderId = data->folderId;
    const int64_t id = data->id;
    if (!store->begin())
        return false;
    if (!store->deleteMessage(id)) {
        store->raiseSqlError(QStringLiteral("The item could not be deleted"));
        store->rollback();
        return false;
    }
    if (!store->commit())
        return false;
    forget(store.get(), id);
    data->gone = true;
    store->undoable([this, data] { revive(data); });
    store->indexRemove(folderId, id);
    itemRemoved(store, folderId);
    return true;
}

}  // namespace Outlook::detail
