// The service configuration of ApiProvider against the local service on virtual time:
// the cache and its 24 h freshness, the over-quota flag, the discovery wait without an
// endpoint, a fetch that does not persist, and the answers that give no configuration.

#include "tst_membership_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Makes the type storable in a QVariant, which QTest::addColumn and QFETCH rely on. It has to
// stand at global scope and ahead of its first use in a table.
Q_DECLARE_METATYPE(ScriptedReply)

class TstVpnConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void cachedConfiguration_data();
    void cachedConfiguration();
    void overQuotaFlag_data();
    void overQuotaFlag();
    void notSignedIn_data();
    void notSignedIn();
    void withoutEndpoint_data();
    void withoutEndpoint();
    void fetchWithoutPersisting();
    void answersWithoutConfiguration_data();
    void answersWithoutConfiguration();
    void storedConfiguration();
};

// The order matters: the shared client goes first, then the event loop runs for 20 ms of real time
// so that queued work can finish while the virtual clock is still installed, and the clock is
// removed last.
void TstVpnConfig::cleanup()
{
    LogCapture::stop();
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstVpnConfig::cachedConfiguration_data()
{
    QTest::addColumn<int>("ageHours");
    QTest::addColumn<bool>("serviceAnswers");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("returned");

    QTest::newRow("23 h old: used without a request") << 23 << true << 0 << "b2xk";
    // The limit is inclusive: at exactly 24 h the copy is still used. A comparison changed from
    // "more than" to "at least" would fail in this row.
    QTest::newRow("exactly 24 h old: still fresh") << 24 << true << 0 << "b2xk";
    QTest::newRow("25 h old: fetched and stored") << 25 << true << 1 << "bmV3";
    // The failed attempt still counts as one request, but the caller gets the stale copy and not
    // an empty result.
    QTest::newRow("25 h old, fetch fails: the old one") << 25 << false << 1 << "b2xk";
}

void TstVpnConfig::cachedConfiguration()
{
    QFETCH(int, ageHours);
    QFETCH(bool, serviceAnswers);
    QFETCH(int, requests);
    QFETCH(QString, returned);
    auto &w = *new MemberWorld;
    w.signIn();
    ApiProvider &p = w.makeProvider();
    // Storing also stamps the save time, so it has to happen before the clock moves. Advancing by
    // 25 h afterwards makes the copy 25 h old.
    w.store->setEncodedConfig(QStringLiteral("b2xk"));
    w.clock->advance(std::chrono::hours(ageHours));
    if (serviceAnswers)
        w.scriptConfig(QStringLiteral("bmV3"));
    else
        w.api->script("POST", "/member", ScriptedReply::envelope(500, "Internal error"), -1);

    QCOMPARE(w.run(p.getVpnConfig()), std::optional<QString>(returned));
    QCOMPARE(w.api->count("POST", "/member"), requests);
    // The store changes in just one of the four rows, the one where a request was made and
    // answered. A failed fetch must leave the old text in place.
    QCOMPARE(w.store->encodedConfig().value_or(QString()), serviceAnswers && requests ? "bmV3" : "b2xk");
    if (serviceAnswers && requests) {
        // The new copy is stamped with the current virtual time, so its 24 hours start again from
        // the fetch.
        QCOMPARE(w.store->encodedConfigSavedAt()->millisSinceEpoch(), w.clock->wallMillis());
        QCOMPARE(p.user()->value("encoded_config").toString(), QStringLiteral("bmV3"));
        const LoggedRequest sent = w.api->requests().last();
        // The request is authorized by the header of the signed-in session and carries nothing in
        // its body.
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(sent.body.isEmpty());
    }
}

// The copy is brand new in both rows, so age can't cause the request. What decides is the owed
// refresh together with the state of the tunnel.
void TstVpnConfig::overQuotaFlag_data()
{
    QTest::addColumn<QString>("tunnel");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("returned");
    QTest::addColumn<bool>("pendingAfter");

    QTest::newRow("tunnel stopped: fetched although fresh") << "STOPPED" << 1 << "bmV3" << false;
    QTest::newRow("tunnel started: the cached one, still owed") << "STARTED" << 0 << "b2xk" << true;
}

void TstVpnConfig::overQuotaFlag()
{
    QFETCH(QString, tunnel);
    QFETCH(int, requests);
    QFETCH(QString, returned);
    QFETCH(bool, pendingAfter);
    auto &w = *new MemberWorld;
    w.signIn();
    ApiProvider &p = w.makeProvider();
    w.store->setEncodedConfig(QStringLiteral("b2xk"));
    // The over-quota rule owes a refresh while the tunnel runs.
    w.tunnel.status = QStringLiteral("STARTED");
    // Raised while the tunnel is running, so that the refresh stays owed and is not carried out at
    // once. After that the status is set to what the row wants.
    w.run(p.applyMemberStatus({{"status", "active"}, {"usage", QVariantMap{{"over_quota", true}}}}));
    QVERIFY(p.overQuotaRefreshPending());
    w.tunnel.status = tunnel;
    w.scriptConfig(QStringLiteral("bmV3"));

    QCOMPARE(w.run(p.getVpnConfig()), std::optional<QString>(returned));
    // In the started row the scripted answer must stay unused: zero requests, the old text
    // returned, and the flag still set for a later call.
    QCOMPARE(w.api->count("POST", "/member"), requests);
    QCOMPARE(p.overQuotaRefreshPending(), pendingAfter);
}

void TstVpnConfig::notSignedIn_data()
{
    QTest::addColumn<int>("ageHours");
    // One age on each side of the 24 h limit, to show that without a sign-in the copy is returned
    // however old it is.
    QTest::addRow("fresh cache") << 1;
    QTest::addRow("stale cache") << 30;
}

void TstVpnConfig::notSignedIn()
{
    QFETCH(int, ageHours);
    auto &w = *new MemberWorld;
    ApiProvider &p = w.makeProvider();
    w.store->setEncodedConfig(QStringLiteral("b2xk"));
    w.clock->advance(std::chrono::hours(ageHours));
    // A good answer is ready, so a request that slipped out would succeed and be noticed in the
    // results and in the request count.
    w.scriptConfig(QStringLiteral("bmV3"));

    QCOMPARE(w.run(p.getVpnConfig()), std::optional<QString>(QStringLiteral("b2xk")));
    // The fallback to the stored copy belongs to getVpnConfig(). The plain fetch reports that it
    // has nothing, even though a copy exists.
    QCOMPARE(w.run(p.fetchVpnConfig()), std::nullopt);
    QCOMPARE(w.api->requests().size(), 0);
}

// The short wait needs all three conditions: a stored copy, a fetch that persists and no force.
// Each of the other rows breaks one of them and has to wait for discovery.
void TstVpnConfig::withoutEndpoint_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("persist");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("waitsForDiscovery");

    QTest::newRow("cached text: at most 4 s") << true << true << false << false;
    QTest::newRow("no cached text: waits for discovery") << false << true << false << true;
    QTest::newRow("forced: waits for discovery") << true << true << true << true;
    QTest::newRow("not persisting: waits for discovery") << true << false << false << true;
}

