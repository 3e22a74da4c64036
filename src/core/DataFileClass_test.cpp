/*
 * Tests the table class against real files in a temporary folder, checking the bytes on disk, the
 * typed values read back, the log text and the message boxes. A test usually plants a file byte
 * for byte, opens or changes it through a DataFileClass object, then reads the bytes again to show
 * what was written and what was left alone. The fixture fixes the clock, so date and time cells
 * can be compared as literals, and points the global log at a file the tests can read. Expected
 * boxes are announced before the call that raises them. Several tests depend on when CloseFile or
 * SaveFile runs, because cell changes reach the disk only then.
 */
#include "core/DataFileClass.h"

#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/win/Clock.h"
#include "testing/DialogAnswerer.h"
#include "testing/FileSizeLimit.h"
#include "testing/PowerCutFiles.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Column arrays follow the file's numbering: element 0 is unused.
const QStringList kHeadings{"", "From", "Count", "Stop?", "When", "At"};
// Runs parallel to kHeadings: "Stop?" at index 3 pairs with code 3, and "At" at index 5 with code
// 9. Both lists need the same length, and their last index, 5, is the column count that CreateFile
// writes.
const QList<int16_t> kTypes{0, 1, 2, 3, 4, 9};

// Sets up the global state for each test and takes it down again. Table objects are locals of the
// test bodies, so their destructors, which may still write and log, run before TearDown clears
// gLog.
class DataFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Day 7 and month 3 differ, so a swap of day and month would show in the text. The 3
        // seconds show that a time cell keeps hours and minutes only.
        Win::SetClockSource([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)); });
        QDir().mkpath(home.path("data"));
        log.setPath(home.path("logs"));
        log.setFileName("Ostrel");
        log.setLoggingEnabled(true);
        log.setLogDetailLevel(0);
        QDir().mkpath(home.path("logs"));
        gLog = &log;
        Err::Clear();
    }
    void TearDown() override
    {
        // The global must stop pointing at the log member before the fixture is destroyed.
        gLog = nullptr;
        Win::ResetClockSource();
        Err::Clear();
    }

    QString path(const QString& name) const { return home.path("data/" + name); }
    // Gives an empty array when the file cannot be opened, so an absent file and an empty one look
    // alike here; use QFile::exists where the difference matters.
    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens without text translation, so the CR LF pairs and 8-bit bytes in a literal reach the
    // disk as written. ASSERT_TRUE needs a function returning void, and its failure leaves this
    // helper, not the test that called it.
    static void writeAll(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QString logText() const { return QString::fromUtf8(readAll(log.FullFilename())); }

    // Declared before the log, so it is destroyed after it and the log never outlives its folder.
    TempHome home;
    clsLogFile log;
};

TEST_F(DataFileTest, CreateWritesOneRowOfNewRowValues)
{
    DataFileClass f;
    ASSERT_TRUE(f.CreateFile(path("new.csv"), kHeadings, kTypes));
    EXPECT_EQ(f.name(), "new.csv");
    EXPECT_EQ(f.TotalRows(), 1);
    EXPECT_EQ(f.TotalColumns(), 5);
    // A new row is not filled from DefaultValue: the flag is "False" rather than "false", and date
    // and time come from the clock rather than being zeros.
    EXPECT_EQ(readAll(path("new.csv")), "5,1\r\nFrom,1\r\nCount,2\r\nStop?,3\r\nWhen,4\r\nAt,9\r\n"
                                        ",0,False,07/03/2026,09:05\r\n");
    EXPECT_EQ(f.GetValue("count", 1), QVariant::fromValue<int16_t>(0));
    EXPECT_EQ(f.GetValue("Stop?", 1), QVariant(false));
    EXPECT_EQ(f.GetValue("When", 1), QVariant(QDateTime(QDate(2026, 3, 7), QTime(0, 0))));

    DataFileClass other;
    writeAll(path("taken.csv"), "keep");
    EXPECT_FALSE(other.CreateFile(path("taken.csv"), kHeadings, kTypes, "Taken"));
    EXPECT_EQ(readAll(path("taken.csv")), "keep");
    EXPECT_EQ(other.TotalRows(), 0);
}

