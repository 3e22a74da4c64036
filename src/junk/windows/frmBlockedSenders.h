#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class IRulesEngine;

// The modal editor of the blocked-sender list (table "Spam Senders"), captioned "Blocked Senders
// List": lists the addresses, adds a typed one and deletes the selected ones. Every change is
// written at once through the engine's rules database.
class frmBlockedSenders : public QDialog
{
    Q_OBJECT

public:
    explicit frmBlockedSenders(QWidget* parent = nullptr);
    ~frmBlockedSenders() override;

    // Fills the list, shows the window modally and returns when it is closed.
    void EditBlockedSenders(IRulesEngine& ost);

    QLabel* Label1;
    QListWidget* lstBlockedSenders;
    QLineEdit* txtEmail;
    QPushButton* cmdAdd;
    QPushButton* cmdDelete;
    QPushButton* cmdClose;

    // Whether a text is one whole address as the list holds it: local part, one "@" outside
    // quotes, domain; no blank outside quotes. Any character an address may hold ("*", "'", a
    // quoted blank or "@") is taken, since the junk check compares the whole address as written.
    static bool IsWholeAddress(const QString& address);

private slots:
    void cmdAdd_Click();
    void cmdDelete_Click();
    void UpdateBlockedSenderButtons();

private:
    void LoadBlockedSenders();

    IRulesEngine* m_engine = nullptr;
    QWidget* m_previousOwner = nullptr;
};
