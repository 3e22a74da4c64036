// Moves of a message from one store file into another: two files written one after the other,
// with notes in both that let the next open finish a move a killed process cut short.
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <map>
#include <optional>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/outlook/Session.h"

namespace Outlook::detail {

namespace {

// Whether the store file at path holds the arrival note of a move; nullopt when the file is there
// but cannot be read, so that nothing is decided on a guess.
std::optional<bool> FileHoldsArrival(const QString& path, const QString& key)
{
    if (!QFileInfo::exists(path))
        return false;
    sqlite3* db = nullptr;
    std::optional<bool> found;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM store_info WHERE key = ?", -1, &stmt, nullptr) == SQLITE_OK) {
            const QByteArray note = ArrivalNote(key).toUtf8();
            sqlite3_bind_text(stmt, 1, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE)
                found = rc == SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return found;
}

// A store writes in transactions of its own while this lives, even while the session holds
// writes: the last steps of the held moves across stores are written apart from any batch.
class OwnTransactions
{
public:
    explicit OwnTransactions(StoreData& store) : m_store(store), m_holding(store.holding) { store.holding = false; }
    ~OwnTransactions() { m_store.holding = m_holding; }
    OwnTransactions(const OwnTransactions&) = delete;
    OwnTransactions& operator=(const OwnTransactions&) = delete;

private:
    StoreData& m_store;
    bool m_holding;
};

// The same step for each move, in one synced transaction of the store; the error raised unless
// it reached the disk.
template <typename Step>
StoreData::Synced WriteEach(StoreData& store, const std::vector<const Session::CrossMove*>& moves, const QString& what,
                            Step step)
{
    OwnTransactions own(store);
    if (!store.begin())
        return StoreData::Synced::No;
    for (const Session::CrossMove* move : moves)
        if (!step(*move)) {
            store.raiseSqlError(what);
            store.rollback();
            return StoreData::Synced::No;
        }
    return store.commitSynced();
}

// The same, not synced; false with the error raised.
template <typename Step>
bool WriteEachUnsynced(StoreData& store, const std::vector<const Session::CrossMove*>& moves, Step step)
{
    OwnTransactions own(store);
    if (!store.begin())
        return false;
    for (const Session::CrossMove* move : moves)
        if (!step(*move)) {
            store.rollback();
            return false;
        }
    return store.commit();
}

// A note deleted inside the transaction open in the store.
bool DeleteNote(StoreData& store, const QString& note)
{
    return store.prepare("DELETE FROM store_info WHERE key = ?").bind(1, note).exec();
}

// The moves out of a source whose copies are on the disk of their targets, by target in the order
// first met. A copy the disk did not confirm may be lost yet: its message stays in the source.
using MovesByTarget = std::vector<std::pair<std::shared_ptr<StoreData>, std::vector<const Session::CrossMove*>>>;
MovesByTarget MovesOutOf(const Session::HeldWrite& held, const StoreData& source)
{
    MovesByTarget byTarget;
    for (const Session::CrossMove& m : held.moves) {
        if (m.source.get() != &source || held.lost.count(m.target.get()) || m.target->unconfirmed)
            continue;
        auto it = std::find_if(byTarget.begin(), byTarget.end(), [&](const auto& entry) { return entry.first == m.target; });
        if (it == byTarget.end())
            it = byTarget.insert(byTarget.end(), {m.target, {}});
        it->second.push_back(&m);
    }
    return byTarget;
}

}  // namespace

ItemPtr Session::copyAcross(const std::shared_ptr<ItemData>& data, const std::shared_ptr<StoreData>& target,
                            int64_t folderId)
{
    // A copy needs no notes: it is written into the target alone.
    const HeldWritesPaused paused(*this);
    if (!readAllParts(*data))
        return nullptr;
    const std::shared_ptr<ItemData> full = detachedCopy(*data);
    if (!target->begin())
        return nullptr;
    const int64_t newId = target->insertMessage(*full, folderId);
    if (!newId) {
        target->raiseSqlError(QStringLiteral("The item could not be copied"));
        target->rollback();
        return nullptr;
    }
    if (!target->commit())
        return nullptr;
    target->indexAdd(folderId, newId);
    itemAdded(target, folderId, newId);
    return item(target, newId);
}

ItemPtr Session::moveAcross(const std::shared_ptr<ItemData>& data, const std::shared_ptr<StoreData>& target,
                            int64_t folderId, bool keepSource)
{
    // Every part goes into the target as the item holds it, unsaved changes included, without
    // saving the item first: a process killed between the two writes leaves the item where it
    // was without them, never with changes (a record that it was filed) it was not moved with.
    if (keepSource)
        return copyAcross(data, target, folderId);
    // A move is held with the session's writes, in a batch of its own when none are held: the
    // note and the copy go into the batches of the two stores, and writeHeldNow removes the
    // message from its source once both are on the disk. A store is the source or the target of
    // the held moves, never both, so that the batches can be written in that order.
    auto source = data->store;
    const bool ownBatch = holdDepth == 0;
    if (ownBatch)
        holdWrites(false);
    const auto endOwnBatch = [&](ItemPtr moved) -> ItemPtr {
        if (!ownBatch)
            return moved;
        if (!moved) {
            Err::Preserve keep;  // the failure that stopped the move is the one reported
            writeHeld();
            return nullptr;
        }
        return writeHeld() ? moved : nullptr;
    };
    const bool crossed = std::any_of(crossMoves.begin(), crossMoves.end(), [&](const CrossMove& m) {
        return m.target == source || m.source == target;
    });
    if (crossed && !writeHeldNow() && heldFailure.number == 0)
        heldFailure = Err::Take();
    // A store opened while writes are held (an archive file a run adds) holds them as well.
    source->holding = target->holding = true;
    const int64_t fromFolder = data->folderId;
    const int64_t oldId = data->id;
    if (!readAllParts(*data))
        return endOwnBatch(nullptr);
    const std::shared_ptr<ItemData> full = detachedCopy(*data);
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!source->noteMoveOut(key, oldId, source->partsKey(*data), *target))
        return endOwnBatch(nullptr);
    const auto undoNote = [&] {
        Err::Preserve keep;
        source->dropNote(MoveOutNote(key));
    };
    if (!target->begin()) {
        undoNote();
        return endOwnBatch(nullptr);
    }
    const int64_t newId = target->insertMessage(*full, folderId);
    if (!newId || !target->noteArrival(key, newId)) {
        target->raiseSqlError(QStringLiteral("The item could not be moved"));
        target->rollback();
        undoNote();
        return endOwnBatch(nullptr);
    }
    if (!target->commit()) {
        undoNote();
        return endOwnBatch(nullptr);
    }
    crossMoves.push_back({source, target, key, data, oldId, fromFolder, newId, folderId});
    forget(source.get(), oldId);
    data->gone = true;
    source->undoable([this, data] { revive(data); });
    target->undoable([this, target, newId] { forget(target.get(), newId); });
    source->indexRemove(fromFolder, oldId);
    target->indexAdd(folderId, newId);
    itemRemoved(source, fromFolder);
    itemAdded(target, folderId, newId);
    return endOwnBatch(item(target, newId));
}

