#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "platform/outlook/OutlookTypes.h"

class classRulesDatabase;
class PMapiWrapper;

namespace Jet {
class Connection;
}

// The rules of table Rules as a message selects them, held in memory and read again
// whenever the table has changed (through any connection of this process, or by another program),
// so that choosing the candidates for a message asks the database nothing but whether another
// program has committed to the file.
//
// The selection is that of the query
//   SELECT ... FROM Rules WHERE [Enabled=TRUE AND] FromEmail IN ('', sender, its domain)
//   AND ToEmail IN ('', each recipient and its domain) AND IncomingRule=TRUE|FALSE
//   ORDER BY Priority, ID
// with the addresses compared as the database compares text (without regard to case), the flags
// evaluated by the database itself when the rules are read, and the order the database's.
//
// Both roads that choose rules for a message go through it: the pipeline's message analyser and
// the engine's direct path. Each reads the message and logs in its own words, and both share the
// selection (Select), the reading of recipient addresses (ReadRecipientAddresses, RecipientKeys)
// and the test of the subject and body texts (Match).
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

    // Reads now whether another program has committed to the rules file, for the selections up to
    // the next call: a scan slice asks once rather than once a message (each asking locks and reads
    // the file). Without such a reading each selection asks itself.
    void NoteOtherCommits(classRulesDatabase* db);

    // The statement that selects what Select chooses for the same inputs, its values written out
    // as literals: the selection as the log shows it. Not run by the selection itself.
    static QString SelectionText(const QString& sender, const QStringList& recipientKeys, bool outgoing,
                                 bool includeDisabled);

    // A message's subject and plain body as the content test reads them: each case-folded once,
    // on first use, so that a body no rule looks into is never folded. The body may be given as
    // the way to read it, which then happens on first use too: a message no rule looks into is
    // never read beyond its row.
    class Texts
    {
    public:
        void Set(QString subject, QString body);
        void Set(QString subject, std::function<QString()> readBody);
        const QString& Subject();
        const QString& Body();

    private:
        QString m_subject;
        QString m_body;
        std::function<QString()> m_readBody;
        bool m_subjectFolded = false;
        bool m_bodyFolded = false;
    };

    // Appends to matched, in order, each candidate whose subject and body texts are empty or occur
    // in the message's (without regard to case), up to and including the first of them that stops
    // processing; a candidate that does not pass never stops the walk. found is told each one.
    static void Match(const QList<const Candidate*>& candidates, Texts& texts, QList<int32_t>& matched,
                      const std::function<void(int32_t)>& found = {});

    // The addresses of the item's recipients (To, then Cc, then Bcc), lower-cased: of each entry
    // the MAPI helper lists, "Name <address>", the text after its first "<" without the closing
    // ">". Empty, with the current error set, when the list cannot be read.
    static QStringList ReadRecipientAddresses(PMapiWrapper& mapi, const Outlook::ItemPtr& item,
                                              const Outlook::NameSpacePtr& ns);
    // The ToEmail values a rule may name to select a message sent to these addresses: each
    // address that is not empty, and its domain.
    static QStringList RecipientKeys(const QStringList& addresses);
    // The text case-folded, as the candidates' texts are.
    static QString Fold(QString text);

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
    uint64_t m_otherCommitStamp = 0;             // the connection's other-commit stamp then
    const Jet::Connection* m_notedConnection = nullptr;  // NoteOtherCommits' reading: its connection
    uint64_t m_notedOtherCommits = 0;                     // and the stamp it read

    // Reused from message to message.
    QStringList m_toKeys;  // the recipient keys, case-folded
    QList<int32_t> m_positions;
    QList<const Candidate*> m_selected;
};
