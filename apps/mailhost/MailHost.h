#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "platform/outlook/OutlookTypes.h"

class ExplorerWindow;
class StopSignals;
class QLockFile;
namespace Outlook {
class CommandBarControl;
class CommandBarControls;
}
namespace Com {
class IDTExtensibility2;
struct AddinEntry;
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
        // The user's own addresses, the first one sending; replace those the profile keeps.
        QStringList addresses;
        QStringList deliver;
        QStringList createFolders;
        QStringList clientRules;  // JSON files of the client's own rules, added to the default store
        bool headless = false;
        bool untilIdle = false;
        int runSeconds = -1;
        bool dumpJson = false;
        bool summary = false;
        // Turn the add-in's junk check of new mail on (true) or off (false) before delivering.
        std::optional<bool> junkCheck;
        // Headless: seconds between the progress lines while mail is filed; 0 says nothing.
        int progressSeconds = 5;
        bool screenshot = false;  // headless: grab the explorer window to a PNG before quitting
        QString screenshotPath;
        // What the user does once the delivered mail has been seen to, in the order given:
        // "select" (subject text), "click" (tag), "enter" (tag=text).
        QList<QPair<QString, QString>> actions;
    };

    explicit MailHost(const Options& options);
    ~MailHost() override;

    // Runs the whole life of the client; returns the process's exit code.
    int run();

    // Prints a line of the client's own on standard error (and keeps nothing else).
    static void say(const QString& text);
    // A bare mail address, local part "@" domain, as --address takes it.
    static bool IsMailAddress(const QString& text);

signals:
    // The client is up, its mail delivered, and waits for the user (or the end of the run).
    void ready();
    // The time --run gave the run is over.
    void runOver();

private:
    // The phases of run, in their order (those of the start are in MailHostStart.cpp). A phase
    // that returns false has said why, and the run ends with status 1.

    // Stop signals, the headless answerers of boxes and pages, and the client's class registered.
    void prepareRun();
    // Holds the profile for this client; false, saying which process holds it, when another
    // client has it open.
    bool lockProfile();
    // False when the profile, its mail session or one of its stores cannot be opened.
    bool openProfile();
    // Keeps the addresses given as the profile's own; says once when the profile has none.
    bool settleOwnAddresses();
    // The client rules and the folders the command line gives, added to the default store.
    bool addGivenRulesAndFolders();
    // The explorer on the Inbox and its window, shown unless headless.
    void openExplorer();
    bool loadAddins();
    // The add-ins the registry lists, the one built beside the client registered when it lists
    // none; false, saying why, when the registry cannot be read or that add-in not registered.
    bool registeredAddins(QList<Com::AddinEntry>* entries);
    // False, saying why, when the add-in cannot be made or offers no add-in interface.
    bool loadAddin(const Com::AddinEntry& entry);
    // Connects and starts the add-ins, says what they report of their start and offers their
    // commands; false, having quit them, when one could not start or cannot write its folders.
    bool startAddinsForMail();
    // Delivers the mail given once the add-ins are ready for it; the time --run gives counts from
    // then.
    void deliverGivenMail();
    void runGivenActions();
    // Says what the add-ins could not write, and quits them; the explorer's JSON lines as they
    // were before, when --dump-json asks for them.
    QStringList disconnectAddins();
    // Takes the screenshot asked for and closes the window; false when the screenshot could not be
    // written.
    bool closeWindow();
    // Prints --dump-json's and --summary's lines on standard output.
    void printStore(const QStringList& explorerLines);
    void closeProfile();
    int exitStatus(bool screenshotWritten) const;

    enum class Registration { Registered, NoAddinBuilt, Failed };
    Registration registerBuiltAddin();
    void startAddins();
    bool addinFailed(QObject* addin) const;
    // False, saying why, when a folder an add-in keeps its rules, settings or log in cannot be
    // written: its work would be lost without a word.
    bool addinFoldersWritable();
    // Says what the add-ins report went wrong at their start; the run's exit status says it too.
    void reportStartWarnings();
    void deliverMail();
    void runLoop();
    void quitAddins();
    void tick();
    bool addinsIdle();
    void waitUntilAddinsIdle();
    void deliverFromDialog();
    // Names the paths given to deliver that a stop kept the delivery from beginning.
    void reportPathsNotReached();
    // Offers the add-ins' published commands that their own menus do not offer in a menu of the
    // client's menu bar.
    void addAddinCommands();
    // Carries out the user's actions of the command line, each followed by the add-ins' work.
    void runActions();
    bool select(const QString& text);
    bool click(const QString& tag);
    bool enter(const QString& tagAndText);
    // The explorer's folder and selection and the add-ins' controls, as JSON lines.
    QStringList explorerJson() const;
    std::shared_ptr<Outlook::CommandBarControl> findControl(const QString& tagOrCaption) const;
    void callAddins(const char* method, const QVariantList& arguments = {});
    // Ctrl-C or SIGTERM: ends what the client waits for (a dialog, the window, the run) so that it
    // quits in order, as when the window is closed.
    void stopRequested(int signalNumber);
    // The end of --run SECONDS: the run ends as a stop does, but is no stop.
    void endRun();
    // Cancels the open dialogs, the innermost first, and closes the main window.
    void closeDialogsAndWindow();
    bool stopping() const;
    // How far the add-ins are with the mail: in the status bar, and headless on standard error
    // every few seconds while there is mail to file.
    void reportProgress();
    // What each add-in's Progress() says, by ProgID.
    QList<QPair<QString, QVariantMap>> addinProgress();
    // Says once of each add-in that it is switched off, so that mail left unfiled is no surprise.
    void reportSwitchedOff(const QList<QPair<QString, QVariantMap>>& progress);
    // Warns of mail an add-in could not file because the store refused the write (a full disk),
    // and of the settings it could not save.
    void reportNotWritten();
    // Headless: the counts the run ends with, said once as the last progress line.
    void reportFinalProgress();
    // The add-ins' messages waiting, filed so far, and those that could not be filed (a rule's
    // folder missing, a move that failed).
    struct Progress
    {
        int waiting = 0;
        int filed = 0;
        int notFiled = 0;
    };
    // False when no add-in reports them.
    bool progressCounts(Progress* counts);
    static QString progressLine(const Progress& counts);

    Options m_options;
    Outlook::ApplicationPtr m_app;
    Outlook::NameSpacePtr m_ns;
    Outlook::ExplorerPtr m_explorer;
    std::unique_ptr<ExplorerWindow> m_window;
    std::unique_ptr<StopSignals> m_stop;
    std::unique_ptr<QLockFile> m_profileLock;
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
    QElapsedTimer m_progressSaid;  // since the last progress line (headless)
    int m_filedSaid = -1;          // the filed and not filed counts that line gave, together
    QString m_progressLineSaid;    // that line
    int m_ticks = 0;
    bool m_undelivered = false;  // some mail given to deliver was not delivered
    bool m_delivering = false;   // a delivery is running (events run between its slices)
    qsizetype m_pathsReached = 0;  // the paths given to deliver that the delivery has begun
    bool m_actionFailed = false;  // a --select, --click or --enter found nothing to act on
    bool m_addinWarned = false;   // an add-in reported a problem at its start
    bool m_notFiled = false;
    bool m_runOver = false;       // the time --run gave is over      // an add-in could not write the filing of some mail (a full disk)
    QStringList m_switchedOffSaid;  // the add-ins said to be switched off
};
