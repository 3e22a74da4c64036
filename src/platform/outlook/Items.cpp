/*
 * Reads a folder's messages as a list of ids and turns an id into an item only when a caller asks
 * for it. Nearly all access goes through list(), which first checks that the store and folder
 * still exist, then gives either the store's list or the fixed one. A filter is parsed, matches()
 * reads the needed columns with one query and tests each row in memory, and the resulting ids feed
 * FindNext or become the fixed list of a new collection. Several searches rely on those ids being
 * in ascending order. Failures are raised through Raise and show in the result as null, zero or
 * empty.
 */
#include "platform/outlook/Items.h"

#include <QLocale>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/ItemFilter.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/Session.h"
#include "platform/outlook/store/StoreRowParts.h"

namespace Outlook {

using detail::Raise;

namespace {

void raiseBadIndex()
{
    Raise(Error::DispatchException, QStringLiteral("Array index out of bounds."));
}

// Item properties a filter can name, with their column and value type.
struct Column
{
    const char* name;
    // Null for recipient fields, which are decoded from the shared m.recipients column instead.
    const char* column;
    enum Type { Text, Time, Bool, Int, Recipients } type;
    // Index into Row::recipients in matches(); used only by the Recipients type.
    int32_t recipientType = 0;
};

// The prefixes are the table aliases of the query in matches(): "m." is messages, and a "b."
// column makes it join bodies. A name missing here is looked up as a user property.
const Column kColumns[] = {
    {"Subject", "m.subject", Column::Text},
    {"Body", "b.body", Column::Text},
    {"HTMLBody", "b.html_body", Column::Text},
    {"SenderName", "m.sender_name", Column::Text},
    {"SenderEmailAddress", "m.sender_address", Column::Text},
    {"MessageClass", "m.message_class", Column::Text},
    {"ReceivedTime", "m.received", Column::Time},
    {"SentOn", "m.sent_on", Column::Time},
    {"CreationTime", "m.created", Column::Time},
    {"LastModificationTime", "m.modified", Column::Time},
    {"UnRead", "m.unread", Column::Bool},
    {"ReadReceiptRequested", "m.read_receipt", Column::Bool},
    {"Importance", "m.importance", Column::Int},
    {"FlagStatus", "m.flag_status", Column::Int},
    {"Size", "m.size", Column::Int},
    {"To", nullptr, Column::Recipients, olTo},
    {"CC", nullptr, Column::Recipients, olCC},
    {"BCC", nullptr, Column::Recipients, olBCC},
};

// Null tells the caller that the name is a user property. The pointer goes into a static table, so
// matches() can keep it.
const Column* builtIn(const QString& name)
{
    for (const Column& c : kColumns)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

}  // namespace

Items::Items(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::StoreData>& store,
             int64_t folderId)
    : m_session(session), m_store(store), m_folderId(folderId)
{
    // Every collection enters itself in the session's list. The entries are QPointers, which turn
    // null when the object dies, so the destructor has nothing to take out.
    auto& list = m_session->collections;
    // Dead entries are swept only once the list has passed 32, which keeps it from growing with
    // each short-lived collection.
    if (list.size() > 32)
        list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<Items>& p) { return p.isNull(); }),
                   list.end());
    list.emplace_back(this);
}

Items::~Items() = default;

// Called afresh by each operation, because the folder can be deleted or its store closed while a
// collection is held. It raises the error itself, so callers just return their empty result.
bool Items::alive() const
{
    if (m_store && m_store->open && m_store->folder(m_folderId))
        return true;
    Raise(Error::ObjectNotFound, QStringLiteral("The folder no longer exists."));
    return false;
}

MAPIFolderPtr Items::Parent() const
{
    if (!alive())
        return nullptr;
    return m_session->folder(m_store, m_folderId);
}

// The list is borrowed, from this object or from the store, and is null when the folder is gone,
// so callers test it before use.
const detail::MessageIds* Items::list() const
{
    if (!alive())
        return nullptr;
    return m_fixed ? &m_fixedIds : m_store->messages(m_folderId);
}

