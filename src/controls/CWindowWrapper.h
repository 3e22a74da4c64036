#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/win/Win32.h"

// The common-control classes a wrapper asks for when an instance is made.
inline constexpr uint32_t ICC_LISTVIEW_CLASSES = 0x1;
inline constexpr uint32_t ICC_TREEVIEW_CLASSES = 0x2;
// Registers the given classes (the Qt widgets need nothing; kept so callers read as before).
void InitCommonControlClasses(uint32_t classes);

// A font description as the wrappers keep it; between uses lfHeight holds the size in points.
struct LOGFONT
{
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};

// What the tree, list and rich-edit wrappers share: one child window they make and own, and its
// font. Font setters before Create are applied when the window is made; after it, at once.
class CWindowWrapper
{
public:
    virtual ~CWindowWrapper();
    CWindowWrapper(const CWindowWrapper&) = delete;
    CWindowWrapper& operator=(const CWindowWrapper&) = delete;

    // An empty name is ignored; a name past 31 characters is cut to 31.
    void SetFontName(const QString& name);
    // Taken only from 4 to 30 points.
    void SetFontSize(int32_t points);
    void SetFontBold(bool bold);
    void SetFontItalic(bool italic);

    Win::HWND hWnd() const { return m_hWnd; }
    // Destroys the window when this wrapper made it.
    void Destroy();
    void Move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
    // Makes the window once, as a child of parent (pixels); its handle, or 0 when there is a window
    // already or the parent is not a window.
    Win::HWND Create(int32_t x, int32_t y, int32_t width, int32_t height, Win::HWND parent, uint32_t style,
                     uint32_t exStyle);

    const LOGFONT& Font() const { return m_font; }
    int32_t hFont() const { return m_hFont; }

protected:
    CWindowWrapper() = default;
    // Makes the class's widget under parent and applies the class's own style bits.
    virtual QWidget* MakeWindow(QWidget* parent, uint32_t style, uint32_t exStyle) = 0;
    QWidget* Window() const { return m_window; }
    void SetDefaultFont(const QString& face, int32_t points);

private:
    void ApplyFont();
    void Reapply();

    Win::HWND m_hWnd = 0;
    int32_t m_hFont = 0;
    LOGFONT m_font;
    bool m_owned = false;
    QPointer<QWidget> m_window;
};
