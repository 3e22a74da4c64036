// Covers main.cpp and MailStore.cpp run as a program, stopped at the fault points of platform/err/FaultPoint.
// The mail client run as a program and killed, or its disk filled, at exact calls: nothing is lost
// or filed twice.
#include "MailHostFixture_test.h"

#include "platform/outlook/Application.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"

using namespace mailhost_testing;

namespace {

TEST_F(MailHostTest, AClientKilledWhileTheQueueWorksFilesEverythingOnceAtTheNextStart)
{
    // Three senders whose mail is moved to a folder each; a fourth whose mail stays.
    const QString data = "home/.local/share/Ostrel/Outlook/";
    writeFile(data + "Incoming Mail.csv",
              "8,4\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              "a@one.example,,,,\\\\Personal Folders\\Inbox\\One,M,TRUE,FALSE\r\n"
              "b@two.example,,,,\\\\Personal Folders\\Inbox\\Two,M,TRUE,TRUE\r\n"
              "c@three.example,,,,\\\\Personal Folders\\Inbox\\Three,M,TRUE,FALSE\r\n");
    const QStringList senders{"a@one.example", "b@two.example", "c@three.example", "d@four.example"};
    const int kMessages = 800;
    QByteArray mbox;
    for (int i = 0; i < kMessages; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message(senders[i % 4], QString("Message %1").arg(i)) + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);

    // The first run is killed in the middle of the queue's work, at its 300th of 600 moves.
    environment.insert("OSTREL_FAULT_POINT", "Item::Move#300");
    const HostRun first = mailhost({"--headless", "--until-idle", "--create-folder", "Inbox\\One", "--create-folder",
                                    "Inbox\\Two", "--create-folder", "Inbox\\Three", "--deliver", box});
    environment.remove("OSTREL_FAULT_POINT");
    ASSERT_EQ(first.exitCode, -1) << "the fault point was not reached\n" << qPrintable(first.err);

    const HostRun r = mailhost({"--headless", "--until-idle", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QMap<QString, QStringList> byFolder;
    QMap<QString, int> seen;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (!o.contains("subject"))
            continue;
        byFolder[o["folder"].toString()] << o["sender"].toString();
        ++seen[o["subject"].toString()];
    }
    EXPECT_EQ(seen.size(), kMessages);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key()) << " is there more than once";
    const QString top = "\\\\Personal Folders\\Inbox";
    const QStringList folders{top + "\\One", top + "\\Two", top + "\\Three", top};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(byFolder.value(folders[f]).size(), kMessages / 4) << qPrintable(folders[f]);
        EXPECT_EQ(byFolder.value(folders[f]).count(senders[f]), kMessages / 4) << qPrintable(folders[f]);
    }
}

// Runs of the client that a fault point (OSTREL_FAULT_POINT) kills or starves of disk at an exact
// call; a ctest entry of their own, as each case runs the client twice.
class MailHostFaultTest : public MailHostTest
{
protected:
    // The first run with the fault point, then a run without it; the items the second run dumps.
    HostRun runCutAt(const QString& faultPoint, const QStringList& firstArguments, HostRun* first = nullptr)
    {
        environment.insert("OSTREL_FAULT_POINT", faultPoint);
        const HostRun cut = mailhost(firstArguments);
        environment.remove("OSTREL_FAULT_POINT");
        if (first)
            *first = cut;
        return mailhost({"--headless", "--until-idle", "--dump-json"});
    }

    // Three messages from a@one.example ("A 1" to "A 3") and one from b@two.example ("B 1"), as
    // an mbox file; its path.
    QString writeOnesAndATwo()
    {
        QByteArray mbox;
        for (int i = 1; i <= 3; ++i)
            mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("a@one.example", QString("A %1").arg(i)) + "\n";
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("b@two.example", "B 1") + "\n";
        return writeFile("mail/box.mbox", mbox);
    }

    // The one rule: mail from a@one.example is moved to Inbox\Sorted.
    void writeSortRule()
    {
        writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
                  "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
                  "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
                  "a@one.example,,,,\\\\Personal Folders\\Inbox\\Sorted,M,TRUE,FALSE\r\n");
    }

    // Messages from a@one.example, subjects "<prefix> 0" onwards, as an mbox file; its path.
    QString writeMailFromOne(int count, const QString& prefix)
    {
        QByteArray mbox;
        for (int i = 0; i < count; ++i)
            mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("a@one.example", QString("%1 %2").arg(prefix).arg(i)) + "\n";
        return writeFile("mail/box.mbox", mbox);
    }
};

