#pragma once
// The fixture of the profile and store tests: a home of their own, no error left from before.
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "testing/TempHome.h"

class NameSpaceTest : public ::testing::Test
{
protected:
    void SetUp() override { Err::Clear(); }
    TempHome home;
};
