/*
 * Builds the smart list control from child surfaces, scroll bars and helper objects, reports its
 * errors, and holds its column properties. A typical setter traces the call, works inside Guarded,
 * checks its arguments, stores the value and notifies the host. Column counts and widths also
 * decide the column starts, which must be worked out again before the list is laid out. Errors
 * that go through zReportError throw in user mode but show a message and return in design mode, so
 * code after a failed check has to leave by itself.
 */
#include "smartlist/SmartListBox.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "platform/win/modTwips.h"
#include "smartlist/SlbInput.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SlbPainter.h"
#include "smartlist/SlbText.h"
#include "smartlist/SlbTrace.h"
#include "smartlist/SlbVerticalBar.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

namespace {

// The parent deletes the surface along with itself, as Qt does for child widgets. The scale is
// twips, so pixel positions have to go through FromPixels before they are drawn.
PictureSurface* NewSurface(QWidget* parent, const char* name)
{
    auto* surface = new PictureSurface(parent);
    surface->setObjectName(QString::fromLatin1(name));
    surface->SetScaleMode(PictureSurface::vbTwips);
    // Cell texts, titles and footers are drawn as the platform's controls draw text.
    surface->SetTextLayout(true);
    return surface;
}

// A small sort arrow, pointing up or down.
void DrawArrow(PictureSurface* box, bool up)
{
    const int w = box->width();
    const int h = box->height();
    for (int row = 0; row < h; ++row) {
        // The row's distance from the tip, which is the first row of an up arrow and the last row
        // of a down arrow.
        const int spread = up ? row : h - 1 - row;
        // For an up arrow 9 wide and 7 high, row 0 gives 0, a dot at x 4; row 3 gives 3 * 9 / 12 =
        // 2, a line from 2 to 6; row 6 gives 4, a line from 0 to 8. The inner max keeps a surface
        // one pixel high from dividing by zero.
        const int half = std::min(spread * w / (2 * std::max(1, h - 1)), w / 2);
        box->Line(box->FromPixels(w / 2 - half), box->FromPixels(row), box->FromPixels(w / 2 + half),
                  box->FromPixels(row), Win::OleColor(0x80000010u), true, true);
    }
}

}  // namespace