// The quiet counterpart of Item(int32_t): a position outside the list gives null without an error,
// which lets the Get methods run off either end.
ItemPtr Items::itemAt(int32_t position) const
{
    const auto* ids = list();
    if (!ids || position < 1 || position > int32_t(ids->size()))
        return nullptr;
    return m_session->item(m_store, (*ids)[size_t(position - 1)]);
}

int32_t Items::Count() const
{
    const auto* ids = list();
    return ids ? int32_t(ids->size()) : 0;
}

QStringList Items::EntryIDs() const
{
    QStringList ids;
    if (const auto* list = this->list()) {
        ids.reserve(qsizetype(list->size()));
        for (int64_t id : *list)
            ids.append(m_store->entryId(2, id));
    }
    return ids;
}

// The length is tested first, as uid plus 2 plus 16 characters, so the later slices stay inside
// the text. *id means something only when the result is true.
bool Items::messageIdOf(const QString& entryID, int64_t* id) const
{
    // A message's EntryID is the store's uid, the kind "02" and the id in sixteen hex digits; an
    // EntryID of another store or kind is in no folder of this one.
    if (entryID.size() != m_store->uid.size() + 18 || !entryID.startsWith(m_store->uid)
        || QStringView(entryID).sliced(m_store->uid.size(), 2) != u"02")
        return false;
    bool ok = false;
    // Sixteen hex digits fill all 64 bits, so they are read as unsigned and then cast; a character
    // that is no hex digit clears ok.
    const qulonglong value = QStringView(entryID).sliced(m_store->uid.size() + 2).toULongLong(&ok, 16);
    *id = int64_t(value);
    return ok;
}

int32_t Items::FirstPositionOf(const QSet<QString>& entryIDs, int32_t upTo) const
{
    const auto* list = this->list();
    if (!list || upTo < 1 || entryIDs.isEmpty())
        return 0;
    std::unordered_set<int64_t> wanted;
    for (const QString& entryID : entryIDs) {
        int64_t id = 0;
        if (messageIdOf(entryID, &id))
            wanted.insert(id);
    }
    // The cast needs the upTo < 1 test above: a negative number would become a huge size_t.
    const size_t last = std::min(list->size(), size_t(upTo));
    // An empty set, when no EntryID belongs to this store, skips the scan altogether.
    for (size_t i = 0; !wanted.empty() && i < last; ++i)
        if (wanted.count((*list)[i]))
            return int32_t(i + 1);
    return 0;
}

int32_t Items::FirstPositionOfSorted(const std::set<QString>& entryIDs, int32_t upTo) const
{
    const auto* list = this->list();
    if (!list || upTo < 1)
        return 0;
    // The folder's items are in the order of their ids, and the ids' sixteen upper-case hex
    // digits sort as text in that order: the first EntryID found in the folder is the earliest.
    for (const QString& entryID : entryIDs) {
        int64_t id = 0;
        if (!messageIdOf(entryID, &id))
            continue;
        // Binary search, which holds only while the list is in ascending id order.
        const auto at = std::lower_bound(list->begin(), list->end(), id);
        if (at == list->end() || *at != id)
            continue;
        const int32_t position = int32_t(at - list->begin()) + 1;
        // The search can end here even when the position is past upTo, since later EntryIDs lie
        // further back still. With folder ids 5, 9, 12, wanted 9 and 12 and upTo 1, id 9 is at
        // position 2, so the answer is 0.
        return position <= upTo ? position : 0;
    }
    return 0;
}

ItemPtr Items::Item(int32_t index) const
{
    const auto* ids = list();
    if (!ids)
        return nullptr;
    if (index < 1 || index > int32_t(ids->size())) {
        raiseBadIndex();
        return nullptr;
    }
    return m_session->item(m_store, (*ids)[size_t(index - 1)]);
}

