// The blocked-senders editor, as the engine opens it.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "engine/classOstrel.h"
#include "core/clsLogFile.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/frmBlockedSenders.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"

namespace {

QStringList Entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

TEST(frmBlockedSendersTest, ListsAddsAndDeletesAddresses)
{
    EngineFixture env;
    classOstrel& engine = env.engine();
    engine.AddJunkSenderEmail("b@example.com");
    engine.AddJunkSenderEmail("a@example.com");
    engine.AddJunkSenderEmail("c@example.com");

    DialogAnswerer boxes;
    boxes.dialog<frmBlockedSenders>([&](frmBlockedSenders& f) {
        EXPECT_EQ(f.windowTitle(), "Blocked Senders List");
        EXPECT_EQ(Entries(f.lstBlockedSenders), (QStringList{"a@example.com", "b@example.com", "c@example.com"}));
        EXPECT_FALSE(f.cmdDelete->isEnabled());
        EXPECT_FALSE(f.cmdAdd->isEnabled());
        f.txtEmail->setText("no at sign");
        EXPECT_FALSE(f.cmdAdd->isEnabled());
        f.txtEmail->setText("o'brien@example.com");
        EXPECT_TRUE(f.cmdAdd->isEnabled());
        f.cmdAdd->click();
        EXPECT_TRUE(f.txtEmail->text().isEmpty());
        EXPECT_EQ(f.lstBlockedSenders->count(), 4);
        EXPECT_EQ(f.lstBlockedSenders->item(3)->text(), "o'brien@example.com");  // at the end until reopened
        f.txtEmail->setText("A@example.com");  // already listed (any case): ignored
        f.cmdAdd->click();
        EXPECT_EQ(f.lstBlockedSenders->count(), 4);
        SaveScreenshot(&f, "frmBlockedSenders");
        f.lstBlockedSenders->item(0)->setSelected(true);
        f.lstBlockedSenders->item(1)->setSelected(true);
        f.lstBlockedSenders->item(3)->setSelected(true);
        EXPECT_TRUE(f.cmdDelete->isEnabled());
        f.cmdDelete->click();
        EXPECT_EQ(Entries(f.lstBlockedSenders), QStringList{"c@example.com"});
        f.cmdClose->click();
    });
    engine.EditBlockedSenders();
    EXPECT_TRUE(engine.IsJunkSender("c@example.com"));
    EXPECT_FALSE(engine.IsJunkSender("a@example.com"));
    EXPECT_FALSE(engine.IsJunkSender("o'brien@example.com"));
    EXPECT_EQ(engine.JunkAddressCount(), 1);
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
