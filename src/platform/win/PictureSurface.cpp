/*
 * Turns drawing calls into records instead of pixels: Print, Line, PSet, PaintPicture and CopyFrom
 * convert scale units to surface pixels and build an Op, which Record stores in m_tiles before
 * asking for a repaint of the part in view. paintEvent, Image and Point produce pixels from those
 * same records. Records hold surface coordinates, and the view origin is applied only on the way
 * to the widget. Record, Point, Image and paintEvent first pass the current surface width to
 * m_tiles, since it can change with the widget or the view.
 */
#include "platform/win/PictureSurface.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "platform/win/TextClusters.h"
#include "platform/win/modTwips.h"

namespace {
// A surface stops growing at this many pixels across or down and clips what lies beyond.
constexpr int kMaximumPixels = 4'000'000;
constexpr int kMaximumWidth = 16'384;
}  // namespace

PictureSurface::PictureSurface(QWidget* parent) : QWidget(parent)
{
    // The widget's font is copied once; from here on SetSurfaceFont is what changes the font used
    // for printing and measuring.
    m_font = font();
    setMaximumSize(kMaximumWidth, kMaximumPixels);
    // Sets the colour already held, for its side effects: the opaque-paint attribute is chosen and
    // the bands get their background.
    SetBackColor(m_back);
}

void PictureSurface::SetBackColor(const QColor& colour)
{
    m_back = colour;
    // The bands are filled with the back colour and cover every pixel shown, so with an opaque
    // one nothing beneath them needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent, m_back.alpha() == 255);
    // Changing the colour thus drops everything drawn and moves the print position back to 0, 0,
    // so it belongs before the drawing.
    Cls();
}

void PictureSurface::SetSurfaceFont(const QFont& font)
{
    if (font == m_font)
        return;
    // Text already printed keeps its look, as each record carries its own font. Both caches
    // describe the old font and must be dropped together, or new text would be spaced by old
    // widths.
    m_font = font;
    m_metrics.reset();
    m_advances.fill(0);
}

const QFontMetricsF& PictureSurface::Metrics() const
{
    if (!m_metrics)
        m_metrics.emplace(m_font);
    return *m_metrics;
}

// The cache stores the advance plus one, so that 0 can mean "not measured" and a zero-width
// character is still cached. A width of 6.2 rounds up to 7, is stored as 8 and read back as 7.
// Characters from 256 up are measured at every call.
int PictureSurface::CharAdvance(QChar c) const
{
    const char16_t code = c.unicode();
    if (code < m_advances.size() && m_advances[code] > 0)
        return m_advances[code] - 1;
    const int advance = static_cast<int>(std::ceil(Metrics().horizontalAdvance(c)));
    if (code < m_advances.size())
        m_advances[code] = static_cast<int16_t>(advance + 1);
    return advance;
}

int PictureSurface::TextPixels(const QString& text) const
{
    if (text.size() == 1)
        return CharAdvance(text[0]);
    int pixels = 0;
    TextClusters clusters(text);
    for (qsizetype p = 0; p < text.size();) {
        const qsizetype end = clusters.End(p);
        // A letter with a combining accent is two code units, so end is p + 2 and the pair is
        // measured as one; a cluster of one unit goes through the cache.
        pixels += end == p + 1 ? CharAdvance(text[p]) : ClusterAdvance(QStringView(text).sliced(p, end - p));
        p = end;
    }
    return pixels;
}

int PictureSurface::ClusterAdvance(QStringView cluster) const
{
    return static_cast<int>(std::ceil(Metrics().horizontalAdvance(cluster.toString())));
}

void PictureSurface::Cls()
{
    m_tiles.Reset(m_back);
    m_currentX = 0;
    m_currentY = 0;
    update();
}

// Rounds to the nearest pixel, halves away from zero. The cast cuts toward zero, hence the signed
// 0.5: at 15 twips per pixel, 100 twips give 6.67 + 0.5, cut to 7, and -100 give -7. The
// horizontal scale serves for heights as well.
int PictureSurface::ToPixels(double length) const
{
    if (m_scaleMode == vbPixels)
        return static_cast<int>(std::lround(length));
    const double pixels = length / ScreenTwipsPerPixelX();
    return static_cast<int>(pixels + (pixels >= 0 ? 0.5 : -0.5));
}

// Whole pixels survive the way through scale units and back by ToPixels, so print positions built
// from advances do not drift.
double PictureSurface::FromPixels(int pixels) const
{
    return m_scaleMode == vbPixels ? pixels : static_cast<double>(pixels) * ScreenTwipsPerPixelX();
}

