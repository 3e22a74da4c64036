// The toolbar's filing, rule and junk-mail commands and the menu's commands, driven through the
// command bars as the client's clicks drive them.
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

#include "testing/FolderPickerAnswer.h"
#include "core/modRegistrySettings.h"
#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/dlgSpamCheck.h"
#include "outlookui/OutlookUIFixture_test.h"
#include "outlookui/dlgRenameAttachments.h"
#include "pipeline/frmRunRules.h"
#include "platform/outlook/Items.h"
#include "platform/win/Shell.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/RulesSnapshot.h"
#include "testing/SelfProcess.h"
#include "testing/TempHome.h"
#include "testing/TrainedMarks.h"
#include "testing/UserInput.h"

namespace {

using namespace Outlook;

// Drives the commands by selecting items in a test mailbox and clicking buttons by their tags,
// then checks the rules, folders, log entries, message boxes and spam counts that result. Boxes
// and windows are answered by a DialogAnswerer or by hooks, set up before the click because the
// click waits for them. The tests about kills start this program again as a child, which notes the
// place of its data in a report file, clicks and dies. The parent then opens that data afresh and
// checks what was really saved. The DISABLED_ prefix keeps the child's part out of ordinary runs.
class OutlookUICommands : public ::testing::Test
{
protected:
    // The folder that the filing and processing tests move mail to. It has to exist before a rule
    // can name it as target.
    OutlookUICommands() { f.folders({"Inbox\\Customers"}); }

    ItemPtr mail(const MAPIFolderPtr& folder, const QString& subject, const QString& from = "Ann Lee <ann@acme.example>",
                 const QString& to = "Test User <user@example.com>")
    {
        return f.env.profile.addMail(folder, subject, from, to);
    }
    // The message class decides the item's type: "REPORT.IPM.Note.NDR" gives a ReportItem and
    // "IPM.Schedule.Meeting.Request" a MeetingItem, neither of which counts as mail.
    ItemPtr ofClass(const QString& messageClass, const QString& subject)
    {
        TestProfile::Mail m;
        m.subject = subject;
        m.messageClass = messageClass;
        return f.env.profile.addMail(f.env.profile.inbox(), m);
    }
    // Reads by way of the database file, so a rule shows up here once it has been stored.
    QStringList rules() { return RulesSnapshot(f.env.databaseFile()); }
    QStringList customers() { return TestProfile::subjects(f.env.profile.folder("Inbox\\Customers")); }

