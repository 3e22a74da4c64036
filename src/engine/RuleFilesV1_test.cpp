// The version-1 rule files: the check made before a file is loaded, and writing such files.
#include "engine/RuleFilesV1.h"

#include "core/DataFileClass.h"
#include "platform/err/Err.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using RuleFilesV1::Kind;

// The eight columns in template order, with CRLF line ends; cases append their rows to it. It has
// to follow the incoming list in Columns, because the check compares by position.
const char* const kIncomingHead =
    "8,2\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
    "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n";
// Seven columns with To before From, and plain LF ends, so that the two heads between them cover
// both kinds of line end.
const char* const kOutgoingHead =
    "7,2\nTo,1\nFrom,1\nIncluding this text in subject,1\nIncluding this text in body,1\nTarget Folder,1\n"
    "Copy or Move,1\nStop Processing?,3\n";

class RuleFilesV1Test : public ::testing::Test
{
protected:
    // Fails any test that leaves an error pending. The expectation does not stop the function, so
    // the error is still cleared and cannot spill into the next test.
    void TearDown() override
    {
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
        Err::Clear();
    }

    // Stores the bytes exactly as given, zero bytes and line ends included. Opening for writing
    // truncates, so a loop may reuse one name, and the file is closed when f goes out of scope,
    // before the caller reads it.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = home.path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    TempHome home;
    LogCapture capture;
};

