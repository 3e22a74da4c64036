/*
 * Tests the modal-window layer: how MsgBox styles are decoded, the boxes built from them, and the
 * ways a box, dialog or file dialog gets its answer without a user. Most tests put an answerer in
 * scope, open windows through MsgBox, Win::RunModal or Win::GetFileName, and check both the
 * returned value and what was recorded. Two tests use a null answerer and so run the real window,
 * which blocks; whatever ends it must be queued on a timer beforehand. Tests of failures run their
 * code inside failuresOf, which collects the failures as text.
 */
#include "platform/win/Modal.h"

#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

using Icon = Win::MsgBoxLayout::Icon;

// A small form with a text box and OK/Cancel, as the program's input dialogs have.
class dlgSample : public QDialog
{
    Q_OBJECT
public:
    // The dialog owns both widgets as their parent; the public pointers let a test's handler type
    // and click without a search by name. A click on the button with an empty text box opens a
    // MsgBox from within the dialog's own run, which gives the tests a nested box.
    dlgSample()
    {
        setWindowTitle("Sample");
        auto* layout = new QVBoxLayout(this);
        txtValue = new QLineEdit(this);
        txtValue->setObjectName("txtValue");
        cmdOK = new QPushButton("OK", this);
        cmdOK->setObjectName("cmdOK");
        layout->addWidget(txtValue);
        layout->addWidget(cmdOK);
        connect(cmdOK, &QPushButton::clicked, this, [this] {
            // Refuses an empty value, as the input dialogs do.
            if (txtValue->text().isEmpty())
                MsgBox("Enter a value", vbExclamation, "Invalid");
            else
                accept();
        });
    }
    QLineEdit* txtValue;
    QPushButton* cmdOK;
};

// Another form, to check that a dialog of the wrong class is caught.
class dlgOther : public QDialog
{
    Q_OBJECT
};

// Presses a key in the active modal window once it is up.
void pressInModalSoon(Qt::Key key)
{
    // A zero timer fires only once an event loop runs, so the key arrives inside the loop of the
    // box that the caller opens next. The key is captured by value because this function has
    // returned by then.
    QTimer::singleShot(0, [key] {
        QWidget* modal = QApplication::activeModalWidget();
        // ASSERT_NE leaves just the lambda: without a modal window the failure is recorded and the
        // key press skipped, while the test itself goes on.
        ASSERT_NE(modal, nullptr);
        UserInput::PressKey(modal, key);
    });
}

// Each row holds a style and the layout it must decode to. A style is a sum of flags, so vbYesNo +
// vbExclamation + vbDefaultButton2 must give the buttons Yes and No, the exclamation icon, and No,
// the second button, as the default.
TEST(MsgBoxStyle, DecodesButtonSetsIconsAndDefaultButtons)
{
    struct Case
    {
        int32_t style;
        QList<VbMsgBoxResult> buttons;
        VbMsgBoxResult defaultButton;
        // An integer rather than a button value, since 0 stands for no escape button: Yes/No and
        // Abort/Retry/Ignore expect 0, whereas a lone OK is its own escape button.
        int32_t escape;
        Icon icon;
    };
    const Case cases[] = {
        {vbOKOnly, {vbOK}, vbOK, vbOK, Icon::None},
        {vbOKCancel + vbQuestion, {vbOK, vbCancel}, vbOK, vbCancel, Icon::Question},
        {vbYesNo + vbExclamation + vbDefaultButton2, {vbYes, vbNo}, vbNo, 0, Icon::Exclamation},
        {vbYesNoCancel + vbCritical + vbDefaultButton3, {vbYes, vbNo, vbCancel}, vbCancel, vbCancel,
         Icon::Critical},
        {vbAbortRetryIgnore + vbDefaultButton2, {vbAbort, vbRetry, vbIgnore}, vbRetry, 0, Icon::None},
        {vbRetryCancel + vbInformation, {vbRetry, vbCancel}, vbRetry, vbCancel, Icon::Information},
        // A default button past the last one falls back to the first.
        {vbYesNo + vbDefaultButton3, {vbYes, vbNo}, vbYes, 0, Icon::None},
        // Modality and foreground flags change nothing on the box's face.
        {vbInformation + vbSystemModal + vbMsgBoxSetForeground, {vbOK}, vbOK, vbOK, Icon::Information},
    };
    for (const Case& c : cases) {
        // Puts the style number into the message of a failing check; the rows share these lines
        // and could not be told apart otherwise.
        SCOPED_TRACE(c.style);
        const Win::MsgBoxLayout layout = Win::DecodeMsgBoxStyle(c.style);
        EXPECT_EQ(layout.buttons, c.buttons);
        EXPECT_EQ(layout.defaultButton, c.defaultButton);
        EXPECT_EQ(layout.escapeButton, c.escape);
        EXPECT_EQ(layout.icon, c.icon);
    }
}

