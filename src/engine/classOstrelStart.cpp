// The engine's start: a table of named steps, each saying what it needs and what it provides.
#include "core/Hooks.h"
#include "engine/DirectPath.h"
#include "engine/classOstrel.h"

#include <QFileInfo>
#include <QLabel>

#include "core/FileHandler.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "core/modRegistrySettings.h"
#include "core/modWindowHelpers.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "store/clsFolderCache.h"
#include "store/classRulesDatabase.h"
#include "store/modStoreGlobals.h"

namespace {
const QString kInit = QStringLiteral("Ostrel->InitialiseEngine: ");
}

// A new step goes after every step that provides what it needs. The order beyond that is the
// order of the start's log lines and splash texts, which the log's readers rely on: the options
// window comes before the rules, and the mail timer last.
std::span<const classOstrel::StartStep> classOstrel::StartSteps()
{
    using R = Ready;
    static const StartStep steps[] = {
        {"data folder", 0, R::DataFolder, &classOstrel::startDataFolder},
        {"rules database", R::DataFolder, R::RulesDatabase, &classOstrel::startRulesDatabase},
        {"Apply cut short", R::RulesDatabase, R::AppliedSettings, &classOstrel::finishCutApply},
        {"spam filter", R::RulesDatabase, R::SpamFilter, &classOstrel::startSpamFilter},
        {"settings", R::RulesDatabase | R::SpamFilter, R::Settings, &classOstrel::startSettings},
        {"options window", R::RulesDatabase | R::Settings | R::AppliedSettings, R::OptionsWindow,
         &classOstrel::startOptionsWindow},
        {"rules", R::DataFolder | R::RulesDatabase, R::Rules, &classOstrel::startRules},
        // Its warning is given only when the rules were read: a start without rules said so already.
        {"folder cache", R::RulesDatabase | R::Rules, R::FolderCache, &classOstrel::startFolderCache},
        {"folder list", R::RulesDatabase | R::FolderCache, R::FolderList, &classOstrel::startFolderList},
        // Finds or makes its templates folder through the folder cache.
        {"auto-replies", R::FolderList, R::AutoReply, &classOstrel::startAutoReplies},
        {"MAPI helper", 0, R::MapiHelper, &classOstrel::startMapiHelper},
        // Its buttons show the toolbar options of the rules database.
        {"toolbar", R::RulesDatabase, R::Toolbar, &classOstrel::startToolbar},
        // The mail timer's first tick may run any rule: it needs everything a rule uses.
        {"pipeline",
         R::RulesDatabase | R::SpamFilter | R::Settings | R::OptionsWindow | R::Rules | R::FolderList | R::AutoReply,
         R::Pipeline, &classOstrel::StartPipeline},
    };
    return steps;
}

void classOstrel::InitialiseEngine()
{
    Err::Attempt guard;  // each step that fails is passed over
    logLine(kInit + QStringLiteral("engine initialising (") + QString::number(kVersionMajor) + QLatin1Char('.')
                + QString::number(kVersionMinor) + QLatin1Char('.') + QString::number(kVersionRevision)
                + QLatin1Char(')'),
            0);
    m_queuedEntryCount = 0;
    m_startFailed = false;
    for (const StartStep& step : StartSteps()) {
        (this->*step.run)();
        if (m_startFailed)
            return;
    }
}

// The data-file location: the per-profile folder, or the folder the registry names.
void classOstrel::startDataFolder()
{
    logLine(kInit + QStringLiteral("checking profile"), 5);
    ShowSplashStatus(QStringLiteral("Checking profile..."));
    const bool profileSupport = ReadSettingBool(QStringLiteral("Rules"), QStringLiteral("Profile Support"), true);
    if (!gDataPath.isEmpty() && profileSupport) {
        m_rulesLocation = gDataPath;
        EnsureFolderExists(m_rulesLocation);
    } else {
        m_rulesLocation = ReadSetting(QStringLiteral("Rules"), QStringLiteral("Data File Location"),
                                      hooks<EngineHooks>().InstallationFolder());
    }
    logLine(kInit + QStringLiteral("data file location = ") + m_rulesLocation, 5);
}

