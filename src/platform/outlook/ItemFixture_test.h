#pragma once
// The fixture of the item tests: a home and a profile of their own, the clock put back after.
#include <gtest/gtest.h>
#include <memory>

#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/win/Clock.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

class ItemTest : public ::testing::Test
{
protected:
    void SetUp() override { Err::Clear(); }
    void TearDown() override { Win::ResetClockSource(); }

    static void expectGone(const Outlook::ItemPtr& item)
    {
        Err::Clear();
        EXPECT_EQ(item->Subject(), QString());
        EXPECT_EQ(Err::Number(), Outlook::Error::ItemMovedOrDeleted);
        Err::Clear();
        EXPECT_FALSE(item->Move(nullptr));
        item->Save();
        EXPECT_EQ(Err::Number(), Outlook::Error::ItemMovedOrDeleted);
        Err::Clear();
    }

    TempHome home;
    std::unique_ptr<TestProfile> profile = std::make_unique<TestProfile>();
};
