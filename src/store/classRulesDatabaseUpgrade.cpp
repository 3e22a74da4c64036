// Brings an older "Rules.mdb" up to the current schema. Every step adds only what is missing, so
// running the upgrade on a file that already has the current structure changes nothing.
#include "store/classRulesDatabase.h"

#include <QDateTime>
#include <QSet>
#include <QLocale>
#include <functional>
#include <optional>

#include "core/ErrorTrap.h"
#include "core/modWindowHelpers.h"
#include "platform/err/Err.h"
#include "platform/win/Clock.h"

namespace {

QString VersionText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The per-rule action columns of a version-1.0 Rules table.
const QStringList kOldActionColumns{QStringLiteral("TargetFolder"), QStringLiteral("Copy"),
                                    QStringLiteral("MarkAsRead")};

}  // namespace

void classRulesDatabase::UpgradeDatabase()
{
    if (!m_open)
        return;
    Err::Attempt guard;  // starts clean, passes none of its failures on

    const double oldVersion = GetDatabaseVersion();
    std::optional<double> storedVersion;
    {
        Err::Attempt read;  // a file without the Version row has no stored version
        Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT Version FROM Version WHERE ID=1"));
        if (rs && !rs->Eof() && !rs->Value(0).isNull())
            storedVersion = oldVersion;
        if (rs)
            rs->Close();
    }
    ShowSplashStatus(QStringLiteral("Upgrading database from v") + VersionText(oldVersion)
                                     + QStringLiteral(" to v") + VersionText(kSchemaVersion)
                                     + QStringLiteral("..."));
    LogLine(QStringLiteral("RulesDatabase->UpgradeDatabase: Upgrading from v") + VersionText(oldVersion)
            + QStringLiteral(" to v") + VersionText(kSchemaVersion),
        0);

    using Builder = std::function<Jet::Table(const Jet::Table*)>;
    auto corpus = [this](const QString& name) {
        return [this, name](const Jet::Table* t) { return CorpusTable(name, t); };
    };
    const QList<QPair<QString, Builder>> tables{
        {QStringLiteral("Rules"), [this](const Jet::Table* t) { return RulesTable(t); }},
        {QStringLiteral("RuleActions"), [this](const Jet::Table* t) { return RuleActionsTable(t); }},
        {QStringLiteral("Actions"), [this](const Jet::Table* t) { return ActionsTable(t); }},
        {QStringLiteral("Groups"), [this](const Jet::Table* t) { return GroupsTable(t); }},
        {QStringLiteral("Group Members"), [this](const Jet::Table* t) { return GroupMembersTable(t); }},
        {QStringLiteral("Options"), [this](const Jet::Table* t) { return OptionsTable(t); }},
        {QStringLiteral("Spam Headers"), [this](const Jet::Table* t) { return SpamHeadersTable(t); }},
        {QStringLiteral("Good_Corpus"), corpus(QStringLiteral("Good_Corpus"))},
        {QStringLiteral("Bad_Corpus"), corpus(QStringLiteral("Bad_Corpus"))},
        {QStringLiteral("Good_Headers"), corpus(QStringLiteral("Good_Headers"))},
        {QStringLiteral("Bad_Headers"), corpus(QStringLiteral("Bad_Headers"))},
        {QStringLiteral("Version"), [this](const Jet::Table* t) { return VersionTable(t); }},
    };

    // Whether this upgrade gave the Rules table its Priority and Enabled columns: only then do the
    // stored rules need a priority. Their enabled state follows the stored version: a file below
    // 1.87 has every rule enabled; a file without a stored version (its Version row lost) is
    // judged by its columns, and keeps its disabled rules when it has the Enabled column.
    bool priorityAdded = false;
    bool enabledAdded = false;
    // A table that could not be built or completed (a full disk refused it) leaves the file
    // unstamped, so that the next opening builds it.
    bool complete = true;
    for (const auto& [name, build] : tables) {
        Err::Attempt step;  // a table that cannot be completed is passed over
        std::optional<Jet::Table> existing = m_catalog->FindTable(name);
        step.Take();  // a missing table is built below
        if (existing) {
            if (name == QLatin1String("Rules")) {
                priorityAdded = !ColumnExists(&*existing, QStringLiteral("Priority"));
                enabledAdded = !ColumnExists(&*existing, QStringLiteral("Enabled"));
            }
            build(&*existing);
        } else {
            Jet::Table table = build(nullptr);
            m_catalog->AppendTable(table);
        }
        if (step.Failed()) {
            LogLine(QStringLiteral("RulesDatabase->UpgradeDatabase: the table ") + name + QStringLiteral(" could not be built: ")
                        + step.Current().description,
                    0);
            complete = false;
        }
    }

    bool converted = true;
    std::optional<Jet::Table> rules = m_catalog->FindTable(QStringLiteral("Rules"));
    guard.Take();  // a file without Rules has nothing to convert
    bool hasOldColumns = false;
    for (const QString& column : kOldActionColumns)
        hasOldColumns = hasOldColumns || (rules && ColumnExists(&*rules, column));
    if (hasOldColumns)
        converted = ConvertActionsToRuleActions();

    if (priorityAdded)
        RunCommand(QStringLiteral("UPDATE Rules SET Priority=ID;"));
    if (storedVersion ? *storedVersion < 1.87 : enabledAdded)
        RunCommand(QStringLiteral("UPDATE Rules SET Enabled=TRUE;"));

    // A file whose actions could not be converted is not stamped, so the next opening tries again
    // with its old columns still in place.
    if (converted && complete) {
        QDateTime now = Win::Now();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        const QVariantList values = {kSchemaVersion, now};
        if (RunCommand(QStringLiteral("UPDATE Version SET Version=?, [Last Update]=? WHERE ID=1;"), values) < 1)
            RunCommand(QStringLiteral("INSERT INTO Version (ID, Version, [Last Update]) VALUES (1, ?, ?);"), values);
    }
    ShowSplashStatus(QStringLiteral("Database upgrade complete."));
}

