// The shop screen's controller on the virtual clock against the local service, with its
// actions replaced by counters and a fake opener: the start and the hooks, the membership,
// bonus and product views as the provider's data drives them, the taps and their
// throttles, the share-bonus detail and the guest prompt; then the purchase confirmation.

#include "applifecycle.h"
#include "fakeshopopener.h"
#include "haptics.h"
#include "localizationscope.h"
#include "pricingrule.h"
#include "purchaseconfirmcontroller.h"
#include "screenroot.h"
#include "sharebonusflag.h"
#include "shopscreencontroller.h"
#include "tst_shop_support.h"
#include "views/dialogresult.h"
#include "zelmessenger.h"

#include <QSignalSpy>
#include <QTest>

// Drives the shop screen and the purchase panel through their public calls and reads back what
// they show or ask for. A typical test makes a ShopWorld, scripts the service's replies, lets the
// provider fetch, builds a shop with makeShop() and then checks states, cards, the recorded
// actions or the fake opener's list. Scripts have to be set before the call that sends the
// request. The lifecycle, the share flag, the pricing rule and the app clock are shared by the
// process, so init() and cleanup() put them back around each row. The metatype lets a scripted
// reply be a column of a data table.
Q_DECLARE_METATYPE(ScriptedReply)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The actions behind the hooks, counted.
class CountingShop : public ShopScreenController
{
public:
    using ShopScreenController::ShopScreenController;
    // Calls in the order they came, so a test can check sequence as well as number. Tests clear it
    // to leave out the entries of an earlier phase.
    QStringList calls;
    // A QCoro task starts running when it is called, so the entry is already in the list when the
    // controller's hook returns. That is why tests compare the list without spinning the event
    // loop.
    QCoro::Task<void> refresh(bool force) override
    {
        calls << (force ? u"refresh(force)"_s : u"refresh"_s);
        co_return;
    }
    QCoro::Task<void> onPullToRefresh() override
    {
        calls << u"pull"_s;
        co_return;
    }
    QCoro::Task<void> reloadBonusesAfterShare() override
    {
        calls << u"reloadAfterShare"_s;
        co_return;
    }
    QCoro::Task<void> claimBonus(QString name) override
    {
        calls << u"claim "_s + name;
        co_return;
    }
    // Writes id and quantity into one string: an entry with id p-a and quantity 3 becomes "confirm
    // p-a x3".
    QCoro::Task<void> onConfirmPurchase(QVariantMap entry, int quantity) override
    {
        calls << u"confirm %1 x%2"_s.arg(entry.value(u"id"_s).toString()).arg(quantity);
        co_return;
    }
};

// The items go in as they are, so the caller joins them with commas. The total stays 0 whatever
// the list holds; the cards are still built from the items.
QByteArray productsJson(const QString &items)
{
    return ("{\"products\":[" + items + "],\"total\":0}").toUtf8();
}

// Price is in cents and period in days: 7999 and 365 stand for A$79.99 and a year. Id and name are
// put in first and unescaped, so they must hold no quotes and no % markers, which the later arg()
// calls would replace.
QString productJson(const QString &id, const QString &name, int price, int period)
{
    return u"{\"id\":\"%1\",\"name\":\"%2\",\"price\":%3,\"period\":%4}"_s.arg(id, name).arg(price).arg(period);
}

} // namespace

class TstShopScreenController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every row of a table, not once per test function,
    // so each row starts from a fresh world.
    void init();
    void cleanup();

    void firstFrameStartsOnceAndTheHooksWaitForIt();
    void returnToTheForeground();
    void routeChanges_data();
    void routeChanges();
    void membershipView_data();
    void membershipView();
    void bonusCards_data();
    void bonusCards();
    void bonusTapsAreThrottledPerCard();
    void shareBonusDetailOpensTheHandedInDialog_data();
    void shareBonusDetailOpensTheHandedInDialog();
    void signedOutBonusGoesToRegistration();
    void productCards();
    void reloadKeepsTheKnownProducts();
    void outageNeverReadsAsNothingToBuy_data();
    void outageNeverReadsAsNothingToBuy();
    void unreadRuleOffersNoPurchase_data();
    void unreadRuleOffersNoPurchase();
    void productTapsOpenOneConfirmation();
    void trialUpgradeOffersTheHighestPriced();
    void guestPrompt_data();
    void guestPrompt();

    void confirmation_data();
    void confirmation();
    void confirmationQuantityStaysInRange();
    void confirmReportsEveryPressAndCloseNone();

private:
    // Opener and shop are children of m_root, so the returned reference is good until cleanup()
    // deletes the root. Call it once per test: a second call would overwrite m_root and the first
    // tree would not be deleted.
    CountingShop &makeShop(ShopWorld &w)
    {
        // The tap throttle is process-wide: every screen starts a day past the last one.
        static int round = 0;
        // The step grows with each call: 24 hours for the first screen, 48 for the second, 72 for
        // the third. Expiry times therefore have to be worked out after this call, not before it.
        w.clock->advance(std::chrono::hours(24 * ++round));
        m_root = makeScreenRoot(m_host);
        m_opener = new FakeShopOpener;
        m_opener->setParent(m_root);
        auto *shop = new CountingShop(m_root);
        shop->setApiProvider(w.provider);
        shop->setOpener(m_opener);
        return *shop;
    }
    // Any list name other than "products" reads the bonus cards. When no key matches the result is
    // an empty map, so the caller's next comparison fails on a missing value.
    QVariantMap cardNamed(const ShopScreenController &shop, const QString &key, const char *listName = "products")
    {
        const QVariantList list = QByteArray(listName) == "products" ? shop.productCards() : shop.bonusCards();
        for (const QVariant &v : list)
            if (v.toMap().value(u"key"_s).toString() == key)
                return v.toMap();
        return {};
    }
    void advance(std::chrono::milliseconds ms, ShopWorld &w) { w.clock->advance(ms); }

    // Null between tests, which lets cleanup() delete it also after the purchase panel's tests,
    // which build no screen.
    QObject *m_root = nullptr;
    BannerHostModel *m_host = nullptr;
    // Owned by m_root. After cleanup() it points at a deleted object until the next makeShop()
    // sets it again.
    FakeShopOpener *m_opener = nullptr;
};

