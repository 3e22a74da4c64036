#include "platform/win/SurfaceTiles.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/win/TextClusters.h"

namespace {

constexpr int kTallBands = 4;     // a record over more bands than this is kept once, not per band
constexpr int kCachedBands = 48;  // rasterised bands kept
constexpr int kNarrowFill = 8;    // a fill this narrow (a separator) never covers band records

int BandOf(int y)
{
    return y >= 0 ? y / SurfaceTiles::kBandHeight : -1 - (-1 - y) / SurfaceTiles::kBandHeight;
}

bool SameFill(const SurfaceTiles::Op& a, const SurfaceTiles::Op& b)
{
    return a.kind == b.kind && a.bounds == b.bounds && a.clip == b.clip && a.colour == b.colour;
}

// One character of a font as drawing it alone places it: the glyphs Qt shapes it into, relative to
// the origin on the baseline, and its advance rounded up to whole pixels. A character that needs
// more than one font (or none) is drawn as text instead (byGlyphs false).
struct CharGlyphs
{
    bool byGlyphs = false;
    QRawFont font;
    QList<quint32> indexes;
    QList<QPointF> offsets;
    int advance = 0;
};

// The characters of the fonts text is drawn in, each shaped and measured once: shaping a
// character costs far more than drawing its glyph, and bands are drawn again and again.
class GlyphCache
{
public:
    const CharGlyphs& Of(const QFont& font, QChar c)
    {
        Chars& chars = FontOf(font).chars;
        auto [it, made] = chars.try_emplace(c.unicode());
        if (made)
            it->second = Shape(font, c);
        return it->second;
    }

    // The whole-pixel advance of a cluster of several UTF-16 units (an emoji, a letter with marks).
    int ClusterAdvance(const QFont& font, const QString& cluster)
    {
        QHash<QString, int>& clusters = FontOf(font).clusters;
        auto it = clusters.find(cluster);
        if (it == clusters.end())
            it = clusters.insert(cluster, static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(cluster))));
        return it.value();
    }

private:
    using Chars = std::unordered_map<char16_t, CharGlyphs>;
    struct Font
    {
        Chars chars;
        QHash<QString, int> clusters;
    };

    Font& FontOf(const QFont& font)
    {
        if (m_last && m_lastFont == font)
            return *m_last;
        auto it = m_fonts.find(font);
        if (it == m_fonts.end()) {
            // A program that keeps making new fonts would otherwise grow the cache without end.
            if (m_fonts.size() >= 64)
                m_fonts.clear();
            it = m_fonts.insert(font, Font{});
        }
        m_lastFont = font;
        m_last = &it.value();
        return *m_last;
    }

    static CharGlyphs Shape(const QFont& font, QChar c)
    {
        CharGlyphs glyphs;
        glyphs.advance = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(c)));
        QTextLayout layout(QString(c), font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1 || runs.front().glyphIndexes().isEmpty())
            return glyphs;
        const QGlyphRun& run = runs.front();
        glyphs.byGlyphs = true;
        glyphs.font = run.rawFont();
        glyphs.indexes = run.glyphIndexes();
        for (const QPointF& at : run.positions())
            glyphs.offsets.append(at - QPointF(0, line.ascent()));
        return glyphs;
    }

    QHash<QFont, Font> m_fonts;
    QFont m_lastFont;
    Font* m_last = nullptr;
};

GlyphCache& Glyphs()
{
    static GlyphCache cache;
    return cache;
}

