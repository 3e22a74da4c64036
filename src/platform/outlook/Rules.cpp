// The client's own rules of a store, kept as one JSON document in the store file.
#include "platform/outlook/Rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/outlook/Session.h"
#include "platform/outlook/store/Store.h"

namespace Outlook {

using detail::Raise;

namespace {

// The key of the store_info row that Save replaces. Whatever reads the rules back has to use the
// same text, or it finds nothing.
const char* const kRulesKey = "rules";

// Appends to out and succeeds with nothing added when the value is absent or null, so an optional
// key needs no check by the caller. On failure the entries before the bad one are already in out,
// which is harmless only because RulesFromJson drops the whole rule then. error is written without
// a check and must not be null.
bool readRecipients(const QJsonValue& value, std::vector<RuleRecipient>& out, const QString& where, QString* error)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray()) {
        *error = where + QStringLiteral(" must be a list of recipients");
        return false;
    }
    for (const QJsonValue& entry : value.toArray()) {
        RuleRecipient r;
        if (entry.isString()) {
            r.Address = entry.toString();
        } else if (entry.isObject()) {
            // A missing key, or one whose value is not a text, leaves its field empty, so even {}
            // is accepted as a recipient.
            const QJsonObject o = entry.toObject();
            r.Name = o.value(QLatin1String("name")).toString();
            r.Address = o.value(QLatin1String("address")).toString();
            r.PrimarySmtpAddress = o.value(QLatin1String("smtp")).toString();
        } else {
            *error = where + QStringLiteral(": a recipient is an address or an object");
            return false;
        }
        out.push_back(r);
    }
    return true;
}

// Follows the same contract as readRecipients: absent or null means no words, and any other value
// that is not a list is refused with a message that begins with where.
bool readWords(const QJsonValue& value, QStringList& out, const QString& where, QString* error)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray()) {
        *error = where + QStringLiteral(" must be a list of texts");
        return false;
    }
    for (const QJsonValue& word : value.toArray())
        out << word.toString();
    return true;
}

QJsonArray writeRecipients(const std::vector<RuleRecipient>& recipients)
{
    QJsonArray out;
    for (const RuleRecipient& r : recipients) {
        QJsonObject o;
        o.insert(QLatin1String("name"), r.Name);
        o.insert(QLatin1String("address"), r.Address);
        // Left out when empty, as readRecipients gives an empty text for an absent key: the
        // recipient reads back the same.
        if (!r.PrimarySmtpAddress.isEmpty())
            o.insert(QLatin1String("smtp"), r.PrimarySmtpAddress);
        out.append(o);
    }
    return out;
}

// Where an offset of the text stands, as an editor counts: line and column from 1.
QString LineAndColumn(const QByteArray& json, qsizetype offset)
{
    const QByteArray before = json.left(offset);
    // lastIndexOf gives -1 when no line break comes before the offset, so the first line starts at
    // 0 without a case of its own.
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    // The line is decoded before it is measured, because the offset counts bytes while an editor
    // counts characters: an "é" earlier in the line takes two bytes but moves the column by one.
    return QStringLiteral("line %1, column %2").arg(before.count('\n') + 1).arg(QString::fromUtf8(before.mid(lineStart)).size() + 1);
}

// The offset of the first backslash in a string whose escape JSON does not have ("\C"), or of a
// "\u" without four hex digits; -1 when there is none. Qt's parser would take "\C" as "C".
qsizetype BadEscape(const QByteArray& json)
{
    // RulesFromJson calls this only after the parser has accepted the text, so the quotes are
    // known to pair up and one flag is enough to tell strings from the rest.
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        // An escaped quote does not get here, since the step past an escape below has already
        // skipped it.
        if (c == '"') {
            inString = false;
        } else if (c == '\\') {
            const char next = i + 1 < json.size() ? json[i + 1] : '\0';
            if (next == 'u') {
                // Checks the four places after the "u", i + 2 to i + 5. The digits are not skipped
                // afterwards; the loop walks over them as ordinary characters.
                for (qsizetype k = i + 2; k < i + 6; ++k)
                    if (k >= json.size() || !std::isxdigit(static_cast<unsigned char>(json[k])))
                        return i;
            } else if (!std::strchr("\"\\/bfnrt", next) || next == '\0') {
                // strchr also finds the terminating zero of its list, so a zero in next, from the
                // text or from its end, has to be refused separately.
                return i;
            }
            // Steps over the escaped character. Otherwise the second backslash of "\\" would start
            // an escape of its own, and the quote of "\"" would end the string too early.
            ++i;
        }
    }
    return -1;
}

}  // namespace