TEST(MsgBoxStyle, BuildsTheMessageBoxItShows)
{
    // The test owns the box through the unique_ptr. The second of Yes, No and Cancel must become
    // the default and Cancel the escape button, each compared as the very button object in the
    // box.
    std::unique_ptr<QMessageBox> box(Win::BuildMessageBox(
        "Delete the rule \"Newsletters\"?", vbYesNoCancel + vbQuestion + vbDefaultButton2, "Confirm",
        nullptr));
    EXPECT_EQ(box->windowTitle(), "Confirm");
    EXPECT_EQ(box->text(), "Delete the rule \"Newsletters\"?");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));

    // show() returns at once, where exec() would wait here for an answer.
    box->show();
    EXPECT_FALSE(SaveScreenshot(box.get(), "MsgBox").isEmpty());
}

TEST(MsgBoxShown, ReturnsTheButtonPressed)
{
    Win::ScopedModalAnswerer user(nullptr);  // the real box, answered by key presses
    // Each key is queued before its MsgBox call, because that call returns only when the box is
    // answered. Return presses the default, here the second button, No; Escape presses Cancel; on
    // the last box Return presses the lone OK.
    pressInModalSoon(Qt::Key_Return);
    EXPECT_EQ(MsgBox("Continue?", vbYesNo + vbDefaultButton2, "Confirm"), vbNo);
    pressInModalSoon(Qt::Key_Escape);
    EXPECT_EQ(MsgBox("Continue?", vbYesNoCancel, "Confirm"), vbCancel);
    pressInModalSoon(Qt::Key_Return);
    EXPECT_EQ(MsgBox("Done"), vbOK);
}

TEST(RunModalShown, ReturnsExecResult)
{
    Win::ScopedModalAnswerer user(nullptr);
    dlgSample dialog;
    // 5 is neither Accepted nor Rejected, so the check proves that RunModal hands on the code
    // given to done() rather than a plain yes or no. The timer has to be set first, as RunModal
    // blocks.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(5); });
    EXPECT_EQ(Win::RunModal(dialog), 5);
}

TEST(DialogAnswerer, AnswersMessageBoxesInOrderAndRecordsThem)
{
    DialogAnswerer boxes;
    // Expectations are met in the order they are queued. The second names no answer and takes the
    // box's default, which vbDefaultButton2 makes No.
    boxes.messageBox(vbYes).titled("Confirm").containing("delete");
    boxes.messageBoxDefault().withButtons(vbYesNo);
    boxes.messageBox(vbOK);

    EXPECT_EQ(MsgBox("Really delete 3 rules?", vbYesNo + vbQuestion, "Confirm"), vbYes);
    EXPECT_EQ(MsgBox("Keep a copy?", vbYesNo + vbDefaultButton2, "Confirm"), vbNo);
    EXPECT_EQ(MsgBox("Finished"), vbOK);

    // Nothing may be left over: an expectation that was never met is reported as a failure when
    // the answerer is destroyed.
    EXPECT_EQ(boxes.pending(), 0);
    // ASSERT ends the test on a wrong count, so the indexing below cannot run past the end of the
    // list.
    ASSERT_EQ(boxes.asked().size(), 3);
    EXPECT_EQ(boxes.messageTexts(), QStringList({"Really delete 3 rules?", "Keep a copy?", "Finished"}));
    const DialogAnswerer::Asked& first = boxes.asked()[0];
    EXPECT_EQ(first.title, "Confirm");
    EXPECT_EQ(first.style, vbYesNo + vbQuestion);
    EXPECT_EQ(first.buttons, QList<VbMsgBoxResult>({vbYes, vbNo}));
    EXPECT_EQ(first.answer, vbYes);
    EXPECT_TRUE(first.expected);
    EXPECT_EQ(boxes.asked()[1].description,
              "message box \"Confirm\": \"Keep a copy?\" [Yes/No, default No] -> No");
}

