#include "rulesui/frmManageRuleGroups.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/modAPI.h"
#include "core/modWindowHelpers.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "store/classRulesDatabase.h"

frmManageRuleGroups::frmManageRuleGroups(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmManageRuleGroups"));
    setWindowTitle(QStringLiteral("Rule Groups Manager"));
    setAttribute(Qt::WA_DeleteOnClose);

    tvwRuleGroups = new QTreeWidget(this);
    tvwRuleGroups->setObjectName(QStringLiteral("tvwRuleGroups"));
    tvwRuleGroups->setHeaderHidden(true);
    OKButton = new QPushButton(QStringLiteral("&Close"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));

    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(OKButton);
    auto* main = new QVBoxLayout(this);
    main->addWidget(tvwRuleGroups, 1);
    main->addLayout(bar);
    resize(633, 358);

    connect(OKButton, &QPushButton::clicked, this, &QWidget::close);
}

frmManageRuleGroups::~frmManageRuleGroups()
{
    if (!m_quitRaised) {
        m_quitRaised = true;
        emit Quit();
    }
}

void frmManageRuleGroups::ManageRuleGroups(classOstrel& Ostrel)
{
    Err::Attempt guard;
    m_engine = &Ostrel;
    m_previousOwner = SetFormOwnerToOutlook(this);
    RestoreWindowPlacement(this);
    show();
    PopulateTree();
}

void frmManageRuleGroups::PopulateTree()
{
    Err::Attempt guard;
    tvwRuleGroups->clear();
    classRulesDatabase* db = m_engine ? m_engine->RulesDatabase() : nullptr;
    if (!db)
        return;
    QHash<int32_t, QTreeWidgetItem*> groups;
    auto* noGroup = new QTreeWidgetItem(tvwRuleGroups, {QStringLiteral("No group")});
    groups.insert(0, noGroup);
    if (Jet::RecordsetPtr rs = db->GetRS(QStringLiteral("SELECT ID, Name FROM Groups ORDER BY Name;"))) {
        for (; !rs->Eof(); rs->MoveNext())
            groups.insert(rs->Value(QStringLiteral("ID")).toInt(),
                          new QTreeWidgetItem(tvwRuleGroups, {rs->Value(QStringLiteral("Name")).toString()}));
        rs->Close();
    }
    if (Jet::RecordsetPtr rs = db->GetRS(QStringLiteral("SELECT * FROM Rules ORDER BY Priority;"))) {
        for (; !rs->Eof(); rs->MoveNext()) {
            const RULE rule = db->ReadRuleFromCurrentRecord(rs);
            QTreeWidgetItem* parent = groups.value(rule.GroupID, noGroup);
            auto* node = new QTreeWidgetItem(parent, {db->RuleSingleLineDescription(rule)});
            node->setData(0, Qt::UserRole, rule.ID);
        }
        rs->Close();
    }
    tvwRuleGroups->expandAll();
}

void frmManageRuleGroups::closeEvent(QCloseEvent* event)
{
    Err::Attempt guard;
    SaveWindowPlacement(this);
    RestoreFormOwner(this, m_previousOwner);
    m_previousOwner = nullptr;
    event->accept();
    if (!m_quitRaised) {
        m_quitRaised = true;
        emit Quit();
    }
}
