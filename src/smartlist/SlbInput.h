#pragma once
#include <QPoint>
#include <QPointF>
#include <QString>

#include "smartlist/SmartListBox.h"

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QObject;
class QWheelEvent;
namespace Slb { class FocusMark; }

// The list's mouse and keyboard input: the events of the canvas, the header strip and the sort
// arrows turned into the control's events, selection changes, picture buttons pressed and
// released, and column widths dragged in the header. It keeps what one gesture needs between its
// events (where the press was, which picture or divider it took, Shift and Ctrl held), the line
// Shift extends from, and the focus mark on the current line.
class SmartListBox::Input
{
public:
    explicit Input(SmartListBox& box);
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // True when the event was the list's and is done with.
    bool Filter(QObject* watched, QEvent* event);
    // Where the last press in the header was (twips); the sort arrows' click sorts that column.
    int HeaderDownX() const { return m_headerDownX; }
    // The list was emptied: the keyboard enters it on its first line again, and Shift extends
    // from no line.
    void LinesCleared();
    // The host made a line current: the keyboard enters the list there.
    void LinePlaced();
    // The focus mark put over the current line where the canvas's widget shows it now.
    void PlaceFocusMark();

private:
    // The events of the canvas's widget, its keys, and the header strip's; true when done with.
    bool ListEvent(QEvent* event);
    bool ListKeyEvent(const QKeyEvent* key);
    bool HeaderEvent(QEvent* event);
    // Where the mouse is, in twips, on a widget whose view starts at viewOrigin.
    QPointF TwipsAt(const QMouseEvent* mouse, QPoint viewOrigin) const;
    void ListMouseDown(int button, int shift, double x, double y);
    void ListMouseMove(int button, int shift, double x, double y);
    void ListMouseUp(int button, int shift, double x, double y);
    void ListClick();
    // The tick change of a check-box list's line (toggled when asked) and its events.
    void ToggleCheck(int line, bool toggle, bool highlighted);
    // Space on the current line of a check-box list: what a click in its box does.
    void SpaceOnCheckLine();
    void ListDblClick();
    void ListKeyDown(int keyCode, int shift);
    void ListKeyUp(int keyCode, int shift);
    void ListKeyPress(int keyAscii);
    // The arrows, Home, End and the page keys move the current line (and the selection with it,
    // by the list's kind); false for any other key.
    bool MoveForKey(int key, Qt::KeyboardModifiers modifiers);
    static bool IsMoveKey(int key);
    // The line a moving key goes to from the current line; -1 when there is none to go to.
    int KeyTarget(int key) const;
    // The first enabled line from line on, stepping by step; -1 when none.
    int EnabledFrom(int line, int step) const;
    // The line a Shift-click or Shift and a key extend the selection from: the line last clicked
    // or moved to without Shift, else the first selected line; -1 when none.
    int ShiftAnchor() const;
    // Selects the lines from anchor to line and deselects every other.
    void SelectRange(int anchor, int line);
    int FirstLineShownWhole() const;
    int PageLines() const;
    // Scrolls the line into view: to the top from above, to the bottom from below.
    void ShowLine(int line);
    // The line the keys start from, and that line made current.
    int KeyboardLine() const;
    void TakeKeyboardLine();
    void FocusEntered();
    // The wheel over the list, its strips or its vertical bar scrolls the lines; sideways (or
    // with Alt) it moves the horizontal bar.
    bool IsScrolledByWheel(const QObject* watched) const;
    void ListWheel(const QWheelEvent* event);
    int PictureHit(int x, int y) const;
    void PaintPictureButton(const PictureEntry& entry, bool down);
    int DividerHit(int x) const;
    void HeaderMouseDown(int button, int x, int y);
    void HeaderMouseMove(int button, int x);
    void HeaderMouseUp(int button, int x);
    void HeaderClick();
    void ShowDivider(int x);

    SmartListBox& m_box;
    Slb::FocusMark* m_focusMark;  // a child of the canvas
    int m_anchor = -1;
    bool m_linePlaced = false;  // the current line is one the user or the host chose
    int m_clickX = 0;
    int m_clickY = 0;
    bool m_shiftPressed = false;
    bool m_ctrlPressed = false;
    bool m_mouseMoveBusy = false;
    bool m_listPressed = false;
    bool m_listDoubleClicked = false;
    bool m_headerPressed = false;
    bool m_headerClickPending = false;
    bool m_dragging = false;
    int m_dragColumn = 0;
    int m_headerDownX = 0;
    int m_headerDownY = 0;
    int m_dividerX = 0;
    int m_clickedPicture = -1;
    QString m_clickedPictureKey;
    int m_clickedPictureIndex = -1;
    int m_wheelDelta = 0;
};