// The order of the steps matters: surfaces come before the sizes measured on them, and the scroll
// bars get their ranges before their signals are connected, so that setting them up runs no scroll
// handler.
SmartListBox::SmartListBox(QWidget* parent) : ActiveXControl(parent)
{
    setObjectName(QStringLiteral("SmartListBox"));
    // Both helpers are made before the child widgets, so their constructors have no surface to
    // work with yet.
    m_layout = std::make_unique<Layout>(*this);
    m_painter = std::make_unique<Painter>(*this);
    m_tppX = ScreenTwipsPerPixelX();
    m_tppY = ScreenTwipsPerPixelY();
    // These sizes are whole pixels expressed in twips. At 15 twips to the pixel the separator is
    // 15 wide, the left margin 30 and the line padding 45.
    m_colSeparatorWidth = static_cast<int16_t>(m_tppX);
    m_leftMargin = 2 * m_tppX;
    m_linePadding = 3 * m_tppY;
    m_textStartX = m_leftMargin;
    // The highlight background is kept twice, as the raw system value and as the converted colour;
    // a change to one has to be made to the other.
    m_painter->m_highlightBackRef = Win::GetSysColor(13);
    m_painter->m_highlightBackColour = Win::ColorFromRef(Win::GetSysColor(13));
    m_painter->m_highlightForeColour = Win::ColorFromRef(Win::GetSysColor(14));

    // List, header and footer are children of the frame, and the arrows are children of the
    // header, so hiding or moving a parent takes its children along.
    m_pictureFrame = NewSurface(this, "PictureFrame");
    m_listPicture = NewSurface(m_pictureFrame, "ListPicture");
    m_canvas = new Slb::CanvasPlace(m_listPicture, this);
    m_input = std::make_unique<Input>(*this);
    // The callback uses m_input, which is why the input helper is made just before it is
    // registered.
    m_canvas->OnViewMoved([this] { m_input->PlaceFocusMark(); });
    m_headerTopLine = NewSurface(m_pictureFrame, "HeaderTopLine");
    m_headerPicture = NewSurface(m_pictureFrame, "HeaderPicture");
    m_footerPicture = NewSurface(m_pictureFrame, "FooterPicture");
    m_upArrow = NewSurface(m_headerPicture, "UpArrow");
    m_downArrow = NewSurface(m_headerPicture, "DownArrow");
    m_workareaFrame = new QFrame(this);
    m_workareaFrame->setObjectName(QStringLiteral("WorkareaFrame"));
    m_workArea = NewSurface(m_workareaFrame, "WorkArea");
    m_divider = new QWidget(m_pictureFrame);
    m_divider->setObjectName(QStringLiteral("DividerLine"));
    // Without this a plain child widget does not paint its own background, and the blue set in the
    // palette below would not show.
    m_divider->setAutoFillBackground(true);
    QPalette blue = m_divider->palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    m_divider->setPalette(blue);
    // The line lies over other surfaces in the frame; mouse events pass through it to what is
    // underneath.
    m_divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_divider->hide();
    m_vScroll = new Slb::VerticalBar(this);
    m_vScroll->setObjectName(QStringLiteral("ListVScrollBar"));
    m_hScroll = new QScrollBar(Qt::Horizontal, this);
    m_hScroll->setObjectName(QStringLiteral("ListHScrollBar"));
    m_initialDisplayTimer = new QTimer(this);
    m_initialDisplayTimer->setObjectName(QStringLiteral("InitialDisplayTimer"));

    m_workareaFrame->hide();
    m_workareaFrame->resize(160, 40);
    m_workArea->setGeometry(4, 4, 150, 30);
    zCreateDebugPanels();
    zPlaceDebugPanels();
    m_headerPicture->hide();
    m_headerTopLine->hide();
    m_footerPicture->hide();
    for (PictureSurface* arrow : {m_upArrow, m_downArrow}) {
        // The size is set before drawing because DrawArrow reads the width and height to work out
        // its rows.
        arrow->resize(9, 7);
        arrow->SetBackColor(Win::OleColor(0x8000000Fu));
        DrawArrow(arrow, arrow == m_upArrow);
        arrow->hide();
        arrow->installEventFilter(this);
    }
    m_pictureFrame->SetBackColor(Win::OleColor(m_backColor));
    m_listPicture->SetBackColor(Win::OleColor(m_backColor));
    m_listPicture->setFocusPolicy(Qt::StrongFocus);
    // With tracking on, move events arrive even while no button is held down.
    m_listPicture->setMouseTracking(true);
    m_headerPicture->setMouseTracking(true);
    // Events of these widgets reach the control's eventFilter before the widgets handle them. The
    // horizontal scroll bar is not among them.
    for (QWidget* watched : std::initializer_list<QWidget*>{m_listPicture, m_headerPicture, m_footerPicture,
                                                            m_headerTopLine, m_pictureFrame, m_vScroll})
        watched->installEventFilter(this);

    // The font comes first: the line height is measured with it, and the check box size follows
    // from the line height.
    m_listPicture->SetSurfaceFont(DefaultFont());
    m_currentLineHeight = static_cast<int>(m_listPicture->TextHeight(QStringLiteral("A")));
    m_defaultLineHeight = m_currentLineHeight;
    m_layout->m_headerFooterHeight = zGetHeaderFooterHeight(m_headerPicture);
    // The box is half a line high. A line height of 210 gives 105, and with a left margin of 30
    // its right edge lies at 135.
    m_checkBoxSize = RoundEven(m_currentLineHeight / 2.0);
    m_checkBoxRight = m_leftMargin + m_checkBoxSize;

    m_vScroll->hide();
    m_vScroll->setSingleStep(1);
    m_vScroll->setPageStep(10);
    m_vScroll->setRange(0, 0);
    m_hScroll->hide();
    m_hScroll->setRange(0, 100);
    m_hScroll->setSingleStep(5);
    m_hScroll->setPageStep(20);
    // VerticalBar::MoveTo sets its value with signals blocked, so a move made through it does not
    // arrive here. Other code can set m_scrollEventsSuppressed to change a bar without running the
    // handlers.
    connect(m_vScroll, &QScrollBar::valueChanged, this, [this] {
        if (!m_scrollEventsSuppressed)
            Guarded([this] { zScrollUpDown(); });
    });
    connect(m_hScroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_scrollEventsSuppressed)
            Guarded([this, value] { zScrollLeftRight(value); });
    });

    // Fires once, no sooner than 300 ms after construction, and needs a running event loop. The
    // check therefore comes after the code that creates the control has returned to that loop.
    m_initialDisplayTimer->setInterval(300);
    m_initialDisplayTimer->setSingleShot(true);
    connect(m_initialDisplayTimer, &QTimer::timeout, this, [this] { Guarded([this] { zCheckIfNeedHorizScrollBar(); }); });
    m_initialDisplayTimer->start();
    resize(240, 160);
}

