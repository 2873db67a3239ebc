// The shared helpers of the platform layer and the fake's virtual time.

#include "fakeplatform.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PathText, Utf8RoundTrip)
{
    const std::string text = "/home/jürgen/データ/com.ombrask.vantorel";
    EXPECT_EQ(runner::pathToUtf8(runner::pathFromUtf8(text)), text);
}

TEST(FakePlatform, SleepAdvancesVirtualTimeExactly)
{
    runner::FakePlatform fake;
    const auto start = fake.steadyNow();
    fake.sleepFor(std::chrono::milliseconds(500));
    // A negative sleep must leave the clock alone; the total stays 500 ms, not 5 ns less.
    fake.sleepFor(std::chrono::nanoseconds(-5));
    EXPECT_EQ(fake.steadyNow() - start, std::chrono::milliseconds(500));
    // A line counts as finished only at its newline, so "tw" and "o" from two writes join into
    // "two".
    fake.writeStdout("one\ntw");
    fake.writeStdout("o\n");
    EXPECT_EQ(fake.stdoutLines(), (std::vector<std::string>{"one", "two"}));
}

} // namespace
