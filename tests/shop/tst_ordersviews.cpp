// The orders screen and the rating dialog under the offscreen platform. The screen is
// bound to a provider whose order state the test sets, and shows each list state, the
// summary and chips, plain-text service texts, the detail's one action and the list
// opening at its top however many orders there are; the dialog,
// opened as any module opens it, shows its loading, loaded and submitting states, and
// its close button without a box of its own in either theme.

#include "ordersscreencontroller.h"
#include "quicktestutil.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "restinglook.h"
#include "ratingdialogcontroller.h"
#include "views/apptheme.h"
#include "screenroot.h"
#include "tst_shop_support.h"

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ShopPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kPlainText = 0; // Text.PlainText

// The provider's order state as a test sets it.
class OrdersStateProvider final : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    // The load's mark follows: out while loading, known when orders are held or a load
    // ended without an error, failed when one ended with it.
    void setOrderState(const QVariantList &orders, bool loading, const std::optional<QString> &error)
    {
        m_orders = orders;
        m_isLoading = loading;
        m_errorMessage = error;
        m_ordersLoad = LoadMark();
        m_ordersLoad.inFlight = loading ? 1 : 0;
        m_ordersLoad.known = !orders.isEmpty() || (!loading && !error);
        m_ordersLoad.failed = !loading && error.has_value();
        notify();
    }
    void setProductList(const QVariantList &products)
    {
        m_products = products;
        notify();
    }
};

QVariantMap order(const QString &id, const QString &product, const QString &status)
{
    return {{u"id"_s, id}, {u"product_id"_s, product}, {u"amount"_s, 1}, {u"status"_s, status},
            {u"payment_methods"_s, QVariantList()}, {u"created_at"_s, u"2025-12-31T22:30:00.000Z"_s}};
}

const QVariantList kOrders{order(u"<b>o-1</b>"_s, u"p-month"_s, u"pending"_s),
                           order(u"o-2"_s, u"p-gone"_s, u"refunded"_s),
                           order(u"o-3"_s, u"p-month"_s, u"completed"_s)};

} // namespace

class TstOrdersViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void withoutProvider();
    void listStates_data();
    void listStates();
    void outageSpeaksTheLocale_data();
    void outageSpeaksTheLocale();
    void cardsAndDetail_data();
    void cardsAndDetail();
    void opensAtTheTop_data();
    void opensAtTheTop();
    void userScrollStays_data();
    void userScrollStays();
    void ratingDialogStates();
    void ratingCloseShowsWhatLiesUnder_data();
    void ratingCloseShowsWhatLiesUnder();
    void dialogsSpeakTheLocale_data();
    void dialogsSpeakTheLocale();
    void readable_data();
    void readable();
    void keyboard_data();
    void keyboard();

