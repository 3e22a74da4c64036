/*
 * Builds the toolbar and the menu in the client's first explorer window and keeps them in step
 * with the folder on view, the visibility options and the saved position. CreateUI makes the
 * toolbar, then the menu, then sets the states; afterwards events drive the work: a folder switch
 * leads to UpdateSpamButtons, and a command-bar update to SaveToolbarPosition. Helpers return null
 * for a control that could not be made, and the steps that take controls skip null, so a partial
 * build still leaves the rest usable. Members hold the controls, and a rebuild replaces them.
 */
#include "outlookui/clsOutlookUI.h"

#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "core/modRegistrySettings.h"
#include "core/modStartupGlobals.h"
#include "core/modWindowHelpers.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

#include <QCoreApplication>

using namespace Outlook;

namespace {

// The toolbar is created under this name and a leftover one is found by it, so both uses must stay
// the same.
const QString kToolbarName = QStringLiteral("Ostrel");
// Marks the top menu so that AddOstrelMenu can find and delete an earlier copy; the caption plays
// no part in that search.
const QString kMenuTag = QStringLiteral("Ostrel Menu");
// SaveToolbarPosition and RestoreToolbarPosition share this section; a different name would leave
// the stored position unread.
const QString kSection = QStringLiteral("Toolbar");

// A failed call on a control that was never made: the step is skipped with the error the client
// gives for a missing object.
void raiseNoObject(const char* member)
{
    Err::Raise(Err::ObjectVariableNotSet, {}, QString::fromLatin1(member));
}

bool readOption(const BoolOption& option)
{
    // With no engine the database argument is null, so options can be asked for before there is an
    // engine.
    return ReadOption(gEngine ? gEngine->RulesDatabase() : nullptr, option);
}

// Null is skipped, so callers may name buttons that were not built or whose creation failed.
void setVisible(const CommandBarControlPtr& control, bool visible)
{
    if (control)
        control->SetVisible(visible);
}

}  // namespace

// The default yield runs the Qt event loop once, so further events, clicks included, can arrive
// while a command that yields is still running.
clsOutlookUI::clsOutlookUI() : m_yield([] { QCoreApplication::processEvents(); }) {}

// Defined here and not in the header because the unique_ptr members need the complete clsQueue and
// clsMessageAnalyser types to delete them, and the header only forward-declares both.
clsOutlookUI::~clsOutlookUI() = default;

void clsOutlookUI::log(const QString& text, int16_t level) const
{
    if (gLog)
        gLog->AddLog(text, level);
}

// Without a log the pending error is cleared instead, so that it does not linger into later code.
void clsOutlookUI::logError(const QString& source) const
{
    if (gLog)
        gLog->AddErrorLog(source, true);
    else
        Err::Clear();
}

// Gives null in two ways: without the application object an error is raised as well, while a
// missing explorer collection, window or bar set returns null with no error raised here. Callers
// must check the result.
CommandBarsPtr clsOutlookUI::firstExplorerBars() const
{
    if (!gOutlook) {
        raiseNoObject("Explorers");
        return nullptr;
    }
    const ExplorersPtr explorers = gOutlook->Explorers();
    // Outlook collections count from 1, so this is the first window.
    const ExplorerPtr first = explorers ? explorers->Item(1) : nullptr;
    return first ? first->CommandBars() : nullptr;
}

void clsOutlookUI::Explorer(const ExplorerPtr& explorer)
{
    // Dropping the old connections first also covers being given the same explorer twice; without
    // it each event would then reach the handlers twice.
    if (m_myOlExplorer)
        disconnect(m_myOlExplorer.get(), nullptr, this, nullptr);
    // A null explorer is allowed and simply ends the following: the old one is disconnected and
    // nothing new is connected.
    m_myOlExplorer = explorer;
    if (!explorer)
        return;
    connect(explorer.get(), &Outlook::Explorer::FolderSwitch, this, &clsOutlookUI::OlExplorer_FolderSwitch);
    connect(explorer.get(), &Outlook::Explorer::SelectionChange, this, &clsOutlookUI::OlExplorer_SelectionChange);
    ShowExplorerStates();
}

