/*
 * Keeps the runner's debug log, opening and closing the file for each message. WriteLog()
 * initialises the log on demand, drops TRACE and DEBUG messages unless verbose logging is on,
 * strips colour codes and stamps every non-blank line. Threads share one LogState: its mutex
 * serialises work on the file, and its atomic flag tells them whether the path is set.
 */
#include "debuglog.h"

#include "platform/platform.h"
#include "processstate.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifndef VANTOREL_VERSION_TEXT
#error "VANTOREL_VERSION_TEXT must come from the build"
#endif

namespace runner {

namespace {

constexpr std::string_view kBaseFolderName = "com.ombrask.vantorel";
constexpr std::string_view kWhitespace = " \t\r\n";

std::string timestamp()
{
    const std::tm local = platform().localTimeNow();
    // The format yields 19 characters for a four-digit year, so the buffer has room to spare. If
    // the text did not fit, strftime would return 0 and the stamp would be empty.
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

void put(std::FILE *file, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), file);
}

bool verboseLogging()
{
    detail::LogState &s = detail::logState();
    // A negative value means not yet looked up. The second look under the mutex lets only one
    // thread read the environment, and later calls need no lock. The variable counts by its
    // presence, so setting it to "0" also turns verbose logging on.
    int verbose = s.verbose.load(std::memory_order_acquire);
    if (verbose < 0) {
        std::lock_guard lock(s.verboseMutex);
        verbose = s.verbose.load(std::memory_order_relaxed);
        if (verbose < 0) {
            verbose = platform().environmentVariable("OMBRASK_VERBOSE_LOG").has_value() ? 1 : 0;
            s.verbose.store(verbose, std::memory_order_release);
        }
    }
    return verbose == 1;
}

// Returns a view into the given text, which must outlive it. For " ab\r" the first kept index is 1
// and the last is 2, giving the two characters "ab".
std::string_view trimmed(std::string_view piece)
{
    const std::size_t first = piece.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = piece.find_last_not_of(kWhitespace);
    return piece.substr(first, last - first + 1);
}

} // namespace

std::string_view AppVersion()
{
    return VANTOREL_VERSION_TEXT;
}

std::string GetLogFilePath()
{
    const auto roaming = platform().roamingAppDataDir();
    if (!roaming || roaming->empty())
        return {};
    const char sep = platform().pathSeparator();
    return *roaming + sep + std::string(kBaseFolderName) + sep + "debug.log";
}

void InitLogFile()
{
    detail::LogState &s = detail::logState();
    std::lock_guard lock(s.mutex);
    if (s.initialised.load(std::memory_order_relaxed))
        return;
    const std::string path = GetLogFilePath();
    if (path.empty())
        return;
    // Either kind of separator ends the folder part. An error in creating the folder is ignored
    // here and shows up as a file that cannot be opened.
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        std::error_code ignored;
        std::filesystem::create_directories(pathFromUtf8(std::string_view(path).substr(0, slash)), ignored);
    }
    // The path is stored before the flag is released, so a thread that sees the flag set also sees
    // the whole path. The flag is set even if the file cannot be opened, which keeps a later call
    // from emptying the log again.
    s.path = path;
    s.initialised.store(true, std::memory_order_release);

    // Binary mode: lines end in "\n" alone on every system.
    if (std::FILE *file = platform().openSharedFile(path, "wb")) {
        const std::string stamp = timestamp();
        put(file, "[" + stamp + "] App version: " + std::string(AppVersion()) + "\n");
        put(file, "[" + stamp + "] Log file initialized\n");
        std::fclose(file);
    }
}

bool DebugLogHasPath()
{
    return detail::logState().initialised.load(std::memory_order_acquire);
}

bool IsTraceOrDebug(std::string_view text)
{
    // One leading colour code is skipped: in "\x1b[36mDEBUG x" the 'm' is at index 4, so the test
    // sees "DEBUG x". An unterminated code leaves an empty text, which is not filtered out.
    if (text.starts_with("\x1b[")) {
        const std::size_t m = text.find('m', 2);
        text = m == std::string_view::npos ? std::string_view{} : text.substr(m + 1);
    }
    return text.starts_with("TRACE") || text.starts_with("DEBUG");
}

std::string StripAnsiCodes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            const std::size_t m = text.find('m', i + 2);
            if (m == std::string_view::npos)
                break;
            // Moves to the closing 'm', and the loop's increment then steps past it: "a\x1b[31mb"
            // becomes "ab".
            i = m;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

void WriteLog(const char *text)
{
    detail::LogState &s = detail::logState();
    // InitLogFile() locks the same mutex, so it has to run before the lock is taken below.
    if (!s.initialised.load(std::memory_order_acquire))
        InitLogFile();
    if (!s.initialised.load(std::memory_order_acquire) || s.path.empty() || text == nullptr)
        return;
    const std::string_view message(text);
    // Rejected before any lock or file access: the core's TRACE and DEBUG traffic is heavy.
    if (!verboseLogging() && IsTraceOrDebug(message))
        return;

    std::lock_guard lock(s.mutex);
    std::FILE *file = platform().openSharedFile(s.path, "ab");
    if (file == nullptr)
        return;
    std::error_code ec;
    const auto size = std::filesystem::file_size(pathFromUtf8(s.path), ec);
    // The size is tested before writing, so the file may pass the limit by one message: at exactly
    // 8388608 bytes it is still appended to, and the next write starts afresh. If the size cannot
    // be read, the message is simply appended.
    if (!ec && size > static_cast<std::uintmax_t>(kLogRotateBytes)) {
        std::fclose(file);
        file = platform().openSharedFile(s.path, "wb");
        if (file == nullptr)
            return;
        put(file, "[log rotated: previous " + std::to_string(kLogRotateBytes) + " bytes discarded]\n");
    }
    const std::string stamp = timestamp();
    const std::string stripped = StripAnsiCodes(message);
    std::string_view rest = stripped;
    // Splits the message into lines that share one stamp: "a\n\r\nb" gives "a" and "b", and the
    // blank piece between them is dropped. With no newline left, the rest is the last piece.
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view piece = trimmed(rest.substr(0, end));
        if (!piece.empty()) {
            put(file, "[" + stamp + "] ");
            put(file, piece);
            put(file, "\n");
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    std::fflush(file);
    std::fclose(file);
}

void CoreLogCallback(const char *text)
{
    WriteLog(text);
}

} // namespace runner