// Without its folder or its database the engine files nothing: it says so and stops the start,
// leaving a damaged file as it is for the user to mend or restore.
void classOstrel::startRulesDatabase()
{
    ShowSplashStatus(QStringLiteral("Opening database..."));
    logLine(kInit + QStringLiteral("opening database"), 5);
    m_databaseWasThere = QFileInfo::exists(databaseFile());
    QString cannotStart;
    if (!QFileInfo(m_rulesLocation).isDir()) {
        cannotStart = QStringLiteral("The data folder %1 cannot be opened: it is not a folder, or it cannot be made.")
                          .arg(m_rulesLocation);
    } else if (!m_rulesDatabase->OpenDatabase(databaseFile(), true) && !m_rulesDatabase->IsOpen()) {
        cannotStart = QStringLiteral("The rules database %1 cannot be opened: %2")
                          .arg(databaseFile(), m_rulesDatabase->OpenError());
    }
    if (cannotStart.isEmpty())
        return;
    m_startFailed = true;
    logLine(kInit + cannotStart, 0);
    MsgBox(cannotStart + QStringLiteral("\n\nOstrel cannot start and files no mail. The file is left as it is."),
           vbOKOnly | vbCritical, QStringLiteral("Ostrel cannot start"));
}

void classOstrel::startSpamFilter()
{
    logLine(kInit + QStringLiteral("Initialise spam engine"), 4);
    m_spamFilter = std::make_unique<clsSpamFilter>(m_rulesDatabase.get(), gDataPath);
    m_spamFilter->SetLogClass(m_log);
}

void classOstrel::startSettings()
{
    logLine(kInit + QStringLiteral("reading settings"), 5);
    ReadSettings();
}

void classOstrel::startOptionsWindow()
{
    logLine(kInit + QStringLiteral("initialise Options form"), 5);
    Err::Attempt window;  // a failure of each sub-step is logged and cleared
    m_optionsWindow = hooks<EngineHooks>().CreateOptionsWindow();
    logError(QStringLiteral("Ostrel->InitialiseEngine"));
    if (!m_optionsWindow)
        return;
    m_optionsWindow->SetOstrel(this);
    logError(QStringLiteral("Ostrel->InitialiseEngine"));
    const bool visible = m_optionsWindow->Visible();
    const bool unknown = window.Failed();
    logError(QStringLiteral("Ostrel->InitialiseEngine"));
    if (visible || unknown)
        m_optionsWindow->Hide();
    logError(QStringLiteral("Ostrel->InitialiseEngine"));
}

void classOstrel::startRules()
{
    ShowSplashStatus(QStringLiteral("Loading rules..."));
    logLine(kInit + QStringLiteral("loading rules"), 5);
    ReadRules();
}

void classOstrel::startFolderCache()
{
    logLine(kInit + QStringLiteral("Initialise folderCache object"), 4);
    gFolderCache = std::make_unique<clsFolderCache>();
    gFolderCache->setStatusTextBox(gSplash ? static_cast<QObject*>(gSplash->StatusLabel()) : nullptr);
    gFolderCache->setShowStatus(true);
    logLine(kInit + QStringLiteral("open FolderCache database"), 5);
    if (gFolderCache->OpenDatabase(databaseFile(), true) || m_rulesMissing)
        return;
    // Without the folder cache no rule finds its folder: every message would count as filed
    // while it stays where it is.
    startWithoutRules(QStringLiteral("Ostrel files no mail"),
                      QStringLiteral("The folder list of the rules database %1 cannot be opened or made, so no "
                                     "rule can find its folder.")
                          .arg(databaseFile()),
                      QStringLiteral("the folder list of the rules database cannot be opened; no mail is filed in "
                                     "this run, and the mail that arrives is filed at the next start that can open "
                                     "it"));
}

void classOstrel::startFolderList()
{
    bool assumeValid = false;
    {
        Err::Attempt read;
        assumeValid = ReadOption(*m_rulesDatabase, kOptionFolderCacheAssumeValid) && read.Succeeded();
    }
    if (!assumeValid) {
        logLine(kInit + QStringLiteral("build folder cache"), 5);
        gFolderCache->BuildFolderCache(mapiNamespace());
    }
    logLine(kInit + QStringLiteral("check whether to rebuild folder cache"), 5);
    bool rebuild = false;
    {
        Err::Attempt count;
        rebuild = gFolderCache->CachedFolderCount() < 1 || count.Failed();
    }
    if (rebuild) {
        logLine(kInit + QStringLiteral("rebuild folder cache"), 5);
        gFolderCache->BuildFolderCache(mapiNamespace());
    }
    gFolderCache->setShowStatus(false);
}

void classOstrel::startAutoReplies()
{
    logLine(kInit + QStringLiteral("Initialise autoreplies"), 4);
    hooks<EngineHooks>().CreateAutoReply();
}

void classOstrel::startMapiHelper()
{
    m_direct->OpenMapi();
}

void classOstrel::startToolbar()
{
    hooks<EngineHooks>().CreateOutlookUI();
}
