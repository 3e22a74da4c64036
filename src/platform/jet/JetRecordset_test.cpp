// Covers Recordset.cpp and Command.cpp.
#include <QDir>
#include <functional>
#include <vector>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/jet/Catalog.h"
#include "platform/jet/Command.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "testing/TempHome.h"

namespace {

using namespace Jet;

// The tables below take their ID from here, as a column appended by name and type alone has no way
// to ask for numbering.
Column Auto(const QString& name)
{
    Column c(name, DataType::Integer);
    c.AutoIncrement = true;
    return c;
}

// A small rules-like database: Rules and RuleActions, created through the catalog.
class JetRecordsetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Err::Clear();
        path = home.path("rules.db");
        Catalog cat;
        ASSERT_TRUE(cat.Create(path)) << Err::Description().toStdString();
        Table rules("Rules");
        rules.AppendColumn(Auto("ID"));
        rules.AppendColumn("RuleName", DataType::Text, 255);
        rules.AppendColumn("Priority", DataType::Integer);
        rules.AppendColumn("FromEmail", DataType::Text, 255);
        rules.AppendColumn("StopProcessing", DataType::Boolean);
        rules.AppendKey("PK_ID", KeyType::Primary, "ID");
        ASSERT_TRUE(cat.AppendTable(rules)) << Err::Description().toStdString();
        Table actions("RuleActions");
        actions.AppendColumn(Auto("ID"));
        actions.AppendColumn("RuleID", DataType::Integer);
        actions.AppendColumn("TargetFolder", DataType::Text);
        actions.AppendColumn("Delete", DataType::Boolean);
        actions.AppendKey("PK_ID", KeyType::Primary, "ID");
        ASSERT_TRUE(cat.AppendTable(actions)) << Err::Description().toStdString();
        // The catalog lets go of the file first, so the tests start with db as the fixture's one
        // connection.
        cat.Close();
        ASSERT_TRUE(db.Open(path)) << Err::Description().toStdString();
    }

    // The values go into the statement as text, so a name or address must hold no quote, and no
    // placeholder such as %2 that a later arg would fill. A failed assertion ends this helper but
    // not the test that called it. Rules get their IDs in the order of the calls, from 1 on, and
    // tests rely on that.
    void AddRule(const QString& name, int priority, const QString& from, bool stop = false)
    {
        ASSERT_EQ(db.Execute(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, StopProcessing) VALUES ('%1', %2, '%3', %4)")
                                 .arg(name)
                                 .arg(priority)
                                 .arg(from, stop ? "TRUE" : "FALSE")),
                  1)
            << Err::Description().toStdString();
    }

    TempHome home;
    QString path;
    Connection db;
};

TEST_F(JetRecordsetTest, NavigatesWithExactCountAndAdoBofEof)
{
    // Priorities 3, 1 and 2 make the sorted order b, c, a, which differs from the order of
    // insertion.
    AddRule("a", 3, "x@y");
    AddRule("b", 1, "x@y");
    AddRule("c", 2, "z@y");
    auto rs = db.OpenRecordset("SELECT * FROM Rules ORDER BY Priority;");
    ASSERT_TRUE(rs) << Err::Description().toStdString();
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(rs->Value("RuleName").toString(), "b");
    EXPECT_TRUE(rs->MoveNext());
    // Field names are looked up without regard to case.
    EXPECT_EQ(rs->Value("rulename").toString(), "c");
    EXPECT_TRUE(rs->MoveLast());
    EXPECT_EQ(rs->Value("RuleName").toString(), "a");
    // Leaving the last row is a successful move onto Eof; a further MoveNext is the one that
    // fails. This is what lets a loop test Eof after each move.
    EXPECT_TRUE(rs->MoveNext());
    EXPECT_TRUE(rs->Eof());
    EXPECT_FALSE(rs->MoveNext());
    EXPECT_EQ(Err::Number(), ErrNoCurrentRecord);
    Err::Clear();
    // Off the rows a read gives an invalid value and raises an error. A caller that looks at the
    // value alone could take it for empty text.
    EXPECT_FALSE(rs->Value("RuleName").isValid());
    EXPECT_EQ(Err::Number(), ErrNoCurrentRecord);
    Err::Clear();
    // From Eof the way back leads to the last row, not to the one before it.
    EXPECT_TRUE(rs->MovePrevious());
    EXPECT_EQ(rs->Value("RuleName").toString(), "a");
    EXPECT_TRUE(rs->MoveFirst());
    // Stepping back from the first row succeeds as well and lands on Bof, where a read again gives
    // an invalid value.
    EXPECT_TRUE(rs->MovePrevious());
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->Value(QStringLiteral("StopProcessing")).typeId(), QMetaType::UnknownType);
    Err::Clear();

    auto empty = db.OpenRecordset("SELECT * FROM Rules WHERE ID=-5");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->RecordCount(), 0);
    // An empty set stands at Bof and Eof at once, which is how a caller tells it from a set with
    // rows. MoveFirst has nowhere to go and fails.
    EXPECT_TRUE(empty->Bof());
    EXPECT_TRUE(empty->Eof());
    EXPECT_FALSE(empty->MoveFirst());
    EXPECT_EQ(Err::Number(), ErrNoCurrentRecord);
    Err::Clear();
}

