#pragma once
#include <QDialog>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class IRulesEngine;
class clsFolderMonitor;
class clsMessageAnalyser;
class clsQueue;
struct BoolOption;

// The window, captioned "Process Rules", that runs the rules on demand over a list of folders the
// user keeps in it. It scans with a folder monitor, message analyser and action queue of its own
// (the analyser scores with the program's one spam filter), shows the progress, asks before it
// acts and then carries out the queued actions in 200 ms slices. Its folder list is kept under
// "Manual Run Rules"/"State", its four options under "Run Rules".
//
// While a run is under way the program-wide queue holds the items of the folders being run, and
// each item the window acts on is taken off the program-wide queue first, so the background road
// and the manual run never act on the same message twice.
class frmRunRules : public QDialog
{
    Q_OBJECT

public:
    explicit frmRunRules(QWidget* parent = nullptr);
    ~frmRunRules() override;

    // Hands the window the engine; must come before the window is shown (loads the window).
    void setOstrel(IRulesEngine* r);
    // Loads the window on the engine, shows it modally and returns when it is closed.
    static void RunRules(IRulesEngine& ost, QWidget* parent = nullptr);

    // Sets the frame's visibility and that of every control inside it.
    static void ShowFrameControls(QGroupBox* frame, bool visible);
    // Loads the "Run Rules" options into the analyser and the check boxes.
    void ReadRunOptions();

    bool Running() const { return m_running; }
    clsFolderMonitor* Monitor() const { return m_monitor.get(); }
    clsQueue* Queue() const { return m_queue.get(); }
    clsMessageAnalyser* Analyser() const { return m_analyser.get(); }

    QGroupBox* Frame2;
    QListWidget* lstFolders;
    QPushButton* cmdAddFolder;
    QPushButton* cmdRemoveFolder;
    QPushButton* cmdClearList;
    QGroupBox* FrameRules;
    QCheckBox* chkReapplyRules;
    QCheckBox* chkSkipDisabledRules;
    QCheckBox* chkJunk;
    QCheckBox* chkInbox;
    QCheckBox* chkSent;
    QGroupBox* FrameStatus;
    QLabel* lblChecked;
    QLineEdit* txtChecked;
    QLabel* lblFound;
    QLineEdit* txtFound;
    QProgressBar* ProgressBar1;
    QLabel* lblStatus;
    QPushButton* cmdCancel;
    QPushButton* cmdRun;
    QPushButton* cmdExit;

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void cmdAddFolder_Click();
    void cmdRemoveFolder_Click();
    void cmdClearList_Click();
    void cmdRun_Click();
    void cmdCancel_Click();
    void lstFolders_Click();

private:
    void Form_Load();
    void Form_Unload();
    void FillList();
    // Saves the folder list under "Manual Run Rules".
    void SaveState();
    // Wires one option box to its analyser flag and its option.
    void LinkOption(QCheckBox* box, const BoolOption& option, void (clsMessageAnalyser::*set)(bool));
    bool CancelMarked() const;
    // Carries out the window's queue in 200 ms slices until it is empty or the run is cancelled.
    void ProcessQueue();
    // Holds (or releases) the listed folders in the program-wide queue while a run is under way.
    void HoldProgramQueue(bool hold);

    IRulesEngine* m_engine = nullptr;
    std::unique_ptr<clsFolderMonitor> m_monitor;
    std::unique_ptr<clsMessageAnalyser> m_analyser;
    std::unique_ptr<clsQueue> m_queue;
    QStringList m_heldFolders;
    QWidget* m_previousOwner = nullptr;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_running = false;
    // The client's stop closed the window while a run was under way: the run is cancelled
    // without its question, and the window closes when it has ended.
    bool m_closeRequested = false;
};
