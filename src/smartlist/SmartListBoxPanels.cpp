// The developer panels of the smart list box: the line table, the picture-entry table, the
// scroll values and the work area. Each is a light-yellow box with a caption and a cross mark by
// which it (or any of its labels) can be dragged about. They only show state: nothing in them
// changes what the list does.
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QSet>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <functional>

#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SlbVerticalBar.h"
#include "smartlist/SmartListBoxPrivate.h"

namespace {

// The bytes run blue, green, red from high to low, so this is red FF, green FF, blue C0.
constexpr uint32_t kPanelBack = 0x00C0FFFFu;  // light yellow
constexpr int kPad = 4;                        // pixels around and between a panel's parts
constexpr int kListRows = 6;
// The fields are 4, 5 and 4 characters wide, matching the digits zShowLineList writes, and the
// length of 15 sets the width of the line list. A change to either the title or the row format
// needs the same change in the other.
const QString kLineTitle = QStringLiteral("Line|PosnY|Hite");
const QString kPictureTitle1 =
    QStringLiteral("   |    |  Key or  |      Original Cell      |      Printed Line       |   ");
// Its 75 characters also set the full width of the picture list and the length of the separator
// row.
const QString kPictureTitle2 =
    QStringLiteral("Pic|Line|  Index   |    From    |     To     |    From    |     To     |Vis");
const QString kEndEmpty = QStringLiteral("End |     |");
const QString kLastEmpty = QStringLiteral("Last|     |");

// A whole number written with at least `digits` digits, the sign before them ("-0045").
QString Digits(int64_t value, int digits)
{
    // The padding never cuts, so 123456 with 4 digits stays whole. The sign is added after
    // padding, which makes a negative number one character wider than a positive one of the same
    // length.
    const QString text = QString::number(value < 0 ? -value : value).rightJustified(digits, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + text : text;
}

// The columns line up by character position, so the rows and their titles need a fixed-pitch font.
// The style hint asks Qt for another typewriter face where the named one is absent.
QFont FixedFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(8);
    return font;
}

QFont LabelFont(bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

QPixmap CrossImage()
{
    QPixmap picture(11, 11);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.drawLine(5, 0, 5, 10);
    painter.drawLine(0, 5, 10, 5);
    painter.drawLine(4, 1, 6, 1);
    painter.drawLine(4, 9, 6, 9);
    painter.drawLine(1, 4, 1, 6);
    painter.drawLine(9, 4, 9, 6);
    return picture;
}

// No layout manages the panels, so the label is sized here from its first text. Whoever sets a
// longer text later must resize the label too, as SetPictureCount and SetScrollTexts do.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->resize(label->fontMetrics().horizontalAdvance(text) + 2, label->fontMetrics().height());
    return label;
}

QListWidget* NewList(QWidget* parent, const char* name, int rowChars)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setFont(FixedFont());
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->setFocusPolicy(Qt::NoFocus);  // the list keeps the keyboard
    const QFontMetrics metrics(list->font());
    const int frame = 2 * list->frameWidth();
    // The size is fixed from font metrics: rowChars digits plus 8 pixels, the frame and the
    // vertical bar across, and kListRows rows down. With a font 14 pixels high that is 6 * 16 = 96
    // pixels plus the frame.
    list->resize(metrics.horizontalAdvance(QString(rowChars, QLatin1Char('0'))) + 8 + frame +
                     list->verticalScrollBar()->sizeHint().width(),
                 kListRows * (metrics.height() + 2) + frame);
    return list;
}

// Replaces the row whose leading field is `key`, or appends one when none has it.
void PutRow(QListWidget* list, const QString& key, const QString& row)
{
    // The search runs from the end, so if two rows begin with the same key the later one is
    // replaced.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->item(i)->text().startsWith(key)) {
            list->item(i)->setText(row);
            return;
        }
    }
    list->addItem(row);
}

}  // namespace

// Holds the panel widgets, the flags that say what went out of date while hidden, and the drag
// state. It is itself the event filter for the panels' mouse sources. The widgets belong to their
// Qt parents, and the pointers here are plain references to them.
struct SmartListBox::DebugPanels : QObject
{
    // The panel's position (left, top) and the point grabbed (x, y), the latter in the panel's own
    // coordinates. The values mean something only while moving is true.
    struct Drag
    {
        int left = 0;
        int top = 0;
        int x = 0;
        int y = 0;
        bool moving = false;
    };

