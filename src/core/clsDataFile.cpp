/*
 * Keeps the records in a linked list, whose order is the key order, and finds them through a hash
 * from lower-case key to list position. Both must change together: a record without its hash entry
 * cannot be found, and an entry without its record points at freed memory. A list is used because
 * moving or erasing one record leaves the positions of the others valid. Save turns the list into
 * text and hands it to SaveFileAtomically.
 */
#include "core/clsDataFile.h"

#include "core/modConvert.h"
#include "core/modSaveFile.h"
#include "platform/err/Err.h"

#include <QDir>

namespace {

// Inner quotes are doubled before the outer ones are added, so that the outer pair stays single: a
// "b" becomes "a ""b""".
QString field(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace

// The file name stays, so Save can follow without a new SaveAs.
void clsDataFile::Clear()
{
    m_records.clear();
    m_index.clear();
    m_keyCounter = 0;
}

bool clsDataFile::SetValue(const QString& strColumnName, const QString& strKey, const QVariant& varValue)
{
    auto found = m_index.find(strKey.toLower());
    if (found == m_index.end())
        return false;
    Iterator it = found.value();
    auto& columns = it->columns;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].first == strColumnName) {
            // A name occurs at most once in a record, so the search can stop here; the removal has
            // also shifted the later columns.
            columns.removeAt(i);
            break;
        }
    }
    columns.append({strColumnName, varValue});
    // splice relinks the node without copying it, so the position held in m_index stays valid.
    m_records.splice(m_records.end(), m_records, it);
    return true;
}

QVariant clsDataFile::GetValue(const QString& strColumnName, QString& strKey) const
{
    strKey = strKey.toLower();
    // The cast picks the const overload; without it this function would call itself without end.
    return GetValue(strColumnName, static_cast<const QString&>(strKey));
}

QVariant clsDataFile::GetValue(const QString& strColumnName, const QString& strKey) const
{
    const auto found = m_index.constFind(strKey.toLower());
    if (found == m_index.constEnd())
        return false;
    for (const auto& [name, value] : found.value()->columns) {
        if (name == strColumnName)
            return value;
    }
    // Absence looks the same as a stored false; KeyExists tells whether the record is there.
    return false;
}

void clsDataFile::DeleteKey(QString& strKey)
{
    strKey = strKey.toLower();
    DeleteKey(static_cast<const QString&>(strKey));
}

void clsDataFile::DeleteKey(const QString& strKey)
{
    const auto found = m_index.find(strKey.toLower());
    if (found == m_index.end())
        return;
    // The record goes first, because its position is read from the hash entry erased next.
    m_records.erase(found.value());
    m_index.erase(found);
}

bool clsDataFile::KeyExists(QString& strKey) const
{
    strKey = strKey.toLower();
    return m_index.contains(strKey);
}

bool clsDataFile::KeyExists(const QString& strKey) const { return m_index.contains(strKey.toLower()); }

QString clsDataFile::AddKey(QString strKey, bool blnMustBeUnique)
{
    strKey = strKey.toLower();
    if (m_index.contains(strKey)) {
        if (blnMustBeUnique)
            return strKey;
        int i = 1;
        // With "name" and "name1" taken, "name" becomes "name2". Counting starts at 1 each time,
        // so numbers freed by DeleteKey are used again.
        while (m_index.contains(strKey + QString::number(i)))
            ++i;
        strKey += QString::number(i);
    }
    m_records.push_back(Record{strKey, {}});
    m_index.insert(strKey, std::prev(m_records.end()));
    return strKey;
}

bool clsDataFile::SaveAs(const QString& FileName)
{
    // The new name is kept even when the save fails, and later Save calls use it.
    m_fileName = FileName;
    return Save();
}

bool clsDataFile::Save()
{
    QString text;
    if (!m_records.empty()) {
        QStringList names;
        // SetValue moves records to the end, so which record comes first, and with it the set of
        // columns written, can change between saves.
        for (const auto& column : m_records.front().columns)
            names << column.first;
        text += QStringLiteral("Key");
        for (const QString& name : names)
            text += u',' + field(name);
        text += QStringLiteral("\r\n");
        for (const Record& record : m_records) {
            text += field(record.key);
            for (const QString& name : names) {
                // Written before the search, so a missing value still takes its place in the line.
                text += u',';
                for (const auto& [columnName, value] : record.columns) {
                    if (columnName == name) {
                        text += field(VariantToText(value));
                        break;
                    }
                }
            }
            text += QStringLiteral("\r\n");
        }
    }
    if (SaveFileAtomically(m_fileName, text.toUtf8()))
        return true;
    // The reason is taken out first, then raised again with the same number and the path added to
    // its text.
    const Err::Record e = Err::Take();
    Err::Raise(e.number, e.description + QStringLiteral(": ") + QDir::toNativeSeparators(m_fileName),
               QStringLiteral("DataFile->Save"));
    return false;
}
