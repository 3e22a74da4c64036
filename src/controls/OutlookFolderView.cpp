/*
 * Shows the folders of a clsFolderCache in a tree view that fills the control. BuildFolderTree
 * reads the cache's rows, adds an item for each folder it can place, with the folder's ID as item
 * data, and records handle and path in two maps that SelectFolder and the path getters use. The
 * tree reports to its parent window, so the control hooks its own window; Message picks out the
 * tree's notifications and OnNotify turns them into signals. When the cache reports a change, the
 * last build is repeated. After Kill there is no tree, and the methods that can still be called
 * test for that.
 */
#include "controls/OutlookFolderView.h"

#include <QResizeEvent>

#include "controls/clsOutlookIcons.h"
#include "controls/modWvDeclares.h"
#include "core/ErrorTrap.h"
#include "platform/err/Err.h"
#include "platform/jet/Recordset.h"
#include "platform/win/Win32Gdi.h"
#include "store/clsFolderCache.h"

namespace {

constexpr uint32_t kTreeStyle = Win::WS_CHILD | Win::WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                TVS_SHOWSELALWAYS;  // 0x50000027

void Detail(const QString& text)
{
    LogLine(text, 4);
}

}  // namespace

OutlookFolderView::OutlookFolderView(QWidget* parent) : ActiveXControl(parent)
{
    Err::Attempt attempt;
    setObjectName(QStringLiteral("OutlookFolderView"));
    m_tree = std::make_unique<CTreeViewCtl>();
    m_tree->Create(0, 0, width(), height(), Win::HandleOf(this), kTreeStyle, Win::WS_EX_CLIENTEDGE);
    // Without an icons object the tree simply gets no image list.
    if (clsOutlookIcons* icons = OutlookIcons())
        m_tree->SetImageList(icons->ImageList().hImageList(), 0);
    m_tree->SetBkColor(Win::RGB(255, 255, 255));
    // This item is in neither map, so asking for its path gives an empty string. It stays until
    // ClearItems runs, which needs a cache.
    m_tree->AddItem(0, QStringLiteral("Outlook Folder View"), kPlaceholderIcon, kPlaceholderIcon);
    // Hooked last, so that nothing the tree sends while it is being set up reaches Message.
    Subclass(Win::HandleOf(this), this, QStringLiteral("OutlookFolderView"));
}

OutlookFolderView::~OutlookFolderView()
{
    Kill();
}

// ---- Properties ----

void OutlookFolderView::SetBackColor(uint32_t colour)
{
    m_backColor = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Win::OleColor(colour));
    setPalette(palette);
    NotifyPropertyChanged(QStringLiteral("BackColor"));
}

void OutlookFolderView::SetForeColor(uint32_t colour)
{
    m_foreColor = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Win::OleColor(colour));
    setPalette(palette);
    NotifyPropertyChanged(QStringLiteral("ForeColor"));
}

void OutlookFolderView::SetEnabledFlag(bool enabled)
{
    m_enabled = enabled;
    NotifyPropertyChanged(QStringLiteral("Enabled"));
}

void OutlookFolderView::SetFont(const QFont& newFont)
{
    setFont(newFont);
    if (m_tree)
        m_tree->SetFontName(newFont.family());
    NotifyPropertyChanged(QStringLiteral("Font"));
}

void OutlookFolderView::SetBackStyle(int16_t style)
{
    m_backStyle = style;
    NotifyPropertyChanged(QStringLiteral("BackStyle"));
}

void OutlookFolderView::SetBorderStyle(int16_t style)
{
    m_borderStyle = style;
    NotifyPropertyChanged(QStringLiteral("BorderStyle"));
}

void OutlookFolderView::SetSelectedFolder(const QString&)
{
    // Setting the property from outside is refused with an error. Its stored value comes from
    // InitProperties or ReadProperties; SelectFolder is the way to move the selection.
    RaiseSetNotPermitted(QStringLiteral("OutlookFolderView"));
}

QObject* OutlookFolderView::FolderCacheObject() const
{
    return m_cache.data();
}

void OutlookFolderView::SetFolderCacheObject(QObject* cache)
{
    // An object of another type casts to null, which detaches the current cache.
    SetFolderCache(qobject_cast<clsFolderCache*>(cache));
}

