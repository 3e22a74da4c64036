// Auto-replies from templates, as the engine's rule actions send them.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include "engine/classOstrel.h"
#include "outlookui/AutoReplyPolicy.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/clsOutlookUI.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"
#include "testing/EngineFixture.h"
#include "testing/StrictMail.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Application.h"
#include "platform/win/Clock.h"
#include "platform/win/TickCount.h"
#include "testing/QtPrinters.h"

namespace {

// Each test gets a fresh object of this class, and with it a fresh profile and engine. What the
// code under test uses is reached through the globals gAutoReply and gOutlookUI, which outlive the
// fixture object, so the constructor both wires their making and registers their release.
class AutoReplyTest : public ::testing::Test
{
protected:
    // The hooks and the cleanup must be in place before env.Start() at the end, because the tests
    // use gAutoReply straight after construction and the start is what makes it.
    AutoReplyTest() : env(false)
    {
        // The objects made and used as the host wires them.
        env.hooks->CreateAutoReplyFn = [] { gAutoReply = std::make_unique<classAutoReply>(); };
        env.hooks->CreateOutlookUIFn = [] {
            gOutlookUI = std::make_unique<clsOutlookUI>();
            gOutlookUI->CreateUI();
        };
        // gAutoReply is read on each call instead of being captured, so a rule action reaches the
        // current object even after a test has replaced it. The result is handed back so that the
        // engine learns of a reply that could not be written.
        env.actionHooks->SendAutoreplyFn = [](const Outlook::ItemPtr& message, int32_t templateID) {
            return gAutoReply->SendAutoreply(message, templateID);
        };
        // classAutoReply holds pointers to the template folder and its items. Left in the globals
        // they would outlive this test's profile.
        env.cleanups.push_back([] {
            gAutoReply.reset();
            gOutlookUI.reset();
        });
        env.Start();
    }

    // Needs a started engine, since the folder comes from gAutoReply. The identifier is stored as
    // decimal text, so -5 becomes "-5". The item returned is the stored template itself: a test
    // that changes it afterwards calls Save() again.
    Outlook::ItemPtr addTemplate(int32_t id, const QString& subject, const QString& body)
    {
        Outlook::ItemPtr t = gAutoReply->TemplateFolder()->Items()->Add(Outlook::olMailItem);
        t->SetSubject(subject);
        t->SetBody(body);
        t->UserProperties()->Add(classAutoReply::kTemplateProperty, Outlook::olText)->SetValue(QString::number(id));
        t->Save();
        return t;
    }
    QStringList sent() { return TestProfile::subjects(env.profile.sentItems()); }

    // A message from sender whose header block holds the extra lines given.
    Outlook::ItemPtr mailFrom(const QString& sender, const QString& extraHeaders = {}, const QString& subject = "Hello")
    {
        // Sender and subject are given twice, as item properties and in the header block, because
        // the code under test may read either. Extra header lines go last and must each end in
        // CRLF. No Message-ID is written unless the caller passes one.
        TestProfile::Mail m;
        m.subject = subject;
        m.from = sender;
        m.headers = QStringLiteral("From: %1\r\nTo: user@example.com\r\nSubject: %2\r\n%3").arg(sender, subject, extraHeaders).toUtf8();
        return env.profile.addMail(env.profile.inbox(), m);
    }
    // The sent messages' files in the profile's outbox, oldest first.
    QStringList outboxFiles()
    {
        // The files are ordered by name, so "oldest first" rests on file names that sort in the
        // order of writing. onlyReplyAfter() and the tests that take last() or index the list
        // depend on that.
        QDir outbox(QDir(Outlook::Application::ProfilesFolder()).filePath("Test/outbox"));
        QStringList files;
        for (const QString& name : outbox.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
            QFile f(outbox.filePath(name));
            f.open(QIODevice::ReadOnly);
            files << QString::fromUtf8(f.readAll());
        }
        return files;
    }

