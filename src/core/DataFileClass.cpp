/*
 * Holds a table of typed columns in memory and keeps it in a comma-separated text file: a line
 * with the column and row counts, a line with heading and type for each column, then the rows.
 * OpenFile and OpenFileCheckTemplate go through openWith, which closes the table at hand, reads
 * the new one and may drop duplicate rows. Cells are kept as text and converted by type in
 * GetValue2 and SetValue2. m_changed tells CloseFile and SaveFile whether to write. Columns and
 * rows count from 1 in the methods, while the lists behind them count from 0.
 */
#include "core/DataFileClass.h"

#include "core/ErrorTrap.h"
#include "core/FileHandler.h"
#include "core/modConvert.h"
#include "core/modSaveFile.h"
#include "platform/err/Err.h"
#include "platform/win/Clock.h"
#include "platform/win/Modal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// The numbers are written into the heading lines, so changing one would give columns of existing
// files another type.
enum ColumnType : int16_t { Text = 1, Number = 2, Flag = 3, Date = 4, Time = 9 };

// A table never takes more room up front than this many rows, whatever its count line says.
constexpr int32_t kMaxPresizedRows = 10000;

// Compared in lower case, so "TRUE", "True" and "true" are alike. A cell with a text that is
// neither here nor in isFlagNo reads as false.
bool isFlagYes(const QString& text)
{
    const QString t = text.toLower();
    return t == QLatin1StringView("yes") || t == QLatin1StringView("y") ||
           t == QLatin1StringView("true");
}

bool isFlagNo(const QString& text)
{
    const QString t = text.toLower();
    return t == QLatin1StringView("no") || t == QLatin1StringView("n") ||
           t == QLatin1StringView("false");
}

// A cell as the file writes it.
QString cellForFile(const QString& cell)
{
    // A comma would otherwise split the cell in two. Quotes inside are not doubled: "x is written
    // as ""x" and the reader takes one quote off either end.
    if (cell.contains(u',') || cell.startsWith(u'"'))
        return u'"' + cell + u'"';
    return cell;
}

// Texts that the reader cannot give back as they were written.
bool fileCanCarry(const QString& text)
{
    // A line break would start a new row. A leading comma would be written as ",x" where the first
    // two characters already read as the end of a quoted field, and a quote followed by a comma
    // would end the field early in the same way.
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.startsWith(u',') &&
           !text.contains(QLatin1StringView("\","));
}

QDateTime parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // Tried in order with the day before the month, so 03/04/2021 is 3 April. A text that fits
    // none, such as 00/00/0000, gives an invalid date.
    for (const char* format : {"dd/MM/yyyy", "d/M/yyyy", "dd/MM/yyyy hh:mm:ss", "d/M/yyyy h:mm:ss",
                               "dd/MM/yyyy hh:mm", "yyyy-MM-dd", "yyyy-MM-ddThh:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1StringView(format));
        if (dt.isValid())
            return dt;
    }
    return {};
}

QTime parseTime(const QString& text)
{
    QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    // 05/03/2021 14:30 becomes 14:30, while 2:30 PM has no slash before its blank and keeps its
    // PM.
    if (blank > 0 && t.left(blank).contains(u'/'))
        t = t.mid(blank + 1);  // a date with a time: the time
    for (const char* format : {"h:mm", "hh:mm", "h:mm:ss", "hh:mm:ss", "h:mm AP", "h:mm:ss AP"}) {
        const QTime time = QTime::fromString(t, QLatin1StringView(format));
        if (time.isValid())
            return time;
    }
    return {};
}

}  // namespace

DataFileClass::~DataFileClass()
{
    if (m_open || m_changed)
        CloseFile();
}

void DataFileClass::reset()
{
    m_rows = 0;
    m_columns = 0;
    m_headings.clear();
    m_types.clear();
    m_cells.clear();
    // A remembered column number belongs to the columns just cleared and could point to a wrong
    // column of the next table.
    m_lookupText.clear();
    m_lookupColumn = 0;
}

namespace {

// Walks the fields of a line in order, each step from the end of the last field to the end of
// the next, by the file's quoting rules; it stops after the field that reaches the line's end.
class CsvFieldWalk
{
public:
    // Keeps a reference to the line, which must outlive the walk.
    explicit CsvFieldWalk(const QString& line) : m_line(line), m_len(line.size()) {}

