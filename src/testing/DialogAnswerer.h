#pragma once
#include "platform/win/Modal.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <type_traits>

// Answers the message boxes, dialogs and file dialogs that a test expects, in the order it
// expects them, records everything that was asked, and fails the test on any box it did not
// expect (answering that one with its default, so the code under test goes on).
//
//   DialogAnswerer boxes;
//   boxes.messageBox(vbYes).titled("Confirm").containing("delete");
//   boxes.saveFile("rules.zip");                       // relative to the dialog's folder
//   boxes.dialog<dlgInputText>([](dlgInputText& d) {
//       d.findChild<QLineEdit*>("txtInput")->setText("x");
//       return QDialog::Accepted;                       // or click a button and return nothing
//   });
//   ... run the code ...
//   EXPECT_EQ(boxes.asked().size(), 3);
//
// The destructor fails the test for expected boxes that never came. A lenient answerer records
// and answers every unexpected box with its default instead of failing.
class DialogAnswerer
{
public:
    enum Mode { Strict, Lenient };

    // One box as it was asked, with the answer it got.
    struct Asked
    {
        Win::ModalKind kind = Win::ModalKind::MessageBox;
        QString title;
        QString text;
        int32_t style = 0;
        QList<VbMsgBoxResult> buttons;
        VbMsgBoxResult defaultButton = vbOK;
        QString dialogClass;  // dialogs: the form's class name
        Win::FileDialogRequest file;  // file dialogs: the request as made
        int32_t answer = 0;  // the button or the dialog's result
        QString path;        // file dialogs: the path answered, empty when cancelled
        bool expected = true;
        QString description;  // one line, see Win::DescribeModal
    };

    // One expected box. The checks are optional and may be chained.
    class Expectation
    {
    public:
        Expectation& titled(const QString& title);       // exactly this title
        Expectation& containing(const QString& text);    // a prompt that holds this text
        Expectation& withButtons(int32_t buttonSet);     // vbOKOnly .. vbRetryCancel
        // Runs while the box is asked, before it is answered (a dialog's before its handler).
        Expectation& whileAsked(std::function<void()> action);

    private:
        friend class DialogAnswerer;
        Win::ModalKind kind = Win::ModalKind::MessageBox;
        std::optional<QString> title;
        std::optional<QString> textPart;
        std::optional<int32_t> buttonSet;
        bool useDefault = false;
        int32_t button = 0;
        QString path;
        QString dialogClass;
        std::function<std::optional<int>(QDialog&)> handler;
        std::function<void()> whileAskedAction;
    };

    explicit DialogAnswerer(Mode mode = Strict);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // The next message box gets this button (it must be one of the box's buttons).
    Expectation& messageBox(VbMsgBoxResult button);
    // The next message box gets its default button.
    Expectation& messageBoxDefault();
    // The next open or save dialog returns this path; empty text cancels.
    Expectation& openFile(const QString& path);
    Expectation& saveFile(const QString& path);
    // The next dialog is handed to the handler, which may fill and click it. The handler returns
    // the dialog's result (int), or nothing (void) when it closed the dialog itself; a dialog
    // still open afterwards is then rejected.
    template <class Handler>
    Expectation& dialog(Handler handler)
    {
        return dialog<QDialog>(std::move(handler));
    }
    // The same, for a dialog of the given form class (the test fails for any other).
    template <class Form, class Handler>
    Expectation& dialog(Handler handler)
    {
        Expectation& e = push(Win::ModalKind::Dialog);
        e.dialogClass = QString::fromLatin1(Form::staticMetaObject.className());
        e.handler = [handler = std::move(handler)](QDialog& d) -> std::optional<int> {
            Form& form = static_cast<Form&>(d);
            if constexpr (std::is_void_v<std::invoke_result_t<Handler, Form&>>) {
                handler(form);
                return std::nullopt;
            } else {
                return int(handler(form));
            }
        };
        return e;
    }
    Expectation& acceptDialog();
    Expectation& rejectDialog();

    const QList<Asked>& asked() const { return m_asked; }
    // The prompts of the message boxes asked, in order.
    QStringList messageTexts() const;
    // Expected boxes not yet shown.
    int pending() const { return int(m_expected.size()); }
    // Fails the test for every expected box not yet shown and forgets them.
    void verify();

private:
    Expectation& push(Win::ModalKind kind);
    Win::ModalAnswer answer(const Win::ModalRequest& request);
    QString mismatch(const Expectation& e, const Win::ModalRequest& request) const;

    Mode m_mode;
    std::deque<Expectation> m_expected;
    QList<Asked> m_asked;
    Win::ModalAnswerer m_previous;
};

// Closes a shown window as a click on its frame's close box does: the window system's close
// request, sent to the window's platform window.
void PressCloseBox(QWidget& window);

// Installs, for the whole test process, an answerer that fails the running test on any message
// box or dialog nobody expected and answers it with its default, so no test waits for a user.
// test_main calls it; a DialogAnswerer takes over while it lives.
void InstallUnexpectedModalGuard();
