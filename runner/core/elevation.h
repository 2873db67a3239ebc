#pragma once
// Administrator rights: the check, the UAC setting, the elevated relaunch, and the end
// of the unelevated process once the elevated copy runs.

#include <chrono>
#include <functional>

namespace runner {

// Cached for the process: a change during the run is not seen.
bool IsRunningAsAdmin();
// Cached for the process. Off only when the policy value exists and is 0.
bool IsUacEnabled();
// True when already elevated or an elevated copy was started.
bool RequestElevation();
// The body of "requestZelPermission": hands the answer to reply, then, after a
// successful relaunch, starts the exit watchdog.
void HandleRequestPermission(const std::function<void(bool granted)> &reply);

// Waits until `after` has passed on the steady clock, then ends the process at once.
void RunExitWatchdog(std::chrono::milliseconds after, int exitCode = 0);
// RunExitWatchdog on a detached thread of its own.
void StartExitWatchdog(std::chrono::milliseconds after, int exitCode = 0);
// The 0.5 s watchdog after an elevated relaunch.
void ElevationExitWatchdog();

} // namespace runner
