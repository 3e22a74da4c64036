// The engine's settings, its properties, the options window and the data-file location.
#include <QDir>

#include "controls/frmChoosePath.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modRegistrySettings.h"
#include "engine/classOstrel.h"
#include "junk/clsSpamFilter.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "store/clsFolderCache.h"
#include "store/classRulesDatabase.h"

namespace {
const QString kRulesEngine = QStringLiteral("Rules Engine");
const QString kAntispam = QStringLiteral("Antispam");
const QString kOptions = QStringLiteral("Options");
const QString kRules = QStringLiteral("Rules");

// A boolean option, or nothing when it cannot be read.
std::optional<bool> ReadFlag(classRulesDatabase& db, const QString& section, const QString& name, bool fallback)
{
    Err::Attempt read;
    const bool value = db.ReadBooleanOption(section, name, fallback);
    if (read.Failed())
        return std::nullopt;
    return value;
}

// A score option as a number; the fallback when it cannot be read or is no number.
double ReadScore(classRulesDatabase& db, const QString& name, const QString& defaultText, double fallback)
{
    Err::Attempt read;
    const QString text = db.ReadOption(kAntispam, name, defaultText);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return read.Failed() || !ok ? fallback : value;
}
}  // namespace

void classOstrel::ReadSettings()
{
    Err::Attempt guard;  // every read falls back on its own; nothing is passed on
    m_skipDuplicateCheck = ReadSettingBool(kOptions, QStringLiteral("Skip Duplicate Check"), true);
    if (auto v = ReadFlag(*m_rulesDatabase, kRulesEngine, QStringLiteral("Enabled"), true))
        m_enabled = *v;
    if (auto v = ReadFlag(*m_rulesDatabase, kRulesEngine, QStringLiteral("Check Junk"), false))
        m_spamEngineEnabled = *v;
    {
        Err::Attempt read;
        const QString delay = m_rulesDatabase->ReadOption(kRulesEngine, QStringLiteral("Process Delay"), QStringLiteral("0"));
        bool ok = false;
        const int16_t minutes = delay.trimmed().toShort(&ok);
        if (ok && read.Succeeded())
            m_processDelay = minutes;
    }
    m_searchAllMailboxes = ReadSettingBool(kOptions, QStringLiteral("Multiple Mailbox Search"), false);
    ReadAntispamSettings();
}

void classOstrel::ReadAntispamSettings()
{
    Err::Attempt guard;
    if (auto v = ReadFlag(*m_rulesDatabase, QStringLiteral("Filters"), QStringLiteral("Junk List"), true))
        m_junkList = *v;
    const auto useSuspects = ReadFlag(*m_rulesDatabase, kAntispam, QStringLiteral("Use Junk Suspects"), false);
    if (m_spamFilter) {
        m_spamFilter->MinimumSpamScore =
            ReadScore(*m_rulesDatabase, QStringLiteral("Minimum Spam Score"), QStringLiteral("0.8"), 0.8);
        m_spamFilter->MaximumHamScore =
            ReadScore(*m_rulesDatabase, QStringLiteral("Maximum Ham Score"), QStringLiteral("0.2"), 0.2);
        if (useSuspects)
            m_spamFilter->setUseJunkSuspectsFolder(*useSuspects);
        if (auto v = ReadFlag(*m_rulesDatabase, kAntispam, QStringLiteral("Balance Database"), false))
            m_spamFilter->setBalanceMessageData(*v);
        if (auto v = ReadFlag(*m_rulesDatabase, kAntispam, QStringLiteral("Spam Links Definite Spam"), false))
            m_spamFilter->setSpamLinksMeanDefiniteJunk(*v);
        if (auto v = ReadFlag(*m_rulesDatabase, kAntispam, QStringLiteral("Use Existing Spam Headers"), false))
            m_spamFilter->setUseExistingSpamHeaders(*v);
        auto readText = [&](const QString& name, const QString& defaultValue) {
            Err::Attempt read;
            const QString value = m_rulesDatabase->ReadOption(kAntispam, name, defaultValue).trimmed();
            return read.Failed() ? defaultValue : value;
        };
        m_spamFilter->UriBlocklistZone = readText(QStringLiteral("UriBlocklistZone"), clsSpamFilter::kDefaultUriBlocklistZone);
        m_spamFilter->IpBlocklistZone = readText(QStringLiteral("IpBlocklistZone"), clsSpamFilter::kDefaultIpBlocklistZone);
        m_spamFilter->SkippedLinkDomain = readText(QStringLiteral("SkippedLinkDomain"), clsSpamFilter::kDefaultSkippedLinkDomain);
    }
}

void classOstrel::SaveSettings()
{
    Err::Attempt guard;  // each write is passed over when it fails
    if (m_spamFilter) {
        m_rulesDatabase->SaveOption(kAntispam, QStringLiteral("Minimum Spam Score"),
                                    QString::number(m_spamFilter->MinimumSpamScore));
        m_rulesDatabase->SaveOption(kAntispam, QStringLiteral("Maximum Ham Score"),
                                    QString::number(m_spamFilter->MaximumHamScore));
    }
    WriteSetting(kRules, QStringLiteral("Data File Location"), m_rulesLocation);
}

void classOstrel::setProcessDelay(int16_t idelay)
{
    Err::Attempt guard;
    m_processDelay = idelay;
    m_rulesDatabase->SaveOption(kRulesEngine, QStringLiteral("Process Delay"), QString::number(idelay));
}

