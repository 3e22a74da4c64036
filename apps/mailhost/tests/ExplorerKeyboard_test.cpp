// The client's main window driven by the keyboard alone: out of the item list, to the menu bar and
// the toolbars, and through access keys that several entries share.
#include "ExplorerWindowFixture_test.h"
#include "ItemWindow.h"
#include "SmartListSamples.h"
#include "platform/win/PropertySheet.h"
#include "smartlist/SmartListBox.h"
#include "testing/KeyboardSweep.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace Outlook;

namespace {

QString plain(QString text) { return text.remove(QLatin1Char('&')); }

QString describe(QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return QStringLiteral("button ") + plain(button->text());
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
}

QString focused() { return describe(QApplication::focusWidget()); }

QString openMenu()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu ? plain(menu->title()) : QStringLiteral("no menu");
}

QString highlighted(QMenu* menu) { return menu && menu->activeAction() ? plain(menu->activeAction()->text()) : QString(); }

void closeMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

class ExplorerKeyboardTest : public ExplorerWindowTest
{
protected:
    void SetUp() override
    {
        ExplorerWindowTest::SetUp();
        profile.addMail(profile.inbox(), "First", "Ann Lee <ann@example.com>");
        profile.addMail(profile.inbox(), "Second", "Bob Roe <bob@example.com>");
        explorer->SetCurrentFolder(profile.inbox());
        window->refresh();
        bar = addToolbar();
        ASSERT_TRUE(UserInput::ActivateWindow(window.get()));
        ASSERT_EQ(window->itemList()->rowCount(), 2);
    }

    // The keyboard in the item list, on its first message, as a click leaves it.
    void inTheItemList()
    {
        closeMenus();
        ASSERT_TRUE(UserInput::ClickItem(window->itemList(), window->itemList()->model()->index(0, 1)));
        ASSERT_EQ(QApplication::focusWidget(), window->itemList());
    }

    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        const bool pressed = UserInput::PressKey(window.get(), key, modifiers);
        QCoreApplication::processEvents();
        return pressed;
    }

    // The count of the Click events the add-in's button with that tag raises from now on.
    std::shared_ptr<int> clicksOn(const char* tag)
    {
        auto count = std::make_shared<int>(0);
        auto button = std::static_pointer_cast<CommandBarButton>(bar->FindControl(0, 0, tag));
        QObject::connect(button.get(), &CommandBarButton::Click, window.get(),
                         [count](CommandBarButtonPtr, bool&) { ++*count; });
        return count;
    }

    CommandBarPtr bar;
};

TEST_F(ExplorerKeyboardTest, TabShiftTabAndCtrlTabLeaveTheItemList)
{
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Tab", Qt::Key_Tab, {}},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        inTheItemList();
        ASSERT_TRUE(press(k.key, k.modifiers));
        EXPECT_NE(QApplication::focusWidget(), window->itemList()) << "still in the list";
        EXPECT_EQ(QApplication::focusWidget()->window(), window.get());
    }
}

TEST_F(ExplorerKeyboardTest, F10OrAltTakeTheKeyboardToTheMenuBarAndCtrlTabToTheToolbars)
{
    QMenuBar* menuBar = window->menuBar();
    for (Qt::Key key : {Qt::Key_F10, Qt::Key_Alt}) {
        inTheItemList();
        ASSERT_TRUE(press(key));
        EXPECT_EQ(QApplication::focusWidget(), menuBar) << "after " << (key == Qt::Key_F10 ? "F10" : "Alt");
        EXPECT_EQ(plain(menuBar->activeAction() ? menuBar->activeAction()->text() : QString()), "File");
        // Escape gives the keyboard back to the list.
        ASSERT_TRUE(press(Qt::Key_Escape));
        EXPECT_EQ(QApplication::focusWidget(), window->itemList());
    }

    // F10, then Ctrl+Tab from bar to bar: the client's toolbar, the add-in's, round to the menu bar.
    inTheItemList();
    press(Qt::Key_F10);
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), "button Deliver Mail...");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), "button Go to folder:");
    SaveScreenshot(window.get(), "mailhostToolbarByKeyboard");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), menuBar);
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(focused(), "button Go to folder:");

    // Arrows go from button to button past the box and the disabled button, round at the ends.
    QStringList road;
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Right);
        road << focused();
    }
    EXPECT_EQ(road, (QStringList{"button File In", "button Create Rule...", "button Manage Rules...",
                                 "button Mark as spam", "button Go to folder:"}));
    press(Qt::Key_Left);
    EXPECT_EQ(focused(), "button Mark as spam");
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), window->itemList());
}

