// The rules export archive: writing it, and taking the database out of an archive safely.
#include "engine/RulesArchive.h"

#include "engine/ArchiveTestSupport_test.h"
#include "platform/err/Err.h"
#include "store/classRulesDatabase.h"
#include "testing/LogCapture.h"
#include "testing/PowerCutFiles.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Exercises export and import of the rules archive on real files in a temporary home. Before each
// test a one-rule database is built and closed, and its bytes become the reference that extracted
// files are compared with. The tests then write an archive through the engine or forge one with
// MakeZip, and judge the result by bytes, error text and what remains in the temporary folder. The
// last test replays a write cut off at each step. After each test a pending Err fails it, so
// failures must come back as text alone.
class RulesArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An error left pending by earlier code would otherwise be reported by TearDown against
        // this test.
        Err::Clear();
        QDir().mkpath(home.path("data"));
        dbPath = home.path("data/Rules.mdb");
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
        RULE r = NewEmptyRule();
        r.name = "Boss";
        r.fromEmail = "boss@example.com";
        GrowRuleActions(r);
        r.action.TargetFolder[0] = "\\\\Mailbox\\Boss";
        ASSERT_TRUE(db.AddUpdateRule(r));
        // Closed before the bytes are read, so no open connection can still change the file that
        // dbBytes stands for.
        db.CloseDatabase();
        dbBytes = FileBytes(dbPath);
        ASSERT_FALSE(dbBytes.isEmpty());
        // Taken last, so anything the database work above put in the temporary folder belongs to
        // the baseline and is not counted as a leftover.
        tempAtStart = QDir(home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    void TearDown() override
    {
        // Reports the pending error first and clears it after; clearing first would hide it.
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
        Err::Clear();
    }

    // What the temporary folder holds beyond what it held at the start (the log's folder).
    QStringList TempEntries() const
    {
        // Hidden entries are listed too, so a leftover whose name starts with a dot is also found.
        // Only names are compared with the baseline.
        QStringList now = QDir(home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& e : tempAtStart)
            now.removeAll(e);
        return now;
    }

    // Declared first, so it is built before the other members and destroyed after them, the log
    // capture included.
    TempHome home;
    LogCapture capture;
    QString dbPath;
    QByteArray dbBytes;
    QStringList tempAtStart;
};

