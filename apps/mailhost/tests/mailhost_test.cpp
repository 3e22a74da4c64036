// The mail client run as a program, end to end, on a home of its own.
#include "platform/jet/Recordset.h"
#include "platform/outlook/mail/MailTesting_test.h"
#include "platform/jet/Connection.h"
#include "store/classRulesDatabase.h"
#include "testing/LoopbackDnsServer.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sqlite3.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HostRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Limits on the client's process; 0 leaves the usual one.
struct Limits
{
    rlim_t stackBytes = 0;
    rlim_t fileBytes = 0;  // a write past it fails as on a full disk
    // File permissions hold for the client as for a user who does not own the files: root's power
    // to pass over them is dropped.
    bool asAnotherUser = false;
};

class MailHostTest : public ::testing::Test
{
protected:
    QString homeDir() const { return home.path("home"); }

    HostRun mailhost(const QStringList& arguments, Limits limits = {})
    {
        QProcess p;
        if (limits.stackBytes > 0 || limits.fileBytes > 0 || limits.asAnotherUser)
            p.setChildProcessModifier([limits] {
                if (limits.asAnotherUser) {
                    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
                    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
                }
                if (limits.stackBytes > 0) {
                    const rlimit stack{limits.stackBytes, limits.stackBytes};
                    setrlimit(RLIMIT_STACK, &stack);
                }
                if (limits.fileBytes > 0) {
                    // As a shell leaves it: the client itself must keep the signal from killing it.
                    signal(SIGXFSZ, SIG_DFL);
                    const rlimit size{limits.fileBytes, limits.fileBytes};
                    setrlimit(RLIMIT_FSIZE, &size);
                }
            });
        p.setProcessEnvironment(environment);
        p.setProgram(QStringLiteral(MAILHOST_PATH));
        p.setArguments(QStringList{"--home", homeDir()} + arguments);
        p.start();
        EXPECT_TRUE(p.waitForFinished(120000)) << "mailhost did not finish";
        HostRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = home.path(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A message whose body is the text given, or "Text of <subject>." when none is.
    static QByteArray message(const QString& from, const QString& subject, const QString& body = {})
    {
        return QStringLiteral("From: %1\r\nTo: user@example.com\r\nSubject: %2\r\n"
                              "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n%3\r\n")
            .arg(from, subject, body.isEmpty() ? QStringLiteral("Text of %1.").arg(subject) : body)
            .toUtf8();
    }

    // The subjects of the items a --dump-json run lists in a folder (below "Personal Folders"),
    // sorted.
    static QStringList Subjects(const HostRun& run, const QString& folder)
    {
        QStringList list;
        for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.contains("subject") && o["folder"].toString() == "\\\\Personal Folders\\" + folder)
                list << o["subject"].toString();
        }
        list.sort();
        return list;
    }

    QString logText(const QString& relative) const
    {
        QFile f(homeDir() + "/.local/share/Ostrel/" + relative);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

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
    // The blocklist is a DNS server on loopback; the client asks it through OSTREL_DNS_SERVER.
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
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
    const QString box = writeFile("mail/box.mbox", withBody("Offer", "Buy now at http://www.spamvertised.test/buy?now=1")
                                                       + withBody("Minutes", "Notes are at http://docs.fine.test/minutes"));
    const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", box, "--junk-check", "on", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(Subjects(r, "Junk E-mail"), QStringList{"Offer"});
    EXPECT_EQ(Subjects(r, "Inbox"), QStringList{"Minutes"});
    // Both registered domains were asked in the zone, of the loopback server only.
    const QStringList asked = dns.queries();
    EXPECT_TRUE(asked.contains("spamvertised.test.uribl.test")) << qPrintable(asked.join(", "));
    EXPECT_TRUE(asked.contains("fine.test.uribl.test")) << qPrintable(asked.join(", "));
}

TEST_F(MailHostTest, AMissingAddinLibraryIsReportedAndNothingChanges)
{
    // An add-in entry whose library is gone.
    writeFile("home/.config/Ostrel/registry/HKEY_CURRENT_USER.reg",
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\Addins\\Ostrel.Connect]\r\n"
              "\"LoadBehavior\"=dword:00000003\r\n");
    writeFile("home/.config/Ostrel/registry/HKEY_CLASSES_ROOT.reg",
              "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\Ostrel.Connect\\CLSID]\r\n@=\"{1}\"\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32]\r\n@=\"/nowhere/libostrel_addin.so\"\r\n");
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Kept out"));
    const HostRun r = mailhost({"--headless", "--deliver", eml, "--dump-json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot be loaded")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("/nowhere/libostrel_addin.so")) << qPrintable(r.err);
    EXPECT_FALSE(r.out.contains("Kept out"));
}

