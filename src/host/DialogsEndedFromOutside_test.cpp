// Covers the modal dialogs of controls, outlookui and rulesui the add-in opens.
// Every modal dialog of the add-in, ended from outside (as the headless client and a closed window
// end it: done(Rejected), never its Cancel button), answers as cancelled and changes nothing.
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "controls/dlgFindFolder.h"
#include "controls/dlgGetEmailAddress.h"
#include "controls/dlgGetInput.h"
#include "controls/dlgGetOption.h"
#include "controls/frmChoosePath.h"
#include "core/modRegistrySettings.h"
#include "core/modRuleRecords.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/dlgAddAutoreply.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/jet/Recordset.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "rulesui/dlgAddRule.h"
#include "rulesui/dlgChooseGroup.h"
#include "rulesui/dlgNewGroup.h"
#include "rulesui/dlgNewRuleOutlookWizard.h"
#include "rulesui/frmFilterRules.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"

namespace {

// Opens each dialog the way its caller does, has DialogAnswerer reject it, and compares the answer
// with the one expected for a cancel. The fixture starts an engine on a test profile, because
// several dialogs need its database, its folder cache or the auto-reply object, and it lends its
// own timer to the program's global. The dialogs run as rows of one table in a single test, so a
// change made by one of them shows up in the shared checks on tables, mail and settings at the
// end.
class DialogsEndedFromOutsideTest : public ::testing::Test
{
protected:
    DialogsEndedFromOutsideTest() : env(false)
    {
        // Set before Start, so the hook is in place when the auto-reply object is made; the test
        // uses gAutoReply without checking it.
        env.hooks->CreateAutoReplyFn = [] { gAutoReply = std::make_unique<classAutoReply>(); };
        env.cleanups.push_back([] { gAutoReply.reset(); });
        env.Start();
        gArchiveTimer = &timer;
        menuButton = menu->Controls()->AddButton();
        menuButton->SetCaption("Archive...");
        archive.ArchiveMenuButton(menuButton);
    }
    ~DialogsEndedFromOutsideTest() override
    {
        // The timer and the archive object are members and are destroyed after this body, so the
        // globals are cleared first.
        gArchiveTimer = nullptr;
        gCurrentArchive = nullptr;
    }

    int count(const QString& table)
    {
        const Jet::RecordsetPtr rs = env.engine().RulesDatabase()->GetRS("SELECT COUNT(*) AS n FROM [" + table + "]");
        // A missing recordset counts as -1, which matches no expected value, so a failed query
        // cannot pass for an empty table. The brackets in the query allow a name with a space,
        // such as Spam Senders.
        const int n = rs ? rs->Value("n").toInt() : -1;
        if (rs)
            rs->Close();
        return n;
    }

    // Declared first, so it is destroyed after the timer, the archive object and the menu.
    EngineFixture env;
    QTimer timer;
    classArchiveMail archive;
    Outlook::CommandBarPtr menu = Outlook::CommandBar::MakePopup("Ostrel");
    Outlook::CommandBarButtonPtr menuButton;
};

TEST_F(DialogsEndedFromOutsideTest, EachDialogAnswersAsCancelledAndDoesNothing)
{
    // Old mail an archive run would take, and a template the picker shows selected.
    TestProfile::Mail old;
    old.subject = "Old";
    old.received = QDateTime(QDate(2001, 1, 1), QTime(9, 0));
    env.profile.addMail(env.profile.inbox(), old);
    Outlook::ItemPtr reply = gAutoReply->TemplateFolder()->Items()->Add(Outlook::olMailItem);
    reply->SetSubject("Away");
    // The picker is later opened with the same "42" as its current template, so the cancelled
    // answer has to differ from what was selected.
    reply->UserProperties()->Add(classAutoReply::kTemplateProperty, Outlook::olText)->SetValue("42");
    reply->Save();
    WriteSetting("Archive", "Folder", env.home.path("archives"));
    // The mail of 2001 lies well before this date, so a run that did start would empty the inbox
    // checked at the end. Day and month are equal, so either order reads the same.
    WriteSetting("Archive", "Before Date", "01/01/2020");

    struct Case
    {
        const char* dialogClass;
        std::function<QString()> open;  // opens the dialog as its caller does; tells the answer
        QString cancelled;
    };
    // Each row turns its result into text, so answers of different types fit one table.
    const Case cases[] = {
        {"dlgArchive",
         [&] {
             // The menu command returns nothing, so the answer is read from the archive's state:
             // not running, and the caption unchanged.
             menuButton->Execute();  // "Archive..."
             return archive.Running() ? QStringLiteral("running") : menuButton->Caption();
         },
         "Archive..."},
        {"dlgAddAutoreply",
         [] {
             QString current = "42";
             return dlgAddAutoreply().GetAutoReplyTemplate(current);
         },
         kCancelValue},
        {"dlgAddRule",
         [&] {
             dlgAddRule().AddRule(env.engine(), "ann@example.com", {}, {}, {}, 1, true);
             return QStringLiteral("%1 rules").arg(count("Rules"));
         },
         "0 rules"},
        {"dlgChooseGroup", [] { return QString::number(dlgChooseGroup().ChooseGroup(0)); }, "-1"},
        {"dlgNewRuleOutlookWizard",
         [&] { return QString::number(dlgNewRuleOutlookWizard().AddRule(*env.engine().RulesDatabase()).ID); }, "0"},
        {"frmFilterRules",
         [] { return frmFilterRules().GetFilterCriteria() ? QStringLiteral("a filter") : QStringLiteral("none"); },
         "none"},
        {"dlgNewGroup",
         [] {
             QString description = "Mail from clients";
             return dlgNewGroup().GetNewGroup(description, "Clients");
         },
         kCancelValue},
        {"dlgGetInput", [] { return dlgGetInput().GetInput("Folder name", "New Folder"); }, kCancelValue},
        {"dlgGetOption", [] { return dlgGetOption().GetOption({"Copy", "Move"}, "Copy or move", "Move"); }, kCancelValue},
        {"dlgGetEmailAddress", [] { return dlgGetEmailAddress().GetEmailAddress("ann@example.com"); }, kCancelValue},
        {"frmChoosePath", [&] { return frmChoosePath().GetPath(env.home.path("data")); }, ""},
        {"dlgFindFolder",
         [&] { return dlgFindFolder(env.engine().ostFolderCache()).FindFolder("\\\\Personal Folders\\Inbox"); },
         ""},
        {"QDialog",  // the client's own folder picker
         [&] {
             const Outlook::MAPIFolderPtr folder = env.profile.ns()->PickFolder();
             return folder ? folder->FolderPath() : QString();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialogClass);
        // A new answerer for each row, so asked() holds this row's dialog alone. One entry of the
        // expected class proves that the dialog really opened.
        DialogAnswerer boxes;  // strict: no further question may come
        boxes.rejectDialog();
        EXPECT_EQ(c.open(), c.cancelled);
        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_EQ(boxes.asked()[0].dialogClass, c.dialogClass);
    }
    // Nothing was stored, moved or remembered.
    EXPECT_EQ(count("Rules"), 0);
    EXPECT_EQ(count("Groups"), 0);
    EXPECT_EQ(count("Spam Senders"), 0);
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), QStringList{"Old"});
    EXPECT_TRUE(archive.FolderList().isEmpty());
    // The default is a text that is not stored, which tells a setting never written from one
    // written as empty.
    EXPECT_EQ(ReadSetting("Archive", "Filename", "<missing>"), "<missing>");
    EXPECT_EQ(ReadSetting("Quick Add Rule Options", "Default Action", "<missing>"), "<missing>");
}

}  // namespace
