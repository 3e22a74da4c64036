// The header tests window, driven with the mouse and the keyboard.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "junk/JunkFixture_test.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/dlgSpamHeaders.h"
#include "platform/win/Modal.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

using UserInput::Click;
using UserInput::Type;

// The entries' texts from the top row down. This order can differ from that of Tests, so the two
// are compared separately.
QStringList Entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The filter's tests as "name=criteria", in the filter's own order. A test with empty criteria
// ends in the equals sign, as in "X-Spam-Flag=".
QStringList Tests(clsSpamFilter& f)
{
    QStringList out;
    for (const auto& t : f.SpamHeaders().tests())
        out << t.header + QLatin1Char('=') + t.criteria;
    return out;
}

bool ClickEntry(QListWidget* list, int row)
{
    return UserInput::ClickItem(list, list->model()->index(row, 0));
}

// The filter is built on the fixture's database and data path. A second filter built on the same
// two reads what has been saved, which is how the tests tell a saved change from one held in
// memory.
class SpamHeadersWindow : public JunkFixture
{
protected:
    std::unique_ptr<clsSpamFilter> filter = nullptr;
    void SetUp() override
    {
        JunkFixture::SetUp();
        filter = std::make_unique<clsSpamFilter>(&db, dataPath);
    }
};

TEST_F(SpamHeadersWindow, EmptyWindowThenAddAPresenceTest)
{
    dlgSpamHeaders w(*filter);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Spam Message Headers"));
    EXPECT_EQ(w.lstHeaders->count(), 0);
    EXPECT_TRUE(w.cmdAdd->isEnabled());
    EXPECT_TRUE(w.OKButton->isEnabled());
    // With nothing selected and no edit begun, everything but Add, Close and the list itself is
    // disabled.
    for (QWidget* off : std::initializer_list<QWidget*>{w.cmdRemove, w.cmdUpdate, w.cmdCancel, w.txtMsgHeader,
                                                        w.txtHeaderContains, w.txtMaxHeaderSpamScore})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    w.show();
    SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-empty"));

    ASSERT_TRUE(Click(w.cmdAdd));
    EXPECT_TRUE(w.optHeaderPresentMeansSpam->isChecked());
    EXPECT_TRUE(w.txtMsgHeader->isEnabled());
    // Asks the window for its own focus widget, which is known even when the window is not the
    // active one on the desktop.
    EXPECT_EQ(w.focusWidget(), w.txtMsgHeader);
    EXPECT_FALSE(w.cmdAdd->isEnabled());
    EXPECT_FALSE(w.txtMaxHeaderSpamScore->isEnabled());
    ASSERT_TRUE(Type(w.txtMsgHeader, QStringLiteral("X-Spam-Flag")));
    SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-editing"));
    // The Contains field was left empty, so the test gets empty criteria and its entry says
    // "anything".
    ASSERT_TRUE(Click(w.cmdUpdate));
    EXPECT_EQ(Entries(w.lstHeaders), QStringList(QStringLiteral("[X-Spam-Flag] contains anything")));
    // The filter has the test already, though Close has not been pressed.
    EXPECT_EQ(Tests(*filter), QStringList(QStringLiteral("X-Spam-Flag=")));
    EXPECT_TRUE(w.cmdAdd->isEnabled());
    EXPECT_TRUE(w.txtMsgHeader->text().isEmpty());
}

