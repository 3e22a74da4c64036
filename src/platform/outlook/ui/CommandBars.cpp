/*
 * Holds the tree of menus and toolbars that a window draws: a collection owns bars, each bar owns
 * a control list, and a pop-up control owns a further bar with its own list. Downward links are
 * shared pointers and upward links are weak, so the tree has no ownership cycles. Member calls
 * first check a deleted flag, because a caller may still hold a handle after its object left the
 * tree. Program changes are stored and then announced by signals such as Changed and
 * ControlsChanged, while user actions enter through Execute and Enter and come out as Click,
 * DefaultAction and Change. Failures go to detail::Raise, after which the call returns a neutral
 * value.
 */
#include "platform/outlook/ui/CommandBars.h"

#include "platform/err/Err.h"
#include "platform/outlook/Session.h"

#include <algorithm>

namespace Outlook {

namespace {

// Gives texts such as "Method 'Caption' of object 'CommandBarButton' failed", which the checks
// below hand to detail::Raise.
QString failed(const char* member, const QString& object)
{
    return QStringLiteral("Method '%1' of object '%2' failed").arg(QLatin1String(member), object);
}

QString failed(const char* member, const char* object) { return failed(member, QLatin1String(object)); }

// Reduces a caption to the text a user reads, so that lookups ignore access key marks: "&File"
// gives "File" and "Save && Exit" gives "Save & Exit". An "&" at the very end has nothing to mark
// and is kept.
QString plainCaption(const QString& caption)
{
    QString text;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;  // "&&" stands for one "&"; "&x" marks the access key x
        }
        // After a skipped "&" this appends the character behind it without testing it again, which
        // is how the second "&" of a pair survives.
        text += caption[i];
    }
    return text;
}

}  // namespace

// ---- CommandBarControl ----

CommandBarControl::CommandBarControl(int32_t type, int32_t id, bool temporary)
    : m_type(type), m_id(id), m_temporary(temporary)
{
}

CommandBarControl::~CommandBarControl() = default;

bool CommandBarControl::guard(const char* member) const
{
    if (!m_deleted)
        return true;
    // metaObject() is virtual, so the message names the concrete class even though the check sits
    // in the base: "Outlook::CommandBarButton" is cut at the last "::" to "CommandBarButton".
    detail::Raise(Error::OperationFailed,
                  failed(member, QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1)));
    return false;
}

// Shared by the setters whose property is on screen. The guard runs before the comparison, so a
// deleted control raises its error even when the value would not change. An equal value ends
// quietly, which spares the window a redraw and stops a handler that sets the same value again
// from looping.
void CommandBarControl::setValue(QString& field, const QString& value, const char* member)
{
    if (!guard(member) || field == value)
        return;
    field = value;
    emit Changed();
}

void CommandBarControl::setValue(bool& field, bool value, const char* member)
{
    if (!guard(member) || field == value)
        return;
    field = value;
    emit Changed();
}

int32_t CommandBarControl::Type() const { return guard("Type") ? m_type : 0; }
int32_t CommandBarControl::Id() const { return guard("Id") ? m_id : 0; }
// Derived from the identifier alone: a control added with an Id other than 1 counts as built in,
// whoever added it.
bool CommandBarControl::BuiltIn() const { return guard("BuiltIn") && m_id != ControlId::Custom; }
bool CommandBarControl::Temporary() const { return guard("Temporary") && m_temporary; }
QString CommandBarControl::Caption() const { return guard("Caption") ? m_caption : QString(); }
void CommandBarControl::SetCaption(const QString& caption) { setValue(m_caption, caption, "Caption"); }
QString CommandBarControl::Tag() const { return guard("Tag") ? m_tag : QString(); }
void CommandBarControl::SetTag(const QString& tag)
{
    // The tag is not shown; changing it raises no event.
    if (guard("Tag"))
        m_tag = tag;
}
QString CommandBarControl::ToolTipText() const { return guard("TooltipText") ? m_toolTip : QString(); }
void CommandBarControl::SetToolTipText(const QString& text) { setValue(m_toolTip, text, "TooltipText"); }
QString CommandBarControl::Parameter() const { return guard("Parameter") ? m_parameter : QString(); }
// Like the tag, the parameter is stored without raising Changed.
void CommandBarControl::SetParameter(const QString& parameter)
{
    if (guard("Parameter"))
        m_parameter = parameter;
}
bool CommandBarControl::BeginGroup() const { return guard("BeginGroup") && m_beginGroup; }
void CommandBarControl::SetBeginGroup(bool beginGroup) { setValue(m_beginGroup, beginGroup, "BeginGroup"); }
bool CommandBarControl::Enabled() const { return guard("Enabled") && m_enabled; }
void CommandBarControl::SetEnabled(bool enabled) { setValue(m_enabled, enabled, "Enabled"); }
bool CommandBarControl::Visible() const { return guard("Visible") && m_visible; }
void CommandBarControl::SetVisible(bool visible) { setValue(m_visible, visible, "Visible"); }

