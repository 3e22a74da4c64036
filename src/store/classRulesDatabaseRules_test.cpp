// Rule storage and the one-line description.
#include "store/RulesDatabaseFixture_test.h"

#include <QFileInfo>

#include "platform/jet/Connection.h"
#include "testing/DialogAnswerer.h"
#include "testing/FileSizeLimit.h"

namespace {

// Gives each test an opened database and small helpers for building rules. The helpers only fill
// records; a test stores them itself with AddUpdateRule.
class RuleStorage : public RulesDatabaseTest
{
protected:
    void SetUp() override
    {
        RulesDatabaseTest::SetUp();
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    }

    // Built on NewEmptyRule, so the rule is incoming, enabled and without an ID, and its first
    // store takes the path for new rules. The address is not changed here, which lets tests pass
    // mixed case.
    static RULE MakeRule(const QString& from, const QString& subject = {})
    {
        RULE r = NewEmptyRule();
        r.name = "rule " + from;
        r.fromEmail = from;
        r.SubjectContains = subject;
        return r;
    }

    static void AddSlot(RULE& r, const QString& folder, bool copy = false)
    {
        GrowRuleActions(r);
        // The slot just added is the last one, so with a count of 2 its index is 1.
        const int32_t i = r.action.ActionCount - 1;
        r.action.TargetFolder[i] = folder;
        r.action.Copy[i] = copy;
    }

    // Counts in the table itself instead of through GetRuleActions, which reads rows by way of
    // Rules and would miss those of a rule that is gone.
    int actionRows(int32_t ruleId)
    {
        return scalar(db, "SELECT COUNT(*) FROM RuleActions WHERE RuleID=" + QString::number(ruleId)).toInt();
    }

