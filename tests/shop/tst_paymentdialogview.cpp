// The payment dialog's views under the offscreen platform: bound to a flow whose state a
// test sets, it shows each of the eight states with its title, body and buttons; and
// opened through the one opener over a page with a provider on the local service, it
// creates the order, stays up on a tap outside, and answers null when closed; opened by
// the shop before the wallet is loaded it comes up at once and reads the balance; and
// a payment still out when the customer leaves decides what the opener gets, and what
// the shop then tells and reads again.
// VANTOREL_SHOTS names a folder for pictures of the held states.

#include "checkouttestsupport.h"
#include "checkouttexts.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "dialogresultwait.h"
#include "money.h"
#include "paymentdialogopener.h"
#include "quicktestutil.h"
#include "restinglook.h"
#include "shopscreencontroller.h"
#include "statescope.h"

#include <QDir>
#include <QQuickItem>

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ShopPlugin)

using State = CheckoutFlow::PaymentState;
Q_DECLARE_METATYPE(State)

namespace {

const ScriptedReply kPaid = ScriptedReply::envelope(0, "Payment created", R"({"id":41,"status":"succeeded"})");

Json parsed(const LoggedRequest &r)
{
    return Json::parse(r.body.toStdString(), nullptr, false);
}

// A flow that never calls the service: a test puts it into the state to show.
class FakeFlow : public CheckoutFlow
{
public:
    explicit FakeFlow(QObject *parent, qint64 balance = 5000)
        : CheckoutFlow(Inputs{{{"id", "p-month"}}, 1999, balance, 1}, parent)
    {
    }
    void start() override {}
    void show(State state, bool cashback = false)
    {
        m_status = state;
        m_allowedMethods = {"card", "balance", "alipay"};
        m_orderId = QStringLiteral("o-1");
        m_redirectUrl = QStringLiteral("https://pay.example/checkout/cs_1");
        m_countdown = 12;
        m_appliedPromo.reset();
        m_discount.reset();
        if (cashback) {
            m_appliedPromo = QStringLiteral("FRIEND20");
            m_discount = 20;
        }
        m_errorText = state == State::error ? std::optional<QString>(QStringLiteral("<b>Declined</b>")) : std::nullopt;
        notify();
    }
    // A method chosen and the card complete: "Continue" and "Pay Now" take the focus too.
    void ready()
    {
        m_selectedMethod = QStringLiteral("card");
        m_cardNumberValid = m_expiryValid = m_cvcValid = true;
        notify();
    }
};

// The page's state scope, handing the provider to what opens over it.
class ProviderScope final : public QQuickItem, public StateScope
{
    Q_OBJECT
    Q_INTERFACES(StateScope)
public:
    QObjectList scopeValues() const override { return {provider}; }
    QObject *provider = nullptr;
};

} // namespace

class TstPaymentDialogView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void eachStateShowsItsView_data();
    void eachStateShowsItsView();
    void cardFieldsAreSensitive();
    void openerCreatesTheOrderAndAnswersNullOnClose();
    void methodRefusalClosesAndShowsTheAlert();
    void shopPurchaseOrdersItsQuantity_data();
    void shopPurchaseOrdersItsQuantity();
    void firstPurchaseOpensAtOnce_data();
    void firstPurchaseOpensAtOnce();
    void cancelWhileProcessingShowsTheSuccess();
    void cancelWhileProcessingStillBuys();
    void cancelRefusedAfterTheWaitShowsTheFailure();
    void leftAnotherWayWhilePaying_data();
    void leftAnotherWayWhilePaying();
    void dialogsSpeakTheLocale_data();
    void dialogsSpeakTheLocale();
    void newStatesSpeakTheLocale_data();
    void newStatesSpeakTheLocale();
    void tabShowsWhereTheFocusIs_data();
    void tabShowsWhereTheFocusIs();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void marksFollowALiveSwitch_data();
    void marksFollowALiveSwitch();
    void readable_data();
    void readable();

