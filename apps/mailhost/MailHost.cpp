#include "MailHost.h"

#include "ExplorerWindow.h"
#include "MailStore.h"
#include "ProfileLock.h"
#include "StopSignals.h"
#include "platform/com/AddinDiscovery.h"
#include "platform/com/AddinInterface.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/registry/Registry.h"
#include "platform/win/Modal.h"
#include "platform/win/Shell.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QStatusBar>
#include <QJsonArray>
#include <QLockFile>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// The add-in library built beside the client.
const char* const kBuiltAddin = "libostrel_addin.so";
// Ticks of 500 ms without any change, and with every add-in idle, before an unattended run ends.
// An add-in that reports its idleness has looked at every change by then.
constexpr int kQuietTicks = 2;
// An unattended run that never settles ends after this many ticks (10 minutes).
constexpr int kMaxTicks = 1200;
// Polls of 250 ms for the add-ins to be ready for mail (30 seconds).
constexpr int kMaxReadyPolls = 120;
// The exit status of a run that went through but left some of the mail given undelivered.
constexpr int kSomeMailNotDelivered = 3;
// Mail is delivered a slice of this many milliseconds at a time, the client's events (its window,
// the add-ins' timers) running between slices, so that a large delivery never freezes the client.
constexpr int kDeliverySliceMilliseconds = 50;
// The exit status of a run one of whose --select, --click or --enter found nothing to act on (or
// a control that is hidden or disabled).
constexpr int kActionNotDone = 4;
// The exit status of a run whose screenshot could not be written.
constexpr int kScreenshotNotWritten = 5;
// The exit status of a run whose add-in started with a problem it reported (rules not converted).
constexpr int kAddinWarned = 6;

// The client's class, registered machine-wide with the path of its program, as add-ins read it to
// find the client's folder (and its icon library beside it).
const QString kClientClass = QStringLiteral("Software\\Classes\\outlook.application\\CLSID");
const QString kClientClassId = QStringLiteral("{5E4C0F3A-7D21-4B9E-9A53-0C2F6B1D8E47}");

void registerClientClass()
{
    using namespace Registry;
    const QString server = QStringLiteral("Software\\Classes\\CLSID\\") + kClientClassId + QStringLiteral("\\LocalServer32");
    const QString program = QCoreApplication::applicationFilePath();
    if (ReadString(HKEY_LOCAL_MACHINE, kClientClass, QString()) != kClientClassId)
        WriteString(HKEY_LOCAL_MACHINE, kClientClass, QString(), kClientClassId);
    if (ReadString(HKEY_LOCAL_MACHINE, server, QString()) != program)
        WriteString(HKEY_LOCAL_MACHINE, server, QString(), program);
}

}  // namespace

MailHost::MailHost(const Options& options) : m_options(options) {}

MailHost::~MailHost() = default;

void MailHost::say(const QString& text)
{
    std::fprintf(stderr, "mailhost: %s\n", qPrintable(text));
    std::fflush(stderr);
}

