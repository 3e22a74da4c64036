#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/win/PictureSurface.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

class SmartListScrollTest : public SmartListFixture
{
protected:
    PictureSurface* list() const { return box->findChild<PictureSurface*>(QStringLiteral("ListPicture")); }
    QWidget* frame() const { return box->findChild<QWidget*>(QStringLiteral("PictureFrame")); }
    QScrollBar* bar() const { return box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar")); }

    void Fill(int lines)
    {
        for (int i = 0; i < lines; ++i)
            box->AddItem(QStringLiteral("line %1").arg(i));
        QApplication::processEvents();
    }

    // Whether the line lies inside the list window as it is shown now (a line brought to the
    // bottom edge may end one pixel below it, under the frame's edge).
    bool Shown(int line)
    {
        QApplication::processEvents();
        const int top = list()->y() * box->TwipsPerPixelY() + box->LineTop(line);
        return top >= 0 && top + box->LineHeight(line) <= (frame()->height() + 1) * box->TwipsPerPixelY();
    }

    // The thumb dragged with the left button to the bar's far end, as a user drags it.
    void DragThumbToTheEnd()
    {
        QStyleOptionSlider option;
        option.initFrom(bar());
        option.orientation = Qt::Vertical;
        option.minimum = bar()->minimum();
        option.maximum = bar()->maximum();
        option.sliderPosition = bar()->sliderPosition();
        option.sliderValue = bar()->value();
        option.pageStep = bar()->pageStep();
        option.singleStep = bar()->singleStep();
        const QRect thumb = bar()->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar());
        ASSERT_TRUE(UserInput::Reachable(bar(), thumb.center()));
        QTest::mousePress(bar(), Qt::LeftButton, {}, thumb.center());
        const QPoint end(thumb.center().x(), bar()->height() - 1);
        QMouseEvent move(QEvent::MouseMove, end, bar()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar(), &move);
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, end);
    }
};

}  // namespace

TEST_F(SmartListScrollTest, TheWheelScrollsThreeLinesANotch)
{
    box->SetHeaders(true);
    Fill(60);
    ASSERT_FALSE(bar()->isHidden());
    const QPoint middle = frame()->rect().center();
    // Filling left the last line in view.
    const int end = box->TopIndex();
    ASSERT_TRUE(Shown(59));

    // Away from the user scrolls up; the top line moves by three a notch, over the lines, the
    // header strip and the bar alike.
    ASSERT_TRUE(UserInput::Wheel(frame(), 1, middle));
    EXPECT_EQ(box->TopIndex(), end - 3);
    ASSERT_TRUE(UserInput::Wheel(frame(), 2, middle));
    EXPECT_EQ(box->TopIndex(), end - 9);
    auto* header = box->findChild<QWidget*>(QStringLiteral("HeaderPicture"));
    ASSERT_TRUE(UserInput::Wheel(header, -1));
    EXPECT_EQ(box->TopIndex(), end - 6);
    ASSERT_TRUE(UserInput::Wheel(bar(), -1));
    EXPECT_EQ(box->TopIndex(), end - 3);
    SaveScreenshot(window, QStringLiteral("slb_wheel"));

    // Past the top the list stays at its start with the bar at its top; past the end the last
    // line stays at the bottom edge.
    ASSERT_TRUE(UserInput::Wheel(frame(), 30, middle));
    EXPECT_EQ(box->TopIndex(), 0);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(Shown(0));
    ASSERT_TRUE(UserInput::Wheel(frame(), 1, middle));
    EXPECT_EQ(box->TopIndex(), 0);
    ASSERT_TRUE(UserInput::Wheel(frame(), -1, middle));
    EXPECT_EQ(box->TopIndex(), 3);
    ASSERT_TRUE(UserInput::Wheel(frame(), -40, middle));
    EXPECT_EQ(box->TopIndex(), end);
    EXPECT_TRUE(Shown(59));
}

TEST_F(SmartListScrollTest, AListThatFitsIgnoresTheWheel)
{
    Fill(3);
    ASSERT_TRUE(bar()->isHidden());
    ASSERT_TRUE(UserInput::Wheel(frame(), -1, frame()->rect().center()));
    EXPECT_EQ(box->TopIndex(), 0);
    EXPECT_TRUE(Shown(0));
}

TEST_F(SmartListScrollTest, EveryLineOfAHundredThousandCanBeReached)
{
    constexpr int kLines = 100'000;
    Fill(kLines);
    EXPECT_EQ(bar()->maximum(), kLines);

    // The thumb dragged to the end shows the last line.
    DragThumbToTheEnd();
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(Shown(kLines - 1)) << "top line " << box->TopIndex();
    SaveScreenshot(window, QStringLiteral("slb_last_of_100000"));

    // Home and End on the focused list, and the wheel from there.
    ASSERT_TRUE(UserInput::ClickAt(list(), list()->mapFrom(frame(), frame()->rect().center())));
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_Home));
    EXPECT_EQ(box->TopIndex(), 0);
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_End));
    EXPECT_TRUE(Shown(kLines - 1));
    ASSERT_TRUE(UserInput::Wheel(frame(), 1, frame()->rect().center()));
    EXPECT_TRUE(Shown(kLines - 4));
    EXPECT_FALSE(Shown(kLines - 1));
    // PageUp moves the current line a page up, the view following it once it passes the top.
    const int top = box->TopIndex();
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_PageUp));
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_PageUp));
    EXPECT_LT(box->TopIndex(), top);
    EXPECT_GT(box->TopIndex(), top - 20);

    // A late line chosen by the host is brought into view.
    box->SetListIndex(70'000);
    EXPECT_TRUE(Shown(70'000)) << "top line " << box->TopIndex();
    box->SetListIndex(5);
    EXPECT_TRUE(Shown(5));
}
