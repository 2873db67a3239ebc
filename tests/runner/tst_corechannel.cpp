// The plug-in seen from the app: real channels over the in-process messenger, the
// stand-in core, and workers whose start and end the test can see.

#include "corechannelplugin.h"
#include "runnertest.h"

#include <cairnet_standin.h>
#include <embedding/inprocessmessenger.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

using namespace runnertest;
using namespace std::chrono_literals;
using emb::Value;
using emb::ValueList;
using emb::ValueMap;
using Lines = std::vector<std::string>;

std::string standin(const std::string &fields)
{
    return R"({"outbounds": [], "__cairnet_standin": {)" + fields + "}}";
}

Lines operator+(Lines a, const Lines &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Value startArgs(const std::string &config)
{
    return ValueMap{{Value("config"), Value(config)}};
}

// Worker threads that the test can count, and hold back before they run.
class Workers {
public:
    // The plug-in's startWorker option ends here. Whether a body is parked or launched is decided
    // under the same mutex that defer() and releaseDeferred() take, so no body can fall between
    // the two modes.
    void start(std::function<void()> body)
    {
        std::lock_guard lock(m_mutex);
        if (m_defer) {
            m_deferred.push_back(std::move(body));
            return;
        }
        launchLocked(std::move(body));
    }

    // Affects only bodies handed in from now on; a worker that is already launched keeps running.
    void defer()
    {
        std::lock_guard lock(m_mutex);
        m_defer = true;
    }

    std::size_t deferredCount()
    {
        std::lock_guard lock(m_mutex);
        return m_deferred.size();
    }

    // Ends the hold and empties the list under one lock, so a body handed in meanwhile is launched
    // after these instead of being parked with nobody left to release it. Launch order is arrival
    // order, but the threads may then run in any order.
    void releaseDeferred()
    {
        std::lock_guard lock(m_mutex);
        m_defer = false;
        for (auto &body : m_deferred)
            launchLocked(std::move(body));
        m_deferred.clear();
    }

    // Counts launched workers only. Parked bodies do not keep it waiting, so release them first.
    // Returns false if some worker is still busy after ten seconds.
    bool waitIdle()
    {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, 10s, [&] { return m_live == 0; });
    }

private:
    // The caller holds m_mutex. The count goes up before the thread exists, so waitIdle() cannot
    // see zero between launch and first instruction. The thread is detached, which makes
    // waitIdle() the only way to join it: this object must not be destroyed before that has
    // returned true.
    void launchLocked(std::function<void()> body)
    {
        ++m_live;
        std::thread([this, body = std::move(body)]() mutable {
            body();
            body = nullptr; // what the worker holds goes before the worker counts as done
            std::lock_guard lock(m_mutex);
            --m_live;
            // Notified with the mutex still held: a waiter cannot return from waitIdle(), and so
            // cannot go on to destroy m_idle, while this call is running.
            m_idle.notify_all();
        }).detach();
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_live = 0;
    bool m_defer = false;
    std::vector<std::function<void()>> m_deferred;
};

// Puts the app's side and the runner's side of the channels in one test. Their two queues move
// only when the test pumps them, while workers are real threads, so a test chooses when messages
// are delivered but has to wait for workers.
class CoreChannelTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        makePlugin(true);
    }

    void TearDown() override
    {
        plugin.reset();
        EXPECT_TRUE(workers.waitIdle());
        pump();
        EXPECT_EQ(CairnetStandin_ServicesOpen(), 0);
        EXPECT_EQ(CairnetStandin_TextsLive(), 0);
        EXPECT_EQ(CairnetStandin_BadFrees(), 0);
        RunnerTest::TearDown();
    }

    void makePlugin(bool withService)
    {
        runner::CoreChannelPlugin::Options options;
        // Captures the fixture, so the plug-in must not outlive it.
        options.startWorker = [this](std::function<void()> body) { workers.start(std::move(body)); };
        options.createService = withService;
        plugin = std::make_unique<runner::CoreChannelPlugin>(host, std::move(options));
        plugin->Register(messenger.host());
    }

    // One round of both sides' queues.
    void pump()
    {
        engine.runUntilIdle();
        host.runUntilIdle();
        // The engine runs a second time so that what the host has just queued for it arrives in
        // the same round.
        engine.runUntilIdle();
    }

    // The condition is tested before the first round, so one that already holds runs no queue. On
    // a timeout the ASSERT leaves only this function: the test is marked as failed, but the caller
    // carries on and must cope with an unmet condition.
    template <typename Pred> void pumpUntil(Pred done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
            pump();
            std::this_thread::sleep_for(100us);
        }
    }

    // Sends a call; the answer lands in the returned slot as the queues run.
    std::shared_ptr<std::optional<emb::MethodResponse>> send(const std::string &method, Value arguments = {})
    {
        // Shared by the caller and the callback, so the slot still exists if the answer comes
        // after the caller has dropped its copy.
        auto slot = std::make_shared<std::optional<emb::MethodResponse>>();
        app.invokeMethod(method, std::move(arguments), [this, slot, method](const emb::MethodResponse &r) {
            *slot = r;
            timeline.push_back("reply:" + method);
        });
        return slot;
    }

    // Pumps until the answer is there, which also delivers status events queued ahead of it.
    // Events queued behind the answer may still be waiting, so tests that compare events call
    // pump() or settle() afterwards.
    emb::MethodResponse call(const std::string &method, Value arguments = {})
    {
        auto slot = send(method, std::move(arguments));
        pumpUntil([&] { return slot->has_value(); });
        // After a timeout the slot is empty; a failure answer takes its place, so the caller's
        // checks fail instead of reading an empty optional.
        return slot->value_or(emb::MethodResponse::failure({}));
    }

    // Waits for every worker and delivers what they queued.
    void settle()
    {
        // Waiting comes before pumping, because a worker may queue messages right up to its end.
        ASSERT_TRUE(workers.waitIdle());
        pump();
    }

    // Subscribes and returns once the first event, the current status, has arrived. A test that
    // calls this first therefore finds "STOPPED" at the head of both events and timeline.
    void listen()
    {
        status.listen({}, {[this](const Value &event) {
                               const auto *map = event.get<ValueMap>();
                               ASSERT_NE(map, nullptr);
                               ASSERT_EQ(map->size(), 2u);
                               ASSERT_EQ(map->at(Value("type")), Value("status"));
                               const auto *data = map->at(Value("data")).get<std::string>();
                               ASSERT_NE(data, nullptr);
                               events.push_back(*data);
                               timeline.push_back("event:" + *data);
                           },
                           [this](const emb::CallError &e) { timeline.push_back("error:" + e.code); },
                           {}});
        // Growth is awaited, not a non-empty list, because events may still hold entries from
        // before. Reading the size after listen() is sound only because the event is delivered by
        // the queues and not inside that call.
        const std::size_t before = events.size();
        pumpUntil([&] { return events.size() > before; });
    }

    // Empties events but leaves timeline as it is.
    Lines takeEvents()
    {
        Lines out;
        out.swap(events);
        return out;
    }

    Lines consoleLines() const { return os.stdoutLines(); }

    // The kind is checked as well as the text, because an unimplemented method or a missing
    // handler is also "not a success" and must not pass for an error the plug-in chose to send.
    static void expectError(const emb::MethodResponse &r, const std::string &code, const std::string &message)
    {
        ASSERT_FALSE(r.isSuccess());
        EXPECT_EQ(r.error().kind, emb::CallErrorKind::Error);
        EXPECT_EQ(r.error().code, code);
        EXPECT_EQ(r.error().message, message);
        EXPECT_TRUE(r.error().details.isNull());
    }

    emb::ManualTaskRunner engine; // the app's thread
    emb::ManualTaskRunner host;   // the runner's UI thread
    emb::InProcessMessenger messenger{engine, host};
    emb::MethodChannel app{messenger.engine(), runner::kCoreChannelName};
    emb::EventChannel status{messenger.engine(), runner::kStatusChannelName};
    Workers workers;
    // Declared after the queues, the messenger and workers, so it is destroyed before them even
    // when TearDown has not reset it.
    std::unique_ptr<runner::CoreChannelPlugin> plugin;
    Lines events;
    // Replies and events in one list, in order of delivery; events alone could not show how the
    // two interleave.
    Lines timeline;
};

