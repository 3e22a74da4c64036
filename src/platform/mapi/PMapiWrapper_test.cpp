/*
 * Runs the property helper against a mail profile built anew for each test, checking its answers
 * against what the object model holds for the same items and folders. The tests put mail, contacts
 * or folders into the profile, call the helper, then look at the returned value and at the current
 * error. That error is state shared by every call, so tests clear it before a call whose outcome
 * they check, mostly after a call that was expected to fail. Output lists are often handed over
 * already filled, which shows whether a call replaced them or left them alone.
 */
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/mail/MailImport.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

// GoogleTest makes a new fixture object for each test, so folders, items and injected failures do
// not carry over through it. The current error lives outside the fixture and needs its own reset.
class PMapiWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops an error left by an earlier test or by building the profile, which would otherwise
        // fail a later check that nothing is raised.
        Err::Clear();
        mapi.Initialize();
    }
    void TearDown() override { mapi.Uninitialize(); }

    // Members are built in this order and destroyed in reverse: home exists before the profile is
    // made and outlives it, and the helper goes first. Keep the order when adding members.
    TempHome home;
    TestProfile profile;
    PMapiWrapper mapi;
};

TEST_F(PMapiWrapperTest, CallsOutsideInitializeAndUninitializeFail)
{
    ItemPtr mail = profile.addMail(profile.inbox(), "Hello");
    // A second helper is needed because the fixture's own one is already initialised by SetUp.
    PMapiWrapper fresh;
    EXPECT_FALSE(fresh.GetOneProp(mail, MapiTag::PR_SUBJECT).isValid());
    EXPECT_EQ(Err::Number(), MapiErr::NotInitialized);

    fresh.Initialize();
    // The rejected call above raised NotInitialized. Clearing it makes the Failed check below
    // speak for the new call only.
    Err::Clear();
    EXPECT_EQ(fresh.GetOneProp(mail, MapiTag::PR_SUBJECT).toString(), "Hello");
    EXPECT_FALSE(Err::Failed());

    fresh.Uninitialize();
    // The marker entry shows that a call rejected for want of Initialize does not touch the
    // caller's list, although a successful call replaces it.
    QStringList entries{"kept"};
    EXPECT_EQ(fresh.GetRecipientAddresses(mail, profile.ns(), entries), 0);
    EXPECT_EQ(Err::Number(), MapiErr::NotInitialized);
    EXPECT_EQ(entries, QStringList{"kept"});
}

