// Covers dlgGetInput, dlgGetEmailAddress, dlgGetOption and frmChoosePath.
// The text input dialog, the e-mail address dialog and the directory picker.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "controls/dlgGetEmailAddress.h"
#include "controls/dlgGetInput.h"
#include "controls/dlgGetOption.h"
#include "controls/frmChoosePath.h"
#include "core/modGlobals.h"
#include "core/modRuleRecords.h"
#include "platform/outlook/Items.h"
#include "platform/win/modTwips.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"
#include "testing/UserInput.h"

namespace {

// Plays the user in four modal dialogs and checks what each call returns. A test first queues one
// handler for each dialog it will open, then makes the calls; the call blocks while its handler
// types and clicks, so handlers must be queued in the order of the calls. Cancelling gives
// kCancelValue from the text and address dialogs but an empty string from the directory picker.
// Expectations inside a handler look at the open window, those after it at the returned value.
TEST(dlgGetInputTest, ReturnsTheTextOrTheCancelSentinel)
{
    DialogAnswerer boxes;
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        EXPECT_EQ(d.windowTitle(), "Folder name");  // no title: the prompt
        EXPECT_EQ(d.frameInput->title(), "Folder name");
        EXPECT_EQ(d.txtInput->text(), "New Folder");
        EXPECT_EQ(d.txtInput->selectedText(), "New Folder");
        EXPECT_FALSE(SaveScreenshot(&d, "dlgGetInput").isEmpty());
        UserInput::Type(d.txtInput, "Projects");
        UserInput::Click(d.OKButton);
    });
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        EXPECT_EQ(d.windowTitle(), "Find");
        UserInput::Type(d.txtInput, "typed, then cancelled");
        UserInput::Click(d.CancelButton);
    });
    dlgGetInput first;
    EXPECT_EQ(first.GetInput("Folder name", "New Folder"), "Projects");
    dlgGetInput second;
    EXPECT_EQ(second.GetInput("Text to find:", {}, "Find"), kCancelValue);
}

// Text and cancellation share one return string, and callers recognise a cancel by comparing with
// kCancelValue. The same text confirmed with OK therefore can't be told from a cancel.
TEST(dlgGetInputTest, ATypedCancelSentinelReadsAsACancel)
{
    DialogAnswerer boxes;
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        UserInput::Type(d.txtInput, kCancelValue);
        UserInput::Click(d.OKButton);
    });
    EXPECT_EQ(dlgGetInput().GetInput("Subject contains"), kCancelValue);
}

// Neither button is a default or cancel button: Enter and Escape, pressed in the field the user
// types in, end nothing; only a click on a button ends the dialog.
TEST(InputDialogsTest, EnterAndEscapeEndNothing)
{
    // A plain QDialog closes on Escape, and push buttons in a dialog are auto-default, so Enter
    // would click one. The dialogs have to switch both off, and this helper fails if either
    // behaviour returns.
    const auto keysThenOk = [](QDialog& d, QWidget* field, QPushButton* ok) {
        // Return is the key of the main keyboard and Enter that of the keypad; Qt reports them
        // separately, so both are pressed.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(field, key);
            EXPECT_TRUE(d.isVisible()) << d.objectName().toStdString() << " closed by " << QKeySequence(key).toString().toStdString();
        }
        // The only step that ends the dialog. The value returned afterwards also shows that the
        // keys left the input unchanged.
        UserInput::Click(ok);
    };
    DialogAnswerer boxes;
    boxes.dialog<dlgGetInput>([&](dlgGetInput& d) {
        UserInput::Type(d.txtInput, "Projects");
        keysThenOk(d, d.txtInput, d.OKButton);
    });
    // No option is clicked here: "Move" in the result comes from the default passed to GetOption.
    boxes.dialog<dlgGetOption>([&](dlgGetOption& d) { keysThenOk(d, d.Option1[1], d.OKButton); });
    boxes.dialog<dlgGetEmailAddress>([&](dlgGetEmailAddress& d) {
        UserInput::Type(d.txtEmail, "ann@example.com");
        keysThenOk(d, d.txtEmail, d.OKButton);
    });
    EXPECT_EQ(dlgGetInput().GetInput("Folder name"), "Projects");
    EXPECT_EQ(dlgGetOption().GetOption({"Copy", "Move"}, "Copy or move", "Move"), "Move");
    EXPECT_EQ(dlgGetEmailAddress().GetEmailAddress(), "ann@example.com");
}

