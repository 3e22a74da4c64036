// The thirteen tables of a new file, and the upgrade of files written by older versions.
#include "store/RulesDatabaseFixture_test.h"

#include <QDateTime>

#include "platform/win/Clock.h"

namespace {

using Jet::DataType;

// One column as the catalog reports it once the file exists, which can differ from what the
// builder passed: a Text column built with size 0 is expected back with size 255.
struct ExpectedColumn
{
    QString name;
    DataType type;
    // For types other than Text the 0 is a filler, since the comparison looks at the size of Text
    // columns alone.
    int32_t size;  // text only
    bool nullable;
    bool autoIncrement;
    QVariant defaultValue;  // invalid: the column's zero value
};

// Indexes have no place here, so a change to a builder's index list does not show up in a
// comparison with this type; the token indexes have a test of their own.
struct ExpectedTable
{
    QString name;
    QList<ExpectedColumn> columns;
    QString keyName;  // empty: no key
    QString keyColumn;
};

// Shared by the tables whose ID the engine numbers. Version writes out its own ID column, because
// its builder makes that one a plain integer.
const ExpectedColumn kId{"ID", DataType::Integer, 0, false, true, {}};

// The order of the tables is free, as their names are sorted before they are compared, but the
// columns of each table must stand in the builder's order because they are matched by position. A
// table or column added to the schema has to be added here as well.
QList<ExpectedTable> ThirteenTables()
{
    // The four corpus tables have one shape and differ in name alone, just as one builder makes
    // them all.
    auto corpus = [](const QString& name) {
        return ExpectedTable{name,
                             {kId, {"Token", DataType::Text, 255, false, false, {}}, {"Count", DataType::Integer, 0, false, false, {}}},
                             "PK_ID",
                             "ID"};
    };
    // Text columns that the builders declare with size 0, such as SubjectContains or TargetFolder,
    // are listed with 255, while explicit sizes such as the 1 of ChangeImportanceTo stay as they
    // are. ProcessAfter and Criteria are the nullable ones, being optional without a default;
    // Enabled is optional with a default and therefore not nullable.
    return {
        {"Rules",
         {kId,
          {"RuleName", DataType::Text, 255, false, false, {}},
          {"Priority", DataType::Integer, 0, false, false, {}},
          {"FromEmail", DataType::Text, 255, false, false, {}},
          {"ToEmail", DataType::Text, 255, false, false, {}},
          {"SubjectContains", DataType::Text, 255, false, false, {}},
          {"BodyContains", DataType::Text, 255, false, false, {}},
          {"StopProcessing", DataType::Boolean, 0, false, false, {}},
          {"IncomingRule", DataType::Boolean, 0, false, false, {}},
          {"GroupID", DataType::Integer, 0, false, false, {}},
          {"ProcessAfter", DataType::Date, 0, true, false, {}},
          {"Enabled", DataType::Boolean, 0, false, false, true}},
         "PK_ID",
         "ID"},
        {"Spam Senders", {{"EmailAddress", DataType::Text, 255, false, false, {}}}, "PK_Name", "EmailAddress"},
        {"RuleActions",
         {kId,
          {"RuleID", DataType::Integer, 0, false, false, {}},
          {"Copy", DataType::Boolean, 0, false, false, {}},
          {"TargetFolder", DataType::Text, 255, false, false, {}},
          {"Delete", DataType::Boolean, 0, false, false, {}},
          {"MarkAsRead", DataType::Boolean, 0, false, false, {}},
          {"ChangeImportanceTo", DataType::Text, 1, false, false, {}},
          {"ForwardTo", DataType::Text, 255, false, false, {}},
          {"AutoReply", DataType::Text, 255, false, false, {}}},
         "PK_ID",
         "ID"},
        {"Actions",
         {kId,
          {"RuleID", DataType::Integer, 0, false, false, {}},
          {"Action", DataType::Integer, 0, false, false, {}},
          {"Target", DataType::Text, 255, false, false, {}}},
         "PK_ID",
         "ID"},
        {"Groups",
         {kId, {"Name", DataType::Text, 255, false, false, {}}, {"Description", DataType::Text, 255, false, false, {}}},
         "PK_ID",
         "ID"},
        {"Group Members",
         {kId,
          {"GroupID", DataType::Integer, 0, false, false, {}},
          {"RuleID", DataType::Integer, 0, false, false, {}},
          {"RuleActionID", DataType::Integer, 0, false, false, {}}},
         "PK_ID",
         "ID"},
        {"Options",
         {kId,
          {"Section", DataType::Text, 255, false, false, {}},
          {"Name", DataType::Text, 255, false, false, {}},
          {"Value", DataType::Memo, 0, false, false, {}}},
         "PK_ID",
         "ID"},
        {"Spam Headers",
         {{"Header", DataType::Text, 255, false, false, {}}, {"Criteria", DataType::Text, 255, true, false, {}}},
         "PK_Header",
         "Header"},
        corpus("Good_Corpus"),
        corpus("Bad_Corpus"),
        corpus("Good_Headers"),
        corpus("Bad_Headers"),
        {"Version",
         {{"ID", DataType::Integer, 0, false, false, {}},
          {"Version", DataType::Double, 0, false, false, {}},
          {"Last Update", DataType::Date, 0, false, false, {}}},
         {},
         {}},
    };
}

// Everything the catalog tells about a file, as text, to compare two states of it.
QString SchemaSnapshot(Jet::Connection& connection)
{
    Jet::Catalog cat;
    cat.SetActiveConnection(connection);
    QStringList out;
    QStringList names = cat.TableNames();
    // Sorting makes the text independent of the order in which the catalog hands out its tables,
    // so that two snapshots differ only when the schema does.
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : names) {
        // Dereferenced unchecked because the name has just come from this same catalog.
        const Jet::Table t = *cat.FindTable(name);
        out << "table " + name;
        // Columns are left in catalog order on purpose: a column that was dropped and added again
        // would move, and the snapshots would differ.
        for (const Jet::Column& c : t.Columns())
            out << QString("  %1 %2 %3 %4 %5 %6")
                       .arg(c.Name)
                       .arg(int(c.Type))
                       .arg(c.DefinedSize)
                       .arg(c.Nullable)
                       .arg(c.AutoIncrement)
                       .arg(c.Default.toString());
        for (const Jet::Key& k : t.Keys())
            out << "  key " + k.Name + " " + k.Columns.join(",");
        // Indexes belong in the text too, since opening a file adds missing ones even when no
        // upgrade runs.
        for (const Jet::Index& i : t.Indexes())
            out << "  index " + i.Name + " " + i.Columns.join(",");
    }
    return out.join('\n');
}

