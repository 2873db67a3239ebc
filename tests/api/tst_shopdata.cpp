// The shop's data in ApiService and ApiProvider against the local service on virtual
// time: bonuses and products with their cached copies and the background refresh, the
// bonus claim, and the rule document with its pricing tables.

#include "pricingrule.h"
#include "tst_shop_support.h"

#include <QTest>

using namespace std::chrono_literals;

// Lets a ScriptedReply travel in a QVariant, which addColumn and QFETCH need for the rows that
// carry one. The macro specializes a template, so it has to stay at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Each test's world stays alive (see the support header).
ShopWorld &world(bool signedIn = true)
{
    return ShopWorld::make(signedIn);
}

// Order counts: the names come out as the list has them, and the tests compare whole lists, so a
// reordered answer fails like a missing entry.
QStringList namesOf(const QVariantList &list)
{
    return ShopWorld::valuesOf(list, "name");
}

// Builds a product list as the store would hold it. {"Annual", 365} becomes id "cached-Annual",
// name "Annual", price 100, period 365, so a test can choose which plans are cached without
// spelling out whole products.
QVariantList products(std::initializer_list<std::pair<const char *, int>> plans)
{
    QVariantList out;
    for (const auto &[name, period] : plans)
        out << QVariantMap{{"id", QStringLiteral("cached-") + QLatin1String(name)}, {"name", name}, {"price", 100}, {"period", period}};
    return out;
}

// Both lists are in the order the local service answers. The claim test also relies on the
// positions: it reads share_bonus at index 1, and the route test reads welcome_bonus as the first
// entry.
const QStringList kDemoPlans{"Daily", "Monthly", "Quarterly", "Annual", "Two-Year"};
const QStringList kDemoBonuses{"welcome_bonus", "share_bonus", "refer_bonus"};

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per row,
// with init() and cleanup() around every row. Tests script a route's next reply, run a call of the
// service or provider, then compare the state it left and the requests logged. A scripted reply
// serves one request; after it the route answers with the demo data again.
class TstShopData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void bonusesAskTheSessionsRoute_data();
    void bonusesAskTheSessionsRoute();
    void failureMaps_data();
    void failureMaps();
    void productsWithoutTheirListKeepTheList();
    void loadShopData_data();
    void loadShopData();
    void refreshWhileOneRuns_data();
    void refreshWhileOneRuns();
    void refreshAtMostEvery300s_data();
    void refreshAtMostEvery300s();
    void nextAccountsRefreshIsNotHeldBack_data();
    void nextAccountsRefreshIsNotHeldBack();
    void failingFetchClearsTheMarker();
    void bonusListShapes_data();
    void bonusListShapes();
    void claimReloadsBonusesAndMembership_data();
    void claimReloadsBonusesAndMembership();
    void bonusesOfAnEarlierSignInAreDropped();

    void ruleShapes_data();
    void ruleShapes();
    void ruleIsAskedOncePerRun();
    void failedRuleIsAskedAgain_data();
    void failedRuleIsAskedAgain();
};

void TstShopData::init()
{
    // The pricing tables are static and outlive a world, so a rule read by one row would still be
    // there in the next. failedRuleIsAskedAgain() depends on this when it expects no display
    // prices after a failed first read.
    PricingRule::resetForTests();
}

void TstShopData::cleanup()
{
    LogCapture::stop();
    resetSharedHttpClient();
    // Gives the event loop 20 ms of real time, so that work still queued by the world runs before
    // the app clock is taken away on the next line.
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstShopData::bonusesAskTheSessionsRoute_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<bool>("welcomeClaimed");

    // The claimed state of welcome_bonus tells the two answers apart: the public list shows it
    // unclaimed, the account's list claimed. The names are the same in both.
    QTest::newRow("signed out: the public list") << false << QByteArray("POST") << QByteArray("/public/bonus") << false;
    QTest::newRow("signed in: the account's states") << true << QByteArray("GET") << QByteArray("/bonus") << true;
}

