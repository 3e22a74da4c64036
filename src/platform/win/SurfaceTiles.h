#pragma once
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

// The persistent image of a picture box, kept as drawing records instead of one bitmap: a list
// canvas tens of thousands of lines tall would otherwise need hundreds of megabytes. Records are
// filed in horizontal bands; a band is rasterised when it is shown or a pixel of it is read, and a
// few rasterised bands are cached. A fill that covers older records of a band drops them, so
// repainting a line in place does not pile records up. All coordinates are pixels.
class SurfaceTiles
{
public:
    struct Op
    {
        // Text is drawn character by character; LaidOutText as one run of the text layout, in
        // visual order with joined forms.
        enum Kind : uint8_t { Fill, Outline, Line, Text, Pixmap, Pixel, LaidOutText };
        Kind kind = Fill;
        QRect bounds;   // pixels the record may touch
        QRect clip;     // null: no clip
        QColor colour;
        QPoint a, b;    // line ends; text origin (left, baseline) in a
        QFont font;
        QString text;
        QPixmap pixmap;
        QRect source;   // pixmap: the part drawn into bounds
        uint64_t seq = 0;
    };

    static constexpr int kBandHeight = 256;

    void Reset(const QColor& background);
    void SetWidth(int width);
    int Width() const { return m_width; }
    const QColor& Background() const { return m_background; }

    void Add(Op op);

    // The pixels of rect (clipped to the surface) drawn onto painter at rect's top-left.
    void Render(QPainter& painter, const QRect& rect);
    QColor Pixel(int x, int y);
    // Every record that touches rect, oldest first.
    std::vector<Op> OpsIn(const QRect& rect) const;
    size_t RecordCount() const;

    static void Draw(QPainter& painter, const Op& op);
    // The whole pixels a run of laid-out text advances, as LaidOutText draws it.
    static int LaidOutAdvance(const QFont& font, const QString& text);

private:
    const QImage& Band(int band);
    void DrawOnCachedBands(const Op& op);
    void DropCovered(std::vector<Op>& list, const Op& fill) const;

    QColor m_background = Qt::white;
    int m_width = 1;
    uint64_t m_nextSeq = 1;
    QHash<int, std::vector<Op>> m_bands;  // records within one band
    std::vector<Op> m_tall;               // records across many bands
    QHash<int, QImage> m_cache;
    QList<int> m_cacheOrder;              // least recently used first
};
