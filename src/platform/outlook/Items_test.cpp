#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/store/Store.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

class ItemsTest : public ::testing::Test
{
protected:
    void SetUp() override { Err::Clear(); }
    TempHome home;
    TestProfile profile;
};

TEST_F(ItemsTest, ItemsComeOneBasedInArrivalOrderWithNewMailLast)
{
    MAPIFolderPtr inbox = profile.inbox();
    TestProfile::Mail late;
    late.subject = "second, received long ago";
    late.received = QDateTime(QDate(2001, 1, 1), QTime(9, 0));
    profile.addMail(inbox, "first");
    profile.addMail(inbox, late);
    ItemPtr elsewhere = profile.addMail(profile.folder("Inbox\\Elsewhere"), "moved in");
    profile.addMail(inbox, "third");
    elsewhere->Move(inbox);

    ItemsPtr items = inbox->Items();
    EXPECT_EQ(items->Count(), 4);
    EXPECT_EQ(TestProfile::subjects(inbox),
              QStringList({"first", "second, received long ago", "third", "moved in"}));
    EXPECT_EQ(items->Item(1)->Subject(), "first");
    EXPECT_EQ(items->Item(QVariant(4))->Subject(), "moved in");
    EXPECT_FALSE(Err::Failed());

    for (int32_t bad : {0, -1, 5}) {
        Err::Clear();
        EXPECT_FALSE(items->Item(bad)) << bad;
        EXPECT_EQ(Err::Number(), Error::DispatchException) << bad;
    }

    Err::Clear();
    EXPECT_EQ(items->GetFirst()->Subject(), "first");
    EXPECT_EQ(items->GetNext()->Subject(), "second, received long ago");
    EXPECT_EQ(items->GetLast()->Subject(), "moved in");
    EXPECT_EQ(items->GetPrevious()->Subject(), "third");
    EXPECT_TRUE(items->GetNext());
    EXPECT_FALSE(items->GetNext());
    EXPECT_FALSE(Err::Failed());
}

