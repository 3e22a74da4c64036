// Layout and scrolling of the smart list box, and the column divider drag in its header.
#include <QResizeEvent>
#include <QScrollBar>

#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

// ---- Twips over widget geometry ----

void SmartListBox::Place(QWidget* widget, int left, int top, int width, int height)
{
    const auto px = [](int twips, int per) { return static_cast<int>(std::lround(static_cast<double>(twips) / per)); };
    const int w = std::clamp(px(width, m_tppX), 0, kCanvasMaxWidth);
    const int h = std::clamp(px(height, m_tppY), 0, kCanvasMaxHeight);
    const QRect rect(px(left, m_tppX), px(top, m_tppY), w, h);
    if (widget != m_listPicture) {
        if (widget->geometry() != rect)
            widget->setGeometry(rect);
        return;
    }
    m_canvas->Set(rect);
}

// The canvas's place is read from the control's own record of it.
int SmartListBox::WidthOf(const QWidget* widget) const { return (widget == m_listPicture ? m_canvas->Rect().width() : widget->width()) * m_tppX; }
int SmartListBox::HeightOf(const QWidget* widget) const { return (widget == m_listPicture ? m_canvas->Rect().height() : widget->height()) * m_tppY; }
int SmartListBox::LeftOf(const QWidget* widget) const { return (widget == m_listPicture ? m_canvas->Rect().x() : widget->x()) * m_tppX; }
int SmartListBox::TopOf(const QWidget* widget) const { return (widget == m_listPicture ? m_canvas->Rect().y() : widget->y()) * m_tppY; }

void SmartListBox::SetVerticalValue(int value) { m_vScroll->setValue(std::clamp(value, 0, 32767)); }
void SmartListBox::SetVerticalMaximum(int maximum) { m_vScroll->setMaximum(std::clamp(maximum, 0, 32767)); }

// ---- Layout ----

void SmartListBox::resizeEvent(QResizeEvent*)
{
    TraceScope trace(this, "UserControl_Resize", "");
    Guarded([&] {
        zResizeAll();
        m_forceRedraw = true;
        zRedrawWholeList();
    });
}

void SmartListBox::zResizeAll()
{
    TraceScope trace(this, "zResizeAll", "");
    const int innerW = width() * m_tppX;
    const int innerH = height() * m_tppY;
    const int barW = m_vScroll->sizeHint().width() * m_tppX;
    const int barH = m_hScroll->sizeHint().height() * m_tppY;
    Place(m_pictureFrame, 0, 0, innerW - (m_vScroll->isVisible() ? barW : 0), innerH - (m_hScroll->isVisible() ? barH : 0));
    Place(m_vScroll, innerW - barW, 0, barW, HeightOf(m_pictureFrame) - 2 * m_tppY);
    Place(m_hScroll, 0, innerH - barH, WidthOf(m_pictureFrame), barH);
    zDescribeControlPosition(m_pictureFrame);
    zResizeListBox();
}