void Session::putBack(const CrossMove& move, bool copyWasShown)
{
    if (copyWasShown) {
        forget(move.target.get(), move.newId);
        move.target->indexRemove(move.folderId, move.newId);
        itemRemoved(move.target, move.folderId);
    }
    revive(move.data);
    move.source->indexAdd(move.fromFolder, move.oldId);
    itemAdded(move.source, move.fromFolder, move.oldId);
}

void Session::removeMovedFromSources(HeldWrite& held)
{
    std::vector<std::shared_ptr<StoreData>> sources;
    std::map<const StoreData*, Err::Record> refusals;  // sources whose removal a fault point refused
    for (const CrossMove& m : held.moves) {
        if (held.lost.count(m.source.get()))
            continue;  // its batch undone: the message is where it was, in the file and the view
        if (held.lost.count(m.target.get())) {
            // The copy never reached the target: the note goes, the message stays.
            putBack(m, false);
            Err::Preserve keep;
            OwnTransactions own(*m.source);
            m.source->dropNote(MoveOutNote(m.key));
            continue;
        }
        // A copy the disk did not confirm may be lost yet: the message stays in its source's file
        // too, both notes stay, and the next open finishes the move as the disk has it.
        if (m.target->unconfirmed)
            continue;
        if (RefusedAt("Store::MoveAcross", m.source.get(), QStringLiteral("The moved item could not be removed from its folder")))
            refusals.emplace(m.source.get(), Err::Take());
        if (std::find(sources.begin(), sources.end(), m.source) == sources.end())
            sources.push_back(m.source);
    }
    for (const auto& source : sources)
        removeFromSource(held, source, refusals);
}

