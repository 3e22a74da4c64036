/*
 * Shows rules as a tree under their groups, with a description of the selected rule below and
 * buttons and context menus for the commands. ManageRuleGroups hooks the window to the engine and
 * fills the tree; PopulateTree reads the groups before the rules, so that each rule can find its
 * parent node. A key string in every node tells groups from rules and carries the database ID, and
 * two hashes lead from an ID back to its node. m_currentRule is the hand-over point: a method
 * loads a rule into it, and the next one draws, describes or stores that rule. A click, a key or a
 * return to the window reads the database again, because rules can change outside this window.
 */
#include "rulesui/frmManageRuleGroups.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include "controls/UISizeBar.h"
#include "controls/sProgbar.h"
#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "core/modRegistrySettings.h"
#include "core/modWindowHelpers.h"
#include "rulesui/dlgChooseGroup.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/win/modTwips.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/RuleFilter.h"
#include "rulesui/StoreEditedRule.h"
#include "store/classRulesDatabase.h"

namespace {

// ReloadIfRulesChanged compares the description's text with this hint to tell whether a rule is on
// show, so the hint has to be set from this constant and not from a copy of its words.
const QString kSelectRule = QStringLiteral("Select a rule to see description.");
// Role under which a node keeps its key: "NoGroup", "GroupID" plus a number, or "RuleID" plus a
// number. The commands' source file has its own constant for the same role, and the two must stay
// equal.
constexpr int kKeyRole = Qt::UserRole;

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QRect& at)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(at);
    return b;
}

