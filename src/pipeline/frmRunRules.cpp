/*
 * Runs the rules by hand over a list of folders the user puts together. Form_Load, started by
 * setOstrel, builds a monitor, an analyser and a queue of the window's own: the monitor scans the
 * folders with the analyser, and the queue holds what was found until the user confirms it.
 * cmdRun_Click drives scan, question and processing while the program's own queue is held off
 * those folders. Cancelling is a mark in the Tag property of cmdCancel that the running steps look
 * at, and m_running keeps the window open until the run has ended.
 */
#include "pipeline/frmRunRules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ErrorTrap.h"
#include "core/Hooks.h"
#include "core/modAPI.h"
#include "core/modOptions.h"
#include "junk/IRulesEngine.h"
#include "pipeline/PipelineHooks.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"

namespace {

// The folder list is loaded and saved under this section, apart from the "Monitored Folders"
// section of the watched folders, so the two lists do not mix.
const QString kStateSection = QStringLiteral("Manual Run Rules");
// The Tag value that means a cancelled run. cmdCancel_Click and closeEvent write it and
// CancelMarked compares with it, so the three have to share this constant.
const QString kCancelled = QStringLiteral("Cancelled");
const QString kLoadSource = QStringLiteral("RunRules->Load");
// A list longer than this is cleared only after a question.
constexpr int32_t kClearWithoutAsking = 5;
// The longest slice the queue gets between two rounds of window messages, in milliseconds.
constexpr int32_t kQueueSlice = 200;

// Auto-default is off and no button is made the default, so pressing Enter in the window cannot
// start a run by accident.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

// Read-only, because the numbers come from the run; the user can still select and copy them.
QLineEdit* counter(const QString& name, QWidget* parent)
{
    auto* t = new QLineEdit(QStringLiteral("0"), parent);
    t->setObjectName(name);
    t->setReadOnly(true);
    t->setAlignment(Qt::AlignRight);
    t->setMaximumWidth(110);
    return t;
}

}  // namespace