    OutlookUIFixture f;
};

TEST_F(OutlookUICommands, TheSuggestionButtonWithoutASuggestionOnlyLogs)
{
    const ItemPtr m = mail(f.env.profile.inbox(), "Hello");
    // One proper mail item is selected, so that nothing but the missing target can stop the
    // handler.
    f.select({m});
    // The suggestion keeps the button's caption and tag; a stale state might leave it enabled.
    const CommandBarButtonPtr quick = f.ui_().tbtnFile();
    ASSERT_EQ(quick->Caption(), "N/A");
    // Enabled by hand so that the click reaches the handler, whose own check of caption and tag is
    // tested here.
    quick->SetEnabled(true);
    quick->Execute();
    EXPECT_EQ(f.logged("OutlookUI->File: No path to quick file to").size(), 1);
    EXPECT_TRUE(rules().isEmpty());
}

TEST_F(OutlookUICommands, FilingMakesARuleForTheDirectionAndFilesTheMessage)
{
    struct Case
    {
        bool sent;
        const char* addressInRule;
    };
    // In the default Sent Items the rule is for the recipients; elsewhere for the sender. (With
    // suggestions outside the Inbox, "File In" is enabled there too.)
    f.option("Quick File", "Only Advise Unfiled", false);
    for (const Case c : {Case{false, "ann@acme.example"}, Case{true, "bob@acme.example"}}) {
        SCOPED_TRACE(c.sent ? "sent" : "received");
        const MAPIFolderPtr folder = c.sent ? f.env.profile.sentItems() : f.env.profile.inbox();
        const ItemPtr m = mail(folder, c.sent ? "Sent one" : "Received one", "Ann Lee <ann@acme.example>",
                               "Bob <bob@acme.example>");
        // The direction comes from the explorer's current folder, not from the message, so the
        // folder has to be set before the click.
        f.explorer->SetCurrentFolder(folder);
        f.select({m});
        DialogAnswerer boxes;
        QStringList opened;
        // Chooses the target in the picker and notes in opened what the picker was opened with: a
        // single empty text, as the command suggests no folder.
        AnswerFolderPicker(boxes, "\\\\Personal Folders\\Inbox\\Customers", {}, &opened);
        f.click("Ost File Rule");
        EXPECT_EQ(opened, QStringList{QString()});
        EXPECT_TRUE(rules().join("\n").contains(c.addressInRule)) << rules().join("\n").toStdString();
        EXPECT_TRUE(customers().contains(c.sent ? "Sent one" : "Received one"));
    }
    // The log gathers over both rounds of the loop, hence 2.
    EXPECT_EQ(f.logged("OutlookUI->FileOther: Creating quick file rule, target folder \\\\Personal Folders\\Inbox\\Customers").size(), 2);
}

TEST_F(OutlookUICommands, FileInNeedsExactlyOneMessageAndACompletedPicker)
{
    const ItemPtr a = mail(f.env.profile.inbox(), "A");
    const ItemPtr b = mail(f.env.profile.inbox(), "B");
    f.select({a, b});
    // Enabled by hand, so that the handler's own count check is reached with two messages
    // selected.
    f.button("Ost File Rule")->SetEnabled(true);
    DialogAnswerer boxes;  // no picker
    f.click("Ost File Rule");
    EXPECT_EQ(f.logged("OutlookUI->FileOther: Selected items not equal to one (2)").size(), 1);
    // Shows that the count is checked before the picker opens.
    EXPECT_TRUE(boxes.asked().isEmpty());

    f.select({a});
    // An empty answer cancels the picker.
    AnswerFolderPicker(boxes, {});
    f.click("Ost File Rule");  // the picker is cancelled
    // The picker did appear this time, so the missing rule and log entry below are due to the
    // cancelling and not to an earlier return.
    EXPECT_EQ(boxes.asked().size(), 1);
    EXPECT_TRUE(rules().isEmpty());
    EXPECT_TRUE(f.logged("Creating quick file rule").isEmpty());
}

TEST_F(OutlookUICommands, CreateRuleTellsOfReportsAndUnknownKindsAndAsksForMail)
{
    const ItemPtr report = ofClass("REPORT.IPM.Note.NDR", "Undeliverable");
    const ItemPtr m = mail(f.env.profile.inbox(), "Order");
    const ItemPtr meeting = ofClass("IPM.Schedule.Meeting.Request", "Planning");
    QStringList order;
    // Takes the place of the add-rule window and notes the sender, the action and the direction it
    // is given.
    f.env.hooks->AddRuleFn = [&](classOstrel&, const QString& from, const QString&, const QString& subject,
                                 const QString&, int16_t action, bool incoming) {
        order << QStringLiteral("add rule %1 %2 %3").arg(from).arg(action).arg(incoming);
    };
    DialogAnswerer boxes;
    // The boxes are expected in the order of the selection: the report first, the meeting last.
    boxes.messageBox(vbOK).titled("Error").containing("Cannot create rules for reports.");
    boxes.messageBox(vbOK).titled("Error").containing("Unknown item type: MeetingItem");
    // The mail item stands between two that get no rule, which shows that the loop goes on after a
    // refusal.
    f.select({report, m, meeting});
    f.click("Ost Add Rule");
    // The first 1 is the action for a move, the second is true for incoming: the current folder is
    // not Sent Items.
    EXPECT_EQ(order, QStringList{"add rule ann@acme.example 1 1"});
    EXPECT_EQ(boxes.asked().size(), 2);
    EXPECT_EQ(boxes.asked().at(0).style, vbOKOnly | vbExclamation);
}

TEST_F(OutlookUICommands, ProcessItemRunsTheRulesOverTheSelectionNow)
{
    // A rule for mail from Ann with a single action, the move to Customers. ActionCount says how
    // many entries of the action are in use.
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@acme.example";
    rule.action.ActionCount = 1;
    rule.action.TargetFolder[0] = "\\\\Personal Folders\\Inbox\\Customers";
    ASSERT_TRUE(f.env.engine().RulesDatabase()->AddUpdateRule(rule));
    const ItemPtr a = mail(f.env.profile.inbox(), "First");
    // Placed between the two messages, so that "Second" is filed only if the meeting does not stop
    // the loop.
    const ItemPtr meeting = ofClass("IPM.Schedule.Meeting.Request", "Planning");
    const ItemPtr b = mail(f.env.profile.inbox(), "Second");
    int yields = 0;
    f.ui_().setYield([&] { ++yields; });
    f.select({a, meeting, b});
    f.click("Process item");
    EXPECT_EQ(customers(), (QStringList{"First", "Second"}));
    // Three items give three yields, and draining the queue takes at least one slice with a yield
    // of its own, which makes 4. The number of slices is left open.
    EXPECT_GE(yields, 4);  // after each of the three items, and after each slice
}

TEST_F(OutlookUICommands, MarkAsSpamTrainsTheSelectionAndNothingWhenNoneIsSelected)
{
    clsSpamFilter* filter = f.env.engine().SpamFilter();
    ASSERT_NE(filter, nullptr);
    const int32_t before = filter->BadCount();
    // The button is enabled by hand with nothing selected, so that the handler's own check has to
    // stop the command.
    f.select({});
    f.button("Process message as spam")->SetEnabled(true);
    f.click("Process message as spam");
    EXPECT_EQ(filter->BadCount(), before);

    f.select({mail(f.env.profile.inbox(), "Cheap pills"), ofClass("REPORT.IPM.Note.NDR", "Undeliverable")});
    f.click("Process message as spam");
    // Two items were selected but one is a report, so the count rises by one.
    EXPECT_EQ(filter->BadCount(), before + 1);
}

TEST_F(OutlookUICommands, RecoverFromSpamUnblocksTrainsMovesAndProcesses)
{
    // The sender is blocked first; otherwise the check that the sender is no longer blocked would
    // pass without the command doing anything.
    f.env.engine().AddJunkSenderEmail("ann@acme.example");
    const ItemPtr m = mail(f.env.profile.junk(), "Not junk after all");
    clsSpamFilter* filter = f.env.engine().SpamFilter();
    const int32_t good = filter->GoodCount();
    // Shows the explorer in the junk folder, where the message lies, before the message is
    // selected.
    f.explorer->SetCurrentFolder(f.env.profile.junk());
    f.select({m});
    f.click("Recover message from spam");
    EXPECT_FALSE(f.env.engine().IsJunkSender("ann@acme.example"));
    EXPECT_EQ(filter->GoodCount(), good + 1);
    // Empty here and present in the Inbox below: the message was moved, not copied.
    EXPECT_TRUE(TestProfile::subjects(f.env.profile.junk()).isEmpty());
    EXPECT_EQ(TestProfile::subjects(f.env.profile.inbox()), QStringList{"Not junk after all"});
}

TEST_F(OutlookUICommands, IsItemSpamOpensOneWindowPerMailItem)
{
    // The button is an optional one: the setting asks for it and UpdateOptionalButtons brings the
    // toolbar into line.
    f.option("Toolbar", "Show Is Item Spam", true);
    f.ui_().UpdateOptionalButtons();
    f.select({ofClass("IPM.Schedule.Meeting.Request", "Planning"), mail(f.env.profile.inbox(), "One"),
              mail(f.env.profile.inbox(), "Two")});
    f.button("Check Spam")->SetEnabled(true);
    f.click("Check Spam");
    QList<dlgSpamCheck*> windows;
    // The command hands out no pointer to its windows, so they are looked up among the program's
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<dlgSpamCheck*>(w); d && d->isVisible())
            windows << d;
    EXPECT_EQ(windows.size(), 2);
    // The windows delete themselves on closing, but the test does not close them and so has to
    // delete them itself.
    qDeleteAll(windows);
}

