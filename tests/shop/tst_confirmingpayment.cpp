// While a payment of the account is being confirmed from the service's records, nothing
// offers the same money again: the shop's product card, the confirmation's purchase, the
// renewal and the trial upgrade start no purchase and say why, the orders screen offers
// no cancel of the order being settled, and a payment dialog's Retry stays off; once the
// records say how it ended, each is offered again. Against the local service on virtual
// time, with the shop's and the orders screen's controllers and a real checkout behind
// the shop's payment opener. Also what the payment dialog's summary shows as the amount.

#include "checkouttestsupport.h"
#include "fakeshopopener.h"
#include "money.h"
#include "ordersscreencontroller.h"
#include "paymentdialogopener.h"
#include "shopscreencontroller.h"

#include <QScopeGuard>
#include <QTest>

using State = CheckoutFlow::PaymentState;
using namespace std::chrono_literals;

namespace {

const QString kConfirming = QStringLiteral("A payment is still being confirmed. Please wait until it is confirmed before "
                                           "buying again.");
const QVariantMap kMonthly{{"id", "p-month"}, {"name", "Monthly"}, {"price", 999}, {"displayPrice", 999}, {"period", 30}};

} // namespace

class TstConfirmingPayment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void nothingOffersItAgain_data();
    void nothingOffersItAgain();
    void amountIsWhatTheMethodPays_data();
    void amountIsWhatTheMethodPays();

private:
    // The shop's payment opener: a checkout under the root, as the dialog would hold it.
    ShopScreenController::PaymentOpener opener()
    {
        return [this](QObject *, const QVariantMap &entry, qint64 price, std::optional<qint64> balance) {
            auto *result = new DialogResult(m_world->root);
            auto *flow = new CheckoutFlow(paymentDialogInputs(entry, price, balance), m_world->root);
            flow->setApiProvider(m_world->provider);
            QObject::connect(flow, &CheckoutFlow::closeRequested, result, [result, flow](const QVariant &value) {
                result->complete(value);
                QMetaObject::invokeMethod(flow, [flow]() { flow->dialogClosed(); }, Qt::QueuedConnection);
            });
            m_flows.append(flow);
            flow->start();
            return result;
        };
    }
    int purchaseDialogs() const { return int(m_shopOpener->methods().count(QStringLiteral("openPurchaseDialog"))); }
    // The checkout the shop opened last, paying by method up to its payment request.
    void pay(CheckoutFlow *flow, const QString &method)
    {
        QVERIFY(m_world->waitFor([flow] { return flow->status() == State::selectMethod; }));
        flow->selectMethod(method);
        flow->primaryAction();
        if (method == QLatin1String("card")) {
            QCOMPARE(flow->status(), State::cardInput);
            flow->setCardNumber(QStringLiteral("4242 4242 4242 4242"));
            flow->setCardExpiry(QStringLiteral("1229"));
            flow->setCardCvc(QStringLiteral("123"));
            flow->primaryAction();
        }
    }

    QTemporaryDir m_certDir;
    TestCertificates m_certs;
    std::unique_ptr<CheckoutWorld> m_world;
    FakeShopOpener *m_shopOpener = nullptr;
    ShopScreenController *m_shop = nullptr;
    QList<QPointer<CheckoutFlow>> m_flows;
};

void TstConfirmingPayment::initTestCase()
{
    QVERIFY(m_certDir.isValid());
    m_certs = makeTestCertificates(m_certDir.path());
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error));
}

void TstConfirmingPayment::init()
{
    m_world = std::make_unique<CheckoutWorld>(&m_certs);
    // The tap throttle is process-wide: every test starts a day past the last one.
    static int round = 0;
    m_world->clock->advance(std::chrono::hours(24 * ++round));
    m_world->run(m_world->provider->refreshShopData(true));
    QVERIFY(!m_world->provider->products().isEmpty());
    m_shopOpener = new FakeShopOpener;
    m_shopOpener->setParent(m_world->root);
    m_shop = new ShopScreenController(m_world->root);
    m_shop->setApiProvider(m_world->provider);
    m_shop->setOpener(m_shopOpener);
    m_shop->setPaymentOpener(opener());
    m_flows.clear();
    m_world->api->clearLog();
}

void TstConfirmingPayment::cleanup()
{
    m_world.reset();
    m_shop = nullptr;
    m_shopOpener = nullptr;
}

void TstConfirmingPayment::nothingOffersItAgain_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<ScriptedReply>("reply"); // what POST /payment answers; for the QR method, its check's
    QTest::addColumn<QString>("offer");       // what the user reaches for while it is confirmed

    QTest::newRow("card, no answer in time: Cancel, then Buy on the card")
        << "card" << ScriptedReply::hang() << "product card";
    QTest::newRow("balance, connection lost: Cancel, then the confirmation's purchase")
        << "balance" << ScriptedReply::reset() << "purchase";
    QTest::newRow("card, no answer in time: Cancel, then Renew") << "card" << ScriptedReply::hang() << "renew";
    QTest::newRow("balance, no answer in time: Cancel, then the trial's upgrade")
        << "balance" << ScriptedReply::hang() << "upgrade";
    QTest::newRow("QR method, Cancel while its check is unanswered: Buy on the card")
        << "alipay" << ScriptedReply::hang() << "product card";
    QTest::newRow("card, no answer in time: the orders screen's cancel of its order")
        << "card" << ScriptedReply::hang() << "orders";
    QTest::newRow("QR method, Cancel while its check is unanswered: the orders screen's cancel")
        << "alipay" << ScriptedReply::hang() << "orders";
    QTest::newRow("balance, connection lost: Retry of another payment dialog")
        << "balance" << ScriptedReply::reset() << "retry";
}

