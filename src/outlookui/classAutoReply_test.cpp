// Auto-replies from templates, as the engine's rule actions send them.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include "engine/classOstrel.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/clsOutlookUI.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"
#include "testing/EngineFixture.h"
#include "platform/outlook/Application.h"
#include "platform/win/Clock.h"
#include "platform/win/TickCount.h"
#include "testing/QtPrinters.h"

namespace {

class AutoReplyTest : public ::testing::Test
{
protected:
    AutoReplyTest() : env(false)
    {
        // The objects made and used as the host wires them.
        env.hooks->CreateAutoReplyFn = [] { gAutoReply = std::make_unique<classAutoReply>(); };
        env.hooks->CreateOutlookUIFn = [] {
            gOutlookUI = std::make_unique<clsOutlookUI>();
            gOutlookUI->CreateUI();
        };
        env.actionHooks->SendAutoreplyFn = [](const Outlook::ItemPtr& message, int32_t templateID) {
            gAutoReply->SendAutoreply(message, templateID);
        };
        env.cleanups.push_back([] {
            gAutoReply.reset();
            gOutlookUI.reset();
        });
        env.Start();
    }

    Outlook::ItemPtr addTemplate(int32_t id, const QString& subject, const QString& body)
    {
        Outlook::ItemPtr t = gAutoReply->TemplateFolder()->Items()->Add(Outlook::olMailItem);
        t->SetSubject(subject);
        t->SetBody(body);
        t->UserProperties()->Add(classAutoReply::kTemplateProperty, Outlook::olText)->SetValue(QString::number(id));
        t->Save();
        return t;
    }
    QStringList sent() { return TestProfile::subjects(env.profile.sentItems()); }

    // A message from sender whose header block holds the extra lines given.
    Outlook::ItemPtr mailFrom(const QString& sender, const QString& extraHeaders = {}, const QString& subject = "Hello")
    {
        TestProfile::Mail m;
        m.subject = subject;
        m.from = sender;
        m.headers = QStringLiteral("From: %1\r\nTo: user@example.com\r\nSubject: %2\r\n%3").arg(sender, subject, extraHeaders).toUtf8();
        return env.profile.addMail(env.profile.inbox(), m);
    }
    // The sent messages' files in the profile's outbox, oldest first.
    QStringList outboxFiles()
    {
        QDir outbox(QDir(Outlook::Application::ProfilesFolder()).filePath("Test/outbox"));
        QStringList files;
        for (const QString& name : outbox.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
            QFile f(outbox.filePath(name));
            f.open(QIODevice::ReadOnly);
            files << QString::fromUtf8(f.readAll());
        }
        return files;
    }