// Builds the whole list aside and hands it over at the end, so a failure at any rule leaves the
// caller's rules as they were. error may be null when the reason is not wanted.
bool RulesFromJson(const QByteArray& json, std::vector<RulePtr>& rules, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (doc.isNull()) {
        // Where the parser stopped, just past the fault.
        *error = QStringLiteral("not JSON: %1 near %2").arg(parse.errorString(), LineAndColumn(json, parse.offset));
        return false;
    }
    // Runs after the parser, so a plain syntax fault is reported in the parser's words. Without
    // this step "Inbox\Clients" would be read as "InboxClients" and the rule would name another
    // folder.
    if (const qsizetype escape = BadEscape(json); escape >= 0) {
        *error = QStringLiteral("not JSON: a backslash that starts no JSON escape at %1 (a backslash in a text is "
                                "written \\\\)")
                     .arg(LineAndColumn(json, escape));
        return false;
    }
    if (!doc.isArray()) {
        *error = QStringLiteral("the rules must be a JSON list");
        return false;
    }
    std::vector<RulePtr> read;
    int n = 0;
    for (const QJsonValue& value : doc.array()) {
        const QString where = QStringLiteral("rule %1").arg(++n);
        if (!value.isObject()) {
            *error = where + QStringLiteral(" is not an object");
            return false;
        }
        const QJsonObject o = value.toObject();
        auto rule = std::make_shared<Rule>();
        rule->Name = o.value(QLatin1String("name")).toString();
        // An absent value, or one of another JSON type, falls back to the default: enabled, and
        // "receive" for the type below. Only a text other than the two known ones is refused.
        rule->Enabled = o.value(QLatin1String("enabled")).toBool(true);
        const QString type = o.value(QLatin1String("type")).toString(QStringLiteral("receive"));
        if (type != QLatin1String("receive") && type != QLatin1String("send")) {
            *error = where + QStringLiteral(": type must be \"receive\" or \"send\"");
            return false;
        }
        rule->RuleType = type == QLatin1String("send") ? olRuleSend : olRuleReceive;
        for (auto [key, action] : {std::pair{"copyToFolder", &rule->CopyToFolder},
                                   std::pair{"moveToFolder", &rule->MoveToFolder}}) {
            // The presence of the key turns the action on, whatever its value: "copyToFolder": ""
            // gives an enabled copy with an empty path. The pointer in the pair leads into the
            // rule itself, so the loop fills the rule directly.
            if (o.contains(QLatin1String(key))) {
                action->Enabled = true;
                action->FolderPath = o.value(QLatin1String(key)).toString();
            }
        }
        for (auto [key, action] : {std::pair{"forward", &rule->Forward},
                                   std::pair{"forwardAsAttachment", &rule->ForwardAsAttachment}}) {
            // Here too the key alone enables the action, so "forward": null gives an enabled
            // forward without recipients.
            if (o.contains(QLatin1String(key))) {
                action->Enabled = true;
                if (!readRecipients(o.value(QLatin1String(key)), action->Recipients, where + QLatin1Char(' ') + QLatin1String(key), error))
                    return false;
            }
        }
        rule->Delete = o.value(QLatin1String("delete")).toBool();
        rule->DeletePermanently = o.value(QLatin1String("deletePermanently")).toBool();
        if (o.value(QLatin1String("markAsRead")).toBool())
            rule->Actions.push_back({olRuleActionMarkRead, true});
        // The chain stops at the first list that fails, so *error keeps the message of that list.
        if (!readWords(o.value(QLatin1String("bodyWords")), rule->BodyWords, where + QStringLiteral(" bodyWords"), error)
            || !readWords(o.value(QLatin1String("subjectWords")), rule->SubjectWords, where + QStringLiteral(" subjectWords"), error)
            || !readRecipients(o.value(QLatin1String("sentTo")), rule->SentTo, where + QStringLiteral(" sentTo"), error)
            || !readRecipients(o.value(QLatin1String("from")), rule->From, where + QStringLiteral(" from"), error))
            return false;
        read.push_back(rule);
    }
    rules = std::move(read);
    return true;
}