void TstShopData::bonusesAskTheSessionsRoute()
{
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, route);
    QFETCH(bool, welcomeClaimed);
    auto &w = world(signedIn);
    const QVariantMap result = w.run(w.service->getBonuses());
    QCOMPARE(w.api->requests().size(), 1);
    // last() gives an empty LoggedRequest when nothing matches. If the single request went to
    // another route, the method compared next is empty and the test fails there.
    const LoggedRequest sent = w.last(method, route);
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.hasHeader("Authorization"), signedIn);
    QCOMPARE(result.value("code").toInt(), 0);
    QCOMPARE(result.value("status").toString(), QStringLiteral("success"));
    QCOMPARE(result.value("message").toString(), QStringLiteral("Bonuses retrieved successfully"));
    const QVariantList bonuses = result.value("data").toList();
    QCOMPARE(namesOf(bonuses), kDemoBonuses);
    QCOMPARE(bonuses.first().toMap().value("claimed").toBool(), welcomeClaimed);
}

// The expected message follows three cases. A server message is passed on as it is; an empty one
// is replaced by the call's own text; when the client raises, the exception's text is appended to
// that text after a colon and the code is 500.
void TstShopData::failureMaps_data()
{
    QTest::addColumn<QString>("call"); // "bonuses", "products", "claim"
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    // Fills the reply column in rows where no scripted answer is ever served: the client raises
    // first, or the signed-out claim sends nothing.
    const ScriptedReply none = ShopWorld::answer(0, "unused");
    QTest::newRow("bonuses: server error without a message")
        << "bonuses" << true << false << ShopWorld::answer(500, "", "null", 500) << qint64(500) << "Failed to get bonuses";
    QTest::newRow("bonuses: the server's message")
        << "bonuses" << true << false << ShopWorld::answer(429, "Too many requests", "null", 429) << qint64(429)
        << "Too many requests";
    QTest::newRow("bonuses: the client raises")
        << "bonuses" << true << true << none << qint64(500) << "Failed to get bonuses: interceptor refused /bonus";
    QTest::newRow("products: a success without a list")
        << "products" << false << false << ShopWorld::answer(0, "ok") << qint64(0) << "ok";
    // Code 0 is kept although the call counts as failed, and the empty message still gets the
    // fallback text.
    QTest::newRow("products: a success without data or message")
        << "products" << false << false << ShopWorld::answer(0, "") << qint64(0) << "Failed to get shop products";
    QTest::newRow("products: the client raises")
        << "products" << false << true << none << qint64(500)
        << "Failed to get shop products: interceptor refused /public/product";
    QTest::newRow("claim: signed out") << "claim" << false << false << none << qint64(401) << "Not authenticated";
    QTest::newRow("claim: refused")
        << "claim" << true << false << ShopWorld::answer(400, "This bonus is not available", "null", 400) << qint64(400)
        << "This bonus is not available";
    QTest::newRow("claim: refused without a message")
        << "claim" << true << false << ShopWorld::answer(400, "", "null", 400) << qint64(400) << "Failed to claim bonus";
}

