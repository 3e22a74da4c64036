// The watched folders' saved positions against a power cut: the rules database that keeps them
// syncs every commit, the stores do not, and no position may outlive the filing below it.
#include <gtest/gtest.h>

#include "core/modGlobals.h"
#include "core/modRuleRecords.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "platform/err/Err.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/store/Store.h"
#include "platform/win/TickCount.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "testing/FakeActionHooks.h"
#include "testing/FakePipelineHooks.h"
#include "testing/FakeRulesEngine.h"
#include "testing/LogCapture.h"
#include "testing/PowerCutVfs.h"
#include "testing/QtPrinters.h"
#include "testing/ScopedHooks.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

namespace {

const QString kFiled = QStringLiteral("\\\\Personal Folders\\Filed");
const QString kSection = QStringLiteral("Monitored Folders");

// One start of the client on the home: the profile, the rules database and its folder cache, and
// the pipeline watching the Inbox (or what the database says it watched), its position kept saved.
struct ClientStart
{
    explicit ClientStart(const TempHome& home, FakePipelineHooks& pipelineHooks)
        : m_pipelineHooks(pipelineHooks)
    {
        gOutlook = profile.application();
        EXPECT_TRUE(db.OpenDatabase(home.path(QStringLiteral("Rules.mdb")), true));
        folders.OpenDatabase(db.DatabaseFile());
        profile.folder(kFiled);
        folders.BuildFolderCache(profile.ns());
        pipelineHooks.engine = &engine;
        analyser.Initialise(&db);
        queue.Initialise(&db);
        queue.setStatistics(&stats);
        monitor.setQueue(&queue);
        monitor.setMessageAnalyser(&analyser);
        monitor.setStatistics(&stats);
        monitor.LoadState(&db, kSection);
        if (monitor.FolderCount() == 0)
            monitor.AddFolder(profile.inbox(), 5);
        monitor.KeepStateSaved(&db, kSection);
        Err::Clear();
    }
    ~ClientStart()
    {
        monitor.SaveState(&db, kSection);
        monitor.KeepStateSaved(nullptr, QString());
        m_pipelineHooks.engine = nullptr;
        gOutlook = nullptr;
        Err::Clear();
    }

    // Ticks of the mail timer, a few seconds apart, as the client runs them.
    void run(uint32_t& ticks, int count)
    {
        for (int i = 0; i < count; ++i) {
            ticks += 6'000;
            queue.Process(1'000);
            monitor.Timer();
        }
        Err::Clear();
    }

    TestProfile profile;
    classRulesDatabase db;
    clsFolderCache folders;
    FakeRulesEngine engine{&db, nullptr, &folders, true};
    clsStatistics stats;
    clsMessageAnalyser analyser;
    clsQueue queue;
    clsFolderMonitor monitor;

private:
    FakePipelineHooks& m_pipelineHooks;
};

class FolderMonitorPowerCutTest : public ::testing::Test
{
protected:
    void SetUp() override { Win::SetTickCountSource([this] { return ticks; }); }
    void TearDown() override { Win::ResetTickCountSource(); }

    TempHome home;
    PowerCutVfs vfs;
    LogCapture log{5};
    WiredFake<FakeActionHooks> actionHooks;
    WiredFake<FakePipelineHooks> pipelineHooks;
    uint32_t ticks = 1000;
};

// The rule filing mail whose subject holds "mail", stored; then forty messages arriving after the
// first look at the Inbox, every fourth of them "mail", and the store synced as if they had come
// long before. The subjects of those the rule files.
QStringList FortyMessagesArrive(ClientStart& client, uint32_t& ticks)
{
    RULE rule = NewEmptyRule();
    rule.name = QStringLiteral("file mail");
    rule.SubjectContains = QStringLiteral("mail");
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = kFiled;
    EXPECT_TRUE(client.db.AddUpdateRule(rule));
    client.run(ticks, 2);  // the first look at the Inbox takes what is there as seen
    QStringList filed;
    for (int i = 1; i <= 40; ++i) {
        const QString subject = QStringLiteral("%1 %2").arg(i % 4 == 0 ? "mail" : "note").arg(i, 2, 10, QChar('0'));
        client.profile.addMail(client.profile.inbox(), subject);
        if (i % 4 == 0)
            filed << subject;
    }
    EXPECT_TRUE(client.profile.ns()->SyncStores());
    return filed;
}

// The power goes once the position past the mail is saved: the store loses what it did not sync,
// the rules database keeps the position.
TEST_F(FolderMonitorPowerCutTest, MailFiledBeforeAPowerCutIsFiledAfterItThoughTheStoreLostItsUnsyncedWrites)
{
    QStringList filed;
    QString store;
    size_t powerGoes = 0;
    {
        ClientStart client(home, *pipelineHooks);
        store = client.profile.ns()->Stores()->Item(1)->FilePath();
        filed = FortyMessagesArrive(client, ticks);
        client.run(ticks, 6);
        ASSERT_EQ(TestProfile::subjects(client.profile.folder(kFiled)), filed) << "the filing did not run";
        powerGoes = vfs.steps();
    }
    vfs.cutAt(powerGoes, [&](const QString& file) { return file.startsWith(store); });

    ClientStart client(home, *pipelineHooks);
    client.run(ticks, 6);
    EXPECT_EQ(TestProfile::subjects(client.profile.inbox()).filter("mail"), QStringList());
    EXPECT_EQ(TestProfile::subjects(client.profile.folder(kFiled)), filed);
}

// The store's sync fails as the position past the filed mail is to be saved: the position is not
// saved, that is logged once, and the next start files every message once.
TEST_F(FolderMonitorPowerCutTest, APositionWhoseStoreCannotBeSyncedIsNotSaved)
{
    QStringList filed;
    {
        ClientStart client(home, *pipelineHooks);
        filed = FortyMessagesArrive(client, ticks);
        vfs.failSync(QStringLiteral("Personal Folders.pst-wal"), 1);
        client.run(ticks, 6);
        ASSERT_TRUE(vfs.syncFailedAt());
        EXPECT_EQ(log.lines().filter("the watched folders' positions were not saved").size(), 1);
    }
    ClientStart client(home, *pipelineHooks);
    client.run(ticks, 6);
    EXPECT_EQ(TestProfile::subjects(client.profile.inbox()).filter("mail"), QStringList());
    EXPECT_EQ(TestProfile::subjects(client.profile.folder(kFiled)), filed);
}

}  // namespace
