// The orders screen's controller against the local service on virtual time: the first
// reload after the first frame, the pull, the filter, the cancel with its banners, the
// view's model over the demo member's orders (summary, chips, cards, detail, the list
// area in each state), and the list known kept through an outage.

#include "haptics.h"
#include "localizationscope.h"
#include "navigator.h"
#include "ordersscreencontroller.h"
#include "screenroot.h"
#include "tst_shop_support.h"
#include "zelmessenger.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(ScriptedReply)

using namespace std::chrono_literals;

class TstOrdersScreenController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void signedOutSendsNothing();
    void firstFrameLoadsOnceAndThePullAgain();
    void filterFollowsTheProvider();
    void cancel_data();
    void cancel();
    void closedScreenShowsNoBanner();
    void demoModel();
    void emptyUnderAFilter_data();
    void emptyUnderAFilter();
    void loadingKeepsWhatIsShown();
    void outageNeverReadsAsNoOrders_data();
    void outageNeverReadsAsNoOrders();
    void productsNormalisedOncePerList();
    void pricesWaitForTheProducts();
    void backIsALightTapThenAPop();

private:
    // A screen under a German catalogue and a banner host.
    OrdersScreenController &makeScreen(ShopWorld &w)
    {
        m_root = makeScreenRoot(m_host, QStringLiteral("de"));
        auto *screen = new OrdersScreenController(m_root);
        screen->setApiProvider(w.provider);
        return *screen;
    }
    QString banner() const { return m_host->active() && !m_host->leaving() ? m_host->message() : QString(); }

    QObject *m_root = nullptr;
    BannerHostModel *m_host = nullptr;
};

namespace {

ShopWorld &world(bool signedIn = true)
{
    return ShopWorld::make(signedIn);
}

QStringList idsOf(const QVariantList &orders)
{
    return ShopWorld::valuesOf(orders, "id");
}

// The demo member's orders, newest first: pending, pending (for a plan the products
// lack), refunded, completed.
const QStringList kDemoOrders{"o-7002", "o-7005", "o-7006", "o-7001"};

QStringList column(const QVariantList &cards, const char *key)
{
    return ShopWorld::valuesOf(cards, key);
}

QString chipLine(const QVariantList &chips)
{
    QStringList out;
    for (const QVariant &c : chips) {
        const QVariantMap chip = c.toMap();
        out << QStringLiteral("%1%2 %3")
                   .arg(chip.value("selected").toBool() ? QStringLiteral("*") : QString(), chip.value("label").toString(),
                        chip.value("count").toString());
    }
    return out.join(QStringLiteral(", "));
}

// The demo times are the service's wall clock: the app clock starts there too.
void startAtServiceTime(ShopWorld &w)
{
    w.clock->setWallMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
}

class RecordingNavigator final : public Navigator
{
public:
    RecordingNavigator(QStringList &journal) : m_journal(journal) {}
    void go(const QString &location) override { m_journal << "go " + location; }
    DialogResult *push(const QString &location) override
    {
        m_journal << "push " + location;
        return nullptr;
    }
    void pop(const QVariant &) override { m_journal << QStringLiteral("pop"); }
    bool canPop() const override { return true; }

private:
    QStringList &m_journal;
};

} // namespace

