/*
 * Checks what carrying out rule actions does to a message: which service calls are made and in
 * what order, what the result reports, and which folders hold the message afterwards. Each run
 * stores rules in the test database, adds one new "Report" message to the Inbox and hands both to
 * a runner whose services write their calls into a list owned by the fixture. That list outlives
 * the runner, so it can be compared once the run is over. One test is a table of rule
 * combinations; the other makes the store refuse an operation.
 */
#include "rules/RuleActionRunner.h"

#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "testing/PipelineFixture.h"

namespace {

const QString kA = QStringLiteral("\\\\Personal Folders\\Inbox\\A");
const QString kB = QStringLiteral("\\\\Personal Folders\\Inbox\\B");
// Not created in SetUp, unlike the two above, so a rule that targets it stands for one whose
// folder is missing.
const QString kGone = QStringLiteral("\\\\Personal Folders\\Inbox\\Gone");

// The base services on the fixture's folder cache, with each call the runner makes written down
// in order.
struct RecordingServices : RuleActionServices
{
    // The list is held by reference and must outlive these services; the runner owns them and is
    // gone when run() returns.
    RecordingServices(QStringList& events, clsFolderCache* folders) : RuleActionServices(folders), events(events) {}
    void RecordRule(const Outlook::ItemPtr&, int32_t ruleID) override { events << QStringLiteral("record %1").arg(ruleID); }
    void ActionsFiled(const Outlook::ItemPtr& item) override
    {
        // The path is read at the time of the call, so it shows where the message lies at that
        // step: a rule that deletes logs "filed in" the Inbox first and "delete" after it.
        events << QStringLiteral("filed in ") + (item ? item->Parent()->FolderPath() : QStringLiteral("nothing"));
    }
    bool DeleteMessage(const Outlook::ItemPtr& item) override
    {
        events << QStringLiteral("delete");
        // The base does the real deletion, so folder contents and injected store failures still
        // count; the event is written even when the deletion then fails.
        return RuleActionServices::DeleteMessage(item);
    }
    bool SendAutoreply(const Outlook::ItemPtr&, int32_t templateID) override
    {
        events << QStringLiteral("reply %1").arg(templateID);
        // Reports success without calling the base, so no reply goes out from here.
        return true;
    }
    QStringList& events;
};

class RuleActionRunnerTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        // The folders must exist before the cache is rebuilt, because the runner's services find
        // targets through that cache.
        for (const QString& path : {kA, kB})
            profile.folder(path);
        rebuildCache();
    }

    QStringList subjects(const QString& path) { return TestProfile::subjects(profile.folder(path)); }
    QStringList inbox() { return TestProfile::subjects(profile.inbox()); }

    // Stores the rules (their identifiers written as 1, 2, ... in the events) and runs them on a
    // new Inbox message.
    RuleActionRunner::Result run(const QList<Rule>& rules)
    {
        // Empties both tables so that rules from an earlier table row cannot take part in this
        // run.
        db.RunCommand(QStringLiteral("DELETE FROM RuleActions"));
        db.RunCommand(QStringLiteral("DELETE FROM Rules"));
        Err::Clear();
        QList<int32_t> ids;
        for (Rule r : rules) {
            r.subject = QStringLiteral("rule %1").arg(ids.size() + 1);  // rules alike would be stored as one
            ids << addRule(r);
        }
        RuleActionRunner runner({}, std::make_unique<RecordingServices>(events, folders.get()));
        const RuleActionRunner::Result result = runner.RunRules(profile.addMail(profile.inbox(), "Report"), ids, db);
        // Rule identifiers as positions, so that the table does not depend on the database's.
        for (QString& e : events) {
            // Skips the seven characters of "record " and looks the number up: with ids {41, 42},
            // "record 42" becomes "record 2". An identifier not in the list gives "record 0". The
            // whole list is rewritten, so a test that compares events must clear it before each
            // call.
            if (e.startsWith(QStringLiteral("record ")))
                e = QStringLiteral("record %1").arg(ids.indexOf(e.mid(7).toInt()) + 1);
        }
        return result;
    }

    QStringList events;
};

