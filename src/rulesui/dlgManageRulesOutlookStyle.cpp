/*
 * Runs the rules list window and keeps three things in step: the selected row in RulesList1, the
 * copy of its rule in m_currentRule, and the rule shown in RichTextBoxLinks1. ManageRules must
 * come first, as it hooks the engine, fills the list and shows the window. After that the work is
 * driven by signals: handlers that store rules run inside OwnWrite, the others inside RunCommand.
 * Rules changed elsewhere are taken in by ReloadIfRulesChanged, which runs when the window becomes
 * active and before a selection, edit or delete is acted on. Unload ends the two controls and sets
 * m_killed, which stops further reloads.
 */
#include "rulesui/dlgManageRulesOutlookStyle.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "controls/UISizeBar.h"
#include "controls/dlgGetInput.h"
#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "core/modWindowHelpers.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "platform/win/modTwips.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/StoreEditedRule.h"
#include "rulesui/RulesList.h"
#include "rulesui/frmFilterRules.h"
#include "store/classRulesDatabase.h"

namespace {

const QString kLog = QStringLiteral("ManageRulesOutlookStyle->");

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QRect& at)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(at);
    return b;
}

QWidget* Panel(QWidget* parent, const char* name, const QRect& at)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(at);
    return w;
}

}  // namespace