// A profile whose Contacts hold contacts with one to three addresses and an item that is no contact.
class dlgGetEmailAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The address dialog takes no client as an argument; it reaches the contacts through this
        // global, so it must be set before a dialog opens its list.
        gOutlook = profile.application();
        const Outlook::ItemsPtr items = profile.defaultFolder(Outlook::olFolderContacts)->Items();
        auto contact = [&](const QString& name, const QStringList& addresses) {
            Outlook::ItemPtr c = items->Add(Outlook::olContactItem);
            c->SetSubject(name);
            // value() gives an empty string past the end of the list, so a contact with one
            // address gets "" for the second and third instead of an out-of-range access.
            c->SetEmail1Address(addresses.value(0));
            c->SetEmail2Address(addresses.value(1));
            c->SetEmail3Address(addresses.value(2));
            c->Save();
        };
        // Added out of alphabetical order, so that a sorted list can't come about by chance. The
        // contacts yield 3 + 1 + 1 + 0 = 5 lines, one for each address and none for a contact
        // without any.
        contact("Zoe Hart", {"zoe@example.com", "zoe.hart@work.example", "zh@home.example"});
        contact("Ann Lee", {"ann@example.com"});
        contact("Bob (Sales)", {"bob@example.com"});
        contact("No Address", {});
        // A mail item in the contacts folder: reading the list has to pass over items of another
        // type.
        Outlook::ItemPtr note = items->Add(Outlook::olMailItem);
        note->SetSubject("A stray message");
        note->Save();
    }
    // Runs before the fixture's members are destroyed, so the global is cleared while the profile
    // still exists.
    void TearDown() override { gOutlook = nullptr; }

    // Members are constructed in this order and destroyed in reverse, so the temporary home is
    // there for the whole life of the profile.
    TempHome home;
    TestProfile profile;
};

TEST_F(dlgGetEmailAddressTest, PicksAnAddressFromTheSortedContactList)
{
    DialogAnswerer boxes;
    boxes.dialog<dlgGetEmailAddress>([](dlgGetEmailAddress& d) {
        EXPECT_EQ(d.windowTitle(), "Email Address");
        EXPECT_EQ(d.txtEmail->text(), "old@example.com");
        EXPECT_EQ(d.txtEmail->selectedText(), "old@example.com");
        EXPECT_FALSE(d.chkSelectFromContacts->isChecked());
        EXPECT_FALSE(d.lstContacts->isVisible());
        const int closed = d.height();
        // The height constants include the title bar, while a Qt widget's height() leaves the
        // window frame out, so the bar is subtracted before converting from twips.
        EXPECT_EQ(closed, Twips(dlgGetEmailAddress::kClosedHeight - dlgGetEmailAddress::kTitleBarHeight));
        EXPECT_GE(closed, d.chkSelectFromContacts->geometry().bottom());

        // The first tick does two things: it reads the contacts into the list and enlarges the
        // window to show it.
        UserInput::Click(d.chkSelectFromContacts);
        EXPECT_TRUE(d.lstContacts->isVisible());
        EXPECT_EQ(d.height(), Twips(dlgGetEmailAddress::kOpenHeight - dlgGetEmailAddress::kTitleBarHeight));
        EXPECT_GE(d.height(), d.lstContacts->geometry().bottom());
        QStringList lines;
        for (int i = 0; i < d.lstContacts->count(); ++i)
            lines << d.lstContacts->item(i)->text();
        // Whole lines are sorted, not just names. Zoe's three differ only in the address: "zh"
        // comes before "zo", and "zoe." before "zoe@", whatever order the contact holds them in.
        EXPECT_EQ(lines, QStringList({"Ann Lee (ann@example.com)", "Bob (Sales) (bob@example.com)",
                                      "Zoe Hart (zh@home.example)", "Zoe Hart (zoe.hart@work.example)",
                                      "Zoe Hart (zoe@example.com)"}));
        EXPECT_FALSE(SaveScreenshot(&d, "dlgGetEmailAddress").isEmpty());

        // A name holding "(" still gives its address.
        QListWidgetItem* bob = d.lstContacts->item(1);
        UserInput::ClickItem(d.lstContacts, d.lstContacts->model()->index(d.lstContacts->row(bob), 0));
        EXPECT_EQ(d.txtEmail->text(), "bob@example.com");

        // Closing and opening the list again reads the contacts no second time.
        UserInput::Click(d.chkSelectFromContacts);
        EXPECT_FALSE(d.lstContacts->isVisible());
        EXPECT_EQ(d.height(), closed);
        // A marker row. With the five contacts it makes 6; a second read would either drop it or
        // add the five again.
        d.lstContacts->addItem("Kept (kept@example.com)");
        UserInput::Click(d.chkSelectFromContacts);
        EXPECT_EQ(d.lstContacts->count(), 6);
        UserInput::Click(d.OKButton);
    });
    boxes.dialog<dlgGetEmailAddress>([](dlgGetEmailAddress& d) {
        EXPECT_FALSE(d.ContactsLoaded());  // a new call starts from a new window
        // As in the text dialog, the sentinel typed and confirmed with OK comes back as a cancel.
        UserInput::Type(d.txtEmail, kCancelValue);
        UserInput::Click(d.OKButton);
    });
    boxes.dialog<dlgGetEmailAddress>([](dlgGetEmailAddress& d) {
        UserInput::Type(d.txtEmail, "typed@example.com");
        PressCloseBox(d);  // as Cancel: not the address typed, not ""
        EXPECT_FALSE(d.isVisible());
    });
    // Each call uses a fresh temporary dialog and meets the handlers in queue order: the address
    // picked from the list, the typed sentinel, then the close box, which returns neither the
    // typed text nor the start value.
    EXPECT_EQ(dlgGetEmailAddress().GetEmailAddress("old@example.com"), "bob@example.com");
    EXPECT_EQ(dlgGetEmailAddress().GetEmailAddress(), kCancelValue);
    EXPECT_EQ(dlgGetEmailAddress().GetEmailAddress("x@example.com"), kCancelValue);
}

