/*
 * Keeps the tooltips of a window's controls in a tooltip window of its own and breaks long texts
 * into lines. Create must come first; after it a control is given a tool by AddTool, and FindTool
 * looks that tool up again by the control's window handle for the calls that read, change or
 * remove it. SetMaxTipWidth also derives the wrap length, which SetToolText uses, so the width has
 * to be set before the text. Two fields are carried between calls: that wrap length and the size
 * of the longest text so far, which sizes the buffer for reading texts back.
 */
#include "controls/clsToolTip.h"

#include <QWidget>
#include <cmath>


// Cuts one line off the front of the rest on each pass. With "aa bb cc dd" and a length of 5, the
// last space at index 3 or below is index 2, giving "aa"; the next pass gives "bb", and "cc dd"
// has no space from index 4 on, so it ends the text whole.
QString WrapToolText(const QString& text, int32_t wrapLength)
{
    const qsizetype W = wrapLength;
    if (W < 2 || text.size() <= W)
        return text;
    QString result;
    QString rest = text;
    while (!rest.isEmpty()) {
        // No space at position W or beyond: the rest is the last line.
        if (rest.indexOf(QLatin1Char(' '), W - 1) < 0) {
            result += rest;
            break;
        }
        // The last space at a position from 2 to W - 1 (indices 1 to W - 2).
        qsizetype at = rest.lastIndexOf(QLatin1Char(' '), W - 2);
        // A break at index 0 would make an empty line, so it counts as no break. The search
        // forward from index 1 is sure to find a space, since the test above found one at W - 1 or
        // later.
        if (at < 1)
            at = rest.indexOf(QLatin1Char(' '), 1);  // a long first word stays whole
        result += rest.left(at) + QStringLiteral("\r\n");
        // Skips the space at the break, whose place the CR LF has taken.
        rest = rest.mid(at + 1);
    }
    return result;
}

// The QPointer turns null if the window was destroyed earlier, and deleting null does nothing.
clsToolTip::~clsToolTip()
{
    delete m_window.data();
}

// A second call keeps the window already made, whatever widget it is given. Without a window and
// with a null widget the answer is false.
bool clsToolTip::Create(QWidget* frm)
{
    if (!m_window && frm)
        m_window = new Win::ToolTipWindow(frm);
    return m_window != nullptr;
}

// Walks the tools until one has this handle as its id, and leaves that tool's data in info for the
// caller to pass on. After a miss, info may hold another tool's data. When a textBuffer is given,
// info.lpszText points into it, so the buffer must outlive every use of info.
bool clsToolTip::FindTool(Win::HWND hWnd, Win::TOOLINFO& info, QByteArray* textBuffer) const
{
    info.cbSize = 44;
    if (textBuffer) {
        // m_longestText counts bytes with the closing null and never shrinks, so the buffer has
        // room for the longest text passed to the window here.
        textBuffer->fill('\0', std::max(m_longestText, 1));
        info.lpszText = textBuffer->data();
    }
    for (int32_t i = 0; i < ToolCount(); ++i) {
        if (m_window->EnumTools(i, info) && info.uId == hWnd)
            return true;
    }
    return false;
}

bool clsToolTip::AddTool(QWidget* Ctrl, const QString& strText)
{
    if (!m_window || !Ctrl)
        return false;
    Win::TOOLINFO info;
    const Win::HWND handle = Win::HandleOf(Ctrl);
    if (FindTool(handle, info, nullptr))
        return false;
    // The failed search may have left another tool's data in info, so it is cleared before it is
    // filled.
    info = Win::TOOLINFO();
    info.uFlags = Win::TTF_IDISHWND | Win::TTF_SUBCLASS;
    info.hwnd = Win::HandleOf(Ctrl->parentWidget());
    info.uId = handle;
    // A local copy, because info.lpszText points into these bytes until the call below returns.
    // The text goes in as it stands; wrapping is done in SetToolText alone.
    QByteArray text = strText.toLocal8Bit();
    info.lpszText = strText.isEmpty() ? nullptr : text.data();
    m_longestText = std::max(m_longestText, static_cast<int32_t>(text.size()) + 1);
    return m_window->AddTool(info);
}