void TstShopData::failureMaps()
{
    QFETCH(QString, call);
    QFETCH(bool, signedIn);
    QFETCH(bool, raises);
    QFETCH(ScriptedReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    auto &w = world(signedIn);
    // Bonuses and claim share the /bonus path and differ only in the method, GET to list and POST
    // to claim. raiseFor() looks at the path alone, so a raising row would refuse both.
    const QByteArray route = call == "bonuses" ? "/bonus" : call == "products" ? "/public/product" : "/bonus";
    const QByteArray method = call == "bonuses" ? "GET" : "POST";
    if (raises)
        w.raiseFor(QString::fromLatin1(route));
    else
        w.api->script(method, route, reply);
    const QVariantMap result = call == "bonuses"    ? w.run(w.service->getBonuses())
                               : call == "products" ? w.run(w.service->getShopProducts())
                                                    : w.run(w.service->claimBonus(QStringLiteral("welcome_bonus")));
    QCOMPARE(result.value("code").toLongLong(), code);
    QCOMPARE(result.value("message").toString(), message);
    // Code alone does not tell a failure here: the two product rows without a list come back with
    // code 0 and status "error".
    QCOMPARE(result.value("status").toString(), QStringLiteral("error"));
    // The list calls always answer a list.
    if (call != "claim")
        QCOMPARE(result.value("data"), QVariant(QVariantList()));
    else
        QVERIFY(result.value("data").isNull());
    // The 401 is made on the client's side, before anything reaches the service.
    if (call == "claim" && !signedIn)
        QCOMPARE(w.api->requests().size(), 0);
}

// A success without its list is a failure like another code: the list held stays, and
// the failure is known.
void TstShopData::productsWithoutTheirListKeepTheList()
{
    auto &w = world();
    ApiProvider &p = *w.provider;
    // A good fetch first fills both the provider and the store. Without it, a kept list could not
    // be told from one that was never there.
    w.run(p.fetchProducts());
    QCOMPARE(namesOf(p.products()), kDemoPlans);
    QCOMPARE(namesOf(w.store->products().value_or(QVariantList())), kDemoPlans);
    QVERIFY(!p.productsLoadFailed());

    // Two kinds of failure must end alike: code 0 with null data, and a 503. The reply is scripted
    // anew in each pass because the first pass has used its own up.
    for (const ScriptedReply &reply : {ShopWorld::answer(0, "ok"), ShopWorld::answer(503, "Maintenance", "null", 503)}) {
        w.api->script("POST", "/public/product", reply);
        w.run(p.fetchProducts());
        QCOMPARE(namesOf(p.products()), kDemoPlans);
        QCOMPARE(namesOf(w.store->products().value_or(QVariantList())), kDemoPlans);
        QVERIFY(p.productsLoadFailed());
        QVERIFY(!p.isFetchingProducts());
    }
    // An empty list is a list.
    w.api->script("POST", "/public/product", ShopWorld::answer(0, "ok", R"({"products":[],"total":0})"));
    // Here the products key is present and holds no entries. That replaces the five plans and
    // clears the failure flag left by the 503, whereas null data did neither.
    w.run(p.fetchProducts());
    QVERIFY(p.products().isEmpty());
    QVERIFY(!p.productsLoadFailed());
}

// The plans already held decide the refresh. With nothing held the load fetches directly; a held
// list lacking "Two-Year" makes it wait for the refresh; one that has it is shown at once while
// the refresh goes on behind.
void TstShopData::loadShopData_data()
{
    QTest::addColumn<QVariantList>("cachedProducts");
    QTest::addColumn<bool>("fromMemory");  // a first load filled the provider
    QTest::addColumn<int>("fetchedAtOnce"); // product requests before the refresh
    QTest::addColumn<QString>("refresh");   // "none", "awaited" or "background"

    QTest::newRow("nothing kept: from the service, no refresh") << QVariantList() << false << 1 << "none";
    QTest::newRow("from the store without the two-year plan: the refresh is awaited")
        << products({{"Monthly", 30}, {"Annual", 365}}) << false << 0 << "awaited";
    QTest::newRow("from the store with the two-year plan: the refresh runs on")
        << products({{"Monthly", 30}, {"Two-Year", 730}}) << false << 0 << "background";
    QTest::newRow("from memory: the service's list has the two-year plan")
        << QVariantList() << true << 0 << "background";
}

void TstShopData::loadShopData()
{
    QFETCH(QVariantList, cachedProducts);
    QFETCH(bool, fromMemory);
    QFETCH(int, fetchedAtOnce);
    QFETCH(QString, refresh);
    auto &w = world();
    ApiProvider &p = *w.provider;
    if (!cachedProducts.isEmpty()) {
        // Writes to the store directly, as if an earlier run had left these lists. The provider
        // itself is still empty, so the load has to take them from there.
        w.store->setCachedProducts(cachedProducts);
        w.store->setCachedBonuses({QVariantMap{{"name", "share_bonus"}, {"days", 1.0}}});
    }
    if (fromMemory) {
        w.run(p.loadShopData());
        // Within the 300 s of no refresh yet: the next load refreshes behind what it shows.
        QVERIFY(!p.lastShopRefreshAt());
        // Forgets the first load's requests, so the counts below cover only the second load. That
        // is why fetchedAtOnce is 0 in the row from memory.
        w.api->clearLog();
    }
    // The refresh's product answer takes a while (a background one is held until the
    // test has looked), so a load that does not wait for it returns first.
    const ScriptedReply product = w.demoReply("POST", "/public/product");
    // The 800 ms make the awaited case visible: a load that returned early would leave the refresh
    // in flight. In the background case the answer cannot arrive by itself, so the checks after
    // the load cannot race with it.
    w.api->script("POST", "/public/product",
                  refresh == "background" ? ShopWorld::held(product)
                                          : ShopWorld::delayed(product, refresh == "none" ? 0 : 800));
    w.run(p.loadShopData());
    const int productRequests = w.api->count("POST", "/public/product");
    if (refresh == "none") {
        QCOMPARE(productRequests, fetchedAtOnce);
        QVERIFY(!p.shopRefreshInFlight());
        QVERIFY(!p.lastShopRefreshAt());
        QCOMPARE(namesOf(p.products()), kDemoPlans);
        QCOMPARE(namesOf(p.bonuses()), kDemoBonuses);
        return;
    }
    if (refresh == "awaited") {
        QVERIFY(!p.shopRefreshInFlight());
        // The time is set only when a refresh has finished, so finding it here shows that the load
        // waited to the end. The names below are then the service's five plans, no longer the two
        // cached ones.
        QVERIFY(p.lastShopRefreshAt());
        QCOMPARE(namesOf(p.products()), kDemoPlans);
    } else {
        QVERIFY(p.shopRefreshInFlight());
        QVERIFY(!p.lastShopRefreshAt());
        // The load may return before its background request has reached the service. Releasing
        // earlier could find nothing held, and the refresh would then never end.
        QTRY_COMPARE(w.api->heldCount(), 1);
        QCOMPARE(w.api->releaseHeld(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!p.shopRefreshInFlight(), 10000);
        QVERIFY(p.lastShopRefreshAt());
    }
    // For both remaining cases this is 0 + 1 = 1: the load itself fetched nothing and the refresh
    // asked once. The bonuses are likewise asked for once.
    QCOMPARE(w.api->count("POST", "/public/product"), fetchedAtOnce + 1);
    QCOMPARE(w.api->count("GET", "/bonus"), 1);
    QCOMPARE(namesOf(p.products()), kDemoPlans);
    QCOMPARE(namesOf(p.bonuses()), kDemoBonuses);
}

void TstShopData::refreshWhileOneRuns_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("productRequests");

    QTest::newRow("forced: waits, then runs again") << true << 2;
    QTest::newRow("unforced: returns after the wait") << false << 1;
}

// Starts one refresh, holds its product answer, and asks for a second meanwhile. The request
// counts show whether the second call ran a refresh of its own or only waited for the first.
void TstShopData::refreshWhileOneRuns()
{
    QFETCH(bool, force);
    QFETCH(int, productRequests);
    auto &w = world();
    ApiProvider &p = *w.provider;
    // One plan instead of the demo's five, so the length of the final list tells which answer is
    // shown: 1 for the first refresh, 5 for the second.
    ScriptedReply slow = ShopWorld::answer(0, "ok", R"({"products":[{"id":"p-1","name":"Monthly","price":999,"period":30}]})");
    w.api->script("POST", "/public/product", ShopWorld::held(slow));
    auto first = std::make_shared<Outcome<bool>>();
    collect(completion(p.refreshShopData()), first);
    QTRY_COMPARE(w.api->heldCount(), 1);
    QVERIFY(p.shopRefreshInFlight());

    // Asked while the first is out; the first answers only then.
    QCoro::Task<void> second = p.refreshShopData(force);
    // QCoro tasks start when called, so the second refresh has already met the running one.
    // Released before that call, the first could have finished and there would be nothing to wait
    // for.
    QCOMPARE(w.api->releaseHeld(), 1);
    w.run(std::move(second));
    QVERIFY(first->done);
    QCOMPARE(w.api->count("POST", "/public/product"), productRequests);
    QCOMPARE(w.api->count("GET", "/bonus"), productRequests);
    QVERIFY(!p.shopRefreshInFlight());
    // The second run's answer (the demo's five plans) is the one shown.
    QCOMPARE(p.products().size(), force ? 5 : 1);
}

void TstShopData::refreshAtMostEvery300s_data()
{
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("productRequests");

    // The limit is inclusive: after 299 s the second call sends nothing and the count stays 1,
    // after exactly 300 s it asks again and the count is 2. Force skips the interval even with no
    // time passed.
    QTest::newRow("299 s: too soon") << 299 << false << 1;
    QTest::newRow("300 s: due") << 300 << false << 2;
    QTest::newRow("forced at once") << 0 << true << 2;
}

void TstShopData::refreshAtMostEvery300s()
{
    QFETCH(int, secondsLater);
    QFETCH(bool, force);
    QFETCH(int, productRequests);
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.run(p.refreshShopData());
    // An exact comparison works because the time comes from the virtual clock, which does not run
    // on by itself between the refresh and this line.
    QCOMPARE(p.lastShopRefreshAt(), std::optional<DateTime>(nowUtc()));
    w.clock->advance(std::chrono::seconds(secondsLater));
    w.run(p.refreshShopData(force));
    QCOMPARE(w.api->count("POST", "/public/product"), productRequests);
    QCOMPARE(w.api->count("GET", "/bonus"), productRequests);
}

// The last account's refresh, done or still out when it signed out, holds back neither
// the next account's first refresh nor its interval.
void TstShopData::nextAccountsRefreshIsNotHeldBack_data()
{
    QTest::addColumn<bool>("outAtTheEnd");
    QTest::newRow("done before the sign-out") << false;
    QTest::newRow("still out at the sign-out") << true;
}

void TstShopData::nextAccountsRefreshIsNotHeldBack()
{
    QFETCH(bool, outAtTheEnd);
    auto &w = world();
    ApiProvider &p = *w.provider;
    // The reply is taken from the demo data and only held back, so the first account's refresh
    // ends normally once released, but after the switch.
    if (outAtTheEnd)
        w.api->script("POST", "/public/product", ShopWorld::held(w.demoReply("POST", "/public/product")));
    auto first = std::make_shared<Outcome<bool>>();
    collect(completion(p.refreshShopData()), first);
    if (outAtTheEnd)
        QTRY_COMPARE(w.api->heldCount(), 1);
    else
        QTRY_VERIFY(first->done);
    w.switchSession(QStringLiteral("other-token"));
    // The sign-out has to clear the time of the last refresh. In the row where the refresh was
    // done it had been set just before, and the next account would otherwise wait out the rest of
    // the 300 s.
    QVERIFY(!p.lastShopRefreshAt());
    if (outAtTheEnd) {
        QCOMPARE(w.api->releaseHeld(), 1);
        QTRY_VERIFY(first->done);
        // The late end of the old refresh must not set the time either, or the unforced refresh
        // below would be skipped as too soon.
        QVERIFY(!p.lastShopRefreshAt());
    }
    w.run(p.refreshShopData());
    // One request for each account. The clock was not advanced by the test, so the second one was
    // not let through by the interval.
    QCOMPARE(w.api->count("POST", "/public/product"), 2);
    QCOMPARE(p.lastShopRefreshAt(), std::optional<DateTime>(nowUtc()));
}

void TstShopData::failingFetchClearsTheMarker()
{
    auto &w = world();
    ApiProvider &p = *w.provider;
    // Unlike a scripted reply, a raising path stays so until stopRaising(). Both routes raise, so
    // the refresh ends without either list and the marker has to be cleared on the way out of an
    // exception.
    w.raiseFor(QStringLiteral("/public/product"));
    w.raiseFor(QStringLiteral("/bonus"));
    w.run(p.refreshShopData());
    QVERIFY(!p.shopRefreshInFlight());
    QVERIFY(p.products().isEmpty());
    QVERIFY(p.bonuses().isEmpty());
    // The next forced refresh runs rather than waiting on a refresh that never ends.
    w.stopRaising();
    w.run(p.refreshShopData(true));
    QCOMPARE(namesOf(p.products()), kDemoPlans);
    QCOMPARE(namesOf(p.bonuses()), kDemoBonuses);
}

void TstShopData::bonusListShapes_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QStringList>("shopNames"); // after fetchShopBonuses
    QTest::addColumn<QStringList>("loadNames"); // after loadBonuses
    QTest::addColumn<bool>("failed");

    QTest::newRow("a list") << ShopWorld::answer(0, "ok", R"([{"name":"share_bonus","days":1}])")
                            << QStringList{"share_bonus"} << QStringList{"share_bonus"} << false;
    // The first entry is valid on its own, yet it is not taken over: one odd entry rejects the
    // answer, and the demo's three bonuses stay.
    QTest::newRow("an entry that is no bonus fails the whole answer")
        << ShopWorld::answer(0, "ok", R"([{"name":"share_bonus"},"odd"])") << kDemoBonuses << kDemoBonuses << true;
    // Differs from the products, where a success without its list counts as a failure and the old
    // list is kept.
    QTest::newRow("a success without data is an empty list")
        << ShopWorld::answer(0, "ok") << QStringList() << QStringList() << false;
    // An outage never reads as having no bonuses.
    QTest::newRow("a failure keeps the list")
        << ShopWorld::answer(503, "Maintenance", "null", 503) << kDemoBonuses << kDemoBonuses << true;
}

