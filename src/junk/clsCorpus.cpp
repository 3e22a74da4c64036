#include "junk/clsCorpus.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>

#include "core/ErrorTrap.h"
#include "junk/TokenScanner.h"
#include "platform/err/Err.h"
#include "platform/jet/Command.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "platform/mail/AnsiText.h"
#include "store/classRulesDatabase.h"

const QString clsCorpus::kTokenPattern = QStringLiteral("([a-zA-Z\\[<][a-zA-Z0-9-'\\$\u00A3\\]]+>*)");
const QString clsCorpus::kVersionRow = QStringLiteral("Corpus_Version");

namespace {

// Inserting at least this many rows, and no fewer than the table keeps, builds its index afresh.
constexpr qsizetype kIndexRebuildRows = 1000;

const QString kLoadSource = QStringLiteral("Corpus->LoadCorpusDB");

QRegularExpression CompileTokenizer(const QString& pattern)
{
    QRegularExpression re(pattern);
    re.optimize();
    return re;
}

// A table name as it stands in a statement. Names come from the filter, but the member is public,
// so a name that could leave its brackets is refused.
bool BracketedTable(const QString& table, QString& out)
{
    if (table.isEmpty() || table.contains(QLatin1Char(']')) || table.contains(QLatin1Char('['))) {
        Err::Raise(Err::InvalidProcedureCall, QStringLiteral("Invalid corpus table name: ") + table);
        return false;
    }
    out = QLatin1Char('[') + table + QLatin1Char(']');
    return true;
}

// A stored count as a 32-bit count: Null, non-numbers and negatives are unusable; counts past the
// 32-bit range stop at its maximum.
bool UsableCount(const QVariant& value, int32_t& count)
{
    if (value.isNull())
        return false;
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (!ok || n < 0)
        return false;
    count = n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
    return true;
}

}  // namespace

clsCorpus::clsCorpus(classRulesDatabase* rulesDatabase, QObject* parent)
    : QObject(parent), m_db(rulesDatabase), m_tokenPattern(kTokenPattern), m_tokenizer(CompileTokenizer(kTokenPattern))
{
}

bool clsCorpus::IsStopWord(QStringView token)
{
    // The characters packed into one number, compared with the stop words' numbers at once.
    constexpr auto pack = [](std::u16string_view word) {
        uint64_t n = 0;
        for (const char16_t c : word)
            n = n << 16 | c;
        return n;
    };
    if (token.size() < 2 || token.size() > 4)
        return false;
    const uint64_t n = pack(std::u16string_view(token.utf16(), static_cast<size_t>(token.size())));
    switch (token.size()) {
    case 2: return n == pack(u"to") || n == pack(u"in") || n == pack(u"as") || n == pack(u"of");
    case 3:
        return n == pack(u"and") || n == pack(u"the") || n == pack(u"for") || n == pack(u"are") || n == pack(u"but");
    default: return n == pack(u"with");
    }
}

bool clsCorpus::AddToken(QString& strToken)
{
    strToken = strToken.trimmed();
    return CountToken(strToken);
}

bool clsCorpus::CountToken(QStringView token)
{
    if (IsStopWord(token) || token.size() > kMaxTokenLength || token.isEmpty())
        return false;
    m_dictionary.increment(token);
    return true;
}

int32_t clsCorpus::ProcessData(const QString& strData)
{
    // Neither CR nor LF can be part of a token, so scanning the whole text gives the same tokens,
    // in the same order, as scanning it line by line. Tokens hold no blanks, so none is trimmed.
    int32_t counted = 0;
    TokenScanner scanner(strData);
    QStringView token;
    while (scanner.next(token)) {
        if (CountToken(token) && counted < std::numeric_limits<int32_t>::max())
            ++counted;
    }
    return counted;
}

void clsCorpus::ProcessFile(const QString& strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Err::Raise(Err::FileNotFound, QStringLiteral("File not found: ") + strFile);
        return;
    }
    while (!file.atEnd())
        ProcessData(Win::FromWindows1252(file.readLine()));
}

