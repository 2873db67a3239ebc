// The checkout against the local service on virtual time: the order and its key, the
// methods, the balance and the promo code, payment by balance, by card through the
// processor's token (on the local service's https listener, trusted through a test CA)
// and through a QR code with its status checks, close and retry with the order's
// cancellation, what a slow, late or vanished answer may no longer do, and what an
// answer that moves money still decides when the customer leaves while it is out.

#include "checkouttestsupport.h"
#include "checkouttexts.h"
#include "timeutil.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace std::chrono_literals;
using State = CheckoutFlow::PaymentState;

// Plays the customer on a CheckoutFlow under a CheckoutWorld: scripted replies set what the local
// service answers, selectMethod and primaryAction drive the flow, and the checks read the flow's
// state, the requests the service logged and the values in closes. Two clocks run side by side.
// The virtual one, moved by seconds and runUntil, drives the countdown, the status checks and the
// time limits, while waitFor and qWait let real time pass for the network. A reply has to be
// scripted before the action that sends its request. The two types registered here travel through
// data rows.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Grouped in fours, the form in which the flow gives a number back: cvcKeepsItsFlagUntilItChanges
// types the same digits with a stray letter and one space, and compares the result with this
// constant.
const QString kCard = QStringLiteral("4242 4242 4242 4242");
const QString kGeneric = QStringLiteral(
    "We couldn't complete this payment. Please try again or choose another payment method.");
// The text for a card payment that cannot start because of its setup: the order's answer brought
// no publishable key, or the processor's address is plain http.
const QString kCardUnavailable = QStringLiteral("Payment configuration error");

// pkMember is spliced in as raw JSON just before the closing brace, so it has to bring its own
// leading comma, as in ,"pk":"". An empty one leaves a valid object without the member. The id is
// fixed, so tests can name the route /order/o-scripted for its cancellation.
QByteArray orderAnswer(const QByteArray &pkMember)
{
    return R"({"id":"o-scripted","product_id":"p-month","amount":1,"status":"pending",)"
           R"("payment_methods":["card","balance","alipay"])"
        + pkMember + "}";
}

// The bytes as they were sent, so a comparison covers the order and the spelling of the members as
// well as their values.
QByteArray jsonBody(const LoggedRequest &r)
{
    return r.body;
}

// Parses with exceptions off: a malformed body gives a discarded value, and the comparison of its
// dump fails in the test instead of an exception leaving it.
Json parsed(const LoggedRequest &r)
{
    return Json::parse(r.body.toStdString(), nullptr, false);
}

// Counts what would be opened outside the app.
class Launches : public QObject
{
    Q_OBJECT
public:
    Launches()
    {
        // The handler is looked up by its name, so open has to stay a slot with this spelling and
        // one QUrl argument. While it is registered, a URL of these schemes comes here and not to
        // a browser or another program.
        for (const char *scheme : {"http", "https", "alipays", "weixin"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~Launches() override
    {
        // Handlers are registered for the whole process, while this object lives in one test
        // function. Both loops must name the same schemes, or a handler would stay registered for
        // a counter that is gone.
        for (const char *scheme : {"http", "https", "alipays", "weixin"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    int opened = 0;
public Q_SLOTS:
    void open(const QUrl &) { ++opened; }
};

} // namespace

// Qt Test runs init and cleanup around each data row, so a row gets a world, a service and a
// request log of its own, and counts such as "one POST /order" start from zero. The certificates
// are the part that is made once and shared. A slot ending in _data fills the rows of the slot
// named before the suffix.
class TstCheckoutFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void orderOpensTheMethodList();
    void publishableKey_data();
    void publishableKey();
    void orderFailures_data();
    void orderFailures();
    void balancePaysOnceOnADoubleClick();
    void methodRefusalClosesAndKeepsTheOrder_data();
    void methodRefusalClosesAndKeepsTheOrder();
    void redirectShowsTheQrCode_data();
    void redirectShowsTheQrCode();
    void countdownAndChecks();
    void finalStatuses_data();
    void finalStatuses();
    void sixtiethCheckTimesOut();
    void openCheckHoldsTheNextOne();
    void lateCheckDecidesTheRetry_data();
    void lateCheckDecidesTheRetry();
    void answerOutDecides_data();
    void answerOutDecides();
    void outcomeNotTold_data();
    void outcomeNotTold();
    void unreadableCheckKeepsPolling();
    void settlingGoesOnWhileTheServiceIsSilent();
    void settlingEndsWithTheAccount();
    void balanceReadWhenNotGiven_data();
    void balanceReadWhenNotGiven();
    void promoCodes_data();
    void promoCodes();
    void freeOrderPaysByCardWithoutToken();
    void cashbackInTheResult_data();
    void cashbackInTheResult();
    void expiryOnTheAppClock_data();
    void expiryOnTheAppClock();
    void cvcKeepsItsFlagUntilItChanges();
    void cardPaymentThroughTheProcessor();
    void processorFailures_data();
    void processorFailures();
    void silentProcessorLetsTheDialogClose();
    void plainHttpProcessorGetsNothing();
    void closeAndRetry_data();
    void closeAndRetry();
    void closeWaitsForTheOrderBeingCreated();
    void closeAfterPaymentCancelsNothing();
    void checkThatNeverLeftCancelsNothing();
    void cancelThatNeverLeftFailsPlainly_data();
    void cancelThatNeverLeftFailsPlainly();
    void flowDestroyedDuringAWait_data();
    void flowDestroyedDuringAWait();

private:
    // Expects a flow at the method list. With the card chosen, the first primaryAction opens the
    // form and sends no payment; the next one, after typeCard, pays. An order made free by a promo
    // code skips the form, so freeOrderPaysByCardWithoutToken does not come through here.
    CheckoutFlow *toCardForm(CheckoutFlow *flow)
    {
        flow->selectMethod(QStringLiteral("card"));
        flow->primaryAction();
        return flow;
    }
    // The expiry is given as bare digits, as typed; the flow puts in the slash, so 0729 reads back
    // as 07/29. The setters run one after the other without a focused field being set.
    void typeCard(CheckoutFlow *flow, const QString &number = kCard, const QString &expiry = QStringLiteral("1229"),
                  const QString &cvc = QStringLiteral("123"))
    {
        flow->setCardNumber(number);
        flow->setCardExpiry(expiry);
        flow->setCardCvc(cvc);
    }
    // Payment by the QR method up to its first check's request.
    CheckoutFlow *payByQr()
    {
        CheckoutFlow *flow = m_world->openFlow();
        flow->selectMethod(QStringLiteral("alipay"));
        flow->primaryAction();
        // Returns with the QR code shown and the countdown at the start, fifteen seconds before
        // the first check. Tests that script that check do it after this call, because its route
        // holds the payment id, which is known only from here on.
        m_world->waitFor([flow] { return flow->status() == State::qrCode; });
        return flow;
    }

    QTemporaryDir m_certDir;
    TestCertificates m_certs;
    std::unique_ptr<CheckoutWorld> m_world;
};

void TstCheckoutFlow::initTestCase()
{
    QVERIFY(m_certDir.isValid());
    m_certs = makeTestCertificates(m_certDir.path());
    // Qt Test runs no test function once initTestCase has failed, so a missing certificate shows
    // up here once, with its reason, and not as a failed card payment in many rows.
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error));
}

void TstCheckoutFlow::init()
{
    m_world = std::make_unique<CheckoutWorld>(&m_certs);
    // Starts after the world is built, so what signing in logs is not among the captured lines.
    // The world's destructor stops the capture, which makes cleanup its counterpart.
    LogCapture::start();
}

void TstCheckoutFlow::cleanup()
{
    m_world.reset();
}

void TstCheckoutFlow::orderOpensTheMethodList()
{
    // The price of 1999 and the quantity of 3 are far apart on purpose of the body check below:
    // the member called "amount" must hold 3, and a price put there would show at once.
    CheckoutFlow *flow = m_world->makeFlow(1999, 5000, 3);
    QSignalSpy changes(flow, &CheckoutFlow::changed);
    flow->start();
    // Holds right after start, before the event loop has turned: the flow is busy from the call
    // itself and not from the moment the request goes out.
    QCOMPARE(flow->status(), State::processing);
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::selectMethod; }));
    const QList<LoggedRequest> orders = m_world->requestsTo("POST", "/order");
    QCOMPARE(orders.size(), 1);
    // The quantity travels as "amount", the money stays here.
    QCOMPARE(jsonBody(orders[0]), QByteArray(R"({"product_id":"p-month","amount":3})"));
    QCOMPARE(orders[0].header("X-Room-Id"), QByteArray("room-under-test"));
    QCOMPARE(orders[0].header("Authorization"), "Bearer " + kMemberToken.toUtf8());
    QCOMPARE(flow->allowedMethods(), QStringList({"card", "balance", "alipay"}));
    QCOMPARE(flow->publishableKey().value_or(QString()), QStringLiteral("pk_test_localservice"));
    QVERIFY(flow->orderId() && !flow->orderId()->isEmpty());
    QCOMPARE(LogCapture::count(QStringLiteral("[Payment] createOrder: productId=p-month, quantity=3")), 1);
    // One change for processing and one for the method list are the least that can be seen; the
    // bound leaves room for further signals in between.
    QVERIFY(changes.count() >= 2);
    // Nothing chosen yet: the primary action waits for a method.
    QVERIFY(!flow->actionEnabled());
    // Pressed although the action is off, as a key press might do. The flow itself has to refuse
    // it, since the disabled button is only the view's protection.
    flow->primaryAction();
    QCOMPARE(m_world->count("POST", "/payment"), 0);
    // An order that offers nothing the desktop knows leaves nothing to choose.
    flow->selectMethod(QStringLiteral("apple"));
    QVERIFY(!flow->actionEnabled());
    // The amount shown is the full one.
    QVERIFY(flow->amountText().endsWith(QStringLiteral("19.99")));
}

// The key travels in Base64 and is read in steps: decode, check as UTF-8, then add the prefix pk_
// where it is missing. So "abc" arrives as YWJj and becomes pk_abc, while pk_live_51Hx stays as it
// is. A key that cannot be read fails the order view; one that is absent does not.
void TstCheckoutFlow::publishableKey_data()
{
    QTest::addColumn<QByteArray>("pkMember");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("key"); // "-": none

    QTest::newRow("prefixed key") << QByteArray(R"(,"pk":")" + QByteArray("pk_live_51Hx").toBase64() + "\"")
                                  << State::selectMethod << "pk_live_51Hx";
    QTest::newRow("key without prefix") << QByteArray(R"(,"pk":")" + QByteArray("abc").toBase64() + "\"")
                                        << State::selectMethod << "pk_abc";
    QTest::newRow("empty") << QByteArray(R"(,"pk":"")") << State::selectMethod << "pk_";
    QTest::newRow("absent") << QByteArray() << State::selectMethod << "-";
    QTest::newRow("not Base64") << QByteArray(R"(,"pk":"pk_test_%%")") << State::error << "-";
    // The Base64 is sound in this row and gets past the first step. The bytes inside are what
    // fails, as 0xFF and 0xFE occur nowhere in UTF-8.
    QTest::newRow("not UTF-8") << QByteArray(R"(,"pk":")" + QByteArray("\xff\xfe\xfd").toBase64() + "\"")
                               << State::error << "-";
}

