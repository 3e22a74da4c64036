/*
 * Checks the text, path and version helpers, mostly through tables of inputs and expected results.
 * The version test works on global state, the client pointer and the kept number, and so has to
 * reset and restore both. The folder tests touch the real file system, one of them inside a
 * temporary home.
 */
#include "core/modHelpers.h"

#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(SQLEscapeString, QuotesAndLikeWildcards)
{
    struct Case
    {
        const char* text;
        bool forLike;
        const char* escaped;
    };
    // The same text appears with and without the LIKE form to show that brackets are added only on
    // request. "[[^^" equals the marker used inside the escaping, and proves that such input
    // survives it.
    const Case cases[] = {
        {"O'Brien", false, "O''Brien"},
        {"", false, ""},
        {"''", false, "''''"},
        {"50%_off [x]", false, "50%_off [x]"},
        {"", true, ""},
        {"50%_off", true, "50[%][_]off"},
        {"a[b]c", true, "a[[]b[]]c"},
        {"[[^^", true, "[[][[]^^"},
        {"x?#", true, "x[?][#]"},
        {"*", true, "*"},
        {"it's [new]", true, "it''s [[]new[]]"},
        {"]]", true, "[]][]]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SQLEscapeString(c.text, c.forLike), QString(c.escaped))
            << c.text << " like=" << c.forLike;
}

TEST(GetEmailDomain, FromTheFirstAt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ann@example.com", "@example.com"},
        {"a@b@c.org", "@b@c.org"},
        {"no address", ""},
        {"@", "@"},
        {"", ""},
    };
    for (const auto& [address, domain] : cases)
        EXPECT_EQ(GetEmailDomain(address), QString(domain)) << address;
}

TEST(MaskForLog, GivesTheAddressUnchanged)
{
    EXPECT_EQ(MaskForLog("ann@example.com"), "ann@example.com");
}

TEST(GetAppDataFolder, CreatesTheFolderUnderXdgDataHome)
{
    TempHome home;
    // Removes the parent as well, so the call has to create the whole path and not just the last
    // folder.
    QDir(home.dataHome()).removeRecursively();
    const QString folder = GetAppDataFolder();
    EXPECT_EQ(folder, home.dataHome() + "/Ostrel");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(GetOutlookMajorVersion, ReadsTheMajorNumberOnce)
{
    TempHome home;
    TestProfile profile;
    // An earlier test may have left a number behind, which would hide the reads checked below.
    ResetOutlookMajorVersionCache();
    Outlook::Application* const previous = gOutlook;

    gOutlook = nullptr;  // the client cannot be asked: 0, and the next call asks again
    EXPECT_EQ(GetOutlookMajorVersion(), 0);
    gOutlook = profile.application();
    // The pointer is now set but the client is disconnected, which exercises the failed request
    // rather than the null check.
    profile.application()->SimulateDisconnect();
    EXPECT_EQ(GetOutlookMajorVersion(), 0);
    // The failed request must not leave its error behind for the caller.
    EXPECT_FALSE(Err::Failed());

    auto connected = Outlook::Application::Open("Test");
    gOutlook = connected.get();
    Err::Raise(Err::FileNotFound);  // left pending by the caller: not a failure to read the version
    EXPECT_EQ(GetOutlookMajorVersion(), 12);
    connected->SimulateDisconnect();  // no longer asked once known
    // With the client disconnected, 12 can only come from the kept number.
    EXPECT_EQ(GetOutlookMajorVersion(), 12);

    // Restored before "connected" goes out of scope, so the global never points to a destroyed
    // object.
    gOutlook = previous;
    ResetOutlookMajorVersionCache();
}

// The system's folder is the one that holds its programs folder, not that folder itself: the
// shell the system runs is found in GetWindowsFolder() + "/bin".
TEST(GetWindowsFolder, HoldsTheSystemProgramsFolderWithoutATrailingSeparator)
{
    const QString folder = GetWindowsFolder();
    // An empty folder would turn the path below into "/bin", which could exist and let the test
    // pass wrongly.
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_FALSE(folder.endsWith('/'));
    // Both paths are made canonical because "/bin" may be a link to "/usr/bin"; without that,
    // equal folders could compare as different.
    const QString shell = QFileInfo(QStandardPaths::findExecutable("sh")).canonicalFilePath();
    ASSERT_FALSE(shell.isEmpty());
    const QString programs = QFileInfo(folder + "/bin").canonicalFilePath();
    // canonicalFilePath gives empty text for a path that does not exist, so this also checks that
    // the folder is there.
    ASSERT_FALSE(programs.isEmpty()) << qPrintable(folder) << " holds no programs folder";
    EXPECT_EQ(QFileInfo(shell).path(), programs) << qPrintable(shell);
}

}  // namespace
