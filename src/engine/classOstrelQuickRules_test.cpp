// Quick rules made from a message, and the folder suggestions.
#include "engine/EngineTestSupport_test.h"
#include "store/clsFolderCache.h"

namespace {

// Checks the quick rules and folder suggestions against a test engine with its own mail profile,
// log and rules database. The tests build messages and folders in the profile, call the engine and
// then read the outcome back from the rules tables, the log or the folders. Tests that need folder
// look-ups create their folders first and then build the folder cache, since the engine searches
// the cache and not the profile.
class QuickRules : public ::testing::Test
{
protected:
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    classOstrel& engine() { return env.engine(); }

    QList<RULE> rules()
    {
        QList<RULE> all;
        // Ordering by ID gives the rules in the order they were stored, so the tests can tell the
        // two halves of a pair by position.
        if (Jet::RecordsetPtr rs = db().GetRS("SELECT * FROM Rules ORDER BY ID")) {
            for (; !rs->Eof(); rs->MoveNext())
                all << db().ReadRuleFromCurrentRecord(rs);
        }
        return all;
    }

    int count(const QString& sql)
    {
        Jet::RecordsetPtr rs = db().GetRS(sql);
        // A query that fails or returns no row gives -1, which cannot be mistaken for a count of
        // 0.
        return rs && !rs->Eof() ? rs->Value(0).toInt() : -1;
    }

    Outlook::ItemPtr mail(const Outlook::MAPIFolderPtr& folder, const QString& subject, const QString& from,
                          const QString& to = "Test User <user@example.com>")
    {
        return env.profile.addMail(folder, subject, from, to);
    }