private:
    OrdersStateProvider &provider()
    {
        ShopWorld &w = ShopWorld::make<OrdersStateProvider>();
        m_world = &w;
        auto *p = static_cast<OrdersStateProvider *>(w.provider);
        p->setProductList({QVariantMap{{u"id"_s, u"p-month"_s}, {u"name"_s, u"<i>Monthly</i>"_s},
                                       {u"price"_s, 999}, {u"period"_s, 30}}});
        return *p;
    }
    OrdersScreenController *loadScreen(ApiProvider *provider, const QByteArray &locale = "en",
                                       QSize size = QSize(1000, 900))
    {
        m_scene = std::make_unique<QuickScene>();
        const QByteArray qml = R"(
            import Vantorel.L10n
            import Vantorel.Shop
            Item {
                // The page the screen's dialogs open over, as in the app.
                readonly property bool pageRoot: true
                )" + focuswalk::switchableLocale(locale) + R"(
                OrdersScreen { objectName: "screen"; anchors.fill: parent }
            })";
        if (!m_scene->load("import QtQuick\n" + qml, size))
            return nullptr;
        auto *controller = item("screen")->property("controller").value<OrdersScreenController *>();
        if (controller && provider)
            controller->setApiProvider(provider);
        return controller;
    }
    // The rating dialog on the world's provider, opened over a page in the locale (mirrored
    // in Arabic).
    bool openRating(ShopWorld &w, const QByteArray &locale)
    {
        m_scene = std::make_unique<QuickScene>();
        const QByteArray qml = R"(
            import Vantorel.L10n
            import Vantorel.Shop
            Item {
                )" + focuswalk::switchableLocale(locale) + R"(
                Item { id: page; anchors.fill: parent; readonly property bool pageRoot: true }
                Component { id: rating; RatingDialog {} }
                function open(provider) { return Dialogs.showModalDialog(page, rating, { apiProvider: provider }) }
            })";
        if (!m_scene->load("import QtQuick\n" + qml, QSize(900, 700)))
            return false;
        QVariant result;
        return QMetaObject::invokeMethod(m_scene->root.get(), "open", Q_RETURN_ARG(QVariant, result),
                                         Q_ARG(QVariant, QVariant::fromValue<QObject *>(w.provider)));
    }
    QQuickItem *item(const char *name) const { return m_scene->find(QString::fromLatin1(name)); }
    bool shown(const char *name) const { return m_scene->shown(QString::fromLatin1(name)); }
    QString text(const char *name) const { return m_scene->text(QString::fromLatin1(name)); }
    void click(QQuickItem *target) { QVERIFY(m_scene->click(target)); }
    // The app clock moves so the entrances run.
    void settle()
    {
        for (auto t = 0ms; t < 1400ms; t += 100ms) {
            m_world->clock->advance(100ms);
            QTest::qWait(5);
        }
    }

    ShopWorld *m_world = nullptr;
    std::unique_ptr<QuickScene> m_scene;
};

void TstOrdersViews::cleanup()
{
    if (m_scene)
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
    m_scene.reset();
    m_world = nullptr;
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstOrdersViews::withoutProvider()
{
    QVERIFY(loadScreen(nullptr));
    QVERIFY(shown("ordersUnavailable"));
    QVERIFY(!shown("ordersSummary"));
}

void TstOrdersViews::listStates_data()
{
    QTest::addColumn<bool>("withOrders");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("state"); // the one list state shown: spinner, error, empty or cards

    QTest::newRow("loading, nothing yet") << false << true << QString() << "all" << "spinner";
    QTest::newRow("loading with orders") << true << true << QString() << "all" << "cards";
    QTest::newRow("a failed refresh over the cards: the cards")
        << true << false << "<i>Maintenance</i>" << "all" << "cards";
    QTest::newRow("the first load failed: the failure") << false << false << "<i>Maintenance</i>" << "all" << "error";
    QTest::newRow("no orders") << false << false << QString() << "all" << "empty";
    QTest::newRow("none completed") << false << false << QString() << "completed" << "empty";
    QTest::newRow("cards") << true << false << QString() << "all" << "cards";
}

void TstOrdersViews::listStates()
{
    QFETCH(bool, withOrders);
    QFETCH(bool, loading);
    QFETCH(QString, error);
    QFETCH(QString, filter);
    QFETCH(QString, state);
    OrdersStateProvider &p = provider();
    OrdersScreenController *controller = loadScreen(&p);
    QVERIFY(controller);
    p.setOrderStatusFilter(filter);
    p.setOrderState(withOrders ? kOrders : QVariantList(), loading,
                    error.isNull() ? std::nullopt : std::optional<QString>(error));
    settle();

    QTRY_COMPARE(shown("ordersListSpinner"), state == "spinner"_L1);
    QCOMPARE(shown("ordersError"), state == "error"_L1);
    QCOMPARE(shown("ordersEmpty"), state == "empty"_L1);
    QCOMPARE(shown("orderCard0"), state == "cards"_L1);
    // The header spins while loading, else offers the refresh.
    QCOMPARE(shown("ordersHeaderSpinner"), loading);
    QCOMPARE(shown("ordersRefreshButton"), !loading);
    QVERIFY(shown("ordersSummary"));
    QVERIFY(shown("ordersChip-all"));
    // A summary only of a list known: a dash, not "0" and "A$0.00", while none is.
    const bool listKnown = state == "cards"_L1 || state == "empty"_L1;
    QCOMPARE(text("ordersTotalCount"), listKnown ? QString::number(withOrders ? kOrders.size() : 0) : u"\u2014"_s);
    QCOMPARE(text("ordersTotalSpent"), listKnown ? (withOrders ? u"A$9.99"_s : u"A$0.00"_s) : u"\u2014"_s);
    if (state == "error"_L1) {
        QCOMPARE(text("ordersRetryButton-message"), u"Unable to connect to server"_s);
        QCOMPARE(text("ordersRetryButton"), u"Retry"_s);
        QVERIFY(shown("ordersRetryButton"));
    }
    if (state == "empty"_L1)
        QCOMPARE(text("ordersEmptyMessage"), filter == "all"_L1 ? u"Start shopping to see your orders here"_s
                                                                : u"No Completed orders found"_s);
}

void TstOrdersViews::outageSpeaksTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("English") << QByteArray("en");
    QTest::newRow("German") << QByteArray("de");
    QTest::newRow("Arabic") << QByteArray("ar");
}

