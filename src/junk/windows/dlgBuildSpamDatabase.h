#pragma once
#include <QDialog>
#include <QHash>
#include <QSet>
#include <cstdint>

#include "platform/outlook/OutlookTypes.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class clsFolderCache;
class clsSpamFilter;

// "Build Spam Database": trains the spam filter's corpora in bulk from a folder of good mail and a
// folder of bad mail, optionally after clearing them, balancing the two sides, and walking the good
// folder's subfolders round-robin. The two folder texts are remembered in the registry.
//
// Idle (OK starts a build) -> building (controls disabled; Cancel asks, the close box cancels and
// the window closes once the build has ended) -> finished (OK reads "Close"). A build whose folder
// look-up fails changes nothing and returns to idle.
class dlgBuildSpamDatabase : public QDialog
{
    Q_OBJECT

public:
    dlgBuildSpamDatabase(clsSpamFilter* filter, clsFolderCache* folderCache, QWidget* parent = nullptr);
    ~dlgBuildSpamDatabase() override;

    // Shows the window modally and returns when it has closed. While a folder button's picker is
    // shown the window is hidden; it then shows again, modal.
    void ShowModal();

    bool Building() const { return m_building; }

    QGroupBox* Frame1;
    QLineEdit* txtGoodFolder;
    QPushButton* cmdSelectGoodFolder;
    QCheckBox* chkIncludeSubfolders;
    QGroupBox* Frame2;
    QLineEdit* txtBadFolder;
    QPushButton* cmdSelectBadFolder;
    QCheckBox* chkClearDatabase;
    QCheckBox* chkBalanceGoodAndBad;
    QGroupBox* Frame3;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* txtEmailsGood;
    QLineEdit* txtEmailsBad;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* txtTokensGood;
    QLineEdit* txtTokensBad;
    QPushButton* OKButton;
    QPushButton* CancelButton;

public slots:
    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void OKButton_Click();
    void CancelButton_Click();

private:
    // Progress of one side of a build.
    struct Side
    {
        int32_t processed = 0;
        int32_t tokens = 0;
        QLineEdit* emails;
        QLineEdit* tokenBox;
    };

    void Build();
    void EnableBuildControls(bool enabled);
    void PickFolder(QLineEdit* box);
    // The folder a text names; raises the current error when there is no folder cache to ask.
    Outlook::MAPIFolderPtr LookUp(const QString& text);
    // Hands every item of the folder, in order, to training until cap items have been handed over.
    void TrainFolder(const Outlook::MAPIFolderPtr& folder, int32_t cap, bool good, Side& side);
    // Trains the good folder's tree round-robin: each pass takes at most one untrained item from
    // every folder, until the cap is reached or a pass takes nothing.
    void TrainGoodFolder(const Outlook::MAPIFolderPtr& root, int32_t cap, Side& side);
    void TrainPass(const Outlook::MAPIFolderPtr& folder, int32_t cap, Side& side);
    // The next item of the folder not yet handed over, last first; null when none is left.
    Outlook::ItemPtr NextUntrained(const Outlook::MAPIFolderPtr& folder);
    // Hands one item to training and shows the counters; false when that step failed.
    bool TrainItem(const Outlook::ItemPtr& item, bool good, Side& side);
    void Unload();

    clsSpamFilter* m_filter;
    clsFolderCache* m_folderCache;
    QWidget* m_previousOwner = nullptr;
    bool m_building = false;
    bool m_cancel = false;
    bool m_closeAfterBuild = false;
    bool m_unloaded = false;
    bool m_pickEndedRun = false;  // a folder pick hid the window, which ends a modal run

    // The subfolder walk: what each folder still offers, and the items already handed over.
    struct FolderWalk
    {
        Outlook::ItemsPtr view;
        int32_t position = 0;  // the next position of the view to look at, counting down
        bool remade = false;   // the view was made again once it ran out
        bool exhausted = false;
    };
    QHash<QString, FolderWalk> m_walk;
    QSet<QString> m_offered;
};