// Runs the database class against new files and against files put together by hand. The old tables
// are built straight from Jet objects and not through the class's own builders, so a mistake in a
// builder cannot slip into both sides of a comparison.
class Schema : public RulesDatabaseTest
{
protected:
    void SetUp() override
    {
        RulesDatabaseTest::SetUp();
        // The upgrade stamps Last Update with the current time. A fixed clock lets a test compare
        // that stamp with an exact value.
        Win::SetClockSource([] { return QDateTime(QDate(2026, 2, 3), QTime(14, 5, 6)); });
    }
    void TearDown() override
    {
        // The clock source is set outside this object and would outlive it, so it is put back
        // here; otherwise later tests would run with the fixed time.
        Win::ResetClockSource();
        RulesDatabaseTest::TearDown();
    }

    // A file as an older version left it: the tables given, built by hand, and rows inserted.
    void BuildFile(const QList<Jet::Table>& tables, const QStringList& statements)
    {
        // A failed ASSERT in this helper ends the helper and marks the test as failed, but control
        // then goes on in the test body that called it.
        Jet::Catalog cat;
        ASSERT_TRUE(cat.Create(dbPath)) << Err::Description().toStdString();
        for (Jet::Table t : tables)
            ASSERT_TRUE(cat.AppendTable(t)) << t.Name().toStdString() << ": " << Err::Description().toStdString();
        // The catalog lets go of the file before a separate connection opens it for the rows. That
        // connection is local as well, so it is gone before the test opens the file through the
        // database class.
        cat.Close();
        Jet::Connection c;
        ASSERT_TRUE(c.Open(dbPath));
        for (const QString& sql : statements)
            exec(c, sql);
    }

