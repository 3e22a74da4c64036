#pragma once
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win/ActiveXControl.h"
#include "smartlist/SlbCanvasPlace.h"
#include "smartlist/SlbLineStore.h"
#include "smartlist/SlbText.h"

class PictureSurface;
class QScrollBar;
namespace Slb { class TraceWriter; class VerticalBar; }
class QTimer;

// The smart list box: an owner-drawn list of text lines split into columns at TAB characters, with
// optional check boxes, inline markup (<B>, <I>, <U>, <FONT COLOR="#RRGGBB">, </FONT>, <P>picture</P>),
// picture buttons inside cells, a header strip and a footer strip with one title per column
// (footers may total a column with &SUM, &AVG, &CNT, &MAX, &MIN), column widths the user drags,
// and sorting by a clicked column. Each line is painted once onto a tall canvas (ListPicture);
// scrolling moves the canvas inside the frame. Lengths are twips, colours OLE colours.
//
// Hosts reach every member by name: plain properties are Q_PROPERTYs, indexed ones and methods
// Q_INVOKABLE (a Let is Set + the property's name). Errors: at design time (ambient UserMode false)
// a critical "Smart List Box" box for the errors the control reports; at run time the member ends
// with the current error set (number, source "Smart List Box", "[SLB] " text).
class SmartListBox : public ActiveXControl
{
    Q_OBJECT
    Q_PROPERTY(bool AllowDuplicates READ AllowDuplicates WRITE SetAllowDuplicates)
    Q_PROPERTY(bool SelectWhenButtonPressed READ SelectWhenButtonPressed WRITE SetSelectWhenButtonPressed)
    Q_PROPERTY(bool VscrollVisible READ VscrollVisible WRITE SetVscrollVisible)
    Q_PROPERTY(bool HscrollVisible READ HscrollVisible WRITE SetHscrollVisible)
    Q_PROPERTY(int Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(int ImageWidth READ ImageWidth WRITE SetImageWidth)
    Q_PROPERTY(int ImageHeight READ ImageHeight WRITE SetImageHeight)
    Q_PROPERTY(uint ImageMaskColor READ ImageMaskColor WRITE SetImageMaskColor)
    Q_PROPERTY(int ImagesCount READ ImagesCount)
    Q_PROPERTY(uint ColSeparatorColor READ ColSeparatorColor WRITE SetColSeparatorColor)
    Q_PROPERTY(uint RowSeparatorColor READ RowSeparatorColor WRITE SetRowSeparatorColor)
    Q_PROPERTY(int ColSeparatorWidth READ ColSeparatorWidth WRITE SetColSeparatorWidth)
    Q_PROPERTY(int RowSeparatorWidth READ RowSeparatorWidth WRITE SetRowSeparatorWidth)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(bool FontBold READ FontBold WRITE SetFontBold)
    Q_PROPERTY(bool FontItalic READ FontItalic WRITE SetFontItalic)
    Q_PROPERTY(bool FontUnderline READ FontUnderline WRITE SetFontUnderline)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(QString FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(bool Footers READ Footers WRITE SetFooters)
    Q_PROPERTY(bool Headers READ Headers WRITE SetHeaders)
    Q_PROPERTY(int TopIndex READ TopIndex WRITE SetTopIndex)
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(bool DebugFlag READ DebugFlag WRITE SetDebugFlag)
    Q_PROPERTY(int DebugDelay READ DebugDelay WRITE SetDebugDelay)
    Q_PROPERTY(bool DebugLineListVisible READ DebugLineListVisible WRITE SetDebugLineListVisible)
    Q_PROPERTY(bool DebugPicListVisible READ DebugPicListVisible WRITE SetDebugPicListVisible)
    Q_PROPERTY(bool DebugScrollInfoVisible READ DebugScrollInfoVisible WRITE SetDebugScrollInfoVisible)
    Q_PROPERTY(bool DebugWorkareaVisible READ DebugWorkareaVisible WRITE SetDebugWorkareaVisible)
    Q_PROPERTY(uint BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(uint ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(int MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(int SelCount READ SelCount)
    Q_PROPERTY(int Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(int SortCol READ SortCol WRITE SetSortCol)
    Q_PROPERTY(int ListCount READ ListCount)
    Q_PROPERTY(int ListIndex READ ListIndex WRITE SetListIndex)
    Q_PROPERTY(int NewIndex READ NewIndex)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)

public:
    static constexpr uint32_t kNoColour = 0xFF000000u;

    explicit SmartListBox(QWidget* parent = nullptr);
    ~SmartListBox() override;

    // ---- Control-wide settings ----
    bool AllowDuplicates() const;
    void SetAllowDuplicates(bool allowed);
    bool SelectWhenButtonPressed() const;
    void SetSelectWhenButtonPressed(bool wanted);
    bool VscrollVisible() const;
    void SetVscrollVisible(bool wanted);
    bool HscrollVisible() const;
    void SetHscrollVisible(bool wanted);
    int Alignment() const;
    void SetAlignment(int alignment);
    uint ColSeparatorColor() const;
    void SetColSeparatorColor(uint colour);
    uint RowSeparatorColor() const;
    void SetRowSeparatorColor(uint colour);
    int ColSeparatorWidth() const;
    void SetColSeparatorWidth(int width);
    int RowSeparatorWidth() const;
    void SetRowSeparatorWidth(int width);
    int Columns();
    void SetColumns(int count);
    bool FontBold() const;
    void SetFontBold(bool wanted);
    bool FontItalic() const;
    void SetFontItalic(bool wanted);
    bool FontUnderline() const;
    void SetFontUnderline(bool wanted);
    int FontSize() const;
    void SetFontSize(int size);
    QString FontName() const;
    void SetFontName(const QString& name);
    bool Footers() const;
    void SetFooters(bool wanted);
    bool Headers() const;
    void SetHeaders(bool wanted);
    int TopIndex() const;
    void SetTopIndex(int index);
    QString Version() const;
    bool DebugFlag();
    void SetDebugFlag(bool wanted);
    // The pause after each trace line, in milliseconds (0: none); not saved.
    int DebugDelay() const { return m_debugDelay; }
    void SetDebugDelay(int milliseconds) { m_debugDelay = static_cast<int16_t>(milliseconds); }
    // The developer panels inside the list (line table, picture entries, scroll values, work
    // area); hidden at creation, not saved, not traced.
    bool DebugLineListVisible() const;
    void SetDebugLineListVisible(bool wantVisible);
    bool DebugPicListVisible() const;
    void SetDebugPicListVisible(bool wantVisible);
    bool DebugScrollInfoVisible() const;
    void SetDebugScrollInfoVisible(bool wantVisible);
    bool DebugWorkareaVisible() const;
    void SetDebugWorkareaVisible(bool wantVisible);
    uint BackColor() const;
    void SetBackColor(uint colour);
    uint ForeColor() const;
    void SetForeColor(uint colour);
    int MultiSelect() const;
    void SetMultiSelect(int mode);
    int SelCount() const;
    int Sorted() const;
    void SetSorted(int mode);
    int SortCol() const;
    void SetSortCol(int column);
    int ListCount() const;
    int ListIndex() const;
    void SetListIndex(int index);
    int NewIndex() const;
    int Style() const;
    void SetStyle(int style);

    // ---- Columns ----
    Q_INVOKABLE int ColAlignmentHoriz(int index);
    Q_INVOKABLE void SetColAlignmentHoriz(int index, int alignment);
    Q_INVOKABLE int ColAlignmentVert(int index);
    Q_INVOKABLE void SetColAlignmentVert(int index, int alignment);
    Q_INVOKABLE uint ColBackColor(int index);
    Q_INVOKABLE void SetColBackColor(int index, uint colour);
    Q_INVOKABLE uint ColHiliteBackColor(int index);
    Q_INVOKABLE void SetColHiliteBackColor(int index, uint colour);
    Q_INVOKABLE uint ColForeColor(int index);
    Q_INVOKABLE void SetColForeColor(int index, uint colour);
    Q_INVOKABLE uint ColHiliteForeColor(int index);
    Q_INVOKABLE void SetColHiliteForeColor(int index, uint colour);
    Q_INVOKABLE QString ColHeader(int index);
    Q_INVOKABLE void SetColHeader(int index, const QString& text);
    Q_INVOKABLE QString ColFooter(int index);
    Q_INVOKABLE void SetColFooter(int index, const QString& text);
    Q_INVOKABLE int ColWidth(int index);
    Q_INVOKABLE void SetColWidth(int index, int width);
    Q_INVOKABLE QString ColData(int line, int column);
    Q_INVOKABLE QString ColorCode(const QString& name) const;

    // ---- Lines ----
    Q_INVOKABLE void AddItem(const QString& text, const QVariant& newIndex = {});
    Q_INVOKABLE void Clear();
    Q_INVOKABLE void RemoveItem(int index);
    Q_INVOKABLE QString List(int index);
    Q_INVOKABLE void SetList(int index, const QString& text);
    Q_INVOKABLE int ItemData(int index);
    Q_INVOKABLE void SetItemData(int index, int value);
    Q_INVOKABLE QString TagData(int index);
    Q_INVOKABLE void SetTagData(int index, const QString& text);
    Q_INVOKABLE bool LineEnabled(int index);
    Q_INVOKABLE void SetLineEnabled(int index, bool enabled);
    Q_INVOKABLE uint LineBackColor(int line);
    Q_INVOKABLE void SetLineBackColor(int line, uint colour);
    Q_INVOKABLE uint LineForeColor(int line);
    Q_INVOKABLE void SetLineForeColor(int line, uint colour);
    Q_INVOKABLE int LineHeight(int line);
    Q_INVOKABLE void SetLineHeight(int line, int height);
    Q_INVOKABLE bool Selected(int index);
    Q_INVOKABLE void SetSelected(int index, bool selected);

    // ---- Pictures ----
    Q_INVOKABLE void AddImage(const QString& key, const QPixmap& normalImage, const QPixmap& downImage);
    Q_INVOKABLE void ImagesClear();
    int ImagesCount() const;
    int ImageWidth() const;
    void SetImageWidth(int width);
    int ImageHeight() const;
    void SetImageHeight(int height);
    uint ImageMaskColor() const;
    void SetImageMaskColor(uint colour);

    // ---- Other methods ----
    Q_INVOKABLE double CVal(const QString& text) const;
    Q_INVOKABLE void Refresh();
    Q_INVOKABLE void zClickSort();

    // ---- Container ----
    void InitProperties() override;
    void ReadProperties(const PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) const override;
    // The host's name for this instance.
    void SetDisplayName(const QString& name) { m_displayName = name; }
    QString DisplayName() const { return m_displayName; }

    // ---- Read-outs for hosts' tests and tools (state the Parts name) ----
    int LineTop(int line) const;
    int WindowHeight() const;
    int HeaderFooterHeight() const;
    int ColStart(int column) const;
    int TwipsPerPixelX() const { return m_tppX; }
    int TwipsPerPixelY() const { return m_tppY; }
    int CheckBoxRight() const { return m_checkBoxRight; }
    // The trace file being written; empty until tracing has written its first line.
    QString TraceFilePath() const;
    int TextStartX() const { return m_textStartX; }
    // The text the footer strip shows for a column (its keywords worked out); empty when none.
    QString FooterText(int column) const;
    struct PictureEntry
    {
        int32_t line = -1;
        QString key;
        int16_t index = -1;
        int32_t fromX = 0, fromY = 0, toX = 0, toY = 0;
        int32_t hitLeft = 0, hitTop = 0, hitRight = 0, hitBottom = 0;
        bool visible = false;
        int16_t lostLeft = 0, lostRight = 0, lostBottom = 0;
    };
    const std::vector<PictureEntry>& PictureEntries() const { return m_pictures; }

signals:
    void CellClick(int ColumnNumber, int RowNumber);
    void Changed();
    void Click();
    void ColClick(int ColumnNumber);
    void DblClick();
    void ItemCheck(int Index);
    void KeyDown(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void KeyUp(int KeyCode, int Shift);
    void MouseDown(int Button, int Shift, float x, float y);
    void MouseMove(int Button, int Shift, float x, float y);
    void MouseUp(int Button, int Shift, float x, float y);
    void Paint();
    void PictureClick(int ColumnNumber, int RowNumber, const QString& Key, int Index);
    void PictureMouseDown(const QString& Key, int Index);
    void PictureMouseUp(const QString& Key, int Index);
    void ScrollH();
    void ScrollV();
    void SortDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    using Line = Slb::LineRecord;
    struct Column
    {
        int32_t alignHoriz = 0;
        int32_t alignVert = 0;
        uint32_t backColor = 0x80000005u;
        uint32_t foreColor = kNoColour;
        uint32_t hiliteBackColor = 0x8000000Du;
        uint32_t hiliteForeColor = 0x8000000Eu;
        QString footer;
        QString footerShown;  // what the footer strip last printed for the column
        QString header;
        int16_t width = 0;
        int32_t start = 0;  // the widths before it: past 16 bits in a list of many wide columns
    };
    struct Image
    {
        QString key;
        QPixmap normal;
        QPixmap down;
    };

    // Trace (SmartListBoxTrace.cpp). Callers test m_debugFlag first, so no text is built unless
    // tracing is on.
    void zTrace(const QString& text) const;
    class TraceScope;
    // A property read with its entry and exit lines; the exit line carries the value.
    template <typename T> T TracedGet(const char* name, T value) const;
    uint TracedColourGet(const char* name, uint colour) const;
    // The block of lines that loading (saving = false) or saving writes for the saved settings.
    void zTraceSettings(bool saving, bool allocatedColumns) const;
    void zDescribeControlPosition(const QWidget* ctl);
    QString zFormatPictureEntry(const PictureEntry& entry, int number) const;
    // A small red note at (x, y), cut at the first character that would pass maxX; the surface's
    // font, colour and print position are left as they were.
    void zDebugPrintInPicture(PictureSurface* picture, int x, int y, const QString& text, int maxX);

    // Developer panels (SmartListBoxPanels.cpp). A hidden panel is not filled; showing it fills it
    // from the control's state when something changed meanwhile.
    struct DebugPanels;
    void zCreateDebugPanels();
    void zPlaceDebugPanels();
    void zFitDebugPanels();
    void zShowLineList(int line);
    void zShowAllLines();
    void zShowPictureRow(int number);
    void zShowPictureSeparator();
    void zShowPictureList();
    void zShowScrollInfo();
    void zShowWindowHeight();
    void zClearDebugPanels();

    // A per-line font or colour read with its trace lines: the current line's value, else the list's.
    template <typename T> T TracedLineGet(const char* name, T lineValue, T listValue) const;
    const Line& CurrentLineOr(const Line& fallback) const;

    // Errors (SmartListBox.cpp)
    void zReportError(int code, const QString& text);
    [[noreturn]] void zRaise(int code, const QString& text);
    template <typename F> void Guarded(F&& body);
    bool zCheckIndex(int index);
    bool CheckColumn(int index);
    void CheckNegativeLine(int line);
    int16_t Narrow16(int64_t value);

    // Columns (SmartListBox.cpp)
    void zAllocateColumnMemory(int& count);
    void EnsureColumns();
    // The single column of a one-column list without a width of its own takes the frame's width.
    void zDefaultSingleColumnWidth();
    void zInitColumnLocations();
    template <typename T>
    T ReadColumn(const char* name, int index, T Column::*field, bool allocate, QString (*describe)(T));
    void WriteColumnColour(int index, uint32_t Column::*field, uint colour, const char* property);
    template <typename T> void WriteColumn(int index, T Column::*field, T value, const char* property);

    // Lines (SmartListBoxLines.cpp)
    // The steps of AddItem: the text as it is stored (the list's checks passed), the line it goes
    // into (the current index), its place laid out and its cells checked, and its sorted place
    // (the new index), then the line brought into view.
    QString zAddableText(const QString& text);
    void zTakeLineForAdding(const QVariant& newIndex);
    void zLayOutAddedLine();
    void zPutAddedLineInOrder();
    void zBringAddedLineIntoView();
    void zReallocateMemory(int lines);
    void zStoreData(int line, const QString& text);
    QString zGetColumnData(int line, int column) const;
    void zPutColumnData(int line, int column, const QString& text);
    void RepaintLine(int line, bool highlighted, bool existing, bool direct = false);
    // A line's cells from its text: the plain text in a one-column list, the cells with their
    // markup otherwise; a picture reference that cannot be drawn raises its error here, as drawing
    // the line would.
    void zStoreCells(int line);
    void zCheckCellMarkup(const QString& cell);
    // A line's place as data: its top (below everything laid out), its height, the canvas grown to
    // hold it. The line is drawn later, when its band is shown.
    void zLayoutLine(int line);
    void zGrowCanvas(int bottom);
    // The canvas band the frame shows now (twips of the canvas), and whether a line lies in it.
    std::pair<int, int> ShownBand() const;
    bool LineShown(int line) const;
    // Draws the lines of the shown band that are not drawn yet.
    void zPaintShownLines();
    void zDeselect(int line);
    void zDeselectAll();
    void zToggleSelection(int line);
    void zUnhighlight();

    // Sorting (SmartListBoxSort.cpp)
    void zSort();
    // The line just added at the end put at its sorted place, as sorting the whole list would put
    // it; returns that place.
    int zInsertLastInOrder();
    void SortLines(bool ascending);
    void zShowArrow();

    // Markup and measuring (SmartListBoxMarkup.cpp); a text with its markup is printed by a part of
    // its own.
    class MarkupPrint;
    void zPrintDecode(const QString& text, PictureSurface* box, bool highlighted, bool storePlain, bool disabled,
                      int rightLimit, bool& italicUsed, int& textHeight, bool title);
    void zGetDataWidth(int line, bool highlighted, const QString& text, int rightLimit, int& textHeight,
                       bool title, int& width);
    void zGetTitleSize(const QString& text, int& textHeight, int& width);
    void zSetForeColor(PictureSurface* box, uint32_t colour, bool highlighted);
    void zSetFColour(PictureSurface* box, uint32_t colour);
    void zSetBColour(PictureSurface* box, uint32_t colour);
    void zSetFont(PictureSurface* box, int line);
    bool zPrintDecodePicture(PictureSurface* target, const QString& reference, int lineHeight);
    void zPictureAdjust(int line, PictureEntry& entry, int visStart, int visWidth, int cellX, int cellY);
    const Image* FindImage(const QString& key, int index) const;
    QColor zGetColour(uint32_t colour) const;
    QColor ResolvedFore(uint32_t colour) const;

    // Line painting (SmartListBoxPaint.cpp) and the whole redraw below: a part of its own, which
    // these forward to.
    class Painter;
    std::unique_ptr<Painter> m_painter;
    void zPrintLine(bool highlighted, int line);
    int zGetLineHeight(int line);
    void zPaintLineBackground(int line, bool highlighted, int top, int height, int width);
    void zPaintColumnBackgrounds(bool highlighted, int top, int bottom);
    void zDrawCheckBox(int line, bool ticked);
    void zPrintColumns(const QString& text, bool highlighted, int line);
    // Column separators down the whole box, or (fromY < toY) only between those heights.
    void zDrawSeparators(PictureSurface* box, bool want3D, bool itsHeader, int fromY = 0, int toY = 0);
    // False when the column is narrower than its margins: nothing was drawn into the work area.
    bool zPrintIntoWorkarea(int line, bool isTitle, bool highlighted, const QString& text, int& dataWidth,
                            int& textHeight, int& startX, int& workX, int posY);
    void zGetDataX(int align, int& dataWidth, int maximumWidth, int& startX, int& workX, int minimumX);
    void zGetDataY(int align, int& textHeight, int maximumHeight, int& startY);
    void zCheckWorkareaSize(const QString& text, int line);
    void zClearPictureBox(PictureSurface* box, uint32_t backColour);
    bool zCheckWidth(int startX, int dataWidth);
    void zRedrawSepLines();

    // Whole redraw, strips and footers (SmartListBoxRedraw.cpp)
    void zRedrawWholeList();
    void zPrintHeaders();
    void zPrintFooters();
    // Footer totals change with every line added or removed; they are worked out over all lines
    // once per turn of the event loop (or when the strip paints or is read), not per line.
    void zFootersChanged();
    void zPrintPendingFooters();
    void zPrintOneTitle(PictureSurface* strip, const QString& title);
    void zDrawHeaderFooter(PictureSurface* strip);
    QString zSubstituteKeyword(const QString& footer, int column);
    // The aggregates of a column, counted again over every line when what they were counted
    // over changed; the last line counted in when it was added at the end.
    const Slb::ColumnTotals& zColumnTotals(int column);
    void zCountNextLineInTotals();
    // A line just stored: counted in when it is the next at the end, else the totals are forgotten.
    void zCountAddedLineInTotals(int line);
    void zForgetTotals() { m_totalsLines = -1; }
    void zPrintHorizSeparator();

    // Layout and scrolling (SmartListBoxLayout.cpp): a part of its own, which these forward to.
    class Layout;
    std::unique_ptr<Layout> m_layout;
    void zResizeAll();
    void zResizeListBox();
    void zCalcListBoxWidth();
    int zGetHeaderFooterHeight(PictureSurface* strip);
    void zCheckIfNeedHorizScrollBar();
    void zCheckIfNeedVertScrollBar();
    void zCalcWindowHeight();
    void zEnsureVisible();
    void zSetTopIndex();
    void zScrollUpDown();
    void zScrollLeftRight(int value);
    void SetVerticalValue(int value);
    void SetVerticalMaximum(int maximum);
    void Place(QWidget* widget, int left, int top, int width, int height);
    // The canvas's place is the control's own: while lines are added it is only noted, and the
    // canvas widget is moved or resized once afterwards (or before anything is drawn on it).
    void SyncCanvas() { m_canvas->Sync(); }
    int WidthOf(const QWidget* widget) const;
    int HeightOf(const QWidget* widget) const;
    int LeftOf(const QWidget* widget) const;
    int TopOf(const QWidget* widget) const;

    // Input (SmartListBoxInput.cpp): a part of its own that the event filter hands events to.
    class Input;
    std::unique_ptr<Input> m_input;

    // Saved properties (SmartListBoxProps.cpp)
    const QFont& LineFont(const QString& name, int size, bool bold, bool italic, bool underline) const;
    // The height of a line's font (twips), measured once per font.
    int FontHeight(const QString& name, int size, bool bold, bool italic, bool underline) const;
    QFont DefaultFont() const;

    // Constituents
    PictureSurface* m_pictureFrame;
    PictureSurface* m_headerTopLine;
    PictureSurface* m_headerPicture;
    PictureSurface* m_footerPicture;
    PictureSurface* m_listPicture;
    QWidget* m_workareaFrame;
    PictureSurface* m_workArea;
    PictureSurface* m_upArrow;
    PictureSurface* m_downArrow;
    QWidget* m_divider;
    Slb::VerticalBar* m_vScroll;
    QScrollBar* m_hScroll;
    QTimer* m_initialDisplayTimer;
    DebugPanels* m_panels = nullptr;  // a child object of the control

    // Settings
    QString m_displayName;
    bool m_debugFlag = false;
    int16_t m_debugDelay = 0;
    mutable std::unique_ptr<Slb::TraceWriter> m_trace;  // made on the first trace text
    bool m_allowDuplicates = true;
    bool m_selectWhenButtonPressed = false;
    uint32_t m_backColor = 0x80000005u;
    uint32_t m_foreColor = 0x80000008u;
    QString m_fontName = QStringLiteral("Arial");
    int16_t m_fontSize = 10;
    bool m_fontBold = false;
    bool m_fontItalic = false;
    bool m_fontUnderline = false;
    int16_t m_multiSelect = 0;
    int16_t m_sortMode = 0;
    int16_t m_sortColumn = 0;
    int16_t m_style = 0;
    int16_t m_columns = 1;
    bool m_columnsAllocated = false;
    std::vector<Column> m_cols;
    uint32_t m_colSeparatorColor = 0;
    int16_t m_colSeparatorWidth = 15;
    uint32_t m_rowSeparatorColor = 0x80000011u;
    int16_t m_rowSeparatorWidth = 0;
    int32_t m_alignment = 0;
    bool m_headers = false;
    bool m_footers = false;

    // Geometry
    int m_tppX = 15;
    int m_tppY = 15;
    int m_leftMargin = 30;
    int m_linePadding = 45;
    int m_checkBoxSize = 0;
    int m_checkBoxRight = 0;
    int m_textStartX = 30;
    int m_currentLineHeight = 0;
    int m_defaultLineHeight = 0;  // the height of "A" in the list font at creation
    int m_lastLineY = 0;
    int m_paintedHeight = 0;

    // Lines and selection: the lines as data, and the fonts they are drawn in
    Slb::LineStore m_store;
    mutable Slb::FontCache m_fonts;
    int m_currentIndex = -1;
    int m_newIndex = -1;
    int m_listTopIndex = -1;
    int m_lastSelected = -1;

    // Footer keywords, scroll events held, and the canvas
    bool m_footersHaveKeywords = false;
    // The footers' aggregates over the first m_totalsLines lines (-1: none kept), in the number
    // format they were read in; a line added at the end is counted into them.
    std::vector<Slb::ColumnTotals> m_totals;
    int m_totalsLines = -1;
    std::unique_ptr<Slb::NumberFormat> m_numberFormat;
    bool m_footersPending = false;
    bool m_footersPosted = false;
    bool m_scrollEventsSuppressed = false;

    Slb::CanvasPlace* m_canvas = nullptr;  // where the canvas is; a child object of the control
    bool m_topsInOrder = true;      // lines lie top to bottom (a replaced line goes to the end)

    // Pictures
    std::vector<Image> m_images;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    uint m_imageMaskColor = 0x00C0C0C0u;
    std::vector<PictureEntry> m_pictures;
    int m_nextReused = 0;
    int m_picturesInCell = 0;
    int m_picturesInLine = 0;
    bool m_lineHasPictures = false;
};
