#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <csignal>
#include <cstdint>
#include <functional>

class QDialog;
class QMessageBox;
class QWidget;

// Message boxes, modal dialogs and the common file dialogs. Every one of them goes through the
// modal answerer when one is installed: the answerer is called in place of showing anything and
// gives the answer. Tests install a scripted answerer; the headless mail client installs one that
// takes every box's default button.

// The buttons a message box returns.
enum VbMsgBoxResult : int32_t {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

// The style of a message box: one button set, one icon and one default button, added together.
enum VbMsgBoxStyle : int32_t {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
    vbApplicationModal = 0,
    vbSystemModal = 4096,
    vbMsgBoxSetForeground = 65536,
};

// Shows a message box and returns the button pressed. An empty title shows the application's name.
VbMsgBoxResult MsgBox(const QString& prompt, int32_t style = vbOKOnly, const QString& title = {});

namespace Win {

// What a message-box style asks for, decoded.
struct MsgBoxLayout
{
    QList<VbMsgBoxResult> buttons;  // in the order they stand on the box
    VbMsgBoxResult defaultButton = vbOK;
    // The answer when the box is closed without a button (Escape, the close box); 0 when the box
    // can only be left through a button.
    int32_t escapeButton = 0;
    enum class Icon { None, Critical, Question, Exclamation, Information } icon = Icon::None;
};
MsgBoxLayout DecodeMsgBoxStyle(int32_t style);

// The message box MsgBox shows, built but not shown (the parent may be null).
QMessageBox* BuildMessageBox(const QString& prompt, int32_t style, const QString& title,
                             QWidget* parent);

// Runs a dialog modally and returns exec()'s result (QDialog::Accepted, Rejected or the code
// given to done()). Every form's modal function shows its form through this.
int RunModal(QDialog& dialog);

// Cancels the open dialogs, the innermost first, as the client's stop does (Ctrl-C, SIGTERM, the
// end of its run); a dialog that refuses to close is left to its owner's shut-down.
void CancelDialogsForStop();
// True once the client's stop has cancelled its dialogs: a window whose nested dialog ended so
// must not come back.
bool DialogsCancelledForStop();
// The flag the client's signal handler sets when a stop signal arrives, before the event loop
// hears of it: work that blocks the event loop (a network transfer) reads StopSignalled() to end
// at once. Setting it is all a signal handler may do here.
volatile std::sig_atomic_t& StopSignalFlag();
bool StopSignalled();
// Forgets the stop, for a test process that runs the client more than once.
void ForgetStop();

// The dialogs RunModal and MsgBox are running now, the outermost first (one handed to an answerer
// counts while the answerer runs), so that their owner can cancel those it opened.
QList<QDialog*> RunningModals();

// Flags of the common file dialogs (the values of the platform's dialog record).
enum FileDialogFlag : int32_t {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_NOCHANGEDIR = 0x8,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
};

struct FileFilter
{
    QString description;  // "Zip files (*.zip)"
    QString patterns;     // "*.zip", several separated by ";"
};

struct FileDialogRequest
{
    bool save = false;  // false: the open dialog
    QWidget* owner = nullptr;
    QString title;
    QString folder;    // the folder shown first; empty: the current folder
    QString fileName;  // the name filled in
    QList<FileFilter> filters;
    int filterIndex = 1;  // 1-based
    QString defaultExtension;  // appended to a chosen name that has none
    int32_t flags = 0;         // FileDialogFlag values
};

// Shows the open or save dialog; returns the chosen file's absolute path, empty when cancelled.
QString GetFileName(const FileDialogRequest& request);

// The filter as the file dialog lists it: "Zip files (*.zip)", with the patterns the filter really
// uses in the parentheses ("*.*" stands for every file).
QString QtNameFilter(const FileFilter& filter);

// ---- The answerer ----

enum class ModalKind { MessageBox, Dialog, OpenFile, SaveFile };
QString ModalKindName(ModalKind kind);

// What the program asks. Fields that do not belong to the kind stay empty.
struct ModalRequest
{
    ModalKind kind = ModalKind::MessageBox;
    QString title;
    QString text;  // a message box's prompt

    // Message boxes.
    int32_t style = 0;
    QList<VbMsgBoxResult> buttons;
    VbMsgBoxResult defaultButton = vbOK;

    // Dialogs: the dialog, shown (non-blocking) while the answerer runs. The answerer may fill its
    // controls, click its buttons or call accept(), reject() or done() on it.
    QDialog* dialog = nullptr;

    // File dialogs.
    const FileDialogRequest* file = nullptr;
};

struct ModalAnswer
{
    // A message box's button; a dialog's result when the answerer did not close the dialog itself
    // (the dialog is then closed with done(result)).
    int32_t result = 0;
    // A file dialog's chosen path; empty cancels. A relative path is taken from the dialog's folder.
    QString path;
};

using ModalAnswerer = std::function<ModalAnswer(const ModalRequest&)>;

// Installs an answerer (an empty one shows the real windows again) and returns the one it
// replaces. Used on the user-interface thread only.
ModalAnswerer SetModalAnswerer(ModalAnswerer answerer);
bool HasModalAnswerer();

// Installs an answerer for the life of the object and puts the previous one back.
class ScopedModalAnswerer
{
public:
    explicit ScopedModalAnswerer(ModalAnswerer answerer);
    ~ScopedModalAnswerer();
    ScopedModalAnswerer(const ScopedModalAnswerer&) = delete;
    ScopedModalAnswerer& operator=(const ScopedModalAnswerer&) = delete;

private:
    ModalAnswerer m_previous;
};

// The answer nobody gives: the box's default button, a dialog rejected (as if closed), a file
// dialog cancelled.
ModalAnswer DefaultAnswer(const ModalRequest& request);

// One line that tells what was asked and what was answered, for logs and test failures:
// "message box \"Confirm\": \"Delete the rule?\" [Yes/No] -> No".
QString DescribeModal(const ModalRequest& request, const ModalAnswer* answer = nullptr);
QString ButtonName(int32_t button);

// An answerer for running without a user: every box gets its default answer; report (when given)
// hears each question with its answer, for the caller's log.
ModalAnswerer DefaultButtonAnswerer(
    std::function<void(const ModalRequest&, const ModalAnswer&)> report = {});

}  // namespace Win
