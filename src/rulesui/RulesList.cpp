#include "rulesui/RulesList.h"

#include <QResizeEvent>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>

#include "controls/CListViewCtl.h"
#include "controls/modWvDeclares.h"
#include "core/ErrorTrap.h"
#include "platform/err/Err.h"
#include "platform/jet/Recordset.h"
#include "store/classRulesDatabase.h"

namespace {

constexpr uint32_t kLvsReport = 0x1;
constexpr uint32_t kLvsShowSelAlways = 0x8;
constexpr uint32_t kListStyle =
    Win::WS_CHILD | Win::WS_VISIBLE | kLvsReport | LVS_SINGLESEL | kLvsShowSelAlways | LVS_NOSORTHEADER;
constexpr uint32_t kCheckedImage = 0x2000;

// (W - 20) x 2 / 3, halves to even.
int32_t RuleColumnWidth(int32_t w)
{
    return static_cast<int32_t>(std::nearbyint((w - 20) * 2.0 / 3.0));
}

// Priorities of stored rules; false when the rule is gone.
bool StoredPriority(classRulesDatabase& db, int32_t id, int32_t& priority)
{
    Jet::RecordsetPtr rs = db.GetRS(QStringLiteral("SELECT Priority FROM Rules WHERE ID=?"), {id});
    if (!rs)
        return false;
    const bool found = !rs->Eof();
    if (found)
        priority = rs->Value(QStringLiteral("Priority")).toInt();
    rs->Close();
    return found;
}

}  // namespace

RulesList::RulesList(QWidget* parent) : QWidget(parent)
{
    Err::Attempt attempt;
    setObjectName(QStringLiteral("RulesList1"));
    resize(625, 209);
    const int32_t w = width();
    m_list = std::make_unique<CListViewCtl>();
    if (!m_list->Create(0, 0, w, height(), Win::HandleOf(this), kListStyle, Win::WS_EX_CLIENTEDGE)) {
        LogPendingError(QStringLiteral("RulesList->Initialize"));
    } else {
        const int32_t r = RuleColumnWidth(w);
        m_list->AddColumn(0, QString(), 20, -1, -1, LVCFMT_CENTER, true, 0);
        m_list->AddColumn(1, QStringLiteral("Rule"), r, -1, -1, 0, false, 0);
        m_list->AddColumn(2, QStringLiteral("Actions"), w - r - 20, -1, -1, 0, false, 0);
        m_list->List()->setUniformRowHeights(true);  // one line a row: no per-row measuring
        m_list->SetExtendedStyle(m_list->GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES
                                 | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
        LogPendingError(QStringLiteral("RulesList->Initialize"));
    }
    LogLine(QStringLiteral("RulesList->Initialize: subclass"), 4);
    m_hooked = Subclass(Win::HandleOf(this), this, QStringLiteral("RulesList")) != 0;
    LogPendingError(QStringLiteral("RulesList->Initialize"));
}

RulesList::~RulesList()
{
    Kill();
}

QTreeWidget* RulesList::ListWidget() const
{
    return m_list ? m_list->List() : nullptr;
}

void RulesList::SetFontName(const QString& name)
{
    if (m_list)
        m_list->SetFontName(name);
}

void RulesList::SetFontSize(int32_t size)
{
    if (m_list)
        m_list->SetFontSize(size);
}

void RulesList::SetFontBold(bool bold)
{
    if (m_list)
        m_list->SetFontBold(bold);
}

void RulesList::SetFontItalic(bool italic)
{
    if (m_list)
        m_list->SetFontItalic(italic);
}

bool RulesList::Checked() const
{
    return m_list && (m_list->GetExtendedStyle() & LVS_EX_CHECKBOXES);
}

void RulesList::SetChecked(bool on)
{
    if (!m_list)
        return;
    const uint32_t style = m_list->GetExtendedStyle();
    m_list->SetExtendedStyle(on ? style | LVS_EX_CHECKBOXES : style & ~LVS_EX_CHECKBOXES);
    LayoutColumns();
}

void RulesList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_list)
        m_list->Move(0, 0, width(), height(), true);
    LayoutColumns();
}

void RulesList::LayoutColumns()
{
    if (!m_list)
        return;
    const int32_t w = width();
    const int32_t r = RuleColumnWidth(w);
    m_list->SetColumnWidth(1, r);
    m_list->SetColumnWidth(2, std::max(0, w - r - 20 - (Checked() ? 22 : 0)));
}

// ---- Filling and single rows ----

