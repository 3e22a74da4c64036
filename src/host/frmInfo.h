#pragma once
#include <QDialog>
#include <cstdint>

class QListWidget;
class QPushButton;
class classOstrel;

// The statistics window, captioned "Ostrel Statistics": the rule counts of the database and the
// session counters of the program-wide statistics, nine lines read once when it opens, and a
// button that opens the log file in the desktop's text viewer.
class frmInfo : public QDialog
{
    Q_OBJECT

public:
    explicit frmInfo(QWidget* parent = nullptr);
    ~frmInfo() override;

    // Hands the window the engine (whose log "View Log..." opens) and fills the lines.
    void setOstrel(classOstrel* ost);
    // Shows the window on the engine modally; returns when it is closed.
    static void ShowStatistics(classOstrel* ost, QWidget* parent = nullptr);

    QListWidget* lstStatDescription;
    QListWidget* lstStatValue;
    QPushButton* cmdView;
    QPushButton* cmdClose;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void AddStatLine(const QString& description, int32_t value);
    void cmdView_Click();

    classOstrel* m_ost = nullptr;
    QWidget* m_previousOwner = nullptr;
};