// Searches the bar's list on each call instead of keeping a number, so inserting or deleting
// neighbours needs no renumbering. The first control gives 1; a control whose bar no longer exists
// gives 0.
int32_t CommandBarControl::Index() const
{
    if (!guard("Index"))
        return 0;
    CommandBarPtr bar = m_parent.lock();
    if (!bar)
        return 0;
    const auto& list = bar->m_controls->m_controls;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this)
            return static_cast<int32_t>(i + 1);
    return 0;
}

CommandBarPtr CommandBarControl::Parent() const { return guard("Parent") ? m_parent.lock() : nullptr; }

// Marks the control first, detaches it next and announces last, so a ControlsChanged handler finds
// the control already deleted and gone from the list. The Temporary argument has no effect.
void CommandBarControl::Delete(bool Temporary)
{
    Q_UNUSED(Temporary);
    if (!guard("Delete"))
        return;
    // Hold the control while it leaves its bar, whose list may own the last reference.
    const CommandBarControlPtr self = shared_from_this();
    m_deleted = true;
    // A pop-up takes its whole submenu with it. Without this, handles to the controls inside would
    // go on working although nothing shows them any more.
    if (auto* popup = qobject_cast<CommandBarPopup*>(this))
        popup->m_bar->markDeleted();
    // The parent is locked before the link is cleared, and the local pointer keeps the bar alive
    // until its signal has been delivered.
    CommandBarPtr bar = m_parent.lock();
    m_parent.reset();
    if (!bar)
        return;
    auto& list = bar->m_controls->m_controls;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    bar->controlsChanged();
}

// ---- CommandBarButton ----

CommandBarButton::CommandBarButton(int32_t id, bool temporary) : CommandBarControl(msoControlButton, id, temporary) {}

int32_t CommandBarButton::Style() const { return guard("Style") ? m_style : 0; }

// The range is tested before equality. Values from msoButtonAutomatic (0) to
// msoButtonIconAndCaption (3) pass; others raise InvalidParameter and leave the style as it was.
void CommandBarButton::SetStyle(int32_t style)
{
    if (!guard("Style"))
        return;
    if (style < msoButtonAutomatic || style > msoButtonIconAndCaption) {
        detail::Raise(Error::InvalidParameter, failed("Style", "CommandBarButton"));
        return;
    }
    if (m_style == style)
        return;
    m_style = style;
    emit Changed();
}

int32_t CommandBarButton::FaceId() const { return guard("FaceId") ? m_faceId : 0; }

void CommandBarButton::SetFaceId(int32_t faceId)
{
    if (!guard("FaceId") || m_faceId == faceId)
        return;
    m_faceId = faceId;
    emit Changed();
}

QImage CommandBarButton::Picture() const { return guard("Picture") ? m_picture : QImage(); }

// Pictures are not compared, so each call on a live button raises Changed, even with the same
// image.
void CommandBarButton::SetPicture(const QImage& picture)
{
    if (!guard("Picture"))
        return;
    m_picture = picture;
    emit Changed();
}

// A deleted button raises an error here, while a disabled one returns without a word. Visibility
// is not looked at, so a hidden button can still be executed by a program.
void CommandBarButton::Execute()
{
    if (!guard("Execute") || !m_enabled)
        return;
    // A Click handler may delete this button, and the bar's list may hold the last other
    // reference; self keeps the object alive until both signals are done.
    const CommandBarButtonPtr self = std::static_pointer_cast<CommandBarButton>(shared_from_this());
    bool cancelDefault = false;
    // Handlers answer by writing to the local flag through the reference, so they have to run
    // within this emit.
    emit Click(self, cancelDefault);
    // The deleted flag is read again because a handler may have set it; a button deleted during
    // Click does not go on to its default action.
    if (!cancelDefault && !m_deleted)
        emit DefaultAction(self);
}

// ---- CommandBarPopup ----