// The check for a readable folder has a scope of its own, so its guard has ended before the two
// updates run. With no explorer or folder the buttons keep the states they have.
void clsOutlookUI::ShowExplorerStates()
{
    {
        Err::Attempt guard;  // an explorer whose folder cannot be read shows none yet
        if (!m_myOlExplorer || !m_myOlExplorer->CurrentFolder())
            return;
    }
    UpdateSpamButtons();
    OlExplorer_SelectionChange();
}

// The states come last because they are set on controls that the first two calls make. An explorer
// given earlier had no buttons to act on, so its states are shown again here.
void clsOutlookUI::CreateUI()
{
    CreateOstrelToolbar();
    AddOstrelMenu();
    ShowExplorerStates();
}

// ---- Helpers that add one temporary control ----

namespace {

// Adds one temporary control of the given type with its caption, tag and group mark; raises "no object" for the
// named member when there is no collection to add to.
template <class Control>
std::shared_ptr<Control> AddTemporaryControl(const CommandBarControlsPtr& controls, int32_t type, const char* member,
                                             const QString& caption, const QString& tag, bool beginGroup)
{
    if (!controls) {
        raiseNoObject(member);
        return nullptr;
    }
    // The cast is unchecked: the caller's Control type must match the control type passed, such as
    // CommandBarButton with msoControlButton. The final true makes the control temporary, so
    // Office does not keep it after the client closes.
    auto control = std::static_pointer_cast<Control>(controls->Add(type, ControlId::Custom, {}, 0, true));
    if (!control)
        return nullptr;
    control->SetCaption(caption);
    control->SetTag(tag);
    control->SetBeginGroup(beginGroup);
    return control;
}

}  // namespace

// A null popup becomes a null collection, for which AddTemporaryControl raises the error and
// returns null. A submenu that failed therefore gives null for each of its buttons, with no checks
// needed in AddOstrelMenu.
CommandBarButtonPtr clsOutlookUI::AddMenuButton(const CommandBarPopupPtr& popup, const QString& caption,
                                                const QString& tag, bool beginGroup)
{
    auto button = AddTemporaryControl<CommandBarButton>(popup ? popup->Controls() : nullptr, msoControlButton,
                                                        "AddMenuButton", caption, tag, beginGroup);
    if (button)
        button->SetStyle(msoButtonCaption);
    return button;
}

CommandBarPopupPtr clsOutlookUI::AddPopup(const CommandBarPopupPtr& popup, const QString& caption, const QString& tag,
                                          bool beginGroup)
{
    return AddTemporaryControl<CommandBarPopup>(popup ? popup->Controls() : nullptr, msoControlPopup, "AddPopup",
                                                caption, tag, beginGroup);
}

CommandBarButtonPtr clsOutlookUI::AddToolbarButton(const CommandBarPtr& bar, const QString& caption, const QString& tag,
                                                   bool beginGroup)
{
    auto button = AddTemporaryControl<CommandBarButton>(bar ? bar->Controls() : nullptr, msoControlButton,
                                                        "AddToolbarButton", caption, tag, beginGroup);
    if (button)
        button->SetStyle(msoButtonCaption);
    return button;
}

CommandBarComboBoxPtr clsOutlookUI::AddToolbarCombo(const CommandBarPtr& bar, const QString& caption,
                                                    const QString& tag, bool beginGroup)
{
    auto combo = AddTemporaryControl<CommandBarComboBox>(bar ? bar->Controls() : nullptr, msoControlComboBox,
                                                         "AddToolbarCombo", caption, tag, beginGroup);
    if (combo)
        combo->SetStyle(msoComboNormal);
    return combo;
}

