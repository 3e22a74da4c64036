/*
 * Declares the records, flag bits and notification codes of a Win32-style list view, together with
 * a class that offers them over a QTreeWidget. Callers address rows by index and pass details in
 * the records, while two private helpers translate between an index and the tree item behind it.
 * Changes travel the other way, as records sent to the parent.
 */
#pragma once
#include <QString>
#include <cstdint>

#include "controls/CWindowWrapper.h"

class QTreeWidget;
class QTreeWidgetItem;

// List-view records, flags and notification codes.
inline constexpr uint32_t LVIF_TEXT = 0x1;
inline constexpr uint32_t LVIF_IMAGE = 0x2;
inline constexpr uint32_t LVIF_PARAM = 0x4;
inline constexpr uint32_t LVIF_STATE = 0x8;
inline constexpr uint32_t LVIS_FOCUSED = 0x1;
inline constexpr uint32_t LVIS_SELECTED = 0x2;
// The number of the state image sits in bits 12 to 15 of the state, so image 1 is 0x1000, image 2
// is 0x2000 and 0 means no state image.
inline constexpr uint32_t LVIS_STATEIMAGEMASK = 0xF000;
inline constexpr uint32_t LVCF_FMT = 0x1;
inline constexpr uint32_t LVCF_WIDTH = 0x2;
inline constexpr uint32_t LVCF_TEXT = 0x4;
inline constexpr uint32_t LVCF_SUBITEM = 0x8;
inline constexpr uint32_t LVCF_IMAGE = 0x10;
inline constexpr uint32_t LVCF_ORDER = 0x20;
inline constexpr int32_t LVCFMT_RIGHT = 0x1;
inline constexpr int32_t LVCFMT_CENTER = 0x2;
// This value is zero, so it means the absence of a filter and cannot be tested with a bitwise and.
inline constexpr int32_t LVNI_ALL = 0x0;
inline constexpr int32_t LVNI_SELECTED = 0x2;
inline constexpr int32_t LVNI_ABOVE = 0x100;
inline constexpr int32_t LVNI_BELOW = 0x200;
inline constexpr uint32_t LVFI_PARAM = 0x1;
inline constexpr uint32_t LVFI_STRING = 0x2;
inline constexpr uint32_t LVS_EX_GRIDLINES = 0x1;
inline constexpr uint32_t LVS_EX_CHECKBOXES = 0x4;
inline constexpr uint32_t LVS_EX_FULLROWSELECT = 0x20;
inline constexpr uint32_t LVS_EX_LABELTIP = 0x4000;
inline constexpr uint32_t LVS_SINGLESEL = 0x4;
inline constexpr uint32_t LVS_NOSORTHEADER = 0x8000;
inline constexpr int32_t LVN_ITEMCHANGED = -101;
inline constexpr int32_t LVN_COLUMNCLICK = -108;
// A union of three bits (0x2, 0x4 and 0x8), so test a hit with a bitwise and, not with equality.
inline constexpr uint32_t LVHT_ONITEM = 0xE;
inline constexpr uint32_t LVHT_NOWHERE = 0x1;

struct LVITEM
{
    uint32_t mask = 0;
    int32_t iItem = 0;
    int32_t iSubItem = 0;
    uint32_t state = 0;
    // Tells which bits of state count: state 0x2000 with stateMask 0xF000 concerns the check box
    // alone and leaves selection and focus out.
    uint32_t stateMask = 0;
    // The record has no destructor and so does not free this buffer; whoever fills the pointer in
    // keeps the memory alive during the call.
    char* pszText = nullptr;
    int32_t cchTextMax = 0;
    int32_t iImage = 0;
    int32_t lParam = 0;  // the item data
};

struct LVCOLUMN
{
    uint32_t mask = 0;
    int32_t fmt = 0;
    int32_t cx = 0;
    char* pszText = nullptr;
    int32_t cchTextMax = 0;
    int32_t iSubItem = 0;
    int32_t iImage = 0;
    int32_t iOrder = 0;
};

struct LVFINDINFO
{
    uint32_t flags = 0;
    char* psz = nullptr;
    int32_t lParam = 0;
};

