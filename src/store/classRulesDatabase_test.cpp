// The database file's life (open, create, close with compaction, reopen) and the SQL gateway.
#include "store/RulesDatabaseFixture_test.h"

#include <QFileInfo>
#include <functional>
#include <QTemporaryFile>
#include <sys/stat.h>
#include <unistd.h>

#include "store/classRule.h"

namespace {

using FileLife = RulesDatabaseTest;

// A missing path fails quietly unless creation is asked for: the log gets a "not found" line, but
// no error line. Contrast CreationInAFolderThatCannotBeWritten, where a refused creation does
// count as an error.
TEST_F(FileLife, MissingFileWithoutCreateIsNotFound)
{
    classRulesDatabase db;
    EXPECT_FALSE(db.OpenDatabase(dbPath));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(dbPath));
    EXPECT_TRUE(logLines().contains(dbPath + " not found"));
    // The path and the connection string built from it are kept although the opening failed, so
    // both can still be asked for afterwards.
    EXPECT_EQ(db.DatabaseFile(), dbPath);
    EXPECT_EQ(db.ConnectionString(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dbPath + ";");
    EXPECT_TRUE(errorLines().isEmpty());

    // Closing a database that was never opened does nothing.
    db.CloseDatabase();
    classRulesDatabase never;
    never.CloseDatabase();
    // The gateway opens a closed file on demand, but this object was never given a path. The query
    // therefore yields a null record set and the command reports 0 rows instead of failing hard.
    EXPECT_EQ(never.GetRS("SELECT * FROM Rules"), nullptr);
    EXPECT_EQ(never.RunCommand("DELETE FROM Rules"), 0);
}

// Covers what a second OpenDatabase does to an object that is already open: the same path only
// refreshes the cached options, while another path closes and compacts the first file before
// switching.
TEST_F(FileLife, OpenSamePathTwiceThenAnotherPath)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    db.SaveOptionBoolean("S", "N", true);
    EXPECT_TRUE(db.ReadBooleanOption("S", "N"));
    // Changed behind the cache's back: only a new opening forgets the cached value.
    db.RunCommand("UPDATE [Options] SET [Value]='false'");
    // The row now holds 'false', yet the read still answers true: options are served from the
    // cache, and a direct SQL update does not pass through it.
    EXPECT_TRUE(db.ReadBooleanOption("S", "N"));

    // False does not mean closed here. Opening the path that is already open returns false and
    // leaves the connection usable, so a caller who needs the state must ask IsOpen.
    EXPECT_FALSE(db.OpenDatabase(dbPath, true));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_FALSE(db.ReadBooleanOption("S", "N")) << "the second opening empties the option cache";

    const QString second = home.path("data/Second.mdb");
    // Emptied first, so that the compaction line looked for below can only come from the switch to
    // the second file.
    clearLog();
    ASSERT_TRUE(db.OpenDatabase(second, true));
    EXPECT_EQ(db.DatabaseFile(), second);
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("RulesDatabase->CompactDatabase: source=" + dbPath)) << "the first file is compacted";
    // A leftover connection to the first file would keep it held and make later compactions of it
    // fail, as CompactionRefusedWhileAnotherConnectionHoldsTheFile shows.
    EXPECT_EQ(Jet::Connection::OpenConnectionCount(dbPath), 0);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

