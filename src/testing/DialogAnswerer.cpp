/*
 * Stands in for the user while a test runs, by taking over the program-wide modal answerer.
 * Expectations wait in a queue, and each box is compared only with the one at the front: a match
 * uses it up, a mismatch leaves it waiting and gives the box its default answer. Boxes are
 * recorded either way. An answerer puts back the one it replaced when it ends, so nested ones must
 * end in reverse order.
 */
#include "testing/DialogAnswerer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

QString kindName(Win::ModalKind kind) { return Win::ModalKindName(kind); }

}  // namespace

DialogAnswerer::Expectation& DialogAnswerer::Expectation::titled(const QString& value)
{
    title = value;
    return *this;
}

DialogAnswerer::Expectation& DialogAnswerer::Expectation::containing(const QString& text)
{
    textPart = text;
    return *this;
}

// Keeps the low four bits, which hold the button set; icon and default button sit above them.
// vbYesNo + vbQuestion is 4 + 32 = 36, and 36 & 0xF is 4.
DialogAnswerer::Expectation& DialogAnswerer::Expectation::withButtons(int32_t set)
{
    buttonSet = set & 0xF;
    return *this;
}

DialogAnswerer::Expectation& DialogAnswerer::Expectation::whileAsked(std::function<void()> action)
{
    whileAskedAction = std::move(action);
    return *this;
}

DialogAnswerer::DialogAnswerer(Mode mode)
    : m_mode(mode)
{
    // The installed function holds this object's address, so it must be removed before the object
    // is gone.
    m_previous = Win::SetModalAnswerer([this](const Win::ModalRequest& r) { return answer(r); });
}

DialogAnswerer::~DialogAnswerer()
{
    verify();
    Win::SetModalAnswerer(std::move(m_previous));
}

// The caller chains its checks onto the returned reference. A deque keeps it valid while further
// expectations are added at the end.
DialogAnswerer::Expectation& DialogAnswerer::push(Win::ModalKind kind)
{
    m_expected.emplace_back();
    m_expected.back().kind = kind;
    return m_expected.back();
}

DialogAnswerer::Expectation& DialogAnswerer::messageBox(VbMsgBoxResult button)
{
    Expectation& e = push(Win::ModalKind::MessageBox);
    e.button = button;
    return e;
}

DialogAnswerer::Expectation& DialogAnswerer::messageBoxDefault()
{
    Expectation& e = push(Win::ModalKind::MessageBox);
    e.useDefault = true;
    return e;
}

DialogAnswerer::Expectation& DialogAnswerer::openFile(const QString& path)
{
    Expectation& e = push(Win::ModalKind::OpenFile);
    e.path = path;
    return e;
}

DialogAnswerer::Expectation& DialogAnswerer::saveFile(const QString& path)
{
    Expectation& e = push(Win::ModalKind::SaveFile);
    e.path = path;
    return e;
}

// Sets only the result; the dialog's own buttons are not clicked.
DialogAnswerer::Expectation& DialogAnswerer::acceptDialog()
{
    return dialog([](QDialog&) { return int(QDialog::Accepted); });
}

DialogAnswerer::Expectation& DialogAnswerer::rejectDialog()
{
    return dialog([](QDialog&) { return int(QDialog::Rejected); });
}

QStringList DialogAnswerer::messageTexts() const
{
    QStringList texts;
    for (const Asked& a : m_asked)
        if (a.kind == Win::ModalKind::MessageBox)
            texts << a.text;
    return texts;
}

void DialogAnswerer::verify()
{
    for (const Expectation& e : m_expected) {
        QString what = kindName(e.kind);
        if (e.title)
            what += QStringLiteral(" titled \"") + *e.title + QLatin1Char('"');
        if (e.textPart)
            what += QStringLiteral(" containing \"") + *e.textPart + QLatin1Char('"');
        // QDialog is the class recorded when any dialog will do, so naming it would tell the
        // reader nothing.
        if (!e.dialogClass.isEmpty() && e.dialogClass != QLatin1String("QDialog"))
            what += QStringLiteral(" of class ") + e.dialogClass;
        ADD_FAILURE() << "Expected " << what.toStdString() << ", which was never shown";
    }
    // Emptied so that the destructor does not report the same boxes again after an explicit call.
    m_expected.clear();
}

