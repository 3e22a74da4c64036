#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/modRuleRecords.h"
#include "platform/err/Err.h"
#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"

class QObject;

// The rules database "Rules.mdb": the one road by which the system reads and writes its database
// file. It opens (creating, upgrading and checking the rule priorities as needed), closes with
// compaction, and offers the SQL gateway GetRS / RunCommand, which reopen a closed file by
// themselves. Rule storage, groups and the options store sit on that gateway.
//
// Values from outside (addresses, subjects, names, paths) reach SQL only as bound values of the
// gateway's ? placeholders, never as part of the statement's text.
class classRulesDatabase
{
public:
    // The schema version this system writes.
    static constexpr double kSchemaVersion = 1.9;

    classRulesDatabase();
    ~classRulesDatabase();  // closes (and so compacts) a file still open
    classRulesDatabase(const classRulesDatabase&) = delete;
    classRulesDatabase& operator=(const classRulesDatabase&) = delete;

    // --- File life and SQL gateway ---
    Jet::Connection* Connection() const { return m_connection.get(); }
    QString ConnectionString() const { return m_connectionString; }
    QString DatabaseFile() const { return m_databaseFile; }

    // True when the file is now open. False when that same file was already open (it stays open),
    // when the file is missing and blnCreate is false, or when opening failed.
    bool OpenDatabase(const QString& strDatabase, bool blnCreate = false);
    // Why the last OpenDatabase that failed could not open its file; empty after one that opened.
    QString OpenError() const { return m_openError; }
    // Closes the connection if it is open, compacting the file.
    void CloseDatabase();
    // Creates the file named by the connection text with its first two tables (OpenDatabase only).
    void CreateDatabase();
    // Closes (with compaction) when open, then opens the same file again.
    void ReopenDatabase();
    // Compacts the file (CloseDatabase only, after the connection is closed).
    void CompactDatabase();

    // The rows of a query, or null when it fails (logged at level 4 only). The caller closes it.
    // Values, when given, fill the statement's ? placeholders in order; they are bound, never
    // placed in the text, and a logged statement shows them written out as literals.
    Jet::RecordsetPtr GetRS(const QString& strSQL, const QVariantList& values = {});
    // Runs a statement; the rows affected, 0 on failure (logged as an error line). Values as GetRS.
    int32_t RunCommand(const QString& strSQL, const QVariantList& values = {});

