// The shop screen's loading and purchase on the virtual clock against the local service:
// the refresh with its reasons, throttles and account changes, the pull, the reload
// after a share, the bonus claim and the renewal; then the purchase from the confirmation
// to the payment dialog's result, with fakes for the view (the opener) and the payment
// dialog. One journal records what the fakes, the banners and the haptics saw, in order.

#include "applifecycle.h"
#include "fakeshopopener.h"
#include "haptics.h"
#include "localizationscope.h"
#include "paymentdialogopener.h"
#include "pricingrule.h"
#include "screenroot.h"
#include "sharebonusflag.h"
#include "shopscreencontroller.h"
#include "tst_shop_support.h"
#include "views/dialogresult.h"
#include "zelmessenger.h"

#include <QTest>

// Tests a shop screen controller and its purchase flow by driving it and then comparing what came
// out with an expected record. A test builds a world with a scripted service, a virtual clock and
// a provider, then hangs a controller and its fakes under one root object. The controller's work
// lands in a shared journal, the service's request log and a count of membership refreshes, and
// these are what the checks read. Set-up and tear-down reset the process-wide state between rows,
// so the world has to be made first, the shop second, and the root destroyed before the clock is
// taken away. ScriptedReply is declared a metatype because a data table uses it as a column.
Q_DECLARE_METATYPE(ScriptedReply)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The payment dialog: what it was opened with, and its result for the test to complete.
struct FakePayment
{
    struct Call
    {
        QObject *context = nullptr;
        QVariantMap entry;
        // The default of -1 is a value no row expects, so it can't be mistaken for the price 0
        // that a product without a price gives.
        qint64 price = -1;
        std::optional<qint64> balance = -1; // none: the dialog reads it
    };
    QList<Call> calls;
    // The result of the latest call, as a later one replaces it. It belongs to the owner given to
    // opener(), so the pointer turns null by itself when the screen root is deleted.
    QPointer<DialogResult> result;
    // Must be set before the purchase reaches the dialog, since it is read at the moment of
    // opening.
    bool raise = false;

    // The returned function keeps this object and the journal by reference, so both must outlive
    // the shop. The fixture holds them as members, and resetting m_payment by assignment leaves
    // its address unchanged.
    ShopScreenController::PaymentOpener opener(QStringList &journal, QObject *owner)
    {
        return [this, &journal, owner](QObject *context, const QVariantMap &entry, qint64 price,
                                       std::optional<qint64> balance) {
            // Journaled before the throw, so a dialog that fails to build still leaves "payment"
            // ahead of the failure banner.
            journal << u"payment"_s;
            if (raise)
                throw std::runtime_error("the dialog could not be built");
            calls.append({context, entry, price, balance});
            result = new DialogResult(owner);
            return result.data();
        };
    }
};

// The provider with its membership refreshes counted (the service may answer one from
// its kept result without a request) and a claim that answers as the test says.
class TestProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    enum Claim { yes, no, raises };
    // Read after the wait in claimBonus(), not at the call.
    Claim claim = yes;
    int membershipRefreshes = 0;
    // Sends no request. The 10 ms wait gives a test a point between call and answer at which it
    // can dispose the shop; advancing the clock by the same 10 ms then lets the claim finish.
    QCoro::Task<bool> claimBonus(QString) override
    {
        co_await sleepFor(10ms);
        if (claim == raises)
            throw std::runtime_error("claim broke");
        co_return claim == yes;
    }
    // Not a coroutine itself: the count rises at the call, before the returned task has run to its
    // end. A count therefore shows that a refresh was asked for, not that it was answered.
    QCoro::Task<void> refreshMembership() override
    {
        ++membershipRefreshes;
        return ApiProvider::refreshMembership();
    }
};

// The real actions, each call journaled before it runs.
class SpyShop : public ShopScreenController
{
public:
    SpyShop(QStringList &journal, QObject *parent) : ShopScreenController(parent), m_journal(journal) {}
    // Being virtual, this also catches the refreshes the base class starts itself, such as after a
    // pull or on resume. A test's own direct calls are journaled too, so tests that compare the
    // journal clear it first.
    QCoro::Task<void> refresh(bool force) override
    {
        m_journal << (force ? u"refresh(force)"_s : u"refresh"_s);
        return ShopScreenController::refresh(force);
    }
    QCoro::Task<void> reloadBonusesAfterShare() override
    {
        m_journal << u"reloadAfterShare"_s;
        return ShopScreenController::reloadBonusesAfterShare();
    }

private:
    // The fixture's own list, shared with the fakes; sharing it is what makes the order across
    // them comparable.
    QStringList &m_journal;
};

// Joins ready-made JSON objects verbatim. The total stays 0 however many items there are.
QByteArray productsJson(const QStringList &items)
{
    return ("{\"products\":[" + items.join(u',') + "],\"total\":0}").toUtf8();
}

// The texts are inserted without escaping, so ids and names must hold no quotes or percent
// placeholders. For example ("p-60", "Sixty", 1999, 60) gives
// {"id":"p-60","name":"Sixty","price":1999,"period":60}.
QString productJson(const QString &id, const QString &name, int price, int period)
{
    return u"{\"id\":\"%1\",\"name\":\"%2\",\"price\":%3,\"period\":%4}"_s.arg(id, name).arg(price).arg(period);
}

