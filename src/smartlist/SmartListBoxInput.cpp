// Mouse and keyboard input of the smart list box: the events of its list canvas and header strip.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbText.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

namespace {

int ButtonOf(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) | (buttons & Qt::MiddleButton ? 4 : 0);
}

int ShiftOf(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) | (modifiers & Qt::AltModifier ? 4 : 0);
}

// The key code of a key event: letters upper case, digits, and the keys the list looks at.
int KeyCodeOf(const QKeyEvent* event)
{
    const int key = event->key();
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
    case Qt::Key_Tab: return 9;
    default: return key & 0xFFFF;
    }
}

}  // namespace

bool SmartListBox::eventFilter(QObject* watched, QEvent* event)
{
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    const auto twipsX = [&](int tpp) { return mouse->position().x() * tpp; };
    const auto twipsY = [&](int tpp) { return mouse->position().y() * tpp; };
    // The developer panels keep to the frame's width, whatever changed it (resize, a scroll bar).
    if (watched == m_pictureFrame && event->type() == QEvent::Resize)
        zFitDebugPanels();
    // Lines are drawn when their band is first shown.
    if (watched == m_listPicture && event->type() == QEvent::Paint)
        Guarded([this] { zPaintShownLines(); });
    if (watched == m_listPicture) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_listPressed = true;
            m_listDoubleClicked = false;
            m_listPicture->setFocus();
            Guarded([&] { ListMouseDown(ButtonOf(mouse->button()), ShiftOf(mouse->modifiers()), twipsX(m_tppX), twipsY(m_tppY)); });
            return true;
        case QEvent::MouseMove:
            Guarded([&] { ListMouseMove(ButtonOf(mouse->buttons()), ShiftOf(mouse->modifiers()), twipsX(m_tppX), twipsY(m_tppY)); });
            return true;
        case QEvent::MouseButtonRelease: {
            const bool click = m_listPressed && !m_listDoubleClicked && m_listPicture->rect().contains(mouse->position().toPoint());
            m_listPressed = false;
            Guarded([&] { ListMouseUp(ButtonOf(mouse->button()), ShiftOf(mouse->modifiers()), twipsX(m_tppX), twipsY(m_tppY)); });
            if (click)
                Guarded([&] { ListClick(); });
            return true;
        }
        case QEvent::MouseButtonDblClick:
            m_listDoubleClicked = true;
            m_listPressed = true;
            Guarded([&] { ListDblClick(); });
            return true;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            Guarded([&] { ListKeyDown(KeyCodeOf(key), ShiftOf(key->modifiers())); });
            const QString text = key->text();
            if (!text.isEmpty() && text.at(0).unicode() >= 32)
                Guarded([&] { ListKeyPress(text.at(0).unicode()); });
            return true;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat())
                Guarded([&] { ListKeyUp(KeyCodeOf(key), ShiftOf(key->modifiers())); });
            return true;
        }
        default:
            break;
        }
    } else if (watched == m_headerPicture) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_headerPressed = true;
            Guarded([&] { HeaderMouseDown(ButtonOf(mouse->button()), static_cast<int>(std::lround(twipsX(m_tppX))),
                                          static_cast<int>(std::lround(twipsY(m_tppY)))); });
            return true;
        case QEvent::MouseMove:
            Guarded([&] { HeaderMouseMove(ButtonOf(mouse->buttons()), static_cast<int>(std::lround(twipsX(m_tppX)))); });
            return true;
        case QEvent::MouseButtonRelease: {
            const bool click = m_headerPressed && m_headerPicture->rect().contains(mouse->position().toPoint());
            m_headerPressed = false;
            Guarded([&] { HeaderMouseUp(ButtonOf(mouse->button()), static_cast<int>(std::lround(twipsX(m_tppX)))); });
            if (click)
                Guarded([&] { HeaderClick(); });
            return true;
        }
        default:
            break;
        }
    } else if (watched == m_upArrow || watched == m_downArrow) {
        if (event->type() == QEvent::MouseButtonRelease) {
            zClickSort();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            return true;
    } else if (event->type() == QEvent::MouseMove) {
        // Leaving the header over the footer, the top line or the frame drops the sizing pointer.
        Win::SetMousePointer(m_headerPicture, 0);
    }
    return ActiveXControl::eventFilter(watched, event);
}

int SmartListBox::PictureHit(int x, int y) const
{
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        const PictureEntry& e = m_pictures[i];
        if (e.visible && e.hitLeft <= x && x <= e.hitRight && e.hitTop <= y && y <= e.hitBottom)
            return static_cast<int>(i);
    }
    return -1;
}