private:
    QQuickItem *item(const char *name) const { return m_scene->find(QString::fromLatin1(name)); }
    QString textOf(const char *name) const
    {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<none>");
    }
    bool loadDialog(const QByteArray &locale = "en", qint64 balance = 5000)
    {
        if (!m_scene->load("import Vantorel.L10n\nimport Vantorel.Shop\n"
                           "Item { LocalizationScope { locale: \"" + locale + "\" }\n"
                           "  PaymentDialog { objectName: \"dialog\"; width: 520; height: 720 } }",
                           QSize(600, 900)))
            return false;
        m_flow = new FakeFlow(m_scene->root.get(), balance);
        item("dialog")->setProperty("flow", QVariant::fromValue(static_cast<CheckoutFlow *>(m_flow)));
        return true;
    }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY(target);
        // Layouts settle after the state's view is shown.
        QTest::qWait(100);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, centre.toPoint());
    }
    // The opener over a page that holds a provider on the local service.
    bool loadPage(ProviderScope *&scope, const QByteArray &content = "Item { objectName: \"buyButton\"; width: 10; height: 10 }",
                  const QByteArray &locale = "en")
    {
        if (!m_scene->load("import Vantorel.L10n\nimport Vantorel.Shop\nItem { property bool pageRoot: true\n"
                           "  LayoutMirroring.enabled: " + QByteArray(locale == "ar" ? "true" : "false") + "\n"
                           "  LayoutMirroring.childrenInherit: true\n"
                           "  LocalizationScope { locale: \"" + locale + "\" }\n  " + content + " }",
                           QSize(700, 900)))
            return false;
        scope = new ProviderScope;
        scope->provider = m_world->provider;
        scope->setParentItem(m_scene->window.contentItem());
        m_scene->root->setParentItem(scope);
        return true;
    }

    // The dialog's popup: the page's child that closes with a value.
    QObject *popup() const
    {
        for (QObject *o : m_scene->root->findChildren<QObject *>())
            if (o->metaObject()->indexOfMethod("done(QVariant)") >= 0)
                return o;
        return nullptr;
    }
    void shoot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTOREL_SHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(300);
        QDir().mkpath(dir);
        QVERIFY(m_scene->window.grabWindow().save(dir + QLatin1Char('/') + name));
    }
    // Up to a balance payment whose answer the service holds.
    void payByBalanceHeld(const ScriptedReply &answer)
    {
        m_world->api->script("POST", "/payment", CheckoutWorld::held(answer));
        QTRY_VERIFY(item("paymentMethod-balance"));
        click("paymentMethod-balance");
        QTRY_VERIFY(item("paymentPrimaryButton")->isEnabled());
        click("paymentPrimaryButton");
        QTRY_COMPARE(m_world->api->heldCount(), 1);
        QTRY_COMPARE(textOf("paymentTitle"), QStringLiteral("Processing"));
    }

    std::unique_ptr<CheckoutWorld> m_world;
    std::unique_ptr<QuickScene> m_scene;
    FakeFlow *m_flow = nullptr;
};

void TstPaymentDialogView::init()
{
    m_world = std::make_unique<CheckoutWorld>(nullptr);
    m_scene = std::make_unique<QuickScene>();
}

void TstPaymentDialogView::cleanup()
{
    m_scene.reset();
    m_world.reset();
}

void TstPaymentDialogView::eachStateShowsItsView_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("cashback");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("close");

    QTest::newRow("selectMethod") << State::selectMethod << false << "paymentMethodView" << "Select Payment Method"
                                  << "Continue" << "Cancel";
    QTest::newRow("processing") << State::processing << false << "paymentProcessingView" << "Processing"
                                << "Please wait" << "Cancel";
    QTest::newRow("cardInput") << State::cardInput << false << "paymentCardView" << "Enter Card Details" << "Pay Now"
                               << "Cancel";
    QTest::newRow("qrCode") << State::qrCode << false << "paymentQrView" << "Scan to Pay" << "Please Wait... 12s"
                            << "Cancel";
    QTest::newRow("qrCode with cashback") << State::qrCode << true << "paymentQrView" << "Scan to Pay"
                                          << "Please Wait... 12s" << "Cancel";
    QTest::newRow("redirecting") << State::redirecting << false << "paymentWaitView" << "Redirecting..."
                                 << "Please Wait... 12s" << "Cancel";
    QTest::newRow("polling") << State::polling << false << "paymentWaitView" << "Confirming Payment..."
                             << "Please Wait... 12s" << "Cancel";
    QTest::newRow("success") << State::success << false << "paymentSuccessView" << "Payment Successful"
                             << "Please wait" << "Cancel";
    QTest::newRow("error") << State::error << false << "paymentErrorView" << "Payment Failed" << "Retry"
                           << "Cancel Order";
}

void TstPaymentDialogView::eachStateShowsItsView()
{
    QFETCH(State, state);
    QFETCH(bool, cashback);
    QFETCH(QString, body);
    QFETCH(QString, title);
    QFETCH(QString, primary);
    QFETCH(QString, close);
    QVERIFY(loadDialog());
    m_flow->show(state, cashback);
    auto *loader = item("paymentBody");
    QVERIFY(loader);
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    QCOMPARE(loader->property("item").value<QQuickItem *>()->objectName(), body);
    QCOMPARE(textOf("paymentTitle"), title);
    QCOMPARE(textOf("paymentPrimaryButton"), primary);
    QCOMPARE(textOf("paymentCloseButton"), close);
    QVERIFY(textOf("paymentAmount").endsWith(QStringLiteral("19.99")));
    const bool primaryOn = state == State::error;
    QCOMPARE(item("paymentPrimaryButton")->isEnabled(), primaryOn);
    QCOMPARE(item("paymentCloseButton")->isEnabled(), state != State::success);

    switch (state) {
    case State::selectMethod:
        QVERIFY(item("paymentMethod-card"));
        QVERIFY(item("paymentMethod-balance"));
        QVERIFY(item("promoSection"));
        // A tap selects; the primary button comes on.
        click("paymentMethod-balance");
        QTRY_COMPARE(m_flow->selectedMethodText(), QStringLiteral("balance"));
        QTRY_VERIFY(item("paymentPrimaryButton")->isEnabled());
        break;
    case State::qrCode:
        QCOMPARE(item("paymentQrCode")->property("text").toString(), QStringLiteral("https://pay.example/checkout/cs_1"));
        QCOMPARE(textOf("paymentQrCaption"), QStringLiteral("Scan with your phone to complete payment"));
        QCOMPARE(item("paymentCashbackNote")->isVisible(), cashback);
        break;
    case State::polling:
        QCOMPARE(textOf("paymentNextCheck"), QStringLiteral("Next check in 12s"));
        break;
    case State::error: {
        // A text of the service shows as it is, never as markup.
        QQuickItem *line = item("paymentErrorViewText");
        QVERIFY(line);
        QCOMPARE(line->property("text").toString(), QStringLiteral("<b>Declined</b>"));
        QCOMPARE(line->property("textFormat").toInt(), int(Qt::PlainText));
        break;
    }
    default:
        break;
    }
    QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join(u'\n')));
}

