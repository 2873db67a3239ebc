// Windows: the runner's home. Every text crosses to the system through the strict
// converters of wintext.h, so a name that is not valid UTF-8 or UTF-16 is refused rather
// than turned into another name.

#include "../platform.h"
#include "winsystem.h"
#include "wintext.h"

#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace runner {

namespace {

class WindowsPlatform final : public Platform {
public:
    bool isAdministrator() override
    {
        // Membership of BUILTIN\Administrators (S-1-5-32-544) in the effective token: true
        // only in an elevated process, as UAC filters the group out of a plain one.
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID administrators = nullptr;
        if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                      &administrators))
            return false;
        BOOL member = FALSE;
        const BOOL checked = CheckTokenMembership(nullptr, administrators, &member);
        FreeSid(administrators);
        return checked && member;
    }

    std::optional<std::uint32_t> readEnableLua() override { return ReadEnableLua(); }

    ElevatedLaunch launchElevated(const std::string &executable) override
    {
        const auto file = TryWideFromUtf8(executable);
        if (!file || file->empty())
            return {LaunchOutcome::Failed, ERROR_NO_UNICODE_TRANSLATION};
        // The shell may hand the launch to COM-based extensions; this runs on a worker
        // thread that has no apartment yet.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // The worker ends right after; the launch must be complete when the call returns.
        // Failures are reported on the console, not in a message box.
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"runas";
        info.lpFile = file->c_str();
        info.nShow = SW_NORMAL;
        const BOOL started = ShellExecuteExW(&info);
        const DWORD error = started ? ERROR_SUCCESS : GetLastError();
        if (SUCCEEDED(com))
            CoUninitialize();
        if (started)
            return {LaunchOutcome::Started, 0};
        return ElevatedLaunchFailure(error);
    }

    std::optional<std::string> executablePath() override
    {
        // The shell's launch takes a path of at most MAX_PATH characters.
        wchar_t buffer[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return std::nullopt;
        std::string path = Utf8FromWide(std::wstring_view(buffer, n));
        if (path.empty())
            return std::nullopt;
        return path;
    }

    std::optional<std::string> roamingAppDataDir() override
    {
        PWSTR folder = nullptr;
        const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
        std::string path = SUCCEEDED(hr) ? Utf8FromWide(folder) : std::string();
        CoTaskMemFree(folder);
        if (path.empty())
            return std::nullopt;
        return path;
    }

    std::optional<std::string> tempDir() override
    {
        std::wstring buffer(MAX_PATH + 1, L'\0');
        for (int attempt = 0; attempt < 3; ++attempt) {
            const DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
            if (n == 0)
                return std::nullopt;
            if (n < buffer.size()) {
                buffer.resize(n);
                std::string path = Utf8FromWide(buffer);
                if (path.empty())
                    return std::nullopt;
                return path;
            }
            buffer.assign(n + 1, L'\0');
        }
        return std::nullopt;
    }

    char pathSeparator() const override { return '\\'; }

    std::FILE *openSharedFile(const std::string &path, const char *mode) override
    {
        if (mode == nullptr || (mode[0] != 'w' && mode[0] != 'a')) {
            errno = EINVAL;
            return nullptr;
        }
        const bool append = mode[0] == 'a';
        const bool binary = std::string_view(mode).find('b') != std::string_view::npos;
        const auto name = TryWideFromUtf8(path);
        if (!name || name->empty()) {
            errno = EINVAL;
            return nullptr;
        }
        // Shared for reading and writing, so the app can read the log while the runner
        // writes it; append access alone makes every write land at the end, also when
        // another process writes the same file.
        const HANDLE file = CreateFileW(name->c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return nullptr;
        const int flags = _O_WRONLY | (append ? _O_APPEND : 0) | (binary ? _O_BINARY : _O_TEXT);
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
        if (fd == -1) {
            CloseHandle(file);
            return nullptr;
        }
        std::FILE *stream = _fdopen(fd, append ? (binary ? "ab" : "a") : (binary ? "wb" : "w"));
        if (stream == nullptr)
            _close(fd);
        return stream;
    }

    // The whole console step of the entry, so a host that only calls this gets it.
    bool attachConsole() override { return PrepareConsole(); }

    void writeStdout(std::string_view text) override { put(stdout, text); }

    void writeStderr(std::string_view text) override { put(stderr, text); }

    void terminateProcess(int exitCode) override
    {
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
        std::_Exit(exitCode);
    }

    std::chrono::steady_clock::time_point steadyNow() override { return std::chrono::steady_clock::now(); }

    void sleepFor(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }

    std::tm localTimeNow() override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_s(&local, &now);
        return local;
    }

    std::optional<std::string> environmentVariable(const char *name) override
    {
        const auto wide = name ? TryWideFromUtf8(name) : std::nullopt;
        if (!wide || wide->empty())
            return std::nullopt;
        std::wstring value;
        DWORD size = 0;
        for (;;) {
            SetLastError(ERROR_SUCCESS);
            const DWORD n = GetEnvironmentVariableW(wide->c_str(), value.empty() ? nullptr : value.data(), size);
            if (n == 0) {
                // 0 is also the length of a defined, empty variable.
                if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                    return std::nullopt;
                return std::string();
            }
            if (n < size) {
                value.resize(n);
                return Utf8FromWide(value);
            }
            size = n;
            value.assign(size, L'\0');
        }
    }

private:
    // A console shows UTF-16; a file or pipe gets the UTF-8 bytes unchanged.
    static void put(std::FILE *stream, std::string_view text)
    {
        const int fd = _fileno(stream);
        const auto handle = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
        DWORD mode = 0;
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
            if (const auto wide = TryWideFromUtf8(text)) {
                std::fflush(stream);
                const wchar_t *data = wide->data();
                std::size_t left = wide->size();
                while (left > 0) {
                    DWORD written = 0;
                    const DWORD chunk = static_cast<DWORD>(left < 16384 ? left : 16384);
                    if (!WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0)
                        break;
                    data += written;
                    left -= written;
                }
                // Nothing shown: fall back to the bytes. Partly shown: do not repeat it.
                if (left < wide->size())
                    return;
            }
        }
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
};

} // namespace

Platform &systemPlatform()
{
    static WindowsPlatform instance;
    return instance;
}

} // namespace runner
