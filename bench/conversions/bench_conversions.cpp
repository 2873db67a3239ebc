// What an answer with many keys costs once it is parsed: the user of POST "/user" through
// its model and back (every key the model does not know is kept), the session's copy of
// it (the map ApiService holds, the text it stores, that text read back at the next
// start), and the commission summary with a level per key. Each at 10,000 and 100,000
// keys, five times each; a line at the end gives the median 100,000-key time as a
// multiple of the median 10,000-key one, which stays near 10 while the cost grows with
// the answer (a little above, as 100,000 keys no longer fit the caches).

#include "json.h"
#include "models.h"
#include "referralmodels.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

std::string keyOf(int i)
{
    std::string digits = std::to_string(i);
    return "extra_" + std::string(7 - digits.size(), '0') + digits;
}

// Written as text and parsed: the parser builds wide objects in linear time.
Json userAnswer(int keys)
{
    std::string text = R"({"id":42,"email":"member@example.net","status":"active",)"
                       R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z")";
    for (int i = 0; i < keys; ++i)
        text += ",\"" + keyOf(i) + "\":\"v" + std::to_string(i) + '"';
    return *json::parseBounded(text + '}');
}

Json summaryAnswer(int keys)
{
    std::string text = R"({"total_earned":1,"this_month":2,"by_distance":{)";
    for (int i = 0; i < keys; ++i)
        text += (i ? ",\"" : "\"") + std::to_string(i + 1) + "\":" + std::to_string(100 + i);
    return *json::parseBounded(text + "}}");
}

const Json &answerOf(int keys)
{
    static std::map<int, Json> answers;
    auto it = answers.find(keys);
    if (it == answers.end())
        it = answers.emplace(keys, userAnswer(keys)).first;
    return it->second;
}

const Json &summaryOf(int keys)
{
    static std::map<int, Json> answers;
    auto it = answers.find(keys);
    if (it == answers.end())
        it = answers.emplace(keys, summaryAnswer(keys)).first;
    return it->second;
}

void BM_User(benchmark::State &state)
{
    const Json &data = answerOf(int(state.range(0)));
    for (auto _ : state) {
        const User user = User::fromJson(data);
        Json back = user.toJson();
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_User)->Arg(10'000)->Arg(100'000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_Session(benchmark::State &state)
{
    const User user = User::fromJson(answerOf(int(state.range(0))));
    for (auto _ : state) {
        // What the auth check keeps, what it stores, and what the next start restores.
        const QVariantMap held = json::toVariant(user.toJson()).toMap();
        const std::string stored = json::fromVariant(held).dump();
        const auto parsed = json::parseBounded(stored);
        const QVariantMap restored = json::toVariant(*parsed).toMap();
        benchmark::DoNotOptimize(restored);
    }
}
BENCHMARK(BM_Session)->Arg(10'000)->Arg(100'000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_Referral(benchmark::State &state)
{
    const Json &data = summaryOf(int(state.range(0)));
    for (auto _ : state) {
        const CommissionSummary summary = CommissionSummary::fromJson(data);
        Json back = summary.toJson();
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_Referral)->Arg(10'000)->Arg(100'000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// After the table: per conversion, the median 100,000-key time and its multiple of the
// median 10,000-key one.
class GrowthReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_ms[r.run_name.function_name][r.run_name.args] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[name, bySize] : m_ms) {
            const auto small = bySize.find("10000");
            const auto large = bySize.find("100000");
            if (small == bySize.end() || large == bySize.end() || small->second <= 0)
                continue;
            std::printf("%s: 100,000 keys %.1f ms, %.1f times 10,000 keys\n", name.c_str(), large->second,
                        large->second / small->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
