/*
 * Keeps one child window and its font description in step. Create takes the widget from the
 * derived class's MakeWindow, places it and hands it the font through ApplyFont. The font setters
 * change m_font first and reach the widget through Reapply, which acts only once an earlier
 * ApplyFont has given m_hFont a value. Destroy puts the handles back to 0, so Create can be called
 * again after it.
 */
#include "controls/CWindowWrapper.h"

#include <QFrame>
#include <cstring>

namespace {

int32_t NextFontHandle()
{
    // Shared by the wrappers: the first call gives 0x40012, the next 0x40014. The number only has
    // to differ from 0, which Reapply reads as "no font applied yet".
    static int32_t next = 0x40010;
    next += 2;
    return next;
}

}  // namespace

void InitCommonControlClasses(uint32_t) {}

CWindowWrapper::~CWindowWrapper()
{
    Destroy();
}

void CWindowWrapper::SetDefaultFont(const QString& face, int32_t points)
{
    // Cut by bytes of the local encoding, not by characters: 31 bytes in a zeroed field of 32
    // leave the closing null that ApplyFont relies on when it reads the name back.
    const QByteArray bytes = face.toLocal8Bit().left(31);
    std::memset(m_font.lfFaceName, 0, sizeof m_font.lfFaceName);
    std::memcpy(m_font.lfFaceName, bytes.constData(), static_cast<size_t>(bytes.size()));
    m_font.lfHeight = points;
}

void CWindowWrapper::SetFontName(const QString& name)
{
    if (name.isEmpty())
        return;
    SetDefaultFont(name, m_font.lfHeight);
    Reapply();
}

void CWindowWrapper::SetFontSize(int32_t points)
{
    if (points < 4 || points > 30)
        return;
    m_font.lfHeight = points;
    Reapply();
}

void CWindowWrapper::SetFontBold(bool bold)
{
    m_font.lfWeight = bold ? 700 : 400;
    Reapply();
}

void CWindowWrapper::SetFontItalic(bool italic)
{
    m_font.lfItalic = italic ? 1 : 0;
    Reapply();
}

void CWindowWrapper::Reapply()
{
    if (m_hFont != 0)
        ApplyFont();
}

void CWindowWrapper::Destroy()
{
    if (!m_owned || m_hWnd == 0)
        return;
    Win::DestroyWindow(m_hWnd);
    m_hWnd = 0;
    m_hFont = 0;
    m_owned = false;
}

void CWindowWrapper::Move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint)
{
    Win::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

Win::HWND CWindowWrapper::Create(int32_t x, int32_t y, int32_t width, int32_t height, Win::HWND parent, uint32_t style,
                                 uint32_t exStyle)
{
    if (m_hWnd != 0)
        return 0;
    QWidget* parentWidget = Win::WidgetFromHandle(parent);
    if (!parentWidget)
        return 0;
    QWidget* window = MakeWindow(parentWidget, style, exStyle);
    if (!window)
        return 0;
    if (auto* frame = qobject_cast<QFrame*>(window)) {
        if (exStyle & Win::WS_EX_CLIENTEDGE)
            frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        else
            frame->setFrameStyle(QFrame::NoFrame);
    }
    window->setGeometry(x, y, width, height);
    window->setVisible((style & Win::WS_VISIBLE) != 0);
    m_window = window;
    m_hWnd = Win::HandleOf(window);
    m_owned = true;
    ApplyFont();
    return m_hWnd;
}

void CWindowWrapper::ApplyFont()
{
    if (!m_window)
        return;
    m_font.lfCharSet = 1;
    const int32_t points = m_font.lfHeight;
    QFont font = m_window->font();
    const QString face = QString::fromLocal8Bit(m_font.lfFaceName);
    if (!face.isEmpty())
        font.setFamilies({face});
    // Points become pixels at the widget's own resolution: 9 points at 96 dpi give 9 * 96 / 72 =
    // 12. The lower bound of 1 is there because setPixelSize needs a size above 0.
    if (points > 0)
        font.setPixelSize(std::max(1, points * m_window->logicalDpiY() / 72));
    // Weight 0 means that SetFontBold has not been called, and the widget then keeps the weight it
    // came with.
    if (m_font.lfWeight != 0)
        font.setWeight(m_font.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(m_font.lfItalic != 0);
    m_hFont = NextFontHandle();
    m_window->setFont(font);
    m_window->update();
    m_font.lfHeight = points;
}
