#pragma once
#include <QWidget>

class QPushButton;
class QTreeWidget;
class classOstrel;

// "Rule Groups Manager", modeless: every rule under the group it belongs to. Raises Quit when it
// closes.
class frmManageRuleGroups : public QWidget
{
    Q_OBJECT

public:
    explicit frmManageRuleGroups(QWidget* parent = nullptr);
    ~frmManageRuleGroups() override;

    // Keeps the engine, shows the window modeless and fills the tree; returns when it is filled.
    void ManageRuleGroups(classOstrel& Ostrel);

    QTreeWidget* tvwRuleGroups;
    QPushButton* OKButton;

signals:
    void Quit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PopulateTree();

    classOstrel* m_engine = nullptr;
    QWidget* m_previousOwner = nullptr;
    bool m_quitRaised = false;
};
