/*
 * Checks clsLogFile and clsLogHold from outside: the tests call the public methods, then compare
 * the bytes on disk, the file names in the folder, the mirror widgets, the stored settings or the
 * error state. The fixture puts the log in a folder of its own under a fixed clock, so that time
 * stamps and rotated names can be written out in full. Rotation is decided from the size before a
 * line is written, so tests of it first bring the file past the limit and then log one more line.
 * The purge tests build on the same fixture, and the last test creates its logs itself because the
 * stored values must be there before the constructor runs.
 */
#include "core/clsLogFile.h"

#include "platform/err/Err.h"
#include "platform/registry/Registry.h"
#include "platform/win/Clock.h"
#include "platform/win/ComputerName.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// home is declared before log, so it is built first and destroyed last: the log's destructor,
// which flushes and closes the file, still runs while home exists.
class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda reads the member at each call, so a test moves time by assigning to now. It
        // holds this, which is why TearDown must put the clock back before the fixture goes.
        Win::SetClockSource([this] { return now; });
        // The log creates its file but not the folder; without this each open would fail and the
        // lines would be lost.
        QDir().mkpath(folder());
        // Replaces the constructor's choice, the folder of the loaded binary, so that no test
        // writes beside the test program.
        log.setPath(folder());
        log.setFileName("Ostrel");
        log.setLoggingEnabled(true);
        log.setLogDetailLevel(0);
        log.setMaxFileSize(1048576);
        log.setMaxTotalFileSize(52428800);
        // The current error lives outside the fixture, so one left by an earlier test would
        // otherwise show up in this one.
        Err::Clear();
    }
    void TearDown() override
    {
        Win::ResetClockSource();
        Err::Clear();
    }

    QString folder() const { return home.path("logs"); }
    QString file(const QString& name) const { return QDir(folder()).filePath(name); }

    // Opens the file by name on each call, so it sees what has reached the disk and not what the
    // log still holds. A missing file reads as empty; a test that must tell the two apart has to
    // ask for the file's existence.
    QByteArray contents(const QString& name = "Ostrel.log") const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Call this before the log first opens the file: the log reads the size at opening and then
    // counts its own bytes, so a later change in size would go unnoticed. A failed ASSERT leaves
    // this helper but not the calling test.
    void writeFile(const QString& name, qint64 size) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(size, 'x'));
    }

    // Sorted by name, which the expected lists rely on: "Ostrel Log ending ..." comes before
    // "Ostrel.log" because a space sorts before a dot.
    QStringList filesInFolder() const
    {
        QStringList names = QDir(folder()).entryList(QDir::Files, QDir::Name);
        return names;
    }

    TempHome home;
    QDateTime now{QDate(2026, 3, 7), QTime(9, 5, 3)};
    clsLogFile log;
};

// The path is only joined as text, so the folder need not exist. A trailing slash must not be
// doubled.
TEST_F(LogFileTest, FullFilenameJoinsFolderAndBaseName)
{
    log.setPath("/var/x");
    EXPECT_EQ(log.FullFilename(), "/var/x/Ostrel.log");
    log.setPath("/var/x/");
    log.setFileName("Other");
    EXPECT_EQ(log.FullFilename(), "/var/x/Other.log");
}

// Trailing breaks are cut before escaping, so they vanish, while a break inside the text stays
// visible as \n. Empty text still makes a line: stamp, three spaces and the line end.
TEST_F(LogFileTest, LineFormatByteForByte)
{
    log.AddLog("Ostrel->InitialiseEngine: opening database");
    log.AddLog("abc\r\n\r\n");
    log.AddLog("");
    log.AddLog("one\ntwo");
    EXPECT_EQ(contents(),
              QByteArray("07/03/2026 09:05:03   Ostrel->InitialiseEngine: opening database\r\n"
                         "07/03/2026 09:05:03   abc\r\n"
                         "07/03/2026 09:05:03   \r\n"
                         "07/03/2026 09:05:03   one\\ntwo\r\n"));
}

