// The folder dialog behind NameSpace::PickFolder: the stores and their folders as a tree.
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/Session.h"
#include "platform/win/Modal.h"

namespace Outlook::detail {

namespace {
// Walks depth first: an item is made for a child folder, then the call repeats with that item as
// parent, so the tree nests as the store does. A folder without children ends the recursion.
void addFolders(QTreeWidgetItem* parent, StoreData& store, int64_t folderId)
{
    for (int64_t child : store.children(folderId)) {
        auto* node = new QTreeWidgetItem(parent, {store.folder(child)->name});
        // The entry ID travels with the item, since the display name need not be unique.
        // ShowFolderPicker reads it back from the same role.
        node->setData(0, Qt::UserRole, store.entryId(1, child));
        addFolders(node, store, child);
    }
}
}  // namespace

// Gives null when the dialog is cancelled, when no item is current, or when no folder matches the
// chosen entry ID.
MAPIFolderPtr ShowFolderPicker(const std::shared_ptr<Session>& session)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dlgPickFolder"));
    dialog.setWindowTitle(QStringLiteral("Select Folder"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Folders:"), &dialog));
    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("treeFolders"));
    tree->setHeaderHidden(true);
    for (const auto& store : session->stores) {
        if (!store->open)
            continue;
        auto* top = new QTreeWidgetItem(tree, {store->displayName()});
        top->setData(0, Qt::UserRole, store->entryId(1, store->rootId));
        addFolders(top, *store, store->rootId);
        top->setExpanded(true);
    }
    layout->addWidget(tree);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double click counts as Ok; the signal's item and column arguments are dropped, as accept
    // takes none.
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(320, 400);
    // Ok can be pressed with no current item, for instance when no store is open and the tree is
    // empty.
    if (Win::RunModal(dialog) != QDialog::Accepted || !tree->currentItem())
        return nullptr;
    const QString entryId = tree->currentItem()->data(0, Qt::UserRole).toString();
    // Maps the entry ID back to a store and folder. It is built with the same first argument, 1,
    // as when the tree was filled, so the strings compare equal.
    for (const auto& store : session->stores)
        for (const auto& [id, rec] : store->folders)
            if (store->entryId(1, id) == entryId)
                return session->folder(store, id);
    return nullptr;
}

}  // namespace Outlook::detail
