// The spam check window (dlgSpamCheck) and the likely-spam marking (MarkLikelySpam).
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "junk/JunkFixture_test.h"
#include "junk/MarkLikelySpam.h"
#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/dlgSpamCheck.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"
#include "testing/TestProfile.h"

namespace {

// Points the global gOutlook at this profile's application while a test runs. The profile is a
// member of the fixture, so it exists before SetUp asks it for the application, and TearDown sets
// gOutlook back to null before the profile is destroyed.
class dlgSpamCheckTest : public JunkFixture
{
protected:
    void SetUp() override
    {
        JunkFixture::SetUp();
        gOutlook = profile.application();
    }
    void TearDown() override { gOutlook = nullptr; }

    // An item scored 1 (bad mark), 0 (good mark) or 0.5 (no mark, too few trained messages).
    Outlook::ItemPtr Item(const char* mark)
    {
        auto item = profile.addMail(profile.inbox(), "Check me", "Seller <seller@example.com>", "user@example.com", "Buy now");
        // The property's name ends in the mark: "Bad" gives "Ost-SpamCorpusBad" with the value 1.
        // An empty mark adds no property, so the score has to come from the item's text.
        if (*mark)
            item->UserProperties()->Add(QStringLiteral("Ost-SpamCorpus") + mark, Outlook::olNumber)->SetValue(1);
        // Saved after the property is added, so the stored item carries the mark as well; the
        // marking test reads its items back by EntryID.
        item->Save();
        return item;
    }

