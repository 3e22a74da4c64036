#pragma once
#include <QPointer>
#include <QString>
#include <cstdint>

#include "platform/win/ToolTipWindow.h"

class QWidget;

// Breaks text into lines of at most wrapLength - 2 characters at spaces, with CR LF between them
// (see clsToolTip::SetToolText). A word with no space before the limit stays whole and the line
// breaks at the next space; a wrap length below 2 wraps nothing.
QString WrapToolText(const QString& text, int32_t wrapLength);

// The tooltips of one window's controls over a tooltip window of its own, with word wrapping once
// a maximum tip width is set. A control is known by its window handle. Every member but Create
// does nothing (and answers 0, "" or false) until Create made the window.
class clsToolTip
{
public:
    clsToolTip() = default;
    ~clsToolTip();
    clsToolTip(const clsToolTip&) = delete;
    clsToolTip& operator=(const clsToolTip&) = delete;

    bool Create(QWidget* frm);
    // False when the control already has a tool.
    bool AddTool(QWidget* Ctrl, const QString& strText = {});
    bool RemoveTool(QWidget* Ctrl);
    Win::COLORREF BackColor() const;
    void SetBackColor(Win::COLORREF clr);
    int32_t DelayTime(int32_t dwType) const;
    void SetDelayTime(int32_t dwType, int32_t dwMilliSecs);
    Win::COLORREF ForeColor() const;
    void SetForeColor(Win::COLORREF clr);
    Win::HWND hWnd() const;
    // dwType 0 to 3: left, top, right, bottom.
    int32_t Margin(int32_t dwType) const;
    void SetMargin(int32_t dwType, int32_t cPixels);
    int32_t MaxTipWidth() const;
    void SetMaxTipWidth(int32_t lngWidth);
    int32_t ToolCount() const;
    Win::HWND ToolTipHandle() const { return hWnd(); }
    QString ToolText(QWidget* Ctrl) const;
    void SetToolText(QWidget* Ctrl, const QString& strText);

    int32_t WrapLength() const { return m_wrapLength; }
    Win::ToolTipWindow* Window() const { return m_window; }

private:
    bool FindTool(Win::HWND hWnd, Win::TOOLINFO& info, QByteArray* textBuffer) const;

    QPointer<Win::ToolTipWindow> m_window;
    int32_t m_longestText = 0;
    int32_t m_wrapLength = 0;
};