void TstShopScreenController::init()
{
    // A test may leave the app paused, so each row starts from the resumed state.
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    // Uses up a share left over from an earlier row; otherwise the next return to the foreground
    // would reload the bonuses in place of a refresh.
    ShareBonusFlag::instance().consume();
}

void TstShopScreenController::cleanup()
{
    // The screen goes first, while the rule, the HTTP client and the clock it works with are still
    // in place.
    delete m_root;
    m_root = nullptr;
    PricingRule::resetForTests();
    resetSharedHttpClient();
    // Runs the event loop for a moment so that deferred deletions and queued calls end before the
    // clock is taken away.
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstShopScreenController::firstFrameStartsOnceAndTheHooksWaitForIt()
{
    auto &w = ShopWorld::make();
    CountingShop &shop = makeShop(w);
    // Before the first frame the hooks do nothing.
    shop.onResume();
    // Once the first frame has run, this same move from the dashboard to the shop counts as an
    // entry and refreshes. Here it has to leave no trace.
    shop.setLocation(u"/dashboard"_s);
    shop.setLocation(u"/shop"_s);
    QVERIFY(shop.calls.isEmpty());
    QVERIFY(!shop.initialised());

    QSignalSpy changed(&shop, &ShopScreenController::changed);
    // The second call must do nothing: the list below holds a single refresh.
    shop.firstFrame();
    shop.firstFrame();
    QCOMPARE(shop.calls, QStringList{u"refresh"_s});
    QVERIFY(shop.initialised());
    // The rule arrives and the view rebuilds with its display prices.
    QTRY_COMPARE(w.api->count("GET", "/public/rule"), 1);
    // refresh() is only a counter here, so the rule was requested outside it. 6999 is in cents,
    // A$69.99.
    QTRY_COMPARE(PricingRule::displayPriceFor(u"Annual"_s), std::optional<qint64>(6999));
    const int rebuilt = int(changed.count());
    // A lower bound, which leaves room for further rebuilds while the rule loads.
    QVERIFY(rebuilt >= 2);

    // The last location stayed unknown, so the first entry never refreshes twice.
    shop.setLocation(u"/shop?tab=1"_s);
    QCOMPARE(shop.calls.size(), 1);
}

void TstShopScreenController::returnToTheForeground()
{
    auto &w = ShopWorld::make();
    CountingShop &shop = makeShop(w);
    shop.firstFrame();
    // Drops the refresh of the first frame, so the lists below show the returns alone.
    shop.calls.clear();

    AppLifecycle &lifecycle = AppLifecycle::instance();
    // A hidden or minimised window pauses the app; one return calls the hook three
    // times: the observer, the listener's show, the listener's resume.
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::resumed);
    QCOMPARE(shop.calls, (QStringList{"refresh", "refresh", "refresh"}));

    // After a share the first call reloads the bonuses; the others find the flag gone.
    shop.calls.clear();
    ShareBonusFlag::instance().markShared();
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::resumed);
    QCOMPARE(shop.calls, (QStringList{"reloadAfterShare", "refresh", "refresh"}));
    QVERIFY(!ShareBonusFlag::instance().shareJustHappened());

    // The flag works once: the next return has three plain refreshes again.
    shop.calls.clear();
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::resumed);
    QCOMPARE(shop.calls, (QStringList{"refresh", "refresh", "refresh"}));

    // Gone: the registrations ended.
    const int observers = lifecycle.observerCount();
    // Ends the registrations while the object lives on. The object itself goes later with m_root,
    // so disposal and destruction both have to work on the same screen.
    shop.dispose();
    QCOMPARE(lifecycle.observerCount(), observers - 2);
    shop.calls.clear();
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::resumed);
    QVERIFY(shop.calls.isEmpty());
}

void TstShopScreenController::routeChanges_data()
{
    QTest::addColumn<QStringList>("locations");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("dashboard to shop") << QStringList{"/dashboard", "/shop"} << 1;
    // The query is not part of the decision: /shop and /shop?x=1 are both the shop, so moving
    // between them is no entry.
    QTest::newRow("between two shop locations") << QStringList{"/shop", "/shop?x=1"} << 0;
    QTest::newRow("first location is the shop") << QStringList{"/shop"} << 0;
    // The first /shop follows an unknown location and does not count. /profile to /shop is one
    // entry and /order to /shop the second, so two refreshes.
    QTest::newRow("away and back twice") << QStringList{"/shop", "/profile", "/shop", "/order", "/shop"} << 2;
}

void TstShopScreenController::routeChanges()
{
    QFETCH(QStringList, locations);
    QFETCH(int, refreshes);
    auto &w = ShopWorld::make();
    CountingShop &shop = makeShop(w);
    shop.firstFrame();
    // Without this the first frame's refresh would make each expected number one too low.
    shop.calls.clear();
    for (const QString &l : locations)
        shop.setLocation(l);
    QCOMPARE(int(shop.calls.size()), refreshes);
}

