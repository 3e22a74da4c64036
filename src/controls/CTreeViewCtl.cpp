/*
 * Offers Win32 tree-view calls on top of a QTreeWidget whose items callers know only by integer
 * handles. A map leads from handle to item, and each item carries its handle in a data role, so
 * lookups work both ways. AddItem packs its arguments into an insert record and InsertItem builds
 * the item from it; icons come from the image list through a cache that items share. Selection
 * changes, expansions and double clicks pass through Notify, which turns items back into handles
 * for the parent.
 */
#include "controls/CTreeViewCtl.h"

#include <QMouseEvent>
#include <QTreeWidget>

#include "controls/modWvDeclares.h"

namespace {

// An item's values are kept under these roles in column 0. A role that was never set reads as an
// invalid QVariant, which is how ApplyImages tells "no image" from image 0.
constexpr int kHandleRole = Qt::UserRole;
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSelectedImageRole = Qt::UserRole + 3;

}  // namespace

// The tree window: a QTreeWidget that reports double clicks anywhere on it.
class TreeViewWindow : public QTreeWidget
{
public:
    TreeViewWindow(CTreeViewCtl* owner, QWidget* parent) : QTreeWidget(parent), m_owner(owner) {}
    void Detach() { m_owner = nullptr; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // The base class runs first, so the tree has dealt with the click before the parent hears
        // of it. The record names no item; the parent has to ask for the caret item.
        QTreeWidget::mouseDoubleClickEvent(event);
        if (m_owner)
            m_owner->Notify(Win::NM_DBLCLK, nullptr, nullptr);
    }

private:
    CTreeViewCtl* m_owner;
};

CTreeViewCtl::CTreeViewCtl()
{
    SetDefaultFont(QStringLiteral("MS Sans Serif"), 8);
    InitCommonControlClasses(ICC_TREEVIEW_CLASSES);
}

CTreeViewCtl::~CTreeViewCtl()
{
    // Detached before the window is destroyed, so a late double click cannot call into an owner
    // that is going away.
    if (TreeViewWindow* tree = Tree())
        tree->Detach();
    Destroy();
}

TreeViewWindow* CTreeViewCtl::Tree() const
{
    return static_cast<TreeViewWindow*>(Window());
}

