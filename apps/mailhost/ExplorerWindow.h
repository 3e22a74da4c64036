#pragma once
#include <QMainWindow>

#include "platform/outlook/OutlookTypes.h"

class QLabel;
class QTableWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The mail client's main window: the folder tree, the item list of the chosen folder, the command
// bars (the client's own and the ones add-ins add) and the status bar. It follows an explorer of
// the object model: choosing a folder or items here changes the explorer's folder and selection.
// Its window class is the client's main-window class, so that the add-in's windows find it.
class ExplorerWindow : public QMainWindow
{
    Q_OBJECT

public:
    ExplorerWindow(const Outlook::NameSpacePtr& ns, const Outlook::ExplorerPtr& explorer, QWidget* parent = nullptr);

    QTreeWidget* folderTree() const { return m_tree; }
    QTableWidget* itemList() const { return m_items; }
    QToolBar* standardBar() const { return m_standardBar; }
    // Reads the folders and the current folder's items again.
    void refresh();

signals:
    void deliverRequested();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillTree();
    void fillItems();
    void folderChosen();
    void selectionChosen();

    Outlook::NameSpacePtr m_ns;
    Outlook::ExplorerPtr m_explorer;
    QTreeWidget* m_tree;
    QTableWidget* m_items;
    QToolBar* m_standardBar;
    QLabel* m_countField;
    QList<Outlook::ItemPtr> m_shown;
    QString m_fingerprint;
};
