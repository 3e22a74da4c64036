/*
 * Paints a frame inside the widget's edge in two passes, solid white and then black dots over it,
 * so the gaps between the dots stay white.
 */
#include "smartlist/SlbFocusMark.h"

#include <QPainter>

namespace Slb {

FocusMark::FocusMark(QWidget* canvas) : QWidget(canvas)
{
    setObjectName(QStringLiteral("FocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An outline from a one-pixel pen reaches one pixel past the rectangle's width and height, so
    // an unshrunk frame would lose its right and bottom edges.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.setPen(Qt::white);
    painter.drawRect(frame);
    QPen dots(Qt::black, 0);
    dots.setDashPattern({1, 1});
    painter.setPen(dots);
    painter.drawRect(frame);
}

}  // namespace Slb