void TstCheckoutFlow::publishableKey()
{
    QFETCH(QByteArray, pkMember);
    QFETCH(State, state);
    QFETCH(QString, key);
    m_world->api->script("POST", "/order", ScriptedReply::envelope(0, "ok", orderAnswer(pkMember)));
    CheckoutFlow *flow = m_world->openFlow();
    QCOMPARE(flow->status(), state);
    QCOMPARE(flow->publishableKey().value_or(QStringLiteral("-")), key);
    // The order is held either way: a retry or a close cancels it.
    QCOMPARE(flow->orderId().value_or(QString()), QStringLiteral("o-scripted"));
    if (state == State::error) {
        QCOMPARE(flow->errorViewText(), kGeneric);
        return;
    }
    // Without a key the order still opens its method list, and the lack of it shows when a card is
    // to be paid. The error is there as soon as primaryAction returns, with no wait between,
    // because the flow stops before it asks the processor for a token.
    if (key == QLatin1String("-")) {
        toCardForm(flow);
        typeCard(flow);
        flow->primaryAction();
        QCOMPARE(flow->status(), State::error);
        QCOMPARE(flow->errorViewText(), kCardUnavailable);
        QCOMPARE(m_world->count("POST", "/tokens"), 0);
    }
}

void TstCheckoutFlow::orderFailures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");

    // The service's own words are not shown as they come. "db down" gives way to the general text,
    // and "Insufficient wallet balance" is told as "Insufficient balance". An answer of success
    // whose data is null holds no order, and counts as a failure too.
    QTest::newRow("refused") << "refused" << kGeneric;
    QTest::newRow("balance refusal") << "balance" << "Insufficient balance";
    QTest::newRow("no order in the answer") << "empty" << kGeneric;
    QTest::newRow("signed out") << "signed out" << "Please login to continue";
    QTest::newRow("no session, the guest account owed") << "owed" << "Unable to connect to server";
    QTest::newRow("no provider") << "no provider" << "Unable to connect to server";
}

void TstCheckoutFlow::orderFailures()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    if (how == QLatin1String("refused"))
        m_world->api->script("POST", "/order", ScriptedReply::envelope(500, "db down"));
    else if (how == QLatin1String("balance"))
        m_world->api->script("POST", "/order", ScriptedReply::envelope(400, "Insufficient wallet balance"));
    else if (how == QLatin1String("empty"))
        m_world->api->script("POST", "/order", ScriptedReply::envelope(0, "ok", "null"));
    else if (how == QLatin1String("signed out"))
        m_world->service->setAuthToken(std::nullopt);
    else if (how == QLatin1String("owed")) {
        // This row and "signed out" both lack a token and differ in the flag set next. With a
        // session still owed the customer is told of the connection; without it, to log in.
        m_world->service->setAuthToken(std::nullopt);
        m_world->provider->setSessionOwed(true);
    }
    CheckoutFlow *flow = m_world->makeFlow();
    if (how == QLatin1String("no provider"))
        flow->setApiProvider(nullptr);
    flow->start();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::error; }));
    QCOMPARE(flow->errorViewText(), text);
    // A failed creation leaves no order id behind. That is the difference from an unreadable key
    // in publishableKey, which ends in the same error state but keeps the id.
    QVERIFY(!flow->orderId());
    QCOMPARE(flow->actionLabel(), QStringLiteral("Retry"));
    QCOMPARE(flow->closeLabel(), QStringLiteral("Cancel Order"));
}

void TstCheckoutFlow::balancePaysOnceOnADoubleClick()
{
    // The balance equals the price, 1999 to 1999, which is enough to enable the method. This is
    // the edge of the comparison.
    CheckoutFlow *flow = m_world->openFlow(1999, 1999);
    flow->selectMethod(QStringLiteral("balance"));
    QVERIFY(flow->actionEnabled());
    flow->primaryAction();
    // The second press comes before the event loop has run, so no answer can have arrived. The
    // flow has to turn it down by its own state, or the order would be paid twice.
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::success; }));
    QCOMPARE(m_world->count("POST", "/payment"), 1);
    const Json body = parsed(m_world->requestsTo("POST", "/payment").first());
    // Comparing the whole object, and not just two members, also shows that neither a token nor a
    // promo_code went along.
    QCOMPARE(body.dump(), Json({{"id", flow->orderId()->toStdString()}, {"method", "balance"}}).dump());
    // Paid at once: nothing to check, and the dialog closes a second later by itself.
    QVERIFY(!flow->closeEnabled());
    QVERIFY(!flow->actionEnabled());
    // Success holds its view for one virtual second and then asks to be closed, with no press from
    // the customer.
    m_world->seconds(1);
    QCOMPARE(m_world->closes.size(), 1);
    const QVariantMap result = m_world->closes[0].toMap();
    // A QVariantMap gives its keys in sorted order, so this comparison fixes the full set of
    // entries the caller may rely on, whatever the order in which the flow put them in.
    QCOMPARE(result.keys(), QStringList({"cashback_credited", "order_id", "payment_id", "payment_method", "success"}));
    QCOMPARE(result["success"], QVariant(true));
    QCOMPARE(result["payment_method"], QVariant("balance"));
    QCOMPARE(result["order_id"].toString(), *flow->orderId());
    QCOMPARE(result["cashback_credited"], QVariant(false));
    QCOMPARE(m_world->count("PUT", confirmPaymentRoute(*flow)), 0);
}

void TstCheckoutFlow::methodRefusalClosesAndKeepsTheOrder_data()
{
    QTest::addColumn<bool>("raised");
    QTest::newRow("answered") << false;
    QTest::newRow("raised") << true;
}

// A method can be refused in two ways: the service answers with an error, or the client throws
// before the request leaves. Both end alike, with the dialog closed without a result,
// methodUnavailable emitted once and the order left alone, so that the customer can choose again
// elsewhere.
void TstCheckoutFlow::methodRefusalClosesAndKeepsTheOrder()
{
    QFETCH(bool, raised);
    CheckoutFlow *flow = m_world->openFlow();
    if (raised)
        m_world->client->addRequestInterceptor([](const QString &, const QString &path, const std::optional<Json> &body,
                                                  const HeaderList &headers) {
            // Throws for the payment alone. The interceptor sees the other requests as well and
            // must hand their body and headers on unchanged.
            if (path == QLatin1String("/payment"))
                throw std::runtime_error("Validation error: payment_method_data is required");
            return ApiClient::InterceptedRequest{body, headers};
        });
    else
        m_world->api->script("POST", "/payment", ScriptedReply::envelope(400, "Invalid payment_method: alipay"));
    flow->selectMethod(QStringLiteral("alipay"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([this] { return !m_world->closes.isEmpty(); }));
    // One close with an invalid QVariant, which tells the caller that nothing was paid; a paid
    // checkout gives a map instead.
    QCOMPARE(m_world->closes, QVariantList({QVariant()}));
    QCOMPARE(m_world->alerts, 1);
    // The dialog's going comes after the flow's own close and must not start a cancellation
    // either. The real wait gives a DELETE the time to reach the service's log.
    flow->dialogClosed();
    QTest::qWait(50);
    QCOMPARE(m_world->deletes(), 0);
}

void TstCheckoutFlow::redirectShowsTheQrCode_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("https") << "https://pay.example/checkout/cs_123";
    QTest::newRow("app link") << "alipays://platformapi/startapp?appId=20000067&url=x";
}

void TstCheckoutFlow::redirectShowsTheQrCode()
{
    QFETCH(QString, url);
    // Set up before the flow exists, so that an opening at any point of the test is counted, also
    // for the app link's own scheme.
    Launches launches;
    CheckoutFlow *flow = m_world->openFlow();
    m_world->api->script("POST", "/payment",
                         ScriptedReply::envelope(0, "ok", R"({"id":77,"status":"pending","redirect_url":")" + url.toUtf8() + "\"}"));
    flow->selectMethod(QStringLiteral("alipay"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::qrCode; }));
    QCOMPARE(flow->redirectUrlText(), url);
    QVERIFY(flow->polling());
    QCOMPARE(flow->countdown(), 15);
    QCOMPARE(flow->qrCaption(), QStringLiteral("Scan with your phone to complete payment"));
    QCOMPARE(flow->cashbackNote(), QString());
    // Sixteen seconds lead past the first check at fifteen. Neither showing the code nor checking
    // on the payment may open the link on this machine: it is meant for the customer's phone.
    m_world->seconds(16);
    QCOMPARE(flow->status(), State::qrCode);
    QCOMPARE(launches.opened, 0);
}

void TstCheckoutFlow::countdownAndChecks()
{
    CheckoutFlow *flow = payByQr();
    QList<int> shown;
    // The countdown starts at 15, so the first second shows 14 and the fourteenth shows 1. On the
    // fifteenth the check falls due and the display goes straight back to 15, without a 0, and the
    // sixteenth shows 14 again.
    for (int i = 0; i < 16; ++i) {
        m_world->seconds(1);
        shown << flow->countdown();
    }
    QCOMPARE(shown, QList<int>({14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15, 14}));
    QCOMPARE(flow->actionLabel(), QStringLiteral("Please Wait... 14s"));
    QVERIFY(!flow->actionEnabled());
    // The local service finds the QR payment paid at its second check.
    QVERIFY(m_world->waitFor([&] { return m_world->count("PUT", confirmPaymentRoute(*flow)) == 1; }));
    // The log counts a check when its request arrives; the pause lets the answer reach the flow,
    // which must stay at the QR code because the payment is not paid yet.
    QTest::qWait(50);
    QCOMPARE(flow->status(), State::qrCode);
    // Sixteen seconds have passed, so fourteen more make thirty, when the second check is due.
    m_world->seconds(14);
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::success; }));
    QCOMPARE(m_world->count("PUT", confirmPaymentRoute(*flow)), 2);
    // A paid check is followed by one confirmation of the order; the flow reaches success with
    // that request sent once.
    QCOMPARE(m_world->count("PUT", "/confirm/order/" + flow->orderId()->toUtf8()), 1);
    QVERIFY(!flow->polling());
    QCOMPARE(LogCapture::countContaining(QStringLiteral("[Payment] confirmOrder: orderId=")), 1);
    QVERIFY(m_world->closes.isEmpty());
    m_world->seconds(1);
    QCOMPARE(m_world->closes.size(), 1);
    const QVariantMap result = m_world->closes[0].toMap();
    QCOMPARE(result.size(), 5);
    QCOMPARE(result["payment_method"], QVariant("alipay"));
    QCOMPARE(result["payment_id"].toLongLong(), *flow->paymentId());
    // No check after the success.
    m_world->seconds(60);
    QCOMPARE(m_world->count("PUT", confirmPaymentRoute(*flow)), 2);
}

