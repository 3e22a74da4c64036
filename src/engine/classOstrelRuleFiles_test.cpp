// The one-time conversion of version-1 rule files at start-up.
#include "core/clsRegistryAccess.h"
#include "core/modRegistrySettings.h"
#include "engine/EngineTestSupport_test.h"
#include "engine/RuleFilesV1.h"
#include "platform/outlook/Item.h"
#include "platform/registry/Registry.h"
#include "testing/DialogAnswerer.h"
#include "testing/PowerCutFiles.h"
#include "testing/PowerCutVfs.h"
#include "testing/RulesSnapshot.h"

#include <QFile>

namespace {

using RuleFilesV1::Kind;
using Row = QMap<QString, QString>;

// Checks how an engine start moves rules and junk senders from three per-kind files into the rules
// database, and when it must leave both alone. The tests write files into the fixture's data
// folder first, then call env.Start(), and judge the result by database rows, log lines, user
// warnings and the stored version number. Files, registry settings, log and database live on from
// one start to the next within a test, so tests that start again reset what the next start must
// not see. Version 3 marks the work as done, and version 1 lets a start look at the files.
class RuleFileConversion : public ::testing::Test
{
protected:
    // The data folder must exist before write() or writeRaw() opens a file in it, and the tests do
    // that before they start the engine.
    RuleFileConversion() : env(false) { QDir().mkpath(env.dataPath); }

    QString path(Kind kind) const { return RuleFilesV1::FilePath(env.dataPath, kind); }

    void write(Kind kind, const QList<Row>& rows)
    {
        QString why;
        // An ASSERT in a helper returns from the helper and not from the test, so a test goes on
        // after a failed write, though it is marked as failed.
        ASSERT_TRUE(RuleFilesV1::WriteFile(kind, path(kind), rows, &why)) << why.toStdString();
    }

    // Puts the bytes down without going through WriteFile, so a test can make a file that
    // WriteFile would not produce. The file is opened without text mode, so line ends stay as
    // given.
    void writeRaw(Kind kind, const QByteArray& bytes)
    {
        QFile f(path(kind));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The default text tells a version that was never stored apart from any number.
    static QString version() { return ReadSetting("Rules", "Version", "(none)"); }
    // As a lost or damaged registry reads: this profile's conversion state and the shared one.
    void forgetConversion() const
    {
        WriteSettingInt("Rules", "Version", 1);
        // The profile's key is named after the last part of the data path, so a data folder ending
        // in "Abc" has its version under Rules\Profiles\Abc.
        WriteSettingInt("Rules\\Profiles\\" + QFileInfo(env.dataPath).fileName(), "Version", 1);
    }

    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }

    // Gives the first column of the first row as a number, so it serves to fetch an ID as well as
    // a COUNT(*). A query that fails or finds no row gives -1, which keeps a missing table from
    // passing as a count of 0.
    int count(const QString& sql)
    {
        Jet::RecordsetPtr rs = db().GetRS(sql);
        return rs && !rs->Eof() ? rs->Value(0).toInt() : -1;
    }

    QStringList lines() const { return env.log.lines(); }