TEST_F(DataFileTest, CellsWithCommasAndQuotesReadBackUnchanged)
{
    // Each text goes into both columns, since a field ended by a comma and one ended by the line's
    // end are read differently. The quote-only and doubled-quote texts check that inner quotes
    // come back as they were, neither dropped nor merged.
    const QString cells[] = {"a,b", "plain", "", ",", "\"starts with a quote", "ends with a quote\"",
                             "a,b\"", "x\"\"y", "\"", "trailing,"};
    {
        DataFileClass f;
        ASSERT_TRUE(f.CreateFile(path("q.csv"), {"", "First", "Last"}, {0, 1, 1}));
        int32_t row = 1;
        for (const QString& c : cells) {
            // CreateFile has already made row 1, so the first text uses that row and AddRow is
            // needed from the second text on.
            if (row > f.TotalRows())
                f.AddRow();
            if (c == ",") {
                EXPECT_FALSE(f.SetValue2(1, row, c)) << "a cell beginning with a comma cannot be read back";
                EXPECT_FALSE(f.SetValue2(2, row, c));
            } else {
                EXPECT_TRUE(f.SetValue2(1, row, c));
                EXPECT_TRUE(f.SetValue2(2, row, c)) << "the last column too";
            }
            ++row;
        }
        // The loop leaves row at 11, one past the ten texts, which is the number this new row
        // gets. Its line ends in a comma, with nothing after it.
        f.AddRow();
        EXPECT_TRUE(f.SetValue2(1, row, "the last cell is empty"));
        EXPECT_FALSE(f.SetValue2(1, 1, "two\r\nlines"));
        EXPECT_FALSE(f.SetValue2(1, 1, "quote\",comma"));
        EXPECT_EQ(f.GetValue2(1, 1), QVariant("a,b")) << "a refused value leaves the cell";
        // Puts the pending cells on disk before the bytes are checked and a second object opens
        // the file.
        f.CloseFile();
    }
    EXPECT_TRUE(readAll(path("q.csv")).contains("\r\n\"a,b\",\"a,b\"\r\n"));
    DataFileClass f;
    ASSERT_TRUE(f.OpenFile(path("q.csv")));
    EXPECT_EQ(f.GetValue2(1, f.TotalRows()), QVariant("the last cell is empty"));
    EXPECT_EQ(f.GetValue2(2, f.TotalRows()), QVariant(""));
    int32_t row = 1;
    for (const QString& c : cells) {
        // The refused text left its cells in row 4 with the empty new-row value, so that is what
        // the file gives back.
        const QString expected = c == "," ? QString() : c;
        EXPECT_EQ(f.GetValue2(1, row).toString(), expected) << c.toStdString();
        EXPECT_EQ(f.GetValue2(2, row).toString(), expected) << c.toStdString();
        ++row;
    }
}

