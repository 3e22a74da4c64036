// Covers main.cpp and MailStore.cpp run as a program.
// The mail client run as a program, end to end: delivery, and the mail its add-in files.
#include "MailHostFixture_test.h"

using namespace mailhost_testing;

namespace {

TEST_F(MailHostTest, DeliversRunsUntilIdleAndDumpsEveryFolderAndItem)
{
    const QString eml = writeFile("mail/one.eml", message("Ann Lee <ann@example.com>", "Single message"));
    QByteArray mbox;
    for (int i = 1; i <= 3; ++i)
        mbox += "From bob@example.org Mon Jan  1 10:00:00 2024\n" + message("bob@example.org", QString("Mbox %1").arg(i)) + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);

    const HostRun r = mailhost({"--headless", "--until-idle", "--create-folder", "Inbox\\Clients\\Acme", "--deliver", eml,
                            "--deliver", box, "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("registered the add-in")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("delivered 1 message(s)")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("delivered 3 message(s)")) << qPrintable(r.err);

    QMap<QString, int> counts;
    QStringList subjects;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        ASSERT_FALSE(o.isEmpty()) << qPrintable(line);
        if (o.contains("explorer") || o.contains("control"))
            continue;  // the explorer and the add-in's controls, first
        ASSERT_TRUE(o.contains("folder"));
        if (o.contains("count")) {
            EXPECT_EQ(o.size(), 2);
            counts[o["folder"].toString()] = o["count"].toInt();
            continue;
        }
        for (const char* key : {"type", "subject", "sender", "unread", "importance", "flagStatus", "userProperties"})
            EXPECT_TRUE(o.contains(key)) << key << " in " << qPrintable(line);
        EXPECT_EQ(o["type"].toString(), "MailItem");
        EXPECT_TRUE(o["unread"].isBool());
        EXPECT_TRUE(o["userProperties"].isObject());
        EXPECT_EQ(o["folder"].toString(), "\\\\Personal Folders\\Inbox");
        subjects << o["subject"].toString();
    }
    EXPECT_EQ(counts.value("\\\\Personal Folders\\Inbox"), 4);
    EXPECT_TRUE(counts.contains("\\\\Personal Folders\\Inbox\\Clients\\Acme"));
    EXPECT_TRUE(counts.contains("\\\\Personal Folders\\Sent Items"));
    EXPECT_EQ(subjects, (QStringList{"Single message", "Mbox 1", "Mbox 2", "Mbox 3"}));

    // The add-in started and stopped in its log.
    const QString log = logText("Ostrel.log") + logText("Outlook/Ostrel.log");
    EXPECT_TRUE(log.contains("Connect->Initialise: version")) << qPrintable(log);
    EXPECT_TRUE(log.contains("starting up")) << qPrintable(log);
    EXPECT_TRUE(log.contains("Ostrel terminated.")) << qPrintable(log);

    // A second run finds the add-in registered and registers nothing.
    const HostRun again = mailhost({"--headless", "--run", "0"});
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
    EXPECT_FALSE(again.err.contains("registered the add-in")) << qPrintable(again.err);
}

// A subject whose encoded words decode to CR LF (and other control characters) cannot forge a line
// of the summary: they are printed escaped.
TEST_F(MailHostTest, TheSummaryPrintsControlCharactersOfSubjectsEscaped)
{
    // "Hi\r\n    * boss@example.com  Forged\t\x07" in one encoded word.
    const QByteArray encoded = QByteArray("Hi\r\n    * boss@example.com  Forged\t\x07").toBase64();
    const QString eml = writeFile("mail/forged.eml", "From: ann@example.com\r\nTo: user@example.com\r\nSubject: =?UTF-8?B?"
                                                         + encoded + "?=\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nHello\r\n");
    const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", eml, "--summary"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("    * ann@example.com                 Hi\\r\\n    * boss@example.com  Forged\\t\\x07"))
        << qPrintable(r.out);
    EXPECT_FALSE(r.out.contains('\r')) << qPrintable(r.out);
    EXPECT_EQ(lines.filter("boss@example.com").size(), 1) << qPrintable(r.out);
}

TEST_F(MailHostTest, ADeeplyNestedMessageIsDeliveredWithTheRestOfTheMail)
{
    QByteArray mbox;
    for (const QByteArray& raw : {message("ann@example.com", "Before"), MailTesting::NestedMultiparts(20000, "Deep"),
                                  message("bob@example.org", "After")})
        mbox += "From sender@example.org Mon Jan  1 10:00:00 2024\n" + raw + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);
    const HostRun r = mailhost({"--headless", "--deliver", box, "--summary"}, {.stackBytes = 2 * 1024 * 1024});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("delivered 3 message(s)")) << qPrintable(r.err);
    for (const char* subject : {"Before", "Deep", "After"})
        EXPECT_TRUE(r.out.contains(subject)) << subject << "\n" << qPrintable(r.out);
}

