// Every request that moves money (a card payment, a balance payment, a status check,
// the order's confirmation, a withdrawal) against every shape its answer may take, and
// what the user does while it is out, against the local service on virtual time. The
// service is held from the moment the request arrives, as a stopped service would be;
// it is let go at once, or after every time limit has run out. Whatever comes back, the
// request ends told, once: the service's own word as it said it, and anything else
// settled from its records, never shown as a failure; and the service's book receives
// one payment per order, one withdrawal per submit, and no cancel of a paid order.

#include "checkouttestsupport.h"
#include "apitestsupport.h"
#include "json.h"
#include "views/dialogresult.h"
#include "walletscreencontroller.h"
#include "withdrawaldialogcontroller.h"

#include <QTest>

using State = CheckoutFlow::PaymentState;

namespace {

const QString kPurchased = QStringLiteral("Purchase successful");
const QString kWithdrawn = QStringLiteral("Withdrawal request submitted successfully");
const QString kCard = QStringLiteral("4242 4242 4242 4242");

// The view's part of the wallet: the withdrawal dialog's controller, gone when dismissed.
class WalletOpener : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QVariant openWithdrawalDialog(const QVariant &args)
    {
        const QVariantMap map = args.toMap();
        result = new DialogResult(this);
        dialog = new WithdrawalDialogController(parent());
        dialog->setWallet(wallet);
        dialog->setAmountCents(map.value("amountCents").toLongLong());
        dialog->setPayoutSettings(map.value("payoutSettings").toMap());
        dialog->open();
        connect(dialog, &WithdrawalDialogController::closeRequested, this, [this]() {
            ++closed;
            dismiss();
        });
        ++opened;
        return QVariant::fromValue<QObject *>(result.data());
    }
    // Cancel, Escape or a tap outside: the dialog goes.
    void dismiss()
    {
        if (result)
            result->complete();
        if (dialog) {
            dialog->dispose();
            dialog->deleteLater();
        }
    }

    QPointer<WalletScreenController> wallet;
    QPointer<WithdrawalDialogController> dialog;
    QPointer<DialogResult> result;
    int opened = 0;
    int closed = 0;
};

// The body of an answer the service wrote, one byte over the client's limit.
QByteArray overTheByteCap()
{
    static const QByteArray body = [] {
        QByteArray b = R"({"code":0,"message":"ok","data":")";
        b.append(QByteArray(ApiClient::kEnvelopeLimit, 'x'));
        return b + R"("})";
    }();
    return body;
}

} // namespace

Q_DECLARE_METATYPE(ScriptedReply)

class TstMoneyOutcomes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyMoneyRequestEndsTold_data();
    void everyMoneyRequestEndsTold();

private:
    // The route the row's request goes to, once it is known.
    void holdAt(const QByteArray &method, const QByteArray &route)
    {
        m_holdMethod = method;
        m_holdRoute = route;
    }
    void payment(const QString &request, const QString &shape, const QString &action, const ScriptedReply &reply,
                 bool scripted);
    void withdrawal(const QString &shape, const QString &action, const ScriptedReply &reply, bool scripted);
    // The held service let go: at once, or after every time limit ran out.
    void letGo(const QString &shape)
    {
        if (shape == QLatin1String("held past every limit")) {
            QVERIFY(m_world->writesLanded());
            m_world->seconds(240);
            QVERIFY(m_world->api->isPaused());
        }
        m_world->api->resume();
        // The answer in before virtual time moves on to the client's limits.
        QTest::qWait(100);
    }
    QString bookOrderStatus(const QString &orderId)
    {
        const ScriptedReply orders = m_world->demoReply("GET", "/order");
        const Json answer = Json::parse(orders.body.toStdString(), nullptr, false);
        for (const Json &order : answer["data"]["orders"])
            if (order.value("id", std::string()) == orderId.toStdString())
                return QString::fromStdString(order.value("status", std::string()));
        return {};
    }
    qint64 bookAvailable()
    {
        const ScriptedReply wallet = m_world->demoReply("GET", "/wallet");
        return Json::parse(wallet.body.toStdString(), nullptr, false)["data"].value("available_balance", qint64(-1));
    }

    QTemporaryDir m_certDir;
    TestCertificates m_certs;
    std::unique_ptr<CheckoutWorld> m_world;
    QByteArray m_holdMethod;
    QByteArray m_holdRoute;
    QStringList m_told;   // every banner shown, in order
    QStringList m_states; // every state the payment dialog showed, in order
};

