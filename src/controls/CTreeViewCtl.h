#pragma once
#include <QHash>
#include <QIcon>
#include <QPair>
#include <QString>
#include <cstdint>

#include "controls/CWindowWrapper.h"
#include "platform/win/Win32Gdi.h"

class QTreeWidgetItem;
class TreeViewWindow;

using HTREEITEM = int32_t;

// Tree-view records, flags and notification codes.
inline constexpr uint32_t TVIF_TEXT = 0x1;
inline constexpr uint32_t TVIF_IMAGE = 0x2;
inline constexpr uint32_t TVIF_PARAM = 0x4;
inline constexpr uint32_t TVIF_SELECTEDIMAGE = 0x20;
inline constexpr uint32_t TVIF_CHILDREN = 0x40;
inline constexpr HTREEITEM TVI_ROOT = static_cast<HTREEITEM>(0xFFFF0000);
inline constexpr HTREEITEM TVI_FIRST = static_cast<HTREEITEM>(0xFFFF0001);
inline constexpr HTREEITEM TVI_LAST = static_cast<HTREEITEM>(0xFFFF0002);
inline constexpr int32_t TVGN_ROOT = 0;
inline constexpr int32_t TVGN_NEXT = 1;
inline constexpr int32_t TVGN_PREVIOUS = 2;
inline constexpr int32_t TVGN_PARENT = 3;
inline constexpr int32_t TVGN_CHILD = 4;
inline constexpr int32_t TVGN_FIRSTVISIBLE = 5;
inline constexpr int32_t TVGN_CARET = 9;
inline constexpr int32_t TVN_SELCHANGED = -402;
inline constexpr int32_t TVN_ITEMEXPANDING = -405;
inline constexpr uint32_t TVS_HASBUTTONS = 0x1;
inline constexpr uint32_t TVS_HASLINES = 0x2;
inline constexpr uint32_t TVS_LINESATROOT = 0x4;
inline constexpr uint32_t TVS_SHOWSELALWAYS = 0x20;
inline constexpr uint32_t TVE_EXPAND = 0x2;

struct TVITEM
{
    uint32_t mask = 0;
    HTREEITEM hItem = 0;
    uint32_t state = 0;
    uint32_t stateMask = 0;
    char* pszText = nullptr;
    int32_t cchTextMax = 0;
    int32_t iImage = 0;
    int32_t iSelectedImage = 0;
    int32_t cChildren = 0;
    int32_t lParam = 0;  // the item data
};

struct TVINSERTSTRUCT
{
    HTREEITEM hParent = 0;
    HTREEITEM hInsertAfter = TVI_LAST;
    TVITEM item;
};

struct NMTREEVIEW
{
    Win::NMHDR hdr;
    uint32_t action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    int32_t ptDragX = 0;
    int32_t ptDragY = 0;
};

// A tree view made as a child window: items by stable handle, texts, pictures from an image list
// and 32-bit item data. Selection changes (TVN_SELCHANGED), expansions (TVN_ITEMEXPANDING) and
// double clicks (NM_DBLCLK) go to the parent window as WM_NOTIFY with an NMTREEVIEW.
class CTreeViewCtl : public CWindowWrapper
{
public:
    CTreeViewCtl();
    ~CTreeViewCtl() override;

    // Adds a last child of parent (0: top level) with only the fields given: an image below 0, a
    // child count of -1 and item data 0 are not set. The fifth argument has no effect.
    HTREEITEM AddItem(HTREEITEM parent, const QString& text, int32_t image = -1, int32_t selectedImage = -1,
                      int32_t unused = 0, int32_t childCount = -1, int32_t itemData = 0);
    HTREEITEM InsertItem(const TVINSERTSTRUCT& insert);
    void DeleteAllItems();
    Win::HIMAGELIST SetImageList(Win::HIMAGELIST list, int32_t type);
    bool Select(HTREEITEM item, int32_t flag);
    HTREEITEM GetNextItem(HTREEITEM item, int32_t flag);
    HTREEITEM GetChild(HTREEITEM item) { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSibling(HTREEITEM item) { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetSelection() { return GetNextItem(0, TVGN_CARET); }
    void SelectItem(HTREEITEM item) { Select(item, TVGN_CARET); }
    void SetBkColor(Win::COLORREF colour);

    // Reading back an item (for its host and tests): text, item data, image; false for no item.
    bool GetItem(TVITEM& item) const;
    QString ItemText(HTREEITEM item) const;
    int32_t ItemCount() const;
    TreeViewWindow* Tree() const;

protected:
    QWidget* MakeWindow(QWidget* parent, uint32_t style, uint32_t exStyle) override;

private:
    friend class TreeViewWindow;
    QTreeWidgetItem* ItemOf(HTREEITEM item) const;
    HTREEITEM HandleOfItem(const QTreeWidgetItem* item) const;
    void ApplyImages(QTreeWidgetItem* item) const;
    void Notify(int32_t code, QTreeWidgetItem* oldItem, QTreeWidgetItem* newItem);

    QHash<HTREEITEM, QTreeWidgetItem*> m_items;
    HTREEITEM m_next = 0x50010;
    Win::HIMAGELIST m_imageList = 0;
    mutable QHash<QPair<int32_t, int32_t>, QIcon> m_iconCache;  // (image, selected image) -> icon
    mutable int32_t m_iconCacheCount = -1;
};
