// mailhost: the stand-in mail client that loads the Ostrel add-in.
//
//   mailhost [--home DIR] [--profile NAME] [--address ADDRESS]... [--create-folder PATH]... [--deliver PATH]...
//            [--import-client-rules FILE]...
//            [--headless [--until-idle | --run SECONDS] [--progress SECONDS]] [--dump-json] [--summary]
//            [--screenshot FILE] [--junk-check on|off] [--select TEXT]... [--click TAG]...
//            [--enter TAG=TEXT]...
//   mailhost --version | --help
#include "MailHost.h"
#include "platform/net/Udp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: mailhost [options]\n"
                 "  --home DIR            use DIR as the user's home (data, settings and registry beneath it)\n"
                 "  --profile NAME        the mail profile (default \"Outlook\")\n"
                 "  --address ADDRESS     an address of the user's own, the first one sending; replaces those the\n"
                 "                        profile keeps (repeatable; without any, no auto-reply is sent)\n"
                 "  --create-folder PATH  make a folder of the default store first, e.g. \"Inbox\\Clients\" (repeatable)\n"
                 "  --import-client-rules FILE  add the client's own rules of a JSON file to the default store\n"
                 "                        (repeatable; see docs/command-line.md for the form)\n"
                 "  --deliver PATH        deliver an .eml file, mbox file or Maildir folder to the Inbox (repeatable)\n"
                 "  --headless            run without windows; message boxes get their default answer\n"
                 "  --until-idle          headless: quit once no mail arrives and nothing is left to do (default)\n"
                 "  --run SECONDS         quit after SECONDS\n"
                 "  --progress SECONDS    headless: say how far the filing is every SECONDS while there is mail\n"
                 "                        to file (default 5; 0 says nothing)\n"
                 "  --dump-json           after quitting, print every folder and item as JSON lines\n"
                 "  --summary             after quitting, print where the mail is\n"
                 "  --screenshot FILE     grab the main window to a PNG before quitting\n"
                 "  --junk-check on|off   turn the add-in's junk check of new mail on or off (kept for later runs)\n"
                 "  --select TEXT         select the items of the explorer's folder whose subject holds TEXT\n"
                 "  --click TAG           click the command-bar button with that tag (or caption)\n"
                 "  --enter TAG=TEXT      type TEXT into the combo box with that tag and press Enter\n"
                 "                        (--select, --click and --enter run in their order once the mail is in)\n"
                 "  --version             print the version and quit\n"
                 "exit status: 0 done, 1 the client or its add-in could not run,\n"
                 "             2 bad command line, or an OSTREL_DNS_SERVER that names no server,\n"
                 "             3 done, but some of the mail given was not delivered, or the add-in could not file\n"
                 "               some of it,\n"
                 "             4 done, but a --select, --click or --enter found nothing to act on, or a control\n"
                 "               that is hidden or disabled,\n"
                 "             5 the --screenshot could not be written (at the end, or refused at the start),\n"
                 "             6 done, but the add-in reported a problem (rules not converted, a setting not saved),\n"
                 "             130 or 143 stopped by Ctrl-C (SIGINT) or SIGTERM, after quitting in order\n");
}

// The offscreen platform's notes about what it cannot do are no news to a person.
void messages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("This plugin does not support")) || text.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Past a file-size limit (ulimit -f) a write then fails with EFBIG instead of killing the client
// with SIGXFSZ, so that it is reported as a full disk is: a warning, exit status 3, and the mail
// delivered so far filed.
void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

