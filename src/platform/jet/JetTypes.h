#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

// Shared types of the database layer: column types, column, key and index descriptions, and the
// error numbers that its objects raise through the per-thread current error (platform/err).
//
// Numbers follow the provider's conventions: negative HRESULT-style values for engine failures,
// small positive values for misuse of a record set or a collection.
namespace Jet {

enum ErrorNumber : int32_t {
    ErrUnspecified = -2147467259,          // 0x80004005: the file cannot be opened, created or compacted
    ErrSyntax = -2147217900,               // 0x80040E14: the statement cannot be understood
    ErrNoSuchTable = -2147217865,          // 0x80040E37: a table or query named in a statement is missing
    ErrNoSuchColumn = -2147217904,         // 0x80040E10: a column named in a statement is missing
    ErrIntegrity = -2147217873,            // 0x80040E2F: duplicate key, required value missing, text too long
    ErrTypeMismatch = -2147217913,         // 0x80040E07: a value does not fit its column
    ErrDeletedRow = -2147217885,           // 0x80040E23: the current row has been deleted
    ErrRowNotFound = -2147217864,          // 0x80040E38: the row to update is no longer in its table
    ErrNoCurrentRecord = 3021,             // BOF or EOF is true, or the current row was deleted
    ErrNotUpdatable = 3251,                // the record set or the operation does not allow changes
    ErrItemNotFound = 3265,                // no field, table, column or key of that name
    ErrObjectClosed = 3704,                // the connection or record set is closed
    ErrObjectOpen = 3705,                  // the object is already open
    ErrFileExists = -2147217897,           // 0x80040E17: the file to create already exists
};

// Column types. The values are those of the ADO type codes, so that a schema written with those
// codes maps directly.
enum class DataType : int {
    SmallInt = 2,    // 16-bit integer ("Integer")
    Integer = 3,     // 32-bit integer ("Long")
    Single = 4,      // 32-bit floating point
    Double = 5,      // 64-bit floating point
    Currency = 6,    // money, read back as double
    Date = 7,        // date and time, read back as QDateTime (local time)
    Boolean = 11,    // yes/no, stored 1/0, read back as bool
    Byte = 17,       // 0..255
    Text = 202,      // text of at most DefinedSize characters (255 when 0)
    Memo = 203,      // long text without a size
};

// A column of a table. A column that is neither Nullable nor given a Default gets the zero value
// of its type as its default (empty text, 0, false), so that an insert that leaves it out stores
// that value; Columns() reports that default. Text and memo columns compare and sort without
// regard to case. AutoIncrement columns are 32-bit integers numbered by the engine on insert.
struct Column
{
    QString Name;
    DataType Type = DataType::Text;
    int32_t DefinedSize = 0;  // text only; 0 means the default length, 255
    bool Nullable = false;
    bool AutoIncrement = false;
    QVariant Default;         // invalid: none

    Column() = default;
    Column(const QString& name, DataType type, int32_t definedSize = 0)
        : Name(name), Type(type), DefinedSize(definedSize)
    {}
};

enum class KeyType : int { Primary = 1, Unique = 3 };

// A key of a table: the primary key, or a unique key. Keys are found by name.
struct Key
{
    QString Name;
    KeyType Type = KeyType::Primary;
    QStringList Columns;
};

// An ordinary (or unique) index, for lookups that must stay fast on large tables.
struct Index
{
    QString Name;
    QStringList Columns;
    bool Unique = false;
};

}  // namespace Jet
