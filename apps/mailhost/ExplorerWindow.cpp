#include "ExplorerWindow.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "CommandBarKeys.h"
#include "CommandBarsView.h"
#include "ItemWindow.h"
#include "MailStore.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/AccessKeys.h"
#include "platform/win/Modal.h"
#include "platform/win/WindowOwner.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include "SmartListSamples.h"
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>

namespace {
constexpr int kFolderRole = Qt::UserRole + 1;
}

ExplorerWindow::ExplorerWindow(Outlook::Application* application, const Outlook::NameSpacePtr& ns,
                               const Outlook::ExplorerPtr& explorer, QWidget* parent)
    : QMainWindow(parent), m_app(application), m_ns(ns), m_explorer(explorer)
{
    setObjectName(QStringLiteral("mailhostExplorer"));
    Win::SetWindowClassName(this, QStringLiteral("rctrl_renwnd32"));
    resize(900, 560);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setHeaderLabels({QStringLiteral("Folders"), QStringLiteral("Items")});
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    m_items = new QTableWidget(0, 3);
    m_items->setObjectName(QStringLiteral("itemList"));
    m_items->setHorizontalHeaderLabels({QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Received")});
    m_items->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_items->verticalHeader()->hide();
    m_items->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_items->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_items->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_items->setColumnWidth(0, 200);
    // Tab leaves the list for the next control instead of going from cell to cell.
    m_items->setTabKeyNavigation(false);
    m_items->installEventFilter(this);
    m_tree->installEventFilter(this);
    m_items->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_items, &QWidget::customContextMenuRequested, this, &ExplorerWindow::contextMenuRequested);
    connect(m_items, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        Err::Attempt attempt;  // an item gone meanwhile opens nothing
        if (Outlook::ItemPtr item = itemOfRow(row))
            item->Display();
    });

    m_splitter = new QSplitter;
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_items);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({260, 640});
    setCentralWidget(m_splitter);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_treeWidthChosen = true; });

    auto* bar = new QStatusBar;
    Win::SetWindowClassName(bar, QStringLiteral("msctls_statusbar32"));
    setStatusBar(bar);
    m_countField = new QLabel;
    bar->addPermanentWidget(m_countField);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &ExplorerWindow::folderChosen);
    connect(m_items, &QTableWidget::itemSelectionChanged, this, &ExplorerWindow::selectionChosen);
    // An add-in may show another folder (its go-to-folder box): the window follows, once the
    // handler that changed it has returned.
    if (m_explorer)
        connect(m_explorer.get(), &Outlook::Explorer::FolderSwitch, this,
                [this] {
                    m_fingerprint.clear();
                    refresh();
                },
                Qt::QueuedConnection);
    // And the selection a program makes.
    if (m_explorer)
        connect(m_explorer.get(), &Outlook::Explorer::SelectionChange, this, &ExplorerWindow::showSelection,
                Qt::QueuedConnection);
    // Items asked to be shown (by the user or an add-in) open in windows of their own.
    if (m_app) {
        connect(m_app, &Outlook::Application::ItemDisplayed, this, &ExplorerWindow::showItem);
        connect(m_app, &Outlook::Application::ItemClosed, this, &ExplorerWindow::itemClosed);
    }
    // The add-in files mail in the background; the window shows it as it happens. The rows are
    // brought up to date in a turn of their own, so that the window's events run between them and
    // whatever other timer fell due at the same time.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        if (isVisible())
            QTimer::singleShot(0, this, &ExplorerWindow::refresh);
    });
    timer->start(1000);
    refresh();

    // The menu bar and toolbars of the explorer: the client's own and those add-ins add.
    m_bars = new CommandBarsView(this, m_explorer ? m_explorer->CommandBars() : Outlook::CommandBars::Create(),
                                 [this](int32_t id) { runCommand(id); });
    // A button an add-in shows later (as its options say) widens the window as at the start, once
    // the changes of that turn are in.
    connect(m_bars, &CommandBarsView::controlChanged, this, [this] {
        if (!m_fitPending) {
            m_fitPending = true;
            QTimer::singleShot(0, this, [this] {
                m_fitPending = false;
                fitToolBars();
            });
        }
    });
    new CommandBarKeys(this);
    // The menus and dialogs of the client and its add-ins take shared access keys as the
    // platform's do.
    Win::InstallAccessKeys();
}

