// The signed-in account data load of ApiService and ApiProvider against the local
// service on virtual time: both reads together, the kept results and their 300 s cache,
// the rate-limit and failure fallbacks, the bonus step once per run, the auth check that
// loads inside its guard, and loads that outlive their session.

#include "apicallrunner.h"
#include "settingslist.h"
#include "tst_shop_support.h"

#include <QTest>

using namespace std::chrono_literals;

// Drives the signed-in data load of the service and its provider against scripted replies, then
// judges it by request counts, kept results and stored preferences. Tests run a load to its end
// with run(), or start it with collect() and look at the shared Outcome later. A held reply keeps
// a read open until releaseHeld(), which leaves room for a second caller or a change of session in
// between. Network events pass in real time, while cache ages and polling follow the virtual
// clock, so a test has to move each on its own. The metatype lets a ScriptedReply stand in a test
// table.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Counts the notice loads the account data load starts.
class NoticeCountingProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    // Takes the place of the provider's notice load and answers without a request, so a test sees
    // that the step was reached and the service's log stays free of notice reads.
    QCoro::Task<bool> loadNotices() override
    {
        ++noticeLoads;
        co_return true;
    }
    // A finished provider load adds one; a load that was signed out, or lost its session on the
    // way, must leave it at 0.
    int noticeLoads = 0;
};

// The account data load of the auth check, slow or raising.
class ScriptedLoadProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    // Stands in for the real load, so checkAuthStatus() meets just the delay and the exception set
    // here. The call is counted and its flag noted before the wait, so both can be read even if
    // the guard gives up on the load.
    QCoro::Task<void> loadAuthenticatedData(bool fast) override
    {
        ++loads;
        lastFast = fast;
        if (takes.count() > 0)
            co_await sleepFor(takes);
        // Thrown after the wait and out of the coroutine, so it reaches whoever awaits the task.
        if (raises)
            throw std::runtime_error("account data exploded");
    }
    // Zero skips the co_await altogether, and the load then finishes without suspending.
    std::chrono::milliseconds takes{0};
    bool raises = false;
    int loads = 0;
    bool lastFast = false;
};

// The provider is a NoticeCountingProvider whether signed in or not; the cast in providerOf()
// depends on that.
ShopWorld &world(bool signedIn = true)
{
    return ShopWorld::make<NoticeCountingProvider>(signedIn);
}

// static_cast checks nothing at run time, so pass only a world built by world(). One made with
// ScriptedLoadProvider would be read as the wrong type.
NoticeCountingProvider &providerOf(ShopWorld &w)
{
    return *static_cast<NoticeCountingProvider *>(w.provider);
}

// A kept result is the whole reply, so the status lies one level down: {"data": {"status":
// "trial"}} gives "trial". Nothing kept and a reply without a status both give an empty string; a
// test that must tell them apart looks at the optional itself.
QString statusOf(const std::optional<QVariantMap> &kept)
{
    return kept ? kept->value("data").toMap().value("status").toString() : QString();
}

// -1 means that nothing is kept, which sets it apart from a kept reply with an empty list, counted
// as 0.
int bonusCountOf(const std::optional<QVariantMap> &kept)
{
    return kept ? int(kept->value("data").toMap().value("bonuses").toList().size()) : -1;
}

// Reads the preference directly and not through the service, so it shows what a later start would
// find and not what the running service remembers.
std::optional<QString> storedBonusStatus(ShopWorld &w)
{
    return w.prefs->getString(Settings::kPrefix + QStringLiteral("user_bonus_status"));
}

} // namespace