    EngineFixture env;
};

TEST_F(RuleFileConversion, FilesAreConvertedOnceIntoRulesTheDirectPathApplies)
{
    // Columns left out of a row stay blank. The mixed-case sender, the lower-case "c" and the
    // "yes" here, and the "x" in the outgoing file, are there to test how loosely written values
    // are read.
    write(Kind::Incoming,
          {{{"From", "Boss@Example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\Boss"}, {"Stop Processing?", "TRUE"}},
           {{"Including this text in subject", "invoice"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\Finance"},
            {"Copy or Move", "c"}, {"Mark as read", "yes"}},
           {{"To", "team@ourco.example"}, {"Including this text in body", "standup"},
            {"Target Folder", "\\\\Personal Folders\\Inbox\\Team"}, {"Copy or Move", "M"}}});
    write(Kind::Outgoing,
          {{{"To", "@acme.example"}, {"Target Folder", "\\\\Personal Folders\\Sent Items\\Acme"}, {"Stop Processing?", "TRUE"}},
           {{"From", "user@example.com"}, {"Target Folder", "\\\\Personal Folders\\Sent Items\\Mine"}, {"Copy or Move", "x"}}});
    write(Kind::Junk, {{{"Email Address", "winner@lottery.example"}}});
    const auto boss = env.profile.folder("Inbox\\Boss");

    env.Start();

    EXPECT_EQ(version(), "3");
    const QStringList l = lines();
    for (const char* line : {"3 incoming rules loaded.", "2 outgoing rules loaded.", "1 junk address loaded.",
                             "Ostrel->ConvertRulesv1tov3: Converting rules to version 3",
                             "Ostrel->ConvertJunkAddressesv1tov3: 1 junk senders imported to database",
                             "Ostrel->ConvertRulesv1tov3: Rules converted successfully"})
        EXPECT_TRUE(l.contains(QString::fromLatin1(line))) << line << "\n" << l.join('\n').toStdString();

    // Sorting by priority makes the indexes below follow the files: 0 to 2 are the incoming rows
    // in file order, 3 and 4 the outgoing ones.
    Jet::RecordsetPtr rs = db().GetRS("SELECT * FROM Rules ORDER BY Priority");
    ASSERT_TRUE(rs);
    QList<RULE> rules;
    for (; !rs->Eof(); rs->MoveNext())
        rules << db().ReadRuleFromCurrentRecord(rs);
    // Three incoming rows and two outgoing ones. The junk address goes to the junk senders and
    // makes no rule. The check is fatal because the lines below index the list.
    ASSERT_EQ(rules.size(), 5);
    QList<int32_t> priorities;
    for (const RULE& r : rules) {
        priorities << r.Priority;
        EXPECT_TRUE(r.enabled);
        EXPECT_EQ(r.GroupID, 0);
        EXPECT_TRUE(r.name.isEmpty());
        EXPECT_EQ(r.action.ActionCount, 1);
        EXPECT_FALSE(r.action.Delete);
    }
    // Numbering runs on from one file to the next: incoming rows take 1 to 3 and outgoing rows 4
    // and 5.
    EXPECT_EQ(priorities, (QList<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(rules[0].fromEmail, "boss@example.com");
    EXPECT_TRUE(rules[0].IncomingRule);
    EXPECT_TRUE(rules[0].StopProcessing);
    EXPECT_FALSE(rules[0].action.Copy[0]);
    EXPECT_EQ(rules[0].action.TargetFolder[0], "\\\\Personal Folders\\Inbox\\Boss");
    EXPECT_EQ(rules[1].SubjectContains, "invoice");
    EXPECT_TRUE(rules[1].action.Copy[0]) << "a lower-case c makes a copy";
    EXPECT_TRUE(rules[1].action.MarkAsRead[0]);
    EXPECT_FALSE(rules[1].StopProcessing);
    EXPECT_EQ(rules[2].toEmail, "team@ourco.example");
    EXPECT_EQ(rules[2].BodyContains, "standup");
    EXPECT_FALSE(rules[3].IncomingRule);
    EXPECT_EQ(rules[3].toEmail, "@acme.example");
    EXPECT_FALSE(rules[4].action.Copy[0]) << "any other text makes a move";
    EXPECT_FALSE(rules[4].action.MarkAsRead[0]) << "the outgoing file has no such column";
    EXPECT_TRUE(env.engine().IsJunkSender("winner@lottery.example"));

    // The converted rule files the boss's mail.
    const auto item = env.profile.addMail(env.profile.inbox(), "Plans", "The Boss <boss@example.com>");
    EXPECT_TRUE(env.engine().ProcessIncomingItem(item));
    EXPECT_EQ(TestProfile::subjects(boss), QStringList{"Plans"});

    // A second start converts nothing; the files stay where they were.
    const QStringList before = RulesSnapshot(env.databaseFile());
    // With the log file gone, lines() shows just what the second start writes, so the first
    // start's conversion lines cannot be mistaken for new ones.
    QFile::remove(env.log.log().FullFilename());
    env.Restart();
    EXPECT_FALSE(lines().contains("Ostrel->ConvertRulesv1tov3: Converting rules to version 3"));
    EXPECT_TRUE(LinesStartingWith(lines(), "3 incoming rules").isEmpty()) << "the files are not opened";
    EXPECT_EQ(RulesSnapshot(env.databaseFile()), before);
    EXPECT_TRUE(QFile::exists(path(Kind::Incoming)));
    EXPECT_TRUE(QFile::exists(path(Kind::Junk)));
}

TEST_F(RuleFileConversion, SingleRulesAreConvertedAndTemplateRowsAreNot)
{
    // One real rule in each file: each is converted.
    write(Kind::Incoming, {{{"From", "a@example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\A"}}});
    write(Kind::Outgoing, {{{"To", "b@example.com"}, {"Target Folder", "\\\\Personal Folders\\Sent Items\\B"}}});
    write(Kind::Junk, {{{"Email Address", "spam@example.net"}}});
    env.Start();
    // One rule from the incoming file and one from the outgoing file.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules"), 2);
    EXPECT_TRUE(env.engine().IsJunkSender("spam@example.net"));
    EXPECT_TRUE(lines().contains("1 incoming rule loaded."));
    EXPECT_EQ(version(), "3");
}

TEST_F(RuleFileConversion, FilesHoldingOnlyNewRowTemplatesMakeNoRules)
{
    write(Kind::Incoming, {});
    // Two rows with no value in any column, so several blank rows are passed over just as one is.
    write(Kind::Outgoing, {{}, {}});
    write(Kind::Junk, {});
    env.Start();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules"), 0);
    // A result of 0 also shows that the table is there, since count() gives -1 when the query
    // fails.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Spam Senders]"), 0);
    EXPECT_EQ(version(), "3");
}

TEST_F(RuleFileConversion, NoFilesAtAllSetsTheVersion)
{
    env.Start();
    const QStringList l = lines();
    // A missing file counts as an empty one: its zero is logged and the start goes on to set the
    // version without announcing a conversion.
    for (const char* line : {"0 incoming rules loaded.", "0 outgoing rules loaded.", "0 junk addresses loaded."})
        EXPECT_TRUE(l.contains(QString::fromLatin1(line))) << line;
    EXPECT_FALSE(l.contains("Ostrel->ConvertRulesv1tov3: Converting rules to version 3"));
    EXPECT_EQ(version(), "3");
}

TEST_F(RuleFileConversion, AVersionAlreadyThreeHereOrInTheOlderLocationLoadsNothing)
{
    // A rule that would be converted if the start took the version to be 1, so the empty Rules
    // table below means something.
    write(Kind::Incoming, {{{"From", "a@example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\A"}}});
    clsRegistryAccess registry;
    ASSERT_GT(registry.WriteString("HKCU\\Software\\VB and VBA Program Settings\\Ostrel\\Rules", "Version", "3"), 0);
    // The two places now disagree, 1 here and 3 in the older one, and the start must go by the 3.
    WriteSettingInt("Rules", "Version", 1);
    env.Start();
    EXPECT_TRUE(LinesStartingWith(lines(), "1 incoming rule").isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules"), 0);
    EXPECT_EQ(version(), "3");
}

TEST_F(RuleFileConversion, FilesThatCannotBeReadRightAreLeftWithTheVersion)
{
    // A database without rules, as the files find it at a first start.
    env.Start();
    const QStringList rulesBefore = RulesSnapshot(env.databaseFile());
    env.Stop();

    // The first line gives the number of columns and of rows, here 8 and 1. One line for each
    // column follows with its name and type code, then the rows. The three empty fields after the
    // address are To, subject and body.
    const QByteArray goodIncoming =
        "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\nTarget Folder,1\r\n"
        "Copy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\na@example.com,,,,\\\\PF\\A,M,TRUE,FALSE\r\n";
    // One damaged file and what the user must be told about it. The reason is a piece of text
    // looked for in three places: the message box, the engine's start warning and the log line.
    struct Case
    {
        const char* what;
        Kind kind;
        QByteArray bytes;
        const char* reason;
    };
    // Each entry is wrong in one way, so the reason given can be tied to that fault. In the stray
    // quote case the quote before the address takes in the rest of the file, as no second quote
    // ends it.
    const std::vector<Case> cases = {
        {"wrong columns", Kind::Outgoing, "2,1\r\nRecipient,1\r\nFolder,1\r\nx@example.com,\\\\PF\\X\r\n", "is no column"},
        {"stray quote", Kind::Incoming,
         "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\nTarget Folder,1\r\n"
         "Copy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n\"a@example.com,,,,\\\\PF\\A,M,TRUE,FALSE\r\n",
         "never closed"},
        {"a date for a flag", Kind::Incoming,
         "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\nTarget Folder,1\r\n"
         "Copy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\na@example.com,,,,\\\\PF\\A,M,31/12/2003,FALSE\r\n",
         "is no yes/no value"},
        {"junk file of another table", Kind::Junk, "1,1\r\nSender,1\r\nx@example.com\r\n", "is no column"},
        {"junk addresses typed as flags", Kind::Junk, "1,2\r\nEmail Address,3\r\na@example.com\r\nb@example.com\r\n",
         "has type code 3"},
        {"sent-mail folders typed as dates", Kind::Outgoing,
         "2,1\r\nTo,1\r\nTarget Folder,4\r\nx@example.com,\\\\PF\\X\r\n", "has type code 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The engine leaves a refused file in place, so the bad file of the previous case would
        // still be there and be reported again.
        for (Kind k : {Kind::Incoming, Kind::Outgoing, Kind::Junk})
            QFile::remove(path(k));
        // A sound file beside the bad one is not converted either.
        if (c.kind != Kind::Incoming)
            writeRaw(Kind::Incoming, goodIncoming);
        writeRaw(c.kind, c.bytes);
        // The start before the loop found no files and set the version to 3. Without this the
        // first case would not read its file at all.
        forgetConversion();
        // The check below wants exactly one refusal line, so lines of earlier cases must not
        // remain in the log.
        QFile::remove(env.log.log().FullFilename());

        {
            // Said to the user, not only in the log; the engine keeps it for the client to report.
            DialogAnswerer boxes;
            boxes.messageBox(vbOK).titled("Rules not converted").containing(QString::fromLatin1(c.reason));
            env.Start();
        }
        // Fatal, because the next line reads the first entry. One bad file gives one warning, even
        // with a sound file beside it.
        ASSERT_EQ(env.engine().StartWarnings().size(), 1);
        EXPECT_TRUE(env.engine().StartWarnings()[0].contains(QString::fromLatin1(c.reason)));
        const QStringList l = lines();
        const QStringList why = LinesStartingWith(l, "Ostrel->ReadRules: version-1 rule file not converted: ");
        ASSERT_EQ(why.size(), 1) << l.join('\n').toStdString();
        EXPECT_TRUE(why[0].contains(path(c.kind))) << why[0].toStdString();
        EXPECT_TRUE(why[0].contains(QString::fromLatin1(c.reason))) << why[0].toStdString();
        // The version stays at 1, so the files still count as not converted once the user has
        // mended them.
        EXPECT_EQ(version(), "1");
        EXPECT_EQ(FileBytes(path(c.kind)), c.bytes) << "the file is left as it was";
        if (c.kind != Kind::Incoming) {
            EXPECT_EQ(FileBytes(path(Kind::Incoming)), goodIncoming);
        }
        // The sound file's row must not have reached the database either: a single bad file holds
        // back all of them.
        EXPECT_EQ(RulesSnapshot(env.databaseFile()), rulesBefore);
        env.Stop();
    }
}

TEST_F(RuleFileConversion, ADatabaseThatHoldsRulesIsNotConvertedIntoWhateverTheRegistrySays)
{
    // The user's rules, changed since the files were converted; then the registry forgets that.
    env.Start();
    // One rule that is in no file. It is enough to make the database count as holding rules.
    AddTestRule(db(), {.from = "edited@example.com", .actions = {{.target = "\\\\Personal Folders\\Inbox\\New"}}});
    const QStringList rulesBefore = RulesSnapshot(env.databaseFile());
    env.Stop();
    // Two rows against the one rule in the database, so a conversion would show in the snapshot
    // whether it added to the rules or replaced them.
    write(Kind::Incoming, {{{"From", "old@example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\Old"}},
                           {{"From", "older@example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\Old"}}});
    forgetConversion();

    env.Start();
    EXPECT_EQ(RulesSnapshot(env.databaseFile()), rulesBefore);
    EXPECT_FALSE(lines().contains("Ostrel->ConvertRulesv1tov3: Converting rules to version 3"));
    // The log has to say why the files were passed over. The version then goes back to 3, which
    // repairs what the registry had lost.
    EXPECT_FALSE(LinesStartingWith(lines(), "Ostrel->ReadRules: the rules database holds rules already").isEmpty());
    EXPECT_EQ(version(), "3");
}

// A first start cut while the files are converted, by a kill at any write of the rules database or
// by a power cut that loses what it had not synced, the registry cut at the same moment: the next
// start opens the database and holds every rule and junk sender, converted then or at that start.
TEST_F(RuleFileConversion, AFirstStartCutWhileTheFilesAreConvertedHasEveryRuleAtTheNextStart)
{
    write(Kind::Incoming,
          {{{"From", "boss@example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\Boss"}},
           {{"Including this text in subject", "invoice"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\Finance"}},
           {{"To", "team@ourco.example"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\Team"}}});
    write(Kind::Junk, {{{"Email Address", "winner@lottery.example"}}});
    const QString registryFolder = QFileInfo(Registry::FilePath(Registry::HKEY_CURRENT_USER)).absolutePath();
    ASSERT_TRUE(QDir().mkpath(registryFolder));
    // Both recorders are set up before the first start so that they see its writes. The clock
    // below holds a reference to vfs, so vfs is declared first and outlives the registry recorder.
    PowerCutVfs vfs;
    PowerCutFiles registry(registryFolder);
    // Registry writes are timed by the database's step count. That lets stepsAt() turn a database
    // step into the matching point among the registry writes, so both are cut at one moment.
    registry.setClock([&vfs] { return vfs.steps(); });
    env.Start();
    // This start runs uncut, to show that the files convert and to measure how many steps a whole
    // start takes.
    ASSERT_EQ(count("SELECT COUNT(*) FROM Rules"), 3);
    const size_t runEnd = vfs.steps();
    env.Stop();

    // Sync points are where what survives a power cut changes, so each one within the start is
    // tried.
    std::vector<size_t> cuts = vfs.syncPoints();
    // Adds 61 evenly spaced cuts, both ends included. With runEnd at 600 they are 0, 10, 20 and so
    // on up to 600.
    for (size_t i = 0; i <= 60; ++i)
        cuts.push_back(runEnd * i / 60);
    for (const size_t cut : cuts) {
        // The list was taken after env.Stop(), so it can hold sync points from the shutdown, which
        // lie beyond the start under test.
        if (cut > runEnd)
            continue;
        for (const bool power : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cut " << cut << " of " << runEnd << (power ? " by a power cut" : " by a kill"));
            vfs.cutAt(cut, [power](const QString&) { return power; });
            registry.cutAt(registry.stepsAt(cut), !power);
            DialogAnswerer boxes(DialogAnswerer::Lenient);
            env.Start();
            EXPECT_FALSE(env.engine().StartFailed()) << lines().join('\n').toStdString();
            EXPECT_TRUE(env.engine().StartWarnings().isEmpty()) << env.engine().StartWarnings().join('\n').toStdString();
            // Exactly three: fewer would mean lost rules, and more would mean that rows stored
            // before the cut were converted a second time.
            EXPECT_EQ(count("SELECT COUNT(*) FROM Rules"), 3);
            EXPECT_TRUE(env.engine().IsJunkSender("winner@lottery.example"));
            EXPECT_EQ(version(), "3");
            // Stops the engine before the next pass lays the files back to another cut.
            env.Stop();
        }
    }
}

TEST_F(RuleFileConversion, ARowThatCannotBeStoredIsNamedToTheUserAndNeverTriedAgain)
{
    // Row 2's sender is longer than its column holds. Rows 3 and 4 name the same rule with two
    // folders: one rule with two actions, as storing them one by one gives.
    write(Kind::Incoming,
          {{{"From", "a@example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\A"}},
           {{"From", QString(300, 'x') + "@example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\X"}},
           {{"From", "b@example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\B1"}, {"Copy or Move", "C"}},
           {{"From", "B@Example.com"}, {"Target Folder", "\\\\Personal Folders\\Inbox\\B2"}}});
    write(Kind::Junk, {{{"Email Address", "ok@example.net"}}, {{"Email Address", QString(300, 'y') + "@example.net"}}});
    {
        // The rule is gone from what the database holds: the user is told which row of which file.
        DialogAnswerer boxes;
        // The box names each file on a line of its own. The start warning checked below holds the
        // same list joined by semicolons.
        boxes.messageBox(vbOK).titled("Rules not converted").containing("Incoming Mail.csv: row 2\r\nJunk Mail.csv: row 2");
        env.Start();
    }
    ASSERT_EQ(env.engine().StartWarnings().size(), 1);
    EXPECT_TRUE(env.engine().StartWarnings()[0].contains("Incoming Mail.csv: row 2; Junk Mail.csv: row 2"))
        << env.engine().StartWarnings()[0].toStdString();
    EXPECT_FALSE(env.engine().RulesMissing()) << "the other rules file mail";
    EXPECT_TRUE(lines().contains("Failed to convert incoming rule 2")) << lines().join('\n').toStdString();
    EXPECT_EQ(version(), "3");
    // Four rows make two rules: row 2 is refused, and rows 3 and 4 become one because their
    // senders differ in case alone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules"), 2);
    // One action for the first rule and two for the merged one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RuleActions"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules WHERE FromEmail LIKE 'x%'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RuleActions WHERE TargetFolder LIKE '%\\X'"), 0) << "nothing of the row is kept";
    // count() fetches the rule's ID here. If no such rule were stored it would give -1.
    const RULE b = db().GetRule(count("SELECT ID FROM Rules WHERE FromEmail='b@example.com'"));
    ASSERT_EQ(b.action.ActionCount, 2);
    // The priority follows the row number, so the refused row 2 leaves a gap. Row 4 joins the rule
    // of row 3 and does not change its priority.
    EXPECT_EQ(b.Priority, 3);

    // The user deletes a converted rule; the next start brings nothing back.
    ASSERT_TRUE(db().DeleteRule(count("SELECT ID FROM Rules WHERE FromEmail='a@example.com'")));
    const QStringList rulesBefore = RulesSnapshot(env.databaseFile());
    QFile::remove(env.log.log().FullFilename());
    env.Restart();
    EXPECT_FALSE(lines().contains("Ostrel->ConvertRulesv1tov3: Converting rules to version 3"));
    EXPECT_EQ(RulesSnapshot(env.databaseFile()), rulesBefore);
}

TEST_F(RuleFileConversion, TheCreateMembersMakeFilesOfOneTemplateRowAndLeaveExistingOnesAlone)
{
    write(Kind::Junk, {{{"Email Address", "keep@example.net"}}});
    WriteSettingInt("Rules", "Version", 1);
    env.Start();
    // Taken after the start and before the calls below, so a difference could come just from them.
    const QByteArray junk = FileBytes(path(Kind::Junk));
    env.engine().CreateIncomingRulesFile();
    env.engine().CreateOutgoingRulesFile();
    env.engine().CreateJunkRules();
    EXPECT_EQ(FileBytes(path(Kind::Junk)), junk);
    // Seven columns, with To before From and no "Mark as read". The last line is the template row:
    // six blank fields, then False for the one flag.
    EXPECT_EQ(FileBytes(path(Kind::Outgoing)),
              "7,1\r\nTo,1\r\nFrom,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\n,,,,,,False\r\n");
    // Eight columns here, so the template row has six blank fields and then False for each of the
    // two flags.
    EXPECT_EQ(FileBytes(path(Kind::Incoming)),
              "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n,,,,,,False,False\r\n");
}

}  // namespace
