#include "rulesui/dlgManageRulesOutlookStyle.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/clsLogFile.h"
#include "core/modAPI.h"
#include "core/modGlobals.h"
#include "core/modWindowHelpers.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "store/classRulesDatabase.h"

dlgManageRulesOutlookStyle::dlgManageRulesOutlookStyle(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("dlgManageRulesOutlookStyle"));
    setWindowTitle(QStringLiteral("Ostrel"));
    setAttribute(Qt::WA_DeleteOnClose);

    RulesList1 = new QListWidget(this);
    RulesList1->setObjectName(QStringLiteral("RulesList1"));
    Label1 = new QLabel(QStringLiteral("Rule description (click an underlined value to edit):"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    RichTextBoxLinks1 = new QTextBrowser(this);
    RichTextBoxLinks1->setObjectName(QStringLiteral("RichTextBoxLinks1"));
    RichTextBoxLinks1->setFixedHeight(Label1->sizeHint().height() * 4);
    OKButton = new QPushButton(QStringLiteral("&Close"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));

    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(OKButton);
    auto* main = new QVBoxLayout(this);
    main->addWidget(RulesList1, 1);
    main->addWidget(Label1);
    main->addWidget(RichTextBoxLinks1);
    main->addLayout(bar);
    resize(625, 385);

    connect(OKButton, &QPushButton::clicked, this, &QWidget::close);
    connect(RulesList1, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        RichTextBoxLinks1->setPlainText(item ? item->text() : QString());
    });
}

dlgManageRulesOutlookStyle::~dlgManageRulesOutlookStyle()
{
    if (!m_quitRaised) {
        m_quitRaised = true;
        emit Quit();
    }
}

void dlgManageRulesOutlookStyle::ManageRules(classOstrel& Ostrel)
{
    Err::Attempt guard;
    if (gLog)
        gLog->AddLog(QStringLiteral("ManageRulesOutlookStyle->ManageRules: hooking to Ostrel"), 4);
    m_engine = &Ostrel;
    m_previousOwner = SetFormOwnerToOutlook(this);
    RestoreWindowPlacement(this);
    ReadRules();
    show();
    if (gLog)
        gLog->AddLog(QStringLiteral("ManageRulesOutlookStyle->ManageRules: exiting"), 4);
}

void dlgManageRulesOutlookStyle::ReadRules()
{
    Err::Attempt guard;
    RulesList1->clear();
    classRulesDatabase* db = m_engine ? m_engine->RulesDatabase() : nullptr;
    if (!db)
        return;
    if (Jet::RecordsetPtr rs = db->GetRS(QStringLiteral("SELECT * FROM Rules ORDER BY Priority;"))) {
        for (; !rs->Eof(); rs->MoveNext()) {
            const RULE rule = db->ReadRuleFromCurrentRecord(rs);
            auto* line = new QListWidgetItem(db->RuleSingleLineDescription(rule), RulesList1);
            line->setData(Qt::UserRole, rule.ID);
            line->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
        }
        RulesList1->setCurrentRow(0);
        rs->Close();
    }
}

void dlgManageRulesOutlookStyle::closeEvent(QCloseEvent* event)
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
