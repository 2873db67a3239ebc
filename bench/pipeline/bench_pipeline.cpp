// The whole pipeline before a start (selector default, node order, local rule sets) on
// a configuration of 3,000 outbounds, 300 groups and 200 rule sets, beside the floor:
// one parse and one serialisation of the same document with the same JSON library.
// The two alternate, one round after another, so the load of the machine falls on both
// alike; the ratio is the median of the rounds' ratios, printed at the end with its
// spread.

#include "confighelper.h"
#include "rulesethelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kNodes = 3000;
constexpr int kGroups = 300;
constexpr int kRuleSets = 200;

Json generateConfig()
{
    Json outbounds = Json::array();
    Json proxy = {{"type", "selector"}, {"tag", "Proxy"}, {"outbounds", Json::array({"auto"})}, {"default", "auto"}};
    for (int g = 0; g < kGroups; ++g)
        proxy["outbounds"].push_back("G" + std::to_string(g) + "_Auto");
    outbounds.push_back(proxy);
    Json autoGroup = {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", Json::array()},
                      {"url", "https://www.gstatic.com/generate_204"}, {"interval", "3m"}};
    for (int n = 0; n < kNodes; ++n)
        autoGroup["outbounds"].push_back("node-" + std::to_string(n));
    outbounds.push_back(autoGroup);
    for (int g = 0; g < kGroups; ++g) {
        Json group = {{"type", "urltest"}, {"tag", "G" + std::to_string(g) + "_Auto"}, {"outbounds", Json::array()},
                      {"url", "https://www.gstatic.com/generate_204"}, {"interval", "3m"}, {"tolerance", 50}};
        for (int k = 0; k < kNodes / kGroups; ++k)
            group["outbounds"].push_back("node-" + std::to_string(g * (kNodes / kGroups) + k));
        outbounds.push_back(group);
    }
    for (int n = 0; n < kNodes; ++n) {
        const std::string id = std::to_string(n);
        outbounds.push_back({{"type", "vless"},
                             {"tag", "node-" + id},
                             {"server", "n" + id + ".nodes.example.net"},
                             {"server_port", 443},
                             {"uuid", "00000000-0000-4000-8000-" + std::string(12 - id.size(), '0') + id},
                             {"flow", "xtls-rprx-vision"},
                             {"packet_encoding", "xudp"},
                             {"tls",
                              {{"enabled", true},
                               {"server_name", "n" + id + ".nodes.example.net"},
                               {"alpn", {"h2", "http/1.1"}},
                               {"utls", {{"enabled", true}, {"fingerprint", "chrome"}}},
                               {"reality",
                                {{"enabled", true},
                                 {"public_key", std::string(43, 'K')},
                                 {"short_id", "0123456789abcdef"}}}}},
                             {"transport",
                              {{"type", "ws"},
                               {"path", "/ws/" + std::string(40, 'p') + id},
                               {"headers", {{"Host", "cdn" + id + ".example.net"}}},
                               {"max_early_data", 2048},
                               {"early_data_header_name", "Sec-WebSocket-Protocol"}}},
                             {"multiplex", {{"enabled", true}, {"protocol", "h2mux"}, {"max_connections", 4},
                                            {"padding", true}}},
                             {"domain_strategy", "prefer_ipv4"},
                             {"note", std::string(530, 'x')}});
    }
    outbounds.push_back({{"type", "direct"}, {"tag", "direct"}});
    Json ruleSets = Json::array();
    Json rules = Json::array();
    for (int r = 0; r < kRuleSets; ++r) {
        const std::string tag = "geosite-" + std::to_string(r);
        ruleSets.push_back({{"type", "remote"}, {"tag", tag}, {"format", "binary"},
                            {"url", "https://rules.example.net/sing/" + tag + ".srs"}, {"download_detour", "direct"},
                            {"update_interval", "1d"}});
        rules.push_back({{"rule_set", tag}, {"outbound", r % 2 ? "direct" : "Proxy"}});
    }
    return {{"log", {{"level", "info"}, {"timestamp", true}}},
            {"dns", {{"servers", Json::array({{{"tag", "remote"}, {"address", "https://1.1.1.1/dns-query"}}})},
                     {"final", "remote"}}},
            {"outbounds", outbounds},
            {"route", {{"rules", rules}, {"rule_set", ruleSets}, {"final", "Proxy"}}}};
}

