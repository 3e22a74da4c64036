/*
 * Answers two kinds of question: how many rules and blocked senders the database holds, asked by a
 * fresh query through count(), and how far the pipeline has got, kept in integer members that
 * change only through increment(). Initialise has to supply the database before the three queries
 * can give anything but 0; the five counters work without it.
 */
#include "pipeline/clsStatistics.h"

#include <limits>

#include "platform/err/Err.h"
#include "store/classRulesDatabase.h"

clsStatistics::clsStatistics(QObject* parent) : QObject(parent) {}

void clsStatistics::Initialise(classRulesDatabase* oRulesDatabase) { m_rulesDatabase = oRulesDatabase; }

int32_t clsStatistics::IncomingRuleCount() const
{
    return count(QStringLiteral("SELECT COUNT(ID) FROM Rules WHERE IncomingRule=TRUE"));
}

int32_t clsStatistics::OutgoingRuleCount() const
{
    return count(QStringLiteral("SELECT COUNT(ID) FROM Rules WHERE IncomingRule=FALSE"));
}

int32_t clsStatistics::JunkAddressCount() const
{
    return count(QStringLiteral("SELECT COUNT(EmailAddress) FROM [Spam Senders]"));
}

int32_t clsStatistics::count(const QString& sql) const
{
    // A failed count is 0 and leaves the caller's pending error as it was.
    Err::Attempt guard;
    if (!m_rulesDatabase)
        return 0;
    int32_t result = 0;
    Jet::RecordsetPtr rs = m_rulesDatabase->GetRS(sql);
    if (rs) {
        if (!rs->Eof()) {
            bool ok = false;
            // Read as 64 bits, so that a count above 2147483647 is recognised and gives 0 instead
            // of being cut down to a wrong number.
            const qlonglong value = rs->Value(0).toLongLong(&ok);
            if (ok && value >= 0 && value <= std::numeric_limits<int32_t>::max())
                result = static_cast<int32_t>(value);
        }
        rs->Close();
    }
    return result;
}

void clsStatistics::increment(int32_t& counter, int32_t lInc)
{
    if (lInc < 1)
        return;
    // Compares with the room left, because the sum itself could overflow, which is undefined for
    // signed integers. With the counter at 2147483646, adding 2 is refused (limit 2147483645) and
    // adding 1 is taken.
    if (counter > std::numeric_limits<int32_t>::max() - lInc)
        return;
    counter += lInc;
}

void clsStatistics::IncrementEmailsAnalysed(int32_t lInc) { increment(m_analysed, lInc); }
void clsStatistics::IncrementEmailsMatchedToRules(int32_t lInc) { increment(m_matched, lInc); }
void clsStatistics::IncrementEmailsProcessed(int32_t lInc) { increment(m_processed, lInc); }
void clsStatistics::IncrementEmailsPassedThroughSpamFilter(int32_t lInc) { increment(m_passedSpamFilter, lInc); }
void clsStatistics::IncrementEmailsClassedAsSpam(int32_t lInc) { increment(m_classedAsSpam, lInc); }
