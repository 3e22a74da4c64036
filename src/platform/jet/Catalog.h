#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/jet/Connection.h"
#include "platform/jet/JetTypes.h"

// The catalog of a database (ADOX-like): its tables, their columns, keys and indexes.
//
// A Table is either detached (made by the caller, not yet in any file: appending columns and keys
// only records them, and Catalog::AppendTable creates it) or bound to a table of an open file
// (every append or deletion changes the file at once). Names are found without regard to case.
// A bound table reads its columns, keys and indexes from the file on every call.
namespace Jet {

namespace detail {
class ConnectionState;
}

class Table
{
public:
    Table() = default;
    explicit Table(const QString& name) : m_name(name) {}

    QString Name() const { return m_name; }
    // Names a detached table; a bound table cannot be renamed (ErrNotUpdatable).
    bool SetName(const QString& name);
    bool IsBound() const { return static_cast<bool>(m_conn); }

    QList<Column> Columns() const;
    // The column of that name, or none (raises ErrItemNotFound).
    std::optional<Column> FindColumn(const QString& name) const;
    // True when the table has a column of that name; raises nothing.
    bool ColumnExists(const QString& name) const;
    // Adds a column at the end. Fails (ErrObjectOpen) when a column of that name exists.
    bool AppendColumn(const Column& column);
    bool AppendColumn(const QString& name, DataType type, int32_t definedSize = 0);
    bool DeleteColumn(const QString& name);

    QList<Key> Keys() const;
    std::optional<Key> FindKey(const QString& name) const;
    bool KeyExists(const QString& name) const;
    // Adds a key. Fails when a key of that name exists, when a primary key exists and another is
    // added, or (bound) when the rows already break it.
    bool AppendKey(const Key& key);
    bool AppendKey(const QString& name, KeyType type, const QString& column);

    QList<Index> Indexes() const;
    bool AppendIndex(const Index& index);

private:
    friend class Catalog;
    std::shared_ptr<detail::ConnectionState> m_conn;  // null while detached
    QString m_name;
    QList<Column> m_columns;  // detached only
    QList<Key> m_keys;        // detached only
    QList<Index> m_indexes;   // detached only
};

class Catalog
{
public:
    Catalog();
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // Creates a new, empty database file (path or connection text) and binds the catalog to a
    // connection of its own on that file; the connection counts as holding the file until the
    // catalog is bound elsewhere, closed or destroyed. Fails when a file exists there.
    bool Create(const QString& pathOrConnectionString);
    // Binds the catalog to an open connection (releasing a connection of its own).
    bool SetActiveConnection(const Connection& connection);
    bool IsBound() const;
    void Close();

    QStringList TableNames() const;
    bool TableExists(const QString& name) const;
    // The table of that name, bound; none when missing (raises ErrItemNotFound).
    std::optional<Table> FindTable(const QString& name) const;
    // Creates a detached table in the file; on success the table is bound to it.
    bool AppendTable(Table& table);
    bool DeleteTable(const QString& name);

private:
    std::shared_ptr<detail::ConnectionState> m_conn;
    std::shared_ptr<detail::ConnectionState> m_own;  // the connection Create made
};

}  // namespace Jet
