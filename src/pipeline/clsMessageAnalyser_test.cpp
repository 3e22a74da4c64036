#include "pipeline/clsMessageAnalyser.h"

#include "testing/PipelineFixture.h"
#include <QFile>

#include "junk/clsSpamFilter.h"
#include "pipeline/clsQueue.h"
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/clsStatistics.h"
#include "platform/jet/Recordset.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"

using Outlook::ItemPtr;

namespace {

class MessageAnalyserTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        analyser.Initialise(&db);
        Err::Clear();
    }

    // The rule identifiers the analyser queues for a new message in the Inbox ("" when none), read
    // from the store as the scan reads it.
    QString analyse(const QString& subject, const QString& from, const QString& to, const QString& body = {},
                    bool includeDisabled = false)
    {
        const QString id = profile.addMail(profile.inbox(), subject, from, to, body)->EntryID();
        return analyse(profile.ns()->GetItemFromID(id), includeDisabled);
    }

    QString analyse(const ItemPtr& item, bool includeDisabled = false)
    {
        clsQueue queue;
        analyser.AnalyseMessage(item, &queue, includeDisabled);
        EXPECT_FALSE(Err::Failed());
        return queue.QueuedRuleIDs(item->EntryID());
    }

    static QString ids(std::initializer_list<int32_t> list)
    {
        QStringList parts;
        for (int32_t id : list)
            parts << QString::number(id);
        return parts.join(QLatin1Char(','));
    }

    clsMessageAnalyser analyser;
    const QString me = QStringLiteral("Test User <user@example.com>");
};

TEST_F(MessageAnalyserTest, SelectsBySenderAddressDomainOrAnySender)
{
    const int32_t exact = addRule({.from = "ann@shop.com"});
    const int32_t domain = addRule({.from = "@shop.com"});
    const int32_t any = addRule({});
    const int32_t other = addRule({.from = "bob@other.com"});
    const int32_t bare = addRule({.from = "postmaster"});
    Q_UNUSED(other);

    struct Case
    {
        const char* from;
        QString expected;
    } cases[] = {
        {"Ann <Ann@Shop.COM>", ids({exact, domain, any})},  // the database compares without case
        {"Cy <cy@shop.com>", ids({domain, any})},
        {"Zed <zed@else.org>", ids({any})},
        {"postmaster", ids({any, bare})},  // no at sign: no domain part, so only '' and the address
    };
    for (const Case& c : cases)
        EXPECT_EQ(analyse(QStringLiteral("Hello"), QString::fromLatin1(c.from), me), c.expected) << c.from;
}

TEST_F(MessageAnalyserTest, SelectsByRecipientAddressOrDomain)
{
    const int32_t team = addRule({.to = "team@work.net"});
    const int32_t work = addRule({.to = "@work.net"});
    const int32_t anyone = addRule({});

    EXPECT_EQ(analyse("a", "S <s@x.org>", "Team <TEAM@work.net>; " + me), ids({team, work, anyone}));
    EXPECT_EQ(analyse("b", "S <s@x.org>", "Boss <boss@work.net>"), ids({work, anyone}));
    EXPECT_EQ(analyse("c", "S <s@x.org>", me), ids({anyone}));
    // A message without recipients selects only rules for any recipient.
    EXPECT_EQ(analyse("d", "S <s@x.org>", QString()), ids({anyone}));
}

TEST_F(MessageAnalyserTest, DirectionFollowsTheUsersOwnAddressExactly)
{
    const int32_t incoming = addRule({.incoming = true});
    const int32_t outgoing = addRule({.incoming = false});
    EXPECT_EQ(analyser.MyAddresses(), QStringList{"user@example.com"});

    EXPECT_EQ(analyse("sent", me, "Ann <ann@shop.com>"), ids({outgoing}));
    EXPECT_EQ(analyse("received", "Ann <ann@shop.com>", me), ids({incoming}));
    // The own-address set compares with regard to case.
    EXPECT_EQ(analyse("other case", "Test User <USER@example.com>", "Ann <ann@shop.com>"), ids({incoming}));
}

