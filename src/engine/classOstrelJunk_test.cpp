// The blocked-sender list and the direct junk check.
#include "engine/EngineTestSupport_test.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/frmBlockedSenders.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/jet/Recordset.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/TickCount.h"
#include "testing/DialogAnswerer.h"
#include "testing/UserInput.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

class BlockedSendersTest : public ::testing::Test
{
protected:
    classOstrel& engine() { return env.engine(); }
    QStringList listed()
    {
        QStringList out;
        if (Jet::RecordsetPtr rs = engine().RulesDatabase()->GetRS("SELECT EmailAddress FROM [Spam Senders] ORDER BY EmailAddress")) {
            for (; !rs->Eof(); rs->MoveNext())
                out.append(rs->Value(0).toString());
            rs->Close();
        }
        return out;
    }
    Outlook::ItemPtr mailFrom(const QString& from, const QString& subject = "Offer")
    {
        return env.profile.addMail(env.profile.inbox(), subject, from);
    }

    EngineFixture env;
};

TEST_F(BlockedSendersTest, AddressesAreKeptOnceAndFoundWhateverTheirCase)
{
    engine().AddJunkSenderEmail("Spam@Example.com");
    const int errorsBefore = ErrorLines(env.log.lines()).size();
    engine().AddJunkSenderEmail("spam@example.com");  // fails on the key; the gateway logs it
    EXPECT_EQ(ErrorLines(env.log.lines()).size(), errorsBefore + 1);
    EXPECT_EQ(listed(), QStringList{"Spam@Example.com"});
    EXPECT_TRUE(engine().IsJunkSender("spam@example.com"));
    EXPECT_TRUE(engine().IsJunkSender("SPAM@EXAMPLE.COM"));
    EXPECT_FALSE(engine().IsJunkSender("other@example.com"));
    engine().RemoveJunkSenderEmail("SPAM@example.com");
    EXPECT_TRUE(listed().isEmpty());
    engine().RemoveJunkSenderEmail("never@example.com");  // nothing to remove, nothing reported
}

TEST_F(BlockedSendersTest, QuotesAndSpacesAreKeptAsGiven)
{
    engine().AddJunkSenderEmail("o'brien@example.com");
    engine().AddJunkSenderEmail(" padded@example.com ");
    engine().AddJunkSenderEmail("x'); DELETE FROM Rules; --@example.com");
    EXPECT_TRUE(engine().IsJunkSender("o'brien@example.com"));
    EXPECT_TRUE(engine().IsJunkSender(" padded@example.com "));
    EXPECT_FALSE(engine().IsJunkSender("padded@example.com"));
    EXPECT_TRUE(engine().IsJunkSender("x'); DELETE FROM Rules; --@example.com"));
    engine().RemoveJunkSenderEmail("o'brien@example.com");
    EXPECT_FALSE(engine().IsJunkSender("o'brien@example.com"));
    EXPECT_EQ(listed().size(), 2);
}

TEST_F(BlockedSendersTest, SendersOfItems)
{
    Outlook::ItemPtr m = mailFrom("Spammer <spam@example.com>");
    EXPECT_FALSE(engine().IsJunkSenderMsg(m));
    engine().AddJunkSender(m);
    EXPECT_TRUE(engine().IsJunkSenderMsg(m));
    engine().RemoveJunkSender(m);
    EXPECT_FALSE(engine().IsJunkSenderMsg(m));

    // An item without a sender adds nothing and says so.
    TestProfile::Mail report;
    report.subject = "Undeliverable";
    report.messageClass = "REPORT.IPM.Note.NDR";
    Outlook::ItemPtr r = env.profile.addMail(env.profile.inbox(), report);
    engine().AddJunkSender(r);
    engine().RemoveJunkSender(r);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Couldn't determine the sender of the email.  Cannot add to Junk list.")
                  .size(),
              1);
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Ostrel->RemoveJunkSender: Couldn't determine the sender").size(), 1);
    EXPECT_FALSE(engine().IsJunkSenderMsg(r));
    EXPECT_FALSE(engine().IsJunkSender(""));
}