// The lambda drops the event's arguments, so the cancel flag is left as it came. With this object
// as context, Qt ends the connection when either the button or this object is destroyed; the
// button must therefore be held by a member to keep working.
void clsOutlookUI::connectClick(const CommandBarButtonPtr& button, void (clsOutlookUI::*handler)())
{
    if (!button)
        return;
    connect(button.get(), &CommandBarButton::Click, this,
            [this, handler](CommandBarButtonPtr, bool&) { (this->*handler)(); });
}

// ---- The toolbar ----

void clsOutlookUI::CreateOstrelToolbar()
{
    Err::Attempt guard;  // a failed step is skipped; nothing here is logged
    ShowSplashStatus(QStringLiteral("Installing Ostrel toolbar..."));

    const CommandBarsPtr bars = firstExplorerBars();
    if (bars) {
        // A toolbar left by an earlier connection in this session goes, so that one is built anew.
        Err::Attempt lookup;
        // On a first build there is normally no such bar, so the lookup runs under its own
        // Attempt, apart from the steps that follow.
        if (const CommandBarPtr old = bars->Item(kToolbarName))
            old->Delete();
    }
    // The flags say that the bar is no replacement for the menu bar and is temporary. If this
    // yields null, each Add call below returns null too, and the control members are overwritten
    // with null instead of keeping controls of a former bar.
    m_cbToolbar = bars ? bars->Add(kToolbarName, msoBarTop, false, true) : nullptr;

    // The order of these calls is the order of the controls on the bar; a true last argument
    // starts a new group with a separator.
    m_tbtnFindFolder = AddToolbarButton(m_cbToolbar, QStringLiteral("Go to folder:"), QStringLiteral("Ost Find Folder Button"), false);
    m_tedtFindFolder = AddToolbarCombo(m_cbToolbar, QStringLiteral("Find Folder"), QStringLiteral("Ost Find Folder"), false);
    m_tbtnFileOther = AddToolbarButton(m_cbToolbar, QStringLiteral("File In"), QStringLiteral("Ost File Rule"), true);
    m_tbtnFile = AddToolbarButton(m_cbToolbar, QStringLiteral("N/A"), QStringLiteral("Ost Quick File Rule"), false);
    m_tbtnCreateRule = AddToolbarButton(m_cbToolbar, QStringLiteral("Create Rule..."), QStringLiteral("Ost Add Rule"), false);
    m_tbtnManageRules = AddToolbarButton(m_cbToolbar, QStringLiteral("Manage Rules..."), QStringLiteral("OstTB Manage Rules"), true);
    m_tbtnSpamCheck = AddToolbarButton(m_cbToolbar, QStringLiteral("Is Item Spam?"), QStringLiteral("Check Spam"), false);
    m_tbtnProcessItem = AddToolbarButton(m_cbToolbar, QStringLiteral("Process item"), QStringLiteral("Process item"), false);
    m_tbtnRenameAttachments =
        AddToolbarButton(m_cbToolbar, QStringLiteral("Rename Attachments"), QStringLiteral("Rename Attachments"), false);

    connectClick(m_tbtnFindFolder, &clsOutlookUI::tbtnFindFolder_Click);
    // The combo box reports Change, not Click, so connectClick does not fit and the null check is
    // made here.
    if (m_tedtFindFolder)
        connect(m_tedtFindFolder.get(), &CommandBarComboBox::Change, this, [this](CommandBarComboBoxPtr) { tedtFindFolder_Change(); });
    connectClick(m_tbtnFileOther, &clsOutlookUI::tbtnFileOther_Click);
    connectClick(m_tbtnFile, &clsOutlookUI::tbtnFile_Click);
    connectClick(m_tbtnCreateRule, &clsOutlookUI::tbtnCreateRule_Click);
    connectClick(m_tbtnManageRules, &clsOutlookUI::tbtnManageRules_Click);
    connectClick(m_tbtnSpamCheck, &clsOutlookUI::tbtnSpamCheck_Click);
    connectClick(m_tbtnProcessItem, &clsOutlookUI::tbtnProcessItem_Click);
    // The toolbar's button runs the menu's rename command.
    connectClick(m_tbtnRenameAttachments, &clsOutlookUI::mbtnRenameAttachments_Click);

    // These steps need the bar and the buttons made above. On a first build the stored position is
    // also read before OnUpdate is connected, so that the fresh bar's place cannot be saved over
    // it.
    CreateSpamToolbarButtons();
    RestoreToolbarPosition();
    UpdateOptionalButtons();
    LoadFindFolderHistory();

    // Qt allows duplicate connections, so without this a second build on the same command bars
    // would run the save twice for each update.
    if (m_cbms)
        disconnect(m_cbms.get(), nullptr, this, nullptr);
    m_cbms = firstExplorerBars();
    if (m_cbms)
        connect(m_cbms.get(), &CommandBars::OnUpdate, this, &clsOutlookUI::cbms_OnUpdate);
}

