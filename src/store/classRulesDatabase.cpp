#include "store/classRulesDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ErrorTrap.h"
#include "platform/err/DurableFile.h"
#include "platform/err/Err.h"

namespace {

const QString kProvider = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;");

// The sibling file a compaction writes before it takes the database file's place.
QString CompactionCopy(const QString& databaseFile)
{
    return databaseFile + QLatin1Char('2');
}

// A finished compacted copy of a file with more than one name (a hard link), which is written
// back into the file itself: while it exists, the file may be half rewritten.
QString CompactionWriteBack(const QString& databaseFile)
{
    return databaseFile + QStringLiteral("2.done");
}

// The file a path leads to: a symbolic link is followed, so that a compaction replaces the file
// the link names, not the link.
QString LinkedFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// A file that other names share (hard links) keeps its identity: it is rewritten, not replaced.
bool HasOtherNames(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_nlink > 1;
}

// Writes the bytes of `from` over the file `to` in place, and flushes it to the disk.
bool RewriteInPlace(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY);
    if (fd < 0)
        return false;
    bool ok = true;
    off_t written = 0;
    while (ok) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty()) {
            ok = source.error() == QFileDevice::NoError;
            break;
        }
        for (qsizetype done = 0; ok && done < chunk.size();) {
            const ssize_t n = ::pwrite(fd, chunk.constData() + done, size_t(chunk.size() - done), written);
            ok = n > 0;
            if (ok) {
                done += n;
                written += n;
            }
        }
    }
    ok = ok && ::ftruncate(fd, written) == 0 && Err::SyncFile(fd, to) == 0;
    ::close(fd);
    return ok;
}


}  // namespace

classRulesDatabase::classRulesDatabase() = default;

classRulesDatabase::~classRulesDatabase()
{
    if (m_open)
        CloseDatabase();
}

bool classRulesDatabase::OpenDatabase(const QString& strDatabase, bool blnCreate)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    m_optionCache.clear();
    // The remembered group answer belongs to the file it was read from.
    m_lastGroupName.clear();
    m_lastGroupID = 0;

    if (m_open) {
        if (strDatabase == m_databaseFile)
            return false;
        CloseDatabase();
    }

    LogLine(QStringLiteral("RulesDatabase->OpenDatabase: ") + strDatabase, 4);
    m_openError.clear();
    m_connectionString = kProvider + QStringLiteral("Data Source=") + strDatabase + QLatin1Char(';');
    m_databaseFile = strDatabase;

    RecoverInterruptedCompaction(strDatabase);

    // A file that cannot be looked at is not missing: opening it says why it cannot be had.
    if (!QFileInfo::exists(strDatabase) && Jet::Connection::FileIsMissing(strDatabase)) {
        LogLine(strDatabase + QStringLiteral(" not found"), 0);
        if (!blnCreate) {
            m_openError = QStringLiteral("The file does not exist.");
            return false;
        }
        CreateDatabase();
    }

    auto failed = [this]() {
        m_openError = Err::Description();
        LogPendingError(QStringLiteral("OpenDatabase"));
        m_open = false;
        return false;
    };

    m_connection = std::make_unique<Jet::Connection>();
    m_reopenText = m_connectionString;
    if (!m_connection->Open(m_connectionString)) {
        if (!Err::Failed())
            Err::Raise(Jet::ErrUnspecified, QStringLiteral("The database could not be opened."));
        return failed();
    }
    m_catalog = std::make_unique<Jet::Catalog>();
    if (!m_catalog->SetActiveConnection(*m_connection)) {
        if (!Err::Failed())
            Err::Raise(Jet::ErrUnspecified, QStringLiteral("The catalog could not be bound."));
        m_connection->Close();
        return failed();
    }
    // Another program's database given as the rules database (tables, none of them the rules' or
    // their actions'): adding our tables to it would change a file that is not ours, and it holds
    // no rules to run. It is left as it is.
    const QStringList tables = m_catalog->TableNames();
    if (!tables.isEmpty() && !m_catalog->TableExists(QStringLiteral("Rules"))
        && !m_catalog->TableExists(QStringLiteral("RuleActions"))) {
        const QString named = tables.mid(0, 5).join(QStringLiteral(", ")) + (tables.size() > 5 ? QStringLiteral(", ...") : QString());
        Err::Raise(Jet::ErrUnspecified,
                   QStringLiteral("The file holds tables of another program (%1) and no rules; it was not changed.").arg(named));
        m_catalog->Close();
        m_connection->Close();
        return failed();
    }
    m_open = true;

    if (GetDatabaseVersion() < kSchemaVersion)
        UpgradeDatabase();
    AddMissingLookupIndexes();
    ValidateRulePriorities();
    return true;
}

