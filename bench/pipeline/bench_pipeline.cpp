// The whole pipeline before a start (selector default, node order, local rule sets) on
// a configuration of 3,000 outbounds, 300 groups and 200 rule sets, beside the floor:
// one parse and one serialisation of the same document with the same JSON library.
// The ratio of the two is printed at the end.

#include "confighelper.h"
#include "rulesethelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <map>
#include <string>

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
        // Every rule set has a valid local file, so each run rewrites all 200.
        for (int r = 0; r < kRuleSets; ++r) {
            QFile f(RuleSetHelper::filePath(rules.path(), QStringLiteral("geosite-%1.srs").arg(r)));
            if (f.open(QIODevice::WriteOnly))
                f.write("SRS\x01 bench");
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

void BM_Floor_ParseAndSerialise(benchmark::State &state)
{
    const std::string &text = fixture().text;
    for (auto _ : state) {
        const Json doc = Json::parse(text);
        std::string out = doc.dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Floor_ParseAndSerialise)->Unit(benchmark::kMillisecond);

void BM_Pipeline_BuildServiceConfig(benchmark::State &state)
{
    const QString &input = fixture().encoded;
    for (auto _ : state) {
        QString out = QCoro::waitFor(ConfigHelper::buildServiceConfig(input, QStringLiteral("G7_Auto")));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().text.size()));
}
BENCHMARK(BM_Pipeline_BuildServiceConfig)->Unit(benchmark::kMillisecond);

// Prints the pipeline's time as a multiple of the floor after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto floor = m_times.find("BM_Floor_ParseAndSerialise");
        const auto pipeline = m_times.find("BM_Pipeline_BuildServiceConfig");
        if (floor != m_times.end() && pipeline != m_times.end() && floor->second > 0)
            std::printf("configuration of %zu bytes: pipeline / (one parse + one serialisation) = %.2f\n",
                        fixture().text.size(), pipeline->second / floor->second);
    }

private:
    std::map<std::string, double> m_times;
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