void TstOrdersScreenController::cleanup()
{
    delete m_root;
    m_root = nullptr;
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstOrdersScreenController::signedOutSendsNothing()
{
    auto &w = world(false);
    OrdersScreenController &screen = makeScreen(w);
    screen.firstFrame();
    w.run(screen.reloadFlow());
    QTest::qWait(50);
    QCOMPARE(w.api->requests().size(), 0);
    QVERIFY(screen.orders().isEmpty());
    QVERIFY(!screen.hasError());
}

void TstOrdersScreenController::firstFrameLoadsOnceAndThePullAgain()
{
    auto &w = world();
    OrdersScreenController &screen = makeScreen(w);
    QSignalSpy changed(&screen, &OrdersScreenController::changed);
    screen.firstFrame();
    screen.firstFrame();
    QTRY_COMPARE(idsOf(screen.orders()), kDemoOrders);
    QVERIFY(changed.count() > 0);
    QCOMPARE(w.api->count("GET", "/order"), 1);
    QTRY_VERIFY(!screen.isLoading());

    w.api->script("GET", "/order", ShopWorld::answer(503, "Maintenance", "null", 503));
    screen.reload();
    QTRY_COMPARE(w.api->count("GET", "/order"), 2);
    QTRY_VERIFY(screen.hasError());
    QCOMPARE(screen.errorMessage(), QStringLiteral("Maintenance"));
    // The kept list stays on screen, and the refresh asked for says it failed: in the
    // service's own words, as it gave some.
    QTRY_VERIFY(!screen.isLoading());
    QCOMPARE(screen.area(), QStringLiteral("list"));
    QCOMPARE(idsOf(screen.orders()), kDemoOrders);
    QCOMPARE(screen.cards().size(), 4);
    QCOMPARE(banner(), QStringLiteral("Maintenance"));

    screen.retry();
    QTRY_COMPARE(w.api->count("GET", "/order"), 3);
    QTRY_VERIFY(!screen.hasError());
    QCOMPARE(screen.area(), QStringLiteral("list"));
}

void TstOrdersScreenController::filterFollowsTheProvider()
{
    auto &w = world();
    OrdersScreenController &screen = makeScreen(w);
    w.run(screen.reloadFlow());
    QCOMPARE(screen.statusFilter(), QStringLiteral("all"));
    screen.setStatusFilter(QStringLiteral("pending"));
    QCOMPARE(w.provider->orderStatusFilter(), QStringLiteral("pending"));
    QCOMPARE(screen.statusFilter(), QStringLiteral("pending"));
    QCOMPARE(idsOf(screen.filteredOrders()), (QStringList{"o-7002", "o-7005"}));
    QCOMPARE(idsOf(screen.orders()).size(), 4);
}

void TstOrdersScreenController::cancel_data()
{
    QTest::addColumn<ScriptedReply>("reply"); // of DELETE "/order/o-7002"; empty body: the book's
    QTest::addColumn<bool>("sessionChanges");  // another sign-in while the cancel runs
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("banner");

    QTest::newRow("cancelled") << ScriptedReply() << false << true << "Bestellung erfolgreich storniert";
    QTest::newRow("refused: the service's text")
        << ShopWorld::answer(400, "Only a pending order can be cancelled", "null", 400) << false << false
        << "Only a pending order can be cancelled";
    QTest::newRow("refused without a text") << ShopWorld::answer(400, "", "null", 400) << false << false
                                            << "Failed to cancel order";
    QTest::newRow("no error text: the plain error title")
        << ShopWorld::held(ShopWorld::answer(0, "ok")) << true << false << "Fehler";
}

void TstOrdersScreenController::cancel()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, sessionChanges);
    QFETCH(bool, success);
    QFETCH(QString, banner);
    auto &w = world();
    OrdersScreenController &screen = makeScreen(w);
    w.run(screen.reloadFlow());
    if (!reply.body.isEmpty())
        w.api->script("DELETE", "/order/o-7002", reply);
    QStringList journal;
    connect(&screen, &OrdersScreenController::closeDetailRequested, this, [&] {
        journal << QStringLiteral("close") << QString::number(w.api->count("DELETE", "/order/o-7002"));
    });

    auto cancel = std::make_shared<Outcome<bool>>();
    collect(completion(screen.cancelOrderFlow(w.provider->orders().value(0).toMap())), cancel);
    if (sessionChanges) {
        QTRY_COMPARE(w.api->heldCount(), 1);
        w.service->setAuthToken(QStringLiteral("tok-next"));
        QCOMPARE(w.api->releaseHeld(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(cancel->done, 10000);
    QCOMPARE(journal, (QStringList{"close", "0"}));
    QCOMPARE(this->banner(), banner);
    QCOMPARE(m_host->kind(), success ? ZelMessengerType::Success : ZelMessengerType::Error);
    QCOMPARE(w.api->count("GET", "/order"), success ? 2 : 1);
    // After the reload the service's own list shows the cancel; the order is no longer
    // counted as pending, and the action for it is a plain close.
    QCOMPARE(ShopWorld::valuesOf(w.provider->orders(), "status").value(0),
             success ? QStringLiteral("cancelled") : QStringLiteral("pending"));
    QCOMPARE(screen.chips().value(2).toMap().value("count").toInt(), success ? 1 : 2);
    QCOMPARE(screen.detail(w.provider->orders().value(0).toMap()).value("action").toString(),
             success ? QStringLiteral("close") : QStringLiteral("cancel"));
}

void TstOrdersScreenController::closedScreenShowsNoBanner()
{
    auto &w = world();
    OrdersScreenController &screen = makeScreen(w);
    w.run(screen.reloadFlow());
    w.api->script("DELETE", "/order/o-7002", ShopWorld::held(ShopWorld::answer(0, "ok")));
    auto cancel = std::make_shared<Outcome<bool>>();
    collect(completion(screen.cancelOrderFlow(w.provider->orders().value(0).toMap())), cancel);
    QTRY_COMPARE(w.api->heldCount(), 1);
    screen.dispose();
    QCOMPARE(w.api->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(cancel->done, 10000);
    QVERIFY(!m_host->active());
    // The provider's state still follows the cancel.
    QTRY_COMPARE(w.api->count("GET", "/order"), 2);
}

void TstOrdersScreenController::demoModel()
{
    auto &w = world();
    startAtServiceTime(w);
    w.run(w.provider->fetchProducts());
    OrdersScreenController &screen = makeScreen(w);
    w.run(screen.reloadFlow());

    QCOMPARE(screen.orderCount(), 4);
    QCOMPARE(chipLine(screen.chips()), QStringLiteral("*Alle 4, Abgeschlossen 1, Ausstehend 2"));
    // Only the completed order was paid: one month.
    QCOMPARE(screen.totalSpentText(), QStringLiteral("A$9.99"));
    QCOMPARE(screen.area(), QStringLiteral("list"));

    const QVariantList cards = screen.cards();
    QCOMPARE(column(cards, "id"), kDemoOrders);
    QCOMPARE(column(cards, "productName"),
             (QStringList{"Monatspaket", "", "Quartalspaket", "Monatspaket"}));
    QCOMPARE(column(cards, "priceText"), (QStringList{"A$9.99", "A$0.00", "A$24.99", "A$9.99"}));
    QCOMPARE(column(cards, "statusLabel"), (QStringList{"Ausstehend", "Ausstehend", "Erstattet", "Abgeschlossen"}));
    QCOMPARE(column(cards, "icon"), (QStringList{"clock", "clock", "info", "check-circle-outline"}));
    QCOMPARE(column(cards, "styled"), (QStringList{"true", "true", "false", "true"}));
    const QStringList ages = column(cards, "age");
    QCOMPARE(ages.mid(0, 3), (QStringList{"1 hours ago", "Yesterday", "3 days ago"}));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4}$")).match(ages.value(3)).hasMatch(),
             qPrintable(ages.value(3)));

    // The refunded order shows only under "all".
    screen.setStatusFilter(QStringLiteral("completed"));
    QCOMPARE(column(screen.cards(), "id"), QStringList{"o-7001"});
    QCOMPARE(chipLine(screen.chips()), QStringLiteral("Alle 4, *Abgeschlossen 1, Ausstehend 2"));
    screen.setStatusFilter(QStringLiteral("pending"));
    QCOMPARE(column(screen.cards(), "id"), (QStringList{"o-7002", "o-7005"}));
    // The summary stays over every order.
    QCOMPARE(screen.orderCount(), 4);
    QCOMPARE(screen.totalSpentText(), QStringLiteral("A$9.99"));

    // The detail: a completed order is only closed, a pending one only cancelled.
    const QVariantMap completed = screen.detail(w.provider->orders().value(3).toMap());
    QCOMPARE(completed.value("action").toString(), QStringLiteral("close"));
    QCOMPARE(completed.value("orderId").toString(), QStringLiteral("o-7001"));
    QCOMPARE(completed.value("statusLabel").toString(), QStringLiteral("Abgeschlossen"));
    QCOMPARE(completed.value("quantity").toString(), QStringLiteral("1"));
    QCOMPARE(completed.value("productName").toString(), QStringLiteral("Monatspaket"));
    QCOMPARE(completed.value("productId").toString(), QStringLiteral("p-month"));
    QCOMPARE(completed.value("created").toString(), ages.value(3));
    const QVariantMap pending = screen.detail(w.provider->orders().value(0).toMap());
    QCOMPARE(pending.value("action").toString(), QStringLiteral("cancel"));
    QCOMPARE(pending.value("created").toString(), QStringLiteral("1 hours ago"));
}

void TstOrdersScreenController::emptyUnderAFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    QTest::newRow("all") << "all" << "Kaufen Sie ein, um Ihre Bestellungen hier zu sehen";
    QTest::newRow("completed") << "completed" << "Keine Bestellungen mit Status „Abgeschlossen“ gefunden";
    QTest::newRow("pending") << "pending" << "Keine Bestellungen mit Status „Ausstehend“ gefunden";
}

