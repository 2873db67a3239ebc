// The order record: reading the service's maps with their defaults, the map form the
// order list keeps, its text form, equality by id, and reading list entries.

#include "order.h"

#include <QSet>
#include <QTest>

namespace {

Json parsed(const QByteArray &text)
{
    return Json::parse(text.toStdString());
}

// The compact text carries the keys in the order the record writes them, so one comparison covers
// the values, the order and the left-out keys.
QByteArray written(const Order &order)
{
    return QByteArray::fromStdString(order.toJson().dump());
}

} // namespace

// Covers the order record from several sides: what fromJson() accepts, refuses or fills with
// defaults, and whether toJson() writes something that reads back as the same order. Most checks
// go through parsed() and written(), which turn text into JSON and an order into text. The map
// form is checked against the JSON form, so the two ways of reading cannot drift apart, and
// orderFromEntry() is shown to give no order where fromMap() would throw.
class TstOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data();
    void reading();
    void unreadableOrders_data();
    void unreadableOrders();
    void timesReadAsUtc_data();
    void timesReadAsUtc();
    void writtenTimesReadBack();
    void mapFormReadsLikeJson();
    void textForm();
    void equalityAndHashFollowTheId();
    void entries_data();
    void entries();
};

void TstOrder::reading_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("written");

    // The amount defaults to 1, not 0, and the status to pending. The key pk and the two times
    // have no default and are left out when absent.
    QTest::newRow("numbers as ids, everything else defaults")
        << QByteArray(R"({"id":17,"product_id":3})")
        << QByteArray(R"({"id":"17","product_id":"3","amount":1,"status":"pending","payment_methods":[]})");
    QTest::newRow("empty map") << QByteArray("{}")
                               << QByteArray(R"({"id":"","product_id":"","amount":1,"status":"pending","payment_methods":[]})");
    QTest::newRow("nulls take the defaults")
        << QByteArray(R"({"id":null,"product_id":null,"amount":null,"status":null,"payment_methods":null,"pk":null})")
        << QByteArray(R"({"id":"","product_id":"","amount":1,"status":"pending","payment_methods":[]})");
    QTest::newRow("payment methods in text form")
        << QByteArray(R"({"id":"o-1","payment_methods":["card",5]})")
        << QByteArray(R"({"id":"o-1","product_id":"","amount":1,"status":"pending","payment_methods":["card","5"]})");
    // A single text is not wrapped into a list of one method, and it does not fail the order
    // either.
    QTest::newRow("payment methods given as a text give none")
        << QByteArray(R"({"id":"o-1","payment_methods":"card"})")
        << QByteArray(R"({"id":"o-1","product_id":"","amount":1,"status":"pending","payment_methods":[]})");
    QTest::newRow("status kept as received")
        << QByteArray(R"({"id":"o-1","status":"Pending"})")
        << QByteArray(R"({"id":"o-1","product_id":"","amount":1,"status":"Pending","payment_methods":[]})");
    // The input lists the keys backwards to show that the output order comes from the record.
    // created_at has no zone and is taken as UTC, so it gains a Z without its hour changing.
    QTest::newRow("full order, keys in the record's order")
        << QByteArray(R"({"updated_at":"2026-01-02T03:04:05Z","created_at":"2026-01-01T00:00:00","pk":"cGtfdGVzdA==",)"
                      R"("payment_methods":["card","balance"],"status":"completed","amount":3,"product_id":"p-year","id":"o-9"})")
        << QByteArray(R"({"id":"o-9","product_id":"p-year","amount":3,"status":"completed","payment_methods":["card","balance"],)"
                      R"("pk":"cGtfdGVzdA==","created_at":"2026-01-01T00:00:00.000Z","updated_at":"2026-01-02T03:04:05.000Z"})");
    // Bad times cost the order nothing but the times; a bad amount, in contrast, makes the whole
    // order unreadable.
    QTest::newRow("unreadable times are left out")
        << QByteArray(R"({"id":"o-1","created_at":"","updated_at":"yesterday"})")
        << QByteArray(R"({"id":"o-1","product_id":"","amount":1,"status":"pending","payment_methods":[]})");
}

void TstOrder::reading()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, written);
    // The local variable hides the helper of the same name, so the helper needs the leading ::.
    QCOMPARE(::written(Order::fromJson(parsed(data))), written);
}

void TstOrder::unreadableOrders_data()
{
    QTest::addColumn<QByteArray>("data");

    // The amount must be a JSON integer: 1.5 is not rounded, the text "2" is not parsed and true
    // does not count as 1.
    QTest::newRow("fractional amount") << QByteArray(R"({"id":"o-1","amount":1.5})");
    QTest::newRow("amount as a text") << QByteArray(R"({"id":"o-1","amount":"2"})");
    QTest::newRow("amount as a flag") << QByteArray(R"({"id":"o-1","amount":true})");
    QTest::newRow("not an object") << QByteArray(R"(["o-1"])");
}

void TstOrder::unreadableOrders()
{
    QFETCH(QByteArray, data);
    QVERIFY_THROWS_EXCEPTION(FormatError, Order::fromJson(parsed(data)));
}

