/*
 * Builds the quick rule dialog, fills it from one message and turns the answer into stored rules
 * or a blocked sender. AddRule drives it: it presets the fields, runs the dialog in a loop until
 * the destination is accepted or the user gives up, then hands over to StoreRules, which reads the
 * widgets. UpdateControlStates decides from the action and the texts what can be edited and when
 * Add is available, and DirectionChosen adapts the address boxes. The position in the action box
 * (0 move, 1 copy, 2 block the sender) steers all these steps.
 */
#include "rulesui/dlgAddRule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "controls/dlgFindFolder.h"
#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "core/modGlobals.h"
#include "core/modRegistrySettings.h"
#include "core/modRuleRecords.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

namespace {
const QString kSection = QStringLiteral("Quick Add Rule Options");
// Shown as the destination while the blocking action is selected. UpdateControlStates also
// compares against it to remove the text when the action changes back, so both uses must share
// this one constant.
const QString kJunkDestination = QStringLiteral("Junk Mail Folder");

// Returns the widget with its own type, so that creation, naming and assignment to the member fit
// in one expression.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
}  // namespace

dlgAddRule::dlgAddRule(QWidget* parent) : QDialog(parent)
{
    Err::Attempt guard;
    setObjectName(QStringLiteral("dlgAddRule"));
    setWindowTitle(QStringLiteral("Add Rule"));

    const QString addressTip = QStringLiteral(
        "Enter a specific email address, or an @ sign followed by a domain to match the whole domain");
    LabelFrom = Named(new QLabel(QStringLiteral("From:")), "LabelFrom");
    txtFrom = Named(new QLineEdit, "txtFrom");
    txtFrom->setToolTip(addressTip);
    LabelTo = Named(new QLabel(QStringLiteral("To:")), "LabelTo");
    txtTo = Named(new QLineEdit, "txtTo");
    txtTo->setToolTip(addressTip);
    txtSubject = Named(new QLineEdit, "txtSubject");
    txtSubject->setToolTip(QStringLiteral("Enter here any text that the email subject must contain for this rule to "
                                          "be valid (leave blank to match everything)"));
    txtBody = Named(new QLineEdit, "txtBody");
    txtBody->setToolTip(QStringLiteral("Enter here any text that the email body must contain for this rule to be "
                                       "valid (leave blank to match everything)"));
    comboAction = Named(new QComboBox, "comboAction");
    txtDestination = Named(new QLineEdit, "txtDestination");
    cmdSelectOutlookFolder = Named(new QPushButton(QStringLiteral("...")), "cmdSelectOutlookFolder");
    cmdSelectOutlookFolder->setFixedWidth(28);
    chkMarkAsRead = Named(new QCheckBox(QStringLiteral("Mark as read")), "chkMarkAsRead");
    chkStopProcessing = Named(new QCheckBox(QStringLiteral("Do not process further rules")), "chkStopProcessing");
    txtRuleName = Named(new QLineEdit, "txtRuleName");
    txtRuleName->setToolTip(QStringLiteral("(Optional) Enter a name for the rule here.  A name is optional, and you "
                                           "can give several rules the same name."));
    comboRuleGroup = Named(new QComboBox, "comboRuleGroup");
    comboRuleGroup->setToolTip(QStringLiteral("(Optional) Select the group to which this rule belongs"));
    cmdNewGroup = Named(new QPushButton(QStringLiteral("&New...")), "cmdNewGroup");
    optIncoming = Named(new QRadioButton(QStringLiteral("Incoming Rule")), "optIncoming");
    optIncoming->setToolTip(QStringLiteral("Just create a rule for incoming messages"));
    optOutgoing = Named(new QRadioButton(QStringLiteral("Outgoing Rule")), "optOutgoing");
    optOutgoing->setToolTip(QStringLiteral("Just create a rule for outgoing messages"));
    optInAndOut = Named(new QRadioButton(QStringLiteral("Incoming and Outgoing Rule")), "optInAndOut");
    optInAndOut->setToolTip(QStringLiteral("Reverses From and To fields for outgoing rule"));
    OKButton = Named(new QPushButton(QStringLiteral("&Add")), "OKButton");
    CancelButton = Named(new QPushButton(QStringLiteral("&Cancel")), "CancelButton");

    // The widgets made above have no parent yet. Adding them to the layouts below gives them one,
    // and through the main layout they all end up owned by the dialog, which deletes them.
    auto* addresses = new QGroupBox(QStringLiteral("Address Matching"));
    auto* addressForm = new QFormLayout(addresses);
    addressForm->addRow(LabelFrom, txtFrom);
    addressForm->addRow(LabelTo, txtTo);
    auto* content = new QGroupBox(QStringLiteral("Content Matching"));
    auto* contentForm = new QFormLayout(content);
    contentForm->addRow(QStringLiteral("Subject:"), txtSubject);
    contentForm->addRow(QStringLiteral("Body:"), txtBody);
    auto* action = new QGroupBox(QStringLiteral("Action"));
    auto* actionForm = new QFormLayout(action);
    actionForm->addRow(QStringLiteral("Action:"), comboAction);
    auto* destination = new QHBoxLayout;
    destination->addWidget(txtDestination);
    destination->addWidget(cmdSelectOutlookFolder);
    actionForm->addRow(QStringLiteral("Destination:"), destination);
    actionForm->addRow(chkMarkAsRead);
    actionForm->addRow(chkStopProcessing);
    auto* nameAndType = new QGroupBox(QStringLiteral("Rule Name and Type"));
    auto* typeForm = new QFormLayout(nameAndType);
    typeForm->addRow(QStringLiteral("Name:"), txtRuleName);
    auto* group = new QHBoxLayout;
    group->addWidget(comboRuleGroup, 1);
    group->addWidget(cmdNewGroup);
    typeForm->addRow(QStringLiteral("Group:"), group);
    // The three direction buttons share this group box as parent, which makes them exclude each
    // other without a QButtonGroup.
    typeForm->addRow(optIncoming);
    typeForm->addRow(optOutgoing);
    typeForm->addRow(optInAndOut);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* main = new QVBoxLayout(this);
    main->addWidget(addresses);
    main->addWidget(content);
    main->addWidget(action);
    main->addWidget(nameAndType);
    main->addLayout(buttons);
    resize(420, 0);

    // Loading: the owner, the folder button's design state, the action list and its defaults.
    m_previousOwner = SetFormOwnerToOutlook(this);
    // UpdateControlStates returns the button to this state for move and copy, after the blocking
    // action has disabled it.
    m_folderButtonEnabled = cmdSelectOutlookFolder->isEnabled();
    // Done before the signals are connected, so filling the box and choosing its default do not
    // run UpdateControlStates on a half-prepared dialog. AddRule calls that method itself once the
    // fields are set.
    PopulateActionCombo();
    chkStopProcessing->setChecked(ReadSettingInt(kSection, QStringLiteral("Stop Processing Default"), 1) != 0);

    for (QLineEdit* box : {txtFrom, txtTo, txtSubject, txtBody, txtDestination})
        connect(box, &QLineEdit::textChanged, this, &dlgAddRule::UpdateControlStates);
    connect(comboAction, &QComboBox::currentIndexChanged, this, &dlgAddRule::UpdateControlStates);
    // The clicked signal answers the user but not setChecked. Code that checks one of these
    // buttons must therefore call DirectionChosen itself, as AddRule and UpdateControlStates do.
    for (QRadioButton* option : {optIncoming, optOutgoing, optInAndOut})
        connect(option, &QRadioButton::clicked, this, &dlgAddRule::DirectionChosen);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdNewGroup, &QPushButton::clicked, this, &dlgAddRule::cmdNewGroup_Click);
    connect(cmdSelectOutlookFolder, &QPushButton::clicked, this, &dlgAddRule::cmdSelectOutlookFolder_Click);
}