// No list known: the spinner while the load is out, then the failure with its retry in
// the user's language; neither "No orders found" nor a summary of zeros. A failed
// refresh over a list known keeps its cards and summary.
void TstOrdersViews::outageSpeaksTheLocale()
{
    QFETCH(QByteArray, locale);
    const std::unique_ptr<AppLocalizations> cat = catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    OrdersStateProvider &p = provider();
    p.setOrderState({}, true, std::nullopt);
    QVERIFY(loadScreen(&p, locale));
    settle();
    QTRY_VERIFY(shown("ordersListSpinner"));
    QVERIFY(!shown("ordersEmpty"));
    QVERIFY(!shown("ordersError"));
    QCOMPARE(text("ordersTotalCount"), u"\u2014"_s);
    QCOMPARE(text("ordersTotalSpent"), u"\u2014"_s);

    p.setOrderState({}, false, u"Failed to load orders"_s);
    settle();
    QTRY_VERIFY(shown("ordersError"));
    QVERIFY(!shown("ordersListSpinner"));
    QVERIFY(!shown("ordersEmpty"));
    QCOMPARE(text("ordersRetryButton-message"), cat->unableToConnectToServer());
    QCOMPARE(text("ordersRetryButton"), cat->retry());
    QCOMPARE(text("ordersTotalCount"), u"\u2014"_s);
    QCOMPARE(text("ordersTotalSpent"), u"\u2014"_s);

    p.setOrderState(kOrders, false, std::nullopt);
    settle();
    p.setOrderState(kOrders, false, u"Failed to load orders"_s);
    settle();
    QTRY_VERIFY(shown("orderCard2"));
    QVERIFY(!shown("ordersError"));
    QCOMPARE(text("ordersTotalCount"), u"3"_s);
}

void TstOrdersViews::cardsAndDetail_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("confirming"); // its payment is being confirmed from the records
    QTest::newRow("pending: cancel only") << 0 << "cancel" << false;
    QTest::newRow("pending, its payment being confirmed: close only, and why") << 0 << "close" << true;
    QTest::newRow("refunded: close only") << 1 << "close" << false;
    QTest::newRow("completed: close only") << 2 << "close" << false;
}