void SmartListBox::PaintPictureButton(const PictureEntry& entry, bool down)
{
    const Image* image = FindImage(entry.key, entry.index);
    if (!image || (down ? image->down : image->normal).isNull())
        zRaise(16, QStringLiteral("[SLB] Invalid picture key: ") + (entry.key.isEmpty() ? QString::number(entry.index) : entry.key));
    const QPixmap& picture = down ? image->down : image->normal;
    const int fullWidth = m_imageWidth * m_tppX;
    const int fullHeight = m_imageHeight * m_tppY;
    if (fullWidth <= 0 || fullHeight <= 0)
        return;
    // The part of the picture that shows, so that a clipped button stays clipped.
    const double sx = picture.width() / static_cast<double>(fullWidth);
    const double sy = picture.height() / static_cast<double>(fullHeight);
    const int w = entry.hitRight - entry.hitLeft + m_tppX;
    const int h = entry.hitBottom - entry.hitTop + m_tppY;
    const QRect source(static_cast<int>(std::lround(entry.lostLeft * sx)), 0, static_cast<int>(std::lround(w * sx)),
                       static_cast<int>(std::lround(h * sy)));
    m_listPicture->PaintPicture(picture, entry.hitLeft, entry.hitTop, w, h, source);
}

void SmartListBox::ListMouseDown(int button, int shift, double x, double y)
{
    TraceScope trace(this, "ListPicture_MouseDown", " ", [&] { return QStringLiteral("Button=%1; Shift=%2;").arg(button).arg(shift) + Slb::FormatPoint(RoundEven(x), RoundEven(y)); });
    m_clickedPicture = -1;
    m_clickX = RoundEven(x);
    m_clickY = RoundEven(y);
    emit MouseDown(button, shift, static_cast<float>(x), static_cast<float>(y));
    const int hit = PictureHit(m_clickX, m_clickY);
    if (hit < 0)
        return;
    const PictureEntry& entry = m_pictures[static_cast<size_t>(hit)];
    m_clickedPicture = hit;
    m_clickedPictureKey = entry.key;
    m_clickedPictureIndex = entry.index;
    PaintPictureButton(entry, true);
    m_listPicture->setCursor(Qt::PointingHandCursor);
    emit PictureMouseDown(m_clickedPictureKey, m_clickedPictureIndex);
}

void SmartListBox::ListMouseMove(int button, int shift, double x, double y)
{
    if (m_mouseMoveBusy)
        return;
    m_mouseMoveBusy = true;
    struct Free
    {
        bool& flag;
        ~Free() { flag = false; }
    } free{m_mouseMoveBusy};
    if (PictureHit(RoundEven(x), RoundEven(y)) >= 0)
        m_listPicture->setCursor(Qt::PointingHandCursor);
    else
        m_listPicture->unsetCursor();
    emit MouseMove(button, shift, static_cast<float>(x), static_cast<float>(y));
}

void SmartListBox::ListMouseUp(int button, int shift, double x, double y)
{
    TraceScope trace(this, "ListPicture_MouseUp", " ", [&] { return QStringLiteral("Button=%1; Shift=%2;").arg(button).arg(shift) + Slb::FormatPoint(RoundEven(x), RoundEven(y)); });
    if (m_clickedPicture >= 0 && static_cast<size_t>(m_clickedPicture) < m_pictures.size() &&
        m_pictures[static_cast<size_t>(m_clickedPicture)].visible) {
        PaintPictureButton(m_pictures[static_cast<size_t>(m_clickedPicture)], false);
        m_listPicture->unsetCursor();
        emit PictureMouseUp(m_clickedPictureKey, m_clickedPictureIndex);
    }
    emit MouseUp(button, shift, static_cast<float>(x), static_cast<float>(y));
}