void TstVpnConfig::withoutEndpoint()
{
    QFETCH(bool, cached);
    QFETCH(bool, persist);
    QFETCH(bool, force);
    QFETCH(bool, waitsForDiscovery);
    auto &w = *new MemberWorld(false);
    w.signIn();
    ApiProvider &p = w.makeProvider();
    QVERIFY(!w.client->hasEndpoint());
    if (cached) {
        // Stale, so the connect's read has to try a fetch too.
        w.store->setEncodedConfig(QStringLiteral("b2xk"));
        w.clock->advance(25h);
    }
    // Started after the setup, so the count of error lines below covers the fetch and not what
    // came before.
    LogCapture::start();

    // Virtual milliseconds, so the 4 s limit is measured exactly and does not depend on how fast
    // the machine is.
    const qint64 startedMs = w.clock->monotonicMillis();
    QCOMPARE(w.run(p.fetchVpnConfig(persist, force), true), std::nullopt);
    const qint64 waitedMs = w.clock->monotonicMillis() - startedMs;
    QCOMPARE(w.api->count("POST", "/member"), 0);
    if (waitsForDiscovery) {
        // The whole start-up sequence ran, found nothing, and the request could not go.
        QVERIFY2(waitedMs > 4000, qPrintable(QString::number(waitedMs)));
        QVERIFY(!w.service->isStartupSequenceRunning());
        QCOMPARE(LogCapture::countContaining("Error fetching config: "), 1);
    } else {
        QVERIFY2(waitedMs <= 4000, qPrintable(QString::number(waitedMs)));
        // The sequence goes on without the caller, which falls back to its copy.
        QVERIFY(w.service->isStartupSequenceRunning());
        // The copy is 25 h old, so this call tries a fetch first, gets nothing without an endpoint
        // and then returns the stale text.
        QCOMPARE(w.run(p.getVpnConfig(), true), std::optional<QString>(QStringLiteral("b2xk")));
    }
}

