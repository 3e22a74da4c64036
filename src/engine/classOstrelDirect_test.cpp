// Covers DirectPath.cpp: its choice of rules.
// The direct path: which rules apply to a message.
#include <QRegularExpression>

#include "engine/EngineTestSupport_test.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/outlook/Item.h"

namespace {

// The tests compare rule IDs taken from the engine's log, so they see which rules were chosen, and
// in what order, without looking at what the actions did.
class DirectMatchTest : public ::testing::Test
{
protected:
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    classOstrel& engine() { return env.engine(); }

    // The identifiers of the rules matched by one call, from its log lines.
    QList<int32_t> matchedBy(const std::function<bool()>& call, bool* result = nullptr)
    {
        // The log file is deleted first, so that what is read afterwards comes from this call
        // alone. A test that looks at env.log.lines() later also sees just the lines written since
        // the last matchedBy.
        QFile::remove(env.log.log().FullFilename());
        const bool r = call();
        if (result)
            *result = r;
        QList<int32_t> ids;
        static const QRegularExpression matched(QStringLiteral("^Ostrel->ProcessItem: Matched rule (\\d+)$"));
        for (const QString& line : env.log.lines()) {
            const auto m = matched.match(line);
            if (m.hasMatch())
                ids.append(m.captured(1).toInt());
        }
        return ids;
    }
    // The junk check is switched off, so the helper exercises the choice of rules and nothing
    // after it.
    QList<int32_t> incoming(const Outlook::ItemPtr& item, bool force = false, bool disabled = false)
    {
        return matchedBy([&] { return engine().ProcessIncomingItem(item, false, force, disabled); });
    }
    // The messages from mail() lie in the Inbox even here; the method called sets the direction,
    // not the folder.
    QList<int32_t> sent(const Outlook::ItemPtr& item)
    {
        return matchedBy([&] { return engine().ProcessSentItem(item); });
    }
    // Passing {} for from or to does not bring back the default: it hands over an empty string.
    // The tests below use this where the addresses do not matter, and then the rules without
    // address conditions are the ones that can match.
    Outlook::ItemPtr mail(const QString& subject, const QString& from = "Ann Lee <ann@example.com>",
                          const QString& to = "Test User <user@example.com>", const QString& body = {},
                          const QString& cc = {})
    {
        TestProfile::Mail m;
        m.subject = subject;
        m.from = from;
        m.to = to;
        m.body = body;
        m.cc = cc;
        return env.profile.addMail(env.profile.inbox(), m);
    }