int MailHost::run()
{
    // The profile is this client's until the run ends, however it ends.
    const auto unlock = qScopeGuard([this] { m_profileLock.reset(); });
    m_stop = std::make_unique<StopSignals>();
    connect(m_stop.get(), &StopSignals::stopRequested, this, &MailHost::stopRequested);
    // However early a stop ends the run, the mail it kept out is named.
    const auto namePathsNotReached = qScopeGuard([this] {
        if (stopping())
            reportPathsNotReached();
    });
    if (m_options.headless) {
        // Nobody is there to answer: every box gets its default button, and the log says so.
        Win::SetModalAnswerer(Win::DefaultButtonAnswerer([](const Win::ModalRequest& q, const Win::ModalAnswer& a) {
            say(QStringLiteral("answered ") + Win::DescribeModal(q, &a));
        }));
        // Nor is a browser: pages the add-in opens are named instead.
        Win::SetShellHandler([](const Win::ShellRequest& request) {
            say(QStringLiteral("not opened headless (%1): %2").arg(request.verb, request.target));
            return false;
        });
    }
    registerClientClass();
    if (!openProfile() || !settleOwnAddresses())
        return 1;
    for (const QString& file : m_options.clientRules) {
        QString why;
        const int added = MailStore::ImportClientRules(m_ns, file, &why);
        if (added < 0) {
            say(QStringLiteral("cannot add the client rules of %1: %2").arg(file, why));
            return 1;
        }
        say(QStringLiteral("%1 client rule(s) added from %2").arg(added).arg(file));
    }
    for (const QString& path : m_options.createFolders) {
        QString why;
        if (!MailStore::MakeFolder(m_ns, path, &why)) {
            say(QStringLiteral("cannot make the folder \"%1\": %2").arg(path, why));
            return 1;
        }
    }

    {
        Err::Attempt attempt;  // an Inbox that cannot be shown leaves the explorer empty
        m_explorer = m_app->AddExplorer(m_ns->GetDefaultFolder(Outlook::olFolderInbox));
    }
    m_window = std::make_unique<ExplorerWindow>(m_app.get(), m_ns, m_explorer);
    connect(m_window.get(), &ExplorerWindow::deliverRequested, this, &MailHost::deliverFromDialog);
    if (!m_options.headless)
        m_window->show();

    if (!loadAddins())
        return 1;
    startAddins();
    for (Addin& a : m_addins) {
        if (addinFailed(a.object.get())) {
            say(QStringLiteral("the add-in %1 could not start; the client quits").arg(a.progId));
            quitAddins();
            return 1;
        }
    }
    if (!addinFoldersWritable()) {
        quitAddins();
        return 1;
    }
    reportStartWarnings();
    reportSwitchedOff(addinProgress());
    addAddinCommands();
    m_window->fitToolBars();
    if (m_options.junkCheck)
        callAddins("SetSpamEngineEnabled(bool)", {*m_options.junkCheck});
    // Mail comes in once the add-ins are ready for it: an add-in that starts watching a folder
    // takes the mail already there as old.
    waitUntilAddinsIdle();
    deliverMail();
    // The run's time counts from here; when it is over, it ends as a stop does, dialogs and all.
    if (m_options.runSeconds >= 0)
        QTimer::singleShot(m_options.runSeconds * 1000, this, &MailHost::endRun);
    if (!m_options.actions.isEmpty() && !stopping()) {
        waitUntilAddinsIdle();
        runActions();
    }
    if (!stopping())
        runLoop();
    reportNotWritten();
    // The add-ins' controls are theirs while they are connected: they are read before they go.
    const QStringList explorerLines = m_options.dumpJson ? explorerJson() : QStringList();
    quitAddins();

    bool screenshotLost = false;
    if (m_options.screenshot) {
        m_window->refresh();
        if (!m_window->grab().save(m_options.screenshotPath, "PNG")) {
            say(QStringLiteral("the screenshot could not be written to %1").arg(m_options.screenshotPath));
            screenshotLost = true;
        }
    }
    m_window.reset();
    if (m_options.dumpJson) {
        for (const QString& line : explorerLines + MailStore::DumpJson(m_ns))
            std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
    if (m_options.summary) {
        for (const QString& line : MailStore::Summary(m_ns))
            std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
    m_explorer.reset();
    m_ns.reset();
    m_app.reset();
    if (stopping())
        return m_stop->exitStatus();
    if (screenshotLost)
        return kScreenshotNotWritten;
    if (m_addinWarned)
        return kAddinWarned;
    if (m_undelivered) {
        say(QStringLiteral("some of the mail given was not delivered"));
        return kSomeMailNotDelivered;
    }
    if (m_notFiled)
        return kSomeMailNotDelivered;
    return m_actionFailed ? kActionNotDone : 0;
}

bool MailHost::lockProfile()
{
    // A name the object model refuses is left to it to say so.
    const QString name = m_options.profile;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return true;
    const QString folder = Outlook::Application::ProfilesFolder();
    QDir().mkpath(folder);
    m_profileLock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    // Held for the whole run: only a client that is gone leaves a stale lock, whatever its age.
    m_profileLock->setStaleLockTime(0);
    if (m_profileLock->tryLock(0))
        return true;
    qint64 pid = 0;
    QString host, program;
    const bool named = m_profileLock->getLockInfo(&pid, &host, &program);
    if (m_profileLock->error() == QLockFile::LockFailedError && !named && RemoveLockOfNoOne(m_profileLock->fileName())
        && m_profileLock->tryLock(0))
        return true;
    if (m_profileLock->error() == QLockFile::LockFailedError && named)
        say(QStringLiteral("the profile \"%1\" is in use by another mail client: %2, process %3 on %4; this one quits "
                           "and changes nothing")
                .arg(name, program.isEmpty() ? QStringLiteral("a program") : program)
                .arg(pid)
                .arg(host));
    else
        say(QStringLiteral("the profile \"%1\" cannot be locked for this client (%2); it quits and changes nothing")
                .arg(name, m_profileLock->fileName()));
    m_profileLock.reset();
    return false;
}

bool MailHost::openProfile()
{
    if (!lockProfile())
        return false;
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    m_app = Outlook::Application::Open(m_options.profile);
    if (!m_app) {
        say(QStringLiteral("cannot open the profile \"%1\": %2").arg(m_options.profile, attempt.Current().description));
        return false;
    }
    m_ns = m_app->GetNamespace(QStringLiteral("MAPI"));
    if (!m_ns) {
        say(QStringLiteral("the profile \"%1\" has no mail session: %2").arg(m_options.profile, attempt.Current().description));
        return false;
    }
    // A store of the profile that did not open (damaged, missing) would leave its folders out, and
    // the mail the rules move there in the Inbox: the client says so and runs nothing, as it does
    // for the default store.
    if (const QStringList notOpened = m_ns->StoresNotOpened(); !notOpened.isEmpty()) {
        say(QStringLiteral("cannot open the profile \"%1\": %2 The client quits and changes nothing.")
                .arg(m_options.profile, notOpened.join(QLatin1Char(' '))));
        return false;
    }
    return true;
}

bool MailHost::IsMailAddress(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s<>()\\[\\],;:\"]+@[^@\\s<>()\\[\\],;:\"]+\\.[^@\\s<>()\\[\\],;:\"]+$"));
    return address.match(text).hasMatch();
}