// Price and display price are equal here, so tests using this product don't depend on which one
// wins; priceQuantityAndBalance() covers that choice.
const QVariantMap kMonthly{{u"id"_s, u"p-month"_s}, {u"name"_s, u"Monthly"_s}, {u"price"_s, 999},
                           {u"displayPrice"_s, 999}, {u"period"_s, 30}};

} // namespace

class TstShopPurchase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void identity_data();
    void identity();
    void reasonsAndThrottles_data();
    void reasonsAndThrottles();
    void anotherAccountReloadsShopAndMembership();
    void signedOutForgetsTheIdentity();
    void pullForcesBoth();
    void shareReturnReloadsTheBonusesOnce();
    void renewOffersTheLaterOfEqualTopPrices();
    void claim_data();
    void claim();

    void confirmationsWithinASecondPayOnce();
    void signedOutGetsTheSignInHint();
    void signInGateTellsAnOutage_data();
    void signInGateTellsAnOutage();
    void guest_data();
    void guest();
    void priceQuantityAndBalance_data();
    void priceQuantityAndBalance();
    void paymentOutcome_data();
    void paymentOutcome();
    void amountPastTheRangeFails();
    void goneAtEachWait_data();
    void goneAtEachWait();

private:
    ShopWorld &world(bool signedIn = true)
    {
        // Every world gets a TestProvider, which the cast in provider() relies on.
        auto &w = ShopWorld::make<TestProvider>(signedIn);
        // The tap throttle is process-wide: every test starts a day past the last one.
        static int round = 0;
        // The step grows with each call, 24 h, then 48 h, then 72 h, so that clocks starting from
        // the same point still end a day apart.
        w.clock->advance(std::chrono::hours(24 * ++round));
        return w;
    }
    // Call it once per test, after world(): it overwrites m_root, and cleanup() deletes just the
    // root held last. Everything created here hangs under that root, including the payment
    // results.
    SpyShop &makeShop(ShopWorld &w)
    {
        m_root = makeScreenRoot(m_host);
        connect(m_host, &BannerHostModel::bannerChanged, m_host, [this] {
            // An empty message is a banner going away and isn't recorded. A change signal that
            // repeats the banner on the last journal line is dropped too, so one banner gives one
            // line. value() is used because it returns an empty string for index -1 when the
            // journal is still empty.
            if (!m_host->message().isEmpty() && m_journal.value(m_journal.size() - 1) != u"banner "_s + m_host->message())
                m_journal << u"banner "_s + m_host->message();
        });
        m_opener = new FakeShopOpener(&m_journal);
        m_opener->setParent(m_root);
        auto *shop = new SpyShop(m_journal, m_root);
        shop->setApiProvider(w.provider);
        shop->setOpener(m_opener);
        shop->setPaymentOpener(m_payment.opener(m_journal, m_root));
        return *shop;
    }
    // The account the service and the provider hold from now on (the service publishes
    // the user from the event loop).
    static void signInAs(ShopWorld &w, const QVariantMap &user, const QString &token)
    {
        w.service->setCurrentUser(user);
        w.service->setAuthToken(token);
        w.service->publishUser(user);
        // The provider learns of the user through the event loop, so returning earlier would let a
        // test run against the previous account. A timeout here leaves just this helper; the
        // calling test carries on and fails at a later check.
        QTRY_VERIFY(w.provider->user() == user);
    }
    // Counts since the last clearLog(), not since the start of the test.
    static int sent(ShopWorld &w) { return int(w.api->requests().size()); }
    // An unchecked cast, valid because world() is what builds the worlds.
    static TestProvider &provider(ShopWorld &w) { return *static_cast<TestProvider *>(w.provider); }
    static int membershipRefreshes(ShopWorld &w) { return provider(w).membershipRefreshes; }
    void refreshAndWait(ShopWorld &w, ShopScreenController &shop, bool force = false)
    {
        w.run(shop.refresh(force));
    }
    // Drops the lines with this prefix and keeps the rest in order, for tests where banners are
    // beside the point.
    QStringList journalWithout(const QString &prefix) const
    {
        QStringList j;
        for (const QString &line : m_journal)
            if (!line.startsWith(prefix))
                j << line;
        return j;
    }

    QObject *m_root = nullptr;
    BannerHostModel *m_host = nullptr;
    // A child of m_root, so it is usable from makeShop() until cleanup().
    FakeShopOpener *m_opener = nullptr;
    FakePayment m_payment;
    QStringList m_journal;
    RecordingHaptics *m_haptics = nullptr;
};

// Runs before every data row, not just once per test function.
void TstShopPurchase::init()
{
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    // The flag is process-wide; one left over from an earlier test would set off a bonus reload at
    // the next resume.
    ShareBonusFlag::instance().consume();
    m_journal.clear();
    // Clears the recorded calls, the pending result and the raise switch together.
    m_payment = FakePayment();
    m_haptics = new RecordingHaptics(&m_journal);
    setAppHaptics(m_haptics);
}

void TstShopPurchase::cleanup()
{
    // The shop goes first, while the haptics and the clock it may still use are installed. When a
    // test made no shop this is a null pointer, and deleting that does nothing.
    delete m_root;
    m_root = nullptr;
    // Unregistered before it is deleted, so the global never points at a freed object.
    setAppHaptics(nullptr);
    delete m_haptics;
    m_haptics = nullptr;
    PricingRule::resetForTests();
    resetSharedHttpClient();
    // Real time, not virtual: it lets posted events and deferred deletions run before the clock is
    // removed on the next line.
    QTest::qWait(20);
    setAppClock(nullptr);
}

