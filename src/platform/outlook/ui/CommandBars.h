#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/outlook/OutlookTypes.h"

// The command bars of an explorer window: its menu bar, its toolbars, and the pop-up menus (the
// item context menu among them), each a list of controls (buttons, pop-ups and combo boxes) that
// add-ins add, change and delete. The model holds what the window shows; the client's window
// draws it, follows its changes, and reports the user's clicks and entries back (Execute, Enter),
// which raise the controls' events.
//
// Like the rest of the object model, a handle stays safe after its object has been deleted:
// its members then set the current error and return a neutral value.
namespace Outlook {

enum MsoControlType : int32_t {
    msoControlButton = 1,
    msoControlEdit = 2,
    msoControlDropdown = 3,
    msoControlComboBox = 4,
    msoControlPopup = 10,
};

enum MsoButtonStyle : int32_t {
    msoButtonAutomatic = 0,
    msoButtonIcon = 1,
    msoButtonCaption = 2,
    msoButtonIconAndCaption = 3,
};

enum MsoComboStyle : int32_t {
    msoComboNormal = 0,
    msoComboLabel = 1,
};

enum MsoBarPosition : int32_t {
    msoBarLeft = 0,
    msoBarTop = 1,
    msoBarRight = 2,
    msoBarBottom = 3,
    msoBarFloating = 4,
    msoBarPopup = 5,
    msoBarMenuBar = 6,
};

enum MsoBarType : int32_t {
    msoBarTypeNormal = 0,
    msoBarTypeMenuBar = 1,
    msoBarTypePopup = 2,
};

// Identifiers of the client's built-in controls. A control an add-in adds has the identifier 1.
namespace ControlId {
constexpr int32_t Custom = 1;
constexpr int32_t FileMenu = 30002;
constexpr int32_t EditMenu = 30003;
constexpr int32_t ViewMenu = 30004;
constexpr int32_t ToolsMenu = 30007;
constexpr int32_t HelpMenu = 30010;
// Commands of the stand-in client.
constexpr int32_t OpenItem = 40001;
constexpr int32_t MarkRead = 40002;
constexpr int32_t MarkUnread = 40003;
constexpr int32_t DeleteItem = 40004;
constexpr int32_t DeliverMail = 40010;
constexpr int32_t Refresh = 40011;
constexpr int32_t EmptyDeletedItems = 40012;
constexpr int32_t Exit = 40013;
constexpr int32_t About = 40014;
constexpr int32_t SmartListSamples = 40015;
}  // namespace ControlId

class CommandBars;
class CommandBarControls;
class CommandBarControl;
class CommandBarButton;
class CommandBarPopup;
class CommandBarComboBox;
using CommandBarsPtr = std::shared_ptr<CommandBars>;
using CommandBarControlsPtr = std::shared_ptr<CommandBarControls>;
using CommandBarControlPtr = std::shared_ptr<CommandBarControl>;
using CommandBarButtonPtr = std::shared_ptr<CommandBarButton>;
using CommandBarPopupPtr = std::shared_ptr<CommandBarPopup>;
using CommandBarComboBoxPtr = std::shared_ptr<CommandBarComboBox>;

// One control of a bar.
class CommandBarControl : public QObject, public std::enable_shared_from_this<CommandBarControl>
{
    Q_OBJECT

public:
    ~CommandBarControl() override;

    int32_t Type() const;
    // 1 for a control an add-in added, else the built-in control's identifier.
    int32_t Id() const;
    bool BuiltIn() const;
    bool Temporary() const;

    QString Caption() const;
    void SetCaption(const QString& caption);
    QString Tag() const;
    void SetTag(const QString& tag);
    // Empty until set; the window then shows the caption as the tip.
    QString ToolTipText() const;
    void SetToolTipText(const QString& text);
    QString Parameter() const;
    void SetParameter(const QString& parameter);
    bool BeginGroup() const;  // a separator stands before the control
    void SetBeginGroup(bool beginGroup);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);

    // Position in the bar's controls (1-based); 0 once deleted.
    int32_t Index() const;
    // The bar that holds the control (for a control of a pop-up, the pop-up's own bar).
    CommandBarPtr Parent() const;
    // Takes the control off its bar. Later calls on the handle fail.
    void Delete(bool Temporary = false);
    bool IsDeleted() const { return m_deleted; }

signals:
    // A property the window shows has changed.
    void Changed();

protected:
    CommandBarControl(int32_t type, int32_t id, bool temporary);
    // False, with the error raised, once the control is deleted.
    bool guard(const char* member) const;
    void setValue(QString& field, const QString& value, const char* member);
    void setValue(bool& field, bool value, const char* member);

    friend class CommandBarControls;
    friend class CommandBar;

