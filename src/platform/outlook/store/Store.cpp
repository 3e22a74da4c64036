/*
 * Gives callers handles on the session's mail stores: a handle shares the store's data and holds
 * no copy of it. Calls that read a store first check that it is still open, and otherwise raise an
 * error and return an empty value. Item reads collect ids from the folders, get a data record for
 * each from the session, fill the records with one query, and only then wrap them for the caller.
 */
#include "platform/outlook/store/Store.h"

#include <algorithm>
#include <map>

#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/Rules.h"
#include "platform/outlook/Session.h"

namespace Outlook {

using detail::Raise;

namespace {
// A handle can outlive the closing of its store: the shared data stays alive with its open flag
// cleared, so the pointer alone proves nothing.
bool storeOpen(const std::shared_ptr<detail::StoreData>& store)
{
    if (store && store->open)
        return true;
    Raise(Error::ObjectNotFound, QStringLiteral("The store is no longer open."));
    return false;
}
}  // namespace

Store::Store(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::StoreData>& store)
    : m_session(session), m_store(store)
{
}

QString Store::DisplayName() const { return storeOpen(m_store) ? m_store->displayName() : QString(); }
QString Store::StoreID() const { return storeOpen(m_store) ? m_store->uid : QString(); }
QString Store::FilePath() const { return storeOpen(m_store) ? m_store->path : QString(); }
// Zero is also the count of a connection that has written nothing, so only the raised error tells
// a closed store. Counts start again with each opening and compare only within one.
uint64_t Store::ChangeCount() const { return storeOpen(m_store) ? m_store->changeCount() : 0; }

std::vector<ItemPtr> Store::ReadItems(const MAPIFolderPtr& folder) const
{
    std::vector<ItemPtr> items;
    if (!storeOpen(m_store) || !isOwnFolder(folder))
        return items;
    const auto* ids = m_store->messages(folder->id());
    if (!ids)
        return items;
    std::vector<std::shared_ptr<detail::ItemData>> data;
    data.reserve(ids->size());
    for (int64_t id : *ids)
        data.push_back(m_session->itemData(m_store, id));
    // An empty folder needs no query. On failure nothing has been wrapped yet, so no half-read
    // item gets out.
    if (!data.empty() && !m_store->readFolderItems(folder->id(), data)) {
        m_store->raiseSqlError(QStringLiteral("The folder could not be read"));
        return items;
    }
    items.reserve(data.size());
    for (const auto& d : data)
        items.push_back(m_session->wrap(d));
    return items;
}

bool Store::ReadItems(const std::vector<MAPIFolderPtr>& folders,
                      const std::function<void(size_t, std::vector<ItemPtr>)>& each) const
{
    // Enough items a part that its queries cost little beside them, few enough that holding them
    // costs little memory.
    constexpr size_t kItemsAPart = 2048;
    if (!storeOpen(m_store))
        return false;
    // Every item asked for, with its folder's place in the list, in the order of the store.
    std::vector<std::pair<int64_t, size_t>> all;
    // Every folder is checked before the first part is read, so a wrong one fails the call before
    // anything is handed over.
    for (size_t f = 0; f < folders.size(); ++f) {
        if (!isOwnFolder(folders[f]))
            return false;
        const auto* ids = m_store->messages(folders[f]->id());
        if (!ids)
            return false;
        for (int64_t id : *ids)
            all.emplace_back(id, f);
    }
    // Pairs compare by id first, so items of different folders mix here, and each folder's items
    // come out by rising id.
    std::sort(all.begin(), all.end());
    // A part spans a range of ids that no other part overlaps: the parts read the store once.
    for (size_t first = 0; first < all.size(); first += kItemsAPart) {
        // With 5000 items the parts start at 0, 2048 and 4096, and the last holds 904.
        const size_t end = std::min(all.size(), first + kItemsAPart);
        std::vector<std::shared_ptr<detail::ItemData>> data;
        data.reserve(end - first);
        for (size_t i = first; i < end; ++i)
            data.push_back(m_session->itemData(m_store, all[i].first));
        // Parts handed over before a failure are not taken back: on false the caller may already
        // hold some of the items.
        if (!m_store->readStoreItems(data)) {
            m_store->raiseSqlError(QStringLiteral("The folder could not be read"));
            return false;
        }
        // Only folders with items in this part get an entry, so the callback never receives an
        // empty list.
        std::map<size_t, std::vector<ItemPtr>> byFolder;
        for (size_t i = first; i < end; ++i)
            byFolder[all[i].second].push_back(m_session->wrap(data[i - first]));
        for (auto& [f, items] : byFolder)
            each(f, std::move(items));
    }
    return true;
}

// Call storeOpen() first: closing leaves the folder records in place, so this check alone would
// pass on a closed store. The lookup by id catches a folder handle whose folder has since been
// removed.
bool Store::isOwnFolder(const MAPIFolderPtr& folder) const
{
    if (folder && folder->store() == m_store && m_store->folder(folder->id()))
        return true;
    Raise(Error::ObjectNotFound, QStringLiteral("The folder is not in this store."));
    return false;
}

MAPIFolderPtr Store::GetRootFolder() const
{
    if (!storeOpen(m_store))
        return nullptr;
    return m_session->folder(m_store, m_store->rootId);
}

RulesPtr Store::GetRules() const
{
    if (!m_store || !m_store->open) {
        Raise(Error::ObjectNotFound, QStringLiteral("The store is no longer open."));
        return nullptr;
    }
    // A store with no saved rules is no error: the new object is returned as built.
    auto rules = std::make_shared<Rules>(m_store);
    detail::Statement s = m_store->prepare("SELECT value FROM store_info WHERE key = 'rules'");
    if (s && s.step()) {
        QString error;
        if (!RulesFromJson(s.text(0).toUtf8(), rules->m_rules, &error)) {
            Raise(Error::OperationFailed, QStringLiteral("The rules of this store cannot be read: ") + error);
            return nullptr;
        }
    }
    return rules;
}

Stores::Stores(const std::shared_ptr<detail::Session>& session) : m_session(session) {}

int32_t Stores::Count() const { return int32_t(m_session->stores.size()); }

StorePtr Stores::Item(const QVariant& index) const
{
    const auto& stores = m_session->stores;
    // The type is tested before any conversion, so the text "2" is looked up as a name, not a
    // position. Of stores with equal names the first wins.
    if (index.typeId() == QMetaType::QString) {
        for (const auto& s : stores)
            if (s->displayName().compare(index.toString(), Qt::CaseInsensitive) == 0)
                return std::make_shared<Store>(m_session, s);
        Raise(Error::ObjectNotFound, QStringLiteral("The operation failed. An object could not be found."));
        return nullptr;
    }
    bool ok = false;
    const int i = index.toInt(&ok);
    // With three stores, 1 to 3 are valid and 3 reads element 2; 0, 4 and values that do not
    // convert raise the error.
    if (!ok || i < 1 || i > int(stores.size())) {
        Raise(Error::DispatchException, QStringLiteral("Array index out of bounds."));
        return nullptr;
    }
    return std::make_shared<Store>(m_session, stores[size_t(i - 1)]);
}

}  // namespace Outlook
