#pragma once
#include <QWidget>
#include <cstdint>
#include <memory>

#include "controls/modWvSubclass.h"
#include "core/modRuleRecords.h"
#include "rulesui/RuleFilter.h"

class CListViewCtl;
class QTreeWidget;
class classRulesDatabase;

// The rules as rows of a report list with a check box per row (the rule is enabled), in priority
// order: what each rule looks for ("Rule") and what it does ("Actions"). One row per rule, whatever
// its number of action rows. The host reorders rules through the four moves, which store the new
// priorities first and then move the row.
class RulesList : public QWidget, public IMessageTarget
{
    Q_OBJECT

public:
    explicit RulesList(QWidget* parent = nullptr);
    ~RulesList() override;

    void Initialise(classRulesDatabase* db) { m_db = db; }

    void SetFontName(const QString& name);
    void SetFontSize(int32_t size);
    void SetFontBold(bool bold);
    void SetFontItalic(bool italic);
    bool Checked() const;
    void SetChecked(bool on);

    // Empties the list and fills it again with the rules the filter lets through.
    void ReadRules(const RuleFilter& Filter = {});
    // Rewrites the texts of the rule's row from the stored rule; a rule no longer stored loses its
    // row.
    void UpdateRule(int32_t lRuleID);
    void RemoveRule(int32_t RuleID);
    // Inserts a row for the rule at lIndex (-1: the insertion position); the new row's index.
    int32_t AddRule(const RULE& theRule, int32_t lIndex = -1);
    // Selects the next row (after the selected one, no wrap) whose texts hold sSearch.
    void FindNext(const QString& sSearch);
    void Kill();
    int32_t SelectedRule();
    void SelectRule(int32_t RuleID);
    int32_t RuleCount();
    int32_t RowOf(int32_t RuleID);
    // The rule of the row at index; 0 when there is no such row.
    int32_t ItemRuleID(int32_t index);

    void MoveItemUp(int32_t lItemID = -1);
    void MoveItemDown(int32_t lItemID = -1);
    void MoveItemToTop(int32_t lItemID = -1);
    void MoveItemToBottom(int32_t lItemID = -1);

    static QString CriteriaSummary(const RULE& rule);
    static QString ActionsSummary(const RULE& rule);
    static QString LastPathPart(const QString& path);

    CListViewCtl* ListView() const { return m_list.get(); }
    QTreeWidget* ListWidget() const;

    Win::LRESULT Message(int32_t ID, Win::HWND hWnd, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam) override;

signals:
    // The selected row's rule (0: none), whatever changed the selection but SelectRule: a click on
    // a row (raised at once, also for the row already selected), the keys, FindNext, or a row
    // that went.
    void RuleSelected(int32_t ID);
    void RuleEnabled(int32_t ID, bool IsEnabled);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetRowTexts(int32_t index, const RULE& rule);
    void SwapItems(int32_t a, int32_t b);
    void MoveItemPast(int32_t lItemID, int32_t neighbour);
    void MoveRow(int32_t from, int32_t to);
    int32_t ResolveRow(int32_t lItemID);
    // The stored rule of a row; ID below 1 when it is gone (its row is then dropped).
    RULE LoadRowRule(int32_t index);
    void LayoutColumns();
    Win::LRESULT OnNotify(Win::LPARAM lParam);
    void AnnounceSelectionLater();

    classRulesDatabase* m_db = nullptr;
    std::unique_ptr<CListViewCtl> m_list;
    int32_t m_insertAt = 0;
    int32_t m_settingUp = 0;  // rows set up or moved by the control itself raise no RuleEnabled
    int32_t m_announced = 0;  // the rule RuleSelected last named, or SelectRule chose
    bool m_announcePending = false;
    bool m_hooked = false;
};