TEST_F(SpamHeadersWindow, ValidationMessagesAndScoreFiltering)
{
    dlgSpamHeaders w(*filter);
    w.show();
    DialogAnswerer boxes;
    // The answers are lined up in the order in which the three refused updates below raise their
    // boxes: a number as Contains text, an empty score, and then "1.2.3".
    boxes.messageBox(vbOK).titled(QStringLiteral("Invalid entry")).containing(QStringLiteral("Contains clause cannot be a number"));
    boxes.messageBox(vbOK).titled(QStringLiteral("Invalid entry")).containing(QStringLiteral("Please enter the maximum score"));
    boxes.messageBox(vbOK).titled(QStringLiteral("Invalid entry")).containing(QStringLiteral("The maximum spam score must be a number"));
    ASSERT_TRUE(Click(w.cmdAdd));
    ASSERT_TRUE(Type(w.txtMsgHeader, QStringLiteral("X-Score")));
    ASSERT_TRUE(Type(w.txtHeaderContains, QStringLiteral("5")));
    ASSERT_TRUE(Click(w.cmdUpdate));
    ASSERT_TRUE(Click(w.optHeaderContainsSpamScore));
    EXPECT_TRUE(w.optHeaderContainsSpamScore->isChecked());
    EXPECT_TRUE(w.txtMaxHeaderSpamScore->isEnabled());
    EXPECT_FALSE(w.txtHeaderContains->isEnabled());
    ASSERT_TRUE(Click(w.cmdUpdate));
    // After the message for an empty score, the cursor is put back in the field that needs the
    // value.
    EXPECT_EQ(w.focusWidget(), w.txtMaxHeaderSpamScore);
    // Typed or pasted, only digits and points stay, unless the text reads as a number as it is.
    ASSERT_TRUE(Type(w.txtMaxHeaderSpamScore, QStringLiteral("1a2.5b")));
    EXPECT_EQ(w.txtMaxHeaderSpamScore->text(), QStringLiteral("12.5"));
    ASSERT_TRUE(UserInput::Paste(w.txtMaxHeaderSpamScore, QStringLiteral("1a2.5b")));
    EXPECT_EQ(w.txtMaxHeaderSpamScore->text(), QStringLiteral("12.5"));
    // Holds a letter but reads as a number, so the filtering leaves it as it is.
    ASSERT_TRUE(UserInput::Paste(w.txtMaxHeaderSpamScore, QStringLiteral("1e3")));
    EXPECT_EQ(w.txtMaxHeaderSpamScore->text(), QStringLiteral("1e3"));
    // Made of allowed characters alone, so it gets past the filtering, but it is not a number and
    // Update refuses it.
    ASSERT_TRUE(UserInput::Paste(w.txtMaxHeaderSpamScore, QStringLiteral("1.2.3")));
    ASSERT_TRUE(Click(w.cmdUpdate));
    // None of the three refused updates has reached the filter.
    EXPECT_EQ(filter->SpamHeaders().count(), 0);
    // Type replaces what the field held: the entry below says 10, with nothing left of "1.2.3".
    ASSERT_TRUE(Type(w.txtMaxHeaderSpamScore, QStringLiteral("10")));
    ASSERT_TRUE(Click(w.cmdUpdate));
    EXPECT_EQ(Entries(w.lstHeaders), QStringList(QStringLiteral("[X-Score] contains spam score (max 10)")));
}