void TstPaymentDialogView::cardFieldsAreSensitive()
{
    QVERIFY(loadDialog());
    m_flow->show(State::cardInput);
    QTRY_VERIFY(item("cardNumberInput"));
    for (const char *name : {"cardNumberInput", "cardExpiryInput", "cardCvcInput"}) {
        const auto hints = Qt::InputMethodHints(item(name)->property("inputMethodHints").toInt());
        QVERIFY2(hints.testFlag(Qt::ImhSensitiveData), name);
        QVERIFY2(hints.testFlag(Qt::ImhNoPredictiveText), name);
    }
    // What is typed goes to the flow, which hands back its own form of it.
    QQuickItem *number = item("cardNumberInput");
    number->forceActiveFocus();
    QTRY_VERIFY(number->hasActiveFocus());
    for (const char c : QByteArray("4242424242424242"))
        QTest::keyClick(&m_scene->window, c);
    QTRY_COMPARE(m_flow->cardNumber(), QStringLiteral("4242 4242 4242 4242"));
    QCOMPARE(number->property("text").toString(), QStringLiteral("4242 4242 4242 4242"));
    QCOMPARE(m_flow->cardBrand(), QStringLiteral("visa"));
    QTRY_VERIFY(item("cardBrandMark")->isVisible());
    // Sixteen digits move the keyboard on to the expiry.
    QTRY_VERIFY(item("cardExpiryInput")->hasActiveFocus());
    // A past date says why "Pay Now" stays off.
    QVERIFY(!item("cardExpiryError")->isVisible());
    m_flow->setCardExpiry(QStringLiteral("0120"));
    QTRY_VERIFY(item("cardExpiryError")->isVisible());
    QCOMPARE(textOf("cardExpiryError"), QStringLiteral("Invalid expiry date"));
    QVERIFY(!item("paymentPrimaryButton")->isEnabled());
}

void TstPaymentDialogView::openerCreatesTheOrderAndAnswersNullOnClose()
{
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope));
    const QVariantMap entry{{"id", "p-month"}, {"name", "Monthly"}, {"quantity", 2}};
    auto wait = awaitResult(openPaymentDialog(item("buyButton"), entry, 1999, 500));
    QTRY_VERIFY(item("paymentDialog"));
    QTRY_COMPARE(textOf("paymentTitle"), QStringLiteral("Select Payment Method"));
    QCOMPARE(m_world->count("POST", "/order"), 1);
    QCOMPARE(m_world->requestsTo("POST", "/order").first().body, QByteArray(R"({"product_id":"p-month","amount":2})"));
    // price x quantity
    QVERIFY(textOf("paymentAmount").endsWith(QStringLiteral("39.98")));
    // A tap beside the dialog leaves it up.
    QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(100);
    QVERIFY(item("paymentDialog"));
    QVERIFY(!wait->resumed);
    click("paymentCloseButton");
    QTRY_VERIFY(wait->resumed);
    QCOMPARE(wait->value, QVariant());
    QCOMPARE(m_world->deletes(), 1);
    QTRY_VERIFY(!item("paymentDialog"));
    QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join(u'\n')));
    delete scope;
}

void TstPaymentDialogView::methodRefusalClosesAndShowsTheAlert()
{
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope));
    m_world->api->script("POST", "/payment", ScriptedReply::envelope(400, "Invalid payment_method: alipay"));
    auto wait = awaitResult(openPaymentDialog(item("buyButton"), {{"id", "p-month"}}, 1999, 0));
    QTRY_VERIFY(item("paymentMethod-alipay"));
    click("paymentMethod-alipay");
    QTRY_VERIFY(item("paymentPrimaryButton")->isEnabled());
    click("paymentPrimaryButton");
    QTRY_VERIFY(wait->resumed);
    QCOMPARE(wait->value, QVariant());
    QTRY_VERIFY(item("methodUnavailableAlert"));
    QCOMPARE(textOf("methodUnavailableOk"), QStringLiteral("OK"));
    QCOMPARE(m_world->deletes(), 0);
    click("methodUnavailableOk");
    QTRY_VERIFY(!item("methodUnavailableAlert"));
    delete scope;
}

