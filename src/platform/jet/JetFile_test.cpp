// Covers the file work of Connection.cpp (compaction, checks) and JetTextImport.cpp.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include "platform/err/Err.h"
#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "testing/FileSizeLimit.h"
#include "testing/PowerCutVfs.h"
#include "testing/TempHome.h"

namespace {

using namespace Jet;

// A file that cannot be opened gives an empty array, which no digest can equal, since SHA-256
// yields 32 bytes even for an empty file.
QByteArray Hash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The assertion ends only this helper, so a test goes on after a failed open. Truncating lets a
// test reuse one file name for several contents, and closing the file on return flushes the bytes
// before the code under test reads them.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test runs on a new fixture, and so on a new home and a new pair of empty tables. The
// catalog is local to SetUp; the compaction test counts on no connection being left open on the
// file when its body starts.
class JetFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The error state outlives a single test, so what an earlier one left behind must not
        // reach the checks of Err::Number here.
        Err::Clear();
        path = home.path("Rules.mdb");
        Catalog cat;
        ASSERT_TRUE(cat.Create(path));
        Table corpus("Good_Corpus");
        Column id("ID", DataType::Integer);
        id.AutoIncrement = true;
        corpus.AppendColumn(id);
        corpus.AppendColumn("Token", DataType::Text, 255);
        corpus.AppendColumn("Count", DataType::Integer);
        corpus.AppendKey("PK_ID", KeyType::Primary, "ID");
        ASSERT_TRUE(cat.AppendTable(corpus));
        Table headers("Spam Headers");
        headers.AppendColumn("Header", DataType::Text);
        Column criteria("Criteria", DataType::Text);
        // Nullable, so that a test can tell an empty quoted field, loaded as empty text, from a
        // missing value.
        criteria.Nullable = true;
        headers.AppendColumn(criteria);
        // The key is text and compares without case; the duplicate test needs X-A and x-a to clash
        // on it.
        headers.AppendKey("PK_Header", KeyType::Primary, "Header");
        ASSERT_TRUE(cat.AppendTable(headers));
    }

    // Gives the first column of the first row, or -1 when the statement cannot be opened, a value
    // that no row count can have.
    int Count(Connection& db, const QString& sql)
    {
        auto rs = db.OpenRecordset(sql);
        return rs ? rs->Value(0).toInt() : -1;
    }

    // The directory takes the place of a database and the file name that of a table. HDR=YES makes
    // the first line name the columns, so a file may leave out ID. The three values are filled in
    // together, so a % in the directory is not taken for a placeholder.
    QString BulkLoad(const QString& table, const QString& file)
    {
        return QStringLiteral("INSERT INTO [%1] SELECT * FROM [Text;Database=%2/;HDR=YES].[%3]").arg(table, home.tempDir(), file);
    }

    TempHome home;
    QString path;
};

