/*
 * Holds each entry's parts in vectors that share one position, and finds that position through a
 * hash index probed from slot to slot. Additions and counts fold the key, hash it and ask slotOf
 * for its slot; a filled slot leads to the entry, an empty one goes to append. Changes gather in
 * m_changed and m_removed until markWritten, unless a full rewrite is already due, which makes
 * such records needless.
 */
#include "junk/TokenDictionary.h"

#include <algorithm>
#include <limits>
#include <string>

QString TokenDictionary::Fold(const QString& token)
{
    // One capital or non-ASCII character sends the whole token through Qt's case folding;
    // otherwise the string itself is returned, sharing its data.
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || u >= 0x80)
            return token.toCaseFolded();
    }
    return token;
}

bool TokenDictionary::add(const QString& token, int32_t count, int64_t row)
{
    const QString folded = Fold(token);
    const size_t hash = HashKey(folded);
    const size_t slot = slotOf(folded, hash);
    if (m_slots[slot].position >= 0)
        return false;
    // An entry added with a known row is recorded as changed too, until markWritten.
    append(token, folded, hash, slot, count, row);
    return true;
}

void TokenDictionary::set(const QString& token, int32_t count)
{
    const QString folded = Fold(token);
    const size_t hash = HashKey(folded);
    const size_t slot = slotOf(folded, hash);
    if (m_slots[slot].position >= 0) {
        const qsizetype position = m_slots[slot].position;
        m_counts[static_cast<size_t>(position)] = count;
        touch(position);
    } else {
        append(token, folded, hash, slot, count, 0);
    }
}

void TokenDictionary::increment(QStringView token)
{
    // FoldAscii writes one unit per character without checking for room, so the buffer must be
    // long enough first. It only grows.
    if (m_fold.size() < static_cast<size_t>(token.size()))
        m_fold.resize(static_cast<size_t>(token.size()));
    if (FoldAscii(token, m_fold.data())) {
        const QStringView folded(m_fold.data(), token.size());
        increment(token, folded, HashKey(folded));
    } else {
        const QString folded = Fold(token.toString());
        increment(token, folded, HashKey(folded));
    }
}

void TokenDictionary::increment(QStringView token, QStringView folded, size_t hash)
{
    const size_t slot = slotOf(folded, hash);
    if (m_slots[slot].position >= 0) {
        const qsizetype position = m_slots[slot].position;
        int32_t& count = m_counts[static_cast<size_t>(position)];
        if (count < std::numeric_limits<int32_t>::max())
            ++count;
        touch(position);
        return;
    }
    // The key is copied out of the folding buffer; the token shares it when they are the same.
    const QString key = folded.toString();
    append(key == token ? key : token.toString(), key, hash, slot, 1, 0);
}

bool TokenDictionary::remove(const QString& token, bool track)
{
    const QString folded = Fold(token);
    const qsizetype position = positionFolded(folded);
    if (position < 0)
        return false;
    // The flag and the row are read before the erasures below, which put the next entry at this
    // position.
    const bool wasChanged = m_changedFlags[static_cast<size_t>(position)];
    const int64_t row = m_entries[static_cast<size_t>(position)].row;
    // These five vectors must lose the same position together. The characters in m_keyChars stay,
    // so the offsets held by the other key references remain right.
    m_entries.erase(m_entries.begin() + position);
    m_keyRefs.erase(m_keyRefs.begin() + position);
    m_counts.erase(m_counts.begin() + position);
    m_changedFlags.erase(m_changedFlags.begin() + position);
    m_keys.erase(m_keys.begin() + position);
    ++m_layout;
    // Entries after the removed one moved up by one. Removal is rare (reserved rows), so the
    // renumbering is paid only then.
    reindex(m_slots.size(), position);
    // The recorded positions are out of date after the shift, while the flags moved with their
    // entries, so the list is rebuilt from them.
    m_changed.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_changedFlags[i])
            m_changed.push_back(static_cast<qsizetype>(i));
    // An untracked removal is still recorded when the entry had unsaved changes. Before a full
    // rewrite no record is needed.
    if ((track || wasChanged) && !m_rewrite)
        m_removed.insert(folded, row);
    return true;
}

