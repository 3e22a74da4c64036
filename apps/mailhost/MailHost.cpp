#include "MailHost.h"

#include "ExplorerWindow.h"
#include "MailStore.h"
#include "StopSignals.h"
#include "platform/com/AddinInterface.h"
#include "platform/com/ClassRegistry.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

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
    prepareRun();
    // However early a stop ends the run, the mail it kept out is named.
    const auto namePathsNotReached = qScopeGuard([this] {
        if (stopping())
            reportPathsNotReached();
    });
    if (!lockProfile() || !openProfile() || !settleOwnAddresses() || !addGivenRulesAndFolders())
        return 1;
    openExplorer();
    if (!loadAddins() || !startAddinsForMail())
        return 1;
    deliverGivenMail();
    runGivenActions();
    if (!stopping())
        runLoop();
    const QStringList explorerLines = disconnectAddins();
    const bool screenshotWritten = closeWindow();
    printStore(explorerLines);
    closeProfile();
    return exitStatus(screenshotWritten);
}

void MailHost::prepareRun()
{
    m_stop = std::make_unique<StopSignals>();
    connect(m_stop.get(), &StopSignals::stopRequested, this, &MailHost::stopRequested);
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
}

void MailHost::openExplorer()
{
    {
        Err::Attempt attempt;  // an Inbox that cannot be shown leaves the explorer empty
        m_explorer = m_app->AddExplorer(m_ns->GetDefaultFolder(Outlook::olFolderInbox));
    }
    m_window = std::make_unique<ExplorerWindow>(m_app.get(), m_ns, m_explorer);
    connect(m_window.get(), &ExplorerWindow::deliverRequested, this, &MailHost::deliverFromDialog);
    if (!m_options.headless)
        m_window->show();
}

void MailHost::deliverGivenMail()
{
    // Mail comes in once the add-ins are ready for it: an add-in that starts watching a folder
    // takes the mail already there as old.
    waitUntilAddinsIdle();
    deliverMail();
    // The run's time counts from here; when it is over, it ends as a stop does, dialogs and all.
    if (m_options.runSeconds >= 0)
        QTimer::singleShot(m_options.runSeconds * 1000, this, &MailHost::endRun);
}

void MailHost::runGivenActions()
{
    if (m_options.actions.isEmpty() || stopping())
        return;
    waitUntilAddinsIdle();
    runActions();
}

QStringList MailHost::disconnectAddins()
{
    reportNotWritten();
    // The add-ins' controls are theirs while they are connected: they are read before they go.
    const QStringList explorerLines = m_options.dumpJson ? explorerJson() : QStringList();
    quitAddins();
    return explorerLines;
}

bool MailHost::closeWindow()
{
    bool written = true;
    if (m_options.screenshot) {
        m_window->refresh();
        if (!m_window->grab().save(m_options.screenshotPath, "PNG")) {
            say(QStringLiteral("the screenshot could not be written to %1").arg(m_options.screenshotPath));
            written = false;
        }
    }
    m_window.reset();
    return written;
}

void MailHost::printStore(const QStringList& explorerLines)
{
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
}

void MailHost::closeProfile()
{
    m_explorer.reset();
    m_ns.reset();
    m_app.reset();
}

int MailHost::exitStatus(bool screenshotWritten) const
{
    if (stopping())
        return m_stop->exitStatus();
    if (!screenshotWritten)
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

bool MailHost::IsMailAddress(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s<>()\\[\\],;:\"]+@[^@\\s<>()\\[\\],;:\"]+\\.[^@\\s<>()\\[\\],;:\"]+$"));
    return address.match(text).hasMatch();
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
        // Listing a large folder takes a while of its own: the events waiting run before the first slice.
        QCoreApplication::processEvents();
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