    TestProfile profile;
};

TEST_F(dlgSpamCheckTest, VerdictFollowsTheStrictThresholdsAndABlockedSender)
{
    // The last two rows put a threshold exactly on the score: 0.5 is not above a minSpam of 0.5
    // and not below a maxHam of 0.5, so both stay UNSURE. The "blocked" row has the lowest score,
    // 0, and is still SPAM, because the sender outweighs the score.
    const struct
    {
        const char* name;
        const char* mark;
        bool blocked;
        double minSpam, maxHam;
        const char* score;
        const char* verdict;
        QColor colour;
    } cases[] = {
        {"spam", "Bad", false, 0.8, 0.2, "1.0000", "SPAM", QColor(255, 0, 0)},
        {"ham", "Good", false, 0.8, 0.2, "0.0000", "Not spam", QColor(0, 255, 0)},
        {"unsure", "", false, 0.8, 0.2, "0.5000", "UNSURE", QColor(255, 255, 0)},
        {"blocked", "Good", true, 0.8, 0.2, "0.0000", "SPAM", QColor(255, 0, 0)},
        {"at spam threshold", "", false, 0.5, 0.2, "0.5000", "UNSURE", QColor(255, 255, 0)},
        {"at ham threshold", "", false, 0.8, 0.5, "0.5000", "UNSURE", QColor(255, 255, 0)},
    };
    clsSpamFilter filter(&db, dataPath);
    for (const auto& c : cases) {
        filter.MinimumSpamScore = c.minSpam;
        filter.MaximumHamScore = c.maxHam;
        // The sender check captures the row by reference. The row lives in the array, which
        // outlasts the loop, so the check stays valid however late the window calls it.
        auto* w = new dlgSpamCheck(&filter, [&](const Outlook::ItemPtr&) { return c.blocked; });
        w->ShowSpamInfo(Item(c.mark));
        EXPECT_TRUE(w->isVisible()) << c.name;
        EXPECT_FALSE(w->isModal()) << c.name;
        EXPECT_EQ(w->windowTitle(), "Spam Results");
        EXPECT_EQ(w->txtScore->text(), c.score) << c.name;
        EXPECT_EQ(w->chkIsJunkSender->isChecked(), c.blocked) << c.name;
        EXPECT_EQ(w->txtSpamConclusion->text(), c.verdict) << c.name;
        EXPECT_EQ(w->txtSpamConclusion->palette().color(QPalette::Base), c.colour) << c.name;
        // The version shown is the value of the item's mark, 1 here; a corpus for which the item
        // has no mark shows "0".
        EXPECT_EQ(w->txtGoodCorpusVersion->text(), QString(c.mark) == "Good" ? "1" : "0") << c.name;
        EXPECT_EQ(w->txtBadCorpusVersion->text(), QString(c.mark) == "Bad" ? "1" : "0") << c.name;
        // Spaces in the row's name become hyphens, so "at spam threshold" is saved under
        // "dlgSpamCheck-at-spam-threshold".
        const QString shot = QString("dlgSpamCheck-") + QString(c.name).replace(' ', '-');
        EXPECT_FALSE(SaveScreenshot(w, shot).isEmpty());
        ASSERT_TRUE(UserInput::Click(w->OKButton));
    }
    EXPECT_TRUE(LinesFrom("SpamCheck->ShowSpamInfo").isEmpty());
}

TEST_F(dlgSpamCheckTest, AnalysisListHoldsTheLinesAndTheCounts)
{
    clsSpamFilter filter(&db, dataPath);
    // No sender check is given. Calling an empty std::function throws, so the window has to manage
    // without one.
    dlgSpamCheck w(&filter, {});
    w.ShowSpamInfo(Item(""));
    QStringList lines;
    for (int i = 0; i < w.lstAnalysis->count(); ++i)
        lines << w.lstAnalysis->item(i)->text();
    // Nothing has been trained and the item has no mark, so the analysis stops at its first
    // message. The empty line parts the analysis from the two corpus counts.
    EXPECT_EQ(lines, (QStringList{"Not enough message data for Bayesian analysis.", "Percentage of spam links: 0", "",
                                  "Database good count: 0", "Database bad count: 0"}));
}

// A word score that a header test overrides: the score before is shown in the general number
// form, and the window is wide enough for every line of the analysis.
TEST_F(dlgSpamCheckTest, TheScoreBeforeTheHeaderTestShowsWholeInGeneralForm)
{
    clsSpamFilter filter(&db, dataPath);
    // Fifty messages without text on each side give the filter enough trained messages for the
    // word analysis; the words themselves are set directly below.
    for (int i = 0; i < 50; ++i) {
        filter.AddGoodData({});
        filter.AddBadData({});
    }
    // The mail's body holds both words, one known from bad mail and one from good mail, so the
    // score before the header test is drawn from both.
    filter.BadCorpus().SortedDictionary().set("cheap", 8);
    filter.GoodCorpus().SortedDictionary().set("meeting", 40);
    filter.setUseExistingSpamHeaders(true);
    // The mail carries this header with the value YES, so the test matches and lifts the final
    // score to 1.0000, whatever the words gave.
    filter.SpamHeaders().add("X-Spam-Flag", "YES");
    TestProfile::Mail mail;
    mail.subject = "Check me";
    mail.body = "cheap cheap meeting";
    mail.headers = "From: seller@example.com\r\nSubject: Check me\r\nX-Spam-Flag: YES\r\n\r\n";
    auto item = profile.addMail(profile.inbox(), mail);
    auto* w = new dlgSpamCheck(&filter, {});
    w->ShowSpamInfo(item);
    QListWidgetItem* line = nullptr;
    for (int i = 0; i < w->lstAnalysis->count(); ++i)
        if (w->lstAnalysis->item(i)->text().startsWith("Spam probability before header analysis: "))
            line = w->lstAnalysis->item(i);
    QStringList lines;
    for (int i = 0; i < w->lstAnalysis->count(); ++i)
        lines << w->lstAnalysis->item(i)->text();
    // Stops the test before the null pointer is used below, and prints the lines that were there
    // instead.
    ASSERT_NE(line, nullptr) << lines.join(" | ").toStdString();
    const QString number = line->text().section(": ", 1);
    // Fifteen significant digits after "0." make 17 characters, the longest plain fraction this
    // form should give.
    EXPECT_LE(number.size(), 17) << number.toStdString();
    // Reading the number and writing it again with 15 significant digits must give the same text.
    // A padded "0.50" would come back as "0.5" and fail.
    EXPECT_EQ(QString::number(number.toDouble(), 'g', 15), number);
    EXPECT_EQ(w->txtScore->text(), "1.0000");
    for (int i = 0; i < w->lstAnalysis->count(); ++i) {
        const QString text = w->lstAnalysis->item(i)->text();
        EXPECT_LE(w->lstAnalysis->fontMetrics().horizontalAdvance(text), w->lstAnalysis->viewport()->width())
            << text.toStdString();
    }
    SaveScreenshot(w, "dlgSpamCheck-header-test");
    QTest::mouseClick(w->OKButton, Qt::LeftButton);
}

TEST_F(dlgSpamCheckTest, MarkLikelySpamFlagsOnlyMailAboveTheFixedLimit)
{
    clsSpamFilter filter(&db, dataPath);
    filter.MinimumSpamScore = 0.99;  // the marking does not use it
    auto spam = Item("Bad");
    auto unsure = Item("");
    MarkLikelySpam(filter, profile.application());  // no explorer window: nothing to walk
    const Outlook::ExplorerPtr explorer = profile.app()->AddExplorer();
    explorer->SetCurrentFolder(profile.inbox());
    MarkLikelySpam(filter, profile.application());
    // Fetched again by EntryID, so the check does not rely on the object created above.
    EXPECT_EQ(profile.ns()->GetItemFromID(spam->EntryID())->FlagStatus(), Outlook::olFlagMarked);
    EXPECT_NE(profile.ns()->GetItemFromID(unsure->EntryID())->FlagStatus(), Outlook::olFlagMarked);
    EXPECT_FALSE(Err::Failed());

    // Scores at and just above the limit: one token never seen in good mail gets LikelySpamScore,
    // and a text of that one token scores exactly that.
    for (int i = 0; i < 10; ++i) {
        filter.AddGoodData(QString());
        // The first bad message brings "offer" five times and the other nine are empty. They raise
        // the message count but leave "offer" as the one trained word.
        filter.AddBadData(i == 0 ? QStringLiteral("offer offer offer offer offer") : QString());
    }
    // A score of 0.8 stays unflagged under either minimum, while 0.81 is flagged even with a
    // minimum of 0.99. So the limit is strict, lies at 0.8 and does not move with
    // MinimumSpamScore.
    const struct
    {
        double score;
        double minimumSpamScore;
        bool flagged;
    } cases[] = {{0.8, 0.8, false}, {0.8, 0.5, false}, {0.81, 0.8, true}, {0.81, 0.99, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.score << " with MinimumSpamScore " << c.minimumSpamScore);
        filter.LikelySpamScore = c.score;
        filter.MinimumSpamScore = c.minimumSpamScore;
        // A new folder for each row, Limit1 to Limit4, so the marking meets just that row's item
        // and no flag from an earlier one.
        const Outlook::MAPIFolderPtr folder = profile.folder(QStringLiteral("Inbox\\Limit%1").arg(++n));
        const Outlook::ItemPtr item = profile.addMail(folder, "offer", "Seller <seller@example.com>", "user@example.com", "offer");
        QString none = "x";
        // Proves the setup first: if the item did not score exactly c.score, the flag below would
        // say nothing about the limit.
        ASSERT_DOUBLE_EQ(filter.MessageSpamProbability(item, &none), c.score);
        explorer->SetCurrentFolder(folder);
        MarkLikelySpam(filter, profile.application());
        EXPECT_EQ(profile.ns()->GetItemFromID(item->EntryID())->FlagStatus() == Outlook::olFlagMarked, c.flagged);
    }
}

}  // namespace
