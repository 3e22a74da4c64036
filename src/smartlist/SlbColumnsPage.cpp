/*
 * Edits a list control's columns and separators on two tabs, using a copy and not the control
 * itself. SelectionChanged fills the copy from the first selected object. List row k and
 * m_columns[k] must stay the same column, and ReplaceLine carries the second tab's editor back
 * into both. Typed numbers are marked pending on a key press and committed later; ApplyChanges
 * commits what is left and writes the copy out by member name. A colour choice waits while other
 * events run, so the page may change or be deleted before it returns.
 */
#include "smartlist/SlbColumnsPage.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "platform/com/ClassRegistry.h"
#include "platform/win/Win32Gdi.h"
#include "platform/win/modTwips.h"
#include "smartlist/SlbColourChooser.h"
#include "smartlist/SlbGeneralPage.h"

namespace Slb {

namespace {

// OLE colours with 0x80 in the top byte name a system colour by index; they stay in this form in
// the columns and swatches, and Win::OleColor resolves them only for painting a box.
constexpr uint32_t kWindowBackground = 0x80000005u;
constexpr uint32_t kWindowText = 0x80000008u;
constexpr uint32_t kButtonFace = 0x8000000Fu;
constexpr uint32_t kInactiveCaption = 0x80000003u;
// Limits only what the user types into a separator box. A larger width read from the control is
// kept and written back as it was loaded.
constexpr int kMaxSeparatorWidth = 150;

// Both lines have their bars at character positions 6, 14, 26, 38 and 45. ColumnRowText builds its
// rows to the same positions, so change all three together.
const char* const kHeading1 = "      | Width | Background| Foreground| Horiz|  Vert";
const char* const kHeading2 = "Column|(twips)|   Colour  |   Colour  | Align| Align";

// A tabbed control whose tabs' controls are placed relative to the whole control, tab strip
// included, as the page's layout gives them; they move with the pane when the strip's height
// is known.
class TabControl : public QTabWidget
{
public:
    explicit TabControl(QWidget* parent) : QTabWidget(parent) {}

    // The tab must already have been added: its page becomes the widget's parent, and a widget
    // without a parent would be a window of its own. The object name is what findChild looks for.
    template <typename W>
    W* Place(int tab, W* widget, const char* name, int left, int top, int width, int height)
    {
        widget->setParent(this->widget(tab));
        widget->setObjectName(QString::fromLatin1(name));
        m_placed.push_back({widget, TwipsRect(left, top, width, height)});
        Reposition();
        return widget;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first because it lays out the tab strip and the pane whose position
        // Reposition reads.
        QTabWidget::resizeEvent(event);
        Reposition();
    }
    void showEvent(QShowEvent* event) override
    {
        QTabWidget::showEvent(event);
        Reposition();
    }

private:
    // Turns positions in the whole control into positions in the pane. With the pane at (2, 22), a
    // widget laid out at (8, 24) is put at (6, 2) in its page and so still appears at (8, 24).
    void Reposition()
    {
        // QTabWidget keeps its pages in a stacked widget that is its direct child; a stack nested
        // inside a page must not be taken for it.
        const auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
        const QPoint origin = stack ? stack->geometry().topLeft() : QPoint();
        for (const auto& [widget, rect] : m_placed)
            widget->setGeometry(rect.translated(-origin));
    }