TEST_F(JetRecordsetTest, ChangesWrittenBackThroughTheSet)
{
    AddRule("a", 3, "x@y");
    AddRule("b", 3, "x@y");
    AddRule("c", 7, "x@y");
    // Renumber priorities through the set, moving on after each assignment as a walk does.
    auto rs = db.OpenRecordset("SELECT Priority FROM Rules ORDER BY Priority");
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->Updatable());
    int next = 1;
    // No Update is called here: MoveNext itself stores the pending value, as the second query
    // shows. The set keeps the order it was opened with, so giving the rows new priorities does
    // not disturb the walk. The old priorities 3, 3, 7 become 1, 2, 3.
    while (!rs->Eof()) {
        ASSERT_TRUE(rs->SetValue("Priority", next++)) << Err::Description().toStdString();
        ASSERT_TRUE(rs->MoveNext()) << Err::Description().toStdString();
    }
    rs->Close();
    auto check = db.OpenRecordset("SELECT RuleName, Priority FROM Rules ORDER BY Priority");
    ASSERT_TRUE(check);
    QStringList seen;
    for (; !check->Eof(); check->MoveNext())
        seen << check->Value("RuleName").toString() + QString::number(check->Value("Priority").toInt());
    EXPECT_EQ(seen, QStringList({"a1", "b2", "c3"}));

    // Edit, Update, CancelUpdate
    auto one = db.OpenRecordset("SELECT * FROM Rules WHERE RuleName='c'");
    ASSERT_TRUE(one);
    // Assigning a value starts the edit, with no separate call for it. Until Update the value is
    // pending in the set.
    ASSERT_TRUE(one->SetValue("StopProcessing", true));
    EXPECT_EQ(one->GetEditMode(), Recordset::EditMode::InProgress);
    EXPECT_TRUE(one->Value("StopProcessing").toBool()) << "a pending value reads back before Update";
    ASSERT_TRUE(one->Update());
    ASSERT_TRUE(one->SetValue("RuleName", "dropped"));
    // Drops the pending name, so the next read gives the stored one.
    one->CancelUpdate();
    EXPECT_EQ(one->Value("RuleName").toString(), "c");
    // Sets the priority to itself, so it changes nothing. Its row count of 1 proves that the flag
    // reached the table and that the name dropped did not.
    EXPECT_EQ(db.Execute("UPDATE Rules SET Priority=Priority WHERE StopProcessing=TRUE AND RuleName='c'"), 1);

    // A value that does not fit its column is refused at once; one too long for its size on Update.
    EXPECT_FALSE(one->SetValue("Priority", "not a number"));
    EXPECT_EQ(Err::Number(), ErrTypeMismatch);
    Err::Clear();
    // One character more than the column's 255. SetValue takes it, since the type fits, and Update
    // refuses it. The edit is ended by CancelUpdate afterwards.
    ASSERT_TRUE(one->SetValue("RuleName", QString(256, u'x')));
    EXPECT_FALSE(one->Update());
    EXPECT_EQ(Err::Number(), ErrIntegrity);
    Err::Clear();
    one->CancelUpdate();
}

TEST_F(JetRecordsetTest, AddNewAndDelete)
{
    AddRule("a", 1, "x@y");
    auto rs = db.OpenRecordset("SELECT * FROM Rules");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->AddNew());
    ASSERT_TRUE(rs->SetValue("RuleName", "new"));
    ASSERT_TRUE(rs->SetValue("Priority", 9));
    ASSERT_TRUE(rs->Update()) << Err::Description().toStdString();
    // The new row joins the open set and becomes its current row, so the ID can be read at once.
    EXPECT_EQ(rs->RecordCount(), 2);
    const int id = rs->Value("ID").toInt();
    // Rule a took 1, so the new row has 2.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(db.LastIdentity(), id);
    EXPECT_EQ(rs->Value("FromEmail").toString(), "") << "a column left out reads as its default";
    EXPECT_EQ(rs->Value("StopProcessing").toBool(), false);

    ASSERT_TRUE(rs->MoveFirst());
    // The set stays on the deleted row until the next move, and its count drops at once. A row
    // deleted by another statement is treated differently: it still counts and is still visited,
    // as the keyset test shows.
    ASSERT_TRUE(rs->Delete());
    EXPECT_EQ(rs->RecordCount(), 1);
    EXPECT_TRUE(rs->IsDeleted());
    ASSERT_TRUE(rs->MoveFirst());
    EXPECT_EQ(rs->Value("RuleName").toString(), "new") << "moves skip a row deleted through the set";
    EXPECT_TRUE(rs->MoveNext());
    EXPECT_TRUE(rs->Eof());
    auto count = db.OpenRecordset("SELECT COUNT(ID) FROM Rules");
    ASSERT_TRUE(count);
    // A computed column without an alias gets a name of Jet's kind, so code that reads it by name
    // depends on this text.
    EXPECT_EQ(count->FieldName(0), "Expr1000");
    EXPECT_EQ(count->Value(0).toInt(), 1);
    // The value comes from an aggregate and has no row behind it that could be written.
    EXPECT_FALSE(count->SetValue(0, 5));
    EXPECT_EQ(Err::Number(), ErrNotUpdatable);
    Err::Clear();
}

TEST_F(JetRecordsetTest, KeysetRowsSeeLaterChangesAndDeletions)
{
    AddRule("a", 1, "x@y");
    AddRule("b", 2, "x@y");
    AddRule("c", 3, "x@y");
    auto rs = db.OpenRecordset("SELECT * FROM Rules ORDER BY Priority");
    ASSERT_TRUE(rs);
    // Both statements go past the open set, which still holds the keys of the three rows.
    EXPECT_EQ(db.Execute("DELETE FROM Rules WHERE RuleName='b'"), 1);
    EXPECT_EQ(db.Execute("UPDATE Rules SET FromEmail='changed@y' WHERE RuleName='c'"), 1);
    EXPECT_EQ(rs->RecordCount(), 3) << "the set's rows are fixed when it is opened";
    EXPECT_EQ(rs->Value("RuleName").toString(), "a");
    // The walk stops on the deleted row instead of skipping it. A reader has to ask IsDeleted, or
    // it gets an invalid value and ErrDeletedRow.
    ASSERT_TRUE(rs->MoveNext());
    EXPECT_TRUE(rs->IsDeleted());
    EXPECT_FALSE(rs->Value("RuleName").isValid());
    EXPECT_EQ(Err::Number(), ErrDeletedRow);
    Err::Clear();
    ASSERT_TRUE(rs->MoveNext());
    // Only the keys were fixed; the values are read from the table when the row is visited.
    EXPECT_EQ(rs->Value("FromEmail").toString(), "changed@y");

    // The same through a second connection on the file.
    Connection other;
    ASSERT_TRUE(other.Open(path));
    // rs still stands on rule c. The deletion comes from a different connection, so the row is
    // looked up in the file again and not answered from memory.
    EXPECT_EQ(other.Execute("DELETE FROM Rules WHERE RuleName='c'"), 1);
    EXPECT_TRUE(rs->IsDeleted());
}