// The rows give the order of precedence: id, then uuid, then email, then a fixed word. In the
// first row all three keys are present and id wins.
void TstShopPurchase::identity_data()
{
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QString>("identity");
    QTest::newRow("id, a number") << QVariantMap{{"id", 1001}, {"uuid", "u-1"}, {"email", "a@example.com"}} << "1001";
    // A whole number held as a double must give the same text as the integer, or the two forms
    // would pass for different accounts.
    QTest::newRow("id, a real number") << QVariantMap{{"id", 1001.0}} << "1001";
    QTest::newRow("uuid") << QVariantMap{{"uuid", "u-7f3"}, {"email", "a@example.com"}} << "u-7f3";
    QTest::newRow("email") << QVariantMap{{"email", "a@example.com"}} << "a@example.com";
    QTest::newRow("none of them") << QVariantMap{{"status", "active"}} << "authenticated";
}

void TstShopPurchase::identity()
{
    QFETCH(QVariantMap, user);
    QFETCH(QString, identity);
    QCOMPARE(ShopScreenController::accountIdentity(user), identity);

    // The first refresh of a signed-in account reloads the membership; the same
    // identity again does not, another one does.
    auto &w = world();
    signInAs(w, user, u"tok"_s);
    // Fills the shop lists beforehand, so that the new identity is what the following refresh has
    // left to act on.
    w.run(w.provider->refreshShopData(true));
    SpyShop &shop = makeShop(w);
    refreshAndWait(w, shop);
    QCOMPARE(membershipRefreshes(w), 1);
    refreshAndWait(w, shop);
    QCOMPARE(membershipRefreshes(w), 1);
    // Another value under each identity key the user has; "authenticated" stays itself.
    QVariantMap other = user;
    // Changes all the keys present, so the identity differs whichever of them wins: the first row
    // becomes 2002, other-uuid and other-email. A user with none of them stays equal to the
    // original.
    for (const QString &key : {u"id"_s, u"uuid"_s, u"email"_s})
        if (other.contains(key))
            other.insert(key, key == "id"_L1 ? QVariant(2002) : QVariant(u"other-"_s + key));
    signInAs(w, other, u"tok"_s);
    refreshAndWait(w, shop);
    // Two users with no identifying key share the word "authenticated", so no change is seen and
    // the count stays at 1.
    QCOMPARE(membershipRefreshes(w), identity == "authenticated"_L1 ? 1 : 2);
}

void TstShopPurchase::reasonsAndThrottles_data()
{
    QTest::addColumn<bool>("twoYear");
    QTest::addColumn<bool>("emptyBonuses");
    QTest::addColumn<QList<int>>("atSeconds");   // when the next refresh runs, from the first
    QTest::addColumn<QStringList>("sends");      // what it sends, "" for nothing

    // Only the empty list asks: at most every 30 s.
    QTest::newRow("empty bonus list") << true << true << QList<int>{29, 30, 45}
                                      << QStringList{"", "GET /bonus", ""};
    // The missing plan skips the throttle, the provider's 300 s rule still holds.
    QTest::newRow("missing two-year plan") << false << false << QList<int>{10, 290, 305}
                                           << QStringList{"", "", "POST /public/product"};
    // Both times lie beyond a throttle, 31 s past the 30 s one and 400 s past the 300 s one, which
    // shows that elapsed time alone is no reason to send.
    QTest::newRow("full lists: nothing to do") << true << false << QList<int>{31, 400} << QStringList{"", ""};
}

void TstShopPurchase::reasonsAndThrottles()
{
    QFETCH(bool, twoYear);
    QFETCH(bool, emptyBonuses);
    QFETCH(QList<int>, atSeconds);
    QFETCH(QStringList, sends);
    auto &w = world();
    QStringList plans{productJson("p-day", "Daily", 199, 1), productJson("p-month", "Monthly", 999, 30)};
    if (twoYear)
        plans << productJson("p-2year", "Two-Year", 13999, 730);
    w.api->script("POST", "/public/product", ShopWorld::answer(0, u"ok"_s, productsJson(plans)), -1);
    if (emptyBonuses)
        w.api->script("GET", "/bonus", ShopWorld::answer(0, u"ok"_s, "[]"), -1);
    // A forced load, so the scripted lists are in place before the shop sees them.
    w.run(w.provider->refreshShopData(true));
    SpyShop &shop = makeShop(w);
    refreshAndWait(w, shop); // the first: the identity is new
    // Taken after the first refresh, so the row's seconds count from its end.
    const qint64 start = w.clock->monotonicMicros();

    for (int i = 0; i < atSeconds.size(); ++i) {
        // Advances by what is still missing up to the target, so time already spent is not added
        // twice. Going from 29 to 30 is a step of 1 s, less whatever the refresh between them
        // used.
        w.clock->advance(std::chrono::microseconds(start + atSeconds.at(i) * 1'000'000LL - w.clock->monotonicMicros()));
        w.api->clearLog();
        refreshAndWait(w, shop);
        QStringList log;
        for (const LoggedRequest &r : w.api->requests())
            log << QString::fromLatin1(r.method + ' ' + r.route);
        const QString expected = sends.at(i);
        // An empty expectation means no request at all; otherwise the named request must be among
        // those sent, and others may go with it.
        if (expected.isEmpty())
            QVERIFY2(log.isEmpty(), qPrintable(u"at %1 s: %2"_s.arg(atSeconds.at(i)).arg(log.join(u", "_s))));
        else
            QVERIFY2(log.contains(expected), qPrintable(u"at %1 s: %2"_s.arg(atSeconds.at(i)).arg(log.join(u", "_s))));
    }
    // The single refresh came from the new identity at the start; none of the timed refreshes
    // added another.
    QCOMPARE(membershipRefreshes(w), 1);
}