TEST_F(PMapiWrapperTest, ItemPropertiesByTag)
{
    TestProfile::Mail m;
    m.subject = "Quarterly figures";
    m.from = "Ann Lee <ann@example.com>";
    m.to = "Test User <user@example.com>; Bob <bob@example.com>";
    m.body = "Plain body";
    m.headers = "Received: from a by b\r\nX-Spam: no\r\nSubject: Quarterly figures\r\n";
    ItemPtr mail = profile.addMail(profile.inbox(), m);
    ASSERT_TRUE(mail);

    const struct
    {
        int32_t tag;
        QVariant expected;
    } cases[] = {
        {MapiTag::PR_SUBJECT, QString("Quarterly figures")},
        {0x0037001F, QString("Quarterly figures")},  // the Unicode form of the same tag
        {MapiTag::PR_DISPLAY_NAME, QString("Quarterly figures")},
        {MapiTag::PR_TRANSPORT_MESSAGE_HEADERS,
         QString("Received: from a by b\r\nX-Spam: no\r\nSubject: Quarterly figures\r\n")},
        {MapiTag::PR_BODY, QString("Plain body")},
        {MapiTag::PR_SENDER_NAME, QString("Ann Lee")},
        {MapiTag::PR_SENDER_EMAIL_ADDRESS, QString("ann@example.com")},
        {MapiTag::PR_MESSAGE_CLASS, QString("IPM.Note")},
        {MapiTag::PR_ENTRYID, mail->EntryID()},
        {MapiTag::PR_STORE_ENTRYID, profile.inbox()->StoreID()},
        {MapiTag::PR_IMPORTANCE, 1},
    };
    for (const auto& c : cases) {
        // Names the failing tag in hexadecimal. The cast to unsigned avoids a minus sign for tags
        // with the top bit set; leading zeros are dropped, so 0x0037001E is shown as 37001e.
        SCOPED_TRACE(QString::number(static_cast<uint32_t>(c.tag), 16).toStdString());
        Err::Clear();
        EXPECT_EQ(mapi.GetOneProp(mail, c.tag), c.expected);
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    }
    EXPECT_EQ(mapi.GetOnePropString(mail, MapiTag::PR_BODY), "Plain body");

    // Unknown properties, and a known identifier asked with another type, are not found.
    for (int32_t tag : {0x12340003, 0x00370003, static_cast<int32_t>(0x36020003)}) {
        // Three ways to miss: 0x1234 is no identifier the helper knows, 0x0037 is the subject but
        // asked as an integer (0003), and 0x36020003 is the item count, which a folder has and a
        // mail does not.
        Err::Clear();
        EXPECT_FALSE(mapi.GetOneProp(mail, tag).isValid()) << tag;
        EXPECT_EQ(Err::Number(), MapiErr::NotFound) << tag;
    }
    Err::Clear();
    // The same tag gives text through GetOneProp above, but its type word is 0102, binary, so the
    // text-only call answers NotFound.
    EXPECT_EQ(mapi.GetOnePropString(mail, MapiTag::PR_ENTRYID), QString());
    EXPECT_EQ(Err::Number(), MapiErr::NotFound);

    // The times as the item has them; a new unsaved item has no identifier and no times yet.
    Err::Clear();
    EXPECT_EQ(mapi.GetOneProp(mail, MapiTag::PR_MESSAGE_DELIVERY_TIME), QVariant(mail->ReceivedTime()));
    EXPECT_EQ(mapi.GetOneProp(mail, MapiTag::PR_CLIENT_SUBMIT_TIME), QVariant(mail->SentOn()));
    EXPECT_FALSE(Err::Failed());
    // Add without Save is what leaves the item without an identifier; the draft in the header test
    // below is saved.
    ItemPtr unsaved = profile.inbox()->Items()->Add();
    for (int32_t tag : {MapiTag::PR_ENTRYID, MapiTag::PR_MESSAGE_DELIVERY_TIME, MapiTag::PR_CLIENT_SUBMIT_TIME}) {
        Err::Clear();
        EXPECT_FALSE(mapi.GetOneProp(unsaved, tag).isValid()) << tag;
        EXPECT_EQ(Err::Number(), MapiErr::NotFound) << tag;
    }
    Err::Clear();
}

TEST_F(PMapiWrapperTest, FolderPropertiesAndTheItemCount)
{
    MAPIFolderPtr projects = profile.folder("Inbox\\Projects");
    profile.addMail(projects, "one");
    // Of the three mails only this one is marked read, so the total stays 3 while the unread count
    // below must be 2.
    profile.addMail(projects, "two")->SetUnRead(false);
    profile.addMail(projects, "three");

    EXPECT_EQ(mapi.GetOneProp(projects, MapiTag::PR_CONTENT_COUNT), QVariant(3));
    EXPECT_EQ(mapi.GetOneProp(projects, MapiTag::PR_CONTENT_COUNT).toInt(), 3);
    EXPECT_EQ(mapi.GetOneProp(projects, MapiTag::PR_CONTENT_UNREAD).toInt(), 2);
    EXPECT_EQ(mapi.GetOneProp(profile.folder("Inbox\\Empty"), MapiTag::PR_CONTENT_COUNT).toInt(), 0);
    EXPECT_EQ(mapi.GetOneProp(projects, MapiTag::PR_DISPLAY_NAME).toString(), "Projects");
    EXPECT_EQ(mapi.GetOneProp(projects, MapiTag::PR_ENTRYID).toString(), projects->EntryID());
    EXPECT_EQ(mapi.GetOneProp(profile.defaultFolder(olFolderCalendar), MapiTag::PR_CONTAINER_CLASS).toString(),
              "IPF.Appointment");
    // The inbox has children because Projects and Empty lie below it. Projects holds only mails,
    // and items do not count as subfolders.
    EXPECT_EQ(mapi.GetOneProp(profile.inbox(), MapiTag::PR_SUBFOLDERS), QVariant(true));
    EXPECT_EQ(mapi.GetOneProp(projects, MapiTag::PR_SUBFOLDERS), QVariant(false));
    EXPECT_FALSE(Err::Failed());

    EXPECT_FALSE(mapi.GetOneProp(projects, MapiTag::PR_SUBJECT).isValid());
    EXPECT_EQ(Err::Number(), MapiErr::NotFound);
    Err::Clear();
    // The typed empty pointer selects the folder overload. The tag itself is valid for folders, so
    // the error can only come from the missing object.
    EXPECT_FALSE(mapi.GetOneProp(MAPIFolderPtr(), MapiTag::PR_CONTENT_COUNT).isValid());
    EXPECT_EQ(Err::Number(), MapiErr::InvalidParameter);
}