ItemPtr Items::Item(const QVariant& index) const
{
    // Anything but a text is taken as a position. A value that does not convert becomes 0 and
    // raises the out-of-bounds error.
    if (index.typeId() != QMetaType::QString)
        return Item(int32_t(index.toInt()));
    const auto* ids = list();
    if (!ids)
        return nullptr;
    // SQLite folds only ASCII letters, so the store narrows by length and the subjects are
    // compared here, without regard to case in any script.
    const QString subject = index.toString();
    detail::Statement s = m_store->prepare(
        OST_FOLDER_BLOCKS "SELECT m.id, m.subject FROM messages m WHERE " OST_IN_FOLDER("m")
        " AND length(m.subject) = length(?) ORDER BY " OST_FOLDER_ORDER("m"));
    s.bind(1, m_folderId).bind(2, subject);
    // Rows come in folder order, so the first match is the earliest item. The query covers the
    // whole folder, hence the extra lookup that keeps a restricted collection to its own ids.
    while (s.step()) {
        const int64_t id = s.int64(0);
        if (s.text(1).compare(subject, Qt::CaseInsensitive) == 0
            && (!m_fixed || std::binary_search(ids->begin(), ids->end(), id)))
            return m_session->item(m_store, id);
    }
    Raise(Error::ObjectNotFound, QStringLiteral("The operation failed. An object could not be found."));
    return nullptr;
}

// The cursor is a 1-based position, not an item: when an earlier item leaves a live folder, the
// same position names the next one.
ItemPtr Items::GetFirst()
{
    m_cursor = 1;
    return itemAt(m_cursor);
}

ItemPtr Items::GetNext()
{
    // Starting from 0, a first GetNext without GetFirst gives item 1. The cursor also moves past
    // the end: with 4 items it goes to 5 and gives null, and GetPrevious then returns item 4.
    ++m_cursor;
    return itemAt(m_cursor);
}

ItemPtr Items::GetLast()
{
    // In an empty folder the cursor becomes 0 and the result is null without an error.
    m_cursor = Count();
    return itemAt(m_cursor);
}

ItemPtr Items::GetPrevious()
{
    --m_cursor;
    return itemAt(m_cursor);
}