void TstShopScreenController::membershipView_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("status");   // empty: an answer without a record; "none": the service says none
    QTest::addColumn<qint64>("expiresIn"); // seconds; below -1e9: no expiry text
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<bool>("upgrade");
    QTest::addColumn<bool>("dateLine");

    const qint64 day = 86400;
    QTest::newRow("signed out") << false << "" << 0LL << "signedOut" << "" << "" << "" << false << false;
    // A clear "no membership" from the service gives the empty state. It is kept apart from the
    // row below, where the answer succeeds but carries no record and counts as a failed read.
    QTest::newRow("the service says none") << true << "none" << 0LL << "empty" << "" << "" << "" << false << false;
    // Not read: never the offer to buy a first membership.
    QTest::newRow("an answer without a record") << true << "" << 0LL << "failed" << "" << "" << "" << false << false;
    // The extra 60 seconds keep the number of whole days stable: with exactly 7 days, the least
    // passing of time would leave 6 full days and change the text.
    QTest::newRow("7 days: error colour") << true << "active" << (7 * day + 60) << "card" << "active"
                                          << "7 days remaining" << "error" << false << true;
    QTest::newRow("10 days: orange") << true << "active" << (10 * day + 60) << "card" << "active"
                                     << "10 days remaining" << "warning" << false << true;
    QTest::newRow("15 days: primary") << true << "active" << (15 * day + 60) << "card" << "active"
                                      << "15 days remaining" << "primary" << false << true;
    // Less than a day left, yet not expired: the card stays active and keeps its expiry line, but
    // has no remaining text and so no tone.
    QTest::newRow("30 s: no remaining text") << true << "active" << 30LL << "card" << "active" << "" << "" << false
                                             << true;
    QTest::newRow("trial: the upgrade") << true << "trial" << (2 * day + 60) << "card" << "trial"
                                        << "2 days remaining" << "error" << true << true;
    // Past its expiry a trial takes the expired form, and the upgrade offer goes with the trial
    // form.
    QTest::newRow("expired trial: renewal, no upgrade") << true << "trial" << -day << "card" << "expired" << "" << ""
                                                        << false << true;
    // -2e9 lies below the -1e9 mark, so the record is sent with an empty expiry. Without an expiry
    // even the status "active" is shown as expired, and there is no date to print.
    QTest::newRow("empty expiry: expired without a date") << true << "active" << qint64(-2e9) << "card" << "expired"
                                                          << "" << "" << false << false;
}

void TstShopScreenController::membershipView()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, status);
    QFETCH(qint64, expiresIn);
    QFETCH(QString, state);
    QFETCH(QString, form);
    QFETCH(QString, remaining);
    QFETCH(QString, tone);
    QFETCH(bool, upgrade);
    QFETCH(bool, dateLine);
    auto &w = ShopWorld::make(signedIn);
    CountingShop &shop = makeShop(w);
    // Three different answers: a 404 for no membership, a record, and a successful reply whose
    // data is null. The first and the last lead to different states, which is what the table's
    // status column separates.
    if (status == "none"_L1) {
        w.api->script("GET", "/member", ShopWorld::answer(404, u"No membership"_s));
    } else if (!status.isEmpty()) {
        // The expiry is worked out here, after makeShop() has moved the clock on by days. Taken
        // earlier, that jump would eat up the remaining time.
        w.scriptMember(ShopWorld::memberJson(status, expiresIn < -1'000'000'000 ? QString() : w.isoIn(expiresIn)));
    } else {
        w.api->script("GET", "/member", ShopWorld::answer(0, u"ok"_s, "null"));
    }
    // Signed out, no membership is read at all; the state has to come from the missing sign-in.
    if (signedIn)
        w.run(w.provider->refreshMembership());
    QCOMPARE(shop.membershipState(), state);
    const QVariantMap card = shop.membershipCard();
    if (state != "card"_L1)
        return;
    QCOMPARE(card.value(u"form"_s).toString(), form);
    // The title follows the record's status and not the form, so an expired trial is still titled
    // "Trial Membership".
    QCOMPARE(card.value(u"title"_s).toString(),
             (status == "trial"_L1 ? u"Trial"_s : u"Active"_s) + u" Membership"_s);
    if (form == "expired"_L1) {
        // Checks both ways: the text is there when a date is expected and empty when it is not.
        QCOMPARE(!card.value(u"expiredText"_s).toString().isEmpty(), dateLine);
        if (dateLine)
            QVERIFY(card.value(u"expiredText"_s).toString().startsWith(u"Expired on "_s));
        // In the expired form the key is absent, not merely false.
        QVERIFY(!card.contains(u"showUpgrade"_s));
        return;
    }
    QCOMPARE(card.value(u"remainingText"_s).toString(), remaining);
    QCOMPARE(card.value(u"remainingTone"_s).toString(), tone);
    QCOMPARE(card.value(u"showUpgrade"_s).toBool(), upgrade);
    QVERIFY(card.value(u"expiresText"_s).toString().startsWith(u"Expires on "_s));
}

void TstShopScreenController::bonusCards_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("bonuses");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QList<bool>>("tappable");

    // The service sends welcome, refer, share. The cards put share first and leave refer out
    // although it is available.
    QTest::newRow("share first, refer never")
        << true
        << QByteArray(R"([{"name":"welcome_bonus","days":3,"available":true,"claimed":false},
                          {"name":"refer_bonus","days":7,"available":true,"claimed":false},
                          {"name":"share_bonus","days":1,"available":true,"claimed":false}])")
        << QStringList{"share_bonus", "welcome_bonus"} << QStringList{"Share", "Claim Now"} << QList<bool>{true, true};
    // The refer bonus is filtered out before the state is chosen, so a list holding nothing else
    // gives the empty state.
    QTest::newRow("only refer: the empty card") << true
                                                << QByteArray(R"([{"name":"refer_bonus","days":7,"available":true}])")
                                                << QStringList() << QStringList() << QList<bool>();
    // Available is looked at before claimed: a_bonus is both and can still be claimed. b_bonus is
    // only claimed, so it is dimmed. c_bonus has neither flag and counts as not available.
    QTest::newRow("claimed but available stays tappable; claimed and gone is dimmed; else locked")
        << true
        << QByteArray(R"([{"name":"a_bonus","days":1,"available":true,"claimed":true},
                          {"name":"b_bonus","days":1,"available":false,"claimed":true},
                          {"name":"c_bonus","days":1}])")
        << QStringList{"a_bonus", "b_bonus", "c_bonus"} << QStringList{"Claim Now", "Claimed", "Not available"}
        << QList<bool>{true, false, false};
    // Without a sign-in, availability does not matter: both bonuses are unavailable and both cards
    // can be tapped.
    QTest::newRow("signed out: every card opens registration")
        << false
        << QByteArray(R"([{"name":"welcome_bonus","days":3,"available":false},
                          {"name":"share_bonus","days":1,"available":false}])")
        << QStringList{"share_bonus", "welcome_bonus"} << QStringList{"Share", "Instant on signup"}
        << QList<bool>{true, true};
}