// The two gateway calls log failures differently. GetRS writes one detail line that disappears at
// level 0; RunCommand writes an error line at both levels tried here and adds the statement itself
// only at the higher one.
TEST_F(FileLife, GatewayFailuresAndTheirLogLines)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    clearLog();

    EXPECT_EQ(db.GetRS("SELECT * FROM NoSuchTable"), nullptr);
    QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    // The line has the error text in the middle and the statement at its end, so only the two ends
    // are compared and the engine's wording may vary.
    EXPECT_TRUE(lines[0].startsWith("RulesDatabase->GetRS: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(": SELECT * FROM NoSuchTable")) << lines[0].toStdString();
    EXPECT_TRUE(errorLines().isEmpty()) << "a failed query is only a detail line";

    clearLog();
    // At level 0 a failed query leaves no trace in the log; the null record set is then the
    // caller's only sign of it.
    log.setLogDetailLevel(0);
    EXPECT_EQ(db.GetRS("SELECT * FROM NoSuchTable"), nullptr);
    EXPECT_TRUE(logLines().isEmpty());

    EXPECT_EQ(db.RunCommand("DELETE FROM NoSuchTable"), 0);
    lines = logLines();
    ASSERT_EQ(lines.size(), 1) << "the statement itself is a level-4 line";
    EXPECT_TRUE(lines[0].startsWith("RulesDatabase->RunCommand: ")) << lines[0].toStdString();
    // Equal lists show that the single line logged is also the one counted as an error.
    EXPECT_EQ(errorLines(), lines);

    log.setLogDetailLevel(4);
    clearLog();
    EXPECT_EQ(db.RunCommand("DELETE FROM NoSuchTable"), 0);
    lines = logLines();
    // The error line comes first and the statement second, which is why the text is compared at
    // index 1.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], "RulesDatabase->RunCommand: DELETE FROM NoSuchTable");

    // Rows affected.
    EXPECT_EQ(db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('a@b.c')"), 1);
    EXPECT_EQ(db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('x@b.c')"), 1);
    EXPECT_EQ(db.RunCommand("DELETE FROM [Spam Senders] WHERE EmailAddress LIKE '%@b.c'"), 2);
    // Several statements failed above, yet none of their errors is still pending for the caller.
    EXPECT_FALSE(Err::Failed());
}

// Values given beside a statement are bound: text that looks like SQL is stored as it stands and
// changes nothing else; a failing statement's log line shows the values written out as literals.
TEST_F(FileLife, GatewayBindsValuesAndLogsThemAsLiterals)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    // Pasted into the statement, the quote would end the literal and the rest would empty the
    // table. Bound, it is one more value, so the count below is 2.
    const QString hostile = "x'); DELETE FROM [Spam Senders]; --";
    EXPECT_EQ(db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES (?)", {"keep@b.c"}), 1);
    EXPECT_EQ(db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES (?)", {hostile}), 1);
    Jet::RecordsetPtr rs = db.GetRS("SELECT EmailAddress FROM [Spam Senders] WHERE EmailAddress=?", {hostile});
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Value(0).toString(), hostile);
    rs->Close();
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM [Spam Senders]").toInt(), 2);
    EXPECT_EQ(db.RunCommand("DELETE FROM [Spam Senders] WHERE EmailAddress LIKE ?", {"%@b.c"}), 1);

    clearLog();
    EXPECT_EQ(db.GetRS("SELECT * FROM NoSuchTable WHERE Name=? AND Flag=?", {"it's", true}), nullptr);
    EXPECT_EQ(db.RunCommand("DELETE FROM NoSuchTable WHERE ID=? AND Name=?", {7, "it's"}), 0);
    const QStringList lines = logLines();
    // The failed query gives one line and the failed command two, its error and its statement, so
    // the command's statement is at index 2. In the literals the quote is doubled, true becomes
    // TRUE and the number stays bare.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(": SELECT * FROM NoSuchTable WHERE Name='it''s' AND Flag=TRUE")) << lines[0].toStdString();
    EXPECT_EQ(lines[2], "RulesDatabase->RunCommand: DELETE FROM NoSuchTable WHERE ID=7 AND Name='it''s'");
}

// An error the caller still has pending is not a failure of the next statement or read: the
// statement runs, reports its rows, and a rule is read whole.
TEST_F(FileLife, ACallersPendingErrorIsNotTheGatewaysFailure)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    RULE rule = NewEmptyRule();
    rule.fromEmail = "a@b.c";
    // Stored before any error is raised; this call also fills in rule.ID, which the read further
    // down depends on.
    ASSERT_TRUE(db.AddUpdateRule(rule));
    clearLog();

    Err::Raise(Err::FileNotFound, "the caller's own failure");
    EXPECT_EQ(db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('x@y.z')"), 1);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM [Spam Senders]").toInt(), 1);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();

    // Raised afresh, so that the read is tested with a pending error whether or not the command
    // above left the first one in place.
    Err::Raise(Err::FileNotFound, "the caller's own failure");
    const RULE back = db.GetRule(rule.ID);
    EXPECT_EQ(back.ID, rule.ID);
    EXPECT_EQ(back.fromEmail, "a@b.c");
    // The pending error lives outside the database object and would outlast it, so it is cleared
    // before the test ends.
    Err::Clear();
}

// The members that pass over their own failures neither log a caller's pending error as theirs
// nor lose it: each works as usual and the caller's error is still pending afterwards.
TEST_F(FileLife, MembersKeepACallersPendingErrorAndDoNotLogIt)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    RULE stored = NewEmptyRule();
    stored.fromEmail = "a@b.c";
    // Makes room for one action; without it there would be no slot 0 for the target folder set
    // next.
    GrowRuleActions(stored);
    stored.action.TargetFolder[0] = "\\\\S\\F";

    // The order of the cases matters. AddUpdateRule gives the rule the ID that GetRule then looks
    // up, and SaveOption writes the value ReadOption expects. The lambdas capture by reference, so
    // the ID set by the first is seen by the second.
    const struct
    {
        const char* member;
        std::function<bool()> run;
    } cases[] = {
        {"AddUpdateRule", [&] { return db.AddUpdateRule(stored) && stored.ID >= 1 && stored.action.ID[0] >= 1; }},
        {"GetRule", [&] { return db.GetRule(stored.ID).action.ActionCount == 1; }},
        {"SaveOption", [&] { db.SaveOption("S", "N", "v"); return true; }},
        {"ReadOption", [&] { return db.ReadOption("S", "N") == "v"; }},
        {"GetGroupID", [&] { return db.GetGroupID("G", "d", true) >= 1; }},
        {"GetLastID", [&] { return db.GetLastID() >= 1; }},
        {"GetDatabaseVersion", [&] { return db.GetDatabaseVersion() == classRulesDatabase::kSchemaVersion; }},
    };
    for (const auto& c : cases) {
        clearLog();
        // Each member gets its own fresh error, so one that loses it is named by its own case and
        // does not spoil the next.
        Err::Raise(Err::FileNotFound, "the caller's own failure");
        EXPECT_TRUE(c.run()) << c.member;
        EXPECT_EQ(Err::Number(), Err::FileNotFound) << c.member << " lost the caller's error";
        EXPECT_TRUE(errorLines().isEmpty()) << c.member << ": " << errorLines().join('\n').toStdString();
        Err::Clear();
    }
}

