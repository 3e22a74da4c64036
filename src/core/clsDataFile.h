#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <list>

// An in-memory table of records, each filed under a text key kept in lower case and holding named
// column values, which can be written to a comma-separated file:
//   Key,<the columns of the first record, in its column order>
//   <key>,<its value of each of those columns, empty when it has none>
// one line per record in key order, lines ending in CR LF, UTF-8. A field holding a comma, a double
// quote or a line break stands between double quotes with its double quotes doubled; other fields
// stand as they are. Nothing reads such a file back.
//
// Keys are in the order they were added or last set; the columns of a record in the order they
// were last set.
class clsDataFile
{
public:
    // Removes every record and sets the key counter to 0.
    void Clear();
    // Sets a column of the record under the key (any case); the column moves to the end of the
    // record, the record to the end of the key order. False when there is no such record.
    bool SetValue(const QString& strColumnName, const QString& strKey, const QVariant& varValue);
    // The value, or false when the record or the column is absent. The variable form lower-cases
    // the caller's key.
    QVariant GetValue(const QString& strColumnName, QString& strKey) const;
    QVariant GetValue(const QString& strColumnName, const QString& strKey) const;
    void DeleteKey(QString& strKey);
    void DeleteKey(const QString& strKey);
    // The key counter, then one more: 0, 1, 2, ... after Clear.
    int32_t MaxKey() { return m_keyCounter++; }
    // Sets the file name, then Save.
    bool SaveAs(const QString& FileName);
    // Writes the table to the file, replacing it whole. On failure the old file stays, the result
    // is false and the current error names the file and the reason.
    bool Save();
    bool KeyExists(QString& strKey) const;
    bool KeyExists(const QString& strKey) const;
    // Adds an empty record and returns its key: strKey lower-cased, or, when that key is taken,
    // the key followed by the smallest number from 1 that makes it new. With blnMustBeUnique a
    // taken key is returned as it is and nothing is added.
    QString AddKey(QString strKey, bool blnMustBeUnique = false);
    int32_t Count() const { return int32_t(m_records.size()); }

    QString FileName() const { return m_fileName; }

private:
    struct Record
    {
        QString key;
        QList<QPair<QString, QVariant>> columns;
    };
    using Iterator = std::list<Record>::iterator;

    std::list<Record> m_records;
    QHash<QString, Iterator> m_index;
    QString m_fileName;
    int32_t m_keyCounter = 0;
};