    // Being a child of the owner, the object is deleted along with it.
    explicit DebugPanels(QObject* owner) : QObject(owner) {}

    QFrame* lineList = nullptr;
    QLabel* lblLineTitle = nullptr;
    QListWidget* lstLines = nullptr;
    QLabel* lblLast = nullptr;
    QLabel* lblEnd = nullptr;
    // Set when a line is reported while the table is hidden, and cleared when the table is filled
    // anew or emptied. The two flags below work alike for their panels.
    bool linesStale = false;

    QFrame* pictureList = nullptr;
    QLabel* lblPictureCount = nullptr;
    QWidget* pictureTitles = nullptr;  // clips the two title rows, which scroll with the rows
    QLabel* title1 = nullptr;
    QLabel* title2 = nullptr;
    QListWidget* lstPictures = nullptr;
    int pictureFullWidth = 0;  // wide enough for a whole row
    int pictureMinWidth = 0;   // the caption and the count
    bool picturesStale = false;

    QFrame* scrollInfo = nullptr;
    QLabel* lblScrollInfo = nullptr;
    QLabel* tips[5] = {};
    bool scrollStale = false;

    // This is the list's own m_workareaFrame, which exists before the panels do; it is decorated
    // here, not created.
    QWidget* workarea = nullptr;

    QHash<QObject*, QWidget*> panelOf;  // a mouse source and the panel it drags
    QHash<QWidget*, Drag> drags;
    QSet<QWidget*> dragged;  // panels the user has moved: fitting leaves them where they are

    // A yellow frame with its cross mark and caption in the top row; returns the caption's bottom.
    QFrame* NewPanel(QWidget* parent, const char* name, const char* cross, const char* captionName,
                     const QString& caption, QLabel** captionLabel)
    {
        auto* panel = new QFrame(parent);
        panel->setObjectName(QString::fromLatin1(name));
        Paint(panel);
        Cross(panel, cross, captionName, caption, captionLabel);
        return panel;
    }