// After a close the object still knows its path, and both GetRS and RunCommand open the file again
// by themselves. Callers need not reopen first, but a stray query after CloseDatabase leaves the
// file open again.
TEST_F(FileLife, GatewayReopensAClosedFile)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('a@b.c')");
    db.CloseDatabase();
    EXPECT_FALSE(db.IsOpen());

    Jet::RecordsetPtr rs = db.GetRS("SELECT EmailAddress FROM [Spam Senders]");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), 1);
    rs->Close();
    EXPECT_TRUE(db.IsOpen());

    db.CloseDatabase();
    // One row deleted proves both that the command reopened the file and that the row came through
    // two closes with compaction.
    EXPECT_EQ(db.RunCommand("DELETE FROM [Spam Senders]"), 1);
    EXPECT_TRUE(db.IsOpen());

    // A record set still held by a caller does not hold the file: the close compacts it.
    Jet::RecordsetPtr held = db.GetRS("SELECT * FROM Version");
    ASSERT_NE(held, nullptr);
    clearLog();
    db.CloseDatabase();
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
    // The record set still answers after its connection has closed, so callers may go on reading
    // the row count of one they hold.
    EXPECT_EQ(held->RecordCount(), 1);
    held.reset();
    db.ReopenDatabase();
    EXPECT_TRUE(db.IsOpen());

    // A reopen of an open file closes (and compacts) it first.
    clearLog();
    db.ReopenDatabase();
    EXPECT_TRUE(db.IsOpen());
    EXPECT_TRUE(logLines().contains("RulesDatabase->CompactDatabase: source=" + dbPath));
}

