#include "runnertest.h"
#include "vpnservice.h"

#include <cairnet_standin.h>
#include <embedding/taskrunner.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace runnertest;
using runner::VpnService;
using Lines = std::vector<std::string>;

// The argument is raw JSON members without the outer braces, separated by commas when there are
// several. For "handle": 0 the extra object becomes {"handle": 0}; the closing "}}" ends that
// object and the whole configuration.
std::string standin(const std::string &fields)
{
    return R"({"outbounds": [], "__cairnet_standin": {)" + fields + "}}";
}

class VpnServiceTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        service = makeService();
    }

    // The order matters: destroying the service closes what is still running, and the queue is
    // then emptied while the list its callbacks write to still exists. Only after that are the
    // counters final, so a leak in any test using this fixture shows up here.
    void TearDown() override
    {
        service.reset();
        ui.runUntilIdle();
        EXPECT_EQ(CairnetStandin_ServicesOpen(), 0);
        EXPECT_EQ(CairnetStandin_TextsLive(), 0) << "a core text was not freed";
        EXPECT_EQ(CairnetStandin_BadFrees(), 0) << "a core text was freed twice";
        RunnerTest::TearDown();
    }

    // Both lambdas hold the fixture's this pointer, so a service made here must not outlive the
    // test. Its statuses go to the shared list, whichever service sent them.
    std::unique_ptr<VpnService> makeService()
    {
        auto s = std::make_unique<VpnService>([this](std::function<void()> task) { ui.post(std::move(task)); });
        s->SetStatusCallback([this](const std::string &status) { seen.push_back(status); });
        return s;
    }

    // The statuses delivered since the last call.
    Lines statuses()
    {
        ui.runUntilIdle();
        Lines out;
        // Swapping leaves the shared list empty, so the next call returns only what was delivered
        // after this one.
        out.swap(seen);
        return out;
    }

    bool inLog(const std::string &message) const
    {
        const Lines log = logMessages();
        return std::find(log.begin(), log.end(), message) != log.end();
    }

    Lines serviceConsole() const
    {
        Lines out;
        // The prefix "[VPNService] " is 13 characters long including its blank, which is where
        // substr starts.
        for (const std::string &line : os.stdoutLines())
            if (line.starts_with("[VPNService] "))
                out.push_back(line.substr(13));
        return out;
    }

    // Declared before the service, so the queue is destroyed after it and can still take tasks
    // posted by its destructor.
    emb::ManualTaskRunner ui;
    Lines seen;
    std::unique_ptr<VpnService> service;
};

struct StartRow {
    const char *name;
    std::string config;
    bool started;
    std::string logged; // the service's line, on the console and in the debug log
};

class StartTable : public VpnServiceTest, public ::testing::WithParamInterface<StartRow> {};

TEST_P(StartTable, ReportsAndCleansUp)
{
    const StartRow &row = GetParam();
    EXPECT_EQ(service->Start(row.config), row.started);
    // STARTING is reported before the outcome is known, so a failed start also sends two statuses
    // and ends with STOPPED.
    EXPECT_EQ(statuses(), (Lines{"STARTING", row.started ? "STARTED" : "STOPPED"}));
    EXPECT_EQ(service->GetStatus(), row.started ? "STARTED" : "STOPPED");
    // Comparing the complete list also proves that nothing else was printed, such as the error
    // from closing a service whose start failed.
    EXPECT_EQ(serviceConsole(), Lines{row.logged});
    EXPECT_TRUE(inLog(row.logged));
    EXPECT_EQ(CairnetStandin_ServicesOpen(), row.started ? 1 : 0) << "a failed start leaves no service behind";

    // Whatever happened, the service is ready for the next start or stop.
    if (row.started) {
        EXPECT_TRUE(service->Stop());
        EXPECT_EQ(statuses(), (Lines{"STOPPING", "STOPPED"}));
    }
    // Would be refused as already running if the first start had left its handle behind.
    EXPECT_TRUE(service->Start("{}"));
    EXPECT_TRUE(service->Stop());
}

