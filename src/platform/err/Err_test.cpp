/*
 * Tests the pending error, a number and a description held per thread, which Raise sets and Clear
 * or Take empties. Preserve and Attempt are scope objects that put the caller's error back when
 * they end. The state outlives a single test, so each test leaves no error pending at its end.
 */
#include "platform/err/Err.h"

#include <gtest/gtest.h>
#include <thread>

TEST(Err, RaiseTakeAndClear)
{
    Err::Clear();
    EXPECT_FALSE(Err::Failed());
    Err::Raise(Err::FileNotFound);
    EXPECT_TRUE(Err::Failed());
    EXPECT_EQ(Err::Number(), 53);
    EXPECT_EQ(Err::Description(), "File not found");
    // Take hands over the record and clears the pending error in one step, description included.
    Err::Record r = Err::Take();
    EXPECT_EQ(r.number, 53);
    EXPECT_FALSE(Err::Failed());
    EXPECT_TRUE(Err::Description().isEmpty());

    Err::Raise(-2147467259, "Unspecified error");
    EXPECT_EQ(Err::Number(), -2147467259);
    EXPECT_EQ(Err::Description(), "Unspecified error");
    Err::Raise(12345);
    EXPECT_FALSE(Err::Description().isEmpty()) << "an unknown number still gets a description";
    Err::Clear();
}

TEST(Err, IsPerThread)
{
    Err::Raise(Err::PathNotFound);
    // Starts at -1 so that the 0 expected below can only have been written by the other thread.
    int32_t seenByOtherThread = -1;
    std::thread t([&] { seenByOtherThread = Err::Number(); });
    t.join();
    EXPECT_EQ(seenByOtherThread, 0);
    EXPECT_EQ(Err::Number(), 76);
    Err::Clear();
}

TEST(Err, PreserveRestoresTheCallersError)
{
    Err::Raise(Err::TypeMismatch, "callers");
    {
        // The scope both replaces and clears the error; the caller's number and its own text have
        // to survive both.
        Err::Preserve keep;
        Err::Raise(Err::DiskFull);
        Err::Clear();
    }
    EXPECT_EQ(Err::Number(), 13);
    EXPECT_EQ(Err::Description(), "callers");
    Err::Clear();
}

TEST(Err, AttemptStartsCleanTellsTheOutcomeAndGivesTheCallersErrorBack)
{
    Err::Raise(Err::TypeMismatch, "callers");
    {
        Err::Attempt attempt;
        EXPECT_FALSE(attempt.Failed());
        EXPECT_EQ(Err::Number(), 0);
        Err::Raise(Err::PathNotFound);
        EXPECT_TRUE(attempt.Failed());
        // Taking the error makes the same attempt count as succeeded again. The one raised after
        // it ends with the scope.
        EXPECT_EQ(attempt.Take().number, 76);
        EXPECT_TRUE(attempt.Succeeded());
        Err::Raise(Err::DiskFull);
    }
    EXPECT_EQ(Err::Number(), 13);
    EXPECT_EQ(Err::Description(), "callers");
    Err::Clear();
    {
        Err::Attempt attempt;
        Err::Raise(Err::DiskFull);
    }
    EXPECT_FALSE(Err::Failed()) << "no pending error before the attempt, none after it";
}