// Fills the file, empties it and expects the close to give the space back to the disk, leaving
// neither the working copy beside the file nor anything in the temporary folder.
TEST_F(FileLife, CloseCompactsInPlace)
{
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
        const QString filler = QString(2000, 'x');
        for (int i = 0; i < 300; ++i)
            db.RunCommand(QString("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('%1@%2')").arg(i).arg(filler.left(200)));
        // One value of 2000 times 200, or 400,000 characters, so that most of the file's size is
        // data which the deletes below remove.
        db.RunCommand("INSERT INTO [Options] ([Section], [Name], [Value]) VALUES ('S', 'N', '" + filler.repeated(200) + "')");
        // Closed and reopened before measuring, so that the size taken is that of an already
        // compacted, full file. The later drop then comes from the deleted data and not from slack
        // left by the inserts.
        db.CloseDatabase();
        db.OpenDatabase(dbPath);
        const qint64 before = QFileInfo(dbPath).size();
        db.RunCommand("DELETE FROM [Spam Senders]");
        db.RunCommand("DELETE FROM [Options]");
        db.CloseDatabase();
        EXPECT_LT(QFileInfo(dbPath).size(), before / 2) << "the file is replaced by its compacted copy";
    }
    // The compacted copy is written under the database's own name with a 2 appended. A leftover
    // would be picked up by the next opening, so it must be gone.
    EXPECT_FALSE(QFileInfo::exists(dbPath + "2"));
    EXPECT_EQ(QDir(home.tempDir()).entryList(QDir::Files), QStringList()) << "no temporary file is left";
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();

    classRulesDatabase again;
    EXPECT_TRUE(again.OpenDatabase(dbPath));
    EXPECT_EQ(scalar(again, "SELECT COUNT(*) FROM [Spam Senders]").toInt(), 0);
}

// Compaction replaces the file's contents and is refused while another connection has it open. The
// close then costs one error line, but the data stays readable at the next opening.
TEST_F(FileLife, CompactionRefusedWhileAnotherConnectionHoldsTheFile)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('a@b.c')");

    Jet::Connection folderCache;  // the folder cache's own connection
    ASSERT_TRUE(folderCache.Open(dbPath));
    clearLog();
    db.CloseDatabase();
    const QStringList errors = errorLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("RulesDatabase->CompactDatabase: ")) << errors[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dbPath + "2"));
    folderCache.Close();

    EXPECT_TRUE(db.OpenDatabase(dbPath));
    EXPECT_EQ(scalar(db, "SELECT EmailAddress FROM [Spam Senders]").toString(), "a@b.c");
}

TEST_F(FileLife, FailedCompactionLeavesTheFileAsItWas)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('a@b.c')");
    db.CloseDatabase();
    db.OpenDatabase(dbPath);
    db.RunCommand("DELETE FROM [Spam Senders]");
    // A folder in the way of the compacted copy makes the compaction fail.
    ASSERT_TRUE(QDir().mkpath(dbPath + "2"));
    // Read while the database is still open. The comparison after the close holds because the
    // delete has already reached the file and a failed compaction writes nothing to it.
    const QByteArray before = fileBytes(dbPath);
    clearLog();
    db.CloseDatabase();
    EXPECT_EQ(errorLines().size(), 1);
    EXPECT_EQ(fileBytes(dbPath), before);
    // The folder has the name the next opening checks for a leftover copy, so it is cleared away
    // first.
    QDir(dbPath + "2").removeRecursively();
    EXPECT_TRUE(db.OpenDatabase(dbPath));
}

