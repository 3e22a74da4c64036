/*
 * Runs message boxes, dialogs and file dialogs either as real modal windows or by asking an
 * installed function for the answer. Each entry point copies that function first: when it is empty
 * a Qt dialog is executed, otherwise a ModalRequest is filled, passed to it, and its ModalAnswer
 * turned into the same kind of result. Dialogs run by RunModal and the real message boxes are also
 * entered in a shared list, from which a stop closes them. The answerer, that list and the stop
 * flags are process-wide state.
 */
#include "platform/win/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

namespace {

Win::ModalAnswerer& installedAnswerer()
{
    static Win::ModalAnswerer answerer;
    return answerer;
}

// The answerer is copied before the call so that it may replace itself while it runs.
Win::ModalAnswerer currentAnswerer() { return installedAnswerer(); }

QMessageBox::StandardButton standardButton(VbMsgBoxResult button)
{
    switch (button) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// Gives 0 for a button outside the set, NoButton included; MsgBox reads 0 as a box that ended
// without a button.
int32_t resultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return vbOK;
    case QMessageBox::Cancel: return vbCancel;
    case QMessageBox::Abort: return vbAbort;
    case QMessageBox::Retry: return vbRetry;
    case QMessageBox::Ignore: return vbIgnore;
    case QMessageBox::Yes: return vbYes;
    case QMessageBox::No: return vbNo;
    default: return 0;
    }
}

QString quoted(const QString& text)
{
    QString flat = text;
    // The pair is replaced before the single line feed, so that "a\r\nb" becomes a\nb with one
    // visible \n and no carriage return left behind.
    flat.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + flat + QLatin1Char('"');
}

QList<QDialog*>& runningModals()
{
    static QList<QDialog*> running;
    return running;
}

