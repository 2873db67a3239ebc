// The stand-in must be strict enough that a runner bug shows: wrong options, unknown
// handles, unfreed or twice-freed texts, log calls after a close.

#include <cairnet.h>
#include <cairnet_standin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LogRecord {
    // An owned copy, so a record stays valid whatever happens to the callback's pointer after the
    // call returns.
    std::string text;
    std::thread::id thread;
};

// Guards logRecords, because the callback runs both on the test's thread (the line logged during
// NewService) and on the service's log thread.
std::mutex logMutex;
std::vector<LogRecord> logRecords;

void collectLog(const char *text)
{
    std::lock_guard lock(logMutex);
    logRecords.push_back({text, std::this_thread::get_id()});
}

// Returns a copy made under the lock, so a test can walk the records while the log thread is still
// appending.
std::vector<LogRecord> logged()
{
    std::lock_guard lock(logMutex);
    return logRecords;
}

// Takes ownership of a returned text: it copies the characters before FreeString ends their life.
// A null pointer, which most calls here use for "no error", becomes nullopt and so stays distinct
// from an empty text.
std::optional<std::string> take(char *text)
{
    if (text == nullptr)
        return std::nullopt;
    std::string copy(text);
    FreeString(text);
    return copy;
}

CairnetServiceOptions options()
{
    // The braces zero the whole record, reserved bytes included. NewService rejects a record with
    // a non-zero reserved byte, so a plain declaration without them could fail at random.
    CairnetServiceOptions o{};
    o.logCallback = &collectLog;
    return o;
}

class CairnetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CairnetStandin_ResetSetup();
        CairnetStandin_ResetCounters();
        {
            std::lock_guard lock(logMutex);
            logRecords.clear();
        }
        // The random number keeps test processes that run side by side out of each other's folder.
        // It must exist before setUpCore, since Setup refuses a path that is not a folder.
        base = fs::temp_directory_path() / ("cairnet-test-" + std::to_string(std::random_device{}()));
        fs::remove_all(base);
        fs::create_directories(base);
    }

    // Runs after each test, even one that an ASSERT cut short, so a leaked service or text is
    // charged to the test that caused it. A test that makes bad frees on purpose has to reset the
    // counters itself.
    void TearDown() override
    {
        EXPECT_EQ(CairnetStandin_ServicesOpen(), 0) << "a test left a service open";
        EXPECT_EQ(CairnetStandin_TextsLive(), 0) << "a returned text was not freed";
        EXPECT_EQ(CairnetStandin_BadFrees(), 0);
        fs::remove_all(base);
    }

    // Not part of SetUp, because some tests need a core that is not set up or call Setup
    // themselves. ASSERT_EQ needs a function returning void, and its failure leaves only this
    // helper.
    void setUpCore()
    {
        const std::string b = base.string();
        ASSERT_EQ(take(::Setup(b.c_str(), b.c_str(), "/tmp", 0, 0)), std::nullopt);
    }

    // Passes -1 as the descriptor, which is accepted, whereas -2 is rejected in the table below.
    // The result is a handle, or a negative number on failure.
    int64_t create(const std::string &config)
    {
        const CairnetServiceOptions o = options();
        return NewService(config.c_str(), -1, &o);
    }

    fs::path base;
};