dlgAddRule::~dlgAddRule()
{
    Err::Attempt guard;
    // Puts back the owner that the constructor replaced, while the window still exists.
    RestoreFormOwner(this, m_previousOwner);
}

void dlgAddRule::PopulateActionCombo()
{
    Err::Attempt guard;
    comboAction->clear();
    // The order is fixed by the code that tests the index: below 2 needs a destination folder, 1
    // means copy and 2 blocks the sender. AddRule's action argument is this index plus one. A new
    // entry anywhere but at the end shifts those meanings, and one at the end still needs its own
    // handling.
    comboAction->addItems({QStringLiteral("Move to folder"), QStringLiteral("Copy to folder"),
                           QStringLiteral("Add to Junk Senders")});
    // A stored text that is not a number converts to 0 and so selects the move action.
    SelectAction(ReadSetting(kSection, QStringLiteral("Default Action"), QStringLiteral("0")).toInt());
}

// An index the action box does not have leaves the selection as it was.
void dlgAddRule::SelectAction(int index)
{
    if (index >= 0 && index < comboAction->count())
        comboAction->setCurrentIndex(index);
}

void dlgAddRule::AddRule(classOstrel& ost, const QString& fromEmail, const QString& toEmail, const QString& subject,
                         const QString& Body, int16_t action, bool IsIncoming)
{
    Err::Attempt guard;
    // Kept for the button slots, which get no engine argument; until this line has run they find a
    // null pointer.
    m_engine = &ost;
    // Only the other party's address is taken over: the sender of an incoming message or the
    // recipient of an outgoing one. The opposite box is emptied.
    if (IsIncoming) {
        txtTo->clear();
        txtFrom->setText(fromEmail);
    } else {
        txtTo->setText(toEmail);
        txtFrom->clear();
    }
    txtSubject->setText(subject);
    txtBody->setText(Body);
    txtRuleName->clear();
    // Turns the 1-based argument into an index: 2 becomes 1 (copy), while 0 or 4 becomes -1, no
    // selection.
    comboAction->setCurrentIndex(action >= 1 && action <= comboAction->count() ? action - 1 : -1);
    // The test includes -1, so a call without an action also takes the stored default. For
    // example, action 1 with a stored default of 1 opens on copy, while action 3 gives index 2 and
    // skips the setting.
    if (comboAction->currentIndex() < 2) {
        // A stored default overrides a move or copy asked for; blocking a sender is never overridden.
        SelectAction(ReadSettingInt(kSection, QStringLiteral("Default Action"), int16_t(comboAction->currentIndex())));
        Err::Clear();
    }
    txtDestination->clear();
    // An incoming message starts with both directions, where the one address serves both rules.
    // For the blocking action, UpdateControlStates below changes the choice to incoming only.
    if (IsIncoming)
        optInAndOut->setChecked(true);
    else
        optOutgoing->setChecked(true);
    // Both calls are needed: checking a button in code emits no clicked signal, and an index or
    // text set to the value it already had emits no change signal. The second call also restores
    // the junk destination text that was just cleared, if the blocking action is selected.
    DirectionChosen();
    UpdateControlStates();
    Cancelled = false;
    if (classRulesDatabase* db = ost.RulesDatabase())
        db->PopulateRuleGroupCombo(comboRuleGroup);
    // The first entry stands for no group: StoreRules stores group 0 for it, and also when the box
    // has no selection.
    comboRuleGroup->setCurrentIndex(0);

    // Each turn shows the same dialog object without refilling it, which is how the entries
    // survive a No to the missing-folder question.
    for (;;) {
        // Any end but Add (Cancel, Escape, the close box, or from outside) stores nothing.
        Cancelled = Win::RunModal(*this) != QDialog::Accepted;
        if (Cancelled)
            return;
        // Blocking needs only the From address. It returns before the folder check and before
        // StoreRules, so no rule is written and the remembered defaults stay as they were.
        if (comboAction->currentIndex() == 2) {
            ost.AddJunkSenderEmail(txtFrom->text());
            return;
        }
        if (DestinationAccepted(ost))
            break;
    }
    StoreRules(ost);
}

