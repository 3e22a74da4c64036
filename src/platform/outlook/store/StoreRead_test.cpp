// Reading a folder's items in one pass: the same items, rows and user properties as reading them
// one at a time, and nothing an item holds unsaved is read over.
#include <gtest/gtest.h>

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
    const std::vector<MAPIFolderPtr> folders = {profile.folder("Inbox\\B"), profile.folder("Inbox\\Empty"),
                                                profile.folder("Inbox\\A")};
    QList<QStringList> described(3);
    QList<size_t> order;
    ASSERT_TRUE(profile.ns()->DefaultStore()->ReadItems(folders, [&](size_t f, std::vector<ItemPtr> items) {
        order << f;
        for (const ItemPtr& item : items)
            described[f] << Described(item);
    }));
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    EXPECT_EQ(order, QList<size_t>({0, 1, 2}));
    EXPECT_EQ(described[0], QStringList({"b1: "}));
    EXPECT_TRUE(described[1].isEmpty());
    EXPECT_EQ(described[2], QStringList({"a1: ", "a2: Note=kept", "b moved to a: OstProcessed= 7 "}));
}

}  // namespace
