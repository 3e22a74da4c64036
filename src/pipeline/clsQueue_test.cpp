#include "pipeline/clsQueue.h"

#include <sqlite3.h>

#include "testing/PipelineFixture.h"
#include "pipeline/clsStatistics.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "testing/DialogAnswerer.h"

using Outlook::ItemPtr;
using Outlook::MAPIFolderPtr;

namespace {

class QueueTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        queue.Initialise(&db);
        queue.setStatistics(&statistics);
    }

    ItemPtr mail(const QString& subject, const MAPIFolderPtr& folder = {})
    {
        return profile.addMail(folder ? folder : profile.inbox(), subject);
    }

    // The item of a subject in a folder, or null.
    static ItemPtr find(const MAPIFolderPtr& folder, const QString& subject)
    {
        ItemPtr item = folder->Items()->Find(QStringLiteral("[Subject] = ") + Outlook::QuoteFilterValue(subject));
        Err::Clear();
        return item;
    }

    // A rule with one action row and nothing else to match.
    int32_t actionRule(const Action& action, bool deleteItem = false)
    {
        return addRule({.from = QStringLiteral("r%1@rules.test").arg(++m_rules), .deleteItem = deleteItem,
                        .actions = {action}});
    }

    QString path(const QString& below) const { return QStringLiteral("\\\\Personal Folders\\") + below; }

    clsStatistics statistics;
    clsQueue queue;

private:
    int m_rules = 0;
};

TEST_F(QueueTest, AddItemKeepsOneEntryPerItemWithItsFirstRules)
{
    const ItemPtr a = mail("a");
    const ItemPtr b = mail("b");
    const ItemPtr c = mail("c");
    queue.AddItem(a, {12, 7});
    queue.AddItem(b, {-1});
    queue.AddItem(c, {0, 5});
    queue.AddItem(a, {3});

    EXPECT_EQ(queue.ItemCount(), 2);
    EXPECT_EQ(queue.QueuedRuleIDs(a->EntryID()), "12,7");
    EXPECT_EQ(queue.QueuedRuleIDs(b->EntryID()), "-1");
    EXPECT_FALSE(queue.IsQueued(c->EntryID()));
    EXPECT_EQ(linesWith("Queue->AddItem: no rule actions").size(), 1);
    EXPECT_EQ(linesWith("Queue->AddItem: 2 items").size(), 2);
}

TEST_F(QueueTest, ASliceEndsOnceItsTimeHasPassed)
{
    const int32_t reply = actionRule({.autoReply = "5"});
    // Every auto-reply "takes" 60 ms, so a 200 ms slice carries out entries started at 0, 60, 120
    // and 180 ms. The second start lies just before the counter wraps.
    for (uint32_t start : {1000u, 0xFFFFFF80u}) {
        SCOPED_TRACE(start);
        ticks = start;
        QList<int32_t> templates;
        actionHooks->SendAutoreplyFn = [&](const ItemPtr&, int32_t id) {
            templates << id;
            ticks += 60;
            return true;
        };
        clsQueue q;
        q.Initialise(&db);
        for (int i = 0; i < 10; ++i)
            q.AddItem(mail(QStringLiteral("m%1").arg(i)), {reply});

        q.Process(0);
        q.Process();
        EXPECT_EQ(q.ItemCount(), 10);
        q.Process(200);
        EXPECT_EQ(q.ItemCount(), 6);
        EXPECT_EQ(templates, QList<int32_t>({5, 5, 5, 5}));
        q.Process(200);
        q.Process(200);
        EXPECT_EQ(q.ItemCount(), 0);
        EXPECT_EQ(q.Statistics()->EmailsProcessedCount(), 10);
    }
}

