/*
 * Shows the blocked addresses stored in the Spam Senders table in a modal window and writes
 * additions and deletions straight back to that table. EditBlockedSenders supplies the engine
 * first, because loading, adding and deleting all reach the database through m_engine. The list
 * widget is filled once per call and then kept in step by hand: a row is added or removed there
 * after the matching SQL command reports a changed row. Typing and selecting both lead to
 * UpdateBlockedSenderButtons, which decides which buttons can be pressed.
 */
#include "junk/windows/frmBlockedSenders.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "core/modHelpers.h"
#include "junk/IRulesEngine.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"

// Walks the text once, tracking whether it is inside quotes and where the unquoted "@" stands. In
// "at@inside"@qs.example, typed with its quotes, the "@" at index 3 is skipped as quoted text and
// the one at index 11 is recorded. A backslash as the last quoted character moves the index past
// the end, which ends the loop with the quote still open, so the text is refused.
bool frmBlockedSenders::IsWholeAddress(const QString& address)
{
    bool quoted = false;
    qsizetype at = -1;
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (quoted && c == QLatin1Char('\\')) {
            ++i;  // a quoted pair: the next character is part of the quoted text
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c.isSpace()) {
            return false;
        } else if (!quoted && c == QLatin1Char('@')) {
            if (at >= 0)
                return false;
            at = i;
        }
    }
    // Both sides of the "@" need at least one character: "name@" has it at index 4 of 5 characters
    // and fails the last test, and "@domain.example" has it at 0. Without any "@" the position is
    // still -1, so empty text fails too.
    return !quoted && at > 0 && at < address.size() - 1;
}