// The modifiers must match exactly: Shift+F10 counts, Ctrl+Shift+F10 does not.
bool IsContextMenuKey(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Menu && key.modifiers() == Qt::NoModifier)
           || (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

QAction* Entry(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

}  // namespace

frmManageRuleGroups::frmManageRuleGroups(QWidget* parent)
    : RuleManagerWindow(parent, {QStringLiteral("Rules"), QStringLiteral("RuleActions"), QStringLiteral("Groups")})
{
    setObjectName(QStringLiteral("frmManageRuleGroups"));
    setWindowTitle(QStringLiteral("Rule Groups Manager"));
    // Closing destroys the object, so the window must be created with new, and a pointer to it is
    // dead after the close. The destructor raises Quit.
    setAttribute(Qt::WA_DeleteOnClose);
    // The default chooser, which a caller can replace or clear. ManageRuleGroups looks at it once
    // to decide whether "Other..." is visible, so a change has to come before that call.
    ChooseGroup = [this](int32_t currentGroup) { return dlgChooseGroup(this).ChooseGroup(currentGroup); };
    resize(Twips(9480), Twips(5385));
    setMinimumSize(Twips(6000), Twips(3600));

    // The controls are made in the order Tab moves through them.
    BuildTree();
    BuildDescription();
    BuildBottomBar();
    BuildMenus();
    ConnectCommands();
    ConnectTree();
    ConnectDescription();
}

void frmManageRuleGroups::BuildTree()
{
    tvwRuleGroups = new QTreeWidget(this);
    tvwRuleGroups->setObjectName(QStringLiteral("tvwRuleGroups"));
    tvwRuleGroups->setHeaderHidden(true);
    tvwRuleGroups->setUniformRowHeights(true);  // one line a node: no per-node measuring
    tvwRuleGroups->setGeometry(TwipsRect(0, 0, 9495, 2535));
    // Two filters are needed: in a scrolling view the mouse presses arrive at the viewport, while
    // the keys arrive at the tree itself.
    tvwRuleGroups->viewport()->installEventFilter(this);
    tvwRuleGroups->installEventFilter(this);
    MakeSizeBar(Twips(2520), Twips(8955));
}

void frmManageRuleGroups::BuildDescription()
{
    picDescription = new QWidget(this);
    picDescription->setObjectName(QStringLiteral("picDescription"));
    picDescription->setGeometry(TwipsRect(0, 2640, 9495, 1815));
    Label1 = new QLabel(QStringLiteral("Rule Description:"), picDescription);
    Label1->setGeometry(TwipsRect(0, 0, 3255, 255));
    RichTextBoxLinks1 = new RuleEditControl(picDescription);
    RichTextBoxLinks1->setGeometry(TwipsRect(0, 240, 9495, 1575));
}

void frmManageRuleGroups::BuildBottomBar()
{
    picBottomBar = new QWidget(this);
    picBottomBar->setObjectName(QStringLiteral("picBottomBar"));
    picBottomBar->setGeometry(TwipsRect(0, 4530, 9495, 850));
    cmdNewGroup = Button(picBottomBar, "cmdNewGroup", QStringLiteral("New &Group..."), TwipsRect(0, 15, 1335, 375));
    cmdDeleteGroup = Button(picBottomBar, "cmdDeleteGroup", QStringLiteral("De&lete Group"), TwipsRect(1320, 15, 1335, 375));
    cmdNewRule = Button(picBottomBar, "cmdNewRule", QStringLiteral("&New Rule..."), TwipsRect(5520, 15, 1335, 375));
    cmdChangeRule = Button(picBottomBar, "cmdChangeRule", QStringLiteral("&Edit Rule..."), TwipsRect(6840, 15, 1335, 375));
    cmdDeleteRule = Button(picBottomBar, "cmdDeleteRule", QStringLiteral("&Delete Rule"), TwipsRect(8160, 15, 1335, 375));
    OKButton = Button(picBottomBar, "OKButton", QStringLiteral("&Close"), TwipsRect(8280, 480, 1215, 375));
    ProgressBar1 = new sProgbar(picBottomBar);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(TwipsRect(0, 480, 9495, 375));
    // The bar lies on the same row as the Close button, so only one of them can be on view;
    // ShowProgress swaps them.
    ProgressBar1->hide();
}

void frmManageRuleGroups::BuildMenus()
{
    MenuRulePopup = new QMenu(this);
    MenuRulePopup->setObjectName(QStringLiteral("MenuRulePopup"));
    mnuAddToGroupMenu = MenuRulePopup->addMenu(QStringLiteral("Add to group"));
    mnuAddToGroupMenu->setObjectName(QStringLiteral("mnuAddToGroupMenu"));
    // These captions are placeholders. PopulateGroups puts in the group names and stores each
    // group's ID in the action's data.
    for (int i = 0; i < kQuickGroups; ++i)
        mnuAddToGroup[i] = Entry(mnuAddToGroupMenu, "mnuAddToGroup", QStringLiteral("Group %1").arg(i + 1));
    mnuAddToGroupOther = Entry(mnuAddToGroupMenu, "mnuAddToGroupOther", QStringLiteral("Other..."));
    MenuRulePopup->addSeparator();
    mnuEditRule = Entry(MenuRulePopup, "mnuEditRule", QStringLiteral("Edit..."));
    mnuDeleteRule = Entry(MenuRulePopup, "mnuDeleteRule", QStringLiteral("Delete"));
    MenuGroupPopup = new QMenu(this);
    MenuGroupPopup->setObjectName(QStringLiteral("MenuGroupPopup"));
    mnuNewGroup = Entry(MenuGroupPopup, "mnuNewGroup", QStringLiteral("New Group..."));
    mnuEditGroup = Entry(MenuGroupPopup, "mnuEditGroup", QStringLiteral("Edit Group..."));
    mnuDeleteGroup = Entry(MenuGroupPopup, "mnuDeleteGroup", QStringLiteral("Delete Group"));
}

void frmManageRuleGroups::ConnectCommands()
{
    connect(OKButton, &QPushButton::clicked, this, &QWidget::close);
    // The commands write rules and groups of the window's own.
    for (int i = 0; i < kQuickGroups; ++i)
        connect(mnuAddToGroup[i], &QAction::triggered, this, [this, i] { OwnWrite([&] { AddToGroup(i); }); });
    // Turns a command method into a slot that runs inside OwnWrite. The returned lambda holds the
    // method pointer by value, because it is called long after this function has returned.
    const auto own = [this](void (frmManageRuleGroups::*command)()) {
        return [this, command] { OwnWrite([&] { (this->*command)(); }); };
    };
    connect(cmdNewGroup, &QPushButton::clicked, this, own(&frmManageRuleGroups::AddNewGroup));
    connect(mnuNewGroup, &QAction::triggered, this, own(&frmManageRuleGroups::AddNewGroup));
    connect(mnuEditGroup, &QAction::triggered, this, own(&frmManageRuleGroups::EditGroup));
    connect(cmdDeleteGroup, &QPushButton::clicked, this, own(&frmManageRuleGroups::DeleteGroup));
    connect(mnuDeleteGroup, &QAction::triggered, this, own(&frmManageRuleGroups::DeleteGroup));
    connect(mnuAddToGroupOther, &QAction::triggered, this, own(&frmManageRuleGroups::AddToOtherGroup));
    connect(cmdNewRule, &QPushButton::clicked, this, own(&frmManageRuleGroups::NewRule));
    connect(cmdChangeRule, &QPushButton::clicked, this, own(&frmManageRuleGroups::EditSelectedRule));
    connect(mnuEditRule, &QAction::triggered, this, own(&frmManageRuleGroups::EditSelectedRule));
    connect(cmdDeleteRule, &QPushButton::clicked, this, own(&frmManageRuleGroups::DeleteSelectedRule));
    connect(mnuDeleteRule, &QAction::triggered, this, own(&frmManageRuleGroups::DeleteSelectedRule));
}

void frmManageRuleGroups::ConnectTree()
{
    // The press passes through eventFilter before the tree reports it here, so m_lastButton
    // already holds the button of this very press when NodeClick reads it.
    connect(tvwRuleGroups, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem* node) { RunCommand([&] { NodeClick(node); }); });
    // The description follows the selection the keys move too.
    connect(tvwRuleGroups, &QTreeWidget::currentItemChanged, this, [this] {
        // A reload clears the tree and selects a node again, and both change the current item.
        // ReloadIfRulesChanged sets the description itself, so these changes are ignored.
        if (!m_reloading)
            DescribeNodeLater();
    });
    // Opening or closing a branch with a group selected brings the hint back; with a rule selected
    // its description stays.
    for (auto signal : {&QTreeWidget::itemCollapsed, &QTreeWidget::itemExpanded})
        connect(tvwRuleGroups, signal, this, [this] {
            if (SelectedRuleID() < 1)
                RichTextBoxLinks1->SetText(kSelectRule);
        });
}

