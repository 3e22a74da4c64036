// The tables of "Rules.mdb": one builder per table, each creating the table or completing an
// existing one with whatever columns, key and indexes it lacks.
#include "store/classRulesDatabase.h"

#include "core/ErrorTrap.h"
#include "platform/err/Err.h"

using Jet::DataType;

namespace {

enum class Kind { Plain, AutoId, Optional };

struct ColumnSpec
{
    const char* name;
    DataType type;
    int32_t size = 0;
    Kind kind = Kind::Plain;
    QVariant defaultValue = {};  // Optional columns: invalid means none, so the column is nullable
};

struct IndexSpec
{
    const char* name;
    QStringList columns;
};

struct TableSpec
{
    QString name;
    QString logLine;           // empty: nothing logged
    QList<ColumnSpec> columns;
    QString keyName;           // empty: no key
    QString keyColumn;
    QList<IndexSpec> indexes;  // lookups on the mail path that must stay fast on large tables
    QString failureSource;     // empty: failures passed over without a line
};

Jet::Column MakeColumn(const ColumnSpec& spec)
{
    Jet::Column c(QString::fromLatin1(spec.name), spec.type, spec.size);
    switch (spec.kind) {
    case Kind::AutoId:
        c.AutoIncrement = true;
        break;
    case Kind::Optional:
        // A column with a default keeps no attribute; one without is nullable.
        if (spec.defaultValue.isValid())
            c.Default = spec.defaultValue;
        else
            c.Nullable = true;
        break;
    case Kind::Plain:
        break;
    }
    return c;
}

void PassOver(const QString& failureSource)
{
    if (failureSource.isEmpty())
        Err::Clear();
    else
        LogPendingError(failureSource);
}

bool IndexExists(const Jet::Table& table, const QString& name)
{
    Err::Attempt read;  // indexes that cannot be read count as missing
    const QList<Jet::Index> indexes = table.Indexes();
    for (const Jet::Index& index : indexes)
        if (index.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Jet::Table Build(const TableSpec& spec, const Jet::Table* existing)
{
    Jet::Table table = existing ? *existing : Jet::Table();
    const Jet::Table* lookIn = existing ? &table : nullptr;
    Err::Attempt guard;  // starts clean, passes none of its failures on
    if (!spec.logLine.isEmpty())
        LogLine(spec.logLine, 0);
    if (!existing)
        table.SetName(spec.name);

    for (const ColumnSpec& column : spec.columns) {
        const QString name = QString::fromLatin1(column.name);
        if (lookIn && lookIn->ColumnExists(name))
            continue;  // kept as it is, whatever its type or size
        table.AppendColumn(MakeColumn(column));
        if (spec.failureSource.isEmpty())
            Err::Clear();
    }
    PassOver(spec.failureSource);

    if (!spec.keyName.isEmpty() && !(lookIn && lookIn->KeyExists(spec.keyName))) {
        table.AppendKey(spec.keyName, Jet::KeyType::Primary, spec.keyColumn);
        PassOver(spec.failureSource);
    }

    for (const IndexSpec& index : spec.indexes) {
        const QString name = QString::fromLatin1(index.name);
        if (lookIn && IndexExists(table, name))
            continue;
        Jet::Index ix;
        ix.Name = name;
        ix.Columns = index.columns;
        table.AppendIndex(ix);
        PassOver(spec.failureSource);
    }
    PassOver(spec.failureSource);
    return table;
}

const ColumnSpec kAutoId{"ID", DataType::Integer, 0, Kind::AutoId};

// Serves the analyser's look-ups of sender and recipient together: every pair of a sender value
// and a recipient value is one point in it.
const IndexSpec kRulesAddressIndex{"Rules_Addresses", {QStringLiteral("FromEmail"), QStringLiteral("ToEmail")}};

}  // namespace

bool classRulesDatabase::ColumnExists(const Jet::Table* table, const QString& name)
{
    Err::Preserve keep;
    return table && table->ColumnExists(name);
}

bool classRulesDatabase::KeyExists(const Jet::Table* table, const QString& name)
{
    Err::Preserve keep;
    return table && table->KeyExists(name);
}

Jet::Table classRulesDatabase::RulesTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("Rules"),
        QStringLiteral("RulesDatabase->RulesTable: Building Rules table"),
        {kAutoId,
         {"RuleName", DataType::Text, 255},
         {"Priority", DataType::Integer},
         {"FromEmail", DataType::Text, 255},
         {"ToEmail", DataType::Text, 255},
         {"SubjectContains", DataType::Text, 0},
         {"BodyContains", DataType::Text, 0},
         {"StopProcessing", DataType::Boolean},
         {"IncomingRule", DataType::Boolean},
         {"GroupID", DataType::Integer},
         {"ProcessAfter", DataType::Date, 0, Kind::Optional},
         {"Enabled", DataType::Boolean, 0, Kind::Optional, QVariant(true)}},
        QStringLiteral("PK_ID"),
        QStringLiteral("ID"),
        // The message analyser selects candidates by sender in priority order for every message,
        // and opening the file checks the priorities for duplicates.
        {{"Rules_FromEmail", {QStringLiteral("FromEmail")}},
         {"Rules_Priority", {QStringLiteral("Priority")}},
         kRulesAddressIndex},
        QStringLiteral("RulesDatabase->RulesTable")};
    return Build(spec, existing);
}

// Saving the spam filter's training updates and deletes its changed tokens one by one, by token.
QString classRulesDatabase::CorpusTokenIndex(const QString& tableName)
{
    return tableName + QStringLiteral("_Token");
}

