#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/outlook/OutlookTypes.h"

class ExplorerWindow;
namespace Outlook {
class CommandBarControls;
}
namespace Com {
class IDTExtensibility2;
}

// The stand-in mail client: opens the profile, loads and connects the registered add-ins, raises
// the client's events in their order, delivers mail, runs until told to stop, and quits in order.
class MailHost : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString profile = QStringLiteral("Outlook");
        QStringList deliver;
        QStringList createFolders;
        bool headless = false;
        bool untilIdle = false;
        int runSeconds = -1;
        bool dumpJson = false;
        bool summary = false;
        // Turn the add-in's junk check of new mail on (true) or off (false) before delivering.
        std::optional<bool> junkCheck;
        bool screenshot = false;  // headless: grab the explorer window to a PNG before quitting
        QString screenshotPath;
    };

    explicit MailHost(const Options& options);
    ~MailHost() override;

    // Runs the whole life of the client; returns the process's exit code.
    int run();

    // Prints a line of the client's own on standard error (and keeps nothing else).
    static void say(const QString& text);

private:
    bool openProfile();
    bool loadAddins();
    bool registerBuiltAddin();
    void startAddins();
    bool addinFailed(QObject* addin) const;
    void deliverMail();
    void runLoop();
    void quitAddins();
    void tick();
    bool addinsIdle();
    void waitUntilAddinsIdle();
    void deliverFromDialog();
    // Offers the add-ins' published junk-mail commands in a menu of the client's menu bar, until
    // the add-in's own toolbar offers them.
    void addAddinCommands();
    void callAddins(const char* method, const QVariantList& arguments = {});

    Options m_options;
    Outlook::ApplicationPtr m_app;
    Outlook::NameSpacePtr m_ns;
    Outlook::ExplorerPtr m_explorer;
    std::unique_ptr<ExplorerWindow> m_window;
    struct Addin
    {
        QString progId;
        std::unique_ptr<QObject> object;
        Com::IDTExtensibility2* extensibility = nullptr;
    };
    std::vector<Addin> m_addins;
    // The add-in's menus by caption.
    QHash<QString, std::shared_ptr<Outlook::CommandBarControls>> m_addinMenus;
    QString m_lastFingerprint;
    int m_quietTicks = 0;
    int m_ticks = 0;
    bool m_undelivered = false;  // some mail given to deliver was not delivered
};
