// The bootstrap step and the prefetch cache against the local service on virtual time:
// sections by sign-in state, sections fetched alone, the 24 h no-bootstrap memory, the
// identity check and a sign-in that lands during the bootstrap request.

#include "bootstrapprefetch.h"
#include "netstack.h"

#include <QTest>

using namespace std::chrono_literals;

// Each test opens a bootstrap window, runs the bootstrap step against a scripted or default
// answer, then reads three places: the service's request log, the keys in the prefetch cache, and
// the stored preferences. Sections that come with the answer fill the cache under their route's
// key, and missing or unusable ones are requested on their own. Those single fetches go on after
// the bootstrap result is in, so checks on them poll with qWaitFor and checks that nothing
// happened wait a little first. Expiry is tested by moving the virtual clock, while qWait runs the
// event loop in real time.
class TstBootstrap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sectionsBySignInState_data();
    void sectionsBySignInState();
    void badSectionsFetchedAlone();
    void noBootstrapRouteRememberedForADay();
    void implausibleMemoryDropped();
    void bootstrapWithoutAnswer();
    void failedIdentityDropsEverything();
    void signInDuringBootstrapKeepsPublicSections();
    void prefetchedAnswersServeThenExpire();
    void unconvertibleSectionGoesToTheNetwork();
    void mutatingRequestDropsUserSections();

private:
    QStringList requestedSections() const;
    // Runs the whole step to its end and returns the verdict. Single fetches started along the way
    // may still be open when it returns.
    BootstrapResult runBootstrap(bool verify)
    {
        return valueOf(runToEnd(m_client->bootstrap(verify), *m_clock));
    }
    // Asks the client each time instead of keeping a reference, since init opens the stack anew
    // for every test and the cache belongs to the client.
    BootstrapPrefetch &cache() { return *m_client->bootstrapPrefetch(); }

    // Left alive at the end: prefetches started and not awaited may still be finishing.
    NetStack m_stack{NetStack::End::leftAlive};
    // References to the stack's pointers, which is why they stay valid names after init has opened
    // it again.
    VirtualClock *&m_clock = m_stack.clock;
    LocalService *&m_service = m_stack.api;
    InMemoryPreferencesStore *&m_prefs = m_stack.prefs;
    NetworkManager *&m_network = m_stack.network;
    ApiClient *&m_client = m_stack.client;
};

void TstBootstrap::init()
{
    QVERIFY(m_stack.open(NetStack::Endpoint::none));
    // The manager reads its endpoints from the in-memory store. The stack is opened without an
    // endpoint so that this step can't be bypassed.
    m_stack.run(m_network->initialize(m_prefs));
    // After initialize read the configured and stored endpoints, so this one stays.
    m_network->setBaseUrl(m_service->baseUrl());
}

void TstBootstrap::cleanup()
{
    m_stack.end();
}

// Returns the section names in the order sent, taken from the first bootstrap request in the log.
// With no such request the list is empty, so a comparison with real names fails instead of passing
// by accident.
QStringList TstBootstrap::requestedSections() const
{
    for (const auto &r : m_service->requests()) {
        if (r.route != "/bootstrap")
            continue;
        QStringList out;
        // A body that isn't JSON, or that has no sections key, throws here and fails the test
        // rather than reading as an empty list.
        const Json body = Json::parse(r.body.toStdString());
        for (const auto &s : body.at("sections"))
            out << QString::fromStdString(s.get<std::string>());
        return out;
    }
    return {};
}

// The sections add up from three parts: the identity when a proof is asked for, four user sections
// when a token is held, and the two public ones in each row. The comparison is exact, so the order
// counts too.
void TstBootstrap::sectionsBySignInState_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("signed out, verifying") << QString() << true << QStringList{"ed25519_pub", "product", "server"};
    QTest::newRow("signed in, verifying")
        << "tok-1" << true
        << QStringList{"ed25519_pub", "user", "member", "bonus", "notices_unread", "product", "server"};
    QTest::newRow("signed in, no proof asked")
        << "tok-1" << false << QStringList{"user", "member", "bonus", "notices_unread", "product", "server"};
}

