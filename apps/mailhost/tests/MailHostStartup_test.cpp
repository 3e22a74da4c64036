// Covers main.cpp, MailHost.cpp and StopSignals.cpp run as a program.
// The mail client run as a program: a start that cannot go on, what the start takes over from a
// start cut short, and the settings, profiles and rule files it reads.
#include "MailHostFixture_test.h"

#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSysInfo>

using namespace mailhost_testing;

namespace {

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

// The add-in cannot be registered (its registry file is a link to nowhere): mail delivered without
// it would never be filed, so none is taken in.
TEST_F(MailHostTest, AnAddinThatCannotBeRegisteredIsReportedAndNothingIsDelivered)
{
    QDir().mkpath(homeDir() + "/.config/Ostrel/registry");
    ASSERT_TRUE(QFile::link(home.path("nowhere/HKEY_CURRENT_USER.reg"),
                            homeDir() + "/.config/Ostrel/registry/HKEY_CURRENT_USER.reg"));
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Never taken in"));
    const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", eml, "--summary"});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("cannot register the add-in")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("runs without one")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("delivered")) << qPrintable(r.err);
    EXPECT_FALSE(r.out.contains("Never taken in"));
}

TEST_F(MailHostTest, AnUnreadableRegistryIsReported)
{
    QDir().mkpath(homeDir() + "/.config/Ostrel/registry/HKEY_CURRENT_USER.reg");
    const HostRun r = mailhost({"--headless"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("registry cannot be read")) << qPrintable(r.err);
}

// A registry file cut short, or left empty (a power cut before its first sync), is kept aside and
// replaced by what could be read; the add-in's entry that lost its load setting is written again and
// the add-in runs.
TEST_F(MailHostTest, ACutRegistryFileIsReportedAndTheAddinRegisteredAgain)
{
    const QString file = homeDir() + "/.config/Ostrel/registry/HKEY_CURRENT_USER.reg";
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "cut mid-value");
        QDir(homeDir()).removeRecursively();
        ASSERT_EQ(mailhost({"--headless", "--run", "0"}).exitCode, 0);
        QByteArray bytes = FileBytes(file);
        const qsizetype cut = bytes.indexOf("\"LoadBehavior\"=dword:");
        ASSERT_GT(cut, 0);
        bytes.truncate(empty ? 0 : cut + int(strlen("\"LoadBehavior\"=dword:")));
        writeFile("home/.config/Ostrel/registry/HKEY_CURRENT_USER.reg", bytes);

        const HostRun r = mailhost({"--headless", "--run", "0"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("warning: Registry file " + file)) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(empty ? "is damaged: it is empty" : "is damaged")) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("registered the add-in")) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("loaded the add-in Ostrel.Connect")) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("no add-in is registered")) << qPrintable(r.err);
        const QStringList aside = QDir(QFileInfo(file).path()).entryList({"*.damaged-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(FileBytes(QFileInfo(file).path() + "/" + aside.first()), bytes) << "kept aside as it was";

        const HostRun again = mailhost({"--headless", "--run", "0"});
        EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
        EXPECT_FALSE(again.err.contains("damaged")) << qPrintable(again.err);
        EXPECT_FALSE(again.err.contains("registered the add-in")) << qPrintable(again.err);
    }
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

// Another program's database given as the rules database is said, left as it is (no table of ours
// added to it), and the client quits as for a rules database it cannot open.
TEST_F(MailHostTest, AnotherProgramsDatabaseAsTheRulesDatabaseIsSaidAndLeftAsItIs)
{
    const QString rules = home.path("home/.local/share/Ostrel/Outlook/Rules.mdb");
    QDir().mkpath(QFileInfo(rules).path());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(rules).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE contacts (id INTEGER PRIMARY KEY, name TEXT);"
                               "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                               "INSERT INTO contacts (name) VALUES ('Ann'), ('Bob');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const QByteArray before = FileBytes(rules);
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Kept out"));
    const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", eml});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(rules + " cannot be opened: The file holds tables of another program (contacts, notes) "
                                       "and no rules; it was not changed."))
        << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("could not start; the client quits")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("delivered")) << qPrintable(r.err);
    EXPECT_EQ(FileBytes(rules), before);
    EXPECT_FALSE(QFileInfo::exists(rules + "-wal")) << "written to";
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

