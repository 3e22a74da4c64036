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
    HeldWrite held{std::move(crossMoves), {}, {}, heldFailure};
    crossMoves.clear();
    heldFailure = {};
    // The order that leaves every message in one store whatever a power cut keeps: the moves'
    // notes in their sources, then their copies in the targets, each synced, and only then the
    // messages removed from their sources. The other stores keep their unsynced commits.
    writeSourcesNotes(held);
    writeTargetsCopies(held);
    for (const auto& store : std::vector(stores))
        if (!held.isSource(store.get()) && !held.isTarget(store.get()))
            writeBatch(held, *store, false);
    if (!held.moves.empty())
        removeMovedFromSources(held);
    if (held.failure.number == 0)
        return true;
    Err::Raise(held.failure);
    return false;
}

void Session::writeSourcesNotes(HeldWrite& held)
{
    for (const auto& store : std::vector(stores))
        if (held.isSource(store.get()))
            writeBatch(held, *store, true);
}

void Session::writeTargetsCopies(HeldWrite& held)
{
    for (const auto& store : std::vector(stores)) {
        if (held.isSource(store.get()) || !held.isTarget(store.get()))
            continue;
        // Copies whose notes the disk does not hold in their source go with the target's batch,
        // not yet written, so that the messages are in their sources alone.
        const bool notesKept = std::none_of(held.moves.begin(), held.moves.end(), [&](const CrossMove& m) {
            return m.target == store && held.notOnDisk.count(m.source.get());
        });
        if (notesKept) {
            writeBatch(held, *store, true);
        } else if (!held.lost.count(store.get()) && store->batchOpen) {
            Err::Raise(held.failure);
            loseBatch(held, *store);
        }
    }
}

void Session::writeBatch(HeldWrite& held, StoreData& store, bool synced)
{
    if (held.lost.count(&store) || !store.batchOpen)
        return;
    const bool refused =
        heldAtFaultPoint && RefusedAt("Store::WriteBatch", &store, QStringLiteral("The store could not be written"));
    StoreData::Synced written = StoreData::Synced::No;
    if (!refused && store.transactionDepth == 1 && store.inTransaction())
        written = synced ? store.commitSynced() : store.commit() ? StoreData::Synced::Yes : StoreData::Synced::No;
    if (written == StoreData::Synced::No) {
        loseBatch(held, store);
        return;
    }
    // A commit the disk did not confirm stands: its notices are raised as for one it did.
    if (written == StoreData::Synced::Unconfirmed) {
        held.noteFailure();
        held.notOnDisk.insert(&store);
    }
    store.batchOpen = false;
    store.batchUndo.clear();
    const std::vector<std::function<void()>> notices = std::move(store.batchNotices);
    store.batchNotices.clear();
    for (const auto& notice : notices)
        notice();
}

void Session::loseBatch(HeldWrite& held, StoreData& store)
{
    if (!Err::Failed())
        store.raiseSqlError(QStringLiteral("The store could not be written"));
    held.noteFailure();
    undoBatch(store);
    held.lost.insert(&store);
    held.notOnDisk.insert(&store);
}

bool Session::HeldWrite::isSource(const StoreData* store) const
{
    return std::any_of(moves.begin(), moves.end(), [&](const CrossMove& m) { return m.source.get() == store; });
}

bool Session::HeldWrite::isTarget(const StoreData* store) const
{
    return std::any_of(moves.begin(), moves.end(), [&](const CrossMove& m) { return m.target.get() == store; });
}

void Session::HeldWrite::noteFailure()
{
    const Err::Record error = Err::Take();
    if (failure.number == 0)
        failure = error;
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
