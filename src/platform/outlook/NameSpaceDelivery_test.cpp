// Mail delivered into a store in slices: its order, large mbox files and folders of files, and a
// delivery a failed write or a kill stopped, gone on with when the file is delivered again.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "platform/outlook/Item.h"
#include "testing/FileSizeLimit.h"
#include "testing/QtPrinters.h"
#include "testing/SelfProcess.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"
#include "NameSpaceFixture_test.h"

using namespace Outlook;
namespace {

// A delivery taken in the shortest slices puts one message in at each, in the file's order, each
// with its event; one of a file that is not there fails at its start, with nothing to deliver.
TEST_F(NameSpaceTest, ADeliveryInStepsPutsOneMessageInAtEachInOrder)
{
    TestProfile profile;
    const QString box = home.path("three.mbox");
    {
        QFile f(box);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const char* subject : {"first", "second", "third"})
            f.write(QByteArray("From a@example.com Thu Mar 15 11:00:00 2007\nFrom: a@example.com\nSubject: ") + subject
                    + "\nDate: Thu, 15 Mar 2007 11:00:00 +0000\n\nbody\n\n");
    }
    ItemsPtr items = profile.inbox()->Items();
    QSignalSpy added(items.get(), &Items::ItemAdd);
    const int32_t before = items->Count();
    const std::unique_ptr<MailDelivery> delivery = profile.ns()->StartDelivery(box);
    EXPECT_EQ(items->Count(), before) << "nothing is in before the first step";
    for (int step = 1; step <= 3; ++step) {
        ASSERT_FALSE(delivery->Done()) << step;
        delivery->DeliverFor(0);
        EXPECT_EQ(delivery->Delivered(), step);
        EXPECT_EQ(items->Count(), before + step);
        EXPECT_EQ(added.count(), step);
    }
    EXPECT_TRUE(delivery->Done());
    EXPECT_EQ(TestProfile::subjects(profile.inbox()).mid(before), QStringList({"first", "second", "third"}));
    EXPECT_EQ(items->Item(before + 1)->ReceivedTime(), QDateTime(QDate(2007, 3, 15), QTime(11, 0), Qt::UTC));
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();

    const std::unique_ptr<MailDelivery> missing = profile.ns()->StartDelivery(home.path("nothing-here.eml"));
    EXPECT_TRUE(Err::Failed());
    EXPECT_TRUE(missing->Done());
    EXPECT_EQ(missing->Delivered(), 0);
    Err::Clear();
}

// A large mbox is read a chunk at a time as its messages are delivered: every message goes in, in
// order, the ones split across two chunks and the last one (without a final line end) too.
TEST_F(NameSpaceTest, ADeliveryFromALargeMboxDeliversEveryMessageOfEveryChunk)
{
    TestProfile profile;
    const QString box = home.path("large.mbox");
    QStringList written;
    {
        QFile f(box);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (qint64 size = 0; size < 3 * 1024 * 1024;) {
            written << QStringLiteral("message %1").arg(written.size());
            const QByteArray message = "From a@example.com Thu Mar 15 11:00:00 2007\r\nFrom: a@example.com\r\nSubject: "
                                       + written.last().toLatin1() + "\r\n\r\n" + QByteArray(10000, 'b') + "\r\n\r\n";
            size += f.write(written.size() % 100 == 0 ? message.chopped(4) + "\r\n" : message);
        }
        written << QStringLiteral("last");
        f.write("From a@example.com Thu Mar 15 11:00:00 2007\r\nSubject: last\r\n\r\nno line end");
    }
    const int32_t before = profile.inbox()->Items()->Count();
    const std::unique_ptr<MailDelivery> delivery = profile.ns()->StartDelivery(box);
    EXPECT_EQ(profile.inbox()->Items()->Count(), before);
    TestProfile::deliverRest(*delivery);
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    EXPECT_EQ(delivery->Delivered(), written.size());
    EXPECT_EQ(TestProfile::subjects(profile.inbox()).mid(before), written);
}

// A delivery from a folder reads each file at the step that delivers its mail, not all of them at
// the start: a file changed after the start is delivered as it is then, one removed is passed over
// and named once the rest is in.
TEST_F(NameSpaceTest, ADeliveryFromAFolderReadsEachFileAtItsStep)
{
    TestProfile profile;
    const QString folder = home.path("drop");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [&](const QString& name, const QByteArray& subject) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("From: a@example.com\r\nSubject: " + subject + "\r\nDate: Thu, 15 Mar 2007 11:00:00 +0000\r\n\r\nbody\r\n");
    };
    for (const char* name : {"1.eml", "2.eml", "3.eml"})
        write(name, QByteArray("as at the start ") + name);
    const int32_t before = profile.inbox()->Items()->Count();
    const std::unique_ptr<MailDelivery> delivery = profile.ns()->StartDelivery(folder);
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    write("2.eml", "changed after the start");
    ASSERT_TRUE(QFile::remove(folder + "/3.eml"));
    TestProfile::deliverRest(*delivery);
    EXPECT_EQ(TestProfile::subjects(profile.inbox()).mid(before),
              QStringList({"as at the start 1.eml", "changed after the start"}));
    EXPECT_EQ(delivery->Delivered(), 2);
    EXPECT_TRUE(Err::Failed());
    EXPECT_TRUE(Err::Description().contains("3.eml")) << Err::Description().toStdString();
    Err::Clear();
}