// Sends the same reply through both ways of reading bonuses, fetchShopBonuses() and then
// loadBonuses(). Each has a busy flag of its own, while the list and the failure flag are shared.
void TstShopData::bonusListShapes()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QStringList, shopNames);
    QFETCH(QStringList, loadNames);
    QFETCH(bool, failed);
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.run(p.fetchShopBonuses());
    QCOMPARE(namesOf(p.bonuses()), kDemoBonuses);

    w.api->script("GET", "/bonus", reply);
    w.run(p.fetchShopBonuses());
    QCOMPARE(namesOf(p.bonuses()), shopNames);
    QCOMPARE(p.bonusesLoadFailed(), failed);
    QVERIFY(!p.isFetchingBonuses());

    // The script is used up, so this fetch gets the demo list again and clears the failure. The
    // second half then starts from the same state as the first, with the store's copy noted for
    // the comparison at the end.
    w.run(p.fetchShopBonuses());
    QVERIFY(!p.bonusesLoadFailed());
    const std::optional<QVariantList> stored = w.store->bonuses();
    w.api->script("GET", "/bonus", reply);
    w.run(p.loadBonuses());
    QCOMPARE(namesOf(p.bonuses()), loadNames);
    QCOMPARE(p.bonusesLoadFailed(), failed);
    QVERIFY(!p.isLoadingBonuses());
    // The account's list is not everybody's: the store keeps the shop's copy.
    QCOMPARE(w.store->bonuses(), stored);
}

