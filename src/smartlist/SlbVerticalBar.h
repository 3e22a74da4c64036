#pragma once
#include <QScopedValueRollback>
#include <QScrollBar>

namespace Slb {

// The smart list's vertical scroll bar. Every line added to a long list moves it, so a move is
// kept cheap:
// - it asks for a repaint of the whole bar, and while one asked for has not been done yet, that
//   one covers the later moves too;
// - while a batch of changes is on (lines being added) and no accessibility client is active, a
//   move places only the thumb, and the bar's repaints wait: value() keeps the value last taken,
//   Value() gives the value moved to, and the bar takes it once, quietly (its owner has already
//   followed the move), and is repainted: before it handles any event of its own (a paint, a
//   click, a key, the wheel), when its owner sets it otherwise, or when the event loop next runs.
//   A value set from outside meanwhile is compared with the thumb, and replaces the one noted.
class VerticalBar : public QScrollBar
{
public:
    explicit VerticalBar(QWidget* parent);

    int Value() const { return m_noted < 0 ? value() : m_noted; }
    // Moves to value, bounded to the range; false when the bar stood there already. The bar's
    // valueChanged is not sent: the caller follows the move itself.
    bool MoveTo(int value);
    // A value moved to in a batch taken now.
    void TakeNoted();
    // The range's top moved, a value moved to kept while the range holds it.
    void SetMaximum(int maximum);

    // Moves made while a Batch lives wait for TakeNoted, an event of the bar or the event loop.
    class Batch
    {
    public:
        explicit Batch(VerticalBar& bar) : m_batch(bar.m_batch, true) {}

    private:
        QScopedValueRollback<bool> m_batch;
    };

protected:
    void sliderChange(SliderChange change) override;
    bool event(QEvent* event) override;

private:
    void Note(int value);
    void PlaceThumb(int position);
    void HoldRepaints();
    void ReleaseRepaints();

    int m_noted = -1;
    bool m_batch = false;
    bool m_takePosted = false;
    bool m_repaintPending = false;
    bool m_held = false;
};

}  // namespace Slb