void SmartListBox::zResizeListBox()
{
    TraceScope trace(this, "zResizeListBox", "");
    Place(m_listPicture, 0, TopOf(m_listPicture), WidthOf(m_listPicture), HeightOf(m_listPicture));
    zCalcListBoxWidth();
    Place(m_listPicture, 0, TopOf(m_listPicture), m_listWidth, HeightOf(m_listPicture));
    int newListHeight = HeightOf(m_pictureFrame);
    if (m_headers) {
        Place(m_headerTopLine, 0, 0, WidthOf(m_headerTopLine), HeightOf(m_headerTopLine));
        Place(m_headerPicture, LeftOf(m_headerPicture), m_tppY, m_listWidth, HeightOf(m_headerPicture));
        if (m_listTopIndex < 1)
            Place(m_listPicture, 0, m_headerFooterHeight, m_listWidth, HeightOf(m_listPicture));
        newListHeight = HeightOf(m_pictureFrame) - m_headerFooterHeight + m_tppY;
    } else {
        m_headerPicture->hide();
        m_headerTopLine->hide();
        if (m_listTopIndex < 1)
            Place(m_listPicture, 0, 0, m_listWidth, HeightOf(m_listPicture));
    }
    if (m_footers) {
        Place(m_footerPicture, LeftOf(m_footerPicture), TopOf(m_footerPicture), m_listWidth, HeightOf(m_footerPicture));
        if (m_headerFooterHeight == 0)
            m_headerFooterHeight = zGetHeaderFooterHeight(m_footerPicture);
        newListHeight -= m_headerFooterHeight;
    } else {
        m_footerPicture->hide();
    }
    m_listTop = TopOf(m_listPicture);
    const int minHeight = m_store.Count() > 0
                              ? m_store[m_store.Count() - 1].top + std::abs(m_store[m_store.Count() - 1].height) + m_rowSeparatorWidth
                              : static_cast<int>(m_listPicture->TextHeight(QStringLiteral("A")));
    Place(m_listPicture, 0, m_listTop, m_listWidth, newListHeight < minHeight ? minHeight : newListHeight);
    zCheckIfNeedHorizScrollBar();
    zCalcWindowHeight();
    if (m_listTopIndex >= 0 && m_store.Count() > 0) {
        const Line& last = m_store[m_store.Count() - 1];
        const int needed = last.top + std::abs(last.height) + m_windowHeight;
        if (HeightOf(m_listPicture) < needed)
            Place(m_listPicture, LeftOf(m_listPicture), TopOf(m_listPicture), WidthOf(m_listPicture), needed);
    }
    zShowWindowHeight();
}

void SmartListBox::zCalcListBoxWidth()
{
    TraceScope trace(this, "zCalcListBoxWidth", "");
    trace.Result([this] { return QStringLiteral("ListWidth=%1").arg(m_listWidth); });
    if (m_columns > 1 && !m_cols.empty()) {
        m_listWidth = 0;
        for (int c = 0; c < m_columns && static_cast<size_t>(c) < m_cols.size(); ++c)
            m_listWidth += m_cols[static_cast<size_t>(c)].width;
    } else {
        m_listWidth = std::max(m_listWidth, WidthOf(m_pictureFrame));
    }
    if (m_listWidth <= 0)
        m_listWidth = 10 * m_tppX;
}

int SmartListBox::zGetHeaderFooterHeight(PictureSurface* strip)
{
    TraceScope trace(this, "zGetHeaderFooterHeight", " ", [&] { return strip->objectName(); });
    strip->SetSurfaceFont(DefaultFont());
    const int height = static_cast<int>(1.4 * strip->TextHeight(QStringLiteral("A")));
    Place(strip, LeftOf(strip), TopOf(strip), WidthOf(strip), height);
    trace.Note([&] { return QStringLiteral("Height=%1").arg(HeightOf(strip)); });
    return HeightOf(strip);
}

void SmartListBox::zCheckIfNeedHorizScrollBar()
{
    TraceScope trace(this, "zCheckIfNeedHorizScrollBar", " ", [&] { return QStringLiteral("ListWidth=%1").arg(m_listWidth); });
    if (WidthOf(m_pictureFrame) >= m_listWidth) {
        m_hScroll->hide();
        return;
    }
    Place(m_hScroll, LeftOf(m_hScroll), TopOf(m_hScroll), WidthOf(m_pictureFrame), HeightOf(m_hScroll));
    if (m_listPicture->isHidden())
        return;
    if (m_hScroll->isVisible() || !m_hScroll->isHidden()) {
        Place(m_vScroll, LeftOf(m_vScroll), TopOf(m_vScroll), WidthOf(m_vScroll), HeightOf(m_pictureFrame));
        return;
    }
    const int barH = m_hScroll->sizeHint().height() * m_tppY;
    Place(m_hScroll, 0, height() * m_tppY - barH, WidthOf(m_pictureFrame), barH);
    m_hScroll->show();
    Place(m_pictureFrame, 0, 0, WidthOf(m_pictureFrame), height() * m_tppY - barH);
    zCalcWindowHeight();
    if (m_footers)
        Place(m_footerPicture, LeftOf(m_footerPicture), HeightOf(m_pictureFrame) - HeightOf(m_footerPicture),
              WidthOf(m_footerPicture), HeightOf(m_footerPicture));
    zCheckIfNeedVertScrollBar();
}