    // Kept apart from NewPanel so that the existing work-area frame can be given the same look.
    static void Paint(QWidget* panel)
    {
        // Without this a plain child widget would not fill itself with the palette's Window
        // colour.
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, Win::OleColor(kPanelBack));
        panel->setPalette(palette);
        if (auto* frame = qobject_cast<QFrame*>(panel))
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    }

    void Cross(QWidget* panel, const char* cross, const char* captionName, const QString& caption,
               QLabel** captionLabel)
    {
        auto* image = new QLabel(panel);
        image->setObjectName(QString::fromLatin1(cross));
        image->setPixmap(CrossImage());
        image->setGeometry(kPad, kPad + 2, 11, 11);
        QLabel* label = NewLabel(panel, captionName, caption, LabelFont(true));
        label->move(kPad + 15, kPad);
        if (captionLabel)
            *captionLabel = label;
        // Cross and caption are child widgets that receive their own mouse events, so each is
        // registered beside the panel itself.
        Watch(panel, panel);
        Watch(image, panel);
        Watch(label, panel);
    }

    void Watch(QWidget* source, QWidget* panel)
    {
        // The map entry is what lets the filter find the panel; installing the filter alone would
        // swallow the source's mouse events without moving anything.
        panelOf.insert(source, panel);
        source->installEventFilter(this);
    }

    // The scroll values: every label as wide as the widest text, the panel 10 pixels wider than
    // that plus the labels' margins on both sides, and never narrower than its caption.
    void SetScrollTexts(const QStringList& texts)
    {
        int w = 0;
        for (const QString& text : texts)
            w = std::max(w, tips[0]->fontMetrics().horizontalAdvance(text));
        // QRect's right() is the last pixel inside, hence the + 1 to get the edge.
        const int captionWidth = lblScrollInfo->geometry().right() + 1 + kPad;
        // With a widest text of 90 pixels and labels at x = 4, the panel becomes 90 + 10 + 8 = 108
        // pixels wide, unless the caption needs more. The height is left as it was.
        scrollInfo->resize(std::max(w + 10 + 2 * tips[0]->x(), captionWidth), scrollInfo->height());
        for (int i = 0; i < 5 && i < texts.size(); ++i) {
            tips[i]->resize(w + 2, tips[i]->height());
            tips[i]->setText(texts[i]);
        }
    }

    // The count at the right end of the picture table's caption row, as wide as its text.
    void SetPictureCount(size_t count)
    {
        const QString text = QString::number(count) + QStringLiteral(" Pix");
        lblPictureCount->setText(text);
        lblPictureCount->resize(lblPictureCount->fontMetrics().horizontalAdvance(text) + 2, lblPictureCount->height());
        // The place is reckoned from the panel's present width, so a panel must be resized before
        // this is called.
        lblPictureCount->move(pictureList->width() - kPad - lblPictureCount->width(), kPad);
    }

    // Worked out from the font alone, so it is known before a panel exists. All four panels start
    // their content at this height.
    static int CaptionBottom() { return kPad + QFontMetrics(LabelFont(true)).height() + 2; }

    // Mouse events of a panel, its labels and its cross move the panel.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        QWidget* panel = panelOf.value(watched);
        if (!panel)
            return false;
        auto* source = static_cast<QWidget*>(watched);
        // Points from the cross or a label are mapped into panel coordinates, so a drag works the
        // same whichever of them was grabbed.
        const QPoint p = source->mapTo(panel, static_cast<QMouseEvent*>(event)->position().toPoint());
        Drag& drag = drags[panel];
        if (type == QEvent::MouseButtonPress) {
            panel->setCursor(Qt::SizeAllCursor);
            // The grab point and the panel's position are noted together; later moves are measured
            // as the difference from the grab point.
            drag.left = panel->x();
            drag.top = panel->y();
            drag.x = p.x();
            drag.y = p.y();
            panel->raise();
            drag.moving = true;
            return true;
        }
        // A move without a press before it is swallowed and leaves the panel alone.
        if (type == QEvent::MouseMove && !drag.moving)
            return true;
        // If the panel is at 100, was grabbed at 10 and the pointer is now at 16 within it, it
        // goes to 100 + 16 - 10 = 106. The release runs through here as well, so the last position
        // counts.
        panel->move(drag.left + p.x() - drag.x, drag.top + p.y() - drag.y);
        dragged.insert(panel);
        // The pointer is measured relative to the panel, which has just moved, so the base must
        // move too. In the example the pointer reads 10 again afterwards, and a base left at 100
        // would pull the panel back.
        drag.left = panel->x();
        drag.top = panel->y();
        if (type == QEvent::MouseButtonRelease) {
            panel->unsetCursor();
            drag.moving = false;
        }
        return true;
    }
};

