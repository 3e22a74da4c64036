#include "core/modWindowHelpers.h"

#include "core/CoreHooks.h"
#include "testing/ScopedHooks.h"

#include "platform/win/WindowOwner.h"
#include "testing/TempHome.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A splash window that counts what happens to it.
class FakeSplash : public QWidget, public ISplashWindow
{
public:
    // Static, so the counts can still be read after the splash is deleted. SetUp resets this one;
    // alive goes back to 0 only when each splash is really destroyed.
    static inline int made = 0;
    static inline int alive = 0;
    FakeSplash() : label(new QLabel(this)) { ++made; ++alive; }
    ~FakeSplash() override { --alive; }
    // The widget and the splash interface are one object here, so destroying the window also
    // destroys what gSplash points to.
    QWidget* Window() override { return this; }
    void ShowStatus(const QString& status) override { label->setText(status); statuses << status; }
    QLabel* StatusLabel() override { return label; }
    QLabel* label;
    QStringList statuses;
};

// The mail client's main window with its status bar.
struct MainWindow
{
    MainWindow()
    {
        // This class name is what lets the helpers recognise the window as the mail client's.
        Win::SetWindowClassName(&window, "rctrl_renwnd32");
        auto* bar = new QStatusBar;
        Win::SetWindowClassName(bar, kStatusBarWindowClass);
        // Makes the bar a direct child of the window, which the search by class needs, and hands
        // its ownership to the window.
        window.setStatusBar(bar);
        field = new QLabel("42 items");
        // A permanent widget stays visible beside a temporary message, so a test can tell the two
        // apart.
        bar->addPermanentWidget(field);
        window.show();
    }
    QStatusBar* bar() { return window.statusBar(); }
    QMainWindow window;
    QLabel* field;
};

// A splash factory and, once wireOptions() is called, an options store in memory.
class FakeCoreHooks : public CoreHooks
{
public:
    // The caller takes ownership: ShowSplash keeps the pointer in gSplash and HideSplash deletes
    // it.
    ISplashWindow* CreateSplash() override { return new FakeSplash; }
    QString ReadOption(const QString& s, const QString& n, const QString& d) override
    {
        return optionsWired ? options.value(s + "|" + n, d) : d;
    }
    void SaveOption(const QString& s, const QString& n, const QString& v) override
    {
        if (optionsWired)
            options[s + "|" + n] = v;
    }
    bool ReadBooleanOption(const QString& s, const QString& n, bool d) override
    {
        const QString key = s + "|" + n;
        // Only the exact text "true" reads as true; a missing key gives the default.
        return optionsWired && options.contains(key) ? options[key] == "true" : d;
    }
    void SaveOptionBoolean(const QString& s, const QString& n, bool v) override
    {
        if (optionsWired)
            options[s + "|" + n] = v ? "true" : "false";
    }
    bool optionsWired = false;
    // Refers to the fixture's map, which therefore has to outlive this object.
    QMap<QString, QString>& options;
    explicit FakeCoreHooks(QMap<QString, QString>& store) : options(store) {}
};

class WindowHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeSplash::made = 0;
        auto fake = std::make_unique<FakeCoreHooks>(options);
        // Taken before the move below empties the unique_ptr; wireOptions() needs it to reach the
        // fake later.
        core = fake.get();
        wired = std::make_unique<ScopedHooks<CoreHooks>>(std::move(fake));
    }
    void TearDown() override
    {
        // The splash lives in globals, so it has to go before the next test; with none loaded this
        // only resets the flag and the error.
        HideSplash();
        wired.reset();
    }
    // The cast holds because the fake factory makes nothing but FakeSplash; it gives null when
    // gSplash is null.
    FakeSplash* splash() { return static_cast<FakeSplash*>(gSplash); }

    void wireOptions() { core->optionsWired = true; }
    QMap<QString, QString> options;
    FakeCoreHooks* core = nullptr;
    std::unique_ptr<ScopedHooks<CoreHooks>> wired;
};

TEST_F(WindowHelpersTest, SplashIsShownOnceUntilHiddenThenANewOne)
{
    ShowSplashStatus("before");  // nothing is loaded yet
    EXPECT_EQ(FakeSplash::made, 0);

    ShowSplash();
    ASSERT_NE(gSplash, nullptr);
    EXPECT_TRUE(gSplashShown);
    EXPECT_TRUE(gSplash->Window()->isVisible());
    FakeSplash* first = splash();
    // gSplashShown makes this second call return at once, so no further window is made.
    ShowSplash();
    EXPECT_EQ(FakeSplash::made, 1);
    EXPECT_EQ(splash(), first);

    ShowSplashStatus("Checking helper library...");
    ShowSplashStatus("Initialising main engine...");
    EXPECT_EQ(first->statuses, (QStringList{"Checking helper library...", "Initialising main engine..."}));

    HideSplash();
    EXPECT_EQ(gSplash, nullptr);
    EXPECT_FALSE(gSplashShown);
    // Shows that the splash was deleted and not just hidden; `first` dangles from here on.
    EXPECT_EQ(FakeSplash::alive, 0);
    ShowSplashStatus("after");  // goes nowhere and brings nothing back
    EXPECT_EQ(FakeSplash::made, 1);

    ShowSplash();
    EXPECT_EQ(FakeSplash::made, 2);
    EXPECT_TRUE(gSplashShown);
}