TEST_F(OutlookUICommands, ManageRulesOpensTheManagerTheOptionChooses)
{
    QStringList opened;
    // Both hooks note which manager was asked for and return null in place of a window.
    f.env.hooks->ManageRulesFn = [&](classOstrel&, std::function<void()>) {
        opened << "rules";
        return nullptr;
    };
    f.env.hooks->ManageRuleGroupsFn = [&](classOstrel&, std::function<void()>) {
        opened << "groups";
        return nullptr;
    };
    // With the option off the toolbar opens the standard manager, with it on the group manager.
    // The two menu commands that follow run with the option still on and each opens its own
    // window, which gives rules, groups, rules, groups.
    f.click("OstTB Manage Rules");
    f.option("Toolbar", "Show Manage Groups", true);
    f.click("OstTB Manage Rules");
    f.click("Ost Manage Rules");
    f.click("Ost Manage Rules By Group");
    EXPECT_EQ(opened, (QStringList{"rules", "groups", "rules", "groups"}));
    // The prefixes TBManageRules and MBManageRules keep toolbar and menu apart, so each text is
    // logged once although each manager opened twice.
    EXPECT_EQ(f.logged("OutlookUI->TBManageRules: standard window activate").size(), 1);
    EXPECT_EQ(f.logged("OutlookUI->TBManageRules: group window activate").size(), 1);
    EXPECT_EQ(f.logged("OutlookUI->MBManageRules: standard window activate").size(), 1);
    EXPECT_EQ(f.logged("OutlookUI->MBManageRules: group window activate").size(), 1);
}