bool clsToolTip::RemoveTool(QWidget* Ctrl)
{
    Win::TOOLINFO info;
    if (!m_window || !Ctrl || !FindTool(Win::HandleOf(Ctrl), info, nullptr))
        return false;
    return m_window->DelTool(info);
}

Win::COLORREF clsToolTip::BackColor() const
{
    return m_window ? m_window->TipBkColor() : 0;
}

void clsToolTip::SetBackColor(Win::COLORREF clr)
{
    if (m_window)
        m_window->SetTipBkColor(clr);
}

// Only the two low bits of dwType count, so 5 reads the same delay as 1.
int32_t clsToolTip::DelayTime(int32_t dwType) const
{
    return m_window ? m_window->DelayTime(dwType & 3) : 0;
}

void clsToolTip::SetDelayTime(int32_t dwType, int32_t dwMilliSecs)
{
    if (m_window)
        m_window->SetDelayTime(dwType & 3, dwMilliSecs);
}

Win::COLORREF clsToolTip::ForeColor() const
{
    return m_window ? m_window->TipTextColor() : 0;
}

void clsToolTip::SetForeColor(Win::COLORREF clr)
{
    if (m_window)
        m_window->SetTipTextColor(clr);
}

Win::HWND clsToolTip::hWnd() const
{
    return m_window ? Win::HandleOf(m_window) : 0;
}

int32_t clsToolTip::Margin(int32_t dwType) const
{
    if (!m_window)
        return 0;
    const QMargins margin = m_window->Margin();
    switch (dwType) {
    case 0: return margin.left();
    case 1: return margin.top();
    case 2: return margin.right();
    case 3: return margin.bottom();
    default: return 0;
    }
}

void clsToolTip::SetMargin(int32_t dwType, int32_t cPixels)
{
    if (!m_window)
        return;
    // The margins are read, changed on one side and written back whole, so the other three sides
    // keep their values. An unknown dwType writes them back unchanged.
    QMargins margin = m_window->Margin();
    switch (dwType) {
    case 0: margin.setLeft(cPixels); break;
    case 1: margin.setTop(cPixels); break;
    case 2: margin.setRight(cPixels); break;
    case 3: margin.setBottom(cPixels); break;
    default: break;
    }
    m_window->SetMargin(margin);
}

int32_t clsToolTip::MaxTipWidth() const
{
    return m_window ? (m_window->MaxTipWidth() & 0xFFFF) : 0;
}

// The wrap length follows from the width: 400 gives 66.7 and so 67, 9 gives 1.5 and so 2, 3 gives
// 0.5 and so 0. A width below 1 becomes -1, which rounds to 0 and turns wrapping off. Texts
// already set are not wrapped again.
void clsToolTip::SetMaxTipWidth(int32_t lngWidth)
{
    if (!m_window)
        return;
    if (lngWidth < 1)
        lngWidth = -1;
    m_window->SetMaxTipWidth(lngWidth);
    // Characters per line: the width over 6, halves to the even number.
    m_wrapLength = std::max(0, static_cast<int32_t>(std::nearbyint(lngWidth / 6.0)));
}

int32_t clsToolTip::ToolCount() const
{
    return m_window ? m_window->ToolCount() : 0;
}

// Gives the text back as the window holds it, with the line breaks that SetToolText put in.
QString clsToolTip::ToolText(QWidget* Ctrl) const
{
    Win::TOOLINFO info;
    QByteArray buffer;
    if (!m_window || !Ctrl || !FindTool(Win::HandleOf(Ctrl), info, &buffer))
        return {};
    const QString text = QString::fromLocal8Bit(info.lpszText);
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// A control without a tool is passed over silently; AddTool has to come first.
void clsToolTip::SetToolText(QWidget* Ctrl, const QString& strText)
{
    if (!m_window || !Ctrl)
        return;
    const QString text = m_wrapLength >= 1 ? WrapToolText(strText, m_wrapLength) : strText;
    Win::TOOLINFO info;
    if (FindTool(Win::HandleOf(Ctrl), info, nullptr)) {
        QByteArray bytes = text.toLocal8Bit();
        info.lpszText = bytes.data();
        // Raised with every longer text, or the buffer that ToolText hands to FindTool would be
        // too small for it.
        m_longestText = std::max(m_longestText, static_cast<int32_t>(bytes.size()) + 1);
        m_window->UpdateTipText(info);
    }
}