void clsOutlookUI::CreateSpamToolbarButtons()
{
    Err::Attempt guard;
    m_tbtnMarkAsSpam =
        AddToolbarButton(m_cbToolbar, QStringLiteral("Mark as spam"), QStringLiteral("Process message as spam"), false);
    m_tbtnMarkAsHam =
        AddToolbarButton(m_cbToolbar, QStringLiteral("Recover from spam"), QStringLiteral("Recover message from spam"), false);
    connectClick(m_tbtnMarkAsSpam, &clsOutlookUI::tbtnMarkAsSpam_Click);
    connectClick(m_tbtnMarkAsHam, &clsOutlookUI::tbtnMarkAsHam_Click);
    // The starting state is that of an ordinary folder: marking is offered, recovering is not. It
    // stays until UpdateSpamButtons can read a folder.
    setVisible(m_tbtnMarkAsHam, false);
}

// ---- The menu ----

void clsOutlookUI::AddOstrelMenu()
{
    Err::Attempt guard;  // only what is pending at the end is logged

    int majorVersion = 0;
    {
        Err::Attempt version;
        const QString text = gOutlook ? gOutlook->Version() : QString();
        if (text.contains(QLatin1Char('.')))
            majorVersion = text.section(QLatin1Char('.'), 0, 0).toInt();
    }

    const CommandBarsPtr bars = firstExplorerBars();
    const CommandBarPtr menuBar = bars ? bars->Item(QStringLiteral("Menu Bar")) : nullptr;
    if (menuBar) {
        // A menu left by an earlier connection has no handlers any more: it goes, and is built anew.
        if (const CommandBarControlPtr old = menuBar->FindControl(0, 0, kMenuTag))
            old->Delete();
    }

    ShowSplashStatus(QStringLiteral("Installing Ostrel menu..."));
    log(QStringLiteral("OutlookUI->AddOstrelMenu: Installing Ostrel menu"), 4);

    CommandBarPopupPtr top;
    if (menuBar) {
        // The Tools menu is looked up by its id because its caption varies with the client's
        // language. The new menu goes directly after it: with Tools at index 6 it is added before
        // position 7.
        const CommandBarControlPtr tools = menuBar->FindControl(0, ControlId::ToolsMenu);
        if (!tools) {
            raiseNoObject("AddOstrelMenu");
        } else {
            top = std::static_pointer_cast<CommandBarPopup>(
                menuBar->Controls()->Add(msoControlPopup, ControlId::Custom, {}, tools->Index() + 1, true));
            if (top) {
                top->SetCaption(QStringLiteral("&Ostrel"));
                top->SetTag(kMenuTag);
            }
        }
    }

    // If the top menu could not be made, this and the other popups come back null and raise an
    // error on the way, so the rest runs through without building anything and the check at the
    // end has something to log.
    const CommandBarPopupPtr rules = AddPopup(top, QStringLiteral("&Rules"), QStringLiteral("Ost Edit Rules Menu"), false);
    m_mbtnOstrelOutlookStyle = AddMenuButton(rules, QStringLiteral("Manage (by &rule)..."), QStringLiteral("Ost Manage Rules"), false);
    m_mbtnOstrelGroupView =
        AddMenuButton(rules, QStringLiteral("Manage (by &group)..."), QStringLiteral("Ost Manage Rules By Group"), false);
    m_mbtnRunRules = AddMenuButton(rules, QStringLiteral("&Run Rules..."), QStringLiteral("Ost Rules Run"), true);
    // These three are not built in every case. Without the reset, a rebuild that skips one would
    // keep the button of the deleted menu and connect it again below.
    m_mbtnImportRules.reset();
    m_mbtnImportOutlookRules.reset();
    m_mbtnExportRules.reset();
    if (gHelperAvailable) {
        // Below 12 there is a single import command and m_mbtnImportOutlookRules stays null; from
        // 12 on, a submenu offers two sources. The commands appear only when gHelperAvailable is
        // set.
        if (majorVersion < 12) {
            m_mbtnImportRules = AddMenuButton(rules, QStringLiteral("&Import..."), QStringLiteral("Ost Rules Import"), true);
        } else {
            const CommandBarPopupPtr import = AddPopup(rules, QStringLiteral("&Import"), QStringLiteral("Ost Import Menu"), true);
            m_mbtnImportRules = AddMenuButton(import, QStringLiteral("&Ostrel rules..."), QStringLiteral("Ost Rules Import"), true);
            m_mbtnImportOutlookRules =
                AddMenuButton(import, QStringLiteral("&Outlook rules..."), QStringLiteral("Ost Rules Import Outlook"), false);
        }
        m_mbtnExportRules = AddMenuButton(rules, QStringLiteral("&Export..."), QStringLiteral("Ost Rules Export"), false);
    }

    const CommandBarPopupPtr junk = AddPopup(top, QStringLiteral("&AntiSpam"), QStringLiteral("Ost Spam Menu"), true);
    m_mbtnSpamSenders = AddMenuButton(junk, QStringLiteral("Blocked Senders..."), QStringLiteral("Ost Blocked Senders"), false);
    m_mbtnSpamDatabase = AddMenuButton(junk, QStringLiteral("Build Database..."), QStringLiteral("Ost Spam Database"), true);

    const CommandBarPopupPtr tools = AddPopup(top, QStringLiteral("&Tools"), QStringLiteral("Ost Tools Menu"), true);
    m_mbtnArchive = AddMenuButton(tools, QStringLiteral("Archive..."), QStringLiteral("Ost Tools Archive"), false);
    // The archive object is handed this button, which is why it is absent from the connectClick
    // calls below.
    if (m_mbtnArchive && gArchive)
        gArchive->ArchiveMenuButton(m_mbtnArchive);
    m_mbtnRenameAttachments =
        AddMenuButton(tools, QStringLiteral("Rename &Attachments..."), QStringLiteral("Ost Tools Rename Attachments"), true);

    m_mbtnStatistics = AddMenuButton(top, QStringLiteral("&Statistics..."), QStringLiteral("Ost Stats"), true);
    m_mbtnOptions = AddMenuButton(top, QStringLiteral("&Options..."), QStringLiteral("Ost Options"), false);

    const CommandBarPopupPtr support = AddPopup(top, QStringLiteral("S&upport"), QStringLiteral("Ost Support"), false);
    m_mbtnOstrelSupport = AddMenuButton(support, QStringLiteral("&Forums..."), QStringLiteral("Ost Forums"), false);
    m_mbtnOstrelDocs = AddMenuButton(support, QStringLiteral("Online &manual..."), QStringLiteral("Ost Documentation"), false);
    m_mbtnCheckLatest = AddMenuButton(support, QStringLiteral("Check for &update..."), QStringLiteral("Ost Check Latest"), true);
    m_mbtnAbout = AddMenuButton(top, QStringLiteral("A&bout Ostrel..."), QStringLiteral("Ost About"), false);

    // Buttons that were not built, such as the import and export ones without the helper, are null
    // here and are passed over by connectClick.
    connectClick(m_mbtnOstrelOutlookStyle, &clsOutlookUI::mbtnOstrelOutlookStyle_Click);
    connectClick(m_mbtnOstrelGroupView, &clsOutlookUI::mbtnOstrelGroupView_Click);
    connectClick(m_mbtnRunRules, &clsOutlookUI::mbtnRunRules_Click);
    connectClick(m_mbtnImportRules, &clsOutlookUI::mbtnImportRules_Click);
    connectClick(m_mbtnImportOutlookRules, &clsOutlookUI::mbtnImportOutlookRules_Click);
    connectClick(m_mbtnExportRules, &clsOutlookUI::mbtnExportRules_Click);
    connectClick(m_mbtnSpamSenders, &clsOutlookUI::mbtnSpamSenders_Click);
    connectClick(m_mbtnSpamDatabase, &clsOutlookUI::mbtnSpamDatabase_Click);
    connectClick(m_mbtnRenameAttachments, &clsOutlookUI::mbtnRenameAttachments_Click);
    connectClick(m_mbtnStatistics, &clsOutlookUI::mbtnStatistics_Click);
    connectClick(m_mbtnOptions, &clsOutlookUI::mbtnOptions_Click);
    connectClick(m_mbtnOstrelSupport, &clsOutlookUI::mbtnOstrelSupport_Click);
    connectClick(m_mbtnOstrelDocs, &clsOutlookUI::mbtnOstrelDocs_Click);
    connectClick(m_mbtnCheckLatest, &clsOutlookUI::mbtnCheckLatest_Click);
    connectClick(m_mbtnAbout, &clsOutlookUI::mbtnAbout_Click);

    if (Err::Failed())
        logError(QStringLiteral("AddOstrelMenu"));
}

