// The notes a move of a message between two store files leaves in each of them, from which the
// next open finishes a move a killed process cut short (Session::finishMovesOutOf).
#include "platform/outlook/Session.h"

namespace Outlook::detail {

QString MoveOutNote(const QString& key) { return QStringLiteral("move-out:") + key; }
QString ArrivalNote(const QString& key) { return QStringLiteral("move-in:") + key; }

bool StoreData::noteMoveOut(const QString& key, int64_t id, int64_t contentKey, const StoreData& target)
{
    if (!begin())
        return false;
    const QString value =
        QString::number(id) + u'\n' + target.uid + u'\n' + target.path + u'\n' + QString::number(contentKey);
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

}  // namespace Outlook::detail