void TstCheckoutFlow::finalStatuses_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("text");

    // The service's two spellings of a cancelled payment are treated like a failed one: the checks
    // stop and the customer reads that the payment was declined.
    QTest::newRow("failed") << QByteArray("failed") << State::error << "Payment was declined";
    QTest::newRow("canceled") << QByteArray("canceled") << State::error << "Payment was declined";
    QTest::newRow("cancelled") << QByteArray("cancelled") << State::error << "Payment was declined";
    // Only the payment's own answer takes "completed" as paid.
    QTest::newRow("completed keeps waiting") << QByteArray("completed") << State::polling << "";
    QTest::newRow("no status") << QByteArray() << State::polling << "";
}

void TstCheckoutFlow::finalStatuses()
{
    QFETCH(QByteArray, status);
    QFETCH(State, state);
    QFETCH(QString, text);
    CheckoutFlow *flow = m_world->openFlow();
    // An open payment with an id but no redirect_url has nothing to show as a QR code, so the flow
    // goes to polling. The id, 91, makes up the route of the checks scripted below.
    m_world->api->script("POST", "/payment", ScriptedReply::envelope(0, "ok", R"({"id":91,"status":"processing"})"));
    flow->selectMethod(QStringLiteral("balance"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::polling; }));
    // An empty status in the row stands for an object without the member, and not for a member
    // with an empty text.
    const QByteArray data = status.isEmpty() ? QByteArray("{}") : R"({"status":")" + status + "\"}";
    m_world->api->script("PUT", "/confirm/payment/91", ScriptedReply::envelope(0, "ok", data));
    m_world->seconds(15);
    QVERIFY(m_world->waitFor([&] { return m_world->count("PUT", "/confirm/payment/91") == 1; }));
    // The request has been counted but its answer may still be on the way. For the rows that stay
    // in polling no change of state would mark its arrival, so real time has to pass before the
    // state is read.
    QTest::qWait(100);
    QCOMPARE(flow->status(), state);
    QCOMPARE(flow->polling(), state == State::polling);
    if (!text.isEmpty())
        QCOMPARE(flow->errorViewText(), text);
    // The confirmation belongs to a paid check, and none of these rows has one.
    QCOMPARE(m_world->count("PUT", "/confirm/order/" + flow->orderId()->toUtf8()), 0);
}

void TstCheckoutFlow::sixtiethCheckTimesOut()
{
    CheckoutFlow *flow = m_world->openFlow();
    // Without an id there is nothing to ask about: the ticks still count to the end.
    m_world->api->script("POST", "/payment", ScriptedReply::envelope(0, "ok", R"({"status":"pending"})"));
    flow->selectMethod(QStringLiteral("balance"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::polling; }));
    // A tick is due every 15 seconds: 59 of them take 885 seconds and leave the flow polling, and
    // the sixtieth, at 900 seconds, ends the wait with an error. pollCount counts ticks and not
    // requests, which is why it moves here without an id.
    m_world->seconds(15 * 59);
    QCOMPARE(flow->pollCount(), 59);
    QCOMPARE(flow->status(), State::polling);
    m_world->seconds(15);
    QCOMPARE(flow->pollCount(), 60);
    QCOMPARE(flow->status(), State::error);
    QCOMPARE(flow->errorViewText(), QStringLiteral("Payment verification timed out. Please check your order status."));
    QVERIFY(!flow->polling());
    for (const LoggedRequest &r : m_world->api->requests())
        QVERIFY2(!r.route.startsWith("/confirm/"), r.route.constData());
}

void TstCheckoutFlow::openCheckHoldsTheNextOne()
{
    CheckoutFlow *flow = payByQr();
    const QByteArray route = confirmPaymentRoute(*flow);
    // The first check's answer takes its time (real time, the virtual clock moves on).
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", R"({"status":"succeeded"})");
    slow.delayMs = 1500;
    m_world->api->script("PUT", route, slow);
    m_world->seconds(15);
    QVERIFY(m_world->waitFor([&] { return m_world->count("PUT", route) == 1; }));
    // The next check falls due while the first is open: it counts and sends nothing.
    m_world->seconds(15);
    // Two ticks but one request. If the open check did not hold the next one back, a slow service
    // would collect several checks of the same payment, and more than one could report it paid.
    QCOMPARE(flow->pollCount(), 2);
    QTest::qWait(300);
    QCOMPARE(m_world->count("PUT", route), 1);
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::success; }));
    QCOMPARE(m_world->count("PUT", "/confirm/order/" + flow->orderId()->toUtf8()), 1);
    // Two more ticks would be due in this time. Success has ended the checks, and the flow has
    // closed itself once in between.
    m_world->seconds(30);
    QCOMPARE(m_world->count("PUT", route), 1);
    QCOMPARE(m_world->closes.size(), 1);
}

void TstCheckoutFlow::lateCheckDecidesTheRetry_data()
{
    QTest::addColumn<QByteArray>("late"); // what the last check, still open at the time-out, answers
    QTest::addColumn<bool>("paid");
    QTest::newRow("succeeded: paid, nothing cancelled") << QByteArray("succeeded") << true;
    QTest::newRow("pending: the retry goes on") << QByteArray("pending") << false;
}

void TstCheckoutFlow::lateCheckDecidesTheRetry()
{
    QFETCH(QByteArray, late);
    QFETCH(bool, paid);
    CheckoutFlow *flow = payByQr();
    const QByteArray route = confirmPaymentRoute(*flow);
    // Both ids are kept now, as a retry that goes through replaces the order and drops its
    // payment.
    const qint64 firstPayment = *flow->paymentId();
    const QString firstOrder = *flow->orderId();
    // 58 checks answer "pending"; the 59th is still open when the 60th ends the wait.
    m_world->api->script("PUT", route, ScriptedReply::envelope(0, "ok", R"({"status":"pending"})"), 58);
    // Scripted replies for one route are used up in the order given: 58 times "pending", then this
    // one, which stays back until releaseHeld.
    m_world->api->script("PUT", route, CheckoutWorld::held(ScriptedReply::envelope(0, "ok", R"({"status":")" + late + "\"}")));
    for (int i = 1; i <= 59; ++i) {
        m_world->seconds(15);
        QVERIFY(m_world->waitFor([&] { return m_world->count("PUT", route) == i; }));
        // An open check holds back the next one, so each answer must be in before the clock moves
        // on, or the number of requests would fall behind i. The 59th is the exception, as its
        // reply is held.
        if (i < 59)
            QVERIFY(m_world->waitFor([flow] { return !flow->checkOpen(); }));
    }
    QVERIFY(flow->checkOpen());
    // The sixtieth tick sends nothing, because the 59th check is still open, and ends the wait by
    // its count alone. The flow now shows an error while an answer that could say "paid" is out.
    m_world->seconds(15);
    QCOMPARE(flow->status(), State::error);
    // Retry while that check is out: it waits for the answer before the order goes.
    flow->primaryAction();
    QCOMPARE(flow->status(), State::processing);
    QTest::qWait(100);
    // Cancelling now could throw away an order that has just been paid. The retry therefore shows
    // processing and holds its DELETE until the check has spoken.
    QCOMPARE(m_world->deletes(), 0);
    QCOMPARE(m_world->api->releaseHeld(), 1);
    // A late "succeeded" beats both the time-out and the retry: the first order is confirmed and
    // given to the caller, and neither a cancellation nor a second order goes out.
    if (paid) {
        QVERIFY(m_world->waitFor([flow] { return flow->status() == State::success; }));
        QCOMPARE(m_world->count("PUT", "/confirm/order/" + firstOrder.toUtf8()), 1);
        m_world->seconds(1);
        QCOMPARE(m_world->closes.size(), 1);
        QCOMPARE(m_world->closes[0].toMap()["order_id"].toString(), firstOrder);
        QCOMPARE(m_world->closes[0].toMap()["payment_id"].toLongLong(), firstPayment);
        QCOMPARE(m_world->deletes(), 0);
        QCOMPARE(m_world->count("POST", "/order"), 1);
        return;
    }
    // A late "pending" lets the retry go on as asked: the first order is cancelled once, and a new
    // one with another id opens the method list. The old payment's id must not stay, or later
    // checks would ask about the wrong payment.
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::selectMethod; }));
    QCOMPARE(m_world->count("DELETE", "/order/" + firstOrder.toUtf8()), 1);
    QVERIFY(*flow->orderId() != firstOrder);
    QVERIFY(!flow->paid());
    QVERIFY(!flow->paymentId() || *flow->paymentId() != firstPayment);
    QCOMPARE(m_world->count("PUT", "/confirm/order/" + firstOrder.toUtf8()), 0);
    // A success closes the dialog after one second; two seconds without a close show that none was
    // left pending.
    m_world->seconds(2);
    QVERIFY(m_world->closes.isEmpty());
}

void TstCheckoutFlow::answerOutDecides_data()
{
    QTest::addColumn<QString>("held");  // the answer kept back: "payment", "check" or "confirmation"
    QTest::addColumn<bool>("succeeds"); // what it says once let go
    QTest::addColumn<QString>("way");   // "cancel": the Cancel button; "gone": the dialog went another way
    QTest::addColumn<bool>("paid");     // the order ends paid
    QTest::addColumn<int>("cancels");   // DELETE requests of the order
    QTest::addColumn<QString>("told");  // the banner once the dialog is gone ("gone" rows)

    for (const char *way : {"cancel", "gone"}) {
        // The way matters where the order ends unpaid. Cancel asked for the order to go, so it is
        // deleted once the answer says unpaid. A dialog that went another way leaves the order as
        // it is, and the banner tells the outcome. A paid order is not deleted in either case.
        const bool cancel = QByteArray(way) == "cancel";
        const QByteArray row = QByteArray(" (") + way + ")";
        QTest::newRow("payment succeeds" + row) << "payment" << true << way << true << 0 << "Purchase successful";
        QTest::newRow("payment refused" + row)
            << "payment" << false << way << false << (cancel ? 1 : 0)
            << "We couldn't complete this payment. Please try again or choose another payment method.";
        QTest::newRow("check says succeeded" + row) << "check" << true << way << true << 0 << "Purchase successful";
        QTest::newRow("check says failed" + row) << "check" << false << way << false << (cancel ? 1 : 0)
                                                 << "Payment was declined";
        // The confirmation comes after a paid check: whatever it answers, the order is
        // paid, and the dialog closes with the paid map however it goes (its caller tells).
        QTest::newRow("confirmation answered" + row) << "confirmation" << true << way << true << 0 << "";
        QTest::newRow("confirmation refused" + row) << "confirmation" << false << way << true << 0 << "";
    }
}

