/*
 * Checks the four debug panels that a smart list box carries: their placement and captions, the
 * switches that show them, the text they display and how they are dragged. Each test gets its box
 * from the fixture, fills it with FillLines or FillGrid, changes it through its public members,
 * then finds the panels' child widgets by object name and reads them back. Most expected texts are
 * built from the values the box itself reports, so the tests hold whatever the font metrics are.
 * Whether a panel is switched on before or after the filling matters: before, it has to follow the
 * changes live; after, it has to catch up.
 */
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QScrollBar>
#include <QTest>

#include "platform/win/ActiveXControl.h"
#include "platform/win/PictureSurface.h"
#include "smartlist/SlbTrace.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/UserInput.h"

namespace {

// Object names of the panels. The two layout tests index this array to compare each panel with
// those before it.
const char* const kPanels[4] = {"WorkareaFrame", "DebugScrollInfo", "DebugPictureList", "DebugLineList"};

// Zero-pads the digits only and puts the sign in front of them, so a negative number is one
// character longer: Padded(7, 2) gives "07" and Padded(-600, 4) gives "-0600". A number with more
// digits than asked for is not cut: Padded(1234, 2) stays "1234".
QString Padded(int value, int digits)
{
    const QString text = QString::number(std::abs(value)).rightJustified(digits, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + text : text;
}

QPixmap Square(const QColor& colour)
{
    QPixmap picture(16, 16);
    picture.fill(colour);
    QPainter painter(&picture);
    // An outline drawn with a one-pixel pen reaches one pixel beyond the given size, so 15 by 15
    // puts the border on the outermost pixels of the 16 by 16 picture.
    painter.drawRect(0, 0, 15, 15);
    return picture;
}

// Hands the event straight to the target and returns once it is handled, without any search for
// the widget under the pointer. The point is in the target's own coordinates; the global one is
// worked out at the time of the call, so the same local point lands elsewhere on the screen after
// the target has moved.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at)
{
    // A release reports the buttons still down afterwards, hence none. A move sent here reports
    // the left button as held, even when no press came before it.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class SmartListPanels : public SmartListFixture
{
protected:
    QWidget* panel(const char* name) const { return box->findChild<QWidget*>(QString::fromLatin1(name)); }
    QLabel* label(const char* name) const { return box->findChild<QLabel*>(QString::fromLatin1(name)); }
    QListWidget* list(const char* name) const { return box->findChild<QListWidget*>(QString::fromLatin1(name)); }
    // Texts of the named list from top to bottom. The list must exist, as it is used without a
    // null check.
    QStringList rows(const char* name) const
    {
        QStringList texts;
        QListWidget* l = list(name);
        for (int i = 0; i < l->count(); ++i)
            texts << l->item(i)->text();
        return texts;
    }
    // The labels are numbered from 1 and the result from 0, so tips()[0] is DebugToolTip1 and
    // tips()[4] is DebugToolTip5.
    QStringList tips() const
    {
        QStringList texts;
        for (int i = 1; i <= 5; ++i)
            texts << label(QStringLiteral("DebugToolTip%1").arg(i).toLatin1().constData())->text();
        return texts;
    }
    // The rows the line table should hold now.
    QStringList expectedLineRows() const
    {
        QStringList expected;
        for (int k = 0; k < box->ListCount(); ++k)
            expected << Padded(k, 4) + '|' + Padded(box->LineTop(k), 5) + '|' + Padded(box->LineHeight(k), 4);
        return expected;
    }
    // One row for each picture entry the box holds now, without the separator rows that the table
    // puts between them. The layout comes from Slb::FormatPictureRow, so a change to that function
    // changes this expectation as well.
    QStringList expectedPictureRows() const
    {
        QStringList expected;
        const auto& entries = box->PictureEntries();
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            const QPoint points[4] = {{e.fromX, e.fromY}, {e.toX, e.toY}, {e.hitLeft, e.hitTop}, {e.hitRight, e.hitBottom}};
            // An entry without a key is shown by its index instead.
            expected << Slb::FormatPictureRow(static_cast<int>(i), e.line,
                                              e.key.isEmpty() ? QString::number(e.index) : e.key, points, e.visible);
        }
        return expected;
    }

    // Three columns, a picture in the first cell of every other line.
    void FillGrid(int lines)
    {
        box->SetColumns(3);
        // The result is dropped on purpose: as in FillLines, the read is made for the allocation
        // it causes, before the widths are set.
        box->ColWidth(0);
        box->SetColWidth(0, 1800);
        box->SetColWidth(1, 1200);
        box->SetColWidth(2, 1200);
        box->AddImage(QStringLiteral("red"), Square(Qt::red), Square(Qt::darkRed));
        for (int i = 0; i < lines; ++i)
            box->AddItem((i % 2 == 0 ? QStringLiteral("<P>\"red\"</P>") : QString()) +
                         QStringLiteral("Line %1\tkind\t%2").arg(i).arg(i * 100));
    }
    void FillLines(int lines)
    {
        box->ColWidth(0);  // allocates the column
        box->SetColWidth(0, 3000);
        for (int i = 0; i < lines; ++i)
            box->AddItem(QStringLiteral("line %1").arg(i));
    }
};

TEST_F(SmartListPanels, AreHiddenPlacedAndTitledAtCreation)
{
    for (const char* name : kPanels) {
        ASSERT_NE(panel(name), nullptr) << name;
        // isHidden looks at the widget's own state. A test with isVisible would also pass for a
        // panel that is merely inside a parent not yet shown.
        EXPECT_TRUE(panel(name)->isHidden()) << name;
        EXPECT_EQ(panel(name)->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xC0)) << name;
    }
    QWidget* work = panel("WorkareaFrame");
    QWidget* scroll = panel("DebugScrollInfo");
    QWidget* pictures = panel("DebugPictureList");
    QWidget* lines = panel("DebugLineList");
    // The work area panel sits in the top left corner and the other three stand in one row below
    // it, with gaps of 4 pixels. Each position is derived from the size of the panel before it, so
    // only the corner is a fixed number.
    EXPECT_EQ(work->pos(), QPoint(4, 4));
    EXPECT_EQ(scroll->pos(), QPoint(4, work->y() + work->height() + 4));
    EXPECT_EQ(pictures->pos(), QPoint(scroll->x() + scroll->width() + 4, scroll->y()));
    EXPECT_EQ(lines->pos(), QPoint(pictures->x() + pictures->width() + 4, scroll->y()));

    const std::pair<const char*, const char*> texts[] = {
        {"lblLinesInfo", "Lines Info"},     {"lblLineTitle", "Line|PosnY|Hite"},
        {"lblEnd", "End |     |"},          {"lblLast", "Last|     |"},
        {"lblPictureList", "Picture List"}, {"lblPictureCount", "0 Pix"},
        {"lblScrollInfo", "V Scroll Info"}, {"lblWorkarea", "Workarea"},
        {"lblWorkareaNote", "WorkArea is used for alignment"},
        {"lblTitle1", "   |    |  Key or  |      Original Cell      |      Printed Line       |   "},
        {"lblTitle2", "Pic|Line|  Index   |    From    |     To     |    From    |     To     |Vis"}};
    // The lookup is asserted first because the next line dereferences the label.
    for (const auto& [name, text] : texts) {
        ASSERT_NE(label(name), nullptr) << name;
        EXPECT_EQ(label(name)->text(), QString::fromLatin1(text)) << name;
    }
    for (const char* cross : {"ImageCross", "ImageCross2", "ImageCross3", "ImageCross4"})
        EXPECT_NE(label(cross), nullptr) << cross;
    EXPECT_EQ(list("lstLines")->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(list("lstPictures")->font().family(), QStringLiteral("Courier New"));
    // The work area lies under the caption, inside its frame.
    auto* area = box->findChild<PictureSurface*>(QStringLiteral("WorkArea"));
    // QRect::bottom() is the last pixel row still inside the label, so a greater y means that the
    // two do not share a row.
    EXPECT_GT(area->y(), label("lblWorkareaNote")->geometry().bottom());
    EXPECT_TRUE(work->rect().contains(area->geometry()));
}

TEST_F(SmartListPanels, SwitchesShowAndHideTheirPanelsWithoutBeingSavedOrTraced)
{
    TempHome home;
    // Tracing is on while the switches are used, so that the search of the trace file below covers
    // the time in which they were set.
    box->SetDebugFlag(true);
    const std::pair<const char*, const char*> switches[] = {{"DebugLineListVisible", "DebugLineList"},
                                                            {"DebugPicListVisible", "DebugPictureList"},
                                                            {"DebugScrollInfoVisible", "DebugScrollInfo"},
                                                            {"DebugWorkareaVisible", "WorkareaFrame"}};
    for (const auto& [name, panelName] : switches) {
        EXPECT_FALSE(box->property(name).toBool()) << name;
        ASSERT_TRUE(box->setProperty(name, true)) << name;
        EXPECT_TRUE(box->property(name).toBool()) << name;
        EXPECT_TRUE(panel(panelName)->isVisible()) << name;
        // Compares the four panels with the one switch that is on, which catches a switch that
        // shows the wrong panel as well as one that shows too many.
        for (const auto& [other, otherPanel] : switches)
            EXPECT_EQ(panel(otherPanel)->isVisible(), other == name) << name << " shows " << otherPanel;
        box->setProperty(name, false);
        EXPECT_FALSE(panel(panelName)->isVisible()) << name;
    }
    PropertyBag bag;
    box->WriteProperties(bag);
    // Read only after WriteProperties, so that whatever the saving itself traces is searched too.
    const QString traced = QString::fromUtf8(FileBytes(box->TraceFilePath()));
    for (const auto& [name, panelName] : switches) {
        EXPECT_FALSE(bag.Contains(QString::fromLatin1(name))) << name;
        EXPECT_FALSE(traced.contains(QString::fromLatin1(name))) << name;
    }
}

TEST_F(SmartListPanels, LineTableFollowsAddingRemovingAndFixedHeights)
{
    // Shown before the lines are added, so the table has to keep up with each change instead of
    // being built once on showing.
    box->SetDebugLineListVisible(true);
    FillLines(4);
    EXPECT_EQ(rows("lstLines"), expectedLineRows());
    EXPECT_EQ(rows("lstLines").first(), QStringLiteral("0000|00000|") + Padded(box->LineHeight(0), 4));
    // The bottom of the last line is its top plus its height. With nothing below that line, the
    // End and Last captions are both expected to show this same number.
    const int lastBottom = box->LineTop(3) + box->LineHeight(3);
    EXPECT_EQ(label("lblEnd")->text(), QStringLiteral("End |") + Padded(lastBottom, 5) + '|');
    EXPECT_EQ(label("lblLast")->text(), QStringLiteral("Last|") + Padded(lastBottom, 5) + '|');

    box->SetLineHeight(1, 600);  // a fixed height is stored negative
    EXPECT_EQ(rows("lstLines")[1], QStringLiteral("0001|") + Padded(box->LineTop(1), 5) + QStringLiteral("|-0600"));

    box->RemoveItem(0);
    ASSERT_EQ(rows("lstLines").size(), 3);
    EXPECT_TRUE(rows("lstLines")[0].startsWith(QStringLiteral("0000|00000|")));
    // Four digits, a bar, five digits and another bar make 11 characters, so what follows from
    // position 11 is the height.
    EXPECT_EQ(rows("lstLines")[0].mid(11), QStringLiteral("-0600"));
}

TEST_F(SmartListPanels, APanelShownLaterShowsWhatItMissed)
{
    FillGrid(5);
    box->SetTopIndex(2);
    box->SetDebugLineListVisible(true);
    box->SetDebugPicListVisible(true);
    box->SetDebugScrollInfoVisible(true);
    EXPECT_EQ(rows("lstLines"), expectedLineRows());
    EXPECT_EQ(rows("lstPictures"), expectedPictureRows());
    EXPECT_EQ(label("lblPictureCount")->text(), QStringLiteral("3 Pix"));
    EXPECT_EQ(tips()[0], QStringLiteral("TopIndex=%1").arg(Padded(box->TopIndex(), 2)));
}

TEST_F(SmartListPanels, ScrollInfoStartsWithPlaceholdersAndRefreshesWithScrolling)
{
    // A list never laid out has not refreshed its panel yet.
    SmartListBox fresh;
    fresh.SetDebugScrollInfoVisible(true);
    const auto freshTip = [&](int i) { return fresh.findChild<QLabel*>(QStringLiteral("DebugToolTip%1").arg(i))->text(); };
    // The placeholders do not name the same values as the refreshed texts: label 1 starts as
    // Vscroll and later shows TopIndex, label 2 the other way round, and label 4 changes from List
    // Shift to List top.
    EXPECT_EQ(freshTip(1), QStringLiteral("Vscroll=xxxxxx"));
    EXPECT_EQ(freshTip(2), QStringLiteral("TopIndex=xxxxxx"));
    EXPECT_EQ(freshTip(3), QStringLiteral("Max=xxxxxx"));
    EXPECT_EQ(freshTip(4), QStringLiteral("List Shift=xxxxxx"));
    // Showing the panel fills in the window height at once, so the fifth label is the only one
    // without a placeholder here.
    EXPECT_TRUE(freshTip(5).startsWith(QStringLiteral("Window Ht=")) && freshTip(5) != QStringLiteral("Window Ht=xxxxxx"));

    box->SetDebugScrollInfoVisible(true);
    FillLines(40);
    box->SetTopIndex(12);
    auto* scrollBar = box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    auto* listPicture = box->findChild<PictureSurface*>(QStringLiteral("ListPicture"));
    const QStringList texts = tips();
    EXPECT_EQ(texts[0], QStringLiteral("TopIndex=") + Padded(box->TopIndex(), 2));
    EXPECT_EQ(texts[1], QStringLiteral("Vscroll=") + Padded(scrollBar->value(), 2));
    EXPECT_EQ(texts[2], QStringLiteral("Max=") + Padded(scrollBar->maximum(), 2));
    // The list's top edge is its widget position less the scrolled part, turned from pixels into
    // twips. At 15 twips a pixel, a widget at y 0 scrolled by 100 pixels gives -1500, shown as
    // "-001500".
    EXPECT_EQ(texts[3], QStringLiteral("List top=") + Padded((listPicture->y() - listPicture->ViewOrigin().y()) * box->TwipsPerPixelY(), 6));
    EXPECT_TRUE(texts[3].startsWith(QStringLiteral("List top=-")));  // scrolled up
    // Makes sure that the list really scrolled; otherwise the comparisons above could pass with
    // zeros on both sides.
    EXPECT_GT(box->TopIndex(), 0);
    // Every value fits its label, and every label the panel.
    QWidget* scroll = panel("DebugScrollInfo");
    for (int i = 1; i <= 5; ++i) {
        QLabel* tip = label(QStringLiteral("DebugToolTip%1").arg(i).toLatin1().constData());
        EXPECT_GE(tip->width(), tip->fontMetrics().horizontalAdvance(tip->text())) << i;
        // QRect::right() is the last pixel column inside the label, and width() - 1 is the last
        // one inside the panel.
        EXPECT_LE(tip->geometry().right(), scroll->width() - 1) << i;
    }
}

TEST_F(SmartListPanels, ScrollInfoDigitsGrowWithTheLineCount)
{
    box->SetDebugScrollInfoVisible(true);
    box->ColWidth(0);
    box->SetColWidth(0, 3000);
    // Number of lines and the digits expected for it. The steps are not alike: 100 lines still get
    // two digits and 101 get three, while 1000 lines already get four.
    const std::pair<int, int> cases[] = {{100, 2}, {101, 3}, {999, 3}, {1000, 4}};
    // Kept across the cases, so the same list grows by 100, 1, 898 and 1 lines instead of being
    // filled anew.
    int added = 0;
    for (const auto& [count, digits] : cases) {
        for (; added < count; ++added)
            box->AddItem(QStringLiteral("line %1").arg(added));
        // With the top index at 0 the number consists of nothing but padding, so counting the
        // zeros gives its width.
        box->SetTopIndex(0);
        EXPECT_EQ(tips()[0], QStringLiteral("TopIndex=") + QString(digits, QLatin1Char('0'))) << count;
    }
}

TEST_F(SmartListPanels, ShowingScrollInfoRefreshesTheWindowHeight)
{
    FillLines(3);
    box->SetDebugScrollInfoVisible(true);
    const int height = box->findChild<QWidget*>(QStringLiteral("ListPicture"))->height() * box->TwipsPerPixelY();
    EXPECT_EQ(tips()[4], QStringLiteral("Window Ht=") + Padded(height, 5));
}

TEST_F(SmartListPanels, PaintingWritesPictureRowsWithASeparatorAfterEachNewLine)
{
    // Switched on before the filling, because the rows are to be written while the lines are
    // painted.
    box->SetDebugPicListVisible(true);
    FillGrid(4);  // pictures on lines 0 and 2
    const QStringList entries = expectedPictureRows();
    ASSERT_EQ(entries.size(), 2);
    // As many dashes as the second title line has characters, so the rule spans the whole table.
    const QString separator(label("lblTitle2")->text().size(), QLatin1Char('-'));
    // Joined into one string so that a failure prints both tables in full.
    EXPECT_EQ(rows("lstPictures").join('\n').toStdString(), (QStringList{entries[0], separator, entries[1], separator}).join('\n').toStdString());
    EXPECT_EQ(label("lblPictureCount")->text(), QStringLiteral("2 Pix"));

    // Repainting a line for its selection rewrites its rows in place.
    box->SetSelected(2, true);
    EXPECT_EQ(rows("lstPictures").join('\n').toStdString(),
              (QStringList{entries[0], separator, expectedPictureRows()[1], separator}).join('\n').toStdString());
    // A whole redraw starts the table again.
    box->RemoveItem(1);
    // Keeps the rows that begin with a digit, which drops the dashed separators. Only the picture
    // rows are compared after the whole redraw.
    EXPECT_EQ(rows("lstPictures").filter(QRegularExpression(QStringLiteral("^\\d"))).join(QLatin1Char(10)).toStdString(),
              expectedPictureRows().join('\n').toStdString());
}

TEST_F(SmartListPanels, ClearEmptiesTheTables)
{
    box->SetDebugLineListVisible(true);
    box->SetDebugPicListVisible(true);
    FillGrid(4);
    // Without rows to begin with, the checks after Clear would prove nothing.
    ASSERT_GT(list("lstLines")->count(), 0);
    ASSERT_GT(list("lstPictures")->count(), 0);
    box->Clear();
    EXPECT_EQ(list("lstLines")->count(), 0);
    EXPECT_EQ(list("lstPictures")->count(), 0);
    EXPECT_EQ(label("lblEnd")->text(), QStringLiteral("End |     |"));
    EXPECT_EQ(label("lblLast")->text(), QStringLiteral("Last|     |"));
    EXPECT_EQ(label("lblPictureCount")->text(), QStringLiteral("0 Pix"));
    // Cleared while hidden: shown again, it stays empty.
    box->SetDebugLineListVisible(false);
    FillLines(2);
    box->Clear();
    box->SetDebugLineListVisible(true);
    EXPECT_EQ(list("lstLines")->count(), 0);
}

TEST_F(SmartListPanels, APanelIsDraggedByItselfItsLabelsAndItsCross)
{
    // The panel that should move, and the widget inside it (or the panel itself) that is grabbed.
    const std::pair<const char*, const char*> sources[] = {
        {"DebugLineList", "DebugLineList"},       {"DebugLineList", "lblLinesInfo"},
        {"DebugLineList", "ImageCross3"},         {"DebugPictureList", "lblPictureCount"},
        {"DebugPictureList", "lblPictureList"},   {"DebugPictureList", "ImageCross"},
        {"DebugScrollInfo", "lblScrollInfo"},     {"DebugScrollInfo", "ImageCross4"},
        {"WorkareaFrame", "lblWorkarea"},         {"WorkareaFrame", "ImageCross2"}};
    // The panels a developer asks to see.
    box->SetDebugLineListVisible(true);
    box->SetDebugPicListVisible(true);
    box->SetDebugScrollInfoVisible(true);
    box->SetDebugWorkareaVisible(true);
    for (const auto& [panelName, sourceName] : sources) {
        QWidget* moved = panel(panelName);
        auto* source = box->findChild<QWidget*>(QString::fromLatin1(sourceName));
        ASSERT_NE(source, nullptr) << sourceName;
        // Read again in each round, because a panel keeps the place of its last drag: the line
        // table is dragged three times, 22 right and 12 down each time.
        const QPoint start = moved->pos();
        const QPoint sourceStart = source->pos();
        // Press, move 20 right and 10 down, release where the pointer then is.
        ASSERT_TRUE(UserInput::WhyUnreachable(source, QPoint(3, 3)).isEmpty()) << UserInput::WhyUnreachable(source, QPoint(3, 3)).toStdString();
        SendMouse(source, QEvent::MouseButtonPress, {3, 3});
        EXPECT_EQ(moved->cursor().shape(), Qt::SizeAllCursor) << sourceName;
        // From (3, 3) to (23, 13) is 20 right and 10 down, and the panel must follow by exactly
        // that.
        SendMouse(source, QEvent::MouseMove, {23, 13});
        EXPECT_EQ(moved->pos(), start + QPoint(20, 10)) << sourceName;
        // The grabbed widget has travelled with its panel, so local points now count from its new
        // place. (5, 5) is 2 beyond the grab point both ways, which makes 22 and 12 in total. The
        // release at the grab point itself adds nothing.
        SendMouse(source, QEvent::MouseMove, {5, 5});
        SendMouse(source, QEvent::MouseButtonRelease, {3, 3});
        EXPECT_EQ(moved->pos(), start + QPoint(22, 12)) << sourceName;
        EXPECT_EQ(moved->cursor().shape(), Qt::ArrowCursor) << sourceName;
        // A label or a cross must move only because its panel does; its position within the panel
        // stays the same.
        if (source != moved) {
            EXPECT_EQ(source->pos(), sourceStart) << sourceName << " moved inside its panel";
        }
        // Moving without a press does nothing.
        SendMouse(source, QEvent::MouseMove, {40, 40});
        EXPECT_EQ(moved->pos(), start + QPoint(22, 12)) << sourceName;
    }
}

TEST_F(SmartListPanels, AWideOrTallCellKeepsTheWorkAreaUnderItsCaption)
{
    box->SetDebugWorkareaVisible(true);
    box->SetColumns(2);
    box->ColWidth(0);
    box->SetColWidth(0, 3000);
    box->SetColWidth(1, 3000);
    box->SetFontSize(28);
    // One long first cell and a short second one, in 28 point. The two checks below repeat those
    // made at creation, now with a line like this in the list.
    box->AddItem(QStringLiteral("A rather long line of text to widen the work area well past its first size\tand more"));
    auto* area = box->findChild<PictureSurface*>(QStringLiteral("WorkArea"));
    QWidget* frame = panel("WorkareaFrame");
    EXPECT_GT(area->y(), label("lblWorkareaNote")->geometry().bottom());
    EXPECT_TRUE(frame->rect().contains(area->geometry()));
}

TEST_F(SmartListPanels, AllFourPanelsShowSideBySide)
{
    window->resize(1000, 460);
    box->setGeometry(10, 10, 980, 440);
    FillGrid(12);
    for (const char* name : {"DebugLineListVisible", "DebugPicListVisible", "DebugScrollInfoVisible", "DebugWorkareaVisible"})
        box->setProperty(name, true);
    // Lets pending layout and paint events run before geometry is read and the screenshot is
    // taken.
    QApplication::processEvents();
    QRect areas[4];
    for (int i = 0; i < 4; ++i) {
        QWidget* p = panel(kPanels[i]);
        // Brought into the box's coordinates so that the areas can be compared with the box and
        // with each other.
        areas[i] = QRect(p->mapTo(box, QPoint(0, 0)), p->size());
        EXPECT_TRUE(box->rect().contains(areas[i])) << kPanels[i];
        for (QLabel* l : p->findChildren<QLabel*>()) {
            // The labels that hold a picture have no text to fit, so only their place in the panel
            // is checked.
            if (l->pixmap().isNull()) {
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->objectName().toStdString();
            }
            EXPECT_TRUE(p->rect().contains(l->geometry())) << l->objectName().toStdString();
        }
        // Looking only at earlier panels tests each of the six pairs once.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(areas[i].intersects(areas[j])) << kPanels[i] << " overlaps " << kPanels[j];
    }
    EXPECT_FALSE(SaveScreenshot(window, QStringLiteral("smartlist_debug_panels")).isEmpty());
}

// The samples window's grid is 390 x 260 pixels: the four panels fit inside it side by side, the
// picture table narrowed, and the line table can be dragged by its cross.
TEST_F(SmartListPanels, InANarrowListThePanelsStayInsideAndTheLineTableDrags)
{
    window->resize(410, 280);
    box->setGeometry(10, 10, 390, 260);
    FillGrid(12);
    for (const char* name : {"DebugLineListVisible", "DebugPicListVisible", "DebugScrollInfoVisible", "DebugWorkareaVisible"})
        box->setProperty(name, true);
    QApplication::processEvents();
    auto* frame = box->findChild<QWidget*>(QStringLiteral("PictureFrame"));
    QRect areas[4];
    for (int i = 0; i < 4; ++i) {
        QWidget* p = panel(kPanels[i]);
        areas[i] = QRect(p->mapTo(box, QPoint(0, 0)), p->size());
        EXPECT_TRUE(frame->geometry().contains(areas[i])) << kPanels[i];
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(areas[i].intersects(areas[j])) << kPanels[i] << " overlaps " << kPanels[j];
    }
    // The narrowed picture table scrolls its rows and their titles together.
    QListWidget* pictures = list("lstPictures");
    QScrollBar* sideways = pictures->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    // Taken before the click, because scrolling moves the title. It must shift left by the bar's
    // value in pixels: a value of 30 takes it from x to x - 30, in step with the rows.
    const int titleX = label("lblTitle2")->x();
    // Clicks 20 pixels from the right end of the bar. How far that scrolls is left open; it only
    // has to be more than nothing.
    QTest::mouseClick(sideways, Qt::LeftButton, {}, QPoint(sideways->width() - 20, sideways->height() / 2));
    EXPECT_GT(sideways->value(), 0);
    EXPECT_EQ(label("lblTitle2")->x(), titleX - sideways->value());
    SaveScreenshot(window, QStringLiteral("smartlist_debug_panels_narrow"));

    QWidget* lines = panel("DebugLineList");
    QWidget* cross = label("ImageCross3");
    const QPoint start = lines->pos();
    QTest::mousePress(cross, Qt::LeftButton, {}, QPoint(5, 5));
    // The move is written as an offset from the press point: 30 left and 20 down.
    QTest::mouseMove(cross, QPoint(5 - 30, 5 + 20));
    // The cross moved with the pointer: it is released where it was pressed.
    QTest::mouseRelease(cross, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(lines->pos(), start + QPoint(-30, 20));
    // A dragged panel stays where it was put when the list is resized.
    box->setGeometry(10, 10, 380, 250);
    EXPECT_EQ(lines->pos(), start + QPoint(-30, 20));
}

}  // namespace
