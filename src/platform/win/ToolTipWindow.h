#pragma once
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/win/Win32.h"
#include "platform/win/Win32Gdi.h"

class QLabel;
class QTimer;

namespace Win {

inline constexpr uint32_t TTF_IDISHWND = 0x1;
inline constexpr uint32_t TTF_SUBCLASS = 0x10;
inline constexpr uint32_t TTS_ALWAYSTIP = 0x1;
inline constexpr int32_t TTDT_AUTOMATIC = 0;
inline constexpr int32_t TTDT_RESHOW = 1;
inline constexpr int32_t TTDT_AUTOPOP = 2;
inline constexpr int32_t TTDT_INITIAL = 3;

// A tool: a control (uId, its handle) of a container window (hwnd) with its tip text.
struct TOOLINFO
{
    uint32_t cbSize = 44;
    uint32_t uFlags = 0;
    HWND hwnd = 0;
    intptr_t uId = 0;
    QRect rect;
    intptr_t hinst = 0;
    char* lpszText = nullptr;  // NUL-terminated, in the 8-bit code page
    LPARAM lParam = 0;
};

// The tooltip window: tips for the tools of an owner window, shown when the pointer rests on a
// tool and taken away after the automatic-pop delay. With a maximum width set (above 0) it is
// multi-line: CR LF in a text breaks the line, and lines wrap at that width.
class ToolTipWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ToolTipWindow(QWidget* owner);

    bool AddTool(const TOOLINFO& info);
    bool DelTool(const TOOLINFO& info);
    // Fills info with tool index (its text into info.lpszText when that is given); false when
    // there is no such tool.
    bool EnumTools(int32_t index, TOOLINFO& info) const;
    int32_t ToolCount() const { return static_cast<int32_t>(m_tools.size()); }
    bool UpdateTipText(const TOOLINFO& info);

    COLORREF TipBkColor() const { return m_back; }
    void SetTipBkColor(COLORREF colour);
    COLORREF TipTextColor() const { return m_fore; }
    void SetTipTextColor(COLORREF colour);
    int32_t DelayTime(int32_t which) const;
    void SetDelayTime(int32_t which, int32_t milliseconds);
    QMargins Margin() const { return m_margin; }
    void SetMargin(const QMargins& margin);
    int32_t MaxTipWidth() const { return m_maxWidth; }
    int32_t SetMaxTipWidth(int32_t width);

    // Shows the tip of the tool at once (what resting the pointer on it does); false when the
    // control has no tool or its tip is empty.
    bool Pop(intptr_t toolId);
    // The text shown now, as laid out.
    QString ShownText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tool
    {
        TOOLINFO info;
        QString text;
        QPointer<QWidget> widget;
    };
    qsizetype IndexOf(intptr_t toolId) const;
    void ApplyLook();

    QList<Tool> m_tools;
    COLORREF m_back;
    COLORREF m_fore;
    QMargins m_margin;
    int32_t m_maxWidth = -1;
    int32_t m_initial = 500;
    int32_t m_autoPop = 5000;
    int32_t m_reshow = 100;
    QLabel* m_label;
    QTimer* m_showTimer;
    QTimer* m_hideTimer;
    intptr_t m_pending = 0;
};

}  // namespace Win