void TstShopData::claimReloadsBonusesAndMembership_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<bool>("claimed");

    QTest::newRow("accepted") << true << "share_bonus" << true;
    QTest::newRow("refused: already claimed") << true << "welcome_bonus" << false;
    QTest::newRow("signed out: nothing is sent") << false << "share_bonus" << false;
}

// Claims one bonus and checks the result, the request's body and the reloads that follow. The
// signed-out row ends early, since there is nothing to reload.
void TstShopData::claimReloadsBonusesAndMembership()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, bonus);
    QFETCH(bool, claimed);
    auto &w = world(signedIn);
    ApiProvider &p = *w.provider;
    QCOMPARE(w.run(p.claimBonus(bonus)), claimed);
    if (!signedIn) {
        QCOMPARE(w.api->requests().size(), 0);
        return;
    }
    QCOMPARE(w.api->count("POST", "/bonus"), 1);
    QCOMPARE(w.last("POST", "/bonus").body, QByteArray(R"({"name":")") + bonus.toUtf8() + "\"}");
    // Expected after a refusal too: the bonuses and the membership are each read once more whether
    // or not the claim was accepted.
    QCOMPARE(w.api->count("GET", "/bonus"), 1);
    QCOMPARE(w.api->count("GET", "/member"), 1);
    QVERIFY(p.membership());
    // The reloaded list shows the claim.
    const QVariantMap share = p.bonuses().value(1).toMap();
    QCOMPARE(share.value("name").toString(), QStringLiteral("share_bonus"));
    // In the refused row the claim was for welcome_bonus, so share_bonus is still unclaimed and
    // the same column fits both rows.
    QCOMPARE(share.value("claimed").toBool(), claimed);
}

