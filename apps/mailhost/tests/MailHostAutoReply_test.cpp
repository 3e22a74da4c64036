// Auto-replies of the client run as a program: killed at any moment a reply is made, it sends each
// reply once, with its copy in Sent Items.
#include "MailHostFixture_test.h"

#include <functional>

#include "core/modRuleRecords.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"

using namespace mailhost_testing;

namespace {

class MailHostAutoReplyTest : public MailHostTest
{
protected:
    MailHostAutoReplyTest() { environment.insert("OSTREL_DNS_SERVER", QStringLiteral("127.0.0.1:%1").arg(dns.port())); }

    // The files of the profile's outbox, read whole and taken away, as a client that sends them does.
    QStringList takeOutbox() const
    {
        QStringList files;
        for (QDirIterator it(homeDir() + "/.local/share/OstrelMail/profiles/Outlook/outbox", QDir::Files); it.hasNext();) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                files << QString::fromUtf8(f.readAll());
            f.remove();
        }
        return files;
    }

    // A first run that makes the profile (own address user@example.com) and the template folder,
    // then the template "Away" and a rule that answers mail from @ext.example with it.
    void prepareAnAutoReplyRule()
    {
        const HostRun made = mailhost({"--headless", "--run", "0", "--address", "user@example.com"});
        ASSERT_EQ(made.exitCode, 0) << qPrintable(made.err);
        const int32_t templateId = 4242;
        {
            const Outlook::ApplicationPtr app = Outlook::Application::Open("Outlook", homeDir() + "/.local/share");
            ASSERT_TRUE(app);
            Outlook::MAPIFolderPtr folder;
            const Outlook::FoldersPtr top = app->GetNamespace("MAPI")->Folders()->Item("Personal Folders")->Folders();
            for (int32_t i = 1; i <= top->Count() && !folder; ++i)
                if (top->Item(i)->Name() == "Autoreply Templates (Ostrel)")
                    folder = top->Item(i);
            ASSERT_TRUE(folder) << "the add-in made no template folder";
            const Outlook::ItemPtr away = folder->Items()->Add(Outlook::olMailItem);
            away->SetSubject("Away");
            away->SetBody("I am away.");
            away->UserProperties()->Add("OstTemplateID", Outlook::olText)->SetValue(QString::number(templateId));
            away->Save();
        }
        addRule([&](RULE& rule) {
            rule.name = "Answer";
            rule.fromEmail = "@ext.example";
            rule.action.AutoReply[0] = QString::number(templateId);
        });
    }

    // An enabled rule of one action added to the home's rules database, filled in by fill.
    void addRule(const std::function<void(RULE&)>& fill)
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(homeDir() + "/.local/share/Ostrel/Outlook/Rules.mdb"));
        RULE rule = NewEmptyRule();
        rule.enabled = true;
        rule.action.ActionCount = 1;
        fill(rule);
        ASSERT_TRUE(db.AddUpdateRule(rule));
    }

    LoopbackDnsServer dns;
};