TEST_F(PMapiWrapperTest, TransportHeadersAreTheRawHeaderBlock)
{
    TestProfile::Mail m;
    m.subject = "Hello";
    // The last line ends in the single byte E9 followed by a carriage return, which is not a valid
    // UTF-8 sequence. It must come back as the character U+00E9, written below in UTF-8 as C3 A9.
    m.headers = "Return-Path: <spam@bad.example>\r\n"
                "Received: from bad.example (10.0.0.1) by mx.example.com\r\n"
                "From: \"Bad\" <spam@bad.example>\r\n"
                "To: user@example.com\r\n"
                "Subject: =?UTF-8?B?SGVsbG8=?=\r\n"
                "X-Latin: caf\xe9\r\n";
    ItemPtr mail = profile.addMail(profile.inbox(), m);
    ASSERT_TRUE(mail);

    const QString read = mapi.GetOneProp(mail, MapiTag::PR_TRANSPORT_MESSAGE_HEADERS).toString();
    EXPECT_TRUE(read.startsWith("Return-Path: <spam@bad.example>\r\nReceived: from bad.example")) << read.toStdString();
    // The encoded subject must come back still encoded: the block is raw, unlike the decoded text
    // that PR_SUBJECT gives.
    EXPECT_TRUE(read.contains("Subject: =?UTF-8?B?SGVsbG8=?=\r\n")) << read.toStdString();
    // A header byte that is not UTF-8 is read as the byte's Latin-1 character, not dropped.
    EXPECT_TRUE(read.endsWith(QString::fromUtf8("X-Latin: caf\xc3\xa9\r\n"))) << read.toStdString();
    EXPECT_EQ(mapi.GetOnePropString(mail, MapiTag::PR_TRANSPORT_MESSAGE_HEADERS), read);

    // Mail that never travelled has no header block.
    ItemPtr draft = profile.inbox()->Items()->Add();
    draft->SetSubject("draft");
    draft->Save();
    // An invalid QVariant also turns into empty text, so it is the following check of the error
    // that tells an empty header block from a property not found.
    EXPECT_EQ(mapi.GetOneProp(draft, MapiTag::PR_TRANSPORT_MESSAGE_HEADERS).toString(), QString());
    EXPECT_FALSE(Err::Failed());
}

TEST_F(PMapiWrapperTest, ItemThatIsGoneGivesAnError)
{
    ItemPtr mail = profile.addMail(profile.inbox(), "moving");
    // Move hands back a new object for the message in its new folder. The old pointer stays usable
    // for calls but stands for an item that is gone.
    ItemPtr moved = mail->Move(profile.folder("Inbox\\Done"));
    ASSERT_TRUE(moved);
    EXPECT_FALSE(mapi.GetOneProp(mail, MapiTag::PR_SUBJECT).isValid());
    EXPECT_EQ(Err::Number(), Error::ItemMovedOrDeleted);
    Err::Clear();
    EXPECT_EQ(mapi.GetOneProp(moved, MapiTag::PR_SUBJECT).toString(), "moving");
    // Holds whether the old object still answers with its former EntryID or with an invalid value;
    // the moved message must have an identifier of its own.
    EXPECT_NE(mapi.GetOneProp(moved, MapiTag::PR_ENTRYID), mapi.GetOneProp(mail, MapiTag::PR_ENTRYID));
}

