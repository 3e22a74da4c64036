#include "smartlist/SlbCanvasPlace.h"

#include <QWidget>

namespace Slb {

CanvasPlace::CanvasPlace(QWidget* canvas, QObject* parent) : QObject(parent), m_canvas(canvas), m_rect(canvas->geometry()) {}

void CanvasPlace::Set(const QRect& rect)
{
    m_rect = rect;
    if (!m_batch) {
        Sync();
        return;
    }
    if (m_rect != m_canvas->geometry() && !m_syncPosted) {
        m_syncPosted = true;
        QMetaObject::invokeMethod(this, [this] {
            m_syncPosted = false;
            Sync();
        }, Qt::QueuedConnection);
    }
}

void CanvasPlace::Sync()
{
    if (m_canvas->geometry() == m_rect)
        return;
    // Qt moves an opaque widget by copying its pixels in the window's buffer and then paints it
    // without the strips its frame draws over it (header, footer); a repaint made at once, as the
    // scroll bar's own on a click, shows the canvas over them. Moved as a widget that is not
    // opaque, it is painted afresh beneath them.
    const bool opaque = m_canvas->testAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas->setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_canvas->setGeometry(m_rect);
    m_canvas->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

}  // namespace Slb
