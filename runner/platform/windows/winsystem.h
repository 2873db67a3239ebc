#pragma once
// Windows calls of the runner beyond the Platform interface: the registry reader shared by
// the UAC check and the title-bar theme, the entry's command line and console, and the
// mapping of a failed elevated launch.

#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

inline constexpr std::string_view kUacPolicyKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline constexpr std::string_view kPersonalizeKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// A REG_DWORD value, opened for reading only. nullopt when the key does not open, the value
// is missing, or it is of another type (a REG_SZ "0" included). Uncached.
std::optional<std::uint32_t> ReadRegistryDword(HKEY root, std::string_view subKey, std::string_view valueName);
// HKLM ...\Policies\System "EnableLUA".
std::optional<std::uint32_t> ReadEnableLua();
// HKCU ...\Themes\Personalize "AppsUseLightTheme".
std::optional<std::uint32_t> ReadAppsUseLightTheme();

// The process's arguments after the program name, as UTF-8. An argument that is not valid
// UTF-16 (an unpaired surrogate) reaches the app as "", so the count still matches.
std::vector<std::string> CommandLineArgumentsUtf8();
// The same split of a given command line, whose first word is the program.
std::vector<std::string> SplitCommandLineUtf8(const wchar_t *commandLine);

// Joins the parent process's console; standard output and error that lead nowhere (a GUI
// program started from a shell) are pointed at it, redirected ones are kept.
bool AttachParentConsole();
// Allocates a console of its own and points standard output and error at it.
// resyncEmbedding, when given, lets the UI embedding follow the reopened streams. False
// when no console could be allocated.
bool AttachOrAllocateConsole(void (*resyncEmbedding)() = nullptr);
// The entry's console step: the parent's console, else a console of its own while a
// debugger is attached, else none. Whether the program has a console now.
bool PrepareConsole(void (*resyncEmbedding)() = nullptr);

// What a failed elevated launch means: the user declining the prompt is Cancelled.
ElevatedLaunch ElevatedLaunchFailure(unsigned long error);

} // namespace runner
