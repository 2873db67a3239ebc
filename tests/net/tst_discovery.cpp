// Endpoint discovery against loopback stand-ins of every source, on virtual time: the
// order of the sources and their grace periods, the remembered endpoint, the first
// launches, the seed file, the fallbacks, the seed pool and every failure reason.

#include "tst_discovery_support.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace discoverytest;

// Each discovery test scripts the loopback hosts in m_world, seeds m_prefs with what an earlier
// launch would have left, and then lets newManager() build and initialise a NetworkManager.
// discover() runs either to its end through runDiscovery(), or beside the test when the clock has
// to move halfway. The outcome is read from the base URL, the stored keys, the log messages and
// the number of requests a host received. Scripted reply delays pass in real time, whereas
// time-outs and grace periods follow m_clock, so the two can be set against each other.
class TstDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void seedShapes_data();
    void seedShapes();
    void persistedEndpointOutsideTheDomainIsDropped();
    void seedPoolSanitising_data();
    void seedPoolSanitising();
    void maskAddress_data();
    void maskAddress();
    void configuredEndpoint_data();
    void configuredEndpoint();
    void codeHostingUrl_data();
    void codeHostingUrl();

    void firstLaunchUsesInitialEndpointOnly();
    void twentiethLaunchRunsThePipeline();
    void rememberedEndpointAnswersFirst();
    void slowRememberedEndpointPreverifiesFallbacks();
    void deadRememberedEndpointFallsBackToSeeds();
    void deadRememberedEndpointDuringEarlyLaunch();
    void betterSourceWinsWithinGrace();
    void lowerSourceUsedOnceGraceExpires();
    void onlyMirrorAnswers();
    void seedFileWithBadLines();
    void seedFileProbesNewestSeedsFewAtATime();
    void candidateOrderBeatsSpeed_data();
    void candidateOrderBeatsSpeed();
    void shortLinkRedirect_data();
    void shortLinkRedirect();
    void preverifiedFallbackUsedWithoutAnotherProbe();
    void seedPoolWrittenAndUsedNextRun();
    void failureReasons_data();
    void failureReasons();
    void traceResults_data();
    void traceResults();
    void networkTypeFromTheMonitor_data();
    void networkTypeFromTheMonitor();
    void secondRunSkipsAndRerunRetiresClient();
    void seedPoolRefreshOncePerDay();
    void logKeepsNewest500Lines();

private:
    // Finishes initialize() before returning. The remembered endpoint and the launch count must
    // therefore be in m_prefs before this call; seeding them later would come too late for the
    // base URL that initialize() sets. The connectivity source points into m_world, which lives as
    // long as the test object and so outlasts the test function.
    NetworkManager *newManager(DiscoverySettings settings = World::settings())
    {
        auto *nm = new NetworkManager(std::move(settings)); // left alive: background work may outlast the test
        nm->setConnectivitySource(&m_world->connectivity);
        runToEnd(completion(nm->initialize(m_prefs)), *m_clock);
        return nm;
    }
    // Virtual time stands still unless a test moves it: loopback TLS on a loaded machine
    // may take longer than any quiet spell that would tell a waiting time-out apart.
    void runDiscovery(NetworkManager *nm, NetworkManager::StartupProbe probe = {})
    {
        const auto out = runToEnd(completion(nm->discover(std::move(probe))), *m_clock);
        // On failure this returns from the helper only: the failure is recorded, but the calling
        // test runs on with its own checks.
        QVERIFY2(out.done, "discovery did not end");
    }
    // Waits in real time until cond holds (loopback traffic), without moving the clock.
    template<typename F>
    bool waitFor(F cond, int ms = 10000)
    {
        // qWaitFor() keeps processing events, which the replies need to arrive on this thread. It
        // returns false when the time is up, so callers wrap it in QVERIFY.
        return QTest::qWaitFor(cond, ms);
    }
    // Stores the label in its encoded form, as a run that verified it would have done.
    void remember(const QString &label)
    {
        m_prefs->seed(NetworkManager::key("api_endpoint_encoded"), seed(label));
    }
    // n counts the launches before this one: 19 makes the coming launch the twentieth.
    void setLaunches(int n) { m_prefs->seed(NetworkManager::key("app_open_count"), QString::number(n)); }

    std::unique_ptr<World> m_world;
    VirtualClock *m_clock = nullptr;
    InMemoryPreferencesStore *m_prefs = nullptr;
};

// One World serves all tests; init() resets it before each row instead of building another.
void TstDiscovery::initTestCase()
{
    m_world = std::make_unique<World>();
}

// Runs before each data row. A new clock and a new store mean that no moved time and no stored key
// carries over from the row before, and the reset of m_world takes back its scripted answers. A
// test that needs answers or keys has to set them up itself.
void TstDiscovery::init()
{
    m_clock = new VirtualClock;
    setAppClock(m_clock);
    m_prefs = new InMemoryPreferencesStore;
    resetSharedHttpClient();
    m_world->reset();
}