TEST_F(MailHostTest, AnUnreadableRegistryIsReported)
{
    QDir().mkpath(homeDir() + "/.config/Ostrel/registry/HKEY_CURRENT_USER.reg");
    const HostRun r = mailhost({"--headless"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("registry cannot be read")) << qPrintable(r.err);
}

// A registry file cut short is kept aside and replaced by what could be read; the add-in's entry
// that lost its load setting is written again and the add-in runs.
TEST_F(MailHostTest, ACutRegistryFileIsReportedAndTheAddinRegisteredAgain)
{
    ASSERT_EQ(mailhost({"--headless", "--run", "0"}).exitCode, 0);
    const QString file = homeDir() + "/.config/Ostrel/registry/HKEY_CURRENT_USER.reg";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    const qsizetype cut = bytes.indexOf("\"LoadBehavior\"=dword:");
    ASSERT_GT(cut, 0);
    bytes.truncate(cut + int(strlen("\"LoadBehavior\"=dword:")));
    writeFile("home/.config/Ostrel/registry/HKEY_CURRENT_USER.reg", bytes);

    const HostRun r = mailhost({"--headless", "--run", "0"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("warning: Registry file")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("is damaged")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("registered the add-in")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("loaded the add-in Ostrel.Connect")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("no add-in is registered")) << qPrintable(r.err);
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList({"*.damaged-*"}).size(), 1);

    const HostRun again = mailhost({"--headless", "--run", "0"});
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
    EXPECT_FALSE(again.err.contains("damaged")) << qPrintable(again.err);
    EXPECT_FALSE(again.err.contains("registered the add-in")) << qPrintable(again.err);
}

TEST_F(MailHostTest, AnAddinWhoseStartFailsIsReportedAndTheClientQuits)
{
    // The add-in's data folder cannot be made: its place is taken by a file.
    writeFile("home/.local/share/Ostrel", "not a folder");
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Never filed"));
    const HostRun r = mailhost({"--headless", "--deliver", eml});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("\"Fatal Error initialising log-file\"")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("could not start; the client quits")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("delivered")) << "no mail is taken in";
}

TEST_F(MailHostTest, ADamagedRulesDatabaseIsReportedLeftAsItIsAndTheClientQuits)
{
    const QString rules = home.path("home/.local/share/Ostrel/Outlook/Rules.mdb");
    // A rules database the client made, with one page of its table of rules overwritten: the
    // file's header and first page are sound.
    ASSERT_EQ(mailhost({"--headless", "--run", "0"}).exitCode, 0);
    QByteArray pageDamaged = FileBytes(rules);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(rules).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'Rules'", -1, &s, nullptr);
        const int page = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
        sqlite3_finalize(s);
        sqlite3_close(db);
        const int pageSize = (uchar(pageDamaged[16]) << 8) | uchar(pageDamaged[17]);
        ASSERT_GT(page, 1);
        ASSERT_GE(pageDamaged.size(), page * pageSize);
        for (int i = (page - 1) * pageSize; i < page * pageSize; ++i)
            pageDamaged[i] = '\x7f';
    }
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"all but the header damaged", QByteArray("SQLite format 3") + QByteArray(8192, '\x7f')},
        {"one page damaged", pageDamaged},
    };
    QByteArray mbox;
    for (int i = 0; i < 50; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("ann@example.com", QString("Never filed %1").arg(i)) + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("home/.local/share/Ostrel/Outlook/Rules.mdb", c.bytes);
        const HostRun r = mailhost({"--headless", "--deliver", box});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("\"Ostrel cannot start\"")) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(rules + " cannot be opened")) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("could not start; the client quits")) << qPrintable(r.err);
        EXPECT_EQ(FileBytes(rules), c.bytes);
    }
}

