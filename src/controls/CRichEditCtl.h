#pragma once
#include <QList>
#include <QString>
#include <cstdint>

#include "controls/CWindowWrapper.h"
#include "platform/win/Win32Gdi.h"

class QTextBrowser;

// Rich-edit records, flags and notification codes.
inline constexpr uint32_t CFE_BOLD = 0x1;
inline constexpr uint32_t CFE_ITALIC = 0x2;
inline constexpr uint32_t CFE_UNDERLINE = 0x4;
inline constexpr uint32_t CFE_STRIKEOUT = 0x8;
inline constexpr uint32_t CFE_LINK = 0x20;
inline constexpr uint32_t ENM_KEYEVENTS = 0x10000;
inline constexpr uint32_t ENM_MOUSEEVENTS = 0x20000;
inline constexpr uint32_t ENM_SELCHANGE = 0x80000;
inline constexpr uint32_t ENM_LINK = 0x04000000;
inline constexpr int32_t EN_MSGFILTER = 0x0700;
inline constexpr int32_t EN_SELCHANGE = 0x0702;
inline constexpr int32_t EN_LINK = 0x070B;
inline constexpr int32_t TM_PLAINTEXT = 1;
inline constexpr int32_t TM_RICHTEXT = 2;
inline constexpr int32_t SB_HORZ = 0;
inline constexpr int32_t SB_VERT = 1;
inline constexpr uint32_t ES_MULTILINE = 0x4;
inline constexpr uint32_t ES_READONLY = 0x800;

struct CHARRANGE
{
    int32_t cpMin = 0;
    int32_t cpMax = 0;
};

// A mouse or key message of the box, sent to the parent while the event mask asks for it.
struct MSGFILTER
{
    Win::NMHDR hdr;
    uint32_t msg = 0;
    Win::WPARAM wParam = 0;
    Win::LPARAM lParam = 0;
};

// A mouse message over a link, or a key (WM_KEYDOWN, wParam VK_RETURN or VK_SPACE) pressed on the
// link that has the keyboard focus; chrg is the link's range.
struct ENLINK
{
    Win::NMHDR hdr;
    uint32_t msg = 0;
    Win::WPARAM wParam = 0;
    Win::LPARAM lParam = 0;
    CHARRANGE chrg;
};

struct SELCHANGE
{
    Win::NMHDR hdr;
    CHARRANGE chrg;
    uint16_t seltyp = 0;
};

// A read-only rich-text box made as a child window. Character positions count the text as it was
// given to SetText (a CR LF is two positions). Links are runs of text with the link effect; the
// event mask decides which of EN_LINK, EN_SELCHANGE and EN_MSGFILTER go to the parent. Tab and
// Shift+Tab move the keyboard focus from link to link (selecting the link) and on out of the box.
class CRichEditCtl : public CWindowWrapper
{
public:
    CRichEditCtl() = default;
    ~CRichEditCtl() override;

    void HideCaret();
    int32_t CharFromPos(int32_t x, int32_t y);
    void SelectNone() { SetSel(0, 0); }
    void SetSel(int32_t start, int32_t end);
    void SetTextMode(int32_t mode) { m_textMode = mode; }
    QString GetText();
    void SetText(const QString& text);
    void ApplyEventMask(uint32_t mask) { m_eventMask = mask; }
    void ShowScrollBar(int32_t bar, bool show);
    // Sets bold, italic, underline, strike-out and link on the selection to exactly these bits.
    void SetSelEffects(uint32_t effects);
    void SetSelColor(Win::COLORREF colour);

    uint32_t EventMask() const { return m_eventMask; }
    // The selection, in positions of the given text.
    CHARRANGE Selection() const;
    // The effects and colour of the character at a position (for the host and tests).
    uint32_t EffectsAt(int32_t position) const;
    Win::COLORREF ColorAt(int32_t position) const;
    QTextBrowser* Box() const;

protected:
    QWidget* MakeWindow(QWidget* parent, uint32_t style, uint32_t exStyle) override;

private:
    friend class RichEditEvents;
    int32_t ToDocument(int32_t position) const;
    int32_t FromDocument(int32_t position) const;
    CHARRANGE LinkRangeAt(int32_t documentPosition) const;
    void MouseMessage(uint32_t msg, Win::WPARAM wParam, Win::LPARAM lParam, int32_t documentPosition);
    // EN_LINK for a key pressed on the focused link; false (the key goes on) when no link has it.
    bool KeyOnFocusedLink(int32_t virtualKey);

    QString m_text;
    QList<int32_t> m_toDocument;    // per given position
    QList<int32_t> m_fromDocument;  // per document position
    uint32_t m_eventMask = 0;
    int32_t m_textMode = TM_RICHTEXT;
};