TEST_F(QueueTest, ActionsChangedDuringASliceReachTheNextEntries)
{
    // Within one slice the rule's rows are read once; a change to them (here made by the first
    // auto-reply) is seen by the entries after it, and a rule deleted meanwhile does nothing.
    const int32_t reply = actionRule({.autoReply = "5"});
    const int32_t gone = actionRule({.autoReply = "9"});
    QList<int32_t> templates;
    actionHooks->SendAutoreplyFn = [&](const ItemPtr&, int32_t id) {
        templates << id;
        if (templates.size() == 1) {
            db.RunCommand(QStringLiteral("UPDATE RuleActions SET AutoReply='6' WHERE RuleID=%1").arg(reply));
            db.RunCommand(QStringLiteral("DELETE FROM Rules WHERE ID=%1").arg(gone));
        }
        return true;
    };
    for (int i = 0; i < 3; ++i)
        queue.AddItem(mail(QStringLiteral("m%1").arg(i)), {reply, gone});

    queue.Process(100000);
    EXPECT_EQ(queue.ItemCount(), 0);
    EXPECT_EQ(templates, QList<int32_t>({5, 9, 6, 6}));
}

TEST_F(QueueTest, ActionsChangedByAnotherProgramBetweenSlicesReachTheNextSlice)
{
    // Another program (a connection of SQLite's own, which no stamp of this process sees) gives
    // the rule another folder between two slices: the next slice files into that one.
    const MAPIFolderPtr first = profile.folder("Inbox\\First");
    const MAPIFolderPtr second = profile.folder("Inbox\\Second");
    rebuildCache();
    const int32_t move = actionRule({.target = path("Inbox\\First")});
    queue.AddItem(mail("before"), {move});
    queue.Process(200);
    EXPECT_TRUE(find(first, "before"));

    ASSERT_TRUE(commitAsAnotherProgram(QStringLiteral("UPDATE RuleActions SET TargetFolder='%1' WHERE RuleID=%2")
                                           .arg(path("Inbox\\Second"))
                                           .arg(move)
                                           .toUtf8()));

    queue.AddItem(mail("after"), {move});
    queue.Process(200);
    EXPECT_TRUE(find(second, "after"));
    EXPECT_FALSE(find(first, "after"));
    EXPECT_FALSE(find(profile.inbox(), "after"));
}