    EngineFixture env;
};

TEST_F(QuickRules, ABasicRuleIsAPairForMailFromAndToTheAddress)
{
    engine().CreateBasicRule("Ann@Example.com", "\\\\Personal Folders\\Inbox\\Ann");
    const QList<RULE> made = rules();
    ASSERT_EQ(made.size(), 2);
    // One action row for each rule: the two rules do not share one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RuleActions"), 2);
    for (const RULE& r : made) {
        EXPECT_EQ(r.name, "Move messages from Ann@Example.com");
        EXPECT_EQ(r.Priority, 1);
        EXPECT_TRUE(r.StopProcessing);
        EXPECT_TRUE(r.enabled);
        EXPECT_EQ(r.GroupID, 0);
        ASSERT_EQ(r.action.ActionCount, 1);
        EXPECT_EQ(r.action.TargetFolder[0], "\\\\Personal Folders\\Inbox\\Ann");
        EXPECT_FALSE(r.action.Copy[0]);
        EXPECT_FALSE(r.action.MarkAsRead[0]);
        EXPECT_TRUE(r.action.ChangeImportanceTo[0].isEmpty());
    }
    EXPECT_TRUE(made[0].IncomingRule);
    // The address is read back in lower case, while the name above keeps the spelling it was
    // given.
    EXPECT_EQ(made[0].fromEmail, "ann@example.com");
    EXPECT_TRUE(made[0].toEmail.isEmpty());
    EXPECT_FALSE(made[1].IncomingRule);
    EXPECT_EQ(made[1].toEmail, "ann@example.com");
    EXPECT_TRUE(made[1].fromEmail.isEmpty());

    // With the copy option both rules copy; the name still says "Move".
    db().SaveOptionBoolean("Quick File", "Create Copy Rule", true);
    engine().CreateBasicRule("bob@example.com", "\\\\Personal Folders\\Inbox\\Bob");
    // The list holds the first pair at 0 and 1, so the rules made with the option on are at 2 and
    // 3.
    const QList<RULE> more = rules();
    ASSERT_EQ(more.size(), 4);
    EXPECT_TRUE(more[2].action.Copy[0]);
    EXPECT_TRUE(more[3].action.Copy[0]);
    EXPECT_EQ(more[3].name, "Move messages from bob@example.com");
}

TEST_F(QuickRules, AnEmptyOrBlankAddressMakesNoRule)
{
    engine().CreateBasicRule("", "\\\\Personal Folders\\Inbox\\X");
    // Blanks alone are trimmed away and count as an empty address.
    engine().CreateBasicRule("   ", "\\\\Personal Folders\\Inbox\\X");
    // A received message whose sender cannot be found.
    const auto item = env.profile.addMail(env.profile.inbox(), "No sender", "");
    engine().CreateFileRule(item, "\\\\Personal Folders\\Inbox\\X", false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules"), 0);
    // Three calls, three lines: one each for the empty address, the blank one and the message
    // without a sender.
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Ostrel->CreateBasicRule: no address; no rule made").size(), 3);
    // Refusing an address is an expected outcome, so it must leave no error line in the log.
    EXPECT_TRUE(ErrorLines(env.log.lines()).isEmpty());
}

TEST_F(QuickRules, FileRulesAreMadeForTheRecipientsOfSentMailOrTheSenderOfReceivedMail)
{
    // Ann is listed twice in different case, so the four entries are three addresses.
    const auto sent = mail(env.profile.sentItems(), "Report", "Test User <user@example.com>",
                           "Ann <ann@example.com>; Bob <bob@example.com>; ANN <Ann@Example.com>; Cy <cy@example.org>");
    engine().CreateFileRule(sent, "\\\\Personal Folders\\Projects", true);
    // Three addresses times two rules; counting Ann twice would give 8.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules WHERE FromEmail='ann@example.com'"), 1);

    const auto received = mail(env.profile.inbox(), "Hello", "Dee <dee@example.net>");
    engine().CreateFileRule(received, "\\\\Personal Folders\\Dee", false);
    // The single sender adds one pair to the six rules already there.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules"), 8);
    // The half of the pair for outgoing mail carries the sender's address as recipient.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Rules WHERE ToEmail='dee@example.net' AND IncomingRule=FALSE"), 1);
}

TEST_F(QuickRules, AddRuleOpensTheDialogAndRunsTheRulesOnTheMessageInItsDirection)
{
    struct Call
    {
        QString from, to, subject, body;
        int16_t action;
        bool incoming;
    };
    QList<Call> calls;
    env.hooks->AddRuleFn = [&](classOstrel& ost, const QString& from, const QString& to, const QString& subject,
                                  const QString& body, int16_t action, bool incoming) {
        EXPECT_EQ(&ost, &engine());
        calls << Call{from, to, subject, body, action, incoming};
    };
    const auto inboxTarget = env.profile.folder("Inbox\\Filed");
    const auto sentTarget = env.profile.folder("Sent Items\\Filed");
    // One enabled rule for each direction with a target of its own, so the folder a message lands
    // in shows which direction it was run in. The third rule would match Bob's mail but is
    // disabled.
    AddTestRule(db(), {.from = "ann@example.com", .actions = {{.target = inboxTarget->FolderPath()}}});
    AddTestRule(db(), {.from = "user@example.com", .incoming = false, .actions = {{.target = sentTarget->FolderPath()}}});
    AddTestRule(db(), {.from = "bob@example.com", .enabled = false, .actions = {{.target = inboxTarget->FolderPath()}}});
    // Built after the target folders exist, so that the cache includes them.
    engine().ostFolderCache()->BuildFolderCache(env.profile.ns());

    const auto received = mail(env.profile.inbox(), "Hi", "Ann <ann@example.com>", "Me <me@example.com>; X <x@example.com>");
    // The action and the direction are passed on to the dialog unchanged.
    engine().AddRule(received, 2, true);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].from, "ann@example.com");
    EXPECT_EQ(calls[0].to, "me@example.com") << "the first recipient";
    EXPECT_TRUE(calls[0].subject.isEmpty());
    EXPECT_TRUE(calls[0].body.isEmpty());
    EXPECT_EQ(calls[0].action, 2);
    EXPECT_TRUE(calls[0].incoming);
    EXPECT_EQ(TestProfile::subjects(inboxTarget), QStringList{"Hi"}) << "run at once, as received mail";

