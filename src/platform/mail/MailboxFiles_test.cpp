/*
 * Writes mail files and folders under a temporary home and reads them back through ReadMailSource,
 * which opens the source and then takes in its pending files until none is left. The checks cover
 * the messages, their order, and how the result tells a whole failure (failure set, no messages)
 * from a partial one (skipped and problem set beside the messages that could be read). Raw bytes
 * are compared where splitting has to be exact, and ParseMessage is used where a subject is enough
 * to tell messages apart.
 */
#include "platform/mail/MailImport.h"

#include "platform/err/Err.h"
#include "platform/mail/MailTesting_test.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Outlook;
using MailTesting::Crlf;

namespace {

// Parent folders are made as needed, so a test can name a nested path directly. A failed ASSERT
// here returns from this helper only, and the calling test goes on. The file is closed when the
// function returns, so its bytes are in place before the reader opens it.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

class MailSourceTest : public ::testing::Test
{
protected:
    // Err is used without an object, so an error left set would outlive the fixture and could
    // reach a later test that checks Err::Failed().
    void TearDown() override { Err::Clear(); }
    TempHome home;
};

TEST_F(MailSourceTest, MboxKeepsEveryMessageAndUnquotesFromLines)
{
    // A "From " line separates messages when at least two of three signs hold: a blank line before
    // it, a header line after it, an envelope date in it. The line for carla has no blank line
    // before it but has the other two, so it splits. "From now on" has only the blank line before
    // it, one sign of three, so it stays in the body.
    const QByteArray mbox =
        "From anna@example.org Tue Nov 14 09:30:00 2023\n"
        "From: anna@example.org\n"
        "Subject: one\n"
        "\n"
        ">From the start, this was quoted.\n"
        ">>From here too.\n"
        "> From is not quoted this way.\n"
        "\n"
        // Second message: truncated in the middle of a multipart, no blank line after it.
        "From bo@example.net Tue Nov 14 09:31:00 2023\n"
        "From: bo@example.net\n"
        "Subject: two (broken)\n"
        "Content-Type: multipart/mixed; boundary=zz\n"
        "\n"
        "--zz\n"
        "Content-Type: text/plain\n"
        "\n"
        "cut off here\n"
        "From carla@example.com Tue Nov 14 09:32:00 2023\n"
        "From: carla@example.com\n"
        "Subject: three\n"
        "\n"
        "An mboxo body line follows after a blank line.\n"
        "\n"
        "From now on it is not quoted.\n"
        "\n"
        "From dora@example.com Tue Nov 14 09:33:00 2023\n"
        "Subject: four\n"
        "\n"
        "last\n";
    WriteFile(home.path("mail/inbox.mbox"), mbox);

    const MailSource source = ReadMailSource(home.path("mail/inbox.mbox"));
    EXPECT_TRUE(source.problem.isEmpty()) << source.problem.toStdString();
    const QList<QByteArray>& messages = source.messages;
    ASSERT_EQ(messages.size(), 4);
    // The envelope line and the closing blank line are gone, and one '>' is taken from each quoted
    // line: ">>From" becomes ">From". In "> From" a space follows the '>', so the line is left as
    // it was.
    EXPECT_EQ(messages[0], "From: anna@example.org\nSubject: one\n\n"
                           "From the start, this was quoted.\n>From here too.\n"
                           "> From is not quoted this way.\n");
    // The multipart is never closed, but the splitter looks at lines and not at MIME structure, so
    // the damage stays within this message.
    EXPECT_EQ(ParseMessage(messages[1]).subject, "two (broken)");
    EXPECT_TRUE(ParseMessage(messages[1]).body.contains("cut off here"));
    const ParsedMessage third = ParseMessage(messages[2]);
    EXPECT_EQ(third.subject, "three");
    EXPECT_TRUE(third.body.contains("From now on it is not quoted."));
    // No blank line closes the file, so there is nothing to drop and the line end after "last" is
    // kept.
    EXPECT_EQ(messages[3], "Subject: four\n\nlast\n");
}

TEST_F(MailSourceTest, MboxWithCrlfLineEnds)
{
    // Lines are judged without their '\r', so separators and blank lines are found as with plain
    // '\n'. The closing blank line is two bytes here: "body 1\r\n\r\n" has to end as "body 1\r\n",
    // not with a stray '\r'.
    WriteFile(home.path("crlf.mbox"),
              Crlf("From a@example.org Tue Nov 14 09:30:00 2023\nSubject: one\n\nbody 1\n\n"
                   "From b@example.org Tue Nov 14 09:31:00 2023\nSubject: two\n\nbody 2\n"));
    const QList<QByteArray> messages = ReadMailSource(home.path("crlf.mbox")).messages;
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "Subject: one\r\n\r\nbody 1\r\n");
    EXPECT_EQ(messages[1], "Subject: two\r\n\r\nbody 2\r\n");
}