    // The rectangles stay relative to the whole control, so repositioning many times adds no
    // drift. Entries are not removed, so a placed widget has to live as long as the tab control.
    std::vector<std::pair<QWidget*, QRect>> m_placed;
};

// Positions are relative to the frame, which moves its children along, so these widgets are not
// registered with the tab control.
template <typename W>
W* InFrame(QWidget* frame, W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setParent(frame);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(TwipsRect(left, top, width, height));
    return widget;
}

QLabel* BorderedLabel(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* CentredLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void SetBoxColours(QWidget* box, uint32_t back, uint32_t text)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Win::OleColor(back));
    palette.setColor(QPalette::Text, Win::OleColor(text));
    // The disabled state gets the same pair, so the caller's colours decide the look: button face
    // with inactive-caption text until a column is chosen, window colours afterwards.
    palette.setColor(QPalette::Disabled, QPalette::Base, Win::OleColor(back));
    palette.setColor(QPalette::Disabled, QPalette::Text, Win::OleColor(text));
    box->setPalette(palette);
}

// The picture of alignment button k: three bars placed left, centre or right (k 0 to 2), or a
// short bar placed top, centre or bottom of a box (k 3 to 5).
QIcon AlignmentPicture(int k)
{
    QPixmap picture(16, 16);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    if (k < 3) {
        const int lengths[] = {12, 8, 10};
        for (int i = 0; i < 3; ++i) {
            const int length = lengths[i];
            // Left bars start at 2 and right bars end at 14: lengths 12, 8 and 10 start at 2, 6
            // and 4 for right, and at 2, 4 and 3 for centre.
            const int left = k == 0 ? 2 : k == 2 ? 14 - length : (16 - length) / 2;
            painter.drawRect(left, 3 + 4 * i, length, 2);
        }
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::gray);
        painter.drawRect(1, 1, 13, 13);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const int top = k == 3 ? 3 : k == 4 ? 7 : 11;
        painter.drawRect(4, top, 8, 2);
    }
    return QIcon(picture);
}

