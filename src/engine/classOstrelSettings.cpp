// The engine's settings, its properties, the options window and the data-file location.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "controls/frmChoosePath.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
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
// Both name sections of the registry settings. Options kept in the rules database are addressed
// through the kOption constants instead, so changing one of these strings cuts the engine off from
// values already stored in the registry.
const QString kOptions = QStringLiteral("Options");
const QString kRules = QStringLiteral("Rules");

// A boolean option, or nothing when it cannot be read.
std::optional<bool> ReadFlag(classRulesDatabase& db, const BoolOption& option)
{
    // A fresh attempt for each read means the failure tested below belongs to this option and not
    // to an earlier one.
    Err::Attempt read;
    const bool value = ReadOption(db, option);
    if (read.Failed())
        return std::nullopt;
    return value;
}

// A score option as a number; its default when it cannot be read or is no number.
double ReadScore(classRulesDatabase& db, const NumberOption<double>& option)
{
    Err::Attempt read;
    const std::optional<double> value = ReadOption(db, option);
    // A failed read and text that is no number end the same way. With a default of 0.8, a stored
    // "abc" gives 0.8, while a stored "0.35" gives 0.35.
    return read.Failed() || !value ? option.defaultValue : *value;
}
}  // namespace

// Runs as a start step and again when an Apply could not be saved, so it must be able to overwrite
// values already in memory. The rules database has to be open before the call.
void classOstrel::ReadSettings()
{
    Err::Attempt guard;  // every read falls back on its own; nothing is passed on
    // The stored value is the reverse of what the engine offers as its duplicate check: with
    // nothing stored, skipping is true and the check is off.
    m_skipDuplicateCheck = ReadSettingBool(kOptions, QStringLiteral("Skip Duplicate Check"), true);
    // An empty result leaves the member at the value it had, so a failed read during a later call
    // does not switch the engine on or off.
    if (auto v = ReadFlag(*m_rulesDatabase, kOptionEngineEnabled))
        m_enabled = *v;
    if (auto v = ReadFlag(*m_rulesDatabase, kOptionEngineCheckJunk))
        m_spamEngineEnabled = *v;
    {
        Err::Attempt read;
        const std::optional<int16_t> minutes = ReadOption(*m_rulesDatabase, kOptionEngineProcessDelay);
        // Two conditions guard the assignment: the text must be a number and the read must have
        // succeeded. Otherwise the delay already in memory stays.
        if (minutes && read.Succeeded())
            m_processDelay = *minutes;
    }
    m_searchAllMailboxes = ReadSettingBool(kOptions, QStringLiteral("Multiple Mailbox Search"), false);
    ReadAntispamSettings();
}

// The filter has to exist by now for its values to arrive, which is why the start's settings step
// requires the spam filter step. Without a filter just the junk list flag is taken over.
void classOstrel::ReadAntispamSettings()
{
    Err::Attempt guard;
    if (auto v = ReadFlag(*m_rulesDatabase, kOptionFiltersJunkList))
        m_junkList = *v;
    const auto useSuspects = ReadFlag(*m_rulesDatabase, kOptionAntispamUseJunkSuspects);
    if (m_spamFilter) {
        // The scores are assigned whatever happens, falling back to the option's default, whereas
        // the flags below are left as the filter has them when their read fails.
        m_spamFilter->MinimumSpamScore = ReadScore(*m_rulesDatabase, kOptionAntispamMinimumSpamScore);
        m_spamFilter->MaximumHamScore = ReadScore(*m_rulesDatabase, kOptionAntispamMaximumHamScore);
        if (useSuspects)
            m_spamFilter->setUseJunkSuspectsFolder(*useSuspects);
        if (auto v = ReadFlag(*m_rulesDatabase, kOptionAntispamBalanceDatabase))
            m_spamFilter->setBalanceMessageData(*v);
        if (auto v = ReadFlag(*m_rulesDatabase, kOptionAntispamSpamLinksDefiniteSpam))
            m_spamFilter->setSpamLinksMeanDefiniteJunk(*v);
        if (auto v = ReadFlag(*m_rulesDatabase, kOptionAntispamUseExistingSpamHeaders))
            m_spamFilter->setUseExistingSpamHeaders(*v);
        // The option's default stands in for a failed read alone. Text that was stored empty stays
        // empty, so a user can blank a zone. Surrounding spaces are dropped: " .home.test "
        // becomes ".home.test".
        auto readText = [&](const TextOption& option) {
            Err::Attempt read;
            const QString value = ReadOption(*m_rulesDatabase, option).trimmed();
            return read.Failed() ? QString(option.defaultValue) : value;
        };
        m_spamFilter->UriBlocklistZone = readText(kOptionAntispamUriBlocklistZone);
        m_spamFilter->IpBlocklistZone = readText(kOptionAntispamIpBlocklistZone);
        m_spamFilter->SkippedLinkDomain = readText(kOptionAntispamSkippedLinkDomain);
    }
}