void TstShopPurchase::anotherAccountReloadsShopAndMembership()
{
    auto &w = world();
    w.run(w.provider->refreshShopData(true));
    SpyShop &shop = makeShop(w);
    refreshAndWait(w, shop);
    w.api->clearLog();
    refreshAndWait(w, shop);
    // With the same account and full lists, the second refresh has nothing to send. This is the
    // baseline for the account change below.
    QCOMPARE(sent(w), 0);

    // Signing out empties the lists; the next user's first refresh fills them again and
    // reloads the membership.
    w.switchSession(u"demo-token-1002"_s);
    w.service->publishUser(w.service->currentUser());
    QTRY_VERIFY(w.provider->user() == w.service->currentUser());
    // Checked before refreshing, since otherwise lists left from the first account would satisfy
    // the checks at the end.
    QVERIFY(w.provider->products().isEmpty());
    refreshAndWait(w, shop);
    QCOMPARE(membershipRefreshes(w), 2);
    QVERIFY(!w.provider->products().isEmpty());
    QVERIFY(!w.provider->bonuses().isEmpty());
    QVERIFY(w.provider->membership().has_value());
}

void TstShopPurchase::signedOutForgetsTheIdentity()
{
    auto &w = world();
    SpyShop &shop = makeShop(w);
    refreshAndWait(w, shop);
    QCOMPARE(membershipRefreshes(w), 1);

    w.switchSession(QString());
    QTRY_VERIFY(!w.provider->user());
    refreshAndWait(w, shop);
    // Even a forced refresh must leave the membership alone while nobody is signed in.
    refreshAndWait(w, shop, true);
    QCOMPARE(membershipRefreshes(w), 1);

    // The same user again: a change all the same.
    signInAs(w, QVariantMap{{"id", 1001}, {"email", "demo@example.com"}}, u"tok"_s);
    refreshAndWait(w, shop);
    QCOMPARE(membershipRefreshes(w), 2);
    refreshAndWait(w, shop);
    QCOMPARE(membershipRefreshes(w), 2);
}

void TstShopPurchase::pullForcesBoth()
{
    auto &w = world();
    w.run(w.provider->refreshShopData(true));
    SpyShop &shop = makeShop(w);
    refreshAndWait(w, shop);
    // Both records are emptied so that the counts below belong to the pull alone.
    w.api->clearLog();
    m_journal.clear();
    // Within the provider's 300 s and with the identity known.
    w.clock->advance(5s);
    w.run(shop.onPullToRefresh());
    QCOMPARE(m_journal, QStringList{u"refresh(force)"_s});
    QCOMPARE(w.api->count("POST", "/public/product"), 1);
    QCOMPARE(w.api->count("GET", "/bonus"), 1);
    // One from the first refresh, which saw a new identity, and one forced by the pull.
    QCOMPARE(membershipRefreshes(w), 2);
}

void TstShopPurchase::shareReturnReloadsTheBonusesOnce()
{
    auto &w = world();
    w.run(w.provider->refreshShopData(true));
    SpyShop &shop = makeShop(w);
    shop.firstFrame();
    QTRY_COMPARE_WITH_TIMEOUT(membershipRefreshes(w), 1, 20000);
    // firstFrame() can't be awaited here, so this gives its remaining requests time to finish; a
    // late one would be counted after the log is cleared.
    QTest::qWait(200);
    w.api->clearLog();
    m_journal.clear();

    ShareBonusFlag::instance().markShared();
    AppLifecycle &lifecycle = AppLifecycle::instance();
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::resumed);
    // Compared without waiting: all three calls start inside setState(). The reload has to come
    // first.
    QCOMPARE(m_journal, (QStringList{"reloadAfterShare", "refresh", "refresh"}));
    QTRY_COMPARE(w.api->count("GET", "/bonus"), 1);
    QTest::qWait(100);
    // The refreshes found nothing to do; only the forced bonus reload went out.
    QCOMPARE(sent(w), 1);
    // The flag has been used up, so another resume would not count as a return from sharing.
    QVERIFY(!ShareBonusFlag::instance().shareJustHappened());
}