TEST_F(MessageAnalyserTest, SubjectAndBodyAreContainedWithoutRegardToCase)
{
    const int32_t invoice = addRule({.subject = "invoice"});
    const int32_t paid = addRule({.body = "paid"});
    const int32_t both = addRule({.subject = "invoice", .body = "overdue"});
    EXPECT_EQ(analyse("re: INVOICE 12", "S <s@x.org>", me, "anything"), ids({invoice}));
    EXPECT_EQ(analyse("Your bill", "S <s@x.org>", me, "It is PAID now."), ids({paid}));
    EXPECT_EQ(analyse("Invoice", "S <s@x.org>", me, "Payment OVERDUE"), ids({invoice, both}));
}

TEST_F(MessageAnalyserTest, StopsAtTheFirstMatchedRuleThatStopsProcessing)
{
    const int32_t first = addRule({.subject = "alpha", .stop = true, .priority = 1});
    const int32_t second = addRule({.priority = 2});
    const int32_t third = addRule({.subject = "alpha", .priority = 3});

    EXPECT_EQ(analyse("alpha", "S <s@x.org>", me), ids({first}));
    // A rule that does not match its content never stops the walk.
    EXPECT_EQ(analyse("beta", "S <s@x.org>", me), ids({second}));
    Q_UNUSED(third);
}

// Rules for any sender and any recipient are kept in memory and merged with the rules the
// database finds by address: the order stays the priority order across both, and every change to
// the rules (new, changed, disabled, deleted, also through another connection) is seen by the
// next message.
TEST_F(MessageAnalyserTest, RulesForAnyAddressFollowEveryChangeAndKeepThePriorityOrder)
{
    // Rules with the same content would be one rule: the words keep them apart.
    const QString kWords = QStringLiteral("alpha beta gamma delta");
    const int32_t anyFirst = addRule({.subject = "alpha", .priority = 1});
    const int32_t bySender = addRule({.from = "s@x.org", .priority = 2});
    const int32_t anyThird = addRule({.subject = "beta", .priority = 3});
    const int32_t byRecipient = addRule({.to = "user@example.com", .priority = 4});
    const int32_t byDomainBoth = addRule({.from = "@x.org", .to = "@example.com", .priority = 5});
    const int32_t anySent = addRule({.subject = "delta", .incoming = false, .priority = 6});
    EXPECT_EQ(analyse(kWords, "S <s@x.org>", me), ids({anyFirst, bySender, anyThird, byRecipient, byDomainBoth}));
    EXPECT_EQ(analyse(kWords, "T <t@y.org>", "Other <o@else.net>"), ids({anyFirst, anyThird}));
    Q_UNUSED(anySent);

    // A new rule for any address, placed between the others.
    const int32_t anyNew = addRule({.subject = "gamma", .priority = 0});
    db.RunCommand(QStringLiteral("UPDATE Rules SET Priority=? WHERE ID=?"), {QVariant(2), QVariant(anyNew)});
    db.RunCommand(QStringLiteral("UPDATE Rules SET Priority=? WHERE ID=?"), {QVariant(7), QVariant(bySender)});
    EXPECT_EQ(analyse(kWords, "S <s@x.org>", me),
              ids({anyFirst, anyNew, anyThird, byRecipient, byDomainBoth, bySender}));

    // Changed through a record set: the first one now stops processing.
    if (Jet::RecordsetPtr rs = db.GetRS(QStringLiteral("SELECT * FROM Rules WHERE ID=?"), {QVariant(anyFirst)})) {
        rs->SetValue(QStringLiteral("StopProcessing"), true);
        rs->Update();
    }
    EXPECT_EQ(analyse(kWords, "S <s@x.org>", me), ids({anyFirst}));

    // Disabled, deleted, and changed through another connection to the file.
    db.RunCommand(QStringLiteral("UPDATE Rules SET Enabled=FALSE WHERE ID=?"), {QVariant(anyFirst)});
    EXPECT_TRUE(db.DeleteRule(anyThird));
    {
        classRulesDatabase other;
        other.OpenDatabase(db.DatabaseFile());
        other.RunCommand(QStringLiteral("UPDATE Rules SET SubjectContains='never' WHERE ID=?"), {QVariant(anyNew)});
        other.CloseDatabase();
    }
    EXPECT_EQ(analyse(kWords, "S <s@x.org>", me), ids({byRecipient, byDomainBoth, bySender}));
    EXPECT_EQ(analyse(kWords, "S <s@x.org>", me, {}, true), ids({anyFirst}));
}

