/*
 * Keeps a query's result in memory as a fixed list of rows and writes changes back to SQLite by
 * rowid. Load runs the statement to its end, putting field values in m_values and one hidden rowid
 * per table in m_keys. Moves then only change m_pos, and Refresh reads a row again when the
 * connection's change stamp has moved on. Edits gather in m_pending under m_editMode until Update
 * turns them into INSERT or UPDATE statements. Failures are raised through Err and reported as
 * false or an empty value.
 */
#include "platform/jet/Recordset.h"

#include <QStringList>
#include <algorithm>
#include <sqlite3.h>

#include "platform/err/Err.h"
#include "platform/jet/JetConnectionState.h"

namespace Jet {

using detail::ConnectionState;
using detail::FieldMeta;
using detail::QueryShape;

namespace {
// Marks a joined row that has no row behind it in one of the tables. Zero or -1 would not do,
// because both are valid SQLite rowids.
constexpr int64_t kNoKey = INT64_MIN;

void RaiseNoCurrent()
{
    Err::Raise(ErrNoCurrentRecord, QStringLiteral("Either BOF or EOF is true, or there is no current record."));
}
}  // namespace

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

// Sets m_open only after the last row has been read, so a load that fails in Bind or in a step
// leaves the set closed.
bool Recordset::Load(const std::shared_ptr<ConnectionState>& conn, const std::shared_ptr<QueryShape>& shape,
                     const QVariantList& bound)
{
    sqlite3_stmt* stmt = shape->stmt;
    shape->busy = true;
    // Each return from here on goes through finish, so the shared statement is reset, loses its
    // bindings and is no longer marked busy, whatever the outcome.
    auto finish = [&](bool ok) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        shape->busy = false;
        return ok;
    };
    if (!conn->Bind(stmt, bound))
        return finish(false);
    int rc = sqlite3_step(stmt);
    // This check has to follow the first step: SQLite may prepare a statement again inside
    // sqlite3_step after a schema change, which raises the counter. The old field list could then
    // describe the wrong columns.
    if (!shape->meta || sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != shape->reprepares
        || sqlite3_column_count(stmt) != shape->meta->fields.size() + shape->meta->hidden)
        conn->FillMeta(*shape);
    m_meta = shape->meta;
    m_fieldCount = m_meta->fields.size();
    m_keyCount = m_meta->hidden;
    const QVector<FieldMeta>& fields = m_meta->fields;
    m_values.reserve(m_fieldCount * 16);
    m_keys.reserve(m_keyCount * 16);
    int rows = 0;
    while (rc == SQLITE_ROW) {
        // Values are stored row after row: with 3 fields, field 1 of row 2 is at 2 * 3 + 1 = 7.
        // The hidden rowids follow the visible fields in the statement's columns.
        for (int i = 0; i < m_fieldCount; ++i)
            m_values.append(detail::ReadValue(stmt, i, fields[i]));
        for (int k = 0; k < m_keyCount; ++k) {
            const int c = m_fieldCount + k;
            // The rowid is NULL when an outer join found no match in that table.
            m_keys.append(sqlite3_column_type(stmt, c) == SQLITE_NULL ? kNoKey : sqlite3_column_int64(stmt, c));
        }
        ++rows;
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE) {
        conn->RaiseSqlite(rc);
        return finish(false);
    }
    finish(true);
    m_conn = conn;
    m_rowCount = rows;
    m_liveCount = rows;
    m_status.fill(0, rows);
    // Rows start with the present stamp, so Refresh does not query them again until something
    // changes.
    m_stamp.fill(conn->ChangeStamp(), rows);
    m_pos = rows > 0 ? 0 : -1;
    m_open = true;
    return true;
}

// The field descriptions in m_meta stay, so FieldName and FieldIndex still answer after closing,
// while FieldCount reports 0.
void Recordset::Close()
{
    m_open = false;
    m_pending.clear();
    m_editMode = EditMode::None;
    m_values.clear();
    m_keys.clear();
    m_status.clear();
    m_stamp.clear();
    m_rowCount = 0;
    m_liveCount = 0;
    m_pos = -1;
    m_conn.reset();
}

ObjectState Recordset::State() const
{
    return m_open ? ObjectState::Open : ObjectState::Closed;
}

bool Recordset::CheckOpen() const
{
    if (!m_open) {
        Err::Raise(ErrObjectClosed, QStringLiteral("Operation is not allowed when the record set is closed."));
        return false;
    }
    return true;
}

