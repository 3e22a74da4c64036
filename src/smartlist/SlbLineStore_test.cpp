#include "smartlist/SlbLineStore.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The order the lines of a sorted list have always had: a Shell sort with halving gaps exchanging
// keys compared as texts. Returns, for each place, the number of the line that ends there.
std::vector<int> ShellSortedLines(std::vector<QString> keys, bool ascending)
{
    std::vector<int> lines(keys.size());
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = static_cast<int>(i);
    const int n = static_cast<int>(keys.size());
    for (int gap = n / 2; gap >= 1; gap /= 2) {
        for (int i = gap; i < n; ++i) {
            for (int j = i - gap; j >= 0; j -= gap) {
                const int compared = QString::compare(keys[static_cast<size_t>(j)], keys[static_cast<size_t>(j + gap)], Qt::CaseSensitive);
                if (ascending ? compared <= 0 : compared >= 0)
                    break;
                std::swap(keys[static_cast<size_t>(j)], keys[static_cast<size_t>(j + gap)]);
                std::swap(lines[static_cast<size_t>(j)], lines[static_cast<size_t>(j + gap)]);
            }
        }
    }
    return lines;
}

// A store of one line a key, each line knowing its number (itemData) and its place (top).
void Fill(Slb::LineStore& store, int count)
{
    store.Reallocate(count);
    store.SetCount(count);
    for (int i = 0; i < count; ++i) {
        store[i].itemData = i;
        store[i].top = 10 * i;
        store[i].text = QStringLiteral("line %1").arg(i);
    }
}

std::vector<int> LinesInOrder(const Slb::LineStore& store)
{
    std::vector<int> lines;
    for (int i = 0; i < store.Count(); ++i)
        lines.push_back(store[i].itemData);
    return lines;
}

