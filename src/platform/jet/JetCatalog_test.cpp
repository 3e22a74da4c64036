// Covers Catalog.cpp.
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "testing/TempHome.h"

namespace {

using namespace Jet;

// Gives each test its own database file with a connection and a catalog attached to it, so changes
// go through cat or a Table and are checked with SQL through db. The error state outlives single
// calls, so tests that provoke a failure clear it before going on.
class JetCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears an error left by an earlier test in the same process, which would otherwise upset
        // checks such as Err::Failed().
        Err::Clear();
        path = home.path("catalog.db");
        // The file has to be made first because Open takes only an existing one. A fatal failure
        // here keeps the test body from running.
        ASSERT_TRUE(Connection::CreateDatabase(path)) << Err::Description().toStdString();
        ASSERT_TRUE(db.Open(path));
        ASSERT_TRUE(cat.SetActiveConnection(db));
    }

    // Reads the first column of the first row. A failed query gives -1, which no COUNT(*) can
    // return, so it cannot pass for an empty table.
    int Count(const QString& sql)
    {
        auto rs = db.OpenRecordset(sql);
        return rs ? rs->Value(0).toInt() : -1;
    }

    // Members are destroyed in reverse order, so the catalog and the connection are gone before
    // home.
    TempHome home;
    QString path;
    Connection db;
    Catalog cat;
};

TEST_F(JetCatalogTest, TablesRoundTripWithTypesSizesDefaultsAndKeys)
{
    Table t("Every Type");
    // The table is built in memory first, one column for each type under test; nothing reaches the
    // file until AppendTable.
    Column id("ID", DataType::Integer);
    id.AutoIncrement = true;
    ASSERT_TRUE(t.AppendColumn(id));
    ASSERT_TRUE(t.AppendColumn("Name", DataType::Text, 40));
    ASSERT_TRUE(t.AppendColumn("Body", DataType::Memo));
    ASSERT_TRUE(t.AppendColumn("Small", DataType::SmallInt));
    ASSERT_TRUE(t.AppendColumn("Tiny", DataType::Byte));
    Column flag("Enabled", DataType::Boolean);
    flag.Default = true;
    ASSERT_TRUE(t.AppendColumn(flag));
    ASSERT_TRUE(t.AppendColumn("Ratio", DataType::Double));
    ASSERT_TRUE(t.AppendColumn("Money", DataType::Currency));
    Column when("When", DataType::Date);
    when.Nullable = true;
    ASSERT_TRUE(t.AppendColumn(when));
    // Differs from "Name" in case alone, so it counts as a duplicate and the column list stays at
    // nine.
    EXPECT_FALSE(t.AppendColumn("name", DataType::Text));
    EXPECT_EQ(Err::Number(), ErrObjectOpen);
    Err::Clear();
    ASSERT_TRUE(t.AppendKey("PK_ID", KeyType::Primary, "ID"));
    ASSERT_TRUE(t.AppendIndex(Index{"IX_Name", {"Name"}, false}));
    ASSERT_TRUE(cat.AppendTable(t)) << Err::Description().toStdString();
    // AppendTable ties t to the table in the file, which is why appending it a second time is
    // refused further down.
    EXPECT_TRUE(t.IsBound());

    EXPECT_TRUE(cat.TableExists("every type"));
    // Looked up in another case, yet the name must come back as it was first written.
    auto found = cat.FindTable("EVERY TYPE");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name(), "Every Type");
    const QList<Column> cols = found->Columns();
    ASSERT_EQ(cols.size(), 9);
    // One row per column in the order appended. Where no default was set, text expects an empty
    // string and numbers 0; the auto-increment and the nullable column expect none.
    struct Expect
    {
        const char* name;
        DataType type;
        int size;
        bool nullable;
        bool autoInc;
        QVariant def;
    } expected[] = {
        {"ID", DataType::Integer, 0, false, true, {}},
        {"Name", DataType::Text, 40, false, false, QString("")},
        {"Body", DataType::Memo, 0, false, false, QString("")},
        {"Small", DataType::SmallInt, 0, false, false, 0},
        {"Tiny", DataType::Byte, 0, false, false, 0},
        {"Enabled", DataType::Boolean, 0, false, false, true},
        {"Ratio", DataType::Double, 0, false, false, 0.0},
        {"Money", DataType::Currency, 0, false, false, 0.0},
        {"When", DataType::Date, 0, true, false, {}},
    };
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(cols[i].Name, expected[i].name);
        EXPECT_EQ(cols[i].Type, expected[i].type);
        EXPECT_EQ(cols[i].DefinedSize, expected[i].size);
        EXPECT_EQ(cols[i].Nullable, expected[i].nullable);
        EXPECT_EQ(cols[i].AutoIncrement, expected[i].autoInc);
        EXPECT_EQ(cols[i].Default, expected[i].def);
    }
    const QList<Key> keys = found->Keys();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].Name, "PK_ID");
    EXPECT_EQ(keys[0].Columns, QStringList({"ID"}));
    // Existence tests ignore case, and a negative answer leaves the error state alone, whereas
    // FindTable raises an error for an unknown table.
    EXPECT_TRUE(found->KeyExists("pk_id"));
    EXPECT_FALSE(found->KeyExists("PK_Other"));
    EXPECT_FALSE(Err::Failed()) << "an existence test raises nothing";
    ASSERT_EQ(found->Indexes().size(), 1);
    EXPECT_EQ(found->Indexes()[0].Columns, QStringList({"Name"}));

    // Columns left out of an insert take their defaults; sizes and ranges are enforced.
    ASSERT_EQ(db.Execute("INSERT INTO [Every Type] (Name) VALUES ('x')"), 1);
    auto rs = db.OpenRecordset("SELECT * FROM [Every Type]");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value("ID").toInt(), 1);
    EXPECT_EQ(rs->Value("Body").toString(), "");
    EXPECT_EQ(rs->Value("Enabled").toBool(), true);
    EXPECT_TRUE(rs->Value("When").isNull());
    // 41 characters against a defined size of 40, the smallest excess that must fail; the message
    // has to name the column.
    EXPECT_EQ(db.Execute(QStringLiteral("INSERT INTO [Every Type] (Name) VALUES ('%1')").arg(QString(41, u'n'))), -1);
    EXPECT_EQ(Err::Number(), ErrIntegrity);
    EXPECT_TRUE(Err::Description().contains("Name"));
    Err::Clear();
    // 256 is one past the largest value a Byte column takes, 255.
    EXPECT_EQ(db.Execute("INSERT INTO [Every Type] (Name, Tiny) VALUES ('y', 256)"), -1);
    EXPECT_EQ(Err::Number(), ErrIntegrity);
    Err::Clear();

    EXPECT_FALSE(cat.AppendTable(t)) << "a bound table cannot be appended again";
    Err::Clear();
    // Unbound and different only in case, so the refusal comes from the name already being in the
    // file, not from t's state as in the check before.
    Table again("every TYPE");
    again.AppendColumn("X", DataType::Integer);
    EXPECT_FALSE(cat.AppendTable(again));
    EXPECT_EQ(Err::Number(), ErrObjectOpen);
    Err::Clear();
    EXPECT_FALSE(cat.FindTable("Nothing"));
    EXPECT_EQ(Err::Number(), ErrItemNotFound);
    Err::Clear();
}