void OutlookFolderView::SetFolderCache(clsFolderCache* cache)
{
    // Without this the previous cache would go on rebuilding the tree, and setting the same cache
    // twice would rebuild it twice for each change.
    if (m_cache)
        disconnect(m_cache, nullptr, this, nullptr);
    m_cache = cache;
    // Only connects: the tree is not filled here but by the next BuildFolderTree call or change
    // signal. The first two arguments have no effect, because the last flag makes the build use
    // the remembered ones.
    if (m_cache)
        connect(m_cache, &clsFolderCache::FoldersChanged, this, [this] { BuildFolderTree({}, false, true); });
    NotifyPropertyChanged(QStringLiteral("FolderCache"));
}

QVariant OutlookFolderView::FindFolder(const QString&)
{
    return {};
}

// ---- Saved properties ----

void OutlookFolderView::InitProperties()
{
    m_enabled = false;
    m_selectedFolder = QStringLiteral("0");
    if (parentWidget())
        setFont(parentWidget()->font());
}

void OutlookFolderView::ReadProperties(const PropertyBag& bag)
{
    const QFont ambient = parentWidget() ? parentWidget()->font() : font();
    // The fields are written directly and not through their setters, so loading raises no change
    // notice for them. The cache at the end does go through its setter, because the signal has to
    // be connected.
    m_backColor = bag.ReadProperty(QStringLiteral("BackColor"), 0x8000000Fu).toUInt();
    m_foreColor = bag.ReadProperty(QStringLiteral("ForeColor"), 0x80000012u).toUInt();
    m_enabled = bag.ReadProperty(QStringLiteral("Enabled"), false).toBool();
    setFont(bag.ReadProperty(QStringLiteral("Font"), ambient).value<QFont>());  // the tree keeps its own
    m_backStyle = static_cast<int16_t>(bag.ReadProperty(QStringLiteral("BackStyle"), 1).toInt());
    m_borderStyle = static_cast<int16_t>(bag.ReadProperty(QStringLiteral("BorderStyle"), 0).toInt());
    m_selectedFolder = bag.ReadProperty(QStringLiteral("SelectedFolder"), QStringLiteral("0")).toString();
    SetFolderCache(qobject_cast<clsFolderCache*>(bag.ReadProperty(QStringLiteral("FolderCache")).value<QObject*>()));
}

void OutlookFolderView::WriteProperties(PropertyBag& bag) const
{
    const QFont ambient = parentWidget() ? parentWidget()->font() : QFont();
    // The defaults for the colours, the flag, the styles and the selected folder match those in
    // ReadProperties; change both places together.
    bag.WriteProperty(QStringLiteral("BackColor"), m_backColor, 0x8000000Fu);
    bag.WriteProperty(QStringLiteral("ForeColor"), m_foreColor, 0x80000012u);
    bag.WriteProperty(QStringLiteral("Enabled"), m_enabled, false);
    bag.WriteProperty(QStringLiteral("Font"), font(), ambient);
    bag.WriteProperty(QStringLiteral("BackStyle"), static_cast<int>(m_backStyle), 1);
    bag.WriteProperty(QStringLiteral("BorderStyle"), static_cast<int>(m_borderStyle), 0);
    bag.WriteProperty(QStringLiteral("SelectedFolder"), m_selectedFolder, QStringLiteral("0"));
    if (m_cache)  // no cache: nothing written
        bag.WriteProperty(QStringLiteral("FolderCache"), QVariant::fromValue<QObject*>(m_cache.data()));
}

// ---- The tree ----

void OutlookFolderView::Kill()
{
    Err::Attempt attempt;
    // Makes a second call harmless, so the destructor can call this even if the host already has.
    if (!m_tree)
        return;
    // The hook comes off first, so that messages caused by destroying the tree no longer reach
    // this object.
    Unsubclass(Win::HandleOf(this));
    m_tree->Destroy();
    m_tree.reset();
    m_itemToPath.clear();
    m_pathToItem.clear();
}

void OutlookFolderView::ClearItems()
{
    if (m_tree)
        m_tree->DeleteAllItems();
    // The maps must go with the items: their handles name items that no longer exist.
    m_itemToPath.clear();
    m_pathToItem.clear();
}

void OutlookFolderView::ClearTree()
{
    Err::Attempt attempt;
    // With no cache nothing is cleared, and the placeholder item stays visible.
    if (m_cache)
        ClearItems();
}