void classRulesDatabase::RecoverInterruptedCompaction(const QString& linkPath)
{
    const QString path = LinkedFile(linkPath);
    const QString writeBack = CompactionWriteBack(path);
    if (QFileInfo::exists(writeBack)) {
        // A compacted copy was being written back into a linked file: the copy is whole, the file
        // may not be, so the write is made again.
        Err::Preserve keep;
        if (QFileInfo::exists(path) && RewriteInPlace(writeBack, path)) {
            QFile::remove(writeBack);
            LogLine(QStringLiteral("RulesDatabase->OpenDatabase: rewrote ") + path + QStringLiteral(" from ") + writeBack, 0);
        }
    }
    const QString copy = CompactionCopy(path);
    if (!QFileInfo::exists(copy))
        return;
    Err::Preserve keep;
    if (QFileInfo::exists(path)) {
        // The database file is in place, so the copy is the unfinished output of a compaction
        // that never reached its rename: it holds nothing the file does not.
        QFile::remove(copy);
        return;
    }
    // The file is missing and the copy is all that is left: take it when it is a sound database.
    bool sound = false;
    {
        Jet::Connection probe;
        sound = probe.Open(copy);
        probe.Close();
    }
    if (sound && std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0) {
        Err::SyncFolder(QFileInfo(path).absolutePath());
        LogLine(QStringLiteral("RulesDatabase->OpenDatabase: recovered ") + path + QStringLiteral(" from ") + copy, 0);
    }
}

void classRulesDatabase::CreateDatabase()
{
    if (m_open)
        return;
    Err::Attempt guard;  // starts clean, passes none of its failures on
    LogLine(QStringLiteral("RulesDatabase->CreateDatabase: Creating new database"), 0);

    // The file is made under a name of its own and takes its name once it holds the two tables
    // its making gives it: a making cut short (a kill, a power cut, a full disk) leaves no file in
    // its place, and the next opening makes it again.
    const QString target = LinkedFile(m_databaseFile);
    const QString making = target + QStringLiteral(".new");
    for (const QString& left : {making, making + QStringLiteral("-journal")})
        QFile::remove(left);
    m_catalog = std::make_unique<Jet::Catalog>();
    bool made = false;
    if (m_catalog->Create(kProvider + QStringLiteral("Data Source=") + making + QLatin1Char(';'))) {
        Jet::Table rules = RulesTable();
        m_catalog->AppendTable(rules);
        Jet::Table senders = SpamSendersTable();
        m_catalog->AppendTable(senders);
        made = m_catalog->TableExists(QStringLiteral("Rules")) && m_catalog->TableExists(QStringLiteral("Spam Senders"));
    }
    LogPendingError(QStringLiteral("RulesDatabase->CreateDatabase"));
    // The upgrade adds the other tables once the file is open.
    UpgradeDatabase();
    // Release the catalog's own connection so that the file can be opened normally.
    m_catalog->Close();
    if (made && (Err::SyncFile(making) != 0 || Err::RenameDurably(making, target) != 0)) {
        Err::Raise(Err::PathFileAccessError, {}, QStringLiteral("RulesDatabase->CreateDatabase"));
        LogPendingError(QStringLiteral("RulesDatabase->CreateDatabase"));
        made = false;
    }
    if (!made)
        QFile::remove(making);
}

void classRulesDatabase::CloseDatabase()
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    if (m_connection && m_connection->IsOpen()) {
        m_connection->Close();
        if (m_catalog)
            m_catalog->Close();
        CompactDatabase();
    }
    m_open = false;
}

void classRulesDatabase::ReopenDatabase()
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    if (m_open)
        CloseDatabase();
    if (m_open || !m_connection)
        return;
    RecoverInterruptedCompaction(m_databaseFile);
    if (m_connection->Open(m_reopenText)) {
        if (!m_catalog)
            m_catalog = std::make_unique<Jet::Catalog>();
        m_catalog->SetActiveConnection(*m_connection);
        m_open = true;
    }
}