dlgManageRulesOutlookStyle::dlgManageRulesOutlookStyle(QWidget* parent)
    : RuleManagerWindow(parent, {QStringLiteral("Rules"), QStringLiteral("RuleActions")})
{
    setObjectName(QStringLiteral("dlgManageRulesOutlookStyle"));
    setWindowTitle(QStringLiteral("Ostrel"));
    // The window deletes itself once closed, so it must be created with new, and pointers to it
    // are dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(Twips(9375), Twips(5850));
    // The frame refuses sizes below 580 x 300.
    setMinimumSize(580, 300);

    picEmailRules = Panel(this, "picEmailRules", TwipsRect(0, 0, 9375, 3135));
    RulesList1 = new RulesList(picEmailRules);
    RulesList1->setGeometry(TwipsRect(0, 0, 9375, 3135));
    MakeSizeBar(Twips(3240), Twips(9195));
    picDescription = Panel(this, "picDescription", TwipsRect(0, 3240, 9375, 1815));
    Label1 = new QLabel(QStringLiteral("Rule description (click an underlined value to edit):"), picDescription);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(TwipsRect(0, 120, 7095, 255));
    RichTextBoxLinks1 = new RuleEditControl(picDescription);
    RichTextBoxLinks1->setGeometry(TwipsRect(0, 360, 9375, 1455));

    picBottomBar = Panel(this, "picBottomBar", TwipsRect(0, 5040, 9375, 735));
    cmdNewRule = Button(picBottomBar, "cmdNewRule", QStringLiteral("&New Rule..."), TwipsRect(0, 0, 1335, 375));
    cmdChangeRule = Button(picBottomBar, "cmdChangeRule", QStringLiteral("&Edit Rule..."), TwipsRect(1320, 0, 1335, 375));
    cmdDeleteRule = Button(picBottomBar, "cmdDeleteRule", QStringLiteral("&Delete Rule..."), TwipsRect(2640, 0, 1335, 375));
    cmdFilter = Button(picBottomBar, "cmdFilter", QStringLiteral("&Filter..."), TwipsRect(0, 360, 1335, 375));
    cmdFind = Button(picBottomBar, "cmdFind", QStringLiteral("Find..."), TwipsRect(1320, 360, 1335, 375));
    cmdFindNext = Button(picBottomBar, "cmdFindNext", QStringLiteral("Find Next"), TwipsRect(2640, 360, 1335, 375));
    // Stays off until FindRule has been given a text.
    cmdFindNext->setEnabled(false);
    OKButton = Button(picBottomBar, "OKButton", QStringLiteral("&Close"), TwipsRect(8160, 360, 1215, 375));
    picPriorityEdit = Panel(picBottomBar, "picPriorityEdit", TwipsRect(4560, 0, 1095, 735));
    cmdIncreasePriority = Button(picPriorityEdit, "cmdIncreasePriority", QString(QChar(0x2191)), TwipsRect(0, 0, 375, 375));
    cmdTopPriority = Button(picPriorityEdit, "cmdTopPriority", QStringLiteral("Top"), TwipsRect(360, 0, 735, 375));
    cmdDecreasePriority = Button(picPriorityEdit, "cmdDecreasePriority", QString(QChar(0x2193)), TwipsRect(0, 360, 375, 375));
    cmdBottomPriority = Button(picPriorityEdit, "cmdBottomPriority", QStringLiteral("Bottom"), TwipsRect(360, 360, 735, 375));
    for (QPushButton* arrow : {cmdIncreasePriority, cmdDecreasePriority}) {
        QFont f = arrow->font();
        f.setBold(true);
        arrow->setFont(f);
    }

    connect(OKButton, &QPushButton::clicked, this, &QWidget::close);
    connect(RulesList1, &RulesList::RuleSelected, this, [this] { RunCommand([this] { OnRuleSelected(); }); });
    connect(RulesList1, &RulesList::RuleEnabled, this,
            [this](int32_t ID, bool IsEnabled) { OwnWrite([&] { OnRuleEnabled(ID, IsEnabled); }); });
    // A link's editor opens on the rule as stored now, so an edit never writes back an old copy.
    connect(RichTextBoxLinks1, &RuleEditControl::EditStarting, this, [this] {
        RunCommand([this] {
            if (!ReloadIfRulesChanged())
                MsgBox(QStringLiteral("This rule no longer exists; it may have been deleted elsewhere."),
                       vbOKOnly | vbExclamation, QStringLiteral("Rule not found"));
        });
    });
    connect(RichTextBoxLinks1, &RuleEditControl::Change, this, [this] {
        // The control holds the edited rule, while SaveActiveRule works on m_currentRule, so the
        // copy must come first.
        m_currentRule = RichTextBoxLinks1->ActiveRule();
        OwnWrite([this] { SaveActiveRule(); });
    });
    connect(cmdNewRule, &QPushButton::clicked, this, [this] { OwnWrite([this] { NewRule(); }); });
    connect(cmdChangeRule, &QPushButton::clicked, this, [this] {
        // Brings the list and description up to date before the write begins, so that EditRule
        // starts from the current selection.
        ReloadIfRulesChanged();
        OwnWrite([this] { EditRule(); });
    });
    connect(cmdDeleteRule, &QPushButton::clicked, this, [this] {
        ReloadIfRulesChanged();
        OwnWrite([this] { DeleteRule(); });
    });
    connect(cmdFilter, &QPushButton::clicked, this, [this] { RunCommand([this] { FilterRules(); }); });
    connect(cmdFind, &QPushButton::clicked, this, [this] { RunCommand([this] { FindRule(); }); });
    connect(cmdFindNext, &QPushButton::clicked, this, [this] { RunCommand([this] { FindNextRule(); }); });
    connect(cmdIncreasePriority, &QPushButton::clicked, this, [this] { OwnWrite([this] { RulesList1->MoveItemUp(); }); });
    connect(cmdDecreasePriority, &QPushButton::clicked, this, [this] { OwnWrite([this] { RulesList1->MoveItemDown(); }); });
    connect(cmdTopPriority, &QPushButton::clicked, this, [this] { OwnWrite([this] { RulesList1->MoveItemToTop(); }); });
    connect(cmdBottomPriority, &QPushButton::clicked, this,
            [this] { OwnWrite([this] { RulesList1->MoveItemToBottom(); }); });
}

// Closing leads here through WA_DeleteOnClose, so Quit is raised when the window is destroyed, not
// at the moment close is asked for.
dlgManageRulesOutlookStyle::~dlgManageRulesOutlookStyle()
{
    RaiseQuit();
}

// Returns true also when there was nothing to read again; false means just that the described rule
// has gone, which the EditStarting handler reports to the user.
bool dlgManageRulesOutlookStyle::ReloadIfRulesChanged()
{
    // m_killed is tested first: an activation event can still arrive after Unload, when the list
    // and description have been ended.
    if (m_killed || !Db() || !RulesStoredElsewhere())
        return true;
    Err::Attempt guard;
    LogLine(kLog + QStringLiteral("rules stored elsewhere: reading them again"), 4);
    // Marked before the reading rather than after it, so that a change stored in between is not
    // marked as read without having been seen.
    MarkRulesRead();
    // Both identifiers are taken before ReadRules refills the list, since the selection has to be
    // put back afterwards.
    const int32_t selected = RulesList1->SelectedRule();
    const int32_t shown = RichTextBoxLinks1->ActiveRule().ID;
    RulesList1->ReadRules(m_filter);
    if (selected >= 1)
        RulesList1->SelectRule(selected);
    bool stillThere = true;
    // The identifier alone does not tell whether a rule is shown: the description is emptied with
    // SetText elsewhere in this class, so an empty text also counts as no rule.
    if (shown >= 1 && !RichTextBoxLinks1->Text().isEmpty()) {
        // The description shows the rule as stored now; a rule gone meanwhile is shown no more.
        const RULE stored = Db()->GetRule(shown);
        stillThere = stored.ID >= 1;
        if (stillThere) {
            m_currentRule = stored;
            RichTextBoxLinks1->SetActiveRule(m_currentRule);
        } else {
            RichTextBoxLinks1->SetText(QString());
        }
    }
    UpdateButtons();
    Err::Clear();
    return stillThere;
}