// A full disk refuses the commit that ends a table's creation or a bulk load (the release of the
// savepoint that began the transaction): the connection leaves that transaction, so later
// transactions start and commit once there is room again, and other connections can write.
TEST_F(JetFileTest, ACommitTheDiskRefusesLeavesNoTransactionOpen)
{
    WriteFile(home.path("rows.csv"), "Token,Count\nalpha,1\nbeta,2\n");
    struct Case
    {
        const char* name;
        // True when the write went through. The bulk load counts as written when it reports both
        // data rows of rows.csv.
        std::function<bool(Catalog&, Connection&)> write;
    };
    const Case cases[] = {
        {"a table appended",
         [](Catalog& cat, Connection&) {
             Table t("Grown");
             t.AppendColumn("Text", DataType::Text, 255);
             return cat.AppendTable(t);
         }},
        {"a bulk load", [this](Catalog&, Connection& db) { return db.Execute(BulkLoad("Good_Corpus", "rows.csv")) == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection db;
        ASSERT_TRUE(db.Open(path));
        Catalog cat;
        // The catalog works on db itself, so a transaction that AppendTable left open would show
        // in the BeginTrans and CommitTrans below.
        ASSERT_TRUE(cat.SetActiveConnection(db));
        bool written = false;
        {
            // The limit is the present size of the file, so a write that has to grow it fails. The
            // block ends the limit before the connection is tried again.
            FileSizeLimit full(QFileInfo(path).size());
            written = c.write(cat, db);
        }
        EXPECT_FALSE(written) << "the disk had room";
        Err::Clear();
        ASSERT_TRUE(db.BeginTrans()) << qPrintable(Err::Current().description);
        EXPECT_TRUE(db.Execute("INSERT INTO [Spam Headers] ([Header]) VALUES ('X-After')") == 1);
        EXPECT_TRUE(db.CommitTrans()) << qPrintable(Err::Current().description);
        Connection other;
        ASSERT_TRUE(other.Open(path));
        // A write lock still held by db would refuse this delete. It also removes X-After, whose
        // key would otherwise clash when the next case inserts it again.
        EXPECT_EQ(other.Execute("DELETE FROM [Spam Headers]"), 1) << qPrintable(Err::Current().description);
        other.Close();
        db.Close();
    }
}

// The disk fills in the middle of a long transaction of savepoints, one a row, as a first start
// stores its converted rules: SQLite undoes the whole transaction by itself. Every later step of
// it, and the commit that ends it, names that first failure, not a savepoint that is gone.
TEST_F(JetFileTest, ATransactionTheFullDiskEndedNamesThatFailureToTheEnd)
{
    Connection db;
    ASSERT_TRUE(db.Open(path));
    // With the row number added the token has at most 255 characters (250 and the five digits of
    // 39999), which is just the size of the Token column, so no row fails for its length.
    const QString token(250, u't');
    QString first;
    bool committed = true;
    QStringList later;
    {
        FileSizeLimit full(QFileInfo(path).size());
        // The outer transaction. The BeginTrans and CommitTrans of each row nest inside it, so
        // nothing is final until the commit after the loop.
        ASSERT_TRUE(db.BeginTrans());
        // Rows past what the page cache holds, so that pages are written before the commit; the
        // rules of a long list go on after the failure.
        for (int i = 0; i < 40000 && later.size() < 150; ++i) {
            // Each row starts without a pending error, so the description recorded below comes
            // from this row's own step and is not left over from the row before.
            Err::Clear();
            const bool begun = db.BeginTrans();
            bool ok = begun && db.Execute("INSERT INTO Good_Corpus (Token, [Count]) VALUES (?, ?)", {token + QString::number(i), i}) == 1;
            ok = ok && db.CommitTrans();
            if (!ok) {
                // The first failure is kept apart and the next 150 are gathered, so the loop stops
                // after 151 failed rows, or after 40000 rows if the limit never bites.
                if (first.isEmpty())
                    first = Err::Current().description;
                else
                    later << Err::Current().description;
                // The description has been read by now, so the rollback cannot replace it. A row
                // whose BeginTrans failed has no level of its own, and rolling back then would hit
                // the outer transaction.
                Err::Attempt rollback;
                if (begun)
                    db.RollbackTrans();
            }
        }
        Err::Clear();
        // The commit runs while the limit still holds, and its error is kept for the comparison
        // with the first failure.
        committed = db.CommitTrans();
    }
    ASSERT_FALSE(first.isEmpty()) << "the disk had room";
    EXPECT_FALSE(committed);
    EXPECT_EQ(Err::Current().description.toStdString(), first.toStdString());
    // Taking out the descriptions equal to the first leaves those that differ, so a failing check
    // prints just the strays.
    later.removeAll(first);
    EXPECT_EQ(later, QStringList());
    Err::Clear();
    // Rolled back as a refused commit is, the connection has left the transaction: the next one
    // starts and commits with room.
    EXPECT_TRUE(db.RollbackTrans()) << qPrintable(Err::Current().description);
    ASSERT_TRUE(db.BeginTrans()) << qPrintable(Err::Current().description);
    EXPECT_EQ(db.Execute("INSERT INTO [Spam Headers] ([Header]) VALUES ('X-After')"), 1);
    EXPECT_TRUE(db.CommitTrans()) << qPrintable(Err::Current().description);
    // The rows stored before the disk filled are gone as well.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM Good_Corpus"), 0);
}

TEST_F(JetFileTest, CompactionIsRefusedWhileAnotherConnectionHoldsTheFile)
{
    {
        Connection db;
        ASSERT_TRUE(db.Open(path));
        ASSERT_TRUE(db.BeginTrans());
        for (int i = 0; i < 200; ++i)
            db.Execute(QStringLiteral("INSERT INTO Good_Corpus (Token, [Count]) VALUES ('t%1', %1)").arg(i));
        ASSERT_TRUE(db.CommitTrans());
        // The counts run from 0 to 199. Those from 11 to 199 go, 189 rows, and 0 to 10 stay, the
        // 11 rows looked for in the compacted file.
        EXPECT_EQ(db.Execute("DELETE FROM Good_Corpus WHERE [Count] > 10"), 189);
    }
    const QString target = home.path("compact.mdb");
    Connection cache;
    // Opened by a full connection string, yet counted under the bare path below: the count goes by
    // the file and not by the text it was opened with. The connection of the block above is gone
    // by then.
    ASSERT_TRUE(cache.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";"));
    EXPECT_EQ(Connection::OpenConnectionCount(path), 1);
    const QByteArray before = Hash(path);
    EXPECT_FALSE(Connection::CompactDatabase(path, target));
    EXPECT_EQ(Err::Number(), ErrUnspecified);
    EXPECT_TRUE(Err::Description().contains("in use"));
    Err::Clear();
    // A refused compaction must leave no target behind, since an existing target makes a later
    // attempt fail with ErrFileExists.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(Hash(path), before);

    cache.Close();
    EXPECT_EQ(Connection::OpenConnectionCount(path), 0);
    ASSERT_TRUE(Connection::CompactDatabase(path, target)) << Err::Description().toStdString();
    EXPECT_EQ(Hash(path), before) << "the source is never changed";
    EXPECT_LE(QFileInfo(target).size(), QFileInfo(path).size());
    Connection compacted;
    ASSERT_TRUE(compacted.Open(target));
    EXPECT_EQ(Count(compacted, "SELECT COUNT(*) FROM Good_Corpus"), 11);
    compacted.Close();

    EXPECT_FALSE(Connection::CompactDatabase(path, target)) << "the target must not exist";
    EXPECT_EQ(Err::Number(), ErrFileExists);
    Err::Clear();
    EXPECT_FALSE(Connection::CompactDatabase(home.path("missing.mdb"), home.path("x.mdb")));
    EXPECT_TRUE(Err::Failed());
    Err::Clear();
}

TEST_F(JetFileTest, BulkLoadReadsQuotedFieldsAndMapsColumnsByName)
{
    // The blank after a comma is not part of the field, a doubled quote stands for one, and a
    // comma or line break inside quotes is data. The blank line is no row, so the six data entries
    // with it still make five rows.
    WriteFile(home.tempDir() + "/headers.tmp",
              "Header, Criteria\r\n"
              "X-Spam-Flag, \"\"\r\n"
              "Subject, \"buy, now\"\r\n"
              "X-Quote, \"say \"\"hi\"\"\"\r\n"
              "X-Lines, \"one\r\ntwo\"\r\n"
              "\r\n"
              "X-Score, 5.5\r\n");
    Connection db;
    ASSERT_TRUE(db.Open(path));
    EXPECT_EQ(db.Execute(BulkLoad("Spam Headers", "headers.tmp")), 5) << Err::Description().toStdString();
    auto rs = db.OpenRecordset("SELECT Header, Criteria FROM [Spam Headers] ORDER BY Header");
    ASSERT_TRUE(rs);
    QStringList got;
    // Null is written as a mark of its own, so that it cannot pass for empty text in the
    // comparison.
    for (; !rs->Eof(); rs->MoveNext())
        got << rs->Value(0).toString() + "=" + (rs->Value(1).isNull() ? QString("<null>") : rs->Value(1).toString());
    EXPECT_EQ(got, QStringList({"Subject=buy, now", "X-Lines=one\r\ntwo", "X-Quote=say \"hi\"", "X-Score=5.5", "X-Spam-Flag="}));

    // The corpus file: no quoting, blanks after the commas, the ID numbered by the table.
    WriteFile(home.tempDir() + "/corpus.tmp", "Token, Count\r\noffer, 12\r\nfree, 3\r\nCorpus_Version, 2\r\n");
    EXPECT_EQ(db.Execute(BulkLoad("Good_Corpus", "corpus.tmp")), 3);
    EXPECT_EQ(Count(db, "SELECT [Count] FROM Good_Corpus WHERE Token='OFFER'"), 12);
    // The table was empty, so the three rows took 1 to 3. The load into Spam Headers gave out no
    // number, as that table has no auto-increment column.
    EXPECT_EQ(db.LastIdentity(), 3);
}

TEST_F(JetFileTest, BulkLoadIsAllOrNothing)
{
    Connection db;
    ASSERT_TRUE(db.Open(path));
    ASSERT_EQ(db.Execute("INSERT INTO Good_Corpus (Token, [Count]) VALUES ('kept', 1)"), 1);
    // In the first two cases row a is good and the row after it fails (the long token has 300
    // characters where 255 fit), so they show that a row already read is taken back. The other two
    // fail at the header and at the first data row.
    struct Case
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"not a number", "Token, Count\r\na, 1\r\nb, many\r\nc, 3\r\n"},
        {"text too long", "Token, Count\r\na, 1\r\n" + QByteArray(300, 'x') + ", 2\r\n"},
        {"unknown column", "Token, Weight\r\na, 1\r\n"},
        {"open quote", "Token, Count\r\n\"a, 1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(home.tempDir() + "/bad.tmp", c.text);
        EXPECT_EQ(db.Execute(BulkLoad("Good_Corpus", "bad.tmp")), -1);
        EXPECT_TRUE(Err::Failed());
        Err::Clear();
        // One row is the one named kept, stored before the loads.
        EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM Good_Corpus"), 1);
    }
    WriteFile(home.tempDir() + "/dupes.tmp", "Header, Criteria\r\nX-A, 1\r\nx-a, 2\r\n");
    EXPECT_EQ(db.Execute(BulkLoad("Spam Headers", "dupes.tmp")), -1);
    EXPECT_EQ(Err::Number(), ErrIntegrity);
    EXPECT_TRUE(Err::Description().contains("Line 3"));
    Err::Clear();
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM [Spam Headers]"), 0);
    // The file stands where a table name would, so a missing file is reported as a missing table.
    EXPECT_EQ(db.Execute(BulkLoad("Spam Headers", "absent.tmp")), -1);
    EXPECT_EQ(Err::Number(), ErrNoSuchTable);
    Err::Clear();
}