void SmartListBox::zCheckIfNeedVertScrollBar()
{
    TraceScope trace(this, "zCheckIfNeedVertScrollBar", " ", [&] { return QStringLiteral("LastLineY=%1; WindowHeight=%2").arg(m_lastLineY).arg(m_windowHeight); });
    if (!m_vScroll->isHidden()) {
        Place(m_vScroll, LeftOf(m_vScroll), TopOf(m_vScroll), WidthOf(m_vScroll), HeightOf(m_pictureFrame));
        return;
    }
    if (m_lastLineY <= m_windowHeight)
        return;
    const int barW = m_vScroll->sizeHint().width() * m_tppX;
    const int barLeft = width() * m_tppX - barW;
    Place(m_pictureFrame, 0, TopOf(m_pictureFrame), barLeft - m_tppX, HeightOf(m_pictureFrame));
    Place(m_hScroll, LeftOf(m_hScroll), TopOf(m_hScroll), barLeft - m_tppX, HeightOf(m_hScroll));
    Place(m_vScroll, barLeft, TopOf(m_pictureFrame), barW, HeightOf(m_pictureFrame));
    m_vScroll->show();
    SetVerticalMaximum(m_store.Count());
    if (m_columns == 1 && m_hScroll->isHidden()) {
        m_listWidth = WidthOf(m_pictureFrame);
        Place(m_listPicture, LeftOf(m_listPicture), TopOf(m_listPicture), m_listWidth, HeightOf(m_listPicture));
        if (m_headers)
            zDrawHeaderFooter(m_headerPicture);
        if (m_footers)
            zDrawHeaderFooter(m_footerPicture);
    }
    zEnsureVisible();
}

void SmartListBox::zCalcWindowHeight()
{
    TraceScope trace(this, "zCalcWindowHeight", "");
    trace.Result([this] { return QStringLiteral("WindowHeight=%1").arg(m_windowHeight); });
    m_windowHeight = HeightOf(m_pictureFrame) - (m_headers ? m_headerFooterHeight : 0) - (m_footers ? m_headerFooterHeight : 0);
    zShowScrollInfo();
}

void SmartListBox::zEnsureVisible()
{
    TraceScope trace(this, "zEnsureVisible", " ", [&] { return QStringLiteral("ListCurrentIndex=%1; ListTopIndex=%2").arg(m_currentIndex).arg(m_listTopIndex); });
    const int cur = m_currentIndex;
    const int top = m_listTopIndex;
    if (cur < 0 || cur >= m_store.Count())
        return;
    if (cur < top) {
        m_listTopIndex = cur;
        SetVerticalValue(cur);
    } else if (top < 0) {
        SetVerticalValue(cur);
    } else if (!(m_lastLineY <= m_store[top].top + m_windowHeight)) {
        SetVerticalValue(cur);
    }
}

void SmartListBox::zSetTopIndex()
{
    TraceScope trace(this, "zSetTopIndex", "");
    trace.Result([this] { return QStringLiteral("ListTopIndex=%1").arg(m_listTopIndex); });
    const int y = -(TopOf(m_listPicture) - (m_headers ? m_headerFooterHeight : 0));
    // Lines lie top to bottom, so the line at y is found by halving.
    m_listTopIndex = m_store.LastStartingAtOrAbove(y);
    zShowScrollInfo();
}