// Walks through the three states a broken-off compaction can leave: only a sound copy, a partial
// copy beside a sound file, and only a damaged copy. OpenDatabase decides by whether the file
// exists and whether the copy is sound.
TEST_F(FileLife, LeftoverOfAnInterruptedCompaction)
{
    // The compacted copy is all that is left: it becomes the database file.
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
        db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('kept@b.c')");
    }
    ASSERT_TRUE(QFile::rename(dbPath, dbPath + "2"));
    {
        classRulesDatabase db;
        // Creation is allowed here, so an opening that ignored the copy would quietly make a new,
        // empty database. Finding the kept address shows that the copy is tried first.
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
        EXPECT_EQ(scalar(db, "SELECT EmailAddress FROM [Spam Senders]").toString(), "kept@b.c");
    }
    EXPECT_FALSE(QFileInfo::exists(dbPath + "2"));

    // A half-written copy beside the file is dropped; the file is untouched.
    {
        QFile partial(dbPath + "2");
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        // Just the first 15 characters of a database header, written out when the file object
        // leaves its scope.
        partial.write("SQLite format 3");
    }
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    EXPECT_EQ(scalar(db, "SELECT EmailAddress FROM [Spam Senders]").toString(), "kept@b.c");
    EXPECT_FALSE(QFileInfo::exists(dbPath + "2"));

    // A damaged copy with no file is not taken, and no empty file is made in its place silently.
    db.CloseDatabase();
    ASSERT_TRUE(QFile::remove(dbPath));
    {
        QFile junk(dbPath + "2");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'j'));
    }
    // Creation is not asked for this time, so the opening has to fail. The damaged copy is left
    // where it is and does not take the database's name.
    EXPECT_FALSE(db.OpenDatabase(dbPath));
    EXPECT_TRUE(QFileInfo::exists(dbPath + "2"));
    EXPECT_FALSE(QFileInfo::exists(dbPath));
}

// A database file reached through a link stays linked: compaction at close writes the file the
// link leads to (a symbolic link) or the file every name shares (a hard link), and both names see
// the same, compacted data.
TEST_F(FileLife, ALinkedDatabaseFileStaysLinkedThroughCompaction)
{
    const struct
    {
        const char* name;
        bool symbolic;
    } cases[] = {{"symbolic link", true}, {"hard link", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kind of link gets its own folder, so the second round does not meet the file of the
        // first.
        const QString real = home.path(QString("shared/%1/Rules.mdb").arg(c.symbolic ? "sym" : "hard"));
        QDir().mkpath(QFileInfo(real).path());
        // Both link calls fail when the new name already exists.
        QFile::remove(dbPath);
        {
            classRulesDatabase db;
            ASSERT_TRUE(db.OpenDatabase(real, true));
        }
        ASSERT_EQ(c.symbolic ? ::symlink(QFile::encodeName(real).constData(), QFile::encodeName(dbPath).constData())
                             : ::link(QFile::encodeName(real).constData(), QFile::encodeName(dbPath).constData()),
                  0);
        qint64 filled = 0;
        {
            classRulesDatabase db;
            ASSERT_TRUE(db.OpenDatabase(dbPath));
            const QString filler = QString(200, 'x');
            for (int i = 0; i < 300; ++i)
                db.RunCommand(QString("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('%1@%2')").arg(i).arg(filler));
            db.CloseDatabase();
            // Taken after a close, so this is the compacted size with all 300 rows, a fair base
            // for the halving expected below.
            filled = QFileInfo(real).size();
            db.OpenDatabase(dbPath);
            // Only the row numbered 7 survives, which is why the count read through the other name
            // must be exactly 1.
            db.RunCommand("DELETE FROM [Spam Senders] WHERE EmailAddress <> '7@" + filler + "'");
            db.CloseDatabase();
        }
        EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
        struct stat linkStat, realStat;
        // lstat looks at the name itself and does not follow a symbolic link, so a link that was
        // replaced by a plain file shows up here. For a hard link it gives the inode that is
        // compared with the real file's.
        ASSERT_EQ(::lstat(QFile::encodeName(dbPath).constData(), &linkStat), 0);
        ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &realStat), 0);
        if (c.symbolic) {
            EXPECT_TRUE(S_ISLNK(linkStat.st_mode)) << "the link was replaced by a file";
        } else {
            EXPECT_EQ(linkStat.st_ino, realStat.st_ino) << "the two names no longer share one file";
            EXPECT_EQ(realStat.st_nlink, 2u);
        }
        EXPECT_LT(QFileInfo(real).size(), filled / 2) << "the file the link leads to was not compacted";
        EXPECT_FALSE(QFileInfo::exists(dbPath + "2"));
        EXPECT_FALSE(QFileInfo::exists(real + "2"));
        // The finished copy that serves to write a hard-linked file back in place. It has to be
        // gone after a successful close, because the next opening would write it into the file
        // again.
        EXPECT_FALSE(QFileInfo::exists(real + "2.done"));
        classRulesDatabase other;
        ASSERT_TRUE(other.OpenDatabase(real));
        EXPECT_EQ(scalar(other, "SELECT COUNT(*) FROM [Spam Senders]").toInt(), 1);
        other.CloseDatabase();
        QFile::remove(dbPath);
    }
}