// An address typed into the blocked-senders window the engine opens blocks mail from exactly
// that sender, whatever characters a legal address holds.
TEST_F(BlockedSendersTest, AnAddressTypedInTheWindowBlocksItsSender)
{
    const QStringList typed{"\"john doe\"@qs.example", "*@star.example"};  // in the list's order
    DialogAnswerer boxes;
    boxes.dialog<frmBlockedSenders>([&](frmBlockedSenders& f) {
        for (const QString& address : typed) {
            ASSERT_TRUE(UserInput::Type(f.txtEmail, address));
            ASSERT_TRUE(UserInput::Click(f.cmdAdd));
        }
        ASSERT_TRUE(UserInput::Click(f.cmdClose));
    });
    engine().EditBlockedSenders();
    EXPECT_EQ(listed(), typed);
    EXPECT_TRUE(engine().IsJunkSenderMsg(mailFrom("Star <*@star.example>")));
    EXPECT_TRUE(engine().IsJunkSenderMsg(mailFrom("John <\"john doe\"@qs.example>")));
    EXPECT_FALSE(engine().IsJunkSenderMsg(mailFrom("Other <any@star.example>")));
    EXPECT_FALSE(engine().IsJunkSenderMsg(mailFrom("John <john.doe@qs.example>")));
}

TEST_F(BlockedSendersTest, WithoutTheTableEveryTestIsFalse)
{
    engine().RulesDatabase()->RunCommand("DROP TABLE [Spam Senders]");
    engine().AddJunkSenderEmail("spam@example.com");
    EXPECT_FALSE(engine().IsJunkSender("spam@example.com"));
    EXPECT_FALSE(ErrorLines(env.log.lines()).isEmpty());
}

TEST_F(BlockedSendersTest, TheJunkCheckMovesMailOfBlockedSenders)
{
    engine().AddJunkSenderEmail("spam@example.com");
    Outlook::ItemPtr m = mailFrom("Spammer <spam@example.com>");
    // Junk checking off: the sender is not looked at unless forced.
    EXPECT_FALSE(engine().ProcessJunk(m));
    EXPECT_FALSE(engine().ProcessIncomingItem(m, true));
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), QStringList{"Offer"});

    engine().setSpamEngineEnabled(true);
    Outlook::ItemPtr n = mailFrom("Spammer <spam@example.com>", "Offer 2");
    EXPECT_TRUE(engine().ProcessIncomingItem(n, true));
    EXPECT_EQ(TestProfile::subjects(env.profile.junk()), QStringList{"Offer 2"});
    EXPECT_EQ(LinesStartingWith(env.log.lines(),
                                "Ostrel->ProcessJunk: Junk sender (spam@example.com) mail moved to Junk E-mail")
                  .size(),
              1);

    // A matching rule takes the message first; other senders stay.
    AddTestRule(*engine().RulesDatabase(), {.subject = "newsletter"});
    EXPECT_TRUE(engine().ProcessIncomingItem(mailFrom("Spammer <spam@example.com>", "newsletter"), true));
    EXPECT_FALSE(engine().ProcessIncomingItem(mailFrom("Friend <friend@example.com>", "Hi"), true));
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), (QStringList{"Offer", "newsletter", "Hi"}));

    // The forced check runs even with junk checking off; the junk-list option switches it off.
    engine().setSpamEngineEnabled(false);
    EXPECT_TRUE(engine().ProcessJunk(m, true));
    engine().RulesDatabase()->SaveOptionBoolean("Filters", "Junk List", false);
    env.Restart();
    EXPECT_FALSE(engine().ProcessJunk(mailFrom("Spammer <spam@example.com>", "Offer 3"), true));
}

}  // namespace

