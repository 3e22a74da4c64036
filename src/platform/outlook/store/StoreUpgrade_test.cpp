// A store file of the former format, which kept recipients and user properties in tables of their
// own, opened by this client: every message keeps every recipient and property, and a kill or a
// power cut at any point of bringing it up to date, or a sync that fails then, leaves a file that
// opens with all of them.
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "testing/FileSizeLimit.h"
#include "testing/PowerCutVfs.h"
#include "testing/QtPrinters.h"
#include "testing/SourceTree.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

// The EntryID of "marked" in the Inbox of the former file, which its copy names.
const char kMarkedId[] = "52171106D68E4489A205E08001962154020000000000000002";

// The first column of the last row of a statement run on a closed store file.
QString Query(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

// The former file, made from its dump, its top folder named "Former".
void MakeFormerStore(const QString& file)
{
    QFile dump(SourceTreePath("src/platform/outlook/store/testdata/store-format-2.sql"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray sql = dump.readAll() + "UPDATE folders SET name = 'Former' WHERE parent_id = 0;";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

QString RecipientKind(int32_t type)
{
    return type == olCC ? QStringLiteral("cc") : type == olBCC ? QStringLiteral("bcc") : QStringLiteral("to");
}

// "subject | recipients | user properties | body | attachments" of an item.
QString Described(const ItemPtr& item)
{
    QStringList recipients, properties, attachments;
    const RecipientsPtr to = item->Recipients();
    for (int32_t i = 1; i <= to->Count(); ++i) {
        const RecipientPtr r = to->Item(i);
        recipients << QStringLiteral("%1 %2 <%3>").arg(RecipientKind(r->Type()), r->Name(), r->Address());
    }
    const UserPropertiesPtr list = item->UserProperties();
    for (int32_t i = 1; i <= list->Count(); ++i) {
        const UserPropertyPtr p = list->Item(i);
        const QVariant value = p->Value();
        properties << QStringLiteral("%1:%2=%3").arg(p->Name()).arg(p->Type()).arg(
                          value.typeId() == QMetaType::QDateTime ? value.toDateTime().toUTC().toString(Qt::ISODate)
                                                                 : value.toString());
    }
    const AttachmentsPtr files = item->Attachments();
    for (int32_t i = 1; i <= files->Count(); ++i)
        attachments << files->Item(i)->FileName() + "=" + QString::fromUtf8(files->Item(i)->Data());
    return QStringList{item->Subject(), recipients.join("; "), properties.join("; "), item->Body(), attachments.join("; ")}
        .join(" | ");
}

QStringList DescribedItems(const MAPIFolderPtr& folder)
{
    QStringList items;
    const ItemsPtr list = folder->Items();
    for (int32_t i = 1; i <= list->Count(); ++i)
        items << Described(list->Item(i));
    return items;
}

const QString kMarkedProperties = QStringLiteral(
    "OstProcessed:1= 3 7 ; Count:3=2.5; When:5=2023-12-31T23:59:58Z; Flagged:6=true; Empty:1=");

// What the former file holds, folder by folder, as the client shows it: the Inbox, then Filed.
const QStringList kInbox{
    "plain | to Bob Roe <bob@example.com>; to carol@example.org <carol@example.org>; cc Dan <dan@example.net>; bcc "
    "Eve <eve@example.com> |  | plain body | ",
    QString::fromUtf8("marked | to Zoë Ünal <zoe@example.com> | ") + kMarkedProperties + " | marked body | ",
};
const QStringList kFiled{
    "moved | to Frank <frank@example.com> | OstProcessed:1= 5  | moved body | notes.txt=attached text",
    QString::fromUtf8("marked | to Zoë Ünal <zoe@example.com> | ") + kMarkedProperties + "; OstCopyOf:1=" + kMarkedId
        + "; RRCreated:6=true | marked body | ",
};

// The former file's mail as the profile shows it now; "" when it is all there as it was.
std::string Mismatch(TestProfile& profile)
{
    const MAPIFolderPtr inbox = profile.folder("\\\\Former\\Inbox");
    const MAPIFolderPtr filed = profile.folder("\\\\Former\\Inbox\\Filed");
    QStringList wrong;
    if (DescribedItems(inbox) != kInbox)
        wrong << "Inbox: " + DescribedItems(inbox).join("\n");
    if (DescribedItems(filed) != kFiled)
        wrong << "Filed: " + DescribedItems(filed).join("\n");
    // The copy is found by the origin it names.
    const ItemPtr copy = filed->Items()->Find(QStringLiteral("[OstCopyOf] = ") + QuoteFilterValue(kMarkedId));
    if (!copy || copy->UserProperties()->Count() != 7)
        wrong << "the copy of marked is not found by its origin";
    return wrong.join("\n").toStdString();
}

TEST(StoreUpgradeTest, AStoreOfTheFormerFormatKeepsEveryMessagePropertyAndRecipient)
{
    TempHome home;
    const QString file = home.path("former.pst");
    MakeFormerStore(file);
    ASSERT_EQ(Query(file, "PRAGMA user_version"), "2");
    {
        TestProfile profile;
        profile.ns()->AddStore(file);
        ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
        EXPECT_EQ(Mismatch(profile), "");
        // Changed and moved after the change, a message keeps what it had and what it gained.
        const ItemPtr plain = profile.folder("\\\\Former\\Inbox")->Items()->Item(1);
        plain->UserProperties()->Add("OstProcessed", olText)->SetValue(" 9 ");
        ASSERT_TRUE(plain->Move(profile.folder("\\\\Former\\Inbox\\Filed")));
        EXPECT_EQ(DescribedItems(profile.folder("\\\\Former\\Inbox\\Filed")).value(2),
                  QString(kInbox[0]).replace(" |  | ", " | OstProcessed:1= 9  | "));
    }
    EXPECT_EQ(Query(file, "PRAGMA user_version"), "3");
    EXPECT_EQ(Query(file, "SELECT count(*) FROM sqlite_master WHERE name IN ('recipients', 'user_properties')"), "0");
    TestProfile again;
    EXPECT_EQ(DescribedItems(again.folder("\\\\Former\\Inbox")), QStringList{kInbox[1]});
}

// Bringing the file up to date is one transaction: cut by a kill (every write made kept) or by a
// power cut (each file keeps what it had synced) at any step, the file opens with all its mail,
// up to date once opened.
TEST(StoreUpgradeTest, AKillOrAPowerCutWhileAStoreIsBroughtUpToDateLosesNothing)
{
    TempHome home;
    const QString file = home.path("former.pst");
    MakeFormerStore(file);
    {
        TestProfile profile;  // the profile's own store made before the cuts
    }
    PowerCutVfs vfs;
    {
        TestProfile profile;
        profile.ns()->AddStore(file);
        ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    }
    const size_t runEnd = vfs.steps();
    std::vector<size_t> cuts = vfs.syncPoints();
    for (size_t i = 0; i <= 20; ++i)
        cuts.push_back(runEnd * i / 20);
    for (const bool losesTail : {false, true})
        for (const size_t cut : cuts) {
            SCOPED_TRACE(std::string(losesTail ? "a power cut" : "a kill") + " at step " + std::to_string(cut) + " of "
                         + std::to_string(runEnd));
            vfs.cutAt(cut, [&](const QString&) { return losesTail; });
            TestProfile profile;
            if (!profile.ns()->Folders()->Item("Former")) {
                Err::Clear();
                profile.ns()->AddStore(file);  // cut before the profile named the file
            }
            ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
            ASSERT_EQ(Mismatch(profile), "");
        }
}

// A sync of the file or its log that fails while the file is brought up to date and closed, at
// each sync that happens: the file opens afterwards with all its mail, whatever the disk kept of
// the writes it did not confirm. A failure inside the change's own commit refuses the store, which
// a later open on a sound disk brings up to date.
TEST(StoreUpgradeTest, ASyncThatFailsWhileAStoreIsBroughtUpToDateLosesNothing)
{
    for (const char* synced : {"former.pst-wal", "former.pst"})
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string("sync ") + std::to_string(n) + " of " + synced + " fails");
            TempHome home;
            const QString file = home.path("former.pst");
            MakeFormerStore(file);
            {
                TestProfile profile;
            }
            PowerCutVfs vfs;
            vfs.failSync(QString::fromLatin1(synced), n);
            QString said;
            {
                TestProfile profile;
                Err::Attempt open;
                profile.ns()->AddStore(file);
                said = open.Take().description;
            }
            if (!vfs.syncFailedAt())
                break;  // the file is synced fewer times
            if (!said.isEmpty())
                EXPECT_EQ(said, QStringLiteral("The file %1 could not be brought up to date.").arg(file));
            const size_t runEnd = vfs.steps();
            for (const bool losesTail : {false, true})
                for (const size_t cut : {*vfs.syncFailedAt(), runEnd}) {
                    SCOPED_TRACE(std::string(losesTail ? "a power cut" : "a kill") + " at step " + std::to_string(cut)
                                 + " of " + std::to_string(runEnd));
                    vfs.cutAt(cut, [&](const QString&) { return losesTail; });
                    TestProfile profile;
                    if (!profile.ns()->Folders()->Item("Former")) {
                        Err::Clear();
                        profile.ns()->AddStore(file);
                    }
                    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
                    ASSERT_EQ(Mismatch(profile), "");
                }
        }
}

// A disk that fills while the file is brought up to date, no file growing past a limit from a
// page to more than the change writes: the store is refused, or opened up to date, and a later
// open with room has all its mail.
TEST(StoreUpgradeTest, ADiskThatFillsWhileAStoreIsBroughtUpToDateLosesNothing)
{
    int refused = 0;
    for (const rlim_t limit : {4096, 16384, 32768, 65536, 1 << 20}) {
        SCOPED_TRACE("no file past " + std::to_string(limit) + " bytes");
        TempHome home;
        const QString file = home.path("former.pst");
        MakeFormerStore(file);
        QString said;
        {
            TestProfile profile;
            const FileSizeLimit diskFull(limit);
            Err::Attempt open;
            profile.ns()->AddStore(file);
            said = open.Take().description;
        }
        if (!said.isEmpty()) {
            ++refused;
            EXPECT_EQ(said, QStringLiteral("The file %1 could not be brought up to date.").arg(file));
        }
        TestProfile profile;
        if (!profile.ns()->Folders()->Item("Former")) {
            Err::Clear();
            profile.ns()->AddStore(file);
        }
        ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
        EXPECT_EQ(Mismatch(profile), "");
    }
    EXPECT_GT(refused, 0) << "no limit stopped the change";
}

}  // namespace
