/*
 * Answers Win32-style list view calls with a QTreeWidget whose top-level items are the rows. A
 * row's item data, image and state image number are kept as data roles on column 0, and its check
 * box is drawn from that number. User actions arrive as Qt signals and leave as notification
 * records through Win::SendNotify; selection and state changes made by code are reported in the
 * same form. m_quiet mutes the item-changed reports while the code itself alters rows. Until the
 * window exists List is null, and calls that need it do nothing or return a failure value.
 */
#include "controls/CListViewCtl.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <cstring>

#include "controls/modWvDeclares.h"

namespace {

// These roles live on column 0. UserRole + 4 is also taken, for the selection last reported, so a
// new role needs another number.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kStateImageRole = Qt::UserRole + 2;  // 0 none, 1 unchecked, 2 checked
constexpr int kImageRole = Qt::UserRole + 3;

}  // namespace

CListViewCtl::CListViewCtl()
{
    SetDefaultFont(QStringLiteral("MS Sans Serif"), 8);
    InitCommonControlClasses(ICC_LISTVIEW_CLASSES);
}

CListViewCtl::~CListViewCtl()
{
    // Set before Destroy so that rows going away with the window send no change reports.
    m_quiet = true;
    Destroy();
}

QTreeWidget* CListViewCtl::List() const
{
    return static_cast<QTreeWidget*>(Window());
}

QWidget* CListViewCtl::MakeWindow(QWidget* parent, uint32_t style, uint32_t)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("SysListView32"));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    // A new QTreeWidget starts with one column; InsertColumn counts from none.
    list->setColumnCount(0);
    list->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
    // The list is the context object of each connection, so they end with the widget; those that
    // capture this need the wrapper to live as long.
    QObject::connect(list->header(), &QHeaderView::sectionClicked, list, [this, list](int section) {
        NMLISTVIEW record;
        record.iSubItem = section;
        Win::SendNotify(list, LVN_COLUMNCLICK, &record.hdr);
    });
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, list, [this, list] {
        // Each item whose selection changed is reported.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            // The signal does not say which item changed, so each row's selection is compared with
            // the one last seen. The new value is stored before the report, so a handler that
            // changes the selection again compares against current values.
            const bool was = item->data(0, Qt::UserRole + 4).toBool();
            if (was != item->isSelected()) {
                item->setData(0, Qt::UserRole + 4, item->isSelected());
                NotifyChanged(item, was ? LVIS_SELECTED : 0, item->isSelected() ? LVIS_SELECTED : 0);
            }
        }
    });
    QObject::connect(list, &QTreeWidget::itemChanged, list, [this](QTreeWidgetItem* item, int column) {
        // itemChanged fires for text and other data too, so a tick by the user is recognised by
        // the box disagreeing with the stored number. Ticking an unchecked row gives before 1 and
        // now 2, reported as 0x1000 to 0x2000.
        if (column != 0 || !(m_exStyle & LVS_EX_CHECKBOXES) || m_quiet)
            return;
        const int now = item->checkState(0) == Qt::Checked ? 2 : 1;
        const int before = item->data(0, kStateImageRole).toInt();
        if (now == before)
            return;
        // Storing the number raises itemChanged again; that nested call finds both equal and
        // returns.
        item->setData(0, kStateImageRole, now);
        NotifyChanged(item, static_cast<uint32_t>(before) << 12, static_cast<uint32_t>(now) << 12);
    });
    QObject::connect(list, &QTreeWidget::itemClicked, list, [list](QTreeWidgetItem* item, int column) {
        NMLISTVIEW record;
        record.iItem = list->indexOfTopLevelItem(item);
        record.iSubItem = column;
        Win::SendNotify(list, Win::NM_CLICK, &record.hdr);
    });
    return list;
}

