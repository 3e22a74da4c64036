// What happens to a message once rules have matched it: the direct path's actions and the one
// routine behind them.
#include <QTimer>

#include "engine/EngineTestSupport_test.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "rules/RuleActionRunner.h"
#include "store/clsFolderCache.h"
#include "testing/StrictMail.h"
#include "testing/TempHome.h"

namespace {

// The constructor creates kA, kB and kC before the engine starts. kGone is created nowhere in
// these tests, so a rule that names it always meets a missing folder.
const QString kA = QStringLiteral("\\\\Personal Folders\\Inbox\\A");
const QString kB = QStringLiteral("\\\\Personal Folders\\Inbox\\B");
const QString kC = QStringLiteral("\\\\Personal Folders\\Inbox\\C");
const QString kGone = QStringLiteral("\\\\Personal Folders\\Inbox\\Gone");

// False has two meanings here: the item lacks the property, or it has the property with a false
// value. A test that needs to tell them apart has to call Find itself.
bool HasFlag(const Outlook::ItemPtr& item, const char* name)
{
    Outlook::UserPropertyPtr p = item->UserProperties()->Find(QLatin1String(name));
    return p && p->Value().toBool();
}

// Each test gets a fresh fixture: three empty folders, a started engine and a hook that records
// auto-replies. A test stores its rules with AddTestRule, sends a message through run(), then
// reads the folders and the log.
class DirectActionTest : public ::testing::Test
{
protected:
    DirectActionTest() : env(false)
    {
        // The folders must exist before Start(), so that the engine's folder cache can list them
        // as rule targets.
        for (const QString& path : {kA, kB, kC})
            env.profile.folder(path);
        env.Start();
        // Stands in for the real auto-reply: it notes the subject and template ID and reports
        // success, so no reply goes out.
        env.actionHooks->SendAutoreplyFn = [this](const Outlook::ItemPtr& item, int32_t id) {
            autoReplies.append(qMakePair(item->Subject(), id));
            return true;
        };
    }

    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    Outlook::MAPIFolderPtr folder(const QString& path) { return env.profile.folder(path); }
    QStringList subjects(const QString& path) { return TestProfile::subjects(folder(path)); }
    // Outlook collections count from 1, so Item(1) is the first message.
    Outlook::ItemPtr first(const QString& path) { return folder(path)->Items()->Item(1); }
    QStringList inbox() { return TestProfile::subjects(env.profile.inbox()); }

    // A new message in the Inbox, run through the direct path.
    Outlook::ItemPtr run(const QString& subject = QStringLiteral("Report"), bool expectMatch = true)
    {
        Outlook::ItemPtr m = env.profile.addMail(env.profile.inbox(), subject, "Ann <ann@example.com>",
                                                 "Test User <user@example.com>", "The body");
        // The log is deleted after the message is added and just before it is processed, so
        // lines() sees this run alone. That lets a test call run() twice and still expect a count
        // of 1 for the second message.
        QFile::remove(env.log.log().FullFilename());
        // The expectation checks that a rule matched, not that its actions worked; runs whose move
        // or delete fails still expect true.
        EXPECT_EQ(env.engine().ProcessIncomingItem(m), expectMatch);
        return m;
    }
    QStringList lines(const QString& prefix) { return LinesStartingWith(env.log.lines(), prefix); }