// A kill or a power cut in the middle of a commit leaves the file cut short of what its header
// says, with the journal that holds what it had: the next open plays the journal back and finds
// the rows of before the commit, or, once the commit was through, those after it.
TEST_F(JetFileTest, ACommitCutByAKillOrAPowerCutOpensWithTheRowsOfBeforeOrAfterIt)
{
    const QString token(200, u'x');
    {
        Connection db;
        ASSERT_TRUE(db.Open(path));
        // Committed before the cuts are set up, so this row has to be there whichever step is cut.
        ASSERT_EQ(db.Execute("INSERT INTO [Good_Corpus] ([Token], [Count]) VALUES (?, 1)", {"before"}), 1);
    }
    PowerCutVfs vfs;
    {
        Connection db;
        ASSERT_TRUE(db.Open(path));
        ASSERT_TRUE(db.BeginTrans());
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(db.Execute("INSERT INTO [Good_Corpus] ([Token], [Count]) VALUES (?, ?)", {token, i}), 1);
        ASSERT_TRUE(db.CommitTrans());
    }
    // Taken once, before the loop opens the file again, so the bound stays fixed. Cuts run from 0
    // to steps inclusive, from none of the recorded steps done to all of them.
    const size_t steps = vfs.steps();
    for (size_t cut = 0; cut <= steps; ++cut) {
        for (const bool power : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cut " << cut << " of " << steps << (power ? " by a power cut" : " by a kill"));
            // The callback ignores the file name it is given and answers alike for each file: true
            // for a power cut, false for a kill.
            vfs.cutAt(cut, [power](const QString&) { return power; });
            Connection db;
            ASSERT_TRUE(db.Open(path)) << Err::Description().toStdString();
            const int rows = Count(db, "SELECT COUNT(*) FROM [Good_Corpus]");
            // One row is the state before the transaction, and 401 is that row and the 400 of the
            // loop. Anything between would be a commit half applied, and -1 a file that cannot be
            // queried.
            EXPECT_TRUE(rows == 1 || rows == 401) << rows;
            db.Close();
            Err::Clear();
        }
    }
}

