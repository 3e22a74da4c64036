/*
 * Builds both the registration entries and the class factories from one list of names,
 * descriptions and makers. HostServerClasses returns the entries, add-in object first, and
 * RegisterHostClasses puts the makers under the same ProgIDs into the process's class table. Both
 * read PublicClasses, so a row added there is registered and creatable together; Connect stands
 * outside that list and is named in both functions.
 */
#include "host/HostServer.h"

#include "core/modGlobals.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "junk/ClassMailHeaderReader.h"
#include "junk/dns/IPAddress.h"
#include "junk/dns/IPAddresses.h"
#include "junk/dns/NetworkAdapter.h"
#include "junk/dns/NetworkParams.h"
#include "junk/dns/NetworkTables.h"
#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "pipeline/clsStatistics.h"
#include "platform/com/ClassRegistry.h"

namespace {

// The public classes other programs may create, besides the add-in object. The corpus and the spam
// filter made so work on the running engine's rules database, as the engine's own do.
struct PublicClass
{
    const char* className;
    const char* description;
    Com::Factory factory;
};

// Runs when an object is made, not when its factory is registered, so a corpus or filter made
// before the engine exists gets a null database.
classRulesDatabase* engineDatabase() { return gEngine ? gEngine->RulesDatabase() : nullptr; }

template <class T>
Com::Factory Make()
{
    // The cast fixes the lambda's return type to QObject* whatever T is.
    return [] { return static_cast<QObject*>(new T); };
}

QList<PublicClass> PublicClasses()
{
    // The row order is the order of the entries after Connect, and the test compares it.
    return {
        {"clsCorpus", "Ostrel token corpus", [] { return static_cast<QObject*>(new clsCorpus(engineDatabase())); }},
        {"clsSpamFilter", "Ostrel spam filter",
         [] { return static_cast<QObject*>(new clsSpamFilter(engineDatabase(), gDataPath)); }},
        {"ClassMailHeaderReader", "Ostrel mail header reader", Make<ClassMailHeaderReader>()},
        {"NetworkParams", "Ostrel network parameters", Make<NetworkParams>()},
        {"IPAddress", "Ostrel network address", Make<IPAddress>()},
        {"IPAddresses", "Ostrel network addresses", Make<IPAddresses>()},
        {"NetworkAdapter", "Ostrel network adapter", Make<NetworkAdapter>()},
        {"NetworkTables", "Ostrel network tables", Make<NetworkTables>()},
        {"clsStatistics", "Ostrel statistics", Make<clsStatistics>()},
    };
}

}  // namespace

QList<Com::ServerClass> HostServerClasses()
{
    Com::AddinRegistration addin;
    addin.application = QStringLiteral("Outlook");
    addin.friendlyName = QStringLiteral("Ostrel");
    addin.description = QStringLiteral("Ostrel for Outlook 2007");
    addin.loadBehavior = 3;
    QList<Com::ServerClass> classes{
        {Com::OstrelProgId(QString::fromLatin1(Connect::kClassName)), QStringLiteral("Ostrel add-in"), addin},
    };
    // The empty braces leave the add-in part at its defaults, so only Connect is found as an
    // Outlook add-in.
    for (const PublicClass& c : PublicClasses())
        classes.append({Com::OstrelProgId(QString::fromLatin1(c.className)), QString::fromLatin1(c.description), {}});
    return classes;
}

void RegisterHostClasses()
{
    static bool done = false;
    if (done)
        return;
    // Later calls return above and register nothing twice.
    done = true;
    Com::RegisterClassFactory(Com::OstrelProgId(QString::fromLatin1(Connect::kClassName)),
                              [] { return static_cast<QObject*>(new Connect); }, QStringLiteral("Ostrel add-in"));
    for (const PublicClass& c : PublicClasses())
        Com::RegisterClassFactory(Com::OstrelProgId(QString::fromLatin1(c.className)), c.factory,
                                  QString::fromLatin1(c.description));
}