bool MailHost::settleOwnAddresses()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    if (!m_options.addresses.isEmpty()) {
        const Outlook::RecipientPtr user = m_ns->CurrentUser();
        m_ns->SetCurrentUser(user ? user->Name() : m_options.profile, m_options.addresses);
        if (attempt.Failed()) {
            say(QStringLiteral("cannot keep the addresses of the profile \"%1\": %2")
                    .arg(m_options.profile, attempt.Current().description));
            return false;
        }
    }
    if (m_ns->AccountAddresses().isEmpty())
        say(QStringLiteral("the profile \"%1\" has no address of its own (give one with --address): no auto-reply is sent")
                .arg(m_options.profile));
    return true;
}

MailHost::Registration MailHost::registerBuiltAddin()
{
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLatin1(kBuiltAddin);
    if (!QFileInfo::exists(path))
        return Registration::NoAddinBuilt;
    QString why;
    if (Com::RegisterServerLibrary(path, false, &why) != Com::S_OK) {
        // Mail delivered without the add-in would never be filed: its first look at a folder takes
        // the mail there as old.
        say(QStringLiteral("cannot register the add-in %1: %2; the client quits and delivers nothing").arg(path, why));
        return Registration::Failed;
    }
    say(QStringLiteral("registered the add-in %1").arg(path));
    return Registration::Registered;
}