// ---- Position, junk-mail buttons and visibility options ----

void clsOutlookUI::cbms_OnUpdate() { SaveToolbarPosition(); }

// Runs on each command-bar update. It reads the bar's six properties as text, compares them with
// the last set written and stores the differences under the names that RestoreToolbarPosition
// reads.
void clsOutlookUI::SaveToolbarPosition()
{
    Err::Attempt guard;
    if (!m_cbToolbar)
        return;
    auto boolText = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    const QStringList values{QString::number(m_cbToolbar->Position()), QString::number(m_cbToolbar->RowIndex()),
                             QString::number(m_cbToolbar->Left()),     QString::number(m_cbToolbar->Top()),
                             boolText(m_cbToolbar->Enabled()),         boolText(m_cbToolbar->Visible())};
    // If a property could not be read, nothing is written, so a half-read set never replaces good
    // stored values.
    if (guard.Failed())
        return;
    // Matched to the values by index: both lists must keep the same order and length.
    static const char* const names[] = {"Position", "RowIndex", "X", "Y", "Enabled", "Visible"};
    // The command bars report updates far more often than the toolbar moves: only a value that
    // differs from the one written last goes to the registry.
    const bool first = m_savedPosition.size() != values.size();
    for (int i = 0; i < values.size(); ++i) {
        if (!first && m_savedPosition.at(i) == values.at(i))
            continue;
        WriteSetting(kSection, QString::fromLatin1(names[i]), values.at(i), false);
    }
    // The whole set becomes the basis for the next comparison, including the values that were
    // skipped as equal.
    m_savedPosition = values;
}

