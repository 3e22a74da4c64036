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

bool TokenDictionary::add(const QString& token, int32_t count)
{
    const QString folded = Fold(token);
    if (m_index.contains(folded))
        return false;
    append(token, folded, count);
    return true;
}

void TokenDictionary::set(const QString& token, int32_t count)
{
    const QString folded = Fold(token);
    if (const auto it = m_index.constFind(folded); it != m_index.cend()) {
        m_entries[static_cast<size_t>(*it)].count = count;
        touch(folded);
    } else {
        append(token, folded, count);
    }
}

void TokenDictionary::increment(const QString& token)
{
    const QString folded = Fold(token);
    if (const auto it = m_index.constFind(folded); it != m_index.cend()) {
        int32_t& count = m_entries[static_cast<size_t>(*it)].count;
        if (count < std::numeric_limits<int32_t>::max())
            ++count;
        touch(folded);
    } else {
        append(token, folded, 1);
    }
}

bool TokenDictionary::remove(const QString& token, bool track)
{
    const QString folded = Fold(token);
    const auto it = m_index.constFind(folded);
    if (it == m_index.cend())
        return false;
    const qsizetype position = *it;
    m_index.erase(it);
    m_entries.erase(m_entries.begin() + position);
    // Entries after the removed one moved up by one. Removal is rare (reserved rows), so the
    // renumbering is paid only then; removing the last entry costs nothing.
    for (auto i = static_cast<size_t>(position); i < m_entries.size(); ++i)
        m_index[Fold(m_entries[i].token)] = static_cast<qsizetype>(i);
    if (track)
        touch(folded);
    return true;
}

void TokenDictionary::clear()
{
    m_entries.clear();
    m_index.clear();
    m_changed.clear();
    m_rewrite = true;
}

QStringList TokenDictionary::changedInOrder() const
{
    std::vector<std::pair<qsizetype, QString>> present;
    QStringList removed;
    for (const QString& folded : m_changed) {
        if (const auto it = m_index.constFind(folded); it != m_index.cend())
            present.emplace_back(*it, folded);
        else
            removed << folded;
    }
    std::sort(present.begin(), present.end());
    removed.sort();
    QStringList out;
    out.reserve(static_cast<qsizetype>(present.size()) + removed.size());
    for (auto& [position, folded] : present)
        out << folded;
    return out + removed;
}

void TokenDictionary::markWritten()
{
    m_changed.clear();
    m_rewrite = false;
}

void TokenDictionary::append(const QString& token, const QString& folded, int32_t count)
{
    m_index.insert(folded, static_cast<qsizetype>(m_entries.size()));
    m_entries.push_back({token, count});
    touch(folded);
}

void TokenDictionary::touch(const QString& folded)
{
    if (!m_rewrite)
        m_changed.insert(folded);
}
