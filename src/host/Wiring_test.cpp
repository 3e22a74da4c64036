// The composition root: what the lower folders' hooks do before and after the host wires them.
#include "host/Wiring.h"

#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "controls/dlgGetInput.h"
#include "core/Hooks.h"
#include "core/modRuleRecords.h"
#include "host/Connect.h"
#include "outlookui/OutlookUIHooks.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "rulesui/frmImportOutlookRules.h"
#include "store/StoreHooks.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/UserInput.h"

namespace {

// Hooks are reached through free functions and keep their state between tests, so the test unwires
// first instead of trusting what an earlier test left behind.
TEST(WiringTest, ThePickersAnswerAsCancelledUntilWiredThenShowTheirDialogs)
{
    UnwireAllHooks();
    QString description;
    EXPECT_EQ(hooks<StoreHooks>().GetInput("Name", {}, {}), kCancelValue);
    EXPECT_EQ(hooks<StoreHooks>().GetNewGroup(description, {}), kCancelValue);

    WireAllHooks();
    DialogAnswerer boxes;
    // The two answers are used in the order given: the first window gets "x" and OK, the second is
    // cancelled, matching the two GetInput calls below.
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        UserInput::Type(d.txtInput, "x");
        UserInput::Click(d.OKButton);
    });
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) { UserInput::Click(d.CancelButton); });
    EXPECT_EQ(hooks<StoreHooks>().GetInput("Name", {}, {}), "x");
    EXPECT_EQ(hooks<StoreHooks>().GetInput("Name", {}, {}), kCancelValue);
    EXPECT_EQ(boxes.asked().size(), 2);
    UnwireAllHooks();
}

TEST(WiringTest, TheImportMenuItemOpensTheImportWindow)
{
    WireAllHooks();
    DialogAnswerer boxes;
    boxes.dialog<frmImportOutlookRules>([](frmImportOutlookRules& w) {
        EXPECT_EQ(w.windowTitle(), "Import Outlook Rules");
        UserInput::Click(w.cmdCancel);
    });
    hooks<OutlookUIHooks>().ShowImportOutlookRules();
    // Without this count the test would pass even if no window opened, because the title is
    // checked only inside the handler.
    EXPECT_EQ(boxes.asked().size(), 1);
    UnwireAllHooks();
}

TEST(WiringTest, TheHostMakesCancelsAndReleasesTheArchive)
{
    WireAllHooks();
    // Declared outside the inner block so that it outlives the add-in object and can still be
    // examined after the release.
    QTimer timer;
    {
        auto services = std::make_unique<ProgramServices>();
        // Taken before the move, which leaves services empty; the reference is good only while
        // addin owns the object.
        ProgramServices& host = *services;
        Connect addin(std::move(services));
        host.CreateArchive();
        ASSERT_NE(gArchive, nullptr);
        gArchiveTimer = &timer;
        timer.start(250);
        host.CancelArchive();  // nothing running: the timer is left alone
        EXPECT_TRUE(timer.isActive());
    }  // the add-in object ends and releases the program-wide objects
    EXPECT_EQ(gArchive, nullptr);
    EXPECT_FALSE(timer.isActive());  // a released archive stops its timer
    // The global must not keep pointing at a local timer that ends with this test.
    gArchiveTimer = nullptr;
    UnwireAllHooks();
}

}  // namespace
