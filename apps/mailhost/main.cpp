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
#include <optional>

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

// What the command line asks of the run.
struct CommandLine
{
    MailHost::Options options;
    QString home;
};

// Whether a step ends the run: nothing to go on, else the exit status to end with.
using Stop = std::optional<int>;

Stop refuse(const char* text)
{
    std::fprintf(stderr, "mailhost: %s\n", text);
    return 2;
}

Stop takeSeconds(const QString& value, const char* option, int* seconds)
{
    bool ok = false;
    *seconds = value.toInt(&ok);
    if (!ok || *seconds < 0) {
        std::fprintf(stderr, "mailhost: %s needs a number of seconds\n", option);
        return 2;
    }
    return {};
}

Stop takeHome(CommandLine& line, const QString&, const QString& value)
{
    line.home = value;
    // An empty value (an unset variable) would leave the client on the user's real home.
    if (value.isEmpty())
        return refuse("--home needs the path of a folder");
    return {};
}

Stop takeCreateFolder(CommandLine& line, const QString&, const QString& value)
{
    if (value.trimmed().isEmpty())
        return refuse("--create-folder needs the path of a folder, such as \"Inbox\\Clients\"");
    line.options.createFolders << value;
    return {};
}

Stop takeAddress(CommandLine& line, const QString&, const QString& value)
{
    const QString address = value.trimmed();
    if (!MailHost::IsMailAddress(address)) {
        std::fprintf(stderr, "mailhost: --address needs a mail address such as me@example.com, not \"%s\"\n",
                     qPrintable(address));
        return 2;
    }
    line.options.addresses << address;
    return {};
}

Stop takeScreenshot(CommandLine& line, const QString&, const QString& value)
{
    MailHost::Options& options = line.options;
    options.screenshot = true;
    options.screenshotPath = QFileInfo(value).absoluteFilePath();
    if (value.isEmpty())
        return refuse("--screenshot needs the path of a PNG file");
    // Said now, not after the whole run; the status is that of a screenshot not written.
    QTemporaryFile probe(QFileInfo(options.screenshotPath).absolutePath() + QStringLiteral("/.mailhost-XXXXXX"));
    if (QFileInfo(options.screenshotPath).isDir() || !probe.open()) {
        std::fprintf(stderr, "mailhost: --screenshot: cannot write %s%s%s\n", qPrintable(options.screenshotPath),
                     probe.errorString().isEmpty() ? "" : ": ", qPrintable(probe.errorString()));
        return 5;
    }
    return {};
}

Stop takeJunkCheck(CommandLine& line, const QString&, const QString& value)
{
    if (value != QLatin1String("on") && value != QLatin1String("off"))
        return refuse("--junk-check needs on or off");
    line.options.junkCheck = value == QLatin1String("on");
    return {};
}

// --select, --click and --enter: a user's action, run in its order once the mail is in.
Stop takeAction(CommandLine& line, const QString& option, const QString& value)
{
    if (option == QLatin1String("--enter") && !value.contains(QLatin1Char('=')))
        return refuse("--enter needs TAG=TEXT");
    line.options.actions.append({option.mid(2), value});
    return {};
}

Stop printVersion(CommandLine&, const QString&, const QString&)
{
    std::printf("mailhost %s, the mail client of Ostrel %s\n", MAILHOST_VERSION, MAILHOST_VERSION);
    return 0;
}

Stop printHelp(CommandLine&, const QString&, const QString&)
{
    usage(stdout);
    return 0;
}

// An option of the command line: its name, whether the next argument is its value, and what it
// takes of the value into the command line.
struct OptionRule
{
    const char* name;
    bool takesValue;
    Stop (*take)(CommandLine& line, const QString& option, const QString& value);
};

