#pragma once
#include <QObject>

#include "core/modRuleRecords.h"

class classRulesDatabase;

// The longest text a rule's text columns keep (names, addresses, words, folders, templates).
inline constexpr int kRuleTextLength = 255;

// A value longer than the database keeps is refused whole, in a box that names the limit: cut
// short, it would be a different name, address or phrase from the one typed. True when it fits.
bool FitsRuleText(const QString& value);

// Stores a rule changed in a rule window. When the database refuses it (a value longer than its
// column, the file locked by another program, the rule deleted meanwhile) the user is told in a box and rule becomes the rule as
// stored, so the window shows what is kept. True when stored.
bool StoreEditedRule(classRulesDatabase& db, RULE& rule);

// Raised each time StoreEditedRule has stored a rule, whichever window it came from (the wizard the
// mail pipeline opens on a rule in error included): the rule windows open meanwhile show it.
class StoredRuleNotices : public QObject
{
    Q_OBJECT

public:
    static StoredRuleNotices& Instance();

signals:
    void RuleStored(int32_t ID);
};
