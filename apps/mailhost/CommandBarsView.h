#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/outlook/ui/CommandBars.h"

class QAction;
class QComboBox;
class QEvent;
class QLabel;
class QMainWindow;
class QMenu;
class QToolBar;

// Shows an explorer's command bars in the client's main window and keeps them up to date: the
// menu bar as the window's menu bar, every visible toolbar as a QToolBar docked where its
// Position, RowIndex and Left put it, pop-ups as menus (filled when they open), combo boxes as
// editable QComboBoxes. A click executes the button (its Click event, then its built-in action),
// an entry in a combo box raises its Change. When the user moves a bar, the new place is written
// back to the bar and the bars' OnUpdate is raised.
class CommandBarsView : public QObject
{
    Q_OBJECT

public:
    // builtInAction runs the client's action of a built-in control (by its Id) once the control's
    // Click handlers have not cancelled it.
    CommandBarsView(QMainWindow* window, const Outlook::CommandBarsPtr& bars,
                    std::function<void(int32_t id)> builtInAction);
    ~CommandBarsView() override;

    // The toolbar showing the bar of that name, or null when it is not shown.
    QToolBar* toolBar(const QString& name) const;
    // Fills a menu from a pop-up bar (a pop-up control's own bar or the item context menu).
    void fillMenu(QMenu* menu, const Outlook::CommandBarPtr& bar);
    // Applies every pending change at once (the view otherwise follows the model on the next
    // turn of the event loop).
    void sync();

signals:
    // A shown control changed (its caption, or whether it is shown), so its bar may need another
    // width.
    void controlChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown
    {
        Outlook::CommandBarControlPtr control;
        QAction* separator = nullptr;
        QAction* action = nullptr;
        QComboBox* combo = nullptr;
        QLabel* label = nullptr;
    };
    struct Bar
    {
        Outlook::CommandBarPtr bar;
        QToolBar* toolBar = nullptr;
        QObject* context = nullptr;  // holds the connections to the shown controls
        std::vector<Shown> shown;
        bool dirty = true;
    };

    void schedule();
    void syncBars();
    void buildMenuBar();
    void buildToolBar(Bar& bar);
    void addControl(Bar& bar, const Outlook::CommandBarControlPtr& control);
    void update(Bar& bar, Shown& shown);
    void updateSeparators(Bar& bar);
    void placeToolBars();
    void scheduleReport();
    void reportPlacement();
    void wire(const Outlook::CommandBarButtonPtr& button);
    QAction* menuAction(QMenu* menu, const Outlook::CommandBarControlPtr& control);

    QPointer<QMainWindow> m_window;
    Outlook::CommandBarsPtr m_bars;
    std::function<void(int32_t)> m_builtInAction;
    std::vector<std::unique_ptr<Bar>> m_shownBars;
    QObject* m_menuBarContext = nullptr;  // holds the connections to the menu bar's controls
    bool m_menuBarDirty = true;
    bool m_placementDirty = true;
    bool m_scheduled = false;
    bool m_placing = false;
    bool m_reportScheduled = false;
};