// A profile file that cannot be read would lose the profile's second store and own addresses:
// the client says so, leaves the file as it is and delivers nothing.
TEST_F(MailHostTest, ADamagedProfileFileIsSaidLeftAsItIsAndNothingIsDelivered)
{
    ASSERT_NO_FATAL_FAILURE(fileOnesIntoArchive("X70", {"me@here.example"}));
    const QString profile = homeDir() + "/.local/share/OstrelMail/profiles/Outlook/profile.json";
    const QByteArray sound = FileBytes(profile);
    ASSERT_TRUE(sound.contains("me@here.example"));
    QByteArray damaged(40, 0);
    QRandomGenerator(46).fillRange(reinterpret_cast<quint32*>(damaged.data()), damaged.size() / 4);
    writeFile("home/.local/share/OstrelMail/profiles/Outlook/profile.json", damaged);
    const QString eml = writeFile("mail/one.eml", message("a@one.example", "For the archive"));

    const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", eml});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("cannot open the profile \"Outlook\"")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("its file " + profile + " is damaged")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("delivered")) << qPrintable(r.err);
    EXPECT_EQ(FileBytes(profile), damaged);

    // The profile mended by hand: its stores are as they were, and the message was never taken in.
    writeFile("home/.local/share/OstrelMail/profiles/Outlook/profile.json", sound);
    const HostRun mended = mailhost({"--headless", "--until-idle", "--dump-json"});
    ASSERT_EQ(mended.exitCode, 0) << qPrintable(mended.err);
    EXPECT_FALSE(mended.err.contains("no address of its own")) << qPrintable(mended.err);
    QStringList folders;
    for (const QString& line : mended.out.split('\n', Qt::SkipEmptyParts))
        if (const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object(); o.contains("count"))
            folders << o["folder"].toString();
    EXPECT_TRUE(folders.contains("\\\\Archive\\X70")) << qPrintable(folders.join(' '));
    EXPECT_FALSE(mended.out.contains("For the archive")) << qPrintable(mended.out);
}

// A second store the profile names that cannot be opened would drop its folders and leave the mail
// its rules move there in the Inbox: the client names the file, leaves it as it is and delivers
// nothing, as for the default store.
TEST_F(MailHostTest, ADamagedSecondStoreIsSaidLeftAsItIsAndNothingIsDelivered)
{
    const QString archive = homeDir() + "/.local/share/OstrelMail/profiles/Outlook/Archive.pst";
    const auto foreign = [&] {
        QFile::remove(archive);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(archive).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('x');", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    };
    const struct
    {
        const char* what;
        std::function<void(QByteArray&)> damage;  // or none: another program's database
    } cases[] = {
        {"cut to half", [](QByteArray& b) { b.truncate(b.size() / 2); }},
        {"pages zeroed", [](QByteArray& b) { b.replace(4096, 8192, QByteArray(8192, '\0')); }},
        {"emptied", [](QByteArray& b) { b.clear(); }},
        {"random", [](QByteArray& b) { QRandomGenerator(54).fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4); }},
        {"another program's database", {}},
    };
    const QString eml = writeFile("mail/one.eml", message("a@one.example", "For the archive"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(homeDir()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(fileOnesIntoArchive("X70"));
        {
            const Outlook::ApplicationPtr app = Outlook::Application::Open("Outlook", homeDir() + "/.local/share");
            const Outlook::MAPIFolderPtr x70 = app->GetNamespace("MAPI")->Folders()->Item("Archive")->Folders()->Item("X70");
            for (int i = 0; i < 60; ++i) {
                const Outlook::ItemPtr item = x70->Items()->Add();
                item->SetSubject(QStringLiteral("Archived %1").arg(i));
                item->SetBody(QString(500, u'x'));
                item->Save();
            }
        }
        if (c.damage) {
            QByteArray bytes = FileBytes(archive);
            ASSERT_GT(bytes.size(), 3 * 4096);
            c.damage(bytes);
            writeFile("home/.local/share/OstrelMail/profiles/Outlook/Archive.pst", bytes);
        } else {
            foreign();
        }
        const QByteArray damaged = FileBytes(archive);

        const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", eml});
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("cannot open the profile \"Outlook\": The file " + archive)) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("delivered")) << qPrintable(r.err);
        EXPECT_EQ(FileBytes(archive), damaged) << "left as it is";
    }
}