void TstOrdersScreenController::emptyUnderAFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, message);
    auto &w = world();
    w.api->script("GET", "/order", ShopWorld::answer(0, "ok", R"({"orders":[],"total":0})"));
    OrdersScreenController &screen = makeScreen(w);
    screen.setStatusFilter(filter);
    w.run(screen.reloadFlow());
    QCOMPARE(screen.area(), QStringLiteral("empty"));
    QCOMPARE(screen.emptyMessage(), message);
    QCOMPARE(screen.orderCount(), 0);
    QCOMPARE(screen.totalSpentText(), QStringLiteral("A$0.00"));
    QVERIFY(screen.cards().isEmpty());
}

void TstOrdersScreenController::loadingKeepsWhatIsShown()
{
    auto &w = world();
    OrdersScreenController &screen = makeScreen(w);
    // The first load with nothing shown yet: the list's spinner.
    w.api->script("GET", "/order", ShopWorld::held(w.demoReply("GET", "/order")));
    screen.reload();
    QTRY_VERIFY(screen.isLoading());
    QCOMPARE(screen.area(), QStringLiteral("loading"));
    QTRY_COMPARE(w.api->heldCount(), 1);
    QCOMPARE(w.api->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isLoading(), 10000);
    QCOMPARE(screen.area(), QStringLiteral("list"));

    // Another load keeps the cards; only the header spins.
    w.api->script("GET", "/order", ShopWorld::held(w.demoReply("GET", "/order")));
    screen.reload();
    QTRY_VERIFY(screen.isLoading());
    QCOMPARE(screen.area(), QStringLiteral("list"));
    QCOMPARE(screen.cards().size(), 4);
    QTRY_COMPARE(w.api->heldCount(), 1);
    QCOMPARE(w.api->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isLoading(), 10000);
}

