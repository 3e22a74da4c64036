#include "rulesui/RuleEditControl.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QTextBrowser>

#include "controls/CRichEditCtl.h"
#include "controls/dlgFindFolder.h"
#include "controls/dlgGetEmailAddress.h"
#include "controls/dlgGetInput.h"
#include "controls/dlgGetOption.h"
#include "core/ErrorTrap.h"
#include "outlookui/dlgAddAutoreply.h"
#include "platform/err/Err.h"
#include "rulesui/StoreEditedRule.h"

namespace {

constexpr uint32_t kStyle = Win::WS_CHILD | Win::WS_VISIBLE | ES_READONLY | ES_MULTILINE;  // 0x50000804
constexpr uint32_t kQuietMask = ENM_LINK | ENM_MOUSEEVENTS;
constexpr uint32_t kShowingMask = ENM_LINK | ENM_SELCHANGE | ENM_MOUSEEVENTS;

// What an editor is given for a value: a value not chosen yet is offered as empty text.
QString Offered(const QString& value) { return value == kUnsetValue ? QString() : value; }

// The text rule of the address, phrase and template editors: Cancel keeps the value, an empty
// answer leaves the value wanted but unset, anything else is stored. True when written.
bool TakeText(QString& field, const QString& answer)
{
    if (answer == kCancelValue)
        return false;
    field = answer.isEmpty() ? kUnsetValue : answer;
    return true;
}

// A choice among options; Cancel answers the current text.
QString EditOptionText(const QStringList& options, const QString& caption, const QString& current)
{
    const QString answer = dlgGetOption().GetOption(options, caption, Offered(current));
    return answer == kCancelValue ? current : answer;
}

// The address and phrase editors take no more than the database keeps.
QString AskAddress(const QString& current)
{
    dlgGetEmailAddress dialog;
    dialog.txtEmail->setMaxLength(kRuleTextLength);
    return dialog.GetEmailAddress(current);
}

QString AskPhrase(const QString& prompt, const QString& current)
{
    dlgGetInput dialog;
    dialog.txtInput->setMaxLength(kRuleTextLength);
    return dialog.GetInput(prompt, current, {});
}

bool EditOptionValue(const QStringList& options, const QString& caption, const QString& current)
{
    return EditOptionText(options, caption, current) == options.first();
}

QString ImportanceText(const QString& code)
{
    const QString folded = code.toUpper();
    if (folded == QLatin1String("H"))
        return QStringLiteral("High importance");
    if (folded == QLatin1String("N"))
        return QStringLiteral("Normal importance");
    if (folded == QLatin1String("L"))
        return QStringLiteral("Low importance");
    return {};
}

}  // namespace

RuleEditControl::RuleEditControl(QWidget* parent) : QWidget(parent), m_richEdit(std::make_unique<CRichEditCtl>())
{
    setObjectName(QStringLiteral("RichTextBoxLinks1"));
    m_links = {LinkEntry()};
    m_richEdit->Create(0, 0, std::max(width(), 1), std::max(height(), 1), Win::HandleOf(this), kStyle, Win::WS_EX_CLIENTEDGE);
    m_richEdit->ApplyEventMask(kQuietMask);
    m_richEdit->ShowScrollBar(SB_VERT, true);
    m_richEdit->SetFontSize(10);
    m_hooked = Subclass(Win::HandleOf(this), this, QStringLiteral("RuleEditControl")) != 0;
}

RuleEditControl::~RuleEditControl() { Kill(); }

void RuleEditControl::Kill()
{
    if (!m_richEdit)
        return;
    m_richEdit->Destroy();
    m_richEdit.reset();
    if (m_hooked)
        Unsubclass(Win::HandleOf(this));
    m_hooked = false;
}

void RuleEditControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_richEdit)
        m_richEdit->Move(0, 0, width(), height(), true);
}

void RuleEditControl::SetFontName(const QString& name)
{
    if (m_richEdit)
        m_richEdit->SetFontName(name);
}
void RuleEditControl::SetFontSize(int32_t size)
{
    if (m_richEdit)
        m_richEdit->SetFontSize(size);
}
void RuleEditControl::SetFontBold(bool bold)
{
    if (m_richEdit)
        m_richEdit->SetFontBold(bold);
}
void RuleEditControl::SetFontItalic(bool italic)
{
    if (m_richEdit)
        m_richEdit->SetFontItalic(italic);
}
QString RuleEditControl::FontName() const
{
    return m_richEdit ? QString::fromLatin1(m_richEdit->Font().lfFaceName) : QString();
}
int RuleEditControl::FontSize() const { return m_richEdit ? m_richEdit->Font().lfHeight : 0; }
bool RuleEditControl::FontBold() const { return m_richEdit && m_richEdit->Font().lfWeight >= 700; }
bool RuleEditControl::FontItalic() const { return m_richEdit && m_richEdit->Font().lfItalic != 0; }