// Builds the panels once the picture frame and the work area exist. Parts are placed from the
// geometry of the ones above them, so each must be sized before the next is positioned. All panels
// end up hidden, and zPlaceDebugPanels gives them their places.
void SmartListBox::zCreateDebugPanels()
{
    m_panels = new DebugPanels(this);
    DebugPanels& d = *m_panels;
    const int top = DebugPanels::CaptionBottom();
    const QFont fixed = FixedFont();
    const QFont plain = LabelFont(false);

    // The line table.
    d.lineList = d.NewPanel(m_pictureFrame, "DebugLineList", "ImageCross3", "lblLinesInfo", QStringLiteral("Lines Info"), nullptr);
    d.lblLineTitle = NewLabel(d.lineList, "lblLineTitle", kLineTitle, fixed);
    d.lstLines = NewList(d.lineList, "lstLines", kLineTitle.size());
    d.lblLast = NewLabel(d.lineList, "lblLast", kLastEmpty, fixed);
    d.lblEnd = NewLabel(d.lineList, "lblEnd", kEndEmpty, fixed);
    d.lblLineTitle->move(kPad + 4, top);
    d.lstLines->move(kPad, d.lblLineTitle->geometry().bottom() + 1);
    d.lblLast->move(kPad + 4, d.lstLines->geometry().bottom() + 2);
    d.lblEnd->move(kPad + 4, d.lblLast->geometry().bottom() + 1);
    d.lineList->resize(d.lstLines->width() + 2 * kPad, d.lblEnd->geometry().bottom() + 1 + kPad);
    // The list is not among the watched widgets, so it keeps its own mouse handling, such as
    // scrolling.
    for (QLabel* label : {d.lblLineTitle, d.lblLast, d.lblEnd})
        d.Watch(label, d.lineList);

    // The picture-entry table.
    QLabel* caption = nullptr;
    d.pictureList = d.NewPanel(m_pictureFrame, "DebugPictureList", "ImageCross", "lblPictureList", QStringLiteral("Picture List"), &caption);
    d.lblPictureCount = NewLabel(d.pictureList, "lblPictureCount", QStringLiteral("0 Pix"), plain);
    d.lblPictureCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    d.pictureTitles = new QWidget(d.pictureList);
    d.pictureTitles->setObjectName(QStringLiteral("PictureTitles"));
    d.title1 = NewLabel(d.pictureTitles, "lblTitle1", kPictureTitle1, fixed);
    d.title2 = NewLabel(d.pictureTitles, "lblTitle2", kPictureTitle2, fixed);
    d.lstPictures = NewList(d.pictureList, "lstPictures", kPictureTitle2.size());
    // Per-pixel scrolling makes the bar's value a pixel distance, which the handler below can
    // subtract directly from the titles' position.
    d.lstPictures->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Overrides the setting from NewList, since this table can become narrower than its rows.
    d.lstPictures->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d.title1->move(4, 0);
    d.title2->move(4, d.title1->geometry().bottom() + 1);
    d.pictureTitles->setGeometry(kPad, top, d.lstPictures->width(), d.title2->geometry().bottom() + 1);
    d.lstPictures->move(kPad, d.pictureTitles->geometry().bottom() + 1);
    d.pictureFullWidth = d.lstPictures->width() + 2 * kPad;
    // Covers the caption alone; zFitDebugPanels adds room for the count.
    d.pictureMinWidth = caption->geometry().right() + 1 + kPad;
    d.pictureList->resize(d.pictureFullWidth, d.lstPictures->geometry().bottom() + 1 + kPad);
    d.SetPictureCount(0);
    // The title rows follow the rows when a narrow panel scrolls them sideways.
    QObject::connect(d.lstPictures->horizontalScrollBar(), &QScrollBar::valueChanged, d.pictureTitles, [&d](int value) {
        // At a scroll value of 30 the titles stand at 4 - 30 = -26, and the container cuts off
        // what lies left of it.
        d.title1->move(4 - value, d.title1->y());
        d.title2->move(4 - value, d.title2->y());
    });
    for (QLabel* label : {d.lblPictureCount, d.title1, d.title2})
        d.Watch(label, d.pictureList);
    d.Watch(d.pictureTitles, d.pictureList);

    // The scroll values; sized again by every refresh.
    d.scrollInfo = d.NewPanel(m_pictureFrame, "DebugScrollInfo", "ImageCross4", "lblScrollInfo", QStringLiteral("V Scroll Info"), &d.lblScrollInfo);
    // Placeholders that give the labels a first size. The window height must stay in the fifth
    // place, because zShowWindowHeight replaces that entry by its index.
    const QStringList initial = {QStringLiteral("Vscroll=xxxxxx"), QStringLiteral("TopIndex=xxxxxx"),
                                 QStringLiteral("Max=xxxxxx"), QStringLiteral("List Shift=xxxxxx"),
                                 QStringLiteral("Window Ht=xxxxxx")};
    int y = top;
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "DebugToolTip" + QByteArray::number(i + 1);
        d.tips[i] = NewLabel(d.scrollInfo, name.constData(), initial[i], plain);
        d.tips[i]->move(kPad, y);
        y = d.tips[i]->geometry().bottom() + 1;
        d.Watch(d.tips[i], d.scrollInfo);
    }
    // Sets the height only. The width comes from SetScrollTexts at the end, which in turn keeps
    // this height.
    d.scrollInfo->resize(d.scrollInfo->width(), y + kPad);

    // The work area in which cells are composed, under its caption and note.
    d.workarea = m_workareaFrame;
    DebugPanels::Paint(d.workarea);
    d.Cross(d.workarea, "ImageCross2", "lblWorkarea", QStringLiteral("Workarea"), nullptr);
    QLabel* note = NewLabel(d.workarea, "lblWorkareaNote", QStringLiteral("WorkArea is used for alignment"), plain);
    note->move(kPad, top);
    d.Watch(note, d.workarea);
    // The work area is widened if its note is longer, while its height is kept.
    const int areaWidth = std::max(m_workArea->width(), note->width());
    m_workArea->setGeometry(kPad, note->geometry().bottom() + 3, areaWidth, m_workArea->height());
    d.workarea->resize(areaWidth + 2 * kPad, m_workArea->geometry().bottom() + 1 + kPad);

    // Hidden explicitly, so that showing the parent does not bring the panels up, and because the
    // refresh methods test isHidden to decide whether to draw or to mark as stale.
    for (QWidget* panel : std::initializer_list<QWidget*>{d.lineList, d.pictureList, d.scrollInfo, d.workarea})
        panel->hide();
    d.SetScrollTexts(initial);
}