frmRunRules::frmRunRules(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRunRules"));
    setWindowTitle(QStringLiteral("Process Rules"));

    Frame2 = new QGroupBox(QStringLiteral("Analyse these folders"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    lstFolders = new QListWidget(Frame2);
    lstFolders->setObjectName(QStringLiteral("lstFolders"));
    // Several folders can be selected at once, and cmdRemoveFolder_Click removes them together.
    lstFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cmdAddFolder = button(QStringLiteral("cmdAddFolder"), QStringLiteral("Add..."), Frame2);
    cmdRemoveFolder = button(QStringLiteral("cmdRemoveFolder"), QStringLiteral("Remove"), Frame2);
    cmdClearList = button(QStringLiteral("cmdClearList"), QStringLiteral("Clear"), Frame2);
    auto* folders = new QGridLayout(Frame2);
    folders->addWidget(lstFolders, 0, 0, 4, 1);
    folders->addWidget(cmdAddFolder, 0, 1);
    folders->addWidget(cmdRemoveFolder, 1, 1);
    folders->addWidget(cmdClearList, 2, 1);
    folders->setRowStretch(3, 1);
    folders->setColumnStretch(0, 1);

    FrameRules = new QGroupBox(QStringLiteral("Process these rules"), this);
    FrameRules->setObjectName(QStringLiteral("FrameRules"));
    chkReapplyRules = checkBox(QStringLiteral("chkReapplyRules"), QStringLiteral("Reapply all rules"), FrameRules);
    chkReapplyRules->setToolTip(QStringLiteral("If ticked, rules will be applied to messages even if they have "
                                               "already been applied to the message previously"));
    chkSkipDisabledRules = checkBox(QStringLiteral("chkSkipDisabledRules"), QStringLiteral("Do not process disabled rules"),
                                    FrameRules);
    chkJunk = checkBox(QStringLiteral("chkJunk"), QStringLiteral("Spam"), FrameRules);
    chkInbox = checkBox(QStringLiteral("chkInbox"), QStringLiteral("Incoming rules"), FrameRules);
    chkSent = checkBox(QStringLiteral("chkSent"), QStringLiteral("Outgoing rules"), FrameRules);
    auto* rules = new QGridLayout(FrameRules);
    rules->addWidget(chkInbox, 0, 0);
    rules->addWidget(chkSent, 1, 0);
    rules->addWidget(chkJunk, 2, 0);
    rules->addWidget(chkReapplyRules, 0, 1);
    rules->addWidget(chkSkipDisabledRules, 1, 1);
    rules->setColumnStretch(1, 1);

    FrameStatus = new QGroupBox(QStringLiteral("Status"), this);
    FrameStatus->setObjectName(QStringLiteral("FrameStatus"));
    lblChecked = new QLabel(QStringLiteral("Checked:"), FrameStatus);
    lblChecked->setObjectName(QStringLiteral("lblChecked"));
    txtChecked = counter(QStringLiteral("txtChecked"), FrameStatus);
    lblFound = new QLabel(QStringLiteral("Matched:"), FrameStatus);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    txtFound = counter(QStringLiteral("txtFound"), FrameStatus);
    ProgressBar1 = new QProgressBar(FrameStatus);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    lblStatus = new QLabel(FrameStatus);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    auto* status = new QGridLayout(FrameStatus);
    status->addWidget(lblChecked, 0, 0);
    status->addWidget(txtChecked, 0, 1);
    status->addWidget(lblFound, 0, 2);
    status->addWidget(txtFound, 0, 3);
    status->setColumnStretch(4, 1);
    status->addWidget(ProgressBar1, 1, 0, 1, 5);
    status->addWidget(lblStatus, 2, 0, 1, 5);

    cmdCancel = button(QStringLiteral("cmdCancel"), QStringLiteral("Cance&l"), this);
    cmdRun = button(QStringLiteral("cmdRun"), QStringLiteral("&Start"), this);
    cmdExit = button(QStringLiteral("cmdExit"), QStringLiteral("&Close"), this);

    auto* main = new QGridLayout(this);
    main->addWidget(Frame2, 0, 0);
    // The options and the status take the same place; only one of them is shown at a time.
    main->addWidget(FrameRules, 1, 0);
    main->addWidget(FrameStatus, 1, 0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cmdCancel);
    row->addWidget(cmdRun);
    row->addWidget(cmdExit);
    main->addLayout(row, 2, 0);
    main->setRowStretch(0, 1);
    resize(500, 400);

    connect(cmdAddFolder, &QPushButton::clicked, this, &frmRunRules::cmdAddFolder_Click);
    connect(cmdRemoveFolder, &QPushButton::clicked, this, &frmRunRules::cmdRemoveFolder_Click);
    connect(cmdClearList, &QPushButton::clicked, this, &frmRunRules::cmdClearList_Click);
    connect(cmdRun, &QPushButton::clicked, this, &frmRunRules::cmdRun_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmRunRules::cmdCancel_Click);
    // Close goes through accept() to done(), which refuses while a run lasts.
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(lstFolders, &QListWidget::itemSelectionChanged, this, &frmRunRules::lstFolders_Click);
}

// Covers a window that is destroyed without having been closed. After a normal close done() has
// already unloaded it, and Form_Unload returns at once.
frmRunRules::~frmRunRules()
{
    Err::Attempt guard;
    Form_Unload();
}

void frmRunRules::setOstrel(IRulesEngine* r)
{
    // The engine is set first, because Form_Load takes the database and the spam filter from it.
    // Loading happens once; a later call changes only the engine pointer.
    m_engine = r;
    Form_Load();
}

void frmRunRules::RunRules(IRulesEngine& ost, QWidget* parent)
{
    frmRunRules window(parent);
    window.setOstrel(&ost);
    Win::RunModal(window);
}

void frmRunRules::ShowFrameControls(QGroupBox* frame, bool visible)
{
    frame->setVisible(visible);
    // A child that was hidden explicitly stays hidden when its frame is shown again, so showing
    // and hiding both have to go through here. Direct children are enough, as deeper ones follow
    // their parent.
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(visible);
}

void frmRunRules::Form_Load()
{
    if (m_loaded)
        return;
    // Marked before the work starts, so that Form_Unload does its part even after a load in which
    // some step failed.
    m_loaded = true;
    classRulesDatabase* db = m_engine ? m_engine->RulesDatabase() : nullptr;

    // Drops whatever was pending before, so that the LogPendingError calls below report only what
    // loading itself raised, step by step.
    Err::Clear();
    // The former owner is kept for Form_Unload, which puts it back.
    m_previousOwner = SetFormOwnerToOutlook(this);
    ShowFrameControls(FrameRules, true);
    ShowFrameControls(FrameStatus, false);
    txtChecked->setText(QStringLiteral("0"));
    txtFound->setText(QStringLiteral("0"));
    cmdCancel->setEnabled(false);
    chkSkipDisabledRules->setChecked(true);
    LogPendingError(kLoadSource);

    LogLine(QStringLiteral("RunRules->Load: initialising folder processor"), 5);
    m_monitor = std::make_unique<clsFolderMonitor>();
    m_analyser = std::make_unique<clsMessageAnalyser>();
    m_monitor->setMessageAnalyser(m_analyser.get());
    m_analyser->Initialise(db);
    LogPendingError(kLoadSource);

    LogLine(QStringLiteral("RunRules->Load: linking spam engine"), 5);
    // The filter of the program's analyser comes first, so that a manual run judges junk with the
    // same filter as the running program. The engine's filter is the fallback, and with neither
    // the analyser is given null.
    clsSpamFilter* filter = gMessageAnalyser ? gMessageAnalyser->SpamEngine() : nullptr;
    if (!filter && m_engine)
        filter = m_engine->SpamFilter();
    m_analyser->InitialiseSpamEngine(filter);
    LogPendingError(kLoadSource);

    LogLine(QStringLiteral("RunRules->Load: creating queue"), 5);
    m_queue = std::make_unique<clsQueue>();
    m_queue->Initialise(db);
    // With a queue of its own the window can count what the scan found and ask about it before
    // anything is carried out.
    m_monitor->setQueue(m_queue.get());
    LogPendingError(kLoadSource);

    LogLine(QStringLiteral("RunRules->Load: restoring folder processor state"), 5);
    m_monitor->LoadState(db, kStateSection);
    FillList();
    LogPendingError(kLoadSource);

    LogLine(QStringLiteral("RunRules->Load: reading options"), 5);
    // The options are read before the boxes are linked. Ticking a box sends toggled, so with the
    // links already in place each stored value would be written straight back to the database.
    ReadRunOptions();
    LinkOption(chkInbox, kOptionRunRulesCheckIncoming, &clsMessageAnalyser::setCheckIncoming);
    LinkOption(chkSent, kOptionRunRulesCheckOutgoing, &clsMessageAnalyser::setCheckOutgoing);
    LinkOption(chkJunk, kOptionRunRulesCheckForJunk, &clsMessageAnalyser::setCheckJunk);
    LinkOption(chkReapplyRules, kOptionRunRulesReapplyRules, &clsMessageAnalyser::setReapplyRules);
}

void frmRunRules::Form_Unload()
{
    // Both done() and the destructor come here. The first call does the work, and a window that
    // was never loaded has no owner to restore and no list to save.
    if (!m_loaded || m_unloaded)
        return;
    m_unloaded = true;
    RestoreFormOwner(this, m_previousOwner);
    LogLine(QStringLiteral("RunRules->Unload: saving folder processor state"), 5);
    SaveState();
    // Whatever is left in the window's queue is dropped with it: nothing was confirmed for it.
}

void frmRunRules::ReadRunOptions()
{
    classRulesDatabase* db = m_engine ? m_engine->RulesDatabase() : nullptr;
    if (!db || !m_analyser)
        return;
    m_analyser->setCheckIncoming(ReadOption(*db, kOptionRunRulesCheckIncoming));
    m_analyser->setCheckJunk(ReadOption(*db, kOptionRunRulesCheckForJunk));
    m_analyser->setCheckOutgoing(ReadOption(*db, kOptionRunRulesCheckOutgoing));
    m_analyser->setReapplyRules(ReadOption(*db, kOptionRunRulesReapplyRules));
    // Boxes are only ticked here, not unticked. That is enough because they start out unticked and
    // this runs once, during loading.
    if (m_analyser->CheckIncoming())
        chkInbox->setChecked(true);
    if (m_analyser->CheckOutgoing())
        chkSent->setChecked(true);
    if (m_analyser->CheckJunk())
        chkJunk->setChecked(true);
    if (m_analyser->ReapplyRules())
        chkReapplyRules->setChecked(true);
}

void frmRunRules::LinkOption(QCheckBox* box, const BoolOption& option, void (clsMessageAnalyser::*set)(bool))
{
    // The option and the member pointer are copied into the slot, which lives on after this call.
    // Ticking chkJunk, for example, calls setCheckJunk(true) and then stores true under
    // kOptionRunRulesCheckForJunk.
    connect(box, &QCheckBox::toggled, this, [this, option, set](bool ticked) {
        Err::Attempt guard;
        // The analyser is told first and independently of the database, so a tick takes effect
        // even when it cannot be stored.
        if (m_analyser)
            (m_analyser.get()->*set)(ticked);
        if (classRulesDatabase* db = m_engine ? m_engine->RulesDatabase() : nullptr)
            SaveOption(*db, option, ticked);
    });
}

void frmRunRules::FillList()
{
    if (m_monitor)
        m_monitor->ListFolders(lstFolders);
    // Brings the Remove button into line with the refilled list, whether or not refilling sent a
    // selection signal.
    lstFolders_Click();
}

void frmRunRules::SaveState()
{
    Err::Attempt guard;
    if (m_monitor && m_engine)
        m_monitor->SaveState(m_engine->RulesDatabase(), kStateSection);
}

void frmRunRules::lstFolders_Click()
{
    // The list can still be clicked during a run; without this test a click would switch Remove
    // back on in the middle of it.
    if (!m_running)
        cmdRemoveFolder->setEnabled(!lstFolders->selectedItems().isEmpty());
}

void frmRunRules::cmdAddFolder_Click()
{
    // False means that no folder was taken, so neither the list nor the saved state needs
    // touching.
    if (!m_monitor || !m_monitor->AddFolderFromPicker(0))
        return;
    FillList();
    SaveState();
}

void frmRunRules::cmdRemoveFolder_Click()
{
    if (!m_monitor)
        return;
    // The selection in the list says what to remove, so this has to come before FillList replaces
    // the rows.
    m_monitor->RemoveSelectedFolders(*lstFolders);
    FillList();
    SaveState();
}

void frmRunRules::cmdClearList_Click()
{
    if (!m_monitor)
        return;
    // Five folders are cleared at once; six bring the question, and only No keeps them.
    if (m_monitor->FolderCount() > kClearWithoutAsking
        && MsgBox(QStringLiteral("Clear the folder list?"), vbYesNo, QStringLiteral("Confirm")) == vbNo)
        return;
    m_monitor->Reset();
    FillList();
}

// Only leaves a mark. The run notices it at its next look, so the click has to be delivered while
// the run is going on, which ProcessQueue does by handling window messages between slices.
void frmRunRules::cmdCancel_Click() { cmdCancel->setProperty("Tag", kCancelled); }

bool frmRunRules::CancelMarked() const { return cmdCancel->property("Tag").toString() == kCancelled; }

// Holds the program's queue off the folders of this run, or lets them go again. The calls come in
// pairs: cmdRun_Click holds before the scan and releases after the processing, whatever the user
// answered in between.
void frmRunRules::HoldProgramQueue(bool hold)
{
    clsQueue* program = gQueue.get();
    if (hold) {
        // The keys are remembered, so that the release names exactly the folders that were held,
        // even if the monitor's list were to differ by then.
        m_heldFolders = m_monitor->FolderEntryIDs();
        if (program) {
            for (const QString& key : m_heldFolders)
                program->Hold(key);
        }
        m_queue->setSharedWith(program);
    } else {
        if (program) {
            for (const QString& key : m_heldFolders)
                program->Release(key);
        }
        m_heldFolders.clear();
        // The link to the program's queue lasts for one run only, so no pointer to it is left
        // behind between runs.
        m_queue->setSharedWith(nullptr);
    }
}

void frmRunRules::cmdRun_Click()
{
    // Window messages are handled during a run, so a second start has to be turned away here and
    // not just by the disabled button.
    if (m_running || !m_monitor)
        return;
    ShowFrameControls(FrameRules, false);
    ShowFrameControls(FrameStatus, true);
    // Set before the scan, because closeEvent, done and lstFolders_Click rely on it for as long as
    // messages can arrive during the run.
    m_running = true;

    cmdCancel->setEnabled(true);
    // A mark left by an earlier cancelled run would otherwise count as cancelling this one.
    cmdCancel->setProperty("Tag", QString());
    for (QPushButton* b : {cmdRun, cmdExit, cmdAddFolder, cmdRemoveFolder, cmdClearList})
        b->setEnabled(false);

    m_analyser->setCheckJunk(chkJunk->isChecked());
    m_analyser->setReapplyRules(chkReapplyRules->isChecked());
    m_analyser->setCheckIncoming(chkInbox->isChecked());
    m_analyser->setCheckOutgoing(chkSent->isChecked());
    // The box has the opposite sense to the setter: ticked means that disabled rules are left out.
    // It is not linked to a stored option, so this is the one place where its state reaches the
    // analyser.
    m_analyser->setIncludeDisabledRules(!chkSkipDisabledRules->isChecked());

    // Held before the scan begins, so that the program's queue does not work on the same folders
    // while this run looks through them.
    HoldProgramQueue(true);
    m_closeRequested = false;
    // The monitor is handed the window's own controls: it reports progress in them, and the cancel
    // button brings the mark along.
    m_monitor->ProcessAllMessages(ProgressBar1, txtChecked, txtFound, cmdCancel, lblStatus);

    const int32_t count = m_queue->ItemCount();
    // The close request is tested twice: before the question, so that a stopping program is not
    // held up by one, and after it, because the request can arrive while the message box is open.
    if (count >= 1 && !m_closeRequested
        && MsgBox(QStringLiteral("Process ") + QString::number(count) + QStringLiteral(" items?"), vbYesNo,
                  QStringLiteral("Confirm message processing"))
               == vbYes && !m_closeRequested) {
        // A scan that was cancelled still offers what it had found. If the user says Yes, the old
        // mark has to go, or ProcessQueue would stop before its first slice.
        cmdCancel->setProperty("Tag", QString());
        ProcessQueue();
    }
    HoldProgramQueue(false);

    lblStatus->setText(QStringLiteral("Cancelled"));
    ShowFrameControls(FrameStatus, false);
    ShowFrameControls(FrameRules, true);
    cmdRun->setEnabled(true);
    cmdExit->setEnabled(true);
    cmdCancel->setEnabled(false);
    cmdAddFolder->setEnabled(true);
    // Worked out afresh from the selection, because lstFolders_Click ignored the changes made
    // during the run.
    cmdRemoveFolder->setEnabled(!lstFolders->selectedItems().isEmpty());
    cmdClearList->setEnabled(true);
    // Has to be false before close(), since closeEvent would otherwise ignore that close as well.
    m_running = false;
    // Carries out the close that closeEvent put off while the run was going on.
    if (m_closeRequested)
        close();
}

// Works through the confirmed items in short slices, so that the window stays alive and a cancel
// is noticed between two of them. Items left over at the end stay in the queue.
void frmRunRules::ProcessQueue()
{
    while (m_queue->ItemCount() > 0 && !CancelMarked() && !m_closeRequested) {
        const int32_t before = m_queue->ItemCount();
        m_queue->Process(kQueueSlice);
        // During processing this field shows what is still to do, not what was matched: it runs
        // down, say from 12 to 9 after a slice that finished three.
        txtFound->setText(QString::number(m_queue->ItemCount()));
        // Delivers the waiting clicks and close requests; without it neither of the two stop
        // conditions of the loop could change here.
        QCoreApplication::processEvents();
        // A slice that starts with 12 items and ends with 12 has got nowhere. Without this way out
        // the loop would keep turning until someone cancelled it.
        if (m_queue->ItemCount() == before)
            break;  // nothing could be carried out: the rest waits for the next run
    }
}

void frmRunRules::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The close box does nothing while a run lasts; the client's stop cancels the run at its
        // next look at the cancel mark, and the window closes once it has.
        event->ignore();
        if (!Win::DialogsCancelledForStop())
            return;
        // The mark and the flag do different work: the mark stops the scan or the processing, and
        // the flag makes cmdRun_Click skip its question and close the window at the end.
        cmdCancel->setProperty("Tag", kCancelled);
        m_closeRequested = true;
        return;
    }
    // The base class turns the close into reject() and so into done(), where the form is unloaded.
    QDialog::closeEvent(event);
}

void frmRunRules::done(int result)
{
    if (m_running)
        return;  // a run must end (or be cancelled) first
    // Unloaded before the base class ends the dialog, so the owner is restored and the folder list
    // saved by the time the modal call returns.
    Form_Unload();
    QDialog::done(result);
}
