// Node probes and server pings against loopback servers on the virtual clock: real
// connects and handshakes complete through the event loop, while time limits fire only
// when the test moves the clock. An injected connector gives the timings a loopback
// server cannot: a 40 ms connect, a socket arriving after the limit, an abort.

#include "latencyprobe.h"
#include "localservice.h"
#include "nodetestsupport.h"
#include "sharedhttpclient.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

using namespace std::chrono_literals;

namespace {

// Accepts connections; with a certificate it answers TLS, without one it stays silent.
class LoopbackServer : public QTcpServer
{
public:
    QSslCertificate cert;
    QSslKey key;
    QList<QByteArray> alpn;
    // Guarded pointers, because a socket may be destroyed while a test still looks at it; the
    // entry then reads as null.
    QList<QPointer<QSslSocket>> accepted;
    // The protocol agreed through ALPN. It stays empty until the server side has finished its
    // handshake.
    QByteArray negotiated;

protected:
    void incomingConnection(qintptr fd) override
    {
        // The server is the parent, so accepted sockets are destroyed with it at the latest.
        auto *s = new QSslSocket(this);
        s->setSocketDescriptor(fd);
        accepted.append(s);
        // Without a certificate the TCP connection is established but no byte is ever answered, so
        // a client that starts TLS hangs in its handshake.
        if (cert.isNull())
            return;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(cert);
        conf.setPrivateKey(key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        conf.setAllowedNextProtocols(alpn);
        // The configuration has to be in place before startServerEncryption, which begins the
        // handshake with the settings it finds.
        s->setSslConfiguration(conf);
        connect(s, &QSslSocket::encrypted, this, [this, s] { negotiated = s->sslConfiguration().nextNegotiatedProtocol(); });
        s->startServerEncryption();
    }
};

// A listener whose accept queue is full: Linux drops further SYNs, so a connect to it
// stays pending until the client gives up.
struct FullBacklogListener
{
    int fd = -1;
    // These connections must stay open for as long as the listener is used, since they are what
    // keeps the accept queue full.
    QList<int> fillers;
    quint16 port = 0;

    bool open()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in addr is still zero, so bind lets the kernel choose one; getsockname reads it
        // back below.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 0) != 0)
            return false;
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Linux admits a connection even with a backlog of 0, so several clients are needed to use
        // up the room. They are non-blocking because a connect that gets no answer would otherwise
        // stall the test.
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(c, F_SETFL, O_NONBLOCK);
            ::connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            fillers.append(c);
        }
        // Gives the kernel time to finish the filler handshakes before the probe sends its own
        // SYN.
        QTest::qWait(100);
        return true;
    }
    ~FullBacklogListener()
    {
        for (int c : fillers)
            ::close(c);
        if (fd >= 0)
            ::close(fd);
    }
};

// Stands in for the network: each attempt stays pending until the test completes its promise, so
// the connect time is whatever the test moves the clock by.
class FakeConnector : public Connector
{
public:
    struct Attempt : ConnectAttempt
    {
        Promise<QSslSocket *> promise;
        bool cancelled = false;
        // When true, cancel ends the pending promise with an error. When false, the promise stays
        // open, so the test can still deliver a socket after the cancellation.
        bool failOnCancel = true;
        SharedTask<QSslSocket *> socket() override { return promise.future(); }
        void cancel() override
        {
            cancelled = true;
            if (failOnCancel)
                promise.fail(std::make_exception_ptr(std::runtime_error("cancelled")));
        }
    };
    QList<std::shared_ptr<Attempt>> attempts;
    std::optional<Promise<bool>> lookupGate; // holds the name lookup open when set
    // Copied into each attempt as it is created, so it must be set before the probe starts.
    bool failOnCancel = true;

    QCoro::Task<std::shared_ptr<ConnectAttempt>> startConnect(QString, quint16, std::shared_ptr<AbortSignal>) override
    {
        // The attempt is recorded only after the gate opens. Without a gate nothing suspends here,
        // so attempts[0] exists as soon as the probe call returns.
        if (lookupGate)
            co_await lookupGate->future();
        auto a = std::make_shared<Attempt>();
        a->failOnCancel = failOnCancel;
        attempts.append(a);
        co_return a;
    }
};