// A run that leaves some of the mail given undelivered says what and why, delivers the rest, and
// ends with exit status 3.
TEST_F(MailHostTest, MailNotDeliveredIsNamedAndSetsTheExitStatus)
{
    writeFile("mail/folder/one.eml", message("ann@example.com", "From an eml"));
    writeFile("mail/folder/archive", "From bob@example.org Mon Jan  1 10:00:00 2024\n" + message("bob@example.org", "From an mbox"));
    writeFile("mail/folder/notes.txt", "not mail");
    // A FIFO nobody writes to would be read for ever.
    const QString fifo = home.path("mail/pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const HostRun r = mailhost({"--headless", "--deliver", home.path("mail/folder"), "--deliver", home.path("mail/missing.mbox"),
                                "--deliver", fifo, "--summary"});
    EXPECT_EQ(r.exitCode, 3) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("delivered 2 message(s)")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("notes.txt (not an .eml or mbox file)")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("nothing to deliver at " + home.path("mail/missing.mbox"))) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("nothing to deliver at " + fifo + ": not a regular file or folder")) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("From an eml") && r.out.contains("From an mbox")) << qPrintable(r.out);

    // A full disk part way through an mbox.
    QByteArray mbox;
    for (int i = 0; i < 200; ++i)
        mbox += "From a@example.org Mon Jan  1 10:00:00 2024\n" + message("a@example.org", QString("Big %1").arg(i)) +
                QByteArray(20000, 'x') + "\n\n";
    const QString big = writeFile("mail/big.mbox", mbox);
    const HostRun full = mailhost({"--headless", "--deliver", big}, {.fileBytes = 2 * 1024 * 1024});
    EXPECT_EQ(full.exitCode, 3) << qPrintable(full.err);
    EXPECT_TRUE(full.err.contains("not all of " + big + " was delivered")) << qPrintable(full.err);
}

TEST_F(MailHostTest, DeliveredMailIsFiledByTheConvertedVersion1Rules)
{
    // Old rule files in the profile's data folder, converted at the first start: mail from
    // example.com goes to Clients, mail about invoices is copied to Finance and marked read.
    const QString data = "home/.local/share/Ostrel/Outlook/";
    writeFile(data + "Incoming Mail.csv",
              "8,9\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              ",,invoice,,\\\\Personal Folders\\Inbox\\Finance,C,FALSE,TRUE\r\n"
              "@example.com,,,,\\\\Personal Folders\\Inbox\\Clients,M,TRUE,FALSE\r\n");
    writeFile(data + "Outgoing Mail.csv", "7,2\r\nTo,1\r\nFrom,1\r\nIncluding this text in subject,1\r\n"
                                          "Including this text in body,1\r\nTarget Folder,1\r\nCopy or Move,1\r\n"
                                          "Stop Processing?,3\r\n");
    writeFile(data + "Junk Mail.csv", "1,3\r\nEmail Address,1\r\nspam@junk.example\r\n");
    const QString eml = writeFile("mail/one.eml", message("Ann Lee <ann@example.com>", "Invoice 17"));
    QByteArray mbox;
    for (const char* from : {"bob@example.com", "carl@elsewhere.example", "spam@junk.example"})
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message(from, QString("Hello from %1").arg(from)) + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);

    const HostRun r = mailhost({"--headless", "--until-idle", "--create-folder", "Inbox\\Clients", "--create-folder",
                                "Inbox\\Finance", "--deliver", eml, "--deliver", box, "--junk-check", "on", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QMultiMap<QString, QJsonObject> items;  // by folder
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.contains("subject"))
            items.insert(o["folder"].toString(), o);
    }
    const auto subjects = [&](const QString& folder) { return Subjects(r, folder); };
    EXPECT_EQ(subjects("Inbox"), QStringList{"Hello from carl@elsewhere.example"});
    EXPECT_EQ(subjects("Inbox\\Clients"), (QStringList{"Hello from bob@example.com", "Invoice 17"}));
    EXPECT_EQ(subjects("Inbox\\Finance"), QStringList{"Invoice 17"});
    // With the junk check switched on, the blocked sender's mail goes to the junk folder.
    EXPECT_EQ(subjects("Junk E-mail"), QStringList{"Hello from spam@junk.example"});
    for (const QJsonObject& o : items.values("\\\\Personal Folders\\Inbox\\Clients")) {
        EXPECT_TRUE(o["userProperties"].toObject().contains("OstProcessed")) << qPrintable(o["subject"].toString());
        if (o["subject"].toString() == "Invoice 17") {
            EXPECT_FALSE(o["unread"].toBool()) << "marked read by the invoice rule";
        }
    }
    EXPECT_TRUE(logText("Outlook/Ostrel.log").contains("Rules converted successfully")) << qPrintable(logText("Outlook/Ostrel.log"));
}

