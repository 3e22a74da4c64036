#include "smartlist/SlbVerticalBar.h"

#include <QAccessible>
#include <QEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

namespace Slb {

VerticalBar::VerticalBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

bool VerticalBar::MoveTo(int value)
{
    const int target = std::clamp(value, minimum(), maximum());
    // A move is one when the value or the thumb goes somewhere else.
    if (target == Value() && target == sliderPosition())
        return false;
    if (m_batch && !QAccessible::isActive()) {
        Note(target);
        return true;
    }
    TakeNoted();
    const QSignalBlocker quiet(this);
    setValue(target);
    return true;
}

void VerticalBar::Note(int value)
{
    if (m_noted < 0)
        HoldRepaints();
    m_noted = value;
    // The thumb goes there at once: it is drawn there, and a value set from outside is compared
    // with it.
    PlaceThumb(value);
    if (!m_takePosted) {
        m_takePosted = true;
        QMetaObject::invokeMethod(this, [this] {
            m_takePosted = false;
            TakeNoted();
        }, Qt::QueuedConnection);
    }
}

void VerticalBar::HoldRepaints()
{
    // The thumb moves many times before the bar is drawn again: one repaint, asked for when the
    // value is taken, shows the last place.
    m_held = updatesEnabled();
    if (m_held)
        setUpdatesEnabled(false);
}

void VerticalBar::ReleaseRepaints()
{
    if (m_held) {
        m_held = false;
        setUpdatesEnabled(true);
    }
}

void VerticalBar::PlaceThumb(int position)
{
    // Without tracking the thumb moves alone, and is drawn where it went.
    const bool tracking = hasTracking();
    setTracking(false);
    setSliderPosition(position);
    setTracking(tracking);
}

void VerticalBar::SetMaximum(int maximum)
{
    if (m_noted < 0 || maximum < m_noted) {
        // A value moved to that the range no longer holds is taken first, as the bar takes it.
        TakeNoted();
        setMaximum(maximum);
        return;
    }
    // The thumb goes back to the value while the range changes, or the bar would take the
    // value for the thumb's place.
    PlaceThumb(value());
    setMaximum(maximum);
    PlaceThumb(m_noted);
}

void VerticalBar::TakeNoted()
{
    if (m_noted < 0)
        return;
    const int noted = std::exchange(m_noted, -1);
    ReleaseRepaints();
    const QSignalBlocker quiet(this);
    setValue(noted);
}

void VerticalBar::sliderChange(SliderChange change)
{
    // A value set from outside replaces one noted.
    if (change == SliderValueChange && m_noted >= 0) {
        m_noted = -1;
        ReleaseRepaints();
    }
    if (m_repaintPending)
        return;
    m_repaintPending = isVisible() && updatesEnabled();
    QScrollBar::sliderChange(change);
}

bool VerticalBar::event(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // The paint under way shows the value taken.
        m_repaintPending = true;
        TakeNoted();
        m_repaintPending = false;
    } else {
        TakeNoted();
    }
    return QScrollBar::event(event);
}

}  // namespace Slb
