// The add-in's log as the client run as a program meets it.
#include "MailHostFixture_test.h"

using namespace mailhost_testing;

namespace {

TEST_F(MailHostTest, ALogFileThatCannotBeWrittenIsSaidOnceAndTheMailIsFiledAllTheSame)
{
    LoopbackDnsServer dns;
    environment.insert("OSTREL_DNS_SERVER", QStringLiteral("127.0.0.1:%1").arg(dns.port()));
    writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
              "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              "a@one.example,,,,\\\\Personal Folders\\Inbox\\Sorted,M,TRUE,FALSE\r\n");
    // The log's folder can be written; its file's name is taken by a folder.
    ASSERT_TRUE(QDir().mkpath(homeDir() + "/.local/share/Ostrel/Outlook/Ostrel.log"));
    QByteArray mbox;
    for (int i = 0; i < 20; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("a@one.example", QString("M %1").arg(i)) + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);

    const HostRun r = mailhost({"--headless", "--until-idle", "--create-folder", "Inbox\\Sorted", "--deliver", box, "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err.count("Ostrel.log cannot be written (Is a directory); its lines are lost"), 1) << qPrintable(r.err);
    EXPECT_EQ(Subjects(r, "Inbox\\Sorted").size(), 20);
}

}  // namespace