struct LVHITTESTINFO
{
    int32_t x = 0;
    int32_t y = 0;
    uint32_t flags = 0;
    // Starts at -1 because 0 is a real row; an untouched record must not seem to name the first
    // one.
    int32_t iItem = -1;
    int32_t iSubItem = 0;
};

struct NMLISTVIEW
{
    // Has to stay the first member: a receiver is handed the address of the header and casts it
    // back to the whole record.
    Win::NMHDR hdr;
    int32_t iItem = -1;
    int32_t iSubItem = 0;
    uint32_t uNewState = 0;
    uint32_t uOldState = 0;
    uint32_t uChanged = 0;
    int32_t ptActionX = 0;
    int32_t ptActionY = 0;
    int32_t lParam = 0;
};

// A report-style list view made as a child window: items by index with sub-item texts, item data,
// check boxes as state images (1 unchecked, 2 checked) and selection. Item changes
// (LVN_ITEMCHANGED), header clicks (LVN_COLUMNCLICK) and clicks (NM_CLICK) go to the parent as
// WM_NOTIFY with an NMLISTVIEW.
class CListViewCtl : public CWindowWrapper
{
public:
    CListViewCtl();
    ~CListViewCtl() override;

    int32_t SetItemTextImage(int32_t item, int32_t subItem, const QString& text, int32_t image);
    int32_t AddColumn(int32_t index, const QString& text, int32_t width, int32_t subItem, int32_t order,
                      int32_t format, bool hasImage, int32_t image);
    int32_t AddItem(int32_t index, const QString& text, int32_t image, int32_t itemData);
    // The record works in both directions: the caller names the row and the wanted fields, and the
    // answers come back in it.
    int32_t GetItem(LVITEM& item);
    int32_t SetItem(const LVITEM& item);
    int32_t InsertItem(const LVITEM& item);
    void DeleteItem(int32_t item);
    void DeleteAllItems();
    int32_t FindItem(int32_t start, const LVFINDINFO& find);
    int32_t EnsureVisible(int32_t item, bool partialOK);
    int32_t InsertColumn(int32_t index, const LVCOLUMN& column);
    void SetItemState(int32_t item, uint32_t state, uint32_t mask);
    uint32_t GetItemState(int32_t item, uint32_t mask);
    // The bool cannot tell an unchecked row from one without a state image; GetItemStateImage
    // keeps the three cases apart.
    bool GetItemChecked(int32_t item);
    void SetItemChecked(int32_t item, bool checked);
    // At most 254 characters.
    QString GetItemText(int32_t item, int32_t subItem);
    int32_t SetItemText(int32_t item, int32_t subItem, const QString& text);
    int32_t SubItemHitTest(LVHITTESTINFO& info);
    int32_t GetNextItem(int32_t start, int32_t flags);
    // The search starts at -1, before the first row, so that row 0 is examined too.
    int32_t GetSelectedItem() { return GetNextItem(-1, LVNI_SELECTED); }
    // -1 clears the selection of every item.
    void SetSelectedItem(int32_t item);
    void SetColumnWidth(int32_t column, int32_t width);
    // 0 unchecked, 1 checked, -1 without a state image.
    int32_t GetItemStateImage(int32_t item);
    void SetExtendedStyle(uint32_t styles);
    uint32_t GetExtendedStyle() const { return m_exStyle; }
    int32_t GetItemCount();

    QTreeWidget* List() const;

protected:
    QWidget* MakeWindow(QWidget* parent, uint32_t style, uint32_t exStyle) override;

private:
    // An index is good only until rows are inserted or deleted before it, so look the item up
    // again after such a change.
    QTreeWidgetItem* ItemAt(int32_t index) const;
    int32_t IndexOf(QTreeWidgetItem* item) const;
    void ShowStateImage(QTreeWidgetItem* item);
    void NotifyChanged(QTreeWidgetItem* item, uint32_t oldState, uint32_t newState);
    uint32_t StateOf(QTreeWidgetItem* item) const;

    uint32_t m_exStyle = 0;
    bool m_quiet = false;
};
