// The notes a move of a message between two store files leaves in each of them, from which the
// next open finishes a move a killed process cut short (Session::finishMovesOutOf), and the note
// of how far a delivery cut short got.
#include "platform/outlook/Session.h"

namespace Outlook::detail {

// Keeps each note as one row of store_info, its kind told by the key's prefix and its value held
// as text. The two notes of a move carry the same key under different prefixes, so the source's
// row can be matched with the target's. The move-out note and dropNote run in a begin and commit
// of their own, the arrival note leaves both to its caller, and delivery notes are written and
// dropped only once joinHeld succeeds.
QString MoveOutNote(const QString& key) { return QStringLiteral("move-out:") + key; }
QString ArrivalNote(const QString& key) { return QStringLiteral("move-in:") + key; }

namespace {

QString DeliveryKey(const QString& sourcePath) { return QStringLiteral("delivery:") + sourcePath; }

}  // namespace

bool StoreData::noteMoveOut(const QString& key, int64_t id, int64_t contentKey, const StoreData& target)
{
    if (!begin())
        return false;
    // Four lines in a fixed order: the message's id here, the target's uid, its path, then the
    // content key.
    const QString value =
        QString::number(id) + u'\n' + target.uid + u'\n' + target.path + u'\n' + QString::number(contentKey);
    if (!prepare("INSERT INTO store_info (key, value) VALUES (?, ?)").bind(1, MoveOutNote(key)).bind(2, value).exec()) {
        // Raised ahead of the rollback, which runs on the same connection and could replace
        // SQLite's error.
        raiseSqlError(QStringLiteral("The item could not be moved"));
        rollback();
        return false;
    }
    return commit();
}

// Raises no error itself, so the caller must act on false.
bool StoreData::noteArrival(const QString& key, int64_t id)
{
    return prepare("INSERT INTO store_info (key, value) VALUES (?, ?)")
        .bind(1, ArrivalNote(key))
        .bind(2, QString::number(id))
        .exec();
}

// Takes the whole key, prefix included; a key that has no row still counts as success.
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

std::optional<StoreData::DeliveryNote> StoreData::deliveryNote(const QString& sourcePath)
{
    Statement s = prepare("SELECT value FROM store_info WHERE key = ?");
    if (!s.bind(1, DeliveryKey(sourcePath)).step())
        return std::nullopt;
    const QStringList fields = s.text(0).split(u'\n');
    bool counted = false;
    DeliveryNote note{fields.value(0).toLongLong(&counted), QByteArray::fromHex(fields.value(1).toLatin1())};
    // "3\nab12" gives 3 messages and a two-byte chain; a missing line, a count that is no number
    // or one below 1 reads as no note.
    if (fields.size() != 2 || !counted || note.messages < 1)
        return std::nullopt;
    return note;
}

bool StoreData::noteDelivery(const QString& sourcePath, const DeliveryNote& note)
{
    // Replaces the path's earlier note, so one row per source holds the latest progress.
    return joinHeld()
           && prepare("INSERT OR REPLACE INTO store_info (key, value) VALUES (?, ?)")
                  .bind(1, DeliveryKey(sourcePath))
                  .bind(2, QString::number(note.messages) + u'\n' + QString::fromLatin1(note.chain.toHex()))
                  .exec();
}

bool StoreData::dropDeliveryNote(const QString& sourcePath)
{
    return joinHeld() && prepare("DELETE FROM store_info WHERE key = ?").bind(1, DeliveryKey(sourcePath)).exec();
}

}  // namespace Outlook::detail
