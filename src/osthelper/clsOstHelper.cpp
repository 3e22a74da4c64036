/*
 * Merges the mail rules of one database file into another, leaving out rules the target already
 * has. MergeRules checks both paths, reads the imported rules and groups into memory, and then
 * lets Merge write them to the live database inside one transaction. Rules are matched by a
 * signature built from their contents, since identifiers differ between files. A failure ends up
 * as text in the result's Error and undoes the whole import. clsOstHelper::ImportRules wraps this
 * for callers, adding an optional log entry and turning a failed result into a raised error.
 */
#include "osthelper/clsOstHelper.h"

#include "core/clsLogFile.h"
#include "platform/com/ClassRegistry.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace {

// The contents of one RuleActions row. Its own identifier is not kept: readRules attaches the row
// to its rule, and the copy in the live database belongs to the new rule's identifier.
struct ActionRow
{
    bool Copy = false;
    QString TargetFolder;
    bool Delete = false;
    bool MarkAsRead = false;
    QString ChangeImportanceTo;
    QString ForwardTo;
    QString AutoReply;
};

// One rule with its actions. ID and GroupID are valid only within the file the rule was read from,
// so neither is written to the live database as it stands. Priority has no field here: the
// position in the list returned by readRules carries the order.
struct RuleRow
{
    int32_t ID = 0;
    QString RuleName;
    QString FromEmail;
    QString ToEmail;
    QString SubjectContains;
    QString BodyContains;
    bool StopProcessing = false;
    bool IncomingRule = false;
    int32_t GroupID = 0;
    bool Enabled = true;
    QList<ActionRow> Actions;
};

struct Group
{
    QString Name;
    QString Description;
};

