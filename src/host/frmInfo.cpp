/*
 * Builds a dialog of two side-by-side lists, descriptions on the left and figures on the right,
 * whose rows pair up by position. The figures come from the shared gStatistics object; the engine
 * pointer serves only to find the log file for the view button. Form_Load runs from the
 * constructor and again from setOstrel, emptying both lists first so that no line appears twice.
 * The owner saved during construction is handed back in the destructor.
 */
#include "host/frmInfo.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "core/clsLogFile.h"
#include "core/modAPI.h"
#include "engine/classOstrel.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "platform/win/Shell.h"

frmInfo::frmInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInfo"));
    m_previousOwner = SetFormOwnerToOutlook(this);
    setWindowTitle(QStringLiteral("Ostrel Statistics"));

    lstStatDescription = new QListWidget(this);
    lstStatDescription->setObjectName(QStringLiteral("lstStatDescription"));
    lstStatValue = new QListWidget(this);
    lstStatValue->setObjectName(QStringLiteral("lstStatValue"));
    for (QListWidget* list : {lstStatDescription, lstStatValue}) {
        list->setSelectionMode(QAbstractItemView::NoSelection);
        // The bars are hidden but still hold the scroll position, which the connection below
        // passes on.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    lstStatValue->setMaximumWidth(90);
    // The two columns scroll as one.
    connect(lstStatDescription->verticalScrollBar(), &QScrollBar::valueChanged,
            lstStatValue->verticalScrollBar(), &QScrollBar::setValue);
    cmdView = new QPushButton(QStringLiteral("View &Log..."), this);
    cmdView->setObjectName(QStringLiteral("cmdView"));
    // A push button in a dialog is auto-default unless told otherwise, so Enter would open the log
    // while this one has the focus; turned off, Enter goes to Close.
    cmdView->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    // The descriptions span columns 0 and 1 and the figures take column 2, so the stretch on
    // column 0 gives spare width to the descriptions.
    grid->addWidget(lstStatDescription, 0, 0, 1, 2);
    grid->addWidget(lstStatValue, 0, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdView);
    buttons->addSpacing(6);
    buttons->addWidget(cmdClose);
    grid->addLayout(buttons, 1, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    resize(420, 260);

    connect(cmdView, &QPushButton::clicked, this, &frmInfo::cmdView_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    Form_Load();
}

frmInfo::~frmInfo()
{
    Err::Attempt guard;
    RestoreFormOwner(this, m_previousOwner);
}

void frmInfo::setOstrel(classOstrel* ost)
{
    // Kept but not owned, and read at each click of the view button, so the engine must outlive
    // the window.
    m_ost = ost;
    Form_Load();
}

void frmInfo::ShowStatistics(classOstrel* ost, QWidget* parent)
{
    frmInfo window(parent);
    window.setOstrel(ost);
    Win::RunModal(window);
}

// Adds one row to both lists together; an item added to one alone would shift later figures
// against their descriptions.
void frmInfo::AddStatLine(const QString& description, int32_t value)
{
    lstStatDescription->addItem(description);
    auto* item = new QListWidgetItem(QString::number(value));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lstStatValue->addItem(item);
}

void frmInfo::Form_Load()
{
    Err::Attempt guard;
    lstStatDescription->clear();
    lstStatValue->clear();
    // Without the statistics object no figure can be read, and no line is shown.
    const clsStatistics* s = gStatistics.get();
    if (!s)
        return;
    // Held in locals so that the last line agrees with the two above it: 120 checked and 15 spam
    // give 105.
    const int32_t checked = s->EmailsPassedThroughSpamFilterCount();
    const int32_t spam = s->EmailsClassedAsSpamCount();
    AddStatLine(QStringLiteral("Number of incoming rules"), s->IncomingRuleCount());
    AddStatLine(QStringLiteral("Number of outgoing rules"), s->OutgoingRuleCount());
    AddStatLine(QStringLiteral("Number of junk addresses"), s->JunkAddressCount());
    AddStatLine(QStringLiteral("Number of emails analysed"), s->EmailsAnalysedCount());
    AddStatLine(QStringLiteral("Number of emails matching rules"), s->EmailsMatchedToRulesCount());
    AddStatLine(QStringLiteral("Number of emails successfully processed"), s->EmailsProcessedCount());
    AddStatLine(QStringLiteral("Number of messages checked by spam filter"), checked);
    AddStatLine(QStringLiteral("Number of messages identified as spam"), spam);
    AddStatLine(QStringLiteral("Number of messages not classed as spam"), checked - spam);
}

void frmInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void frmInfo::cmdView_Click()
{
    Err::Attempt guard;  // a viewer that cannot be started is passed over in silence
    // With no engine or no log the name stays empty and the click does nothing.
    const clsLogFile* log = m_ost ? m_ost->OstrelLog() : nullptr;
    const QString file = log ? log->FullFilename() : QString();
    // The file is handed over as one path, blanks and all, to the desktop's viewer for it.
    if (!file.isEmpty() && QFileInfo::exists(file))
        Win::ShellOpen(file);
}
