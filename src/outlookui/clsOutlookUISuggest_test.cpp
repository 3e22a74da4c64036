// The quick-file suggestion and the go-to-folder box.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "testing/FolderPickerAnswer.h"
#include "outlookui/OutlookUIFixture_test.h"
#include "platform/outlook/Items.h"
#include "testing/QtPrinters.h"

namespace {

using namespace Outlook;

class OutlookUISuggest : public ::testing::Test
{
protected:
    ItemPtr mail(const QString& subject, const QString& from = "Ann <ann@nowhere.example>",
                 const QString& to = "Test User <user@example.com>", const MAPIFolderPtr& folder = {})
    {
        return f.env.profile.addMail(folder ? folder : f.env.profile.inbox(), subject, from, to);
    }
    // Selects the message and gives the button's caption and tag ("N/A|" when none).
    QString suggest(const ItemPtr& item)
    {
        f.select({item});
        const CommandBarButtonPtr b = f.ui_().tbtnFile();
        return b->Caption() + "|" + b->Tag();
    }
    int queries() const { return f.logged("OutlookUI->FindFoldersFuzzy: ").size() + f.logged("matches").size(); }

    OutlookUIFixture f;
};

TEST_F(OutlookUISuggest, TheButtonsFollowTheSelection)
{
    f.folders({"Inbox\\Acme"});
    const ItemPtr a = mail("Acme order");
    const ItemPtr b = mail("Other");
    TestProfile::Mail meeting;
    meeting.subject = "Planning";
    meeting.messageClass = "IPM.Schedule.Meeting.Request";
    const ItemPtr m = f.env.profile.addMail(f.env.profile.inbox(), meeting);
    meeting.subject = "Review";
    const ItemPtr m2 = f.env.profile.addMail(f.env.profile.inbox(), meeting);
    auto states = [&] {
        QString s;
        for (const char* tag : {"Ost File Rule", "Check Spam", "Process item", "Process message as spam",
                                "Recover message from spam"})
            s += f.control(tag)->Enabled() ? "E" : "D";
        return (f.ui_().tbtnFile()->Enabled() ? "E" : "D") + s;
    };
    struct Case
    {
        QList<ItemPtr> selection;
        const char* want;  // quick file, file in, spam check, process, mark spam, recover
    };
    const Case cases[] = {
        {{a}, "EEEEEE"},
        {{}, "DDDDDD"},
        {{a, b}, "DDEEEE"},  // the spam check takes each selected mail item
        {{m, b}, "DDEEEE"},
        {{m, m2}, "DDDEEE"},
        {{m}, "DDDEEE"},
    };
    for (const Case& c : cases) {
        f.select(c.selection);
        EXPECT_EQ(states(), c.want) << c.selection.size();
    }
    EXPECT_EQ(f.logged("OutlookUI->OlExplorer_SelectionChange: one item selected (MeetingItem)").size(), 1);

    // Outside the Inbox with "Only Advise Unfiled": no suggestion, no query, "File In" as it was.
    const MAPIFolderPtr other = f.env.profile.folder("Inbox\\Acme");
    const ItemPtr there = mail("Acme again", "Ann <ann@nowhere.example>", "Test User <user@example.com>", other);
    f.explorer->SetCurrentFolder(other);
    f.select({there});
    const int before = queries();
    f.select({there});
    EXPECT_EQ(states(), "DDEEEE");
    EXPECT_EQ(queries(), before);
}

TEST_F(OutlookUISuggest, OffersTheFolderWithTheMostVotes)
{
    f.folders({"Inbox\\Customers", "Inbox\\Customers\\Acme Corp", "Inbox\\Old-Acme", "Inbox\\Acmeco", "Projects\\Widget",
               "Inbox\\Invoices 2024", "Inbox\\Odd & Name"});
    struct Case
    {
        QString subject;
        QString from;
        QString want;
    };
    const QString root = "\\\\Personal Folders\\";
    const Case cases[] = {
        // Nothing matches: no suggestion.
        {"Hello there", "Bob <bob@nowhere.example>", "N/A|"},
        // Whole words only: Acmeco is no match for "acme"; of the two equal folders the one whose
        // latest vote came first wins.
        {"about acme", "Bob <bob@nowhere.example>", "Acme Corp|" + root + "Inbox\\Customers\\Acme Corp"},
        // "widget" is one folder's full name (any case); the domain label "widgets" is too long
        // to be ignored, "biz" too short to be looked up.
        {"new widget", "Bob <bob@widget.biz>", "Widget|" + root + "Projects\\Widget"},
        // Digits bound a word: "invoices" matches "Invoices 2024" at its start.
        {"Invoices due", "Bob <bob@nowhere.example>", "Invoices 2024|" + root + "Inbox\\Invoices 2024"},
        // A folder's "&" is doubled in the caption, which shows it as itself, not as an access key.
        {"Odd & Name news", "Bob <bob@nowhere.example>", "Odd && Name|" + root + "Inbox\\Odd & Name"},
        // A word with LIKE characters is searched as typed.
        {"50% [off] a_b", "Bob <bob@nowhere.example>", "N/A|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        EXPECT_EQ(suggest(mail(c.subject, c.from)), c.want);
    }
    // The exact hit on "Customers" makes no wider search for that word.
    const int before = f.logged("OutlookUI->FindFoldersFuzzy: ").size();
    EXPECT_EQ(suggest(mail("customers", "Bob <bob@nowhere.example>")), "Customers|" + root + "Inbox\\Customers");
    // Wider searches only for "nowhere", "example" and "bob".
    EXPECT_EQ(f.logged("OutlookUI->FindFoldersFuzzy: ").size(), before + 3);
}

TEST_F(OutlookUISuggest, TheOptionsChooseTheSources)
{
    f.folders({"Inbox\\Acme", "Inbox\\Acmeco", "Inbox\\Shipping"});
    const QString root = "\\\\Personal Folders\\Inbox\\";
    const ItemPtr m = f.env.profile.addMail(f.env.profile.inbox(), "Order", "Ann <ann@nowhere.example>",
                                            "Test User <user@example.com>", "the parcel is at shipping now");
    EXPECT_EQ(suggest(m), "N/A|");
    f.option("Quick File", "Check Email Body", true);
    EXPECT_EQ(suggest(m), "Shipping|" + root + "Shipping");

    const ItemPtr acme = mail("Acmeco update");
    f.option("Quick File", "Whole Word Matching", false);
    f.option("Quick File", "Check Email Body", false);
    // "Acmeco" is an exact hit; with whole words off "update" finds nothing either way.
    EXPECT_EQ(suggest(acme), "Acmeco|" + root + "Acmeco");
    const ItemPtr partial = mail("acm stuff");
    EXPECT_EQ(suggest(partial), "N/A|");  // "acm" is too short to be looked up
    const ItemPtr longer = mail("cmeco stuff");
    EXPECT_EQ(suggest(longer), "Acmeco|" + root + "Acmeco");  // anywhere in the name

    // All folders: every cached name found in the sender's address counts.
    f.option("Quick File", "Analyse All Folders", true);
    const ItemPtr fromAcme = mail("Hi", "Ann <ann@acme.example>");
    EXPECT_EQ(suggest(fromAcme), "Acme|" + root + "Acme");

    // Quick-file buttons hidden: no query at all.
    f.option("Toolbar", "Show Quick File Buttons", false);
    f.ui_().UpdateOptionalButtons();
    const int before = f.logged("matches").size();
    suggest(fromAcme);
    EXPECT_EQ(f.logged("matches").size(), before);
}

TEST_F(OutlookUISuggest, TheSuggestionButtonFilesTheMessage)
{
    f.folders({"Inbox\\Customers"});
    const ItemPtr m = mail("customers question", "Ann <ann@acme.example>");
    EXPECT_EQ(suggest(m), "Customers|\\\\Personal Folders\\Inbox\\Customers");
    f.ui_().tbtnFile()->Execute();
    EXPECT_EQ(TestProfile::subjects(f.env.profile.folder("Inbox\\Customers")), QStringList{"customers question"});
    EXPECT_EQ(f.logged("OutlookUI->File: Creating quick file rule, target folder \\\\Personal Folders\\Inbox\\Customers").size(), 1);
}

// A filed message leaves the selection, and the buttons follow: no stale suggestion is offered.
TEST_F(OutlookUISuggest, FilingTheSelectedMessageEndsItsSuggestion)
{
    f.folders({"Inbox\\Customers"});
    for (const char* button : {"suggestion", "File In"}) {
        SCOPED_TRACE(button);
        DialogAnswerer boxes;
        if (QString(button) == "File In")
            AnswerFolderPicker(boxes, "\\\\Personal Folders\\Inbox\\Customers");
        const ItemPtr m = mail("customers question", "Ann <ann@acme.example>");
        ASSERT_EQ(suggest(m), "Customers|\\\\Personal Folders\\Inbox\\Customers");
        if (QString(button) == "suggestion")
            f.ui_().tbtnFile()->Execute();
        else
            f.click("Ost File Rule");
        QCoreApplication::processEvents();  // the client's events come from its event loop
        EXPECT_EQ(f.explorer->Selection()->Count(), 0);
        EXPECT_EQ(f.ui_().tbtnFile()->Caption(), "N/A");
        EXPECT_FALSE(f.ui_().tbtnFile()->Enabled());
        EXPECT_FALSE(f.control("Ost File Rule")->Enabled());
        EXPECT_FALSE(f.control("Process item")->Enabled());
    }
    EXPECT_EQ(TestProfile::subjects(f.env.profile.folder("Inbox\\Customers")).size(), 2);
}

TEST_F(OutlookUISuggest, GoToFolderFindsShowsAndRemembers)
{
    f.folders({"Inbox\\Projects", "Inbox\\Projects\\Widget Launch", "Archive 2020"});
    const CommandBarComboBoxPtr box = f.ui_().tedtFindFolder();
    auto current = [&] { return f.explorer->CurrentFolder()->Name(); };

    box->Enter("  projects  ");  // exact (any case), trimmed, kept as typed
    EXPECT_EQ(current(), "Projects");
    box->Enter("Launch");  // a looser match keeps the folder's own name
    EXPECT_EQ(current(), "Widget Launch");
    box->Enter("Archive 2020");
    box->Enter("Projects");  // differs in case from entry 3: a separate entry
    box->Enter("Widget Launch");  // already in the list: moves to the top
    EXPECT_EQ(box->Entries(), (QStringList{"Widget Launch", "Projects", "Archive 2020", "projects"}));
    EXPECT_EQ(box->Text(), "Widget Launch");
    EXPECT_EQ(f.env.engine().RulesDatabase()->ReadOption("Toolbar", "FindFolders"),
              "Widget Launch\r\nProjects\r\nArchive 2020\r\nprojects\r\n");

    // Nothing matches: the picker opens with the text; cancelled, nothing changes.
    DialogAnswerer boxes;
    QStringList opened;
    AnswerFolderPicker(boxes, {}, {}, &opened);
    box->Enter("zzz");
    EXPECT_EQ(opened, QStringList{"zzz"});
    EXPECT_EQ(current(), "Widget Launch");
    EXPECT_EQ(box->ListCount(), 4);
    // Chosen: the picked folder's name goes on top.
    AnswerFolderPicker(boxes, "\\\\Personal Folders\\Sent Items");
    box->Enter("zzz");
    EXPECT_EQ(current(), "Sent Items");
    EXPECT_EQ(box->List(1), "Sent Items");

    // "Go to folder:" shows the picked folder and leaves the history alone.
    AnswerFolderPicker(boxes, "\\\\Personal Folders\\Archive 2020");
    f.click("Ost Find Folder Button");
    EXPECT_EQ(current(), "Archive 2020");
    EXPECT_EQ(box->ListCount(), 5);

    // The next start loads the list in stored order, without empty entries.
    f.env.engine().RulesDatabase()->SaveOption("Toolbar", "FindFolders", "Alpha\r\n\r\nBeta\r\n");
    f.env.Restart();
    EXPECT_EQ(f.ui_().tedtFindFolder()->Entries(), (QStringList{"Alpha", "Beta"}));
}

}  // namespace
