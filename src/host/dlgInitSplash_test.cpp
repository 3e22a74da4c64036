#include "host/dlgInitSplash.h"

#include "core/modWindowHelpers.h"
#include "platform/win/WindowOwner.h"
#include "testing/FakeCoreHooks.h"
#include "testing/ScopedHooks.h"
#include "testing/Screenshot.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Counts the paint events of the status label.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    QStringList seen;
    QLabel* label = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            seen << label->text();
        }
        // The base filter returns false, so the label still receives the event and really paints.
        return QObject::eventFilter(o, e);
    }
};

TEST(dlgInitSplashTest, ShowsItsStatusAndOwnsItselfToTheClient)
{
    QWidget client;
    Win::SetWindowClassName(&client, "rctrl_renwnd32");
    client.show();
    auto* splash = new dlgInitSplash;
    EXPECT_EQ(splash->windowTitle(), "Initialising Ostrel");
    EXPECT_EQ(Win::WindowOwner(splash), &client);
    QLabel* status = splash->findChild<QLabel*>("lblStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status, splash->StatusLabel());
    EXPECT_EQ(status->text(), "Initialising Rules Engine...");
    EXPECT_NE(splash->findChild<QFrame*>("Frame1"), nullptr);
    EXPECT_NE(splash->findChild<QLabel*>("Picture1"), nullptr);

    splash->show();
    QApplication::processEvents();
    PaintCounter counter;
    counter.label = status;
    // Installed after the first events have run, so the paints of the initial text are not
    // recorded.
    status->installEventFilter(&counter);
    splash->ShowStatus("Checking helper library...");
    splash->ShowStatus("Initialising Archive function...");
    // Each text is painted before the call returns.
    EXPECT_EQ(counter.seen.mid(counter.seen.size() - 1), QStringList{"Initialising Archive function..."});
    EXPECT_TRUE(counter.seen.contains("Checking helper library..."));
    EXPECT_FALSE(SaveScreenshot(splash, "dlgInitSplash").isEmpty());
    EXPECT_TRUE(splash->rect().contains(status->mapTo(splash, status->rect().bottomRight())));
    EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance("Initialising Archive function..."));

    delete splash;  // unloading gives the previous owner back
}

TEST(dlgInitSplashTest, CoreHelpersDriveIt)
{
    WiredFake<FakeCoreHooks> core;
    // The factory must be in place before ShowSplash, which gets its window from it.
    core->CreateSplashFn = [] { return new dlgInitSplash; };
    ShowSplash();
    ASSERT_NE(qobject_cast<dlgInitSplash*>(gSplash->Window()), nullptr);
    ShowSplashStatus("Initialising main engine...");
    EXPECT_EQ(gSplash->StatusLabel()->text(), "Initialising main engine...");
    HideSplash();
    EXPECT_EQ(gSplash, nullptr);
}

}  // namespace