void TstOrder::timesReadAsUtc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("micros"); // -1: no time

    // The seconds fit into 32 bits but the microseconds do not, so the product is computed in 64
    // bits.
    const qint64 newYear = 1767225600LL * 1'000'000; // 2026-01-01T00:00:00Z
    QTest::newRow("without zone") << "2026-01-01T00:00:00" << newYear;
    QTest::newRow("with Z") << "2026-01-01T00:00:00Z" << newYear;
    QTest::newRow("with microseconds") << "2026-01-01T00:00:00.000250" << newYear + 250;
    // This is the same instant as the rows above, since 09:00 at +09:00 is midnight UTC, yet a
    // text with an offset is refused and not converted.
    QTest::newRow("with an offset: no time") << "2026-01-01T09:00:00+09:00" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("not a date") << "soon" << qint64(-1);
}

void TstOrder::timesReadAsUtc()
{
    QFETCH(QString, text);
    QFETCH(qint64, micros);
    Json data = {{"id", "o-1"}, {"created_at", text.toStdString()}};
    const Order order = Order::fromJson(data);
    // The rows use -1 for "no time". Returning here keeps the checks below from reading an empty
    // optional.
    if (micros < 0) {
        QVERIFY(!order.createdAt);
        return;
    }
    QVERIFY(order.createdAt);
    QCOMPARE(order.createdAt->microsSinceEpoch(), micros);
}

void TstOrder::writtenTimesReadBack()
{
    // A local time is written as the same instant in UTC, which reads back unchanged.
    Order order;
    order.id = QStringLiteral("o-1");
    // The 123456 extra microseconds show that the written text keeps the full precision: cut to
    // milliseconds, it would read back as 123000 and the comparison would fail.
    order.createdAt = DateTime::fromMicros(1767225600LL * 1'000'000 + 123456, false);
    const Json json = order.toJson();
    const QString text = QString::fromStdString(json["created_at"].get<std::string>());
    QVERIFY(text.endsWith(QLatin1Char('Z')));
    QCOMPARE(parseUtcTimestamp(text), order.createdAt);
    QCOMPARE(Order::fromJson(json).createdAt, order.createdAt);
}

void TstOrder::mapFormReadsLikeJson()
{
    const Json data = parsed(R"({"id":21,"product_id":"p-day","amount":2,"status":"completed","payment_methods":["card"],)"
                             R"("created_at":"2026-01-01T00:00:00Z"})");
    const Order fromJson = Order::fromJson(data);
    const Order fromMap = Order::fromMap(json::toVariant(data).toMap());
    QCOMPARE(written(fromMap), written(fromJson));
    // Goes from the order through JSON and a map back to an order. A QVariantMap sorts its keys,
    // so the equal text also shows that the key order does not depend on the source.
    QCOMPARE(written(Order::fromMap(json::toVariant(fromJson.toJson()).toMap())), written(fromJson));
    QVERIFY_THROWS_EXCEPTION(FormatError, Order::fromMap({{"amount", 1.5}}));
}

void TstOrder::textForm()
{
    const Order order = Order::fromJson(parsed(R"({"id":"o-7","product_id":"p-month","amount":2,"status":"completed"})"));
    QCOMPARE(order.toString(), QStringLiteral("Order(id: o-7, productId: p-month, amount: 2, status: completed)"));
    // Placeholders in the values are no placeholders of the text.
    const Order odd = Order::fromJson(parsed(R"({"id":"%2","product_id":"%1"})"));
    // Filling in the values one after another would go wrong here: once the id has put "%2" into
    // the text, the next replacement would hit it as well. The amount and the status are the
    // defaults.
    QCOMPARE(odd.toString(), QStringLiteral("Order(id: %2, productId: %1, amount: 1, status: pending)"));
}

void TstOrder::equalityAndHashFollowTheId()
{
    const Order pending = Order::fromJson(parsed(R"({"id":"o-1","status":"pending","amount":1})"));
    const Order cancelled = Order::fromJson(parsed(R"({"id":"o-1","status":"cancelled","amount":4})"));
    const Order other = Order::fromJson(parsed(R"({"id":"o-2","status":"pending","amount":1})"));
    QVERIFY(pending == cancelled);
    // Equal orders must have equal hashes, or a QSet could keep both. The status and the amount
    // therefore must not enter the hash.
    QCOMPARE(qHash(pending), qHash(cancelled));
    QVERIFY(pending != other);
    const QSet<Order> set{pending, cancelled, other};
    // The pending and the cancelled order share the id o-1 and count as one element, so three
    // orders give a set of two.
    QCOMPARE(set.size(), 2);
}

void TstOrder::entries_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("id"); // empty: none

    QTest::newRow("empty entry") << QVariantMap() << QString();
    // orderFromEntry() answers with no order here, where fromMap() throws a FormatError for the
    // same kind of amount.
    QTest::newRow("fractional amount") << QVariantMap{{"id", "o-1"}, {"amount", 1.5}} << QString();
    QTest::newRow("an order") << QVariantMap{{"id", "o-1"}, {"amount", 2}} << QStringLiteral("o-1");
    // The id is an empty text but not a null one, which tells this row from those without an
    // order: the entry is not empty, so it gives an order whose id defaults to empty.
    QTest::newRow("an entry with only a status") << QVariantMap{{"status", "pending"}} << QString("");
}

void TstOrder::entries()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QString, id);
    const std::optional<Order> order = orderFromEntry(entry);
    // Tests for null, not for empty: QString() means that no order is expected, while QString("")
    // means an order with an empty id.
    QCOMPARE(order.has_value(), !id.isNull());
    if (order)
        QCOMPARE(order->id, id);
}

QTEST_GUILESS_MAIN(TstOrder)
#include "tst_order.moc"