// The order matters: the shared client is reset first, then the event loop gets 20 ms of real time
// to deal with what that sets off, and the virtual clock is taken away last, so that work ending
// in this spell still reads virtual time.
void TstDiscovery::cleanup()
{
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstDiscovery::seedShapes_data()
{
    QTest::addColumn<QString>("seedText");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("endpoint");

    QTest::newRow("label") << seed("alpha") << true << "https://api.alpha.seed.test.invalid/v1";
    QTest::newRow("hyphen and digits") << seed("a-1") << true << "https://api.a-1.seed.test.invalid/v1";
    // 63 characters is the longest label DNS allows; the row with 64 further down is the first
    // length refused.
    QTest::newRow("63 characters") << seed(QString(63, 'x')) << true
                                   << "https://api." + QString(63, 'x') + ".seed.test.invalid/v1";
    // Each decodes, but is no single DNS label: an endpoint built from it could name
    // another host (the password and the bearer token would go there), so none is built.
    QTest::newRow("dot in label") << seed("evil.example") << false << QString();
    QTest::newRow("64 characters") << seed(QString(64, 'x')) << false << QString();
    // Some of these would end the host part of a URL or split it, such as / ? # @ and :, and none
    // of them may stand in a host label. Each sits between valid letters, so a check of the first
    // or last character alone would not catch it.
    for (const char *c : {"/", "?", "#", "@", ":", "%", " ", "\t", "_", "\\"}) {
        QTest::addRow("refused %s", c) << seed(QStringLiteral("api") + QLatin1String(c) + QStringLiteral("x")) << false
                                      << QString();
    }
    QTest::newRow("host and path") << seed("evil.test/") << false << QString();
    QTest::newRow("user information") << seed("x@evil.test#") << false << QString();
    // A pattern that ends in $ also matches before a final line feed, so this row fails if the
    // check is not anchored at the very end.
    QTest::newRow("trailing line feed") << seed("alpha\n") << false << QString();
    QTest::newRow("leading blank") << seed(" alpha") << false << QString();
    QTest::newRow("non-ASCII letter") << seed(QStringLiteral("caf\u00e9")) << false << QString();
    QTest::newRow("not base64") << "!!!" << false << QString();
    QTest::newRow("empty") << "" << false << QString();
    // The text is valid base64 ("//4="), but the bytes FF and FE never occur in UTF-8, so the
    // refusal has to come from the second decoding step.
    QTest::newRow("malformed UTF-8") << QString::fromLatin1(QByteArray("\xff\xfe").toBase64()) << false << QString();
}

void TstDiscovery::seedShapes()
{
    QFETCH(QString, seedText);
    QFETCH(bool, valid);
    QFETCH(QString, endpoint);
    QCOMPARE(NetworkManager::isValidSeed(seedText), valid);
    // No initialize() here: turning a seed into an endpoint needs the settings only, not the
    // preferences or the network.
    NetworkManager nm(World::settings());
    QCOMPARE(nm.seedToEndpoint(seedText).value_or(QString()), endpoint);
    // What is built stays under the service's domain.
    if (valid)
        QVERIFY(QUrl(endpoint).host().endsWith(kTld));
    // The list form has to agree with isValidSeed(): a refused seed yields no candidate at all,
    // not one with an empty endpoint.
    const QList<SeedCandidate> decoded = nm.decodeCandidates({seedText});
    QCOMPARE(decoded.size(), valid ? 1 : 0);
}

void TstDiscovery::persistedEndpointOutsideTheDomainIsDropped()
{
    // "api." + this + the domain would be a URL whose host is evil.test.invalid.
    m_prefs->seed(NetworkManager::key("api_endpoint_encoded"), seed("x@evil.test.invalid#"));
    m_world->alive(kInitial);
    NetworkManager *nm = newManager();
    // Dropped by initialize() already, before any discovery runs, so no caller can pick up the
    // address in the meantime. The stored key goes too, or the next launch would meet it again.
    QVERIFY(!nm->baseUrl());
    QVERIFY(!m_prefs->contains(NetworkManager::key("api_endpoint_encoded")));
    // Discovery runs as for a first launch.
    runDiscovery(nm);
    QCOMPARE(nm->baseUrl().value_or(QString()), QStringLiteral("https://") + kInitial + QStringLiteral("/v1"));
    // No such line may appear: it would mean that the dropped endpoint was still treated as a
    // remembered one.
    for (const QString &line : messages(*nm))
        QVERIFY2(!line.startsWith(QLatin1String("[Cached-first]")), qPrintable(line));
}

void TstDiscovery::seedPoolSanitising_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // "<none>" for none

    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred << seed(QStringLiteral("s%1").arg(i));
    // The last lines count as the newest. Of s0 to s99 the first 36 go, and s36 to s99 remain,
    // which makes 64, still in file order.
    QTest::newRow("keeps the newest 64") << hundred.join('\n') << hundred.mid(36).join('\n');
    // Lines are trimmed before they are checked, so the blanks around b do no harm. c.d decodes
    // but is no single label. The result is joined by plain line feeds, without one at the end.
    QTest::newRow("bad lines and CRLF dropped")
        << seed("a") + "\r\n\r\n!!!\n  " + seed("b") + "  \n" + seed("c.d") << seed("a") + "\n" + seed("b");
    QTest::newRow("nothing valid") << "hello\nworld" << "<none>";
    // 40 lines of 104 characters fill 4,160 > 4,096: the oldest that would break it go.
    QStringList long40;
    // Each label is 60 letters and two digits, so all lines have the same length, which the sum
    // below relies on; the digits keep the labels distinct.
    for (int i = 0; i < 40; ++i)
        long40 << seed(QString(60, QChar('a' + i % 26)) + QString::number(i).rightJustified(2, '0'));
    // The extra one is the line feed. With lines of 104 characters each is 105, and 4096 / 105
    // gives 39, so only the first of the 40 lines is dropped. The 39 left take 39 * 105 - 1 = 4094
    // characters; a fortieth would make 4199.
    const int each = int(long40.first().size()) + 1;
    QTest::newRow("4096 characters") << long40.join('\n') << long40.mid(40 - 4096 / each).join('\n');
}

void TstDiscovery::seedPoolSanitising()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(NetworkManager::sanitizeSeedPool(text).value_or(QStringLiteral("<none>")), expected);
}

// An IPv4 address loses its last number and an IPv6 address keeps its first group only. Text of
// neither form is masked as a whole, so an unexpected value does not show up in clear.
void TstDiscovery::maskAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("masked");
    QTest::newRow("ipv4") << "203.0.113.77" << "203.0.113.*";
    QTest::newRow("ipv6") << "2001:db8::1" << "2001:*";
    QTest::newRow("other") << "localhost" << "***";
}

void TstDiscovery::maskAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, masked);
    QCOMPARE(NetworkManager::maskAddress(address), masked);
}

// The accepted rows end in /v1 exactly once, whether the input has a trailing slash, the version
// already or neither. Refused input gives no endpoint and one log line that says whether it was
// insecure or malformed.
void TstDiscovery::configuredEndpoint_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("dev");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("trailing slash") << "https://api.example.test/" << false << "https://api.example.test/v1" << "";
    QTest::newRow("already v1") << "https://api.example.test/v1" << false << "https://api.example.test/v1" << "";
    QTest::newRow("http in release") << "http://127.0.0.1:8080" << false << ""
                                     << "Rejected insecure Vantorel API endpoint; HTTPS is required outside local debug development";
    QTest::newRow("http loopback in dev") << "http://127.0.0.1:8080" << true << "http://127.0.0.1:8080/v1" << "";
    // The development switch opens plain http for loopback hosts only; any other host is refused
    // as in a release.
    QTest::newRow("http elsewhere in dev") << "http://api.example.test" << true << ""
                                           << "Rejected insecure Vantorel API endpoint; HTTPS is required outside local debug development";
    QTest::newRow("query") << "https://api.example.test/?x=1" << false << "" << "Rejected malformed Vantorel API endpoint";
    QTest::newRow("user info") << "https://me:pw@api.example.test" << false << "" << "Rejected malformed Vantorel API endpoint";
    // Blanks count as not configured. That is no error, so nothing is logged.
    QTest::newRow("empty") << "   " << false << "" << "";
}