void OutlookFolderView::BuildFolderTree(const QString& sFilter, bool bAllMailboxes, bool RebuildLast)
{
    Err::Attempt attempt;
    QString filter = sFilter;
    bool allMailboxes = bAllMailboxes;
    if (RebuildLast) {
        filter = m_lastFilter;
        allMailboxes = m_lastAllMailboxes;
    } else {
        // Stored before the check for a cache and a tree, so a request made too early is not lost:
        // when a cache is set later and signals a change, the build uses this filter.
        m_lastFilter = filter;
        m_lastAllMailboxes = allMailboxes;
    }
    if (!m_cache || !m_tree)
        return;
    ClearItems();
    Jet::RecordsetPtr rs = m_cache->GetTreeviewRS(filter, allMailboxes);
    // The old items are already gone, so a failed or empty query leaves the tree empty and not out
    // of date.
    if (!rs || rs->RecordCount() <= 0)
        return;
    Detail(QStringLiteral("OutlookFolderView->BuildFolderTree: adding ") + QString::number(rs->RecordCount()) +
           QStringLiteral(" folders"));
    const int idField = rs->FieldIndex(QStringLiteral("ID"));
    const int parentField = rs->FieldIndex(QStringLiteral("Parent"));
    const int nameField = rs->FieldIndex(QStringLiteral("Name"));
    const int pathField = rs->FieldIndex(QStringLiteral("Path"));
    const int iconField = rs->FieldIndex(QStringLiteral("Icon"));
    // Folder ID to tree handle, needed only during this build to find the item under which a child
    // belongs.
    QHash<int32_t, HTREEITEM> itemOfFolder;
    itemOfFolder.reserve(rs->RecordCount());
    m_itemToPath.reserve(rs->RecordCount());
    m_pathToItem.reserve(rs->RecordCount());
    QWidget* window = Win::WidgetFromHandle(m_tree->hWnd());
    // The earlier state is put back at the end, so a caller that had switched updates off itself
    // finds them still off.
    const bool updates = window && window->updatesEnabled();
    if (window)
        window->setUpdatesEnabled(false);  // one repaint for the whole build
    // Parents must come before their children in the rows. A row with Parent 12 finds its place
    // only if the row with ID 12 has been added; otherwise it is logged and skipped, and so are
    // its own children, because its ID never enters itemOfFolder.
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        const int32_t id = rs->Value(idField).toInt();
        const int32_t parent = rs->Value(parentField).toInt();
        const QString name = rs->Value(nameField).toString();
        const int32_t icon = rs->Value(iconField).toInt();
        HTREEITEM item = 0;
        // Parent 0 marks a top-level folder. With a filter the tree becomes a flat list, since the
        // parent of a match need not be among the rows.
        if (parent == 0 || !filter.isEmpty()) {
            // The ID travels as item data, and OnNotify uses it to look up the folder's path in
            // the cache.
            item = m_tree->AddItem(0, name, icon, icon, 0, -1, id);
        } else if (const auto found = itemOfFolder.constFind(parent); found != itemOfFolder.constEnd()) {
            item = m_tree->AddItem(found.value(), name, icon, icon, 0, -1, id);
        } else {
            Detail(QStringLiteral("OutlookFolderView->BuildFolderTree: folder cache corrupt?"));
        }
        if (item == 0)
            continue;
        const QString path = rs->Value(pathField).toString();
        itemOfFolder.insert(id, item);
        m_itemToPath.insert(item, path);
        // When two rows have the same path, the first one keeps it, so SelectFolder goes to the
        // earlier item. Both handles still lead to the path.
        if (!m_pathToItem.contains(path))
            m_pathToItem.insert(path, item);
    }
    rs->Close();
    if (window)
        window->setUpdatesEnabled(updates);
}

bool OutlookFolderView::SelectFolder(const QString& FolderPath)
{
    Err::Attempt attempt;
    const auto found = m_pathToItem.constFind(FolderPath);
    if (found == m_pathToItem.constEnd() || !m_tree)
        return false;
    Detail(QStringLiteral("OutlookFolderView->SelectFolder: ") + FolderPath);
    // The result says whether the item could be scrolled into view. The selection follows either
    // way and can itself lead to FolderSelected through TVN_SELCHANGED.
    const bool shown = m_tree->Select(found.value(), TVGN_FIRSTVISIBLE);
    m_tree->SelectItem(found.value());
    return shown;
}