void TstShopPurchase::renewOffersTheLaterOfEqualTopPrices()
{
    auto &w = world();
    w.api->script("POST", "/public/product",
                  ShopWorld::answer(0, u"ok"_s,
                                    productsJson({productJson("p-60", "Sixty", 1999, 60),
                                                  productJson("p-1", "Daily", 199, 1),
                                                  productJson("p-30", "Monthly", 1999, 30)})));
    w.run(w.provider->fetchProducts());
    w.run(w.provider->loadPricingRule());
    SpyShop &shop = makeShop(w);
    w.run(shop.renewMembership());
    // At 499 ms the second tap is still ignored, with neither haptic nor dialog. One more
    // millisecond makes 500 and the tap counts again.
    w.clock->advance(499ms);
    w.run(shop.renewMembership());
    QCOMPARE(journalWithout(u"banner"_s), (QStringList{"lightImpact", "openPurchaseDialog"}));
    const QVariantMap entry = m_opener->opened.first().argument.toMap();
    QCOMPARE(entry.value(u"id"_s).toString(), u"p-60"_s);
    QCOMPARE(entry.value(u"displayPrice"_s).toLongLong(), 1999);
    w.clock->advance(1ms);
    w.run(shop.renewMembership());
    QCOMPARE(m_opener->opened.size(), 2);
}

void TstShopPurchase::claim_data()
{
    // The enum travels as an int, which needs no metatype of its own, and is cast back in claim().
    QTest::addColumn<int>("claim");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QStringList>("journal");
    QTest::newRow("claimed") << int(TestProvider::yes) << false
                             << QStringList{"mediumImpact", "banner Bonus claimed successfully!"};
    QTest::newRow("refused") << int(TestProvider::no) << false
                             << QStringList{"banner Failed to claim bonus. Please try again."};
    QTest::newRow("raised") << int(TestProvider::raises) << false
                            << QStringList{"banner Failed to claim bonus. Please try again."};
    // Once the screen is gone, neither outcome may leave a haptic or a banner.
    QTest::newRow("claimed, screen gone") << int(TestProvider::yes) << true << QStringList();
    QTest::newRow("refused, screen gone") << int(TestProvider::no) << true << QStringList();
}

void TstShopPurchase::claim()
{
    QFETCH(int, claim);
    QFETCH(bool, gone);
    QFETCH(QStringList, journal);
    auto &w = world();
    provider(w).claim = TestProvider::Claim(claim);
    SpyShop &shop = makeShop(w);
    auto done = std::make_shared<Outcome<bool>>();
    // Starts the claim, which stops at the provider's 10 ms wait. A dispose() on the next lines
    // therefore falls between the request and its answer.
    collect(completion(shop.claimBonus(u"welcome_bonus"_s)), done);
    if (gone)
        shop.dispose();
    w.clock->advance(10ms);
    QTRY_VERIFY(done->done);
    // Holds for the raising row too: the shop turns the exception into the failure banner and lets
    // none out.
    QVERIFY(!done->error);
    QCOMPARE(m_journal, journal);
}

void TstShopPurchase::confirmationsWithinASecondPayOnce()
{
    auto &w = world();
    SpyShop &shop = makeShop(w);
    shop.confirmPurchase(kMonthly, 1);
    w.clock->advance(999ms);
    shop.confirmPurchase(kMonthly, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_payment.calls.size(), 1, 20000);
    QTest::qWait(50);
    // The dialog opens at once; the second confirmation within the second opens nothing.
    QCOMPARE(m_journal, (QStringList{"closePurchaseDialog", "payment", "closePurchaseDialog"}));
    QCOMPARE(m_payment.calls.first().context, m_opener);
    // Another product is throttled apart, and this one again after a second.
    QVariantMap daily = kMonthly;
    daily.insert(u"id"_s, u"p-day"_s);
    // Finishes the first payment before the next one opens, because the fake keeps just the latest
    // result.
    m_payment.result->complete(QVariant());
    shop.confirmPurchase(daily, 1);
    QTRY_COMPARE(m_payment.calls.size(), 2);
    m_payment.result->complete(QVariant());
    // 999 ms plus 1 ms is exactly a second after the first confirmation. That this one pays shows
    // that the blocked attempt at 999 ms did not restart the second.
    w.clock->advance(1ms);
    shop.confirmPurchase(kMonthly, 1);
    QTRY_COMPARE(m_payment.calls.size(), 3);
}

void TstShopPurchase::signedOutGetsTheSignInHint()
{
    auto &w = world(false);
    SpyShop &shop = makeShop(w);
    QCOMPARE(w.run(shop.purchase(m_opener, kMonthly, 1)), false);
    QCOMPARE(m_journal, QStringList{u"banner Please login first to purchase packages"_s});
    // A hint, not an error: nothing has failed, the user just has no session.
    QCOMPARE(m_host->kind(), ZelMessengerType::Info);
}

void TstShopPurchase::signInGateTellsAnOutage_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<ScriptedReply>("outage");
    QTest::addColumn<QString>("section"); // the membership section's state
    QTest::addColumn<QStringList>("journal");

    const QStringList unreachable{u"banner Unable to connect to server"_s};
    const QList<std::pair<const char *, ScriptedReply>> outages{{"gone", ScriptedReply::reset()},
                                                                {"held", ScriptedReply::hang()}};
    // Three setups for each of the two outages, plus the known membership after the loop, make
    // seven rows.
    for (const auto &[name, reply] : outages) {
        const QString out = QString::fromLatin1(name);
        QTest::newRow(qPrintable("no session, guest owed, service " + out)) << "owed" << reply << "failed" << unreachable;
        QTest::newRow(qPrintable("no session after a sign-out, service " + out))
            << "signedout" << reply << "signedOut" << QStringList{u"banner Please login first to purchase packages"_s};
        QTest::newRow(qPrintable("membership read failed, nothing known, membership " + out))
            << "unknown" << reply << "failed" << QStringList{u"payment"_s};
    }
    QTest::newRow("membership known") << "known" << ScriptedReply::reset() << "card" << QStringList{u"payment"_s};
}

