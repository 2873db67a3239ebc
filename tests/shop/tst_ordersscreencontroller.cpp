// The orders screen's controller against the local service on virtual time: the first
// reload after the first frame, the pull, the filter, and the cancel with its banners.

#include "localizationscope.h"
#include "ordersscreencontroller.h"
#include "tst_shop_support.h"
#include "zelmessenger.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(ScriptedReply)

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

private:
    // A screen under a German catalogue and a banner host.
    OrdersScreenController &makeScreen(ShopWorld &w)
    {
        m_root = new QObject;
        (new LocalizationScope(m_root))->setLocale(QStringLiteral("de"));
        m_host = new BannerHostModel(m_root);
        m_host->setScope(m_root);
        m_host->setExitDuration(0);
        auto *screen = new OrdersScreenController(m_root);
        screen->setApiProvider(w.provider);
        return *screen;
    }
    QString banner() const { return m_host->active() ? m_host->message() : QString(); }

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
    QTRY_COMPARE(idsOf(screen.orders()), (QStringList{"o-7001", "o-7002"}));
    QVERIFY(changed.count() > 0);
    QCOMPARE(w.api->count("GET", "/order"), 1);
    QTRY_VERIFY(!screen.isLoading());

    w.api->script("GET", "/order", ShopWorld::answer(503, "Maintenance", "null", 503));
    screen.reload();
    QTRY_COMPARE(w.api->count("GET", "/order"), 2);
    QTRY_VERIFY(screen.hasError());
    QCOMPARE(screen.errorMessage(), QStringLiteral("Maintenance"));
    // The kept list stays on screen under the error.
    QCOMPARE(idsOf(screen.orders()), (QStringList{"o-7001", "o-7002"}));

    screen.retry();
    QTRY_COMPARE(w.api->count("GET", "/order"), 3);
    QTRY_VERIFY(!screen.hasError());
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
    QCOMPARE(idsOf(screen.filteredOrders()), QStringList{"o-7002"});
    QCOMPARE(idsOf(screen.orders()).size(), 2);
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
        << ShopWorld::delayed(ShopWorld::answer(0, "ok"), 800) << true << false << "Fehler";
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
    collect(completion(screen.cancelOrderFlow(w.provider->orders().value(1).toMap())), cancel);
    if (sessionChanges) {
        QTRY_COMPARE(w.api->count("DELETE", "/order/o-7002"), 1);
        w.service->setAuthToken(QStringLiteral("tok-next"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(cancel->done, 10000);
    QCOMPARE(journal, (QStringList{"close", "0"}));
    QCOMPARE(this->banner(), banner);
    QCOMPARE(m_host->kind(), success ? ZelMessengerType::Success : ZelMessengerType::Error);
    QCOMPARE(w.api->count("GET", "/order"), success ? 2 : 1);
}

void TstOrdersScreenController::closedScreenShowsNoBanner()
{
    auto &w = world();
    OrdersScreenController &screen = makeScreen(w);
    w.run(screen.reloadFlow());
    w.api->script("DELETE", "/order/o-7002", ShopWorld::delayed(ShopWorld::answer(0, "ok"), 600));
    auto cancel = std::make_shared<Outcome<bool>>();
    collect(completion(screen.cancelOrderFlow(w.provider->orders().value(1).toMap())), cancel);
    QTRY_COMPARE(w.api->count("DELETE", "/order/o-7002"), 1);
    screen.dispose();
    QTRY_VERIFY_WITH_TIMEOUT(cancel->done, 10000);
    QVERIFY(!m_host->active());
    // The provider's state still follows the cancel.
    QTRY_COMPARE(w.api->count("GET", "/order"), 2);
}

QTEST_GUILESS_MAIN(TstOrdersScreenController)
#include "tst_ordersscreencontroller.moc"
