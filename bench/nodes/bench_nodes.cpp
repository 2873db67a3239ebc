// Two measurements of the node machinery:
//  - 300 TLS nodes on loopback, each server waiting a fixed delay before its handshake,
//    probed through the shared pool (6 at once). The floor is ceil(300/6) x (delay +
//    one handshake); the ratio of the run to it shows the pool's overhead.
//  - 10,000 pool requests over 2,500 shared keys, then one cancellation of them all.

#include "keyedtaskpool.h"
#include "latencyprobe.h"
#include "localservice.h"
#include "sharedhttpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kNodes = 300;
constexpr auto kDelay = 20ms;

class DelayedTlsServer : public QTcpServer
{
public:
    DelayedTlsServer(const TestCertificates &certs, std::chrono::milliseconds delay) : m_certs(certs), m_delay(delay) {}

protected:
    void incomingConnection(qintptr fd) override
    {
        auto *s = new QSslSocket(this);
        s->setSocketDescriptor(fd);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(m_certs.leaf);
        conf.setPrivateKey(m_certs.leafKey);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        s->setSslConfiguration(conf);
        connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
        QPointer<QSslSocket> guard(s);
        appClock().schedule(m_delay, [guard] {
            if (guard)
                guard->startServerEncryption();
        });
    }

private:
    const TestCertificates &m_certs;
    std::chrono::milliseconds m_delay;
};

struct Fixture
{
    QTemporaryDir dir;
    TestCertificates certs;
    std::vector<std::unique_ptr<DelayedTlsServer>> servers;

    Fixture()
    {
        certs = makeTestCertificates(dir.path());
        SharedHttpClient::setExtraCaCertificates({certs.ca});
    }
    void listen(int count, std::chrono::milliseconds delay)
    {
        servers.clear();
        for (int i = 0; i < count; ++i) {
            servers.push_back(std::make_unique<DelayedTlsServer>(certs, delay));
            servers.back()->listen(QHostAddress::LocalHost);
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

QCoro::Task<std::optional<ProbeResult>> probeBody(quint16 port, std::shared_ptr<AbortSignal> s)
{
    auto probe = LatencyProbe::probeNode(QStringLiteral("127.0.0.1"), port, std::move(s), {}, QStringLiteral("localhost"));
    ProbeResult r = co_await probe;
    co_return r;
}

QCoro::Task<> probeOne(quint16 port, int *done, int *ok)
{
    auto task = LatencyProbe::sharedPool().run<ProbeResult>(
        QStringLiteral("bench|%1").arg(port),
        [port](std::shared_ptr<AbortSignal> s) { return probeBody(port, std::move(s)); },
        false, std::make_shared<CancelGroup>());
    const std::optional<ProbeResult> r = co_await task;
    ++*done;
    if (r && r->handshakeOk == true)
        ++*ok;
}

// Wall time of probing every server once through the shared pool.
double probeAllMs(int *ok)
{
    int done = 0;
    *ok = 0;
    QElapsedTimer t;
    t.start();
    for (const auto &s : fixture().servers)
        probeOne(s->serverPort(), &done, ok);
    while (done < int(fixture().servers.size()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_Probe300DelayedTls(benchmark::State &state)
{
    // One handshake alone, without delay, for the floor.
    fixture().listen(1, 0ms);
    int ok = 0;
    double handshakeMs = 0;
    for (int i = 0; i < 5; ++i)
        handshakeMs += probeAllMs(&ok) / 5;
    fixture().listen(kNodes, kDelay);
    const double floorMs = std::ceil(kNodes / 6.0) * (double(kDelay.count()) + handshakeMs);
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        totalMs += probeAllMs(&ok);
        ++runs;
    }
    state.counters["ok"] = ok;
    state.counters["floor_ms"] = floorMs;
    state.counters["run_ms"] = totalMs / runs;
    state.counters["ratio"] = (totalMs / runs) / floorMs;
}
BENCHMARK(BM_Probe300DelayedTls)->Unit(benchmark::kMillisecond)->Iterations(2);

QCoro::Task<std::optional<int>> untilAborted(std::shared_ptr<AbortSignal> signal)
{
    Promise<int> p;
    signal->onAbort([p]() mutable { p.fail(std::make_exception_ptr(std::runtime_error("aborted"))); });
    const auto f = p.future();
    const int v = co_await f;
    co_return v;
}

QCoro::Task<> request(KeyedTaskPool &pool, QString key, std::shared_ptr<CancelGroup> group, int *ended)
{
    auto task = pool.run<int>(key, &untilAborted, (key.size() % 2) == 0, group);
    co_await task;
    ++*ended;
}

void BM_PoolSharedKeysMassCancel(benchmark::State &state)
{
    VirtualClock clock;
    setAppClock(&clock);
    for (auto _ : state) {
        KeyedTaskPool pool(6, 12s);
        auto group = std::make_shared<CancelGroup>();
        int ended = 0;
        for (int i = 0; i < 10000; ++i)
            request(pool, QStringLiteral("k%1").arg(i % 2500), group, &ended);
        group->cancelAll();
        if (ended != 10000 || pool.keyCount() != 0 || pool.runningCount() != 0)
            state.SkipWithError("pool bookkeeping left work behind");
    }
    setAppClock(nullptr);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PoolSharedKeysMassCancel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