void SmartListBox::ListClick()
{
    TraceScope trace(this, "ListPicture_Click", " ", [&] { return QStringLiteral("ClickPosn=") + Slb::FormatPoint(m_clickX, m_clickY); });
    if (m_store.Count() == 0)
        return;
    int line = m_store.Count() - 1;
    for (int i = 1; i < m_store.Count(); ++i) {
        if (m_store[i].top > m_clickY) {
            line = i - 1;
            break;
        }
    }
    if (!m_store[line].enabled)
        return;
    m_currentIndex = line;
    int column = m_columns - 1;
    for (int c = 1; c < m_columns && static_cast<size_t>(c) < m_cols.size(); ++c) {
        if (m_cols[static_cast<size_t>(c)].start > m_clickX) {
            column = c - 1;
            break;
        }
    }
    emit ColClick(column);
    const bool pictureClicked = m_clickedPicture >= 0;
    if (m_style == 1) {
        // A click on a picture toggles the tick only when pressing a button also selects.
        if (!pictureClicked || m_selectWhenButtonPressed) {
            zUnhighlight();
            zToggleSelection(line);
            m_lastSelected = line;
            RepaintLine(line, m_clickX > m_checkBoxRight, true);
        }
        emit Changed();
        emit ItemCheck(line);
    } else if (pictureClicked) {
        if (m_selectWhenButtonPressed) {
            zDeselect(m_lastSelected);
            zToggleSelection(line);
            RepaintLine(line, true, true);
            m_lastSelected = line;
        }
    } else {
        switch (m_multiSelect) {
        case 0:
            zDeselect(m_lastSelected);
            zToggleSelection(line);
            RepaintLine(line, true, true);
            break;
        case 1:
            zToggleSelection(line);
            RepaintLine(line, m_store[line].selected, true);
            break;
        case 2:
            if (m_shiftPressed) {
                int anchor = -1;
                for (int i = 0; i < m_store.Count() && anchor < 0; ++i)
                    anchor = m_store[i].selected ? i : -1;
                if (anchor < 0) {
                    zToggleSelection(line);
                    RepaintLine(line, m_store[line].selected, true);
                } else {
                    const int low = std::min(anchor, line);
                    const int high = std::max(anchor, line);
                    for (int i = 0; i < m_store.Count(); ++i) {
                        const bool wanted = i >= low && i <= high;
                        if (!wanted && m_store[i].selected) {
                            zDeselect(i);
                        } else if (wanted && !m_store[i].selected) {
                            m_store[i].selected = true;
                            RepaintLine(i, true, true);
                        }
                    }
                }
            } else if (m_ctrlPressed) {
                zToggleSelection(line);
                RepaintLine(line, m_store[line].selected, true);
            } else {
                zDeselectAll();
                m_store[line].selected = true;
                RepaintLine(line, true, true);
            }
            break;
        default:
            break;
        }
        m_lastSelected = line;
    }
    if (pictureClicked) {
        emit PictureClick(column, line, m_clickedPictureKey, m_clickedPictureIndex);
        m_clickedPicture = -1;
    }
    emit Click();
    emit CellClick(column, line);
}

void SmartListBox::ListDblClick()
{
    TraceScope trace(this, "ListPicture_DblClick", "");
    emit DblClick();
}

void SmartListBox::ListKeyDown(int keyCode, int shift)
{
    TraceScope trace(this, "ListPicture_KeyDown", " ", [&] { return QStringLiteral("KeyCode=%1; Shift=%2").arg(keyCode).arg(shift); });
    if ((shift == 1 && keyCode == 16 && m_shiftPressed) || (shift == 2 && keyCode == 17 && m_ctrlPressed))
        return;
    if (!(shift & 1))
        m_shiftPressed = false;
    if (!(shift & 2))
        m_ctrlPressed = false;
    if (keyCode == 16 && (shift & 1))
        m_shiftPressed = true;
    else if (keyCode == 17 && (shift & 2))
        m_ctrlPressed = true;
    emit KeyDown(keyCode, shift);
}

void SmartListBox::ListKeyUp(int keyCode, int shift)
{
    TraceScope trace(this, "ListPicture_KeyUp", " ", [&] { return QStringLiteral("KeyCode=%1; Shift=%2").arg(keyCode).arg(shift); });
    if (keyCode == 16)
        m_shiftPressed = false;
    if (keyCode == 17)
        m_ctrlPressed = false;
    emit KeyUp(keyCode, shift);
}

void SmartListBox::ListKeyPress(int keyAscii)
{
    TraceScope trace(this, "ListPicture_KeyPress", " ", [&] { return QStringLiteral("KeyAscii=%1").arg(keyAscii); });
    if (m_currentIndex < 0)
        m_currentIndex = 0;
    const QChar wanted(static_cast<char16_t>(keyAscii));
    int found = -1;
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
        if (pass == 1)
            m_currentIndex = 0;
        for (int i = m_currentIndex; i < m_store.Count(); ++i) {
            if (Slb::TypeAheadInitial(m_store[i].text) == wanted) {
                found = i;
                break;
            }
        }
    }
    if (found >= 0) {
        // In a check-box list type-ahead only moves the current line; ticks change by clicks.
        m_currentIndex = found;
        zEnsureVisible();
        if (m_style == 0) {
            zDeselect(m_lastSelected);
            zToggleSelection(found);
            RepaintLine(found, true, true);
            m_lastSelected = found;
        }
    } else {
        QApplication::beep();
        m_currentIndex = -1;
    }
    emit KeyPress(keyAscii);
}
