// The options window's Main and Options pages: the engine's switches, the process delay, the
// watched folders, the data location, logging and the folder cache.
#include "host/frmControl.h"

#include "core/clsLogFile.h"
#include "core/modOptions.h"
#include "core/modRegistrySettings.h"
#include "engine/classOstrel.h"
#include "host/UpDownArrows.h"
#include "pipeline/dlgEditWatchedFolders.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace {

constexpr int kMaxProcessDelay = 1440;  // minutes: one day

// The delay's text as whole minutes, rounded; nothing when it is no number. Values far outside
// 16 bits are pinned, so that a huge text still counts as above the limit.
std::optional<int32_t> delayMinutes(const QString& text)
{
    // No number in the text gives no value, which lets the callers choose: the change handler and
    // the arrows count it as 0, while saving leaves the engine's delay alone.
    const std::optional<double> value = frmControl::TypedNumber(text);
    if (!value)
        return std::nullopt;
    // The value is pinned before it is rounded, so neither the rounding nor the cast sees a number
    // too large for 32 bits. "99999999999" becomes 100000, which the callers cut to 1440, and "-5"
    // stays -5, which they raise to 0.
    return int32_t(std::lround(qBound(-100000.0, *value, 100000.0)));
}

}  // namespace

// Creates the widgets first, then lays them out, and connects the signals last. That order
// matters: the "0" put into the delay box here would otherwise reach txtProcessDelay_Change and
// mark a window changed that nobody has touched.
void frmControl::buildMainPage()
{
    QWidget* page = picOptions[0];
    const QString delayTip =
        QStringLiteral("If a delay is set here, mail will not be processed until it is older than the specified delay");
    chkRulesEnabled = makeCheck(page, "chkRulesEnabled", QStringLiteral("Enable Ostrel"),
                                QStringLiteral("To disable Ostrel functionality, untick here.  No rules will be "
                                               "processed except when selected manually."));
    chkEnableBackgroundCheck = makeCheck(page, "chkEnableBackgroundCheck", QStringLiteral("Enable background check"));

    Frame1 = makeFrame(page, "Frame1", QString());
    lblOnlyProcess = makeLabel(Frame1, "lblOnlyProcess", QStringLiteral("Only process mail after:"), delayTip);
    // The call also supplies UpDownProcessDelay, so it has to come before the delay row and the
    // arrow connections that use it.
    txtProcessDelay = makeNumberBox(Frame1, "txtProcessDelay", "UpDownProcessDelay", UpDownProcessDelay);
    txtProcessDelay->setText(QStringLiteral("0"));
    txtProcessDelay->setToolTip(delayTip);
    lblMinutes = makeLabel(Frame1, "lblMinutes", QStringLiteral("minutes"));
    Label6 = makeLabel(Frame1, "Label6", QStringLiteral("Watch these folders:"));
    lstWatchFolders = new QListWidget(Frame1);
    lstWatchFolders->setObjectName(QStringLiteral("lstWatchFolders"));
    lstWatchFolders->setSelectionMode(QAbstractItemView::NoSelection);  // display only
    // Room for three lines of text and a small margin; a longer list scrolls instead of pushing
    // the rest of the page down.
    lstWatchFolders->setFixedHeight(lstWatchFolders->fontMetrics().height() * 3 + 8);
    cmdEditWatchFolders = new QPushButton(QStringLiteral("Edit watched folders..."), Frame1);
    cmdEditWatchFolders->setObjectName(QStringLiteral("cmdEditWatchFolders"));
    // Push buttons in a Qt dialog are auto-default unless told otherwise, and Enter in the delay
    // box could then press this one.
    cmdEditWatchFolders->setAutoDefault(false);

    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(lblOnlyProcess);
    delayRow->addWidget(txtProcessDelay);
    // Takes back four pixels of the row's gap, so that the arrows sit close to the number they
    // step.
    delayRow->addSpacing(-4);
    delayRow->addWidget(UpDownProcessDelay);
    delayRow->addWidget(lblMinutes);
    delayRow->addStretch();
    auto* watchRow = new QGridLayout;
    watchRow->addWidget(Label6, 0, 0);
    watchRow->addWidget(lstWatchFolders, 1, 0);
    // Aligned to the top, so the button stays level with the start of the list instead of being
    // centred beside it.
    watchRow->addWidget(cmdEditWatchFolders, 1, 1, Qt::AlignTop);
    auto* frame1 = new QVBoxLayout(Frame1);
    frame1->setContentsMargins(8, 4, 8, 6);
    frame1->setSpacing(4);
    frame1->addLayout(delayRow);
    frame1->addLayout(watchRow);

    Frame2 = makeFrame(page, "Frame2", QStringLiteral("Data Location"));
    txtRulesLocation = new QLineEdit(Frame2);
    txtRulesLocation->setObjectName(QStringLiteral("txtRulesLocation"));
    // Never read back: only "Change..." moves the data files.
    txtRulesLocation->setReadOnly(true);
    cmdChangeRulesLocation = new QPushButton(QStringLiteral("Change..."), Frame2);
    cmdChangeRulesLocation->setObjectName(QStringLiteral("cmdChangeRulesLocation"));
    cmdChangeRulesLocation->setAutoDefault(false);
    chkProfilesEnabled = makeCheck(Frame2, "chkProfilesEnabled", QStringLiteral("Support Outlook Profiles"),
                                   QStringLiteral("If enabled, rules and options only apply to particular Outlook "
                                                  "profile.  New profiles start with a blank ruleset and default options"));
    auto* frame2 = new QGridLayout(Frame2);
    frame2->setContentsMargins(8, 4, 8, 6);
    frame2->setVerticalSpacing(4);
    frame2->addWidget(txtRulesLocation, 0, 0);
    frame2->addWidget(cmdChangeRulesLocation, 0, 1);
    frame2->addWidget(chkProfilesEnabled, 1, 0, 1, 2);

    auto* switches = new QHBoxLayout;
    switches->addWidget(chkRulesEnabled);
    switches->addWidget(chkEnableBackgroundCheck);
    switches->addStretch();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(switches);
    column->addWidget(Frame1);
    column->addWidget(Frame2);
    column->addStretch();

    // toggled is sent for a change made by code as well as by the user. Loading a value that
    // differs from the one shown therefore runs these handlers too, and a handler that sets its
    // own box back is entered a second time.
    connect(chkRulesEnabled, &QCheckBox::toggled, this, &frmControl::chkRulesEnabled_Click);
    connect(chkEnableBackgroundCheck, &QCheckBox::toggled, this, &frmControl::SetDirty);
    connect(chkProfilesEnabled, &QCheckBox::toggled, this, &frmControl::chkProfilesEnabled_Click);
    connect(txtProcessDelay, &QLineEdit::textChanged, this, &frmControl::txtProcessDelay_Change);
    // The arrows carry no value of their own. They pass a step of one minute, and the text box
    // remains the one place where the delay is held.
    connect(UpDownProcessDelay, &UpDownArrows::UpClick, this, [this] { UpDownProcessDelay_Change(1); });
    connect(UpDownProcessDelay, &UpDownArrows::DownClick, this, [this] { UpDownProcessDelay_Change(-1); });
    connect(cmdEditWatchFolders, &QPushButton::clicked, this, &frmControl::cmdEditWatchFolders_Click);
    connect(cmdChangeRulesLocation, &QPushButton::clicked, this, &frmControl::cmdChangeRulesLocation_Click);
}