CommandBarPopup::CommandBarPopup(int32_t id, bool temporary)
    : CommandBarControl(msoControlPopup, id, temporary),
      m_bar(new Outlook::CommandBar(QString(), msoBarTypePopup, id != ControlId::Custom, temporary))
{
    // A new bar starts at msoBarTop, so the pop-up position is set here. The link back from the
    // bar to this control cannot be made yet, as no shared pointer owns the control during
    // construction; CommandBarControls::Add makes it afterwards.
    m_bar->m_position = msoBarPopup;
}

CommandBarControlsPtr CommandBarPopup::Controls() const { return guard("Controls") ? m_bar->m_controls : nullptr; }

CommandBarPtr CommandBarPopup::CommandBar() const { return guard("CommandBar") ? m_bar : nullptr; }

// ---- CommandBarComboBox ----

CommandBarComboBox::CommandBarComboBox(int32_t type, int32_t id, bool temporary)
    : CommandBarControl(type, id, temporary)
{
}

// Both ends are inclusive. Callers pass ListCount() to address an existing entry and ListCount() +
// 1 where a place just behind the last entry is allowed.
bool CommandBarComboBox::checkIndex(int32_t index, int32_t last, const char* member) const
{
    if (index >= 1 && index <= last)
        return true;
    detail::Raise(Error::InvalidParameter, failed(member, "CommandBarComboBox"));
    return false;
}

int32_t CommandBarComboBox::Style() const { return guard("Style") ? m_style : 0; }

void CommandBarComboBox::SetStyle(int32_t style)
{
    if (!guard("Style"))
        return;
    if (style != msoComboNormal && style != msoComboLabel) {
        detail::Raise(Error::InvalidParameter, failed("Style", "CommandBarComboBox"));
        return;
    }
    if (m_style == style)
        return;
    m_style = style;
    emit Changed();
}

QString CommandBarComboBox::Text() const { return guard("Text") ? m_text : QString(); }

// Raises Changed for the window but not Change, so a handler of Change can set the text without
// calling itself again. Changed comes even when the text is the same.
void CommandBarComboBox::SetText(const QString& text)
{
    if (!guard("Text"))
        return;
    m_text = text;
    // indexOf counts from 0 and gives -1 when nothing matches, so adding 1 yields the 1-based
    // index or 0. With entries A, B, C the text "B" gives 2 and "X" gives 0. The comparison is
    // case-sensitive, and the first of equal entries wins.
    m_listIndex = static_cast<int32_t>(m_list.indexOf(text)) + 1;
    emit Changed();
}

int32_t CommandBarComboBox::ListCount() const { return guard("ListCount") ? static_cast<int32_t>(m_list.size()) : 0; }

QString CommandBarComboBox::List(int32_t index) const
{
    // The guard must come first: ListCount() has a guard of its own and would raise a second error
    // on a deleted control.
    if (!guard("List") || !checkIndex(index, ListCount(), "List"))
        return {};
    return m_list.at(index - 1);
}

void CommandBarComboBox::SetList(int32_t index, const QString& text)
{
    if (!guard("List") || !checkIndex(index, ListCount(), "List"))
        return;
    m_list[index - 1] = text;
    // When the chosen entry is rewritten, the shown text follows it, so index and text stay in
    // step.
    if (m_listIndex == index)
        m_text = text;
    emit Changed();
}

void CommandBarComboBox::AddItem(const QString& text, int32_t index)
{
    if (!guard("AddItem"))
        return;
    // Appending cannot move the chosen entry, so only the insert branch adjusts the index.
    if (index == 0) {
        m_list.append(text);
    } else {
        if (!checkIndex(index, ListCount() + 1, "AddItem"))
            return;
        m_list.insert(index - 1, text);
        // Keeps the choice on the same entry: with entry 2 chosen, inserting at 2 pushes it to 3,
        // while inserting at 3 leaves it at 2. An index of 0 stays 0, since index is at least 1
        // here.
        if (m_listIndex >= index)
            ++m_listIndex;
    }
    emit Changed();
}

// Later entries move up by one, so with entry 3 chosen, removing entry 1 makes the choice 2.
// Removing entry 3 itself leaves no choice.
void CommandBarComboBox::RemoveItem(int32_t index)
{
    if (!guard("RemoveItem") || !checkIndex(index, ListCount(), "RemoveItem"))
        return;
    m_list.removeAt(index - 1);
    if (m_listIndex == index)
        m_listIndex = 0;  // the text stays as it was
    else if (m_listIndex > index)
        --m_listIndex;
    emit Changed();
}