TEST_F(OutlookUICommands, TheMenuOpensItsWindows)
{
    // The run-rules window is the pipeline's own; the others come through the hooks.
    DialogAnswerer boxes;
    // The window is modal, so the answer has to click its exit button for the menu command to
    // return.
    boxes.dialog<frmRunRules>([&](frmRunRules& w) {
        EXPECT_EQ(w.windowTitle(), "Process Rules");
        // Written to the same list that the hooks fill, so that the order of all five commands can
        // be compared at once.
        f.ui->opened << "RunRules";
        UserInput::Click(w.cmdExit);
    });
    for (const char* tag : {"Ost Rules Run", "Ost Rules Import Outlook", "Ost Stats", "Ost Check Latest", "Ost About"})
        f.click(tag);
    EXPECT_EQ(f.ui->opened, (QStringList{"RunRules", "ImportOutlookRules", "Statistics", "CheckLatest", "About"}));
}

TEST_F(OutlookUICommands, RenameAttachmentsAsksForSeveralAndTellsOfMailWithout)
{
    TestProfile::Mail withFile;
    withFile.subject = "With file";
    withFile.attachments = {{"report.pdf", QByteArray("%PDF")}};
    const ItemPtr a = f.env.profile.addMail(f.env.profile.inbox(), withFile);
    const ItemPtr bare = mail(f.env.profile.inbox(), "Bare");
    // Neither mail nor bare mail: it should bring no box of its own.
    const ItemPtr meeting = ofClass("IPM.Schedule.Meeting.Request", "Planning");
    withFile.subject = "Also with file";
    const ItemPtr b = f.env.profile.addMail(f.env.profile.inbox(), withFile);

    {  // one message without attachments: only the message, no question
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Invalid Request").containing("No attachments found on this item.");
        f.select({bare});
        f.click("Ost Tools Rename Attachments");
        EXPECT_EQ(boxes.asked().at(0).style, vbOKOnly | vbInformation);
    }
    {  // several: the question first; No does nothing
        DialogAnswerer boxes;
        boxes.messageBox(vbNo).titled("Confirm").containing("You have selected more than one item.\r\n\r\nDo you wish");
        // Four items are selected, but after No the question remains the one box shown.
        f.select({a, bare, meeting, b});
        f.click("Ost Tools Rename Attachments");
        EXPECT_EQ(boxes.asked().size(), 1);
    }
    {  // Yes: each in selection order, the meeting passed over; the toolbar's button does the same
        DialogAnswerer boxes;
        QStringList shown;
        // Notes the window's title and the number of attachments listed, then cancels, so that
        // nothing is renamed.
        auto renamer = [&](dlgRenameAttachments& d) {
            shown << d.windowTitle() + ": " + QString::number(d.findChild<QListWidget*>("lstAttachments")->count());
            return QDialog::Rejected;
        };
        // The answers follow the selection a, bare, meeting, b: the question, the window for a,
        // the box for the bare message, the window for b. The meeting has no answer because
        // nothing is shown for it.
        boxes.messageBox(vbYes).titled("Confirm");
        boxes.dialog<dlgRenameAttachments>(renamer);
        boxes.messageBox(vbOK).titled("Invalid Request");
        boxes.dialog<dlgRenameAttachments>(renamer);
        f.option("Toolbar", "Show Rename Attachments", true);
        f.ui_().UpdateOptionalButtons();
        f.click("Rename Attachments");
        EXPECT_EQ(shown, (QStringList{"Rename Attachments: 1", "Rename Attachments: 1"}));
        EXPECT_EQ(boxes.asked().at(0).style, vbYesNo | vbQuestion);
    }
    {  // nothing selected: nothing at all
        DialogAnswerer boxes;
        f.select({});
        f.click("Ost Tools Rename Attachments");
        EXPECT_TRUE(boxes.asked().isEmpty());
    }
}

