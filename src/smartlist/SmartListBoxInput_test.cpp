#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/win/PictureSurface.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

class SmartListInputTest : public SmartListFixture
{
protected:
    PictureSurface* list() const { return box->findChild<PictureSurface*>(QStringLiteral("ListPicture")); }
    PictureSurface* header() const { return box->findChild<PictureSurface*>(QStringLiteral("HeaderPicture")); }

    // Records every event of the control as one text each.
    void Record()
    {
        if (recorded) {
            recorded->clear();
            return;
        }
        recorded = std::make_unique<QStringList>();
        QStringList* events = recorded.get();
        QObject::connect(box, &SmartListBox::MouseDown, box, [events](int, int, float, float) { *events << "MouseDown"; });
        QObject::connect(box, &SmartListBox::MouseUp, box, [events](int, int, float, float) { *events << "MouseUp"; });
        QObject::connect(box, &SmartListBox::ColClick, box, [events](int c) { *events << QStringLiteral("ColClick %1").arg(c); });
        QObject::connect(box, &SmartListBox::Changed, box, [events] { *events << "Changed"; });
        QObject::connect(box, &SmartListBox::ItemCheck, box, [events](int i) { *events << QStringLiteral("ItemCheck %1").arg(i); });
        QObject::connect(box, &SmartListBox::Click, box, [events] { *events << "Click"; });
        QObject::connect(box, &SmartListBox::CellClick, box, [events](int c, int r) { *events << QStringLiteral("CellClick %1 %2").arg(c).arg(r); });
        QObject::connect(box, &SmartListBox::PictureMouseDown, box, [events](const QString& k, int) { *events << "PictureMouseDown " + k; });
        QObject::connect(box, &SmartListBox::PictureMouseUp, box, [events](const QString& k, int) { *events << "PictureMouseUp " + k; });
        QObject::connect(box, &SmartListBox::PictureClick, box, [events](int, int r, const QString& k, int) { *events << QStringLiteral("PictureClick %1 ").arg(r) + k; });
        QObject::connect(box, &SmartListBox::SortDone, box, [events] { *events << "SortDone"; });
    }
    QStringList Events() const { return *recorded; }

    // A point of a line on the list's widget, which shows the canvas from its view origin down.
    QPoint LinePoint(int line, int x) const
    {
        return QPoint(x, (box->LineTop(line) + box->LineHeight(line) / 2) / 15 - list()->ViewOrigin().y());
    }

    void FillWizard()
    {
        box->SetStyle(1);
        box->ColWidth(0);
        for (const char* text : {"where my name is in the <B>To</B> box", "from <FONT COLOR=\"#0000FF\"><U>address(es)</U></FONT>",
                                 "with <U>specific words</U> in the subject", "sent to <U>people</U>", "<B>Apple</B> pie"})
            box->AddItem(QString::fromUtf8(text));
    }

    void FillColumns()
    {
        box->SetColumns(3);
        for (int c = 0; c < 3; ++c)
            box->SetColWidth(c, 1200);
        box->SetColHeader(0, QStringLiteral("A"));
        box->SetHeaders(true);
        for (const char* text : {"b\t3\tz", "a\t1\ty", "B\t2\tx", "10\t5\tw", "9\t4\tv"})
            box->AddItem(QString::fromUtf8(text));
    }

    QStringList Column(int c)
    {
        QStringList keys;
        for (int i = 0; i < box->ListCount(); ++i)
            keys << box->ColData(i, c);
        return keys;
    }

    std::unique_ptr<QStringList> recorded;
};

}  // namespace

TEST_F(SmartListInputTest, WizardClicksToggleTicksInEventOrder)
{
    FillWizard();
    Record();
    // On the text: ticks and highlights.
    QTest::mouseClick(list(), Qt::LeftButton, {}, LinePoint(1, 120));
    EXPECT_TRUE(box->Selected(1));
    EXPECT_EQ(Events(), (QStringList{"MouseDown", "MouseUp", "ColClick 0", "Changed", "ItemCheck 1", "Click", "CellClick 0 1"}));
    // In the box: ticks without highlight.
    QTest::mouseClick(list(), Qt::LeftButton, {}, LinePoint(3, 4));
    EXPECT_TRUE(box->Selected(3));
    // Below the last line: the last line.
    QTest::mouseClick(list(), Qt::LeftButton, {}, QPoint(120, list()->height() - 2));
    EXPECT_TRUE(box->Selected(4));
    // A disabled line ignores the click.
    box->SetLineEnabled(2, false);
    const int before = box->ListIndex();
    Record();
    QTest::mouseClick(list(), Qt::LeftButton, {}, LinePoint(2, 120));
    EXPECT_FALSE(box->Selected(2));
    EXPECT_EQ(box->ListIndex(), before);
    EXPECT_EQ(Events(), (QStringList{"MouseDown", "MouseUp"}));
}