void TstBootstrap::sectionsBySignInState()
{
    QFETCH(QString, token);
    QFETCH(bool, verify);
    QFETCH(QStringList, sections);
    if (!token.isEmpty())
        m_client->setAuthToken(token);
    m_client->beginBootstrapWindow();
    const BootstrapResult result = runBootstrap(verify);
    // Also holds in the row that asks for no proof: a step that isn't told to verify counts as
    // verified.
    QVERIFY(result.verified);
    QCOMPARE(requestedSections(), sections);
    // Every section came with the answer: nothing is fetched alone.
    QCOMPARE(m_service->requests().size(), 1);
    QStringList keys = cache().entryKeys();
    keys.sort();
    QStringList expected;
    // The expected keys are derived from the client's own route table, matched by section name. A
    // route added there needs no second list here, and both sides are sorted because the cache's
    // order isn't what is being tested.
    for (const auto &r : BootstrapPrefetch::routes())
        if (sections.contains(QLatin1String(r.section)))
            expected << QLatin1String(r.key);
    expected.sort();
    QCOMPARE(keys, expected);
    // The bootstrap request itself carries the token when there is one, and no Authorization
    // header at all when there is none.
    const bool auth = m_service->requests().first().hasHeader("Authorization");
    QCOMPARE(auth, !token.isEmpty());
}

// Four sections need a fetch of their own, for different reasons: member has status 500, bonus has
// an array where an envelope belongs, and product and server are absent. The identity and user
// sections are sound and must not be asked for again.
void TstBootstrap::badSectionsFetchedAlone()
{
    m_client->setAuthToken(QStringLiteral("tok-1"));
    const QByteArray identity = R"({"code":0,"message":"ok","data":{"id":"k1","key":"AAAA"}})";
    m_service->script("POST", "/bootstrap",
                      ScriptedReply::envelope(0, "ok",
                                              R"({"sections":{"ed25519_pub":{"status":200,"body":)" + identity
                                                  + R"(},"user":{"status":200,"body":{"code":0,"message":"","data":{"id":"1"}}},)"
                                                  R"("member":{"status":500,"body":{"code":500}},"bonus":{"status":200,"body":[1]},)"
                                                  R"("notices_unread":{"status":200,"body":{"code":0,"data":{"count":2}}}}})"));
    m_client->beginBootstrapWindow();
    const BootstrapResult result = runBootstrap(true);
    QVERIFY(result.verified);
    QVERIFY(QTest::qWaitFor([&] {
        return m_service->count("GET", "/member") == 1 && m_service->count("GET", "/bonus") == 1
            && m_service->count("POST", "/public/product") == 1 && m_service->count("GET", "/public/server") == 1;
    }));
    // Leaves time for an unwanted fetch to show up, because a count of zero read at once would
    // prove nothing.
    QTest::qWait(50);
    QCOMPARE(m_service->count("GET", "/ed25519.pub"), 0); // never fetched alone when the section proved it
    QCOMPARE(m_service->count("POST", "/user"), 0);
    // The individual fetches fill the cache for the start-up requests.
    QVERIFY(QTest::qWaitFor([&] { return cache().entryKeys().contains("GET /member"); }));
}