void TokenDictionary::clear()
{
    m_entries.clear();
    m_counts.clear();
    m_changedFlags.clear();
    m_keys.clear();
    m_keyChars.clear();
    m_keyRefs.clear();
    m_slots.assign(kInitialSlots, Slot{});
    m_changed.clear();
    m_removed.clear();
    ++m_layout;
    // From here touch and remove record nothing until markWritten, because the whole table is due
    // to be written.
    m_rewrite = true;
}

QStringList TokenDictionary::removedKeys() const
{
    QStringList removed = m_removed.keys();
    removed.sort();
    return removed;
}

std::vector<qsizetype> TokenDictionary::changedPositions() const
{
    std::vector<qsizetype> out = m_changed;
    std::sort(out.begin(), out.end());
    out.insert(out.end(), static_cast<size_t>(m_removed.size()), -1);
    return out;
}

void TokenDictionary::markWritten()
{
    // m_changed lists every flagged position, so the other flags need no visit.
    for (const qsizetype position : m_changed)
        m_changedFlags[static_cast<size_t>(position)] = 0;
    m_changed.clear();
    m_removed.clear();
    m_rewrite = false;
}

size_t TokenDictionary::slotOf(QStringView folded, size_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    const auto low = static_cast<uint32_t>(hash);
    const auto length = static_cast<uint32_t>(folded.size());
    const char16_t* const chars = m_keyChars.data();
    // The probe wraps round at the end and is sure to stop, since at least half of the slots are
    // empty.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.position < 0)
            return i;
        // Only the low 32 bits are compared, a cheap filter; equal bits do not prove equal keys,
        // so length and characters decide.
        if (slot.hash != low)
            continue;
        const KeyRef& key = m_keyRefs[static_cast<size_t>(slot.position)];
        if (key.length == length && std::char_traits<char16_t>::compare(chars + key.offset, folded.utf16(), length) == 0)
            return i;
    }
}

void TokenDictionary::reindex(size_t capacity, qsizetype removed)
{
    std::vector<Slot> old(capacity);
    // After the swap m_slots is all empty and the old slots are placed anew. Merely emptying the
    // removed slot would cut the probe path of keys stored beyond it.
    old.swap(m_slots);
    const size_t mask = capacity - 1;
    for (Slot slot : old) {
        if (slot.position < 0 || slot.position == removed)
            continue;
        // With position 2 removed, 3 and 4 become 2 and 3, as in the vectors.
        if (removed >= 0 && slot.position > removed)
            --slot.position;
        size_t i = slot.hash & mask;
        while (m_slots[i].position >= 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void TokenDictionary::append(const QString& token, const QString& folded, size_t hash, size_t slot, int32_t count,
                             int64_t row)
{
    // A key removed since the last write whose row is still in the table takes that row back.
    if (const auto removed = m_removed.constFind(folded); removed != m_removed.cend()) {
        // A row given by the caller wins over the remembered one.
        if (row == 0)
            row = *removed;
        m_removed.erase(removed);
    }
    const auto position = static_cast<qsizetype>(m_entries.size());
    // The index stays at most half full; growing it moves every key, so the free slot is found again.
    if (2 * (m_entries.size() + 1) > m_slots.size()) {
        // With 16 slots the ninth entry gives 18 > 16, so the index grows to 32.
        reindex(2 * m_slots.size());
        slot = slotOf(folded, hash);
    }
    m_slots[slot] = {static_cast<uint32_t>(hash), static_cast<int32_t>(position)};
    // The offset is the buffer's length before the key is added, so this must precede the insert.
    m_keyRefs.push_back({static_cast<uint32_t>(m_keyChars.size()), static_cast<uint32_t>(folded.size())});
    m_keyChars.insert(m_keyChars.end(), folded.utf16(), folded.utf16() + folded.size());
    m_keys.push_back(folded);
    m_entries.push_back({token, row});
    m_counts.push_back(count);
    m_changedFlags.push_back(0);
    // touch reads the flag at this position, so it comes after the flag is pushed.
    touch(position);
}

void TokenDictionary::touch(qsizetype position)
{
    uint8_t& changed = m_changedFlags[static_cast<size_t>(position)];
    // The flag keeps a position from being listed twice, however often its count changes.
    if (m_rewrite || changed)
        return;
    changed = 1;
    m_changed.push_back(position);
}