void CommandBarComboBox::Clear()
{
    if (!guard("Clear"))
        return;
    m_list.clear();
    m_listIndex = 0;
    m_text.clear();
    emit Changed();
}

int32_t CommandBarComboBox::ListIndex() const { return guard("ListIndex") ? m_listIndex : 0; }

// An index of 0 is valid and means no choice, which also empties the text. Any other index must
// name an existing entry; a bad one raises an error and changes nothing.
void CommandBarComboBox::SetListIndex(int32_t index)
{
    if (!guard("ListIndex"))
        return;
    if (index == 0) {
        m_listIndex = 0;
        m_text.clear();
    } else {
        if (!checkIndex(index, ListCount(), "ListIndex"))
            return;
        m_listIndex = index;
        m_text = m_list.at(index - 1);
    }
    emit Changed();
}

QStringList CommandBarComboBox::Entries() const { return guard("List") ? m_list : QStringList(); }

// The user's counterpart of SetText: it raises Change, for add-ins, and not Changed. The text need
// not be in the list; the index is then 0. A disabled box ignores the entry without an error.
void CommandBarComboBox::Enter(const QString& text)
{
    if (!guard("Text") || !m_enabled)
        return;
    m_text = text;
    m_listIndex = static_cast<int32_t>(m_list.indexOf(text)) + 1;
    emit Change(std::static_pointer_cast<CommandBarComboBox>(shared_from_this()));
}

// ---- CommandBarControls ----

int32_t CommandBarControls::Count() const { return static_cast<int32_t>(m_controls.size()); }

CommandBarControlPtr CommandBarControls::Item(int32_t index) const
{
    if (index < 1 || index > Count()) {
        detail::Raise(Error::InvalidParameter, failed("Item", "CommandBarControls"));
        return nullptr;
    }
    return m_controls.at(static_cast<size_t>(index - 1));
}

// Both sides lose their access key marks, so "File" and "&File" both find a control captioned
// "&File". Among controls with equal captions the first in order is returned.
CommandBarControlPtr CommandBarControls::Item(const QString& caption) const
{
    for (const CommandBarControlPtr& control : m_controls)
        if (plainCaption(control->m_caption).compare(plainCaption(caption), Qt::CaseInsensitive) == 0)
            return control;
    detail::Raise(Error::InvalidParameter, failed("Item", "CommandBarControls"));
    return nullptr;
}

// Every check comes before the list is touched, so a failed call returns null and leaves the bar
// unchanged, with no signal.
CommandBarControlPtr CommandBarControls::Add(int32_t Type, int32_t Id, const QVariant& Parameter, int32_t Before,
                                             bool Temporary)
{
    // markDeleted has already been through this list, so a control added now would miss being
    // marked.
    if (m_bar->m_deleted) {
        detail::Raise(Error::OperationFailed, failed("Add", "CommandBarControls"));
        return nullptr;
    }
    // With three controls, 1 to 4 are accepted, and 4 means behind the last one, the same place as
    // 0.
    if (Before != 0 && (Before < 1 || Before > Count() + 1)) {
        detail::Raise(Error::InvalidParameter, failed("Add", "CommandBarControls"));
        return nullptr;
    }
    CommandBarControlPtr control;
    switch (Type) {
    case msoControlButton:
        // The constructors are private and open to this class as a friend, which is why
        // std::make_shared cannot be used here.
        control.reset(new CommandBarButton(Id, Temporary));
        break;
    case msoControlEdit:
    case msoControlDropdown:
    case msoControlComboBox:
        control.reset(new CommandBarComboBox(Type, Id, Temporary));
        break;
    case msoControlPopup: {
        auto* popup = new CommandBarPopup(Id, Temporary);
        control.reset(popup);
        // Possible only now that a shared pointer owns the pop-up. The link is weak because the
        // pop-up already owns the bar. It lets controlsChanged climb from the submenu to the bar
        // above.
        popup->m_bar->m_popup = std::static_pointer_cast<CommandBarPopup>(control);
        break;
    }
    default:
        detail::Raise(Error::InvalidParameter, failed("Add", "CommandBarControls"));
        return nullptr;
    }
    control->m_parameter = Parameter.toString();
    // Needs the bar itself to be owned by a shared pointer, so controls cannot be added from
    // within the CommandBar constructor.
    control->m_parent = m_bar->shared_from_this();
    if (Before == 0)
        m_controls.push_back(control);
    else
        m_controls.insert(m_controls.begin() + (Before - 1), control);
    // Announced once the control has its parent and place. Properties the caller sets afterwards,
    // such as the caption, are reported by the control's own Changed.
    m_bar->controlsChanged();
    return control;
}

