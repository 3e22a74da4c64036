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

TEST(StorePowerCutTest, MovesIntoAnotherStoreLeaveEveryMessageInOneStoreAfterAPowerCut)
{
    TempHome home;
    {
        TestProfile profile;
        profile.addStore("Archive");
        for (int i = 0; i < 10; ++i)
            profile.folder(ArchiveFolder(i));
        for (int i = 0; i < kMessages; ++i)
            profile.addMail(profile.inbox(), Subject(i));
    }
    PowerCutVfs vfs;
    size_t runEnd = 0;
    QString source;
    {
        TestProfile profile;
        QList<ItemPtr> moving;
        const ItemsPtr items = profile.inbox()->Items();
        for (int i = 1; i <= items->Count(); ++i)
            if (i % (kMessages / kMoved) == 0)
                moving << items->Item(i);
        for (qsizetype i = 0; i < moving.size(); ++i) {
            if (i % kHeldTogether == 0)
                profile.ns()->HoldWrites();
            moving[i]->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 ");
            ASSERT_TRUE(moving[i]->Move(profile.folder(ArchiveFolder(int(i))))) << Err::Description().toStdString();
            if (i % kHeldTogether == kHeldTogether - 1 || i == moving.size() - 1) {
                ASSERT_TRUE(profile.ns()->WriteHeld()) << Err::Description().toStdString();
            }
        }
        runEnd = vfs.steps();
        source = profile.ns()->Stores()->Item(1)->FilePath();
    }
    std::vector<size_t> cuts = vfs.syncPoints();
    for (size_t i = 1; i <= 40; ++i)
        cuts.push_back(runEnd * i / 40);
    const struct
    {
        const char* what;
        bool sourceLoses, targetLoses;
    } losses[] = {
        {"the target loses its unsynced tail", false, true},
        {"the source loses its unsynced tail", true, false},
        {"both lose their unsynced tails", true, true},
    };
    for (const auto& loss : losses)
        for (const size_t cut : cuts) {
            if (cut > runEnd)
                continue;
            SCOPED_TRACE(std::string(loss.what) + " at step " + std::to_string(cut) + " of " + std::to_string(runEnd));
            vfs.cutAt(cut, [&](const QString& file) {
                return file.startsWith(source) ? loss.sourceLoses : loss.targetLoses;
            });
            TestProfile profile;
            const QMap<QString, int> counts = Counts(profile);
            QStringList wrong;
            for (int i = 0; i < kMessages; ++i)
                if (counts.value(Subject(i)) != 1)
                    wrong << QStringLiteral("%1 x%2").arg(Subject(i)).arg(counts.value(Subject(i)));
            ASSERT_EQ(wrong, QStringList());
        }
}

}  // namespace