void TstDiscovery::configuredEndpoint()
{
    QFETCH(QString, configured);
    QFETCH(bool, dev);
    QFETCH(QString, expected);
    QFETCH(QString, logLine);
    DiscoverySettings s = World::settings();
    s.configuredEndpoint = configured;
    s.allowLoopbackHttp = dev;
    NetworkManager nm(s);
    QCOMPARE(nm.configuredEndpoint().value_or(QString()), expected);
    // Compares the whole log, so an accepted endpoint must not leave a line behind, and a refused
    // one leaves exactly its own.
    QCOMPARE(messages(nm), logLine.isEmpty() ? QStringList() : QStringList{logLine});
}

// The coordinates are organisation, repository, branch and file path, in this order. "refs/heads"
// is skipped, so both ways of writing a branch give the same four parts, and the file path keeps
// its own slashes.
void TstDiscovery::codeHostingUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("coordinates");
    QTest::newRow("refs/heads") << "https://raw.test.invalid/o/r/refs/heads/main/api/endpoint.txt"
                                << QStringList{"o", "r", "main", "api/endpoint.txt"};
    QTest::newRow("plain branch") << "https://raw.test.invalid/o/r/dev/api/endpoint.txt"
                                  << QStringList{"o", "r", "dev", "api/endpoint.txt"};
    QTest::newRow("other host") << "https://elsewhere.test.invalid/o/r/dev/file.txt" << QStringList{"", "", "", ""};
    // After organisation and repository one segment is left, which cannot be both branch and file.
    // All four parts stay empty then, rather than half of them being filled.
    QTest::newRow("too short") << "https://raw.test.invalid/o/r/file" << QStringList{"", "", "", ""};
}

void TstDiscovery::codeHostingUrl()
{
    QFETCH(QString, url);
    QFETCH(QStringList, coordinates);
    NetworkManager nm(World::settings());
    nm.parseCodeHostingUrl(url);
    QCOMPARE(nm.coordinates(), coordinates);
}

// No launch count is stored, so this launch is number 1, below the threshold of 20. The pipeline
// is bypassed once the initial endpoint verifies. The seed file is up as well: a run that went on
// regardless would find it and show up in the hit counts.
void TstDiscovery::firstLaunchUsesInitialEndpointOnly()
{
    m_world->alive(kInitial);
    m_world->seedFile(kRaw, kRawRoute, seed("alpha").toUtf8());
    NetworkManager *nm = newManager();
    QSignalSpy status(nm, &NetworkManager::statusChanged);
    runDiscovery(nm);

    QCOMPARE(nm->baseUrl().value_or(QString()), "https://" + kInitial + "/v1");
    QCOMPARE(nm->appOpenCount(), 1);
    const QStringList log = messages(*nm);
    QVERIFY(log.contains("App open count: 1 (bypass threshold: 20)"));
    QVERIFY(log.contains("Using initial endpoint: https://" + kInitial + "/v1"));
    QCOMPARE(log.last(), "========== Discovery Bypassed (Initial Endpoint Verified) ==========");
    // No signpost asked, nothing remembered.
    for (const QString &host : {kTrace, kLink, kRaw, kCdn})
        QCOMPARE(m_world->hits(host), 0);
    QVERIFY(!m_prefs->contains(NetworkManager::key("api_endpoint_encoded")));
    QCOMPARE(status.last().first().value<NetworkStatus>(), NetworkStatus::connected);
}

void TstDiscovery::twentiethLaunchRunsThePipeline()
{
    // 19 stored launches plus this one make 20, the first count at which the bypass no longer
    // applies.
    setLaunches(19);
    m_world->alive(kInitial); // would verify, but the twentieth launch no longer asks it
    m_world->trace("ip=203.0.113.9\nloc=DE\ncolo=FRA\n");
    // beta is the last line and so comes first in order, but only alpha is alive: alpha is taken
    // after beta has failed.
    m_world->seedFile(kRaw, kRawRoute, (seed("alpha") + "\n" + seed("beta")).toUtf8());
    m_world->aliveApi("alpha");
    NetworkManager *nm = newManager();
    runDiscovery(nm);

    QCOMPARE(nm->appOpenCount(), 20);
    QCOMPARE(m_world->probes(kInitial), 0);
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("alpha"));
    QCOMPARE(m_prefs->getString(NetworkManager::key("api_endpoint_encoded")).value_or(QString()), seed("alpha"));
    QVERIFY(!nm->isOffline());
    QVERIFY(!nm->lastFailure());
    const QStringList log = messages(*nm);
    QVERIFY(log.contains("[Step 3/7] SUCCESS - Location: DE (FRA)"));
    QVERIFY(log.contains("[Step 5/7] SUCCESS - Content fetched via: GitHub Raw (compiled-in)"));
    QVERIFY(log.contains("========== Discovery Complete (Primary) =========="));
    QCOMPARE(log.last(), "========== Discovery Process Ended ==========");
    // The raw file is first-party: it becomes the seed pool.
    QCOMPARE(m_prefs->getString(NetworkManager::key("seed_pool_cache")).value_or(QString()),
             seed("alpha") + "\n" + seed("beta"));
    // Reading the seed file during discovery also counts as the day's refresh, so its time is
    // stored along with the pool.
    QVERIFY(m_prefs->getInt(NetworkManager::key("seed_pool_refreshed_at")).has_value());
}

// The shortest path for a later launch: initialize() already sets the base URL from the stored
// seed, discover() only confirms it with a probe, and no step of the pipeline runs.
void TstDiscovery::rememberedEndpointAnswersFirst()
{
    setLaunches(40);
    remember("remembered");
    m_world->aliveApi("remembered");
    NetworkManager *nm = newManager();
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("remembered")); // taken without any network call
    QCOMPARE(m_world->hits(apiHost("remembered")), 0);
    runDiscovery(nm);

    const QStringList log = messages(*nm);
    QCOMPARE(log.last(), "========== Discovery Complete (Cached endpoint first) ==========");
    for (const QString &line : log)
        QVERIFY2(!line.startsWith("[Step"), qPrintable(line));
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("remembered"));
    QCOMPARE(m_world->hits(kRaw) + m_world->hits(kLink) + m_world->hits(kTrace), 0);
    // The seed file was not read in this run and no refresh time is stored, so a refresh of the
    // pool is due and waits in the background.
    QVERIFY(nm->isSeedPoolRefreshArmed());
}