TEST_F(JetCatalogTest, CompletingATableInTheFileKeepsItsRows)
{
    // A table made without its key and its last columns, as an old file has it.
    Table old("Rules");
    old.AppendColumn("ID", DataType::Integer);
    old.AppendColumn("RuleName", DataType::Text, 255);
    old.AppendColumn("TargetFolder", DataType::Text);
    ASSERT_TRUE(cat.AppendTable(old));
    // The IDs 3 and 5 are distinct, so the primary key added later can be accepted.
    ASSERT_EQ(db.Execute("INSERT INTO Rules (ID, RuleName, TargetFolder) VALUES (3, 'three', 'f')"), 1);
    ASSERT_EQ(db.Execute("INSERT INTO Rules (ID, RuleName, TargetFolder) VALUES (5, 'five', 'g')"), 1);

    auto t = cat.FindTable("Rules");
    ASSERT_TRUE(t);
    // A default is needed to give the two existing rows a value; the count of 2 below shows that
    // they received TRUE.
    Column enabled("Enabled", DataType::Boolean);
    enabled.Default = true;
    ASSERT_TRUE(t->AppendColumn(enabled)) << Err::Description().toStdString();
    ASSERT_TRUE(t->AppendKey("PK_ID", KeyType::Primary, "ID")) << Err::Description().toStdString();
    // The same name is refused as a duplicate. The next attempt uses a new name and another
    // column, so there the existing primary key is what stands in the way.
    EXPECT_FALSE(t->AppendKey("PK_ID", KeyType::Primary, "ID"));
    EXPECT_EQ(Err::Number(), ErrObjectOpen);
    Err::Clear();
    EXPECT_FALSE(t->AppendKey("PK_Other", KeyType::Primary, "RuleName")) << "one primary key per table";
    Err::Clear();
    EXPECT_EQ(t->Columns().last().Name, "Enabled");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Rules WHERE Enabled=TRUE"), 2);
    // Leaves out Enabled, which shows that the default also serves new rows after the key was
    // added.
    ASSERT_EQ(db.Execute("INSERT INTO Rules (ID, RuleName) VALUES (7, 'seven')"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Rules WHERE Enabled=TRUE AND ID=7"), 1);
    EXPECT_EQ(db.Execute("INSERT INTO Rules (ID, RuleName) VALUES (7, 'again')"), -1) << "the new key holds";
    Err::Clear();

    // Deleting by a name in another case must work and keep the rows: 3, 5 and 7 remain, as the
    // repeated 7 was refused.
    ASSERT_TRUE(t->DeleteColumn("targetfolder")) << Err::Description().toStdString();
    EXPECT_FALSE(t->ColumnExists("TargetFolder"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Rules"), 3);
    EXPECT_FALSE(t->DeleteColumn("TargetFolder"));
    EXPECT_EQ(Err::Number(), ErrItemNotFound);
    Err::Clear();
    // The refusal must leave the key in place, which the count of keys at the end confirms.
    EXPECT_FALSE(t->DeleteColumn("ID")) << "a key column cannot be deleted";
    Err::Clear();
    EXPECT_EQ(t->Keys().size(), 1);
}

TEST_F(JetCatalogTest, AKeyTheRowsBreakIsRefusedAndChangesNothing)
{
    Table t("Spam Senders");
    t.AppendColumn("EmailAddress", DataType::Text, 255);
    ASSERT_TRUE(cat.AppendTable(t));
    // Both inserts succeed because no key exists yet. Keys ignore case, so 'a@b' and 'A@B' are
    // duplicates as soon as a primary key is asked for.
    ASSERT_EQ(db.Execute("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('a@b')"), 1);
    ASSERT_EQ(db.Execute("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('A@B')"), 1);
    EXPECT_FALSE(t.AppendKey("PK_Name", KeyType::Primary, "EmailAddress"));
    EXPECT_EQ(Err::Number(), ErrIntegrity);
    Err::Clear();
    // A refused key must not linger in the table object, nor may either row be lost.
    EXPECT_TRUE(t.Keys().isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM [Spam Senders]"), 2);
}

TEST_F(JetCatalogTest, AnAutoIncrementColumnAddedLaterNumbersTheRows)
{
    Table t("Groups");
    t.AppendColumn("Name", DataType::Text);
    ASSERT_TRUE(cat.AppendTable(t));
    ASSERT_EQ(db.Execute("INSERT INTO Groups (Name) VALUES ('a')"), 1);
    ASSERT_EQ(db.Execute("INSERT INTO Groups (Name) VALUES ('b')"), 1);
    // Appended to a table that already holds two rows, which must be numbered 1 and 2 for the next
    // insert to get 3.
    Column id("ID", DataType::Integer);
    id.AutoIncrement = true;
    ASSERT_TRUE(t.AppendColumn(id)) << Err::Description().toStdString();
    // The key is added to the numbered column afterwards; the checks at the end make sure that
    // this step did not cost the column its auto-increment flag.
    ASSERT_TRUE(t.AppendKey("PK_ID", KeyType::Primary, "ID")) << Err::Description().toStdString();
    ASSERT_EQ(db.Execute("INSERT INTO Groups (Name) VALUES ('c')"), 1);
    // Inserting without an ID yields 3, so numbering goes on from the existing rows instead of
    // starting over.
    EXPECT_EQ(db.LastIdentity(), 3);
    auto rs = db.OpenRecordset("SELECT ID, Name FROM Groups ORDER BY ID");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(t.Columns().last().AutoIncrement, true);
    EXPECT_TRUE(t.KeyExists("PK_ID"));
}

TEST_F(JetCatalogTest, ACatalogMadeFileCountsAsHeldUntilTheCatalogLetsGo)
{
    const QString other = home.path("made.db");
    Catalog made;
    // Create takes a connection text as well as a path, and the catalog then holds a connection of
    // its own that the count includes.
    ASSERT_TRUE(made.Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + other + ";"));
    EXPECT_EQ(Connection::OpenConnectionCount(other), 1);
    // Refused both for the catalog that made the file and for a fresh one, since the file's
    // existence decides.
    EXPECT_FALSE(made.Create(other));
    EXPECT_EQ(Err::Number(), ErrFileExists);
    Err::Clear();
    Catalog again;
    EXPECT_FALSE(again.Create(other));
    EXPECT_EQ(Err::Number(), ErrFileExists);
    Err::Clear();
    made.Close();
    EXPECT_EQ(Connection::OpenConnectionCount(other), 0);
    // A missing folder is reported with another number than an existing file, so callers can tell
    // the two apart.
    EXPECT_FALSE(Catalog().Create(home.path("no/such/folder/x.db")));
    EXPECT_EQ(Err::Number(), ErrUnspecified);
    Err::Clear();
}

TEST_F(JetCatalogTest, ASetKeepsItsFieldsWhenAnotherConnectionChangesTheTable)
{
    Table t("Options");
    t.AppendColumn("Section", DataType::Text);
    t.AppendColumn("Name", DataType::Text);
    ASSERT_TRUE(cat.AppendTable(t));
    ASSERT_EQ(db.Execute("INSERT INTO [Options] ([Section], [Name]) VALUES ('s', 'n')"), 1);
    // Opened before the change, so db has already run this exact text against two columns.
    auto before = db.OpenRecordset("SELECT * FROM [Options]");
    ASSERT_TRUE(before);

    // A second connection to the same file makes the change, so db is not the one that runs it.
    Connection other;
    ASSERT_TRUE(other.Open(path));
    Catalog otherCat;
    ASSERT_TRUE(otherCat.SetActiveConnection(other));
    Column value("Value", DataType::Memo);
    value.Default = "v";
    ASSERT_TRUE(otherCat.FindTable("Options")->AppendColumn(value));

    // The same text again: a result shaped by the earlier run would have two fields, while the
    // table now has three. The row stored before the change must show the new column's default.
    auto after = db.OpenRecordset("SELECT * FROM [Options]");
    ASSERT_TRUE(after) << Err::Description().toStdString();
    EXPECT_EQ(after->FieldCount(), 3);
    EXPECT_EQ(after->Value("Value").toString(), "v");
    // The older set keeps the shape it was loaded with, so field positions held by its reader stay
    // valid.
    EXPECT_EQ(before->FieldCount(), 2);
    EXPECT_EQ(before->FieldIndex("Value"), -1);
    EXPECT_EQ(before->Value("Name").toString(), "n");
}

}  // namespace

namespace {

// A table that has gone from the file is reported as missing even while the caller still has an
// error of its own pending: the failure is the change's own, not whatever was pending before.
TEST_F(JetCatalogTest, AMissingTableIsReportedOverACallersPendingError)
{
    Table t("Gone");
    ASSERT_TRUE(t.AppendColumn("A", DataType::Integer));
    ASSERT_TRUE(cat.AppendTable(t)) << Err::Description().toStdString();
    // Bound while the table exists, then the table is dropped by plain SQL, so bound still refers
    // to a table that the file no longer has.
    std::optional<Table> bound = cat.FindTable("Gone");
    ASSERT_TRUE(bound);
    ASSERT_EQ(db.Execute("DROP TABLE Gone"), 0) << Err::Description().toStdString();
    const QString textFolder = home.path("text");
    ASSERT_TRUE(QDir().mkpath(textFolder));
    QFile csv(textFolder + "/rows.csv");
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // A header line and one row matching the dropped table's single column, so the missing table
    // is what makes the bulk load fail.
    csv.write("A\r\n1\r\n");
    csv.close();

    // The lambdas capture by reference, so bound, db and textFolder must outlive the array. The
    // four schema changes expect ErrItemNotFound; the bulk load goes through SQL and expects
    // ErrNoSuchTable.
    const struct
    {
        const char* change;
        std::function<bool()> run;
        int32_t number;
    } cases[] = {
        {"add a column", [&] { return bound->AppendColumn("B", DataType::Integer); }, ErrItemNotFound},
        {"drop a column", [&] { return bound->DeleteColumn("A"); }, ErrItemNotFound},
        {"add a key", [&] { return bound->AppendKey("PK_A", KeyType::Primary, "A"); }, ErrItemNotFound},
        {"add an index", [&] { return bound->AppendIndex(Index{"IX_A", {"A"}, false}); }, ErrItemNotFound},
        {"bulk load",
         [&] {
             // Execute returns -1 on failure, so the comparison turns it into the same false as
             // the other cases.
             return db.Execute("INSERT INTO Gone SELECT * FROM [Text;Database=" + textFolder + ";HDR=YES].[rows.csv]") >= 0;
         },
         ErrNoSuchTable},
    };
    for (const auto& c : cases) {
        // Raised afresh for each case with a number that none of them expects, so a change that
        // left the pending error standing would fail the comparison.
        Err::Raise(Err::FileNotFound, "the caller's own failure");
        EXPECT_FALSE(c.run()) << c.change;
        EXPECT_EQ(Err::Number(), c.number) << c.change << ": " << Err::Description().toStdString();
        Err::Clear();
    }
}

}  // namespace