void TstShopScreenController::bonusCards()
{
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, bonuses);
    QFETCH(QStringList, names);
    QFETCH(QStringList, chips);
    QFETCH(QList<bool>, tappable);
    auto &w = ShopWorld::make(signedIn);
    // Signed-in and signed-out bonuses come from different routes with different methods. The
    // script has to match the one the provider will use and be in place before the load.
    w.api->script(signedIn ? "GET" : "POST", signedIn ? "/bonus" : "/public/bonus", ShopWorld::answer(0, u"ok"_s, bonuses));
    w.run(w.provider->loadBonuses(true));
    // Built after the bonuses were loaded, so the screen has to take what the provider already
    // holds without waiting for a change.
    CountingShop &shop = makeShop(w);
    QCOMPARE(shop.bonusState(), names.isEmpty() ? u"empty"_s : u"cards"_s);
    const QVariantList cards = shop.bonusCards();
    // A mismatch leaves the test here, so in the loop below the index into the tappable column
    // stays within its range.
    QCOMPARE(ShopWorld::valuesOf(cards, "name"), names);
    QCOMPARE(ShopWorld::valuesOf(cards, "chipLabel"), chips);
    for (int i = 0; i < cards.size(); ++i) {
        const QVariantMap card = cards.at(i).toMap();
        QCOMPARE(card.value(u"tappable"_s).toBool(), tappable.at(i));
        // Only a signed-out card carries the label that leads to registration.
        QCOMPARE(!card.value(u"ctaLabel"_s).toString().isEmpty(), !signedIn);
    }
}

void TstShopScreenController::bonusTapsAreThrottledPerCard()
{
    auto &w = ShopWorld::make();
    CountingShop &shop = makeShop(w);
    advance(1h, w);
    shop.onBonusTap(u"welcome_bonus"_s);
    shop.onBonusTap(u"welcome_bonus"_s);
    // Counted from the first tap: at 0 ms one tap passes and the second is dropped, at 300 ms the
    // third is dropped, at 600 ms the fourth passes. The dropped tap at 300 ms does not start the
    // wait again, or the last one would come too early as well.
    advance(300ms, w);
    shop.onBonusTap(u"welcome_bonus"_s);
    QCOMPARE(shop.calls, QStringList{u"claim welcome_bonus"_s});
    advance(300ms, w);
    shop.onBonusTap(u"welcome_bonus"_s);
    QCOMPARE(shop.calls.size(), 2);
}

void TstShopScreenController::shareBonusDetailOpensTheHandedInDialog_data()
{
    QTest::addColumn<QVariant>("detailResult");
    QTest::addColumn<QStringList>("opened");
    // A dismissed dialog completes with an invalid QVariant, not with false. Only true goes on to
    // the second dialog.
    QTest::newRow("share pressed") << QVariant(true) << QStringList{"openShareBonusDetail", "openShareBonusDialog"};
    QTest::newRow("dismissed") << QVariant() << QStringList{"openShareBonusDetail"};
}

void TstShopScreenController::shareBonusDetailOpensTheHandedInDialog()
{
    QFETCH(QVariant, detailResult);
    QFETCH(QStringList, opened);
    auto &w = ShopWorld::make();
    // The share bonus must be known before the tap, as the detail and the dialog after it show its
    // data.
    w.run(w.provider->loadBonuses(true));
    CountingShop &shop = makeShop(w);
    advance(2h, w);
    shop.onBonusTap(u"share_bonus"_s);
    // Only the detail is open at this point; the second dialog waits for its result.
    QCOMPARE(m_opener->methods(), QStringList{u"openShareBonusDetail"_s});
    const QVariantMap detail = m_opener->opened.first().argument.toMap();
    QCOMPARE(detail.value(u"title"_s).toString(), u"Share Bonus"_s);
    QCOMPARE(detail.value(u"durationValue"_s).toString(), u"1d"_s);
    QCOMPARE(detail.value(u"featureLines"_s).toStringList().size(), 6);
    QCOMPARE(detail.value(u"accent"_s).toString(), u"#ff9c27b0"_s);
    // Completing the result wakes the waiting controller. What follows can take a turn of the
    // event loop, so the list is polled.
    m_opener->opened.first().result->complete(detailResult);
    QTRY_COMPARE(m_opener->methods(), opened);
    if (opened.size() == 2) {
        // The second dialog receives the bonus record with name, days and availability, while the
        // detail got display texts such as "1d".
        const QVariantMap bonus = m_opener->opened.last().argument.toMap();
        QCOMPARE(bonus.value(u"name"_s).toString(), u"share_bonus"_s);
        QCOMPARE(bonus.value(u"days"_s).toInt(), 1);
        QCOMPARE(bonus.value(u"available"_s).toBool(), true);
    }
    // Neither pressing share nor dismissing claims the bonus.
    QVERIFY(shop.calls.isEmpty());
}

void TstShopScreenController::signedOutBonusGoesToRegistration()
{
    auto &w = ShopWorld::make(false);
    CountingShop &shop = makeShop(w);
    advance(3h, w);
    shop.onSignedOutBonusTap(u"share_bonus"_s);
    // The repeat on the same bonus is dropped, while the tap on another bonus right after it
    // passes: two pushes from three taps.
    shop.onSignedOutBonusTap(u"share_bonus"_s);
    shop.onSignedOutBonusTap(u"welcome_bonus"_s);
    QCOMPARE(m_opener->methods(), (QStringList{"push", "push"}));
    QCOMPARE(m_opener->opened.first().argument.toString(), u"/register"_s);
    QVERIFY(shop.calls.isEmpty());
}