void TstOrdersViews::cardsAndDetail()
{
    QFETCH(int, card);
    QFETCH(QString, action);
    QFETCH(bool, confirming);
    OrdersStateProvider &p = provider();
    if (confirming)
        QVERIFY(p.settlements().payment(kOrders.value(card).toMap().value(u"id"_s).toString(), std::nullopt, {}));
    QVERIFY(loadScreen(&p));
    // 2026-01-01T00:00Z on the virtual clock: the orders are 90 minutes old.
    p.setOrderState(kOrders, false, std::nullopt);
    settle();
    QTRY_VERIFY(shown("orderCard2"));

    QCOMPARE(text("ordersTotalCount"), u"3"_s);
    QCOMPARE(text("ordersTotalSpent"), u"A$9.99"_s);
    QVERIFY(shown("ordersChipCount-all"));
    QVERIFY(shown("ordersChipCount-completed"));
    QVERIFY(shown("ordersChipCount-pending"));

    QQuickItem *cardItem = item(qPrintable(u"orderCard%1"_s.arg(card)));
    QVERIFY(cardItem);
    QCOMPARE(cardItem->opacity(), 1.0);
    QQuickItem *name = QuickScene::findIn(cardItem, u"orderProductName"_s);
    QQuickItem *id = QuickScene::findIn(cardItem, u"orderId"_s);
    QCOMPARE(name->property("text").toString(), card == 1 ? QString() : u"<i>Monthly</i> Package"_s);
    QCOMPARE(name->property("textFormat").toInt(), kPlainText);
    QCOMPARE(id->property("textFormat").toInt(), kPlainText);
    QCOMPARE(QuickScene::findIn(cardItem, u"orderAge"_s)->property("text").toString(), u"\u2022 1 hours ago"_s);
    QCOMPARE(QuickScene::findIn(cardItem, u"orderPrice"_s)->property("text").toString(),
             card == 1 ? u"A$0.00"_s : u"A$9.99"_s);

    click(cardItem);
    QTRY_VERIFY(shown("orderDetail"));
    QCOMPARE(shown("orderCancelButton"), action == "cancel"_L1);
    QCOMPARE(shown("orderCloseButton"), action == "close"_L1);
    QCOMPARE(shown("detailNote"), confirming);
    if (confirming)
        QCOMPARE(text("detailNote"), u"Confirming your payment..."_s);
    QCOMPARE(text("detailOrderId"), kOrders.value(card).toMap().value(u"id"_s).toString());
    QCOMPARE(item("detailOrderId")->property("textFormat").toInt(), kPlainText);
    QCOMPARE(item("detailProductName")->property("textFormat").toInt(), kPlainText);
    QCOMPARE(item("detailCreated")->property("value").toString(), u"1 hours ago"_s);
}

void TstOrdersViews::opensAtTheTop_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("open"); // known (at open), later (set after), loaded (after the spinner)
    QTest::addColumn<QSize>("window");
    for (const QSize size : {QSize(1000, 900), QSize(1200, 800), QSize(900, 600), QSize(390, 844), QSize(1600, 1000)}) {
        const QString at = u" at %1x%2"_s.arg(size.width()).arg(size.height());
        QTest::newRow(qPrintable(u"three known"_s + at)) << 3 << "known" << size;
        QTest::newRow(qPrintable(u"five known"_s + at)) << 5 << "known" << size;
        QTest::newRow(qPrintable(u"nine known"_s + at)) << 9 << "known" << size;
        QTest::newRow(qPrintable(u"nine set after open"_s + at)) << 9 << "later" << size;
        QTest::newRow(qPrintable(u"five loaded after the spinner"_s + at)) << 5 << "loaded" << size;
    }
}

// However many cards there are, the page opens on the summary's top edge.
void TstOrdersViews::opensAtTheTop()
{
    QFETCH(int, count);
    QFETCH(QString, open);
    QFETCH(QSize, window);
    QVariantList orders;
    for (int i = 0; i < count; ++i)
        orders << order(u"o-%1"_s.arg(i), u"p-month"_s, i % 2 ? u"pending"_s : u"completed"_s);
    OrdersStateProvider &p = provider();
    if (open == "known"_L1)
        p.setOrderState(orders, false, std::nullopt);
    if (open == "loaded"_L1)
        p.setOrderState({}, true, std::nullopt);
    QVERIFY(loadScreen(&p, "en", window));
    if (open == "loaded"_L1) {
        settle();
        QTRY_VERIFY(shown("ordersListSpinner"));
    }
    if (open != "known"_L1)
        p.setOrderState(orders, false, std::nullopt);
    settle();
    QTRY_VERIFY(shown("orderCard0"));
    QQuickItem *list = item("ordersList");
    QVERIFY(list);
    QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
    // The summary card's top edge is inside the list's view.
    QQuickItem *summary = item("ordersSummary");
    QVERIFY(summary->mapToItem(list, QPointF(0, 0)).y() >= 0);
}

