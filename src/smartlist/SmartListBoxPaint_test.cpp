#include <QApplication>
#include <QHash>
#include <QScreen>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/win/PictureSurface.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

class SmartListPaintTest : public SmartListFixture
{
protected:
    PictureSurface* list() const { return box->findChild<PictureSurface*>(QStringLiteral("ListPicture")); }
    PictureSurface* header() const { return box->findChild<PictureSurface*>(QStringLiteral("HeaderPicture")); }
    PictureSurface* footer() const { return box->findChild<PictureSurface*>(QStringLiteral("FooterPicture")); }
    QScrollBar* verticalBar() const { return box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar")); }

    // What the window shows once the event loop has painted, and what a fresh grab of it draws.
    QImage OnScreen() const
    {
        QApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage FreshGrab() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    static QPixmap Square(const QColor& colour)
    {
        QPixmap picture(16, 16);
        picture.fill(colour);
        QPainter painter(&picture);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, 15, 15);
        return picture;
    }

    // The wizard's list: a check-box list with markup, one column.
    void FillWizardList()
    {
        box->SetStyle(1);
        box->SetBackColor(0x00FFFFFFu);
        box->ColWidth(0);
        box->AddItem(QStringLiteral("where my name is in the <B>To</B> box"));
        box->AddItem(QStringLiteral("from <FONT COLOR=\"#0000FF\"><U>address(es)</U></FONT>"));
        box->AddItem(QStringLiteral("with <FONT COLOR=\"#0000FF\"><U>specific words</U></FONT> in the subject"));
        box->AddItem(QStringLiteral("<I>sent</I> to <FONT COLOR=\"#0000FF\"><U>people or distribution list</U></FONT>"));
        box->AddItem(QStringLiteral("with <FONT COLOR=\"#0000FF\"><U>specific words</U></FONT> in the body"));
        box->SetSelected(1, true);
    }

    // A multi-column list with headers, footer totals, pictures and separators.
    void FillGrid(int lines)
    {
        box->SetColumns(3);
        box->SetColWidth(0, 1800);
        box->SetColWidth(1, 1200);
        box->SetColWidth(2, 1200);
        box->SetColAlignmentHoriz(2, 1);
        box->SetColHeader(0, QStringLiteral("<B>Name</B>"));
        box->SetColHeader(1, QStringLiteral("Kind"));
        box->SetColHeader(2, QStringLiteral("Size"));
        box->SetColFooter(0, QStringLiteral("&CNT files"));
        box->SetColFooter(2, QStringLiteral("&SUM"));
        box->SetRowSeparatorWidth(15);
        box->SetRowSeparatorColor(0x00C0C0C0u);
        box->AddImage(QStringLiteral("red"), Square(Qt::red), Square(Qt::darkRed));
        box->AddImage(QStringLiteral("green"), Square(Qt::green), Square(Qt::darkGreen));
        box->SetHeaders(true);
        box->SetFooters(true);
        for (int i = 0; i < lines; ++i) {
            box->AddItem(QStringLiteral("<P>\"%1\"</P>file %2\t%3\t%4")
                             .arg(i % 2 ? QStringLiteral("green") : QStringLiteral("red"))
                             .arg(i)
                             .arg(i % 3 ? QStringLiteral("text") : QStringLiteral("<I>image</I>"))
                             .arg(i * 1250));
        }
    }
};

}  // namespace

TEST_F(SmartListPaintTest, WizardListShowsTicksMarkupAndHighlight)
{
    FillWizardList();
    SaveScreenshot(window, QStringLiteral("smartlist_wizard"));
    const int h = box->LineHeight(1);
    const int top = box->LineTop(1);
    const QImage image = list()->Image();
    const int y = (top + h / 2) / 15;
    // A cross in the ticked box: its middle has the text colour; the unticked box's middle is white.
    const int boxMid = (box->CheckBoxRight() - 30) / 2 / 15 + 2;
    const int tickedMid = ((top + ((h - 0) / 2)) / 15);
    Q_UNUSED(tickedMid);
    bool crossFound = false;
    for (int dy = -3; dy <= 3 && !crossFound; ++dy)
        crossFound = image.pixelColor(boxMid, y + dy).lightness() < 100;
    EXPECT_TRUE(crossFound);
    bool emptyBox = true;
    const int y3 = (box->LineTop(3) + h / 2) / 15;
    for (int dy = -1; dy <= 1; ++dy)
        emptyBox = emptyBox && image.pixelColor(boxMid, y3 + dy).lightness() > 200;
    EXPECT_TRUE(emptyBox);
    // Blue under the underlined words of line 1.
    int blue = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int yy = top / 15; yy < (top + h) / 15; ++yy) {
            const QColor c = image.pixelColor(x, yy);
            blue += c.blue() > 180 && c.red() < 80 && c.green() < 80 ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 20);
    // The plain column data holds the text without its tags.
    EXPECT_EQ(box->ColData(1, 0), QStringLiteral("from address(es)"));
}