// A missing key empties its table, while a key of the wrong shape leaves the old one. Display
// prices of the wrong shape also stop the subscription ids from being applied, but not the other
// way round. The values from before are 100 and "Before", so a row expecting them expects no
// change.
void TstShopData::ruleShapes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVariant>("annualPrice");      // after the read; none: invalid
    QTest::addColumn<QStringList>("subscriptions"); // the subscription table's plans

    // Each row starts from tables that an earlier rule filled.
    QTest::newRow("a list of rules: the first counts")
        << QByteArray(R"({"rules":[{"display_prices":{"Annual":{"windows_onetime":6999}},"subscription_price_ids":{"Monthly":"m"}},)"
                      R"({"display_prices":{"Annual":{"windows_onetime":1}}}]})")
        << QVariant(qint64(6999)) << QStringList{"Monthly"};
    QTest::newRow("display prices as a list: nothing applies")
        << QByteArray(R"({"rule":{"display_prices":[1,2],"subscription_price_ids":{"Daily":"d"}}})")
        << QVariant(qint64(100)) << QStringList{"Before"};
    QTest::newRow("absent keys empty their tables") << QByteArray(R"({"rule":{"min_withdraw":5000}})") << QVariant()
                                                    << QStringList();
    // The price 5999.9 is cut to 5999, not rounded to 6000.
    QTest::newRow("subscription ids of another shape are skipped")
        << QByteArray(R"({"rule":{"display_prices":{"Annual":{"windows_onetime":5999.9}},"subscription_price_ids":"all"}})")
        << QVariant(qint64(5999)) << QStringList{"Before"};
    QTest::newRow("a nested rule that is no object leaves the tables")
        << QByteArray(R"({"rule":{"rule":7,"display_prices":{}}})") << QVariant(qint64(100)) << QStringList{"Before"};
    // The inner object replaces the outer one as the rule. It has no subscription ids, so that
    // table ends up empty.
    QTest::newRow("a nested rule object counts")
        << QByteArray(R"({"rule":{"rule":{"display_prices":{"Annual":{"windows_onetime":4200}}}}})")
        << QVariant(qint64(4200)) << QStringList();
}