// Text from outside (a sender's address, a server's reply) cannot begin a line of its own.
TEST_F(LogFileTest, ControlCharactersAreWrittenEscaped)
{
    // written is the text expected in the file, so a doubled backslash here is a single one there.
    // The text with a zero character is joined from parts, since a plain literal would end at it.
    const struct
    {
        QString text;
        const char* written;
    } cases[] = {
        {"Autoreply not sent to \"h7\r\n Bcc: victim7@evil.example\"@sender.example",
         "Autoreply not sent to \"h7\\r\\n Bcc: victim7@evil.example\"@sender.example"},
        {QString("1.9.1") + QChar(0) + "evil", "1.9.1\\x00evil"},
        {"tab\tbell\a escape\x1b", "tab\\tbell\\x07 escape\\x1b"},
        {QString("line") + QChar(0x2028) + "separator", "line\\u2028separator"},
        {"ends with breaks\r\n\r\n", "ends with breaks"},
    };
    QByteArray expected;
    for (const auto& c : cases) {
        log.AddLog(c.text);
        expected += QByteArray("07/03/2026 09:05:03   ") + c.written + "\r\n";
    }
    EXPECT_EQ(contents(), expected);
}

// Follows the count of holds: the nested hold takes it from 2 back to 1, which writes nothing, and
// the outer one takes it to 0, which flushes. AddErrorLog flushes whatever the count is, and the
// lines held before it go out first, so the order is kept.
TEST_F(LogFileTest, HeldLinesAreWrittenTogetherWhenTheHoldEndsAndAnErrorLineAtOnce)
{
    log.AddLog("before the tick");
    {
        const clsLogHold tick(&log);
        log.AddLog("first of the tick");
        {
            const clsLogHold nested(&log);
            log.AddLog("second of the tick");
        }
        EXPECT_EQ(contents(), QByteArray("07/03/2026 09:05:03   before the tick\r\n"));
        Err::Raise(Err::PathNotFound, "No such folder");
        log.AddErrorLog("Queue->ApplyAction");
        const QByteArray withError = "07/03/2026 09:05:03   before the tick\r\n"
                                     "07/03/2026 09:05:03   first of the tick\r\n"
                                     "07/03/2026 09:05:03   second of the tick\r\n"
                                     "07/03/2026 09:05:03   Queue->ApplyAction: No such folder(76)\r\n";
        EXPECT_EQ(contents(), withError);
        // The flush for the error did not end the hold, so this line waits again.
        log.AddLog("after the error");
        EXPECT_EQ(contents(), withError);
    }
    EXPECT_TRUE(contents().endsWith("07/03/2026 09:05:03   after the error\r\n"));
    const clsLogHold nobody(nullptr);  // no log: nothing to hold

    // A long tick writes its lines some kilobytes at a time.
    const qsizetype before = contents().size();
    // The line that brings the held text to 8192 bytes triggers a flush in the middle of the hold,
    // and the lines after it wait until the test ends. The file must therefore have grown, but by
    // less than the whole.
    const clsLogHold longTick(&log);
    for (int i = 0; i < 200; ++i)
        log.AddLog(QString("line %1 of a long tick").arg(i, 3, 10, QChar('0')));  // 45 bytes a line
    EXPECT_GE(contents().size() - before, 4096);
    EXPECT_LT(contents().size() - before, 200 * 45);
}

