// The order states and the orders screen's pure functions as tables: the three uses of
// a status text (label and style lower-case it, the counts and the cancel action compare
// it exactly), product names and prices of orders, ages on the virtual clock, the list
// area of what is known and on its way, and the model's summary and cards.

#include "applocalizations.h"
#include "clock.h"
#include "ordersmodel.h"
#include "orderstatus.h"
#include "pricingrule.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The data tables carry both enums as column values, and QtTest keeps those in QVariant-like
// storage, so addColumn and QFETCH need a declared metatype. The declaration is a template
// specialisation: it has to stay at global scope and before the first use.
Q_DECLARE_METATYPE(OrderStatus)
Q_DECLARE_METATYPE(OrdersArea)

namespace {

// Built on the first call and then shared, so the returned reference stays valid in each test and
// every row reads the same texts.
const EnglishCatalogue &english()
{
    static const EnglishCatalogue c;
    return c;
}

// The fallback colour handed to the functions under test. It doubles as the tables' mark for a
// status without a style of its own, so it must stay different from the orange and the green
// below.
const QColor kOnSurface(0x12, 0x34, 0x56);
// fromRgba reads the value as alpha, red, green, blue. The leading FF makes the colour opaque, and
// QColor's comparison includes the alpha.
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);

// An order map with only the keys a row needs. An invalid QVariant leaves its key out altogether,
// which is how a row gets an order without a product id or an amount; an empty string would still
// be inserted.
QVariantMap order(const QString &id, const QString &status, const QVariant &productId = u"p-month"_s,
                  const QVariant &amount = {})
{
    QVariantMap o{{u"id"_s, id}, {u"status"_s, status}};
    if (productId.isValid())
        o.insert(u"product_id"_s, productId);
    if (amount.isValid())
        o.insert(u"amount"_s, amount);
    return o;
}

// Normalised records, as the screen holds them.
const QVariantList kProducts{
    QVariantMap{{u"id"_s, u"p-month"_s}, {u"name"_s, u"Monthly"_s}, {u"price"_s, 999}, {u"period"_s, 30}},
    QVariantMap{{u"id"_s, 3}, {u"name"_s, u"Quarterly"_s}, {u"price"_s, 2499}, {u"period"_s, 90}},
    QVariantMap{{u"id"_s, u"p-2year"_s}, {u"name"_s, u""_s}, {u"price"_s, 13999}, {u"period"_s, 730}},
    QVariantMap{{u"id"_s, u"p-nameless"_s}, {u"name"_s, u""_s}, {u"price"_s, 500}, {u"period"_s, 365}},
    QVariantMap{{u"id"_s, u"p-free"_s}, {u"name"_s, u"Daily"_s}, {u"period"_s, 1}},
};

} // namespace

// Each test slot is paired by name with its _data slot and runs once per row; a slot without one
// runs once. The rows hold the expected values, so a new case normally needs only a new row.
class TstOrderStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each row, also when a comparison failed and returned early. Tests that set a
    // clock use one on their own stack, so the pointer must not stay set for the next row.
    void cleanup() { setAppClock(nullptr); }

    void statusText_data();
    void statusText();
    void productsOfOrders_data();
    void productsOfOrders();
    void pricedAsTheShopCharged_data();
    void pricedAsTheShopCharged();
    void ages_data();
    void ages();
    void listArea_data();
    void listArea();
    void summaryAndCards();
};