void TstShopScreenController::productCards()
{
    auto &w = ShopWorld::make();
    // Sent as annual, yearly, monthly. The cards below come out by rising price: 899, 7999, 9999.
    w.api->script("POST", "/public/product",
                  ShopWorld::answer(0, u"ok"_s,
                                    productsJson(productJson("p-a", "Annual", 7999, 365) + "," +
                                                 productJson("p-y", "Yearly", 9999, 365) + "," +
                                                 productJson("p-m", "Monthly", 899, 30))));
    w.run(w.provider->fetchProducts());
    // The rule read, with prices for the annual plan alone.
    w.run(w.provider->loadPricingRule());
    // Set after the rule is read, so that these prices stand in place of the ones it brought. With
    // no entry for Yearly and Monthly, those two show their own prices.
    PricingRule::setDisplayPrices(QVariantMap{
        {u"Annual"_s, QVariantMap{{u"windows_onetime"_s, 6999}, {u"windows_onetime_usd"_s, 4599}}}});
    CountingShop &shop = makeShop(w);
    QCOMPARE(shop.productState(), u"cards"_s);
    QCOMPARE(ShopWorld::valuesOf(shop.productCards(), "key"),
             (QStringList{"shop-product-p-m", "shop-product-p-a", "shop-product-p-y"}));

    const QVariantMap annual = cardNamed(shop, u"shop-product-p-a"_s);
    QCOMPARE(annual.value(u"badge"_s).toString(), u"Most Popular"_s);
    QCOMPARE(annual.value(u"title"_s).toString(), u"Annual Package"_s);
    QCOMPARE(annual.value(u"subtitle"_s).toString(), u"365 days"_s);
    // 7999 off 12000: four lines, US reference, US price, AUD reference, AUD price.
    QCOMPARE(ShopWorld::valuesOf(annual.value(u"priceLines"_s).toList(), "text"),
             (QStringList{"US$68.99", "US$45.99", "A$120.00", "A$69.99"}));
    QCOMPARE(ShopWorld::valuesOf(annual.value(u"priceLines"_s).toList(), "struck"),
             (QStringList{"true", "false", "true", "false"}));
    // The entry is what the purchase dialog is given. It keeps the display price as a number in
    // cents, ready for multiplying, while the price lines hold finished text.
    const QVariantMap entry = annual.value(u"entry"_s).toMap();
    QCOMPARE(entry.value(u"billing"_s).toString(), u"onetime"_s);
    QCOMPARE(entry.value(u"apple_sku"_s).toString(), u"OMBRASKVARDHOLMTESSARINEVRYEA"_s);
    QCOMPARE(entry.value(u"displayPrice"_s).toLongLong(), 6999);

    // The highest-priced "Yearly" carries no badge; without rule prices its own price
    // shows and no US line.
    const QVariantMap yearly = cardNamed(shop, u"shop-product-p-y"_s);
    QCOMPARE(yearly.value(u"badge"_s).toString(), QString());
    QCOMPARE(ShopWorld::valuesOf(yearly.value(u"priceLines"_s).toList(), "text"),
             (QStringList{"A$120.00", "A$99.99"}));
    // Tests for the key itself: a value read as 0 would not tell a missing US price from a price
    // of zero.
    QVERIFY(!yearly.value(u"entry"_s).toMap().contains(u"displayPriceUsd"_s));
    const QVariantMap monthly = cardNamed(shop, u"shop-product-p-m"_s);
    QCOMPARE(ShopWorld::valuesOf(monthly.value(u"priceLines"_s).toList(), "text"),
             (QStringList{"A$10.00", "A$8.99"}));
}

void TstShopScreenController::reloadKeepsTheKnownProducts()
{
    auto &w = ShopWorld::make();
    w.run(w.provider->fetchProducts());
    w.run(w.provider->loadPricingRule());
    CountingShop &shop = makeShop(w);
    QCOMPARE(shop.productState(), u"cards"_s);
    // Sets the loading flag alone, without a request. A list already known has to outlive it.
    w.provider->setLoading(true);
    QCOMPARE(shop.productState(), u"cards"_s);
    w.provider->setLoading(false);

    // The membership card known stays while the membership is read again.
    w.scriptMember(ShopWorld::memberJson(u"active"_s, w.isoIn(20 * 86400)));
    w.run(w.provider->refreshMembership());
    QCOMPARE(shop.membershipState(), u"card"_s);
    // The reply is held back, which keeps the read in flight for as long as the checks below need
    // it.
    w.api->script("GET", "/member", ShopWorld::held(w.demoReply("GET", "/member")));
    // Shared, because the read may end after this function has already left on a failed check.
    auto reading = std::make_shared<Outcome<bool>>();
    collect(completion(w.provider->refreshMembership()), reading);
    QTRY_COMPARE(w.api->heldCount(), 1);
    QVERIFY(w.provider->isMembershipLoading());
    QCOMPARE(shop.membershipState(), u"card"_s);
    // Let go and waited for, so that no request is still open when cleanup() takes the world down.
    w.api->releaseHeld();
    QTRY_VERIFY(reading->done);

    // A provider that has loaded nothing gives "empty", not "failed". It also shows that a new
    // provider replaces the old one's products on a living screen.
    auto &empty = ShopWorld::make();
    shop.setApiProvider(empty.provider);
    QCOMPARE(shop.productState(), u"empty"_s);
}