bool ExplorerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab leave the folder tree and the item list as Tab and Shift+Tab do.
    if (event->type() == QEvent::KeyPress && (watched == m_items || watched == m_tree)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & Qt::ControlModifier)) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

ExplorerWindow::~ExplorerWindow() = default;

void ExplorerWindow::fitToolBars()
{
    m_bars->sync();
    layout()->activate();  // the bars just added take their rows
    // The toolbars of one row (same area, same line) stand side by side: the row needs their
    // widths together.
    QMap<QPair<int, int>, int> rows;
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        if (bar->isHidden() || bar->orientation() != Qt::Horizontal)
            continue;
        const QPair<int, int> row{int(toolBarArea(bar)), bar->y()};
        rows[row] += bar->sizeHint().width() + style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent);
    }
    int need = width();
    for (int row : rows)
        need = std::max(need, row + 2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth));
    // No wider than the screen the user sees; the offscreen platform's screen is a stand-in of
    // 800 pixels, narrower than the window itself, and limits no picture.
    if (const QScreen* s = screen(); s && QGuiApplication::platformName() != QLatin1String("offscreen"))
        need = std::min(need, s->availableGeometry().width());
    if (need > width())
        resize(need, height());
}

void ExplorerWindow::refresh()
{
    const QString print = MailStore::Fingerprint(m_ns);
    if (print == m_fingerprint && m_tree->topLevelItemCount() > 0)
        return;
    m_fingerprint = print;
    fillTree();
    updateItems();
}

void ExplorerWindow::fillTree()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    const QString current = m_explorer && m_explorer->CurrentFolder() ? m_explorer->CurrentFolder()->FolderPath() : QString();
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    // The branches are put together before they join the tree, which then takes each store's
    // top folder in one step instead of every folder on its own.
    const QList<MailStore::FolderEntry> folders = MailStore::AllFolders(m_ns);
    QList<QTreeWidgetItem*> nodes;  // at the folders' positions
    nodes.reserve(folders.size());
    QList<QTreeWidgetItem*> tops;
    QTreeWidgetItem* currentNode = nullptr;
    for (const MailStore::FolderEntry& entry : folders) {
        auto* node = new QTreeWidgetItem;
        node->setText(0, entry.folder->Name());
        Outlook::ItemsPtr items = entry.folder->Items();
        const int32_t count = items ? items->Count() : 0;
        if (count > 0)
            node->setText(1, QString::number(count));
        node->setData(0, kFolderRole, entry.path);
        if (entry.parent >= 0)
            nodes[entry.parent]->addChild(node);
        else
            tops.append(node);
        nodes.append(node);
        if (entry.path == current)
            currentNode = node;
    }
    m_tree->addTopLevelItems(tops);
    if (currentNode)
        m_tree->setCurrentItem(currentNode);
    m_tree->expandAll();
    fitTree();
}

void ExplorerWindow::fitTree()
{
    // Widen the folder pane so that no folder name is cut, up to 40% of the window, until the
    // user sets the width.
    if (m_treeWidthChosen)
        return;
    const QFontMetrics metrics(m_tree->font());
    int names = 0;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* node, int depth) {
        names = std::max(names, (depth + 1) * m_tree->indentation() + metrics.horizontalAdvance(node->text(0)) + 12);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        walk(m_tree->topLevelItem(i), 0);
    const int need = names + m_tree->header()->sectionSize(1) + m_tree->verticalScrollBar()->sizeHint().width() +
                     2 * m_tree->frameWidth();
    const QList<int> sizes = m_splitter->sizes();
    const int total = std::max(sizes.value(0) + sizes.value(1), width());
    const int wanted = std::min(need, width() * 2 / 5);
    if (wanted > sizes.value(0))
        m_splitter->setSizes({wanted, total - wanted});
}

