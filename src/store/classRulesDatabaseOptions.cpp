// The options store: settings by section and name in the table Options, booleans cached.
#include "store/classRulesDatabase.h"

#include "core/ErrorTrap.h"
#include "platform/err/Err.h"

#include <utility>


namespace {

// The cache key of a pair: the table compares section and name without regard to case, so the
// cache folds them the same way.
QPair<QString, QString> CacheKey(const QString& section, const QString& name)
{
    return {section.toCaseFolded(), name.toCaseFolded()};
}

bool TextToBoolean(const QString& value)
{
    const QString v = value.toLower();
    return !(v == QLatin1String("0") || v == QLatin1String("false"));
}

const QString kReadStatement = QStringLiteral("SELECT [Value] FROM [Options] WHERE [Section]=? AND [Name]=?;");

}  // namespace

bool classRulesDatabase::WriteOption(const QString& sSection, const QString& sName, const QString& sValue)
{
    // Delete and insert together, so that a failed insert never leaves the pair without its row.
    if (!m_open)
        ReopenDatabase();
    if (!m_open)
        return false;
    Err::Attempt guard;  // starts clean, passes none of its failures on
    bool inTransaction = false;
    {
        Err::Attempt passOver;  // a failed start or delete does not stop the insert
        inTransaction = m_connection->BeginTrans();
        RunCommand(QStringLiteral("DELETE FROM [Options] WHERE [Section]=? AND [Name]=?;"), {sSection, sName});
    }
    bool ok = RunCommand(QStringLiteral("INSERT INTO [Options] ([Section], [Name], [Value]) VALUES (?, ?, ?);"),
                         {sSection, sName, sValue})
              == 1;
    if (inTransaction) {
        if (ok)
            ok = m_connection->CommitTrans();
        if (!ok) {
            Err::Preserve keep;  // the failure that is logged below is the statement's, not the rollback's
            m_connection->RollbackTrans();
        }
    }
    if (!ok && m_savingTogether && !m_firstFailedWrite)
        m_firstFailedWrite = Err::Failed() ? Err::Current()
                                           : Err::Record{Jet::ErrUnspecified, QStringLiteral("The option could not be stored."), {}};
    LogPendingError(QStringLiteral("RulesDatabase->SaveOption"));
    return ok;
}

bool classRulesDatabase::SaveOptionsTogether(const std::function<void()>& writes)
{
    if (!m_open)
        ReopenDatabase();
    if (!m_open || !m_connection->BeginTrans()) {
        if (!Err::Failed())
            Err::Raise(Jet::ErrUnspecified, QStringLiteral("The rules database is not open."));
        return false;
    }
    m_savingTogether = true;
    m_firstFailedWrite.reset();
    {
        Err::Attempt each;  // every write is tried; the first failure is kept for the caller
        writes();
    }
    m_savingTogether = false;
    std::optional<Err::Record> failure = std::exchange(m_firstFailedWrite, std::nullopt);
    if (!failure) {
        Err::Attempt commit;
        if (m_connection->CommitTrans())
            return true;
        failure = commit.Take();
        if (failure->number == 0)
            failure = Err::Record{Jet::ErrUnspecified, QStringLiteral("The options could not be committed."), {}};
    }
    {
        Err::Preserve keep;
        m_connection->RollbackTrans();
    }
    m_optionCache.clear();
    Err::Raise(*failure);
    return false;
}

void classRulesDatabase::SaveOption(const QString& sSection, const QString& sName, const QString& sValue)
{
    // A boolean read of the same pair must see what is now stored.
    if (WriteOption(sSection, sName, sValue)) {
        auto it = m_optionCache.find(CacheKey(sSection, sName));
        if (it != m_optionCache.end())
            it.value() = TextToBoolean(sValue);
    }
}

void classRulesDatabase::SaveOptionBoolean(const QString& sSection, const QString& sName, bool bValue)
{
    if (WriteOption(sSection, sName, bValue ? QStringLiteral("true") : QStringLiteral("false"))) {
        auto it = m_optionCache.find(CacheKey(sSection, sName));
        if (it != m_optionCache.end())
            it.value() = bValue;
    }
}

bool classRulesDatabase::ReadBooleanOption(const QString& sSection, const QString& sName, bool bDefault)
{
    const QPair<QString, QString> key = CacheKey(sSection, sName);
    auto it = m_optionCache.constFind(key);
    if (it != m_optionCache.constEnd())
        return it.value();

    Err::Attempt guard;  // starts clean, passes none of its failures on
    bool result = bDefault;
    if (Jet::RecordsetPtr rs = GetRS(kReadStatement, {sSection, sName})) {
        if (!rs->Eof()) {
            result = TextToBoolean(rs->Value(QStringLiteral("Value")).toString());
            m_optionCache.insert(key, result);
        }
        rs->Close();
    }
    return result;
}

int32_t classRulesDatabase::ReadCheckboxValue(const QString& sSection, const QString& sName, int32_t lDefault)
{
    return ReadBooleanOption(sSection, sName, lDefault != 0) ? 1 : 0;
}

QString classRulesDatabase::ReadOption(const QString& sSection, const QString& sName, const QString& sDefault)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    QString result = sDefault;
    if (Jet::RecordsetPtr rs = GetRS(kReadStatement, {sSection, sName})) {
        if (!rs->Eof())
            result = rs->Value(QStringLiteral("Value")).toString();
        rs->Close();
    }
    return result;
}
