/*
 * Gives a QTextBrowser the interface of a Win32 rich-edit box. SetText loads the text and builds
 * two position maps, and the selection, hit-test and link calls go through them, because callers
 * count a CR LF as two positions and the document as one. An event filter on the box and its
 * viewport passes mouse and key events to the control, which sends the parent those notifications
 * that the event mask asks for. Links are runs of characters with the anchor format. SetText drops
 * all formatting, so effects and colours must be applied after it, through the selection.
 */
#include "controls/CRichEditCtl.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>

// Turns the box's mouse events into EN_MSGFILTER and EN_LINK notifications, and Return or Space
// on the link that Tab focused into EN_LINK.
class RichEditEvents : public QObject
{
public:
    // The box is the QObject parent and deletes this filter with itself; the owner is a plain
    // pointer that may go first, hence Detach.
    RichEditEvents(CRichEditCtl* owner, QTextBrowser* box) : QObject(box), m_owner(owner), m_box(box) {}
    void Detach() { m_owner = nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_owner)
            return false;
        // One filter serves two objects: keys arrive at the box itself, mouse events at its
        // viewport.
        if (watched == m_box) {
            if (event->type() != QEvent::KeyPress)
                return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keypad modifier is let through because Enter on the numeric keypad carries it;
            // combinations with Ctrl, Shift or Alt go on to the box.
            if (key->modifiers() & ~Qt::KeypadModifier)
                return false;
            // The result becomes the filter's own: true swallows the key, false lets the box
            // handle it.
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: return m_owner->KeyOnFocusedLink(Win::VK_RETURN);
            case Qt::Key_Space: return m_owner->KeyOnFocusedLink(Win::VK_SPACE);
            default: return false;
            }
        }
        uint32_t msg = 0;
        switch (event->type()) {
        case QEvent::MouseMove: msg = Win::WM_MOUSEMOVE; break;
        case QEvent::MouseButtonPress:
            msg = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton ? Win::WM_RBUTTONDOWN : Win::WM_LBUTTONDOWN;
            break;
        case QEvent::MouseButtonRelease:
            msg = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton ? Win::WM_RBUTTONUP : Win::WM_LBUTTONUP;
            break;
        case QEvent::MouseButtonDblClick: msg = Win::WM_LBUTTONDBLCLK; break;
        default: return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint inViewport = mouse->position().toPoint();
        // The event position is relative to the viewport, but the message wants it relative to the
        // box with its frame, and the hit test wants it in the scrolled document. With the bar at
        // 100, a click at viewport y 20 tests document y 120.
        const QPoint inBox = m_box->viewport()->mapTo(m_box, inViewport);
        const QPointF inDocument = inViewport + QPointF(m_box->horizontalScrollBar()->value(), m_box->verticalScrollBar()->value());
        // An exact hit gives -1 where no text lies under the pointer, and MouseMessage then
        // reports no link.
        const int position = m_box->document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
        m_owner->MouseMessage(msg, 0, Win::PackPoint(inBox.x(), inBox.y()), position);
        // The event is only observed; the box still needs it for selecting text.
        return false;
    }

private:
    CRichEditCtl* m_owner;
    QTextBrowser* m_box;
};

CRichEditCtl::~CRichEditCtl()
{
    // The filters are cut loose before the window goes, so that an event delivered during the
    // teardown does not reach an owner that is being destroyed.
    if (QTextBrowser* box = Box()) {
        // The filter class has no meta-object of its own, so findChild would take any child.
        for (QObject* child : box->children())
            if (auto* events = dynamic_cast<RichEditEvents*>(child))
                events->Detach();
    }
    Destroy();
}

QTextBrowser* CRichEditCtl::Box() const
{
    // The cast relies on MakeWindow creating a QTextBrowser. Without a window the result is null,
    // which callers have to check.
    return static_cast<QTextBrowser*>(Window());
}

QWidget* CRichEditCtl::MakeWindow(QWidget* parent, uint32_t style, uint32_t)
{
    auto* box = new QTextBrowser(parent);
    box->setObjectName(QStringLiteral("RichEdit20A"));
    // Clicks on links are for the parent to act on. If the browser followed them itself, it would
    // try to load the href as a document and replace the text.
    box->setOpenLinks(false);
    box->setOpenExternalLinks(false);
    box->setReadOnly((style & ES_READONLY) != 0);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends move events only while a button is down, and moving over a link
    // would go unreported.
    box->viewport()->setMouseTracking(true);
    auto* events = new RichEditEvents(this, box);
    box->viewport()->installEventFilter(events);
    box->installEventFilter(events);
    // With the box as context, the connection ends when the box is deleted. The mask is read at
    // each signal, so a change by ApplyEventMask takes effect at once.
    QObject::connect(box, &QTextEdit::selectionChanged, box, [this, box] {
        if (!(m_eventMask & ENM_SELCHANGE))
            return;
        SELCHANGE record;
        record.chrg = Selection();
        record.seltyp = record.chrg.cpMin == record.chrg.cpMax ? 0 : 1;
        Win::SendNotify(box, EN_SELCHANGE, &record.hdr);
    });
    return box;
}