TEST_F(PMapiWrapperTest, RtfBodyTextKeepsTheLinksOfHtmlMail)
{
    // The texts in present must all occur in the result and those in absent must not. In the first
    // row the link text "our shop" is followed by its address in angle brackets before " today"
    // goes on; in the second, "<http" is absent because the visible text already is the address.
    const struct
    {
        const char* html;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"<p>Visit <a href=\"http://spam.example/buy\">our shop</a> today</p>",
         {"Visit our shop <http://spam.example/buy> today"},
         {}},
        // The address is not repeated when the link's text already shows it.
        {"<a href='http://shown.example/'>http://shown.example/</a>", {"http://shown.example/"}, {"<http"}},
        // Unquoted values, upper-case tags, entities in the address, image links.
        {"<A HREF=http://a.example/x?p=1&amp;q=2><IMG src=x.png></A>", {"<http://a.example/x?p=1&q=2>"}, {}},
        {"<map><area shape=rect href=\"http://area.example/\"></map>", {"<http://area.example/>"}, {}},
        // A link never closed still gives its address; fragments and empty addresses give none.
        {"<a href=\"http://open.example/\">click", {"click <http://open.example/>"}, {}},
        {"<a href=\"#top\">top</a><a href=\"\">none</a>", {"top", "none"}, {"<#top>", "<>"}},
        // A quoted ">" inside the address does not end the tag; "<" in it does not start one.
        {"<a href=\"http://x.example/?a>b<c\">odd</a>", {"odd <http://x.example/?a>b<c>"}, {}},
        // Nothing inside scripts, styles or comments is a link.
        {"<script>document.write('<a href=\"http://hidden.example/\">')</script>"
         "<!-- <a href=\"http://comment.example/\">c</a> -->shown",
         {"shown"},
         {"hidden.example", "comment.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        TestProfile::Mail m;
        m.subject = "html";
        m.htmlBody = QString::fromUtf8(c.html);
        // A different plain body is stored beside the HTML one. None of the expected texts occurs
        // in it, so a result taken from the plain body would fail every row.
        m.body = "plain version";
        ItemPtr mail = profile.addMail(profile.inbox(), m);
        Err::Clear();
        const QString text = mapi.GetRTFBodyText(mail, MapiTag::PR_RTF_COMPRESSED);
        EXPECT_FALSE(Err::Failed());
        for (const QString& p : c.present)
            EXPECT_TRUE(text.contains(p)) << text.toStdString() << " lacks " << p.toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(text.contains(a)) << text.toStdString() << " has " << a.toStdString();
    }
}

TEST_F(PMapiWrapperTest, RtfBodyTextOfPlainMailAndOfNoBody)
{
    ItemPtr plain = profile.addMail(profile.inbox(), "plain", "a@example.com", "user@example.com",
                                    "See http://plain.example/ now");
    // A plain body comes back unchanged: its bare address gets no angle brackets, since only HTML
    // links are rewritten.
    EXPECT_EQ(mapi.GetRTFBodyText(plain), "See http://plain.example/ now");
    ItemPtr empty = profile.addMail(profile.inbox(), "empty");
    EXPECT_EQ(mapi.GetRTFBodyText(empty), QString());
    EXPECT_FALSE(Err::Failed());
    // The mail does have a body, but this call accepts only the rich-text tag. Any other tag gives
    // empty text and NotFound instead of falling back to the property asked for.
    EXPECT_EQ(mapi.GetRTFBodyText(plain, MapiTag::PR_BODY), QString());
    EXPECT_EQ(Err::Number(), MapiErr::NotFound);
}

TEST_F(PMapiWrapperTest, SenderAndRecipientAddresses)
{
    TestProfile::Mail m;
    m.subject = "to many";
    // The mixed case is deliberate: the address must come back as written, not lowered.
    m.from = "Ann Lee <Ann.Lee@Example.com>";
    m.to = "Test User <user@example.com>; bob@example.com";
    m.cc = "Carol <carol@example.com>";
    ItemPtr mail = profile.addMail(profile.inbox(), m);

    EXPECT_EQ(mapi.GetSenderAddress(mail, profile.ns()), "Ann.Lee@Example.com");
    // Five old entries against three recipients: overwriting in place would leave two of them at
    // the end.
    QStringList entries{"old", "old", "old", "old", "old"};
    EXPECT_EQ(mapi.GetRecipientAddresses(mail, profile.ns(), entries), 3);
    EXPECT_EQ(entries, (QStringList{"Test User <user@example.com>", "bob@example.com <bob@example.com>",
                                    "Carol <carol@example.com>"}));
    EXPECT_FALSE(Err::Failed());

    // Whatever order they were added in, To comes before CC before BCC.
    ItemPtr mixed = profile.inbox()->Items()->Add();
    // The adding order is BCC, To, CC, To. Sorting by type while keeping the adding order within a
    // type gives First, Second, Copied, Hidden. The list type is spelled out because nested braces
    // alone give the compiler no pair type to deduce.
    for (const auto& [text, type] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"Hidden <bcc@example.com>", olBCC}, {"First <to1@example.com>", olTo},
             {"Copied <cc@example.com>", olCC}, {"Second <to2@example.com>", olTo}})
        mixed->Recipients()->Add(text)->SetType(type);
    EXPECT_EQ(mapi.GetRecipientAddresses(mixed, profile.ns(), entries), 4);
    EXPECT_EQ(entries, (QStringList{"First <to1@example.com>", "Second <to2@example.com>", "Copied <cc@example.com>",
                                    "Hidden <bcc@example.com>"}));

    ItemPtr none = profile.inbox()->Items()->Add();
    none->Save();
    // The list still holds the four entries of the previous call. No recipients is a success with
    // count 0, so it must be emptied, unlike after a rejected call.
    EXPECT_EQ(mapi.GetRecipientAddresses(none, profile.ns(), entries), 0);
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_EQ(mapi.GetSenderAddress(none, profile.ns()), QString());
    EXPECT_FALSE(Err::Failed());
}