void clsCorpus::ClearDictionary()
{
    m_dictionary.clear();
    if (m_version == std::numeric_limits<int32_t>::max()) {
        Err::Raise(Err::Overflow);
        return;
    }
    ++m_version;
}

void clsCorpus::LoadCorpusDB(const QString& strFile, const QString& sCorpus)
{
    Err::Attempt attempt;
    m_dictionary.clear();
    m_legacyFile = strFile;
    m_table = sCorpus;
    m_loaded = false;
    LogLine(QStringLiteral("Corpus->LoadCorpus: ") + sCorpus, 4);

    // The dictionary is filled with its change record off: what was read is what the table holds.
    bool imported = false;
    if (!strFile.isEmpty() && QFileInfo::exists(strFile)) {
        imported = ImportLegacyFile(strFile);
        LogPendingError(kLoadSource);
    }
    if (imported) {
        m_loaded = true;
    } else {
        m_dictionary.clear();
        m_loaded = ReadTable();
    }
    LogPendingError(kLoadSource);

    const bool rewrite = m_dictionary.needsRewrite();
    m_version = 1;
    if (m_dictionary.contains(kVersionRow)) {
        m_version = m_dictionary.count(kVersionRow);
        if (m_version < 1)
            m_version = 1;
        m_dictionary.remove(kVersionRow);
    }
    m_savedVersion = m_version;
    if (!m_loaded)
        m_dictionary.clear();
    // An imported corpus replaces the table's rows, and so does a table with rows to drop.
    m_dictionary.markWritten();
    if (rewrite)
        m_dictionary.requireRewrite();
}

bool clsCorpus::ImportLegacyFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Err::Raise(Err::PermissionDenied, QStringLiteral("The legacy corpus file cannot be read: ") + path);
        return false;  // kept for another try; the table is read instead
    }
    static const QString separator = QStringLiteral(" , ");
    int skipped = 0;
    while (!file.atEnd()) {
        QString line = Win::FromWindows1252(file.readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype at = line.indexOf(separator);
        int32_t count = 0;
        const QString token = at < 0 ? QString() : line.left(at).trimmed();
        if (at < 0 || token.isEmpty() || token.size() > kMaxTokenLength
            || !UsableCount(line.mid(at + separator.size()).trimmed(), count)) {
            if (!line.trimmed().isEmpty())
                ++skipped;
            continue;
        }
        if (!IsStopWord(token))
            m_dictionary.add(token, count);
    }
    file.close();
    if (skipped > 0)
        LogLine(QStringLiteral("Corpus->LoadCorpusDB: %1 unreadable lines of %2 skipped").arg(skipped).arg(path), 4);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    if (!QFile::remove(path))
        Err::Raise(Err::PermissionDenied, QStringLiteral("The legacy corpus file cannot be deleted: ") + path);
    return true;
}

bool clsCorpus::ReadTable()
{
    QString table;
    if (!m_db || !BracketedTable(m_table, table)) {
        if (!m_db)
            Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("No rules database"));
        return false;
    }
    Jet::RecordsetPtr rs = m_db->GetRS(QStringLiteral("SELECT [Token], [Count], [ID] FROM ") + table + QLatin1Char(';'));
    if (!rs) {
        if (!Err::Failed())
            Err::Raise(Err::PathFileAccessError, QStringLiteral("The table ") + m_table + QStringLiteral(" cannot be read"));
        return false;
    }
    m_dictionary.requireRewrite();  // no change record while reading
    int skipped = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        const QVariant tokenValue = rs->Value(0);
        const QString token = tokenValue.toString();
        int32_t count = 0;
        if (tokenValue.isNull() || token.isEmpty() || token.size() > kMaxTokenLength
            || !UsableCount(rs->Value(1), count) || IsStopWord(token)
            || !m_dictionary.add(token, count, rs->Value(2).toLongLong()))
            ++skipped;
    }
    rs->Close();
    m_dictionary.markWritten();
    if (skipped > 0) {
        // Stop words, duplicates and unusable rows go when the table is next written.
        LogLine(QStringLiteral("Corpus->LoadCorpusDB: %1 rows of %2 skipped").arg(skipped).arg(m_table), 4);
        m_dictionary.requireRewrite();
    }
    return true;
}

