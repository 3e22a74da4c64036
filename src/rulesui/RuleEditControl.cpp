#include "rulesui/RuleEditControl.h"

#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QTimer>

#include "controls/CRichEditCtl.h"
#include "controls/dlgFindFolder.h"
#include "controls/dlgGetEmailAddress.h"
#include "controls/dlgGetInput.h"
#include "controls/dlgGetOption.h"
#include "core/ErrorTrap.h"
#include "engine/modEngineGlobals.h"
#include "outlookui/dlgAddAutoreply.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "rulesui/StoreEditedRule.h"

namespace {

constexpr uint32_t kStyle = Win::WS_CHILD | Win::WS_VISIBLE | ES_READONLY | ES_MULTILINE;  // 0x50000804
constexpr uint32_t kQuietMask = ENM_LINK | ENM_MOUSEEVENTS;
constexpr uint32_t kShowingMask = ENM_LINK | ENM_SELCHANGE | ENM_MOUSEEVENTS;

// What an editor is given for a value: a value not chosen yet is offered as empty text.
QString Offered(const QString& value) { return value == kUnsetValue ? QString() : value; }

// The text rule of the address, phrase and template editors: Cancel keeps the value, an empty
// answer leaves the value wanted but unset, a value that does not fit is refused, anything else is
// stored. True when written.
bool TakeText(QString& field, const QString& answer)
{
    if (answer == kCancelValue || !FitsRuleText(answer))
        return false;
    field = answer.isEmpty() ? kUnsetValue : answer;
    return true;
}

// Every editor is closed unanswered when the control ends while it is open (its host window
// went): what it would answer is dropped.
template <class Dialog>
Dialog& EndedWith(Dialog& dialog, RuleEditControl& control)
{
    QObject::connect(&control, &RuleEditControl::Ended, &dialog, &QDialog::reject);
    return dialog;
}

// A choice among options; Cancel answers the current text.
QString EditOptionText(RuleEditControl& control, const QStringList& options, const QString& caption, const QString& current)
{
    dlgGetOption dialog;
    const QString answer = EndedWith(dialog, control).GetOption(options, caption, Offered(current));
    return answer == kCancelValue ? current : answer;
}

QString AskAddress(RuleEditControl& control, const QString& current)
{
    dlgGetEmailAddress dialog;
    return EndedWith(dialog, control).GetEmailAddress(current);
}

QString AskPhrase(RuleEditControl& control, const QString& prompt, const QString& current)
{
    dlgGetInput dialog;
    return EndedWith(dialog, control).GetInput(prompt, current, {});
}

bool EditOptionValue(RuleEditControl& control, const QStringList& options, const QString& caption, const QString& current)
{
    return EditOptionText(control, options, caption, current) == options.first();
}

// The importance option that stands for a stored code, so the choice opens on it; empty for a
// code that is none of the three.
QString ImportanceOption(const QString& code)
{
    const QString folded = code.toUpper();
    if (folded == QLatin1String("H"))
        return QStringLiteral("High");
    if (folded == QLatin1String("N"))
        return QStringLiteral("Normal");
    if (folded == QLatin1String("L"))
        return QStringLiteral("Low");
    return {};
}

// Runs the editor of one link on the rule; true when the rule changed in a way that raises Change.
bool EditValue(RuleEditControl& control, RULE& rule, const RuleLinkName& link)
{
    RULEACTIONS& a = rule.action;
    const QString& key = link.key;

    if (!link.hasSlot) {
        if (key == QLatin1String("EditFrom"))
            return TakeText(rule.fromEmail, AskAddress(control, Offered(rule.fromEmail)));
        if (key == QLatin1String("EditTo"))
            return TakeText(rule.toEmail, AskAddress(control, Offered(rule.toEmail)));
        if (key == QLatin1String("EditSubject"))
            return TakeText(rule.SubjectContains,
                            AskPhrase(control, QStringLiteral("Subject contents"), Offered(rule.SubjectContains)));
        if (key == QLatin1String("EditBody"))
            return TakeText(rule.BodyContains,
                            AskPhrase(control, QStringLiteral("Body contents"), Offered(rule.BodyContains)));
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
        a.Copy[i] = EditOptionValue(control, options, QStringLiteral("Move or copy message"),
                                    a.Copy.at(i) ? options[0] : options[1]);
        return true;
    }
    if (key == QLatin1String("TargetFolder")) {
        dlgFindFolder dialog(EngineFolderCache());
        const QString path = EndedWith(dialog, control).FindFolder(Offered(a.TargetFolder.at(i)));
        if (path.isEmpty() || path == a.TargetFolder.at(i) || !FitsRuleText(path))
            return false;
        a.TargetFolder[i] = path;
        return true;
    }
    if (key == QLatin1String("EditImportance")) {
        // Cancel keeps the stored code, whatever it is.
        dlgGetOption dialog;
        const QString answer = EndedWith(dialog, control)
                                   .GetOption({QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")},
                                              QStringLiteral("Change message importance"),
                                              ImportanceOption(a.ChangeImportanceTo.at(i)));
        if (answer != kCancelValue && !answer.isEmpty())
            a.ChangeImportanceTo[i] = answer.left(1);
        return true;
    }
    if (key == QLatin1String("EditRead")) {
        const QStringList options = {QStringLiteral("Mark as read"), QStringLiteral("Do not mark as read (leave alone)")};
        a.MarkAsRead[i] = EditOptionValue(control, options, QStringLiteral("Mark message as read"),
                                          a.MarkAsRead.at(i) ? options[0] : options[1]);
        return true;
    }
    if (key == QLatin1String("EditForwardTo"))
        return TakeText(a.ForwardTo[i], AskAddress(control, Offered(a.ForwardTo.at(i))));
    if (key == QLatin1String("EditAutoreply")) {
        QString current = Offered(a.AutoReply.at(i));
        dlgAddAutoreply dialog;
        return TakeText(a.AutoReply[i], EndedWith(dialog, control).GetAutoReplyTemplate(current));
    }
    return false;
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
    emit Ended();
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
        // Nothing can be selected but a whole link, which is how the keyboard focus shows on it:
        // any other selection goes back to the start at once.
        if (!m_collapsing && !IsLinkRange(reinterpret_cast<const SELCHANGE*>(lParam)->chrg)) {
            m_collapsing = true;
            m_richEdit->SelectNone();
            m_collapsing = false;
        }
        break;
    case EN_LINK: {
        LogLine(QStringLiteral("RuleEditControl->Message: EN_LINK"), 4);
        const auto* link = reinterpret_cast<const ENLINK*>(lParam);
        // The editor opens once the click has been handled: while it is open, the host window may
        // be closed and the box with it, which must not happen under the box's own mouse event.
        // One click at a time: a second click (a double click) before the editor opened, or while
        // it is open, does nothing. Return or Space on the focused link acts as a click.
        const bool keyed = link->msg == Win::WM_KEYDOWN && (link->wParam == Win::VK_RETURN || link->wParam == Win::VK_SPACE);
        if ((link->msg == Win::WM_LBUTTONUP || keyed) && !m_linkBusy) {
            m_linkBusy = true;
            QTimer::singleShot(0, this, [this, range = link->chrg] {
                const QPointer<RuleEditControl> alive(this);
                LinkClicked(range.cpMin, range.cpMax);
                if (alive)
                    m_linkBusy = false;
            });
        }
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

bool RuleEditControl::IsLinkRange(const CHARRANGE& range) const
{
    return std::any_of(m_links.cbegin() + 1, m_links.cend(),
                       [&](const LinkEntry& e) { return e.StartPos == range.cpMin && e.EndPos == range.cpMax; });
}

void RuleEditControl::LinkClicked(int32_t cpMin, int32_t cpMax)
{
    for (qsizetype i = 1; i < m_links.size(); ++i) {
        const LinkEntry& entry = m_links.at(i);
        if (entry.StartPos > cpMin)
            return;
        if (entry.StartPos == cpMin && entry.EndPos == cpMax) {
            LogLine(QStringLiteral("RuleEditControl->LinkClicked: ") + entry.LinkName, 0);
            EditRule(entry.LinkName);
            return;
        }
    }
}

void RuleEditControl::EditRule(QString linkName)
{
    const QPointer<RuleEditControl> alive(this);
    // The host may first give the control the rule as stored now; the value clicked must still be
    // shown then.
    emit EditStarting();
    if (!alive || !m_richEdit)
        return;
    if (std::none_of(m_links.cbegin() + 1, m_links.cend(), [&](const LinkEntry& e) { return e.LinkName == linkName; }))
        return;
    RULE edited = m_rule;
    const bool changed = EditValue(*this, edited, SplitLinkName(linkName));
    // The host went while the editor was open: what was chosen is dropped.
    if (!alive || !m_richEdit)
        return;
    m_rule = edited;
    if (changed)
        emit Change();
    if (!alive)
        return;
    LogPendingError(QStringLiteral("RichTextBoxLinks:EditRule"));
    SetActiveRule(m_rule);
}
