#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

// The token table of a corpus: token -> count, keys compared without regard to case as the
// corpus tables' Token column compares them, each key kept in the spelling in which it was first
// added, entries in the order they were added. It remembers which keys changed since the last
// write to its table, so that a save writes only those rows.
class TokenDictionary
{
public:
    struct Entry
    {
        QString token;
        int64_t row = 0;  // the ID of the token's row in its table, 0 when not known to be there
    };

    // The key under which a token is looked up: its case-folded form (the same text, unshared
    // copy avoided, when it is already folded).
    static QString Fold(const QString& token);
    // The same key of an ASCII token written to out, which has room for the token: its letters in
    // lower case. False, out then undefined, for a token with any other character.
    static bool FoldAscii(QStringView token, char16_t* out)
    {
        const char16_t* const in = token.utf16();
        char16_t all = 0;
        for (qsizetype i = 0; i < token.size(); ++i) {
            const char16_t u = in[i];
            all |= u;
            out[i] = static_cast<char16_t>(u - u'A') < 26 ? char16_t(u + 32) : u;
        }
        return all < 0x80;
    }

    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    bool contains(const QString& token) const { return positionFolded(Fold(token)) >= 0; }
    // The count of a token, 0 when absent.
    int32_t count(const QString& token) const { return countFolded(Fold(token)); }
    // The same for a key that is already folded (the score's hot path).
    int32_t countFolded(QStringView folded) const
    {
        const qsizetype position = positionFolded(folded);
        return position < 0 ? 0 : countAt(position);
    }
    // The hash under which a folded key is indexed; every dictionary uses the same one, so a key
    // hashed once can be looked up in several.
    static size_t HashKey(QStringView folded)
    {
        static const size_t seed = QHashSeed::globalSeed();  // the slots' hashes must never change
        return qHash(folded, seed);
    }
    // The position of a folded key in entries(), -1 when absent.
    qsizetype positionFolded(QStringView folded) const { return positionFolded(folded, HashKey(folded)); }
    qsizetype positionFolded(QStringView folded, size_t hash) const { return m_slots[slotOf(folded, hash)].position; }
    // The entry of a folded key, or null.
    const Entry* findFolded(QStringView folded) const
    {
        const qsizetype position = positionFolded(folded);
        return position < 0 ? nullptr : &m_entries[static_cast<size_t>(position)];
    }

    // Adds a token with a count (and the ID of its table row) unless it is there (in any case);
    // false when it was there.
    bool add(const QString& token, int32_t count, int64_t row = 0);
    // Records the table row that now holds the entry at a position.
    void setRow(qsizetype position, int64_t row) { m_entries[static_cast<size_t>(position)].row = row; }
    // Sets a token's count, adding it at the end when absent.
    void set(const QString& token, int32_t count);
    // Adds 1 to a token's count (adding it with 1 when absent); counts stop at the 32-bit maximum.
    void increment(const QString& token) { increment(QStringView(token)); }
    // The same for a token seen in a text: no copy is made unless the token is new.
    void increment(QStringView token);

    // Removes a token; false when it was not there. An untracked removal leaves the table's row
    // alone (for reserved rows that are read into other places and written back by their owner).
    bool remove(const QString& token, bool track = true);
    void clear();

    const std::vector<Entry>& entries() const { return m_entries; }
    // The count of the entry at a position. Counts (and the change flags) are kept apart from the
    // entries, a few bytes each, so that the look-ups of training and the score find them in cache.
    int32_t countAt(qsizetype position) const { return m_counts[static_cast<size_t>(position)]; }
    // The folded key of each entry, by position.
    const std::vector<QString>& keys() const { return m_keys; }
    // Advances whenever entries may have moved (a removal or a clear); while it stays, entries are
    // only appended and counted, so positions stay valid.
    uint64_t layout() const { return m_layout; }

    // What changed since markWritten: the positions of the entries touched, in dictionary order,
    // then -1 for each key removed; the folded keys removed, sorted; and whether the whole table
    // must be rewritten (after a clear, an import, or a load that skipped unusable rows).
    std::vector<qsizetype> changedPositions() const;
    QStringList removedKeys() const;
    bool needsRewrite() const { return m_rewrite; }
    bool hasChanges() const { return m_rewrite || !m_changed.empty() || !m_removed.isEmpty(); }
    void requireRewrite() { m_rewrite = true; }
    void markWritten();

private:
    // A slot of the key index: the low half of a folded key's hash and its entry's position (-1
    // when empty), eight bytes, so that the index of a large corpus stays small enough for cache.
    struct Slot
    {
        uint32_t hash = 0;
        int32_t position = -1;
    };
    // Where an entry's folded key lies in m_keyChars, so that a look-up compares the key without
    // following the entry's string to its own block.
    struct KeyRef
    {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    static constexpr size_t kInitialSlots = 16;

    // The slot holding a folded key, or the empty slot where it would go.
    size_t slotOf(QStringView folded, size_t hash) const;
    // Rebuilds the index with a capacity, leaving out the entry at a position (-1: none) and
    // moving the ones after it up by one.
    void reindex(size_t capacity, qsizetype removed = -1);
    void append(const QString& token, const QString& folded, size_t hash, size_t slot, int32_t count, int64_t row);
    void touch(qsizetype position);
    // increment of a token whose folded key and hash are known.
    void increment(QStringView token, QStringView folded, size_t hash);

    std::vector<Entry> m_entries;
    std::vector<int32_t> m_counts;      // the count of each entry, by position
    std::vector<uint8_t> m_changedFlags;  // by position: in the change record since the last markWritten
    std::vector<QString> m_keys;        // the folded key of each entry (shared with the token when equal)
    std::vector<char16_t> m_keyChars;   // the folded keys' characters, one after another in the order
                                        // added (a removed key's stay until a clear)
    std::vector<KeyRef> m_keyRefs;      // each entry's key in m_keyChars, by position
    std::vector<Slot> m_slots = std::vector<Slot>(kInitialSlots);  // open addressing over m_keys, a power of
                                                                  // two in size, at most half full
    std::vector<qsizetype> m_changed;   // positions of the entries marked changed
    QHash<QString, int64_t> m_removed;  // folded keys removed since the last write -> their rows
    std::vector<char16_t> m_fold;       // the folding buffer of increment
    uint64_t m_layout = 0;
    bool m_rewrite = false;
};

