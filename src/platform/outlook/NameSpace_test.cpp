/*
 * Drives a whole profile through its public objects and checks what they answer, what error they
 * leave and what stays in the files. The fixture gives each test a home of its own and a cleared
 * error. The current error outlives the call that raised it, so a test clears it after an expected
 * failure, before it can check that later calls raise none. Tests of what lasts close a profile by
 * leaving its scope and open it again, or remove a store so that its file can be edited directly
 * and then add it back.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>

#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "testing/DialogAnswerer.h"
#include "testing/FileSizeLimit.h"
#include "testing/PowerCutVfs.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"
#include "NameSpaceFixture_test.h"

using namespace Outlook;

namespace {

// A new profile resolves each default folder to its name, path and item type. The error is not
// cleared between these lookups, so the one check after the loop covers them all.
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
        // The escaped text stands for two backslashes, the store's name and one more, as in
        // \\Personal Folders\Inbox.
        EXPECT_EQ(f->FolderPath(), QStringLiteral("\\\\Personal Folders\\") + c.name);
        EXPECT_EQ(f->DefaultItemType(), c.itemType);
    }
    EXPECT_FALSE(Err::Failed());
    // Numbers with no folder behind them. The error is cleared in each pass so that each number
    // has to raise its own.
    for (int32_t missing : {0, 1, 7, 18, 24}) {
        Err::Clear();
        EXPECT_FALSE(profile.ns()->GetDefaultFolder(missing)) << missing;
        EXPECT_EQ(Err::Number(), Error::ObjectNotFound) << missing;
    }
}

// Goes down two levels below the Inbox and back up, comparing the paths at both ends.
TEST_F(NameSpaceTest, FolderPathIsStoreNameThenEachFolderName)
{
    TestProfile profile;
    // The profile is new, so folder() has to make Projects and 2007 on the way down.
    MAPIFolderPtr deep = profile.folder("\\\\Personal Folders\\Inbox\\Projects\\2007");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->FolderPath(), "\\\\Personal Folders\\Inbox\\Projects\\2007");
    // Three steps up: 2007 to Projects, to the Inbox, to the top folder.
    MAPIFolderPtr top = deep->Parent()->Parent()->Parent();
    EXPECT_EQ(top->FolderPath(), "\\\\Personal Folders");
    EXPECT_TRUE(top->IsTopFolder());
    // A top folder has no parent, and asking for it is not an error, as the next check shows.
    EXPECT_FALSE(top->Parent());
    EXPECT_FALSE(Err::Failed());
}

// The raw content of a file, for comparing it before and after a call. A file that cannot be
// opened gives an empty array, just as an empty file does.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names of the top folders in the profile's order.
QStringList topFolderNames(const NameSpacePtr& ns)
{
    QStringList names;
    // GetFirst and GetNext share a position kept in this one object, so it is held for the whole
    // loop; a new Folders() for each step would start over.
    FoldersPtr top = ns->Folders();
    for (MAPIFolderPtr f = top->GetFirst(); f; f = top->GetNext())
        names.append(f->Name());
    return names;
}

// Follows two added stores through renaming, removal and a restart. The inner scope closes the
// first profile, so that the second one can only know what was saved.
TEST_F(NameSpaceTest, StoresAreAddedRemovedAndRememberedByTheProfile)
{
    const QString profileDir = QDir(Application::ProfilesFolder()).filePath("Test");
    QString archivePath;
    {
        TestProfile profile;
        NameSpacePtr ns = profile.ns();
        ns->AddStore(home.path("elsewhere/Archive-March.pst"));
        EXPECT_FALSE(Err::Failed());
        archivePath = home.path("elsewhere/Archive-March.pst");
        EXPECT_TRUE(QFile::exists(archivePath));
        // A new file is a store with a Deleted Items folder, named as the client names new files;
        // the archive renames it through its top folder.
        FoldersPtr top = ns->Folders();
        ASSERT_EQ(top->Count(), 2);
        MAPIFolderPtr added = top->GetLast();
        EXPECT_EQ(added->Name(), "Personal Folders");
        EXPECT_EQ(TestProfile::subjects(added->Folders()->Item("Deleted Items")), QStringList());
        // The name belongs to the store file's top folder, so the path changes at once and the
        // restart below finds it again.
        added->SetName("Archive-March");
        EXPECT_EQ(added->FolderPath(), "\\\\Archive-March");
        profile.addStore("Second");
        EXPECT_EQ(topFolderNames(ns), QStringList({"Personal Folders", "Archive-March", "Second"}));
        StoresPtr stores = ns->Stores();
        ASSERT_EQ(stores->Count(), 3);
        // Positions count from 1: the default store, then the archive, then Second.
        EXPECT_EQ(stores->Item(2)->FilePath(), archivePath);
        // Stores are also found by name in any letter case, here given as a QVariant to choose the
        // lookup by name.
        EXPECT_EQ(stores->Item(QVariant(QStringLiteral("second")))->GetRootFolder()->EntryID(),
                  ns->Folders()->Item("Second")->EntryID());
        EXPECT_EQ(ns->DefaultStore()->DisplayName(), "Personal Folders");

        // Adding a file already open changes nothing.
        ns->AddStore(archivePath);
        EXPECT_EQ(ns->Folders()->Count(), 3);

        profile.addMail(profile.folder("\\\\Second\\Kept"), "kept");
        MAPIFolderPtr second = ns->Folders()->Item("Second");
        MAPIFolderPtr kept = second->Folders()->Item("Kept");
        // The handle kept stays in use past the removal on purpose: it has to answer with an empty
        // name and ObjectNotFound once its store is closed.
        ns->RemoveStore(second);
        EXPECT_FALSE(Err::Failed());
        EXPECT_EQ(topFolderNames(ns), QStringList({"Personal Folders", "Archive-March"}));
        EXPECT_TRUE(QFile::exists(QDir(profileDir).filePath("Second.pst")));
        EXPECT_EQ(kept->Name(), QString());
        EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
        Err::Clear();

        // The Inbox lies in the default store, but is refused as no top folder because RemoveStore
        // checks that first; the default store's own top folder then meets the second refusal.
        ns->RemoveStore(ns->GetDefaultFolder(olFolderInbox));
        EXPECT_EQ(Err::Number(), Error::InvalidParameter);
        Err::Clear();
        ns->RemoveStore(ns->Folders()->Item(1));
        EXPECT_EQ(Err::Number(), Error::OperationFailed);
        Err::Clear();
    }
    TestProfile reopened;
    EXPECT_EQ(topFolderNames(reopened.ns()), QStringList({"Personal Folders", "Archive-March"}));
    // Removal dropped only the entry in the profile: added again, the same file still holds its
    // folder and mail.
    reopened.ns()->AddStore(QDir(profileDir).filePath("Second.pst"));
    EXPECT_EQ(TestProfile::subjects(reopened.folder("\\\\Second\\Kept")), QStringList({"kept"}));
}

// Prepares six unusable files: one of plain garbage, one with only a database header, one damaged
// inside and three with broken folder trees. Each must be refused by name, with its bytes
// unchanged.
TEST_F(NameSpaceTest, ADamagedStoreFileIsReportedAndLeftUntouched)
{
    TestProfile profile;
    const QString garbage = home.path("garbage.pst");
    const QString foreign = home.path("foreign.pst");
    const QString damaged = home.path("damaged.pst");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10000, '\x5a'));
    }
    {
        // A SQLite file of another program.
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the header is 16 bytes with its closing zero; without it the
        // array would end before that zero, at 15.
        QByteArray header("SQLite format 3\0", 16);
        header.append(QByteArray(4096 - 16, '\0'));
        f.write(header);
    }
    profile.ns()->AddStore(damaged, "Damaged");
    MAPIFolderPtr top = profile.ns()->Folders()->Item("Damaged");
    // Enough mail to carry the file past three blocks of 4096 bytes, which the size check below
    // confirms, so that the overwritten block lies inside it.
    for (int i = 0; i < 50; ++i)
        profile.addMail(profile.folder("\\\\Damaged\\Mail"), QString("mail %1").arg(i), "a@example.com", "b@example.com",
                        QString(200, 'x'));
    // Closes the store, so that the file is complete and no longer in use when it is edited.
    profile.ns()->RemoveStore(top);
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 3 * 4096);
        // Bytes 4096 to 8191 are overwritten. The start of the file with its header stays whole,
        // so it still passes for a database until more of it is read.
        f.seek(4096);
        f.write(QByteArray(4096, '\xff'));
    }
    // Sound files whose folders do not form one tree: a loop of parents, a folder whose parent is
    // missing, a second top folder. Walking them would never reach a top folder.
    QStringList broken;
    // The tree is top, A, B. The first edit makes A a child of its own child, so going up runs A,
    // B, A; the second hangs B on a row that does not exist; the third gives B the parent 0 of a
    // top folder.
    const char* const edits[] = {
        "UPDATE folders SET parent_id = (SELECT id FROM folders WHERE name = 'B') WHERE name = 'A'",
        "UPDATE folders SET parent_id = 9999 WHERE name = 'B'",
        "UPDATE folders SET parent_id = 0 WHERE name = 'B'",
    };
    for (const char* edit : edits) {
        // The number of files made so far gives each its own name: tree0, tree1, tree2.
        const QString path = home.path(QString("tree%1.pst").arg(broken.size()));
        profile.ns()->AddStore(path, "Tree");
        profile.folder("\\\\Tree\\A\\B");
        profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Tree"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, edit, nullptr, nullptr, nullptr), SQLITE_OK) << edit;
        // An UPDATE that matches no row also succeeds, so the count is needed to show that the
        // edit took hold.
        EXPECT_EQ(sqlite3_changes(db), 1) << edit;
        sqlite3_close(db);
        broken << path;
    }
    for (const QString& path : QStringList{garbage, foreign, damaged} + broken) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = fileBytes(path);
        Err::Clear();
        profile.ns()->AddStore(path);
        EXPECT_EQ(Err::Number(), Error::OperationFailed);
        EXPECT_TRUE(Err::Description().contains(path));
        EXPECT_EQ(fileBytes(path), before);
        // Only the default store is listed: the failed call left no half-opened store behind, nor
        // did the ones before it.
        EXPECT_EQ(profile.ns()->Folders()->Count(), 1);
    }
}

// A first start cut while the default store is made (a kill at any of its writes, or a power cut
// after any of them) leaves a file that no profile names yet: the next start makes it again.
TEST_F(NameSpaceTest, AFirstStartCutWhileTheDefaultStoreIsMadeMakesItAgain)
{
    const QString profileFile = Application::ProfilesFolder() + "/Outlook/profile.json";
    PowerCutVfs vfs;
    {
        // One start without a cut, to learn how many steps it takes. The scope closes the
        // application before the steps are counted.
        const ApplicationPtr app = Application::Open("Outlook");
        ASSERT_TRUE(app) << Err::Description().toStdString();
    }
    const size_t steps = vfs.steps();
    // With no steps the loops below would pass without having checked anything.
    ASSERT_GT(steps, 0u);
    for (size_t cut = 0; cut < steps; ++cut) {
        for (const bool power : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cut " << cut << " of " << steps << (power ? " by a power cut" : " by a kill"));
            vfs.cutAt(cut, [power](const QString&) { return power; });
            // The Open of the round before wrote this file again, so it is removed in each round;
            // otherwise the start would find a finished profile instead of making one.
            QFile::remove(profileFile);  // written once the store was made
            Err::Clear();
            const ApplicationPtr app = Application::Open("Outlook");
            ASSERT_TRUE(app) << Err::Description().toStdString();
            const NameSpacePtr ns = app->GetNamespace("MAPI");
            ASSERT_TRUE(ns);
            // Finding the Inbox shows that the store was made in full, not merely that its file
            // opens.
            const MAPIFolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
            ASSERT_TRUE(inbox);
            EXPECT_EQ(inbox->FolderPath(), "\\\\Personal Folders\\Inbox");
        }
    }
}

// A store the client may only read is reported as such, not as a damaged file.
TEST_F(NameSpaceTest, AStoreThatCannotBeWrittenIsReportedSo)
{
    TestProfile profile;
    // One way to make a store unwritable and the way back. The lock is applied to a sound store
    // that is already closed.
    struct Case
    {
        const char* name;
        std::function<void(const QString& path)> lock;  // makes the store at path unwritable
        std::function<void(const QString& path)> unlock;
        // Root is not held back by permission bits, so such a lock would have no effect for it.
        bool needsNonRoot;
    };
    // The folder keeps its execute permission while locked, so the file in it can still be reached
    // and only writing beside it is barred. The last case puts a folder where SQLite would create
    // its write-ahead log, a file named after the store with -wal added.
    const Case cases[] = {
        {"read-only file", [](const QString& p) { QFile::setPermissions(p, QFileDevice::ReadOwner); },
         [](const QString& p) { QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner); }, true},
        {"read-only folder",
         [](const QString& p) { QFile::setPermissions(QFileInfo(p).path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
         [](const QString& p) {
             QFile::setPermissions(QFileInfo(p).path(),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         },
         true},
        // Its working file cannot be made beside it (something else holds the name).
        {"working file blocked", [](const QString& p) { QDir().mkpath(p + "-wal"); },
         [](const QString& p) { QDir(p + "-wal").removeRecursively(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0)
            continue;  // root writes everywhere
        // Each case gets a folder of its own, so that locking the folder touches no other store.
        const QString path = home.path(QString("%1/store.pst").arg(c.name));
        QDir().mkpath(QFileInfo(path).path());
        // Makes a sound store and closes it, so that the lock is the one thing that can keep it
        // from opening again.
        profile.ns()->AddStore(path, "Locked");
        profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Locked"));
        const QByteArray before = fileBytes(path);
        c.lock(path);
        Err::Clear();
        profile.ns()->AddStore(path);
        // The text is kept and the lock undone before the checks, since the file has to be
        // readable for the comparison and the home removable at the end.
        const QString description = Err::Description();
        c.unlock(path);
        EXPECT_EQ(Err::Number(), Error::OperationFailed);
        EXPECT_TRUE(description.contains("cannot be written")) << description.toStdString();
        EXPECT_FALSE(description.contains("damaged")) << description.toStdString();
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(profile.ns()->Folders()->Count(), 1);
    }
}

// Two profiles are open at once, and the second asks for the file the first holds as its default
// store.
TEST_F(NameSpaceTest, AStoreOpenInAnotherProfileIsReportedInUse)
{
    TestProfile first("First");
    TestProfile second("Second");
    const QString path = first.ns()->DefaultStore()->FilePath();
    second.ns()->AddStore(path);
    EXPECT_EQ(Err::Number(), Error::OperationFailed);
    EXPECT_TRUE(Err::Description().contains("in use")) << Err::Description().toStdString();
    EXPECT_EQ(second.ns()->Folders()->Count(), 1);
    Err::Clear();
    // The refused attempt must not have disturbed the holder: the first profile can still write to
    // its store.
    EXPECT_TRUE(first.addMail(first.inbox(), "still works"));
    EXPECT_FALSE(Err::Failed());
}

// The idle check of the client compares these counts: every kind of write must advance the count
// of the store written, and reading must not.
TEST_F(NameSpaceTest, AStoresChangeCountAdvancesWithEveryWriteAndOnlyThen)
{
    TestProfile profile;
    MAPIFolderPtr other = profile.addStore("Other");
    StorePtr main = profile.ns()->Stores()->Item(1);
    StorePtr second = profile.ns()->Stores()->Item("Other");
    ItemPtr item = profile.addMail(profile.inbox(), "counted", "Ann <ann@example.com>", "user@example.com", "Body");
    MAPIFolderPtr filed = profile.folder("Inbox\\Filed");

    // The steps run in this order and build on each other: the move replaces item with the one it
    // returns, which is then copied and at last deleted. The lambdas capture by reference so that
    // each sees the current item.
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"mark read", [&] { item->SetUnRead(false); }},
        {"save a change", [&] { item->SetSubject("changed"); item->Save(); }},
        {"user property", [&] { item->UserProperties()->Add("Mark", olText)->SetValue("x"); item->Save(); }},
        {"new mail", [&] { profile.addMail(profile.inbox(), "another"); }},
        {"move", [&] { item = item->Move(filed); }},
        {"copy", [&] { item->Copy(); }},
        {"new folder", [&] { profile.inbox()->Folders()->Add("Made"); }},
        {"delete", [&] { item->Delete(); }},
    };
    for (const auto& [what, write] : writes) {
        // Both counts are taken before the reading, so the first comparison covers the reads and
        // the later ones the write alone.
        const uint64_t before = main->ChangeCount();
        const uint64_t otherBefore = second->ChangeCount();
        // Reading items, folders and properties leaves the count alone.
        for (const MAPIFolderPtr& f : {profile.inbox(), filed}) {
            ItemsPtr items = f->Items();
            for (int32_t i = 1; i <= items->Count(); ++i) {
                ItemPtr read = items->Item(i);
                read->UnRead();
                read->Body();
                read->UserProperties()->Find("Mark");
            }
        }
        EXPECT_EQ(main->ChangeCount(), before) << what;
        write();
        EXPECT_EQ(Err::Number(), 0) << what;
        EXPECT_GT(main->ChangeCount(), before) << what;
        // A write to one store must leave the count of the other as it was.
        EXPECT_EQ(second->ChangeCount(), otherBefore) << what;
    }
    profile.addMail(other, "elsewhere");
    EXPECT_GT(second->ChangeCount(), 0u);
}

TEST_F(NameSpaceTest, TheFolderTreeStampAdvancesWithEveryChangeOfTheFoldersAndOnlyThen)
{
    TestProfile profile;
    const NameSpacePtr ns = profile.ns();
    MAPIFolderPtr archive = profile.addStore("Archive");
    MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
    ItemPtr item = profile.addMail(profile.inbox(), "moved");

    // The order matters: the folder Made is added first, then moved to Deleted Items and then
    // deleted from there, while the archive is renamed before it is removed.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"new folder", [&] { profile.inbox()->Folders()->Add("Made"); }},
        {"rename", [&] { filed->SetName("Kept"); }},
        {"store renamed", [&] { archive->SetName("Old"); }},
        {"into Deleted Items", [&] { profile.folder("Inbox\\Made")->Delete(); }},
        {"deleted for good", [&] { profile.folder("Deleted Items\\Made")->Delete(); }},
        {"store added", [&] { profile.addStore("Another"); }},
        {"store removed", [&] { ns->RemoveStore(archive); }},
        {"batch undone", [&] {
             // The limit is set after the mail is added and ends with the lambda, so it strikes
             // when WriteHeld stores the batch. Undoing the batch has to advance the stamp
             // although no folder was added or renamed.
             ns->HoldWrites();
             profile.addMail(profile.inbox(), "held");
             const FileSizeLimit full(4096);
             EXPECT_FALSE(ns->WriteHeld());
             Err::Clear();
         }},
    };
    for (const auto& [what, change] : changes) {
        // Taken before the reads and the move of mail, so that the first comparison shows they
        // leave it alone and the second that the change does not.
        const uint64_t before = ns->FolderTreeStamp();
        // Reading folders and moving mail leave it alone.
        profile.inbox()->Folders()->Item("Kept");
        profile.folder("Inbox")->FolderPath();
        // The item a move returns replaces the old one, so that the next pass moves the item where
        // it now is.
        if (item)
            item = item->Move(profile.inbox()->Folders()->Item(1));
        EXPECT_EQ(ns->FolderTreeStamp(), before) << what;
        change();
        EXPECT_GT(ns->FolderTreeStamp(), before) << what;
    }
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();

    profile.application()->SimulateDisconnect();
    // Unlike the other calls on a disconnected namespace checked here, this one answers 0 and
    // leaves the error clear.
    EXPECT_EQ(ns->FolderTreeStamp(), 0u);
    EXPECT_FALSE(Err::Failed());
}

// Looks up items and folders with and without a store's identifier, then feeds in identifiers that
// must not match.
TEST_F(NameSpaceTest, ItemsAndFoldersAreFoundByEntryID)
{
    TestProfile profile;
    NameSpacePtr ns = profile.ns();
    ItemPtr item = profile.addMail(profile.inbox(), "findable");
    MAPIFolderPtr other = profile.addStore("Other");
    // Without a store's identifier, the uid inside the EntryID leads to the right store.
    EXPECT_EQ(ns->GetItemFromID(item->EntryID())->Subject(), "findable");
    EXPECT_EQ(ns->GetItemFromID(item->EntryID(), profile.inbox()->StoreID())->Subject(), "findable");
    EXPECT_TRUE(ns->GetFolderFromID(profile.junk()->EntryID())->IsSameAs(profile.junk()));
    // In any letter case, in whichever store.
    EXPECT_EQ(ns->GetItemFromID(item->EntryID().toLower())->Subject(), "findable");
    const ItemPtr elsewhere = profile.addMail(other, "elsewhere");
    EXPECT_EQ(ns->GetItemFromID(elsewhere->EntryID().toLower(), other->StoreID().toLower())->Subject(), "elsewhere");
    EXPECT_TRUE(ns->GetFolderFromID(other->EntryID().toLower())->IsSameAs(other));
    // In turn: a real item with the wrong store, a folder's EntryID asked for as an item, one that
    // is too short, one of the right length whose letters are not hex digits, and an empty one.
    for (const auto& [entryId, storeId] : std::initializer_list<std::pair<QString, QString>>{
             {item->EntryID(), other->StoreID()},
             {profile.junk()->EntryID(), {}},
             {"00", {}},
             {QString(50, 'G'), {}},
             {{}, {}}}) {
        Err::Clear();
        EXPECT_FALSE(ns->GetItemFromID(entryId, storeId)) << entryId.toStdString();
        EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
    }
    Err::Clear();
    // The reverse mix-up: an item's EntryID carries kind 02, which the folder lookup refuses.
    EXPECT_FALSE(ns->GetFolderFromID(item->EntryID()));
    EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
}

// After a disconnect, references taken earlier fail with 462, while a newly fetched one reaches
// the same profile.
TEST_F(NameSpaceTest, AReferenceThatIsNoLongerConnectedAnswers462)
{
    TestProfile profile;
    Application* app = profile.application();
    // Fetched before the disconnect, to show that a namespace already handed out is cut off along
    // with its application.
    NameSpacePtr before = app->GetNamespace("MAPI");
    app->SimulateDisconnect();
    EXPECT_EQ(app->Version(), QString());
    EXPECT_EQ(Err::Number(), Err::RemoteServerUnavailable);
    Err::Clear();
    EXPECT_FALSE(app->GetNamespace("MAPI"));
    EXPECT_EQ(Err::Number(), 462);
    Err::Clear();
    EXPECT_FALSE(before->GetDefaultFolder(olFolderInbox));
    EXPECT_EQ(Err::Number(), 462);
    Err::Clear();

    // The profile itself stayed open: GetRunning gives another reference than the dead one, and it
    // works at once.
    Application* running = Application::GetRunning();
    ASSERT_TRUE(running);
    EXPECT_NE(running, app);
    EXPECT_EQ(running->GetNamespace("MAPI")->GetDefaultFolder(olFolderInbox)->Name(), "Inbox");
    EXPECT_EQ(running->Session()->CurrentProfileName(), "Test");
    EXPECT_FALSE(Err::Failed());
}

// Covers both ways to find a folder, the item type a new folder gets and the additions that are
// refused, then fields defined on a folder.
TEST_F(NameSpaceTest, FoldersAreFoundByNameOrPositionAndAddedByKind)
{
    TestProfile profile;
    FoldersPtr top = profile.inbox()->Parent()->Folders();
    // The eleven default folders are the top folder's direct children.
    EXPECT_EQ(top->Count(), 11);
    EXPECT_EQ(top->Item("INBOX")->Name(), "Inbox");
    EXPECT_EQ(top->Item(2)->Name(), "Inbox");
    // An unknown name and a position past the end are different errors: position 12 of 11 raises
    // DispatchException, not ObjectNotFound.
    EXPECT_FALSE(top->Item("Nothing"));
    EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
    Err::Clear();
    EXPECT_FALSE(top->Item(12));
    EXPECT_EQ(Err::Number(), Error::DispatchException);
    Err::Clear();

    FoldersPtr sub = profile.inbox()->Folders();
    // A kind given to Add decides the item type. Without one the new folder takes after its
    // parent: mail below the Inbox, tasks below Tasks.
    EXPECT_EQ(sub->Add("Dates", olFolderCalendar)->DefaultItemType(), olAppointmentItem);
    EXPECT_EQ(sub->Add("Mail")->DefaultItemType(), olMailItem);
    EXPECT_EQ(profile.defaultFolder(olFolderTasks)->Folders()->Add("More")->DefaultItemType(), olTaskItem);
    EXPECT_EQ(sub->Add("More tasks", olFolderTasks)->ContainerClass(), "IPF.Task");
    // Sibling names may not differ in letter case alone, so mail clashes with the Mail added
    // above.
    EXPECT_FALSE(sub->Add("mail"));
    EXPECT_EQ(Err::Number(), Error::OperationFailed);
    Err::Clear();
    EXPECT_FALSE(sub->Add("Odd", 99));
    EXPECT_EQ(Err::Number(), Error::InvalidParameter);
    Err::Clear();
    // The list of top folders takes no Add; a store comes in through AddStore.
    EXPECT_FALSE(profile.ns()->Folders()->Add("Store"));
    EXPECT_TRUE(Err::Failed());
    Err::Clear();

    UserDefinedPropertiesPtr fields = sub->Item("Mail")->UserDefinedProperties();
    fields->Add("OstTemplateID", olText);
    // Adding a name that exists in another letter case gives back the first field under its first
    // spelling, so the count stays at 1.
    EXPECT_EQ(fields->Add("osttemplateid", olText)->Name(), "OstTemplateID");
    EXPECT_EQ(fields->Count(), 1);
    // Reached through new handles, which shows that the field belongs to the folder and not to the
    // object it was added through.
    EXPECT_EQ(profile.inbox()->Folders()->Item("Mail")->UserDefinedProperties()->Find("OstTemplateID")->Type(), olText);
    EXPECT_FALSE(Err::Failed());
}

// Names are looked up through an index that must follow every change to the folders: renames,
// moves with their subfolders, deletion, and a file read again (with siblings that differ only in
// case, which only a file written elsewhere can hold: the first made is found).
TEST_F(NameSpaceTest, FolderNamesAreFoundAfterRenamesMovesAndReopening)
{
    TestProfile profile;
    // The first call makes Projects with Old below it; the variable is then set to Projects, the
    // folder that gets renamed.
    MAPIFolderPtr projects = profile.folder("Inbox\\Projects\\Old");
    projects = profile.folder("Inbox\\Projects");
    projects->SetName(QString::fromUtf8("\u00C4rger"));
    FoldersPtr inbox = profile.inbox()->Folders();
    EXPECT_FALSE(inbox->Item("projects"));
    Err::Clear();
    // Case is ignored for letters beyond ASCII too, in lookups and in the clash that refuses the
    // Add below.
    ASSERT_TRUE(inbox->Item(QString::fromUtf8("\u00E4RGER")));
    EXPECT_TRUE(inbox->Item(QString::fromUtf8("\u00E4rger"))->Folders()->Item("OLD"));
    EXPECT_FALSE(inbox->Add(QString::fromUtf8("\u00E4rger")));
    Err::Clear();
    ASSERT_TRUE(inbox->Add("Projects"));  // the old name is free again
    // Deleting moves the folder with its subfolder, so the name must vanish below the Inbox and
    // both must be found under Deleted Items.
    projects->Delete();
    EXPECT_FALSE(inbox->Item(QString::fromUtf8("\u00C4rger")));
    Err::Clear();
    EXPECT_TRUE(profile.deletedItems()->Folders()->Item(QString::fromUtf8("\u00E4rger"))->Folders()->Item("old"));
    EXPECT_FALSE(Err::Failed());

    const QString path = home.path("dup.pst");
    profile.ns()->AddStore(path, "Dup");
    // Mail is made before Other, so its EntryID tells later which of the two equal names was
    // found.
    const QString firstId = profile.folder("\\\\Dup\\Mail")->EntryID();
    profile.folder("\\\\Dup\\Other");
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Dup"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Written straight into the closed file, because Add refuses such a pair of names.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE folders SET name = 'MAIL' WHERE name = 'Other'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    profile.ns()->AddStore(path, "Dup");
    FoldersPtr dup = profile.ns()->Folders()->Item("Dup")->Folders();
    EXPECT_EQ(dup->Item("mail")->EntryID(), firstId);
    // Once the first is gone from this level, the same name must lead to the second instead of to
    // nothing.
    dup->Item("mail")->Delete();
    EXPECT_EQ(dup->Item("Mail")->Name(), "MAIL");
    EXPECT_FALSE(Err::Failed());
}

// The first Delete moves a folder to Deleted Items, the second one, from there, removes it with
// all it holds. Handles taken at the start are kept through both to see what they answer.
TEST_F(NameSpaceTest, DeletedFoldersGoToDeletedItemsThenForGood)
{
    TestProfile profile;
    MAPIFolderPtr projects = profile.folder("Inbox\\Projects");
    ItemPtr item = profile.addMail(profile.folder("Inbox\\Projects\\Old"), "inside");
    const QString entryId = projects->EntryID();
    // A sibling that has to stay in the Inbox when Projects leaves it.
    profile.folder("Inbox\\Zebra");
    projects->Delete();
    // The same handle follows the folder to its new place. The EntryID stays as well, whereas an
    // item gets a new one when it moves.
    EXPECT_EQ(projects->FolderPath(), "\\\\Personal Folders\\Deleted Items\\Projects");
    EXPECT_EQ(projects->EntryID(), entryId);
    EXPECT_EQ(item->Subject(), "inside");
    // The folder lists follow: gone from the Inbox, listed in Deleted Items with its own subfolder.
    auto names = [](const MAPIFolderPtr& folder) {
        QStringList out;
        FoldersPtr folders = folder->Folders();
        for (int32_t i = 1; i <= folders->Count(); ++i)
            out << folders->Item(i)->Name();
        return out;
    };
    EXPECT_EQ(names(profile.inbox()), QStringList{"Zebra"});
    EXPECT_EQ(names(profile.deletedItems()), QStringList{"Projects"});
    EXPECT_EQ(names(projects), QStringList{"Old"});
    EXPECT_EQ(profile.deletedItems()->Folders()->Item("projects")->EntryID(), entryId);
    projects->Delete();
    EXPECT_TRUE(names(profile.deletedItems()).isEmpty());
    // Now the folder's handle answers empty with ObjectNotFound, and the item that was inside it
    // with ItemMovedOrDeleted.
    EXPECT_EQ(projects->Name(), QString());
    EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
    Err::Clear();
    EXPECT_EQ(item->Subject(), QString());
    EXPECT_EQ(Err::Number(), Error::ItemMovedOrDeleted);
    Err::Clear();
    // A default folder and the top folder of the store both refuse to be deleted.
    for (MAPIFolderPtr keep : {profile.inbox(), profile.inbox()->Parent()}) {
        keep->Delete();
        EXPECT_EQ(Err::Number(), Error::OperationFailed);
        Err::Clear();
    }
}

// First answers the real dialog twice, once by choosing a folder and once by cancelling, then
// replaces it with a handler.
TEST_F(NameSpaceTest, PickFolderAsksTheHandlerOrShowsTheFolderDialog)
{
    TestProfile profile;
    profile.folder("Inbox\\Projects");
    {
        // The answers are set up before PickFolder is called, since it does not return until its
        // dialog is closed. They are used in order: choose, then reject.
        DialogAnswerer boxes;
        boxes.dialog([](QDialog& d) {
            auto* tree = d.findChild<QTreeWidget*>("treeFolders");
            EXPECT_TRUE(tree);
            // Returns by hand because ASSERT_TRUE cannot be used in a lambda that returns a value.
            if (!tree)
                return int(QDialog::Rejected);
            SaveScreenshot(&d, "PickFolder");
            // Projects lies below the Inbox, and without MatchRecursive the search would stop at
            // the tree's top level.
            const auto found = tree->findItems("Projects", Qt::MatchRecursive | Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1);
            if (!found.isEmpty())
                tree->setCurrentItem(found.first());
            return int(QDialog::Accepted);
        });
        boxes.rejectDialog();
        MAPIFolderPtr picked = profile.ns()->PickFolder();
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->FolderPath(), "\\\\Personal Folders\\Inbox\\Projects");
        // The second answer rejects the dialog, and a cancelled choice gives null.
        EXPECT_FALSE(profile.ns()->PickFolder());
    }
    // From here no dialog is answered any more, so the call can only come back through the
    // handler.
    profile.ns()->SetPickFolderHandler([&] { return profile.junk(); });
    EXPECT_TRUE(profile.ns()->PickFolder()->IsSameAs(profile.junk()));
}

// Follows one explorer through a selection, an item leaving its folder and a change of folder,
// then adds a second explorer to see which is active.
TEST_F(NameSpaceTest, ExplorersRaiseFolderSwitchAndSelectionChange)
{
    TestProfile profile;
    EXPECT_FALSE(profile.app()->ActiveExplorer());
    ExplorerPtr explorer = profile.app()->AddExplorer();
    ASSERT_EQ(profile.app()->ActiveExplorer(), explorer);
    EXPECT_TRUE(explorer->CurrentFolder()->IsSameAs(profile.inbox()));
    QSignalSpy switched(explorer.get(), &Explorer::FolderSwitch);
    QSignalSpy selection(explorer.get(), &Explorer::SelectionChange);
    ItemPtr a = profile.addMail(profile.inbox(), "a");
    ItemPtr b = profile.addMail(profile.inbox(), "b");
    explorer->SetSelection({a, b});
    // The spy was there before the two mails arrived, so a count of 1 also shows that new mail
    // does not raise SelectionChange.
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(explorer->Selection()->Count(), 2);
    // An item moved out of the folder drops out of the selection by itself, leaving only b.
    a->Move(profile.junk());
    EXPECT_EQ(explorer->Selection()->Count(), 1);
    EXPECT_EQ(explorer->Selection()->Item(1)->Subject(), "b");
    explorer->SetCurrentFolder(profile.junk());
    EXPECT_EQ(switched.count(), 1);
    // Moving a and switching the folder have together added one SelectionChange, from 1 to 2.
    EXPECT_EQ(selection.count(), 2);
    EXPECT_EQ(explorer->Selection()->Count(), 0);
    // The selection is empty after the switch, so position 1 is past its end and raises.
    EXPECT_FALSE(explorer->Selection()->Item(1));
    EXPECT_EQ(Err::Number(), Error::DispatchException);
    ExplorerPtr second = profile.app()->Explorers()->Add(profile.junk());
    EXPECT_EQ(profile.app()->Explorers()->Count(), 2);
    EXPECT_EQ(profile.app()->Explorers()->Item(1), explorer);
    // The explorer added last is the active one, while the list keeps the order of adding.
    EXPECT_EQ(profile.app()->ActiveExplorer(), second);
    second->Close();
    explorer->Close();
    EXPECT_FALSE(profile.app()->ActiveExplorer());
    EXPECT_EQ(profile.app()->Explorers()->Count(), 0);
}

// The events are raised through one reference and watched on others, so each spy must still count
// its event once.
TEST_F(NameSpaceTest, ApplicationEventsReachEveryReference)
{
    TestProfile profile;
    Application* running = Application::GetRunning();
    QSignalSpy startup(profile.application(), &Application::Startup);
    QSignalSpy logon(running, &Application::MAPILogonComplete);
    QSignalSpy quit(running, &Application::Quit);
    QSignalSpy menu(running, &Application::ItemContextMenuDisplay);
    profile.app()->RaiseStartup();
    profile.app()->RaiseMAPILogonComplete();
    profile.app()->RaiseItemContextMenuDisplay(nullptr, std::make_shared<Selection>(QList<ItemPtr>{}));
    profile.app()->RaiseQuit();
    EXPECT_EQ(startup.count(), 1);
    EXPECT_EQ(logon.count(), 1);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(profile.ns()->CurrentProfileName(), "Test");
    EXPECT_EQ(profile.ns()->CurrentUser()->Address(), "user@example.com");
}

// An explorer with a selected item refers back into the profile, and those references must not
// keep it open after the scope ends.
TEST_F(NameSpaceTest, TheProfileClosesWithItsLastReference)
{
    {
        TestProfile profile;
        ExplorerPtr explorer = profile.app()->AddExplorer();
        explorer->SetSelection({profile.addMail(profile.inbox(), "held")});
        ASSERT_TRUE(Application::GetRunning());
    }
    // With no profile open there is nothing to attach to, so GetRunning gives null and sets an
    // error.
    EXPECT_FALSE(Application::GetRunning());
    EXPECT_EQ(Err::Number(), Error::CannotCreateObject);
}

}  // namespace