void SmartListBox::zPlaceDebugPanels()
{
    const int gapX = 4;
    const int gapY = 4;
    DebugPanels& d = *m_panels;
    // Each position is taken from the panel placed before it, so the order matters. With a work
    // area 60 pixels high the scroll values start at 4 + 60 + 4 = 68, and the picture table stands
    // to their right.
    d.workarea->move(gapX, gapY);
    d.scrollInfo->move(gapX, d.workarea->y() + d.workarea->height() + gapY);
    d.pictureList->move(d.scrollInfo->x() + d.scrollInfo->width() + gapX, d.scrollInfo->y());
    zFitDebugPanels();
}

void SmartListBox::zFitDebugPanels()
{
    // The picture table is as wide as a whole row when the frame has room, else it narrows (down to
    // its caption) so that the line table beside it stays inside the frame; its rows then scroll
    // sideways. A panel the user has dragged stays where it was put.
    const int gapX = 4;
    DebugPanels& d = *m_panels;
    // What remains after the picture table's left edge, the gap and the line table. A frame of 800
    // with the table at 150 and a line table of 130 leaves 800 - 150 - 4 - 130 = 516.
    const int room = m_pictureFrame->width() - d.pictureList->x() - gapX - d.lineList->width();
    // Keeps room for a count of three digits beside the caption, whatever the count is now.
    const int least = d.pictureMinWidth + d.lblPictureCount->fontMetrics().horizontalAdvance(QStringLiteral("000 Pix")) + 2;
    const int width = std::clamp(room, least, d.pictureFullWidth);
    if (width != d.pictureList->width()) {
        d.pictureList->resize(width, d.pictureList->height());
        d.lstPictures->resize(width - 2 * kPad, d.lstPictures->height());
        d.pictureTitles->resize(d.lstPictures->viewport()->width() + d.lstPictures->frameWidth(), d.pictureTitles->height());
        // Called for its placing as much as its text: the count sits at the right edge, which has
        // just moved.
        d.SetPictureCount(m_pictures.size());
    }
    // Done even when the width is unchanged, since the picture table itself may have been moved.
    if (!d.dragged.contains(d.lineList))
        d.lineList->move(d.pictureList->x() + d.pictureList->width() + gapX, d.pictureList->y());
}

// ---- Switches ----

namespace {

// Shows or hides a panel; a panel shown again comes to the front and, when what it lists changed while it was
// hidden, is filled anew.
void ShowPanel(QWidget* panel, bool wantVisible, bool stale, const std::function<void()>& refill)
{
    // This must come before the refill: the refill methods return early for a hidden panel and
    // would just mark it stale again.
    panel->setVisible(wantVisible);
    if (!wantVisible)
        return;
    panel->raise();
    if (stale && refill)
        refill();
}

}  // namespace

// isHidden reports the panel's own switch, so a panel switched on counts as visible even while its
// window is not on screen. These switches need zCreateDebugPanels to have run, as they use
// m_panels unchecked.
bool SmartListBox::DebugLineListVisible() const { return !m_panels->lineList->isHidden(); }