    EngineFixture env;
};

TEST_F(AutoReplyTest, TheEngineMakesTheObjectsAndTheTemplateFolder)
{
    // Fatal checks, because the lines below dereference these pointers.
    ASSERT_NE(gAutoReply, nullptr);
    ASSERT_NE(gOutlookUI, nullptr);
    ASSERT_NE(gAutoReply->TemplateFolder(), nullptr);
    // The name is spelled out and not taken from kTemplateFolderName, so a change of the constant
    // fails here. Under another name the folder of an existing profile would no longer be found.
    EXPECT_EQ(gAutoReply->TemplateFolder()->Name(), "Autoreply Templates (Ostrel)");
    // Made beside the Inbox, in the default store's top folder, and found again at the next start.
    const QString path = gAutoReply->TemplateFolder()->FolderPath();
    env.Restart();
    EXPECT_EQ(gAutoReply->TemplateFolder()->FolderPath(), path);
}

// Takes the whole path: ProcessIncomingItem matches the rule, its action calls SendAutoreplyFn
// with the identifier, and SendAutoreply writes the reply. Most other tests call SendAutoreply
// directly and leave the rules out.
TEST_F(AutoReplyTest, ARuleAnswersTheSenderFromItsTemplate)
{
    addTemplate(4711, "Out of office", "Dear <-[SenderName]->, about \"<-[ReceivedSubject]->\" (<-[SenderEmail]->): later.");
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@example.com";
    rule.action.ActionCount = 1;
    // The action keeps the template's identifier as text, while SendAutoreply takes a number, so
    // "4711" has to reach the hook as 4711.
    rule.action.AutoReply[0] = "4711";
    ASSERT_TRUE(env.engine().RulesDatabase()->AddUpdateRule(rule));
    Outlook::ItemPtr m = env.profile.addMail(env.profile.inbox(), "Meeting", "Ann Lee <ann@example.com>");
    EXPECT_TRUE(env.engine().ProcessIncomingItem(m));

    // Fatal, because Item(1) below needs an item to return; Outlook collections count from 1.
    ASSERT_EQ(sent(), QStringList{"Out of office"});
    Outlook::ItemPtr reply = env.profile.sentItems()->Items()->Item(1);
    EXPECT_EQ(reply->Body(), "Dear Ann Lee, about \"Meeting\" (ann@example.com): later.");
    EXPECT_EQ(reply->Recipients()->Count(), 1);
    EXPECT_EQ(reply->Recipients()->Item(1)->Address(), "ann@example.com");
    EXPECT_FALSE(env.log.lines().filter("Autoreply sent successfully to ann@example.com").isEmpty());
    // The template itself stays.
    EXPECT_EQ(TestProfile::subjects(gAutoReply->TemplateFolder()), QStringList{"Out of office"});
}

TEST_F(AutoReplyTest, AnUnknownTemplateSendsNothing)
{
    Outlook::ItemPtr m = env.profile.addMail(env.profile.inbox(), "Meeting", "Ann Lee <ann@example.com>");
    gAutoReply->SendAutoreply(m, 999);
    EXPECT_TRUE(sent().isEmpty());
    // The reply could not be made, so nothing is sent and there is nothing to delete.
    EXPECT_EQ(env.log.lines().filter("SendAutoReply: ").size(), 1);
    // Qt treats a null and an empty QString as equal, so this holds for either kind of empty text.
    EXPECT_EQ(gAutoReply->TemplateDescription(999), QString());
}

// Whether a message is answered, to whom and from which of the user's addresses: one case a row.
TEST_F(AutoReplyTest, APersonWhoWroteToTheUserIsAnsweredFromTheAddressWrittenTo)
{
    env.profile.ns()->SetCurrentUser("Test User", {"jibberish@example.com", "User@Example.com", "alias@example.org"});
    addTemplate(7, "Away", "I am away.");
    const char* const kUser = "Test User <user@example.com>";
    const struct
    {
        const char* sender;
        // Null leaves the field out, which does not stop a reply. "<>" writes an empty return
        // path, which does.
        const char* returnPath;  // the Return-Path field, or none
        const char* headers;     // further header lines
        const char* to;
        const char* cc;
        const char* replyTo = nullptr;     // the reply's recipient, or null when none may go out
        const char* replyFrom = nullptr;   // the address it comes from
        const char* why = nullptr;         // the reason logged when none may go out
        const char* references = nullptr;  // the reply's References, when not only the message
    } cases[] = {
        {"Ann Lee <ann@ext.example>", nullptr, "", kUser, "", "Ann Lee <ann@ext.example>", "User@Example.com"},
        {"Ann <ANN@ext.example>", nullptr, "", kUser, "", nullptr, nullptr, "already answered from this template within 7 days"},
        // The return path: the sender's own, a mail system's, a list robot's, the user's, none.
        {"bob@ext.example", "<bob@ext.example>", "", kUser, "", "bob@ext.example", "User@Example.com"},
        {"Cy Person <cy@ext.example>", "<MAILER-DAEMON@mx.ext.example>", "", kUser, "", nullptr, nullptr,
         "the return path MAILER-DAEMON@mx.ext.example is a mail system address"},
        {"Dee <dee@ext.example>", "<announce-request@lists.example.com>", "", kUser, "", nullptr, nullptr,
         "the return path announce-request@lists.example.com is a mail system address"},
        {"Eli <eli@ext.example>", "<user@example.com>", "", kUser, "", nullptr, nullptr,
         "the return path user@example.com is one of the user's own addresses"},
        {"jo@ext.example", "<>", "", kUser, "", nullptr, nullptr, "the message has an empty return path"},
        // Automatic, bulk and list mail, and mail that asks for no automatic reply.
        {"kim@ext.example", nullptr, "X-Auto-Response-Suppress: All\r\n", kUser, "", nullptr, nullptr,
         "X-Auto-Response-Suppress: All"},
        {"lou@ext.example", nullptr, "X-Auto-Response-Suppress: DR, oof\r\n", kUser, "", nullptr, nullptr,
         "X-Auto-Response-Suppress: DR, oof"},
        {"max@ext.example", nullptr, "X-Auto-Response-Suppress: None\r\n", kUser, "", "max@ext.example", "User@Example.com"},
        {"ned@ext.example", nullptr, "Auto-Submitted: no\r\nReferences: <first@example.com>\r\n <second@example.com>\r\n",
         kUser, "", "ned@ext.example", "User@Example.com", nullptr,
         "<first@example.com> <second@example.com> <case-11@example.com>"},
        {"oli@ext.example", nullptr, "In-Reply-To: <parent@example.com>\r\n", kUser, "", "oli@ext.example",
         "User@Example.com", nullptr, "<parent@example.com> <case-12@example.com>"},
        {"carl@ext.example", nullptr, "Auto-Submitted: auto-replied\r\n", kUser, "", nullptr, nullptr, "Auto-Submitted"},
        {"dora@ext.example", nullptr, "Auto-Submitted: Auto-Generated (vacation)\r\n", kUser, "", nullptr, nullptr,
         "Auto-Submitted"},
        {"emil@ext.example", nullptr, "Precedence: bulk\r\n", kUser, "", nullptr, nullptr, "Precedence: bulk"},
        {"fay@ext.example", nullptr, "Precedence:  list\r\n", kUser, "", nullptr, nullptr, "Precedence: list"},
        {"gus@ext.example", nullptr, "Precedence: junk\r\n", kUser, "", nullptr, nullptr, "Precedence: junk"},
        {"hal@ext.example", nullptr, "List-Id: <news.example.com>\r\n", kUser, "", nullptr, nullptr, "List-Id"},
        {"ida@ext.example", nullptr, "list-unsubscribe:\r\n <mailto:leave@example.com>\r\n", kUser, "", nullptr, nullptr,
         "list-unsubscribe"},
        // Senders: mail systems and list robots, the user, an address that is none, a quoted local part.
        {"MAILER-DAEMON@ext.example", nullptr, "", kUser, "", nullptr, nullptr, "is a mail system address"},
        {"postmaster@ext.example", nullptr, "", kUser, "", nullptr, nullptr, "is a mail system address"},
        {"owner-news@ext.example", nullptr, "", kUser, "", nullptr, nullptr, "is a mail system address"},
        {"news-request@ext.example", nullptr, "", kUser, "", nullptr, nullptr, "is a mail system address"},
        {"news-request-digest@ext.example", nullptr, "", kUser, "", nullptr, nullptr, "is a mail system address"},
        {"LISTSERV@ext.example", nullptr, "", kUser, "", nullptr, nullptr, "is a mail system address"},
        {"Majordomo@ext.example", nullptr, "", kUser, "", nullptr, nullptr, "is a mail system address"},
        {"Test User <USER@example.com>", nullptr, "", kUser, "", nullptr, nullptr, "is one of the user's own addresses"},
        {"not an address", nullptr, "", kUser, "", nullptr, nullptr, "is not valid"},
        {"\"john doe\"@ext.example", nullptr, "", kUser, "", "\"john doe\"@ext.example", "User@Example.com"},
        // The user's address written to, in the user's spelling: To, then Cc, then a resend's.
        {"pia@ext.example", nullptr, "", "alias@EXAMPLE.org; Test User <user@example.com>", "", "pia@ext.example",
         "alias@example.org"},
        {"quin@ext.example", nullptr, "", "friends@ext.example", "Test User <USER@example.com>", "quin@ext.example",
         "User@Example.com"},
        {"rae@ext.example", nullptr, "Resent-To: Desk <desk@ext.example>, Me <alias@example.org>\r\n",
         "friends@ext.example", "", "rae@ext.example", "alias@example.org"},
        {"sol@ext.example", nullptr, "Resent-Cc: undisclosed: JIBBERISH@example.com;\r\n", "friends@ext.example", "",
         "sol@ext.example", "jibberish@example.com"},
        {"tod@ext.example", nullptr, "", "friends@ext.example", "", nullptr, nullptr,
         "none of the user's own addresses is among the message's recipients"},
        {"uma@ext.example", nullptr, "", "", "", nullptr, nullptr, "none of the user's own addresses"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(++number).arg(c.sender).toStdString());
        const QString id = QStringLiteral("<case-%1@example.com>").arg(number);
        TestProfile::Mail m;
        m.subject = QStringLiteral("Hello %1").arg(number);
        m.from = c.sender;
        m.to = c.to;
        m.cc = c.cc;
        // An empty Cc leaves its line out, while an empty To still writes the field without a
        // value. The row's own lines come last and bring their own line ends.
        m.headers = ((c.returnPath ? QStringLiteral("Return-Path: %1\r\n").arg(c.returnPath) : QString())
                     + QStringLiteral("From: %1\r\nTo: %2\r\n").arg(c.sender, c.to)
                     + (*c.cc ? QStringLiteral("Cc: %1\r\n").arg(c.cc) : QString())
                     + QStringLiteral("Subject: %1\r\nMessage-ID: %2\r\n").arg(m.subject, id) + c.headers)
                        .toUtf8();
        // The log and the outbox keep growing over the rows, so both are noted before the call and
        // only what it added is looked at.
        const qsizetype logged = env.log.lines().size();
        const QStringList before = outboxFiles();
        gAutoReply->SendAutoreply(env.profile.addMail(env.profile.inbox(), m), 7);
        QStringList written = outboxFiles();
        for (const QString& file : before)
            written.removeOne(file);
        // A refused message must leave no file and exactly one log line with its reason. The fatal
        // check on the count ends the whole test, so the rows after it are not run.
        if (!c.replyTo) {
            EXPECT_TRUE(written.isEmpty());
            const QStringList lines = env.log.lines().mid(logged).filter("Autoreply not sent to ");
            ASSERT_EQ(lines.size(), 1);
            // The comparison is case-sensitive. The row with "list-unsubscribe" thus also shows
            // that the field is logged as the message spelled it.
            EXPECT_TRUE(lines.first().contains(QLatin1String(c.why))) << qPrintable(lines.first());
            continue;
        }
        ASSERT_EQ(written.size(), 1);
        const Outlook::ParsedMessage parsed = Outlook::ParseMessage(written.first().toUtf8());
        ASSERT_EQ(parsed.to.size(), 1);
        const Outlook::ParsedAddress& to = parsed.to.first();
        EXPECT_EQ(to.name.isEmpty() ? to.address : to.name + " <" + to.address + ">", c.replyTo);
        EXPECT_EQ(parsed.sender.address, c.replyFrom);
        EXPECT_EQ(parsed.sender.name, "Test User");
        EXPECT_EQ(parsed.subject, "Away");
        // Field names are lowered because header names have no fixed case. Of a field that occurs
        // twice, the hash keeps the last value.
        QHash<QString, QString> reply;
        for (const auto& [name, value] : HeaderFields(written.first()))
            reply.insert(name.toLower(), value);
        EXPECT_EQ(reply.value("auto-submitted"), "auto-replied");
        EXPECT_EQ(reply.value("in-reply-to"), id);
        EXPECT_EQ(reply.value("references"), c.references ? QString(c.references) : id);
        EXPECT_TRUE(parsed.messageId.endsWith(QStringLiteral("@%1>").arg(QString(c.replyFrom).section('@', 1)))) << qPrintable(parsed.messageId);
    }
}

// One sender hears from one template once within the period, also across a restart; another
// template answers, and after the period the first answers again.
TEST_F(AutoReplyTest, ASenderIsAnsweredFromATemplateOncePerPeriodAcrossRestarts)
{
    addTemplate(7, "Away", "I am away.");
    gAutoReply->SendAutoreply(mailFrom("Ann Lee <ann@example.com>"), 7);
    EXPECT_EQ(sent().size(), 1);
    env.Restart();
    // The address differs from the first only in case and display name, and still counts as the
    // same sender. The record was made before the restart, so it must have been read back from
    // disk.
    gAutoReply->SendAutoreply(mailFrom("Ann <ANN@example.com>"), 7);
    EXPECT_EQ(sent().size(), 1);
    EXPECT_FALSE(env.log.lines().filter("already answered from this template within 7 days").isEmpty());
    addTemplate(8, "Moved", "We moved.");
    // The record is kept per sender and template: template 7 has answered this address, template 8
    // has not.
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 8);
    EXPECT_EQ(sent().size(), 2);
    // Eight days lie just past the default period of seven. The lambda holds a copy of this time,
    // so the clock stands still there until it is reset.
    const QDateTime later = QDateTime::currentDateTime().addDays(8);
    Win::SetClockSource([later] { return later; });
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 7);
    Win::ResetClockSource();
    EXPECT_EQ(sent().size(), 3);
    EXPECT_EQ(outboxFiles().size(), 3);

    // Replies are no templates themselves.
    Outlook::ItemPtr reply = env.profile.sentItems()->Items()->Item(1);
    // A reply starts as a copy of the template and would bring the identifier along. It has to be
    // taken off, or the sent item would look like a template too.
    EXPECT_EQ(reply->UserProperties()->Find(classAutoReply::kTemplateProperty), nullptr);
    EXPECT_EQ(TestProfile::subjects(gAutoReply->TemplateFolder()), (QStringList{"Away", "Moved"}));
}