// Returns the ids of this collection's items that satisfy the filter, in folder order. It works in
// three steps: collect the columns the filter names, read them into rows keyed by id, then
// evaluate the filter per id.
std::vector<int64_t> Items::matches(const detail::ItemFilter& filter) const
{
    std::vector<int64_t> out;
    const auto* idsPtr = list();
    if (!idsPtr)
        return out;
    const detail::MessageIds& ids = *idsPtr;

    // Read what the filter needs of every item of the folder in a few queries. A filter that asks
    // for a copy's origin reads only the rows the index of that property names: those holding it
    // as a text of that value, and those holding it as another type.
    const std::optional<QString> copyOf = filter.requiredText(QLatin1String(kCopyOfProperty));
    const QString rowsRead = copyOf ? QStringLiteral("m.copy_of IN (?, '') AND m.folder_id = ?")
                                    : QStringLiteral(OST_IN_FOLDER("m"));
    // Only column names from kColumns and fixed fragments enter the SQL text; the origin and
    // folder id are bound. The bind order follows the placeholders in rowsRead, so the two must
    // change together.
    const auto read = [&](const QString& columns, const QString& join) {
        const QString sql = (copyOf ? QString() : QStringLiteral(OST_FOLDER_BLOCKS))
                               + QStringLiteral("SELECT %1 FROM messages m %2 WHERE %3").arg(columns, join, rowsRead)
                               + (copyOf ? QString() : QStringLiteral(" ORDER BY " OST_FOLDER_ORDER("m")));
        detail::Statement s = m_store->prepare(sql.toUtf8().constData());
        if (copyOf)
            s.bind(1, detail::CopyOfKeyOf(*copyOf)).bind(2, m_folderId);
        else
            s.bind(1, m_folderId);
        return s;
    };
    // The id is column 0, so the fields' own columns start at 1, in the order of the fields list.
    QStringList columns{QStringLiteral("m.id")};
    bool needBodies = false;
    std::vector<std::pair<QString, const Column*>> fields;  // name as written, column
    QStringList userNames;
    bool needRecipients = false;
    for (const QString& name : filter.names()) {
        const Column* c = builtIn(name);
        if (!c) {
            userNames.append(name.toLower());
            continue;
        }
        if (c->type == Column::Recipients) {
            needRecipients = true;
        } else {
            columns.append(QLatin1String(c->column));
            needBodies = needBodies || QLatin1String(c->column).startsWith(QLatin1String("b."));
        }
        fields.emplace_back(name.toLower(), c);
    }
    // The size before appending is the index the next column gets. For a filter on Subject, To and
    // one user property the columns are m.id, m.subject, m.recipients, m.properties, giving 2 here
    // and 3 for the properties.
    const int recipientsColumn = int(columns.size());
    if (needRecipients)
        columns.append(QStringLiteral("m.recipients"));
    const int propertiesColumn = int(columns.size());
    if (!userNames.isEmpty())
        columns.append(QStringLiteral("m.properties"));
    struct Row
    {
        // Parallel to fields: values[i] belongs to fields[i].
        std::vector<QVariant> values;
        // Indexed by recipient type 1 to 3; slot 0 stays empty.
        QStringList recipients[4];
        // Keyed by lower-case name, holding only properties the filter names.
        std::unordered_map<QString, QVariant> user;
    };
    std::unordered_map<int64_t, Row> rows;
    rows.reserve(copyOf ? 1 : ids.size());
    {
        // The left join keeps messages that have no body row. A body is looked up under content_id
        // when that is set, else under the message's own id.
        detail::Statement s = read(columns.join(u", "),
                                   needBodies ? QStringLiteral("LEFT JOIN bodies b ON b.message_id = coalesce(m.content_id, m.id)")
                                              : QString());
        if (!s) {
            m_store->raiseSqlError(QStringLiteral("The folder could not be read"));
            return out;
        }
        std::vector<std::shared_ptr<detail::RecipientData>> recipients;
        std::vector<std::shared_ptr<detail::UserPropertyData>> properties;
        while (s.step()) {
            Row& row = rows[s.int64(0)];
            int col = 1;
            for (const auto& [name, c] : fields) {
                QVariant v;
                switch (c->type) {
                case Column::Text: v = s.text(col++); break;
                case Column::Time: v = s.time(col++); break;
                case Column::Bool: v = s.int64(col++) != 0; break;
                case Column::Int: v = qint64(s.int64(col++)); break;
                // Recipients have no column of their own here, so col does not advance; the empty
                // value pushed below keeps values in step with fields.
                case Column::Recipients: break;
                }
                row.values.push_back(v);
            }
            if (needRecipients) {
                detail::DecodeRecipients(s.bytes(recipientsColumn), recipients);
                for (const auto& r : recipients)
                    if (r->type >= 1 && r->type <= 3)
                        row.recipients[r->type].append(r->name);
            }
            if (!userNames.isEmpty()) {
                detail::DecodeProperties(s.bytes(propertiesColumn), properties);
                for (const auto& p : properties) {
                    const QString key = p->name.toLower();
                    // When two properties differ only in the case of their names, the first one
                    // decoded counts.
                    if (userNames.contains(key) && !row.user.count(key))
                        row.user.emplace(key, p->value);
                }
            }
        }
    }
    // The items in the folder's order: the rows read, when they are few, else the folder's list.
    std::vector<int64_t> order;
    // The map has no order and the query was not limited to a restricted list, so ids outside this
    // collection are dropped and the rest sorted into folder order.
    if (copyOf) {
        for (const auto& [id, row] : rows)
            if (std::binary_search(ids.begin(), ids.end(), id))
                order.push_back(id);
        std::sort(order.begin(), order.end());
    }
    for (int64_t id : copyOf ? order : std::vector<int64_t>(ids.begin(), ids.end())) {
        // An id in the list for which the query gave no row is passed over.
        auto it = rows.find(id);
        if (it == rows.end())
            continue;
        const Row& row = it->second;
        // The filter asks back for each value by name. No value at all means the item lacks that
        // user property, which is distinct from holding an empty one.
        const bool hit = filter.matches([&](const QString& name) -> std::optional<QVariant> {
            const QString key = name.toLower();
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].first != key)
                    continue;
                const Column* c = fields[i].second;
                // Names of one type are joined into a single text, such as "Ann; Bob", and
                // compared as that.
                if (c->type == Column::Recipients)
                    return QVariant(row.recipients[c->recipientType].join(QStringLiteral("; ")));
                return row.values[i];
            }
            auto u = row.user.find(key);
            if (u == row.user.end())
                return std::nullopt;
            return u->second;
        });
        if (hit)
            out.push_back(id);
    }
    return out;
}