// Rules for any sender and one recipient come from memory too: they are chosen by any of the
// message's recipients or their domains, without regard to case.
TEST_F(MessageAnalyserTest, RulesForAnySenderAndOneRecipientMatchAsTheDatabaseCompares)
{
    const int32_t ann = addRule({.to = "Ann@Shop.com", .priority = 1});
    const int32_t shop = addRule({.to = "@shop.COM", .priority = 2});
    const struct
    {
        const char* to;
        QString expected;
    } cases[] = {
        {"Ann <ann@shop.com>", ids({ann, shop})},
        {"Other <o@else.net>; ANN <ANN@SHOP.COM>", ids({ann, shop})},
        {"Bob <bob@shop.com>", ids({shop})},
        {"Other <o@else.net>", QString()},
        {"Ann <ann@shop.com.au>", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyse("any", "S <s@x.org>", c.to), c.expected) << c.to;
}

TEST_F(MessageAnalyserTest, DisabledRulesOnlyWhenAskedFor)
{
    const int32_t enabled = addRule({.priority = 1});
    const int32_t disabled = addRule({.from = "@x.org", .enabled = false, .priority = 2});

    EXPECT_EQ(analyse("a", "S <s@x.org>", me), ids({enabled}));
    EXPECT_EQ(analyse("b", "S <s@x.org>", me, {}, true), ids({enabled, disabled}));
    analyser.setIncludeDisabledRules(true);
    EXPECT_EQ(analyse("c", "S <s@x.org>", me), ids({enabled, disabled}));
}

TEST_F(MessageAnalyserTest, RunRulesDirectionOptionsAreHonoured)
{
    const int32_t incoming = addRule({.incoming = true});
    const int32_t outgoing = addRule({.incoming = false});

    analyser.setCheckIncoming(false);
    EXPECT_EQ(analyse("in", "S <s@x.org>", me), QString());
    EXPECT_EQ(linesWith("MessageAnalyser->AnalyseMessage: incoming rules not checked").size(), 1);
    EXPECT_EQ(analyse("out", me, "S <s@x.org>"), ids({outgoing}));

    analyser.setCheckIncoming(true);
    analyser.setCheckOutgoing(false);
    EXPECT_EQ(analyse("in", "S <s@x.org>", me), ids({incoming}));
    EXPECT_EQ(analyse("out", me, "S <s@x.org>"), QString());
}

TEST_F(MessageAnalyserTest, RulesAlreadyRecordedOnTheItemAreDropped)
{
    for (int32_t id : {1, 2, 3, 7, 12})
        addRuleWithID(id, {}, id == 7 ? QStringLiteral("never") : QStringLiteral("match"));

    const ItemPtr item = profile.addMail(profile.inbox(), "match", "S <s@x.org>", me);
    setProcessedText(item, " 3  7 ");
    EXPECT_EQ(analyse(item), ids({1, 2, 12}));

    // "12" recorded does not stand for 1 or 2.
    const ItemPtr other = profile.addMail(profile.inbox(), "match", "S <s@x.org>", me);
    setProcessedText(other, " 12 ");
    EXPECT_EQ(analyse(other), ids({1, 2, 3}));

    analyser.setReapplyRules(true);
    EXPECT_EQ(analyse(item), ids({1, 2, 3, 12}));
    analyser.setReapplyRules(false);

    const ItemPtr done = profile.addMail(profile.inbox(), "match", "S <s@x.org>", me);
    setProcessedText(done, " 1  2  3  12 ");
    EXPECT_EQ(analyse(done), QString());
    EXPECT_TRUE(analyser.TimingText().contains("No rule matched"));
}

TEST_F(MessageAnalyserTest, OnlyMailItemsAreAnalysed)
{
    addRule({});
    TestProfile::Mail report;
    report.subject = "Undeliverable";
    report.messageClass = "REPORT.IPM.Note.NDR";
    const ItemPtr item = profile.addMail(profile.inbox(), report);
    EXPECT_EQ(analyse(item), QString());
    EXPECT_EQ(linesWith("MessageAnalyser->AnalyseMessage: item not a message (ReportItem), exiting").size(), 1);

    clsMessageAnalyser noDatabase;
    clsQueue queue;
    noDatabase.AnalyseMessage(profile.addMail(profile.inbox(), "x"), &queue);
    EXPECT_EQ(queue.ItemCount(), 0);
    EXPECT_EQ(linesWith("MessageAnalyser->AnalyseMessage: no database, exiting").size(), 1);
}

TEST_F(MessageAnalyserTest, QuotesInAddressesAreTakenLiterally)
{
    const int32_t quoted = addRule({.from = "o'brien@x.org"});
    addRule({.from = "someone@else.org"});
    const qsizetype failures = linesWith("RulesDatabase->GetRS").size();
    EXPECT_EQ(analyse("Hi", "Pat <o'brien@x.org>", me), ids({quoted}));
    EXPECT_EQ(analyse("Hi", "Pat <x' OR ''='@x.org>", me), QString());
    EXPECT_EQ(linesWith("RulesDatabase->GetRS").size(), failures);
    // The addresses are bound; the logged statement still shows them as literals.
    EXPECT_EQ(linesWith("FromEmail IN ('', 'o''brien@x.org', '@x.org')").size(), 1);
    EXPECT_EQ(linesWith("FromEmail IN ('', 'x'' OR ''''=''@x.org', '@x.org')").size(), 1);
}

TEST_F(MessageAnalyserTest, TimingTextListsEveryStepSinceTheStart)
{
    addRule({});
    ticks = 0xFFFFFFF0u;  // the counter wraps during the analysis
    Win::SetTickCountSource([this] { return ticks += 10; });
    analyse("x", "S <s@x.org>", me);
    EXPECT_EQ(analyser.TimingText(),
              "Read message properties=0; Got sender=10; Got recipients=20; Got subject=30; Properties read=40; "
              "Built SQL query=50; Processed SQL=60; Retrieved already processed rules=70; "
              "Analysed processed rules=80; Sent to queue=90; Finished=100");
    EXPECT_EQ(linesWith("MessageAnalyser->AnalyseMessage: Read message properties=0;").size(), 1);
}

}  // namespace