TEST_F(QueueTest, ARuleWhoseActionsCouldNotBeReadIsReadAgainInTheNextSlice)
{
    // Another program takes the file's write lock in the middle of a slice, so the second rule's
    // actions cannot be read, and then rolls back: nothing was committed, yet the next slice reads
    // them again and files.
    const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
    rebuildCache();
    const int32_t reply = actionRule({.autoReply = "5"});
    const int32_t move = actionRule({.target = path("Inbox\\Filed")});
    sqlite3* program = nullptr;
    ASSERT_EQ(sqlite3_open(db.DatabaseFile().toUtf8().constData(), &program), SQLITE_OK);
    actionHooks->SendAutoreplyFn = [&](const ItemPtr&, int32_t) {
        EXPECT_EQ(sqlite3_exec(program, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        return true;
    };
    queue.AddItem(mail("replied"), {reply});
    queue.AddItem(mail("while locked"), {move});
    queue.Process(100000);
    EXPECT_EQ(sqlite3_exec(program, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(program);
    EXPECT_TRUE(find(profile.inbox(), "while locked"));

    queue.AddItem(mail("after"), {move});
    queue.Process(100000);
    EXPECT_TRUE(find(filed, "after"));
}

TEST_F(QueueTest, AHeadEntryInASuspendedFolderEndsTheSliceAtOnce)
{
    const int32_t read = actionRule({.markRead = true});
    const ItemPtr inInbox = mail("inbox");
    const ItemPtr inSent = mail("sent", profile.sentItems());
    queue.AddItem(inInbox, {read});
    queue.AddItem(inSent, {read});

    const QString inboxID = profile.inbox()->EntryID();
    queue.Suspend(QString());
    queue.Suspend(inboxID);
    queue.Suspend(inboxID);
    EXPECT_EQ(queue.SuspendedFolders(), QStringList{inboxID});
    EXPECT_EQ(linesWith("Queue->Suspend: ").size(), 1);

    // The clock stands still: a slice that waited for its time to pass would never end.
    int reads = 0;
    Win::SetTickCountSource([&] { return ++reads > 1000 ? ticks += 1000 : ticks; });
    queue.Process(200);
    EXPECT_LT(reads, 10);
    EXPECT_EQ(queue.ItemCount(), 2);  // the entry behind waits too
    EXPECT_TRUE(inInbox->UnRead());
    EXPECT_TRUE(inSent->UnRead());

    queue.Unsuspend(QStringLiteral("not suspended"));
    queue.Unsuspend(inboxID);
    EXPECT_TRUE(queue.SuspendedFolders().isEmpty());
    queue.Process(200);
    EXPECT_EQ(queue.ItemCount(), 0);
    EXPECT_FALSE(inInbox->UnRead());
    EXPECT_FALSE(inSent->UnRead());
}

TEST_F(QueueTest, AHeldFolderWaitsUntilEveryHoldIsReleasedWhateverItsScansDo)
{
    const int32_t read = actionRule({.markRead = true});
    const ItemPtr item = mail("inbox");
    queue.AddItem(item, {read});
    const QString inboxID = profile.inbox()->EntryID();

    queue.Hold(inboxID);
    queue.Suspend(inboxID);
    queue.Unsuspend(inboxID);  // a scan ending does not lift a hold
    queue.Process(200);
    EXPECT_EQ(queue.ItemCount(), 1);
    queue.Hold(inboxID);
    queue.Release(inboxID);
    queue.Process(200);
    EXPECT_EQ(queue.ItemCount(), 1) << "held twice, released once";
    queue.Release(inboxID);
    EXPECT_FALSE(queue.IsHeld(inboxID));
    queue.Process(200);
    EXPECT_EQ(queue.ItemCount(), 0);
    EXPECT_FALSE(item->UnRead());
}

TEST_F(QueueTest, AnEntryCarriedOutIsTakenOffTheQueueSharedWith)
{
    const int32_t read = actionRule({.markRead = true});
    const ItemPtr first = mail("first");
    const ItemPtr second = mail("second");
    clsQueue other;
    other.Initialise(&db);
    other.AddItem(first, {read});
    other.AddItem(second, {read});
    queue.AddItem(first, {read});
    queue.setSharedWith(&other);
    queue.Process(200);
    EXPECT_FALSE(other.IsQueued(first->EntryID()));
    EXPECT_TRUE(other.IsQueued(second->EntryID())) << "only what this queue carried out";
    EXPECT_EQ(other.ItemCount(), 1);
    EXPECT_FALSE(other.RemoveItem(first->EntryID()));
    EXPECT_TRUE(other.RemoveItem(second->EntryID()));
    EXPECT_EQ(other.ItemCount(), 0);
}

TEST_F(QueueTest, ItemsDeletedOrMovedMeanwhileAreDroppedAndTheSliceGoesOn)
{
    const int32_t read = actionRule({.markRead = true});
    const ItemPtr deleted = mail("deleted");
    const ItemPtr moved = mail("moved");
    const ItemPtr kept = mail("kept");
    for (const ItemPtr& item : {deleted, moved, kept})
        queue.AddItem(item, {read});
    deleted->Delete();
    moved->Move(profile.folder("Inbox\\Elsewhere"));

    queue.Process(200);
    EXPECT_EQ(queue.ItemCount(), 0);
    EXPECT_FALSE(kept->UnRead());
    EXPECT_EQ(linesWith("Queue->Process: ").size(), 2);
    EXPECT_EQ(statistics.EmailsProcessedCount(), 1);
}

// A message whose move failed counts as not filed until a later slice moves it; the move itself
// logs nothing of the handle it leaves behind.
TEST_F(QueueTest, AMessageMovedOnASecondTryNoLongerCountsAsNotFiled)
{
    const int32_t file = actionRule({.target = path("Inbox\\Filed")});
    const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
    rebuildCache();
    const ItemPtr item = mail("moved later");
    profile.ns()->InjectFailure(Outlook::FailOp::Move, Outlook::Error::OperationFailed, QStringLiteral("refused"), 1);
    queue.AddItem(item, {file});
    queue.Process(200);
    EXPECT_EQ(queue.NotFiledCount(), 1);
    EXPECT_EQ(TestProfile::subjects(filed), QStringList{});

    queue.AddItem(item, {file});
    queue.Process(200);
    EXPECT_EQ(TestProfile::subjects(filed), QStringList{"moved later"});
    EXPECT_EQ(queue.NotFiledCount(), 0);
    EXPECT_EQ(linesWith("moved or deleted"), QStringList{});
}

TEST_F(QueueTest, AQueuedItemChangedElsewhereIsFiledAsItIsThen)
{
    const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
    rebuildCache();
    const int32_t move = actionRule({.target = path("Inbox\\Filed")});
    queue.AddItem(mail("Saved before"), {move});
    queue.AddItem(mail("Discarded before"), {move});
    // Other handles to the queued items, as a window of the client holds them: one change is
    // saved, the other dropped unsaved.
    ItemPtr saved = find(profile.inbox(), "Saved before");
    ItemPtr discarded = find(profile.inbox(), "Discarded before");
    ASSERT_TRUE(saved && discarded);
    saved->SetSubject("Saved after");
    saved->Save();
    discarded->SetSubject("Discarded after");
    discarded->Close(Outlook::olDiscard);
    saved.reset();
    discarded.reset();

    queue.Process(200);
    EXPECT_EQ(TestProfile::subjects(filed), QStringList({"Saved after", "Discarded before"}));
    EXPECT_EQ(statistics.EmailsProcessedCount(), 2);
}

// Fields of hundreds of kilobytes or megabytes (a hostile sender's) move like any other: the
// store's undo journal of a move that large goes to a temporary file.
TEST_F(QueueTest, MessagesWithFieldsOfAnySizeAreMovedIntoTheirTargets)
{
    profile.addStore("Archive");
    const MAPIFolderPtr big = profile.folder("Inbox\\Big");
    const MAPIFolderPtr archived = profile.folder("\\\\Archive\\Big");
    rebuildCache();
    const int32_t intoBig = actionRule({.target = path("Inbox\\Big")});
    const int32_t intoArchive = actionRule({.target = QStringLiteral("\\\\Archive\\Big")});
    // Words of 70 characters, as a folded header unfolds.
    const auto text = [](int bytes) {
        QString words;
        while (words.size() < bytes)
            words += QString(70, QChar(char16_t(u'a' + words.size() % 26))) + QChar(' ');
        return words.trimmed();
    };
    const struct
    {
        const char* what;
        QString subject, senderName, body;
        int32_t rule;
        MAPIFolderPtr target;
    } cases[] = {
        {"a Subject of 300 KB", text(300 * 1024), "Sender", "Text.", intoBig, big},
        {"a Subject of 5 MB", text(5 * 1024 * 1024), "Sender", "Text.", intoBig, big},
        {"a sender name of 300 KB", "Long name", text(300 * 1024), "Text.", intoBig, big},
        {"a body of 5 MB", "Long body", "Sender", text(5 * 1024 * 1024), intoBig, big},
        {"a Subject of 300 KB moved to Junk E-mail", text(300 * 1024), "Sender", "Text.", clsQueue::JunkRuleID,
         profile.junk()},
        {"a Subject of 300 KB moved into another store", text(300 * 1024), "Sender", "Text.", intoArchive, archived},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        profile.addMail(profile.inbox(), {.subject = c.subject,
                                          .from = c.senderName + QStringLiteral(" <sender@example.com>"),
                                          .body = c.body});
        queue.AddItem(profile.inbox()->Items()->Item(1), {c.rule});
        queue.Process(10'000);
        EXPECT_EQ(queue.ItemCount(), 0);
        EXPECT_EQ(profile.inbox()->Items()->Count(), 0);
        const ItemPtr moved = find(c.target, c.subject);
        ASSERT_TRUE(moved) << "not in " << c.target->FolderPath().toStdString();
        // Sizes, not texts: a failure need not print megabytes.
        EXPECT_EQ(moved->SenderName().size(), c.senderName.size());
        EXPECT_EQ(moved->Body().size(), c.body.size());
        moved->Delete();
        Err::Clear();
    }
    EXPECT_EQ(linesWith("could not").join('\n'), QString());
}

TEST_F(QueueTest, EveryActionOfEveryRuleRunsInTheFixedOrder)
{
    const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
    const MAPIFolderPtr copies = profile.folder("Inbox\\Copies");
    rebuildCache();
    QList<ItemPtr> replied;
    actionHooks->SendAutoreplyFn = [&](const ItemPtr& item, int32_t) {
        replied << item;
        return true;
    };

    const int32_t move = actionRule({.target = path("Inbox\\Filed")});
    const int32_t mark = actionRule({.markRead = true, .importance = "H"});
    const int32_t twoRows = addRule({.from = "two@rules.test",
                                     .actions = {{.target = path("Inbox\\Copies"), .copy = true},
                                                 {.forwardTo = "boss@work.net", .autoReply = "9"}}});
    const ItemPtr item = mail("Quarterly figures");
    queue.AddItem(item, {move, mark, twoRows});
    queue.Process(200);

    // The move came from the first rule and the read mark from the second: the read message ends
    // in the first rule's folder, and the copy and the forward of the third rule happen as well.
    EXPECT_TRUE(TestProfile::subjects(profile.inbox()).isEmpty());
    const ItemPtr inFiled = find(filed, "Quarterly figures");
    ASSERT_TRUE(inFiled);
    EXPECT_FALSE(inFiled->UnRead());
    EXPECT_EQ(inFiled->Importance(), Outlook::olImportanceHigh);
    const QString recorded = QStringLiteral(" %1  %2  %3 ").arg(move).arg(mark).arg(twoRows);
    EXPECT_EQ(processedText(inFiled), recorded);
    const ItemPtr copy = find(copies, "Quarterly figures");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->UnRead());
    EXPECT_EQ(processedText(copy), recorded);
    EXPECT_TRUE(find(profile.sentItems(), "FW: Quarterly figures"));
    EXPECT_EQ(replied.size(), 1);
    EXPECT_EQ(statistics.EmailsProcessedCount(), 1);
    EXPECT_EQ(statistics.EmailsMatchedToRulesCount(), 1);
}

TEST_F(QueueTest, AppliedRulesAreRecordedFramedByBlanks)
{
    for (int32_t id : {12, 7, 2})
        addRuleWithID(id, {.markRead = true});
    const ItemPtr item = mail("x");

    queue.AddItem(item, {12, 7});
    queue.Process(200);
    EXPECT_EQ(processedText(item), " 12  7 ");
    queue.AddItem(item, {12});
    queue.Process(200);
    EXPECT_EQ(processedText(item), " 12  7 ");
    // " 2 " does not occur in " 12  7 ".
    queue.AddItem(item, {2});
    queue.Process(200);
    EXPECT_EQ(processedText(item), " 12  7  2 ");
    EXPECT_EQ(statistics.EmailsProcessedCount(), 3);
    EXPECT_EQ(statistics.EmailsMatchedToRulesCount(), 3);
}

TEST_F(QueueTest, ARuleWhoseFolderIsGoneAsksToMendItOnceUntilTheRuleChanges)
{
    const int32_t gone = actionRule({.target = path("Inbox\\Gone")});
    const int32_t lost = actionRule({.target = path("Inbox\\Lost")});
    QList<ItemPtr> backlog;
    for (int i = 1; i <= 5; ++i)
        backlog << mail(QStringLiteral("backlog %1").arg(i));
    const ItemPtr other = mail("other rule");
    const ItemPtr second = mail("second");
    const MAPIFolderPtr mended = profile.folder("Inbox\\Mended");
    rebuildCache();

    {
        // A backlog of one rule's mail asks once; another rule with a missing folder asks too.
        DialogAnswerer boxes;
        boxes.messageBox(vbNo).titled("Rule in error").containing("Rule folder cannot be identified, edit rule now?");
        boxes.messageBox(vbNo).titled("Rule in error");
        for (const ItemPtr& item : backlog)
            queue.AddItem(item, {gone});
        queue.AddItem(other, {lost});
        queue.Process(200);
        queue.AddItem(backlog.first(), {gone});  // looked at again in a later slice: still no question
        queue.Process(200);
    }
    for (const ItemPtr& item : backlog) {
        EXPECT_TRUE(find(profile.inbox(), item->Subject())) << item->Subject().toStdString();
        EXPECT_EQ(processedText(item), QString());
    }
    EXPECT_TRUE(find(profile.inbox(), "other rule"));
    EXPECT_EQ(linesWith("Queue->ApplyActionv1: Couldn't find folder to copy to - " + path("Inbox\\Gone")).size(), 6);

    // The rule changes (its name, here): the question is asked again.
    RULE renamed = db.GetRule(gone);
    renamed.name = "Renamed";
    ASSERT_TRUE(db.AddUpdateRule(renamed));

    // Yes opens the wizard; the mended rule's folder takes the item in the same run.
    pipelineHooks->EditRuleFn = [&](const RULE& rule, classRulesDatabase& database) {
        RULE changed = rule;
        changed.action.TargetFolder[0] = path("Inbox\\Mended");
        database.AddUpdateRule(changed);
        return changed;
    };
    {
        DialogAnswerer boxes;
        boxes.messageBox(vbYes).titled("Rule in error");
        queue.AddItem(second, {gone});
        queue.Process(200);
    }
    const ItemPtr moved = find(mended, "second");
    ASSERT_TRUE(moved);
    EXPECT_EQ(processedText(moved), QStringLiteral(" %1 ").arg(gone));
    EXPECT_EQ(db.GetRule(gone).action.TargetFolder[0], path("Inbox\\Mended"));
}

TEST_F(QueueTest, FixedRulesMoveToTheJunkFolderOrAreIgnored)
{
    const ItemPtr junk = mail("junk");
    const ItemPtr suspect = mail("suspect");
    const ItemPtr unknown = mail("unknown");
    queue.AddItem(junk, {clsQueue::JunkRuleID});
    queue.AddItem(suspect, {clsQueue::JunkSuspectRuleID});
    queue.AddItem(unknown, {-3});
    queue.Process(200);

    EXPECT_TRUE(find(profile.junk(), "junk"));
    EXPECT_EQ(linesWith("Queue->ProcessFixedRule: message moved to junk").size(), 1);
    // Without a spam filter that uses the junk-suspects folder the entry changes nothing.
    EXPECT_TRUE(find(profile.inbox(), "suspect"));
    EXPECT_EQ(linesWith("Queue->ProcessFixedRule: junk suspect ignored").size(), 1);
    EXPECT_TRUE(find(profile.inbox(), "unknown"));
    // Fixed rules are counted as processed, never as matched, and never recorded.
    EXPECT_EQ(statistics.EmailsProcessedCount(), 3);
    EXPECT_EQ(statistics.EmailsMatchedToRulesCount(), 0);
    EXPECT_EQ(processedText(find(profile.junk(), "junk")), QString());
}

TEST_F(QueueTest, WithoutADatabaseEntriesAreTakenOffUntouched)
{
    clsQueue bare;
    bare.setStatistics(&statistics);
    const int32_t read = actionRule({.markRead = true});
    const ItemPtr item = mail("x");
    bare.AddItem(item, {read});
    bare.Process(200);
    EXPECT_EQ(bare.ItemCount(), 0);
    EXPECT_TRUE(item->UnRead());
    EXPECT_EQ(statistics.EmailsProcessedCount(), 0);
    EXPECT_EQ(linesWith("Queue->ProcessItem: no rules database, cannot process").size(), 1);
}

TEST_F(QueueTest, DeleteRemovesTheMessageForGood)
{
    const int32_t remove = actionRule({.markRead = true}, true);
    const ItemPtr item = mail("doomed");
    queue.AddItem(item, {remove});
    queue.Process(200);
    EXPECT_FALSE(find(profile.inbox(), "doomed"));
    EXPECT_FALSE(find(profile.deletedItems(), "doomed"));
    EXPECT_EQ(linesWith("Queue->DeleteMessage: success").size(), 1);

    EXPECT_FALSE(queue.DeleteMessage(item));
    EXPECT_EQ(linesWith("Queue->DeleteMessage: failed - ").size(), 1);
}

TEST_F(QueueTest, LowestPendingPositionFollowsItemsLeavingTheFolder)
{
    const int32_t read = actionRule({.markRead = true});
    QList<ItemPtr> items;
    for (int i = 1; i <= 5; ++i)
        items << mail(QStringLiteral("m%1").arg(i));
    queue.AddItem(items[2], {read});
    queue.AddItem(items[4], {read});
    queue.AddItem(mail("elsewhere", profile.sentItems()), {read});

    const MAPIFolderPtr inbox = profile.inbox();
    EXPECT_EQ(queue.LowestPendingPosition(inbox, 5), 3);
    EXPECT_EQ(queue.LowestPendingPosition(inbox, 2), 0);
    EXPECT_EQ(queue.LowestPendingPosition(profile.sentItems(), 1), 1);

    items[0]->Move(profile.deletedItems());  // positions shift down by one
    EXPECT_EQ(queue.LowestPendingPosition(inbox, 4), 2);
    queue.Process(200);
    EXPECT_EQ(queue.LowestPendingPosition(inbox, 4), 0);
}

// A filing the store refuses leaves no record of its rules on the message: the entry stays
// pending for the scan position, said with the store's reason, and when the message is queued
// again (as the next start does) it is filed and saved.
TEST_F(QueueTest, AFilingTheStoreRefusedIsPendingUntilTheNextPassFilesIt)
{
    using Outlook::FailOp;
    const MAPIFolderPtr inbox = profile.inbox();
    const MAPIFolderPtr sorted = profile.folder("Inbox\\Sorted");
    rebuildCache();
    const struct
    {
        const char* name;
        FailOp refused;
        Action action;
        int32_t fixedRule;        // queued in place of a rule with the action
        MAPIFolderPtr filedInto;  // null: the Inbox
        int notFiled;             // messages said not filed into their rules' folders
    } cases[] = {
        {"the save ending a rule that only marks as read", FailOp::Save, {.markRead = true}, 0, {}, 0},
        {"the move of a rule", FailOp::Move, {.target = path("Inbox\\Sorted"), .markRead = true}, 0, sorted, 1},
        {"the move of the junk rule", FailOp::Move, {}, clsQueue::JunkRuleID, profile.junk(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t rule = c.fixedRule ? c.fixedRule : actionRule(c.action);
        const ItemPtr item = mail(c.name);
        const int32_t position = inbox->Items()->Count();
        profile.ns()->InjectFailure(c.refused, Outlook::Error::OperationFailed, "The disk is full", 1);
        queue.AddItem(item, {rule});
        queue.Process(200);
        EXPECT_EQ(queue.FilingsNotWritten(), 1);
        EXPECT_EQ(queue.NotWrittenReason(), "The disk is full");
        EXPECT_EQ(queue.NotFiledCount(), c.notFiled);
        EXPECT_EQ(queue.LowestPendingPosition(inbox, position), position);
        item->Close(Outlook::olDiscard);  // what was not saved is gone, as after a restart
        EXPECT_EQ(processedText(item), QString());
        Err::Clear();

        queue.AddItem(item, {rule});
        queue.Process(200);
        EXPECT_EQ(queue.FilingsNotWritten(), 0);
        EXPECT_EQ(queue.NotFiledCount(), 0);
        EXPECT_EQ(queue.LowestPendingPosition(inbox, position), 0);
        const ItemPtr filed = find(c.filedInto ? c.filedInto : inbox, c.name);
        ASSERT_TRUE(filed);
        filed->Close(Outlook::olDiscard);
        EXPECT_EQ(filed->UnRead(), c.fixedRule != 0);
        EXPECT_EQ(processedText(filed), c.fixedRule ? QString() : QStringLiteral(" %1 ").arg(rule));
    }
}

}  // namespace