void TstPaymentDialogView::shopPurchaseOrdersItsQuantity_data()
{
    QTest::addColumn<int>("product");  // each row its own: the shop throttles a product's taps
    QTest::addColumn<int>("quantity");
    QTest::newRow("one") << 0 << 1;
    QTest::newRow("three") << 1 << 3;
}

// The shop's purchase of a loaded product: the order asks for the quantity chosen and
// the dialog shows the price of all of them.
void TstPaymentDialogView::shopPurchaseOrdersItsQuantity()
{
    QFETCH(int, product);
    QFETCH(int, quantity);
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope));
    auto *shop = new ShopScreenController(m_world->root);
    shop->setApiProvider(m_world->provider);
    m_world->run(m_world->provider->fetchProducts());
    QVERIFY(m_world->provider->products().size() > product);
    const QVariantMap entry = m_world->provider->products().at(product).toMap();
    const qint64 price = entry.value("price").toLongLong();
    QVERIFY(price > 0);
    auto bought = std::make_shared<std::optional<bool>>();
    [](QCoro::Task<bool> purchase, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await purchase;
    }(shop->purchase(item("buyButton"), entry, quantity), bought);
    QTRY_COMPARE(textOf("paymentTitle"), QStringLiteral("Select Payment Method"));
    QCOMPARE(parsed(m_world->requestsTo("POST", "/order").first())["amount"].dump(), std::to_string(quantity));
    QCOMPARE(textOf("paymentAmount"), formatAudCents(double(price * quantity)));
    click("paymentCloseButton");
    QTRY_VERIFY(!item("paymentDialog"));
    QTRY_VERIFY(bought->has_value());
    QVERIFY(!**bought);
    delete scope;
}

void TstPaymentDialogView::firstPurchaseOpensAtOnce_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("loading");  // the balance tile while the wallet is held
    QTest::addColumn<QString>("balance");  // and once it is in
    QTest::newRow("en") << QByteArray("en") << "Please wait" << "Balance: A$643.40";
    QTest::newRow("de") << QByteArray("de") << "Bitte warten" << "";
    QTest::newRow("ar") << QByteArray("ar") << "يرجى الانتظار" << "";
}

// The session has not loaded the wallet and the service holds it: the shop opens the
// dialog with no virtual time passing, and the balance tile waits for its answer.
void TstPaymentDialogView::firstPurchaseOpensAtOnce()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, loading);
    QFETCH(QString, balance);
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope, "Item { objectName: \"buyButton\"; width: 10; height: 10 }", locale));
    QVERIFY(m_world->provider->walletId().isEmpty());
    m_world->api->script("GET", "/wallet", CheckoutWorld::held(m_world->demoReply("GET", "/wallet")));
    auto *shop = new ShopScreenController(scope);
    shop->setApiProvider(m_world->provider);
    const qint64 before = m_world->clock->monotonicMicros();
    auto paid = std::make_shared<std::optional<bool>>();
    // A product of its own per row: the purchase throttle is the process's.
    const QVariantMap entry{{"id", "p-month-" + QString::fromLatin1(locale)}, {"name", "Monthly"}, {"price", 999}};
    [](QCoro::Task<bool> purchase, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await purchase;
    }(shop->purchase(item("buyButton"), entry, 1), paid);
    QTRY_VERIFY(item("paymentDialog"));
    QTRY_VERIFY(item("paymentMethod-balance-subtitle"));
    QCOMPARE(m_world->clock->monotonicMicros(), before);
    QCOMPARE(m_world->api->heldCount(), 1);
    QCOMPARE(textOf("paymentMethod-balance-subtitle"), loading);
    QVERIFY(!item("paymentMethod-balance")->isEnabled());
    click("paymentMethod-balance");
    QVERIFY(!item("paymentPrimaryButton")->isEnabled());
    if (locale == "en")
        shoot(QStringLiteral("checkout-balance-loading.png"));
    QCOMPARE(m_world->api->releaseHeld(), 1);
    QTRY_VERIFY(item("paymentMethod-balance")->isEnabled());
    if (!balance.isEmpty())
        QCOMPARE(textOf("paymentMethod-balance-subtitle"), balance);
    click("paymentMethod-balance");
    QTRY_VERIFY(item("paymentPrimaryButton")->isEnabled());
    click("paymentCloseButton");
    QTRY_VERIFY(paid->has_value());
    QCOMPARE(**paid, false);
    QCOMPARE(m_world->count("GET", "/wallet"), 1);
    QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join(u'\n')));
    delete scope;
}