void TstShopScreenController::outageNeverReadsAsNothingToBuy_data()
{
    QTest::addColumn<bool>("copy"); // an earlier run left the lists in the store
    QTest::addColumn<ScriptedReply>("outage");
    QTest::addColumn<QString>("expected"); // what is told: a refusal in the service's own words
    const QString unreachable = u"Unable to connect to server"_s;
    // Two starting points times three kinds of outage: six rows.
    for (bool copy : {true, false}) {
        const QString with = copy ? u"with a copy"_s : u"no copy"_s;
        QTest::newRow(qPrintable(u"gone, "_s + with)) << copy << ScriptedReply::reset() << unreachable;
        QTest::newRow(qPrintable(u"refusing, "_s + with))
            << copy << ShopWorld::answer(503, u"Maintenance"_s, "null", 503) << u"Maintenance"_s;
        // A request that is never answered ends by its time-out and is told in the same words as a
        // broken connection.
        QTest::newRow(qPrintable(u"held, "_s + with)) << copy << ScriptedReply::hang() << unreachable;
    }
}

// A sign-in, then the shop, with the service stopped: the last known products and
// bonuses, or the failure with its retry, never "No products available".
void TstShopScreenController::outageNeverReadsAsNothingToBuy()
{
    QFETCH(bool, copy);
    QFETCH(ScriptedReply, outage);
    QFETCH(QString, expected);
    auto &w = ShopWorld::make();
    // The rule was read in this run (it is kept for the run): the plans have their prices.
    w.run(w.provider->loadPricingRule());
    if (copy) {
        w.run(w.provider->fetchProducts());
        w.run(w.provider->fetchShopBonuses());
        // What the next run starts from: the store's copies, nothing in memory.
        w.provider->resetUserState();
    }
    // The outage stays in force for repeated requests, retries included, until clearScripts(). The
    // rule's route is left out, because this test is about the lists.
    for (const auto &[method, route] : {std::pair{"POST", "/public/product"}, {"GET", "/bonus"}, {"GET", "/member"}})
        w.api->script(method, route, outage, -1);
    w.run(w.provider->loadAuthenticatedData(), true);
    // Used for the root and the banner host. The screen under test is a plain
    // ShopScreenController, since the counting one would only record refresh() and fetch nothing.
    makeShop(w);
    auto *shop = new ShopScreenController(m_root);
    shop->setApiProvider(w.provider);
    w.run(shop->refresh(false), true);
    // Whatever it started behind the lists has ended too.
    w.run(w.provider->refreshShopData(false), true);
    const QString state = copy ? u"cards"_s : u"failed"_s;
    QCOMPARE(shop->productState(), state);
    QCOMPARE(shop->bonusState(), state);
    if (copy) {
        // From the stored copies: the service's five products, and the bonuses with share first
        // and refer left out, as with a fresh list.
        QCOMPARE(shop->productCards().size(), 5);
        QCOMPARE(ShopWorld::valuesOf(shop->bonusCards(), "name"), (QStringList{"share_bonus", "welcome_bonus"}));
    }
    w.clock->runDue();
    // A refresh nobody asked for leaves no failure banner on the screen; only the pull below tells
    // it.
    QVERIFY(!m_host->active() || m_host->leaving());

    // Asked for, the failure is told within a request's time-out (not after the list
    // fetches' own retries); what was shown stays.
    QStringList told;
    // Measured on the virtual clock, so the 30 seconds are simulated time and not the test's
    // running time.
    const qint64 pulledAt = w.clock->monotonicMillis();
    const QMetaObject::Connection telling = connect(m_host, &BannerHostModel::bannerChanged, this, [&] {
        if (m_host->active() && !m_host->leaving() && !m_host->message().isEmpty()
            && w.clock->monotonicMillis() - pulledAt <= 30'000)
            told << m_host->message();
    });
    w.run(shop->onPullToRefresh(), true);
    // The lambda refers to local variables but is tied to the test object, which outlives this
    // function. Left connected, a later banner would write to variables that are gone.
    disconnect(telling);
    // Only the first message counts. value(0) gives an empty string when nothing was told, so the
    // comparison fails without reading past the end.
    QCOMPARE(told.value(0), expected);
    // The fetches it started go on behind it, to their own end.
    advanceUntil(*w.clock, [&] {
        // All four flags have to be down: the pull ends before the fetches do, and a state read
        // earlier could still change.
        return !w.provider->isFetchingProducts() && !w.provider->isFetchingBonuses() && !w.provider->isLoading()
            && !w.provider->isLoadingBonuses();
    }, 100);
    QCOMPARE(shop->productState(), state);
    QCOMPARE(shop->bonusState(), state);
    m_host->dismissCurrent();

    // The retry, once the service is back: the lists.
    w.api->clearScripts();
    shop->retry();
    // retry() hands back nothing to wait for, so the result is polled, for up to ten seconds of
    // real time.
    QTRY_VERIFY_WITH_TIMEOUT(!w.provider->productsLoadFailed() && !w.provider->bonusesLoadFailed(), 10000);
    QCOMPARE(shop->productState(), u"cards"_s);
    QCOMPARE(shop->bonusState(), u"cards"_s);
}

void TstShopScreenController::unreadRuleOffersNoPurchase_data()
{
    QTest::addColumn<ScriptedReply>("outage");
    QTest::addColumn<QString>("told");
    const QString unreachable = u"Unable to connect to server"_s;
    QTest::newRow("gone") << ScriptedReply::reset() << unreachable;
    QTest::newRow("held") << ScriptedReply::hang() << unreachable;
    // An HTML page carries no message from the service, so the general text is told.
    QTest::newRow("502 page") << ScriptedReply::raw(502, "<html>502 Bad Gateway</html>", "text/html") << unreachable;
    QTest::newRow("refusing") << ShopWorld::answer(503, u"Maintenance"_s, "null", 503) << u"Maintenance"_s;
    // A refusal in the service's own format is told word for word.
    QTest::newRow("429") << ShopWorld::answer(429, u"Too many requests, please wait 15 minutes"_s, "null", 429)
                         << u"Too many requests, please wait 15 minutes"_s;
}

// A rule that could not be read is not "no rule": the plans known show its failure (not
// their own prices), no purchase opens, the renewal's included, and the failure is told
// in the service's words; once the rule is read the plans and the purchase are back.
void TstShopScreenController::unreadRuleOffersNoPurchase()
{
    QFETCH(ScriptedReply, outage);
    QFETCH(QString, told);
    auto &w = ShopWorld::make();
    // The products have to be known already, so that the missing rule alone keeps them from being
    // shown.
    w.run(w.provider->fetchProducts());
    w.api->script("GET", "/public/rule", outage, -1);
    CountingShop &shop = makeShop(w);
    auto loading = std::make_shared<Outcome<bool>>();
    collect(completion(w.provider->loadPricingRule()), loading);
    // A broken connection may end the load before this line looks, so either sign will do: the
    // request has gone out or the load is over.
    QTRY_VERIFY(w.api->count("GET", "/public/rule") > 0 || loading->done);
    // A first read of the rule hides even known products. In reloadKeepsTheKnownProducts() the
    // rule is there already and the cards stay.
    if (!loading->done) {
        QCOMPARE(shop.productState(), u"loading"_s);
        QVERIFY(shop.productCards().isEmpty());
    }
    const qint64 askedAt = w.clock->monotonicMillis();
    // Sees the load through to its end; a held request gets there by timing out, which must happen
    // within 30 simulated seconds.
    w.finish(loading);
    QVERIFY(w.clock->monotonicMillis() - askedAt <= 30'000);
    QCOMPARE(shop.productState(), u"failed"_s);
    QVERIFY(shop.productCards().isEmpty());
    QCOMPARE(shop.productsFailure(), told);

    // Made by hand, since no card offers an entry now. The refusal has to be in
    // openPurchaseDialog() itself, whatever the caller passes.
    const QVariantMap entry{{u"id"_s, u"p-year"_s}, {u"name"_s, u"Annual"_s}};
    shop.openPurchaseDialog(entry);
    QVERIFY(m_opener->opened.isEmpty());
    QCOMPARE(m_host->message(), told);

    w.api->clearScripts();
    // The class name in the call goes past the counting override and runs the real pull. Virtual
    // calls made inside it still reach the overrides.
    w.run(shop.ShopScreenController::onPullToRefresh(), true);
    QCOMPARE(shop.productState(), u"cards"_s);
    QCOMPARE(shop.productCards().size(), 5);
    // The very entry refused before now opens the dialog; only the rule has changed.
    shop.openPurchaseDialog(entry);
    QCOMPARE(m_opener->methods(), QStringList{u"openPurchaseDialog"_s});
}

void TstShopScreenController::productTapsOpenOneConfirmation()
{
    auto &w = ShopWorld::make();
    // Without a rule the dialog would not open. Products are not loaded, because a tap passes its
    // entry on without looking it up.
    w.run(w.provider->loadPricingRule());
    CountingShop &shop = makeShop(w);
    advance(4h, w);
    const QVariantMap a{{u"id"_s, u"p-a"_s}}, b{{u"id"_s, u"p-b"_s}};
    shop.onProductTap(a);
    // Dropped as a repeat on the same product. The tap on b right after it passes, so three taps
    // open two dialogs.
    shop.onProductTap(a);
    shop.onProductTap(b);
    QCOMPARE(m_opener->methods(), (QStringList{"openPurchaseDialog", "openPurchaseDialog"}));
    QCOMPARE(m_opener->opened.at(1).argument.toMap().value(u"id"_s).toString(), u"p-b"_s);
    // Past the throttle: product a may be tapped again.
    advance(600ms, w);
    shop.onProductTap(a);
    QCOMPARE(m_opener->opened.size(), 3);
    shop.confirmPurchase(a, 3);
    // Confirming is not throttled, unlike tapping: both calls arrive, each with quantity 3.
    shop.confirmPurchase(a, 3);
    QCOMPARE(shop.calls, (QStringList{"confirm p-a x3", "confirm p-a x3"}));
}

void TstShopScreenController::trialUpgradeOffersTheHighestPriced()
{
    auto &w = ShopWorld::make();
    w.run(w.provider->loadPricingRule());
    CountingShop &shop = makeShop(w);
    advance(5h, w);
    // With no products loaded the tap ends in a message and no dialog opens.
    shop.upgradeTrial();
    QVERIFY(m_opener->opened.isEmpty());
    QCOMPARE(m_host->message(), u"No upgrade packages are available yet."_s);

    // Two plans cost 1999. The 60-day one is expected, which here also stands before the 30-day
    // one in the list.
    w.api->script("POST", "/public/product",
                  ShopWorld::answer(0, u"ok"_s,
                                    productsJson(productJson("p-60", "Sixty", 1999, 60) + "," +
                                                 productJson("p-1", "Daily", 199, 1) + "," +
                                                 productJson("p-30", "Monthly", 1999, 30))));
    w.run(w.provider->fetchProducts());
    // The upgrade button is throttled as well, so the second attempt needs some distance from the
    // first.
    advance(600ms, w);
    shop.upgradeTrial();
    shop.upgradeTrial();
    QCOMPARE(m_opener->methods(), QStringList{u"openPurchaseDialog"_s});
    QCOMPARE(m_opener->opened.first().argument.toMap().value(u"id"_s).toString(), u"p-60"_s);
    // An empty list gives no pick, and the caller has to test for that.
    QVERIFY(!ShopScreenController::pickHighestPriced({}));
}

void TstShopScreenController::guestPrompt_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("result");
    // Only an explicit true means yes. A cancel gives false and a dismissal an invalid value, and
    // both count as no.
    QTest::newRow("create account") << QVariant(true) << true;
    QTest::newRow("cancel") << QVariant(false) << false;
    QTest::newRow("dismissed") << QVariant() << false;
}

void TstShopScreenController::guestPrompt()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, result);
    auto &w = ShopWorld::make();
    CountingShop &shop = makeShop(w);
    auto outcome = std::make_shared<Outcome<bool>>();
    collect(shop.guestSignUpPrompt(), outcome);
    // The prompt is already open when the call returns; the task then waits for its answer.
    QCOMPARE(m_opener->methods(), QStringList{u"openGuestPrompt"_s});
    const QVariantMap texts = m_opener->opened.first().argument.toMap();
    QCOMPARE(texts.value(u"title"_s).toString(), u"You're using a temporary guest account"_s);
    // The body is one string with a blank line between its two paragraphs, so a translation has to
    // keep that break.
    const QStringList paragraphs = texts.value(u"body"_s).toString().split(u"\n\n"_s);
    QCOMPARE(paragraphs.size(), 2);
    QVERIFY(paragraphs.at(0).startsWith(u"Your data is stored on this device only"_s));
    QVERIFY(paragraphs.at(1).startsWith(u"Before you pay"_s));
    QCOMPARE(texts.value(u"cancelLabel"_s).toString(), u"Cancel"_s);
    QCOMPARE(texts.value(u"confirmLabel"_s).toString(), u"Create Account"_s);
    m_opener->opened.first().result->complete(answer);
    QTRY_VERIFY(outcome->done);
    // The fallback is the opposite of what is expected, so a task that ended without a value fails
    // in each row: with true expected, it would compare false.
    QCOMPARE(outcome->value.value_or(!result), result);
}