TEST_F(PMapiWrapperTest, RecipientEntriesOpenTheAddressAtTheirFirstAngleBracket)
{
    // Callers read an entry's address as the text after its first "<" without the last character;
    // display names that hold angle brackets of their own must not move that point.
    ParsedMessage message = ParseMessage(
        "From: \"Ann <Sales>\" <ann@example.com>\r\n"
        "To: \"Smith <Sales> Team\" <smith@example.com>, <bare@example.com>\r\n"
        "Cc: \">>>\" <arrows@example.com>\r\n"
        "Subject: brackets\r\n\r\nbody\r\n");
    // Delivering a parsed message brings the quoted names in as real mail would, with their angle
    // brackets still inside the name.
    ItemPtr mail = profile.inbox()->DeliverMessage(message);
    ASSERT_TRUE(mail);
    QStringList entries;
    // Stops the test on a wrong count, because entries[0] is read below.
    ASSERT_EQ(mapi.GetRecipientAddresses(mail, profile.ns(), entries), 3);
    QStringList addresses;
    for (const QString& entry : entries)
        addresses << entry.mid(entry.indexOf('<') + 1).chopped(1);
    EXPECT_EQ(addresses, (QStringList{"smith@example.com", "bare@example.com", "arrows@example.com"}));
    EXPECT_EQ(entries[0], "Smith (Sales) Team <smith@example.com>");
    EXPECT_EQ(mapi.GetSenderAddress(mail, profile.ns()), "ann@example.com");
    EXPECT_FALSE(Err::Failed());
}

TEST_F(PMapiWrapperTest, ContactAddressesSkipBlankEntries)
{
    ItemPtr contact = profile.defaultFolder(olFolderContacts)->Items()->Add(olContactItem);
    contact->SetSubject("Ann Lee");
    // The first address is blank and the third is padded with spaces, so the two real ones must
    // move up to index 0 and 1, trimmed, with an empty entry filling the third place. The count is
    // 2 although the list has three entries.
    contact->SetEmail1Address("");
    contact->SetEmail2Address("ann@example.com");
    contact->SetEmail3Address("  ann@home.example ");
    contact->Save();

    QStringList addresses;
    EXPECT_EQ(mapi.GetContactAddresses(contact, addresses), 2);
    EXPECT_EQ(addresses, (QStringList{"ann@example.com", "ann@home.example", ""}));
    EXPECT_EQ(mapi.GetOneProp(contact, MapiTag::PR_DISPLAY_NAME).toString(), "Ann Lee");
}

TEST_F(PMapiWrapperTest, ProfileNameAndOwnAddresses)
{
    EXPECT_EQ(mapi.GetSessionProfileName(profile.ns()), "Test");
    QStringList mine{"stale"};
    mapi.GetMyAddresses(profile.ns(), mine);
    EXPECT_EQ(mine, QStringList{"user@example.com"});

    // Changing the user after a first read shows that the second call gives the new list, in the
    // given order with the main address first, and not the earlier answer.
    profile.ns()->SetCurrentUser("Test User", {"user@example.com", "alias@example.com"});
    mapi.GetMyAddresses(profile.ns(), mine);
    EXPECT_EQ(mine, (QStringList{"user@example.com", "alias@example.com"}));
    EXPECT_FALSE(Err::Failed());
}