// The cast needs no check, since Add makes a CommandBarButton for this type. When Add fails, the
// null pointer passes through the cast as null; the two shortcuts below work the same way.
CommandBarButtonPtr CommandBarControls::AddButton(int32_t Before, bool Temporary)
{
    return std::static_pointer_cast<CommandBarButton>(Add(msoControlButton, ControlId::Custom, {}, Before, Temporary));
}

CommandBarPopupPtr CommandBarControls::AddPopup(int32_t Before, bool Temporary)
{
    return std::static_pointer_cast<CommandBarPopup>(Add(msoControlPopup, ControlId::Custom, {}, Before, Temporary));
}

CommandBarComboBoxPtr CommandBarControls::AddComboBox(int32_t Before, bool Temporary)
{
    return std::static_pointer_cast<CommandBarComboBox>(
        Add(msoControlComboBox, ControlId::Custom, {}, Before, Temporary));
}

// Returns a copy of the list, so a caller can delete controls while walking through it.
QList<CommandBarControlPtr> CommandBarControls::all() const
{
    return QList<CommandBarControlPtr>(m_controls.begin(), m_controls.end());
}

// ---- CommandBar ----

CommandBar::CommandBar(const QString& name, int32_t type, bool builtIn, bool temporary)
    : m_name(name), m_type(type), m_builtIn(builtIn), m_temporary(temporary), m_controls(new CommandBarControls(this))
{
}

CommandBar::~CommandBar() = default;

// With no owning collection, the bar's Index is 0 and Delete raises an error. It is marked as
// built in, so it cannot be renamed either.
CommandBarPtr CommandBar::MakePopup(const QString& name)
{
    CommandBarPtr bar(new CommandBar(name, msoBarTypePopup, true, true));
    bar->m_position = msoBarPopup;
    return bar;
}

bool CommandBar::guard(const char* member) const
{
    if (!m_deleted)
        return true;
    detail::Raise(Error::OperationFailed, failed(member, "CommandBar"));
    return false;
}

// Adding an item to the File menu raises ControlsChanged on that menu's bar first and then on
// "Menu Bar", one level at a time, so the window need only listen to the outer bar.
void CommandBar::controlsChanged()
{
    emit ControlsChanged();
    // A change inside a pop-up is a change of the bar that holds the pop-up.
    if (CommandBarPopupPtr popup = m_popup.lock())
        if (CommandBarPtr parent = popup->m_parent.lock())
            parent->controlsChanged();
}

// Marks everything below this bar, through nested pop-ups, and raises no signal; the calling
// Delete announces the change once the whole branch is marked. The list is emptied last, because
// clearing it may destroy controls that nobody else holds.
void CommandBar::markDeleted()
{
    m_deleted = true;
    for (const CommandBarControlPtr& control : m_controls->m_controls) {
        control->m_deleted = true;
        control->m_parent.reset();
        if (auto* popup = qobject_cast<CommandBarPopup*>(control.get()))
            popup->m_bar->markDeleted();
    }
    m_controls->m_controls.clear();
}

QString CommandBar::Name() const { return guard("Name") ? m_name : QString(); }

// Setting the present name is accepted quietly, even on a built-in bar. Other bars are compared
// ignoring case but this one is left out, so a change of case alone, such as "tools" to "Tools",
// goes through. A bar without a collection has no names to clash with.
void CommandBar::SetName(const QString& name)
{
    if (!guard("Name") || name == m_name)
        return;
    if (m_builtIn || name.isEmpty()) {
        detail::Raise(Error::OperationFailed, failed("Name", "CommandBar"));
        return;
    }
    if (CommandBarsPtr owner = m_owner.lock()) {
        for (const CommandBarPtr& other : owner->m_bars)
            if (other.get() != this && other->m_name.compare(name, Qt::CaseInsensitive) == 0) {
                detail::Raise(Error::OperationFailed, failed("Name", "CommandBar"));
                return;
            }
    }
    m_name = name;
    emit Changed();
}

int32_t CommandBar::Type() const { return guard("Type") ? m_type : 0; }
bool CommandBar::BuiltIn() const { return guard("BuiltIn") && m_builtIn; }
bool CommandBar::Temporary() const { return guard("Temporary") && m_temporary; }

int32_t CommandBar::Index() const
{
    if (!guard("Index"))
        return 0;
    if (CommandBarsPtr owner = m_owner.lock())
        for (size_t i = 0; i < owner->m_bars.size(); ++i)
            if (owner->m_bars[i].get() == this)
                return static_cast<int32_t>(i + 1);
    return 0;
}