TEST_F(WindowHelpersTest, SplashIsOwnedByTheMailClientWindowAndForgottenWhenDestroyedWithIt)
{
    // On the heap so that the test can destroy it while the splash is still up.
    auto* main = new MainWindow;
    ShowSplash();
    ASSERT_NE(gSplash, nullptr);
    EXPECT_EQ(Win::WindowOwner(gSplash->Window()), &main->window);
    delete main;  // the owner takes its owned windows with it
    // Cleared by the handler that ShowSplash connects to the window's destroyed signal. Without
    // it, HideSplash below would delete the window a second time.
    EXPECT_EQ(gSplash, nullptr);
    EXPECT_FALSE(gSplashShown);
    HideSplash();  // nothing left to do
}

TEST_F(WindowHelpersTest, SplashWithoutAFactoryDoesNothing)
{
    // Stands in front of the fixture's fake until the end of this test. CreateSplash then yields
    // null and ShowSplash returns before it changes either global.
    ScopedHooks<CoreHooks> unwired(nullptr);
    ShowSplash();
    EXPECT_EQ(gSplash, nullptr);
    EXPECT_FALSE(gSplashShown);
}

TEST_F(WindowHelpersTest, StatusTextGoesToTheFirstPartOfTheClientsStatusBar)
{
    SetOutlookStatusText("nowhere");  // no client window: nothing happens
    MainWindow main;
    SetOutlookStatusText("Archiving Inbox...");
    EXPECT_EQ(main.bar()->currentMessage(), "Archiving Inbox...");
    EXPECT_EQ(main.field->text(), "42 items");  // the client's own parts stay
    // Found despite the capitals, because both class names are lowered before they are compared.
    EXPECT_EQ(FindChildWindowByClass(&main.window, "MSCTLS_STATUSBAR32"), main.bar());
    EXPECT_EQ(GetWindowClassName(&main.window), "rctrl_renwnd32");
    EXPECT_EQ(FindChildWindowByClass(nullptr, "x"), nullptr);
}

TEST_F(WindowHelpersTest, StatusTextWithoutAStatusBarDoesNothing)
{
    QWidget window;
    Win::SetWindowClassName(&window, "rctrl_renwnd32");
    // The extra widget in between makes the bar a grandchild of the window.
    auto* grandchild = new QStatusBar(new QWidget(&window));
    Win::SetWindowClassName(grandchild, kStatusBarWindowClass);
    window.show();
    SetOutlookStatusText("x");
    EXPECT_TRUE(grandchild->currentMessage().isEmpty());  // grandchildren are not searched
    EXPECT_EQ(FindChildWindowByClass(&window, kStatusBarWindowClass), nullptr);
}

TEST_F(WindowHelpersTest, ViewFontComesFromTheViewOptions)
{
    QLabel control("x");
    ApplyViewFont(&control);  // unwired: the defaults
    EXPECT_EQ(control.font().pointSize(), 8);
    EXPECT_FALSE(control.font().bold());

    wireOptions();
    options["View|Font Name"] = "DejaVu Serif";
    options["View|Font Size"] = "10";
    options["View|Font Bold"] = "true";
    options["View|Font Italic"] = "true";
    ApplyViewFont(&control);
    EXPECT_EQ(control.font().family(), "DejaVu Serif");
    EXPECT_EQ(control.font().pointSize(), 10);
    EXPECT_TRUE(control.font().bold());
    EXPECT_TRUE(control.font().italic());

    // The 10 set by the previous call is still on the control, since text that doesn't convert
    // skips the size step.
    options["View|Font Size"] = "big";  // not a number: the size stays
    options["View|Font Name"] = "No Such Font Anywhere";
    ApplyViewFont(&control);
    EXPECT_EQ(control.font().pointSize(), 10);
    EXPECT_EQ(control.font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family())
        << "a face that is not installed gives way to the interface font";
    // QLabel declares no such property, and the helper sets only declared ones.
    EXPECT_FALSE(control.property("FontName").isValid()) << "no dynamic property is made";
}