TEST_F(JetRecordsetTest, JoinNamesSharedColumnsWithTheirTable)
{
    AddRule("a", 1, "x@y");
    // The C++ text doubles each backslash, so the stored path is \\Mail\Inbox. A backslash has no
    // special meaning inside a quoted SQL text.
    ASSERT_EQ(db.Execute("INSERT INTO RuleActions (RuleID, TargetFolder, [Delete]) VALUES (1, '\\\\Mail\\Inbox', TRUE)"), 1);
    auto rs = db.OpenRecordset("SELECT * FROM Rules INNER JOIN RuleActions ON RuleActions.RuleID=Rules.ID ORDER BY Priority ASC;");
    ASSERT_TRUE(rs) << Err::Description().toStdString();
    EXPECT_EQ(rs->RecordCount(), 1);
    // Both tables have an ID, so the join offers only the qualified names. RuleName and
    // TargetFolder occur in one table each and keep their bare names, though the qualified form is
    // understood too.
    EXPECT_EQ(rs->FieldIndex("ID"), -1) << "the bare name is ambiguous in the join";
    EXPECT_FALSE(rs->Value("ID").isValid());
    EXPECT_EQ(Err::Number(), ErrItemNotFound);
    Err::Clear();
    EXPECT_EQ(rs->Value("Rules.ID").toInt(), 1);
    EXPECT_EQ(rs->Value("RuleActions.ID").toInt(), 1);
    EXPECT_EQ(rs->Value("ruleactions.id").toInt(), 1);
    EXPECT_EQ(rs->Value("TargetFolder").toString(), "\\\\Mail\\Inbox");
    EXPECT_EQ(rs->Value("Rules.RuleName").toString(), "a");
    EXPECT_TRUE(rs->Value("Delete").toBool());
    QStringList names;
    for (int i = 0; i < rs->FieldCount(); ++i)
        names << rs->FieldName(i);
    EXPECT_TRUE(names.contains("Rules.ID"));
    EXPECT_TRUE(names.contains("RuleActions.ID"));
    EXPECT_TRUE(names.contains("RuleName"));

    // Writing through the join reaches both tables.
    ASSERT_TRUE(rs->SetValue("Priority", 5));
    ASSERT_TRUE(rs->SetValue("TargetFolder", "elsewhere"));
    ASSERT_TRUE(rs->Update()) << Err::Description().toStdString();
    auto check = db.OpenRecordset("SELECT Priority FROM Rules WHERE Priority=5");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->RecordCount(), 1);
    EXPECT_FALSE(rs->AddNew()) << "rows are added through a set over one table only";
    Err::Clear();

    // A query on Rules alone has no TargetFolder.
    auto plain = db.OpenRecordset("SELECT * FROM Rules");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Value("ID").toInt(), 1);
    // Reading a field that the query does not have gives an invalid value and ErrItemNotFound, the
    // same answer as for the ambiguous ID in the join.
    EXPECT_FALSE(plain->Value("TargetFolder").isValid());
    EXPECT_EQ(Err::Number(), ErrItemNotFound);
    Err::Clear();
}

TEST_F(JetRecordsetTest, StatementsReportRowsIdentityAndFailures)
{
    AddRule("a", 1, "x@y");
    AddRule("b", 1, "X@Y");
    // Both x@y and X@Y match, hence 2 rows. The next statement matches none and reports 0, which
    // is a success, while a failure reports -1.
    EXPECT_EQ(db.Execute("UPDATE Rules SET Priority=2 WHERE FromEmail='x@Y'"), 2) << "text compares without regard to case";
    EXPECT_EQ(db.Execute("UPDATE Rules SET Priority=2 WHERE ID=99"), 0);
    auto id = db.OpenRecordset("SELECT @@identity AS ID");
    ASSERT_TRUE(id);
    // Rule b was the second insert. The updates between have not moved the identity.
    EXPECT_EQ(id->Value("ID").toInt(), 2);

    // A table without an auto-increment column leaves @@identity alone.
    Catalog cat;
    ASSERT_TRUE(cat.SetActiveConnection(db));
    Table senders("Spam Senders");
    senders.AppendColumn("EmailAddress", DataType::Text, 255);
    senders.AppendKey("PK_Name", KeyType::Primary, "EmailAddress");
    ASSERT_TRUE(cat.AppendTable(senders));
    EXPECT_EQ(db.Execute("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('Spam@Example.com')"), 1);
    id = db.OpenRecordset("SELECT @@identity AS ID");
    EXPECT_EQ(id->Value("ID").toInt(), 2);
    // The address differs from the stored one only in case, and the primary key treats the two as
    // equal.
    EXPECT_EQ(db.Execute("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('spam@example.COM')"), -1);
    EXPECT_EQ(Err::Number(), ErrIntegrity) << "the key ignores case: an address is stored once";
    Err::Clear();

    EXPECT_EQ(db.Execute("DELETE FROM Missing WHERE ID=1"), -1);
    EXPECT_EQ(Err::Number(), ErrNoSuchTable);
    // The message has to name the table, so that a user can tell which one is missing.
    EXPECT_TRUE(Err::Description().contains("Missing"));
    Err::Clear();
    // A failed query returns a null set, so callers must test the pointer before they use it.
    EXPECT_FALSE(db.OpenRecordset("SELECT Nope FROM Rules"));
    EXPECT_EQ(Err::Number(), ErrNoSuchColumn);
    Err::Clear();
    // The [ is never closed. A bad pattern makes the whole query fail instead of matching nothing.
    EXPECT_FALSE(db.OpenRecordset("SELECT * FROM Rules WHERE RuleName LIKE 'a[b'"));
    EXPECT_TRUE(Err::Failed());
    Err::Clear();

    // A statement that succeeds leaves a failure the caller has not dealt with yet.
    Err::Raise(ErrSyntax, "earlier");
    // Success does not clear the error state, so a caller that wants to check Err after a call has
    // to clear it before the call.
    EXPECT_EQ(db.Execute("INSERT INTO Rules (RuleName) VALUES ('c')"), 1);
    EXPECT_EQ(Err::Number(), ErrSyntax);
    Err::Clear();
}