// Refreshes the row before testing its status, so a deletion made by another statement is noticed
// here and not only after a move.
bool Recordset::CheckCurrent() const
{
    if (!CheckOpen())
        return false;
    if (m_pos < 0 || m_pos >= m_rowCount) {
        RaiseNoCurrent();
        return false;
    }
    Refresh(m_pos);
    if (m_status[m_pos] != 0) {
        Err::Raise(ErrDeletedRow, QStringLiteral("The current row has been deleted."));
        return false;
    }
    return true;
}

// Only Delete lowers this count. A row that Refresh finds missing is still counted.
int32_t Recordset::RecordCount() const
{
    return m_open ? m_liveCount : -1;
}

bool Recordset::Bof() const
{
    return !m_open || m_rowCount == 0 || m_pos < 0;
}

bool Recordset::Eof() const
{
    return !m_open || m_rowCount == 0 || m_pos >= m_rowCount;
}

// Deleted rows keep their place in the numbering: after deleting the first of 3 rows and moving
// on, the position is 2 while RecordCount is 2.
int32_t Recordset::AbsolutePosition() const
{
    return (m_open && m_pos >= 0 && m_pos < m_rowCount) ? m_pos + 1 : 0;
}

// Skips only rows deleted through this set (status 1). Rows deleted elsewhere (status 2) are still
// visited and then read as deleted. A start outside the rows gives -1 at once.
int Recordset::NextLive(int from, int step) const
{
    for (int i = from; i >= 0 && i < m_rowCount; i += step)
        if (m_status[i] != 1)
            return i;
    return -1;
}

// When this fails the move is abandoned, so the position and the pending values stay as they were.
bool Recordset::WritePending()
{
    if (m_editMode == EditMode::None)
        return true;
    return Update();
}

bool Recordset::MoveTo(int row)
{
    m_pos = row;
    if (row >= 0 && row < m_rowCount)
        Refresh(row);
    return true;
}

bool Recordset::MoveFirst()
{
    if (!CheckOpen())
        return false;
    if (!WritePending())
        return false;
    // The search comes after the pending write because that write may append a row. If each row
    // was deleted through this set, the move raises the same error as on an empty one.
    const int p = NextLive(0, 1);
    if (p < 0) {
        RaiseNoCurrent();
        return false;
    }
    return MoveTo(p);
}

bool Recordset::MoveLast()
{
    if (!CheckOpen())
        return false;
    if (!WritePending())
        return false;
    const int p = NextLive(m_rowCount - 1, -1);
    if (p < 0) {
        RaiseNoCurrent();
        return false;
    }
    return MoveTo(p);
}

bool Recordset::MoveNext()
{
    if (!CheckOpen())
        return false;
    if (Eof()) {
        RaiseNoCurrent();
        return false;
    }
    if (!WritePending())
        return false;
    const int p = NextLive(m_pos + 1, 1);
    // With no live row left, the position becomes m_rowCount, which is EOF. For example, from row
    // 1 of 3 with row 2 deleted, NextLive(2, 1) gives -1 and m_pos becomes 3.
    return MoveTo(p < 0 ? m_rowCount : p);
}

bool Recordset::MovePrevious()
{
    if (!CheckOpen())
        return false;
    if (Bof()) {
        RaiseNoCurrent();
        return false;
    }
    if (!WritePending())
        return false;
    const int p = NextLive(m_pos - 1, -1);
    // No special case is needed: the -1 that NextLive returns for "none" is also the BOF position.
    // From EOF the search starts at the last row.
    return MoveTo(p);
}

int Recordset::FieldCount() const
{
    return m_open ? m_fieldCount : 0;
}

QString Recordset::FieldName(int index) const
{
    if (!m_meta || index < 0 || index >= m_fieldCount)
        return {};
    return m_meta->fields[index].name;
}

int Recordset::FieldIndex(const QString& name) const
{
    if (!m_meta)
        return -1;
    // The lookup keys are in lower case. Negative entries are folded into -1, so callers have a
    // single value to test.
    const int i = m_meta->lookup.value(name.toLower(), -1);
    return i >= 0 ? i : -1;
}

int Recordset::ResolveField(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        Err::Raise(ErrItemNotFound, QStringLiteral("The record set has no field named '%1'.").arg(name));
    return i;
}