QTreeWidgetItem* CListViewCtl::ItemAt(int32_t index) const
{
    QTreeWidget* list = List();
    // A missing window or an index out of range gives null, which callers have to test.
    return list && index >= 0 && index < list->topLevelItemCount() ? list->topLevelItem(index) : nullptr;
}

int32_t CListViewCtl::IndexOf(QTreeWidgetItem* item) const
{
    return item && List() ? List()->indexOfTopLevelItem(item) : -1;
}

uint32_t CListViewCtl::StateOf(QTreeWidgetItem* item) const
{
    // The state image number sits from bit 12 upwards, so a checked row (2) gives 0x2000.
    uint32_t state = static_cast<uint32_t>(item->data(0, kStateImageRole).toInt()) << 12;
    if (item->isSelected())
        state |= LVIS_SELECTED;
    if (List() && List()->currentItem() == item)
        state |= LVIS_FOCUSED;
    return state;
}

void CListViewCtl::NotifyChanged(QTreeWidgetItem* item, uint32_t oldState, uint32_t newState)
{
    if (m_quiet || !List())
        return;
    NMLISTVIEW record;
    record.iItem = IndexOf(item);
    record.uOldState = oldState;
    record.uNewState = newState;
    record.uChanged = LVIF_STATE;
    // The row's item data travels with the report, so the receiver can identify the row without
    // asking for it.
    record.lParam = item->data(0, kDataRole).toInt();
    Win::SendNotify(List(), LVN_ITEMCHANGED, &record.hdr);
}

void CListViewCtl::ShowStateImage(QTreeWidgetItem* item)
{
    // The earlier value is put back rather than false, because callers such as InsertItem may
    // already be quiet. Without the quiet, setting the box would come back through itemChanged.
    const bool quiet = m_quiet;
    m_quiet = true;
    const int image = item->data(0, kStateImageRole).toInt();
    if ((m_exStyle & LVS_EX_CHECKBOXES) && image > 0)
        item->setCheckState(0, image == 2 ? Qt::Checked : Qt::Unchecked);
    else
        item->setData(0, Qt::CheckStateRole, QVariant());
    m_quiet = quiet;
}

int32_t CListViewCtl::InsertColumn(int32_t index, const LVCOLUMN& column)
{
    QTreeWidget* list = List();
    if (!list)
        return -1;
    const int count = list->columnCount();
    // An index past the end appends and a negative one goes to the front: with three columns, 9
    // becomes 3.
    const int at = std::clamp(index, 0, count);
    QTreeWidgetItem* header = list->headerItem();
    list->setColumnCount(count + 1);
    // The widget grows at its right end, so headings shift right to free the place. Going from the
    // right keeps each from being overwritten before it is copied: A, B, C with a new column at 1
    // moves C to 3, then B to 2.
    for (int c = count; c > at; --c)
        header->setText(c, header->text(c - 1));
    header->setText(at, (column.mask & LVCF_TEXT) && column.pszText ? QString::fromLocal8Bit(column.pszText) : QString());
    if (column.mask & LVCF_FMT) {
        const int justify = column.fmt & 0x3;
        const Qt::Alignment align = justify == LVCFMT_RIGHT    ? Qt::AlignRight
                                    : justify == LVCFMT_CENTER ? Qt::AlignHCenter
                                                               : Qt::AlignLeft;
        header->setTextAlignment(at, align | Qt::AlignVCenter);
    }
    if (column.mask & LVCF_WIDTH)
        list->setColumnWidth(at, column.cx);
    return at;
}

int32_t CListViewCtl::AddColumn(int32_t index, const QString& text, int32_t width, int32_t subItem, int32_t order,
                                int32_t format, bool hasImage, int32_t image)
{
    LVCOLUMN column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = format;
    column.cx = width;
    // The heap copy belongs to this method; InsertColumn turns it into a QString of its own, so it
    // can be freed right after.
    column.pszText = StrToHeapAnsi(text);
    column.cchTextMax = static_cast<int32_t>(text.size());
    // A negative order or subItem means not given, and its mask bit stays clear.
    if (order >= 0) {
        column.mask |= LVCF_ORDER;
        column.iOrder = order;
    }
    if (subItem >= 0) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = subItem;
    }
    if (hasImage) {
        column.mask |= LVCF_IMAGE;
        column.iImage = image;
    }
    const int32_t result = InsertColumn(index, column);
    HeapFreePtr(column.pszText);
    return result;
}

