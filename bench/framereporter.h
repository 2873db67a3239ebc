#pragma once
// The benchmarks that must fit a frame print each result beside one 60 Hz frame.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace bench {

inline constexpr double kFrameMs = 16.0;

class FrameReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            const double ms = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            std::printf("%s: %.3f ms, one frame %.0f ms (%.1f%% of it)\n", r.benchmark_name().c_str(), ms,
                        kFrameMs, 100.0 * ms / kFrameMs);
        }
    }
};

// The main of such a benchmark: a Qt application around the registered runs.
inline int runFrameBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