void TstBootstrap::noBootstrapRouteRememberedForADay()
{
    // The 404 is scripted for all requests, so that the count of 2 at the end comes from the
    // memory running out and not from a changed answer.
    m_service->script("POST", "/bootstrap", ScriptedReply::envelope(404, "Not found", "null", 404), -1);
    m_client->beginBootstrapWindow();
    QVERIFY(runBootstrap(true).verified);
    // No sections: the identity is asked alone, the public routes prefetched beside it.
    QCOMPARE(m_service->count("GET", "/ed25519.pub"), 1);
    QVERIFY(QTest::qWaitFor([&] { return m_service->count("GET", "/public/server") == 1; }));
    const auto stored = m_prefs->getString(NetworkManager::key("bootstrap_unsupported"));
    QVERIFY(stored);
    const Json memory = Json::parse(stored->toStdString());
    // The memory maps the base URL to the wall time at which it ends. The sum of now and 86 400
    // 000 ms can be compared exactly because the virtual clock hasn't moved since the entry was
    // written.
    QCOMPARE(memory.at(m_service->baseUrl().toStdString()).get<qint64>(), m_clock->wallMillis() + 86'400'000);
    QVERIFY(m_network->logLines().last().endsWith(" has no bootstrap route - remembered for 24 h"));

    // At 23 h the memory still has an hour to run, so the count stays at the one request sent
    // before.
    m_clock->advance(23h);
    m_client->beginBootstrapWindow();
    QVERIFY(runBootstrap(true).verified);
    QCOMPARE(m_service->count("POST", "/bootstrap"), 1);

    // Together with the 23 h this makes 24 h and 1 ms, just past the end, and the route is tried
    // again.
    m_clock->advance(1h + 1ms);
    m_client->beginBootstrapWindow();
    runBootstrap(true);
    QCOMPARE(m_service->count("POST", "/bootstrap"), 2);
}

// Such an entry could come from a clock that was once set wrong, and would otherwise suppress the
// bootstrap request for as long as it claims.
void TstBootstrap::implausibleMemoryDropped()
{
    const QString base = m_service->baseUrl();
    // 90 000 000 ms is 25 h, an hour more than the client ever writes. Seeded before the window
    // opens so that the step finds it.
    m_prefs->seed(NetworkManager::key("bootstrap_unsupported"),
                  QString::fromStdString(Json{{base.toStdString(), m_clock->wallMillis() + 90'000'000}}.dump()));
    m_client->beginBootstrapWindow();
    QVERIFY(runBootstrap(true).verified);
    QCOMPARE(m_service->count("POST", "/bootstrap"), 1);
    QVERIFY(m_network->logLines().join('\n').contains(
        "[Bootstrap] Dropping a \"no bootstrap\" memory that ends implausibly far in the future"));
    QVERIFY(!m_prefs->contains(NetworkManager::key("bootstrap_unsupported")));
}

// A lost connection says nothing lasting about the service. The base URL is therefore skipped for
// this run only, in the cache object, and nothing goes into the preferences, unlike after a 404.
void TstBootstrap::bootstrapWithoutAnswer()
{
    m_service->script("POST", "/bootstrap", ScriptedReply::reset(), -1);
    m_client->beginBootstrapWindow();
    QVERIFY(runBootstrap(true).verified);
    QVERIFY(cache().isWithoutBootstrapThisRun(m_service->baseUrl()));
    QVERIFY(QTest::qWaitFor([&] { return m_service->count("GET", "/public/server") == 1; }));
    // Only after the identity answered were the routes fetched alone.
    const auto log = m_service->requests();
    // Both start at -1, meaning not seen. The check after the loop needs the identity found and
    // the server route after it, which also rules out a missing server request.
    int identityAt = -1, serverAt = -1;
    for (int i = 0; i < log.size(); ++i) {
        if (log[i].route == "/ed25519.pub")
            identityAt = i;
        if (log[i].route == "/public/server")
            serverAt = i;
    }
    QVERIFY(identityAt >= 0 && identityAt < serverAt);
    // The rest of the process skips the bootstrap request on that base URL.
    const int sent = m_service->count("POST", "/bootstrap");
    // The count is compared with an earlier reading instead of a fixed number, since resets can
    // make the first step send more than once.
    m_client->beginBootstrapWindow();
    runBootstrap(true);
    QCOMPARE(m_service->count("POST", "/bootstrap"), sent);
    QVERIFY(!m_prefs->contains(NetworkManager::key("bootstrap_unsupported")));
}

