/*
 * Checks that a text record comes back from the tiles pixel for pixel as a plain painter draws it.
 * A helper draws the reference image one character at a time; the test adds the same text to a
 * fresh surface, renders the area around it into a second image and compares the two. The cases
 * vary weight, slant, underline and script, and run at two heights so that more than one band is
 * rasterised.
 */
#include "platform/win/SurfaceTiles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Text as the surface has always drawn it: each character on its own at whole-pixel advances.
QImage DrawnCharByChar(const QSize& size, const QFont& font, const QColor& colour, const QString& text, QPoint origin)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font);
    double x = origin.x();
    for (const QChar c : text) {
        painter.drawText(QPointF(x, origin.y()), QString(c));
        // Advances are rounded up, so a character 7.2 pixels wide moves the next one by 8 and
        // every origin stays on a whole pixel.
        x += std::ceil(metrics.horizontalAdvance(c));
    }
    return image;
}

// The same text recorded on tiles, in the first band and in a later one, and read back.
TEST(SurfaceTiles, TextLooksAsDrawnCharacterByCharacter)
{
    const auto font = [](int size, bool bold, bool italic, bool underline) {
        QFont f;
        f.setPointSize(size);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        return f;
    };
    const struct
    {
        QFont font;
        QString text;
    } cases[] = {
        {font(10, false, false, false), QStringLiteral("name 00042 kind 3, WWW iii")},
        {font(10, true, false, false), QStringLiteral("Bold: 1,234.50 ffi fl")},
        {font(12, false, true, false), QStringLiteral("Italic leans past its advance")},
        {font(9, false, false, true), QStringLiteral("underlined sender 17")},
        {font(10, false, false, false), QStringLiteral("accents \u00e9\u00e0\u00fc\u00df \u20ac5 and \u6f22\u5b57")},
    };
    for (const auto& c : cases) {
        // With 256-pixel bands, baseline 20 covers rows 0 to 29 in the first band, and baseline
        // 286 covers rows 266 to 295, wholly inside the second.
        for (const int baseline : {20, SurfaceTiles::kBandHeight + 30}) {
            SurfaceTiles tiles;
            tiles.Reset(Qt::white);
            tiles.SetWidth(420);
            SurfaceTiles::Op op;
            op.kind = SurfaceTiles::Op::Text;
            op.font = c.font;
            op.colour = QColor(0x20, 0x40, 0xC0);
            op.text = c.text;
            op.a = QPoint(3, baseline);
            op.bounds = QRect(0, baseline - 20, 420, 30);
            tiles.Add(op);
            const QRect area(0, baseline - 20, 420, 30);
            QImage recorded(area.size(), QImage::Format_ARGB32_Premultiplied);
            recorded.fill(Qt::white);
            {
                QPainter painter(&recorded);
                // Render draws at the area's own position on the surface, so the shift brings its
                // top row to row 0 of the small image.
                painter.translate(0, -area.top());
                tiles.Render(painter, area);
            }
            // The area starts 20 pixels above the baseline, so in the reference image the baseline
            // is at 20 for both heights.
            const QImage expected = DrawnCharByChar(area.size(), c.font, op.colour, c.text, QPoint(3, 20));
            EXPECT_EQ(recorded, expected) << c.text.toStdString() << " at " << baseline;
        }
    }
}

}  // namespace
