#pragma once
#include <QObject>
#include <QString>
#include <cstdint>

// The helper library: merges the rules of an exported rules database into the live one. The add-in
// reaches it by its ProgID through the class table, as it reaches every helper class, calls its
// "ImportRules" by name, and probes it at start-up with "Close".
//
// How the merge works (OstHelper::MergeRules):
//   - rules, their action rows and their groups are read from the imported file; options, blocked
//     senders, junk-mail corpora and the folder cache of the imported file are left alone;
//   - an imported rule equal to a rule already stored (the same sender, recipient, subject and
//     body texts, direction and stop flag, and the same action rows, texts compared without
//     regard to case as the database compares them) is not added again; the stored rule stays as
//     it is;
//   - every other rule is added with its name, conditions, enabled state and all its action rows,
//     after the rules already stored, in the imported file's priority order;
//   - a rule's group is matched by name (without regard to case) with the groups already stored
//     and created, with the imported description, when there is none of that name; a rule whose
//     group the imported file does not hold gets no group;
//   - everything is written in one transaction: a merge that fails leaves the live file as it was.
namespace OstHelper {

// The ProgID of the helper class ("Ostrel.OstHelper").
QString ProgId();

struct MergeResult
{
    bool Succeeded = false;
    int32_t RulesImported = 0;    // rules added to the live database
    int32_t RulesSkipped = 0;     // imported rules equal to a stored rule
    int32_t ActionsImported = 0;  // action rows added with them
    int32_t GroupsCreated = 0;
    QString Error;                // why the merge failed (nothing was changed)
};

// Merges the rules of importedDatabase into liveDatabase (both paths of database files of this
// system). Sets no error and logs nothing: the result says what happened.
MergeResult MergeRules(const QString& liveDatabase, const QString& importedDatabase);

// Puts the helper class in this process's class table under ProgId(), in place of any class
// registered there before (such as a helper library that only answers the availability probe).
void RegisterClass();

}  // namespace OstHelper

class clsOstHelper : public QObject
{
    Q_OBJECT
public:
    // Ends the helper's work; nothing is held between calls. The availability probe calls it.
    Q_INVOKABLE void Close() {}

    // Merges the rules of the unpacked database into the live one and writes one line on the
    // outcome to the log file at logFile (none when it is empty). Returns the number of rules
    // added; -1 with the current error set (440, the reason) when the merge failed.
    Q_INVOKABLE int ImportRules(const QString& liveDatabase, const QString& importedDatabase,
                                const QString& logFile);
};