// Rows written through a prepared command, and through batches of several rows to a statement with
// a shorter statement for the rest (rows of values and typed rows mixed in one batch): all in the
// order given, each with the identity it was given.
TEST_F(JetRecordsetTest, CommandsAndRowInserterWriteRowsInOrderWithTheirIdentities)
{
    AddRule("first", 0, "a@b");
    Command update(db, "UPDATE Rules SET Priority = ? WHERE RuleName = ?");
    ASSERT_TRUE(update.IsPrepared()) << Err::Description().toStdString();
    // Parameters count from 0 in the order of the ? marks. FIRST finds the row first, since the
    // comparison ignores case.
    ASSERT_TRUE(update.Bind(0, 7) && update.Bind(1, QStringLiteral("FIRST")));
    EXPECT_EQ(update.Execute(), 1);
    EXPECT_EQ(update.Execute(), 1) << "the values stay bound";
    // The statement has two parameters, 0 and 1, so index 2 is refused.
    EXPECT_FALSE(update.Bind(2, 1));
    EXPECT_EQ(Err::Number(), ErrSyntax);
    Err::Clear();

    // With batches of 4, ten rows are written as 4, 4 and 2. A column name may come with or
    // without its brackets.
    RowInserter inserter(db, "Rules", {"RuleName", "[Priority]"}, 4);
    // Rows 0, 3, 6 and 9 get a longer name with letters beyond ASCII, so lengths in characters and
    // in bytes differ within one batch.
    const auto name = [](int i) { return i % 3 ? QStringLiteral("r%1").arg(i) : QStringLiteral("r%1 gr\u00fc\u00dfe").arg(i); };
    // Odd rows go in as separate typed values, even ones as a list, so each batch holds both
    // kinds.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(i % 2 ? inserter.Add(name(i), i) : inserter.Add({name(i), i})) << Err::Description().toStdString();
    EXPECT_EQ(inserter.Identities().size(), 8u) << "two full batches written, two rows gathered";
    // The last two rows reach the table only here. Without the Flush they would be missing from
    // the query below.
    ASSERT_TRUE(inserter.Flush()) << Err::Description().toStdString();
    // One value for two columns is refused when the row is added, not when a batch is written.
    EXPECT_FALSE(inserter.Add({QStringLiteral("short")}));
    EXPECT_EQ(Err::Number(), ErrSyntax);
    Err::Clear();

    auto rs = db.OpenRecordset("SELECT ID, RuleName, Priority FROM Rules ORDER BY ID");
    ASSERT_TRUE(rs);
    // The rule first and the ten inserted rows.
    ASSERT_EQ(rs->RecordCount(), 11);
    EXPECT_EQ(rs->Value("Priority").toInt(), 7);
    std::vector<int64_t> ids;
    // The walk starts on the rule first, whose priority 7 was checked above, so the MoveNext in
    // the condition brings row 0. Sorted by ID, the rows must come in the order they were added.
    for (int i = 0; rs->MoveNext() && !rs->Eof(); ++i) {
        EXPECT_EQ(rs->Value("RuleName").toString(), name(i));
        EXPECT_EQ(rs->Value("Priority").toInt(), i);
        ids.push_back(rs->Value("ID").toLongLong());
    }
    EXPECT_EQ(inserter.Identities(), ids);
    EXPECT_EQ(db.LastIdentity(), ids.back());

    db.Close();
    // The command outlives its connection and must fail cleanly instead of using a statement that
    // went with it.
    EXPECT_EQ(update.Execute(), -1);
    EXPECT_EQ(Err::Number(), ErrObjectClosed);
    Err::Clear();
}

// A table's indexes are taken away for a bulk write and come back as they were: built again by
// Finish, or brought back by a rollback.
TEST_F(JetRecordsetTest, IndexRebuildBringsTheIndexesBackAsTheyWere)
{
    Catalog cat;
    ASSERT_TRUE(cat.SetActiveConnection(db));
    Index byName;
    byName.Name = "Rules_Name";
    byName.Columns = {"RuleName", "Priority"};
    ASSERT_TRUE(cat.FindTable("Rules")->AppendIndex(byName));
    // Reads the indexes through the catalog on each call, with their columns in order, so a
    // rebuilt index with the same name but other columns would be noticed.
    auto indexes = [&] {
        QStringList out;
        for (const Index& ix : cat.FindTable("Rules")->Indexes())
            out << ix.Name + ":" + ix.Columns.join(",");
        return out;
    };
    const QStringList before = indexes();
    ASSERT_TRUE(before.contains("Rules_Name:RuleName,Priority"));

    ASSERT_TRUE(db.BeginTrans());
    {
        // The table is found without regard to case. The suspension and the rebuild both happen
        // inside the transaction, so a rollback can undo them together.
        IndexRebuild rebuild(db, "rules");
        ASSERT_TRUE(rebuild.IsSuspended()) << Err::Description().toStdString();
        EXPECT_FALSE(indexes().contains("Rules_Name:RuleName,Priority"));
        AddRule("b", 2, "x@y");
        AddRule("a", 1, "x@y");
        // Finish runs before the commit. Once committed without it, the table would have lost its
        // index for good if the program stopped there.
        EXPECT_TRUE(rebuild.Finish()) << Err::Description().toStdString();
    }
    ASSERT_TRUE(db.CommitTrans());
    EXPECT_EQ(indexes(), before);

    ASSERT_TRUE(db.BeginTrans());
    {
        IndexRebuild rebuild(db, "Rules");
        ASSERT_TRUE(rebuild.IsSuspended());
        // The rollback brings the index back while rebuild still exists. Its end at the close of
        // the block must then leave the restored index as it is.
        ASSERT_TRUE(db.RollbackTrans());
        EXPECT_EQ(indexes(), before);
    }
    Err::Clear();  // the late rebuild after the rollback finds the index there
    EXPECT_EQ(indexes(), before);
    auto rs = db.OpenRecordset("SELECT RuleName FROM Rules ORDER BY RuleName");
    ASSERT_TRUE(rs);
    // Both rows come from the first, committed transaction. Sorting by name also reads them back
    // through the column that was indexed.
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Value(0).toString(), "a");

    // For a table that does not exist nothing is suspended, and the error tells why.
    IndexRebuild missing(db, "Nowhere");
    EXPECT_FALSE(missing.IsSuspended());
    EXPECT_TRUE(Err::Failed());
    Err::Clear();
}

