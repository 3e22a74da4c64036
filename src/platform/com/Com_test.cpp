// Covers AddinDiscovery, ClassRegistry, ServerLibrary and ServerRegistration.
#include "platform/com/AddinDiscovery.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/com/ServerRegistration.h"
#include "platform/err/Err.h"
#include "platform/registry/Registry.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Registry;

namespace {

// An object with one method that takes and returns nothing and one that takes two numbers and
// returns a third, so that CallByName is tried with and without arguments and an answer. Its
// Q_OBJECT in a source file is why the moc file is included at the end.
class Probe : public QObject
{
    Q_OBJECT
public:
    int closed = 0;
    Q_INVOKABLE void Close() { ++closed; }
    Q_INVOKABLE int Add(int a, int b) { return a + b; }
};

// One class with a description and an add-in entry, and one with neither, so the tests can tell
// the class keys from the add-in keys.
QList<Com::ServerClass> addinServer()
{
    Com::AddinRegistration addin;
    addin.friendlyName = "Ostrel";
    addin.description = "Ostrel for Outlook 2007";
    addin.loadBehavior = 3;
    return {{Com::OstrelProgId("Connect"), "Ostrel add-in", addin}, {Com::OstrelProgId("clsStatistics"), {}, {}}};
}

class ComTest : public ::testing::Test
{
protected:
    void SetUp() override { Err::Clear(); }
    // The class table is static and outlives a test, so the factory is removed here, also when an
    // assertion ended the test early. Removing an absent one does nothing.
    void TearDown() override
    {
        Com::UnregisterClassFactory("Ostrel.Probe");
        Err::Clear();
    }
    TempHome home;
};

TEST_F(ComTest, RegistrationWritesProgIdClassAndAddinKeysAndRemovesThem)
{
    ASSERT_TRUE(Com::RegisterServer("/opt/ostrel/libostrel_addin.so", addinServer()));

    const QString clsid = Com::ClsidForProgId("Ostrel.Connect");
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_TRUE(clsid.startsWith('{') && clsid.endsWith('}') && clsid.size() == 38) << qPrintable(clsid);
    EXPECT_EQ(clsid, Com::ClsidForProgId("ostrel.connect"));
    EXPECT_NE(clsid, Com::ClsidForProgId("Ostrel.clsStatistics"));

    // These are the links CreateObject follows: ProgID to CLSID, then CLSID to library path.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Ostrel.Connect\\CLSID", {}), clsid);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\ProgID", {}), "Ostrel.Connect");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", {}),
              "/opt/ostrel/libostrel_addin.so");
    const QString addinKey = "Software\\Microsoft\\Office\\Outlook\\Addins\\Ostrel.Connect";
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, addinKey, "FriendlyName"), "Ostrel");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, addinKey, "Description"), "Ostrel for Outlook 2007");
    // Starts false, so that true afterwards shows the read has set it.
    bool ok = false;
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, addinKey, "LoadBehavior", &ok), 3u);
    EXPECT_TRUE(ok);
    // A class without an add-in entry gets its class keys only.
    EXPECT_EQ(Com::RegisteredClsid("Ostrel.clsStatistics"), Com::ClsidForProgId("Ostrel.clsStatistics"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\Addins\\Ostrel.clsStatistics"));

    // Registering again is no failure and changes nothing.
    ASSERT_TRUE(Com::RegisterServer("/opt/ostrel/libostrel_addin.so", addinServer()));
    // One and not two: clsStatistics has no add-in entry, and the second registration wrote to the
    // same key as the first.
    EXPECT_EQ(Com::RegisteredAddins().size(), 1);

    ASSERT_TRUE(Com::UnregisterServer(addinServer()));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Ostrel.Connect"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + clsid));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Ostrel.clsStatistics"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, addinKey));
    // The parent key stays, as other add-ins have their keys under it.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\Addins"));
    EXPECT_TRUE(Com::RegisteredAddins().isEmpty());
    // Removing what is not there is no failure.
    EXPECT_TRUE(Com::UnregisterServer(addinServer()));
    EXPECT_FALSE(Err::Failed());
}