bool dlgAddRule::DestinationAccepted(classOstrel& ost)
{
    Outlook::MAPIFolderPtr folder;
    {
        // The lookup has its own scope, so a failure in it is logged and then treated like a
        // folder that was not found: the user is asked. The same happens when the engine has no
        // folder cache.
        Err::Attempt lookup;
        if (clsFolderCache* cache = ost.ostFolderCache())
            folder = cache->FindFolder(txtDestination->text());
        LogPendingError(QStringLiteral("AddRule"));
    }
    if (folder)
        return true;
    return MsgBox(QStringLiteral("Folder ") + txtDestination->text() + QStringLiteral(" not found.\r\n\r\nAdd rule anyway?"),
                  vbYesNo | vbQuestion, QStringLiteral("Folder Not Found"))
           == vbYes;
}

void dlgAddRule::StoreRules(classOstrel& ost)
{
    const int action = comboAction->currentIndex();
    // The choices are remembered before the database is looked for, so they become the next
    // defaults even if no rule can be stored.
    WriteSettingInt(kSection, QStringLiteral("Stop Processing Default"), chkStopProcessing->isChecked() ? 1 : 0);
    if (action < 2)
        WriteSettingInt(kSection, QStringLiteral("Default Action"), int16_t(action));
    // With both directions the To box is disabled but may still hold text from an earlier choice.
    // Emptied here, it cannot slip into the rules as a second address condition.
    if (optInAndOut->isChecked())
        txtTo->clear();
    classRulesDatabase* db = ost.RulesDatabase();
    if (!db)
        return;

    RULE rule = NewEmptyRule();
    rule.ID = 0;
    rule.name = txtRuleName->text();
    rule.Priority = 1;
    rule.fromEmail = txtFrom->text();
    rule.toEmail = txtTo->text();
    rule.SubjectContains = txtSubject->text();
    rule.BodyContains = txtBody->text();
    rule.StopProcessing = chkStopProcessing->isChecked();
    // The entry keeps its group's identifier, so two groups of one name stay apart.
    rule.GroupID = comboRuleGroup->currentIndex() <= 0 ? 0 : comboRuleGroup->currentData().toInt();
    rule.enabled = true;
    // The rule carries a single action, kept in slot 0 of the arrays. Copy is true for index 1;
    // for index 0 it is false, which means move.
    rule.action.ActionCount = 1;
    rule.action.ID[0] = 0;
    rule.action.TargetFolder[0] = txtDestination->text();
    rule.action.Copy[0] = action == 1;
    rule.action.MarkAsRead[0] = chkMarkAsRead->isChecked();
    rule.action.Delete = false;

    if (optIncoming->isChecked() || optInAndOut->isChecked()) {
        rule.IncomingRule = true;
        db->AddUpdateRule(rule);
    }
    // The stored rule's ID came back into the record: reset it so that the next store inserts.
    rule.ID = 0;
    rule.action.ID[0] = 0;
    // The outgoing rule mirrors the incoming one. With X in the From box, the first record has
    // from X and an empty to; after the swap the second has an empty from and to X. Name, content
    // conditions, group and action are the same in both.
    if (optInAndOut->isChecked())
        std::swap(rule.fromEmail, rule.toEmail);
    if (optOutgoing->isChecked() || optInAndOut->isChecked()) {
        rule.IncomingRule = false;
        db->AddUpdateRule(rule);
    }
}

