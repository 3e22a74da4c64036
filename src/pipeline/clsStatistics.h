#pragma once
#include <QObject>
#include <cstdint>

class classRulesDatabase;
// A late-bound Initialise carries the database object in a QVariant.
Q_DECLARE_OPAQUE_POINTER(classRulesDatabase*)
Q_DECLARE_METATYPE(classRulesDatabase*)

// What the statistics window shows: the rule and blocked-sender counts of the rules database,
// counted afresh on every request, and five counters of the pipeline's work since the program
// started, kept in memory only. Other programs may create it as "Ostrel.clsStatistics", so its
// members are reachable by name as well.
//
// Nothing is reported as a failure: a count that cannot be read is 0, and an increment that would
// overflow a counter is dropped.
class clsStatistics : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int IncomingRuleCount READ IncomingRuleCount)
    Q_PROPERTY(int OutgoingRuleCount READ OutgoingRuleCount)
    Q_PROPERTY(int JunkAddressCount READ JunkAddressCount)
    Q_PROPERTY(int EmailsAnalysedCount READ EmailsAnalysedCount)
    Q_PROPERTY(int EmailsMatchedToRulesCount READ EmailsMatchedToRulesCount)
    Q_PROPERTY(int EmailsProcessedCount READ EmailsProcessedCount)
    Q_PROPERTY(int EmailsPassedThroughSpamFilterCount READ EmailsPassedThroughSpamFilterCount)
    Q_PROPERTY(int EmailsClassedAsSpamCount READ EmailsClassedAsSpamCount)

public:
    explicit clsStatistics(QObject* parent = nullptr);

    // Keeps the database the three counts are read from (not owned).
    Q_INVOKABLE void Initialise(classRulesDatabase* oRulesDatabase);

    // Rules with IncomingRule true / false (disabled and grouped rules included), and rows of
    // "Spam Senders" with an address; 0 before Initialise or when the query fails.
    int32_t IncomingRuleCount() const;
    int32_t OutgoingRuleCount() const;
    int32_t JunkAddressCount() const;

    // Mail items the watched folders handed to the analyser.
    int32_t EmailsAnalysedCount() const { return m_analysed; }
    // Queue entries whose database rules were applied.
    int32_t EmailsMatchedToRulesCount() const { return m_matched; }
    // Queue entries processed.
    int32_t EmailsProcessedCount() const { return m_processed; }
    // Junk checks made with junk checking on.
    int32_t EmailsPassedThroughSpamFilterCount() const { return m_passedSpamFilter; }
    // Items queued as junk by the junk check.
    int32_t EmailsClassedAsSpamCount() const { return m_classedAsSpam; }

    // Each adds lInc (1 when omitted) to its counter; 0 or less changes nothing, and a sum that
    // would not fit 32 bits leaves the counter as it was.
    Q_INVOKABLE void IncrementEmailsAnalysed(int32_t lInc = 1);
    Q_INVOKABLE void IncrementEmailsMatchedToRules(int32_t lInc = 1);
    Q_INVOKABLE void IncrementEmailsProcessed(int32_t lInc = 1);
    Q_INVOKABLE void IncrementEmailsPassedThroughSpamFilter(int32_t lInc = 1);
    Q_INVOKABLE void IncrementEmailsClassedAsSpam(int32_t lInc = 1);

private:
    int32_t count(const QString& sql) const;
    static void increment(int32_t& counter, int32_t lInc);

    classRulesDatabase* m_rulesDatabase = nullptr;
    int32_t m_analysed = 0;
    int32_t m_matched = 0;
    int32_t m_processed = 0;
    int32_t m_passedSpamFilter = 0;
    int32_t m_classedAsSpam = 0;
};
