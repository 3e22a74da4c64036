#pragma once
#include <QObject>
#include <QString>

#include "platform/outlook/OutlookTypes.h"

namespace Outlook {
namespace detail {
struct Session;
}

// The mail client's Application object: the root of the object model for one profile.
//
// A profile lives in $XDG_DATA_HOME/OstrelMail/profiles/<profile>/: "profile.json" lists its
// stores (the default store first) and the user's name and addresses; "Personal Folders.pst" is
// the default store (a SQLite file); "outbox/" receives every sent message as an RFC 822 file.
// Open() makes the profile when it does not exist. Opening a profile that is already open in this
// process shares it, as a second reference to the running client does.
//
// The client's events are Qt signals of every Application object of the profile. The stand-in
// client (or a test) raises them with the Raise... members.
class Application : public QObject
{
    Q_OBJECT

public:
    // Opens (or makes) the profile. dataHome replaces $XDG_DATA_HOME when given. Returns null and
    // sets the current error when the profile name is not a plain name, its folder cannot be made
    // or its default store does not open. Another store of the profile that does not open (missing,
    // damaged, in use) is left out and reported through the current error; the profile still opens.
    static ApplicationPtr Open(const QString& profileName, const QString& dataHome = {});

    // The running client, as a program gets it by its class name: a reference of its own to the
    // first profile open in this process, owned by that profile (valid while it is open). Null,
    // with error 429, when none is open.
    static Application* GetRunning();

    // The folder that holds the profile folders under dataHome (or $XDG_DATA_HOME).
    static QString ProfilesFolder(const QString& dataHome = {});

    ~Application() override;

    QString Version() const;  // "12.0.0.6423"
    // The version this reference reports (tests of add-ins that look at it).
    void SetVersion(const QString& version) { m_version = version; }
    QString Name() const;     // "Outlook"
    int32_t Class() const { return olApplication; }

    NameSpacePtr Session() const;
    // Only "MAPI" is known; any other type raises ObjectNotFound.
    NameSpacePtr GetNamespace(const QString& type) const;

    // The explorer window opened last, or null when none is open.
    ExplorerPtr ActiveExplorer() const;
    // The open explorer windows; Explorers()->Add opens one.
    ExplorersPtr Explorers() const;
    // Opens an explorer on a folder (null: the Inbox) and makes it the active one.
    ExplorerPtr AddExplorer(const MAPIFolderPtr& folder = {});

    // A new unsaved item of the given type; Save() puts it in the default folder of its type
    // (a mail item in Drafts).
    ItemPtr CreateItem(int32_t itemType) const;

    // Raising the client's events (for the stand-in client and tests).
    void RaiseStartup();
    void RaiseMAPILogonComplete();
    void RaiseQuit();
    void RaiseItemContextMenuDisplay(const CommandBarPtr& commandBar, const SelectionPtr& selection);

    // Failure injection: this reference stops answering; every member then raises 462, as do the
    // NameSpace objects taken from it. Other references (GetRunning) keep working.
    void SimulateDisconnect();
    bool IsConnected() const;

    // Internal: the profile this reference belongs to.
    std::shared_ptr<detail::Session> session() const;

signals:
    void Startup();
    void MAPILogonComplete();
    void Quit();
    void ItemContextMenuDisplay(Outlook::CommandBarPtr commandBar, Outlook::SelectionPtr selection);
    // An item asked to be shown in an inspector window (Item::Display).
    void ItemDisplayed(Outlook::ItemPtr item);
    // An item was closed (Item::Close): a window that shows it closes too.
    void ItemClosed(Outlook::ItemPtr item);

private:
    friend struct detail::Session;
    explicit Application(const std::shared_ptr<detail::Session>& session, bool owning);
    bool guard() const;

    QString m_version = QStringLiteral("12.0.0.6423");
    std::shared_ptr<detail::Session> m_owned;  // null for the profile's own running reference
    std::weak_ptr<detail::Session> m_session;
    std::shared_ptr<bool> m_connected;
};

}  // namespace Outlook
