/*
 * Gives tables two forms: detached, held in the lists of the Table itself, and bound, where reads
 * and changes go through a shared ConnectionState. FindTable hands out bound tables, and
 * AppendTable turns a detached one into a bound one, after which its lists are empty and the file
 * is the only source. Bound tables share the connection state of the catalog they came from, so
 * they may outlive the catalog, but they raise ErrObjectClosed once that connection is closed.
 */
#include "platform/jet/Catalog.h"

#include "platform/err/Err.h"
#include "platform/jet/JetConnectionState.h"

namespace Jet {

using detail::ConnectionState;
using detail::TableSchema;

namespace {

// Tests the pointer and the open state separately, because a connection can be closed while tables
// and catalogs still share its state.
bool CheckBound(const std::shared_ptr<ConnectionState>& conn)
{
    if (!conn || !conn->IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The catalog is not bound to an open database."));
        return false;
    }
    return true;
}

// The stored description of a bound table; none when the catalog is closed (raised), the table is
// gone (nothing raised) or it cannot be read (raised).
std::optional<TableSchema> StoredSchema(const std::shared_ptr<ConnectionState>& conn, const QString& name)
{
    if (!CheckBound(conn))
        return std::nullopt;
    return conn->ReadSchema(name);
}

int IndexOfName(const QStringList& names, const QString& name)
{
    // Returns the first match, so names that differ only in case count as the same name.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

}  // namespace

// --- Table ------------------------------------------------------------------------------------

bool Table::SetName(const QString& name)
{
    // A bound table finds itself in the file by m_name, so changing it would make the object refer
    // to another table or to none.
    if (IsBound()) {
        Err::Raise(ErrNotUpdatable, QStringLiteral("A table of a database cannot be renamed here."));
        return false;
    }
    m_name = name;
    return true;
}

QList<Column> Table::Columns() const
{
    if (!IsBound())
        return m_columns;
    // An empty list is also the answer when the schema could not be had. If the table is gone from
    // the file, no error accompanies it.
    const std::optional<TableSchema> s = StoredSchema(m_conn, m_name);
    return s ? s->columns : QList<Column>();
}

std::optional<Column> Table::FindColumn(const QString& name) const
{
    // For a bound table this reads the schema anew, so code that looks up many columns does better
    // to call Columns once. The result is a copy: changing it alters neither the table nor the
    // file.
    for (const Column& c : Columns())
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' has no column named '%2'.").arg(m_name, name));
    return std::nullopt;
}

bool Table::ColumnExists(const QString& name) const
{
    // FindColumn raises when nothing matches. The guard puts back whatever error the caller had,
    // or none, when this returns.
    Err::Preserve keep;
    return FindColumn(name).has_value();
}

bool Table::AppendColumn(const Column& column)
{
    // IsBound only says that the table has a connection state, not that it is still open, so
    // CheckBound follows before the file is touched. The name and duplicate checks further down
    // cover the detached list; a bound append is left to AddColumn.
    if (IsBound()) {
        if (!CheckBound(m_conn))
            return false;
        return m_conn->AddColumn(m_name, column);
    }
    if (column.Name.trimmed().isEmpty()) {
        Err::Raise(ErrSyntax, QStringLiteral("A column needs a name."));
        return false;
    }
    for (const Column& c : m_columns)
        if (c.Name.compare(column.Name, Qt::CaseInsensitive) == 0) {
            Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' already has a column named '%2'.").arg(m_name, column.Name));
            return false;
        }
    m_columns.append(column);
    return true;
}

bool Table::AppendColumn(const QString& name, DataType type, int32_t definedSize)
{
    return AppendColumn(Column(name, type, definedSize));
}

bool Table::DeleteColumn(const QString& name)
{
    if (IsBound()) {
        if (!CheckBound(m_conn))
            return false;
        return m_conn->DropColumn(m_name, name);
    }
    // AppendColumn refuses names that differ only in case, so at most one column can match and the
    // search stops there. Returning at once also means the loop never goes on over a list whose
    // positions have shifted.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            m_columns.removeAt(i);
            return true;
        }
    Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' has no column named '%2'.").arg(m_name, name));
    return false;
}

QList<Key> Table::Keys() const
{
    if (!IsBound())
        return m_keys;
    const std::optional<TableSchema> s = StoredSchema(m_conn, m_name);
    return s ? s->keys : QList<Key>();
}

std::optional<Key> Table::FindKey(const QString& name) const
{
    for (const Key& k : Keys())
        if (k.Name.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    Err::Raise(ErrItemNotFound, QStringLiteral("The table '%1' has no key named '%2'.").arg(m_name, name));
    return std::nullopt;
}

bool Table::KeyExists(const QString& name) const
{
    Err::Preserve keep;
    return FindKey(name).has_value();
}

bool Table::AppendKey(const Key& key)
{
    // Tested ahead of the bound branch, so a key without a name or without columns is refused for
    // both forms of table.
    if (key.Name.trimmed().isEmpty() || key.Columns.isEmpty()) {
        Err::Raise(ErrSyntax, QStringLiteral("A key needs a name and at least one column."));
        return false;
    }
    if (IsBound()) {
        if (!CheckBound(m_conn))
            return false;
        return m_conn->AddKey(m_name, key);
    }
    // A detached table keeps its key names unique and holds at most one primary key. With a
    // primary key "PK" recorded, a second primary key "Other" fails on the type test, and a key of
    // another type named "pk" fails on the name test.
    for (const Key& k : m_keys) {
        if (k.Name.compare(key.Name, Qt::CaseInsensitive) == 0) {
            Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' already has a key named '%2'.").arg(m_name, key.Name));
            return false;
        }
        if (k.Type == KeyType::Primary && key.Type == KeyType::Primary) {
            Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' already has a primary key ('%2').").arg(m_name, k.Name));
            return false;
        }
    }
    m_keys.append(key);
    return true;
}

bool Table::AppendKey(const QString& name, KeyType type, const QString& column)
{
    Key k;
    k.Name = name;
    k.Type = type;
    k.Columns = QStringList{column};
    return AppendKey(k);
}

QList<Index> Table::Indexes() const
{
    if (!IsBound())
        return m_indexes;
    const std::optional<TableSchema> s = StoredSchema(m_conn, m_name);
    return s ? s->indexes : QList<Index>();
}

bool Table::AppendIndex(const Index& index)
{
    if (index.Name.trimmed().isEmpty() || index.Columns.isEmpty()) {
        Err::Raise(ErrSyntax, QStringLiteral("An index needs a name and at least one column."));
        return false;
    }
    if (IsBound()) {
        if (!CheckBound(m_conn))
            return false;
        return m_conn->AddIndex(m_name, index);
    }
    // Only the index name is compared. The columns it lists are not looked up in m_columns, so a
    // detached table can be given its indexes before its columns.
    for (const Index& x : m_indexes)
        if (x.Name.compare(index.Name, Qt::CaseInsensitive) == 0) {
            Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' already has an index named '%2'.").arg(m_name, index.Name));
            return false;
        }
    m_indexes.append(index);
    return true;
}

// --- Catalog ----------------------------------------------------------------------------------

Catalog::Catalog() = default;

Catalog::~Catalog()
{
    // Keeps the caller's pending error whatever Close does to it, for instance when the catalog
    // goes out of scope on a return after a failure.
    Err::Preserve keep;
    Close();
}

void Catalog::Close()
{
    // A connection of the catalog's own (made by Create) is closed with it; a connection it was
    // bound to belongs to its Connection object.
    m_conn.reset();
    // Closed explicitly instead of only dropping the pointer, because tables handed out by
    // FindTable may still share this state and would keep it alive.
    if (m_own) {
        m_own->Close();
        m_own.reset();
    }
}

bool Catalog::Create(const QString& pathOrConnectionString)
{
    // The old binding is given up before the new file is tried, so a failed Create leaves the
    // catalog unbound.
    Close();
    auto state = std::make_shared<ConnectionState>();
    if (!state->Open(Connection::PathFromConnectionString(pathOrConnectionString), true))
        return false;
    // Both pointers refer to the same state: m_conn is the one worked through, m_own records that
    // Close has to close it.
    m_own = state;
    m_conn = state;
    return true;
}

bool Catalog::SetActiveConnection(const Connection& connection)
{
    // Runs before the argument is checked, so passing a closed connection also ends the previous
    // binding.
    Close();
    if (!connection.IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection is closed."));
        return false;
    }
    // m_own stays null here, so a later Close lets go of this connection without closing it.
    m_conn = connection.m_state;
    return true;
}

bool Catalog::IsBound() const
{
    return m_conn && m_conn->IsOpen();
}

QStringList Catalog::TableNames() const
{
    if (!CheckBound(m_conn))
        return {};
    return m_conn->TableNames();
}

bool Catalog::TableExists(const QString& name) const
{
    // An unbound catalog simply answers false, where FindTable would raise ErrObjectClosed.
    return IsBound() && IndexOfName(m_conn->TableNames(), name) >= 0;
}

std::optional<Table> Catalog::FindTable(const QString& name) const
{
    if (!CheckBound(m_conn))
        return std::nullopt;
    // The table takes its name as the file spells it: asking for "orders" where the file has
    // "Orders" gives a table named "Orders".
    const std::optional<QString> actual = m_conn->FindTableName(name);
    if (!actual) {
        Err::Raise(ErrItemNotFound, QStringLiteral("The database has no table named '%1'.").arg(name));
        return std::nullopt;
    }
    Table t(*actual);
    t.m_conn = m_conn;
    return t;
}

bool Catalog::AppendTable(Table& table)
{
    if (!CheckBound(m_conn))
        return false;
    if (table.IsBound()) {
        Err::Raise(ErrObjectOpen, QStringLiteral("The table '%1' is already part of a database.").arg(table.Name()));
        return false;
    }
    if (m_conn->FindTableName(table.Name())) {
        Err::Raise(ErrObjectOpen, QStringLiteral("The database already has a table named '%1'.").arg(table.Name()));
        return false;
    }
    TableSchema s;
    s.name = table.m_name;
    s.columns = table.m_columns;
    s.keys = table.m_keys;
    s.indexes = table.m_indexes;
    // CreateTable runs while the arguments of EndSavepoint are evaluated, so it works inside the
    // savepoint. Its result is passed to EndSavepoint, whose answer decides whether the append
    // succeeded.
    if (!m_conn->Run(QStringLiteral("SAVEPOINT jet_append")))
        return false;
    const bool ok = m_conn->EndSavepoint(QStringLiteral("jet_append"), m_conn->CreateTable(s));
    // Called before the result is looked at, because the schema was worked on in either case.
    m_conn->SchemaChanged();
    if (!ok)
        return false;
    m_conn->Changed();
    // The table becomes bound only now. A failure before this point leaves it detached with its
    // lists intact, so the caller can change it and append it again. Once it is bound the lists
    // are no longer read, hence the clearing.
    table.m_conn = m_conn;
    table.m_columns.clear();
    table.m_keys.clear();
    table.m_indexes.clear();
    return true;
}

bool Catalog::DeleteTable(const QString& name)
{
    if (!CheckBound(m_conn))
        return false;
    return m_conn->DropTable(name);
}

}  // namespace Jet
