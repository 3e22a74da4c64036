/*
 * Carries the add-in through its life in the mail client: log, helper library, engine, and the way
 * back down. The constructor sets up the log, OnConnection hooks the client's events,
 * InitialiseEngines makes the engine, and the log-on step finds the profile, sets the data folder
 * and starts the engine. Log-on can be reached by several routes, so m_initialised, m_inLogon and
 * m_fatal decide whether it runs. Once m_fatal is set, no later step starts the engine. On the way
 * down, background work is stopped before the engine quits, and the log goes last.
 */
#include "host/Connect.h"

#include "controls/clsOutlookIcons.h"
#include "core/ErrorTrap.h"
#include "core/FileHandler.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modHelpers.h"
#include "core/modStartupGlobals.h"
#include "core/modWindowHelpers.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/ConnectServices.h"
#include "host/Wiring.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/clsOutlookUI.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/registry/Registry.h"
#include "platform/win/Folders.h"
#include "platform/win/Modal.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

namespace {

// The component's version as major.minor.revision (the build number is not shown).
QString versionText()
{
    return QStringLiteral("%1.%2.%3")
        .arg(classOstrel::kVersionMajor)
        .arg(classOstrel::kVersionMinor)
        .arg(classOstrel::kVersionRevision);
}

}  // namespace

QString Connect::HelperProgId() { return Com::OstrelProgId(QStringLiteral("OstHelper")); }

QString Connect::HelperFileName() { return QStringLiteral("libosthelper.so"); }

QString Connect::RegistrationToolName() { return QStringLiteral("ostrel-regsvr"); }

// Turns a profile name into a single folder name, so that it adds exactly one level to the data
// path. Separators and control characters become underscores, and so does each pair of dots:
// "../Work" turns into ".._Work" and then "__Work".
QString Connect::SafeFolderName(const QString& profileName)
{
    QString name;
    for (const QChar c : profileName)
        name += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) ? QLatin1Char('_') : c;
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("_"));
    // Trimming comes before the test, so that a name such as " . " is seen as a lone dot and
    // becomes "_" too. The result is never empty.
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String("."))
        name = QStringLiteral("_");
    return name;
}

// ---- Creation and end ----

Connect::Connect() : Connect(std::make_unique<ProgramServices>()) {}

// Takes ownership of the services. Null is replaced by a plain ConnectServices, so the other
// methods use m_services without a check.
Connect::Connect(std::unique_ptr<ConnectServices> services)
    : m_services(services ? std::move(services) : std::make_unique<ConnectServices>())
{
    // This flag is program-wide and may still be set from the shut-down of an earlier Connect
    // object.
    gShuttingDown = false;
    m_initialised = false;
    m_fatal = false;

    m_log = std::make_unique<clsLogFile>();
    // gLog only borrows the log; m_log owns it, and the destructor takes the pointer back.
    gLog = m_log.get();
    {
        // A log folder that cannot be made (the data folder is a file, or not writable) would lose
        // every line: the start stops here and says why.
        Err::Attempt setUp;
        m_log->setLogNetworkName(false);
        const QString folder = GetAppDataFolder();
        // Raised only when nothing has failed yet, so that an earlier and more exact error is the
        // one shown to the user.
        if (!QFileInfo(folder).isDir() && setUp.Succeeded())
            Err::Raise(Err::PathNotFound, QStringLiteral("The folder %1 cannot be made").arg(folder));
        m_log->setPath(folder);
        m_log->setMaxFileSize(1048576);
        if (setUp.Failed()) {
            MsgBox(setUp.Current().description, vbOKOnly | vbExclamation,
                   QStringLiteral("Fatal Error initialising log-file"));
            // Construction still completes; InitialiseEngines and the log-on step read this flag
            // and stop there.
            m_fatal = true;
        }
    }
    // "Unknown" marks a profile name not found yet. The start-up, log-on and data path steps
    // compare against this text and ask again while it stands.
    gProfileName = QStringLiteral("Unknown");
    LogLine(QStringLiteral("Connect->Initialise: version ") + versionText(), 0);
}

