// The client's main window on a test profile, with the toolbar the add-in builds: the fixture the
// window tests share.
#pragma once
#include "ExplorerWindow.h"
#include "CommandBarsView.h"
#include "platform/err/Err.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

// SetUp() makes an explorer in the test profile and a window that shows it, so a derived fixture
// has to run it before using either. settle() carries changes of the command bars into the
// window's widgets, and addToolbar() ends with it, so the bar it returns is already on screen.
// Members are destroyed in reverse order: the window goes first, then the explorer, the profile
// and last the home.
class ExplorerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Err::Clear();
        explorer = profile.app()->AddExplorer();
        window = std::make_unique<ExplorerWindow>(profile.application(), profile.ns(), explorer);
        window->resize(960, 560);
        window->show();
        settle();
    }

    void settle()
    {
        // The view is brought up to date by a direct call instead of waiting for its own turn. The
        // second round of events runs what the first one posted.
        window->commandBarsView()->sync();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // A toolbar as the add-in builds one: caption-only buttons, a combo box, groups.
    Outlook::CommandBarPtr addToolbar()
    {
        Outlook::CommandBarPtr bar = explorer->CommandBars()->Add("Ostrel", Outlook::msoBarTop, false, true);
        // The tag is what the tests pass to FindControl(0, 0, tag), so changing one here breaks
        // those lookups. A true group puts a separator before the button.
        auto button = [&](const char* caption, const char* tag, bool group) {
            Outlook::CommandBarButtonPtr b = bar->Controls()->AddButton();
            b->SetCaption(caption);
            b->SetTag(tag);
            b->SetBeginGroup(group);
            b->SetStyle(Outlook::msoButtonCaption);
            return b;
        };
        button("Go to folder:", "Ost Find Folder Button", false);
        Outlook::CommandBarComboBoxPtr combo = bar->Controls()->AddComboBox();
        combo->SetCaption("Find Folder");
        combo->SetTag("Ost Find Folder");
        combo->AddItem("Clients");
        combo->AddItem("Alerts");
        button("File In", "Ost File Rule", true);
        button("N/A", "Ost Quick File Rule", false)->SetEnabled(false);
        button("Create Rule...", "Ost Add Rule", false);
        button("Manage Rules...", "OstTB Manage Rules", true);
        button("Mark as spam", "Process message as spam", false);
        button("Recover from spam", "Recover message from spam", false)->SetVisible(false);
        bar->SetVisible(true);
        settle();
        return bar;
    }

    TempHome home;
    TestProfile profile;
    Outlook::ExplorerPtr explorer;
    std::unique_ptr<ExplorerWindow> window;
};
