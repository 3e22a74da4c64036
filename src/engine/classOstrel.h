#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "core/modRegistrySettings.h"
#include "core/modRuleRecords.h"
#include "engine/EngineHooks.h"
#include "junk/IRulesEngine.h"
#include "platform/outlook/OutlookTypes.h"

class DataFileClass;
class DirectPath;
class classRulesDatabase;
class clsDataFile;
class clsFolderCache;
class clsLogFile;
class clsSpamFilter;
class PMapiWrapper;
class QListWidget;
class QLineEdit;

// The engine object: starts and stops the whole system, holds the engine settings, keeps the
// blocked-sender list, and matches and applies the rules to one message on request (the direct
// path, carried out by DirectPath). Exactly one instance lives in gEngine; the host creates it, gives it the log, starts it
// with InitialiseEngine and stops it with Quit.
//
// The engine owns the rules database object (from creation to release), and the spam filter and
// the folder cache (from InitialiseEngine to Quit), and hands them out through RulesDatabase(),
// SpamFilter() and ostFolderCache(). Windows above the engine are reached through EngineHooks.
class classOstrel : public IRulesEngine
{
public:
    // The add-in's own version, written in the first start-up line.
    static constexpr int kVersionMajor = 1;
    static constexpr int kVersionMinor = 9;
    static constexpr int kVersionRevision = 0;

    // The user property that marks a "Rule failed" notice the system made itself.
    static constexpr const char* kRuleFailedNoticeProperty = "OstRuleFailedNotice";
    // The subject every such notice begins with.
    static constexpr const char* kRuleFailedPrefix = "Rule failed ";

    // Needs gLog and gOutlook. Reads the mail client's version and makes the (closed) rules
    // database object.
    classOstrel();
    ~classOstrel();  // runs Quit
    classOstrel(const classOstrel&) = delete;
    classOstrel& operator=(const classOstrel&) = delete;

    // --- Life ---
    void SetLogFile(clsLogFile* theLogFile);
    // Starts the engine by the steps of its start table (classOstrelStart.cpp), in its order: data
    // folder, rules database, spam filter, settings, options window, rules, folder cache, mail
    // tools, the pipeline and last the mail timer. Only a data folder or a rules database that
    // cannot be opened ends the start (StartFailed); every other step that fails is passed over.
    void InitialiseEngine();
    // Stops the engine: saves the watched folders and the spam data, closes both database
    // connections. Runs once; later calls do nothing.
    void Quit();

