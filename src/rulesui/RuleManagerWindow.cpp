/*
 * Shared behaviour of the two rule manager windows: layout around the splitter, noticing rules
 * changed elsewhere, and an orderly close. Change stamps of the shown tables tell whether the
 * database moved on since the last read. Commands go through RunCommand, which counts nesting, so
 * that closeEvent can tell whether code of the window is still on the stack. If so, the close only
 * hides the window and cancels the command's dialogs, and RunCommand finishes the job afterwards.
 */
#include "rulesui/RuleManagerWindow.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "controls/UISizeBar.h"
#include "core/modAPI.h"
#include "core/modWindowHelpers.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/win/Modal.h"
#include "platform/win/modTwips.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/StoreEditedRule.h"
#include "store/classRulesDatabase.h"

RuleManagerWindow::RuleManagerWindow(QWidget* parent, QStringList stampedTables)
    : QWidget(parent, Qt::Window), m_stampedTables(std::move(stampedTables)), m_rulesStamps(m_stampedTables.size(), 0)
{
    // Once the store's caller has finished: a write of this window's own counts as read by then.
    connect(&StoredRuleNotices::Instance(), &StoredRuleNotices::RuleStored, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // The window can outlive its Quit until its deletion is carried out; it must not read
            // rules after its controls were let go.
            if (!m_quitRaised)
                ReadRulesStoredElsewhere();
        });
    });
}

void RuleManagerWindow::MakeSizeBar(int top, int width)
{
    UISizeBar1 = m_splitter.Make(this, top, width);
    for (auto signal : {&UISizeBar::MoveBegin, &UISizeBar::Move, &UISizeBar::MoveComplete})
        connect(UISizeBar1, signal, this, [this] { ResizeControls(true); });
}

void RuleManagerWindow::PlaceSizeBar(bool SplitterMoved)
{
    if (SplitterMoved)
        m_splitter.Remember(height());
    else
        m_splitter.Place(height(), width(), Twips(600), picBottomBar->height() + Twips(600));
}

void RuleManagerWindow::PlaceDescription()
{
    const int below = static_cast<int>(UISizeBar1->Bottom());
    picDescription->setGeometry(0, below, width(), std::max(0, picBottomBar->y() - below));
    RichTextBoxLinks1->setGeometry(0, RichTextBoxLinks1->y(), width(),
                                   std::max(0, picDescription->height() - RichTextBoxLinks1->y()));
}

void RuleManagerWindow::HookTo(classOstrel& Ostrel)
{
    m_engine = &Ostrel;
    m_previousOwner = SetFormOwnerToOutlook(this);
}

classRulesDatabase* RuleManagerWindow::Db() const
{
    return m_engine ? m_engine->RulesDatabase() : nullptr;
}

QList<uint64_t> RuleManagerWindow::RulesStamps() const
{
    const Jet::Connection* connection = Db() ? Db()->Connection() : nullptr;
    // Without a database each stamp is 0, which equals the starting value of m_rulesStamps.
    QList<uint64_t> stamps(m_stampedTables.size(), 0);
    if (connection)
        for (qsizetype i = 0; i < m_stampedTables.size(); ++i)
            stamps[i] = connection->TableChangeStamp(m_stampedTables[i]);
    return stamps;
}

void RuleManagerWindow::RaiseQuit()
{
    if (!m_quitRaised) {
        // Set before the signal, so a slot that leads back here cannot raise Quit twice.
        m_quitRaised = true;
        emit Quit();
    }
}

void RuleManagerWindow::RunCommand(const std::function<void()>& command)
{
    // Only the outermost command records the count, so the dialogs of nested commands fall under
    // the same cancelling.
    if (m_commandDepth++ == 0)
        m_dialogsBeforeCommand = Win::RunningModals().size();
    command();
    // An inner command leaves the clean-up to the outermost one, as its caller still uses the
    // window.
    if (--m_commandDepth > 0 || !m_closedInCommand)
        return;
    m_closedInCommand = false;
    Err::Attempt guard;
    LetGo();
    if (m_deleteAfterCommand)
        deleteLater();
}

void RuleManagerWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A further close while the command unwinds finds everything under way already.
    if (m_closedInCommand)
        return;
    Err::Attempt guard;
    SaveWindowPlacement(this);
    if (m_commandDepth == 0) {
        LetGo();
        return;
    }
    m_closedInCommand = true;
    m_deleteAfterCommand = testAttribute(Qt::WA_DeleteOnClose);
    // Qt looks at this attribute after closeEvent returns; left set, it would schedule deletion
    // while the command still runs. RunCommand calls deleteLater instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    CancelCommandDialogs();
}

void RuleManagerWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RuleManagerWindow::LetGo()
{
    RaiseQuit();
    Unload();
    RestoreFormOwner(this, m_previousOwner);
    m_previousOwner = nullptr;
}

void RuleManagerWindow::CancelCommandDialogs()
{
    // Guarded pointers, because closing one dialog may end the life of another in the list.
    QList<QPointer<QDialog>> opened;
    // With one dialog running before the command and A, B, C now, mid(1) leaves B and C, and
    // prepending gives C, B. Dialogs that were there before the command stay untouched.
    for (QDialog* dialog : Win::RunningModals().mid(m_dialogsBeforeCommand))
        opened.prepend(dialog);
    // The innermost first, each closed as its close box does: a question that can only be left
    // through one of its buttons stays for the user to answer.
    for (const QPointer<QDialog>& dialog : opened)
        if (dialog)
            dialog->close();
}

void RuleManagerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ResizeControls(false);
}