void classRulesDatabase::AddMissingLookupIndexes()
{
    Err::Attempt guard;  // a file whose indexes cannot be read or made works as before, only slower
    auto add = [this](const QString& tableName, const QString& indexName, const QStringList& columns) {
        Err::Attempt step;  // one that cannot be made leaves the others to be tried
        std::optional<Jet::Table> table = m_catalog ? m_catalog->FindTable(tableName) : std::nullopt;
        if (!table || IndexExists(*table, indexName))
            return;
        Jet::Index ix;
        ix.Name = indexName;
        ix.Columns = columns;
        table->AppendIndex(ix);
    };
    add(QStringLiteral("Rules"), QString::fromLatin1(kRulesAddressIndex.name), kRulesAddressIndex.columns);
    for (const char* corpus : {"Good_Corpus", "Bad_Corpus", "Good_Headers", "Bad_Headers"})
        add(QString::fromLatin1(corpus), CorpusTokenIndex(QString::fromLatin1(corpus)), {QStringLiteral("Token")});
}

Jet::Table classRulesDatabase::RuleActionsTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("RuleActions"),
        QStringLiteral("RulesDatabase->ActionsTable: Building RuleActions table"),
        {kAutoId,
         {"RuleID", DataType::Integer},
         {"Copy", DataType::Boolean},
         {"TargetFolder", DataType::Text, 0},
         {"Delete", DataType::Boolean},
         {"MarkAsRead", DataType::Boolean},
         {"ChangeImportanceTo", DataType::Text, 1},
         {"ForwardTo", DataType::Text, 0},
         {"AutoReply", DataType::Text, 0}},
        QStringLiteral("PK_ID"),
        QStringLiteral("ID"),
        // The action queue reads the actions of the matched rules for every message.
        {{"RuleActions_RuleID", {QStringLiteral("RuleID")}}},
        {}};
    return Build(spec, existing);
}

Jet::Table classRulesDatabase::ActionsTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("Actions"),
        QStringLiteral("RulesDatabase->ActionsTable: Building Actions table"),
        {kAutoId,
         {"RuleID", DataType::Integer},
         {"Action", DataType::Integer},
         {"Target", DataType::Text, 0}},
        QStringLiteral("PK_ID"),
        QStringLiteral("ID"),
        {},
        {}};
    return Build(spec, existing);
}

Jet::Table classRulesDatabase::GroupsTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("Groups"),
        QStringLiteral("RulesDatabase->GroupsTable: Building Groups table"),
        {kAutoId, {"Name", DataType::Text, 0}, {"Description", DataType::Text, 0}},
        QStringLiteral("PK_ID"),
        QStringLiteral("ID"),
        {},
        {}};
    return Build(spec, existing);
}

Jet::Table classRulesDatabase::GroupMembersTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("Group Members"),
        QStringLiteral("RulesDatabase->GroupMembersTable: Building Group Members table"),
        {kAutoId,
         {"GroupID", DataType::Integer},
         {"RuleID", DataType::Integer},
         {"RuleActionID", DataType::Integer}},
        QStringLiteral("PK_ID"),
        QStringLiteral("ID"),
        {},
        {}};
    return Build(spec, existing);
}

Jet::Table classRulesDatabase::SpamSendersTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("Spam Senders"),
        QStringLiteral("RulesDatabase->SpamSendersTable: Building Spam Senders table"),
        {{"EmailAddress", DataType::Text, 255}},
        QStringLiteral("PK_Name"),
        QStringLiteral("EmailAddress"),
        {},
        {}};
    return Build(spec, existing);
}

Jet::Table classRulesDatabase::SpamHeadersTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("Spam Headers"),
        QStringLiteral("RulesDatabase->SpamHeadersTable: Building Spam Headers table"),
        {{"Header", DataType::Text, 0}, {"Criteria", DataType::Text, 0, Kind::Optional}},
        QStringLiteral("PK_Header"),
        QStringLiteral("Header"),
        {},
        {}};
    return Build(spec, existing);
}

Jet::Table classRulesDatabase::OptionsTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("Options"),
        QStringLiteral("RulesDatabase->OptionsTable: Building Options table"),
        {kAutoId,
         {"Section", DataType::Text, 255},
         {"Name", DataType::Text, 255},
         {"Value", DataType::Memo}},
        QStringLiteral("PK_ID"),
        QStringLiteral("ID"),
        // Options are read by section and name, some of them for every message.
        {{"Options_SectionName", {QStringLiteral("Section"), QStringLiteral("Name")}}},
        {}};
    return Build(spec, existing);
}

Jet::Table classRulesDatabase::CorpusTable(const QString& tableName, const Jet::Table* existing)
{
    const QByteArray indexName = CorpusTokenIndex(tableName).toLatin1();
    const TableSpec spec{
        tableName,
        QStringLiteral("RulesDatabase->CorpusTable: Building ") + tableName + QStringLiteral(" table"),
        {kAutoId, {"Token", DataType::Text, 255}, {"Count", DataType::Integer}},
        QStringLiteral("PK_ID"),
        QStringLiteral("ID"),
        {{indexName.constData(), {QStringLiteral("Token")}}},
        {}};
    return Build(spec, existing);
}

Jet::Table classRulesDatabase::VersionTable(const Jet::Table* existing)
{
    static const TableSpec spec{
        QStringLiteral("Version"),
        {},
        {{"ID", DataType::Integer}, {"Version", DataType::Double}, {"Last Update", DataType::Date}},
        {},
        {},
        {},
        {}};
    return Build(spec, existing);
}
