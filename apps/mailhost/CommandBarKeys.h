#pragma once
#include <QObject>
#include <QPointer>

class QMainWindow;
class QToolBar;
class QToolButton;
class QWidget;

// The keyboard's road to a main window's command bars. F10 (or Alt pressed alone, which the menu
// bar takes itself) puts the menu bar in its keyboard mode, where the arrows, the access keys and
// Return work its menus; Ctrl+Tab and Ctrl+Shift+Tab go from the menu bar or a toolbar to the
// next or previous bar, in the order they show on screen. In a toolbar Left and Right go from
// button to button (a combo box is reached by Tab), Return and Space press the button (Down too
// for a button with a menu), and Escape gives the keyboard back to the control that had it.
class CommandBarKeys : public QObject
{
    Q_OBJECT

public:
    explicit CommandBarKeys(QMainWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu bar, then the toolbars shown, top to bottom and left to right.
    QList<QWidget*> bars() const;
    static QList<QToolButton*> buttonsOf(QToolBar* bar);
    // The bar the keyboard is in (the menu bar in its keyboard mode, or a toolbar whose button
    // has the focus); -1 when it is in none.
    int currentBar() const;
    void enterBar(int index);
    void toggleMenuBar();
    void leaveBars();
    void moveInBar(QToolButton* from, int step);
    void press(QToolButton* button);

    QPointer<QMainWindow> m_window;
    QPointer<QWidget> m_returnTo;  // where the keyboard was before it went to a toolbar
};