void TstShopScreenController::confirmation_data()
{
    QTest::addColumn<QVariantMap>("product");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("discount"); // empty: no row
    QTest::addColumn<QString>("totalDays");

    // The display price wins over the price: 1299 × 3 = 3897 cents and 30 × 3 = 90 days. The lower
    // price of 999 is no sign of a discount, as only an original price makes one.
    QTest::newRow("display price first, three times")
        << QVariantMap{{"name", "Monthly"}, {"displayPrice", 1299}, {"price", 999}, {"period", 30}} << 3 << "A$12.99"
        << "A$38.97" << "" << "90 days";
    // (1000 - 800) / 1000 = 20 %.
    QTest::newRow("20 % off") << QVariantMap{{"price", 800}, {"originalPrice", 1000}, {"period", 30}} << 1 << "A$8.00"
                              << "A$8.00" << "20%" << "30 days";
    // A missing period counts as 30 days: 30 × 12 = 360.
    QTest::newRow("no period, twelve times") << QVariantMap{{"price", 100}} << 12 << "A$1.00" << "A$12.00" << ""
                                             << "360 days";
    // A missing price counts as 0, which makes the discount on an original price the full 100 %.
    QTest::newRow("no price, an original") << QVariantMap{{"originalPrice", 1000}} << 1 << "A$0.00" << "A$0.00"
                                           << "100%" << "30 days";
}

