#pragma once
#include <QObject>
#include <QRect>

class QWidget;

namespace Slb {

// Where the smart list's canvas lies in its frame (pixels), kept by the list itself. While a batch
// of changes is on (lines being added) a new place is only noted, and the canvas widget is moved
// or resized once afterwards: when the batch's owner asks (before drawing on it), or when the
// event loop next runs.
class CanvasPlace : public QObject
{
public:
    CanvasPlace(QWidget* canvas, QObject* parent);

    const QRect& Rect() const { return m_rect; }
    void Set(const QRect& rect);
    // The widget put where the canvas is now.
    void Sync();

    // Places set while a Batch lives wait for Sync or the event loop.
    class Batch
    {
    public:
        explicit Batch(CanvasPlace& place) : m_place(place), m_was(place.m_batch) { place.m_batch = true; }
        ~Batch() { m_place.m_batch = m_was; }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        CanvasPlace& m_place;
        bool m_was;
    };

private:
    QWidget* m_canvas;
    QRect m_rect;
    bool m_batch = false;
    bool m_syncPosted = false;
};

}  // namespace Slb
