// The registration tool: registers (or with /u removes) the classes of server libraries, by
// loading each library and running its own registration entry point.
//   ostrel-regsvr [/u] LIBRARY...
#include "platform/com/ServerLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool unregister = arguments.removeAll(QStringLiteral("/u")) + arguments.removeAll(QStringLiteral("-u")) > 0;
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: ostrel-regsvr [/u] LIBRARY...\n");
        return 2;
    }
    int failures = 0;
    for (const QString& library : arguments) {
        QString why;
        const QString path = QFileInfo(library).absoluteFilePath();
        if (Com::RegisterServerLibrary(path, unregister, &why) != Com::S_OK) {
            std::fprintf(stderr, "ostrel-regsvr: %s\n", qPrintable(why));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
