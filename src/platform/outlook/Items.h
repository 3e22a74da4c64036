#pragma once
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <set>
#include <vector>

#include "platform/outlook/OutlookTypes.h"

namespace Outlook {
namespace detail {
struct Session;
struct StoreData;
class ItemFilter;
}

// The items of a folder, 1-based, in arrival order: an item delivered, saved, copied or moved into
// the folder comes last. Count and Item(i) read a cached list of the folder's items, so walking a
// large folder costs one small query per item touched.
//
// Events (Qt signals) reach every Items object of the folder that is still held: ItemAdd when an
// item arrives, ItemChange when one is saved, ItemRemove when one leaves. A collection made by
// Restrict is a fixed list taken when it was made and raises no events.
class Items : public QObject
{
    Q_OBJECT

public:
    Items(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::StoreData>& store,
          int64_t folderId);
    ~Items() override;

    int32_t Class() const { return olItems; }
    MAPIFolderPtr Parent() const;

    int32_t Count() const;
    // The item at a 1-based position; out of range raises DispatchException and gives null.
    ItemPtr Item(int32_t index) const;
    // By position (a number) or by subject (a text: the first item whose Subject equals it,
    // without regard to case; none raises ObjectNotFound).
    ItemPtr Item(const QVariant& index) const;
    // The EntryIDs of the items in their order (element 0 is item 1), read without loading any
    // item; empty for a collection whose folder is gone.
    QStringList EntryIDs() const;
    // The 1-based position of the first of the first upTo items whose EntryID is one of entryIDs;
    // 0 when none is. Reads no item and formats no EntryID, so that asking costs little however
    // large the folder.
    int32_t FirstPositionOf(const QSet<QString>& entryIDs, int32_t upTo) const;
    // The same for EntryIDs kept in their text order, as the items give them: walks them in that
    // order and looks each up in the folder's order, so that asking costs the log of the folder's
    // size for each EntryID up to the first one in the folder, however many follow.
    int32_t FirstPositionOfSorted(const std::set<QString>& entryIDs, int32_t upTo) const;

    // Walking the collection; each returns null past either end.
    ItemPtr GetFirst();
    ItemPtr GetNext();
    ItemPtr GetLast();
    ItemPtr GetPrevious();

    // Filters, such as: [Subject] = "a ""quoted"" word"   [Ost-SpamCorpusGood]<>3
    //   [ReceivedTime] >= '1/15/2007 10:00 AM' AND NOT ([UnRead] = True OR [Importance] > 1)
    // A name in brackets is a property of the item (Subject, Body, HTMLBody, SenderName,
    // SenderEmailAddress, To, CC, BCC, ReceivedTime, SentOn, CreationTime, LastModificationTime,
    // UnRead, Importance, FlagStatus, ReadReceiptRequested, Size, MessageClass) or else a user
    // property by name. A value is a text in double quotes (a double quote inside doubled) or in
    // single quotes (a single quote inside doubled), a number, or True/False. Texts compare
    // without regard to case; dates compare to the minute unless the value gives seconds. An item
    // without the user property matches only "= ''" (and "<>" anything but the empty text).
    // A filter that cannot be parsed raises DispatchException ("Cannot parse condition...").
    ItemPtr Find(const QString& filter);  // null when nothing matches (no error)
    ItemPtr FindNext();                    // the next match after the last Find/FindNext
    ItemsPtr Restrict(const QString& filter) const;

    // A new unsaved item whose Save() puts it in this folder.
    ItemPtr Add(int32_t itemType = olMailItem);
    // Deletes the item at that position for good.
    void Remove(int32_t index);

    // Internal.
    const std::shared_ptr<detail::StoreData>& store() const { return m_store; }
    int64_t folderId() const { return m_folderId; }
    bool isLive() const { return !m_fixed; }

signals:
    void ItemAdd(Outlook::ItemPtr item);
    void ItemChange(Outlook::ItemPtr item);
    void ItemRemove();

private:
    friend struct detail::Session;
    bool alive() const;
    const detail::MessageIds* list() const;
    ItemPtr itemAt(int32_t position) const;  // 1-based
    std::vector<int64_t> matches(const detail::ItemFilter& filter) const;
    // The message id an EntryID of this store names; false for another store's or kind's.
    bool messageIdOf(const QString& entryID, int64_t* id) const;

    std::shared_ptr<detail::Session> m_session;
    std::shared_ptr<detail::StoreData> m_store;
    int64_t m_folderId;
    bool m_fixed = false;
    detail::MessageIds m_fixedIds;
    int32_t m_cursor = 0;
    std::vector<int64_t> m_found;
    size_t m_foundPos = 0;
};

// Quotes a value for a filter by the filter's own rule: in double quotes, each double quote
// inside doubled. [Subject] = + QuoteFilterValue(subject) finds that subject whatever it holds.
QString QuoteFilterValue(const QString& value);
// A date as a quoted filter value ("1/15/2007 10:05:00 AM"), read back to the second.
QString QuoteFilterDate(const QDateTime& value);

}  // namespace Outlook
