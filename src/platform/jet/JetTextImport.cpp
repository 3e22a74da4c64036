// Bulk load of a comma-separated text file into a table, standing in for the Jet text driver:
//   INSERT INTO [T] [(columns)] SELECT * FROM [Text;Database=<folder>;HDR=YES].[<file>]
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/jet/JetConnectionState.h"

namespace Jet::detail {
namespace {

struct Field
{
    QString text;
    // Tells a quoted empty field, stored as an empty text, from a field left blank, stored as
    // null.
    bool quoted = false;
};

using Record = QVector<Field>;

QString Decode(const QByteArray& bytes)
{
    // The byte order mark is removed from a copy first, so neither decoder sees it.
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // kept for a later call. Latin-1 gives every byte a character, so the second attempt cannot
    // fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: the file was written in a single-byte code page.
    QStringDecoder latin(QStringDecoder::Latin1);
    return latin.decode(data);
}

// Splits the text into records: fields separated by commas, records by line ends. A field that
// starts (after blanks) with a double quote runs to the closing quote, with "" standing for one
// quote, and may hold commas and line ends; other fields are trimmed. Blank lines are skipped.
bool ParseCsv(const QString& text, QVector<Record>& records, QString* error)
{
    const int n = text.size();
    int i = 0;
    int line = 1;
    while (i < n) {
        Record record;
        bool endOfRecord = false;
        // a blank line
        int j = i;
        // j looks ahead while i stays put: if the line is not blank, its fields are read from i.
        while (j < n && (text[j] == u' ' || text[j] == u'\t'))
            ++j;
        if (j < n && (text[j] == u'\r' || text[j] == u'\n')) {
            // A carriage return with a line feed counts as one line end, and either of them alone
            // does too.
            i = j + ((text[j] == u'\r' && j + 1 < n && text[j + 1] == u'\n') ? 2 : 1);
            ++line;
            continue;
        }
        // Blanks after the last line end do not make a record.
        if (j >= n)
            break;
        // Each pass reads one field and what ends it, so a record has at least one field.
        while (!endOfRecord) {
            Field field;
            while (i < n && (text[i] == u' ' || text[i] == u'\t'))
                ++i;
            if (i < n && text[i] == u'"') {
                field.quoted = true;
                ++i;
                for (;;) {
                    if (i >= n) {
                        *error = QStringLiteral("a quoted field that starts on line %1 is not closed").arg(line);
                        return false;
                    }
                    const QChar c = text[i];
                    if (c == u'"') {
                        // The doubled quote has to be tested before the closing one: "a""b" gives
                        // a"b, where the first inner quote would otherwise end the field.
                        if (i + 1 < n && text[i + 1] == u'"') {
                            field.text += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == u'\n')
                        ++line;
                    field.text += c;
                    ++i;
                }
                while (i < n && (text[i] == u' ' || text[i] == u'\t'))
                    ++i;
                // After the closing quote and blanks only a comma, a line end or the end of the
                // text is accepted, so "a" b is refused instead of being joined.
                if (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') {
                    *error = QStringLiteral("unexpected text after a quoted field on line %1").arg(line);
                    return false;
                }
            } else {
                // A quote that is not the first character is plain text here, so 5" pipe is kept
                // as written.
                const int start = i;
                while (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n')
                    ++i;
                field.text = text.mid(start, i - start).trimmed();
            }
            record.append(field);
            if (i >= n) {
                endOfRecord = true;
            } else if (text[i] == u',') {
                // The loop goes on even when the comma was the last character, so a line "a," has
                // two fields, the second one empty.
                ++i;
            } else {
                i += (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
                ++line;
                endOfRecord = true;
            }
        }
        records.append(record);
    }
    return true;
}

QString ResolveFile(const QString& folder, const QString& file)
{
    QString dir = folder;
    // Trailing separators are cut, but one character is left so that a lone / stays the root.
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    const QString path = QDir(dir).filePath(file);
    // A file whose real name contains # wins over the other spelling.
    if (QFileInfo::exists(path) || !file.contains(u'#'))
        return path;
    // The text driver's file#ext spelling
    QString dotted = file;
    // Only the last # changes: a#b#csv becomes a#b.csv. Whether that file exists is left to the
    // caller.
    dotted[dotted.lastIndexOf(u'#')] = u'.';
    return QDir(dir).filePath(dotted);
}

}  // namespace

// Returns the number of rows inserted, or -1 on failure. The file is read and parsed and its
// columns are matched before the savepoint is opened, so errors up to there have nothing to undo.
int32_t BulkLoad(ConnectionState& state, const Translation& t)
{
    const std::optional<TableSchema> found = state.RequireSchema(t.targetTable, ErrNoSuchTable);
    if (!found)
        return -1;
    const TableSchema& schema = *found;
    const QString path = ResolveFile(t.textFolder, t.textFile);
    QFile file(path);
    // isFile() turns away a folder, which would pass a mere test for existence.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        Err::Raise(ErrNoSuchTable, QStringLiteral("The text file '%1' cannot be found or read.").arg(path));
        return -1;
    }
    const QString text = Decode(file.readAll());
    file.close();

    QVector<Record> records;
    QString error;
    if (!ParseCsv(text, records, &error)) {
        Err::Raise(ErrSyntax, QStringLiteral("The text file '%1' cannot be read: %2.").arg(path, error));
        return -1;
    }
    QStringList fileColumns;
    int firstRow = 0;
    if (t.textHeader) {
        if (records.isEmpty()) {
            Err::Raise(ErrSyntax, QStringLiteral("The text file '%1' has no heading line.").arg(path));
            return -1;
        }
        // records[0] supplies the names only; loading then starts at record 1.
        for (const Field& f : records[0])
            fileColumns.append(f.text.trimmed());
        firstRow = 1;
    } else {
        // Without a heading the widest record sets the number of columns, so a short first line
        // does not hide later fields. Three fields at most give F1, F2 and F3.
        int widest = 0;
        for (const Record& r : records)
            widest = qMax(widest, static_cast<int>(r.size()));
        for (int i = 0; i < widest; ++i)
            fileColumns.append(QStringLiteral("F%1").arg(i + 1));
    }

    // Which table column each file column goes to.
    QVector<int> target;  // index into schema.columns per file column, -1 skipped
    // Returns the index in schema.columns without regard to case, or -1.
    auto columnIndex = [&](const QString& name) {
        for (int i = 0; i < schema.columns.size(); ++i)
            if (schema.columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // Columns named in the statement are matched to the file by position, whatever its heading
    // says. With four file columns and two names, the last two file columns get -1 and are not
    // loaded.
    if (!t.targetColumns.isEmpty()) {
        if (t.targetColumns.size() > fileColumns.size()) {
            Err::Raise(ErrSyntax, QStringLiteral("The text file '%1' has %2 columns; %3 were named.")
                                      .arg(path)
                                      .arg(fileColumns.size())
                                      .arg(t.targetColumns.size()));
            return -1;
        }
        for (int i = 0; i < fileColumns.size(); ++i) {
            if (i >= t.targetColumns.size()) {
                target.append(-1);
                continue;
            }
            const int ci = columnIndex(t.targetColumns[i]);
            if (ci < 0) {
                Err::Raise(ErrNoSuchColumn, QStringLiteral("The table '%1' has no column '%2'.").arg(schema.name, t.targetColumns[i]));
                return -1;
            }
            target.append(ci);
        }
    } else {
        // With no names in the statement, each file column must exist in the table. For a file
        // without a heading that means columns called F1, F2 and so on.
        for (const QString& name : fileColumns) {
            const int ci = columnIndex(name);
            if (ci < 0) {
                Err::Raise(ErrNoSuchColumn, QStringLiteral("The text file's column '%1' is not a column of the table '%2'.")
                                                .arg(name, schema.name));
                return -1;
            }
            target.append(ci);
        }
    }
    QStringList names;
    QStringList marks;
    // Runs parallel to names and marks: the placeholder at position k takes its value from file
    // column fileIndex[k]. A target of 2, 0, -1 gives fileIndex 0, 1 and the names of table
    // columns 2 and 0.
    QVector<int> fileIndex;
    for (int i = 0; i < target.size(); ++i) {
        if (target[i] < 0)
            continue;
        // fileIndex holds the file columns accepted so far, so each new one is compared with their
        // targets. This catches a repeated heading as well as a repeated name in the statement.
        for (int k : std::as_const(fileIndex))
            if (target[k] == target[i]) {
                Err::Raise(ErrSyntax, QStringLiteral("The column '%1' is given twice.").arg(schema.columns[target[i]].Name));
                return -1;
            }
        names.append(QuoteName(schema.columns[target[i]].Name));
        marks.append(QStringLiteral("?"));
        fileIndex.append(i);
    }
    // An empty file loaded without a heading and without named columns ends here; an INSERT with
    // an empty column list would not be valid SQL.
    if (names.isEmpty()) {
        Err::Raise(ErrSyntax, QStringLiteral("The text file '%1' has no columns.").arg(path));
        return -1;
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(QuoteName(schema.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // One savepoint covers all the inserts, so a bad record late in the file does not leave the
    // earlier rows behind as a partial load. Unlike BEGIN, it can also be opened inside a
    // transaction.
    if (!state.Run(QStringLiteral("SAVEPOINT jet_bulk")))
        return -1;
    sqlite3_stmt* stmt = state.Native(insert);
    int32_t rows = 0;
    // A null statement skips the loop and leaves through the same failure path as a bad row.
    bool ok = stmt != nullptr;
    for (int r = firstRow; ok && r < records.size(); ++r) {
        const Record& record = records[r];
        // SQLite needs the reset before a statement that has been stepped can take new bindings.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (int k = 0; ok && k < fileIndex.size(); ++k) {
            const int fi = fileIndex[k];
            const Column& column = schema.columns[target[fi]];
            QVariant value;
            // A record shorter than the column list gives null for the fields it lacks, and so
            // does an unquoted blank. Fields beyond the known columns are not looked at.
            if (fi < record.size() && (record[fi].quoted || !record[fi].text.isEmpty()))
                value = record[fi].text;
            QVariant stored;
            // A quoted empty field reaches this as text, so it is accepted for a text column but
            // refused for a number.
            if (!ConvertForStorage(value, column.Type, stored)) {
                Err::Raise(ErrTypeMismatch, QStringLiteral("Line %1 of '%2': '%3' is not a valid value for the column '%4'.")
                                                .arg(r + 1)
                                                .arg(path, value.toString(), column.Name));
                ok = false;
                break;
            }
            // SQLite numbers placeholders from 1, hence k + 1.
            ok = state.BindValue(stmt, k + 1, stored, column.Type, false);
        }
        if (!ok)
            break;
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            state.RaiseSqlite(rc, QStringLiteral("Line %1 of '%2'").arg(r + 1).arg(path));
            ok = false;
            break;
        }
        ++rows;
    }
    // Done on success and failure alike, before the savepoint is ended.
    if (stmt)
        sqlite3_reset(stmt);
    if (!ok) {
        state.EndSavepoint(QStringLiteral("jet_bulk"), false);
        return -1;
    }
    if (!state.ReleaseSavepoint(QStringLiteral("jet_bulk")))
        return -1;
    // Change notices wait until the savepoint is released, and a file with no data rows sends
    // none.
    if (rows > 0) {
        state.Changed(schema.name);
        state.NoteInsert(schema.name);
    }
    return rows;
}

}  // namespace Jet::detail