void RulesList::ReadRules(const RuleFilter& Filter)
{
    Err::Attempt attempt;
    LogLine(QStringLiteral("RulesList->ReadRules: clear list"), 4);
    if (!m_list || !m_db)
        return;
    m_list->DeleteAllItems();
    m_insertAt = 0;
    QTreeWidget* view = ListWidget();
    view->setUpdatesEnabled(false);
    LogLine(QStringLiteral("RulesList->ReadRules: populate rules"), 4);
    if (!ReadListedRules(*m_db, Filter, [this](const RULE& rule) { AddRule(rule); }))
        LogLine(QStringLiteral("RulesList->ReadRules: no rules returned"), 4);
    view->setUpdatesEnabled(true);
    LogPendingError(QStringLiteral("RulesList->ReadRules"));
}

void RulesList::SetRowTexts(int32_t index, const RULE& rule)
{
    m_list->SetItemText(index, 1, CriteriaSummary(rule));
    m_list->SetItemText(index, 2, ActionsSummary(rule));
}

int32_t RulesList::AddRule(const RULE& theRule, int32_t lIndex)
{
    if (!m_list)
        return -1;
    if (lIndex < 0)
        lIndex = m_insertAt++;
    const int32_t row = m_list->AddItem(lIndex, QString(), -1, theRule.ID);
    if (row >= 0) {
        SetRowTexts(row, theRule);
        ++m_settingUp;
        m_list->SetItemChecked(row, theRule.enabled);
        --m_settingUp;
    }
    return row;
}

int32_t RulesList::RowOf(int32_t RuleID)
{
    if (!m_list)
        return -1;
    LVFINDINFO find;
    find.flags = LVFI_PARAM;
    find.lParam = RuleID;
    return m_list->FindItem(-1, find);
}

void RulesList::UpdateRule(int32_t lRuleID)
{
    Err::Attempt attempt;
    const int32_t row = RowOf(lRuleID);
    if (row < 0 || !m_db)
        return;
    const RULE rule = m_db->GetRule(lRuleID);
    if (rule.ID < 1) {
        RemoveRule(lRuleID);
        return;
    }
    SetRowTexts(row, rule);
}

void RulesList::RemoveRule(int32_t RuleID)
{
    // Every row of the rule goes (there is one, but a row added twice by a host goes too).
    for (int32_t row = RowOf(RuleID); row >= 0; row = RowOf(RuleID)) {
        const bool selected = m_list->GetItemState(row, LVIS_SELECTED) != 0;
        m_list->DeleteItem(row);
        if (selected)
            m_list->SetSelectedItem(-1);  // the selection does not pass to a neighbour
        if (row < m_insertAt)
            --m_insertAt;
    }
}

int32_t RulesList::ItemRuleID(int32_t index)
{
    if (!m_list || index < 0)
        return 0;
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = index;
    return m_list->GetItem(item) ? item.lParam : 0;
}

int32_t RulesList::SelectedRule()
{
    return m_list ? ItemRuleID(m_list->GetSelectedItem()) : 0;
}

void RulesList::SelectRule(int32_t RuleID)
{
    const int32_t row = RowOf(RuleID);
    if (row < 0)
        return;
    m_announced = RuleID;  // the host chose the rule: no event for it
    m_list->SetSelectedItem(row);
    m_list->SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    m_list->EnsureVisible(row, false);
}

int32_t RulesList::RuleCount()
{
    return m_list ? m_list->GetItemCount() : 0;
}

void RulesList::FindNext(const QString& sSearch)
{
    if (!m_list)
        return;
    const int32_t selected = m_list->GetSelectedItem();
    LogLine(QStringLiteral("RulesList->FindNext: selected lItemID=") + QString::number(selected < 0 ? -2 : selected), 4);
    const int32_t count = m_list->GetItemCount();
    for (int32_t i = selected < 0 ? 0 : selected + 1; i < count; ++i) {
        const QString text = m_list->GetItemText(i, 1).trimmed() + m_list->GetItemText(i, 2).trimmed();
        if (!text.contains(sSearch, Qt::CaseInsensitive))
            continue;
        LogLine(QStringLiteral("RulesList->FindNext: Item matched=") + QString::number(i), 4);
        m_list->SetSelectedItem(i);
        m_list->SetItemState(i, LVIS_FOCUSED, LVIS_FOCUSED);
        m_list->EnsureVisible(i, false);
        m_announced = ItemRuleID(i);
        emit RuleSelected(m_announced);
        return;
    }
}