void TstOrdersViews::userScrollStays_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("drag") << "drag";
}

// What keeps the page on its top gives way to the user: a scroll by the wheel or a drag
// stays where the user left it.
void TstOrdersViews::userScrollStays()
{
    QFETCH(QString, how);
    QVariantList orders;
    for (int i = 0; i < 9; ++i)
        orders << order(u"o-%1"_s.arg(i), u"p-month"_s, u"completed"_s);
    OrdersStateProvider &p = provider();
    p.setOrderState(orders, false, std::nullopt);
    QVERIFY(loadScreen(&p, "en", QSize(1000, 700)));
    settle();
    QTRY_VERIFY(shown("orderCard0"));
    QQuickItem *list = item("ordersList");
    const qreal top = list->property("originY").toReal();
    QCOMPARE(list->property("contentY").toReal(), top);
    const QPoint centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
    if (how == "wheel"_L1) {
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(centre, m_scene->window.mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
            QGuiApplication::sendEvent(&m_scene->window, &wheel);
            QTest::qWait(30);
        }
    } else {
        QTest::mousePress(&m_scene->window, Qt::LeftButton, {}, centre);
        for (int dy = 10; dy <= 200; dy += 10) {
            QTest::mouseMove(&m_scene->window, centre - QPoint(0, dy));
            QTest::qWait(10);
        }
        QTest::mouseRelease(&m_scene->window, Qt::LeftButton, {}, centre - QPoint(0, 200));
    }
    QTRY_VERIFY(!list->property("moving").toBool());
    const qreal left = list->property("contentY").toReal();
    QVERIFY2(left > top + 50, qPrintable(u"%1 from %2"_s.arg(left).arg(top)));
    settle();
    QCOMPARE(list->property("contentY").toReal(), left);
}

void TstOrdersViews::ratingDialogStates()
{
    ShopWorld &w = ShopWorld::make();
    m_world = &w;
    // The stored rating answers only when the test says so.
    w.api->script("GET", "/review", ShopWorld::held(ShopWorld::answer(0, "ok", R"({"stars":4})")));
    m_scene = std::make_unique<QuickScene>();
    const QByteArray qml = R"(
        import Vantorel.L10n
        import Vantorel.Shop
        Item {
            id: root
            LocalizationScope { locale: "en" }
            Item { id: page; anchors.fill: parent }
            Component { id: rating; RatingDialog {} }
            function open(provider) { return Dialogs.showModalDialog(page, rating, { apiProvider: provider }) }
        })";
    QVERIFY(m_scene->load("import QtQuick\n" + qml, QSize(900, 700)));
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(m_scene->root.get(), "open", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(w.provider))));
    QTRY_VERIFY(shown("ratingDialog"));
    auto *controller = item("ratingDialog")->property("controller").value<RatingDialogController *>();
    QCOMPARE(controller->apiProvider(), w.provider);

    // Loading: the spinner in place of the stars.
    QVERIFY(shown("ratingSpinner"));
    QVERIFY(!shown("ratingStars"));
    QVERIFY(!shown("ratingProgress"));

    // Loaded with a stored 4: four amber stars, the fifth outlined.
    QTRY_COMPARE(w.api->heldCount(), 1);
    QCOMPARE(w.api->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(shown("ratingStars"), 10000);
    QVERIFY(!shown("ratingSpinner"));
    for (int k = 1; k <= 5; ++k) {
        QQuickItem *icon = item(qPrintable(u"ratingStarIcon%1"_s.arg(k)));
        QVERIFY(icon);
        const bool lit = k <= 4;
        QCOMPARE(icon->property("source").toUrl().fileName(), lit ? u"star.svg"_s : u"star-outline.svg"_s);
        // Amber, deepened on the light theme's white to read.
        QCOMPARE(icon->property("color").value<QColor>() == AppTheme::instance()->readable(QColor(0xFF, 0xC1, 0x07), AppTheme::instance()->surface(), 3),
                 lit);
    }
    QVERIFY(item("ratingClose")->isEnabled());

    // Submitting: the stars and the close button are inert, the bar runs.
    w.api->script("POST", "/review", ShopWorld::held(ShopWorld::answer(0, "ok", R"({"stars":2})")));
    click(item("ratingStar2"));
    QTRY_VERIFY(controller->submitting());
    QVERIFY(shown("ratingProgress"));
    QVERIFY(!item("ratingClose")->isEnabled());
    for (int k = 1; k <= 5; ++k)
        QVERIFY(!item(qPrintable(u"ratingStar%1"_s.arg(k)))->isEnabled());
    QCOMPARE(item("ratingStarIcon2")->property("source").toUrl().fileName(), u"star.svg"_s);
    QCOMPARE(item("ratingStarIcon3")->property("source").toUrl().fileName(), u"star-outline.svg"_s);
    // A tap while sending sends nothing more.
    click(item("ratingStar5"));
    QTRY_COMPARE(w.api->heldCount(), 1);
    QCOMPARE(w.api->releaseHeld(), 1);
    // Accepted: the dialog closes itself.
    QTRY_VERIFY_WITH_TIMEOUT(!shown("ratingDialog"), 10000);
    QCOMPARE(w.api->count("POST", "/review"), 1);
    QCOMPARE(w.last("POST", "/review").body, QByteArray(R"({"stars":2})"));
}

