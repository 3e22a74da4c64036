#include "platform/outlook/store/Store.h"

#include <algorithm>

#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/Rules.h"
#include "platform/outlook/Session.h"

namespace Outlook {

using detail::Raise;

namespace {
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
uint64_t Store::ChangeCount() const { return storeOpen(m_store) ? m_store->changeCount() : 0; }

std::vector<ItemPtr> Store::ReadItems(const MAPIFolderPtr& folder) const
{
    std::vector<ItemPtr> items;
    ReadItems({folder}, [&items](size_t, std::vector<ItemPtr> read) { items = std::move(read); });
    return items;
}

bool Store::ReadItems(const std::vector<MAPIFolderPtr>& folders,
                      const std::function<void(size_t, std::vector<ItemPtr>)>& each) const
{
    // Enough items a pass that a pass over the store costs little beside them, few enough that
    // holding them costs little memory.
    constexpr size_t kItemsAPass = 2048;
    if (!storeOpen(m_store))
        return false;
    std::vector<std::vector<std::shared_ptr<detail::ItemData>>> run;
    size_t first = 0, held = 0;
    auto readRun = [&]() {
        bool read = true;
        if (run.size() == 1) {
            read = m_store->readFolderItems(folders[first]->id(), run.front());
        } else if (held > 0) {
            std::vector<std::shared_ptr<detail::ItemData>> all;
            all.reserve(held);
            for (const auto& folderData : run)
                all.insert(all.end(), folderData.begin(), folderData.end());
            std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
            read = m_store->readStoreItems(all);
        }
        if (!read) {
            m_store->raiseSqlError(QStringLiteral("The folder could not be read"));
            return false;
        }
        for (size_t f = 0; f < run.size(); ++f) {
            std::vector<ItemPtr> items;
            items.reserve(run[f].size());
            for (const auto& d : run[f])
                items.push_back(m_session->wrap(d));
            each(first + f, std::move(items));
        }
        first += run.size();
        run.clear();
        held = 0;
        return true;
    };
    for (size_t f = 0; f < folders.size(); ++f) {
        const MAPIFolderPtr& folder = folders[f];
        if (!folder || folder->store() != m_store || !m_store->folder(folder->id())) {
            Raise(Error::ObjectNotFound, QStringLiteral("The folder is not in this store."));
            return false;
        }
        const auto* ids = m_store->messages(folder->id());
        if (!ids)
            return false;
        if (!run.empty() && held + ids->size() > kItemsAPass && !readRun())
            return false;
        auto& data = run.emplace_back();
        data.reserve(ids->size());
        for (int64_t id : *ids)
            data.push_back(m_session->itemData(m_store, id));
        held += ids->size();
    }
    return run.empty() || readRun();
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
    if (index.typeId() == QMetaType::QString) {
        for (const auto& s : stores)
            if (s->displayName().compare(index.toString(), Qt::CaseInsensitive) == 0)
                return std::make_shared<Store>(m_session, s);
        Raise(Error::ObjectNotFound, QStringLiteral("The operation failed. An object could not be found."));
        return nullptr;
    }
    bool ok = false;
    const int i = index.toInt(&ok);
    if (!ok || i < 1 || i > int(stores.size())) {
        Raise(Error::DispatchException, QStringLiteral("Array index out of bounds."));
        return nullptr;
    }
    return std::make_shared<Store>(m_session, stores[size_t(i - 1)]);
}

}  // namespace Outlook