    int32_t m_type;
    int32_t m_id;
    bool m_temporary;
    bool m_deleted = false;
    QString m_caption;
    QString m_tag;
    QString m_toolTip;
    QString m_parameter;
    bool m_beginGroup = false;
    bool m_enabled = true;
    bool m_visible = true;
    std::weak_ptr<CommandBar> m_parent;
};

// A button: a toolbar button or a menu item.
class CommandBarButton : public CommandBarControl
{
    Q_OBJECT

public:
    int32_t Style() const;  // MsoButtonStyle
    void SetStyle(int32_t style);
    int32_t FaceId() const;  // the built-in picture shown (0: none)
    void SetFaceId(int32_t faceId);
    QImage Picture() const;  // a picture of the caller's own; shown in place of FaceId
    void SetPicture(const QImage& picture);

    // The user clicked the control (or a program executes it): raises Click, then DefaultAction
    // unless a handler set CancelDefault. A disabled or deleted button does nothing.
    void Execute();

signals:
    void Click(Outlook::CommandBarButtonPtr Ctrl, bool& CancelDefault);
    // The built-in action of the control, which the client carries out.
    void DefaultAction(Outlook::CommandBarButtonPtr Ctrl);

private:
    friend class CommandBarControls;
    CommandBarButton(int32_t id, bool temporary);

    int32_t m_style = msoButtonAutomatic;
    int32_t m_faceId = 0;
    QImage m_picture;
};

// A pop-up: a submenu, or a menu on the menu bar. Its controls stand on a bar of its own.
class CommandBarPopup : public CommandBarControl
{
    Q_OBJECT

public:
    CommandBarControlsPtr Controls() const;
    CommandBarPtr CommandBar() const;

private:
    friend class CommandBarControls;
    friend class CommandBarControl;
    friend class Outlook::CommandBar;
    CommandBarPopup(int32_t id, bool temporary);

    CommandBarPtr m_bar;
};

// A combo box (also an edit box or a drop-down list, by its type). Its list is numbered from 1.
class CommandBarComboBox : public CommandBarControl
{
    Q_OBJECT

public:
    int32_t Style() const;  // MsoComboStyle: msoComboLabel shows the caption before the box
    void SetStyle(int32_t style);
    QString Text() const;
    // Changes the text without raising Change. ListIndex becomes the first entry equal to it, or 0.
    void SetText(const QString& text);

    int32_t ListCount() const;
    QString List(int32_t index) const;
    void SetList(int32_t index, const QString& text);
    // Inserts text as entry index (1 to ListCount + 1), or appends it when index is 0.
    void AddItem(const QString& text, int32_t index = 0);
    void RemoveItem(int32_t index);
    void Clear();
    // The chosen entry, 0 when the text is not an entry. Setting it shows that entry's text.
    int32_t ListIndex() const;
    void SetListIndex(int32_t index);
    QStringList Entries() const;

    // The user entered a text or picked an entry: sets the text and raises Change.
    void Enter(const QString& text);

signals:
    void Change(Outlook::CommandBarComboBoxPtr Ctrl);

private:
    friend class CommandBarControls;
    CommandBarComboBox(int32_t type, int32_t id, bool temporary);
    bool checkIndex(int32_t index, int32_t last, const char* member) const;

    int32_t m_style = msoComboNormal;
    QString m_text;
    QStringList m_list;
    int32_t m_listIndex = 0;
};

// The controls of one bar, in their order.
class CommandBarControls
{
public:
    int32_t Count() const;
    // 1-based; out of range raises an error and gives null.
    CommandBarControlPtr Item(int32_t index) const;
    // The first control whose caption (without "&") equals caption, ignoring case.
    CommandBarControlPtr Item(const QString& caption) const;

    // Adds a control of Type (msoControlButton, msoControlEdit, msoControlDropdown,
    // msoControlComboBox or msoControlPopup) before the control at Before (1 to Count + 1), or at
    // the end when Before is 0. Id is 1 for a control of the caller's own.
    CommandBarControlPtr Add(int32_t Type = msoControlButton, int32_t Id = ControlId::Custom,
                             const QVariant& Parameter = {}, int32_t Before = 0, bool Temporary = false);
    // Typed shortcuts of Add.
    CommandBarButtonPtr AddButton(int32_t Before = 0, bool Temporary = true);
    CommandBarPopupPtr AddPopup(int32_t Before = 0, bool Temporary = true);
    CommandBarComboBoxPtr AddComboBox(int32_t Before = 0, bool Temporary = true);

    QList<CommandBarControlPtr> all() const;

private:
    friend class CommandBar;
    friend class CommandBarControl;
    explicit CommandBarControls(CommandBar* bar) : m_bar(bar) {}

    CommandBar* m_bar;  // the bar that owns this collection
    std::vector<CommandBarControlPtr> m_controls;
};

