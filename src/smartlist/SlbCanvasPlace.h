#pragma once
#include <QObject>
#include <QRect>
#include <QScopedValueRollback>
#include <functional>

class PictureSurface;

namespace Slb {

// Where the smart list's canvas lies in its frame (pixels), kept by the list itself. The canvas
// may be far taller than a widget can be (a million lines): its widget covers only the part of
// it the frame shows, and shows the canvas from there. While a batch of changes is on (lines
// being added) a new place is only noted, and the widget is moved or resized once afterwards:
// when the batch's owner asks (before drawing on it), or when the event loop next runs.
class CanvasPlace : public QObject
{
public:
    CanvasPlace(PictureSurface* canvas, QObject* parent);

    const QRect& Rect() const { return m_rect; }
    void Set(const QRect& rect);
    // The widget put over the part of the canvas the frame shows now.
    void Sync();
    // Called once the part of the canvas its widget shows has changed, for what is placed on the
    // widget in canvas coordinates (the focus mark).
    void OnViewMoved(std::function<void()> moved) { m_viewMoved = std::move(moved); }

    // Places set while a Batch lives wait for Sync or the event loop.
    class Batch
    {
    public:
        explicit Batch(CanvasPlace& place) : m_batch(place.m_batch, true) {}

    private:
        QScopedValueRollback<bool> m_batch;
    };

protected:
    // A frame resized shows more or less of the canvas.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Move(const QRect& shown);

    PictureSurface* m_canvas;
    QRect m_rect;
    bool m_batch = false;
    bool m_syncPosted = false;
    std::function<void()> m_viewMoved;
};

}  // namespace Slb
