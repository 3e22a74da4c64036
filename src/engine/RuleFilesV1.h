#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

class DataFileClass;

// The three rule files of the first version of the system, kept in the data-file location in the
// typed data-file layout (DataFileClass): "Incoming Mail.csv" and "Outgoing Mail.csv" hold one
// rule a row, "Junk Mail.csv" one blocked sender a row. The engine converts them into the rules
// database once (classOstrel::ReadRules); this is what it needs to know of the files.
namespace RuleFilesV1 {

enum class Kind { Incoming, Outgoing, Junk };

// "Incoming Mail.csv", "Outgoing Mail.csv", "Junk Mail.csv".
QString FileName(Kind kind);
// location + "/" + FileName(kind).
QString FilePath(const QString& location, Kind kind);

// The columns a file of that kind is created with, numbered as the data file numbers them
// (element 0 empty). Returns the column count: 8 incoming, 7 outgoing, 1 junk.
int16_t Columns(Kind kind, QStringList* headings, QList<int16_t>* types);

// Looks at a file before it is loaded, without changing it. A file that a load would misread is
// refused with the reason:
//   - a count line that gives no column count, or fewer column lines than it declares;
//   - a column that is not "heading,type code", or whose heading the kind does not know; an
//     incoming file's columns must stand in their places (it is read by position) and reach at
//     least "Target Folder"; the other files are read by heading and may not name one twice, and
//     their type codes must read the cells as they stand (no number, date or time column, and a
//     flag column only for a flag); a rules file needs "Target Folder", the junk file
//     "Email Address";
//   - a row with more cells than columns (a comma outside quotes), a cell that opens a quote and
//     never closes it, or a flag cell that is not yes/no, y/n or true/false (or empty).
// A missing file is no fault (it holds nothing).
bool CheckFile(Kind kind, const QString& path, QString* why);

// A flag cell however the file typed its column: true for "yes", "y" and "true" in any case.
bool FlagValue(const QVariant& cell);

// A row that names no sender, recipient, text or folder (or, in the junk file, no address): the
// row of new-row values a created file holds, or an empty line. Such a row is no rule.
bool IsBlankRow(DataFileClass& file, Kind kind, int32_t row);

// Writes a new file of the kind with these rows, each given as cell texts by heading (headings the
// kind does not know are refused; missing ones take the new-row values). A file that exists is
// left alone. Without rows the file holds one row of new-row values, as a file the engine creates.
bool WriteFile(Kind kind, const QString& path, const QList<QMap<QString, QString>>& rows, QString* why);

}  // namespace RuleFilesV1