TEST_F(CairnetTest, SetupChecksItsFoldersAndRunsOnce)
{
    const std::string b = base.string();
    const std::string file = (base / "file").string();
    fs::create_directories(base);
    { std::FILE *f = std::fopen(file.c_str(), "w"); std::fclose(f); }

    // The message ends with the offending path, which is empty here.
    EXPECT_EQ(take(::Setup("", b.c_str(), "", 0, 0)), "base path is not a folder: ");
    EXPECT_EQ(take(::Setup(file.c_str(), b.c_str(), "", 0, 0)), "base path is not a folder: " + file);
    EXPECT_EQ(take(::Setup(b.c_str(), file.c_str(), "", 0, 0)), "working path is not a folder: " + file);
    // The three rejected calls before this one do not use up the single allowed setup.
    EXPECT_EQ(take(::Setup(b.c_str(), b.c_str(), "/tmp", 0, 7)), std::nullopt);
    // Arguments are looked up by position from zero within their type: text 2 is the third string,
    // flag 1 the second number.
    EXPECT_STREQ(CairnetStandin_SetupText(2), "/tmp");
    EXPECT_EQ(CairnetStandin_SetupFlag(1), 7);
    EXPECT_EQ(take(::Setup(b.c_str(), b.c_str(), "/tmp", 0, 0)), "Setup called more than once");
    // Refused calls count too: three bad folders, one success and one repeat make 5.
    EXPECT_EQ(CairnetStandin_SetupCalls(), 5);

    CairnetStandin_ResetSetup();
    // The requested failure applies to one call and leaves the core not set up, so the next Setup
    // succeeds instead of being reported as a repeat.
    CairnetStandin_FailNextSetup("disk on fire");
    EXPECT_EQ(take(::Setup(b.c_str(), b.c_str(), "/tmp", 0, 0)), "disk on fire");
    EXPECT_EQ(take(::Setup(b.c_str(), b.c_str(), "/tmp", 0, 0)), std::nullopt);

    SetMemoryLimit(1);
    EXPECT_EQ(CairnetStandin_SetMemoryLimitCalls(), 1);
    EXPECT_EQ(CairnetStandin_LastMemoryLimit(), 1);
}

// Leaves out setUpCore on purpose, so even a valid configuration must fail.
TEST_F(CairnetTest, NewServiceNeedsSetup)
{
    EXPECT_LT(create("{}"), 0);
    EXPECT_EQ(take(LibcairnetGetLastError()), "core is not set up");
}

struct Rejection {
    const char *name;
    std::optional<std::string> config; // nullopt: a null pointer
    int32_t fd;
    int optionsFault; // 0 none, 1 null record, 2 reserved byte before, 3 reserved byte after
    // nullopt: NewService fails but leaves no error text, which is a different outcome from an
    // empty one.
    std::optional<std::string> lastError;
};

class NewServiceRejects : public CairnetTest, public ::testing::WithParamInterface<Rejection> {};

// Each row must fail before a service exists: no creation is counted, and not even the line
// normally logged during NewService appears.
TEST_P(NewServiceRejects, WithTheReason)
{
    setUpCore();
    const Rejection &row = GetParam();
    CairnetServiceOptions o = options();
    if (row.optionsFault == 2)
        o.reserved0[3] = 1;
    if (row.optionsFault == 3)
        o.reserved1[79] = 1;
    const int64_t handle =
        NewService(row.config ? row.config->c_str() : nullptr, row.fd, row.optionsFault == 1 ? nullptr : &o);
    // Only a negative result means failure, since 0 can be a real handle.
    EXPECT_LT(handle, 0);
    EXPECT_EQ(take(LibcairnetGetLastError()), row.lastError);
    EXPECT_EQ(CairnetStandin_ServicesCreated(), 0);
    EXPECT_TRUE(logged().empty());
}

