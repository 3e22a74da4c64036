/*
 * Keeps what an explorer window shows as a store, a folder id and a list of item records, and
 * turns these into folder and item handles only when asked. The session is held weakly, so once it
 * is gone the current folder is null and the selection empty. Setters change the state before they
 * emit, so handlers read the new values. The Explorers collection is a view of the session's list
 * that skips closed windows.
 */
#include "platform/outlook/ui/Explorer.h"

#include <algorithm>

#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/Session.h"

namespace Outlook {

ItemPtr Selection::Item(int32_t index) const
{
    if (index < 1 || index > Count()) {
        detail::Raise(Error::DispatchException, QStringLiteral("Array index out of bounds."));
        return nullptr;
    }
    return m_items.at(index - 1);
}

Explorer::Explorer(const std::shared_ptr<detail::Session>& session, const MAPIFolderPtr& folder)
    : m_session(session)
{
    // Without a folder the store stays null, and CurrentFolder then returns null.
    if (folder) {
        m_store = folder->store();
        m_folderId = folder->id();
    }
}

MAPIFolderPtr Explorer::CurrentFolder() const
{
    auto session = m_session.lock();
    if (!session || !m_store)
        return nullptr;
    return session->folder(m_store, m_folderId);
}

void Explorer::SetCurrentFolder(const MAPIFolderPtr& folder)
{
    if (!folder || !folder->alive())
        return;
    if (folder->store() == m_store && folder->id() == m_folderId)
        return;
    m_store = folder->store();
    m_folderId = folder->id();
    // Emptied before either signal, so a FolderSwitch handler cannot see items of the previous
    // folder. SelectionChange follows even if nothing was selected.
    m_selection.clear();
    emit FolderSwitch();
    emit SelectionChange();
}

SelectionPtr Explorer::Selection() const
{
    // Items moved or deleted since they were selected are no longer selected.
    QList<ItemPtr> items;
    if (auto session = m_session.lock())
        for (const auto& data : m_selection)
            if (!data->gone)
                items.append(session->wrap(data));
    return std::make_shared<Outlook::Selection>(items);
}

void Explorer::SetSelection(const QList<ItemPtr>& items)
{
    m_selection.clear();
    for (const ItemPtr& item : items)
        if (item)
            m_selection.push_back(item->data());
    emit SelectionChange();
}

void Explorer::ItemLeft()
{
    // Relies on the item's gone flag being set before this call; an unselected item leaving
    // changes nothing here.
    const auto gone = std::remove_if(m_selection.begin(), m_selection.end(), [](const auto& data) { return data->gone; });
    if (gone == m_selection.end())
        return;
    m_selection.erase(gone, m_selection.end());
    if (m_selectionChangePending)
        return;
    m_selectionChangePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before emitting, so an item that leaves during a handler queues a new event.
            // With this as context, Qt drops the queued call if the explorer is destroyed first.
            m_selectionChangePending = false;
            emit SelectionChange();
        },
        Qt::QueuedConnection);
}

QString Explorer::Caption() const
{
    MAPIFolderPtr folder = CurrentFolder();
    const QString name = folder ? folder->Name() : QString();
    return name.isEmpty() ? QStringLiteral("Mail") : name + QStringLiteral(" - Mail");
}

std::shared_ptr<Outlook::CommandBars> Explorer::CommandBars() const
{
    if (!m_commandBars)
        m_commandBars = Outlook::CommandBars::Create();
    return m_commandBars;
}

void Explorer::Close()
{
    if (m_closed)
        return;
    // Set before the signal, so a handler that calls Close again returns at once and ExplorerClose
    // is raised once.
    m_closed = true;
    emit ExplorerClose();
}

namespace {
// Positions count open windows only: with the first of three closed, index 1 gives the second.
std::vector<ExplorerPtr> openExplorers(detail::Session& session)
{
    std::vector<ExplorerPtr> out;
    for (const auto& e : session.explorers)
        if (!e->IsClosed())
            out.push_back(e);
    return out;
}
}  // namespace

int32_t Explorers::Count() const { return int32_t(openExplorers(*m_session).size()); }

ExplorerPtr Explorers::Item(int32_t index) const
{
    const auto list = openExplorers(*m_session);
    if (index < 1 || index > int32_t(list.size())) {
        detail::Raise(Error::DispatchException, QStringLiteral("Array index out of bounds."));
        return nullptr;
    }
    return list[size_t(index - 1)];
}

ExplorerPtr Explorers::Add(const MAPIFolderPtr& folder)
{
    MAPIFolderPtr shown = folder;
    if (!shown) {
        auto store = m_session->defaultStore();
        const detail::FolderRec* inbox = store ? store->special(olFolderInbox) : nullptr;
        // With no default store or no Inbox, the explorer still opens, showing no folder.
        if (inbox)
            shown = m_session->folder(store, inbox->id);
    }
    auto explorer = std::make_shared<Explorer>(m_session, shown);
    auto& list = m_session->explorers;
    // Closed explorers stay in the session's list until the next Add drops them here; callers may
    // still hold their own handles.
    list.erase(std::remove_if(list.begin(), list.end(), [](const ExplorerPtr& e) { return e->IsClosed(); }),
               list.end());
    list.push_back(explorer);
    return explorer;
}

}  // namespace Outlook