    classRulesDatabase db;
};

// The update of a stored rule is logged as the statement it stands for, values written out as
// literals; text that looks like SQL is stored as it stands.
TEST_F(RuleStorage, UpdateIsLoggedWithItsValuesAndStoresTextAsItStands)
{
    RULE r = MakeRule("a@b.c");
    // The first store gives r its ID; the second one below therefore runs the UPDATE whose log
    // line is checked.
    ASSERT_TRUE(db.AddUpdateRule(r));
    r.name = "It's'; DELETE FROM Rules; --";
    r.SubjectContains = "O'Brien";
    r.Priority = 3;
    r.StopProcessing = true;
    // Leaves just the lines of the update in the log.
    clearLog();
    ASSERT_TRUE(db.AddUpdateRule(r));
    // Quotes are doubled and booleans written as words. IncomingRule and Enabled are TRUE from
    // NewEmptyRule, and r was given no group.
    const QString expected = "RulesDatabase->AddUpdateRule: UPDATE Rules SET FromEmail='a@b.c', ToEmail='', "
                             "SubjectContains='O''Brien', BodyContains='', Priority=3, RuleName='It''s''; DELETE FROM "
                             "Rules; --', StopProcessing=TRUE, IncomingRule=TRUE,GroupID=0,Enabled=TRUE WHERE ID="
                             + QString::number(r.ID) + ";";
    EXPECT_TRUE(logLines().contains(expected)) << logLines().join('\n').toStdString();
    // The doubled quotes belong to the log text; the values are bound, so the name comes back with
    // single ones.
    EXPECT_EQ(db.GetRule(r.ID).name, r.name);
    // The DELETE inside the name was stored as text and not run.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Rules").toInt(), 1);
}

TEST_F(RuleStorage, RoundTrip)
{
    RULE r = NewEmptyRule();
    // The texts hold quotes, brackets and wildcard characters, which would show if a value were
    // pasted into SQL or treated as a pattern.
    r.name = "It's 100% [urgent]_#?";
    r.fromEmail = "Boss@Example.COM";
    r.toEmail = "Me@Example.com";
    r.SubjectContains = "O'Brien's [Report]";
    r.BodyContains = "50% off";
    // These fields are set away from the defaults of NewEmptyRule, so a column that is not stored
    // or not read is noticed.
    r.IncomingRule = false;
    r.StopProcessing = true;
    r.GroupID = 4;
    r.enabled = false;
    AddSlot(r, "\\\\Personal Folders\\O'Brien", true);
    r.action.MarkAsRead[0] = true;
    r.action.ChangeImportanceTo[0] = "H";
    // The second slot has no folder, so its row is told apart by forwarding and autoreply.
    AddSlot(r, "");
    r.action.ForwardTo[1] = "boss's@x.y";
    r.action.AutoReply[1] = "17";
    r.action.Delete = true;

    ASSERT_TRUE(db.AddUpdateRule(r));
    EXPECT_GE(r.ID, 1);
    EXPECT_EQ(r.fromEmail, "boss@example.com") << "the caller's record holds the lower-case address";
    EXPECT_EQ(r.toEmail, "me@example.com");
    EXPECT_EQ(r.Priority, r.ID) << "a new rule with priority 0 takes its identifier";
    EXPECT_GE(r.action.ID[0], 1);
    // Slots are inserted in order and read back by row ID, which is why the lists below can be
    // compared as a whole.
    EXPECT_GT(r.action.ID[1], r.action.ID[0]);

    const RULE back = db.GetRule(r.ID);
    EXPECT_EQ(back.ID, r.ID);
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.Priority, r.Priority);
    EXPECT_EQ(back.fromEmail, "boss@example.com");
    EXPECT_EQ(back.toEmail, "me@example.com");
    EXPECT_EQ(back.SubjectContains, r.SubjectContains) << "condition texts are stored unchanged";
    EXPECT_EQ(back.BodyContains, r.BodyContains);
    EXPECT_FALSE(back.IncomingRule);
    EXPECT_TRUE(back.StopProcessing);
    EXPECT_EQ(back.GroupID, 4);
    EXPECT_FALSE(back.enabled);
    const RULEACTIONS& a = back.action;
    ASSERT_EQ(a.ActionCount, 2);
    // As many slots as actions: the first row uses the slot that is already there and the second
    // adds one.
    EXPECT_EQ(a.SlotCount(), 2);
    EXPECT_EQ(a.ID, r.action.ID);
    EXPECT_EQ(a.TargetFolder, r.action.TargetFolder);
    EXPECT_EQ(a.Copy, r.action.Copy);
    EXPECT_EQ(a.MarkAsRead, r.action.MarkAsRead);
    EXPECT_EQ(a.ChangeImportanceTo, r.action.ChangeImportanceTo);
    EXPECT_EQ(a.ForwardTo, r.action.ForwardTo);
    EXPECT_EQ(a.AutoReply, r.action.AutoReply);
    EXPECT_TRUE(a.Delete);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM RuleActions WHERE [Delete]=TRUE").toInt(), 2)
        << "every row of the rule carries the record's Delete";

    // Reading Delete back: true as soon as one row has it.
    db.RunCommand("UPDATE RuleActions SET [Delete]=FALSE WHERE ID=" + QString::number(r.action.ID[0]));
    // Here the first row holds FALSE and the second TRUE.
    EXPECT_TRUE(db.GetRuleActions(r.ID).Delete);