// Limits instead of cutting off high bits: 40000 becomes 32767, where a plain cast would give
// -25536.
int16_t Clamp16(int value)
{
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// A stored alignment outside the known codes is taken as the first one.
int16_t AlignmentCode(int value)
{
    // The test is made on the full int before narrowing, so 65537 gives 0 and not the 1 left in
    // its low sixteen bits.
    return static_cast<int16_t>(value == 1 || value == 2 ? value : 0);
}

bool IsEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

QString RightJustify(const QString& text, int width)
{
    return text.size() >= width ? text.left(width) : QString(width - text.size(), QLatin1Char(' ')) + text;
}

// Between the bars stand 6, 7, 11, 11 and 6 characters, which relies on ColourToText giving 11.
// The six places for the width hold any 16-bit value, "-32768" included.
QString ColumnRowText(int k, int width, uint32_t back, uint32_t fore, int horiz, int vert)
{
    QString row = QStringLiteral("  ") + RightJustify(QString::number(k + 1), 3) + QStringLiteral(" |");
    row += RightJustify(QString::number(width), 6) + QStringLiteral(" |");
    row += ColourToText(back) + QLatin1Char('|');
    row += ColourToText(fore) + QLatin1Char('|');
    // An unknown code falls through to L here and to C in the next field, the same letters that
    // code 0 gives.
    row += horiz == 1 ? QStringLiteral("   R  |") : horiz == 2 ? QStringLiteral("   C  |") : QStringLiteral("   L  |");
    row += vert == 2 ? QStringLiteral("   T") : vert == 1 ? QStringLiteral("   B") : QStringLiteral("   C");
    return row;
}

ColumnsPage::ColumnsPage(QWidget* parent) : PropertyPage(QStringLiteral("Columns"), parent)
{
    setObjectName(QStringLiteral("Columns"));
    setFixedSize(Twips(5925), Twips(3600));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    setFont(font);

    // Both tabs have to be added before the Build methods run, as those place widgets on pages 0
    // and 1. m_tabs has the base type because TabControl is known only inside this file; the Build
    // methods cast it back.
    auto* tabs = new TabControl(this);
    m_tabs = tabs;
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->setGeometry(TwipsRect(60, 60, 5805, 3495));
    m_tabs->addTab(new QWidget, QStringLiteral("Columns"));
    m_tabs->addTab(new QWidget, QStringLiteral("Selected Column"));
    BuildColumnsTab();
    BuildSelectedColumnTab();

    // Shown over either tab while a colour is chosen.
    m_colourFrame = new ColourChooser(m_tabs);
    m_colourFrame->setGeometry(TwipsRect(2700, 1800, 2655, 2655));
    m_colourFrame->hide();

    m_tabs->setCurrentIndex(0);
    // The second tab has no column to edit yet. ResetColumnEditor enables it when a row is chosen
    // or a column is added.
    m_tabs->setTabEnabled(1, false);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { m_colourFrame->Cancel(); });

    // The page sees keys before its controls: Enter is taken wherever the focus is.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

ColumnsPage::~ColumnsPage()
{
    // The children are deleted later, by the base class destructor. Taking the filters off first
    // keeps events raised during that time from being sent to a page already partly destroyed.
    for (QWidget* child : findChildren<QWidget*>())
        child->removeEventFilter(this);
}

void ColumnsPage::BuildColumnsTab()
{
    auto* tabs = static_cast<TabControl*>(m_tabs);
    QFont boxFont(QStringLiteral("Arial"));
    boxFont.setPointSize(9);
    // Builds one separator group and hands its two widgets back through the pointers. Both calls
    // must come before the connections at the end of this method, which use those members.
    const auto separatorFrame = [&](const char* frameName, const QString& caption, int left, const char* widthName,
                                    const char* colourName, QLineEdit** widthBox, ColourSwatch** colourBox) {
        auto* frame = tabs->Place(0, new QGroupBox(caption), frameName, left, 360, 1575, 735);
        *widthBox = InFrame(frame, new QLineEdit(QStringLiteral("30")), widthName, 180, 300, 795, 330);
        (*widthBox)->setAlignment(Qt::AlignCenter);
        (*widthBox)->setFont(boxFont);
        *colourBox = InFrame(frame, new ColourSwatch, colourName, 1080, 300, 315, 315);
    };
    separatorFrame("Frame1", QStringLiteral("Col Separator"), 120, "ColSepWidthBox", "ColSepColourBox",
                   &m_colSepWidthBox, &m_colSepColourBox);
    separatorFrame("Frame2", QStringLiteral("Row Separator"), 1860, "RowSepWidthBox", "RowSepColourBox",
                   &m_rowSepWidthBox, &m_rowSepColourBox);

    m_newButton = tabs->Place(0, new QPushButton(QStringLiteral("&New")), "NewButton", 3780, 390, 855, 315);
    m_newButton->setToolTip(QStringLiteral("Add a New Column"));
    m_deleteButton = tabs->Place(0, new QPushButton(QStringLiteral("&Delete")), "DeleteButton", 4740, 390, 855, 315);
    m_deleteButton->setToolTip(QStringLiteral("Delete Selected Column"));
    m_deleteButton->setEnabled(false);
    auto* label1 = tabs->Place(0, new QLabel(QStringLiteral("Number of Cols")), "Label1", 3480, 780, 1515, 255);
    label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_numColumnsBox = tabs->Place(0, BorderedLabel(), "NumColumnsBox", 5040, 750, 555, 315);

    QFont fixed(QStringLiteral("Courier New"));
    // Where Courier New is missing, the hint asks Qt for another fixed-pitch face; the columns
    // line up only with equal character widths.
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPointSize(9);
    // Whole-pixel character cells, so that the heading lines and the rows fit their width.
    const qreal advance = QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('0'));
    // An advance of 7.2 pixels gets a spacing of -0.2 and becomes 7. The 52 characters of a
    // heading then take 364 pixels and not 374, and fit the 373 that 5595 twips give at 15 to the
    // pixel.
    fixed.setLetterSpacing(QFont::AbsoluteSpacing, std::floor(advance) - advance);
    m_hdr1 = tabs->Place(0, new QLabel(QString::fromLatin1(kHeading1)), "Hdr1", 120, 1080, 5595, 255);
    m_hdr2 = tabs->Place(0, new QLabel(QString::fromLatin1(kHeading2)), "Hdr2", 120, 1320, 5595, 255);
    m_colList = tabs->Place(0, new QListWidget, "ColList", 60, 1560, 5655, 1860);
    m_colList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QWidget* widget : {static_cast<QWidget*>(m_hdr1), static_cast<QWidget*>(m_hdr2), static_cast<QWidget*>(m_colList)})
        widget->setFont(fixed);

    connect(m_colList, &QListWidget::itemSelectionChanged, this, [this] {
        // ChooseColumn uses the selected row as an index without a check of its own, so an empty
        // selection must stop here, as must changes made while the list is being refilled.
        if (!m_fillingList && SelectedRow() >= 0)
            ChooseColumn();
    });
    connect(m_newButton, &QPushButton::clicked, this, &ColumnsPage::AddColumn);
    connect(m_deleteButton, &QPushButton::clicked, this, &ColumnsPage::DeleteColumn);
    connect(m_colSepColourBox, &ColourSwatch::clicked, this, [this] { SeparatorColourClicked(m_colSepColourBox, &m_colSepColour); });
    connect(m_rowSepColourBox, &ColourSwatch::clicked, this, [this] { SeparatorColourClicked(m_rowSepColourBox, &m_rowSepColour); });
    // textEdited is raised by the user's typing and not by setText, so loading a control's values
    // does not mark the page as changed.
    for (QLineEdit* box : {m_colSepWidthBox, m_rowSepWidthBox})
        connect(box, &QLineEdit::textEdited, this, [this] { SetChanged(true); });
}