// Brings the flow to one of three waits on an answer that moves money, lets the customer leave,
// and then releases the answer. Until then nothing may be cancelled and, with Cancel, nothing told
// to the caller; after it, the answer decides between success and cancellation.
void TstCheckoutFlow::answerOutDecides()
{
    QFETCH(QString, held);
    QFETCH(bool, succeeds);
    QFETCH(QString, way);
    QFETCH(bool, paid);
    QFETCH(int, cancels);
    QFETCH(QString, told);
    const bool cancel = way == QLatin1String("cancel");
    CheckoutFlow *flow = m_world->openFlow();
    // With the dialog gone, the flow may be destroyed once its payment is settled, so the later
    // call has to go through a guarded pointer.
    const QPointer<CheckoutFlow> guarded(flow);
    const QString orderId = *flow->orderId();
    if (held == QLatin1String("payment")) {
        m_world->api->script("POST", "/payment",
                             CheckoutWorld::held(succeeds ? ScriptedReply::envelope(0, "ok", R"({"id":41,"status":"succeeded"})")
                                                          : ScriptedReply::envelope(400, "Your card was declined")));
    } else {
        m_world->api->script("POST", "/payment", ScriptedReply::envelope(0, "ok", R"({"id":42,"status":"pending"})"));
        // Only the failed check row gets "failed". The confirmation rows need a check that says
        // paid, whatever the confirmation itself then answers.
        const QByteArray status = held == QLatin1String("check") && !succeeds ? "failed" : "succeeded";
        ScriptedReply check = ScriptedReply::envelope(0, "ok", R"({"status":")" + status + "\"}");
        // For the check rows the first reply is held. For the confirmation rows it goes out at
        // once, since the wait under test comes one request later.
        m_world->api->script("PUT", "/confirm/payment/42", held == QLatin1String("check") ? CheckoutWorld::held(check) : check);
        // The one check before the cancel hears the same.
        m_world->api->script("PUT", "/confirm/payment/42", check);
        if (held == QLatin1String("confirmation"))
            m_world->api->script("PUT", "/confirm/order/" + orderId.toUtf8(),
                                 CheckoutWorld::held(succeeds ? m_world->demoReply("PUT", "/confirm/order/" + orderId.toUtf8())
                                                              : ScriptedReply::envelope(500, "db down")));
    }
    flow->selectMethod(QStringLiteral("balance"));
    flow->primaryAction();
    if (held != QLatin1String("payment")) {
        QVERIFY(m_world->waitFor([flow] { return flow->status() == State::polling; }));
        m_world->seconds(15);
    }
    // A held reply is counted once its request has arrived, so from here on the payment is certain
    // to be out. moneyOut is true in all three waits, the confirmation included.
    QVERIFY(m_world->waitFor([this] { return m_world->api->heldCount() == 1; }));
    QVERIFY(flow->moneyOut());

    if (cancel) {
        flow->close();
        // The button shows the close running and takes no second press.
        QVERIFY(flow->closing());
        QVERIFY(!flow->closeEnabled());
        // A second close and a press on the primary action both land while the close is waiting.
        // Either would add a request or a close that the counts at the end would show.
        flow->close();
        flow->primaryAction();
        QTest::qWait(100);
        // The caller still waits while the answer is out.
        QVERIFY(m_world->closes.isEmpty());
    } else {
        // The dialog goes at once; what the answer says is told later.
        flow->dialogClosed();
        QCOMPARE(m_world->closes.size(), 1);
        // The caller gets the paid map here only when the payment is already known to be paid,
        // which is the case in the confirmation rows, the ones with nothing to tell. In the others
        // closes holds an invalid value, whose map has no "success" and reads as false.
        QCOMPARE(m_world->closes[0].toMap()["success"].toBool(), told.isEmpty());
        QTest::qWait(100);
    }
    // Nothing is cancelled while the answer is out.
    QCOMPARE(m_world->deletes(), 0);

    QCOMPARE(m_world->api->releaseHeld(), 1);
    if (cancel) {
        if (paid) {
            // The success view, then the dialog closes by itself.
            QVERIFY(m_world->waitFor([flow] { return flow->status() == State::success; }));
            QVERIFY(m_world->closes.isEmpty());
            m_world->seconds(1);
        }
        QVERIFY(m_world->waitFor([this] { return !m_world->closes.isEmpty(); }));
        if (paid) {
            const QVariantMap result = m_world->closes[0].toMap();
            QCOMPARE(result["success"], QVariant(true));
            QCOMPARE(result["order_id"].toString(), orderId);
            QCOMPARE(result["payment_method"], QVariant("balance"));
        } else {
            QCOMPARE(m_world->closes[0], QVariant());
        }
    } else if (!told.isEmpty()) {
        QVERIFY(m_world->waitFor([&] { return m_world->banner() == told; }));
    }
    // True at once for a row that expects no DELETE, so the number is compared again after sixty
    // virtual seconds and a real pause.
    QVERIFY(m_world->waitFor([&] { return m_world->deletes() == cancels; }));
    // Nothing more goes out: no second payment, cancel, check or close. (A flow that went
    // on under its settlement went with it.)
    if (guarded)
        guarded->dialogClosed();
    m_world->seconds(60);
    QTest::qWait(100);
    QCOMPARE(m_world->closes.size(), 1);
    QCOMPARE(m_world->deletes(), cancels);
    QCOMPARE(m_world->count("POST", "/payment"), 1);
    // A payment answered directly needs no check. A failed check with Cancel makes two: the tick's
    // own, and the one asked just before the cancellation. The remaining rows stop at one.
    const int checks = held == QLatin1String("payment") ? 0 : (cancel && !paid ? 2 : 1);
    QCOMPARE(m_world->count("PUT", "/confirm/payment/42"), checks);
    // The confirmation goes out once when a check found the payment paid. A payment that succeeded
    // in its own answer is not confirmed again.
    QCOMPARE(m_world->count("PUT", "/confirm/order/" + orderId.toUtf8()), paid && held != QLatin1String("payment") ? 1 : 0);
}

void TstCheckoutFlow::outcomeNotTold_data()
{
    QTest::addColumn<ScriptedReply>("reply"); // what POST /payment answers
    QTest::addColumn<QByteArray>("order");   // the order's status in the service's list then
    QTest::addColumn<bool>("cancel");        // Cancel pressed while the payment is out

    // The service's code says the payment was accepted while the data is not a payment that can be
    // read. So the flow knows that money may have moved but not whether it did, and may show
    // neither success nor failure.
    auto accepted = [](const QByteArray &data) { return ScriptedReply::envelope(0, "Payment created", data); };
    QTest::newRow("a list, order completed") << accepted("[1]") << QByteArray("completed") << false;
    QTest::newRow("a text, order still pending") << accepted(R"("ok")") << QByteArray("pending") << false;
    QTest::newRow("no data, order completed") << accepted("null") << QByteArray("completed") << false;
    QTest::newRow("a list, order failed") << accepted("[1]") << QByteArray("failed") << false;
    // The status says "succeeded", yet with an id that is no number the answer as a whole is not
    // believed, and the order's record decides.
    QTest::newRow("an id that is no number") << accepted(R"({"id":"p-1","status":"succeeded"})") << QByteArray("pending")
                                             << false;
    QTest::newRow("a discount past 100") << accepted(R"({"id":5,"status":"succeeded","promo_discount":150})")
                                         << QByteArray("completed") << false;
    // The request went; the client stopped waiting for it, the service may not have.
    QTest::newRow("no answer in time, order completed") << ScriptedReply::hang() << QByteArray("completed") << false;
    QTest::newRow("no answer in time, order still pending") << ScriptedReply::hang() << QByteArray("pending") << false;
    // Cancel is combined with the reply that does not come, because only then does the payment
    // stay out long enough for the press to fall within the wait.
    QTest::newRow("no answer in time, Cancel meanwhile, order completed") << ScriptedReply::hang()
                                                                          << QByteArray("completed") << true;
    QTest::newRow("no answer in time, Cancel meanwhile, order still pending") << ScriptedReply::hang()
                                                                              << QByteArray("pending") << true;
    // The connection went down after the request went out: taken or not, nobody said.
    QTest::newRow("connection lost, order completed") << ScriptedReply::reset() << QByteArray("completed") << false;
    QTest::newRow("connection lost, order still pending") << ScriptedReply::reset() << QByteArray("pending") << false;
}