    // Moves on by one field. m_end is the position of the comma that closes the field, or the
    // line's length: for a,b the first field has start 1 and end 2, the second start 3 and end 3.
    bool next()
    {
        // The count lets an empty line give one empty field before the walk ends.
        if (m_count > 0 && m_end >= m_len)
            return false;
        // Positions count from 1, as the file format was defined.
        if (m_end > 0)
            m_start = m_end + 1;
        const bool quoted = m_start <= m_len && m_line[m_start - 1] == u'"';
        if (!quoted) {
            const qsizetype comma = m_start <= m_len ? m_line.indexOf(u',', m_start - 1) : -1;
            m_end = comma >= 0 ? comma + 1 : m_len;
            m_endsAtComma = comma >= 0;
        } else {
            // Inside quotes a lone comma is text; the field ends at a quote with a comma behind
            // it. In "a,b",c that pair lies at index 4, so m_end is 6, the comma's position.
            const qsizetype pair = m_line.indexOf(QLatin1StringView("\","), m_start - 1);
            m_end = pair >= 0 ? pair + 2 : m_len;
            m_endsAtComma = pair >= 0;
        }
        ++m_count;
        return true;
    }

    int count() const { return m_count; }

    QString field() const
    {
        // The last field runs to the end of the line; a field ended by the line's last character, a
        // comma, does not take that comma in (the empty field after it is the row's last cell).
        qsizetype end = m_end;
        // The last field has no comma to leave out, so the end moves one past the last character:
        // for a,b the second field is taken from 3 up to 4 and gives b.
        if (end == m_len && !m_endsAtComma)
            ++end;
        QString field = end > m_start ? m_line.mid(m_start - 1, end - m_start) : QString();
        if (field == QLatin1StringView(",") && end == m_start + 1)
            field.clear();
        if (field.startsWith(u'"')) {
            field.remove(0, 1);
            if (field.endsWith(u'"') || field.endsWith(u','))
                field.chop(1);
        }
        return field;
    }

private:
    const QString& m_line;
    const qsizetype m_len;
    int m_count = 0;
    qsizetype m_end = 0;
    qsizetype m_start = 1;
    bool m_endsAtComma = false;
};

}  // namespace

// n counts from 1. A field beyond the end of the line gives empty text, so short rows can be read
// without a check.
QString DataFileClass::GetCsvField(const QString& line, int n)
{
    CsvFieldWalk walk(line);
    while (walk.next()) {
        if (walk.count() == n)
            return walk.field();
    }
    return {};
}

QStringList DataFileClass::GetCsvFields(const QString& line)
{
    QStringList fields;
    CsvFieldWalk walk(line);
    while (walk.next())
        fields << walk.field();
    return fields;
}

QString DataFileClass::DefaultValue(int16_t intColType)
{
    switch (intColType) {
    case Number: return QStringLiteral("0");
    case Flag: return QStringLiteral("false");
    case Date: return QStringLiteral("00/00/0000");
    case Time: return QStringLiteral("00:00:00");
    default: return {};
    }
}

bool DataFileClass::WriteDataFile()
{
    QString text = QString::number(m_columns) + u',' + QString::number(m_rows) + QStringLiteral("\r\n");
    for (int32_t c = 1; c <= m_columns; ++c)
        text += m_headings[c - 1] + u',' + QString::number(m_types[c - 1]) + QStringLiteral("\r\n");
    for (int32_t r = 1; r <= m_rows; ++r) {
        for (int32_t c = 1; c <= m_columns; ++c) {
            if (c > 1)
                text += u',';
            text += cellForFile(cell(c, r));
        }
        text += QStringLiteral("\r\n");
    }
    if (SaveFileAtomically(m_fileName, text.toUtf8()))
        return true;
    MsgBox(m_fileName + QStringLiteral("\r\r") + Err::Description(), vbExclamation,
           QStringLiteral("Save Data File Error"));
    LogPendingError(QStringLiteral("DataFile->WriteDataFile ") + QDir::toNativeSeparators(m_fileName));
    return false;
}