TEST_F(MailHostTest, MailLinkingToADomainTheBlocklistListsIsFiledAsJunk)
{
    // The blocklist is a DNS server on loopback, answering in 50 ms as an uncached server does; the
    // client asks it through OSTREL_DNS_SERVER.
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
    dns.setDelayMs(50);
    dns.addA("spamvertised.test.uribl.test", "127.0.0.2");
    environment.insert("OSTREL_DNS_SERVER", QStringLiteral("127.0.0.1:%1").arg(dns.port()));

    // A first run makes the home's rules database; the zone and the link switch are then set in
    // its options, as the Antispam page would.
    ASSERT_EQ(mailhost({"--headless", "--until-idle"}).exitCode, 0);
    const QString file = home.path("home/.local/share/Ostrel/Outlook/Rules.mdb");
    ASSERT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(file));
        db.SaveOption("Antispam", "UriBlocklistZone", ".uribl.test");
        db.SaveOptionBoolean("Antispam", "Spam Links Definite Spam", true);
    }

    const auto withBody = [](const QString& subject, const QString& body) {
        return "From x Mon Jan  1 10:00:00 2024\n" + message("sender@mail.example", subject, body) + "\n";
    };
    // The listed link of "Hidden offer" comes after 400 links to distinct harmless hosts.
    QString harmless;
    for (int i = 0; i < 400; ++i)
        harmless += QStringLiteral("http://www.harmless%1.test/page\r\n").arg(i);
    const QString box = writeFile("mail/box.mbox", withBody("Hidden offer", harmless + "http://spamvertised.test/")
                                                       + withBody("Offer", "Buy now at http://www.spamvertised.test/buy?now=1")
                                                       + withBody("Minutes", "Notes are at http://docs.fine.test/minutes"));
    const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", box, "--junk-check", "on", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(Subjects(r, "Junk E-mail"), (QStringList{"Hidden offer", "Offer"}));
    EXPECT_EQ(Subjects(r, "Inbox"), QStringList{"Minutes"});
    // Both registered domains were asked in the zone, of the loopback server only.
    const QStringList asked = dns.queries();
    EXPECT_TRUE(asked.contains("spamvertised.test.uribl.test")) << qPrintable(asked.join(", "));
    EXPECT_TRUE(asked.contains("fine.test.uribl.test")) << qPrintable(asked.join(", "));
}

TEST_F(MailHostTest, MailAServerUpstreamFlaggedAsSpamIsFiledAsJunkByTheHeaderTests)
{
    // A first run makes the home's rules database; the header tests and their switch are then
    // stored in it, as the header tests window and the Antispam page would.
    ASSERT_EQ(mailhost({"--headless", "--until-idle"}).exitCode, 0);
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(home.path("home/.local/share/Ostrel/Outlook/Rules.mdb")));
        for (const auto& [header, criteria] :
             QList<QPair<QString, QString>>{{"X-Spam-Report", ""}, {"X-Spam-Flag", "YES"}, {"X-Spam-Score", "10"}})
            ASSERT_EQ(db.Connection()->Execute("INSERT INTO [Spam Headers] (Header, Criteria) VALUES (?, ?)",
                                               {header, criteria}),
                      1);
        db.SaveOptionBoolean("Antispam", "Use Existing Spam Headers", true);
    }

    const auto flagged = [](const QString& subject, const QString& header) {
        return "From x Mon Jan  1 10:00:00 2024\n"
               + QStringLiteral("From: sender@mail.example\r\nTo: user@example.com\r\nSubject: %1\r\n%2\r\n"
                                "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nText of %1.\r\n")
                     .arg(subject, header)
                     .toUtf8()
               + "\n";
    };
    const QString box = writeFile("mail/box.mbox", flagged("Present", "X-Spam-Report: 12 rules hit")
                                                       + flagged("Contains", "X-Spam-Flag: YES")
                                                       + flagged("Scored", "X-Spam-Score: 9.5")
                                                       + flagged("Clean", "X-Spam-Flag: NO\r\nX-Spam-Score: 1.2"));
    const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", box, "--junk-check", "on", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(Subjects(r, "Junk E-mail"), (QStringList{"Contains", "Present", "Scored"}));
    EXPECT_EQ(Subjects(r, "Inbox"), QStringList{"Clean"});
}

}  // namespace
