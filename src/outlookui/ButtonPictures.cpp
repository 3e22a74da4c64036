/*
 * Paints the two icons at run time with QPainter. Each picture function clears a pixmap, draws the
 * shared folder back, paints its own front and detail over it and wraps the result in an icon.
 * Later shapes cover earlier ones, so the order of the calls is the stacking order. The
 * coordinates are plain pixels that do not scale with kSize.
 */
#include "outlookui/ButtonPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 24;

// The folder's back with its tab, in the colours of a manila folder.
void DrawFolderBack(QPainter& p)
{
    QPainterPath back;
    back.moveTo(2, 6);
    back.lineTo(9, 6);
    back.lineTo(11, 8);
    back.lineTo(21, 8);
    back.lineTo(21, 20);
    back.lineTo(2, 20);
    back.closeSubpath();
    p.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 1));
    p.setBrush(QColor(0xe8, 0xb8, 0x4a));
    p.drawPath(back);
}

QIcon Finish(QPixmap& pixmap)
{
    QIcon icon;
    icon.addPixmap(pixmap);
    return icon;
}

}  // namespace

QIcon MailFolderPicture()
{
    QPixmap pixmap(kSize, kSize);
    // A new pixmap's content is undefined, so the area around the folder has to be cleared before
    // painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawFolderBack(p);
    // Only the brush changes: the outline pen is still the one DrawFolderBack set.
    p.setBrush(QColor(0xf6, 0xd3, 0x7a));
    p.drawRect(2, 10, 19, 10);
    // A letter on the folder.
    p.setPen(QPen(QColor(0x33, 0x55, 0x99), 1));
    p.setBrush(Qt::white);
    p.drawRect(7, 12, 11, 7);
    p.drawLine(7, 12, 12, 16);
    p.drawLine(18, 12, 13, 16);
    p.end();
    return Finish(pixmap);
}

QIcon DirectoryPicture()
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    DrawFolderBack(p);
    // The open front, tilted.
    QPainterPath front;
    front.moveTo(5, 11);
    front.lineTo(23, 11);
    front.lineTo(19, 20);
    front.lineTo(2, 20);
    front.closeSubpath();
    p.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 1));
    p.setBrush(QColor(0xf6, 0xd3, 0x7a));
    p.drawPath(front);
    // Three dots: choose a place.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    for (int x : {8, 12, 16})
        p.drawEllipse(QPointF(x + 0.5, 16.5), 1.2, 1.2);
    // The painter must let go of the pixmap before Finish copies it into the icon.
    p.end();
    return Finish(pixmap);
}