    bool IsOpen() const { return m_open; }
    // The schema version stored in the file, 1.0 when none can be read.
    double GetDatabaseVersion();
    static QString SQLBoolean(bool b) { return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

    // --- Rule storage ---
    bool AddUpdateRule(RULE& theRule);
    // Stores a list of new rules (ID -1) as AddUpdateRule stores each in turn, in one transaction:
    // a rule equal to one stored before or given earlier in the list gets its actions added to
    // that one. Each rule is stored whole or not at all: one that fails is rolled back alone,
    // logged, and its index put in failed; the others are kept. progress is told (done, total)
    // now and then. False when the transaction could not be committed: nothing is then stored.
    bool AddNewRules(QList<RULE>& rules, QList<int>* failed = nullptr,
                     const std::function<void(int done, int total)>& progress = {});
    // The number of rules stored; -1 when it cannot be read.
    int32_t RuleCount();
    bool DeleteRule(int32_t RuleID);
    // The merged actions of one rule, or of a list of rules up to the first in priority order
    // that stops processing. The variant holds one identifier or a list of them.
    RULEACTIONS GetRuleActions(const QVariant& RuleID);
    RULEACTIONS GetRuleActions(int32_t RuleID);
    RULEACTIONS GetRuleActions(const QList<int32_t>& RuleIDs);
    RULE GetRule(int32_t RuleID);
    // The rule of the record set's current row (a row of Rules, or of Rules joined with
    // RuleActions). Does not move the record set.
    RULE ReadRuleFromCurrentRecord(Jet::Recordset* rs);
    RULE ReadRuleFromCurrentRecord(const Jet::RecordsetPtr& rs) { return ReadRuleFromCurrentRecord(rs.get()); }
    QString RuleSingleLineDescription(const RULE& theRule) const;
    // The identity given to the last row inserted through the connection; -1 when unreadable.
    int32_t GetLastID();

    // --- Groups ---
    int32_t GetGroupID(const QString& GroupName, const QString& GroupDescription = {},
                       bool CreateGroup = false);
    // Fills a list widget (QComboBox or QListWidget) with "No group" and every group name; each
    // entry keeps its group's identifier (0 for "No group") as its data (Qt::UserRole).
    void PopulateRuleGroupCombo(QObject* TargetCombo);
    // Asks for a new group, stores it, and adds it to the list (selected, with its identifier)
    // when one is given.
    void CreateNewGroup(QObject* UpdateCombobox = nullptr);

    // --- Options store ---
    void SaveOption(const QString& sSection, const QString& sName, const QString& sValue);
    void SaveOptionBoolean(const QString& sSection, const QString& sName, bool bValue);
    bool ReadBooleanOption(const QString& sSection, const QString& sName, bool bDefault = false);
    int32_t ReadCheckboxValue(const QString& sSection, const QString& sName, int32_t lDefault = 0);
    QString ReadOption(const QString& sSection, const QString& sName, const QString& sDefault = {});
    // Runs the options' writes as one transaction: all of them are kept, or, when one of them or
    // the commit fails, none (the cached options are then read afresh). False, with the current
    // error naming the first failure, when nothing was kept.
    bool SaveOptionsTogether(const std::function<void()>& writes);

private:
    // Table builders: given no table they return a new detached one; given a table of the open
    // file they complete it in place (adding only what is missing) and return it.
    Jet::Table RulesTable(const Jet::Table* existing = nullptr);
    Jet::Table RuleActionsTable(const Jet::Table* existing = nullptr);
    Jet::Table ActionsTable(const Jet::Table* existing = nullptr);
    Jet::Table GroupsTable(const Jet::Table* existing = nullptr);
    Jet::Table GroupMembersTable(const Jet::Table* existing = nullptr);
    Jet::Table SpamSendersTable(const Jet::Table* existing = nullptr);
    Jet::Table SpamHeadersTable(const Jet::Table* existing = nullptr);
    Jet::Table OptionsTable(const Jet::Table* existing = nullptr);
    Jet::Table CorpusTable(const QString& tableName, const Jet::Table* existing = nullptr);
    static QString CorpusTokenIndex(const QString& tableName);
    Jet::Table VersionTable(const Jet::Table* existing = nullptr);
    static bool ColumnExists(const Jet::Table* table, const QString& name);
    static bool KeyExists(const Jet::Table* table, const QString& name);

    void UpgradeDatabase();
    // Gives a file of the current version the look-up indexes added since it was made.
    void AddMissingLookupIndexes();
    // Moves the per-rule actions of a version-1.0 Rules table into RuleActions and drops the old
    // columns, all in one transaction. False when anything failed (nothing is then changed).
    bool ConvertActionsToRuleActions();
    void ValidateRulePriorities();

    void RecoverInterruptedCompaction(const QString& path);
    void ForgetGroupIfTouched(const QString& sql);
    bool WriteOption(const QString& sSection, const QString& sName, const QString& sValue);
    RULEACTIONS ReadActionsOfRules(const QList<int32_t>& ids);

    std::unique_ptr<Jet::Connection> m_connection;
    QString m_reopenText;  // the connection text the connection object was last opened with
    std::unique_ptr<Jet::Catalog> m_catalog;
    QString m_connectionString;
    QString m_databaseFile;
    bool m_open = false;
    QString m_openError;

    // Boolean options read so far, by (section, name) folded for case as the table compares them.
    QHash<QPair<QString, QString>, bool> m_optionCache;
    // The first option write that failed while SaveOptionsTogether runs; none outside.
    std::optional<Err::Record> m_firstFailedWrite;
    bool m_savingTogether = false;

    // The last group name resolved to an identifier, and that identifier.
    QString m_lastGroupName;
    int32_t m_lastGroupID = 0;
};