// HookTo comes before Initialise and ReadRules because the list works on the database reached
// through the engine. The filter is reset, so the window opens on the unfiltered rules, and show()
// comes last, when list, description and buttons already agree.
void dlgManageRulesOutlookStyle::ManageRules(classOstrel& Ostrel)
{
    Err::Attempt guard;
    LogLine(kLog + QStringLiteral("ManageRules: hooking to Ostrel"), 4);
    LogLine(kLog + QStringLiteral("Load: setting Outlook as owner"), 4);
    HookTo(Ostrel);
    m_filter = {};
    cmdNewRule->setText(QStringLiteral("New Rule..."));
    RestoreWindowPlacement(this);
    LogLine(kLog + QStringLiteral("Load: form size applied"), 4);
    RulesList1->Initialise(Db());
    LogLine(kLog + QStringLiteral("ManageRules: initialising list"), 4);
    MarkRulesRead();
    RulesList1->ReadRules();
    ApplyViewFont(RulesList1->ListWidget());
    ApplyViewFont(RichTextBoxLinks1);
    RichTextBoxLinks1->SetText(QString());
    // The first rule is selected and described at once, so that Edit and Delete act on it.
    if (RulesList1->RuleCount() >= 1) {
        // Selecting the row is not relied on to fill the description; the rule is loaded and shown
        // explicitly in the next two lines.
        RulesList1->SelectRule(RulesList1->ItemRuleID(0));
        if (LoadSelectedRule())
            RichTextBoxLinks1->SetActiveRule(m_currentRule);
    }
    UpdateButtons();
    Err::Clear();
    show();
    LogLine(kLog + QStringLiteral("ManageRules: exiting"), 4);
}

// ---- Selection, check boxes and the description ----

bool dlgManageRulesOutlookStyle::LoadSelectedRule()
{
    // Reads the selected row's rule from the database into m_currentRule and leaves showing it to
    // the caller. It returns false with no selection or no database, after a failed read, and when
    // the rule no longer exists. In the last case ForgetVanishedRule has already told the user and
    // cleaned up, so callers simply return.
    Err::Attempt guard;
    const int32_t id = RulesList1->SelectedRule();
    if (id < 1 || !Db())
        return false;
    m_currentRule = Db()->GetRule(id);
    // Settled before ForgetVanishedRule, which opens a message box and changes the list.
    const bool ok = guard.Succeeded() && m_currentRule.ID >= 1;
    if (m_currentRule.ID < 1)
        ForgetVanishedRule(id);
    return ok;
}

// The row goes before UpdateButtons is called, because the button states are worked out from what
// is left selected in the list.
void dlgManageRulesOutlookStyle::ForgetVanishedRule(int32_t id)
{
    MsgBox(QStringLiteral("This rule no longer exists; it may have been deleted elsewhere."), vbOKOnly | vbExclamation,
           QStringLiteral("Rule not found"));
    RulesList1->RemoveRule(id);
    RichTextBoxLinks1->SetText(QString());
    UpdateButtons();
}

void dlgManageRulesOutlookStyle::OnRuleSelected()
{
    // Reading the list again can change the selection, so SelectedRule is asked for after this
    // call, not before.
    ReloadIfRulesChanged();
    // With no row selected the description shows no rule, so nothing can act on one.
    if (RulesList1->SelectedRule() < 1) {
        RichTextBoxLinks1->SetText(QString());
        UpdateButtons();
        return;
    }
    if (!LoadSelectedRule())
        return;
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
    UpdateButtons();
}