// With persisting turned off the new text reaches the caller and the user map, and one change is
// signalled. The stored text, its save time and the owed refresh stay as they were.
void TstVpnConfig::fetchWithoutPersisting()
{
    auto &w = *new MemberWorld;
    w.signIn();
    ApiProvider &p = w.makeProvider();
    w.store->setEncodedConfig(QStringLiteral("b2xk"));
    const auto savedAt = w.store->encodedConfigSavedAt();
    w.tunnel.status = QStringLiteral("STARTED");
    w.run(p.applyMemberStatus({{"status", "active"}, {"usage", QVariantMap{{"over_quota", true}}}}));
    QVERIFY(p.overQuotaRefreshPending());
    // Moves the time on so that a wrongly renewed save stamp would differ from savedAt.
    w.clock->advance(1h);
    w.scriptConfig(QStringLiteral("bmV3"));
    // Created after the member status was applied, since signals from that step would spoil the
    // count of one.
    QSignalSpy changed(&p, &ApiProvider::changed);

    QCOMPARE(w.run(p.fetchVpnConfig(false)), std::optional<QString>(QStringLiteral("bmV3")));
    QCOMPARE(w.store->encodedConfig(), std::optional<QString>(QStringLiteral("b2xk")));
    QCOMPARE(w.store->encodedConfigSavedAt(), savedAt);
    QVERIFY(p.overQuotaRefreshPending());
    QCOMPARE(p.user()->value("encoded_config").toString(), QStringLiteral("bmV3"));
    QCOMPARE(changed.count(), 1);

    // A refresh persists and settles what was owed.
    w.scriptConfig(QStringLiteral("bmV3"));
    QCOMPARE(w.run(p.refreshVpnConfig()), std::optional<QString>(QStringLiteral("bmV3")));
    QCOMPARE(w.store->encodedConfig(), std::optional<QString>(QStringLiteral("bmV3")));
    QVERIFY(!p.overQuotaRefreshPending());
}

void TstVpnConfig::answersWithoutConfiguration_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("unauthenticated");

    // A success code is not enough. The first three rows all carry code 0, but lack the text, have
    // it empty or have data of another kind, and each counts as no configuration.
    QTest::newRow("code 0 without config") << ScriptedReply::envelope(0, "ok", "{}") << false;
    QTest::newRow("code 0 with an empty config") << ScriptedReply::envelope(0, "ok", R"({"config":""})") << false;
    QTest::newRow("data that is not an object") << ScriptedReply::envelope(0, "ok", R"("abc")") << false;
    QTest::newRow("session gone") << ScriptedReply::envelope(401, "Unauthorized", "null", 401) << true;
    QTest::newRow("service error") << ScriptedReply::envelope(500, "Internal error") << false;
}

void TstVpnConfig::answersWithoutConfiguration()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, unauthenticated);
    auto &w = *new MemberWorld;
    w.signIn();
    ApiProvider &p = w.makeProvider();
    int prompts = 0;
    w.client->setOnUnauthenticated([&prompts] { ++prompts; });
    // The reply has to serve both calls below, as a failed fetch stores nothing and the second
    // call must ask again.
    w.api->script("POST", "/member", reply, -1);
    QSignalSpy changed(&p, &ApiProvider::changed);

    QCOMPARE(w.run(p.fetchVpnConfig()), std::nullopt);
    QCOMPARE(w.run(p.getVpnConfig()), std::nullopt);
    QVERIFY(!w.store->encodedConfig());
    QVERIFY(!p.user()->contains("encoded_config"));
    // Without a configuration nothing about the user changes, so no listener is woken.
    QCOMPARE(changed.count(), 0);
    // Two calls make two requests, and each one answered with 401 raises the prompt. The other
    // failures leave the sign-in alone.
    QCOMPARE(prompts, unauthenticated ? 2 : 0);
}

void TstVpnConfig::storedConfiguration()
{
    auto &w = *new MemberWorld;
    w.signIn();
    ApiProvider &p = w.makeProvider();
    QSignalSpy changed(&p, &ApiProvider::changed);
    // Setting the text through the provider updates the store and the user map together. Setting
    // it on the store, as the other tests do, is just a way to prepare a cached copy.
    w.run(p.setEncodedConfig(QStringLiteral("dXA=")));
    QCOMPARE(w.store->encodedConfig(), std::optional<QString>(QStringLiteral("dXA=")));
    QCOMPARE(p.user()->value("encoded_config").toString(), QStringLiteral("dXA="));
    // At least one signal is required, with no exact number, so an additional notification would
    // not break this test.
    QVERIFY(changed.count() >= 1);
    // Fresh now: the next connect takes it without a request.
    QCOMPARE(w.run(p.getVpnConfig()), std::optional<QString>(QStringLiteral("dXA=")));
    QCOMPARE(w.api->count("POST", "/member"), 0);
}

QTEST_GUILESS_MAIN(TstVpnConfig)
#include "tst_vpnconfig.moc"
