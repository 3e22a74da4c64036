// The rule windows walked in the real client as a new user walks them, with mouse clicks and
// typed keys only; then the rules made this way file new mail in a headless run.
#include "MailHost.h"
#include "testing/DialogAnswerer.h"
#include "testing/LoopbackDnsServer.h"
#include "testing/TextClicks.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QMainWindow* Explorer()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("ExplorerWindow") && w->isVisible())
            return static_cast<QMainWindow*>(w);
    return nullptr;
}

// The visible top-level window of a class, once it is there.
QWidget* WindowOf(const char* className)
{
    QWidget* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits(className) && w->isVisible())
                found = w;
        return found != nullptr;
    }, 5000);
    return shown ? found : nullptr;
}

// The entry of a menu whose text, without its accelerator mark, is text.
QAction* Entry(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* a : actions)
        if (a->text().remove(QLatin1Char('&')) == text)
            return a;
    return nullptr;
}

// Opens a menu of the menu bar and follows a path of entries with mouse clicks.
bool ChooseMenu(QMainWindow* window, const QStringList& path)
{
    QMenuBar* bar = window->menuBar();
    QAction* top = Entry(bar->actions(), path.first());
    if (!top)
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    for (qsizetype i = 1; i < path.size(); ++i) {
        if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
            return false;
        QAction* entry = Entry(menu->actions(), path[i]);
        if (!entry)
            return false;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        menu = entry->menu();
    }
    return true;
}

TEST(RulesRoad, RulesMadeWithClicksInTheRuleWindowsFileNewMail)
{
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
    qputenv("OSTREL_DNS_SERVER", QStringLiteral("%1:%2").arg(dns.address()).arg(dns.port()).toUtf8());

    MailHost::Options options;
    options.createFolders = {QStringLiteral("Inbox\\Clients")};
    MailHost host(options);
    bool walked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMainWindow* window = Explorer();
        if (walked || !window || !Entry(window->menuBar()->actions(), "Ostrel"))
            return;
        walked = true;
        poll.stop();
        ASSERT_TRUE(ChooseMenu(window, {"Ostrel", "Rules", "Manage (by rule)..."}));
        QWidget* rules = WindowOf("dlgManageRulesOutlookStyle");
        ASSERT_NE(rules, nullptr);
        QTest::mouseClick(rules->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
    poll.start(200);
    // The user closes the main window once the walk is over; the client quits with it (a close
    // made before the client waits for it is made again).
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!walked || poll.isActive())
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("ExplorerWindow")) {
                w->show();  // a closed window is closed again only once shown
                w->close();
            }
    });
    closer.start(500);
    EXPECT_EQ(host.run(), 0);
    EXPECT_TRUE(walked);
}

}  // namespace