// The failures the block reports, instead of failing this test.
QStringList failuresOf(const std::function<void()>& block)
{
    testing::TestPartResultArray results;
    {
        // The reporter diverts failures into results while it lives and puts the former reporter
        // back when destroyed. The inner scope must therefore close before the messages are read,
        // or the caller's own later checks would be swallowed too.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // Objects local to the block are destroyed before it returns, so a failure that an
        // answerer raises at the end of its life is collected as well.
        block();
    }
    QStringList messages;
    for (int i = 0; i < results.size(); ++i) {
        QString message = QString::fromStdString(results.GetTestPartResult(i).message());
        // A failure raised without a comparison starts with "Failed" and a newline, seven
        // characters. They are cut so that callers can compare the answerer's own words; messages
        // of EXPECT_ checks stay whole.
        if (message.startsWith("Failed\n"))
            message.remove(0, 7);
        messages << message;
    }
    return messages;
}

// An EXPECT_ that fails inside a block is collected like any other failure, so the size check
// after the block also proves that the values checked within it were right.
TEST(DialogAnswerer, FailsTheTestOnABoxItDidNotExpect)
{
    // No box expected at all: the test fails and the box gets its default button.
    QStringList failures = failuresOf([] {
        DialogAnswerer boxes;
        EXPECT_EQ(MsgBox("Surprise", vbOKCancel + vbDefaultButton2, "Error"), vbCancel);
    });
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("Unexpected message box \"Error\": \"Surprise\"")) << failures[0].toStdString();

    // A box that does not fit the next expectation leaves the expectation for a later box.
    failures = failuresOf([] {
        DialogAnswerer boxes;
        // The box titled "Error" does not fit, fails and gets its default, OK. The expectation
        // stays queued, so the "Confirm" box meets it and gets Yes, not a second failure.
        boxes.messageBox(vbYes).titled("Confirm");
        EXPECT_EQ(MsgBox("Oops", vbOKOnly, "Error"), vbOK);
        EXPECT_EQ(MsgBox("Sure?", vbYesNo, "Confirm"), vbYes);
        EXPECT_FALSE(boxes.asked()[0].expected);
        EXPECT_TRUE(boxes.asked()[1].expected);
    });
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("expected the title \"Confirm\"")) << failures[0].toStdString();

    // A dialog of another class than expected; the expectation stays and is reported at the end.
    failures = failuresOf([] {
        DialogAnswerer boxes;
        // Shows that the handler is not run for a dlgSample, which it would otherwise receive as a
        // dlgOther.
        bool called = false;
        boxes.dialog<dlgOther>([&](dlgOther&) { called = true; });
        dlgSample dialog;
        EXPECT_EQ(Win::RunModal(dialog), QDialog::Rejected);
        EXPECT_FALSE(called);
    });
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].contains("expected a dialog of class dlgOther")) << failures[0].toStdString();
    EXPECT_EQ(failures[1], "Expected dialog of class dlgOther, which was never shown");

    // A scripted answer that is not a button of the box is a fault of the test.
    failures = failuresOf([] {
        DialogAnswerer boxes;
        // An OK-only box has no Yes, so the box returns OK instead. The single failure also shows
        // that the expectation counts as used, since one left over would be reported as a second.
        boxes.messageBox(vbYes);
        EXPECT_EQ(MsgBox("Saved", vbOKOnly, "Done"), vbOK);
    });
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("The scripted answer Yes is not a button of")) << failures[0].toStdString();

    // An expected box that never came.
    failures = failuresOf([] {
        DialogAnswerer boxes;
        // No dialog is opened, so the failure can come only from the answerer going out of scope.
        boxes.saveFile("x.zip").titled("Export");
    });
    EXPECT_EQ(failures, QStringList{"Expected save file dialog titled \"Export\", which was never shown"});
}

