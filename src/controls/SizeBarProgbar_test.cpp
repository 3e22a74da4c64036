// Covers UISizeBar and sProgbar.
// The splitter bar and the progress bar.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/UISizeBar.h"
#include "controls/sProgbar.h"
#include "platform/win/Win32Gdi.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"

namespace {

// A window with a horizontal bar between two panes (as the rule managers hold one) and a progress
// bar below.
struct SplitWindow
{
    // Declared first because the widgets below take its address as their parent. As their parent
    // it also deletes them, so the raw pointers need no cleanup.
    QWidget window;
    QLabel* upper = new QLabel(QStringLiteral("Rules"), &window);
    QLabel* lower = new QLabel(QStringLiteral("Description"), &window);
    UISizeBar* bar = new UISizeBar(&window);
    sProgbar* progress = new sProgbar(&window);

    SplitWindow()
    {
        window.resize(300, 240);
        for (QLabel* pane : {upper, lower}) {
            pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            pane->setAutoFillBackground(true);
            pane->setBackgroundRole(QPalette::Base);
        }
        // Setting the orientation resizes the bar, so it has to come before setGeometry or the 300
        // x 7 size would be lost.
        bar->SetOrientation(1);
        bar->SetHighlightColor(0x8000000C);
        bar->setGeometry(0, 100, 300, 7);
        bar->SetMinTop(40);
        bar->SetMaxTop(160);
        progress->setGeometry(8, 210, 284, 20);
        progress->SetBar(sProgbar::Green);
        // Move is raised only by a drag, so the first placing of the panes is done by hand with
        // the bar's starting position.
        Layout(0, bar->ExtenderTop(), 0, bar->Bottom());
        QObject::connect(bar, &UISizeBar::Move, &window,
                         [this](float l, float t, float r, float b) { Layout(l, t, r, b); });
        window.show();
    }
    // Takes the four values of Move and uses only the vertical pair. With top 130 and bottom 137
    // the upper pane is 122 high and ends at the bar, and the lower one starts at 137 and is 63
    // high, ending at 200.
    void Layout(float, float top, float, float bottom)
    {
        upper->setGeometry(8, 8, 284, int(top) - 8);
        lower->setGeometry(8, int(bottom), 284, 200 - int(bottom));
    }
};

// Plays a whole drag as one press, one move and one release. Positions are relative to the bar as
// it stood at the press, so a single move to y = 3 + dy gives a travel of exactly dy.
void Drag(UISizeBar* bar, Qt::MouseButton button, int dy)
{
    const QPoint at(50, 3);
    QTest::mousePress(bar, button, {}, at);
    // Built by hand so that the button counts as held during the move; the event's own button is
    // NoButton, as for any mouse move.
    QMouseEvent move(QEvent::MouseMove, QPointF(at.x(), at.y() + dy), bar->mapToGlobal(QPointF(at.x(), at.y() + dy)),
                     Qt::NoButton, button, {});
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, button, {}, QPoint(at.x(), at.y() + dy));
}

TEST(UISizeBarTest, DragsWithinItsLimitsAndReportsEveryMove)
{
    SplitWindow w;
    UISizeBar* bar = w.bar;
    QSignalSpy begin(bar, &UISizeBar::MoveBegin);
    QSignalSpy moved(bar, &UISizeBar::Move);
    QSignalSpy complete(bar, &UISizeBar::MoveComplete);

    // The bar starts at 100, so 30 down gives 130, inside the limits 40 to 160; being 7 high, its
    // bottom is then 137.
    Drag(bar, Qt::LeftButton, 30);
    EXPECT_EQ(bar->ExtenderTop(), 130);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first(), QVariantList({0.0f, 130.0f, 300.0f, 137.0f}));
    EXPECT_EQ(begin.first(), QVariantList({0.0f, 100.0f, 300.0f, 107.0f}));
    EXPECT_EQ(complete.first(), QVariantList({0.0f, 130.0f, 300.0f, 137.0f}));
    // The lower pane follows only through the Move connection made in SplitWindow.
    EXPECT_EQ(w.lower->y(), 137);

    // The cases run in order, each from where the last one left the bar: 130 - 500 stops at 40, 40
    // + 500 stops at 160, and 160 - 10 gives 150.
    const struct
    {
        int dy;
        int top;
    } cases[] = {{-500, 40}, {500, 160}, {-10, 150}};
    for (const auto& c : cases) {
        Drag(bar, Qt::LeftButton, c.dy);
        EXPECT_EQ(bar->ExtenderTop(), c.top) << c.dy;
    }
    // The defaults keep the bar only from going above the container's top.
    bar->SetMinTop(0);
    bar->SetMaxTop(99999);
    // 150 - 1000 is far below the minimum, so the bar stops at 0.
    Drag(bar, Qt::LeftButton, -1000);
    EXPECT_EQ(bar->ExtenderTop(), 0);

    // A right button changes the colour and raises the events, but the bar stays.
    const int events = begin.size();
    // Pressed without a release, so that the grab below catches the bar in its highlight colour.
    QTest::mousePress(bar, Qt::RightButton, {}, QPoint(50, 3));
    EXPECT_EQ(bar->grab().toImage().pixelColor(50, 3), Win::OleColor(0x8000000C));
    Drag(bar, Qt::RightButton, 40);
    EXPECT_EQ(bar->ExtenderTop(), 0);
    // One MoveBegin comes from the lone press above and one from the press inside Drag.
    EXPECT_EQ(begin.size(), events + 2);
    // The release at the end of Drag has put the back colour, here still the default, on the
    // surface again.
    EXPECT_EQ(bar->grab().toImage().pixelColor(50, 3), Win::OleColor(0x8000000F));
}