TEST_F(JetRecordsetTest, LikeTakesEveryCharacterAsOneWhateverItsLength)
{
    // One, two, three and four bytes a character: _ stands for each exactly once.
    AddRule("aé€😀z", 1, "a@b");
    AddRule("Q", 2, "a@b");
    struct Case
    {
        const char* pattern;
        int rows;
    };
    // The long name has five characters, so A___Z fits and A____Z, with six, does not. In UTF-16
    // the name has six units, because the emoji takes two, so counting units would turn the first
    // two results round. [!A-Z] and _ take one character, so they can only concern Q: the range
    // holds it, and the single _ matches it.
    for (const Case c : {Case{"A____Z", 0}, Case{"A___Z", 1}, Case{"%€_Z", 1}, Case{"%É%", 1},
                         Case{"[!A-Z]", 0}, Case{"_", 1}}) {
        auto rs = db.OpenRecordset("SELECT RuleName FROM Rules WHERE RuleName LIKE ?", {QString::fromUtf8(c.pattern)});
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->RecordCount(), c.rows) << c.pattern;
    }
}

TEST_F(JetRecordsetTest, TextOrdersAndMatchesWithoutCaseAndValuesKeepTheirTypes)
{
    AddRule("beta", 1, "a@b");
    AddRule("Alpha", 2, "a@b");
    AddRule("Ärger", 3, "a@b");
    AddRule("ärger", 4, "a@b");
    // The three conditions match rules by a pattern and by equality, each in another case than the
    // stored text, and together they find all four.
    auto rs = db.OpenRecordset("SELECT RuleName FROM Rules WHERE RuleName LIKE 'ÄR%' OR RuleName='BETA' OR RuleName='alpha' ORDER BY RuleName, Priority");
    ASSERT_TRUE(rs);
    QStringList names;
    for (; !rs->Eof(); rs->MoveNext())
        names << rs->Value(0).toString();
    // Letters order by their case-folded code points; equal names keep the next sort key's order.
    EXPECT_EQ(names, QStringList({"Alpha", "beta", "Ärger", "ärger"}));

    // One row has priority 2, Alpha, so Half is 2 times 1.5. The flag has to come back as a
    // Boolean and not as the number it could be stored as, since callers depend on the declared
    // type.
    auto typed = db.OpenRecordset("SELECT ID, RuleName, StopProcessing, Priority*1.5 AS Half FROM Rules WHERE Priority=2");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->Value("ID").typeId(), QMetaType::Int);
    EXPECT_EQ(typed->Value("RuleName").typeId(), QMetaType::QString);
    EXPECT_EQ(typed->Value("StopProcessing").typeId(), QMetaType::Bool);
    EXPECT_EQ(typed->Value("Half").toDouble(), 3.0);
    EXPECT_EQ(typed->FieldType(2), DataType::Boolean);
}

TEST_F(JetRecordsetTest, DatesAndNullsRoundTrip)
{
    Catalog cat;
    ASSERT_TRUE(cat.SetActiveConnection(db));
    Table version("Version");
    version.AppendColumn("ID", DataType::Integer);
    version.AppendColumn("Version", DataType::Double);
    version.AppendColumn("Last Update", DataType::Date);
    Column note("Note", DataType::Text);
    // Note is left out of the insert below. Being nullable it reads as Null, while FromEmail in
    // the AddNew test reads as empty text.
    note.Nullable = true;
    version.AppendColumn(note);
    ASSERT_TRUE(cat.AppendTable(version));
    // Date literals have the month first. The leap day at 23:05 lies between 1 January and 1 March
    // 2024, the bounds of the next query.
    ASSERT_EQ(db.Execute("INSERT INTO Version (ID, Version, [Last Update]) VALUES (1, 1.9, #02/29/2024 23:05:00#);"), 1);
    auto rs = db.OpenRecordset("SELECT * FROM Version WHERE [Last Update] > #1/1/2024# AND [Last Update] < #3/1/2024#");
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Value("Version").toDouble(), 1.9);
    EXPECT_EQ(rs->Value("Last Update").toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 5), Qt::LocalTime));
    EXPECT_TRUE(rs->Value("Note").isNull());
    // The seconds are not zero here, so a round trip that lost them would show.
    const QDateTime later(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    ASSERT_TRUE(rs->SetValue("Last Update", later));
    ASSERT_TRUE(rs->SetValue("Note", "n"));
    ASSERT_TRUE(rs->Update());
    auto back = db.OpenRecordset("SELECT [Last Update], Note FROM Version WHERE ID=?", {1});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Value(0).toDateTime(), later);
    EXPECT_EQ(back->Value(1).toString(), "n");

    // Short value lists keep IN's handling of Null and of case.
    ASSERT_EQ(db.Execute("INSERT INTO Version (ID, Version, [Last Update]) VALUES (2, 2, Now())"), 1);
    auto count = [&](const char* sql) {
        auto rs = db.OpenRecordset(sql);
        return rs ? rs->Value(0).toInt() : -1;
    };
    // The stored n matches N, as lists ignore case like the = operator does.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Version WHERE Note IN ('N', 'x')"), 1);
    // The result is 1 and not 2: for the row without a note the test gives Null, which is not
    // true, so the row is left out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Version WHERE Note NOT IN ('x')"), 1);
    // The first row gives false and the second Null, and NOT turns Null into Null again, so
    // neither is counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Version WHERE NOT Note IN ('n')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Version WHERE ID IN (2) AND [Last Update] > #1/1/2020#"), 1);
}

