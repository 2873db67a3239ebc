// The orders screen rebuilds its model (names, prices, counts, total and cards) on every
// change of the provider; for 2,000 orders over 20 products it must stay well inside one
// 60 Hz frame.

#include "applocalizations.h"
#include "clock.h"
#include "ordersmodel.h"
#include "producthelper.h"

#include "framereporter.h"

namespace {

using bench::kFrameMs;

QVariantList products(int n)
{
    static const char *names[] = {"Daily", "Weekly", "Monthly", "Quarterly", "Annual"};
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list.append(QVariantMap{{"id", QStringLiteral("p-%1").arg(i)}, {"name", QString::fromLatin1(names[i % 5])},
                                {"price", 199 + 350 * i}, {"period", 30 * (i + 1)}});
    return ProductHelper::normalizeProducts(list);
}

QVariantList orders(int n, int productCount)
{
    static const char *states[] = {"completed", "pending", "refunded", "cancelled"};
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list.append(QVariantMap{{"id", QStringLiteral("o-%1").arg(100000 + i)},
                                {"product_id", QStringLiteral("p-%1").arg(i % (productCount + 1))}, // one unknown
                                {"amount", 1 + i % 3},
                                {"status", QString::fromLatin1(states[i % 4])},
                                {"payment_methods", QVariantList{"card", "balance"}},
                                {"created_at", QStringLiteral("2025-12-%1T10:00:00.000Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))}});
    return list;
}

void BM_OrdersModel(benchmark::State &state)
{
    VirtualClock clock;
    setAppClock(&clock);
    static const EnglishCatalogue english;
    const QVariantList catalogue = products(20);
    const QVariantList list = orders(int(state.range(0)), 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildOrdersModel(english, list, list, catalogue, QColor(Qt::black)));
    state.counters["frame_ms"] = kFrameMs;
    setAppClock(nullptr);
}
BENCHMARK(BM_OrdersModel)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runFrameBenchmarks(argc, argv);
}