// Defined here, where the helper headers are included, because a unique_ptr needs the complete
// type to delete its object.
SmartListBox::~SmartListBox() = default;

// ---- Errors ----

void SmartListBox::zRaise(int code, const QString& text)
{
    // The error is recorded in Err before the throw. Control never returns to the caller, which is
    // why Narrow16 can go straight on to its cast after the check.
    Err::Raise(code, text, QString::fromLatin1(kSource));
    throw Abort{};
}

// Returns only in design mode, once the message box is closed. Callers must still return or give
// false afterwards, or they would go on with the bad value. The trace line is written first so
// that it is there in both modes.
void SmartListBox::zReportError(int code, const QString& text)
{
    if (m_debugFlag)
        zTrace(QStringLiteral("Error %1: %2").arg(code).arg(text));
    if (AmbientUserMode())
        zRaise(code, text);
    MsgBox(QStringLiteral("Error %1: %2").arg(code).arg(text), vbCritical, QString::fromLatin1(kSource));
}

// Valid lines run from 0 to Count() - 1, so an empty list refuses every index, 0 included. In user
// mode a bad index throws and false is never returned; in design mode the caller gets false with
// no message box, unlike CheckColumn.
bool SmartListBox::zCheckIndex(int index)
{
    TraceScope trace(this, "zCheckIndex", " ", [&] { return QStringLiteral("Index=%1").arg(index); });
    if (index >= 0 && index <= m_store.Count() - 1) {
        trace.Note([] { return QStringLiteral("True"); });
        return true;
    }
    trace.Note([] { return QStringLiteral("False"); });
    if (AmbientUserMode())
        zReportError(2, QStringLiteral("[SLB] Index out of bounds: %1; ListCount=%2").arg(index).arg(m_store.Count()));
    else if (m_debugFlag)
        zTrace(QStringLiteral("We are in DESIGN MODE; ignoring bad index"));
    return false;
}

// Tests the lower bound only, and calls zRaise directly, so it throws in design mode too.
void SmartListBox::CheckNegativeLine(int line)
{
    if (line < 0)
        zRaise(2, QStringLiteral("[SLB] Index out of bounds: %1").arg(line));
}

// The limit is m_columns, not the size of m_cols: with 3 columns, 0 to 2 pass. An index can
// therefore pass before any column has been allocated, which is why ReadColumn and WriteColumn
// test m_columnsAllocated as well.
bool SmartListBox::CheckColumn(int index)
{
    if (index >= 0 && index <= m_columns - 1)
        return true;
    zReportError(2, QStringLiteral("[SLB] Index out of bounds: %1; max=%2").arg(index).arg(m_columns - 1));
    return false;
}

// Takes 64 bits so that the range test sees the value before anything is cut off: 32767 passes,
// 32768 raises an overflow error instead of wrapping to -32768.
int16_t SmartListBox::Narrow16(int64_t value)
{
    if (value < -32768 || value > 32767)
        zRaise(Err::Overflow, Err::StandardDescription(Err::Overflow));
    return static_cast<int16_t>(value);
}

// ---- Column model ----

void SmartListBox::zAllocateColumnMemory(int& count)
{
    TraceScope trace(this, "zAllocateColumnMemory", " ", [&] { return QStringLiteral("Count=%1").arg(count); });
    // The count is a reference, so the caller sees it raised to 1 as well.
    if (count < 1)
        count = 1;
    // Resizing keeps the settings of the columns that remain, drops those past the new count and
    // gives added ones their defaults. All starts are cleared, so zInitColumnLocations has to run
    // before they are used again.
    m_cols.resize(static_cast<size_t>(count));
    for (Column& column : m_cols)
        column.start = 0;
    m_columnsAllocated = true;
}