// The inverse of RulesFromJson. Any RuleType other than olRuleSend is written as "receive", so the
// reader accepts the type in every case.
QByteArray RulesToJson(const std::vector<RulePtr>& rules)
{
    QJsonArray out;
    for (const RulePtr& rule : rules) {
        QJsonObject o;
        o.insert(QLatin1String("name"), rule->Name);
        o.insert(QLatin1String("enabled"), rule->Enabled);
        o.insert(QLatin1String("type"), rule->RuleType == olRuleSend ? QStringLiteral("send") : QStringLiteral("receive"));
        // The key is written only for an enabled action, because the reader takes its mere
        // presence as enabled; writing it with an empty path would switch a disabled action on.
        if (rule->CopyToFolder.Enabled)
            o.insert(QLatin1String("copyToFolder"), rule->CopyToFolder.FolderPath);
        if (rule->MoveToFolder.Enabled)
            o.insert(QLatin1String("moveToFolder"), rule->MoveToFolder.FolderPath);
        if (rule->Forward.Enabled)
            o.insert(QLatin1String("forward"), writeRecipients(rule->Forward.Recipients));
        if (rule->ForwardAsAttachment.Enabled)
            o.insert(QLatin1String("forwardAsAttachment"), writeRecipients(rule->ForwardAsAttachment.Recipients));
        if (rule->Delete)
            o.insert(QLatin1String("delete"), true);
        if (rule->DeletePermanently)
            o.insert(QLatin1String("deletePermanently"), true);
        if (std::any_of(rule->Actions.begin(), rule->Actions.end(),
                        [](const RuleAction& a) { return a.ActionType == olRuleActionMarkRead && a.Enabled; }))
            o.insert(QLatin1String("markAsRead"), true);
        o.insert(QLatin1String("bodyWords"), QJsonArray::fromStringList(rule->BodyWords));
        o.insert(QLatin1String("subjectWords"), QJsonArray::fromStringList(rule->SubjectWords));
        o.insert(QLatin1String("sentTo"), writeRecipients(rule->SentTo));
        o.insert(QLatin1String("from"), writeRecipients(rule->From));
        out.append(o);
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// Shares ownership of the store data, so the collection can outlive the closing of its store; Save
// checks for that.
Rules::Rules(const std::shared_ptr<detail::StoreData>& store) : m_store(store) {}

// Gives the collection's own rule, not a copy: a change made through the pointer is part of what
// the next Save writes.
RulePtr Rules::Item(int32_t index) const
{
    if (index < 1 || index > Count()) {
        Raise(Error::DispatchException, QStringLiteral("Array index out of bounds."));
        return nullptr;
    }
    return m_rules[size_t(index - 1)];
}

// Adds the rule at the end, in memory only, until Save is called. Neither the name nor the type is
// checked, and equal names are allowed.
RulePtr Rules::Create(const QString& name, int32_t ruleType)
{
    auto rule = std::make_shared<Rule>();
    rule->Name = name;
    rule->RuleType = ruleType;
    m_rules.push_back(rule);
    return rule;
}

bool Rules::Remove(const RulePtr& rule)
{
    // Compares the pointers, not the fields, so another Rule object with the same content is not
    // found.
    const auto it = std::find(m_rules.begin(), m_rules.end(), rule);
    if (it == m_rules.end()) {
        Raise(Error::ObjectNotFound, QStringLiteral("The rule is not in this collection."));
        return false;
    }
    m_rules.erase(it);
    return true;
}

bool Rules::Save()
{
    if (!m_store || !m_store->open) {
        Raise(Error::ObjectNotFound, QStringLiteral("The store is no longer open."));
        return false;
    }
    // The whole collection goes into one row, so a rule removed in memory also leaves the store
    // file, and an empty collection is written as "[]".
    if (!m_store->prepare("INSERT OR REPLACE INTO store_info (key, value) VALUES (?, ?)")
             .bind(1, QString::fromLatin1(kRulesKey))
             .bind(2, QString::fromUtf8(RulesToJson(m_rules)))
             .exec()) {
        m_store->raiseSqlError(QStringLiteral("Saving the rules"));
        return false;
    }
    return true;
}

}  // namespace Outlook