QWidget* CTreeViewCtl::MakeWindow(QWidget* parent, uint32_t style, uint32_t)
{
    auto* tree = new TreeViewWindow(this, parent);
    tree->setObjectName(QStringLiteral("SysTreeView32"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated((style & (TVS_HASBUTTONS | TVS_LINESATROOT)) != 0);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setIconSize(QSize(16, 16));
    // Qt passes the new item first and the previous one second, while Notify takes the old one
    // first, hence the swapped names.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { Notify(TVN_SELCHANGED, before, now); });
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
                     [this](QTreeWidgetItem* item) { Notify(TVN_ITEMEXPANDING, nullptr, item); });
    // Items of an earlier window died with it, so their pointers must go. The handle counter runs
    // on, and old handles stay unknown instead of naming new items.
    m_items.clear();
    return tree;
}

QTreeWidgetItem* CTreeViewCtl::ItemOf(HTREEITEM item) const
{
    // An unknown handle gives null, the default of the map's value type.
    return m_items.value(item);
}

HTREEITEM CTreeViewCtl::HandleOfItem(const QTreeWidgetItem* item) const
{
    // Null becomes 0, so results of Qt lookups can be passed in without a check.
    return item ? item->data(0, kHandleRole).toInt() : 0;
}

void CTreeViewCtl::Notify(int32_t code, QTreeWidgetItem* oldItem, QTreeWidgetItem* newItem)
{
    TreeViewWindow* tree = Tree();
    if (!tree)
        return;
    NMTREEVIEW record;
    // A missing item leaves its half of the record at the defaults, with no mask bits set by this
    // lambda.
    auto fill = [this](TVITEM& target, QTreeWidgetItem* item) {
        if (!item)
            return;
        target.mask = TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        target.hItem = HandleOfItem(item);
        target.lParam = item->data(0, kDataRole).toInt();
        target.iImage = item->data(0, kImageRole).toInt();
        target.iSelectedImage = item->data(0, kSelectedImageRole).toInt();
    };
    fill(record.itemOld, oldItem);
    fill(record.itemNew, newItem);
    if (code == TVN_ITEMEXPANDING)
        record.action = TVE_EXPAND;
    Win::SendNotify(tree, code, &record.hdr);
}

void CTreeViewCtl::ApplyImages(QTreeWidgetItem* item) const
{
    const QVariant image = item->data(0, kImageRole);
    if (!image.isValid() || m_imageList == 0) {
        item->setIcon(0, QIcon());
        return;
    }
    // Items share the icon of each pair of pictures; the cache is dropped when the list changes.
    const int32_t count = Win::ImageList_GetImageCount(m_imageList);
    // Adding pictures to the list changes its count, and that drops the cached icons here.
    if (count != m_iconCacheCount) {
        m_iconCache.clear();
        m_iconCacheCount = count;
    }
    const QVariant selected = item->data(0, kSelectedImageRole);
    // -1 stands for no separate selected picture: image 3 alone gives the key (3, -1), with
    // selected image 4 it is (3, 4).
    const QPair<int32_t, int32_t> key(image.toInt(), selected.isValid() ? selected.toInt() : -1);
    auto cached = m_iconCache.constFind(key);
    if (cached == m_iconCache.constEnd()) {
        QIcon icon(Win::ImageList_GetPicture(m_imageList, key.first));
        if (key.second >= 0)
            icon.addPixmap(Win::ImageList_GetPicture(m_imageList, key.second), QIcon::Selected);
        cached = m_iconCache.insert(key, icon);
    }
    item->setIcon(0, cached.value());
}

HTREEITEM CTreeViewCtl::AddItem(HTREEITEM parent, const QString& text, int32_t image, int32_t selectedImage, int32_t,
                                int32_t childCount, int32_t itemData)
{
    // The ANSI copy belongs to this method. InsertItem converts it into the item's own string, so
    // it can be freed right after the call.
    char* copy = StrToHeapAnsi(text);
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = copy;
    insert.item.cchTextMax = static_cast<int32_t>(text.size());
    if (childCount != -1) {
        insert.item.mask |= TVIF_CHILDREN;
        insert.item.cChildren = childCount;
    }
    // A zero need not be stored, because an absent role reads back as 0 anyway.
    if (itemData != 0) {
        insert.item.mask |= TVIF_PARAM;
        insert.item.lParam = itemData;
    }
    // A negative index leaves the mask bit off, so the item gets no image role; 0 is a real
    // picture.
    if (image >= 0) {
        insert.item.mask |= TVIF_IMAGE;
        insert.item.iImage = image;
    }
    if (selectedImage >= 0) {
        insert.item.mask |= TVIF_SELECTEDIMAGE;
        insert.item.iSelectedImage = selectedImage;
    }
    const HTREEITEM item = InsertItem(insert);
    HeapFreePtr(copy);
    return item;
}

HTREEITEM CTreeViewCtl::InsertItem(const TVINSERTSTRUCT& insert)
{
    TreeViewWindow* tree = Tree();
    if (!tree)
        return 0;
    QTreeWidgetItem* parent = nullptr;
    // Both 0 and TVI_ROOT mean the top level. An unknown parent is refused before the item is
    // allocated, so nothing is left to clean up.
    if (insert.hParent != 0 && insert.hParent != TVI_ROOT) {
        parent = ItemOf(insert.hParent);
        if (!parent)
            return 0;
    }
    auto* item = new QTreeWidgetItem;
    const uint32_t mask = insert.item.mask;
    if (mask & TVIF_TEXT)
        item->setText(0, insert.item.pszText ? QString::fromLocal8Bit(insert.item.pszText) : QString());
    if (mask & TVIF_PARAM)
        item->setData(0, kDataRole, insert.item.lParam);
    if (mask & TVIF_IMAGE)
        item->setData(0, kImageRole, insert.item.iImage);
    if (mask & TVIF_SELECTEDIMAGE)
        item->setData(0, kSelectedImageRole, insert.item.iSelectedImage);
    // A positive count shows the expand button on an item that has no children yet, so the parent
    // can fill the branch when TVN_ITEMEXPANDING arrives.
    if (mask & TVIF_CHILDREN)
        item->setChildIndicatorPolicy(insert.item.cChildren > 0 ? QTreeWidgetItem::ShowIndicator
                                                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // Handles only count upwards, by 2, and are not reused after DeleteAllItems.
    const HTREEITEM handle = m_next;
    m_next += 2;
    item->setData(0, kHandleRole, handle);
    m_items.insert(handle, item);
    ApplyImages(item);
    // The item joins the tree last, so a notification raised from here on finds its handle and
    // data in place. The tree then owns it.
    if (insert.hInsertAfter == TVI_FIRST) {
        if (parent)
            parent->insertChild(0, item);
        else
            tree->insertTopLevelItem(0, item);
    } else if (parent) {
        parent->addChild(item);
    } else {
        tree->addTopLevelItem(item);
    }
    return handle;
}

void CTreeViewCtl::DeleteAllItems()
{
    TreeViewWindow* tree = Tree();
    if (!tree)
        return;
    // Emptied first, because clear() deletes the items and would leave dangling pointers in the
    // map.
    m_items.clear();
    const bool quiet = tree->blockSignals(true);  // emptying reports no selection change
    tree->clear();
    // Restores the earlier state instead of plain false, so a block set by a caller survives.
    tree->blockSignals(quiet);
}

Win::HIMAGELIST CTreeViewCtl::SetImageList(Win::HIMAGELIST list, int32_t type)
{
    if (!Tree() || type != 0)
        return 0;
    const Win::HIMAGELIST previous = m_imageList;
    m_imageList = list;
    m_iconCache.clear();
    // No real list has a count of -1, so the next ApplyImages is sure to see a change, even if the
    // new list is as long as the old one.
    m_iconCacheCount = -1;
    for (QTreeWidgetItem* item : std::as_const(m_items))
        ApplyImages(item);
    // The previous list is handed back and not freed here.
    return previous;
}

bool CTreeViewCtl::Select(HTREEITEM item, int32_t flag)
{
    TreeViewWindow* tree = Tree();
    if (!tree)
        return false;
    QTreeWidgetItem* target = ItemOf(item);
    // Handle 0 is allowed through, since with TVGN_CARET it clears the current item; any other
    // unknown handle fails.
    if (item != 0 && !target)
        return false;
    switch (flag) {
    case TVGN_CARET:
        if (target) {
            // Opens the closed ancestors so the item can be seen. Each one that opens raises
            // TVN_ITEMEXPANDING, before the selection change is reported.
            for (QTreeWidgetItem* p = target->parent(); p; p = p->parent())
                p->setExpanded(true);
            tree->setCurrentItem(target);
        } else {
            tree->setCurrentItem(nullptr);
        }
        return true;
    case TVGN_FIRSTVISIBLE:
        if (!target)
            return false;
        for (QTreeWidgetItem* p = target->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->scrollToItem(target, QAbstractItemView::PositionAtTop);
        return true;
    default:
        return target != nullptr;
    }
}

HTREEITEM CTreeViewCtl::GetNextItem(HTREEITEM item, int32_t flag)
{
    TreeViewWindow* tree = Tree();
    if (!tree)
        return 0;
    QTreeWidgetItem* from = ItemOf(item);
    switch (flag) {
    case TVGN_ROOT:
        // An empty tree has no such item, and the null turns into handle 0.
        return HandleOfItem(tree->topLevelItem(0));
    case TVGN_CARET:
        return HandleOfItem(tree->currentItem());
    case TVGN_FIRSTVISIBLE:
        return HandleOfItem(tree->itemAt(0, 0));
    case TVGN_CHILD:
        if (item == 0 || item == TVI_ROOT)
            return HandleOfItem(tree->topLevelItem(0));
        return from && from->childCount() > 0 ? HandleOfItem(from->child(0)) : 0;
    case TVGN_PARENT:
        // A top-level item has no parent item, so the answer is 0 and not TVI_ROOT.
        return from ? HandleOfItem(from->parent()) : 0;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (!from)
            return 0;
        // Stepping past either end gives 0: of three siblings, the next of index 2 would be 3 and
        // the previous of index 0 would be -1, both out of range.
        const int step = flag == TVGN_NEXT ? 1 : -1;
        if (QTreeWidgetItem* parent = from->parent()) {
            const int index = parent->indexOfChild(from) + step;
            return index >= 0 && index < parent->childCount() ? HandleOfItem(parent->child(index)) : 0;
        }
        // Top-level items have no parent item to count on, so their siblings are found through the
        // tree.
        const int index = tree->indexOfTopLevelItem(from) + step;
        return index >= 0 && index < tree->topLevelItemCount() ? HandleOfItem(tree->topLevelItem(index)) : 0;
    }
    default:
        return 0;
    }
}

void CTreeViewCtl::SetBkColor(Win::COLORREF colour)
{
    TreeViewWindow* tree = Tree();
    if (!tree)
        return;
    // Works on a copy of the current palette, so the other colours stay as they are.
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Base, Win::ColorFromRef(colour));
    tree->setPalette(palette);
}

// Looks the item up by hItem and fills the fields whatever the mask says; text is left to
// ItemText. An unknown handle leaves the record untouched.
bool CTreeViewCtl::GetItem(TVITEM& item) const
{
    const QTreeWidgetItem* found = ItemOf(item.hItem);
    if (!found)
        return false;
    item.lParam = found->data(0, kDataRole).toInt();
    item.iImage = found->data(0, kImageRole).toInt();
    item.iSelectedImage = found->data(0, kSelectedImageRole).toInt();
    // This is the number of children actually present: an item inserted with cChildren 1 but still
    // empty reports 0.
    item.cChildren = found->childCount();
    return true;
}

QString CTreeViewCtl::ItemText(HTREEITEM item) const
{
    const QTreeWidgetItem* found = ItemOf(item);
    return found ? found->text(0) : QString();
}

int32_t CTreeViewCtl::ItemCount() const
{
    // Counts items at every level, including those inside closed branches.
    return static_cast<int32_t>(m_items.size());
}