// Expects the error to be raised already, since the message text comes from Err::Description.
void DataFileClass::reportReadFailure()
{
    MsgBox(m_fileName + QStringLiteral("\r\r") + Err::Description(), vbExclamation,
           QStringLiteral("Read Data File Error"));
    LogPendingError(QStringLiteral("DataFile->ReadDataFile ") + QDir::toNativeSeparators(m_fileName));
}

bool DataFileClass::readLines(QStringList* lines)
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Err::Raise(QFileInfo(m_fileName).isDir() ? Err::PathFileAccessError : Err::PermissionDenied);
        reportReadFailure();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Err::Raise(Err::DeviceIOError);
        reportReadFailure();
        return false;
    }
    QList<QByteArray> raw = bytes.split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();  // the end of the last line, not a line of its own
    lines->clear();
    lines->reserve(raw.size());
    for (QByteArray& line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines->append(DecodeTextLine(line));
    }
    return true;
}

// The column count must be readable, because it tells where the rows begin, while a bad row count
// is tolerated: 3,x gives 3 columns and 0 expected rows.
bool DataFileClass::readCountLine(const QStringList& lines, int32_t* columns, int32_t* expectedRows)
{
    if (lines.isEmpty()) {
        Err::Raise(Err::InputPastEnd);
        reportReadFailure();
        return false;
    }
    bool ok = false;
    *columns = GetCsvField(lines.first(), 1).trimmed().toInt(&ok);
    if (!ok || *columns < 0) {
        Err::Raise(Err::TypeMismatch,
                   QStringLiteral("Type mismatch: line 1 gives no column count (\"%1\")").arg(lines.first()));
        reportReadFailure();
        return false;
    }
    *expectedRows = GetCsvField(lines.first(), 2).trimmed().toInt(&ok);
    if (!ok || *expectedRows < 0)
        *expectedRows = 0;  // the row count only sizes the table
    return true;
}

// Appends to the headings, types and cells, so the table must be empty beforehand; openWith sees
// to that through CloseFile.
bool DataFileClass::ReadDataFile()
{
    QStringList lines;
    int32_t declaredColumns = 0, expectedRows = 0;
    if (!readLines(&lines) || !readCountLine(lines, &declaredColumns, &expectedRows))
        return false;
    qsizetype next = 1;
    for (int32_t c = 1; c <= declaredColumns; ++c, ++next) {
        if (next >= lines.size()) {
            Err::Raise(Err::InputPastEnd,
                       QStringLiteral("Input past end of file: %1 columns declared, %2 found")
                           .arg(declaredColumns)
                           .arg(c - 1));
            reportReadFailure();
            return false;
        }
        int16_t type = Text;
        TextToInt16(GetCsvField(lines[next], 2), &type);
        m_headings << GetCsvField(lines[next], 1);
        m_types << type;
        m_columns = c;
    }
    m_cells.reserve(std::min(expectedRows, kMaxPresizedRows));
    for (; next < lines.size(); ++next) {
        QStringList row;
        row.reserve(m_columns);
        // Gives the row exactly m_columns cells, which indexing by column relies on: missing
        // fields become empty and surplus ones are left out.
        for (int32_t c = 1; c <= m_columns; ++c)
            row << GetCsvField(lines[next], c);
        m_cells << row;
    }
    m_rows = int32_t(m_cells.size());
    return true;
}