TEST_F(MailHostTest, TheOwnAddressesGivenAreKeptAndAProfileWithoutOneSaysItSendsNoAutoReply)
{
    const QString noAddress = "has no address of its own (give one with --address): no auto-reply is sent";
    const auto kept = [this] {
        QFile f(homeDir() + "/.local/share/OstrelMail/profiles/Outlook/profile.json");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList addresses;
        for (const auto& a : QJsonDocument::fromJson(f.readAll()).object()["addresses"].toArray())
            addresses << a.toString();
        return addresses;
    };
    const HostRun bare = mailhost({"--headless", "--run", "0"});
    ASSERT_EQ(bare.exitCode, 0) << qPrintable(bare.err);
    EXPECT_EQ(bare.err.count(noAddress), 1) << qPrintable(bare.err);

    for (const char* wrong : {"", "me", "Me <me@example.com>", "me@example.com, you@example.com", "me@@example.com"}) {
        const HostRun r = mailhost({"--headless", "--run", "0", "--address", wrong});
        EXPECT_EQ(r.exitCode, 2) << wrong;
        EXPECT_TRUE(r.err.contains("--address needs a mail address")) << qPrintable(r.err);
    }
    EXPECT_EQ(kept(), QStringList());

    const HostRun given = mailhost({"--headless", "--run", "0", "--address", "Me@Example.com", "--address", " alias@example.com "});
    ASSERT_EQ(given.exitCode, 0) << qPrintable(given.err);
    EXPECT_FALSE(given.err.contains(noAddress)) << qPrintable(given.err);
    EXPECT_EQ(kept(), (QStringList{"Me@Example.com", "alias@example.com"}));
    // Kept for later runs; given again, they replace those kept.
    const HostRun later = mailhost({"--headless", "--run", "0"});
    EXPECT_FALSE(later.err.contains(noAddress)) << qPrintable(later.err);
    EXPECT_EQ(kept(), (QStringList{"Me@Example.com", "alias@example.com"}));
    ASSERT_EQ(mailhost({"--headless", "--run", "0", "--address", "new@example.com"}).exitCode, 0);
    EXPECT_EQ(kept(), QStringList{"new@example.com"});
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

// OSTREL_DNS_SERVER that names no server the add-in can ask is refused at the start in one line,
// rather than leaving every look-up of the run unasked; an IPv6 server is taken.
TEST_F(MailHostTest, ADnsServerThatCannotBeAskedIsRefusedAtTheStart)
{
    for (const char* text : {"dns.example", "127.0.0.1:99999", "[::1", "::1:"}) {
        environment.insert("OSTREL_DNS_SERVER", text);
        const HostRun r = mailhost({"--headless", "--run", "0"});
        EXPECT_EQ(r.exitCode, 2) << text << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.startsWith("mailhost: OSTREL_DNS_SERVER: ")) << qPrintable(r.err);
        EXPECT_EQ(r.err.count('\n'), 1) << qPrintable(r.err);
    }
    for (const char* text : {"::1", "[::1]:9"}) {
        environment.insert("OSTREL_DNS_SERVER", text);
        const HostRun r = mailhost({"--headless", "--run", "0"});
        EXPECT_EQ(r.exitCode, 0) << text << "\n" << qPrintable(r.err);
    }
}

// A lock file that names no live process is what a kill or a power cut at a client's start leaves:
// it is taken. One that names a live client keeps the home from a second.
TEST_F(MailHostTest, AProfileLockThatNamesNoLiveProcessIsTakenAndALiveOneRefused)
{
    QProcess gone;
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray live = QByteArray::number(qint64(::getpid())) + "\n" + QCoreApplication::applicationFilePath().toUtf8()
                            + "\n" + host + "\n";
    const struct
    {
        const char* what;
        QByteArray lock;
        bool readable;
        bool taken;
    } cases[] = {
        {"empty", "", true, true},
        {"garbage", QByteArray("\x7f\x01 not a lock\n\xff"), true, true},
        {"unreadable", "", false, true},
        {"a dead process", QByteArray::number(deadPid) + "\nmailhost\n" + host + "\n", true, true},
        {"a live process", live, true, false},
    };
    const QString lock = homeDir() + "/.local/share/OstrelMail/profiles/Outlook.lock";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("home/.local/share/OstrelMail/profiles/Outlook.lock", c.lock);
        // Old as a lock a power cut left long ago.
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
        f.close();
        if (!c.readable) {
            ASSERT_TRUE(QFile::setPermissions(lock, QFileDevice::Permissions()));
        }
        const HostRun r = mailhost({"--headless", "--run", "0"}, {.asAnotherUser = !c.readable});
        if (c.taken) {
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
            EXPECT_FALSE(QFileInfo::exists(lock)) << "the lock goes with the run";
        } else {
            EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains(QStringLiteral("in use by another mail client: %1, process %2")
                                           .arg(QCoreApplication::applicationFilePath())
                                           .arg(::getpid())))
                << qPrintable(r.err);
            EXPECT_EQ(FileBytes(lock), c.lock) << "another client's lock is left as it is";
        }
        QFile::remove(lock);
    }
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