void frmManageRuleGroups::ConnectDescription()
{
    // A link's editor opens on the rule as stored now, so an edit never writes back an old copy.
    connect(RichTextBoxLinks1, &RuleEditControl::EditStarting, this,
            [this] { RunCommand([this] { ReloadIfRulesChanged(); }); });
    connect(RichTextBoxLinks1, &RuleEditControl::Change, this, [this] {
        // The control holds the edited rule; it is copied first, since both the check and the
        // store below work on m_currentRule.
        m_currentRule = RichTextBoxLinks1->ActiveRule();
        if (!Db())
            return;
        OwnWrite([this] {
            // The rule is looked up before it is stored, so that an edit to a rule deleted
            // meanwhile ends in the "not found" message and the removal of its node. An ID below 1
            // goes the same way without a query.
            if (m_currentRule.ID < 1 || Db()->GetRule(m_currentRule.ID).ID < 1)
                ForgetVanishedRule(m_currentRule.ID);
            else if (!StoreEditedRule(*Db(), m_currentRule))
                RichTextBoxLinks1->SetActiveRule(m_currentRule);  // what is stored, not the refused change
        });
    });
}

frmManageRuleGroups::~frmManageRuleGroups()
{
    RaiseQuit();
}

void frmManageRuleGroups::ManageRuleGroups(classOstrel& Ostrel)
{
    Err::Attempt guard;
    HookTo(Ostrel);
    RichTextBoxLinks1->SetText(QString());
    ApplyViewFont(tvwRuleGroups);
    ApplyViewFont(RichTextBoxLinks1);
    RestoreWindowPlacement(this);
    mnuAddToGroupOther->setVisible(static_cast<bool>(ChooseGroup));
    // Marked before the read, not after it: a rule stored while the tree is filling then still
    // counts as new at the next check.
    MarkRulesRead();
    PopulateTree();
}

