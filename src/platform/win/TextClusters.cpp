/*
 * Finds the end of a grapheme cluster with Qt's boundary finder, created on the first call and
 * reused afterwards.
 */
#include "platform/win/TextClusters.h"

#include <algorithm>

qsizetype TextClusters::FoundEnd(qsizetype from)
{
    if (!m_finder)
        m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text.data(), m_text.size());
    m_finder->setPosition(from);
    const qsizetype end = m_finder->toNextBoundary();
    // With no boundary after from, one unit is stepped, so the walk still moves forward.
    return end > from ? std::min(end, m_text.size()) : from + 1;
}
