/*
 * Checks the path helpers as plain functions against tables of cases, and the folder, temporary
 * file and process helpers against the real system. The fixtures hold a TempHome, under which the
 * test files are created. The process tests run small command line tools and judge the wait by
 * elapsed time, so their bounds leave room for a slow machine. A wait that ends early leaves its
 * program running, and TearDown then keeps events going until that program has ended.
 */
#include "core/FileHandler.h"

#include "platform/err/Err.h"
#include "platform/win/TickCount.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(FileHandlerPaths, GetPathPrefix)
{
    // An absolute path has nothing before its first slash, so n = 0 gives empty text for "/a/b/c"
    // but "x" for "x/y". With n = 9 the slashes run out and the whole path comes back.
    const std::tuple<const char*, int16_t, const char*> cases[] = {
        {"/a/b/c", 0, ""},       {"/a/b/c", 1, "/a"},  {"/a/b/c", 2, "/a/b"},
        {"/a/b/c", 3, "/a/b/c"}, {"/a/b/c", 9, "/a/b/c"}, {"x/y", 0, "x"},
        {"x", 0, "x"},           {"", 1, ""},
    };
    for (const auto& [path, n, prefix] : cases)
        EXPECT_EQ(GetPathPrefix(path, n), QString(prefix)) << path << " " << n;
}

TEST(FileHandlerPaths, GetLastPathPart)
{
    // Just one trailing separator is dropped: "a//" becomes "a/", and cutting through the
    // remaining slash leaves empty text.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/dir/file.txt", "/", "file.txt"},
        {"/dir/", "/", "dir"},
        {"file.txt", "/", "file.txt"},
        {"", "/", ""},
        {"/", "/", ""},
        {"a//", "/", ""},
        {"C:\\dir\\file.txt", "\\", "file.txt"},
        {"C:\\dir\\", "\\", "dir"},
    };
    for (const auto& [text, separator, part] : cases)
        EXPECT_EQ(GetLastPathPart(text, separator), QString(part)) << text;
}

class FileHandlerFiles : public ::testing::Test
{
protected:
    TempHome home;
};

TEST_F(FileHandlerFiles, EnsureFolderExistsCreatesEveryMissingLevel)
{
    const QString top = home.path("x");
    QDir().mkpath(top);
    EnsureFolderExists(top + "/y/z");
    EXPECT_TRUE(QFileInfo(top + "/y/z").isDir());
    EnsureFolderExists(top + "/y/z");  // already there: nothing to do
    EXPECT_TRUE(QFileInfo(top + "/y/z").isDir());

    // A file in the way stops the work quietly.
    QFile blocker(top + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // mkdir cannot make a folder where the file stands, so the loop stops at that level and never
    // tries "sub".
    EnsureFolderExists(top + "/file/sub");
    EXPECT_FALSE(QFileInfo(top + "/file/sub").exists());
    EXPECT_FALSE(Err::Failed());
}

TEST_F(FileHandlerFiles, TempFolderAndUniqueEmptyFiles)
{
    EXPECT_EQ(GetTempFolder(), home.tempDir() + "/");

    QString prefix;
    const QString first = MakeTempFileName(prefix);
    // Empty but not null, unlike prefix above; both must get the default.
    QString again = "";
    const QString second = MakeTempFileName(again);
    EXPECT_EQ(prefix, "Ost");
    EXPECT_EQ(QFileInfo(first).absolutePath(), home.tempDir());
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("Ost"));
    EXPECT_TRUE(QFileInfo(first).fileName().endsWith(".tmp"));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(QFileInfo(first).size(), 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo::exists(second));

    QString own = "abcdef";
    // Checks three letters only, so it holds whether or not the rest of the prefix is used.
    EXPECT_TRUE(QFileInfo(MakeTempFileName(own)).fileName().startsWith("abc"));
}

TEST_F(FileHandlerFiles, MakeTempFileNameFailsWhenTheFolderIsMissing)
{
    qputenv("TMPDIR", home.path("no/such/folder").toUtf8());
    QString prefix;
    EXPECT_EQ(MakeTempFileName(prefix), QString());
    EXPECT_FALSE(Err::Failed());
}

class ShellAndWaitTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The wrap test's source refers to a local variable of its body, which is gone by now, so
        // the source must be replaced before anything reads the counter again.
        Win::ResetTickCountSource();
        // A program whose wait ended early runs on and its process object deletes itself when it
        // ends: let that happen, so no test leaves a program or an object behind.
        QElapsedTimer timer;
        timer.start();
        // qWait runs the event loop, which lets QProcess notice the end of its program. The 10 s
        // bound keeps a stuck program from hanging the run.
        while (hasChildProcess() && timer.elapsed() < 10000)
            QTest::qWait(20);
        // One more pass carries out a deletion that deleteLater has posted but not yet done.
        QTest::qWait(0);
    }
    static bool hasChildProcess()
    {
        // Linux lists here the children of one thread, so this must be called on the thread that
        // started the program. A list that cannot be opened counts as no child.
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(gettid()));
        return children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty();
    }
    static QString tool(const char* name)
    {
        const QString found = QStandardPaths::findExecutable(name);
        // ASSERT_TRUE needs a function returning void, so a missing tool is recorded here and the
        // test goes on with an empty path.
        EXPECT_FALSE(found.isEmpty()) << name;
        return found;
    }
    TempHome home;
};

TEST_F(ShellAndWaitTest, RunsAProgramToItsEnd)
{
    EXPECT_TRUE(ShellAndWait(tool("true"), {}, 0));
    EXPECT_TRUE(ShellAndWait(tool("false"), {}, 0));  // an exit code is not a failure to start
    EXPECT_FALSE(ShellAndWait(home.path("no-such-program"), {}, 0));
    EXPECT_FALSE(ShellAndWait("", {}, 0));
}

TEST_F(ShellAndWaitTest, ArgumentsArePassedLiterally)
{
    // Were the arguments handed to a shell, these would create other files in the working folder.
    const QString work = home.path("work");
    QDir().mkpath(work);
    const QString previous = QDir::currentPath();
    // touch gets relative names, so the working folder decides where the files land. It is put
    // back before the checks.
    QDir::setCurrent(work);
    const QString name = "a b; touch injected 'q\" $(touch sub) `touch tick` | cat > piped & x.txt";
    const bool ended = ShellAndWait(tool("touch"), {name, "second arg"}, 0);
    QDir::setCurrent(previous);

    EXPECT_TRUE(ended);
    // Comparing the whole list also catches extra files such as "injected", "sub", "tick" or
    // "piped".
    EXPECT_EQ(QDir(work).entryList(QDir::Files, QDir::Name), (QStringList{name, "second arg"}));
}

TEST_F(ShellAndWaitTest, TimeoutEndsTheWait)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ShellAndWait(tool("sleep"), {"3"}, 1));
    // Slightly under the 1 s limit to allow for a coarse counter; the upper bound stays below the
    // 3 s sleep, so it shows that the wait did not last until the program ended.
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 2500);

    timer.restart();
    EXPECT_TRUE(ShellAndWait(tool("sleep"), {"3"}, -1));  // negative: one look only
    EXPECT_LT(timer.elapsed(), 900);
}

TEST_F(ShellAndWaitTest, TimeoutCountsAcrossTheTickCounterWrap)
{
    // Each look advances the counter by 400 ms, starting just before it wraps.
    uint32_t tick = 0xFFFFFFFFu - 500;
    // The first look reads 2^32 - 101 and the next 299, a step of 400 modulo 2^32. The limit of
    // 2000 must be exceeded, so the wait ends on the sixth step, at 2400, with tick at 2299. Real
    // time is only a few short polls.
    Win::SetTickCountSource([&tick] { return tick += 400; });
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ShellAndWait(tool("sleep"), {"3"}, 2));
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_LT(tick, 5000u);  // the counter wrapped and the wait still ended after about 2 s of ticks
}

}  // namespace
