#pragma once
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <vector>

#include "platform/outlook/OutlookTypes.h"

class CommandBarsView;
class ItemWindow;
class QLabel;
class QMenu;
class QSplitter;
class QTableWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The mail client's main window: the folder tree, the item list of the chosen folder, the command
// bars (the client's own and the ones add-ins add) and the status bar. It follows an explorer of
// the object model: choosing a folder or items here changes the explorer's folder and selection.
// Its window class is the client's main-window class, so that the add-in's windows find it.
// Right-clicking an item shows the item context menu, which add-ins may add to while the client
// raises the Application's ItemContextMenuDisplay.
class ExplorerWindow : public QMainWindow
{
    Q_OBJECT

public:
    // application raises the item context menu's event; it may be null.
    ExplorerWindow(Outlook::Application* application, const Outlook::NameSpacePtr& ns,
                   const Outlook::ExplorerPtr& explorer, QWidget* parent = nullptr);
    ~ExplorerWindow() override;

    QTreeWidget* folderTree() const { return m_tree; }
    QTableWidget* itemList() const { return m_items; }
    CommandBarsView* commandBarsView() const { return m_bars; }
    // Reads the folders again and brings the rows of the current folder's items up to date, once
    // a store was written: only the rows of items that came, went or were saved are read.
    void refresh();
    // The item context menu for the selected items, made afresh, with what add-ins added while
    // it was being displayed; the caller shows it (exec) and deletes it.
    QMenu* itemContextMenu();
    // Widens the window, as far as the screen allows, until every button of its toolbars shows
    // (those add-ins added included) instead of hiding behind a toolbar's overflow.
    void fitToolBars();
    // Carries out one of the client's built-in commands (ControlId).
    void runCommand(int32_t id);
    // The item windows open now, oldest first.
    QList<ItemWindow*> itemWindows() const { return m_itemWindows; }

signals:
    void deliverRequested();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillTree();
    // Reads the rows of the current folder's items afresh.
    void fillItems();
    // Brings the rows up to date with what the shown folder's items did since; fills them afresh
    // when another folder is shown.
    void updateItems();
    // Takes away the rows of the items that left the shown folder.
    void dropRowsOfItemsThatLeft();
    // Adds to gone the rows strictly between first and last whose items left, given the folder
    // positions of the items of those two rows (0: left).
    void findRowsThatLeft(qsizetype first, int32_t atFirst, qsizetype last, int32_t atLast,
                          std::vector<qsizetype>& gone) const;
    // The folder position (1-based) of the item a row shows; 0 when it left the folder.
    int32_t positionOfRow(qsizetype row) const;
    // Adds rows for the items after the last row, a piece now and the rest in later turns;
    // whether it added any.
    bool appendArrivals();
    // Rows for the shown folder's items first to last (1-based) after the last row; returns how many.
    qsizetype appendRows(int32_t first, int32_t last);
    void showRow(int row, const Outlook::ItemPtr& item);
    // The item a row shows; null when it has left the folder since the rows were brought up to date.
    Outlook::ItemPtr itemOfRow(int row) const;
    // Notes what happens to the items of the folder whose rows are shown.
    void watchItems(const Outlook::ItemsPtr& items);
    void fitTree();
    void folderChosen();
    void selectionChosen();
    // Marks the rows of the items the explorer has selected.
    void showSelection();
    void contextMenuRequested(const QPoint& at);
    QList<Outlook::ItemPtr> selectedItems() const;
    // Shows the item in its window, opening one when none shows it yet.
    void showItem(const Outlook::ItemPtr& item);
    void itemClosed(const Outlook::ItemPtr& item);
    ItemWindow* windowOf(const Outlook::ItemPtr& item) const;

    Outlook::Application* m_app;
    Outlook::NameSpacePtr m_ns;
    Outlook::ExplorerPtr m_explorer;
    QTreeWidget* m_tree;
    QSplitter* m_splitter;
    bool m_treeWidthChosen = false;
    bool m_fitPending = false;  // a refit of the toolbars waits for the next turn
    QTableWidget* m_items;
    CommandBarsView* m_bars;
    QLabel* m_countField;
    // The EntryIDs of the items the rows show, row for row (the items are not held: a folder may
    // hold a hundred thousand); the folder they are of (its EntryID and its items), and what its
    // items' events said since the rows were brought up to date.
    QStringList m_shownIds;
    QString m_shownFolder;
    Outlook::ItemsPtr m_shownItems;
    bool m_itemsLeft = false;
    bool m_appendQueued = false;  // more rows are added in a later turn
    QSet<QString> m_itemsSaved;  // EntryIDs: the items themselves are not held
    bool m_rowsStale = false;    // items were saved while the window was hidden
    QString m_fingerprint;
    QList<ItemWindow*> m_itemWindows;
};
