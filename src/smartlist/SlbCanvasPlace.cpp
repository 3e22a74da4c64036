#include "smartlist/SlbCanvasPlace.h"

#include <QEvent>
#include <algorithm>

#include "platform/win/PictureSurface.h"

namespace Slb {

CanvasPlace::CanvasPlace(PictureSurface* canvas, QObject* parent) : QObject(parent), m_canvas(canvas), m_rect(canvas->geometry())
{
    if (QWidget* frame = canvas->parentWidget())
        frame->installEventFilter(this);
}

void CanvasPlace::Set(const QRect& rect)
{
    m_rect = rect;
    if (!m_batch) {
        Sync();
        return;
    }
    if (!m_syncPosted) {
        m_syncPosted = true;
        QMetaObject::invokeMethod(this, [this] {
            m_syncPosted = false;
            Sync();
        }, Qt::QueuedConnection);
    }
}

void CanvasPlace::Sync()
{
    // The rows of the canvas inside the frame; none when it lies wholly above or below it.
    const int frameHeight = m_canvas->parentWidget() ? m_canvas->parentWidget()->height() : m_rect.bottom() + 1;
    const int top = std::clamp(m_rect.top(), 0, frameHeight);
    const int bottom = std::clamp(m_rect.top() + m_rect.height(), top, frameHeight);
    const QRect shown(m_rect.left(), top, m_rect.width(), bottom - top);
    const QPoint origin(0, top - m_rect.top());
    const bool viewMoved = origin != m_canvas->ViewOrigin();
    m_canvas->SetView(m_rect.size(), origin);
    if (m_canvas->geometry() != shown)
        Move(shown);
    if (viewMoved && m_viewMoved)
        m_viewMoved();
}

void CanvasPlace::Move(const QRect& shown)
{
    // Qt moves an opaque widget by copying its pixels in the window's buffer and then paints it
    // without the strips its frame draws over it (header, footer); a repaint made at once, as the
    // scroll bar's own on a click, shows the canvas over them. Moved as a widget that is not
    // opaque, it is painted afresh beneath them.
    const bool opaque = m_canvas->testAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas->setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_canvas->setGeometry(shown);
    m_canvas->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

bool CanvasPlace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_canvas->parentWidget())
        Sync();
    return QObject::eventFilter(watched, event);
}

}  // namespace Slb