void TstConfirmingPayment::nothingOffersItAgain()
{
    QFETCH(QString, method);
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, offer);
    const bool qr = method == QLatin1String("alipay");

    // Bought from the shop; the answer (for the QR method, the check when Cancel is
    // pressed during the wait) says nothing the service wrote.
    auto buying = m_shop->purchase(m_shopOpener, kMonthly, 1);
    QCOMPARE(m_flows.size(), 1);
    CheckoutFlow *flow = m_flows.first();
    if (!qr)
        m_world->api->script("POST", "/payment", reply);
    pay(flow, method);
    QVERIFY(m_world->waitFor([this] { return m_world->count("POST", "/payment") == 1; }));
    if (qr) {
        QVERIFY(m_world->waitFor([flow] { return flow->status() == State::qrCode; }));
        const QByteArray check = confirmPaymentRoute(*flow);
        // The check is sent again after a time-out: none of its tries is answered.
        m_world->api->script("PUT", check, reply, -1);
        flow->close();
        QVERIFY(m_world->waitFor([&] { return m_world->count("PUT", check) == 1; }));
    }
    if (reply.kind == ScriptedReply::Kind::hang) {
        QVERIFY(m_world->writesLanded());
        QVERIFY2(m_world->runUntil([flow] { return flow->outcomeUnknown(); }), qPrintable(flow->stateName()));
    }
    QVERIFY2(m_world->waitFor([flow] { return flow->outcomeUnknown(); }), qPrintable(flow->stateName()));
    const QString orderId = flow->orderId().value_or(QString());
    QVERIFY(!orderId.isEmpty());
    if (!qr) {
        QCOMPARE(flow->status(), State::confirming);
        flow->close();
    }
    QCOMPARE(m_world->run(std::move(buying)), false);
    QVERIFY(m_world->provider->settlements().paymentOpen());
    const int orders = m_world->count("POST", "/order");

    QPointer<CheckoutFlow> other;
    // The throttles of a purchase's taps are past.
    m_world->seconds(1);
    if (offer == QLatin1String("product card")) {
        m_shop->onProductTap(kMonthly);
    } else if (offer == QLatin1String("purchase")) {
        QCOMPARE(m_world->run(m_shop->purchase(m_shopOpener, kMonthly, 1)), false);
    } else if (offer == QLatin1String("renew")) {
        m_world->run(m_shop->renewMembership());
    } else if (offer == QLatin1String("upgrade")) {
        m_shop->upgradeTrial();
    } else if (offer == QLatin1String("orders")) {
        auto *ordersScreen = new OrdersScreenController(m_world->root);
        ordersScreen->setApiProvider(m_world->provider);
        m_world->run(ordersScreen->reloadFlow(false));
        QVariantMap entry;
        for (const QVariant &o : ordersScreen->orders())
            if (o.toMap().value("id").toString() == orderId)
                entry = o.toMap();
        QCOMPARE(entry.value("status").toString(), QStringLiteral("pending"));
        const QVariantMap detail = ordersScreen->detail(entry);
        QCOMPARE(detail.value("action").toString(), QStringLiteral("close"));
        QCOMPARE(detail.value("note").toString(), QStringLiteral("Confirming your payment..."));
        // A detail still showing the cancel from before sends nothing either.
        m_world->run(ordersScreen->cancelOrderFlow(entry));
        QCOMPARE(m_world->banner(), QStringLiteral("Confirming your payment..."));
        // Another pending order keeps its cancel.
        for (const QVariant &o : ordersScreen->orders())
            if (o.toMap().value("id").toString() != orderId && o.toMap().value("status") == QLatin1String("pending"))
                QCOMPARE(ordersScreen->detail(o.toMap()).value("action").toString(), QStringLiteral("cancel"));
    } else if (offer == QLatin1String("retry")) {
        // A dialog that was already up, refused by the service, waits for the one being
        // confirmed before it may pay again.
        other = m_world->makeFlow();
        other->start();
        QVERIFY(m_world->waitFor([&other] { return other->status() == State::selectMethod; }));
        m_world->api->script("POST", "/payment", ScriptedReply::envelope(400, "Declined", "null", 400));
        other->selectMethod(QStringLiteral("balance"));
        other->primaryAction();
        QVERIFY(m_world->waitFor([&other] { return other->status() == State::error; }));
        QVERIFY(!other->actionEnabled());
        other->primaryAction();
        m_world->run(other->retry());
        QCOMPARE(other->status(), State::error);
    }
    if (offer != QLatin1String("orders") && offer != QLatin1String("retry"))
        QCOMPARE(m_world->banner(), kConfirming);
    QCOMPARE(purchaseDialogs(), 0);
    QCOMPARE(m_flows.size(), 1);
    // No second payment, no other order for this money, no cancel of the one settled.
    QCOMPARE(m_world->count("POST", "/payment"), offer == QLatin1String("retry") ? 2 : 1);
    QCOMPARE(m_world->count("POST", "/order"), orders + (offer == QLatin1String("retry") ? 1 : 0));
    QCOMPARE(m_world->deletes(), 0);

    // The records say it was paid: the shop offers the plan again, and Retry comes back.
    m_world->api->clearScripts();
    const QByteArray completed = R"({"orders":[{"id":")" + orderId.toUtf8()
        + R"(","product_id":"p-month","amount":1,"status":"completed"}]})";
    m_world->api->script("GET", "/order", ScriptedReply::envelope(0, "ok", completed), -1);
    if (qr)
        m_world->api->script("PUT", confirmPaymentRoute(*flow), ScriptedReply::envelope(0, "ok", R"({"status":"succeeded"})"),
                             -1);
    QVERIFY(m_world->runUntil([this] { return !m_world->provider->settlements().paymentOpen(); }));
    QVERIFY2(m_world->runUntil([this] { return m_world->banner() == QLatin1String("Purchase successful"); }),
             qPrintable(m_world->banner()));
    if (other)
        QVERIFY(other->actionEnabled());
    m_world->seconds(1);
    m_shop->onProductTap(kMonthly);
    QCOMPARE(purchaseDialogs(), 1);
    QCOMPARE(m_world->count("POST", "/payment"), offer == QLatin1String("retry") ? 2 : 1);
}

