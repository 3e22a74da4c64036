/*
 * Drives the headers and footers page inside a property sheet by clicks and keys, and checks what
 * ends up in the list behind it. The fixture's tests start from a real list of three titled
 * columns, with headers on and footers off; the last test puts a plain object in the list's place
 * to try column counts of 0 and 12. Edits wait in the page until the Apply button is clicked, so
 * the list's own values are read after that click, while the rows on screen are read in between.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "smartlist/SlbColumnsPage.h"
#include "smartlist/SlbHeadersPage.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/DialogAnswerer.h"
#include "testing/Screenshot.h"
#include "testing/SheetDriver.h"

namespace {

// Any object with the page's members will do: the page reaches it only by member name.
class FakeTitledList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Columns MEMBER columns)
    Q_PROPERTY(bool Headers MEMBER headers)
    Q_PROPERTY(bool Footers MEMBER footers)

public:
    // A count of 12 gives twelve "h" and twelve "f" texts; 0 gives two empty lists, so no index is
    // then valid for the setters.
    explicit FakeTitledList(int count)
        : columns(count), headerTexts(count, QStringLiteral("h")), footerTexts(count, QStringLiteral("f"))
    {
    }
    // value() answers an index outside the list with an empty string, whereas the setters index
    // directly and need a column that exists.
    Q_INVOKABLE QString ColHeader(int index) { return headerTexts.value(index); }
    Q_INVOKABLE void SetColHeader(int index, const QString& text) { headerTexts[index] = text; }
    Q_INVOKABLE QString ColFooter(int index) { return footerTexts.value(index); }
    Q_INVOKABLE void SetColFooter(int index, const QString& text) { footerTexts[index] = text; }
    // Counted so that a test can tell one refresh for a whole Apply from one for each column
    // written.
    Q_INVOKABLE void Refresh() { ++refreshes; }

    // Kept apart from the text lists: writing the property changes this number and leaves the
    // lists' lengths as they were.
    int columns;
    bool headers = true;
    bool footers = false;
    QStringList headerTexts;
    QStringList footerTexts;
    int refreshes = 0;
};

// The texts come back as shown, number included, so a comparison such as "02: Size" checks the
// row's place as well as its title.
QStringList Rows(QWidget* sheet, const char* list)
{
    QStringList rows;
    auto* box = Child<QListWidget>(sheet, list);
    for (int i = 0; i < box->count(); ++i)
        rows << box->item(i)->text();
    return rows;
}

}  // namespace

class HeadersPageTest : public SmartListFixture
{
protected:
    void SetUp() override
    {
        SmartListFixture::SetUp();
        box->SetColumns(3);
        // The third title contains ": ", which also separates a row's number from its title:
        // cutting "03: Total: sum" at the last one would lose "Total".
        const char* headers[] = {"Name", "Size", "Total: sum"};
        for (int k = 0; k < 3; ++k) {
            box->SetColWidth(k, 1200);
            box->SetColHeader(k, QString::fromLatin1(headers[k]));
            // A different text for each column ("f0", "f1", "f2") shows when a footer has landed
            // on the wrong one.
            box->SetColFooter(k, QStringLiteral("f%1").arg(k));
        }
        box->SetHeaders(true);
        box->SetFooters(false);
    }
};

TEST_F(HeadersPageTest, EditedTitlesAndSwitchesReachTheControl)
{
    PropertySheet sheet({box}, {new Slb::HeadersPage});
    sheet.show();
    EXPECT_EQ(sheet.tabs()->tabText(0), QStringLiteral("Headers/Footers"));
    EXPECT_TRUE(Child<QCheckBox>(&sheet, "HdrOption")->isChecked());
    EXPECT_TRUE(Child<QListWidget>(&sheet, "HdrList")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(&sheet, "FtrOption")->isChecked());
    EXPECT_FALSE(Child<QListWidget>(&sheet, "FtrList")->isEnabled());
    EXPECT_EQ(Rows(&sheet, "HdrList"), QStringList({"01: Name", "02: Size", "03: Total: sum"}));
    EXPECT_FALSE(Child<QLineEdit>(&sheet, "HdrBox")->isVisible());
    // Filling the page from the list must not count as a change.
    EXPECT_FALSE(sheet.applyButton()->isEnabled());

    ClickRow(&sheet, "HdrList", 1);
    EXPECT_TRUE(Child<QLabel>(&sheet, "lblHdrBox")->isVisible());
    auto* hdrBox = Child<QLineEdit>(&sheet, "HdrBox");
    ASSERT_TRUE(hdrBox->isVisible());
    // The box opens empty instead of showing the row's present title, "Size".
    EXPECT_TRUE(hdrBox->text().isEmpty());
    // The spaces around the word are dropped on the way to the row, which becomes "02: Total".
    UserInput::Type(hdrBox, QStringLiteral("  Total  "));
    EXPECT_TRUE(sheet.applyButton()->isEnabled());
    SaveScreenshot(&sheet, QStringLiteral("slb_headers_page"));
    UserInput::PressKey(&sheet, Qt::Key_Return);
    EXPECT_FALSE(hdrBox->isVisible());
    EXPECT_EQ(Rows(&sheet, "HdrList")[1], QStringLiteral("02: Total"));

    // The footers' texts were stored while the switch was off; checking it lists them.
    Click(&sheet, "FtrOption");
    EXPECT_TRUE(Child<QListWidget>(&sheet, "FtrList")->isEnabled());
    EXPECT_EQ(Rows(&sheet, "FtrList"), QStringList({"01: f0", "02: f1", "03: f2"}));
    UserInput::Click(sheet.applyButton());

    EXPECT_TRUE(box->Headers());
    EXPECT_TRUE(box->Footers());
    EXPECT_EQ(box->ColHeader(0), QStringLiteral("Name"));
    EXPECT_EQ(box->ColHeader(1), QStringLiteral("Total"));
    EXPECT_EQ(box->ColHeader(2), QStringLiteral("Total: sum"));  // everything after the first ": "
    EXPECT_EQ(box->ColFooter(2), QStringLiteral("f2"));
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
}

TEST_F(HeadersPageTest, ABoxLeftWithoutTypingWritesNothingAndTypingWritesItsOwnRow)
{
    // With both switches on, both lists take clicks, so focus can pass from one list's box to the
    // other.
    box->SetFooters(true);
    PropertySheet sheet({box}, {new Slb::HeadersPage});
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));  // leaving a box needs focus to move

    // Entered and left at once, by a click elsewhere or by Tab: no row changes.
    ClickRow(&sheet, "HdrList", 0);
    // The box needs the focus first, or the next click would not count as leaving it.
    Click(&sheet, "HdrBox");
    ClickRow(&sheet, "FtrList", 2);
    EXPECT_FALSE(Child<QLineEdit>(&sheet, "HdrBox")->isVisible());
    ClickRow(&sheet, "HdrList", 1);
    Click(&sheet, "HdrBox");
    UserInput::PressKey(&sheet, Qt::Key_Tab);
    EXPECT_FALSE(Child<QLineEdit>(&sheet, "HdrBox")->hasFocus());
    // Row 1 keeps "Size" although its box was empty when left by Tab; an untouched box is not
    // taken for an empty title.
    EXPECT_EQ(Rows(&sheet, "HdrList"), QStringList({"01: Name", "02: Size", "03: Total: sum"}));
    ClickRow(&sheet, "FtrList", 2);

    // Typed and left by clicking a row of the other list: the footer row it was opened for.
    auto* ftrBox = Child<QLineEdit>(&sheet, "FtrBox");
    ASSERT_TRUE(ftrBox->isVisible());
    UserInput::Type(ftrBox, QStringLiteral("Sum"));
    SaveScreenshot(&sheet, QStringLiteral("slb_headers_page_footer_box"));
    // One click does two things: it stores "Sum" in footer row 2 and opens the header box for row
    // 1.
    ClickRow(&sheet, "HdrList", 1);
    EXPECT_EQ(Rows(&sheet, "FtrList"), QStringList({"01: f0", "02: f1", "03: Sum"}));
    EXPECT_EQ(Rows(&sheet, "HdrList"), QStringList({"01: Name", "02: Size", "03: Total: sum"}));
    EXPECT_TRUE(Child<QLineEdit>(&sheet, "HdrBox")->isVisible());

    // Enter on an empty box empties the title on purpose.
    Click(&sheet, "HdrBox");
    UserInput::PressKey(&sheet, Qt::Key_Return);
    EXPECT_EQ(Rows(&sheet, "HdrList")[1], QStringLiteral("02: "));
    UserInput::Click(sheet.applyButton());
    EXPECT_EQ(box->ColHeader(1), QString());
    EXPECT_EQ(box->ColFooter(2), QStringLiteral("Sum"));
    EXPECT_EQ(box->ColHeader(0), QStringLiteral("Name"));
}

TEST_F(HeadersPageTest, ClearingTheSwitchEmptiesTheListAndCheckingItBringsTheStoredTitlesBack)
{
    {
        // The inner block destroys the sheet before the list is checked, so the values read below
        // are those that outlast it.
        PropertySheet sheet({box}, {new Slb::HeadersPage});
        sheet.show();
        ClickRow(&sheet, "HdrList", 0);
        UserInput::Type(&sheet, "HdrBox", QStringLiteral("Changed"));
        UserInput::PressKey(&sheet, Qt::Key_Return);
        // Unchecking discards the rows together with the pending "Changed"; the next click fills
        // them again from the list, which still holds "Name" because nothing has been applied.
        Click(&sheet, "HdrOption");
        EXPECT_TRUE(Rows(&sheet, "HdrList").isEmpty());
        Click(&sheet, "HdrOption");
        EXPECT_EQ(Rows(&sheet, "HdrList"), QStringList({"01: Name", "02: Size", "03: Total: sum"}));

        // The third click leaves the switch off, and that is the state applied.
        Click(&sheet, "HdrOption");
        UserInput::Click(sheet.applyButton());
    }
    EXPECT_FALSE(box->Headers());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(box->ColHeader(k), QString()) << k;
    // The footers' switch was off from the start and was not touched, so their texts survive,
    // unlike the headers'.
    EXPECT_EQ(box->ColFooter(0), QStringLiteral("f0"));
}

// The Columns page applies first and deletes a middle column, moving the titles after it; the
// Headers page, changed in the same sheet, then writes only the rows that were edited, and only to
// columns the list still has: no error box, and the moved titles stay where they went.
TEST_F(HeadersPageTest, AColumnDeletedOnTheColumnsPageKeepsTheTitlesItMoved)
{
    // Set up before the sheet so that a message box raised at any later step is recorded; the test
    // ends by expecting none.
    DialogAnswerer boxes;
    PropertySheet sheet({box}, {new Slb::ColumnsPage, new Slb::HeadersPage});
    sheet.show();
    // Row 1 is "Size"; once it is deleted, "Total: sum" and "f2" move from index 2 to index 1.
    ClickRow(&sheet, "ColList", 1);
    UserInput::ClickTab(Child<QTabWidget>(&sheet, "SSTab1"), 0);  // the row opened the column's tab
    Click(&sheet, "DeleteButton");
    UserInput::ClickTab(sheet.tabs(), 1);
    Click(&sheet, "FtrOption");
    ClickRow(&sheet, "HdrList", 0);
    auto* hdrBox = Child<QLineEdit>(&sheet, "HdrBox");
    UserInput::Type(hdrBox, QStringLiteral("Who"));
    UserInput::PressKey(&sheet, Qt::Key_Return);
    UserInput::Click(sheet.applyButton());

    EXPECT_EQ(box->Columns(), 2);
    EXPECT_TRUE(box->Footers());
    EXPECT_EQ(box->ColHeader(0), QStringLiteral("Who"));
    EXPECT_EQ(box->ColHeader(1), QStringLiteral("Total: sum"));
    // Writing back every footer row as listed before the deletion would put "f1" here.
    EXPECT_EQ(box->ColFooter(1), QStringLiteral("f2"));
    EXPECT_EQ(boxes.asked().size(), 0);
}

TEST(HeadersPageFake, ColumnCountsDecideTheRows)
{
    {
        // Without columns both switches and both lists are disabled, even though this object's
        // headers start switched on.
        FakeTitledList list(0);
        PropertySheet sheet({&list}, {new Slb::HeadersPage});
        for (const char* name : {"HdrOption", "FtrOption", "HdrList", "FtrList"})
            EXPECT_FALSE(Child<QWidget>(&sheet, name)->isEnabled()) << name;
        EXPECT_TRUE(Rows(&sheet, "HdrList").isEmpty());
        EXPECT_TRUE(Rows(&sheet, "FtrList").isEmpty());
    }
    {
        // Twelve columns reach two-digit numbers: index 8 is shown as "09", index 11 as "12".
        FakeTitledList list(12);
        list.headerTexts[11] = QStringLiteral("a: b");
        PropertySheet sheet({&list}, {new Slb::HeadersPage});
        sheet.show();
        const QStringList rows = Rows(&sheet, "HdrList");
        // Stops the test here on a wrong count, since the lines below index into the rows.
        ASSERT_EQ(rows.size(), 12);
        EXPECT_EQ(rows.first(), QStringLiteral("01: h"));
        EXPECT_EQ(rows[8], QStringLiteral("09: h"));
        EXPECT_EQ(rows.last(), QStringLiteral("12: a: b"));
        EXPECT_FALSE(Child<QListWidget>(&sheet, "FtrList")->isEnabled());
        Click(&sheet, "FtrOption");
        UserInput::Click(sheet.applyButton());
        EXPECT_TRUE(list.footers);
        // Only the footers' switch was changed, so the texts must come through Apply as they were,
        // the one with ": " in it included.
        EXPECT_EQ(list.headerTexts[11], QStringLiteral("a: b"));
        EXPECT_EQ(list.footerTexts, QStringList(12, QStringLiteral("f")));
        EXPECT_EQ(list.refreshes, 1);
    }
}

#include "SlbHeadersPage_test.moc"