TEST_F(MailSourceTest, SingleEmlFile)
{
    // "From:" is a header while "From " opens an mbox file; the fifth character alone decides that
    // this file is one message, returned byte for byte.
    const QByteArray mail = Crlf("From: a@example.org\nSubject: only\n\nbody\n");
    WriteFile(home.path("one.eml"), mail);
    const MailSource source = ReadMailSource(home.path("one.eml"));
    ASSERT_EQ(source.messages.size(), 1);
    EXPECT_EQ(source.messages[0], mail);
    EXPECT_TRUE(source.problem.isEmpty());
    EXPECT_EQ(source.failure, 0);
}

TEST_F(MailSourceTest, MaildirInDeliveryOrder)
{
    const QString root = home.path("Maildir");
    auto mail = [](const char* subject) {
        return QByteArray("From: a@example.org\nSubject: ") + subject + "\n\nx\n";
    };
    // Leading numbers are compared first: 999999999 comes before 1700000100, though as text it
    // would come after. Where they are equal the rest is compared with digits as numbers, so M3 in
    // new/ comes before M20 in cur/.
    WriteFile(root + "/cur/1700000100.M20P7.host:2,S", mail("third"));
    WriteFile(root + "/cur/999999999.M1P1.host:2,RS", mail("first"));
    WriteFile(root + "/new/1700000100.M3P7.host", mail("second"));
    WriteFile(root + "/new/1700000200.M1P7.host", mail("fourth"));
    // Only cur/ and new/ are listed, and names that begin with a dot are left out, so neither of
    // these two may appear or be reported.
    WriteFile(root + "/tmp/1700000300.M1P7.host", mail("not delivered"));
    WriteFile(root + "/cur/.hidden", mail("hidden"));

    const MailSource source = ReadMailSource(root);
    EXPECT_TRUE(source.problem.isEmpty());
    QStringList subjects;
    for (const QByteArray& raw : source.messages)
        subjects << ParseMessage(raw).subject;
    EXPECT_EQ(subjects, QStringList({"first", "second", "third", "fourth"}));

    // Either cur/ or new/ is enough to make a folder a Maildir. An empty Maildir is an empty
    // mailbox and no failure, unlike an empty plain folder, which gives FileNotFound.
    QDir().mkpath(home.path("EmptyMaildir/new"));
    const MailSource empty = ReadMailSource(home.path("EmptyMaildir"));
    EXPECT_TRUE(empty.messages.isEmpty());
    EXPECT_TRUE(empty.problem.isEmpty());
    EXPECT_EQ(empty.failure, 0);
}

