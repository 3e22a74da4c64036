// The header tests window, driven through its controls.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "junk/JunkFixture_test.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/dlgSpamHeaders.h"
#include "platform/win/Modal.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"

namespace {

QStringList Entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList Tests(clsSpamFilter& f)
{
    QStringList out;
    for (const auto& t : f.SpamHeaders().tests())
        out << t.header + QLatin1Char('=') + t.criteria;
    return out;
}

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
    for (QWidget* off : std::initializer_list<QWidget*>{w.cmdRemove, w.cmdUpdate, w.cmdCancel, w.txtMsgHeader,
                                                        w.txtHeaderContains, w.txtMaxHeaderSpamScore})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    w.show();
    SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-empty"));

    w.cmdAdd->click();
    EXPECT_TRUE(w.optHeaderPresentMeansSpam->isChecked());
    EXPECT_TRUE(w.txtMsgHeader->isEnabled());
    EXPECT_FALSE(w.cmdAdd->isEnabled());
    EXPECT_FALSE(w.txtMaxHeaderSpamScore->isEnabled());
    w.txtMsgHeader->setText(QStringLiteral("X-Spam-Flag"));
    SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-editing"));
    w.cmdUpdate->click();
    EXPECT_EQ(Entries(w.lstHeaders), QStringList(QStringLiteral("[X-Spam-Flag] contains anything")));
    EXPECT_EQ(Tests(*filter), QStringList(QStringLiteral("X-Spam-Flag=")));
    EXPECT_TRUE(w.cmdAdd->isEnabled());
    EXPECT_TRUE(w.txtMsgHeader->text().isEmpty());
}

TEST_F(SpamHeadersWindow, ValidationMessagesAndScoreFiltering)
{
    dlgSpamHeaders w(*filter);
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled(QStringLiteral("Invalid entry")).containing(QStringLiteral("Contains clause cannot be a number"));
    boxes.messageBox(vbOK).titled(QStringLiteral("Invalid entry")).containing(QStringLiteral("Please enter the maximum score"));
    boxes.messageBox(vbOK).titled(QStringLiteral("Invalid entry")).containing(QStringLiteral("The maximum spam score must be a number"));
    w.cmdAdd->click();
    w.txtMsgHeader->setText(QStringLiteral("X-Score"));
    w.txtHeaderContains->setText(QStringLiteral("5"));
    w.cmdUpdate->click();
    w.optHeaderContainsSpamScore->setChecked(true);
    EXPECT_TRUE(w.txtMaxHeaderSpamScore->isEnabled());
    EXPECT_FALSE(w.txtHeaderContains->isEnabled());
    w.cmdUpdate->click();
    w.txtMaxHeaderSpamScore->setText(QStringLiteral("1a2.5b"));
    EXPECT_EQ(w.txtMaxHeaderSpamScore->text(), QStringLiteral("12.5"));
    w.txtMaxHeaderSpamScore->setText(QStringLiteral("1e3"));
    EXPECT_EQ(w.txtMaxHeaderSpamScore->text(), QStringLiteral("1e3"));
    w.txtMaxHeaderSpamScore->setText(QStringLiteral("1.2.3"));
    w.cmdUpdate->click();
    EXPECT_EQ(filter->SpamHeaders().count(), 0);
    w.txtMaxHeaderSpamScore->setText(QStringLiteral("10"));
    w.cmdUpdate->click();
    EXPECT_EQ(Entries(w.lstHeaders), QStringList(QStringLiteral("[X-Score] contains spam score (max 10)")));
}

TEST_F(SpamHeadersWindow, EditRemoveAndCloseSaves)
{
    filter->SpamHeaders().add(QStringLiteral("X-Spam-Flag"), QString());
    filter->SpamHeaders().add(QStringLiteral("X-Score"), QStringLiteral("10"));
    filter->SpamHeaders().add(QStringLiteral("X-Word"), QStringLiteral("cheap, \"now\""));
    {
        dlgSpamHeaders w(*filter);
        EXPECT_EQ(Entries(w.lstHeaders), QStringList({QStringLiteral("[X-Spam-Flag] contains anything"),
                                                      QStringLiteral("[X-Score] contains spam score (max 10)"),
                                                      QStringLiteral("[X-Word] contains \"cheap, \"now\"\"")}));
        w.show();
        SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-list"));
        w.cmdRemove->click();  // nothing selected: nothing happens
        EXPECT_EQ(w.lstHeaders->count(), 3);

        w.lstHeaders->item(1)->setSelected(true);
        EXPECT_TRUE(w.optHeaderContainsSpamScore->isChecked());
        EXPECT_EQ(w.txtMaxHeaderSpamScore->text(), QStringLiteral("10"));
        EXPECT_FALSE(w.txtMsgHeader->isEnabled());
        EXPECT_FALSE(w.txtHeaderContains->isEnabled());
        EXPECT_FALSE(w.cmdUpdate->isEnabled());
        EXPECT_TRUE(w.cmdRemove->isEnabled());
        SaveScreenshot(&w, QStringLiteral("dlgSpamHeaders-selected"));
        w.txtMaxHeaderSpamScore->setText(QStringLiteral("20"));
        w.cmdUpdate->click();
        EXPECT_EQ(w.lstHeaders->item(1)->text(), QStringLiteral("[X-Score] contains spam score (max 20)"));
        EXPECT_EQ(Tests(*filter).last(), QStringLiteral("X-Score=20"));  // moved to the end

        // Another case of a name updates the same test.
        w.cmdAdd->click();
        w.txtMsgHeader->setText(QStringLiteral("x-spam-flag"));
        w.txtHeaderContains->setText(QStringLiteral("YES"));
        w.cmdUpdate->click();
        EXPECT_EQ(w.lstHeaders->count(), 3);
        EXPECT_EQ(w.lstHeaders->item(0)->text(), QStringLiteral("[x-spam-flag] contains \"YES\""));

        w.lstHeaders->item(2)->setSelected(true);
        w.cmdRemove->click();
        EXPECT_EQ(w.lstHeaders->count(), 2);
        EXPECT_EQ(Tests(*filter), QStringList({QStringLiteral("X-Score=20"), QStringLiteral("x-spam-flag=YES")}));
        w.close();  // the close box saves nothing
    }
    EXPECT_EQ(clsSpamFilter(&db, dataPath).SpamHeaders().count(), 0);
    DialogAnswerer boxes;
    boxes.dialog<dlgSpamHeaders>([](dlgSpamHeaders& w) { w.OKButton->click(); });
    dlgSpamHeaders(*filter).EditSpamHeaders();
    EXPECT_EQ(Tests(*std::make_unique<clsSpamFilter>(&db, dataPath)),
              QStringList({QStringLiteral("X-Score=20"), QStringLiteral("x-spam-flag=YES")}));
}

}  // namespace