TEST_F(LogFileTest, ALogFileThatCannotBeWrittenIsSaidOnceOnStandardError)
{
    // Its folder can be written; the log file's name is taken by a folder.
    ASSERT_TRUE(QDir().mkpath(file("Ostrel.log")));
    // A folder cannot be opened for writing, so each flush fails and drops its lines. The second
    // line and the held one, which arrives through the hold's destructor, must add no further
    // message; setPath or setFileName would allow a new one.
    testing::internal::CaptureStderr();
    log.AddLog("one");
    log.AddLog("two");
    {
        const clsLogHold tick(&log);
        log.AddLog("three");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string expected = "Ostrel: the log file " + file("Ostrel.log").toStdString()
                                 + " cannot be written (Is a directory); its lines are lost\n";
    EXPECT_EQ(said, expected);
}

TEST_F(LogFileTest, ComputerNameColumnIsPaddedTo15AndNeverCut)
{
    log.setLogNetworkName(true);
    log.AddLog("text");
    const QString name = Win::ComputerName();
    ASSERT_FALSE(name.isEmpty());
    QString expected = "07/03/2026 09:05:03   " + name;
    // The stamp and its three spaces take 22 characters, and the name column fills the next 15. A
    // longer name skips this loop, as the log pads but does not cut.
    while (expected.size() < 22 + 15)
        expected += ' ';
    expected += "   text\r\n";
    EXPECT_EQ(contents(), expected.toLocal8Bit());
}

// The level is checked before the mirrors are touched, so a refused line reaches neither file nor
// list box. A negative level passes any limit from 0 up.
TEST_F(LogFileTest, LevelsAndMasterSwitch)
{
    QListWidget list;
    log.setListBoxControl(&list);
    log.setLogDetailLevel(4);
    log.AddLog("five", 5);
    EXPECT_TRUE(contents().isEmpty());
    EXPECT_EQ(list.count(), 0);

    log.AddLog("four", 4);
    log.AddLog("negative", -3);
    log.setLogDetailLevel(5);
    log.AddLog("five", 5);
    log.setLoggingEnabled(false);
    log.AddLog("off", 0);
    EXPECT_EQ(contents(),
              QByteArray("07/03/2026 09:05:03   four\r\n07/03/2026 09:05:03   negative\r\n"
                         "07/03/2026 09:05:03   five\r\n"));
    EXPECT_EQ(list.count(), 3);
}

TEST_F(LogFileTest, MirrorsShowTheLatestLines)
{
    // These widgets die before the fixture's log, whose QPointer references then become null
    // instead of dangling.
    QListWidget list;
    QLineEdit box;
    QLabel panel;
    log.setListBoxControl(&list);
    log.setTextBoxControl(&box);
    log.setPanelControl(&panel);
    // An object of the wrong kind is ignored and the earlier mirror stays.
    log.setListBoxControl(&box);
    log.setTextBoxControl(&panel);
    log.setPanelControl(&list);
    EXPECT_EQ(log.ListBoxControl(), &list);
    EXPECT_EQ(log.TextBoxControl(), &box);
    EXPECT_EQ(log.panelControl(), &panel);

    for (int i = 0; i < 105; ++i) {
        now = now.addSecs(1);
        log.AddLog(QString("line %1\r\n").arg(i));
    }
    EXPECT_EQ(list.count(), 101);
    EXPECT_EQ(list.item(0)->text(), "09:06:48 line 104");
    EXPECT_EQ(list.item(100)->text(), "09:05:08 line 4");
    EXPECT_EQ(box.text(), "line 104");
    EXPECT_EQ(panel.text(), "line 104");

    // No list box ends that mirror.
    log.setListBoxControl(nullptr);
    EXPECT_EQ(log.ListBoxControl(), nullptr);
    log.AddLog("after");
    EXPECT_EQ(list.item(0)->text(), "09:06:48 line 104");
}

// Covers a write that succeeds and one that fails, since the failing path makes system calls and
// reports on standard error before it returns.
TEST_F(LogFileTest, AddLogLeavesTheCallersErrorAlone)
{
    Err::Raise(Err::FileNotFound);
    log.AddLog("x");
    log.setPath(home.path("missing/folder"));  // every write fails
    log.AddLog("y");
    EXPECT_EQ(Err::Number(), Err::FileNotFound);
}

// The separator ": " is added unless the source is empty or already ends with a space.
TEST_F(LogFileTest, AddErrorLogFormats)
{
    struct Case
    {
        QString source;
        int32_t number;
        QString description;
        QByteArray text;
    };
    const Case cases[] = {
        {"RulesDatabase->GetRS", 53, "File not found", "RulesDatabase->GetRS: File not found(53)"},
        {"Source ", 5, "Bad call", "Source Bad call(5)"},
        {"", 13, "Type mismatch", "Type mismatch(13)"},
        {"X->Y", -2147467259, "Unspecified error", "X->Y: Unspecified error(-2147467259)"},
    };
    QByteArray expected;
    for (const Case& c : cases) {
        Err::Raise(c.number, c.description);
        log.AddErrorLog(c.source, true);
        EXPECT_FALSE(Err::Failed()) << c.text.constData();
        expected += "07/03/2026 09:05:03   " + c.text + "\r\n";
    }
    EXPECT_EQ(contents(), expected);

    // With clearError false the error is still current after it has been logged.
    Err::Raise(Err::FileNotFound);
    log.AddErrorLog("Keep", false);
    EXPECT_EQ(Err::Number(), Err::FileNotFound);
}

// While logging is off the clearError argument is not looked at: the error is cleared even with
// false. The file is first created when a line is written, so none may exist here.
TEST_F(LogFileTest, AddErrorLogWhileDisabledClearsTheErrorAndWritesNothing)
{
    log.setLoggingEnabled(false);
    Err::Raise(Err::FileNotFound);
    log.AddErrorLog("Source", false);
    EXPECT_FALSE(Err::Failed());
    EXPECT_FALSE(QFile::exists(log.FullFilename()));
}

TEST_F(LogFileTest, RotatesOnlyWhenTheFileIsOverTheLimit)
{
    log.setMaxFileSize(1000);
    writeFile("Ostrel.log", 1000);
    log.AddLog("at the limit");
    EXPECT_EQ(filesInFolder(), QStringList{"Ostrel.log"});
    // The line adds 22 + 12 + 2 = 36 bytes. Exactly 1000 is not over the limit, so it still goes
    // into the old file and takes it to 1036.
    EXPECT_EQ(contents().size(), 1000 + 36);

    // The next line finds 1036 bytes and rotates. The rotated file is named after the moment of
    // rotation, not after its last line.
    now = QDateTime(QDate(2026, 1, 2), QTime(14, 30, 59));
    log.AddLog("first of the new file");
    EXPECT_EQ(filesInFolder(),
              (QStringList{"Ostrel Log ending 02-01-26 14.30.59.log", "Ostrel.log"}));
    EXPECT_EQ(contents("Ostrel Log ending 02-01-26 14.30.59.log").size(), 1036);
    EXPECT_EQ(contents(), QByteArray("02/01/2026 14:30:59   first of the new file\r\n"));
}

// The file stays open between lines: its size is counted as lines are written, a file deleted
// meanwhile is started afresh, and a new name or folder takes the next line.
TEST_F(LogFileTest, CountsItsOwnLinesAndFollowsDeletionAndNewNames)
{
    log.setMaxFileSize(100);
    log.AddLog("line one 0123456789");  // 22 + 19 + 2 = 43 bytes a line
    log.AddLog("line two 0123456789");
    EXPECT_EQ(contents().size(), 86);
    log.AddLog("line 3 0123456789ab");  // 129: over the limit once written
    EXPECT_EQ(filesInFolder(), QStringList{"Ostrel.log"});
    now = now.addSecs(1);
    log.AddLog("line 4 0123456789ab");
    EXPECT_EQ(filesInFolder(), (QStringList{"Ostrel Log ending 07-03-26 09.05.04.log", "Ostrel.log"}));
    EXPECT_EQ(contents("Ostrel Log ending 07-03-26 09.05.04.log").size(), 129);
    EXPECT_EQ(contents(), QByteArray("07/03/2026 09:05:04   line 4 0123456789ab\r\n"));

    // The log still has the deleted file open and notices by its link count of 0. Without that
    // check the next line would go into a file that no longer has a name.
    ASSERT_TRUE(QFile::remove(file("Ostrel.log")));
    log.AddLog("after deletion");
    EXPECT_EQ(contents(), QByteArray("07/03/2026 09:05:04   after deletion\r\n"));

    log.setFileName("Other");
    log.AddLog("other name");
    EXPECT_EQ(contents("Other.log"), QByteArray("07/03/2026 09:05:04   other name\r\n"));
    QDir().mkpath(home.path("elsewhere"));
    log.setPath(home.path("elsewhere"));
    log.AddLog("other folder");
    // 22 + 10 + 2 bytes: the file in the first folder has not received the line meant for the new
    // one.
    EXPECT_EQ(contents("Other.log").size(), 34);
    QFile moved(QDir(home.path("elsewhere")).filePath("Other.log"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("07/03/2026 09:05:04   other folder\r\n"));
}

// A limit of zero or below switches rotation off, whatever the size.
TEST_F(LogFileTest, MaxFileSizeZeroNeverRotates)
{
    log.setMaxFileSize(0);
    writeFile("Ostrel.log", 5000);
    log.AddLog("grows");
    EXPECT_EQ(filesInFolder(), QStringList{"Ostrel.log"});
}

// Drives one rotation over prepared rotated files and answers what is left.
class LogPurgeTest : public LogFileTest
{
protected:
    // Prepare the rotated files before calling this. The 100 bytes of the current file exceed the
    // limit of 10, so the one line logged rotates it to "01-03-26 08.00.00", which adds 100 bytes
    // to the total being purged. The new Ostrel.log lacks the infix and does not count.
    QStringList rotateWith(int32_t maxTotal)
    {
        log.setMaxFileSize(10);
        log.setMaxTotalFileSize(maxTotal);
        writeFile("Ostrel.log", 100);
        now = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0));
        log.AddLog("new");
        return filesInFolder();
    }
};