void ExplorerWindow::watchItems(const Outlook::ItemsPtr& items)
{
    if (m_shownItems)
        disconnect(m_shownItems.get(), nullptr, this, nullptr);
    m_shownItems = items;
    m_itemsLeft = false;
    m_itemsSaved.clear();
    m_rowsStale = false;
    if (!items)
        return;
    // An item that arrives comes last (the folder keeps its items in the order of their EntryIDs,
    // and a new one's is the greatest): appendArrivals finds it by the count alone.
    connect(items.get(), &Outlook::Items::ItemRemove, this, [this] { m_itemsLeft = true; });
    // A hidden window (a headless run's) notes no save: it reads its rows afresh when next
    // refreshed, however many items were saved meanwhile.
    connect(items.get(), &Outlook::Items::ItemChange, this, [this](const Outlook::ItemPtr& item) {
        if (!isVisible())
            m_rowsStale = true;
        else if (item && !m_rowsStale)
            m_itemsSaved.insert(item->EntryID());
    });
}

void ExplorerWindow::fillItems()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    const QSignalBlocker block(m_items);
    m_items->setRowCount(0);
    m_shownIds.clear();
    Outlook::MAPIFolderPtr folder = m_explorer ? m_explorer->CurrentFolder() : nullptr;
    watchItems(folder ? folder->Items() : nullptr);
    m_shownFolder = folder ? folder->EntryID() : QString();
    const QString name = folder ? folder->Name() : QStringLiteral("Mail");
    setWindowTitle(name + QStringLiteral(" - mailhost"));
    m_countField->setText(QStringLiteral("%1 item(s)").arg(m_shownItems ? m_shownItems->Count() : 0));
    appendArrivals();
    showSelection();
}

void ExplorerWindow::updateItems()
{
    Outlook::MAPIFolderPtr folder = m_explorer ? m_explorer->CurrentFolder() : nullptr;
    if (!m_shownItems || !folder || folder->EntryID() != m_shownFolder || m_rowsStale) {
        fillItems();
        return;
    }
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    const QSignalBlocker block(m_items);
    if (m_itemsLeft)
        dropRowsOfItemsThatLeft();
    // The rows are in the folder's order, which is their EntryIDs' order as text.
    for (const QString& saved : std::as_const(m_itemsSaved)) {
        const auto at = std::lower_bound(m_shownIds.cbegin(), m_shownIds.cend(), saved);
        if (at == m_shownIds.cend() || *at != saved)
            continue;
        const int row = int(at - m_shownIds.cbegin());
        if (const Outlook::ItemPtr item = itemOfRow(row))
            showRow(row, item);
    }
    m_itemsSaved.clear();
    m_countField->setText(QStringLiteral("%1 item(s)").arg(m_shownItems->Count()));
    if (appendArrivals())
        showSelection();
}

void ExplorerWindow::dropRowsOfItemsThatLeft()
{
    m_itemsLeft = false;
    if (m_shownIds.isEmpty())
        return;
    // Items keep their order and arrive at the end, so the rows whose items stayed are the
    // folder's first items, in order. Rows are looked up one by one (by their EntryIDs, reading no
    // item) only where the folder positions at the ends of a run of rows do not span it exactly.
    const qsizetype last = m_shownIds.size() - 1;
    std::vector<qsizetype> gone;
    const int32_t atFirst = positionOfRow(0), atLast = last > 0 ? positionOfRow(last) : atFirst;
    if (atFirst == 0)
        gone.push_back(0);
    if (last > 0 && atLast == 0)
        gone.push_back(last);
    findRowsThatLeft(0, atFirst, last, atLast, gone);
    std::sort(gone.begin(), gone.end());
    // From the last run back, so that the rows before keep their numbers.
    for (auto run = gone.rbegin(); run != gone.rend();) {
        const qsizetype end = *run + 1;
        qsizetype row = *run;
        for (++run; run != gone.rend() && *run == row - 1; ++run)
            row = *run;
        // The arrows start again from the top when the current row goes, as after a fill.
        const bool current = m_items->currentRow() >= row && m_items->currentRow() < end;
        m_items->model()->removeRows(int(row), int(end - row));
        if (current)
            m_items->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        m_shownIds.remove(row, end - row);
    }
}

void ExplorerWindow::findRowsThatLeft(qsizetype first, int32_t atFirst, qsizetype last, int32_t atLast,
                                      std::vector<qsizetype>& gone) const
{
    // Both ends still there and as far apart in the folder as in the rows: every row between is.
    if (last - first <= 1 || (atFirst != 0 && atLast != 0 && atLast - atFirst == last - first))
        return;
    const qsizetype middle = first + (last - first) / 2;
    const int32_t atMiddle = positionOfRow(middle);
    if (atMiddle == 0)
        gone.push_back(middle);
    findRowsThatLeft(first, atFirst, middle, atMiddle, gone);
    findRowsThatLeft(middle, atMiddle, last, atLast, gone);
}

