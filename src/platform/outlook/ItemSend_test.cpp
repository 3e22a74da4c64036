// Sending mail: the outbox file and the Sent Items copy, one message or nothing, and a send
// refused at its fault point.
#include <QDir>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Items.h"
#include "platform/win/Clock.h"
#include "testing/SelfProcess.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"
#include "ItemFixture_test.h"

using namespace Outlook;

namespace {

TEST_F(ItemTest, SendWritesTheOutboxFileAndKeepsTheItemInSentItems)
{
    Win::SetClockSource([] { return QDateTime(QDate(2007, 3, 15), QTime(9, 30)); });
    ItemPtr mail = profile->app()->CreateItem(olMailItem);
    mail->SetSubject("Minutes");
    mail->SetBody("See attached.");
    mail->Recipients()->Add("Ann Lee <ann@example.com>");
    mail->Recipients()->Add("bob@example.com")->SetType(olCC);
    mail->Attachments()->AddData("minutes.txt", "1. Opened");
    mail->Send();
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    expectGone(mail);

    ItemsPtr sent = profile->sentItems()->Items();
    ASSERT_EQ(sent->Count(), 1);
    ItemPtr stored = sent->Item(1);
    EXPECT_TRUE(stored->Sent());
    EXPECT_FALSE(stored->UnRead());
    EXPECT_EQ(stored->SenderEmailAddress(), "user@example.com");
    EXPECT_EQ(stored->SentOn(), QDateTime(QDate(2007, 3, 15), QTime(9, 30)));
    EXPECT_TRUE(stored->InternetHeaders().contains("Subject: Minutes"));

    const QString outbox = QDir(Application::ProfilesFolder()).filePath("Test/outbox");
    const QStringList files = QDir(outbox).entryList({"*.eml"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(outbox).filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ParsedMessage parsed = ParseMessage(file.readAll());
    EXPECT_EQ(parsed.subject, "Minutes");
    ASSERT_EQ(parsed.to.size(), 1);
    EXPECT_EQ(parsed.to.first().address, "ann@example.com");
    ASSERT_EQ(parsed.cc.size(), 1);
    EXPECT_EQ(parsed.cc.first().address, "bob@example.com");
    EXPECT_EQ(parsed.sender.address, "user@example.com");
    ASSERT_EQ(parsed.attachments.size(), 1);
    EXPECT_EQ(parsed.attachments.first().data, "1. Opened");
    EXPECT_EQ(parsed.messageId, stored->InternetMessageID());

    // Without a recipient, or with one that has no address, nothing is sent.
    for (const QString& recipient : {QString(), QStringLiteral("Just A Name")}) {
        Err::Clear();
        ItemPtr draft = profile->app()->CreateItem(olMailItem);
        if (!recipient.isEmpty())
            draft->Recipients()->Add(recipient);
        draft->Send();
        EXPECT_EQ(Err::Number(), Error::OperationFailed);
        EXPECT_EQ(draft->Subject(), QString());  // still usable
    }
    EXPECT_EQ(sent->Count(), 1);
    EXPECT_EQ(QDir(outbox).entryList({"*.eml"}, QDir::Files).size(), 1);
}

// A message is in the outbox only with its copy in Sent Items, and a message of a given identifier
// goes out once, however often it is sent and whether or not its file is still in the outbox.
TEST_F(ItemTest, ASendIsOneMessageInTheOutboxAndOneInSentItemsOrNothing)
{
    QDir outbox(QDir(Application::ProfilesFolder()).filePath("Test/outbox"));
    const auto outboxFiles = [&] { return QDir(outbox.path()).entryList({"*.eml"}, QDir::Files); };
    const auto sendReply = [&](const QString& id) {
        Err::Clear();
        ItemPtr mail = profile->app()->CreateItem(olMailItem);
        mail->SetSubject("Away");
        mail->Recipients()->Add("ann@example.com");
        mail->SetInternetHeader("Message-ID", id);
        mail->Send();
        return !Err::Failed();
    };

    // The store refuses the copy: nothing is sent, and the next try sends it.
    profile->ns()->InjectFailure(FailOp::Save, Error::OperationFailed, "The store could not be written");
    EXPECT_FALSE(sendReply("<reply.1@example.com>"));
    EXPECT_TRUE(outboxFiles().isEmpty());
    EXPECT_EQ(profile->sentItems()->Items()->Count(), 0);
    EXPECT_TRUE(sendReply("<reply.1@example.com>"));
    ASSERT_EQ(outboxFiles().size(), 1);

    // Sent again, after its file was taken from the outbox too: not written again.
    QFile::remove(outbox.filePath(outboxFiles().first()));
    EXPECT_TRUE(sendReply("<reply.1@example.com>"));
    EXPECT_TRUE(outboxFiles().isEmpty());
    EXPECT_EQ(TestProfile::subjects(profile->sentItems()), QStringList{"Away"});

    // The outbox cannot take the file once the copy is written: the send fails, and the next open
    // of the profile puts the message into the outbox.
    ASSERT_TRUE(outbox.removeRecursively());
    {
        QFile blocker(outbox.path());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(sendReply("<reply.2@example.com>"));
    EXPECT_EQ(Err::Number(), Err::PathFileAccessError);
    EXPECT_EQ(TestProfile::subjects(profile->sentItems()), (QStringList{"Away", "Away"}));
    profile.reset();
    ASSERT_TRUE(QFile::remove(outbox.path()));
    profile = std::make_unique<TestProfile>();
    ASSERT_EQ(outboxFiles().size(), 1);
    QFile file(outbox.filePath(outboxFiles().first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ParseMessage(file.readAll()).messageId, "<reply.2@example.com>");
    EXPECT_TRUE(sendReply("<reply.2@example.com>"));
    EXPECT_EQ(outboxFiles().size(), 1);
    EXPECT_EQ(profile->sentItems()->Items()->Count(), 2);
}

// A send whose fault point refuses it fails as a full disk would make the save into Sent Items
// fail: nothing is sent, and Send says what was not written. The fault point is read once a
// process, so the send runs in a child.
TEST_F(ItemTest, ASendRefusedAtItsFaultPointSendsNothing)
{
    profile.reset();
    const auto child = StartSelfTest("ItemSendChild.DISABLED_SendOne", {"OSTREL_FAULT_POINT=Item::Send:refuse"});
    ASSERT_TRUE(child->waitForFinished(60000));
    const QString output = QString::fromUtf8(child->readAll());
    ASSERT_EQ(child->exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("sent: 0 (The message could not be written into Sent Items (Personal Folders.pst: database or disk is full))"))
        << output.toStdString();
    profile = std::make_unique<TestProfile>();
    EXPECT_EQ(profile->sentItems()->Items()->Count(), 0);
    const QString outbox = QDir(Application::ProfilesFolder()).filePath("Test/outbox");
    EXPECT_EQ(QDir(outbox).entryList({"*.eml"}, QDir::Files).size(), 0);
}

TEST(ItemSendChild, DISABLED_SendOne)
{
    ASSERT_TRUE(AdoptParentHome());
    TestProfile profile;
    const ItemPtr mail = profile.app()->CreateItem(olMailItem);
    mail->SetSubject("Minutes");
    mail->Recipients()->Add("Ann Lee <ann@example.com>");
    Err::Clear();
    mail->Send();
    std::printf("sent: %d (%s)\n", Err::Failed() ? 0 : 1, qPrintable(Err::Description()));
    Err::Clear();
}

}  // namespace