TEST_F(ComTest, RegistrationFailsClearlyOnAReadOnlyHive)
{
    SetHiveReadOnly(HKEY_CURRENT_USER, true);
    EXPECT_FALSE(Com::RegisterServer("/x/lib.so", addinServer()));
    EXPECT_TRUE(Err::Failed());
    // The error text names the part of the registry that refused the write.
    EXPECT_TRUE(Err::Description().contains("Addins")) << qPrintable(Err::Description());
    // SetUp and TearDown do not reset this flag, so the test puts it back itself.
    SetHiveReadOnly(HKEY_CURRENT_USER, false);
}

// Three add-in keys are set up for Outlook, one for the user and two for the machine. Two share a
// ProgID, so two entries are expected, and the name "Stale" must not show up.
TEST_F(ComTest, DiscoveryListsTheUsersAddinsThenTheMachinesEachOnce)
{
    ASSERT_TRUE(Com::RegisterServer("/opt/a/libostrel_addin.so", addinServer()));
    const QString machineKey = Com::AddinsKey("Outlook");
    // A machine-wide add-in, and a machine-wide entry for the same ProgID that the user's hides.
    WriteString(HKEY_LOCAL_MACHINE, machineKey + "\\Other.Addin", "FriendlyName", "Other");
    WriteDword(HKEY_LOCAL_MACHINE, machineKey + "\\Other.Addin", "LoadBehavior", 2);
    WriteString(HKEY_LOCAL_MACHINE, machineKey + "\\Ostrel.Connect", "FriendlyName", "Stale");
    // Another application's add-ins are not the client's.
    WriteDword(HKEY_CURRENT_USER, Com::AddinsKey("Word") + "\\Word.Addin", "LoadBehavior", 3);

    bool ok = false;
    const QList<Com::AddinEntry> addins = Com::RegisteredAddins("Outlook", &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(addins.size(), 2);
    EXPECT_EQ(addins[0].progId, "Ostrel.Connect");
    EXPECT_EQ(addins[0].friendlyName, "Ostrel");
    EXPECT_EQ(addins[0].description, "Ostrel for Outlook 2007");
    EXPECT_EQ(addins[0].loadBehavior, 3u);
    // 3 has bit 2 set (3 & 2 = 2), which is what loadAtStartup tests.
    EXPECT_TRUE(addins[0].loadAtStartup());
    EXPECT_FALSE(addins[0].machineWide);
    // Class and library come from HKEY_CLASSES_ROOT, where RegisterServer put them, and not from
    // the add-in key.
    EXPECT_EQ(addins[0].clsid, Com::ClsidForProgId("Ostrel.Connect"));
    EXPECT_EQ(addins[0].libraryPath, "/opt/a/libostrel_addin.so");
    EXPECT_EQ(addins[1].progId, "Other.Addin");
    EXPECT_TRUE(addins[1].machineWide);
    EXPECT_TRUE(addins[1].clsid.isEmpty());  // listed but its class is not registered
    EXPECT_TRUE(addins[1].libraryPath.isEmpty());

    // The client switches an add-in off by its LoadBehavior.
    ASSERT_TRUE(Com::SetAddinLoadBehavior(addins[0], 2));
    // Read back through a fresh listing, because addins[0] is a copy that still holds 3. The
    // lower-case name also checks that the search disregards case.
    EXPECT_EQ(Com::FindAddin("ostrel.connect").loadBehavior, 2u);
    EXPECT_TRUE(Com::FindAddin("Nothing.Here").progId.isEmpty());
}

// Puts a folder in the place of the user hive's file, so that reading it fails with an error
// instead of finding no keys.
TEST_F(ComTest, DiscoveryReportsAnUnreadableRegistry)
{
    const QString file = FilePath(HKEY_CURRENT_USER);
    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file should be cannot be read
    // Starts true, so that false afterwards shows the listing has set it.
    bool ok = true;
    EXPECT_TRUE(Com::RegisteredAddins("Outlook", &ok).isEmpty());
    EXPECT_FALSE(ok);
    // The machine's root is listed after the user's, and the user's error must still be pending
    // when that is done.
    EXPECT_EQ(Err::Number(), ERROR_CANTREAD);
}

// Takes CreateObject through three states: factory without registration, both together, and
// registration without factory. The middle one alone yields an object.
TEST_F(ComTest, CreateObjectNeedsTheRegistrationAndUsesTheClassTable)
{
    Com::RegisterClassFactory("Ostrel.Probe", [] { return new Probe; });
    // In the table but not registered: a client cannot create it.
    EXPECT_EQ(Com::CreateObject("Ostrel.Probe"), nullptr);
    EXPECT_EQ(Err::Number(), Com::kCannotCreateObject);
    EXPECT_TRUE(Err::Description().startsWith("ActiveX component can't create object"));
    // Cleared so that the later check for no error speaks of the second creation alone.
    Err::Clear();

    // The path leads nowhere on purpose. Creation still succeeds, because the table is asked
    // before any library is loaded.
    ASSERT_TRUE(Com::RegisterServer("/nowhere/libprobe.so", {{"Ostrel.Probe", {}, {}}}));
    std::unique_ptr<QObject> probe = Com::CreateObject("Ostrel.Probe");
    ASSERT_NE(probe, nullptr);
    // The cast succeeds for a Probe alone, which shows that the object came from the factory
    // above.
    EXPECT_NE(qobject_cast<Probe*>(probe.get()), nullptr);
    EXPECT_FALSE(Err::Failed());

    // Registered, but its code is neither here nor in a library that exists.
    Com::UnregisterClassFactory("Ostrel.Probe");
    EXPECT_EQ(Com::CreateObject("Ostrel.Probe"), nullptr);
    EXPECT_EQ(Err::Number(), Com::kCannotCreateObject);
    // The registry still names the class, so this attempt gets as far as the library, and the
    // loader's message with the path ends up in the error text.
    EXPECT_TRUE(Err::Description().contains("/nowhere/libprobe.so")) << qPrintable(Err::Description());
}

TEST_F(ComTest, CallByNameCallsAMethodOrRaises438)
{
    Probe probe;
    Com::CallByName(&probe, "Close");
    EXPECT_EQ(probe.closed, 1);
    // The list's size, 2, has to equal the method's parameter count; the answer comes back as a
    // QVariant holding 5.
    EXPECT_EQ(Com::CallByName(&probe, "Add", {2, 3}).toInt(), 5);
    EXPECT_FALSE(Err::Failed());

    Com::CallByName(&probe, "Open");
    EXPECT_EQ(Err::Number(), Com::kObjectDoesNotSupport);
    Err::Clear();
    // Name and count match Add, so the method is found and the failure is a type mismatch, not
    // error 438.
    Com::CallByName(&probe, "Add", {QStringLiteral("two"), 3});  // not a number
    EXPECT_EQ(Err::Number(), Err::TypeMismatch);
    Err::Clear();
    // The null test comes before the method search, so the name plays no part in this error.
    Com::CallByName(nullptr, "Close");
    EXPECT_EQ(Err::Number(), Err::ObjectVariableNotSet);
}

TEST_F(ComTest, RegisteringALibraryThatIsNoServerFails)
{
    QString why;
    // A missing file is reported through the return code and the text in why.
    EXPECT_EQ(Com::RegisterServerLibrary("/nowhere/libnothing.so", false, &why), Com::SELFREG_E_CLASS);
    EXPECT_TRUE(why.contains("does not exist")) << qPrintable(why);
    // Asks for the module that holds ModulePathOf itself, an address certain to lie in loaded
    // code, so a path must come back.
    EXPECT_FALSE(Com::ModulePathOf(reinterpret_cast<const void*>(&Com::ModulePathOf)).isEmpty());
}

}  // namespace

#include "Com_test.moc"