bool MailHost::loadAddins()
{
    bool readable = true;
    QList<Com::AddinEntry> entries;
    {
        // A damaged registry file is read as far as it goes; only one that cannot be read stops us.
        Err::Attempt attempt;
        entries = Com::RegisteredAddins(QStringLiteral("Outlook"), &readable);
        if (!readable) {
            say(QStringLiteral("the registry cannot be read (%1); the client quits and changes nothing")
                    .arg(attempt.Current().description));
            return false;
        }
        if (attempt.Failed())
            say(QStringLiteral("warning: %1").arg(attempt.Current().description));
    }
    // No add-in, or only entries that a damaged registry left without their load setting or
    // library: the add-in built beside the client is registered (again).
    const bool registered =
        std::any_of(entries.cbegin(), entries.cend(), [](const Com::AddinEntry& e) { return e.complete(); });
    if (!registered) {
        switch (registerBuiltAddin()) {
        case Registration::Failed:
            return false;
        case Registration::Registered:
            entries = Com::RegisteredAddins(QStringLiteral("Outlook"));
            break;
        case Registration::NoAddinBuilt:
            break;
        }
    }
    for (const Com::AddinEntry& entry : entries) {
        if (!entry.loadAtStartup())
            continue;
        Addin addin;
        addin.progId = entry.progId;
        Err::Attempt attempt;
        addin.object = Com::CreateObject(entry.progId);
        if (!addin.object) {
            say(QStringLiteral("the add-in %1 (%2) cannot be loaded: %3")
                    .arg(entry.progId, entry.libraryPath.isEmpty() ? QStringLiteral("no library registered") : entry.libraryPath,
                         attempt.Current().description));
            return false;
        }
        addin.extensibility = qobject_cast<Com::IDTExtensibility2*>(addin.object.get());
        if (!addin.extensibility) {
            say(QStringLiteral("the add-in %1 does not offer the add-in interface").arg(entry.progId));
            return false;
        }
        say(QStringLiteral("loaded the add-in %1 \"%2\" from %3").arg(entry.progId, entry.description, entry.libraryPath));
        m_addins.push_back(std::move(addin));
    }
    if (m_addins.empty())
        say(QStringLiteral("no add-in is registered; the client runs without one"));
    return true;
}

void MailHost::startAddins()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    QVariantList custom;
    for (Addin& a : m_addins)
        a.extensibility->OnConnection(m_app.get(), Com::ext_cm_Startup, nullptr, custom);
    m_app->RaiseStartup();
    for (Addin& a : m_addins)
        a.extensibility->OnStartupComplete(custom);
    m_app->RaiseMAPILogonComplete();
}

bool MailHost::addinFailed(QObject* addin) const
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    if (addin->metaObject()->indexOfMethod("IsFatal()") < 0)
        return false;
    const bool fatal = Com::CallByName(addin, "IsFatal").toBool();
    return fatal;
}

void MailHost::reportStartWarnings()
{
    for (Addin& a : m_addins) {
        if (a.object->metaObject()->indexOfMethod("StartWarnings()") < 0)
            continue;
        Err::Attempt attempt;  // starts clean, passes none of its failures on
        for (const QString& warning : Com::CallByName(a.object.get(), "StartWarnings").toStringList()) {
            say(QStringLiteral("warning from the add-in %1: %2").arg(a.progId, warning));
            m_addinWarned = true;
        }
    }
}

bool MailHost::addinFoldersWritable()
{
    for (Addin& a : m_addins) {
        if (a.object->metaObject()->indexOfMethod("DataFolders()") < 0)
            continue;
        Err::Attempt attempt;  // starts clean, passes none of its failures on
        for (const QString& folder : Com::CallByName(a.object.get(), "DataFolders").toStringList()) {
            // Writing is tried, not read off the permissions, which say nothing of a read-only
            // file system (or of what root may do).
            QTemporaryFile probe(folder + QStringLiteral("/.mailhost-write-check-XXXXXX"));
            if (!probe.open()) {
                say(QStringLiteral("the add-in %1 cannot write to its folder %2 (%3): its log, rules and settings would "
                                   "not be kept; the client quits and delivers nothing")
                        .arg(a.progId, folder, probe.errorString()));
                return false;
            }
        }
    }
    return true;
}

void MailHost::callAddins(const char* signature, const QVariantList& arguments)
{
    const QByteArray name = QByteArray(signature).left(QByteArray(signature).indexOf('('));
    for (Addin& a : m_addins) {
        if (a.object->metaObject()->indexOfMethod(signature) < 0)
            continue;
        Err::Attempt attempt;
        Com::CallByName(a.object.get(), name.constData(), arguments);
        if (attempt.Failed())
            say(QStringLiteral("%1 of %2: %3").arg(QString::fromLatin1(name), a.progId, attempt.Current().description));
    }
}