// Allocates only the first time; later calls leave the columns alone. It does not work out the
// starts.
void SmartListBox::EnsureColumns()
{
    if (m_columns < 1)
        m_columns = 1;
    if (!m_columnsAllocated) {
        // A separate int is needed because m_columns is 16 bits wide and cannot bind to the int
        // reference.
        int count = m_columns;
        zAllocateColumnMemory(count);
    }
}

void SmartListBox::zInitColumnLocations()
{
    TraceScope trace(this, "zInitColumnLocations", "");
    if (m_cols.empty())
        return;
    m_cols[0].start = 0;
    // Each start is the sum of the widths before it: widths of 500, 700 and 300 give starts of 0,
    // 500 and 1200. Separator widths are not added here.
    for (size_t i = 1; i < m_cols.size() && i < static_cast<size_t>(m_columns); ++i)
        m_cols[i].start = m_cols[i - 1].start + m_cols[i - 1].width;
    trace.Result([this] {
        QString starts = QStringLiteral("Starts=");
        for (size_t i = 0; i < m_cols.size() && i < static_cast<size_t>(m_columns); ++i)
            starts += (i ? QStringLiteral(",") : QString()) + QString::number(m_cols[i].start);
        return starts;
    });
}

// Shared by the column getters; the member pointer picks the field and describe turns it into
// trace text. With allocate false, a read before the columns exist raises a subscript error
// instead of creating them. In design mode a bad index gives the empty value of T, so 0 or an
// empty string.
template <typename T>
T SmartListBox::ReadColumn(const char* name, int index, T Column::*field, bool allocate, QString (*describe)(T))
{
    T value{};
    TraceScope trace(this, name, " (Get) ", [&] { return QStringLiteral("col=%1").arg(index); });
    Guarded([&] {
        if (allocate)
            EnsureColumns();
        if (!CheckColumn(index))
            return;
        if (!m_columnsAllocated)
            zRaise(Err::SubscriptOutOfRange, Err::StandardDescription(Err::SubscriptOutOfRange));
        value = m_cols[static_cast<size_t>(index)].*field;
    });
    trace.Note([&] { return describe(value); });
    return value;
}

// Never allocates: a write before the columns exist raises a subscript error. It can throw, so
// callers run it inside Guarded. In design mode a bad index changes nothing and sends no
// notification.
template <typename T>
void SmartListBox::WriteColumn(int index, T Column::*field, T value, const char* property)
{
    if (!CheckColumn(index))
        return;
    if (!m_columnsAllocated)
        zRaise(Err::SubscriptOutOfRange, Err::StandardDescription(Err::SubscriptOutOfRange));
    m_cols[static_cast<size_t>(index)].*field = value;
    NotifyPropertyChanged(QString::fromLatin1(property));
}

// Not const, because the first read may raise the count to 1 and allocate the columns.
int SmartListBox::Columns()
{
    TraceScope trace(this, "Columns", " (Get) ");
    EnsureColumns();
    trace.Note([&] { return QString::number(m_columns); });
    return m_columns;
}

void SmartListBox::SetColumns(int count)
{
    TraceScope trace(this, "Columns", " (Let) ", [&] { return QString::number(count); });
    Guarded([&] {
        // Narrowed before anything changes, so 40000 raises an overflow and 0 is refused with
        // error 9, both leaving the old columns as they were.
        int wanted = Narrow16(count);
        if (wanted < 1) {
            zReportError(9, QStringLiteral("[SLB] Invalid number of columns: %1").arg(count));
            return;
        }
        // Allocation clears the starts, and the starts are computed up to m_columns, so the new
        // count is stored in between. The layout comes after both.
        zAllocateColumnMemory(wanted);
        m_columns = static_cast<int16_t>(wanted);
        zForgetTotals();
        zInitColumnLocations();
        zResizeListBox();
        NotifyPropertyChanged(QStringLiteral("Columns"));
    });
}

// A lone column with no width takes the width of the frame, capped at 32767 to fit its 16 bits.
// The result is stored, so once it is not 0 a later change of the frame no longer alters it.
void SmartListBox::zDefaultSingleColumnWidth()
{
    EnsureColumns();
    Column& column = m_cols[0];
    if (m_columns < 2 && column.width == 0)
        column.width = static_cast<int16_t>(std::min(32767, WidthOf(m_pictureFrame)));
}