void RulesList::Kill()
{
    if (!m_list)
        return;
    m_list->DeleteAllItems();
    m_list->Destroy();
    m_list.reset();
    if (m_hooked)
        Unsubclass(Win::HandleOf(this));
    m_hooked = false;
}

// ---- Summaries ----

QString RulesList::CriteriaSummary(const RULE& rule)
{
    QStringList parts;
    if (!rule.fromEmail.isEmpty())
        parts << QStringLiteral("From ") + rule.fromEmail;
    if (!rule.toEmail.isEmpty())
        parts << QStringLiteral("to ") + rule.toEmail;
    if (!rule.SubjectContains.isEmpty())
        parts << QStringLiteral("containing ") + rule.SubjectContains + QStringLiteral(" in the subject");
    if (!rule.BodyContains.isEmpty())
        parts << QStringLiteral("containing ") + rule.BodyContains + QStringLiteral(" in the body");
    const QString joined = parts.join(QStringLiteral(", "));
    return rule.name.isEmpty() ? joined : rule.name + QStringLiteral(": ") + joined;
}

QString RulesList::ActionsSummary(const RULE& rule)
{
    const RULEACTIONS& a = rule.action;
    if (a.ActionCount <= 0)
        return QStringLiteral("blank");
    QString text;
    bool mark = false;
    for (int32_t i = 0; i < a.ActionCount && a.HasSlot(i); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        if (!a.TargetFolder[i].isEmpty())
            text += (a.Copy[i] ? QStringLiteral("Copy") : QStringLiteral("Move")) + QStringLiteral(" to ")
                    + LastPathPart(a.TargetFolder[i]);
        if (a.MarkAsRead[i] || !a.ChangeImportanceTo[i].isEmpty())
            mark = true;
        if (mark)
            text += QStringLiteral("...");
    }
    if (a.Delete)
        text += QStringLiteral(" (delete)");
    return text;
}

QString RulesList::LastPathPart(const QString& path)
{
    const qsizetype at = path.lastIndexOf(QLatin1Char('\\'));
    return at < 0 ? path : path.mid(at + 1);
}

// ---- Priority moves ----

int32_t RulesList::ResolveRow(int32_t lItemID)
{
    if (!m_list)
        return -1;
    if (lItemID < 0)
        lItemID = m_list->GetSelectedItem();
    return lItemID >= 0 && lItemID < m_list->GetItemCount() ? lItemID : -1;
}