    EngineFixture env;
};

TEST_F(AutoReplyTest, TheEngineMakesTheObjectsAndTheTemplateFolder)
{
    ASSERT_NE(gAutoReply, nullptr);
    ASSERT_NE(gOutlookUI, nullptr);
    ASSERT_NE(gAutoReply->TemplateFolder(), nullptr);
    EXPECT_EQ(gAutoReply->TemplateFolder()->Name(), "Autoreply Templates (Ostrel)");
    // Made beside the Inbox, in the default store's top folder, and found again at the next start.
    const QString path = gAutoReply->TemplateFolder()->FolderPath();
    env.Restart();
    EXPECT_EQ(gAutoReply->TemplateFolder()->FolderPath(), path);
}

TEST_F(AutoReplyTest, ARuleAnswersTheSenderFromItsTemplate)
{
    addTemplate(4711, "Out of office", "Dear <-[SenderName]->, about \"<-[ReceivedSubject]->\" (<-[SenderEmail]->): later.");
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@example.com";
    rule.action.ActionCount = 1;
    rule.action.AutoReply[0] = "4711";
    ASSERT_TRUE(env.engine().RulesDatabase()->AddUpdateRule(rule));
    Outlook::ItemPtr m = env.profile.addMail(env.profile.inbox(), "Meeting", "Ann Lee <ann@example.com>");
    EXPECT_TRUE(env.engine().ProcessIncomingItem(m));

    ASSERT_EQ(sent(), QStringList{"Out of office"});
    Outlook::ItemPtr reply = env.profile.sentItems()->Items()->Item(1);
    EXPECT_EQ(reply->Body(), "Dear Ann Lee, about \"Meeting\" (ann@example.com): later.");
    EXPECT_EQ(reply->Recipients()->Count(), 1);
    EXPECT_EQ(reply->Recipients()->Item(1)->Address(), "ann@example.com");
    EXPECT_FALSE(env.log.lines().filter("Autoreply sent successfully to ann@example.com").isEmpty());
    // The template itself stays.
    EXPECT_EQ(TestProfile::subjects(gAutoReply->TemplateFolder()), QStringList{"Out of office"});
}

TEST_F(AutoReplyTest, AnUnknownTemplateSendsNothing)
{
    Outlook::ItemPtr m = env.profile.addMail(env.profile.inbox(), "Meeting", "Ann Lee <ann@example.com>");
    gAutoReply->SendAutoreply(m, 999);
    EXPECT_TRUE(sent().isEmpty());
    // The reply could not be made, so nothing is sent and there is nothing to delete.
    EXPECT_EQ(env.log.lines().filter("SendAutoReply: ").size(), 1);
    EXPECT_EQ(gAutoReply->TemplateDescription(999), QString());
}

TEST_F(AutoReplyTest, AnswersAPersonOnceAndNeverAListOrAnAutomaticMessage)
{
    addTemplate(7, "Away", "I am away.");
    const struct
    {
        const char* sender;
        const char* headers;
        bool answered;
    } cases[] = {
        {"Ann Lee <ann@example.com>", "", true},
        {"bob@example.com", "Auto-Submitted: no\r\n", true},
        {"carl@example.com", "Auto-Submitted: auto-replied\r\n", false},
        {"dora@example.com", "Auto-Submitted: Auto-Generated (vacation)\r\n", false},
        {"emil@example.com", "Precedence: bulk\r\n", false},
        {"fay@example.com", "Precedence:  list\r\n", false},
        {"gus@example.com", "Precedence: junk\r\n", false},
        {"hal@example.com", "List-Id: <news.example.com>\r\n", false},
        {"ida@example.com", "list-unsubscribe:\r\n <mailto:leave@example.com>\r\n", false},
        {"jo@example.com", "Return-Path: <>\r\n", false},
        {"MAILER-DAEMON@example.com", "", false},
        {"postmaster@example.com", "", false},
        {"owner-news@example.com", "", false},
        {"news-request@example.com", "", false},
        {"Test User <USER@example.com>", "", false},
        {"not an address", "", false},
    };
    int expected = 0;
    for (const auto& c : cases) {
        Outlook::ItemPtr m = mailFrom(c.sender, c.headers);
        gAutoReply->SendAutoreply(m, 7);
        expected += c.answered ? 1 : 0;
        EXPECT_EQ(sent().size(), expected) << c.sender << " " << c.headers;
    }
    EXPECT_EQ(env.log.lines().filter("Autoreply not sent to ").size(), 14);

    // The same sender again, also after a restart: not answered within the period.
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 7);
    env.Restart();
    gAutoReply->SendAutoreply(mailFrom("Ann <ANN@example.com>"), 7);
    EXPECT_EQ(sent().size(), 2);
    EXPECT_FALSE(env.log.lines().filter("already answered from this template within 7 days").isEmpty());
    // Another template answers the same sender; after the period the first answers again.
    addTemplate(8, "Moved", "We moved.");
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 8);
    EXPECT_EQ(sent().size(), 3);
    const QDateTime later = QDateTime::currentDateTime().addDays(8);
    Win::SetClockSource([later] { return later; });
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 7);
    Win::ResetClockSource();
    EXPECT_EQ(sent().size(), 4);

    // Replies say they are automatic, and are no templates themselves.
    const QStringList files = outboxFiles();
    ASSERT_EQ(files.size(), 4);
    for (const QString& file : files)
        EXPECT_TRUE(file.contains("\r\nAuto-Submitted: auto-replied\r\n")) << file.toStdString();
    Outlook::ItemPtr reply = env.profile.sentItems()->Items()->Item(1);
    EXPECT_EQ(reply->UserProperties()->Find(classAutoReply::kTemplateProperty), nullptr);
    EXPECT_EQ(TestProfile::subjects(gAutoReply->TemplateFolder()), (QStringList{"Away", "Moved"}));
}