const OptionRule kOptionRules[] = {
    {"--home", true, takeHome},
    {"--profile", true,
     [](CommandLine& line, const QString&, const QString& value) -> Stop {
         line.options.profile = value;
         return {};
     }},
    {"--deliver", true,
     [](CommandLine& line, const QString&, const QString& value) -> Stop {
         line.options.deliver << QFileInfo(value).absoluteFilePath();
         return {};
     }},
    {"--import-client-rules", true,
     [](CommandLine& line, const QString&, const QString& value) -> Stop {
         line.options.clientRules << QFileInfo(value).absoluteFilePath();
         return {};
     }},
    {"--create-folder", true, takeCreateFolder},
    {"--address", true, takeAddress},
    {"--headless", false,
     [](CommandLine& line, const QString&, const QString&) -> Stop {
         line.options.headless = true;
         return {};
     }},
    {"--until-idle", false,
     [](CommandLine& line, const QString&, const QString&) -> Stop {
         line.options.untilIdle = true;
         return {};
     }},
    {"--run", true,
     [](CommandLine& line, const QString&, const QString& value) {
         return takeSeconds(value, "--run", &line.options.runSeconds);
     }},
    {"--progress", true,
     [](CommandLine& line, const QString&, const QString& value) {
         return takeSeconds(value, "--progress", &line.options.progressSeconds);
     }},
    {"--dump-json", false,
     [](CommandLine& line, const QString&, const QString&) -> Stop {
         line.options.dumpJson = true;
         return {};
     }},
    {"--summary", false,
     [](CommandLine& line, const QString&, const QString&) -> Stop {
         line.options.summary = true;
         return {};
     }},
    {"--screenshot", true, takeScreenshot},
    {"--junk-check", true, takeJunkCheck},
    {"--select", true, takeAction},
    {"--click", true, takeAction},
    {"--enter", true, takeAction},
    {"--version", false, printVersion},
    {"--help", false, printHelp},
    {"-h", false, printHelp},
};

const OptionRule* findOptionRule(const QString& arg)
{
    for (const OptionRule& rule : kOptionRules)
        if (arg == QLatin1String(rule.name))
            return &rule;
    return nullptr;
}

// Takes the arguments in their order; the first that ends the run ends it.
Stop parseCommandLine(int argc, char** argv, CommandLine* line)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const OptionRule* rule = findOptionRule(arg);
        if (!rule) {
            std::fprintf(stderr, "mailhost: unknown option %s\n", argv[i]);
            usage(stderr);
            return 2;
        }
        QString value;
        if (rule->takesValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mailhost: %s needs a value\n", argv[i]);
                return 2;
            }
            value = QString::fromLocal8Bit(argv[++i]);
        }
        if (const Stop stop = rule->take(*line, arg, value))
            return stop;
    }
    return {};
}

// The add-in sends every DNS question to the server OSTREL_DNS_SERVER names; one that names none
// would leave every look-up unasked without a word.
Stop checkDnsServer()
{
    const QString dns = qEnvironmentVariable("OSTREL_DNS_SERVER").trimmed();
    if (dns.isEmpty())
        return {};
    QString address;
    QString problem;
    uint16_t port = 0;
    if (!Net::ParseServerAddress(dns, 53, &address, &port, &problem)) {
        std::fprintf(stderr, "mailhost: OSTREL_DNS_SERVER: %s; give address[:port], [IPv6 address]:port or an IPv6 address\n",
                     qPrintable(problem));
        return 2;
    }
    return {};
}

// Everything the client, the add-in and the registry keep goes beneath the home given.
Stop settleHome(const QString& home)
{
    if (home.isEmpty())
        return {};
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
    return {};
}

void settleDisplay(MailHost::Options* options)
{
    if (!options->headless && !hasDisplay()) {
        std::fprintf(stderr, "mailhost: no display; running headless\n");
        options->headless = true;
    }
    if (options->headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace

int main(int argc, char** argv)
{
    ignoreFileSizeSignal();
    settleLocalTimeZone();
    CommandLine line;
    if (const Stop stop = parseCommandLine(argc, argv, &line))
        return *stop;
    if (const Stop stop = checkDnsServer())
        return *stop;
    if (const Stop stop = settleHome(line.home))
        return *stop;
    settleDisplay(&line.options);

    qInstallMessageHandler(messages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mailhost"));
    QApplication::setQuitOnLastWindowClosed(false);
    MailHost host(line.options);
    return host.run();
}