TEST_F(SmartListInputTest, TypeAheadInACheckBoxListOnlyMovesTheCurrentLine)
{
    FillWizard();
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    UserInput::TypeKeys(window, QStringLiteral("A"));
    EXPECT_EQ(box->ListIndex(), 4);
    EXPECT_EQ(box->SelCount(), 0);
    UserInput::TypeKeys(window, QStringLiteral("q"));
    EXPECT_EQ(box->ListIndex(), -1);
}

// Space on the current line of a check-box list ticks and unticks it as a click in its box does,
// with the same events; it is no type-ahead key, so the current line stays.
TEST_F(SmartListInputTest, SpaceTicksTheCurrentLineOfACheckBoxList)
{
    FillWizard();
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    // A letter no line starts with leaves no current line: Space has nothing to tick.
    UserInput::TypeKeys(window, QStringLiteral("q"));
    ASSERT_EQ(box->ListIndex(), -1);
    Record();
    UserInput::PressKey(window, Qt::Key_Space);
    EXPECT_EQ(box->SelCount(), 0);
    EXPECT_FALSE(Events().contains(QStringLiteral("Changed")));

    UserInput::TypeKeys(window, QStringLiteral("f"));
    ASSERT_EQ(box->ListIndex(), 1);
    Record();
    UserInput::PressKey(window, Qt::Key_Space);
    EXPECT_TRUE(box->Selected(1));
    EXPECT_EQ(box->SelCount(), 1);
    EXPECT_EQ(box->ListIndex(), 1);
    EXPECT_EQ(Events(), (QStringList{"ColClick 0", "Changed", "ItemCheck 1", "Click", "CellClick 0 1"}));
    SaveScreenshot(window, QStringLiteral("smartlist-space-ticks"));
    UserInput::PressKey(window, Qt::Key_Space);
    EXPECT_FALSE(box->Selected(1));

    // A disabled line keeps its tick, as it does under a click.
    box->SetLineEnabled(1, false);
    Record();
    UserInput::PressKey(window, Qt::Key_Space);
    EXPECT_FALSE(box->Selected(1));
    EXPECT_FALSE(Events().contains(QStringLiteral("Changed")));
}