int32_t ExplorerWindow::positionOfRow(qsizetype row) const
{
    return m_shownItems->FirstPositionOfSorted({m_shownIds[row]}, std::numeric_limits<int32_t>::max());
}

bool ExplorerWindow::appendArrivals()
{
    // A piece at a time, so that mail arriving by the ten thousand keeps no event waiting long.
    constexpr int32_t kRowsAPiece = 2000;
    const int32_t count = m_shownItems ? m_shownItems->Count() : 0;
    const int32_t first = int32_t(m_shownIds.size()) + 1;
    const int32_t last = std::min(count, first + kRowsAPiece - 1);
    const bool added = first <= last && appendRows(first, last) > 0;
    if (added && last < count && !m_appendQueued) {
        m_appendQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_appendQueued = false;
            updateItems();
        });
    }
    return added;
}

qsizetype ExplorerWindow::appendRows(int32_t first, int32_t last)
{
    QList<Outlook::ItemPtr> items;
    for (int32_t i = first; i <= last; ++i) {
        Outlook::ItemPtr item = m_shownItems->Item(i);
        if (!item)
            break;
        items << item;
    }
    const int row = m_items->rowCount();
    m_items->setRowCount(row + int(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_shownIds << items[i]->EntryID();
        showRow(row + int(i), items[i]);
    }
    return items.size();
}

void ExplorerWindow::showRow(int row, const Outlook::ItemPtr& item)
{
    const QString from = item->SenderName().isEmpty() ? item->SenderEmailAddress() : item->SenderName();
    const QStringList cells{from, item->Subject(), QLocale().toString(item->ReceivedTime(), QLocale::ShortFormat)};
    for (int c = 0; c < cells.size(); ++c) {
        auto* cell = new QTableWidgetItem(cells[c]);
        QFont f = cell->font();
        f.setBold(item->UnRead());
        cell->setFont(f);
        m_items->setItem(row, c, cell);
    }
}

Outlook::ItemPtr ExplorerWindow::itemOfRow(int row) const
{
    if (row < 0 || row >= m_shownIds.size() || !m_shownItems)
        return nullptr;
    // The rows are the folder's first items once brought up to date: the item at the row's
    // position is the row's unless items left since.
    if (row < m_shownItems->Count()) {
        if (Outlook::ItemPtr item = m_shownItems->Item(row + 1); item && item->EntryID() == m_shownIds[row])
            return item;
    }
    return m_ns->GetItemFromID(m_shownIds[row]);
}

void ExplorerWindow::showSelection()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    QSet<QString> chosen;
    for (const Outlook::ItemPtr& item : selectedItems())
        if (item)
            chosen.insert(item->EntryID());
    const QSignalBlocker block(m_items);
    m_items->clearSelection();
    for (int row = 0; row < m_shownIds.size(); ++row)
        if (chosen.contains(m_shownIds[row]))
            m_items->selectionModel()->select(m_items->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ExplorerWindow::folderChosen()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node || !m_explorer)
        return;
    const QString path = node->data(0, kFolderRole).toString();
    for (const MailStore::FolderEntry& entry : MailStore::AllFolders(m_ns)) {
        if (entry.path == path) {
            m_explorer->SetCurrentFolder(entry.folder);
            break;
        }
    }
    fillItems();
}

void ExplorerWindow::selectionChosen()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    if (!m_explorer)
        return;
    QList<Outlook::ItemPtr> chosen;
    for (const QModelIndex& index : m_items->selectionModel()->selectedRows()) {
        if (Outlook::ItemPtr item = itemOfRow(index.row()))
            chosen << item;
    }
    m_explorer->SetSelection(chosen);
    m_explorer->CommandBars()->RaiseOnUpdate();
}

QList<Outlook::ItemPtr> ExplorerWindow::selectedItems() const
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    QList<Outlook::ItemPtr> items;
    if (Outlook::SelectionPtr selection = m_explorer ? m_explorer->Selection() : nullptr)
        for (int32_t i = 1; i <= selection->Count(); ++i)
            items << selection->Item(i);
    return items;
}