// Returns while the connect is still in progress; the caller has to wait for ConnectedState. The
// socket has no parent and passes to the probe when a promise is completed with it.
QSslSocket *connectedSocket(quint16 port)
{
    auto *s = new QSslSocket;
    s->connectToHost(QHostAddress::LocalHost, port);
    return s;
}

} // namespace

// The connector, the extra CA and the app clock are process-wide settings, so init and cleanup
// reset them around every test. The certificates are made once and shared.
class TstLatencyProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void invalidTargetsNeedNoConnect_data();
    void invalidTargetsNeedNoConnect();
    void refusedAndAccepted();
    void namesUnderLocalhostAreTheLoopback_data();
    void namesUnderLocalhostAreTheLoopback();
    void tlsOutcomes_data();
    void tlsOutcomes();
    void alpnIsOffered();
    void silentListenerTimesOutTheHandshake();
    void fullAcceptQueueTimesOutTheConnect();
    void injectedConnectAfter40ms();
    void lateSocketIsDestroyed();
    void abortDuringHandshakeClosesSockets();
    void abortDuringNameLookup();
    void neverMoreThanSixSocketsOpen();
    void probeHost_data();
    void probeHost();
    void interleaveByCountry_data();
    void interleaveByCountry();
    void pingsShareATaskAndStopReportingWhenCancelled();

private:
    template<typename T>
    bool waitDone(const std::shared_ptr<Collected<T>> &c, int ms = 10000)
    {
        // Bounded by real time, since the sockets work in real time while the virtual clock stands
        // still. It reports a time-out as false and leaves the failure to the caller's QVERIFY.
        QElapsedTimer t;
        t.start();
        while (!c->done && t.elapsed() < ms)
            QTest::qWait(5);
        return c->done;
    }
    // Without a server name the probe stops after the TCP connect; with one it goes on to the TLS
    // handshake. A missing signal is replaced by a fresh one that nobody aborts.
    static auto probe(quint16 port, std::optional<QString> sni, std::shared_ptr<AbortSignal> signal = {},
                      QStringList alpn = {})
    {
        return start(LatencyProbe::probeNode(QStringLiteral("127.0.0.1"), port, signal ? signal : std::make_shared<AbortSignal>(),
                                             alpn, sni));
    }

    QTemporaryDir m_dir;
    TestCertificates m_certs;
    std::unique_ptr<VirtualClock> m_clock;
    FakeConnector m_fake;
};

void TstLatencyProbe::initTestCase()
{
    m_certs = makeTestCertificates(m_dir.path());
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error));
}

void TstLatencyProbe::init()
{
    m_clock = std::make_unique<VirtualClock>();
    setAppClock(m_clock.get());
    SharedHttpClient::setExtraCaCertificates({m_certs.ca});
    // Drops old attempts and the lookup gate and sets failOnCancel back to true.
    m_fake = {};
    // Null selects the connector that opens real sockets; tests that need controlled timing
    // install m_fake or their own.
    LatencyProbe::setConnector(nullptr);
}

void TstLatencyProbe::cleanup()
{
    LatencyProbe::setConnector(nullptr);
    SharedHttpClient::setExtraCaCertificates({});
    // Carries out pending deleteLater calls now, while the test's clock is still installed, so no
    // socket is carried into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setAppClock(nullptr);
}

void TstLatencyProbe::invalidTargetsNeedNoConnect_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("empty host") << QString() << 443;
    QTest::newRow("port 0") << QStringLiteral("h") << 0;
}

void TstLatencyProbe::invalidTargetsNeedNoConnect()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    LatencyProbe::setConnector(&m_fake);
    auto r = start(LatencyProbe::probeNode(host, port, std::make_shared<AbortSignal>(), {}, std::nullopt));
    // Done without the event loop having run: the arguments are rejected before the connector is
    // asked.
    QVERIFY(r->done);
    QCOMPARE(*r->value, ProbeResult::failure(QStringLiteral("tcp_error")));
    QVERIFY(m_fake.attempts.isEmpty());
}