// Takes headings and types from the template and matches the file's fields to them by position;
// the file's own heading lines are skipped, not compared.
bool DataFileClass::ReadDataFileWithTemplate(const QStringList& colHeadings,
                                             const QList<int16_t>& colTypes)
{
    QStringList lines;
    int32_t fileColumns = 0, expectedRows = 0;
    if (!readLines(&lines) || !readCountLine(lines, &fileColumns, &expectedRows))
        return false;
    // Entry 0 of the template lists is unused, so a list of 4 headings gives 3 columns.
    const int32_t templateColumns = std::max<int32_t>(0, int32_t(colHeadings.size()) - 1);
    for (int32_t c = 1; c <= templateColumns; ++c) {
        m_headings << colHeadings[c];
        m_types << (c < colTypes.size() ? colTypes[c] : int16_t(Text));
    }
    m_columns = templateColumns;
    // The sum is made in qsizetype, as adding 1 to the largest int32_t would overflow.
    if (qsizetype(fileColumns) + 1 > lines.size()) {
        Err::Raise(Err::InputPastEnd,
                   QStringLiteral("Input past end of file: %1 columns declared, %2 found")
                       .arg(fileColumns)
                       .arg(lines.size() - 1));
        reportReadFailure();
        return false;
    }
    m_cells.reserve(std::min(expectedRows, kMaxPresizedRows));
    for (qsizetype next = 1 + fileColumns; next < lines.size(); ++next) {
        QStringList row;
        row.reserve(m_columns);
        // With 2 columns in the file and 4 in the template, columns 3 and 4 get the default of
        // their type; with 5 in the file, the fifth field is dropped.
        for (int32_t c = 1; c <= m_columns; ++c)
            row << (c <= fileColumns ? GetCsvField(lines[next], c) : DefaultValue(m_types[c - 1]));
        m_cells << row;
    }
    m_rows = int32_t(m_cells.size());

    if (fileColumns != templateColumns) {
        QString note = QStringLiteral("DataFile->OpenFileCheckTemplate: %1 has %2 columns where %3 "
                                      "are expected; it is rewritten with the expected columns")
                           .arg(QDir::toNativeSeparators(m_fileName))
                           .arg(fileColumns)
                           .arg(templateColumns);
        if (fileColumns > templateColumns) {
            // The surplus columns leave the file: keep the file as it was beside it.
            const QString backup = m_fileName + QStringLiteral(".bak");
            // QFile::copy does not overwrite, so an earlier backup has to go first.
            QFile::remove(backup);
            if (!QFile::copy(m_fileName, backup)) {
                LogLine(note + QStringLiteral(" - not done: no copy could be kept as ") +
                            QDir::toNativeSeparators(backup),
                        0);
                return true;
            }
            note += QStringLiteral("; the file as it was is kept as ") + QDir::toNativeSeparators(backup);
        }
        LogLine(note, 0);
        WriteDataFile();
    }
    return true;
}

void DataFileClass::CloseFile()
{
    // Must come before reset, which empties the table to be written.
    if (m_changed)
        WriteDataFile();
    m_changed = false;
    reset();
    m_open = false;
}

void DataFileClass::SaveFile()
{
    // After a failed write m_changed stays set, so the next SaveFile or CloseFile tries again.
    if (m_changed && WriteDataFile())
        m_changed = false;
}

bool DataFileClass::CreateFile(const QString& dataFile, const QStringList& ColumnHeadings,
                               const QList<int16_t>& ColumnTypes, const QString& TheName)
{
    CloseFile();
    m_name = TheName.isNull() ? GetLastPathPart(dataFile, QStringLiteral("/")) : TheName;
    if (QFileInfo::exists(dataFile)) {
        LogLine(QStringLiteral("DataFile->CreateFile: ") + QDir::toNativeSeparators(dataFile) +
                    QStringLiteral(" exists already; it is left as it is"),
                4);
        return false;
    }
    m_fileName = dataFile;
    m_columns = std::max<int32_t>(0, int32_t(ColumnHeadings.size()) - 1);
    for (int32_t c = 1; c <= m_columns; ++c) {
        m_headings << ColumnHeadings[c];
        m_types << (c < ColumnTypes.size() ? ColumnTypes[c] : int16_t(Text));
    }
    // A new file starts with one row of default values.
    AddRow();
    if (!WriteDataFile()) {
        reset();
        return false;
    }
    m_open = true;
    m_changed = false;
    return true;
}

