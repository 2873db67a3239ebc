// Linux: the runner's development and CI home. There is no UAC and no shell elevation,
// so the policy value reads as 0 (off) and a permission request launches nothing.

#include "../platform.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace runner {

namespace {

// Unset, empty and relative values all give nullopt, since only a leading slash is accepted.
std::optional<std::string> absoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

// HOME wins when it is absolute; otherwise the password entry of the effective user decides, under
// the same absolute-path rule.
std::optional<std::string> homeDir()
{
    if (auto home = absoluteEnv("HOME"))
        return home;
    // getpwuid_r puts the strings of entry in this buffer, so the directory is copied into a
    // std::string before returning.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    // A user without an entry is reported as success with found left null, hence both checks.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::nullopt;
    return std::string(found->pw_dir);
}

class LinuxPlatform final : public Platform {
public:
    // The effective user counts, so a program started through sudo qualifies.
    bool isAdministrator() override { return geteuid() == 0; }

    std::optional<std::uint32_t> readEnableLua() override { return 0; }

    ElevatedLaunch launchElevated(const std::string &) override
    {
        return {LaunchOutcome::Failed, static_cast<unsigned long>(ENOSYS)};
    }

    std::optional<std::string> executablePath() override
    {
        std::vector<char> buffer(4096);
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink cuts a long target silently and adds no terminator. A completely filled buffer
        // may therefore hold a cut path and is refused: 4095 bytes pass, 4096 do not.
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
            return std::nullopt;
        return std::string(buffer.data(), static_cast<std::size_t>(n));
    }

    // The XDG data folder stands in for the roaming application data: $XDG_DATA_HOME
    // when it is absolute (the XDG rules ignore a relative or empty one), else
    // ~/.local/share.
    std::optional<std::string> roamingAppDataDir() override
    {
        if (auto xdg = absoluteEnv("XDG_DATA_HOME"))
            return xdg;
        // Only the path is built here; the folder is not created or checked.
        if (auto home = homeDir())
            return *home + "/.local/share";
        return std::nullopt;
    }

    std::optional<std::string> tempDir() override
    {
        // Unlike the data folder, a relative TMPDIR is accepted as it stands; unset or empty falls
        // back to /tmp.
        const char *tmp = std::getenv("TMPDIR");
        if (tmp != nullptr && tmp[0] != '\0')
            return std::string(tmp);
        return std::string("/tmp");
    }

    char pathSeparator() const override { return '/'; }

    std::FILE *openSharedFile(const std::string &path, const char *mode) override
    {
        // POSIX files are shared for reading and writing by default.
        return std::fopen(path.c_str(), mode);
    }

    bool attachConsole() override { return true; }

    void writeStdout(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Flushed on each write because terminateProcess ends through _Exit, which does not
        // promise to flush stdio buffers.
        std::fflush(stdout);
    }

    void writeStderr(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }

    void terminateProcess(int exitCode) override { std::_Exit(exitCode); }

    std::chrono::steady_clock::time_point steadyNow() override { return std::chrono::steady_clock::now(); }

    void sleepFor(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }

    std::tm localTimeNow() override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // The _r form fills the caller's own struct, where localtime would share one static result
        // between threads.
        localtime_r(&now, &local);
        return local;
    }

    std::optional<std::string> environmentVariable(const char *name) override
    {
        const char *value = std::getenv(name);
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    }
};

} // namespace

Platform &systemPlatform()
{
    // Built on the first call, which C++ makes thread-safe, and shared by all later ones.
    static LinuxPlatform instance;
    return instance;
}

} // namespace runner