    // The caller's column list must include ID unless idKey is false, because the key is laid over
    // that column. No indexes are made, which leaves them for the opening to add.
    static Jet::Table Table(const QString& name, const QList<Jet::Column>& columns, bool idKey = true)
    {
        Jet::Table t(name);
        for (const Jet::Column& c : columns)
            t.AppendColumn(c);
        if (idKey)
            t.AppendKey("PK_ID", Jet::KeyType::Primary, "ID");
        return t;
    }

    // Matches the builders' own ID column. Rows may leave the ID out and be numbered, or give one
    // explicitly, as the tests do when they need known identifiers.
    static Jet::Column AutoId()
    {
        Jet::Column c("ID", DataType::Integer);
        c.AutoIncrement = true;
        return c;
    }

    // The Rules table of a version-1.0 file: the rule's one action in its own columns, no
    // priority, group or enabled state.
    static Jet::Table RulesV10()
    {
        // TargetFolder, Copy and MarkAsRead are the columns that the conversion carries over into
        // RuleActions and then removes from Rules.
        return Table("Rules", {AutoId(),
                               {"RuleName", DataType::Text, 255},
                               {"FromEmail", DataType::Text, 255},
                               {"ToEmail", DataType::Text, 255},
                               {"SubjectContains", DataType::Text},
                               {"BodyContains", DataType::Text},
                               {"StopProcessing", DataType::Boolean},
                               {"IncomingRule", DataType::Boolean},
                               {"TargetFolder", DataType::Text},
                               {"Copy", DataType::Boolean},
                               {"MarkAsRead", DataType::Boolean}});
    }

    // The Rules table of versions 1.87 on, as a current file has it, without the indexes.
    static Jet::Table RulesCurrent()
    {
        // Nullable and Default are set on named objects because the brace lists below give no more
        // than name, type and size.
        Jet::Column processAfter("ProcessAfter", DataType::Date);
        processAfter.Nullable = true;
        Jet::Column enabled("Enabled", DataType::Boolean);
        enabled.Default = true;
        // Twelve columns, the same number that the upgrade test expects in Rules after each of its
        // cases. If the builder gains a column, this table, ThirteenTables and that count change
        // together.
        return Table("Rules", {AutoId(),
                               {"RuleName", DataType::Text, 255},
                               {"Priority", DataType::Integer},
                               {"FromEmail", DataType::Text, 255},
                               {"ToEmail", DataType::Text, 255},
                               {"SubjectContains", DataType::Text},
                               {"BodyContains", DataType::Text},
                               {"StopProcessing", DataType::Boolean},
                               {"IncomingRule", DataType::Boolean},
                               {"GroupID", DataType::Integer},
                               processAfter,
                               enabled});
    }

    // Has no ID column; the address itself is the key, so the same address cannot be stored twice.
    // That is why it does not go through Table().
    static Jet::Table SpamSenders()
    {
        Jet::Table t("Spam Senders");
        t.AppendColumn(Jet::Column("EmailAddress", DataType::Text, 255));
        t.AppendKey("PK_Name", Jet::KeyType::Primary, "EmailAddress");
        return t;
    }

    // Without a key and with an ID that is not numbered by the engine, so the statements that fill
    // it have to name the ID themselves.
    static Jet::Table Version()
    {
        return Table("Version", {{"ID", DataType::Integer}, {"Version", DataType::Double}, {"Last Update", DataType::Date}},
                     false);
    }

    // Reads a whole result into memory, one inner list per row with the values in the order of the
    // SELECT list. Tests can then compare it with a literal in one step; the queries need an ORDER
    // BY when more than one row is expected.
    QList<QList<QVariant>> rows(classRulesDatabase& db, const QString& sql)
    {
        QList<QList<QVariant>> out;
        Jet::RecordsetPtr rs = db.GetRS(sql);
        // A query that yields no recordset gives an empty list, the same as one that finds no
        // rows. Comparing with expected rows therefore fails in both cases.
        if (!rs)
            return out;
        for (; !rs->Eof(); rs->MoveNext()) {
            QList<QVariant> row;
            for (int i = 0; i < rs->FieldCount(); ++i)
                row.append(rs->Value(i));
            out.append(row);
        }
        return out;
    }
};

