// The mail client's icon library, drawn: see ClientIconLibrary.h.
#include "platform/outlook/ui/ClientIconLibrary.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// Draws the client's icons in code, one for each library position. ClientIconLibrary asks Picture
// for a large and a small image of every position; Picture sets up a scaled painter and Draw picks
// the shapes, several of them shared helpers. Later shapes cover earlier ones, and the pen and
// brush a helper sets stay on the painter, so the order of calls matters.
const QColor kOutline(70, 70, 70);
const QColor kFolder(240, 200, 80);
const QColor kFolderDark(205, 160, 50);
const QColor kPaper(250, 250, 250);

// Every picture is drawn on a 16 x 16 grid and scaled to the size asked for.
void Folder(QPainter& p, const QColor& body = kFolder, const QColor& tab = kFolderDark)
{
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(tab);
    p.drawRoundedRect(QRectF(1.5, 3, 6, 3), 1, 1);
    p.setBrush(body);
    // The body goes over the lower half of the tab, which spans 3 to 6 while the body starts at
    // 4.5, so only the top of the tab shows.
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9.5), 1, 1);
}

// Leaves the outline pen and paper brush set for whatever is drawn next.
void Page(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(kPaper);
    p.drawRect(r);
}

void Arrow(QPainter& p, bool down, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPolygonF head;
    if (down)
        head << QPointF(8, 14) << QPointF(4.5, 10) << QPointF(11.5, 10);
    else
        head << QPointF(8, 2) << QPointF(4.5, 6) << QPointF(11.5, 6);
    p.drawPolygon(head);
    // The shaft runs half a unit into the head (down: to 10.5, where the head starts at 10), so no
    // seam shows between them.
    p.drawRect(down ? QRectF(6.5, 3, 3, 7.5) : QRectF(6.5, 5.5, 3, 7.5));
}

void Tray(QPainter& p)
{
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(120, 160, 220));
    QPolygonF tray;
    // The upper edge dips from 9 to 11 between x 5 and 11, which makes the tray's opening.
    tray << QPointF(1.5, 9) << QPointF(5, 9) << QPointF(6, 11) << QPointF(10, 11) << QPointF(11, 9) << QPointF(14.5, 9)
         << QPointF(14.5, 14.5) << QPointF(1.5, 14.5);
    p.drawPolygon(tray);
}

// The two flap lines meet one unit below the centre: for the sent items rectangle, centred on (7,
// 9), at (7, 10).
void Envelope(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.drawLine(r.topLeft(), QPointF(r.center().x(), r.center().y() + 1));
    p.drawLine(r.topRight(), QPointF(r.center().x(), r.center().y() + 1));
}