frmBlockedSenders::frmBlockedSenders(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBlockedSenders"));
    setWindowTitle(QStringLiteral("Blocked Senders List"));

    Label1 = new QLabel(QStringLiteral("Blocked Senders:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lstBlockedSenders = new QListWidget(this);
    lstBlockedSenders->setObjectName(QStringLiteral("lstBlockedSenders"));
    lstBlockedSenders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    txtEmail = new QLineEdit(this);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    cmdAdd = new QPushButton(QStringLiteral("&Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdDelete = new QPushButton(QStringLiteral("&Delete"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // No button is the default: Return in the address box adds the address, and elsewhere it
    // presses nothing, so it never closes the window on what was typed.
    cmdAdd->setAutoDefault(false);
    cmdDelete->setAutoDefault(false);
    cmdClose->setAutoDefault(false);

    // The list spans rows 1 to 3 and row 3 takes the spare height, so Delete stays level with the
    // top of the list when the window grows.
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(lstBlockedSenders, 1, 0, 3, 1);
    grid->addWidget(cmdDelete, 1, 1);
    grid->addWidget(txtEmail, 4, 0);
    grid->addWidget(cmdAdd, 4, 1);
    grid->addWidget(cmdClose, 5, 1);
    grid->setRowStretch(3, 1);
    resize(380, 300);

    connect(cmdAdd, &QPushButton::clicked, this, &frmBlockedSenders::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmBlockedSenders::cmdDelete_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(txtEmail, &QLineEdit::textChanged, this, &frmBlockedSenders::UpdateBlockedSenderButtons);
    // Return reaches cmdAdd_Click even while the Add button is disabled, which is why that method
    // tests for the "@" again.
    connect(txtEmail, &QLineEdit::returnPressed, this, &frmBlockedSenders::cmdAdd_Click);
    connect(lstBlockedSenders, &QListWidget::itemSelectionChanged, this,
            &frmBlockedSenders::UpdateBlockedSenderButtons);

    // The returned owner must be kept until the destructor, which hands it to RestoreFormOwner.
    m_previousOwner = SetFormOwnerToOutlook(this);
}

frmBlockedSenders::~frmBlockedSenders()
{
    Err::Attempt guard;
    RestoreFormOwner(this, m_previousOwner);
}

// The engine is kept by address, not owned, and must stay alive while the window is in use. It is
// set before loading because LoadBlockedSenders leaves the list empty without it.
void frmBlockedSenders::EditBlockedSenders(IRulesEngine& ost)
{
    m_engine = &ost;
    LoadBlockedSenders();
    UpdateBlockedSenderButtons();
    Win::RunModal(*this);
    LogPendingError(QStringLiteral("BlockedSenders->Add"));
}

// Clears before reading, so a second call replaces the entries instead of doubling them. The sort
// order comes from the query alone; an address added later stands at the end until the next load.
void frmBlockedSenders::LoadBlockedSenders()
{
    Err::Attempt guard;
    lstBlockedSenders->clear();
    if (m_engine && m_engine->RulesDatabase()) {
        if (Jet::RecordsetPtr rs = m_engine->RulesDatabase()->GetRS(
                QStringLiteral("SELECT EmailAddress FROM [Spam Senders] ORDER BY EmailAddress"))) {
            for (; !rs->Eof(); rs->MoveNext())
                lstBlockedSenders->addItem(rs->Value(QStringLiteral("EmailAddress")).toString());
            rs->Close();
        }
    }
}

void frmBlockedSenders::UpdateBlockedSenderButtons()
{
    cmdDelete->setEnabled(!lstBlockedSenders->selectedItems().isEmpty());
    cmdAdd->setEnabled(txtEmail->text().contains(QLatin1Char('@')));
}

void frmBlockedSenders::cmdAdd_Click()
{
    // The junk check compares whole addresses as written: blanks around one would never match.
    const QString address = txtEmail->text().trimmed();
    if (!address.contains(QLatin1Char('@')) || !m_engine || !m_engine->RulesDatabase())
        return;
    if (!IsWholeAddress(address)) {
        MsgBox(QStringLiteral("The blocked senders list holds whole e-mail addresses, such as name@example.com "
                              "or \"first last\"@example.com: \"%1\" is not one.")
                   .arg(address),
               vbExclamation | vbOKOnly, windowTitle());
        txtEmail->setFocus();
        return;
    }
    classRulesDatabase& db = *m_engine->RulesDatabase();
    if (Jet::RecordsetPtr rs = db.GetRS(QStringLiteral("SELECT EmailAddress FROM [Spam Senders] WHERE EmailAddress=?"),
                                        {address})) {
        // The query result is closed before the insert runs. An address already in the table is
        // not inserted again, yet the box is still cleared without a message.
        const bool listed = !rs->Eof();
        rs->Close();
        if (!listed
            && db.RunCommand(QStringLiteral("INSERT INTO [Spam Senders] (EmailAddress) VALUES (?)"), {address}) > 0)
            lstBlockedSenders->addItem(address);
    }
    txtEmail->clear();
    UpdateBlockedSenderButtons();
    LogPendingError(QStringLiteral("BlockedSenders->Add"));
}

void frmBlockedSenders::cmdDelete_Click()
{
    Err::Attempt guard;
    if (!m_engine || !m_engine->RulesDatabase())
        return;
    classRulesDatabase& db = *m_engine->RulesDatabase();
    // The index moves on only when a row stays. With rows 0, 1 and 3 of four selected, row 0 is
    // removed twice in a row, the unselected entry is passed, and the last one is then found at
    // index 1. An entry whose DELETE reports no changed row stays in the list.
    for (int i = 0; i < lstBlockedSenders->count();) {
        QListWidgetItem* entry = lstBlockedSenders->item(i);
        if (entry->isSelected()
            && db.RunCommand(QStringLiteral("DELETE FROM [Spam Senders] WHERE EmailAddress=?"), {entry->text()}) > 0) {
            // takeItem gives up the widget's ownership of the entry, so it has to be deleted here.
            delete lstBlockedSenders->takeItem(i);
            continue;
        }
        ++i;
    }
    UpdateBlockedSenderButtons();
}
