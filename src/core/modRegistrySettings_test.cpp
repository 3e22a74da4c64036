/*
 * Exercises the settings readers and writers against registry values kept as text, one key per
 * section. The fixture plants raw text with `store` and looks at what a writer left with `stored`,
 * so each side can be checked without the other. Readers take a default for a value that is absent
 * or, for numbers and booleans, unusable. Writers go to the user's hive unless their last argument
 * is true, which picks the machine-wide one.
 */
#include "core/modRegistrySettings.h"

#include "platform/err/Err.h"
#include "platform/registry/Registry.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Must be the key that the section "Rules" maps to, since text planted here is read back through
// the settings functions under that section name.
const QString kRulesKey = "Software\\Norvale\\Ostrel\\Rules";

class RegistrySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { Err::Clear(); }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a test that stops early cannot leave the machine hive
        // read-only for the next one.
        Registry::SetHiveReadOnly(Registry::HKEY_LOCAL_MACHINE, false);
        Err::Clear();
    }

    // A value as another program would have left it.
    void store(const QString& name, const QString& text)
    {
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(Registry::WriteString(Registry::HKEY_CURRENT_USER, kRulesKey, name, text), 0);
    }
    QString stored(const QString& name)
    {
        return Registry::ReadString(Registry::HKEY_CURRENT_USER, kRulesKey, name);
    }

    // Built anew for each test before SetUp and destroyed after TearDown.
    TempHome home;
};

TEST_F(RegistrySettingsTest, FirstStartReadsTheDefaults)
{
    EXPECT_TRUE(ReadSettingBool("Rules", "Profile Support", true));
    EXPECT_EQ(ReadSetting("Rules", "Data File Location", "/opt/ostrel"), "/opt/ostrel");
    EXPECT_EQ(ReadSettingInt("Rules", "Version", 1), 1);
    EXPECT_EQ(ReadSettingInt("Quick Add Rule Options", "Stop Processing Default", 1), 1);
    EXPECT_EQ(ReadSetting("Archive", "Filename", "Archive.pst"), "Archive.pst");
    EXPECT_FALSE(ReadSettingBool("Options", "Multiple Mailbox Search", false));
    EXPECT_FALSE(Err::Failed());
    EXPECT_FALSE(Registry::KeyExists(Registry::HKEY_CURRENT_USER, "Software")) << "reading creates nothing";
}

