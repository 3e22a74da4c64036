// Tooltips with word wrapping.
#include <QCheckBox>
#include <QDialog>
#include <gtest/gtest.h>

#include "controls/clsToolTip.h"
#include "testing/Screenshot.h"

namespace {

// Each row gives a text, a wrap length W and the exact result, CR LF included. The rows cover both
// sides of every decision in WrapToolText: whether to wrap at all, where to break, and when the
// rest is the last line.
TEST(clsToolTipTest, WrapRule)
{
    const QString sentence = QStringLiteral(
        "When this is ticked the rules run over every new message as it arrives in any watched folder.");
    struct Case
    {
        const char* name;
        QString text;
        int32_t wrap;
        QString expected;
    };
    // In the row of 67 the first line ends after "it" at 62 characters, since "arrives" would
    // bring it to 70. In the row of the long first word no space lies at index 3 or below, so the
    // break falls at index 8, and the five characters left, "ij kl", stay together.
    const Case cases[] = {
        {"no wrapping", sentence, 0, sentence},
        {"short text", QString(60, QLatin1Char('a')), 67, QString(60, QLatin1Char('a'))},
        {"two lines at the last space before 67",
         sentence, 67,
         QStringLiteral("When this is ticked the rules run over every new message as it\r\n"
                        "arrives in any watched folder.")},
        {"rest without a space at the limit stays whole", QStringLiteral("aa bb cccccccc"), 5,
         QStringLiteral("aa\r\nbb cccccccc")},
        {"long first word breaks at the next space", QStringLiteral("abcdefgh ij kl"), 5,
         QStringLiteral("abcdefgh\r\nij kl")},
        {"wrap length 1 wraps nothing", QStringLiteral("a b c"), 1, QStringLiteral("a b c")},
        {"wrap length 2: a word a line", QStringLiteral("a b c"), 2, QStringLiteral("a\r\nb\r\nc")},
        {"line holds at most W - 2", QStringLiteral("aa bb cc dd"), 5, QStringLiteral("aa\r\nbb\r\ncc dd")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapToolText(c.text, c.wrap), c.expected) << c.name;
    const QStringList lines = WrapToolText(sentence, 67).split(QStringLiteral("\r\n"));
    // 65 is the wrap length less 2, the longest a line can be when it breaks at a space before the
    // limit.
    EXPECT_LE(lines.first().size(), 65);
}

TEST(clsToolTipTest, ToolsWidthsAndTexts)
{
    QDialog form;
    form.resize(300, 120);
    auto* box = new QCheckBox(QStringLiteral("Verbose logging"), &form);
    box->move(10, 10);
    auto* other = new QCheckBox(QStringLiteral("Other"), &form);
    other->move(10, 40);
    clsToolTip tip;
    EXPECT_FALSE(tip.AddTool(box));  // no window yet
    EXPECT_EQ(tip.ToolCount(), 0);
    ASSERT_TRUE(tip.Create(&form));
    // A repeated Create answers true and keeps the first window.
    EXPECT_TRUE(tip.Create(&form));

    struct Width
    {
        int32_t width, wrap;
    };
    // The wrap length is the width over 6, with halves going to the even number: 9 gives 1.5 and
    // so 2, 3 gives 0.5 and so 0. Widths 0 and -5 are both stored as -1, and the last of them is
    // what the check after the loop reads.
    for (const Width& w : {Width{400, 67}, Width{9, 2}, Width{8, 1}, Width{3, 0}, Width{0, 0}, Width{-5, 0}}) {
        tip.SetMaxTipWidth(w.width);
        EXPECT_EQ(tip.WrapLength(), w.wrap) << w.width;
    }
    EXPECT_EQ(tip.MaxTipWidth(), 0xFFFF);  // -1, low 16 bits

    // The width is set back before the text, because SetToolText wraps with the length in force
    // when it is called.
    tip.SetMaxTipWidth(400);
    tip.SetDelayTime(Win::TTDT_AUTOPOP, 15000);
    EXPECT_EQ(tip.DelayTime(Win::TTDT_AUTOPOP), 15000);
    EXPECT_TRUE(tip.AddTool(box));
    EXPECT_FALSE(tip.AddTool(box));
    EXPECT_EQ(tip.ToolCount(), 1);

    const QString text = QStringLiteral(
        "Writes every step of the rules engine to the log file; use it only while looking for a problem, "
        "since the log grows quickly.");
    tip.SetToolText(box, text);
    // This control was never given a tool, so the call changes nothing and its text reads back
    // empty.
    tip.SetToolText(other, QStringLiteral("no tool"));
    EXPECT_EQ(tip.ToolText(other), QString());
    EXPECT_EQ(tip.ToolText(box), WrapToolText(text, 67));
    EXPECT_TRUE(tip.ToolText(box).contains(QStringLiteral("\r\n")));

    tip.SetMargin(0, 6);
    EXPECT_EQ(tip.Margin(0), 6);
    // 7 names none of the four sides and reads as 0, although the left margin has just been set.
    EXPECT_EQ(tip.Margin(7), 0);

    form.show();
    ASSERT_TRUE(tip.Window()->Pop(Win::HandleOf(box)));
    // A single line break means the text fills two lines.
    EXPECT_EQ(tip.Window()->ShownText().count(QLatin1Char('\n')), 1);
    EXPECT_FALSE(SaveScreenshot(tip.Window(), QStringLiteral("clsToolTip-wrapped")).isEmpty());

    EXPECT_TRUE(tip.RemoveTool(box));
    // The first removal took the tool away, so the second finds none.
    EXPECT_FALSE(tip.RemoveTool(box));
}

}  // namespace
