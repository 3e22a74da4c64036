// The client's headless presses of its command bars (--select, --click, --enter) and the dump of
// the explorer and the controls add-ins added (--dump-json).
#include "MailHost.h"

#include "ExplorerWindow.h"
#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace {

// Every control of a bar, pop-ups followed by their own, each with the path of bars above it.
void walkControls(const Outlook::CommandBarPtr& bar, const QString& path,
                  const std::function<void(const Outlook::CommandBarControlPtr&, const QString&)>& visit)
{
    for (const Outlook::CommandBarControlPtr& control : bar->Controls()->all()) {
        visit(control, path);
        if (auto popup = std::dynamic_pointer_cast<Outlook::CommandBarPopup>(control))
            walkControls(popup->CommandBar(), path + QLatin1Char('/') + popup->Caption(), visit);
    }
}

// A caption as the user reads it: without its access-key marks, "&&" standing for "&".
QString plainCaption(const QString& caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && ++i >= caption.size())
            break;
        text += caption[i];
    }
    return text;
}

// The pop-ups (outermost first) that lead from the bar to the control; false when it is not there.
bool pathTo(const Outlook::CommandBarPtr& bar, const Outlook::CommandBarControlPtr& control,
            QList<Outlook::CommandBarPopupPtr>& popups)
{
    for (const Outlook::CommandBarControlPtr& c : bar->Controls()->all()) {
        if (c == control)
            return true;
        if (auto popup = std::dynamic_pointer_cast<Outlook::CommandBarPopup>(c)) {
            popups << popup;
            if (pathTo(popup->CommandBar(), control, popups))
                return true;
            popups.removeLast();
        }
    }
    return false;
}

// Why a user could not press the control as the bars show it: the control, a pop-up that holds it
// or its bar hidden, or one of them disabled. Empty when it can be pressed.
QString whyNotPressable(const Outlook::CommandBarsPtr& bars, const Outlook::CommandBarControlPtr& control)
{
    const QString name = QStringLiteral("\"%1\"").arg(plainCaption(control->Caption()));
    for (const Outlook::CommandBarPtr& bar : bars->all()) {
        QList<Outlook::CommandBarPopupPtr> popups;
        if (!pathTo(bar, control, popups))
            continue;
        if (!bar->Visible() || !bar->Enabled())
            return name + QStringLiteral(" is on the bar \"%1\", which is not shown").arg(bar->Name());
        for (const Outlook::CommandBarPopupPtr& popup : popups) {
            const QString menu = plainCaption(popup->Caption());
            if (!popup->Visible())
                return name + QStringLiteral(" is in the menu \"%1\", which is not shown").arg(menu);
            if (!popup->Enabled())
                return name + QStringLiteral(" is in the menu \"%1\", which is disabled").arg(menu);
        }
        break;
    }
    if (!control->Visible())
        return name + QStringLiteral(" is not shown");
    if (!control->Enabled())
        return name + QStringLiteral(" is disabled");
    return {};
}

}  // namespace

void MailHost::runActions()
{
    for (const auto& [kind, value] : m_options.actions) {
        if (stopping())
            return;
        const bool done = kind == QLatin1String("select") ? select(value)
                          : kind == QLatin1String("click") ? click(value)
                                                            : enter(value);
        if (!done)
            m_actionFailed = true;
        if (m_window)
            m_window->refresh();
        waitUntilAddinsIdle();
    }
}

bool MailHost::select(const QString& text)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    const Outlook::MAPIFolderPtr folder = m_explorer ? m_explorer->CurrentFolder() : nullptr;
    const Outlook::ItemsPtr items = folder ? folder->Items() : nullptr;
    QList<Outlook::ItemPtr> chosen;
    for (int32_t i = 1; items && i <= items->Count(); ++i) {
        const Outlook::ItemPtr item = items->Item(i);
        if (item && item->Subject().contains(text, Qt::CaseInsensitive))
            chosen << item;
    }
    if (chosen.isEmpty()) {
        say(QStringLiteral("--select %1: no item of %2 has that in its subject")
                .arg(text, folder ? folder->FolderPath() : QStringLiteral("the explorer")));
        return false;
    }
    m_explorer->SetSelection(chosen);
    say(QStringLiteral("selected %1 item(s) of %2").arg(chosen.size()).arg(folder->FolderPath()));
    return true;
}