// Null and empty text come out alike, so a rule with a null condition has the same signature as
// one with an empty condition.
QString text(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

bool flag(const QVariant& v)
{
    return v.isValid() && !v.isNull() && v.toBool();
}

// Null and text that is not a number both give 0, which the merge treats as "no group" or "not
// found".
int32_t number(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

// The failure of the last database call, or fallback when it left none.
QString lastFailure(const QString& fallback)
{
    const QString why = Err::Take().description;
    return why.isEmpty() ? fallback : fallback + QStringLiteral(": ") + why;
}

// Texts compared as the database compares them: without regard to case.
QString fold(const QString& s)
{
    return s.toCaseFolded();
}

// What makes two rules the same rule: their conditions and their action rows (in any order).
QString signature(const RuleRow& rule)
{
    // Three different separators are used: one between the fields of an action, one between
    // actions and one between the parts of the rule. Joined without them, "ab" and "c" could not
    // be told from "a" and "bc".
    const QChar field(0x1f);
    QStringList actions;
    for (const ActionRow& a : rule.Actions) {
        actions << QStringList{a.Copy ? QStringLiteral("1") : QStringLiteral("0"), fold(a.TargetFolder),
                               a.Delete ? QStringLiteral("1") : QStringLiteral("0"),
                               a.MarkAsRead ? QStringLiteral("1") : QStringLiteral("0"),
                               fold(a.ChangeImportanceTo), fold(a.ForwardTo), fold(a.AutoReply)}
                       .join(field);
    }
    // Sorting makes the order of the action rows irrelevant, but repeats still count: a rule
    // holding the same action twice differs from one holding it once.
    std::sort(actions.begin(), actions.end());
    // Name, group, priority and enabled state are left out on purpose of the comparison, so a
    // stored rule that differs only in these counts as the same rule. It is then skipped and its
    // stored values stay unchanged.
    return QStringList{fold(rule.FromEmail), fold(rule.ToEmail), fold(rule.SubjectContains),
                       fold(rule.BodyContains), rule.IncomingRule ? QStringLiteral("in") : QStringLiteral("out"),
                       rule.StopProcessing ? QStringLiteral("stop") : QStringLiteral("go"),
                       actions.join(QChar(0x1e))}
        .join(QChar(0x1d));
}

// Every rule of a file with its action rows, in priority order. False when the tables cannot be
// read (error says why).
bool readRules(Jet::Connection& db, QList<RuleRow>* rules, QString* error)
{
    Jet::RecordsetPtr rs = db.OpenRecordset(QStringLiteral(
        "SELECT ID, RuleName, Priority, FromEmail, ToEmail, SubjectContains, BodyContains, StopProcessing, "
        "IncomingRule, GroupID, Enabled FROM Rules ORDER BY Priority, ID"));
    if (!rs) {
        *error = lastFailure(QStringLiteral("its rules cannot be read"));
        return false;
    }
    // Maps a rule's identifier to its index in the list rather than to its address, because
    // appending can move the elements. If the rules read are 7 and 12, an action row with RuleID
    // 12 goes to the rule at index 1.
    QHash<int32_t, qsizetype> byID;
    for (; !rs->Eof(); rs->MoveNext()) {
        RuleRow r;
        r.ID = number(rs->Value(QStringLiteral("ID")));
        r.RuleName = text(rs->Value(QStringLiteral("RuleName")));
        r.FromEmail = text(rs->Value(QStringLiteral("FromEmail")));
        r.ToEmail = text(rs->Value(QStringLiteral("ToEmail")));
        r.SubjectContains = text(rs->Value(QStringLiteral("SubjectContains")));
        r.BodyContains = text(rs->Value(QStringLiteral("BodyContains")));
        r.StopProcessing = flag(rs->Value(QStringLiteral("StopProcessing")));
        r.IncomingRule = flag(rs->Value(QStringLiteral("IncomingRule")));
        r.GroupID = number(rs->Value(QStringLiteral("GroupID")));
        // Not read through flag(), which would turn a null into false and switch the rule off.
        const QVariant enabled = rs->Value(QStringLiteral("Enabled"));
        r.Enabled = enabled.isNull() || enabled.toBool();  // the column's default is true
        // Tests the error state after a whole row is read instead of after each value. This needs
        // a clean state beforehand, which the attempt in MergeRules provides. On failure the list
        // may already hold earlier rules, so callers must discard it.
        if (Err::Failed()) {
            *error = lastFailure(QStringLiteral("a rule cannot be read"));
            return false;
        }
        byID.insert(r.ID, rules->size());
        rules->append(r);
    }
    rs->Close();

    rs = db.OpenRecordset(QStringLiteral(
        "SELECT ID, RuleID, Copy, TargetFolder, [Delete], MarkAsRead, ChangeImportanceTo, ForwardTo, AutoReply "
        "FROM RuleActions ORDER BY ID"));
    if (!rs) {
        *error = lastFailure(QStringLiteral("its rule actions cannot be read"));
        return false;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        const auto owner = byID.constFind(number(rs->Value(QStringLiteral("RuleID"))));
        if (owner == byID.cend())
            continue;  // a row whose rule is gone does nothing
        ActionRow a;
        a.Copy = flag(rs->Value(QStringLiteral("Copy")));
        a.TargetFolder = text(rs->Value(QStringLiteral("TargetFolder")));
        a.Delete = flag(rs->Value(QStringLiteral("Delete")));
        a.MarkAsRead = flag(rs->Value(QStringLiteral("MarkAsRead")));
        a.ChangeImportanceTo = text(rs->Value(QStringLiteral("ChangeImportanceTo")));
        a.ForwardTo = text(rs->Value(QStringLiteral("ForwardTo")));
        a.AutoReply = text(rs->Value(QStringLiteral("AutoReply")));
        if (Err::Failed()) {
            *error = lastFailure(QStringLiteral("a rule action cannot be read"));
            return false;
        }
        (*rules)[*owner].Actions.append(a);
    }
    rs->Close();
    return true;
}

// The groups of a file by identifier; a file without the table has none.
QHash<int32_t, Group> readGroups(Jet::Connection& db)
{
    Err::Attempt attempt;  // a failure here only means fewer groups; it is not passed on
    QHash<int32_t, Group> groups;
    Jet::RecordsetPtr rs = db.OpenRecordset(QStringLiteral("SELECT ID, Name, Description FROM Groups"));
    if (!rs)
        return groups;
    // A rule whose group does not make it into this hash is still imported, only without a group.
    for (; !rs->Eof(); rs->MoveNext())
        groups.insert(number(rs->Value(QStringLiteral("ID"))),
                      Group{text(rs->Value(QStringLiteral("Name"))), text(rs->Value(QStringLiteral("Description")))});
    rs->Close();
    return groups;
}

// Does the writing for one import on a connection that already has a transaction open. Both
// references must outlive the object. When run returns false, rows may already have been inserted
// and counted, so the caller has to roll back and reset the counters.
class Merge
{
public:
    Merge(Jet::Connection& live, OstHelper::MergeResult& result) : m_live(live), m_result(result) {}

    // Goes through the imported rules in their priority order. For each new one it settles the
    // group, inserts the rule and then its actions. The first failure ends the run with the error
    // text already in the result.
    bool run(const QList<RuleRow>& imported, const QHash<int32_t, Group>& importedGroups)
    {
        QList<RuleRow> stored;
        QString why;
        if (!readRules(m_live, &stored, &why))
            return fail(QStringLiteral("The rules database cannot be read: ") + why);
        QSet<QString> known;
        for (const RuleRow& r : stored)
            known.insert(signature(r));

        int32_t priority = 0;
        // New rules go after all stored ones and keep their order among themselves: with a highest
        // priority of 12 they get 13, 14 and so on. An empty table gives a null maximum, read as
        // 0, so the first rule gets 1. A skipped rule uses up no number.
        Jet::RecordsetPtr rs = m_live.OpenRecordset(QStringLiteral("SELECT MAX(Priority) AS Highest FROM Rules"));
        if (!rs)
            return fail(lastFailure(QStringLiteral("The rule priorities cannot be read")));
        priority = number(rs->Value(QStringLiteral("Highest")));
        rs->Close();

        for (const RuleRow& rule : imported) {
            const QString key = signature(rule);
            if (known.contains(key)) {
                ++m_result.RulesSkipped;
                continue;
            }
            // Stays 0 when the rule has no group, or when its group is absent from the imported
            // file or has no name. As the duplicate check comes first, a skipped rule never causes
            // a group to be created.
            int32_t groupID = 0;
            if (rule.GroupID > 0) {
                const auto group = importedGroups.constFind(rule.GroupID);
                if (group != importedGroups.cend() && !group->Name.isEmpty()) {
                    // Must run before the rule is inserted: it may insert a group, which would
                    // change the identity read for the rule below. A value below 1 means liveGroup
                    // has already recorded the error.
                    groupID = liveGroup(*group);
                    if (groupID < 1)
                        return false;
                }
            }
            ++priority;
            if (m_live.Execute(QStringLiteral("INSERT INTO Rules (GroupID, FromEmail, ToEmail, SubjectContains, "
                                              "BodyContains, RuleName, Priority, IncomingRule, StopProcessing, Enabled) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                               {groupID, rule.FromEmail, rule.ToEmail, rule.SubjectContains, rule.BodyContains,
                                rule.RuleName, priority, rule.IncomingRule, rule.StopProcessing, rule.Enabled}) != 1)
                return fail(lastFailure(QStringLiteral("A rule cannot be added")));
            // Read before the action rows go in, because their inserts produce identities of their
            // own. Each action is then linked to this new identifier, not to the one from the
            // imported file.
            const int64_t ruleID = m_live.LastIdentity();
            for (const ActionRow& a : rule.Actions) {
                if (m_live.Execute(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], "
                                                  "MarkAsRead, ChangeImportanceTo, ForwardTo, AutoReply) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                                   {qlonglong(ruleID), a.Copy, a.TargetFolder, a.Delete, a.MarkAsRead,
                                    a.ChangeImportanceTo, a.ForwardTo, a.AutoReply}) != 1)
                    return fail(lastFailure(QStringLiteral("A rule action cannot be added")));
                ++m_result.ActionsImported;
            }
            // Adding the key here makes a rule that occurs twice in the imported file go in once;
            // the second copy counts as skipped.
            known.insert(key);
            ++m_result.RulesImported;
        }
        return true;
    }

    // Returns false so that run can record the reason and leave in one statement. liveGroup
    // ignores the value and returns 0 instead.
    bool fail(const QString& why)
    {
        m_result.Error = why;
        return false;
    }

private:
    // The live group of the imported group's name, created when there is none.
    int32_t liveGroup(const Group& group)
    {
        // Looks in the cache first, so rules sharing a group cost one query. Names differing only
        // in case share an entry: after "Work" is resolved, "work" gets the same identifier.
        const QString key = fold(group.Name);
        const auto known = m_groups.constFind(key);
        if (known != m_groups.cend())
            return *known;
        int32_t id = 0;
        Jet::RecordsetPtr rs =
            m_live.OpenRecordset(QStringLiteral("SELECT ID FROM Groups WHERE Name = ? ORDER BY ID"), {group.Name});
        if (!rs) {
            fail(lastFailure(QStringLiteral("The rule groups cannot be read")));
            return 0;
        }
        // With several groups of that name the lowest identifier is taken. An existing group keeps
        // its own description; the imported one is used only for a new group.
        if (!rs->Eof())
            id = number(rs->Value(0));
        rs->Close();
        if (id < 1) {
            if (m_live.Execute(QStringLiteral("INSERT INTO Groups (Name, Description) VALUES (?, ?)"),
                               {group.Name, group.Description}) != 1) {
                fail(lastFailure(QStringLiteral("A rule group cannot be added")));
                return 0;
            }
            id = int32_t(m_live.LastIdentity());
            ++m_result.GroupsCreated;
        }
        m_groups.insert(key, id);
        return id;
    }

    Jet::Connection& m_live;
    OstHelper::MergeResult& m_result;
    QHash<QString, int32_t> m_groups;  // folded name -> live identifier
};

}  // namespace

