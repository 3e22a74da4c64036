/*
 * Mirrors a set of command bars in a main window's menu bar and toolbars, and writes the toolbars'
 * places on screen back to the bars. Signals from the bars mark what is out of date and call
 * schedule, which folds a burst of changes into one sync on the next turn of the event loop. sync
 * then matches the list of bars, rebuilds the marked ones and docks them, in that order. A change
 * of a single toolbar control skips this path and updates its action in place. In the other
 * direction scheduleReport leads to reportPlacement, which is held off while m_placing says the
 * view itself is docking bars.
 */
#include "CommandBarsView.h"

#include "platform/err/Err.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <functional>

using namespace Outlook;

namespace {

// The caption as a tip: without the access-key marks.
QString plain(const QString& caption)
{
    QString text = caption;
    // A doubled mark stands for a real ampersand, so it is parked as \x01 while the single marks
    // are removed: "R&&D &List" becomes "R\x01D &List", then "R\x01D List", then "R&D List".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The client has no picture library of its own: a built-in picture number is drawn as a small
// coloured tile with the caption's first letter.
QIcon faceIcon(int32_t faceId, const QString& caption)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue comes from the number alone, so a picture number keeps its colour everywhere: 1
    // gives 47, 2 gives 94, and 8 gives 376 % 360 = 16.
    p.setBrush(QColor::fromHsv((faceId * 47) % 360, 150, 190));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    // Without plain, a caption such as "&Send" would show the mark and not the S. An empty caption
    // leaves the tile blank.
    const QString letter = plain(caption).left(1).toUpper();
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// The button's own picture wins over its picture number. With neither, the null icon tells
// toolButtonStyle to fall back to text.
QIcon iconOf(const CommandBarButtonPtr& button)
{
    const QImage picture = button->Picture();
    if (!picture.isNull())
        return QIcon(QPixmap::fromImage(picture));
    if (button->FaceId() != 0)
        return faceIcon(button->FaceId(), button->Caption());
    return {};
}

// A button without an icon shows its text whatever its style asks for, as it would otherwise be
// blank. Styles not listed are treated as icon buttons.
Qt::ToolButtonStyle toolButtonStyle(int32_t style, bool hasIcon)
{
    switch (style) {
    case msoButtonIcon:
        return hasIcon ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly;
    case msoButtonCaption:
        return Qt::ToolButtonTextOnly;
    case msoButtonIconAndCaption:
        return hasIcon ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly;
    default:
        return hasIcon ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly;
    }
}

Qt::ToolBarArea areaOf(int32_t position)
{
    switch (position) {
    case msoBarLeft:
        return Qt::LeftToolBarArea;
    case msoBarRight:
        return Qt::RightToolBarArea;
    case msoBarBottom:
        return Qt::BottomToolBarArea;
    default:
        // The client has no floating toolbars: a floating bar is docked at the top.
        return Qt::TopToolBarArea;
    }
}

// The reverse of areaOf for the four docks. A floating bar comes back as top, so reportPlacement
// has to restore that case itself.
int32_t positionOf(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::LeftToolBarArea:
        return msoBarLeft;
    case Qt::RightToolBarArea:
        return msoBarRight;
    case Qt::BottomToolBarArea:
        return msoBarBottom;
    default:
        return msoBarTop;
    }
}

// Name of the dynamic property by which wire marks a button it has already connected.
const char* const kWired = "mailhostBuiltInWired";

// Takes Return and Enter from an editable combo box (which has the focus and hands keys on to
// its text field) and makes them one entry of its text. The box itself would report Return twice
// when the text is one of its entries (as a pick from the list and as Return), and an entry may
// open a modal window between the two.
class ReturnEnters : public QObject
{
public:
    // The combo box must be editable already, since its line edit is used here. As a child of the
    // box, the filter goes when the box does.
    ReturnEnters(QComboBox* combo, std::function<void(const QString&)> enter)
        : QObject(combo), m_combo(combo), m_enter(std::move(enter))
    {
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The text is read at the moment of the key press, and the key ends here, so neither the
        // field nor the box acts on the same Return again.
        m_enter(m_combo->lineEdit()->text());
        return true;
    }

private:
    QComboBox* m_combo;
    std::function<void(const QString&)> m_enter;
};

}  // namespace

