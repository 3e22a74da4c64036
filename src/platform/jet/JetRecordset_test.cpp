#include <QDir>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "testing/TempHome.h"

namespace {

using namespace Jet;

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
        cat.Close();
        ASSERT_TRUE(db.Open(path)) << Err::Description().toStdString();
    }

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
    AddRule("a", 3, "x@y");
    AddRule("b", 1, "x@y");
    AddRule("c", 2, "z@y");
    auto rs = db.OpenRecordset("SELECT * FROM Rules ORDER BY Priority;");
    ASSERT_TRUE(rs) << Err::Description().toStdString();
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(rs->Value("RuleName").toString(), "b");
    EXPECT_TRUE(rs->MoveNext());
    EXPECT_EQ(rs->Value("rulename").toString(), "c");
    EXPECT_TRUE(rs->MoveLast());
    EXPECT_EQ(rs->Value("RuleName").toString(), "a");
    EXPECT_TRUE(rs->MoveNext());
    EXPECT_TRUE(rs->Eof());
    EXPECT_FALSE(rs->MoveNext());
    EXPECT_EQ(Err::Number(), ErrNoCurrentRecord);
    Err::Clear();
    EXPECT_FALSE(rs->Value("RuleName").isValid());
    EXPECT_EQ(Err::Number(), ErrNoCurrentRecord);
    Err::Clear();
    EXPECT_TRUE(rs->MovePrevious());
    EXPECT_EQ(rs->Value("RuleName").toString(), "a");
    EXPECT_TRUE(rs->MoveFirst());
    EXPECT_TRUE(rs->MovePrevious());
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->Value(QStringLiteral("StopProcessing")).typeId(), QMetaType::UnknownType);
    Err::Clear();

    auto empty = db.OpenRecordset("SELECT * FROM Rules WHERE ID=-5");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_TRUE(empty->Bof());
    EXPECT_TRUE(empty->Eof());
    EXPECT_FALSE(empty->MoveFirst());
    EXPECT_EQ(Err::Number(), ErrNoCurrentRecord);
    Err::Clear();
}

}  // namespace