void TstOrdersScreenController::outageNeverReadsAsNoOrders_data()
{
    QTest::addColumn<QString>("outage");
    QTest::addColumn<bool>("known");
    for (const QString &outage : kOutages) {
        QTest::newRow(qPrintable(outage + QStringLiteral(", no list known"))) << outage << false;
        QTest::newRow(qPrintable(outage + QStringLiteral(", a list known"))) << outage << true;
    }
}

// The service gone, refusing or held past the load's time-out: the list known stays with
// its summary and counts (never the failure in its place); with none known, the loading
// state while the load is out, then the failure with its retry, and no summary of
// zeros. A refresh asked for says it failed within a request's time-out; once the
// service answers, the retry brings the list.
void TstOrdersScreenController::outageNeverReadsAsNoOrders()
{
    QFETCH(QString, outage);
    QFETCH(bool, known);
    auto &w = world();
    w.run(w.provider->fetchProducts());
    OrdersScreenController &screen = makeScreen(w);
    const QString dash = QStringLiteral("\u2014");
    const QString told = QStringLiteral("Verbindung zum Server nicht möglich");
    const auto listShown = [&screen](const QString &spent) {
        QCOMPARE(screen.area(), QStringLiteral("list"));
        QCOMPARE(idsOf(screen.orders()), kDemoOrders);
        QCOMPARE(screen.cards().size(), 4);
        // The summary and the chips count the list under them.
        QCOMPARE(screen.orderCountText(), QStringLiteral("4"));
        QCOMPARE(screen.totalSpentText(), spent);
        QCOMPARE(chipLine(screen.chips()), QStringLiteral("*Alle 4, Abgeschlossen 1, Ausstehend 2"));
    };
    const QString spent = QStringLiteral("A$9.99");
    if (known) {
        w.run(screen.reloadFlow());
        listShown(spent);
        QCOMPARE(banner(), QString());
    } else {
        // Before its first load: loading, neither "No orders found" nor "0" and "A$0.00".
        QCOMPARE(screen.area(), QStringLiteral("loading"));
        QCOMPARE(screen.orderCountText(), dash);
        QCOMPARE(screen.totalSpentText(), dash);
    }
    w.api->script("GET", "/order", outageReply(outage), -1);
    const qint64 asked = w.clock->monotonicMicros();
    auto flow = ShopWorld::background(screen.reloadFlow());
    QTRY_VERIFY(w.api->count("GET", "/order") > (known ? 1 : 0));
    if (outage == QLatin1String("held")) {
        QVERIFY(screen.isLoading());
        QCOMPARE(screen.area(), known ? QStringLiteral("list") : QStringLiteral("loading"));
        QCOMPARE(screen.orderCountText(), known ? QStringLiteral("4") : dash);
    }
    w.finish(flow);
    QVERIFY(w.clock->monotonicMicros() - asked <= 31'000'000);
    QVERIFY(!screen.isLoading());
    QCOMPARE(banner(), told);
    if (known) {
        listShown(spent);
    } else {
        QCOMPARE(screen.area(), QStringLiteral("failed"));
        QVERIFY(screen.cards().isEmpty());
        QCOMPARE(screen.orderCountText(), dash);
        QCOMPARE(screen.totalSpentText(), dash);
        QCOMPARE(chipLine(screen.chips()), QStringLiteral("*Alle 0, Abgeschlossen 0, Ausstehend 0"));
    }

    // The service answers again: the retry brings the list.
    w.api->clearScripts();
    w.clock->advance(10s);
    screen.retry();
    QTRY_VERIFY_WITH_TIMEOUT(screen.area() == QLatin1String("list") && !screen.isLoading(), 10000);
    listShown(spent);
}