// Each profile keeps its own conversion state: a second profile's version-1 files are converted
// though the first profile's were already.
TEST_F(MailHostTest, EachProfilesVersion1RuleFilesAreConvertedAndFileItsMail)
{
    const QByteArray header =
        "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
        "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n";
    writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
              header + "ann@example.com,,,,\\\\Personal Folders\\Inbox\\Home,M,TRUE,FALSE\r\n");
    writeFile("home/.local/share/Ostrel/Work/Incoming Mail.csv",
              header + "boss@example.com,,,,\\\\Personal Folders\\Inbox\\Office,M,TRUE,FALSE\r\n");
    const QString box = writeFile("mail/box.mbox", "From x Mon Jan  1 10:00:00 2024\n" + message("ann@example.com", "From Ann")
                                                       + "\nFrom x Mon Jan  1 10:00:00 2024\n"
                                                       + message("boss@example.com", "From the boss") + "\n");
    const HostRun home = mailhost({"--headless", "--until-idle", "--create-folder", "Inbox\\Home", "--deliver", box, "--dump-json"});
    ASSERT_EQ(home.exitCode, 0) << qPrintable(home.err);
    EXPECT_EQ(Subjects(home, "Inbox\\Home"), QStringList{"From Ann"});
    const HostRun work = mailhost({"--headless", "--until-idle", "--profile", "Work", "--create-folder", "Inbox\\Office",
                                   "--deliver", box, "--dump-json"});
    ASSERT_EQ(work.exitCode, 0) << qPrintable(work.err);
    EXPECT_EQ(Subjects(work, "Inbox\\Office"), QStringList{"From the boss"});
    EXPECT_EQ(Subjects(work, "Inbox"), QStringList{"From Ann"});

    // Converted once: mail of a later run of either profile is filed by the rules as stored.
    const QString more = writeFile("mail/more.eml", message("boss@example.com", "Again"));
    const HostRun again = mailhost({"--headless", "--until-idle", "--profile", "Work", "--deliver", more, "--dump-json"});
    ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
    EXPECT_FALSE(again.err.contains("rules not converted")) << qPrintable(again.err);
    EXPECT_EQ(Subjects(again, "Inbox\\Office"), QStringList({"Again", "From the boss"}));
    EXPECT_EQ(logText("Work/Ostrel.log").count("Ostrel->ConvertRulesv1tov3: Converting rules to version 3"), 1);
}

// A first start killed at any commit of the rules database, while it is made and the version-1
// files are converted: the next start exits 0 with every rule and blocked sender converted.
TEST_F(MailHostTest, AFirstStartKilledWhileItsRulesAreMadeHasEveryRuleAtTheNextStart)
{
    const QString database = homeDir() + "/.local/share/Ostrel/Outlook/Rules.mdb";
    const auto rows = [&](const char* sql) {
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
                count = sqlite3_column_int(stmt, 0);
            sqlite3_finalize(stmt);
        }
        sqlite3_close_v2(db);
        return count;
    };
    for (int n = 1;; ++n) {
        SCOPED_TRACE(QStringLiteral("Jet::Commit#%1").arg(n).toStdString());
        ASSERT_LT(n, 80) << "every first start was killed";
        QDir(homeDir()).removeRecursively();
        writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
                  "8,2\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
                  "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
                  "ann@example.com,,,,\\\\Personal Folders\\Inbox\\Home,M,TRUE,FALSE\r\n"
                  "boss@example.com,,,,\\\\Personal Folders\\Inbox\\Office,M,TRUE,FALSE\r\n");
        writeFile("home/.local/share/Ostrel/Outlook/Junk Mail.csv", "1,1\r\nEmail Address,1\r\nwinner@lottery.example\r\n");
        environment.insert("OSTREL_FAULT_POINT", QStringLiteral("Jet::Commit#%1:kill").arg(n));
        const HostRun cut = mailhost({"--headless", "--run", "0"});
        environment.remove("OSTREL_FAULT_POINT");
        const HostRun next = mailhost({"--headless", "--run", "0"});
        EXPECT_EQ(next.exitCode, 0) << qPrintable(next.err);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM Rules"), 2);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM [Spam Senders]"), 1);
        if (cut.exitCode == 0)
            break;  // the start met no commit left to kill
    }
}