namespace OstHelper {

QString ProgId()
{
    return Com::OstrelProgId(QStringLiteral("OstHelper"));
}

// Never passes an error on to the caller: the outcome is in the result. The imported file is read
// completely before the live database is opened, so an unreadable import leaves the live one
// untouched.
MergeResult MergeRules(const QString& liveDatabase, const QString& importedDatabase)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on: they go into result.Error
    MergeResult result;

    const QFileInfo live(liveDatabase), imported(importedDatabase);
    if (!imported.isFile()) {
        result.Error = QStringLiteral("The imported rules file is missing: ") + importedDatabase;
        return result;
    }
    if (!live.isFile()) {
        result.Error = QStringLiteral("The rules database is missing: ") + liveDatabase;
        return result;
    }
    // Canonical paths resolve links and relative parts, so two spellings of one file are
    // recognised. The existence checks must come first: a missing file has an empty canonical
    // path, and two of those would compare equal.
    if (live.canonicalFilePath() == imported.canonicalFilePath()) {
        result.Error = QStringLiteral("The rules cannot be imported from the rules database itself.");
        return result;
    }

    QList<RuleRow> rules;
    QHash<int32_t, Group> groups;
    {
        // The source connection lives only in this block and is gone before the target is opened.
        // Just the copies in rules and groups are used afterwards.
        Jet::Connection source;
        if (!source.Open(importedDatabase)) {
            result.Error = lastFailure(QStringLiteral("The imported file is not a rules database"));
            return result;
        }
        QString why;
        if (!readRules(source, &rules, &why)) {
            result.Error = QStringLiteral("The imported file is not a rules database: ") + why;
            return result;
        }
        groups = readGroups(source);
    }

