// Version-1 rule files and their one-time conversion into the rules database.
#include "core/DataFileClass.h"
#include "core/clsRegistryAccess.h"
#include "core/modConvert.h"
#include "core/modRegistrySettings.h"
#include "core/modWindowHelpers.h"
#include "engine/RuleFilesV1.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"

#include <QFileInfo>

namespace {

using RuleFilesV1::Kind;

// Brings the version-1 rule files into the rules database once for each profile and remembers in
// the registry that it is done. ReadRules drives it: it works out the version, makes sure the
// database can be read and is empty, checks the files, loads them with LoadRulesV1 and converts
// them in one transaction. The row converters report through noteRowsNotConverted, whose counters
// ReadRules resets first and judges last. A run that cannot finish goes through startWithoutRules
// and leaves the version unmarked, so that the next start tries again.
const QString kRulesSection = QStringLiteral("Rules");
const QString kVersionName = QStringLiteral("Version");
const QString kNotConverted = QStringLiteral("Rules not converted");

// Where the first version kept its own settings: the per-user key that the runtime's settings
// functions used for an application title, with section "Rules" and value "Version".
const QString kOlderSettingsKey = QStringLiteral("HKCU\\Software\\VB and VBA Program Settings\\Ostrel\\Rules");

int16_t olderVersion()
{
    Err::Attempt guard;
    clsRegistryAccess registry;
    int16_t version = 1;
    // A missing value reads as "1" and text that is no number falls back to 1, so in doubt the
    // files count as not yet converted.
    if (!TextToInt16(registry.ReadString(kOlderSettingsKey, kVersionName, QStringLiteral("1")), &version))
        version = 1;
    return version;
}

// The section of one profile's conversion state: a value shared by every profile would let one
// profile's conversion stop every other's. The data folder's name is the profile's.
QString profileRulesSection(const QString& rulesLocation)
{
    // Only the last part of the path is used: a data folder "C:/Data/Work" gives the section
    // "Rules\Profiles\Work". A path ending in a slash has no file name and would give an empty
    // last part.
    return kRulesSection + QStringLiteral("\\Profiles\\") + QFileInfo(rulesLocation).fileName();
}

QString loadedLine(int32_t rows, const char* one, const char* many)
{
    // The singular text is complete in itself, while the plural text starts with a space and
    // follows the number: "1 incoming rule loaded." but "0 incoming rules loaded."
    return rows == 1 ? QString::fromLatin1(one) : QString::number(rows) + QString::fromLatin1(many);
}

}  // namespace

// Asks the profile's own value first, then the shared one, then the oldest settings key; the first
// usable answer wins. For a new profile with no value of its own, a shared 3 and no earlier
// database, the answer comes from the oldest key, which is 1 when nothing is stored there.
int16_t classOstrel::convertedRulesVersion() const
{
    // 0 stands for "nothing stored", so it must not be used as a real version.
    const int16_t own = ReadSettingInt(profileRulesSection(m_rulesLocation), kVersionName, 0);
    if (own != 0)
        return own;
    // The value shared by every profile: a profile new to the engine converts its own files,
    // whatever another profile did.
    const int16_t shared = ReadSettingInt(kRulesSection, kVersionName, 1);
    if (shared != 1 && m_databaseWasThere)
        return shared;
    return olderVersion();
}

// Writes both values, so later starts of this profile stop at its own one. The shared one also
// answers for a profile that already had a database but has no value of its own yet.
void classOstrel::markRulesConverted()
{
    WriteSettingInt(profileRulesSection(m_rulesLocation), kVersionName, 3);
    WriteSettingInt(kRulesSection, kVersionName, 3);
}

// The common end of each path on which the rules are unavailable. The log and the start warnings
// get the short text, the message box the longer one. It does not mark the rules as converted, and
// callers must return right after it.
void classOstrel::startWithoutRules(const QString& title, const QString& told, const QString& warning)
{
    m_rulesMissing = true;
    logLine(QStringLiteral("Ostrel->ReadRules: ") + warning, 0);
    m_startWarnings << warning;
    MsgBox(told + QStringLiteral("\r\n\r\nOstrel files no mail in this run: new mail is left where it is and filed at "
                                 "the next start that has its rules."),
           vbOKOnly | vbExclamation, title);
}