TEST_F(MailHostFaultTest, AMessageCopiedAndMovedIsFiledOnceWhenTheClientIsKilledOrTheDiskFillsBetween)
{
    // Mail from a@one.example is copied to Copies and moved to Moved; mail from b@two.example is
    // only copied to Copies, and stays in the Inbox.
    const QString data = "home/.local/share/Ostrel/Outlook/";
    const QByteArray rules =
        "8,3\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
        "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
        "a@one.example,,,,\\\\Personal Folders\\Inbox\\Copies,C,FALSE,FALSE\r\n"
        "a@one.example,,,,\\\\Personal Folders\\Inbox\\Moved,M,TRUE,FALSE\r\n"
        "b@two.example,,,,\\\\Personal Folders\\Inbox\\Copies,C,TRUE,FALSE\r\n";
    const struct
    {
        const char* faultPoint;
        bool killed;  // else the disk fills there and the run goes on
    } cases[] = {
        {"Item::Move#1", true},        // the first message copied, not yet moved
        {"Item::Move#2", true},        // the second one
        {"Item::Copy#2", true},        // before the second copy
        {"Item::Move#1:full", false},  // the disk fills between the first copy and its move
        {"Item::Copy#1:full", false},  // ... before the first copy
        {"Store::WriteBatch#1", true},        // the copies and moves held, not yet written
        {"Store::WriteBatch#1:full", false},  // the disk fills as they are written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faultPoint);
        QDir(homeDir()).removeRecursively();
        writeFile(data + "Incoming Mail.csv", rules);
        const QString box = writeOnesAndATwo();

        HostRun first;
        const HostRun r = runCutAt(c.faultPoint,
                                   {"--headless", "--until-idle", "--create-folder", "Inbox\\Copies", "--create-folder",
                                    "Inbox\\Moved", "--deliver", box},
                                   &first);
        if (c.killed) {
            EXPECT_EQ(first.exitCode, -1) << "the fault point was not reached\n" << qPrintable(first.err);
        }
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(Subjects(r, "Inbox\\Copies"), QStringList({"A 1", "A 2", "A 3", "B 1"}));
        EXPECT_EQ(Subjects(r, "Inbox\\Moved"), QStringList({"A 1", "A 2", "A 3"}));
        EXPECT_EQ(Subjects(r, "Inbox"), QStringList({"B 1"}));
    }
}

// The queue has the store write its moves some dozens at a time: a run killed while moves are
// held, or whose disk fills as they are written, leaves each message filed once after the next
// start, and none lost.
TEST_F(MailHostFaultTest, MovesHeldForOneWriteAreFiledOnceWhenTheClientIsKilledOrTheDiskFillsBeforeTheyAreWritten)
{
    const QString data = "home/.local/share/Ostrel/Outlook/";
    const QByteArray rules =
        "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
        "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
        "a@one.example,,,,\\\\Personal Folders\\Inbox\\Sorted,M,TRUE,TRUE\r\n";
    const int kMessages = 200;
    const struct
    {
        const char* faultPoint;
        bool killed;
    } cases[] = {
        {"Item::Move#100", true},             // in the middle of the second batch
        {"Store::WriteBatch#2", true},        // the first batch written, the second not
        {"Store::WriteBatch#2:full", false},  // the disk fills as the second batch is written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faultPoint);
        QDir(homeDir()).removeRecursively();
        writeFile(data + "Incoming Mail.csv", rules);
        QByteArray mbox;
        QStringList sorted, kept;
        for (int i = 0; i < kMessages; ++i) {
            const bool ruled = i % 5 != 0;
            const QString subject = QString("Message %1").arg(i, 3, 10, QChar('0'));
            (ruled ? sorted : kept) << subject;
            mbox += "From x Mon Jan  1 10:00:00 2024\n" + message(ruled ? "a@one.example" : "d@four.example", subject) + "\n";
        }
        const QString box = writeFile("mail/box.mbox", mbox);

        HostRun first;
        const HostRun r = runCutAt(c.faultPoint, {"--headless", "--until-idle", "--create-folder", "Inbox\\Sorted", "--deliver", box},
                                   &first);
        if (c.killed) {
            EXPECT_EQ(first.exitCode, -1) << "the fault point was not reached\n" << qPrintable(first.err);
        }
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(Subjects(r, "Inbox\\Sorted"), sorted);
        EXPECT_EQ(Subjects(r, "Inbox"), kept);
    }
}