// Reading column 0 can store a default width, so this getter may change the control. width is
// declared before trace because the lambda refers to it and it has to outlive the trace object.
int SmartListBox::ColWidth(int index)
{
    int width = 0;
    TraceScope trace(this, "ColWidth", " (Get) ", [&] { return QStringLiteral("col=%1").arg(index); });
    trace.Result([&] { return QString::number(width); });
    Guarded([&] {
        EnsureColumns();
        if (!CheckColumn(index))
            return;
        if (index == 0)
            zDefaultSingleColumnWidth();
        width = m_cols[static_cast<size_t>(index)].width;
    });
    return width;
}

void SmartListBox::SetColWidth(int index, int width)
{
    TraceScope trace(this, "ColWidth", " (Let) ", [&] { return QStringLiteral("col=%1; Width=%2").arg(index).arg(width); });
    Guarded([&] {
        const int16_t narrow = Narrow16(width);
        WriteColumn<int16_t>(index, &Column::width, narrow, "ColWidth");
        // A new width shifts the start of each later column, so the starts are renewed before the
        // layout is.
        zInitColumnLocations();
        zResizeListBox();
    });
}

int SmartListBox::ColAlignmentHoriz(int index)
{
    return ReadColumn<int32_t>("ColAlignmentHoriz", index, &Column::alignHoriz, true, Slb::DescribeHorizAlignment);
}

// Does not allocate, unlike the horizontal getter: reading this before the columns exist raises a
// subscript error.
int SmartListBox::ColAlignmentVert(int index)
{
    return ReadColumn<int32_t>("ColAlignmentVert", index, &Column::alignVert, false, Slb::DescribeVertAlignment);
}

void SmartListBox::SetColAlignmentHoriz(int index, int alignment)
{
    TraceScope trace(this, "ColAlignmentHoriz", " (Let) ",
                     [&] { return QStringLiteral("col=%1; ").arg(index) + Slb::DescribeHorizAlignment(alignment); });
    Guarded([&] {
        // Checked ahead of Narrow16 so that a bad column is reported before a bad alignment;
        // WriteColumn checks the index again.
        if (!CheckColumn(index))
            return;
        const int16_t narrow = Narrow16(alignment);
        // Values other than 1 and 2 are stored as 0. An alignment of 3 is traced as 3 with
        // question marks but read back as 0.
        WriteColumn<int32_t>(index, &Column::alignHoriz, narrow == 1 || narrow == 2 ? narrow : 0, "ColAlignmentHoriz");
    });
}

void SmartListBox::SetColAlignmentVert(int index, int alignment)
{
    TraceScope trace(this, "ColAlignmentVert", " (Let) ",
                     [&] { return QStringLiteral("col=%1; ").arg(index) + Slb::DescribeVertAlignment(alignment); });
    Guarded([&] {
        if (!CheckColumn(index))
            return;
        const int16_t narrow = Narrow16(alignment);
        WriteColumn<int32_t>(index, &Column::alignVert, narrow == 1 || narrow == 2 ? narrow : 0, "ColAlignmentVert");
    });
}

int SmartListBox::Alignment() const { return TracedGet("Alignment", static_cast<int>(m_alignment)); }

void SmartListBox::SetAlignment(int alignment)
{
    TraceScope trace(this, "Alignment", " (Let) ", [&] { return Slb::DescribeHorizAlignment(alignment); });
    Guarded([&] {
        const int16_t narrow = Narrow16(alignment);
        // The same folding as for a single column: 1 and 2 are kept, and 5 or -1 becomes 0.
        m_alignment = narrow == 1 || narrow == 2 ? narrow : 0;
        NotifyPropertyChanged(QStringLiteral("Alignment"));
    });
}

namespace {
// Returns its argument unchanged; ReadColumn needs a describing function for text fields too.
QString Text(QString text) { return text; }
}  // namespace

uint SmartListBox::ColBackColor(int index)
{
    return ReadColumn<uint32_t>("ColBackColor", index, &Column::backColor, true, Slb::DescribeColour);
}

uint SmartListBox::ColHiliteBackColor(int index)
{
    return ReadColumn<uint32_t>("ColHiliteBackColor", index, &Column::hiliteBackColor, true, Slb::DescribeColour);
}

uint SmartListBox::ColForeColor(int index)
{
    return ReadColumn<uint32_t>("ColForeColor", index, &Column::foreColor, true, Slb::DescribeColour);
}