TEST_F(Schema, NewFileHoldsTheThirteenTablesAndVersion19)
{
    classRulesDatabase db;
    // With true the file is created. The other tests leave the argument out when they open a file
    // that already exists.
    ASSERT_TRUE(db.OpenDatabase(dbPath, true));

    Jet::Catalog cat;
    // The catalog reads through the database's own connection, so it sees the file just as the
    // object under test left it.
    ASSERT_TRUE(cat.SetActiveConnection(*db.Connection()));
    QStringList expectedNames;
    for (const ExpectedTable& table : ThirteenTables()) {
        SCOPED_TRACE(table.name.toStdString());
        expectedNames << table.name;
        std::optional<Jet::Table> t = cat.FindTable(table.name);
        ASSERT_TRUE(t.has_value());
        const QList<Jet::Column> columns = t->Columns();
        // Must be an ASSERT: the loop below uses the index of an actual column to reach into the
        // expected list, which would run past its end if the table had extra columns.
        ASSERT_EQ(columns.size(), table.columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            const Jet::Column& got = columns[i];
            const ExpectedColumn& want = table.columns[i];
            SCOPED_TRACE(want.name.toStdString());
            EXPECT_EQ(got.Name, want.name) << "columns in the builder's order";
            EXPECT_EQ(got.Type, want.type);
            if (want.type == DataType::Text) {
                EXPECT_EQ(got.DefinedSize, want.size);
            }
            EXPECT_EQ(got.Nullable, want.nullable);
            EXPECT_EQ(got.AutoIncrement, want.autoIncrement);
            // Checked where a default is expected, and then as a boolean, because Enabled is the
            // single column with one. A default of another type would need a comparison of its
            // own.
            if (want.defaultValue.isValid()) {
                EXPECT_EQ(got.Default.toBool(), want.defaultValue.toBool());
            }
        }
        const QList<Jet::Key> keys = t->Keys();
        if (table.keyName.isEmpty()) {
            EXPECT_TRUE(keys.isEmpty());
        } else {
            ASSERT_EQ(keys.size(), 1);
            EXPECT_EQ(keys[0].Name, table.keyName);
            EXPECT_EQ(keys[0].Type, Jet::KeyType::Primary);
            EXPECT_EQ(keys[0].Columns, QStringList{table.keyColumn});
        }
    }
    QStringList names = cat.TableNames();
    names.sort(Qt::CaseInsensitive);
    expectedNames.sort(Qt::CaseInsensitive);
    // The loop above shows that each expected table exists; comparing the full lists also shows
    // that there is no table beyond them.
    EXPECT_EQ(names, expectedNames);
    // Drops any error that the catalog reads may have left pending, so that it is not taken for a
    // failure of the database calls that follow.
    Err::Clear();

    const auto version = rows(db, "SELECT ID, Version, [Last Update] FROM Version");
    ASSERT_EQ(version.size(), 1);
    EXPECT_EQ(version[0][0].toInt(), 1);
    EXPECT_DOUBLE_EQ(version[0][1].toDouble(), 1.9);
    // This is the time set in SetUp, which shows that the stamp comes from the replaceable clock.
    EXPECT_EQ(version[0][2].toDateTime(), QDateTime(QDate(2026, 2, 3), QTime(14, 5, 6)));

    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("RulesDatabase->CreateDatabase: Creating new database"));
    // A new file takes the same road as an old one: it starts out as version 1 and is then
    // upgraded, so the upgrade messages are expected here too.
    EXPECT_TRUE(lines.contains("RulesDatabase->UpgradeDatabase: Upgrading from v1 to v1.9"));
    EXPECT_TRUE(lines.contains("RulesDatabase->CorpusTable: Building Bad_Headers table"));
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
    EXPECT_EQ(splash, (QStringList{"Upgrading database from v1 to v1.9...", "Database upgrade complete.",
                                   "Validating rule priorities..."}));

    // Defaults: an insert that leaves columns out stores empty texts, false and an enabled rule.
    db.RunCommand("INSERT INTO Rules (RuleName) VALUES ('r')");
    const auto rule = rows(db, "SELECT Enabled, FromEmail, StopProcessing, ProcessAfter FROM Rules");
    ASSERT_EQ(rule.size(), 1);
    EXPECT_TRUE(rule[0][0].toBool());
    EXPECT_EQ(rule[0][1].toString(), "");
    // The comparison before this one cannot tell an empty text from a null, since toString() gives
    // an empty string for both. This line makes the difference.
    EXPECT_FALSE(rule[0][1].isNull());
    EXPECT_FALSE(rule[0][2].toBool());
    // ProcessAfter is nullable and has no default, so leaving it out stores a null, unlike the
    // plain columns above.
    EXPECT_TRUE(rule[0][3].isNull());
}