void classOstrel::ReadRules()
{
    Err::Attempt guard;  // each step that fails is passed over
    const QString source = QStringLiteral("Ostrel->ReadRules");
    m_startWarnings.clear();
    m_rulesMissing = false;
    // The counters add up over all three files, so they have to start from zero before the first
    // converter runs.
    m_rowsTried = 0;
    m_rowsFailed = 0;
    m_rowsNotConverted.clear();
    const int16_t version = convertedRulesVersion();
    logError(source);  // a value that is no number counts as version 1

    const int32_t stored = m_rulesDatabase->RuleCount();
    // A negative count means that the rules could not be read, which must be kept apart from 0, an
    // empty database that may take the old files.
    if (stored < 0) {
        const QString why = m_rulesDatabase->OpenError();
        Err::Clear();
        startWithoutRules(QStringLiteral("Rules not read"), QStringLiteral("The rules cannot be read from the rules database %1%2.")
                              .arg(databaseFile(), why.isEmpty() ? QString() : QStringLiteral(": ") + why),
                          QStringLiteral("the rules database cannot be read; no mail is filed in this run, and the mail "
                                         "that arrives is filed at the next start that can read it"));
        return;
    }
    // Marking again is harmless, and it gives a profile that was judged by a shared or older value
    // its own one.
    if (version != 1) {
        markRulesConverted();
        return;
    }
    // Old files go only into a database without rules: a registry that was lost or damaged must
    // not bring back rules the user has changed or deleted since.
    if (stored != 0) {
        logLine(source + QStringLiteral(": the rules database holds rules already; the version-1 rule files are not "
                                        "converted into it"),
                0);
        // Marked here too, so that a user who later deletes every rule does not get the old files
        // converted at the next start.
        markRulesConverted();
        return;
    }

    // Look at the files before anything reads them: a load rewrites files (duplicates removed,
    // columns completed), so a file that would be misread must not reach it.
    bool anyFile = false;
    QStringList problems;
    for (Kind kind : {Kind::Incoming, Kind::Outgoing, Kind::Junk}) {
        const QString path = RuleFilesV1::FilePath(m_rulesLocation, kind);
        // A file that does not exist is no problem: a profile may have only some of the three.
        if (m_rulesLocation.isEmpty() || !QFileInfo::exists(path))
            continue;
        anyFile = true;
        QString why;
        if (!RuleFilesV1::CheckFile(kind, path, &why))
            problems << why;
    }
    // One bad file holds back all three. Converting the good ones would leave rules in the
    // database, and the check for stored rules would then keep the repaired file out at the next
    // start.
    if (!problems.isEmpty()) {
        for (const QString& why : problems)
            logLine(source + QStringLiteral(": version-1 rule file not converted: ") + why, 0);
        startWithoutRules(kNotConverted, QStringLiteral("The version-1 rule files were not converted, and Ostrel starts without their "
                                         "rules:\r\n\r\n") +
                              problems.join(QStringLiteral("\r\n")) +
                              QStringLiteral("\r\n\r\nThe files are left as they are and read again at the next start."),
                          QStringLiteral("version-1 rule files not converted (%1); they are left as they are and read "
                                         "again at the next start")
                              .arg(problems.join(QStringLiteral("; "))));
        return;
    }
    // Called even when no file exists, because it also creates the three file objects that the
    // Create functions need.
    const bool loaded = LoadRulesV1();
    // Without files there is nothing to convert, and the profile counts as done.
    if (!anyFile) {
        markRulesConverted();
        return;
    }
    const QString again = QStringLiteral("The files are left as they are and converted at the next start.");
    if (!loaded) {
        startWithoutRules(kNotConverted, QStringLiteral("The version-1 rule files could not be read.\r\n\r\n") + again,
                          QStringLiteral("the version-1 rule files could not be read; they are left as they are and "
                                         "converted at the next start"));
        return;
    }
    QString why;
    const bool committed = ConvertRulesv1tov3(&why);
    // Rows that all failed are a conversion that stored nothing: it is tried again.
    if (!committed || (m_rowsTried > 0 && m_rowsFailed == m_rowsTried)) {
        // A commit that succeeded leaves no reason behind, so the case where all rows failed needs
        // its own text.
        if (why.isEmpty())
            why = QStringLiteral("no rule could be stored");
        startWithoutRules(kNotConverted, QStringLiteral("The version-1 rules could not be stored in the rules database (%1).\r\n\r\n")
                                  .arg(why) +
                              again,
                          QStringLiteral("the version-1 rules could not be stored (%1); they are converted at the next "
                                         "start")
                              .arg(why));
        return;
    }
    markRulesConverted();
    if (!m_rowsNotConverted.isEmpty()) {
        // The database holds the other rules now and the files are not read again: the rows
        // left out are named, or they would be gone without a word.
        const QString rows = m_rowsNotConverted.join(QStringLiteral("; "));
        logLine(source + QStringLiteral(": version-1 rows not converted: ") + rows, 0);
        m_startWarnings << QStringLiteral("version-1 rules not converted, not in the rules database: %1").arg(rows);
        MsgBox(QStringLiteral("These version-1 rules could not be stored in the rules database and were not converted "
                              "(rows counted from the first rule of each file; the log says why):\r\n\r\n") +
                   m_rowsNotConverted.join(QStringLiteral("\r\n")) +
                   QStringLiteral("\r\n\r\nThe other rules were converted. The files are left as they are."),
               vbOKOnly | vbExclamation, kNotConverted);
    }
}