void ColumnsPage::BuildSelectedColumnTab()
{
    auto* tabs = static_cast<TabControl*>(m_tabs);
    tabs->Place(1, CentredLabel(QStringLiteral("Column")), "Label4", 180, 600, 675, 255);
    m_colNumber = tabs->Place(1, BorderedLabel(), "ColNumber", 300, 960, 435, 315);
    tabs->Place(1, CentredLabel(QStringLiteral("Width")), "Label5", 1020, 420, 795, 255);
    tabs->Place(1, CentredLabel(QStringLiteral("(twips)")), "Label6", 1020, 660, 795, 255);
    // The text is a placeholder that reads as the number 0. If New is pressed before a column was
    // chosen, AddColumn therefore falls back to its default width.
    m_widthBox = tabs->Place(1, new QLineEdit(QStringLiteral("Width")), "WidthBox", 1020, 960, 795, 330);
    m_widthBox->setToolTip(QStringLiteral("Width in Twips"));
    m_widthBox->setAlignment(Qt::AlignCenter);
    m_widthBox->setEnabled(false);
    SetBoxColours(m_widthBox, kButtonFace, kInactiveCaption);

    tabs->Place(1, CentredLabel(QStringLiteral("Background")), "Label7", 1980, 420, 1035, 255);
    tabs->Place(1, CentredLabel(QStringLiteral("Colour")), "Label8", 1980, 660, 1035, 255);
    m_backColorBox = tabs->Place(1, new ColourSwatch, "BackColorBox", 2340, 960, 315, 315);
    tabs->Place(1, CentredLabel(QStringLiteral("Foreground")), "Label9", 1980, 1500, 1035, 255);
    tabs->Place(1, CentredLabel(QStringLiteral("Colour")), "Label10", 1980, 1740, 1035, 255);
    m_foreColorBox = tabs->Place(1, new ColourSwatch, "ForeColorBox", 2340, 2040, 315, 315);
    // These colours matter even while the swatches are disabled: AddColumn reads them, so a column
    // added before any row was chosen gets window background and window text.
    const struct { ColourSwatch* box; const char* caption; const char* tip; uint32_t colour; } swatches[] = {
        {m_backColorBox, "B", "BackColor", kWindowBackground},
        {m_foreColorBox, "F", "ForeColor", kWindowText},
    };
    for (const auto& s : swatches) {
        s.box->setText(QString::fromLatin1(s.caption));
        s.box->setToolTip(QString::fromLatin1(s.tip));
        s.box->SetColour(s.colour);
        s.box->SetCaptionColour(kInactiveCaption);
        s.box->setEnabled(false);
    }

    auto* frame3 = tabs->Place(1, new QGroupBox(QStringLiteral("Horizontal Align")), "Frame3", 240, 1380, 1635, 735);
    auto* frame4 = tabs->Place(1, new QGroupBox(QStringLiteral("Vertical Align")), "Frame4", 240, 2220, 1635, 735);
    const char* const tips[] = {"Left Justify", "Centre Justify", "Right Justify",
                                "Top Alignment", "Centre Alignment", "Bottom Alignment"};
    for (int k = 0; k < 6; ++k) {
        // The three buttons of a frame start at 300, 660 and 1020 twips. The empty name is
        // replaced on the next line.
        auto* button = InFrame(k < 3 ? frame3 : frame4, new QToolButton, "", 300 + 360 * (k % 3), 300, 315, 315);
        button->setObjectName(QStringLiteral("AlignOption%1").arg(k));
        button->setCheckable(true);
        // Exclusiveness works among buttons with the same parent. The two frames therefore let one
        // horizontal and one vertical button be checked at the same time.
        button->setAutoExclusive(true);
        button->setIcon(AlignmentPicture(k));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(QString::fromLatin1(tips[k]));
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, &ColumnsPage::AlignClicked);
        // Index order is left, centre, right, top, centre, bottom. It differs from the stored
        // codes, so ChooseColumn and AlignmentFromButtons translate between the two.
        m_align[k] = button;
    }

    connect(m_widthBox, &QLineEdit::textEdited, this, [this] { SetChanged(true); });
    connect(m_backColorBox, &ColourSwatch::clicked, this,
            [this] { ColumnColourClicked(m_backColorBox, QStringLiteral("Choose Column BackColor")); });
    connect(m_foreColorBox, &ColourSwatch::clicked, this,
            [this] { ColumnColourClicked(m_foreColorBox, QStringLiteral("Choose Column ForeColor")); });
}