void TstCheckoutFlow::outcomeNotTold()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QByteArray, order);
    QFETCH(bool, cancel);
    const bool completed = order == "completed";
    CheckoutFlow *flow = m_world->openFlow();
    const QString orderId = *flow->orderId();
    m_world->api->script("POST", "/payment", reply);
    // Every read says so (one a loaded machine gave up on must not leave the next to the book).
    if (order != "pending")
        m_world->api->script("GET", "/order",
                             ScriptedReply::envelope(0, "ok", R"({"orders":[{"id":")" + orderId.toUtf8()
                                                                  + R"(","product_id":"p-month","amount":1,"status":")"
                                                                  + order + R"("}]})"),
                             -1);
    // Counted before the payment, to tell a later read of the member from those made when signing
    // in and opening.
    const int memberReads = m_world->count("GET", "/member");
    flow->selectMethod(QStringLiteral("balance"));
    // Taken on the virtual clock before the payment is sent, as the start from which the
    // settlement's window is measured further down.
    const qint64 sentAt = m_world->clock->monotonicMicros();
    flow->primaryAction();
    QVERIFY(m_world->waitFor([this] { return m_world->count("POST", "/payment") == 1; }));
    if (cancel) {
        flow->close();
        QVERIFY(flow->closing());
    }
    // The client's time limit for an answer.
    if (reply.kind == ScriptedReply::Kind::hang)
        m_world->seconds(30);
    // With Cancel the sign of progress is the dialog closing; without it, the flow saying that the
    // outcome is unknown. Waiting for either serves both kinds of row.
    QVERIFY(m_world->waitFor([&] { return flow->outcomeUnknown() || !m_world->closes.isEmpty(); }));
    if (cancel) {
        // The close goes on, and leaves the order to the service's records.
        QCOMPARE(m_world->closes, QVariantList({QVariant()}));
    } else {
        // No failure, and nothing to pay twice with while the records are read.
        QCOMPARE(flow->status(), State::confirming);
        QCOMPARE(flow->stateTitle(), QStringLiteral("Confirming Payment..."));
        QVERIFY(!flow->actionEnabled());
        // Both ways to a new payment are tried while the records are being read. If one got
        // through, the customer could pay twice for a payment that had in fact succeeded.
        flow->primaryAction();
        flow->retry();
        QCOMPARE(flow->status(), State::confirming);
    }
    // The service's own records are read after a pause, and decide.
    QVERIFY(m_world->runUntil([&] {
        // Success and error are how a dialog that is still open learns the result; the banner is
        // how it is told after Cancel.
        return flow->status() == State::success || flow->status() == State::error || !m_world->banner().isEmpty();
    }));
    QVERIFY(m_world->count("GET", "/order") >= 1);
    // An order still open is no answer: it is read on until the window has gone by.
    if (order == "pending")
        QVERIFY(m_world->clock->monotonicMicros() - sentAt
                >= std::chrono::microseconds(MoneySettlement::kMoneyWindow).count());
    // A record marked failed is a clear answer and reads as declined. An order still pending when
    // the window closes proves nothing, so its text sends the customer to look at the order's
    // status.
    const QString notPaid = order == "failed" ? QStringLiteral("Payment was declined")
                                              : QStringLiteral("Payment verification timed out. Please check your order status.");
    if (cancel) {
        QCOMPARE(m_world->banner(), completed ? QStringLiteral("Purchase successful") : notPaid);
        // With the dialog closed nobody is left to act on a success map, so the purchase brings a
        // fresh read of the member instead, seen as a higher count than before the payment.
        if (completed)
            QVERIFY(m_world->count("GET", "/member") > memberReads);
    } else if (completed) {
        QCOMPARE(flow->status(), State::success);
        QVERIFY(m_world->closes.isEmpty());
        m_world->seconds(1);
        QCOMPARE(m_world->closes.size(), 1);
        QCOMPARE(m_world->closes[0].toMap()["success"], QVariant(true));
        QCOMPARE(m_world->closes[0].toMap()["order_id"].toString(), orderId);
    } else {
        // The records said it was not paid: the dialog tells it.
        QCOMPARE(flow->errorViewText(), notPaid);
        // Once the records have spoken, the flow is back to a plain error and the outcome counts
        // as known.
        QVERIFY(!flow->outcomeUnknown());
    }
    QTest::qWait(100);
    // However the payment was settled, nothing was cancelled, paid again or ordered again. An
    // order whose payment is uncertain is not deleted even though Cancel was pressed.
    QCOMPARE(m_world->deletes(), 0);
    QCOMPARE(m_world->count("POST", "/payment"), 1);
    QCOMPARE(m_world->count("POST", "/order"), 1);
}

void TstCheckoutFlow::unreadableCheckKeepsPolling()
{
    CheckoutFlow *flow = m_world->openFlow();
    const QString orderId = *flow->orderId();
    m_world->api->script("POST", "/payment", ScriptedReply::envelope(0, "ok", R"({"id":43,"status":"pending"})"));
    // The poll's answer, and the check before the cancel, are no word of the service's.
    m_world->api->script("PUT", "/confirm/payment/43", ScriptedReply::envelope(0, "ok", R"(["succeeded"])"), 2);
    flow->selectMethod(QStringLiteral("balance"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::polling; }));
    m_world->nextCheck(flow);
    QVERIFY(m_world->waitFor([flow] { return !flow->moneyOut(); }));
    // No failure, no records read: the checks go on.
    QCOMPARE(flow->status(), State::polling);
    QVERIFY(flow->polling());
    // An unreadable check is milder than an unreadable payment in outcomeNotTold: the payment and
    // its id are known and the next tick can ask again, so the flow need not turn to the order's
    // records.
    QVERIFY(!flow->outcomeUnknown());
    QCOMPARE(m_world->count("GET", "/order"), 0);
    // A close checks once more, hears nothing it can read, and cancels nothing.
    flow->close();
    QVERIFY(m_world->waitFor([this] { return !m_world->closes.isEmpty(); }));
    QCOMPARE(m_world->closes, QVariantList({QVariant()}));
    QCOMPARE(m_world->count("PUT", "/confirm/payment/43"), 2);
    // The payment's own status settles it (the service says paid now), and is told.
    QVERIFY(m_world->runUntil([this] { return !m_world->banner().isEmpty(); }));
    QCOMPARE(m_world->banner(), QStringLiteral("Purchase successful"));
    QCOMPARE(m_world->count("PUT", "/confirm/order/" + orderId.toUtf8()), 1);
    QCOMPARE(m_world->deletes(), 0);
}

// A payment whose answer never came, its dialog gone, and the service stopped: the
// order's record is asked for again and again, each pause longer than the last, for as
// long as the service stays silent; once it answers, the purchase is told once.
void TstCheckoutFlow::settlingGoesOnWhileTheServiceIsSilent()
{
    CheckoutFlow *flow = m_world->openFlow();
    const QString orderId = *flow->orderId();
    // The virtual seconds at which the order's record was asked for.
    auto reads = std::make_shared<QList<qint64>>();
    VirtualClock *clock = m_world->clock;
    // Notes the reads as they leave the client, so that the list does not depend on what a paused
    // service still takes in. Requests pass through unchanged.
    m_world->client->addRequestInterceptor(
        [reads, clock](const QString &method, const QString &path, const std::optional<Json> &body,
                       const HeaderList &headers) {
            if (method == QLatin1String("GET") && path == QLatin1String("/order"))
                *reads << clock->monotonicMicros() / 1000000;
            return ApiClient::InterceptedRequest{body, headers};
        });
    // Pauses the service at the moment the payment arrives: the request has reached it, but no
    // answer gets out. Pausing before the press would leave open whether the payment was ever
    // taken.
    connect(m_world->api, &LocalService::requestReceived, this, [this](const LoggedRequest &r) {
        if (r.method == "POST" && r.route == "/payment")
            m_world->api->pause();
    });
    flow->selectMethod(QStringLiteral("balance"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([this] { return m_world->api->waitingCount() == 1; }));
    flow->dialogClosed();
    // The outcome is unknown when the dialog goes, so the caller gets no result, and above all no
    // success.
    QCOMPARE(m_world->closes, QVariantList({QVariant()}));
    m_world->seconds(900);
    // The reads went on, further and further apart, none answered, and nothing was said.
    QVERIFY2(reads->size() >= 8, qPrintable(QString::number(reads->size())));
    QList<qint64> gaps;
    for (qsizetype i = 1; i < reads->size(); ++i)
        gaps << reads->at(i) - reads->at(i - 1);
    // Each read waits its pause after the one before ended (which took as long as the
    // client waited for it): 4 s, 8 s, 15 s, 30 s, then 60 s on and on.
    constexpr std::size_t pauses = std::size(MoneySettlement::kPauses);
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        // The pause at index 0 comes before the first read, so the gap after read i takes index i
        // + 1, held at the last entry. Gap 0 must be at least 8 seconds, gap 3 at least 60, and so
        // must those after it. A gap may be longer, because it includes the time the earlier read
        // was out.
        const qint64 pause = MoneySettlement::kPauses[std::min<std::size_t>(std::size_t(i) + 1, pauses - 1)].count();
        QVERIFY2(gaps[i] >= pause, qPrintable(QStringLiteral("gap %1: %2 s").arg(i).arg(gaps[i])));
    }
    // Still reading at the end.
    QVERIFY(m_world->clock->monotonicMicros() / 1000000 - reads->last() <= 60 + 31);
    QVERIFY(m_world->banner().isEmpty());
    QCOMPARE(m_world->count("POST", "/payment"), 1);
    QCOMPARE(m_world->deletes(), 0);
    // The service goes on: the payment it took shows in the order's record.
    m_world->api->resume();
    QVERIFY(m_world->runUntil([this] { return !m_world->banner().isEmpty(); }));
    QCOMPARE(m_world->banner(), QStringLiteral("Purchase successful"));
    // Telling the result also ends the settlement, so it does not go on reading for a purchase
    // that has been announced.
    QVERIFY(!m_world->provider->settlements().open(MoneySettlement::Kind::payment, orderId));
    QCOMPARE(m_world->count("POST", "/payment"), 1);
}

// Another account signed in while a payment was being settled: it ends untold, and no
// record of the first account is read for the second.
void TstCheckoutFlow::settlingEndsWithTheAccount()
{
    CheckoutFlow *flow = m_world->openFlow();
    const QString orderId = *flow->orderId();
    // The connection drops with no answer, which leaves the outcome unknown and opens a settlement
    // that outlives the dialog.
    m_world->api->script("POST", "/payment", ScriptedReply::reset().takenByBook());
    flow->selectMethod(QStringLiteral("balance"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->outcomeUnknown(); }));
    // Guarded, because logging out may delete the settlement. The check after the logout takes
    // either a deleted object or one that says it was dropped.
    QPointer<MoneySettlement> settlement = flow->settlement();
    QVERIFY(settlement && settlement->isOpen());
    flow->dialogClosed();
    const int reads = m_world->count("GET", "/order");
    m_world->run(m_world->provider->logout());
    QVERIFY(!settlement || settlement->outcome() == MoneySettlement::Outcome::dropped);
    // Longer than the first five pauses together, 4 + 8 + 15 + 30 + 60 = 117 seconds, so a
    // settlement still running would have read the order again, and the count taken before the
    // logout would no longer hold.
    m_world->seconds(300);
    QTest::qWait(100);
    QCOMPARE(m_world->count("GET", "/order"), reads);
    QVERIFY(m_world->banner().isEmpty());
}

void TstCheckoutFlow::balanceReadWhenNotGiven_data()
{
    QTest::addColumn<QString>("answer"); // "demo", "held" or "refused"
    QTest::addColumn<bool>("free");      // a 100 % promo applied first
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("subtitle");

    // The demo member's 685.40 hold 42.00 not yet available.
    QTest::newRow("read") << "demo" << false << true << "Balance: A$643.40";
    QTest::newRow("still loading") << "held" << false << false << "Please wait";
    // An order made free needs nothing from the balance, so the method can be chosen before the
    // wallet is known. Its subtitle still says that the wallet is loading.
    QTest::newRow("still loading, free") << "held" << true << true << "Please wait";
    QTest::newRow("not to be had") << "refused" << false << false << "Unable to connect to server";
}