// A registry folder or a data folder that cannot be read (as a user who does not own it meets it)
// stops the client with a message that says so, instead of a run without the add-in.
TEST_F(MailHostTest, FoldersThatCannotBeReadAreReportedAndTheClientQuits)
{
    ASSERT_EQ(mailhost({"--headless", "--run", "0"}).exitCode, 0);
    const struct
    {
        QString folder;
        const char* says;
    } cases[] = {
        {homeDir() + "/.config/Ostrel/registry", "the registry cannot be read"},
        {homeDir() + "/.local/share/Ostrel/Outlook", "cannot be reached: permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        ASSERT_TRUE(QFile::setPermissions(c.folder, QFileDevice::Permissions()));
        const HostRun r = mailhost({"--headless", "--run", "0"}, {.asAnotherUser = true});
        QFile::setPermissions(c.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_NE(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.says)) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("runs without one")) << qPrintable(r.err);
    }
}

TEST_F(MailHostTest, NoUsableProfileIsReported)
{
    for (const QString& name : {QString(""), QString("../elsewhere")}) {
        const HostRun r = mailhost({"--headless", "--profile", name});
        EXPECT_EQ(r.exitCode, 1) << qPrintable(name);
        EXPECT_TRUE(r.err.contains("cannot open the profile")) << qPrintable(r.err);
    }
    EXPECT_FALSE(QDir(homeDir() + "/.local/share/elsewhere").exists());
}

TEST_F(MailHostTest, BadCommandLinesAreRefused)
{
    EXPECT_EQ(mailhost({"--run"}).exitCode, 2);
    EXPECT_EQ(mailhost({"--run", "soon"}).exitCode, 2);
    EXPECT_EQ(mailhost({"--junk-check", "maybe"}).exitCode, 2);
    EXPECT_EQ(mailhost({"--bogus"}).exitCode, 2);
    const HostRun r = mailhost({"--headless", "--run", "0", "--create-folder", "\\\\No Such Store\\X"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("No Such Store")) << qPrintable(r.err);
}

TEST_F(MailHostTest, CtrlCOrSigtermQuitsInOrderPrintsTheSummaryAndExitsNonZero)
{
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Before the stop"));
    for (const auto& [signalNumber, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.setProgram(QStringLiteral(MAILHOST_PATH));
        p.setArguments({"--home", homeDir(), "--headless", "--run", "300", "--deliver", eml, "--summary"});
        QElapsedTimer clock;
        clock.start();
        p.start();
        ASSERT_TRUE(p.waitForStarted());
        QString err;
        while (!err.contains("delivered") && p.state() == QProcess::Running && clock.elapsed() < 60000) {
            p.waitForReadyRead(200);
            err += QString::fromUtf8(p.readAllStandardError());
        }
        ASSERT_TRUE(err.contains("delivered")) << qPrintable(err);
        ::kill(pid_t(p.processId()), signalNumber);
        ASSERT_TRUE(p.waitForFinished(60000));
        err += QString::fromUtf8(p.readAllStandardError());
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signalNumber;
        EXPECT_EQ(p.exitCode(), status) << qPrintable(err);
        EXPECT_TRUE(err.contains("received; quitting")) << qPrintable(err);
        // The summary is printed, and the add-in stopped through its own shut-down.
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("Before the stop"));
        EXPECT_EQ(logText("Outlook/Ostrel.log").count("Ostrel->Quit: Ostrel engine stopped."), signalNumber == SIGINT ? 1 : 2);
    }
}

TEST_F(MailHostTest, ABacklogBeingFiledIsReportedEveryFewSeconds)
{
    writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
              "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              "@example.com,,,,\\\\Personal Folders\\Inbox\\Clients,M,TRUE,FALSE\r\n");
    QByteArray mbox;
    for (int i = 1; i <= 400; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("bob@example.com", QString("Backlog %1").arg(i)) + "\n";
    const QString box = writeFile("mail/backlog.mbox", mbox);

    const HostRun r = mailhost({"--headless", "--until-idle", "--progress", "1", "--create-folder", "Inbox\\Clients",
                                "--deliver", box});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    static const QRegularExpression line("(\\d+) message\\(s\\) waiting in the watched folders, (\\d+) filed so far");
    QList<int> waiting, filed;
    for (auto it = line.globalMatch(r.err); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        waiting << m.captured(1).toInt();
        filed << m.captured(2).toInt();
    }
    ASSERT_FALSE(waiting.isEmpty()) << qPrintable(r.err);
    EXPECT_GT(*std::max_element(waiting.begin(), waiting.end()), 0) << qPrintable(r.err);
    EXPECT_TRUE(std::is_sorted(filed.begin(), filed.end())) << qPrintable(r.err);
    EXPECT_LE(filed.last(), 400);
    // Said between the delivery and the end of the run.
    EXPECT_LT(r.err.indexOf("delivered 400 message(s)"), r.err.indexOf(line));
    EXPECT_GT(r.err.indexOf("nothing left to do"), r.err.lastIndexOf(line));
}

TEST_F(MailHostTest, ASecondClientOnTheSameHomeSaysWhichProcessHoldsItAndChangesNothing)
{
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(MAILHOST_PATH), {"--home", homeDir(), "--headless", "--run", "300"});
    ASSERT_TRUE(first.waitForStarted());
    QString err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("loaded the add-in") && first.state() == QProcess::Running && clock.elapsed() < 60000) {
        first.waitForReadyRead(200);
        err += QString::fromUtf8(first.readAllStandardError());
    }
    ASSERT_TRUE(err.contains("loaded the add-in")) << qPrintable(err);

    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Not for the second"));
    const HostRun second = mailhost({"--headless", "--until-idle", "--deliver", eml});
    EXPECT_EQ(second.exitCode, 1) << qPrintable(second.err);
    EXPECT_TRUE(second.err.contains(QStringLiteral("in use by another mail client: mailhost, process %1").arg(first.processId())))
        << qPrintable(second.err);
    EXPECT_FALSE(second.err.contains("delivered")) << qPrintable(second.err);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    // Once the first has quit, the home is free again.
    EXPECT_EQ(mailhost({"--headless", "--run", "0"}).exitCode, 0);
}