    EngineFixture env;
};

TEST_F(DirectMatchTest, SenderRecipientAndDirectionSelectTheCandidates)
{
    const int32_t any = AddTestRule(db(), {});
    const int32_t exact = AddTestRule(db(), {.from = "ANN@example.com"});
    const int32_t domain = AddTestRule(db(), {.from = "@example.com"});
    AddTestRule(db(), {.from = "example.com"});  // a domain without "@" matches nothing
    AddTestRule(db(), {.from = "bob@example.com"});
    const int32_t toMe = AddTestRule(db(), {.to = "user@example.com"});
    const int32_t toOtherDomain = AddTestRule(db(), {.to = "@example.org"});
    const int32_t outgoing = AddTestRule(db(), {.incoming = false});
    const int32_t outgoingTo = AddTestRule(db(), {.to = "carl@example.net", .incoming = false});

    // The rule for Ann in capitals matches because addresses are compared without regard to case.
    // Rules of equal priority are expected in the order they were added; the one for @example.org
    // and the two outgoing ones stay out.
    EXPECT_EQ(incoming(mail("Hello")), (QList<int32_t>{any, exact, domain, toMe}));
    // One recipient of several is enough, by address or by domain.
    EXPECT_EQ(incoming(mail("Hello", "Bob <bob@else.com>", "X <x@example.org>; Test User <user@example.com>")),
              (QList<int32_t>{any, toMe, toOtherDomain}));
    EXPECT_EQ(sent(mail("Report", "Test User <user@example.com>", "Carl <CARL@example.net>")),
              (QList<int32_t>{outgoing, outgoingTo}));
}

TEST_F(DirectMatchTest, SubjectAndBodyTextsIgnoreCase)
{
    const int32_t subject = AddTestRule(db(), {.subject = "INVOICE"});
    const int32_t body = AddTestRule(db(), {.body = "Overdue"});
    // With both texts set, both have to be found, so this rule drops out of the second check,
    // where overdue stands in the subject and not in the body.
    const int32_t both = AddTestRule(db(), {.subject = "invoice", .body = "overdue"});

    EXPECT_EQ(incoming(mail("Your invoice for May", {}, {}, "Nothing is overdue.")),
              (QList<int32_t>{subject, body, both}));
    // The body text is sought in the body only.
    EXPECT_EQ(incoming(mail("Overdue invoice", {}, {}, "Please pay")), QList<int32_t>{subject});
}

TEST_F(DirectMatchTest, PriorityOrderAndStopProcessing)
{
    // The rule with priority 2 is added first, so the order in which the rules were added cannot
    // produce the expected result by chance.
    const int32_t second = AddTestRule(db(), {.priority = 2});
    const int32_t first = AddTestRule(db(), {.stop = true, .priority = 1});
    EXPECT_EQ(incoming(mail("A")), QList<int32_t>{first});

    // A stop flag on a rule that does not match stops nothing.
    db().RunCommand(QStringLiteral("UPDATE Rules SET SubjectContains='never' WHERE ID=%1").arg(first));
    EXPECT_EQ(incoming(mail("B")), QList<int32_t>{second});
}

TEST_F(DirectMatchTest, DisabledRulesOnlyWhenAsked)
{
    const int32_t off = AddTestRule(db(), {.enabled = false});
    EXPECT_TRUE(incoming(mail("A")).isEmpty());
    // A new message is needed, since the call above marked the other one although no rule matched.
    // The flags mean not forced, disabled rules included.
    EXPECT_EQ(incoming(mail("B"), false, true), QList<int32_t>{off});
}

TEST_F(DirectMatchTest, AddressesWithQuotesMakeValidQueries)
{
    // Either kind of quote could end a string literal if the address were pasted into the SQL;
    // ProcessItem binds it as a parameter instead.
    const int32_t apostrophe = AddTestRule(db(), {.from = "o'brien@example.com"});
    const int32_t doubleQuote = AddTestRule(db(), {.from = "\"odd\"@example.com"});
    EXPECT_EQ(incoming(mail("A", "Pat <o'brien@example.com>")), QList<int32_t>{apostrophe});
    EXPECT_EQ(incoming(mail("B", "<\"odd\"@example.com>")), QList<int32_t>{doubleQuote});
    EXPECT_TRUE(ErrorLines(env.log.lines()).isEmpty());
}

TEST_F(DirectMatchTest, ARecipientListedTwiceIsQueriedOnce)
{
    AddTestRule(db(), {.to = "zed@example.net"});
    const Outlook::ItemPtr m = mail("A", {}, "Amy <amy@example.com>; Zed <zed@example.net>", {}, "Amy <AMY@example.com>");
    EXPECT_EQ(incoming(m).size(), 1);
    const QStringList queries = LinesStartingWith(env.log.lines(), "Ostrel->ProcessItem: SELECT");
    ASSERT_EQ(queries.size(), 1);
    // The quotes in the search text make it match a complete value, so the domain entry for
    // @example.com is not counted.
    EXPECT_EQ(queries[0].count("'amy@example.com'", Qt::CaseInsensitive), 1) << queries[0].toStdString();
    EXPECT_TRUE(queries[0].contains("'zed@example.net'"));
}

TEST_F(DirectMatchTest, MessagesThatAreNotMailHaveNoSender)
{
    const int32_t any = AddTestRule(db(), {});
    AddTestRule(db(), {.from = "@example.com"});
    TestProfile::Mail report;
    report.subject = "Undeliverable";
    report.messageClass = "REPORT.IPM.Note.NDR";
    const Outlook::ItemPtr item = env.profile.addMail(env.profile.inbox(), report);
    // Stops the test if the profile did not make a report, as the expectations below rest on
    // FindSender refusing anything but a MailItem.
    ASSERT_EQ(item->TypeName(), "ReportItem");
    EXPECT_EQ(engine().FindSender(item), QString());
    EXPECT_EQ(incoming(item), QList<int32_t>{any});
}

TEST_F(DirectMatchTest, EveryMessageIsMarkedOnceAndSkippedAfterwards)
{
    const Outlook::ItemPtr m = mail("Nothing applies");
    bool matched = true;
    EXPECT_TRUE(matchedBy([&] { return engine().ProcessIncomingItem(m); }, &matched).isEmpty());
    EXPECT_FALSE(matched);
    EXPECT_TRUE(engine().AlreadyProcessed(m));
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Ostrel->ProcessItem: No incoming rules apply to ann@example.com")
                  .size(),
              1);
    // The mark was saved with the message.
    Outlook::ItemPtr reread = env.profile.ns()->GetItemFromID(m->EntryID());
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(engine().AlreadyProcessed(reread));