// Stores a clicked check box in one of two ways. For the selected rule the whole record is read,
// changed, stored and shown again, so m_currentRule and the description agree with the database.
// For another row just its Enabled column is updated, and the described rule stays as it is.
void dlgManageRulesOutlookStyle::OnRuleEnabled(int32_t ID, bool IsEnabled)
{
    if (ID < 0 || !Db())
        return;
    Err::Attempt guard;
    if (ID == RulesList1->SelectedRule()) {
        if (!LoadSelectedRule())
            return;
        m_currentRule.enabled = IsEnabled;
        Db()->AddUpdateRule(m_currentRule);
        RichTextBoxLinks1->SetActiveRule(m_currentRule);
        UpdateButtons();
    } else if (Db()->RunCommand(QStringLiteral("UPDATE Rules SET Enabled=? WHERE ID=?"), {IsEnabled, ID}) < 1) {
        // An update that touched no row is taken to mean that the rule has been deleted.
        ForgetVanishedRule(ID);
    }
}

// Expects the edited rule in m_currentRule, where the Change handler puts it. The rule is looked
// up in the database first, so an edit cannot bring back one that was deleted while its
// description was open.
void dlgManageRulesOutlookStyle::SaveActiveRule()
{
    if (!Db())
        return;
    // A rule deleted meanwhile is not stored again.
    if (m_currentRule.ID < 1 || Db()->GetRule(m_currentRule.ID).ID < 1) {
        ForgetVanishedRule(m_currentRule.ID);
        return;
    }
    // A refused change comes back with m_currentRule holding the stored rule, which is then shown
    // in place of the edit.
    if (!StoreEditedRule(*Db(), m_currentRule))
        RichTextBoxLinks1->SetActiveRule(m_currentRule);  // what is stored, not the refused change
    // The row is refreshed in both cases, whether the change was stored or refused.
    RulesList1->UpdateRule(m_currentRule.ID);
}

// ---- Buttons ----

void dlgManageRulesOutlookStyle::NewRule()
{
    // The wizard is a replaceable function and may be unset. Nothing is stored here: the rule is
    // expected back with its identifier, and an ID below 1 counts as cancelled.
    if (!Db() || !NewRuleWizard)
        return;
    Err::Attempt guard;
    const RULE rule = NewRuleWizard(*Db());
    if (rule.ID < 1) {
        LogLine(QStringLiteral("Add rule cancelled"), 4);
        return;
    }
    m_currentRule = rule;
    // The row has to be in the list before it can be selected.
    RulesList1->AddRule(m_currentRule);
    RulesList1->SelectRule(m_currentRule.ID);
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
    UpdateButtons();
    LogPendingError(kLog + QStringLiteral("cmdNewRule"));
}

// Hands the wizard a fresh copy from the database rather than m_currentRule. Whatever rule comes
// back is shown and its row refreshed; this method stores nothing itself.
void dlgManageRulesOutlookStyle::EditRule()
{
    const int32_t id = RulesList1->SelectedRule();
    if (id < 1 || !Db() || !EditRuleWizard)
        return;
    const RULE stored = Db()->GetRule(id);
    if (stored.ID < 1) {
        ForgetVanishedRule(id);
        return;
    }
    m_currentRule = EditRuleWizard(stored, *Db());
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
    RulesList1->UpdateRule(m_currentRule.ID);
}

void dlgManageRulesOutlookStyle::DeleteRule()
{
    // Fixed before the question is asked, so the answer applies to the rule that was selected when
    // the user pressed Delete.
    const int32_t id = RulesList1->SelectedRule();
    if (id < 1 || !Db())
        return;
    if (MsgBox(QStringLiteral("Are you sure?"), vbYesNo | vbExclamation, QStringLiteral("Delete selected rule")) != vbYes) {
        raise();
        activateWindow();
        return;
    }
    // On failure the row and description stay, as the rule is still in the database.
    if (!Db()->DeleteRule(id)) {
        MsgBox(QStringLiteral("Failed to delete rule."), vbOKOnly | vbExclamation, QStringLiteral("Action failed"));
        return;
    }
    RulesList1->RemoveRule(id);
    RichTextBoxLinks1->SetText(QString());
    UpdateButtons();
}

