// Start-up benchmark: Vantorel (the runner with the app library) against the local
// service, and a bare Qt Quick window, each started several times on a fresh profile.
// Prints the median time from the start of the process to the first frame (for Vantorel,
// the first frame of the start-up checks screen, as the app's start-up trace marks it)
// and the median peak resident memory of each, by the first frame and over the whole run
// until the program was stopped right after it, with their ratios. Where Vantorel draws
// with the software scene graph, a second table sets it beside a bare window on that
// scene graph too.
//
//   cmake --build build/native --target bench_startup
//   build/native/bench/startup/bench_startup [--runs 7] [--settle MS] [--program PATH]
//                                            [--service PATH] [--bare PATH]
//
// Each start waits --settle milliseconds (default 500) after the one before: a process
// that has just ended leaves the machine busy freeing what it held for a while, and the
// start that follows pays for it (measured here: the same program, 266 ms right after a
// bare window against 206 ms after a pause). As the programs alternate, that would load
// one of them alone.
//
// Without a DISPLAY it starts an Xvfb of its own (1280x800, 24 bits), or falls back to the
// offscreen platform when Xvfb is missing; both programs always run on the same one.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Child
{
    pid_t pid = -1;
    int output = -1; // read end of the child's stdout (and stderr, when kept)
};

// Starts argv with the extra environment entries; its stdout comes through a pipe, its
// stderr too or into /dev/null.
std::optional<Child> spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                           bool keepStderr = true)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (keepStderr) {
            dup2(out[1], STDERR_FILENO);
        } else if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    return Child{pid, out[0]};
}

