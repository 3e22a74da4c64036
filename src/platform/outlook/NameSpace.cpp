/*
 * Turns calls on a profile into work on one shared session and hands the results back as handles.
 * Calls that need a live connection go through guard() first, which raises the error itself, so
 * that they only have to return an empty result. Lookups by identifier take the EntryID apart,
 * find the store by its uid and then the row in it. Changes to the list of stores or to the user
 * end by saving the profile.
 */
#include "platform/outlook/NameSpace.h"

#include <QGuiApplication>

#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/Session.h"
#include "platform/outlook/store/Store.h"

namespace Outlook {

using detail::Raise;

namespace {

// Raise notes the error and comes back, so a caller still has to return its own empty result.
void raiseNotFound()
{
    Raise(Error::ObjectNotFound, QStringLiteral("The operation failed. An object could not be found."));
}

// An EntryID is the store's 32 hex digits, a kind (01 folder, 02 item) and the row id in hex.
bool parseEntryId(const QString& entryId, QStringView& uid, int& kind, int64_t& id)
{
    // 32 digits of uid, 2 of kind and 16 of row id make 50.
    if (entryId.size() != 50)
        return false;
    bool ok1 = false, ok2 = false;
    const QStringView text(entryId);
    // The view points into entryId's text, so uid may be used only while the caller's string
    // lives.
    uid = text.left(32);
    kind = text.mid(32, 2).toInt(&ok1, 16);
    // Sixteen hex digits can exceed a signed 64-bit number; such an id turns negative in the cast
    // and is refused below. The digits 000000000000002A give row 42.
    id = int64_t(text.mid(34).toULongLong(&ok2, 16));
    return ok1 && ok2 && id > 0;
}

}  // namespace

NameSpace::NameSpace(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<bool>& connected)
    : m_session(session), m_connected(connected)
{
}

bool NameSpace::guard() const
{
    // Without a flag the session alone decides; with one, a disconnect noted elsewhere reaches
    // each namespace that shares the flag.
    if (m_session && (!m_connected || *m_connected))
        return true;
    Raise(Error::NotConnected, Err::StandardDescription(Err::RemoteServerUnavailable));
    return false;
}

Application* NameSpace::GetApplication() const
{
    if (!guard())
        return nullptr;
    return m_session->runningReference();
}

NameSpacePtr NameSpace::Session() const
{
    if (!guard())
        return nullptr;
    return std::make_shared<NameSpace>(m_session, m_connected);
}

FoldersPtr NameSpace::Folders() const
{
    if (!guard())
        return nullptr;
    return std::make_shared<Outlook::Folders>(m_session, nullptr, 0);
}

StoresPtr NameSpace::Stores() const
{
    if (!guard())
        return nullptr;
    return std::make_shared<Outlook::Stores>(m_session);
}

StorePtr NameSpace::DefaultStore() const
{
    if (!guard())
        return nullptr;
    auto store = m_session->defaultStore();
    if (!store) {
        raiseNotFound();
        return nullptr;
    }
    return std::make_shared<Store>(m_session, store);
}

MAPIFolderPtr NameSpace::GetDefaultFolder(int32_t folderType) const
{
    if (!guard())
        return nullptr;
    auto store = m_session->defaultStore();
    const detail::FolderRec* rec = store ? store->special(folderType) : nullptr;
    if (!rec || folderType == 0) {
        raiseNotFound();
        return nullptr;
    }
    return m_session->folder(store, rec->id);
}

ItemPtr NameSpace::GetItemFromID(const QString& entryID, const QString& storeID) const
{
    if (!guard())
        return nullptr;
    QStringView uid;
    int kind = 0;
    int64_t id = 0;
    // The conditional binds more loosely than &&, so a malformed EntryID or a folder's kind 1
    // gives no store and ends as not found.
    auto store = parseEntryId(entryID, uid, kind, id) && kind == 2 ? m_session->storeByUid(uid) : nullptr;
    if (store && !storeID.isEmpty() && storeID.compare(store->uid, Qt::CaseInsensitive) != 0)
        store.reset();
    if (store) {
        // A record already loaded is wrapped without a read; one not yet loaded is read first, and
        // one marked gone is refused without asking the store.
        auto data = m_session->itemData(store, id);
        if (data->loaded && !data->gone)
            return m_session->wrap(data);
        if (!data->gone && store->readCore(*data))
            return m_session->wrap(data);
    }
    raiseNotFound();
    return nullptr;
}

MAPIFolderPtr NameSpace::GetFolderFromID(const QString& entryID, const QString& storeID) const
{
    if (!guard())
        return nullptr;
    QStringView uid;
    int kind = 0;
    int64_t id = 0;
    auto store = parseEntryId(entryID, uid, kind, id) && kind == 1 ? m_session->storeByUid(uid) : nullptr;
    // The store is asked for the row first, so that an id it lacks raises instead of giving a
    // handle.
    if (store && (storeID.isEmpty() || storeID.compare(store->uid, Qt::CaseInsensitive) == 0) && store->folder(id))
        return m_session->folder(store, id);
    raiseNotFound();
    return nullptr;
}

uint64_t NameSpace::FolderTreeStamp() const
{
    // Repeats the test of guard() because guard() would raise, and a caller that polls the stamp
    // must not disturb the current error.
    return m_session && (!m_connected || *m_connected) ? detail::FolderTreeStamp() : 0;
}

MAPIFolderPtr NameSpace::PickFolder() const
{
    if (!guard())
        return nullptr;
    if (m_session->pickFolder)
        return m_session->pickFolder();
    return detail::ShowFolderPicker(m_session);
}

void NameSpace::SetPickFolderHandler(std::function<MAPIFolderPtr()> handler)
{
    // The handler lives in the session, so it answers for each namespace on it; an empty function
    // brings the dialog back.
    if (m_session)
        m_session->pickFolder = std::move(handler);
}

void NameSpace::AddStore(const QString& path, const QString& displayName)
{
    if (!guard())
        return;
    if (path.trimmed().isEmpty()) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return;
    }
    // A file already open leaves the count unchanged, so only a store that was really added
    // rewrites the profile.
    const size_t before = m_session->stores.size();
    if (m_session->addStore(path, displayName, false) && m_session->stores.size() != before)
        m_session->saveProfile();
}