void Session::removeFromSource(HeldWrite& held, const std::shared_ptr<StoreData>& source,
                               const std::map<const StoreData*, Err::Record>& refusals)
{
    const MovesByTarget byTarget = MovesOutOf(held, *source);
    std::vector<const CrossMove*> from;
    for (const auto& [target, moved] : byTarget)
        from.insert(from.end(), moved.begin(), moved.end());
    // Synced: a target drops its arrival notes only once its messages are gone from here.
    const auto refusal = refusals.find(source.get());
    if (refusal != refusals.end())
        Err::Raise(refusal->second);
    const StoreData::Synced removed =
        refusal != refusals.end()
            ? StoreData::Synced::No
            : WriteEach(*source, from, QStringLiteral("The moved item could not be removed from its folder"),
                        [&](const CrossMove& m) {
                            return source->deleteMessage(m.oldId) && DeleteNote(*source, MoveOutNote(m.key));
                        });
    if (removed == StoreData::Synced::Yes) {
        Err::Preserve keep;  // a note left behind is only looked up, never acted on
        for (const auto& [target, moved] : byTarget)
            WriteEachUnsynced(*target, moved,
                              [&](const CrossMove& m) { return DeleteNote(*target, ArrivalNote(m.key)); });
        return;
    }
    held.noteFailure();
    // A removal the disk did not confirm stands, and so do the copies: the targets keep their
    // arrival notes, from which the next open finishes the moves should the disk have lost it.
    if (removed == StoreData::Synced::Unconfirmed)
        return;
    // The messages stay in their own store and the copies are taken back, synced before the
    // notes here go, so that each is in one place now (a later try moves it once); a target
    // that cannot take them back keeps them with the notes, and the next open finishes those
    // moves.
    for (const auto& [target, moved] : byTarget) {
        Err::Preserve keep;
        if (WriteEach(*target, moved, QString(), [&](const CrossMove& m) {
                return target->deleteMessage(m.newId) && DeleteNote(*target, ArrivalNote(m.key));
            }) != StoreData::Synced::Yes)
            continue;
        OwnTransactions own(*source);
        for (const CrossMove* m : moved) {
            putBack(*m, true);
            source->dropNote(MoveOutNote(m->key));
        }
    }
}

void Session::finishMovesOutOf(const std::shared_ptr<StoreData>& source)
{
    Err::Preserve keep;  // opening the store succeeded whatever is found here
    struct Pending
    {
        QString key;
        int64_t id = 0;
        QString targetUid;
        QString targetPath;
        int64_t contentKey = 0;  // 0 in a note that does not name it
    };
    std::vector<Pending> pending;
    {
        Statement s = source->prepare("SELECT key, value FROM store_info WHERE key LIKE 'move-out:%'");
        while (s.step()) {
            const QStringList fields = s.text(1).split(u'\n');
            if (fields.size() == 3 || fields.size() == 4)
                pending.push_back({s.text(0).mid(9), fields[0].toLongLong(), fields[1], fields[2],
                                   fields.size() == 4 ? fields[3].toLongLong() : 0});
        }
    }
    for (const Pending& move : pending) {
        const std::shared_ptr<StoreData> target = storeByUid(move.targetUid);
        const std::optional<bool> arrived = target
                                                ? std::optional<bool>(target->prepare("SELECT 1 FROM store_info WHERE key = ?")
                                                                          .bind(1, ArrivalNote(move.key))
                                                                          .step())
                                                : FileHoldsArrival(move.targetPath, move.key);
        if (!arrived)
            continue;
        const int64_t contentKey = source->contentKey(move.id);
        // A row that is not the message the note names (a damaged note) is never removed: both
        // copies stay, and so does the note.
        if (*arrived && contentKey != 0 && contentKey != move.contentKey)
            continue;
        if (!source->begin())
            return;
        const bool done = (!*arrived || contentKey == 0 || source->deleteMessage(move.id))
                          && source->prepare("DELETE FROM store_info WHERE key = ?").bind(1, MoveOutNote(move.key)).exec();
        if (!done) {
            source->rollback();
            continue;
        }
        // Synced before the target drops its note, which would otherwise tell a later open that
        // the message never arrived.
        if (source->commitSynced() == StoreData::Synced::Yes && *arrived && target)
            target->dropNote(ArrivalNote(move.key));
    }
}

}  // namespace Outlook::detail