// EXPECT_NONFATAL_FAILURE wants exactly one failure holding the given text. The inner comparison
// must therefore pass, which means that the guard both reports the box and answers it with its
// default, Yes.
TEST(DialogAnswerer, GuardFailsBoxesNobodyExpected)
{
    // test_main's guard answers when no DialogAnswerer lives.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(MsgBox("Stray", vbYesNo, "Hmm"), vbYes), "no DialogAnswerer expected it");
}

TEST(DialogAnswerer, LenientRecordsAndAnswersDefaults)
{
    // In this mode a window nobody queued is no failure. It is still recorded, with expected
    // false, and gets its default button or, for a dialog, Rejected.
    DialogAnswerer boxes(DialogAnswerer::Lenient);
    EXPECT_EQ(MsgBox("One", vbYesNo + vbDefaultButton2), vbNo);
    dlgSample dialog;
    EXPECT_EQ(Win::RunModal(dialog), QDialog::Rejected);
    ASSERT_EQ(boxes.asked().size(), 2);
    EXPECT_FALSE(boxes.asked()[0].expected);
    EXPECT_EQ(boxes.asked()[1].dialogClass, "dlgSample");
}

TEST(DialogAnswerer, FillsAndClosesDialogs)
{
    DialogAnswerer boxes;
    // The handler fills the form and gives the result.
    boxes.dialog<dlgSample>([](dlgSample& d) {
        EXPECT_TRUE(d.isVisible());
        UserInput::Type(d.txtValue, QStringLiteral("typed"));
        // The returned code becomes the result of RunModal. The next handler returns nothing;
        // there the result comes from accept(), called by the form's own button.
        return QDialog::Accepted;
    });
    // The handler clicks like a user; the form refuses an empty value with a box of its own first.
    boxes.dialog<dlgSample>([](dlgSample& d) {
        // The text box is still empty, so this click opens the "Invalid" box. The answerer closes
        // that box while the click is being handled, and the form must still be up afterwards.
        UserInput::Click(d.cmdOK);
        EXPECT_TRUE(d.isVisible());
        UserInput::Type(d.txtValue, QStringLiteral("second"));
        UserInput::Click(d.cmdOK);
    });
    // Queued after the second dialog although it is answered while that dialog's handler runs: an
    // expectation is taken when its window opens, not when the handler ends.
    boxes.messageBox(vbOK).titled("Invalid").containing("Enter a value");
    boxes.rejectDialog();

    dlgSample first;
    EXPECT_EQ(Win::RunModal(first), QDialog::Accepted);
    EXPECT_EQ(first.txtValue->text(), "typed");
    EXPECT_EQ(first.result(), QDialog::Accepted);
    EXPECT_FALSE(first.isVisible());

    dlgSample second;
    EXPECT_EQ(Win::RunModal(second), QDialog::Accepted);
    EXPECT_EQ(second.txtValue->text(), "second");

    // A dialog that deletes itself on close is deleted once answered, as exec() does.
    QPointer<dlgSample> third = new dlgSample;
    // The dialog is made with new because closing deletes it. The QPointer turns null at that
    // moment, so the check below does not touch the deleted object.
    third->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(Win::RunModal(*third), QDialog::Rejected);
    EXPECT_TRUE(third.isNull());

    // The boxes in the order they came: the nested box after its dialog.
    ASSERT_EQ(boxes.asked().size(), 4);
    // Index 0 is the first dialog, 1 the second, 2 the box nested in it and 3 the one that deleted
    // itself.
    EXPECT_EQ(boxes.asked()[1].kind, Win::ModalKind::Dialog);
    EXPECT_EQ(boxes.asked()[2].kind, Win::ModalKind::MessageBox);
    EXPECT_EQ(boxes.asked()[1].title, "Sample");
}

