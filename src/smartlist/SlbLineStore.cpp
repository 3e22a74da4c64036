#include "smartlist/SlbLineStore.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "smartlist/SlbText.h"

namespace Slb {
namespace {

// Keys put in order a few characters at a time, the way strings are radix-sorted: each key's next
// three UTF-16 units are packed into one number (a unit past the key's end as 0, below every unit),
// so that one comparison of numbers orders what comparing the texts would, and only keys that tie
// are read again, further on. A sort of texts compared whole reads two keys scattered in memory
// at every comparison.
class KeyOrder
{
public:
    explicit KeyOrder(const std::vector<QStringView>& keys, size_t count) : m_keys(keys), m_items(count), m_equalToPrevious(count)
    {
        for (size_t i = 0; i < count; ++i)
            m_items[i].key = static_cast<uint32_t>(i);
        struct Range
        {
            size_t first, last, depth;
        };
        std::vector<Range> pending{{0, count, 0}};
        while (!pending.empty()) {
            const Range range = pending.back();
            pending.pop_back();
            Item* const first = m_items.data() + range.first;
            Item* const last = m_items.data() + range.last;
            for (Item* item = first; item != last; ++item)
                item->units = Units(m_keys[item->key], range.depth);
            std::sort(first, last, [](const Item& a, const Item& b) { return a.units < b.units; });
            for (Item* run = first; run != last;) {
                Item* end = run + 1;
                while (end != last && end->units == run->units)
                    ++end;
                if (end - run > 1 && !EndsWithin(run->units))
                    pending.push_back({static_cast<size_t>(run - m_items.data()), static_cast<size_t>(end - m_items.data()), range.depth + 3});
                else
                    std::fill(m_equalToPrevious.begin() + (run - m_items.data()) + 1, m_equalToPrevious.begin() + (end - m_items.data()), true);
                run = end;
            }
        }
    }

    size_t Count() const { return m_items.size(); }
    // The key at this place of the order, and whether it equals the one before it.
    uint32_t KeyAt(size_t place) const { return m_items[place].key; }
    bool EqualToPrevious(size_t place) const { return m_equalToPrevious[place]; }

private:
    struct Item
    {
        uint64_t units = 0;
        uint32_t key = 0;
    };
    static constexpr int kUnitBits = 17;

    static uint64_t Units(QStringView key, size_t depth)
    {
        uint64_t units = 0;
        for (size_t k = 0; k < 3; ++k) {
            units <<= kUnitBits;
            if (depth + k < static_cast<size_t>(key.size()))
                units |= uint64_t{key[static_cast<qsizetype>(depth + k)].unicode()} + 1;
        }
        return units;
    }
    // The key ends within these units: keys that tie on them are equal.
    static bool EndsWithin(uint64_t units) { return (units & ((uint64_t{1} << kUnitBits) - 1)) == 0; }

    const std::vector<QStringView>& m_keys;
    std::vector<Item> m_items;
    std::vector<bool> m_equalToPrevious;
};

}  // namespace

void LineStore::Reallocate(int lines)
{
    const size_t wanted = static_cast<size_t>(lines < 1 ? 1 : lines);
    if (wanted < m_slots) {
        // The lines given up are the last ones, so their records are put last before they go.
        PutRecordsInOrder();
        for (size_t i = wanted; i < m_slots; ++i)
            Record(static_cast<uint32_t>(i)) = LineRecord{};
        std::vector<uint32_t> order(wanted);
        std::iota(order.begin(), order.end(), 0u);
        SetOrder(order);
    }
    const size_t blocks = (wanted + kBlockSize - 1) / kBlockSize;
    if (blocks < m_blocks.size())
        m_blocks.resize(blocks);
    while (m_blocks.size() < blocks)
        m_blocks.push_back(std::make_unique<Block>());
    if (m_taken.size() > wanted)
        m_taken.resize(wanted);
    for (size_t record = m_slots; record < wanted; ++record) {
        if (m_runs.empty() || m_runs.back().records.size() >= kRunSize)
            m_runs.push_back(Run{{}, static_cast<int>(record)});
        m_runs.back().records.push_back(static_cast<uint32_t>(record));
        Join(m_runs.back(), static_cast<uint32_t>(record));
    }
    m_slots = wanted;
}

size_t LineStore::RunOf(size_t line) const
{
    const auto holds = [&](size_t run) {
        const Run& r = m_runs[run];
        return line >= static_cast<size_t>(r.firstLine) && line - static_cast<size_t>(r.firstLine) < r.records.size();
    };
    if (m_lastRun < m_runs.size() && holds(m_lastRun))
        return m_lastRun;
    if (m_lastRun + 1 < m_runs.size() && holds(m_lastRun + 1))
        return ++m_lastRun;
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), line,
                                        [](size_t l, const Run& run) { return l < static_cast<size_t>(run.firstLine); });
    m_lastRun = static_cast<size_t>(std::max<std::ptrdiff_t>(0, after - m_runs.begin() - 1));
    return m_lastRun;
}