TEST_F(MailHostTest, TheVersionIsPrinted)
{
    const HostRun r = mailhost({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QRegularExpression("^mailhost \\d+\\.\\d+\\.\\d+").match(r.out).hasMatch()) << qPrintable(r.out);
}

TEST_F(MailHostTest, WhatCannotBeDoneIsSaidAndSetsTheExitStatus)
{
    const QString mail = writeFile("mail/one.eml", message("ann@example.com", "Real mail"));
    const QString notes = writeFile("mail/notes.eml", "Shopping list\n\nmilk: 2 litres\n");
    const QString picture = writeFile("mail/photo.eml", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    struct Case
    {
        const char* what;
        QStringList arguments;
        int exitCode;
        QString said;
    };
    const Case cases[] = {
        {"no folder to make", {"--create-folder", ""}, 2, "--create-folder needs the path of a folder"},
        {"a store but no folder", {"--create-folder", "\\\\Personal Folders"}, 1, "names no folder"},
        {"a screenshot nowhere", {"--screenshot", home.path("no/such/folder/shot.png")}, 2, "--screenshot: cannot write"},
        {"a text file and a picture named .eml", {"--deliver", notes, "--deliver", picture, "--deliver", mail}, 3,
         "notes.eml is not a mail message"},
    };
    for (const Case& c : cases) {
        const HostRun r = mailhost(QStringList{"--headless", "--until-idle", "--summary"} + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.said)) << c.what << "\n" << qPrintable(r.err);
    }
    // Of the three files only the mail was delivered: nothing blank took the others' place.
    const HostRun r = mailhost({"--headless", "--run", "0", "--dump-json"});
    EXPECT_EQ(Subjects(r, "Inbox"), QStringList{"Real mail"});
}

TEST_F(MailHostTest, Version1RuleFilesThatCannotBeConvertedAreSaidAndSetTheExitStatus)
{
    // The column count says 9 where the file describes 8 columns.
    writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
              "9,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              "@example.com,,,,\\\\Personal Folders\\Inbox\\Clients,M,TRUE,FALSE\r\n");
    const HostRun r = mailhost({"--headless", "--until-idle"});
    EXPECT_EQ(r.exitCode, 6) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("\"Rules not converted\"")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("warning from the add-in")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("line 10 is no column")) << qPrintable(r.err);
}

