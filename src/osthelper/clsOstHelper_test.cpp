// The merge of an exported rules database into the live one.
#include "osthelper/clsOstHelper.h"

#include "core/modRuleRecords.h"
#include "platform/com/ClassRegistry.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "store/classRulesDatabase.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"
#include "testing/RulesSnapshot.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Builds a rule with one action row. GrowRuleActions comes first because it makes the row that
// TargetFolder[0] and Copy[0] then fill; a test that wants a second row calls it again and writes
// to index 1.
RULE MakeRule(const QString& name, const QString& from, const QString& folder, bool copy = false)
{
    RULE r = NewEmptyRule();
    r.name = name;
    r.fromEmail = from;
    GrowRuleActions(r);
    r.action.TargetFolder[0] = folder;
    r.action.Copy[0] = copy;
    return r;
}

// Gives each test a live and an exported database in separate folders of a temporary home. The
// live one stays open in the fixture while MergeRules works on the same file, so every merge into
// livePath runs beside another open connection. The exported one is filled through source and then
// closed with FinishExport before the merge.
class ImportMerge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The error state is shared by the whole process, so one left behind by earlier code would
        // make TearDown fail this test.
        Err::Clear();
        QDir().mkpath(home.path("live"));
        QDir().mkpath(home.path("export"));
        livePath = home.path("live/Rules.mdb");
        importPath = home.path("export/Rules.mdb");
        ASSERT_TRUE(live.OpenDatabase(livePath, true));
        ASSERT_TRUE(source.OpenDatabase(importPath, true));
    }

    void TearDown() override
    {
        // A test has to end with no current error. One that provokes an error on purpose checks it
        // and clears it itself before it returns.
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
        Err::Clear();
    }

    // Stores a rule in db, in the group of that name (none when empty).
    static int32_t Store(classRulesDatabase& db, RULE r, const QString& group = {})
    {
        // The description is made from the name, so "Personal" is stored with "about Personal",
        // the text the first test looks for in the live database after the merge.
        if (!group.isEmpty())
            r.GroupID = db.GetGroupID(group, "about " + group, true);
        // The ID is read from the local copy after the rule is stored; the caller's own RULE stays
        // unchanged.
        EXPECT_TRUE(db.AddUpdateRule(r));
        return r.ID;
    }

    // The exported file as the import finds it: closed.
    void FinishExport() { source.CloseDatabase(); }

    QVariant LiveScalar(const QString& sql)
    {
        // Gives the first column of the first row. A failed query and an empty result both give an
        // invalid QVariant, which toInt turns into 0 and toString into an empty text.
        Jet::RecordsetPtr rs = live.GetRS(sql);
        if (!rs || rs->Eof())
            return {};
        return rs->Value(0);
    }

    // Members are destroyed in reverse order, so both database objects go before the temporary
    // home that holds their files.
    TempHome home;
    LogCapture capture;
    classRulesDatabase live, source;
    QString livePath, importPath;
};

TEST_F(ImportMerge, FreshDatabaseGainsTheSameRulesActionsAndGroups)
{
    RULE a = MakeRule("From the boss", "Boss@Example.com", "\\\\Mailbox\\Inbox\\Boss");
    a.StopProcessing = true;
    // Adds row 1 to the row 0 that MakeRule filled, so this rule carries two actions: a move to a
    // folder, and a forward with a read mark and an importance.
    GrowRuleActions(a);
    a.action.ForwardTo[1] = "me@home.example";
    a.action.MarkAsRead[1] = true;
    a.action.ChangeImportanceTo[1] = "H";
    Store(source, a, "Work");
    RULE b = MakeRule("Lists, quietly", "", "\\\\Mailbox\\Lists", true);
    // The apostrophe would end an SQL text literal if it were put there as it is, so this subject
    // shows whether such texts arrive whole.
    b.SubjectContains = "[list] O'Brien";
    b.enabled = false;
    Store(source, b, "Work");
    RULE c = MakeRule("Sent to Ann", "", "\\\\Mailbox\\Ann");
    c.toEmail = "ann@example.com";
    c.IncomingRule = false;
    c.action.Delete = true;
    c.action.AutoReply[0] = "12";
    Store(source, c, "Personal");
    Store(source, MakeRule("No group", "x@y.example", "\\\\Mailbox\\X"));
    // Taken before the merge as the expected state. The live database starts empty, so after the
    // merge its snapshot has to be equal to this one.
    const QStringList exported = RulesSnapshot(importPath);
    FinishExport();

    const OstHelper::MergeResult r = OstHelper::MergeRules(livePath, importPath);
    ASSERT_TRUE(r.Succeeded) << r.Error.toStdString();
    EXPECT_EQ(r.RulesImported, 4);
    EXPECT_EQ(r.RulesSkipped, 0);
    // Two rows from the first rule and one from each of the other three: 2 + 1 + 1 + 1 = 5.
    EXPECT_EQ(r.ActionsImported, 5);
    // "Work" is used by two rules but created once, and "Personal" is the second group.
    EXPECT_EQ(r.GroupsCreated, 2);
    EXPECT_EQ(RulesSnapshot(livePath), exported);
    EXPECT_EQ(LiveScalar("SELECT Description FROM Groups WHERE Name='Personal'").toString(), "about Personal");
    // The live database object sees the merged rules through its own connection.
    EXPECT_EQ(LiveScalar("SELECT COUNT(*) FROM Rules").toInt(), 4);
}

