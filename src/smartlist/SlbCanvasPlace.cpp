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
    if (m_canvas->geometry() != m_rect)
        m_canvas->setGeometry(m_rect);
}

}  // namespace Slb
