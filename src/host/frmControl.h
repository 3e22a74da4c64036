#pragma once
#include <QDialog>
#include <QList>
#include <cstdint>
#include <memory>

class clsToolTip;

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTimer;
class classOstrel;

// The options window: a tab strip over seven pages of settings and the buttons Cancel, Apply and
// Close. Its one instance lives as long as the engine, mostly hidden, and owns the two timers of
// the mail pipeline and of archiving. The user never unloads it: Cancel, Close and the close box
// only hide it.
class frmControl : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPageCount = 7;

    // Makes the window and runs its loading steps; it stays hidden.
    explicit frmControl(QWidget* parent = nullptr);
    ~frmControl() override;

    classOstrel* Ostrel() const { return m_engine; }
    void setOstrel(classOstrel* engine) { m_engine = engine; }

    // Brings page lIndex (0-6) to the front; with bUpdateTabStrip also selects its tab. An index
    // outside 0-6 moves every page out of view and selects no other tab.
    void ShowOptions(int32_t lIndex, bool bUpdateTabStrip = false);
    // Loads every page from the stored settings.
    void ReadOptions();

    // Gives every control with a tooltip text a wrapped tip of the window's own tooltip object in
    // its place (loading does it; a new object replaces the last).
    void SetOptionToolTips();
    clsToolTip* ToolTips() const { return m_toolTips.get(); }

    // Whether something was changed since the last load, Apply, Cancel or Close.
    bool IsChanged() const { return m_changed; }

    QTabBar* TabStrip1;
    QList<QWidget*> picOptions;  // pages 0-6
    QPushButton* cmdApply;
    QPushButton* cmdCancel;
    QPushButton* cmdClose;
    QLineEdit* txtRulesLocation;
    QTimer* timerIncomingMail;
    QTimer* timerArchive;

    // Tab captions and tooltips, in tab order.
    static const char* const kTabCaptions[kPageCount];
    static const char* const kTabToolTips[kPageCount];

public slots:
    void SetDirty();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void TabStrip1_Click(int index);
    void cmdApply_Click();
    void cmdCancel_Click();
    void cmdClose_Click();
    void timerIncomingMail_Timer();
    void timerArchive_Timer();

private:
    void ApplyOptions();
    void CancelEdits();
    void SetChanged(bool changed);
    void buildMainPage();

    classOstrel* m_engine = nullptr;
    QWidget* m_previousOwner = nullptr;
    QFrame* m_tabBody = nullptr;
    bool m_changed = false;
    int m_pageWidth = 0;
    std::unique_ptr<clsToolTip> m_toolTips;
};