// One row gives everything expected of a single status text. "Pending" shows why the columns are
// separate: it gets the pending label, the orange and the clock, yet no chip counts it and its
// action is "close", because those two need exactly "pending".
void TstOrderStates::statusText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("countedUnder"); // the chip whose count takes it, "" for none
    QTest::addColumn<QString>("action");       // the detail's action

    QTest::newRow("pending") << "pending" << OrderStatus::pending << "Pending" << kOrange << "clock" << "pending"
                             << "cancel";
    QTest::newRow("Pending: shown pending, neither counted nor cancellable")
        << "Pending" << OrderStatus::pending << "Pending" << kOrange << "clock" << "" << "close";
    QTest::newRow("PENDING") << "PENDING" << OrderStatus::pending << "Pending" << kOrange << "clock" << "" << "close";
    QTest::newRow("completed") << "completed" << OrderStatus::completed << "Completed" << kGreen
                               << "check-circle-outline" << "completed" << "close";
    QTest::newRow("Completed") << "Completed" << OrderStatus::completed << "Completed" << kGreen
                               << "check-circle-outline" << "" << "close";
    // Label and style do not accept the same words: "complete" is read as completed for the label,
    // but only "completed" in any case gets the green style here.
    QTest::newRow("complete: labelled completed, default style")
        << "complete" << OrderStatus::completed << "Completed" << kOnSurface << "info" << "" << "close";
    QTest::newRow("REFUNDED: default style")
        << "REFUNDED" << OrderStatus::refunded << "Refunded" << kOnSurface << "info" << "" << "close";
    // A text that names no known state falls back to pending for the label only. The style, the
    // count and the action look at the text itself, so none of them treats the order as pending.
    QTest::newRow("cancelled counts as pending, default style")
        << "cancelled" << OrderStatus::pending << "Pending" << kOnSurface << "info" << "" << "close";
    QTest::newRow("empty") << "" << OrderStatus::pending << "Pending" << kOnSurface << "info" << "" << "close";
}

void TstOrderStates::statusText()
{
    QFETCH(QString, text);
    QFETCH(OrderStatus, status);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    QFETCH(QString, icon);
    QFETCH(QString, countedUnder);
    QFETCH(QString, action);

    QCOMPARE(orderStatusFromText(text), status);
    QCOMPARE(orderStatusLabel(english(), text), label);
    // The label has one overload for the text and one for the enum; both must give the same words
    // for the same state.
    QCOMPARE(orderStatusLabel(english(), status), label);
    // The style is optional and empty when there is none. The colour and the icon then come from
    // the fallback: the caller's colour and "info".
    QCOMPARE(orderStatusStyle(text).has_value(), color != kOnSurface);
    QCOMPARE(orderStatusColor(text, kOnSurface), color);
    QCOMPARE(orderStatusIcon(text), icon);

    const QVariantList orders{order(u"o-1"_s, text)};
    // The same single order serves as the full list and as the filtered one, so each count is 0 or
    // 1 and card 0 belongs to the text under test.
    const OrdersModel model = buildOrdersModel(english(), orders, orders, kProducts, kOnSurface);
    QCOMPARE(model.completedCount, countedUnder == "completed"_L1 ? 1 : 0);
    QCOMPARE(model.pendingCount, countedUnder == "pending"_L1 ? 1 : 0);
    QCOMPARE(orderDetail(english(), orders.first().toMap(), kProducts).value(u"action"_s).toString(), action);
    // The card shows what the label and style say.
    const QVariantMap card = model.cards.value(0).toMap();
    QCOMPARE(card.value(u"statusLabel"_s).toString(), label);
    QCOMPARE(card.value(u"statusColor"_s).value<QColor>(), color);
    QCOMPARE(card.value(u"styled"_s).toBool(), color != kOnSurface);
}

// Prices are in cents and already multiplied by the amount: 999 with an amount of 3 gives 2997.
// Without an amount the order counts as one piece.
void TstOrderStates::productsOfOrders_data()
{
    QTest::addColumn<QVariantMap>("order");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("price");

    QTest::newRow("matched") << order(u"o"_s, u"completed"_s) << "Monthly Package" << 999.0;
    QTest::newRow("matched, amount 3") << order(u"o"_s, u"completed"_s, u"p-month"_s, 3) << "Monthly Package"
                                       << 2997.0;
    // The product's id is the number 3 and the order's is the text "3"; they have to match, so ids
    // are compared as text and not by type.
    QTest::newRow("a number id matches its text") << order(u"o"_s, u"completed"_s, u"3"_s) << "Quarterly Package"
                                                  << 2499.0;
    // With no product there is no price to multiply, so the amount of 2 changes nothing and the
    // result is 0.
    QTest::newRow("unmatched id: no name, no price") << order(u"o"_s, u"completed"_s, u"p-gone"_s, 2) << "" << 0.0;
    QTest::newRow("no product id") << order(u"o"_s, u"completed"_s, QVariant()) << "" << 0.0;
    // A missing name is made up from the period for 730 days only; the next row, with 365 days,
    // stays without a name.
    QTest::newRow("nameless, period 730: the two-year plan")
        << order(u"o"_s, u"completed"_s, u"p-2year"_s) << "2 Year Package" << 13999.0;
    QTest::newRow("nameless, another period") << order(u"o"_s, u"completed"_s, u"p-nameless"_s) << "" << 500.0;
    QTest::newRow("a product without price") << order(u"o"_s, u"completed"_s, u"p-free"_s) << "Daily Package" << 0.0;
}

