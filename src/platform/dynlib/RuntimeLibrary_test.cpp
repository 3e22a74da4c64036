// Covers RuntimeLibrary: loading a library by its name and soname major, and binding its symbols.
#include "platform/dynlib/RuntimeLibrary.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The fixture library is built as libostdynlibfixture.so.3, with the development link
// libostdynlibfixture.so beside it.
const QString kFixture = QStringLiteral(OST_DYNLIB_FIXTURE);
constexpr int kFixtureMajor = 3;

TEST(RuntimeLibrary, BindsEachSymbolOfTheLibraryOfItsMajor)
{
    int (*answer)() = nullptr;
    int (*add)(int, int) = nullptr;
    QString failure;
    ASSERT_TRUE(DynLib::Load(kFixture, kFixtureMajor, {{answer, "ost_fixture_answer"}, {add, "ost_fixture_add"}}, failure))
        << failure.toStdString();
    ASSERT_TRUE(answer && add);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(add(2, 5), 7);
    EXPECT_TRUE(failure.isEmpty());
}

TEST(RuntimeLibrary, RefusesALibraryThatCannotBeLoadedOrLacksASymbol)
{
    int (*loaded)() = nullptr;
    QString none;
    ASSERT_TRUE(DynLib::Load(kFixture, kFixtureMajor, {{loaded, "ost_fixture_answer"}}, none)) << none.toStdString();
    // The same file by a name not loaded before: the loader looks for the file of the major alone.
    const QString unloaded = QFileInfo(kFixture).path() + QStringLiteral("/./") + QFileInfo(kFixture).fileName();

    const struct
    {
        const char* what;
        QString name;
        int major;
        const char* symbol;
        const char* reason;  // a part of the failure
    } cases[] = {
        // The unversioned link is there and would load, and Qt would hand back the file of major 3
        // loaded above: only the file of the major asked for may do.
        {"another major", unloaded, kFixtureMajor + 1, "ost_fixture_answer", "libostdynlibfixture.so.4"},
        {"another major than the one loaded", kFixture, kFixtureMajor + 1, "ost_fixture_answer", "not as a .so.4"},
        {"no such library", QStringLiteral("ost_no_such_library"), 1, "ost_fixture_answer", "ost_no_such_library"},
        {"a missing symbol", kFixture, kFixtureMajor, "ost_fixture_missing", "ost_fixture_missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int (*answer)() = nullptr;
        int (*add)(int, int) = nullptr;
        QString failure;
        EXPECT_FALSE(DynLib::Load(c.name, c.major, {{add, "ost_fixture_add"}, {answer, c.symbol}}, failure));
        EXPECT_TRUE(failure.contains(QLatin1String(c.reason))) << failure.toStdString();
        EXPECT_FALSE(answer);
    }
}

}  // namespace
