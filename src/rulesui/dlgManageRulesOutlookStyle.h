#pragma once
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QTextBrowser;
class classOstrel;

// The rules list window, modeless: every rule in priority order, one line each. Raises Quit when
// it closes.
class dlgManageRulesOutlookStyle : public QWidget
{
    Q_OBJECT

public:
    explicit dlgManageRulesOutlookStyle(QWidget* parent = nullptr);
    ~dlgManageRulesOutlookStyle() override;

    // Keeps the engine, fills the list and shows the window modeless; returns at once.
    void ManageRules(classOstrel& Ostrel);

    QListWidget* RulesList1;
    QLabel* Label1;
    QTextBrowser* RichTextBoxLinks1;  // the selected rule as text
    QPushButton* OKButton;

signals:
    void Quit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ReadRules();

    classOstrel* m_engine = nullptr;
    QWidget* m_previousOwner = nullptr;
    bool m_quitRaised = false;
};