QString RuleEditControl::RuleDescriptionWithLinks(const RULE& theRule) const
{
    return ::RuleDescriptionWithLinks(theRule);
}

void RuleEditControl::SetActiveRule(const RULE& rule)
{
    m_rule = rule;
    // Shown from the rule's own pieces: a value is never read back as markup.
    ShowPieces(RuleDescriptionPieces(m_rule));
}

void RuleEditControl::SetText(const QString& markup) { ShowPieces(RulePiecesFromMarkup(markup)); }

QString RuleEditControl::Text() const { return m_richEdit ? m_richEdit->GetText() : QString(); }

void RuleEditControl::ShowPieces(const QList<RuleTextPiece>& pieces)
{
    Err::Attempt guard;
    // The displayed text counts every line break as one character (CR), as the box does.
    m_links = {LinkEntry()};
    QString plain;
    for (const RuleTextPiece& piece : pieces) {
        QString text = piece.text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
        const auto start = static_cast<int32_t>(plain.size());
        plain += text;
        if (piece.IsLink())
            m_links.append({piece.linkName, start, static_cast<int32_t>(plain.size())});
    }
    while (plain.endsWith(QLatin1Char('\r')))
        plain.chop(1);
    const auto length = static_cast<int32_t>(plain.size());
    for (LinkEntry& entry : m_links) {
        entry.StartPos = std::min(entry.StartPos, length);
        entry.EndPos = std::min(entry.EndPos, length);
    }

    if (!m_richEdit)
        return;
    m_richEdit->ApplyEventMask(0);
    m_richEdit->SetTextMode(TM_RICHTEXT);
    m_richEdit->SetText(plain);
    for (qsizetype i = 1; i < m_links.size(); ++i) {
        m_richEdit->SetSel(m_links.at(i).StartPos, m_links.at(i).EndPos);
        m_richEdit->SetSelEffects(CFE_LINK | CFE_UNDERLINE);
        m_richEdit->SetSelColor(Win::RGB(0, 0, 255));
    }
    m_richEdit->SelectNone();
    m_richEdit->HideCaret();
    m_richEdit->ApplyEventMask(kShowingMask);
}

Win::LRESULT RuleEditControl::Message(int32_t ID, Win::HWND, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam)
{
    if (m_richEdit) {
        if (uMsg == Win::WM_SETCURSOR && wParam == m_richEdit->hWnd()) {
            m_richEdit->Box()->viewport()->setCursor(Qt::ArrowCursor);
            return 0;
        }
        if (uMsg == Win::WM_NOTIFY && reinterpret_cast<const Win::NMHDR*>(lParam)->hwndFrom == m_richEdit->hWnd())
            return OnNotify(wParam, lParam);
    }
    return CallOldWindowProc(ID);
}

Win::LRESULT RuleEditControl::OnNotify(Win::WPARAM, Win::LPARAM lParam)
{
    const auto* header = reinterpret_cast<const Win::NMHDR*>(lParam);
    switch (header->code) {
    case EN_MSGFILTER: {
        const auto* filter = reinterpret_cast<const MSGFILTER*>(lParam);
        if (filter->msg == Win::WM_MOUSEMOVE)
            OnMouseMove(filter->lParam);
        break;
    }
    case EN_SELCHANGE:
        // Nothing can be selected: the selection goes back to the start at once.
        if (!m_collapsing) {
            m_collapsing = true;
            m_richEdit->SelectNone();
            m_collapsing = false;
        }
        break;
    case EN_LINK: {
        LogLine(QStringLiteral("RuleEditControl->Message: EN_LINK"), 4);
        const auto* link = reinterpret_cast<const ENLINK*>(lParam);
        if (link->msg == Win::WM_LBUTTONUP)
            LinkClicked(link->chrg.cpMin, link->chrg.cpMax);
        break;
    }
    default: break;
    }
    if (m_richEdit)
        m_richEdit->HideCaret();
    return 0;
}

