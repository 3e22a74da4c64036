// The smart list's current line moved by keys, the selection carried with it, the lines brought
// into view, and the focus mark drawn on the current line while the list has the keyboard.
#include <algorithm>

#include "platform/win/PictureSurface.h"
#include "smartlist/SlbFocusMark.h"
#include "smartlist/SlbInput.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SmartListBoxPrivate.h"

bool SmartListBox::Input::MoveForKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's keys are the same keys.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (!IsMoveKey(key))
        return false;
    const bool ctrl = held & Qt::ControlModifier;
    const bool shift = held & Qt::ShiftModifier;
    TakeKeyboardLine();
    const int from = m_box.m_currentIndex;
    const int target = KeyTarget(key);
    if (target < 0 || target == from) {
        if (from >= 0)
            ShowLine(from);
        PlaceFocusMark();
        return true;
    }
    m_box.m_currentIndex = target;
    m_linePlaced = true;
    // A check-box list and a simple one move only the current line; a single-selection list
    // selects it; an extended one selects it alone, or the lines from the anchor with Shift, or
    // nothing new with Ctrl.
    if (m_box.m_style == 0 && m_box.m_multiSelect == 0) {
        m_box.zDeselect(m_box.m_lastSelected);
        m_box.m_store[target].selected = true;
        m_box.RepaintLine(target, true, true);
        m_box.m_lastSelected = target;
    } else if (m_box.m_style == 0 && m_box.m_multiSelect == 2 && shift) {
        const int anchor = ShiftAnchor();
        SelectRange(anchor >= 0 ? anchor : std::max(from, 0), target);
        m_box.m_lastSelected = target;
    } else if (m_box.m_style == 0 && m_box.m_multiSelect == 2 && !ctrl) {
        m_box.zDeselectAll();
        m_box.m_store[target].selected = true;
        m_box.RepaintLine(target, true, true);
        m_box.m_lastSelected = target;
    }
    if (!shift)
        m_anchor = target;
    ShowLine(target);
    PlaceFocusMark();
    return true;
}

bool SmartListBox::Input::IsMoveKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

int SmartListBox::Input::KeyTarget(int key) const
{
    const int count = m_box.m_store.Count();
    const int current = m_box.m_currentIndex;
    const bool none = current < 0 || current >= count;
    const int page = PageLines();
    switch (key) {
    case Qt::Key_Up: return none ? EnabledFrom(0, 1) : EnabledFrom(current - 1, -1);
    case Qt::Key_Down: return none ? EnabledFrom(0, 1) : EnabledFrom(current + 1, 1);
    case Qt::Key_Home: return EnabledFrom(0, 1);
    case Qt::Key_End: return EnabledFrom(count - 1, -1);
    case Qt::Key_PageUp: {
        const int line = none ? EnabledFrom(0, 1) : EnabledFrom(std::max(current - page, 0), -1);
        return line >= 0 ? line : EnabledFrom(0, 1);
    }
    case Qt::Key_PageDown: {
        const int line = none ? EnabledFrom(0, 1) : EnabledFrom(std::min(current + page, count - 1), 1);
        return line >= 0 ? line : EnabledFrom(count - 1, -1);
    }
    default: return -1;
    }
}

int SmartListBox::Input::EnabledFrom(int line, int step) const
{
    for (int i = line; i >= 0 && i < m_box.m_store.Count(); i += step)
        if (m_box.m_store[i].enabled)
            return i;
    return -1;
}

int SmartListBox::Input::ShiftAnchor() const
{
    if (m_anchor >= 0 && m_anchor < m_box.m_store.Count())
        return m_anchor;
    // No line clicked yet: the selection made otherwise extends from its first line.
    for (int i = 0; i < m_box.m_store.Count(); ++i)
        if (m_box.m_store[i].selected)
            return i;
    return -1;
}

void SmartListBox::Input::SelectRange(int anchor, int line)
{
    const int low = std::min(anchor, line);
    const int high = std::max(anchor, line);
    for (int i = 0; i < m_box.m_store.Count(); ++i) {
        const bool wanted = i >= low && i <= high;
        if (!wanted && m_box.m_store[i].selected) {
            m_box.zDeselect(i);
        } else if (wanted && !m_box.m_store[i].selected) {
            m_box.m_store[i].selected = true;
            m_box.RepaintLine(i, true, true);
        }
    }
}

int SmartListBox::Input::FirstLineShownWhole() const
{
    const int count = m_box.m_store.Count();
    const int y = (m_box.m_headers ? m_box.m_layout->m_headerFooterHeight : 0) - m_box.TopOf(m_box.m_listPicture);
    int first = std::clamp(m_box.m_store.LastStartingAtOrAbove(y), 0, std::max(0, count - 1));
    if (first + 1 < count && m_box.m_store[first].top < y)
        ++first;
    return first;
}

int SmartListBox::Input::PageLines() const
{
    // The lines shown whole but one, so that a page key keeps one line of the view it leaves.
    return std::max(1, m_box.m_layout->LastLineShownWhole() - FirstLineShownWhole());
}

void SmartListBox::Input::ShowLine(int line)
{
    const int last = m_box.m_layout->LastLineShownWhole();
    if (line > last) {
        m_box.m_layout->ScrollByLines(line - last);
        return;
    }
    if (line >= FirstLineShownWhole())
        return;
    // The line comes to the top: the bar's value is the last line that fits below it.
    const Line& shown = m_box.m_store[line];
    const int past = m_box.m_store.FirstReachingBelow(shown.top + m_box.m_layout->m_windowHeight + m_box.m_tppY, m_box.m_rowSeparatorWidth);
    const int bottom = std::clamp(past - 1, line, m_box.m_store.Count() - 1);
    m_box.m_layout->ScrollByLines(bottom - last);
}

// ---- The current line's focus mark ----

int SmartListBox::Input::KeyboardLine() const
{
    // Lines a host adds leave the last of them current; the keyboard starts on the first line.
    if (!m_linePlaced)
        return EnabledFrom(0, 1);
    const int line = m_box.m_currentIndex;
    return line < m_box.m_store.Count() ? line : -1;
}

void SmartListBox::Input::TakeKeyboardLine()
{
    if (m_linePlaced)
        return;
    const int line = KeyboardLine();
    if (line < 0)
        return;
    m_box.m_currentIndex = line;
    m_linePlaced = true;
}

void SmartListBox::Input::FocusEntered()
{
    TakeKeyboardLine();
    PlaceFocusMark();
}

void SmartListBox::Input::PlaceFocusMark()
{
    const int line = KeyboardLine();
    if (!m_box.m_listPicture->hasFocus() || line < 0 || line >= m_box.m_store.Count()) {
        m_focusMark->hide();
        return;
    }
    const Line& current = m_box.m_store[line];
    // The line's place on the canvas, less the part of the canvas above what its widget shows.
    const QRect place(0, current.top / m_box.m_tppY - m_box.m_listPicture->ViewOrigin().y(), m_box.m_listPicture->width(),
                      std::max(1, std::abs(current.height) / m_box.m_tppY));
    if (m_focusMark->geometry() != place)
        m_focusMark->setGeometry(place);
    m_focusMark->show();
    m_focusMark->raise();
}

void SmartListBox::Input::LinesCleared()
{
    m_linePlaced = false;
    m_anchor = -1;
    PlaceFocusMark();
}

void SmartListBox::Input::LinePlaced()
{
    m_linePlaced = true;
    PlaceFocusMark();
}