TEST_F(WindowHelpersTest, WindowPlacementRoundTripsInTwips)
{
    wireOptions();
    QWidget form;
    form.setObjectName("frmManageRuleGroups");
    form.setGeometry(30, 40, 300, 200);
    SaveWindowPlacement(&form);
    // The saved position and size are those of the outer frame. With no frame around the form,
    // Left would be 30 * 15 = 450 and Width 300 * 15 = 4500.
    EXPECT_EQ(options["View-frmManageRuleGroups|Left"], QString::number(form.frameGeometry().x() * 15));
    EXPECT_EQ(options["View-frmManageRuleGroups|Width"], QString::number(form.frameGeometry().width() * 15));
    EXPECT_EQ(options["View-frmManageRuleGroups|Maximised"], "false");

    QWidget other;
    // The same object name leads to the same section, so this second window picks up the first
    // one's placement.
    other.setObjectName("frmManageRuleGroups");
    other.setGeometry(0, 0, 100, 100);
    RestoreWindowPlacement(&other);
    EXPECT_EQ(other.frameGeometry(), form.frameGeometry());
}

// A window opened and closed again and again keeps its saved outer size, though its frame is only
// known once it is shown.
TEST_F(WindowHelpersTest, PlacementKeepsItsSizeOverOpenAndClose)
{
    wireOptions();
    options["View-frmManageRuleGroups|Left"] = QString::number(50 * 15);
    options["View-frmManageRuleGroups|Top"] = QString::number(60 * 15);
    options["View-frmManageRuleGroups|Width"] = QString::number(400 * 15);
    options["View-frmManageRuleGroups|Height"] = QString::number(300 * 15);
    QStringList saved;
    bool framed = false;
    // Each round restores what the round before saved, so a mistake of one frame's width would add
    // up and show in the list of sizes.
    for (int i = 0; i < 3; ++i) {
        QWidget form;
        form.setObjectName("frmManageRuleGroups");
        // No frame is known yet, so this call leaves an event filter on the form that corrects the
        // size once it is framed.
        RestoreWindowPlacement(&form);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        framed = form.frameGeometry() != form.geometry();
        EXPECT_EQ(form.frameGeometry(), QRect(50, 60, 400, 300)) << "open " << i;
        SaveWindowPlacement(&form);
        saved << options["View-frmManageRuleGroups|Width"] + "x" + options["View-frmManageRuleGroups|Height"];
    }
    EXPECT_TRUE(framed) << "the test needs a window frame to show the fault";
    // 400 * 15 = 6000 and 300 * 15 = 4500, the same in all three rounds.
    EXPECT_EQ(saved, QStringList(3, "6000x4500"));

    // Restored twice before it is shown: the last placement read is the one it gets.
    QWidget form;
    form.setObjectName("frmManageRuleGroups");
    RestoreWindowPlacement(&form);
    options["View-frmManageRuleGroups|Width"] = QString::number(500 * 15);
    // Replaces the filter left waiting by the first restore; if that one stayed, it could still
    // apply the old width of 400.
    RestoreWindowPlacement(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.frameGeometry(), QRect(50, 60, 500, 300));
}

TEST_F(WindowHelpersTest, PlacementOutOfRangeOrUnsavedLeavesThatEdge)
{
    wireOptions();
    QWidget form;
    form.setObjectName("dlgManageRulesOutlookStyle");
    form.setGeometry(10, 20, 200, 100);
    const QRect before = form.frameGeometry();
    // The form's own frame, in twips, serves as the default, so 10 becomes 150 and comes back as
    // 10.
    RestoreWindowPlacement(&form);  // never saved: stays as created
    EXPECT_EQ(form.frameGeometry(), before);

    options["View-dlgManageRulesOutlookStyle|Left"] = "40000";  // past 16 bits
    options["View-dlgManageRulesOutlookStyle|Top"] = "600";
    options["View-dlgManageRulesOutlookStyle|Width"] = "abc";
    options["View-dlgManageRulesOutlookStyle|Height"] = "3000";
    // The four values are judged one by one. Left is above 32767 and Width is no number, so both
    // keep their current value, while Top becomes 600 / 15 = 40 and Height 3000 / 15 = 200.
    RestoreWindowPlacement(&form);
    EXPECT_EQ(form.frameGeometry().x(), before.x());
    EXPECT_EQ(form.frameGeometry().y(), 40);
    EXPECT_EQ(form.frameGeometry().width(), before.width());
    EXPECT_EQ(form.frameGeometry().height(), 200);

    options["View-dlgManageRulesOutlookStyle|Maximised"] = "true";
    RestoreWindowPlacement(&form);
    // Tests the state flag, which is set even though the form has not been shown.
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

}  // namespace