// By stamp the order is 31-12-25, 02-01-26, 01-02-26, 01-03-26. The total falls from 400 to 300,
// still over 250, then to 200, where deleting stops.
TEST_F(LogPurgeTest, DeletesOldestByTimeStampFirst)
{
    // By name, 01-02-26 sorts before 02-01-26 although it is the newer file.
    writeFile("Ostrel Log ending 01-02-26 10.00.00.log", 100);
    writeFile("Ostrel Log ending 02-01-26 10.00.00.log", 100);
    writeFile("Ostrel Log ending 31-12-25 23.59.59.log", 100);
    // Rotated files together: 400 with the one just made; a limit of 250 removes the two oldest.
    EXPECT_EQ(rotateWith(250), (QStringList{"Ostrel Log ending 01-02-26 10.00.00.log",
                                            "Ostrel Log ending 01-03-26 08.00.00.log",
                                            "Ostrel.log"}));
}

TEST_F(LogPurgeTest, PrefixIsCaseSensitiveAndReadOnlyFilesGoToo)
{
    // Were this file counted, the total would be 1200 instead of 200. It must neither add to the
    // total nor be deleted.
    writeFile("ostrel Log ending 01-01-20 10.00.00.log", 1000);
    writeFile("Ostrel Log ending 01-01-21 10.00.00.log", 100);
    // When a first removal fails, purge adds write permission and tries once more; either way the
    // file must be gone.
    QFile::setPermissions(file("Ostrel Log ending 01-01-21 10.00.00.log"), QFile::ReadOwner);
    EXPECT_EQ(rotateWith(150), (QStringList{"Ostrel Log ending 01-03-26 08.00.00.log",
                                            "Ostrel.log", "ostrel Log ending 01-01-20 10.00.00.log"}));
}