// Slowness alone must not cost the remembered endpoint its place. The fallbacks are probed as a
// precaution, and the remembered one still wins when its answer arrives.
void TstDiscovery::slowRememberedEndpointPreverifiesFallbacks()
{
    setLaunches(40);
    remember("remembered");
    ScriptedReply slow = *demoAnswer(LoggedRequest{"GET", "/v1/ed25519.pub", "/ed25519.pub", {}, {}, 0});
    // Held back in real time, which leaves room to move the virtual clock while the probe is open.
    slow.delayMs = 1500;
    m_world->api("remembered").script("GET", "/ed25519.pub", slow);
    NetworkManager *nm = newManager();
    // Shared with the running discovery, so it still exists if a failed check leaves this function
    // early.
    auto shared = std::make_shared<Outcome<bool>>();
    collect(completion(nm->discover()), shared);
    // The clock may move only once the probe has reached the host. Moved earlier, the time would
    // pass before the wait for the answer had begun.
    QVERIFY(waitFor([&] { return m_world->probes(apiHost("remembered")) == 1; }));
    m_clock->advance(1600ms); // the remembered endpoint is slow: the fallbacks go in parallel
    QVERIFY(waitFor([&] { return m_world->probes(apiHost("fb1")) == 1 && m_world->probes(apiHost("fb3")) == 1; }));
    QVERIFY(waitFor([&] { return shared->done; }));
    const QStringList log = messages(*nm);
    QVERIFY(log.contains("[Cached-first] Cached endpoint is slow, pre-verifying the fallback list in parallel"));
    QVERIFY(log.contains("========== Discovery Complete (Cached endpoint first) =========="));
}

// Nothing is scripted for the remembered host, so its probe fails and the full pipeline runs. Step
// 6 asks it once more before dropping it; then beta from the seed file verifies and replaces it in
// the preferences as well.
void TstDiscovery::deadRememberedEndpointFallsBackToSeeds()
{
    setLaunches(40);
    remember("remembered");
    m_world->seedFile(kRaw, kRawRoute, seed("beta").toUtf8());
    m_world->aliveApi("beta");
    NetworkManager *nm = newManager();
    runDiscovery(nm);

    const QStringList log = messages(*nm);
    QVERIFY(log.contains("[Cached-first] Cached endpoint did not answer - running the full discovery pipeline"));
    QVERIFY(log.contains("[Step 6/7] Cached endpoint FAILED verification - dropping it and re-discovering"));
    QCOMPARE(m_world->probes(apiHost("remembered")), 2); // asked first, and once more in step 6
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("beta"));
    QCOMPARE(m_prefs->getString(NetworkManager::key("api_endpoint_encoded")).value_or(QString()), seed("beta"));
}

// With 3 stored launches this is the fourth, still under the threshold, so a dead remembered
// endpoint leads to the initial endpoint and not to the seed sources. The stored seed is removed
// only because the initial endpoint verified: that shows the network works and the old endpoint is
// what failed.
void TstDiscovery::deadRememberedEndpointDuringEarlyLaunch()
{
    setLaunches(3);
    remember("remembered");
    m_world->alive(kInitial);
    NetworkManager *nm = newManager();
    runDiscovery(nm);

    QVERIFY(messages(*nm).contains(
        "Cached endpoint failed its probe and the initial endpoint verified - forgetting the persisted endpoint"));
    QVERIFY(!m_prefs->contains(NetworkManager::key("api_endpoint_encoded")));
    QCOMPARE(nm->baseUrl().value_or(QString()), "https://" + kInitial + "/v1");
}

// alpha stands only in the raw file and beta only in the CDN's copy, and both are alive. The base
// URL therefore tells which source was used.
void TstDiscovery::betterSourceWinsWithinGrace()
{
    setLaunches(40);
    // The CDN answers at once; the raw file a little later, well inside the 2 s grace
    // (virtual time does not move).
    m_world->seedFile(kCdn, kCdnRoute, seed("beta").toUtf8());
    m_world->seedFile(kRaw, kRawRoute, seed("alpha").toUtf8(), 600);
    m_world->aliveApi("alpha");
    m_world->aliveApi("beta");
    NetworkManager *nm = newManager();
    runDiscovery(nm);
    QVERIFY(messages(*nm).contains("[Step 5/7] SUCCESS via [GitHub Raw (compiled-in)]"));
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("alpha"));
    QVERIFY(nm->contentIsFirstParty());
}

void TstDiscovery::lowerSourceUsedOnceGraceExpires()
{
    setLaunches(40);
    // The raw host takes the request and never answers. A failed source could be ruled out at
    // once; a silent one has to be waited for, which is what the grace period is for.
    m_world->site(kRaw).script("GET", kRawRoute, ScriptedReply::hang(), -1);
    m_world->seedFile(kCdn, kCdnRoute, seed("beta").toUtf8());
    m_world->aliveApi("beta");
    NetworkManager *nm = newManager();
    auto shared = std::make_shared<Outcome<bool>>();
    collect(completion(nm->discover()), shared);
    // Waiting for a mirror's failure makes sure that the sources have been asked before the clock
    // moves.
    QVERIFY(waitFor([&] { return messages(*nm).contains("[Step 5/7] FAILED [Mirror 5] - Status: 404"); }));
    QTest::qWait(200);
    QVERIFY(!nm->seedContent()); // the raw file may still come within the grace
    // 1900 ms are still inside the 2 s grace, so the CDN's body is held back. The 200 ms below
    // bring the sum to 2100 ms and release it.
    m_clock->advance(1900ms);
    QTest::qWait(100);
    QVERIFY(!nm->seedContent());
    m_clock->advance(200ms);
    QVERIFY(waitFor([&] { return messages(*nm).contains("[Step 5/7] SUCCESS via [jsDelivr]"); }));
    QVERIFY(waitFor([&] { return shared->done; }));
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("beta"));
}