// A template without a subject still gives its replies one, made from the message's.
TEST_F(AutoReplyTest, AReplyFromATemplateWithoutASubjectIsTitledAfterTheMessage)
{
    // The empty template subject is the case under test: the reply's is built as "Auto: " plus the
    // message's own, here "Auto: Lunch?".
    addTemplate(13, "", "I am away.");
    gAutoReply->SendAutoreply(mailFrom("ann@example.com", {}, "Lunch?"), 13);
    ASSERT_EQ(outboxFiles().size(), 1);
    EXPECT_EQ(Outlook::ParseMessage(outboxFiles().first().toUtf8()).subject, "Auto: Lunch?");
}

TEST_F(AutoReplyTest, NoReplyGoesToTheUsersOwnAddressesNorFromAProfileWithoutOne)
{
    // A template that names the user among its recipients still answers only the sender.
    Outlook::ItemPtr t = addTemplate(12, "Away", "I am away.");
    t->Recipients()->Add("Me <USER@example.com>");
    t->Recipients()->Add("desk@example.com");
    t->Save();
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 12);
    ASSERT_EQ(outboxFiles().size(), 1);
    QHash<QString, QString> reply;
    for (const auto& [name, value] : HeaderFields(outboxFiles().first()))
        reply.insert(name.toLower(), value);
    EXPECT_EQ(reply.value("to"), "desk@example.com, ann@example.com");

    // Without an address of its own the profile sends nothing, and says why once.
    env.profile.ns()->SetCurrentUser("Test User", {});
    // Two different senders, so the second is not held back by the reply period. Both are refused
    // for the missing address, yet one line is logged, because m_noOwnAddressSaid remembers it for
    // the life of the object.
    gAutoReply->SendAutoreply(mailFrom("bob@example.com"), 12);
    gAutoReply->SendAutoreply(mailFrom("cleo@example.com"), 12);
    EXPECT_EQ(outboxFiles().size(), 1);
    EXPECT_EQ(env.log.lines().filter("no auto-reply is sent: the profile has no address of its own").size(), 1);
}

