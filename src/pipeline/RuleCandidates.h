#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

class classRulesDatabase;

namespace Jet {
class Connection;
}

// The rules of table Rules as the message analyser selects them, held in memory and read again
// whenever the table has changed (through any connection of this process), so that choosing the
// candidates for a message asks the database nothing.
//
// The selection is that of the query
//   SELECT ... FROM Rules WHERE [Enabled=TRUE AND] FromEmail IN ('', sender, its domain)
//   AND ToEmail IN ('', each recipient and its domain) AND IncomingRule=TRUE|FALSE
//   ORDER BY Priority, ID
// with the addresses compared as the database compares text (without regard to case), the flags
// evaluated by the database itself when the rules are read, and the order the database's.
class RuleCandidates
{
public:
    // A candidate rule, as the content tests need it.
    struct Candidate
    {
        int32_t ID = 0;
        QString SubjectContains;  // case-folded
        QString BodyContains;     // case-folded
        bool StopProcessing = false;
    };

    // The rules for a message from sender to the given recipient keys (each recipient and its
    // domain; none for a message without recipient addresses), in the query's order. The pointers
    // hold until the next call. Empty when the rules cannot be read (the database logs why).
    const QList<const Candidate*>& Select(classRulesDatabase* db, const QString& sender,
                                          const QStringList& recipientKeys, bool outgoing, bool includeDisabled);

private:
    struct Rule
    {
        Candidate candidate;
        QString to;  // ToEmail case-folded; empty for any recipient
        bool enabled = false;
        bool incoming = false;  // IncomingRule=TRUE
        bool outgoing = false;  // IncomingRule=FALSE
    };

    // Reads the rules again when table Rules has changed; false when they cannot be read.
    bool refresh(classRulesDatabase* db);
    // Adds the positions of the rules for one FromEmail value that pass the other conditions.
    void collect(const QString& fromKey, bool outgoing, bool includeDisabled);

    QList<Rule> m_rules;                         // in the query's order
    QHash<QString, QList<int32_t>> m_byFrom;     // case-folded FromEmail -> ascending positions
    const Jet::Connection* m_connection = nullptr;  // the connection they were read from
    uint64_t m_stamp = 0;                        // table Rules' change stamp when they were read

    // Reused from message to message.
    QStringList m_toKeys;  // the recipient keys, case-folded
    QList<int32_t> m_positions;
    QList<const Candidate*> m_selected;
};