TEST_F(SpamHeadersWindow, EditRemoveAndCloseSaves)
{
    // Added straight to the filter before the window exists, so the entries below come from the
    // constructor's loading of the list.
    filter->SpamHeaders().add(QStringLiteral("X-Spam-Flag"), QString());
    filter->SpamHeaders().add(QStringLiteral("X-Score"), QStringLiteral("10"));
    // Criteria with a comma and quotes, which the entry shows unescaped inside its own pair of
    // quotes.
    filter->SpamHeaders().add(QStringLiteral("X-Word"), QStringLiteral("cheap, \"now\""));
    {
        dlgSpamHeaders w(*filter);
        EXPECT_EQ(Entries(w.lstHeaders), QStringList({QStringLiteral("[X-Spam-Flag] contains anything"),
                                                      QStringLiteral("[X-Score] contains spam score (max 10)"),
                                                      QStringLiteral("[X-Word] contains \"cheap, \"now\"\"")}));
        w.show();
        SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-list"));
        UserInput::Unreachable(w.cmdRemove);  // nothing selected

        ASSERT_TRUE(ClickEntry(w.lstHeaders, 1));
        EXPECT_TRUE(w.optHeaderContainsSpamScore->isChecked());
        EXPECT_EQ(w.txtMaxHeaderSpamScore->text(), QStringLiteral("10"));
        EXPECT_FALSE(w.txtMsgHeader->isEnabled());
        EXPECT_FALSE(w.txtHeaderContains->isEnabled());
        // Opening an entry fills the fields, and that alone must not offer Update; the typing
        // further down enables it.
        EXPECT_FALSE(w.cmdUpdate->isEnabled());
        EXPECT_TRUE(w.cmdRemove->isEnabled());
        SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-selected"));
        ASSERT_TRUE(Type(w.txtMaxHeaderSpamScore, QStringLiteral("20")));
        ASSERT_TRUE(Click(w.cmdUpdate));
        // The changed test keeps row 1 in the list, though it has moved to the end in the filter.
        EXPECT_EQ(w.lstHeaders->item(1)->text(), QStringLiteral("[X-Score] contains spam score (max 20)"));
        EXPECT_EQ(Tests(*filter).last(), QStringLiteral("X-Score=20"));  // moved to the end

        // Another case of a name updates the same test.
        ASSERT_TRUE(Click(w.cmdAdd));
        ASSERT_TRUE(Type(w.txtMsgHeader, QStringLiteral("x-spam-flag")));
        ASSERT_TRUE(Type(w.txtHeaderContains, QStringLiteral("YES")));
        ASSERT_TRUE(Click(w.cmdUpdate));
        EXPECT_EQ(w.lstHeaders->count(), 3);
        // The entry keeps its row and takes the new spelling of the name together with the new
        // criteria.
        EXPECT_EQ(w.lstHeaders->item(0)->text(), QStringLiteral("[x-spam-flag] contains \"YES\""));

        // Row 2 is X-Word. In the filter that test now comes first, as the other two were added
        // again after it, so removing by row number would take the wrong one.
        ASSERT_TRUE(ClickEntry(w.lstHeaders, 2));
        ASSERT_TRUE(Click(w.cmdRemove));
        EXPECT_EQ(w.lstHeaders->count(), 2);
        EXPECT_EQ(Tests(*filter), QStringList({QStringLiteral("X-Score=20"), QStringLiteral("x-spam-flag=YES")}));
        w.close();  // as the close box does: nothing is saved
    }
    // A new filter on the same database finds no tests, because the window was closed without the
    // Close button.
    EXPECT_EQ(clsSpamFilter(&db, dataPath).SpamHeaders().count(), 0);
    DialogAnswerer boxes;
    // Registered before the call, since EditSpamHeaders does not return until the window is
    // closed.
    boxes.dialog<dlgSpamHeaders>([](dlgSpamHeaders& w) { Click(w.OKButton); });
    // The same filter still holds both tests from the first window, so pressing Close here saves
    // them without any edit.
    dlgSpamHeaders(*filter).EditSpamHeaders();
    EXPECT_EQ(Tests(*std::make_unique<clsSpamFilter>(&db, dataPath)),
              QStringList({QStringLiteral("X-Score=20"), QStringLiteral("x-spam-flag=YES")}));
}

// Remove ends with nothing selected and Remove disabled, so a second press cannot take a test
// the user never picked; Remove comes back once a row is picked.
TEST_F(SpamHeadersWindow, RemoveLeavesNothingSelectedSoASecondRemoveTakesNothing)
{
    dlgSpamHeaders w(*filter);
    w.show();
    ASSERT_TRUE(Click(w.cmdAdd));
    ASSERT_TRUE(Type(w.txtMsgHeader, QStringLiteral("X-A")));
    ASSERT_TRUE(Click(w.optHeaderContainsSpamScore));
    ASSERT_TRUE(Type(w.txtMaxHeaderSpamScore, QStringLiteral("12.5")));
    ASSERT_TRUE(Click(w.cmdUpdate));
    ASSERT_TRUE(Click(w.cmdAdd));
    ASSERT_TRUE(Type(w.txtMsgHeader, QStringLiteral("X-B")));
    ASSERT_TRUE(Click(w.cmdUpdate));
    // Two tests of different kinds, so the check after the removal shows which of them went.
    ASSERT_EQ(Tests(*filter), QStringList({QStringLiteral("X-A=12.5"), QStringLiteral("X-B=")}));

    // Row 0 is removed while another row follows it, the case in which the list would select the
    // neighbour by itself.
    ASSERT_TRUE(ClickEntry(w.lstHeaders, 0));
    ASSERT_EQ(w.txtMsgHeader->text(), QStringLiteral("X-A"));
    ASSERT_TRUE(Click(w.cmdRemove));
    EXPECT_EQ(Tests(*filter), QStringList(QStringLiteral("X-B=")));
    EXPECT_EQ(Entries(w.lstHeaders), QStringList(QStringLiteral("[X-B] contains anything")));
    EXPECT_TRUE(w.lstHeaders->selectedItems().isEmpty());
    EXPECT_TRUE(w.txtMsgHeader->text().isEmpty());
    SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-removed"));
    EXPECT_TRUE(UserInput::Unreachable(w.cmdRemove)) << "a second Remove";
    EXPECT_EQ(Tests(*filter), QStringList(QStringLiteral("X-B=")));

    // The removal left no current row and no selection, so clicking the remaining entry is a
    // change of selection: the slot runs, fills the fields and enables Remove.
    ASSERT_TRUE(ClickEntry(w.lstHeaders, 0));
    EXPECT_EQ(w.txtMsgHeader->text(), QStringLiteral("X-B"));
    ASSERT_TRUE(Click(w.cmdRemove));
    EXPECT_TRUE(Tests(*filter).isEmpty());
    EXPECT_TRUE(UserInput::Unreachable(w.cmdRemove));
}

