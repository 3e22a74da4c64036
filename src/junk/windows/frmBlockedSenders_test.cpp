// The blocked-senders editor, as the engine opens it on its rules database.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/clsLogFile.h"
#include "junk/JunkFixture_test.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/frmBlockedSenders.h"
#include "testing/DialogAnswerer.h"
#include "testing/FakeRulesEngine.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

using UserInput::Click;
using UserInput::Type;

QStringList Entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// A click on an entry, with Ctrl held to add it to the selection.
bool ClickEntry(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = {})
{
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return UserInput::ClickAt(list->viewport(), list->visualRect(index).center(), Qt::LeftButton, modifiers);
}

// The list's table read and written as the engine does, and the window opened as the engine opens it.
class frmBlockedSendersTest : public JunkFixture
{
protected:
    void AddJunkSenderEmail(const QString& address)
    {
        ASSERT_EQ(db.RunCommand(QStringLiteral("INSERT INTO [Spam Senders] (EmailAddress) VALUES (?);"), {address}), 1);
    }
    bool IsJunkSender(const QString& address)
    {
        Jet::RecordsetPtr rs =
            db.GetRS(QStringLiteral("SELECT EmailAddress FROM [Spam Senders] WHERE EmailAddress=?;"), {address});
        return rs && !rs->Eof();
    }
    int JunkAddressCount()
    {
        Jet::RecordsetPtr rs = db.GetRS(QStringLiteral("SELECT COUNT(EmailAddress) FROM [Spam Senders]"));
        return rs && !rs->Eof() ? rs->Value(0).toInt() : -1;
    }
    void EditBlockedSenders()
    {
        frmBlockedSenders window;
        window.EditBlockedSenders(engine);
    }

    FakeRulesEngine engine{&db, nullptr, nullptr};
};

TEST_F(frmBlockedSendersTest, ListsAddsAndDeletesAddresses)
{
    AddJunkSenderEmail("b@example.com");
    AddJunkSenderEmail("a@example.com");
    AddJunkSenderEmail("c@example.com");

    DialogAnswerer boxes;
    boxes.dialog<frmBlockedSenders>([&](frmBlockedSenders& f) {
        EXPECT_EQ(f.windowTitle(), "Blocked Senders List");
        EXPECT_EQ(Entries(f.lstBlockedSenders), (QStringList{"a@example.com", "b@example.com", "c@example.com"}));
        EXPECT_FALSE(f.cmdDelete->isEnabled());
        EXPECT_FALSE(f.cmdAdd->isEnabled());
        ASSERT_TRUE(Type(f.txtEmail, "no at sign"));
        EXPECT_FALSE(f.cmdAdd->isEnabled());
        ASSERT_TRUE(Type(f.txtEmail, "o'brien@example.com"));
        EXPECT_TRUE(f.cmdAdd->isEnabled());
        ASSERT_TRUE(Click(f.cmdAdd));
        EXPECT_TRUE(f.txtEmail->text().isEmpty());
        EXPECT_EQ(f.lstBlockedSenders->count(), 4);
        EXPECT_EQ(f.lstBlockedSenders->item(3)->text(), "o'brien@example.com");  // at the end until reopened
        ASSERT_TRUE(Type(f.txtEmail, "A@example.com"));  // already listed (any case): ignored
        ASSERT_TRUE(Click(f.cmdAdd));
        EXPECT_EQ(f.lstBlockedSenders->count(), 4);
        SaveScreenshot(&f, "frmBlockedSenders");
        ASSERT_TRUE(ClickEntry(f.lstBlockedSenders, 0));
        ASSERT_TRUE(ClickEntry(f.lstBlockedSenders, 1, Qt::ControlModifier));
        ASSERT_TRUE(ClickEntry(f.lstBlockedSenders, 3, Qt::ControlModifier));
        EXPECT_EQ(f.lstBlockedSenders->selectedItems().size(), 3);
        EXPECT_TRUE(f.cmdDelete->isEnabled());
        ASSERT_TRUE(Click(f.cmdDelete));
        EXPECT_EQ(Entries(f.lstBlockedSenders), QStringList{"c@example.com"});
        ASSERT_TRUE(Click(f.cmdClose));
    });
    EditBlockedSenders();
    EXPECT_TRUE(IsJunkSender("c@example.com"));
    EXPECT_FALSE(IsJunkSender("a@example.com"));
    EXPECT_FALSE(IsJunkSender("o'brien@example.com"));
    EXPECT_EQ(JunkAddressCount(), 1);
}

