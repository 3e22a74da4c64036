// Bringing a store file of an earlier format up to date: its recipients and user properties,
// which format 2 kept in tables of their own, moved into the message rows.
#include <QDateTime>
#include <unordered_map>

#include "platform/outlook/Session.h"
#include "platform/outlook/store/StoreRowParts.h"

namespace Outlook::detail {

namespace {

bool HasColumn(StoreData& store, const char* table, const QString& column)
{
    Statement s = store.prepare(QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name = ?")
                                    .arg(QLatin1String(table))
                                    .toUtf8()
                                    .constData());
    return s.bind(1, column).step();
}

bool HasTable(StoreData& store, const char* table)
{
    Statement s = store.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    return s.bind(1, QString::fromLatin1(table)).step();
}

// A user property's value as the table of format 2 held it.
QVariant StoredValue(int32_t type, const Statement& s, int column)
{
    switch (type) {
    case olNumber: return s.isNull(column) ? QVariant(0.0) : QVariant(s.variant(column).toDouble());
    case olDateTime: return s.isNull(column) ? QVariant(QDateTime()) : QVariant(s.time(column));
    case olYesNo: return QVariant(s.int64(column) != 0);
    default: return QVariant(s.text(column));
    }
}

// Runs select, whose rows are (content key, ...) in the order of the keys and then of the
// entries, and hands each key's entries, read by readEntry, to write with the rows of that key.
template <typename Entry, typename ReadEntry, typename Write>
bool ForEachKey(StoreData& store, const std::unordered_map<int64_t, std::vector<int64_t>>& rowsByKey, const char* select,
                ReadEntry readEntry, Write write)
{
    Statement s = store.prepare(select);
    if (!s)
        return false;
    std::vector<std::shared_ptr<Entry>> entries;
    int64_t key = 0;
    const auto flush = [&] {
        const auto rows = rowsByKey.find(key);
        bool ok = true;
        if (rows != rowsByKey.end())  // entries of no message (a damaged file) are dropped
            for (const int64_t row : rows->second)
                ok = ok && write(row, entries);
        entries.clear();
        return ok;
    };
    while (s.step()) {
        if (s.int64(0) != key && !entries.empty() && !flush())
            return false;
        key = s.int64(0);
        auto entry = std::make_shared<Entry>();
        readEntry(*entry, s);
        entries.push_back(std::move(entry));
    }
    return entries.empty() || flush();
}

}  // namespace

bool StoreData::moveRowPartsIntoRows()
{
    for (const char* column : {"recipients BLOB", "properties BLOB", "copy_of TEXT"}) {
        const QString name = QString::fromLatin1(column).section(u' ', 0, 0);
        if (!HasColumn(*this, "messages", name)
            && !exec(QStringLiteral("ALTER TABLE messages ADD COLUMN %1").arg(QLatin1String(column)).toUtf8().constData()))
            return false;
    }
    // Every row of a message by the key its parts were filed under.
    std::unordered_map<int64_t, std::vector<int64_t>> rowsByKey;
    {
        Statement s = prepare("SELECT id, coalesce(content_id, id) FROM messages");
        if (!s)
            return false;
        while (s.step())
            rowsByKey[s.int64(1)].push_back(s.int64(0));
    }
    if (HasTable(*this, "recipients")) {
        const bool moved = ForEachKey<RecipientData>(
            *this, rowsByKey, "SELECT message_id, type, name, address FROM recipients ORDER BY message_id, position",
            [](RecipientData& r, const Statement& s) {
                r.type = int32_t(s.int64(1));
                r.name = s.text(2);
                r.address = s.text(3);
            },
            [this](int64_t row, const std::vector<std::shared_ptr<RecipientData>>& list) {
                return prepare("UPDATE messages SET recipients = ? WHERE id = ?")
                    .bindList(1, EncodeRecipients(list))
                    .bind(2, row)
                    .exec();
            });
        if (!moved || !exec("DROP TABLE recipients"))
            return false;
    }
    if (HasTable(*this, "user_properties")) {
        const bool moved = ForEachKey<UserPropertyData>(
            *this, rowsByKey,
            "SELECT message_id, name, type, value FROM user_properties ORDER BY message_id, position",
            [](UserPropertyData& p, const Statement& s) {
                p.name = s.text(1);
                p.type = int32_t(s.int64(2));
                p.value = StoredValue(p.type, s, 3);
            },
            [this](int64_t row, const std::vector<std::shared_ptr<UserPropertyData>>& list) {
                return prepare("UPDATE messages SET properties = ?, copy_of = ? WHERE id = ?")
                    .bindList(1, EncodeProperties(list))
                    .bind(2, CopyOfKey(list))
                    .bind(3, row)
                    .exec();
            });
        if (!moved || !exec("DROP TABLE user_properties"))
            return false;
    }
    return true;
}

}  // namespace Outlook::detail