TEST_F(JetRecordsetTest, FolderLookupsMatchPathsAndPatternsWithoutCase)
{
    Catalog cat;
    ASSERT_TRUE(cat.SetActiveConnection(db));
    Table cache("FolderCache");
    cache.AppendColumn("ID", DataType::Integer);
    cache.AppendColumn("StoreID", DataType::Memo);
    cache.AppendColumn("Parent", DataType::Integer);
    cache.AppendColumn("Name", DataType::Text, 255);
    cache.AppendColumn("Path", DataType::Text, 255);
    cache.AppendKey("PK_ID", KeyType::Primary, "ID");
    ASSERT_TRUE(cat.AppendTable(cache));
    auto max = db.OpenRecordset("SELECT MAX(ID) AS MaxID FROM FolderCache;");
    ASSERT_TRUE(max);
    // An aggregate without grouping gives one row even over an empty table. Its value is Null, so
    // a caller that wants the next free ID has to handle that case.
    EXPECT_EQ(max->RecordCount(), 1);
    EXPECT_TRUE(max->Value("MaxID").isNull());

    const char* rows[][3] = {
        {"1", "Mailbox", "\\\\Mailbox"},
        {"2", "Inbox", "\\\\Mailbox\\Inbox"},
        {"3", "Inbox", "\\\\Archive\\Inbox"},
        {"4", "50% off", "\\\\Mailbox\\50% off"},
        {"5", "Sales_2024", "\\\\Mailbox\\Sales_2024"},
        {"6", "My Inbox Old", "\\\\Mailbox\\My Inbox Old"},
    };
    for (const auto& r : rows)
        ASSERT_EQ(db.Execute(QStringLiteral("INSERT INTO FolderCache (ID,Parent, Name, Path, StoreID) VALUES (%1, 0, '%2', '%3', 's')")
                                 .arg(r[0], r[1], r[2])),
                  1);
    // ID 2 is taken, so the insert fails and the counts below rest on the six rows alone.
    EXPECT_EQ(db.Execute("INSERT INTO FolderCache (ID, Name, Path, StoreID) VALUES (2, 'dup', 'dup', 's')"), -1);
    Err::Clear();
    // Counts the rows of the result, not the value in it, which matters for the last check.
    auto count = [&](const QString& sql) {
        auto rs = db.OpenRecordset(sql);
        EXPECT_TRUE(rs) << sql.toStdString() << ": " << Err::Description().toStdString();
        return rs ? rs->RecordCount() : -1;
    };
    EXPECT_EQ(count("SELECT * FROM FolderCache WHERE Path='\\\\MAILBOX\\inbox';"), 1);
    // \\mailbox is nine characters long, so LEFT(Path,9) picks the Inbox under Mailbox and leaves
    // out the one under Archive.
    EXPECT_EQ(count("SELECT * FROM FolderCache WHERE Name='inbox' AND LEFT(Path,9)='\\\\mailbox';"), 1);
    // Without wildcards LIKE compares the whole name: both folders called Inbox match, My Inbox
    // Old does not.
    EXPECT_EQ(count("SELECT Path FROM FolderCache WHERE [Name] LIKE 'INBOX' AND [StoreID]='s';"), 2);
    // In brackets the middle % is an ordinary character, and the next check does the same for _.
    // Folder names can hold either one.
    EXPECT_EQ(count("SELECT Path FROM FolderCache WHERE [Name] LIKE '%50[%]%'"), 1);
    EXPECT_EQ(count("SELECT Path FROM FolderCache WHERE [Name] LIKE '%s[_]2%'"), 1);
    // Finds inbox as a separate word in the middle, at the start, at the end or alone. Rows 2 and
    // 3 match alone and row 6 in the middle, hence 3.
    EXPECT_EQ(count("SELECT Path FROM FolderCache WHERE [Name] LIKE '%[!A-Za-z]inbox[!A-Za-z]%' OR  [Name] LIKE 'inbox[!A-Za-z]%' OR  [Name] LIKE '%[!A-Za-z]inbox' OR [Name] LIKE 'inbox'"), 3);
    EXPECT_EQ(count("SELECT * FROM FolderCache WHERE [Name] NOT LIKE '%inbox%' ORDER BY Parent ASC, Name ASC"), 3);
    // All six rows have parent 0, but COUNT gives a single row that holds the number.
    EXPECT_EQ(count("SELECT COUNT(ID) FROM FolderCache WHERE [Parent]=0;") , 1);
}

TEST_F(JetRecordsetTest, TransactionsRollBack)
{
    AddRule("kept", 1, "a@b");
    ASSERT_TRUE(db.BeginTrans());
    AddRule("dropped", 2, "a@b");
    ASSERT_TRUE(db.BeginTrans());
    AddRule("inner", 3, "a@b");
    // Ends the inner level alone. The outer transaction is still open, so the next commit stores
    // the rule called dropped, but not inner.
    ASSERT_TRUE(db.RollbackTrans());
    ASSERT_TRUE(db.CommitTrans());
    ASSERT_TRUE(db.BeginTrans());
    // Two rows, kept and dropped, show that the inner insert is gone. The rollback that follows
    // brings both back for the query below.
    EXPECT_EQ(db.Execute("DELETE FROM Rules"), 2);
    ASSERT_TRUE(db.RollbackTrans());
    auto rs = db.OpenRecordset("SELECT RuleName FROM Rules ORDER BY Priority");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 2);
    // After the last rollback no level is left, so a commit without a matching BeginTrans is an
    // error and not a silent success.
    EXPECT_FALSE(db.CommitTrans()) << "no transaction is open";
    Err::Clear();
}