namespace {

// New mail as it arrives: a message file delivered into the Inbox and a message the user sent,
// analysed and then acted on by the queue.
TEST_F(MessageAnalyserTest, DeliveredAndSentMailIsMatchedQueuedAndFiled)
{
    const Outlook::MAPIFolderPtr shop = profile.folder("Inbox\\Shop");
    const Outlook::MAPIFolderPtr clients = profile.folder("Sent Items\\Clients");
    rebuildCache();
    const int32_t incoming = addRule({.from = "@shop.com",
                                      .actions = {{.target = "\\\\Personal Folders\\Inbox\\Shop", .markRead = true}}});
    const int32_t outgoing = addRule({.to = "@client.org",
                                      .incoming = false,
                                      .actions = {{.target = "\\\\Personal Folders\\Sent Items\\Clients", .copy = true}}});

    const QString eml = home.path("order.eml");
    QFile file(eml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("From: Orders <orders@shop.com>\r\nTo: Test User <user@example.com>\r\nSubject: Your order 5521\r\n"
               "Date: Mon, 15 Jan 2007 10:00:00 +0000\r\nMessage-ID: <5521@shop.com>\r\n\r\nThank you.\r\n");
    file.close();
    ASSERT_EQ(profile.deliver(eml, profile.inbox()), 1);
    const ItemPtr received = profile.inbox()->Items()->Item(profile.inbox()->Items()->Count());

    const ItemPtr draft = profile.app()->CreateItem(Outlook::olMailItem);
    draft->SetSubject("Proposal");
    draft->SetTo("Ann <ann@client.org>");
    draft->Send();
    const ItemPtr sent = profile.sentItems()->Items()->Item(profile.sentItems()->Items()->Count());
    ASSERT_EQ(sent->Subject(), "Proposal");

    clsStatistics statistics;
    clsQueue queue;
    queue.Initialise(&db);
    queue.setStatistics(&statistics);
    analyser.AnalyseMessage(received, &queue);
    analyser.AnalyseMessage(sent, &queue);
    EXPECT_EQ(queue.QueuedRuleIDs(received->EntryID()), QString::number(incoming));
    EXPECT_EQ(queue.QueuedRuleIDs(sent->EntryID()), QString::number(outgoing));
    queue.Process(200);

    EXPECT_EQ(queue.ItemCount(), 0);
    EXPECT_EQ(TestProfile::subjects(shop), QStringList{"Your order 5521"});
    const ItemPtr filed = shop->Items()->Item(1);
    EXPECT_FALSE(filed->UnRead());
    EXPECT_EQ(processedText(filed), QStringLiteral(" %1 ").arg(incoming));
    EXPECT_EQ(TestProfile::subjects(clients), QStringList{"Proposal"});
    EXPECT_EQ(processedText(sent), QStringLiteral(" %1 ").arg(outgoing));
    EXPECT_EQ(statistics.EmailsProcessedCount(), 2);
    EXPECT_EQ(statistics.EmailsMatchedToRulesCount(), 2);

    // Analysed again (the background walk passes them again), neither is queued a second time.
    analyser.AnalyseMessage(filed, &queue);
    analyser.AnalyseMessage(sent, &queue);
    EXPECT_EQ(queue.ItemCount(), 0);
}

}  // namespace

namespace {

// The junk check of mail that no rule took, with a spam filter of the test's own and the
// program-wide statistics it counts in.
class JunkCheckTest : public MessageAnalyserTest
{
protected:
    void SetUp() override
    {
        MessageAnalyserTest::SetUp();
        gStatistics = std::make_unique<clsStatistics>();
        filter = std::make_unique<clsSpamFilter>(&db, home.path("data"));
        analyser.InitialiseSpamEngine(filter.get());
        analyser.setCheckJunk(true);
        Err::Clear();
    }
    void TearDown() override
    {
        gStatistics.reset();
        MessageAnalyserTest::TearDown();
    }