// The first position among a set of EntryIDs, read from the folder's order without the items.
TEST_F(ItemsTest, FirstPositionOfFindsTheEarliestOfTheGivenItems)
{
    MAPIFolderPtr inbox = profile.inbox();
    QStringList ids;
    for (int i = 1; i <= 5; ++i)
        ids << profile.addMail(inbox, QString("mail %1").arg(i))->EntryID();
    const QString elsewhere = profile.addMail(profile.sentItems(), "sent")->EntryID();
    ItemsPtr items = inbox->Items();
    const struct
    {
        QSet<QString> wanted;
        int32_t upTo;
        int32_t position;
    } cases[] = {
        {{ids[3], ids[1]}, 5, 2},
        {{ids[3], ids[1]}, 1, 0},              // past upTo
        {{ids[4]}, 99, 5},
        {{elsewhere, inbox->EntryID()}, 5, 0},  // another folder's mail, a folder's EntryID
        {{"02", ids[2].left(49), ids[2] + "0"}, 5, 0},
        {{}, 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(items->FirstPositionOf(c.wanted, c.upTo), c.position) << c.upTo << " " << c.position;
    profile.addMail(inbox, "sixth")->Move(profile.sentItems());
    inbox->Items()->Item(1)->Move(profile.sentItems());  // every later item moves up by one
    EXPECT_EQ(items->FirstPositionOf({ids[3], ids[1]}, 5), 1);
    EXPECT_FALSE(Err::Failed());
}

// The same from EntryIDs kept in their text order, after mail has come and gone: the first one
// still in the folder gives the answer, those that left it or belong elsewhere are passed over.
TEST_F(ItemsTest, FirstPositionOfSortedPassesOverMailThatLeft)
{
    MAPIFolderPtr inbox = profile.inbox();
    QStringList ids;
    for (int i = 1; i <= 5; ++i)
        ids << profile.addMail(inbox, QString("mail %1").arg(i))->EntryID();
    const QString elsewhere = profile.addMail(profile.sentItems(), "sent")->EntryID();
    ItemsPtr items = inbox->Items();
    inbox->Items()->Item(1)->Move(profile.sentItems());  // ids[0] leaves; the rest move up by one
    const QString later = profile.addMail(inbox, "sixth")->EntryID();
    const struct
    {
        std::set<QString> wanted;
        int32_t upTo;
        int32_t position;
    } cases[] = {
        {{ids[3], ids[1]}, 5, 1},
        {{ids[0], ids[2]}, 5, 2},  // the first has left the folder
        {{ids[0], ids[2]}, 1, 0},  // past upTo
        {{later}, 99, 5},
        {{elsewhere, ids[0], inbox->EntryID()}, 5, 0},
        {{"02", ids[2].left(49), ids[2] + "0"}, 5, 0},
        {{}, 5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(items->FirstPositionOfSorted(c.wanted, c.upTo), c.position) << c.upTo << " " << c.position;
        const QSet<QString> unordered(c.wanted.begin(), c.wanted.end());
        EXPECT_EQ(items->FirstPositionOf(unordered, c.upTo), c.position) << "as from a set in no order";
    }
    EXPECT_FALSE(Err::Failed());
}

TEST_F(ItemsTest, ItemByTextLooksUpTheSubject)
{
    MAPIFolderPtr inbox = profile.inbox();
    profile.addMail(inbox, "Alpha");
    ItemPtr second = profile.addMail(inbox, "Beta");
    profile.addMail(inbox, "beta");
    ItemPtr found = inbox->Items()->Item(QVariant(QStringLiteral("BETA")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->EntryID(), second->EntryID());
    EXPECT_FALSE(inbox->Items()->Item(QVariant(QStringLiteral("Gamma"))));
    EXPECT_EQ(Err::Number(), Error::ObjectNotFound);
    Err::Clear();

    // Letter case is ignored beyond ASCII too, as Find ignores it.
    ItemPtr umlaut = profile.addMail(inbox, QString::fromUtf8("Ärger über Öl"));
    found = inbox->Items()->Item(QVariant(QString::fromUtf8("äRGER ÜBER öL")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->EntryID(), umlaut->EntryID());
    EXPECT_EQ(inbox->Items()->Find("[Subject] = " + QuoteFilterValue(QString::fromUtf8("äRGER ÜBER öL")))->EntryID(),
              umlaut->EntryID());
}

TEST_F(ItemsTest, CountFollowsDeliveriesMovesAndDeletesOfOtherHandles)
{
    MAPIFolderPtr inbox = profile.inbox();
    ItemsPtr items = inbox->Items();
    EXPECT_EQ(items->Count(), 0);
    ItemPtr a = profile.addMail(inbox, "a");
    ItemPtr b = profile.addMail(inbox, "b");
    EXPECT_EQ(items->Count(), 2);
    a->Move(profile.junk());
    EXPECT_EQ(items->Count(), 1);
    EXPECT_EQ(items->Item(1)->Subject(), "b");
    b->Delete();
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(profile.deletedItems()->Items()->Count(), 1);
    EXPECT_EQ(profile.junk()->Items()->Count(), 1);
}

// The answer of a statement on a store file that is not open, as text: empty when it returns no
// row, the error when it fails.
QString Query(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QString answer;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK ? sqlite3_step(s) : SQLITE_ERROR;
        if (rc == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        else if (rc != SQLITE_DONE)
            answer = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return answer;
}

// A moved message keeps its texts, recipients, attachments and user properties for every reader,
// also in a store file of the format before moves kept them in place, which opening brings up to
// date; deleting a moved message or its folder leaves none of them behind.
TEST_F(ItemsTest, MovedMailKeepsItsPartsAndDeletingItLeavesNoneBehind)
{
    const QString path = home.path("former.pst");
    profile.ns()->AddStore(path, "Former");
    ItemPtr kept = profile.addMail(profile.folder("\\\\Former\\A"), "kept", "Ann <ann@example.com>",
                                   "Bob <bob@example.com>", "kept body");
    profile.addMail(profile.folder("\\\\Former\\A"), "doomed", "Ann <ann@example.com>", "Bob <bob@example.com>");
    kept->UserProperties()->Add("OstProcessed", olText)->SetValue(" 4 ");
    kept->Attachments()->AddData("a.txt", "hello");
    kept->Save();
    kept.reset();
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Former"));
    ASSERT_EQ(Query(path, "ALTER TABLE messages DROP COLUMN content_id"), QString());
    ASSERT_EQ(Query(path, "PRAGMA user_version=1"), QString());

    profile.ns()->AddStore(path);
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    const MAPIFolderPtr a = profile.folder("\\\\Former\\A");
    const MAPIFolderPtr b = profile.folder("\\\\Former\\B");
    ItemPtr moved = a->Items()->Find(R"([Subject] = "kept")")->Move(b);
    ASSERT_TRUE(moved);
    moved = moved->Move(a);  // kept last in A now, behind "doomed"
    ASSERT_TRUE(moved);
    a->Items()->Find(R"([Subject] = "doomed")")->Move(b);
    ItemsPtr found = a->Items()->Restrict("[OstProcessed] = ' 4 '");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->Count(), 1);
    ItemPtr item = found->Item(1);
    EXPECT_EQ(item->Body(), "kept body");
    EXPECT_EQ(item->To(), "Bob");
    EXPECT_EQ(item->Attachments()->Count(), 1);
    item->SetBody("changed body");
    item->Save();
    EXPECT_EQ(a->Items()->Find(R"([Subject] = "kept")")->Body(), "changed body");

    // The moved one goes for good with its folder, the other from Deleted Items.
    item.reset();
    found.reset();
    moved.reset();
    b->Delete();
    a->Items()->Item(1)->Delete();
    const MAPIFolderPtr deleted = profile.ns()->Folders()->Item("Former")->Folders()->Item("Deleted Items");
    deleted->Folders()->Item("B")->Delete();
    while (deleted->Items()->Count() > 0)
        deleted->Items()->Item(1)->Delete();
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Former"));
    EXPECT_EQ(Query(path, "PRAGMA user_version"), "3");
    EXPECT_EQ(Query(path, "SELECT count(*) FROM messages"), "0");
    for (const char* sql : {"SELECT count(*) FROM bodies", "SELECT count(*) FROM attachments"})
        EXPECT_EQ(Query(path, sql), "0") << sql;
}

// The client killed once opening has brought a store file up to date, before the file's own pages
// took in its write-ahead log: the file then opens as it is, every time, with its mail.
TEST_F(ItemsTest, AStoreBroughtUpToDateJustBeforeACrashOpensAgain)
{
    const QString path = home.path("former.pst");
    const QString crashed = home.path("crashed.pst");
    profile.ns()->AddStore(path, "Former");
    profile.addMail(profile.folder("\\\\Former\\A"), "kept", "Ann <ann@example.com>", "Bob <bob@example.com>",
                    "kept body");
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Former"));
    ASSERT_EQ(Query(path, "ALTER TABLE messages DROP COLUMN content_id"), QString());
    ASSERT_EQ(Query(path, "PRAGMA user_version=1"), QString());

    // What the disk holds while the brought-up-to-date store is open: the file and its log.
    profile.ns()->AddStore(path);
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    ASSERT_TRUE(QFile::exists(path + "-wal"));
    ASSERT_TRUE(QFile::copy(path, crashed));
    ASSERT_TRUE(QFile::copy(path + "-wal", crashed + "-wal"));
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Former"));

    for (int opening = 1; opening <= 2; ++opening) {
        profile.ns()->AddStore(crashed);
        ASSERT_FALSE(Err::Failed()) << opening << ": " << Err::Description().toStdString();
        const ItemPtr kept = profile.folder("\\\\Former\\A")->Items()->Find(R"([Subject] = "kept")");
        ASSERT_TRUE(kept) << opening;
        EXPECT_EQ(kept->Body(), "kept body") << opening;
        ASSERT_TRUE(kept->Move(profile.folder("\\\\Former\\B"))) << opening;
        EXPECT_EQ(profile.folder("\\\\Former\\B")->Items()->Find(R"([Subject] = "kept")")->Body(), "kept body");
        ASSERT_TRUE(profile.folder("\\\\Former\\B")->Items()->Find(R"([Subject] = "kept")")->Move(
            profile.folder("\\\\Former\\A")));
        profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Former"));
    }
    EXPECT_EQ(Query(crashed, "PRAGMA user_version"), "3");
}

// The subjects of a folder's items, in its order.
QStringList Subjects(const MAPIFolderPtr& folder)
{
    QStringList subjects;
    const ItemsPtr items = folder->Items();
    for (int32_t i = 1; i <= items->Count(); ++i)
        subjects << items->Item(i)->Subject();
    return subjects;
}

// A folder whose messages lie in several blocks of ids is read whole and in order by every
// reader, in a new file and in one made with the folder index of before, which opening replaces
// without losing a message; deleting the folder leaves no row behind.
TEST_F(ItemsTest, FoldersAcrossBlocksOfIdsReadWholeAlsoInAFileWithTheFormerIndex)
{
    const QString path = home.path("former.pst");
    profile.ns()->AddStore(path, "Former");
    profile.addMail(profile.folder("\\\\Former\\A"), "a1");
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Former"));
    // The next ids are 4095, 4096, ...: the last one of the first block, then the second block.
    ASSERT_EQ(Query(path, "UPDATE sqlite_sequence SET seq = 4094 WHERE name = 'messages'"), QString());
    profile.ns()->AddStore(path);
    const MAPIFolderPtr a = profile.folder("\\\\Former\\A");
    const MAPIFolderPtr b = profile.folder("\\\\Former\\B");
    profile.addMail(a, "a2");
    profile.addMail(b, "b1");
    ItemPtr a3 = profile.addMail(a, "a3");
    a3->UserProperties()->Add("OstProcessed", olText)->SetValue(" 7 ");
    a3->Save();
    ASSERT_TRUE(a->Items()->Item("a1")->Move(b));
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    a3.reset();
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Former"));
    ASSERT_EQ(Query(path, "DROP INDEX messages_by_block"), QString());
    ASSERT_EQ(Query(path, "CREATE INDEX messages_by_folder ON messages (folder_id, id)"), QString());

    profile.ns()->AddStore(path);
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    const MAPIFolderPtr reopenedA = profile.folder("\\\\Former\\A");
    const MAPIFolderPtr reopenedB = profile.folder("\\\\Former\\B");
    EXPECT_EQ(Subjects(reopenedA), QStringList({"a2", "a3"}));
    EXPECT_EQ(Subjects(reopenedB), QStringList({"b1", "a1"}));
    EXPECT_EQ(reopenedA->Items()->Item("A3")->Subject(), "a3");
    ItemsPtr processed = reopenedA->Items()->Restrict("[OstProcessed] = ' 7 '");
    ASSERT_TRUE(processed);
    ASSERT_EQ(processed->Count(), 1);
    EXPECT_EQ(processed->Item(1)->Subject(), "a3");
    EXPECT_TRUE(reopenedB->Items()->Find(R"([Subject] = "a1")"));
    EXPECT_FALSE(reopenedA->Items()->Find(R"([Subject] = "a1")"));
    EXPECT_EQ(reopenedA->GetStore()->ReadItems(reopenedA).size(), 2u);

    processed.reset();
    reopenedA->Delete();  // into Deleted Items
    reopenedA->Delete();  // for good
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Former"));
    EXPECT_EQ(Query(path, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND "
                          "tbl_name = 'messages' ORDER BY name)"),
              "messages_by_block,messages_by_copy_of");
    EXPECT_EQ(Query(path, "SELECT group_concat(subject) FROM messages ORDER BY id"), "b1,a1");
}

// A filter on the origin a copy names reads only the rows its index gives, and finds what a look
// at every item of the folder finds: without regard to case, a property of another type compared
// as its type, joined to other conditions, within a restricted list, and as the rows stand after a
// change, a removal or a move.
TEST_F(ItemsTest, FiltersOnACopysOriginFindWhatEveryItemHolds)
{
    const MAPIFolderPtr copies = profile.folder("Inbox\\Copies");
    const MAPIFolderPtr elsewhere = profile.folder("Inbox\\Elsewhere");
    const auto mail = [&](const MAPIFolderPtr& folder, const QString& subject, int32_t type, const QVariant& origin) {
        ItemPtr item = profile.addMail(folder, subject);
        if (origin.isValid()) {
            item->UserProperties()->Add("OstCopyOf", type)->SetValue(origin);
            item->Save();
        }
        return item;
    };
    mail(copies, "plain", olText, {});
    const ItemPtr text = mail(copies, "text", olText, "AbC-Äpfel");
    mail(copies, "number", olNumber, 7);
    mail(copies, "empty", olText, "");
    mail(elsewhere, "other folder", olText, "ABC-ÄPFEL");
    const ItemPtr second = mail(copies, "second", olText, "abc-äPFEL");
    const auto found = [](const ItemsPtr& items, const QString& filter) {
        QStringList subjects;
        for (ItemPtr item = items->Find(filter); item; item = items->FindNext())
            subjects << item->Subject();
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
        return subjects;
    };
    const struct
    {
        const char* filter;
        QStringList subjects;
    } cases[] = {
        {R"([OstCopyOf] = "abc-äpfel")", {"text", "second"}},
        {R"([ostcopyof] = 'ABC-ÄPFEL')", {"text", "second"}},
        {R"([OstCopyOf] = "7")", {"number"}},
        {R"([OstCopyOf] = "7.0")", {"number"}},
        {R"([OstCopyOf] = "abc")", {}},
        {R"([OstCopyOf] = "")", {"plain", "empty"}},
        {R"([OstCopyOf] = "abc-äpfel" AND [Subject] = "second")", {"second"}},
        {R"([Subject] <> "text" AND [OstCopyOf] = "abc-äpfel")", {"second"}},
        {R"([OstCopyOf] = "abc-äpfel" OR [Subject] = "plain")", {"plain", "text", "second"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(copies->Items(), c.filter), c.subjects) << c.filter;
    const ItemsPtr restricted = copies->Items()->Restrict(R"([Subject] <> "text")");
    EXPECT_EQ(found(restricted, R"([OstCopyOf] = "abc-äpfel")"), QStringList{"second"});

    text->UserProperties()->Find("OstCopyOf")->SetValue("changed");
    text->Save();
    second->UserProperties()->Find("OstCopyOf")->Delete();
    second->Save();
    EXPECT_EQ(found(copies->Items(), R"([OstCopyOf] = "abc-äpfel")"), QStringList{});
    EXPECT_EQ(found(copies->Items(), R"([OstCopyOf] = "CHANGED")"), QStringList{"text"});
    ASSERT_TRUE(text->Move(elsewhere));
    EXPECT_EQ(found(copies->Items(), R"([OstCopyOf] = "changed")"), QStringList{});
    EXPECT_EQ(found(elsewhere->Items(), R"([OstCopyOf] = "changed")"), QStringList{"text"});
}

TEST_F(ItemsTest, FindAndRestrictSelectByPropertiesAndUserProperties)
{
    MAPIFolderPtr inbox = profile.inbox();
    auto mail = [&](const QString& subject, const QString& from, int trained) {
        ItemPtr item = profile.addMail(inbox, subject, from);
        if (trained >= 0) {
            item->UserProperties()->Add("Ost-SpamCorpusGood", olNumber)->SetValue(trained);
            item->Save();
        }
        return item;
    };
    mail("report", "Ann <ann@example.com>", 3);
    mail("Say \"hi\"", "Bob <bob@example.com>", -1);
    mail("report", "Cy <cy@example.com>", 2);
    mail("other", "Ann <ann@example.com>", -1);

    // Not yet trained in corpus version 3: items without the property count too.
    ItemsPtr untrained = inbox->Items()->Restrict("[Ost-SpamCorpusGood]<>3");
    ASSERT_TRUE(untrained);
    EXPECT_EQ(untrained->Count(), 3);
    EXPECT_EQ(untrained->Item(1)->Subject(), "Say \"hi\"");
    EXPECT_EQ(untrained->Item(3)->Subject(), "other");

    ItemsPtr fromAnn = inbox->Items()->Restrict(R"([SenderEmailAddress] = "ANN@example.com" AND NOT [Subject] = 'other')");
    ASSERT_TRUE(fromAnn);
    ASSERT_EQ(fromAnn->Count(), 1);
    EXPECT_EQ(fromAnn->Item(1)->SenderName(), "Ann");

    ItemsPtr items = inbox->Items();
    ItemPtr first = items->Find(R"([Subject] = "report")");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->SenderName(), "Ann");
    ItemPtr next = items->FindNext();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->SenderName(), "Cy");
    EXPECT_FALSE(items->FindNext());
    EXPECT_FALSE(items->Find(R"([Subject] = "nothing")"));
    EXPECT_FALSE(Err::Failed());

    // A subject with a double quote put between quotes as it stands cannot be parsed; quoted by
    // the grammar's rule it is found.
    EXPECT_FALSE(items->Find("[Subject] = \"Say \"hi\"\""));
    EXPECT_EQ(Err::Number(), Error::DispatchException);
    EXPECT_FALSE(inbox->Items()->Restrict("[Subject] = "));
    Err::Clear();
    ItemPtr quoted = items->Find("[Subject] = " + QuoteFilterValue("Say \"hi\""));
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->SenderName(), "Bob");
    EXPECT_EQ(inbox->Items()->Restrict("[To] = 'Test User' AND [UnRead] = true")->Count(), 4);
}

TEST_F(ItemsTest, FiltersOnOtherColumnsOneAfterAnotherReadEachTheirOwn)
{
    // The queries of these filters are texts of one length, made afresh for every filter.
    MAPIFolderPtr inbox = profile.inbox();
    profile.addMail(inbox, "report");
    profile.addMail(inbox, "other");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(inbox->Items()->Restrict("[Subject] = 'report'")->Count(), 1);
        EXPECT_EQ(inbox->Items()->Restrict("[CreationTime] > '1/1/2000'")->Count(), 2);
        EXPECT_EQ(inbox->Items()->Restrict("[Subject] = 'other'")->Count(), 1);
        EXPECT_EQ(inbox->Items()->Restrict("[CreationTime] < '1/1/2000'")->Count(), 0);
    }
    EXPECT_FALSE(Err::Failed());
}

TEST_F(ItemsTest, EventsReachEveryHeldCollectionOfTheFolder)
{
    MAPIFolderPtr inbox = profile.inbox();
    ItemsPtr inboxItems = inbox->Items();
    ItemsPtr junkItems = profile.junk()->Items();
    QSignalSpy added(inboxItems.get(), &Items::ItemAdd);
    QSignalSpy changed(inboxItems.get(), &Items::ItemChange);
    QSignalSpy removed(inboxItems.get(), &Items::ItemRemove);
    QSignalSpy junkAdded(junkItems.get(), &Items::ItemAdd);

    ItemPtr item = profile.addMail(inbox, "hello");
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).value<ItemPtr>()->Subject(), "hello");
    item->SetSubject("changed");
    item->Save();
    EXPECT_EQ(changed.count(), 1);
    ItemPtr moved = item->Move(profile.junk());
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(junkAdded.count(), 1);
    EXPECT_EQ(junkAdded.at(0).at(0).value<ItemPtr>()->EntryID(), moved->EntryID());

    // A restricted collection is a fixed list and raises nothing.
    ItemsPtr restricted = inbox->Items()->Restrict("[UnRead] = true");
    QSignalSpy restrictedAdded(restricted.get(), &Items::ItemAdd);
    profile.addMail(inbox, "more");
    EXPECT_EQ(restrictedAdded.count(), 0);
    EXPECT_EQ(restricted->Count(), 0);
    EXPECT_EQ(added.count(), 2);

    // Items handed out by position and never read: removing, deleting and moving them still
    // updates every held collection and raises the event.
    profile.addMail(inbox, "third");
    profile.addMail(inbox, "fourth");
    inbox->Items()->Remove(1);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList({"third", "fourth"}));
    inbox->Items()->Item(1)->Delete();
    EXPECT_EQ(removed.count(), 3);
    EXPECT_EQ(TestProfile::subjects(profile.deletedItems()), QStringList({"third"}));
    ASSERT_TRUE(inbox->Items()->Item(1)->Move(profile.junk()));
    EXPECT_EQ(removed.count(), 4);
    EXPECT_EQ(inboxItems->Count(), 0);
    EXPECT_EQ(inbox->Items()->Count(), 0);
}

}  // namespace
