// The engine object's life: creation, the log, start-up and shut-down.
#include "core/Hooks.h"
#include "engine/DirectPath.h"
#include "engine/classOstrel.h"

#include <QFileInfo>
#include <QLabel>

#include "core/FileHandler.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "core/modRegistrySettings.h"
#include "core/modWindowHelpers.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"
#include "store/classRulesDatabase.h"

namespace {
const QString kInit = QStringLiteral("Ostrel->InitialiseEngine: ");
}

classOstrel::classOstrel()
{
    Err::Attempt guard;
    if (gOutlook) {
        const QString version = gOutlook->Version();
        const int dot = version.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            bool ok = false;
            const int16_t major = version.left(dot).toShort(&ok);
            if (ok)
                m_outlookVersion = major;
        }
    }
    m_log = gLog;
    m_rulesDatabase = std::make_unique<classRulesDatabase>();
    m_ruleManagerOpen = false;
    m_direct = std::make_unique<DirectPath>(*this);
}

classOstrel::~classOstrel()
{
    Err::Attempt guard;
    Quit();
    // The pipeline's objects outlive Quit (the mail timer may still hold them until the host
    // releases the engine); they go with the engine.
    ReleasePipeline();
}

void classOstrel::logLine(const QString& text, int16_t level) const
{
    if (m_log)
        m_log->AddLog(text, level);
}

void classOstrel::logError(const QString& source) const
{
    if (!Err::Failed())
        return;
    if (m_log)
        m_log->AddErrorLog(source, true);
    Err::Clear();
}

void classOstrel::SetLogFile(clsLogFile* theLogFile)
{
    m_log = theLogFile;
}

Outlook::NameSpacePtr classOstrel::mapiNamespace() const
{
    return gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : Outlook::NameSpacePtr();
}

PMapiWrapper& classOstrel::mapi()
{
    return m_direct->mapi();
}

// --- The direct path, carried out by DirectPath ---

bool classOstrel::ProcessIncomingItem(const Outlook::ItemPtr& Item, bool bProcessJunk, bool ForceProcess,
                                      bool ProcessDisabledRules)
{
    return m_direct->ProcessIncomingItem(Item, bProcessJunk, ForceProcess, ProcessDisabledRules);
}

bool classOstrel::ProcessSentItem(const Outlook::ItemPtr& Item, bool ForceProcess, bool ProcessDisabledRules)
{
    return m_direct->ProcessSentItem(Item, ForceProcess, ProcessDisabledRules);
}

bool classOstrel::AlreadyProcessed(const Outlook::ItemPtr& theItem)
{
    return m_direct->AlreadyProcessed(theItem);
}

QString classOstrel::FindSender(const Outlook::ItemPtr& theItem)
{
    return m_direct->FindSender(theItem);
}

bool classOstrel::ProcessJunk(const Outlook::ItemPtr& theItem, bool bForce)
{
    return m_direct->ProcessJunk(theItem, bForce);
}

bool classOstrel::CDODelete(const Outlook::ItemPtr& MSG, bool /*CDOAlternative*/)
{
    return m_direct->CDODelete(MSG);
}

bool classOstrel::IsRuleFailedNotice(const Outlook::ItemPtr& item)
{
    return DirectPath::IsRuleFailedNotice(item);
}

bool classOstrel::RuleTextMatches(const QString& contains, const std::optional<QString>& text)
{
    return DirectPath::RuleTextMatches(contains, text);
}

int32_t classOstrel::EmailsProcessed() const
{
    return m_direct->EmailsProcessed();
}

