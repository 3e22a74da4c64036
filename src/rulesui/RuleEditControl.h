#pragma once
#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "controls/modWvSubclass.h"
#include "core/modRuleRecords.h"
#include "rulesui/RuleDescriptionWithLinks.h"

class CRichEditCtl;
struct CHARRANGE;

// One entry of the link table: the link's name and its range in the displayed text (every line
// break one character).
struct LinkEntry
{
    QString LinkName;
    int32_t StartPos = 0;
    int32_t EndPos = 0;
};

// Shows one rule as English lines in a read-only rich-text box, each value a blue underlined
// link. A click on a link, or Return or Space on the link Tab moved to, opens that value's
// editor; an accepted value changes the control's own copy of the rule, raises Change and redraws
// the text. The control never touches the database: hosts set ActiveRule, read it back and store
// it themselves.
class RuleEditControl : public QWidget, public IMessageTarget
{
    Q_OBJECT
    // The view font, set by name (ApplyViewFont); the box takes sizes 4 to 30 only.
    Q_PROPERTY(QString FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(bool FontBold READ FontBold WRITE SetFontBold)
    Q_PROPERTY(bool FontItalic READ FontItalic WRITE SetFontItalic)

public:
    explicit RuleEditControl(QWidget* parent = nullptr);
    ~RuleEditControl() override;

    // Copies the rule in and shows its description.
    void SetActiveRule(const RULE& rule);
    // The control's rule with every edit made through its links.
    RULE ActiveRule() const { return m_rule; }
    // Shows markup (plain text allowed) without touching the rule.
    void SetText(const QString& markup);
    // The displayed text, without markup.
    QString Text() const;

    void SetFontName(const QString& name);
    void SetFontSize(int32_t size);
    void SetFontBold(bool bold);
    void SetFontItalic(bool italic);
    QString FontName() const;
    int FontSize() const;
    bool FontBold() const;
    bool FontItalic() const;

    // The markup of a rule (the program's template descriptions).
    QString RuleDescriptionWithLinks(const RULE& theRule) const;

    // Ends the control: the rich-text box goes and its hook is removed. A second call does nothing.
    void Kill();

    // The link table; entry 0 is a placeholder.
    const QList<LinkEntry>& Links() const { return m_links; }
    // The rich-text box (null after Kill).
    CRichEditCtl* RichEdit() const { return m_richEdit.get(); }
    // The index of the link at a character position, -1 for none (the position just after a
    // link still counts).
    int32_t LinkAtChar(int32_t position) const;
    // A click on the link with this exact range; anything else does nothing.
    void LinkClicked(int32_t cpMin, int32_t cpMax);

    Win::LRESULT Message(int32_t ID, Win::HWND hWnd, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam) override;

signals:
    // A value of the rule was changed through a link (before the text is redrawn).
    void Change();
    // A link was clicked and its editor is about to open: the host may give the control the rule
    // as it is stored now (a value no longer shown then opens nothing).
    void EditStarting();
    // The control ended (Kill); an editor still open is closed unanswered.
    void Ended();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPieces(const QList<RuleTextPiece>& pieces);
    Win::LRESULT OnNotify(Win::WPARAM wParam, Win::LPARAM lParam);
    void OnMouseMove(Win::LPARAM lParam);
    bool IsLinkRange(const CHARRANGE& range) const;
    // By value: the host may replace the link table the name came from.
    void EditRule(QString linkName);

    std::unique_ptr<CRichEditCtl> m_richEdit;
    RULE m_rule;
    QList<LinkEntry> m_links;
    bool m_hooked = false;
    bool m_collapsing = false;
    bool m_linkBusy = false;  // a clicked link's editor is about to open or open
};