TEST_F(Schema, OpeningAgainChangesNothing)
{
    // Declared outside the block so that the values outlive the first database object, which is
    // destroyed before the file is opened again.
    QString before;
    QList<QList<QVariant>> versionBefore;
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
        before = SchemaSnapshot(*db.Connection());
        versionBefore = rows(db, "SELECT * FROM Version");
    }
    // With the clock moved on by almost a year, a second upgrade stamp would change Last Update
    // and show in the comparison of the Version rows.
    Win::SetClockSource([] { return QDateTime(QDate(2027, 1, 1), QTime(1, 1, 1)); });
    // Splash texts and log lines of the first opening are dropped, so the checks below see the
    // second one alone.
    splash.clear();
    clearLog();
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath));
    EXPECT_EQ(SchemaSnapshot(*db.Connection()), before);
    EXPECT_EQ(rows(db, "SELECT * FROM Version"), versionBefore) << "not upgraded again";
    EXPECT_EQ(splash, QStringList{"Validating rule priorities..."});
    EXPECT_TRUE(errorLines().isEmpty());
}

TEST_F(Schema, Version10FileIsUpgradedWithItsActions)
{
    // The first two rows leave the ID out and are numbered 1 and 2; the third names 3. In the SQL
    // a doubled quote stands for one, so the folder of the third rule is stored as O'Brien's and
    // must come through the conversion with its quotes intact.
    BuildFile({RulesV10(), SpamSenders()},
              {"INSERT INTO Rules (RuleName, FromEmail, ToEmail, SubjectContains, BodyContains, StopProcessing, "
               "IncomingRule, TargetFolder, Copy, MarkAsRead) VALUES ('one', 'a@b.c', '', 'x', '', FALSE, TRUE, "
               "'\\\\Personal Folders\\One', FALSE, TRUE)",
               "INSERT INTO Rules (RuleName, FromEmail, ToEmail, SubjectContains, BodyContains, StopProcessing, "
               "IncomingRule, TargetFolder, Copy, MarkAsRead) VALUES ('two', '', 'me@b.c', '', '', TRUE, FALSE, "
               "'', FALSE, FALSE)",
               "INSERT INTO Rules (ID, RuleName, FromEmail, ToEmail, SubjectContains, BodyContains, StopProcessing, "
               "IncomingRule, TargetFolder, Copy, MarkAsRead) VALUES (3, 'three', '@d.e', '', '', '', FALSE, TRUE, "
               "'\\\\Personal Folders\\O''Brien''s', TRUE, FALSE)",
               "INSERT INTO [Spam Senders] (EmailAddress) VALUES ('spam@x.y')"});

    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath));

    Jet::Catalog cat;
    cat.SetActiveConnection(*db.Connection());
    const Jet::Table rules = *cat.FindTable("Rules");
    EXPECT_FALSE(rules.ColumnExists("TargetFolder"));
    EXPECT_FALSE(rules.ColumnExists("Copy"));
    EXPECT_FALSE(rules.ColumnExists("MarkAsRead"));
    // The file began with two tables, so the upgrade has added the other eleven.
    EXPECT_EQ(cat.TableNames().size(), 13);
    Err::Clear();

    // Version 1.0 had no priorities. The rules get 1, 2 and 3 in the order of their IDs, start out
    // enabled and belong to group 0.
    EXPECT_EQ(rows(db, "SELECT ID, RuleName, Priority, Enabled, GroupID FROM Rules ORDER BY ID"),
              (QList<QList<QVariant>>{{1, "one", 1, true, 0}, {2, "two", 2, true, 0}, {3, "three", 3, true, 0}}));
    // Each rule gets one action row, even rule two, which has no folder and no flag set. What
    // version 1.0 could not express comes out as false or as empty text. Delete stands in brackets
    // because it is an SQL keyword.
    EXPECT_EQ(rows(db, "SELECT RuleID, Copy, TargetFolder, [Delete], MarkAsRead, ChangeImportanceTo, ForwardTo, "
                       "AutoReply FROM RuleActions ORDER BY RuleID"),
              (QList<QList<QVariant>>{{1, false, "\\\\Personal Folders\\One", false, true, "", "", ""},
                                      {2, false, "", false, false, "", "", ""},
                                      {3, true, "\\\\Personal Folders\\O'Brien's", false, false, "", "", ""}}));
    EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 1.9);
    EXPECT_EQ(scalar(db, "SELECT EmailAddress FROM [Spam Senders]").toString(), "spam@x.y");

    // The rules read back whole through the storage.
    const RULE three = db.GetRule(3);
    EXPECT_EQ(three.fromEmail, "@d.e");
    EXPECT_EQ(three.action.ActionCount, 1);
    EXPECT_TRUE(three.action.Copy[0]);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