// A mirror's body is good enough to find an endpoint, since each candidate still has to verify,
// but it is not kept as the seed pool for later runs.
void TstDiscovery::onlyMirrorAnswers()
{
    setLaunches(40);
    m_world->seedFile(mirrorHost(3), kMirrorRoute, seed("gamma").toUtf8());
    m_world->aliveApi("gamma");
    NetworkManager *nm = newManager();
    runDiscovery(nm);
    QVERIFY(!nm->contentIsFirstParty());
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("gamma"));
    QVERIFY(messages(*nm).contains("[Seed pool] Third-party mirror body - used for this run only"));
    QVERIFY(!m_prefs->contains(NetworkManager::key("seed_pool_cache")));
    // The time is stored although the pool is not, so a launch soon afterwards does not take the
    // refresh as due again.
    QVERIFY(m_prefs->contains(NetworkManager::key("seed_pool_refreshed_at")));
}

void TstDiscovery::seedFileWithBadLines()
{
    setLaunches(40);
    // The CDN's body holds no seed at all; the raw file mixes junk with seeds. Later lines
    // win: the undecodable last line is skipped, the label with a dot never verifies.
    m_world->seedFile(kCdn, kCdnRoute, "<html>not found</html>");
    m_world->seedFile(kRaw, kRawRoute,
                      (seed("beta") + "\r\n\r\n  " + seed("alpha") + "  \n" + seed("evil.example") + "\n!!!\n").toUtf8());
    m_world->aliveApi("alpha");
    m_world->aliveApi("beta");
    NetworkManager *nm = newManager();
    runDiscovery(nm);
    const QStringList log = messages(*nm);
    // Status 200 is not enough: a body without a single valid seed counts as a failed source, so
    // an error page cannot win over a source with real seeds.
    QVERIFY(log.contains("[Step 5/7] FAILED [jsDelivr] - Status: 200 (body is not a seed pool)"));
    // The count is taken before decoding: beta, alpha, the dotted label and "!!!" make 4. Empty
    // lines are not counted.
    QVERIFY(log.contains("[Step 6/7] 4 candidate seed(s) from GitHub content"));
    QVERIFY(log.contains("[Step 6/7] Skipping undecodable seed"));
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("alpha"));
    // Only the valid seeds are kept.
    QCOMPARE(m_prefs->getString(NetworkManager::key("seed_pool_cache")).value_or(QString()),
             seed("beta") + "\n" + seed("alpha"));
}

void TstDiscovery::seedFileProbesNewestSeedsFewAtATime()
{
    setLaunches(40);
    // A hundred seeds whose endpoints hold every probe until its time-out, then more junk
    // lines than are logged one by one; the last lines are the newest.
    QByteArray file;
    for (int i = 0; i < kFloodSeeds; ++i)
        file += seed(floodLabel(i)).toUtf8() + "\n";
    for (int i = 0; i < 70; ++i)
        file += "!!!\n";
    m_world->seedFile(kRaw, kRawRoute, file);
    NetworkManager *nm = newManager();
    auto shared = std::make_shared<Outcome<bool>>();
    collect(completion(nm->discover()), shared);

    // Both bounds come from the class, so the loop below follows if they change. The log texts at
    // the end hold fixed numbers and would have to be changed by hand.
    const int kept = NetworkManager::kMaxSeedCandidates;
    const int atOnce = NetworkManager::kProbeConcurrency;
    QStringList newest;
    // Newest first, from label 99 down to 36, which is the order in which the probes have to
    // start.
    for (int i = kFloodSeeds - 1; i >= kFloodSeeds - kept; --i)
        newest << apiHost(floodLabel(i));
    // Each round expects one more batch. std::min() cuts the last batch short when 64 is not a
    // multiple of the concurrency, and the round that reaches it ends the loop.
    for (int started = atOnce;; started = std::min(kept, started + atOnce)) {
        QVERIFY2(waitFor([&] { return m_world->floodProbed().size() >= started; }),
                 qPrintable(QString::number(m_world->floodProbed().size())));
        // The wait above ends as soon as enough probes are there. This pause gives a probe beyond
        // the bound time to show up, so that the exact comparison below can catch it.
        QTest::qWait(300);
        // No more than the bound run at once, and they are the newest ones left.
        QStringList probed = m_world->floodProbed();
        QCOMPARE(probed.size(), started);
        // Probes of one batch run at the same time and arrive in no fixed order, so both lists are
        // sorted and only the set is compared.
        probed.sort();
        QStringList expected = newest.mid(0, started);
        expected.sort();
        QCOMPARE(probed, expected);
        if (started == kept)
            break;
        // Lets the held probes time out, which frees their places for the next batch.
        m_clock->advance(World::settings().fetchTimeout);
    }
    m_clock->advance(World::settings().fetchTimeout);
    QVERIFY(waitFor([&] { return shared->done; }));
    // The older seeds were never asked.
    QCOMPARE(m_world->floodProbed().size(), kept);
    const QStringList log = messages(*nm);
    QVERIFY(log.contains("[Step 6/7] 170 candidate seed(s) from GitHub content"));
    QCOMPARE(log.count("[Step 6/7] Skipping undecodable seed"), kept);
    QVERIFY(log.contains("[Step 6/7] Skipping 6 more undecodable seed(s)"));
    QVERIFY(log.contains("[Step 6/7] Keeping the newest 64 seed(s), 36 older dropped"));
    QVERIFY(log.contains("[Step 7/7] Verifying 64 candidate(s) concurrently..."));
}

void TstDiscovery::candidateOrderBeatsSpeed_data()
{
    QTest::addColumn<bool>("firstVerifies");
    QTest::addColumn<QString>("winner");
    QTest::newRow("first fails late") << false << apiBase("beta");
    QTest::newRow("first verifies late") << true << apiBase("alpha");
}

