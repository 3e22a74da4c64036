/*
 * Runs Outlook items through moves, copies, deletions, saves, held writes, replies, attachments
 * and mail delivery, and checks what the profile holds afterwards. The tests act on one item
 * handle and then look at the result through a second handle, a folder listing or a rebuilt
 * profile. Rebuilding the TestProfile separates what reached the file from what only the session
 * held, so ids are kept as strings across it and items are looked up again. Err is state shared by
 * the calls: an expected failure has to be checked and cleared before a later assertion that
 * nothing failed can mean anything.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <unistd.h>

#include "platform/err/Err.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "platform/win/Clock.h"
#include "testing/FileSizeLimit.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"
#include "ItemFixture_test.h"

using namespace Outlook;

namespace {

// A move ends the life of the old item: the result has a new id, and the handles taken before the
// move are of no further use. The item carries a property, an attachment, two recipients and an
// unsaved flag, so a part dropped on the way shows up.
TEST_F(ItemTest, MoveGivesANewItemAndLeavesTheOldHandlesGone)
{
    MAPIFolderPtr inbox = profile->inbox();
    MAPIFolderPtr target = profile->folder("Inbox\\Target");
    // With a message already in the target, the expected order of subjects shows that the moved
    // one is placed last.
    profile->addMail(target, "already there");
    ItemPtr item = profile->addMail(inbox, "to move", "Ann <ann@example.com>", "a@example.com; B <b@example.com>");
    item->UserProperties()->Add("OstProcessed", olText)->SetValue(" 12 ");
    item->Attachments()->AddData("a.txt", "hello");
    item->SetImportance(olImportanceHigh);  // unsaved: goes with the move
    const QString oldId = item->EntryID();
    // A second handle, fetched by id, so that the move can be seen to end this one too and not
    // only the handle it was called on.
    ItemPtr sameItem = profile->ns()->GetItemFromID(oldId);
    ASSERT_TRUE(sameItem);
    EXPECT_EQ(sameItem->Importance(), olImportanceHigh);  // one object behind both handles

    ItemPtr moved = item->Move(target);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(Err::Failed());
    EXPECT_NE(moved->EntryID(), oldId);
    EXPECT_TRUE(moved->Parent()->IsSameAs(target));
    EXPECT_EQ(TestProfile::subjects(target), QStringList({"already there", "to move"}));
    EXPECT_EQ(inbox->Items()->Count(), 0);
    // The importance was never saved on the old item, so finding it here shows that the move
    // itself wrote the pending change.
    EXPECT_EQ(moved->Importance(), olImportanceHigh);
    EXPECT_EQ(moved->Recipients()->Count(), 2);
    EXPECT_EQ(moved->UserProperties()->Find("OstProcessed")->Value().toString(), " 12 ");
    EXPECT_EQ(moved->Attachments()->Item(1)->Data(), "hello");

    expectGone(item);
    expectGone(sameItem);
    // The old id does not lead to the moved item: the lookup gives null and sets ObjectNotFound,
    // which is cleared before the new id is tried.
    EXPECT_FALSE(profile->ns()->GetItemFromID(oldId));
    EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
    Err::Clear();
    EXPECT_EQ(profile->ns()->GetItemFromID(moved->EntryID())->Subject(), "to move");
}

// MemoryHeld is compared before and after single parts are read. Recipients are counted from the
// start, while the body adds to the figure only once it has been asked for.
TEST_F(ItemTest, MemoryHeldGrowsWithEachPartRead)
{
    QStringList to;
    for (int i = 0; i < 50; ++i)
        to << QStringLiteral("Recipient %1 <recipient%1@example.com>").arg(i);
    const QString body = QString(10000, QLatin1Char('x'));
    QString id;
    {
        // The inner block drops the handle that built the message, so only the id is left and the
        // lookup below starts with a body that has not been read.
        ItemPtr item = profile->addMail(profile->inbox(), "big", "Ann <ann@example.com>", to.join("; "));
        item->SetBody(body);
        item->Save();
        id = item->EntryID();
    }
    ItemPtr item = profile->ns()->GetItemFromID(id);
    ASSERT_TRUE(item);
    // The recipients are read with the row: every name and address, two bytes a character, which
    // is not part of the stored size.
    const int64_t withRecipients = item->MemoryHeld();
    // Asking for the recipients must not raise the figure, since they came with the row.
    EXPECT_EQ(item->Recipients()->Count(), 50);
    EXPECT_EQ(item->MemoryHeld(), withRecipients);
    // The sample is 12 characters of name and 23 of address, so the bound is 50 * 2 * 35 = 3500
    // bytes. Recipients 0 to 9 are two characters shorter, which puts the plain text at 3460
    // bytes; the figure has to hold something beyond those characters to pass.
    EXPECT_GT(withRecipients, 50 * 2 * int64_t(QStringLiteral("Recipient 10recipient10@example.com").size()));
    EXPECT_EQ(item->Body(), body);
    // Reading the body must add at least its 10000 characters at two bytes each, 20000 bytes on
    // top of the earlier figure.
    EXPECT_GE(item->MemoryHeld(), withRecipients + 2 * body.size());
    EXPECT_GT(item->MemoryHeld(), item->Size());
}

// Moving into another store is checked part by part: copy recipient, headers, both attachments
// with their bytes, and a date property.
TEST_F(ItemTest, MoveToAnotherStoreKeepsEveryPart)
{
    // The path starts from the new store's own root path, which makes it \\Archive\Inbox\Old and
    // keeps it apart from the Inbox of the default store.
    MAPIFolderPtr archive = profile->folder(profile->addStore("Archive")->FolderPath() + "\\Inbox\\Old");
    TestProfile::Mail mail;
    mail.subject = "to archive";
    mail.cc = "C <c@example.com>";
    mail.headers = "X-Test: yes\r\n";
    mail.attachments = {{"one.bin", QByteArray(3000, 'x')}, {"two.txt", "two"}};
    ItemPtr item = profile->addMail(profile->inbox(), mail);
    item->UserProperties()->Add("RROst", olDateTime)->SetValue(QDateTime(QDate(2007, 3, 15), QTime(8, 0)));
    item->Save();

    ItemPtr moved = item->Move(archive);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->Parent()->FolderPath(), "\\\\Archive\\Inbox\\Old");
    // CC gives the display name alone; the address stays with the recipient.
    EXPECT_EQ(moved->CC(), "C");
    EXPECT_EQ(moved->InternetHeaders(), "X-Test: yes\r\n");
    ASSERT_EQ(moved->Attachments()->Count(), 2);
    EXPECT_EQ(moved->Attachments()->Item(1)->Data(), QByteArray(3000, 'x'));
    // The property was added as "RROst" and is looked up as "rrost": names match whatever their
    // case.
    EXPECT_EQ(moved->UserProperties()->Find("rrost")->Value().toDateTime(), QDateTime(QDate(2007, 3, 15), QTime(8, 0)));
    EXPECT_EQ(profile->inbox()->Items()->Count(), 0);
    expectGone(item);
}

// Copy puts a separate item at the end of the folder the original is in, and a later change to the
// copy must not show on the original.
TEST_F(ItemTest, CopyMakesANewItemLastInTheSameFolder)
{
    MAPIFolderPtr inbox = profile->inbox();
    ItemPtr item = profile->addMail(inbox, "original");
    // A message after the original makes the position of the copy visible: last in the folder, not
    // next to its source.
    profile->addMail(inbox, "later");
    ItemPtr copy = item->Copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->EntryID(), item->EntryID());
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList({"original", "later", "original"}));
    copy->SetSubject("copy");
    copy->Save();
    EXPECT_EQ(item->Subject(), "original");
    EXPECT_FALSE(Err::Failed());
}

// A copy, or a move into another store, takes the item's unsaved changes along without saving
// them on the item first: a process stopped before the item itself is moved or saved leaves no
// change (no record that it was filed) on it.
TEST_F(ItemTest, CopiesAndMovesToAnotherStoreTakeUnsavedChangesWithoutSavingTheItem)
{
    MAPIFolderPtr inbox = profile->inbox();
    MAPIFolderPtr archive = profile->folder(profile->addStore("Archive")->FolderPath() + "\\Inbox\\Old");
    MAPIFolderPtr filed = profile->folder("Inbox\\Filed");
    ItemPtr item = profile->addMail(inbox, "to file");
    item->UserProperties()->Add("OstProcessed", olText)->SetValue(" 12 ");

    // PrepareCopy hands back an item that is not in the store yet. It has no id until its own
    // Save, which then puts it in the folder given here.
    ItemPtr prepared = item->PrepareCopy(filed);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->EntryID().isEmpty()) << "written only by its own save";
    prepared->Save();
    // The three ways to copy are checked alike: into another store, into the same folder, and
    // prepared then saved. The list is built before the loop body runs, so the copies exist before
    // the first check.
    for (const ItemPtr& copy : {item->CopyTo(archive), item->Copy(), prepared}) {
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->UserProperties()->Find("OstProcessed")->Value().toString(), " 12 ");
    }
    // Copying three times has left the property pending on the item. Discarding therefore brings
    // back an item without it, which shows that no copy saved it on the source.
    EXPECT_FALSE(item->Saved());
    item->Close(olDiscard);  // what the store holds of the item
    EXPECT_FALSE(item->UserProperties()->Find("OstProcessed"));

    // A new value tells the moved item from the earlier copies, which carry " 12 ".
    item->UserProperties()->Add("OstProcessed", olText)->SetValue(" 7 ");
    ItemPtr moved = item->Move(archive);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->UserProperties()->Find("OstProcessed")->Value().toString(), " 7 ");
    // One of the two is the copy made by CopyTo, the other the item moved just now.
    EXPECT_EQ(TestProfile::subjects(archive), QStringList({"to file", "to file"}));
    EXPECT_EQ(TestProfile::subjects(filed), QStringList{"to file"});
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList{"to file"}) << "the copy Copy made";
    EXPECT_FALSE(Err::Failed());
}

// The copy is saved, changed and saved again. If the second save used the source's row for any
// part, the source would show the new body, recipient or property after reopening.
TEST_F(ItemTest, ACopyChangedAfterItsFirstSaveWritesItsPartsUnderItsOwnRow)
{
    ItemPtr item = profile->addMail(profile->inbox(), "original", "Ann <ann@example.com>", "Bob <bob@example.com>",
                                    "first body");
    item->Close(olDiscard);  // read back from the store, as a stored message is
    ASSERT_EQ(item->Body(), "first body");
    // The copy is made from an item whose body has just been read from the store, so it starts
    // from parts that belong to a stored row.
    ItemPtr copy = item->PrepareCopy(profile->folder("Inbox\\Filed"));
    ASSERT_TRUE(copy);
    copy->Save();
    copy->SetBody("second body");
    copy->Recipients()->Add("Cy <cy@example.com>");
    copy->UserProperties()->Add("Mark", olText)->SetValue("x");
    copy->Save();
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();

    const QString itemID = item->EntryID();
    const QString copyID = copy->EntryID();
    // The ids were taken as strings above because the handles have to be let go before their
    // profile is destroyed.
    item.reset();
    copy.reset();
    // The reset ends the old profile before the next one is built. A plain assignment would
    // construct the new one while the old one still existed.
    profile.reset();
    profile = std::make_unique<TestProfile>();
    const ItemPtr original = profile->ns()->GetItemFromID(itemID);
    const ItemPtr saved = profile->ns()->GetItemFromID(copyID);
    ASSERT_TRUE(original && saved);
    EXPECT_EQ(original->Body(), "first body");
    EXPECT_EQ(original->Recipients()->Count(), 1);
    // Looked for on the source as well as on the copy, so that a property written under the wrong
    // row is caught from both sides.
    EXPECT_FALSE(original->UserProperties()->Find("Mark"));
    EXPECT_EQ(saved->Body(), "second body");
    EXPECT_EQ(saved->Recipients()->Count(), 2);
    ASSERT_TRUE(saved->UserProperties()->Find("Mark"));
    EXPECT_FALSE(Err::Failed());
}

// The first deletion moves the item to Deleted Items and the second, made from there, removes it.
// The bin used is the one in the item's own store.
TEST_F(ItemTest, DeleteGoesToDeletedItemsOfItsStoreAndFromThereForGood)
{
    ItemPtr item = profile->addMail(profile->inbox(), "doomed");
    item->Delete();
    expectGone(item);
    // This collection is kept through the whole test and follows the folder: its count goes from 1
    // to 0 without being fetched again.
    ItemsPtr deleted = profile->deletedItems()->Items();
    ASSERT_EQ(deleted->Count(), 1);
    ItemPtr inBin = deleted->Item(1);
    EXPECT_EQ(inBin->Subject(), "doomed");
    inBin->Delete();
    EXPECT_EQ(deleted->Count(), 0);
    expectGone(inBin);

    // The same deletion in a second store must fill that store's bin and leave the default one
    // empty.
    MAPIFolderPtr other = profile->folder(profile->addStore("Other")->FolderPath() + "\\Mail");
    ItemPtr there = profile->addMail(other, "in other store");
    there->Delete();
    EXPECT_EQ(TestProfile::subjects(profile->folder("\\\\Other\\Deleted Items")), QStringList({"in other store"}));
    EXPECT_EQ(deleted->Count(), 0);
}

// Subject and read flag are changed together and then discarded: the subject goes back, the read
// flag does not, since it was written when it was set.
TEST_F(ItemTest, ChangesWaitForSaveButTheReadFlagIsWrittenAtOnce)
{
    ItemPtr item = profile->addMail(profile->inbox(), "subject");
    const QString id = item->EntryID();
    item->SetSubject("changed");
    item->SetUnRead(false);
    EXPECT_FALSE(item->Saved());
    // Discarding returns the item to its stored state, which by now already includes the read
    // flag.
    item->Close(olDiscard);
    EXPECT_EQ(item->Subject(), "subject");
    EXPECT_FALSE(item->UnRead());

    // Closing with olSave writes the pending flag just as Save would; the reopened profile shows
    // that it reached the file.
    item->SetFlagStatus(olFlagMarked);
    item->Close(olSave);
    profile.reset();
    profile = std::make_unique<TestProfile>();
    ItemPtr again = profile->ns()->GetItemFromID(id);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->UnRead());
    EXPECT_EQ(again->FlagStatus(), olFlagMarked);
}

// A save writes the body, HTML body and headers only when one of them changed; each change, made
// on an item read from the store or after another save, still reaches the file.
TEST_F(ItemTest, EveryChangeOfTheTextsIsSavedAndOtherSavesKeepThem)
{
    const QString id = profile->addMail(profile->inbox(), "texts", "Ann <ann@example.com>", "b@example.com", "first")
                           ->EntryID();
    // Declared ahead of the lambda, which captures it by reference and drops it before the profile
    // goes.
    ItemPtr item;
    // Reads the item again from the file: no handle of the old session is left.
    const auto reopened = [&] {
        item.reset();
        profile.reset();
        profile = std::make_unique<TestProfile>();
        return profile->ns()->GetItemFromID(id);
    };
    item = reopened();
    // Only a property changes here, on an item fresh from the file. The saves that follow
    // alternate between the body and something else, so that a save that skips the texts and one
    // that writes them come one after the other.
    item->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 ");
    item->Save();
    item->SetBody("second");
    item->Save();
    item->SetUnRead(false);
    item->Save();
    item = reopened();
    EXPECT_EQ(item->Body(), "second");
    EXPECT_EQ(item->UserProperties()->Find("OstProcessed")->Value().toString(), " 1 ");

    // Setting the HTML body does not rewrite the plain one: the checks below still expect "second"
    // beside the new HTML.
    item->SetHTMLBody("<p>third</p>");
    item->SetSubject("texts again");
    item->Save();
    item = reopened();
    // The headers alone are set on a freshly read item. The save must not blank the two bodies,
    // which this handle has not asked for.
    item->SetInternetHeaders("X-Test: yes\r\n");
    item->Save();
    item = reopened();
    EXPECT_EQ(item->Body(), "second");
    EXPECT_EQ(item->HTMLBody(), "<p>third</p>");
    EXPECT_EQ(item->InternetHeaders(), QByteArray("X-Test: yes\r\n"));

    // A discarded change is not written by a later save of something else.
    item->SetBody("dropped");
    item->Close(olDiscard);
    item->SetFlagStatus(olFlagMarked);
    item->Save();
    // The helper also empties the item variable, so item is null from here on and must not be used
    // further down.
    EXPECT_EQ(reopened()->Body(), "second");
    EXPECT_FALSE(Err::Failed());
}

// A move that carries unsaved changes and fails for want of room leaves them unsaved: a later
// save writes every one of them.
TEST_F(ItemTest, ChangesAMoveCouldNotWriteAreSavedLater)
{
    // The id is all that is kept of the building handle; the changes below are made on an item
    // looked up by it.
    const QString id =
        profile->addMail(profile->inbox(), "moving", "Ann <ann@example.com>", "b@example.com", "first")->EntryID();
    ItemPtr item = profile->ns()->GetItemFromID(id);
    item->SetBody("second");
    item->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 ");
    item->Attachments()->AddData("a.txt", "hello");
    const MAPIFolderPtr filed = profile->folder("Inbox\\Filed");
    {
        // The limit is held by this object and ends with the block, so the move runs into it and
        // the save further down has room again.
        FileSizeLimit diskFull(4096);
        EXPECT_FALSE(item->Move(filed));
    }
    ASSERT_TRUE(Err::Failed());
    // The move's error has to go first, or the check after Save would report the old failure as a
    // new one.
    Err::Clear();
    item->Save();
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();

    // Reading through a new profile shows that body, property and attachment came from the file
    // and not from the object that had kept them pending.
    item.reset();
    profile.reset();
    profile = std::make_unique<TestProfile>();
    item = profile->ns()->GetItemFromID(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Body(), "second");
    ASSERT_TRUE(item->UserProperties()->Find("OstProcessed"));
    EXPECT_EQ(item->UserProperties()->Find("OstProcessed")->Value().toString(), " 1 ");
    ASSERT_EQ(item->Attachments()->Count(), 1);
    EXPECT_EQ(item->Attachments()->Item(1)->FileName(), "a.txt");
}

// Moves made between HoldWrites and WriteHeld are visible to readers at once but reach the file in
// one go. The test runs once with room on the disk and once without: in the first case events fire
// and the old handles are gone, in the second everything is put back.
TEST_F(ItemTest, HeldWritesReachTheFileTogetherAndAreUndoneWholeWhenTheyCannotBeWritten)
{
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "disk full at the write" : "written");
        // Both rounds use the same stored profile, so the second needs a folder of its own; the
        // two messages filed in the first round would otherwise spoil its counts. The inbox needs
        // no such care, as the first round leaves it empty.
        const QString filedPath = diskFull ? "Inbox\\Filed when full" : "Inbox\\Filed";
        const MAPIFolderPtr inbox = profile->inbox();
        const MAPIFolderPtr filed = profile->folder(filedPath);
        ItemPtr read = profile->addMail(inbox, "read", "Ann <ann@example.com>", "b@example.com");
        ItemPtr recorded = profile->addMail(inbox, "recorded", "Ann <ann@example.com>", "b@example.com");
        // The collections are fetched and watched before the hold begins, so the spies cover the
        // held moves as well as the final write.
        const ItemsPtr inboxItems = inbox->Items();
        const ItemsPtr filedItems = filed->Items();
        QSignalSpy removed(inboxItems.get(), &Items::ItemRemove);
        QSignalSpy added(filedItems.get(), &Items::ItemAdd);

        profile->ns()->HoldWrites();
        // The read flag is normally written as soon as it is set. Under the hold it waits too, and
        // a failed write has to take it back.
        read->SetUnRead(false);
        const ItemPtr movedRead = read->Move(filed);
        recorded->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 ");
        const ItemPtr movedRecorded = recorded->Move(filed);
        ASSERT_TRUE(movedRead && movedRecorded);
        // Reads see the held writes; the events wait for the file.
        EXPECT_EQ(inboxItems->Count(), 0);
        EXPECT_EQ(filedItems->Count(), 2);
        EXPECT_EQ(removed.count(), 0);
        EXPECT_EQ(added.count(), 0);
        {
            // An optional lets the limit exist in one round only, while still ending with this
            // block in both.
            std::optional<FileSizeLimit> full;
            if (diskFull)
                full.emplace(4096);
            // The result tells whether the held writes reached the file, and Err must agree with
            // it.
            EXPECT_EQ(profile->ns()->WriteHeld(), !diskFull);
        }
        EXPECT_EQ(Err::Failed(), diskFull);
        Err::Clear();
        if (diskFull) {
            // As if nothing had been held: the items where they were, their record unsaved.
            EXPECT_EQ(removed.count(), 0);
            EXPECT_EQ(added.count(), 0);
            EXPECT_EQ(inboxItems->Count(), 2);
            EXPECT_EQ(filedItems->Count(), 0);
            EXPECT_EQ(read->Subject(), "read");
            // The two changes are undone differently. The read flag returns to its stored state,
            // while the property, which was pending before the move, stays on the item as an
            // unsaved change.
            EXPECT_TRUE(read->UnRead());
            EXPECT_FALSE(recorded->Saved());
            EXPECT_EQ(recorded->UserProperties()->Find("OstProcessed")->Value().toString(), " 1 ");
            // The handle a held move returned stands for an item that was never stored, so it is
            // gone once the writes are undone.
            expectGone(movedRead);
            ASSERT_FALSE(Err::Failed());
        } else {
            // Both events per message arrive only now, after the file was written: two removals
            // and two additions.
            EXPECT_EQ(removed.count(), 2);
            EXPECT_EQ(added.count(), 2);
            expectGone(read);
        }

        read.reset();
        recorded.reset();
        profile.reset();
        profile = std::make_unique<TestProfile>();
        // After reopening, the failed round must show both messages in the inbox in their old
        // order, and the written round none.
        const QStringList there = diskFull ? QStringList{"read", "recorded"} : QStringList{};
        QStringList inInbox;
        const ItemsPtr reopened = profile->inbox()->Items();
        // Items are counted from 1, so the loop includes Count itself.
        for (int32_t i = 1; i <= reopened->Count(); ++i)
            inInbox << reopened->Item(i)->Subject();
        EXPECT_EQ(inInbox, there);
        EXPECT_EQ(profile->folder(filedPath)->Items()->Count(), diskFull ? 0 : 2);
    }
}

// One property of each type used here is written, along with one that never gets a value, and
// compared after reopening. Refused operations in between must leave the earlier values as they
// were.
TEST_F(ItemTest, UserPropertiesOfEveryTypeSurviveReopening)
{
    const QDateTime when(QDate(2007, 1, 15), QTime(10, 5, 30));
    QString id;
    {
        ItemPtr item = profile->addMail(profile->inbox(), "with properties");
        UserPropertiesPtr props = item->UserProperties();
        props->Add("OstProcessed", olText)->SetValue(" 3  7 ");
        props->Add("Ost-SpamCorpusGood", olNumber)->SetValue(3);
        props->Add("RROst", olDateTime)->SetValue(when);
        props->Add("RRCreated", olYesNo)->SetValue(true);
        // A property without a value still counts. It comes back as the fifth one, with an invalid
        // date and an empty string.
        props->Add("Unset", olDateTime);
        // The same name and type again is the same property; another type is refused.
        EXPECT_EQ(props->Add("ostprocessed", olText)->Value().toString(), " 3  7 ");
        EXPECT_FALSE(props->Add("OstProcessed", olNumber));
        EXPECT_EQ(Err::Number(), Error::OperationFailed);
        Err::Clear();
        // The text cannot become a date, so the call sets TypeMismatch; the comparison with the
        // earlier date further down shows that the old value stayed.
        props->Find("RROst")->SetValue("not a date");
        EXPECT_EQ(Err::Number(), Err::TypeMismatch);
        Err::Clear();
        item->Save();
        id = item->EntryID();
    }
    profile.reset();
    profile = std::make_unique<TestProfile>();
    ItemPtr item = profile->ns()->GetItemFromID(id);
    ASSERT_TRUE(item);
    UserPropertiesPtr props = item->UserProperties();
    ASSERT_EQ(props->Count(), 5);
    EXPECT_EQ(props->Item(1)->Name(), "OstProcessed");
    EXPECT_EQ(props->Find("OstProcessed")->Value(), QVariant(QStringLiteral(" 3  7 ")));
    // The value was set as the integer 3 and is compared with a double after reopening.
    EXPECT_EQ(props->Find("Ost-SpamCorpusGood")->Value(), QVariant(3.0));
    EXPECT_EQ(props->Find("Ost-SpamCorpusGood")->Type(), olNumber);
    EXPECT_EQ(props->Find("RROst")->Value().toDateTime(), when);
    EXPECT_EQ(props->Find("RRCreated")->Value(), QVariant(true));
    EXPECT_FALSE(props->Find("Unset")->Value().toDateTime().isValid());
    EXPECT_EQ(props->Find("Unset")->Value().toString(), QString());
    // A name that is not there gives null and no error, as the check on the next line confirms.
    EXPECT_FALSE(props->Find("Missing"));
    EXPECT_FALSE(Err::Failed());
    // Item takes a name as well as a position. The deletion is followed by a save, after which
    // four of the five properties remain.
    props->Item(QVariant(QStringLiteral("RRCreated")))->Delete();
    item->Save();
    EXPECT_EQ(profile->ns()->GetItemFromID(id)->UserProperties()->Count(), 4);
}

// A failure is armed for one operation at a time, with a subject edit pending. The operation must
// report the given number and text and leave the folder, the id and the other folders as they
// were.
TEST_F(ItemTest, InjectedFailuresChangeNothing)
{
    const struct
    {
        FailOp op;
        const char* name;
    } cases[] = {{FailOp::Move, "move"}, {FailOp::Copy, "copy"}, {FailOp::Save, "save"}, {FailOp::Delete, "delete"}};
    MAPIFolderPtr inbox = profile->inbox();
    ItemPtr item = profile->addMail(inbox, "steady");
    const QString id = item->EntryID();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Err::Clear();
        // The last argument is how often the failure strikes: 1 here, so it is used up within the
        // round and cannot spill into the next operation.
        profile->ns()->InjectFailure(c.op, -2147221233, "Injected failure", 1);
        item->SetSubject("edited");
        switch (c.op) {
        case FailOp::Move: EXPECT_FALSE(item->Move(profile->junk())); break;
        case FailOp::Copy: EXPECT_FALSE(item->Copy()); break;
        case FailOp::Save: item->Save(); break;
        case FailOp::Delete: item->Delete(); break;
        }
        EXPECT_EQ(Err::Number(), -2147221233);
        EXPECT_EQ(Err::Description(), "Injected failure");
        // The edit is still pending after the failure, even after a failed Save, and has to be
        // dropped before the stored subject is compared.
        item->Close(olDiscard);
        EXPECT_EQ(TestProfile::subjects(inbox), QStringList({"steady"}));
        EXPECT_EQ(item->EntryID(), id);
        // Counts cannot be negative, so a sum of 0 means that neither Junk nor Deleted Items
        // received anything.
        EXPECT_EQ(profile->junk()->Items()->Count() + profile->deletedItems()->Items()->Count(), 0);
    }
    // Each injection was used once; the next call works.
    Err::Clear();
    EXPECT_TRUE(item->Copy());
    // With -1 in place of a number of uses, the failure is left armed over two saves and is taken
    // away by ClearInjectedFailures, after which the same save succeeds.
    profile->ns()->InjectFailure(FailOp::Save, Error::OperationFailed, {}, -1);
    item->Save();
    item->Save();
    EXPECT_EQ(Err::Number(), Error::OperationFailed);
    profile->ns()->ClearInjectedFailures();
    Err::Clear();
    item->Save();
    EXPECT_FALSE(Err::Failed());
}

// A forward keeps the attachments and starts without recipients; a reply drops the attachments and
// goes to the sender. Both are new items without a place in the store until they are saved or
// sent.
TEST_F(ItemTest, ForwardAndRepliesAreNewUnsavedMail)
{
    ItemPtr item = profile->addMail(profile->inbox(), "Plans", "Ann <ann@example.com>",
                                    "Test User <user@example.com>; Bob <bob@example.com>", "The plan.");
    item->SetCC("Cy <cy@example.com>");
    item->Attachments()->AddData("plan.txt", "plan");
    item->Save();

    ItemPtr forward = item->Forward();
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->Subject(), "FW: Plans");
    EXPECT_EQ(forward->Recipients()->Count(), 0);
    EXPECT_EQ(forward->Attachments()->Count(), 1);
    EXPECT_TRUE(forward->Body().contains("The plan."));
    // An empty id marks the forward as not stored yet.
    EXPECT_TRUE(forward->EntryID().isEmpty());
    forward->Recipients()->Add("dan@example.com");
    forward->Send();
    EXPECT_FALSE(Err::Failed());

    ItemPtr reply = item->Reply();
    EXPECT_EQ(reply->Subject(), "RE: Plans");
    EXPECT_EQ(reply->To(), "Ann");
    EXPECT_EQ(reply->Attachments()->Count(), 0);

    // The sender comes first, then the others in their old order. The Test User address, also a
    // recipient of the original, is left out, and Cy stays a copy recipient.
    ItemPtr all = item->ReplyAll();
    QStringList addresses;
    for (int32_t i = 1; i <= all->Recipients()->Count(); ++i)
        addresses.append(all->Recipients()->Item(i)->Address());
    EXPECT_EQ(addresses, QStringList({"ann@example.com", "bob@example.com", "cy@example.com"}));
    EXPECT_EQ(all->CC(), "Cy");
    all->Save();
    // Only the reply to all was saved. The forward was sent and the plain reply never stored, so
    // neither is listed among the drafts.
    EXPECT_EQ(TestProfile::subjects(profile->drafts()), QStringList({"RE: Plans"}));
}

// Follows one attachment from a file on disk into the item, out to another file, and through a
// rename done by adding and deleting.
TEST_F(ItemTest, AttachmentsAreSavedRenamedAndDeleted)
{
    const QString source = home.path("report.txt");
    {
        // The block ends the QFile, which closes it and writes its buffer out, before the
        // attachment is read from that path.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("figures");
    }
    ItemPtr item = profile->addMail(profile->inbox(), "with file");
    AttachmentsPtr attachments = item->Attachments();
    ASSERT_TRUE(attachments->Add(source, olByValue, 1, "Report"));
    // A missing source file gives null and FileNotFound, and adds nothing to the item.
    EXPECT_FALSE(attachments->Add(home.path("missing.txt")));
    EXPECT_EQ(Err::Number(), Err::FileNotFound);
    Err::Clear();
    item->Save();

    ItemPtr again = profile->ns()->GetItemFromID(item->EntryID());
    AttachmentPtr a = again->Attachments()->Item(1);
    // The file name comes from the path, while the display name is the fourth argument given to
    // Add.
    EXPECT_EQ(a->FileName(), "report.txt");
    EXPECT_EQ(a->DisplayName(), "Report");
    a->SaveAsFile(home.path("out.txt"));
    QFile out(home.path("out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "figures");

    // Renaming as the attachment tools do it: add the new one, then delete the old one.
    AttachmentPtr renamed = again->Attachments()->Add(home.path("out.txt"), olByValue, 1, "renamed.txt");
    a->Delete();
    again->Save();
    // A handle to a deleted attachment answers with position 0 and sets ObjectNotFound.
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
    Err::Clear();
    AttachmentsPtr after = profile->ns()->GetItemFromID(item->EntryID())->Attachments();
    ASSERT_EQ(after->Count(), 1);
    EXPECT_EQ(after->Item(1)->DisplayName(), "renamed.txt");
    // The new attachment was second when it was added and moves up to 1 once the old one is gone.
    EXPECT_EQ(renamed->Index(), 1);
    // Saving through the deleted handle must not leave even an empty file behind.
    a->SaveAsFile(home.path("never.txt"));
    EXPECT_FALSE(QFile::exists(home.path("never.txt")));
}

// The type name and class number follow from the message class. A longer class counts as a kind of
// the shorter one only at a dot: "IPM.TaskRequest.Accept" is a task request, while "IPM.Taskforce"
// merely begins with the letters of "IPM.Task" and falls back to mail.
TEST_F(ItemTest, KindsAreToldApartByTypeNameAndClass)
{
    const struct
    {
        const char* messageClass;
        const char* typeName;
        int32_t objectClass;
    } cases[] = {
        {"IPM.Note", "MailItem", olMail},
        {"IPM.Note.SMIME", "MailItem", olMail},
        {"REPORT.IPM.Note.NDR", "ReportItem", olReport},
        {"IPM.Schedule.Meeting.Request", "MeetingItem", olMeetingRequest},
        {"IPM.Post", "PostItem", olPost},
        {"IPM.Contact", "ContactItem", olContact},
        {"IPM.DistList", "DistListItem", olDistributionList},
        {"IPM.Appointment", "AppointmentItem", olAppointment},
        {"IPM.Task", "TaskItem", olTask},
        {"IPM.TaskRequest.Accept", "TaskRequestItem", olTaskRequest},
        {"IPM.StickyNote", "NoteItem", olNote},
        {"IPM.Activity", "JournalItem", olJournal},
        {"IPM.Taskforce", "MailItem", olMail},
    };
    for (const auto& c : cases) {
        TestProfile::Mail mail;
        mail.subject = c.messageClass;
        mail.messageClass = c.messageClass;
        ItemPtr item = profile->addMail(profile->inbox(), mail);
        // The item is looked up by id, so the kind is checked on what the profile returns for it
        // and not only on the handle from adding it.
        ItemPtr read = profile->ns()->GetItemFromID(item->EntryID());
        EXPECT_EQ(read->TypeName(), c.typeName) << c.messageClass;
        EXPECT_EQ(read->Class(), c.objectClass) << c.messageClass;
    }
}

// A raw message is delivered directly and then again from an mbox file. Sender, recipients,
// importance and time must come from its headers.
TEST_F(ItemTest, DeliveredMailArrivesUnreadLastWithItsHeaders)
{
    // Pins the clock so that the result does not depend on when the test runs; the received time
    // expected below is the one in the headers.
    Win::SetClockSource([] { return QDateTime(QDate(2007, 3, 15), QTime(12, 0)); });
    const QByteArray raw = "Received: from a by b; Thu, 15 Mar 2007 11:00:00 +0000\r\n"
                           "From: Ann Lee <ann@example.com>\r\nTo: user@example.com, Bob <bob@example.com>\r\n"
                           "Subject: Hello there\r\nDate: Thu, 15 Mar 2007 11:00:00 +0000\r\n"
                           "Importance: high\r\nMessage-ID: <m1@example.com>\r\n\r\nBody text\r\n";
    profile->addMail(profile->inbox(), "earlier");
    ItemPtr item = profile->inbox()->DeliverMessage(ParseMessage(raw));
    ASSERT_TRUE(item);
    EXPECT_EQ(TestProfile::subjects(profile->inbox()), QStringList({"earlier", "Hello there"}));
    EXPECT_TRUE(item->UnRead());
    EXPECT_EQ(item->ReceivedTime(), QDateTime(QDate(2007, 3, 15), QTime(11, 0), Qt::UTC));
    EXPECT_EQ(item->SenderName(), "Ann Lee");
    EXPECT_EQ(item->SenderEmailAddress(), "ann@example.com");
    EXPECT_EQ(item->Recipients()->Count(), 2);
    EXPECT_EQ(item->Importance(), olImportanceHigh);
    EXPECT_TRUE(item->InternetHeaders().startsWith("Received: from a by b"));
    EXPECT_TRUE(item->Body().startsWith("Body text"));

    const QString eml = home.path("two.mbox");
    {
        QFile f(eml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An mbox starts each message with a "From " line that has no colon, after a blank line.
        // The raw text is copied first because replace changes the array in place, and its line
        // ends are cut down to a bare newline to suit the file.
        f.write("From ann@example.com Thu Mar 15 11:00:00 2007\n" + QByteArray(raw).replace("\r\n", "\n")
                + "\nFrom bob@example.com Thu Mar 15 11:00:00 2007\nSubject: Second\n\nx\n");
    }
    EXPECT_EQ(profile->deliver(eml, profile->junk()), 2);
    EXPECT_EQ(TestProfile::subjects(profile->junk()), QStringList({"Hello there", "Second"}));
    // A path that does not exist delivers nothing: the count is 0 and Err is set.
    EXPECT_EQ(profile->deliver(home.path("nothing-here.eml")), 0);
    EXPECT_TRUE(Err::Failed());
}

TEST_F(ItemTest, DeliveredMailKeepsTheTimeOfItsTopmostReceivedHeaderElseItsDateElseNow)
{
    // The clock stands years after the dates in the headers, so a fallback to the present cannot
    // pass for a time that was read from the message.
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC);
    Win::SetClockSource([now] { return now; });
    const QByteArray date = "Date: Mon, 1 Jan 2007 10:00:00 +0100\r\n";
    // Times are compared in UTC. 08:30 at -0500 is 13:30, while the lower Received header would
    // give 13:00, so taking the wrong one shows. The Date header, 10:00 at +0100, is 09:00.
    const struct
    {
        const char* name;
        QByteArray headers;
        QDateTime received;
    } cases[] = {
        {"the topmost of two Received headers",
         "Received: from relay by mx; Tue, 2 Jan 2007 08:30:00 -0500\r\n"
         "Received: from client by relay;\r\n\tTue, 2 Jan 2007 08:00:00 -0500\r\n" + date,
         QDateTime(QDate(2007, 1, 2), QTime(13, 30), Qt::UTC)},
        {"a folded Received header", "Received: from a by b\r\n  with SMTP; Wed, 3 Jan 2007 12:00:00 +0000\r\n" + date,
         QDateTime(QDate(2007, 1, 3), QTime(12, 0), Qt::UTC)},
        {"no Received header", date, QDateTime(QDate(2007, 1, 1), QTime(9, 0), Qt::UTC)},
        {"a Received header without a time", "Received: from a by b\r\n" + date,
         QDateTime(QDate(2007, 1, 1), QTime(9, 0), Qt::UTC)},
        {"neither", "", now},
    };
    for (const auto& c : cases) {
        const QByteArray raw = c.headers + "From: a@example.com\r\nSubject: " + c.name + "\r\n\r\nx\r\n";
        ItemPtr item = profile->inbox()->DeliverMessage(ParseMessage(raw));
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->ReceivedTime(), c.received) << c.name;
        // The time is checked a second time on the item found by its id, apart from the handle
        // that delivery returned.
        EXPECT_EQ(profile->ns()->GetItemFromID(item->EntryID())->ReceivedTime(), c.received) << c.name << " (stored)";
    }
}

// Four messages, of which the two in the middle are damaged, must come out as four items. The
// intact first and last ones show that the damage did not shift or swallow their neighbours.
TEST_F(ItemTest, BrokenMessagesOfAnMboxCostNoneOfTheOthers)
{
    QByteArray mbox = "From a@example.com Thu Mar 15 11:00:00 2007\n"
                      "From: a@example.com\nSubject: first\n\nfirst body\n\n";
    // Binary noise with NUL bytes and no header at all.
    mbox += "From b@example.com Thu Mar 15 11:01:00 2007\n";
    // As 131 is odd, 256 steps in a row run through all 256 byte values, and 4096 bytes make 16
    // such rounds. The newline value is replaced by 0, so the noise is a single long line and
    // cannot form a blank line or a new "From " line by itself.
    for (int i = 0; i < 4096; ++i)
        mbox += char((i * 131 + 7) % 256 == '\n' ? 0 : (i * 131 + 7) % 256);
    // Ends the line of noise and adds the blank line that comes before the next message.
    mbox += "\n\n";
    // Headers that lie: an undeclared charset, an encoded word cut short, a multipart without its
    // boundary, base64 that is not, and no blank line before the next message.
    mbox += "From c@example.com Thu Mar 15 11:02:00 2007\n"
            "From: =?utf-8?B?w6k@example.com\nSubject: =?x-none?Q?caf=E9?=\n"
            "Content-Type: multipart/mixed\nContent-Transfer-Encoding: base64\n\n"
            "@@@ not base64 \xff\xfe\n";
    mbox += "From d@example.com Thu Mar 15 11:03:00 2007\n"
            "From: D <d@example.com>\nTo: user@example.com\nSubject: last\n\nlast body\n";
    const QString path = home.path("broken.mbox");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mbox);
    }
    MAPIFolderPtr folder = profile->folder("Inbox\\Imported");
    EXPECT_EQ(profile->deliver(path, folder), 4);
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    const QStringList subjects = TestProfile::subjects(folder);
    // Stops here if the count is off, since the checks below reach for the first and fourth items.
    // Nothing is demanded of the two damaged ones beyond their being there.
    ASSERT_EQ(subjects.size(), 4);
    EXPECT_EQ(subjects.first(), "first");
    EXPECT_EQ(subjects.last(), "last");
    ItemsPtr items = folder->Items();
    EXPECT_TRUE(items->Item(1)->Body().startsWith("first body"));
    EXPECT_EQ(items->Item(4)->SenderEmailAddress(), "d@example.com");
    EXPECT_TRUE(items->Item(4)->Body().startsWith("last body"));
}

// One unreadable file in a folder must not stop the delivery of the files after it; its name is
// reported in the error.
TEST_F(ItemTest, UnreadableFilesOfAMailFolderAreNamedAfterTheOthersAreDelivered)
{
    // File permissions do not keep root from reading, so the unreadable file below could not be
    // set up.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QDir().mkpath(home.path("box"));
    for (const char* name : {"a.eml", "b.eml", "c.eml"}) {
        QFile f(home.path(QString("box/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The subject is the file name, so the folder listing shows which files were delivered and
        // in what order.
        f.write(QByteArray("Subject: ") + name + "\n\nx\n");
    }
    // An empty set of permissions takes away reading for everyone, the owner included.
    QFile::setPermissions(home.path("box/b.eml"), QFileDevice::Permissions());
    // The count covers only the delivered files, so a result of 2 goes together with an error that
    // is set.
    EXPECT_EQ(profile->deliver(home.path("box")), 2);
    EXPECT_TRUE(Err::Description().contains("b.eml")) << Err::Description().toStdString();
    EXPECT_EQ(TestProfile::subjects(profile->inbox()), QStringList({"a.eml", "c.eml"}));
    Err::Clear();
}

}  // namespace

namespace {

// A stored message saved or moved after a change, by a handle that read none of its parts or only
// some: its size still counts its body and attachments, as a handle that read them all counts them.
TEST_F(ItemTest, ASavedMessageKeepsTheSizeOfThePartsItDidNotRead)
{
    // A case says which parts the handle loads, what it then changes, and whether the change is
    // written by a move or by a save. The size must come out the same whichever parts were loaded.
    const struct
    {
        const char* name;
        std::function<void(const ItemPtr&)> read;   // what the handle reads before the change
        std::function<void(const ItemPtr&)> change;
        bool move;
    } cases[] = {
        {"a property saved, nothing read", [](const ItemPtr&) {},
         [](const ItemPtr& m) { m->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 "); }, false},
        {"a property moved with it, nothing read", [](const ItemPtr&) {},
         [](const ItemPtr& m) { m->UserProperties()->Add("OstProcessed", olText)->SetValue(" 1 "); }, true},
        {"the subject saved, nothing read", [](const ItemPtr&) {},
         [](const ItemPtr& m) { m->SetSubject("a longer subject than before"); }, false},
        {"flagged important and moved, the body read", [](const ItemPtr& m) { (void)m->Body(); },
         [](const ItemPtr& m) { m->SetImportance(olImportanceHigh); }, true},
        {"flagged important and saved, the attachments read", [](const ItemPtr& m) { (void)m->Attachments()->Count(); },
         [](const ItemPtr& m) { m->SetImportance(olImportanceHigh); }, false},
    };
    const MAPIFolderPtr filed = profile->folder("Inbox\\Filed");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemPtr made = profile->addMail(profile->inbox(), "sized", "Ann <ann@example.com>", "a@example.com", "body");
        // The 5000 bytes are far more than the rest of the message, so a size that forgot the
        // attachment would fall below the last check.
        made->Attachments()->AddData("a.txt", QByteArray(5000, 'x'));
        made->Save();
        const QString id = made->EntryID();
        // The building handle has read every part it made, so it is dropped and the item taken
        // from a new profile, where the parts count as not read.
        made.reset();
        profile = std::make_unique<TestProfile>();
        ItemPtr item = profile->ns()->GetItemFromID(id);
        ASSERT_TRUE(item);
        c.read(item);
        c.change(item);
        // The folder is looked up again because the profile was replaced in this round. The moved
        // item takes over the variable, as the old handle is finished after a move.
        if (c.move)
            item = item->Move(profile->folder("Inbox\\Filed"));
        else
            item->Save();
        ASSERT_TRUE(item);
        // A move gives a new id, so the id is taken after the change and not reused from before.
        const QString saved = item->EntryID();
        item.reset();
        profile = std::make_unique<TestProfile>();
        const ItemPtr again = profile->ns()->GetItemFromID(saved);
        ASSERT_TRUE(again);
        // Read before the body and attachments are touched, so this is the size as it was stored.
        // The parts are loaded only afterwards, for the comparison with a full count.
        const int32_t stored = again->Size();
        (void)again->Body();
        (void)again->Attachments()->Count();
        again->SetImportance(again->Importance());  // unsaved: the size is counted from every part
        EXPECT_EQ(stored, again->Size());
        EXPECT_GT(stored, 5000);
    }
}

}  // namespace
