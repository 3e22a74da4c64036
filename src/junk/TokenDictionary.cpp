#include "junk/TokenDictionary.h"

#include <algorithm>
#include <limits>

QString TokenDictionary::Fold(const QString& token)
{
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || u >= 0x80)
            return token.toCaseFolded();
    }
    return token;
}

void TokenDictionary::FoldInto(QStringView token, QString& out)
{
    out.resize(token.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char16_t u = token[i].unicode();
        if (u >= 0x80) {
            out = token.toString().toCaseFolded();
            return;
        }
        d[i] = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    }
}

bool TokenDictionary::add(const QString& token, int32_t count, int64_t row)
{
    const QString folded = Fold(token);
    if (m_index.contains(folded))
        return false;
    append(token, folded, count, row);
    return true;
}

void TokenDictionary::set(const QString& token, int32_t count)
{
    const QString folded = Fold(token);
    if (const auto it = m_index.constFind(folded); it != m_index.cend()) {
        m_entries[static_cast<size_t>(*it)].count = count;
        touch(*it);
    } else {
        append(token, folded, count, 0);
    }
}

void TokenDictionary::increment(QStringView token)
{
    FoldInto(token, m_key);
    if (const auto it = m_index.constFind(m_key); it != m_index.cend()) {
        int32_t& count = m_entries[static_cast<size_t>(*it)].count;
        if (count < std::numeric_limits<int32_t>::max())
            ++count;
        touch(*it);
        return;
    }
    // The key is copied out of the buffer, which stays unshared for the next token.
    const QString folded(m_key.constData(), m_key.size());
    append(folded == token ? folded : token.toString(), folded, 1, 0);
}

bool TokenDictionary::remove(const QString& token, bool track)
{
    const QString folded = Fold(token);
    const auto it = m_index.constFind(folded);
    if (it == m_index.cend())
        return false;
    const qsizetype position = *it;
    const bool wasChanged = m_entries[static_cast<size_t>(position)].changed;
    const int64_t row = m_entries[static_cast<size_t>(position)].row;
    m_index.erase(it);
    m_entries.erase(m_entries.begin() + position);
    ++m_layout;
    // Entries after the removed one moved up by one. Removal is rare (reserved rows), so the
    // renumbering is paid only then; removing the last entry costs nothing.
    for (auto i = static_cast<size_t>(position); i < m_entries.size(); ++i)
        m_index[Fold(m_entries[i].token)] = static_cast<qsizetype>(i);
    m_changed.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].changed)
            m_changed.push_back(static_cast<qsizetype>(i));
    if ((track || wasChanged) && !m_rewrite)
        m_removed.insert(folded, row);
    return true;
}

void TokenDictionary::clear()
{
    m_entries.clear();
    m_index.clear();
    m_changed.clear();
    m_removed.clear();
    ++m_layout;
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
    for (const qsizetype position : m_changed)
        m_entries[static_cast<size_t>(position)].changed = false;
    m_changed.clear();
    m_removed.clear();
    m_rewrite = false;
}

void TokenDictionary::append(const QString& token, const QString& folded, int32_t count, int64_t row)
{
    // A key removed since the last write whose row is still in the table takes that row back.
    if (const auto removed = m_removed.constFind(folded); removed != m_removed.cend()) {
        if (row == 0)
            row = *removed;
        m_removed.erase(removed);
    }
    m_index.insert(folded, static_cast<qsizetype>(m_entries.size()));
    m_entries.push_back({token, count, false, row});
    touch(static_cast<qsizetype>(m_entries.size()) - 1);
}

void TokenDictionary::touch(qsizetype position)
{
    Entry& entry = m_entries[static_cast<size_t>(position)];
    if (m_rewrite || entry.changed)
        return;
    entry.changed = true;
    m_changed.push_back(position);
}