void MailHost::addAddinCommands()
{
    struct Command
    {
        const char* menu;
        const char* caption;
        const char* method;
    };
    // The add-in's own toolbar and menu offer its other commands.
    static const Command commands[] = {
        {"&Junk E-mail", "Spam Message &Headers...", "EditSpamHeaders()"},
        {"&Junk E-mail", "&Mark Likely Spam", "MarkLikelySpam()"},
        {"Mail &Tools", "Auto&reply Templates...", "ManageAutoreplyTemplates()"},
    };
    Err::Attempt attempt;  // a client without command bars offers no commands
    const Outlook::CommandBarsPtr bars = m_explorer ? m_explorer->CommandBars() : nullptr;
    const Outlook::CommandBarPtr menuBar = bars ? bars->Item(QStringLiteral("Menu Bar")) : nullptr;
    if (!menuBar)
        return;
    for (const Command& c : commands) {
        const bool offered = std::any_of(m_addins.begin(), m_addins.end(), [&](const Addin& a) {
            return a.object->metaObject()->indexOfMethod(c.method) >= 0;
        });
        if (!offered)
            continue;
        const QString menuCaption = QString::fromLatin1(c.menu);
        Outlook::CommandBarControlsPtr& menu = m_addinMenus[menuCaption];
        if (!menu) {
            // Before the Help menu.
            const Outlook::CommandBarPopupPtr popup = menuBar->Controls()->AddPopup(menuBar->Controls()->Count());
            popup->SetCaption(menuCaption);
            menu = popup->Controls();
        }
        const Outlook::CommandBarButtonPtr button = menu->AddButton();
        button->SetCaption(QString::fromLatin1(c.caption));
        const char* method = c.method;
        connect(button.get(), &Outlook::CommandBarButton::Click, this,
                [this, method](Outlook::CommandBarButtonPtr, bool&) { callAddins(method); });
    }
}

bool MailHost::stopping() const { return m_stop && m_stop->received() != 0; }

void MailHost::stopRequested(int signalNumber)
{
    say(QStringLiteral("%1 received; quitting").arg(signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM")));
    closeDialogsAndWindow();
}

void MailHost::endRun()
{
    if (m_runOver)
        return;
    m_runOver = true;
    closeDialogsAndWindow();
    emit runOver();
}

void MailHost::closeDialogsAndWindow()
{
    // Dialogs open now are cancelled as a user would, the innermost first.
    Win::CancelDialogsForStop();
    // The window's close ends the run; the loops that wait end on the signal themselves.
    if (m_window && m_window->isVisible())
        m_window->close();
}

void MailHost::deliverMail()
{
    if (m_delivering)
        return;
    m_delivering = true;
    const auto done = qScopeGuard([this] { m_delivering = false; });
    const QStringList paths = m_options.deliver;
    m_pathsReached = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        if (stopping()) {
            reportPathsNotReached();
            return;
        }
        m_pathsReached = i + 1;
        const QFileInfo info(path);
        if (!info.exists()) {
            say(QStringLiteral("nothing to deliver at %1: no such file or folder").arg(path));
            m_undelivered = true;
            continue;
        }
        // A FIFO, socket or device would be read until a writer closes it, perhaps never.
        if (!info.isFile() && !info.isDir()) {
            say(QStringLiteral("nothing to deliver at %1: not a regular file or folder").arg(path));
            m_undelivered = true;
            continue;
        }
        // The last failure of the delivery is the one named; none is left pending while events run.
        Err::Record failure;
        std::unique_ptr<Outlook::MailDelivery> delivery;
        {
            Err::Attempt attempt;
            delivery = m_ns->StartDelivery(path);
            if (attempt.Failed())
                failure = attempt.Take();
        }
        while (!delivery->Done() && !stopping()) {
            {
                Err::Attempt attempt;
                delivery->DeliverFor(kDeliverySliceMilliseconds);
                if (attempt.Failed())
                    failure = attempt.Take();
            }
            if (!delivery->Done())
                QCoreApplication::processEvents();
        }
        if (failure.number == 0 && !delivery->Done())
            failure.description = QStringLiteral("the client was told to stop");
        if (failure.number != 0 || !delivery->Done()) {
            say(QStringLiteral("warning: not all of %1 was delivered: %2").arg(path, failure.description));
            m_undelivered = true;
        }
        say(QStringLiteral("delivered %1 message(s) from %2 to the Inbox").arg(delivery->Delivered()).arg(path));
    }
}

void MailHost::reportPathsNotReached()
{
    const QStringList notReached = m_options.deliver.mid(m_pathsReached);
    for (const QString& path : notReached)
        say(QStringLiteral("warning: nothing of %1 was delivered: the client was told to stop").arg(path));
    if (!notReached.isEmpty())
        m_undelivered = true;
    m_pathsReached = m_options.deliver.size();
}

void MailHost::deliverFromDialog()
{
    // One delivery at a time: its slices let the window's commands run.
    if (m_delivering) {
        m_window->statusBar()->showMessage(QStringLiteral("Mail is being delivered; deliver more once it is in"));
        return;
    }
    Win::FileDialogRequest request;
    request.owner = m_window.get();
    request.title = QStringLiteral("Deliver mail");
    request.filters = {{QStringLiteral("Mail files"), QStringLiteral("*.eml;*.mbox;*.mbx")},
                       {QStringLiteral("All files"), QStringLiteral("*.*")}};
    request.flags = Win::OFN_FILEMUSTEXIST | Win::OFN_HIDEREADONLY;
    const QString path = Win::GetFileName(request);
    if (path.isEmpty())
        return;
    m_options.deliver = {path};
    deliverMail();
    m_window->refresh();
}

bool MailHost::addinsIdle()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    bool idle = true;
    for (Addin& a : m_addins) {
        if (a.object->metaObject()->indexOfMethod("IsIdle()") >= 0 && !Com::CallByName(a.object.get(), "IsIdle").toBool())
            idle = false;
    }
    return idle;
}