TEST_F(OutlookUICommands, WebPagesOpenOnlyAWebAddressOfTheSiteSetting)
{
    QStringList opened;
    // Catches what would go to the shell, so no browser starts. The handler writes to the local
    // list opened.
    Win::ShellHandler previous = Win::SetShellHandler([&](const Win::ShellRequest& request) {
        opened << request.verb + " " + request.target;
        return false;  // the shell cannot open it: nothing is shown, the menu goes on
    });
    struct Case
    {
        // The text of the setting and the addresses wanted from the two clicks, forums first. An
        // empty list means that neither click reached the shell.
        QString site;
        QStringList want;
    };
    const Case cases[] = {
        {"https://www.ostrel.example", {"open https://www.ostrel.example/support/forums/", "open https://www.ostrel.example/documentation"}},
        {"http://ostrel.example/", {"open http://ostrel.example/support/forums/", "open http://ostrel.example/documentation"}},
        {"", {}},
        {"file:///usr/bin/xterm", {}},
        {"/usr/bin/xterm", {}},
        {"javascript:alert(1)", {}},
        {"https://", {}},
        {"calc.exe", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site.toStdString());
        opened.clear();
        // Written before each pair of clicks, as the command reads the setting anew at every
        // click.
        WriteSetting("Web", "Site", c.site);
        f.click("Ost Forums");
        f.click("Ost Documentation");
        EXPECT_EQ(opened, c.want);
    }
    // Sites that were refused are logged with the same text as an empty setting.
    EXPECT_FALSE(f.logged("OutlookUI->OpenWebPage: no web site set for /documentation").isEmpty());
    // Put back before the test ends, because the handler refers to a list that goes away with it.
    Win::SetShellHandler(std::move(previous));
}

// Training from the toolbar is in the tables when the command returns: a client killed right
// after "Mark as spam" or "Recover from spam" keeps the count and tokens its mark stands for.
TEST(OutlookUICommandsKilled, TrainingFromTheToolbarSurvivesAKillRightAfterTheCommand)
{
    TempHome home;
    for (const bool good : {false, true}) {
        SCOPED_TRACE(good ? "Recover from spam" : "Mark as spam");
        const QString report = home.path(good ? "good" : "bad");
        // The command runs in a process of its own, since the kill takes the whole process with
        // it. The case goes over as 1 or 0 in OST_TRAIN_GOOD.
        auto child = StartSelfTest("OutlookUICommandsChild.DISABLED_TrainThenDie",
                                   {QStringLiteral("OST_TRAIN_GOOD=%1").arg(good), "OST_REPORT=" + report});
        ASSERT_TRUE(child->waitForFinished(60000));
        const QString output = QString::fromUtf8(child->readAll());
        // A death by signal counts as a crash. A normal exit means that the child stopped before
        // its kill, and then the database would prove nothing.
        ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << output.toStdString();
        const QString database = QString::fromUtf8(FileBytes(report));
        ASSERT_FALSE(database.isEmpty()) << output.toStdString();

        // Database and filter are new objects in the parent, so the count and token below can come
        // only from what the child had stored.
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(database));
        clsSpamFilter filter(&db);
        EXPECT_EQ(good ? filter.GoodCount() : filter.BadCount(), 1);
        // The word comes from the subject "Cheap pills"; the body "Order today" does not have it.
        EXPECT_EQ((good ? filter.GoodCorpus() : filter.BadCorpus()).SortedDictionary().count("pills"), 1);
    }
}

// The client of the test above: one message, one toolbar command, then killed at once. Before the
// command it leaves the path of its rules database in the file OST_REPORT names.
TEST(OutlookUICommandsChild, DISABLED_TrainThenDie)
{
    ASSERT_TRUE(AdoptParentHome());
    const bool good = qEnvironmentVariable("OST_TRAIN_GOOD") == "1";
    const QString report = qEnvironmentVariable("OST_REPORT");
    OutlookUIFixture f;
    // Recovering starts from the junk folder, marking as spam from the Inbox, as a user would do
    // it.
    const MAPIFolderPtr folder = good ? f.env.profile.junk() : f.env.profile.inbox();
    const ItemPtr m = f.env.profile.addMail(folder, "Cheap pills", "Ann Lee <ann@acme.example>",
                                            "Test User <user@example.com>", "Order today");
    f.explorer->SetCurrentFolder(folder);
    f.select({m});
    QFile out(report);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(f.env.databaseFile().toUtf8());
    // Closed before the click, as a kill writes out no buffers: the path could otherwise be lost
    // with the process.
    out.close();
    f.click(good ? "Recover message from spam" : "Process message as spam");
    // This signal cannot be caught, so no destructor or later save runs. Whatever the parent finds
    // was stored by the time the click returned.
    std::raise(SIGKILL);
}