struct Fixture
{
    QTemporaryDir rules;
    std::string text;
    QString encoded;

    Fixture()
    {
        text = generateConfig().dump();
        encoded = QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
        // Every rule set has a valid local file from its own URL, so each run rewrites all 200.
        for (int r = 0; r < kRuleSets; ++r) {
            const QString name = QStringLiteral("geosite-%1.srs").arg(r);
            QFile f(RuleSetHelper::filePath(rules.path(), name));
            if (f.open(QIODevice::WriteOnly))
                f.write("SRS\x01 bench");
            RuleSetHelper::recordOrigin(rules.path(), name, QStringLiteral("https://rules.example.net/sing/") + name);
        }
        const QString dir = rules.path();
        RuleSetHelper::setDirSource([dir]() -> QCoro::Task<std::optional<QString>> { co_return dir; });
        RuleSetHelper::setPreferencesSource([] { return nullptr; });
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void floorOnce()
{
    const Json doc = Json::parse(fixture().text);
    std::string out = doc.dump();
    benchmark::DoNotOptimize(out);
}

void pipelineOnce()
{
    QString out = QCoro::waitFor(ConfigHelper::buildServiceConfig(fixture().encoded, QStringLiteral("G7_Auto")));
    benchmark::DoNotOptimize(out);
}

double millisOf(void (*work)())
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Floor_ParseAndSerialise(benchmark::State &state)
{
    for (auto _ : state)
        floorOnce();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().text.size()));
}
BENCHMARK(BM_Floor_ParseAndSerialise)->Unit(benchmark::kMillisecond);

void BM_Pipeline_BuildServiceConfig(benchmark::State &state)
{
    for (auto _ : state)
        pipelineOnce();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().text.size()));
}
BENCHMARK(BM_Pipeline_BuildServiceConfig)->Unit(benchmark::kMillisecond);

std::vector<double> &ratios()
{
    static std::vector<double> r;
    return r;
}

// One round: the floor and the pipeline back to back, which goes first alternating, so
// neither always runs on the caches or the load the other leaves.
void BM_Ratio_Interleaved(benchmark::State &state)
{
    floorOnce();
    pipelineOnce();
    bool floorFirst = true;
    for (auto _ : state) {
        double floorMs = 0;
        double pipelineMs = 0;
        if (floorFirst) {
            floorMs = millisOf(floorOnce);
            pipelineMs = millisOf(pipelineOnce);
        } else {
            pipelineMs = millisOf(pipelineOnce);
            floorMs = millisOf(floorOnce);
        }
        floorFirst = !floorFirst;
        ratios().push_back(pipelineMs / floorMs);
    }
}
BENCHMARK(BM_Ratio_Interleaved)->Iterations(41)->Unit(benchmark::kMillisecond);

double quantile(std::vector<double> sorted, double q)
{
    const double at = q * double(sorted.size() - 1);
    const auto low = std::size_t(at);
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - double(low));
}

// The median of the rounds' ratios after the usual table, with the middle half and the
// whole range of the rounds around it.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::vector<double> r = ratios();
        if (r.empty())
            return;
        std::sort(r.begin(), r.end());
        const double median = quantile(r, 0.5);
        std::printf("configuration of %zu bytes: pipeline / (one parse + one serialisation) = %.2f, median of %zu "
                    "interleaved rounds (middle half %.2f-%.2f, i.e. -%.0f%%/+%.0f%%; all %.2f-%.2f)\n",
                    fixture().text.size(), median, r.size(), quantile(r, 0.25), quantile(r, 0.75),
                    100 * (1 - quantile(r, 0.25) / median), 100 * (quantile(r, 0.75) / median - 1), r.front(),
                    r.back());
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
