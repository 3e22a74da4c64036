/*
 * Checks the table in memory through its keys and values, then through the exact bytes that Save
 * writes. Each test gets a fresh table and a TempHome for its files. Expected file contents depend
 * on the order of the SetValue calls, since each successful call moves both the column and the
 * record to the end, so reordering those lines changes the result.
 */
#include "core/clsDataFile.h"

#include "platform/err/Err.h"
#include "testing/FileSizeLimit.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class KeyedDataFileTest : public ::testing::Test
{
protected:
    // The failing saves leave an error pending, which must not reach the next test.
    void TearDown() override { Err::Clear(); }

    static QByteArray readAll(const QString& file)
    {
        // A file that cannot be opened reads like an empty one, so the tests assert a successful
        // save before relying on the contents.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempHome home;
    clsDataFile table;
};

TEST_F(KeyedDataFileTest, KeysAreLowerCasedAndMadeUnique)
{
    EXPECT_EQ(table.AddKey("Name"), "name");
    EXPECT_EQ(table.AddKey("Name"), "name1");
    EXPECT_EQ(table.AddKey("NAME"), "name2");
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.AddKey("Name", true), "name");
    EXPECT_EQ(table.Count(), 3);
    // A literal goes to the const overload; the QString variables below go to the one that
    // rewrites its argument.
    table.DeleteKey("name1");
    EXPECT_EQ(table.AddKey("name"), "name1") << "the smallest free number";

    QString key = "NAME2";
    EXPECT_TRUE(table.KeyExists(key));
    EXPECT_EQ(key, "name2") << "the caller's variable comes back lower-cased";
    key = "Name1";
    table.DeleteKey(key);
    EXPECT_EQ(key, "name1");
    EXPECT_FALSE(table.KeyExists("name1"));

    EXPECT_EQ(table.MaxKey(), 0);
    EXPECT_EQ(table.MaxKey(), 1);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    // Clear has set the counter back, so it starts at 0 again instead of going on with 2.
    EXPECT_EQ(table.MaxKey(), 0);
}

TEST_F(KeyedDataFileTest, ValuesByKeyAndColumn)
{
    table.AddKey("Bob");
    EXPECT_TRUE(table.SetValue("Address", "BOB", "bob@example.com"));
    EXPECT_FALSE(table.SetValue("Address", "nobody", "x")) << "no record is added";
    EXPECT_EQ(table.Count(), 1);
    QString key = "Bob";
    EXPECT_EQ(table.GetValue("Address", key), QVariant("bob@example.com"));
    EXPECT_EQ(key, "bob");
    EXPECT_EQ(table.GetValue("address", "bob"), QVariant(false)) << "column names keep their case";
    EXPECT_EQ(table.GetValue("Never set", "bob"), QVariant(false));
    EXPECT_EQ(table.GetValue("Address", "nobody"), QVariant(false));
}

TEST_F(KeyedDataFileTest, SaveWritesTheFirstRecordsColumnsInKeyOrder)
{
    table.AddKey("a");
    table.AddKey("b");
    table.AddKey("c");
    table.SetValue("Name", "a", "Alice");
    table.SetValue("Count", "a", 3);
    table.SetValue("Count", "c", 5);
    table.SetValue("Name", "c", "Carol");
    table.SetValue("Name", "b", "Bob");
    table.SetValue("Count", "b", 2);
    // Before this call the order is a, c, b; after it c, b, a. The header therefore comes from c,
    // whose Count was set before its Name, and b's values follow that header although b was set
    // the other way round.
    table.SetValue("Name", "A", "Alice again");  // a moves to the end of the key order
    table.AddKey("d");
    table.SetValue("Name", "d", "Dan");  // no Count
    // c has no such column and c supplies the header, so this value is left out.
    table.SetValue("Extra", "d", "not in the file");
    ASSERT_TRUE(table.SaveAs(home.path("keyed.csv")));
    EXPECT_EQ(readAll(home.path("keyed.csv")), "Key,Count,Name\r\n"
                                               "c,5,Carol\r\n"
                                               "b,2,Bob\r\n"
                                               "a,3,Alice again\r\n"
                                               "d,,Dan\r\n");

    // Values the layout cannot hold plainly are quoted as comma-separated files are.
    table.Clear();
    table.AddKey("k,1");
    // The comma, the quotes and the line break each call for quoting; the break is kept as a bare
    // LF inside the field, while lines end in CR LF.
    table.SetValue("Text", "k,1", "a, \"b\"\nc");
    table.SetValue("Flag", "k,1", true);
    table.SetValue("Date", "k,1", QDate(2026, 3, 7));
    // Goes to keyed.csv again, as Clear keeps the file name.
    ASSERT_TRUE(table.Save());
    EXPECT_EQ(readAll(home.path("keyed.csv")), "Key,Text,Flag,Date\r\n"
                                               "\"k,1\",\"a, \"\"b\"\"\nc\",True,07/03/2026\r\n");

    table.Clear();
    ASSERT_TRUE(table.Save());
    EXPECT_EQ(readAll(home.path("keyed.csv")), "") << "no records: an empty file";
}

TEST_F(KeyedDataFileTest, FailedSaveLeavesTheOldFileAndSaysWhy)
{
    // The folder "nowhere" does not exist, so even an empty table cannot be written.
    EXPECT_FALSE(table.SaveAs(home.path("nowhere/keyed.csv")));
    EXPECT_EQ(Err::Number(), Err::PathNotFound);
    EXPECT_TRUE(Err::Description().contains(home.path("nowhere/keyed.csv")));
    Err::Clear();

    table.AddKey("k");
    table.SetValue("Big", "k", QString(4000, 'x'));
    ASSERT_TRUE(table.SaveAs(home.path("keyed.csv")));
    const QByteArray before = readAll(home.path("keyed.csv"));
    // The same length but other letters, so old and new contents can be told apart.
    table.SetValue("Big", "k", QString(4000, 'y'));
    {
        // 4000 letters cannot fit in 1024 bytes, so the write has to fail partway. The block ends
        // the limit before the file is read back.
        FileSizeLimit diskFull(1024);
        EXPECT_FALSE(table.Save());
    }
    EXPECT_EQ(Err::Number(), Err::DiskFull);
    EXPECT_EQ(readAll(home.path("keyed.csv")), before);
    // No partly written file may stay beside the old one.
    EXPECT_EQ(QDir(home.root()).entryList(QDir::Files), QStringList{"keyed.csv"});
}

}  // namespace
