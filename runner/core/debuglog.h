#pragma once
// The runner's debug log: "debug.log" in the base folder, emptied at the first
// initialisation of each run, one timestamped line per message, truncated past 8 MiB.
// The app reads the file itself, so it is opened and closed for every message.

#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

// Past this size the next write discards the file's contents.
inline constexpr std::int64_t kLogRotateBytes = 8388608;

// Roaming app data + "com.ombrask.vantorel" + "debug.log"; "" when the system names no
// such folder. Creates nothing.
std::string GetLogFilePath();
// One-time initialisation; retried while no path was found. Safe to call any number of
// times, from any thread.
void InitLogFile();
// Appends a message; a null text is ignored. Never fails a caller.
void WriteLog(const char *text);
// Whether initialisation found a path, so WriteLog can keep a message.
bool DebugLogHasPath();
// Removes terminal colour sequences: ESC '[' ... 'm' (an unterminated one to the end).
std::string StripAnsiCodes(std::string_view text);
// Whether the level filter drops the message when verbose logging is off.
bool IsTraceOrDebug(std::string_view text);
// The core library's log callback; called from the core's own threads.
void CoreLogCallback(const char *text);

// The program's version text, written as the log's first line.
std::string_view AppVersion();

} // namespace runner