TEST_F(RulesArchiveTest, ExportHoldsOneTopLevelEntryAndImportTakesItOutPrivately)
{
    const QString archive = home.path("rules.zip");
    // The older archive holds a different entry name: had the export added to it instead of
    // replacing it, the list of names below would also show old.txt.
    MakeZip(archive, {{"old.txt", "an older archive at the same path"}});
    QString error;
    ASSERT_TRUE(RulesArchive::WriteArchive(dbPath, archive, &error)) << error.toStdString();
    EXPECT_EQ(ZipEntryNames(archive), QStringList{"Rules.mdb"}) << "an existing archive is replaced";
    // The trailing wildcard also catches a working file left beside the archive under a longer
    // name, such as rules.zip.tmp.
    EXPECT_EQ(QDir(home.root()).entryList({"rules.zip*"}, QDir::Files), QStringList{"rules.zip"});

    QString folder, file;
    ASSERT_TRUE(RulesArchive::ExtractDatabase(archive, &folder, &file, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(home.tempDir()).absoluteFilePath());
    EXPECT_EQ(file, folder + "/Rules.mdb");
    EXPECT_EQ(FileBytes(file), dbBytes);
    // The mask keeps only the group and other bits, which must all be clear: 0700 gives nothing
    // and passes, while 0750 leaves ReadGroup and ExeGroup and fails.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                   QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFileDevice::Permissions())
        << "only the user can open the folder";
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Rules.mdb"});

    EXPECT_TRUE(RulesArchive::RemoveFolder(folder));
    EXPECT_TRUE(TempEntries().isEmpty()) << TempEntries().join(", ").toStdString();
}

TEST_F(RulesArchiveTest, OtherEntriesBesideTheDatabaseAreLeftInTheArchive)
{
    const QString archive = home.path("mixed.zip");
    // The top-level name matches whatever its case, and the file still comes out as "Rules.mdb".
    // The copy under notes/ is neither taken nor counted as a second database; its different
    // content would show up in the byte comparison.
    MakeZip(archive, {{"readme.txt", "hello"}, {"notes/", {}}, {"notes/Rules.mdb", "not this one"}, {"rules.MDB", dbBytes}});
    QString folder, file, error;
    ASSERT_TRUE(RulesArchive::ExtractDatabase(archive, &folder, &file, &error)) << error.toStdString();
    EXPECT_EQ(FileBytes(file), dbBytes);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Rules.mdb"});
    RulesArchive::RemoveFolder(folder);
}

// An entry's mode may carry the file-type bits, or the permissions alone (as Python's zipfile
// writes an entry made from bytes): both are a plain file.
TEST_F(RulesArchiveTest, EntriesWithOrWithoutFileTypeBitsAreRead)
{
    for (const uint32_t mode : {uint32_t(0600), uint32_t(S_IFREG | 0644), uint32_t(0)}) {
        SCOPED_TRACE(mode);
        // The mode is written in octal, so each round has an archive of its own: mode-600.zip,
        // mode-100644.zip and mode-0.zip.
        const QString archive = home.path(QStringLiteral("mode-%1.zip").arg(mode, 0, 8));
        MakeZip(archive, {{"Rules.mdb", dbBytes, mode}});
        QString folder, file, error;
        ASSERT_TRUE(RulesArchive::ExtractDatabase(archive, &folder, &file, &error)) << error.toStdString();
        EXPECT_EQ(FileBytes(file), dbBytes);
        RulesArchive::RemoveFolder(folder);
    }
}

TEST_F(RulesArchiveTest, BadArchivesAreRefusedAndLeaveNothingBehind)
{
    const QString dir = home.path("bad");
    QDir().mkpath(dir);
    QByteArray damaged = dbBytes;
    // Keeps the first half and ten bytes more, so 8192 bytes would become 4106. The start of the
    // file survives, which is why this case expects "damaged" while plain text expects "not a
    // rules database".
    damaged.truncate(damaged.size() / 2 + 10);
    QByteArray textDb("This is not a database, though it is called one.");

    struct Case
    {
        const char* what;
        // Builds the archive at the given path. Some rows capture dbBytes, damaged or textDb by
        // reference; those outlive the loop that calls them.
        std::function<void(const QString&)> make;
        const char* reason;  // a part of the error text
        // Rows that leave this out run with the normal cap. The "too large" row sets 4096, which
        // works only while the test database is bigger than that.
        qint64 cap = RulesArchive::kMaxDatabaseBytes;
    };
    // Each row pairs one way to build an archive with the refusal it must meet. The first row
    // builds nothing, so its path does not exist.
    const std::vector<Case> cases = {
        {"missing file", [](const QString&) {}, "cannot be read"},
        {"text file",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("Rules.mdb, but this is no zip\r\n");
         },
         "not a zip archive"},
        {"empty file",
         [](const QString& p) {
             QFile f(p);
             // Opening for writing is enough to create the file, which stays at zero bytes.
             f.open(QIODevice::WriteOnly);
         },
         "not a zip archive"},
        {"cut-off zip",
         [&](const QString& p) {
             MakeZip(p, {{"Rules.mdb", dbBytes}});
             QFile f(p);
             f.open(QIODevice::ReadWrite);
             // A zip ends with its end-of-directory record, 22 bytes when there is no comment.
             // Cutting 30 bytes removes it, so the file is no longer recognised as a zip.
             f.resize(f.size() - 30);
         },
         "not a zip archive"},
        {"no Rules.mdb", [](const QString& p) { MakeZip(p, {{"readme.txt", "x"}, {"Other.mdb", "y"}}); }, "holds no Rules.mdb"},
        {"Rules.mdb only in a folder", [&](const QString& p) { MakeZip(p, {{"backup/Rules.mdb", dbBytes}}); },
         "holds no Rules.mdb"},
        {"parent path", [&](const QString& p) { MakeZip(p, {{"../Rules.mdb", dbBytes}}); }, "leads out of its folder"},
        {"parent path beside the database",
         [&](const QString& p) { MakeZip(p, {{"Rules.mdb", dbBytes}, {"a/../../evil.sh", "x"}}); },
         "leads out of its folder"},
        {"backslash parent path", [&](const QString& p) { MakeZip(p, {{"..\\Rules.mdb", dbBytes}}); },
         "leads out of its folder"},
        {"absolute path", [&](const QString& p) { MakeZip(p, {{"/tmp/Rules.mdb", dbBytes}}); }, "leads out of its folder"},
        {"drive path", [&](const QString& p) { MakeZip(p, {{"C:Rules.mdb", dbBytes}}); }, "leads out of its folder"},
        {"link", [](const QString& p) { MakeZip(p, {{"Rules.mdb", "/etc/passwd", S_IFLNK | 0777}}); }, "not a plain file"},
        {"device", [&](const QString& p) { MakeZip(p, {{"Rules.mdb", dbBytes, S_IFCHR | 0600}}); }, "not a plain file"},
        {"folder", [&](const QString& p) { MakeZip(p, {{"Rules.mdb", dbBytes, S_IFDIR | 0755}}); }, "not a plain file"},
        {"twice", [&](const QString& p) { MakeZip(p, {{"Rules.mdb", dbBytes}, {"RULES.mdb", dbBytes}}); },
         "more than once"},
        {"empty entry", [](const QString& p) { MakeZip(p, {{"Rules.mdb", {}}}); }, "is empty"},
        {"too large", [&](const QString& p) { MakeZip(p, {{"Rules.mdb", dbBytes}}); }, "larger than", 4096},
        {"checksum wrong",
         [&](const QString& p) {
             // The search below looks for the database's own bytes inside the archive, so the
             // entry has to be stored uncompressed.
             MakeZip(p, {{"Rules.mdb", dbBytes, 0, true}});
             QByteArray zip = FileBytes(p);
             const qsizetype at = zip.indexOf(dbBytes.mid(200, 64));
             // A failed ASSERT here leaves only this lambda; the loop would still go on to extract
             // the archive.
             ASSERT_GT(at, 0);
             // XOR with a nonzero value always changes the byte, for example 0x00 to 0x55. Sizes
             // stay the same, so only the checksum can give the change away.
             zip[at + 5] = char(zip[at + 5] ^ 0x55);
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write(zip);
         },
         "CRC error"},
        {"not a database", [&](const QString& p) { MakeZip(p, {{"Rules.mdb", textDb}}); }, "not a rules database"},
        {"damaged database", [&](const QString& p) { MakeZip(p, {{"Rules.mdb", damaged}}); }, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = dir + "/" + QString::fromLatin1(c.what).replace(' ', '_') + ".zip";
        c.make(archive);
        // Filled beforehand, so the isEmpty checks below prove that a refusal clears both results.
        QString folder = "x", file = "y", error;
        EXPECT_FALSE(RulesArchive::ExtractDatabase(archive, &folder, &file, &error, c.cap));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_TRUE(folder.isEmpty());
        EXPECT_TRUE(file.isEmpty());
        EXPECT_TRUE(TempEntries().isEmpty()) << TempEntries().join(", ").toStdString();
        // An entry unpacked by its own name would land beside the archive, or one level up for
        // "../Rules.mdb"; this line and the next look in both places.
        EXPECT_FALSE(QFileInfo::exists(dir + "/Rules.mdb"));
        EXPECT_FALSE(QFileInfo::exists(home.root() + "/Rules.mdb"));
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
        Err::Clear();
    }
}

TEST_F(RulesArchiveTest, AFailedExportLeavesTheArchiveAsItWas)
{
    const QString archive = home.path("rules.zip");
    MakeZip(archive, {{"Rules.mdb", "the earlier export"}});
    const QByteArray before = FileBytes(archive);
    QString error;
    // The source does not exist while the target does, so this failure must not cost the earlier
    // archive.
    EXPECT_FALSE(RulesArchive::WriteArchive(home.path("data/none.mdb"), archive, &error));
    EXPECT_TRUE(error.contains("missing")) << error.toStdString();
    EXPECT_FALSE(RulesArchive::WriteArchive(dbPath, home.path("no/such/folder/rules.zip"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(FileBytes(archive), before);

    // The database chosen as the archive, by its own name or through a link: it stays a database.
    ASSERT_TRUE(QFile::link(dbPath, home.path("link.zip")));
    // The link has a different path but leads to the same file, so comparing names alone would not
    // catch it. Writing there could destroy the source being exported.
    for (const QString& target : {dbPath, home.path("link.zip")}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_FALSE(RulesArchive::WriteArchive(dbPath, target, &error));
        EXPECT_TRUE(error.contains("rules database itself")) << error.toStdString();
        EXPECT_EQ(FileBytes(dbPath), dbBytes);
    }
}

// The new archive is synced under a name of its own before it replaces the earlier one, and its
// folder after: a power cut at any step leaves the earlier archive or the new one, whole, and a sync
// the disk refuses leaves the earlier one and says so.
TEST_F(RulesArchiveTest, APowerCutOrAFailedSyncLeavesTheEarlierArchiveOrTheNewOne)
{
    // A folder of its own keeps the database and logs out of the simulated disk and out of the
    // final listing.
    ASSERT_TRUE(QDir().mkpath(home.path("exports")));
    const QString archive = home.path("exports/rules.zip");
    MakeZip(archive, {{"Rules.mdb", "the earlier export"}});
    const QByteArray before = FileBytes(archive);
    {
        PowerCutFiles disk(home.path("exports"));
        QString error;
        ASSERT_TRUE(RulesArchive::WriteArchive(dbPath, archive, &error)) << error.toStdString();
        const QByteArray after = FileBytes(archive);
        // If both archives were equal, the checks after each cut would prove nothing.
        ASSERT_NE(after, before);
        // The upper bound is included: with 3 steps the cuts run from 0, before anything was done,
        // to 3, after everything.
        for (size_t cut = 0; cut <= disk.steps(); ++cut) {
            // A rename whose folder is not yet synced may or may not survive a power cut, so both
            // outcomes are tried.
            for (bool renamesKept : {false, true}) {
                SCOPED_TRACE(testing::Message() << "cut " << cut << (renamesKept ? ", renames kept" : ""));
                disk.cutAt(cut, renamesKept);
                const QByteArray left = FileBytes(archive);
                EXPECT_TRUE(left == before || left == after) << left.size() << " bytes";
                if (cut == disk.steps()) {
                    EXPECT_EQ(left, after) << "the folder was synced once the archive was in place";
                }
            }
        }
    }
    // The cuts above changed the file, so the earlier archive is built again and its bytes are
    // read afresh.
    MakeZip(archive, {{"Rules.mdb", "the earlier export"}});
    const QByteArray earlier = FileBytes(archive);
    PowerCutFiles disk(home.path("exports"));
    disk.failSync("rules.zip", 1, EIO);
    QString error;
    EXPECT_FALSE(RulesArchive::WriteArchive(dbPath, archive, &error));
    EXPECT_TRUE(error.contains(archive)) << error.toStdString();
    EXPECT_TRUE(error.contains("input/output error")) << error.toStdString();
    EXPECT_EQ(FileBytes(archive), earlier);
    // Hidden files are listed as well, so a working file with a dotted name would be noticed.
    EXPECT_EQ(QDir(home.path("exports")).entryList(QDir::Files | QDir::Hidden), QStringList{"rules.zip"})
        << "nothing is left beside it";
}

}  // namespace
