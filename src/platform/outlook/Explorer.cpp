/*
 * Holds what one explorer window shows, a folder and the items selected in it, and tells listeners
 * of changes through signals. State is changed before a signal goes out, so a slot that asks back
 * gets the new state.
 */
#include "platform/outlook/Explorer.h"

#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/Session.h"

namespace Outlook {

// Indexes start at 1: with three items, 1 to 3 are valid and 0 or 4 raise the error.
ItemPtr Selection::Item(int32_t index) const
{
    if (index < 1 || index > Count()) {
        detail::Raise(Error::DispatchException, QStringLiteral("Array index out of bounds."));
        return nullptr;
    }
    return m_items.at(index - 1);
}

Explorer::Explorer(const std::shared_ptr<detail::Session>& session, const MAPIFolderPtr& folder)
    : m_session(session), m_folder(folder)
{
}

MAPIFolderPtr Explorer::CurrentFolder() const { return m_folder; }

void Explorer::SetCurrentFolder(const MAPIFolderPtr& folder)
{
    if (!folder || !folder->alive())
        return;
    if (m_folder && m_folder->IsSameAs(folder))
        return;
    m_folder = folder;
    // The old selection belongs to the folder just left.
    m_selection.clear();
    emit FolderSwitch();
    emit SelectionChange();
}

SelectionPtr Explorer::Selection() const
{
    // Items moved or deleted since they were selected are no longer selected.
    QList<ItemPtr> items;
    for (const ItemPtr& item : m_selection)
        if (item && !item->data()->gone)
            items.append(item);
    return std::make_shared<Outlook::Selection>(items);
}

void Explorer::SetSelection(const QList<ItemPtr>& items)
{
    m_selection = items;
    emit SelectionChange();
}

QString Explorer::Caption() const
{
    const QString name = m_folder ? m_folder->Name() : QString();
    return name.isEmpty() ? QStringLiteral("Mail") : name + QStringLiteral(" - Mail");
}

void Explorer::Close()
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls Close() again returns at once.
    m_closed = true;
    emit ExplorerClose();
}

}  // namespace Outlook