// A null reason still counts as a failure and is shown as "Unknown error". In the last row the
// service is created but does not start, so it has to be closed again; the error from that close
// is swallowed and only the start error is reported.
INSTANTIATE_TEST_SUITE_P(
    Table, StartTable,
    ::testing::Values(
        StartRow{"Success", "{}", true, "Service started successfully"},
        StartRow{"CreateFailsWithReason", standin(R"("failNewService": "no tun device")"), false,
                 "Failed to create service: no tun device"},
        StartRow{"CreateFailsWithoutReason", standin(R"("failNewService": null)"), false,
                 "Failed to create service: Unknown error"},
        StartRow{"NotJson", "{\"outbounds\": [", false, "Failed to create service: configuration is not valid JSON"},
        StartRow{"EmptyConfig", "", false, "Failed to create service: configuration is not valid JSON"},
        StartRow{"StartFails", standin(R"("failStart": "tun busy", "failClose": "not logged")"), false,
                 "Failed to start service: tun busy"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VpnServiceTest, StartWhileStartedChangesNothing)
{
    ASSERT_TRUE(service->Start("{}"));
    // Takes the statuses of the first start off the list, so the check below sees only what the
    // refused second start sent, which is nothing.
    statuses();
    EXPECT_FALSE(service->Start("{}"));
    EXPECT_EQ(statuses(), Lines{});
    EXPECT_EQ(serviceConsole().back(), "Service already running");
    EXPECT_TRUE(inLog("Service already running"));
    EXPECT_EQ(CairnetStandin_ServicesCreated(), 1);
    EXPECT_EQ(service->GetStatus(), "STARTED");
}

TEST_F(VpnServiceTest, StopWithoutServiceIsQuiet)
{
    // Stopping with nothing running counts as success, but it must neither call the core nor send
    // STOPPING or STOPPED.
    EXPECT_TRUE(service->Stop());
    EXPECT_EQ(statuses(), Lines{});
    EXPECT_EQ(CairnetStandin_ServiceCloseCalls(), 0);
    EXPECT_TRUE(serviceConsole().empty());
}

TEST_F(VpnServiceTest, FailedCloseStillEndsStopped)
{
    ASSERT_TRUE(service->Start(standin(R"("failClose": "close hurt")")));
    statuses();
    // The result tells of the close error, yet the state moves on to STOPPED and the handle is
    // given up; keeping it would block every later start.
    EXPECT_FALSE(service->Stop());
    EXPECT_EQ(statuses(), (Lines{"STOPPING", "STOPPED"}));
    EXPECT_EQ(serviceConsole().back(), "Error stopping service: close hurt");
    EXPECT_TRUE(service->Start("{}")) << "the handle was dropped anyway";
}

TEST_F(VpnServiceTest, HandleZeroIsAServiceLikeAnyOther)
{
    // Zero is a valid handle, so whether a service is running has to be kept apart from the
    // handle's value. A test for non-zero would allow a second start and leave this tunnel open.
    ASSERT_TRUE(service->Start(standin(R"("handle": 0)")));
    EXPECT_FALSE(service->Start("{}")) << "handle 0 still counts as a running service";
    EXPECT_TRUE(service->Stop());
    EXPECT_EQ(CairnetStandin_ServicesOpen(), 0) << "the tunnel with handle 0 was closed";
    EXPECT_EQ(serviceConsole().back(), "Service stopped");
}

TEST_F(VpnServiceTest, DestructionStopsAndNotifiesNobodyAfterwards)
{
    ASSERT_TRUE(service->Start("{}"));
    statuses();
    service.reset();
    EXPECT_EQ(CairnetStandin_ServicesOpen(), 0);
    // Running the queue here would deliver any status task the destructor had posted; the callback
    // must not be reached once the service is gone.
    EXPECT_EQ(statuses(), Lines{});
}

TEST_F(VpnServiceTest, CoreSetUpOnceAcrossManyStartsWithItsFolders)
{
    // The set-up is already done during this failing start. The four starts that follow, one of
    // them on a second service object, must not repeat it, so the state is shared by the whole
    // process and not held per service.
    EXPECT_FALSE(service->Start(standin(R"("failNewService": "first fails")")));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(service->Start("{}"));
        ASSERT_TRUE(service->Stop());
    }
    auto other = makeService();
    ASSERT_TRUE(other->Start("{}"));
    other.reset();

    EXPECT_EQ(CairnetStandin_SetupCalls(), 1);
    EXPECT_EQ(CairnetStandin_SetMemoryLimitCalls(), 1);
    EXPECT_EQ(CairnetStandin_LastMemoryLimit(), 1);
    const std::string base = runner::pathToUtf8(baseFolder());
    // The first two texts are both the base folder, and the start has to have created it; the
    // third text, checked in other tests, is the temp folder.
    EXPECT_STREQ(CairnetStandin_SetupText(0), base.c_str());
    EXPECT_STREQ(CairnetStandin_SetupText(1), base.c_str());
    EXPECT_EQ(CairnetStandin_SetupFlag(0), 0);
    EXPECT_EQ(CairnetStandin_SetupFlag(1), 0);
    EXPECT_TRUE(fs::is_directory(baseFolder()));
    EXPECT_EQ(logMessages().at(0), "App version: 1.8.26+211");
}

TEST_F(VpnServiceTest, ConcurrentStartsOfManyServicesSetUpOnce)
{
    constexpr int kServices = 6;
    std::vector<std::unique_ptr<VpnService>> services;
    for (int i = 0; i < kServices; ++i)
        services.push_back(makeService());
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kServices; ++i)
        threads.emplace_back([&, i] {
            // Every other start fails, so a failed start racing the set-up is covered too.
            const std::string config = i % 2 ? standin(R"("failStart": "no")") : "{}";
            started += services[i]->Start(config) ? 1 : 0;
        });
    for (std::thread &t : threads)
        t.join();
    // Services 1, 3 and 5 are told to fail and 0, 2 and 4 succeed, so 6 / 2 = 3 starts are
    // counted.
    EXPECT_EQ(started, kServices / 2);
    EXPECT_EQ(CairnetStandin_SetupCalls(), 1);
    EXPECT_EQ(CairnetStandin_SetMemoryLimitCalls(), 1);
    // Closes the services still running, so none is open when TearDown counts them.
    services.clear();
}