// A dialog counted as running for the life of the object.
class Running
{
public:
    explicit Running(QDialog* dialog) : m_dialog(dialog) { runningModals().append(dialog); }
    // Only the pointer's value is compared, so this also works when the dialog has been deleted in
    // the meantime.
    ~Running() { runningModals().removeOne(m_dialog); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    QDialog* m_dialog;
};

QWidget* activeParent()
{
    // A box opened from within a modal dialog must belong to that dialog, or it could be blocked
    // by it or end up behind it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

}  // namespace

namespace Win {

// The style is three separate bit fields: buttons in 0xF, icon in 0x70, default button in 0x300.
// For example 292 is 4 + 32 + 256: Yes and No, the question icon, and index 1, so No is the
// default. Bits outside these fields are ignored.
MsgBoxLayout DecodeMsgBoxStyle(int32_t style)
{
    MsgBoxLayout layout;
    switch (style & 0xF) {
    case vbOKCancel:
        layout.buttons = {vbOK, vbCancel};
        layout.escapeButton = vbCancel;
        break;
    case vbAbortRetryIgnore:
        // With no Cancel among the buttons, escapeButton keeps its 0, as it does for Yes/No.
        layout.buttons = {vbAbort, vbRetry, vbIgnore};
        break;
    case vbYesNoCancel:
        layout.buttons = {vbYes, vbNo, vbCancel};
        layout.escapeButton = vbCancel;
        break;
    case vbYesNo:
        layout.buttons = {vbYes, vbNo};
        break;
    case vbRetryCancel:
        layout.buttons = {vbRetry, vbCancel};
        layout.escapeButton = vbCancel;
        break;
    default:  // vbOKOnly and the values no button set has
        layout.buttons = {vbOK};
        layout.escapeButton = vbOK;
        break;
    }
    switch (style & 0x70) {
    case vbCritical: layout.icon = MsgBoxLayout::Icon::Critical; break;
    case vbQuestion: layout.icon = MsgBoxLayout::Icon::Question; break;
    case vbExclamation: layout.icon = MsgBoxLayout::Icon::Exclamation; break;
    case vbInformation: layout.icon = MsgBoxLayout::Icon::Information; break;
    default: break;
    }
    // A default button past the last button falls back to the first, as the platform does.
    const int index = (style & 0x300) >> 8;
    // vbYesNo with vbDefaultButton3 gives index 2, past its two buttons, so Yes becomes the
    // default.
    layout.defaultButton = layout.buttons.value(index, layout.buttons.first());
    return layout;
}

QMessageBox* BuildMessageBox(const QString& prompt, int32_t style, const QString& title,
                             QWidget* parent)
{
    const MsgBoxLayout layout = DecodeMsgBoxStyle(style);
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
    box->setText(prompt);
    // Without this Qt guesses the format, and a prompt that looks like markup would be rendered
    // instead of shown as written.
    box->setTextFormat(Qt::PlainText);
    switch (layout.icon) {
    case MsgBoxLayout::Icon::Critical: box->setIcon(QMessageBox::Critical); break;
    case MsgBoxLayout::Icon::Question: box->setIcon(QMessageBox::Question); break;
    case MsgBoxLayout::Icon::Exclamation: box->setIcon(QMessageBox::Warning); break;
    case MsgBoxLayout::Icon::Information: box->setIcon(QMessageBox::Information); break;
    case MsgBoxLayout::Icon::None: break;
    }
    // The buttons go on first, because the default and escape buttons set below are looked up
    // among those the box already has.
    for (VbMsgBoxResult button : layout.buttons)
        box->addButton(standardButton(button));
    box->setDefaultButton(standardButton(layout.defaultButton));
    if (layout.escapeButton != 0)
        box->setEscapeButton(standardButton(VbMsgBoxResult(layout.escapeButton)));
    return box;
}

// Returns a copy, so a caller can close dialogs while walking the list, though a pointer in it may
// then be stale.
QList<QDialog*> RunningModals() { return runningModals(); }

namespace {
bool gDialogsCancelledForStop = false;
}

void CancelDialogsForStop()
{
    // Set before anything is closed, so that code resuming when its dialog ends already sees the
    // stop.
    gDialogsCancelledForStop = true;
    // Works on a copy, since closing a dialog can change the shared list, and guards each entry,
    // since closing one dialog may delete another. Prepending turns outermost first into innermost
    // first.
    QList<QPointer<QDialog>> running;
    for (QDialog* dialog : runningModals())
        running.prepend(dialog);
    for (const QPointer<QDialog>& dialog : running)
        if (dialog)
            dialog->close();
    // Then those shown modally some other way (a file dialog).
    QWidget* last = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        // The same window still active after close() has refused to close; asking again would loop
        // forever.
        if (modal == last)
            break;
        last = modal;
        modal->close();
    }
}

bool DialogsCancelledForStop() { return gDialogsCancelledForStop; }

namespace {
volatile std::sig_atomic_t gStopSignalled = 0;
}

volatile std::sig_atomic_t& StopSignalFlag() { return gStopSignalled; }

bool StopSignalled() { return gStopSignalled != 0; }

void ForgetStop()
{
    gDialogsCancelledForStop = false;
    gStopSignalled = 0;
}

int RunModal(QDialog& dialog)
{
    // Registered before the two ways part, so the dialog counts as running under exec() as well as
    // under an answerer.
    const Running running(&dialog);
    const ModalAnswerer answerer = currentAnswerer();
    if (!answerer)
        return dialog.exec();

    // As exec() does: a dialog that deletes itself on close is deleted only once we are done.
    const bool deleteOnClose = dialog.testAttribute(Qt::WA_DeleteOnClose);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);

    bool finished = false;
    int finishedResult = QDialog::Rejected;
    // Catches a dialog the answerer ends itself through accept(), reject() or done(), and also the
    // done() call below, so both report their result the same way.
    const auto connection = QObject::connect(&dialog, &QDialog::finished, [&](int result) {
        finished = true;
        finishedResult = result;
    });

    ModalRequest request;
    request.kind = ModalKind::Dialog;
    request.title = dialog.windowTitle();
    request.dialog = &dialog;
    // Taken before show(), which may move the activation to the dialog; the guarded pointer
    // becomes null if that window is deleted meanwhile.
    const QPointer<QWidget> activeBefore = QApplication::activeWindow();
    dialog.show();
    const ModalAnswer answer = answerer(request);
    // The answer's result counts only when the dialog is still open; a dialog already finished
    // keeps the result it ended with.
    if (!finished)
        dialog.done(answer.result);
    // The handler writes to local variables, so it must not outlive this call as the dialog may.
    QObject::disconnect(connection);
    // Matters for a dialog whose done() kept it open, which would otherwise stay on the screen.
    dialog.hide();
    // The window that had the keyboard before the dialog gets it back, as the window system gives
    // it back when a modal dialog ends.
    if (activeBefore && activeBefore != &dialog && activeBefore->isVisible() && !QApplication::activeWindow())
        activeBefore->activateWindow();