// Works only on an existing window; a call made earlier is not remembered.
void CRichEditCtl::HideCaret()
{
    if (QTextBrowser* box = Box())
        box->setCursorWidth(0);
}

// Out-of-range positions are clamped to the ends. The map has one entry more than the text has
// characters, so the position after the last character is valid too.
int32_t CRichEditCtl::ToDocument(int32_t position) const
{
    if (m_toDocument.isEmpty())
        return 0;
    return m_toDocument.at(std::clamp<qsizetype>(position, 0, m_toDocument.size() - 1));
}

// The inverse map, which gives the CR for a CR LF pair. The trip there and back is therefore not
// exact: in "a\r\nb", position 2 (the LF) becomes document position 1 and returns as 1.
int32_t CRichEditCtl::FromDocument(int32_t position) const
{
    if (m_fromDocument.isEmpty())
        return 0;
    return m_fromDocument.at(std::clamp<qsizetype>(position, 0, m_fromDocument.size() - 1));
}

void CRichEditCtl::SetText(const QString& text)
{
    QTextBrowser* box = Box();
    if (!box)
        return;
    // The document keeps one separator for a CR LF, a lone CR or a lone LF; the maps relate the
    // positions of the given text to the document's.
    m_text = text;
    // For "a\r\nb" the loop and the two closing entries give m_toDocument 0, 1, 1, 2, 3 and
    // m_fromDocument 0, 1, 3, 4.
    m_toDocument.clear();
    m_fromDocument.clear();
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        m_toDocument.append(static_cast<int32_t>(plain.size()));
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            m_fromDocument.append(static_cast<int32_t>(i));
            plain.append(QLatin1Char('\n'));
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
                // The separator was already appended for the CR, so the LF points back at it, and
                // no entry is added to the other map.
                m_toDocument.append(static_cast<int32_t>(plain.size() - 1));
            }
        } else {
            m_fromDocument.append(static_cast<int32_t>(i));
            plain.append(c);
        }
    }
    m_toDocument.append(static_cast<int32_t>(plain.size()));
    m_fromDocument.append(static_cast<int32_t>(text.size()));
    // New text starts without effects: setPlainText gives the whole text the format at the text
    // cursor, which a click may have put inside a link.
    box->setCurrentCharFormat(QTextCharFormat());
    // The maps are complete before the document changes, so a selection notification raised during
    // the replacement is translated with the new ones.
    box->setPlainText(plain);
    QTextCursor all(box->document());
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
}

QString CRichEditCtl::GetText()
{
    // Returns the text with its original line ends, which the document itself no longer has.
    return Box() ? m_text : QString();
}

