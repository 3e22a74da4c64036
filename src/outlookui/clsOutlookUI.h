#pragma once
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/OutlookTypes.h"

class clsMessageAnalyser;
class clsQueue;

// The add-in's toolbar "Ostrel" and menu "&Ostrel" in the mail client's main window. It keeps
// every control it makes, routes their clicks to the filing, rule, junk-mail, go-to-folder and
// menu commands, keeps the toolbar's place in the registry, shows the junk-mail buttons that fit
// the folder on view, follows the visibility options, and offers a folder for the selected
// message on the quick-file button.
//
// The program-wide objects it works with (the client's Application, the engine, the message
// analyser, the log) are the program's globals; the folder cache is the engine's, asked for at
// each use.
class clsOutlookUI : public QObject
{
    Q_OBJECT

public:
    // The match table of a suggestion: folder path to votes, in the order of each path's latest
    // vote.
    using MatchTable = QList<QPair<QString, int32_t>>;

    clsOutlookUI();
    ~clsOutlookUI() override;

    // The published button reference; the add-in itself never sets it.
    Outlook::CommandBarButtonPtr tbtnMarkSpam() const { return m_tbtnMarkSpam; }
    void setTbtnMarkSpam(const Outlook::CommandBarButtonPtr& button) { m_tbtnMarkSpam = button; }

    // The explorer whose folder switches and selection changes the toolbar follows.
    void Explorer(const Outlook::ExplorerPtr& explorer);

    void CreateUI();
    void CreateOstrelToolbar();
    void AddOstrelMenu();
    void CreateSpamToolbarButtons();
    void UpdateSpamButtons();
    void UpdateOptionalButtons();
    // One vote for every cached folder whose name matches the word.
    void FindFoldersFuzzy(MatchTable& dicMatches, const QString& folderName);

    // How the process-item command lets the client's events run between items and slices
    // (tests replace it).
    void setYield(std::function<void()> yield) { m_yield = std::move(yield); }

    // The controls, for the client's tests and the headless client.
    Outlook::CommandBarPtr toolbar() const { return m_cbToolbar; }
    Outlook::CommandBarButtonPtr tbtnFile() const { return m_tbtnFile; }
    Outlook::CommandBarButtonPtr tbtnFileOther() const { return m_tbtnFileOther; }
    Outlook::CommandBarComboBoxPtr tedtFindFolder() const { return m_tedtFindFolder; }

    // The handlers, as the controls' events call them.
    void tbtnFindFolder_Click();
    void tedtFindFolder_Change();
    void tbtnFile_Click();
    void tbtnFileOther_Click();
    void tbtnCreateRule_Click();
    void tbtnProcessItem_Click();
    void tbtnMarkAsSpam_Click();
    void tbtnMarkAsHam_Click();
    void tbtnSpamCheck_Click();
    void tbtnManageRules_Click();
    void mbtnOstrelOutlookStyle_Click();
    void mbtnOstrelGroupView_Click();
    void mbtnRunRules_Click();
    void mbtnImportRules_Click();
    void mbtnImportOutlookRules_Click();
    void mbtnExportRules_Click();
    void mbtnSpamSenders_Click();
    void mbtnSpamDatabase_Click();
    void mbtnRenameAttachments_Click();
    void mbtnStatistics_Click();
    void mbtnOptions_Click();
    void mbtnOstrelSupport_Click();
    void mbtnOstrelDocs_Click();
    void mbtnCheckLatest_Click();
    void mbtnAbout_Click();

    // The explorer's events and the command bars' OnUpdate.
    void OlExplorer_FolderSwitch();
    void OlExplorer_SelectionChange();
    // The buttons' states for the explorer's folder and selection as they are, once it shows a
    // folder: until the first switch or selection change nothing else sets them.
    void ShowExplorerStates();
    void cbms_OnUpdate();