void TstCheckoutFlow::balanceReadWhenNotGiven()
{
    QFETCH(QString, answer);
    QFETCH(bool, free);
    QFETCH(bool, enabled);
    QFETCH(QString, subtitle);
    qputenv("VANTOREL_PROMO_CODE", "ZELGIFT");
    if (answer == QLatin1String("held"))
        m_world->api->script("GET", "/wallet", CheckoutWorld::held(m_world->demoReply("GET", "/wallet")));
    else if (answer == QLatin1String("refused"))
        m_world->api->script("GET", "/wallet", ScriptedReply::envelope(500, "db down"), -1);
    // Without a balance among its inputs the flow reads the wallet itself, which makes the GET
    // below its own request.
    CheckoutFlow *flow = m_world->openFlow(1999, std::nullopt);
    QVERIFY(m_world->waitFor([this] { return m_world->count("GET", "/wallet") == 1; }));
    if (free) {
        flow->setPromoText(QStringLiteral("ZELGIFT"));
        flow->applyPromoCode();
        QVERIFY(m_world->waitFor([flow] { return flow->discount() == 100; }));
    }
    // Asks for the tiles afresh at each call, since their texts and flags follow the wallet's
    // answer. If the balance is not offered, an empty map makes the comparisons fail.
    auto balanceTile = [flow]() {
        for (const QVariant &tile : flow->methodTiles())
            if (tile.toMap()["id"] == QLatin1String("balance"))
                return tile.toMap();
        return QVariantMap();
    };
    QVERIFY(m_world->waitFor([&] { return balanceTile()["subtitle"].toString() == subtitle; }));
    QCOMPARE(balanceTile()["enabled"].toBool(), enabled);
    flow->selectMethod(QStringLiteral("balance"));
    // Selecting a method whose tile is off changes nothing, so the selection stays empty. The flow
    // checks this itself and does not leave it to the view.
    QCOMPARE(flow->selectedMethodText(), enabled ? QStringLiteral("balance") : QString());
    if (answer == QLatin1String("held")) {
        // The held reply was made by the service's own book before the flow opened, so once
        // released it leads to the same A$643.40 as in the "read" row, and enables the tile.
        QCOMPARE(m_world->api->releaseHeld(), 1);
        QVERIFY(m_world->waitFor([&] { return balanceTile()["subtitle"] == QStringLiteral("Balance: A$643.40"); }));
        QVERIFY(balanceTile()["enabled"].toBool());
    }
    qunsetenv("VANTOREL_PROMO_CODE");
}

void TstCheckoutFlow::promoCodes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<int>("discount"); // -1: none
    QTest::addColumn<QString>("error");

    QTest::newRow("fixed code, lower case") << "zelgift" << true << "ZELGIFT" << 100 << "";
    QTest::newRow("eight characters") << "friend20" << true << "FRIEND20" << 20 << "";
    // The length rule has one exception, the fixed code set in the environment: ZELGIFT has seven
    // characters and is accepted, while FRIEND2, also seven, is turned down without asking the
    // service.
    QTest::newRow("seven, not the fixed one") << "FRIEND2" << false << "" << -1
                                              << "Promo code must be 8 characters (A-Z, 0-9).";
    QTest::newRow("unknown to the service") << "NOSUCH99" << true << "" << -1
                                            << "This promo code isn't valid or is no longer available.";
    // Past 0 to 100 the service's answer is unreadable.
    QTest::newRow("a discount past 100") << "SPRING26" << true << "" << -1 << "Invalid response from server";
    // 4294967316 is 2 to the power of 32 plus 20. Cut to 32 bits it would read as a believable 20
    // percent, so the range has to be checked on the full number.
    QTest::newRow("a discount cut to 32 bits") << "SPRING32" << true << "" << -1 << "Invalid response from server";
}

void TstCheckoutFlow::promoCodes()
{
    QFETCH(QString, typed);
    QFETCH(bool, asked);
    QFETCH(QString, applied);
    QFETCH(int, discount);
    QFETCH(QString, error);
    qputenv("VANTOREL_PROMO_CODE", "ZELGIFT");
    CheckoutFlow *flow = m_world->openFlow();
    QCOMPARE(flow->promoHint(), QStringLiteral("ZELGIFT"));
    if (typed == QLatin1String("SPRING26"))
        m_world->api->script("POST", "/promo", ScriptedReply::envelope(0, "ok", R"({"code":"SPRING26","discount":150})"));
    else if (typed == QLatin1String("SPRING32"))
        m_world->api->script("POST", "/promo", ScriptedReply::envelope(0, "ok", R"({"code":"SPRING32","discount":4294967316})"));
    flow->setPromoText(typed);
    flow->applyPromoCode();
    // Covers the code refused on the spot as well: it is not busy in the first place, and the wait
    // ends at once.
    QVERIFY(m_world->waitFor([flow] { return !flow->promoBusy(); }));
    QCOMPARE(m_world->count("POST", "/promo"), asked ? 1 : 0);
    QCOMPARE(flow->appliedPromo().value_or(QString()), applied);
    QCOMPARE(flow->discount() ? int(*flow->discount()) : -1, discount);
    QCOMPARE(flow->promoErrorText(), error);
    if (asked) {
        const LoggedRequest r = m_world->requestsTo("POST", "/promo").first();
        // The code goes out in capitals whatever was typed, so "friend20" is sent as FRIEND20,
        // with no other member beside it.
        QCOMPARE(parsed(r).dump(), Json({{"code", typed.toUpper().toStdString()}}).dump());
    }
    // The method list stays whatever the answer.
    QCOMPARE(flow->status(), State::selectMethod);
    // An emptied field takes its error away.
    flow->setPromoText(QString());
    QCOMPARE(flow->promoErrorText(), QString());
    qunsetenv("VANTOREL_PROMO_CODE");
}

void TstCheckoutFlow::freeOrderPaysByCardWithoutToken()
{
    qputenv("VANTOREL_PROMO_CODE", "ZELGIFT");
    // The wallet is empty, which shows that the free order is paid without it; nothing but the
    // discount of 100 makes the payment possible.
    CheckoutFlow *flow = m_world->openFlow(1999, 0);
    flow->setPromoText(QStringLiteral("ZELGIFT"));
    flow->applyPromoCode();
    QVERIFY(m_world->waitFor([flow] { return flow->discount() == 100; }));
    flow->selectMethod(QStringLiteral("card"));
    // One press pays. With nothing left to charge there is no form to fill and no token to fetch,
    // and the payment's body below has no token member.
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::success; }));
    QCOMPARE(m_world->count("POST", "/tokens"), 0);
    const Json body = parsed(m_world->requestsTo("POST", "/payment").first());
    QCOMPARE(body.dump(), Json({{"id", flow->orderId()->toStdString()}, {"method", "card"}, {"promo_code", "ZELGIFT"}}).dump());
    m_world->seconds(1);
    QCOMPARE(m_world->closes.size(), 1);
    QCOMPARE(m_world->closes[0].toMap()["cashback_credited"], QVariant(false));
    qunsetenv("VANTOREL_PROMO_CODE");
}

void TstCheckoutFlow::cashbackInTheResult_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("promoAnswer");
    QTest::addColumn<bool>("balanceEnabled");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("cashback");

    // 1000 cents to pay, 800 in the wallet.
    QTest::newRow("no promo") << "" << QByteArray() << false << "alipay" << false;
    // 20 percent off 1000 leaves 800, just what the wallet holds, so the balance becomes
    // available. Other methods charge the full 1000 and the difference comes back as cashback,
    // which is why the same code gives a different result by method.
    QTest::newRow("20 %") << "FRIEND20" << QByteArray(R"({"code":"FRIEND20","discount":20})") << true << "alipay" << true;
    // A code accepted without a discount lowers nothing: 1000 stays above the wallet's 800 and the
    // balance stays off. The code is applied all the same, and the result reports cashback.
    QTest::newRow("no discount in the answer") << "FRIEND00" << QByteArray(R"({"code":"FRIEND00"})") << false << "alipay"
                                               << true;
    // The balance pays the discounted amount: nothing comes back on top of it.
    QTest::newRow("20 %, paid by the balance") << "FRIEND20" << QByteArray(R"({"code":"FRIEND20","discount":20})") << true
                                              << "balance" << false;
}

void TstCheckoutFlow::cashbackInTheResult()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, promoAnswer);
    QFETCH(bool, balanceEnabled);
    QFETCH(QString, method);
    QFETCH(bool, cashback);
    CheckoutFlow *flow = m_world->openFlow(1000, 800);
    if (!code.isEmpty()) {
        m_world->api->script("POST", "/promo", ScriptedReply::envelope(0, "ok", promoAnswer));
        flow->setPromoText(code);
        flow->applyPromoCode();
        QVERIFY(m_world->waitFor([flow] { return flow->promoApplied(); }));
    }
    bool enabled = false;
    for (const QVariant &tile : flow->methodTiles())
        if (tile.toMap()["id"] == QLatin1String("balance"))
            enabled = tile.toMap()["enabled"].toBool();
    QCOMPARE(enabled, balanceEnabled);
    // The amount shown stays at the full 10.00 in each row, also with the discount applied.
    QCOMPARE(flow->amountText().endsWith(QStringLiteral("10.00")), true);
    flow->selectMethod(method);
    // The promise of money back is made only where it comes.
    QCOMPARE(flow->promoCashbackLine().isEmpty(), !(cashback && flow->discount()));
    flow->primaryAction();
    if (method == QLatin1String("alipay")) {
        QVERIFY(m_world->waitFor([flow] { return flow->status() == State::qrCode; }));
        QCOMPARE(flow->cashbackNote().isEmpty(), !(cashback && flow->discount()));
        // The local service reports a QR payment paid at its second check, hence two. nextCheck
        // moves the clock by one interval and waits for the answer.
        m_world->nextCheck(flow);
        m_world->nextCheck(flow);
    } else {
        QVERIFY(m_world->waitFor([flow] { return flow->status() != State::processing; }));
        QCOMPARE(parsed(m_world->requestsTo("POST", "/payment").first())["promo_code"].dump(), Json(code.toStdString()).dump());
    }
    QCOMPARE(flow->status(), State::success);
    m_world->seconds(1);
    QCOMPARE(m_world->closes.size(), 1);
    QCOMPARE(m_world->closes[0].toMap()["cashback_credited"], QVariant(cashback));
}

void TstCheckoutFlow::expiryOnTheAppClock_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("valid");
    // A card is good through the last day of its month, so 12/26 still passes late on 31 December
    // 2026 and fails the day after.
    QTest::newRow("last day of December 2026") << 2026 << 12 << 31 << true;
    QTest::newRow("first of January 2027") << 2027 << 1 << 1 << false;
}

void TstCheckoutFlow::expiryOnTheAppClock()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(bool, valid);
    DateTime::Fields today;
    today.year = year;
    today.month = month;
    today.day = day;
    today.hour = 23;
    // Sets the world's clock and not the machine's, so the rows give the same result in whatever
    // year the test runs. It is done before the flow is opened.
    m_world->clock->setWallMicros(DateTime::fromFields(today, false)->microsSinceEpoch());
    CheckoutFlow *flow = toCardForm(m_world->openFlow());
    QCOMPARE(flow->status(), State::cardInput);
    flow->setCardExpiry(QStringLiteral("12/26"));
    QCOMPARE(flow->cardExpiry(), QStringLiteral("12/26"));
    QCOMPARE(flow->expiryValid(), valid);
    // A past date says why "Pay Now" stays off; one still being typed says nothing.
    QCOMPARE(flow->expiryError(), valid ? QString() : QStringLiteral("Invalid expiry date"));
    flow->setCardExpiry(QStringLiteral("12"));
    QCOMPARE(flow->expiryError(), QString());
}

