// Auto-replies from templates, as the engine's rule actions send them.
#include <QDir>
#include <QFile>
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

    EngineFixture env;
};

TEST_F(AutoReplyTest, TheEngineMakesTheObjectsAndTheTemplateFolder)
{
    ASSERT_NE(gAutoReply, nullptr);
    ASSERT_NE(gOutlookUI, nullptr);
    EXPECT_TRUE(gOutlookUI->UICreated());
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
    EXPECT_EQ(env.log.lines().filter("SendAutoReply: ").size(), 2);
    EXPECT_EQ(gAutoReply->TemplateDescription(999), QString());
}

}  // namespace