TEST_F(VpnServiceTest, TwoStartsInQuickSuccessionCreateOneService)
{
    std::atomic<int> started{0};
    std::thread a([&] { started += service->Start("{}") ? 1 : 0; });
    std::thread b([&] { started += service->Start("{}") ? 1 : 0; });
    a.join();
    b.join();
    // Either thread may win. The loser must find the service already running, create nothing and
    // send no status, which is why just one STARTING and one STARTED arrive.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(CairnetStandin_ServicesCreated(), 1);
    EXPECT_EQ(statuses(), (Lines{"STARTING", "STARTED"}));
}

TEST_F(VpnServiceTest, SetupErrorGoesOnlyToTheDebugLog)
{
    // Makes the one set-up call fail. The error is written to the log and then ignored, and the
    // set-up still counts as done, so the second start below does not try it again.
    CairnetStandin_FailNextSetup("disk on fire");
    EXPECT_TRUE(service->Start("{}")) << "the start goes on regardless";
    const Lines log = logMessages();
    // Guards the three index accesses that follow, and stops the test if the log is too short.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "App version: 1.8.26+211");
    EXPECT_EQ(log[1], "Log file initialized");
    EXPECT_EQ(log[2], "Setup failed: disk on fire");
    // Looks at all console output, not just the service's own lines, because the text must not
    // appear there under any prefix.
    for (const std::string &line : os.stdoutLines())
        EXPECT_EQ(line.find("Setup failed"), std::string::npos) << line;
    EXPECT_TRUE(service->Stop());
    EXPECT_TRUE(service->Start("{}"));
    EXPECT_EQ(CairnetStandin_SetupCalls(), 1) << "a failed set-up is not retried";
}

TEST_F(VpnServiceTest, WithoutAFolderTheCoreGetsEmptyPaths)
{
    // Missing folders reach the core as empty strings and not as null pointers, which EXPECT_STREQ
    // would tell apart, and the start still succeeds.
    os.setRoamingAppDataDir(std::nullopt);
    os.setTempDir(std::nullopt);
    EXPECT_TRUE(service->Start("{}"));
    EXPECT_STREQ(CairnetStandin_SetupText(0), "");
    EXPECT_STREQ(CairnetStandin_SetupText(2), "");
    EXPECT_EQ(runner::GetRuleSetDir(), "");
}

struct TempRow {
    const char *name;
    std::string reported;
    std::string passed;
};

class TempFolder : public VpnServiceTest, public ::testing::WithParamInterface<TempRow> {};

// In the rows "|" stands for the system's separator.
TEST_P(TempFolder, LosesOneTrailingSeparator)
{
    // Lets the same rows serve systems with different separators: with '/' the text "|var|tmp|"
    // becomes "/var/tmp/".
    auto native = [&](std::string text) {
        std::replace(text.begin(), text.end(), '|', os.pathSeparator());
        return text;
    };
    os.setTempDir(native(GetParam().reported));
    ASSERT_TRUE(service->Start("{}"));
    EXPECT_EQ(std::string(CairnetStandin_SetupText(2)), native(GetParam().passed));
}

