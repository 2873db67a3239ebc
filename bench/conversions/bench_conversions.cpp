// What an answer with many keys costs once it is parsed: the user of POST "/user" through
// its model and back (every key the model does not know is kept), the session's copy of
// it (the map ApiService holds, the text it stores, that text read back at the next
// start), and the commission summary with a level per key. Each at 10,000 and 100,000
// keys, five times each; then rounds of both sizes back to back, whose median ratio,
// printed at the end, stays near 10 while the cost grows with the answer (a little
// above, as 100,000 keys no longer fit the caches).

#include "json.h"
#include "models.h"
#include "referralmodels.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

const User &userOf(int keys)
{
    static std::map<int, User> users;
    auto it = users.find(keys);
    if (it == users.end())
        it = users.emplace(keys, User::fromJson(answerOf(keys))).first;
    return it->second;
}

void userOnce(int keys)
{
    const User user = User::fromJson(answerOf(keys));
    Json back = user.toJson();
    benchmark::DoNotOptimize(back);
}

// What the auth check keeps, what it stores, and what the next start restores.
void sessionOnce(int keys)
{
    const QVariantMap held = json::toVariant(userOf(keys).toJson()).toMap();
    const std::string stored = json::fromVariant(held).dump();
    const auto parsed = json::parseBounded(stored);
    const QVariantMap restored = json::toVariant(*parsed).toMap();
    benchmark::DoNotOptimize(restored);
}

void referralOnce(int keys)
{
    const CommissionSummary summary = CommissionSummary::fromJson(summaryOf(keys));
    Json back = summary.toJson();
    benchmark::DoNotOptimize(back);
}

void BM_User(benchmark::State &state)
{
    for (auto _ : state)
        userOnce(int(state.range(0)));
}
BENCHMARK(BM_User)->Arg(10'000)->Arg(100'000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_Session(benchmark::State &state)
{
    for (auto _ : state)
        sessionOnce(int(state.range(0)));
}
BENCHMARK(BM_Session)->Arg(10'000)->Arg(100'000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_Referral(benchmark::State &state)
{
    for (auto _ : state)
        referralOnce(int(state.range(0)));
}
BENCHMARK(BM_Referral)->Arg(10'000)->Arg(100'000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

std::map<std::string, std::vector<double>> &growth()
{
    static std::map<std::string, std::vector<double>> g;
    return g;
}

// Rounds of one 10,000-key and one 100,000-key conversion back to back, the order
// alternating, so the machine's load falls on both sizes alike.
double millisOf(void (*work)(int), int keys)
{
    const auto start = std::chrono::steady_clock::now();
    work(keys);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Growth(benchmark::State &state, void (*work)(int), const char *name)
{
    work(10'000);
    work(100'000);
    bool smallFirst = true;
    for (auto _ : state) {
        double small = 0;
        double large = 0;
        if (smallFirst) {
            small = millisOf(work, 10'000);
            large = millisOf(work, 100'000);
        } else {
            large = millisOf(work, 100'000);
            small = millisOf(work, 10'000);
        }
        smallFirst = !smallFirst;
        growth()[name].push_back(large / small);
    }
}
BENCHMARK_CAPTURE(BM_Growth, user, userOnce, "BM_User")->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Growth, session, sessionOnce, "BM_Session")->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Growth, referral, referralOnce, "BM_Referral")->Iterations(21)->Unit(benchmark::kMillisecond);

// After the table: per conversion, the median 100,000-key time and the median of the
// interleaved rounds' 100,000 / 10,000 ratios, with their range.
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
        for (auto &[name, ratios] : growth()) {
            std::sort(ratios.begin(), ratios.end());
            const auto times = m_ms.find(name);
            const double large = times != m_ms.end() && times->second.count("100000") ? times->second.at("100000") : 0;
            std::printf("%s: 100,000 keys %.1f ms; 100,000 keys / 10,000 keys = %.1f, median of %zu interleaved "
                        "rounds (all %.1f-%.1f)\n",
                        name.c_str(), large, ratios[ratios.size() / 2], ratios.size(), ratios.front(), ratios.back());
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