void RulesList::MoveRow(int32_t from, int32_t to)
{
    const int32_t id = ItemRuleID(from);
    const QString actions = ListWidget()->topLevelItem(from)->text(2);
    const QString ruleText = ListWidget()->topLevelItem(from)->text(1);
    const bool checked = m_list->GetItemChecked(from);
    const bool selected = m_list->GetItemState(from, LVIS_SELECTED) != 0;
    ++m_settingUp;
    m_list->DeleteItem(from);
    const int32_t row = m_list->AddItem(to, QString(), -1, id);
    m_list->SetItemText(row, 1, ruleText);
    m_list->SetItemText(row, 2, actions);
    m_list->SetItemChecked(row, checked);
    if (selected) {
        m_list->SetSelectedItem(row);
        m_list->SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    --m_settingUp;
    m_list->EnsureVisible(row, false);
}

void RulesList::SwapItems(int32_t a, int32_t b)
{
    if (a < 0 || b < 0)
        return;
    MoveRow(a, b);
}

void RulesList::MoveItemUp(int32_t lItemID)
{
    MoveItemPast(lItemID, LVNI_ABOVE);
}

void RulesList::MoveItemDown(int32_t lItemID)
{
    MoveItemPast(lItemID, LVNI_BELOW);
}

// Swaps a rule with its neighbour above or below: their stored priorities trade places, or, when both share one
// priority, every rule below moves two places down and the lower of the pair takes the place between them.
void RulesList::MoveItemPast(int32_t lItemID, int32_t neighbour)
{
    Err::Attempt attempt;
    const int32_t row = ResolveRow(lItemID);
    if (row < 0 || !m_db)
        return;
    const int32_t other = m_list->GetNextItem(row, neighbour);
    if (other < 0)
        return;
    const int32_t idA = ItemRuleID(row), idB = ItemRuleID(other);
    int32_t pA = 0, pB = 0;
    if (!StoredPriority(*m_db, idA, pA)) {
        RemoveRule(idA);
        return;
    }
    if (!StoredPriority(*m_db, idB, pB)) {
        RemoveRule(idB);
        return;
    }
    const bool up = neighbour == LVNI_ABOVE;
    if (pA != pB) {
        m_db->RunCommand(QStringLiteral("UPDATE Rules SET Priority=? WHERE ID=?"), {pB, idA});
        m_db->RunCommand(QStringLiteral("UPDATE Rules SET Priority=? WHERE ID=?"), {pA, idB});
    } else {
        LogLine(up ? QStringLiteral("RulesList->MoveItemUp: reordering all rules below")
                   : QStringLiteral("RulesList->MoveItemDown: reordering all rules below"),
                4);
        m_db->RunCommand(QStringLiteral("UPDATE Rules SET Priority=Priority+2 WHERE Priority>?"), {pA});
        m_db->RunCommand(QStringLiteral("UPDATE Rules SET Priority=? WHERE ID=?"), {pA + 1, up ? idB : idA});
    }
    SwapItems(row, other);
}

void RulesList::MoveItemToTop(int32_t lItemID)
{
    Err::Attempt attempt;
    const int32_t row = ResolveRow(lItemID);
    if (row < 0 || !m_db)
        return;
    const int32_t id = ItemRuleID(row);
    // One statement: the rule takes 1 and every other rule moves one place down.
    if (m_db->RunCommand(QStringLiteral("UPDATE Rules SET Priority=IIF(ID=?, 1, Priority+1) WHERE EXISTS "
                                        "(SELECT 1 FROM Rules AS r WHERE r.ID=?)"),
                         {id, id})
        < 1) {
        RemoveRule(id);
        return;
    }
    MoveRow(row, 0);
}

void RulesList::MoveItemToBottom(int32_t lItemID)
{
    Err::Attempt attempt;
    const int32_t row = ResolveRow(lItemID);
    if (row < 0 || !m_db)
        return;
    const int32_t id = ItemRuleID(row);
    if (m_db->RunCommand(QStringLiteral("UPDATE Rules SET Priority=(SELECT MAX(Priority) FROM Rules)+1 WHERE ID=?"), {id})
        < 1) {
        RemoveRule(id);
        return;
    }
    MoveRow(row, m_list->GetItemCount() - 1);
    m_insertAt = m_list->GetItemCount();
}

// ---- Notifications ----

Win::LRESULT RulesList::Message(int32_t ID, Win::HWND, uint32_t uMsg, Win::WPARAM, Win::LPARAM lParam)
{
    if (uMsg != Win::WM_NOTIFY)
        return CallOldWindowProc(ID);
    Win::NMHDR header;
    CopyMemoryDir(1, &header, reinterpret_cast<void*>(lParam), sizeof header);
    if (m_list && header.hwndFrom == m_list->hWnd())
        return OnNotify(lParam);
    return CallOldWindowProc(ID);
}

void RulesList::AnnounceSelectionLater()
{
    // Once the list has finished the key or click that moved the selection: the host may read the
    // rules again in its handler, which must not happen inside the list's own selection change.
    if (m_announcePending)
        return;
    m_announcePending = true;
    QTimer::singleShot(0, this, [this] {
        m_announcePending = false;
        if (!m_list)
            return;
        Err::Attempt attempt;
        const int32_t selected = SelectedRule();
        if (selected != m_announced) {
            m_announced = selected;
            emit RuleSelected(selected);
        }
        LogPendingError(QStringLiteral("RulesList->LVN_ITEMCHANGED"));
    });
}

Win::LRESULT RulesList::OnNotify(Win::LPARAM lParam)
{
    NMLISTVIEW record;
    CopyMemoryDir(1, &record, reinterpret_cast<void*>(lParam), sizeof record);
    switch (record.hdr.code) {
    case LVN_COLUMNCLICK:
        if (const int32_t selected = m_list->GetSelectedItem(); selected >= 0)
            m_list->EnsureVisible(selected, true);
        break;
    case LVN_ITEMCHANGED:
        if ((record.uChanged & LVIF_STATE) && ((record.uOldState ^ record.uNewState) & kCheckedImage) && !m_settingUp
            && record.iItem >= 0)
            emit RuleEnabled(ItemRuleID(record.iItem), (record.uNewState & kCheckedImage) != 0);
        if ((record.uChanged & LVIF_STATE) && ((record.uOldState ^ record.uNewState) & LVIS_SELECTED))
            AnnounceSelectionLater();
        break;
    case Win::NM_CLICK: {
        Err::Attempt attempt;
        m_announced = ItemRuleID(record.iItem);
        emit RuleSelected(m_announced);
        LogPendingError(QStringLiteral("RulesList->NM_CLICK"));
        break;
    }
    default:
        break;
    }
    return 0;
}