void frmControl::buildOptionsPage()
{
    QWidget* page = picOptions[1];
    Frame7 = makeFrame(page, "Frame7", QStringLiteral("Logging"));
    chkLogging = makeCheck(Frame7, "chkLogging", QStringLiteral("Logging enabled"),
                           QStringLiteral("When checked, a logfile is created in the application data path"));
    chkVerboseLogging = makeCheck(Frame7, "chkVerboseLogging", QStringLiteral("Enable verbose logging "),
                                  QStringLiteral("When checked, detailed logging is produced.  Not advised for normal use"));
    auto* logging = new QVBoxLayout(Frame7);
    logging->addWidget(chkLogging);
    logging->addWidget(chkVerboseLogging);

    Frame4 = makeFrame(page, "Frame4", QStringLiteral("Options"));
    chkRebuildFolderCacheOnUnfound =
        makeCheck(Frame4, "chkRebuildFolderCacheOnUnfound", QStringLiteral("Rebuild folder cache if folder not found"),
                  QStringLiteral("Rebuilds the folder cache if a folder requested by rule is not found"));
    chkAssumeFolderCacheValid = makeCheck(Frame4, "chkAssumeFolderCacheValid",
                                          QStringLiteral("Assume folder cache valid at startup"),
                                          QStringLiteral("If there is a valid folder cache"));
    chkSearchAllMailboxes =
        makeCheck(Frame4, "chkSearchAllMailboxes", QStringLiteral("Search all mailboxes for folder"),
                  QStringLiteral("If the folder isn't found in the default mailbox, all other mailboxes are searched."));
    chkSkipDuplicate = makeCheck(Frame4, "chkSkipDuplicate", QStringLiteral("Do not check for duplicates when filing messages"),
                                 QStringLiteral("Enable duplicate check.  This can cause delays depending upon the size of the folder"));
    auto* options = new QVBoxLayout(Frame4);
    for (QCheckBox* box : {chkRebuildFolderCacheOnUnfound, chkAssumeFolderCacheValid, chkSearchAllMailboxes, chkSkipDuplicate})
        options->addWidget(box);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Frame7);
    column->addWidget(Frame4);
    column->addStretch();

    // These four boxes wait for Apply, so a change needs no more than the mark. The two connected
    // below have handlers of their own because they also write to the engine at once.
    for (QCheckBox* box : {chkLogging, chkVerboseLogging, chkRebuildFolderCacheOnUnfound, chkAssumeFolderCacheValid})
        connect(box, &QCheckBox::toggled, this, &frmControl::SetDirty);
    connect(chkSearchAllMailboxes, &QCheckBox::toggled, this, &frmControl::chkSearchAllMailboxes_Click);
    connect(chkSkipDuplicate, &QCheckBox::toggled, this, &frmControl::chkSkipDuplicate_Click);
}