void TstOrdersViews::ratingCloseShowsWhatLiesUnder_data()
{
    addThemeRows();
}

// The rating dialog's close button draws no box of its own: the dialog shows around its
// icon, which stands out from it.
void TstOrdersViews::ratingCloseShowsWhatLiesUnder()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    ShopWorld &w = ShopWorld::make();
    m_world = &w;
    QVERIFY(openRating(w, locale));
    QTRY_VERIFY_WITH_TIMEOUT(shown("ratingStars"), 10000);
    QTest::qWait(300); // the dialog's entrance
    const QString fault = restingLookFault(*m_scene, item("ratingClose"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstOrdersViews::dialogsSpeakTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("dialog");
    for (const char *locale : {"de", "ar"}) {
        for (const char *dialog : {"order detail", "rating accepted", "rating refused"})
            QTest::addRow("%s %s", dialog, locale) << QByteArray(locale) << QString::fromLatin1(dialog);
    }
}

// The detail sheet and the rating dialog in the window's overlay; the rating's banners are
// made once the answer is in.
void TstOrdersViews::dialogsSpeakTheLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, dialog);
    const std::unique_ptr<AppLocalizations> expected =
        catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    if (dialog == "order detail"_L1) {
        OrdersStateProvider &p = provider();
        QVERIFY(loadScreen(&p, locale));
        p.setOrderState(kOrders, false, std::nullopt);
        settle();
        QTRY_VERIFY(shown("orderCard2"));
        click(item("orderCard2"));
        QTRY_VERIFY(shown("orderDetail"));
        QCOMPARE(text("dialogTitle"), expected->orderDetails());
        QVERIFY(item("dialogTitle")->width() > 0);
        QCOMPARE(text("orderCloseButton"), expected->close());
        return;
    }
    ShopWorld &w = ShopWorld::make();
    m_world = &w;
    BannerHostModel *host = nullptr;
    std::unique_ptr<QObject> bannerRoot(makeScreenRoot(host));
    ZelMessenger::setRootContextProvider([r = bannerRoot.get()]() { return r; });
    const bool accepted = dialog == "rating accepted"_L1;
    if (!accepted)
        w.api->script("POST", "/review", ShopWorld::answer(500, "down", "null", 500), -1);
    QVERIFY(openRating(w, locale));
    QTRY_VERIFY_WITH_TIMEOUT(shown("ratingStars"), 10000);
    QCOMPARE(text("ratingTitle"), expected->rateTheSpeed());
    auto *controller = item("ratingDialog")->property("controller").value<RatingDialogController *>();
    w.run(controller->submitFlow(4));
    w.clock->runDue();
    QCOMPARE(host->message(), accepted ? expected->thanksForYourRating() : expected->failedToSubmitRating());
    ZelMessenger::setRootContextProvider({});
}