int32_t CListViewCtl::InsertItem(const LVITEM& record)
{
    QTreeWidget* list = List();
    if (!list)
        return -1;
    auto* item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(0, kDataRole, (record.mask & LVIF_PARAM) ? record.lParam : 0);
    // With check boxes on, a new row starts unchecked; otherwise it has no state image and shows
    // no box.
    item->setData(0, kStateImageRole, (m_exStyle & LVS_EX_CHECKBOXES) ? 1 : 0);
    if (record.mask & LVIF_IMAGE)
        item->setData(0, kImageRole, record.iImage);
    if ((record.mask & LVIF_TEXT) && record.pszText)
        item->setText(0, QString::fromLocal8Bit(record.pszText));
    // The row may land elsewhere than asked, so callers should use the returned index: 10 in a
    // list of four rows becomes 4.
    const int at = std::clamp(record.iItem, 0, list->topLevelItemCount());
    m_quiet = true;
    list->insertTopLevelItem(at, item);
    ShowStateImage(item);
    m_quiet = false;
    return at;
}

int32_t CListViewCtl::AddItem(int32_t index, const QString& text, int32_t image, int32_t itemData)
{
    LVITEM record;
    record.mask = LVIF_TEXT;
    record.iItem = index;
    record.pszText = StrToHeapAnsi(text);
    record.cchTextMax = static_cast<int32_t>(text.size());
    if (image >= 0) {
        record.mask |= LVIF_IMAGE;
        record.iImage = image;
    }
    // Leaving out a zero loses nothing, since InsertItem stores 0 when the parameter bit is clear.
    if (itemData != 0) {
        record.mask |= LVIF_PARAM;
        record.lParam = itemData;
    }
    const int32_t result = InsertItem(record);
    HeapFreePtr(record.pszText);
    return result;
}

int32_t CListViewCtl::GetItem(LVITEM& record)
{
    QTreeWidgetItem* item = ItemAt(record.iItem);
    if (!item)
        return 0;
    if (record.mask & LVIF_PARAM)
        record.lParam = item->data(0, kDataRole).toInt();
    if (record.mask & LVIF_IMAGE)
        record.iImage = item->data(0, kImageRole).toInt();
    if (record.mask & LVIF_STATE)
        record.state = StateOf(item) & record.stateMask;
    if ((record.mask & LVIF_TEXT) && record.pszText && record.cchTextMax > 0) {
        // One byte is kept back for the terminator, and the copy length of size plus one takes in
        // the NUL that ends the QByteArray. With cchTextMax 5, "Monday" is delivered as "Mond" and
        // a NUL.
        const QByteArray text = item->text(record.iSubItem).toLocal8Bit().left(record.cchTextMax - 1);
        std::memcpy(record.pszText, text.constData(), static_cast<size_t>(text.size()) + 1);
    }
    return 1;
}

int32_t CListViewCtl::SetItem(const LVITEM& record)
{
    QTreeWidgetItem* item = ItemAt(record.iItem);
    if (!item)
        return 0;
    if (record.mask & LVIF_TEXT)
        item->setText(record.iSubItem, record.pszText ? QString::fromLocal8Bit(record.pszText) : QString());
    if (record.mask & LVIF_PARAM)
        item->setData(0, kDataRole, record.lParam);
    if (record.mask & LVIF_IMAGE)
        item->setData(0, kImageRole, record.iImage);
    // State goes last, so a report sent from SetItemState already carries the new item data.
    if (record.mask & LVIF_STATE)
        SetItemState(record.iItem, record.state, record.stateMask);
    return 1;
}