void classOstrel::setEnabled(bool bValue)
{
    Err::Attempt guard;
    m_enabled = bValue;
    m_rulesDatabase->SaveOptionBoolean(kRulesEngine, QStringLiteral("Enabled"), bValue);
}

void classOstrel::setSpamEngineEnabled(bool bValue)
{
    Err::Attempt guard;
    m_spamEngineEnabled = bValue;
    m_rulesDatabase->SaveOptionBoolean(kRulesEngine, QStringLiteral("Check Junk"), bValue);
    // The program-wide analyser reads its flag only when it starts; the switch applies at once.
    if (gMessageAnalyser)
        gMessageAnalyser->setCheckJunk(bValue);
}

void classOstrel::setUseJunkSuspectsFolder(bool bValue)
{
    Err::Attempt guard;
    if (m_spamFilter)
        m_spamFilter->setUseJunkSuspectsFolder(bValue);
    m_rulesDatabase->SaveOptionBoolean(kAntispam, QStringLiteral("Use Junk Suspects"), bValue);
}

bool classOstrel::UseJunkSuspectsFolder() const
{
    return m_spamFilter && m_spamFilter->UseJunkSuspectsFolder();
}

bool classOstrel::OutlookProfileSupport() const
{
    Err::Attempt guard;
    const bool value = ReadSettingBool(kRules, QStringLiteral("Profile Support"), true);
    return value;
}

void classOstrel::setOutlookProfileSupport(bool blnEnabled)
{
    Err::Attempt guard;
    WriteSettingBool(kRules, QStringLiteral("Profile Support"), blnEnabled);
}

void classOstrel::setDuplicateCheck(bool check)
{
    Err::Attempt guard;
    m_skipDuplicateCheck = !check;
    WriteSettingBool(kOptions, QStringLiteral("Skip Duplicate Check"), m_skipDuplicateCheck);
}

void classOstrel::setSearchAllMailboxes(bool searchAll)
{
    Err::Attempt guard;
    m_searchAllMailboxes = searchAll;
    WriteSettingBool(kOptions, QStringLiteral("Multiple Mailbox Search"), searchAll);
}

namespace {
int16_t CountOf(classRulesDatabase& db, const QString& sql)
{
    Err::Attempt guard;
    int16_t count = 0;
    if (Jet::RecordsetPtr rs = db.GetRS(sql)) {
        if (!rs->Eof())
            count = int16_t(rs->Value(0).toInt());
        rs->Close();
    }
    return count;
}
}  // namespace

int16_t classOstrel::InboxRulesCount()
{
    return CountOf(*m_rulesDatabase, QStringLiteral("SELECT COUNT(ID) FROM Rules WHERE IncomingRule=TRUE"));
}

int16_t classOstrel::SentRulesCount()
{
    return CountOf(*m_rulesDatabase, QStringLiteral("SELECT COUNT(ID) FROM Rules WHERE IncomingRule=FALSE"));
}

int16_t classOstrel::JunkAddressCount()
{
    return CountOf(*m_rulesDatabase, QStringLiteral("SELECT COUNT(EmailAddress) FROM [Spam Senders]"));
}

void classOstrel::ShowOptions()
{
    Err::Attempt guard;
    if (m_optionsWindow) {
        m_optionsWindow->ReadOptions();
        m_optionsWindow->ShowOptions(0, true);
        m_optionsWindow->SetRulesLocation(m_rulesLocation);
        m_optionsWindow->ShowModal();
    }
    SaveSettings();
}

void classOstrel::ChangeRulesLocation()
{
    Err::Attempt guard;
    const QString chosen = frmChoosePath().GetPath(m_rulesLocation);
    if (chosen.isEmpty() || QDir::cleanPath(chosen) == QDir::cleanPath(m_rulesLocation))
        return;

    if (clsFolderCache* folders = ostFolderCache())
        folders->CloseDatabase();
    m_rulesDatabase->CloseDatabase();

    if (!m_rulesDatabase->OpenDatabase(databaseFile(chosen), true) || !m_rulesDatabase->IsOpen()) {
        // Nothing could be opened or created there: go back to the file in use, and say so.
        logLine(QStringLiteral("Ostrel->ChangeRulesLocation: no database could be opened or created in ") + chosen
                    + QStringLiteral("; the data files stay in ") + m_rulesLocation,
                0);
        m_rulesDatabase->OpenDatabase(databaseFile(), true);
        if (clsFolderCache* folders = ostFolderCache())
            folders->OpenDatabase(databaseFile(), true);
        MsgBox(QStringLiteral("The data files could not be moved to ") + chosen
                   + QStringLiteral(": no database could be opened or created there.\n\nThe data files stay in ")
                   + m_rulesLocation + QLatin1Char('.'),
               vbOKOnly | vbExclamation, QStringLiteral("Action failed"));
        return;
    }

    m_rulesLocation = chosen;
    if (clsFolderCache* folders = ostFolderCache())
        folders->OpenDatabase(databaseFile(), true);
    if (m_optionsWindow)
        m_optionsWindow->SetRulesLocation(chosen);
    SaveSettings();
    WriteSettingBool(kRules, QStringLiteral("Profile Support"), false);
    ReadRules();
    MsgBox(QStringLiteral("Data files location has been changed."), vbOKOnly | vbInformation, QStringLiteral("Success"));
}