void TstOrdersViews::readable_data()
{
    contrast::addRows({"orders", "pending order's details", "completed order's details", "no orders", "orders failed",
                       "orders loading", "rating"});
}

// Every text and icon of the orders screen, its detail sheet and the rating dialog reads
// against what lies under it: the summary, the filter chips and their counts, each
// state's colour on its card and in the sheet, the stars.
void TstOrdersViews::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    if (state == "rating"_L1) {
        ShopWorld &w = ShopWorld::make();
        m_world = &w;
        w.api->script("GET", "/review", ShopWorld::answer(0, "ok", R"({"stars":3})"));
        QVERIFY(openRating(w, locale));
        QTRY_VERIFY_WITH_TIMEOUT(shown("ratingStars"), 10000);
    } else {
        OrdersStateProvider &p = provider();
        QVERIFY(loadScreen(&p, locale, QSize(1200, 900)));
        const bool listed = state != "no orders"_L1 && state != "orders failed"_L1 && state != "orders loading"_L1;
        p.setOrderState(listed ? kOrders : QVariantList(), state == "orders loading"_L1,
                        state == "orders failed"_L1 ? std::optional<QString>(u"Maintenance"_s) : std::nullopt);
        settle();
        if (listed)
            QTRY_VERIFY(shown("orderCard2"));
        if (listed && state != "orders"_L1) {
            click(item(state.startsWith("pending"_L1) ? "orderCard0" : "orderCard2"));
            QTRY_VERIFY(shown("orderDetail"));
        }
    }
    QTest::qWait(500); // the dialogs' entrance
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

void TstOrdersViews::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the orders (back, refresh, the filter chips, the order
// cards), an order's sheet and the rating dialog reaches each in reading order and marks
// it, in either theme and in Arabic, also after a live switch of either.
void TstOrdersViews::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    const bool mirrored = locale == "ar" || switchTo == "ar";
    {
        OrdersStateProvider &p = provider();
        QVERIFY(loadScreen(&p, locale, QSize(1200, 900)));
        p.setOrderState(kOrders, false, std::nullopt);
        settle();
        QTRY_VERIFY(shown("orderCard2"));
        focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
        QVERIFY_KEYBOARD(*m_scene, item("screen"), mirrored,
                         (QStringList{"ordersBackButton", "ordersRefreshButton", "ordersChip-all", "orderCard0", "orderCard2"}));
        // Return on a card opens its sheet, as a click does.
        item("orderCard2")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_scene->window, Qt::Key_Return);
        QTRY_VERIFY(shown("orderDetail"));
        QTest::qWait(500); // the sheet's entrance
        QVERIFY_KEYBOARD(*m_scene, contrast::shownRoot(*m_scene), mirrored, QStringList());
    }
    ShopWorld &w = ShopWorld::make();
    m_world = &w;
    w.api->script("GET", "/review", ShopWorld::answer(0, "ok", R"({"stars":3})"));
    QVERIFY(openRating(w, locale));
    QTRY_VERIFY_WITH_TIMEOUT(shown("ratingStars"), 10000);
    QTest::qWait(500); // the dialog's entrance
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QVERIFY_KEYBOARD(*m_scene, contrast::shownRoot(*m_scene), mirrored,
                     (QStringList{"ratingClose", "ratingStar1", "ratingStar5"}));
}

QTEST_MAIN(TstOrdersViews)
#include "tst_ordersviews.moc"