Connect::~Connect()
{
    Err::Attempt guard;
    m_services->CancelArchive();
    // Unhooks the client first, so that no event arrives while the objects below are being
    // released.
    setApplication(nullptr);
    // The program-wide objects go with the add-in: an engine the client never quit stops here
    // (its Quit runs once), so that nothing it holds is left unsaved.
    if (m_services->EngineExists())
        m_services->QuitEngine();
    ReleaseObjects();
    // Written after everything else is released, since the engine's quit may still write to the
    // log.
    LogLine(m_fatal ? QStringLiteral("Ostrel terminated with fatal error condition.") : QStringLiteral("Ostrel terminated."),
            0);
    // Another Connect may have put its own log here in the meantime; only our own pointer is
    // cleared.
    if (gLog == m_log.get())
        gLog = nullptr;
    m_log.reset();
}

// The program-wide objects the add-in and the engine made (archive, auto-reply, toolbar, icons).
void Connect::ReleaseObjects()
{
    gArchive.reset();
    gAutoReply.reset();
    gOutlookUI.reset();
    ReleaseOutlookIcons();
}

// Moves the event hooks to another application; null only unhooks. The old connections go first,
// so passing the same application twice does not make its events arrive twice.
void Connect::setApplication(Outlook::Application* application)
{
    if (m_oOL)
        disconnect(m_oOL, nullptr, this, nullptr);
    m_oOL = application;
    if (!application)
        return;
    connect(application, &Outlook::Application::MAPILogonComplete, this, &Connect::ooL_MAPILogonComplete);
    connect(application, &Outlook::Application::Quit, this, &Connect::ooL_Quit);
    connect(application, &Outlook::Application::Startup, this, &Connect::ooL_Startup);
    connect(application, &Outlook::Application::ItemContextMenuDisplay, this, &Connect::ooL_ItemContextMenuDisplay);
}

// ---- The add-in interface ----

void Connect::OnConnection(QObject* Application, int32_t ConnectMode, QObject* AddInInst, QVariantList& custom)
{
    // The cast gives null for a null object as well as for one of another class. Raise records the
    // error and returns, so it can be logged on the next line.
    auto* app = qobject_cast<Outlook::Application*>(Application);
    if (!app) {
        Err::Raise(Err::TypeMismatch, QStringLiteral("The object is not the mail client's Application"));
        LogPendingError(QStringLiteral("Connect->OnConnection"));
    } else {
        setApplication(app);
        gOutlook = app;
        LogLine(QStringLiteral("Connect->OnConnection: global hook set"), 4);
    }
    // A client that was already running when the add-in was loaded sends no OnStartupComplete, so
    // both start steps run here.
    if (ConnectMode == Com::ext_cm_AfterStartup) {
        InitialiseEngines();
        ooL_MAPILogonComplete();
    }
}

void Connect::OnStartupComplete(QVariantList& custom)
{
    // This must come before the log-on step, which returns at once when there is no engine.
    InitialiseEngines();
    ooL_MAPILogonComplete();
}

void Connect::OnAddInsUpdate(QVariantList& custom) {}

// Stops the background work only. The engine stays until ooL_Quit or the destructor quits it.
void Connect::OnBeginShutdown(QVariantList& custom)
{
    Err::Attempt guard;
    LogLine(QStringLiteral("OnBeginShutdown received"), 4);
    m_services->CancelArchive();
    m_services->StopMailTimer();
    gShuttingDown = true;
}

// Repeats the stops of OnBeginShutdown, because an add-in can be disconnected without the client
// shutting down.
void Connect::OnDisconnection(int32_t RemoveMode, QVariantList& custom)
{
    Err::Attempt guard;
    gShuttingDown = true;
    m_services->CancelArchive();
    m_services->StopMailTimer();
}

// ---- Start-up ----