void SmartListBox::zScrollUpDown()
{
    TraceScope trace(this, "zScrollUpDown", " ", [&] { return QStringLiteral("Value=%1").arg(m_vScroll->value()); });
    if (m_store.Count() > 0) {
        const int v = std::clamp(m_vScroll->value(), 0, m_store.Count() - 1);
        const Line& line = m_store[v];
        const int h = m_headers ? m_headerFooterHeight : 0;
        const int bottom = line.top + std::abs(line.height) + m_rowSeparatorWidth;
        const int limit = m_windowHeight + m_tppY;
        if (bottom > limit)
            Place(m_listPicture, LeftOf(m_listPicture), h + limit - bottom, WidthOf(m_listPicture), HeightOf(m_listPicture));
        else
            Place(m_listPicture, LeftOf(m_listPicture), h, WidthOf(m_listPicture), HeightOf(m_listPicture));
        zSetTopIndex();
    }
    emit ScrollV();
}

void SmartListBox::zScrollLeftRight(int value)
{
    TraceScope trace(this, "zScrollLeftRight", " ", [&] { return QStringLiteral("Value=%1").arg(value); });
    const int hidden = WidthOf(m_listPicture) - WidthOf(m_pictureFrame);
    const int left = -static_cast<int>(static_cast<int64_t>(value) * hidden / 100);
    Place(m_listPicture, left, TopOf(m_listPicture), WidthOf(m_listPicture), HeightOf(m_listPicture));
    if (m_headers)
        Place(m_headerPicture, left, TopOf(m_headerPicture), WidthOf(m_headerPicture), HeightOf(m_headerPicture));
    if (m_footers)
        Place(m_footerPicture, left, TopOf(m_footerPicture), WidthOf(m_footerPicture), HeightOf(m_footerPicture));
    emit ScrollH();
}

// ---- Properties of the layout ----

bool SmartListBox::VscrollVisible() const { return TracedGet("VscrollVisible", !m_vScroll->isHidden()); }

void SmartListBox::SetVscrollVisible(bool wanted)
{
    TraceScope trace(this, "VscrollVisible", " (Let) ", [&] { return TraceText(wanted); });
    m_vScroll->setVisible(wanted);
}

bool SmartListBox::HscrollVisible() const { return TracedGet("HscrollVisible", !m_hScroll->isHidden()); }

void SmartListBox::SetHscrollVisible(bool wanted)
{
    TraceScope trace(this, "HscrollVisible", " (Let) ", [&] { return TraceText(wanted); });
    m_hScroll->setVisible(wanted);
}

bool SmartListBox::Headers() const { return TracedGet("Headers", m_headers); }
bool SmartListBox::Footers() const { return TracedGet("Footers", m_footers); }
int SmartListBox::TopIndex() const { return TracedGet("TopIndex", m_listTopIndex); }

void SmartListBox::SetHeaders(bool wanted)
{
    TraceScope trace(this, "Headers", " (Let) ", [&] { return TraceText(wanted); });
    Guarded([&] {
        m_headers = wanted;
        zResizeListBox();
        m_forceRedraw = true;
        zRedrawWholeList();
        NotifyPropertyChanged(QStringLiteral("Headers"));
    });
}

void SmartListBox::SetFooters(bool wanted)
{
    TraceScope trace(this, "Footers", " (Let) ", [&] { return TraceText(wanted); });
    Guarded([&] {
        m_footers = wanted;
        zResizeListBox();
        m_forceRedraw = true;
        zRedrawWholeList();
        NotifyPropertyChanged(QStringLiteral("Footers"));
    });
}

void SmartListBox::SetTopIndex(int index)
{
    TraceScope trace(this, "TopIndex", " (Let) ", [&] { return QString::number(index); });
    Guarded([&] {
        if (index < 0 || index >= m_store.Count())
            zRaise(2, QStringLiteral("[SLB] Index out of bounds: %1; ListCount=%2").arg(index).arg(m_store.Count()));
        m_listTopIndex = index;
        const int top = index > 0 ? -m_store[index].top - 1 : m_listTop;
        Place(m_listPicture, LeftOf(m_listPicture), top, WidthOf(m_listPicture), HeightOf(m_listPicture));
        SetVerticalValue(index);
        NotifyPropertyChanged(QStringLiteral("TopIndex"));
        emit Changed();
    });
}
