#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// Translation of Jet SQL statements into SQLite statements (internal to the database layer).
namespace Jet::detail {

enum class StatementKind { Select, Insert, Update, Delete, BulkLoad, Ddl };

// A table named in the FROM clause of a query that can be written through.
struct BaseTable
{
    QString name;       // as written, without brackets
    QString reference;  // the SQLite text that names it in the query (alias or table)
};

struct Translation
{
    StatementKind kind = StatementKind::Select;
    QString sql;              // SQLite text with ? for every value; the statement cache's key
    QVariantList values;      // the values of the ? in order: literals and caller's parameters
    QList<int> parameterSlots;  // where in values each of the caller's parameters went, in order
    QString targetTable;      // INSERT, UPDATE, DELETE and bulk load: the table written
    // SELECT: the tables whose row identifiers follow the visible columns (empty: read-only)
    QVector<BaseTable> bases;
    int hiddenColumns = 0;
    // Bulk load from a text file
    QString textFolder;
    QString textFile;
    bool textHeader = true;
    QStringList targetColumns;  // column list after the target table, when given
};

// Translates one Jet statement. withKeys asks for row identifiers on updatable queries. On failure
// returns false and sets *error to a description.
bool Translate(const QString& jet, const QVariantList& parameters, bool withKeys, Translation& out,
               QString* error);

// The number of ? placeholders of a Jet statement, -1 when it cannot be read.
int CountParameters(const QString& jet);

// Dates: the text form in which dates are stored, and the Jet literal and text-file forms.
QString DateToStorage(const QDateTime& value);
QDateTime DateFromStorage(const QString& text);  // invalid when the text is not a stored date
QDateTime ParseJetDate(const QString& text);     // m/d/yyyy [h:nn[:ss] [AM|PM]], yyyy-mm-dd [...]

// Quotes a name for SQLite: "name" with inner quotes doubled.
QString QuoteName(const QString& name);

}  // namespace Jet::detail