void TstOrderStates::productsOfOrders()
{
    QFETCH(QVariantMap, order);
    QFETCH(QString, name);
    QFETCH(double, price);
    QCOMPARE(orderProductName(english(), order, kProducts), name);
    QCOMPARE(orderPrice(order, kProducts), price);
    const OrdersModel model = buildOrdersModel(english(), {order}, {order}, kProducts, kOnSurface);
    // Holds because every row's order is completed: only those add to the total, so a row with
    // another status would break this comparison.
    QCOMPARE(model.totalSpent, price);
    // Cents become a two-digit amount: 2997 reads "A$29.97", and an unmatched order reads "A$0.00"
    // as long as a product list is there.
    QCOMPARE(model.cards.value(0).toMap().value(u"priceText"_s).toString(),
             u"A$%1"_s.arg(price / 100, 0, 'f', 2));
    const QVariantMap detail = orderDetail(english(), order, kProducts);
    QCOMPARE(detail.value(u"productName"_s).toString(), name);
    // The detail repeats the order's own product id even when no product matches, as with
    // "p-gone". Without an id both sides convert to an empty string.
    QCOMPARE(detail.value(u"productId"_s).toString(), order.value(u"product_id"_s).toString());

    // The helpers' own edges.
    QCOMPARE(findProductById(kProducts, std::nullopt), std::nullopt);
    // An id that matches nothing gives an empty map, while having no id at all gives nullopt, so
    // callers can tell the two apart.
    QCOMPARE(findProductById(kProducts, u"p-gone"_s), QVariantMap());
    QCOMPARE(productDisplayName(english(), QVariantMap()), QString());
}

// Ages are rounded down to whole units: 5400 s is one full hour, hence "1 hours ago", with no
// singular form. Times ahead of the clock read "Just now". The rows sit on both sides of the steps
// at 60 s and at 7 days.
void TstOrderStates::ages_data()
{
    QTest::addColumn<qint64>("ageSeconds"); // negative: ahead of the clock
    QTest::addColumn<QString>("text");

    QTest::newRow("30 minutes ahead") << qint64(-30 * 60) << "Just now";
    QTest::newRow("30 s ahead") << qint64(-30) << "Just now";
    QTest::newRow("now") << qint64(0) << "Just now";
    QTest::newRow("59 s") << qint64(59) << "Just now";
    QTest::newRow("60 s") << qint64(60) << "1 min ago";
    QTest::newRow("59 min") << qint64(59 * 60 + 59) << "59 min ago";
    QTest::newRow("90 minutes") << qint64(90 * 60) << "1 hours ago";
    QTest::newRow("23 h 59") << qint64(24 * 3600 - 1) << "23 hours ago";
    // Days are elapsed 24-hour spans, not calendar days: 30 hours before the test's clock is 18:30
    // two dates earlier, and it still reads "Yesterday".
    QTest::newRow("30 hours") << qint64(30 * 3600) << "Yesterday";
    QTest::newRow("6 days") << qint64(6 * 86400) << "6 days ago";
    // From seven days on the text is day/month/year: the 13th less seven days is 6 March.
    QTest::newRow("7 days: the date") << qint64(7 * 86400) << "6/3/2025";
    QTest::newRow("8 days: the UTC date without leading zeros") << qint64(8 * 86400) << "5/3/2025";
}

void TstOrderStates::ages()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(QString, text);
    // 2025-03-13T00:30:00Z: eight days before, minus half an hour, is still the 5th in UTC.
    VirtualClock clock(1741825800LL * 1000000);
    setAppClock(&clock);
    // The clock counts microseconds, so the seconds are scaled by 1000000. A negative age is
    // subtracted too and puts the creation time ahead of the clock.
    const DateTime created = DateTime::fromMicros(clock.wallMicros() - ageSeconds * 1000000);
    QCOMPARE(relativeTimeText(created), text);
    // A local-time value of the same instant reads the same.
    QCOMPARE(relativeTimeText(created.toLocal()), text);
    QCOMPARE(relativeTimeText(std::nullopt), QString());

    // The card and the detail read the order's own time text.
    const QString iso = created.toIso8601();
    QVariantMap entry = order(u"o"_s, u"pending"_s);
    // Dropping the last character removes the Z. Read as local time, the text would shift the age
    // by the machine's offset and miss the expected value in most zones.
    entry.insert(u"created_at"_s, iso.chopped(1)); // a zone-less time is UTC
    const QVariantList orders{entry};
    QCOMPARE(buildOrdersModel(english(), orders, orders, kProducts, kOnSurface).cards.value(0).toMap().value(u"age"_s),
             text);
    QCOMPARE(orderDetail(english(), entry, kProducts).value(u"created"_s).toString(), text);
    // Without a creation time the detail has no "created" key at all, rather than an empty text.
    QVERIFY(!orderDetail(english(), order(u"o"_s, u"pending"_s), kProducts).contains(u"created"_s));
}