struct StartRow {
    const char *name;
    Value arguments;
    std::optional<std::pair<std::string, std::string>> error; // nullopt: success true
    Lines events;                                            // after the first STOPPED
};

class StartZelTable : public CoreChannelTest, public ::testing::WithParamInterface<StartRow> {};

TEST_P(StartZelTable, AnswersAndReports)
{
    const StartRow &row = GetParam();
    listen();
    const emb::MethodResponse r = call("startZel", row.arguments);
    if (row.error) {
        expectError(r, row.error->first, row.error->second);
    } else {
        ASSERT_TRUE(r.isSuccess());
        EXPECT_EQ(r.value(), Value(true));
    }
    // The events are compared only once the worker has ended and its messages are delivered, so a
    // surplus event would be noticed too.
    settle();
    EXPECT_EQ(takeEvents(), (Lines{"STOPPED"} + row.events));
    call("stopZel");
}

// The bytes 0xff and 0xfe occur in no valid UTF-8 text, so this is a well-formed std::string that
// cannot pass as a string configuration.
const std::string kInvalidUtf8 = "{\"a\": \"\xff\xfe\"}";

// Rows refused for their arguments expect no events, because the service's status never moves.
// Rows that fail in the core expect "STARTING" and then "STOPPED", so a failed start ends in the
// state it began from. The row name becomes part of the test name and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, StartZelTable,
    ::testing::Values(
        StartRow{"List", ValueList{Value("{}")}, std::pair{"INVALID_ARGS", "Arguments must be a map"}, {}},
        StartRow{"Null", Value(), std::pair{"INVALID_ARGS", "Arguments must be a map"}, {}},
        StartRow{"Text", Value("{}"), std::pair{"INVALID_ARGS", "Arguments must be a map"}, {}},
        StartRow{"NoConfig", ValueMap{{Value("cfg"), Value("{}")}}, std::pair{"INVALID_CONFIG", "Configuration is required"}, {}},
        StartRow{"Number", ValueMap{{Value("config"), Value(5)}},
                 std::pair{"INVALID_CONFIG", "Configuration must be a string"}, {}},
        StartRow{"NullConfig", ValueMap{{Value("config"), Value()}},
                 std::pair{"INVALID_CONFIG", "Configuration must be a string"}, {}},
        StartRow{"Bytes", ValueMap{{Value("config"), Value(emb::Bytes{'{', '}'})}},
                 std::pair{"INVALID_CONFIG", "Configuration must be a string"}, {}},
        StartRow{"NotUtf8", startArgs(kInvalidUtf8), std::pair{"INVALID_CONFIG", "Configuration must be a string"}, {}},
        StartRow{"Success", startArgs("{}"), std::nullopt, {"STARTING", "STARTED"}},
        StartRow{"OtherKeysIgnored", ValueMap{{Value("config"), Value("{}")}, {Value("extra"), Value(1)}}, std::nullopt,
                 {"STARTING", "STARTED"}},
        StartRow{"EmptyConfigReachesTheCore", startArgs(""), std::pair{"START_FAILED", "Failed to start service"},
                 {"STARTING", "STOPPED"}},
        StartRow{"CreateFails", startArgs(standin(R"("failNewService": "no tun")")),
                 std::pair{"START_FAILED", "Failed to start service"}, {"STARTING", "STOPPED"}},
        StartRow{"CoreStartFails", startArgs(standin(R"("failStart": "tun busy")")),
                 std::pair{"START_FAILED", "Failed to start service"}, {"STARTING", "STOPPED"}}),
    [](const auto &info) { return std::string(info.param.name); });