void TstConfirmingPayment::amountIsWhatTheMethodPays_data()
{
    QTest::addColumn<QString>("code");   // the promo code applied, if any
    QTest::addColumn<QString>("method"); // the method chosen
    QTest::addColumn<QString>("shown");  // the summary's amount then

    // A$9.99; FRIEND20 takes 20 %, the fixed code the whole amount.
    QTest::newRow("20 %, balance: what the wallet pays") << "FRIEND20" << "balance" << "A$7.99";
    QTest::newRow("20 %, card: the full amount, 20 % back") << "FRIEND20" << "card" << "A$9.99";
    QTest::newRow("20 %, QR method: the full amount, 20 % back") << "FRIEND20" << "alipay" << "A$9.99";
    QTest::newRow("no promo, balance") << "" << "balance" << "A$9.99";
    QTest::newRow("100 %, balance: the free order keeps its amount") << "FIXED" << "balance" << "A$9.99";
}

// The summary's amount is what the chosen method takes: the balance pays the amount less
// a promo below 100 %, as the wallet is charged; card and QR pay the whole amount and get
// the discount back. It stays so up to the paid view.
void TstConfirmingPayment::amountIsWhatTheMethodPays()
{
    QFETCH(QString, code);
    QFETCH(QString, method);
    QFETCH(QString, shown);
    // The deployment's fixed code, for the app and the local service alike.
    qputenv("VANTOREL_PROMO_CODE", "ZELGIFT");
    const auto unset = qScopeGuard([] { qunsetenv("VANTOREL_PROMO_CODE"); });
    CheckoutFlow *flow = m_world->openFlow(999, std::nullopt);
    QCOMPARE(flow->amountText(), QStringLiteral("A$9.99"));
    if (!code.isEmpty()) {
        flow->setPromoText(code == QLatin1String("FIXED") ? flow->promoHint() : code);
        flow->applyPromoCode();
        QVERIFY(m_world->waitFor([flow] { return !flow->promoBusy(); }));
        QVERIFY(flow->promoApplied());
    }
    QVERIFY(m_world->waitFor([flow] {
        for (const QVariant &tile : flow->methodTiles())
            if (tile.toMap()["id"] == QLatin1String("balance"))
                return tile.toMap()["enabled"].toBool();
        return false;
    }));
    // Chosen, and changed back: the amount follows the method.
    flow->selectMethod(method);
    QCOMPARE(flow->amountText(), shown);
    flow->selectMethod(method == QLatin1String("balance") ? QStringLiteral("card") : QStringLiteral("balance"));
    flow->selectMethod(method);
    QCOMPARE(flow->amountText(), shown);
    if (method != QLatin1String("balance"))
        return;
    m_world->run(m_world->provider->loadWallet());
    const qint64 available = m_world->provider->availableBalance();
    QVERIFY(available >= 999);
    flow->primaryAction();
    QVERIFY2(m_world->waitFor([flow] { return flow->status() == State::success; }), qPrintable(flow->errorViewText()));
    QCOMPARE(flow->amountText(), shown);
    // The wallet was charged what the summary said.
    m_world->run(m_world->provider->loadWallet());
    const qint64 charged = available - m_world->provider->availableBalance();
    QCOMPARE(formatAudCents(double(charged)), code == QLatin1String("FIXED") ? QStringLiteral("A$0.00") : shown);
}

QTEST_MAIN(TstConfirmingPayment)
#include "tst_confirmingpayment.moc"
