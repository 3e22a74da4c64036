/*
 * Pairs a list in order of use with a hash from name to list position, so finding, renewing and
 * evicting need no walk through the list. A hit in find moves to the front, and both store methods
 * go through store, which drops the name's old entry first. List and index must change together.
 */
#include "junk/dns/LinkAnswerCache.h"

LinkAnswerCache::Hit LinkAnswerCache::find(const QString& name, uint64_t now, QString* answer)
{
    const auto found = m_index.constFind(name);
    if (found == m_index.cend())
        return Hit::None;
    const auto entry = found.value();
    // The difference is unsigned, so a now earlier than failedAt wraps to a huge value and counts
    // as expired.
    if (entry->failed && now - entry->failedAt >= kRetryAfterMs) {
        m_index.erase(found);
        m_entries.erase(entry);
        return Hit::Expired;
    }
    // Splicing relinks the node without copying it, so the iterator held in m_index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, entry);
    if (answer)
        *answer = entry->answer;
    return entry->failed ? Hit::Negative : Hit::Positive;
}

void LinkAnswerCache::storeAnswer(const QString& name, const QString& answer)
{
    store({name, answer, false, 0});
}

void LinkAnswerCache::storeFailure(const QString& name, uint64_t now)
{
    store({name, QString(), true, now});
}

void LinkAnswerCache::store(Entry entry)
{
    if (const auto found = m_index.constFind(entry.name); found != m_index.cend()) {
        m_entries.erase(found.value());
        m_index.erase(found);
    }
    while (m_entries.size() >= m_capacity) {
        m_index.remove(m_entries.back().name);
        m_entries.pop_back();
    }
    // Copied before the move, which may leave entry.name empty.
    const QString name = entry.name;
    m_entries.push_front(std::move(entry));
    m_index.insert(name, m_entries.begin());
}
