#pragma once
#include <QObject>
#include <QVariantMap>
#include <QPointer>
#include <QVariantList>
#include <cstdint>
#include <memory>

#include "platform/com/AddinInterface.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/OutlookTypes.h"

class clsLogFile;
class ConnectServices;

// The add-in object the mail client creates and connects. It sets up the log when it is created,
// keeps the client's Application, starts the engine once the client's start-up and the profile
// log-on are complete, and stops everything in order when the client quits.
class Connect : public QObject, public Com::IDTExtensibility2
{
    Q_OBJECT
    Q_INTERFACES(Com::IDTExtensibility2)
    // Published for late-bound clients: read, and set by object reference.
    Q_PROPERTY(Outlook::Application* oOL READ oOL WRITE setoOL)
    Q_PROPERTY(Outlook::ItemsPtr myOlInboxItems READ myOlInboxItems WRITE setmyOlInboxItems)
    Q_PROPERTY(Outlook::ItemsPtr myOlSentItems READ myOlSentItems WRITE setmyOlSentItems)

public:
    static constexpr const char* kClassName = "Connect";

    // The helper library's ProgID and file name, and its registration tool's.
    static QString HelperProgId();
    static QString HelperFileName();
    static QString RegistrationToolName();

    // The profile name as a folder name: no path separators, no "..", no control characters.
    static QString SafeFolderName(const QString& profileName);

    // The add-in object is created: the log is set up. What it starts and stops below it is the
    // program's own objects, or the services handed to it (none: nothing is started).
    Connect();
    explicit Connect(std::unique_ptr<ConnectServices> services);
    ~Connect() override;  // the add-in object ends: the final log line

    // The add-in interface.
    void OnConnection(QObject* Application, int32_t ConnectMode, QObject* AddInInst, QVariantList& custom) override;
    void OnDisconnection(int32_t RemoveMode, QVariantList& custom) override;
    void OnAddInsUpdate(QVariantList& custom) override;
    void OnStartupComplete(QVariantList& custom) override;
    void OnBeginShutdown(QVariantList& custom) override;

    // Published members.
    Q_INVOKABLE void options();
    // Whether the add-in has nothing left to do: the mail client's unattended runs ask it.
    Q_INVOKABLE bool IsIdle() const;
    // The folders the add-in writes its rules, settings and log to, so that the mail client can
    // tell the user when it may not write there.
    Q_INVOKABLE QStringList DataFolders() const;
    // How far the filing of new mail is: {"waiting": mail not looked at or not filed yet,
    // "filed": mail filed since the start, "notFiled": mail a rule's folder was missing for or whose
    // move failed, "notWritten": mail whose filing the store refused to
    // write (a full disk; filed when next looked at) and "notWrittenWhy", "switchedOff": the
    // engine is switched off and files nothing}, for the mail client's status bar and its report.
    Q_INVOKABLE QVariantMap Progress() const;
    // What went wrong at the start without stopping the add-in (the user was told in a box), one
    // sentence each: the mail client's unattended runs report them in their exit status.
    Q_INVOKABLE QStringList StartWarnings() const;
    Outlook::Application* oOL() const { return m_oOL; }
    Outlook::ItemsPtr myOlInboxItems() const { return m_inboxItems; }
    Outlook::ItemsPtr myOlSentItems() const { return m_sentItems; }
    void setoOL(Outlook::Application* application) { setApplication(application); }
    void setmyOlInboxItems(const Outlook::ItemsPtr& items) { m_inboxItems = items; }
    void setmyOlSentItems(const Outlook::ItemsPtr& items) { m_sentItems = items; }

    Q_INVOKABLE bool IsFatal() const { return m_fatal; }

    // The junk-mail filter's commands that the mail client's own menus offer (the add-in's toolbar
    // offers the others). Without an engine they do nothing.
    // "Spam Message Headers": the header tests window, modal.
    Q_INVOKABLE void EditSpamHeaders();
    // Flags the likely spam of the active explorer's folder for follow-up.
    Q_INVOKABLE void MarkLikelySpam();
    // Whether new mail that no rule takes is checked for junk; stored with the settings.
    Q_INVOKABLE bool SpamEngineEnabled() const;
    Q_INVOKABLE void SetSpamEngineEnabled(bool bValue);
    // "Autoreply Templates...": the template picker, to make, edit and delete templates; the mail
    // client's menu offers it.
    Q_INVOKABLE void ManageAutoreplyTemplates();
    // The two rule managers, modeless, for late-bound clients (the add-in's toolbar offers them
    // too): the rules list window and the rule groups window.
    Q_INVOKABLE void ManageRules();
    Q_INVOKABLE void ManageRuleGroups();
    bool IsInitialised() const { return m_initialised; }
    int16_t ContextMenuCounter() const { return m_contextMenuCounter; }

public slots:
    // The client's Application events.
    void ooL_MAPILogonComplete();
    void ooL_Quit();
    void ooL_Startup();
    void ooL_ItemContextMenuDisplay(Outlook::CommandBarPtr CommandBar, Outlook::SelectionPtr Selection);

private:
    void InitialiseEngines();
    QString GetProfileName();
    void SetDataPath();
    bool RegisterOstHelper();
    void setApplication(Outlook::Application* application);
    void ReleaseObjects();

    bool m_fatal = false;
    bool m_initialised = false;
    bool m_inLogon = false;  // the logon step is under way
    int16_t m_contextMenuCounter = 0;
    QPointer<Outlook::Application> m_oOL;
    Outlook::ItemsPtr m_inboxItems;
    Outlook::ItemsPtr m_sentItems;
    std::unique_ptr<clsLogFile> m_log;
    std::unique_ptr<ConnectServices> m_services;
};
