#pragma once
#include <QStringView>
#include <QTextBoundaryFinder>
#include <optional>

// The characters of a text as a user sees them: grapheme clusters (a letter with its combining
// marks, an emoji with its modifiers or joiners, a surrogate pair). Between two characters below
// the combining marks there is always a boundary, so plain text is walked without a boundary
// finder; one is made the first time a character needs it.
class TextClusters
{
public:
    // The text must outlive the walk.
    explicit TextClusters(QStringView text) : m_text(text) {}

    // The end of the cluster that starts at from: from + 1 for a character that stands alone, the
    // text's size at its end.
    qsizetype End(qsizetype from)
    {
        if (from + 1 >= m_text.size())
            return m_text.size();
        return StandsAlone(m_text[from]) && StandsAlone(m_text[from + 1]) ? from + 1 : FoundEnd(from);
    }

private:
    // Whether a UTF-16 unit never joins its neighbours into one cluster (nor they it).
    static bool StandsAlone(QChar c) { return c.unicode() < 0x0300; }
    qsizetype FoundEnd(qsizetype from);

    QStringView m_text;
    std::optional<QTextBoundaryFinder> m_finder;
};