struct StopRow {
    const char *name;
    std::optional<std::string> startWith; // nullopt: stop while stopped
    bool succeeds;
    Lines events;
};

class StopZelTable : public CoreChannelTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(StopZelTable, AnswersAndReports)
{
    const StopRow &row = GetParam();
    if (row.startWith) {
        ASSERT_TRUE(call("startZel", startArgs(*row.startWith)).isSuccess());
        settle();
    }
    listen();
    // Drops the status that listen() waited for, "STOPPED" or "STARTED" depending on the row, so
    // that only events caused by the stop are compared.
    takeEvents();
    const int closesBefore = static_cast<int>(CairnetStandin_ServiceCloseCalls());
    const emb::MethodResponse r = call("stopZel");
    if (row.succeeds) {
        ASSERT_TRUE(r.isSuccess());
        EXPECT_EQ(r.value(), Value(true));
    } else {
        expectError(r, "STOP_FAILED", "Failed to stop service");
    }
    // One pump is enough, as the stop itself does not run on a worker.
    pump();
    EXPECT_EQ(takeEvents(), row.events);
    // Stopping while stopped succeeds without a close call to the core and without the console
    // line checked below.
    EXPECT_EQ(CairnetStandin_ServiceCloseCalls() - closesBefore, row.startWith ? 1 : 0);
    const Lines console = consoleLines();
    EXPECT_EQ(std::count(console.begin(), console.end(), "Stopping Windows service"), row.startWith ? 1 : 0);
    EXPECT_EQ(call("getZelStatus").value(), Value("STOPPED"));
}