TEST_F(JetRecordsetTest, StatementShapesArePreparedOnce)
{
    AddRule("a", 1, "x@y");
    const int before = db.CachedStatementCount();
    // The twenty texts differ in one literal. They share a single cached statement, so the literal
    // cannot be part of what the cache looks up.
    for (int i = 0; i < 20; ++i) {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT ID FROM Rules WHERE FromEmail IN ('', 'u%1@y', '@y') ORDER BY Priority").arg(i));
        ASSERT_TRUE(rs);
    }
    EXPECT_EQ(db.CachedStatementCount(), before + 1);
}

}  // namespace

// The text form of a statement with bound values, as log lines show it, reads back as the same
// statement: running it finds the row the bound form wrote.
TEST_F(JetRecordsetTest, StatementTextWritesBoundValuesAsLiterals)
{
    struct Case
    {
        const char* sql;
        QVariantList values;
        const char* text;
    };
    // A quote in a text is doubled, and a ? inside brackets or quotes belongs to the statement and
    // takes no value. A missing value is written as NULL and a date with the month first. Where
    // the values run out, the ? stays, so the log shows that one was missing.
    const QList<Case> cases = {
        {"SELECT * FROM Rules WHERE FromEmail=?", {"o'neil@x.y"}, "SELECT * FROM Rules WHERE FromEmail='o''neil@x.y'"},
        {"UPDATE Rules SET StopProcessing=?, Priority=? WHERE ID=?", {true, 7, qlonglong(12)},
         "UPDATE Rules SET StopProcessing=TRUE, Priority=7 WHERE ID=12"},
        {"SELECT ? FROM [Odd?Name] WHERE Note='what?' AND X=?", {QVariant(), 1.5},
         "SELECT NULL FROM [Odd?Name] WHERE Note='what?' AND X=1.5"},
        {"SELECT * FROM T WHERE D=? AND E=?", {QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3)), false},
         "SELECT * FROM T WHERE D=#2/9/2024 7:05:03# AND E=FALSE"},
        {"SELECT * FROM T WHERE A=? AND B=?", {"only one"}, "SELECT * FROM T WHERE A='only one' AND B=?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatementText(c.sql, c.values), QString(c.text)) << c.sql;

    // The text holds a quote, the LIKE characters, a ? and a #. The ? in particular must not be
    // filled with the next value, 3.
    const QVariantList awkward = {"a'b%[c]_?#d", 3, true};
    ASSERT_EQ(db.Execute("INSERT INTO Rules (RuleName, Priority, StopProcessing) VALUES (?, ?, ?)", awkward), 1);
    auto rs = db.OpenRecordset(StatementText("SELECT ID FROM Rules WHERE RuleName=? AND Priority=? AND StopProcessing=?", awkward));
    ASSERT_TRUE(rs) << Err::Description().toStdString();
    EXPECT_EQ(rs->RecordCount(), 1);
}

// A statement run again is not parsed again: each run must bind its own values, literals kept in
// the text stay as they were, and a wrong number of values is still refused.
TEST_F(JetRecordsetTest, AStatementRunAgainTakesItsNewValues)
{
    AddRule("a", 1, "a@x.org", true);
    AddRule("b", 2, "b@x.org");
    AddRule("c", 3, "c@x.org", true);
    // Literals and ? marks alternate here: TRUE, the lower bound, 'none', the upper bound. A rerun
    // that mixed up the positions would bind a value to the wrong one.
    const QString sql = QStringLiteral("SELECT RuleName FROM Rules WHERE StopProcessing=TRUE AND Priority>=? AND "
                                       "FromEmail<>'none' AND Priority<=? ORDER BY Priority");
    // Rule b has the flag off, so it never appears. From 1 to 3 gives a and c, and from 2 to 2
    // gives nothing.
    const QList<std::pair<QVariantList, QStringList>> cases = {
        {{1, 3}, {"a", "c"}}, {{2, 3}, {"c"}}, {{1, 2}, {"a"}}, {{2, 2}, {}}};
    // The first call may parse the text; the later ones, and the whole second pass, run it again
    // with other values than the call before.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [values, names] : cases) {
            RecordsetPtr rs = db.OpenRecordset(sql, values);
            ASSERT_TRUE(rs) << Err::Description().toStdString();
            QStringList found;
            for (; !rs->Eof(); rs->MoveNext())
                found << rs->Value("RuleName").toString();
            EXPECT_EQ(found, names) << values[0].toInt() << "," << values[1].toInt();
        }
    }
    EXPECT_EQ(db.Execute("UPDATE Rules SET Priority=? WHERE RuleName=?", {7, "b"}), 1);
    EXPECT_EQ(db.Execute("UPDATE Rules SET Priority=? WHERE RuleName=?", {8, "c"}), 1);
    // One value for two parameters. The two good runs before it must not have left a value that
    // fills the gap.
    EXPECT_EQ(db.Execute("UPDATE Rules SET Priority=? WHERE RuleName=?", {9}), -1);
    EXPECT_TRUE(Err::Description().contains("parameter")) << Err::Description().toStdString();
    Err::Clear();
    RecordsetPtr rs = db.OpenRecordset("SELECT Priority FROM Rules ORDER BY Priority");
    ASSERT_TRUE(rs);
    QList<int> priorities;
    for (; !rs->Eof(); rs->MoveNext())
        priorities << rs->Value("Priority").toInt();
    // Rule a keeps 1, and b and c have the values of the two runs that succeeded, so the refused
    // one changed nothing.
    EXPECT_EQ(priorities, QList<int>({1, 7, 8}));
}