// Cancel while the payment is out: the button shows the close running, the answer
// decides, and a paid one is shown and handed back.
void TstPaymentDialogView::cancelWhileProcessingShowsTheSuccess()
{
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope));
    auto wait = awaitResult(openPaymentDialog(item("buyButton"), {{"id", "p-month"}, {"name", "Monthly"}}, 1999, 5000));
    payByBalanceHeld(kPaid);
    click("paymentCloseButton");
    QTRY_VERIFY(item("paymentClosingSpinner")->isVisible());
    QVERIFY(!item("paymentCloseButton")->isEnabled());
    click("paymentCloseButton");
    QTest::qWait(100);
    QVERIFY(!wait->resumed);
    QCOMPARE(m_world->deletes(), 0);
    QCOMPARE(m_world->api->releaseHeld(), 1);
    QTRY_VERIFY(item("paymentSuccessView"));
    QCOMPARE(textOf("paymentTitle"), QStringLiteral("Payment Successful"));
    // The wait the spinner showed is over, as the success shows: Cancel shows its label
    // again, still disabled.
    QVERIFY(!item("paymentClosingSpinner")->isVisible());
    QVERIFY(!item("paymentCloseButton")->isEnabled());
    shoot(QStringLiteral("checkout-cancel-paid-success.png"));
    m_world->seconds(1);
    QTRY_VERIFY(wait->resumed);
    QCOMPARE(wait->value.toMap()["success"], QVariant(true));
    QCOMPARE(wait->value.toMap()["payment_method"], QVariant("balance"));
    QTRY_VERIFY(!item("paymentDialog"));
    QCOMPARE(m_world->deletes(), 0);
    QCOMPARE(m_world->count("POST", "/payment"), 1);
    QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join(u'\n')));
    delete scope;
}

// The same through the shop: Cancel during "Processing" on a held service that then pays
// ends as a purchase, with its banner and the membership, orders and wallet read again.
void TstPaymentDialogView::cancelWhileProcessingStillBuys()
{
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope));
    auto *shop = new ShopScreenController(m_world->root);
    shop->setApiProvider(m_world->provider);
    auto bought = std::make_shared<std::optional<bool>>();
    const QVariantMap entry{{"id", "p-month-cancelled"}, {"name", "Monthly"}, {"price", 1999}};
    [](QCoro::Task<bool> purchase, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await purchase;
    }(shop->purchase(item("buyButton"), entry, 1), bought);
    // The session had no wallet: the tile takes the balance the dialog reads.
    QTRY_VERIFY(item("paymentMethod-balance") && item("paymentMethod-balance")->isEnabled());
    payByBalanceHeld(kPaid);
    click("paymentCloseButton");
    QTRY_VERIFY(item("paymentClosingSpinner")->isVisible());
    const int members = m_world->count("GET", "/member");
    const int orders = m_world->count("GET", "/order");
    const int wallets = m_world->count("GET", "/wallet");
    QCOMPARE(m_world->api->releaseHeld(), 1);
    QTRY_VERIFY(item("paymentSuccessView"));
    m_world->seconds(1);
    QTRY_VERIFY(bought->has_value());
    QCOMPARE(**bought, true);
    QCOMPARE(m_world->banner(), QStringLiteral("Purchase successful"));
    QVERIFY(m_world->count("GET", "/member") > members);
    QVERIFY(m_world->count("GET", "/order") > orders);
    QVERIFY(m_world->count("GET", "/wallet") > wallets);
    QCOMPARE(m_world->deletes(), 0);
    QCOMPARE(m_world->count("POST", "/payment"), 1);
    delete scope;
}

// Cancel while the payment is out, the payment refused, and the order's cancel refused
// too: the failure is shown with its Cancel Order, and no spinner is left on it.
void TstPaymentDialogView::cancelRefusedAfterTheWaitShowsTheFailure()
{
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope));
    auto wait = awaitResult(openPaymentDialog(item("buyButton"), {{"id", "p-month"}, {"name", "Monthly"}}, 1999, 5000));
    payByBalanceHeld(ScriptedReply::envelope(400, "Your card was declined"));
    auto *flow = item("paymentDialog")->property("flow").value<CheckoutFlow *>();
    QVERIFY(flow && flow->orderId());
    m_world->api->script("DELETE", "/order/" + flow->orderId()->toUtf8(), ScriptedReply::envelope(500, "cannot cancel"));
    click("paymentCloseButton");
    QTRY_VERIFY(item("paymentClosingSpinner")->isVisible());
    QCOMPARE(m_world->api->releaseHeld(), 1);
    QTRY_VERIFY(item("paymentErrorView"));
    QVERIFY(!item("paymentClosingSpinner")->isVisible());
    QCOMPARE(m_world->deletes(), 1);
    QVERIFY(item("paymentCloseButton")->isEnabled());
    QCOMPARE(textOf("paymentCloseButton"), QStringLiteral("Cancel Order"));
    QVERIFY(!wait->resumed);
    click("paymentCloseButton");
    QTRY_VERIFY(wait->resumed);
    QCOMPARE(wait->value, QVariant());
    delete scope;
}