// The junk check compares whole addresses as written, so the list takes every address a sender
// can have, "*" and quoted blanks included: blanks around an address are dropped, and a blank
// outside quotes, a missing part or a second "@" is refused with a message that says why.
TEST_F(frmBlockedSendersTest, TakesWholeAddressesOnly)
{
    const struct
    {
        const char* typed;
        const char* listed;  // null: refused with the message
    } cases[] = {
        {"  spaced@x.example  ", "spaced@x.example"},
        {"*@star.example", "*@star.example"},
        {"\"john doe\"@qs.example", "\"john doe\"@qs.example"},
        {"\"at@inside\"@qs.example", "\"at@inside\"@qs.example"},
        {"\"say \\\"hi\\\"\"@qs.example", "\"say \\\"hi\\\"\"@qs.example"},
        {"o'brien@example.com", "o'brien@example.com"},
        {"@domain.example", nullptr},
        {"name@", nullptr},
        {"two@at@x.example", nullptr},
        {"a b@x.example", nullptr},
        {"name@x .example", nullptr},
        {"\"open@qs.example", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        DialogAnswerer boxes;
        boxes.dialog<frmBlockedSenders>([&](frmBlockedSenders& f) {
            ASSERT_TRUE(Type(f.txtEmail, c.typed));
            ASSERT_TRUE(Click(f.cmdAdd));
            // A refused address stays in the box to be mended.
            EXPECT_EQ(f.txtEmail->text(), c.listed ? "" : c.typed);
            EXPECT_EQ(Entries(f.lstBlockedSenders).contains(c.listed ? c.listed : c.typed), c.listed != nullptr);
            ASSERT_TRUE(Click(f.cmdClose));
        });
        if (!c.listed)
            boxes.messageBox(vbOK)
                .titled("Blocked Senders List")
                .containing(QStringLiteral("holds whole e-mail addresses, such as name@example.com or \"first "
                                           "last\"@example.com: \"%1\" is not one.")
                                .arg(QString::fromLatin1(c.typed).trimmed()));
        const int32_t before = JunkAddressCount();
        EditBlockedSenders();
        EXPECT_EQ(JunkAddressCount() - before, c.listed ? 1 : 0);
        EXPECT_EQ(c.listed && IsJunkSender(c.listed), c.listed != nullptr);
    }
}

// A press on a covered button sends nothing and fails the test fatally, so the test stops at the
// press instead of going on to read the row it did not add.
TEST_F(frmBlockedSendersTest, APressOnACoveredButtonStopsTheTestThere)
{
    testing::TestPartResultArray failures;
    bool wentOn = false;
    DialogAnswerer boxes;
    boxes.dialog<frmBlockedSenders>([&](frmBlockedSenders& f) {
        ASSERT_TRUE(Type(f.txtEmail, "new@example.com"));
        f.cmdDelete->setGeometry(f.cmdAdd->geometry());
        f.cmdDelete->raise();
        {
            testing::ScopedFakeTestPartResultReporter spy(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            [&] {
                ASSERT_TRUE(Click(f.cmdAdd));
                wentOn = true;
                EXPECT_EQ(f.lstBlockedSenders->item(0)->text(), "new@example.com");
            }();
        }
        EXPECT_EQ(f.lstBlockedSenders->count(), 0);
        EXPECT_EQ(f.txtEmail->text(), "new@example.com");
        f.cmdDelete->hide();
        ASSERT_TRUE(Click(f.cmdClose));
    });
    EditBlockedSenders();
    EXPECT_FALSE(wentOn);
    ASSERT_EQ(failures.size(), 2);  // the refused press, then the check of its result
    EXPECT_TRUE(failures.GetTestPartResult(0).fatally_failed());
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(
                  "click: QPushButton \"cmdAdd\" (&Add) is covered by QPushButton \"cmdDelete\" (&Delete)"),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
    EXPECT_EQ(JunkAddressCount(), 0);
}

// Return in the address box adds what was typed as "Add" does; no button is the window's default,
// so Return never closes the window on the typed text.
TEST_F(frmBlockedSendersTest, ReturnInTheAddressBoxAddsIt)
{
    DialogAnswerer boxes;
    boxes.dialog<frmBlockedSenders>([&](frmBlockedSenders& f) {
        ASSERT_TRUE(Type(f.txtEmail, "typed@example.com"));
        ASSERT_TRUE(UserInput::PressKey(&f, Qt::Key_Return));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(Entries(f.lstBlockedSenders), QStringList{"typed@example.com"});
        EXPECT_TRUE(f.txtEmail->text().isEmpty());

        ASSERT_TRUE(Type(f.txtEmail, "a b@x.example"));
        ASSERT_TRUE(UserInput::PressKey(&f, Qt::Key_Return));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.txtEmail->text(), "a b@x.example");

        // Elsewhere Return presses nothing; Escape still closes.
        ASSERT_TRUE(ClickEntry(f.lstBlockedSenders, 0));
        ASSERT_TRUE(UserInput::PressKey(&f, Qt::Key_Return));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.lstBlockedSenders->count(), 1);
        ASSERT_TRUE(UserInput::PressKey(&f, Qt::Key_Escape));
        EXPECT_FALSE(f.isVisible());
    });
    boxes.messageBox(vbOK).containing("\"a b@x.example\"");
    EditBlockedSenders();
    EXPECT_TRUE(IsJunkSender("typed@example.com"));
    EXPECT_EQ(JunkAddressCount(), 1);
}

TEST(clsSpamFilterTest, DefaultsAndLog)
{
    clsSpamFilter filter;
    EXPECT_DOUBLE_EQ(filter.MinimumSpamScore, 0.8);
    EXPECT_DOUBLE_EQ(filter.MaximumHamScore, 0.2);
    EXPECT_DOUBLE_EQ(filter.MinScore, 0.011);
    EXPECT_EQ(filter.InterestingWordCount, 20);
    EXPECT_TRUE(filter.BalanceMessageData());
    EXPECT_FALSE(filter.UseJunkSuspectsFolder());
    EXPECT_EQ(filter.LogClass(), nullptr);
    clsLogFile log;
    filter.SetLogClass(&log);
    filter.SetLogClass(nullptr);  // refused: the previous log stays
    EXPECT_EQ(filter.LogClass(), &log);
}

}  // namespace
