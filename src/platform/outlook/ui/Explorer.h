#pragma once
#include <QList>
#include <QObject>

#include "platform/outlook/OutlookTypes.h"

namespace Outlook {
namespace detail {
struct Session;
struct StoreData;
struct ItemData;
}
class CommandBars;

// The items selected in an explorer, fixed when taken.
class Selection
{
public:
    explicit Selection(const QList<ItemPtr>& items) : m_items(items) {}

    int32_t Class() const { return olSelection; }
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    ItemPtr Item(int32_t index) const;  // 1-based; out of range raises DispatchException

private:
    QList<ItemPtr> m_items;
};

// An explorer window of the client: the folder it shows and the items selected in it. The
// stand-in client (or a test) changes both through SetCurrentFolder and SetSelection, which raise
// the events as the user's clicks would.
class Explorer : public QObject
{
    Q_OBJECT

public:
    Explorer(const std::shared_ptr<detail::Session>& session, const MAPIFolderPtr& folder);

    int32_t Class() const { return olExplorer; }
    MAPIFolderPtr CurrentFolder() const;
    // Shows another folder: raises FolderSwitch; the selection is emptied (SelectionChange).
    void SetCurrentFolder(const MAPIFolderPtr& folder);
    SelectionPtr Selection() const;
    // Selects items of the current folder: raises SelectionChange.
    void SetSelection(const QList<ItemPtr>& items);
    // Called when an item left a folder (moved or deleted): when it was selected, it is selected
    // no longer and SelectionChange follows, once control is back in the event loop (one event
    // for any number of items leaving at once), as the client's own events come.
    void ItemLeft();
    QString Caption() const;
    // The explorer's menu bar and toolbars (CommandBars.h), made on first use.
    std::shared_ptr<Outlook::CommandBars> CommandBars() const;
    void Close();
    bool IsClosed() const { return m_closed; }

signals:
    void FolderSwitch();
    void SelectionChange();
    void ExplorerClose();  // raised when the explorer closes

private:
    // The profile owns its explorers, so an explorer keeps no strong reference to the profile.
    std::weak_ptr<detail::Session> m_session;
    std::shared_ptr<detail::StoreData> m_store;
    int64_t m_folderId = 0;
    std::vector<std::shared_ptr<detail::ItemData>> m_selection;
    bool m_closed = false;
    bool m_selectionChangePending = false;
    mutable std::shared_ptr<Outlook::CommandBars> m_commandBars;
};

// The open explorer windows, oldest first.
class Explorers
{
public:
    explicit Explorers(const std::shared_ptr<detail::Session>& session) : m_session(session) {}

    int32_t Count() const;
    ExplorerPtr Item(int32_t index) const;  // 1-based; out of range raises DispatchException
    // Opens an explorer on a folder (null: the Inbox); it becomes the active one.
    ExplorerPtr Add(const MAPIFolderPtr& folder = {});

private:
    std::shared_ptr<detail::Session> m_session;
};

}  // namespace Outlook