void TstMoneyOutcomes::initTestCase()
{
    QVERIFY(m_certDir.isValid());
    m_certs = makeTestCertificates(m_certDir.path());
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error));
}

void TstMoneyOutcomes::init()
{
    m_world = std::make_unique<CheckoutWorld>(&m_certs);
    LogCapture::start();
    m_told.clear();
    m_states.clear();
    m_holdMethod.clear();
    m_holdRoute.clear();
    connect(m_world->banners, &BannerHostModel::bannerChanged, this, [this]() {
        if (m_world->banners->active() && (m_told.isEmpty() || m_told.last() != m_world->banners->message()))
            m_told << m_world->banners->message();
    });
    // The service stops as the row's request arrives: nothing is answered until it goes on.
    connect(m_world->api, &LocalService::requestReceived, this, [this](const LoggedRequest &r) {
        if (!m_holdRoute.isEmpty() && r.method == m_holdMethod && r.route == m_holdRoute) {
            m_holdRoute.clear();
            m_world->api->pause();
        }
    });
}

void TstMoneyOutcomes::cleanup()
{
    m_world->api->resume();
    // No row leaves a settlement behind for the next.
    m_world->provider->settlements().dropAll();
    m_world.reset();
}

void TstMoneyOutcomes::everyMoneyRequestEndsTold_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("action");
    QTest::addColumn<ScriptedReply>("reply"); // what the held request is answered with
    QTest::addColumn<bool>("scripted");       // else the service's own answer

    const QByteArray page = "<html><head><title>504 Gateway Time-out</title></head>"
                            "<body><h1>504 Gateway Time-out</h1></body></html>";
    const QList<std::pair<QString, ScriptedReply>> taken = {
        {"408", ScriptedReply::envelope(408, "Request Timeout", "null", 408).takenByBook()},
        {"connection reset after the request", ScriptedReply::reset().takenByBook()},
        {"a 502 page", ScriptedReply::raw(502, "<html><body>502 Bad Gateway</body></html>", "text/html").takenByBook()},
        {"a 504 page", ScriptedReply::raw(504, page, "text/html").takenByBook()},
        {"JSON cut short", ScriptedReply::raw(200, R"({"code":0,"message":"ok","data":{"id":)", "application/json")
                               .takenByBook()},
        {"a JSON array", ScriptedReply::raw(200, "[0,1]", "application/json").takenByBook()},
        {"over the byte cap", ScriptedReply::raw(200, overTheByteCap(), "application/json").takenByBook()},
        {"over the value cap",
         ScriptedReply::envelope(0, "ok", QByteArray::fromStdString(jsonOfValues(json::kMaxValues + 1, false)))
             .takenByBook()},
    };
    for (const char *request : {"card payment", "balance payment", "status check", "confirmation", "withdrawal"}) {
        const QString r = QString::fromLatin1(request);
        ScriptedReply refusal = ScriptedReply::envelope(400, "Your card was declined", "null", 400);
        if (r == QLatin1String("status check"))
            refusal = ScriptedReply::envelope(0, "ok", R"({"status":"failed"})");
        else if (r == QLatin1String("confirmation"))
            refusal = ScriptedReply::envelope(500, "db down", "null", 500);
        else if (r == QLatin1String("withdrawal"))
            refusal = ScriptedReply::envelope(400, "Bank account rejected", "null", 400);
        QList<std::tuple<QString, ScriptedReply, bool>> shapes = {
            {"success", ScriptedReply(), false},
            {"the service's refusal", refusal, true},
            {"held past every limit", ScriptedReply(), false},
        };
        for (const auto &[name, reply] : taken)
            shapes.append({name, reply, true});
        for (const auto &[shape, reply, scripted] : shapes) {
            for (const char *action : {"nothing", "Cancel", "Escape", "Retry", "window closed"})
                QTest::addRow("%s, %s, %s", request, qPrintable(shape), action)
                    << r << shape << QString::fromLatin1(action) << reply << scripted;
        }
    }
}

void TstMoneyOutcomes::everyMoneyRequestEndsTold()
{
    QFETCH(QString, request);
    QFETCH(QString, shape);
    QFETCH(QString, action);
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, scripted);
    if (request == QLatin1String("withdrawal"))
        withdrawal(shape, action, reply, scripted);
    else
        payment(request, shape, action, reply, scripted);
}

