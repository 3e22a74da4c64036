/*
 * Tests the smart list's trace: the helpers that turn colours, alignments, points and control
 * characters into readable text, the writer that puts indented lines into numbered files, and the
 * check for a regular file. The text tests compare results with expected strings. The writer tests
 * share a fixture with a temporary home, write a few lines and then look at the files on disk.
 * Several prepare the folder first, because the writer's choice of file depends on what already
 * lies there.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "smartlist/SlbTrace.h"
#include "testing/TempHome.h"

namespace {

// Blue sits in the highest of the three colour bytes and red in the lowest, so FF0000 is Blue and
// FF is Red. The system colours have the top bit set and an index in the low bits. Leading zeros
// are dropped, so 00FF00 reads FF00. A number without a row keeps its hex and gets question marks,
// as 80000019 does, one past the last index listed.
TEST(SlbTraceText, DescribeColourTakesTheFirstMatchingRow)
{
    struct Case
    {
        uint32_t colour;
        const char* text;
    };
    const Case cases[] = {
        {0x000000u, "0 (Black)"},
        {0xFF0000u, "FF0000 (Blue)"},
        {0xFFFF00u, "FFFF00 (Cyan)"},
        {0x00FF00u, "FF00 (Green)"},
        {0xFF00FFu, "FF00FF (Magenta)"},
        {0x0000FFu, "FF (Red)"},
        {0xFFFFFFu, "FFFFFF (White)"},
        {0x00FFFFu, "FFFF (Yellow)"},
        {0x80000015u, "80000015 (3D Dark Shadow)"},
        {0x8000000Fu, "8000000F (3D Face)"},  // also Button Face: the first row wins
        {0x80000014u, "80000014 (3D Highlight)"},
        {0x80000016u, "80000016 (3D Light)"},
        {0x80000010u, "80000010 (3D Shadow)"},  // also Button Shadow
        {0x8000000Au, "8000000A (Active Border)"},
        {0x80000002u, "80000002 (Active Title Bar)"},
        {0x80000009u, "80000009 (Active Title Bar Text)"},  // also Title Bar Text
        {0x8000000Cu, "8000000C (Application Workspace)"},
        {0x80000012u, "80000012 (Button Text)"},
        {0x80000001u, "80000001 (Desktop)"},
        {0x80000011u, "80000011 (Grey Text)"},
        {0x8000000Du, "8000000D (Highlight)"},
        {0x8000000Eu, "8000000E (Highlight Text)"},
        {0x8000000Bu, "8000000B (Inactive Border)"},
        {0x80000013u, "80000013 (Inactive Caption Text)"},  // also Inactive Title Bar Text
        {0x80000003u, "80000003 (Inactive Title Bar)"},
        {0x80000018u, "80000018 (Info Background)"},
        {0x80000017u, "80000017 (Info Text)"},
        {0x80000004u, "80000004 (Menu Bar)"},
        {0x80000007u, "80000007 (Menu Text)"},
        {0x80000000u, "80000000 (Scroll Bars)"},
        {0x80000005u, "80000005 (Window Background)"},
        {0x80000006u, "80000006 (Window Frame)"},
        {0x80000008u, "80000008 (Window Text)"},
        {0xFF000000u, "FF000000 (\?\?\?\?)"},
        {0x123456u, "123456 (\?\?\?\?)"},
        {0x80000019u, "80000019 (\?\?\?\?)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Slb::DescribeColour(c.colour).toStdString(), c.text) << std::hex << c.colour;
}

// An alignment outside 0 to 2 keeps its number and gets question marks. CentreText puts the odd
// blank on the right: ab in 5 leaves 3 blanks, 1 before and 2 after. A text wider than its field
// comes back uncut.
TEST(SlbTraceText, ValueFormatters)
{
    const std::pair<QString, const char*> cases[] = {
        {Slb::DescribeHorizAlignment(0), "0 (Left)"},
        {Slb::DescribeHorizAlignment(1), "1 (Right)"},
        {Slb::DescribeHorizAlignment(2), "2 (Centre)"},
        {Slb::DescribeHorizAlignment(3), "3 (\?\?\?\?)"},
        {Slb::DescribeHorizAlignment(-1), "-1 (\?\?\?\?)"},
        {Slb::DescribeVertAlignment(0), "0 (Centre)"},
        {Slb::DescribeVertAlignment(1), "1 (Bottom)"},
        {Slb::DescribeVertAlignment(2), "2 (Top)"},
        {Slb::DescribeVertAlignment(7), "7 (\?\?\?\?)"},
        {Slb::FormatPoint(-15, 240), " (-15,240)"},
        {Slb::ShowControlChars("a\tb\nc\vd\re"), "a{TAB}b{LF}c{VT}d{CR}e"},
        {Slb::ShowControlChars("a\r\nb"), "a\r\nb"},  // no tab: unchanged
        {Slb::CentreText("ab", 5), " ab  "},
        {Slb::CentreText("abc", 3), "abc"},
        {Slb::CentreText("abcdef", 3), "abcdef"},
        {Slb::CentreText("", 2), "  "},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual.toStdString(), expected);
}

// Fields have fixed widths: 3, 4, 10 for the index text, 12 for each point and 2 for the flag.
// With its leading blank, (0,0) takes 6 of 12, leaving 3 blanks on each side.
TEST(SlbTraceText, PictureRowsLineUpWithThePanelCaptions)
{
    const QPoint points[4] = {{0, 0}, {239, 239}, {1200, 300}, {1439, 539}};
    const QString row = Slb::FormatPictureRow(7, 12, QStringLiteral("OK"), points, true);
    EXPECT_EQ(row.toStdString(), "007|0012|    OK    |    (0,0)   |  (239,239) | (1200,300) | (1439,539) | Y");
    // The same widths as the caption rows.
    const QString caption = QStringLiteral("Pic|Line|  Index   |    From    |     To     |    From    |     To     |Vis");
    // The row ends in a blank and one letter where the caption has the three letters of Vis, hence
    // one character less.
    EXPECT_EQ(row.size(), caption.size() - 1);
    EXPECT_EQ(row.lastIndexOf('|'), caption.lastIndexOf('|'));
    EXPECT_TRUE(Slb::FormatPictureRow(1, 0, QStringLiteral("3"), points, false).endsWith("| N"));
}

// Googletest builds a new fixture object for each test, so no numbered file exists until the test
// or its writer makes one.
class SlbTraceWriter : public ::testing::Test
{
protected:
    QString folder() const { return home.path("trace"); }
    QString fileNumber(int n) const
    {
        return folder() + QStringLiteral("/_SmartListBox.Trace.%1.txt").arg(n, 3, 10, QLatin1Char('0'));
    }
    static QString header() { return QStringLiteral(">>> Print this file with WordPad in landscape mode <<<\r\n \r\n"); }

    TempHome home;
};

// A text starting with a bracket goes one level deeper before it is written, and an Exiting line
// is written before the level drops. The level stops at 0, so the last [again] brings it to 1. A
// text ending in a semicolon leaves its line open, and the next piece joins it without doubling
// the semicolon.
TEST_F(SlbTraceWriter, IndentsByDepthAndJoinsPiecesEndingWithSemicolon)
{
    Slb::TraceWriter trace(folder());
    const char* const texts[] = {
        "[AddItem] (method) one", "[zPrintLine] WhichLine=0", "Col: Top=0;", "; Left=15;", "; Height=30",
        "Exiting [zPrintLine] LastLineY=240", "Exiting [AddItem] (method) ", "plain at depth 0",
        "Exit at depth 0", "[again]",
    };
    for (const char* text : texts)
        trace.Write(QStringLiteral("slbOptions"), QString::fromLatin1(text), 0);
    EXPECT_EQ(trace.Depth(), 1);
    EXPECT_EQ(trace.FilePath(), fileNumber(1));
    EXPECT_EQ(QString::fromUtf8(FileBytes(fileNumber(1))),
              header() + "(slbOptions)  [AddItem] (method) one\r\n"
                         "(slbOptions)    [zPrintLine] WhichLine=0\r\n"
                         "(slbOptions)    Col: Top=0; Left=15; Height=30\r\n"
                         "(slbOptions)    Exiting [zPrintLine] LastLineY=240\r\n"
                         "(slbOptions)  Exiting [AddItem] (method) \r\n"
                         "(slbOptions)  plain at depth 0\r\n"
                         "(slbOptions)  Exit at depth 0\r\n"
                         "(slbOptions)  [again]\r\n");
    EXPECT_EQ(QFileInfo(fileNumber(1)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// The two blanks before a first-level line come with the name: without one, the text starts at the
// left edge.
TEST_F(SlbTraceWriter, WithoutANameThereIsNoPrefix)
{
    Slb::TraceWriter trace(folder());
    trace.Write(QString(), QStringLiteral("[Refresh]"), 0);
    EXPECT_EQ(QString::fromUtf8(FileBytes(fileNumber(1))), header() + "[Refresh]\r\n");
}

TEST_F(SlbTraceWriter, TakesTheFirstFreeNumberAndOverwritesNothing)
{
    QDir().mkpath(folder());
    for (int n : {1, 2}) {
        // Each file is closed as its object leaves the loop body, so the text is on disk before
        // the writer looks for a free number.
        QFile existing(fileNumber(n));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
    }
    // A planted link at 003 is skipped, its target untouched.
    const QString target = home.path("victim.txt");
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("victim");
    victim.close();
    ASSERT_TRUE(QFile::link(target, fileNumber(3)));

    Slb::TraceWriter trace(folder());
    trace.Write(QStringLiteral("slb"), QStringLiteral("hello"), 0);
    EXPECT_EQ(trace.FilePath(), fileNumber(4));
    EXPECT_EQ(FileBytes(fileNumber(1)), "keep");
    EXPECT_EQ(FileBytes(fileNumber(2)), "keep");
    EXPECT_EQ(FileBytes(target), "victim");
    // A second writer, as a later instance, takes the next number.
    Slb::TraceWriter later(folder());
    later.Write(QString(), QStringLiteral("x"), 0);
    EXPECT_EQ(later.FilePath(), fileNumber(5));
}

// A writer that cannot open a file reports an empty path and goes on counting levels. Both texts
// start with a bracket, hence a depth of 2 for each of the four folders.
TEST_F(SlbTraceWriter, UnusableFoldersDropTheTextButKeepTheDepth)
{
    // All 999 names taken.
    QDir().mkpath(folder());
    for (int n = 1; n <= 999; ++n) {
        QFile existing(fileNumber(n));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    // A folder that is a link to somewhere else.
    QDir().mkpath(home.path("elsewhere"));
    ASSERT_TRUE(QFile::link(home.path("elsewhere"), home.path("linked")));
    // A plain file where the folder should be.
    QFile blocker(home.path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    for (const QString& where : {folder(), home.path("linked"), home.path("file"), QString()}) {
        Slb::TraceWriter trace(where);
        trace.Write(QStringLiteral("slb"), QStringLiteral("[zPrintLine]"), 0);
        trace.Write(QStringLiteral("slb"), QStringLiteral("[zGetLineHeight]"), 0);
        EXPECT_TRUE(trace.FilePath().isEmpty()) << where.toStdString();
        EXPECT_EQ(trace.Depth(), 2);
    }
    // Still empty, so the dropped text did not land in the last numbered file.
    EXPECT_EQ(FileBytes(fileNumber(999)), "");
    EXPECT_TRUE(QDir(home.path("elsewhere")).isEmpty());
}

TEST_F(SlbTraceWriter, MakesItsFolderPrivate)
{
    QDir().mkpath(folder());
    // The mode is set outright because what mkpath gives depends on the umask. The writer has to
    // tighten a folder that already exists, not only one it makes.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    Slb::TraceWriter trace(folder());
    trace.Write(QString(), QStringLiteral("x"), 0);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Slb::TraceWriter::DefaultFolder(), home.dataHome() + "/Ostrel/trace");
}

TEST(SlbTraceFiles, FileExistsOnlyForRegularFiles)
{
    TempHome home;
    QFile file(home.path("f.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(Slb::FileExists(home.path("f.txt")));
    EXPECT_FALSE(Slb::FileExists(home.path("home")));
    // A path that leads nowhere and an empty path both give false rather than an error.
    EXPECT_FALSE(Slb::FileExists(home.path("missing/none.txt")));
    EXPECT_FALSE(Slb::FileExists(QString()));
}

}  // namespace