// Once a list is known, these rows depend only on whether the filter leaves anything: list or
// empty, whatever the load does. With none known, a load on its way wins over an earlier failure,
// and a load never started also reads as loading.
void TstOrderStates::listArea_data()
{
    QTest::addColumn<bool>("known");   // a list came from the service before
    QTest::addColumn<bool>("loading"); // a load is out
    QTest::addColumn<bool>("failed");  // the last load that ended got nothing
    QTest::addColumn<bool>("hasOrders");
    QTest::addColumn<bool>("hasFiltered");
    QTest::addColumn<OrdersArea>("area");

    QTest::newRow("not asked yet: loading, never the empty state")
        << false << false << false << false << false << OrdersArea::loading;
    QTest::newRow("the first load out") << false << true << false << false << false << OrdersArea::loading;
    QTest::newRow("a retry out after a failure: loading") << false << true << true << false << false << OrdersArea::loading;
    QTest::newRow("the first load failed: the failure") << false << false << true << false << false << OrdersArea::failed;
    QTest::newRow("a failed refresh over the cards: the cards") << true << false << true << true << true << OrdersArea::list;
    QTest::newRow("a failed refresh, none under the filter") << true << false << true << true << false << OrdersArea::empty;
    QTest::newRow("loading with orders: the cards stay") << true << true << false << true << true << OrdersArea::list;
    QTest::newRow("known to have none") << true << false << false << false << false << OrdersArea::empty;
    QTest::newRow("known to have none, a refresh failed") << true << false << true << false << false << OrdersArea::empty;
    QTest::newRow("nothing under the filter") << true << false << false << true << false << OrdersArea::empty;
    QTest::newRow("cards") << true << false << false << true << true << OrdersArea::list;
}

void TstOrderStates::listArea()
{
    QFETCH(bool, known);
    QFETCH(bool, loading);
    QFETCH(bool, failed);
    QFETCH(bool, hasOrders);
    QFETCH(bool, hasFiltered);
    QFETCH(OrdersArea, area);
    LoadMark mark;
    mark.known = known;
    // inFlight is a number and not a flag; one load out is enough to count as loading.
    mark.inFlight = loading ? 1 : 0;
    mark.failed = failed;
    QCOMPARE(ordersArea(mark, hasOrders, hasFiltered), area);
}