// Adds one file's result to the totals, and names the file only if rows failed. Failed rows 2 and
// 5 give an entry ending in "rows 2, 5", a single failed row 4 one ending in "row 4". Rows are
// counted from 1, as the message to the user says.
void classOstrel::noteRowsNotConverted(const QString& fileName, int32_t tried, const QList<int32_t>& rows)
{
    m_rowsTried += tried;
    m_rowsFailed += rows.size();
    if (rows.isEmpty())
        return;
    QStringList numbers;
    for (int32_t r : rows)
        numbers << QString::number(r);
    m_rowsNotConverted << QStringLiteral("%1: %2 %3")
                              .arg(fileName, rows.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                                   numbers.join(QStringLiteral(", ")));
}

int16_t classOstrel::DefineIncomingRulesColumns(QStringList& colHeadings, QList<int16_t>& colTypes)
{
    return RuleFilesV1::Columns(Kind::Incoming, &colHeadings, &colTypes);
}

// Creates the three file objects afresh and opens the files that exist. A missing file leaves its
// object without content and does not count as a failure; a file that exists and fails to open
// makes the result false.
bool classOstrel::LoadRulesV1()
{
    m_incomingRulesFile = std::make_shared<DataFileClass>();
    m_sentRulesFile = std::make_shared<DataFileClass>();
    m_junkRulesFile = std::make_shared<DataFileClass>();
    bool loaded = true;

    QStringList headings;
    QList<int16_t> types;
    DefineIncomingRulesColumns(headings, types);
    QString path = RuleFilesV1::FilePath(m_rulesLocation, Kind::Incoming);
    if (QFileInfo::exists(path))
        loaded = m_incomingRulesFile->OpenFileCheckTemplate(headings, types, path, QStringLiteral("Incoming Mail Rules"), true)
                     .toBool() &&
                 loaded;
    logLine(loadedLine(m_incomingRulesFile->TotalRows(), "1 incoming rule loaded.", " incoming rules loaded."), 0);

    path = RuleFilesV1::FilePath(m_rulesLocation, Kind::Outgoing);
    if (QFileInfo::exists(path))
        loaded = m_sentRulesFile->OpenFile(path, QStringLiteral("Sent Mail Rules"), true) && loaded;
    logLine(loadedLine(m_sentRulesFile->TotalRows(), "1 outgoing rule loaded.", " outgoing rules loaded."), 0);

    path = RuleFilesV1::FilePath(m_rulesLocation, Kind::Junk);
    if (QFileInfo::exists(path))
        loaded = m_junkRulesFile->OpenFile(path, QStringLiteral("Junk Senders"), true) && loaded;
    logLine(loadedLine(m_junkRulesFile->TotalRows(), "1 junk address loaded.", " junk addresses loaded."), 0);
    return loaded;
}

