/*
 * Lets the user drag a bar within limits and tells the host where it stands. A left press starts
 * the drag and stores the press point, each move shifts the bar by the distance from that point,
 * and a release ends the drag. The handlers swap the surface colour between highlight and back
 * colour, and paintEvent draws from that colour, the edge flags and the dragging state. Setters
 * store a value and report it through Changed, while loading from a bag fills the fields directly.
 */
#include "controls/UISizeBar.h"

#include <QMetaClassInfo>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/win/Win32Gdi.h"
#include "platform/win/modTwips.h"

UISizeBar::UISizeBar(QWidget* parent) : ActiveXControl(parent)
{
    // paintEvent fills the whole rectangle, so Qt need not clear the background first. The fill
    // must go on covering everything, or old pixels would show.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetPointerFromOrientation();
}

QString UISizeBar::MemberDescription(const QString& member)
{
    const QMetaObject& meta = staticMetaObject;
    const int index = meta.indexOfClassInfo(member.toLatin1().constData());
    // An unknown name gives index -1, and an entry inherited from a base class lies below
    // classInfoOffset(), so both yield an empty string.
    return index < meta.classInfoOffset() ? QString() : QString::fromLatin1(meta.classInfo(index).value());
}

// Shared end of the property setters. Limits and the flag for the border during a move pass false
// for refresh, as they change nothing on screen by themselves.
void UISizeBar::Changed(const char* name, bool refresh)
{
    if (refresh)
        update();
    NotifyPropertyChanged(QString::fromLatin1(name));
}

// Kept apart from m_backColor so that a press can show the highlight and the release can still
// find the colour to return to.
void UISizeBar::SetSurfaceColour(uint32_t colour)
{
    m_surfaceColour = colour;
    update();
}

void UISizeBar::SetPointerFromOrientation()
{
    Win::SetMousePointer(this, m_orientation == 1 ? 7 : 9);
}

// Gives the bar its standard size for the orientation even when the value is unchanged, so a
// caller that wants another size must set it afterwards.
void UISizeBar::SetOrientation(int32_t value)
{
    if (value == 0)
        resize(Twips(kThicknessTwips), Twips(kLengthTwips));
    else
        resize(Twips(kLengthTwips), Twips(kThicknessTwips));
    m_orientation = value;
    SetPointerFromOrientation();
    Changed("Orientation");
}

void UISizeBar::SetBackColor(uint32_t vData)
{
    m_backColor = vData;
    SetSurfaceColour(vData);
    Changed("BackColor");
}

void UISizeBar::SetBorderStyle(int32_t style)
{
    m_borderStyle = style;
    Changed("BorderStyle");
}

void UISizeBar::SetEdge_Top(bool on)
{
    m_edgeTop = on;
    Changed("Edge_Top");
}

void UISizeBar::SetEdge_Left(bool on)
{
    m_edgeLeft = on;
    Changed("Edge_Left");
}

void UISizeBar::SetEdge_Right(bool on)
{
    m_edgeRight = on;
    Changed("Edge_Right");
}

void UISizeBar::SetEdge_Bottom(bool on)
{
    m_edgeBottom = on;
    Changed("Edge_Bottom");
}

void UISizeBar::SetHighlightColor(uint32_t colour)
{
    m_highlightColor = colour;
    Changed("HighlightColor");
}

void UISizeBar::SetMinLeft(int32_t value)
{
    m_minLeft = value;
    Changed("MinLeft", false);
}

void UISizeBar::SetMaxLeft(int32_t value)
{
    m_maxLeft = value;
    Changed("MaxLeft", false);
}

void UISizeBar::SetMinTop(int32_t value)
{
    m_minTop = value;
    Changed("MinTop", false);
}

void UISizeBar::SetMaxTop(int32_t value)
{
    m_maxTop = value;
    Changed("MaxTop", false);
}

void UISizeBar::SetShowBorderWhileMoving(bool on)
{
    m_showBorderWhileMoving = on;
    Changed("ShowBorderWhileMoving", false);
}

// ---- Saved properties ----

void UISizeBar::InitProperties()
{
    // The upright size, matching the default orientation 0. The constructor sets no size, so a new
    // bar gets it here: 7 x 133 pixels at 15 twips to the pixel.
    resize(Twips(kThicknessTwips), Twips(kLengthTwips));
}

// Bypasses the setters, so loading raises no PropertyChanged and leaves the bar's size alone. Each
// default must equal the one in WriteProperties, which leaves such values out of the bag; a
// mismatch would change a saved bar on loading.
void UISizeBar::ReadProperties(const PropertyBag& bag)
{
    m_backColor = bag.ReadProperty(QStringLiteral("BackColor"), 0x8000000Fu).toUInt();
    SetSurfaceColour(m_backColor);
    m_highlightColor = bag.ReadProperty(QStringLiteral("HighlightColor"), 0x80000010u).toUInt();
    m_orientation = bag.ReadProperty(QStringLiteral("Orientation"), 0).toInt();
    m_showBorderWhileMoving = bag.ReadProperty(QStringLiteral("ShowBorderWhileMoving"), false).toBool();
    m_minLeft = bag.ReadProperty(QStringLiteral("MinLeft"), 0).toInt();
    m_maxLeft = bag.ReadProperty(QStringLiteral("MaxLeft"), 99999).toInt();
    m_minTop = bag.ReadProperty(QStringLiteral("MinTop"), 0).toInt();
    m_maxTop = bag.ReadProperty(QStringLiteral("MaxTop"), 99999).toInt();
    m_borderStyle = bag.ReadProperty(QStringLiteral("BorderStyle"), 1).toInt();
    m_edgeLeft = bag.ReadProperty(QStringLiteral("Edge_Left"), true).toBool();
    m_edgeRight = bag.ReadProperty(QStringLiteral("Edge_Right"), true).toBool();
    m_edgeTop = bag.ReadProperty(QStringLiteral("Edge_Top"), true).toBool();
    m_edgeBottom = bag.ReadProperty(QStringLiteral("Edge_Bottom"), true).toBool();
    // Has to follow the reading of m_orientation, from which the pointer is chosen.
    SetPointerFromOrientation();
    update();
}