    // An update rewrites the rule and its slots.
    r.name = "renamed";
    r.Priority = 7;
    r.action.TargetFolder[0] = "\\\\S\\Other";
    // r carries the IDs of the rule and of both slots, so this updates three rows and inserts
    // none.
    ASSERT_TRUE(db.AddUpdateRule(r));
    const RULE updated = db.GetRule(r.ID);
    EXPECT_EQ(updated.name, "renamed");
    EXPECT_EQ(updated.Priority, 7);
    EXPECT_EQ(updated.action.TargetFolder[0], "\\\\S\\Other");
    EXPECT_EQ(actionRows(r.ID), 2);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

TEST_F(RuleStorage, NewRulePriorityAndEmptyActions)
{
    // A priority other than 0 is the caller's choice and is not replaced by the ID.
    RULE seven = MakeRule("a@b.c");
    seven.Priority = 7;
    AddSlot(seven, "\\\\S\\F");
    ASSERT_TRUE(db.AddUpdateRule(seven));
    EXPECT_EQ(seven.Priority, 7);
    EXPECT_EQ(db.GetRule(seven.ID).Priority, 7);

    RULE none = MakeRule("none@b.c");
    ASSERT_TRUE(db.AddUpdateRule(none));
    EXPECT_EQ(actionRows(none.ID), 0);
    const RULE back = db.GetRule(none.ID);
    EXPECT_EQ(back.action.ActionCount, 0);
    // The one slot is the spare of the empty record; the count of 0 says that it holds no action.
    EXPECT_EQ(back.action.SlotCount(), 1);
}

TEST_F(RuleStorage, NewRuleEqualToOneStoredRuleAddsOnlyNewSlots)
{
    RULE first = MakeRule("a@b.c", "invoice");
    first.name = "stored name";
    first.Priority = 50;
    AddSlot(first, "\\\\S\\One");
    ASSERT_TRUE(db.AddUpdateRule(first));

    RULE again = MakeRule("A@B.C", "invoice");  // the same conditions, another name and priority
    again.name = "other name";
    again.Priority = 3;
    AddSlot(again, "\\\\S\\One");
    AddSlot(again, "\\\\S\\Two", true);
    ASSERT_TRUE(db.AddUpdateRule(again));
    // The look-up found the stored rule through the lower-case address and took over its ID.
    EXPECT_EQ(again.ID, first.ID);
    EXPECT_EQ(again.action.ID[0], first.action.ID[0]) << "the matching slot takes the stored row";
    // Slot "One" matched the stored row and slot "Two" was added, which makes two rows and not
    // three.
    EXPECT_EQ(actionRows(first.ID), 2);
    const RULE stored = db.GetRule(first.ID);
    // A match makes no UPDATE on Rules, so the name and priority of the new record are not
    // written.
    EXPECT_EQ(stored.name, "stored name");
    EXPECT_EQ(stored.Priority, 50);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Rules").toInt(), 1);

    // With two such stored rules, a third is inserted.
    db.RunCommand("INSERT INTO Rules (RuleName, FromEmail, SubjectContains, IncomingRule, Priority) "
                  "VALUES ('twin', 'a@b.c', 'invoice', TRUE, 60)");
    RULE third = MakeRule("a@b.c", "invoice");
    ASSERT_TRUE(db.AddUpdateRule(third));
    // The look-up now finds two rules, first and twin, and takes neither. Stored are then first,
    // twin and third.
    EXPECT_NE(third.ID, first.ID);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Rules").toInt(), 3);

    // Direction or stop flag make another rule.
    RULE outgoing = MakeRule("a@b.c", "invoice");
    // With the other direction the look-up finds nothing, so a fourth rule is added.
    outgoing.IncomingRule = false;
    ASSERT_TRUE(db.AddUpdateRule(outgoing));
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Rules").toInt(), 4);
}

TEST_F(RuleStorage, UpdateOfARuleThatIsGone)
{
    RULE r = MakeRule("a@b.c");
    AddSlot(r, "\\\\S\\F");
    ASSERT_TRUE(db.AddUpdateRule(r));
    ASSERT_TRUE(db.DeleteRule(r.ID));
    EXPECT_EQ(actionRows(r.ID), 0);

    // Without its ID the slot would be inserted as a new row if the update went on to the actions.
    // That makes the row counts below meaningful.
    r.action.ID[0] = 0;
    DialogAnswerer boxes;  // no box: the update may come from background work
    EXPECT_FALSE(db.AddUpdateRule(r));
    EXPECT_TRUE(logLines().contains(QString("RulesDatabase->AddUpdateRule: rule %1 is not stored; nothing was updated").arg(r.ID)))
        << logLines().join('\n').toStdString();
    // The UPDATE changed no row, and AddUpdateRule returned before its loop over the slots.
    EXPECT_EQ(actionRows(r.ID), 0) << "no action rows for a rule that is not stored";
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM RuleActions").toInt(), 0);

    // The rule is already deleted, so GetRule inside DeleteRule yields ID 0. The same holds for an
    // identifier that was not stored in this test.
    EXPECT_FALSE(db.DeleteRule(r.ID));
    EXPECT_FALSE(db.DeleteRule(9999));
}

// The disk fills while a first start stores its converted rules, thousands in one transaction:
// SQLite undoes it by itself part way. The conversion's commit names that failure, not a savepoint
// the undoing took away, and no rule of the list is stored.
TEST_F(RuleStorage, RulesStoredTogetherOnAFullDiskNameTheFirstFailure)
{
    QList<RULE> rules;
    for (int i = 0; i < 20000; ++i) {
        // Each address has about 200 characters, so 20000 rules bring some 4 million, far more
        // than the file can take without growing. The number keeps the senders distinct, so no
        // rule matches an earlier one.
        RULE r = MakeRule(QString("sender%1@%2.example").arg(i).arg(QString(180, u'd')));
        AddSlot(r, "\\\\S\\F");
        rules << r;
    }
    Jet::Connection* connection = db.Connection();
    ASSERT_TRUE(connection->BeginTrans());  // the conversion's transaction
    bool stored = true;
    QString why;
    {
        // The limit is the present size of the file, so growth fails. It lasts to the end of this
        // block, and the count at the end of the test runs without it.
        FileSizeLimit full(QFileInfo(dbPath).size());
        stored = db.AddNewRules(rules);
        // Started after AddNewRules, so that the description read from it is the one the commit
        // reports. It has to be copied to why before the block ends.
        Err::Attempt commit;
        EXPECT_FALSE(connection->CommitTrans());
        why = commit.Current().description;
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(why.toStdString(), "Reading or writing the database file failed.");
    // The rules stored before the disk was full are gone too, since they belonged to the same
    // transaction.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Rules").toInt(), 0);
}

TEST_F(RuleStorage, UnreachableDatabase)
{
    // Not opened at all, so neither the look-up nor the insert can succeed and the message box for
    // a new rule appears.
    classRulesDatabase closed;
    RULE r = MakeRule("Mixed@Case.com");
    AddSlot(r, "\\\\S\\F");
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Critical Error");
    EXPECT_FALSE(closed.AddUpdateRule(r));
    // Lower-casing comes before the first access to the database, so it shows even though the
    // store failed.
    EXPECT_EQ(r.fromEmail, "mixed@case.com");
    EXPECT_EQ(r.ID, 0);

    // Here GetRS gives no record set, unlike a query that finds no row, which yields the defaults
    // of NewEmptyRule.
    const RULE none = closed.GetRule(1);
    EXPECT_EQ(none.ID, 0);
    EXPECT_FALSE(none.IncomingRule) << "no record set at all: every field zero, false or empty";
    EXPECT_FALSE(none.enabled);
    EXPECT_EQ(none.action.ActionCount, 0);
    // -1 tells a query that could not run from one without a result, which gives 0.
    EXPECT_EQ(closed.GetLastID(), -1);
    EXPECT_FALSE(closed.DeleteRule(1));
    EXPECT_EQ(closed.GetRuleActions(1).ActionCount, 0);
}

TEST_F(RuleStorage, MissingRulesTable)
{
    RULE r = MakeRule("a@b.c");
    AddSlot(r, "\\\\S\\F");
    // Stored before the table is dropped, so RuleActions still has a row for r when the reads
    // below are made.
    ASSERT_TRUE(db.AddUpdateRule(r));
    // A current file that lost its Rules table is not upgraded again: every operation fails softly.
    db.RunCommand("DROP TABLE Rules");
    db.CloseDatabase();
    ASSERT_TRUE(db.OpenDatabase(dbPath));
    clearLog();

    RULE again = MakeRule("x@y.z");
    AddSlot(again, "\\\\S\\G");
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Critical Error");
    // The look-up fails first, then the insert, and with no ID the store ends in the message box
    // answered above.
    EXPECT_FALSE(db.AddUpdateRule(again));
    EXPECT_EQ(db.GetRule(r.ID).ID, 0);
    // The action row is still there, but the rules are picked from Rules first; without that table
    // no action is read.
    EXPECT_EQ(db.GetRuleActions(r.ID).ActionCount, 0);
    EXPECT_FALSE(db.DeleteRule(r.ID));
    // GetRule gives the rule with all fields false, and a rule that is not incoming is described
    // as one on sending.
    EXPECT_EQ(db.RuleSingleLineDescription(db.GetRule(r.ID)), "On sending,");
    EXPECT_FALSE(errorLines().isEmpty()) << "the failed insert is an error line";
}

TEST_F(RuleStorage, GetRuleOfAMissingIdentifierIsTheEmptyRule)
{
    // The query runs and finds no row, so the defaults apply: incoming and enabled are true, in
    // contrast to a database that can't be read.
    const RULE r = db.GetRule(42);
    EXPECT_EQ(r.ID, 0);
    EXPECT_TRUE(r.IncomingRule);
    EXPECT_TRUE(r.enabled);
}

TEST_F(RuleStorage, ActionsOfSeveralRulesStopAtTheFirstThatStops)
{
    // Stores a rule and returns its ID. The priority is also part of the sender, so each call
    // makes a rule of its own, and part of the folder names, so an action shows which rule it came
    // from.
    auto store = [&](int32_t priority, bool stop, int count) {
        RULE r = MakeRule(QString("p%1@b.c").arg(priority));
        r.Priority = priority;
        r.StopProcessing = stop;
        for (int i = 0; i < count; ++i)
            AddSlot(r, QString("\\\\S\\P%1-%2").arg(priority).arg(i));
        EXPECT_TRUE(db.AddUpdateRule(r));
        return r.ID;
    };
    // Stored out of priority order, so that neither insertion order nor the order of the list can
    // pass for the priority.
    const int32_t p30 = store(30, false, 1);
    const int32_t p10 = store(10, false, 3);
    const int32_t p20 = store(20, true, 1);
    const int32_t bare = store(40, false, 0);

    // Sorted by priority the rules are p10, p20 and p30. p20 stops, so p30 is left out although it
    // is named first: 3 + 1 = 4 actions.
    RULEACTIONS merged = db.GetRuleActions(QList<int32_t>{p30, p10, p20});
    ASSERT_EQ(merged.ActionCount, 4);
    EXPECT_EQ(merged.TargetFolder,
              (QStringList{"\\\\S\\P10-0", "\\\\S\\P10-1", "\\\\S\\P10-2", "\\\\S\\P20-0"}));
    // The same through a variant holding the list.
    EXPECT_EQ(db.GetRuleActions(QVariant(QVariantList{p30, p10, p20})).ActionCount, 4);

    EXPECT_EQ(db.GetRuleActions(p10).ActionCount, 3);
    // Asked for alone, p30 has its action: a stopping rule matters only if it is in the list.
    EXPECT_EQ(db.GetRuleActions(QVariant(p30)).ActionCount, 1);
    const RULEACTIONS empty = db.GetRuleActions(QList<int32_t>{});
    EXPECT_EQ(empty.ActionCount, 0);
    EXPECT_EQ(empty.SlotCount(), 1);
    // Unlike the empty list, this rule is found in Rules but has no action rows; the result looks
    // the same.
    const RULEACTIONS none = db.GetRuleActions(bare);
    EXPECT_EQ(none.ActionCount, 0);
    EXPECT_EQ(none.SlotCount(), 1);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

TEST_F(RuleStorage, ReadingARowOfTheJoin)
{
    RULE r = MakeRule("a@b.c");
    AddSlot(r, "\\\\S\\One");
    AddSlot(r, "\\\\S\\Two", true);
    r.action.ChangeImportanceTo[1] = "L";
    ASSERT_TRUE(db.AddUpdateRule(r));

    // The star brings the columns of both tables, among them TargetFolder, by which the reader
    // recognises a joined row.
    Jet::RecordsetPtr rs =
        db.GetRS("SELECT * FROM Rules INNER JOIN RuleActions ON RuleActions.RuleID=Rules.ID ORDER BY Priority ASC;");
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->RecordCount(), 2);
    QStringList folders;
    for (; !rs->Eof(); rs->MoveNext()) {
        const RULE row = db.ReadRuleFromCurrentRecord(rs);
        EXPECT_EQ(row.ID, r.ID);
        EXPECT_EQ(row.fromEmail, "a@b.c");
        // The rule has two actions, but a row of the join carries one, so the rule appears once
        // for each of them.
        EXPECT_EQ(row.action.ActionCount, 1);
        EXPECT_EQ(row.action.SlotCount(), 1);
        folders << row.action.TargetFolder[0];
        // Both rows have the same priority, so their order is not fixed. The row is recognised by
        // its folder, and the folders are sorted before they are compared.
        if (row.action.TargetFolder[0] == "\\\\S\\Two") {
            // The action's own ID and not that of the rule, although the join has a column for
            // each.
            EXPECT_EQ(row.action.ID[0], r.action.ID[1]);
            EXPECT_TRUE(row.action.Copy[0]);
            EXPECT_EQ(row.action.ChangeImportanceTo[0], "L");
        }
    }
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"\\\\S\\One", "\\\\S\\Two"}));
    // At the end of the set: the empty rule.
    EXPECT_EQ(db.ReadRuleFromCurrentRecord(rs).ID, 0);
}