// 100 + 100 equals the limit of 200, and files are deleted only while the total is above it. The
// three names are the prepared file, the one just rotated and the new log.
TEST_F(LogPurgeTest, TotalEqualToTheLimitKeepsEverything)
{
    writeFile("Ostrel Log ending 01-01-21 10.00.00.log", 100);
    EXPECT_EQ(rotateWith(200).size(), 3);
}

// Zero means no total limit; the rotation itself still takes place.
TEST_F(LogPurgeTest, LimitZeroNeverDeletes)
{
    writeFile("Ostrel Log ending 01-01-21 10.00.00.log", 100000);
    EXPECT_EQ(rotateWith(0).size(), 3);
}

// "copy.log" has the prefix, so it counts towards the total, but yields no stamp and sorts first.
// Removing it takes 300 down to 200, which is within the limit.
TEST_F(LogPurgeTest, UnreadableStampsGoBeforeStampedFiles)
{
    writeFile("Ostrel Log ending 01-01-21 10.00.00.log", 100);
    writeFile("Ostrel Log ending copy.log", 100);
    EXPECT_EQ(rotateWith(200), (QStringList{"Ostrel Log ending 01-01-21 10.00.00.log",
                                            "Ostrel Log ending 01-03-26 08.00.00.log",
                                            "Ostrel.log"}));
}