// A toolbar, the menu bar, or a pop-up menu.
class CommandBar : public QObject, public std::enable_shared_from_this<CommandBar>
{
    Q_OBJECT

public:
    ~CommandBar() override;

    // A pop-up menu of the client's own that stands in no collection, such as the item context
    // menu the client makes afresh each time it shows it.
    static CommandBarPtr MakePopup(const QString& name);

    QString Name() const;
    void SetName(const QString& name);
    QString NameLocal() const { return Name(); }
    int32_t Type() const;  // MsoBarType
    bool BuiltIn() const;
    bool Temporary() const;
    // Position in the collection (1-based); 0 for a pop-up's own bar or a deleted bar.
    int32_t Index() const;

    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;  // a disabled bar is not shown
    void SetEnabled(bool enabled);
    int32_t Position() const;  // MsoBarPosition
    void SetPosition(int32_t position);
    // The bar's row in its dock (bars of one row stand in the order of Left).
    int32_t RowIndex() const;
    void SetRowIndex(int32_t rowIndex);
    int32_t Left() const;
    void SetLeft(int32_t left);
    int32_t Top() const;
    void SetTop(int32_t top);
    int32_t Width() const;
    int32_t Height() const;

    CommandBarControlsPtr Controls() const;
    // The first control (depth first) of the given Type (0: any), Id (0: any) and Tag (empty:
    // any); with VisibleOnly only visible ones; with Recursive also in the bar's pop-ups. Null,
    // without an error, when none matches.
    CommandBarControlPtr FindControl(int32_t Type = 0, int32_t Id = 0, const QString& Tag = {},
                                     bool VisibleOnly = false, bool Recursive = false) const;
    // Removes a bar an add-in added; the client's own bars cannot be deleted.
    void Delete();
    bool IsDeleted() const { return m_deleted; }

    // The window reports where it shows the bar (after the user moved it, or after laying it
    // out). Changes nothing on screen and raises no event.
    void ReportPlacement(int32_t position, int32_t rowIndex, int32_t left, int32_t top, int32_t width, int32_t height);

signals:
    // Name, visibility, enabled state or placement changed.
    void Changed();
    // A control was added or deleted (also in one of its pop-ups). A control's own properties
    // announce their changes through its Changed.
    void ControlsChanged();

private:
    friend class CommandBars;
    friend class CommandBarControls;
    friend class CommandBarControl;
    friend class CommandBarPopup;
    CommandBar(const QString& name, int32_t type, bool builtIn, bool temporary);
    bool guard(const char* member) const;
    void controlsChanged();
    void markDeleted();

    QString m_name;
    int32_t m_type;
    bool m_builtIn;
    bool m_temporary;
    bool m_deleted = false;
    bool m_visible = false;
    bool m_enabled = true;
    int32_t m_position = msoBarTop;
    int32_t m_rowIndex = 0;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::weak_ptr<CommandBars> m_owner;
    std::weak_ptr<CommandBarPopup> m_popup;  // the pop-up whose menu this bar is
    CommandBarControlsPtr m_controls;
};

// The command bars of one explorer window: the client's menu bar "Menu Bar" (with its File,
// Edit, View, Tools and Help menus) and toolbar "Standard", and the bars add-ins add.
class CommandBars : public QObject, public std::enable_shared_from_this<CommandBars>
{
    Q_OBJECT

public:
    // The client's own bars.
    static CommandBarsPtr Create();
    ~CommandBars() override;

    int32_t Count() const;
    // 1-based; a bad index or an unknown name raises an error and gives null.
    CommandBarPtr Item(int32_t index) const;
    // By name, ignoring case.
    CommandBarPtr Item(const QString& name) const;
    CommandBarPtr ActiveMenuBar() const;

    // A new bar named Name (a free name "Custom N" when empty), shown at Position; MenuBar makes
    // it a menu bar, msoBarPopup a pop-up menu. A name already taken raises an error. A new
    // toolbar is visible once the caller shows it (Visible starts false, as the client's bars do).
    CommandBarPtr Add(const QString& Name = {}, int32_t Position = msoBarTop, bool MenuBar = false,
                      bool Temporary = false);
    // The first control of any bar that matches (the bars in order, each searched with its
    // pop-ups).
    CommandBarControlPtr FindControl(int32_t Type = 0, int32_t Id = 0, const QString& Tag = {},
                                     bool VisibleOnly = false) const;

    QList<CommandBarPtr> all() const;

    // The window raises OnUpdate when the state of the bars may have changed on screen: a bar
    // moved or shown, the selection changed.
    void RaiseOnUpdate();

signals:
    void OnUpdate();
    // A bar was added or deleted.
    void BarsChanged();

private:
    friend class CommandBar;
    CommandBars() = default;
    void removeBar(const CommandBar* bar);

    std::vector<CommandBarPtr> m_bars;
};

}  // namespace Outlook
