// Mouse and keyboard input of the smart list box: the events of its list canvas and header strip.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbFocusMark.h"
#include "smartlist/SlbInput.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SlbPainter.h"
#include "smartlist/SlbText.h"
#include "smartlist/SlbVerticalBar.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

namespace {

// Packs Qt's button flags into one mask: left 1, right 2, middle 4, other buttons 0. Presses and
// releases pass the one button that changed, moves pass all that are held, so left and middle held
// together give 5.
int ButtonOf(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) | (buttons & Qt::MiddleButton ? 4 : 0);
}

// Same kind of mask for the modifiers: Shift 1, Ctrl 2, Alt 4, so Ctrl+Shift gives 3. The handlers
// below test bits 1 and 2 of it to keep m_shiftPressed and m_ctrlPressed.
int ShiftOf(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) | (modifiers & Qt::AltModifier ? 4 : 0);
}

// The key code of a key event: letters upper case, digits, and the keys the list looks at.
int KeyCodeOf(const QKeyEvent* event)
{
    const int key = event->key();
    // Qt numbers these keys by their upper-case ASCII codes, so they pass unchanged: A gives 65
    // whether or not Shift is held.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    switch (key) {
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    default: return key & 0xFFFF;
    }
}

// Keys that belong to the dialog around the list: they move the focus on or press its default
// or cancel button once the list has raised its key events.
bool IsDialogKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;
    default: return false;
    }
}

}  // namespace

bool SmartListBox::eventFilter(QObject* watched, QEvent* event)
{
    // The developer panels keep to the frame's width, whatever changed it (resize, a scroll bar).
    if (watched == m_pictureFrame && event->type() == QEvent::Resize)
        zFitDebugPanels();
    // Lines are drawn when their band is first shown.
    if (watched == m_listPicture && event->type() == QEvent::Paint)
        Guarded([this] { zPaintShownLines(); });
    // The filter runs before the strip handles its own paint event, so totals still pending are
    // printed in time for this very paint.
    if (watched == m_footerPicture && event->type() == QEvent::Paint)
        Guarded([this] { zPrintPendingFooters(); });
    // True means the event is used up: neither the base class nor the watched widget sees it.
    if (m_input->Filter(watched, event))
        return true;
    return ActiveXControl::eventFilter(watched, event);
}

SmartListBox::Input::Input(SmartListBox& box) : m_box(box), m_focusMark(new Slb::FocusMark(box.m_listPicture)) {}

// Sorts events by the widget they were sent to, wheel turns first because several widgets share
// them. True eats the event, false lets the widget handle it as well.
bool SmartListBox::Input::Filter(QObject* watched, QEvent* event)
{
    // The wheel is eaten even when nothing can scroll. The horizontal bar is not among these
    // widgets, so the turned event that ListWheel sends to it passes through here instead of
    // coming back to ListWheel.
    if (event->type() == QEvent::Wheel && IsScrolledByWheel(watched)) {
        m_box.Guarded([&] { ListWheel(static_cast<QWheelEvent*>(event)); });
        return true;
    }
    if (watched == m_box.m_listPicture)
        return ListEvent(event);
    if (watched == m_box.m_headerPicture)
        return HeaderEvent(event);
    if (watched == m_box.m_upArrow || watched == m_box.m_downArrow) {
        // The sort waits for the release; the press is only eaten. Everything else, painting
        // included, goes on to the arrow.
        if (event->type() == QEvent::MouseButtonRelease) {
            m_box.zClickSort();
            return true;
        }
        return event->type() == QEvent::MouseButtonPress;
    }
    if (event->type() == QEvent::MouseMove) {
        // Leaving the header over the footer, the top line or the frame drops the sizing pointer.
        Win::SetMousePointer(m_box.m_headerPicture, 0);
    }
    return false;
}