TEST_F(ExplorerKeyboardTest, ReturnAndSpacePressTheToolbarButtonForTheMessageSelectedByArrows)
{
    const std::shared_ptr<int> fileIn = clicksOn("Ost File Rule");
    const std::shared_ptr<int> spam = clicksOn("Process message as spam");
    QStringList selectedWhenPressed;
    QObject::connect(std::static_pointer_cast<CommandBarButton>(bar->FindControl(0, 0, "Ost File Rule")).get(),
                     &CommandBarButton::Click, window.get(), [&](CommandBarButtonPtr, bool&) {
                         selectedWhenPressed << explorer->Selection()->Item(1)->Subject();
                     });
    inTheItemList();
    press(Qt::Key_Down);
    ASSERT_EQ(explorer->Selection()->Item(1)->Subject(), "Second");

    press(Qt::Key_F10);
    press(Qt::Key_Tab, Qt::ControlModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);
    press(Qt::Key_Right);
    ASSERT_EQ(focused(), "button File In");
    press(Qt::Key_Return);
    EXPECT_EQ(*fileIn, 1);
    EXPECT_EQ(selectedWhenPressed, QStringList{"Second"});
    // The keyboard is back in the list, so the next road starts there.
    EXPECT_EQ(QApplication::focusWidget(), window->itemList());

    press(Qt::Key_F10);
    press(Qt::Key_Tab, Qt::ControlModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);
    press(Qt::Key_Left);
    ASSERT_EQ(focused(), "button Mark as spam");
    press(Qt::Key_Space);
    EXPECT_EQ(*spam, 1);
}

// A toolbar button whose caption marks an access key is pressed by Alt and that key.
TEST_F(ExplorerKeyboardTest, AToolbarButtonsAccessKeyPressesIt)
{
    CommandBarButtonPtr button = bar->Controls()->AddButton();
    button->SetCaption("&Quick Look");
    button->SetStyle(msoButtonCaption);
    int clicks = 0;
    QObject::connect(button.get(), &CommandBarButton::Click, window.get(), [&](CommandBarButtonPtr, bool&) { ++clicks; });
    settle();
    inTheItemList();
    press(Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 1000));
}

// The menus as the client and the add-in make them: "&Tools" and "Mail &Tools" in the menu bar,
// and in the add-in's menu entries that share their access keys.
class SharedAccessKeysTest : public ExplorerKeyboardTest
{
protected:
    void SetUp() override
    {
        ExplorerKeyboardTest::SetUp();
        const CommandBarPtr menuBar = explorer->CommandBars()->ActiveMenuBar();
        const CommandBarControlPtr tools = menuBar->FindControl(0, ControlId::ToolsMenu);
        auto popup = [](const CommandBarControlsPtr& controls, const char* caption, int32_t before = 0) {
            CommandBarPopupPtr p = controls->AddPopup(before);
            p->SetCaption(caption);
            return p->Controls();
        };
        CommandBarControlsPtr top = popup(menuBar->Controls(), "&Ostrel", tools->Index() + 1);
        CommandBarControlsPtr rules = popup(top, "&Rules");
        entry(rules, "Manage (by &rule)...");
        entry(rules, "Manage (by &group)...");
        entry(rules, "&Run Rules...");
        CommandBarControlsPtr import = popup(rules, "&Import");
        entry(import, "&Ostrel rules...");
        entry(import, "&Outlook rules...");
        CommandBarControlsPtr addinTools = popup(top, "&Tools");
        entry(addinTools, "Archive...");
        entry(addinTools, "Rename &Attachments...");
        entry(popup(menuBar->Controls(), "Mail &Tools", menuBar->Controls()->Count()), "Auto&reply Templates...");
        settle();
    }

    void entry(const CommandBarControlsPtr& controls, const char* caption)
    {
        CommandBarButtonPtr button = controls->AddButton();
        button->SetCaption(caption);
        const QString name = plain(caption);
        QObject::connect(button.get(), &CommandBarButton::Click, window.get(),
                         [this, name](CommandBarButtonPtr, bool&) { chosen << name; });
    }

    QStringList chosen;
};

