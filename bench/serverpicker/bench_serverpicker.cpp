// Grouping and sorting 2,000 servers by their localised country names runs on every
// change of the dashboard while the picker is open, and a ping result comes for every
// server in the first seconds; both must stay well inside one 60 Hz frame.

#include "serverpicker.h"

#include "fakedashboardbackend.h"
#include "framereporter.h"

namespace {

using bench::kFrameMs;

QVariantList servers(int n)
{
    static const char *countries[] = {"US", "DE", "GB", "JP", "SG", "FR", "NL", "CA", "AU", "KR", "HK", "TW",
                                      "SE", "CH", "IT", "ES", "BR", "IN", "PL", "FI", "NO", "DK", "IE", "AT"};
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list.append(QVariantMap{{"country", QString::fromLatin1(countries[(i * 7) % 24])},
                                {"zone", QStringLiteral("z%1").arg(i)}});
    return list;
}

void BM_GroupAndSort(benchmark::State &state)
{
    const QVariantList list = servers(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerPicker::groupByCountry(list, QStringLiteral("de")));
    state.counters["frame_ms"] = kFrameMs;
}
BENCHMARK(BM_GroupAndSort)->Arg(2000)->Unit(benchmark::kMillisecond);

// One ping result of a run over 2,000 servers, with the picker open.
void BM_PingResult(benchmark::State &state)
{
    VirtualClock clock;
    setAppClock(&clock);
    FakeDashboardBackend backend;
    backend.serverList = servers(int(state.range(0)));
    DashboardController dashboard;
    dashboard.setBackend(&backend);
    ServerPickerController picker;
    picker.setLocaleTag(QStringLiteral("de"));
    picker.setDashboard(&dashboard);
    picker.startPings();
    const QVariantMap server = backend.serverList.first().toMap();
    for (auto _ : state)
        backend.lastPingCallback(server, 42);
    state.counters["frame_ms"] = kFrameMs;
    setAppClock(nullptr);
}
BENCHMARK(BM_PingResult)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runFrameBenchmarks(argc, argv);
}
