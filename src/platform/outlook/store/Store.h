#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "platform/outlook/OutlookTypes.h"
#include "platform/outlook/Rules.h"

namespace Outlook {
namespace detail {
struct Session;
struct StoreData;
}

// One mail store of the profile (one SQLite file). A store that has been removed from the profile
// answers every member with ObjectNotFound.
class Store
{
public:
    Store(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::StoreData>& store);

    int32_t Class() const { return olStore; }
    QString DisplayName() const;  // the top folder's name
    QString StoreID() const;
    QString FilePath() const;
    bool IsDataFileStore() const { return true; }
    MAPIFolderPtr GetRootFolder() const;
    // The client's own rules of this store; null (with the error set) when they cannot be read.
    RulesPtr GetRules() const;
    // A count that advances with every write to the store (items, folders, properties); equal
    // counts mean nothing in the store changed. Reading it costs the same however large the store.
    uint64_t ChangeCount() const;
    // The items of one of the store's folders, in the folder's order, their rows and user
    // properties read in one pass over the folder rather than one read for every item. Empty,
    // with the error set, when the folder is not the store's or cannot be read.
    std::vector<ItemPtr> ReadItems(const MAPIFolderPtr& folder) const;
    // The items of several of the store's folders, read in one pass over the store a part of a
    // few thousand items at a time, and handed to each a part at a time with the folder's place
    // in the list: a folder's parts come in the folder's order, and a folder without items gets
    // none. Only a part's items are held at a time. False, with the error set, as for one folder.
    bool ReadItems(const std::vector<MAPIFolderPtr>& folders,
                   const std::function<void(size_t, std::vector<ItemPtr>)>& each) const;

    std::shared_ptr<detail::StoreData> data() const { return m_store; }

private:
    // True for a folder of this store; else false, with the error set.
    bool isOwnFolder(const MAPIFolderPtr& folder) const;

    std::shared_ptr<detail::Session> m_session;
    std::shared_ptr<detail::StoreData> m_store;
};

// The profile's stores, in the profile's order (the default store first).
class Stores
{
public:
    explicit Stores(const std::shared_ptr<detail::Session>& session);

    int32_t Class() const { return olStores; }
    int32_t Count() const;
    // By 1-based position (an integer) or by display name (a text, without regard to case).
    StorePtr Item(const QVariant& index) const;

private:
    std::shared_ptr<detail::Session> m_session;
};

}  // namespace Outlook