TEST_F(AutoReplyTest, FieldsAreFilledAndEscapedInHtml)
{
    Outlook::ItemPtr t = addTemplate(9, "Re", "");
    // A marker may stand in HTML escaped, as an editor writes it, or raw; both forms are filled.
    // Field names are case-sensitive, so the marker with "sendername" must come out unchanged.
    t->SetHTMLBody("<p>Dear &lt;-[SenderName]-&gt; about &lt;-[ReceivedSubject]-&gt;, <-[SenderName]-> "
                   "&lt;-[sendername]-&gt;</p>");
    t->Save();
    TestProfile::Mail m;
    m.subject = "Tom & Jerry <script>";
    m.from = "Eve \"E\" & Co <eve@example.com>";
    // The header block gives no display name, so the name in the reply can only come from the
    // item's sender.
    m.headers = "From: eve@example.com\r\n";
    gAutoReply->SendAutoreply(env.profile.addMail(env.profile.inbox(), m), 9);
    ASSERT_EQ(sent().size(), 1);
    const QString html = env.profile.sentItems()->Items()->Item(1)->HTMLBody();
    // Values are escaped before they go into HTML: the subject "Tom & Jerry <script>" becomes "Tom
    // &amp; Jerry &lt;script&gt;", so a sender's text cannot turn into markup in the reply.
    EXPECT_EQ(html, "<p>Dear Eve &quot;E&quot; &amp; Co about Tom &amp; Jerry &lt;script&gt;, Eve &quot;E&quot; &amp; Co "
                    "&lt;-[sendername]-&gt;</p>");
}

