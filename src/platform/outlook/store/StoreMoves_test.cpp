// A move between two stores that a killed client left half done: the next open of the store
// finishes it when the target holds the message and undoes it when it does not, so that each
// message is in one place.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

// Runs statements on a closed store file; the first column of the last row of the last one.
QString Sql(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        else
            ADD_FAILURE() << sqlite3_errmsg(db) << ": " << text.constData();
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

TEST(StoreMovesTest, AMoveCutShortIsFinishedOrUndoneAtTheNextOpen)
{
    const struct
    {
        const char* what;
        bool arrived;           // the target holds the message and the note of its arrival
        bool targetDamaged;     // the target file cannot be read at the next open
        bool staysInSource;
        bool noteKept;          // nothing could be decided: asked again at a later open
    } cases[] = {
        {"the target holds it", true, false, false, false},
        {"the target never got it", false, false, true, false},
        {"the target cannot be read", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        QString source, target;
        {
            TestProfile profile;
            profile.addStore("Archive");
            const MAPIFolderPtr old = profile.folder("\\\\Archive\\Old");
            const ItemPtr item = profile.addMail(profile.inbox(), "Moving");
            if (c.arrived) {
                ASSERT_TRUE(item->CopyTo(old));
            }
            source = profile.ns()->Stores()->Item(1)->FilePath();
            target = profile.ns()->Stores()->Item(2)->FilePath();
        }
        // The notes a move leaves when it is cut short between its two writes.
        const QString id = Sql(source, "SELECT id FROM messages WHERE subject = 'Moving'");
        const QString targetUid = Sql(target, "SELECT value FROM store_info WHERE key = 'uid'");
        Sql(source, QString("INSERT INTO store_info (key, value) VALUES ('move-out:k1', '%1' || char(10) || '%2' "
                            "|| char(10) || '%3')")
                        .arg(id, targetUid, target));
        if (c.arrived)
            Sql(target, "INSERT INTO store_info (key, value) SELECT 'move-in:k1', MAX(id) FROM messages");
        if (c.targetDamaged) {
            QFile damaged(target);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(QByteArray(8192, 'x'));
        }

        {
            TestProfile profile;
            Err::Clear();  // a damaged archive store is reported and left out
            EXPECT_EQ(TestProfile::subjects(profile.inbox()),
                      c.staysInSource ? QStringList{"Moving"} : QStringList{});
            if (!c.targetDamaged) {
                EXPECT_EQ(TestProfile::subjects(profile.folder("\\\\Archive\\Old")),
                          c.arrived ? QStringList{"Moving"} : QStringList{});
            }
        }
        EXPECT_EQ(Sql(source, "SELECT COUNT(*) FROM store_info WHERE key LIKE 'move-out:%'"), c.noteKept ? "1" : "0");
        if (!c.targetDamaged) {
            EXPECT_EQ(Sql(target, "SELECT COUNT(*) FROM store_info WHERE key LIKE 'move-in:%'"), "0");
        }
    }
}

// A message the source store refuses to give up (here a trigger stands for a failed write) is
// taken back out of the target at once, so that it stays in one place and a later move moves it
// once.
TEST(StoreMovesTest, AMessageItsStoreCannotRemoveIsTakenBackOutOfTheTarget)
{
    TempHome home;
    QString source;
    {
        TestProfile profile;
        profile.addStore("Archive");
        profile.folder("\\\\Archive\\Old");
        profile.addMail(profile.inbox(), "Stuck");
        source = profile.ns()->Stores()->Item(1)->FilePath();
    }
    Sql(source, "CREATE TRIGGER Refuse BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END");
    {
        TestProfile profile;
        const MAPIFolderPtr old = profile.folder("\\\\Archive\\Old");
        Err::Clear();
        EXPECT_FALSE(profile.inbox()->Items()->Item(1)->Move(old));
        EXPECT_TRUE(Err::Failed());
        Err::Clear();
        EXPECT_EQ(TestProfile::subjects(profile.inbox()), QStringList{"Stuck"});
        EXPECT_EQ(TestProfile::subjects(old), QStringList{});
    }
    EXPECT_EQ(Sql(source, "SELECT COUNT(*) FROM store_info WHERE key LIKE 'move-out:%'"), "0");
    TestProfile again;
    EXPECT_EQ(TestProfile::subjects(again.inbox()), QStringList{"Stuck"});
    EXPECT_EQ(TestProfile::subjects(again.folder("\\\\Archive\\Old")), QStringList{});
}

}  // namespace