// A purchase without a session asks for a sign-in only when one can be made: while the
// start-up's guest account is owed because the service could not be reached, the section
// and the purchase say the service cannot be reached. A signed-in account buys whatever
// is known of its membership.
void TstShopPurchase::signInGateTellsAnOutage()
{
    QFETCH(QString, setup);
    QFETCH(ScriptedReply, outage);
    QFETCH(QString, section);
    QFETCH(QStringList, journal);
    // Only the owed guest starts without a session; the sign-out row needs one to leave.
    auto &w = world(setup != "owed");
    ApiProvider &p = *w.provider;
    if (setup == "owed") {
        p.setSessionOwed(true);
        w.api->script("POST", "/auth/register", outage, -1);
    } else if (setup == "signedout") {
        // Set before the logout on purpose: signing out has to outweigh the owed guest, or the
        // purchase would report an outage instead of asking for a sign-in.
        p.setSessionOwed(true);
        w.run(p.logout(true), true);
        QVERIFY(!p.isLoggedIn());
    } else if (setup == "unknown") {
        w.api->script("GET", "/member", outage, -1);
        w.run(p.refreshMembership(), true);
        QVERIFY(p.isMembershipUnknown());
    } else {
        // An active membership that ends 86400 s, one day, from now.
        w.scriptMember(MemberWorld::memberJson(u"active"_s, w.isoIn(86400)));
        w.run(p.refreshMembership());
    }
    SpyShop &shop = makeShop(w);
    QCOMPARE(shop.membershipState(), section);
    const int before = sent(w);

    auto paid = std::make_shared<Outcome<bool>>();
    collect(shop.purchase(m_opener, kMonthly, 1), paid);
    // Either end will do: a refused purchase finishes by itself, while one that reached the dialog
    // stays open, as nothing completes its result here.
    QTRY_VERIFY(paid->done || m_journal.contains(u"payment"_s));
    QTest::qWait(10);
    QCOMPARE(m_journal, journal);
    if (!journal.contains(u"payment"_s)) {
        QCOMPARE(paid->value, std::optional<bool>(false));
        // The refusal is decided from what is already known; the purchase makes no new attempt to
        // reach the service.
        QCOMPARE(sent(w), before);
        QCOMPARE(m_host->kind(), setup == "owed" ? ZelMessengerType::Error : ZelMessengerType::Info);
    }
}

void TstShopPurchase::guest_data()
{
    QTest::addColumn<QVariant>("prompt");      // what the guest prompt closes with
    QTest::addColumn<bool>("registers");       // the account is a registered one afterwards
    QTest::addColumn<QVariant>("page");        // what the registration page closes with
    QTest::addColumn<QStringList>("journal");

    const QStringList untilPage{"openGuestPrompt", "push /register?from=purchase"};
    QTest::newRow("cancels the prompt") << QVariant(false) << false << QVariant() << QStringList{"openGuestPrompt"};
    QTest::newRow("dismisses the prompt") << QVariant() << false << QVariant() << QStringList{"openGuestPrompt"};
    QTest::newRow("back from registration, still a guest") << QVariant(true) << false << QVariant() << untilPage;
    // This row and the last one show that the account decides, not the value the page closes with.
    QTest::newRow("still a guest though the page said true") << QVariant(true) << false << QVariant(true) << untilPage;
    QTest::newRow("registers") << QVariant(true) << true << QVariant(true) << (untilPage + QStringList{"payment"});
    QTest::newRow("registers, the page closed without a value")
        << QVariant(true) << true << QVariant() << (untilPage + QStringList{"payment"});
}

void TstShopPurchase::guest()
{
    QFETCH(QVariant, prompt);
    QFETCH(bool, registers);
    QFETCH(QVariant, page);
    QFETCH(QStringList, journal);
    auto &w = world(false);
    signInAs(w, QVariantMap{{"id", 1003}, {"status", "guest"}}, u"demo-token-1003"_s);
    SpyShop &shop = makeShop(w);
    auto paid = std::make_shared<Outcome<bool>>();
    collect(shop.purchase(m_opener, kMonthly, 2), paid);
    // Checked without waiting, since the prompt opens before the purchase first suspends.
    QCOMPARE(m_journal, QStringList{u"openGuestPrompt"_s});
    m_opener->resultOf(u"openGuestPrompt"_s)->complete(prompt);
    // A dismissed prompt gives an empty QVariant, whose toBool() is false, so it counts as a
    // cancel.
    if (prompt.toBool()) {
        QTRY_VERIFY(m_opener->resultOf(u"push"_s, u"/register?from=purchase"_s));
        // The account must change before the page closes, because the purchase goes on from that
        // point and needs to find a registered user.
        if (registers)
            signInAs(w, QVariantMap{{"id", 1003}, {"status", "active"}, {"email", "new@example.com"}}, u"tok-new"_s);
        m_opener->resultOf(u"push"_s, u"/register?from=purchase"_s)->complete(page);
    }
    QTRY_VERIFY(paid->done || m_journal.contains(u"payment"_s));
    QTest::qWait(10);
    QCOMPARE(m_journal, journal);
    // The quantity has to survive the detour through the prompt and the page.
    if (registers)
        QCOMPARE(m_payment.calls.first().entry.value(u"quantity"_s).toInt(), 2);
    else
        QCOMPARE(paid->value, std::optional<bool>(false));
}