void CRichEditCtl::SetSel(int32_t start, int32_t end)
{
    QTextBrowser* box = Box();
    if (!box)
        return;
    QTextCursor cursor(box->document());
    if (start == 0 && end == -1)
        end = static_cast<int32_t>(m_text.size());
    cursor.setPosition(ToDocument(start));
    // The start becomes the anchor, so an end before the start is allowed; Selection still reports
    // the smaller position first.
    cursor.setPosition(ToDocument(end), QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
}

CHARRANGE CRichEditCtl::Selection() const
{
    QTextBrowser* box = Box();
    if (!box)
        return {};
    const QTextCursor cursor = box->textCursor();
    return {FromDocument(cursor.selectionStart()), FromDocument(cursor.selectionEnd())};
}

void CRichEditCtl::ShowScrollBar(int32_t bar, bool show)
{
    QTextBrowser* box = Box();
    if (!box)
        return;
    // Both policies are fixed ones: after this call the bar no longer comes and goes with the
    // length of the text, as the vertical one does after MakeWindow.
    const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (bar == SB_VERT)
        box->setVerticalScrollBarPolicy(policy);
    else if (bar == SB_HORZ)
        box->setHorizontalScrollBarPolicy(policy);
}

void CRichEditCtl::SetSelEffects(uint32_t effects)
{
    QTextBrowser* box = Box();
    if (!box)
        return;
    // Each property is set even when its bit is off, since merging leaves unset properties alone.
    // That clears old effects and keeps a colour given by SetSelColor.
    QTextCharFormat format;
    format.setFontWeight((effects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    format.setFontItalic((effects & CFE_ITALIC) != 0);
    format.setFontUnderline((effects & CFE_UNDERLINE) != 0);
    format.setFontStrikeOut((effects & CFE_STRIKEOUT) != 0);
    format.setAnchor((effects & CFE_LINK) != 0);
    format.setAnchorHref((effects & CFE_LINK) ? QStringLiteral("link") : QString());
    box->textCursor().mergeCharFormat(format);
}

void CRichEditCtl::SetSelColor(Win::COLORREF colour)
{
    QTextBrowser* box = Box();
    if (!box)
        return;
    QTextCharFormat format;
    // Only the foreground is set, so the merge keeps the effects of the selected text.
    format.setForeground(Win::ColorFromRef(colour));
    box->textCursor().mergeCharFormat(format);
}

namespace {

// The format of exactly the character at the position. (A cursor's format at the start of a line
// is that of the line's first character, so read that way the line break before a link would count
// as part of the link, and a click on it would report a range one character too early.) A line
// break has no format of its own here: it is never a link.
QTextCharFormat FormatAt(QTextDocument* document, int position)
{
    const QTextBlock block = document->findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat();
    }
    return {};
}

}  // namespace

uint32_t CRichEditCtl::EffectsAt(int32_t position) const
{
    QTextBrowser* box = Box();
    if (!box)
        return 0;
    const QTextCharFormat format = FormatAt(box->document(), ToDocument(position));
    uint32_t effects = 0;
    if (format.fontWeight() >= QFont::Bold)
        effects |= CFE_BOLD;
    if (format.fontItalic())
        effects |= CFE_ITALIC;
    if (format.fontUnderline())
        effects |= CFE_UNDERLINE;
    if (format.fontStrikeOut())
        effects |= CFE_STRIKEOUT;
    if (format.isAnchor())
        effects |= CFE_LINK;
    return effects;
}

Win::COLORREF CRichEditCtl::ColorAt(int32_t position) const
{
    QTextBrowser* box = Box();
    if (!box)
        return 0;
    const QTextCharFormat format = FormatAt(box->document(), ToDocument(position));
    // A character without a colour of its own is drawn in the palette's text colour, so that is
    // the one reported.
    return format.hasProperty(QTextFormat::ForegroundBrush) ? Win::RefFromColor(format.foreground().color())
                                                             : Win::RefFromColor(box->palette().color(QPalette::Text));
}

int32_t CRichEditCtl::CharFromPos(int32_t x, int32_t y)
{
    QTextBrowser* box = Box();
    if (!box)
        return 0;
    const QPoint inViewport = box->viewport()->mapFrom(box, QPoint(x, y));
    const QPointF inDocument = inViewport + QPointF(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value());
    // A fuzzy hit takes the nearest position when the point is beside the text; a remaining
    // negative result becomes 0.
    const int position = box->document()->documentLayout()->hitTest(inDocument, Qt::FuzzyHit);
    return FromDocument(std::max(position, 0));
}

// Needs an existing window, which both callers check first. It walks outwards while characters are
// anchors: in "see here" with "here" as the link, position 5 gives 4 to 8, the end being
// exclusive. Two links that touch count as one range, because only the anchor flag is compared.
CHARRANGE CRichEditCtl::LinkRangeAt(int32_t documentPosition) const
{
    QTextDocument* document = Box()->document();
    // The character count includes the closing paragraph separator, so one less is the end of the
    // text.
    const int last = document->characterCount() - 1;
    int start = documentPosition;
    while (start > 0 && FormatAt(document, start - 1).isAnchor())
        --start;
    int end = documentPosition;
    while (end < last && FormatAt(document, end).isAnchor())
        ++end;
    return {FromDocument(start), FromDocument(end)};
}

void CRichEditCtl::MouseMessage(uint32_t msg, Win::WPARAM wParam, Win::LPARAM lParam, int32_t documentPosition)
{
    QTextBrowser* box = Box();
    if (!box)
        return;
    if ((m_eventMask & ENM_MOUSEEVENTS)) {
        MSGFILTER record;
        record.msg = msg;
        record.wParam = wParam;
        record.lParam = lParam;
        Win::SendNotify(box, EN_MSGFILTER, &record.hdr);
    }
    if ((m_eventMask & ENM_LINK) && documentPosition >= 0 && FormatAt(box->document(), documentPosition).isAnchor()) {
        ENLINK record;
        record.msg = msg;
        record.wParam = wParam;
        record.lParam = lParam;
        record.chrg = LinkRangeAt(documentPosition);
        Win::SendNotify(box, EN_LINK, &record.hdr);
    }
}

bool CRichEditCtl::KeyOnFocusedLink(int32_t virtualKey)
{
    QTextBrowser* box = Box();
    if (!box || !(m_eventMask & ENM_LINK))
        return false;
    // Tab focuses a link by selecting the whole of it; any other selection holds no link.
    const QTextCursor cursor = box->textCursor();
    if (!cursor.hasSelection() || !FormatAt(box->document(), cursor.selectionStart()).isAnchor())
        return false;
    const CHARRANGE link = LinkRangeAt(cursor.selectionStart());
    // The selection must cover the link exactly. For a link at 4 to 8, a dragged selection of 5 to
    // 7 starts on an anchor but is refused, and the key goes on to the box.
    if (link.cpMin != FromDocument(cursor.selectionStart()) || link.cpMax != FromDocument(cursor.selectionEnd()))
        return false;
    ENLINK record;
    record.msg = Win::WM_KEYDOWN;
    record.wParam = virtualKey;
    record.chrg = link;
    Win::SendNotify(box, EN_LINK, &record.hdr);
    return true;
}
