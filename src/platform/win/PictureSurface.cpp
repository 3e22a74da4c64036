#include "platform/win/PictureSurface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "platform/win/modTwips.h"

PictureSurface::PictureSurface(QWidget* parent) : QWidget(parent)
{
    m_font = font();
    m_image = QImage(QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    m_image.fill(m_back);
}

void PictureSurface::SetBackColor(const QColor& colour)
{
    m_back = colour;
    Cls();
}

void PictureSurface::Cls()
{
    m_image.fill(m_back);
    m_currentX = 0;
    m_currentY = 0;
    update();
}

int PictureSurface::ToPixels(double length) const
{
    return m_scaleMode == vbPixels ? static_cast<int>(std::lround(length)) : TwipsToPixelsRounded(length);
}

double PictureSurface::FromPixels(int pixels) const
{
    return m_scaleMode == vbPixels ? pixels : PixelsToTwips(pixels);
}

void PictureSurface::Print(const QString& text, bool newLine)
{
    QPainter painter(&m_image);
    painter.setFont(m_font);
    painter.setPen(m_fore);
    const QFontMetricsF metrics(m_font);
    painter.drawText(QPointF(ToPixels(m_currentX), ToPixels(m_currentY) + metrics.ascent()), text);
    if (newLine) {
        m_currentX = 0;
        m_currentY += FromPixels(static_cast<int>(std::ceil(metrics.height())));
    } else {
        m_currentX += TextWidth(text);
    }
    update();
}

double PictureSurface::TextWidth(const QString& text) const
{
    return FromPixels(static_cast<int>(std::ceil(QFontMetricsF(m_font).horizontalAdvance(text))));
}

double PictureSurface::TextHeight(const QString& text) const
{
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    return FromPixels(static_cast<int>(std::ceil(QFontMetricsF(m_font).height())) * lines);
}

void PictureSurface::PaintPicture(const QPixmap& picture, double x, double y, double width, double height)
{
    if (picture.isNull())
        return;
    QPainter painter(&m_image);
    const int w = width > 0 ? ToPixels(width) : picture.width();
    const int h = height > 0 ? ToPixels(height) : picture.height();
    painter.drawPixmap(QRect(ToPixels(x), ToPixels(y), w, h), picture);
    update();
}

void PictureSurface::Line(double x1, double y1, double x2, double y2, const QColor& colour, bool box, bool fill)
{
    QPainter painter(&m_image);
    painter.setPen(colour);
    const QPoint a(ToPixels(x1), ToPixels(y1));
    const QPoint b(ToPixels(x2), ToPixels(y2));
    if (!box)
        painter.drawLine(a, b);
    else if (fill)
        painter.fillRect(QRect(a, b).normalized(), colour);
    else
        painter.drawRect(QRect(a, b).normalized().adjusted(0, 0, -1, -1));
    update();
}

void PictureSurface::PSet(double x, double y, const QColor& colour)
{
    const QPoint p(ToPixels(x), ToPixels(y));
    if (m_image.rect().contains(p))
        m_image.setPixelColor(p, colour);
    update();
}

QColor PictureSurface::Point(double x, double y) const
{
    const QPoint p(ToPixels(x), ToPixels(y));
    return m_image.rect().contains(p) ? m_image.pixelColor(p) : QColor();
}

void PictureSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void PictureSurface::resizeEvent(QResizeEvent*)
{
    // The image grows with the surface and keeps what was drawn.
    if (width() <= m_image.width() && height() <= m_image.height())
        return;
    QImage grown(QSize(std::max(width(), m_image.width()), std::max(height(), m_image.height())),
                 QImage::Format_ARGB32_Premultiplied);
    grown.fill(m_back);
    QPainter painter(&grown);
    painter.drawImage(0, 0, m_image);
    m_image = grown;
}
