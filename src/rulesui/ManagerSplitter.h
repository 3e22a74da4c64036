#pragma once

class UISizeBar;
class QWidget;

// The horizontal splitter of the two rule managers: it keeps its share of the window's inner
// height when the window is resized, and remembers where the user left it.
class ManagerSplitter
{
public:
    // Makes the bar, horizontal, with the system colours, at the given top (pixels).
    UISizeBar* Make(QWidget* parent, int top, int width);
    // The bar was moved: its top and the inner height are remembered.
    void Remember(int innerHeight);
    // The window was resized: the bar keeps its share, within [minTop, innerHeight - minBelow].
    void Place(int innerHeight, int width, int minTop, int minBelow);
    UISizeBar* Bar() const { return m_bar; }

private:
    UISizeBar* m_bar = nullptr;
    int m_splitterTop = 0;
    int m_heightAtSplit = 0;
};