TEST_F(LogFileTest, SettingsAreReadBackAtCreation)
{
    log.setLogDetailLevel(5);
    log.setMaxFileSize(2000);
    log.setMaxTotalFileSize(9000);
    log.setLoggingEnabled(false);
    log.setLogNetworkName(true);

    // Reads the values that the setters above stored. The network name switch has no stored value,
    // so a new log starts with it off.
    clsLogFile again;
    EXPECT_EQ(again.LogDetailLevel(), 5);
    EXPECT_EQ(again.MaxFileSize(), 2000);
    EXPECT_EQ(again.MaxTotalFileSize(), 9000);
    EXPECT_FALSE(again.LoggingEnabled());
    EXPECT_FALSE(again.LogNetworkName());
    EXPECT_EQ(again.FileName(), "Ostrel");
    EXPECT_FALSE(again.path().isEmpty());

    const QString key = "SOFTWARE\\Norvale\\Ostrel\\Logging";
    const auto stored = [&](const char* name) {
        return Registry::ReadString(Registry::HKEY_CURRENT_USER, key, name);
    };
    EXPECT_EQ(stored("Enabled"), "False");
    EXPECT_EQ(stored("Level"), "5");
    EXPECT_EQ(stored("MaxFileSize"), "2000");
    EXPECT_EQ(stored("MaxTotalSize"), "9000");
    again.setLoggingEnabled(true);
    EXPECT_EQ(stored("Enabled"), "True");
}

// Uses no fixture, because the fixture's SetUp stores settings of its own and its log is built
// before a test can store any.
TEST(LogFileSettings, StoredTextIsReadAsDocumented)
{
    TempHome home;
    const QString key = "SOFTWARE\\Norvale\\Ostrel\\Logging";
    // Clears the whole key first, so that a value from an earlier load cannot stand in for one
    // left out of this list. The log is returned by pointer because clsLogFile cannot be copied.
    const auto load = [&](const QList<std::pair<const char*, QString>>& values) {
        Registry::RegDeleteTree(Registry::HKEY_CURRENT_USER, key);
        for (const auto& [name, text] : values)
            Registry::WriteString(Registry::HKEY_CURRENT_USER, key, name, text);
        return std::make_unique<clsLogFile>();
    };

    auto log = load({});
    EXPECT_TRUE(log->LoggingEnabled());
    EXPECT_EQ(log->LogDetailLevel(), 0);
    EXPECT_EQ(log->MaxFileSize(), 1048576);
    EXPECT_EQ(log->MaxTotalFileSize(), 52428800);

    log = load({{"Enabled", "FALSE"}, {"Level", "4"}, {"MaxFileSize", ""}, {"MaxTotalSize", "77"}});
    EXPECT_FALSE(log->LoggingEnabled());
    EXPECT_EQ(log->LogDetailLevel(), 4);
    EXPECT_EQ(log->MaxFileSize(), 1048576);
    EXPECT_EQ(log->MaxTotalFileSize(), 77);

    // Words other than true/false keep logging on; text that is not a number reads as 0; a level
    // outside 16 bits leaves the level at 0; a text over 254 characters reads as missing.
    log = load({{"Enabled", "no"},
                {"Level", "70000"},
                {"MaxFileSize", "many"},
                {"MaxTotalSize", QString(255, '1')}});
    EXPECT_TRUE(log->LoggingEnabled());
    // 70000 is a valid 32-bit number but exceeds 32767, so the level is left untouched instead of
    // being cut to 16 bits.
    EXPECT_EQ(log->LogDetailLevel(), 0);
    EXPECT_EQ(log->MaxFileSize(), 0);
    // The 255 digits are dropped for their length before they are parsed, which keeps the default;
    // parsed, they would overflow and read as 0.
    EXPECT_EQ(log->MaxTotalFileSize(), 52428800);

    // A negative level is accepted as stored; lines at the default level 0 are then not written.
    log = load({{"Enabled", ""}, {"Level", "-1"}});
    EXPECT_TRUE(log->LoggingEnabled());
    EXPECT_EQ(log->LogDetailLevel(), -1);
}

}  // namespace