void TstShopPurchase::priceQuantityAndBalance_data()
{
    QTest::addColumn<QVariantMap>("product");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("amount"); // what the payment dialog is opened with

    // The display price wins over the price, and the amount is 3 times 1000, not 3 times 1200.
    QTest::newRow("shown at 1000, three") << QVariantMap{{"id", "p-a"}, {"displayPrice", 1000}, {"price", 1200}} << 3
                                          << qint64(1000) << qint64(3000);
    QTest::newRow("no display price: the price") << QVariantMap{{"id", "p-b"}, {"price", 1200}} << 2 << qint64(1200)
                                                 << qint64(2400);
    // A missing price becomes 0 and the dialog still opens.
    QTest::newRow("no price at all") << QVariantMap{{"id", "p-c"}} << 1 << qint64(0) << qint64(0);
    // 999.9 is cut to 999, not rounded to 1000.
    QTest::newRow("a fraction is cut") << QVariantMap{{"id", "p-d"}, {"displayPrice", 999.9}} << 1 << qint64(999)
                                       << qint64(999);
    QTest::newRow("a price that is no number") << QVariantMap{{"id", "p-e"}, {"displayPrice", "free"}, {"price", 500}}
                                               << 1 << qint64(500) << qint64(500);
}

void TstShopPurchase::priceQuantityAndBalance()
{
    QFETCH(QVariantMap, product);
    QFETCH(int, quantity);
    QFETCH(qint64, price);
    QFETCH(qint64, amount);
    auto &w = world();
    // The demo member's 685.40 hold 42.00 not yet available.
    w.run(w.provider->loadWallet());
    // In hundredths: 68540 less the 4200 on hold leaves 64340. Loading the wallet first is what
    // gives the purchase a balance to hand over.
    QCOMPARE(w.provider->availableBalance(), qint64(64340));
    SpyShop &shop = makeShop(w);
    auto paid = std::make_shared<Outcome<bool>>();
    collect(shop.purchase(m_opener, product, quantity), paid);
    QCOMPARE(m_payment.calls.size(), 1);
    const FakePayment::Call call = m_payment.calls.first();
    QCOMPARE(call.price, price);
    QCOMPARE(call.balance, std::optional<qint64>(64340));
    // The entry is the product as given, with the quantity as the one key added.
    QVariantMap expected = product;
    expected.insert(u"quantity"_s, quantity);
    QCOMPARE(call.entry, expected);
    // The payment dialog's own reading of these.
    const CheckoutFlow::Inputs inputs = paymentDialogInputs(call.entry, call.price, call.balance);
    QCOMPARE(inputs.amount, amount);
    QCOMPARE(inputs.quantity, quantity);
    // An empty result ends the purchase, so no flow is left waiting on the dialog at tear-down.
    m_payment.result->complete(QVariant());
    QTRY_VERIFY(paid->done);
}

void TstShopPurchase::paymentOutcome_data()
{
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<bool>("raise");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QStringList>("journal");

    const QVariantMap success{{"success", true}, {"order_id", "o-1"}, {"payment_id", 7},
                              {"payment_method", "card"}, {"cashback_credited", false}};
    QVariantMap cashback = success;
    cashback.insert(u"cashback_credited"_s, true);
    QVariantMap refused = success;
    refused.insert(u"success"_s, false);
    QVariantMap noFlag = success;
    noFlag.remove(u"success"_s);

    const QStringList paidJournal{"payment", "banner Purchase successful"};
    QTest::newRow("paid") << QVariant(success) << false << true << paidJournal;
    QTest::newRow("paid with cashback: the wallet after the banner")
        << QVariant(cashback) << false << true << (paidJournal + QStringList{"push /wallet"});
    QTest::newRow("closed without a result") << QVariant() << false << false << QStringList{"payment"};
    QTest::newRow("success false") << QVariant(refused) << false << false << QStringList{"payment"};
    QTest::newRow("no success flag") << QVariant(noFlag) << false << false << QStringList{"payment"};
    // The flag must be a real boolean. A plain toBool() would accept the text "true", so this row
    // guards against that conversion.
    QTest::newRow("success as a text") << QVariant(QVariantMap{{"success", "true"}}) << false << false
                                       << QStringList{"payment"};
    QTest::newRow("raised") << QVariant() << true << false << QStringList{"payment", "banner Purchase failed"};
}