TEST_F(MailHostTest, AnAddinFolderThatCannotBeWrittenIsSaidAndNothingIsDelivered)
{
    // Root writes into any folder whatever its mode: the client then runs as nobody, on a home of
    // nobody's.
    const bool root = ::geteuid() == 0;
    const auto run = [&](const QStringList& arguments) {
        QProcess p;
        if (root)
            p.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(99);
            });
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(MAILHOST_PATH), QStringList{"--home", homeDir()} + arguments);
        EXPECT_TRUE(p.waitForFinished(120000));
        return HostRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
    };
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Kept out"));
    QDir().mkpath(homeDir() + "/tmp");
    environment.insert("TMPDIR", homeDir() + "/tmp");
    if (root) {
        // The temporary folders above the home let nobody pass; the home and its files are nobody's.
        for (QDir up(home.root()); !up.isRoot() && up.absolutePath() != "/tmp"; up.cdUp())
            ASSERT_EQ(::chmod(qPrintable(up.absolutePath()), 0755), 0) << qPrintable(up.absolutePath());
        ASSERT_EQ(::chown(qPrintable(homeDir()), 65534, 65534), 0);
        for (QDirIterator it(homeDir(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            ASSERT_EQ(::chown(qPrintable(it.next()), 65534, 65534), 0);
        ASSERT_EQ(::chmod(qPrintable(home.path("mail")), 0755), 0);
        ASSERT_EQ(::chmod(qPrintable(eml), 0644), 0);
    }
    const HostRun first = run({"--headless", "--run", "0"});
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    const QString data = homeDir() + "/.local/share/Ostrel/Outlook";
    ASSERT_TRUE(QFileInfo(data).isDir());
    ASSERT_EQ(::chmod(qPrintable(data), 0555), 0);

    const HostRun r = run({"--headless", "--until-idle", "--junk-check", "on", "--deliver", eml});
    ::chmod(qPrintable(data), 0755);
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("cannot write to its folder " + data)) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("delivered")) << qPrintable(r.err);
}

TEST_F(MailHostTest, ClientRulesAreAddedFromAJsonFileAndBadFilesAreRefused)
{
    const QString good = writeFile("rules.json", R"([{"name": "Clients", "from": ["ann@example.com"],
        "moveToFolder": "\\\\Personal Folders\\Inbox"}, {"name": "Sent", "type": "send",
        "sentTo": [{"name": "Bob", "address": "/o=Org/cn=bob", "smtp": "bob@example.com"}], "delete": true}])");
    const HostRun r = mailhost({"--headless", "--run", "0", "--import-client-rules", good});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("2 client rule(s) added")) << qPrintable(r.err);

    for (const QByteArray& bad : {QByteArray("[{"), QByteArray(R"({"name": "x"})"),
                                  QByteArray(R"([{"type": "sideways"}])"), QByteArray(R"([{"from": "a@b"}])")}) {
        const QString file = writeFile("bad.json", bad);
        const HostRun refused = mailhost({"--headless", "--run", "0", "--import-client-rules", file});
        EXPECT_EQ(refused.exitCode, 1) << bad.constData();
        EXPECT_TRUE(refused.err.contains("cannot add the client rules")) << qPrintable(refused.err);
    }
    EXPECT_EQ(mailhost({"--headless", "--run", "0", "--import-client-rules", "no-such.json"}).exitCode, 1);
}

