/*
 * Answers platform queries from values a test sets, and records what the caller does for the test
 * to read back. Test and runner threads share this state, so the methods that touch it lock one
 * mutex. Time is a fixed epoch plus an elapsed counter that only sleeping advances, and
 * terminations are stamped with that counter. Files are the exception: opening one goes to the
 * real system platform.
 */
#include "fakeplatform.h"

namespace runner {

// The epoch is a constant, so steady times repeat exactly between runs. The hour of headroom keeps
// times slightly before the start above the clock's zero.
FakePlatform::FakePlatform() : m_epoch(std::chrono::steady_clock::time_point{} + std::chrono::hours(1))
{
    // tm_year counts from 1900 and tm_mon from 0, so the default is 31 January 2025, 14:03:07.
    m_localTime.tm_year = 2025 - 1900;
    m_localTime.tm_mon = 0;
    m_localTime.tm_mday = 31;
    m_localTime.tm_hour = 14;
    m_localTime.tm_min = 3;
    m_localTime.tm_sec = 7;
}

void FakePlatform::setAdministrator(bool admin)
{
    std::lock_guard lock(m_mutex);
    m_admin = admin;
}

void FakePlatform::setEnableLua(std::optional<std::uint32_t> value)
{
    std::lock_guard lock(m_mutex);
    m_enableLua = value;
}

void FakePlatform::setLaunchResult(ElevatedLaunch result)
{
    std::lock_guard lock(m_mutex);
    m_launch = result;
}

void FakePlatform::setExecutablePath(std::optional<std::string> path)
{
    std::lock_guard lock(m_mutex);
    m_executable = std::move(path);
}

void FakePlatform::setRoamingAppDataDir(std::optional<std::string> dir)
{
    std::lock_guard lock(m_mutex);
    m_roaming = std::move(dir);
}

void FakePlatform::setTempDir(std::optional<std::string> dir)
{
    std::lock_guard lock(m_mutex);
    m_temp = std::move(dir);
}

void FakePlatform::setLocalTime(const std::tm &time)
{
    std::lock_guard lock(m_mutex);
    m_localTime = time;
}

// Storing nullopt makes the name read as undefined, the same as a name never set; an empty string
// stays defined.
void FakePlatform::setEnvironment(const std::string &name, std::optional<std::string> value)
{
    std::lock_guard lock(m_mutex);
    m_environment[name] = std::move(value);
}

// Returns a copy taken under the lock, so the test can walk it while other threads go on writing.
std::vector<std::string> FakePlatform::stdoutLines() const
{
    std::lock_guard lock(m_mutex);
    return m_stdout;
}

std::vector<std::string> FakePlatform::stderrLines() const
{
    std::lock_guard lock(m_mutex);
    return m_stderr;
}

std::vector<std::string> FakePlatform::launches() const
{
    std::lock_guard lock(m_mutex);
    return m_launches;
}

int FakePlatform::administratorQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_adminQueries;
}

int FakePlatform::enableLuaReads() const
{
    std::lock_guard lock(m_mutex);
    return m_luaReads;
}

std::vector<FakePlatform::Termination> FakePlatform::terminations() const
{
    std::lock_guard lock(m_mutex);
    return m_terminations;
}

// Waiting releases the mutex, which lets terminateProcess add its record. Returns true at once if
// enough records already exist, and false if the timeout passes first.
bool FakePlatform::waitForTerminations(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_terminated.wait_for(lock, timeout, [&] { return m_terminations.size() >= count; });
}

std::chrono::nanoseconds FakePlatform::elapsed() const
{
    std::lock_guard lock(m_mutex);
    return m_elapsed;
}

// Counts every call, so a test can tell a cached answer from a repeated query.
bool FakePlatform::isAdministrator()
{
    std::lock_guard lock(m_mutex);
    ++m_adminQueries;
    return m_admin;
}

std::optional<std::uint32_t> FakePlatform::readEnableLua()
{
    std::lock_guard lock(m_mutex);
    ++m_luaReads;
    return m_enableLua;
}

ElevatedLaunch FakePlatform::launchElevated(const std::string &executable)
{
    std::lock_guard lock(m_mutex);
    m_launches.push_back(executable);
    return m_launch;
}

std::optional<std::string> FakePlatform::executablePath()
{
    std::lock_guard lock(m_mutex);
    return m_executable;
}

std::optional<std::string> FakePlatform::roamingAppDataDir()
{
    std::lock_guard lock(m_mutex);
    return m_roaming;
}

std::optional<std::string> FakePlatform::tempDir()
{
    std::lock_guard lock(m_mutex);
    return m_temp;
}

char FakePlatform::pathSeparator() const
{
    // The native one, so paths the runner builds compare equal to std::filesystem's.
    return static_cast<char>(std::filesystem::path::preferred_separator);
}

std::FILE *FakePlatform::openSharedFile(const std::string &path, const char *mode)
{
    return systemPlatform().openSharedFile(path, mode);
}

bool FakePlatform::attachConsole()
{
    return true;
}

// Callers hold m_mutex. Text after the last newline stays in pending until a later write completes
// it: "ab\ncd" yields the line "ab" and keeps "cd", then "e\n" yields "cde".
void FakePlatform::appendLines(std::string &pending, std::vector<std::string> &lines, std::string_view text)
{
    pending.append(text);
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
}

void FakePlatform::writeStdout(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    appendLines(m_stdoutPending, m_stdout, text);
}

void FakePlatform::writeStderr(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    appendLines(m_stderrPending, m_stderr, text);
}

void FakePlatform::terminateProcess(int exitCode)
{
    // Notified under the lock: once a waiter sees the record, this thread no longer
    // touches the fake, so a test may destroy it.
    std::lock_guard lock(m_mutex);
    // The stamp is virtual: after a single sleepFor of 500 ms it reads 500 ms, however long the
    // test really took.
    m_terminations.push_back({exitCode, m_elapsed});
    m_terminated.notify_all();
}

std::chrono::steady_clock::time_point FakePlatform::steadyNow()
{
    std::lock_guard lock(m_mutex);
    return m_epoch + m_elapsed;
}

// Returns without blocking. Zero and negative durations are ignored, so the steady clock never
// runs backwards.
void FakePlatform::sleepFor(std::chrono::nanoseconds duration)
{
    std::lock_guard lock(m_mutex);
    if (duration.count() > 0)
        m_elapsed += duration;
}

std::tm FakePlatform::localTimeNow()
{
    std::lock_guard lock(m_mutex);
    return m_localTime;
}

std::optional<std::string> FakePlatform::environmentVariable(const char *name)
{
    std::lock_guard lock(m_mutex);
    // The lookup builds a std::string from name, so name must not be null.
    const auto it = m_environment.find(name);
    return it == m_environment.end() ? std::nullopt : it->second;
}

} // namespace runner