CommandBarsView::CommandBarsView(QMainWindow* window, const CommandBarsPtr& bars,
                                 std::function<void(int32_t id)> builtInAction)
    : QObject(window), m_window(window), m_bars(bars), m_builtInAction(std::move(builtInAction))
{
    connect(m_bars.get(), &CommandBars::BarsChanged, this, &CommandBarsView::schedule);
    // The first pass runs directly, so the window has its bars by the time the constructor
    // returns.
    sync();
}

CommandBarsView::~CommandBarsView() = default;

QToolBar* CommandBarsView::toolBar(const QString& name) const
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    // A deleted bar stays in m_shownBars until the next sync, so it is ruled out before its name
    // is compared.
    for (const auto& shown : m_shownBars)
        if (!shown->bar->IsDeleted() && shown->bar->Name().compare(name, Qt::CaseInsensitive) == 0)
            return shown->toolBar;
    return nullptr;
}

void CommandBarsView::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // The zero timer fires after the current handlers return to the event loop, and having this as
    // its context it does not fire once the view is destroyed.
    QTimer::singleShot(0, this, &CommandBarsView::sync);
}

void CommandBarsView::sync()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    // Cleared before the work starts, so a change raised during this pass schedules another one
    // and is not lost.
    m_scheduled = false;
    if (!m_window)
        return;
    // The order matters: syncBars can add bars that still need filling, and both it and
    // buildToolBar can ask for a new placement, so docking comes last.
    syncBars();
    if (m_menuBarDirty)
        buildMenuBar();
    for (auto& shown : m_shownBars)
        if (shown->dirty)
            buildToolBar(*shown);
    if (m_placementDirty)
        placeToolBars();
}

void CommandBarsView::syncBars()
{
    const QList<CommandBarPtr> bars = m_bars->all();
    // Bars that are gone leave the window.
    for (auto it = m_shownBars.begin(); it != m_shownBars.end();) {
        if (!bars.contains((*it)->bar)) {
            // removeToolBar only takes the toolbar out of the layout and hides it; the widget has
            // to be deleted separately.
            m_window->removeToolBar((*it)->toolBar);
            (*it)->toolBar->deleteLater();
            it = m_shownBars.erase(it);
            m_placementDirty = true;
        } else {
            ++it;
        }
    }
    for (const CommandBarPtr& bar : bars) {
        if (bar->Type() == msoBarTypeMenuBar) {
            static const char* const kWatched = "mailhostWatched";
            // syncBars runs on every sync, so the property on the bar keeps it from being
            // connected again each time. Qt::UniqueConnection does not work with a lambda.
            if (!bar->property(kWatched).toBool()) {
                bar->setProperty(kWatched, true);
                connect(bar.get(), &CommandBar::ControlsChanged, this, [this] {
                    m_menuBarDirty = true;
                    schedule();
                });
            }
            continue;
        }
        if (bar->Type() != msoBarTypeNormal)
            continue;
        const bool known = std::any_of(m_shownBars.begin(), m_shownBars.end(),
                                       [&](const auto& shown) { return shown->bar == bar; });
        if (known)
            continue;
        // A new Bar starts out dirty, so the same sync that adds it also fills it.
        auto shown = std::make_unique<Bar>();
        shown->bar = bar;
        shown->toolBar = new QToolBar(bar->Name(), m_window);
        shown->toolBar->setObjectName(bar->Name());
        shown->toolBar->setMovable(!bar->BuiltIn());
        shown->toolBar->installEventFilter(this);
        // Each Bar has its own allocation, so this pointer stays valid when m_shownBars grows and
        // moves its elements.
        Bar* raw = shown.get();
        connect(bar.get(), &CommandBar::Changed, this, [this, raw] {
            raw->toolBar->setWindowTitle(raw->bar->Name());
            m_placementDirty = true;
            schedule();
        });
        connect(bar.get(), &CommandBar::ControlsChanged, this, [this, raw] {
            raw->dirty = true;
            schedule();
        });
        // The user moved or closed the bar: the bar learns its new place.
        connect(shown->toolBar, &QToolBar::topLevelChanged, this, &CommandBarsView::scheduleReport);
        connect(shown->toolBar, &QToolBar::visibilityChanged, this, [this, raw](bool visible) {
            // Hiding and showing done by placeToolBars, or while the window itself is not visible,
            // is not the user's doing.
            if (m_placing || !m_window || !m_window->isVisible())
                return;
            Err::Attempt attempt;  // starts clean, passes none of its failures on
            // visibilityChanged also reports false when only a parent is hidden. isHidden is true
            // just for a toolbar hidden itself, so asking that both agree filters such cases out.
            if (raw->bar->Visible() != visible && raw->toolBar->isHidden() == !visible) {
                raw->bar->SetVisible(visible);
                m_bars->RaiseOnUpdate();
            }
        });
        m_shownBars.push_back(std::move(shown));
        m_placementDirty = true;
    }
}

