#include "host/HostServer.h"

#include "host/Connect.h"
#include "platform/com/ClassRegistry.h"

QList<Com::ServerClass> HostServerClasses()
{
    Com::AddinRegistration addin;
    addin.application = QStringLiteral("Outlook");
    addin.friendlyName = QStringLiteral("Ostrel");
    addin.description = QStringLiteral("Ostrel for Outlook 2007");
    addin.loadBehavior = 3;
    return {
        {Com::OstrelProgId(QString::fromLatin1(Connect::kClassName)), QStringLiteral("Ostrel add-in"), addin},
    };
}

void RegisterHostClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Com::RegisterClassFactory(Com::OstrelProgId(QString::fromLatin1(Connect::kClassName)),
                              [] { return static_cast<QObject*>(new Connect); }, QStringLiteral("Ostrel add-in"));
}