// Each entry is read back as the test it shows, whatever its name holds: a name with "]" can be
// selected, changed and removed, and "Remove" takes the selected test, never another one.
TEST_F(SpamHeadersWindow, EntriesAreTheirTestsWhateverTheirNames)
{
    // An ordinary name, one holding the bracket that closes a name in the entry's text, and an
    // empty one.
    const QStringList names{QStringLiteral("X-Plain"), QStringLiteral("X-Odd]Name"), QString()};
    // Each turn builds the same three tests anew and removes a different one of them.
    for (int removed = 0; removed < names.size(); ++removed) {
        const QString& name = names[removed];
        SCOPED_TRACE(name.toStdString());
        // The filter is shared by the turns and still holds the two tests left by the one before.
        filter->SpamHeaders().clear();
        dlgSpamHeaders w(*filter);
        w.show();
        QStringList all;
        for (int i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(Click(w.cmdAdd));
            ASSERT_TRUE(Type(w.txtMsgHeader, names[i]));
            // The criteria differ, word0 to word2, so taking the wrong test would show in the
            // comparison after the removal.
            ASSERT_TRUE(Type(w.txtHeaderContains, QStringLiteral("word%1").arg(i)));
            ASSERT_TRUE(Click(w.cmdUpdate));
            all << names[i] + QStringLiteral("=word%1").arg(i);
        }
        ASSERT_EQ(Tests(*filter), all);
        ASSERT_EQ(w.lstHeaders->count(), 3);
        if (removed == 1)
            SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-odd-names"));

        ASSERT_TRUE(ClickEntry(w.lstHeaders, removed));
        if (!name.isEmpty()) {
            // Shown for editing; an empty name is never shown, but its entry can still be removed.
            EXPECT_EQ(w.txtMsgHeader->text(), name);
            EXPECT_EQ(w.txtHeaderContains->text(), QStringLiteral("word%1").arg(removed));
        }
        ASSERT_TRUE(Click(w.cmdRemove));
        // The expected list loses the same position as the window, and the other two tests must
        // keep their order.
        all.removeAt(removed);
        EXPECT_EQ(Tests(*filter), all);
        EXPECT_EQ(w.lstHeaders->count(), 2);
    }

    // A name that begins like another one's entry text ("[X-A]" of "[X-A]B]") changes its own
    // entry only.
    filter->SpamHeaders().clear();
    // Added first on purpose: its entry begins with "[X-A]" too, so a search by the start of the
    // text would stop at row 0 and change the wrong entry.
    filter->SpamHeaders().add(QStringLiteral("X-A]B"), QStringLiteral("first"));
    filter->SpamHeaders().add(QStringLiteral("X-A"), QStringLiteral("second"));
    dlgSpamHeaders w(*filter);
    w.show();
    ASSERT_TRUE(ClickEntry(w.lstHeaders, 1));
    ASSERT_TRUE(Type(w.txtHeaderContains, QStringLiteral("changed")));
    ASSERT_TRUE(Click(w.cmdUpdate));
    EXPECT_EQ(Entries(w.lstHeaders), QStringList({QStringLiteral("[X-A]B] contains \"first\""),
                                                  QStringLiteral("[X-A] contains \"changed\"")}));
    // X-A was already the last test, so adding it again leaves the order as it was.
    EXPECT_EQ(Tests(*filter), QStringList({QStringLiteral("X-A]B=first"), QStringLiteral("X-A=changed")}));
}

}  // namespace