// The identity has an id but no key, both in the section and when asked for alone, so the proof
// fails twice. The member section is sound by itself and still has to go.
void TstBootstrap::failedIdentityDropsEverything()
{
    m_client->setAuthToken(QStringLiteral("tok-1"));
    m_service->script("POST", "/bootstrap",
                      ScriptedReply::envelope(0, "ok",
                                              R"({"sections":{"ed25519_pub":{"status":200,"body":{"code":0,"message":"ok","data":{"id":"x"}}},)"
                                              R"("member":{"status":200,"body":{"code":0,"data":{"plan":"free"}}}}})"));
    m_service->script("GET", "/ed25519.pub", ScriptedReply::envelope(0, "ok", R"({"id":"x"})"));
    m_client->beginBootstrapWindow();
    QVERIFY(!runBootstrap(true).verified);
    QTest::qWait(100);
    // Waits for a public prefetch to be really under way and then a little longer for its answer,
    // which is the late arrival that could refill the cache.
    QVERIFY(QTest::qWaitFor([&] { return m_service->count("GET", "/public/server") == 1; }));
    QTest::qWait(100);
    // Prefetches that finish after the verdict must not leave answers behind either.
    QVERIFY2(cache().entryKeys().isEmpty(), qPrintable(cache().entryKeys().join(',')));
}

// The bootstrap request goes out with one token and is answered after another has been set.
// Answers for the old user are dropped, while the public sections belong to nobody and are kept.
void TstBootstrap::signInDuringBootstrapKeepsPublicSections()
{
    m_client->setAuthToken(QStringLiteral("tok-1"));
    // Builds the service's normal answer for this token and section list, so that only its timing
    // differs from an ordinary bootstrap.
    ScriptedReply slow = *demoAnswer(LoggedRequest{"POST", "/v1/bootstrap", "/bootstrap", {{"Authorization", "Bearer tok-1"}},
                                                   R"({"sections":["user","member","bonus","notices_unread","product","server"]})", 0});
    // Holds the answer back long enough for the new token to be set while the request is still
    // out.
    slow.delayMs = 300;
    m_service->script("POST", "/bootstrap", slow);
    m_client->beginBootstrapWindow();
    auto out = std::make_shared<Outcome<BootstrapResult>>();
    collect(m_client->bootstrap(false), out);
    // The token may change only after the request has arrived. Set earlier, it would be sent with
    // the bootstrap request and there would be no old user.
    QVERIFY(QTest::qWaitFor([&] { return m_service->count("POST", "/bootstrap") == 1; }));
    m_client->setAuthToken(QStringLiteral("tok-2")); // a sign-in lands meanwhile
    QVERIFY(QTest::qWaitFor([&] { return out->done; }));
    QStringList keys = cache().entryKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"GET /public/server", "POST /public/product"}));
    QTest::qWait(100);
    // The user's routes are not fetched for the old token either.
    QCOMPARE(m_service->count("GET", "/member"), 0);
}

// Covers three limits of a cached answer in turn: it serves a request after the window has closed,
// it is tied to the token it was fetched with, and it grows too old.
void TstBootstrap::prefetchedAnswersServeThenExpire()
{
    m_client->setAuthToken(QStringLiteral("tok-1"));
    m_client->beginBootstrapWindow();
    QVERIFY(runBootstrap(true).verified);
    m_client->endBootstrapWindow();
    RequestOptions o;
    o.requiresAuth = true;
    const auto first = valueOf(runToEnd(m_client->request("/member", "GET", o), *m_clock));
    QCOMPARE(first.code, 0);
    // Zero requests on the route mean that the answer came out of the bootstrap sections.
    QCOMPARE(m_service->count("GET", "/member"), 0);

    // Another user's token never sees the first user's answer.
    m_client->setAuthToken(QStringLiteral("tok-2"));
    valueOf(runToEnd(m_client->request("/member", "GET", o), *m_clock));
    QCOMPARE(m_service->count("GET", "/member"), 1);

    // After 31 s the public answer no longer serves and the request goes out. Only that it has
    // expired by then is tested, not the exact moment.
    m_clock->advance(31s);
    valueOf(runToEnd(m_client->request("/public/server", "GET"), *m_clock));
    QCOMPARE(m_service->count("GET", "/public/server"), 1);
}