TEST(UISizeBarTest, EdgeFollowsBorderStyleFlagsAndDragging)
{
    SplitWindow w;
    UISizeBar* bar = w.bar;
    // EdgeDrawn tells about the last paint only, so each check in this test is preceded by a grab,
    // which forces a paint.
    bar->grab();
    EXPECT_TRUE(bar->EdgeDrawn());
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(50, 3));
    bar->grab();
    EXPECT_FALSE(bar->EdgeDrawn());  // hidden while dragged
    bar->SetShowBorderWhileMoving(true);
    bar->grab();
    EXPECT_TRUE(bar->EdgeDrawn());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(50, 3));
    bar->SetBorderStyle(0);
    bar->grab();
    EXPECT_FALSE(bar->EdgeDrawn());
    // A style other than 0 is set again so that the missing edge below is due to the four side
    // flags and not to the style.
    bar->SetBorderStyle(Win::BDR_RAISEDOUTER);
    for (const char* side : {"Edge_Top", "Edge_Left", "Edge_Right", "Edge_Bottom"})
        bar->SetPropertyByName(side, false);
    bar->grab();
    EXPECT_FALSE(bar->EdgeDrawn());
}

TEST(UISizeBarTest, OrientationPropertiesAndDescriptions)
{
    // Declared before the bars, which are its children but live on the stack. They are destroyed
    // first and leave the container's child list, so it does not delete them a second time.
    QWidget container;
    UISizeBar bar(&container);
    bar.InitProperties();
    EXPECT_EQ(bar.size(), QSize(7, 133));  // 105 x 2000 twips
    EXPECT_EQ(Win::MousePointerOf(&bar), 9);
    QStringList changed;
    QObject::connect(&bar, &ActiveXControl::PropertyChanged, [&](const QString& n) { changed << n; });
    bar.SetOrientation(1);
    EXPECT_EQ(bar.size(), QSize(133, 7));
    EXPECT_EQ(Win::MousePointerOf(&bar), 7);
    bar.SetOrientation(0);
    EXPECT_EQ(bar.size(), QSize(7, 133));
    // The signal comes once for each set, whatever the size or pointer did in between.
    EXPECT_EQ(changed, QStringList({"Orientation", "Orientation"}));

    PropertyBag bag;
    bar.WriteProperties(bag);
    // Values equal to their defaults are not written, so an unaltered bar leaves the bag empty.
    EXPECT_TRUE(bag.Names().isEmpty());
    bar.SetHighlightColor(0x8000000C);
    bar.SetOrientation(1);
    bar.SetMaxTop(300);
    bar.SetEdge_Left(false);
    bar.SetBackColor(0x00C0C0C0);
    bar.WriteProperties(bag);
    // The names come in the order WriteProperties writes them, not the order they were set in:
    // BackColor was set last and stands first.
    EXPECT_EQ(bag.Names(), QStringList({"BackColor", "HighlightColor", "Orientation", "MaxTop", "Edge_Left"}));
    UISizeBar copy(&container);
    copy.ReadProperties(bag);
    EXPECT_EQ(copy.Orientation(), 1);
    EXPECT_EQ(Win::MousePointerOf(&copy), 7);
    EXPECT_EQ(copy.MaxTop(), 300);
    EXPECT_FALSE(copy.Edge_Left());
    // The centre is sampled to keep clear of the drawn edges. Reading the bag does not resize the
    // copy, so its own width and height are used.
    EXPECT_EQ(copy.grab().toImage().pixelColor(copy.width() / 2, copy.height() / 2), QColor(0xC0, 0xC0, 0xC0));

    EXPECT_EQ(UISizeBar::MemberDescription("Orientation"),
              "Determines the orientation of the SizeBar, which determines the MousePointer which is displayed. ");
    EXPECT_EQ(UISizeBar::MemberDescription("Bottom"),
              "Returns the Bottom coordinate of the SizeBar. Provided for ease of use.");
    EXPECT_EQ(UISizeBar::MemberDescription("Nothing"), "");
}