ItemPtr Items::Find(const QString& filter)
{
    // Old matches go first, so after a failed Find a call to FindNext gives null rather than a
    // result of the earlier filter.
    m_found.clear();
    m_foundPos = 0;
    if (!alive())
        return nullptr;
    detail::ItemFilter parsed;
    if (!parsed.parse(filter)) {
        Raise(Error::DispatchException, parsed.error());
        return nullptr;
    }
    m_found = matches(parsed);
    return FindNext();
}

// Walks the ids found by Find without testing the filter again, so an item changed since then is
// still returned.
ItemPtr Items::FindNext()
{
    if (m_foundPos >= m_found.size())
        return nullptr;
    return m_session->item(m_store, m_found[m_foundPos++]);
}

ItemsPtr Items::Restrict(const QString& filter) const
{
    if (!alive())
        return nullptr;
    detail::ItemFilter parsed;
    if (!parsed.parse(filter)) {
        Raise(Error::DispatchException, parsed.error());
        return nullptr;
    }
    // On a collection that is itself restricted, this searches only its fixed ids, so restrictions
    // narrow one another.
    std::vector<int64_t> ids = matches(parsed);
    auto result = std::make_shared<Items>(m_session, m_store, m_folderId);
    // The constructor makes a live collection and registers it with the session; this flag
    // switches it to the fixed list and makes isLive() false.
    result->m_fixed = true;
    result->m_fixedIds.assign(ids.begin(), ids.end());
    return result;
}

ItemPtr Items::Add(int32_t itemType)
{
    if (!alive())
        return nullptr;
    static const char* const classes[] = {"IPM.Note",     "IPM.Appointment", "IPM.Contact",  "IPM.Task",
                                          "IPM.Activity", "IPM.StickyNote",  "IPM.Post",     "IPM.DistList"};
    // The limits match the eight entries of classes, which itemType indexes directly; a new entry
    // needs a new upper limit.
    if (itemType < 0 || itemType > 7) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return nullptr;
    }
    auto data = std::make_shared<detail::ItemData>();
    data->session = m_session;
    data->store = m_store;
    data->folderId = m_folderId;
    data->messageClass = QString::fromLatin1(classes[itemType]);
    data->markNew();
    return m_session->wrap(data);
}

void Items::Remove(int32_t index)
{
    // Item() raises the error for a bad index, so null needs no handling here. In a live
    // collection the later items then move up by one, so removing several by position works from
    // the last to the first.
    ItemPtr item = Item(index);
    if (item)
        m_session->deleteItem(item->data(), true);
}

QString QuoteFilterValue(const QString& value)
{
    QString quoted = value;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled too: Say
    // "hi" becomes "Say ""hi""".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString QuoteFilterDate(const QDateTime& value)
{
    // The C locale keeps the text the same under any user's regional settings. A local time of
    // 22:05:00 on 15 January 2007 gives "1/15/2007 10:05:00 PM", quotes included.
    return QuoteFilterValue(QLocale::c().toString(value.toLocalTime(), QStringLiteral("M/d/yyyy h:mm:ss AP")));
}

}  // namespace Outlook