void TstLatencyProbe::refusedAndAccepted()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    // Listening and closing again yields a port number on which nothing listens, so the connect is
    // refused rather than left pending.
    closed.close();
    auto refused = probe(refusedPort, std::nullopt);
    QVERIFY(waitDone(refused));
    QCOMPARE(*refused->value, ProbeResult::failure(QStringLiteral("tcp_error")));

    LoopbackServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto accepted = probe(server.serverPort(), std::nullopt);
    QVERIFY(waitDone(accepted));
    QCOMPARE(accepted->value->latencyMs, std::optional<int>(0)); // virtual time did not move
    // Absent means that no handshake was attempted, which is different from false, a handshake
    // that failed.
    QCOMPARE(accepted->value->handshakeOk, std::optional<bool>());
    QCOMPARE(accepted->value->error, std::optional<QString>());
}

void TstLatencyProbe::namesUnderLocalhostAreTheLoopback_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("a zone under localhost") << QStringLiteral("jp_auto.localhost");
    QTest::newRow("any case, trailing dot") << QStringLiteral("Node1.LocalHost.");
    QTest::newRow("localhost itself") << QStringLiteral("localhost");
}

void TstLatencyProbe::namesUnderLocalhostAreTheLoopback()
{
    // The system resolver would send these to a name server; they must stay here.
    QFETCH(QString, host);
    LoopbackServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // No connector is injected, so the real treatment of the name is what gets tested. The server
    // listens on the IPv4 loopback only, so the probe can succeed only if the name leads there.
    auto r = start(LatencyProbe::probeNode(host, server.serverPort(), std::make_shared<AbortSignal>(), {}, std::nullopt));
    QVERIFY(waitDone(r));
    QVERIFY2(r->value->reachable(), qPrintable(r->value->error.value_or(QString())));
}

void TstLatencyProbe::tlsOutcomes_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<bool>("ok");
    QTest::newRow("test CA, matching name") << "localhost" << true << true;
    // The certificate chains to a trusted CA here, so only the name comparison can make this row
    // fail.
    QTest::newRow("wrong name") << "wrong.example" << true << false;
    // The name matches here, so only the unknown issuer can make this row fail.
    QTest::newRow("system roots only") << "localhost" << false << false;
}

void TstLatencyProbe::tlsOutcomes()
{
    QFETCH(QString, serverName);
    QFETCH(bool, trustTestCa);
    QFETCH(bool, ok);
    if (!trustTestCa)
        SharedHttpClient::setExtraCaCertificates({});
    LoopbackServer server;
    server.cert = m_certs.leaf;
    server.key = m_certs.leafKey;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto r = probe(server.serverPort(), serverName);
    QVERIFY(waitDone(r));
    // The latency covers the connect alone and is kept even when TLS fails, while reachable() also
    // needs the handshake to succeed.
    QCOMPARE(r->value->latencyMs, std::optional<int>(0));
    QCOMPARE(r->value->handshakeOk, std::optional<bool>(ok));
    QCOMPARE(r->value->error, ok ? std::optional<QString>() : std::optional<QString>(QStringLiteral("tls_error")));
    QCOMPARE(r->value->reachable(), ok);
}

void TstLatencyProbe::alpnIsOffered()
{
    LoopbackServer server;
    server.cert = m_certs.leaf;
    server.key = m_certs.leafKey;
    server.alpn = {"h2", "http/1.1"};
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto r = probe(server.serverPort(), QStringLiteral("localhost"), {}, {QStringLiteral("h2")});
    QVERIFY(waitDone(r));
    QCOMPARE(r->value->handshakeOk, std::optional<bool>(true));
    // The client may finish its handshake before the server has handled its own encrypted signal,
    // so this check has to retry.
    QTRY_COMPARE(server.negotiated, QByteArray("h2"));
}

void TstLatencyProbe::silentListenerTimesOutTheHandshake()
{
    LoopbackServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto r = probe(silent.serverPort(), QStringLiteral("localhost"));
    QTRY_COMPARE(silent.accepted.size(), 1);
    // The handshake has to be under way before the clock moves, or its limit would start from a
    // later virtual time and the exact steps below would miss it.
    QTest::qWait(100);
    m_clock->advance(3999ms);
    QVERIFY(!r->done);
    m_clock->advance(1ms);
    QVERIFY(r->done);
    // The connect itself took no virtual time, so the latency is 0. The 4 s limit applies to the
    // handshake and ends exactly at 3999 ms plus 1 ms.
    QCOMPARE(*r->value, (ProbeResult{0, false, QStringLiteral("tls_timeout")}));
    // The client side is gone: the server sees the connection close.
    QTRY_VERIFY(!silent.accepted.at(0) || silent.accepted.at(0)->state() == QAbstractSocket::UnconnectedState);
}

