#pragma once
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "platform/win/SurfaceTiles.h"



// A drawing surface with a persistent image: what is drawn stays until Cls and shows at every
// paint. Text is printed at a print position (CurrentX, CurrentY) that printing advances; lengths
// are twips or pixels after ScaleMode. The image is kept as drawing records in bands (SurfaceTiles),
// so a very tall surface costs memory only for what is drawn on it. Text advances by whole pixels
// per character (a grapheme cluster: a letter with its marks, an emoji with its modifiers), so
// printing a text at once or a character at a time ends at the same place.
class PictureSurface : public QWidget
{
    Q_OBJECT

public:
    enum ScaleModes { vbTwips = 1, vbPixels = 3 };

    explicit PictureSurface(QWidget* parent = nullptr);

    int ScaleMode() const { return m_scaleMode; }
    void SetScaleMode(int mode) { m_scaleMode = mode == vbPixels ? vbPixels : vbTwips; }

    QColor BackColor() const { return m_back; }
    void SetBackColor(const QColor& colour);
    QColor ForeColor() const { return m_fore; }
    void SetForeColor(const QColor& colour) { m_fore = colour; }
    QFont SurfaceFont() const { return m_font; }
    void SetSurfaceFont(const QFont& font);

    double CurrentX() const { return m_currentX; }
    double CurrentY() const { return m_currentY; }
    void SetCurrentX(double x) { m_currentX = x; }
    void SetCurrentY(double y) { m_currentY = y; }

    // Clears the image to the back colour and puts the print position at 0, 0.
    void Cls();
    // Prints text at the print position; afterwards the position stands at the start of the next
    // line (newLine) or just after the text.
    void Print(const QString& text, bool newLine = true);
    double TextWidth(const QString& text) const;
    // Text that needs it (right to left, joined letters, format characters) printed and measured
    // with the text layout instead of character by character; off by default.
    void SetTextLayout(bool on) { m_textLayout = on; }
    // The width of text measured character by character, whatever the mode: a quick estimate.
    double CharactersWidth(const QString& text) const;
    double TextHeight(const QString& text) const;
    // Draws a picture stretched into x, y, width, height (scale units); width or height 0 keeps
    // the picture's own. A source rectangle (pixels of the picture) draws only that part.
    void PaintPicture(const QPixmap& picture, double x, double y, double width = 0, double height = 0,
                      const QRect& source = {});
    // Copies the part x, y, width, height of another surface (its scale units) unchanged to dx, dy
    // of this one (this one's scale units).
    void CopyFrom(const PictureSurface& from, double x, double y, double width, double height, double dx,
                  double dy);
    // A line, or with box a rectangle (filled with fill), from x1, y1 to x2, y2.
    void Line(double x1, double y1, double x2, double y2, const QColor& colour, bool box = false, bool fill = false);
    void PSet(double x, double y, const QColor& colour);
    QColor Point(double x, double y) const;

    // A surface taller than any widget can be (a list of a million lines): the widget shows the
    // part of the surface at the view's origin, as a scroll area's viewport shows its contents.
    // Drawing, reading and the scale sizes are the surface's; a point of the widget (a mouse
    // event's) lies at origin + point on the surface. Without a view the surface is the widget.
    void SetView(const QSize& surface, const QPoint& origin);
    QSize SurfaceSize() const { return m_viewed ? m_surface : size(); }
    QPoint ViewOrigin() const { return m_origin; }

    // Lengths between the scale units and pixels.
    int ToPixels(double length) const;
    double FromPixels(int pixels) const;
    // The inner size in scale units.
    double ScaleWidth() const { return FromPixels(SurfaceSize().width()); }
    double ScaleHeight() const { return FromPixels(SurfaceSize().height()); }

    // The whole image as drawn (rasterised now: meant for small surfaces and tests).
    QImage Image() const;
    // Drawing records kept now (for checks that repainting does not pile them up).
    size_t RecordCount() const { return m_tiles.RecordCount(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QFontMetricsF& Metrics() const;
    int CharAdvance(QChar c) const;
    int ClusterAdvance(QStringView cluster) const;
    int TextPixels(const QString& text) const;
    void Record(SurfaceTiles::Op op);

    int m_scaleMode = vbTwips;
    QColor m_back = Qt::white;
    QColor m_fore = Qt::black;
    QFont m_font;
    double m_currentX = 0;
    double m_currentY = 0;
    bool m_textLayout = false;
    mutable SurfaceTiles m_tiles;
    QRect m_drawnWhilePainting;  // drawn during a paint, not yet asked to show (surface pixels)
    bool m_viewed = false;
    QSize m_surface;
    QPoint m_origin;
    mutable std::optional<QFontMetricsF> m_metrics;
    mutable std::array<int16_t, 256> m_advances{};  // Latin-1 advances of the font, 0 = not measured
};