void TstMoneyOutcomes::payment(const QString &request, const QString &shape, const QString &action,
                               const ScriptedReply &reply, bool scripted)
{
    const bool refused = shape == QLatin1String("the service's refusal");
    // Refused, the payment or its check leaves the order unpaid; a refused confirmation
    // comes after a paid check.
    const bool paid = !refused || request == QLatin1String("confirmation");
    CheckoutFlow *flow = m_world->openFlow(1999, 5000);
    QVERIFY(flow->orderId());
    const QString orderId = *flow->orderId();
    const QByteArray confirmRoute = "/confirm/order/" + orderId.toUtf8();
    connect(flow, &CheckoutFlow::changed, this, [this, flow]() {
        if (m_states.isEmpty() || m_states.last() != flow->stateName())
            m_states << flow->stateName();
    });
    const bool byQr = request == QLatin1String("status check") || request == QLatin1String("confirmation");
    if (request == QLatin1String("card payment") || request == QLatin1String("balance payment")) {
        holdAt("POST", "/payment");
        if (scripted)
            m_world->api->script("POST", "/payment", reply);
    } else if (request == QLatin1String("confirmation")) {
        holdAt("PUT", confirmRoute);
        if (scripted)
            m_world->api->script("PUT", confirmRoute, reply);
    }
    if (request == QLatin1String("card payment")) {
        flow->selectMethod(QStringLiteral("card"));
        flow->primaryAction();
        QCOMPARE(flow->stateName(), QStringLiteral("cardInput"));
        flow->setCardNumber(kCard);
        flow->setCardExpiry(QStringLiteral("1229"));
        flow->setCardCvc(QStringLiteral("123"));
    } else {
        flow->selectMethod(byQr ? QStringLiteral("alipay") : QStringLiteral("balance"));
    }
    flow->primaryAction();
    if (byQr) {
        QVERIFY(m_world->waitFor([flow] { return flow->stateName() == QLatin1String("qrCode"); }));
        const QByteArray checkRoute = confirmPaymentRoute(*flow);
        if (request == QLatin1String("status check")) {
            holdAt("PUT", checkRoute);
            if (scripted)
                m_world->api->script("PUT", checkRoute, reply);
        }
        // The first check says pending, the second paid; the confirmation follows it.
        if (request == QLatin1String("confirmation"))
            m_world->nextCheck(flow);
        m_world->seconds(int(CheckoutFlow::kPollInterval.count()));
    }
    QVERIFY2(m_world->waitFor([this] { return m_world->api->isPaused() && m_world->api->waitingCount() > 0; }),
             "the request never reached the service");

    // While it is out: the dialog waits, whatever is pressed.
    QVERIFY(!flow->actionEnabled() || byQr);
    if (action == QLatin1String("Cancel")) {
        flow->close();
        QVERIFY(flow->closing() || !m_world->closes.isEmpty());
    } else if (action == QLatin1String("Retry")) {
        // The dialog's one button: it offers no retry while the answer is out.
        QVERIFY(!flow->actionEnabled());
        flow->primaryAction();
    } else if (action == QLatin1String("window closed")) {
        flow->dialogClosed();
    }
    // (Escape reaches nothing: the payment dialog does not close on it.)
    QTest::qWait(50);
    QVERIFY2(!m_states.contains(QStringLiteral("error")), qPrintable(m_states.join(u',')));
    QCOMPARE(m_world->deletes(), 0);

    letGo(shape);
    const bool gone = action == QLatin1String("window closed");
    // Until it is settled, no failure is shown; then the success view and the paid map,
    // or the banner on the screen beneath, or the refusal.
    const QString refusal = request == QLatin1String("status check")
        ? QStringLiteral("Payment was declined")
        : QStringLiteral("We couldn't complete this payment. Please try again or choose another payment method.");
    auto ended = [&] {
        if (paid)
            return m_told.contains(kPurchased)
                || (!m_world->closes.isEmpty() && m_world->closes[0].toMap().value("success").toBool());
        return m_told.contains(refusal) || flow->stateName() == QLatin1String("error");
    };
    QVERIFY2(m_world->runUntil(ended, 30000),
             qPrintable(QStringLiteral("states %1; told %2; closes %3")
                            .arg(m_states.join(u','), m_told.join(u'|'))
                            .arg(m_world->closes.size())));
    m_world->seconds(2);
    QTest::qWait(50);
    if (paid) {
        QVERIFY2(!m_states.contains(QStringLiteral("error")), qPrintable(m_states.join(u',')));
        const bool map = !m_world->closes.isEmpty() && m_world->closes[0].toMap().value("success").toBool();
        // Told once: by the success view and its map (the shop's "Purchase successful"),
        // or by the banner when no dialog was left to show it.
        QCOMPARE(int(map) + int(m_told.count(kPurchased)), 1);
        // A dialog still up shows the success view first; one that went gave the paid
        // map at once only when the checkout knew it paid, else the banner tells.
        if (map && !gone)
            QVERIFY(m_states.contains(QStringLiteral("success")));
        if (gone)
            QCOMPARE(m_told, map ? QStringList() : QStringList{kPurchased});
        // The service's book agrees (a refused confirmation leaves the paid order open).
        if (!refused)
            QCOMPARE(bookOrderStatus(orderId), QStringLiteral("completed"));
        QCOMPARE(m_world->deletes(), 0);
    } else if (action == QLatin1String("Cancel") || gone) {
        QCOMPARE(m_told, QStringList{refusal});
    } else {
        QCOMPARE(flow->stateName(), QStringLiteral("error"));
        QCOMPARE(flow->errorViewText(), refusal);
        QVERIFY(m_told.isEmpty());
    }
    // The book: one payment for the order, one confirmation at most.
    QCOMPARE(m_world->count("POST", "/payment"), 1);
    QCOMPARE(m_world->count("POST", "/order"), 1);
    QVERIFY(m_world->count("PUT", confirmRoute) <= 1);
}