class TstAccountData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot of this name after each test function and after each row of a table,
    // also when a check has failed.
    void cleanup();

    // Qt Test runs the slots in the order they are declared. One ending in _data fills the table
    // for the slot of the same name and is no test itself.
    void signedOutDoesNothing();
    void bothReadsLeaveTogether();
    void secondCallerWaitsForTheFirst();
    void cachedFor300s_data();
    void cachedFor300s();
    void fallbacks_data();
    void fallbacks();
    void bonusStatusSurvivesARestart();
    void unreadableExpiryStillReachesTheBonusStep();
    void bonusStepOncePerRun();
    void freshBonusesFor30s_data();
    void freshBonusesFor30s();
    void authCheckLoadsInsideItsGuard_data();
    void authCheckLoadsInsideItsGuard();
    void lateAnswerOfPreviousSessionKeepsNothing_data();
    void lateAnswerOfPreviousSessionKeepsNothing();
    void newSessionRunsItsOwnLoad_data();
    void newSessionRunsItsOwnLoad();
    void signInOverASessionStartsFromNothing();
};

void TstAccountData::cleanup()
{
    LogCapture::stop();
    resetSharedHttpClient();
    // Lets queued events and deferred deletions run before the clock is taken away, so leftovers
    // of the test still meet the clock they started with.
    QTest::qWait(20);
    setAppClock(nullptr);
}

// Provider and service are asked in turn because they turn the caller away differently: the
// provider's load just ends, the service's returns a result with code 401.
void TstAccountData::signedOutDoesNothing()
{
    auto &w = world(false);
    w.run(w.provider->loadAuthenticatedData());
    QCOMPARE(w.api->requests().size(), 0);
    QCOMPARE(providerOf(w).noticeLoads, 0);
    QVERIFY(!w.provider->bonusesLoadedOnce());
    const QVariantMap result = w.run(w.service->loadAuthenticatedData());
    QCOMPARE(result.value("code").toInt(), 401);
    QCOMPARE(result.value("message").toString(), QStringLiteral("Not authenticated"));
    // The early way out must leave the flag down too, since a later caller that finds it set waits
    // for a load instead of starting one.
    QVERIFY(!w.service->isLoadingAuthData);
}