bool CommandBarsView::eventFilter(QObject* watched, QEvent* event)
{
    // Moves made while placing are skipped here because placeToolBars asks for one report when it
    // is done.
    if (event->type() == QEvent::Move && !m_placing && qobject_cast<QToolBar*>(watched))
        scheduleReport();
    return QObject::eventFilter(watched, event);
}

void CommandBarsView::buildMenuBar()
{
    m_menuBarDirty = false;
    QMenuBar* menuBar = m_window->menuBar();
    // Deleting the context object cuts the connections to the controls of the last build at once;
    // without that each rebuild would add another set.
    delete m_menuBarContext;
    m_menuBarContext = new QObject(this);
    // actions() returns a copy, so the loop can remove entries as it goes. Deleting a menu takes
    // its own action with it; other actions are deleted only if the menu bar owns them, as those
    // from menuAction do.
    for (QAction* action : menuBar->actions()) {
        menuBar->removeAction(action);
        if (QMenu* menu = action->menu())
            menu->deleteLater();
        else if (action->parent() == menuBar)
            action->deleteLater();
    }
    const CommandBarPtr bar = m_bars->ActiveMenuBar();
    if (!bar)
        return;
    for (const CommandBarControlPtr& control : bar->Controls()->all()) {
        // A change of a menu's caption, state or visibility rebuilds the menu bar.
        connect(control.get(), &CommandBarControl::Changed, m_menuBarContext, [this] {
            m_menuBarDirty = true;
            schedule();
        });
        // Tested after the connection is made, so that a hidden control can still bring about a
        // rebuild when it becomes visible.
        if (!control->Visible())
            continue;
        if (auto popup = std::dynamic_pointer_cast<CommandBarPopup>(control)) {
            auto* menu = new QMenu(popup->Caption(), menuBar);
            menu->setEnabled(popup->Enabled());
            menu->setToolTipsVisible(true);
            // A weak pointer lets the control go while its menu is still there; opening the menu
            // then leaves it as it was.
            const std::weak_ptr<CommandBarPopup> weak = popup;
            connect(menu, &QMenu::aboutToShow, this, [this, menu, weak] {
                if (auto p = weak.lock(); p && !p->IsDeleted())
                    fillMenu(menu, p->CommandBar());
            });
            fillMenu(menu, popup->CommandBar());
            menuBar->addMenu(menu);
        } else {
            menuBar->addAction(menuAction(nullptr, control));
        }
    }
}

