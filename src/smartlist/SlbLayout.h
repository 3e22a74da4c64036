#pragma once
#include "smartlist/SmartListBox.h"

class PictureSurface;
class QWidget;

// The list's layout: where the frame, strips, canvas and scroll bars lie (in twips over the
// widgets' pixels; the canvas's place is the control's own record), the width and height of the
// list window, and scrolling by the scroll bars. Drawing reads the measures it keeps.
class SmartListBox::Layout
{
public:
    explicit Layout(SmartListBox& box);
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    void Place(QWidget* widget, int left, int top, int width, int height);
    int WidthOf(const QWidget* widget) const;
    int HeightOf(const QWidget* widget) const;
    int LeftOf(const QWidget* widget) const;
    int TopOf(const QWidget* widget) const;
    // The bar moved to value (at least 0), and the list scrolled after it unless the bar's
    // notifications are suppressed; true when the list has scrolled after it.
    bool SetVerticalValue(int value);
    void SetVerticalMaximum(int maximum);

    // Before a resize lays the frame out: the vertical bar goes when every line fits the new height.
    void DropVertScrollBarWhenAllFit();
    void zResizeAll();
    void zResizeListBox();
    void zCalcListBoxWidth();
    int zGetHeaderFooterHeight(PictureSurface* strip);
    void zCheckIfNeedHorizScrollBar();
    // The horizontal bar hidden once the frame is as wide as the list.
    void DropHorizScrollBar();
    void zCheckIfNeedVertScrollBar();
    void zCalcWindowHeight();
    // True when the list scrolled to bring the current line into view.
    bool zEnsureVisible();
    void zSetTopIndex();
    void zScrollUpDown();
    void zScrollLeftRight(int value);
    // Scrolling as the wheel and the page keys do: the view moves by whole lines (down for a
    // positive count), the bar's value following the last line shown whole. False when nothing
    // moved.
    bool ScrollByLines(int lines);
    bool ScrollForKey(int key);
    int LastLineShownWhole() const;
    // The lines the frame shows whole now: a page to the page keys and to a click in the
    // vertical bar's trough, whose page step (and so its thumb's length) follows it.
    int PageLines() const;
    void FollowPageInBar();

    // Measures in twips.
    int m_headerFooterHeight = 0;
    int m_windowHeight = 0;  // the list window between the strips
    int m_listTop = 0;
    int m_listWidth = 0;  // the canvas's width: the columns' total, at least the frame's

private:
    SmartListBox& m_box;
};