// Gives the first check that fails, as text for the failure message; an empty string means the box
// fits. Checks that were not set are passed over.
QString DialogAnswerer::mismatch(const Expectation& e, const Win::ModalRequest& request) const
{
    if (e.kind != request.kind)
        return QStringLiteral("expected a ") + kindName(e.kind);
    if (e.title && *e.title != request.title)
        return QStringLiteral("expected the title \"") + *e.title + QLatin1Char('"');
    if (e.textPart && !request.text.contains(*e.textPart))
        return QStringLiteral("expected a prompt containing \"") + *e.textPart + QLatin1Char('"');
    if (e.buttonSet && (request.style & 0xF) != *e.buttonSet)
        return QStringLiteral("expected the button set %1").arg(*e.buttonSet);
    // Uses inherits, so a subclass of the expected form is accepted too.
    if (request.kind == Win::ModalKind::Dialog && request.dialog
        && !request.dialog->inherits(e.dialogClass.toLatin1().constData()))
        return QStringLiteral("expected a dialog of class ") + e.dialogClass;
    return {};
}

Win::ModalAnswer DialogAnswerer::answer(const Win::ModalRequest& request)
{
    Asked asked;
    asked.kind = request.kind;
    asked.title = request.title;
    asked.text = request.text;
    asked.style = request.style;
    asked.buttons = request.buttons;
    asked.defaultButton = request.defaultButton;
    if (request.dialog)
        asked.dialogClass = QString::fromLatin1(request.dialog->metaObject()->className());
    if (request.file)
        asked.file = *request.file;

    // Recorded before it is answered: a dialog's handler may raise further boxes.
    const qsizetype index = m_asked.size();
    m_asked << asked;

    Win::ModalAnswer result;
    QString problem;
    if (m_expected.empty())
        problem = QStringLiteral("nothing more was expected");
    else
        problem = mismatch(m_expected.front(), request);

    if (problem.isEmpty()) {
        // Taken off the queue before any action or handler runs, so a box raised from inside them
        // meets the next expectation.
        Expectation e = std::move(m_expected.front());
        m_expected.pop_front();
        if (e.whileAskedAction)
            e.whileAskedAction();
        switch (request.kind) {
        case Win::ModalKind::MessageBox:
            result.result = e.useDefault ? request.defaultButton : e.button;
            if (!request.buttons.contains(VbMsgBoxResult(result.result))) {
                // The box was the one expected; the script's answer is the fault.
                ADD_FAILURE() << "The scripted answer " << Win::ButtonName(result.result).toStdString()
                              << " is not a button of " << Win::DescribeModal(request).toStdString();
                result.result = request.defaultButton;
            }
            break;
        case Win::ModalKind::OpenFile:
        case Win::ModalKind::SaveFile:
            result.path = e.path;
            break;
        case Win::ModalKind::Dialog: {
            QDialog& dialog = *request.dialog;
            // The handler runs in place of the user, and its result, if it gives one, wins over
            // the state of the dialog.
            std::optional<int> code = e.handler(dialog);
            // A handler that closed the dialog itself leaves its result; one that did not, and
            // gave no result, leaves it rejected.
            result.result = code ? *code : (dialog.isVisible() ? int(QDialog::Rejected) : dialog.result());
            break;
        }
        }
    } else {
        // The expectation at the front stays queued, so one stray box does not shift the answers
        // of those that follow.
        m_asked[index].expected = false;
        result = Win::DefaultAnswer(request);
        if (m_mode == Strict)
            ADD_FAILURE() << "Unexpected " << Win::DescribeModal(request).toStdString() << ": "
                          << problem.toStdString();
    }

    // Filled in last, so a box raised by a handler is listed after its dialog but gets its answer
    // first.
    m_asked[index].answer = result.result;
    m_asked[index].path = result.path;
    m_asked[index].description = Win::DescribeModal(request, &result);
    return result;
}

void PressCloseBox(QWidget& window)
{
    // The platform window exists only once the widget has been shown, hence the check.
    QWindow* handle = window.window()->windowHandle();
    ASSERT_NE(handle, nullptr) << "the window is not shown";
    QCloseEvent close;
    // sendEvent delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(handle, &close);
}

void InstallUnexpectedModalGuard()
{
    // The answerer this replaces is not kept, as the guard is meant to stay for the whole process.
    // ADD_FAILURE marks the test failed but lets it run on with the default answer.
    Win::SetModalAnswerer([](const Win::ModalRequest& request) {
        const Win::ModalAnswer answer = Win::DefaultAnswer(request);
        ADD_FAILURE() << "Unexpected " << Win::DescribeModal(request, &answer).toStdString()
                      << " (no DialogAnswerer expected it)";
        return answer;
    });
}
