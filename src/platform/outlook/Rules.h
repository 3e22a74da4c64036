#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/outlook/OutlookTypes.h"

namespace Outlook {
namespace detail {
struct StoreData;
}

// The client's own rules of one store: a collection read with Store::GetRules, changed in
// memory and written back into the store file by Save. Members are plain fields, as the rule
// objects are read and set by name.
enum OlRuleType : int32_t {
    olRuleReceive = 0,
    olRuleSend = 1,
};

// Action types of RuleAction::ActionType that the enumeration of all actions reports.
enum OlRuleActionType : int32_t {
    olRuleActionMarkRead = 19,
};

struct RuleRecipient
{
    QString Name;
    QString Address;  // what the recipient shows: an SMTP address, or a directory address without "@"
    QString PrimarySmtpAddress;  // of the directory user behind the address entry; empty when none
};

struct RuleFolderAction
{
    bool Enabled = false;
    QString FolderPath;  // empty when the folder cannot be read
};

struct RuleRecipientAction
{
    bool Enabled = false;
    std::vector<RuleRecipient> Recipients;
};

struct RuleAction
{
    int32_t ActionType = 0;
    bool Enabled = false;
};

struct Rule
{
    QString Name;
    bool Enabled = true;
    int32_t RuleType = olRuleReceive;
    // Actions.
    RuleFolderAction CopyToFolder, MoveToFolder;
    RuleRecipientAction Forward, ForwardAsAttachment;
    bool Delete = false;
    bool DeletePermanently = false;
    std::vector<RuleAction> Actions;  // every other action, with its type (mark as read: 19)
    // Conditions.
    QStringList BodyWords, SubjectWords;
    std::vector<RuleRecipient> SentTo, From;
};
using RulePtr = std::shared_ptr<Rule>;

class Rules
{
public:
    explicit Rules(const std::shared_ptr<detail::StoreData>& store);

    int32_t Count() const { return int32_t(m_rules.size()); }
    // 1-based; null (with the error set) outside the collection.
    RulePtr Item(int32_t index) const;
    const std::vector<RulePtr>& All() const { return m_rules; }
    RulePtr Create(const QString& name, int32_t ruleType);
    // Removes this very rule (not every rule of its name); false when it is not in the collection.
    bool Remove(const RulePtr& rule);
    // Writes the collection into the store file; false with the error set.
    bool Save();

private:
    friend class Store;
    std::shared_ptr<detail::StoreData> m_store;
    std::vector<RulePtr> m_rules;
};
using RulesPtr = std::shared_ptr<Rules>;

// The JSON form of a rules collection, the form the store file keeps and the client's command
// line reads: [{"name": .., "enabled": .., "type": "receive"|"send", "copyToFolder": path,
// "moveToFolder": path, "forward": [recipient], "forwardAsAttachment": [recipient], "delete":
// bool, "deletePermanently": bool, "markAsRead": bool, "bodyWords": [..], "subjectWords": [..],
// "sentTo": [recipient], "from": [recipient]}], a recipient being an address text or
// {"name", "address", "smtp"}. A malformed document gives false and a message in *error.
bool RulesFromJson(const QByteArray& json, std::vector<RulePtr>& rules, QString* error);
QByteArray RulesToJson(const std::vector<RulePtr>& rules);

}  // namespace Outlook