// Returns whether the transaction was committed, not whether each row was stored. Rows that failed
// are found in the counters kept by noteRowsNotConverted, and the caller has to look at both.
bool classOstrel::ConvertRulesv1tov3(QString* why)
{
    logLine(QStringLiteral("Ostrel->ConvertRulesv1tov3: Converting rules to version 3"), 0);
    ShowSplashStatus(QStringLiteral("Converting rules from v1 to v3..."));
    // One transaction for all three files: thousands of rows are stored in seconds, and a
    // conversion that cannot be committed leaves the database as it was.
    Jet::Connection* connection = m_rulesDatabase->Connection();
    {
        Err::Attempt begin;
        if (!connection || !connection->BeginTrans()) {
            if (why)
                *why = begin.Current().description;
            logError(QStringLiteral("Ostrel->ConvertRulesv1tov3"));
            return false;
        }
    }
    bool converted = ConvertIncomingRulesv1tov3();
    // The converter is called before the flag is looked at, so a failed row in one file does not
    // keep the next file from being converted.
    converted = ConvertOutgoingRulesv1tov3() && converted;
    converted = ConvertJunkAddressesv1tov3() && converted;
    Err::Attempt commit;
    if (!connection->CommitTrans()) {
        // The description is taken before the rollback, which could bring an error of its own.
        if (why)
            *why = commit.Current().description;
        logError(QStringLiteral("Ostrel->ConvertRulesv1tov3"));
        Err::Attempt rollback;
        connection->RollbackTrans();
        return false;
    }
    if (converted)
        logLine(QStringLiteral("Ostrel->ConvertRulesv1tov3: Rules converted successfully"), 0);
    return true;
}

bool classOstrel::ConvertIncomingRulesv1tov3()
{
    return ConvertRulesFile(m_incomingRulesFile.get(), true, 0);
}

bool classOstrel::ConvertOutgoingRulesv1tov3()
{
    // Outgoing priorities continue after the incoming ones: with 10 incoming rows, outgoing row 1
    // gets priority 11. Blank rows are part of the total, so there may be gaps but no overlap.
    const int32_t incomingRows = m_incomingRulesFile ? m_incomingRulesFile->TotalRows() : 0;
    return ConvertRulesFile(m_sentRulesFile.get(), false, incomingRows);
}

// Works in two passes: it first turns the rows into a list of rules, then hands the whole list to
// the database in one call. The offset is added to the row number to give the priority, so the
// order in the file is kept.
bool classOstrel::ConvertRulesFile(DataFileClass* file, bool incoming, int32_t priorityOffset)
{
    if (!file)
        return true;
    const Kind kind = incoming ? Kind::Incoming : Kind::Outgoing;
    const QString failedLine =
        incoming ? QStringLiteral("Failed to convert incoming rule ") : QStringLiteral("Failed to convert outgoing rule ");
    QList<RULE> rules;
    QList<int32_t> rowOf;
    {
        Err::Attempt read;
        // Rows are numbered from 1, and the last one is TotalRows() itself.
        for (int32_t r = 1; r <= file->TotalRows(); ++r) {
            // Blank rows are neither tried nor failed, so they cannot upset the comparison of the
            // two counters in ReadRules.
            if (RuleFilesV1::IsBlankRow(*file, kind, r))
                continue;
            RULE rule = NewEmptyRule();
            rule.ID = -1;
            rule.Priority = priorityOffset + r;
            rule.fromEmail = file->GetValue(QStringLiteral("From"), r).toString();
            rule.toEmail = file->GetValue(QStringLiteral("To"), r).toString();
            rule.SubjectContains = file->GetValue(QStringLiteral("Including this text in subject"), r).toString();
            rule.BodyContains = file->GetValue(QStringLiteral("Including this text in body"), r).toString();
            rule.IncomingRule = incoming;
            rule.StopProcessing = RuleFilesV1::FlagValue(file->GetValue(QStringLiteral("Stop Processing?"), r));
            rule.GroupID = 0;
            rule.enabled = true;
            rule.action.ResizeSlots(1);
            rule.action.ActionCount = 1;
            rule.action.ID[0] = -1;
            // "C" or "c" means copy; any other content, an empty cell included, means move.
            rule.action.Copy[0] =
                file->GetValue(QStringLiteral("Copy or Move"), r).toString().toUpper() == QLatin1String("C");
            rule.action.TargetFolder[0] = file->GetValue(QStringLiteral("Target Folder"), r).toString();
            rule.action.MarkAsRead[0] = RuleFilesV1::FlagValue(file->GetValue(QStringLiteral("Mark as read"), r));
            rules.append(rule);
            // Keeps the file row of each rule, because blank rows make the list positions and the
            // row numbers drift apart.
            rowOf.append(r);
        }
        logError(incoming ? QStringLiteral("Convert incoming rules to v3") : QStringLiteral("Convert outgoing rules to v3"));
    }
    if (rules.isEmpty())
        return true;

    const QString status = incoming ? QStringLiteral("Converting incoming rules from v1 to v3... %1 of %2")
                                    : QStringLiteral("Converting outgoing rules from v1 to v3... %1 of %2");
    QList<int> failed;
    const bool stored = m_rulesDatabase->AddNewRules(rules, &failed, [&](int done, int total) {
        ShowSplashStatus(status.arg(done).arg(total));
    });
    QList<int32_t> rowsFailed;
    for (int n : failed) {
        // The failures come back as positions in the list, counted from 0. With row 2 blank,
        // position 1 is row 3 of the file, and that is the number the user needs.
        logLine(failedLine + QString::number(rowOf.value(n)), 0);
        rowsFailed << rowOf.value(n);
    }
    noteRowsNotConverted(RuleFilesV1::FileName(kind), int32_t(rules.size()), rowsFailed);
    return stored && failed.isEmpty();
}