void Connect::InitialiseEngines()
{
    ConnectServices& env = *m_services;
    ShowSplash();
    ShowSplashStatus(QStringLiteral("Checking helper library..."));

    // Assumed until RegisterOstHelper finds otherwise and the user chooses to go on without the
    // helper.
    gHelperAvailable = true;
    bool usable = false;
    {
        Err::Attempt probe;  // a helper that cannot be reached is registered
        usable = env.ProbeHelper();
    }
    if (!usable) {
        // The registration's answer stops the start; it never lifts a stop the log set up
        // already asked for.
        if (!RegisterOstHelper())
            m_fatal = true;
    }
    // Set by the log set-up or by a refused registration. Either way no archive and no engine are
    // made, so there is nothing for the log-on step to start.
    if (m_fatal) {
        HideSplash();
        return;
    }

    ShowSplashStatus(QStringLiteral("Initialising Archive function..."));
    env.CreateArchive();
    ShowSplashStatus(QStringLiteral("Initialising main engine..."));
    env.CreateOutlookIcons();
    env.CreateEngine();
    // An error left by the steps above is logged but does not set m_fatal; whether an engine
    // exists is checked again at log-on.
    LogPendingError(QStringLiteral("Connect->InitialiseEngines"));
    LogLine(QStringLiteral("Outlook Ostrel v") + versionText() + QStringLiteral(" starting up"), 0);
    HideSplash();
}