TEST_F(ImportMerge, RulesAreAppendedGroupsMatchedByNameAndEqualRulesNotAddedTwice)
{
    // The live database: three rules and a group "work".
    Store(live, MakeRule("Mine first", "first@example.com", "\\\\Mailbox\\First"));
    RULE kept = MakeRule("Boss (mine)", "boss@example.com", "\\\\Mailbox\\Boss");
    kept.enabled = false;
    Store(live, kept, "work");
    RULE lists = MakeRule("Lists (mine)", "", "\\\\Mailbox\\Lists");
    lists.SubjectContains = "[list]";
    const int32_t keptID = Store(live, lists);
    const int32_t liveWork = live.GetGroupID("work");
    // The highest priority in use before the merge; the added rules have to continue from it
    // without a gap.
    const int32_t highest = LiveScalar("SELECT MAX(Priority) FROM Rules").toInt();

    // The same lists rule under another name and group and in other letter cases: the same rule.
    RULE same = MakeRule("Lists (theirs)", "", "\\\\MAILBOX\\lists");
    same.SubjectContains = "[LIST]";
    // The stored rule is enabled and this one is not. The enabled state is no part of the
    // comparison, and the stored value has to survive the skip.
    same.enabled = false;
    // Only this skipped rule uses "Other", so the group must not be created. That is why one new
    // group is expected below, and two groups in all: "work" and "Fresh".
    Store(source, same, "Other");
    // The same conditions as the stored boss rule with another action: another rule.
    Store(source, MakeRule("Boss copy", "boss@example.com", "\\\\Mailbox\\Archive", true), "WORK");
    Store(source, MakeRule("New one", "new@example.com", "\\\\Mailbox\\New"), "Fresh");
    // A rule whose group row is missing from the file.
    RULE orphan = MakeRule("Orphan", "orphan@example.com", "\\\\Mailbox\\Orphan");
    // No group with this ID was stored in the exported file, so the merged rule is expected with
    // GroupID 0 and not with 999 carried over.
    orphan.GroupID = 999;
    Store(source, orphan);
    FinishExport();

    const OstHelper::MergeResult r = OstHelper::MergeRules(livePath, importPath);
    ASSERT_TRUE(r.Succeeded) << r.Error.toStdString();
    EXPECT_EQ(r.RulesImported, 3);
    EXPECT_EQ(r.RulesSkipped, 1);
    EXPECT_EQ(r.GroupsCreated, 1) << "only \"Fresh\" is new; \"WORK\" is the stored \"work\"";

    // Read by its old ID, which shows that the row was neither replaced nor given the imported
    // name, enabled state or group.
    const RULE stillKept = live.GetRule(keptID);
    EXPECT_EQ(stillKept.name, "Lists (mine)") << "the stored rule stays as it is";
    EXPECT_TRUE(stillKept.enabled);
    EXPECT_EQ(stillKept.GroupID, 0);

    Jet::RecordsetPtr rs = live.GetRS("SELECT RuleName, Priority, GroupID FROM Rules ORDER BY Priority");
    ASSERT_TRUE(rs);
    QStringList names;
    QList<int> priorities;
    // The rows come in priority order, so the collected names also show where each added rule was
    // placed.
    for (; !rs->Eof(); rs->MoveNext()) {
        names << rs->Value("RuleName").toString();
        priorities << rs->Value("Priority").toInt();
        if (rs->Value("RuleName").toString() == "Boss copy") {
            EXPECT_EQ(rs->Value("GroupID").toInt(), liveWork);
        }
        if (rs->Value("RuleName").toString() == "Orphan") {
            EXPECT_EQ(rs->Value("GroupID").toInt(), 0);
        }
    }
    EXPECT_EQ(names, QStringList({"Mine first", "Boss (mine)", "Lists (mine)", "Boss copy", "New one", "Orphan"}));
    // The first three entries belong to the rules stored before the merge; the rest must follow
    // the highest of them in the order of the exported file.
    EXPECT_EQ(priorities.mid(3), QList<int>({highest + 1, highest + 2, highest + 3}));
    EXPECT_EQ(LiveScalar("SELECT COUNT(*) FROM Groups").toInt(), 2);

    // A second import of the same file adds nothing.
    const QStringList before = RulesSnapshot(livePath);
    const OstHelper::MergeResult again = OstHelper::MergeRules(livePath, importPath);
    ASSERT_TRUE(again.Succeeded);
    EXPECT_EQ(again.RulesImported, 0);
    // All four are skipped now: the lists rule as before, and the three that the first merge
    // added. The orphan is among them although its group differs between the two files, 999
    // against 0.
    EXPECT_EQ(again.RulesSkipped, 4);
    EXPECT_EQ(RulesSnapshot(livePath), before);
}