// A compaction of a hard-linked file killed while it wrote the compacted data back is finished by
// the next open: the finished copy is written into the file again.
TEST_F(FileLife, AWriteBackCutShortIsMadeAgainAtTheNextOpen)
{
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
        db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('kept@b.c')");
    }
    const QString other = home.path("data/Other.mdb");
    ASSERT_EQ(::link(QFile::encodeName(dbPath).constData(), QFile::encodeName(other).constData()), 0);
    // Sets up by hand the moment of the interruption: a complete copy under the .done name, beside
    // a file that is about to be damaged.
    ASSERT_TRUE(QFile::copy(dbPath, dbPath + "2.done"));
    {
        // The file half overwritten.
        QFile half(dbPath);
        // Opened for reading and writing because write-only would cut the file to nothing. The
        // first half stays, the second half is overwritten, and both names still share the file.
        ASSERT_TRUE(half.open(QIODevice::ReadWrite));
        half.seek(half.size() / 2);
        half.write(QByteArray(int(half.size() / 2), 'z'));
    }
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath));
    EXPECT_EQ(scalar(db, "SELECT EmailAddress FROM [Spam Senders]").toString(), "kept@b.c");
    EXPECT_FALSE(QFileInfo::exists(dbPath + "2.done"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    // Still two names for one file: the repair wrote into the existing file. Renaming the copy
    // over it would have left this name alone with the damaged data.
    EXPECT_EQ(st.st_nlink, 2u);
}

// Files that are not sound databases: opening fails with an error line under "OpenDatabase", and
// neither the failed opening nor the object's release changes the file.
TEST_F(FileLife, BadFilesAreNeverReplaced)
{
    // Declared outside the block because the bytes are read only after the database object is gone
    // and the file has its final, compacted form.
    QByteArray sound;
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
        for (int i = 0; i < 50; ++i)
            db.RunCommand(QString("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('%1@b.c')").arg(i));
    }
    sound = fileBytes(dbPath);
    ASSERT_GT(sound.size(), 4096);

    QByteArray truncated = sound.left(sound.size() / 3);
    QByteArray scrambled = sound;
    // Changes bytes 100, 107, 114 and so on, and leaves the first 100 alone. The file still begins
    // like a sound database, so a check of its opening bytes alone would not notice the damage.
    for (qsizetype i = 100; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5a);

    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a text file", QByteArray("Name,Address\r\nO'Brien,a@b.c\r\n")},
        {"an empty file", QByteArray()},
        {"a truncated database", truncated},
        {"a scrambled database", scrambled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(dbPath);
            // Truncating matters: the cases differ in length, and a shorter one would otherwise be
            // followed by the remains of the one before.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        clearLog();
        {
            classRulesDatabase db;
            // Creation is allowed, yet even an empty file counts as existing: it is refused and
            // not filled with a new database.
            EXPECT_FALSE(db.OpenDatabase(dbPath, true));
            EXPECT_FALSE(db.IsOpen());
            const QStringList errors = errorLines();
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith("OpenDatabase: ")) << errors[0].toStdString();
            // The gateway finds nothing to reopen.
            EXPECT_EQ(db.GetRS("SELECT * FROM Rules"), nullptr);
        }
        EXPECT_EQ(fileBytes(dbPath), c.bytes) << "the file is left exactly as it was";
        EXPECT_FALSE(QFileInfo::exists(dbPath + "2"));
    }
}

