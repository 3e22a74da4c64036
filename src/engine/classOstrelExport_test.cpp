// Rules export to an archive and import from one.
#include "engine/ArchiveTestSupport_test.h"
#include "engine/EngineTestSupport_test.h"
#include "engine/RulesArchive.h"
#include "platform/jet/Connection.h"
#include "store/clsFolderCache.h"
#include "testing/DialogAnswerer.h"
#include "testing/RulesSnapshot.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

// Fills an engine's database with rules in two groups and a few blocked senders and options.
void FillRules(classRulesDatabase& db)
{
    // The true argument lets GetGroupID make a group that does not exist yet. The import later
    // counts these two as "2 groups created".
    const int32_t work = db.GetGroupID("Work", "office mail", true);
    const int32_t home = db.GetGroupID("Home", "", true);
    // Builds a rule with a single action and leaves adding it to the caller, who can still change
    // fields first. GrowRuleActions has to run before TargetFolder[0] is written, because a new
    // rule has no action slot until then.
    auto rule = [&](const QString& name, const QString& from, const QString& folder, int32_t group) {
        RULE r = NewEmptyRule();
        r.name = name;
        r.fromEmail = from;
        r.GroupID = group;
        GrowRuleActions(r);
        r.action.TargetFolder[0] = folder;
        return r;
    };
    // Boss gets a second action: the second GrowRuleActions call opens slot 1, which here has no
    // target folder, only a forward and an importance. With one action in each of the other three
    // rules that makes 4 rules and 5 actions, the numbers the import log line is checked for.
    RULE boss = rule("Boss", "boss@example.com", "\\\\Personal Folders\\Inbox\\Boss", work);
    boss.StopProcessing = true;
    GrowRuleActions(boss);
    boss.action.ForwardTo[1] = "me@home.example";
    boss.action.ChangeImportanceTo[1] = "H";
    ASSERT_TRUE(db.AddUpdateRule(boss));
    // Covers fields whose loss would be easy to miss: a rule without a sender, matched by subject,
    // that is disabled and copies instead of moving.
    RULE lists = rule("Lists", "", "\\\\Personal Folders\\Inbox\\Lists", work);
    lists.SubjectContains = "[list]";
    lists.enabled = false;
    lists.action.Copy[0] = true;
    ASSERT_TRUE(db.AddUpdateRule(lists));
    RULE mum = rule("Mum", "mum@family.example", "\\\\Personal Folders\\Inbox\\Family", home);
    mum.action.MarkAsRead[0] = true;
    ASSERT_TRUE(db.AddUpdateRule(mum));
    // Group 0 is passed instead of an ID from GetGroupID, so this rule adds nothing to the group
    // count. It is also the only outgoing rule, with a recipient in place of a sender.
    RULE sent = rule("Sent to Acme", "", "\\\\Personal Folders\\Sent Items\\Acme", 0);
    sent.toEmail = "@acme.example";
    sent.IncomingRule = false;
    ASSERT_TRUE(db.AddUpdateRule(sent));
    // An address stored as the user wrote it (so stored by earlier versions): an import keeps it.
    db.RunCommand("UPDATE Rules SET FromEmail = 'Mum@Family.Example' WHERE RuleName = 'Mum'");
    // A row outside the rule tables. The importing profile must not know this sender afterwards,
    // which shows that the merge leaves other tables of the archive alone.
    db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('spam@example.net')");
    db.SaveOption("Export", "Someone", "else");
}

