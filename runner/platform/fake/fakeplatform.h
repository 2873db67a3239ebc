#pragma once
// A Platform for tests: every answer is set by the test, console lines and launches are
// recorded, and time is virtual. sleepFor advances the steady clock at once by exactly
// the duration asked, so a 0.5 s or 6 s watchdog runs instantly and ends on the exact
// instant; terminateProcess records the code instead of ending the test.
//
// Thread-safe: the runner calls it from workers and the core's threads.

#include "platform/platform.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace runner {

class FakePlatform final : public Platform {
public:
    struct Termination {
        int exitCode = 0;
        std::chrono::nanoseconds at{}; // virtual steady time since the fake was made
    };

    FakePlatform();

    // What the system would answer.
    void setAdministrator(bool admin);
    void setEnableLua(std::optional<std::uint32_t> value);
    void setLaunchResult(ElevatedLaunch result);
    void setExecutablePath(std::optional<std::string> path);
    void setRoamingAppDataDir(std::optional<std::string> dir);
    void setTempDir(std::optional<std::string> dir);
    void setLocalTime(const std::tm &time);
    void setEnvironment(const std::string &name, std::optional<std::string> value);

    // What the runner did.
    std::vector<std::string> stdoutLines() const;
    std::vector<std::string> stderrLines() const;
    std::vector<std::string> launches() const;
    int administratorQueries() const;
    int enableLuaReads() const;
    std::vector<Termination> terminations() const;
    // Waits (in real time) until terminateProcess was called `count` times.
    bool waitForTerminations(std::size_t count, std::chrono::milliseconds timeout) const;
    std::chrono::nanoseconds elapsed() const;

    bool isAdministrator() override;
    std::optional<std::uint32_t> readEnableLua() override;
    ElevatedLaunch launchElevated(const std::string &executable) override;
    std::optional<std::string> executablePath() override;
    std::optional<std::string> roamingAppDataDir() override;
    std::optional<std::string> tempDir() override;
    char pathSeparator() const override;
    std::FILE *openSharedFile(const std::string &path, const char *mode) override;
    bool attachConsole() override;
    void writeStdout(std::string_view text) override;
    void writeStderr(std::string_view text) override;
    void terminateProcess(int exitCode) override;
    std::chrono::steady_clock::time_point steadyNow() override;
    void sleepFor(std::chrono::nanoseconds duration) override;
    std::tm localTimeNow() override;
    std::optional<std::string> environmentVariable(const char *name) override;

private:
    static void appendLines(std::string &pending, std::vector<std::string> &lines, std::string_view text);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_terminated;
    bool m_admin = false;
    std::optional<std::uint32_t> m_enableLua = 1;
    ElevatedLaunch m_launch{LaunchOutcome::Started, 0};
    std::optional<std::string> m_executable = std::string("/opt/vantorel/Vantorel");
    std::optional<std::string> m_roaming;
    std::optional<std::string> m_temp = std::string("/tmp");
    std::tm m_localTime{};
    std::map<std::string, std::optional<std::string>> m_environment;

    std::string m_stdoutPending, m_stderrPending;
    std::vector<std::string> m_stdout, m_stderr, m_launches;
    int m_adminQueries = 0;
    int m_luaReads = 0;
    std::vector<Termination> m_terminations;
    std::chrono::steady_clock::time_point m_epoch;
    std::chrono::nanoseconds m_elapsed{0};
};

} // namespace runner
