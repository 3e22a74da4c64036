#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/modRuleRecords.h"

// One matched rule and its action rows.
struct RuleActionSet
{
    int32_t RuleID = 0;
    RULEACTIONS Actions;
};

// One action row of one rule, with what the folder lookup found for its target.
struct ActionRow
{
    int Rule = 0;  // index into the rules given
    int Slot = 0;
    QString Target;        // the folder the row names; empty for none
    bool Copy = false;
    bool Missing = false;  // it names a folder that could not be found
    QString Path;          // the found folder's path; empty when it names none or it is missing
};

// What the actions of the matched rules come to, worked out before anything is done to the
// message, in the fixed order they are carried out. It depends only on the rules' rows and on
// which folders were found.
struct ActionPlan
{
    QStringList AutoReplies;  // the template of every row that names one, in row order
    bool MarkRead = false;
    int32_t Importance = -1;   // the last known code given wins; -1 leaves it
    bool ImportanceGiven = false;  // some row gives a code, known or not: the message is saved
    QList<bool> FoldersFound;  // per rule: every folder it names was found
    QStringList Forwards;      // addresses of rows whose folder (if any) was found

    // The copies, in row order: every "copy to" folder and every "move to" folder but the final
    // one. A step whose folder an earlier step names is a repeat: it is passed over once that
    // folder holds a copy.
    struct CopyStep
    {
        int Row = 0;
        bool Repeat = false;
    };
    QList<CopyStep> Copies;

    int MoveRow = -1;         // the final move: the last "move to" row whose folder was found
    bool MoveAsCopy = false;  // a folder is missing: the message stays and the move becomes a copy
    bool Delete = false;      // a rule says delete and no folder is missing
    bool DeleteMoved = false; // the one action there is: a moved message is deleted where it went
};

// The rows of the rules in order (slots 0 .. ActionCount-1 of each), not yet looked up.
QList<ActionRow> ActionRows(const QList<RuleActionSet>& rules);

// The plan for rows whose lookups are filled in.
ActionPlan PlanActions(const QList<RuleActionSet>& rules, const QList<ActionRow>& rows);
