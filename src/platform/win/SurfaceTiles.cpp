#include "platform/win/SurfaceTiles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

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

}  // namespace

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
    case Op::Text: {
        // Character by character at whole-pixel advances, as the surface measures them.
        painter.setFont(op.font);
        painter.setPen(op.colour);
        const QFontMetricsF metrics(op.font);
        double x = op.a.x();
        for (const QChar c : op.text) {
            painter.drawText(QPointF(x, op.a.y()), QString(c));
            x += std::ceil(metrics.horizontalAdvance(c));
        }
        break;
    }
    }
    painter.restore();
}