void UISizeBar::WriteProperties(PropertyBag& bag) const
{
    bag.WriteProperty(QStringLiteral("BackColor"), m_backColor, 0x8000000Fu);
    bag.WriteProperty(QStringLiteral("HighlightColor"), m_highlightColor, 0x80000010u);
    bag.WriteProperty(QStringLiteral("Orientation"), m_orientation, 0);
    bag.WriteProperty(QStringLiteral("ShowBorderWhileMoving"), m_showBorderWhileMoving, false);
    bag.WriteProperty(QStringLiteral("MinLeft"), m_minLeft, 0);
    bag.WriteProperty(QStringLiteral("MaxLeft"), m_maxLeft, 99999);
    bag.WriteProperty(QStringLiteral("MinTop"), m_minTop, 0);
    bag.WriteProperty(QStringLiteral("MaxTop"), m_maxTop, 99999);
    bag.WriteProperty(QStringLiteral("BorderStyle"), m_borderStyle, 1);
    bag.WriteProperty(QStringLiteral("Edge_Left"), m_edgeLeft, true);
    bag.WriteProperty(QStringLiteral("Edge_Right"), m_edgeRight, true);
    bag.WriteProperty(QStringLiteral("Edge_Top"), m_edgeTop, true);
    bag.WriteProperty(QStringLiteral("Edge_Bottom"), m_edgeBottom, true);
}

// ---- Mouse and paint ----

void UISizeBar::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts a drag; the colour change and the event below happen for other
    // buttons too.
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    SetSurfaceColour(m_highlightColor);
    // Paints at once instead of waiting for the event loop, so the highlight is visible before the
    // MoveBegin handlers run.
    repaint();
    m_downX = static_cast<int32_t>(std::lround(event->position().x()));
    m_downY = static_cast<int32_t>(std::lround(event->position().y()));
    emit MoveBegin(ExtenderLeft(), ExtenderTop(), Right(), Bottom());
}

void UISizeBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    if (m_orientation != 0) {
        // The position is relative to the bar, which itself moves. Once it has followed the mouse,
        // the pointer is back at m_downY, so the travel is always added to the current top:
        // pressed at 3 and now at 33, a bar at 100 goes to 130.
        const int32_t travel = static_cast<int32_t>(std::lround(event->position().y())) - m_downY;
        const int32_t top = ExtenderTop() + travel;
        // The upper limit is tested first, so it wins if the limits are set crosswise.
        SetExtenderTop(top > m_maxTop ? m_maxTop : top < m_minTop ? m_minTop : top);
    } else {
        const int32_t travel = static_cast<int32_t>(std::lround(event->position().x())) - m_downX;
        const int32_t left = ExtenderLeft() + travel;
        SetExtenderLeft(left > m_maxLeft ? m_maxLeft : left < m_minLeft ? m_minLeft : left);
    }
    update();
    // Sent after the bar has moved, and also when a limit held it in place.
    emit Move(ExtenderLeft(), ExtenderTop(), Right(), Bottom());
}

void UISizeBar::mouseReleaseEvent(QMouseEvent*)
{
    // Cleared before the repaint, so that an edge hidden during the drag is drawn again by it.
    m_dragging = false;
    SetSurfaceColour(m_backColor);
    repaint();
    emit MoveComplete(ExtenderLeft(), ExtenderTop(), Right(), Bottom());
}

void UISizeBar::paintEvent(QPaintEvent*)
{
    // Controls placed inside the bar show the arrow, not the bar's sizing pointer.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        Win::SetMousePointer(child, 1);
    QPainter painter(this);
    painter.fillRect(rect(), Win::OleColor(m_surfaceColour));
    uint32_t flags = 0;
    if (m_edgeTop)
        flags |= Win::BF_TOP;
    if (m_edgeLeft)
        flags |= Win::BF_LEFT;
    if (m_edgeBottom)
        flags |= Win::BF_BOTTOM;
    if (m_edgeRight)
        flags |= Win::BF_RIGHT;
    // Reset first, so that EdgeDrawn() answers for this paint even when no edge is attempted.
    m_edgeDrawn = false;
    // The style value goes to DrawEdge as its edge type, and 0 means no border.
    if (m_borderStyle != 0 && (!m_dragging || m_showBorderWhileMoving))
        m_edgeDrawn = Win::DrawEdge(painter, rect(), static_cast<uint32_t>(m_borderStyle), flags);
}