// Counts the rows that repeat an earlier one and, unless ReportOnly is set, drops them and writes
// the file, even if none was found. The first of equal rows stays and the order is kept. With
// fewer than two rows nothing is done.
int16_t DataFileClass::RemoveDuplicates(bool ReportOnly)
{
    if (m_rows < 2)
        return 0;
    // Rows are equal when every text cell is equal without regard to case and every flag cell
    // says the same; one pass with a set of row keys finds them, however many rows there are.
    auto rowKey = [this](int32_t r) {
        QString key;
        for (int32_t c = 1; c <= m_columns; ++c) {
            const QString part = m_types[c - 1] == Flag ? QString(isFlagYes(cell(c, r)) ? u'1' : u'0')
                                                        : cell(c, r).toCaseFolded();
            // The length in front keeps cells apart: ab and c give 2:ab1:c, a and bc give 1:a2:bc.
            // Without it both rows would be abc.
            key += QString::number(part.size()) + QLatin1Char(':') + part;
        }
        return key;
    };
    QSet<QString> seen;
    QList<QStringList> kept;
    int32_t duplicates = 0;
    for (int32_t r = 1; r <= m_rows; ++r) {
        const QString key = rowKey(r);
        if (seen.contains(key)) {
            ++duplicates;
        } else {
            seen.insert(key);
            kept << m_cells[r - 1];
        }
    }
    if (!ReportOnly) {
        m_cells = kept;
        m_rows = int32_t(kept.size());
        WriteDataFile();
    }
    // The result is 16 bits wide, so 40000 duplicates are reported as 32767.
    return int16_t(std::min(duplicates, 32767));
}

void DataFileClass::SwapRows(int32_t firstRow, int32_t secondRow, bool)
{
    if (firstRow < 1 || firstRow > m_rows || secondRow < 1 || secondRow > m_rows)
        return;
    m_cells.swapItemsAt(firstRow - 1, secondRow - 1);
}

QString DataFileClass::ColHeading(int16_t colIndex) const
{
    return colIndex >= 1 && colIndex <= m_columns ? m_headings[colIndex - 1] : QString();
}

int16_t DataFileClass::ColType(int16_t colIndex) const
{
    return colIndex >= 1 && colIndex <= m_columns ? m_types[colIndex - 1] : int16_t(0);
}

// Flags are stored as TRUE or FALSE whatever the spelling given, and a text that is no flag, such
// as maybe, leaves the cell as it was. False stands for an index out of range or a text the file
// cannot carry.
bool DataFileClass::SetValue2(int16_t colIndex, int32_t RowIndex, const QVariant& theValue, bool)
{
    if (colIndex < 1 || colIndex > m_columns || RowIndex < 1 || RowIndex > m_rows)
        return false;
    bool ok = true;
    const QString text = VariantToText(theValue, &ok);
    if (ok && m_types[colIndex - 1] == Flag) {
        if (isFlagYes(text))
            cell(colIndex, RowIndex) = QStringLiteral("TRUE");
        else if (isFlagNo(text))
            cell(colIndex, RowIndex) = QStringLiteral("FALSE");
    } else if (ok) {
        if (!fileCanCarry(text))
            return false;
        cell(colIndex, RowIndex) = text;
    }
    m_changed = true;
    return true;
}

// Finds a heading without regard to case; the first match wins and 0 means none. The last find is
// remembered in lower case, so asking for it again in lower case skips the search.
int16_t DataFileClass::ColumnIndex(const QString& heading)
{
    if (m_lookupColumn > 0 && heading == m_lookupText)
        return m_lookupColumn;
    const QString lower = heading.toLower();
    for (int32_t c = 1; c <= m_columns; ++c) {
        if (m_headings[c - 1].toLower() == lower) {
            m_lookupText = lower;
            m_lookupColumn = int16_t(c);
            return m_lookupColumn;
        }
    }
    return 0;
}

bool DataFileClass::SetValue(const QString& ColumnName, int32_t RowIndex, const QVariant& theValue)
{
    const int16_t c = ColumnIndex(ColumnName);
    return c > 0 && SetValue2(c, RowIndex, theValue);
}

int32_t DataFileClass::AddRow()
{
    // Read once, so the date and time cells come from the same moment.
    const QDateTime now = Win::Now();
    QStringList row;
    for (int32_t c = 1; c <= m_columns; ++c) {
        switch (m_types[c - 1]) {
        case Number: row << QStringLiteral("0"); break;
        case Flag: row << QStringLiteral("False"); break;
        case Date: row << now.toString(QStringLiteral("dd/MM/yyyy")); break;
        case Time: row << now.toString(QStringLiteral("hh:mm")); break;
        default: row << QString(); break;
        }
    }
    m_cells << row;
    m_rows = int32_t(m_cells.size());
    return m_rows;
}

bool DataFileClass::DeleteRow(int32_t theRow)
{
    if (theRow < 1 || theRow > m_rows)
        return false;
    // Later rows move up by one: after row 2 goes, row 3 is row 2, so a loop that deletes must run
    // from the last row back.
    m_cells.removeAt(theRow - 1);
    m_rows = int32_t(m_cells.size());
    return true;
}

