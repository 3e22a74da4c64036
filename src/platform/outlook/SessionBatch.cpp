// Writes held by the session: each store's in one transaction, the batch, written together, and
// undone in the file and in the client's view when it cannot be written.
#include "platform/err/Err.h"
#include "platform/outlook/Session.h"

#include <algorithm>

namespace Outlook::detail {

void Session::holdWrites(bool atFaultPoint)
{
    if (holdDepth++ != 0)
        return;
    heldAtFaultPoint = atFaultPoint;
    for (const auto& store : stores)
        store->holding = true;
}

bool Session::writeHeld()
{
    if (holdDepth == 0 || --holdDepth > 0)
        return true;
    const bool written = writeHeldNow();
    for (const auto& store : stores)
        store->holding = false;
    return written;
}

bool Session::writeHeldNow()
{
    Err::Record failure = heldFailure;
    heldFailure = {};
    std::vector<CrossMove> moves = std::move(crossMoves);
    crossMoves.clear();
    // The sources of the held moves across stores are written first and their targets next, each
    // synced: a move's note is on the disk before its copy, and the copy before the message leaves
    // its source (finishCrossMoves). The other stores keep their unsynced commits.
    const auto role = [&](const StoreData* store) {
        for (const CrossMove& m : moves)
            if (m.source.get() == store)
                return 0;
        for (const CrossMove& m : moves)
            if (m.target.get() == store)
                return 1;
        return 2;
    };
    std::vector<std::shared_ptr<StoreData>> ordered(stores);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const auto& a, const auto& b) { return role(a.get()) < role(b.get()); });
    std::set<const StoreData*> lost;
    const auto lose = [&](StoreData& store) {
        if (!Err::Failed())
            store.raiseSqlError(QStringLiteral("The store could not be written"));
        const Err::Record error = Err::Take();
        if (failure.number == 0)
            failure = error;
        undoBatch(store);
        lost.insert(&store);
    };
    for (const auto& store : ordered) {
        if (lost.count(store.get()) || !store->batchOpen)
            continue;
        const bool refused = heldAtFaultPoint
                             && RefusedAt("Store::WriteBatch", store.get(), QStringLiteral("The store could not be written"));
        StoreData::Synced written = StoreData::Synced::No;
        if (!refused && store->transactionDepth == 1 && store->inTransaction())
            written = role(store.get()) < 2 ? store->commitSynced()
                                            : store->commit() ? StoreData::Synced::Yes : StoreData::Synced::No;
        if (written != StoreData::Synced::Yes) {
            if (written == StoreData::Synced::No)
                lose(*store);
            else if (const Err::Record error = Err::Take(); failure.number == 0)
                failure = error;
            // The copies of a source whose notes the disk does not hold go with the targets'
            // batches, not yet written, so that the messages are in their sources alone.
            for (const CrossMove& m : moves)
                if (m.source == store && !lost.count(m.target.get()) && m.target->batchOpen) {
                    Err::Raise(failure);
                    lose(*m.target);
                }
            if (written == StoreData::Synced::No)
                continue;
        }
        store->batchOpen = false;
        store->batchUndo.clear();
        const std::vector<std::function<void()>> notices = std::move(store->batchNotices);
        store->batchNotices.clear();
        for (const auto& notice : notices)
            notice();
    }
    if (!moves.empty())
        finishCrossMoves(std::move(moves), lost, failure);
    if (failure.number == 0)
        return true;
    Err::Raise(failure);
    return false;
}

bool Session::syncStores()
{
    Err::Record failure;
    for (const auto& store : stores)
        if (store->open && store->syncLog() != StoreData::Synced::Yes && failure.number == 0)
            failure = Err::Take();
    Err::Clear();
    if (failure.number == 0)
        return true;
    Err::Raise(failure);
    return false;
}

void Session::undoBatch(StoreData& store)
{
    if (store.transactionDepth > 0) {
        store.transactionDepth = 1;
        store.rollback();
    }
    const std::vector<std::function<void()>> undo = std::move(store.batchUndo);
    store.batchUndo.clear();
    store.batchNotices.clear();
    store.batchOpen = false;
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        (*it)();
    // Folders, folder indexes and the items the batch did not change are read again from the file
    // when next asked for; items with unsaved changes keep them.
    store.index.clear();
    store.loadFolders();
    for (const auto& [key, weak] : live) {
        const std::shared_ptr<ItemData> data = key.first == &store ? weak.lock() : nullptr;
        if (!data || data->dirty || data->bodiesDirty || data->recipientsDirty || data->attachmentsDirty
            || data->propertiesDirty)
            continue;
        data->loaded = data->bodiesLoaded = data->recipientsLoaded = data->attachmentsLoaded = data->propertiesLoaded =
            false;
        data->recipients.clear();
        data->attachments.clear();
        data->properties.clear();
    }
}

void Session::batchLost(StoreData& store)
{
    store.raiseSqlError(QStringLiteral("The store could not be written"));
    if (heldFailure.number == 0)
        heldFailure = Err::Current();
    Err::Clear();
    undoBatch(store);
}

bool Session::heldNotice(const std::shared_ptr<StoreData>& store, std::function<void()> notice)
{
    if (!store->batchOpen)
        return false;
    store->batchNotices.push_back(std::move(notice));
    return true;
}

HeldWritesPaused::HeldWritesPaused(Session& session) : m_session(session)
{
    if (m_session.holdDepth == 0)
        return;
    if (!m_session.writeHeldNow() && m_session.heldFailure.number == 0)
        m_session.heldFailure = Err::Take();
    for (const auto& store : m_session.stores)
        store->holding = false;
}

HeldWritesPaused::~HeldWritesPaused()
{
    if (m_session.holdDepth > 0)
        for (const auto& store : m_session.stores)
            store->holding = true;
}

}  // namespace Outlook::detail
