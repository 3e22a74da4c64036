#pragma once
#include <QWidget>

namespace Slb {

// The dotted frame around the list's current line while the list has the keyboard. It lies over
// the canvas as a child of it, takes no clicks, and is drawn in dark and light dots so that it
// shows on a highlighted line as on a plain one.
class FocusMark : public QWidget
{
public:
    explicit FocusMark(QWidget* canvas);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Slb
