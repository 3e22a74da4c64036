#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// The rule record and its action record, as every subsystem passes them, and the three helpers
// that make an empty rule, grow its actions by one slot and check it before it is saved.
//
// The actions are seven parallel arrays, one slot per RuleActions row, indexed from 0. Slots
// 0 .. ActionCount-1 are in use; a record with ActionCount 0 still has one empty slot in every
// array. Delete is one flag for the whole record.

// A ticked rule condition or action whose value has not been chosen yet.
inline const QString kUnsetValue = QStringLiteral("#Ost#Unset#");
// The reply of the pickers when the user cancels.
inline const QString kCancelValue = QStringLiteral("#Ost#Cancel#");

struct RULEACTIONS
{
    QList<int32_t> ID{0};
    int32_t ActionCount = 0;
    QList<bool> Copy{false};
    QStringList TargetFolder{QString()};
    QStringList ForwardTo{QString()};
    bool Delete = false;
    QList<bool> MarkAsRead{false};
    QStringList ChangeImportanceTo{QString()};
    QStringList AutoReply{QString()};

    // Number of slots the arrays hold (all seven the same when the record keeps its rule).
    int32_t SlotCount() const;
    // Makes every array hold exactly n slots (n >= 1), keeping what the first slots held and
    // giving new slots their empty values.
    void ResizeSlots(int32_t n);
    // True when slot i exists in every array.
    bool HasSlot(int32_t i) const;
};

struct RULE
{
    int32_t ID = 0;
    QString name;
    int32_t Priority = 0;
    QString fromEmail;
    QString toEmail;
    QString SubjectContains;
    QString BodyContains;
    bool IncomingRule = false;
    bool StopProcessing = false;
    int32_t GroupID = 0;
    bool enabled = false;
    RULEACTIONS action;
};

// A new rule: applies to incoming mail, enabled, no group, no action in use, one empty slot in
// every action array.
RULE NewEmptyRule();

// Adds one action slot to the rule.
void GrowRuleActions(RULE& rule);

// True when the rule may be saved. May set message (the reason for a refusal, or a warning that
// the rule applies to all mail); otherwise message is left as passed.
bool ValidateRule(const RULE& rule, QString& message);
