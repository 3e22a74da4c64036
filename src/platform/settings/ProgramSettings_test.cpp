/*
 * Checks how the one stored value of a type behaves when it is read, replaced and scoped. The
 * stores live as long as the process, so the first test ends by setting Colour back to "blue",
 * which the second expects at its end.
 */
#include "platform/settings/ProgramSettings.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Colour
{
    std::string name;
    static Colour Initial() { return {"blue"}; }
};

struct Size
{
    int value = 0;
    static Size Initial() { return {7}; }
};

TEST(ProgramSettingsTest, StartsFromInitialAndSetReturnsWhatItReplaced)
{
    EXPECT_EQ(ProgramSettings::Get<Colour>().name, "blue");
    EXPECT_EQ(ProgramSettings::Set(Colour{"red"}).name, "blue");
    EXPECT_EQ(ProgramSettings::Set(Colour{"blue"}).name, "red");
    EXPECT_EQ(ProgramSettings::Get<Size>().value, 7);  // each type has a store of its own
}

TEST(ProgramSettingsTest, NestedScopesPutBackTheValueEachReplaced)
{
    {
        ProgramSettings::Scoped<Colour> outer({"green"});
        {
            ProgramSettings::Scoped<Colour> inner({"grey"});
            // A plain Set does not outlive the scope around it: inner puts back "green", the value
            // it replaced, whatever was stored since.
            ProgramSettings::Set(Colour{"set inside"});
            EXPECT_EQ(ProgramSettings::Get<Colour>().name, "set inside");
        }
        EXPECT_EQ(ProgramSettings::Get<Colour>().name, "green");
    }
    EXPECT_EQ(ProgramSettings::Get<Colour>().name, "blue");
}

}  // namespace