void TstPaymentDialogView::leftAnotherWayWhilePaying_data()
{
    QTest::addColumn<QString>("how");   // "escape", "closed" (the popup closed from outside), "torn down", "window"
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("Escape, paid") << "escape" << true;
    QTest::newRow("closed from outside, paid") << "closed" << true;
    QTest::newRow("closed from outside, refused") << "closed" << false;
    QTest::newRow("torn down with the page, paid") << "torn down" << true;
    QTest::newRow("torn down with the page, refused") << "torn down" << false;
    QTest::newRow("window closed, paid") << "window" << true;
    QTest::newRow("window closed, refused") << "window" << false;
}

void TstPaymentDialogView::leftAnotherWayWhilePaying()
{
    QFETCH(QString, how);
    QFETCH(bool, succeeds);
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope));
    auto wait = awaitResult(openPaymentDialog(item("buyButton"), {{"id", "p-month"}, {"name", "Monthly"}}, 1999, 5000));
    payByBalanceHeld(succeeds ? kPaid : ScriptedReply::envelope(400, "Your card was declined"));
    if (how == QLatin1String("escape")) {
        QTest::keyClick(&m_scene->window, Qt::Key_Escape);
        QTest::qWait(100);
        QVERIFY(item("paymentDialog"));
    } else if (how == QLatin1String("closed")) {
        QObject *dialog = popup();
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!item("paymentDialog"));
    } else if (how == QLatin1String("window")) {
        // The app stays: only the window goes, and the dialog with it.
        m_scene->window.close();
        QTRY_VERIFY(!popup());
    } else {
        QObject *dialog = popup();
        QVERIFY(dialog);
        delete dialog;
        QVERIFY(!item("paymentDialog"));
    }
    QTest::qWait(100);
    if (how == QLatin1String("escape")) {
        // The dialog stays, and so does the opener's wait.
        QVERIFY(!wait->resumed);
        QCOMPARE(m_world->api->releaseHeld(), 1);
        QTRY_VERIFY(item("paymentSuccessView"));
        m_world->seconds(1);
        QTRY_VERIFY(wait->resumed);
        QCOMPARE(wait->value.toMap()["success"], QVariant(true));
    } else {
        // Gone another way: the opener is done at once, and the answer, once in, is told.
        QTRY_VERIFY(wait->resumed);
        QCOMPARE(wait->value, QVariant());
        QVERIFY(m_world->banner().isEmpty());
        QCOMPARE(m_world->api->releaseHeld(), 1);
        QTRY_COMPARE(m_world->banner(),
                     succeeds ? QStringLiteral("Purchase successful")
                              : QStringLiteral("We couldn't complete this payment. Please try again or choose another "
                                               "payment method."));
    }
    QTest::qWait(100);
    QCOMPARE(m_world->deletes(), 0);
    QCOMPARE(m_world->count("POST", "/payment"), 1);
    delete scope;
}

void TstPaymentDialogView::dialogsSpeakTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("German") << QByteArray("de");
    QTest::newRow("Arabic") << QByteArray("ar");
}

// The payment dialog after its state moved on, and the alert that follows a refused method.
void TstPaymentDialogView::dialogsSpeakTheLocale()
{
    QFETCH(QByteArray, locale);
    const std::unique_ptr<AppLocalizations> expected =
        catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope, "Item { objectName: \"buyButton\"; width: 10; height: 10 }", locale));
    m_world->api->script("POST", "/payment", ScriptedReply::envelope(400, "Invalid payment_method: alipay"));
    auto wait = awaitResult(openPaymentDialog(item("buyButton"), {{"id", "p-month"}}, 1999, 0));
    QTRY_COMPARE(textOf("paymentTitle"), checkoutText(expected.get(), CheckoutText::selectMethodTitle));
    QTRY_VERIFY(item("paymentMethod-alipay"));
    click("paymentMethod-alipay");
    QTRY_VERIFY(item("paymentPrimaryButton")->isEnabled());
    click("paymentPrimaryButton");
    QTRY_VERIFY(wait->resumed);
    QTRY_VERIFY(item("methodUnavailableAlert"));
    QCOMPARE(item("methodUnavailableAlert")->property("title").toString(),
             checkoutText(expected.get(), CheckoutText::methodUnavailableTitle));
    QCOMPARE(item("methodUnavailableAlert")->property("text").toString(),
             checkoutText(expected.get(), CheckoutText::methodUnavailableText));
    click("methodUnavailableOk");
    QTRY_VERIFY(!item("methodUnavailableAlert"));
    delete scope;
}

void TstPaymentDialogView::newStatesSpeakTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("German") << QByteArray("de");
    QTest::newRow("Arabic") << QByteArray("ar");
}