QAction* CommandBarsView::menuAction(QMenu* menu, const CommandBarControlPtr& control)
{
    // The owner decides who cleans up: clear() on a menu deletes the actions that menu owns, and
    // buildMenuBar deletes those owned by the menu bar.
    QObject* owner = menu ? static_cast<QObject*>(menu) : static_cast<QObject*>(m_window->menuBar());
    auto* action = new QAction(control->Caption(), owner);
    action->setEnabled(control->Enabled());
    const QString tip = control->ToolTipText();
    action->setToolTip(tip.isEmpty() ? plain(control->Caption()) : tip);
    if (auto button = std::dynamic_pointer_cast<CommandBarButton>(control)) {
        if (button->Style() != msoButtonCaption)
            action->setIcon(iconOf(button));
        const std::weak_ptr<CommandBarButton> weak = button;
        connect(action, &QAction::triggered, this, [weak] {
            Err::Attempt attempt;  // starts clean, passes none of its failures on
            if (auto b = weak.lock())
                b->Execute();
        });
        wire(button);
    } else if (auto combo = std::dynamic_pointer_cast<CommandBarComboBox>(control)) {
        // A box in a menu shows its caption and text; it is changed on the toolbar only.
        action->setText(plain(combo->Caption()) + QStringLiteral(": ") + combo->Text());
        action->setEnabled(false);
    }
    return action;
}

void CommandBarsView::fillMenu(QMenu* menu, const CommandBarPtr& bar)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    // clear() removes a submenu's entry but not the submenu, which is a child of this menu.
    // Without this loop each opening would leave another set behind. Direct children are enough,
    // as deeper menus go with their parents.
    for (QMenu* sub : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    menu->clear();
    if (!bar || bar->IsDeleted())
        return;
    menu->setToolTipsVisible(true);
    for (const CommandBarControlPtr& control : bar->Controls()->all()) {
        if (!control->Visible())
            continue;
        // Hidden controls were skipped above, so a group that would come first in the menu gets no
        // line over it.
        if (control->BeginGroup() && !menu->isEmpty())
            menu->addSeparator();
        if (auto popup = std::dynamic_pointer_cast<CommandBarPopup>(control)) {
            auto* sub = new QMenu(popup->Caption(), menu);
            sub->setEnabled(popup->Enabled());
            const std::weak_ptr<CommandBarPopup> weak = popup;
            connect(sub, &QMenu::aboutToShow, this, [this, sub, weak] {
                if (auto p = weak.lock(); p && !p->IsDeleted())
                    fillMenu(sub, p->CommandBar());
            });
            // Fills the whole tree below right away; each submenu is filled again when it opens,
            // so it shows the state of that moment.
            fillMenu(sub, popup->CommandBar());
            menu->addMenu(sub);
        } else {
            menu->addAction(menuAction(menu, control));
        }
    }
}

void CommandBarsView::wire(const CommandBarButtonPtr& button)
{
    // The same button can come by many times, from a toolbar and from each refill of a menu. A
    // second connection would run its built-in action twice for one click.
    if (!button->BuiltIn() || button->property(kWired).toBool())
        return;
    button->setProperty(kWired, true);
    connect(button.get(), &CommandBarButton::DefaultAction, this, [this](CommandBarButtonPtr b) {
        // Calling an empty std::function throws, so a view made without an action handler does
        // nothing here.
        if (m_builtInAction)
            m_builtInAction(b->Id());
    });
}

void CommandBarsView::buildToolBar(Bar& bar)
{
    bar.dirty = false;
    // The connections go first, so no change of a control can reach the entries while they are
    // taken apart.
    delete bar.context;
    bar.context = new QObject(this);
    for (Shown& shown : bar.shown) {
        for (QAction* action : {shown.separator, shown.action}) {
            if (!action)
                continue;
            bar.toolBar->removeAction(action);
            // An action does not own the menu set on it, so the menu of a pop-up is deleted by
            // hand. A combo box needs no such step: its QWidgetAction owns the widget and deletes
            // it.
            if (QMenu* menu = action->menu())
                menu->deleteLater();
            action->deleteLater();
        }
    }
    bar.shown.clear();
    if (bar.bar->IsDeleted())
        return;
    for (const CommandBarControlPtr& control : bar.bar->Controls()->all())
        addControl(bar, control);
    updateSeparators(bar);
    // sync looks at this flag after its loop over the toolbars, so the refilled bar is docked
    // again in the same pass.
    m_placementDirty = true;
}