// A verified candidate is not taken while one ahead of it is still open. In one row alpha fails
// after 700 ms and beta may win; in the other alpha verifies and wins, although beta had verified
// long before.
void TstDiscovery::candidateOrderBeatsSpeed()
{
    QFETCH(bool, firstVerifies);
    QFETCH(QString, winner);
    setLaunches(40);
    // alpha is the last line, so it is tried first; beta answers at once, alpha late.
    m_world->seedFile(kRaw, kRawRoute, (seed("beta") + "\n" + seed("alpha")).toUtf8());
    m_world->aliveApi("beta");
    ScriptedReply late = firstVerifies ? *demoAnswer(LoggedRequest{"GET", "/v1/ed25519.pub", "/ed25519.pub", {}, {}, 0})
                                       : ScriptedReply::envelope(404, "Not found", "null", 404);
    late.delayMs = 700;
    m_world->api("alpha").script("GET", "/ed25519.pub", late, -1);
    NetworkManager *nm = newManager();
    runDiscovery(nm);
    QCOMPARE(nm->baseUrl().value_or(QString()), winner);
    const QStringList log = messages(*nm);
    // Proves that beta's result really came first. Without this order in the log the test would
    // say nothing about waiting for alpha.
    QVERIFY(log.indexOf("[Step 7/7] " + seed("beta") + " -> verified")
            < log.indexOf("[Step 7/7] " + seed("alpha") + (firstVerifies ? " -> verified" : " -> failed")));
}

void TstDiscovery::shortLinkRedirect_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QByteArray>("rawRoute"); // where the first source is read
    QTest::addColumn<QString>("logLine");

    // The file is read at the redirect's own path, with refs/heads left in; only the parsed branch
    // comes without it.
    QTest::newRow("raw host with refs/heads")
        << QByteArray("https://raw.test.invalid/o/r/refs/heads/main/api/endpoint.txt")
        << "https://raw.test.invalid/o/r/refs/heads/main/api/endpoint.txt"
        << QByteArray("/o/r/refs/heads/main/api/endpoint.txt") << "[Step 4/7] Parsed - Org: o, Repo: r, Branch: main, File: api/endpoint.txt";
    // The redirect is still the first source, but the CDN and mirrors keep the defaults.
    QTest::newRow("other host") << QByteArray("https://cdn.test.invalid/elsewhere.txt") << "https://cdn.test.invalid/elsewhere.txt"
                                << QByteArray() << "[Step 4/7] Parsed - Org: null, Repo: null, Branch: null, File: null";
    // In this row and the next the redirect is refused and redirectUrl() stays empty. The run does
    // not fail: it goes on with the default address of the raw file.
    QTest::newRow("plain http ignored") << QByteArray("http://raw.test.invalid/x/y/z/seeds.txt") << QString() << kRawRoute
                                        << "[Step 4/7] Ignoring a redirect that is not an absolute https URL";
    QTest::newRow("relative ignored") << QByteArray("/x/y/z/seeds.txt") << QString() << kRawRoute
                                      << "[Step 4/7] Ignoring a redirect that is not an absolute https URL";
}

void TstDiscovery::shortLinkRedirect()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, redirect);
    QFETCH(QByteArray, rawRoute);
    QFETCH(QString, logLine);
    setLaunches(40);
    m_world->redirect(location);
    // An empty rawRoute marks the row whose redirect leads to the CDN, so the seed file has to be
    // placed there, under the redirect's path.
    if (!rawRoute.isEmpty())
        m_world->seedFile(kRaw, rawRoute, seed("alpha").toUtf8());
    else
        m_world->seedFile(kCdn, "/elsewhere.txt", seed("alpha").toUtf8());
    m_world->aliveApi("alpha");
    NetworkManager *nm = newManager();
    runDiscovery(nm);
    QCOMPARE(nm->redirectUrl().value_or(QString()), redirect);
    QVERIFY2(messages(*nm).contains(logLine), qPrintable(messages(*nm).join('\n')));
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("alpha"));
    if (rawRoute.isEmpty())
        QCOMPARE(m_world->site(kCdn).count("GET", kCdnRoute), 1); // the CDN built from the defaults
}

// No seed source is up, so the fallback list decides. fb1 is dead and fb2 is the next in the list;
// fb3 must not win, even if it answers sooner.
void TstDiscovery::preverifiedFallbackUsedWithoutAnotherProbe()
{
    setLaunches(40);
    m_world->aliveApi("fb2");
    m_world->aliveApi("fb3");
    NetworkManager *nm = newManager();
    runDiscovery(nm);
    QCOMPARE(nm->baseUrl().value_or(QString()), apiBase("fb2"));
    QVERIFY(messages(*nm).contains("[Step 6/7] Using pre-verified fallback " + seed("fb2") + " (no additional network call)"));
    // One probe in all: the result of the early check is used again in step 6 instead of asking a
    // second time.
    QCOMPARE(m_world->probes(apiHost("fb2")), 1);
    QVERIFY(messages(*nm).contains("========== Discovery Complete (Fallback) =========="));
    QCOMPARE(m_prefs->getString(NetworkManager::key("api_endpoint_encoded")).value_or(QString()), seed("fb2"));
}

void TstDiscovery::seedPoolWrittenAndUsedNextRun()
{
    setLaunches(40);
    m_world->seedFile(kRaw, kRawRoute, (seed("pool1") + "\n" + seed("fb1") + "\n" + seed("alpha")).toUtf8());
    m_world->aliveApi("alpha");
    NetworkManager *first = newManager();
    runDiscovery(first);
    QCOMPARE(first->baseUrl().value_or(QString()), apiBase("alpha"));

    // Next launch: alpha is gone, every road to the seed file is blocked, the fallbacks
    // are dead; the pool from the last run still holds pool1 (the fallback seed in it
    // is never offered again).
    m_world->reset();
    m_world->aliveApi("pool1");
    // The second manager stands for a new process, which starts without the pooled connections of
    // the first. m_prefs is left as it is, since the stored pool is what this run depends on.
    resetSharedHttpClient();
    NetworkManager *second = newManager();
    runDiscovery(second);
    const QStringList log = messages(*second);
    // Three seeds were stored. fb1 is left out, and pool1 and alpha make 2. alpha is newer but
    // dead by now, so pool1 wins.
    QVERIFY(log.contains("[Step 6/7] Last resort: 2 seed(s) from the persisted pool"));
    QVERIFY(log.contains("========== Discovery Complete (Persisted pool) =========="));
    QCOMPARE(second->baseUrl().value_or(QString()), apiBase("pool1"));
}

