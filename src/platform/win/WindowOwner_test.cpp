/*
 * Checks the class search and the change of owner on real widgets, which need a running
 * QApplication. The search looks through all top-level windows of the process, so the first test
 * destroys its own windows before it expects to find none.
 */
#include "platform/win/WindowOwner.h"

#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(WindowOwner, FindsTopLevelWindowsByClassShownFirst)
{
    // Held by pointer so that both windows can be destroyed halfway through the test.
    auto hidden = std::make_unique<QWidget>();
    Win::SetWindowClassName(hidden.get(), "rctrl_renwnd32");
    EXPECT_EQ(Win::FindTopLevelWindowByClass("RCTRL_RenWnd32"), hidden.get());

    auto shown = std::make_unique<QWidget>();
    Win::SetWindowClassName(shown.get(), "rctrl_renwnd32");
    shown->show();
    EXPECT_EQ(Win::FindTopLevelWindowByClass("rctrl_renwnd32"), shown.get());

    // A child widget is no top-level window, whatever its class.
    shown.reset();
    hidden.reset();
    QWidget parent;
    auto* child = new QWidget(&parent);
    Win::SetWindowClassName(child, "rctrl_renwnd32");
    EXPECT_EQ(Win::FindTopLevelWindowByClass("rctrl_renwnd32"), nullptr);
    EXPECT_EQ(Win::WindowClassName(&parent), "QWidget");
}

TEST(WindowOwner, ChangesTheOwnerAndKeepsTheWindowAWindow)
{
    QWidget first;
    QWidget second;
    auto window = std::make_unique<QDialog>();
    window->setGeometry(100, 120, 300, 200);
    window->show();

    // The result is the owner before the call, hence null the first time and &first in the next
    // change.
    EXPECT_EQ(Win::SetWindowOwner(window.get(), &first), nullptr);
    EXPECT_EQ(Win::WindowOwner(window.get()), &first);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(100, 120, 300, 200));

    EXPECT_EQ(Win::SetWindowOwner(window.get(), &second), &first);
    EXPECT_EQ(Win::SetWindowOwner(window.get(), nullptr), &second);
    EXPECT_EQ(Win::WindowOwner(window.get()), nullptr);

    // A window cannot own itself nor be owned by its own child.
    auto* child = new QWidget(window.get());
    // A refusal returns the current owner, which is null here because it was cleared above.
    EXPECT_EQ(Win::SetWindowOwner(window.get(), window.get()), nullptr);
    EXPECT_EQ(Win::SetWindowOwner(window.get(), child), nullptr);
    EXPECT_EQ(Win::WindowOwner(window.get()), nullptr);
}

}  // namespace