void TstShopData::ruleShapes()
{
    QFETCH(QByteArray, data);
    QFETCH(QVariant, annualPrice);
    QFETCH(QStringList, subscriptions);
    auto &w = world(false);
    // Known contents in both tables let the checks tell kept, replaced and emptied apart. They
    // must be set before the read, which is what changes them.
    PricingRule::setDisplayPrices(QVariantMap{{"Annual", QVariantMap{{"windows_onetime", 100}}}});
    PricingRule::setSubscriptionPriceIds(QVariantMap{{"Before", "b"}});
    w.api->script("GET", "/public/rule", ShopWorld::answer(0, "ok", data));
    const QVariantMap result = w.run(w.service->getPricingRule());
    // Reading the document succeeds in every row, also where none of it could be applied to the
    // tables.
    QCOMPARE(result.value("code").toInt(), 0);
    QCOMPARE(result.value("message").toString(), QStringLiteral("Rule retrieved"));
    QVERIFY(result.value("data").typeId() == QMetaType::QVariantMap);
    QVERIFY(!w.last("GET", "/public/rule").hasHeader("Authorization"));
    const auto price = PricingRule::displayPriceFor(QStringLiteral("Annual"));
    // An absent price becomes an invalid QVariant, which is how the row with absent keys states
    // that Annual has none.
    QCOMPARE(price ? QVariant(*price) : QVariant(), annualPrice);
    QCOMPARE(PricingRule::subscriptionPriceIds().keys(), subscriptions);
    // Whatever applied, the document is kept for its other keys.
    QCOMPARE(w.service->cached().pricingRule, std::optional<QVariantMap>(result));
}