void dlgManageRulesOutlookStyle::FilterRules()
{
    frmFilterRules dialog(this);
    const std::optional<RuleFilter> answer = dialog.GetFilterCriteria(m_filter);
    // No answer means the dialog was cancelled; the old filter and list stay. An answer with empty
    // criteria is still an answer and replaces the filter.
    if (!answer)
        return;
    m_filter = *answer;
    RulesList1->ReadRules(m_filter);
    // The rule selected before may not pass the new filter. Its description is then cleared, so
    // that it cannot be edited without a selected row.
    if (RulesList1->SelectedRule() < 1)
        RichTextBoxLinks1->SetText(QString());
    UpdateButtons();
}

void dlgManageRulesOutlookStyle::FindRule()
{
    dlgGetInput dialog(this);
    const QString answer = dialog.GetInput(QStringLiteral("Enter text to find"), m_findText, QString());
    // Cancel is recognised by its own value, and the previous search text is then kept for Find
    // Next.
    if (answer == kCancelValue)
        return;
    m_findText = answer;
    cmdFindNext->setEnabled(true);
    FindNextRule();
}

void dlgManageRulesOutlookStyle::FindNextRule()
{
    if (m_findText.isEmpty())
        return;
    RulesList1->FindNext(m_findText);
    Err::Clear();
}

// Derives the button states from the list, so call it after a change to the rows or the selection.
// The priority, Edit and Delete buttons need a selected rule, while Find needs at least one row.
void dlgManageRulesOutlookStyle::UpdateButtons()
{
    const bool selected = RulesList1->SelectedRule() >= 1;
    for (QPushButton* b :
         {cmdIncreasePriority, cmdDecreasePriority, cmdTopPriority, cmdBottomPriority, cmdChangeRule, cmdDeleteRule})
        b->setEnabled(selected);
    const bool any = RulesList1->RuleCount() >= 1;
    cmdFind->setEnabled(any);
    // Find Next is switched off here but never on; that is left to FindRule, so after the list has
    // been empty the user starts with Find again.
    if (!any)
        cmdFindNext->setEnabled(false);
    // With 0 rows and a filter set, the button stays enabled, because the filter may be what hides
    // the rules and this is the way to lift it. With 0 rows and no filter it is disabled.
    cmdFilter->setEnabled(any || !m_filter.IsEmpty());
    Err::Clear();
}

// ---- Layout and closing ----

void dlgManageRulesOutlookStyle::changeEvent(QEvent* event)
{
    // The event also arrives when the window loses activation, hence the isActiveWindow test
    // below.
    QWidget::changeEvent(event);
    // Back in the window, the user sees the rules made or changed elsewhere meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ReloadIfRulesChanged();
}

// The splitter is placed first because its y position gives the height of the rule list. The
// button bar keeps its height and sticks to the bottom edge, and the description is placed last,
// once the splitter and the bar are settled.
void dlgManageRulesOutlookStyle::ResizeControls(bool SplitterMoved)
{
    const int w = width(), h = height();
    const int barHeight = picBottomBar->height();
    PlaceSizeBar(SplitterMoved);
    const int splitTop = UISizeBar1->y();
    // The height is held at 0 or more, should the splitter stand above the panel's top.
    picEmailRules->setGeometry(0, 0, w, std::max(0, splitTop - picEmailRules->y()));
    RulesList1->setGeometry(0, 0, w, picEmailRules->height());
    picBottomBar->setGeometry(0, h - barHeight, w, barHeight);
    OKButton->move(w - OKButton->width(), OKButton->y());
    for (QPushButton* b : {cmdNewRule, cmdChangeRule, cmdDeleteRule})
        b->move(b->x(), 0);
    const int f = cmdFindNext->x() + cmdFindNext->width();
    // Centres the priority buttons between Find Next and Close. With f = 265, Close at x = 625 and
    // a panel 73 wide, x is 265 + (180 - 36) = 409, so the panel's middle falls at about 445,
    // halfway between 265 and 625.
    picPriorityEdit->move(f + ((OKButton->x() - f) / 2 - picPriorityEdit->width() / 2), picPriorityEdit->y());
    PlaceDescription();
}

// Ends the two controls before setting m_killed; from then on ReloadIfRulesChanged returns at once
// and does not touch them.
void dlgManageRulesOutlookStyle::Unload()
{
    LogLine(kLog + QStringLiteral("Unload: kill RulesList"), 4);
    RulesList1->Kill();
    LogLine(kLog + QStringLiteral("Unload: kill RichTextBoxLinks1"), 4);
    RichTextBoxLinks1->Kill();
    m_killed = true;
    LogLine(kLog + QStringLiteral("Unload: release Outlook as owner"), 4);
}