void TstShopScreenController::confirmation()
{
    QFETCH(QVariantMap, product);
    QFETCH(int, quantity);
    QFETCH(QString, unit);
    QFETCH(QString, total);
    QFETCH(QString, discount);
    QFETCH(QString, totalDays);
    PurchaseConfirmController panel;
    panel.setProduct(product);
    // The quantity starts at 1 and setting a product leaves it there.
    QCOMPARE(panel.quantity(), 1);
    panel.setQuantity(quantity);
    QCOMPARE(panel.unitPriceText(), unit);
    QCOMPARE(panel.totalPriceText(), total);
    QCOMPARE(panel.hasDiscount(), !discount.isEmpty());
    if (!discount.isEmpty())
        QCOMPARE(panel.discountText(), discount);
    QCOMPARE(panel.totalDaysText(), totalDays);
    // None of the products in the table has a colour, so the panel reports no accent.
    QVERIFY(!panel.hasAccent());
    // The colour is one number in the order alpha, red, green, blue. With full alpha it is larger
    // than a signed 32-bit integer can hold, hence the 64-bit value.
    panel.setProduct(QVariantMap{{u"color"_s, qint64(0xFF2196F3)}});
    QCOMPARE(panel.accent(), QColor(0x21, 0x96, 0xF3));
}

void TstShopScreenController::confirmationQuantityStaysInRange()
{
    PurchaseConfirmController panel;
    QVERIFY(!panel.canDecrease());
    // At the lower end a decrease is ignored, so the quantity does not reach zero even if a caller
    // skips canDecrease().
    panel.decrease();
    QCOMPARE(panel.quantity(), 1);
    panel.setQuantity(5);
    panel.pick(12);
    QCOMPARE(panel.quantity(), 12);
    QVERIFY(!panel.canIncrease());
    panel.increase();
    QCOMPARE(panel.quantity(), 12);
    panel.setQuantity(40);
    QCOMPARE(panel.quantity(), 12);
    // A value below the range is brought to the nearest end, 1, and not ignored: the quantity was
    // 12 before.
    panel.setQuantity(-3);
    QCOMPARE(panel.quantity(), 1);
}

void TstShopScreenController::confirmReportsEveryPressAndCloseNone()
{
    PurchaseConfirmController panel;
    QSignalSpy confirmed(&panel, &PurchaseConfirmController::confirmed);
    QSignalSpy closing(&panel, &PurchaseConfirmController::closeRequested);
    panel.setQuantity(3);
    panel.confirm();
    // A second press is reported too. The panel does not guard against double presses, so whoever
    // listens has to expect them.
    panel.confirm();
    QCOMPARE(confirmed.count(), 2);
    // The signal carries the quantity set at the time of the press.
    QCOMPARE(confirmed.at(1).at(0).toInt(), 3);
    panel.close();
    QCOMPARE(confirmed.count(), 2);
    // One request after two confirmations and one close: confirming does not ask for the panel to
    // be closed.
    QCOMPARE(closing.count(), 1);
}

// Runs on a QCoreApplication, without a window system, so nothing in these tests may create a
// window; QColor is a plain value and works here. The moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstShopScreenController)
#include "tst_shopscreencontroller.moc"