// The shop refresh's bonuses asked for one account and answered once the next one has
// signed in reach neither the list nor the store's copy.
void TstShopData::bonusesOfAnEarlierSignInAreDropped()
{
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.api->script("GET", "/bonus",
                  ShopWorld::held(ShopWorld::answer(
                      0, "ok", R"([{"name":"earlier_account_bonus","days":30,"available":true,"claimed":false}])")));
    auto fetching = p.fetchShopBonuses();
    // The request has to be out under the first account before the sign-out; otherwise it could be
    // sent with the next account's token and the test would show nothing.
    QTRY_COMPARE(w.api->heldCount(), 1);
    w.run(p.logout(true));
    w.service->setCurrentUser(QVariantMap{{"id", 1002}, {"email", "next@example.com"}});
    w.service->setAuthToken(QStringLiteral("other-token"));
    QCOMPARE(w.api->releaseHeld(), 1);
    w.run(std::move(fetching));
    // The checks below look for something that must not happen, so a late write gets 50 ms of real
    // time to show itself first.
    QTest::qWait(50);
    QVERIFY(!namesOf(p.bonuses()).contains(QStringLiteral("earlier_account_bonus")));
    QVERIFY(!namesOf(w.store->bonuses().value_or(QVariantList())).contains(QStringLiteral("earlier_account_bonus")));
}

void TstShopData::ruleIsAskedOncePerRun()
{
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.run(p.loadPricingRule());
    QCOMPARE(PricingRule::displayPriceFor(QStringLiteral("Annual")), std::optional<qint64>(6999));
    QCOMPARE(PricingRule::displayPriceUsdFor(QStringLiteral("Annual")), std::optional<qint64>(4599));
    // Answered from the document the service kept when the provider loaded the rule; the request
    // count below confirms that nothing was sent.
    const QVariantMap first = w.run(w.service->getPricingRule());
    w.run(p.logout());
    const QVariantMap afterLogout = w.run(w.service->getPricingRule());
    QCOMPARE(afterLogout, first);
    // Three asks and a sign-out in between cost one request: neither the kept document nor the
    // price tables belong to an account.
    QCOMPARE(w.api->count("GET", "/public/rule"), 1);
    QCOMPARE(PricingRule::displayPriceFor(QStringLiteral("Annual")), std::optional<qint64>(6999));
}

void TstShopData::failedRuleIsAskedAgain_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("the server's code and message")
        << ShopWorld::answer(503, "Maintenance", "null", 503) << qint64(503) << "Maintenance";
    QTest::newRow("no message") << ShopWorld::answer(500, "", "null", 500) << qint64(500) << "Failed to get rule";
    // The server reports success, but an empty rules list leaves nothing to apply, so the answer
    // is turned into a failure with code 500.
    QTest::newRow("no rule in the answer")
        << ShopWorld::answer(0, "ok", R"({"rules":[]})") << qint64(500) << "Unexpected error: No rule found";
}

void TstShopData::failedRuleIsAskedAgain()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    auto &w = world(false);
    w.api->script("GET", "/public/rule", reply);
    const QVariantMap failed = w.run(w.service->getPricingRule());
    QCOMPARE(failed.value("code").toLongLong(), code);
    QCOMPARE(failed.value("message").toString(), message);
    QVERIFY(failed.value("data").isNull());
    // A failure is not kept, and this is what lets the next call ask again instead of repeating
    // the error for the rest of the run.
    QVERIFY(!w.service->cached().pricingRule);
    QVERIFY(PricingRule::displayPrices().isEmpty());

    // The scripted failure is spent, so the service now answers with its own rule. Two requests in
    // total show that this result did not come from a kept copy.
    const QVariantMap next = w.run(w.service->getPricingRule());
    QCOMPARE(next.value("code").toInt(), 0);
    QCOMPARE(w.api->count("GET", "/public/rule"), 2);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TstShopData)
#include "tst_shopdata.moc"
