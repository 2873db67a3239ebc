/*
 * Runs the elevation logic against a fake platform that supplies the rights, the UAC setting, the
 * executable path and the launch result, and records output, launches and process terminations.
 * The main table follows a permission request from its checks through the relaunch to the reply
 * and the delayed exit. The other tests cover the answers that are kept for the process and the
 * exit watchdog. Fake values must be set before the first question, since later changes are not
 * seen.
 */
#include "elevation.h"
#include "runnertest.h"

#include <atomic>
#include <thread>

namespace {

using namespace runnertest;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class ElevationTest : public RunnerTest {};

struct PermissionRow {
    const char *name;
    bool admin;
    // No value means that the setting could not be read, which counts as UAC being on.
    std::optional<std::uint32_t> enableLua;
    std::optional<std::string> executable;
    // What the fake platform answers to a launch; it has no effect in rows that never get that
    // far.
    runner::ElevatedLaunch launch;
    bool granted;
    Lines out;
    Lines err;
    // Whether a launch was attempted, not whether it worked: it is true for the declined and
    // failed rows too.
    bool launched;
};

class RequestPermission : public ElevationTest, public ::testing::WithParamInterface<PermissionRow> {};

TEST_P(RequestPermission, AnswersLogsAndLaunchesAsTheRowSays)
{
    const PermissionRow &row = GetParam();
    os.setAdministrator(row.admin);
    os.setEnableLua(row.enableLua);
    os.setExecutablePath(row.executable);
    os.setLaunchResult(row.launch);

    std::vector<bool> replies;
    // Starts at a value no row can produce, so a reply that never came cannot pass for one that
    // saw zero terminations.
    std::size_t terminationsAtReply = 99;
    runner::HandleRequestPermission([&](bool granted) {
        // Collecting the replies in a list lets the comparison below catch a second reply as well
        // as a missing one.
        replies.push_back(granted);
        terminationsAtReply = os.terminations().size();
    });

    EXPECT_EQ(replies, std::vector<bool>{row.granted});
    EXPECT_EQ(os.stdoutLines(), row.out);
    EXPECT_EQ(os.stderrLines(), row.err);
    EXPECT_EQ(os.launches().size(), row.launched ? 1u : 0u);
    // Only a launch that really started may end the current process; after a declined or failed
    // one it has to go on running.
    const bool relaunched = row.launched && row.launch.outcome == runner::LaunchOutcome::Started;
    if (relaunched) {
        EXPECT_EQ(terminationsAtReply, 0u) << "the reply comes before the watchdog";
        // The exit may come after the request has returned, so at(0) can be read only once this
        // wait has succeeded.
        ASSERT_TRUE(os.waitForTerminations(1, 5s));
        const auto ended = os.terminations().at(0);
        EXPECT_EQ(ended.exitCode, 0);
        EXPECT_EQ(ended.at, 500ms) << "ends exactly 0.5 s after the relaunch";
        EXPECT_EQ(os.launches().at(0), *row.executable);
    } else {
        // There is no event to wait for when nothing should happen, so a short real pause gives a
        // wrongly started watchdog time to show itself.
        std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(os.terminations().empty());
    }
}

const std::string exe = "/opt/vantorel/Vantorel";
const std::string asking = "Requesting elevation via UAC...";
const std::string failedLine = "Elevation request failed or was cancelled";

// Administrator rights settle the request even with UAC on, and UAC counts as off only when the
// setting reads 0. A declined prompt is reported on stdout alone, while a failed launch puts its
// error code on stderr. A missing executable path is noticed after the "Requesting" line but
// before any launch.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestPermission,
    ::testing::Values(
        PermissionRow{"AlreadyAdmin", true, 1, exe, {}, true, {"Already running as administrator"}, {}, false},
        PermissionRow{"UacOff", false, 0, exe, {}, true, {"UAC is disabled, assuming permission granted"}, {}, false},
        PermissionRow{"Relaunched", false, 1, exe, {runner::LaunchOutcome::Started, 0}, true,
                      {asking, "Elevated process started, current process will exit"}, {}, true},
        PermissionRow{"UnreadableSettingCountsAsOn", false, std::nullopt, exe, {runner::LaunchOutcome::Started, 0},
                      true, {asking, "Elevated process started, current process will exit"}, {}, true},
        PermissionRow{"AnyNonZeroIsOn", false, 2, exe, {runner::LaunchOutcome::Started, 0}, true,
                      {asking, "Elevated process started, current process will exit"}, {}, true},
        PermissionRow{"UserDeclined", false, 1, exe, {runner::LaunchOutcome::Cancelled, 1223}, false,
                      {asking, "User cancelled elevation request", failedLine}, {}, true},
        PermissionRow{"LaunchFailed", false, 1, exe, {runner::LaunchOutcome::Failed, 5}, false, {asking, failedLine},
                      {"ShellExecuteEx failed with error: 5"}, true},
        PermissionRow{"NoExecutablePath", false, 1, std::nullopt, {}, false, {asking, failedLine},
                      {"Failed to get executable path"}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ElevationTest, RequestElevationWhenAlreadyAdminLaunchesNothing)
{
    os.setAdministrator(true);
    EXPECT_TRUE(runner::RequestElevation());
    EXPECT_TRUE(os.launches().empty());
}

TEST_F(ElevationTest, AnswersAreKeptForTheProcess)
{
    os.setAdministrator(false);
    os.setEnableLua(0);
    // These first questions fix both answers. The counters at the end show that the later calls
    // were answered without asking the platform again.
    EXPECT_FALSE(runner::IsRunningAsAdmin());
    EXPECT_FALSE(runner::IsUacEnabled());
    os.setAdministrator(true);
    os.setEnableLua(1);
    EXPECT_FALSE(runner::IsRunningAsAdmin()) << "a change during the run is not seen";
    EXPECT_FALSE(runner::IsUacEnabled());
    EXPECT_EQ(os.administratorQueries(), 1);
    EXPECT_EQ(os.enableLuaReads(), 1);
}

TEST_F(ElevationTest, ConcurrentQuestionsComputeEachAnswerOnce)
{
    os.setAdministrator(true);
    std::atomic<int> yes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { yes += (runner::IsRunningAsAdmin() ? 1 : 0) + (runner::IsUacEnabled() ? 1 : 0); });
    for (std::thread &t : threads)
        t.join();
    // Eight threads each add 1 for either question answered with yes, so 8 * 2 = 16. The UAC half
    // relies on the fake's own default counting as on.
    EXPECT_EQ(yes, 16);
    EXPECT_EQ(os.administratorQueries(), 1);
    EXPECT_EQ(os.enableLuaReads(), 1);
}

TEST_F(ElevationTest, ExitWatchdogEndsOnTheExactInstant)
{
    // The delay is longer than the five seconds allowed for the wait below, so the test depends on
    // the fake's sleep advancing virtual time instead of really waiting.
    runner::StartExitWatchdog(6000ms, 0);
    ASSERT_TRUE(os.waitForTerminations(1, 5s));
    EXPECT_EQ(os.terminations().at(0).at, 6s);
    EXPECT_EQ(os.terminations().at(0).exitCode, 0);
}

} // namespace
