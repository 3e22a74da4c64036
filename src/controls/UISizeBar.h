#pragma once
#include <QString>
#include <cstdint>

#include "platform/win/ActiveXControl.h"

// A thin bar the user drags to divide a window between two panes. It only moves itself, within its
// limits, inside its container, and reports where it stands through MoveBegin, Move and
// MoveComplete; the host lays out its panes in its handlers. While a button is down on it the bar
// takes its highlight colour, and it draws a window edge on the sides asked for.
//
// Positions, limits and the events' values are in the container's pixels. A new bar, and a bar
// whose orientation is set, is 105 x 2000 twips (vertical) or 2000 x 105 (horizontal).
class UISizeBar : public ActiveXControl
{
    Q_OBJECT
    Q_PROPERTY(uint32_t BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(int32_t BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(float Bottom READ Bottom)
    Q_PROPERTY(bool Edge_Bottom READ Edge_Bottom WRITE SetEdge_Bottom)
    Q_PROPERTY(bool Edge_Left READ Edge_Left WRITE SetEdge_Left)
    Q_PROPERTY(bool Edge_Right READ Edge_Right WRITE SetEdge_Right)
    Q_PROPERTY(bool Edge_Top READ Edge_Top WRITE SetEdge_Top)
    Q_PROPERTY(uint32_t HighlightColor READ HighlightColor WRITE SetHighlightColor)
    Q_PROPERTY(int32_t MaxLeft READ MaxLeft WRITE SetMaxLeft)
    Q_PROPERTY(int32_t MaxTop READ MaxTop WRITE SetMaxTop)
    Q_PROPERTY(int32_t MinLeft READ MinLeft WRITE SetMinLeft)
    Q_PROPERTY(int32_t MinTop READ MinTop WRITE SetMinTop)
    Q_PROPERTY(int32_t Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(float Right READ Right)
    Q_PROPERTY(bool ShowBorderWhileMoving READ ShowBorderWhileMoving WRITE SetShowBorderWhileMoving)
    // What a property browser shows for each member.
    Q_CLASSINFO("BackColor", "The BackColor of the SizeBar")
    Q_CLASSINFO("BorderStyle", "Determines what type of border the SizeBar will have")
    Q_CLASSINFO("Bottom", "Returns the Bottom coordinate of the SizeBar. Provided for ease of use.")
    Q_CLASSINFO("Edge_Bottom", "Determines whether or not the bottom edge is drawn. Used with BorderStyle.")
    Q_CLASSINFO("Edge_Left", "Determines whether or not the left edge is drawn. Used with BorderStyle.")
    Q_CLASSINFO("Edge_Right", "Determines whether or not the right edge is drawn. Used with BorderStyle.")
    Q_CLASSINFO("Edge_Top", "Determines whether or not the top edge is drawn. Used with BorderStyle.")
    Q_CLASSINFO("HighlightColor", "Determines the color used when dragging the SizeBar")
    Q_CLASSINFO("MaxLeft", "The maximum left value the SizeBar will be moved during dragging")
    Q_CLASSINFO("MaxTop", "The maximum top value the SizeBar will be moved during dragging")
    Q_CLASSINFO("MinLeft", "The minimum left value the SizeBar will be moved during dragging")
    Q_CLASSINFO("MinTop", "The minimum top value the SizeBar will be moved during dragging")
    Q_CLASSINFO("Orientation",
                "Determines the orientation of the SizeBar, which determines the MousePointer which is displayed. ")
    Q_CLASSINFO("Right", "Returns the Right coordinate of the SizeBar. Provided for ease of use.")
    Q_CLASSINFO("ShowBorderWhileMoving", "Determines whether or not a border is drawn while the SizeBar is being dragged.")

public:
    static constexpr int kThicknessTwips = 105;
    static constexpr int kLengthTwips = 2000;

    explicit UISizeBar(QWidget* parent = nullptr);

    // The description published with a member; empty for an unknown name.
    static QString MemberDescription(const QString& member);

    uint32_t BackColor() const { return m_backColor; }
    void SetBackColor(uint32_t vData);
    int32_t BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int32_t style);
    float Bottom() const { return static_cast<float>(ExtenderTop() + height()); }
    bool Edge_Bottom() const { return m_edgeBottom; }
    void SetEdge_Bottom(bool on);
    bool Edge_Left() const { return m_edgeLeft; }
    void SetEdge_Left(bool on);
    bool Edge_Right() const { return m_edgeRight; }
    void SetEdge_Right(bool on);
    bool Edge_Top() const { return m_edgeTop; }
    void SetEdge_Top(bool on);
    uint32_t HighlightColor() const { return m_highlightColor; }
    void SetHighlightColor(uint32_t colour);
    int32_t MaxLeft() const { return m_maxLeft; }
    void SetMaxLeft(int32_t value);
    int32_t MaxTop() const { return m_maxTop; }
    void SetMaxTop(int32_t value);
    int32_t MinLeft() const { return m_minLeft; }
    void SetMinLeft(int32_t value);
    int32_t MinTop() const { return m_minTop; }
    void SetMinTop(int32_t value);
    int32_t Orientation() const { return m_orientation; }
    void SetOrientation(int32_t value);
    float Right() const { return static_cast<float>(ExtenderLeft() + width()); }
    bool ShowBorderWhileMoving() const { return m_showBorderWhileMoving; }
    void SetShowBorderWhileMoving(bool on);

    bool Dragging() const { return m_dragging; }
    // Whether the last paint drew the edge.
    bool EdgeDrawn() const { return m_edgeDrawn; }

    void InitProperties() override;
    void ReadProperties(const PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) const override;

signals:
    // Left, Top, Right and Bottom of the bar in its container, after the move.
    void MoveBegin(float Left, float Top, float Right, float Bottom);
    void Move(float Left, float Top, float Right, float Bottom);
    void MoveComplete(float Left, float Top, float Right, float Bottom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetSurfaceColour(uint32_t colour);
    void SetPointerFromOrientation();
    void Changed(const char* name, bool refresh = true);

    uint32_t m_backColor = 0x8000000F;
    uint32_t m_highlightColor = 0x80000010;
    uint32_t m_surfaceColour = 0x8000000F;
    int32_t m_orientation = 0;
    bool m_showBorderWhileMoving = false;
    int32_t m_minLeft = 0;
    int32_t m_maxLeft = 99999;
    int32_t m_minTop = 0;
    int32_t m_maxTop = 99999;
    int32_t m_borderStyle = 1;
    bool m_edgeLeft = true;
    bool m_edgeRight = true;
    bool m_edgeTop = true;
    bool m_edgeBottom = true;

    bool m_dragging = false;
    int32_t m_downX = 0;
    int32_t m_downY = 0;
    bool m_edgeDrawn = false;
};