DataType Recordset::FieldType(int index) const
{
    if (!m_meta || index < 0 || index >= m_fieldCount)
        return DataType::Text;
    const FieldMeta& f = m_meta->fields[index];
    if (f.typed)
        return f.type;
    // An expression has no declared type, so the first non-null value decides: Null, Null, 2.5
    // gives Double. A set without such a value reports Text.
    for (int r = 0; r < m_rowCount; ++r) {
        const QVariant& v = m_values[r * m_fieldCount + index];
        if (v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::Bool: return DataType::Boolean;
        case QMetaType::Int:
        case QMetaType::LongLong: return DataType::Integer;
        case QMetaType::Double: return DataType::Double;
        case QMetaType::QDateTime: return DataType::Date;
        default: return DataType::Text;
        }
    }
    return DataType::Text;
}

// Brings one row up to date, using one SELECT per table. It is const because the row cache is
// mutable, and its result is true in each case; a lost row shows up in m_status instead.
bool Recordset::Refresh(int row) const
{
    if (m_keyCount == 0 || !m_conn || !m_conn->IsOpen() || m_status[row] == 1)
        return true;
    const uint64_t stamp = m_conn->ChangeStamp();
    if (m_stamp[row] == stamp)
        return true;
    // Stamped before reading, so a row whose read fails is not tried again until the next change.
    m_stamp[row] = stamp;
    Err::Preserve keep;  // a row that cannot be read again keeps the values it had
    const auto& fields = m_meta->fields;
    const auto& bases = m_meta->bases;
    for (int b = 0; b < m_keyCount && b < bases.size(); ++b) {
        const int64_t key = m_keys[row * m_keyCount + b];
        if (key == kNoKey)
            continue;
        QStringList columns;
        QVector<int> which;
        for (int i = 0; i < m_fieldCount; ++i) {
            if (fields[i].base == b) {
                columns.append(detail::QuoteName(fields[i].column));
                which.append(i);
            }
        }
        // A table that contributes no visible field is still queried, with SELECT 1, to learn
        // whether its row exists.
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(u','), detail::QuoteName(bases[b].name));
        sqlite3_stmt* s = m_conn->Native(sql);
        if (!s)
            continue;
        sqlite3_bind_int64(s, 1, key);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            for (int j = 0; j < which.size(); ++j)
                m_values[row * m_fieldCount + which[j]] = detail::ReadValue(s, j, fields[which[j]]);
        } else if (rc == SQLITE_DONE) {
            // One missing table row is enough to make the whole joined row read as deleted. Its
            // cached values are left alone.
            m_status[row] = 2;
        }
        // Without the reset, a SELECT that has returned a row would stay active and hold its read
        // transaction open.
        sqlite3_reset(s);
    }
    return true;
}

// Raises nothing: a closed set, BOF and EOF all answer false.
bool Recordset::IsDeleted() const
{
    if (!m_open || m_pos < 0 || m_pos >= m_rowCount)
        return false;
    Refresh(m_pos);
    return m_status[m_pos] != 0;
}

// Needs hidden rowids to address rows by, and at least one field that comes straight from a table
// column.
bool Recordset::Updatable() const
{
    if (!m_open || m_keyCount == 0 || !m_meta)
        return false;
    for (const FieldMeta& f : m_meta->fields)
        if (f.base >= 0)
            return true;
    return false;
}

// Insert and delete work on bases[0] and one key per row, which is sound only with a single table.
bool Recordset::CanAddDelete() const
{
    return Updatable() && m_keyCount == 1;
}

QVariant Recordset::Value(const QString& name) const
{
    if (!CheckOpen())
        return {};
    const int i = ResolveField(name);
    return i < 0 ? QVariant() : Value(i);
}

QVariant Recordset::Value(int index) const
{
    if (!CheckOpen())
        return {};
    if (index < 0 || index >= m_fieldCount) {
        Err::Raise(ErrItemNotFound, QStringLiteral("The record set has no field number %1.").arg(index));
        return {};
    }
    // A new row has no stored values yet, so a field not set so far reads as an invalid QVariant,
    // and no current row is required.
    if (m_editMode == EditMode::Add)
        return m_pending.value(index);
    if (!CheckCurrent())
        return {};
    // During an edit the pending value hides the stored one, in the form the caller passed it.
    if (m_editMode == EditMode::InProgress) {
        const auto it = m_pending.constFind(index);
        if (it != m_pending.cend())
            return it.value();
    }
    return m_values[m_pos * m_fieldCount + index];
}

bool Recordset::SetValue(const QString& name, const QVariant& value)
{
    if (!CheckOpen())
        return false;
    const int i = ResolveField(name);
    return i >= 0 && SetValue(i, value);
}