// The upgrade does not create Spam Senders when a 1.0 file lacks it. The result is 12 tables
// instead of 13, and the file still counts as version 1.9.
TEST_F(Schema, Version10FileWithoutSpamSendersStillLacksIt)
{
    BuildFile({RulesV10()}, {});
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath));
    Jet::Catalog cat;
    cat.SetActiveConnection(*db.Connection());
    EXPECT_FALSE(cat.TableExists("Spam Senders"));
    EXPECT_EQ(cat.TableNames().size(), 12);
    EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 1.9);
}

// The upgrade keeps an existing column whatever its type, so RuleID stays a text of one character.
// Rule 5 would fit into it but rule 12 would not, which lets the conversion fail on one rule after
// another may already have been written; the row count of 0 shows that such a row is taken back.
TEST_F(Schema, FailedConversionChangesNothingAndIsTriedAgain)
{
    // A RuleActions table whose RuleID cannot hold the rule identifiers makes the conversion fail.
    BuildFile({RulesV10(), SpamSenders(), Table("RuleActions", {AutoId(), {"RuleID", DataType::Text, 1}})},
              {"INSERT INTO Rules (ID, RuleName, TargetFolder, Copy, MarkAsRead) VALUES (5, 'a', '\\\\S\\A', TRUE, FALSE)",
               "INSERT INTO Rules (ID, RuleName, TargetFolder, Copy, MarkAsRead) VALUES (12, 'b', '\\\\S\\B', FALSE, TRUE)"});
    {
        classRulesDatabase db;
        // The opening itself succeeds although the conversion fails, so the rules remain usable.
        ASSERT_TRUE(db.OpenDatabase(dbPath));
        Jet::Catalog cat;
        cat.SetActiveConnection(*db.Connection());
        const Jet::Table rules = *cat.FindTable("Rules");
        // The three old columns must survive a failed conversion, as they still hold the sole copy
        // of the rules' actions.
        EXPECT_TRUE(rules.ColumnExists("TargetFolder"));
        EXPECT_TRUE(rules.ColumnExists("Copy"));
        EXPECT_TRUE(rules.ColumnExists("MarkAsRead"));
        EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM RuleActions").toInt(), 0) << "no row of a failed conversion stays";
        EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 1.0) << "not stamped, so the next opening tries again";
        EXPECT_FALSE(errorLines().filter("RulesDatabase->ConvertActionsToRuleActions").isEmpty());
        Err::Clear();

        // Mend the table by hand; the next opening converts.
        db.RunCommand("DROP TABLE RuleActions");
    }
    // With RuleActions gone, the builder makes it anew with an integer RuleID, and both 5 and 12
    // can be stored.
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath));
    EXPECT_EQ(rows(db, "SELECT RuleID, TargetFolder, Copy, MarkAsRead FROM RuleActions ORDER BY RuleID"),
              (QList<QList<QVariant>>{{5, "\\\\S\\A", true, false}, {12, "\\\\S\\B", false, true}}));
    EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 1.9);
}