TEST_F(AutoReplyTest, DatesFollowTheLocale)
{
    // The default locale belongs to the whole process. The checks below are all non-fatal, so the
    // line that restores it is reached even when one of them fails.
    const QLocale saved;
    // Day and month are different single digits, so both a swapped order and a missing leading
    // zero would show.
    const QDateTime when(QDate(2027, 3, 5), QTime(14, 7, 9));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(classAutoReply::DateNowText(when), "05.03.2027");
    // At midnight the time is left out. The expected text is built from the German default just
    // set, so it follows Qt's own locale data.
    EXPECT_EQ(classAutoReply::ReceivedTimeText(QDateTime(when.date(), QTime(0, 0))), QLocale().toString(when.date(), QLocale::ShortFormat));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(classAutoReply::DateNowText(when), "05/03/2027");
    EXPECT_EQ(classAutoReply::ReceivedTimeText(when), "05/03/2027 14:07:09");
    QLocale::setDefault(saved);
}

TEST_F(AutoReplyTest, NewTemplatesGetPositiveUnusedIdentifiersAndCanBeDeleted)
{
    // The tick counter past 2^31 and on an identifier in use.
    addTemplate(0x7FFFFFF0, "Taken", "");
    addTemplate(-5, "Old negative", "");
    // As a signed number this tick count is -16. Without its top bit it is 0x7FFFFFF0, which the
    // first template holds, so the next free identifier is 0x7FFFFFF1.
    Win::SetTickCountSource([] { return 0xFFFFFFF0u; });
    Outlook::ItemPtr made = gAutoReply->CreateTemplate();
    // Reset ahead of the fatal check below, which would otherwise leave the test with the false
    // tick count still set.
    Win::ResetTickCountSource();
    ASSERT_NE(made, nullptr);
    const int32_t id = made->UserProperties()->Find(classAutoReply::kTemplateProperty)->Value().toString().toInt();
    EXPECT_EQ(id, 0x7FFFFFF1);
    EXPECT_TRUE(made->Parent()->IsSameAs(gAutoReply->TemplateFolder()));
    // Stored negative identifiers still match as they stand.
    EXPECT_EQ(gAutoReply->TemplateDescription(-5), "Old negative");
    gAutoReply->DeleteTemplate(-5);
    EXPECT_EQ(gAutoReply->Template(-5), nullptr);
    // The second deletion finds nothing; it must log that and return instead of failing.
    gAutoReply->DeleteTemplate(-5);
    EXPECT_FALSE(env.log.lines().filter("DeleteTemplate (-5): ").isEmpty());
}