void TstShopPurchase::paymentOutcome()
{
    QFETCH(QVariant, result);
    QFETCH(bool, raise);
    QFETCH(bool, paid);
    QFETCH(QStringList, journal);
    auto &w = world();
    SpyShop &shop = makeShop(w);
    // Set before the purchase starts, since the dialog may open during that very call.
    m_payment.raise = raise;
    auto outcome = std::make_shared<Outcome<bool>>();
    collect(shop.purchase(m_opener, kMonthly, 1), outcome);
    // A wallet this session has not loaded waits for no answer: the dialog opens at once
    // and reads the balance itself.
    QTRY_VERIFY_WITH_TIMEOUT(m_journal.contains(u"payment"_s), 20000);
    QCOMPARE(w.api->count("GET", "/wallet"), 0);
    if (!raise) {
        QCOMPARE(m_payment.calls.first().balance, std::optional<qint64>());
        m_payment.result->complete(result);
    }
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 20000);
    QCOMPARE(outcome->value, std::optional<bool>(paid));
    // The success callback's membership refresh runs unawaited after the awaited one.
    if (paid)
        QTRY_COMPARE(membershipRefreshes(w), 2);
    // Gives unwanted extra requests or banners time to turn up before the exact comparisons.
    QTest::qWait(50);
    QCOMPARE(m_journal, journal);
    // Without a payment nothing is refreshed. With one, the membership is refreshed twice and the
    // orders and the wallet are read once each.
    QCOMPARE(membershipRefreshes(w), paid ? 2 : 0);
    QCOMPARE(w.api->count("GET", "/order"), paid ? 1 : 0);
    QCOMPARE(w.api->count("GET", "/wallet"), paid ? 1 : 0);
    if (raise)
        QCOMPARE(m_host->kind(), ZelMessengerType::Error);
    else if (paid)
        QCOMPARE(m_host->kind(), ZelMessengerType::Success);
}

// The real opener: a price that makes the amount overflow opens no dialog.
void TstShopPurchase::amountPastTheRangeFails()
{
    auto &w = world();
    SpyShop &shop = makeShop(w);
    shop.setPaymentOpener(&openPaymentDialog);
    // 9.0e18 still fits a qint64, whose limit is about 9.22e18, but twice that is 1.8e19 and does
    // not. The quantity of 2 is what causes the overflow.
    const QVariantMap huge{{u"id"_s, u"p-huge"_s}, {u"displayPrice"_s, 9.0e18}};
    QCOMPARE(w.run(shop.purchase(m_opener, huge, 2)), false);
    QCOMPARE(m_journal, QStringList{u"banner Purchase failed"_s});
    QCOMPARE(m_host->kind(), ZelMessengerType::Error);
    QCOMPARE(w.api->count("POST", "/order"), 0);
}

// The rows follow the order of the flow, so each one passes the waits of those before it. The
// texts are compared literally in goneAtEachWait().
void TstShopPurchase::goneAtEachWait_data()
{
    QTest::addColumn<QString>("waitingFor");
    QTest::newRow("the guest prompt") << "openGuestPrompt";
    QTest::newRow("the registration page") << "push /register?from=purchase";
    QTest::newRow("the payment dialog") << "payment";
    QTest::newRow("the refreshes after the payment") << "GET /order";
}

void TstShopPurchase::goneAtEachWait()
{
    QFETCH(QString, waitingFor);
    auto &w = world(false);
    signInAs(w, QVariantMap{{"id", 1003}, {"status", "guest"}}, u"demo-token-1003"_s);
    // The order request stays unanswered until it is released, which holds the flow in its
    // refreshes after the payment.
    w.api->script("GET", "/order", ShopWorld::held(w.demoReply("GET", "/order")));
    SpyShop &shop = makeShop(w);
    auto outcome = std::make_shared<Outcome<bool>>();
    collect(shop.purchase(m_opener, kMonthly, 1), outcome);

    QCOMPARE(m_journal, QStringList{u"openGuestPrompt"_s});
    // Here and below, the shop is disposed just before the awaited answer arrives, so the flow
    // resumes with its screen already gone.
    if (waitingFor == "openGuestPrompt"_L1)
        shop.dispose();
    m_opener->resultOf(u"openGuestPrompt"_s)->complete(true);
    if (waitingFor != "openGuestPrompt"_L1) {
        QTRY_VERIFY(m_opener->resultOf(u"push"_s, u"/register?from=purchase"_s));
        signInAs(w, QVariantMap{{"id", 1003}, {"status", "active"}}, u"demo-token-1003"_s);
        if (waitingFor == "push /register?from=purchase"_L1)
            shop.dispose();
        m_opener->resultOf(u"push"_s, u"/register?from=purchase"_s)->complete(true);
    }
    if (waitingFor == "payment"_L1 || waitingFor == "GET /order"_L1) {
        QTRY_VERIFY(m_payment.result);
        if (waitingFor == "payment"_L1)
            shop.dispose();
        // Success with cashback would normally show a banner and open the wallet, so the absence
        // of both is a real test.
        m_payment.result->complete(QVariantMap{{"success", true}, {"cashback_credited", true}});
        if (waitingFor == "GET /order"_L1) {
            // The held request shows that the flow has reached the refreshes; disposing earlier
            // would repeat the payment row.
            QTRY_VERIFY_WITH_TIMEOUT(w.api->heldCount() == 1, 20000);
            shop.dispose();
        }
    }
    // The orders' answer, where the flow asked for it, comes only after the shop went.
    w.api->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 20000);
    QTest::qWait(50);
    // False even when the payment itself succeeded, because no screen is left to act on it.
    QCOMPARE(outcome->value, std::optional<bool>(false));
    QVERIFY2(m_host->message().isEmpty(), qPrintable(m_host->message()));
    for (const QString &line : m_journal) {
        QVERIFY2(!line.startsWith(u"banner"_s), qPrintable(line));
        QVERIFY2(line != u"push /wallet"_s, qPrintable(line));
    }
    // The dialog opens in the last two rows alone; in the first two the flow must stop at the step
    // where the shop went.
    QCOMPARE(m_journal.contains(u"payment"_s), waitingFor == "payment"_L1 || waitingFor == "GET /order"_L1);
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstShopPurchase)
#include "tst_shoppurchase.moc"