    // Added after the message was marked: an unforced call returns before it reaches this rule, a
    // forced one matches it.
    const int32_t any = AddTestRule(db(), {});
    EXPECT_TRUE(incoming(m).isEmpty());
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Ostrel->ProcessItem: already processed this item, skipping").size(), 1);
    EXPECT_EQ(incoming(m, true), QList<int32_t>{any});
    EXPECT_EQ(engine().EmailsProcessed(), 2);  // the skipped call processed nothing

    // A sent message that matches nothing gets the outgoing line.
    matchedBy([&] { return engine().ProcessSentItem(mail("Out")); });
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Ostrel->ProcessItem: No outgoing rules apply").size(), 1);
}

// No rule is needed: the flag is cleared before ProcessItem, which saves the message before it
// queries the rules. Reading the item again by its ID shows that the change was stored.
TEST_F(DirectMatchTest, ReadReceiptRequestsAreCleared)
{
    const Outlook::ItemPtr m = mail("Please confirm");
    m->SetReadReceiptRequested(true);
    m->Save();
    engine().ProcessIncomingItem(m);
    EXPECT_FALSE(env.profile.ns()->GetItemFromID(m->EntryID())->ReadReceiptRequested());
}

TEST_F(DirectMatchTest, RuleFailedNoticesAreKnownByTheSystemsOwnMark)
{
    // Without conditions it takes any incoming message, so an empty result for the notice below
    // has to come from the notice test.
    const int32_t any = AddTestRule(db(), {});

    // A sender's own "Rule failed " subject is processed like any other message.
    const Outlook::ItemPtr forged = mail("Rule failed - couldn't locate folder \"X\"");
    EXPECT_EQ(incoming(forged), QList<int32_t>{any});

    // The system's notice carries the mark and is left alone (and reported as handled).
    const Outlook::ItemPtr notice = mail("Rule failed - couldn't locate folder \"X\"");
    notice->UserProperties()->Add(classOstrel::kRuleFailedNoticeProperty, Outlook::olYesNo)->SetValue(true);
    notice->Save();
    bool result = false;
    // The junk check is asked for here, yet the notice returns true before the rules and the junk
    // check are reached. The result starts as false, so the true is the call's own, and the item
    // stays unmarked because ProcessItem never ran.
    EXPECT_TRUE(matchedBy([&] { return engine().ProcessIncomingItem(notice, true); }, &result).isEmpty());
    EXPECT_TRUE(result);
    EXPECT_FALSE(engine().AlreadyProcessed(notice));

    // The same words in other letter case are not a notice even with the mark.
    const Outlook::ItemPtr other = mail("rule failed - something");
    other->UserProperties()->Add(classOstrel::kRuleFailedNoticeProperty, Outlook::olYesNo)->SetValue(true);
    other->Save();
    EXPECT_EQ(incoming(other), QList<int32_t>{any});
}