// Each fault point refusing its one call, as a full disk would refuse that write: the run says
// which mail it could not file and ends with status 3, and the next start files it. A copy is
// written again at once when its first write fails, and so refused once files all.
TEST_F(MailHostFaultTest, AWriteRefusedAtEachFaultPointIsSaidAndItsMailFiledAtTheNextStart)
{
    const QString data = "home/.local/share/Ostrel/Outlook/";
    const QByteArray header = "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
                              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n";
    enum class Rule { Move, Copy, MarkRead, IntoArchive };
    const struct
    {
        const char* faultPoint;
        Rule rule;
        int exitStatus;
        int notFiled;  // messages the first run says it could not file
    } cases[] = {
        {"Item::Move#1:refuse", Rule::Move, 3, 1},
        {"Item::Copy#1:refuse", Rule::Copy, 0, 0},
        {"Item::Save#1:refuse", Rule::MarkRead, 3, 1},  // the save that ends the actions on "A 1"
        {"Store::WriteBatch#1:refuse", Rule::Move, 3, 3},
        {"Store::MoveAcross#1:refuse", Rule::IntoArchive, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faultPoint);
        QDir(homeDir()).removeRecursively();
        switch (c.rule) {
        case Rule::Move:
            writeFile(data + "Incoming Mail.csv", header + "a@one.example,,,,\\\\Personal Folders\\Inbox\\Sorted,M,TRUE,FALSE\r\n");
            break;
        case Rule::Copy:
            writeFile(data + "Incoming Mail.csv", header + "a@one.example,,,,\\\\Personal Folders\\Inbox\\Sorted,C,TRUE,FALSE\r\n");
            break;
        case Rule::MarkRead:
            writeFile(data + "Incoming Mail.csv", header + "a@one.example,,,,,M,TRUE,TRUE\r\n");
            break;
        case Rule::IntoArchive:
            ASSERT_NO_FATAL_FAILURE(fileOnesIntoArchive("Sorted"));
            break;
        }
        const QString box = writeOnesAndATwo();

        HostRun first;
        const HostRun r = runCutAt(c.faultPoint,
                                   {"--headless", "--until-idle", "--create-folder", "Inbox\\Sorted", "--deliver", box},
                                   &first);
        EXPECT_EQ(first.exitCode, c.exitStatus) << qPrintable(first.err);
        if (c.notFiled > 0) {
            EXPECT_TRUE(first.err.contains(QString("could not file %1 message(s): the mail store refused the write (").arg(c.notFiled)))
                << qPrintable(first.err);
            EXPECT_TRUE(first.err.contains("database or disk is full)); they stay where they are and are filed at the next start"))
                << qPrintable(first.err);
        } else {
            EXPECT_FALSE(first.err.contains("could not file")) << qPrintable(first.err);
        }

        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QStringList ones{"A 1", "A 2", "A 3"};
        switch (c.rule) {
        case Rule::Move:
            EXPECT_EQ(Subjects(r, "Inbox\\Sorted"), ones);
            EXPECT_EQ(Subjects(r, "Inbox"), QStringList({"B 1"}));
            break;
        case Rule::Copy:
            EXPECT_EQ(Subjects(r, "Inbox\\Sorted"), ones);
            EXPECT_EQ(Subjects(r, "Inbox"), QStringList({"A 1", "A 2", "A 3", "B 1"}));
            break;
        case Rule::MarkRead:
            for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                if (o.contains("subject")) {
                    EXPECT_EQ(o["unread"].toBool(), o["subject"].toString() == "B 1") << qPrintable(o["subject"].toString());
                }
            }
            break;
        case Rule::IntoArchive:
            EXPECT_EQ(Subjects(r, "\\\\Archive\\Sorted"), ones);
            EXPECT_EQ(Subjects(r, "Inbox"), QStringList({"B 1"}));
            break;
        }
    }
}