void PictureSurface::SetView(const QSize& surface, const QPoint& origin)
{
    // Only a moved origin asks for a repaint here; a new size alone just updates the width. Once a
    // view is set, SurfaceSize() no longer follows the widget.
    const bool moved = origin != m_origin;
    m_viewed = true;
    m_surface = surface;
    m_origin = origin;
    m_tiles.SetWidth(surface.width());
    if (moved)
        update();
}

void PictureSurface::Record(SurfaceTiles::Op op)
{
    m_tiles.SetWidth(SurfaceSize().width());
    // A null clip means unclipped, so intersecting with it would wrongly leave nothing to repaint.
    // The area is worked out before op is moved from on the next line.
    const QRect dirty = op.clip.isNull() ? op.bounds : op.bounds & op.clip;
    m_tiles.Add(std::move(op));
    // Drawn while a paint is on (its owner drawing what is about to show): the paint shows what
    // lies in its region, and the rest is asked for once when it ends.
    if (testAttribute(Qt::WA_WState_InPaintEvent))
        m_drawnWhilePainting |= dirty;
    else if (const QRect shown = dirty.translated(-m_origin) & rect(); !shown.isEmpty())
        update(shown);
}

namespace {

// Text that character-by-character drawing shows wrongly: right-to-left letters (drawn in their
// order), letters that join their neighbours, and invisible format characters (a soft hyphen).
// Other text draws the same either way and keeps the quicker drawing.
bool NeedsTextLayout(const QString& text)
{
    for (const QChar c : text) {
        // ASCII has none of the properties tested below, so it skips the Unicode lookups.
        if (c.unicode() < 0x80)
            continue;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDF:
        case QChar::DirPDI: return true;
        default: break;
        }
        // Combining accents have the transparent joining type, and on their own they do not call
        // for the layout.
        if (c.category() == QChar::Other_Format || (c.joiningType() != QChar::Joining_None && c.joiningType() != QChar::Joining_Transparent))
            return true;
    }
    return false;
}

}  // namespace

void PictureSurface::Print(const QString& text, bool newLine)
{
    const int x = ToPixels(m_currentX);
    const int y = ToPixels(m_currentY);
    const bool laidOut = m_textLayout && NeedsTextLayout(text);
    // Measured the same way as the text will be drawn, so the next Print starts where this one
    // ends.
    const int advance = laidOut ? SurfaceTiles::LaidOutAdvance(m_font, text) : TextPixels(text);
    if (!text.isEmpty()) {
        SurfaceTiles::Op op;
        op.kind = laidOut ? SurfaceTiles::Op::LaidOutText : SurfaceTiles::Op::Text;
        op.font = m_font;
        op.colour = m_fore;
        op.text = text;
        // Text is placed by its baseline, so the ascent is added to the top of the line.
        op.a = QPoint(x, y + static_cast<int>(std::lround(Metrics().ascent())));
        // Italic glyphs lean past their advance; a little room on each side keeps them whole.
        op.bounds = QRect(x - 2, y, advance + 4 + static_cast<int>(Metrics().height() / 3),
                          static_cast<int>(std::ceil(Metrics().height())) + 1);
        Record(std::move(op));
    }
    // A new line starts at 0, not at the x where this text began, and moves down by the line
    // height rounded up to whole pixels. This happens for empty text too, which leaves no record.
    if (newLine) {
        m_currentX = 0;
        m_currentY += FromPixels(static_cast<int>(std::ceil(Metrics().height())));
    } else {
        m_currentX += FromPixels(advance);
    }
}

double PictureSurface::TextWidth(const QString& text) const
{
    return FromPixels(m_textLayout && NeedsTextLayout(text) ? SurfaceTiles::LaidOutAdvance(m_font, text) : TextPixels(text));
}

double PictureSurface::CharactersWidth(const QString& text) const
{
    return FromPixels(TextPixels(text));
}

double PictureSurface::TextHeight(const QString& text) const
{
    // Counts line breaks, so an empty text is one line high and a text with one break is two.
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    return FromPixels(static_cast<int>(std::ceil(Metrics().height())) * lines);
}

void PictureSurface::PaintPicture(const QPixmap& picture, double x, double y, double width, double height,
                                  const QRect& source)
{
    if (picture.isNull())
        return;
    SurfaceTiles::Op op;
    op.kind = SurfaceTiles::Op::Pixmap;
    op.pixmap = picture;
    op.source = source.isNull() ? picture.rect() : source;
    // Without a width the size comes from the source part in picture pixels, with no scale
    // conversion; the same holds for the height.
    const int w = width > 0 ? ToPixels(width) : op.source.width();
    const int h = height > 0 ? ToPixels(height) : op.source.height();
    op.bounds = QRect(ToPixels(x), ToPixels(y), w, h);
    Record(std::move(op));
}