QVariant ColumnsPage::Call(const char* member, const QVariantList& arguments) const
{
    return Com::CallByName(FirstSelected(), member, arguments);
}

void ColumnsPage::SelectionChanged()
{
    // A waiting colour choice was started for the previous selection, so it is ended before the
    // new values are loaded.
    m_colourFrame->Cancel();
    QObject* control = FirstSelected();
    // Without an object the copy and the rows shown are left as they are.
    if (!control)
        return;
    // A negative count would turn into a huge size when cast for the assign below.
    const int count = std::clamp(control->property("Columns").toInt(), 0, 32767);
    m_colSepColour = control->property("ColSeparatorColor").toUInt();
    m_colSepWidth = Clamp16(control->property("ColSeparatorWidth").toInt());
    m_rowSepColour = control->property("RowSeparatorColor").toUInt();
    m_rowSepWidth = Clamp16(control->property("RowSeparatorWidth").toInt());

    m_columns.assign(static_cast<size_t>(count), Column{});
    m_columnsDeleted = false;
    m_numColumnsBox->setText(QString::number(count));
    m_colSepWidthBox->setText(QString::number(m_colSepWidth));
    m_rowSepWidthBox->setText(QString::number(m_rowSepWidth));
    m_colSepColourBox->SetColour(m_colSepColour);
    m_rowSepColourBox->SetColour(m_rowSepColour);

    for (int k = 0; k < count; ++k) {
        Column& column = m_columns[static_cast<size_t>(k)];
        column.horiz = AlignmentCode(Call("ColAlignmentHoriz", {k}).toInt());
        column.vert = AlignmentCode(Call("ColAlignmentVert", {k}).toInt());
        column.back = Call("ColBackColor", {k}).toUInt();
        column.fore = Call("ColForeColor", {k}).toUInt();
        column.width = Clamp16(Call("ColWidth", {k}).toInt());
        // Remembers where the control keeps this column, so that its titles can be found again
        // after others were deleted.
        column.origin = k;
    }
    ShowColumnList();
}

void ColumnsPage::ShowColumnList()
{
    // Clearing and filling can raise selection signals. The flag keeps them from reaching
    // ChooseColumn, which would read the editor's column halfway through and switch tabs.
    m_fillingList = true;
    m_colList->clear();
    for (size_t k = 0; k < m_columns.size(); ++k) {
        const Column& c = m_columns[k];
        m_colList->addItem(ColumnRowText(static_cast<int>(k), c.width, c.back, c.fore, c.horiz, c.vert));
    }
    // No row is left chosen, so SelectedRow gives -1 and ReplaceLine does nothing until the user
    // picks one.
    m_colList->setCurrentRow(-1);
    m_fillingList = false;
}

