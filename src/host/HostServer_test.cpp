/*
 * Checks the class list from both sides: what a mail client finds once the library is registered,
 * and what a program gets when it creates a class by ProgID. The first test writes and removes the
 * registration, while the others call RegisterHostClasses and then work through the process's
 * class table. Those tests can run in any order, since registering the factories again does
 * nothing. Objects are reached through property names and CallByName, so a renamed member fails
 * here at run time and not when compiling.
 */
#include "host/HostServer.h"

#include "core/modRuleRecords.h"
#include "pipeline/clsStatistics.h"
#include "platform/com/AddinDiscovery.h"
#include "platform/com/ClassRegistry.h"
#include "platform/err/Err.h"
#include "store/classRulesDatabase.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

class HostServerTest : public ::testing::Test
{
protected:
    TempHome home;
};

// What the mail client finds after the add-in library registered itself, and that removing the
// registration takes the entry away again.
TEST_F(HostServerTest, TheAddinIsRegisteredForTheMailClientAndRemovedAgain)
{
    // Only the path is recorded and compared; the test puts no library file there.
    const QString library = home.path("addin/libostrel_addin.so");
    ASSERT_TRUE(Com::RegisterServer(library, HostServerClasses()));

    const QList<Com::AddinEntry> addins = Com::RegisteredAddins(QStringLiteral("Outlook"));
    // Ten classes are registered but just one entry comes back, because only Connect carries the
    // Outlook add-in data.
    ASSERT_EQ(addins.size(), 1);
    const Com::AddinEntry& entry = addins[0];
    EXPECT_EQ(entry.progId, "Ostrel.Connect");
    EXPECT_EQ(entry.friendlyName, "Ostrel");
    EXPECT_EQ(entry.description, "Ostrel for Outlook 2007");
    EXPECT_EQ(entry.loadBehavior, 3u);
    EXPECT_TRUE(entry.loadAtStartup());
    EXPECT_FALSE(entry.machineWide);
    EXPECT_EQ(entry.libraryPath, library);

    // Removal takes the class list alone, without the library path.
    ASSERT_TRUE(Com::UnregisterServer(HostServerClasses()));
    EXPECT_TRUE(Com::RegisteredAddins(QStringLiteral("Outlook")).isEmpty());
    EXPECT_TRUE(Com::FindAddin(QStringLiteral("Ostrel.Connect")).progId.isEmpty());
}

// The class table of the process makes the add-in object and the public classes by their ProgIDs.
TEST_F(HostServerTest, TheAddinObjectAndThePublicClassesAreMadeByTheirProgIds)
{
    RegisterHostClasses();
    std::unique_ptr<QObject> addin(Com::CreateInstanceOf(QStringLiteral("Ostrel.Connect")));
    ASSERT_NE(addin, nullptr);
    EXPECT_STREQ(addin->metaObject()->className(), "Connect");
    for (const char* name : {"clsCorpus", "clsSpamFilter", "ClassMailHeaderReader", "NetworkParams", "IPAddress",
                             "IPAddresses", "NetworkAdapter", "NetworkTables", "clsStatistics"}) {
        std::unique_ptr<QObject> object(Com::CreateInstanceOf(QStringLiteral("Ostrel.") + name));
        ASSERT_NE(object, nullptr) << name;
        // The Qt class name must equal the ProgID's last part, which catches a row paired with the
        // wrong factory.
        EXPECT_STREQ(object->metaObject()->className(), name);
    }
    QStringList registered;
    for (const Com::ServerClass& c : HostServerClasses())
        registered << c.progId;
    // Order counts here: a new public class must be added at the matching place in this list.
    EXPECT_EQ(registered, (QStringList{"Ostrel.Connect", "Ostrel.clsCorpus", "Ostrel.clsSpamFilter",
                                       "Ostrel.ClassMailHeaderReader", "Ostrel.NetworkParams", "Ostrel.IPAddress",
                                       "Ostrel.IPAddresses", "Ostrel.NetworkAdapter", "Ostrel.NetworkTables",
                                       "Ostrel.clsStatistics"}));
}

// A client reaches the header reader's members by name, as a script does.
TEST_F(HostServerTest, TheHeaderReaderAnswersLateBoundCalls)
{
    RegisterHostClasses();
    std::unique_ptr<QObject> reader(Com::CreateInstanceOf(QStringLiteral("Ostrel.ClassMailHeaderReader")));
    ASSERT_NE(reader, nullptr);
    reader->setProperty("MailHeaders", QStringLiteral("From: A <a@b.test>"));
    // The name is given in another case and with its colon, and the answer keeps the blank that
    // follows the colon in the header.
    EXPECT_EQ(Com::CallByName(reader.get(), "HeaderItem", {QStringLiteral("FROM:")}).toString(), " A <a@b.test>");
    // The property, unlike HeaderItem, gives the bare address without the display name.
    EXPECT_EQ(reader->property("from").toString(), "a@b.test");
}

// A client makes the statistics object by its ProgID, hands it a rules database by name and reads
// the counts by name.
TEST_F(HostServerTest, TheStatisticsAreMadeAndInitialisedByName)
{
    RegisterHostClasses();
    std::unique_ptr<QObject> stats(Com::CreateInstanceOf(QStringLiteral("Ostrel.clsStatistics")));
    ASSERT_NE(stats, nullptr);
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(home.path("Rules.mdb"), true));
    RULE rule = NewEmptyRule();
    rule.name = QStringLiteral("incoming");
    rule.SubjectContains = rule.name;
    ASSERT_TRUE(db.AddUpdateRule(rule));

    Com::CallByName(stats.get(), "Initialise", {QVariant::fromValue(&db)});
    // A failed late-bound call shows in Err, so this is checked before the counts are read.
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    // The rule was never marked as incoming or outgoing, and a rule left so by NewEmptyRule counts
    // as incoming: 1 and 0.
    EXPECT_EQ(stats->property("IncomingRuleCount").toInt(), 1);
    EXPECT_EQ(stats->property("OutgoingRuleCount").toInt(), 0);
    db.CloseDatabase();
    Err::Clear();
}

}  // namespace