void classOstrel::InitialiseEngine()
{
    Err::Attempt guard;  // each step that fails is passed over
    logLine(kInit + QStringLiteral("engine initialising (") + QString::number(kVersionMajor) + QLatin1Char('.')
                + QString::number(kVersionMinor) + QLatin1Char('.') + QString::number(kVersionRevision)
                + QLatin1Char(')'),
            0);
    m_queuedEntryCount = 0;

    // The data-file location: the per-profile folder, or the folder the registry names.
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

    ShowSplashStatus(QStringLiteral("Opening database..."));
    logLine(kInit + QStringLiteral("opening database"), 5);
    // Without its folder or its database the engine files nothing: it says so and stops here,
    // leaving a damaged file as it is for the user to mend or restore.
    m_startFailed = false;
    m_databaseWasThere = QFileInfo::exists(databaseFile());
    QString cannotStart;
    if (!QFileInfo(m_rulesLocation).isDir()) {
        cannotStart = QStringLiteral("The data folder %1 cannot be opened: it is not a folder, or it cannot be made.")
                          .arg(m_rulesLocation);
    } else if (!m_rulesDatabase->OpenDatabase(databaseFile(), true) && !m_rulesDatabase->IsOpen()) {
        cannotStart = QStringLiteral("The rules database %1 cannot be opened: %2")
                          .arg(databaseFile(), m_rulesDatabase->OpenError());
    }
    if (!cannotStart.isEmpty()) {
        m_startFailed = true;
        logLine(kInit + cannotStart, 0);
        MsgBox(cannotStart + QStringLiteral("\n\nOstrel cannot start and files no mail. The file is left as it is."),
               vbOKOnly | vbCritical, QStringLiteral("Ostrel cannot start"));
        return;
    }

    finishCutApply();

    logLine(kInit + QStringLiteral("Initialise spam engine"), 4);
    m_spamFilter = std::make_unique<clsSpamFilter>(m_rulesDatabase.get(), gDataPath);
    m_spamFilter->SetLogClass(m_log);

    logLine(kInit + QStringLiteral("reading settings"), 5);
    ReadSettings();

    // The options window must know the engine before it loads: loading reads engine properties
    // and registers the timers.
    logLine(kInit + QStringLiteral("initialise Options form"), 5);
    {
        Err::Attempt window;  // a failure of each sub-step is logged and cleared
        m_optionsWindow = hooks<EngineHooks>().CreateOptionsWindow();
        logError(QStringLiteral("Ostrel->InitialiseEngine"));
        if (m_optionsWindow) {
            m_optionsWindow->SetOstrel(this);
            logError(QStringLiteral("Ostrel->InitialiseEngine"));
            const bool visible = m_optionsWindow->Visible();
            const bool unknown = window.Failed();
            logError(QStringLiteral("Ostrel->InitialiseEngine"));
            if (visible || unknown)
                m_optionsWindow->Hide();
            logError(QStringLiteral("Ostrel->InitialiseEngine"));
        }
    }

    ShowSplashStatus(QStringLiteral("Loading rules..."));
    logLine(kInit + QStringLiteral("loading rules"), 5);
    ReadRules();

    logLine(kInit + QStringLiteral("Initialise folderCache object"), 4);
    gFolderCache = std::make_unique<clsFolderCache>();
    gFolderCache->setStatusTextBox(gSplash ? static_cast<QObject*>(gSplash->StatusLabel()) : nullptr);
    gFolderCache->setShowStatus(true);
    logLine(kInit + QStringLiteral("open FolderCache database"), 5);
    if (!gFolderCache->OpenDatabase(databaseFile(), true) && !m_rulesMissing) {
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

    logLine(kInit + QStringLiteral("Initialise autoreplies"), 4);
    hooks<EngineHooks>().CreateAutoReply();

    m_direct->OpenMapi();

    hooks<EngineHooks>().CreateOutlookUI();

    StartPipeline();
}

void classOstrel::Quit()
{
    Err::Attempt guard;
    if (m_quitDone)
        return;

    m_direct->CloseMapi();

    StopPipeline();

    if (m_spamFilter) {
        m_spamFilter->SaveTokenDatabase();
        m_spamFilter.reset();
    }

    // The folder cache's connection goes first, so that closing the rules database can compact.
    if (gFolderCache)
        gFolderCache->CloseDatabase();
    m_rulesDatabase->CloseDatabase();

    logLine(QStringLiteral("Ostrel->Quit: Ostrel engine stopped."), 0);
    m_log = nullptr;
    gFolderCache.reset();
    m_quitDone = true;
}

clsFolderCache* classOstrel::ostFolderCache() const
{
    return gFolderCache.get();
}

QString classOstrel::databaseFile() const
{
    return databaseFile(m_rulesLocation);
}

QString classOstrel::databaseFile(const QString& location) const
{
    return location + QStringLiteral("/Rules.mdb");
}