TEST_F(MailHostTest, TheToolbarFilesTheSelectedMessageAndGoesToATypedFolder)
{
    const QString eml = writeFile("mail/acme.eml", message("Ann Lee <ann@acme.example>", "Acme order 42"));
    const QString shots = qEnvironmentVariable("OSTREL_SCREENSHOTS", home.path("shots"));
    QDir().mkpath(shots);
    // The suggestion button bears the suggested folder's name.
    const HostRun r = mailhost({"--headless", "--create-folder", "Inbox\\Customers\\Acme", "--create-folder", "Projects",
                                "--deliver", eml, "--select", "acme order", "--click", "Acme", "--enter",
                                "Ost Find Folder=proj", "--dump-json", "--screenshot", shots + "/mailhostToolbar.png"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QMap<QString, QJsonObject> controls;
    QJsonObject explorer;
    QStringList filed;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.contains("explorer"))
            explorer = o;
        else if (o.contains("control"))
            controls.insert(o["tag"].toString(), o);
        else if (o.contains("subject"))
            filed << o["folder"].toString() + ": " + o["subject"].toString();
    }
    EXPECT_EQ(filed, QStringList{"\\\\Personal Folders\\Inbox\\Customers\\Acme: Acme order 42"});
    EXPECT_EQ(explorer["explorer"].toString(), "\\\\Personal Folders\\Projects");
    EXPECT_EQ(controls["Ost Find Folder"]["text"].toString(), "Projects");
    EXPECT_EQ(controls["Ost Find Folder"]["bar"].toString(), "Ostrel");
    EXPECT_EQ(controls["Ost About"]["bar"].toString(), "Menu Bar/&Ostrel");
    EXPECT_TRUE(r.err.contains("clicked \"Acme\"")) << qPrintable(r.err);

    // An action that finds nothing says so and sets the exit status.
    const HostRun none = mailhost({"--headless", "--select", "no such subject", "--click", "No such button"});
    EXPECT_EQ(none.exitCode, 4);
    EXPECT_TRUE(none.err.contains("--select no such subject: no item")) << qPrintable(none.err);
    EXPECT_TRUE(none.err.contains("--click No such button: no button")) << qPrintable(none.err);
}

// The controls a --dump-json run lists, in their order, and the explorer's line.
QList<QJsonObject> DumpedControls(const HostRun& run, QJsonObject* explorer = nullptr)
{
    QList<QJsonObject> controls;
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.contains("control"))
            controls << o;
        else if (explorer && o.contains("explorer"))
            *explorer = o;
    }
    return controls;
}

// The dumped control with that tag, and the one after it.
QJsonObject DumpedControl(const QList<QJsonObject>& controls, const QString& tag, int after = 0)
{
    for (qsizetype i = 0; i + after < controls.size(); ++i)
        if (controls[i]["tag"].toString() == tag)
            return controls[i + after];
    return {};
}

