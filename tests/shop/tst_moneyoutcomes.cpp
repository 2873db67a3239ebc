// Every request that moves money (a card payment, a balance payment, a status check,
// the order's confirmation, a withdrawal) against every shape its answer may take, and
// what the user does while it is out, against the local service on virtual time. The
// service is held from the moment the request arrives, as a stopped service would be;
// it is let go at once, or after every time limit has run out. Whatever comes back, the
// request ends told, once: the service's own word as it said it, and anything else
// settled from its records, never shown as a failure; and the service's book receives
// one payment per order, one withdrawal per submit, and no cancel of a paid order.
//
// Two more tables give the service a slow book: the answer is lost once the request was
// taken, and the records show it open ("pending", no transaction yet) until it is booked
// late, refused, or never. The first goes through the records' shapes with the user doing
// nothing; the second through what the user does meanwhile, on any screen, across a
// sign-out, another account and a restart. Silence is no answer: the outcome is told once,
// from the evidence, or as not confirmed once the window has gone by, never before.

#include "checkouttestsupport.h"
#include "accountbook.h"
#include "apitestsupport.h"
#include "json.h"
#include "ordersscreencontroller.h"
#include "sharedhttpclient.h"
#include "shopscreencontroller.h"
#include "views/dialogresult.h"
#include "walletscreencontroller.h"
#include "withdrawaldialogcontroller.h"

#include <QTest>

using State = CheckoutFlow::PaymentState;
using Ended = MoneySettlement::Outcome;
using namespace std::chrono_literals;

