// Covers StoreMoveNotes.cpp, and the moves of SessionMoves.cpp as the store writes them.
// A move between two stores that a killed client left half done: the next open of the store
// finishes it when the target holds the message and undoes it when it does not, so that each
// message is in one place. And a move within a store that carries unsaved changes and fails part
// way: the file and the item are left as one of the two writes would leave them.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "testing/FileSizeLimit.h"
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
                            "|| char(10) || '%3' || char(10) || '%1')")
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

// A move of an item with unsaved changes saves them in the same write. When a part cannot be
// written nothing is saved; when the row cannot be written in the target folder, or removed from
// the source, the changes are saved where the item is, as a save alone would. Triggers on the file
// stand for the failed writes; the moves are made once alone and once among held writes.
TEST(StoreMovesTest, AMoveWithUnsavedChangesThatFailsLeavesThemSavedInPlaceOrNotAtAll)
{
    const struct
    {
        const char* what;
        const char* refusal;  // the statement a trigger refuses
        bool savedInPlace;
    } cases[] = {
        {"a part cannot be written", "INSERT ON bodies", false},
        {"the new row cannot be written", "INSERT ON messages", true},
        {"the old row cannot be removed", "DELETE ON messages", true},
    };
    for (const auto& c : cases)
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (held ? ", held" : ", alone"));
            TempHome home;
            QString file, id;
            {
                TestProfile profile;
                profile.folder("Inbox\\Filed");
                id = profile.addMail(profile.inbox(), "Moving")->EntryID();
                file = profile.ns()->Stores()->Item(1)->FilePath();
            }
            Sql(file, QString("CREATE TRIGGER Refuse BEFORE %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(c.refusal));
            const QString sequence = Sql(file, "SELECT seq FROM sqlite_sequence WHERE name = 'messages'");
            {
                TestProfile profile;
                const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
                const ItemsPtr inboxItems = profile.inbox()->Items();
                const ItemsPtr filedItems = filed->Items();
                QSignalSpy changed(inboxItems.get(), &Items::ItemChange);
                QSignalSpy removed(inboxItems.get(), &Items::ItemRemove);
                QSignalSpy added(filedItems.get(), &Items::ItemAdd);
                const ItemPtr item = profile.ns()->GetItemFromID(id);
                ASSERT_TRUE(item);
                item->SetImportance(olImportanceHigh);
                item->SetBody("Changed body.");
                item->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 ");
                if (held)
                    profile.ns()->HoldWrites();
                Err::Clear();
                EXPECT_FALSE(item->Move(filed));
                EXPECT_TRUE(Err::Failed());
                EXPECT_TRUE(Err::Description().contains(c.savedInPlace ? "could not be moved" : "could not be saved"))
                    << Err::Description().toStdString();
                Err::Clear();
                if (held) {
                    EXPECT_TRUE(profile.ns()->WriteHeld());
                }
                EXPECT_EQ(item->Saved(), c.savedInPlace);
                EXPECT_EQ(item->Importance(), olImportanceHigh);
                EXPECT_EQ(item->UserProperties()->Find("OstProcessed")->Value().toString(), " 1 ");
                EXPECT_EQ(TestProfile::subjects(profile.inbox()), QStringList{"Moving"});
                EXPECT_EQ(TestProfile::subjects(filed), QStringList{});
                EXPECT_EQ(changed.count(), c.savedInPlace ? 1 : 0);
                EXPECT_EQ(removed.count(), 0);
                EXPECT_EQ(added.count(), 0);
                EXPECT_FALSE(Err::Failed());
            }
            EXPECT_EQ(Sql(file, "SELECT seq FROM sqlite_sequence WHERE name = 'messages'"), sequence);
            TestProfile again;
            const ItemPtr item = again.ns()->GetItemFromID(id);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->Importance(), c.savedInPlace ? olImportanceHigh : olImportanceNormal);
            EXPECT_EQ(bool(item->UserProperties()->Find("OstProcessed")), c.savedInPlace);
            EXPECT_EQ(TestProfile::subjects(again.folder("Inbox\\Filed")), QStringList{});
        }
}

// A write refused in the middle of a held move makes SQLite undo the whole batch by itself; the
// statements after it then fail for want of the transaction. The move and the batch are said with
// SQLite's first error, and the message stays where it was. The message is larger than the page
// cache, so that the move writes pages into the write-ahead log, which the limit keeps from
// growing.
TEST(StoreMovesTest, AMoveSQLiteUndoesWholeIsSaidWithTheFirstError)
{
    TempHome home;
    QString id;
    {
        TestProfile profile;
        profile.folder("Inbox\\Filed");
        id = profile.addMail(profile.inbox(), QString(4 * 1024 * 1024, QChar('s')))->EntryID();
    }
    TestProfile profile;
    const ItemPtr item = profile.ns()->GetItemFromID(id);
    ASSERT_TRUE(item);
    item->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 ");
    profile.ns()->HoldWrites();
    Err::Clear();
    {
        const FileSizeLimit full(4096);
        EXPECT_FALSE(item->Move(profile.folder("Inbox\\Filed")));
    }
    EXPECT_TRUE(Err::Description().contains("disk I/O error")) << Err::Description().toStdString();
    Err::Clear();
    EXPECT_FALSE(profile.ns()->WriteHeld());
    EXPECT_TRUE(Err::Description().contains("disk I/O error")) << Err::Description().toStdString();
    Err::Clear();
    EXPECT_EQ(profile.inbox()->Items()->Count(), 1);
    EXPECT_EQ(profile.folder("Inbox\\Filed")->Items()->Count(), 0);
}

// The files the process holds open whose links were removed (SQLite's temporary files).
QStringList OpenRemovedFiles()
{
    QStringList removed;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (const QString target = QFile::symLinkTarget(fds.filePath(fd)); target.endsWith(" (deleted)"))
            removed << target;
    return removed;
}

// What a move inside a batch must be able to undo stays in memory, even for a message of
// hundreds of kilobytes: a journal that once went to a temporary file would stay one while the
// store is open, and every later move and save of a batch would write its pages there.
TEST(StoreMovesTest, ALargeMoveInABatchLeavesNoTemporaryFileToLaterMoves)
{
    TempHome home;
    TestProfile profile;
    const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
    const ItemPtr large = profile.addMail(profile.inbox(), QString(300 * 1024, QChar('s')));
    const ItemPtr small = profile.addMail(profile.inbox(), "Small");
    const QStringList before = OpenRemovedFiles();
    for (const ItemPtr& item : {large, small}) {
        profile.ns()->HoldWrites();
        ASSERT_TRUE(item->Move(filed)) << Err::Description().toStdString();
        ASSERT_TRUE(profile.ns()->WriteHeld()) << Err::Description().toStdString();
    }
    EXPECT_EQ(filed->Items()->Count(), 2);
    EXPECT_EQ(OpenRemovedFiles(), before);
}

}  // namespace