// Files of later versions, and current files that lost their version row.
TEST_F(Schema, UpgradeChangesOnlyWhatIsMissing)
{
    struct Case
    {
        // Shown by SCOPED_TRACE when a check fails, to tell which case it was.
        const char* what;
        QList<Jet::Table> tables;
        QStringList statements;
        // After opening: the rules' (priority, enabled) by ID, and the Version rows' IDs.
        QList<QList<QVariant>> rules;
        // Each ID sits in a list of its own because rows() returns one list per row: {{1}, {2}}
        // means two rows of one column.
        QList<QList<QVariant>> versionIds;
    };
    Jet::Table rules186 = RulesCurrent();
    // %1 is the ID, %2 the priority and %3 the word TRUE or FALSE. Each arg() call fills the
    // lowest marker left, so the order of the calls matters.
    const QString insert = "INSERT INTO Rules (ID, RuleName, Priority, Enabled) VALUES (%1, 'r', %2, %3)";
    // For a Rules table that has no Enabled column yet, where naming it would make the insert
    // fail.
    const QString insertOld = "INSERT INTO Rules (ID, RuleName, Priority) VALUES (%1, 'r', %2)";
    // Has three columns; opening the file must add the other nine to reach the twelve checked
    // below.
    Jet::Table withoutEnabled = Table("Rules", {AutoId(), {"RuleName", DataType::Text, 255}, {"Priority", DataType::Integer}});

    // The line runs between 1.86 and 1.87: up to 1.86 the upgrade enables all rules, even one
    // stored as FALSE, and from 1.87 on it leaves the state alone. Priorities such as 20 and 10
    // run against the ID order and are not consecutive, so any renumbering would show. In the last
    // two cases row 1 of Version is missing, and the rules must still not be treated like those of
    // a 1.0 file.
    const Case cases[] = {
        {"1.86 without the enabled state: every rule enabled, order kept",
         {withoutEnabled, SpamSenders(), Version()},
         {insertOld.arg(1).arg(20), insertOld.arg(2).arg(10), "INSERT INTO Version (ID, Version) VALUES (1, 1.86)"},
         {{1, 20, true}, {2, 10, true}},
         {{1}}},
        {"1.86 that has the enabled state: every rule enabled all the same",
         {RulesCurrent(), SpamSenders(), Version()},
         {insert.arg(1).arg(20).arg("FALSE"), insert.arg(2).arg(10).arg("TRUE"),
          "INSERT INTO Version (ID, Version) VALUES (1, 1.86)"},
         {{1, 20, true}, {2, 10, true}},
         {{1}}},
        {"1.87 keeps disabled rules",
         {RulesCurrent(), SpamSenders(), Version()},
         {insert.arg(1).arg(20).arg("FALSE"), insert.arg(2).arg(10).arg("TRUE"),
          "INSERT INTO Version (ID, Version) VALUES (1, 1.87)"},
         {{1, 20, false}, {2, 10, true}},
         {{1}}},
        {"1.88 keeps disabled rules",
         {RulesCurrent(), SpamSenders(), Version()},
         {insert.arg(7).arg(1).arg("FALSE"), "INSERT INTO Version (ID, Version) VALUES (1, 1.88)"},
         {{7, 1, false}},
         {{1}}},
        {"a current file whose version row was lost keeps order and disabled rules",
         {RulesCurrent(), SpamSenders(), Version()},
         {insert.arg(1).arg(30).arg("FALSE"), insert.arg(2).arg(10).arg("TRUE"), insert.arg(3).arg(20).arg("FALSE")},
         {{1, 30, false}, {2, 10, true}, {3, 20, false}},
         {{1}}},
        {"a version table with another row gains row 1 beside it",
         {RulesCurrent(), SpamSenders(), Version()},
         {insert.arg(1).arg(5).arg("FALSE"), "INSERT INTO Version (ID, Version) VALUES (2, 1.9)"},
         {{1, 5, false}},
         {{1}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one path, so the file of the case before has to go before the next is
        // built.
        QFile::remove(dbPath);
        BuildFile(c.tables, c.statements);
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dbPath));
        EXPECT_EQ(rows(db, "SELECT ID, Priority, Enabled FROM Rules ORDER BY ID"), c.rules);
        EXPECT_EQ(rows(db, "SELECT ID FROM Version ORDER BY ID"), c.versionIds);
        EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 1.9);
        Jet::Catalog cat;
        cat.SetActiveConnection(*db.Connection());
        // Each case starts with three tables, and the upgrade supplies the other ten.
        EXPECT_EQ(cat.TableNames().size(), 13);
        EXPECT_EQ(cat.FindTable("Rules")->Columns().size(), 12);
        Err::Clear();
    }
    // No case clears the log, so one check after the loop covers them all.
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