void TstDiscovery::failureReasons_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("detail");

    // From "cloudflare" to "verify" each scenario lets one stage more succeed: first neither trace
    // nor link, then the trace, then the link too, then the seed file as well. The reason names
    // the earliest stage that was blocked, although in all four the run ends because nothing
    // verified.
    QTest::newRow("no network") << "none" << int(DiscoveryFailureReason::noNetwork) << QString();
    QTest::newRow("monitor fails, DNS fails") << "dns" << int(DiscoveryFailureReason::noNetwork) << QString();
    QTest::newRow("trace and link blocked") << "cloudflare" << int(DiscoveryFailureReason::cloudflareBlocked)
                                            << "Cloudflare CDN unreachable";
    QTest::newRow("link blocked") << "bitly" << int(DiscoveryFailureReason::bitlyBlocked) << "Bitly unreachable";
    QTest::newRow("seed file blocked") << "github" << int(DiscoveryFailureReason::githubBlocked) << "GitHub/CDN unreachable";
    QTest::newRow("nothing verifies") << "verify" << int(DiscoveryFailureReason::serverUnreachable)
                                      << "API server verification failed";
    QTest::newRow("configured unreachable") << "configured" << int(DiscoveryFailureReason::serverUnreachable)
                                            << "Configured Vantorel API endpoint is unreachable";
    QTest::newRow("configured insecure") << "insecure" << int(DiscoveryFailureReason::serverUnreachable)
                                         << "Configured Vantorel API endpoint is invalid or insecure";
}

void TstDiscovery::failureReasons()
{
    QFETCH(QString, scenario);
    QFETCH(int, reason);
    QFETCH(QString, detail);
    // Past the launch threshold, as an early launch would ask the initial endpoint and not go
    // through the stages tested here.
    setLaunches(40);
    DiscoverySettings s = World::settings();
    const QByteArray seeds = (seed("alpha") + "\n" + seed("beta")).toUtf8(); // both dead
    if (scenario == "none") {
        m_world->connectivity.kinds = QStringList{"none"};
    } else if (scenario == "dns") {
        // Without kinds the monitor's query fails, and the question goes to the DNS lookup, which
        // fails as well.
        m_world->connectivity.kinds.reset();
        TestSeams::setDnsLookup([](const QString &) { return std::optional<QList<QByteArray>>(); });
    } else if (scenario == "cloudflare") {
        m_world->seedFile(kRaw, kRawRoute, seeds);
    } else if (scenario == "bitly") {
        m_world->trace("ip=203.0.113.9\n");
        m_world->seedFile(kRaw, kRawRoute, seeds);
    } else if (scenario == "github") {
        m_world->trace("ip=203.0.113.9\n");
        m_world->redirect("https://raw.test.invalid/o/r/main/seeds.txt");
    } else if (scenario == "verify") {
        m_world->trace("ip=203.0.113.9\n");
        m_world->redirect("https://raw.test.invalid/o/r/main/seeds.txt");
        m_world->seedFile(kRaw, "/o/r/main/seeds.txt", seeds);
    } else if (scenario == "configured") {
        s.configuredEndpoint = "https://" + apiHost("alpha");
    } else if (scenario == "insecure") {
        s.configuredEndpoint = "http://" + apiHost("alpha");
        // Even with the development switch on, plain http to a host that is not loopback is
        // refused.
        s.allowLoopbackHttp = true;
    }
    NetworkManager *nm = newManager(s);
    runDiscovery(nm);

    QVERIFY(nm->isOffline());
    QVERIFY(!nm->baseUrl());
    QVERIFY(nm->lastFailure());
    QCOMPARE(int(nm->lastFailure()->reason), reason);
    QCOMPARE(nm->lastFailure()->detail, detail);
    const QStringList log = messages(*nm);
    if (scenario == "none" || scenario == "dns") {
        QVERIFY(log.contains("[Step 1/7] FAILED - No network connection detected"));
        // A run without a network ends at step 1 and must not go on to the next step.
        QVERIFY(!log.contains("[Step 2/7] Checking network permission..."));
    } else if (!scenario.startsWith("conf") && scenario != "insecure") {
        QVERIFY(log.contains("========== Discovery Complete (FAILED) - Reason: " + nm->lastFailure()->toText()
                             + " =========="));
        QVERIFY(log.contains("[Step 7/7] FAILED - No fallback endpoint verified"));
    }
}

void TstDiscovery::traceResults_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("location and colo") << QByteArray("fl=1\nip=203.0.113.9\nloc=AU\ncolo=SYD\n") << "AU (SYD)";
    // The location needs both loc and colo. With one missing the result falls back to the masked
    // address, and with neither to "OK", since the trace did answer.
    QTest::newRow("loc without colo") << QByteArray("ip=203.0.113.9\nloc=AU\n") << "IP: 203.0.113.*";
    // The second loc replaces AU, while colo keeps the value read before it.
    QTest::newRow("later line wins") << QByteArray("loc=AU\ncolo=SYD\nloc=NZ\n") << "NZ (SYD)";
    QTest::newRow("nothing known") << QByteArray("hello\n") << "OK";
}

// Step 1 asks the connectivity monitor; only when it cannot tell (the query raises, or
// no monitor was handed over) does the DNS test decide.
void TstDiscovery::networkTypeFromTheMonitor_data()
{
    QTest::addColumn<QString>("monitor"); // "-": raises; "!": none handed over
    QTest::addColumn<QString>("dns");     // "-": the lookup fails; "empty": one address without bytes
    QTest::addColumn<QString>("type");    // "-": none, no network
    QTest::addColumn<bool>("looksUp");

    QTest::newRow("wifi") << "wifi" << "-" << "WiFi" << false;
    QTest::newRow("first kind names it") << "ethernet,vpn" << "-" << "Ethernet" << false;
    QTest::newRow("vpn alone") << "vpn" << "-" << "VPN" << false;
    QTest::newRow("mobile") << "mobile" << "-" << "Mobile Data" << false;
    QTest::newRow("other") << "other" << "-" << "Other" << false;
    QTest::newRow("a kind without a name") << "laser" << "-" << "Unknown" << false;
    QTest::newRow("none") << "none" << "ok" << "-" << false;
    // "none" decides wherever it stands in the list, and an empty list counts the same. Both are
    // clear answers from the monitor, so the lookup, which would succeed here, is not asked.
    QTest::newRow("none among others") << "wifi,none" << "ok" << "-" << false;
    QTest::newRow("no kinds at all") << "" << "ok" << "-" << false;
    QTest::newRow("monitor raises, DNS answers") << "-" << "ok" << "Connected" << true;
    QTest::newRow("monitor raises, DNS fails") << "-" << "-" << "-" << true;
    // A lookup that returns an address without bytes does not count as a connection.
    QTest::newRow("monitor raises, an empty address") << "-" << "empty" << "-" << true;
    QTest::newRow("no monitor, DNS answers") << "!" << "ok" << "Connected" << true;
}