void MailHost::waitUntilAddinsIdle()
{
    if (m_addins.empty())
        return;
    QEventLoop loop;
    connect(m_stop.get(), &StopSignals::stopRequested, &loop, &QEventLoop::quit);
    connect(this, &MailHost::runOver, &loop, &QEventLoop::quit);
    QTimer poll;
    int polls = 0;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (addinsIdle() || ++polls >= kMaxReadyPolls)
            loop.quit();
    });
    poll.start(250);
    loop.exec();
    if (polls >= kMaxReadyPolls)
        say(QStringLiteral("the add-ins are still busy after %1 seconds; delivering anyway").arg(kMaxReadyPolls / 4));
}

void MailHost::tick()
{
    ++m_ticks;
    const QString print = MailStore::Fingerprint(m_ns);
    bool idle = print == m_lastFingerprint;
    m_lastFingerprint = print;
    if (!addinsIdle())
        idle = false;
    m_quietTicks = idle ? m_quietTicks + 1 : 0;
}

QList<QPair<QString, QVariantMap>> MailHost::addinProgress()
{
    QList<QPair<QString, QVariantMap>> all;
    for (Addin& a : m_addins) {
        if (a.object->metaObject()->indexOfMethod("Progress()") < 0)
            continue;
        Err::Attempt attempt;  // starts clean, passes none of its failures on
        all.append({a.progId, Com::CallByName(a.object.get(), "Progress").toMap()});
    }
    return all;
}

bool MailHost::progressCounts(Progress* counts)
{
    *counts = {};
    const QList<QPair<QString, QVariantMap>> progress = addinProgress();
    for (const auto& [progId, values] : progress) {
        counts->waiting += values.value(QStringLiteral("waiting")).toInt();
        counts->filed += values.value(QStringLiteral("filed")).toInt();
        counts->notFiled += values.value(QStringLiteral("notFiled")).toInt();
    }
    return !progress.isEmpty();
}

QString MailHost::progressLine(const Progress& counts)
{
    QString line = QStringLiteral("%1 message(s) waiting in the watched folders, %2 filed so far")
                       .arg(counts.waiting)
                       .arg(counts.filed);
    if (counts.notFiled > 0)
        line += QStringLiteral(", %1 could not be filed").arg(counts.notFiled);
    return line;
}

void MailHost::reportSwitchedOff(const QList<QPair<QString, QVariantMap>>& progress)
{
    for (const auto& [progId, values] : progress) {
        if (!values.value(QStringLiteral("switchedOff")).toBool() || m_switchedOffSaid.contains(progId))
            continue;
        say(QStringLiteral("the add-in %1 is switched off: it files no mail until it is switched on again").arg(progId));
        m_switchedOffSaid << progId;
    }
}