void Draw(QPainter& p, int position)
{
    switch (position) {
    case 0: {  // calendar
        Page(p, QRectF(1.5, 2.5, 13, 12));
        // Only the brush changes: the red header band is outlined with the pen Page left.
        p.setBrush(QColor(200, 50, 50));
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        p.setPen(QPen(kOutline, 0.6));
        // Rules at y 8, 10.2 and 12.4, and at x 4.5, 8 and 11.5.
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(2, 8 + 2.2 * i), QPointF(14, 8 + 2.2 * i));
            p.drawLine(QPointF(4.5 + 3.5 * i, 6), QPointF(4.5 + 3.5 * i, 14));
        }
        break;
    }
    case 1: {  // contacts
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(230, 215, 170));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11.5), 1.5, 1.5);
        p.setBrush(QColor(90, 120, 180));
        p.drawEllipse(QRectF(4, 4, 4, 4));
        // Angles are in sixteenths of a degree, so 180 * 16 is the upper half of the circle:
        // shoulders with a flat base at y 12.
        p.drawChord(QRectF(2.5, 8.5, 7, 7), 0, 180 * 16);
        p.setPen(QPen(kOutline, 0.7));
        p.drawLine(QPointF(10, 6), QPointF(13, 6));
        p.drawLine(QPointF(10, 8.5), QPointF(13, 8.5));
        break;
    }
    case 50: {  // journal
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(110, 70, 160));
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        p.setBrush(kPaper);
        p.drawRect(QRectF(5, 4, 6.5, 3));
        p.setBrush(QColor(60, 40, 100));
        p.drawRect(QRectF(2.5, 1.5, 1.5, 13));
        break;
    }
    case 52: {  // notes
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(255, 240, 120));
        QPolygonF note;
        note << QPointF(1.5, 1.5) << QPointF(14.5, 1.5) << QPointF(14.5, 10.5) << QPointF(10.5, 14.5)
             << QPointF(1.5, 14.5);
        p.drawPolygon(note);
        p.setBrush(QColor(230, 210, 80));
        // The darker triangle shares the note's cut edge, from (14.5, 10.5) to (10.5, 14.5), and
        // so looks like a corner folded inwards.
        p.drawPolygon(QPolygonF() << QPointF(14.5, 10.5) << QPointF(10.5, 10.5) << QPointF(10.5, 14.5));
        break;
    }
    case 53: {  // tasks
        Page(p, QRectF(2.5, 2, 11, 12.5));
        p.setPen(QPen(QColor(40, 150, 60), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF() << QPointF(4.5, 8.5) << QPointF(7, 11.5) << QPointF(12, 4.5));
        break;
    }
    case 56: {  // a mailbox (the top of the default store)
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(170, 180, 195));
        p.drawRoundedRect(QRectF(1.5, 4, 13, 10.5), 1, 1);
        // Drawn after the box and starting 2.5 units above it, so the envelope seems to stick out
        // of the top.
        Envelope(p, QRectF(4, 1.5, 8, 6));
        break;
    }
    case 58:  // inbox
        // The tray goes first so that the arrow lies over it; the outbox does the same with the
        // arrow pointing up.
        Tray(p);
        Arrow(p, true, QColor(40, 120, 200));
        break;
    case 59:  // outbox
        Tray(p);
        Arrow(p, false, QColor(40, 150, 60));
        break;
    case 60: {  // sent items
        Envelope(p, QRectF(1.5, 5, 11, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 150, 60));
        // The arrowhead's base at x 11 overlaps the envelope, which ends at 12.5, and its tip
        // reaches 15.
        p.drawPolygon(QPolygonF() << QPointF(15, 5) << QPointF(11, 1.5) << QPointF(11, 8.5));
        break;
    }
    case 61: {  // deleted items
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(160, 170, 180));
        p.drawPolygon(QPolygonF() << QPointF(3.5, 4.5) << QPointF(12.5, 4.5) << QPointF(11.5, 14.5)
                                  << QPointF(4.5, 14.5));
        p.drawRect(QRectF(2.5, 2.5, 11, 2));
        p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 12.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
        break;
    }
    case 62: {  // drafts
        Page(p, QRectF(2.5, 1.5, 9.5, 13));
        p.setPen(QPen(QColor(200, 140, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
        // The stroke runs past the page's right edge at x 12, like a pencil laid across it.
        p.drawLine(QPointF(7, 11.5), QPointF(13.5, 5));
        break;
    }
    case 67: {  // junk e-mail
        Folder(p);
        p.setPen(QPen(QColor(200, 30, 30), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 6.5), QPointF(10.5, 12));
        p.drawLine(QPointF(10.5, 6.5), QPointF(5.5, 12));
        break;
    }
    default:  // 55 (mail folders) and every position the folder list does not use
        Folder(p);
        break;
    }
}

QImage Picture(int position, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has uninitialized pixels, and the shapes leave part of the square bare, so it
    // must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale with the grid: at size 32 the factor is 2 and the 0.8 outline is 1.6 pixels
    // wide, at 16 it stays 0.8.
    painter.scale(size / 16.0, size / 16.0);
    Draw(painter, position);
    return image;
}

}  // namespace

QList<Win::LibraryIcon> Outlook::ClientIconLibrary()
{
    QList<Win::LibraryIcon> icons;
    // An icon's index in the list is its position, so positions without a picture of their own are
    // filled too, with the plain folder; skipping one would shift all that follow.
    for (int position = 0; position < kClientIconCount; ++position)
        icons.append({Picture(position, 32), Picture(position, 16)});
    return icons;
}
