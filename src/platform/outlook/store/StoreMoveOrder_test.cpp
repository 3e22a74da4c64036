// The order in which held moves across stores reach the disk: the sources' notes, then the
// targets' copies, each synced, and only then the removals from the sources. Each case moves
// messages held for one write, reads whose log was synced when, and cuts the power right after:
// whatever the unsynced tails lose, every message is in exactly one store.
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/outlook/Items.h"
#include "testing/PowerCutVfs.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

const QStringList kStores{"Personal Folders", "Archive", "Second"};
constexpr int kEach = 3;  // messages a store starts with

QString MailFolder(const QString& store) { return QStringLiteral("\\\\%1\\Mail").arg(store); }
QString Subject(const QString& store, int i) { return QStringLiteral("%1 %2").arg(store).arg(i); }

void MakeHome()
{
    TestProfile profile;
    for (const QString& store : kStores) {
        if (store != kStores.first())
            profile.addStore(store);
        for (int i = 0; i < kEach; ++i)
            profile.addMail(profile.folder(MailFolder(store)), Subject(store, i));
    }
}

struct Move
{
    QString from, to;  // messages a store started with go from its folder into the other's
    QList<int> which = {0, 1, 2};
};

// The moves held and written together; what the write said when it failed.
QString MoveHeldTogether(TestProfile& profile, const std::vector<Move>& moves)
{
    profile.ns()->HoldWrites();
    for (const Move& move : moves) {
        const ItemsPtr items = profile.folder(MailFolder(move.from))->Items();
        QList<ItemPtr> moving;
        for (int i = 1; i <= items->Count(); ++i)
            for (const int which : move.which)
                if (items->Item(i)->Subject() == Subject(move.from, which))
                    moving << items->Item(i);
        for (const ItemPtr& item : moving) {
            Err::Attempt attempt;
            EXPECT_TRUE(item->Move(profile.folder(MailFolder(move.to)))) << qPrintable(attempt.Take().description);
        }
    }
    Err::Attempt write;
    return profile.ns()->WriteHeld() ? QString() : write.Take().description;
}

// The store of each synced log, a store's syncs in a row said once.
QStringList SyncedStores(const QStringList& files)
{
    QStringList stores;
    for (const QString& file : files) {
        QString store = QFileInfo(file).fileName();
        store.chop(QStringLiteral(".pst-wal").size());
        if (stores.isEmpty() || stores.last() != store)
            stores << store;
    }
    return stores;
}

// The subjects not found exactly once in the stores' folders, with their counts.
std::string NotInOnePlace()
{
    TestProfile profile;
    QMap<QString, int> counts;
    for (const QString& store : kStores)
        for (const QString& subject : TestProfile::subjects(profile.folder(MailFolder(store))))
            ++counts[subject];
    QStringList wrong;
    for (const QString& store : kStores)
        for (int i = 0; i < kEach; ++i)
            if (counts.value(Subject(store, i)) != 1)
                wrong << QStringLiteral("%1 x%2").arg(Subject(store, i)).arg(counts.value(Subject(store, i)));
    return wrong.join(", ").toStdString();
}

TEST(StoreMoveOrderTest, NotesThenCopiesThenRemovalsReachTheDiskAndAPowerCutAfterLeavesEachMessageOnce)
{
    const QString pf = kStores[0], archive = kStores[1], second = kStores[2];
    const struct
    {
        const char* what;
        std::vector<Move> moves;
        QStringList synced;
        const char* failSync = nullptr;  // the log whose sync of the copies fails
        const char* said = "";
    } cases[] = {
        {"one source", {{pf, archive}}, {pf, archive, pf}},
        {"two sources", {{pf, archive}, {second, archive}}, {pf, second, archive, pf, second}},
        // A store a held move goes out of once it took one in: the first batch is written
        // before the second move starts.
        {"a source that is also a target", {{pf, archive}, {archive, second}}, {pf, archive, pf, archive, second, archive}},
        // The messages whose copies the disk did not confirm stay in their source. The target's
        // log has one sync, of its header, before the failed one.
        {"two targets, the copies of one not confirmed",
         {{pf, archive, {0}}, {pf, second, {1, 2}}},
         {pf, archive, second, pf},
         "Second.pst-wal",
         "the disk did not confirm the write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        MakeHome();
        PowerCutVfs vfs;
        {
            TestProfile profile;
            for (const QString& store : kStores)
                profile.folder(MailFolder(store))->Items()->Count();
            if (c.failSync)
                vfs.failSync(c.failSync, 2);  // the first is of the log's header, inside the commit
            const size_t start = vfs.steps();
            const QString said = MoveHeldTogether(profile, c.moves);
            EXPECT_TRUE(said.contains(c.said)) << qPrintable(said);
            EXPECT_EQ(SyncedStores(vfs.syncedFiles(start)).join(", "), c.synced.join(", "));
            EXPECT_EQ(bool(vfs.syncFailedAt()), bool(c.failSync));
        }
        const size_t end = vfs.steps();
        {
            SCOPED_TRACE("every write kept");
            vfs.cutAt(end, [](const QString&) { return false; });
            EXPECT_EQ(NotInOnePlace(), "");
        }
        {
            SCOPED_TRACE("every unsynced write lost");
            vfs.cutAt(end, [](const QString&) { return true; });
            EXPECT_EQ(NotInOnePlace(), "");
        }
    }
}

}  // namespace