void CommandBarsView::addControl(Bar& bar, const CommandBarControlPtr& control)
{
    QToolBar* toolBar = bar.toolBar;
    Shown shown;
    shown.control = control;
    // Every control gets its own separator in front, shown or not. updateSeparators then only
    // switches visibility and never has to insert anything.
    shown.separator = new QAction(toolBar);
    shown.separator->setSeparator(true);
    toolBar->addAction(shown.separator);

    if (auto button = std::dynamic_pointer_cast<CommandBarButton>(control)) {
        shown.action = new QAction(toolBar);
        const std::weak_ptr<CommandBarButton> weak = button;
        connect(shown.action, &QAction::triggered, this, [weak] {
            Err::Attempt attempt;  // starts clean, passes none of its failures on
            if (auto b = weak.lock())
                b->Execute();
        });
        toolBar->addAction(shown.action);
        wire(button);
    } else if (auto popup = std::dynamic_pointer_cast<CommandBarPopup>(control)) {
        shown.action = new QAction(toolBar);
        // Unlike the menus of the menu bar, this one stays empty until it is first opened.
        auto* menu = new QMenu(toolBar);
        const std::weak_ptr<CommandBarPopup> weak = popup;
        connect(menu, &QMenu::aboutToShow, this, [this, menu, weak] {
            if (auto p = weak.lock(); p && !p->IsDeleted())
                fillMenu(menu, p->CommandBar());
        });
        shown.action->setMenu(menu);
        toolBar->addAction(shown.action);
        // The tool button exists only once the action is in the toolbar, so this has to follow
        // addAction. InstantPopup opens the menu on a plain press of the button.
        if (auto* tool = qobject_cast<QToolButton*>(toolBar->widgetForAction(shown.action)))
            tool->setPopupMode(QToolButton::InstantPopup);
    } else if (auto combo = std::dynamic_pointer_cast<CommandBarComboBox>(control)) {
        auto* box = new QWidget;
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(4);
        shown.label = new QLabel;
        shown.combo = new QComboBox;
        shown.combo->setObjectName(combo->Tag().isEmpty() ? plain(combo->Caption()) : combo->Tag());
        shown.combo->setEditable(combo->Type() != msoControlDropdown);
        // The entries belong to the control, so Qt must not add typed text to the list by itself.
        shown.combo->setInsertPolicy(QComboBox::NoInsert);
        shown.combo->setMinimumContentsLength(14);
        shown.combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Turns off Qt's own completion, so the text entered is the text typed. Only an editable
        // box has a line edit to complete in.
        if (shown.combo->isEditable())
            shown.combo->setCompleter(nullptr);
        layout->addWidget(shown.label);
        layout->addWidget(shown.combo);
        auto* action = new QWidgetAction(toolBar);
        action->setDefaultWidget(box);
        shown.action = action;
        toolBar->addAction(action);

        // A pick from the list, or a text confirmed with Return, is the user's entry: one entry
        // for each.
        const std::weak_ptr<CommandBarComboBox> weak = combo;
        auto enter = [weak](const QString& text) {
            Err::Attempt attempt;  // starts clean, passes none of its failures on
            if (auto c = weak.lock())
                c->Enter(text);
        };
        // textActivated is sent for the user's choice only, not when update sets the index, so the
        // view's own changes do not come back as entries.
        connect(shown.combo, &QComboBox::textActivated, this, enter);
        if (shown.combo->lineEdit())
            new ReturnEnters(shown.combo, enter);
    }
    Bar* raw = &bar;
    CommandBarControl* key = control.get();
    // The entry is looked up by its control on each change, because the vector moves its entries
    // as controls are added and a stored address would go stale. bar.context ends the connection
    // at the next rebuild.
    connect(control.get(), &CommandBarControl::Changed, bar.context, [this, raw, key] {
        for (Shown& s : raw->shown) {
            if (s.control.get() == key) {
                update(*raw, s);
                break;
            }
        }
        // One control appearing or going can change which of the later separators are needed, so
        // all of them are worked out again.
        updateSeparators(*raw);
        emit controlChanged();
    });
    bar.shown.push_back(shown);
    // Runs last because update finds the tool button through the toolbar, which must already hold
    // the action.
    update(bar, bar.shown.back());
}