LineRecord& LineStore::Settled(const Run& run, uint32_t record) const
{
    LineRecord& line = Record(record);
    const Taken taken = record < m_taken.size() ? m_taken[record] : Taken{};
    if (taken.moves != run.moves) {
        line.top += static_cast<int32_t>(run.shifted - taken.shifted);
        line.painted = false;
        SetTaken(record, {run.shifted, run.moves});
    }
    return line;
}

void LineStore::SetTaken(uint32_t record, Taken taken) const
{
    if (record >= m_taken.size()) {
        if (taken.shifted == 0 && taken.moves == 0)
            return;
        m_taken.resize(std::max(m_slots, size_t{record} + 1));
    }
    m_taken[record] = taken;
}

LineRecord& LineStore::Settled(size_t line) const
{
    const Run& run = m_runs[RunOf(line)];
    return Settled(run, run.records[line - static_cast<size_t>(run.firstLine)]);
}

void LineStore::ShiftLines(size_t first, size_t last, int shift)
{
    for (size_t r = RunOf(first); r < m_runs.size() && static_cast<size_t>(m_runs[r].firstLine) <= last; ++r) {
        Run& run = m_runs[r];
        const size_t runFirst = static_cast<size_t>(run.firstLine);
        const size_t runLast = runFirst + run.records.size() - 1;
        if (first <= runFirst && runLast <= last) {
            run.shifted += static_cast<uint32_t>(shift);
            ++run.moves;
            continue;
        }
        for (size_t line = std::max(first, runFirst); line <= std::min(last, runLast); ++line) {
            LineRecord& moved = Settled(run, run.records[line - runFirst]);
            moved.top += shift;
            moved.painted = false;
        }
    }
}

void LineStore::RenumberRunsFrom(size_t run)
{
    for (size_t r = run + 1; r < m_runs.size(); ++r)
        m_runs[r].firstLine = m_runs[r - 1].firstLine + static_cast<int>(m_runs[r - 1].records.size());
}

std::vector<uint32_t> LineStore::Flattened()
{
    std::vector<uint32_t> order;
    order.reserve(m_slots);
    // The runs are made again from the order, so every record catches up and starts afresh.
    for (const Run& run : m_runs) {
        for (const uint32_t record : run.records) {
            Settled(run, record);
            if (record < m_taken.size())
                m_taken[record] = {};
        }
        order.insert(order.end(), run.records.begin(), run.records.end());
    }
    return order;
}

void LineStore::SetOrder(const std::vector<uint32_t>& order)
{
    m_runs.clear();
    m_lastRun = 0;
    for (size_t first = 0; first < order.size(); first += kRunSize) {
        const size_t end = std::min(order.size(), first + kRunSize);
        m_runs.push_back(Run{{order.begin() + static_cast<std::ptrdiff_t>(first), order.begin() + static_cast<std::ptrdiff_t>(end)},
                             static_cast<int>(first)});
    }
}

void LineStore::PutRecordsInOrder() { MoveRecordsTo(Flattened()); }

void LineStore::MoveRecordsTo(std::vector<uint32_t> order)
{
    // Each cycle of the order is followed once: a line takes the record it shows, whose record
    // number then takes the one its own line shows.
    for (uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        LineRecord first = std::move(Record(start));
        uint32_t line = start;
        while (order[line] != start) {
            const uint32_t from = order[line];
            Record(line) = std::move(Record(from));
            order[line] = line;
            line = from;
        }
        Record(line) = std::move(first);
        order[line] = line;
    }
    SetOrder(order);
    m_inArrivalOrder = true;
}

template <typename Past>
int LineStore::FirstPast(Past past, int* hint) const
{
    // A list is mostly asked about the place it was last asked about, or the line after it (a
    // line added at the end, a scroll by a line): those are tried before halving.
    const auto answers = [&](int first) {
        return first >= 0 && first <= m_count && (first == 0 || !past(Line(static_cast<size_t>(first - 1)))) &&
               (first == m_count || past(Line(static_cast<size_t>(first))));
    };
    if (hint && answers(*hint))
        return *hint;
    if (hint && answers(*hint + 1))
        return ++*hint;
    int first = 0;
    int length = m_count;
    while (length > 0) {
        const int half = length / 2;
        const int middle = first + half;
        if (past(Line(static_cast<size_t>(middle)))) {
            length = half;
        } else {
            first = middle + 1;
            length -= half + 1;
        }
    }
    if (hint)
        *hint = first;
    return first;
}