    // --- Settings and properties ---
    int16_t ProcessDelay() const override { return m_processDelay; }
    void setProcessDelay(int16_t idelay);
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool bValue);
    bool SpamEngineEnabled() const { return m_spamEngineEnabled; }
    void setSpamEngineEnabled(bool bValue);
    // Whether mail scoring between the two thresholds goes to "Junk Suspects": the spam filter's
    // one value, which the analysers and the queue read.
    bool UseJunkSuspectsFolder() const;
    void setUseJunkSuspectsFolder(bool bValue);
    int16_t OutlookVersion() const { return m_outlookVersion; }
    // Read anew from the registry at each call (default true).
    bool OutlookProfileSupport() const;
    void setOutlookProfileSupport(bool blnEnabled);
    clsSpamFilter* SpamFilter() const override { return m_spamFilter.get(); }
    // The folder cache (gFolderCache), from InitialiseEngine to Quit; null outside.
    clsFolderCache* ostFolderCache() const override;
    bool DuplicateCheck() const { return !m_skipDuplicateCheck; }
    void setDuplicateCheck(bool check);
    classRulesDatabase* RulesDatabase() const override { return m_rulesDatabase.get(); }
    int16_t InboxRulesCount();
    int16_t SentRulesCount();
    int16_t JunkAddressCount();
    int32_t EmailsProcessed() const;
    int32_t RulesProcessed() const { return m_rulesProcessed; }
    int32_t RulesProcessedSuccess() const { return m_rulesProcessedSuccess; }
    clsLogFile* OstrelLog() const { return m_log; }
    clsLogFile* LogClass() const { return m_log; }
    // Whether mail from a listed blocked sender goes to the junk folder.
    bool JunkList() const { return m_junkList; }
    bool SearchAllMailboxes() const { return m_searchAllMailboxes; }
    void setSearchAllMailboxes(bool searchAll);
    QString RulesLocation() const { return m_rulesLocation; }
    // The last InitialiseEngine stopped because its data folder or its rules database could not be
    // opened; the user was told why, and nothing was changed.
    bool StartFailed() const { return m_startFailed; }
    // What the user was told went wrong at the start without stopping it (version-1 rule files
    // left unconverted, say), one sentence each.
    QStringList StartWarnings() const { return m_startWarnings + m_applyWarnings; }
    // The rules could not be read, or the version-1 rule files not converted, at the start: the
    // pipeline leaves new mail unlooked at for a start that has the rules.
    bool RulesMissing() const override { return m_rulesMissing; }

    // The options window's Apply as one change. saveOptions writes the rules database's options;
    // they go in one transaction with a mark of the registry settings given, which are written
    // after it, and the mark then cleared. A start that finds the mark (an Apply cut between the
    // two) writes them then. *why says what failed.
    enum class ApplyResult {
        Applied,
        NothingSaved,      // the transaction was refused: the settings in memory are as stored
        RegistryNotSaved,  // the database's options are kept; the registry's are written at the next start
    };
    ApplyResult ApplyOptions(const std::function<void()>& saveOptions, const QList<UserSetting>& registry, QString* why);
    // Switches the junk check of new mail on or off and keeps that for later runs; false, noted
    // in SettingsNotSaved, when it could not be kept (it holds for this run all the same).
    bool KeepSpamEngineEnabled(bool bValue);
    // The settings this run could not save, one sentence each, for the client to say.
    QStringList SettingsNotSaved() const { return m_settingsNotSaved; }

    // Lets the user choose another data-file folder and moves both database connections there.
    void ChangeRulesLocation();
    // Shows the options window modally, then saves the settings.
    void ShowOptions();
    // The options window (null before InitialiseEngine or when none is wired).
    IOptionsWindow* OptionsWindow() const { return m_optionsWindow.get(); }

    // --- Blocked senders ---
    void AddJunkSender(const Outlook::ItemPtr& junkItem);
    void RemoveJunkSender(const Outlook::ItemPtr& junkItem);
    void AddJunkSenderEmail(const QString& EmailAddress);
    void RemoveJunkSenderEmail(const QString& EmailAddress);
    bool IsJunkSenderMsg(const Outlook::ItemPtr& theItem);
    bool IsJunkSender(const QString& strSender);
    // Shows the blocked-senders editor modally.
    void EditBlockedSenders();

    // --- Direct path (DirectPath, which the engine forwards to) ---
    // True when a rule matched, when the junk check moved the message, or when the message is the
    // system's own "Rule failed" notice (which is left alone).
    bool ProcessIncomingItem(const Outlook::ItemPtr& Item, bool bProcessJunk = false, bool ForceProcess = false,
                             bool ProcessDisabledRules = false);
    bool ProcessSentItem(const Outlook::ItemPtr& Item, bool ForceProcess = false, bool ProcessDisabledRules = false);
    // The message carries "RROst" or "RRCreated".
    bool AlreadyProcessed(const Outlook::ItemPtr& theItem);
    // The sender's address of a mail item; empty for anything else.
    QString FindSender(const Outlook::ItemPtr& theItem);
    // Moves mail from a blocked sender to the junk folder; true when it was moved.
    bool ProcessJunk(const Outlook::ItemPtr& theItem, bool bForce = false);
    // Deletes the message for good through the MAPI helper; true when it is gone.
    bool CDODelete(const Outlook::ItemPtr& MSG, bool CDOAlternative = false);
    // Whether the message is a "Rule failed" notice that the system itself made.
    static bool IsRuleFailedNotice(const Outlook::ItemPtr& item);
    // A rule's subject or body condition against the message's text: an empty condition holds
    // always; otherwise the text must contain it, without regard to case. A text that could not
    // be read (nothing) satisfies no condition.
    static bool RuleTextMatches(const QString& contains, const std::optional<QString>& text);

    // --- Version-1 rule files (classOstrelRuleFiles.cpp) ---
    // Converts version-1 rule files while this profile's conversion state says they are still at
    // version 1, and only into a rules database that holds no rules. The version becomes 3 when
    // there is no version-1 file, when the database holds rules, or once the conversion was
    // committed with at least one row stored (the rows left out are named to the user and in the
    // start warnings). Rules that cannot be read, and files that cannot be read or stored, leave
    // the version as it is, tell the user, and start the engine without rules (RulesMissing).
    void ReadRules();
    // Converts the loaded files (incoming, sent-mail, then junk) in one transaction; false, saying
    // why, when it could not be committed (nothing is then stored). The three below are each true
    // when every row that names a rule or an address was stored. Rows of new-row values are no
    // rules.
    bool ConvertRulesv1tov3(QString* why = nullptr);
    bool ConvertJunkAddressesv1tov3();
    bool ConvertIncomingRulesv1tov3();
    bool ConvertOutgoingRulesv1tov3();
    // Create each file with one row of new-row values, on the file objects a load made; a file
    // that exists is left alone.
    void CreateJunkRules();
    void CreateIncomingRulesFile();
    void CreateOutgoingRulesFile();

    // --- Quick rules and folder suggestion (classOstrelQuickRules.cpp) ---
    // Opens the quick add-rule dialog filled from the message, then runs the rules on it at once.
    void AddRule(const Outlook::ItemPtr& theItem, int16_t action = 0, bool IsIncoming = false);
    // Stores the pair of quick-file rules for an address: mail from it and mail to it go to the
    // folder. An empty or blank address makes no rule.
    void CreateBasicRule(const QString& sSender, const QString& sTargetFolder);
    // Quick-file rules for the recipients of a sent message, or for the sender of a received one.
    void CreateFileRule(const Outlook::ItemPtr& oMailItem, const QString& sTargetFolder, bool bIsOutgoing);
    // A folder path for the message from its sender's domain or its subject words; empty for none.
    QString FindBestFolderMatch(const Outlook::ItemPtr& oMailItem);
    // A folder path whose name occurs in the sender's address or the subject; empty for none.
    QString FindBestFolderMatchByFolder(const Outlook::ItemPtr& oMailItem);

    // --- Rules export and import (classOstrelExport.cpp) ---
    // Asks for the archive and exports the rules database into it.
    void ExportRules();
    // Writes the (compacted) rules database into the archive and tells the user; true on success.
    bool ExportRulesToFile(const QString& strFile);
    // Asks for an archive and imports its rules.
    void ImportRules();
    // Merges the rules of an export archive into the live database and tells the user how many
    // were imported or why nothing was; the number imported, -1 when the import failed.
    int32_t ImportRulesFromFile(const QString& strFileName);

    // --- Rule-management windows (classOstrelWindows.cpp) ---
    // Open the rule manager or the group manager; one of the two at a time.
    void ManageOutlookStyle();
    void ManageRuleGroups();
    bool RuleManagerOpen() const { return m_ruleManagerOpen; }
    bool GroupManagerOpen() const { return m_groupManagerOpen; }
    // The managers' Quit events.
    void dMROS_Quit();
    void fMRG_Quit();

    // --- Folder verification and batch operations (classOstrelBatch.cpp) ---
    // Runs the direct path on the queued entries again, keeping those that still fail.
    void ProcessQueue();
    // Runs the direct path over a folder's mail; returns the number of mail items processed.
    // MaxProcessCount 0 processes one item, a negative count all of them.
    int32_t ProcessFolder(const Outlook::MAPIFolderPtr& theFolder, bool ForceProcess = false,
                          int16_t MaxProcessCount = 0, int32_t MaxProcessTimeMilliseconds = 0);
    // Logs every rule action whose folder cannot be found, mirrored into the list box.
    void VerifyRules(QListWidget* resultListBox, QLineEdit* StatusTextBox = nullptr);