// What else a Maildir's cur/ and new/ may hold: a link to a message file is delivered; a link to
// nothing, a folder and a named pipe are passed over without a word, as no mail.
TEST_F(MailSourceTest, MaildirTakesFilesAndLinksToFilesOnly)
{
    const QString root = home.path("Maildir");
    auto mail = [](const char* subject) {
        return QByteArray("From: a@example.org\nSubject: ") + subject + "\n\nx\n";
    };
    WriteFile(root + "/cur/1.M1.host:2,", mail("file"));
    WriteFile(home.path("elsewhere/linked.eml"), mail("linked"));
    ASSERT_EQ(::symlink(QFile::encodeName(home.path("elsewhere/linked.eml")).constData(),
                        QFile::encodeName(root + "/cur/2.M1.host:2,").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(root + "/cur/3.M1.host:2,").constData()), 0);
    ASSERT_TRUE(QDir().mkpath(root + "/new/4.M1.host"));
    // The pipe has to be dropped while listing, by its type: opening it for reading would wait for
    // a writer and hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/new/5.M1.host").constData(), 0600), 0);
    WriteFile(root + "/new/6.M1.host", mail("new file"));

    const MailSource source = ReadMailSource(root);
    QStringList subjects;
    for (const QByteArray& raw : source.messages)
        subjects << ParseMessage(raw).subject;
    EXPECT_EQ(subjects, QStringList({"file", "linked", "new file"}));
    EXPECT_TRUE(source.problem.isEmpty()) << source.problem.toStdString();
    EXPECT_EQ(source.failure, 0);
}

// Names that open with equal numbers (leading zeros aside), numbers too long for a machine word,
// no number at all, and one name in both cur/ and new/: numbers in order, then the rest of the name,
// and cur/ before new/ for the same name.
TEST_F(MailSourceTest, MaildirOrderOfNamesThatOpenWithNumbersOrNot)
{
    const QString root = home.path("Maildir");
    // Listed in the expected order, each file's place serving as its subject. 0010 and 10 are
    // equal as numbers, so M1 and M2 decide. "10.M2.host" is the same key in both folders once
    // ":2," is cut, so the path decides. The numbers of more than 18 digits get no leading number
    // and are compared by length, then digit by digit. "host" comes last because letters sort
    // after digits.
    const char* const inOrder[] = {
        "cur/9.M1.host:2,",
        "cur/0010.M1.host:2,",
        "cur/10.M2.host:2,",
        "new/10.M2.host",
        "cur/10000000000000000000.M1.host:2,",
        "cur/99999999999999999999.M1.host:2,",
        "cur/100000000000000000000.M1.host:2,",
        "cur/host.M1:2,",
    };
    int rank = 0;
    for (const char* name : inOrder)
        WriteFile(root + "/" + name, QByteArray("From: a@example.org\nSubject: ") + QByteArray::number(rank++) + "\n\nx\n");

    QStringList subjects, expected;
    for (const QByteArray& raw : ReadMailSource(root).messages)
        subjects << ParseMessage(raw).subject;
    // After the loop above, rank is the number of files written.
    for (int i = 0; i < rank; ++i)
        expected << QString::number(i);
    EXPECT_EQ(subjects, expected);
}

