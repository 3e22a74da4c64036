// The longest time the mail client's window does not answer while a large delivery comes in and
// is filed: the client runs with its window (offscreen) and its add-in in this process, and a
// timer of 5 ms notes every gap between its turns. The home is made as bench/side_by_side.sh
// makes it (rule i files mail from sender<i> into "Folder <i>"), and the Maildir too.
//
//   mailhost_gaps [MESSAGES] [RULES]     (defaults: 100000 100)
//
// Prints the longest gap before the mail is in (the client's start and the delivery) and after it
// (the rest of the filing), and every gap over 100 ms with its time, the rows the window showed and
// the events of 20 ms or more that ran in it (the receiver's class and the event's type).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "ExplorerWindow.h"
#include "MailHost.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool writeMail(const QString& maildir, int messages, int rules)
{
    QDir().mkpath(maildir + QStringLiteral("/new"));
    QDir().mkpath(maildir + QStringLiteral("/tmp"));
    for (int j = 0; j < messages; ++j) {
        const int i = j % rules;
        const QByteArray text = QStringLiteral("From: Sender %1 <sender%1@example%2.com>\r\n"
                                               "To: Bench User <me@home.org>\r\n"
                                               "Subject: Message %3\r\n"
                                               "Date: Mon, 1 Jan 2024 10:%4:%5 +0000\r\n"
                                               "Message-ID: <m%3@example%2.com>\r\n\r\n"
                                               "Short body of message %3, a few words about nothing much.\r\n")
                                    .arg(i)
                                    .arg(i % 50)
                                    .arg(j)
                                    .arg(j / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(j % 60, 2, 10, QLatin1Char('0'))
                                    .toUtf8();
        if (!writeFile(QStringLiteral("%1/cur/%2.M%3P1.bench:2,").arg(maildir).arg(1700000000 + j).arg(j), text))
            return false;
    }
    return true;
}

QByteArray rulesFile(int rules)
{
    QByteArray csv = "8," + QByteArray::number(rules) + "\r\n";
    csv += "From,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
           "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n";
    for (int i = 0; i < rules; ++i)
        csv += QStringLiteral("sender%1@example%2.com,,,,\\\\Personal Folders\\Inbox\\Folder %1,M,TRUE,FALSE\r\n")
                   .arg(i)
                   .arg(i % 50)
                   .toUtf8();
    return csv;
}

ExplorerWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ExplorerWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// Times each event handed to an object outside any other, and keeps those of 20 ms or more until
// the gap they fall in is noted.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const QString name = QString::fromLatin1(receiver->metaObject()->className());
        const int type = int(event->type());
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (const qint64 ms = clock.elapsed(); ms >= 20)
            m_slow << QStringLiteral("%1 event %2: %3 ms").arg(name).arg(type).arg(ms);
        return handled;
    }

    QStringList takeSlow() { return std::exchange(m_slow, {}); }

private:
    int m_depth = 0;
    QStringList m_slow;
};

// Notes the gaps between the turns of a 5 ms timer.
class GapRecorder : public QObject
{
public:
    GapRecorder()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
        m_clock.start();
        m_timer.start(5);
    }

    void mailIn()
    {
        m_mailInAt = m_clock.elapsed();
        m_inbox.reset();  // the client's, which it closes when it quits
    }

    void report() const
    {
        std::printf("longest gap before the mail was in (start and delivery): %lld ms\n", m_longest[0]);
        std::printf("longest gap after it (the rest of the filing): %lld ms\n", m_longest[1]);
        std::printf("first message in the Inbox after %.2f s, all in after %.2f s; run over after %.2f s\n",
                    m_firstAt / 1000.0, m_mailInAt / 1000.0, m_clock.elapsed() / 1000.0);
        for (const QString& line : m_long)
            std::printf("  %s\n", qPrintable(line));
    }