// Stores the values that may have been changed directly on the filter or the engine, without a
// setter that saves them. The scores go to whichever rules database is open at the moment of the
// call.
void classOstrel::SaveSettings()
{
    Err::Attempt guard;  // each write is passed over when it fails
    if (m_spamFilter) {
        SaveOption(*m_rulesDatabase, kOptionAntispamMinimumSpamScore, m_spamFilter->MinimumSpamScore);
        SaveOption(*m_rulesDatabase, kOptionAntispamMaximumHamScore, m_spamFilter->MaximumHamScore);
    }
    // The location is kept in the registry because the start must know it before it can open the
    // database.
    WriteSetting(kRules, QStringLiteral("Data File Location"), m_rulesLocation);
}

namespace {
// Packs the registry settings into one text, so they fit in a single database option. A setting X
// in section Options with value true becomes [{"name":"X","section":"Options","value":"true"}];
// markSettings reads the same three keys back.
QString markText(const QList<UserSetting>& registry)
{
    QJsonArray list;
    for (const UserSetting& s : registry)
        list.append(QJsonObject{{QStringLiteral("section"), s.section}, {QStringLiteral("name"), s.name}, {QStringLiteral("value"), s.value}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QList<UserSetting> markSettings(const QString& text)
{
    QList<UserSetting> registry;
    // Text that does not parse as a JSON array gives an empty array here, and so an empty list.
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        registry.append({o.value(QStringLiteral("section")).toString(), o.value(QStringLiteral("name")).toString(),
                         o.value(QStringLiteral("value")).toString()});
    }
    return registry;
}
}  // namespace

// An Apply spans two stores that cannot be committed together. The database options are saved
// first, along with a mark holding the registry values still to be written; then the registry is
// written and the mark cleared. If the run ends in between, finishCutApply finds the mark at the
// next start and completes the work. On any result but Applied, why holds the reason.
classOstrel::ApplyResult classOstrel::ApplyOptions(const std::function<void()>& saveOptions, const QList<UserSetting>& registry,
                                                   QString* why)
{
    Err::Attempt guard;
    const bool kept = m_rulesDatabase->SaveOptionsTogether([&] {
        saveOptions();
        // The mark has to be saved in the same group as the options: saved separately, a cut
        // between the two could leave new options with no record of the registry values that
        // belong to them.
        if (!registry.isEmpty())
            SaveOption(*m_rulesDatabase, kOptionApplyRegistryPending, markText(registry));
    });
    if (!kept) {
        *why = Err::Description();
        logLine(QStringLiteral("Ostrel->ApplyOptions: nothing was saved: ") + *why, 0);
        Err::Clear();
        // What the savers set in memory goes back to what is stored.
        ReadSettings();
        // ReadSettings restores the engine's own flag but does not touch the running analyser, so
        // the flag is passed on here.
        if (gMessageAnalyser)
            gMessageAnalyser->setCheckJunk(m_spamEngineEnabled);
        m_settingsNotSaved << QStringLiteral("the options window's Apply saved nothing: ") + *why;
        return ApplyResult::NothingSaved;
    }
    // From here on the database part stands. A registry failure does not undo it; the mark stays
    // behind and the caller learns that one half is outstanding.
    if (!writeAppliedRegistry(registry, why)) {
        m_settingsNotSaved << QStringLiteral("the options window's Apply could not write the settings kept in the registry "
                                             "(%1); they are written at the next start")
                                  .arg(*why);
        return ApplyResult::RegistryNotSaved;
    }
    return ApplyResult::Applied;
}

// Switches the junk check and reports whether the choice was stored. On false the switch still
// applies to this run, and the reason is added to the settings that were not saved.
bool classOstrel::KeepSpamEngineEnabled(bool bValue)
{
    Err::Attempt guard;
    if (m_rulesDatabase->SaveOptionsTogether([&] { setSpamEngineEnabled(bValue); }))
        return true;
    m_settingsNotSaved << QStringLiteral("the junk check of new mail was switched %1 for this run, but that could not be kept "
                                         "for later runs: %2")
                              .arg(bValue ? QStringLiteral("on") : QStringLiteral("off"), Err::Description());
    logLine(QStringLiteral("Ostrel->SpamEngineEnabled: ") + m_settingsNotSaved.last(), 0);
    // The switch holds for this run as asked.
    m_spamEngineEnabled = bValue;
    if (gMessageAnalyser)
        gMessageAnalyser->setCheckJunk(bValue);
    return false;
}

// Shared by ApplyOptions and finishCutApply. The mark is cleared after the registry write has
// succeeded, so a false result leaves it in place for another try at the next start.
bool classOstrel::writeAppliedRegistry(const QList<UserSetting>& registry, QString* why)
{
    if (registry.isEmpty())
        return true;
    Err::Attempt write;
    if (!WriteSettingsTogether(registry)) {
        *why = write.Current().description;
        logLine(QStringLiteral("Ostrel->ApplyOptions: the settings kept in the registry were not written: ") + *why, 0);
        return false;
    }
    // Must follow the write, so that the log picks up the values just stored.
    if (m_log)
        m_log->ReadSettings();
    // A mark that cannot be cleared only makes the next start write the same values again.
    SaveOption(*m_rulesDatabase, kOptionApplyRegistryPending, QString());
    return true;
}

// The start runs this once the rules database is open and before the options window is made, so
// the window is not built on registry values that an interrupted Apply was about to replace.
void classOstrel::finishCutApply()
{
    Err::Attempt guard;
    m_applyWarnings.clear();
    const QString mark = ReadOption(*m_rulesDatabase, kOptionApplyRegistryPending);
    if (mark.isEmpty())
        return;
    logLine(QStringLiteral("Ostrel->InitialiseEngine: the last Apply of the options was cut short; writing the settings it "
                           "keeps in the registry"),
            0);
    QString why;
    if (!writeAppliedRegistry(markSettings(mark), &why))
        m_applyWarnings << QStringLiteral("the last Apply of the options was cut short and its logging and profile settings "
                                          "could not be written to the registry (%1); they are written at the next start")
                               .arg(why);
}

// Like the setters below that keep a member, it changes memory before storing, so the new value
// holds for this run even if the write fails.
void classOstrel::setProcessDelay(int16_t idelay)
{
    Err::Attempt guard;
    m_processDelay = idelay;
    SaveOption(*m_rulesDatabase, kOptionEngineProcessDelay, idelay);
}

void classOstrel::setEnabled(bool bValue)
{
    Err::Attempt guard;
    m_enabled = bValue;
    SaveOption(*m_rulesDatabase, kOptionEngineEnabled, bValue);
}

void classOstrel::setSpamEngineEnabled(bool bValue)
{
    Err::Attempt guard;
    m_spamEngineEnabled = bValue;
    SaveOption(*m_rulesDatabase, kOptionEngineCheckJunk, bValue);
    // The program-wide analyser reads its flag only when it starts; the switch applies at once.
    if (gMessageAnalyser)
        gMessageAnalyser->setCheckJunk(bValue);
}

void classOstrel::setUseJunkSuspectsFolder(bool bValue)
{
    Err::Attempt guard;
    if (m_spamFilter)
        m_spamFilter->setUseJunkSuspectsFolder(bValue);
    SaveOption(*m_rulesDatabase, kOptionAntispamUseJunkSuspects, bValue);
}

bool classOstrel::UseJunkSuspectsFolder() const
{
    return m_spamFilter && m_spamFilter->UseJunkSuspectsFolder();
}

// Read from the registry at each call, with no copy in the engine. The default of true must match
// the one startDataFolder uses, or the two would disagree while nothing is stored.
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
    // Stored in reverse: asking for the check writes false under this name.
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
// Gives 0 when the query yields no recordset or no row, so a caller cannot tell an empty table
// from one that could not be read.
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

// The options are read anew before the window appears. ShowModal returns once the window is
// closed, and the save after it then picks up scores changed meanwhile; it also runs when there is
// no window.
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

// Switches to another folder without copying anything: a database already there is opened,
// otherwise a new one is made, and the old file stays. Until the new database is open,
// m_rulesLocation keeps the old folder, which is what makes the way back possible.
void classOstrel::ChangeRulesLocation()
{
    Err::Attempt guard;
    const QString chosen = frmChoosePath().GetPath(m_rulesLocation);
    // Cleaning both paths makes C:/Data/ and C:/Data count as the same folder, so choosing the
    // current one closes nothing.
    if (chosen.isEmpty() || QDir::cleanPath(chosen) == QDir::cleanPath(m_rulesLocation))
        return;

    // The folder cache uses the same database file as the rules, so both must let go of it.
    if (clsFolderCache* folders = ostFolderCache())
        folders->CloseDatabase();
    m_rulesDatabase->CloseDatabase();

    if (!m_rulesDatabase->OpenDatabase(databaseFile(chosen), true) || !m_rulesDatabase->IsOpen()) {
        // Nothing could be opened or created there: go back to the file in use, and say so.
        logLine(QStringLiteral("Ostrel->ChangeRulesLocation: no database could be opened or created in ") + chosen
                    + QStringLiteral("; the data files stay in ") + m_rulesLocation,
                0);
        // With no argument databaseFile still points to the old folder, as m_rulesLocation has not
        // been changed yet.
        m_rulesDatabase->OpenDatabase(databaseFile(), true);
        if (clsFolderCache* folders = ostFolderCache())
            folders->OpenDatabase(databaseFile(), true);
        MsgBox(QStringLiteral("The data files could not be moved to ") + chosen
                   + QStringLiteral(": no database could be opened or created there.\n\nThe data files stay in ")
                   + m_rulesLocation + QLatin1Char('.'),
               vbOKOnly | vbExclamation, QStringLiteral("Action failed"));
        return;
    }

    // Has to come before the folder cache is reopened and the settings are saved, since both take
    // the location from this member.
    m_rulesLocation = chosen;
    if (clsFolderCache* folders = ostFolderCache())
        folders->OpenDatabase(databaseFile(), true);
    if (m_optionsWindow)
        m_optionsWindow->SetRulesLocation(chosen);
    SaveSettings();
    // With profile support on, the next start would prefer the per-profile folder and ignore the
    // location just saved.
    WriteSettingBool(kRules, QStringLiteral("Profile Support"), false);
    // The rules in memory came from the old database and must be replaced by those of the new one.
    ReadRules();
    MsgBox(QStringLiteral("Data files location has been changed."), vbOKOnly | vbInformation, QStringLiteral("Success"));
}