void TstDiscovery::networkTypeFromTheMonitor()
{
    QFETCH(QString, monitor);
    QFETCH(QString, dns);
    QFETCH(QString, type);
    QFETCH(bool, looksUp);
    // An empty text needs its own case, as split() would turn it into a list with one empty kind
    // instead of no kinds. For "!" the kinds stay as they are, because the monitor is taken away
    // further down.
    if (monitor == "-")
        m_world->connectivity.kinds.reset();
    else if (monitor != "!")
        m_world->connectivity.kinds = monitor.isEmpty() ? QStringList() : monitor.split(',');
    int lookups = 0;
    TestSeams::setDnsLookup([&](const QString &host) -> std::optional<QList<QByteArray>> {
        ++lookups;
        // Answers for one host only, so a lookup of any other name fails the rows that expect
        // "Connected".
        if (host != QLatin1String("dns.test.invalid") || dns == "-")
            return std::nullopt;
        return QList<QByteArray>{dns == "empty" ? QByteArray() : QByteArray::fromHex("c0000201")};
    });
    NetworkManager *nm = newManager();
    // Has to follow newManager(), which sets the world's monitor.
    if (monitor == "!")
        nm->setConnectivitySource(nullptr);

    const auto out = runToEnd(nm->detectNetworkType(), *m_clock, true);
    QCOMPARE(valueOf(out).value_or(QStringLiteral("-")), type);
    // The monitor is asked once even when its query fails, and the lookup count below shows that
    // DNS is asked only then or without a monitor.
    QCOMPARE(m_world->connectivity.queries, monitor == "!" ? 0 : 1);
    QCOMPARE(lookups, looksUp ? 1 : 0);
}

void TstDiscovery::traceResults()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    m_world->trace(body);
    NetworkManager *nm = newManager();
    const auto out = runToEnd(nm->traceNetwork(), *m_clock, true);
    QCOMPARE(valueOf(out).value_or(QStringLiteral("<none>")), result);
}

// Two calls that overlap make one run: the second returns at once and leaves the first alone. A
// call after the end is a real second run, and it replaces the shared client, so that connections
// from before are not used again.
void TstDiscovery::secondRunSkipsAndRerunRetiresClient()
{
    setLaunches(40);
    m_world->aliveApi("fb1");
    NetworkManager *nm = newManager();
    auto first = std::make_shared<Outcome<bool>>();
    collect(completion(nm->discover()), first);
    const auto second = runToEnd(completion(nm->discover()), *m_clock);
    QVERIFY(second.done);
    // Shows that the second call did not simply wait for the first one to end.
    QVERIFY(!first->done);
    QVERIFY(messages(*nm).contains("Discovery already in progress, skipping"));
    // The coroutine takes the outcome as a parameter and not as a capture: captures belong to the
    // temporary lambda and would be gone after the first suspension, while parameters are kept in
    // the coroutine's frame.
    QVERIFY(runToEnd(completion([](std::shared_ptr<Outcome<bool>> f) -> QCoro::Task<> {
                         while (!f->done)
                             co_await sleepFor(100ms);
                     }(first)),
                     *m_clock, true)
                .done);
    QVERIFY(!messages(*nm).contains("Re-run of discovery in a live process - dropping pooled connections"));

    // Keeps the old client alive past its replacement, so that its state can still be read.
    const auto before = sharedHttpClient();
    runDiscovery(nm);
    QVERIFY(messages(*nm).contains("Re-run of discovery in a live process - dropping pooled connections"));
    QVERIFY(before->isRetired());
    // The skipped call is not counted as a run.
    QCOMPARE(nm->runCount(), 2);
    QCOMPARE(nm->appOpenCount(), 41); // counted once per process
}

void TstDiscovery::seedPoolRefreshOncePerDay()
{
    setLaunches(40);
    remember("remembered");
    m_world->aliveApi("remembered");
    // 3,600,000 ms are one hour, which the log shows as "1.0 h"; the refresh is due after 24.
    m_prefs->seed(NetworkManager::key("seed_pool_refreshed_at"), QString::number(m_clock->wallMillis() - 3'600'000));
    NetworkManager *nm = newManager();
    runDiscovery(nm);
    QVERIFY(messages(*nm).contains("[Seed pool] Last refresh 1.0 h ago - not due"));
    QVERIFY(!nm->isSeedPoolRefreshArmed());

    // A day later the refresh is armed and runs 10 s after the remembered endpoint
    // answered; a refresh that reaches nothing still counts as the day's refresh.
    m_clock->advance(24h);
    runDiscovery(nm);
    QVERIFY(nm->isSeedPoolRefreshArmed());
    // runDiscovery() does not move the clock, so this is also the time at which the 10 s delay
    // began.
    const qint64 armedAt = m_clock->wallMillis();
    m_clock->advance(10s);
    QVERIFY(waitFor([&] { return messages(*nm).contains("[Seed pool] Background refresh (at most once per 24 h)..."); }));
    // The time stored is that of the refresh's start. It is checked before the loop below lets the
    // clock move on.
    QCOMPARE(m_prefs->getInt(NetworkManager::key("seed_pool_refreshed_at")).value_or(0), armedAt + 10'000);
    auto done = runToEnd(completion([](NetworkManager *n) -> QCoro::Task<> {
                             while (!messages(*n).contains("[Seed pool] No source answered - keeping the previous copy"))
                                 co_await sleepFor(100ms);
                         }(nm)),
                         *m_clock, true);
    QVERIFY(done.done);
}

void TstDiscovery::logKeepsNewest500Lines()
{
    NetworkManager nm(World::settings());
    // 620 lines are 120 too many: "0" to "119" are dropped from the front, and "120" becomes the
    // first.
    for (int i = 0; i < 620; ++i)
        nm.log(QString::number(i));
    const QStringList log = messages(nm);
    QCOMPARE(log.size(), 500);
    QCOMPARE(log.first(), "120");
    // logLines() keeps the time stamp that messages() leaves out. It comes from the virtual clock,
    // so its start is the same in each run.
    QVERIFY(nm.logLines().first().startsWith("[2026-01-01T"));
}

// No GUI is needed, but the event loop of a core application is, for the sockets and timers. The
// .moc include below belongs here because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TstDiscovery)
#include "tst_discovery.moc"