TEST_F(DataFileTest, FieldsOfALine)
{
    struct Case
    {
        const char* line;
        int n;
        const char* field;
    };
    // A comma between quotes does not split, so "a,b",c has c as field 2. A quote that is never
    // closed takes the rest of the line, and a field number past the end gives empty text.
    const Case cases[] = {
        {"a,b,c", 1, "a"},      {"a,b,c", 3, "c"},        {"a,b,c", 4, ""},
        {"a,,c", 2, ""},        {"a,b,", 3, ""},          {"a,b,", 2, "b"},
        {"", 1, ""},            {"\"a,b\",", 1, "a,b"},
        {"\"a,b\",c", 1, "a,b"}, {"\"a,b\",c", 2, "c"},    {"x,\"a,b\"", 2, "a,b"},
        {"\"unclosed,x", 1, "unclosed,x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFileClass::GetCsvField(c.line, c.n), c.field) << c.line << " field " << c.n;
}

// The one-pass split gives every field as reading each by its number does, quoting's odd cases
// included.
TEST_F(DataFileTest, AllFieldsOfALineAtOnce)
{
    const char* const lines[] = {
        "",          "a",         ",",       "a,b,c",        "a,b,",          "a,,c,",         "\",a",        "\"\",",
        "\"a,b\",c", "\"a\"\",b\",", "x,\"a,b\"", "\"unclosed,x", "a,\"\",\",\"", ",,,,", "\"\"",
    };
    for (const char* text : lines) {
        const QString line = QString::fromLatin1(text);
        const QStringList fields = DataFileClass::GetCsvFields(line);
        // Even an empty line must give one field. The loop below could not notice an empty list,
        // as both sides would then be empty text.
        EXPECT_FALSE(fields.isEmpty()) << text;
        // Goes two past the end of the list: for a,b,c it asks for fields 1 to 5, and 4 and 5 must
        // be empty by number too.
        for (int n = 1; n <= fields.size() + 2; ++n) {
            const QString expected = DataFileClass::GetCsvField(line, n);
            EXPECT_EQ(n <= fields.size() ? fields[n - 1] : QString(), expected) << text << " field " << n;
        }
    }
}

TEST_F(DataFileTest, ReadsWhateverRowsThereAre)
{
    DataFileClass f;
    // Count line says 5 rows; two are there, one short, one with empty cells in between.
    writeAll(path("short.csv"), "3,5\r\nA,1\r\nB,1\r\nC,1\r\nx\r\n,,z\r\n");
    ASSERT_TRUE(f.OpenFile(path("short.csv"), "Short"));
    EXPECT_EQ(f.name(), "Short");
    // The rows present decide, not the count line: 2 here although it says 5, and 3 in the next
    // file although it says 0. Cells missing from a short row become empty text.
    EXPECT_EQ(f.TotalRows(), 2);
    EXPECT_EQ(f.GetValue("B", 1), QVariant(""));
    EXPECT_EQ(f.GetValue("C", 1), QVariant(""));
    EXPECT_EQ(f.GetValue("A", 2), QVariant(""));
    EXPECT_EQ(f.GetValue("C", 2), QVariant("z"));

    writeAll(path("more.csv"), "1,0\r\nA,1\r\none\r\ntwo\r\nthree");
    // Opening on an object already in use closes the former table first, so one object can serve
    // several files. The last line, "three", counts as a row without a closing CR LF.
    ASSERT_TRUE(f.OpenFile(path("more.csv")));
    EXPECT_EQ(f.TotalRows(), 3);
    EXPECT_EQ(f.GetValue2(1, 3), QVariant("three"));
    EXPECT_EQ(f.GetValue2(1, 0), QVariant(""));
    EXPECT_EQ(f.GetValue2(1, 4), QVariant(""));
    EXPECT_EQ(f.GetValue("Nobody", 1), QVariant(""));
    EXPECT_FALSE(f.SetValue("Nobody", 1, "x"));
    EXPECT_TRUE(f.ColumnContainsValue("a", "TWO"));
    EXPECT_FALSE(f.ColumnContainsValue("a", "TWO", true));

    writeAll(path("none.csv"), "0,3\r\nx\r\n");
    EXPECT_FALSE(f.OpenFile(path("none.csv"))) << "no column: not open";
    EXPECT_FALSE(f.OpenFile(path("missing.csv")));

    // A file of an older version in the 8-bit code page, Windows-1252 (0x92 is a right quote).
    writeAll(path("old.csv"), "1,1\r\nName,1\r\nCaf\xe9: Don\x92t \x80\r\n");
    // The byte 0xE9 would begin a three-byte UTF-8 sequence, but a colon follows, so the line is
    // not valid UTF-8 and is read by the older code page.
    ASSERT_TRUE(f.OpenFile(path("old.csv")));
    EXPECT_EQ(f.GetValue2(1, 1), QVariant(QStringLiteral("Café: Don\u2019t \u20ac")));
}

TEST_F(DataFileTest, TypedValues)
{
    DataFileClass f;
    writeAll(path("t.csv"), "5,0\r\nT,1\r\nN,2\r\nF,3\r\nD,4\r\nH,9\r\n"
                            "text,12,yes,25/12/2025,7:30\r\n"
                            ",,,,\r\n"
                            "x,abc,no,not a date,noon\r\n");
    // Row 1 holds good values, row 2 empty cells and row 3 words that do not fit their types.
    // Empty and unfit cells differ: an empty number is 0, while "abc" gives an invalid QVariant.
    ASSERT_TRUE(f.OpenFile(path("t.csv")));
    EXPECT_EQ(f.GetValue2(2, 1), QVariant::fromValue<int16_t>(12));
    EXPECT_EQ(f.GetValue2(3, 1), QVariant(true));
    EXPECT_EQ(f.GetValue2(4, 1), QVariant(QDateTime(QDate(2025, 12, 25), QTime(0, 0))));
    EXPECT_EQ(f.GetValue2(5, 1), QVariant("07:30"));
    EXPECT_EQ(f.GetValue2(2, 2), QVariant::fromValue<int16_t>(0)) << "an empty number is 0";
    EXPECT_EQ(f.GetValue2(3, 2), QVariant(false));
    EXPECT_EQ(f.GetValue2(4, 2), QVariant(QDateTime(QDate(2026, 3, 7), QTime(0, 0)))) << "today";
    EXPECT_EQ(f.GetValue2(5, 2), QVariant("09:05")) << "now";
    EXPECT_FALSE(f.GetValue2(2, 3).isValid()) << "no number: an empty value";
    EXPECT_FALSE(f.GetValue2(4, 3).isValid());
    EXPECT_FALSE(f.GetValue2(5, 3).isValid());

    // Flags are stored as TRUE or FALSE; any other word leaves the cell.
    EXPECT_TRUE(f.SetValue2(3, 3, "Y"));
    EXPECT_EQ(f.GetValue2(3, 3), QVariant(true));
    // The return value is true even though the word is not stored; the flag set just before is
    // still there.
    EXPECT_TRUE(f.SetValue2(3, 3, "maybe"));
    EXPECT_EQ(f.GetValue2(3, 3), QVariant(true));
    EXPECT_TRUE(f.SetValue2(3, 3, false));
    EXPECT_TRUE(f.SetValue2(2, 3, 42));
    EXPECT_FALSE(f.SetValue2(6, 1, "x"));
    EXPECT_FALSE(f.SetValue2(1, 4, "x"));
    f.CloseFile();
    // Texts that do not fit their column, "not a date" and "noon", are written back as they stood.
    // Only the cells that were set have changed.
    EXPECT_TRUE(readAll(path("t.csv")).endsWith("x,42,FALSE,not a date,noon\r\n"));

    EXPECT_EQ(DataFileClass::DefaultValue(1), "");
    EXPECT_EQ(DataFileClass::DefaultValue(2), "0");
    EXPECT_EQ(DataFileClass::DefaultValue(3), "false");
    EXPECT_EQ(DataFileClass::DefaultValue(4), "00/00/0000");
    EXPECT_EQ(DataFileClass::DefaultValue(9), "00:00:00");
    EXPECT_EQ(DataFileClass::DefaultValue(7), "");
}

TEST_F(DataFileTest, DuplicatesAreRemovedKeepingTheFirst)
{
    writeAll(path("d.csv"), "2,6\r\nAddress,1\r\nStop,3\r\n"
                            "Bob@x,yes\r\nother,no\r\nbob@X,TRUE\r\nBOB@x,y\r\nbob@x,no\r\nother,\r\n");
    DataFileClass f;
    ASSERT_TRUE(f.OpenFile(path("d.csv"), QString(), true));
    // Rows 3 and 4 repeat row 1, because case is ignored and yes, TRUE and y all mean true. Row 6
    // repeats row 2, an empty flag counting as false. That leaves 6 - 3 = 3 rows.
    EXPECT_EQ(f.TotalRows(), 3);
    EXPECT_EQ(f.GetValue2(1, 1), QVariant("Bob@x"));
    EXPECT_EQ(f.GetValue2(1, 2), QVariant("other"));
    EXPECT_EQ(f.GetValue2(1, 3), QVariant("bob@x")) << "differs in a later column";
    // The count line is corrected from 6 to 3, and the kept rows retain their own spelling, "yes"
    // rather than TRUE.
    EXPECT_EQ(readAll(path("d.csv")), "2,3\r\nAddress,1\r\nStop,3\r\nBob@x,yes\r\nother,no\r\nbob@x,no\r\n");
    EXPECT_TRUE(logText().contains("3 duplicates removed from " + path("d.csv")));
    EXPECT_EQ(f.RemoveDuplicates(true), 0);

    // One row: nothing to compare, and the file is not written.
    const QByteArray one = "1,9\r\nA,1\r\nonly\r\n";
    writeAll(path("one.csv"), one);
    ASSERT_TRUE(f.OpenFile(path("one.csv"), QString(), true));
    EXPECT_EQ(f.RemoveDuplicates(), 0);
    // The wrong count of 9 serves as the marker: any write would have turned it into 1.
    EXPECT_EQ(readAll(path("one.csv")), one);
    EXPECT_TRUE(logText().contains("0 duplicates removed from " + path("one.csv")));
}

TEST_F(DataFileTest, TemplateDecidesTheColumns)
{
    const QStringList headings{"", "From", "To", "Stop?"};
    const QList<int16_t> types{0, 1, 1, 3};
    DataFileClass f;

    // Fewer columns than the template: filled with the fill text and rewritten.
    writeAll(path("few.csv"), "2,1\r\nOld A,1\r\nOld B,1\r\na,b\r\n");
    ASSERT_TRUE(f.OpenFileCheckTemplate(headings, types, path("few.csv"), "Incoming").toBool());
    EXPECT_EQ(f.name(), "Incoming");
    EXPECT_EQ(f.GetValue("Stop?", 1), QVariant(false));
    // Columns match by position, so "Old A" becomes From. The missing third cell gets DefaultValue
    // of type 3, "false".
    EXPECT_EQ(readAll(path("few.csv")), "3,1\r\nFrom,1\r\nTo,1\r\nStop?,3\r\na,b,false\r\n");
    EXPECT_TRUE(logText().contains("few.csv has 2 columns where 3 are expected"));

    // More columns: the surplus leaves the file, which is kept as it was beside it.
    const QByteArray wide = "4,1\r\nA,1\r\nB,1\r\nC,3\r\nD,1\r\na,b,yes,surplus\r\n";
    writeAll(path("wide.csv"), wide);
    ASSERT_TRUE(f.OpenFileCheckTemplate(headings, types, path("wide.csv")).toBool());
    EXPECT_EQ(f.TotalColumns(), 3);
    EXPECT_EQ(f.GetValue("Stop?", 1), QVariant(true));
    EXPECT_EQ(readAll(path("wide.csv")), "3,1\r\nFrom,1\r\nTo,1\r\nStop?,3\r\na,b,yes\r\n");
    EXPECT_EQ(readAll(path("wide.csv.bak")), wide);
    EXPECT_TRUE(logText().contains("kept as " + path("wide.csv.bak")));

    // The same count: read by position, headings from the template, the file left alone.
    const QByteArray same = "3,1\r\nX,1\r\nY,1\r\nZ,1\r\na,b,TRUE\r\n";
    writeAll(path("same.csv"), same);
    // The template's types win over the file's: the third column is declared text in the file but
    // is a flag once loaded.
    ASSERT_TRUE(f.OpenFileCheckTemplate(headings, types, path("same.csv")).toBool());
    EXPECT_EQ(f.ColHeading(1), "From");
    EXPECT_EQ(f.ColType(3), 3);
    EXPECT_EQ(f.ColHeading(4), "");
    EXPECT_EQ(f.GetValue("To", 1), QVariant("b"));
    // Closing writes only pending changes, so the unchanged bytes show that taking over the
    // template's headings did not mark the file changed.
    f.CloseFile();
    EXPECT_EQ(readAll(path("same.csv")), same);

    EXPECT_FALSE(f.OpenFileCheckTemplate(headings, types, path("missing.csv")).toBool());
    EXPECT_FALSE(QFile::exists(path("missing.csv")));
}

TEST_F(DataFileTest, UnreadableFilesGiveAClearError)
{
    struct Case
    {
        const char* what;
        QByteArray text;
        QString reason;
        bool open;  // what was read before the fault stays: a column makes the table open
    };
    const Case cases[] = {
        {"empty file", "", "Input past end of file", false},
        {"no column count", "abc,1\r\nx,1\r\n", "Type mismatch", false},
        {"column lines missing", "4,0\r\nA,1\r\n", "Input past end of file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path("bad.csv"), c.text);
        // Declared before the table object, so it is still there when that object's destructor
        // closes the file.
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Read Data File Error").containing(path("bad.csv") + "\r\r" + c.reason);
        DataFileClass f;
        EXPECT_EQ(f.OpenFile(path("bad.csv")), c.open);
        EXPECT_EQ(f.TotalRows(), 0);
        EXPECT_FALSE(Err::Failed()) << "the error is dealt with here";
        EXPECT_TRUE(logText().contains("DataFile->ReadDataFile " + path("bad.csv") + ": " + c.reason));
        EXPECT_EQ(readAll(path("bad.csv")), c.text) << "a bad file is not rewritten";
    }

    // A folder where the file should be.
    QDir().mkpath(path("folder.csv"));
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Read Data File Error").containing(path("folder.csv"));
    DataFileClass f;
    // A folder gets as far as the read and raises the box, whereas a path that does not exist only
    // returns false.
    EXPECT_FALSE(f.OpenFileCheckTemplate({"", "A"}, {0, 1}, path("folder.csv")).toBool());

    // A missing folder: not found, said at level 0.
    EXPECT_FALSE(f.OpenFile(home.path("nowhere/x.csv")));
    EXPECT_TRUE(logText().contains(home.path("nowhere/x.csv") + " not found: its folder does not exist"));
}

TEST_F(DataFileTest, FailedWritesLeaveTheOldFile)
{
    // A new file in a folder that does not exist.
    {
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Save Data File Error").containing("\r\rPath not found");
        DataFileClass f;
        EXPECT_FALSE(f.CreateFile(home.path("nowhere/new.csv"), kHeadings, kTypes));
        EXPECT_EQ(f.TotalRows(), 0);
        EXPECT_TRUE(logText().contains("DataFile->WriteDataFile " + home.path("nowhere/new.csv") +
                                       ": Path not found(76)"));
    }

    // A full disk while saving a change: the file keeps its old content, the change stays pending.
    QByteArray big = "1,1\r\nA,1\r\n" + QByteArray(3000, 'a') + "\r\n";
    // The file is 10 + 3000 + 2 = 3012 bytes, and the changed version is the same size. Both
    // exceed the 2048-byte limit set later, so the planting must come before that limit.
    writeAll(path("full.csv"), big);
    // Lives outside the blocks below, so the one change made here has to survive both failed
    // saves.
    DataFileClass f;
    ASSERT_TRUE(f.OpenFile(path("full.csv")));
    ASSERT_TRUE(f.SetValue2(1, 1, QString(3000, 'b')));
    {
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Save Data File Error").containing(path("full.csv") + "\r\rDisk full");
        FileSizeLimit diskFull(2048);
        f.SaveFile();
    }
    EXPECT_EQ(readAll(path("full.csv")), big);
    // Lists the whole data folder, so a leftover under whatever name would be caught.
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files), QStringList{"full.csv"}) << "no temporary file is left";
    {
        // A sync the disk refuses keeps the old file as well.
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Save Data File Error").containing(path("full.csv") + "\r\rDevice I/O error");
        PowerCutFiles disk(path(""));
        disk.failSync("full.csv", 1, EIO);
        f.SaveFile();
    }
    EXPECT_EQ(readAll(path("full.csv")), big);
    // No value is set again before this call. It writes only because the two failures left the
    // change pending.
    f.SaveFile();
    EXPECT_TRUE(readAll(path("full.csv")).contains(QByteArray(3000, 'b')));
}

TEST_F(DataFileTest, RowsMoveAndGo)
{
    DataFileClass f;
    writeAll(path("r.csv"), "1,3\r\nA,1\r\none\r\ntwo\r\nthree\r\n");
    ASSERT_TRUE(f.OpenFile(path("r.csv")));
    // The order becomes three, two, one. Row 0 in the next call is out of range, so that swap does
    // nothing.
    f.SwapRows(1, 3);
    f.SwapRows(0, 2);
    EXPECT_EQ(f.GetValue2(1, 1), QVariant("three"));
    EXPECT_TRUE(f.DeleteRow(2));
    // Deleting "two" has moved "one" up to row 2, so row 3 no longer exists until AddRow makes it
    // again.
    EXPECT_FALSE(f.DeleteRow(3));
    EXPECT_EQ(f.TotalRows(), 2);
    EXPECT_EQ(f.GetValue2(1, 2), QVariant("one"));
    EXPECT_EQ(f.AddRow(), 3);
    // Nothing is pending, so swaps, deletions and added rows are lost here; a cell stored with
    // SetValue2 is what would mark the table for writing.
    f.CloseFile();
    EXPECT_EQ(readAll(path("r.csv")), "1,3\r\nA,1\r\none\r\ntwo\r\nthree\r\n")
        << "row moves alone do not mark the file changed";
}

}  // namespace
