// How long a full discovery run takes when the seed file's roads answer late, beside
// the floor the decision rule allows: the moment it can decide (the best-priority
// answer, or the first answer plus the 2 s grace) plus one probe round. What lies
// above the floor is the run's own cost: steps 1 to 4 and the TLS handshakes.

#include "tst_discovery_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace discoverytest;

namespace {

World *g_world = nullptr;

// Args: raw-file delay, CDN delay, probe delay (real milliseconds).
void BM_DiscoveryWallTime(benchmark::State &state)
{
    const int rawDelay = int(state.range(0));
    const int cdnDelay = int(state.range(1));
    const int probeDelay = int(state.range(2));
    const int grace = 2000;
    // Raw has the best priority; the CDN answers first when it is faster.
    const int decide = rawDelay <= cdnDelay ? rawDelay : std::min(rawDelay, cdnDelay + grace);
    const double floorMs = decide + probeDelay;

    for (auto _ : state) {
        state.PauseTiming();
        g_world->reset();
        resetSharedHttpClient();
        auto *prefs = new InMemoryPreferencesStore;
        prefs->seed(NetworkManager::key("app_open_count"), QStringLiteral("40"));
        g_world->seedFile(kRaw, kRawRoute, seed("alpha").toUtf8(), rawDelay);
        g_world->seedFile(kCdn, kCdnRoute, seed("beta").toUtf8(), cdnDelay);
        for (const QString &label : {QStringLiteral("alpha"), QStringLiteral("beta")}) {
            ScriptedReply identity = *demoAnswer(LoggedRequest{"GET", "/v1/ed25519.pub", "/ed25519.pub", {}, {}, 0});
            identity.delayMs = probeDelay;
            g_world->api(label).script("GET", "/ed25519.pub", identity, -1);
        }
        auto *nm = new NetworkManager(World::settings()); // kept: background work may outlast the run
        nm->setConnectivitySource(&g_world->connectivity);
        VirtualClock unused;
        runToEnd(completion(nm->initialize(prefs)), unused);
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        bool done = false;
        [](NetworkManager *n, bool *flag) -> QCoro::Task<> {
            co_await n->discover();
            *flag = true;
        }(nm, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        if (!nm->baseUrl())
            state.SkipWithError("discovery found no endpoint");
    }
    state.counters["floor_ms"] = floorMs;
}

} // namespace

BENCHMARK(BM_DiscoveryWallTime)
    ->Args({300, 100, 100})  // the raw file comes within the grace
    ->Args({2500, 100, 100}) // the grace runs out: the CDN's body
    ->Args({50, 400, 200})   // the best source first
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    World world;
    g_world = &world;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