// ---- Main page ----

void frmControl::LoadRulesOptions()
{
    // One Err::Attempt covers the whole load, whereas SaveRulesOptions opens one for each value.
    // Without an engine or a folder monitor the matching controls keep what they already show.
    Err::Attempt guard;
    // The engine's switch goes before the background check. Unticking it runs
    // chkRulesEnabled_Click, which clears the background box; loaded in the other order, the
    // stored background setting could be lost from view.
    if (m_engine)
        chkRulesEnabled->setChecked(m_engine->enabled());
    chkEnableBackgroundCheck->setChecked(ReadBoolean(kOptionEngineBackgroundCheck));
    // Setting the text runs txtProcessDelay_Change, so an engine delay outside 0 to 1440 is shown
    // as the nearer limit.
    if (m_engine)
        txtProcessDelay->setText(QString::number(m_engine->ProcessDelay()));
    if (gFolderMonitor)
        gFolderMonitor->ListFolders(lstWatchFolders);
}

// Saves the values one by one, each under its own Err::Attempt. Without an engine the switch and
// the delay are skipped, but the background check is still stored.
void frmControl::SaveRulesOptions()
{
    // The attempt lives for one call of the lambda, so it has ended before the next value is
    // saved.
    auto step = [](auto&& save) {
        Err::Attempt attempt;
        save();
    };
    if (m_engine) {
        step([&] { m_engine->setEnabled(chkRulesEnabled->isChecked()); });
        step([&] {
            // The limit is applied before the cast: 1440 fits 16 bits, while a pinned 100000 would
            // not. With "abc" in the box nothing is set, so an engine delay of 45 stays 45.
            if (const std::optional<int32_t> minutes = delayMinutes(txtProcessDelay->text()))
                m_engine->setProcessDelay(int16_t(qBound(0, *minutes, kMaxProcessDelay)));
        });
    }
    step([&] { SaveBoolean(kOptionEngineBackgroundCheck, chkEnableBackgroundCheck->isChecked()); });
    // The profile switch is kept in the registry: RegistrySettings.
}

// Fills the boxes whose values the engine holds. Cancel does not come through here, so after a
// Cancel these boxes keep what the user last chose.
void frmControl::LoadEngineBackedOptions()
{
    Err::Attempt guard;
    if (!m_engine)
        return;
    chkSearchAllMailboxes->setChecked(m_engine->SearchAllMailboxes());
    // The box and the engine have opposite senses: a ticked box means no duplicate check.
    // chkSkipDuplicate_Click turns the value round again, so the write that loading causes gives
    // the engine back its own value.
    chkSkipDuplicate->setChecked(!m_engine->DuplicateCheck());
    const bool profiles = m_engine->OutlookProfileSupport();
    // Meant for a box that is still unticked. Ticking it takes the handler's branch without a
    // question, and setting it to false then changes nothing; on a ticked box, false would bring
    // up the confirmation.
    chkProfilesEnabled->setChecked(profiles);
    // Set here as well as in the handler, because the handler does not run when the box already
    // has the loaded state.
    cmdChangeRulesLocation->setEnabled(!profiles);
}

// Switching the engine off unticks the background check and locks it. Switching it on again only
// unlocks the box: the earlier tick is not remembered, so the user has to set it anew.
void frmControl::chkRulesEnabled_Click()
{
    SetDirty();
    if (!chkRulesEnabled->isChecked()) {
        chkEnableBackgroundCheck->setChecked(false);
        chkEnableBackgroundCheck->setEnabled(false);
    } else {
        chkEnableBackgroundCheck->setEnabled(true);
    }
}