TEST_F(SmartListPaintTest, GridShowsHeadersFootersPicturesAndSeparators)
{
    FillGrid(8);
    box->SetListIndex(2);
    SaveScreenshot(window, QStringLiteral("smartlist_grid"));
    EXPECT_FALSE(header()->isHidden());
    EXPECT_FALSE(footer()->isHidden());
    // Pictures have entries in list coordinates, over their cells.
    ASSERT_GE(box->PictureEntries().size(), 8u);
    const auto& entry = box->PictureEntries().at(0);
    EXPECT_TRUE(entry.visible);
    EXPECT_EQ(entry.key, QStringLiteral("red"));
    EXPECT_EQ(entry.hitTop, box->LineTop(0) + entry.fromY);
    // Footer totals read the plain column data: 0 + 1250 + ... + 7 * 1250, grouped.
    EXPECT_EQ(box->FooterText(0), QStringLiteral("8 files"));
    EXPECT_EQ(box->FooterText(1), QString());
    EXPECT_EQ(box->FooterText(2), QStringLiteral("35,000"));
    EXPECT_EQ(box->ColData(3, 0), QStringLiteral("<P>\"green\"</P>file 3"));
}

TEST_F(SmartListPaintTest, ScrolledGrid)
{
    FillGrid(40);
    auto* bar = box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isHidden());
    bar->setValue(30);
    EXPECT_GT(box->TopIndex(), 10);
    SaveScreenshot(window, QStringLiteral("smartlist_scrolled"));
}