// Each case uses one freedom the check allows, to keep a stricter check from refusing files that
// load correctly.
TEST_F(RuleFilesV1Test, SoundFilesPassTheCheck)
{
    struct Case
    {
        const char* what;
        Kind kind;
        QByteArray bytes;
    };
    // The second incoming row quotes its subject, which keeps the comma inside one cell. The
    // outgoing cases cover a "Mark as read" column that new files lack, and one empty cell past
    // the seventh. In the last case 8 cells plus 99,992 commas make 100,000 cells, all empty after
    // the eighth.
    const std::vector<Case> cases = {
        {"incoming", Kind::Incoming,
         QByteArray(kIncomingHead) + "@acme.example,,contract,,\\\\Personal Folders\\Inbox\\Contracts,C,FALSE,FALSE\r\n"
                                     ",,\"Re: a, b\",,\\\\Personal Folders\\Inbox\\AB,m,yes,N\r\n"},
        {"incoming of seven columns (no Mark as read yet)", Kind::Incoming,
         "7,1\nFrom,1\nTo,1\nIncluding this text in subject,1\nIncluding this text in body,1\nTarget Folder,1\n"
         "Copy or Move,1\nStop Processing?,3\na@b.example,,,,\\\\PF\\A,M,true\n"},
        {"outgoing, columns in another order, lines ending in LF", Kind::Outgoing,
         "3,1\nTarget Folder,1\nTo,1\nMark as read,3\n\\\\PF\\Sent\\X,x@y.example,\n"},
        {"outgoing with an empty trailing cell and a blank line", Kind::Outgoing,
         QByteArray(kOutgoingHead) + "@n.example,,,,\\\\PF\\Sent\\N,M,TRUE,\n\n"},
        {"junk", Kind::Junk, "1,3\r\nEmail Address,1\r\nwinner@lottery.example\r\nO\"Brien@x.example\r\n\r\n"},
        {"created file of one template row", Kind::Junk, "1,1\r\nEmail Address,1\r\n\r\n"},
        {"a row of 100,000 cells, those past the columns empty", Kind::Incoming,
         QByteArray(kIncomingHead) + "a@b.example,,,,\\\\PF\\X,M,TRUE,FALSE" + QByteArray(100000 - 8, ',') + "\r\n"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since all cases share the same expectations.
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_TRUE(RuleFilesV1::CheckFile(c.kind, Write("f.csv", c.bytes), &why)) << why.toStdString();
    }
    QString why;
    EXPECT_TRUE(RuleFilesV1::CheckFile(Kind::Incoming, home.path("missing.csv"), &why)) << "a missing file holds nothing";
}

// Every case must fail for its own reason; a refusal alone would not show that the intended check
// caught it.
TEST_F(RuleFilesV1Test, FilesThatWouldBeMisreadAreRefused)
{
    struct Case
    {
        const char* what;
        Kind kind;
        QByteArray bytes;
        // A fragment the message must contain, so the wording around it may change.
        const char* reason;
    };
    // The binary case gives its length because a zero byte would end a plain string: 22 bytes of
    // text, three zeros and the literal's own terminator make 26. In the "comma outside quotes"
    // row the split subject turns seven cells into eight, the last being TRUE. The flag column
    // typed 9 holds a valid TRUE, so only its type code can cause the refusal. The last case has 8
    // cells, 99,991 more commas and then ",x", which puts the x in cell 100,000.
    const std::vector<Case> cases = {
        {"empty", Kind::Junk, "", "empty"},
        {"binary", Kind::Junk, QByteArray("1,1\r\nEmail Address,1\r\n\0\0\0", 26), "not a text file"},
        {"no column count", Kind::Junk, "Email Address,1\r\nx@y.example\r\n", "no column count"},
        {"zero columns", Kind::Junk, "0,0\r\n", "no column count"},
        {"columns missing", Kind::Incoming, "8,0\r\nFrom,1\r\nTo,1\r\n", "only 2 are described"},
        {"type code no number", Kind::Junk, "1,1\r\nEmail Address,text\r\nx@y.example\r\n", "is no column"},
        {"incoming column out of place", Kind::Incoming,
         "8,0\r\nTo,1\r\nFrom,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
         "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n",
         "column 1 is \"To\" where \"From\" is expected"},
        {"incoming without its folder", Kind::Incoming, "2,1\r\nFrom,1\r\nTo,1\r\na@b.example,\r\n",
         "no column \"Target Folder\""},
        {"incoming with a surplus column", Kind::Incoming,
         QByteArray("9,0\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
                    "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\nNotes,1\r\n"),
         "9 columns where at most 8"},
        {"outgoing with an unknown column", Kind::Outgoing, "2,1\nTarget Folder,1\nRecipient,1\nx,y\n",
         "\"Recipient\", is no column"},
        {"junk heading with a trailing space", Kind::Junk, "1,1\r\nEmail Address ,1\r\nx@y.example\r\n",
         "\"Email Address \", is no column"},
        {"outgoing heading with a leading space", Kind::Outgoing, "2,1\nTarget Folder,1\n To,1\n\\\\PF\\X,x@y.example\n",
         "\" To\", is no column"},
        {"outgoing naming a column twice", Kind::Outgoing, "3,0\nTarget Folder,1\nTo,1\nto,1\n", "named twice"},
        {"junk file of rules", Kind::Junk, "2,0\r\nFrom,1\r\nTarget Folder,1\r\n", "is no column"},
        {"stray quote", Kind::Incoming,
         QByteArray(kIncomingHead) + "\"joe@x.example,,,,\\\\PF\\Joe,M,TRUE,FALSE\r\n", "never closed"},
        {"stray quote in a later cell", Kind::Outgoing,
         QByteArray(kOutgoingHead) + "a@b.example,,\"Re: hello,,\\\\PF\\X,M,TRUE\n", "never closed"},
        {"comma outside quotes", Kind::Outgoing,
         QByteArray(kOutgoingHead) + "a@b.example,,Re: a, b,,\\\\PF\\X,M,TRUE\n", "more cells than"},
        {"a date where a flag belongs", Kind::Incoming,
         QByteArray(kIncomingHead) + "a@b.example,,,,\\\\PF\\X,M,12/03/2004,FALSE\r\n",
         "row 1: \"12/03/2004\" in column \"Stop Processing?\" is no yes/no value"},
        {"an address column typed as a number", Kind::Junk, "1,2\r\nEmail Address,2\r\na@b.example\r\nc@d.example\r\n",
         "column \"Email Address\" has type code 2"},
        {"an address column typed as a flag", Kind::Outgoing,
         "2,1\nTarget Folder,1\nTo,3\n\\\\PF\\X,x@y.example\n", "column \"To\" has type code 3"},
        {"a folder column typed as a date", Kind::Outgoing,
         "2,1\nTarget Folder,4\nTo,1\n\\\\PF\\X,x@y.example\n", "column \"Target Folder\" has type code 4"},
        {"a flag column typed as a time", Kind::Outgoing,
         "2,1\nTarget Folder,1\nStop Processing?,9\n\\\\PF\\X,TRUE\n", "column \"Stop Processing?\" has type code 9"},
        {"a word where a flag belongs, second row", Kind::Incoming,
         QByteArray(kIncomingHead) + "a@b.example,,,,\\\\PF\\X,M,TRUE,FALSE\r\nc@d.example,,,,\\\\PF\\Y,M,TRUE,maybe\r\n",
         "row 2: \"maybe\""},
        {"a row of 100,000 cells, the last one filled", Kind::Incoming,
         QByteArray(kIncomingHead) + "a@b.example,,,,\\\\PF\\X,M,TRUE,FALSE" + QByteArray(100000 - 9, ',') + ",x\r\n",
         "row 1 has more cells than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for each case.
        const QString path = Write("bad.csv", c.bytes);
        QString why;
        EXPECT_FALSE(RuleFilesV1::CheckFile(c.kind, path, &why));
        // CheckFile reports the path with native separators, so this comparison holds where the
        // separator is a slash.
        EXPECT_TRUE(why.startsWith(path + ": ")) << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compares the whole content with what was written, byte for byte.
        EXPECT_EQ(f.readAll(), c.bytes) << "the check changes nothing";
    }
}

// Takes rows through WriteFile, CheckFile and a template load, so the three have to agree on
// columns, quoting and flags.
TEST_F(RuleFilesV1Test, WrittenFilesLoadBackWithTheirRowsAndBlankRowsAreKnown)
{
    const QString path = home.path("Incoming Mail.csv");
    QString why;
    // The empty map in the middle stands for a row of new-row values, and the third row has a
    // comma in its subject. Asserted, since everything below needs the file.
    ASSERT_TRUE(RuleFilesV1::WriteFile(Kind::Incoming, path,
                                       {{{"From", "Boss@Example.com"}, {"Target Folder", "\\\\PF\\Inbox\\Boss"},
                                         {"Stop Processing?", "TRUE"}},
                                        {},
                                        {{"Including this text in subject", "Re: a, b"}, {"Copy or Move", "C"},
                                         {"Target Folder", "\\\\PF\\Inbox\\AB"}, {"Mark as read", "yes"}}},
                                       &why))
        << why.toStdString();
    ASSERT_TRUE(RuleFilesV1::CheckFile(Kind::Incoming, path, &why)) << why.toStdString();
    // Passes no rows, so if the file were replaced after all, the row count below would drop from
    // 3 to 1.
    EXPECT_FALSE(RuleFilesV1::WriteFile(Kind::Incoming, path, {}, &why)) << "an existing file is left alone";

    DataFileClass file;
    QStringList headings;
    QList<int16_t> types;
    // Also fills the two lists that the template load needs.
    EXPECT_EQ(RuleFilesV1::Columns(Kind::Incoming, &headings, &types), 8);
    ASSERT_TRUE(file.OpenFileCheckTemplate(headings, types, path).toBool());
    // Three maps give three rows because the first fills the row a new file already has; one row
    // too many would show up here.
    ASSERT_EQ(file.TotalRows(), 3);
    EXPECT_EQ(file.GetValue("From", 1).toString(), "Boss@Example.com");
    EXPECT_TRUE(RuleFilesV1::FlagValue(file.GetValue("Stop Processing?", 1)));
    // Row 1 was given no value for this flag, so its new-row value has to read as false.
    EXPECT_FALSE(RuleFilesV1::FlagValue(file.GetValue("Mark as read", 1)));
    // The comma comes back inside one cell, so writing and reading agree on the quoting.
    EXPECT_EQ(file.GetValue("Including this text in subject", 3).toString(), "Re: a, b");
    EXPECT_TRUE(RuleFilesV1::FlagValue(file.GetValue("Mark as read", 3)));
    EXPECT_FALSE(RuleFilesV1::IsBlankRow(file, Kind::Incoming, 1));
    EXPECT_TRUE(RuleFilesV1::IsBlankRow(file, Kind::Incoming, 2));
    // Row 3 has no sender or recipient, but its subject and folder are enough to make it a rule.
    EXPECT_FALSE(RuleFilesV1::IsBlankRow(file, Kind::Incoming, 3));
    // Closed here because the same object opens the junk file further down.
    file.CloseFile();

    EXPECT_FALSE(RuleFilesV1::WriteFile(Kind::Junk, home.path("Junk Mail.csv"), {{{"From", "x"}}}, &why));
    EXPECT_TRUE(why.contains("no column")) << why.toStdString();
    // The heading is refused before anything is created, which also leaves the path free for the
    // next call.
    EXPECT_FALSE(QFile::exists(home.path("Junk Mail.csv")));
    ASSERT_TRUE(RuleFilesV1::WriteFile(Kind::Junk, home.path("Junk Mail.csv"), {}, &why));
    ASSERT_TRUE(file.OpenFile(home.path("Junk Mail.csv")));
    EXPECT_EQ(file.TotalRows(), 1) << "a file created without rows holds one row of new-row values";
    EXPECT_TRUE(RuleFilesV1::IsBlankRow(file, Kind::Junk, 1));
}

}  // namespace
