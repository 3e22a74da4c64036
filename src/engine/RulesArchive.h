#pragma once
#include <QString>
#include <QtGlobal>

// The rules export file: a zip archive whose single entry is the rules database, stored under its
// bare name "Rules.mdb". Writing replaces the archive only once the new one is complete. Reading
// treats the archive as outside input: only the one top-level entry "Rules.mdb" is taken out, into
// a new folder that only the user can open, and only when the whole archive is sound:
//   - an entry whose name is absolute or climbs out of its folder ("..") refuses the archive;
//   - "Rules.mdb" must stand at the top level, once, as a plain file (not a link, not encrypted),
//     no larger than the size cap;
//   - the extracted bytes must match the entry's size and checksum, and the file must be a rules
//     database (it opens and holds the Rules table) of plain tables (no view, trigger, computed
//     column or index on an expression: nothing of the file's own runs when it is read) with no
//     more rules, action rows and groups than the bounds below.
// Nothing here logs or shows anything; failures come back as one sentence for the user.
namespace RulesArchive {

// The entry name of the database in an export archive.
QString EntryName();

// The largest database an import takes out of an archive.
inline constexpr qint64 kMaxDatabaseBytes = 512LL * 1024 * 1024;
// The most rules, action rows and groups an imported database may hold; more refuse the archive.
inline constexpr qint64 kMaxImportedRules = 10000;
inline constexpr qint64 kMaxImportedActions = 100000;
inline constexpr qint64 kMaxImportedGroups = 10000;

// Writes archivePath holding databaseFile as its single entry "Rules.mdb" (deflated). An existing
// archive is replaced; a failed write leaves it as it was. False with *error when it fails.
bool WriteArchive(const QString& databaseFile, const QString& archivePath, QString* error);

// Takes "Rules.mdb" out of archivePath into a new private temporary folder. On success *folder is
// that folder and *databaseFile the extracted file; the caller removes the folder with
// RemoveFolder. On failure nothing is left behind and *error says why.
bool ExtractDatabase(const QString& archivePath, QString* folder, QString* databaseFile, QString* error,
                     qint64 maxBytes = kMaxDatabaseBytes);

// True when path is a database file of plain tables that opens, holds the table Rules and stays
// within the bounds on rules, action rows and groups; *error says why not.
bool IsRulesDatabase(const QString& path, QString* error);

// Deletes a folder that ExtractDatabase made, with everything in it. True when it is gone.
bool RemoveFolder(const QString& folder);

}  // namespace RulesArchive