std::vector<QString> RandomKeys(int count, const std::vector<QString>& alphabet, int longest, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<QString> keys;
    for (int i = 0; i < count; ++i) {
        QString key;
        const int length = random.bounded(longest + 1);
        for (int k = 0; k < length; ++k)
            key += alphabet[random.bounded(static_cast<quint32>(alphabet.size()))];
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

// Sorting puts the lines where the Shell sort puts them, equal keys included: keys that are all
// different, few values over many lines, keys that are the start of others, units at both ends
// of UTF-16 (a NUL, U+FFFF, surrogates), long shared beginnings.
TEST(SlbLineStore, SortingPutsEveryLineWhereTheShellSortPutsIt)
{
    const QString nul(QChar(0));
    const QString top(QChar(0xFFFF));
    const QString high(QChar(0xD83D));
    const QString shared = QStringLiteral("name 00000000000000000000");
    struct Case
    {
        const char* name;
        std::vector<QString> keys;
    };
    std::vector<QString> different;
    for (int i = 0; i < 3000; ++i)
        different.push_back(shared + QString::number((i * 7919) % 3000));
    const std::vector<Case> cases = {
        {"none", {}},
        {"one", {QStringLiteral("a")}},
        {"all different", different},
        {"seven values", RandomKeys(3000, {QStringLiteral("kind 1"), QStringLiteral("kind 2"), QStringLiteral("kind 3")}, 1, 7)},
        {"few letters", RandomKeys(2000, {QStringLiteral("a"), QStringLiteral("b"), nul}, 4, 11)},
        {"all equal", std::vector<QString>(500, QStringLiteral("same"))},
        {"all empty", std::vector<QString>(300)},
        {"starts of others", {QStringLiteral("ab"), QStringLiteral("a"), QString(), QStringLiteral("a") + nul, QStringLiteral("abc"),
                              QStringLiteral("a"), QStringLiteral("ab") + nul + nul, QStringLiteral("ab"), QStringLiteral("abcd")}},
        {"ends of UTF-16", RandomKeys(1500, {nul, top, high, QStringLiteral("z")}, 7, 3)},
        {"long shared start", RandomKeys(1000, {shared, QStringLiteral("x"), QStringLiteral("y")}, 3, 5)},
    };
    for (const Case& c : cases) {
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (ascending ? " ascending" : " descending"));
            Slb::LineStore store;
            Fill(store, static_cast<int>(c.keys.size()));
            const std::vector<QStringView> views(c.keys.begin(), c.keys.end());
            store.Sort(views, ascending);
            const std::vector<int> expected = ShellSortedLines(c.keys, ascending);
            EXPECT_TRUE(LinesInOrder(store) == expected);
            // Each line takes its record along: text, number and place.
            int wrong = 0;
            for (int i = 0; i < store.Count(); ++i)
                wrong += store[i].text != QStringLiteral("line %1").arg(store[i].itemData) || store[i].top != 10 * store[i].itemData;
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A line moved between others before the sort, and a second sort of sorted lines, start from the
// order the lines show, not from the order they were added in.
TEST(SlbLineStore, SortingStartsFromTheOrderTheLinesShow)
{
    const std::vector<QString> byNumber = RandomKeys(600, {QStringLiteral("p"), QStringLiteral("q")}, 2, 13);
    Slb::LineStore store;
    Fill(store, static_cast<int>(byNumber.size()));
    store.MoveLastTo(3, 10);
    std::vector<QString> keys;
    for (const int line : LinesInOrder(store))
        keys.push_back(byNumber[static_cast<size_t>(line)]);
    const std::vector<int> shown = LinesInOrder(store);
    store.Sort(std::vector<QStringView>(keys.begin(), keys.end()), true);
    std::vector<int> expected;
    for (const int place : ShellSortedLines(keys, true))
        expected.push_back(shown[static_cast<size_t>(place)]);
    EXPECT_TRUE(LinesInOrder(store) == expected);

    std::vector<QString> again;
    for (const int line : LinesInOrder(store))
        again.push_back(byNumber[static_cast<size_t>(line)]);
    const std::vector<int> sorted = LinesInOrder(store);
    store.Sort(std::vector<QStringView>(again.begin(), again.end()), false);
    expected.clear();
    for (const int place : ShellSortedLines(again, false))
        expected.push_back(sorted[static_cast<size_t>(place)]);
    EXPECT_TRUE(LinesInOrder(store) == expected);
}

// The lines found by height, asked about places going down a line at a time, going up, and
// jumping about: the same lines a look at every line finds, with and without the places in order
// (with them out of order, halving alone answers).
TEST(SlbLineStore, LinesFoundByHeightAreTheOnesEveryLineShows)
{
    Slb::LineStore store;
    constexpr int kLines = 500;
    constexpr int kSeparator = 15;
    store.Reallocate(kLines);
    store.SetCount(kLines);
    int top = 0;
    for (int i = 0; i < kLines; ++i) {
        store[i].top = top;
        store[i].height = static_cast<int16_t>(i % 3 == 0 ? 300 : 225);
        top += std::abs(store[i].height) + 2 * kSeparator;
    }
    const auto lastStarting = [&](int y) {
        int last = 0;
        for (int i = 0; i < kLines; ++i)
            last = store[i].top <= y ? i : last;
        return last;
    };
    const auto firstReaching = [&](int y) {
        for (int i = 0; i < kLines; ++i) {
            if (store[i].top + std::abs(store[i].height) + kSeparator > y)
                return i;
        }
        return kLines;
    };
    std::vector<int> places;
    for (int y = -20; y < top + 400; y += 37)
        places.push_back(y);
    for (int y = top + 400; y > -20; y -= 53)
        places.push_back(y);
    QRandomGenerator random(17);
    for (int k = 0; k < 300; ++k)
        places.push_back(static_cast<int>(random.bounded(top + 600)) - 100);
    for (const bool inOrder : {true, false}) {
        store.SetPlacesInOrder(inOrder);
        int wrong = 0;
        for (const int y : places)
            wrong += store.LastStartingAtOrAbove(y) != lastStarting(y) || store.FirstReachingBelow(y, kSeparator) != firstReaching(y);
        EXPECT_EQ(wrong, 0) << (inOrder ? "in order" : "out of order");
    }
}