QString OutlookFolderView::GetSelectedFolderPath()
{
    Err::Attempt attempt;
    if (!m_tree)
        return {};
    const HTREEITEM item = m_tree->GetSelection();
    Detail(QStringLiteral("OutlookFolderView->GetSelectedFolderPath: selected item=") + QString::number(item));
    // An item that the map does not know, such as the placeholder, gives an empty path as well.
    return item == 0 ? QString() : m_itemToPath.value(item);
}

QString OutlookFolderView::FirstFolderPath()
{
    return m_tree ? m_itemToPath.value(m_tree->GetNextItem(0, TVGN_ROOT)) : QString();
}

// ---- Messages ----

Win::LRESULT OutlookFolderView::Message(int32_t ID, Win::HWND, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam)
{
    if (uMsg != Win::WM_NOTIFY)
        return CallOldWindowProc(ID);
    Win::LRESULT result = 0;
    {
        Err::Attempt attempt;
        Win::NMHDR header;
        CopyMemoryDir(1, &header, reinterpret_cast<void*>(lParam), sizeof header);
        // Other child windows can send WM_NOTIFY too; theirs goes on to the previous window
        // procedure, and so does everything once the tree is gone.
        if (m_tree && header.hwndFrom == m_tree->hWnd())
            result = OnNotify(wParam, lParam);
        else
            result = CallOldWindowProc(ID);
    }
    return result;
}

int32_t OutlookFolderView::CountChildren(HTREEITEM item)
{
    int32_t count = 0;
    // Counts direct children only; items deeper down are not included.
    for (HTREEITEM child = m_tree->GetChild(item); child != 0; child = m_tree->GetNextSibling(child))
        ++count;
    return count;
}

Win::LRESULT OutlookFolderView::OnNotify(Win::WPARAM, Win::LPARAM lParam)
{
    Win::NMHDR header;
    // The header is enough to tell the code; the cases that need the item copy the whole record
    // themselves.
    CopyMemoryDir(1, &header, reinterpret_cast<void*>(lParam), sizeof header);
    switch (header.code) {
    case TVN_ITEMEXPANDING: {
        NMTREEVIEW record;
        CopyMemoryDir(1, &record, reinterpret_cast<void*>(lParam), sizeof record);
        if (!m_cache)
            break;
        const QString path = m_cache->GetPathByID(record.itemNew.lParam);
        // A monitored folder is left alone; for others the two counts below go to the log and
        // nothing is changed in the tree.
        if (m_cache->IsMonitoredFolder(path))
            break;
        const int32_t node = CountChildren(record.itemNew.hItem);
        const int32_t folder = m_cache->SubfolderCount(record.itemNew.lParam);
        Detail(QStringLiteral("OutlookFolderView->TVN_ITEMEXPANDING: child count for node = ") + QString::number(node));
        Detail(QStringLiteral("OutlookFolderView->TVN_ITEMEXPANDING: child count for folder = ") +
               QString::number(folder));
        break;
    }
    case TVN_SELCHANGED: {
        NMTREEVIEW record;
        CopyMemoryDir(1, &record, reinterpret_cast<void*>(lParam), sizeof record);
        Detail(QStringLiteral("OutlookFolderView: TreeView TVN_SELCHANGED"));
        // With no cache, or an ID that yields no path, listeners hear nothing and only a log line
        // is written.
        const QString path = m_cache ? m_cache->GetPathByID(record.itemNew.lParam) : QString();
        if (!path.isEmpty())
            emit FolderSelected(path);
        else
            Detail(QStringLiteral("OutlookFolderView: Folder ID not found - ") +
                   QString::number(record.itemNew.lParam));
        break;
    }
    case Win::NM_DBLCLK:
        Detail(QStringLiteral("OutlookFolderView->NM_DBLCLK"));
        // The path is that of the selected item, not of the point clicked, and is empty when
        // nothing with a known path is selected.
        emit DblClick(GetSelectedFolderPath());
        break;
    default:
        break;
    }
    // By the Win32 rule a nonzero answer to TVN_ITEMEXPANDING would stop the item from expanding,
    // so 0 lets it go ahead.
    return 0;
}

void OutlookFolderView::resizeEvent(QResizeEvent* event)
{
    ActiveXControl::resizeEvent(event);
    // The tree is not in a layout, so it has to be resized by hand to keep filling the control.
    if (m_tree)
        m_tree->Move(0, 0, event->size().width(), event->size().height(), true);
}
