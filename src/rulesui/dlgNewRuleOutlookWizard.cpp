/*
 * Leads the user through three pages, conditions, actions, then name and group, to create a rule
 * or edit one. EditRule and AddRule are the entry points: both set the database, let Run load the
 * rule and show the wizard modally, and store the result unless it was cancelled. While the wizard
 * is open, the rule being edited lives in RichTextBoxLinks1, where its underlined values can be
 * changed, and m_currentRule is a copy taken from there. Ticks, the name box and the group box
 * therefore go through ChangeRule, which fetches the rule, alters it and hands it back. The flags
 * m_populating and m_loadingGroups keep the filling of the controls from being taken for user
 * input.
 */
#include "rulesui/dlgNewRuleOutlookWizard.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "core/modWindowHelpers.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/StoreEditedRule.h"
#include "rulesui/dlgNewGroup.h"
#include "smartlist/SmartListBox.h"
#include "store/classRulesDatabase.h"

namespace {

// Puts one blue, underlined word between two plain pieces of rich text. For "with ", "specific
// phrase" and " in the body" the row reads "with specific phrase in the body", with the middle
// part marked. The pieces are inserted unescaped, so they must not hold characters that are
// special in HTML.
QString Blue(const char* before, const char* word, const char* after)
{
    return QLatin1String(before) + QStringLiteral("<FONT COLOR=\"#0000FF\"><U>") + QLatin1String(word)
           + QStringLiteral("</U></FONT>") + QLatin1String(after);
}

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

dlgNewRuleOutlookWizard::dlgNewRuleOutlookWizard(QWidget* parent) : QDialog(parent)
{
    Err::Attempt guard;
    setObjectName(QStringLiteral("dlgNewRuleOutlookWizard"));
    setWindowTitle(QStringLiteral("Rules Wizard"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(520, 470);

    Label1 = Named(new QLabel(this), "Label1");
    Label1->setGeometry(12, 10, 496, 18);
    Label2 = Named(new QLabel(QStringLiteral("Step 1: select condition(s)"), this), "Label2");
    Label2->setGeometry(12, 32, 496, 18);
    slbOptions = Named(new SmartListBox(this), "slbOptions");
    slbOptions->SetDisplayName(QStringLiteral("slbOptions"));
    slbOptions->setGeometry(12, 54, 496, 160);
    slbOptions->SetStyle(1);
    slbOptions->SetBackColor(0x00FFFFFF);
    slbOptions->SetRowSeparatorWidth(0);
    slbOptions->SetAllowDuplicates(true);
    slbOptions->ColWidth(0);  // one column as wide as the list

    frameName = Named(new QGroupBox(QStringLiteral("Finish rule setup"), this), "frameName");
    // The same rectangle as slbOptions: the two take turns in one place, switched by ShowList.
    frameName->setGeometry(12, 54, 496, 160);
    Label4 = Named(new QLabel(QStringLiteral("(Optional) Specify a name for this rule"), frameName), "Label4");
    Label4->setGeometry(12, 24, 470, 18);
    txtRuleName = Named(new QLineEdit(frameName), "txtRuleName");
    txtRuleName->setGeometry(12, 46, 470, 24);
    Label5 = Named(new QLabel(QStringLiteral("(Optional) Select a group for this rule"), frameName), "Label5");
    Label5->setGeometry(12, 84, 470, 18);
    comboRuleGroups = Named(new QComboBox(frameName), "comboRuleGroups");
    comboRuleGroups->setGeometry(12, 106, 380, 24);
    cmdNewGroup = Named(new QPushButton(QStringLiteral("New..."), frameName), "cmdNewGroup");
    cmdNewGroup->setGeometry(400, 105, 82, 26);
    frameName->hide();

    Label3 = Named(new QLabel(QStringLiteral("Step 2: Edit the rule description (click an underlined value)"), this), "Label3");
    Label3->setGeometry(12, 226, 496, 18);
    RichTextBoxLinks1 = new RuleEditControl(this);
    RichTextBoxLinks1->setGeometry(12, 248, 496, 170);

    cmdBack = Named(new QPushButton(QStringLiteral("< &Back"), this), "cmdBack");
    cmdBack->setGeometry(168, 430, 80, 28);
    cmdNext = Named(new QPushButton(QStringLiteral("&Next >"), this), "cmdNext");
    cmdNext->setGeometry(252, 430, 80, 28);
    OKButton = Named(new QPushButton(QStringLiteral("&Finish"), this), "OKButton");
    OKButton->setGeometry(340, 430, 80, 28);
    CancelButton = Named(new QPushButton(QStringLiteral("&Cancel"), this), "CancelButton");
    CancelButton->setGeometry(428, 430, 80, 28);

    connect(slbOptions, &SmartListBox::CellClick, this, &dlgNewRuleOutlookWizard::CellClicked);
    // textEdited is sent for typing but not for setText, so showing the stored name on the last
    // page does not write to the rule.
    connect(txtRuleName, &QLineEdit::textEdited, this,
            [this](const QString& text) { ChangeRule([&text](RULE& r) { r.name = text; }); });
    // activated is sent for a user's choice, not for setCurrentIndex; code that selects an entry
    // itself has to set the rule's group as well.
    connect(comboRuleGroups, &QComboBox::activated, this, &dlgNewRuleOutlookWizard::GroupChosen);
    connect(cmdNewGroup, &QPushButton::clicked, this, &dlgNewRuleOutlookWizard::NewGroup);
    // The page methods set m_currentPage themselves, so each click moves exactly one page on, from
    // 1 to 2 or from 2 to 3.
    connect(cmdNext, &QPushButton::clicked, this, [this] {
        if (m_currentPage == 1)
            PopulateListBoxActions();
        else if (m_currentPage == 2)
            ShowFinishRuleSetup();
    });
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        if (m_currentPage == 2)
            PopulateListBoxCriteria();
        else if (m_currentPage == 3)
            PopulateListBoxActions();
    });
    connect(OKButton, &QPushButton::clicked, this, &dlgNewRuleOutlookWizard::Finish);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Loading.
    m_loadingGroups = false;
    // Gives the controls a valid rule before Run is called; Run replaces it with the rule to work
    // on.
    m_currentRule = NewEmptyRule();
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
    ApplyViewFont(slbOptions);
    ApplyViewFont(RichTextBoxLinks1);
}

dlgNewRuleOutlookWizard::~dlgNewRuleOutlookWizard() { RichTextBoxLinks1->Kill(); }

// Takes the rule from the control first, because values may have been edited there through the
// links since m_currentRule was last copied. Without that step, ticking a row would put the older
// values back.
template <class Change>
void dlgNewRuleOutlookWizard::ChangeRule(Change change)
{
    m_currentRule = RichTextBoxLinks1->ActiveRule();
    change(m_currentRule);
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
}

// The order matters: the group box must be filled before SetRuleGroupsCombo can look up an entry,
// and m_currentRule must be set before the first page derives its ticks from it. The control's
// rule is returned even after a cancel, so callers check m_cancelled before using it.
RULE dlgNewRuleOutlookWizard::Run(const RULE& start)
{
    m_cancelled = false;
    m_currentRule = start;
    LogLine(QStringLiteral("RuleWizard: PopulateRuleGroupsCombo"), 4);
    PopulateRuleGroupsCombo();
    SetRuleGroupsCombo();
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
    LogLine(QStringLiteral("RuleWizard: PopulateListBoxCriteria"), 4);
    PopulateListBoxCriteria();
    m_cancelled = Win::RunModal(*this) != QDialog::Accepted;
    return RichTextBoxLinks1->ActiveRule();
}

// Returns the rule as it stands after storing, or theRule unchanged after a cancel. With
// OutlookOwner set, the window's owner is changed for the duration of the dialog and put back on
// both outcomes.
RULE dlgNewRuleOutlookWizard::EditRule(const RULE& theRule, classRulesDatabase& RulesDB, bool OutlookOwner)
{
    Err::Attempt guard;
    m_db = &RulesDB;
    QWidget* previousOwner = nullptr;
    if (OutlookOwner) {
        LogLine(QStringLiteral("NewRuleOutlookWizard->EditRule: setting Outlook as owner"), 5);
        previousOwner = SetFormOwnerToOutlook(this);
    }
    RULE result = Run(theRule);
    LogPendingError(QStringLiteral("NewRuleOutlookWizard->EditRule"));
    if (!m_cancelled) {
        LogLine(QStringLiteral("NewRuleOutlookWizard->EditRule: Commit edit"), 4);
        StoreEditedRule(RulesDB, result);  // a refused rule comes back as stored
    } else {
        LogLine(QStringLiteral("NewRuleOutlookWizard->EditRule: Cancel edit"), 4);
        result = theRule;
    }
    Err::Clear();
    if (OutlookOwner) {
        LogLine(QStringLiteral("NewRuleOutlookWizard->EditRule: release Outlook as owner"), 5);
        RestoreFormOwner(this, previousOwner);
    }
    return result;
}

// Works like EditRule but starts from an empty rule and leaves the window's owner alone. A cancel
// returns a new empty rule, so nothing that was entered reaches the caller.
RULE dlgNewRuleOutlookWizard::AddRule(classRulesDatabase& RulesDB)
{
    Err::Attempt guard;
    m_db = &RulesDB;
    RULE result = Run(NewEmptyRule());
    if (!m_cancelled) {
        LogLine(QStringLiteral("RuleWizard: AddRule->Commit"), 4);
        StoreEditedRule(RulesDB, result);
    } else {
        LogLine(QStringLiteral("RuleWizard: AddRule->Cancel"), 4);
        result = NewEmptyRule();
    }
    return result;
}

void dlgNewRuleOutlookWizard::ShowList(bool show)
{
    slbOptions->setVisible(show);
    frameName->setVisible(!show);
    (show ? static_cast<QWidget*>(slbOptions) : frameName)->raise();
}

// Shows page 1. The order of the five rows is a contract: the ticks array below and the switch in
// ApplyCriteriaSelection use the same row numbers.
void dlgNewRuleOutlookWizard::PopulateListBoxCriteria()
{
    // Selecting rows below may raise CellClick; with the flag set, CellClicked ignores it and the
    // rule is not altered by being displayed.
    m_populating = true;
    slbOptions->Clear();
    for (const QString& row : {Blue("from ", "address(es)", ""), Blue("to ", "address(es)", ""),
                               Blue("with ", "specific phrase", " in the subject"),
                               Blue("with ", "specific phrase", " in the body"), Blue("", "Do not process", " any further rules")})
        slbOptions->AddItem(row);
    LogPendingError(QStringLiteral("NewRuleOutlookWizard->PopulateListBoxCriteria"));
    const RULE& r = m_currentRule;
    // A condition counts as ticked when its field is not empty, so a value that has been asked for
    // but not yet filled in keeps its tick.
    const bool ticks[] = {!r.fromEmail.isEmpty(), !r.toEmail.isEmpty(), !r.SubjectContains.isEmpty(),
                          !r.BodyContains.isEmpty(), r.StopProcessing};
    for (int row = 0; row < 5; ++row)
        slbOptions->SetSelected(row, ticks[row]);
    Label1->setText(QStringLiteral("Which condition(s) would you like to check?"));
    Label2->setText(QStringLiteral("Select condition(s)"));
    ShowList(true);
    m_currentPage = 1;
    m_populating = false;
    cmdBack->setEnabled(false);
    cmdNext->setEnabled(true);
    // Return presses the button of the page that is shown: Next here, Finish on the last page.
    cmdNext->setDefault(true);
}

// Shows page 2. The seven rows are numbered as in ApplyActionSelection, and just the rule's first
// action slot is read.
void dlgNewRuleOutlookWizard::PopulateListBoxActions()
{
    m_populating = true;
    slbOptions->Clear();
    for (const QString& row : {Blue("move it to the ", "specified", " folder"), QStringLiteral("delete it"),
                               Blue("copy it to the ", "specified", " folder"), Blue("mark it as ", "importance", ""),
                               Blue("mark it as ", "read", ""), Blue("forward it to ", "this address", ""),
                               Blue("autoreply using ", "this template", "")})
        slbOptions->AddItem(row);
    const RULEACTIONS& a = m_currentRule.action;
    // A rule without an action has no slot 0 to read; its rows then stay as AddItem left them.
    if (a.ActionCount > 0 && a.HasSlot(0)) {
        // Move and copy share one folder field, and Copy tells them apart. A folder with Copy
        // false ticks row 0, a folder with Copy true ticks row 2, and without a folder neither is
        // ticked.
        const bool folder = !a.TargetFolder.at(0).isEmpty();
        const bool ticks[] = {folder && !a.Copy.at(0), a.Delete, folder && a.Copy.at(0), !a.ChangeImportanceTo.at(0).isEmpty(),
                              a.MarkAsRead.at(0), !a.ForwardTo.at(0).isEmpty(), !a.AutoReply.at(0).isEmpty()};
        for (int row = 0; row < 7; ++row)
            slbOptions->SetSelected(row, ticks[row]);
    }
    Label1->setText(QStringLiteral("What do you want to do with the message?"));
    Label2->setText(QStringLiteral("Select action(s)"));
    ShowList(true);
    m_populating = false;
    m_currentPage = 2;
    cmdBack->setEnabled(true);
    cmdNext->setEnabled(true);
    cmdNext->setDefault(true);
}

// Shows page 3, where Next has nowhere to go. Finish becomes the default button here, but it can
// be clicked on the earlier pages too.
void dlgNewRuleOutlookWizard::ShowFinishRuleSetup()
{
    ShowList(false);
    txtRuleName->setText(m_currentRule.name);
    m_currentPage = 3;
    cmdBack->setEnabled(true);
    cmdNext->setEnabled(false);
    OKButton->setDefault(true);
}

void dlgNewRuleOutlookWizard::CellClicked(int, int row)
{
    if (m_populating)
        return;
    if (m_currentPage == 1)
        ApplyCriteriaSelection(row, slbOptions->Selected(row));
    else if (m_currentPage == 2)
        ApplyActionSelection(row, slbOptions->Selected(row));
}

// Ticking row 2 puts kUnsetValue into SubjectContains, to be replaced through the link in the
// description; unticking it empties the field and drops whatever was entered. Row 4 is a plain yes
// or no and needs no value.
void dlgNewRuleOutlookWizard::ApplyCriteriaSelection(int row, bool ticked)
{
    ChangeRule([row, ticked](RULE& r) {
        const QString value = ticked ? kUnsetValue : QString();
        switch (row) {
        case 0: r.fromEmail = value; break;
        case 1: r.toEmail = value; break;
        case 2: r.SubjectContains = value; break;
        case 3: r.BodyContains = value; break;
        case 4: r.StopProcessing = ticked; break;
        default: break;
        }
    });
}

void dlgNewRuleOutlookWizard::ApplyActionSelection(int row, bool ticked)
{
    // Tested before ChangeRule, so a row outside the list neither adds an action to the rule nor
    // refreshes the description.
    if (row < 0 || row > 6)
        return;
    ChangeRule([row, ticked](RULE& r) {
        // The first tick gives a rule without actions its first one; unticking does not add any.
        if (ticked && r.action.ActionCount < 1)
            GrowRuleActions(r);
        RULEACTIONS& a = r.action;
        // The cases below write to index 0, so that slot must exist even when a row is unticked in
        // a rule without actions.
        if (!a.HasSlot(0))
            a.ResizeSlots(1);
        const QString value = ticked ? kUnsetValue : QString();
        switch (row) {
        // Both rows write the same slot, so the later click decides: ticking copy after move sets
        // the folder back to kUnsetValue and Copy to true.
        case 0:
        case 2:
            a.TargetFolder[0] = value;
            a.Copy[0] = row == 2;
            break;
        case 1: a.Delete = ticked; break;
        // Starts from a definite value, unlike the folder, address and template rows, which start
        // from kUnsetValue.
        case 3: a.ChangeImportanceTo[0] = ticked ? QStringLiteral("N") : QString(); break;
        case 4: a.MarkAsRead[0] = ticked; break;
        case 5: a.ForwardTo[0] = value; break;
        case 6: a.AutoReply[0] = value; break;
        default: break;
        }
    });
}

void dlgNewRuleOutlookWizard::PopulateRuleGroupsCombo()
{
    Err::Attempt guard;
    // While this is set, GroupChosen returns at once, so refilling the box cannot change the
    // rule's group.
    m_loadingGroups = true;
    comboRuleGroups->clear();
    comboRuleGroups->addItem(QStringLiteral("No group"), 0);
    Jet::RecordsetPtr rs = m_db ? m_db->GetRS(QStringLiteral("SELECT * FROM Groups ORDER BY Name;")) : nullptr;
    if (rs) {
        for (; !rs->Eof(); rs->MoveNext()) {
            const int32_t id = rs->Value(QStringLiteral("ID")).toInt();
            const QString name = rs->Value(QStringLiteral("Name")).toString();
            LogLine(QStringLiteral("Adding group node: GroupID") + QString::number(id) + QStringLiteral(" = ") + name, 5);
            comboRuleGroups->addItem(name, id);
        }
    }
    Err::Clear();
    if (rs)
        rs->Close();
    m_loadingGroups = false;
    LogPendingError(QStringLiteral("PopulateRuleGroupsCombo"));
}

void dlgNewRuleOutlookWizard::SetRuleGroupsCombo()
{
    LogLine(QStringLiteral("RuleWizard: SetRuleGroupsCombo->CheckGroupID"), 4);
    m_loadingGroups = true;
    // A rule without a group shows "No group", which PopulateRuleGroupsCombo always adds first.
    if (m_currentRule.GroupID < 1) {
        comboRuleGroups->setCurrentIndex(0);
    } else {
        // The entry that keeps this group's ID; a group that is gone leaves the box as it was.
        const int index = comboRuleGroups->findData(m_currentRule.GroupID);
        if (index >= 0)
            comboRuleGroups->setCurrentIndex(index);
    }
    m_loadingGroups = false;
    LogLine(QStringLiteral("RuleWizard: SetRuleGroupsCombo->Return"), 4);
}

void dlgNewRuleOutlookWizard::GroupChosen(int index)
{
    if (m_loadingGroups || index < 0)
        return;
    // "No group" is no row of the table, so it is settled by its position, without a query.
    if (index == 0) {
        SetRuleGroup(0);
        return;
    }
    // A group is known by its name: a name that several groups share (or none any more) names no
    // group, so the rule keeps its group and the box shows it again.
    Err::Attempt guard;
    const QString name = comboRuleGroups->itemText(index);
    Jet::RecordsetPtr rs = m_db ? m_db->GetRS(QStringLiteral("SELECT ID FROM Groups WHERE Name=?"), {name}) : nullptr;
    // With two groups called "Work" the count is 2, so neither is chosen and the else branch
    // restores the box.
    if (rs && rs->RecordCount() == 1) {
        SetRuleGroup(rs->Value(QStringLiteral("ID")).toInt());
    } else {
        LogLine(QStringLiteral("Error selecting rule group - more than one group called: ") + name, 0);
        // The rule's present group is taken from the control, as SetRuleGroupsCombo selects by
        // m_currentRule.
        m_currentRule = RichTextBoxLinks1->ActiveRule();
        SetRuleGroupsCombo();
    }
    if (rs)
        rs->Close();
    LogPendingError(QStringLiteral("comboRuleGroups_Change"));
}

void dlgNewRuleOutlookWizard::SetRuleGroup(int32_t id)
{
    ChangeRule([id](RULE& r) { r.GroupID = id; });
    LogLine(QStringLiteral("GroupID changed to ") + QString::number(id), 4);
}

void dlgNewRuleOutlookWizard::NewGroup()
{
    Err::Attempt guard;
    // The new group is stored at once, not at Finish, so it remains in the database even when the
    // wizard is cancelled later.
    if (!m_db)
        return;
    QString description;
    const QString name = dlgNewGroup(this).GetNewGroup(description, QString());
    if (name == kCancelValue || name.isEmpty())
        return;
    if (m_db->RunCommand(QStringLiteral("INSERT INTO Groups (Name, Description) VALUES (?, ?);"), {name, description}) >= 1) {
        const int32_t id = m_db->GetLastID();
        LogLine(QStringLiteral("Added group (ID = ") + QString::number(id) + QLatin1Char(')'), 4);
        // The group just made is known by its identifier, even when its name is not the only one.
        if (id >= 1) {
            comboRuleGroups->addItem(name, id);
            comboRuleGroups->setCurrentIndex(comboRuleGroups->count() - 1);
            // Selecting the entry in code does not send activated, so the rule has to be given the
            // group here.
            SetRuleGroup(id);
        }
    }
    LogPendingError(QStringLiteral("cmdNewGroup_Click"));
}

// Checks the rule and closes the wizard. Each early return leaves it open with the entries intact,
// so the user can correct them.
void dlgNewRuleOutlookWizard::Finish()
{
    // Picks up the latest edits made through the links, so that the checks see the rule that Run
    // will return.
    m_currentRule = RichTextBoxLinks1->ActiveRule();
    if (!FitsRuleText(m_currentRule.name))
        return;
    QString message;
    // The message has two uses: for an invalid rule it says why and the user cannot go on, while
    // for a valid one it is a warning that can be answered with Yes. A valid rule without a
    // message is accepted without a question.
    const bool valid = ValidateRule(m_currentRule, message);
    if (!valid) {
        MsgBox(message, vbExclamation | vbOKOnly, QStringLiteral("Invalid Rule"));
        return;
    }
    if (!message.isEmpty() && MsgBox(message, vbExclamation | vbYesNo, QStringLiteral("Are you sure?")) != vbYes)
        return;
    // Ends the modal run inside Run; the rule is stored after that, by EditRule or AddRule.
    accept();
}