int32_t CListViewCtl::SetItemTextImage(int32_t item, int32_t subItem, const QString& text, int32_t image)
{
    LVITEM record;
    record.mask = LVIF_TEXT;
    record.iItem = item;
    record.iSubItem = subItem;
    record.pszText = StrToHeapAnsi(text);
    if (image >= 0) {
        record.mask |= LVIF_IMAGE;
        record.iImage = image;
    }
    const int32_t result = SetItem(record);
    HeapFreePtr(record.pszText);
    return result;
}

void CListViewCtl::DeleteItem(int32_t index)
{
    // Deleting an item takes it out of the tree, and deleting null does nothing. Later rows move
    // up by one, so a loop that deletes several should run from the bottom.
    delete ItemAt(index);
}

void CListViewCtl::DeleteAllItems()
{
    if (QTreeWidget* list = List()) {
        m_quiet = true;
        list->clear();
        m_quiet = false;
    }
}

int32_t CListViewCtl::FindItem(int32_t start, const LVFINDINFO& find)
{
    const QString text = find.psz ? QString::fromLocal8Bit(find.psz) : QString();
    // The search begins after start, so -1 covers the whole list. When both flags are given,
    // either match is enough; text must equal the whole of column 0, ignoring case.
    for (int32_t i = start + 1; i < GetItemCount(); ++i) {
        QTreeWidgetItem* item = ItemAt(i);
        if ((find.flags & LVFI_PARAM) && item->data(0, kDataRole).toInt() == find.lParam)
            return i;
        if ((find.flags & LVFI_STRING) && item->text(0).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int32_t CListViewCtl::EnsureVisible(int32_t index, bool)
{
    QTreeWidgetItem* item = ItemAt(index);
    if (!item)
        return 0;
    List()->scrollToItem(item);
    return 1;
}

void CListViewCtl::SetItemState(int32_t index, uint32_t state, uint32_t mask)
{
    QTreeWidget* list = List();
    if (!list)
        return;
    // A negative index addresses every row: with three rows, -1 runs from 0 to 2.
    const int first = index < 0 ? 0 : index;
    const int last = index < 0 ? list->topLevelItemCount() - 1 : index;
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* item = ItemAt(i);
        if (!item)
            continue;
        if (mask & LVIS_STATEIMAGEMASK) {
            const int image = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
            const int before = item->data(0, kStateImageRole).toInt();
            if (image != before) {
                // The stored number changes before the box does. Unmuted, the itemChanged handler
                // would see the old box, take it for a user's click and write the old number back.
                const bool quiet = m_quiet;
                m_quiet = true;  // the check box follows without a second report
                item->setData(0, kStateImageRole, image);
                m_quiet = quiet;
                ShowStateImage(item);
                // Sent after m_quiet is restored, so the change is reported once unless the caller
                // was already quiet.
                NotifyChanged(item, static_cast<uint32_t>(before) << 12, static_cast<uint32_t>(image) << 12);
            }
        }
        // No direct report here: the selection signal raised by setSelected leads to it.
        if (mask & LVIS_SELECTED)
            item->setSelected((state & LVIS_SELECTED) != 0);
        // NoUpdate moves the focus without touching the selection, which has its own mask bit.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
}

uint32_t CListViewCtl::GetItemState(int32_t index, uint32_t mask)
{
    QTreeWidgetItem* item = ItemAt(index);
    return item ? StateOf(item) & mask : 0;
}

bool CListViewCtl::GetItemChecked(int32_t item)
{
    return (GetItemState(item, LVIS_STATEIMAGEMASK) & 0x2000) != 0;
}

void CListViewCtl::SetItemChecked(int32_t item, bool checked)
{
    // Unchecked is 0x1000, not 0, because state image 0 would take the check box away.
    SetItemState(item, checked ? 0x2000 : 0x1000, LVIS_STATEIMAGEMASK);
}

QString CListViewCtl::GetItemText(int32_t index, int32_t subItem)
{
    QTreeWidgetItem* item = ItemAt(index);
    // Longer text is cut to its first 254 characters, so the result may be shorter than the cell's
    // text.
    return item ? item->text(subItem).left(254) : QString();
}

int32_t CListViewCtl::SetItemText(int32_t index, int32_t subItem, const QString& text)
{
    QTreeWidgetItem* item = ItemAt(index);
    if (!item)
        return 0;
    char* copy = StrToHeapAnsi(text);
    item->setText(subItem, StrFromAnsiPtr(copy, true));
    return 1;
}

int32_t CListViewCtl::SubItemHitTest(LVHITTESTINFO& info)
{
    QTreeWidget* list = List();
    if (!list)
        return -1;
    // The point is relative to the whole list, while indexAt expects viewport coordinates, which
    // start below the header. With a header 20 pixels high and no frame, y 25 becomes 5.
    const QPoint at = list->viewport()->mapFrom(list, QPoint(info.x, info.y));
    const QModelIndex index = list->indexAt(at);
    if (!index.isValid()) {
        info.flags = LVHT_NOWHERE;
        info.iItem = -1;
        info.iSubItem = 0;
        return -1;
    }
    info.flags = LVHT_ONITEM;
    info.iItem = index.row();
    info.iSubItem = index.column();
    return info.iItem;
}

int32_t CListViewCtl::GetNextItem(int32_t start, int32_t flags)
{
    const int32_t count = GetItemCount();
    // Above and below look at the adjacent row alone and return before the selected flag is
    // considered. In a list of five, above from 0 and below from 4 both give -1.
    if (flags & LVNI_ABOVE)
        return start - 1 >= 0 && start - 1 < count ? start - 1 : -1;
    if (flags & LVNI_BELOW)
        return start >= 0 && start + 1 < count ? start + 1 : -1;
    // Starting with -1 and passing each result back in visits the selected rows in order until -1
    // comes back.
    for (int32_t i = start + 1; i < count; ++i) {
        if (!(flags & LVNI_SELECTED) || ItemAt(i)->isSelected())
            return i;
    }
    return -1;
}

void CListViewCtl::SetSelectedItem(int32_t item)
{
    QTreeWidget* list = List();
    if (!list)
        return;
    if (item < 0) {
        list->clearSelection();
        return;
    }
    // In single selection the old row is dropped first; in extended selection the row joins those
    // already selected.
    if (list->selectionMode() == QAbstractItemView::SingleSelection)
        list->clearSelection();
    SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
}

void CListViewCtl::SetColumnWidth(int32_t column, int32_t width)
{
    if (QTreeWidget* list = List())
        list->setColumnWidth(column, width);
}

int32_t CListViewCtl::GetItemStateImage(int32_t item)
{
    // The result counts from zero: 0 unchecked, 1 checked, -1 for no state image or no such row.
    // The cast precedes the subtraction so that zero becomes -1 instead of wrapping around.
    return static_cast<int32_t>(GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) - 1;
}

void CListViewCtl::SetExtendedStyle(uint32_t styles)
{
    // Kept even without a window, since InsertItem and the check box handler read it later.
    m_exStyle = styles;
    QTreeWidget* list = List();
    if (!list)
        return;
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus((styles & LVS_EX_FULLROWSELECT) != 0);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        // Rows without a number start unchecked, while 1 and 2 are left alone. Turning check boxes
        // off hides the boxes but keeps the numbers, so turning them on again brings the ticks
        // back.
        if ((styles & LVS_EX_CHECKBOXES) && item->data(0, kStateImageRole).toInt() == 0)
            item->setData(0, kStateImageRole, 1);
        ShowStateImage(item);
    }
}

int32_t CListViewCtl::GetItemCount()
{
    return List() ? List()->topLevelItemCount() : 0;
}