uint SmartListBox::ColHiliteForeColor(int index)
{
    return ReadColumn<uint32_t>("ColHiliteForeColor", index, &Column::hiliteForeColor, true, Slb::DescribeColour);
}

QString SmartListBox::ColHeader(int index) { return ReadColumn<QString>("ColHeader", index, &Column::header, true, Text); }
QString SmartListBox::ColFooter(int index) { return ReadColumn<QString>("ColFooter", index, &Column::footer, true, Text); }

// The property name serves both the trace and the notification. Setting column 1 to 0000FF is
// traced as col=1; Colour=HFF (Red).
void SmartListBox::WriteColumnColour(int index, uint32_t Column::*field, uint colour, const char* property)
{
    TraceScope trace(this, property, " (Let) ",
                     [&] { return QStringLiteral("col=%1; Colour=H").arg(index) + Slb::DescribeColour(colour); });
    Guarded([&] { WriteColumn<uint32_t>(index, field, colour, property); });
}

void SmartListBox::SetColBackColor(int index, uint colour) { WriteColumnColour(index, &Column::backColor, colour, "ColBackColor"); }

void SmartListBox::SetColHiliteBackColor(int index, uint colour)
{
    WriteColumnColour(index, &Column::hiliteBackColor, colour, "ColHiliteBackColor");
}

void SmartListBox::SetColForeColor(int index, uint colour) { WriteColumnColour(index, &Column::foreColor, colour, "ColForeColor"); }

void SmartListBox::SetColHiliteForeColor(int index, uint colour)
{
    WriteColumnColour(index, &Column::hiliteForeColor, colour, "ColHiliteForeColor");
}

void SmartListBox::SetColHeader(int index, const QString& text)
{
    TraceScope trace(this, "ColHeader", " (Let) ", [&] { return QStringLiteral("col=%1; ").arg(index) + text; });
    Guarded([&] {
        EnsureColumns();
        if (!CheckColumn(index))
            return;
        // zPrintOneTitle is handed only the surface and the text, so the column is set in the
        // painter before the call.
        m_painter->m_currentColumn = index;
        m_cols[static_cast<size_t>(index)].header = text;
        zPrintOneTitle(m_headerPicture, text);
        NotifyPropertyChanged(QStringLiteral("ColHeader"));
    });
}

void SmartListBox::SetColFooter(int index, const QString& text)
{
    TraceScope trace(this, "ColFooter", " (Let) ", [&] { return QStringLiteral("col=%1; ").arg(index) + text; });
    Guarded([&] {
        EnsureColumns();
        if (!CheckColumn(index))
            return;
        m_painter->m_currentColumn = index;
        m_cols[static_cast<size_t>(index)].footer = text;
        // The footer has two copies, and setting it overwrites both; the header has just one.
        m_cols[static_cast<size_t>(index)].footerShown = text;
        zPrintOneTitle(m_footerPicture, text);
        NotifyPropertyChanged(QStringLiteral("ColFooter"));
    });
}

// Only the line is checked here; the column goes on to zGetColumnData as given. In design mode a
// bad line gives an empty text.
QString SmartListBox::ColData(int line, int column)
{
    QString data;
    TraceScope trace(this, "ColData", " (Get) ", [&] { return QStringLiteral("line=%1; col=%2").arg(line).arg(column); });
    Guarded([&] {
        EnsureColumns();
        if (zCheckIndex(line))
            data = zGetColumnData(line, column);
    });
    trace.Note([&] { return data; });
    return data;
}

QString SmartListBox::ColorCode(const QString& name) const
{
    TraceScope trace(this, "ColorCode", " (Get) ", [&] { return name; });
    const QString code = Slb::ColorCode(name);
    trace.Note([&] { return code; });
    return code;
}

uint SmartListBox::ColSeparatorColor() const { return TracedColourGet("ColSeparatorColor", m_colSeparatorColor); }

void SmartListBox::SetColSeparatorColor(uint colour)
{
    TraceScope trace(this, "ColSeparatorColor", " (Let) ", [&] { return QStringLiteral("Colour=H") + Slb::DescribeColour(colour); });
    m_colSeparatorColor = colour;
    NotifyPropertyChanged(QStringLiteral("ColSeparatorColor"));
}

uint SmartListBox::RowSeparatorColor() const { return TracedColourGet("RowSeparatorColor", m_rowSeparatorColor); }