bool classRulesDatabase::ConvertActionsToRuleActions()
{
    const QString source = QStringLiteral("RulesDatabase->ConvertActionsToRuleActions");
    Err::Attempt guard;  // starts clean, passes none of its failures on
    if (!m_connection->BeginTrans()) {
        LogPendingError(source);
        return false;
    }

    bool ok = true;
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT * FROM Rules"));
    if (!rs) {
        ok = false;
    } else {
        // The rules that already own action rows were converted before and are left alone.
        QSet<int32_t> done;
        if (Jet::RecordsetPtr had = GetRS(QStringLiteral("SELECT DISTINCT RuleID FROM RuleActions"))) {
            for (; !had->Eof(); had->MoveNext())
                done.insert(had->Value(0).toInt());
            had->Close();
        }
        auto text = [&](const char* column) {
            const QString name = QString::fromLatin1(column);
            return rs->HasField(name) ? rs->Value(name).toString() : QString();
        };
        auto flag = [&](const char* column) {
            const QString name = QString::fromLatin1(column);
            return rs->HasField(name) && rs->Value(name).toBool();
        };
        for (; ok && !rs->Eof(); rs->MoveNext()) {
            const int32_t id = rs->Value(QStringLiteral("ID")).toInt();
            if (done.contains(id))
                continue;
            ok = RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], "
                                           "MarkAsRead, ChangeImportanceTo) VALUES (?, ?, ?, FALSE, ?, '');"),
                            {id, flag("Copy"), text("TargetFolder"), flag("MarkAsRead")})
                 == 1;
        }
        rs->Close();
        rs.reset();
    }

    std::optional<Jet::Table> rules = ok ? m_catalog->FindTable(QStringLiteral("Rules")) : std::nullopt;
    ok = ok && rules.has_value();
    for (const QString& column : kOldActionColumns) {
        if (ok && ColumnExists(&*rules, column))
            ok = rules->DeleteColumn(column);
    }

    if (ok && m_connection->CommitTrans())
        return true;
    if (!Err::Failed())
        Err::Raise(Jet::ErrUnspecified, QStringLiteral("The rule actions could not be converted."));
    LogPendingError(source);
    m_connection->RollbackTrans();
    return false;
}

void classRulesDatabase::ValidateRulePriorities()
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    ShowSplashStatus(QStringLiteral("Validating rule priorities..."));
    Jet::RecordsetPtr dups = GetRS(QStringLiteral(
        "SELECT Priority, COUNT(Priority) AS Dups FROM Rules GROUP BY Priority HAVING (COUNT(Priority)>1);"));
    if (!dups)
        return;
    const bool shared = dups->RecordCount() > 0;
    dups->Close();
    if (!shared)
        return;

    ShowSplashStatus(QStringLiteral("Updating rule priorities..."));
    LogLine(QStringLiteral("RulesDatabase->ValidateRulePriorities: Updating rule priorities"), 0);

    // One transaction: all priorities are renumbered or none.
    bool inTransaction = false;
    {
        Err::Attempt begin;  // without a transaction the rows are renumbered one by one
        inTransaction = m_connection->BeginTrans();
    }
    bool ok = true;
    if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT Priority FROM Rules ORDER BY Priority"))) {
        int32_t next = 1;
        for (; ok && !rs->Eof(); ok = rs->MoveNext())
            ok = rs->SetValue(QStringLiteral("Priority"), next++);
        if (ok && rs->GetEditMode() != Jet::Recordset::EditMode::None)
            ok = rs->Update();
        rs->Close();
    }
    if (inTransaction) {
        if (ok && !Err::Failed())
            ok = m_connection->CommitTrans();
        if (!ok || Err::Failed()) {
            Err::Preserve keep;  // the renumbering's failure is the one logged below
            m_connection->RollbackTrans();
        }
    }
    LogPendingError(QStringLiteral("RulesDatabase->ValidateRulePriorities"));
}