TEST_F(AutoReplyTest, AReplyThatCannotBeSentIsDeleted)
{
    Outlook::ItemPtr t = addTemplate(11, "Away", "Gone.");
    // The copy takes this recipient over, so the send fails only after the copy exists. That is
    // the moment at which something could be left behind.
    t->Recipients()->Add("Nobody Known");  // never resolves
    t->Save();
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 11);
    EXPECT_TRUE(sent().isEmpty());
    // A copy left in the template folder would show as a second "Away".
    EXPECT_EQ(TestProfile::subjects(gAutoReply->TemplateFolder()), QStringList{"Away"});
    EXPECT_FALSE(env.log.lines().filter("SendAutoReply: ").isEmpty());
    // Nothing was noted as sent: the sender is answered once the template is mended.
    t->Recipients()->Remove(1);
    t->Save();
    gAutoReply->SendAutoreply(mailFrom("ann@example.com"), 11);
    EXPECT_EQ(sent(), QStringList{"Away"});
}

}  // namespace

namespace {

class AutoReplyRecipientsTest : public AutoReplyTest
{
protected:
    // The header fields of the one reply written since the outbox held `before` files, unfolded.
    QHash<QString, QString> onlyReplyAfter(qsizetype before)
    {
        const QStringList files = outboxFiles();
        // Not fatal, because gtest's fatal checks need a function returning void. On a wrong count
        // the hash stays empty, and the caller's checks on the fields fail as well.
        EXPECT_EQ(files.size(), before + 1);
        QHash<QString, QString> fields;
        if (files.size() == before + 1)
            for (const auto& [name, value] : HeaderFields(files.last()))
                fields.insert(name.toLower(), value);
        return fields;
    }
};

TEST_F(AutoReplyRecipientsTest, ReferencesThatCannotBeWrittenWithinALineAreLeftOutAndTheRestFolded)
{
    addTemplate(22, "Away", "I am away.");
    // Exactly 20,000 characters: "<", 19,986 times x, and the 13 of "@example.com>". It holds no
    // space at which a header line could be folded, so it cannot be written within the limit of
    // 998 characters a line.
    const QString huge = "<" + QString(20000 - 2 - 12, u'x') + "@example.com>";
    QStringList many;
    // Each identifier has 64 or 65 characters, and the forty joined by spaces come to 2,629. Any
    // one fits a line but all together do not, so the field has to be folded between them.
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("<thread-part-%1.%2@lists.example.com>").arg(i).arg(QString(30, u'p'));
    const struct
    {
        const char* name;
        QString messageId, references, inReplyTo, wantedReferences;
    } cases[] = {
        {"its own identifier too long", huge, "<root@example.com>", huge, "<root@example.com>"},
        {"a reference too long", "<short@example.com>", "<root@example.com> " + huge, "<short@example.com>",
         "<root@example.com> <short@example.com>"},
        {"a long thread", "<last@example.com>", many.join(u' '), "<last@example.com>", many.join(u' ') + " <last@example.com>"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = outboxFiles().size();
        // Every case writes from a new address, since a repeated one would be refused within the
        // reply period.
        gAutoReply->SendAutoreply(mailFrom(QStringLiteral("writer%1@example.org").arg(++number),
                                           "Message-ID: " + c.messageId + "\r\nReferences: " + c.references + "\r\n"),
                                  22);
        const QHash<QString, QString> reply = onlyReplyAfter(before);
        // An identifier that fits must be in In-Reply-To; one that does not must leave the field
        // out entirely, not cut short or empty.
        if (c.inReplyTo.size() < 998)
            EXPECT_EQ(reply.value("in-reply-to"), c.inReplyTo);
        else
            EXPECT_FALSE(reply.contains("in-reply-to"));
        EXPECT_EQ(reply.value("references"), c.wantedReferences);
        const QString file = outboxFiles().last();
        // Looks at the raw lines before the first empty one, not the unfolded values, because the
        // limit applies to lines as written. It is 998 without the CRLF, which split() has
        // removed.
        for (const QString& line : file.left(file.indexOf("\r\n\r\n")).split("\r\n"))
            EXPECT_LE(line.size(), 998) << qPrintable(line.left(40));
    }
}

TEST_F(AutoReplyRecipientsTest, TheSameMessageAnsweredAgainAfterItsRecordWasLostIsNotAnsweredTwice)
{
    addTemplate(23, "Away", "I am away.");
    // The fixed Message-ID matters: the reply's own identifier follows from the message and the
    // template, and that is what makes a second reply recognisable.
    Outlook::ItemPtr m = mailFrom("ann@example.com", "Message-ID: <asked@example.com>\r\n");
    gAutoReply->SendAutoreply(m, 23);
    ASSERT_EQ(outboxFiles().size(), 1);
    // A run ended before the record of the reply was written answers once more.
    env.Restart();
    QFile::remove(QDir(gDataPath).filePath("AutoReplies.txt"));
    // The file is gone before the new object is made, so it starts without a record. Resetting
    // first also ends the old object beforehand; assignment alone would build the new one while
    // the old still lived.
    gAutoReply.reset();
    gAutoReply = std::make_unique<classAutoReply>();
    gAutoReply->SendAutoreply(m, 23);
    EXPECT_EQ(outboxFiles().size(), 1);
    // Another message of the same sender, or the same message from another template, is a reply of its own.
    addTemplate(24, "Moved", "We moved.");
    // The sender's record is empty for template 24, and the reply's identifier differs from that
    // of template 23, so neither check holds this one back.
    gAutoReply->SendAutoreply(m, 24);
    EXPECT_EQ(outboxFiles().size(), 2);
}

}  // namespace

namespace {

// A sender's address cannot write lines of its own into the log.
TEST_F(AutoReplyTest, ASendersLineBreaksReachTheLogEscaped)
{
    addTemplate(31, "Away", "I am away.");
    // The line break sits inside a quoted local part and is followed by a space, as in a folded
    // header. Logged as it stands, the rest would begin a line of its own with " Bcc:".
    const QString sender = "\"h7\r\n Bcc: victim7@evil.example\"@sender.example";
    RULE rule = NewEmptyRule();
    rule.fromEmail = sender;
    rule.action.ActionCount = 1;
    rule.action.AutoReply[0] = "31";
    ASSERT_TRUE(env.engine().RulesDatabase()->AddUpdateRule(rule));
    TestProfile::Mail m;
    m.subject = "Hello";
    m.from = sender;
    m.headers = ("From: " + sender + "\r\nTo: user@example.com\r\nSubject: Hello\r\n").toUtf8();
    env.engine().ProcessIncomingItem(env.profile.addMail(env.profile.inbox(), m));

    const QStringList lines = env.log.lines();
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(" Bcc:")) << qPrintable(lines.join('\n'));
    // The doubled backslashes stand for the visible characters \r\n in the log. The single match
    // shows that the message was refused and that its address stayed on one line.
    EXPECT_EQ(lines.filter("Autoreply not sent to \"h7\\r\\n Bcc: victim7@evil.example\"@sender.example").size(), 1)
        << qPrintable(lines.join('\n'));
}

}  // namespace