// Text character by character at whole-pixel advances, as the surface measures them; a character
// is a grapheme cluster, and one of several UTF-16 units is drawn as text on its own. Characters
// of one font go to the painter as one run of glyphs at the places drawing each alone gives them.
void DrawText(QPainter& painter, const QFont& font, const QString& text, QPoint origin)
{
    painter.setFont(font);
    const bool decorated = font.underline() || font.strikeOut() || font.overline();
    QGlyphRun run;
    QList<quint32> indexes;
    QList<QPointF> places;
    const auto flush = [&] {
        if (indexes.isEmpty())
            return;
        run.setGlyphIndexes(indexes);
        run.setPositions(places);
        painter.drawGlyphRun(QPointF(), run);
        indexes.clear();
        places.clear();
    };
    double x = origin.x();
    TextClusters clusters(text);
    for (qsizetype p = 0; p < text.size();) {
        const qsizetype end = clusters.End(p);
        if (end > p + 1) {
            flush();
            const QString cluster = text.sliced(p, end - p);
            painter.drawText(QPointF(x, origin.y()), cluster);
            x += Glyphs().ClusterAdvance(font, cluster);
            p = end;
            continue;
        }
        const QChar c = text[p++];
        const CharGlyphs& glyphs = Glyphs().Of(font, c);
        // Decorations are drawn per character as text draws them.
        if (decorated || !glyphs.byGlyphs) {
            flush();
            painter.drawText(QPointF(x, origin.y()), QString(c));
        } else {
            if (!indexes.isEmpty() && run.rawFont() != glyphs.font)
                flush();
            if (indexes.isEmpty())
                run.setRawFont(glyphs.font);
            indexes.append(glyphs.indexes);
            for (const QPointF& offset : glyphs.offsets)
                places.append(QPointF(x, origin.y()) + offset);
        }
        x += glyphs.advance;
    }
    flush();
}

// One line of text in the text layout: left to right as the base direction, right-to-left runs
// in their order, letters joined and shaped, invisible characters (a soft hyphen) not drawn.
struct LaidOutLine
{
    LaidOutLine(const QFont& font, const QString& text) : layout(text, font)
    {
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
    }
    QTextLayout layout;
    QTextLine line;
};

}  // namespace

int SurfaceTiles::LaidOutAdvance(const QFont& font, const QString& text)
{
    const LaidOutLine laid(font, text);
    return laid.line.isValid() ? static_cast<int>(std::ceil(laid.line.naturalTextWidth())) : 0;
}

void SurfaceTiles::Reset(const QColor& background)
{
    m_background = background;
    m_bands.clear();
    m_tall.clear();
    m_cache.clear();
    m_cacheOrder.clear();
}

void SurfaceTiles::SetWidth(int width)
{
    width = std::max(1, width);
    if (width == m_width)
        return;
    m_width = width;
    m_cache.clear();
    m_cacheOrder.clear();
}

void SurfaceTiles::DropCovered(std::vector<Op>& list, const Op& fill) const
{
    const QRect area = fill.clip.isNull() ? fill.bounds : fill.bounds & fill.clip;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Op& old) {
                                  const QRect touched = old.clip.isNull() ? old.bounds : old.bounds & old.clip;
                                  return area.contains(touched);
                              }),
               list.end());
}

void SurfaceTiles::Add(Op op)
{
    if (op.bounds.isEmpty())
        return;
    op.seq = m_nextSeq++;
    const bool opaqueFill = op.kind == Op::Fill && op.colour.alpha() == 255;
    const int first = BandOf(op.bounds.top());
    const int last = BandOf(op.bounds.bottom());
    if (last - first + 1 > kTallBands) {
        if (opaqueFill) {
            DropCovered(m_tall, op);
            if (op.bounds.width() >= kNarrowFill) {
                for (auto it = m_bands.begin(); it != m_bands.end(); ++it) {
                    if (it.key() >= first && it.key() <= last)
                        DropCovered(it.value(), op);
                }
            }
        } else {
            m_tall.erase(std::remove_if(m_tall.begin(), m_tall.end(), [&](const Op& old) { return SameFill(old, op); }),
                         m_tall.end());
        }
        DrawOnCachedBands(op);
        m_tall.push_back(std::move(op));
        return;
    }
    DrawOnCachedBands(op);
    for (int band = first; band <= last; ++band) {
        std::vector<Op>& list = m_bands[band];
        if (opaqueFill)
            DropCovered(list, op);
        list.push_back(op);
    }
}

void SurfaceTiles::DrawOnCachedBands(const Op& op)
{
    if (m_cache.isEmpty())
        return;
    const int first = BandOf(op.bounds.top());
    const int last = BandOf(op.bounds.bottom());
    const auto draw = [&](int band, QImage& image) {
        QPainter painter(&image);
        painter.translate(0, -band * kBandHeight);
        Draw(painter, op);
    };
    if (last - first + 1 > m_cache.size()) {
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it.key() >= first && it.key() <= last)
                draw(it.key(), it.value());
        }
        return;
    }
    for (int band = first; band <= last; ++band) {
        if (auto it = m_cache.find(band); it != m_cache.end())
            draw(band, it.value());
    }
}