void TstCheckoutFlow::cvcKeepsItsFlagUntilItChanges()
{
    CheckoutFlow *flow = toCardForm(m_world->openFlow());
    QSignalSpy focus(flow, &CheckoutFlow::focusRequested);
    flow->setFocusedField(QStringLiteral("number"));
    // What is not a digit is dropped and the rest is grouped again, so the field comes out as
    // kCard. The sixteenth digit completes the number, and with the number field focused the flow
    // asks once for the focus to move on.
    flow->setCardNumber(QStringLiteral("4242x4242 42424242"));
    QCOMPARE(flow->cardNumber(), kCard);
    QCOMPARE(flow->cardBrand(), QStringLiteral("visa"));
    QCOMPARE(focus.count(), 1);
    flow->setCardCvc(QStringLiteral("123"));
    QVERIFY(flow->cvcValid());
    // Now the number is American Express, whose CVC has four digits: the flag stays.
    flow->setFocusedField(QStringLiteral("number"));
    flow->setCardNumber(QStringLiteral("378282246310005"));
    QCOMPARE(flow->cardBrand(), QStringLiteral("amex"));
    QVERIFY(flow->cardNumberValid());
    QCOMPARE(focus.count(), 1); // fifteen digits move nothing
    // The flag was worked out when the CVC was last set, and a change of the number does not work
    // it out again. Three digits thus stay valid under a brand that wants four.
    QVERIFY(flow->cvcValid());
    flow->setCardCvc(QStringLiteral("12"));
    QVERIFY(!flow->cvcValid());
    flow->setCardCvc(QStringLiteral("1234"));
    QVERIFY(flow->cvcValid());
    // The same three digits that were valid a moment ago are refused now, because setting them
    // makes the flow judge them by the new brand.
    flow->setCardCvc(QStringLiteral("123"));
    QVERIFY(!flow->cvcValid());
}

void TstCheckoutFlow::cardPaymentThroughTheProcessor()
{
    CheckoutFlow *flow = toCardForm(m_world->openFlow());
    QVERIFY(!flow->actionEnabled());
    typeCard(flow, kCard, QStringLiteral("0729"), QStringLiteral("123"));
    QCOMPARE(flow->cardExpiry(), QStringLiteral("07/29"));
    QVERIFY(flow->actionEnabled());
    flow->primaryAction();
    // A second press while the token is being fetched. One token request in the log shows that it
    // was ignored.
    flow->primaryAction();
    QVERIFY2(m_world->waitFor([flow] { return flow->status() == State::success; }), qPrintable(flow->stateName() + u' ' + flow->errorViewText()));

    const QList<LoggedRequest> tokens = m_world->requestsTo("POST", "/tokens");
    QCOMPARE(tokens.size(), 1);
    const LoggedRequest &t = tokens[0];
    QVERIFY(t.tls);
    QCOMPARE(t.target, QByteArray("/v1/tokens"));
    // The processor is addressed with the publishable key from the order's answer. The member's
    // own token, which the service gets in the same header, must not go there.
    QCOMPARE(t.header("Authorization"), QByteArray("Bearer pk_test_localservice"));
    QCOMPARE(t.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The processor is a third party, so none of the headers the app adds for its own service may
    // reach it, such as X-Room-Id.
    for (const auto &[name, value] : t.headers) {
        const QByteArray n = name.toLower();
        QVERIFY2(!n.startsWith("x-") && n != "accept" && n != "cookie", name.constData());
    }
    // Decoded before comparing, so that escaped brackets in the field names do not matter. The
    // month keeps its two digits and the year is written out, 29 becoming 2029.
    const QList<QPair<QString, QString>> fields = QUrlQuery(QString::fromUtf8(t.body)).queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected{
        {"card[number]", "4242424242424242"}, {"card[exp_month]", "07"}, {"card[exp_year]", "2029"}, {"card[cvc]", "123"}};
    QCOMPARE(fields, expected);

    // The service sees the token, never the card.
    const LoggedRequest payment = m_world->requestsTo("POST", "/payment").first();
    const Json body = parsed(payment);
    QCOMPARE(QString::fromStdString(body["method"].get<std::string>()), QStringLiteral("card"));
    const std::string token = body["token"].get<std::string>();
    QVERIFY(QByteArray::fromStdString(token).startsWith("tok_"));
    for (const LoggedRequest &r : m_world->api->requests()) {
        if (r.route == "/tokens")
            continue;
        // The service's own requests come in without TLS in this setup, so the flag tells the two
        // receivers apart and shows that the token request alone took the https listener.
        QVERIFY2(!r.tls, r.route.constData());
        for (const QByteArray &secret : {QByteArray("4242424242424242"), QByteArray("4242 4242"), QByteArray("07/29")})
            QVERIFY2(!r.body.contains(secret) && !r.target.contains(secret), r.route.constData());
    }
    // Nor does a log line.
    const QString leak = LogCapture::lineWithAny({"4242", "07/29", "0729", "2029", "cvc]=", "pk_test", "cGtf",
                                                  QString::fromStdString(token)});
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    QCOMPARE(LogCapture::count(QStringLiteral("[Payment] createStripeToken: submitting card to Stripe")), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("[Payment] createStripeToken response: statusCode=200")), 1);

    // The card leaves with the dialog.
    m_world->seconds(1);
    QCOMPARE(m_world->closes.size(), 1);
    flow->dialogClosed();
    QCOMPARE(flow->cardNumber(), QString());
    QCOMPARE(flow->cardExpiry(), QString());
    QCOMPARE(flow->cardCvc(), QString());
}

void TstCheckoutFlow::processorFailures_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("text");

    // The processor's message is shown word for word when there is one. Without it, or with an
    // answer that cannot be read, the flow falls back on its own text and adds the reason where it
    // has one.
    QTest::newRow("402 with a message")
        << ScriptedReply::json(402, R"({"error":{"message":"Your card was declined."}})") << "Your card was declined.";
    QTest::newRow("402 without one") << ScriptedReply::json(402, R"({"error":{}})") << "Failed to process card";
    QTest::newRow("500 with HTML")
        << ScriptedReply::raw(500, "<html><body>Bad gateway</body></html>", "text/html")
        << "Failed to process card: FormatException: the answer is not JSON";
    // A status of 200 is not enough: without a usable id there is no token to pay with, and an
    // empty id counts as none.
    QTest::newRow("200 without id") << ScriptedReply::json(200, R"({"object":"token"})") << "Failed to process card";
    QTest::newRow("200 with an empty id") << ScriptedReply::json(200, R"({"id":""})") << "Failed to process card";
    QTest::newRow("message not text") << ScriptedReply::json(402, R"({"error":{"message":7}})")
                                      << "Failed to process card: FormatException: the error message is not text";
    // The brackets match, so this is well-formed JSON; it is refused for its depth alone.
    QTest::newRow("nested past the reader's depth")
        << ScriptedReply::json(402, QByteArray(600, '[') + QByteArray(600, ']'))
        << "Failed to process card: FormatException: the answer is not JSON";
    // The object around the 70000 letters adds nine bytes, seven before and two after, which gives
    // the 70009 in the message. It is over the limit of 65536 and is refused although the id in it
    // could be read.
    QTest::newRow("oversized answer") << ScriptedReply::json(200, "{\"id\":\"" + QByteArray(70000, 'a') + "\"}")
                                      << "Failed to process card: Response body of 70009 bytes refused (limit 65536)";
}

void TstCheckoutFlow::processorFailures()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, text);
    CheckoutFlow *flow = toCardForm(m_world->openFlow());
    m_world->api->script("POST", "/tokens", reply);
    typeCard(flow);
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::error; }));
    QCOMPARE(flow->errorViewText(), text);
    // No token, no payment: the flow stops at the processor's answer and the service hears nothing
    // of the attempt.
    QCOMPARE(m_world->count("POST", "/payment"), 0);
    // The order stays for the retry or the close to cancel.
    QVERIFY(flow->orderId());
}

void TstCheckoutFlow::silentProcessorLetsTheDialogClose()
{
    CheckoutFlow *flow = toCardForm(m_world->openFlow());
    ScriptedReply late = ScriptedReply::json(200, R"({"id":"tok_late"})");
    late.delayMs = 1500;
    m_world->api->script("POST", "/tokens", late);
    typeCard(flow);
    flow->primaryAction();
    QVERIFY(m_world->waitFor([&] { return m_world->count("POST", "/tokens") == 1; }));
    QCOMPARE(flow->status(), State::processing);
    // Fetching a token moves no money, so unlike a payment that is out, it does not hold the close
    // back. The order is cancelled at once, without waiting for the processor.
    QVERIFY(flow->closeEnabled());
    flow->close();
    QVERIFY(m_world->waitFor([this] { return !m_world->closes.isEmpty(); }));
    QCOMPARE(m_world->closes, QVariantList({QVariant()}));
    QCOMPARE(m_world->deletes(), 1);
    flow->dialogClosed();
    // The wait is longer than the 1500 ms after which the token arrives, so the flow has had its
    // chance to go on paying for a cancelled order and must not have taken it.
    QTest::qWait(2000);
    QCOMPARE(m_world->count("POST", "/payment"), 0);
}

void TstCheckoutFlow::plainHttpProcessorGetsNothing()
{
    QString base = m_world->api->baseUrl();
    // Leaves scheme, host and port, the form in which the processor's address is given. The same
    // listener would answer, so it is the missing https alone that makes the flow refuse to send
    // the card.
    base.chop(LocalService::kApiBase.size());
    qputenv("VANTOREL_CARD_PROCESSOR_URL", base.toUtf8());
    CheckoutFlow *flow = toCardForm(m_world->openFlow());
    typeCard(flow);
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::error; }));
    QCOMPARE(flow->errorViewText(), kCardUnavailable);
    QTest::qWait(100);
    QCOMPARE(m_world->count("POST", "/tokens"), 0);
}

void TstCheckoutFlow::closeAndRetry_data()
{
    // Steps: "c" close, "r" retry, each followed by "+" when its cancellation goes
    // through and "-" when the service refuses it.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<State>("state");

    // For a row that ends closed the test returns before it compares the state, so the last column
    // has no effect there.
    QTest::newRow("close") << "c+" << true << State::selectMethod;
    QTest::newRow("close fails once") << "c-" << false << State::error;
    // A second failed close lets the customer out although the order still stands; otherwise a
    // service that keeps refusing would hold the dialog open for good.
    QTest::newRow("close fails twice") << "c-c-" << true << State::error;
    QTest::newRow("retry") << "r+" << false << State::selectMethod;
    QTest::newRow("retry fails") << "r-" << false << State::error;
    // A retry between two failed closes gives the next close two tries again.
    QTest::newRow("close, retry, close") << "c-r+c-" << false << State::error;
    // The failed retry neither counts as a close nor resets the count: the second "c-" is the
    // second failure and closes the dialog.
    QTest::newRow("failed retry counts for nothing") << "c-r-c-" << true << State::error;
}

