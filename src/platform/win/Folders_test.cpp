/*
 * Checks the folder, tick-count, clock and computer-name functions against real files and
 * environment variables. The folder tests run inside a temporary home, and the time tests replace
 * the process-wide sources with fixed values and must put the system ones back before they end.
 */
#include "platform/err/Err.h"
#include "platform/win/Clock.h"
#include "platform/win/ComputerName.h"
#include "platform/win/Folders.h"
#include "platform/win/TickCount.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class PlatformFolders : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The tick source outlives a test, so it is reset here even when an expectation fails.
        Win::ResetTickCountSource();
        Err::Clear();
    }
    TempHome home;
};

TEST_F(PlatformFolders, AppDataFolderFollowsXdgDataHome)
{
    EXPECT_EQ(Win::AppDataFolder(), home.dataHome());
    // A relative path must give the same answer as no variable at all, which the next step checks.
    qputenv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(Win::AppDataFolder(), home.path("home") + "/.local/share");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Win::AppDataFolder(), home.path("home") + "/.local/share");
}

TEST_F(PlatformFolders, TempFolderEndsWithSeparator)
{
    EXPECT_EQ(Win::TempFolder(), home.tempDir() + "/");
    qunsetenv("TMPDIR");
    EXPECT_EQ(Win::TempFolder(), "/tmp/");
}

TEST_F(PlatformFolders, UniqueTempFileStepsPastTakenNames)
{
    const QString folder = home.tempDir();
    // Only the low 16 bits choose the name, so 0x1234FFFE starts the search at FFFE.
    Win::SetTickCountSource([] { return 0x1234FFFEu; });
    QFile(folder + "/OstFFFE.tmp").open(QIODevice::WriteOnly);
    QFile(folder + "/OstFFFF.tmp").open(QIODevice::WriteOnly);
    // FFFE and FFFF are taken and 0 is never used, so the next name is 0001.
    EXPECT_EQ(Win::CreateUniqueTempFile(folder, "Ostrel"), folder + "/Ost0001.tmp");
    EXPECT_EQ(QFileInfo(folder + "/Ost0001.tmp").size(), 0);
    // The tick has not moved, but the other prefix makes xFFFE.tmp a free name; the trailing slash
    // must not be doubled in the result.
    EXPECT_EQ(Win::CreateUniqueTempFile(folder + "/", "x"), folder + "/xFFFE.tmp");

    EXPECT_EQ(Win::CreateUniqueTempFile(home.path("missing"), "Ost"), QString());
    EXPECT_EQ(Err::Number(), Err::PathNotFound);
}

TEST(PlatformTickCount, InjectedSourceAndWrappingDifferences)
{
    uint32_t now = 0xFFFFFF00u;
    Win::SetTickCountSource([&now] { return now; });
    const uint32_t before = Win::GetTickCount();
    now += 0x200;  // wraps past 2^32
    // The counter now reads 0x100, and 0x100 - 0xFFFFFF00 in 32-bit unsigned arithmetic is 0x200,
    // the time that really passed.
    EXPECT_EQ(uint32_t(Win::GetTickCount() - before), 0x200u);
    // The source refers to the local variable now, so it must be removed before the test returns.
    Win::ResetTickCountSource();
    const uint32_t a = Win::GetTickCount();
    const uint32_t b = Win::GetTickCount();
    EXPECT_LT(uint32_t(b - a), 1000u);
}

TEST(PlatformClock, InjectedNow)
{
    const QDateTime fixed(QDate(2026, 1, 2), QTime(23, 59, 55));
    Win::SetClockSource([fixed] { return fixed; });
    EXPECT_EQ(Win::Now(), fixed);
    Win::ResetClockSource();
    EXPECT_LT(qAbs(Win::Now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(PlatformComputerName, IsTheHostName)
{
    const QString name = Win::ComputerName();
    EXPECT_FALSE(name.isEmpty());
    QFile hostname("/proc/sys/kernel/hostname");
    if (hostname.open(QIODevice::ReadOnly)) {
        // The kernel's file ends with a newline, which trimmed() removes before the comparison.
        EXPECT_EQ(name, QString::fromLocal8Bit(hostname.readAll()).trimmed());
    }
}

}  // namespace