void dlgAddRule::DirectionChosen()
{
    if (optInAndOut->isChecked()) {
        // In this mode From is the one address box in use, so an address entered under To moves
        // over, unless From already has one.
        if (!txtTo->text().isEmpty() && txtFrom->text().isEmpty())
            txtFrom->setText(txtTo->text());
        txtTo->setEnabled(false);
        txtTo->setStyleSheet(QStringLiteral("background-color: rgb(237, 237, 235);"));
        LabelFrom->setText(QStringLiteral("Email:"));
    } else {
        txtTo->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        txtTo->setEnabled(true);
        LabelFrom->setText(QStringLiteral("From:"));
    }
}

// Starts from a known state, with all text boxes enabled and Add disabled, and then narrows it by
// action. Its own changes to the destination emit textChanged and call it again; that ends because
// the nested call finds the text already in place and setting an equal text emits nothing.
void dlgAddRule::UpdateControlStates()
{
    for (QLineEdit* box : {txtTo, txtFrom, txtSubject, txtBody, txtDestination})
        box->setEnabled(true);
    OKButton->setEnabled(false);
    const int index = comboAction->currentIndex();
    // With no action selected, Add stays disabled.
    if (index < 0)
        return;
    if (index < 2) {
        // Undoes what the blocking action disabled. The direction itself is not restored: after a
        // change from blocking back to move, Incoming stays checked until the user picks another.
        optOutgoing->setEnabled(true);
        optInAndOut->setEnabled(true);
        cmdSelectOutlookFolder->setEnabled(m_folderButtonEnabled);
        // The marker text of the blocking action is no folder choice, so it is removed and the
        // user has to name a destination before Add becomes available.
        if (txtDestination->text() == kJunkDestination)
            txtDestination->clear();
        const bool anyCondition = !txtFrom->text().isEmpty() || !txtTo->text().isEmpty()
                                  || !txtSubject->text().isEmpty() || !txtBody->text().isEmpty();
        // A subject word and a destination are enough, for example, even with no address.
        OKButton->setEnabled(!txtDestination->text().isEmpty() && anyCondition);
        // The loop at the top has just enabled this box, so the both-directions state must be
        // applied again.
        if (optInAndOut->isChecked())
            txtTo->setEnabled(false);
        return;
    }
    txtDestination->setText(kJunkDestination);
    txtDestination->setEnabled(false);
    // Blocking concerns a sender, so only an incoming direction makes sense. DirectionChosen must
    // run before the loop below, because outside the both-directions mode it enables the To box,
    // which has to end up disabled.
    optIncoming->setChecked(true);
    DirectionChosen();
    for (QWidget* w : std::initializer_list<QWidget*>{txtTo, txtSubject, txtBody, optOutgoing, optInAndOut,
                                                      cmdSelectOutlookFolder})
        w->setEnabled(false);
    OKButton->setEnabled(!txtFrom->text().isEmpty());
}

void dlgAddRule::cmdNewGroup_Click()
{
    Err::Attempt guard;
    // The database fills in the dialog's own group box, so the combo is passed along. Without an
    // engine or a database the button does nothing.
    if (m_engine && m_engine->RulesDatabase())
        m_engine->RulesDatabase()->CreateNewGroup(comboRuleGroup);
}

void dlgAddRule::cmdSelectOutlookFolder_Click()
{
    Err::Attempt guard;
    // A cancelled picker, or a path that opens no folder, changes nothing.
    const QString path = dlgFindFolder(m_engine ? m_engine->ostFolderCache() : nullptr).FindFolder(QString());
    // Asked again: the engine may have stopped while the picker was open.
    clsFolderCache* folders = m_engine ? m_engine->ostFolderCache() : nullptr;
    if (path.isEmpty() || !folders)
        return;
    // The destination takes the path reported by the opened folder, not the picker's text. Setting
    // it runs UpdateControlStates through textChanged, which can make Add available.
    if (Outlook::MAPIFolderPtr folder = folders->OpenMappedFolder(path))
        txtDestination->setText(folder->FolderPath());
}