void TstCheckoutFlow::closeAndRetry()
{
    QFETCH(QString, steps);
    QFETCH(bool, closed);
    QFETCH(State, state);
    CheckoutFlow *flow = m_world->openFlow();
    int expectedDeletes = 0;
    for (int i = 0; i + 1 < steps.size(); i += 2) {
        // Read anew at each step, because a successful retry gives the flow another order, and the
        // next cancellation goes to that one's route.
        const QByteArray route = "/order/" + flow->orderId().value_or(QString()).toUtf8();
        if (steps[i + 1] == u'-')
            m_world->api->script("DELETE", route, ScriptedReply::envelope(500, "cannot cancel"));
        ++expectedDeletes;
        if (steps[i] == u'c')
            flow->close();
        else
            flow->retry();
        QVERIFY(m_world->waitFor([&] { return m_world->deletes() == expectedDeletes; }));
        // The DELETE is counted on arrival, before its answer has been handled. The next step must
        // wait until the flow is at rest, either closed or neither closing nor processing, or it
        // would be ignored as a second press.
        QVERIFY(m_world->waitFor([&] {
            return !m_world->closes.isEmpty() || (!flow->closing() && flow->status() != State::processing);
        }));
    }
    QCOMPARE(m_world->deletes(), expectedDeletes);
    QCOMPARE(!m_world->closes.isEmpty(), closed);
    if (closed) {
        QCOMPARE(m_world->closes, QVariantList({QVariant()}));
        return;
    }
    QCOMPARE(flow->status(), state);
    if (state == State::error) {
        QCOMPARE(flow->errorViewText(), CheckoutFixedText::cancelFailed);
        QCOMPARE(m_world->banner(), CheckoutFixedText::cancelFailed);
        QVERIFY(flow->actionEnabled());
        QVERIFY(flow->closeEnabled());
    } else {
        // The retry's new order.
        QCOMPARE(m_world->count("POST", "/order"), 2);
    }
}

// The order's id comes only with the answer. A close that did not wait would leave behind an order
// that the service has created and nobody cancels, so it holds on until the id is in and then
// deletes that order.
void TstCheckoutFlow::closeWaitsForTheOrderBeingCreated()
{
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", orderAnswer(""));
    slow.delayMs = 600;
    m_world->api->script("POST", "/order", slow);
    CheckoutFlow *flow = m_world->makeFlow();
    flow->start();
    QVERIFY(m_world->waitFor([this] { return m_world->count("POST", "/order") == 1; }));
    flow->close();
    QVERIFY(flow->closing());
    QVERIFY(!flow->closeEnabled());
    // A second press during the wait adds neither a DELETE nor a second close.
    flow->close();
    QVERIFY(m_world->waitFor([this] { return !m_world->closes.isEmpty(); }));
    QCOMPARE(m_world->count("DELETE", "/order/o-scripted"), 1);
    QCOMPARE(m_world->closes, QVariantList({QVariant()}));
}

void TstCheckoutFlow::closeAfterPaymentCancelsNothing()
{
    CheckoutFlow *flow = m_world->openFlow();
    flow->selectMethod(QStringLiteral("balance"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->paid(); }));
    // The button is off in success; the close itself still cancels nothing, and gives
    // the paid checkout's map.
    flow->close();
    QVERIFY(m_world->waitFor([this] { return !m_world->closes.isEmpty(); }));
    QCOMPARE(m_world->deletes(), 0);
    QCOMPARE(m_world->closes[0].toMap()["success"], QVariant(true));
    // The success view's own close a second later adds nothing.
    m_world->seconds(1);
    QCOMPARE(m_world->closes.size(), 1);
}

void TstCheckoutFlow::flowDestroyedDuringAWait_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("route"); // "check": the payment's status check
    QTest::newRow("order") << QByteArray("POST") << QByteArray("/order");
    QTest::newRow("payment") << QByteArray("POST") << QByteArray("/payment");
    QTest::newRow("token") << QByteArray("POST") << QByteArray("/tokens");
    QTest::newRow("promo") << QByteArray("POST") << QByteArray("/promo");
    // "check" and "cancel" stand for routes that hold an id, which is known only once the flow has
    // got that far; the test puts the real path in their place.
    QTest::newRow("status check") << QByteArray("PUT") << QByteArray("check");
    QTest::newRow("cancel") << QByteArray("DELETE") << QByteArray("cancel");
}

// A payment waits to be paid when the service can no longer be reached: Cancel's check
// before the cancel never leaves, so nothing says the order is unpaid. The order
// is not cancelled; its records settle it.
void TstCheckoutFlow::checkThatNeverLeftCancelsNothing()
{
    CheckoutFlow *flow = m_world->openFlow();
    const QString orderId = flow->orderId().value_or(QString());
    flow->selectMethod(QStringLiteral("alipay"));
    flow->primaryAction();
    QVERIFY(m_world->waitFor([flow] { return flow->status() == State::qrCode; }));
    // Nothing listens there: no connection can be made.
    m_world->network->setBaseUrl(QStringLiteral("https://127.0.0.1:9/v1"));
    flow->close();
    // On virtual time, so that waits the client makes before giving up on the connection pass
    // quickly.
    QVERIFY(m_world->runUntil([this] { return !m_world->closes.isEmpty(); }));
    QCOMPARE(m_world->closes, QVariantList({QVariant()}));
    QCOMPARE(m_world->deletes(), 0);
    QCOMPARE(m_world->count("POST", "/order"), 1);
    // The order is handed to a settlement, which outlives the dialog and reads the records once
    // the service can be reached.
    QVERIFY(m_world->provider->settlements().open(MoneySettlement::Kind::payment, orderId));
}

void TstCheckoutFlow::cancelThatNeverLeftFailsPlainly_data()
{
    QTest::addColumn<bool>("retry"); // else Cancel
    QTest::newRow("Cancel") << false;
    QTest::newRow("Retry") << true;
}

// No payment of the order was ever sent, and the cancel could not reach the service:
// nothing can have been paid, so it is the cancel that failed, said as such, and nothing
// is settled.
void TstCheckoutFlow::cancelThatNeverLeftFailsPlainly()
{
    QFETCH(bool, retry);
    CheckoutFlow *flow = m_world->openFlow();
    const QString orderId = flow->orderId().value_or(QString());
    m_world->network->setBaseUrl(QStringLiteral("https://127.0.0.1:9/v1"));
    if (retry)
        flow->retry();
    else
        flow->close();
    QVERIFY(m_world->runUntil([flow] { return flow->status() == State::error; }));
    QCOMPARE(flow->errorViewText(), CheckoutFixedText::cancelFailed);
    QCOMPARE(m_world->banner(), CheckoutFixedText::cancelFailed);
    QVERIFY(!flow->outcomeUnknown());
    // This is where the case parts from checkThatNeverLeftCancelsNothing: there a payment existed
    // and a settlement was opened, here none was sent and there is nothing to look up.
    QVERIFY(!m_world->provider->settlements().open(MoneySettlement::Kind::payment, orderId));
    QVERIFY(m_world->closes.isEmpty());
    QVERIFY(flow->actionEnabled());
    // A retry makes its new order only after the old one is cancelled, so with the cancel failed
    // there is still just the first.
    QCOMPARE(m_world->count("POST", "/order"), 1);
}

// Deletes the flow while one of its requests is waiting for an answer. The late answer then finds
// no flow, and must neither touch the destroyed object nor lead to another request or a close.
void TstCheckoutFlow::flowDestroyedDuringAWait()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, route);
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", R"({"id":5,"status":"pending","redirect_url":"https://p.example/5"})");
    slow.delayMs = 800;
    CheckoutFlow *flow = nullptr;
    if (route == "/order") {
        ScriptedReply slowOrder = ScriptedReply::envelope(0, "ok", orderAnswer(""));
        slowOrder.delayMs = 800;
        m_world->api->script("POST", "/order", slowOrder);
        // makeFlow and not openFlow, which would wait until the order is created and so miss the
        // wait under test.
        flow = m_world->makeFlow();
        flow->start();
    } else {
        flow = m_world->openFlow();
        if (route == "/payment") {
            m_world->api->script("POST", "/payment", slow);
            flow->selectMethod(QStringLiteral("alipay"));
            flow->primaryAction();
        } else if (route == "/tokens") {
            ScriptedReply token = ScriptedReply::json(200, R"({"id":"tok_slow"})");
            token.delayMs = 800;
            m_world->api->script("POST", "/tokens", token);
            toCardForm(flow);
            typeCard(flow);
            flow->primaryAction();
        } else if (route == "/promo") {
            ScriptedReply promo = ScriptedReply::envelope(0, "ok", R"({"discount":20})");
            promo.delayMs = 800;
            m_world->api->script("POST", "/promo", promo);
            flow->setPromoText(QStringLiteral("FRIEND20"));
            flow->applyPromoCode();
        } else if (route == "check") {
            // The payment is answered quickly and leaves the flow polling; the check alone is
            // slow.
            m_world->api->script("POST", "/payment", ScriptedReply::envelope(0, "ok", R"({"id":5,"status":"pending"})"));
            ScriptedReply check = ScriptedReply::envelope(0, "ok", R"({"status":"succeeded"})");
            check.delayMs = 800;
            m_world->api->script("PUT", "/confirm/payment/5", check);
            flow->selectMethod(QStringLiteral("balance"));
            flow->primaryAction();
            QVERIFY(m_world->waitFor([flow] { return flow->status() == State::polling; }));
            m_world->seconds(15);
            route = "/confirm/payment/5";
        } else {
            ScriptedReply cancel = ScriptedReply::envelope(0, "ok");
            cancel.delayMs = 800;
            route = "/order/" + flow->orderId()->toUtf8();
            m_world->api->script("DELETE", route, cancel);
            flow->close();
        }
    }
    QVERIFY(m_world->waitFor([&] { return m_world->count(method, route) == 1; }));
    // Taken with the slow request already in the log, so that from here on one more request of
    // whatever kind breaks the comparison.
    const int requests = int(m_world->api->requests().size());
    delete flow;
    // Longer than the 800 ms delay, so the answer does arrive after the flow is gone. The twenty
    // virtual seconds that follow lead past a tick of the fifteen-second check, in case a timer
    // had survived.
    QTest::qWait(1200);
    m_world->seconds(20);
    QTest::qWait(100);
    QCOMPARE(int(m_world->api->requests().size()), requests);
    QVERIFY(m_world->closes.isEmpty());
}

QTEST_MAIN(TstCheckoutFlow)
#include "tst_checkoutflow.moc"