// Each row spoils one thing and keeps the rest valid, so the expected text can come only from that
// fault. The name function turns the row's name into the test's name, so names must be unique and
// contain only characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Table, NewServiceRejects,
    ::testing::Values(
        Rejection{"NullConfig", std::nullopt, -1, 0, "configuration is missing"},
        Rejection{"NotJson", "{\"outbounds\": [", -1, 0, "configuration is not valid JSON"},
        Rejection{"EmptyText", "", -1, 0, "configuration is not valid JSON"},
        Rejection{"List", "[1, 2]", -1, 0, "configuration is not a JSON object"},
        Rejection{"Number", "42", -1, 0, "configuration is not a JSON object"},
        Rejection{"NullRecord", "{}", -1, 1, "options record is missing"},
        Rejection{"ReservedHead", "{}", -1, 2, "options record: reserved bytes must be zero"},
        Rejection{"ReservedTail", "{}", -1, 3, "options record: reserved bytes must be zero"},
        Rejection{"BadFd", "{}", -2, 0, "invalid file descriptor -2"},
        Rejection{"ReservedKeyNotObject", "{\"__cairnet_standin\": 1}", -1, 0, "__cairnet_standin must be an object"},
        Rejection{"BadDelay", "{\"__cairnet_standin\": {\"startDelayMs\": -4}}", -1, 0,
                  "startDelayMs must be a whole number >= 0"},
        Rejection{"BadLines", "{\"__cairnet_standin\": {\"logLines\": [1]}}", -1, 0,
                  "logLines must be a list of strings"},
        Rejection{"AskedWithReason", "{\"__cairnet_standin\": {\"failNewService\": \"no tun device\"}}", -1, 0,
                  "no tun device"},
        Rejection{"AskedWithoutReason", "{\"__cairnet_standin\": {\"failNewService\": null}}", -1, 0,
                  std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CairnetTest, HandlesCountFromOneAndUnknownOnesAreErrors)
{
    setUpCore();
    const int64_t a = create("{}");
    const int64_t b = create("{\"log\": {}}");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(take(ServiceStart(99)), "unknown service handle 99");
    EXPECT_EQ(take(ServiceClose(99)), "unknown service handle 99");
    EXPECT_EQ(take(ServiceClose(a)), std::nullopt);
    // Closing removes the handle, so a second close gets the same answer as a handle that never
    // existed.
    EXPECT_EQ(take(ServiceClose(a)), "unknown service handle 1") << "a closed handle is dead";
    EXPECT_EQ(take(ServiceClose(b)), std::nullopt);
    EXPECT_EQ(create("{}"), 3) << "handles are not reused";
    EXPECT_EQ(take(ServiceClose(3)), std::nullopt);
}

// Handle 0 is worth forcing because a runner that tests a handle for truth would take it for "no
// service".
TEST_F(CairnetTest, ReservedKeyChoosesHandleAndFailures)
{
    setUpCore();
    const int64_t zero = create(R"({"__cairnet_standin": {"handle": 0, "failClose": "close hurt"}})");
    EXPECT_EQ(zero, 0);
    // The first service still holds 0, so asking for it again must fail rather than replace that
    // service.
    EXPECT_LT(create(R"({"__cairnet_standin": {"handle": 0}})"), 0);
    EXPECT_EQ(take(LibcairnetGetLastError()), "service handle 0 is in use");
    EXPECT_EQ(take(ServiceStart(zero)), std::nullopt);
    EXPECT_EQ(take(ServiceStart(zero)), "service 0 is already started");
    EXPECT_EQ(take(ServiceClose(zero)), "close hurt");
    EXPECT_EQ(CairnetStandin_ServicesOpen(), 0) << "a failed close still closes";

    const int64_t failing = create(R"({"__cairnet_standin": {"failStart": "tun busy"}})");
    EXPECT_EQ(take(ServiceStart(failing)), "tun busy");
    EXPECT_EQ(CairnetStandin_ServicesRunning(), 0);
    // A service whose start failed remains open and still has to be closed.
    EXPECT_EQ(take(ServiceClose(failing)), std::nullopt);
}

TEST_F(CairnetTest, HeldStartWaitsForRelease)
{
    setUpCore();
    const int64_t h = create(R"({"__cairnet_standin": {"holdStart": true}})");
    // Starts as a text so that nullopt at the end proves ServiceStart returned without error, not
    // that the thread never wrote.
    std::optional<std::string> result = "unset";
    std::thread starter([&] { result = take(ServiceStart(h)); });
    // Waits until the other thread is really inside the held start. Releasing earlier could come
    // before there was anything to release.
    ASSERT_TRUE(CairnetStandin_WaitForHeldStarts(1, 5000));
    EXPECT_EQ(CairnetStandin_ServicesRunning(), 0);
    CairnetStandin_ReleaseHeldStarts();
    // The join also makes the starter's write to result visible here; reading it sooner would be a
    // data race.
    starter.join();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(CairnetStandin_HeldStarts(), 0);
    EXPECT_EQ(take(ServiceClose(h)), std::nullopt);
}

TEST_F(CairnetTest, LogsOnceInlineThenFromItsOwnThreadUntilClosed)
{
    setUpCore();
    const int64_t h = create(R"({"__cairnet_standin": {"logLines": ["first", "second"], "logIntervalMs": 1}})");
    auto records = logged();
    // NewService has logged before returning, so this line needs no waiting.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "INFO cairnet stand-in: service 1 created");
    EXPECT_EQ(records[0].thread, std::this_thread::get_id());

    EXPECT_EQ(take(ServiceStart(h)), std::nullopt);
    // Five calls cover the running line, the two configured lines, the first heartbeat and one
    // more. With the inline line, that makes the six records required below.
    while (CairnetStandin_ThreadLogCalls() < 5)
        std::this_thread::yield();
    EXPECT_EQ(take(ServiceClose(h)), std::nullopt);
    const int64_t afterClose = CairnetStandin_ThreadLogCalls();

    records = logged();
    ASSERT_GE(records.size(), 6u);
    // The running and heartbeat lines carry terminal colour codes around the level, while the
    // inline line and the configured ones arrive plain.
    EXPECT_EQ(records[1].text, "\x1b[36mINFO\x1b[0m cairnet stand-in: service 1 running");
    EXPECT_EQ(records[2].text, "first");
    EXPECT_EQ(records[3].text, "second");
    EXPECT_EQ(records[4].text, "\x1b[37mDEBUG\x1b[0m cairnet stand-in: service 1 heartbeat");
    // Starts at 1 because record 0 was logged inline on this thread.
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_NE(records[i].thread, std::this_thread::get_id());
    // At an interval of 1 ms, a log thread that survived the close would add several calls in this
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(CairnetStandin_ThreadLogCalls(), afterClose) << "the log thread ends with the close";
}

// Holds the raw pointers instead of using take, because the test must free one of them twice.
TEST_F(CairnetTest, EveryTextIsTrackedAndDoubleFreesAreCaught)
{
    const CairnetServiceOptions o = options();
    ASSERT_LT(NewService("[]", -1, &o), 0);
    char *error = LibcairnetGetLastError();
    char *version = Version();
    char *check = CheckConfig("nope");
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(version, "cairnet stand-in 1.0");
    EXPECT_STREQ(check, "configuration is not valid JSON");
    EXPECT_EQ(CheckConfig("{\"a\": 1}"), nullptr);
    // The null from the valid configuration is no text and is not counted, which leaves the error,
    // the version and the failed check.
    EXPECT_EQ(CairnetStandin_TextsReturned(), 3);
    EXPECT_EQ(CairnetStandin_TextsLive(), 3);

    FreeString(error);
    FreeString(version);
    FreeString(check);
    // Freeing null counts neither as a free nor as a bad one.
    FreeString(nullptr);
    EXPECT_EQ(CairnetStandin_TextsFreed(), 3);
    EXPECT_EQ(CairnetStandin_BadFrees(), 0);

    FreeString(version); // freed twice: counted, not passed on to the heap
    char local[] = "not ours";
    FreeString(local);
    EXPECT_EQ(CairnetStandin_BadFrees(), 2);
    // Clears the two deliberate bad frees, which TearDown would otherwise report as a failure.
    CairnetStandin_ResetCounters();
}

// Setup is given a working path, yet the process's own current directory must not follow it.
TEST_F(CairnetTest, WorkingDirectoryStaysPut)
{
    const fs::path before = fs::current_path();
    setUpCore();
    const int64_t h = create("{}");
    EXPECT_EQ(take(ServiceStart(h)), std::nullopt);
    EXPECT_EQ(take(ServiceClose(h)), std::nullopt);
    EXPECT_EQ(fs::current_path(), before);
}

} // namespace