TEST_F(RuleStorage, DuplicatePrioritiesAreRenumberedWhenOpened)
{
    // Both lists go by rule, not by priority: after[i] is the new priority of the rule that had
    // priorities[i].
    struct Case
    {
        QList<int> priorities;  // by rule, in insertion order
        QList<int> after;
        bool renumbered;
    };
    // Duplicates lead to numbers from 1 in priority order, equal ones in insertion order. In the
    // last case 0 becomes 1, the two 2s become 2 and 3, and 9 becomes 4. Gaps alone, as in 5 and
    // 9, change nothing.
    const Case cases[] = {
        {{3, 3, 7}, {1, 2, 3}, true},
        {{5, 9}, {5, 9}, false},
        {{9, 2, 2, 0}, {4, 2, 3, 1}, true},
    };
    for (const Case& c : cases) {
        db.RunCommand("DELETE FROM Rules");
        // Inserted directly, because AddUpdateRule would replace the priority 0 with the ID.
        for (int p : c.priorities)
            db.RunCommand(QString("INSERT INTO Rules (RuleName, Priority) VALUES ('r', %1)").arg(p));
        // The priorities are checked on opening, so the file is closed and opened again. Log and
        // splash are emptied in between to hold just what this opening writes.
        db.CloseDatabase();
        clearLog();
        splash.clear();
        ASSERT_TRUE(db.OpenDatabase(dbPath));
        QList<int> got;
        // The order by ID is the insertion order in which the expected lists are written.
        Jet::RecordsetPtr rs = db.GetRS("SELECT Priority FROM Rules ORDER BY ID");
        for (; rs && !rs->Eof(); rs->MoveNext())
            got << rs->Value(0).toInt();
        EXPECT_EQ(got, c.after);
        EXPECT_EQ(logLines().contains("RulesDatabase->ValidateRulePriorities: Updating rule priorities"), c.renumbered);
        EXPECT_EQ(splash.contains("Updating rule priorities..."), c.renumbered);
    }
}