namespace {

// Readers that keep rows of a table in memory compare its stamp: every way of writing the table,
// through this connection or another, must advance it, and writes to another table must not.
TEST_F(JetRecordsetTest, ATablesChangeStampAdvancesWithEveryWriteToItAndOnlyThose)
{
    AddRule("first", 1, "a@x.org");
    Connection other;
    ASSERT_TRUE(other.Open(path));
    // The writes run in this order and build on each other: the row second is inserted, changed
    // and deleted, and the row added is deleted two steps later.
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"insert", [&] { AddRule("second", 2, "b@x.org"); }},
        {"update", [&] { db.Execute("UPDATE Rules SET Priority=5 WHERE RuleName='second'"); }},
        {"delete", [&] { db.Execute("DELETE FROM Rules WHERE RuleName='second'"); }},
        {"record set edit", [&] {
             RecordsetPtr rs = db.OpenRecordset("SELECT * FROM Rules");
             rs->SetValue("Priority", 9);
             rs->Update();
         }},
        {"record set add", [&] {
             RecordsetPtr rs = db.OpenRecordset("SELECT * FROM Rules");
             rs->AddNew();
             rs->SetValue("RuleName", "added");
             rs->Update();
         }},
        {"record set delete", [&] {
             RecordsetPtr rs = db.OpenRecordset("SELECT * FROM Rules WHERE RuleName='added'");
             rs->Delete();
         }},
        {"other connection", [&] { other.Execute("UPDATE Rules SET Priority=3"); }},
        {"rollback", [&] {
             // Only RuleActions is written here, yet the stamp of Rules has to advance: after a
             // rollback, tables that the transaction did not touch count as changed too.
             db.BeginTrans();
             db.Execute("INSERT INTO RuleActions (RuleID) VALUES (1)");
             db.RollbackTrans();
         }},
    };
    for (const auto& [what, write] : writes) {
        const uint64_t before = db.TableChangeStamp("Rules");
        // Each connection is compared with its own earlier stamp, and the table name is taken
        // without regard to case.
        const uint64_t seenByOther = other.TableChangeStamp("rules");
        // A write to another table and a read of Rules come between the two readings, and neither
        // may move the stamp.
        db.Execute("INSERT INTO RuleActions (RuleID) VALUES (1)");
        db.OpenRecordset("SELECT * FROM Rules");
        EXPECT_EQ(db.TableChangeStamp("Rules"), before) << what;
        write();
        // The functions above ignore the results of their calls, so this is where a failed write
        // shows.
        EXPECT_EQ(Err::Number(), 0) << what;
        EXPECT_GT(db.TableChangeStamp("Rules"), before) << what;
        EXPECT_GT(other.TableChangeStamp("RULES"), seenByOther) << what;
    }

    // A write inside a transaction stamps the table again when it is committed, so a reader that
    // looked in between (and saw the old rows) looks again.
    db.BeginTrans();
    AddRule("pending", 4, "c@x.org");
    // Taken by the other connection after the insert but before the commit, the moment at which it
    // would still read the old rows.
    const uint64_t duringTransaction = other.TableChangeStamp("Rules");
    db.CommitTrans();
    EXPECT_GT(other.TableChangeStamp("Rules"), duringTransaction);
}

// What the table stamps cannot see: a commit by another program (a connection of SQLite's own
// here) moves the other-commit stamp, as does one by another connection of this process; the
// connection's own writes and reads leave it as it is, and a read that fails counts as a commit.
TEST_F(JetRecordsetTest, TheOtherCommitStampMovesWithCommitsOfOtherConnectionsOnly)
{
    Connection other;
    ASSERT_TRUE(other.Open(path));
    const uint64_t first = db.OtherCommitStamp();
    // Zero is kept for a closed connection, so an open one must never give it.
    EXPECT_NE(first, 0u);
    // Both look at the same file, yet their stamps differ, so a stamp can be compared only with an
    // earlier one of the same connection.
    EXPECT_NE(other.OtherCommitStamp(), first);

    AddRule("own", 1, "a@x.org");
    db.BeginTrans();
    AddRule("own in a transaction", 2, "b@x.org");
    db.CommitTrans();
    db.OpenRecordset("SELECT * FROM Rules");
    EXPECT_EQ(db.OtherCommitStamp(), first);

    other.Execute("UPDATE Rules SET Priority=3");
    const uint64_t afterOther = db.OtherCommitStamp();
    EXPECT_NE(afterOther, first);
    // Asking does not move the stamp; with no commit in between, the same value comes back.
    EXPECT_EQ(db.OtherCommitStamp(), afterOther);

    sqlite3* program = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &program), SQLITE_OK);
    const uint64_t tableStamp = db.TableChangeStamp("Rules");
    ASSERT_EQ(sqlite3_exec(program, "UPDATE Rules SET Priority=4", nullptr, nullptr, nullptr), SQLITE_OK);
    // The table stamp misses the other program's write. A reader that keeps rows in memory
    // therefore has to compare both stamps.
    EXPECT_EQ(db.TableChangeStamp("Rules"), tableStamp);
    const uint64_t afterProgram = db.OtherCommitStamp();
    EXPECT_NE(afterProgram, afterOther);
    EXPECT_EQ(db.OtherCommitStamp(), afterProgram);

    // The program holds the file's write lock: the read fails after the wait for the lock, the
    // stamp moves, and the caller's pending error stays.
    ASSERT_EQ(sqlite3_exec(program, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Err::Raise(ErrUnspecified, QStringLiteral("pending"));
    const uint64_t whileLocked = db.OtherCommitStamp();
    EXPECT_NE(whileLocked, afterProgram);
    EXPECT_EQ(Err::Description(), "pending");
    Err::Clear();
    ASSERT_EQ(sqlite3_exec(program, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(program);
    // The program rolled back and committed nothing, but the stamp moves once more, so a reader
    // that looked during the lock looks again.
    EXPECT_NE(db.OtherCommitStamp(), whileLocked);

    // Closed there is none; opened again the connection never repeats an earlier stamp.
    const uint64_t beforeClose = db.OtherCommitStamp();
    db.Close();
    EXPECT_EQ(db.OtherCommitStamp(), 0u);
    ASSERT_TRUE(db.Open(path));
    // The file has not changed between the two readings. A repeated stamp would let rows kept from
    // before the close pass as current, even if another program had written in the meantime.
    EXPECT_NE(db.OtherCommitStamp(), beforeClose);
    EXPECT_EQ(Err::Number(), 0);
}

}  // namespace