// In the CloseFails row the call answers STOP_FAILED, yet the events and the later status query
// still end at "STOPPED": a failed close does not leave the service marked as running.
INSTANTIATE_TEST_SUITE_P(Table, StopZelTable,
                         ::testing::Values(StopRow{"WhileStopped", std::nullopt, true, {}},
                                           StopRow{"WhileStarted", "{}", true, {"STOPPING", "STOPPED"}},
                                           StopRow{"CloseFails", standin(R"("failClose": "close hurt")"), false,
                                                   {"STOPPING", "STOPPED"}}),
                         [](const auto &info) { return std::string(info.param.name); });

struct NoServiceRow {
    const char *name;
    std::string method;
    Value arguments;
    std::optional<std::pair<std::string, std::string>> error;
    Value value;
};

class WithoutService : public CoreChannelTest, public ::testing::WithParamInterface<NoServiceRow> {};

TEST_P(WithoutService, Answers)
{
    // SetUp has already made a plug-in with a service. It is destroyed before its replacement is
    // built, so the two never exist side by side on the same channels.
    plugin.reset();
    makePlugin(false);
    const NoServiceRow &row = GetParam();
    const emb::MethodResponse r = call(row.method, row.arguments);
    if (row.error) {
        expectError(r, row.error->first, row.error->second);
    } else {
        ASSERT_TRUE(r.isSuccess());
        EXPECT_EQ(r.value(), row.value);
    }
    EXPECT_EQ(CairnetStandin_ServicesCreated(), 0);
}

// StartArgumentsFirst sends a number with no service present and expects INVALID_ARGS, which fixes
// the order of the checks: arguments first, service second. The status query needs no service and
// answers "STOPPED".
INSTANTIATE_TEST_SUITE_P(
    Table, WithoutService,
    ::testing::Values(NoServiceRow{"Start", "startZel", startArgs("{}"), std::pair{"NO_SERVICE", "Service not initialized"}, {}},
                      NoServiceRow{"StartArgumentsFirst", "startZel", Value(1), std::pair{"INVALID_ARGS", "Arguments must be a map"}, {}},
                      NoServiceRow{"Stop", "stopZel", {}, std::pair{"NO_SERVICE", "Service not initialized"}, {}},
                      NoServiceRow{"Status", "getZelStatus", {}, std::nullopt, Value("STOPPED")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CoreChannelTest, UnknownMethodsAreNotImplemented)
{
    // Method names are matched exactly, including case, and the empty name is unknown too.
    for (const char *method : {"selectOutbound", "startzel", "StopZel", ""}) {
        const emb::MethodResponse r =
            call(method, ValueMap{{Value("groupTag"), Value("DomesticSplit")}, {Value("outboundTag"), Value("Proxy")}});
        ASSERT_FALSE(r.isSuccess()) << method;
        EXPECT_EQ(r.error().kind, emb::CallErrorKind::NotImplemented) << method;
    }
}

TEST_F(CoreChannelTest, StartLogsTheConfigLengthInBytes)
{
    ASSERT_TRUE(call("startZel", startArgs("{\"n\":\"é\"}")).isSuccess());
    settle();
    const Lines console = consoleLines();
    // The config has nine characters, but é takes two bytes in UTF-8, which gives 10.
    EXPECT_NE(std::find(console.begin(), console.end(), "Starting Windows service with config (length: 10)"),
              console.end());
    EXPECT_EQ(call("getZelStatus").value(), Value("STARTED"));
}

TEST_F(CoreChannelTest, PathMethods)
{
    EXPECT_EQ(call("getLogFilePath").value(), Value(runner::pathToUtf8(logFile())));
    EXPECT_EQ(logMessages().at(1), "Log file initialized") << "asking for the path prepares the log";
    EXPECT_EQ(call("getRuleSetDir").value(), Value(runner::pathToUtf8(baseFolder() / "rules")));
    EXPECT_TRUE(fs::is_directory(baseFolder() / "rules"));

    fs::remove_all(baseFolder() / "rules");
    // A plain file with the folder's name makes creating the directory fail.
    writeFile(baseFolder() / "rules", "in the way");
    EXPECT_EQ(call("getRuleSetDir").value(), Value()) << "null when the folder cannot be made";

    // With no roaming folder the log path falls back to the bare file name, while the rules folder
    // has no fallback and is null. The log path differs from the first answer above, so it is not
    // fixed by the first call.
    os.setRoamingAppDataDir(std::nullopt);
    EXPECT_EQ(call("getLogFilePath").value(), Value("debug.log"));
    EXPECT_EQ(call("getRuleSetDir").value(), Value());
}

struct PermissionRow {
    const char *name;
    std::string method;
    bool admin;
    std::optional<std::uint32_t> enableLua;
    bool value;
    Lines console;
};

class PermissionMethods : public CoreChannelTest, public ::testing::WithParamInterface<PermissionRow> {};

TEST_P(PermissionMethods, AnswerFromAWorker)
{
    const PermissionRow &row = GetParam();
    // Both values are set before the first call, because the answers are cached for the process;
    // SetUp cleared what earlier tests had cached.
    os.setAdministrator(row.admin);
    os.setEnableLua(row.enableLua);
    const emb::MethodResponse r = call(row.method);
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), Value(row.value));
    settle();
    // Compares the whole console output, so an unexpected extra line fails the row as well.
    EXPECT_EQ(consoleLines(), row.console);
}