TEST_F(Schema, CurrentVersionIsNotUpgraded)
{
    // Lacks even Spam Senders and the corpus tables, so a builder run by mistake would raise the
    // table count above 2.
    BuildFile({RulesCurrent(), Version()}, {"INSERT INTO Version (ID, Version) VALUES (1, 1.9)"});
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath));
    Jet::Catalog cat;
    cat.SetActiveConnection(*db.Connection());
    EXPECT_EQ(cat.TableNames().size(), 2) << "a file at 1.9 gets no tables added";
    EXPECT_TRUE(splash.filter("Upgrading").isEmpty());
}

// The spam filter saves its training token by token: every corpus table is indexed by Token, in
// a new file and, from the next open on, in a file made before the index existed.
TEST_F(Schema, CorpusTablesAreIndexedByToken)
{
    const QStringList corpora{"Good_Corpus", "Bad_Corpus", "Good_Headers", "Bad_Headers"};
    // Builds a new catalog on each call, so that it reports the indexes as they are after the DROP
    // statements. The tables must exist, because the lookup is dereferenced unchecked.
    auto tokenIndexes = [&](classRulesDatabase& db) {
        Jet::Catalog cat;
        cat.SetActiveConnection(*db.Connection());
        QStringList found;
        for (const QString& name : corpora)
            for (const Jet::Index& i : cat.FindTable(name)->Indexes())
                found << name + ": " + i.Name + " " + i.Columns.join(',');
        return found;
    };
    // The names are the table name followed by _Token, as CorpusTokenIndex forms them. One entry
    // per table also means that the primary key is not listed among the indexes.
    const QStringList expected{"Good_Corpus: Good_Corpus_Token Token", "Bad_Corpus: Bad_Corpus_Token Token",
                               "Good_Headers: Good_Headers_Token Token", "Bad_Headers: Bad_Headers_Token Token"};
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
        EXPECT_EQ(tokenIndexes(db), expected);
        // Dropping the indexes gives the state of a file made before they existed, yet its version
        // row stays at 1.9. The next opening therefore has to restore them without an upgrade.
        for (const QString& name : corpora)
            exec(*db.Connection(), "DROP INDEX [" + name + "_Token]");
        EXPECT_TRUE(tokenIndexes(db).isEmpty());
    }
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath));
    // The restored indexes must have the same names as those of a new file; otherwise the check
    // for an existing one would miss them and a file could end up with two alike.
    EXPECT_EQ(tokenIndexes(db), expected);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

TEST_F(Schema, CompletingATableKeepsWhatIsThere)
{
    // Options lacks its last column; Groups has a column of the right name but another type.
    BuildFile({RulesCurrent(), SpamSenders(),
               Table("Options", {AutoId(), {"Section", DataType::Text, 255}, {"Name", DataType::Text, 255}}),
               Table("Groups", {AutoId(), {"Name", DataType::Integer}, {"Extra", DataType::Text, 10}})},
              {});
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(dbPath));
    Jet::Catalog cat;
    cat.SetActiveConnection(*db.Connection());
    QStringList optionColumns;
    for (const Jet::Column& c : cat.FindTable("Options")->Columns())
        optionColumns << c.Name;
    // The missing column is appended after the existing ones, which here happens to give the order
    // of a new table.
    EXPECT_EQ(optionColumns, (QStringList{"ID", "Section", "Name", "Value"}));
    const Jet::Table groups = *cat.FindTable("Groups");
    // The builder would make Name a text, but a column that is already there is matched by name
    // alone and keeps its type.
    EXPECT_EQ(groups.FindColumn("Name")->Type, DataType::Integer);
    // Columns unknown to the builder are left in place as well.
    EXPECT_TRUE(groups.ColumnExists("Extra"));
    EXPECT_TRUE(groups.ColumnExists("Description"));
    // The hand-built table already has PK_ID, so the builder finds it by name and does not add a
    // second key.
    EXPECT_EQ(groups.Keys().size(), 1);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

}  // namespace