TEST_F(PMapiWrapperTest, DeleteMessageForGood)
{
    MAPIFolderPtr inbox = profile.inbox();
    ItemPtr keep = profile.addMail(inbox, "keep");
    ItemPtr drop = profile.addMail(inbox, "drop");

    // Named with the wrong folder, nothing is deleted.
    QString answer = mapi.DeleteMAPIMessage(drop, profile.sentItems());
    EXPECT_NE(answer, "SUCCESS");
    EXPECT_FALSE(answer.isEmpty());
    EXPECT_EQ(TestProfile::subjects(inbox), (QStringList{"keep", "drop"}));

    Err::Clear();
    // Parent gives the folder the message lies in, which the call demands; the same message was
    // refused above when Sent Items was named.
    EXPECT_EQ(mapi.DeleteMAPIMessage(drop, drop->Parent()), "SUCCESS");
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList{"keep"});
    // An ordinary delete could leave the message here, so the empty folder shows that it was
    // removed for good.
    EXPECT_TRUE(TestProfile::subjects(profile.deletedItems()).isEmpty());

    // A second delete of the same message, and an injected failure, answer with the reason.
    answer = mapi.DeleteMAPIMessage(drop, inbox);
    EXPECT_NE(answer, "SUCCESS");
    EXPECT_FALSE(answer.isEmpty());
    // Makes the delete itself fail with a chosen text, which must reach the caller word for word
    // as the answer while the message stays in the folder.
    profile.ns()->InjectFailure(FailOp::Delete, Error::OperationFailed, "disk on fire");
    EXPECT_EQ(mapi.DeleteMAPIMessage(keep, inbox), "disk on fire");
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList{"keep"});
}

TEST_F(PMapiWrapperTest, FolderTreeListsParentsBeforeChildren)
{
    MAPIFolderPtr archive = profile.addStore("Archive");
    profile.folder("\\\\Archive\\2006\\Q1");
    profile.folder("\\\\Archive\\2006\\Q2\\Late");
    profile.folder("\\\\Archive\\2007");
    archive->Folders()->Add("Dates", olFolderCalendar);

    // Starts with one blank row, as a caller may prepare it. If the rows found were appended
    // instead of replacing it, the list of names below would begin with an empty one.
    FolderTreeTable table{FolderTreeRow{}};
    mapi.GetFolderTree(archive, table);
    ASSERT_FALSE(Err::Failed());
    QStringList seen;
    for (int i = 0; i < table.size(); ++i) {
        const FolderTreeRow& row = table[i];
        seen << row.Name;
        // The row's full path from the columns, as the callers put it together.
        const QString path = "\\\\" + archive->Name() + row.Column(2).toString() + "\\" + row.Column(0).toString();
        // The two columns must agree: a direct child has a negative index and an empty parent
        // path, and a deeper folder has neither.
        EXPECT_EQ(row.Column(3).toInt() < 0, row.ParentPath.isEmpty()) << i;
        if (row.ParentIndex >= 0) {
            // Proves that the parent comes earlier in the table, and stops the test before a wrong
            // index is used on the next line.
            ASSERT_LT(row.ParentIndex, i);
            const FolderTreeRow& parent = table[row.ParentIndex];
            // For Late in row 4 the parent is row 3, Q2, whose own parent path is "\2006"; joined
            // with its name this gives "\2006\Q2".
            EXPECT_EQ(row.ParentPath, parent.ParentPath + "\\" + parent.Name);
        }
        EXPECT_TRUE(profile.folder(path)) << path.toStdString();
    }
    // The order is depth first: Late follows Q2 before the walk returns to 2007. Deleted Items is
    // expected although this test did not add it, because the new store brings it along.
    EXPECT_EQ(seen, (QStringList{"Deleted Items", "2006", "Q1", "Q2", "Late", "2007", "Dates"}));
    EXPECT_EQ(table[6].ContainerClass, "IPF.Appointment");
    EXPECT_EQ(table[4].ParentPath, "\\2006\\Q2");
    EXPECT_EQ(table[4].ParentIndex, 3);

    // A folder with nothing below leaves the prepared table as it was.
    FolderTreeTable prepared{FolderTreeRow{}};
    mapi.GetFolderTree(profile.folder("\\\\Archive\\2007"), prepared);
    EXPECT_FALSE(Err::Failed());
    // The count must still be 1, and the test stops here otherwise because the row is read next.
    // Callers can therefore tell "no subfolders" by the blank row they put in.
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_TRUE(prepared[0].Name.isEmpty());
}

}  // namespace