QPointF SmartListBox::Input::TwipsAt(const QMouseEvent* mouse, QPoint viewOrigin) const
{
    // A point of the canvas's widget lies at the widget's view origin further on the canvas.
    const QPointF at = mouse->position() + QPointF(viewOrigin);
    // With 15 twips to the pixel, a mouse at pixel 20 of a view that starts at pixel 100 is at (20
    // + 100) * 15 = 1800 twips.
    return {at.x() * m_box.m_tppX, at.y() * m_box.m_tppY};
}

bool SmartListBox::Input::ListEvent(QEvent* event)
{
    // Null for key, focus and paint events. The twips lambda reads it only when called, so call it
    // in the mouse cases alone.
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    const auto twips = [&] { return TwipsAt(mouse, m_box.m_listPicture->ViewOrigin()); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_listPressed = true;
        m_listDoubleClicked = false;
        m_box.m_listPicture->setFocus();
        m_box.Guarded([&] { ListMouseDown(ButtonOf(mouse->button()), ShiftOf(mouse->modifiers()), twips().x(), twips().y()); });
        return true;
    case QEvent::MouseMove:
        m_box.Guarded([&] { ListMouseMove(ButtonOf(mouse->buttons()), ShiftOf(mouse->modifiers()), twips().x(), twips().y()); });
        return true;
    case QEvent::MouseButtonRelease: {
        // A click needs a press that began here, no double click since, and a release inside the
        // widget. Qt sends press, release, double click, release; the flag set by the double click
        // keeps the last release from counting as a second click.
        const bool click = m_listPressed && !m_listDoubleClicked && m_box.m_listPicture->rect().contains(mouse->position().toPoint());
        m_listPressed = false;
        // MouseUp goes out before Click, and the pressed picture is drawn up again before the
        // click is handled.
        m_box.Guarded([&] { ListMouseUp(ButtonOf(mouse->button()), ShiftOf(mouse->modifiers()), twips().x(), twips().y()); });
        if (click)
            m_box.Guarded([&] { ListClick(); });
        return true;
    }
    // The second press of a double click arrives only as this event, so ListMouseDown does not run
    // for it and hosts get DblClick instead of another MouseDown. The release that follows still
    // raises MouseUp.
    case QEvent::MouseButtonDblClick:
        m_listDoubleClicked = true;
        m_listPressed = true;
        m_box.Guarded([&] { ListDblClick(); });
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return ListKeyEvent(static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
        FocusEntered();
        return false;
    case QEvent::FocusOut:
    case QEvent::Paint:
        // Whatever moved the lines (a sort, a new height, a redraw) moved the current one.
        PlaceFocusMark();
        return false;
    default:
        return false;
    }
}

bool SmartListBox::Input::ListKeyEvent(const QKeyEvent* key)
{
    // While a key is held Qt sends release and press pairs marked as auto-repeat. Those releases
    // are dropped so that KeyUp comes once, when the key is really let go; repeated presses go
    // through.
    if (key->type() == QEvent::KeyRelease) {
        if (!key->isAutoRepeat())
            m_box.Guarded([&] { ListKeyUp(KeyCodeOf(key), ShiftOf(key->modifiers())); });
        return !IsDialogKey(key);
    }
    // The order is what hosts see: KeyDown first, then MoveForKey, then KeyPress. Each step has
    // its own Guarded, and an early return in ListKeyDown skips only the signal, not the steps
    // after it.
    m_box.Guarded([&] { ListKeyDown(KeyCodeOf(key), ShiftOf(key->modifiers())); });
    m_box.Guarded([&] { MoveForKey(key->key(), key->modifiers()); });
    const QString text = key->text();
    // Control characters such as Enter (13), Escape (27) and Backspace (8) raise no KeyPress and
    // start no search. Only the first UTF-16 unit of the text is used.
    if (!text.isEmpty() && text.at(0).unicode() >= 32)
        m_box.Guarded([&] { ListKeyPress(text.at(0).unicode()); });
    return !IsDialogKey(key);
}

bool SmartListBox::Input::HeaderEvent(QEvent* event)
{
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // The header is not scrolled under its widget, so the view origin is zero and only the scaling
    // to twips remains.
    const auto x = [&] { return static_cast<int>(std::lround(TwipsAt(mouse, {}).x())); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_headerPressed = true;
        m_box.Guarded([&] {
            HeaderMouseDown(ButtonOf(mouse->button()), x(), static_cast<int>(std::lround(TwipsAt(mouse, {}).y())));
        });
        return true;
    case QEvent::MouseMove:
        m_box.Guarded([&] { HeaderMouseMove(ButtonOf(mouse->buttons()), x()); });
        return true;
    case QEvent::MouseButtonRelease: {
        // HeaderMouseUp must run before HeaderClick, because it cancels the pending click when a
        // column was dragged. A double-click event does not set m_headerPressed, so the release
        // after it is no click and a double click sorts once.
        const bool click = m_headerPressed && m_box.m_headerPicture->rect().contains(mouse->position().toPoint());
        m_headerPressed = false;
        m_box.Guarded([&] { HeaderMouseUp(ButtonOf(mouse->button()), x()); });
        if (click)
            m_box.Guarded([&] { HeaderClick(); });
        return true;
    }
    default:
        return false;
    }
}

// The vertical bar is included, so turning the wheel over it moves by whole lines just as over the
// list.
bool SmartListBox::Input::IsScrolledByWheel(const QObject* watched) const
{
    return watched == m_box.m_listPicture || watched == m_box.m_pictureFrame || watched == m_box.m_headerPicture ||
           watched == m_box.m_footerPicture || watched == m_box.m_headerTopLine || watched == m_box.m_vScroll;
}

void SmartListBox::Input::ListWheel(const QWheelEvent* event)
{
    // As in a scroll area, the larger delta gives the direction; Alt turns an upright wheel
    // sideways where the platform has not done so already.
    const QPoint delta = event->angleDelta();
    // A delta of (0, 120) with Alt held counts as sideways. Two equal deltas count as upright,
    // since the comparison is strict.
    const bool sideways = std::abs(delta.x()) > std::abs(delta.y()) || (delta.x() == 0 && (event->modifiers() & Qt::AltModifier));
    if (sideways) {
        if (m_box.m_hScroll->isHidden() || !m_box.m_hScroll->isEnabled())
            return;
        // The horizontal bar steps as it does under the wheel itself.
        const int across = delta.x() != 0 ? delta.x() : delta.y();
        // Pixel deltas are left empty and Alt is taken out, so the bar gets a plain horizontal
        // turn. sendEvent delivers at once, which is why the event may live on the stack.
        QWheelEvent turned(event->position(), event->globalPosition(), QPoint(), QPoint(across, 0), event->buttons(),
                           event->modifiers() & ~Qt::AltModifier, event->phase(), event->inverted());
        QCoreApplication::sendEvent(m_box.m_hScroll, &turned);
        return;
    }
    // A notch is 120; finer wheels add up to notches.
    m_wheelDelta += delta.y();
    // Three turns of 50 add up to 50, 100 and 150: the first two give no notch, the third gives
    // one and leaves 30 for later. Division truncates towards zero, so -150 likewise gives -1 and
    // leaves -30.
    const int notches = m_wheelDelta / QWheelEvent::DefaultDeltasPerStep;
    m_wheelDelta -= notches * QWheelEvent::DefaultDeltasPerStep;
    // A positive delta means scrolling towards the top, hence the minus sign: one notch at three
    // lines per notch asks for -3.
    if (notches != 0)
        m_box.m_layout->ScrollByLines(-notches * QApplication::wheelScrollLines());
}

// Returns the first visible entry whose hit box holds the point, edges included, or -1. The result
// is a position in m_pictures and holds only until the entries change, so ListMouseUp checks it
// again.
int SmartListBox::Input::PictureHit(int x, int y) const
{
    for (size_t i = 0; i < m_box.m_pictures.size(); ++i) {
        const PictureEntry& e = m_box.m_pictures[i];
        if (e.visible && e.hitLeft <= x && x <= e.hitRight && e.hitTop <= y && y <= e.hitBottom)
            return static_cast<int>(i);
    }
    return -1;
}

void SmartListBox::Input::PaintPictureButton(const PictureEntry& entry, bool down)
{
    const Image* image = m_box.FindImage(entry.key, entry.index);
    // zRaise does not return, so below this point the image exists and has the wanted picture. The
    // text names the index when the entry has no key.
    if (!image || (down ? image->down : image->normal).isNull())
        m_box.zRaise(16, QStringLiteral("[SLB] Invalid picture key: ") + (entry.key.isEmpty() ? QString::number(entry.index) : entry.key));
    const QPixmap& picture = down ? image->down : image->normal;
    const int fullWidth = m_box.m_imageWidth * m_box.m_tppX;
    const int fullHeight = m_box.m_imageHeight * m_box.m_tppY;
    // Without a size there is nothing to draw, and the scales below would divide by zero.
    if (fullWidth <= 0 || fullHeight <= 0)
        return;
    // The part of the picture that shows, so that a clipped button stays clipped.
    const double sx = picture.width() / static_cast<double>(fullWidth);
    const double sy = picture.height() / static_cast<double>(fullHeight);
    // The hit box ends at the start of its last pixel, so one pixel is added: from 300 to 525
    // twips at 15 per pixel is 525 - 300 + 15 = 240 wide.
    const int w = entry.hitRight - entry.hitLeft + m_box.m_tppX;
    const int h = entry.hitBottom - entry.hitTop + m_box.m_tppY;
    // Source pixels come from twips by the scale. A 32 pixel picture shown 240 twips wide with 60
    // lost on the left and 180 showing is read from pixel 8 for 24 pixels. The top is taken as
    // unclipped, so reading starts at row 0.
    const QRect source(static_cast<int>(std::lround(entry.lostLeft * sx)), 0, static_cast<int>(std::lround(w * sx)),
                       static_cast<int>(std::lround(h * sy)));
    m_box.m_listPicture->PaintPicture(picture, entry.hitLeft, entry.hitTop, w, h, source);
}

void SmartListBox::Input::ListMouseDown(int button, int shift, double x, double y)
{
    TraceScope trace(&m_box, "ListPicture_MouseDown", " ", [&] { return QStringLiteral("Button=%1; Shift=%2;").arg(button).arg(shift) + Slb::FormatPoint(RoundEven(x), RoundEven(y)); });
    // Cleared on each press, so a press beside the pictures does not inherit the one pressed
    // before. The position is kept because ListClick gets no coordinates of its own.
    m_clickedPicture = -1;
    m_clickX = RoundEven(x);
    m_clickY = RoundEven(y);
    // The press tells which modifiers are held, also those held since before the list had the
    // keyboard and so never seen going down.
    m_shiftPressed = (shift & 1) != 0;
    m_ctrlPressed = (shift & 2) != 0;
    // Raised before the hit test, so the test sees the picture entries as the host's handler left
    // them.
    emit m_box.MouseDown(button, shift, static_cast<float>(x), static_cast<float>(y));
    const int hit = PictureHit(m_clickX, m_clickY);
    if (hit < 0)
        return;
    const PictureEntry& entry = m_box.m_pictures[static_cast<size_t>(hit)];
    m_clickedPicture = hit;
    // Key and index are copied because the entry may be changed or gone by the time PictureMouseUp
    // and PictureClick report them.
    m_clickedPictureKey = entry.key;
    m_clickedPictureIndex = entry.index;
    PaintPictureButton(entry, true);
    m_box.m_listPicture->setCursor(Qt::PointingHandCursor);
    emit m_box.PictureMouseDown(m_clickedPictureKey, m_clickedPictureIndex);
}

void SmartListBox::Input::ListMouseMove(int button, int shift, double x, double y)
{
    // A host's MouseMove handler may run an event loop and bring in another move; that one is
    // dropped rather than nested. The rollback clears the flag on every way out, exceptions
    // included. HeaderMouseMove shares the flag.
    if (m_mouseMoveBusy)
        return;
    const QScopedValueRollback busy(m_mouseMoveBusy, true);
    if (PictureHit(RoundEven(x), RoundEven(y)) >= 0)
        m_box.m_listPicture->setCursor(Qt::PointingHandCursor);
    else
        m_box.m_listPicture->unsetCursor();
    emit m_box.MouseMove(button, shift, static_cast<float>(x), static_cast<float>(y));
}

void SmartListBox::Input::ListMouseUp(int button, int shift, double x, double y)
{
    TraceScope trace(&m_box, "ListPicture_MouseUp", " ", [&] { return QStringLiteral("Button=%1; Shift=%2;").arg(button).arg(shift) + Slb::FormatPoint(RoundEven(x), RoundEven(y)); });
    // Handlers may have changed the list since the press, so the entry must still exist and be
    // visible before it is drawn up. m_clickedPicture stays set, because ListClick needs it next.
    if (m_clickedPicture >= 0 && static_cast<size_t>(m_clickedPicture) < m_box.m_pictures.size() &&
        m_box.m_pictures[static_cast<size_t>(m_clickedPicture)].visible) {
        PaintPictureButton(m_box.m_pictures[static_cast<size_t>(m_clickedPicture)], false);
        m_box.m_listPicture->unsetCursor();
        emit m_box.PictureMouseUp(m_clickedPictureKey, m_clickedPictureIndex);
    }
    emit m_box.MouseUp(button, shift, static_cast<float>(x), static_cast<float>(y));
}

void SmartListBox::Input::ListClick()
{
    TraceScope trace(&m_box, "ListPicture_Click", " ", [&] { return QStringLiteral("ClickPosn=") + Slb::FormatPoint(m_clickX, m_clickY); });
    if (m_box.m_store.Count() == 0)
        return;
    int line = m_box.m_store.Count() - 1;
    for (int i = 1; i < m_box.m_store.Count(); ++i) {
        if (m_box.m_store[i].top > m_clickY) {
            line = i - 1;
            break;
        }
    }
    // A disabled line takes no part: the current line and the selection stay, and no click signal
    // is raised.
    if (!m_box.m_store[line].enabled)
        return;
    m_box.m_currentIndex = line;
    m_linePlaced = true;
    PlaceFocusMark();
    int column = m_box.m_columns - 1;
    // The same search over column starts: with 0, 1500 and 3000, a click at 2000 gives column 1,
    // and one right of the last start gives the last column. The size test covers columns that
    // have no memory yet.
    for (int c = 1; c < m_box.m_columns && static_cast<size_t>(c) < m_box.m_cols.size(); ++c) {
        if (m_box.m_cols[static_cast<size_t>(c)].start > m_clickX) {
            column = c - 1;
            break;
        }
    }
    // Raised before any selection changes. After it come the selection, then PictureClick if a
    // picture was pressed, Click, and CellClick last.
    emit m_box.ColClick(column);
    const bool pictureClicked = m_clickedPicture >= 0;
    if (m_box.m_style == 1) {
        // A click on a picture toggles the tick only when pressing a button also selects.
        ToggleCheck(line, !pictureClicked || m_box.m_selectWhenButtonPressed, m_clickX > m_box.m_checkBoxRight);
    } else if (pictureClicked) {
        // A picture click leaves the selection alone unless this setting is on. When on, it
        // selects in the single-selection way whatever m_multiSelect says.
        if (m_box.m_selectWhenButtonPressed) {
            m_box.zDeselect(m_box.m_lastSelected);
            m_box.zToggleSelection(line);
            m_box.RepaintLine(line, true, true);
            m_box.m_lastSelected = line;
        }
    } else {
        switch (m_box.m_multiSelect) {
        case 0:
            // Deselecting the last line first makes the toggle end in a selection even when the
            // same line is clicked again, which is why the repaint can ask for the highlight
            // outright.
            m_box.zDeselect(m_box.m_lastSelected);
            m_box.zToggleSelection(line);
            m_box.RepaintLine(line, true, true);
            break;
        case 1:
            m_box.zToggleSelection(line);
            m_box.RepaintLine(line, m_box.m_store[line].selected, true);
            break;
        case 2:
            // Shift is tested before Ctrl, so Ctrl+Shift extends a range. Without an anchor there
            // is no range, and the click just flips its own line.
            if (m_shiftPressed) {
                const int anchor = ShiftAnchor();
                if (anchor < 0) {
                    m_box.zToggleSelection(line);
                    m_box.RepaintLine(line, m_box.m_store[line].selected, true);
                } else {
                    SelectRange(anchor, line);
                }
            } else if (m_ctrlPressed) {
                m_box.zToggleSelection(line);
                m_box.RepaintLine(line, m_box.m_store[line].selected, true);
            } else {
                // A click without modifiers leaves this line as the sole selected one. The flag is
                // set directly, since a toggle would depend on its former state.
                m_box.zDeselectAll();
                m_box.m_store[line].selected = true;
                m_box.RepaintLine(line, true, true);
            }
            break;
        default:
            break;
        }
        m_box.m_lastSelected = line;
    }
    // The anchor stays put while Shift is held, so several Shift clicks in a row do not move it.
    if (!m_shiftPressed)
        m_anchor = line;
    if (pictureClicked) {
        emit m_box.PictureClick(column, line, m_clickedPictureKey, m_clickedPictureIndex);
        m_clickedPicture = -1;
    }
    emit m_box.Click();
    emit m_box.CellClick(column, line);
}

// Flips the tick of a line and reports it. The highlight is separate from the tick: a click passes
// true only when it fell right of the check box, Space passes false. Changed and ItemCheck are
// raised even when toggle is false.
void SmartListBox::Input::ToggleCheck(int line, bool toggle, bool highlighted)
{
    if (toggle) {
        m_box.zUnhighlight();
        m_box.zToggleSelection(line);
        m_box.m_lastSelected = line;
        m_box.RepaintLine(line, highlighted, true);
    }
    emit m_box.Changed();
    emit m_box.ItemCheck(line);
}

// Raises the signals of a click on column 0 in the same order as ListClick, but none when there is
// no valid, enabled current line. The caller raises KeyPress in either case.
void SmartListBox::Input::SpaceOnCheckLine()
{
    TakeKeyboardLine();
    const int line = m_box.m_currentIndex;
    if (line < 0 || line >= m_box.m_store.Count() || !m_box.m_store[line].enabled)
        return;
    emit m_box.ColClick(0);
    ToggleCheck(line, true, false);
    emit m_box.Click();
    emit m_box.CellClick(0, line);
}

void SmartListBox::Input::ListDblClick()
{
    TraceScope trace(&m_box, "ListPicture_DblClick", "");
    emit m_box.DblClick();
}

void SmartListBox::Input::ListKeyDown(int keyCode, int shift)
{
    TraceScope trace(&m_box, "ListPicture_KeyDown", " ", [&] { return QStringLiteral("KeyCode=%1; Shift=%2").arg(keyCode).arg(shift); });
    // Holding Shift or Ctrl alone repeats its key press; once the flag is set the repeats are
    // dropped, so hosts do not get a stream of KeyDown.
    if ((shift == 1 && keyCode == 16 && m_shiftPressed) || (shift == 2 && keyCode == 17 && m_ctrlPressed))
        return;
    // The modifier bits correct flags left set when the key was let go while another window had
    // the keyboard and its release never came here.
    if (!(shift & 1))
        m_shiftPressed = false;
    if (!(shift & 2))
        m_ctrlPressed = false;
    if (keyCode == 16 && (shift & 1))
        m_shiftPressed = true;
    else if (keyCode == 17 && (shift & 2))
        m_ctrlPressed = true;
    emit m_box.KeyDown(keyCode, shift);
}

void SmartListBox::Input::ListKeyUp(int keyCode, int shift)
{
    TraceScope trace(&m_box, "ListPicture_KeyUp", " ", [&] { return QStringLiteral("KeyCode=%1; Shift=%2").arg(keyCode).arg(shift); });
    if (keyCode == 16)
        m_shiftPressed = false;
    if (keyCode == 17)
        m_ctrlPressed = false;
    emit m_box.KeyUp(keyCode, shift);
}

void SmartListBox::Input::ListKeyPress(int keyAscii)
{
    TraceScope trace(&m_box, "ListPicture_KeyPress", " ", [&] { return QStringLiteral("KeyAscii=%1").arg(keyAscii); });
    // In a check-box list Space ticks or unticks the current line as a click on its box does.
    if (keyAscii == ' ' && m_box.m_style == 1) {
        SpaceOnCheckLine();
        emit m_box.KeyPress(keyAscii);
        return;
    }
    // The search starts after the current line and comes round to it last, so the same initial
    // pressed again goes on to the next line that has it.
    TakeKeyboardLine();
    const QChar wanted(static_cast<char16_t>(keyAscii));
    const int count = m_box.m_store.Count();
    const int start = m_box.m_currentIndex < 0 ? 0 : m_box.m_currentIndex + 1;
    int found = -1;
    for (int k = 0; k < count && found < 0; ++k) {
        const int i = (start + k) % count;
        if (Slb::TypeAheadInitial(m_box.m_store[i].text) == wanted)
            found = i;
    }
    if (found >= 0) {
        // In a check-box list type-ahead only moves the current line; ticks change by clicks.
        m_box.m_currentIndex = found;
        m_linePlaced = true;
        m_anchor = found;
        ShowLine(found);
        if (m_box.m_style == 0) {
            m_box.zDeselect(m_box.m_lastSelected);
            m_box.zToggleSelection(found);
            m_box.RepaintLine(found, true, true);
            m_box.m_lastSelected = found;
        }
    } else {
        // A failed search leaves no current line, but the selection and m_lastSelected stay as
        // they were.
        QApplication::beep();
        m_box.m_currentIndex = -1;
    }
    PlaceFocusMark();
    emit m_box.KeyPress(keyAscii);
}

// ---- The column divider in the header ----

int SmartListBox::Input::DividerHit(int x) const
{
    // A single column has no divider to drag, and until the columns have memory there are no edges
    // to test.
    if (m_box.m_columns < 2 || m_box.m_cols.size() < static_cast<size_t>(m_box.m_columns))
        return -1;
    const int zone = 2 * m_box.m_tppX;
    const int s = m_box.m_colSeparatorWidth;
    const Column& last = m_box.m_cols[static_cast<size_t>(m_box.m_columns - 1)];
    const int e = last.start + last.width;
    // The right edge of the last column is tested first, so it wins where it overlaps the edge of
    // a very narrow last column.
    if (e - s - zone < x && x < e + s + zone)
        return m_box.m_columns - 1;
    for (int i = 1; i < m_box.m_columns; ++i) {
        const int b = m_box.m_cols[static_cast<size_t>(i)].start;
        // The start of column i is the right edge of column i - 1, and that is the column a drag
        // resizes. With a start of 1500, a separator of 15 and a zone of 30 twips, x from 1456 to
        // 1544 hits.
        if (b - s - zone < x && x < b + s + zone)
            return i - 1;
    }
    return -1;
}

void SmartListBox::Input::ShowDivider(int x)
{
    // The blue line through header, list window and visible footer is an overlay: what lies
    // under it is untouched and shows again when it moves on.
    const int left = m_box.m_headerPicture->x() + x / m_box.m_tppX;
    const int top = m_box.m_headers ? m_box.m_headerPicture->y() : 0;
    // QRect's bottom is the last row inside, so 1 is added to get the edge below it.
    const int bottom = m_box.m_footers ? m_box.m_footerPicture->geometry().bottom() + 1 : m_box.m_pictureFrame->height();
    m_box.m_divider->setGeometry(left, top, 1, std::max(1, bottom - top));
    m_box.m_divider->show();
    m_box.m_divider->raise();
    m_dividerX = x;
}

void SmartListBox::Input::HeaderMouseDown(int button, int x, int y)
{
    TraceScope trace(&m_box, "HeaderPicture_MouseDown", " ", [&] { return QStringLiteral("Button=%1;").arg(button) + Slb::FormatPoint(x, y); });
    // Stays true only if the pointer does not move before the release; HeaderClick sorts only
    // then. It is set before the column check so that a one-column list can be sorted too.
    m_headerClickPending = true;
    m_dragColumn = 0;
    m_dragging = false;
    if (m_box.m_columns < 2)
        return;
    m_headerDownX = x;
    m_headerDownY = y;
    if (button != 1)
        return;
    const int hit = DividerHit(x);
    if (hit < 0) {
        Win::SetMousePointer(m_box.m_headerPicture, 0);
        return;
    }
    Win::SetMousePointer(m_box.m_headerPicture, 9);
    m_dragging = true;
    m_dragColumn = hit;
    m_dividerX = x;
}

void SmartListBox::Input::HeaderMouseMove(int button, int x)
{
    if (m_mouseMoveBusy)
        return;
    const QScopedValueRollback busy(m_mouseMoveBusy, true);
    m_headerClickPending = false;
    if (m_box.m_columns < 2)
        return;
    // While the left button is held only the line moves; column widths change at the release. With
    // no left button the pointer shows whether a divider is within reach.
    if (button & 1) {
        if (m_dragging)
            ShowDivider(x);
        return;
    }
    Win::SetMousePointer(m_box.m_headerPicture, DividerHit(x) >= 0 ? 9 : 0);
}

void SmartListBox::Input::HeaderMouseUp(int button, int x)
{
    TraceScope trace(&m_box, "HeaderPicture_MouseUp", " ", [&] { return QStringLiteral("Button=%1; X=%2").arg(button).arg(x); });
    Win::SetMousePointer(m_box.m_headerPicture, 0);
    if (button == 1 && m_dragging) {
        // HeaderClick runs right after this on the same release, and without this reset a finished
        // drag could also sort.
        m_headerClickPending = false;
        m_box.m_divider->hide();
        const int w = x - m_box.m_cols[static_cast<size_t>(m_dragColumn)].start;
        // The narrowest width taken is ten pixels: a column starting at 1500 and released at 1650
        // gets 150 twips at 15 per pixel, while 1640 is refused. A release left of the start gives
        // a negative width and is refused as well.
        if (w >= 10 * m_box.m_tppX) {
            // The width is stored in 16 bits, so it is capped before the cast.
            m_box.m_cols[static_cast<size_t>(m_dragColumn)].width = static_cast<int16_t>(std::min(32767, w));
            // Goes left to right, because each start is built from the start just updated before
            // it. Columns up to the dragged one keep theirs.
            for (int c = m_dragColumn + 1; c < m_box.m_columns; ++c)
                m_box.m_cols[static_cast<size_t>(c)].start = m_box.m_cols[static_cast<size_t>(c - 1)].start + m_box.m_cols[static_cast<size_t>(c - 1)].width;
            // Must be set through both the resize and the redraw, and is cleared straight after so
            // that later redraws are not forced.
            m_box.m_painter->m_forceRedraw = true;
            m_box.zResizeListBox();
            m_box.zRedrawWholeList();
            m_box.m_painter->m_forceRedraw = false;
            m_box.NotifyPropertyChanged(QStringLiteral("ColWidth"));
            emit m_box.Changed();
        } else {
            trace.Line([] { return QStringLiteral("Column is too narrow! Ignoring re-size."); });
        }
    }
    m_dragColumn = 0;
    m_dragging = false;
}

void SmartListBox::Input::HeaderClick()
{
    TraceScope trace(&m_box, "HeaderPicture_Click", "");
    if (m_headerClickPending)
        m_box.zClickSort();
    // Used up here, so one press leads to one sort at most.
    m_headerClickPending = false;
}
