#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/Store.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

class NameSpaceTest : public ::testing::Test
{
protected:
    void SetUp() override { Err::Clear(); }
    TempHome home;
};

TEST_F(NameSpaceTest, NewProfileHasTheDefaultStoreWithItsDefaultFolders)
{
    TestProfile profile;
    ASSERT_TRUE(profile.app());
    EXPECT_EQ(profile.app()->Version(), "12.0.0.6423");
    const struct
    {
        int32_t id;
        const char* name;
        int32_t itemType;
    } cases[] = {
        {olFolderDeletedItems, "Deleted Items", olMailItem}, {olFolderOutbox, "Outbox", olMailItem},
        {olFolderSentMail, "Sent Items", olMailItem},        {olFolderInbox, "Inbox", olMailItem},
        {olFolderCalendar, "Calendar", olAppointmentItem},   {olFolderContacts, "Contacts", olContactItem},
        {olFolderJournal, "Journal", olJournalItem},         {olFolderNotes, "Notes", olNoteItem},
        {olFolderTasks, "Tasks", olTaskItem},                {olFolderDrafts, "Drafts", olMailItem},
        {olFolderJunk, "Junk E-mail", olMailItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MAPIFolderPtr f = profile.ns()->GetDefaultFolder(c.id);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Name(), c.name);
        EXPECT_EQ(f->FolderPath(), QStringLiteral("\\\\Personal Folders\\") + c.name);
        EXPECT_EQ(f->DefaultItemType(), c.itemType);
    }
    EXPECT_FALSE(Err::Failed());
    for (int32_t missing : {0, 1, 7, 18, 24}) {
        Err::Clear();
        EXPECT_FALSE(profile.ns()->GetDefaultFolder(missing)) << missing;
        EXPECT_EQ(Err::Number(), Error::ObjectNotFound) << missing;
    }
}

TEST_F(NameSpaceTest, FolderPathIsStoreNameThenEachFolderName)
{
    TestProfile profile;
    MAPIFolderPtr deep = profile.folder("\\\\Personal Folders\\Inbox\\Projects\\2007");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->FolderPath(), "\\\\Personal Folders\\Inbox\\Projects\\2007");
    MAPIFolderPtr top = deep->Parent()->Parent()->Parent();
    EXPECT_EQ(top->FolderPath(), "\\\\Personal Folders");
    EXPECT_TRUE(top->IsTopFolder());
    EXPECT_FALSE(top->Parent());
    EXPECT_FALSE(Err::Failed());
}

}  // namespace