// The control with that tag, or else with that caption (without its "&"), on any bar.
Outlook::CommandBarControlPtr MailHost::findControl(const QString& tagOrCaption) const
{
    const Outlook::CommandBarsPtr bars = m_explorer ? m_explorer->CommandBars() : nullptr;
    if (!bars)
        return nullptr;
    if (Outlook::CommandBarControlPtr byTag = bars->FindControl(0, 0, tagOrCaption))
        return byTag;
    Outlook::CommandBarControlPtr byCaption;
    for (const Outlook::CommandBarPtr& bar : bars->all())
        walkControls(bar, bar->Name(), [&](const Outlook::CommandBarControlPtr& c, const QString&) {
            if (!byCaption && plainCaption(c->Caption()) == tagOrCaption)
                byCaption = c;
        });
    return byCaption;
}

bool MailHost::click(const QString& tag)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    const auto button = std::dynamic_pointer_cast<Outlook::CommandBarButton>(findControl(tag));
    if (!button) {
        say(QStringLiteral("--click %1: no button has that tag or caption").arg(tag));
        return false;
    }
    // Only what a user could press: a hidden or disabled button is named and left alone.
    if (const QString why = whyNotPressable(m_explorer->CommandBars(), button); !why.isEmpty()) {
        say(QStringLiteral("--click %1: %2").arg(tag, why));
        return false;
    }
    say(QStringLiteral("clicked \"%1\"").arg(plainCaption(button->Caption())));
    button->Execute();
    return true;
}

bool MailHost::enter(const QString& tagAndText)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    const QString tag = tagAndText.section(QLatin1Char('='), 0, 0);
    const QString text = tagAndText.section(QLatin1Char('='), 1);
    const auto combo = std::dynamic_pointer_cast<Outlook::CommandBarComboBox>(findControl(tag));
    if (!combo) {
        say(QStringLiteral("--enter %1: no combo box has that tag or caption").arg(tag));
        return false;
    }
    if (const QString why = whyNotPressable(m_explorer->CommandBars(), combo); !why.isEmpty()) {
        say(QStringLiteral("--enter %1: %2").arg(tag, why));
        return false;
    }
    say(QStringLiteral("entered \"%1\" in \"%2\"").arg(text, plainCaption(combo->Caption())));
    combo->Enter(text);
    return true;
}

QStringList MailHost::explorerJson() const
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    QStringList lines;
    auto line = [&lines](const QJsonObject& o) {
        lines << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    if (!m_explorer)
        return lines;
    const Outlook::MAPIFolderPtr folder = m_explorer->CurrentFolder();
    QJsonArray selected;
    if (const Outlook::SelectionPtr selection = m_explorer->Selection())
        for (int32_t i = 1; i <= selection->Count(); ++i)
            if (const Outlook::ItemPtr item = selection->Item(i))
                selected.append(item->Subject());
    line(QJsonObject{{QStringLiteral("explorer"), folder ? folder->FolderPath() : QString()},
                     {QStringLiteral("selection"), selected}});
    // The controls add-ins added (the client's own have their built-in identifiers).
    const Outlook::CommandBarsPtr bars = m_explorer->CommandBars();
    for (const Outlook::CommandBarPtr& bar : bars ? bars->all() : QList<Outlook::CommandBarPtr>()) {
        walkControls(bar, bar->Name(), [&](const Outlook::CommandBarControlPtr& c, const QString& path) {
            if (c->BuiltIn())
                return;
            QJsonObject o{{QStringLiteral("control"), QString(c->Caption())},
                          {QStringLiteral("bar"), path},
                          {QStringLiteral("tag"), c->Tag()},
                          {QStringLiteral("type"), c->Type()},
                          {QStringLiteral("enabled"), c->Enabled()},
                          {QStringLiteral("visible"), c->Visible()}};
            if (auto combo = std::dynamic_pointer_cast<Outlook::CommandBarComboBox>(c)) {
                o.insert(QStringLiteral("text"), combo->Text());
                o.insert(QStringLiteral("list"), QJsonArray::fromStringList(combo->Entries()));
            }
            line(o);
        });
    }
    return lines;
}