void frmManageRuleGroups::ReloadIfRulesChanged()
{
    // m_reloading stops a second entry: PopulateTree lets events through while it works, and one
    // of them may be the activation that leads here again. The test of RichEdit() holds the reload
    // back once the description control is gone.
    if (m_reloading || !Engine() || !RichTextBoxLinks1->RichEdit() || !RulesStoredElsewhere())
        return;
    m_reloading = true;
    LogLine(QStringLiteral("ManageRuleGroups: rules stored elsewhere: reading them again"), 4);
    MarkRulesRead();
    // The selection is remembered by ID because PopulateTree deletes every node. What the
    // description shows is also noted beforehand, since PopulateTree overwrites it with the hint.
    // Later GetSelectedRule has to load the rule again: after the fill, m_currentRule is just the
    // last rule that was read.
    const int32_t ruleID = SelectedRuleID();
    const int32_t groupID = SelectedGroupID();
    const bool showingRule = RichTextBoxLinks1->Text() != kSelectRule && !RichTextBoxLinks1->Text().isEmpty();
    PopulateTree();
    if (QTreeWidgetItem* node = ruleID >= 1 ? RuleNode(ruleID) : GroupNode(groupID))
        tvwRuleGroups->setCurrentItem(node);
    // The description shows the rule as stored now; a rule gone meanwhile is shown no more.
    if (showingRule && ruleID >= 1 && RuleNode(ruleID) && GetSelectedRule())
        RichTextBoxLinks1->SetActiveRule(m_currentRule);
    m_reloading = false;
}

// ActivationChange comes both when the window gains and when it loses the activation, so
// isActiveWindow picks out the gain.
void frmManageRuleGroups::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Back in the window, the user sees the rules made or changed elsewhere meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RunCommand([this] { ReloadIfRulesChanged(); });
}

// ---- Filling ----

QString frmManageRuleGroups::RuleLabel(const RULE& rule) const
{
    // The condition is "no name and a database at hand": a nameless rule is then labelled with its
    // one-line description, and without a database it keeps its empty name.
    return rule.name.isEmpty() && Db() ? Db()->RuleSingleLineDescription(rule) : rule.name;
}

// The node is appended to the tree, so groups stand in the order of the calls. ID 0 gets a key
// without the "GroupID" prefix; SelectedGroupID therefore gives -1 for it, and the commands to
// edit or delete a group leave "No Group" alone.
QTreeWidgetItem* frmManageRuleGroups::AddGroupNode(int32_t id, const QString& name)
{
    auto* node = new QTreeWidgetItem(tvwRuleGroups, {name});
    node->setData(0, kKeyRole, id == 0 ? QStringLiteral("NoGroup") : QStringLiteral("GroupID") + QString::number(id));
    m_groupNodes.insert(id, node);
    return node;
}