    // A dialog that refused to end as answered (its done() kept it open) is closed unaccepted.
    const int result = finished ? finishedResult : int(QDialog::Rejected);
    // The result has been read by now, and the caller must not touch a dialog with this attribute
    // after the call.
    if (deleteOnClose)
        delete &dialog;
    return result;
}

// Builds the single string Qt parses: the description "Archives (*.zip)" with the patterns "*.zip;
// *.jar" becomes "Archives (*.zip *.jar)".
QString QtNameFilter(const FileFilter& filter)
{
    QStringList patterns;
    for (const QString& pattern : filter.patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        // Qt would match *.* only against names that contain a dot, so it is widened to every
        // name.
        patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    // The description usually names the patterns already; the dialog reads them from the last
    // parentheses, so those are replaced by the patterns that really apply.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QString description = filter.description;
    description.remove(trailingPatterns);
    // A description that was nothing but parentheses, such as "(*.txt)", leaves no label, so the
    // patterns serve as one: "*.txt (*.txt)".
    if (description.isEmpty())
        description = filter.patterns;
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString GetFileName(const FileDialogRequest& request)
{
    const QString folder = request.folder.isEmpty() ? QDir::currentPath() : request.folder;
    const ModalAnswerer answerer = currentAnswerer();
    if (answerer) {
        ModalRequest modal;
        modal.kind = request.save ? ModalKind::SaveFile : ModalKind::OpenFile;
        modal.title = request.title;
        modal.file = &request;
        // The answerer sees the whole request, but its path is only made absolute and given the
        // extension; filters and flags are not applied to it.
        const ModalAnswer answer = answerer(modal);
        if (answer.path.isEmpty())
            return {};
        // An absolute answer ignores the folder. With folder /data, answer ../a and extension zip,
        // the result is /a.zip.
        QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(answer.path));
        if (!request.defaultExtension.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += QLatin1Char('.') + request.defaultExtension;
        return path;
    }

    QFileDialog dialog(request.owner ? request.owner : activeParent(), request.title, folder);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile also accepts a name that does not exist yet, which saving needs and opening allows
    // unless OFN_FILEMUSTEXIST is set.
    dialog.setFileMode(!request.save && (request.flags & OFN_FILEMUSTEXIST)
                           ? QFileDialog::ExistingFile
                           : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is turned off unless the caller wants
    // it.
    if (!(request.flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList nameFilters;
    for (const FileFilter& filter : request.filters)
        nameFilters << QtNameFilter(filter);
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        // The index counts from 1, so 2 picks nameFilters[1]; an index outside the list picks the
        // first filter.
        dialog.selectNameFilter(nameFilters.value(request.filterIndex - 1, nameFilters.first()));
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    dialog.setDefaultSuffix(request.defaultExtension);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString ModalKindName(ModalKind kind)
{
    switch (kind) {
    case ModalKind::MessageBox: return QStringLiteral("message box");
    case ModalKind::Dialog: return QStringLiteral("dialog");
    case ModalKind::OpenFile: return QStringLiteral("open file dialog");
    case ModalKind::SaveFile: return QStringLiteral("save file dialog");
    }
    return {};
}

ModalAnswerer SetModalAnswerer(ModalAnswerer answerer)
{
    ModalAnswerer previous = std::move(installedAnswerer());
    // Assigned straight after the move, which leaves the old function in an unspecified state.
    installedAnswerer() = std::move(answerer);
    return previous;
}

bool HasModalAnswerer() { return bool(installedAnswerer()); }

ScopedModalAnswerer::ScopedModalAnswerer(ModalAnswerer answerer)
    : m_previous(SetModalAnswerer(std::move(answerer)))
{
}

// Nested scopes must end in the reverse order of their creation, since each puts back the answerer
// that its own constructor replaced.
ScopedModalAnswerer::~ScopedModalAnswerer() { SetModalAnswerer(std::move(m_previous)); }

// For a file dialog the path stays empty, and that is what cancels it; GetFileName does not read
// the result.
ModalAnswer DefaultAnswer(const ModalRequest& request)
{
    ModalAnswer answer;
    if (request.kind == ModalKind::MessageBox)
        answer.result = request.defaultButton;
    else
        answer.result = QDialog::Rejected;
    return answer;
}

QString ButtonName(int32_t button)
{
    switch (button) {
    case vbOK: return QStringLiteral("OK");
    case vbCancel: return QStringLiteral("Cancel");
    case vbAbort: return QStringLiteral("Abort");
    case vbRetry: return QStringLiteral("Retry");
    case vbIgnore: return QStringLiteral("Ignore");
    case vbYes: return QStringLiteral("Yes");
    case vbNo: return QStringLiteral("No");
    default: return QString::number(button);
    }
}

// A Yes/No box gives: message box "Confirm": "Delete the rule?" [Yes/No, default No] -> No.
// Without an answer the text stops before the arrow, so a question can be logged while it is still
// open.
QString DescribeModal(const ModalRequest& request, const ModalAnswer* answer)
{
    QString text = ModalKindName(request.kind) + QLatin1Char(' ') + quoted(request.title);
    switch (request.kind) {
    case ModalKind::MessageBox: {
        QStringList names;
        for (VbMsgBoxResult button : request.buttons)
            names << ButtonName(button);
        text += QStringLiteral(": ") + quoted(request.text) + QStringLiteral(" [")
                + names.join(QLatin1Char('/')) + QStringLiteral(", default ")
                + ButtonName(request.defaultButton) + QLatin1Char(']');
        if (answer)
            text += QStringLiteral(" -> ") + ButtonName(answer->result);
        break;
    }
    case ModalKind::Dialog:
        if (request.dialog)
            text += QStringLiteral(" (") + QString::fromLatin1(request.dialog->metaObject()->className())
                    + QLatin1Char(')');
        if (answer)
            text += QStringLiteral(" -> ") + QString::number(answer->result);
        break;
    case ModalKind::OpenFile:
    case ModalKind::SaveFile:
        if (request.file)
            text += QStringLiteral(" in ") + quoted(request.file->folder) + QStringLiteral(" with ")
                    + quoted(request.file->fileName);
        if (answer)
            text += QStringLiteral(" -> ")
                    + (answer->path.isEmpty() ? QStringLiteral("cancelled") : quoted(answer->path));
        break;
    }
    return text;
}

ModalAnswerer DefaultButtonAnswerer(std::function<void(const ModalRequest&, const ModalAnswer&)> report)
{
    // The returned function owns report and calls it before handing the answer back, so the log
    // entry comes before whatever the program does next.
    return [report = std::move(report)](const ModalRequest& request) {
        const ModalAnswer answer = DefaultAnswer(request);
        if (report)
            report(request, answer);
        return answer;
    };
}

}  // namespace Win

VbMsgBoxResult MsgBox(const QString& prompt, int32_t style, const QString& title)
{
    const Win::MsgBoxLayout layout = Win::DecodeMsgBoxStyle(style);
    const Win::ModalAnswerer answerer = currentAnswerer();
    if (answerer) {
        Win::ModalRequest request;
        request.kind = Win::ModalKind::MessageBox;
        request.title = title;
        request.text = prompt;
        request.style = style;
        request.buttons = layout.buttons;
        request.defaultButton = layout.defaultButton;
        return VbMsgBoxResult(answerer(request).result);
    }

    // The event loop inside exec() can destroy the parent and the box with it; the guarded pointer
    // then becomes null, and the box is neither read nor deleted again.
    QPointer<QMessageBox> box = Win::BuildMessageBox(prompt, style, title, activeParent());
    {
        // The inner block takes the box off the running list before it is deleted below.
        const Running running(box);
        box->exec();
    }
    int32_t result = 0;
    if (box) {
        result = resultOf(box->standardButton(box->clickedButton()));
        delete box;
    }
    // Reached when no known button was clicked or the box was destroyed: a vbOKCancel box then
    // gives vbCancel, while vbYesNo, which has no escape button, gives its default.
    if (result == 0)
        result = layout.escapeButton != 0 ? layout.escapeButton : layout.defaultButton;
    return VbMsgBoxResult(result);
}