// Runs after the box has changed, so isChecked() is the new state. Ticking needs no question.
// Unticking asks first, and on No the box is ticked again, which enters this handler a second time
// through the first branch; the window then counts as changed although the box is back where it
// was. The data location can be changed only while profile support is off.
void frmControl::chkProfilesEnabled_Click()
{
    if (chkProfilesEnabled->isChecked()) {
        cmdChangeRulesLocation->setEnabled(false);
        SetDirty();
        return;
    }
    if (MsgBox(QStringLiteral("Are you sure you wish to disable profile support?\nAll rules will apply to all profiles"),
               vbYesNo | vbExclamation, QStringLiteral("Confirm"))
        == vbNo) {
        chkProfilesEnabled->setChecked(true);  // its handler disables the button and marks the change
        return;
    }
    cmdChangeRulesLocation->setEnabled(true);
    SetDirty();
}

// Corrects the text while it is being typed. Writing the corrected text runs this handler again:
// "2000" becomes "1440", the inner call finds it within the limits, and both calls end by marking
// the change.
void frmControl::txtProcessDelay_Change()
{
    // A text that is no number stays as typed; Apply then keeps the stored delay.
    const int32_t minutes = delayMinutes(txtProcessDelay->text()).value_or(0);
    if (minutes < 0)
        txtProcessDelay->setText(QStringLiteral("0"));
    else if (minutes > kMaxProcessDelay)
        txtProcessDelay->setText(QString::number(kMaxProcessDelay));
    SetDirty();
}

void frmControl::UpDownProcessDelay_Change(int step)
{
    // The step starts from the text as it stands, with 0 for a text that is no number: "abc" goes
    // up to 1 and down to 0. The pinning in delayMinutes keeps the addition far from overflow.
    const int32_t minutes = delayMinutes(txtProcessDelay->text()).value_or(0) + step;
    txtProcessDelay->setText(QString::number(qBound(0, minutes, kMaxProcessDelay)));
}

void frmControl::cmdEditWatchFolders_Click()
{
    Err::Attempt guard;
    // The window changes the program's watched folders at once; the page shows them afterwards.
    if (gFolderMonitor)
        dlgEditWatchedFolders::EditWatchedFolders(this);
    // The monitor is tested again because the edit window has run in between. The list is filled
    // from the monitor, not from what the dialog returned, so it shows the folders really watched.
    if (gFolderMonitor)
        gFolderMonitor->ListFolders(lstWatchFolders);
}

void frmControl::cmdChangeRulesLocation_Click()
{
    Err::Attempt guard;
    // Does not mark the window as changed, because nothing about the move waits for Apply.
    if (m_engine)
        m_engine->ChangeRulesLocation();
}

// ---- Options page ----

void frmControl::LoadFolderCacheOptions()
{
    Err::Attempt guard;
    chkAssumeFolderCacheValid->setChecked(ReadBoolean(kOptionFolderCacheAssumeValid));
    chkRebuildFolderCacheOnUnfound->setChecked(ReadBoolean(kOptionFolderCacheRebuildOnNotFound));
    // The two cache options above need no log and are already shown. Without an engine or a log
    // the logging boxes are left as they are.
    clsLogFile* log = m_engine ? m_engine->LogClass() : nullptr;
    if (!log)
        return;
    chkLogging->setChecked(log->LoggingEnabled());
    // Level 4 alone counts as verbose. A log at level 5 shows an unticked box, so the box does not
    // tell the whole level.
    chkVerboseLogging->setChecked(log->LogDetailLevel() == 4);
}

void frmControl::SaveFolderCacheOptions()
{
    Err::Attempt guard;
    SaveBoolean(kOptionFolderCacheAssumeValid, chkAssumeFolderCacheValid->isChecked());
    SaveBoolean(kOptionFolderCacheRebuildOnNotFound, chkRebuildFolderCacheOnUnfound->isChecked());
    // The logging switches are kept in the registry: RegistrySettings.
}

void frmControl::chkSearchAllMailboxes_Click()
{
    // Loading reaches this handler too, and then writes the engine's own value back to it.
    Err::Attempt guard;
    // Takes effect at once and is not part of Apply or Cancel.
    if (m_engine)
        m_engine->setSearchAllMailboxes(chkSearchAllMailboxes->isChecked());
}

void frmControl::chkSkipDuplicate_Click()
{
    {
        // The inner block ends the attempt before the window is marked. The engine takes the new
        // value at once, yet the box also counts as a change for Apply; Cancel does not turn the
        // engine back.
        Err::Attempt guard;
        if (m_engine)
            m_engine->setDuplicateCheck(!chkSkipDuplicate->isChecked());
    }
    SetDirty();
}