namespace {

// A reply to an address that mail cannot carry in 7 bits is not sent, and the log says why.
TEST_F(AutoReplyTest, ASenderWhoseLocalPartIsNotAsciiIsNotAnsweredAndTheLogSaysWhy)
{
    addTemplate(32, "Away", "I am away.");
    // Both parts hold a non-ASCII letter, but a domain has an ASCII form (IDNA) and a local part
    // has none. The log therefore names the local part alone.
    const QString sender = QString::fromUtf8("jürgen@exämple.org");
    gAutoReply->SendAutoreply(mailFrom(QString::fromUtf8("Jürgen <%1>").arg(sender)), 32);

    EXPECT_TRUE(outboxFiles().isEmpty());
    EXPECT_TRUE(sent().isEmpty());
    const QStringList lines = env.log.lines();
    EXPECT_EQ(lines.filter("The address " + sender + " cannot be written in mail: its local part is not ASCII").size(), 1)
        << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.filter("Autoreply sent successfully").isEmpty());
}

// Replies of what mail limits: a template body holding a received subject of 1,244 characters, and
// a template subject of 375 Japanese characters.
TEST_F(AutoReplyTest, RepliesOfLongSubjectsGoOutAsMailAllows)
{
    // Seventy times 18 characters make 1,260, cut to 1,244. Put into the body as one line, that is
    // over the 998 characters mail allows.
    const QString received = QStringLiteral("Quarterly figures ").repeated(70).left(1244);
    // Fifteen characters repeated 25 times make 375, or 1,125 bytes in UTF-8. As a header this
    // needs several encoded words, since RFC 2047 limits each to 75 characters.
    const QString japanese = QString::fromUtf8("日本語の件名はとても長いです。").repeated(25);
    addTemplate(33, "Away", "About <-[ReceivedSubject]->: I am away.\r\n");
    addTemplate(34, japanese, "I am away.\r\n");
    gAutoReply->SendAutoreply(mailFrom("ann@ext.example", {}, received), 33);
    gAutoReply->SendAutoreply(mailFrom("bo@ext.example"), 34);

    const QStringList replies = outboxFiles();
    ASSERT_EQ(replies.size(), 2);
    for (const QString& reply : replies)
        StrictMail::Expect(reply.toUtf8());
    // Parsing back shows that nothing was lost on the way: the long line returns without added
    // breaks, and the check below does the same for the encoded subject.
    EXPECT_TRUE(Outlook::ParseMessage(replies[0].toUtf8()).body.contains("About " + received + ": I am away."));
    EXPECT_EQ(Outlook::ParseMessage(replies[1].toUtf8()).subject, japanese);
}

}  // namespace