TEST_F(ImportMerge, BadImportedFilesChangeNothing)
{
    // One stored rule gives the snapshot something to lose, so a merge that emptied the live file
    // would be noticed.
    Store(live, MakeRule("Mine", "me@example.com", "\\\\Mailbox\\Me"));
    const QStringList before = RulesSnapshot(livePath);
    FinishExport();

    struct Case
    {
        const char* what;
        // Run inside the loop, just before the merge that uses the file. The QFile objects in
        // these functions are closed when they return, so the content is on disk by then.
        std::function<QString()> make;  // the path of the file to import
    };
    const QString dir = home.path("export");
    const std::vector<Case> cases = {
        {"missing", [&] { return dir + "/none.mdb"; }},
        {"text file",
         [&] {
             QFile f(dir + "/text.mdb");
             f.open(QIODevice::WriteOnly);
             f.write("Rules,1\r\nnot a database at all\r\n");
             return f.fileName();
         }},
        {"damaged database",
         [&] {
             QFile::copy(importPath, dir + "/cut.mdb");
             QFile f(dir + "/cut.mdb");
             f.open(QIODevice::ReadWrite);
             // Keeps the beginning of the file and drops the rest: a file of 100,000 bytes would
             // be cut to 50,100. The copy is taken after FinishExport, so only the cut damages it.
             f.resize(f.size() / 2 + 100);
             return f.fileName();
         }},
        {"database without rules",
         [&] {
             // A sound database that opens without trouble but has no Rules table, so the refusal
             // has to come from its content.
             const QString path = dir + "/other.mdb";
             Jet::Connection::CreateDatabase(path);
             Jet::Connection c;
             c.Open(path);
             c.Execute("CREATE TABLE Other (ID INTEGER)");
             return path;
         }},
        {"the live file itself", [&] { return livePath; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make();
        // Cleared after the file is made, so that the check at the end of the loop sees only what
        // MergeRules leaves behind.
        Err::Clear();
        const OstHelper::MergeResult r = OstHelper::MergeRules(livePath, path);
        EXPECT_FALSE(r.Succeeded);
        EXPECT_FALSE(r.Error.isEmpty());
        EXPECT_EQ(r.RulesImported, 0);
        EXPECT_EQ(RulesSnapshot(livePath), before);
        EXPECT_FALSE(Err::Failed()) << "the merge reports through its result only";
    }
}

TEST_F(ImportMerge, AFailurePartWayLeavesTheLiveFileAsItWas)
{
    // A live file without the Groups table: the second rule's group cannot be made, after the
    // first rule was already written within the merge.
    const QString bare = home.path("live/Bare.mdb");
    ASSERT_TRUE(Jet::Connection::CreateDatabase(bare));
    {
        // The block closes this connection before the merge, and the count of open connections at
        // the end of the test relies on that.
        Jet::Connection c;
        ASSERT_TRUE(c.Open(bare));
        ASSERT_GE(c.Execute("CREATE TABLE Rules (ID COUNTER PRIMARY KEY, RuleName TEXT(255), Priority INTEGER, "
                            "FromEmail TEXT(255), ToEmail TEXT(255), SubjectContains TEXT, BodyContains TEXT, "
                            "StopProcessing BIT, IncomingRule BIT, GroupID INTEGER, Enabled BIT)"),
                  0)
            << Err::Description().toStdString();
        // Delete is a reserved word in SQL, so the column name needs its brackets.
        ASSERT_GE(c.Execute("CREATE TABLE RuleActions (ID COUNTER PRIMARY KEY, RuleID INTEGER, Copy BIT, "
                            "TargetFolder TEXT, [Delete] BIT, MarkAsRead BIT, ChangeImportanceTo TEXT(1), "
                            "ForwardTo TEXT, AutoReply TEXT)"),
                  0)
            << Err::Description().toStdString();
    }
    // Stored first and without a group, so the merge can write it before it reaches the rule whose
    // group fails.
    Store(source, MakeRule("Plain", "a@example.com", "\\\\Mailbox\\A"));
    Store(source, MakeRule("Grouped", "b@example.com", "\\\\Mailbox\\B"), "Work");
    FinishExport();

    const OstHelper::MergeResult r = OstHelper::MergeRules(bare, importPath);
    EXPECT_FALSE(r.Succeeded);
    // The reason has to name the group; a failure at some earlier step would leave zero rules too
    // and prove nothing about undoing the first one.
    EXPECT_TRUE(r.Error.contains("group")) << r.Error.toStdString();
    {
        // A fresh connection reads what the file itself holds.
        Jet::Connection c;
        ASSERT_TRUE(c.Open(bare));
        Jet::RecordsetPtr rs = c.OpenRecordset("SELECT COUNT(*) FROM Rules");
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->Value(0).toInt(), 0) << "the rule written before the failure is gone";
    }
    // A failed merge also has to close its connections to both files.
    EXPECT_EQ(Jet::Connection::OpenConnectionCount(bare), 0);
    EXPECT_EQ(Jet::Connection::OpenConnectionCount(importPath), 0);
}

TEST_F(ImportMerge, TheHelperClassIsCalledByNameAndLogsTheOutcome)
{
    Store(source, MakeRule("One", "one@example.com", "\\\\Mailbox\\One"));
    Store(source, MakeRule("Two", "two@example.com", "\\\\Mailbox\\Two"));
    FinishExport();

    OstHelper::RegisterClass();
    // Registering a second time replaces the first entry and has to leave the class usable.
    OstHelper::RegisterClass();
    // The caller owns the created object, so the unique_ptr deletes it at the end of the test.
    std::unique_ptr<QObject> helper(Com::CreateInstanceOf(OstHelper::ProgId()));
    ASSERT_TRUE(helper);
    Com::CallByName(helper.get(), "Close");
    ASSERT_FALSE(Err::Failed());

    // The helper is handed the captured log's own file, so its line can be found through
    // capture.lines().
    const QString logFile = capture.log().FullFilename();
    const QVariant added = Com::CallByName(helper.get(), "ImportRules", {livePath, importPath, logFile});
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    EXPECT_EQ(added.toInt(), 2);
    EXPECT_TRUE(capture.lines().contains(
        "OstHelper->ImportRules: 2 rules imported with 2 actions, 0 already present, 0 groups created"))
        << capture.lines().join('\n').toStdString();

    const QVariant failed =
        Com::CallByName(helper.get(), "ImportRules", {livePath, home.path("export/none.mdb"), logFile});
    // The failure shows three ways: the return value, the current error with its reason, and a log
    // line.
    EXPECT_EQ(failed.toInt(), -1);
    EXPECT_EQ(Err::Number(), Err::AutomationError);
    EXPECT_TRUE(Err::Description().contains("missing"));
    // Needed because TearDown fails a test that ends with an error set.
    Err::Clear();
    EXPECT_TRUE(capture.lines().last().startsWith("OstHelper->ImportRules: nothing imported: "));
    // The class table belongs to the process, so the entry would otherwise still be there for
    // tests that run later.
    Com::UnregisterClassFactory(OstHelper::ProgId());
}

}  // namespace