TEST(sProgbarTest, FillsInProportionToValue)
{
    QWidget container;
    sProgbar bar(&container);
    container.show();
    bar.resize(200, 20);
    bar.SetValue(25);
    // A quarter of the range fills a quarter of the width: 25 of 100 on 200 pixels is 50.
    EXPECT_EQ(bar.imgBar->geometry(), QRect(0, 0, 50, 20));
    bar.SetValue(100);
    EXPECT_EQ(bar.imgBar->width(), 200);
    bar.SetValue(150);
    EXPECT_EQ(bar.imgBar->width(), 300);  // wider than the control, clipped
    bar.SetValue(-5);
    EXPECT_EQ(bar.imgBar->width(), 300);  // below Min: as it was
    bar.SetMax(50);
    EXPECT_EQ(bar.imgBar->width(), 300);  // Max alone shows nothing new
    bar.SetValue(25);
    // The new Max counts from the next accepted value on: 25 of 50 is half of 200.
    EXPECT_EQ(bar.imgBar->width(), 100);
    bar.SetMin(25);
    bar.SetMax(25);
    bar.SetValue(25);
    // With Min and Max both 25 the range is zero, which must give an empty bar rather than a
    // division by zero.
    EXPECT_EQ(bar.imgBar->width(), 0);  // Max equal to Min: empty
    bar.SetMin(0);
    bar.SetMax(100);
    bar.SetValue(50);
    // Resizing alone has to lay out the fill again: 50 of 100 on the new width of 100 is 50, with
    // no new SetValue.
    bar.resize(100, 10);
    EXPECT_EQ(bar.imgBar->geometry(), QRect(0, 0, 50, 10));
    EXPECT_EQ(bar.shpBorder->geometry(), QRect(0, 0, 100, 10));
}

TEST(sProgbarTest, BarPicturesAndSavedProperties)
{
    const struct
    {
        int bar;
        QColor top, bottom;
    } shades[] = {{0, QColor(0xFF, 0x00, 0x31), QColor(0x89, 0x14, 0x00)},
                  {1, QColor(0x00, 0xFF, 0x13), QColor(0x00, 0x89, 0x38)},
                  {2, QColor(0x00, 0x60, 0xFF), QColor(0x00, 0x05, 0x89)}};
    for (const auto& s : shades) {
        const QImage picture = sProgbar::BarPicture(s.bar).toImage();
        EXPECT_EQ(picture.size(), QSize(16, 32));
        // Rows 0 and 31 are the first and last of the 32, so the two samples pin both ends of the
        // shading.
        EXPECT_EQ(picture.pixelColor(3, 0), s.top);
        EXPECT_EQ(picture.pixelColor(3, 31), s.bottom);
    }

    QWidget container;
    sProgbar bar(&container);
    // Reads the label afresh at each call, so it can be used after each change below.
    auto shown = [&] { return bar.imgBar->pixmap().toImage(); };
    EXPECT_EQ(shown(), sProgbar::BarPicture(sProgbar::Blue).toImage());  // until something is set
    QStringList changed;
    QObject::connect(&bar, &ActiveXControl::PropertyChanged, [&](const QString& n) { changed << n; });
    bar.SetBar(sProgbar::Red);
    EXPECT_EQ(shown(), sProgbar::BarPicture(sProgbar::Red).toImage());
    bar.SetBar(sProgbar::Custom);  // no custom picture: keeps red
    EXPECT_EQ(shown(), sProgbar::BarPicture(sProgbar::Red).toImage());
    QPixmap custom(4, 4);
    custom.fill(Qt::magenta);
    // Bar is already Custom here, so the picture shows at once.
    bar.SetPicture(custom);
    EXPECT_EQ(shown(), custom.toImage());
    bar.SetBorderStyle(3);
    bar.SetMin(1);
    // Bar is reported twice, the second time for Custom although the picture stayed red. The names
    // differ from the setters' in two cases: SetPicture reports Image and SetBorderStyle reports
    // Border.
    EXPECT_EQ(changed, QStringList({"Bar", "Bar", "Image", "Border", "Min"}));

    PropertyBag bag;
    bar.WriteProperties(bag);
    EXPECT_EQ(bag.Names(), QStringList({"Min", "Border", "Bar", "Image"}));
    sProgbar copy(&container);
    copy.ReadProperties(bag);
    EXPECT_EQ(copy.Bar(), sProgbar::Custom);
    EXPECT_EQ(copy.BorderStyle(), 3);
    EXPECT_EQ(copy.Min(), 1.0f);
    EXPECT_EQ(copy.imgBar->pixmap().toImage(), custom.toImage());
    PropertyBag fresh;
    // The temporary is gone at the end of this statement, before its parent container.
    sProgbar(&container).WriteProperties(fresh);
    EXPECT_TRUE(fresh.Names().isEmpty());
}

TEST(SplitWindowTest, Screenshot)
{
    SplitWindow w;
    w.progress->SetValue(65);
    // Moves the bar from 100 to 80, so it covers rows 80 to 86.
    Drag(w.bar, Qt::LeftButton, -20);
    EXPECT_FALSE(SaveScreenshot(&w.window, "UISizeBar_sProgbar").isEmpty());
    // QRect::bottom() is the last row inside the rectangle: the upper pane ends at 79, above the
    // bar's 80, and the lower one starts at 87, past the bar's 86.
    EXPECT_LT(w.upper->geometry().bottom(), w.bar->y());
    EXPECT_GE(w.lower->y(), w.bar->geometry().bottom());
}

}  // namespace