// Killed anywhere on the reply's road, with the outbox emptied before the restart as a client that
// sends its files does: each message is answered once, and each reply has its copy in Sent Items.
TEST_F(MailHostAutoReplyTest, AClientKilledWhileItAnswersSendsEachReplyOnceWithItsCopy)
{
    const int kMessages = 30;
    QByteArray mbox;
    for (int i = 0; i < kMessages; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\nMessage-ID: <m" + QByteArray::number(i) + "@ext.example>\r\n"
                + message(QString("writer%1@ext.example").arg(i), QString("Question %1").arg(i)) + "\n";
    // Before the third reply is written; after the second reply, before the message it answers
    // is saved; while the queue writes a batch of its saves.
    for (const char* faultPoint : {"Item::Send#3", "Item::Save#2", "Store::WriteBatch#2"}) {
        SCOPED_TRACE(faultPoint);
        QDir(homeDir()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(prepareAnAutoReplyRule());
        const QString box = writeFile("mail/box.mbox", mbox);

        environment.insert("OSTREL_FAULT_POINT", faultPoint);
        const HostRun cut = mailhost({"--headless", "--until-idle", "--deliver", box});
        environment.remove("OSTREL_FAULT_POINT");
        ASSERT_EQ(cut.exitCode, -1) << "the fault point was not reached\n" << qPrintable(cut.err);
        QStringList replies = takeOutbox();

        const HostRun again = mailhost({"--headless", "--until-idle", "--dump-json"});
        ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
        replies += takeOutbox();
        EXPECT_EQ(replies.size(), kMessages);
        EXPECT_EQ(Subjects(again, "Sent Items"), QStringList(kMessages, "Away"));
        QSet<QString> answered;
        static const QRegularExpression inReplyTo("\r\nIn-Reply-To: (<[^>]*>)\r\n");
        for (const QString& reply : replies)
            answered.insert(inReplyTo.match(reply).captured(1));
        EXPECT_EQ(answered.size(), kMessages);
        EXPECT_FALSE(answered.contains(QString()));
    }
}

// A reply the store refuses to write leaves its message for the next start, which answers it; the
// run says so as for mail it could not file.
TEST_F(MailHostAutoReplyTest, AReplyTheStoreRefusesIsSaidAndSentAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(prepareAnAutoReplyRule());
    const int kMessages = 30;
    QByteArray mbox;
    for (int i = 0; i < kMessages; ++i)
        mbox += "From x Mon Jan  1 10:00:00 2024\nMessage-ID: <m" + QByteArray::number(i) + "@ext.example>\r\n"
                + message(QString("writer%1@ext.example").arg(i), QString("Question %1").arg(i)) + "\n";
    const QString box = writeFile("mail/box.mbox", mbox);

    environment.insert("OSTREL_FAULT_POINT", "Item::Send#2:refuse");
    const HostRun refused = mailhost({"--headless", "--until-idle", "--deliver", box});
    environment.remove("OSTREL_FAULT_POINT");
    EXPECT_EQ(refused.exitCode, 3) << qPrintable(refused.err);
    EXPECT_TRUE(refused.err.contains(QRegularExpression("warning: the add-in Ostrel.Connect could not file 1 message\\(s\\): "
                                                        "the mail store refused the write \\(.+\\); they stay where they are "
                                                        "and are filed at the next start")))
        << qPrintable(refused.err);
    QStringList replies = takeOutbox();
    EXPECT_EQ(replies.size(), kMessages - 1);

    const HostRun again = mailhost({"--headless", "--until-idle", "--dump-json"});
    ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
    replies += takeOutbox();
    ASSERT_EQ(replies.size(), kMessages);
    EXPECT_TRUE(replies.last().contains("\r\nIn-Reply-To: <m1@ext.example>\r\n")) << qPrintable(replies.last());
    EXPECT_EQ(Subjects(again, "Sent Items"), QStringList(kMessages, "Away"));
}

// Two users whose rules forward mail to each other, each forward delivered to the other's home:
// the message goes once each way, then the user who forwarded it first sees it come back and says
// so in the log.
TEST_F(MailHostAutoReplyTest, TwoUsersWhoseRulesForwardToEachOtherForwardAMessageOnceEachWay)
{
    const auto makeHome = [&](const QString& name, const QString& address, const QString& forwardTo) {
        homeName = name;
        const HostRun made = mailhost({"--headless", "--run", "0", "--address", address});
        ASSERT_EQ(made.exitCode, 0) << qPrintable(made.err);
        addRule([&](RULE& rule) {
            rule.name = "Pass on";
            rule.SubjectContains = "loop";
            rule.action.ForwardTo[0] = forwardTo;
        });
    };
    ASSERT_NO_FATAL_FAILURE(makeHome("a", "user@example.com", "b@other.example"));
    ASSERT_NO_FATAL_FAILURE(makeHome("b", "b@other.example", "user@example.com"));

    QStringList arriving{QString::fromUtf8(message("someone@ext.example", "loop"))};
    QMap<QString, QStringList> forwarded;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        homeName = round % 2 == 0 ? "a" : "b";
        QStringList arguments{"--headless", "--until-idle"};
        for (int i = 0; i < arriving.size(); ++i)
            arguments << "--deliver" << writeFile(QStringLiteral("mail/%1-%2.eml").arg(round).arg(i), arriving[i].toUtf8());
        const HostRun run = mailhost(arguments);
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        arriving = takeOutbox();
        forwarded[homeName] += arriving;
    }
    ASSERT_EQ(forwarded["a"].size(), 1);
    ASSERT_EQ(forwarded["b"].size(), 1);
    for (const QString& forward : forwarded["a"] + forwarded["b"])
        EXPECT_TRUE(forward.contains("\r\nAuto-Submitted: auto-generated\r\n")) << qPrintable(forward);
    EXPECT_TRUE(forwarded["a"].first().contains("\r\nX-Loop: user@example.com\r\n")) << qPrintable(forwarded["a"].first());
    EXPECT_TRUE(forwarded["b"].first().contains("\r\nX-Loop: user@example.com, b@other.example\r\n"))
        << qPrintable(forwarded["b"].first());
    homeName = "a";
    EXPECT_EQ(logText("Outlook/Ostrel.log")
                  .count("ForwardMessage: not forwarded to b@other.example: the message was forwarded by user@example.com "
                         "before (X-Loop)"),
              1);
}

}  // namespace
