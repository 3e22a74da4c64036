/*
 * Offers the rows of the Groups table in a combo box, with "No group" as the first entry, and
 * turns the user's pick into a group identifier. The constructor builds the widgets and reads the
 * groups, so a dialog object shows the groups as they were when it was made. ChooseGroup then
 * selects an entry, runs the dialog modally and reads the item data of the entry left selected.
 * The New button inserts a row, selects it and accepts the dialog, so the same ChooseGroup call
 * returns the new identifier.
 */
#include "rulesui/dlgChooseGroup.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/ErrorTrap.h"
#include "core/modRuleRecords.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "platform/win/modTwips.h"
#include "rulesui/dlgNewGroup.h"
#include "store/classRulesDatabase.h"

dlgChooseGroup::dlgChooseGroup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgChooseGroup"));
    setWindowTitle(QStringLiteral("Select Group"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips(4710), Twips(1680));

    auto* label = new QLabel(QStringLiteral("Group:"), this);
    label->setGeometry(TwipsRect(120, 240, 1815, 255));
    comboRuleGroups = new QComboBox(this);
    comboRuleGroups->setObjectName(QStringLiteral("comboRuleGroups"));
    comboRuleGroups->setGeometry(TwipsRect(120, 480, 3840, 315));
    cmdNewGroup = new QPushButton(QStringLiteral("New..."), this);
    cmdNewGroup->setObjectName(QStringLiteral("cmdNewGroup"));
    cmdNewGroup->setGeometry(TwipsRect(3960, 480, 615, 315));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(TwipsRect(2040, 1080, 1215, 375));
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(TwipsRect(3360, 1080, 1215, 375));
    OKButton->setDefault(true);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdNewGroup, &QPushButton::clicked, this, &dlgChooseGroup::cmdNewGroup_Click);

    // Runs last because it fills comboRuleGroups, which must exist by then.
    PopulateRuleGroupsCombo();
}

// Asks the engine on each call and gives null while there is no engine, so callers test the result
// before using it.
classRulesDatabase* dlgChooseGroup::Db() const
{
    return gEngine ? gEngine->RulesDatabase() : nullptr;
}

void dlgChooseGroup::PopulateRuleGroupsCombo()
{
    Err::Attempt guard;
    comboRuleGroups->clear();
    // This entry must stay at index 0: ChooseGroup takes index 0 to mean no group.
    comboRuleGroups->addItem(QStringLiteral("No group"), 0);
    // Declared outside the inner block so that the recordset can still be closed after a failed
    // read.
    Jet::RecordsetPtr rs;
    {
        Err::Attempt filling;  // a failing read leaves the list as far as it got
        rs = Db() ? Db()->GetRS(QStringLiteral("SELECT * FROM Groups ORDER BY Name;")) : nullptr;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            const int32_t id = rs->Value(QStringLiteral("ID")).toInt();
            const QString name = rs->Value(QStringLiteral("Name")).toString();
            LogLine(QStringLiteral("Adding group node: GroupID") + QString::number(id) + QStringLiteral(" = ") + name, 4);
            comboRuleGroups->addItem(name, id);
        }
    }
    if (rs)
        rs->Close();
    LogPendingError(QStringLiteral("PopulateRuleGroupsCombo"));
}

// With CurrentGroup 0 nothing is selected at first, and OK then returns 0. If group 7 sits at
// index 3, findData(7) gives 3, and OK without a change returns 7 again.
int32_t dlgChooseGroup::ChooseGroup(int32_t CurrentGroup)
{
    // The entry keeping the group's identifier; a group that is gone leaves nothing selected.
    comboRuleGroups->setCurrentIndex(CurrentGroup != 0 ? comboRuleGroups->findData(CurrentGroup) : -1);
    // Cancel, Escape, the close box and an end from outside all count as no choice.
    if (Win::RunModal(*this) != QDialog::Accepted)
        return -1;
    const int index = comboRuleGroups->currentIndex();
    // Covers both index -1 (nothing selected) and index 0 ("No group").
    return index <= 0 ? 0 : comboRuleGroups->itemData(index).toInt();
}

void dlgChooseGroup::cmdNewGroup_Click()
{
    Err::Attempt guard;
    QString description;
    const QString name = dlgNewGroup(this).GetNewGroup(description, QString());
    // A cancelled or empty name leaves this dialog open with its selection unchanged.
    if (name.isEmpty() || name == kCancelValue)
        return;
    int32_t id = 0;
    // The identifier is asked for right after the insert, and only when exactly one row went in;
    // otherwise id stays 0 and counts as a failure below.
    if (Db() && Db()->RunCommand(QStringLiteral("INSERT INTO Groups (Name, Description) VALUES (?, ?);"),
                                 {name, description}) == 1)
        id = Db()->GetLastID();
    if (id < 1) {
        Err::Clear();
        MsgBox(QStringLiteral("Create new group failed!"), vbExclamation, QStringLiteral("Action failed"));
        return;
    }
    // The new group goes to the end of the list, not to its place by name, so its index is count()
    // - 1.
    comboRuleGroups->addItem(name, id);
    comboRuleGroups->setCurrentIndex(comboRuleGroups->count() - 1);
    accept();
}