QVariant DataFileClass::GetValue(const QString& ColumnName, int32_t RowIndex)
{
    const int16_t c = ColumnIndex(ColumnName);
    return c > 0 ? GetValue2(c, RowIndex) : QVariant(QString());
}

// Converts by column type: int16_t for a number, bool for a flag, QDateTime for a date, and text
// for the rest, a time being brought to hh:mm. Number, date or time text that cannot be converted
// gives an invalid QVariant, which tells it from an index out of range, where the result is empty
// text.
QVariant DataFileClass::GetValue2(int16_t colIndex, int32_t RowIndex) const
{
    if (RowIndex < 1 || RowIndex > m_rows || colIndex < 1 || colIndex > m_columns)
        return QString();
    const QString& text = cell(colIndex, RowIndex);
    switch (m_types[colIndex - 1]) {
    case Number: {
        if (text.isEmpty())
            return QVariant::fromValue<int16_t>(0);
        int16_t n = 0;
        return TextToInt16(text, &n) ? QVariant::fromValue(n) : QVariant();
    }
    case Flag:
        return isFlagYes(text);
    case Date: {
        // An empty date means today at midnight, as an empty time further down means the current
        // time.
        if (text.isEmpty())
            return QDateTime(Win::Now().date(), QTime(0, 0));
        const QDateTime dt = parseDate(text);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case Time: {
        if (text.isEmpty())
            return Win::Now().toString(QStringLiteral("hh:mm"));
        const QTime time = parseTime(text);
        return time.isValid() ? QVariant(time.toString(QStringLiteral("hh:mm"))) : QVariant();
    }
    default:
        return text;
    }
}

bool DataFileClass::openWith(const QString& theFile, const QString& TheName, bool blnRemoveDuplicates,
                             const QString& source, const std::function<bool()>& read)
{
    const QString displayName = TheName.isNull() ? GetLastPathPart(theFile, QStringLiteral("/")) : TheName;
    // Saves pending changes before the read, so reopening the same file sees them, and empties the
    // table that the read appends to.
    CloseFile();
    if (!QFileInfo::exists(theFile)) {
        const bool folderMissing = !QFileInfo(QFileInfo(theFile).absolutePath()).isDir();
        LogLine(source + QStringLiteral(": ") + QDir::toNativeSeparators(theFile) +
                    (folderMissing ? QStringLiteral(" not found: its folder does not exist")
                                   : QStringLiteral(" not found")),
                folderMissing ? 0 : 4);
        return false;
    }
    m_fileName = theFile;
    read();
    if (blnRemoveDuplicates) {
        const int16_t removed = RemoveDuplicates(false);
        LogLine(QString::number(removed) + QStringLiteral(" duplicates removed from ") + theFile, 0);
    }
    m_changed = false;
    // A table without columns counts as not open.
    m_open = m_columns >= 1;
    if (m_open)
        m_name = displayName;
    return m_open;
}

bool DataFileClass::OpenFile(const QString& theFile, const QString& TheName, bool blnRemoveDuplicates)
{
    return openWith(theFile, TheName, blnRemoveDuplicates, QStringLiteral("DataFile->OpenFile"),
                    [this] { return ReadDataFile(); });
}

QVariant DataFileClass::OpenFileCheckTemplate(const QStringList& colHeadings,
                                              const QList<int16_t>& colTypes, const QString& theFile,
                                              const QString& TheName, bool blnRemoveDuplicates)
{
    return openWith(theFile, TheName, blnRemoveDuplicates, QStringLiteral("DataFile->OpenFileCheckTemplate"),
                    [&] { return ReadDataFileWithTemplate(colHeadings, colTypes); });
}

bool DataFileClass::ColumnContainsValue(const QString& colName, const QString& searchVal, bool MatchCase)
{
    const int16_t c = ColumnIndex(colName);
    if (c == 0)
        return false;
    const Qt::CaseSensitivity cs = MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int32_t r = 1; r <= m_rows; ++r) {
        // Compares the stored text, not the converted value: a search for 1 does not find 01.
        if (cell(c, r).compare(searchVal, cs) == 0)
            return true;
    }
    return false;
}
