/*
 * Reads DWORD settings from the registry, splits the command line into UTF-8 arguments, gives the
 * program a console and sorts the error of a failed elevated launch. PrepareConsole drives the
 * console part: it tries the parent's console, then allocates one under a debugger. Both ways end
 * in pointStreamsAtConsole, which needs the console to exist already because it opens CONOUT$.
 */
#include "winsystem.h"

#include "wintext.h"

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

namespace runner {

std::optional<std::uint32_t> ReadRegistryDword(HKEY root, std::string_view subKey, std::string_view valueName)
{
    const auto key = TryWideFromUtf8(subKey);
    const auto name = TryWideFromUtf8(valueName);
    if (!key || !name)
        return std::nullopt;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key->c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG rc = RegQueryValueExW(handle, name->c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(handle);
    // The type is checked as well as the size: a REG_SZ "0" takes 4 bytes with its terminator, so
    // it fits the buffer and the query succeeds.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> ReadEnableLua()
{
    return ReadRegistryDword(HKEY_LOCAL_MACHINE, kUacPolicyKey, "EnableLUA");
}

std::optional<std::uint32_t> ReadAppsUseLightTheme()
{
    return ReadRegistryDword(HKEY_CURRENT_USER, kPersonalizeKey, "AppsUseLightTheme");
}

std::vector<std::string> SplitCommandLineUtf8(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    if (commandLine == nullptr)
        return arguments;
    int count = 0;
    wchar_t **words = CommandLineToArgvW(commandLine, &count);
    if (words == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8FromWide(words[i]));
    // The array and its strings are one block, freed once after the words are converted.
    LocalFree(words);
    return arguments;
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    return SplitCommandLineUtf8(GetCommandLineW());
}

namespace {

// Whether a C stream has a real file or device behind it. A GUI program started from a
// shell has none; one started with redirection has a file or pipe that must be kept.
bool leadsSomewhere(std::FILE *stream)
{
    const int fd = _fileno(stream);
    if (fd < 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void pointStreamsAtConsole(bool keepStdout, bool keepStderr)
{
    std::FILE *unused = nullptr;
    if (!keepStdout && freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (!keepStderr && freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // The C++ streams follow the C ones again.
    std::ios::sync_with_stdio(true);
    // Writes made before there was a console may have left an error state, which would drop later
    // output.
    std::cout.clear();
    std::cerr.clear();
}

} // namespace

bool AttachParentConsole()
{
    // Asked before the streams are reopened, since afterwards both would lead to the console.
    const bool keepStdout = leadsSomewhere(stdout);
    const bool keepStderr = leadsSomewhere(stderr);
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    pointStreamsAtConsole(keepStdout, keepStderr);
    return true;
}

bool AttachOrAllocateConsole(void (*resyncEmbedding)())
{
    if (!AllocConsole())
        return false;
    pointStreamsAtConsole(false, false);
    if (resyncEmbedding != nullptr)
        resyncEmbedding();
    return true;
}

bool PrepareConsole(void (*resyncEmbedding)())
{
    if (AttachParentConsole())
        return true;
    // Without a debugger nothing is allocated and the result is false. The callback does not run
    // when the parent's console was joined.
    return IsDebuggerPresent() && AttachOrAllocateConsole(resyncEmbedding);
}

ElevatedLaunch ElevatedLaunchFailure(unsigned long error)
{
    // Both results carry the code on: 1223 (ERROR_CANCELLED) gives Cancelled with 1223, 5 gives
    // Failed with 5.
    if (error == ERROR_CANCELLED)
        return {LaunchOutcome::Cancelled, error};
    return {LaunchOutcome::Failed, error};
}

} // namespace runner