// What the dialog says where it cannot tell: a balance that could not be loaded, a card
// date that is past, and a payment accepted with data it cannot read.
void TstPaymentDialogView::newStatesSpeakTheLocale()
{
    QFETCH(QByteArray, locale);
    const std::unique_ptr<AppLocalizations> expected =
        catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    auto said = [&](CheckoutText role) {
        const QString text = checkoutText(expected.get(), role);
        // Not the English a missing catalogue gives.
        [&] { QVERIFY(text != checkoutText(nullptr, role)); }();
        return text;
    };
    ProviderScope *scope = nullptr;
    QVERIFY(loadPage(scope, "Item { objectName: \"buyButton\"; width: 10; height: 10 }", locale));
    m_world->api->script("GET", "/wallet", ScriptedReply::envelope(500, "db down"), -1);
    auto first = awaitResult(openPaymentDialog(item("buyButton"), {{"id", "p-month"}}, 1999, std::nullopt));
    QTRY_VERIFY(item("paymentMethod-balance-subtitle"));
    QTRY_COMPARE(textOf("paymentMethod-balance-subtitle"), said(CheckoutText::cannotConnect));
    QVERIFY(!item("paymentMethod-balance")->isEnabled());
    click("paymentMethod-card");
    QTRY_VERIFY(item("paymentPrimaryButton")->isEnabled());
    click("paymentPrimaryButton");
    QTRY_VERIFY(item("cardExpiryInput"));
    auto *flow = item("paymentDialog")->property("flow").value<CheckoutFlow *>();
    QVERIFY(flow);
    flow->setCardExpiry(QStringLiteral("0120"));
    QTRY_VERIFY(item("cardExpiryError")->isVisible());
    QCOMPARE(textOf("cardExpiryError"), said(CheckoutText::invalidExpiry));
    click("paymentCloseButton");
    QTRY_VERIFY(first->resumed);

    m_world->api->script("POST", "/payment", ScriptedReply::envelope(0, "Payment created", "[1]"));
    auto second = awaitResult(openPaymentDialog(item("buyButton"), {{"id", "p-month"}}, 1999, 5000));
    QTRY_VERIFY(item("paymentMethod-balance"));
    click("paymentMethod-balance");
    QTRY_VERIFY(item("paymentPrimaryButton")->isEnabled());
    click("paymentPrimaryButton");
    // Being confirmed from the service's records, in the locale, with nothing to press
    // but Cancel.
    QTRY_VERIFY(item("paymentWaitView"));
    QCOMPARE(textOf("paymentTitle"), said(CheckoutText::pollingTitle));
    QCOMPARE(textOf("paymentWaitLine"), said(CheckoutText::confirmingText));
    QVERIFY(!item("paymentNextCheck")->isVisible());
    QVERIFY(!item("paymentPrimaryButton")->isEnabled());
    // The records show the order still open: the dialog says so, in the locale.
    QVERIFY(m_world->runUntil([&] { return item("paymentErrorView") != nullptr; }));
    QTRY_COMPARE(textOf("paymentErrorViewText"), said(CheckoutText::paymentTimeout));
    // Known unpaid now, the order goes with the dialog, as the first one did.
    click("paymentCloseButton");
    QTRY_VERIFY(second->resumed);
    QCOMPARE(second->value, QVariant());
    QCOMPARE(m_world->deletes(), 2);
    QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join(u'\n')));
    delete scope;
}

namespace {

QString focusedName(QQuickWindow &window)
{
    for (QQuickItem *i = window.activeFocusItem(); i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            return i->objectName();
    }
    return QStringLiteral("nothing named");
}

} // namespace

void TstPaymentDialogView::tabShowsWhereTheFocusIs_data()
{
    contrast::addRows({"method choice", "promo applied", "card form", "failed"});
}

// Tab runs through the dialog's controls in the order they are read, and back to the
// first; each shows that it has the keyboard: around it, against the dialog before any
// focus came, a mark that stands out at 3:1 and runs at least as long as its outline.
void TstPaymentDialogView::tabShowsWhereTheFocusIs()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    QVERIFY(loadDialog(locale));
    const QStringList tiles{"paymentMethod-card", "paymentMethod-balance", "paymentMethod-alipay"};
    const QStringList bar{"paymentCloseButton", "paymentPrimaryButton"};
    QStringList order;
    if (state == QLatin1String("method choice")) {
        m_flow->show(State::selectMethod);
        order = tiles + QStringList{"promoField", "promoApplyButton"} + bar;
    } else if (state == QLatin1String("promo applied")) {
        m_flow->show(State::selectMethod, true);
        order = tiles + QStringList{"promoRemoveButton"} + bar;
    } else if (state == QLatin1String("card form")) {
        m_flow->show(State::cardInput);
        order = QStringList{"cardNumberInput", "cardExpiryInput", "cardCvcInput"} + bar;
    } else {
        m_flow->show(State::error);
        order = bar;
    }
    m_flow->ready();
    QTRY_VERIFY(item(order.first().toLatin1()));
    QTest::qWait(400); // the selected tile eases in
    const QImage unfocused = m_scene->window.grabWindow().convertToFormat(QImage::Format_RGB32);
    for (const QString &name : order + QStringList{order.first()}) {
        QTest::keyClick(&m_scene->window, Qt::Key_Tab);
        QQuickItem *control = item(name.toLatin1());
        QVERIFY2(control, qPrintable(name));
        QTRY_VERIFY2(control->hasActiveFocus(),
                     qPrintable(name + QStringLiteral(" expected, the focus is in ") + focusedName(m_scene->window)));
        QTest::qWait(250); // a mark that eases in
        const QRectF box = QuickScene::sceneRect(control);
        // The mark may be drawn around the control, or on the cell it sits in.
        const int marked = focuswalk::changedAtThreeToOne(unfocused, m_scene->window.grabWindow().convertToFormat(QImage::Format_RGB32),
                                                          box.adjusted(-14, -14, 14, 14).toAlignedRect());
        const int outline = int(2 * (box.width() + box.height()));
        QVERIFY2(marked >= outline, qPrintable(QStringLiteral("%1: a focus mark of %2 pixels at 3:1, %3 asked")
                                                   .arg(name).arg(marked).arg(outline)));
    }
    QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join(u'\n')));
}

