// Reading a folder's items in one pass: the same items, rows and user properties as reading them
// one at a time, and nothing an item holds unsaved is read over.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

// "subject: name=value, ..." of an item.
QString Described(const ItemPtr& item)
{
    QStringList properties;
    const UserPropertiesPtr list = item->UserProperties();
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        properties << list->Item(i)->Name() + "=" + list->Item(i)->Value().toString();
    return item->Subject() + ": " + properties.join(", ");
}

TEST(StoreReadTest, AFolderReadInOnePassGivesEveryItemAsItIsAndKeepsUnsavedChanges)
{
    TempHome home;
    QString changedId;
    {
        TestProfile profile;
        const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
        profile.addMail(filed, "plain");
        const ItemPtr changed = profile.addMail(filed, "changed");
        changed->UserProperties()->Add("Note", olText)->SetValue("saved");
        changed->Save();
        changedId = changed->EntryID();
        // Moved: its properties stay under the key of the row it was first written in.
        const ItemPtr moved = profile.addMail(profile.inbox(), "moved");
        moved->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 ");
        moved->UserProperties()->Add("Count", olNumber)->SetValue(2);
        ASSERT_TRUE(moved->Move(filed));
        ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    }
    TestProfile profile;
    const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
    const ItemPtr changed = profile.ns()->GetItemFromID(changedId);
    ASSERT_TRUE(changed);
    changed->SetSubject("changed in memory");
    changed->UserProperties()->Find("Note")->SetValue("unsaved");

    const std::vector<ItemPtr> items = profile.ns()->DefaultStore()->ReadItems(filed);
    QStringList described;
    for (const ItemPtr& item : items)
        described << Described(item);
    EXPECT_EQ(described, QStringList({"plain: ", "changed in memory: Note=unsaved", "moved: OstProcessed= 1 , Count=2"}));
    EXPECT_FALSE(changed->Saved());
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();

    // A folder of another store is refused.
    const MAPIFolderPtr archive = profile.folder(profile.addStore("Archive")->FolderPath() + "\\Old");
    profile.addMail(archive, "elsewhere");
    Err::Clear();
    EXPECT_TRUE(profile.ns()->DefaultStore()->ReadItems(archive).empty());
    EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
    Err::Clear();
}

// The descriptions of the items of folders read together, a list for each folder, its parts
// joined in the order they came; and the folders that got a part, in that order.
struct ReadTogether
{
    QList<QStringList> described;
    QList<size_t> parts;
};

ReadTogether ReadFolders(TestProfile& profile, const std::vector<MAPIFolderPtr>& folders)
{
    ReadTogether read;
    read.described.resize(qsizetype(folders.size()));
    EXPECT_TRUE(profile.ns()->DefaultStore()->ReadItems(folders, [&](size_t f, std::vector<ItemPtr> items) {
        read.parts << f;
        for (const ItemPtr& item : items)
            read.described[qsizetype(f)] << Described(item);
    }));
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    return read;
}

TEST(StoreReadTest, FoldersReadTogetherGiveEachFolderItsOwnItemsInItsOrder)
{
    TempHome home;
    {
        TestProfile profile;
        const MAPIFolderPtr a = profile.folder("Inbox\\A");
        const MAPIFolderPtr b = profile.folder("Inbox\\B");
        profile.folder("Inbox\\Empty");
        // Written in turns, so the folders' ids interleave; the moved one is last in A.
        const ItemPtr moved = profile.addMail(b, "b moved to a");
        moved->UserProperties()->Add("OstProcessed", olText)->SetValue(" 7 ");
        moved->Save();
        profile.addMail(a, "a1");
        profile.addMail(b, "b1");
        const ItemPtr a2 = profile.addMail(a, "a2");
        a2->UserProperties()->Add("Note", olText)->SetValue("kept");
        a2->Save();
        ASSERT_TRUE(moved->Move(a));
        ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    }
    TestProfile profile;
    const ReadTogether read =
        ReadFolders(profile, {profile.folder("Inbox\\B"), profile.folder("Inbox\\Empty"), profile.folder("Inbox\\A")});
    EXPECT_EQ(read.described[0], QStringList({"b1: "}));
    EXPECT_TRUE(read.described[1].isEmpty());
    EXPECT_EQ(read.described[2], QStringList({"a1: ", "a2: Note=kept", "b moved to a: OstProcessed= 7 "}));
    EXPECT_FALSE(read.parts.contains(1)) << "the empty folder got a part";
}

TEST(StoreReadTest, ALargeStoreReadInPartsGivesEveryItemOnceInItsFoldersOrder)
{
    // Enough mail for several parts, in three interleaved folders of which two are read; every
    // fifth message of the first folder was moved there from the Inbox, so that its properties
    // are kept under another key than its row.
    TempHome home;
    TestProfile profile;
    const MAPIFolderPtr a = profile.folder("Inbox\\A");
    const MAPIFolderPtr b = profile.folder("Inbox\\B");
    const MAPIFolderPtr other = profile.folder("Inbox\\Other");
    QStringList expectedA, expectedB;
    std::vector<ItemPtr> toMove;
    profile.ns()->HoldWrites();
    for (int i = 0; i < 6000; ++i) {
        const QString subject = QString::number(i);
        switch (i % 3) {
        case 0: {
            const bool moved = i % 5 == 0;
            const ItemPtr item = profile.addMail(moved ? profile.inbox() : a, subject);
            item->UserProperties()->Add("OstProcessed", olText)->SetValue(subject);
            item->Save();
            if (moved)
                toMove.push_back(item);
            expectedA << subject + ": OstProcessed=" + subject;
            break;
        }
        case 1:
            profile.addMail(b, subject);
            expectedB << subject + ": ";
            break;
        default:
            profile.addMail(other, subject);
        }
    }
    for (const ItemPtr& item : toMove)
        ASSERT_TRUE(item->Move(a));
    ASSERT_TRUE(profile.ns()->WriteHeld());
    // The moved ones come last in A, in the order they were moved.
    std::stable_partition(expectedA.begin(), expectedA.end(),
                          [](const QString& line) { return line.section(':', 0, 0).toInt() % 5 != 0; });

    const ReadTogether read = ReadFolders(profile, {b, a});
    EXPECT_EQ(read.described[0], expectedB);
    EXPECT_EQ(read.described[1], expectedA);
}

}  // namespace