    const auto sent = mail(env.profile.sentItems(), "Report", "Test User <user@example.com>", "Cy <cy@example.org>");
    // Called with the default arguments, which reach the dialog as action 0 and not incoming.
    engine().AddRule(sent);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].action, 0);
    EXPECT_FALSE(calls[1].incoming);
    EXPECT_EQ(TestProfile::subjects(sentTarget), QStringList{"Report"}) << "run as sent mail";

    const auto disabled = mail(env.profile.inbox(), "From Bob", "Bob <bob@example.com>");
    // The direction defaults to not incoming here as well, yet the message lies in the Inbox and
    // is run as received mail; Bob's rule is passed over because it is disabled.
    engine().AddRule(disabled);
    EXPECT_EQ(TestProfile::subjects(inboxTarget), QStringList{"Hi"}) << "disabled rules are not applied";
    EXPECT_TRUE(TestProfile::subjects(env.profile.inbox()).contains("From Bob"));
}

TEST_F(QuickRules, FolderSuggestionsTryTheDomainThenItsShorterFormsThenTheSubjectWords)
{
    env.profile.folder("Inbox\\Mail");
    env.profile.folder("Inbox\\Budget");
    env.profile.folder("Inbox\\Acme Corp");
    engine().ostFolderCache()->BuildFolderCache(env.profile.ns());

    // "mail.big.example" and "mail.big" name no folder; "mail" does.
    const auto a = mail(env.profile.inbox(), "Hello", "Ann <ann@mail.big.example>");
    // The search ends at the first form that finds a folder, so the subject is not needed here.
    EXPECT_EQ(engine().FindBestFolderMatch(a), "\\\\Personal Folders\\Inbox\\Mail");
    EXPECT_TRUE(env.log.lines().contains("Ostrel->FindBestFolderMatch: \\\\Personal Folders\\Inbox\\Mail"));

    // No part of the domain: the subject's words.
    const auto b = mail(env.profile.inbox(), "Q3 budget review", "Bob <bob@other.example>");
    // "other.example" and "other" find nothing; of the subject's words "Q3" finds nothing either,
    // and "budget" matches whatever its case.
    EXPECT_EQ(engine().FindBestFolderMatch(b), "\\\\Personal Folders\\Inbox\\Budget");

    const auto c = mail(env.profile.inbox(), "Nothing here", "Cy <cy@nowhere.example>");
    // "nowhere.example", "nowhere", "Nothing" and "here" all fail, and the suggestion is the empty
    // path, not a guess.
    EXPECT_EQ(engine().FindBestFolderMatch(c), "");
}

TEST_F(QuickRules, FolderSuggestionByFolderNamesScoresSenderOverSubjectAndKeepsTheFirstBest)
{
    env.profile.folder("Inbox\\ann");
    env.profile.folder("Inbox\\example");
    env.profile.folder("Inbox\\Budget");
    engine().ostFolderCache()->BuildFolderCache(env.profile.ns());

    // The cache promises no order, so the test reads it with the same query as the engine and
    // expects whichever of the two folders comes first.
    QStringList order;
    Jet::RecordsetPtr rs = engine().ostFolderCache()->GetRS("SELECT Name, Path FROM FolderCache");
    ASSERT_TRUE(rs);
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString name = rs->Value("Name").toString();
        if (name == "ann" || name == "example")
            order << rs->Value("Path").toString();
    }
    ASSERT_EQ(order.size(), 2);

    // Both names occur in the sender's address: the first in the cache's order wins.
    const auto a = mail(env.profile.inbox(), "Budget", "Ann <ann@example.com>");
    // "ann" and "example" score 2 each from the sender, and "Budget" scores 1 from the subject.
    EXPECT_EQ(engine().FindBestFolderMatchByFolder(a), order[0]);
    // The subject alone scores lower than the sender.
    const auto b = mail(env.profile.inbox(), "Notes for ann", "Zed <zed@budget.org>");
    // "Budget" scores 2 from the sender's domain and "ann" 1 from the subject.
    EXPECT_EQ(engine().FindBestFolderMatchByFolder(b), "\\\\Personal Folders\\Inbox\\Budget");
}

}  // namespace