void TstPaymentDialogView::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<bool>("cardForm");
    QTest::addColumn<int>("key");
    QTest::newRow("Continue, Return") << false << int(Qt::Key_Return);
    QTest::newRow("Continue, Enter") << false << int(Qt::Key_Enter);
    QTest::newRow("Pay Now, Return") << true << int(Qt::Key_Return);
    QTest::newRow("Pay Now, Enter") << true << int(Qt::Key_Enter);
}

// Return or Enter on the focused "Continue" or "Pay Now" presses it, once, as Space does.
void TstPaymentDialogView::returnPressesTheFocusedButton()
{
    QFETCH(bool, cardForm);
    QFETCH(int, key);
    QVERIFY(loadDialog());
    m_flow->show(cardForm ? State::cardInput : State::selectMethod);
    m_flow->ready();
    QQuickItem *button = item("paymentPrimaryButton");
    QTRY_VERIFY(button && button->isEnabled());
    QSignalSpy pressed(button, SIGNAL(clicked()));
    m_scene->window.requestActivate();
    button->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasActiveFocus());
    QTest::keyClick(&m_scene->window, Qt::Key(key));
    QCOMPARE(pressed.count(), 1);
}

void TstPaymentDialogView::marksFollowALiveSwitch_data()
{
    QTest::addColumn<QByteArray>("switchTo");
    QTest::newRow("to dark") << QByteArray("dark");
    QTest::newRow("to Arabic") << QByteArray("ar");
}

// The dialog shown, the theme or the language switched under it: each control still shows
// its mark, its texts and marks read in the new colours, its arrows point ahead.
void TstPaymentDialogView::marksFollowALiveSwitch()
{
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(false);
    QVERIFY(m_scene->load("import Vantorel.L10n\nimport Vantorel.Shop\nItem {\n" + focuswalk::switchableLocale("en")
                              + "  PaymentDialog { objectName: \"dialog\"; width: 520; height: 720 } }",
                          QSize(600, 900)));
    m_flow = new FakeFlow(m_scene->root.get(), 5000);
    item("dialog")->setProperty("flow", QVariant::fromValue(static_cast<CheckoutFlow *>(m_flow)));
    m_flow->show(State::selectMethod);
    m_flow->ready();
    QTRY_VERIFY(item("paymentMethod-card"));
    QTest::qWait(400); // the selected tile eases in
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QVERIFY_KEYBOARD(*m_scene, item("dialog"), switchTo == "ar",
                     (QStringList{"paymentMethod-card", "promoField", "paymentCloseButton", "paymentPrimaryButton"}));
}

void TstPaymentDialogView::readable_data()
{
    contrast::addRows({"method choice", "balance too low", "card form", "promo applied", "paying by QR code",
                       "processing", "confirming", "success", "failed"});
}

// Every text and icon of the dialog reads against what lies under it in each state: the
// tiles with their marks and lines (a disabled one faint), the promo section applied with what it gives, the
// card fields with the brand found, the QR view's cashback note, the waits and the ends.
void TstPaymentDialogView::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    QVERIFY(loadDialog(locale, state == QLatin1String("balance too low") ? 100 : 5000));
    const std::map<QString, std::pair<State, bool>> shown{
        {"method choice", {State::selectMethod, false}}, {"balance too low", {State::selectMethod, false}},
        {"card form", {State::cardInput, false}},
        {"promo applied", {State::selectMethod, true}},  {"paying by QR code", {State::qrCode, true}},
        {"processing", {State::processing, false}},      {"confirming", {State::confirming, false}},
        {"success", {State::success, false}},            {"failed", {State::error, false}}};
    const auto [status, promo] = shown.at(state);
    m_flow->show(status, promo);
    if (status == State::cardInput) {
        m_flow->setCardNumber(QStringLiteral("4242424242424242"));
        m_flow->setCardExpiry(QStringLiteral("1239"));
        QTRY_VERIFY(item("cardExpiryValid") && item("cardExpiryValid")->isVisible());
    }
    QTRY_VERIFY(item("paymentBody")->property("item").value<QQuickItem *>());
    QTest::qWait(400);
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

QTEST_MAIN(TstPaymentDialogView)
#include "tst_paymentdialogview.moc"
