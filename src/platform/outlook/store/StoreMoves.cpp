// Moves of a message from one store file into another: two files written one after the other,
// with notes in both that let the next open finish a move a killed process cut short.
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/err/FaultPoint.h"
#include "platform/outlook/Session.h"

namespace Outlook::detail {

namespace {

// The notes live in store_info: "move-out:KEY" in the source (the message's id, the target's
// uid and path, one a line), "move-in:KEY" in the target (the message's new id).
QString MoveOutNote(const QString& key) { return QStringLiteral("move-out:") + key; }
QString ArrivalNote(const QString& key) { return QStringLiteral("move-in:") + key; }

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

}  // namespace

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

bool StoreData::noteMoveOut(const QString& key, int64_t id, const StoreData& target)
{
    if (!begin())
        return false;
    const QString value = QString::number(id) + u'\n' + target.uid + u'\n' + target.path;
    if (!prepare("INSERT INTO store_info (key, value) VALUES (?, ?)").bind(1, MoveOutNote(key)).bind(2, value).exec()) {
        raiseSqlError(QStringLiteral("The item could not be moved"));
        rollback();
        return false;
    }
    return commit();
}

bool StoreData::noteArrival(const QString& key, int64_t id)
{
    return prepare("INSERT INTO store_info (key, value) VALUES (?, ?)")
        .bind(1, ArrivalNote(key))
        .bind(2, QString::number(id))
        .exec();
}

bool StoreData::dropNote(const QString& noteKey)
{
    if (!begin())
        return false;
    if (!prepare("DELETE FROM store_info WHERE key = ?").bind(1, noteKey).exec()) {
        rollback();
        return false;
    }
    return commit();
}

ItemPtr Session::moveAcross(const std::shared_ptr<ItemData>& data, const std::shared_ptr<StoreData>& target,
                            int64_t folderId, bool keepSource)
{
    // Every part goes into the target as the item holds it, unsaved changes included, without
    // saving the item first: a process killed between the two writes leaves the item where it
    // was without them, never with changes (a record that it was filed) it was not moved with.
    // The two files are written one after the other, never held in batches that could be
    // written in the other order.
    const HeldWritesPaused paused(*this);
    auto source = data->store;
    const int64_t fromFolder = data->folderId;
    const int64_t oldId = data->id;
    if (!readAllParts(*data))
        return nullptr;
    const std::shared_ptr<ItemData> full = detachedCopy(*data);
    const QString key = keepSource ? QString() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!keepSource && !source->noteMoveOut(key, oldId, *target))
        return nullptr;
    const auto undoNote = [&] {
        if (keepSource)
            return;
        Err::Preserve keep;  // the failure that stopped the move is the one reported
        source->dropNote(MoveOutNote(key));
    };
    if (!target->begin()) {
        undoNote();
        return nullptr;
    }
    const int64_t newId = target->insertMessage(*full, folderId);
    if (!newId || (!keepSource && !target->noteArrival(key, newId))) {
        target->raiseSqlError(keepSource ? QStringLiteral("The item could not be copied")
                                         : QStringLiteral("The item could not be moved"));
        target->rollback();
        undoNote();
        return nullptr;
    }
    if (!target->commit()) {
        undoNote();
        return nullptr;
    }
    target->indexAdd(folderId, newId);
    if (!keepSource) {
        Err::FaultPoint("Store::MoveAcross");
        // From here the target holds the message. When it cannot be removed from its own store,
        // the target's copy is taken back, so that it is in one place now (a later try moves it
        // once); when even that fails, the notes stay and the next open finishes the move.
        const auto removedFromSource = [&] {
            if (!source->begin())
                return false;
            if (!source->deleteMessage(oldId)
                || !source->prepare("DELETE FROM store_info WHERE key = ?").bind(1, MoveOutNote(key)).exec()) {
                source->raiseSqlError(QStringLiteral("The moved item could not be removed from its folder"));
                source->rollback();
                return false;
            }
            return source->commit();
        };
        if (!removedFromSource()) {
            Err::Preserve keep;
            const bool takenBack = target->begin() && target->deleteMessage(newId)
                                   && target->prepare("DELETE FROM store_info WHERE key = ?").bind(1, ArrivalNote(key)).exec()
                                   && target->commit();
            if (!takenBack) {
                if (target->transactionDepth > 0)
                    target->rollback();
                itemAdded(target, folderId, newId);
                return nullptr;
            }
            target->indexRemove(folderId, newId);
            undoNote();
            return nullptr;
        }
        {
            Err::Preserve keep;  // a note left behind is only looked up, never acted on
            target->dropNote(ArrivalNote(key));
        }
        forget(source.get(), oldId);
        data->gone = true;
        source->indexRemove(fromFolder, oldId);
        itemRemoved(source, fromFolder);
    }
    itemAdded(target, folderId, newId);
    return item(target, newId);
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
    };
    std::vector<Pending> pending;
    {
        Statement s = source->prepare("SELECT key, value FROM store_info WHERE key LIKE 'move-out:%'");
        while (s.step()) {
            const QStringList fields = s.text(1).split(u'\n');
            if (fields.size() == 3)
                pending.push_back({s.text(0).mid(9), fields[0].toLongLong(), fields[1], fields[2]});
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
        if (!source->begin())
            return;
        const bool stillHere = source->contentKey(move.id) != 0;
        const bool done = (!*arrived || !stillHere || source->deleteMessage(move.id))
                          && source->prepare("DELETE FROM store_info WHERE key = ?").bind(1, MoveOutNote(move.key)).exec();
        if (!done) {
            source->rollback();
            continue;
        }
        if (source->commit() && *arrived && target)
            target->dropNote(ArrivalNote(move.key));
    }
}

}  // namespace Outlook::detail