TEST_F(MailSourceTest, FolderOfEmlAndMboxFilesByNameWithTheRestNamed)
{
    // mail9 is read before mail10 because digits count as numbers, and the suffix is matched in
    // any case. "old mail" has no suffix and is taken for its opening "From " line.
    WriteFile(home.path("export/mail10.eml"), "Subject: ten\n\nx\n");
    WriteFile(home.path("export/mail9.EML"), "Subject: nine\n\nx\n");
    WriteFile(home.path("export/old mail"), "From a@example.org Mon Jan  1 10:00:00 2024\nSubject: boxed 1\n\nx\n\n"
                                            "From a@example.org Mon Jan  1 10:01:00 2024\nSubject: boxed 2\n\nx\n");
    WriteFile(home.path("export/notes.txt"), "not mail");
    // The length is given because the bytes hold zeros, at which a plain C string would end. The
    // name gets this file through the listing; it is refused only when it is read.
    WriteFile(home.path("export/photo.eml"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    WriteFile(home.path("export/sub/deeper.eml"), "Subject: deeper\n\nx\n");
    const MailSource source = ReadMailSource(home.path("export"));
    QStringList subjects;
    for (const QByteArray& raw : source.messages)
        subjects << ParseMessage(raw).subject;
    EXPECT_EQ(subjects, (QStringList{"nine", "ten", "boxed 1", "boxed 2"}));
    EXPECT_EQ(source.failure, 0);
    // Something was passed over, yet failure stays 0 because messages were read; callers have to
    // look at both.
    EXPECT_NE(source.skipped, 0);
    EXPECT_TRUE(source.problem.contains("notes.txt (not an .eml or mbox file)")) << source.problem.toStdString();
    EXPECT_TRUE(source.problem.contains("sub/ (a folder")) << source.problem.toStdString();
    EXPECT_TRUE(source.problem.contains("photo.eml (") && source.problem.contains("is not a mail message"))
        << source.problem.toStdString();

    // Nothing but what is passed over: a failure that names it.
    WriteFile(home.path("notes/readme.txt"), "not mail");
    // With no file to read, the listing names what it passed over at once, and ReadMailSource
    // turns that into a failure carrying the skipped number.
    const MailSource none = ReadMailSource(home.path("notes"));
    EXPECT_TRUE(none.messages.isEmpty());
    EXPECT_NE(none.failure, 0);
    EXPECT_TRUE(none.problem.contains("readme.txt")) << none.problem.toStdString();
}

TEST_F(MailSourceTest, UnreadableSourcesGiveAClearError)
{
    struct Case
    {
        QString path;
        int32_t number;
    };
    QDir().mkpath(home.path("nothing-here"));
    WriteFile(home.path("empty.eml"), QByteArray());
    // A text file and a picture renamed .eml: no header line, so no message.
    WriteFile(home.path("notes.eml"), "Shopping list\n\nmilk: 2 litres\n");
    WriteFile(home.path("photo.eml"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const Case cases[] = {{home.path("missing.mbox"), Err::FileNotFound},
                          {QString(), Err::FileNotFound},
                          {home.path("nothing-here"), Err::FileNotFound},
                          {home.path("empty.eml"), Err::InputPastEnd},
                          {home.path("notes.eml"), Err::InvalidFileFormat},
                          {home.path("photo.eml"), Err::InvalidFileFormat}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const MailSource source = ReadMailSource(c.path);
        EXPECT_TRUE(source.messages.isEmpty());
        EXPECT_FALSE(source.problem.isEmpty());
        EXPECT_EQ(source.failure, c.number);
        EXPECT_FALSE(Err::Failed()) << "the reader leaves raising to its caller";
    }
}

TEST_F(MailSourceTest, UnreadableFileInAFolderIsSkippedAndNamed)
{
    // Permission bits do not stop root, so the file would be read and nothing skipped.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteFile(home.path("box/a.eml"), "Subject: a\n\nx\n");
    WriteFile(home.path("box/b.eml"), "Subject: b\n\nx\n");
    // The .eml suffix puts the file on the list without opening it, so the refusal comes up when
    // its turn to be read comes, after a.eml has been delivered.
    QFile::setPermissions(home.path("box/b.eml"), QFileDevice::Permissions());
    const MailSource source = ReadMailSource(home.path("box"));
    EXPECT_EQ(source.messages.size(), 1);
    EXPECT_EQ(source.failure, 0);
    EXPECT_TRUE(source.problem.contains("b.eml"));
}

TEST_F(MailSourceTest, UnreadableMaildirFolderIsNamed)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    WriteFile(home.path("Maildir/cur/1.host:2,S"), "Subject: read\n\nx\n");
    WriteFile(home.path("Maildir/new/2.host"), "Subject: new\n\nx\n");
    QFile::setPermissions(home.path("Maildir/new"), QFileDevice::Permissions());
    const MailSource source = ReadMailSource(home.path("Maildir"));
    // Given back before the checks, since a folder without these bits cannot be listed or emptied
    // during cleanup.
    QFile::setPermissions(home.path("Maildir/new"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(source.messages.size(), 1);
    // The mail in cur/ is still delivered, so the refusal shows in skipped and not as a failure.
    EXPECT_EQ(source.skipped, Err::PermissionDenied);
    EXPECT_TRUE(source.problem.contains("new/ (the folder cannot be read)")) << source.problem.toStdString();
}

}  // namespace
