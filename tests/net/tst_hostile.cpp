// Hostile and broken peers: every mode of the hostile stand-in against the identity
// probe, a discovery fetch (the seed file over all seven roads) and a pipeline request,
// on virtual time. Each must end with its mapped outcome within its limit: no crash, no
// hang, and a body over its cap refused while it arrives, not read whole.

#include "apiclient.h"
#include "hostiletestsupport.h"
#include "networkmanager.h"
#include "sharedhttpclient.h"

#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(HostileService::Mode)

namespace {

using Mode = HostileService::Mode;

// The caps the transport reads with.
constexpr qint64 kDiscoveryCap = NetworkManager::kBodyLimit;
constexpr qint64 kEnvelopeCap = ApiClient::kEnvelopeLimit;
static_assert(kEnvelopeCap < 100'000'000, "the huge bodies must exceed the cap");

} // namespace

class TstHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void identityProbe_data() { modes(); }
    void identityProbe();
    void discoveryFetch_data() { modes(); }
    void discoveryFetch();
    void pipelineRequest_data() { modes(); }
    void pipelineRequest();

private:
    void modes();
    DiscoverySettings settingsAt(const QString &base) const;

    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<HostileService> m_peer;
    std::unique_ptr<NetworkManager> m_network;
    std::unique_ptr<ApiClient> m_client;
};

void TstHostile::modes()
{
    QTest::addColumn<Mode>("mode");
    // The pipeline's code and message (a prefix for network errors); 0 with no data is
    // the one success: an envelope whose code is null reads as absent.
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    const QString invalid = ApiTexts::invalidFormat;
    QTest::newRow("nested 100,000 levels") << Mode::deepNesting << qint64(500) << invalid;
    QTest::newRow("100 MB announced") << Mode::hugeBody << qint64(500) << invalid;
    QTest::newRow("100 MB without a length") << Mode::hugeUnannounced << qint64(500) << invalid;
    QTest::newRow("head dripped") << Mode::drippedHead << qint64(408) << ApiTexts::requestTimeout;
    QTest::newRow("stall after the head") << Mode::stallAfterHead << qint64(408) << ApiTexts::requestTimeout;
    QTest::newRow("body shorter than its length") << Mode::shortBody << qint64(-1) << ApiTexts::networkErrorPrefix;
    QTest::newRow("reset after the head") << Mode::resetAfterHead << qint64(-1) << ApiTexts::networkErrorPrefix;
    QTest::newRow("HTML with status 200") << Mode::htmlPage << qint64(500) << invalid;
    QTest::newRow("empty 200") << Mode::emptyBody << qint64(500) << invalid;
    QTest::newRow("invalid UTF-8") << Mode::invalidUtf8 << qint64(500) << invalid;
    QTest::newRow("code null") << Mode::nullCode << qint64(0) << QString();
    QTest::newRow("no answer") << Mode::silent << qint64(408) << ApiTexts::requestTimeout;
    QTest::newRow("ten million empty objects") << Mode::valueFlood << qint64(500) << invalid;
    // Under the old single cap, over the route's own: refused as they arrive.
    QTest::newRow("900,000 keys") << Mode::wideObject << qint64(500) << invalid;
    QTest::newRow("one 30 MB text") << Mode::longString << qint64(500) << invalid;
    QTest::newRow("900,000 numbers") << Mode::numberArray << qint64(500) << invalid;
}

void TstHostile::init()
{
    m_clock = std::make_unique<VirtualClock>();
    setAppClock(m_clock.get());
    m_peer = std::make_unique<HostileService>();
    QVERIFY(m_peer->listen());
    // Dripped slower than the quiet window, so virtual time moves between the bytes.
    m_peer->setDripInterval(300ms);
    m_network = std::make_unique<NetworkManager>(settingsAt(QStringLiteral("http://127.0.0.1:%1").arg(m_peer->port())));
    m_network->setBaseUrl(m_peer->baseUrl());
    m_client = std::make_unique<ApiClient>(*m_network);
    resetSharedHttpClient();
}