// True lets the start go on, with gHelperAvailable telling whether the helper can be used. False
// makes InitialiseEngines set m_fatal.
bool Connect::RegisterOstHelper()
{
    ConnectServices& env = *m_services;
    const QString folder = env.AddinFolder();
    const QString tool = folder + QLatin1Char('/') + RegistrationToolName();
    ShowSplashStatus(QStringLiteral("Checking for Microsoft .NET 2.0"));

    // Without the tool no registration is tried: the user decides between stopping and going on
    // without the helper.
    if (!QFileInfo::exists(tool)) {
        const int answer = MsgBox(QStringLiteral("Microsoft .Net Framework 2.0 not found.\r\n\r\n"
                                                 "Please download and install - it is required for some Ostrel "
                                                 "functionality.\r\n\r\nContinue anyway?"),
                                  vbYesNo | vbExclamation, QStringLiteral("Ostrel Error"));
        if (answer != vbYes)
            return false;
        LogLine(QStringLiteral(".Net check failed - loading anyway with limited functionality"), 0);
        gHelperAvailable = false;
        return true;
    }

    ShowSplashStatus(QStringLiteral("Registering .Net assembly..."));
    LogLine(QStringLiteral("Attempting to register OstHelper"), 0);
    const QString helper = folder + QLatin1Char('/') + HelperFileName();
    // Unlike a missing tool, a missing helper file ends the start without a question.
    if (!QFileInfo::exists(helper)) {
        LogLine(QStringLiteral("OstHelper.dll not found in ") + folder, 0);
        Err::Clear();
        return false;
    }

    // The tool is run directly with its argument list; no command line is ever put together.
    const QStringList arguments{helper};
    LogLine(QStringLiteral("Processing: ") + tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')), 0);
    // The general error is raised only when RunTool left none of its own, so that a more exact one
    // is not overwritten.
    if (!env.RunTool(tool, arguments) && !Err::Failed())
        Err::Raise(Err::FileNotFound, QStringLiteral("The registration tool could not be run: ") + tool);
    LogPendingError(QStringLiteral("RegisterOstHelper"));

    // A failed run of the tool does not end the method; this second probe alone decides whether
    // the helper counts as usable.
    bool usable = false;
    {
        Err::Attempt probe;  // a helper still out of reach lets the user choose
        usable = env.ProbeHelper();
    }
    if (!usable) {
        const int answer = MsgBox(QStringLiteral("Registration of .Net helper failed.\r\n\r\n\r\nContinue anyway?"),
                                  vbYesNo | vbExclamation, QStringLiteral("Ostrel Error"));
        if (answer != vbYes)
            return false;
        LogLine(QStringLiteral("Failed to load helper library - loading anyway with limited functionality"), 0);
        gHelperAvailable = false;
        return true;
    }
    return true;
}

// Reached from the client's log-on event, from OnStartupComplete and from a late OnConnection. The
// first run that gets to the end sets m_initialised, and later ones return at once.
void Connect::ooL_MAPILogonComplete()
{
    Err::Attempt guard;
    ConnectServices& env = *m_services;
    // The splash lets events run while it paints, so the client's own log-on event can arrive in
    // the middle of this step: it finds the step under way and leaves it alone.
    if (m_initialised || m_fatal || m_inLogon || !env.EngineExists())
        return;
    m_inLogon = true;
    // Clears the mark on every way out, early returns included; left set, it would block each
    // later log-on.
    const auto done = qScopeGuard([this] { m_inLogon = false; });
    ShowSplash();
    if (gProfileName == QLatin1String("Unknown"))
        gProfileName = GetProfileName();
    LogLine(QStringLiteral("Connect->MAPILogonComplete: Outlook Profile = ") + gProfileName, 0);
    // Neither m_fatal nor m_initialised is set here, so a later log-on event tries again.
    if (gProfileName == QLatin1String("Unknown")) {
        LogLine(QStringLiteral("Connect->MAPILogonComplete: couldn't determine Outlook profile"), 0);
        ShowSplashStatus(QStringLiteral("Critical error - no Outlook profile"));
        // Blocks the thread for two seconds so that the splash text can be read before it is
        // hidden.
        QThread::msleep(2000);
        HideSplash();
        return;
    }
    // Must come before the engine's start, which takes its data file location from gDataPath when
    // profile support is on.
    SetDataPath();
    {
        Err::Attempt engineStart;
        env.StartEngine(gLog);
        if (engineStart.Failed()) {
            // The engine told the user why; the client learns that the add-in could not start.
            LogPendingError(QStringLiteral("Connect->MAPILogonComplete"));
            // Keeps later log-on events from starting the failed engine again.
            m_fatal = true;
            HideSplash();
            return;
        }
    }
    // Null when OnConnection was given no usable application. The engine then runs without the
    // folder items and the toolbar's explorer.
    if (m_oOL) {
        Outlook::NameSpacePtr session = m_oOL->Session();
        if (session) {
            // The item collections are kept in members until ooL_Quit releases them.
            if (Outlook::MAPIFolderPtr inbox = session->GetDefaultFolder(Outlook::olFolderInbox))
                m_inboxItems = inbox->Items();
            if (Outlook::MAPIFolderPtr sent = session->GetDefaultFolder(Outlook::olFolderSentMail))
                m_sentItems = sent->Items();
        }
        env.SetToolbarExplorer(m_oOL->ActiveExplorer());
    }
    HideSplash();
    LogLine(QStringLiteral("Connect->MAPILogonComplete: initialisation finished"), 0);
    m_initialised = true;
}

// Gives "Unknown" whenever the name cannot be had: no application, no session, an error on the way
// or an empty name. Callers need to test for that text only.
QString Connect::GetProfileName()
{
    Err::Attempt guard;
    QString answer = QStringLiteral("Unknown");
    ConnectServices& env = *m_services;
    if (gOutlook) {
        Outlook::NameSpacePtr session = gOutlook->GetNamespace(QStringLiteral("MAPI"));
        if (session && !guard.Failed()) {
            const QString name = env.SessionProfileName(session);
            if (!guard.Failed() && !name.isEmpty())
                answer = name;
        }
    }
    return answer;
}

// Sets gDataPath, makes the folder and moves the log there. A profile named "Work" gives
// Ostrel/Work below the application data folder; without a known name it is Ostrel itself.
void Connect::SetDataPath()
{
    Err::Attempt guard;
    if (gProfileName == QLatin1String("Unknown"))
        gProfileName = GetProfileName();
    const QString appData = Win::AppDataFolder();
    if (gProfileName != QLatin1String("Unknown"))
        gDataPath = appData + QStringLiteral("/Ostrel/") + SafeFolderName(gProfileName);
    else
        gDataPath = appData + QStringLiteral("/Ostrel");
    EnsureFolderExists(gDataPath);
    // Written before the path changes, so the line that names the new place stands in the old log.
    LogLine(QStringLiteral("Changing log path to: ") + gDataPath, 0);
    if (gLog)
        gLog->setPath(gDataPath);
}

// Only looks the profile name up early. If that fails the name stays "Unknown" and the log-on step
// asks again.
void Connect::ooL_Startup()
{
    if (!m_fatal && gProfileName == QLatin1String("Unknown"))
        gProfileName = GetProfileName();
}

// ---- Shut-down ----

void Connect::ooL_Quit()
{
    Err::Attempt guard;
    ConnectServices& env = *m_services;
    env.CancelArchive();
    gShuttingDown = true;
    // The timer is stopped before the engine quits, so that no tick starts work on an engine that
    // is going down.
    env.StopMailTimer();
    // The client's item collections are let go while its application is still hooked, ahead of the
    // engine.
    m_inboxItems.reset();
    m_sentItems.reset();
    env.QuitEngine();
    // Drops the application, so the destructor finds no connections left to undo.
    setApplication(nullptr);
    LogLine(QStringLiteral("Ostrel completed disconnection from Outlook."), 0);
}

// ---- Published members ----

void Connect::options()
{
    Err::Attempt guard;
    // Without an engine (a start that stopped) there is nothing to show.
    ConnectServices& env = *m_services;
    if (env.EngineExists())
        env.ShowOptions();
}

bool Connect::IsIdle() const
{
    return PipelineIdle();
}

QVariantMap Connect::Progress() const
{
    int32_t waiting = 0;
    int32_t filed = 0;
    int32_t notFiled = 0;
    PipelineProgress(&waiting, &filed, &notFiled);
    QString why;
    // This call also fills in the reason, so it has to run before the map below copies the text.
    const int32_t notWritten = PipelineFilingsNotWritten(&why);
    // Without an engine, switchedOff is false and settingsNotSaved is empty, so the map has the
    // same keys in every state.
    return {{QStringLiteral("waiting"), waiting},
            {QStringLiteral("filed"), filed},
            {QStringLiteral("notFiled"), notFiled},
            {QStringLiteral("notWritten"), notWritten},
            {QStringLiteral("notWrittenWhy"), why},
            {QStringLiteral("switchedOff"), gEngine && !gEngine->enabled()},
            {QStringLiteral("settingsNotSaved"), gEngine ? gEngine->SettingsNotSaved() : QStringList()}};
}

QStringList Connect::StartWarnings() const { return gEngine ? gEngine->StartWarnings() : QStringList(); }

// Lists the folders the program writes to, as absolute paths: the rules, the log while logging is
// on, and the registry's files once their folder exists.
QStringList Connect::DataFolders() const
{
    QStringList folders;
    if (gEngine && !gEngine->RulesLocation().isEmpty())
        folders << QFileInfo(gEngine->RulesLocation()).absoluteFilePath();
    if (gLog && gLog->LoggingEnabled() && !gLog->path().isEmpty())
        folders << QFileInfo(gLog->path()).absoluteFilePath();
    // The settings the options window applies go to the registry's files; the folder is made with
    // the first of them.
    const QFileInfo registry(QFileInfo(Registry::FilePath(Registry::HKEY_CURRENT_USER)).absolutePath());
    if (registry.isDir())
        folders << registry.absoluteFilePath();
    // With profile support on, rules and log normally share one folder. The absolute form of the
    // paths lets the two entries match.
    folders.removeDuplicates();
    return folders;
}

void Connect::ooL_ItemContextMenuDisplay(Outlook::CommandBarPtr CommandBar, Outlook::SelectionPtr Selection)
{
    // One entry per display of the menu, for one selected item only.
    Err::Attempt guard;
    // A missing selection is not dropped silently: the error raised here is shown in the box at
    // the end.
    if (!Selection) {
        Err::Raise(Err::ObjectVariableNotSet);
    } else if (Selection->Count() > 1) {
        return;
    } else {
        // The count runs from 1 to 101 and starts over: at 100 it still goes up to 101, which is
        // out of range at the next display and gives 1 again.
        if (m_contextMenuCounter >= 1 && m_contextMenuCounter <= 100)
            ++m_contextMenuCounter;
        else
            m_contextMenuCounter = 1;
        Outlook::CommandBarControlsPtr controls = CommandBar ? CommandBar->Controls() : nullptr;
        // Raised only when reading the controls left no error, so that the first cause is the one
        // reported.
        if (!controls && !guard.Failed())
            Err::Raise(Err::ObjectVariableNotSet);
        Outlook::CommandBarControlPtr entry = controls ? controls->Add(Outlook::msoControlButton) : nullptr;
        if (entry) {
            entry->SetCaption(QStringLiteral("Displayed %1 times").arg(m_contextMenuCounter));
            entry->SetEnabled(false);
            entry->SetBeginGroup(true);
        }
    }
    // Errors of this handler go to a message box with number and description, not to the log.
    if (guard.Failed()) {
        const Err::Record error = guard.Take();
        MsgBox(QStringLiteral("%1 - %2").arg(error.number).arg(error.description), vbOKOnly | vbCritical,
               QStringLiteral("Application_ItemContextMenuDisplay"));
    }
}
