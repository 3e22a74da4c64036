#pragma once
#include <QList>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "rulesui/ManagerSplitter.h"

class RuleEditControl;
class classOstrel;
class classRulesDatabase;

// What the two rule managers share: the engine whose rules database they show, the change stamps
// of the tables they show, the splitter between their upper view and the rule's description, the
// mail client as owner while shown, and Quit raised once when the window closes or goes.
class RuleManagerWindow : public QWidget
{
    Q_OBJECT

public:
    UISizeBar* UISizeBar1 = nullptr;
    QWidget* picDescription = nullptr;
    RuleEditControl* RichTextBoxLinks1 = nullptr;
    QWidget* picBottomBar = nullptr;

signals:
    void Quit();

protected:
    // stampedTables: the tables whose changes elsewhere the window reads again.
    RuleManagerWindow(QWidget* parent, QStringList stampedTables);

    // Makes UISizeBar1 at the given top (pixels); moving it lays the window out again.
    void MakeSizeBar(int top, int width);
    // Moves the splitter (its share of the height kept when the window was resized, else where the
    // user left it), then the description between the bar and the bottom bar.
    void PlaceSizeBar(bool SplitterMoved);
    void PlaceDescription();
    virtual void ResizeControls(bool SplitterMoved) = 0;

    // Keeps the engine and makes the mail client the window's owner.
    void HookTo(classOstrel& Ostrel);
    classRulesDatabase* Db() const;
    classOstrel* Engine() const { return m_engine; }

    QList<uint64_t> RulesStamps() const;
    bool RulesStoredElsewhere() const { return RulesStamps() != m_rulesStamps; }
    // The rules as stored now count as read.
    void MarkRulesRead() { m_rulesStamps = RulesStamps(); }
    // A command of the window that writes: the tables count as read after it when they were
    // current before it. It runs as RunCommand runs commands.
    template <class Write>
    void OwnWrite(Write write)
    {
        RunCommand([&] {
            const bool current = !RulesStoredElsewhere();
            write();
            if (current)
                MarkRulesRead();
        });
    }
    // Runs a command of the window, which may open nested dialogs (a wizard, a question, a
    // picker). Should the window be closed from outside meanwhile (a window manager, the desktop's
    // log-out, the add-in's shut-down), it hides at once and the dialogs the command opened are
    // cancelled as a user would cancel them; it is let go and deleted only once the command has
    // returned, so the command never goes on in a freed window.
    void RunCommand(const std::function<void()>& command);

    void RaiseQuit();
    // Closing: the placement is saved, Quit raised, the window's controls let go (Unload) and the
    // owner given back; while a command runs, all but the first wait for its end.
    void closeEvent(QCloseEvent* event) override;
    virtual void Unload() = 0;
    // Escape no control of the window took closes it as its close box does.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A rule was stored by a rule window, this one or another (told once that store's caller is
    // done): the window reads again what changed elsewhere.
    virtual void ReadRulesStoredElsewhere() = 0;

private:
    void LetGo();
    void CancelCommandDialogs();

    classOstrel* m_engine = nullptr;
    QStringList m_stampedTables;
    QList<uint64_t> m_rulesStamps;
    QWidget* m_previousOwner = nullptr;
    ManagerSplitter m_splitter;
    bool m_quitRaised = false;
    int m_commandDepth = 0;
    qsizetype m_dialogsBeforeCommand = 0;  // the dialogs running when the outermost command began
    bool m_closedInCommand = false;
    bool m_deleteAfterCommand = false;
};