// Exactly one separator is cut off, not all of them, so "|var|tmp||" keeps one; a lone root
// separator leaves an empty text.
INSTANTIATE_TEST_SUITE_P(Table, TempFolder,
                         ::testing::Values(TempRow{"OneTrailing", "|var|tmp|", "|var|tmp"},
                                           TempRow{"TwoTrailing", "|var|tmp||", "|var|tmp|"},
                                           TempRow{"None", "|var|tmp", "|var|tmp"},
                                           TempRow{"RootOnly", "|", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VpnServiceTest, StatusCallbackMayAskForTheStatus)
{
    Lines asked;
    // Replaces the fixture's callback and records the status delivered together with the one
    // GetStatus gives at that moment.
    service->SetStatusCallback([&](const std::string &status) { asked.push_back(status + ":" + service->GetStatus()); });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        service->Start("{}");
        done = true;
    });
    // Deliver while the start is still running: the callback must never run under the
    // service mutex, or GetStatus would wait for ever.
    while (!done)
        ui.runUntilIdle();
    worker.join();
    // The last tasks may have been posted after the loop's final pass, so the queue is emptied
    // once more after the join.
    ui.runUntilIdle();
    // The status is asked for at delivery, not at posting. By the time GetStatus can answer, the
    // start has finished, so even the STARTING message is paired with STARTED.
    EXPECT_EQ(asked, (Lines{"STARTING:STARTED", "STARTED:STARTED"}));
}

TEST_F(VpnServiceTest, EveryCoreTextIsFreedExactlyOnce)
{
    EXPECT_FALSE(service->Start(standin(R"("failNewService": "reason")")));
    // The close error made while cleaning up is not logged, but it is still a text from the core
    // and has to be freed like the others.
    EXPECT_FALSE(service->Start(standin(R"("failStart": "start", "failClose": "close")")));
    EXPECT_TRUE(service->Start(standin(R"("failClose": "close again")")));
    EXPECT_FALSE(service->Stop());
    // reason, start error, its close error, the stop's close error
    EXPECT_EQ(CairnetStandin_TextsReturned(), 4);
    EXPECT_EQ(CairnetStandin_TextsFreed(), 4);
}

TEST_F(VpnServiceTest, CoreLogLinesReachTheDebugLogOnly)
{
    ASSERT_TRUE(service->Start(standin(R"("logLines": ["\u001b[32mINFO\u001b[0m router up", "DEBUG hidden"])")));
    // The core's lines come in from another thread, so the log is read only after enough calls
    // have been made.
    while (CairnetStandin_ThreadLogCalls() < 3)
        std::this_thread::yield();
    ASSERT_TRUE(service->Stop());
    const Lines log = logMessages();
    EXPECT_NE(std::find(log.begin(), log.end(), "INFO cairnet stand-in: service 1 created"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "INFO router up"), log.end());
    // Core lines pass through the same level filter as others: without the verbose variable a
    // leading DEBUG is dropped.
    EXPECT_EQ(std::find(log.begin(), log.end(), "DEBUG hidden"), log.end());
    for (const std::string &line : os.stdoutLines())
        EXPECT_EQ(line.find("router up"), std::string::npos);
}

// Needs only the fake platform and its folders, so it does without the service fixture and its
// counters.
class RuleSetDir : public RunnerTest {};

TEST_F(RuleSetDir, IsMadeWithItsParentsEachTime)
{
    roaming = root / "Users" / "Zoë" / "データ";
    os.setRoamingAppDataDir(runner::pathToUtf8(roaming));
    const std::string expected = runner::pathToUtf8(baseFolder() / "rules");
    EXPECT_EQ(runner::GetRuleSetDir(), expected);
    EXPECT_TRUE(fs::is_directory(baseFolder() / "rules"));
    // Removing the whole base folder shows that the second call makes the directories again and
    // does not just return a remembered path.
    fs::remove_all(baseFolder());
    EXPECT_EQ(runner::GetRuleSetDir(), expected) << "evaluated anew on every call";
    EXPECT_TRUE(fs::is_directory(baseFolder() / "rules"));
}

TEST_F(RuleSetDir, IsEmptyWhenAFileIsInTheWay)
{
    fs::create_directories(baseFolder());
    // A plain file named "rules" prevents the folder from being created; callers then get an empty
    // text instead of a path they could not use as a folder.
    writeFile(baseFolder() / "rules", "not a folder");
    EXPECT_EQ(runner::GetRuleSetDir(), "");
}

} // namespace