void TstLatencyProbe::fullAcceptQueueTimesOutTheConnect()
{
    FullBacklogListener listener;
    QVERIFY(listener.open());
    auto r = probe(listener.port, std::nullopt);
    // Had the SYN been accepted, a loopback connect would finish well within this real wait. Still
    // being pending shows that the queue is full.
    QTest::qWait(300);
    QVERIFY2(!r->done, "the SYN was not dropped");
    // The connect has its own limit of 3 s, separate from the 4 s of the handshake.
    m_clock->advance(3s);
    QVERIFY(r->done);
    QCOMPARE(*r->value, ProbeResult::failure(QStringLiteral("tcp_timeout")));
}

void TstLatencyProbe::injectedConnectAfter40ms()
{
    LatencyProbe::setConnector(&m_fake);
    auto r = probe(1, std::nullopt);
    QCOMPARE(m_fake.attempts.size(), 1);
    m_clock->advance(40ms);
    QPointer<QSslSocket> socket = new QSslSocket;
    m_fake.attempts[0]->promise.complete(socket.data());
    // With no server name the arrival of the socket ends the probe inside complete. The clock
    // stood 40 ms after the start, which is the latency reported.
    QVERIFY(r->done);
    QCOMPARE(*r->value, (ProbeResult{40, std::nullopt, std::nullopt}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(socket.isNull()); // the probe owned and released it
}

void TstLatencyProbe::lateSocketIsDestroyed()
{
    m_fake.failOnCancel = false; // the platform hands the socket over anyway
    LatencyProbe::setConnector(&m_fake);
    auto r = probe(1, QStringLiteral("localhost"));
    m_clock->advance(3s);
    QVERIFY(r->done);
    QCOMPARE(*r->value, ProbeResult::failure(QStringLiteral("tcp_timeout")));
    // The probe gives its answer at the limit and cancels the attempt, but the promise stays open
    // because failOnCancel is false.
    QVERIFY(m_fake.attempts[0]->cancelled);
    QPointer<QSslSocket> late = new QSslSocket;
    m_fake.attempts[0]->promise.complete(late.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Nobody waits for this socket any more, yet the probe still has to take it over and destroy
    // it, or each late connect would leak one.
    QVERIFY(late.isNull());
}

void TstLatencyProbe::abortDuringHandshakeClosesSockets()
{
    LoopbackServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    LatencyProbe::setConnector(&m_fake);
    auto signal = std::make_shared<AbortSignal>();
    auto r = probe(silent.serverPort(), QStringLiteral("localhost"), signal);
    QPointer<QSslSocket> socket = connectedSocket(silent.serverPort());
    // The socket must be connected before it is handed over, as a connector would do it, so that
    // the probe goes straight into the handshake.
    QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState);
    m_clock->advance(25ms);
    m_fake.attempts[0]->promise.complete(socket.data());
    QVERIFY(!r->done); // handshake under way
    signal->abort();
    QVERIFY(r->done);
    // The connect had already succeeded after 25 ms, but an abort replaces the whole result with
    // the same failure as an abort during the lookup.
    QCOMPARE(*r->value, ProbeResult::failure(QStringLiteral("aborted")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(socket.isNull());
    // The server seeing the connection end shows that it was really closed, not just forgotten by
    // the probe.
    QTRY_VERIFY(!silent.accepted.isEmpty() && silent.accepted.at(0)->state() == QAbstractSocket::UnconnectedState);
}

void TstLatencyProbe::abortDuringNameLookup()
{
    m_fake.lookupGate.emplace();
    LatencyProbe::setConnector(&m_fake);
    auto signal = std::make_shared<AbortSignal>();
    auto r = probe(1, std::nullopt, signal);
    signal->abort();
    // The probe answers the abort at once instead of waiting for the lookup, which is still held
    // by the gate.
    QVERIFY(r->done);
    QCOMPARE(*r->value, ProbeResult::failure(QStringLiteral("aborted")));
    // The lookup ending later yields an attempt that is cancelled at once.
    m_fake.lookupGate->complete(true);
    QCOMPARE(m_fake.attempts.size(), 1);
    QVERIFY(m_fake.attempts[0]->cancelled);
}

void TstLatencyProbe::neverMoreThanSixSocketsOpen()
{
    // Every probe holds its connection until the handshake limit, so the pool's bound is
    // what keeps the count down.
    class Counting : public Connector
    {
    public:
        PlatformConnector platform;
        QList<QPointer<QSslSocket>> sockets;
        int maxOpen = 0;
        int attempts = 0;
        QCoro::Task<std::shared_ptr<ConnectAttempt>> startConnect(QString h, quint16 p, std::shared_ptr<AbortSignal> a) override
        {
            ++attempts;
            // Starts from all attempts, including this one, and subtracts those known to be
            // closed. An attempt that is still connecting has no entry in sockets and so counts as
            // open. With seven attempts and one closed socket the result is 6.
            int open = attempts;
            for (const auto &s : sockets)
                open -= (!s || s->state() == QAbstractSocket::UnconnectedState) ? 1 : 0;
            maxOpen = std::max(maxOpen, open);
            auto attempt = co_await platform.startConnect(h, p, a);
            // The returned task is not awaited. It runs on by itself until the socket arrives, so
            // the probe is not delayed by the counting.
            track(attempt->socket());
            co_return attempt;
        }
        QCoro::Task<> track(SharedTask<QSslSocket *> s)
        {
            try {
                sockets.append(co_await s);
            } catch (...) {
                // A failed connect is entered as null, which the count above treats as closed.
                // Without the entry it would count as open for the rest of the test.
                sockets.append(nullptr);
            }
        }
    } counting;
    LatencyProbe::setConnector(&counting);
    LoopbackServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto group = std::make_shared<CancelGroup>();
    QList<std::shared_ptr<Collected<std::optional<ProbeResult>>>> results;
    // The keys differ, so the pool cannot merge these probes and has to queue all that exceed its
    // bound.
    for (int i = 0; i < 14; ++i) {
        results.append(start(LatencyProbe::sharedPool().run<ProbeResult>(
            "limit|" + QString::number(i),
            [port = silent.serverPort()](std::shared_ptr<AbortSignal> s) -> QCoro::Task<std::optional<ProbeResult>> {
                auto t = LatencyProbe::probeNode("127.0.0.1", port, s, {}, QStringLiteral("localhost"));
                ProbeResult r = co_await t;
                co_return r;
            },
            false, group)));
    }
    // The accepted connections grow from 6 to 12 to 14. Each 4 s step ends the current batch at
    // its handshake limit and lets the next one start; the third step ends the last two.
    for (int round = 0; round < 3; ++round) {
        QTRY_COMPARE(silent.accepted.size(), std::min(14, 6 * (round + 1)));
        // Lets the new probes get from the TCP connect into the handshake, so that their limits
        // are running before the clock moves.
        QTest::qWait(50);
        QCOMPARE(counting.maxOpen <= 6, true);
        m_clock->advance(4s);
    }
    for (const auto &r : results) {
        QVERIFY(r->done);
        QCOMPARE((*r->value)->error, std::optional<QString>(QStringLiteral("tls_timeout")));
    }
    QCOMPARE(silent.accepted.size(), 14);
    QVERIFY(counting.maxOpen <= 6);
}

void TstLatencyProbe::probeHost_data()
{
    QTest::addColumn<QVariantMap>("server");
    QTest::addColumn<QString>("host");
    // The domain is read from the environment, so it is set here, before the first row runs.
    qputenv("VANTOREL_SERVER_DOMAIN", "servers.test");
    // The zone wins over addr and is put in lower case in front of the domain: US becomes
    // us.servers.test.
    QTest::newRow("zone") << QVariantMap{{"zone", "US"}, {"addr", "1.2.3.4"}} << "us.servers.test";
    QTest::newRow("addr") << QVariantMap{{"addr", "1.2.3.4"}} << "1.2.3.4";
    // An empty zone counts as absent and the address is used.
    QTest::newRow("empty zone") << QVariantMap{{"zone", ""}, {"addr", "a"}} << "a";
    QTest::newRow("neither") << QVariantMap{} << "";
}

void TstLatencyProbe::probeHost()
{
    QFETCH(QVariantMap, server);
    QFETCH(QString, host);
    QCOMPARE(LatencyProbe::probeHost(server), host);
}

void TstLatencyProbe::interleaveByCountry_data()
{
    QTest::addColumn<QStringList>("countries");
    QTest::addColumn<QStringList>("expected"); // country + index within it
    // One server is taken from each country per round, countries in order of first appearance: A0,
    // B0, C0, then A1, then A2 once B and C are used up.
    QTest::newRow("A A A B C") << QStringList{"A", "A", "A", "B", "C"} << QStringList{"A0", "B0", "C0", "A1", "A2"};
    QTest::newRow("one country keeps order") << QStringList{"A", "A"} << QStringList{"A0", "A1"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
    // Servers without a country form one group. Their ids are just the index, so the first round
    // gives 0 and B0, the second gives 1.
    QTest::newRow("absent country is its own") << QStringList{"", "B", ""} << QStringList{"0", "B0", "1"};
}

void TstLatencyProbe::interleaveByCountry()
{
    QFETCH(QStringList, countries);
    QFETCH(QStringList, expected);
    QList<QVariantMap> servers;
    QHash<QString, int> seen;
    for (const auto &c : countries) {
        // The index counts within a country, so A, A, B yields A0, A1, B0 and the result shows
        // whether the order inside a country was kept.
        QVariantMap m{{"id", c + QString::number(seen[c]++)}};
        if (!c.isEmpty())
            m.insert("country", c);
        servers.append(m);
    }
    QStringList ids;
    for (const auto &s : LatencyProbe::interleaveByCountry(servers))
        ids.append(s.value("id").toString());
    QCOMPARE(ids, expected);

    // A country that is present but not a string is an error, unlike a missing one, which the rows
    // above accept.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             LatencyProbe::interleaveByCountry({QVariantMap{{"country", 5}}, QVariantMap{}}));
}

void TstLatencyProbe::pingsShareATaskAndStopReportingWhenCancelled()
{
    LatencyProbe::setConnector(&m_fake);
    auto screenA = std::make_shared<CancelGroup>();
    auto screenB = std::make_shared<CancelGroup>();
    auto a = start(LatencyProbe::serverPing("h.example", screenA));
    auto b = start(LatencyProbe::serverPing("h.example", screenB));
    // Both pings name the same host and so share one task and one connect, although they belong to
    // different cancel groups.
    QCOMPARE(m_fake.attempts.size(), 1);
    m_clock->advance(12ms);
    // The socket has no other owner; completing the promise hands it to the probe.
    m_fake.attempts[0]->promise.complete(new QSslSocket);
    QCOMPARE(*a->value, std::optional<int>(12));
    QCOMPARE(*b->value, std::optional<int>(12));

    // pingServers: no report for a server whose ping ends after the cancellation, none
    // for a record without a host, and a time-out gives absent.
    QList<std::pair<QString, std::optional<int>>> reports;
    auto group = std::make_shared<CancelGroup>();
    const QList<QVariantMap> servers{{{"addr", "x.example"}, {"country", "A"}}, {{"country", "B"}}};
    auto all = start(finishVoid(LatencyProbe::pingServers(servers, group, [&](const QVariantMap &s, std::optional<int> ms) {
        reports.append({s.value("addr").toString(), ms});
    })));
    QCOMPARE(reports.size(), 1); // the record without a host reports absent at once
    QCOMPARE(reports[0].second, std::optional<int>());
    // Four seconds are past the 3 s connect limit, so the pending ping to x.example ends with a
    // time-out, which is still reported, as absent.
    m_clock->advance(4s);
    QVERIFY(all->done);
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports[1], (std::pair<QString, std::optional<int>>{"x.example", std::nullopt}));

    auto cancelled = std::make_shared<CancelGroup>();
    reports.clear();
    auto withdrawn = start(finishVoid(LatencyProbe::pingServers({{{"addr", "y.example"}}}, cancelled,
                                                                [&](const QVariantMap &, std::optional<int>) { reports.append({QString(), std::nullopt}); })));
    cancelled->cancelAll();
    QVERIFY(withdrawn->done);
    // A cancelled ping ends the whole call but calls no callback, whereas a time-out does. A
    // screen that has gone away therefore gets no further reports.
    QVERIFY(reports.isEmpty());
}

QTEST_GUILESS_MAIN(TstLatencyProbe)
#include "tst_latencyprobe.moc"
