// Start-up benchmark: runs the root view against the local service (the start-up checks
// screen is its first frame) and a bare Qt Quick window, each several times, and prints
// the median time to the first frame and the median peak resident memory of both, with
// their ratios.
//
//   bench_startup <vantorel_shellshot> <bench_bare_window> [runs]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run
{
    long firstFrameMs = -1;
    long peakRssKiB = -1;
};

Run runOnce(const char *program, const std::vector<const char *> &extra)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv{const_cast<char *>(program)};
        for (const char *a : extra)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    Run run;
    run.firstFrameMs = std::strtol(text.c_str(), nullptr, 10);
    run.peakRssKiB = usage.ru_maxrss; // KiB on Linux
    return run;
}

long median(std::vector<long> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

struct Summary
{
    long firstFrameMs;
    long peakRssKiB;
};

Summary measure(const char *program, const std::vector<const char *> &extra, int runs)
{
    std::vector<long> frames, rss;
    for (int i = 0; i < runs; ++i) {
        const Run r = runOnce(program, extra);
        if (r.firstFrameMs < 0) {
            std::fprintf(stderr, "%s failed\n", program);
            continue;
        }
        frames.push_back(r.firstFrameMs);
        rss.push_back(r.peakRssKiB);
    }
    return {median(frames), median(rss)};
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <vantorel_shellshot> <bench_bare_window> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    const Summary app = measure(argv[1], {"--first-frame"}, runs);
    const Summary bare = measure(argv[2], {}, runs);
    if (app.firstFrameMs < 0 || bare.firstFrameMs < 0)
        return 1;
    std::printf("runs per program: %d (medians)\n", runs);
    std::printf("%-28s %10s %14s\n", "", "first frame", "peak RSS");
    std::printf("%-28s %8ld ms %10ld KiB\n", "Vantorel (start-up checks)", app.firstFrameMs, app.peakRssKiB);
    std::printf("%-28s %8ld ms %10ld KiB\n", "bare Qt Quick window", bare.firstFrameMs, bare.peakRssKiB);
    std::printf("%-28s %10.2f x %12.2f x\n", "ratio", double(app.firstFrameMs) / double(std::max(1L, bare.firstFrameMs)),
                double(app.peakRssKiB) / double(std::max(1L, bare.peakRssKiB)));
    return 0;
}
