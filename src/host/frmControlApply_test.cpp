// The options window's Apply as one change: refused by the disk it saves nothing and says so, a
// registry that cannot be written is said and finished at the next start, and a kill or a power
// cut anywhere in it leaves every setting old or every setting new at the next start.
#include "host/frmControlFixture_test.h"

#include "core/clsLogFile.h"
#include "core/modRegistrySettings.h"
#include "junk/clsSpamFilter.h"
#include "platform/registry/Registry.h"
#include "testing/DialogAnswerer.h"
#include "testing/FileSizeLimit.h"
#include "testing/PowerCutFiles.h"
#include "testing/PowerCutVfs.h"
#include "testing/Screenshot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

class frmControlApplyTest : public frmControlFixture
{
protected:
    frmControlApplyTest() { env.log.log().setLogDetailLevel(0); }

    static QString registryFolder() { return QFileInfo(Registry::FilePath(Registry::HKEY_CURRENT_USER)).absolutePath(); }

    // Settings of every page that the changes below touch, as the engine, its store and the
    // registry hold them.
    QStringList settings()
    {
        clsSpamFilter& filter = *env.engine().SpamFilter();
        return {QString::number(env.engine().ProcessDelay()),
                option("Toolbar", "Show Is Item Spam"),
                option("View", "Font Bold"),
                option("Quick File", "Check Email Body"),
                QString::number(filter.MinimumSpamScore),
                QString::number(filter.MaximumHamScore),
                filter.SpamLinksMeanDefiniteJunk() ? "links" : "no links",
                ReadSetting("Logging", "Level", "(missing)")};
    }

    // A change on every page, as a user makes it.
    void changeEveryPage(frmControl& form)
    {
        ASSERT_TRUE(type(form, form.txtProcessDelay, "7"));
        ASSERT_TRUE(press(form, form.chkShowIsItemSpam));
        ASSERT_TRUE(press(form, form.Font_Bold));
        ASSERT_TRUE(press(form, form.chkEmailBody));
        ASSERT_TRUE(type(form, form.txtMinimumSpamScore, "85"));
        ASSERT_TRUE(type(form, form.txtMaximumHamScore, "15"));
        ASSERT_TRUE(press(form, form.chkSpamLinksDefiniteSpam));
        ASSERT_TRUE(press(form, form.chkVerboseLogging));
        form.ShowOptions(0, true);
    }
};

TEST_F(frmControlApplyTest, AnApplyTheDiskRefusesSavesNothingSaysSoAndStaysOpen)
{
    const QStringList before = settings();
    auto form = makeForm();
    changeEveryPage(*form);
    {
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Ostrel Options").containing("The settings could not be saved: ");
        {
            const FileSizeLimit diskFull(1024);
            ASSERT_TRUE(press(*form, form->cmdApply));
        }
        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_TRUE(boxes.asked()[0].text.contains("None of them was changed.")) << boxes.asked()[0].text.toStdString();
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->IsChanged()) << "Apply can be pressed again";
    EXPECT_TRUE(form->cmdApply->isEnabled());
    EXPECT_EQ(settings(), before) << "nothing stored, and the engine and its filter as stored";
    EXPECT_EQ(env.log.log().LogDetailLevel(), 0);
    EXPECT_EQ(form->txtProcessDelay->text(), "7") << "the window keeps what the user chose";

    // With room again, the same Apply stores it all.
    ASSERT_TRUE(press(*form, form->cmdApply));
    EXPECT_FALSE(form->IsChanged());
    const QStringList after = settings();
    for (int i = 0; i < after.size(); ++i)
        EXPECT_NE(after[i], before[i]) << i;
    EXPECT_EQ(env.log.log().LogDetailLevel(), 4);
}

TEST_F(frmControlApplyTest, ARegistryThatCannotBeWrittenIsSaidAndItsSettingsAreWrittenAtTheNextStart)
{
    auto form = makeForm();
    ASSERT_TRUE(press(*form, form->chkEmailBody));
    ASSERT_TRUE(press(*form, form->chkVerboseLogging));
    {
        PowerCutFiles disk(registryFolder());
        disk.failSync("HKEY_CURRENT_USER.reg", 1, EIO);
        DialogAnswerer boxes;
        boxes.messageBox(vbOK)
            .titled("Ostrel Options")
            .containing("These settings could not be saved: Support Outlook Profiles, Logging enabled, Enable verbose logging (")
            .whileAsked([&] { EXPECT_FALSE(SaveScreenshot(form.get(), "options-not-saved").isEmpty()); });
        ASSERT_TRUE(press(*form, form->cmdApply));
        ASSERT_EQ(boxes.asked().size(), 1);
        const QString text = boxes.asked()[0].text;
        EXPECT_TRUE(text.contains("input/output error")) << text.toStdString();
        EXPECT_TRUE(text.contains("The other settings were saved.")) << text.toStdString();
    }
    EXPECT_TRUE(form->IsChanged());
    EXPECT_EQ(option("Quick File", "Check Email Body"), "true");
    EXPECT_EQ(ReadSetting("Logging", "Level", "(missing)"), "0");
    EXPECT_EQ(env.log.log().LogDetailLevel(), 0) << "the log runs as the registry says";
    form.reset();

    env.Restart();
    EXPECT_EQ(ReadSetting("Logging", "Level", "(missing)"), "4");
    EXPECT_EQ(env.log.log().LogDetailLevel(), 4);
    EXPECT_EQ(option("Options Window", "Registry Pending"), "") << "done with";
    EXPECT_TRUE(env.engine().StartWarnings().isEmpty());
}

// Every step of the Apply that reaches the disk (the rules database's and the registry's), cut by
// a kill or by a power cut that loses what was not synced, the registry cut at the same moment.
TEST_F(frmControlApplyTest, AnApplyCutAnywhereLeavesEverySettingOldOrEveryOneNew)
{
    env.Stop();
    PowerCutVfs vfs;
    env.Start();
    const QStringList before = settings();
    auto form = makeForm();
    changeEveryPage(*form);
    PowerCutFiles registry(registryFolder());
    registry.setClock([&vfs] { return vfs.steps(); });
    const size_t applyStart = vfs.steps();
    ASSERT_TRUE(press(*form, form->cmdApply));
    ASSERT_FALSE(form->IsChanged());
    const QStringList after = settings();
    const size_t applyEnd = vfs.steps();
    ASSERT_GT(applyEnd, applyStart);
    form.reset();
    env.Stop();

    bool sawOld = false;
    bool sawNew = false;
    for (size_t cut = applyStart; cut <= applyEnd; ++cut) {
        for (const bool power : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cut " << cut - applyStart << " of " << applyEnd - applyStart
                                            << (power ? " by a power cut" : " by a kill"));
            vfs.cutAt(cut, [power](const QString&) { return power; });
            registry.cutAt(registry.stepsAt(cut), !power);
            env.Start();
            const QStringList now = settings();
            EXPECT_TRUE(now == before || now == after) << now.join(", ").toStdString();
            sawOld |= now == before;
            sawNew |= now == after;
            EXPECT_TRUE(env.engine().StartWarnings().isEmpty()) << env.engine().StartWarnings().join('\n').toStdString();
            env.Stop();
        }
    }
    EXPECT_TRUE(sawOld && sawNew);
}

}  // namespace