namespace {

const QString kPurchased = QStringLiteral("Purchase successful");
const QString kWithdrawn = QStringLiteral("Withdrawal request submitted successfully");
const QString kCard = QStringLiteral("4242 4242 4242 4242");
const QString kDeclined = QStringLiteral("Payment was declined");
const QString kPaymentTimedOut = QStringLiteral("Payment verification timed out. Please check your order status.");
const QString kWithdrawalNotConfirmed = QStringLiteral(
    "We could not confirm whether your withdrawal was made. Please check the transaction history of your wallet "
    "before you withdraw again.");
// The withdrawal form as the user fills it in.
const QVariantMap kAud{{"name", "Ann Lee"}, {"account1", "062000"}, {"account2", "12345678"}, {"address", "1 George St"},
                       {"city", "Sydney"}, {"region", "NSW"}, {"postcode", "2000"}};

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

// The body of an answer the service wrote, one byte over the money routes' limit (the
// record reads have it too).
QByteArray overTheByteCap()
{
    static const QByteArray body = [] {
        const QByteArray head = R"({"code":0,"message":"ok","data":")";
        const QByteArray tail = R"("})";
        return head + QByteArray(ApiClient::kMoneyEnvelopeLimit + 1 - head.size() - tail.size(), 'x') + tail;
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
    void recordShapes_data();
    void recordShapes();
    void userMoves_data();
    void userMoves();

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

    // ---- the slow book ----
    Account &member() { return *m_world->api->book().findDemo("member"); }
    // Virtual time jumps to each next timer, every request out answered first, until done
    // or virtual time reaches limit.
    bool settleUntil(const std::function<bool()> &done, std::chrono::minutes limit = 20min)
    {
        VirtualClock &clock = *m_world->clock;
        const qint64 until = clock.monotonicMicros() + std::chrono::microseconds(limit).count();
        QElapsedTimer real;
        real.start();
        while (!done() && real.elapsed() < 120000) {
            QTest::qWaitFor([] { return sharedHttpClient()->inFlight() == 0; }, 5000);
            QTest::qWait(5);
            if (done())
                break;
            qint64 next = clock.nextDueMicros();
            if (next < 0) {
                // Nothing waits for time, once what was under way had its moment: the
                // rest of the span passes at once.
                QTest::qWait(20);
                next = clock.nextDueMicros();
            }
            if (next < 0 || next > until) {
                clock.advance(std::chrono::microseconds(std::max<qint64>(0, until - clock.monotonicMicros())));
                QTest::qWait(5);
                break;
            }
            clock.advance(std::chrono::microseconds(std::max<qint64>(0, next - clock.monotonicMicros())));
        }
        return done();
    }
    qint64 sinceSent() const { return (m_endedAt - m_sentAt) / 1'000'000; }
    // Each ending settlement of the provider, when and how it ended.
    void watchSettlements()
    {
        connect(&m_world->provider->settlements(), &MoneySettlements::ending, this, [this](MoneySettlement *s) {
            if (s->outcome() == Ended::dropped)
                return;
            m_endedAt = m_world->clock->monotonicMicros();
            m_outcomes << s->outcome();
        });
    }
    void watchStates(CheckoutFlow *flow)
    {
        connect(flow, &CheckoutFlow::changed, this, [this, flow]() {
            if (m_states.isEmpty() || m_states.last() != flow->stateName())
                m_states << flow->stateName();
            // While it is being confirmed the dialog offers nothing again.
            if (flow->settlement() && flow->settlement()->isOpen() && flow->actionEnabled())
                m_offeredAgain = true;
        });
    }
    // A checkout paid by method whose answer is lost once the service took the payment;
    // the records are being read when it returns.
    CheckoutFlow *lostPayment(const QString &method);
    // The wallet with its dialog filled in and submitted, the answer lost once the
    // service took the withdrawal; the records are being read when it returns.
    bool lostWithdrawal(const std::function<void()> &beforeLoad = {});
    // The program ends and starts again with the same store and session.
    void restart();
    void signOut();
    bool signInAs(const char *demoName);
    // The requests to method route made with the token of the demo account.
    int requestsAs(const char *demoName, const QByteArray &method, const QByteArray &route)
    {
        const QByteArray bearer =
            "Bearer " + QByteArray::fromStdString(m_world->api->book().demoToken(*m_world->api->book().findDemo(demoName)));
        int n = 0;
        for (const LoggedRequest &r : m_world->requestsTo(method, route))
            n += r.header("Authorization") == bearer ? 1 : 0;
        return n;
    }
    int recordReads(bool payment) const
    {
        return payment ? m_world->count("GET", "/order") : m_world->count("POST", "/wallet");
    }

    QTemporaryDir m_certDir;
    TestCertificates m_certs;
    std::unique_ptr<CheckoutWorld> m_world;
    qint64 m_sentAt = 0;  // virtual monotonic, as the request left
    qint64 m_endedAt = 0; // as the last settlement ended
    QList<Ended> m_outcomes;
    bool m_offeredAgain = false;
    QPointer<WalletScreenController> m_screen;
    QPointer<WalletOpener> m_opener;
    qint64 m_available = 0; // what the wallet showed available before the withdrawal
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
    // The book's late bookings fall due on the virtual clock, and are dated by it.
    VirtualClock *clock = m_world->clock;
    m_world->api->book().setClock([clock] { return clock->wallMicros() / 1000; });
    watchSettlements();
    m_told.clear();
    m_states.clear();
    m_outcomes.clear();
    m_offeredAgain = false;
    m_sentAt = m_endedAt = m_available = 0;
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
    if (m_world->provider)
        m_world->provider->settlements().pause();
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
    for (auto it = kAud.cbegin(); it != kAud.cend(); ++it)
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
    QVERIFY2(m_world->runUntil([&] { return !m_told.isEmpty() && !m_world->provider->settlements().withdrawalOpen(); }, 30000),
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

// ---- the slow book ----

CheckoutFlow *TstMoneyOutcomes::lostPayment(const QString &method)
{
    CheckoutFlow *flow = m_world->openFlow(1999, 5000);
    if (!flow->orderId())
        return nullptr;
    watchStates(flow);
    m_world->api->script("POST", "/payment", ScriptedReply::reset().takenByBook());
    flow->selectMethod(method);
    if (method == QLatin1String("card")) {
        flow->primaryAction();
        flow->setCardNumber(kCard);
        flow->setCardExpiry(QStringLiteral("1229"));
        flow->setCardCvc(QStringLiteral("123"));
    }
    m_sentAt = m_world->clock->monotonicMicros();
    flow->primaryAction();
    if (!m_world->waitFor([flow] { return flow->settlement() && flow->settlement()->readingRecords(); }))
        return nullptr;
    return flow;
}

bool TstMoneyOutcomes::lostWithdrawal(const std::function<void()> &beforeLoad)
{
    m_screen = new WalletScreenController(m_world->root);
    m_screen->setApiProvider(m_world->provider);
    m_opener = new WalletOpener(m_world->root);
    m_opener->wallet = m_screen;
    m_screen->setOpener(m_opener);
    if (beforeLoad)
        beforeLoad();
    m_world->run(m_world->provider->loadWallet(), true);
    m_world->run(m_world->provider->loadReferralRules(), true);
    m_screen->rebuild();
    m_available = m_world->provider->availableBalance();
    m_screen->withdraw();
    if (!m_world->waitFor([this] { return m_opener->dialog != nullptr; }))
        return false;
    for (auto it = kAud.cbegin(); it != kAud.cend(); ++it)
        m_opener->dialog->setProperty(it.key().toUtf8(), it.value());
    m_world->api->script("PUT", "/wallet", ScriptedReply::reset().takenByBook());
    m_sentAt = m_world->clock->monotonicMicros();
    m_opener->dialog->submit();
    return m_world->waitFor([this] {
        const MoneySettlement *s = m_world->provider->settlements().open(MoneySettlement::Kind::withdrawal);
        return s && s->readingRecords();
    });
}

void TstMoneyOutcomes::restart()
{
    if (m_screen) {
        m_screen->dispose();
        delete m_screen;
    }
    m_world->takeDown(m_world->provider);
    m_world->takeDown(m_world->store);
    AppDataStore::Platform platform;
    platform.deviceDescriptor = [] { return QVariantMap{{"name", "PC"}, {"serial", "S1"}, {"system", "windows 11"}}; };
    platform.appVersion = [] { return QStringLiteral("1.0.0"); };
    platform.platformLocale = [] { return AppLocale{QStringLiteral("en"), QString()}; };
    m_world->makeStore(*m_world->prefs, platform);
    m_world->makeProvider();
    watchSettlements();
}

void TstMoneyOutcomes::signOut()
{
    m_world->run(m_world->provider->logout(true));
    QVERIFY(!m_world->provider->isLoggedIn());
}

bool TstMoneyOutcomes::signInAs(const char *demoName)
{
    return m_world->signInDemo(demoName);
}

void TstMoneyOutcomes::recordShapes_data()
{
    QTest::addColumn<QString>("request"); // the payment's method, or "withdrawal"
    QTest::addColumn<QString>("wallet");  // a shape of the wallet's own, or none
    QTest::addColumn<int>("late");        // seconds from the request to its booking
    QTest::addColumn<int>("end");         // LateEnd
    QTest::addColumn<int>("outcome");     // MoneySettlement::Outcome

    const int taken = int(Ended::taken);
    const int unconfirmed = int(Ended::unconfirmed);
    for (const char *request : {"card", "balance", "alipay", "withdrawal"}) {
        const bool withdrawal = QByteArrayView(request) == "withdrawal";
        const auto row = [request](const char *shape) -> QTestData & { return QTest::addRow("%s, %s", request, shape); };
        for (const auto &[late, shape] : {std::pair{40, "pending 40 s, then completed"},
                                          std::pair{180, "pending 3 min, then completed"},
                                          std::pair{840, "pending 14 min, then completed"}})
            row(shape) << request << QString() << late << int(LateEnd::booked) << taken;
        // Only a payment's records can say it was refused: a withdrawal refused leaves no
        // trace, which is no answer.
        row("pending 3 min, then refused") << request << QString() << 180 << int(LateEnd::refused)
                                           << (withdrawal ? unconfirmed : int(Ended::notTaken));
        row("silent for the whole window") << request << QString() << 0 << int(LateEnd::never) << unconfirmed;
    }
    const auto wallet = [](const char *shape, int late, LateEnd end, int outcome) {
        QTest::addRow("withdrawal, %s", shape) << "withdrawal" << shape << late << int(end) << outcome;
    };
    wallet("no available_balance", 180, LateEnd::booked, taken);
    wallet("a commission credited meanwhile", 180, LateEnd::booked, taken);
    wallet("the list unknown at submit, a reversal meanwhile", 180, LateEnd::refused, unconfirmed);
    wallet("a history of 3 MiB", 40, LateEnd::booked, taken);
    wallet("a history over 4 MiB", 40, LateEnd::booked, unconfirmed);
}

void TstMoneyOutcomes::recordShapes()
{
    QFETCH(QString, request);
    QFETCH(QString, wallet);
    QFETCH(int, late);
    QFETCH(int, end);
    QFETCH(int, outcome);
    const bool payment = request != QLatin1String("withdrawal");
    const Ended expected = Ended(outcome);
    AccountBook &book = m_world->api->book();
    book.bookNextLate(payment ? LateKind::payment : LateKind::withdrawal, qint64(late) * 1000, LateEnd(end));
    // Not taken from the records comes as soon as they say so; not confirmed only once the
    // window has gone by; both within one pause of the reads.
    const int from = expected == Ended::unconfirmed ? int(std::chrono::seconds(MoneySettlement::kMoneyWindow).count())
                                                      : late;
    const int by = from + 65;

    if (payment) {
        CheckoutFlow *flow = lostPayment(request);
        QVERIFY(flow);
        const QString orderId = *flow->orderId();
        QVERIFY2(settleUntil([this] { return !m_outcomes.isEmpty(); }), qPrintable(m_states.join(u',')));
        QVERIFY2(sinceSent() >= from && sinceSent() < by, qPrintable(QString::number(sinceSent())));
        QCOMPARE(m_outcomes, QList<Ended>{expected});
        QVERIFY(!m_offeredAgain);
        if (expected == Ended::taken) {
            // Told by the success view, which closes with the paid map.
            QVERIFY(settleUntil([this] { return !m_world->closes.isEmpty(); }, 1min));
            QVERIFY(m_world->closes[0].toMap().value("success").toBool());
            QVERIFY(m_states.contains(QStringLiteral("success")));
            QVERIFY2(!m_states.contains(QStringLiteral("error")), qPrintable(m_states.join(u',')));
            QCOMPARE(bookOrderStatus(orderId), QStringLiteral("completed"));
        } else {
            // Told by the dialog, only now; Retry is offered from here on.
            QCOMPARE(flow->stateName(), QStringLiteral("error"));
            QCOMPARE(m_states.indexOf(QStringLiteral("error")), m_states.size() - 1);
            QCOMPARE(flow->errorViewText(), expected == Ended::notTaken ? kDeclined : kPaymentTimedOut);
            QCOMPARE(bookOrderStatus(orderId), expected == Ended::notTaken ? QStringLiteral("failed")
                                                                            : QStringLiteral("pending"));
        }
        m_world->seconds(2);
        QVERIFY2(m_told.isEmpty(), qPrintable(m_told.join(u'|')));
        QCOMPARE(m_world->count("POST", "/payment"), 1);
        QCOMPARE(m_world->count("POST", "/order"), 1);
        QCOMPARE(m_world->deletes(), 0);
        return;
    }

    std::function<void()> beforeLoad;
    if (wallet == QLatin1String("no available_balance")) {
        beforeLoad = [this] { member().wallet.erase("available_balance"); };
    } else if (wallet.startsWith(QLatin1String("the list unknown"))) {
        beforeLoad = [this, &book] {
            m_world->api->script("POST", "/wallet", ScriptedReply::envelope(500, "db down", "null", 500));
            // A withdrawal of the same amount made a moment ago: only the list read before
            // the submit tells it apart from this one.
            const qint64 available = member().wallet.value("available_balance", qint64(0));
            member().transactions.insert(member().transactions.begin(),
                                         OJson{{"id", "tx-1010"}, {"type", "debit"}, {"reason", "withdrawal"},
                                               {"amount", available}, {"created_at", book.isoNow()}});
        };
    } else if (wallet == QLatin1String("a history of 3 MiB")) {
        beforeLoad = [this, &book] {
            member().transactions.push_back(OJson{{"id", "tx-0001"}, {"type", "credit"}, {"reason", "deposit"},
                                                  {"amount", 0}, {"reference", std::string(3 << 20, 'r')},
                                                  {"created_at", book.isoNow()}});
        };
    }
    QVERIFY(lostWithdrawal(beforeLoad));
    QVERIFY(m_available > 0);
    if (wallet.startsWith(QLatin1String("the list unknown")))
        QVERIFY(m_world->count("POST", "/wallet") >= 2);
    // What moves the balance meanwhile, or a list no longer to be read.
    const auto move = [this, &book](const char *reason, qint64 amount) {
        for (const char *key : {"balance", "available_balance"})
            member().wallet[key] = member().wallet.value(key, qint64(0)) + amount;
        member().transactions.insert(member().transactions.begin(),
                                     OJson{{"id", "tx-1011"}, {"type", amount < 0 ? "debit" : "credit"},
                                           {"reason", reason}, {"amount", amount < 0 ? -amount : amount},
                                           {"created_at", book.isoNow()}});
    };
    if (wallet == QLatin1String("a commission credited meanwhile"))
        move("commission", 1200);
    else if (wallet.startsWith(QLatin1String("the list unknown")))
        move("commission_reversal", -350);
    else if (wallet == QLatin1String("a history over 4 MiB"))
        m_world->api->script("POST", "/wallet", ScriptedReply::raw(200, overTheByteCap(), "application/json"), -1);
    QVERIFY2(settleUntil([this] { return !m_outcomes.isEmpty(); }), qPrintable(m_told.join(u'|')));
    QVERIFY2(sinceSent() >= from && sinceSent() < by, qPrintable(QString::number(sinceSent())));
    QCOMPARE(m_outcomes, QList<Ended>{expected});
    m_world->seconds(2);
    QTest::qWait(50);
    QCOMPARE(m_told, QStringList{expected == Ended::taken ? kWithdrawn : kWithdrawalNotConfirmed});
    if (expected == Ended::taken)
        QTRY_VERIFY(!m_opener->dialog);
    // The book: one withdrawal for one submit.
    QCOMPARE(m_world->count("PUT", "/wallet"), 1);
    QCOMPARE(m_opener->opened, 1);
    QCOMPARE(int(member().withdrawals.size()), 1);
}

void TstMoneyOutcomes::userMoves_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("move");

    for (const char *move : {"Cancel", "Retry", "window closed, started again", "buying again", "cancelling on Orders",
                             "signing out and in", "another account signing in"})
        QTest::addRow("payment, %s", move) << "payment" << move;
    for (const char *move : {"Cancel", "Retry", "window closed, started again", "withdrawing again", "signing out and in",
                             "another account signing in"})
        QTest::addRow("withdrawal, %s", move) << "withdrawal" << move;
}