TEST_F(MailHostTest, FilingTheSelectedMessageLeavesNoSuggestionBehind)
{
    const QString eml = writeFile("mail/acme.eml", message("Ann Lee <ann@acme.example>", "Acme order 42"));
    const HostRun r = mailhost({"--headless", "--create-folder", "Inbox\\Customers\\Acme", "--deliver", eml,
                                "--select", "acme order", "--click", "Acme", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QJsonObject explorer;
    const QList<QJsonObject> controls = DumpedControls(r, &explorer);
    EXPECT_EQ(Subjects(r, "Inbox\\Customers\\Acme"), QStringList{"Acme order 42"});
    EXPECT_TRUE(explorer["selection"].toArray().isEmpty());
    // The filed message is no longer selected: no suggestion, nothing to file. (The suggestion
    // button follows "File In"; its tag is the suggested folder's path.)
    const QJsonObject suggestion = DumpedControl(controls, "Ost File Rule", 1);
    EXPECT_EQ(suggestion["control"].toString(), "N/A");
    EXPECT_FALSE(suggestion["enabled"].toBool());
    EXPECT_FALSE(DumpedControl(controls, "Ost File Rule")["enabled"].toBool());
}

TEST_F(MailHostTest, ToolbarDialogsAnsweredHeadlessDoNothing)
{
    // Headless, every dialog is answered as closed: the archive options and the quick rule both.
    const QString eml = writeFile("mail/old.eml", message("Ann Lee <ann@example.com>", "Old news"));
    const HostRun r = mailhost({"--headless", "--deliver", eml, "--select", "old news", "--click", "Ost Add Rule",
                                "--click", "Ost Tools Archive", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("clicked \"Archive...\"")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Archive Mail")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("Archiving has completed")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("not found")) << qPrintable(r.err);  // no question about a folder
    EXPECT_EQ(Subjects(r, "Inbox"), QStringList{"Old news"});
    EXPECT_EQ(DumpedControl(DumpedControls(r), "Ost Tools Archive")["control"].toString(), "Archive...");
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(home.path("home/.local/share/Ostrel/Outlook/Rules.mdb")));
    const Jet::RecordsetPtr rs = db.GetRS("SELECT COUNT(*) AS n FROM Rules");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value("n").toInt(), 0);
    rs->Close();
}

TEST_F(MailHostTest, ExplorerWindowScreenshot)
{
    const QString eml = writeFile("mail/one.eml", message("Ann Lee <ann@example.com>", "Quarterly figures"));
    const QString shots = qEnvironmentVariable("OSTREL_SCREENSHOTS", home.path("shots"));
    QDir().mkpath(shots);
    const QString png = shots + "/mailhostExplorer.png";
    const HostRun r = mailhost({"--headless", "--run", "1", "--create-folder", "Inbox\\Clients", "--deliver", eml,
                            "--screenshot", png});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo(png).size() > 0);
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
    const QString moved = "Queue->ApplyActionv1: Successfully moved item to";

    // The first run is killed as soon as the queue has filed some of the mail.
    QProcess first;
    first.setProgram(QStringLiteral(MAILHOST_PATH));
    first.setArguments({"--home", homeDir(), "--headless", "--until-idle", "--create-folder", "Inbox\\One",
                        "--create-folder", "Inbox\\Two", "--create-folder", "Inbox\\Three", "--deliver", box});
    first.start();
    ASSERT_TRUE(first.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!logText("Outlook/Ostrel.log").contains(moved) && waited.elapsed() < 120000)
        QThread::msleep(20);
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    const int movedBeforeKill = int(logText("Outlook/Ostrel.log").count(moved));
    ASSERT_GE(movedBeforeKill, 1) << "the queue never started";
    ASSERT_LT(movedBeforeKill, kMessages * 3 / 4) << "the kill came after the queue had finished";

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faultPoint);
        QDir(homeDir()).removeRecursively();
        writeFile(data + "Incoming Mail.csv", rules);
        QByteArray mbox;
        for (int i = 1; i <= 3; ++i)
            mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("a@one.example", QString("A %1").arg(i)) + "\n";
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("b@two.example", "B 1") + "\n";
        const QString box = writeFile("mail/box.mbox", mbox);

        HostRun first;
        const HostRun r = runCutAt(c.faultPoint,
                                   {"--headless", "--until-idle", "--create-folder", "Inbox\\Copies", "--create-folder",
                                    "Inbox\\Moved", "--deliver", box},
                                   &first);
        if (c.killed)
            EXPECT_EQ(first.exitCode, -1) << "the fault point was not reached\n" << qPrintable(first.err);
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(Subjects(r, "Inbox\\Copies"), QStringList({"A 1", "A 2", "A 3", "B 1"}));
        EXPECT_EQ(Subjects(r, "Inbox\\Moved"), QStringList({"A 1", "A 2", "A 3"}));
        EXPECT_EQ(Subjects(r, "Inbox"), QStringList({"B 1"}));
    }
}

// Under a plain file-size limit (ulimit -f) the client is not killed: each write that fails is a
// full disk, reported as one, the mail delivered is filed (what could not be is filed at the next
// start), and none is lost or doubled.
TEST_F(MailHostFaultTest, AFileSizeLimitIsReportedAsAFullDiskAndTheMailDeliveredIsFiled)
{
    writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
              "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              "a@one.example,,,,\\\\Personal Folders\\Inbox\\Sorted,M,TRUE,FALSE\r\n");
    QByteArray mbox;
    for (int i = 0; i < 3000; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\n" + message("a@one.example", QString("Message %1").arg(i)) + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);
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

}  // namespace