// A message moved into a folder of another store is written into that store, then removed from
// its own: a run killed between the two writes (or whose disk fills there) leaves it in both, and
// the next start finishes the move, so that each message is in one place.
TEST_F(MailHostFaultTest, AMoveIntoAnotherStoreCutShortBetweenItsTwoWritesIsFinishedAtTheNextStart)
{
    const struct
    {
        const char* faultPoint;
        bool killed;
    } cases[] = {
        {"Store::MoveAcross#1", true},
        {"Store::MoveAcross#3", true},
        {"Store::MoveAcross#1:full", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faultPoint);
        QDir(homeDir()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(fileOnesIntoArchive("Old"));
        const QString box = writeOnesAndATwo();

        HostRun first;
        const HostRun r = runCutAt(c.faultPoint, {"--headless", "--until-idle", "--deliver", box}, &first);
        if (c.killed) {
            EXPECT_EQ(first.exitCode, -1) << "the fault point was not reached\n" << qPrintable(first.err);
        }
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(Subjects(r, "\\\\Archive\\Old"), QStringList({"A 1", "A 2", "A 3"}));
        EXPECT_EQ(Subjects(r, "Inbox"), QStringList({"B 1"}));
    }
}

// A move cut short between its writes, whose note in the source was then damaged to name another
// message ("Keep me"): the next start removes no message the note does not truly name, and keeps
// the moved message and its note rather than guess.
TEST_F(MailHostFaultTest, AMoveNoteThatNamesAnotherMessageRemovesNothing)
{
    ASSERT_NO_FATAL_FAILURE(fileOnesIntoArchive("Old"));
    QByteArray mbox;
    for (int i = 1; i <= 3; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("a@one.example", QString("A %1").arg(i)) + "\n";
    mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("b@two.example", "Keep me") + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);

    environment.insert("OSTREL_FAULT_POINT", "Store::MoveAcross#3");
    const HostRun cut = mailhost({"--headless", "--until-idle", "--deliver", box});
    environment.remove("OSTREL_FAULT_POINT");
    ASSERT_EQ(cut.exitCode, -1) << "the fault point was not reached\n" << qPrintable(cut.err);

    QDirIterator found(homeDir(), {"Personal Folders.pst"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    const QString source = found.next();
    // The note of "A 3" made to name "Keep me" instead.
    const QString damage =
        "UPDATE store_info SET value = (SELECT id FROM messages WHERE subject = 'Keep me') || "
        "substr(value, instr(value, char(10))) WHERE key LIKE 'move-out:%' AND value LIKE "
        "(SELECT id FROM messages WHERE subject = 'A 3') || char(10) || '%'";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(source).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, damage.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);

    // The copy of "A 3" kept in the Inbox is filed by its rule again: twice, and nothing lost.
    const HostRun r = mailhost({"--headless", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(Subjects(r, "Inbox"), QStringList({"Keep me"}));
    EXPECT_EQ(Subjects(r, "\\\\Archive\\Old"), QStringList({"A 1", "A 2", "A 3", "A 3"}));
    ASSERT_EQ(sqlite3_open(QFile::encodeName(source).constData(), &db), SQLITE_OK);
    sqlite3_stmt* notes = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM store_info WHERE key LIKE 'move-out:%'", -1, &notes, nullptr);
    EXPECT_EQ(sqlite3_step(notes), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(notes, 0), 1) << "the damaged note is kept";
    sqlite3_finalize(notes);
    sqlite3_close(db);
}

// Under a plain file-size limit (ulimit -f) the client is not killed: each write that fails is a
// full disk, reported as one, the mail delivered is filed (what could not be is filed at the next
// start), and none is lost or doubled.
TEST_F(MailHostFaultTest, AFileSizeLimitIsReportedAsAFullDiskAndTheMailDeliveredIsFiled)
{
    writeSortRule();
    const QString box = writeMailFromOne(3000, "Message");
    const HostRun r = mailhost({"--headless", "--until-idle", "--create-folder", "Inbox\\Sorted", "--deliver", box, "--dump-json"},
                               {.fileBytes = 1024 * 1024});
    ASSERT_EQ(r.exitCode, 3) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("warning: not all of " + box + " was delivered")) << qPrintable(r.err);
    const int delivered = QRegularExpression("delivered (\\d+) message\\(s\\)").match(r.err).captured(1).toInt();
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, 3000);
    EXPECT_GT(Subjects(r, "Inbox\\Sorted").size(), 0) << "filing stopped at the limit";
    EXPECT_EQ(Subjects(r, "Inbox\\Sorted").size() + Subjects(r, "Inbox").size(), delivered);

    const HostRun next = mailhost({"--headless", "--until-idle", "--dump-json"});
    ASSERT_EQ(next.exitCode, 0) << qPrintable(next.err);
    const QStringList sorted = Subjects(next, "Inbox\\Sorted");
    EXPECT_EQ(sorted.size(), delivered);
    EXPECT_EQ(QSet<QString>(sorted.begin(), sorted.end()).size(), delivered);
    EXPECT_TRUE(Subjects(next, "Inbox").isEmpty());
}

// The first start's database commits refused once, as a full disk refuses them: the table of rule
// actions as the new database is built, the conversion of the version-1 rules, or the table of
// the folder cache. The run files
// nothing without its rules and says so (exit status 6); the next start, with room, converts the
// rules and files all the mail the first run took in.
TEST_F(MailHostFaultTest, ACommitRefusedAtTheFirstStartLeavesTheMailForTheStartThatHasItsRules)
{
    const QString data = "home/.local/share/Ostrel/Outlook/";
    const QByteArray rules =
        "8,3\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
        "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
        "a@one.example,,,,\\\\Personal Folders\\Inbox\\Sorted,M,TRUE,FALSE\r\n"
        "b@two.example,,,,\\\\Personal Folders\\Inbox\\Sorted,M,TRUE,FALSE\r\n"
        "c@three.example,,,,\\\\Personal Folders\\Inbox\\Other,M,TRUE,FALSE\r\n";
    const struct
    {
        const char* faultPoint;
        const char* said;
    } cases[] = {
        {"Jet::Commit#3:refuse", "no rule could be stored"},  // the table of rule actions
        {"Jet::Commit#14:refuse", "The disk is full"},        // the conversion's own commit
        {"Jet::Commit#15:refuse", "folder list"},             // the table of the folder cache
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faultPoint);
        QDir(homeDir()).removeRecursively();
        writeFile(data + "Incoming Mail.csv", rules);
        QByteArray mbox;
        const QStringList senders{"a@one.example", "b@two.example", "c@three.example", "d@four.example"};
        for (int i = 0; i < 8; ++i)
            mbox += "From x Mon Jan  1 10:00:00 2024\n" + message(senders[i % 4], QString("M %1").arg(i)) + "\n";
        const QString box = writeFile("mail/box.mbox", mbox);

        HostRun first;
        const HostRun r = runCutAt(c.faultPoint,
                                   {"--headless", "--until-idle", "--create-folder", "Inbox\\Sorted", "--create-folder",
                                    "Inbox\\Other", "--deliver", box, "--dump-json"},
                                   &first);
        EXPECT_EQ(first.exitCode, 6) << qPrintable(first.err);
        EXPECT_TRUE(first.err.contains("warning from the add-in")) << qPrintable(first.err);
        EXPECT_TRUE(first.err.contains(c.said)) << qPrintable(first.err);
        EXPECT_TRUE(first.err.contains("delivered 8 message(s)")) << qPrintable(first.err);
        EXPECT_EQ(Subjects(first, "Inbox").size(), 8) << "filed without the rules";

        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(Subjects(r, "Inbox\\Sorted"), QStringList({"M 0", "M 1", "M 4", "M 5"}));
        EXPECT_EQ(Subjects(r, "Inbox\\Other"), QStringList({"M 2", "M 6"}));
        EXPECT_EQ(Subjects(r, "Inbox"), QStringList({"M 3", "M 7"}));
    }
}

// The disk fills as the filing is written: the mail stays where it is, the run warns as delivery
// does (exit status 3), and the next start files it.
TEST_F(MailHostFaultTest, ADiskThatFillsWhileMailIsFiledIsWarnedOfAndSetsTheExitStatus)
{
    writeSortRule();
    const QString box = writeMailFromOne(5, "M");
    HostRun first;
    const HostRun r = runCutAt("Item::Move#1:full",
                               {"--headless", "--until-idle", "--create-folder", "Inbox\\Sorted", "--deliver", box}, &first);
    EXPECT_EQ(first.exitCode, 3) << qPrintable(first.err);
    EXPECT_TRUE(first.err.contains("delivered 5 message(s)")) << qPrintable(first.err);
    EXPECT_TRUE(first.err.contains(QRegularExpression("warning: the add-in Ostrel.Connect could not file 5 message\\(s\\): "
                                                      "the mail store refused the write")))
        << qPrintable(first.err);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(Subjects(r, "Inbox\\Sorted").size(), 5);
    EXPECT_TRUE(Subjects(r, "Inbox").isEmpty());
}

}  // namespace
