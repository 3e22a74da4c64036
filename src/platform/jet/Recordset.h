#pragma once
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <memory>

#include "platform/jet/Connection.h"
#include "platform/jet/JetTypes.h"

namespace Jet {

namespace detail {
class ConnectionState;
struct QueryShape;
struct ShapeMeta;
}

// The rows of a query, as a keyset: the set of rows is fixed when the set is opened, RecordCount
// is exact from the start, and rows can be changed, added and deleted through the set.
//
// Positioning follows ADO: after opening, the first row is current (or BOF and EOF are both true
// when there is none); MoveNext past the last row sets EOF, MovePrevious before the first sets BOF.
// MoveFirst and MoveLast on an empty set, moving past EOF/BOF, and reading a field while BOF or EOF
// is true raise ErrNoCurrentRecord.
//
// Fields are found by name without regard to case. In a join, a column whose name occurs in more
// than one table is named "Table.Column" ("Rules.ID", "RuleActions.ID") and its bare name is not a
// field; every column taken from a table is also found under "Table.Column". Unnamed expressions
// are named Expr1000, Expr1001, ... A Null value is an invalid (null) QVariant. Values come back
// typed by their column: bool for yes/no, int for integers, double, QString, QDateTime for dates.
//
// Changes: SetValue on the current row starts an edit; Update writes it back (moving to another
// row writes a pending edit first, as ADO does); CancelUpdate drops it. AddNew starts a new row at
// the end, Update inserts it and makes it current. Delete removes the current row from its table;
// the row stays current until the next move and is skipped by moves afterwards; RecordCount counts
// it no longer. A row that another statement has deleted since the set was opened reads as
// deleted: reading its fields raises ErrDeletedRow. Changing requires a query on one table or a
// join of tables without DISTINCT, GROUP BY, aggregates or UNION; AddNew and Delete require one
// table. Otherwise they raise ErrNotUpdatable.
class Recordset
{
public:
    enum class EditMode : int { None = 0, InProgress = 1, Add = 2 };

    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void Close();  // drops a pending edit
    ObjectState State() const;
    bool IsOpen() const { return State() == ObjectState::Open; }

    int32_t RecordCount() const;  // -1 when closed
    bool Bof() const;
    bool Eof() const;
    // 1-based position of the current row, 0 at BOF or EOF.
    int32_t AbsolutePosition() const;
    bool MoveFirst();
    bool MoveLast();
    bool MoveNext();
    bool MovePrevious();

    int FieldCount() const;
    QString FieldName(int index) const;
    // Index of the field of that name, -1 when there is none (or the bare name is ambiguous).
    // Raises nothing.
    int FieldIndex(const QString& name) const;
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    // The column type behind a field; fields computed by an expression report the type of their
    // first value (Text when unknown).
    DataType FieldType(int index) const;

    QVariant Value(const QString& name) const;
    QVariant Value(int index) const;
    QVariant operator[](const QString& name) const { return Value(name); }

    bool SetValue(const QString& name, const QVariant& value);
    bool SetValue(int index, const QVariant& value);
    bool Edit();   // starts an edit of the current row (optional: SetValue does it)
    bool AddNew();
    bool Update();
    void CancelUpdate();
    bool Delete();
    EditMode GetEditMode() const { return m_editMode; }
    // True when the current row has been deleted (through this set or by another statement).
    bool IsDeleted() const;
    bool Updatable() const;
    bool CanAddDelete() const;

private:
    friend class Connection;
    Recordset();
    bool Load(const std::shared_ptr<detail::ConnectionState>& conn,
              const std::shared_ptr<detail::QueryShape>& shape, const QVariantList& bound);
    bool CheckOpen() const;
    bool CheckCurrent() const;
    bool Refresh(int row) const;
    bool WritePending();
    bool MoveTo(int row);
    int NextLive(int from, int step) const;
    int ResolveField(const QString& name) const;

    std::shared_ptr<detail::ConnectionState> m_conn;
    std::shared_ptr<const detail::ShapeMeta> m_meta;
    int m_fieldCount = 0;
    int m_keyCount = 0;  // hidden row identifiers, one per table of the query
    mutable QVector<QVariant> m_values;   // row-major, m_fieldCount per row
    mutable QVector<int64_t> m_keys;      // m_keyCount per row; INT64_MIN when none
    mutable QVector<uint8_t> m_status;    // 0 live, 1 deleted here, 2 deleted elsewhere
    mutable QVector<uint64_t> m_stamp;    // change stamp at which the row was last checked
    int m_rowCount = 0;
    int32_t m_liveCount = 0;
    int m_pos = -1;  // -1 BOF; m_rowCount EOF
    bool m_open = false;
    EditMode m_editMode = EditMode::None;
    QHash<int, QVariant> m_pending;
    QVector<DataType> m_exprTypes;
};

}  // namespace Jet