void TstOrdersScreenController::productsNormalisedOncePerList()
{
    auto &w = world();
    w.run(w.provider->fetchProducts());
    OrdersScreenController &screen = makeScreen(w);
    w.run(screen.reloadFlow());
    const QVariantList first = screen.normalizedProducts();
    QCOMPARE(first.size(), w.provider->products().size());
    // A change that leaves the products alone keeps the normalised list itself.
    screen.setStatusFilter(QStringLiteral("pending"));
    QVERIFY(screen.normalizedProducts().constData() == first.constData());
    // A new list is normalised again, and the names follow it.
    w.api->script("POST", "/public/product",
                  ShopWorld::answer(0, "ok", R"({"products":[{"id":"p-month","name":"Annual","price":7999,"period":365}]})"));
    w.run(w.provider->fetchProducts());
    QCOMPARE(screen.normalizedProducts().size(), 1);
    QCOMPARE(screen.cards().value(0).toMap().value("productName").toString(), QStringLiteral("Jahrespaket"));
}

// The prices come from the shop's products: with none read the cards and the total say
// they are not known (never A$0.00), the screen reads the products itself, and once they
// came the prices show.
void TstOrdersScreenController::pricesWaitForTheProducts()
{
    auto &w = world();
    startAtServiceTime(w);
    QVERIFY(w.provider->products().isEmpty());
    w.api->script("POST", "/public/product", ShopWorld::answer(503, "Maintenance", "null", 503), 1);
    OrdersScreenController &screen = makeScreen(w);
    w.run(screen.reloadFlow());
    const QString dash = QStringLiteral("\u2014");
    QCOMPARE(screen.area(), QStringLiteral("list"));
    QCOMPARE(screen.orderCountText(), QStringLiteral("4"));
    QCOMPARE(screen.totalSpentText(), dash);
    QCOMPARE(column(screen.cards(), "priceText"), (QStringList{dash, dash, dash, dash}));
    QCOMPARE(w.api->count("POST", "/public/product"), 1);

    w.run(screen.reloadFlow());
    QCOMPARE(w.api->count("POST", "/public/product"), 2);
    QCOMPARE(screen.totalSpentText(), QStringLiteral("A$9.99"));
    QCOMPARE(column(screen.cards(), "priceText"), (QStringList{"A$9.99", "A$0.00", "A$24.99", "A$9.99"}));
    // Known, they are not asked for again.
    w.run(screen.reloadFlow());
    QCOMPARE(w.api->count("POST", "/public/product"), 2);
}

void TstOrdersScreenController::backIsALightTapThenAPop()
{
    auto &w = world();
    OrdersScreenController &screen = makeScreen(w);
    QStringList journal;
    RecordingHaptics haptics(&journal);
    setAppHaptics(&haptics);
    RecordingNavigator navigator(journal);
    screen.setNavigator(&navigator);
    screen.back();
    setAppHaptics(nullptr);
    QCOMPARE(journal, (QStringList{"lightImpact", "pop"}));
}

QTEST_GUILESS_MAIN(TstOrdersScreenController)
#include "tst_ordersscreencontroller.moc"