// Zero for Position and RowIndex and -1 for X and Y mean that nothing is stored, and leave the bar
// as it was made. With Position 1, RowIndex 2, X 40 and no Y, the first three are applied and the
// top edge is left alone.
void clsOutlookUI::RestoreToolbarPosition()
{
    Err::Attempt guard;  // a value that is no 16-bit integer is not applied
    if (!m_cbToolbar)
        return;
    auto number = [](const char* name, int16_t defaultValue) {
        // Each number is read under its own Attempt, so that trouble with one value is kept apart
        // from the reading of the others.
        Err::Attempt read;
        return ReadSettingInt(kSection, QString::fromLatin1(name), defaultValue);
    };
    const int16_t position = number("Position", 0);
    const int16_t rowIndex = number("RowIndex", 0);
    const int16_t x = number("X", -1);
    const int16_t y = number("Y", -1);
    if (position != 0)
        m_cbToolbar->SetPosition(position);
    if (rowIndex != 0)
        m_cbToolbar->SetRowIndex(rowIndex);
    if (x != -1)
        m_cbToolbar->SetLeft(x);
    if (y != -1)
        m_cbToolbar->SetTop(y);
    // These two are applied in every case, with true as the default. A command bar newly added in
    // Office starts hidden, so setting Visible is also what first brings the toolbar into view; a
    // bar the user has hidden was saved as false and stays hidden.
    m_cbToolbar->SetEnabled(ReadSettingBool(kSection, QStringLiteral("Enabled"), true));
    m_cbToolbar->SetVisible(ReadSettingBool(kSection, QStringLiteral("Visible"), true));
}

