// The smart list box's inline markup and cell records: every tag start decoded the way the
// drawing does, picture references and colour values parsed, and cells split and replaced.
#include "FuzzSupport.h"
#include "smartlist/SlbText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [text, other] = Fuzz::TwoTexts(data, size);

    // Decode as the drawing does: at each "<" take the tag, resume where it says.
    for (int p = 0; p < text.size();) {
        if (text[p] != QLatin1Char('<')) {
            ++p;
            continue;
        }
        const Slb::Tag tag = Slb::MatchTag(text, p);
        if (tag.kind == Slb::Tag::Picture)
            Slb::ParsePictureReference(tag.reference);
        if (tag.kind == Slb::Tag::None) {
            ++p;
            continue;
        }
        // Scanning always moves on and stays within the text.
        if (tag.next <= p || tag.next > text.size())
            std::abort();
        p = tag.next;
    }
    Slb::FontColourValue(other);
    const Slb::PictureReference ref = Slb::ParsePictureReference(other.trimmed());
    if (ref.error != 0 && ref.error != 15 && ref.error != 16)
        std::abort();
    if (Slb::Unformatted(text).size() > text.size())
        std::abort();
    Slb::TypeAheadInitial(text);
    Slb::LeadingNumber(text);
    Slb::CVal(other);

    // Cells: the column count and column from the first two bytes, so small tables and
    // out-of-range columns are both reached.
    const int columns = size > 0 ? data[0] % 9 : 1;
    const int column = size > 1 ? int(data[1] % 11) - 1 : 0;
    const QString part = Slb::ColumnPart(text, columns, column);
    const QString put = Slb::PutColumnPart(text, columns, column, other);
    if (part.size() > text.size())
        std::abort();
    // A part put into a record that has the columns reads back as written (tabs in it aside).
    if (columns > 0 && column >= 0 && column < columns - 1 && !other.contains(QLatin1Char('\t'))
        && !other.trimmed().isEmpty() && Slb::ColumnPart(put, columns, column) != other)
        std::abort();
    Slb::SubstituteKeyword(other, text.split(QLatin1Char('\t')));
    return 0;
}