// An mbox file of messages "M000" onwards.
void WriteNumberedMbox(const QString& path, int count)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < count; ++i)
        f.write(QStringLiteral("From a@example.com Thu Mar 15 11:00:00 2007\nFrom: a@example.com\nSubject: M%1\n"
                               "Date: Thu, 15 Mar 2007 11:00:00 +0000\n\nbody\n\n")
                    .arg(i, 3, 10, QChar(u'0'))
                    .toUtf8());
}

// The subjects of messages first to end - 1 of such a file.
QStringList Numbered(int first, int end)
{
    QStringList list;
    for (int i = first; i < end; ++i)
        list << QStringLiteral("M%1").arg(i, 3, 10, QChar(u'0'));
    return list;
}

// A delivery for a while stores its messages some dozens to a write. A write that fails (a full
// disk) stores none of its messages, counts none of them delivered and raises no event for them;
// it, or a message that cannot be stored, ends the delivery there, so that the store holds the
// file's first messages and the failure names the first left out. Delivered again, the file goes
// on from there; delivered again once it is all in, it is delivered anew.
TEST_F(NameSpaceTest, ADeliveryThatMeetsAFailedWriteStopsThereAndGoesOnWhenDeliveredAgain)
{
    const int kMessages = 600;
    const int kFirstOnes = 64;
    const QString box = home.path("many.mbox");
    ASSERT_NO_FATAL_FAILURE(WriteNumberedMbox(box, kMessages));
    const struct
    {
        const char* name;
        bool diskFull;  // else the first message of the write cannot be stored
    } cases[] = {{"a message refused", false}, {"a write meets a full disk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProfile profile;
        ItemsPtr items = profile.inbox()->Items();
        QSignalSpy added(items.get(), &Items::ItemAdd);
        const int32_t before = items->Count();
        const std::unique_ptr<MailDelivery> delivery = profile.ns()->StartDelivery(box);
        for (int i = 0; i < kFirstOnes; ++i)
            delivery->DeliverFor(0);
        {
            std::optional<FileSizeLimit> full;
            if (c.diskFull)
                full.emplace(4096);
            else
                profile.ns()->InjectFailure(FailOp::Save, Error::OperationFailed, QStringLiteral("refused"), 1);
            delivery->DeliverFor(60000);
        }
        EXPECT_TRUE(Err::Description().contains("message 65 of it and those after were not delivered"))
            << Err::Description().toStdString();
        Err::Clear();
        EXPECT_TRUE(delivery->Done());
        EXPECT_EQ(delivery->Delivered(), kFirstOnes);
        EXPECT_EQ(added.count(), kFirstOnes);
        EXPECT_EQ(TestProfile::subjects(profile.inbox()).mid(before), Numbered(0, kFirstOnes));

        EXPECT_EQ(profile.deliver(box), kMessages - kFirstOnes);
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
        EXPECT_EQ(TestProfile::subjects(profile.inbox()).mid(before), Numbered(0, kMessages));

        EXPECT_EQ(profile.deliver(box), kMessages);
        EXPECT_EQ(TestProfile::subjects(profile.inbox()).mid(before), Numbered(0, kMessages) + Numbered(0, kMessages));
        Err::Clear();
    }
}

// A delivery killed part way leaves the file's first messages in the store; delivered again, the
// file goes on after them.
TEST_F(NameSpaceTest, ADeliveryKilledPartWayGoesOnWhenTheFileIsDeliveredAgain)
{
    const QString box = home.path("many.mbox");
    ASSERT_NO_FATAL_FAILURE(WriteNumberedMbox(box, 600));
    const auto child = StartSelfTest("DeliveryChild.DISABLED_DeliverAHundredAndDie", {"DELIVERY_BOX=" + box});
    ASSERT_TRUE(child->waitForFinished(120000));
    ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << child->readAll().toStdString();

    TestProfile profile;
    const QRegularExpression numbered(QStringLiteral("^M\\d{3}$"));
    EXPECT_EQ(TestProfile::subjects(profile.inbox()).filter(numbered), Numbered(0, 100));
    EXPECT_EQ(profile.deliver(box), 500);
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    EXPECT_EQ(TestProfile::subjects(profile.inbox()).filter(numbered), Numbered(0, 600));
}

TEST(DeliveryChild, DISABLED_DeliverAHundredAndDie)
{
    ASSERT_TRUE(AdoptParentHome());
    TestProfile profile;
    const std::unique_ptr<MailDelivery> delivery = profile.ns()->StartDelivery(qEnvironmentVariable("DELIVERY_BOX"));
    for (int i = 0; i < 100; ++i)
        delivery->DeliverFor(0);
    ::raise(SIGKILL);
}

}  // namespace