void classRulesDatabase::CompactDatabase()
{
    // The file is compacted into a sibling copy, which then takes the file's place in one atomic
    // rename; at no moment is the database file missing or half-written.
    if (!m_open)
        return;
    const QString source = LinkedFile(m_databaseFile);
    const QString target = CompactionCopy(source);
    const QString errSource = QStringLiteral("RulesDatabase->CompactDatabase");
    LogLine(QStringLiteral("RulesDatabase->CompactDatabase: source=") + source, 4);
    LogLine(QStringLiteral("RulesDatabase->CompactDatabase: target=") + target, 4);

    const QFileInfo info(source);
    if (!info.isWritable()) {
        Err::Raise(Err::PermissionDenied, {}, errSource);
        LogPendingError(errSource);
        return;
    }
    if (QFileInfo::exists(target))
        QFile::remove(target);

    if (!Jet::Connection::CompactDatabase(source, target)) {
        if (!Err::Failed())
            Err::Raise(Jet::ErrUnspecified, QStringLiteral("The database could not be compacted."));
        LogPendingError(errSource);
        QFile::remove(target);
        return;
    }
    if (!QFileInfo::exists(target))
        return;

    if (HasOtherNames(source)) {
        // The compacted data goes back into the file itself, so that every name of it sees it; the
        // finished copy is kept under its own name until then, for the next open to finish with.
        const QString writeBack = CompactionWriteBack(source);
        const bool ok = Err::SyncFile(target) == 0 && Err::RenameDurably(target, writeBack) == 0
                        && RewriteInPlace(writeBack, source);
        if (!ok) {
            Err::Raise(Err::PathFileAccessError, {}, errSource);
            LogPendingError(errSource);
            QFile::remove(target);
            return;
        }
        QFile::remove(writeBack);
        return;
    }
    QFile::setPermissions(target, QFile::permissions(source));
    if (Err::SyncFile(target) != 0
        || std::rename(QFile::encodeName(target).constData(), QFile::encodeName(source).constData()) != 0) {
        Err::Raise(Err::PathFileAccessError, {}, errSource);
        LogPendingError(errSource);
        QFile::remove(target);
        return;
    }
    Err::SyncFolder(info.absolutePath());
}

Jet::RecordsetPtr classRulesDatabase::GetRS(const QString& strSQL, const QVariantList& values)
{
    if (!m_open) {
        ReopenDatabase();
        if (!m_open)
            return nullptr;
    }
    ForgetGroupIfTouched(strSQL);
    Err::Attempt query;  // a failed query is only a detail line; the caller's pending error stays
    Jet::RecordsetPtr rs = m_connection->OpenRecordset(strSQL, values);
    if (rs)
        return rs;
    LogLine(QStringLiteral("RulesDatabase->GetRS: ") + Err::Description() + QStringLiteral(": ")
                + Jet::StatementText(strSQL, values),
            4);
    return nullptr;
}

int32_t classRulesDatabase::RunCommand(const QString& strSQL, const QVariantList& values)
{
    if (!m_open) {
        ReopenDatabase();
        if (!m_open)
            return 0;
    }
    ForgetGroupIfTouched(strSQL);
    // Judged by the statement's own result: an error the caller left pending is not this
    // statement's failure.
    const int32_t affected = m_connection->Execute(strSQL, values);
    if (affected < 0) {
        if (!Err::Failed())
            Err::Raise(Jet::ErrUnspecified, QStringLiteral("The statement failed."));
        if (m_savingTogether && !m_firstFailedWrite)
            m_firstFailedWrite = Err::Current();
        LogPendingError(QStringLiteral("RulesDatabase->RunCommand"));
        LogLine(QStringLiteral("RulesDatabase->RunCommand: ") + Jet::StatementText(strSQL, values), 4);
        return 0;
    }
    return affected;
}

void classRulesDatabase::ForgetGroupIfTouched(const QString& sql)
{
    // The rule-groups window renames and deletes groups through the gateway; any statement that
    // names the Groups table may change what a remembered group name stands for.
    if (m_lastGroupName.isEmpty() && m_lastGroupID == 0)
        return;
    if (!sql.contains(QLatin1String("Groups"), Qt::CaseInsensitive))
        return;
    static const QRegularExpression groupsTable(QStringLiteral("\\bGroups\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (!groupsTable.match(sql).hasMatch())
        return;
    m_lastGroupName.clear();
    m_lastGroupID = 0;
}

double classRulesDatabase::GetDatabaseVersion()
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    double version = 1.0;
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT Version FROM Version WHERE ID=1"));
    if (rs && rs->RecordCount() > 0) {
        rs->MoveFirst();
        bool ok = false;
        const QVariant v = rs->Value(QStringLiteral("Version"));
        const double read = v.toDouble(&ok);
        if (ok && !v.isNull())
            version = read;
        rs->Close();
    }
    return version;
}