TEST_F(FileLife, CreationInAFolderThatCannotBeWritten)
{
    const QString nowhere = home.path("missing/folder/Rules.mdb");
    classRulesDatabase db;
    EXPECT_FALSE(db.OpenDatabase(nowhere, true));
    const QStringList errors = errorLines();
    // One failure gives two lines, the inner one from the creation and the outer one from the
    // opening that asked for it. The missing folders are not made.
    ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith("RulesDatabase->CreateDatabase: "));
    EXPECT_TRUE(errors[1].startsWith("OpenDatabase: "));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST_F(FileLife, ReadOnlyFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the super-user";
    const QString folder = home.path("locked");
    QDir().mkpath(folder);
    const QString path = folder + "/Rules.mdb";
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(path, true));
        db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('a@b.c')");
    }
    const QByteArray before = fileBytes(path);
    // Only the folder loses its write permission; the file keeps its own. The database can
    // therefore be opened and read, but no compacted copy can be created beside it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    {
        classRulesDatabase db;
        db.OpenDatabase(path);
        // The result of the opening is not checked; reading the stored address is the proof that
        // the file is usable.
        EXPECT_EQ(scalar(db, "SELECT EmailAddress FROM [Spam Senders]").toString(), "a@b.c");
        clearLog();
        db.CloseDatabase();
        EXPECT_EQ(errorLines().size(), 1) << "the compaction cannot write its copy";
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + "2"));
    // Write permission is given back so that the folder's contents can be removed again.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    classRulesDatabase db;
    // The parent folders do not exist, so this opening fails even with creation allowed.
    EXPECT_FALSE(db.OpenDatabase(folder + "/../locked2/none/Rules.mdb", true));
}

TEST_F(FileLife, VersionAndTruthValues)
{
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 1.9);
    db.RunCommand("DELETE FROM Version");
    // Without its row the version falls back to 1.0, which looks the same as a stored 1.0.
    // UpgradeDatabase therefore queries the row itself to learn whether a version was really
    // stored.
    EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 1.0);
    Jet::Catalog cat;
    ASSERT_TRUE(cat.SetActiveConnection(*db.Connection()));
    // Goes one step further and drops the whole table, over the database's own connection. The
    // answer is still 1.0, and the failed lookup is not logged as an error.
    ASSERT_TRUE(cat.DeleteTable("Version"));
    clearLog();
    EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 1.0);
    EXPECT_TRUE(errorLines().isEmpty());

    EXPECT_EQ(classRulesDatabase::SQLBoolean(true), "TRUE");
    EXPECT_EQ(classRulesDatabase::SQLBoolean(false), "FALSE");
}

// The members of classRule have no effect: the setter and both loads run, even with a null record
// set, and the getters still answer 0 and false. Code that needs a stored rule uses RULE and
// GetRule.
TEST(classRule, EveryMemberIsEmpty)
{
    classRule r;
    r.setCopy(true);
    r.LoadRule(5);
    r.LoadRuleFromRS(nullptr);
    EXPECT_EQ(r.ID(), 0);
    EXPECT_EQ(r.ActionCount(), 0);
    EXPECT_FALSE(r.Copy());
}

}  // namespace