bool CommandBar::Visible() const { return guard("Visible") && m_visible; }

// Because equality is tested first, hiding a pop-up that is already hidden raises no error; only
// an attempt to show it does.
void CommandBar::SetVisible(bool visible)
{
    if (!guard("Visible") || visible == m_visible)
        return;
    if (m_type == msoBarTypePopup) {
        // A pop-up menu is shown only while the user opens it.
        detail::Raise(Error::OperationFailed, failed("Visible", "CommandBar"));
        return;
    }
    m_visible = visible;
    emit Changed();
}

bool CommandBar::Enabled() const { return guard("Enabled") && m_enabled; }

void CommandBar::SetEnabled(bool enabled)
{
    if (!guard("Enabled") || enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit Changed();
}

int32_t CommandBar::Position() const { return guard("Position") ? m_position : 0; }

// msoBarPopup (5) and msoBarMenuBar (6) lie outside the accepted range 0 to 4. Setting the
// position a bar already has returns before this test, so a pop-up may be given msoBarPopup again.
void CommandBar::SetPosition(int32_t position)
{
    if (!guard("Position") || position == m_position)
        return;
    // A pop-up stays a pop-up, the menu bar stays docked, and no toolbar becomes a pop-up.
    const bool dockOrFloat = position >= msoBarLeft && position <= msoBarFloating;
    if (!dockOrFloat || m_type == msoBarTypePopup) {
        detail::Raise(Error::InvalidParameter, failed("Position", "CommandBar"));
        return;
    }
    m_position = position;
    emit Changed();
}

int32_t CommandBar::RowIndex() const { return guard("RowIndex") ? m_rowIndex : 0; }

// Rows count from 0, so a negative row raises InvalidParameter. SetLeft and SetTop have no such
// limit.
void CommandBar::SetRowIndex(int32_t rowIndex)
{
    if (!guard("RowIndex") || rowIndex == m_rowIndex)
        return;
    if (rowIndex < 0) {
        detail::Raise(Error::InvalidParameter, failed("RowIndex", "CommandBar"));
        return;
    }
    m_rowIndex = rowIndex;
    emit Changed();
}

int32_t CommandBar::Left() const { return guard("Left") ? m_left : 0; }

void CommandBar::SetLeft(int32_t left)
{
    if (!guard("Left") || left == m_left)
        return;
    m_left = left;
    emit Changed();
}

int32_t CommandBar::Top() const { return guard("Top") ? m_top : 0; }

void CommandBar::SetTop(int32_t top)
{
    if (!guard("Top") || top == m_top)
        return;
    m_top = top;
    emit Changed();
}

// Width and height have no setters; they are 0 until the window passes them to ReportPlacement.
int32_t CommandBar::Width() const { return guard("Width") ? m_width : 0; }
int32_t CommandBar::Height() const { return guard("Height") ? m_height : 0; }

// Hands out the bar's own collection, not a copy, so adding through it changes the bar.
CommandBarControlsPtr CommandBar::Controls() const { return guard("Controls") ? m_controls : nullptr; }

// Tests a control before looking inside it, so a matching pop-up wins over its contents. Searching
// "Menu Bar" recursively for ControlId::Exit tries the File pop-up, then goes into its bar, passes
// Deliver Mail and returns Exit.
CommandBarControlPtr CommandBar::FindControl(int32_t Type, int32_t Id, const QString& Tag, bool VisibleOnly,
                                             bool Recursive) const
{
    if (!guard("FindControl"))
        return nullptr;
    for (const CommandBarControlPtr& control : m_controls->m_controls) {
        // Skipping a hidden pop-up also skips everything in it, even items that are themselves
        // marked visible. The visibility of the bar being searched is not considered.
        if (VisibleOnly && !control->m_visible)
            continue;
        if ((Type == 0 || control->m_type == Type) && (Id == 0 || control->m_id == Id) &&
            (Tag.isEmpty() || control->m_tag == Tag))
            return control;
        if (Recursive)
            if (auto* popup = qobject_cast<CommandBarPopup*>(control.get()))
                if (CommandBarControlPtr found = popup->m_bar->FindControl(Type, Id, Tag, VisibleOnly, true))
                    return found;
    }
    return nullptr;
}

void CommandBar::Delete()
{
    if (!guard("Delete"))
        return;
    CommandBarsPtr owner = m_owner.lock();
    // A pop-up's own bar has no collection and is refused here; it goes away when its pop-up
    // control is deleted.
    if (m_builtIn || !owner) {
        detail::Raise(Error::OperationFailed, failed("Delete", "CommandBar"));
        return;
    }
    // The collection may hold the last reference, so self keeps this bar alive until removeBar has
    // returned.
    const CommandBarPtr self = shared_from_this();
    markDeleted();
    owner->removeBar(this);
}

// Raises no Changed, as the window would otherwise answer its own report with another layout.
// After deletion it returns without an error. A position outside 0 to 4, or one for a pop-up, is
// ignored, but the other values are still stored.
void CommandBar::ReportPlacement(int32_t position, int32_t rowIndex, int32_t left, int32_t top, int32_t width,
                                 int32_t height)
{
    if (m_deleted)
        return;
    if (m_type != msoBarTypePopup && position >= msoBarLeft && position <= msoBarFloating)
        m_position = position;
    m_rowIndex = rowIndex;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
}

// ---- CommandBars ----

namespace {

CommandBarButtonPtr addBuiltInButton(const CommandBarControlsPtr& controls, int32_t id, const QString& caption,
                                     bool beginGroup = false)
{
    auto button = std::static_pointer_cast<CommandBarButton>(controls->Add(msoControlButton, id));
    button->SetCaption(caption);
    button->SetBeginGroup(beginGroup);
    button->SetStyle(msoButtonCaption);
    return button;
}

// Returns the controls of the pop-up's own bar, so the caller's next buttons land in the menu and
// not beside it on the menu bar.
CommandBarControlsPtr addBuiltInMenu(const CommandBarPtr& bar, int32_t id, const QString& caption)
{
    auto popup = std::static_pointer_cast<CommandBarPopup>(bar->Controls()->Add(msoControlPopup, id));
    popup->SetCaption(caption);
    return popup->Controls();
}

}  // namespace

// Writes the bars' fields directly, since no handler can be connected before the collection is
// returned. "Menu Bar" comes first in the list, so a search for a command present in both bars,
// such as ControlId::Refresh, finds the menu item before the toolbar button.
CommandBarsPtr CommandBars::Create()
{
    CommandBarsPtr bars(new CommandBars);

    CommandBarPtr menuBar(new CommandBar(QStringLiteral("Menu Bar"), msoBarTypeMenuBar, true, false));
    menuBar->m_owner = bars;
    menuBar->m_position = msoBarTop;
    menuBar->m_visible = true;
    bars->m_bars.push_back(menuBar);
    CommandBarControlsPtr file = addBuiltInMenu(menuBar, ControlId::FileMenu, QStringLiteral("&File"));
    addBuiltInButton(file, ControlId::DeliverMail, QStringLiteral("&Deliver Mail..."));
    addBuiltInButton(file, ControlId::Exit, QStringLiteral("E&xit"), true);
    CommandBarControlsPtr edit = addBuiltInMenu(menuBar, ControlId::EditMenu, QStringLiteral("&Edit"));
    addBuiltInButton(edit, ControlId::MarkRead, QStringLiteral("Mark as Re&ad"));
    addBuiltInButton(edit, ControlId::MarkUnread, QStringLiteral("Mark as U&nread"));
    addBuiltInButton(edit, ControlId::DeleteItem, QStringLiteral("&Delete"), true);
    CommandBarControlsPtr view = addBuiltInMenu(menuBar, ControlId::ViewMenu, QStringLiteral("&View"));
    addBuiltInButton(view, ControlId::Refresh, QStringLiteral("&Refresh"));
    CommandBarControlsPtr tools = addBuiltInMenu(menuBar, ControlId::ToolsMenu, QStringLiteral("&Tools"));
    addBuiltInButton(tools, ControlId::EmptyDeletedItems, QStringLiteral("Empty \"Deleted Items\" Folder"));
    addBuiltInButton(tools, ControlId::SmartListSamples, QStringLiteral("Smart List Box &Samples..."), true);
    CommandBarControlsPtr help = addBuiltInMenu(menuBar, ControlId::HelpMenu, QStringLiteral("&Help"));
    addBuiltInButton(help, ControlId::About, QStringLiteral("&About mailhost"));

    CommandBarPtr standard(new CommandBar(QStringLiteral("Standard"), msoBarTypeNormal, true, false));
    standard->m_owner = bars;
    standard->m_position = msoBarTop;
    // The menu bar keeps row 0, so this toolbar stands on the row below it.
    standard->m_rowIndex = 1;
    standard->m_visible = true;
    bars->m_bars.push_back(standard);
    addBuiltInButton(standard->Controls(), ControlId::DeliverMail, QStringLiteral("Deliver Mail..."));
    addBuiltInButton(standard->Controls(), ControlId::Refresh, QStringLiteral("Refresh"));
    addBuiltInButton(standard->Controls(), ControlId::DeleteItem, QStringLiteral("Delete"), true);
    return bars;
}

CommandBars::~CommandBars() = default;

int32_t CommandBars::Count() const { return static_cast<int32_t>(m_bars.size()); }

CommandBarPtr CommandBars::Item(int32_t index) const
{
    if (index < 1 || index > Count()) {
        detail::Raise(Error::InvalidParameter, failed("Item", "CommandBars"));
        return nullptr;
    }
    return m_bars.at(static_cast<size_t>(index - 1));
}

CommandBarPtr CommandBars::Item(const QString& name) const
{
    for (const CommandBarPtr& bar : m_bars)
        if (bar->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return bar;
    detail::Raise(Error::InvalidParameter, failed("Item", "CommandBars"));
    return nullptr;
}

// Goes by type and order, not by visibility. The bar from Create is first and cannot be deleted,
// so a menu bar added later is not the one returned.
CommandBarPtr CommandBars::ActiveMenuBar() const
{
    for (const CommandBarPtr& bar : m_bars)
        if (bar->m_type == msoBarTypeMenuBar)
            return bar;
    return nullptr;
}

CommandBarPtr CommandBars::Add(const QString& Name, int32_t Position, bool MenuBar, bool Temporary)
{
    QString name = Name;
    auto taken = [this](const QString& candidate) {
        for (const CommandBarPtr& bar : m_bars)
            if (bar->m_name.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Takes the lowest free number: with "Custom 1" and "Custom 3" present, the new bar becomes
    // "Custom 2".
    if (name.isEmpty()) {
        int n = 1;
        while (taken(QStringLiteral("Custom %1").arg(n)))
            ++n;
        name = QStringLiteral("Custom %1").arg(n);
    } else if (taken(name)) {
        detail::Raise(Error::OperationFailed, failed("Add", "CommandBars"));
        return nullptr;
    }
    if (Position < msoBarLeft || Position > msoBarMenuBar) {
        detail::Raise(Error::InvalidParameter, failed("Add", "CommandBars"));
        return nullptr;
    }
    // msoBarPopup decides before the MenuBar flag does, so passing both gives a pop-up.
    const int32_t type = Position == msoBarPopup ? msoBarTypePopup : MenuBar ? msoBarTypeMenuBar : msoBarTypeNormal;
    CommandBarPtr bar(new CommandBar(name, type, false, Temporary));
    bar->m_owner = weak_from_this();
    bar->m_position = Position == msoBarMenuBar ? msoBarTop : Position;
    // A new toolbar goes on a row of its own below the bars already docked there.
    int32_t row = 0;
    // Hidden bars count too. With only the bars from Create, a toolbar at the top gets row 2,
    // while the first one at the left gets row 0. The new bar is not in the list yet, so it does
    // not count itself.
    for (const CommandBarPtr& other : m_bars)
        if (other->m_position == bar->m_position)
            row = std::max(row, other->m_rowIndex + 1);
    bar->m_rowIndex = row;
    m_bars.push_back(bar);
    emit BarsChanged();
    return bar;
}

// Looks into pop-ups on every bar. VisibleOnly concerns the controls alone, so a visible control
// on a hidden bar is still found.
CommandBarControlPtr CommandBars::FindControl(int32_t Type, int32_t Id, const QString& Tag, bool VisibleOnly) const
{
    for (const CommandBarPtr& bar : m_bars)
        if (CommandBarControlPtr found = bar->FindControl(Type, Id, Tag, VisibleOnly, true))
            return found;
    return nullptr;
}

QList<CommandBarPtr> CommandBars::all() const { return QList<CommandBarPtr>(m_bars.begin(), m_bars.end()); }

void CommandBars::RaiseOnUpdate() { emit OnUpdate(); }

// Erasing may drop the last reference to the bar, so the caller must hold one. The signal follows
// the removal, so handlers that read the list no longer see the bar.
void CommandBars::removeBar(const CommandBar* bar)
{
    m_bars.erase(std::remove_if(m_bars.begin(), m_bars.end(), [bar](const CommandBarPtr& b) { return b.get() == bar; }),
                 m_bars.end());
    emit BarsChanged();
}

}  // namespace Outlook