bool Recordset::SetValue(int index, const QVariant& value)
{
    if (!CheckOpen())
        return false;
    if (index < 0 || index >= m_fieldCount) {
        Err::Raise(ErrItemNotFound, QStringLiteral("The record set has no field number %1.").arg(index));
        return false;
    }
    const FieldMeta& f = m_meta->fields[index];
    if (m_editMode != EditMode::Add) {
        if (!CheckCurrent())
            return false;
    }
    // The order of the tests matters: m_keys is indexed only outside Add mode, where CheckCurrent
    // has already confirmed m_pos. The unmatched side of an outer join has no rowid and so cannot
    // be written.
    const bool keyed = f.base >= 0 && f.base < m_keyCount
                       && (m_editMode == EditMode::Add || m_keys[m_pos * m_keyCount + f.base] != kNoKey);
    if (!Updatable() || !keyed) {
        Err::Raise(ErrNotUpdatable, QStringLiteral("The field '%1' cannot be changed through this record set.").arg(f.name));
        return false;
    }
    QVariant stored;
    // The conversion serves only as an early check. The original value is kept, and Update hands
    // it to BindValue with the field's type.
    if (f.typed && !detail::ConvertForStorage(value, f.type, stored)) {
        Err::Raise(ErrTypeMismatch, QStringLiteral("The value '%1' does not fit the field '%2'.").arg(value.toString(), f.name));
        return false;
    }
    if (m_editMode == EditMode::None)
        m_editMode = EditMode::InProgress;
    m_pending.insert(index, value);
    return true;
}

bool Recordset::Edit()
{
    if (!CheckCurrent())
        return false;
    if (!Updatable()) {
        Err::Raise(ErrNotUpdatable, QStringLiteral("This record set cannot be changed."));
        return false;
    }
    if (m_editMode == EditMode::None)
        m_editMode = EditMode::InProgress;
    return true;
}

// The position does not move until Update inserts the row, so CancelUpdate leaves the previous row
// current. An edit already pending is written first, and if that fails no new row is started.
bool Recordset::AddNew()
{
    if (!CheckOpen())
        return false;
    if (!CanAddDelete()) {
        Err::Raise(ErrNotUpdatable, QStringLiteral("Rows can be added only to a record set over one table."));
        return false;
    }
    if (!m_conn->IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection of this record set is closed."));
        return false;
    }
    if (!WritePending())
        return false;
    m_pending.clear();
    m_editMode = EditMode::Add;
    return true;
}

void Recordset::CancelUpdate()
{
    m_pending.clear();
    m_editMode = EditMode::None;
}