void NameSpace::RemoveStore(const MAPIFolderPtr& topFolder)
{
    if (!guard())
        return;
    if (!topFolder || !topFolder->alive())
        return;
    auto store = topFolder->store();
    if (!topFolder->IsTopFolder()) {
        Raise(Error::InvalidParameter, QStringLiteral("Only the top folder of a store can be removed."));
        return;
    }
    if (store == m_session->defaultStore()) {
        Raise(Error::OperationFailed, QStringLiteral("The default store cannot be removed."));
        return;
    }
    // The store leaves the list before the profile is saved, or the profile would go on naming it.
    auto& stores = m_session->stores;
    stores.erase(std::remove(stores.begin(), stores.end(), store), stores.end());
    detail::FolderTreeChanged();
    store->close();
    m_session->saveProfile();
}

QString NameSpace::CurrentProfileName() const
{
    if (!guard())
        return {};
    return m_session->profileName;
}

RecipientPtr NameSpace::CurrentUser() const
{
    if (!guard())
        return nullptr;
    // The recipient is made from the session's values at this moment; value(0) gives an empty
    // address when the user has none.
    auto data = std::make_shared<detail::RecipientData>();
    data->name = m_session->userName;
    data->address = m_session->addresses.value(0);
    data->type = olOriginator;
    return std::make_shared<Recipient>(nullptr, data);
}

QStringList NameSpace::StoresNotOpened() const
{
    if (!guard())
        return {};
    return m_session->storesNotOpened;
}

QStringList NameSpace::AccountAddresses() const
{
    if (!guard())
        return {};
    return m_session->addresses;
}

void NameSpace::SetCurrentUser(const QString& name, const QStringList& addresses)
{
    if (!guard())
        return;
    m_session->userName = name;
    m_session->addresses = addresses;
    m_session->saveProfile();
}

std::unique_ptr<MailDelivery> NameSpace::StartDelivery(const QString& path, const MAPIFolderPtr& folder)
{
    if (!guard())
        return std::make_unique<MailDelivery>();
    return detail::StartDelivery(m_session, path, folder);
}

void NameSpace::HoldWrites()
{
    if (guard())
        m_session->holdWrites();
}

bool NameSpace::WriteHeld()
{
    // Not guarded, so that a hold begun before a disconnect can still be ended; without a session
    // nothing was held.
    return m_session ? m_session->writeHeld() : true;
}

bool NameSpace::SyncStores()
{
    return guard() && m_session->syncStores();
}

void NameSpace::InjectFailure(FailOp op, int32_t number, const QString& description, int32_t times)
{
    if (m_session)
        m_session->failures[op] = {number, description, times};
}

void NameSpace::ClearInjectedFailures()
{
    if (m_session)
        m_session->failures.clear();
}

}  // namespace Outlook