    EngineFixture env;
    QList<QPair<QString, int32_t>> autoReplies;
};

TEST_F(DirectActionTest, OneMoveMovesTheMessageItself)
{
    AddTestRule(db(), {.actions = {{.target = kA}}});
    run();
    EXPECT_TRUE(inbox().isEmpty());
    ASSERT_EQ(subjects(kA), QStringList{"Report"});
    EXPECT_FALSE(HasFlag(first(kA), "RRCreated"));
    // The property only has to exist. HasFlag covers a true value, and Find also accepts one that
    // is present but false.
    EXPECT_TRUE(HasFlag(first(kA), "RROst") || first(kA)->UserProperties()->Find("RROst"));
    EXPECT_EQ(lines("Ostrel->ApplyAction: Successfully moved item to " + kA).size(), 1);
    EXPECT_EQ(lines("Ostrel->ApplyAction: 1 actions apply").size(), 1);
    EXPECT_EQ(lines("Ostrel->ApplyActions: Finished processing actions").size(), 1);
}

// One message can end in only one folder. With two moves the first is carried out as a copy,
// marked RRCreated, and the last takes the original, which stays unmarked.
TEST_F(DirectActionTest, TwoMovesCopyToTheFirstAndMoveToTheLast)
{
    AddTestRule(db(), {.actions = {{.target = kA}}});
    AddTestRule(db(), {.actions = {{.target = kB}}});
    run();
    EXPECT_TRUE(inbox().isEmpty());
    ASSERT_EQ(subjects(kA), QStringList{"Report"});
    ASSERT_EQ(subjects(kB), QStringList{"Report"});
    EXPECT_TRUE(HasFlag(first(kA), "RRCreated"));
    EXPECT_FALSE(HasFlag(first(kB), "RRCreated"));
    // The copy is never matched again unless forced.
    EXPECT_TRUE(env.engine().AlreadyProcessed(first(kA)));
    // Each row is logged as it is taken up, the last rule's as the final one.
    const QRegularExpression row("^Ostrel->ApplyAction: processing (final )?action \\d+$");
    // The optional "final " in the pattern makes it count both rows, while the next check counts
    // the final one alone: 2 rows, 1 of them final.
    EXPECT_EQ(env.log.lines().filter(row).size(), 2) << env.log.lines().join('\n').toStdString();
    EXPECT_EQ(lines("Ostrel->ApplyAction: processing final action ").size(), 1);
}

// The row that ends up with the original is the last move, not the last row. Here the copy to kB
// comes second, yet the message itself still goes to kA and kB gets the marked copy.
TEST_F(DirectActionTest, AMoveWithACopyIsNotDegradedToACopy)
{
    AddTestRule(db(), {.actions = {{.target = kA}, {.target = kB, .copy = true}}});
    run();
    EXPECT_TRUE(inbox().isEmpty());
    EXPECT_EQ(subjects(kA), QStringList{"Report"});
    EXPECT_FALSE(HasFlag(first(kA), "RRCreated"));
    EXPECT_EQ(subjects(kB), QStringList{"Report"});
    EXPECT_TRUE(HasFlag(first(kB), "RRCreated"));
}

// Three rows in two rules name kA: copy, move, copy. They collapse into one filing, and the move
// wins, so kA holds one message, the Inbox none, and no copy is logged.
TEST_F(DirectActionTest, AFolderNamedTwiceIsFiledOnce)
{
    AddTestRule(db(), {.actions = {{.target = kA, .copy = true}, {.target = kA}}});
    AddTestRule(db(), {.actions = {{.target = kA, .copy = true}}});
    run();
    EXPECT_EQ(subjects(kA), QStringList{"Report"});
    EXPECT_TRUE(inbox().isEmpty());
    EXPECT_TRUE(lines("Ostrel->ApplyAction: Successfully copied").isEmpty());
}

// One missing folder holds the original back for all the rules: the move to kB, which would
// otherwise empty the Inbox, is done as a marked copy instead. The message therefore stays where
// the user can still find it.
TEST_F(DirectActionTest, AMissingFolderKeepsTheMessageWhereItIs)
{
    AddTestRule(db(), {.actions = {{.target = kGone}}});
    AddTestRule(db(), {.actions = {{.target = kB}}});
    run();
    EXPECT_EQ(inbox(), QStringList{"Report"});
    EXPECT_EQ(subjects(kB), QStringList{"Report"});
    EXPECT_TRUE(HasFlag(first(kB), "RRCreated"));
    EXPECT_EQ(lines("Ostrel->ApplyAction: Couldn't find folder to copy to - " + kGone).size(), 1);
}

TEST_F(DirectActionTest, AFolderDeletedSinceTheCacheWasBuiltFailsTheRule)
{
    AddTestRule(db(), {.actions = {{.target = kC, .forwardTo = "boss@example.com"}}});
    // The path can still be looked up here, so this covers a stale cache entry, where the
    // AMissingFolder test covers a path that never existed. Both must end in the same log line.
    folder(kC)->Delete();  // into Deleted Items; the cache still lists the path
    run();
    EXPECT_EQ(inbox(), QStringList{"Report"});
    EXPECT_EQ(lines("Ostrel->ApplyAction: Couldn't find folder to copy to - " + kC).size(), 1);
    // The failed action forwards nothing.
    EXPECT_TRUE(TestProfile::subjects(env.profile.sentItems()).isEmpty());
}

TEST_F(DirectActionTest, CopiesLeaveTheMessageAndDeleteFollowsTheRule)
{
    // The subject filters keep the two rules apart, so each run below triggers just one of them.
    AddTestRule(db(), {.subject = "copy", .actions = {{.target = kA, .copy = true}}});
    AddTestRule(db(), {.subject = "delete", .actions = {{.target = kB, .deleteIt = true}}});
    run("copy this");
    EXPECT_EQ(inbox(), QStringList{"copy this"});
    EXPECT_EQ(subjects(kA), QStringList{"copy this"});

    run("delete this");
    // The message from the first run is still here; only the second one has gone.
    EXPECT_EQ(inbox(), QStringList{"copy this"});
    EXPECT_TRUE(subjects(kB).isEmpty());  // moved, then deleted for good
    EXPECT_TRUE(TestProfile::subjects(env.profile.deletedItems()).isEmpty());
    EXPECT_EQ(lines("Ostrel->DeleteMessage: success").size(), 1);
    EXPECT_EQ(lines("Ostrel->ApplyAction: Successfully deleted message").size(), 1);
}

// With more than one action, a delete removes the message from where it was; every folder an action
// filed it into keeps it.
TEST_F(DirectActionTest, ADeleteAmongSeveralActionsKeepsWhatWasFiled)
{
    // For "one" the move and the delete come from separate rules. For "two" they share a rule, and
    // the delete sits on the copy row. In both cases the move already takes the message out of the
    // Inbox, so nothing is left to delete and the filed messages survive. A lone row with a target
    // and a delete behaves differently: it deletes the message after moving it, as the previous
    // test shows.
    AddTestRule(db(), {.subject = "one", .actions = {{.target = kA}}});
    AddTestRule(db(), {.subject = "one", .actions = {{.deleteIt = true}}});
    AddTestRule(db(), {.subject = "two", .actions = {{.target = kB}, {.target = kC, .copy = true, .deleteIt = true}}});

    run("one");
    EXPECT_TRUE(inbox().isEmpty());
    EXPECT_EQ(subjects(kA), QStringList{"one"});
    EXPECT_TRUE(TestProfile::subjects(env.profile.deletedItems()).isEmpty());

    run("two");
    EXPECT_TRUE(inbox().isEmpty());
    EXPECT_EQ(subjects(kB), QStringList{"two"});
    EXPECT_EQ(subjects(kC), QStringList{"two"});
    EXPECT_TRUE(lines("Ostrel->ApplyAction: deleting").isEmpty());
}

TEST_F(DirectActionTest, RulesWithoutActionRowsOrWithoutTheActionTable)
{
    // The prefix has no colon, so it catches both the ApplyAction and the ApplyActions lines.
    // Comparing the whole list then proves that nothing else was logged in between.
    auto applyLines = [this] {
        QStringList found;
        for (const QString& line : env.log.lines())
            if (line.startsWith("Ostrel->ApplyAction"))
                found.append(line);
        return found;
    };
    // No action rows: the count line, the closing line, and nothing else.
    AddTestRule(db(), {});
    run("no actions");
    EXPECT_EQ(applyLines(), (QStringList{"Ostrel->ApplyAction: 0 actions apply",
                                         "Ostrel->ApplyActions: Finished processing actions"}));
    EXPECT_EQ(inbox(), QStringList{"no actions"});

    // The action table is gone: read as no actions, and the message stays where it is.
    db().RunCommand("DROP TABLE RuleActions");
    // The rule still matches, as run() expects by default; only the lookup of its actions comes
    // back empty.
    run("unreadable");
    EXPECT_EQ(applyLines(), (QStringList{"Ostrel->ApplyAction: 0 actions apply",
                                         "Ostrel->ApplyActions: Finished processing actions"}));
    EXPECT_EQ(inbox(), (QStringList{"no actions", "unreadable"}));
}

TEST_F(DirectActionTest, ActionsWithoutAFolderNeverDeleteTheMessage)
{
    // Neither row names a folder. An action without a target must not be taken for a move that has
    // finished with the original.
    AddTestRule(db(), {.actions = {{.markRead = true}, {.forwardTo = "boss@example.com"}}});
    Outlook::ItemPtr m = run();
    EXPECT_EQ(inbox(), QStringList{"Report"});
    EXPECT_FALSE(env.profile.inbox()->Items()->Item(1)->UnRead());
    EXPECT_EQ(TestProfile::subjects(env.profile.sentItems()), QStringList{"FW: Report"});
    EXPECT_TRUE(lines("Ostrel->ApplyAction: deleting").isEmpty());
}

TEST_F(DirectActionTest, AForwardToAnAddressMailCannotCarryIsNotSentAndTheLogSaysWhy)
{
    // Both halves of the address contain non-ASCII letters, but the log blames the local part: a
    // domain can be converted to an ASCII form, a local part cannot.
    const QString address = QString::fromUtf8("jürgen@exämple.org");
    AddTestRule(db(), {.actions = {{.markRead = true}, {.forwardTo = address}}});
    run();
    EXPECT_TRUE(TestProfile::subjects(env.profile.sentItems()).isEmpty());
    // The refused forward does not undo or block the other row of the same rule.
    EXPECT_FALSE(env.profile.inbox()->Items()->Item(1)->UnRead());
    const QStringList refused =
        env.log.lines().filter("The address " + address + " cannot be written in mail: its local part is not ASCII");
    EXPECT_EQ(refused.size(), 1) << qPrintable(env.log.lines().join('\n'));
}

// Forwards of what mail limits: a body line of 3,500 characters, 200 names on To (quoted into the
// forward's body on one line), a subject of 375 Japanese characters and one of 1,200 "X".
TEST_F(DirectActionTest, ForwardsOfLongLinesAndLongSubjectsGoOutAsMailAllows)
{
    AddTestRule(db(), {.actions = {{.forwardTo = "boss@example.com"}}});
    QStringList names;
    // The names run from "Person 0" to "Person 199". Looking for the last one in the forward's
    // body shows that the quoted line was not cut short.
    for (int i = 0; i < 200; ++i)
        names << QStringLiteral("Person %1 <person%1@example.com>").arg(i);
    // The phrase has 15 characters, and 15 × 25 = 375. At three UTF-8 bytes each, that is 1,125
    // bytes before any encoding for mail.
    const QString japanese = QString::fromUtf8("日本語の件名はとても長いです。").repeated(25);
    const struct
    {
        const char* name;
        TestProfile::Mail mail;
        QString quoted;  // what the forward's body holds
    } cases[] = {
        {"a body line of 3,500 characters", {.subject = "Long line", .body = QString(3500, u'w') + "\r\n"},
         QString(3500, u'w')},
        {"200 names on To", {.subject = "Many", .to = names.join(';') + ";Test User <user@example.com>", .body = "x\r\n"},
         "Person 199"},
        {"375 Japanese characters in the subject", {.subject = japanese, .body = "x\r\n"}, "x"},
        {"1,200 X in the subject", {.subject = QString(1200, u'X'), .body = "x\r\n"}, "x"},
    };
    const QDir outbox(QDir(Outlook::Application::ProfilesFolder()).filePath("Test/outbox"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name of the file to be written is not known beforehand, so the folder is listed
        // before and after, and whatever is new must be the forward. Files from earlier cases stay
        // in the outbox and have to be subtracted.
        const QStringList before = outbox.entryList({"*.eml"}, QDir::Files);
        // The match result is not checked here; a message that matched no rule would show up below
        // as no file written.
        env.engine().ProcessIncomingItem(env.profile.addMail(env.profile.inbox(), c.mail));
        QStringList written = outbox.entryList({"*.eml"}, QDir::Files);
        for (const QString& name : before)
            written.removeOne(name);
        ASSERT_EQ(written.size(), 1);
        const QByteArray wire = FileBytes(outbox.filePath(written.first()));
        // The raw bytes are checked first, then parsed back. Both are needed: the strict check
        // shows that the lines are legal, and the parse shows that splitting and encoding them
        // lost no text.
        StrictMail::Expect(wire, written.first());
        const Outlook::ParsedMessage forward = Outlook::ParseMessage(wire);
        EXPECT_EQ(forward.subject, "FW: " + c.mail.subject);
        EXPECT_TRUE(forward.body.contains(c.quoted));
    }
}

TEST_F(DirectActionTest, MarksAndImportanceReachTheMessageAndItsCopies)
{
    struct Case
    {
        QString code;
        int32_t importance;
    };
    // Codes work in either case. "X" and the empty code both leave the importance a new message
    // starts with, which is normal.
    const Case cases[] = {{"l", Outlook::olImportanceLow}, {"H", Outlook::olImportanceHigh},
                          {"n", Outlook::olImportanceNormal}, {"X", Outlook::olImportanceNormal},
                          {"", Outlook::olImportanceNormal}};
    int n = 0;
    for (const Case& c : cases) {
        // Rules match on text the subject contains, and all earlier rules stay stored. The numbers
        // 0 to 4 keep the cases apart; from eleven cases on, the rule for "case 1" would also
        // match "case 10".
        const QString subject = QStringLiteral("case %1").arg(n++);
        AddTestRule(db(), {.subject = subject,
                           .actions = {{.target = kA, .copy = true, .markRead = true, .importance = c.code}}});
        run(subject);
        // Messages from earlier cases remain in both folders, so the pair is found by subject and
        // not by position.
        Outlook::ItemPtr original = env.profile.inbox()->Items()->Find("[Subject] = " + Outlook::QuoteFilterValue(subject));
        Outlook::ItemPtr copy = folder(kA)->Items()->Find("[Subject] = " + Outlook::QuoteFilterValue(subject));
        ASSERT_TRUE(original && copy) << c.code.toStdString();
        EXPECT_EQ(original->Importance(), c.importance) << c.code.toStdString();
        EXPECT_EQ(copy->Importance(), c.importance) << c.code.toStdString();
        EXPECT_FALSE(original->UnRead());
        EXPECT_FALSE(copy->UnRead());
    }
}

// The mark comes from a different rule than the move, and has to show on the message that arrives
// in kA.
TEST_F(DirectActionTest, TwoRulesMoveAndMarkLeaveAReadMessageInTheFolder)
{
    AddTestRule(db(), {.actions = {{.target = kA}}});
    AddTestRule(db(), {.actions = {{.markRead = true}}});
    run();
    ASSERT_EQ(subjects(kA), QStringList{"Report"});
    EXPECT_FALSE(first(kA)->UnRead());
    EXPECT_TRUE(inbox().isEmpty());
}

TEST_F(DirectActionTest, AutoRepliesComeFirstAndBadTemplatesAreLogged)
{
    AddTestRule(db(), {.actions = {{.target = kA, .autoReply = "123"}, {.autoReply = "abc"}}});
    run();
    // "123" is read as template number 123. "abc" is no number, so it gives one error line and no
    // call to the hook, and the move in the same rule still takes place.
    ASSERT_EQ(autoReplies.size(), 1);
    EXPECT_EQ(autoReplies[0], qMakePair(QString("Report"), 123));
    EXPECT_EQ(subjects(kA), QStringList{"Report"});
    EXPECT_EQ(ErrorLines(lines("Ostrel->ApplyAction: ")).size(), 1);
}

TEST_F(DirectActionTest, FailedMovesAndDeletesLeaveTheMessage)
{
    AddTestRule(db(), {.subject = "move", .actions = {{.target = kA}}});
    AddTestRule(db(), {.subject = "delete", .actions = {{.deleteIt = true}}});

    // The injected error makes the store refuse the move, although the folder exists and is found.
    env.profile.ns()->InjectFailure(Outlook::FailOp::Move, Outlook::Error::OperationFailed, "The store is busy");
    run("move me");
    EXPECT_EQ(inbox(), QStringList{"move me"});
    EXPECT_EQ(lines("Ostrel->ApplyAction: Failed to move item to " + kA).size(), 1);
    // A failure leaves two kinds of line: the plain one naming the folder, and one error line
    // ending in its number in brackets, which is what ErrorLines looks for.
    EXPECT_EQ(ErrorLines(lines("Ostrel->ApplyAction")).size(), 1);

    env.profile.ns()->InjectFailure(Outlook::FailOp::Delete, Outlook::Error::OperationFailed, "Access denied");
    run("delete me");
    // A failed delete leaves its message beside the one whose move failed earlier.
    EXPECT_EQ(inbox(), (QStringList{"move me", "delete me"}));
    EXPECT_EQ(lines("Ostrel->ApplyAction: Failed to delete message").size(), 1);
    EXPECT_EQ(lines("Ostrel->DeleteMessage: failed - ").size(), 1);
}

TEST_F(DirectActionTest, DuplicatesAreNotCopiedWhenTheCheckIsOn)
{
    env.engine().setDuplicateCheck(true);
    // Restarting shows that the setting is stored and read back, not just held by the running
    // engine.
    env.Restart();
    ASSERT_TRUE(env.engine().DuplicateCheck());
    // The first message equals the one run() creates by default in subject, sender, recipient and
    // body. The second shares only the subject and the people with the later run, and differs in
    // its body.
    env.profile.addMail(folder(kA), "Report", "Ann <ann@example.com>", "Test User <user@example.com>", "The body");
    env.profile.addMail(folder(kA), "Report \"quoted\"", "Ann <ann@example.com>", "Test User <user@example.com>",
                        "Another body");
    AddTestRule(db(), {.actions = {{.target = kA, .copy = true}}});
    run();
    EXPECT_EQ(subjects(kA).size(), 2);
    EXPECT_EQ(lines("Checking for duplicate item (Report)").size(), 1);
    EXPECT_EQ(lines("Ostrel->copyItem: Duplicate item (Report) not copied to folder A").size(), 1);
    // A copy refused as a duplicate is also reported as a failed copy, and the message stays in
    // the Inbox.
    EXPECT_EQ(lines("Ostrel->ApplyAction: Failed to copy item to " + kA).size(), 1);
    EXPECT_EQ(inbox(), QStringList{"Report"});

    // A subject with quotes is searched safely; a different body is no duplicate.
    run("Report \"quoted\"");
    // Two messages were put there by hand, and the quoted one is now copied: 2 + 1 = 3.
    EXPECT_EQ(subjects(kA).size(), 3);
    EXPECT_TRUE(ErrorLines(env.log.lines()).isEmpty()) << env.log.lines().join('\n').toStdString();
}

TEST_F(DirectActionTest, ManyActionsLetPendingEventsRun)
{
    TestRule rule;
    // Eleven marking rows and one copy make twelve rows in a single rule.
    for (int i = 0; i < 11; ++i)
        rule.actions.append(TestAction{.markRead = true});
    rule.actions.append(TestAction{.target = kA, .copy = true});
    AddTestRule(db(), rule);
    bool ran = false;
    // A zero timer fires only when events are processed. Nothing in this test runs an event loop,
    // so the flag can only be set from within the handling of the message.
    QTimer::singleShot(0, [&] { ran = true; });
    run();
    EXPECT_TRUE(ran);
}

TEST_F(DirectActionTest, CDODeleteAnswersTrueOnlyForSuccess)
{
    Outlook::ItemPtr m = env.profile.addMail(env.profile.inbox(), "Delete me");
    EXPECT_TRUE(env.engine().CDODelete(m));
    EXPECT_TRUE(inbox().isEmpty());
    // The test still holds a pointer to the deleted message, so a second delete has to answer
    // false instead of breaking.
    EXPECT_FALSE(env.engine().CDODelete(m));  // gone already
    // This is counted before the null call below, so whatever that call may log does not matter
    // here.
    EXPECT_EQ(lines("Ostrel->DeleteMessage: failed - ").size(), 1);
    EXPECT_FALSE(env.engine().CDODelete(nullptr));
}

TEST(RuleActionRunnerCodes, Importance)
{
    // Only a single letter in either case is a code; longer words and a leading space are not
    // trimmed or shortened to fit. The answer -1 means that the importance is left alone, while 0,
    // 1 and 2 are Outlook's low, normal and high.
    const QPair<QString, int32_t> cases[] = {{"H", 2}, {"h", 2}, {"N", 1}, {"n", 1}, {"L", 0},
                                             {"l", 0}, {"", -1}, {"X", -1}, {"high", -1}, {" H", -1}};
    for (const auto& [code, importance] : cases)
        EXPECT_EQ(RuleActionRunner::ImportanceFromCode(code), importance) << code.toStdString();
}

// Any importance code saves the message, an unknown one too (it changes no importance); no code
// leaves an unsaved change unsaved.
TEST_F(DirectActionTest, AnyImportanceCodeSavesTheMessage)
{
    const QPair<QString, bool> cases[] = {{"X", true}, {"h", true}, {"", false}};
    // The runner is used without the engine's matching: it applies the rule IDs it is handed, with
    // default settings and the engine's own folder cache.
    RuleActionRunner runner(RuleActionRunner::Settings{},
                            std::make_unique<RuleActionServices>(env.engine().ostFolderCache()));
    for (const auto& [code, saved] : cases) {
        const int32_t rule = AddTestRule(db(), {.subject = "code " + code, .actions = {{.importance = code}}});
        Outlook::ItemPtr m = env.profile.addMail(env.profile.inbox(), "code " + code);
        // Changing the flag leaves the item unsaved, which makes a later save by the runner
        // visible through Saved().
        m->SetFlagStatus(Outlook::olFlagMarked);  // a change not yet saved
        runner.RunRules(m, {rule}, db());
        EXPECT_EQ(m->Saved(), saved) << code.toStdString();
        // "X" saves the item but keeps normal importance; only "h" raises it.
        EXPECT_EQ(m->Importance(), code == "h" ? Outlook::olImportanceHigh : Outlook::olImportanceNormal);
    }
}

// The queue's use: rules are recorded before anything is filed, so copies carry the record, and a
// rule whose folder is missing is not recorded; per-rule outcomes and the final item come back.
TEST_F(DirectActionTest, RunnerRecordsRulesBeforeFilingAndReportsPerRule)
{
    const int32_t toA = AddTestRule(db(), {.actions = {{.target = kA}}});
    const int32_t toGone = AddTestRule(db(), {.actions = {{.target = kGone}}});
    const int32_t toB = AddTestRule(db(), {.actions = {{.target = kB, .copy = true}}});
    Outlook::ItemPtr m = env.profile.addMail(env.profile.inbox(), "Queued");

    RuleActionRunner::Settings queueSettings;
    queueSettings.ActionSource = "Queue->ApplyActionv1";
    queueSettings.CopySource = "Queue->copyItem";
    // Switches off the RRCreated mark that copies carry on the direct path; the check on kB's copy
    // below depends on it.
    queueSettings.MarkCopiesCreated = false;
    QList<int32_t> recorded;
    // The runner takes ownership of its services, so the list of recorded IDs lives in the test
    // and is shared by reference.
    struct Recording : RuleActionServices
    {
        Recording(QList<int32_t>& ids, clsFolderCache* folders) : RuleActionServices(folders), recorded(ids) {}
        void RecordRule(const Outlook::ItemPtr& item, int32_t id) override
        {
            recorded.append(id);
            auto p = item->UserProperties()->Add("OstProcessed", Outlook::olText);
            // Each ID is added with a space on both sides, so two of them leave a double space
            // between: IDs 1 and 3 would give " 1  3 ". Saving at once puts the record on the
            // message before any copy is made from it.
            p->SetValue(p->Value().toString() + QStringLiteral(" %1 ").arg(id));
            item->Save();
        }
        QList<int32_t>& recorded;
    };
    RuleActionRunner runner(queueSettings, std::make_unique<Recording>(recorded, env.engine().ostFolderCache()));
    const RuleActionRunner::Result r = runner.RunRules(m, {toA, toGone, toB}, db());

    EXPECT_EQ(recorded, (QList<int32_t>{toA, toB}));
    EXPECT_FALSE(r.AllFoldersDone);
    EXPECT_FALSE(r.Moved);  // something failed: the message stays, the move became a copy
    ASSERT_EQ(r.Rules.size(), 3);
    EXPECT_TRUE(r.Rules[0].Succeeded);
    EXPECT_FALSE(r.Rules[1].FoldersFound);
    EXPECT_TRUE(r.Rules[2].Succeeded);
    // The order is that of filing, not of the rules: the plain copy to kB comes first, and the
    // final move, turned into a copy to kA, comes last.
    EXPECT_EQ(r.CopiedTo, (QStringList{kB, kA}));
    EXPECT_EQ(r.FinalItem, m);
    EXPECT_EQ(inbox(), QStringList{"Queued"});
    ASSERT_EQ(subjects(kB).size(), 1);
    // The copy carries both IDs, including that of rule toA, whose folder was filed after kB. All
    // the recording was therefore finished before the first copy.
    EXPECT_EQ(first(kB)->UserProperties()->Find("OstProcessed")->Value().toString(),
              QStringLiteral(" %1  %2 ").arg(toA).arg(toB));
    EXPECT_FALSE(HasFlag(first(kB), "RRCreated"));
    EXPECT_EQ(lines("Queue->ApplyActionv1: Couldn't find folder to copy to - " + kGone).size(), 1);
    EXPECT_EQ(r.Failures.size(), 1);

    // All found: the message itself ends in the final folder.
    Outlook::ItemPtr n = env.profile.addMail(env.profile.inbox(), "Queued 2");
    // Without the missing folder, the same runner moves the original. The folders already hold
    // "Queued" from the first part, so the checks follow FinalItem instead of counting messages.
    const RuleActionRunner::Result r2 = runner.RunRules(n, {toB, toA}, db());
    EXPECT_TRUE(r2.AllFoldersDone);
    EXPECT_TRUE(r2.Moved);
    EXPECT_EQ(r2.MovedTo, kA);
    // An assertion and not an expectation, because the next line dereferences the item.
    ASSERT_NE(r2.FinalItem, nullptr);
    EXPECT_EQ(r2.FinalItem->Parent()->FolderPath(), kA);
}

}  // namespace