void clsOutlookUI::OlExplorer_FolderSwitch() { UpdateSpamButtons(); }

// Offers the commands that make sense for the folder: only recovering in the junk folder, both in
// "Junk Suspects", only marking elsewhere. It asks the client for the active explorer, not the one
// given to Explorer, and changes nothing when no current folder is found.
void clsOutlookUI::UpdateSpamButtons()
{
    Err::Attempt guard;
    const ExplorerPtr active = gOutlook ? gOutlook->ActiveExplorer() : nullptr;
    const MAPIFolderPtr current = active ? active->CurrentFolder() : nullptr;
    if (!current)
        return;
    // Without an engine folder cache or a junk folder the first case cannot apply, and the choice
    // rests on the "Junk Suspects" name alone.
    clsFolderCache* folders = EngineFolderCache();
    const MAPIFolderPtr junk = folders ? folders->GetJunkFolder() : nullptr;
    const QString name = current->Name();
    // Folders are compared by name, not by identity, so a folder in another store with the junk
    // folder's name is treated the same way.
    if (junk && name == junk->Name()) {
        setVisible(m_tbtnMarkAsSpam, false);
        setVisible(m_tbtnMarkAsHam, true);
    } else if (name == QLatin1String("Junk Suspects")) {
        setVisible(m_tbtnMarkAsSpam, true);
        setVisible(m_tbtnMarkAsHam, true);
    } else {
        setVisible(m_tbtnMarkAsSpam, true);
        setVisible(m_tbtnMarkAsHam, false);
    }
}

// Reads the options afresh on each call, so calling it after they change is enough to bring an
// existing toolbar up to date. The go-to-folder controls and the create-rule button have no option
// here and are not touched.
void clsOutlookUI::UpdateOptionalButtons()
{
    Err::Attempt guard;  // anything left over is dropped
    setVisible(m_tbtnManageRules, readOption(kOptionToolbarShowManageRules));
    setVisible(m_tbtnSpamCheck, readOption(kOptionToolbarShowIsItemSpam));
    setVisible(m_tbtnProcessItem, readOption(kOptionToolbarShowProcessItem));
    setVisible(m_tbtnRenameAttachments, readOption(kOptionToolbarShowRenameAttachments));
    // One option governs both filing buttons, so they are shown or hidden together.
    const bool quickFile = readOption(kOptionToolbarShowQuickFileButtons);
    setVisible(m_tbtnFile, quickFile);
    setVisible(m_tbtnFileOther, quickFile);
}