// An unreadable UAC setting counts as enabled. With UAC off, a request is granted even to a
// process that is not an administrator, and the administrator line is not printed.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionMethods,
    ::testing::Values(
        PermissionRow{"CheckAdmin", "checkZelPermission", true, 1, true, {"Check permission - Running as admin: Yes"}},
        PermissionRow{"CheckNotAdmin", "checkZelPermission", false, 1, false, {"Check permission - Running as admin: No"}},
        PermissionRow{"UacUnreadable", "isUACEnabled", false, std::nullopt, true, {}},
        PermissionRow{"UacOff", "isUACEnabled", false, 0, false, {}},
        PermissionRow{"RequestWithUacOff", "requestZelPermission", false, 0, true,
                      {"Request permission called", "UAC is disabled, assuming permission granted"}},
        PermissionRow{"RequestAsAdmin", "requestZelPermission", true, 1, true,
                      {"Request permission called", "Already running as administrator"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CoreChannelTest, WorkerRepliesAfterItsStatusEvents)
{
    listen();
    call("startZel", startArgs("{}"));
    settle();
    EXPECT_EQ(timeline, (Lines{"event:STOPPED", "event:STARTING", "event:STARTED", "reply:startZel"}));

    // Cleared only after settle(), so nothing from the first start can turn up in the second list.
    timeline.clear();
    call("stopZel");
    pump();
    call("startZel", startArgs(standin(R"("failStart": "no")")));
    settle();
    // The stop runs on the UI thread and answers at once; only its events are queued.
    EXPECT_EQ(timeline, (Lines{"reply:stopZel", "event:STOPPING", "event:STOPPED", "event:STARTING",
                               "event:STOPPED", "reply:startZel"}));
}

TEST_F(CoreChannelTest, TwoStartsAcceptedBackToBackCreateOneService)
{
    listen();
    // With both bodies parked, the second call is accepted before the first has changed the
    // status. The refusal must then come from the worker, which is why the loser gets START_FAILED
    // and not ALREADY_RUNNING.
    workers.defer();
    auto first = send("startZel", startArgs("{}"));
    auto second = send("startZel", startArgs("{}"));
    pumpUntil([&] { return workers.deferredCount() == 2; });
    workers.releaseDeferred();
    pumpUntil([&] { return first->has_value() && second->has_value(); });
    settle();

    // The released threads race, so either call may win; the test counts successes and then
    // examines whichever one lost.
    const int successes = (first->value().isSuccess() ? 1 : 0) + (second->value().isSuccess() ? 1 : 0);
    EXPECT_EQ(successes, 1);
    expectError(first->value().isSuccess() ? second->value() : first->value(), "START_FAILED",
                "Failed to start service");
    EXPECT_EQ(CairnetStandin_ServicesCreated(), 1);
    // A single "STARTING" shows that the losing start reports no status of its own.
    EXPECT_EQ(takeEvents(), (Lines{"STOPPED", "STARTING", "STARTED"}));
}

TEST_F(CoreChannelTest, StartDuringAStartWaitsAndIsRefused)
{
    auto first = send("startZel", startArgs(standin(R"("holdStart": true)")));
    pumpUntil([&] { return CairnetStandin_HeldStarts() == 1; });
    // The second call's status check waits for the service mutex, which the held start
    // owns; something else has to let that start finish.
    std::thread releaser([] {
        // The pause lets the second call reach its wait. The result does not depend on it: after
        // an earlier release the service would already be running, and the second call would be
        // refused just the same.
        std::this_thread::sleep_for(30ms);
        CairnetStandin_ReleaseHeldStarts();
    });
    const emb::MethodResponse second = call("startZel", startArgs("{}"));
    releaser.join();
    expectError(second, "ALREADY_RUNNING", "Service is already running");
    pumpUntil([&] { return first->has_value(); });
    EXPECT_TRUE(first->value().isSuccess());
    EXPECT_EQ(CairnetStandin_ServicesCreated(), 1);
}

TEST_F(CoreChannelTest, LateListenerGetsTheCurrentStatusOnce)
{
    ASSERT_TRUE(call("startZel", startArgs("{}")).isSuccess());
    settle();
    listen();
    pump();
    // The pump before this would have delivered a repeat, so the exact comparison also proves that
    // the status came once.
    EXPECT_EQ(takeEvents(), Lines{"STARTED"});

    status.cancel();
    pump();
    call("stopZel");
    pump();
    EXPECT_EQ(takeEvents(), Lines{}) << "a cancelled listener hears nothing";

    listen();
    pump();
    EXPECT_EQ(takeEvents(), Lines{"STOPPED"}) << "a new subscription starts from the current status";
}

TEST_F(CoreChannelTest, ShutdownWithAStartInFlight)
{
    listen();
    auto reply = send("startZel", startArgs(standin(R"("holdStart": true)")));
    pumpUntil([&] { return CairnetStandin_HeldStarts() == 1; });
    pump(); // "STARTING" was queued before the core was called
    std::thread releaser([] {
        std::this_thread::sleep_for(30ms);
        CairnetStandin_ReleaseHeldStarts();
    });
    plugin->Shutdown(); // waits for the start, then stops what it started
    releaser.join();
    EXPECT_EQ(CairnetStandin_ServicesOpen(), 0) << "the stop is synchronous";
    plugin.reset();
    settle();
    EXPECT_EQ(takeEvents(), (Lines{"STOPPED", "STARTING"})) << "nothing reaches the app after shut-down";
    // The held start may or may not have been answered by now. Both are accepted; only a success
    // would be wrong, since the service has been stopped.
    if (reply->has_value()) {
        EXPECT_FALSE(reply->value().isSuccess());
    }
    const emb::MethodResponse after = call("getZelStatus");
    ASSERT_FALSE(after.isSuccess());
    // MissingHandler, unlike NotImplemented, means that nobody is registered on the channel any
    // more.
    EXPECT_EQ(after.error().kind, emb::CallErrorKind::MissingHandler);
}

TEST_F(CoreChannelTest, WorkerThatOutlivesThePluginStopsWhatItStarted)
{
    workers.defer();
    auto reply = send("startZel", startArgs("{}"));
    // A parked body proves that the plug-in accepted the call before it is destroyed.
    pumpUntil([&] { return workers.deferredCount() == 1; });
    plugin.reset();
    workers.releaseDeferred(); // runs against the service it shares, with nobody to tell
    settle();
    // One service created shows that the orphaned worker really ran and was not just dropped; none
    // open shows that it closed the service again.
    EXPECT_EQ(CairnetStandin_ServicesCreated(), 1);
    EXPECT_EQ(CairnetStandin_ServicesOpen(), 0);
    if (reply->has_value()) {
        EXPECT_FALSE(reply->value().isSuccess());
    }
}

} // namespace
