#include "smartlist/SlbLineStore.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "smartlist/SlbText.h"

namespace Slb {

void LineStore::Reallocate(int lines)
{
    const size_t wanted = static_cast<size_t>(lines < 1 ? 1 : lines);
    for (size_t i = wanted; i < m_slots; ++i)
        Slot(i) = LineRecord{};
    const size_t blocks = (wanted + kBlockSize - 1) / kBlockSize;
    if (blocks < m_blocks.size())
        m_blocks.resize(blocks);
    while (m_blocks.size() < blocks)
        m_blocks.push_back(std::make_unique<Block>());
    m_slots = wanted;
}

template <typename Past>
int LineStore::FirstPast(Past past) const
{
    int first = 0;
    int length = m_count;
    while (length > 0) {
        const int half = length / 2;
        const int middle = first + half;
        if (past(Slot(static_cast<size_t>(middle)))) {
            length = half;
        } else {
            first = middle + 1;
            length -= half + 1;
        }
    }
    return first;
}

const LineRecord& LineStore::WithCells(int line) const
{
    const LineRecord& record = Slot(static_cast<size_t>(line));
    if (record.cellsStale) {
        record.columnData = PlainText(record.text);
        record.cellsStale = false;
    }
    return record;
}

int LineStore::LastStartingAtOrAbove(int y) const
{
    const int below = FirstPast([y](const LineRecord& line) { return y < line.top; });
    const int index = below == m_count ? m_count - 1 : below - 1;
    return std::max(0, index);
}

int LineStore::FirstReachingBelow(int y, int rowSeparator) const
{
    return FirstPast([&](const LineRecord& line) { return line.top + std::abs(line.height) + rowSeparator > y; });
}

void LineStore::ForgetPlaces()
{
    for (int i = 0; i < m_count; ++i) {
        LineRecord& line = Slot(static_cast<size_t>(i));
        line.top = -1;
        if (line.height > 0)
            line.height = 0;
    }
}

void LineStore::ShellSort(std::vector<QString> keys, bool ascending)
{
    const int n = std::min(m_count, static_cast<int>(keys.size()));
    for (int gap = n / 2; gap >= 1; gap /= 2) {
        for (int i = gap; i < n; ++i) {
            for (int j = i - gap; j >= 0; j -= gap) {
                const int order = QString::compare(keys[static_cast<size_t>(j)], keys[static_cast<size_t>(j + gap)], Qt::CaseSensitive);
                if (ascending ? order <= 0 : order >= 0)
                    break;
                std::swap(keys[static_cast<size_t>(j)], keys[static_cast<size_t>(j + gap)]);
                std::swap(Slot(static_cast<size_t>(j)), Slot(static_cast<size_t>(j + gap)));
            }
        }
    }
}

void LineStore::MoveLastTo(int to, int shift)
{
    const int last = m_count - 1;
    if (to < 0 || to >= last)
        return;
    const int top = Slot(static_cast<size_t>(to)).top;
    // One move a passed line, each record moved down into the place after it.
    LineRecord moved = std::move(Slot(static_cast<size_t>(last)));
    for (int i = last; i > to; --i) {
        LineRecord& passed = Slot(static_cast<size_t>(i));
        passed = std::move(Slot(static_cast<size_t>(i - 1)));
        passed.top += shift;
        passed.painted = false;
    }
    LineRecord& placed = Slot(static_cast<size_t>(to));
    placed = std::move(moved);
    placed.top = top;
    placed.painted = false;
}

FontCache::Entry& FontCache::Find(const QString& name, int size, bool bold, bool italic, bool underline)
{
    // Lines share their font name's text, so the same text is found before letters are compared.
    for (Entry& entry : m_fonts) {
        if (entry.size == size && entry.bold == bold && entry.italic == italic && entry.underline == underline &&
            (entry.name.constData() == name.constData() || entry.name == name))
            return entry;
    }
    // A host that keeps changing fonts would otherwise grow the list without end.
    if (m_fonts.size() >= 32)
        m_fonts.clear();
    Entry& made = m_fonts.emplace_back();
    made.name = name;
    made.size = size;
    made.bold = bold;
    made.italic = italic;
    made.underline = underline;
    made.font = QFont(name);
    made.font.setPointSize(std::max(1, size));
    made.font.setBold(bold);
    made.font.setItalic(italic);
    made.font.setUnderline(underline);
    return made;
}

const QFont& FontCache::Font(const QString& name, int size, bool bold, bool italic, bool underline)
{
    return Find(name, size, bold, italic, underline).font;
}

int FontCache::Height(const QString& name, int size, bool bold, bool italic, bool underline, int twipsPerPixel)
{
    Entry& entry = Find(name, size, bold, italic, underline);
    if (entry.pixels < 0)
        entry.pixels = static_cast<int>(std::ceil(QFontMetricsF(entry.font).height()));
    return entry.pixels * twipsPerPixel;
}

}  // namespace Slb