TEST_F(JetFileTest, FilesThatAreNotIntactDatabasesFailWithoutBeingTouched)
{
    const QByteArray good = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The loop below writes up to byte 4095, so the file has to be longer than that.
    ASSERT_GT(good.size(), 4096);
    QByteArray overwritten = good;
    // A SQLite file starts with a header of 100 bytes. Starting after it keeps the header valid,
    // so the damage has to be found in what follows.
    for (int i = 100; i < 4096; ++i)
        overwritten[i] = char(i * 7);
    // The header and the first page sound, the page of a table damaged: only a check of every
    // page finds it.
    const int pageSize = (uchar(good[16]) << 8) | uchar(good[17]);
    // The page size stands in bytes 16 and 17 of the header, high byte first: 0x10 and 0x00 give
    // 4096. With three pages, the second can be damaged while sound pages stand on both sides of
    // it.
    ASSERT_GE(good.size(), 3 * pageSize);
    QByteArray pageDamaged = good;
    for (int i = pageSize; i < 2 * pageSize; ++i)
        pageDamaged[i] = char(0x7f);
    // SQLite itself takes a file of no bytes for a new, empty database, so refusing the empty file
    // is up to Open.
    struct Case
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text file", "Token, Count\r\noffer, 12\r\n"},
        {"empty file", QByteArray()},
        {"truncated", good.left(good.size() / 2)},
        {"first page overwritten", overwritten},
        {"header only", good.left(100)},
        {"a table page damaged", pageDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = home.path(QStringLiteral("bad-%1.mdb").arg(c.name).replace(u' ', u'-'));
        WriteFile(file, c.bytes);
        const QByteArray before = Hash(file);
        Connection db;
        EXPECT_FALSE(db.Open(file));
        EXPECT_EQ(Err::Number(), ErrUnspecified);
        EXPECT_FALSE(Err::Description().isEmpty());
        Err::Clear();
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(Hash(file), before);
        EXPECT_EQ(QFileInfo(file).size(), c.bytes.size());
        // Neither a changed byte nor a journal next to the file may remain from the failed open.
        EXPECT_FALSE(QFileInfo::exists(file + "-journal"));
        // A failed open must not stay in the count, as an open connection makes CompactDatabase
        // refuse the file.
        EXPECT_EQ(Connection::OpenConnectionCount(file), 0);
        EXPECT_FALSE(Connection::CompactDatabase(file, file + ".compact"));
        Err::Clear();
        EXPECT_FALSE(QFileInfo::exists(file + ".compact"));
    }
    Connection missing;
    EXPECT_FALSE(missing.Open(home.path("nowhere.mdb")));
    EXPECT_TRUE(Err::Description().contains("nowhere.mdb"));
    Err::Clear();
    // SQLite creates a missing file by default; Open must report it instead and create nothing.
    EXPECT_FALSE(QFileInfo::exists(home.path("nowhere.mdb")));
}

}  // namespace