// A setting a headless run cannot keep (the rules database refuses its commit) is said on standard
// error and in the exit status: the junk check switched on holds for the run only.
TEST_F(MailHostTest, ASettingThatCannotBeKeptIsSaidAndSetsTheExitStatus)
{
    ASSERT_EQ(mailhost({"--headless", "--run", "0"}).exitCode, 0);
    const QString database = homeDir() + "/.local/share/Ostrel/Outlook/Rules.mdb";
    const auto stored = [&] {
        sqlite3* db = nullptr;
        QString value = "(missing)";
        if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT Value FROM Options WHERE Section = 'Rules Engine' AND Name = 'Check Junk'", -1,
                                   &stmt, nullptr) == SQLITE_OK
                && sqlite3_step(stmt) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
        sqlite3_close_v2(db);
        return value;
    };
    // The commit that keeps the switch is one of the run's first few.
    bool met = false;
    for (int n = 1; n <= 12 && !met; ++n) {
        ASSERT_EQ(mailhost({"--headless", "--run", "0", "--junk-check", "off"}).exitCode, 0);
        environment.insert("OSTREL_FAULT_POINT", QStringLiteral("Jet::Commit#%1:refuse").arg(n));
        const HostRun r = mailhost({"--headless", "--run", "0", "--junk-check", "on"});
        environment.remove("OSTREL_FAULT_POINT");
        if (!r.err.contains("junk check of new mail was switched on for this run, but that could not be kept"))
            continue;
        met = true;
        EXPECT_EQ(r.exitCode, 6) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("warning from the add-in Ostrel.Connect")) << qPrintable(r.err);
        EXPECT_EQ(stored(), "false");
    }
    EXPECT_TRUE(met) << "no run refused the switch's commit";
    ASSERT_EQ(mailhost({"--headless", "--run", "0", "--junk-check", "on"}).exitCode, 0);
    EXPECT_EQ(stored(), "true");
}

// A version-1 row the database cannot store (a 300-character address) is named, file and row, and
// the run says the add-in started with a problem; the other rules are converted and file mail.
TEST_F(MailHostTest, AVersion1RowThatCannotBeStoredIsNamedAndSetsTheExitStatus)
{
    writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
              "8,2\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              "ann@example.com,,,,\\\\Personal Folders\\Inbox\\Ann,M,TRUE,FALSE\r\n"
              + QByteArray(300, 'x') + "@example.com,,,,\\\\Personal Folders\\Inbox\\X,M,TRUE,FALSE\r\n");
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "For Ann"));
    const HostRun r = mailhost({"--headless", "--until-idle", "--create-folder", "Inbox\\Ann", "--deliver", eml, "--dump-json"});
    EXPECT_EQ(r.exitCode, 6) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("answered message box \"Rules not converted\"")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QRegularExpression("warning from the add-in Ostrel.Connect: version-1 rules not converted.*"
                                                  "Incoming Mail.csv: row 2")))
        << qPrintable(r.err);
    EXPECT_EQ(Subjects(r, "Inbox\\Ann"), QStringList{"For Ann"});
}

// With the engine switched off an unattended run ends as usual and says once why nothing is filed;
// with windows the client does not wait for it either.
TEST_F(MailHostTest, ASwitchedOffAddinIsIdleAndSaidOnce)
{
    ASSERT_EQ(mailhost({"--headless", "--until-idle"}).exitCode, 0);
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(homeDir() + "/.local/share/Ostrel/Outlook/Rules.mdb"));
        db.SaveOptionBoolean("Rules Engine", "Enabled", false);
    }
    const QString eml = writeFile("mail/one.eml", message("ann@example.com", "Left alone"));
    QElapsedTimer clock;
    clock.start();
    const HostRun r = mailhost({"--headless", "--until-idle", "--deliver", eml, "--summary"});
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err.count("the add-in Ostrel.Connect is switched off"), 1) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("Left alone")) << qPrintable(r.out);

    environment.insert("DISPLAY", ":0");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    clock.restart();
    const HostRun windowed = mailhost({"--run", "0"});
    EXPECT_LT(clock.elapsed(), 25000) << "waited for the add-in";
    EXPECT_EQ(windowed.exitCode, 0) << qPrintable(windowed.err);
    EXPECT_FALSE(windowed.err.contains("still busy")) << qPrintable(windowed.err);
    EXPECT_EQ(windowed.err.count("is switched off"), 1) << qPrintable(windowed.err);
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
    // The rules and log, and the settings the options window applies.
    for (const QString& folder : {homeDir() + "/.local/share/Ostrel/Outlook", homeDir() + "/.config/Ostrel/registry"}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QFileInfo(folder).isDir());
        ASSERT_EQ(::chmod(qPrintable(folder), 0555), 0);
        const HostRun r = run({"--headless", "--until-idle", "--junk-check", "on", "--deliver", eml});
        ::chmod(qPrintable(folder), 0755);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("cannot write to its folder " + folder)) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("delivered")) << qPrintable(r.err);
    }
}

}  // namespace