    // A new message scored 1 (a current bad mark), 0 (a good mark) or 0.5 (no mark; the filter
    // has too few trained messages to use its words).
    ItemPtr mail(const QString& mark, const QString& from = "Seller <seller@example.com>")
    {
        const ItemPtr item = profile.addMail(profile.inbox(), "Offer", from, me, "Buy now");
        if (!mark.isEmpty()) {
            item->UserProperties()->Add("Ost-SpamCorpus" + mark, Outlook::olNumber)->SetValue(1);
            item->Save();
        }
        return item;
    }

    int passed() const { return gStatistics->EmailsPassedThroughSpamFilterCount(); }
    int classed() const { return gStatistics->EmailsClassedAsSpamCount(); }

    std::unique_ptr<clsSpamFilter> filter;
};

TEST_F(JunkCheckTest, ScoreAgainstTheFiltersCurrentThresholds)
{
    const QString junk = ids({clsQueue::JunkRuleID});
    const QString suspect = ids({clsQueue::JunkSuspectRuleID});
    const struct
    {
        const char* name;
        const char* mark;
        double maxHam, minSpam;
        bool suspects;
        QString queued;
        int classedAsSpam;
    } cases[] = {
        {"bad mark", "Bad", 0.2, 0.8, false, junk, 1},
        {"good mark", "Good", 0.2, 0.8, true, "", 0},
        {"in the band", "", 0.2, 0.8, false, "", 0},
        {"in the band, suspects on", "", 0.2, 0.8, true, suspect, 0},
        {"at the ham threshold", "", 0.5, 0.8, true, "", 0},
        {"at the spam threshold", "", 0.2, 0.5, true, junk, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed on the shared filter between checks: each check reads them afresh.
        filter->MaximumHamScore = c.maxHam;
        filter->MinimumSpamScore = c.minSpam;
        filter->setUseJunkSuspectsFolder(c.suspects);
        const int passedBefore = passed();
        const int classedBefore = classed();
        EXPECT_EQ(analyse(mail(c.mark)), c.queued);
        EXPECT_EQ(passed() - passedBefore, 1);
        EXPECT_EQ(classed() - classedBefore, c.classedAsSpam);
    }
    EXPECT_EQ(linesWith("MessageAnalyser->CheckForSpam: spam probability = 0.5").size(), 4);
}

TEST_F(JunkCheckTest, BlockedSendersAreJunkWithoutAScore)
{
    ASSERT_EQ(db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('O''Brien@Example.com')"), 1);
    // Listed with other letter case, and holding a quote: blocked, not scored, not counted as
    // classed.
    EXPECT_EQ(analyse(mail("Good", "Pat <o'brien@example.com>")), ids({clsQueue::JunkRuleID}));
    EXPECT_EQ(passed(), 1);
    EXPECT_EQ(classed(), 0);
    EXPECT_TRUE(linesWith("spam probability").isEmpty());

    // With the junk list off, the score decides.
    db.SaveOptionBoolean("Filters", "Junk List", false);
    analyser.Initialise(&db);
    analyser.setCheckJunk(true);
    EXPECT_EQ(analyse(mail("Good", "Pat <o'brien@example.com>")), "");

    // Without the table every sender counts as not blocked and the score still decides.
    db.SaveOptionBoolean("Filters", "Junk List", true);
    analyser.Initialise(&db);
    analyser.setCheckJunk(true);
    ASSERT_EQ(db.RunCommand("DROP TABLE [Spam Senders]"), 0);
    Err::Clear();
    EXPECT_EQ(analyse(mail("Bad", "Pat <o'brien@example.com>")), ids({clsQueue::JunkRuleID}));
    EXPECT_EQ(classed(), 1);
}

TEST_F(JunkCheckTest, SwitchesAndMatchedRulesSkipTheCheck)
{
    // The check off: nothing queued, nothing counted.
    analyser.setCheckJunk(false);
    EXPECT_EQ(analyse(mail("Bad")), "");
    EXPECT_EQ(passed(), 0);

    // Junk list and heuristics off: passed through, logged, nothing queued.
    db.SaveOptionBoolean("Filters", "Junk List", false);
    db.SaveOptionBoolean("Filters", "Junk Heuristics", false);
    analyser.Initialise(&db);
    analyser.setCheckJunk(true);
    EXPECT_EQ(analyse(mail("Bad")), "");
    EXPECT_EQ(passed(), 1);
    EXPECT_EQ(linesWith("MessageAnalyser->CheckForSpam: heuristics disabled").size(), 1);

    // A message whose matching rule was applied to it before gets no junk check at all.
    db.SaveOptionBoolean("Filters", "Junk Heuristics", true);
    analyser.Initialise(&db);
    analyser.setCheckJunk(true);
    const int32_t rule = addRule({.subject = "Offer", .actions = {{.markRead = true}}});
    const ItemPtr done = mail("Bad");
    setProcessedText(done, QStringLiteral(" %1 ").arg(rule));
    EXPECT_EQ(analyse(done), "");
    EXPECT_EQ(passed(), 1);
}

}  // namespace