// On failure the pending values and the edit mode are kept, so the caller can correct a value and
// call it again, or cancel.
bool Recordset::Update()
{
    if (!CheckOpen())
        return false;
    if (m_editMode == EditMode::None)
        return true;
    if (!m_conn->IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection of this record set is closed."));
        return false;
    }
    const auto& fields = m_meta->fields;
    const auto& bases = m_meta->bases;

    if (m_editMode == EditMode::Add) {
        QStringList names, marks;
        QVector<int> order;
        // QHash has no defined order, so order records which field each mark stands for. If field
        // 2 comes before field 0, parameter 1 takes field 2.
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
            names.append(detail::QuoteName(fields[it.key()].column));
            marks.append(QStringLiteral("?"));
            order.append(it.key());
        }
        const QString table = detail::QuoteName(bases[0].name);
        // Fields that were not set are left out, so the table's defaults apply. SQLite needs the
        // DEFAULT VALUES form when there is no column to name.
        const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                  .arg(table, names.join(u','), marks.join(u','));
        sqlite3_stmt* s = m_conn->Native(sql);
        if (!s)
            return false;
        for (int k = 0; k < order.size(); ++k) {
            const FieldMeta& f = fields[order[k]];
            if (!m_conn->BindValue(s, k + 1, m_pending.value(order[k]), f.type, f.typed)) {
                sqlite3_reset(s);
                return false;
            }
        }
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            m_conn->RaiseSqlite(rc);
            return false;
        }
        // Read before anything else runs on this connection, since another insert would replace
        // the value.
        const int64_t rowid = sqlite3_last_insert_rowid(m_conn->Db());
        m_conn->NoteInsert(bases[0].name);
        m_conn->Changed(bases[0].name);
        // The empty values are placeholders. The Refresh below reads the row back, which brings in
        // defaults and numbers assigned by the engine.
        for (int i = 0; i < m_fieldCount; ++i)
            m_values.append(QVariant());
        m_keys.append(rowid);
        m_status.append(0);
        m_stamp.append(0);
        ++m_rowCount;
        ++m_liveCount;
        m_pending.clear();
        m_editMode = EditMode::None;
        m_pos = m_rowCount - 1;
        Refresh(m_pos);
        return true;
    }

    // An edit of the current row: one UPDATE per table whose columns changed.
    QVector<QVector<int>> perBase(m_keyCount);
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        perBase[fields[it.key()].base].append(it.key());
    int touched = 0;
    for (const auto& list : perBase)
        touched += list.isEmpty() ? 0 : 1;
    // A single UPDATE is atomic by itself. When fields of two tables changed, touched is 2 and the
    // savepoint makes both updates succeed or fail together.
    const bool savepoint = touched > 1;
    if (savepoint && !m_conn->Run(QStringLiteral("SAVEPOINT jet_update")))
        return false;
    bool ok = true;
    for (int b = 0; ok && b < m_keyCount; ++b) {
        QVector<int> list = perBase[b];
        if (list.isEmpty())
            continue;
        // Sorting makes the SQL text depend only on which fields changed, not on hash order.
        std::sort(list.begin(), list.end());
        QStringList sets;
        for (int i : list)
            sets.append(detail::QuoteName(fields[i].column) + QStringLiteral("=?"));
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(detail::QuoteName(bases[b].name), sets.join(u','));
        sqlite3_stmt* s = m_conn->Native(sql);
        if (!s) {
            ok = false;
            break;
        }
        for (int k = 0; ok && k < list.size(); ++k) {
            const FieldMeta& f = fields[list[k]];
            ok = m_conn->BindValue(s, k + 1, m_pending.value(list[k]), f.type, f.typed);
        }
        if (ok) {
            // The rowid follows the values: with two changed columns it is parameter 3.
            sqlite3_bind_int64(s, list.size() + 1, m_keys[m_pos * m_keyCount + b]);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) {
                m_conn->RaiseSqlite(rc);
                // SQLite counts matched rows even if their values stay the same, so zero means
                // that the rowid is gone.
                ok = false;
            } else if (sqlite3_changes(m_conn->Db()) == 0) {
                m_status[m_pos] = 2;
                Err::Raise(ErrRowNotFound, QStringLiteral("The row to update is no longer in the table '%1'.").arg(bases[b].name));
                ok = false;
            }
        }
        sqlite3_reset(s);
    }
    if (savepoint)
        ok = m_conn->EndSavepoint(QStringLiteral("jet_update"), ok);
    if (!ok)
        return false;
    for (const detail::BaseTable& base : bases)
        m_conn->Changed(base.name);
    m_pending.clear();
    m_editMode = EditMode::None;
    // Clearing the stamp makes Refresh read back what the table really stored, after any
    // conversion.
    m_stamp[m_pos] = 0;
    Refresh(m_pos);
    return true;
}

bool Recordset::Delete()
{
    if (!CheckOpen())
        return false;
    if (!CanAddDelete()) {
        Err::Raise(ErrNotUpdatable, QStringLiteral("Rows can be deleted only through a record set over one table."));
        return false;
    }
    // A pending edit is dropped rather than written.
    if (m_editMode != EditMode::None)
        CancelUpdate();
    if (!CheckCurrent())
        return false;
    if (!m_conn->IsOpen()) {
        Err::Raise(ErrObjectClosed, QStringLiteral("The connection of this record set is closed."));
        return false;
    }
    const auto& bases = m_meta->bases;
    sqlite3_stmt* s = m_conn->Native(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(detail::QuoteName(bases[0].name)));
    if (!s)
        return false;
    // CanAddDelete has ensured one key per row, so the row number is the index into m_keys.
    sqlite3_bind_int64(s, 1, m_keys[m_pos]);
    const int rc = sqlite3_step(s);
    const int changes = sqlite3_changes(m_conn->Db());
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        m_conn->RaiseSqlite(rc);
        return false;
    }
    if (changes == 0) {
        m_status[m_pos] = 2;
        Err::Raise(ErrDeletedRow, QStringLiteral("The current row has been deleted."));
        return false;
    }
    // The row keeps its slot, so the indexes of the other rows and the current position remain
    // valid.
    m_status[m_pos] = 1;
    --m_liveCount;
    m_conn->Changed(bases[0].name);
    return true;
}

}  // namespace Jet