const QString& LineStore::Cells(int line) const
{
    const LineRecord& record = Line(static_cast<size_t>(line));
    if (record.cellsStale) {
        record.columnData = PlainText(record.text);
        record.cellsStale = false;
    }
    return record.columnData;
}

int LineStore::LastStartingAtOrAbove(int y) const
{
    const int below = FirstPast([y](const LineRecord& line) { return y < line.top; }, m_placesInOrder ? &m_startingHint : nullptr);
    const int index = below == m_count ? m_count - 1 : below - 1;
    return std::max(0, index);
}

int LineStore::FirstReachingBelow(int y, int rowSeparator) const
{
    return FirstPast([&](const LineRecord& line) { return line.top + std::abs(line.height) + rowSeparator > y; },
                     m_placesInOrder ? &m_reachingHint : nullptr);
}

void LineStore::ForgetPlaces()
{
    m_placesInOrder = false;
    for (int i = 0; i < m_count; ++i) {
        LineRecord& line = Line(static_cast<size_t>(i));
        line.top = -1;
        if (line.height > 0)
            line.height = 0;
    }
}

void LineStore::Sort(const std::vector<QStringView>& keys, bool ascending)
{
    // The records are moved to their lines' places once the order is known, so that the lines
    // are read in the order they lie in memory afterwards.
    std::vector<uint32_t> order = Flattened();
    const size_t n = std::min(static_cast<size_t>(m_count), keys.size());
    const KeyOrder byKey(keys, n);
    // Each key's rank among the keys compares as the key does.
    std::vector<uint32_t> rank(n);
    bool distinct = true;
    for (size_t k = 1; k < n; ++k) {
        const bool equal = byKey.EqualToPrevious(k);
        distinct = distinct && !equal;
        rank[byKey.KeyAt(k)] = rank[byKey.KeyAt(k - 1)] + (equal ? 0 : 1);
    }
    if (distinct) {
        // One order puts different keys in order: the one the exchanges end in.
        std::vector<uint32_t> sorted(order);
        for (size_t k = 0; k < n; ++k)
            sorted[k] = order[byKey.KeyAt(ascending ? k : n - 1 - k)];
        MoveRecordsTo(std::move(sorted));
        return;
    }
    // Equal keys end where the Shell sort's exchanges leave them: its exchanges are made on the ranks.
    for (size_t gap = n / 2; gap >= 1; gap /= 2) {
        for (size_t i = gap; i < n; ++i) {
            for (size_t j = i - gap;; j -= gap) {
                if (ascending ? rank[j] <= rank[j + gap] : rank[j] >= rank[j + gap])
                    break;
                std::swap(rank[j], rank[j + gap]);
                std::swap(order[j], order[j + gap]);
                if (j < gap)
                    break;
            }
        }
    }
    MoveRecordsTo(std::move(order));
}

void LineStore::MoveLastTo(int to, int shift)
{
    const int last = m_count - 1;
    if (to < 0 || to >= last)
        return;
    const int top = Settled(static_cast<size_t>(to)).top;
    m_inArrivalOrder = false;
    // The last line's record number is taken out of its run and put in before the line at `to`;
    // the lines it passes keep their records and owe the move down.
    const size_t lastRun = RunOf(static_cast<size_t>(last));
    Run& from = m_runs[lastRun];
    const auto taken = from.records.begin() + (last - from.firstLine);
    const uint32_t moved = *taken;
    Settled(from, moved);
    from.records.erase(taken);
    if (from.records.empty() && m_runs.size() > 1)
        m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(lastRun));
    const size_t r = RunOf(static_cast<size_t>(to));
    Run& into = m_runs[r];
    into.records.insert(into.records.begin() + (to - into.firstLine), moved);
    if (into.records.size() >= 2 * kRunSize) {
        // The records of the second half keep what they have taken, counted alike in both halves.
        Run second{{into.records.begin() + kRunSize, into.records.end()}, 0, into.shifted, into.moves};
        into.records.resize(kRunSize);
        m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(r) + 1, std::move(second));
    }
    RenumberRunsFrom(r);
    ShiftLines(static_cast<size_t>(to) + 1, static_cast<size_t>(last), shift);
    LineRecord& placed = Settled(static_cast<size_t>(to));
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