TEST(FileDialogs, AreAnsweredThroughTheAnswerer)
{
    DialogAnswerer boxes;
    boxes.saveFile("rules").titled("Export rules");
    boxes.openFile("/elsewhere/in.zip");
    boxes.openFile("");

    Win::FileDialogRequest save;
    save.save = true;
    save.title = "Export rules";
    save.folder = "/backup/";
    save.fileName = "rules.zip";
    save.filters = {{"Zip files (*.zip)", "*.zip"}, {"All files (*.*)", "*.*"}};
    save.defaultExtension = "zip";
    // A relative answer is taken from the dialog's folder; the default extension is added.
    EXPECT_EQ(Win::GetFileName(save), "/backup/rules.zip");

    Win::FileDialogRequest open;
    // One request serves two calls, and each call takes the next queued answer. The first answer
    // is an absolute path, so the folder is not put in front of it.
    open.folder = "/backup";
    EXPECT_EQ(Win::GetFileName(open), "/elsewhere/in.zip");
    EXPECT_EQ(Win::GetFileName(open), "");  // cancelled

    ASSERT_EQ(boxes.asked().size(), 3);
    const DialogAnswerer::Asked& asked = boxes.asked()[0];
    EXPECT_EQ(asked.kind, Win::ModalKind::SaveFile);
    EXPECT_EQ(asked.file.folder, "/backup/");
    EXPECT_EQ(asked.file.fileName, "rules.zip");
    // Checked before filters[1] is read, for the same reason as the count above.
    ASSERT_EQ(asked.file.filters.size(), 2);
    EXPECT_EQ(asked.file.filters[1].patterns, "*.*");
    EXPECT_EQ(boxes.asked()[2].description, "open file dialog \"\" in \"/backup\" with \"\" -> cancelled");
}

TEST(FileDialogs, FilterNamesListThePatternsThatApply)
{
    EXPECT_EQ(Win::QtNameFilter({"Zip files (*.zip)", "*.zip"}), "Zip files (*.zip)");
    // In a Qt wildcard "*.*" asks for a dot in the name, so it becomes "*" to keep files without
    // an extension in the list.
    EXPECT_EQ(Win::QtNameFilter({"All files (*.*)", "*.*"}), "All files (*)");
    // Patterns separated by semicolons are joined with spaces, the form Qt reads inside the
    // parentheses, and are added because the name does not show them yet.
    EXPECT_EQ(Win::QtNameFilter({"Text", "*.txt;*.csv"}), "Text (*.txt *.csv)");
    EXPECT_EQ(Win::QtNameFilter({"", ""}), " (*)");
}

TEST(DefaultButtonAnswerer, AnswersEveryBoxWithItsDefaultAndReportsIt)
{
    // Declared before the answerer, whose callback holds it by reference, so that it is destroyed
    // after it.
    QStringList reported;
    Win::ScopedModalAnswerer headless(Win::DefaultButtonAnswerer(
        [&](const Win::ModalRequest& request, const Win::ModalAnswer& answer) {
            reported << Win::DescribeModal(request, &answer);
        }));
    EXPECT_EQ(MsgBox("Overwrite?", vbYesNo + vbDefaultButton2, "Confirm"), vbNo);
    EXPECT_EQ(MsgBox("Retry?", vbRetryCancel, "Action failed"), vbRetry);
    dlgSample dialog;
    EXPECT_EQ(Win::RunModal(dialog), QDialog::Rejected);
    Win::FileDialogRequest open;
    open.title = "Import rules";
    open.folder = "/tmp";
    EXPECT_EQ(Win::GetFileName(open), "");
    // A dialog's answer is described by its number, and QDialog::Rejected is 0.
    EXPECT_EQ(reported,
              QStringList({"message box \"Confirm\": \"Overwrite?\" [Yes/No, default No] -> No",
                           "message box \"Action failed\": \"Retry?\" [Retry/Cancel, default Retry] -> Retry",
                           "dialog \"Sample\" (dlgSample) -> 0",
                           "open file dialog \"Import rules\" in \"/tmp\" with \"\" -> cancelled"}));
}

}  // namespace

#include "Modal_test.moc"
