/*
 * Describes the version-1 CSV rule files, vets one before it is loaded, and writes new ones.
 * Columns gives the template of a kind; CheckFile measures a file against it, working from the raw
 * bytes through the count line and the column lines to the rows, and stops at the first fault.
 * WriteFile checks its headings against the same template and then fills the file through
 * DataFileClass. FlagValue and IsBlankRow interpret cells after loading, so their idea of a flag
 * word and of a text column has to agree with the check.
 */
#include "engine/RuleFilesV1.h"

#include "core/DataFileClass.h"
#include "core/modConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Version-1 files are a few hundred rows at most; anything far larger is no rule file.
constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;
constexpr int32_t kMaxColumns = 64;

const QString kFrom = QStringLiteral("From");
const QString kTo = QStringLiteral("To");
const QString kSubject = QStringLiteral("Including this text in subject");
const QString kBody = QStringLiteral("Including this text in body");
const QString kTargetFolder = QStringLiteral("Target Folder");
const QString kCopyOrMove = QStringLiteral("Copy or Move");
const QString kStop = QStringLiteral("Stop Processing?");
const QString kMarkAsRead = QStringLiteral("Mark as read");
const QString kEmailAddress = QStringLiteral("Email Address");

// Ignores case, as the heading checks do, so "stop processing?" is still held to yes/no values.
bool isFlagHeading(const QString& heading)
{
    return heading.compare(kStop, Qt::CaseInsensitive) == 0 || heading.compare(kMarkAsRead, Qt::CaseInsensitive) == 0;
}

// Whether a column of the type code reads its cells back as they stand in the file (flag columns
// also as yes/no words). Number, date and time columns turn an address or folder into a number, a
// date or nothing; a flag column turns it into true or false, and makes every row alike when
// duplicates are removed.
bool typeFits(const QString& heading, int16_t type)
{
    // Codes outside these four fit any heading. Code 3 passes for "Mark as read" but not for "To".
    constexpr int16_t kNumber = 2, kFlag = 3, kDate = 4, kTime = 9;
    if (type == kNumber || type == kDate || type == kTime)
        return false;
    return type != kFlag || isFlagHeading(heading);
}

bool isFlagWord(const QString& text)
{
    // Built once, in lower case, which is why the text is lowered before the lookup. Callers trim
    // first. An empty cell is accepted here and read as false by FlagValue.
    static const QSet<QString> words{QStringLiteral("yes"), QStringLiteral("y"), QStringLiteral("true"),
                                     QStringLiteral("no"),  QStringLiteral("n"), QStringLiteral("false")};
    return text.isEmpty() || words.contains(text.toLower());
}

// The headings a file of the kind may carry.
QStringList knownHeadings(RuleFilesV1::Kind kind)
{
    // Order does not matter here, unlike in Columns. "Mark as read" is accepted in an outgoing
    // file although a newly created one has no such column.
    switch (kind) {
    case RuleFilesV1::Kind::Incoming:
    case RuleFilesV1::Kind::Outgoing:
        return {kFrom, kTo, kSubject, kBody, kTargetFolder, kCopyOrMove, kStop, kMarkAsRead};
    case RuleFilesV1::Kind::Junk:
        return {kEmailAddress};
    }
    return {};
}

// The number of cells of a data line as the data file splits it; *stray is set when a cell opens
// a double quote that the line never closes.
int countCells(const QString& line, bool* stray)
{
    // The count is one more than the separating commas: an empty line has one cell and "a," has
    // two. In a,"b,c",d the quoted cell starts at position 2, its closing quote-comma pair is
    // found at 6, and the scan resumes at 8 for the third cell.
    const qsizetype len = line.size();
    int n = 0;
    qsizetype pos = 0;
    for (;;) {
        ++n;
        // Only a quote at the very start of a cell opens quoting; the one in O"Brien is ordinary
        // text.
        if (pos < len && line[pos] == u'"') {
            const qsizetype close = line.indexOf(QLatin1StringView("\","), pos + 1);
            if (close >= 0) {
                pos = close + 2;
                continue;
            }
            // The last cell has no comma after it, so its closing quote must end the line. The
            // length test keeps a lone quote from counting as both opener and closer.
            if (len - pos < 2 || line[len - 1] != u'"')
                *stray = true;
            return n;
        }
        const qsizetype comma = line.indexOf(u',', pos);
        if (comma < 0)
            return n;
        pos = comma + 1;
    }
}

}  // namespace

