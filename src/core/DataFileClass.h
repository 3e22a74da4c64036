#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>

// A small table kept in a comma-separated text file of its own layout:
//   line 1            column count and row count: "8,3"
//   one per column    heading and type code: "From,1"
//   one per row       the cells joined by ","; a cell holding a comma, or beginning with a double
//                     quote, stands between double quotes
// Lines end in CR LF; text is UTF-8 (lines of an older file that are not UTF-8 read as Windows-1252).
// Columns and rows are counted from 1. Type codes: 1 text, 2 number, 3 flag, 4 date, 9 time; any
// other code is text.
//
// Column arrays (headings, type codes) follow the file's numbering: element c describes column c
// and element 0 is unused, so the column count is the arrays' last index.
//
// A file is written whole and replaced at once, so a failed write leaves the previous file. A file
// that cannot be written or read shows a message box ("Save Data File Error", "Read Data File
// Error") with the path and the reason, and logs the same under "DataFile->...".
class DataFileClass
{
public:
    DataFileClass() = default;
    ~DataFileClass();  // closes as CloseFile does, writing pending changes
    DataFileClass(const DataFileClass&) = delete;
    DataFileClass& operator=(const DataFileClass&) = delete;

    QString FileName() const { return m_fileName; }
    QString name() const { return m_name; }
    bool Importing() const { return m_importing; }
    void setImporting(bool AmImporting) { m_importing = AmImporting; }

    // Writes pending changes, then empties the table and marks the object closed.
    void CloseFile();
    // Writes pending changes; they stay pending when the write fails.
    void SaveFile();
    // Makes a new file with the given columns and one row of new-row values. False when the file
    // exists already or cannot be written; the object is then closed.
    bool CreateFile(const QString& dataFile, const QStringList& ColumnHeadings,
                    const QList<int16_t>& ColumnTypes, const QString& TheName = QString());
    // Counts the rows that equal an earlier row in every column (texts without regard to case,
    // flags by meaning) and, unless ReportOnly, removes them and writes the file.
    int16_t RemoveDuplicates(bool ReportOnly = false);
    void SwapRows(int32_t firstRow, int32_t secondRow, bool SuppressRefresh = false);
    QString ColHeading(int16_t colIndex) const;
    int16_t ColType(int16_t colIndex) const;
    // Stores a value by the column's type code and marks the file changed. False for a cell out of
    // range, and for a text the file could not give back unchanged (one holding a line break or a
    // double quote followed by a comma, or beginning with a comma); the cell is then unchanged.
    bool SetValue2(int16_t colIndex, int32_t RowIndex, const QVariant& theValue,
                   bool FromEditForm = false);
    bool SetValue(const QString& ColumnName, int32_t RowIndex, const QVariant& theValue);
    // Appends a row of new-row values and returns its number.
    int32_t AddRow();
    // Removes a row, moving the later ones up; false for a row number out of range.
    bool DeleteRow(int32_t theRow);
    // The typed value of a cell by heading (without regard to case); empty text for a heading
    // that no column has.
    QVariant GetValue(const QString& ColumnName, int32_t RowIndex);
    // The typed value of a cell: text (QString), number (int16_t; an invalid QVariant for text that
    // is no number), flag (bool), date (QDateTime; an invalid QVariant for text that is no date),
    // time (QString "hh:mm"). Empty text for a row out of range.
    QVariant GetValue2(int16_t colIndex, int32_t RowIndex) const;
    int32_t TotalColumns() const { return m_columns; }
    int32_t TotalRows() const { return m_rows; }
    // Loads a file with its own columns. False when it does not exist or has no column.
    bool OpenFile(const QString& theFile, const QString& TheName = QString(),
                  bool blnRemoveDuplicates = false);
    // The fill text of a type code: "", "0", "false", "00/00/0000", "00:00:00".
    static QString DefaultValue(int16_t intColType);
    // Loads a file against a template of columns, matched by position: missing columns are filled
    // with DefaultValue, surplus ones dropped, and a file whose column count differs is rewritten
    // with the template's columns (a file that loses columns is first copied to "<file>.bak").
    // Returns a bool variant: open or not.
    QVariant OpenFileCheckTemplate(const QStringList& colHeadings, const QList<int16_t>& colTypes,
                                   const QString& theFile, const QString& TheName = QString(),
                                   bool blnRemoveDuplicates = false);
    void UpdateFlexGrid() {}
    void DetachFromFlexGrid() {}
    bool ColumnContainsValue(const QString& colName, const QString& searchVal, bool MatchCase = false);

    // Field n (from 1) of one line of the file, by the file's quoting rules.
    static QString GetCsvField(const QString& line, int n);
    // Every field of the line in one pass: element n - 1 is GetCsvField(line, n), and every field
    // past the list's end is empty.
    static QStringList GetCsvFields(const QString& line);

private:
    bool WriteDataFile();
    bool ReadDataFile();
    bool ReadDataFileWithTemplate(const QStringList& colHeadings, const QList<int16_t>& colTypes);
    // The loads' shared steps around read: close, the missing-file check, duplicates, open flag.
    bool openWith(const QString& theFile, const QString& TheName, bool blnRemoveDuplicates,
                  const QString& source, const std::function<bool()>& read);
    int16_t ColumnIndex(const QString& heading);
    bool readLines(QStringList* lines);
    bool readCountLine(const QStringList& lines, int32_t* columns, int32_t* expectedRows);
    void reportReadFailure();
    void reset();
    QString& cell(int32_t col, int32_t row) { return m_cells[row - 1][col - 1]; }
    const QString& cell(int32_t col, int32_t row) const { return m_cells[row - 1][col - 1]; }

    int32_t m_rows = 0;
    int32_t m_columns = 0;
    QStringList m_headings;  // column c at index c - 1
    QList<int16_t> m_types;
    QList<QStringList> m_cells;  // row r, column c at [r - 1][c - 1]
    QString m_fileName;
    QString m_name;
    bool m_importing = false;
    bool m_open = false;
    bool m_changed = false;
    QString m_lookupText;
    int16_t m_lookupColumn = 0;
};
