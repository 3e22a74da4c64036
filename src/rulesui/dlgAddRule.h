#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class classOstrel;

// "Add Rule": turns the addresses of one message into a rule in one step (or puts the sender on
// the blocked-sender list).
class dlgAddRule : public QDialog
{
    Q_OBJECT

public:
    explicit dlgAddRule(QWidget* parent = nullptr);
    ~dlgAddRule() override;

    // Shows the dialog modally, filled from the arguments (action: 1 move, 2 copy, 3 add the
    // sender to the blocked senders, 0 none). On Add it stores the rule (two rules for both
    // directions) through the engine's rules database, or blocks the sender. A destination that
    // names no folder is questioned first; No shows the dialog again as the user left it.
    void AddRule(classOstrel& ost, const QString& fromEmail = {}, const QString& toEmail = {},
                 const QString& subject = {}, const QString& Body = {}, int16_t action = 0,
                 bool IsIncoming = false);

    // Set when AddRule's window was ended by anything but Add.
    bool Cancelled = false;

    QLabel* LabelFrom;
    QLineEdit* txtFrom;
    QLabel* LabelTo;
    QLineEdit* txtTo;
    QLineEdit* txtSubject;
    QLineEdit* txtBody;
    QComboBox* comboAction;
    QLineEdit* txtDestination;
    QPushButton* cmdSelectOutlookFolder;
    QCheckBox* chkMarkAsRead;
    QCheckBox* chkStopProcessing;
    QLineEdit* txtRuleName;
    QComboBox* comboRuleGroup;
    QPushButton* cmdNewGroup;
    QRadioButton* optIncoming;
    QRadioButton* optOutgoing;
    QRadioButton* optInAndOut;
    QPushButton* OKButton;
    QPushButton* CancelButton;

private slots:
    void UpdateControlStates();
    void DirectionChosen();
    void cmdNewGroup_Click();
    void cmdSelectOutlookFolder_Click();

private:
    void PopulateActionCombo();
    void SelectAction(int index);
    bool DestinationAccepted(classOstrel& ost);
    void StoreRules(classOstrel& ost);

    classOstrel* m_engine = nullptr;
    bool m_folderButtonEnabled = true;
    QWidget* m_previousOwner = nullptr;
};
