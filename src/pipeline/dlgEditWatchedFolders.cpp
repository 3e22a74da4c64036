/*
 * Shows the folders of a clsFolderMonitor in a list and passes Add and Delete straight on to that
 * monitor, which holds the real state; the list is only a view, refilled after a change. Saving
 * hangs on done(), which OK and the close box both reach, and is tried at most once per window.
 * The monitor is not owned and can be null; the list then stays empty, and Add and Delete do
 * nothing.
 */
#include "pipeline/dlgEditWatchedFolders.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include "core/Hooks.h"
#include "junk/IRulesEngine.h"
#include "pipeline/PipelineHooks.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

namespace {

// Folders added here are checked every 10 seconds.
constexpr int16_t kAddedFolderInterval = 10;

}  // namespace

// The pointer is taken once, here, so the monitor has to outlive the window even if gFolderMonitor
// is replaced meanwhile.
dlgEditWatchedFolders::dlgEditWatchedFolders(clsFolderMonitor* monitor, QWidget* parent)
    : QDialog(parent), m_monitor(monitor ? monitor : gFolderMonitor.get())
{
    setObjectName(QStringLiteral("dlgEditWatchedFolders"));
    setWindowTitle(QStringLiteral("Edit Watched Folders"));

    lstWatchedFolders = new QListWidget(this);
    lstWatchedFolders->setObjectName(QStringLiteral("lstWatchedFolders"));
    lstWatchedFolders->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdAdd = new QPushButton(QStringLiteral("Add Folder..."), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdDelete = new QPushButton(QStringLiteral("Delete Folder"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // Push buttons in a QDialog are auto-default, so one with the focus would take the Enter key.
    // Switching that off for these two leaves Enter to OK.
    cmdAdd->setAutoDefault(false);
    cmdDelete->setAutoDefault(false);
    OKButton->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lstWatchedFolders, 0, 0, 4, 1);
    grid->addWidget(cmdAdd, 0, 1);
    grid->addWidget(cmdDelete, 1, 1);
    grid->addWidget(OKButton, 3, 1, Qt::AlignBottom);
    // Row 2 holds no button and takes the spare height, which keeps OK at the bottom.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    resize(460, 240);

    connect(cmdAdd, &QPushButton::clicked, this, &dlgEditWatchedFolders::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &dlgEditWatchedFolders::cmdDelete_Click);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(lstWatchedFolders, &QListWidget::itemSelectionChanged, this,
            &dlgEditWatchedFolders::lstWatchedFolders_Click);

    FillList();
    cmdDelete->setEnabled(false);
}

dlgEditWatchedFolders::~dlgEditWatchedFolders() = default;

void dlgEditWatchedFolders::EditWatchedFolders(QWidget* parent)
{
    dlgEditWatchedFolders window(nullptr, parent);
    Win::RunModal(window);
}

void dlgEditWatchedFolders::FillList()
{
    Err::Attempt guard;
    if (m_monitor)
        m_monitor->ListFolders(lstWatchedFolders);
    // Called directly, so that the Delete button matches the refilled list even when refilling
    // sends no selection signal.
    lstWatchedFolders_Click();
}

void dlgEditWatchedFolders::lstWatchedFolders_Click()
{
    cmdDelete->setEnabled(!lstWatchedFolders->selectedItems().isEmpty());
}

void dlgEditWatchedFolders::cmdAdd_Click()
{
    if (m_monitor && m_monitor->AddFolderFromPicker(kAddedFolderInterval))
        FillList();
}

void dlgEditWatchedFolders::cmdDelete_Click()
{
    if (!m_monitor)
        return;
    // The monitor learns what to remove from the list's selection, so this has to come before the
    // refill, which replaces the rows.
    m_monitor->RemoveSelectedFolders(*lstWatchedFolders);
    FillList();
}

void dlgEditWatchedFolders::done(int result)
{
    // Closing, by OK or by the close box, always saves.
    if (!m_saved && m_monitor) {
        // Marked before the attempt, so a second call of done() does not save again, even if the
        // first save failed.
        m_saved = true;
        Err::Attempt guard;
        const IRulesEngine* engine = hooks<PipelineHooks>().Engine();
        // Without an engine or its database the window still closes, with nothing saved.
        if (engine && engine->RulesDatabase())
            m_monitor->SaveState(engine->RulesDatabase(), QStringLiteral("Monitored Folders"));
    }
    QDialog::done(result);
}
