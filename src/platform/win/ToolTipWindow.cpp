/*
 * Keeps a list of tools keyed by uId and shows their texts in one shared label. A tool added with
 * the subclass flag has its control watched by the event filter: entering it starts the show
 * timer, whose timeout calls Pop with the remembered handle, and leaving or pressing a button
 * cancels and hides. Pop can also be called directly; it sizes and places the window and starts
 * the hide timer. Colour, margin and width setters go through ApplyLook, which needs the label to
 * exist.
 */
#include "platform/win/ToolTipWindow.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

namespace Win {

ToolTipWindow::ToolTipWindow(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint),
      m_back(GetSysColor(24)),
      m_fore(GetSysColor(23)),
      m_margin(2, 2, 2, 2)
{
    setObjectName(QStringLiteral("tooltips_class32"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label);
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    // The tool is looked up again when the timer fires, so one deleted during the delay shows
    // nothing.
    connect(m_showTimer, &QTimer::timeout, this, [this] { Pop(m_pending); });
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    ApplyLook();
}

qsizetype ToolTipWindow::IndexOf(intptr_t toolId) const
{
    for (qsizetype i = 0; i < m_tools.size(); ++i) {
        if (m_tools.at(i).info.uId == toolId)
            return i;
    }
    return -1;
}

// Refuses a record smaller than 44 bytes or a uId already listed, since lookups by uId rely on it
// being unique.
bool ToolTipWindow::AddTool(const TOOLINFO& info)
{
    if (info.cbSize < 44 || IndexOf(info.uId) >= 0)
        return false;
    Tool tool{info, info.lpszText ? QString::fromLocal8Bit(info.lpszText) : QString(), nullptr};
    // The text now lives in the tool's QString; the caller's pointer is dropped so that it is not
    // used after the call.
    tool.info.lpszText = nullptr;
    if (info.uFlags & TTF_IDISHWND)
        tool.widget = WidgetFromHandle(static_cast<HWND>(info.uId));
    // Without the subclass flag the control is not watched, and its tip appears only through a
    // direct Pop.
    if (tool.widget && (info.uFlags & TTF_SUBCLASS))
        tool.widget->installEventFilter(this);
    m_tools.append(tool);
    return true;
}

bool ToolTipWindow::DelTool(const TOOLINFO& info)
{
    const qsizetype index = IndexOf(info.uId);
    if (index < 0)
        return false;
    // The QPointer is null once the control has been destroyed, and then there is no filter to
    // take off.
    if (QWidget* widget = m_tools.at(index).widget)
        widget->removeEventFilter(this);
    m_tools.removeAt(index);
    return true;
}

bool ToolTipWindow::EnumTools(int32_t index, TOOLINFO& info) const
{
    if (index < 0 || index >= m_tools.size())
        return false;
    // Copying the stored record overwrites lpszText with null, so the caller's buffer pointer is
    // saved first and put back.
    char* buffer = info.lpszText;
    info = m_tools.at(index).info;
    info.lpszText = buffer;
    if (buffer) {
        const QByteArray text = m_tools.at(index).text.toLocal8Bit();
        std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()) + 1);
    }
    return true;
}

// Changes the stored text only; a tip already on screen keeps its old text until the next Pop.
bool ToolTipWindow::UpdateTipText(const TOOLINFO& info)
{
    const qsizetype index = IndexOf(info.uId);
    if (index < 0)
        return false;
    m_tools[index].text = info.lpszText ? QString::fromLocal8Bit(info.lpszText) : QString();
    return true;
}

void ToolTipWindow::SetTipBkColor(COLORREF colour)
{
    m_back = colour;
    ApplyLook();
}

void ToolTipWindow::SetTipTextColor(COLORREF colour)
{
    m_fore = colour;
    ApplyLook();
}

int32_t ToolTipWindow::DelayTime(int32_t which) const
{
    switch (which) {
    case TTDT_AUTOPOP: return m_autoPop;
    case TTDT_RESHOW: return m_reshow;
    // The automatic kind, like an unknown one, reads back as the initial delay.
    default: return m_initial;
    }
}

void ToolTipWindow::SetDelayTime(int32_t which, int32_t milliseconds)
{
    switch (which) {
    case TTDT_AUTOPOP: m_autoPop = milliseconds; break;
    case TTDT_RESHOW: m_reshow = milliseconds; break;
    case TTDT_INITIAL: m_initial = milliseconds; break;
    default:  // automatic: the others follow the initial delay
        // For example, 500 gives an automatic-pop delay of 5000 and a reshow delay of 100, the
        // same as the starting values.
        m_initial = milliseconds;
        m_autoPop = milliseconds * 10;
        m_reshow = milliseconds / 5;
        break;
    }
}

void ToolTipWindow::SetMargin(const QMargins& margin)
{
    m_margin = margin;
    ApplyLook();
}

int32_t ToolTipWindow::SetMaxTipWidth(int32_t width)
{
    const int32_t previous = m_maxWidth;
    m_maxWidth = width;
    ApplyLook();
    return previous;
}

// The text colour goes in through the label's style sheet, the background through the window's
// palette. Word wrap is on only while a maximum width above 0 is set. The size is left alone until
// the next Pop.
void ToolTipWindow::ApplyLook()
{
    m_label->setContentsMargins(m_margin);
    m_label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ColorFromRef(m_fore).name()));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorFromRef(m_back));
    setPalette(palette);
    setAutoFillBackground(true);
    const bool multiLine = m_maxWidth > 0;
    m_label->setWordWrap(multiLine);
}

bool ToolTipWindow::Pop(intptr_t toolId)
{
    const qsizetype index = IndexOf(toolId);
    if (index < 0 || m_tools.at(index).text.isEmpty())
        return false;
    // Works on a copy, so the stored text keeps its CR LF pairs and can be laid out anew if the
    // maximum width changes.
    QString text = m_tools.at(index).text;
    if (m_maxWidth > 0)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    else
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    m_label->setText(text);
    // As wide as the longest line, up to the maximum width; longer lines wrap.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, m_label->fontMetrics().horizontalAdvance(line));
    // A longest line of 120 pixels with the default margins gives 120 + 2 + 2 + 2 = 126; with a
    // maximum width of 100 the label is 100 wide and the line wraps.
    widest += m_margin.left() + m_margin.right() + 2;
    m_label->setFixedWidth(m_maxWidth > 0 ? std::min(widest, static_cast<int>(m_maxWidth)) : widest);
    adjustSize();
    // Normally 20 pixels below the pointer. When the pointer is not over the control, as can
    // happen with a direct Pop, the tip goes just under the control's bottom edge instead.
    QPoint at = QCursor::pos() + QPoint(0, 20);
    if (QWidget* widget = m_tools.at(index).widget; widget && !widget->rect().contains(widget->mapFromGlobal(QCursor::pos())))
        at = widget->mapToGlobal(QPoint(0, widget->height() + 2));
    move(at);
    show();
    raise();
    // Starting a running timer restarts it, so a repeated Pop gives the tip its full time again.
    m_hideTimer->start(m_autoPop);
    return true;
}

QString ToolTipWindow::ShownText() const
{
    return isVisible() ? m_label->text() : QString();
}

// Returns false throughout, so the watched control still receives its events.
bool ToolTipWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        // Pop finds tools by uId, which for a watched control is its window handle.
        m_pending = HandleOf(widget);
        m_showTimer->start(isVisible() ? m_reshow : m_initial);
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
        m_showTimer->stop();
        hide();
        break;
    default:
        break;
    }
    return false;
}

}  // namespace Win
