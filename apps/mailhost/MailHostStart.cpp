// The client's start and quit: the profile held and opened, the given rules and folders, and the
// add-ins loaded, started, checked and quit.
#include "MailHost.h"

#include "ExplorerWindow.h"
#include "MailStore.h"
#include "ProfileLock.h"
#include "platform/com/AddinDiscovery.h"
#include "platform/com/AddinInterface.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Item.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>
#include <algorithm>

namespace {
// The add-in library built beside the client.
const char* const kBuiltAddin = "libostrel_addin.so";
}  // namespace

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

bool MailHost::addGivenRulesAndFolders()
{
    for (const QString& file : m_options.clientRules) {
        QString why;
        const int added = MailStore::ImportClientRules(m_ns, file, &why);
        if (added < 0) {
            say(QStringLiteral("cannot add the client rules of %1: %2").arg(file, why));
            return false;
        }
        say(QStringLiteral("%1 client rule(s) added from %2").arg(added).arg(file));
    }
    for (const QString& path : m_options.createFolders) {
        QString why;
        if (!MailStore::MakeFolder(m_ns, path, &why)) {
            say(QStringLiteral("cannot make the folder \"%1\": %2").arg(path, why));
            return false;
        }
    }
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
    QList<Com::AddinEntry> entries;
    if (!registeredAddins(&entries))
        return false;
    for (const Com::AddinEntry& entry : entries) {
        if (entry.loadAtStartup() && !loadAddin(entry))
            return false;
    }
    if (m_addins.empty())
        say(QStringLiteral("no add-in is registered; the client runs without one"));
    return true;
}

bool MailHost::registeredAddins(QList<Com::AddinEntry>* entries)
{
    bool readable = true;
    {
        // A damaged registry file is read as far as it goes; only one that cannot be read stops us.
        Err::Attempt attempt;
        *entries = Com::RegisteredAddins(QStringLiteral("Outlook"), &readable);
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
    if (std::any_of(entries->cbegin(), entries->cend(), [](const Com::AddinEntry& e) { return e.complete(); }))
        return true;
    switch (registerBuiltAddin()) {
    case Registration::Failed:
        return false;
    case Registration::Registered:
        *entries = Com::RegisteredAddins(QStringLiteral("Outlook"));
        break;
    case Registration::NoAddinBuilt:
        break;
    }
    return true;
}

bool MailHost::loadAddin(const Com::AddinEntry& entry)
{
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

bool MailHost::startAddinsForMail()
{
    startAddins();
    for (Addin& a : m_addins) {
        if (addinFailed(a.object.get())) {
            say(QStringLiteral("the add-in %1 could not start; the client quits").arg(a.progId));
            quitAddins();
            return false;
        }
    }
    if (!addinFoldersWritable()) {
        quitAddins();
        return false;
    }
    reportStartWarnings();
    reportSwitchedOff(addinProgress());
    addAddinCommands();
    m_window->fitToolBars();
    if (m_options.junkCheck)
        callAddins("SetSpamEngineEnabled(bool)", {*m_options.junkCheck});
    return true;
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