TEST_F(AutoReplyTest, FieldsAreFilledAndEscapedInHtml)
{
    Outlook::ItemPtr t = addTemplate(9, "Re", "");
    t->SetHTMLBody("<p>Dear &lt;-[SenderName]-&gt; about &lt;-[ReceivedSubject]-&gt;, <-[SenderName]-> "
                   "&lt;-[sendername]-&gt;</p>");
    t->Save();
    TestProfile::Mail m;
    m.subject = "Tom & Jerry <script>";
    m.from = "Eve \"E\" & Co <eve@example.com>";
    m.headers = "From: eve@example.com\r\n";
    gAutoReply->SendAutoreply(env.profile.addMail(env.profile.inbox(), m), 9);
    ASSERT_EQ(sent().size(), 1);
    const QString html = env.profile.sentItems()->Items()->Item(1)->HTMLBody();
    EXPECT_EQ(html, "<p>Dear Eve &quot;E&quot; &amp; Co about Tom &amp; Jerry &lt;script&gt;, Eve &quot;E&quot; &amp; Co "
                    "&lt;-[sendername]-&gt;</p>");
}

TEST_F(AutoReplyTest, DatesFollowTheLocale)
{
    const QLocale saved;
    const QDateTime when(QDate(2027, 3, 5), QTime(14, 7, 9));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(classAutoReply::DateNowText(when), "05.03.2027");
    EXPECT_EQ(classAutoReply::ReceivedTimeText(QDateTime(when.date(), QTime(0, 0))), QLocale().toString(when.date(), QLocale::ShortFormat));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(classAutoReply::DateNowText(when), "05/03/2027");
    EXPECT_EQ(classAutoReply::ReceivedTimeText(when), "05/03/2027 14:07:09");
    QLocale::setDefault(saved);
}

TEST_F(AutoReplyTest, NewTemplatesGetPositiveUnusedIdentifiersAndCanBeDeleted)
{
    // The tick counter past 2^31 and on an identifier in use.
    addTemplate(0x7FFFFFF0, "Taken", "");
    addTemplate(-5, "Old negative", "");
    Win::SetTickCountSource([] { return 0xFFFFFFF0u; });
    Outlook::ItemPtr made = gAutoReply->CreateTemplate();
    Win::ResetTickCountSource();
    ASSERT_NE(made, nullptr);
    const int32_t id = made->UserProperties()->Find(classAutoReply::kTemplateProperty)->Value().toString().toInt();
    EXPECT_EQ(id, 0x7FFFFFF1);
    EXPECT_TRUE(made->Parent()->IsSameAs(gAutoReply->TemplateFolder()));
    // Stored negative identifiers still match as they stand.
    EXPECT_EQ(gAutoReply->TemplateDescription(-5), "Old negative");
    gAutoReply->DeleteTemplate(-5);
    EXPECT_EQ(gAutoReply->Template(-5), nullptr);
    gAutoReply->DeleteTemplate(-5);
    EXPECT_FALSE(env.log.lines().filter("DeleteTemplate (-5): ").isEmpty());
}

TEST_F(AutoReplyTest, AReplyThatCannotBeSentIsDeleted)
{
    Outlook::ItemPtr t = addTemplate(11, "Away", "Gone.");
    t->Recipients()->Add("Nobody Known");  // never resolves
    t->Save();
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 11);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(TestProfile::subjects(gAutoReply->TemplateFolder()), QStringList{"Away"});
    EXPECT_FALSE(env.log.lines().filter("SendAutoReply: ").isEmpty());
    // Nothing was noted as sent: the sender is answered once the template is mended.
    t->Recipients()->Remove(1);
    t->Save();
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 11);
    EXPECT_EQ(sent(), QStringList{"Away"});
}

}  // namespace