namespace {

// New mail in the watched Inbox goes through the mail timer's ticks: the analyser's junk check
// queues the fixed rules and the queue files the mail.
class JunkCheckOfNewMailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Win::SetTickCountSource([this] { return now; });
        env.engine().setSpamEngineEnabled(true);  // reaches the running analyser at once
        clsSpamFilter& filter = *env.engine().SpamFilter();
        // Eleven good messages and ten bad ones, so the words count and balancing trains spam.
        for (int i = 0; i < 11; ++i)
            filter.AddGoodData(QStringLiteral("meeting agenda minutes project"));
        for (int i = 0; i < 10; ++i)
            filter.AddBadData(QStringLiteral("casino jackpot winner bonus"));
        filter.setBalanceMessageData(true);
        filter.SaveTokenDatabase();
        ProcessMailTimer();  // the first pulse finds where the Inbox stands
    }
    void TearDown() override { Win::ResetTickCountSource(); }

    // Ticks ten seconds apart until the Inbox holds only the mail that stays there.
    void ticks()
    {
        for (int tick = 0; tick < 6; ++tick) {
            now += 10000;
            ProcessMailTimer();
        }
    }

    // The message count stored in the bad body table.
    int storedBadCount()
    {
        int count = -1;
        if (Jet::RecordsetPtr rs = env.engine().RulesDatabase()->GetRS(
                "SELECT [Count] FROM Bad_Corpus WHERE Token='Bad Items Count'")) {
            if (!rs->Eof())
                count = rs->Value(0).toInt();
            rs->Close();
        }
        return count;
    }

    EngineFixture env;
    uint32_t now = 1000;
};

TEST_F(JunkCheckOfNewMailTest, SpamGoesToTheJunkFolderAndIsTrainedToBalance)
{
    env.profile.addMail(env.profile.inbox(), "You won", "Lucky <lucky@example.net>", "user@example.com",
                        "casino jackpot winner bonus");
    env.profile.addMail(env.profile.inbox(), "Minutes", "Ann <ann@example.com>", "user@example.com",
                        "meeting agenda minutes project");
    ticks();
    EXPECT_EQ(TestProfile::subjects(env.profile.junk()), QStringList{"You won"});
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), QStringList{"Minutes"});
    EXPECT_EQ(gStatistics->EmailsPassedThroughSpamFilterCount(), 2);
    EXPECT_EQ(gStatistics->EmailsClassedAsSpamCount(), 1);
    // The junk move trained the message as bad (good 11 > bad 10), and the queue slice saved it.
    const Outlook::ItemPtr moved = env.profile.junk()->Items()->Item(1);
    EXPECT_EQ(env.engine().SpamFilter()->MessageCorpusVersion(moved, "Bad"),
              env.engine().SpamFilter()->BadCorpusVersion());
    EXPECT_EQ(env.engine().SpamFilter()->BadCount(), 11);
    EXPECT_EQ(storedBadCount(), 11);
}

TEST_F(JunkCheckOfNewMailTest, ABandScoreGoesToJunkSuspectsOnlyWhenInUse)
{
    // Words the corpora do not know score 0.5, between the two thresholds.
    env.profile.addMail(env.profile.inbox(), "Unsure one", "Who <who@example.org>", "user@example.com", "zebra quartz");
    ticks();
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), QStringList{"Unsure one"});

    env.engine().setUseJunkSuspectsFolder(true);
    env.profile.addMail(env.profile.inbox(), "Unsure two", "Who <who@example.org>", "user@example.com", "zebra quartz");
    ticks();
    const Outlook::MAPIFolderPtr suspects = env.profile.inbox()->Folders()->Item(QStringLiteral("Junk Suspects"));
    ASSERT_TRUE(suspects);
    // The quiet pulses' walk of the whole Inbox checks the first one again, now with suspects on.
    EXPECT_EQ(TestProfile::subjects(suspects), (QStringList{"Unsure one", "Unsure two"}));
    EXPECT_EQ(gStatistics->EmailsClassedAsSpamCount(), 0);
    EXPECT_TRUE(TestProfile::subjects(env.profile.junk()).isEmpty());
    Err::Clear();
}

}  // namespace