private:
    // Notes when the first message reaches the Inbox of the client running in this process.
    void watchInbox()
    {
        Err::Attempt attempt;  // no client yet: asked again at the next turn
        Outlook::Application* client = Outlook::Application::GetRunning();
        Outlook::MAPIFolderPtr inbox = client ? client->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(Outlook::olFolderInbox) : nullptr;
        if (!inbox)
            return;
        m_inbox = inbox->Items();
        connect(m_inbox.get(), &Outlook::Items::ItemAdd, this, [this] {
            if (m_firstAt < 0)
                m_firstAt = m_clock.elapsed();
        });
    }

    void turn()
    {
        if (!m_inbox && m_firstAt < 0)
            watchInbox();
        const qint64 now = m_clock.elapsed();
        const qint64 gap = now - m_last;
        m_last = now;
        qint64& longest = m_longest[m_mailInAt < 0 ? 0 : 1];
        longest = std::max(longest, gap);
        if (gap > 100) {
            const ExplorerWindow* window = mainWindow();
            m_long << QStringLiteral("gap of %1 ms ending at %2 s (%3 rows shown)")
                          .arg(gap)
                          .arg(now / 1000.0, 0, 'f', 2)
                          .arg(window ? window->itemList()->rowCount() : -1);
            const QStringList slow = static_cast<TimedApplication*>(qApp)->takeSlow();
            if (!slow.isEmpty())
                m_long << QStringLiteral("    in it: ") + slow.join(QStringLiteral("; "));
        }
        static_cast<TimedApplication*>(qApp)->takeSlow();
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_mailInAt = -1;
    qint64 m_firstAt = -1;
    Outlook::ItemsPtr m_inbox;
    qint64 m_longest[2] = {0, 0};
    QStringList m_long;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("OSTREL_DNS_SERVER"))
        qputenv("OSTREL_DNS_SERVER", "127.0.0.1:9");
    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    for (const auto& [var, sub] : {std::pair{"HOME", ""}, {"XDG_DATA_HOME", "/.local/share"},
                                   {"XDG_CONFIG_HOME", "/.config"}, {"XDG_CACHE_HOME", "/.cache"}}) {
        QDir().mkpath(home + QString::fromLatin1(sub));
        qputenv(var, (home + QString::fromLatin1(sub)).toLocal8Bit());
    }
    TimedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int messages = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rules = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    const QString maildir = work.filePath(QStringLiteral("mail"));
    if (messages <= 0 || rules <= 0 || !writeMail(maildir, messages, rules) ||
        !writeFile(home + QStringLiteral("/.local/share/Ostrel/Outlook/Incoming Mail.csv"), rulesFile(rules))) {
        std::fprintf(stderr, "usage: mailhost_gaps [MESSAGES] [RULES] (the mail and the home are written to TMPDIR)\n");
        return 2;
    }
    std::printf("mailhost_gaps: %d messages, %d rules\n", messages, rules);

    // A first start makes the home, converts the rules and makes the folders, without mail.
    {
        MailHost::Options first;
        first.headless = true;
        first.untilIdle = true;
        for (int i = 0; i < rules; ++i)
            first.createFolders << QStringLiteral("Inbox\\Folder %1").arg(i);
        MailHost host(first);
        if (host.run() != 0)
            return 1;
    }

    MailHost::Options options;
    options.deliver = {maildir};
    MailHost host(options);
    GapRecorder gaps;
    // Once the mail is in, the run ends when the status bar says that all of it is filed (every
    // message matches a rule), or after ten minutes.
    QTimer done;
    QElapsedTimer filing;
    const QString allFiled = QStringLiteral("%1 message(s) filed; none waiting").arg(messages);
    QObject::connect(&host, &MailHost::ready, &host, [&] {
        gaps.mailIn();
        filing.start();
        QObject::connect(&done, &QTimer::timeout, &host, [&] {
            ExplorerWindow* window = mainWindow();
            if (!window)
                return;
            if (window->statusBar()->currentMessage() == allFiled)
                window->close();
            else if (filing.elapsed() > 600000) {
                std::printf("not all filed after ten minutes: %s\n", qPrintable(window->statusBar()->currentMessage()));
                window->close();
            }
        });
        done.start(250);
    });
    const int status = host.run();
    gaps.report();
    return status;
}