    // The web site's pages, from the site setting; empty when the setting is no http or https
    // address with a host.
    static QString SupportPageAddress(const QString& path);

private:
    Outlook::CommandBarButtonPtr AddMenuButton(const Outlook::CommandBarPopupPtr& popup, const QString& caption,
                                               const QString& tag, bool beginGroup);
    Outlook::CommandBarPopupPtr AddPopup(const Outlook::CommandBarPopupPtr& popup, const QString& caption,
                                         const QString& tag, bool beginGroup);
    Outlook::CommandBarButtonPtr AddToolbarButton(const Outlook::CommandBarPtr& bar, const QString& caption,
                                                  const QString& tag, bool beginGroup);
    Outlook::CommandBarComboBoxPtr AddToolbarCombo(const Outlook::CommandBarPtr& bar, const QString& caption,
                                                   const QString& tag, bool beginGroup);
    void SaveToolbarPosition();
    void RestoreToolbarPosition();
    // Connects a button's Click to a handler of this object.
    void connectClick(const Outlook::CommandBarButtonPtr& button, void (clsOutlookUI::*handler)());
    Outlook::CommandBarsPtr firstExplorerBars() const;

    // Filing and rules.
    void CreateRuleFromSelection(bool isMove);
    bool IsInDefaultSentItems(const Outlook::ExplorerPtr& explorer) const;
    void ProcessFiled(const Outlook::ItemPtr& item, bool outgoing);
    Outlook::SelectionPtr ActiveSelection() const;

    // Go-to-folder box.
    void GoToFolder();
    void SaveFindFolderHistory();
    void LoadFindFolderHistory();
    void ShowInActiveExplorer(const Outlook::MAPIFolderPtr& folder);

    // Quick-file suggestion.
    void UpdateAutofileLocation(const Outlook::ItemPtr& item);
    void MatchWords(MatchTable& matches, const QString& text, const QString& separator, int minimumLength);
    static void AddMatch(MatchTable& matches, const QString& path);

    void OpenWebPage(const QString& path);
    void log(const QString& text, int16_t level) const;
    void logError(const QString& source) const;

    Outlook::CommandBarPtr m_cbToolbar;
    Outlook::CommandBarsPtr m_cbms;
    Outlook::ExplorerPtr m_myOlExplorer;
    Outlook::CommandBarButtonPtr m_tbtnMarkSpam;

    Outlook::CommandBarButtonPtr m_tbtnFindFolder;
    Outlook::CommandBarComboBoxPtr m_tedtFindFolder;
    Outlook::CommandBarButtonPtr m_tbtnFileOther;
    Outlook::CommandBarButtonPtr m_tbtnFile;
    Outlook::CommandBarButtonPtr m_tbtnCreateRule;
    Outlook::CommandBarButtonPtr m_tbtnManageRules;
    Outlook::CommandBarButtonPtr m_tbtnSpamCheck;
    Outlook::CommandBarButtonPtr m_tbtnProcessItem;
    Outlook::CommandBarButtonPtr m_tbtnRenameAttachments;
    Outlook::CommandBarButtonPtr m_tbtnMarkAsSpam;
    Outlook::CommandBarButtonPtr m_tbtnMarkAsHam;

    Outlook::CommandBarButtonPtr m_mbtnOstrelOutlookStyle;
    Outlook::CommandBarButtonPtr m_mbtnOstrelGroupView;
    Outlook::CommandBarButtonPtr m_mbtnRunRules;
    Outlook::CommandBarButtonPtr m_mbtnImportRules;
    Outlook::CommandBarButtonPtr m_mbtnImportOutlookRules;
    Outlook::CommandBarButtonPtr m_mbtnExportRules;
    Outlook::CommandBarButtonPtr m_mbtnSpamSenders;
    Outlook::CommandBarButtonPtr m_mbtnSpamDatabase;
    Outlook::CommandBarButtonPtr m_mbtnArchive;
    Outlook::CommandBarButtonPtr m_mbtnRenameAttachments;
    Outlook::CommandBarButtonPtr m_mbtnStatistics;
    Outlook::CommandBarButtonPtr m_mbtnOptions;
    Outlook::CommandBarButtonPtr m_mbtnOstrelSupport;
    Outlook::CommandBarButtonPtr m_mbtnOstrelDocs;
    Outlook::CommandBarButtonPtr m_mbtnCheckLatest;
    Outlook::CommandBarButtonPtr m_mbtnAbout;

    // The process-item command's own queue and analyser, made on its first use.
    std::unique_ptr<clsQueue> m_queue;
    std::unique_ptr<clsMessageAnalyser> m_analyser;
    std::function<void()> m_yield;
    // The last position written, so that OnUpdate writes only what changed.
    QStringList m_savedPosition;
};