    Jet::Connection target;
    if (!target.Open(liveDatabase)) {
        result.Error = lastFailure(QStringLiteral("The rules database cannot be opened"));
        return result;
    }
    // One transaction covers groups, rules and actions, so a rule cannot remain without its
    // actions if a later insert fails.
    if (!target.BeginTrans()) {
        result.Error = lastFailure(QStringLiteral("The rules database cannot be changed"));
        return result;
    }
    Merge merge(target, result);
    if (!merge.run(rules, groups)) {
        target.RollbackTrans();
        // The counters were raised as rows went in; with those rows rolled back they must return
        // to 0. Error keeps the text set during the run.
        result.RulesImported = result.RulesSkipped = result.ActionsImported = result.GroupsCreated = 0;
        return result;
    }
    if (!target.CommitTrans()) {
        // The reason is taken before the rollback, which is itself a database call and could leave
        // a different failure.
        result.Error = lastFailure(QStringLiteral("The imported rules cannot be saved"));
        target.RollbackTrans();
        result.RulesImported = result.RulesSkipped = result.ActionsImported = result.GroupsCreated = 0;
        return result;
    }
    // Set only once the commit has gone through.
    result.Succeeded = true;
    return result;
}

// The factory makes a new clsOstHelper on each call and returns it as a QObject.
void RegisterClass()
{
    Com::RegisterClassFactory(ProgId(), [] { return static_cast<QObject*>(new clsOstHelper); },
                              QStringLiteral("Ostrel helper"));
}

}  // namespace OstHelper

// Returns the number of rules added, which is 0 when all of them were already present, so 0 is a
// success. A failure is raised as an error and gives -1.
int clsOstHelper::ImportRules(const QString& liveDatabase, const QString& importedDatabase, const QString& logFile)
{
    const OstHelper::MergeResult result = OstHelper::MergeRules(liveDatabase, importedDatabase);

    const QFileInfo logInfo(logFile);
    // Logging is optional and needs a name ending in lower-case "log": "import.log" is written to,
    // while "import.LOG" or an empty name writes nothing. The import itself has already run by
    // then and is not affected.
    if (!logFile.isEmpty() && logInfo.suffix() == QLatin1String("log")) {
        Err::Preserve keepError;
        clsLogFile log;
        log.setPath(logInfo.absolutePath());
        // Only the last extension is dropped, so "rules.2.log" gives "rules.2".
        log.setFileName(logInfo.completeBaseName());
        if (result.Succeeded)
            log.AddLog(QStringLiteral("OstHelper->ImportRules: %1 rules imported with %2 actions, %3 already present, "
                                      "%4 groups created")
                           .arg(result.RulesImported)
                           .arg(result.ActionsImported)
                           .arg(result.RulesSkipped)
                           .arg(result.GroupsCreated),
                       0);
        else
            log.AddLog(QStringLiteral("OstHelper->ImportRules: nothing imported: ") + result.Error, 0);
    }
    if (!result.Succeeded) {
        // Raised after the log entry is written, so a failed import is recorded there before the
        // caller learns of it.
        Err::Raise(Err::AutomationError, result.Error, QStringLiteral("OstHelper"));
        return -1;
    }
    return result.RulesImported;
}