// Action rows of the rules as given to the runner -> the calls it makes, in order, and where the
// message and its copies end.
TEST_F(RuleActionRunnerTest, RowsComeToTheirEffectsInTheFixedOrder)
{
    const QString inboxPath = QStringLiteral("\\\\Personal Folders\\Inbox");
    // Copies and moves leave no event of their own; they show in the result and the folder
    // contents. With a missing folder in rule 1 and A in rule 2, only "record 2" appears: the rule
    // that could not be carried out is not recorded, and the message stays in the Inbox with a
    // copy in A.
    const struct
    {
        const char* name;
        QList<Rule> rules;
        QStringList events;
        QStringList copiedTo;
        QString movedTo;  // empty: not moved
        bool deleted;
        QStringList inInbox, inA, inB;
    } cases[] = {
        {"one move", {{.actions = {{.target = kA}}}}, {"record 1", "filed in " + kA}, {}, kA, false, {}, {"Report"}, {}},
        {"two moves: copy to the first, move to the last",
         {{.actions = {{.target = kA}}}, {.actions = {{.target = kB}}}},
         {"record 1", "record 2", "filed in " + kB}, {kA}, kB, false, {}, {"Report"}, {"Report"}},
        {"a copy of a later rule is made before an earlier rule's move",
         {{.actions = {{.target = kB}}}, {.actions = {{.target = kA, .copy = true}}}},
         {"record 1", "record 2", "filed in " + kB}, {kA}, kB, false, {}, {"Report"}, {"Report"}},
        {"a folder named twice is filed into once",
         {{.actions = {{.target = kA, .copy = true}, {.target = kA}}}},
         {"record 1", "filed in " + kA}, {}, kA, false, {}, {"Report"}, {}},
        {"auto-replies first, whatever the rules' order",
         {{.actions = {{.target = kA}}}, {.actions = {{.autoReply = "7"}}}},
         {"reply 7", "record 1", "record 2", "filed in " + kA}, {}, kA, false, {}, {"Report"}, {}},
        {"a copy, then the delete last",
         {{.deleteItem = true, .actions = {{.target = kA, .copy = true}}}},
         {"record 1", "filed in " + inboxPath, "delete"}, {kA}, {}, true, {}, {"Report"}, {}},
        {"a missing folder keeps the message where it is: the move becomes a copy",
         {{.actions = {{.target = kGone}}}, {.actions = {{.target = kA}}}},
         {"record 2", "filed in " + inboxPath}, {kA}, {}, false, {"Report"}, {"Report"}, {}},
        {"a missing folder also stops the delete",
         {{.deleteItem = true, .actions = {{.target = kGone}}}},
         {"filed in " + inboxPath}, {}, {}, false, {"Report"}, {}, {}},
        {"marks without a folder never delete", {{.actions = {{.markRead = true}}}},
         {"record 1", "filed in " + inboxPath}, {}, {}, false, {"Report"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const RuleActionRunner::Result r = run(c.rules);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(r.CopiedTo, c.copiedTo);
        EXPECT_EQ(r.Moved, !c.movedTo.isEmpty());
        EXPECT_EQ(r.MovedTo, c.movedTo);
        EXPECT_EQ(r.Deleted, c.deleted);
        // A deleted message leaves no final item; in every other row there must be one.
        EXPECT_EQ(r.FinalItem == nullptr, c.deleted);
        EXPECT_EQ(inbox(), c.inInbox);
        EXPECT_EQ(subjects(kA), c.inA);
        EXPECT_EQ(subjects(kB), c.inB);
        // Each case starts from empty folders.
        for (const Outlook::MAPIFolderPtr& f : {profile.inbox(), profile.folder(kA), profile.folder(kB)}) {
            // Items count from 1 and the rest move up after a deletion, so the first is removed
            // until none is left.
            while (f->Items()->Count() > 0)
                f->Items()->Item(1)->Delete();
        }
    }
}

// A copy, move or delete that the store refuses leaves the message where it is, reported as
// unfinished with the failure logged.
TEST_F(RuleActionRunnerTest, RefusedOperationsLeaveTheMessageAndSaySo)
{
    const struct
    {
        const char* name;
        Outlook::FailOp op;
        Rule rule;
        const char* logged;
    } cases[] = {
        {"move", Outlook::FailOp::Move, {.actions = {{.target = kA}}}, "Ostrel->ApplyAction: Failed to move item to "},
        {"copy", Outlook::FailOp::Copy, {.actions = {{.target = kA, .copy = true}}}, "Ostrel->copyItem (Copy to "},
        {"delete", Outlook::FailOp::Delete, {.deleteItem = true, .actions = {{}}}, "Ostrel->ApplyAction: Failed to delete message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: a copy is tried again once.
        profile.ns()->InjectFailure(c.op, Outlook::Error::OperationFailed, QStringLiteral("The store is busy"), 2);
        const RuleActionRunner::Result r = run({c.rule});
        EXPECT_TRUE(r.Unfinished);
        EXPECT_FALSE(r.Moved);
        EXPECT_FALSE(r.Deleted);
        EXPECT_TRUE(r.CopiedTo.isEmpty());
        EXPECT_FALSE(r.Failures.isEmpty());
        // Stops the test here on null, since the next check dereferences the item.
        ASSERT_NE(r.FinalItem, nullptr);
        EXPECT_EQ(r.FinalItem->Parent()->FolderPath(), profile.inbox()->FolderPath());
        EXPECT_TRUE(subjects(kA).isEmpty());
        EXPECT_FALSE(linesWith(QLatin1String(c.logged)).isEmpty());
        Err::Clear();
    }
    // Nothing empties the Inbox between these cases, so the one message from each of the three
    // refused operations is still there.
    EXPECT_EQ(inbox(), (QStringList{"Report", "Report", "Report"}));
}

}  // namespace
