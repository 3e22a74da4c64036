/*
 * Gives a program its entry to one mail profile: it opens or finds a detail::Session and hands out
 * NameSpace, Explorer and Item objects built on it. Reads and object requests pass guard() first,
 * which sets the current error when the reference is disconnected or the session is gone; the
 * caller then gets an empty result. Events take another path: the Raise... members emit on the
 * session's shared notifier, and each connected Application relays that signal as its own.
 */
#include "platform/outlook/Application.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/err/Err.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Session.h"

namespace Outlook {

using detail::Raise;

ApplicationPtr Application::Open(const QString& profileName, const QString& dataHome)
{
    auto session = detail::Session::open(profileName, dataHome);
    if (!session)
        return nullptr;
    // The constructor is private, so std::make_shared could not call it. Passing true makes this
    // reference hold the session, which keeps the profile open as long as the reference lives.
    return ApplicationPtr(new Application(session, true));
}

Application* Application::GetRunning()
{
    // The registry holds weak references, so sessions that have already ended are passed over. The
    // lock lasts only until the return: the raw pointer handed out does not keep the profile open.
    for (const auto& weak : detail::Session::registry())
        if (auto session = weak.lock())
            return session->runningReference();
    Raise(Error::CannotCreateObject, QStringLiteral("ActiveX component can't create object"));
    return nullptr;
}

QString Application::ProfilesFolder(const QString& dataHome)
{
    const QString base = dataHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                            : dataHome;
    return QDir(base).filePath(QStringLiteral("OstrelMail/profiles"));
}

// Only an owning reference fills m_owned. The session's own running reference must pass false, or
// session and reference would hold each other and neither would be freed.
Application::Application(const std::shared_ptr<detail::Session>& session, bool owning)
    : m_owned(owning ? session : nullptr), m_session(session), m_connected(std::make_shared<bool>(true))
{
    detail::Notifier* n = session->notifier.get();
    // With this as context object, Qt drops the connection when the reference is destroyed. The
    // flag is read at each emission, so a disconnected reference falls silent while others on the
    // same notifier still relay the event.
    connect(n, &detail::Notifier::startup, this, [this] {
        if (*m_connected)
            emit Startup();
    });
    connect(n, &detail::Notifier::logonComplete, this, [this] {
        if (*m_connected)
            emit MAPILogonComplete();
    });
    connect(n, &detail::Notifier::quit, this, [this] {
        if (*m_connected)
            emit Quit();
    });
    connect(n, &detail::Notifier::contextMenu, this, [this](CommandBarPtr bar, SelectionPtr selection) {
        if (*m_connected)
            emit ItemContextMenuDisplay(bar, selection);
    });
    connect(n, &detail::Notifier::itemDisplayed, this, [this](ItemPtr item) {
        if (*m_connected)
            emit ItemDisplayed(item);
    });
    connect(n, &detail::Notifier::itemClosed, this, [this](ItemPtr item) {
        if (*m_connected)
            emit ItemClosed(item);
    });
}

Application::~Application() = default;

std::shared_ptr<detail::Session> Application::session() const { return m_session.lock(); }

// Callers go on to use session() without a null check, so this test has to come first. A cleared
// flag and an ended session raise the same error.
bool Application::guard() const
{
    if (*m_connected && !m_session.expired())
        return true;
    Raise(Error::NotConnected, Err::StandardDescription(Err::RemoteServerUnavailable));
    return false;
}

// The flag is shared with the NameSpace objects made from this reference, so clearing it here cuts
// them off too.
void Application::SimulateDisconnect() { *m_connected = false; }

bool Application::IsConnected() const { return *m_connected; }

QString Application::Version() const
{
    if (!guard())
        return {};
    return m_version;
}

QString Application::Name() const
{
    if (!guard())
        return {};
    return QStringLiteral("Outlook");
}

NameSpacePtr Application::Session() const
{
    if (!guard())
        return nullptr;
    return std::make_shared<NameSpace>(session(), m_connected);
}

NameSpacePtr Application::GetNamespace(const QString& type) const
{
    if (!guard())
        return nullptr;
    if (type.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0) {
        Raise(Error::ObjectNotFound, QStringLiteral("The namespace \"%1\" is not known.").arg(type));
        return nullptr;
    }
    return std::make_shared<NameSpace>(session(), m_connected);
}

ExplorerPtr Application::ActiveExplorer() const
{
    if (!guard())
        return nullptr;
    auto s = session();
    // The newest explorer is at the back of the list. Closed ones can still be listed, hence the
    // test.
    for (auto it = s->explorers.rbegin(); it != s->explorers.rend(); ++it)
        if (!(*it)->IsClosed())
            return *it;
    return nullptr;
}

ExplorersPtr Application::Explorers() const
{
    if (!guard())
        return nullptr;
    return std::make_shared<Outlook::Explorers>(session());
}

ExplorerPtr Application::AddExplorer(const MAPIFolderPtr& folder)
{
    if (!guard())
        return nullptr;
    // The qualified name is needed because the member function Explorers hides the class of that
    // name here.
    return Outlook::Explorers(session()).Add(folder);
}

ItemPtr Application::CreateItem(int32_t itemType) const
{
    if (!guard())
        return nullptr;
    auto s = session();
    struct Kind
    {
        int32_t folder;
        const char* messageClass;
    };
    Kind kind;
    // Each type gives the default folder and the message class of the new item; a post, for
    // example, gets the Inbox and "IPM.Post", while contacts and distribution lists share one
    // folder.
    switch (itemType) {
    case olMailItem: kind = {olFolderDrafts, "IPM.Note"}; break;
    case olAppointmentItem: kind = {olFolderCalendar, "IPM.Appointment"}; break;
    case olContactItem: kind = {olFolderContacts, "IPM.Contact"}; break;
    case olTaskItem: kind = {olFolderTasks, "IPM.Task"}; break;
    case olJournalItem: kind = {olFolderJournal, "IPM.Activity"}; break;
    case olNoteItem: kind = {olFolderNotes, "IPM.StickyNote"}; break;
    case olPostItem: kind = {olFolderInbox, "IPM.Post"}; break;
    case olDistributionListItem: kind = {olFolderContacts, "IPM.DistList"}; break;
    default:
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return nullptr;
    }
    auto store = s->defaultStore();
    const detail::FolderRec* folder = store ? store->special(kind.folder) : nullptr;
    if (!folder) {
        Raise(Error::ObjectNotFound, QStringLiteral("The default folder for this item type could not be found."));
        return nullptr;
    }
    auto data = std::make_shared<detail::ItemData>();
    data->session = s;
    data->store = store;
    data->folderId = folder->id;
    data->messageClass = QString::fromLatin1(kind.messageClass);
    data->markNew();
    return s->wrap(data);
}

// Emitting on the notifier reaches the other references to the profile as well. There is no
// guard(): a disconnected reference can still raise events, and an ended session makes this a
// silent no-op.
void Application::RaiseStartup()
{
    if (auto s = session())
        emit s->notifier->startup();
}

void Application::RaiseMAPILogonComplete()
{
    if (auto s = session())
        emit s->notifier->logonComplete();
}

void Application::RaiseQuit()
{
    if (auto s = session())
        emit s->notifier->quit();
}

void Application::RaiseItemContextMenuDisplay(const CommandBarPtr& commandBar, const SelectionPtr& selection)
{
    if (auto s = session())
        emit s->notifier->contextMenu(commandBar, selection);
}

}  // namespace Outlook