// Fixture for tests that send rules through a real archive: one engine or a helper writes it under
// shared, and an engine with a home of its own imports it. Its helpers build database files to
// order and check a refused import.
class RulesExportImport : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The code under test traps errors with Err::Attempt, so one that escapes shows up here as
        // a failure still set when the test ends. EXPECT does not stop the function, so the state
        // is cleared either way and cannot fail the next test.
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
        Err::Clear();
    }

    // Files outside either engine's home, so that one engine's archive reaches the other.
    QTemporaryDir shared;

    // Makes a new rules database in file's folder and runs sql on it.
    static void MakeRulesDatabase(const QString& file, const char* sql)
    {
        // The folder has to exist first, as SQLite creates a missing file but not a missing
        // folder.
        QDir().mkpath(QFileInfo(file).path());
        {
            // The product's own class lays down the current schema, and the block ends its
            // connection before SQLite opens the same file directly. The ASSERT macros leave only
            // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
            classRulesDatabase made;
            ASSERT_TRUE(made.OpenDatabase(file, true));
            made.CloseDatabase();
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        char* message = nullptr;
        // sqlite3_exec runs the statements one after another and stops at the first that fails.
        // message stays null on success, which both the output line and sqlite3_free accept.
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // The import of the archive fails with one "Import Failed" box that names the file and gives
    // the reason.
    static void ExpectImportRefused(EngineFixture& env, const QString& archive, const char* reason)
    {
        // Calls ImportRulesFromFile directly, so no file dialog is involved and the refusal must
        // be the only box asked for.
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Import Failed").containing("Invalid import file:\r\n" + archive + "\r\n");
        EXPECT_EQ(env.engine().ImportRulesFromFile(archive), -1);
        boxes.verify();
        // Fatal, because the next line reads element 0 of the list.
        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_TRUE(boxes.asked()[0].text.contains(QString::fromLatin1(reason))) << boxes.asked()[0].text.toStdString();
    }
};

TEST_F(RulesExportImport, AnExportImportedIntoAnotherProfileGivesTheSameRulesActionsAndGroups)
{
    ASSERT_TRUE(shared.isValid());
    const QString archive = shared.filePath("rules.zip");
    QStringList exported;
    {
        // The exporting engine lives only in this block. It is gone before the second one starts,
        // so the archive is all that passes between them.
        EngineFixture a;
        FillRules(*a.engine().RulesDatabase());
        exported = RulesSnapshot(a.databaseFile());
        ASSERT_EQ(exported.size(), 4);
        // Makes sure the mixed-case address is in the reference list. If FillRules had stored it
        // in lower case, the comparison after the import would prove nothing about keeping the
        // case.
        ASSERT_TRUE(exported.filter("Mum@Family.Example").size() == 1) << exported.join('\n').toStdString();

        DialogAnswerer boxes;
        boxes.saveFile(archive);
        boxes.messageBox(vbOK).titled("Export Complete").containing("Rules exported.");
        a.engine().ExportRules();
        boxes.verify();
        EXPECT_EQ(ZipEntryNames(archive), QStringList{"Rules.mdb"});
        EXPECT_TRUE(a.log.lines().contains("Ostrel->ExportRules: Exporting to " + archive));
        EXPECT_EQ(a.engine().RulesDatabase()->ReadOption("Export", "Last Path"), archive);
        EXPECT_TRUE(a.engine().RulesDatabase()->IsOpen()) << "both connections are back";
        EXPECT_TRUE(a.engine().ostFolderCache()->IsOpen());
        EXPECT_TRUE(ErrorLines(a.log.lines()).isEmpty()) << a.log.lines().join('\n').toStdString();
    }
    {
        EngineFixture b;
        // Taken before the import so that the listing afterwards shows whether the folder the
        // archive was unpacked into has been removed.
        const QStringList tempBefore = QDir(b.home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        DialogAnswerer boxes;
        boxes.openFile(archive);
        b.engine().ImportRules();
        boxes.verify();
        // The one dialog counted is the open-file dialog itself.
        EXPECT_EQ(boxes.asked().size(), 1) << "a successful import shows no message";

        EXPECT_EQ(RulesSnapshot(b.databaseFile()), exported);
        EXPECT_EQ(b.engine().RulesDatabase()->ReadOption("Import", "Last Path"), archive);
        EXPECT_FALSE(b.engine().IsJunkSender("spam@example.net")) << "only rules, actions and groups are merged";
        EXPECT_EQ(QDir(b.home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore)
            << "the temporary folder is gone";
        const QStringList lines = b.log.lines();
        EXPECT_TRUE(lines.contains("Ostrel->ImportRulesFromFile: Importing from  " + archive));
        EXPECT_FALSE(LinesStartingWith(lines, "Ostrel->ImportRulesFromFile: Extracting to ").isEmpty());
        EXPECT_TRUE(lines.contains("OstHelper->ImportRules: 4 rules imported with 5 actions, 0 already present, "
                                   "2 groups created"))
            << lines.join('\n').toStdString();
        // Compaction needs every connection to the file closed. An error line here would mean that
        // the folder cache still held it when ImportRulesFromFile reopened the database.
        EXPECT_TRUE(LinesStartingWith(ErrorLines(lines), "RulesDatabase->CompactDatabase").isEmpty())
            << "the reopen after the merge compacts the file";
        EXPECT_TRUE(b.engine().ostFolderCache()->IsOpen());

        // The same archive again: nothing new, the addresses matched without regard to case.
        EXPECT_EQ(b.engine().ImportRulesFromFile(archive), 0);
        // Still 1: the second import was given its path directly, so it opened no file dialog, and
        // finding nothing new is not reported in a box either.
        EXPECT_EQ(boxes.asked().size(), 1);
        EXPECT_EQ(RulesSnapshot(b.databaseFile()), exported);
    }
}

TEST_F(RulesExportImport, CancelledDialogsChangeNothing)
{
    EngineFixture env;
    DialogAnswerer boxes;
    // An empty answer stands for Cancel. Both methods return on an empty path before they touch
    // the archive or save the option.
    boxes.saveFile({});
    boxes.openFile({});
    env.engine().ExportRules();
    env.engine().ImportRules();
    boxes.verify();
    // The default "none" comes back only if the option was never stored, which tells a missing
    // path from one saved as an empty string.
    EXPECT_EQ(env.engine().RulesDatabase()->ReadOption("Export", "Last Path", "none"), "none");
    EXPECT_EQ(env.engine().RulesDatabase()->ReadOption("Import", "Last Path", "none"), "none");
}

TEST_F(RulesExportImport, AFailedExportIsShownAndLeavesTheConnectionsOpen)
{
    EngineFixture env;
    DialogAnswerer boxes;
    // The parent folders do not exist, so WriteArchive fails after both connections have been
    // closed. That is the path on which the reopening matters.
    boxes.saveFile(shared.filePath("no/such/folder/rules.zip"));
    boxes.messageBox(vbOK).titled("Export Failed").containing("Error:\r\n");
    env.engine().ExportRules();
    boxes.verify();
    EXPECT_TRUE(env.engine().RulesDatabase()->IsOpen());
    EXPECT_TRUE(env.engine().ostFolderCache()->IsOpen());
    EXPECT_EQ(env.engine().RulesDatabase()->ReadOption("Export", "Last Path"), shared.filePath("no/such/folder/rules.zip"))
        << "the path is kept whatever the outcome";
}

TEST_F(RulesExportImport, BadArchivesAreRefusedWithAMessageAndTheRulesStay)
{
    EngineFixture env;
    // One live rule gives the snapshots something to lose; with an empty database a refusal that
    // wiped the rules would go unnoticed.
    AddTestRule(*env.engine().RulesDatabase(), {.from = "kept@example.com", .actions = {{.target = "\\\\Personal Folders\\Inbox"}}});
    const QStringList before = RulesSnapshot(env.databaseFile());
    const QStringList tempBefore = QDir(env.home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Half of a real database file. It goes into a well-formed zip under the right name, so the
    // refusal has to come from looking at the database and not at the archive.
    QByteArray damaged = FileBytes(env.databaseFile());
    damaged.truncate(damaged.size() / 2);
    struct Case
    {
        const char* what;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    // Each case breaks one thing. In the last one Rules.mdb is a full copy of the live file, and
    // the extra entry alone, with its path leading upwards, must cause the refusal although the
    // import would never unpack it.
    const std::vector<Case> cases = {
        {"not a zip",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("just text");
         },
         "not a zip archive"},
        {"no Rules.mdb", [](const QString& p) { MakeZip(p, {{"notes.txt", "hello"}}); }, "holds no Rules.mdb"},
        {"damaged database", [&](const QString& p) { MakeZip(p, {{"Rules.mdb", damaged}}); }, "damaged"},
        {"path out of its folder",
         [&](const QString& p) { MakeZip(p, {{"Rules.mdb", FileBytes(env.databaseFile())}, {"../../x.mdb", "x"}}); },
         "leads out of its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case name becomes the file name, for example "not a zip" gives not_a_zip.zip, so the
        // names must differ between cases.
        const QString archive = shared.filePath(QString::fromLatin1(c.what).replace(' ', '_') + ".zip");
        c.make(archive);
        ExpectImportRefused(env, archive, c.reason);
        EXPECT_EQ(RulesSnapshot(env.databaseFile()), before);
        EXPECT_EQ(QDir(env.home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);
        EXPECT_TRUE(env.engine().RulesDatabase()->IsOpen());
    }
}

// Archives made to hurt: a database whose tables are not plain tables, or that holds more rules
// than an import takes, is refused before any of its rows is read, and the live rules stay.
TEST_F(RulesExportImport, HostileArchivesAreRefusedBeforeTheirRowsAreRead)
{
    EngineFixture env;
    AddTestRule(*env.engine().RulesDatabase(), {.from = "kept@example.com", .actions = {{.target = "\\\\Personal Folders\\Inbox"}}});
    const QStringList before = RulesSnapshot(env.databaseFile());
    const qint64 liveSize = QFileInfo(env.databaseFile()).size();
    const QStringList tempBefore = QDir(env.home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // The view would yield 3,000,000 rows if read. The trigger would insert a copy of the whole
    // Rules table for each row updated. The recursion in the last case counts from 1 to 100000
    // inclusive, ten times the limit quoted in its reason.
    const struct
    {
        const char* what;
        const char* sql;  // run on a new rules database, which then goes into the archive
        const char* reason;
    } cases[] = {
        {"a view over a recursive query",
         "DROP TABLE Rules; CREATE VIEW Rules AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
         "WHERE i < 3000000) SELECT i AS ID, 'Rule ' || i AS RuleName, i AS Priority, i || '@example.com' AS "
         "FromEmail, '' AS ToEmail, '' AS SubjectContains, '' AS BodyContains, 0 AS StopProcessing, 1 AS "
         "IncomingRule, 0 AS GroupID, NULL AS ProcessAfter, 1 AS Enabled FROM n;",
         "the view \"Rules\""},
        {"a trigger",
         "CREATE TRIGGER Grow AFTER UPDATE ON Rules BEGIN INSERT INTO Rules (RuleName) SELECT RuleName FROM Rules; END;",
         "the trigger \"Grow\""},
        {"an index on an expression", "CREATE INDEX Odd ON Rules (length(RuleName) * 2);", "on an expression"},
        {"100,000 rules",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) INSERT INTO Rules "
         "(RuleName, Priority, FromEmail) SELECT 'Rule ' || i, i, i || '@example.com' FROM n;",
         "It holds 100000 rules; an import takes at most 10000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = shared.filePath(QString::fromLatin1(c.what).replace(' ', '_'));
        const QString file = folder + "/Rules.mdb";
        // Without this wrapper a failed ASSERT in the helper would end only the helper, and the
        // loop would go on to archive a half-made file.
        ASSERT_NO_FATAL_FAILURE(MakeRulesDatabase(file, c.sql));
        const QString archive = folder + ".zip";
        QString error;
        ASSERT_TRUE(RulesArchive::WriteArchive(file, archive, &error)) << error.toStdString();

        ExpectImportRefused(env, archive, c.reason);
        const QStringList after = RulesSnapshot(env.databaseFile());
        // The sizes are compared first and fatally, so that a wrongly accepted archive does not
        // make the next line print up to 100,000 rules.
        ASSERT_EQ(after.size(), before.size()) << "rules were imported";
        EXPECT_EQ(after, before);
        // The file may shrink but not grow: growth would point to rows having been written, even
        // if they were removed again.
        EXPECT_LE(QFileInfo(env.databaseFile()).size(), liveSize);
        EXPECT_EQ(QDir(env.home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);
    }
}

// Each table's bound on the rows an import takes, from the open-file dialog on: an archive of
// exactly the bound is imported, one row more is refused and the live rules stay.
TEST_F(RulesExportImport, EachTableIsTakenUpToItsBoundAndRefusedAboveIt)
{
    // The cases come in pairs, the bound itself and one row more, so a check that is off by one in
    // either direction fails one of the two.
    const struct
    {
        const char* table;
        const char* rowsAre;  // as the refusal names them
        int rows;
        bool taken;
    } cases[] = {
        {"Rules", "rules", 10000, true},
        {"Rules", "rules", 10001, false},
        {"RuleActions", "rule actions", 100000, true},
        {"RuleActions", "rule actions", 100001, false},
        {"Groups", "rule groups", 10000, true},
        {"Groups", "rule groups", 10001, false},
    };
    // Each archive holds one rule, in a group and with an action; the table of the case is filled
    // with more rows up to the case's number.
    const QString one = QStringLiteral(
        "DELETE FROM Groups; DELETE FROM RuleActions; DELETE FROM Rules;"
        "INSERT INTO Groups (ID, Name) VALUES (1, 'Group 1');"
        "INSERT INTO Rules (ID, RuleName, Priority, FromEmail, GroupID) VALUES (1, 'Rule 1', 1, '1@example.com', 1);"
        "INSERT INTO RuleActions (RuleID, TargetFolder) VALUES (1, '\\\\Personal Folders\\1');");
    // Each statement completes the WITH clause put in front of it and takes its rows from n. The
    // added actions all belong to rule 1, and the added groups are used by no rule.
    const QHash<QString, QString> more = {
        {"Rules", "INSERT INTO Rules (RuleName, Priority, FromEmail) SELECT 'Rule ' || i, i, i || '@example.com' FROM n;"},
        {"RuleActions", "INSERT INTO RuleActions (RuleID, TargetFolder) SELECT 1, '\\\\Personal Folders\\' || i FROM n;"},
        {"Groups", "INSERT INTO Groups (Name) SELECT 'Group ' || i FROM n;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.table)).arg(c.rows).toStdString());
        const QString table = QLatin1String(c.table);
        // n starts at 2 because the first row is already there. For 10000 it runs from 2 to 10000,
        // which is 9999 rows, and with the first row the table holds exactly 10000.
        const QString sql = one + QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                                      .arg(c.rows) + more.value(table);
        const QString folder = shared.filePath(QStringLiteral("%1-%2").arg(table).arg(c.rows));
        const QString file = folder + "/Rules.mdb";
        ASSERT_NO_FATAL_FAILURE(MakeRulesDatabase(file, sql.toUtf8().constData()));
        // Stored as it is, as any archiver may write it, without the time to compress it.
        const QString archive = folder + ".zip";
        MakeZip(archive, {{"Rules.mdb", FileBytes(file), 0, true}});

        // A new engine for each case, since the row counts and log lines below would otherwise
        // include what an earlier case imported.
        EngineFixture env;
        const QStringList before = RulesSnapshot(env.databaseFile());
        DialogAnswerer boxes;
        boxes.openFile(archive);
        // A refused case is one row over its bound, so rows - 1 is the bound in the message: 10001
        // rows give "at most 10000".
        if (!c.taken)
            boxes.messageBox(vbOK).titled("Import Failed").containing(
                QStringLiteral("It holds %1 %2; an import takes at most %3.").arg(c.rows).arg(QLatin1String(c.rowsAre)).arg(c.rows - 1));
        env.engine().ImportRules();
        boxes.verify();
        // The open-file dialog always counts as one; a refusal adds its message box.
        EXPECT_EQ(boxes.asked().size(), c.taken ? 1 : 2);
        const QStringList after = RulesSnapshot(env.databaseFile());
        if (!c.taken) {
            EXPECT_EQ(after, before);
            continue;
        }
        // Only the table of the case is filled, so the other count stays at the single starting
        // row.
        const int rules = table == "Rules" ? c.rows : 1;
        const int actions = table == "RuleActions" ? c.rows : 1;
        // The snapshot has one entry for a rule, however many actions it has, so the case with
        // 100000 actions adds just one.
        EXPECT_EQ(after.size(), before.size() + rules);
        // One group is created even when the archive holds 10000, because only the group that an
        // imported rule belongs to is brought over.
        EXPECT_TRUE(env.log.lines().contains(
            QStringLiteral("OstHelper->ImportRules: %1 rules imported with %2 actions, 0 already present, 1 groups created")
                .arg(rules)
                .arg(actions)))
            << env.log.lines().filter("ImportRules").join('\n').toStdString();
    }
}

TEST_F(RulesExportImport, AnArchiveOfAnOlderVersionIsUpgradedBeforeTheMerge)
{
    // A version-1.0 file: the rule's one action in the Rules table, no other tables.
    const QString old = shared.filePath("old/Rules.mdb");
    QDir().mkpath(shared.filePath("old"));
    ASSERT_TRUE(Jet::Connection::CreateDatabase(old));
    {
        Jet::Connection c;
        ASSERT_TRUE(c.Open(old));
        // Execute returns the number of rows affected, or a negative number on failure. Creating a
        // table therefore only has to give 0 or more, while the insert below must give exactly 1.
        ASSERT_GE(c.Execute("CREATE TABLE Rules (ID COUNTER PRIMARY KEY, RuleName TEXT(255), FromEmail TEXT(255), "
                            "ToEmail TEXT(255), SubjectContains TEXT, BodyContains TEXT, StopProcessing BIT, "
                            "IncomingRule BIT, TargetFolder TEXT, Copy BIT, MarkAsRead BIT)"),
                  0)
            << Err::Description().toStdString();
        ASSERT_EQ(c.Execute("INSERT INTO Rules (RuleName, FromEmail, ToEmail, SubjectContains, BodyContains, "
                            "StopProcessing, IncomingRule, TargetFolder, Copy, MarkAsRead) VALUES ('old one', "
                            "'old@example.com', '', '', '', TRUE, TRUE, '\\\\Personal Folders\\Old', TRUE, FALSE)"),
                  1);
    }
    const QString archive = shared.filePath("old.zip");
    QString error;
    ASSERT_TRUE(RulesArchive::WriteArchive(old, archive, &error)) << error.toStdString();

    EngineFixture env;
    // No answer is set up, as a successful import called with a path shows no box.
    DialogAnswerer boxes;
    EXPECT_EQ(env.engine().ImportRulesFromFile(archive), 1);
    // The new profile starts without rules, so the first ID in the table is that of the imported
    // one.
    const RULE r = env.engine().RulesDatabase()->GetRule(
        env.engine().RulesDatabase()->GetRS("SELECT ID FROM Rules")->Value(0).toInt());
    EXPECT_EQ(r.name, "old one");
    EXPECT_EQ(r.fromEmail, "old@example.com");
    // The old table has no Enabled column, so this value comes from the upgrade: a rule from
    // before the column existed must stay active.
    EXPECT_TRUE(r.enabled);
    // The upgrade turns the TargetFolder, Copy and MarkAsRead columns of the old rule row into one
    // action. The count is fatal because the lines below index slot 0.
    ASSERT_EQ(r.action.ActionCount, 1);
    EXPECT_EQ(r.action.TargetFolder[0], "\\\\Personal Folders\\Old");
    EXPECT_TRUE(r.action.Copy[0]);
}

}  // namespace