// Lines added between two turns of the event loop move the scroll bar many times; what the
// window shows after the loop has painted is the bar where it now stands.
TEST_F(SmartListPaintTest, TheWindowShowsTheScrollBarWhereAddingLeftIt)
{
    box->ColWidth(0);
    auto* bar = box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    const auto shown = [&] {
        QApplication::processEvents();
        const QImage window = this->window->screen()->grabWindow(this->window->winId()).toImage();
        return window.copy(QRect(bar->mapTo(this->window, QPoint()), bar->size())).convertToFormat(QImage::Format_RGB32);
    };
    for (int i = 0; i < 30; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    ASSERT_FALSE(bar->isHidden());
    const QImage early = shown();
    for (int i = 30; i < 200; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    const QImage late = shown();
    EXPECT_NE(late, early);
    EXPECT_EQ(late, bar->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// Lines scrolled onto are drawn while the frame paints; what the window then shows is what a
// fresh grab of it draws, page after page, with nothing left blank.
TEST_F(SmartListPaintTest, TheWindowShowsPagesScrolledOntoWhole)
{
    FillGrid(300);
    QScrollBar* bar = verticalBar();
    OnScreen();
    for (const int value : {40, 80, 81, 200, 299}) {
        bar->setValue(value);
        EXPECT_EQ(OnScreen(), FreshGrab()) << "value " << value;
    }
    SaveScreenshot(window, QStringLiteral("smartlist_paged"));
}

// Clicks on the scroll bar (in its trough, on its down arrow) scroll the list while the bar
// repaints itself at once; the window still shows the header and footer over the lines.
TEST_F(SmartListPaintTest, ClicksOnTheScrollBarLeaveTheHeaderAndFooterShown)
{
    FillGrid(300);
    QScrollBar* bar = verticalBar();
    bar->setValue(0);  // adding left the list at its last line
    OnScreen();
    const QPoint trough(bar->width() / 2, bar->height() - bar->width() - 2);
    const QPoint downArrow(bar->width() / 2, bar->height() - bar->width() / 2);
    for (const QPoint& at : {trough, trough, downArrow, trough}) {
        const int before = bar->value();
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        ASSERT_GT(bar->value(), before) << "the click did not scroll";
        EXPECT_EQ(OnScreen(), FreshGrab()) << "value " << bar->value();
    }
    SaveScreenshot(window, QStringLiteral("smartlist_clicked"));
}

TEST_F(SmartListPaintTest, AColumnNarrowerThanItsMarginsDrawsNothing)
{
    box->SetColumns(3);
    box->SetColWidth(0, 2000);
    box->SetColWidth(1, 60);
    box->SetColWidth(2, 2000);
    box->AddItem(QStringLiteral("WWWWWWWW\tBBBBBBBBBBBB\t"));
    ASSERT_EQ(box->ColData(0, 1), QStringLiteral("BBBBBBBBBBBB"));
    const QImage image = list()->Image();
    // Column 0's W's are drawn; right of column 1's separator the line stays blank (only the
    // separator lines at the column starts are dark).
    const int top = box->LineTop(0) / 15;
    const int bottom = (box->LineTop(0) + box->LineHeight(0)) / 15;
    auto darkIn = [&](int fromX, int toX) {
        int dark = 0;
        for (int x = fromX; x < toX && x < image.width(); ++x)
            for (int y = top + 1; y < bottom - 1; ++y)
                dark += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(darkIn(2, 2000 / 15 - 2), 20);
    EXPECT_EQ(darkIn(2060 / 15 + 2, 4060 / 15 - 2), 0);
}

// Lines are laid out as they are added but drawn only when the frame shows them: 600 lines leave
// the canvas with the drawing of one page, every line's place and cells are known at once, and a
// line drawn when scrolled to looks as one drawn when added.
TEST_F(SmartListPaintTest, LinesAreDrawnWhenShownAndLookAsIfDrawnWhenAdded)
{
    const auto fill = [](SmartListBox* list, int from, int to) {
        list->SetColumns(3);
        list->SetColWidth(0, 1500);
        list->SetColWidth(1, 1200);
        list->SetColWidth(2, 1200);
        list->SetColAlignmentHoriz(2, 1);
        list->SetColFooter(2, QStringLiteral("&SUM"));
        list->SetFooters(true);
        for (int i = from; i < to; ++i)
            list->AddItem(QStringLiteral("<B>line</B> %1\tkind %2\t%3").arg(i, 4, 10, QLatin1Char('0')).arg(i % 7).arg(i));
    };
    fill(box, 0, 600);
    QApplication::processEvents();
    EXPECT_LT(list()->RecordCount(), 1000u);
    EXPECT_EQ(box->LineTop(599), 599 * box->LineHeight(0));
    EXPECT_EQ(box->ColData(599, 0), QStringLiteral("<B>line</B> 0599"));
    EXPECT_EQ(box->ColData(599, 2), QStringLiteral("599"));
    EXPECT_EQ(box->FooterText(2), QStringLiteral("179,700"));

    // The last page, scrolled to with the keyboard, beside a list that holds only those lines.
    auto* bar = box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    ASSERT_FALSE(bar->isHidden());
    QTest::keyClick(bar, Qt::Key_Home);
    QTest::keyClick(bar, Qt::Key_End);
    const int first = box->TopIndex() + 1;
    ASSERT_GT(first, 550);
    auto* other = new SmartListBox(window);
    other->setGeometry(box->geometry());
    other->show();
    fill(other, first, 600);
    const QImage scrolled = box->grab().toImage();
    const QImage direct = other->grab().toImage();
    auto* canvas = list();
    auto* otherCanvas = other->findChild<PictureSurface*>(QStringLiteral("ListPicture"));
    for (int k = 0; k < 600 - first - 1; ++k) {
        const int y = canvas->mapTo(box, QPoint(0, box->LineTop(first + k) / 15) - canvas->ViewOrigin()).y();
        const int otherY = otherCanvas->mapTo(other, QPoint(0, other->LineTop(k) / 15)).y();
        const QRect band(0, y, 270, box->LineHeight(0) / 15);
        ASSERT_EQ(scrolled.copy(band), direct.copy(band.translated(0, otherY - y))) << "line " << first + k;
    }
    EXPECT_LT(list()->RecordCount(), 2000u);  // and the page scrolled to
}

// A line below the frame is not drawn when added, yet its picture references fail as drawing
// them would.
TEST_F(SmartListPaintTest, PictureErrorsOfALineNotShownAreRaisedByAddItem)
{
    box->ColWidth(0);
    for (int i = 0; i < 40; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    const struct
    {
        const char* text;
        int error;
    } cases[] = {
        {"<P>\"red\"</P> no pictures yet", 19},
        {"unclosed <P>logo", 15},
        {"<P>\"blue\"</P> no such key", 16},
        {"<P>\"red\"</P> fine", 0},
    };
    for (const auto& c : cases) {
        if (c.error != 19 && box->ImagesCount() == 0)
            box->AddImage(QStringLiteral("red"), Square(Qt::red), Square(Qt::darkRed));
        Err::Clear();
        box->AddItem(QString::fromLatin1(c.text));
        EXPECT_EQ(Err::Number(), c.error) << c.text;
    }
}

// A line whose markup fails keeps its band: the lines after it are placed below it and clicks
// find them where they are drawn.
TEST_F(SmartListPaintTest, ALineWhoseMarkupFailsKeepsItsBand)
{
    const struct
    {
        const char* text;
        int error;
        bool images;
    } cases[] = {
        {"<P>\"red\"</P> no pictures yet", 19, false},
        {"unclosed <P>logo", 15, true},
        {"<P>\"blue\"</P> no such key", 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        box->Clear();
        box->ColWidth(0);
        if (c.images && box->ImagesCount() == 0)
            box->AddImage(QStringLiteral("red"), Square(Qt::red), Square(Qt::darkRed));
        box->AddItem(QStringLiteral("before"));
        Err::Clear();
        box->AddItem(QString::fromLatin1(c.text));
        EXPECT_EQ(Err::Number(), c.error);
        Err::Clear();
        box->AddItem(QStringLiteral("after"));
        ASSERT_EQ(box->ListCount(), 3);
        EXPECT_GT(box->LineHeight(1), 0);
        EXPECT_GE(box->LineTop(1), box->LineTop(0) + box->LineHeight(0));
        EXPECT_GE(box->LineTop(2), box->LineTop(1) + box->LineHeight(1));
        UserInput::ClickAt(list(), QPoint(40, (box->LineTop(2) + box->LineHeight(2) / 2) / 15));
        EXPECT_EQ(box->ListIndex(), 2);
        EXPECT_TRUE(box->Selected(2));
    }
    SaveScreenshot(window, QStringLiteral("smartlist-failed-markup"));
}

namespace {

// The text drawn in the font in black on a ground colour by a widget of its own: at once by QPainter::drawText (one
// character as a user sees it), or a UTF-16 unit at a time at whole-pixel advances as the list
// draws plain ASCII.
class DrawnText : public QWidget
{
public:
    DrawnText(QWidget* parent, const QString& text, const QFont& font, bool atOnce, QColor ground = Qt::white,
              bool clipped = true)
        : QWidget(parent), m_text(text), m_font(font), m_atOnce(atOnce), m_ground(ground), m_clipped(clipped)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_ground);
        painter.setFont(m_font);
        painter.setPen(Qt::black);
        // A cell shows its text up to the whole-pixel advance the list measures, no further; a
        // header or footer title is not cut there.
        const QFontMetricsF metrics(m_font);
        int advance = 0;
        for (const QChar c : m_text)
            advance += static_cast<int>(std::ceil(metrics.horizontalAdvance(c)));
        if (m_atOnce)
            advance = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text)));
        // Text is shown within its line, the font's height from the top of its ascent: what a
        // fallback font draws deeper is cut off there as in the list.
        const int top = 30 - static_cast<int>(std::lround(metrics.ascent()));
        painter.setClipRect(0, top, m_clipped ? 10 + advance : width(), static_cast<int>(std::ceil(metrics.height())));
        if (m_atOnce) {
            painter.drawText(QPointF(10, 30), m_text);
            return;
        }
        double x = 10;
        for (const QChar c : m_text) {
            painter.drawText(QPointF(x, 30), QString(c));
            x += std::ceil(metrics.horizontalAdvance(c));
        }
    }

private:
    QString m_text;
    QFont m_font;
    bool m_atOnce;
    QColor m_ground;
    bool m_clipped;
};

}  // namespace

// Emoji and combining marks are printed whole in cells, headers and footers, and right-to-left,
// joined and soft-hyphenated text as the toolkit's text layout draws it, as drawing the string at
// once prints them; plain ASCII is printed as before.
TEST_F(SmartListPaintTest, CellsHeadersAndFootersPrintWholeCharacters)
{
    const struct
    {
        const char* name;
        QString text;
        bool atOnce;
    } cases[] = {
        {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80"), true},
        {"combining acute", QStringLiteral("e\u0301"), true},
        {"emoji with skin tone", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), true},
        {"ASCII", QStringLiteral("Sender 17"), false},
        // Right-to-left letters in their order, Arabic letters joined, a soft hyphen not shown:
        // as the text layout draws a string.
        {"Hebrew", QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12"), true},
        {"Arabic", QStringLiteral("\u0645\u0631\u062D\u0628\u0627"), true},
        {"soft hyphen", QStringLiteral("co\u00ADoperate"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->Clear();
        box->SetBackColor(0x00FFFFFFu);
        box->SetColumns(2);
        box->SetColWidth(0, 1800);
        box->SetColWidth(1, 1800);
        box->SetColHeader(0, c.text);
        box->SetColFooter(0, c.text);
        box->SetHeaders(true);
        box->SetFooters(true);
        box->AddItem(c.text + QStringLiteral("\tx"));
        window->resize(320, 280);
        // Column 0 of a strip or of the first line, inside the strips' 3D edges.
        const auto inColumn0 = [&](PictureSurface* strip, int top, int height, int edge) {
            const QPoint at = strip->mapTo(window, QPoint(0, top));
            return QRect(at.x() + edge, at.y() + edge, 1800 / 15 - 6, height - 2 * edge - 1);
        };
        const QRect cell = inColumn0(list(), box->LineTop(0) / 15, box->LineHeight(0) / 15, 1);
        const QRect title = inColumn0(header(), 0, header()->height(), 2);
        const QRect foot = inColumn0(footer(), 0, footer()->height(), 2);
        const QColor stripGround = Ground(window->grab().toImage().convertToFormat(QImage::Format_RGB32), title);
        DrawnText onWhite(window, c.text, list()->SurfaceFont(), c.atOnce);
        onWhite.setGeometry(10, 220, 140, 50);
        DrawnText onStrip(window, c.text, header()->SurfaceFont(), c.atOnce, stripGround, false);
        onStrip.setGeometry(160, 220, 140, 50);
        onWhite.show();
        onStrip.show();
        const QImage shown = FreshGrab();
        const QImage expected = Ink(shown, onWhite.geometry());
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(Ink(shown, cell), expected);
        EXPECT_EQ(Ink(shown, title), Ink(shown, onStrip.geometry()));
        EXPECT_EQ(Ink(shown, foot), Ink(shown, onStrip.geometry()));
        SaveScreenshot(window, QStringLiteral("smartlist-clusters-%1").arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))));
    }
}

// A text too long for its column shows the same part of itself in any column: its start, as the
// first column shows it, whichever way its letters run.
TEST_F(SmartListPaintTest, ACellCutByItsColumnShowsTheSamePartInEveryColumn)
{
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        {"latin", QStringLiteral("The quick brown fox jumps over the lazy dog once more")},
        {"hebrew", QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4 \u05D8\u05E7\u05E1\u05D8 "
                                  "\u05D0\u05E8\u05D5\u05DA \u05DE\u05D0\u05D5\u05D3 \u05E9\u05E0\u05D7\u05EA\u05DA "
                                  "\u05D1\u05E2\u05DE\u05D5\u05D3\u05D4 \u05D4\u05E9\u05E0\u05D9\u05D9\u05D4")},
        {"arabic", QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0647\u0630\u0627 "
                                  "\u0646\u0635 \u0637\u0648\u064A\u0644 \u062C\u062F\u0627 \u064A\u0642\u0637\u0639\u0647 "
                                  "\u0627\u0644\u0639\u0645\u0648\u062F")},
        {"mixed", QStringLiteral("Invoice \u05D7\u05E9\u05D1\u05D5\u05E0\u05D9\u05EA 4471 from \u0627\u0644\u062D\u0633\u0627\u0628\u0627\u062A "
                                 "accounts \u05DE\u05D7\u05DC\u05E7\u05D4 payable")},
    };
    window->resize(500, 220);
    box->setGeometry(10, 10, 480, 200);
    box->SetBackColor(0x00FFFFFFu);
    box->SetColSeparatorWidth(0);  // every column keeps the same room for its text
    box->SetColumns(3);
    for (int c = 0; c < 3; ++c)
        box->SetColWidth(c, 2250);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->Clear();
        // Line k holds the text in column k.
        box->AddItem(c.text + QStringLiteral("\t\t"));
        box->AddItem(QStringLiteral("\t") + c.text + QStringLiteral("\t"));
        box->AddItem(QStringLiteral("\t\t") + c.text);
        const QImage shown = FreshGrab();
        const auto cell = [&](int k) {
            const QPoint at = list()->mapTo(window, QPoint(box->ColStart(k) / 15, box->LineTop(k) / 15) - list()->ViewOrigin());
            return Ink(shown, QRect(at, QSize(box->ColWidth(k) / 15, box->LineHeight(k) / 15)));
        };
        const QImage first = cell(0);
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(cell(1), first);
        EXPECT_EQ(cell(2), first);
        SaveScreenshot(window, QStringLiteral("smartlist-cut-cells-%1").arg(QString::fromLatin1(c.name)));
    }
}