// Without TZ the C library looks at /etc/localtime again at every conversion to local time (a
// stat each time: several for each message delivered and filed). Naming that same file as the
// zone reads it once; the zone is the same, and Qt too takes this value for the default.
void settleLocalTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv)
{
    ignoreFileSizeSignal();
    settleLocalTimeZone();
    MailHost::Options options;
    QString home;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        auto value = [&](QString* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mailhost: %s needs a value\n", argv[i]);
                std::exit(2);
            }
            *out = QString::fromLocal8Bit(argv[++i]);
        };
        QString v;
        if (arg == QLatin1String("--home")) {
            value(&home);
            // An empty value (an unset variable) would leave the client on the user's real home.
            if (home.isEmpty()) {
                std::fprintf(stderr, "mailhost: --home needs the path of a folder\n");
                return 2;
            }
        } else if (arg == QLatin1String("--profile")) {
            value(&options.profile);
        } else if (arg == QLatin1String("--deliver")) {
            value(&v);
            options.deliver << QFileInfo(v).absoluteFilePath();
        } else if (arg == QLatin1String("--import-client-rules")) {
            value(&v);
            options.clientRules << QFileInfo(v).absoluteFilePath();
        } else if (arg == QLatin1String("--create-folder")) {
            value(&v);
            if (v.trimmed().isEmpty()) {
                std::fprintf(stderr, "mailhost: --create-folder needs the path of a folder, such as \"Inbox\\Clients\"\n");
                return 2;
            }
            options.createFolders << v;
        } else if (arg == QLatin1String("--address")) {
            value(&v);
            v = v.trimmed();
            if (!MailHost::IsMailAddress(v)) {
                std::fprintf(stderr, "mailhost: --address needs a mail address such as me@example.com, not \"%s\"\n",
                             qPrintable(v));
                return 2;
            }
            options.addresses << v;
        } else if (arg == QLatin1String("--headless")) {
            options.headless = true;
        } else if (arg == QLatin1String("--until-idle")) {
            options.untilIdle = true;
        } else if (arg == QLatin1String("--run")) {
            value(&v);
            bool ok = false;
            options.runSeconds = v.toInt(&ok);
            if (!ok || options.runSeconds < 0) {
                std::fprintf(stderr, "mailhost: --run needs a number of seconds\n");
                return 2;
            }
        } else if (arg == QLatin1String("--progress")) {
            value(&v);
            bool ok = false;
            options.progressSeconds = v.toInt(&ok);
            if (!ok || options.progressSeconds < 0) {
                std::fprintf(stderr, "mailhost: --progress needs a number of seconds\n");
                return 2;
            }
        } else if (arg == QLatin1String("--dump-json")) {
            options.dumpJson = true;
        } else if (arg == QLatin1String("--summary")) {
            options.summary = true;
        } else if (arg == QLatin1String("--screenshot")) {
            value(&v);
            options.screenshot = true;
            options.screenshotPath = QFileInfo(v).absoluteFilePath();
            if (v.isEmpty()) {
                std::fprintf(stderr, "mailhost: --screenshot needs the path of a PNG file\n");
                return 2;
            }
            // Said now, not after the whole run; the status is that of a screenshot not written.
            QTemporaryFile probe(QFileInfo(options.screenshotPath).absolutePath() + QStringLiteral("/.mailhost-XXXXXX"));
            if (QFileInfo(options.screenshotPath).isDir() || !probe.open()) {
                std::fprintf(stderr, "mailhost: --screenshot: cannot write %s%s%s\n", qPrintable(options.screenshotPath),
                             probe.errorString().isEmpty() ? "" : ": ", qPrintable(probe.errorString()));
                return 5;
            }
        } else if (arg == QLatin1String("--junk-check")) {
            value(&v);
            if (v != QLatin1String("on") && v != QLatin1String("off")) {
                std::fprintf(stderr, "mailhost: --junk-check needs on or off\n");
                return 2;
            }
            options.junkCheck = v == QLatin1String("on");
        } else if (arg == QLatin1String("--select") || arg == QLatin1String("--click") || arg == QLatin1String("--enter")) {
            value(&v);
            if (arg == QLatin1String("--enter") && !v.contains(QLatin1Char('='))) {
                std::fprintf(stderr, "mailhost: --enter needs TAG=TEXT\n");
                return 2;
            }
            options.actions.append({arg.mid(2), v});
        } else if (arg == QLatin1String("--version")) {
            std::printf("mailhost %s, the mail client of Ostrel %s\n", MAILHOST_VERSION, MAILHOST_VERSION);
            return 0;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "mailhost: unknown option %s\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }

    // The add-in sends every DNS question to the server this names; one that names none would
    // leave every look-up unasked without a word.
    if (const QString dns = qEnvironmentVariable("OSTREL_DNS_SERVER").trimmed(); !dns.isEmpty()) {
        QString address;
        QString problem;
        uint16_t port = 0;
        if (!Net::ParseServerAddress(dns, 53, &address, &port, &problem)) {
            std::fprintf(stderr, "mailhost: OSTREL_DNS_SERVER: %s; give address[:port], [IPv6 address]:port or an IPv6 address\n",
                         qPrintable(problem));
            return 2;
        }
    }

    if (!home.isEmpty()) {
        // Everything the client, the add-in and the registry keep goes beneath the home.
        const QString root = QFileInfo(home).absoluteFilePath();
        if (!QDir().mkpath(root)) {
            std::fprintf(stderr, "mailhost: cannot make the home %s\n", qPrintable(root));
            return 1;
        }
        qputenv("HOME", root.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/.cache")).toLocal8Bit());
        QDir().mkpath(root + QStringLiteral("/.local/share"));
        QDir().mkpath(root + QStringLiteral("/.config"));
    }
    if (!options.headless && !hasDisplay()) {
        std::fprintf(stderr, "mailhost: no display; running headless\n");
        options.headless = true;
    }
    if (options.headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    qInstallMessageHandler(messages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mailhost"));
    QApplication::setQuitOnLastWindowClosed(false);
    MailHost host(options);
    return host.run();
}