void TstMoneyOutcomes::withdrawal(const QString &shape, const QString &action, const ScriptedReply &reply,
                                  bool scripted)
{
    const bool refused = shape == QLatin1String("the service's refusal");
    auto *screen = new WalletScreenController(m_world->root);
    screen->setApiProvider(m_world->provider);
    auto *opener = new WalletOpener(m_world->root);
    opener->wallet = screen;
    screen->setOpener(opener);
    m_world->run(m_world->provider->loadWallet(), true);
    m_world->run(m_world->provider->loadReferralRules(), true);
    screen->rebuild();
    const qint64 before = m_world->provider->availableBalance();
    QVERIFY(before > 0);
    screen->withdraw();
    QVERIFY(m_world->waitFor([&] { return opener->dialog != nullptr; }));
    QPointer<WithdrawalDialogController> dialog = opener->dialog;
    const QVariantMap aud{{"name", "Ann Lee"}, {"account1", "062000"}, {"account2", "12345678"}, {"address", "1 George St"},
                          {"city", "Sydney"}, {"region", "NSW"}, {"postcode", "2000"}};
    for (auto it = aud.cbegin(); it != aud.cend(); ++it)
        dialog->setProperty(it.key().toUtf8(), it.value());
    holdAt("PUT", "/wallet");
    if (scripted)
        m_world->api->script("PUT", "/wallet", reply);
    dialog->submit();
    QVERIFY2(m_world->waitFor([this] { return m_world->api->isPaused() && m_world->api->waitingCount() > 0; }),
             "the withdrawal never reached the service");
    QVERIFY(dialog->busy() && !dialog->canSubmit());

    if (action == QLatin1String("Retry")) {
        // A second press, and the wallet's own submit: nothing more goes out.
        dialog->submit();
        screen->submitWithdrawal(dialog->values(), QPointer<QObject>(dialog.data()));
    } else if (action == QLatin1String("Cancel") || action == QLatin1String("Escape")) {
        opener->dismiss();
    } else if (action == QLatin1String("window closed")) {
        opener->dismiss();
        screen->dispose();
        delete screen;
    }
    QTest::qWait(50);
    QVERIFY(m_told.isEmpty());

    letGo(shape);
    QVERIFY2(m_world->runUntil([&] { return !m_told.isEmpty() && !WalletScreenController::withdrawalPending(); }, 30000),
             qPrintable(m_told.join(u'|')));
    m_world->seconds(2);
    QTest::qWait(50);
    if (refused) {
        QCOMPARE(m_told, QStringList{QStringLiteral("Bank account rejected")});
        QCOMPARE(bookAvailable(), before);
        if (dialog) {
            // The form is back as typed.
            QVERIFY(dialog->canSubmit());
            QCOMPARE(dialog->name(), QStringLiteral("Ann Lee"));
        }
    } else {
        // Told once, as a success, and the dialog that was still open is closed.
        QCOMPARE(m_told, QStringList{kWithdrawn});
        QCOMPARE(bookAvailable(), qint64(0));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(m_world->provider->availableBalance(), qint64(0));
    }
    // The book: one withdrawal for one submit.
    QCOMPARE(m_world->count("PUT", "/wallet"), 1);
    QCOMPARE(opener->opened, 1);
}

QTEST_MAIN(TstMoneyOutcomes)
#include "tst_moneyoutcomes.moc"