void MailHost::reportNotWritten()
{
    for (const auto& [progId, values] : addinProgress()) {
        for (const QString& setting : values.value(QStringLiteral("settingsNotSaved")).toStringList()) {
            say(QStringLiteral("warning from the add-in %1: %2").arg(progId, setting));
            m_addinWarned = true;
        }
        const int notWritten = values.value(QStringLiteral("notWritten")).toInt();
        if (notWritten <= 0)
            continue;
        say(QStringLiteral("warning: the add-in %1 could not file %2 message(s): the mail store refused the write (%3); "
                           "they stay where they are and are filed at the next start")
                .arg(progId)
                .arg(notWritten)
                .arg(values.value(QStringLiteral("notWrittenWhy")).toString()));
        m_notFiled = true;
    }
}

void MailHost::reportProgress()
{
    Progress counts;
    reportSwitchedOff(addinProgress());
    if (!progressCounts(&counts))
        return;
    const QString text = progressLine(counts);
    const int handled = counts.filed + counts.notFiled;
    if (!m_options.headless) {
        if (counts.waiting > 0 || handled > 0) {
            QString idle = QStringLiteral("%1 message(s) filed; none waiting").arg(counts.filed);
            if (counts.notFiled > 0)
                idle += QStringLiteral("; %1 could not be filed").arg(counts.notFiled);
            m_window->statusBar()->showMessage(counts.waiting > 0 ? text : idle);
        }
        return;
    }
    // Headless: a line every few seconds while mail waits or is being filed, none when idle.
    if (m_options.progressSeconds <= 0 || m_progressSaid.elapsed() < m_options.progressSeconds * 1000)
        return;
    if (counts.waiting > 0 || handled != m_filedSaid) {
        say(text);
        m_filedSaid = handled;
        m_progressLineSaid = text;
    }
    m_progressSaid.restart();
}

void MailHost::reportFinalProgress()
{
    Progress counts;
    if (!m_options.headless || m_options.progressSeconds <= 0 || !progressCounts(&counts))
        return;
    // A run that had nothing to file says nothing; otherwise its last line is the counts it ends with.
    const QString text = progressLine(counts);
    if ((counts.waiting > 0 || counts.filed + counts.notFiled > 0 || !m_progressLineSaid.isEmpty()) && text != m_progressLineSaid)
        say(text);
    m_progressLineSaid = text;
}

void MailHost::runLoop()
{
    if (m_runOver)
        return;
    QEventLoop loop;
    connect(m_stop.get(), &StopSignals::stopRequested, &loop, &QEventLoop::quit);
    connect(this, &MailHost::runOver, &loop, &QEventLoop::quit);
    QTimer progress;
    connect(&progress, &QTimer::timeout, this, &MailHost::reportProgress);
    m_progressSaid.start();
    progress.start(1000);
    QTimer ticker;
    ticker.setInterval(500);
    if (m_options.headless) {
        const bool untilIdle = m_options.untilIdle || m_options.runSeconds < 0;
        if (untilIdle) {
            connect(&ticker, &QTimer::timeout, &loop, [&] {
                tick();
                if (m_quietTicks >= kQuietTicks) {
                    say(QStringLiteral("no new mail and nothing left to do; quitting"));
                    loop.quit();
                } else if (m_ticks >= kMaxTicks) {
                    say(QStringLiteral("still busy after %1 seconds; quitting").arg(kMaxTicks / 2));
                    loop.quit();
                }
            });
            ticker.start();
        }
    } else {
        // A window the user closed while the client started ends the run at once.
        if (!m_window->isVisible())
            return;
        connect(m_window.get(), &ExplorerWindow::closed, &loop, &QEventLoop::quit);
    }
    QTimer::singleShot(0, this, &MailHost::ready);
    loop.exec();
    reportFinalProgress();
}

void MailHost::quitAddins()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    QVariantList custom;
    for (Addin& a : m_addins)
        a.extensibility->OnBeginShutdown(custom);
    m_app->RaiseQuit();
    for (Addin& a : m_addins)
        a.extensibility->OnDisconnection(Com::ext_dm_HostShutdown, custom);
    m_addins.clear();
}