const QImage& SurfaceTiles::Band(int band)
{
    auto cached = m_cache.find(band);
    if (cached != m_cache.end()) {
        m_cacheOrder.removeOne(band);
        m_cacheOrder.append(band);
        return cached.value();
    }
    QImage image(m_width, kBandHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(m_background);
    const int top = band * kBandHeight;
    const QRect area(0, top, m_width, kBandHeight);
    std::vector<const Op*> ops;
    if (auto it = m_bands.constFind(band); it != m_bands.constEnd()) {
        for (const Op& op : it.value())
            ops.push_back(&op);
    }
    for (const Op& op : m_tall) {
        if (op.bounds.intersects(area))
            ops.push_back(&op);
    }
    std::sort(ops.begin(), ops.end(), [](const Op* a, const Op* b) { return a->seq < b->seq; });
    {
        QPainter painter(&image);
        painter.translate(0, -top);
        for (const Op* op : ops)
            Draw(painter, *op);
    }
    if (m_cacheOrder.size() >= kCachedBands)
        m_cache.remove(m_cacheOrder.takeFirst());
    m_cacheOrder.append(band);
    return m_cache.insert(band, image).value();
}

void SurfaceTiles::Render(QPainter& painter, const QRect& rect)
{
    const QRect area = rect & QRect(0, rect.top(), m_width, rect.height());
    if (area.isEmpty())
        return;
    for (int band = BandOf(area.top()); band <= BandOf(area.bottom()); ++band) {
        const int top = band * kBandHeight;
        const QRect part = area & QRect(0, top, m_width, kBandHeight);
        painter.drawImage(part.topLeft(), Band(band), part.translated(0, -top));
    }
}

QColor SurfaceTiles::Pixel(int x, int y)
{
    if (x < 0 || x >= m_width || y < 0)
        return {};
    return Band(BandOf(y)).pixelColor(x, y - BandOf(y) * kBandHeight);
}

std::vector<SurfaceTiles::Op> SurfaceTiles::OpsIn(const QRect& rect) const
{
    std::vector<Op> ops;
    for (auto it = m_bands.constBegin(); it != m_bands.constEnd(); ++it) {
        const int top = it.key() * kBandHeight;
        if (top > rect.bottom() || top + kBandHeight <= rect.top())
            continue;
        for (const Op& op : it.value()) {
            // A record over two bands is filed in both; keep it once.
            if (op.bounds.intersects(rect) && BandOf(std::max(op.bounds.top(), rect.top())) == it.key())
                ops.push_back(op);
        }
    }
    for (const Op& op : m_tall) {
        if (op.bounds.intersects(rect))
            ops.push_back(op);
    }
    std::sort(ops.begin(), ops.end(), [](const Op& a, const Op& b) { return a.seq < b.seq; });
    return ops;
}

size_t SurfaceTiles::RecordCount() const
{
    size_t count = m_tall.size();
    for (const auto& list : m_bands)
        count += list.size();
    return count;
}

void SurfaceTiles::Draw(QPainter& painter, const Op& op)
{
    painter.save();
    if (!op.clip.isNull())
        painter.setClipRect(op.clip, Qt::IntersectClip);
    switch (op.kind) {
    case Op::Fill:
        painter.fillRect(op.bounds, op.colour);
        break;
    case Op::Outline:
        painter.setPen(op.colour);
        painter.drawRect(op.bounds.adjusted(0, 0, -1, -1));
        break;
    case Op::Line:
        painter.setPen(op.colour);
        painter.drawLine(op.a, op.b);
        break;
    case Op::Pixel:
        painter.fillRect(op.bounds, op.colour);
        break;
    case Op::Pixmap:
        painter.drawPixmap(op.bounds, op.pixmap, op.source);
        break;
    case Op::Text:
        painter.setPen(op.colour);
        DrawText(painter, op.font, op.text, op.a);
        break;
    case Op::LaidOutText: {
        painter.setPen(op.colour);
        const LaidOutLine laid(op.font, op.text);
        if (laid.line.isValid())
            laid.layout.draw(&painter, QPointF(op.a.x(), op.a.y() - laid.line.ascent()));
        break;
    }
    }
    painter.restore();
}
