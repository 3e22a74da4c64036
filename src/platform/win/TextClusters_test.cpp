/*
 * Walks sample texts cluster by cluster and compares the end positions with expected ones.
 */
#include <QList>
#include <gtest/gtest.h>

#include "platform/win/TextClusters.h"

// Where each character a user sees ends, in plain text and in text with emoji and marks.
TEST(TextClusters, EndsWhereTheCharacterAUserSeesEnds)
{
    const struct
    {
        const char* name;
        QString text;
        // Positions count UTF-16 units: an emoji outside the basic plane takes two, so a thumb
        // with its skin tone ends at 4.
        QList<qsizetype> ends;
    } cases[] = {
        {"ASCII", QStringLiteral("ab c"), {1, 2, 3, 4}},
        {"Latin-1", QStringLiteral("\u00e9t\u00e9"), {1, 2, 3}},
        {"combining mark", QStringLiteral("ae\u0301b"), {1, 3, 4}},
        {"mark at the end", QStringLiteral("ae\u0301"), {1, 3}},
        {"surrogate pair", QString::fromUtf8("x\xF0\x9F\x98\x80y"), {1, 3, 4}},
        {"skin tone", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!"), {4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextClusters clusters(c.text);
        QList<qsizetype> ends;
        // The end just found is the next start, as End expects a cluster's first unit.
        for (qsizetype p = 0; p < c.text.size(); p = ends.back())
            ends << clusters.End(p);
        EXPECT_EQ(ends, c.ends);
    }
}