void PictureSurface::CopyFrom(const PictureSurface& from, double x, double y, double width, double height,
                              double dx, double dy)
{
    const QRect source(from.ToPixels(x), from.ToPixels(y), from.ToPixels(width), from.ToPixels(height));
    if (source.isEmpty())
        return;
    // Source corner 10, 20 copied to 100, 50 gives a shift of 90, 30, which is then applied to
    // every coordinate of a record.
    const QPoint shift = QPoint(ToPixels(dx), ToPixels(dy)) - source.topLeft();
    const QRect target = source.translated(shift);
    SurfaceTiles::Op ground;
    ground.kind = SurfaceTiles::Op::Fill;
    ground.bounds = target;
    ground.colour = from.m_tiles.Background();
    // Covers what stood in the target with the other surface's background, so it must be recorded
    // before the copied records.
    Record(ground);
    for (SurfaceTiles::Op op : from.m_tiles.OpsIn(source)) {
        op.bounds.translate(shift);
        op.a += shift;
        op.b += shift;
        // A record may reach beyond the copied part. Clipping it to the target, and to its own
        // moved clip if it has one, keeps it from drawing outside.
        op.clip = op.clip.isNull() ? target : op.clip.translated(shift) & target;
        if (op.clip.isEmpty())
            continue;
        Record(std::move(op));
    }
}

void PictureSurface::Line(double x1, double y1, double x2, double y2, const QColor& colour, bool box, bool fill)
{
    const QPoint a(ToPixels(x1), ToPixels(y1));
    const QPoint b(ToPixels(x2), ToPixels(y2));
    SurfaceTiles::Op op;
    op.colour = colour;
    if (!box) {
        op.kind = SurfaceTiles::Op::Line;
        op.a = a;
        op.b = b;
        op.bounds = QRect(a, b).normalized().adjusted(0, 0, 1, 1);
    } else {
        op.kind = fill ? SurfaceTiles::Op::Fill : SurfaceTiles::Op::Outline;
        // QRect counts both corner points as inside: 2, 3 to 5, 6 is 4 by 4 pixels.
        op.bounds = QRect(a, b).normalized();
    }
    Record(std::move(op));
}

void PictureSurface::PSet(double x, double y, const QColor& colour)
{
    SurfaceTiles::Op op;
    op.kind = SurfaceTiles::Op::Pixel;
    op.colour = colour;
    op.bounds = QRect(ToPixels(x), ToPixels(y), 1, 1);
    // A point off the surface leaves no record.
    if (QRect(QPoint(), SurfaceSize()).contains(op.bounds.topLeft()))
        Record(std::move(op));
}

QColor PictureSurface::Point(double x, double y) const
{
    const QPoint p(ToPixels(x), ToPixels(y));
    if (!QRect(QPoint(), SurfaceSize()).contains(p))
        return {};
    m_tiles.SetWidth(SurfaceSize().width());
    return m_tiles.Pixel(p.x(), p.y());
}

QImage PictureSurface::Image() const
{
    // At least one pixel each way, because QPainter cannot paint on an image of size zero.
    QImage image(SurfaceSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(m_back);
    m_tiles.SetWidth(SurfaceSize().width());
    QPainter painter(&image);
    m_tiles.Render(painter, image.rect());
    return image;
}

void PictureSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(event->rect(), m_back);
    m_tiles.SetWidth(SurfaceSize().width());
    // With the origin at 0, 1000, widget row 0 shows surface row 1000; the event's rectangle is
    // shifted the other way to find the records.
    painter.translate(-m_origin);
    m_tiles.Render(painter, event->rect().translated(m_origin));
    if (!m_drawnWhilePainting.isEmpty()) {
        // Only what this paint did not cover is asked for. Otherwise an owner that draws during
        // every paint would trigger the next one without end.
        const QRegion rest = (QRegion(m_drawnWhilePainting.translated(-m_origin)) & rect()) - event->region();
        m_drawnWhilePainting = QRect();
        if (!rest.isEmpty())
            update(rest);
    }
}

void PictureSurface::resizeEvent(QResizeEvent*)
{
    // What was drawn stays; a wider surface shows more of it.
    m_tiles.SetWidth(SurfaceSize().width());
}