void CommandBarsView::update(Bar& bar, Shown& shown)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    const CommandBarControlPtr& control = shown.control;
    if (control->IsDeleted() || !shown.action)
        return;
    const QString caption = control->Caption();
    const QString tip = control->ToolTipText().isEmpty() ? plain(caption) : control->ToolTipText();
    shown.action->setVisible(control->Visible());
    shown.action->setEnabled(control->Enabled());
    shown.action->setToolTip(tip);
    if (auto button = std::dynamic_pointer_cast<CommandBarButton>(control)) {
        const QIcon icon = button->Style() == msoButtonCaption ? QIcon() : iconOf(button);
        shown.action->setText(caption);
        shown.action->setIconText(caption);  // a button shows "..." as written
        shown.action->setIcon(icon);
        if (auto* tool = qobject_cast<QToolButton*>(bar.toolBar->widgetForAction(shown.action)))
            tool->setToolButtonStyle(toolButtonStyle(button->Style(), !icon.isNull()));
    } else if (std::dynamic_pointer_cast<CommandBarPopup>(control)) {
        shown.action->setText(caption);
        shown.action->setIconText(caption);
    } else if (auto combo = std::dynamic_pointer_cast<CommandBarComboBox>(control)) {
        shown.label->setText(plain(caption));
        shown.label->setVisible(combo->Style() == msoComboLabel);
        // Keeps the box from sending signals for the list, index and text set below.
        const QSignalBlocker block(shown.combo);
        const QStringList entries = combo->Entries();
        // The list is refilled only when it differs, as clear() would also drop the current entry
        // and the text.
        bool same = shown.combo->count() == entries.size();
        for (int i = 0; same && i < entries.size(); ++i)
            same = shown.combo->itemText(i) == entries[i];
        if (!same) {
            shown.combo->clear();
            shown.combo->addItems(entries);
        }
        // ListIndex counts from 1 and Qt from 0: 3 selects row 2, and 0 becomes -1, which is no
        // selection.
        shown.combo->setCurrentIndex(combo->ListIndex() - 1);
        // Comes after setCurrentIndex, which puts the entry's text in the field. Equal text is
        // left alone so that the cursor stays where it is.
        if (shown.combo->isEditable() && shown.combo->currentText() != combo->Text())
            shown.combo->setEditText(combo->Text());
        shown.combo->setToolTip(tip);
        shown.combo->setEnabled(control->Enabled());
    }
}

void CommandBarsView::updateSeparators(Bar& bar)
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    bool anyBefore = false;
    for (Shown& shown : bar.shown) {
        const bool visible = !shown.control->IsDeleted() && shown.control->Visible();
        // A line needs a visible control somewhere before it. With A hidden, B and C visible and
        // all three starting a group, only C gets one.
        shown.separator->setVisible(visible && anyBefore && shown.control->BeginGroup());
        anyBefore = anyBefore || visible;
    }
}

void CommandBarsView::placeToolBars()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    m_placementDirty = false;
    m_placing = true;
    struct Entry
    {
        Bar* bar;
        Qt::ToolBarArea area;
        int32_t row, along, index;
    };
    std::vector<Entry> entries;
    for (auto& shown : m_shownBars) {
        const CommandBarPtr& bar = shown->bar;
        const Qt::ToolBarArea area = areaOf(bar->Position());
        const bool vertical = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
        // Along a side dock the order follows Top, along a top or bottom dock Left.
        entries.push_back({shown.get(), area, bar->RowIndex(), vertical ? bar->Top() : bar->Left(), bar->Index()});
        // All toolbars are taken out before any is put back, since the window lines them up in the
        // order they are added.
        m_window->removeToolBar(shown->toolBar);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.area, a.row, a.along, a.index) < std::tie(b.area, b.row, b.along, b.index);
    });
    const Entry* previous = nullptr;
    for (const Entry& e : entries) {
        // A change of row starts a new line, and the break must be added before the toolbar it
        // precedes. Only differences count: rows 1, 1 and 4 make two lines, with no gap for 2 and
        // 3.
        if (previous && previous->area == e.area && previous->row != e.row)
            m_window->addToolBarBreak(e.area);
        m_window->addToolBar(e.area, e.bar->toolBar);
        // removeToolBar hid the toolbar, so its visibility has to be set again here.
        e.bar->toolBar->setVisible(e.bar->bar->Visible() && e.bar->bar->Enabled());
        previous = &e;
    }
    m_placing = false;
    // The report waits for the event loop, by when the layout has had a chance to give the
    // toolbars their new places.
    scheduleReport();
}