void frmManageRuleGroups::PopulateTree()
{
    Err::Attempt guard;
    // Override cursors are stacked, so this call needs its matching restore below; an early return
    // between them would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RichTextBoxLinks1->SetText(kSelectRule);
    // Clearing deletes the nodes, which leaves dangling pointers in both hashes. They are emptied
    // before any rule is added, m_groupNodes by PopulateGroups, because UpdateTreeView deletes the
    // node it finds under a rule's ID.
    tvwRuleGroups->clear();
    m_ruleNodes.clear();
    PopulateGroups();
    if (Db()) {
        tvwRuleGroups->setUpdatesEnabled(false);
        // The rule nodes of each group go into the tree at once, after the read.
        QHash<QTreeWidgetItem*, QList<QTreeWidgetItem*>> pending;
        // While this is set, UpdateTreeView collects nodes here instead of attaching them. It
        // points to a local variable, so it must be null again before the block ends.
        m_pendingChildren = &pending;
        int done = 0, step = 1;
        ReadListedRules(
            *Db(), {},
            [&](const RULE& rule) {
                // UpdateTreeView takes its rule from m_currentRule, not from an argument.
                m_currentRule = rule;
                UpdateTreeView();
                // The bar is redrawn once per hundredth of the work, not once per rule.
                if (++done % step == 0)
                    ProgressBar1->SetValue(static_cast<float>(done));
            },
            [&](int rows) {
                if (rows < 1)
                    return;
                // With 2500 rows the step is 25, which makes 100 redraws; with 60 rows the
                // division gives 0, and the lower limit of 1 also keeps the remainder above from
                // dividing by zero.
                step = std::max(1, rows / 100);
                ProgressBar1->SetMax(static_cast<float>(rows));
                ProgressBar1->SetMin(0);
                ProgressBar1->SetValue(0);
                ShowProgress(true);
                show();
                QCoreApplication::processEvents();  // the window paints before the work starts
            });
        m_pendingChildren = nullptr;
        for (auto it = pending.begin(); it != pending.end(); ++it)
            it.key()->addChildren(it.value());
        tvwRuleGroups->setUpdatesEnabled(true);
    }
    // Without rules or a database the progress callback has not shown the window, so it is shown
    // here.
    if (!isVisible())
        show();
    {
        const QSignalBlocker quiet(tvwRuleGroups);  // opening the groups is not the user's expand
        tvwRuleGroups->expandAll();
    }
    QApplication::restoreOverrideCursor();
    ShowProgress(false);
    update();
}

// Fills the top level of the tree and the quick entries of "Add to group" in one pass over the
// groups. PopulateTree must have cleared the tree before, since the old group nodes are only
// forgotten here, not deleted.
void frmManageRuleGroups::PopulateGroups()
{
    Err::Attempt guard;
    // The cached names come first; each quick entry keeps its group's identifier (the first group
    // of that name, -1 when there is none), so it never has to look a name up again.
    QStringList names;
    const QString cache = ReadSetting(QStringLiteral("Manage Groups"), QStringLiteral("Group Cache"));
    if (!cache.isEmpty()) {
        names = cache.split(QLatin1Char(','));
        // At most four cached names remain; surplus parts are joined back onto the fourth with
        // their commas. "A,B,C,D,E,F" becomes A, B, C and "D,E,F".
        while (names.size() > 4)
            names[3] += QLatin1Char(',') + names.takeAt(4);
    }
    // Runs parallel to names, so the two must grow together. An ID left at -1 matches no group,
    // and AddToGroup then reports a failure instead of moving the rule.
    QList<int32_t> ids(names.size(), -1);
    m_groupNodes.clear();
    // Made even without a database, as UpdateTreeView falls back on this node for a rule whose
    // group cannot be found.
    AddGroupNode(0, QStringLiteral("No Group"));
    if (Db()) {
        if (Jet::RecordsetPtr rs = Db()->GetRS(QStringLiteral("SELECT * FROM Groups ORDER BY Name;"))) {
            for (; !rs->Eof(); rs->MoveNext()) {
                const int32_t id = rs->Value(QStringLiteral("ID")).toInt();
                const QString name = rs->Value(QStringLiteral("Name")).toString();
                AddGroupNode(id, name);
                // There is no break, because a name may stand in the cache twice. The test for a
                // negative ID keeps the first group when several share the name.
                for (int i = 0; i < names.size(); ++i)
                    if (ids[i] < 0 && names[i] == name)
                        ids[i] = id;
                // Entries the cache left free take groups in name order until there are five. With
                // an empty cache and three groups, three entries are filled and the loop at the
                // end hides the other two.
                if (names.size() < kQuickGroups) {
                    names << name;
                    ids << id;
                }
            }
            rs->Close();
        }
    }
    Err::Clear();
    for (int i = 0; i < kQuickGroups; ++i) {
        SetQuickGroup(i, ids.value(i, -1), names.value(i));
        if (names.value(i).isEmpty())
            mnuAddToGroup[i]->setVisible(false);
    }
    LogPendingError(QStringLiteral("ManageRuleGroups->PopulateGroups"));
}