bool classOstrel::ConvertJunkAddressesv1tov3()
{
    int32_t rows = 0;
    bool converted = true;
    if (m_junkRulesFile) {
        rows = m_junkRulesFile->TotalRows();
        int32_t tried = 0;
        QList<int32_t> rowsFailed;
        for (int32_t r = 1; r <= rows; ++r) {
            if (RuleFilesV1::IsBlankRow(*m_junkRulesFile, Kind::Junk, r))
                continue;
            ++tried;
            // The blocked-sender list compares padding as well, so an address stored with its
            // spaces would not match the bare address of a mail.
            const QString address = m_junkRulesFile->GetValue(QStringLiteral("Email Address"), r).toString().trimmed();
            AddJunkSenderEmail(address);
            // An address listed already counts as converted.
            if (!IsJunkSender(address)) {
                logLine(QStringLiteral("Failed to convert junk address ") + QString::number(r), 0);
                rowsFailed << r;
                converted = false;
            }
        }
        // Junk rows share the counters with the rules, so a single stored address is enough for
        // the conversion not to count as a total failure.
        noteRowsNotConverted(RuleFilesV1::FileName(Kind::Junk), tried, rowsFailed);
    }
    logLine(QStringLiteral("Ostrel->ConvertJunkAddressesv1tov3: ") + QString::number(rows) +
                QStringLiteral(" junk senders imported to database"),
            0);
    return converted;
}

void classOstrel::CreateJunkRules()
{
    Err::Attempt guard;
    // LoadRulesV1 sets this object; before that there is nothing to create the file with, and the
    // call does nothing.
    if (!m_junkRulesFile)
        return;
    QStringList headings;
    QList<int16_t> types;
    RuleFilesV1::Columns(Kind::Junk, &headings, &types);
    m_junkRulesFile->CreateFile(RuleFilesV1::FilePath(m_rulesLocation, Kind::Junk), headings, types,
                                QStringLiteral("Junk Addresses"));
}

void classOstrel::CreateIncomingRulesFile()
{
    Err::Attempt guard;
    if (!m_incomingRulesFile)
        return;
    QStringList headings;
    QList<int16_t> types;
    // The same column list that LoadRulesV1 checks the file against, so a file created here fits
    // the next load.
    DefineIncomingRulesColumns(headings, types);
    m_incomingRulesFile->CreateFile(RuleFilesV1::FilePath(m_rulesLocation, Kind::Incoming), headings, types,
                                    QStringLiteral("Incoming Rules"));
}

void classOstrel::CreateOutgoingRulesFile()
{
    Err::Attempt guard;
    // As with the other two files, nothing is written until the file object exists.
    if (!m_sentRulesFile)
        return;
    QStringList headings;
    QList<int16_t> types;
    RuleFilesV1::Columns(Kind::Outgoing, &headings, &types);
    m_sentRulesFile->CreateFile(RuleFilesV1::FilePath(m_rulesLocation, Kind::Outgoing), headings, types,
                                QStringLiteral("Outgoing Rules"));
}