namespace RuleFilesV1 {

QString FileName(Kind kind)
{
    switch (kind) {
    case Kind::Incoming: return QStringLiteral("Incoming Mail.csv");
    case Kind::Outgoing: return QStringLiteral("Outgoing Mail.csv");
    case Kind::Junk: return QStringLiteral("Junk Mail.csv");
    }
    return {};
}

QString FilePath(const QString& location, Kind kind)
{
    return location + QLatin1Char('/') + FileName(kind);
}

// The two lists run in parallel and must be changed together; the empty element 0 lets column c be
// read as headings[c]. CheckFile compares incoming files with this order, so moving an entry would
// refuse existing files.
int16_t Columns(Kind kind, QStringList* headings, QList<int16_t>* types)
{
    switch (kind) {
    case Kind::Incoming:
        *headings = {QString(), kFrom, kTo, kSubject, kBody, kTargetFolder, kCopyOrMove, kStop, kMarkAsRead};
        *types = {0, 1, 1, 1, 1, 1, 1, 3, 3};
        break;
    case Kind::Outgoing:
        *headings = {QString(), kTo, kFrom, kSubject, kBody, kTargetFolder, kCopyOrMove, kStop};
        *types = {0, 1, 1, 1, 1, 1, 1, 3};
        break;
    case Kind::Junk:
        *headings = {QString(), kEmailAddress};
        *types = {0, 1};
        break;
    }
    return int16_t(headings->size() - 1);
}

// Writes *why only when it returns false. The order of the checks matters: each stage relies on
// what the one before has established, such as enough lines to index.
bool CheckFile(Kind kind, const QString& path, QString* why)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    const QString name = QDir::toNativeSeparators(path);
    // Puts the path before every reason, so that each check can end in a single return.
    auto refuse = [&](const QString& reason) {
        *why = name + QStringLiteral(": ") + reason;
        return false;
    };
    if (!info.isFile())
        return refuse(QStringLiteral("it is not a file"));
    // Tested before readAll, so an oversized file is never pulled into memory.
    if (info.size() > kMaxFileBytes)
        return refuse(QStringLiteral("it is too large to be a rule file (%1 bytes)").arg(info.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure; without this test a partly read file would
    // be judged as if whole.
    if (file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    // UTF-16 text is refused here too, since its ASCII characters each carry a zero byte.
    if (bytes.contains('\0'))
        return refuse(QStringLiteral("it is not a text file"));

    // Lines as the data file reads them.
    QList<QByteArray> raw = bytes.split('\n');
    // A final line end leaves one empty piece after the split, which is no line. Only one is
    // dropped, so a real blank line at the end stays as a row. An empty file ends up with no
    // lines.
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    QStringList lines;
    for (QByteArray& line : raw) {
        // Takes off a single carriage return, so CRLF and LF files give the same lines.
        if (line.endsWith('\r'))
            line.chop(1);
        lines << DecodeTextLine(line);
    }
    if (lines.isEmpty())
        return refuse(QStringLiteral("it is empty"));

    bool ok = false;
    const int32_t columns = DataFileClass::GetCsvField(lines[0], 1).trimmed().toInt(&ok);
    if (!ok || columns < 1 || columns > kMaxColumns)
        return refuse(QStringLiteral("line 1 gives no column count (\"%1\")").arg(lines[0]));
    // Guarantees that lines[1] to lines[columns] exist for the loop below. A count of 8 followed
    // by two column lines gives 3 lines where 9 are needed.
    if (lines.size() < 1 + columns)
        return refuse(QStringLiteral("%1 columns are declared but only %2 are described").arg(columns).arg(lines.size() - 1));

    QStringList known = knownHeadings(kind);
    QStringList expected;
    QList<int16_t> unusedTypes;
    Columns(kind, &expected, &unusedTypes);
    QStringList headings;
    QSet<QString> seen;
    for (int32_t c = 1; c <= columns; ++c) {
        const QString& line = lines[c];
        // The incoming file takes the template's headings; the others are looked up by their
        // headings exactly as the file spells them, spaces included.
        const QString heading = kind == Kind::Incoming ? DataFileClass::GetCsvField(line, 1).trimmed()
                                                       : DataFileClass::GetCsvField(line, 1);
        int16_t type = 0;
        bool stray = false;
        if (countCells(line, &stray) != 2 || stray || !TextToInt16(DataFileClass::GetCsvField(line, 2), &type))
            return refuse(QStringLiteral("line %1 is no column (\"%2\")").arg(c + 1).arg(line));
        const QString folded = heading.toLower();
        if (kind == Kind::Incoming) {
            // Read by position: every column must be the one the template has in its place.
            if (c >= expected.size())
                return refuse(QStringLiteral("it has %1 columns where at most %2 are expected")
                                  .arg(columns)
                                  .arg(expected.size() - 1));
            // The size test above protects this index: the incoming template has elements 0 to 8,
            // so a ninth column is refused before expected[9] is touched. Fewer columns may pass,
            // as a leading part of the template.
            if (heading.compare(expected[c], Qt::CaseInsensitive) != 0)
                return refuse(QStringLiteral("column %1 is \"%2\" where \"%3\" is expected").arg(c).arg(heading, expected[c]));
        } else {
            bool isKnown = false;
            for (const QString& k : known)
                isKnown = isKnown || k.compare(heading, Qt::CaseInsensitive) == 0;
            if (!isKnown)
                return refuse(QStringLiteral("column %1, \"%2\", is no column of this file").arg(c).arg(heading));
            // Compares the lowered heading, so "To" and "to" count as the same column.
            if (seen.contains(folded))
                return refuse(QStringLiteral("column \"%1\" is named twice").arg(heading));
            // Read with the file's own type codes (the incoming file takes the template's).
            if (!typeFits(heading, type))
                return refuse(QStringLiteral("column \"%1\" has type code %2, which does not read it as it stands")
                                  .arg(heading)
                                  .arg(type));
        }
        seen.insert(folded);
        headings << heading;
    }
    // An incoming file with only From and To passes the loop above, as both stand in their places,
    // and is refused here.
    const QString required = kind == Kind::Junk ? kEmailAddress : kTargetFolder;
    if (!seen.contains(required.toLower()))
        return refuse(QStringLiteral("it has no column \"%1\"").arg(required));

    // Rows follow the count line and the column lines. With 8 columns the first is lines[9],
    // reported as row 1.
    for (qsizetype l = 1 + columns; l < lines.size(); ++l) {
        const QString& line = lines[l];
        const qsizetype rowNumber = l - columns;
        bool stray = false;
        const int cells = countCells(line, &stray);
        if (stray)
            return refuse(QStringLiteral("row %1 has a quote that is never closed (\"%2\")").arg(rowNumber).arg(line));
        // The row's fields in one pass: a row of many cells costs its length, not its square.
        const QStringList fields = DataFileClass::GetCsvFields(line);
        // Counts cells from 1 like the data file, and yields an empty text past the end of the
        // list.
        const auto fieldAt = [&fields](int c) { return c <= fields.size() ? fields[c - 1] : QString(); };
        // Surplus cells are tolerated while empty, as trailing commas leave them. An unquoted "Re:
        // a, b" in a full seven-column row pushes the last value into cell 8, which is refused.
        for (int c = columns + 1; c <= cells; ++c) {
            if (!fieldAt(c).isEmpty())
                return refuse(QStringLiteral("row %1 has more cells than the file has columns (\"%2\")")
                                  .arg(rowNumber)
                                  .arg(line));
        }
        // Stops at the cells the row really has, so short rows pass. Unlike expected, headings has
        // no empty first element, hence c - 1.
        for (int32_t c = 1; c <= columns && c <= cells; ++c) {
            if (!isFlagHeading(headings[c - 1]))
                continue;
            const QString cell = fieldAt(c).trimmed();
            if (!isFlagWord(cell))
                return refuse(QStringLiteral("row %1: \"%2\" in column \"%3\" is no yes/no value")
                                  .arg(rowNumber)
                                  .arg(cell, headings[c - 1]));
        }
    }
    return true;
}

bool FlagValue(const QVariant& cell)
{
    // A column typed as a flag may already deliver a bool; other cells are judged by their words.
    // These must match the true words of isFlagWord, or a cell could pass the check and then be
    // read as false.
    if (cell.typeId() == QMetaType::Bool)
        return cell.toBool();
    const QString t = cell.toString().trimmed().toLower();
    return t == QLatin1StringView("yes") || t == QLatin1StringView("y") || t == QLatin1StringView("true");
}

// Flags and "Copy or Move" are left out, so a row holding nothing but those still counts as blank.
bool IsBlankRow(DataFileClass& file, Kind kind, int32_t row)
{
    const QStringList texts = kind == Kind::Junk ? QStringList{kEmailAddress}
                                                 : QStringList{kFrom, kTo, kSubject, kBody, kTargetFolder};
    for (const QString& heading : texts) {
        if (!file.GetValue(heading, row).toString().trimmed().isEmpty())
            return false;
    }
    return true;
}

// Validates every heading of every row before the file is created, so an unknown one leaves
// nothing on disk.
bool WriteFile(Kind kind, const QString& path, const QList<QMap<QString, QString>>& rows, QString* why)
{
    QStringList headings;
    QList<int16_t> types;
    Columns(kind, &headings, &types);
    for (const QMap<QString, QString>& row : rows) {
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            bool isKnown = false;
            // Skips the empty element 0, which would otherwise let an empty key pass as a column.
            for (const QString& h : headings)
                isKnown = isKnown || (!h.isEmpty() && h.compare(it.key(), Qt::CaseInsensitive) == 0);
            if (!isKnown) {
                *why = QStringLiteral("\"%1\" is no column of %2").arg(it.key(), FileName(kind));
                return false;
            }
        }
    }
    DataFileClass file;
    // Returns without removing anything, because the file at path may be one that was there
    // before.
    if (!file.CreateFile(path, headings, types)) {
        *why = QStringLiteral("%1 exists already or cannot be written").arg(QDir::toNativeSeparators(path));
        return false;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A created file already has row 1, so the first rule fills it and only later ones add a
        // row; three rules call AddRow twice. An empty map keeps its row's new-row values.
        const int32_t r = i == 0 ? 1 : file.AddRow();
        for (auto it = rows[i].cbegin(); it != rows[i].cend(); ++it) {
            // One refused value gives up the whole file: it is closed and then removed, so that no
            // partial set of rules stays behind.
            if (!file.SetValue(it.key(), r, it.value())) {
                file.CloseFile();
                QFile::remove(path);
                *why = QStringLiteral("the file cannot hold \"%1\"").arg(it.value());
                return false;
            }
        }
    }
    file.CloseFile();
    return true;
}

}  // namespace RuleFilesV1