TEST(RuleTextMatches, UnreadableTextsSatisfyNoCondition)
{
    struct Case
    {
        QString contains;
        std::optional<QString> text;
        bool matches;
    };
    const Case cases[] = {
        {"", std::nullopt, true},          // no condition
        {"", QString(), true},
        {"err", std::nullopt, false},      // the text could not be read
        {"ERR", QString("#ERR"), true},    // a real subject that holds the letters
        {"Invoice", QString("my invoice"), true},
        {"invoice", QString("my bill"), false},
        {"x", QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classOstrel::RuleTextMatches(c.contains, c.text), c.matches) << c.contains.toStdString();
}

TEST_F(DirectMatchTest, HugeAndMalformedMessagesAreMatchedSafely)
{
    const int32_t words = AddTestRule(db(), {.subject = "needle"});
    const int32_t any = AddTestRule(db(), {});
    // A huge subject and body.
    const QString huge = QString(200000, QLatin1Char('a')) + QStringLiteral(" needle");
    EXPECT_EQ(incoming(mail(huge, {}, {}, huge)), (QList<int32_t>{words, any}));
    // An empty subject, no sender address and a sender that is no address at all.
    EXPECT_EQ(incoming(mail({}, "", "")), QList<int32_t>{any});
    EXPECT_EQ(incoming(mail("x", "not an address <>")), QList<int32_t>{any});
    // This sender text holds quotes and SQL of its own. It has to act as a plain value that no
    // address rule matches, and the rules count at the end shows that the table survived.
    EXPECT_EQ(incoming(mail("x", "O'Brien'; DROP TABLE Rules; -- <x'y@example.com>")), QList<int32_t>{any});
    // Very many recipients: the recipient condition is still applied.
    const int32_t toLast = AddTestRule(db(), {.to = "last@example.net"});
    QStringList many;
    // Each recipient brings an address and a domain of its own. With Last that makes 1 + 2 x 601 =
    // 1203 values, far above the limit of 400, so ProcessItem compares recipients in code and not
    // in SQL.
    for (int i = 0; i < 600; ++i)
        many.append(QStringLiteral("R%1 <r%1@d%1.example.com>").arg(i));
    many.append("Last <last@example.net>");
    EXPECT_EQ(incoming(mail("x", {}, many.join("; "))), (QList<int32_t>{any, toLast}));
    // The same path without Last, with 1201 values: the rule for that address has to drop out,
    // which shows that the recipient condition is really tested there.
    EXPECT_EQ(incoming(mail("y", {}, many.mid(0, 600).join("; "))), QList<int32_t>{any});
    EXPECT_TRUE(ErrorLines(env.log.lines()).isEmpty()) << ErrorLines(env.log.lines()).join('\n').toStdString();
    // The rules table is still there.
    EXPECT_GT(engine().InboxRulesCount(), 0);
}

}  // namespace

namespace {

// The direct path and the pipeline's analyser choose rules in one place: for the same rules and
// message both take the same rules in the same order.
TEST_F(DirectMatchTest, TheDirectPathAndTheAnalyserChooseTheSameRules)
{
    // Priority, stop flag and letter case, also beyond ASCII, all make a difference in this set.
    // For the first message the shop rule (priority 1) and the team rule (priority 2) match, and
    // the team rule's stop flag cuts off the invoice rule (priority 3).
    AddTestRule(db(), {.subject = "invoice", .priority = 3});
    AddTestRule(db(), {.from = "@shop.example", .priority = 1});
    AddTestRule(db(), {.from = "Ann@Example.com", .body = "ÄRGER", .priority = 2});
    AddTestRule(db(), {.to = "@team.example", .stop = true, .priority = 2});
    AddTestRule(db(), {.to = "boss@example.org", .subject = "report", .priority = 4});
    // This rule and the two after it must not be chosen by either side: one is disabled, one is
    // outgoing, and one has a stop flag but a subject text that no message holds.
    AddTestRule(db(), {.enabled = false, .priority = 1});
    AddTestRule(db(), {.incoming = false});
    AddTestRule(db(), {.subject = "never", .stop = true, .priority = 1});

    struct Message
    {
        QString subject, from, to, body;
    };
    // Worked through by hand, the second message takes Ann's rule alone; the third takes the team
    // rule, whose stop flag keeps out the report rule with priority 4; the fourth, without
    // addresses, takes the invoice rule.
    const Message messages[] = {
        {"Your Invoice", "Shop <sales@SHOP.example>", "Me <me@team.example>", ""},
        {"Nothing", "Ann <ann@example.com>", "Boss <boss@example.org>", "viel Ärger heute"},
        {"Monthly REPORT", "Bob <bob@else.net>", "Boss <BOSS@example.org>; Me <me@team.example>", ""},
        {"invoice report", "", "", ""},
    };
    for (const Message& m : messages) {
        const QList<int32_t> direct = incoming(mail(m.subject, m.from, m.to, m.body));
        QFile::remove(env.log.log().FullFilename());
        // The analyser gets a second, equal message, since the first one already carries the
        // direct path's mark.
        gMessageAnalyser->AnalyseMessage(mail(m.subject, m.from, m.to, m.body), nullptr);
        static const QRegularExpression matched(
            QStringLiteral("^MessageAnalyser->QueueRuleMatches: rule (\\d+) matched$"));
        QList<int32_t> analysed;
        for (const QString& line : env.log.lines()) {
            if (const auto found = matched.match(line); found.hasMatch())
                analysed.append(found.captured(1).toInt());
        }
        // Without this, two empty lists would compare as equal and the test would prove nothing.
        // The comparison after it covers the order as well as the IDs.
        EXPECT_FALSE(direct.isEmpty()) << m.subject.toStdString();
        EXPECT_EQ(direct, analysed) << m.subject.toStdString();
    }
}

}  // namespace