// Holding both answers proves that the reads run side by side. If the second waited for the first
// one's answer, heldCount() would stay at 1 and the first wait below would time out.
void TstAccountData::bothReadsLeaveTogether()
{
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.api->script("GET", "/member", ShopWorld::held(w.demoReply("GET", "/member")));
    w.api->script("GET", "/bonus", ShopWorld::held(w.demoReply("GET", "/bonus")));
    auto load = std::make_shared<Outcome<bool>>();
    // collect() starts the load and comes back; run() would wait for answers that are let go only
    // further down.
    collect(completion(p.loadAuthenticatedData()), load);
    // Both reads reach the service while neither has an answer.
    QTRY_COMPARE(w.api->heldCount(), 2);
    QVERIFY(!load->done);
    QVERIFY(w.service->isLoadingAuthData);
    QCOMPARE(w.api->releaseHeld(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(load->done, 10000);

    const ApiService::CachedResults &kept = w.service->cached();
    QCOMPARE(kept.membership->value("code").toInt(), 0);
    QCOMPARE(statusOf(kept.membership), QStringLiteral("active"));
    QCOMPARE(bonusCountOf(kept.bonusStatus), 3);
    // The stored text must equal the kept map dumped again, so a change to the format on one side
    // alone fails here.
    QCOMPARE(storedBonusStatus(w), std::optional<QString>(QString::fromStdString(json::fromVariant(*kept.bonusStatus).dump())));
    QVERIFY(w.service->authDataLoaded);
    QVERIFY(w.service->isCacheFresh());
    QVERIFY(!w.service->isLoadingAuthData);
    // The provider took the membership and the fresh bonus status without asking again.
    QCOMPARE(p.membership().value_or(QVariantMap()).value("status").toString(), QStringLiteral("active"));
    QCOMPARE(p.bonuses().size(), 3);
    QVERIFY(p.bonusesLoadedOnce());
    QVERIFY(!p.isLoadingBonuses());
    // One read in all. Had the provider's bonus step asked for itself, this would be 2.
    QCOMPARE(w.api->count("GET", "/bonus"), 1);
    QCOMPARE(providerOf(w).noticeLoads, 1);
}

// With /member held, the second call finds a load running. It has to wait for that one and send no
// reads of its own, then report "Already loading" with code 0.
void TstAccountData::secondCallerWaitsForTheFirst()
{
    auto &w = world();
    w.api->script("GET", "/member",
                  ShopWorld::held(ShopWorld::answer(0, "ok", MemberWorld::memberJson("active", w.isoIn(86400)))));
    auto first = std::make_shared<Outcome<QVariantMap>>();
    collect(w.service->loadAuthenticatedData(), first);
    QTRY_COMPARE(w.api->heldCount(), 1);
    // The waiting caller polls on the virtual clock.
    auto second = std::make_shared<Outcome<QVariantMap>>();
    collect(w.service->loadAuthenticatedData(), second);
    QCOMPARE(w.api->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 10000);
    // The first load ends on network events, but the second sleeps on the virtual clock, which has
    // not moved yet.
    QVERIFY(!second->done);
    // Allows the waiting caller at most 500 ms of virtual time, in steps of 50 ms, and stops once
    // it is done.
    for (int polls = 0; polls < 10 && !second->done; ++polls)
        w.clock->advance(50ms);
    QVERIFY(second->done);
    QCOMPARE(first->value->value("message").toString(), QStringLiteral("Authenticated data loaded"));
    QCOMPARE(second->value->value("message").toString(), QStringLiteral("Already loading"));
    QCOMPARE(second->value->value("code").toInt(), 0);
    QCOMPARE(w.api->count("GET", "/member"), 1);
    QCOMPARE(w.api->count("GET", "/bonus"), 1);
}

void TstAccountData::cachedFor300s_data()
{
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("memberReads");

    // The two rows sit on either side of the limit: results aged 299 s still answer, results aged
    // exactly 300 s do not.
    QTest::newRow("299 s: from the cache") << 299 << "Using cached auth data" << 1;
    QTest::newRow("300 s: asked again") << 300 << "Authenticated data loaded" << 2;
}

void TstAccountData::cachedFor300s()
{
    QFETCH(int, secondsLater);
    QFETCH(QString, message);
    QFETCH(int, memberReads);
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.run(p.loadAuthenticatedData());
    w.clock->advance(std::chrono::seconds(secondsLater));
    // The provider lost its membership meanwhile; the kept result brings it back.
    p.resetUserState();
    QVERIFY(!p.membership());
    const QVariantMap result = w.run(w.service->loadAuthenticatedData());
    QCOMPARE(result.value("message").toString(), message);
    // In both rows the results are fresh by now, so this load adds no read of /member. In the 300
    // s row the first load made one and the direct call the second, which gives 2.
    w.run(p.loadAuthenticatedData());
    QCOMPARE(w.api->count("GET", "/member"), memberReads);
    QCOMPARE(p.membership().value_or(QVariantMap()).value("status").toString(), QStringLiteral("active"));
}

void TstAccountData::fallbacks_data()
{
    QTest::addColumn<bool>("kept"); // a complete load 300 s earlier
    QTest::addColumn<ScriptedReply>("memberReply");
    QTest::addColumn<ScriptedReply>("bonusReply");
    QTest::addColumn<bool>("memberRaises");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("withKeptData");
    QTest::addColumn<QString>("keptStatus"); // the kept membership's status afterwards
    QTest::addColumn<int>("keptBonuses");    // the kept bonus status's count; -1: none
    QTest::addColumn<bool>("cacheFresh");

    const QByteArray trial = MemberWorld::memberJson("trial", "2026-01-05T00:00:00Z");
    const ScriptedReply member = ShopWorld::answer(0, "ok", trial);
    const ScriptedReply oneBonus = ShopWorld::answer(0, "ok", R"([{"name":"share_bonus","days":1}])");
    const ScriptedReply limited = ShopWorld::answer(429, "Too many requests", "null", 429);
    const ScriptedReply failed = ShopWorld::answer(500, "Internal error", "null", 500);

    QTest::newRow("both fine") << true << member << oneBonus << false << qint64(0) << "Authenticated data loaded" << false
                               << "trial" << 1 << true;
    // With nothing to fall back to, a rate-limited membership does not stop the load: the one
    // bonus is kept and the code is 0. The cache does not count as fresh, so the next load asks
    // again.
    QTest::newRow("member rate limited with nothing kept: goes on")
        << false << limited << oneBonus << false << qint64(0) << "Authenticated data loaded" << false << "" << 1 << false;
    // With results kept, the rate limit ends the load for both halves. The new answer with one
    // bonus is dropped and the three from before stay.
    QTest::newRow("member rate limited with results kept")
        << true << limited << oneBonus << false << qint64(429) << "Rate limit exceeded. Using cached data." << true
        << "active" << 3 << false;
    // Neither code is 429 here; the words in the message make it a rate limit. The good "trial"
    // membership beside it is not taken either, so "active" stays.
    QTest::newRow("bonus message says rate limit")
        << true << member << ShopWorld::answer(503, "Rate limit reached", "null", 503) << false << qint64(429)
        << "Rate limit exceeded. Using cached data." << true << "active" << 3 << false;
    // A failure that is no rate limit costs its own half only: the membership stays "active" while
    // the bonuses go from 3 to 1. The result reports code 0 all the same, but the cache is not
    // fresh.
    QTest::newRow("member failure keeps the last good membership")
        << true << failed << oneBonus << false << qint64(0) << "Authenticated data loaded" << false << "active" << 1 << false;
    // An exception loses both halves, so even the good bonus reply leaves nothing kept, hence -1.
    QTest::newRow("client raises with nothing kept")
        << false << member << oneBonus << true << qint64(500)
        << "Failed to load authenticated data: interceptor refused /member" << false << "" << -1 << false;
    QTest::newRow("client raises with results kept")
        << true << member << oneBonus << true << qint64(500)
        << "Failed to load authenticated data: interceptor refused /member. Using cached data." << true << "active" << 3
        << false;
}

void TstAccountData::fallbacks()
{
    QFETCH(bool, kept);
    QFETCH(ScriptedReply, memberReply);
    QFETCH(ScriptedReply, bonusReply);
    QFETCH(bool, memberRaises);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(bool, withKeptData);
    QFETCH(QString, keptStatus);
    QFETCH(int, keptBonuses);
    QFETCH(bool, cacheFresh);
    auto &w = world();
    // This load runs before any script is set and gets the service's usual replies: "active" and
    // three bonuses. The 300 s then age them just enough for the next call to ask again.
    if (kept) {
        w.run(w.service->loadAuthenticatedData());
        w.clock->advance(300s);
    }
    // Armed only after the first load, which would otherwise fail as well and leave nothing to
    // fall back to.
    if (memberRaises)
        w.raiseFor(QStringLiteral("/member"));
    w.api->script("GET", "/member", memberReply);
    w.api->script("GET", "/bonus", bonusReply);
    const QVariantMap result = w.run(w.service->loadAuthenticatedData());
    QCOMPARE(result.value("code").toLongLong(), code);
    QCOMPARE(result.value("message").toString(), message);
    const ApiService::CachedResults &cached = w.service->cached();
    if (withKeptData) {
        const QVariantMap data = result.value("data").toMap();
        // Each half is handed back as it is kept, a whole reply; value_or makes a missing half an
        // empty map on both sides.
        QCOMPARE(data.value("membership").toMap(), cached.membership.value_or(QVariantMap()));
        QCOMPARE(data.value("bonusStatus").toMap(), cached.bonusStatus.value_or(QVariantMap()));
    } else {
        QVERIFY(result.value("data").isNull());
    }
    QCOMPARE(statusOf(cached.membership), keptStatus);
    QCOMPARE(bonusCountOf(cached.bonusStatus), keptBonuses);
    QCOMPARE(w.service->isCacheFresh(), cacheFresh);
    QVERIFY(!w.service->isLoadingAuthData);
}

void TstAccountData::bonusStatusSurvivesARestart()
{
    auto &w = world();
    w.run(w.provider->loadAuthenticatedData());
    const std::optional<QVariantMap> kept = w.service->cached().bonusStatus;
    QVERIFY(kept);

    // A second service over the same preferences plays the next start. It shares no memory with
    // the first, so what it holds after initialize() was read from the store.
    ApiService restarted(*w.client);
    w.run(restarted.initialize(*w.prefs, w.tokens));
    QCOMPARE(restarted.cached().bonusStatus, kept);

    // A logout takes it away for good.
    w.run(w.provider->logout());
    QVERIFY(!w.service->cached().bonusStatus);
    QVERIFY(!storedBonusStatus(w));
    // A third service shows that the logout reached the store and not just the memory of the
    // running service.
    ApiService afterLogout(*w.client);
    w.run(afterLogout.initialize(*w.prefs, w.tokens));
    QVERIFY(!afterLogout.cached().bonusStatus);
}

// An expiry date that cannot be read costs the membership alone: the provider logs it and still
// goes on to the bonuses and notices.
void TstAccountData::unreadableExpiryStillReachesTheBonusStep()
{
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.api->script("GET", "/member", ShopWorld::answer(0, "ok", MemberWorld::memberJson("active", "next week")));
    // The bonus answer fails, so the bonus step asks for the list itself.
    w.api->script("GET", "/bonus", ShopWorld::answer(500, "Internal error", "null", 500));
    LogCapture::start();
    w.run(p.loadAuthenticatedData());
    QVERIFY(!p.membership());
    QCOMPARE(LogCapture::countContaining(QStringLiteral("Could not apply the member status")), 1);
    // The first read is the service's and gets the scripted 500. The second is the bonus step's
    // own; the script is used up by then, so the usual three bonuses come back.
    QCOMPARE(w.api->count("GET", "/bonus"), 2);
    QCOMPARE(p.bonuses().size(), 3);
    QVERIFY(p.bonusesLoadedOnce());
    QCOMPARE(providerOf(w).noticeLoads, 1);
}

void TstAccountData::bonusStepOncePerRun()
{
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.run(p.loadAuthenticatedData());
    QCOMPARE(p.bonuses().size(), 3);
    w.run(p.logout());
    QVERIFY(p.bonuses().isEmpty());
    // The mark belongs to the provider's run and not to the account, so it outlives the logout
    // that empties the list.
    QVERIFY(p.bonusesLoadedOnce());

    w.signIn();
    // Cleared after the sign-in, so the counts below cover the second session's load alone.
    w.api->clearLog();
    w.run(p.loadAuthenticatedData());
    // The service's load asks again (its cache went with the logout); the provider's
    // bonus step does not run, so its list stays empty until the shop loads it.
    QCOMPARE(w.api->count("GET", "/member"), 1);
    QCOMPARE(w.api->count("GET", "/bonus"), 1);
    QVERIFY(p.bonuses().isEmpty());
    QCOMPARE(p.membership().value_or(QVariantMap()).value("status").toString(), QStringLiteral("active"));
}

void TstAccountData::freshBonusesFor30s_data()
{
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<int>("bonusReads");

    // The kept list serves up to and including 30 s. Both ages lie far inside the 300 s of the
    // whole cache, which is why /member is read once in either row.
    QTest::newRow("30 s: the kept list") << 30 << 1;
    QTest::newRow("31 s: the list is asked for") << 31 << 2;
}

void TstAccountData::freshBonusesFor30s()
{
    QFETCH(int, secondsLater);
    QFETCH(int, bonusReads);
    auto &w = world();
    // The service loads by itself first, so that its bonus answer can age before the provider's
    // bonus step looks at it.
    w.run(w.service->loadAuthenticatedData());
    w.clock->advance(std::chrono::seconds(secondsLater));
    w.run(w.provider->loadAuthenticatedData());
    QCOMPARE(w.api->count("GET", "/member"), 1);
    QCOMPARE(w.api->count("GET", "/bonus"), bonusReads);
    QCOMPARE(w.provider->bonuses().size(), 3);
}

void TstAccountData::authCheckLoadsInsideItsGuard_data()
{
    QTest::addColumn<int>("takesSeconds");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<QString>("error"); // null: none

    QTest::newRow("a quick load") << 0 << false << true << QString();
    QTest::newRow("a load past 30 s ends as the guard's time-out")
        << 31 << false << false << ApiCallRunner::kTimeoutText;
    QTest::newRow("a raising load is caught by the guard") << 0 << true << false << "account data exploded";
}

void TstAccountData::authCheckLoadsInsideItsGuard()
{
    QFETCH(int, takesSeconds);
    QFETCH(bool, raises);
    QFETCH(bool, authenticated);
    QFETCH(QString, error);
    ShopWorld *w = &ShopWorld::make<ScriptedLoadProvider>();
    auto &p = *static_cast<ScriptedLoadProvider *>(w->provider);
    p.takes = std::chrono::seconds(takesSeconds);
    p.raises = raises;
    // The second argument lets the virtual clock move on while run() waits; without it the sleep
    // of 31 s would not end.
    QCOMPARE(w->run(p.checkAuthStatus(true), true), authenticated);
    QCOMPARE(p.loads, 1);
    QVERIFY(p.lastFast);
    // The test is isNull() and not isEmpty(): a null string in the table means that no error may
    // be set at all.
    QCOMPARE(p.errorMessage(), error.isNull() ? std::nullopt : std::optional<QString>(error));
}

void TstAccountData::lateAnswerOfPreviousSessionKeepsNothing_data()
{
    QTest::addColumn<QByteArray>("slowRoute");
    QTest::addColumn<QString>("nextToken"); // empty: signed out only

    for (const QByteArray &route : {QByteArray("/member"), QByteArray("/bonus")}) {
        QTest::addRow("%s late, signed out", route.constData()) << route << "";
        // The hardest of the three: the token equals the old one, so comparing tokens cannot tell
        // that the session has changed.
        QTest::addRow("%s late, the same token back", route.constData()) << route << "tok";
        QTest::addRow("%s late, another account", route.constData()) << route << "tok-next";
    }
}

void TstAccountData::lateAnswerOfPreviousSessionKeepsNothing()
{
    QFETCH(QByteArray, slowRoute);
    QFETCH(QString, nextToken);
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.api->script("GET", slowRoute, ShopWorld::held(w.demoReply("GET", slowRoute)));
    auto first = std::make_shared<Outcome<bool>>();
    collect(completion(p.loadAuthenticatedData()), first);
    // Goes on once both reads have arrived and just the slow one is held, so the session changes
    // while that read is open.
    QTRY_VERIFY(w.api->count("GET", "/member") == 1 && w.api->count("GET", "/bonus") == 1 && w.api->heldCount() == 1);

    w.switchSession(nextToken);
    QVERIFY(!first->done);
    QCOMPARE(w.api->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 15000);
    QVERIFY(!first->error);
    // Gives any step that might still follow the load time to show itself before the checks that
    // nothing was kept.
    QTest::qWait(50);

    const ApiService::CachedResults &kept = w.service->cached();
    QVERIFY(!kept.membership);
    QVERIFY(!kept.bonusStatus);
    QVERIFY(!w.service->freshCachedBonuses());
    QVERIFY(!w.service->authDataLoaded);
    QVERIFY(!w.service->isCacheFresh());
    QVERIFY(!w.service->isLoadingAuthData);
    QVERIFY(!storedBonusStatus(w));
    QVERIFY(!p.membership());
    QVERIFY(p.bonuses().isEmpty());
    // The bonus step must stay unused, or the next session's load would skip it for the rest of
    // the run.
    QVERIFY(!p.bonusesLoadedOnce());
    QCOMPARE(providerOf(w).noticeLoads, 0);
}

void TstAccountData::newSessionRunsItsOwnLoad_data()
{
    QTest::addColumn<bool>("waitingBefore"); // the second caller began waiting under the old session

    QTest::newRow("asked after the change") << false;
    QTest::newRow("waiting when the session changed") << true;
}

void TstAccountData::newSessionRunsItsOwnLoad()
{
    QFETCH(bool, waitingBefore);
    auto &w = world();
    // The old session's read is slow; the next one answers a trial at once.
    w.api->script("GET", "/member",
                  ShopWorld::held(ShopWorld::answer(0, "ok", MemberWorld::memberJson("active", w.isoIn(86400)))));
    // Queued behind the held reply: the first read of /member gets "active", the next one "trial".
    // The kept status therefore tells whose read it came from.
    w.scriptMember(MemberWorld::memberJson("trial", w.isoIn(3600)));
    auto old = std::make_shared<Outcome<QVariantMap>>();
    collect(w.service->loadAuthenticatedData(), old);
    QTRY_COMPARE(w.api->heldCount(), 1);

    auto next = std::make_shared<Outcome<QVariantMap>>();
    // One row calls while the old load runs and is caught waiting by the change; the other calls
    // after it, with the old read still open. Neither may settle for the old session's load.
    if (waitingBefore)
        collect(w.service->loadAuthenticatedData(), next);
    w.switchSession(QStringLiteral("tok-next"));
    if (!waitingBefore)
        collect(w.service->loadAuthenticatedData(), next);
    // A waiting caller notices the change at its next poll. Virtual time moves no
    // further, so no time-out ends the old read early.
    if (waitingBefore)
        w.clock->advance(50ms);
    QTRY_VERIFY_WITH_TIMEOUT(next->done, 10000);
    // The new load is finished while the old one still hangs, so it did not wait for it.
    QVERIFY(!old->done);
    QCOMPARE(next->value->value("message").toString(), QStringLiteral("Authenticated data loaded"));
    QCOMPARE(w.api->count("GET", "/member"), 2);
    QCOMPARE(statusOf(w.service->cached().membership), QStringLiteral("trial"));

    // Let go last on purpose: if the old answer were kept, "active" would now overwrite "trial".
    QCOMPARE(w.api->releaseHeld(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(old->done, 15000);
    QCOMPARE(old->value->value("code").toInt(), 401);
    // The new session's results stay as they were.
    QCOMPARE(statusOf(w.service->cached().membership), QStringLiteral("trial"));
    QVERIFY(w.service->isCacheFresh());
    QVERIFY(!w.service->isLoadingAuthData);
}

// A sign-in over a session in force (a guest signing in, say) comes without a sign-out:
// the reads kept for the account before must not answer for the next one.
void TstAccountData::signInOverASessionStartsFromNothing()
{
    auto &w = world();
    w.run(w.provider->loadAuthenticatedData());
    QCOMPARE(statusOf(w.service->cached().membership), QStringLiteral("active"));
    QVERIFY(w.service->authDataLoaded);

    // Fills the list, the limit and the stored copy, and checks all three, so that finding them
    // empty later means something.
    w.run(w.service->getDevices());
    QVERIFY(!w.service->devices().isEmpty());
    QVERIFY(w.service->deviceLimit());
    QVERIFY(w.service->sessionStore()->getString(QStringLiteral("user_devices")));

    w.scriptMember(MemberWorld::memberJson("trial", w.isoIn(3600)));
    // No logout is called; another user and another token are all the service gets to see. The
    // checks that follow come before any new load, so the emptiness is due to these two calls.
    w.service->setCurrentUser(QVariantMap{{"id", 2}, {"email", "next@example.com"}});
    w.service->setAuthToken(QStringLiteral("tok-next"));
    QVERIFY(!w.service->cached().membership);
    QVERIFY(!w.service->isCacheFresh());
    // Nor the device list, its limit or the stored copy a failed listing falls back to.
    QVERIFY(w.service->devices().isEmpty());
    QVERIFY(!w.service->deviceLimit());
    QVERIFY(!w.service->sessionStore()->getString(QStringLiteral("user_devices")));

    const QVariantMap result = w.run(w.service->loadAuthenticatedData());
    QCOMPARE(result.value("message").toString(), QStringLiteral("Authenticated data loaded"));
    // One read for each account. The clock has not moved, so a cache that survived the change
    // would have answered and left this at 1.
    QCOMPARE(w.api->count("GET", "/member"), 2);
    QCOMPARE(statusOf(w.service->cached().membership), QStringLiteral("trial"));
}

// Supplies main() without a GUI. The .moc file is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstAccountData)
#include "tst_accountdata.moc"