// Reads the child's output until a complete line satisfies wanted or the time is up.
// Returns that line, or nothing on time-out or end of output; keeps what it read in text.
template<typename Predicate>
std::optional<std::string> waitForLine(const Child &child, Predicate wanted, std::chrono::milliseconds limit,
                                       std::string &text)
{
    const auto deadline = Clock::now() + limit;
    size_t lineStart = 0;
    for (;;) {
        for (size_t end; (end = text.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
            std::string line = text.substr(lineStart, end - lineStart);
            if (wanted(line))
                return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{child.output, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(child.output, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        text.append(buffer, size_t(n));
    }
}

auto containing(const char *needle)
{
    return [needle](const std::string &line) { return line.find(needle) != std::string::npos; };
}

bool allDigits(const std::string &line)
{
    return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
}

// The bare window's line: its milliseconds, then its peak memory at that frame in KiB.
bool bareFrameLine(const std::string &line)
{
    return !line.empty() && line.find_first_not_of("0123456789 -") == std::string::npos && std::isdigit(line[0]);
}

// VmHWM of a running process in KiB; -1 where the system does not tell.
long peakResidentKiB(pid_t pid)
{
    std::FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status)
        return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kib = std::atol(line + 6);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// Stops the child (a stop request first, as closing the window would), collects its
// exit and gives its peak resident memory in KiB.
long finish(Child &child, bool requestStop, bool &abnormal)
{
    if (requestStop)
        kill(child.pid, SIGTERM);
    int status = 0;
    rusage usage{};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    pid_t done = 0;
    while ((done = wait4(child.pid, &status, WNOHANG, &usage)) == 0 && Clock::now() < deadline)
        usleep(20 * 1000);
    if (done == 0) {
        kill(child.pid, SIGKILL);
        done = wait4(child.pid, &status, 0, &usage);
    }
    close(child.output);
    child.output = -1;
    abnormal = done <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return done > 0 ? usage.ru_maxrss : -1; // KiB on Linux
}

// A first launch each time: settings, session and caches in a new folder.
struct Profile
{
    fs::path dir;
    Profile()
    {
        std::string pattern = (fs::temp_directory_path() / "vantorel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            dir = pattern;
    }
    ~Profile()
    {
        std::error_code ignored;
        if (!dir.empty())
            fs::remove_all(dir, ignored);
    }
    std::vector<std::string> env() const
    {
        std::vector<std::string> e;
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR"}) {
            const fs::path sub = dir / name;
            fs::create_directories(sub);
            e.push_back(std::string(name) + "=" + sub.string());
        }
        fs::permissions(dir / "XDG_RUNTIME_DIR", fs::perms::owner_all);
        return e;
    }
};

struct Sample
{
    long firstFrameMs = -1;
    // The peak by the first frame, and over the whole run until the program stopped
    // (for Vantorel that includes the work it starts after its first frame).
    long frameRssKiB = -1;
    long peakRssKiB = -1;
    bool abnormalEnd = false;
    bool softwareScene = false; // Vantorel chose Qt Quick's software scene graph
};

// The runner's line when it draws with the software scene graph.
constexpr const char *kSoftwareSceneLine = "software scene graph draws the window";

Sample runVantorel(const std::string &program, const std::vector<std::string> &baseEnv)
{
    Profile profile;
    std::vector<std::string> env = baseEnv;
    for (std::string &e : profile.env())
        env.push_back(std::move(e));
    env.push_back("QT_LOGGING_RULES=StartupTrace.debug=true");
    const auto started = Clock::now();
    std::optional<Child> child = spawn({program}, env);
    if (!child)
        return {};
    std::string text;
    // Qt's log goes to stderr unbuffered: the line arrives as the app writes it.
    const bool seen = waitForLine(*child, containing("landing first frame"), std::chrono::seconds(60), text).has_value();
    const auto frame = Clock::now();
    Sample s;
    s.frameRssKiB = peakResidentKiB(child->pid);
    s.peakRssKiB = finish(*child, true, s.abnormalEnd);
    if (!seen) {
        std::fprintf(stderr, "Vantorel showed no start-up checks screen; its output:\n%s\n", text.c_str());
        return {};
    }
    s.firstFrameMs = std::chrono::duration_cast<std::chrono::milliseconds>(frame - started).count();
    s.softwareScene = text.find(kSoftwareSceneLine) != std::string::npos;
    return s;
}

Sample runBare(const std::string &program, const std::vector<std::string> &baseEnv)
{
    Profile profile;
    std::vector<std::string> env = baseEnv;
    for (std::string &e : profile.env())
        env.push_back(std::move(e));
    const auto started = Clock::now();
    std::optional<Child> child = spawn({program}, env);
    if (!child)
        return {};
    std::string text;
    // The bare window prints its line on its first frame and quits.
    const auto line = waitForLine(*child, bareFrameLine, std::chrono::seconds(60), text);
    const bool seen = line.has_value();
    const auto frame = Clock::now();
    Sample s;
    s.peakRssKiB = finish(*child, false, s.abnormalEnd);
    const size_t space = seen ? line->find(' ') : std::string::npos;
    s.frameRssKiB = space != std::string::npos ? std::atol(line->c_str() + space + 1) : -1;
    if (!seen || s.abnormalEnd) {
        std::fprintf(stderr, "The bare window failed; its output:\n%s\n", text.c_str());
        return {};
    }
    s.firstFrameMs = std::chrono::duration_cast<std::chrono::milliseconds>(frame - started).count();
    return s;
}

long median(std::vector<long> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series
{
    std::vector<long> frames, frameRss, rss;
    int failed = 0;
    int abnormalEnds = 0;
    int softwareScenes = 0;
    void add(const Sample &s)
    {
        if (s.firstFrameMs < 0) {
            ++failed;
            return;
        }
        frames.push_back(s.firstFrameMs);
        frameRss.push_back(s.frameRssKiB);
        rss.push_back(s.peakRssKiB);
        abnormalEnds += s.abnormalEnd ? 1 : 0;
        softwareScenes += s.softwareScene ? 1 : 0;
    }
};

void printComparison(const char *title, const Series &app, const Series &bare)
{
    const long appFrame = median(app.frames), appFrameRss = median(app.frameRss), appRss = median(app.rss);
    const long bareFrame = median(bare.frames), bareFrameRss = median(bare.frameRss), bareRss = median(bare.rss);
    const auto ratio = [](long a, long b) { return double(a) / double(std::max(1L, b)); };
    std::printf("\n%s\n", title);
    std::printf("%-30s %12s %17s %14s\n", "", "first frame", "peak RSS by then", "peak RSS");
    std::printf("%-30s %9ld ms %13ld KiB %10ld KiB\n", "Vantorel (start-up checks)", appFrame, appFrameRss, appRss);
    std::printf("%-30s %9ld ms %13ld KiB %10ld KiB\n", "bare Qt Quick window", bareFrame, bareFrameRss, bareRss);
    std::printf("%-30s %10.2f x %15.2f x %12.2f x\n", "ratio", ratio(appFrame, bareFrame), ratio(appFrameRss, bareFrameRss),
                ratio(appRss, bareRss));
    std::printf("%-30s %+9ld ms %+13ld KiB %+10ld KiB\n", "difference", appFrame - bareFrame, appFrameRss - bareFrameRss,
                appRss - bareRss);
}

std::string which(const char *name)
{
    const char *path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        const size_t end = std::min(all.find(':', start), all.size());
        const fs::path candidate = fs::path(all.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

std::optional<std::string> option(std::vector<std::string> &args, const std::string &name)
{
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || it + 1 == args.end())
        return std::nullopt;
    std::string value = *(it + 1);
    args.erase(it, it + 2);
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string program = option(args, "--program").value_or(VANTOREL_PROGRAM);
    const std::string serviceBin = option(args, "--service").value_or(VANTOREL_LOCAL_SERVICE);
    const std::string bare = option(args, "--bare").value_or(BENCH_BARE_WINDOW);
    const int runs = std::max(1, std::atoi(option(args, "--runs").value_or("7").c_str()));
    const int settleMs = std::max(0, std::atoi(option(args, "--settle").value_or("500").c_str()));
    if (!args.empty()) {
        std::fprintf(stderr, "usage: %s [--runs N] [--settle MS] [--program PATH] [--service PATH] [--bare PATH]\n",
                     argv[0]);
        return 2;
    }
    for (const std::string &f : {program, serviceBin, bare}) {
        if (access(f.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "missing %s (build bench_startup first)\n", f.c_str());
            return 1;
        }
    }
    signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> env;
    std::string platform;
    std::optional<Child> xvfb;
    if (std::getenv("DISPLAY") != nullptr) {
        platform = std::string("DISPLAY ") + std::getenv("DISPLAY");
    } else if (const std::string xvfbBin = which("Xvfb"); !xvfbBin.empty()) {
        // Xvfb picks a free display and writes its number on the descriptor it is given.
        xvfb = spawn({xvfbBin, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, false);
        std::string text;
        const auto number = xvfb ? waitForLine(*xvfb, allDigits, std::chrono::seconds(10), text) : std::nullopt;
        if (!number) {
            std::fprintf(stderr, "Xvfb did not start: %s\n", text.c_str());
            return 1;
        }
        env.push_back("DISPLAY=:" + *number);
        platform = "Xvfb :" + *number + " 1280x800";
    } else {
        env.push_back("QT_QPA_PLATFORM=offscreen");
        platform = "offscreen";
    }

    // Its stderr is not read during the runs, so it must not fill a pipe.
    std::optional<Child> service = spawn({serviceBin, "--port", "0"}, {}, false);
    std::string serviceText;
    const auto listening =
        service ? waitForLine(*service, containing("LISTENING "), std::chrono::seconds(10), serviceText) : std::nullopt;
    auto stopAll = [&] {
        bool ignored = false;
        if (service)
            finish(*service, true, ignored);
        if (xvfb)
            finish(*xvfb, true, ignored);
    };
    if (!listening) {
        std::fprintf(stderr, "The local service did not start: %s\n", serviceText.c_str());
        stopAll();
        return 1;
    }
    // Development builds take the configured endpoint from this variable.
    env.push_back("VANTOREL_API_ENDPOINT=" + listening->substr(listening->find("LISTENING ") + 10));

    // Where Vantorel draws with the software scene graph (no direct rendering), the bare
    // window runs on it as well, so the app's own cost shows beside the default's.
    std::vector<std::string> softwareEnv = env;
    softwareEnv.push_back("QT_QUICK_BACKEND=software");
    Series app, reference, softwareReference;
    const auto settle = [settleMs] { usleep(useconds_t(settleMs) * 1000); };
    for (int i = 0; i < runs; ++i) {
        // Alternating spreads any drift of the machine over the programs.
        settle();
        app.add(runVantorel(program, env));
        settle();
        reference.add(runBare(bare, env));
        if (app.softwareScenes > 0) {
            settle();
            softwareReference.add(runBare(bare, softwareEnv));
        }
    }
    stopAll();

    if (app.frames.empty() || reference.frames.empty()) {
        std::fprintf(stderr, "no complete run (Vantorel %d failed, bare window %d failed)\n", app.failed,
                     reference.failed);
        return 1;
    }
    std::printf("Start-up to the first frame, fresh profile each run, on %s\n", platform.c_str());
    std::printf("medians of %d runs each (Vantorel %zu, bare window %zu complete), %d ms apart\n", runs,
                app.frames.size(), reference.frames.size(), settleMs);
    printComparison("Against the bare window on the toolkit's default renderer:", app, reference);
    if (app.softwareScenes > 0 && !softwareReference.frames.empty()) {
        std::printf("\nVantorel drew with the software scene graph in %d of %zu runs (no direct rendering);\n",
                    app.softwareScenes, app.frames.size());
        printComparison("against the bare window on the software scene graph too:", app, softwareReference);
    }
    if (app.abnormalEnds > 0)
        std::printf("\nVantorel ended abnormally after its first frame in %d of %zu runs\n", app.abnormalEnds,
                    app.frames.size());
    return 0;
}