// Runs without the fixture, so no profile is set up. Ticking the box must still open the list,
// empty, and leave typing and OK working.
TEST(dlgGetEmailAddressNoClientTest, AMissingContactsFolderGivesAnEmptyList)
{
    DialogAnswerer boxes;
    boxes.dialog<dlgGetEmailAddress>([](dlgGetEmailAddress& d) {
        UserInput::Click(d.chkSelectFromContacts);
        EXPECT_EQ(d.lstContacts->count(), 0);
        EXPECT_TRUE(d.lstContacts->isVisible());
        UserInput::Type(d.txtEmail, "typed@example.com");
        UserInput::Click(d.OKButton);
    });
    EXPECT_EQ(dlgGetEmailAddress().GetEmailAddress(), "typed@example.com");
}

TEST(frmChoosePathTest, WithoutAStartPathOkAnswersTheCurrentDirectory)
{
    TempHome home;
    // The current directory belongs to the whole process, so it is saved here and restored at the
    // end. That happens before the temporary home goes out of scope, so later tests don't run
    // inside a removed directory.
    const QString previous = QDir::currentPath();
    QDir().mkpath(home.path("cwd"));
    QDir::setCurrent(home.path("cwd"));
    DialogAnswerer boxes;
    boxes.dialog<frmChoosePath>([](frmChoosePath& f) { UserInput::Click(f.Command1); });
    boxes.dialog<frmChoosePath>([](frmChoosePath& f) { UserInput::Click(f.Command2); });
    // Without a start path, OK returns the directory even though nothing was changed; with one, an
    // unchanged choice gives "". The comparison asks for the current path again because the system
    // may spell it differently from the path that was set, with links resolved.
    EXPECT_EQ(frmChoosePath().GetPath(), QDir::currentPath());
    EXPECT_EQ(frmChoosePath().GetPath(), "");
    QDir::setCurrent(previous);
}