void RuleEditControl::OnMouseMove(Win::LPARAM lParam)
{
    if (m_links.size() <= 1 || !m_richEdit)
        return;
    const int32_t x = static_cast<int16_t>(lParam & 0xFFFF);
    const int32_t y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
    const bool overLink = LinkAtChar(m_richEdit->CharFromPos(x, y)) > 0;
    m_richEdit->Box()->viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

int32_t RuleEditControl::LinkAtChar(int32_t position) const
{
    if (m_links.size() <= 1 || position < 1)
        return -1;
    for (qsizetype i = 1; i < m_links.size(); ++i) {
        const LinkEntry& entry = m_links.at(i);
        if (entry.StartPos > position)
            return -1;
        if (position <= entry.EndPos)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void RuleEditControl::LinkClicked(int32_t cpMin, int32_t cpMax)
{
    for (qsizetype i = 1; i < m_links.size(); ++i) {
        const LinkEntry& entry = m_links.at(i);
        if (entry.StartPos > cpMin)
            return;
        if (entry.StartPos == cpMin && entry.EndPos == cpMax) {
            LogLine(QStringLiteral("RuleEditControl->LinkClicked: ") + entry.LinkName, 0);
            EditRule(static_cast<int32_t>(i));
            return;
        }
    }
}

void RuleEditControl::EditRule(int32_t linkIndex)
{
    // The link is known by its place in the table, which was built from the rule itself.
    const RuleLinkName link = SplitLinkName(m_links.value(linkIndex).LinkName);
    if (EditValue(link))
        emit Change();
    LogPendingError(QStringLiteral("RichTextBoxLinks:EditRule"));
    SetActiveRule(m_rule);
}

bool RuleEditControl::EditValue(const RuleLinkName& link)
{
    RULE& rule = m_rule;
    RULEACTIONS& a = rule.action;
    const QString& key = link.key;

    if (!link.hasSlot) {
        if (key == QLatin1String("EditFrom"))
            return TakeText(rule.fromEmail, AskAddress(Offered(rule.fromEmail)));
        if (key == QLatin1String("EditTo"))
            return TakeText(rule.toEmail, AskAddress(Offered(rule.toEmail)));
        if (key == QLatin1String("EditSubject"))
            return TakeText(rule.SubjectContains,
                            AskPhrase(QStringLiteral("Subject contents"), Offered(rule.SubjectContains)));
        if (key == QLatin1String("EditBody"))
            return TakeText(rule.BodyContains,
                            AskPhrase(QStringLiteral("Body contents"), Offered(rule.BodyContains)));
        if (key == QLatin1String("EditDelete")) {
            a.Delete = false;
            return true;
        }
        return false;  // "EditProcess" has no editor
    }

    // A slot link only names a slot the rule uses.
    const int32_t i = link.slot;
    if (i < 0 || i >= std::min(a.ActionCount, a.SlotCount()))
        return false;
    if (key == QLatin1String("EditCopy") || key == QLatin1String("EditMove")) {
        const QStringList options = {QStringLiteral("Copy"), QStringLiteral("Move")};
        a.Copy[i] = EditOptionValue(options, QStringLiteral("Move or copy message"), a.Copy.at(i) ? options[0] : options[1]);
        return true;
    }
    if (key == QLatin1String("TargetFolder")) {
        const QString path = dlgFindFolder().FindFolder(Offered(a.TargetFolder.at(i)));
        if (path.isEmpty() || path == a.TargetFolder.at(i))
            return false;
        a.TargetFolder[i] = path;
        return true;
    }
    if (key == QLatin1String("EditImportance")) {
        // Cancel keeps the stored code, whatever it is.
        const QString answer = dlgGetOption().GetOption({QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")},
                                                        QStringLiteral("Change message importance"),
                                                        ImportanceText(a.ChangeImportanceTo.at(i)));
        if (answer != kCancelValue && !answer.isEmpty())
            a.ChangeImportanceTo[i] = answer.left(1);
        return true;
    }
    if (key == QLatin1String("EditRead")) {
        const QStringList options = {QStringLiteral("Mark as read"), QStringLiteral("Do not mark as read (leave alone)")};
        a.MarkAsRead[i] = EditOptionValue(options, QStringLiteral("Mark message as read"),
                                          a.MarkAsRead.at(i) ? options[0] : options[1]);
        return true;
    }
    if (key == QLatin1String("EditForwardTo"))
        return TakeText(a.ForwardTo[i], AskAddress(Offered(a.ForwardTo.at(i))));
    if (key == QLatin1String("EditAutoreply")) {
        QString current = Offered(a.AutoReply.at(i));
        return TakeText(a.AutoReply[i], dlgAddAutoreply().GetAutoReplyTemplate(current));
    }
    return false;
}
