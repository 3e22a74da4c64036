#pragma once
#include <QFont>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The smart list box's lines as data, apart from how they are drawn: the line records with their
// places on the canvas, finding a line by height, the sort's exchanges, and the fonts the lines
// are drawn in. The control owns one store and one font cache and forwards to them.
namespace Slb {

// One line; its fields go by size, so that no padding lies between them (a list may hold millions).
struct LineRecord
{
    static constexpr uint32_t kNoColour = 0xFF000000u;

    // The cells; in a one-column list without pictures the plain text is worked out when first
    // read (cellsStale until then).
    mutable QString columnData;
    QString text;
    QString fontName;
    QString tag;
    uint32_t backColor = 0x80000005u;
    uint32_t foreColor = kNoColour;
    int32_t itemData = 0;
    int32_t top = -1;    // twips from the canvas top; -1 not laid out
    int16_t height = 0;  // twips; 0 not measured yet, negative fixed by the host
    int16_t fontSize = 10;
    int16_t cellsColumns = 0;  // the number of columns the cells were worked out for
    mutable bool cellsStale = false;
    bool hasBackColor = false;
    bool enabled = true;
    bool sortMark = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool selected = false;
    bool painted = false;  // drawn on the canvas since it was last laid out
};

class LineStore
{
public:
    LineStore() { Reallocate(1); }

    int Count() const { return m_count; }
    void SetCount(int count) { m_count = count; }
    // The slots kept: at least one, so an empty list still has a record to read. Slots given up
    // and taken again start as new records.
    size_t Slots() const { return m_slots; }
    void Reallocate(int lines);
    LineRecord& operator[](int line) { return Line(static_cast<size_t>(line)); }
    const LineRecord& operator[](int line) const { return Line(static_cast<size_t>(line)); }

    // A line's cells, worked out first when stale (the plain text of a one-column line).
    const QString& Cells(int line) const;

    // With the lines lying top to bottom: the last line whose top is at or above y (0 when none),
    // and the first line that reaches below y with the row separator under it (Count when none).
    int LastStartingAtOrAbove(int y) const;
    int FirstReachingBelow(int y, int rowSeparator) const;
    // Whether the lines lie as they were laid out, top to bottom, each ending above the next, so
    // that a search answers the same from any start and may try its last answer first. Lines
    // whose places are forgotten, moved out of order or whose heights changed since are searched
    // by halving alone, until they are laid out again.
    void SetPlacesInOrder(bool inOrder) { m_placesInOrder = inOrder; }

    // Every line's place forgotten, and measured heights with it, before the lines are laid out
    // again.
    void ForgetPlaces();
    // The lines put in the order of their keys (a key a line, compared case-sensitively), lines
    // with equal keys where the exchanges of a Shell sort with halving gaps leave them.
    void Sort(const std::vector<QStringView>& keys, bool ascending);
    // The last line moved to its place `to` of the lines before it; the lines it passes move down
    // by `shift` twips and are to be drawn again.
    void MoveLastTo(int to, int shift);

private:
    // Records are kept in blocks that never move: a list grown a line at a time neither copies
    // its records nor touches memory twice.
    static constexpr int kBlockBits = 8;
    static constexpr size_t kBlockSize = size_t{1} << kBlockBits;
    using Block = std::array<LineRecord, kBlockSize>;

    // The order of the lines is kept apart from the records, as runs of record numbers, so a line
    // put between others moves a few hundred numbers rather than every record after it. A run
    // counts the moves down its lines owe; a record catches up with its run when it is reached.
    static constexpr size_t kRunSize = 256;
    struct Run
    {
        std::vector<uint32_t> records;
        int firstLine = 0;
        uint32_t shifted = 0;  // twips moved down in all, wrapping
        uint32_t moves = 0;
    };
    // What of its run's moves a record has taken.
    struct Taken
    {
        uint32_t shifted = 0;
        uint32_t moves = 0;
    };

    LineRecord& Record(uint32_t record) const { return (*m_blocks[record >> kBlockBits])[record & (kBlockSize - 1)]; }
    // The run holding a line, the one reached last looked at first.
    size_t RunOf(size_t line) const;
    LineRecord& Settled(const Run& run, uint32_t record) const;
    LineRecord& Settled(size_t line) const;
    // Until a line is put between others, line and record numbers agree (a sort moves the records).
    LineRecord& Line(size_t line) const { return m_inArrivalOrder ? Record(static_cast<uint32_t>(line)) : Settled(line); }
    void Join(const Run& run, uint32_t record) { SetTaken(record, {run.shifted, run.moves}); }
    // Records past the end of m_taken have taken nothing: a list whose lines were never put
    // between others keeps no such table.
    void SetTaken(uint32_t record, Taken taken) const;
    // The lines from `first` to `last` moved down by `shift` and to be drawn again.
    void ShiftLines(size_t first, size_t last, int shift);
    void RenumberRunsFrom(size_t run);
    // The order as one list of record numbers, settled, and the runs made again from one.
    std::vector<uint32_t> Flattened();
    void SetOrder(const std::vector<uint32_t>& order);
    // The records moved to the places of their lines, so record and line numbers agree again.
    void PutRecordsInOrder();
    // The records moved so that line i holds the record order[i] held.
    void MoveRecordsTo(std::vector<uint32_t> order);
    // The first of the counted lines that is past (the lines before it are not), halving as the
    // standard binary searches do unless the hint (the last answer, when given) or the line after
    // it answers.
    template <typename Past> int FirstPast(Past past, int* hint) const;

    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<Run> m_runs;
    mutable std::vector<Taken> m_taken;  // by record number
    mutable size_t m_lastRun = 0;
    mutable int m_startingHint = 0;
    mutable int m_reachingHint = 0;
    bool m_placesInOrder = true;
    bool m_inArrivalOrder = true;
    size_t m_slots = 0;
    int m_count = 0;
};

// The fonts lines are drawn in, each made and measured once (a list uses a few).
class FontCache
{
public:
    const QFont& Font(const QString& name, int size, bool bold, bool italic, bool underline);
    // The height of a line of text in the font, in whole pixels turned into twips.
    int Height(const QString& name, int size, bool bold, bool italic, bool underline, int twipsPerPixel);

private:
    struct Entry
    {
        QString name;
        int size = 0;
        bool bold = false, italic = false, underline = false;
        QFont font;
        int pixels = -1;  // -1 until measured
    };
    Entry& Find(const QString& name, int size, bool bold, bool italic, bool underline);

    std::vector<Entry> m_fonts;
};

}  // namespace Slb