// Without a start path the list opens on the current directory and shows it, once the file
// system has been read: deep in the tree, below the first rows of "/", and scrolled to the left
// edge, so that the levels above it read from their start.
TEST(frmChoosePathTest, WithoutAStartPathTheCurrentDirectoryIsShown)
{
    TempHome home;
    const QString previous = QDir::currentPath();
    const QString deep = home.path("a/b/c/d/cwd");
    QDir().mkpath(deep);
    QDir::setCurrent(deep);
    DialogAnswerer boxes;
    boxes.dialog<frmChoosePath>([&](frmChoosePath& f) {
        // A row not laid out yet has an empty rectangle, so the height is tested first; only then
        // do top and bottom tell whether the row lies wholly inside the viewport.
        const auto shown = [&] {
            const QRect row = f.Dir1->visualRect(f.Dir1->currentIndex());
            return row.height() > 0 && row.top() >= 0 && row.bottom() < f.Dir1->viewport()->height();
        };
        QElapsedTimer waited;
        waited.start();
        // The file system model reads directories in the background and delivers them through the
        // event loop. qWait keeps that loop running, in steps of 20 ms for up to 5 seconds; a
        // plain sleep would block the rows being waited for.
        while (!shown() && waited.elapsed() < 5000)
            QTest::qWait(20);
        EXPECT_EQ(f.DirectoryPath(), QDir::currentPath());
        EXPECT_TRUE(shown()) << f.Dir1->visualRect(f.Dir1->currentIndex()).y();
        EXPECT_EQ(f.Dir1->horizontalScrollBar()->value(), 0);
        const QRect row = f.Dir1->visualRect(f.Dir1->currentIndex());
        // The row's left edge already includes the indentation of its level, so adding the width
        // of the text gives the point where the name ends.
        EXPECT_LT(row.left() + f.Dir1->fontMetrics().horizontalAdvance("cwd"), f.Dir1->viewport()->width())
            << "the directory's own name shows whole";
        // The parent's name starts inside the list, one indentation left of the directory's.
        const QModelIndex parent = f.Dir1->currentIndex().parent();
        EXPECT_GE(f.Dir1->visualRect(parent).left(), 0);
        SaveScreenshot(&f, "frmChoosePath-current");
        UserInput::Click(f.Command1);
    });
    EXPECT_EQ(frmChoosePath().GetPath(), QDir::currentPath());
    QDir::setCurrent(previous);
}

// A click on a directory of the list, once the file system has been read that far.
bool clickDirectory(frmChoosePath& f, const QString& path)
{
    auto* model = qobject_cast<QFileSystemModel*>(f.Dir1->model());
    // The model can give a valid index for an existing path before the view has a row for it.
    // Validity alone is therefore not enough, and the next step waits for a row with a height. A
    // different model type ends in an invalid index and false.
    const QModelIndex index = model ? model->index(path) : QModelIndex();
    if (!index.isValid() || !QTest::qWaitFor([&] { return f.Dir1->visualRect(index).height() > 0; }, 5000))
        return false;
    // True only if the click landed and the dialog took over exactly this path, so callers need no
    // check of their own.
    return UserInput::ClickItem(f.Dir1, index) && f.DirectoryPath() == path;
}

TEST(frmChoosePathTest, ReturnsOnlyAChangedDirectory)
{
    TempHome home;
    const QString start = home.path("start");
    const QString other = home.path("start/other");
    // Creates "start" as well, since mkpath makes the missing parents.
    QDir().mkpath(other);

    struct Case
    {
        const char* name;
        QString startPath;
        std::function<void(frmChoosePath&)> act;
        QString expected;
    };
    // With a start path, only OK after a real change returns a directory. The other three rows,
    // including a start path that doesn't exist, expect a null string, which Qt compares as equal
    // to "".
    const Case cases[] = {
        {"ok unchanged", start, [](frmChoosePath& f) { UserInput::Click(f.Command1); }, QString()},
        {"ok changed", start,
         [&](frmChoosePath& f) {
             EXPECT_TRUE(clickDirectory(f, other));
             UserInput::Click(f.Command1);
         },
         other},
        {"cancel changed", start,
         [&](frmChoosePath& f) {
             EXPECT_TRUE(clickDirectory(f, other));
             UserInput::Click(f.Command2);
             EXPECT_EQ(f.DirectoryPath(), start);  // back on the start path
         },
         QString()},
        {"missing start", home.path("missing"), [](frmChoosePath& f) { UserInput::Click(f.Command1); }, QString()},
    };
    for (const Case& c : cases) {
        // A new answerer for each row, so that a handler left unused by one case can't answer the
        // dialog of the next.
        DialogAnswerer boxes;
        boxes.dialog<frmChoosePath>([&](frmChoosePath& f) {
            if (QString(c.name) == "ok unchanged")
                SaveScreenshot(&f, "frmChoosePath");
            c.act(f);
        });
        frmChoosePath picker;
        EXPECT_EQ(picker.GetPath(c.startPath), c.expected) << c.name;
    }
}

}  // namespace