void TstHostile::cleanup()
{
    resetSharedHttpClient();
    m_client.reset();
    m_network.reset();
    m_peer.reset();
    QTest::qWait(20);
    setAppClock(nullptr);
}

DiscoverySettings TstHostile::settingsAt(const QString &base) const
{
    DiscoverySettings s;
    s.rawBase = base + QLatin1Char('/');
    s.cdnBase = base;
    for (int i = 1; i <= 5; ++i)
        s.mirrors.append({base, QStringLiteral("Mirror %1").arg(i)});
    s.labelTld = QStringLiteral(".hostile.test.invalid");
    return s;
}

void TstHostile::identityProbe()
{
    QFETCH(Mode, mode);
    m_peer->setMode(mode);
    const qint64 start = m_clock->monotonicMillis();
    const auto out = runAgainst(*m_peer, m_network->probeEndpoint(m_peer->baseUrl()), *m_clock);
    QVERIFY2(out.done, "the probe never ended");
    // The flood's stand-in passes for the service; only its other routes are hostile.
    QCOMPARE(valueOf(out), m_peer->passesIdentityProbe());
    QVERIFY(m_clock->monotonicMillis() - start <= 10'000);
    // Refused as it arrived: far less than the 100 MB went out.
    QVERIFY2(m_peer->bodyBytesWritten() < kDiscoveryCap + 16 * 1024 * 1024,
             qPrintable(QString::number(m_peer->bodyBytesWritten())));
}

void TstHostile::discoveryFetch()
{
    QFETCH(Mode, mode);
    m_peer->setMode(mode);
    const qint64 start = m_clock->monotonicMillis();
    const auto out = runAgainst(*m_peer, m_network->fetchSeedContent(), *m_clock);
    QVERIFY2(out.done, "the seed fetch never ended");
    // Not one of the seven roads gave a seed file.
    QCOMPARE(valueOf(out), std::optional<QString>());
    QVERIFY(!m_network->seedContent());
    QVERIFY(m_clock->monotonicMillis() - start <= 10'000);
    for (const QString &line : m_network->logLines())
        QVERIFY2(line.size() < 400, qPrintable(line.left(200)));
}

void TstHostile::pipelineRequest()
{
    QFETCH(Mode, mode);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    m_peer->setMode(mode);
    const qint64 start = m_clock->monotonicMillis();
    const auto out = runAgainst(*m_peer, m_client->request(QStringLiteral("/member")), *m_clock);
    QVERIFY2(out.done, "the request never ended");
    const ApiResponse<Json> response = valueOf(out);
    QCOMPARE(response.code, code);
    QVERIFY2(response.message.startsWith(message), qPrintable(response.message));
    if (code == 0)
        QVERIFY(!response.data);
    // Four attempts of 30 s and the back-off of 2, 4 and 6 s at most.
    QVERIFY(m_clock->monotonicMillis() - start <= 4 * 30'000 + 12'000);
    // An unreadable answer is not asked again, and a body over the cap stops arriving.
    // Loopback's buffers (the receive buffer grows up to tcp_rmem's maximum, 32 MB on some
    // kernels) and the toolkit's network thread, reading ahead of a starved UI thread, take
    // bytes the client never reads, so the bound is a body the peer never finished.
    // The shapes are small enough to fit those buffers whole: their refusal is the code.
    if (mode != Mode::valueFlood && m_peer->passesIdentityProbe())
        return;
    const qint64 whole = mode == Mode::valueFlood ? m_peer->floodBytes() : m_peer->hugeBytes();
    QVERIFY2(m_peer->bodyBytesWritten() < whole, qPrintable(QString::number(m_peer->bodyBytesWritten())));
}

QTEST_GUILESS_MAIN(TstHostile)
#include "tst_hostile.moc"