private:
    void logLine(const QString& text, int16_t level) const;
    void logError(const QString& source) const;

    void ReadSettings();
    void ReadAntispamSettings();
    void SaveSettings();

    Outlook::NameSpacePtr mapiNamespace() const;
    // The direct path's MAPI helper, made when missing.
    PMapiWrapper& mapi();
    // location + "/Rules.mdb"
    QString databaseFile() const;
    QString databaseFile(const QString& location) const;
    // --- The start's steps (classOstrelStart.cpp) ---
    // What a step of the start makes ready for the steps after it.
    struct Ready
    {
        enum : uint32_t {
            DataFolder = 1u << 0,       // m_rulesLocation settled and made
            RulesDatabase = 1u << 1,    // open
            AppliedSettings = 1u << 2,  // the registry settings of an Apply cut short written
            SpamFilter = 1u << 3,       // with its corpora and header tests
            Settings = 1u << 4,         // the engine's and the spam filter's settings read
            OptionsWindow = 1u << 5,    // loaded, and with it the mail and archive timers
            Rules = 1u << 6,            // read, version-1 files converted; RulesMissing known
            FolderCache = 1u << 7,      // gFolderCache on its database
            FolderList = 1u << 8,       // the folder cache filled from the stores
            AutoReply = 1u << 9,        // gAutoReply with its templates folder
            MapiHelper = 1u << 10,      // the direct path's MAPI helper
            Toolbar = 1u << 11,         // gOutlookUI with its toolbar and menu
            Pipeline = 1u << 12,        // statistics, analyser, queue, folder monitor; the mail timer runs
        };
    };
    struct StartStep
    {
        const char* name;
        uint32_t needs;     // Ready bits that earlier steps provide
        uint32_t provides;  // Ready bits
        void (classOstrel::*run)();
    };
    // The steps InitialiseEngine runs, in their order.
    static std::span<const StartStep> StartSteps();
    void startDataFolder();
    // Sets m_startFailed, having said why, when the data folder or the rules database cannot be
    // opened.
    void startRulesDatabase();
    void startSpamFilter();
    void startSettings();
    // The options window must know the engine before it loads: loading reads engine properties
    // and registers the timers.
    void startOptionsWindow();
    void startRules();
    void startFolderCache();
    // Fills the folder cache from the stores unless the options say to trust it, and again when
    // it holds no folder.
    void startFolderList();
    void startAutoReplies();
    void startMapiHelper();
    void startToolbar();
    friend struct EngineStartTestAccess;  // the test of the steps' order

    // The pipeline's part of start-up (statistics, analyser, queue, folder monitor, watched
    // folders, mail timer) and of shut-down (the watched folders saved).
    void StartPipeline();
    void StopPipeline();
    // Releases the pipeline's program-wide objects (at the engine's release, and before a new
    // start makes new ones).
    void ReleasePipeline();

    // Engine state, in the order the engine declares it.
    QStringList m_queuedEntries;
    int16_t m_queuedEntryCount = 0;
    bool m_junkList = false;
    std::unique_ptr<IOptionsWindow> m_optionsWindow;
    QString m_rulesLocation;
    QStringList m_startWarnings;
    QStringList m_applyWarnings;  // what the start could not finish of a cut Apply
    QStringList m_settingsNotSaved;
    bool m_rulesMissing = false;
    // The rules database was there before this start: the profile has run before.
    bool m_databaseWasThere = false;
    // Of the version-1 rows of the conversion under way: those tried, and "file: rows ..." for
    // those that could not be stored.
    int32_t m_rowsTried = 0;
    int32_t m_rowsFailed = 0;
    QStringList m_rowsNotConverted;
    bool m_searchAllMailboxes = false;
    bool m_skipDuplicateCheck = false;
    int16_t m_outlookVersion = 0;
    bool m_enabled = false;
    bool m_spamEngineEnabled = false;
    int16_t m_processDelay = 0;
    bool m_ruleManagerOpen = false;
    bool m_groupManagerOpen = false;
    std::unique_ptr<clsSpamFilter> m_spamFilter;
    std::unique_ptr<classRulesDatabase> m_rulesDatabase;
    int32_t m_rulesProcessed = 0;
    int32_t m_rulesProcessedSuccess = 0;
    clsLogFile* m_log = nullptr;
    bool m_quitDone = false;
    bool m_startFailed = false;
    // The direct path: its matching, marks, actions and junk check, and its MAPI helper.
    std::unique_ptr<DirectPath> m_direct;

    // --- Engine tools: version-1 files, quick rules, export and import, windows, batch runs ---
    bool LoadRulesV1();
    int16_t DefineIncomingRulesColumns(QStringList& colHeadings, QList<int16_t>& colTypes);
    bool ConvertRulesFile(DataFileClass* file, bool incoming, int32_t priorityOffset);
    // Notes rows of a version-1 file that could not be stored (data rows counted from 1).
    void noteRowsNotConverted(const QString& fileName, int32_t tried, const QList<int32_t>& rows);
    // The version the conversion state gives this profile: its own value, else the value shared
    // by every profile when the profile has run before (that value was then most likely its own),
    // else the first version's own setting.
    // Writes the registry settings a committed Apply left marked, and clears the mark; false,
    // saying why, when they could not be written (the mark stays).
    bool writeAppliedRegistry(const QList<UserSetting>& registry, QString* why);
    // At the start: finishes an Apply cut after its commit, from its mark.
    void finishCutApply();
    int16_t convertedRulesVersion() const;
    void markRulesConverted();
    // The start goes on without the rules: says so in a box and in the start warnings, and holds
    // the new mail for a later start.
    void startWithoutRules(const QString& title, const QString& told, const QString& warning);
    QString FindBestFolder(const QString& word);
    void VerifyRule(const RULE& rule, QListWidget* resultListBox);
    Outlook::MAPIFolderPtr OpenMailStore();
    Outlook::MAPIFolderPtr GetFolderFromPath(const QString& path);
    void ReportMissingFolder(const QString& folderName, const Outlook::ItemPtr& message, bool remove);
    Outlook::ItemPtr GetItemFromEntryID(const QString& entryID);
    bool RecordTextMatches(clsDataFile& dataFile, const QString& key, const Outlook::ItemPtr& message);

    // The version-1 rule files of the last load (incoming, sent-mail, junk).
    std::shared_ptr<DataFileClass> m_incomingRulesFile;
    std::shared_ptr<DataFileClass> m_sentRulesFile;
    std::shared_ptr<DataFileClass> m_junkRulesFile;
    // The last manager window of each kind that was opened.
    std::shared_ptr<IManagerWindow> m_ruleManagerWindow;
    std::shared_ptr<IManagerWindow> m_groupManagerWindow;
    // OpenMailStore's folder, ReportMissingFolder's reported names and RecordTextMatches' last
    // message.
    Outlook::MAPIFolderPtr m_mailStore;
    bool m_mailStoreOpen = false;
    QStringList m_reportedFolders;
    QString m_textEntryID;
    QString m_textSubject;
    QString m_textBody;
    // Lives as long as the engine: a manager window that closes after the engine is gone finds it
    // expired and calls nothing.
    std::shared_ptr<char> m_lifeToken = std::make_shared<char>();

    friend struct EngineToolsTestAccess;  // the tests of the private batch helpers
};