void TstMoneyOutcomes::userMoves()
{
    QFETCH(QString, request);
    QFETCH(QString, move);
    const bool payment = request == QLatin1String("payment");
    // The one late shape: the answer lost, the request booked 3 minutes later.
    constexpr int kLate = 180;
    m_world->api->book().bookNextLate(payment ? LateKind::payment : LateKind::withdrawal, kLate * 1000, LateEnd::booked);
    QPointer<CheckoutFlow> flow;
    QString orderId;
    if (payment) {
        flow = lostPayment(QStringLiteral("balance"));
        QVERIFY(flow);
        orderId = *flow->orderId();
    } else {
        QVERIFY(lostWithdrawal());
    }
    // The first reads find it open.
    QVERIFY(!settleUntil([] { return false; }, 1min));
    QVERIFY(m_outcomes.isEmpty());
    // The dialog goes, as it does with the window or a sign-out.
    const auto dialogGoes = [&] {
        if (flow) {
            flow->close();
            flow->dialogClosed();
        }
        if (m_opener)
            m_opener->dismiss();
    };
    bool toldByDialog = false;
    if (move == QLatin1String("Cancel")) {
        dialogGoes();
    } else if (move == QLatin1String("Retry")) {
        if (payment) {
            QVERIFY(!flow->actionEnabled());
            flow->primaryAction();
            toldByDialog = true;
        } else {
            QVERIFY(!m_opener->dialog->canSubmit());
            m_opener->dialog->submit();
            m_screen->submitWithdrawal(m_opener->dialog->values(), QPointer<QObject>(m_opener->dialog.data()));
        }
    } else if (move == QLatin1String("window closed, started again")) {
        dialogGoes();
        restart();
    } else if (move == QLatin1String("buying again")) {
        dialogGoes();
        auto *shop = new ShopScreenController(m_world->root);
        shop->setApiProvider(m_world->provider);
        int opened = 0;
        shop->setPaymentOpener([this, &opened](QObject *, const QVariantMap &, qint64 price, std::optional<qint64> balance) {
            ++opened;
            m_world->makeFlow(price, balance)->start();
            return static_cast<DialogResult *>(nullptr);
        });
        const QVariantMap entry{{"id", "p-month"}, {"name", "Monthly"}, {"price", 19.99}};
        m_world->run(shop->purchase(m_world->root, entry, 1));
        QTest::qWait(50);
        QCOMPARE(opened, 0);
    } else if (move == QLatin1String("cancelling on Orders")) {
        dialogGoes();
        auto *orders = new OrdersScreenController(m_world->root);
        orders->setApiProvider(m_world->provider);
        m_world->run(m_world->provider->loadOrders(), true);
        QVariantMap entry{{"id", orderId}};
        for (const QVariant &order : m_world->provider->orders())
            if (order.toMap().value("id").toString() == orderId)
                entry = order.toMap();
        orders->cancelOrder(entry);
        QTest::qWait(50);
        QCOMPARE(m_world->deletes(), 0);
    } else if (move == QLatin1String("withdrawing again")) {
        dialogGoes();
        m_screen->withdraw();
        QTest::qWait(50);
        QCOMPARE(m_opener->opened, 1);
    } else {
        // Signed out, alone or for another account: nothing of it is read or told
        // meanwhile, though the book takes it meanwhile.
        const bool another = move == QLatin1String("another account signing in");
        dialogGoes();
        signOut();
        const int reads = recordReads(payment);
        if (another)
            QVERIFY(signInAs("email"));
        QVERIFY(!settleUntil([] { return false; }, 5min));
        QCOMPARE(recordReads(payment) - reads, 0);
        QVERIFY(m_outcomes.isEmpty());
        QVERIFY2(m_told.isEmpty(), qPrintable(m_told.join(u'|')));
        if (another) {
            QVERIFY(m_world->store->openSettlements(QStringLiteral("1002")).isEmpty());
            signOut();
        }
        QVERIFY(signInAs("member"));
    }
    // None of it sends the money again, nor cancels it; it ends told, once, as taken.
    QVERIFY2(settleUntil([this] { return !m_outcomes.isEmpty(); }), qPrintable(m_told.join(u'|')));
    QVERIFY2(sinceSent() >= kLate, qPrintable(QString::number(sinceSent())));
    QCOMPARE(m_outcomes, QList<Ended>{Ended::taken});
    QVERIFY(settleUntil([&] { return toldByDialog ? !m_world->closes.isEmpty() : !m_told.isEmpty(); }, 1min));
    m_world->seconds(2);
    QTest::qWait(50);
    if (payment) {
        // A move the confirmation refuses says why, once; then the purchase is told.
        const bool refused = move == QLatin1String("buying again") || move == QLatin1String("cancelling on Orders");
        QCOMPARE(m_told.count(kPurchased), toldByDialog ? 0 : 1);
        QCOMPARE(m_told.size(), (toldByDialog ? 0 : 1) + (refused ? 1 : 0));
        QCOMPARE(m_told.value(m_told.size() - 1), toldByDialog ? QString() : kPurchased);
        if (toldByDialog)
            QVERIFY(m_world->closes.value(0).toMap().value("success").toBool());
        QCOMPARE(m_world->count("POST", "/payment"), 1);
        QCOMPARE(m_world->count("POST", "/order"), 1);
        QCOMPARE(m_world->deletes(), 0);
        QCOMPARE(bookOrderStatus(orderId), QStringLiteral("completed"));
    } else {
        QCOMPARE(m_told, QStringList{kWithdrawn});
        QCOMPARE(m_world->count("PUT", "/wallet"), 1);
        QCOMPARE(int(member().withdrawals.size()), 1);
        QTRY_COMPARE(m_world->provider->availableBalance(), qint64(0));
    }
    // Ended: the account's record of it is gone.
    QVERIFY(m_world->store->openSettlements(QStringLiteral("1001")).isEmpty());
}

QTEST_MAIN(TstMoneyOutcomes)
#include "tst_moneyoutcomes.moc"