void SmartListBox::SetDebugLineListVisible(bool wantVisible)
{
    ShowPanel(m_panels->lineList, wantVisible, m_panels->linesStale, [this] { zShowAllLines(); });
}

bool SmartListBox::DebugPicListVisible() const { return !m_panels->pictureList->isHidden(); }

void SmartListBox::SetDebugPicListVisible(bool wantVisible)
{
    ShowPanel(m_panels->pictureList, wantVisible, m_panels->picturesStale, [this] { zShowPictureList(); });
}

bool SmartListBox::DebugScrollInfoVisible() const { return !m_panels->scrollInfo->isHidden(); }

void SmartListBox::SetDebugScrollInfoVisible(bool wantVisible)
{
    ShowPanel(m_panels->scrollInfo, wantVisible, m_panels->scrollStale, [this] { zShowScrollInfo(); });
    // Called after the switch so that a panel just shown gets its height text. It also redraws the
    // number in the picture frame, on hiding as well as on showing.
    zShowWindowHeight();
}

bool SmartListBox::DebugWorkareaVisible() const { return !m_panels->workarea->isHidden(); }

void SmartListBox::SetDebugWorkareaVisible(bool wantVisible)
{
    // The work area lists nothing, so it has no stale state and gets an empty refill.
    ShowPanel(m_panels->workarea, wantVisible, false, {});
}

// ---- The line table ----

void SmartListBox::zShowLineList(int line)
{
    // A list without panels has nothing to update, so callers need not test for them.
    if (!m_panels)
        return;
    DebugPanels& d = *m_panels;
    if (d.lineList->isHidden()) {
        d.linesStale = true;
        return;
    }
    // Only counted lines get a row: the spare slot an empty list keeps is not one.
    if (line >= 0 && line < m_store.Count()) {
        const Line& record = m_store[line];
        const QString row = Digits(line, 4) + QLatin1Char('|') + Digits(record.top, 5) + QLatin1Char('|') + Digits(record.height, 4);
        // A row is found by its position, not by its text, so new lines must arrive in ascending
        // order for row and line number to agree.
        if (line >= d.lstLines->count())
            d.lstLines->addItem(row);
        else
            d.lstLines->item(line)->setText(row);
    }
    if (m_store.Count() > 0) {
        const Line& last = m_store[m_store.Count() - 1];
        // The end is the last line's top plus the size of its height, whatever the sign: top 340
        // and height -17 give 357, shown as "End |00357|".
        d.lblEnd->setText(QStringLiteral("End |") + Digits(last.top + std::abs(last.height), 5) + QLatin1Char('|'));
        d.lblLast->setText(QStringLiteral("Last|") + Digits(m_lastLineY, 5) + QLatin1Char('|'));
    } else {
        d.lblEnd->setText(kEndEmpty);
        d.lblLast->setText(kLastEmpty);
    }
}

void SmartListBox::zShowAllLines()
{
    DebugPanels& d = *m_panels;
    // Cleared before the loop, so that if the panel is hidden the calls below can set it again.
    d.linesStale = false;
    d.lstLines->clear();
    for (int line = 0; line < m_store.Count(); ++line)
        zShowLineList(line);
    // With no lines the loop does nothing; this call adds no row but puts the two labels back to
    // their empty texts.
    if (m_store.Count() == 0)
        zShowLineList(0);
}

// ---- The picture-entry table ----

void SmartListBox::zShowPictureRow(int number)
{
    if (!m_panels)
        return;
    DebugPanels& d = *m_panels;
    if (d.pictureList->isHidden()) {
        d.picturesStale = true;
        return;
    }
    // The count is brought up to date even when the number given is out of range and no row is
    // written.
    d.SetPictureCount(m_pictures.size());
    if (number < 0 || static_cast<size_t>(number) >= m_pictures.size())
        return;
    // The bar belongs to the key: without it "100" would also match the row of entry 1000.
    PutRow(d.lstPictures, Digits(number, 3) + QLatin1Char('|'), zFormatPictureEntry(m_pictures[static_cast<size_t>(number)], number));
}