void ColumnsPage::ApplyChanges()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    // Apply can arrive while a box still holds typed text that was not committed, so this must
    // happen before m_columns and the separator widths are read below.
    if (m_widthPending)
        CommitWidth();
    if (m_colSepPending)
        CommitSeparator(m_colSepWidthBox);
    if (m_rowSepPending)
        CommitSeparator(m_rowSepWidthBox);

    // Titles follow their columns when some were deleted: read them from the control before the
    // new count drops the last ones.
    QStringList headers, footers;
    if (m_columnsDeleted) {
        // The control is asked again because its count may have changed since loading. A column
        // whose origin lies outside it, or is -1 for a new one, gets empty titles.
        const int had = control->property("Columns").toInt();
        for (const Column& c : m_columns) {
            const bool known = c.origin >= 0 && c.origin < had;
            headers << (known ? Call("ColHeader", {c.origin}).toString() : QString());
            footers << (known ? Call("ColFooter", {c.origin}).toString() : QString());
        }
    }

    const int count = static_cast<int>(m_columns.size());
    // The count goes first, so that the indexes used by the calls below exist in the control.
    control->setProperty("Columns", count);
    control->setProperty("ColSeparatorWidth", static_cast<int>(m_colSepWidth));
    control->setProperty("ColSeparatorColor", m_colSepColour);
    control->setProperty("RowSeparatorWidth", static_cast<int>(m_rowSepWidth));
    control->setProperty("RowSeparatorColor", m_rowSepColour);
    for (int k = 0; k < count; ++k) {
        const Column& c = m_columns[static_cast<size_t>(k)];
        Call("SetColWidth", {k, static_cast<int>(c.width)});
        Call("SetColBackColor", {k, c.back});
        Call("SetColForeColor", {k, c.fore});
        Call("SetColAlignmentHoriz", {k, static_cast<int>(c.horiz)});
        Call("SetColAlignmentVert", {k, static_cast<int>(c.vert)});
    }
    // With columns 0, 1, 2 and the middle one deleted, the origins are 0 and 2, and the titles
    // read from 2 are now written to 1. Without a deletion the columns keep their indexes and the
    // titles need no move.
    if (m_columnsDeleted) {
        for (int k = 0; k < count; ++k) {
            Call("SetColHeader", {k, headers[k]});
            Call("SetColFooter", {k, footers[k]});
        }
        m_columnsDeleted = false;
    }
    // Copy and control now number the columns alike. A later deletion and Apply would fetch titles
    // from the wrong columns if the old origins stayed.
    for (int k = 0; k < count; ++k)
        m_columns[static_cast<size_t>(k)].origin = k;
    Call("Refresh");
}

int ColumnsPage::SelectedRow() const
{
    const QList<QListWidgetItem*> selected = m_colList->selectedItems();
    return selected.isEmpty() ? -1 : m_colList->row(selected.first());
}

void ColumnsPage::ChooseColumn()
{
    SetChanged(true);
    // The last column cannot be deleted, so the button is not enabled for it. DeleteColumn checks
    // the count again.
    if (m_columns.size() > 1)
        m_deleteButton->setEnabled(true);
    // Must come before the values are shown, since it empties the width box and puts default
    // colours in the swatches.
    ResetColumnEditor();
    const int k = SelectedRow();
    const Column& column = m_columns[static_cast<size_t>(k)];
    m_colNumber->setText(QString::number(k + 1));
    m_widthBox->setText(QString::number(column.width));
    m_backColorBox->SetColour(column.back);
    m_foreColorBox->SetColour(column.fore);

    // While the flag is set AlignClicked returns at once, so showing a stored alignment is not
    // taken for an edit.
    m_loadingColumn = true;
    // Code 2 is centre, button 1, and code 1 is right, button 2. On the next line code 1 is
    // bottom, button 5, and code 2 is top, button 3.
    m_align[column.horiz == 2 ? 1 : column.horiz == 1 ? 2 : 0]->setChecked(true);
    m_align[column.vert == 1 ? 5 : column.vert == 2 ? 3 : 4]->setChecked(true);
    m_loadingColumn = false;
    m_tabs->setCurrentIndex(1);
}

