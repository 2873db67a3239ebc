/*
 * Finds out whether the process runs as administrator and whether UAC is on, and starts an
 * elevated process when permission is requested. Both answers are cached after the first check.
 * After a successful launch the reply goes out first, and a watchdog thread then ends this
 * process.
 */
#include "elevation.h"

#include "platform/platform.h"
#include "processstate.h"

#include <string>
#include <thread>

namespace runner {

namespace {

// The lock is held while computing, so callers that arrive together wait for one computation.
// Later changes in the system are not noticed, because the answer is kept.
template <typename Compute> bool cached(detail::CachedAnswer &answer, Compute compute)
{
    std::lock_guard lock(answer.mutex);
    if (!answer.computed) {
        answer.value = compute();
        answer.computed = true;
    }
    return answer.value;
}

void say(const std::string &line)
{
    platform().writeStdout(line + "\n");
}

void complain(const std::string &line)
{
    platform().writeStderr(line + "\n");
}

} // namespace

bool IsRunningAsAdmin()
{
    return cached(detail::adminAnswer(), [] { return platform().isAdministrator(); });
}

bool IsUacEnabled()
{
    // Unreadable settings count as on, so trouble never skips the consent prompt.
    return cached(detail::uacAnswer(), [] {
        const auto value = platform().readEnableLua();
        return !value || *value != 0;
    });
}

// True means either that this process is already elevated and nothing was launched, or that an
// elevated one was started. This process gains no rights in either case.
bool RequestElevation()
{
    if (IsRunningAsAdmin())
        return true;
    const auto executable = platform().executablePath();
    if (!executable) {
        complain("Failed to get executable path");
        return false;
    }
    const ElevatedLaunch launch = platform().launchElevated(*executable);
    switch (launch.outcome) {
    case LaunchOutcome::Started:
        return true;
    case LaunchOutcome::Cancelled:
        say("User cancelled elevation request");
        return false;
    case LaunchOutcome::Failed:
        break;
    }
    complain("ShellExecuteEx failed with error: " + std::to_string(launch.error));
    return false;
}

// Calls the reply exactly once and before returning, on every path. The caller in the core channel
// plug-in relies on this, as its callback refers to local variables.
void HandleRequestPermission(const std::function<void(bool granted)> &reply)
{
    if (IsRunningAsAdmin()) {
        say("Already running as administrator");
        reply(true);
        return;
    }
    if (!IsUacEnabled()) {
        // With UAC off the process keeps the rights it has; nothing to launch.
        say("UAC is disabled, assuming permission granted");
        reply(true);
        return;
    }
    say("Requesting elevation via UAC...");
    if (!RequestElevation()) {
        say("Elevation request failed or was cancelled");
        reply(false);
        return;
    }
    say("Elevated process started, current process will exit");
    reply(true);
    // Started after the reply, so that the half second of waiting leaves time for the answer to be
    // delivered. The thread is detached so this call can return meanwhile.
    std::thread(ElevationExitWatchdog).detach();
}

void RunExitWatchdog(std::chrono::milliseconds after, int exitCode)
{
    Platform &os = platform();
    const auto start = os.steadyNow();
    const std::chrono::nanoseconds wait = after;
    // Measures again after each sleep, since a sleep may end early: with a wait of 500 ms and a
    // wake-up at 300 ms, it sleeps another 200 ms. A zero or negative wait goes straight to
    // termination.
    for (auto elapsed = os.steadyNow() - start; elapsed < wait; elapsed = os.steadyNow() - start)
        os.sleepFor(wait - elapsed);
    os.terminateProcess(exitCode);
}

void StartExitWatchdog(std::chrono::milliseconds after, int exitCode)
{
    std::thread([after, exitCode] { RunExitWatchdog(after, exitCode); }).detach();
}

void ElevationExitWatchdog()
{
    RunExitWatchdog(std::chrono::milliseconds(500));
}

} // namespace runner
