#pragma once
// The runner's one road to the operating system. Everything the core needs from the OS
// goes through Platform, so the core stays std-only, the Windows and Linux builds differ
// only in their implementation, and tests swap in FakePlatform (instant, exact time).
//
// Texts are UTF-8; the Windows implementation converts at its own boundary.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

enum class LaunchOutcome {
    Started,   // the elevated copy was started
    Cancelled, // the user declined the consent prompt
    Failed,    // any other failure; see ElevatedLaunch::error
};

struct ElevatedLaunch {
    LaunchOutcome outcome = LaunchOutcome::Failed;
    unsigned long error = 0; // the system's error number when Failed
};

class Platform {
public:
    virtual ~Platform() = default;

    // Rights. Uncached: the core caches the first answers for the process.
    virtual bool isAdministrator() = 0;
    // The UAC policy value; nullopt when its key or the value cannot be read.
    virtual std::optional<std::uint32_t> readEnableLua() = 0;
    // Starts the program elevated, without arguments, shown normally.
    virtual ElevatedLaunch launchElevated(const std::string &executable) = 0;
    // The full path of the running program; nullopt when it cannot be read or is too long
    // for the system's launch call.
    virtual std::optional<std::string> executablePath() = 0;

    // Folders. nullopt when the system cannot name one.
    virtual std::optional<std::string> roamingAppDataDir() = 0;
    // The temporary folder as the system reports it (it may end in a separator).
    virtual std::optional<std::string> tempDir() = 0;
    virtual char pathSeparator() const = 0;

    // Opens a file for the C stdio modes "w" or "a", shared for reading and writing by
    // other processes. nullptr on failure.
    virtual std::FILE *openSharedFile(const std::string &path, const char *mode) = 0;

    // Console. attachConsole joins the parent's console when there is one.
    virtual bool attachConsole() = 0;
    virtual void writeStdout(std::string_view text) = 0;
    virtual void writeStderr(std::string_view text) = 0;

    // Ends the process at once, running no shut-down code. Only the fake returns.
    virtual void terminateProcess(int exitCode) = 0;

    // Time.
    virtual std::chrono::steady_clock::time_point steadyNow() = 0;
    virtual void sleepFor(std::chrono::nanoseconds duration) = 0;
    // The current local time, broken down (thread-safe).
    virtual std::tm localTimeNow() = 0;

    // nullopt when the variable is not defined; a defined empty variable gives "".
    virtual std::optional<std::string> environmentVariable(const char *name) = 0;
};

// The platform in force: systemPlatform() unless a test installed another with
// setPlatform (nullptr restores the system one). Install before any runner thread starts.
Platform &platform();
void setPlatform(Platform *platform);

// This build's implementation (runner/platform/linux or runner/platform/windows).
Platform &systemPlatform();

// UTF-8 text to a path and back, so non-ASCII user folders work on every system.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path &path);

} // namespace runner