// Unlocks the editor and puts in defaults. The alignment buttons keep their checked state, so a
// column added next takes over the alignment last shown.
void ColumnsPage::ResetColumnEditor()
{
    m_widthBox->setEnabled(true);
    SetBoxColours(m_widthBox, kWindowBackground, kWindowText);
    m_widthBox->clear();
    for (ColourSwatch* box : {m_backColorBox, m_foreColorBox}) {
        box->setEnabled(true);
        box->clear();
    }
    m_backColorBox->SetColour(kWindowBackground);
    m_foreColorBox->SetColour(kWindowText);
    for (QToolButton* button : m_align)
        button->setEnabled(true);
    m_tabs->setTabEnabled(1, true);
}

// The reverse of the mapping in ChooseColumn. With no button checked both codes are 0, which is
// left and centre.
void ColumnsPage::AlignmentFromButtons(Column& column) const
{
    column.horiz = m_align[2]->isChecked() ? 1 : m_align[1]->isChecked() ? 2 : 0;
    column.vert = m_align[3]->isChecked() ? 2 : m_align[5]->isChecked() ? 1 : 0;
}

// Copies the whole editor into column k, not just the field that changed. The editor must
// therefore be showing that column, or hold the values meant for a new one.
void ColumnsPage::ReplaceLine(int k)
{
    // Callers pass SelectedRow() as it is, so -1 is normal here, for instance when Enter is
    // pressed with no row chosen.
    if (k < 0 || k >= static_cast<int>(m_columns.size()))
        return;
    Column& column = m_columns[static_cast<size_t>(k)];
    column.width = NumberFromText(m_widthBox->text());
    column.back = m_backColorBox->Colour();
    column.fore = m_foreColorBox->Colour();
    AlignmentFromButtons(column);
    const QString row = ColumnRowText(k, column.width, column.back, column.fore, column.horiz, column.vert);
    // AddColumn has already lengthened m_columns while the list is still one row short; in that
    // case the row is appended.
    if (k < m_colList->count())
        m_colList->item(k)->setText(row);
    else
        m_colList->addItem(row);
}

void ColumnsPage::CommitWidth()
{
    ReplaceLine(SelectedRow());
    m_widthPending = false;
}

void ColumnsPage::CommitSeparator(QLineEdit* box)
{
    const bool col = box == m_colSepWidthBox;
    // Typed 200 becomes 150 and -5 becomes 0. The result is written back to the box, so the user
    // sees the value that will be applied.
    const int16_t width = static_cast<int16_t>(std::clamp<int>(NumberFromText(box->text()), 0, kMaxSeparatorWidth));
    (col ? m_colSepWidth : m_rowSepWidth) = width;
    box->setText(QString::number(width));
    (col ? m_colSepPending : m_rowSepPending) = false;
}

void ColumnsPage::AddColumn()
{
    // Keeps the count within the range that SelectionChanged accepts when it reads it back.
    if (m_columns.size() >= 32767) {
        QApplication::beep();
        return;
    }
    SetChanged(true);
    Column column;
    column.back = m_backColorBox->Colour();
    column.fore = m_foreColorBox->Colour();
    column.width = NumberFromText(m_widthBox->text());
    if (column.width == 0) {
        column.width = 1000;
        // The box has to be filled too: ReplaceLine below reads the width from it again and would
        // otherwise set the new column back to 0.
        m_widthBox->setText(QStringLiteral("1000"));
    }
    AlignmentFromButtons(column);
    m_columns.push_back(column);
    ReplaceLine(static_cast<int>(m_columns.size()) - 1);
    m_numColumnsBox->setText(QString::number(m_columns.size()));
    ResetColumnEditor();
}