void SmartListBox::SetRowSeparatorColor(uint colour)
{
    TraceScope trace(this, "RowSeparatorColor", " (Let) ", [&] { return QStringLiteral("Colour=H") + Slb::DescribeColour(colour); });
    m_rowSeparatorColor = colour;
    NotifyPropertyChanged(QStringLiteral("RowSeparatorColor"));
}

int SmartListBox::ColSeparatorWidth() const { return TracedGet("ColSeparatorWidth", static_cast<int>(m_colSeparatorWidth)); }

void SmartListBox::SetColSeparatorWidth(int width)
{
    TraceScope trace(this, "ColSeparatorWidth", " (Let) ", [&] { return QStringLiteral("Width=%1").arg(width); });
    Guarded([&] {
        const int16_t narrow = Narrow16(width);
        // Zero is accepted. A width of -1 gives error 8, while 40000 has already raised an
        // overflow in Narrow16.
        if (narrow < 0) {
            zReportError(8, QStringLiteral("[SLB] Invalid width; ColSeparatorWidth=%1").arg(width));
            return;
        }
        m_colSeparatorWidth = narrow;
        // The list is laid out again with the new width already stored, before the host is
        // notified.
        zResizeListBox();
        NotifyPropertyChanged(QStringLiteral("ColSeparatorWidth"));
    });
}

int SmartListBox::RowSeparatorWidth() const { return TracedGet("RowSeparatorWidth", static_cast<int>(m_rowSeparatorWidth)); }

void SmartListBox::SetRowSeparatorWidth(int width)
{
    TraceScope trace(this, "RowSeparatorWidth", " (Let) ", [&] { return QStringLiteral("Width=%1").arg(width); });
    // Stores the width only: the next repaint shows it.
    Guarded([&] {
        const int16_t narrow = Narrow16(width);
        if (narrow < 0) {
            zReportError(8, QStringLiteral("[SLB] Invalid width; RowSeparatorWidth=%1").arg(width));
            return;
        }
        m_rowSeparatorWidth = narrow;
        NotifyPropertyChanged(QStringLiteral("RowSeparatorWidth"));
    });
}

// The macro has to expand to a string literal, since QStringLiteral builds its text at compile
// time.
QString SmartListBox::Version() const { return TracedGet("Version", QStringLiteral(OST_VERSION_TEXT)); }

bool SmartListBox::AllowDuplicates() const { return TracedGet("AllowDuplicates", m_allowDuplicates); }

void SmartListBox::SetAllowDuplicates(bool allowed)
{
    TraceScope trace(this, "AllowDuplicates", " (Let) ", [&] { return TraceText(allowed); });
    m_allowDuplicates = allowed;
    NotifyPropertyChanged(QStringLiteral("AllowDuplicates"));
}

bool SmartListBox::SelectWhenButtonPressed() const { return TracedGet("SelectWhenButtonPressed", m_selectWhenButtonPressed); }

void SmartListBox::SetSelectWhenButtonPressed(bool wanted)
{
    TraceScope trace(this, "SelectWhenButtonPressed", " (Let) ", [&] { return TraceText(wanted); });
    m_selectWhenButtonPressed = wanted;
}

double SmartListBox::CVal(const QString& text) const
{
    TraceScope trace(this, "CVal", " (method) ", [&] { return text; });
    const double value = Slb::CVal(text);
    // Fifteen digits hide the rounding noise of a double, so 0.1 + 0.2 would be traced as 0.3. The
    // value returned is not rounded.
    trace.Note([&] { return QString::number(value, 'g', 15); });
    return value;
}

// Raises no error and allocates nothing: a column outside the allocated ones gives 0, the same as
// the start of column 0.
int SmartListBox::ColStart(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < m_cols.size() ? m_cols[static_cast<size_t>(column)].start : 0;
}

// A line that does not exist gives -1 rather than an error, so callers have to test for it before
// using the result as a position.
int SmartListBox::LineTop(int line) const
{
    return line >= 0 && line < m_store.Count() ? m_store[line].top : -1;
}

// The surfaces and scroll bars are widgets of their own and receive their own paint events.
void SmartListBox::paintEvent(QPaintEvent*)
{
    // Nothing is drawn on a paint notification; the host only hears of it.
    emit Paint();
}