void SmartListBox::zShowPictureSeparator()
{
    // Separators are not remembered: while the panel is hidden none is added, and a refill from
    // zShowPictureList leaves them out.
    if (m_panels && !m_panels->pictureList->isHidden())
        m_panels->lstPictures->addItem(QString(kPictureTitle2.size(), QLatin1Char('-')));
}

void SmartListBox::zShowPictureList()
{
    if (!m_panels)
        return;
    DebugPanels& d = *m_panels;
    // Emptied even when hidden, so no old rows survive. That is why a hidden table counts as stale
    // only when there are entries it lacks.
    d.lstPictures->clear();
    d.SetPictureCount(m_pictures.size());
    if (d.pictureList->isHidden()) {
        d.picturesStale = !m_pictures.empty();
        return;
    }
    d.picturesStale = false;
    for (size_t i = 0; i < m_pictures.size(); ++i)
        d.lstPictures->addItem(zFormatPictureEntry(m_pictures[i], static_cast<int>(i)));
}

// ---- The scroll values ----

void SmartListBox::zShowScrollInfo()
{
    if (!m_panels)
        return;
    DebugPanels& d = *m_panels;
    if (d.scrollInfo->isHidden()) {
        d.scrollStale = true;
        return;
    }
    d.scrollStale = false;
    // The width follows the line count so the numbers keep an even length: 100 lines have indexes
    // 0 to 99 and need 2 digits, while 250 lines show index 7 as "007".
    const int digits = m_store.Count() <= 100 ? 2 : m_store.Count() <= 999 ? 3 : m_store.Count() <= 9999 ? 4 : m_store.Count() <= 99999 ? 5 : 6;
    d.SetScrollTexts({QStringLiteral("TopIndex=") + Digits(m_listTopIndex, digits),
                      QStringLiteral("Vscroll=") + Digits(m_vScroll->Value(), digits),
                      QStringLiteral("Max=") + Digits(m_vScroll->maximum(), digits),
                      QStringLiteral("List top=") + Digits(TopOf(m_listPicture), 6),
                      QStringLiteral("Window Ht=") + Digits(m_layout->m_windowHeight, 6)});
}

void SmartListBox::zShowWindowHeight()
{
    if (!m_panels)
        return;
    // The frame is cleared first in any case, so with m_debugFlag off an earlier number disappears
    // and none replaces it.
    m_pictureFrame->Cls();
    m_pictureFrame->SetForeColor(Win::OleColor(0x00FFFFFFu));
    QFont font = m_pictureFrame->SurfaceFont();
    font.setPointSize(6);
    m_pictureFrame->SetSurfaceFont(font);
    if (m_debugFlag) {
        m_pictureFrame->SetCurrentX(WidthOf(m_listPicture) + 2 * m_tppX);
        // One text height and a small margin above the frame's bottom, just right of the list
        // picture.
        m_pictureFrame->SetCurrentY(HeightOf(m_pictureFrame) - m_pictureFrame->TextHeight(QStringLiteral("A")) - 4 * m_tppY);
        m_pictureFrame->Print(QString::number(HeightOf(m_listPicture)));
    }
    DebugPanels& d = *m_panels;
    if (d.scrollInfo->isHidden())
        return;
    // SetScrollTexts measures the widest of the texts it is given, so the four unchanged ones are
    // read back from their labels and passed along.
    QStringList texts;
    for (QLabel* tip : d.tips)
        texts << tip->text();
    // This shows the list picture's height until the next zShowScrollInfo writes the layout's
    // value in the same place.
    texts[4] = QStringLiteral("Window Ht=") + Digits(HeightOf(m_listPicture), 5);
    d.SetScrollTexts(texts);
}

// Empties the line and picture tables whether or not they are shown. Their stale flags are dropped
// too, as there is nothing left to fill in; the scroll values are not touched.
void SmartListBox::zClearDebugPanels()
{
    if (!m_panels)
        return;
    m_panels->lstLines->clear();
    m_panels->lblEnd->setText(kEndEmpty);
    m_panels->lblLast->setText(kLastEmpty);
    m_panels->linesStale = false;
    m_panels->lstPictures->clear();
    m_panels->SetPictureCount(0);
    m_panels->picturesStale = false;
}