TEST_F(SmartListInputTest, PictureButtonsPressReleaseAndClick)
{
    QPixmap red(16, 16), dark(16, 16);
    red.fill(Qt::red);
    dark.fill(Qt::darkRed);
    box->AddImage(QStringLiteral("Star"), red, dark);
    box->SetStyle(1);
    box->ColWidth(0);
    box->AddItem(QStringLiteral("<P>\"Star\"</P> starred"));
    box->AddItem(QStringLiteral("plain"));
    const auto entry = box->PictureEntries().at(0);
    ASSERT_TRUE(entry.visible);
    const QPoint at((entry.hitLeft + entry.hitRight) / 30, (entry.hitTop + entry.hitBottom) / 30);
    Record();
    QTest::mousePress(list(), Qt::LeftButton, {}, at);
    EXPECT_EQ(list()->Image().pixelColor(at), QColor(Qt::darkRed));
    QTest::mouseRelease(list(), Qt::LeftButton, {}, at);
    EXPECT_EQ(list()->Image().pixelColor(at), QColor(Qt::red));
    EXPECT_EQ(Events(), (QStringList{"MouseDown", "PictureMouseDown Star", "PictureMouseUp Star", "MouseUp", "ColClick 0", "Changed",
                                     "ItemCheck 0", "PictureClick 0 Star", "Click", "CellClick 0 0"}));
    EXPECT_FALSE(box->Selected(0));  // pressing a button does not tick unless asked
    box->SetSelectWhenButtonPressed(true);
    QTest::mouseClick(list(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(box->Selected(0));
}

TEST_F(SmartListInputTest, HeaderClicksSortAndFlip)
{
    FillColumns();
    Record();
    // The first click on column 0 of an unsorted list sorts descending.
    QTest::mouseClick(header(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(box->Sorted(), 2);
    EXPECT_EQ(Column(0), (QStringList{"b", "a", "B", "9", "10"}));
    QTest::mouseClick(header(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(Column(0), (QStringList{"10", "9", "B", "a", "b"}));
    // Another column sorts ascending.
    QTest::mouseClick(header(), Qt::LeftButton, {}, QPoint(1200 / 15 + 20, 5));
    EXPECT_EQ(box->SortCol(), 1);
    EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(Events().contains("SortDone"));
    // A press followed by a move does not sort.
    QTest::mousePress(header(), Qt::LeftButton, {}, QPoint(20, 5));
    QTest::mouseMove(header(), QPoint(24, 5));
    QTest::mouseRelease(header(), Qt::LeftButton, {}, QPoint(24, 5));
    EXPECT_EQ(box->SortCol(), 1);
}

TEST_F(SmartListInputTest, DividerDragResizesAColumn)
{
    FillColumns();
    const int boundary = 1200 / 15;
    auto* divider = box->findChild<QWidget*>(QStringLiteral("DividerLine"));
    QTest::mousePress(header(), Qt::LeftButton, {}, QPoint(boundary - 1, 5));
    QTest::mouseMove(header(), QPoint(boundary + 30, 5));
    EXPECT_FALSE(divider->isHidden());
    QTest::mouseRelease(header(), Qt::LeftButton, {}, QPoint(boundary + 30, 5));
    EXPECT_TRUE(divider->isHidden());
    EXPECT_EQ(box->ColWidth(0), (boundary + 30) * 15);
    EXPECT_EQ(box->ColStart(1), (boundary + 30) * 15);
    EXPECT_EQ(box->Sorted(), 0);  // a drag is no sort click
    // Too narrow: nothing changes.
    QTest::mousePress(header(), Qt::LeftButton, {}, QPoint(boundary + 30, 5));
    QTest::mouseMove(header(), QPoint(5, 5));
    QTest::mouseRelease(header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(box->ColWidth(0), (boundary + 30) * 15);
    // Without a separator, exactly two pixels left of a boundary is outside the zone.
    box->SetColSeparatorWidth(0);
    QTest::mousePress(header(), Qt::LeftButton, {}, QPoint(boundary + 30 - 2, 5));
    QTest::mouseRelease(header(), Qt::LeftButton, {}, QPoint(boundary + 60, 5));
    EXPECT_EQ(box->ColWidth(0), (boundary + 30) * 15);
}

TEST_F(SmartListInputTest, ScrollingMovesTheCanvasNotTheLines)
{
    box->ColWidth(0);
    for (int i = 0; i < 50; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    auto* bar = box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    ASSERT_FALSE(bar->isHidden());
    int scrolled = 0;
    QObject::connect(box, &SmartListBox::ScrollV, box, [&] { ++scrolled; });
    bar->setValue(0);
    EXPECT_EQ(box->TopIndex(), 0);
    bar->setValue(49);
    EXPECT_GT(box->TopIndex(), 30);
    // The canvas lies where its widget shows it from its view's origin.
    const auto canvasTop = [&] { return (list()->y() - list()->ViewOrigin().y()) * 15; };
    EXPECT_EQ(canvasTop() + box->LineTop(49) + box->LineHeight(49) <= box->WindowHeight() + 15, true);
    // The bar's value names the line brought fully into view at the bottom edge.
    box->SetTopIndex(40);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(canvasTop() + box->LineTop(40) + box->LineHeight(40) <= box->WindowHeight() + 15, true);
    box->SetTopIndex(50);
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Index out of bounds: 50; ListCount=50"));
    EXPECT_GT(scrolled, 0);
}

TEST_F(SmartListInputTest, SortingKeepsLineStateAndAddItemFindsTheSortedPlace)
{
    FillColumns();
    box->SetLineEnabled(1, false);  // "a"
    box->SetSorted(1);
    EXPECT_EQ(Column(0), (QStringList{"10", "9", "B", "a", "b"}));
    EXPECT_FALSE(box->LineEnabled(3));
    box->SetSorted(2);
    box->AddItem(QStringLiteral("c\t0\t0"));
    EXPECT_EQ(box->NewIndex(), 0);
    box->SetSorted(3);
    EXPECT_EQ(Err::Number(), 6);
    EXPECT_EQ(box->Sorted(), 2);
    Err::Clear();
    box->SetSortCol(3);
    EXPECT_EQ(Err::Number(), 11);
}

TEST_F(SmartListInputTest, SortingACheckBoxListKeepsItsTicks)
{
    FillWizard();
    box->SetSorted(1);
    // The user ticks "where my name..." (the line sorted last is the last one ticked) and
    // "from address(es)"; then the host sorts the other way and adds lines to the sorted list.
    ASSERT_EQ(box->List(3), QStringLiteral("where my name is in the <B>To</B> box"));
    ASSERT_EQ(box->ColData(1, 0), QStringLiteral("from address(es)"));
    QTest::mouseClick(list(), Qt::LeftButton, {}, LinePoint(1, 4));
    QTest::mouseClick(list(), Qt::LeftButton, {}, LinePoint(3, 4));
    ASSERT_EQ(box->SelCount(), 2);
    Record();
    box->SetSorted(2);
    box->AddItem(QStringLiteral("a new line"));
    box->AddItem(QStringLiteral("zz last"));
    EXPECT_EQ(Column(0), (QStringList{"zz last", "with specific words in the subject", "where my name is in the To box",
                                      "sent to people", "from address(es)", "a new line", "Apple pie"}));
    EXPECT_EQ(box->SelCount(), 2);
    EXPECT_TRUE(box->Selected(2));
    EXPECT_TRUE(box->Selected(4));
    for (const QString& event : Events())
        EXPECT_FALSE(event.startsWith(QLatin1String("ItemCheck"))) << event.toStdString();
}

namespace {

// A list of many lines with the keyboard in it, and a box beside it to take the keyboard away.
class SmartListKeysTest : public SmartListInputTest
{
protected:
    void SetUp() override
    {
        SmartListInputTest::SetUp();
        other = new QLineEdit(window);
        other->setObjectName(QStringLiteral("OtherBox"));
        window->resize(320, 260);
        other->setGeometry(10, 220, 200, 24);
        other->show();
        // The list shows its focus as the keyboard's window does; the keyboard starts in the box.
        ASSERT_TRUE(UserInput::ActivateWindow(window));
        ASSERT_TRUE(UserInput::TabTo(window, other));
    }
    void Fill(int lines)
    {
        box->ColWidth(0);
        for (int i = 0; i < lines; ++i)
            box->AddItem(QStringLiteral("line %1").arg(i));
    }
    void MakeExtended()
    {
        box->SetAmbientUserMode(false);
        box->SetMultiSelect(2);
        box->SetAmbientUserMode(true);
    }
    // The line lies whole between the top and the bottom of the list window.
    bool Shown(int line) const
    {
        const int top = (list()->y() - list()->ViewOrigin().y()) * 15 + box->LineTop(line);
        return top >= 0 && top + box->LineHeight(line) <= box->WindowHeight() + 15;
    }
    QList<int> SelectedLines()
    {
        QList<int> lines;
        for (int i = 0; i < box->ListCount(); ++i)
            if (box->Selected(i))
                lines << i;
        return lines;
    }
    // The dark dots of the focus mark on the top edge of a line, as the window shows it.
    int MarkDots(int line) const
    {
        const QImage shot = window->grab().toImage();
        const QPoint start = list()->mapTo(window, QPoint(0, box->LineTop(line) / 15 - list()->ViewOrigin().y()));
        const QWidget* frame = list()->parentWidget();
        const int right = frame->mapTo(window, QPoint(frame->width(), 0)).x();
        int dots = 0;
        for (int x = std::max(start.x(), 0); x < right; ++x)
            dots += qGray(shot.pixel(x, start.y())) < 64 ? 1 : 0;
        return dots;
    }

    QLineEdit* other = nullptr;
};

}  // namespace

// The arrows, Home, End and the page keys move the current line and bring it into view, the
// keypad's keys as the others, Ctrl+Home and Ctrl+End to the first and the last line.
TEST_F(SmartListKeysTest, KeysMoveTheCurrentLineIntoView)
{
    box->SetStyle(1);
    Fill(50);
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    ASSERT_EQ(box->ListIndex(), 0);
    struct Step
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int line;  // -1: a page below the line before, -2: a page above it
    };
    const Step steps[] = {
        {"Down", Qt::Key_Down, Qt::NoModifier, 1},
        {"Down", Qt::Key_Down, Qt::NoModifier, 2},
        {"Up", Qt::Key_Up, Qt::NoModifier, 1},
        {"End", Qt::Key_End, Qt::NoModifier, 49},
        {"Down at the end", Qt::Key_Down, Qt::NoModifier, 49},
        {"Home", Qt::Key_Home, Qt::NoModifier, 0},
        {"Up at the top", Qt::Key_Up, Qt::NoModifier, 0},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, -1},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, -1},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, -2},
        {"keypad End", Qt::Key_End, Qt::KeypadModifier, 49},
        {"keypad PageUp", Qt::Key_PageUp, Qt::KeypadModifier, -2},
        {"keypad Home", Qt::Key_Home, Qt::KeypadModifier, 0},
        {"keypad PageDown", Qt::Key_PageDown, Qt::KeypadModifier, -1},
        {"keypad Down", Qt::Key_Down, Qt::KeypadModifier, -3},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 49},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0},
        {"keypad Ctrl+End", Qt::Key_End, Qt::ControlModifier | Qt::KeypadModifier, 49},
        {"keypad Ctrl+Home", Qt::Key_Home, Qt::ControlModifier | Qt::KeypadModifier, 0},
    };
    // A page is the lines the window shows whole, but one (a line ending on the window's edge
    // may count or not).
    int page = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = box->ListIndex();
        int shown = 0;
        while (Shown(shown))
            ++shown;
        ASSERT_TRUE(UserInput::PressKey(window, step.key, step.modifiers));
        if (page == 0 && step.line == -1) {
            page = box->ListIndex() - before;
            EXPECT_GE(page, shown - 2);
            EXPECT_LE(page, shown - 1);
        }
        const int expected = step.line == -1 ? before + page : step.line == -2 ? before - page : step.line == -3 ? before + 1 : step.line;
        EXPECT_EQ(box->ListIndex(), expected);
        EXPECT_TRUE(Shown(box->ListIndex()));
    }
    // A check-box list moves only its current line; no tick changes.
    EXPECT_EQ(box->SelCount(), 0);
}

// Lines that cannot be clicked are passed over by the keys too.
TEST_F(SmartListKeysTest, KeysPassOverDisabledLines)
{
    Fill(6);
    box->SetLineEnabled(0, false);
    box->SetLineEnabled(2, false);
    box->SetLineEnabled(5, false);
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    EXPECT_EQ(box->ListIndex(), 1);
    UserInput::PressKey(window, Qt::Key_Down);
    EXPECT_EQ(box->ListIndex(), 3);
    UserInput::PressKey(window, Qt::Key_End);
    EXPECT_EQ(box->ListIndex(), 4);
    UserInput::PressKey(window, Qt::Key_Home);
    EXPECT_EQ(box->ListIndex(), 1);
    UserInput::PressKey(window, Qt::Key_Up);
    EXPECT_EQ(box->ListIndex(), 1);
}

// In a single-selection list the keys carry the selection; in an extended one Shift extends it
// from the line last clicked or moved to, and Ctrl moves the current line alone.
TEST_F(SmartListKeysTest, KeysCarryTheSelectionByTheListsKind)
{
    Fill(8);
    box->SetStyle(0);
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    UserInput::PressKey(window, Qt::Key_Down);
    UserInput::PressKey(window, Qt::Key_Down);
    EXPECT_EQ(SelectedLines(), (QList<int>{2}));
    UserInput::PressKey(window, Qt::Key_End);
    EXPECT_EQ(SelectedLines(), (QList<int>{7}));

    MakeExtended();
    UserInput::PressKey(window, Qt::Key_Home);
    UserInput::PressKey(window, Qt::Key_Down);
    EXPECT_EQ(SelectedLines(), (QList<int>{1}));
    UserInput::PressKey(window, Qt::Key_Down, Qt::ShiftModifier);
    UserInput::PressKey(window, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedLines(), (QList<int>{1, 2, 3}));
    UserInput::PressKey(window, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(SelectedLines(), (QList<int>{0, 1}));
    UserInput::PressKey(window, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(box->ListIndex(), 7);
    EXPECT_EQ(SelectedLines(), (QList<int>{0, 1}));
    UserInput::PressKey(window, Qt::Key_Up);
    EXPECT_EQ(SelectedLines(), (QList<int>{6}));
}

// Click 10, Shift+click 5, Shift+click 15 selects 10 to 15; a Shift held down while the keyboard
// was elsewhere counts as one held in the list.
TEST_F(SmartListKeysTest, ShiftClicksExtendFromTheLineLastClicked)
{
    window->resize(320, 470);
    box->resize(300, 420);
    other->move(10, 440);
    Fill(20);
    box->SetStyle(0);
    MakeExtended();
    ASSERT_TRUE(Shown(15));
    ASSERT_TRUE(UserInput::ClickAt(list(), LinePoint(10, 60)));
    ASSERT_TRUE(UserInput::ClickAt(list(), LinePoint(5, 60), Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_EQ(SelectedLines(), (QList<int>{5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(UserInput::ClickAt(list(), LinePoint(15, 60), Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_EQ(SelectedLines(), (QList<int>{10, 11, 12, 13, 14, 15}));

    ASSERT_TRUE(UserInput::TabTo(window, other));
    ASSERT_TRUE(UserInput::ClickAt(list(), LinePoint(12, 60), Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_EQ(SelectedLines(), (QList<int>{10, 11, 12}));
    // A plain click after them starts again.
    ASSERT_TRUE(UserInput::ClickAt(list(), LinePoint(3, 60)));
    EXPECT_EQ(SelectedLines(), (QList<int>{3}));
}

// The current line shows a dotted frame while the list has the keyboard, also on a line that is
// highlighted; the keyboard enters a list just filled on its first line.
TEST_F(SmartListKeysTest, TheCurrentLineShowsAFocusMarkWhileTheListHasTheKeyboard)
{
    FillWizard();
    ASSERT_EQ(MarkDots(0), 0);
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    EXPECT_GT(MarkDots(0), 40);
    for (int line = 1; line < box->ListCount(); ++line)
        EXPECT_EQ(MarkDots(line), 0) << line;
    UserInput::PressKey(window, Qt::Key_Down);
    EXPECT_EQ(MarkDots(0), 0);
    EXPECT_GT(MarkDots(1), 40);
    SaveScreenshot(window, QStringLiteral("smartlist-focus-mark"));
    // A click on a line's text highlights it; the mark shows on it.
    ASSERT_TRUE(UserInput::ClickAt(list(), LinePoint(3, 120)));
    EXPECT_EQ(MarkDots(1), 0);
    EXPECT_GT(MarkDots(3), 40);
    ASSERT_TRUE(UserInput::TabTo(window, other));
    EXPECT_EQ(MarkDots(3), 0);
    // Coming back finds the line where it was.
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    EXPECT_GT(MarkDots(3), 40);
    // Filled again, the list takes the keyboard on its first line.
    ASSERT_TRUE(UserInput::TabTo(window, other));
    box->Clear();
    FillWizard();
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    EXPECT_GT(MarkDots(0), 40);
    EXPECT_EQ(MarkDots(4), 0);
}

// The mark stays on its line as the wheel scrolls the list under it.
TEST_F(SmartListKeysTest, TheFocusMarkFollowsItsLineWhenTheListScrolls)
{
    Fill(50);
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    for (int i = 0; i < 5; ++i)
        UserInput::PressKey(window, Qt::Key_Down);
    ASSERT_EQ(box->ListIndex(), 5);
    ASSERT_GT(MarkDots(5), 40);
    const int top = box->TopIndex();
    ASSERT_TRUE(UserInput::Wheel(list(), -1));
    ASSERT_GT(box->TopIndex(), top);
    ASSERT_TRUE(Shown(5));
    EXPECT_GT(MarkDots(5), 40);
    for (int line = 0; line < 12; ++line)
        if (line != 5 && Shown(line)) {
            EXPECT_EQ(MarkDots(line), 0) << line;
        }
}

// A letter goes on from the current line to the next line it starts, round to the first; the
// tags before a line's first shown character are passed over.
TEST_F(SmartListKeysTest, TheSameInitialAgainGoesOnToTheNextLine)
{
    FillWizard();
    ASSERT_TRUE(UserInput::TabTo(window, list()));
    ASSERT_EQ(box->ListIndex(), 0);
    const struct
    {
        const char* keys;
        int line;
    } steps[] = {{"w", 2}, {"w", 0}, {"w", 2}, {"s", 3}, {"f", 1}, {"A", 4}, {"A", 4}, {"w", 0}};
    for (const auto& step : steps) {
        UserInput::TypeKeys(window, QString::fromLatin1(step.keys));
        EXPECT_EQ(box->ListIndex(), step.line) << step.keys;
    }
}

// A sideways wheel or swipe, and Alt with the wheel, move a list wider than its frame sideways.
TEST_F(SmartListKeysTest, ASidewaysWheelMovesTheHorizontalBar)
{
    box->SetColumns(3);
    for (int c = 0; c < 3; ++c)
        box->SetColWidth(c, 3000);
    for (int i = 0; i < 3; ++i)
        box->AddItem(QStringLiteral("a%1\tb%1\tc%1").arg(i));
    auto* bar = box->findChild<QScrollBar*>(QStringLiteral("ListHScrollBar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000));
    ASSERT_EQ(bar->value(), 0);
    const QPoint at = LinePoint(1, 100);
    // The upright wheel has no lines to scroll here and leaves the bar.
    ASSERT_TRUE(UserInput::Wheel(list(), -1, at));
    EXPECT_EQ(bar->value(), 0);
    ASSERT_TRUE(UserInput::WheelSideways(list(), -1, at));
    const int step = bar->value();
    EXPECT_GT(step, 0);
    EXPECT_LT(list()->x(), 0);
    ASSERT_TRUE(UserInput::Wheel(list(), -1, at, Qt::AltModifier));
    EXPECT_EQ(bar->value(), 2 * step);
    ASSERT_TRUE(UserInput::WheelSideways(list(), 1, at));
    ASSERT_TRUE(UserInput::WheelSideways(list(), 1, at));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(list()->x(), 0);
}

// The keys that belong to a dialog leave the list after it has raised them: the focus moves on,
// Return presses the default button and Escape cancels.
TEST(SmartListDialogKeys, TabReturnAndEscapeGoOnToTheDialog)
{
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int keyCode;
        int shift;
        const char* focusAfter;  // object name of the focus widget; empty when the dialog closed
        int result;
    };
    const Row rows[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, 9, 0, "OkButton", QDialog::Rejected},
        {"Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier, 9, 1, "NameBox", QDialog::Rejected},
        {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, 9, 1, "NameBox", QDialog::Rejected},
        {"Return", Qt::Key_Return, Qt::NoModifier, 13, 0, "", QDialog::Accepted},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 27, 0, "", QDialog::Rejected},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Err::Clear();
        QDialog dialog;
        dialog.resize(340, 260);
        auto* name = new QLineEdit(&dialog);
        name->setObjectName(QStringLiteral("NameBox"));
        name->setGeometry(10, 10, 200, 24);
        auto* box = new SmartListBox(&dialog);
        box->setGeometry(10, 40, 300, 160);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setObjectName(QStringLiteral("OkButton"));
        ok->setGeometry(10, 210, 80, 28);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        box->SetStyle(1);
        box->ColWidth(0);
        box->AddItem(QStringLiteral("where my name is in the <B>To</B> box"));
        box->AddItem(QStringLiteral("sent to <U>people</U>"));
        QList<QPair<int, int>> keysDown;
        QObject::connect(box, &SmartListBox::KeyDown, box, [&](int code, int shift) { keysDown << qMakePair(code, shift); });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* list = box->findChild<PictureSurface*>(QStringLiteral("ListPicture"));
        ASSERT_TRUE(UserInput::ClickAt(list, QPoint(120, (box->LineTop(0) + box->LineHeight(0) / 2) / 15)));
        ASSERT_EQ(QApplication::focusWidget(), list);
        if (row.key == Qt::Key_Tab && row.modifiers == Qt::NoModifier)
            SaveScreenshot(&dialog, QStringLiteral("smartlist-dialog-keys"));
        UserInput::PressKey(&dialog, row.key, row.modifiers);
        EXPECT_TRUE(keysDown.contains(qMakePair(row.keyCode, row.shift)));
        if (*row.focusAfter) {
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(row.focusAfter));
        } else {
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), row.result);
        }
    }
}