ItemWindow* ExplorerWindow::windowOf(const Outlook::ItemPtr& item) const
{
    for (ItemWindow* w : m_itemWindows)
        if (item && w->item()->data() == item->data())
            return w;
    return nullptr;
}

void ExplorerWindow::showItem(const Outlook::ItemPtr& item)
{
    ItemWindow* window = windowOf(item);
    if (!window) {
        window = new ItemWindow(item, this);
        m_itemWindows << window;
        connect(window, &QDialog::finished, this, [this, window] {
            m_itemWindows.removeOne(window);
            window->deleteLater();
            refresh();
        });
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void ExplorerWindow::itemClosed(const Outlook::ItemPtr& item)
{
    if (ItemWindow* window = windowOf(item))
        window->closeQuietly();
}

QMenu* ExplorerWindow::itemContextMenu()
{
    using namespace Outlook;
    CommandBarPtr bar = CommandBar::MakePopup(QStringLiteral("Context Menu"));
    const struct
    {
        int32_t id;
        const char* caption;
        bool group;
    } commands[] = {
        {ControlId::OpenItem, "&Open", false},
        {ControlId::MarkRead, "Mark as Re&ad", true},
        {ControlId::MarkUnread, "Mark as U&nread", false},
        {ControlId::DeleteItem, "&Delete", true},
    };
    for (const auto& c : commands) {
        CommandBarControlPtr control = bar->Controls()->Add(msoControlButton, c.id);
        control->SetCaption(QString::fromLatin1(c.caption));
        control->SetBeginGroup(c.group);
    }
    if (m_app) {
        Err::Attempt attempt;  // an add-in's failure while it fills the menu ends here
        m_app->RaiseItemContextMenuDisplay(bar, m_explorer ? m_explorer->Selection() : nullptr);
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("itemContextMenu"));
    m_bars->fillMenu(menu, bar);
    // The menu keeps its bar while it lives, so that its controls answer their clicks.
    connect(menu, &QObject::destroyed, this, [bar] {});
    return menu;
}

void ExplorerWindow::contextMenuRequested(const QPoint& at)
{
    const QModelIndex index = m_items->indexAt(at);
    if (!index.isValid())
        return;
    if (!m_items->selectionModel()->isRowSelected(index.row(), QModelIndex()))
        m_items->selectRow(index.row());
    QMenu* menu = itemContextMenu();
    menu->exec(m_items->viewport()->mapToGlobal(at));
    menu->deleteLater();
}

void ExplorerWindow::runCommand(int32_t id)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    using namespace Outlook;
    switch (id) {
    case ControlId::DeliverMail:
        emit deliverRequested();
        return;
    case ControlId::Refresh:
        // Asked for: every row is read again.
        m_fingerprint.clear();
        m_shownFolder.clear();
        refresh();
        return;
    case ControlId::Exit:
        close();
        return;
    case ControlId::SmartListSamples: {
        frmSmartListSamples samples(this);
        Win::RunModal(samples);
        return;
    }
    case ControlId::About:
        MsgBox(QStringLiteral("mailhost: the mail client that runs the Ostrel add-in on this machine."),
                    vbOKOnly | vbInformation, QStringLiteral("About mailhost"));
        return;
    case ControlId::OpenItem:
        for (const ItemPtr& item : selectedItems())
            item->Display();
        break;
    case ControlId::MarkRead:
    case ControlId::MarkUnread:
        for (const ItemPtr& item : selectedItems())
            item->SetUnRead(id == ControlId::MarkUnread);
        break;
    case ControlId::DeleteItem:
        for (const ItemPtr& item : selectedItems())
            item->Delete();
        break;
    case ControlId::EmptyDeletedItems:
        if (MAPIFolderPtr deleted = m_ns->GetDefaultFolder(olFolderDeletedItems)) {
            ItemsPtr items = deleted->Items();
            for (int32_t i = items ? items->Count() : 0; i >= 1; --i)
                if (ItemPtr item = items->Item(i))
                    item->Delete();
        }
        break;
    default:
        return;
    }
    refresh();
}

void ExplorerWindow::closeEvent(QCloseEvent* event)
{
    emit closed();
    QMainWindow::closeEvent(event);
}