void TstOrderStates::summaryAndCards()
{
    VirtualClock clock;
    setAppClock(&clock);
    // Two completed orders are paid, one of them for a plan the list lacks (it adds 0);
    // pending, cancelled and refunded ones add nothing. Entries that do not read as
    // orders count but show no card.
    const QVariantList orders{
        order(u"o-1"_s, u"completed"_s, u"p-month"_s, 2),
        order(u"o-2"_s, u"completed"_s, u"p-gone"_s),
        order(u"o-3"_s, u"pending"_s, u"p-month"_s),
        order(u"o-4"_s, u"cancelled"_s, u"p-month"_s),
        order(u"o-5"_s, u"refunded"_s, u"3"_s),
        QVariantMap(),
        order(u"o-7"_s, u"pending"_s, u"p-month"_s, 1.5),
    };
    const OrdersModel model = buildOrdersModel(english(), orders, orders, kProducts, kOnSurface);
    QCOMPARE(model.orderCount, 7);
    QCOMPARE(model.completedCount, 2);
    // o-3 and o-7. The latter counts although it gets no card, and the cancelled o-4 does not
    // count although its label reads pending.
    QCOMPARE(model.pendingCount, 2);
    // o-1 gives 2 × 999 = 1998 and o-2 adds 0, as its plan is not in the list.
    QCOMPARE(model.totalSpent, 2 * 999.0);
    QStringList ids;
    for (const QVariant &card : model.cards)
        ids << card.toMap().value(u"id"_s).toString();
    // The empty map and o-7 with its amount of 1.5 are dropped; the rest keep the order of the
    // list.
    QCOMPARE(ids, (QStringList{u"o-1"_s, u"o-2"_s, u"o-3"_s, u"o-4"_s, u"o-5"_s}));
    // A card carries its order map for the detail.
    QCOMPARE(model.cards.value(2).toMap().value(u"entry"_s).toMap(), orders.value(2).toMap());

    // The cards follow the filtered list, the summary every order.
    const QVariantList pendingOnly{orders.value(2)};
    const OrdersModel filtered = buildOrdersModel(english(), orders, pendingOnly, kProducts, kOnSurface);
    QCOMPARE(filtered.cards.size(), 1);
    QCOMPARE(filtered.orderCount, 7);
    QCOMPARE(filtered.totalSpent, model.totalSpent);
    // The total is known although o-2's plan is missing: what matters is that a product list was
    // read, not that each paid order finds its product.
    QVERIFY(model.totalSpentKnown);

    // No product list read: no price is known, and a total over paid orders is not zero.
    const OrdersModel unpriced = buildOrdersModel(english(), orders, orders, {}, kOnSurface);
    QVERIFY(!unpriced.totalSpentKnown);
    // Here the price is a dash, not "A$0.00": that text is kept for an order whose product is
    // missing from a list that was read.
    QCOMPARE(unpriced.cards.value(0).toMap().value(u"priceText"_s).toString(), u"\u2014"_s);
    // Nothing paid: nothing spent, known without a price.
    QVERIFY(buildOrdersModel(english(), pendingOnly, pendingOnly, {}, kOnSurface).totalSpentKnown);
}

// The rows fix which price wins: the record's own displayPrice, then the display price set for the
// plan, then the record's price. The amount multiplies whichever was taken, as in 6999 × 2 =
// 13998.
void TstOrderStates::pricedAsTheShopCharged_data()
{
    QTest::addColumn<QVariantMap>("product");
    QTest::addColumn<int>("amount");
    QTest::addColumn<double>("price"); // the card's and Total Spent's

    const QVariantMap annual{{u"id"_s, u"p-annual"_s}, {u"name"_s, u"Annual"_s}, {u"price"_s, 7999}, {u"period"_s, 365}};
    // The plan's display price is what the shop charged, not the list price.
    QTest::newRow("Annual at its display price") << annual << 1 << 6999.0;
    QTest::newRow("Annual at its display price, amount 2") << annual << 2 << 13998.0;
    QVariantMap own = annual;
    own.insert(u"displayPrice"_s, 5000);
    QTest::newRow("the record's own display price first") << own << 1 << 5000.0;
    // The plan is named "Weekly", for which the test sets no display price, so its own 499 counts:
    // 499 × 3 = 1497.
    QTest::newRow("no display price for the plan: its price")
        << QVariantMap{{u"id"_s, u"p-annual"_s}, {u"name"_s, u"Weekly"_s}, {u"price"_s, 499}} << 3 << 1497.0;
}

void TstOrderStates::pricedAsTheShopCharged()
{
    QFETCH(QVariantMap, product);
    QFETCH(int, amount);
    QFETCH(double, price);
    // Display prices are looked up by the plan's name, here "Annual", and not by its id. They must
    // be set before the first price is computed.
    PricingRule::setDisplayPrices(QVariantMap{{u"Annual"_s, QVariantMap{{PricingRule::oneTimeKey(), 6999}}}});
    const QVariantMap paid = order(u"o"_s, u"completed"_s, u"p-annual"_s, amount);
    const QVariantList products{product};
    QCOMPARE(orderPrice(paid, products), price);
    const OrdersModel model = buildOrdersModel(english(), {paid}, {paid}, products, kOnSurface);
    QCOMPARE(model.totalSpent, price);
    QCOMPARE(model.cards.value(0).toMap().value(u"priceText"_s).toString(), u"A$%1"_s.arg(price / 100, 0, 'f', 2));
    // The display prices are shared by the whole process, so they are reset for the tests that
    // follow.
    PricingRule::resetForTests();
}

// A core application is enough, as QColor is a plain value and needs no display. The moc include
// after it is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstOrderStates)
#include "tst_orderstates.moc"