// A request that may change something on the service makes the user's prefetched answers stale. It
// closes the window and removes them, while the identity and the public routes stay. The test sets
// no new token, so the POST alone causes the drop.
void TstBootstrap::mutatingRequestDropsUserSections()
{
    m_client->setAuthToken(QStringLiteral("tok-1"));
    m_client->beginBootstrapWindow();
    QVERIFY(runBootstrap(true).verified);
    valueOf(runToEnd(m_client->request("/notices", "GET"), *m_clock));
    QVERIFY(cache().isWindowOpen()); // GET requests never close it
    RequestOptions body;
    body.body = Json{{"email", "a@b.c"}, {"password", "x"}};
    valueOf(runToEnd(m_client->request("/auth/login", "POST", body), *m_clock));
    QVERIFY(!cache().isWindowOpen());
    QStringList keys = cache().entryKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"GET /ed25519.pub", "GET /public/server", "POST /public/product"}));
}

// The cache checks only that a section is a readable envelope. Whether the record suits the caller
// comes out later, at conversion, and a failure there must lead to a real request instead of an
// error.
void TstBootstrap::unconvertibleSectionGoesToTheNetwork()
{
    m_client->setAuthToken(QStringLiteral("tok-1"));
    const QByteArray identity = R"({"code":0,"message":"ok","data":{"id":"k1","key":"AAAA"}})";
    // The member section is a readable envelope whose record the caller cannot convert.
    m_service->script("POST", "/bootstrap",
                      ScriptedReply::envelope(0, "ok",
                                              R"({"sections":{"ed25519_pub":{"status":200,"body":)" + identity
                                                  + R"(},"member":{"status":200,"body":{"code":0,"data":{"status":7}}}}})"));
    // The network's record differs from the cached one, so the value at the end tells which of the
    // two was used.
    m_service->script("GET", "/member", ScriptedReply::envelope(0, "ok", R"({"status":"active"})"));
    m_client->beginBootstrapWindow();
    QVERIFY(runBootstrap(true).verified);
    // Confirms that the unsuitable section really was cached. Otherwise the request would go to
    // the network anyway and the test would pass for the wrong reason.
    QVERIFY(cache().entryKeys().contains("GET /member"));
    m_client->releaseBootstrapWaiters();
    QVERIFY(QTest::qWaitFor([&] { return m_service->count("GET", "/public/server") == 1; }));

    // Requires the status to be text, while the section has the number 7.
    const JsonConverter<QString> status = [](const Json &data) { return json::requireText(data, "status"); };
    RequestOptions o;
    o.requiresAuth = true;
    const auto answer = valueOf(runToEnd(m_client->request<QString>(QStringLiteral("/member"), status,
                                                                    QStringLiteral("GET"), o),
                                         *m_clock));
    // Not a 500: the section went, and the network answered.
    QCOMPARE(answer.code, 0);
    // The fallback value lets absent data fail the comparison instead of being read through an
    // empty optional.
    QCOMPARE(answer.data.value_or(QString()), QStringLiteral("active"));
    // The member section was present in the answer, so it wasn't fetched alone. The one request
    // counted is the caller's own.
    QCOMPARE(m_service->count("GET", "/member"), 1);
}

QTEST_GUILESS_MAIN(TstBootstrap)
#include "tst_bootstrap.moc"