// Caption and ID are changed together: the user picks by the caption, but AddToGroup and EditGroup
// go by the ID.
void frmManageRuleGroups::SetQuickGroup(int index, int32_t groupID, const QString& name)
{
    mnuAddToGroup[index]->setText(name);
    mnuAddToGroup[index]->setData(groupID);
}

// Puts the rule in m_currentRule into the tree under its group, replacing any node it had. This
// serves new rules and moved ones alike.
void frmManageRuleGroups::UpdateTreeView()
{
    Err::Attempt guard;
    const RULE& rule = m_currentRule;
    QTreeWidgetItem* parent = m_groupNodes.value(rule.GroupID);
    // A group stored after the groups were read has no node yet; it is fetched by ID and added at
    // the end of the tree.
    if (!parent && Db()) {
        if (Jet::RecordsetPtr rs = Db()->GetRS(QStringLiteral("SELECT Name FROM Groups WHERE ID=?"), {rule.GroupID})) {
            if (!rs->Eof())
                parent = AddGroupNode(rule.GroupID, rs->Value(QStringLiteral("Name")).toString());
            rs->Close();
        }
    }
    // A rule whose group is gone is shown with the rules of no group.
    if (!parent)
        parent = m_groupNodes.value(0);
    // Deleting the old node takes it out of its former group. If it was the selected one, the
    // selection jumps to another node, which is why callers that move a rule select it again
    // afterwards.
    if (QTreeWidgetItem* old = m_ruleNodes.value(rule.ID))
        delete old;
    // Built without a parent, so that it can either wait in the pending list or go straight into
    // the tree.
    auto* node = new QTreeWidgetItem(QStringList{RuleLabel(rule)});
    node->setData(0, kKeyRole, QStringLiteral("RuleID") + QString::number(rule.ID));
    m_ruleNodes.insert(rule.ID, node);
    if (m_pendingChildren)
        (*m_pendingChildren)[parent].append(node);
    else
        parent->addChild(node);
    if (Err::Number() != 0)
        LogPendingError(QStringLiteral("ManageRuleGroups->UpdateTreeView (") + QString::number(rule.GroupID) + QLatin1Char(')'));
}

QTreeWidgetItem* frmManageRuleGroups::RuleNode(int32_t ruleID) const
{
    return m_ruleNodes.value(ruleID);
}

// ---- Selection and clicks ----

int32_t frmManageRuleGroups::SelectedGroupID() const
{
    const QTreeWidgetItem* node = tvwRuleGroups->currentItem();
    const QString key = node ? node->data(0, kKeyRole).toString() : QString();
    // "GroupID" has seven letters, so "GroupID12" gives 12. A rule, "No Group" or no selection
    // gives -1.
    return key.startsWith(QStringLiteral("GroupID")) ? key.mid(7).toInt() : -1;
}

int32_t frmManageRuleGroups::SelectedRuleID() const
{
    const QTreeWidgetItem* node = tvwRuleGroups->currentItem();
    const QString key = node ? node->data(0, kKeyRole).toString() : QString();
    // "RuleID" has six letters, so "RuleID34" gives 34; anything else gives 0, which callers test
    // as below 1.
    return key.startsWith(QStringLiteral("RuleID")) ? key.mid(6).toInt() : 0;
}

// Loads the selected rule from the database into m_currentRule, so commands work on the stored
// state. If the rule is gone, the user is told and its node is deleted, so a caller must not touch
// that node after false.
bool frmManageRuleGroups::GetSelectedRule()
{
    const int32_t id = SelectedRuleID();
    if (id < 1 || !Db())
        return false;
    m_currentRule = Db()->GetRule(id);
    if (m_currentRule.ID == id)
        return true;
    ForgetVanishedRule(id);
    return false;
}