TEST_F(RuleStorage, GetLastID)
{
    db.RunCommand("INSERT INTO Groups (Name) VALUES ('g')");
    // The identity is that of the last insert, whatever the table: here it comes from Groups, not
    // from Rules.
    const int32_t id = db.GetLastID();
    EXPECT_GE(id, 1);
    EXPECT_EQ(scalar(db, "SELECT ID FROM Groups WHERE Name='g'").toInt(), id);
}

// ---- The one-line description ----

TEST(RuleDescription, Pieces)
{
    // Not opened: the description is made from the record alone.
    classRulesDatabase db;
    struct Case
    {
        const char* what;
        std::function<void(RULE&)> make;
        QString text;
    };
    // Adds an action slot and returns its index for the case to fill.
    auto slot = [](RULE& r) {
        GrowRuleActions(r);
        return r.action.ActionCount - 1;
    };
    // The texts are compared to the last comma and space. The importance piece brings its own
    // leading comma, so "On arrival,," appears when neither a condition nor a folder stands before
    // it.
    const Case cases[] = {
        {"outgoing, nothing", [](RULE& r) { r.IncomingRule = false; }, "On sending,"},
        {"both addresses", [](RULE& r) { r.fromEmail = "a@b"; r.toEmail = "c@d"; }, "On arrival, if from a@b and to c@d"},
        {"recipient only", [](RULE& r) { r.toEmail = "c@d"; }, "On arrival, if to c@d"},
        {"sender and subject", [](RULE& r) { r.fromEmail = "a@b"; r.SubjectContains = "hi"; },
         "On arrival, if from a@b, if the subject contains hi"},
        {"subject and body", [](RULE& r) { r.SubjectContains = "s"; r.BodyContains = "b"; },
         "On arrival, if the subject contains s, if the message contains b"},
        {"copy", [&](RULE& r) { int i = slot(r); r.action.Copy[i] = true; r.action.TargetFolder[i] = "\\\\S\\F"; },
         "On arrival, copy to \\\\S\\F"},
        {"move", [&](RULE& r) { int i = slot(r); r.action.TargetFolder[i] = "\\\\S\\F"; }, "On arrival, move to \\\\S\\F"},
        {"copy without a folder", [&](RULE& r) { int i = slot(r); r.action.Copy[i] = true; }, "On arrival,"},
        {"low importance", [&](RULE& r) { int i = slot(r); r.action.ChangeImportanceTo[i] = "L"; },
         "On arrival,, and change to low importance"},
        {"unknown code first", [&](RULE& r) { int i = slot(r); r.action.ChangeImportanceTo[i] = "X"; },
         "On arrival,, and change to  importance"},
        {"unknown code repeats the last word",
         [&](RULE& r) {
             // The lower-case code is understood too. The unknown code of the second slot has no
             // word of its own, so "high" from the first slot appears again; with no slot before
             // it, as in the case above, the word is empty.
             int i = slot(r);
             r.action.ChangeImportanceTo[i] = "h";
             i = slot(r);
             r.action.ChangeImportanceTo[i] = "?";
         },
         "On arrival,, and change to high importance, and change to high importance"},
        {"every action of a slot",
         [&](RULE& r) {
             // Fills all the fields of one slot to fix the order of the pieces: folder, autoreply,
             // read mark, importance, forwarding.
             int i = slot(r);
             r.action.TargetFolder[i] = "\\\\S\\F";
             r.action.AutoReply[i] = "3";
             r.action.MarkAsRead[i] = true;
             r.action.ChangeImportanceTo[i] = "n";
             r.action.ForwardTo[i] = "x@y";
         },
         "On arrival, move to \\\\S\\F send autoreply, mark as read, and change to normal importance, forward to x@y"},
        {"stop without actions", [](RULE& r) { r.StopProcessing = true; }, "On arrival, and stop processing."},
        {"the example",
         [&](RULE& r) {
             r.SubjectContains = "invoice";
             int i = slot(r);
             r.action.TargetFolder[i] = "\\\\Personal Folders\\Invoices";
             r.action.MarkAsRead[i] = true;
             r.StopProcessing = true;
         },
         "On arrival, if the subject contains invoice move to \\\\Personal Folders\\Invoices, mark as read and stop "
         "processing."},
        {"slots beyond the count are not described",
         [&](RULE& r) {
             int i = slot(r);
             r.action.TargetFolder[i] = "\\\\S\\F";
             // The slot still holds its folder, but a count of 0 takes it out of the description.
             r.action.ActionCount = 0;
         },
         "On arrival,"},
        {"a count beyond the arrays is not a crash", [](RULE& r) { r.action.ActionCount = 5; }, "On arrival,"},
    };
    for (const Case& c : cases) {
        RULE r = NewEmptyRule();
        // Name and group are set in each case and appear in none of the expected texts.
        r.name = "ignored";
        r.GroupID = 3;
        c.make(r);
        // All cases run in one test, so the name of the case is printed to tell which one failed.
        EXPECT_EQ(db.RuleSingleLineDescription(r), c.text) << c.what;
    }
}

}  // namespace
