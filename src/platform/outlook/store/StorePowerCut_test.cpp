// Moves into another store held in batches as the action queue holds them, cut by a power loss at
// every point where a file is synced and at points between: whatever each file kept of its
// unsynced writes, the next open leaves every message in exactly one store.
#include <QMap>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "testing/PowerCutVfs.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

constexpr int kMessages = 600;
constexpr int kMoved = 60;
constexpr int kHeldTogether = 16;  // moves held for one write, as the queue holds them

QString Subject(int i) { return QStringLiteral("Message %1").arg(i, 3, 10, QLatin1Char('0')); }
QString ArchiveFolder(int i) { return QStringLiteral("\\\\Archive\\X%1").arg(70 + i % 10); }

// How often each subject is found in the Inbox and the archive's folders.
QMap<QString, int> Counts(TestProfile& profile)
{
    QMap<QString, int> counts;
    QList<MAPIFolderPtr> folders{profile.inbox()};
    for (int i = 0; i < 10; ++i)
        folders << profile.folder(ArchiveFolder(i));
    for (const MAPIFolderPtr& folder : folders)
        for (const QString& subject : TestProfile::subjects(folder))
            ++counts[subject];
    return counts;
}

// The 600 messages in the Inbox and the archive's ten folders, as the moves' tests start from.
void MakeHome()
{
    TestProfile profile;
    profile.addStore("Archive");
    for (int i = 0; i < 10; ++i)
        profile.folder(ArchiveFolder(i));
    for (int i = 0; i < kMessages; ++i)
        profile.addMail(profile.inbox(), Subject(i));
}

// Every tenth message marked processed and moved into the archive, the moves held and written
// kHeldTogether at a time as the queue writes them; the failures of the writes, in order. The
// default store's file is source.
QStringList MoveATenthIntoTheArchive(QString& source)
{
    TestProfile profile;
    source = profile.ns()->Stores()->Item(1)->FilePath();
    QList<ItemPtr> moving;
    const ItemsPtr items = profile.inbox()->Items();
    for (int i = 1; i <= items->Count(); ++i)
        if (i % (kMessages / kMoved) == 0)
            moving << items->Item(i);
    QStringList failures;
    for (qsizetype i = 0; i < moving.size(); ++i) {
        if (i % kHeldTogether == 0)
            profile.ns()->HoldWrites();
        {
            Err::Attempt move;
            if (const UserPropertyPtr mark = moving[i]->UserProperties()->Add("OstProcessed", olText))
                mark->SetValue(" 1 ");
            moving[i]->Move(profile.folder(ArchiveFolder(int(i))));
        }
        if (i % kHeldTogether == kHeldTogether - 1 || i == moving.size() - 1) {
            Err::Attempt write;
            if (!profile.ns()->WriteHeld())
                failures << write.Take().description;
        }
    }
    return failures;
}

// The subjects not found exactly once in the Inbox and the archive, with their counts; empty
// when each is in one place.
std::string NotInOnePlace()
{
    TestProfile profile;
    const QMap<QString, int> counts = Counts(profile);
    QStringList wrong;
    for (int i = 0; i < kMessages; ++i)
        if (counts.value(Subject(i)) != 1)
            wrong << QStringLiteral("%1 x%2").arg(Subject(i)).arg(counts.value(Subject(i)));
    return wrong.join(", ").toStdString();
}

// The points from `from` to the run's end where a file was synced, and `between` points spread
// over the run: where a cut is tried.
std::vector<size_t> CutPoints(const PowerCutVfs& vfs, size_t runEnd, size_t between, size_t from = 0)
{
    std::vector<size_t> cuts = vfs.syncPoints();
    for (size_t i = 1; i <= between; ++i)
        cuts.push_back(runEnd * i / between);
    std::erase_if(cuts, [&](size_t cut) { return cut < from || cut > runEnd; });
    return cuts;
}

const struct Loss
{
    const char* what;
    bool sourceLoses, targetLoses;
} kLosses[] = {
    {"the target loses its unsynced tail", false, true},
    {"the source loses its unsynced tail", true, false},
    {"both lose their unsynced tails", true, true},
};

TEST(StorePowerCutTest, MovesIntoAnotherStoreLeaveEveryMessageInOneStoreAfterAPowerCut)
{
    TempHome home;
    MakeHome();
    PowerCutVfs vfs;
    QString source;
    ASSERT_EQ(MoveATenthIntoTheArchive(source), QStringList());
    const size_t runEnd = vfs.steps();
    for (const Loss& loss : kLosses)
        for (const size_t cut : CutPoints(vfs, runEnd, 40)) {
            SCOPED_TRACE(std::string(loss.what) + " at step " + std::to_string(cut) + " of " + std::to_string(runEnd));
            vfs.cutAt(cut, [&](const QString& file) {
                return file.startsWith(source) ? loss.sourceLoses : loss.targetLoses;
            });
            ASSERT_EQ(NotInOnePlace(), "");
        }
}

// A sync that fails, at each of the three synced steps of a batch of moves: the commit it ends
// stands, and whatever the disk kept of the writes since the last sync that was confirmed, the
// next open leaves every message in exactly one store. The first sync of a log is SQLite's own,
// of the log's header inside the first commit, which then fails; each batch then syncs the
// source's log (its notes), the target's (the copies) and the source's again (the removal).
TEST(StorePowerCutTest, ASyncThatFailsInABatchOfMovesLeavesEveryMessageInOneStore)
{
    const struct
    {
        const char* step;
        const char* file;
        int sync;
        const char* said;
    } failures[] = {
        {"the header of the source's log", "Personal Folders.pst-wal", 1, "disk I/O error"},
        {"the sources' notes of the first batch", "Personal Folders.pst-wal", 2, "the disk did not confirm the write"},
        {"the targets' copies of the first batch", "Archive.pst-wal", 2, "the disk did not confirm the write"},
        {"the removal from the source of the first batch", "Personal Folders.pst-wal", 3,
         "the disk did not confirm the write"},
        {"the removal from the source of the third batch", "Personal Folders.pst-wal", 7,
         "the disk did not confirm the write"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.step);
        TempHome home;
        MakeHome();
        PowerCutVfs vfs;
        vfs.failSync(failure.file, failure.sync);
        QString source;
        const QStringList said = MoveATenthIntoTheArchive(source);
        ASSERT_TRUE(vfs.syncFailedAt());
        ASSERT_FALSE(said.isEmpty()) << "the failed sync was not said";
        EXPECT_TRUE(said.first().contains(failure.said)) << qPrintable(said.first());
        const size_t runEnd = vfs.steps();
        {
            SCOPED_TRACE("every write kept");
            vfs.cutAt(runEnd, [](const QString&) { return false; });
            ASSERT_EQ(NotInOnePlace(), "");
        }
        for (const Loss& loss : kLosses)
            for (const size_t cut : CutPoints(vfs, runEnd, 20, *vfs.syncFailedAt())) {
                SCOPED_TRACE(std::string(loss.what) + " at step " + std::to_string(cut) + " of " + std::to_string(runEnd));
                vfs.cutAt(cut, [&](const QString& file) {
                    return file.startsWith(source) ? loss.sourceLoses : loss.targetLoses;
                });
                ASSERT_EQ(NotInOnePlace(), "");
            }
    }
}

}  // namespace
