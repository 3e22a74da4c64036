// Prints where the mail of a client's home is, line for line as the client's --summary prints it,
// without starting the client or its add-ins: bench/side_by_side.sh checks every message's folder
// with it after the timed run, so that the client is charged only with the filing, as
// sieve-filter is.
//
//   mail_summary HOME [PROFILE]     (default profile "Outlook")
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "MailStore.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mail_summary HOME [PROFILE]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString home = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString profile = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Outlook");
    if (!QFileInfo::exists(Outlook::Application::ProfilesFolder(home + QStringLiteral("/.local/share")) +
                           QLatin1Char('/') + profile)) {
        std::fprintf(stderr, "mail_summary: %s holds no profile \"%s\"\n", argv[1], qPrintable(profile));
        return 1;
    }
    Outlook::ApplicationPtr outlook = Outlook::Application::Open(profile, home + QStringLiteral("/.local/share"));
    if (!outlook) {
        std::fprintf(stderr, "mail_summary: the profile cannot be opened: %s\n", qPrintable(Err::Description()));
        return 1;
    }
    for (const QString& line : MailStore::Summary(outlook->GetNamespace(QStringLiteral("MAPI"))))
        std::printf("%s\n", line.toUtf8().constData());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