bool frmManageRuleGroups::eventFilter(QObject* watched, QEvent* event)
{
    // The button is only noted; the press goes on to the tree, which still has to select the node.
    if (watched == tvwRuleGroups->viewport() && event->type() == QEvent::MouseButtonPress)
        m_lastButton = static_cast<QMouseEvent*>(event)->button();
    // The context-menu key and Shift+F10 open the selected node's menu just below the node.
    if (watched == tvwRuleGroups && event->type() == QEvent::KeyPress && IsContextMenuKey(*static_cast<QKeyEvent*>(event))) {
        // DescribeNode comes before any use of the node, since it deletes the node when the rule
        // has vanished.
        if (QTreeWidgetItem* node = tvwRuleGroups->currentItem(); node && DescribeNode()) {
            tvwRuleGroups->scrollToItem(node);
            // The rectangle is in viewport coordinates, hence the viewport's own mapping to the
            // screen. A row with left 20, top 32 and height 16 puts the menu at (36, 47).
            const QRect place = tvwRuleGroups->visualItemRect(node);
            ShowNodeMenu(node, tvwRuleGroups->viewport()->mapToGlobal(QPoint(place.left() + place.height(), place.bottom())));
        }
        // The key is used up even when no menu opens.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The description is set at once rather than by the timer, because a menu may only open on a rule
// that still exists.
void frmManageRuleGroups::NodeClick(QTreeWidgetItem* node)
{
    tvwRuleGroups->setCurrentItem(node);
    if (DescribeNode() && m_lastButton == Qt::RightButton)
        ShowNodeMenu(node, QCursor::pos());
}

bool frmManageRuleGroups::DescribeNode()
{
    if (SelectedRuleID() < 1) {
        RichTextBoxLinks1->SetText(kSelectRule);
        return true;
    }
    if (!GetSelectedRule())
        return false;
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
    return true;
}

void frmManageRuleGroups::DescribeNodeLater()
{
    // Once the tree has finished the key that moved it: a rule found gone takes its node away.
    if (m_describePending)
        return;
    // Several moves before the timer fires lead to one description, that of the node current by
    // then. Passing the window as context cancels the call if the window is destroyed first.
    m_describePending = true;
    QTimer::singleShot(0, this, [this] {
        m_describePending = false;
        if (tvwRuleGroups->currentItem() && RichTextBoxLinks1->RichEdit())  // not once the window closed
            DescribeNode();
    });
}

void frmManageRuleGroups::ShowNodeMenu(QTreeWidgetItem* node, QPoint at)
{
    if (SelectedRuleID() >= 1) {
        MenuRulePopup->popup(at);
        return;
    }
    // The dots announce the question that DeleteGroup asks when the group holds rules.
    mnuDeleteGroup->setText(node->childCount() > 0 ? QStringLiteral("Delete Group...") : QStringLiteral("Delete Group"));
    MenuGroupPopup->popup(at);
}

void frmManageRuleGroups::ShowProgress(bool show)
{
    ProgressBar1->setVisible(show);
    OKButton->setVisible(!show);
}

// ---- Layout and closing ----

void frmManageRuleGroups::ResizeControls(bool SplitterMoved)
{
    // The size bar is placed first, since the tree's height is taken from its position.
    const int w = width(), h = height();
    const int barHeight = picBottomBar->height();
    PlaceSizeBar(SplitterMoved);
    tvwRuleGroups->setGeometry(0, 0, w, std::max(0, UISizeBar1->y()));
    picBottomBar->setGeometry(0, h - barHeight, w, barHeight);
    OKButton->move(w - OKButton->width(), OKButton->y());
    ProgressBar1->setGeometry(0, ProgressBar1->y(), w, ProgressBar1->height());
    // The rule buttons are laid from right to left, each starting from the one placed before. At a
    // width of 630 with buttons 90 wide they stand at 540, 450 and 360.
    cmdDeleteRule->move(w - cmdDeleteRule->width(), 0);
    cmdChangeRule->move(cmdDeleteRule->x() - cmdChangeRule->width(), 0);
    cmdNewRule->move(cmdChangeRule->x() - cmdNewRule->width(), 0);
    PlaceDescription();
}

void frmManageRuleGroups::Unload()
{
    // The window object can outlive this call for a moment; the tests of RichEdit() elsewhere
    // catch calls that arrive then.
    RichTextBoxLinks1->Kill();
}
