/*
 * Keeps a bar at a constant share of the window's height. A top and the height it was measured
 * against are stored as a pair, and Place scales from that pair. Make must run first, as the
 * others use its bar.
 */
#include "rulesui/ManagerSplitter.h"

#include <algorithm>

#include "controls/UISizeBar.h"

UISizeBar* ManagerSplitter::Make(QWidget* parent, int top, int width)
{
    m_bar = new UISizeBar(parent);
    m_bar->setObjectName(QStringLiteral("UISizeBar1"));
    m_bar->SetOrientation(1);
    m_bar->setGeometry(0, top, width, 3);
    m_splitterTop = top;
    m_heightAtSplit = parent->height();
    return m_bar;
}

void ManagerSplitter::Remember(int innerHeight)
{
    m_splitterTop = m_bar->y();
    m_heightAtSplit = innerHeight;
}

void ManagerSplitter::Place(int innerHeight, int width, int minTop, int minBelow)
{
    // Never below minTop, even in a very low window, because std::clamp needs its bounds in order.
    const int maxTop = std::max(minTop, innerHeight - minBelow);
    m_bar->SetMinTop(minTop);
    m_bar->SetMaxTop(maxTop);
    if (m_heightAtSplit > 0 && innerHeight > 0) {
        // Top 200 at height 400 becomes 300 at height 600.
        const int top = static_cast<int>(static_cast<double>(m_splitterTop) / m_heightAtSplit * innerHeight);
        m_bar->move(0, std::clamp(top, minTop, maxTop));
    }
    m_bar->resize(width, m_bar->height());
}