TEST_F(SharedAccessKeysTest, AltAndTheKeyAgainMoveToTheNextMenuThatSharesIt)
{
    QMenuBar* menuBar = window->menuBar();
    // Alt+T opens Tools; Alt+T again goes on to Mail Tools.
    inTheItemList();
    press(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(openMenu(), "Tools");
    press(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(openMenu(), "Mail Tools");
    press(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(openMenu(), "Tools") << "round to the first";
    closeMenus();

    // In the menu bar's keyboard mode the shared key moves the highlight; Return opens the menu.
    inTheItemList();
    press(Qt::Key_F10);
    press(Qt::Key_T);
    EXPECT_EQ(plain(menuBar->activeAction() ? menuBar->activeAction()->text() : QString()), "Tools");
    EXPECT_EQ(openMenu(), "no menu");
    press(Qt::Key_T);
    EXPECT_EQ(plain(menuBar->activeAction() ? menuBar->activeAction()->text() : QString()), "Mail Tools");
    press(Qt::Key_Return);
    EXPECT_EQ(openMenu(), "Mail Tools");
    press(Qt::Key_R);
    EXPECT_EQ(chosen, QStringList{"Autoreply Templates..."}) << "a key of one entry chooses it";
}

TEST_F(SharedAccessKeysTest, InAMenuTheSharedKeyMovesFromOwnerToOwnerAndReturnChooses)
{
    const struct
    {
        const char* name;
        QList<Qt::Key> road;  // from the Ostrel menu
        QStringList highlights;  // after each press of the shared key
        QString chosen;
    } cases[] = {
        // A menu opened by the keyboard highlights its first entry; the key goes on from there.
        {"Rules: r", {Qt::Key_R}, {"Run Rules...", "Manage (by rule)...", "Run Rules..."}, "Run Rules..."},
        {"Import: o", {Qt::Key_R, Qt::Key_I}, {"Outlook rules...", "Ostrel rules...", "Outlook rules..."}, "Outlook rules..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        inTheItemList();
        press(Qt::Key_O, Qt::AltModifier);
        ASSERT_EQ(openMenu(), "Ostrel");
        for (Qt::Key key : c.road)
            press(key);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        const Qt::Key shared = c.chosen.startsWith("Run") ? Qt::Key_R : Qt::Key_O;
        QStringList seen;
        for (int i = 0; i < c.highlights.size(); ++i) {
            press(shared);
            seen << highlighted(menu);
        }
        EXPECT_EQ(seen, c.highlights);
        EXPECT_TRUE(chosen.isEmpty()) << "a shared key chooses nothing by itself";
        press(Qt::Key_Return);
        EXPECT_EQ(chosen, QStringList{c.chosen});
    }

    // An entry without an access key is reached by the arrows.
    chosen.clear();
    inTheItemList();
    press(Qt::Key_O, Qt::AltModifier);
    press(Qt::Key_T);
    ASSERT_EQ(openMenu(), "Tools");
    SaveScreenshot(QApplication::activePopupWidget(), "mailhostAddinToolsMenuByKeys");
    auto* tools = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    press(Qt::Key_Down);
    EXPECT_EQ(highlighted(tools), "Rename Attachments...");
    press(Qt::Key_Up);
    EXPECT_EQ(highlighted(tools), "Archive...");
    press(Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{"Archive..."});
}

// The client's own windows under the keyboard sweep: Tab round every control and back, Escape
// closing each window but the main one.
TEST_F(ExplorerKeyboardTest, TabReachesEveryControlOfTheClientsWindowsOnce)
{
    const KeyboardSweep main = SweepKeyboard(window.get(), false);
    EXPECT_TRUE(main.passed(false)) << qPrintable(main.faults(false));

    const ItemPtr item = profile.addMail(profile.inbox(), "Third", "Cy Doe <cy@example.com>");
    // The samples with their grid as long lists have it: many lines, wide columns far to the
    // right, right-to-left cells, a list made small and large again.
    const auto samplesWith = [&](std::function<void(SmartListBox*)> change) {
        return [&, change]() -> QWidget* {
            // From the first-run settings, not those the row before saved.
            QDir(frmSmartListSamples::BagFolder()).removeRecursively();
            auto* samples = new frmSmartListSamples(window.get());
            samples->show();
            change(samples->grid());
            QApplication::processEvents();
            return samples;
        };
    };
    const struct
    {
        const char* name;
        std::function<QWidget*()> make;
    } windows[] = {
        {"ItemWindow", [&]() -> QWidget* { return new ItemWindow(item, window.get()); }},
        {"frmSmartListSamples", [&]() -> QWidget* { return new frmSmartListSamples(window.get()); }},
        {"frmSmartListSamples, 300,000 lines", samplesWith([](SmartListBox* grid) {
             for (int i = grid->ListCount(); i < 300'000; ++i)
                 grid->AddItem(QStringLiteral("Message %1\tSender\t%1").arg(i));
         })},
        {"frmSmartListSamples, twelve columns of 3,500 twips", samplesWith([](SmartListBox* grid) {
             grid->SetColumns(12);
             for (int c = 0; c < 12; ++c)
                 grid->SetColWidth(c, 3500);
         })},
        {"frmSmartListSamples, right-to-left cells", samplesWith([](SmartListBox* grid) {
             grid->AddItem(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4 \u05D8\u05E7\u05E1\u05D8 \u05D0\u05E8\u05D5\u05DA\t"
                                          "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\t7"));
         })},
        {"frmSmartListSamples, made small and large again", samplesWith([](SmartListBox* grid) {
             const QSize size = grid->size();
             grid->resize(200, 100);
             grid->resize(size);
         })},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<QWidget> shown(w.make());
        shown->show();
        SaveScreenshot(shown.get(), QStringLiteral("keyboardSweep_") + QString::fromLatin1(w.name).replace(QRegularExpression("[^A-Za-z0-9]+"), "_"));
        const KeyboardSweep sweep = SweepKeyboard(shown.get());
        EXPECT_TRUE(sweep.passed()) << qPrintable(sweep.faults());
    }

    // The property sheet the samples open, on its first page.
    frmSmartListSamples samples(window.get());
    samples.show();
    ASSERT_TRUE(UserInput::Click(samples.findChild<QPushButton*>("cmdProperties")));
    auto* sheet = samples.findChild<PropertySheet*>();
    ASSERT_TRUE(sheet);
    const KeyboardSweep sweep = SweepKeyboard(sheet);
    EXPECT_TRUE(sweep.passed()) << qPrintable(sweep.faults());
}

}  // namespace