Jet::Connection* clsCorpus::OpenConnection() const
{
    Jet::Connection* connection = m_db ? m_db->Connection() : nullptr;
    if (!connection || !connection->IsOpen()) {
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("The rules database is not open"));
        return nullptr;
    }
    return connection;
}

void clsCorpus::SaveCorpusDB()
{
    if (m_table.isEmpty() || !m_loaded)
        return;
    Err::Attempt attempt;
    Jet::Connection* connection = OpenConnection();
    if (!connection || !connection->BeginTrans()) {
        LogPendingError(QStringLiteral("Corpus->SaveCorpusDB"));
        return;
    }
    m_dictionary.requireRewrite();
    if (WriteChanges(*connection) && connection->CommitTrans()) {
        MarkSaved();
        return;
    }
    const Err::Record failure = attempt.Take();
    connection->RollbackTrans();
    Err::Raise(failure);
    LogPendingError(QStringLiteral("Corpus->SaveCorpusDB"));
}

bool clsCorpus::WriteChanges(Jet::Connection& connection, const QList<ReservedRow>& reserved)
{
    m_writtenRows.clear();
    QString table;
    if (!m_loaded || !BracketedTable(m_table, table))
        return m_loaded ? false : true;  // a corpus that was never read is left alone
    // Whoever saves (this corpus alone or the filter's save of all four) says so in the log.
    LogLine(QStringLiteral("Corpus->SaveCorpusDB: saving ") + m_table, 0);

    // Each statement is prepared when first needed and run for every row that needs it.
    std::optional<Jet::Command> updateCommand;
    std::optional<Jet::Command> updateRowCommand;
    std::optional<Jet::Command> removeCommand;
    auto command = [&](std::optional<Jet::Command>& slot, const QString& sql) -> Jet::Command* {
        if (!slot)
            slot.emplace(connection, sql);
        return slot->IsPrepared() ? &*slot : nullptr;
    };
    Jet::RowInserter inserter(connection, table, {QStringLiteral("[Token]"), QStringLiteral("[Count]")});
    auto upsert = [&](const QString& token, int32_t count) {
        Jet::Command* c = command(updateCommand, QStringLiteral("UPDATE ") + table
                                                     + QStringLiteral(" SET [Count] = ? WHERE [Token] = ?"));
        const int32_t rows = c && c->Bind(0, count) && c->Bind(1, token) ? c->Execute() : -1;
        if (rows < 0)
            return false;
        return rows > 0 || inserter.Add(token, count);
    };
    // A token whose row is known is updated through the row's key; the token is compared as well,
    // so that a row that is not the token's is never touched. 0 when it was not there, -1 on failure.
    auto updateRow = [&](const TokenDictionary::Entry& entry, int32_t count) {
        Jet::Command* c = command(updateRowCommand, QStringLiteral("UPDATE ") + table
                                                        + QStringLiteral(" SET [Count] = ? WHERE [ID] = ? AND [Token] = ?"));
        return c && c->Bind(0, count) && c->Bind(1, qlonglong(entry.row)) && c->Bind(2, entry.token)
                   ? c->Execute()
                   : -1;
    };
    auto remove = [&](const QString& folded) {
        Jet::Command* c = command(removeCommand, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE [Token] = ?"));
        return c && c->Bind(0, folded) && c->Execute() >= 0;
    };

    const std::vector<TokenDictionary::Entry>& entries = m_dictionary.entries();
    // Inserts the rows of entries, in dictionary order and before any other row, and notes their
    // keys for MarkSaved. Rows in great number go in with the table's Token index taken away and
    // built again after them (tokens come in no order, and an index kept up row by row in random
    // order costs several times as much).
    auto insertEntries = [&](const std::vector<qsizetype>& positions, qsizetype rowsKept) {
        std::optional<Jet::IndexRebuild> indexes;
        if (static_cast<qsizetype>(positions.size()) >= std::max(kIndexRebuildRows, rowsKept)) {
            indexes.emplace(connection, m_table);
            if (!indexes->IsSuspended())
                return false;
        }
        for (const qsizetype position : positions) {
            if (!inserter.Add(entries[static_cast<size_t>(position)].token, m_dictionary.countAt(position)))
                return false;
        }
        if (!inserter.Flush() || (indexes && !indexes->Finish()))
            return false;
        const std::vector<int64_t>& ids = inserter.Identities();
        if (ids.size() == positions.size())
            for (size_t i = 0; i < positions.size(); ++i)
                m_writtenRows.emplace_back(positions[i], ids[i]);
        return true;
    };

    QList<ReservedRow> rows = reserved;
    rows.append({kVersionRow, m_version});
    if (m_dictionary.needsRewrite()) {
        if (connection.Execute(QStringLiteral("DELETE FROM ") + table + QLatin1Char(';')) < 0)
            return false;
        std::vector<qsizetype> all(entries.size());
        std::iota(all.begin(), all.end(), qsizetype(0));
        if (!insertEntries(all, 0))
            return false;
        for (const ReservedRow& row : rows)
            if (!m_dictionary.contains(row.first) && !inserter.Add(row.first, row.second))
                return false;
        return inserter.Flush();
    }
    std::vector<qsizetype> added;
    for (const qsizetype position : m_dictionary.changedPositions()) {
        if (position < 0)
            continue;  // the removed keys follow
        const TokenDictionary::Entry& entry = entries[static_cast<size_t>(position)];
        if (entry.row > 0) {
            const int32_t updated = updateRow(entry, m_dictionary.countAt(position));
            if (updated < 0)
                return false;
            if (updated > 0)
                continue;
        }
        added.push_back(position);
    }
    if (!insertEntries(added, static_cast<qsizetype>(entries.size() - added.size())))
        return false;
    for (const QString& folded : m_dictionary.removedKeys())
        if (!remove(folded))
            return false;
    for (const ReservedRow& row : rows)
        if (!upsert(row.first, row.second))
            return false;
    return inserter.Flush();
}

void clsCorpus::MarkSaved()
{
    for (const auto& [position, row] : m_writtenRows)
        m_dictionary.setRow(position, row);
    m_writtenRows.clear();
    m_dictionary.markWritten();
    m_savedVersion = m_version;
}

void clsCorpus::SaveAsCorpusDB(const QString& strFile)
{
    QSaveFile file(strFile);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        Err::Raise(Err::PathFileAccessError, QStringLiteral("Cannot write ") + strFile);
        LogPendingError(QStringLiteral("Corpus->SaveAsCorpusDB"));
        return;
    }
    QByteArray out;
    out.reserve(static_cast<qsizetype>(m_dictionary.size()) * 16 + 64);
    out += "Token, Count\r\n";
    const std::vector<TokenDictionary::Entry>& entries = m_dictionary.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        out += Win::ToWindows1252(entries[i].token);
        out += ", ";
        out += QByteArray::number(m_dictionary.countAt(static_cast<qsizetype>(i)));
        out += "\r\n";
    }
    out += kVersionRow.toLatin1() + ", " + QByteArray::number(m_version) + "\r\n";
    if (file.write(out) != out.size() || !file.commit()) {
        Err::Raise(Err::DeviceIOError, QStringLiteral("Cannot write ") + strFile);
        LogPendingError(QStringLiteral("Corpus->SaveAsCorpusDB"));
    }
}