// "Mark as spam" over a selection, killed at the commit of the first item's tokens: no item
// carries a mark whose tokens the kill lost, and marking the selection again trains every item.
TEST(OutlookUICommandsKilled, NoItemIsMarkedWhoseTokensTheKillLost)
{
    TempHome home;
    const QString report = home.path("child home");
    // The child's start-up commits to its rules database 16 times; the 17th commit is the save
    // of the first item's tokens.
    auto child = StartSelfTest("OutlookUICommandsChild.DISABLED_MarkSelectionAsSpam",
                               {QStringLiteral("OSTREL_FAULT_POINT=Jet::Commit#17"), "OST_REPORT=" + report});
    ASSERT_TRUE(child->waitForFinished(60000));
    const QString output = QString::fromUtf8(child->readAll());
    // The crash shows that the fault point was reached; without it the checks below would look at
    // a finished run.
    ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << output.toStdString();
    const QString childHome = QString::fromUtf8(FileBytes(report));
    ASSERT_FALSE(childHome.isEmpty()) << output.toStdString();

    // From here on the parent works in the child's home, so the profile and the database are those
    // the killed child left behind.
    TempHome::PointAt(childHome);
    TestProfile profile;
    gOutlook = profile.application();
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(QDir(childHome).filePath("data/Test/Rules.mdb")));
    clsSpamFilter filter(&db);
    const ItemsPtr items = profile.inbox()->Items();
    // All three messages must have survived, since the later counts rest on them.
    ASSERT_EQ(items->Count(), 3);
    // The kill came during the first save, so neither count nor mark may remain. A mark beside a
    // count of 0 would be training lost for good.
    EXPECT_EQ(filter.BadCount(), 0);
    EXPECT_EQ(MarkedItems(filter, profile.inbox(), false), 0);

    // Marks the selection again, this time directly on the filter and with a single save for all
    // three messages.
    for (int i = 1; i <= items->Count(); ++i)
        filter.AddBadMessage(items->Item(i));
    filter.SaveTokenDatabase();
    // All three were trained again. A mark left over on the first message could have kept it out
    // and given 2.
    EXPECT_EQ(filter.BadCount(), 3);
    EXPECT_EQ(MarkedItems(filter, profile.inbox(), false), 3);
    // "pills1" stands in the body of the second message alone, so its presence shows that this
    // message's own words were stored.
    EXPECT_EQ(filter.BadCorpus().SortedDictionary().count("pills1"), 1);
    // The application belongs to the local profile, so the global must not keep it after the test.
    gOutlook = nullptr;
}

// The client of the test above: three messages selected and marked as spam, until the fault
// point kills it. Before the command it leaves the root of its home in the file OST_REPORT names.
TEST(OutlookUICommandsChild, DISABLED_MarkSelectionAsSpam)
{
    ASSERT_TRUE(AdoptParentHome());
    OutlookUIFixture f;
    QList<ItemPtr> selection;
    // Each body has a word of its own, pills0 to pills2, by which the parent can tell the messages
    // apart in the corpus.
    for (int i = 0; i < 3; ++i)
        selection << f.env.profile.addMail(f.env.profile.inbox(), QStringLiteral("Cheap pills %1").arg(i),
                                           "Ann Lee <ann@acme.example>", "Test User <user@example.com>",
                                           QStringLiteral("Order pills%1 today").arg(i));
    f.select(selection);
    QFile out(qEnvironmentVariable("OST_REPORT"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(f.env.home.root().toUtf8());
    // The report must be complete before the click, because the process dies within it.
    out.close();
    f.click("Process message as spam");
    // Reached only if the click returns. The child then ends normally, and the parent's check for
    // a crash fails as well.
    ADD_FAILURE() << "the fault point did not kill the client";
}

}  // namespace