void ColumnsPage::DeleteColumn()
{
    const int k = SelectedRow();
    if (m_columns.size() < 2 || k < 0) {
        QApplication::beep();
        return;
    }
    // The remaining columns keep their origins, and ApplyChanges uses these to move the titles
    // along.
    m_columns.erase(m_columns.begin() + k);
    m_columnsDeleted = true;
    m_numColumnsBox->setText(QString::number(m_columns.size()));
    ShowColumnList();
}

void ColumnsPage::AlignClicked()
{
    if (m_loadingColumn)
        return;
    SetChanged(true);
    ReplaceLine(SelectedRow());
    m_colourFrame->Cancel();
}

bool ColumnsPage::ColourFrameShow(ColourSwatch* swatch, const QString& caption, uint32_t* chosen)
{
    // The chooser lies over these controls on the first tab, so they are hidden for as long as it
    // is open.
    QWidget* const covered[] = {m_newButton, m_deleteButton, m_hdr1, m_hdr2, m_colList};
    m_colourFrame->setTitle(caption);
    for (QWidget* widget : covered)
        widget->hide();
    m_colourFrame->move(Twips(3000), Twips(400));
    m_colourFrame->raise();
    m_colourFrame->show();

    // Events run during Choose and may delete this page. The guarded pointer becomes null then,
    // and no member may be touched after that.
    QPointer<ColumnsPage> self(this);
    const bool picked = m_colourFrame->Choose(swatch->Colour(), chosen);
    if (!self)
        return false;  // the page went away during the wait
    m_colourFrame->hide();
    for (QWidget* widget : covered)
        widget->show();
    return picked;
}

void ColumnsPage::ColumnColourClicked(ColourSwatch* swatch, const QString& caption)
{
    SetChanged(true);
    uint32_t colour = 0;
    // False means cancelled or that the page is gone, so nothing of the page or the swatch may be
    // used on this path.
    if (!ColourFrameShow(swatch, caption, &colour))
        return;
    swatch->SetColour(colour);
    // The row is looked up after the wait, because the selection may have changed during it.
    ReplaceLine(SelectedRow());
    SetChanged(true);
}

// target points at the page's own colour field and is written only after a pick, so a cancelled
// choice leaves both field and swatch alone.
void ColumnsPage::SeparatorColourClicked(ColourSwatch* swatch, uint32_t* target)
{
    uint32_t colour = 0;
    if (!ColourFrameShow(swatch, QStringLiteral("Choose Separator Color"), &colour))
        return;
    swatch->SetColour(colour);
    *target = colour;
    SetChanged(true);
}

bool ColumnsPage::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window())
        return false;  // pop-ups such as the drop-down's list keep their own keys
    // Enter commits the column width wherever the focus is and goes no further, so it cannot press
    // the sheet's default button. Separator text stays pending.
    if (IsEnter(event)) {
        CommitWidth();
        return true;
    }
    const bool isWidth = watched == m_widthBox;
    if (!isWidth && watched != m_colSepWidthBox && watched != m_rowSepWidthBox)
        return false;
    switch (event->type()) {
    // The filter runs before the box handles the key, so the new text is not there yet. Only a
    // mark is set, and the text is read at commit time.
    case QEvent::KeyPress:
        (isWidth ? m_widthPending : watched == m_colSepWidthBox ? m_colSepPending : m_rowSepPending) = true;
        break;
    case QEvent::MouseButtonPress:
        m_colourFrame->Cancel();
        break;
    case QEvent::FocusOut:
        if (isWidth)
            CommitWidth();
        else
            CommitSeparator(static_cast<QLineEdit*>(watched));
        break;
    default:
        break;
    }
    // The box still has to handle the event itself, or typing and focus changes would be lost.
    return false;
}

void ColumnsPage::hideEvent(QHideEvent* event)
{
    // A page that closes, or makes way for another page, ends a waiting colour choice.
    m_colourFrame->Cancel();
    PropertyPage::hideEvent(event);
}

}  // namespace Slb
