#pragma once
#include <QHash>
#include <QString>
#include <cstdint>
#include <list>

// The link scan's answers by query name: a name that resolved keeps its answer; a name that failed
// is not asked again for 4 hours of elapsed time. At most capacity names are kept; the least
// recently used goes first.
class LinkAnswerCache
{
public:
    static constexpr uint64_t kRetryAfterMs = 4ull * 60 * 60 * 1000;

    explicit LinkAnswerCache(size_t capacity = 10000) : m_capacity(capacity ? capacity : 1) {}

    enum class Hit { None, Positive, Negative, Expired };
    // What the cache knows of a name at the time now (milliseconds of a monotonic clock). An
    // expired failure is forgotten and answers Expired.
    Hit find(const QString& name, uint64_t now, QString* answer = nullptr);
    void storeAnswer(const QString& name, const QString& answer);
    void storeFailure(const QString& name, uint64_t now);
    size_t size() const { return m_entries.size(); }
    size_t capacity() const { return m_capacity; }

private:
    struct Entry
    {
        QString name;
        QString answer;  // empty for a failure
        bool failed = false;
        uint64_t failedAt = 0;
    };
    void store(Entry entry);

    size_t m_capacity;
    std::list<Entry> m_entries;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};