void CommandBarsView::scheduleReport()
{
    // Dragging a bar sends many moves; the flag folds them into one report for each turn of the
    // event loop.
    if (m_reportScheduled)
        return;
    m_reportScheduled = true;
    QTimer::singleShot(0, this, &CommandBarsView::reportPlacement);
}

void CommandBarsView::reportPlacement()
{
    Err::Attempt attempt;  // starts clean, passes none of its failures on
    m_reportScheduled = false;
    if (!m_window || m_placing)
        return;
    // Rows are counted from the outside of each dock; the menu bar takes the top row.
    QHash<int, QList<int>> lines;  // area -> distinct line coordinates of the shown bars
    for (auto& shown : m_shownBars) {
        // A hidden toolbar takes up no row and keeps the place last reported for it.
        if (shown->toolBar->isHidden())
            continue;
        const Qt::ToolBarArea area = m_window->toolBarArea(shown->toolBar);
        const bool vertical = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
        // Toolbars in one line share this coordinate, so each distinct value stands for one row.
        const int line = vertical ? shown->toolBar->x() : shown->toolBar->y();
        if (!lines[area].contains(line))
            lines[area] << line;
    }
    for (QList<int>& list : lines) {
        std::sort(list.begin(), list.end());
    }
    // At the bottom and on the right the outermost line has the largest coordinate, so the sorted
    // list is turned round: bottom bars at 500 and 530 become 530, 500, and the one at 530 gets
    // row 0.
    lines[Qt::BottomToolBarArea] = QList<int>(lines[Qt::BottomToolBarArea].rbegin(), lines[Qt::BottomToolBarArea].rend());
    lines[Qt::RightToolBarArea] = QList<int>(lines[Qt::RightToolBarArea].rbegin(), lines[Qt::RightToolBarArea].rend());
    bool moved = false;
    for (auto& shown : m_shownBars) {
        if (shown->toolBar->isHidden() || shown->bar->IsDeleted())
            continue;
        const Qt::ToolBarArea area = m_window->toolBarArea(shown->toolBar);
        const bool vertical = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
        const int line = vertical ? shown->toolBar->x() : shown->toolBar->y();
        // For top bars at y 24 and 50 the indexes 0 and 1 become rows 1 and 2; the other docks
        // start at 0.
        int32_t row = static_cast<int32_t>(lines[area].indexOf(line));
        if (area == Qt::TopToolBarArea)
            ++row;
        const QPoint at = shown->toolBar->mapTo(m_window, QPoint(0, 0));
        const CommandBarPtr& bar = shown->bar;
        // areaOf docks a floating bar at the top, so finding it there is no reason to call it
        // docked. Once it is in another dock it takes that position.
        const int32_t position = bar->Position() == msoBarFloating && area == Qt::TopToolBarArea ? msoBarFloating
                                                                                                  : positionOf(area);
        // Compared before ReportPlacement hands over the new values. A change of size alone is
        // reported but does not count as a move.
        if (bar->Position() != position || bar->RowIndex() != row || bar->Left() != at.x() || bar->Top() != at.y())
            moved = true;
        bar->ReportPlacement(position, row, at.x(), at.y(), shown->toolBar->width(), shown->toolBar->height());
    }
    // The bars' state changed on screen: tell whoever follows it (an add-in keeps its toolbar's
    // place from here).
    if (moved)
        m_bars->RaiseOnUpdate();
}