TEST_F(RegistrySettingsTest, BooleansReadOnlyTrueOrFalse)
{
    struct Case
    {
        const char* text;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    // Each text is read with both defaults: equal columns mean the text was recognised, differing
    // columns mean the default came back. Case is ignored but spaces are not trimmed, so " true"
    // follows the default.
    const Case cases[] = {
        {"true", true, true},   {"TRUE", true, true},    {"True", true, true},
        {"false", false, false}, {"FALSE", false, false}, {" true", false, true},
        {"yes", false, true},    {"", false, true},       {"1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        store("Flag", c.text);
        EXPECT_EQ(ReadSettingBool("Rules", "Flag", false), c.whenDefaultFalse);
        EXPECT_EQ(ReadSettingBool("Rules", "Flag", true), c.whenDefaultTrue);
    }
    ASSERT_TRUE(WriteSettingBool("Rules", "Profile Support", false));
    EXPECT_EQ(stored("Profile Support"), "false");
    // The default is the opposite of the value written, so the right answer can only come from the
    // stored text.
    EXPECT_FALSE(ReadSettingBool("Rules", "Profile Support", true));
    ASSERT_TRUE(WriteSettingBool("Rules", "Profile Support", true));
    EXPECT_EQ(stored("Profile Support"), "true");
    EXPECT_TRUE(ReadSettingBool("Rules", "Profile Support", false));
}

TEST_F(RegistrySettingsTest, IntegersAsDecimalText)
{
    ASSERT_TRUE(WriteSettingInt("Rules", "Version", -5));
    EXPECT_EQ(stored("Version"), "-5");
    EXPECT_EQ(ReadSettingInt("Rules", "Version", 1), -5);
    ASSERT_TRUE(WriteSettingInt("Rules", "Version", 3));
    EXPECT_EQ(ReadSettingInt("Rules", "Version", 1), 3);

    struct Case
    {
        const char* text;
        int16_t value;
        int32_t error;
    };
    // Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4), and the hexadecimal form is
    // taken as a 16-bit pattern, so &HFFFF is -1. Text that is no number and a number out of range
    // both return the default 9, but set different error numbers.
    const Case cases[] = {
        {"", 9, 0},         // empty: the default
        {" 12 ", 12, 0},    {"32767", 32767, 0}, {"-32768", -32768, 0},
        {"2.5", 2, 0},      {"3.5", 4, 0},       {"&HFFFF", -1, 0},
        {"abc", 9, 13},     {"32768", 9, 6},     {"1e9", 9, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared in each round so that the number checked below comes from this read, not from an
        // earlier row.
        Err::Clear();
        store("N", c.text);
        EXPECT_EQ(ReadSettingInt("Rules", "N", 9), c.value);
        EXPECT_EQ(Err::Number(), c.error) << "a text that is no 16-bit number reaches the caller";
    }
}

TEST_F(RegistrySettingsTest, TextsAndEmptyValues)
{
    ASSERT_TRUE(WriteSetting("Antipam", "Good folder", "\\\\Mailbox\\Inbox"));
    EXPECT_EQ(ReadSetting("Antipam", "Good folder", "Inbox"), "\\\\Mailbox\\Inbox");
    EXPECT_TRUE(Registry::KeyExists(Registry::HKEY_CURRENT_USER, "Software\\Norvale\\Ostrel\\Antipam"))
        << "the section's key and the keys above it are created";

    // An empty value counts as present for the text reader, while the number and boolean readers
    // treat it as absent.
    store("Empty", "");
    EXPECT_EQ(ReadSetting("Rules", "Empty", "default"), "") << "an existing empty value is returned";
    EXPECT_EQ(ReadSettingInt("Rules", "Empty", 4), 4);
    EXPECT_TRUE(ReadSettingBool("Rules", "Empty", true));

    // 254 characters is the longest text returned; at 255 the reader gives the default rather than
    // a shortened text.
    store("Long", QString(255, 'x'));
    EXPECT_EQ(ReadSetting("Rules", "Long", "default"), "default");
    store("Long", QString(254, 'x'));
    EXPECT_EQ(ReadSetting("Rules", "Long", "default"), QString(254, 'x'));
}

TEST_F(RegistrySettingsTest, MachineWideHive)
{
    ASSERT_TRUE(WriteSettingBool("Options", "Skip Duplicate Check", false, true));
    ASSERT_TRUE(WriteSettingInt("Rules", "Version", 3, true));
    EXPECT_TRUE(ReadSettingBool("Options", "Skip Duplicate Check", true)) << "the user's hive only";
    EXPECT_EQ(ReadSettingInt("Rules", "Version", 1), 1);
    // Reading the number as text shows that the integer writer stored "3" in the machine hive.
    EXPECT_EQ(ReadSetting("Rules", "Version", "", true), "3");

    // With the value in the user's hive alone, that one is returned; once both hives hold it, the
    // machine's wins; with neither, the default.
    ASSERT_TRUE(WriteSetting("Toolbar", "Position", "user"));
    EXPECT_EQ(ReadSettingEitherHive("Toolbar", "Position", "0"), "user");
    ASSERT_TRUE(WriteSetting("Toolbar", "Position", "machine", true));
    EXPECT_EQ(ReadSettingEitherHive("Toolbar", "Position", "0"), "machine");
    EXPECT_EQ(ReadSettingEitherHive("Toolbar", "X", "-1"), "-1");

    Registry::SetHiveReadOnly(Registry::HKEY_LOCAL_MACHINE, true);
    EXPECT_FALSE(WriteSetting("Toolbar", "Position", "again", true));
    EXPECT_FALSE(WriteSettingBool("Toolbar", "Visible", true, true));
    EXPECT_FALSE(WriteSettingInt("Toolbar", "X", 5, true));
    EXPECT_EQ(ReadSetting("Toolbar", "Position", "", true), "machine");
    EXPECT_FALSE(Err::Failed()) << "nothing is reported";
}

}  // namespace
