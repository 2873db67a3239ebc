// The orders of ApiService and ApiProvider against the local service on virtual time:
// the kept list and its fallbacks, the cancel shown at once, the status filter, and
// answers that come back after the session changed.

#include "tst_shop_support.h"

#include <QSignalSpy>
#include <QTest>

// Drives the order calls of ApiService and ApiProvider against scripted replies and checks the
// result maps, the list shown, the error text and the requests sent. A test takes a ShopWorld,
// scripts the replies before the call that uses them, runs the returned task and then compares the
// service's state with the provider's. Where an intermediate state matters, the reply is held at
// the service and released later, while the task's end is collected in a shared Outcome. cleanup()
// takes down the shared client and the clock between rows. The metatype declaration lets a
// ScriptedReply be a column of test data.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

ShopWorld &world(bool signedIn = true)
{
    return ShopWorld::make(signedIn);
}

QStringList idsOf(const QVariantList &orders)
{
    return ShopWorld::valuesOf(orders, "id");
}

// Takes the first order with that id. A missing order gives a null string, so a comparison with a
// real status fails instead of passing unnoticed.
QString statusOf(const QVariantList &orders, const QString &id)
{
    for (const QVariant &o : orders)
        if (o.toMap().value("id").toString() == id)
            return o.toMap().value("status").toString();
    return {};
}

// The demo member's orders, newest first.
const QStringList kDemoOrders{"o-7002", "o-7005", "o-7006", "o-7001"};

} // namespace

class TstOrders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void signedOutAsksNothing();
    void listAnswers_data();
    void listAnswers();
    void pagingIsNotSent_data();
    void pagingIsNotSent();
    void cancelShowsAtOnce();
    void cancelFailures_data();
    void cancelFailures();
    void statusFilter_data();
    void statusFilter();
    void lateAnswerOfPreviousSessionKeepsNothing_data();
    void lateAnswerOfPreviousSessionKeepsNothing();
};

// Runs after each data row. The clock is removed last, so that whatever still runs during the 20
// ms wait finds the test's clock in place.
void TstOrders::cleanup()
{
    LogCapture::stop();
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstOrders::signedOutAsksNothing()
{
    auto &w = world(false);
    const QVariantMap result = w.run(w.service->getOrders());
    QCOMPARE(result.value("code").toInt(), 401);
    QCOMPARE(result.value("message").toString(), QStringLiteral("Authentication required"));
    // Signed out, the answer still carries a complete page with the default paging of 0 and 50, so
    // a reader of the map needs no special case.
    QCOMPARE(result.value("data").toMap(), (QVariantMap{{"orders", QVariantList()}, {"total", 0}, {"offset", 0}, {"limit", 50}}));
    const QVariantMap cancel = w.run(w.service->cancelOrder(QStringLiteral("o-7002")));
    QCOMPARE(cancel.value("code").toInt(), 401);
    // Counted after both calls, so neither the list nor the cancel reached the service.
    QCOMPARE(w.api->requests().size(), 0);
}

// The rows combine three things: whether a list was kept, whether the client raises, and what the
// service replies. Each row gives the service's result map first and then what the provider shows
// for the same situation.
void TstOrders::listAnswers_data()
{
    QTest::addColumn<bool>("kept");     // an earlier load kept the demo list
    QTest::addColumn<bool>("raises");   // the client raises instead of answering
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("data");  // "page", "cached page", "empty page" or "null"
    QTest::addColumn<QStringList>("shown"); // the provider's list afterwards
    QTest::addColumn<QString>("error");     // the provider's error text; null: none

    // Fills the reply column of the raising rows; listAnswers() does not script it there.
    const ScriptedReply none = ShopWorld::answer(0, "unused");
    // Shared by both rate-limited rows, so that they differ in the kept list alone.
    const ScriptedReply limited = ShopWorld::answer(429, "Too many requests", "null", 429);
    QTest::newRow("fresh list") << false << false << ShopWorld::answer(0, "ok", R"({"orders":[{"id":"o-1"}],"total":1})")
                                << qint64(0) << "Orders retrieved successfully" << "page" << QStringList{"o-1"} << QString();
    // Here the data is the array itself, without "orders" or "total". The numeric id 5 reads as
    // the text "5", and the total has to come from the list's length.
    QTest::newRow("a bare list") << false << false << ShopWorld::answer(0, "ok", R"([{"id":5,"amount":2}])") << qint64(0)
                                 << "Orders retrieved successfully" << "page" << QStringList{"5"} << QString();
    QTest::newRow("rate limited with nothing kept: the error branch")
        << false << false << limited << qint64(429) << "Too many requests" << "null" << QStringList()
        << "Too many requests";
    // The code stays 429 although orders are returned. The provider therefore shows the kept list
    // and an error text together.
    QTest::newRow("rate limited with a kept list")
        << true << false << limited << qint64(429) << "Rate limit exceeded. Using cached data." << "cached page" << kDemoOrders
        << "Rate limit exceeded. Using cached data.";
    // The server's message is empty, so the fixed text stands in for it.
    QTest::newRow("server error with a kept list")
        << true << false << ShopWorld::answer(500, "", "null", 500) << qint64(500) << "Failed to fetch orders"
        << "cached page" << kDemoOrders << "Failed to fetch orders";
    // The amount 1.5 is what cannot be read; the bare list above passes with the amount 2. The
    // reply's own code is 0, yet the result has 500 and null data.
    QTest::newRow("an unreadable order fails the answer")
        << false << false << ShopWorld::answer(0, "ok", R"({"orders":[{"id":"o-1","amount":1.5}]})") << qint64(500)
        << "Invalid response format from server" << "null" << QStringList() << "Invalid response format from server";
    // The message speaks of a failure while the code is 0. The provider goes by the code and sets
    // no error.
    QTest::newRow("a success without data shows an empty list")
        << false << false << ShopWorld::answer(0, "") << qint64(0) << "Failed to fetch orders" << "null" << QStringList()
        << QString();
    QTest::newRow("a success without data with a kept list shows the kept list")
        << true << false << ShopWorld::answer(0, "") << qint64(0) << "Failed to fetch orders" << "cached page"
        << kDemoOrders << QString();
    QTest::newRow("client raises with a kept list: the kept list as a success")
        << true << true << none << qint64(0) << "Orders retrieved from cache" << "cached page" << kDemoOrders << QString();
    // Unlike a refused answer, this gives an empty page instead of null data, and the text of what
    // was raised is appended to the message.
    QTest::newRow("client raises with nothing kept")
        << false << true << none << qint64(500) << "Failed to fetch orders: interceptor refused /order" << "empty page"
        << QStringList() << "Failed to fetch orders: interceptor refused /order";
}

// Checks a row twice: first the map getOrders() returns, then the provider's state after
// loadOrders() has met the same reply.
void TstOrders::listAnswers()
{
    QFETCH(bool, kept);
    QFETCH(bool, raises);
    QFETCH(ScriptedReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QString, data);
    QFETCH(QStringList, shown);
    QFETCH(QString, error);
    auto &w = world();
    ApiProvider &p = *w.provider;
    // The first load must come before the scripting below, since it needs the demo answer and
    // would otherwise use up one of the scripted replies.
    if (kept) {
        w.run(p.loadOrders());
        QCOMPARE(idsOf(w.service->orders()), kDemoOrders);
    }
    if (raises)
        w.raiseFor(QStringLiteral("/order"));
    else
        w.api->script("GET", "/order", reply, 2);

    const QVariantMap result = w.run(w.service->getOrders());
    QCOMPARE(result.value("code").toLongLong(), code);
    QCOMPARE(result.value("message").toString(), message);
    const QVariantMap page = result.value("data").toMap();
    if (data == "null") {
        QVERIFY(result.value("data").isNull());
    } else {
        // The total is compared with the orders in the page, which holds for fresh, cached and
        // empty pages alike.
        QCOMPARE(page.value("total").toInt(), page.value("orders").toList().size());
        QCOMPARE(page.value("offset").toInt(), 0);
        QCOMPARE(page.value("limit").toInt(), 50);
        // The key's presence is the mark of a cached page; fresh and empty pages must not have it
        // at all.
        QCOMPARE(page.contains("fromCache"), data == "cached page");
        if (data == "empty page")
            QVERIFY(page.value("orders").toList().isEmpty());
    }

    // Uses the second of the two scripted replies.
    w.run(p.loadOrders());
    QTest::qWait(20); // the stream's event, if any
    QCOMPARE(idsOf(p.orders()), shown);
    // A null text in the row means that no error is set. An empty but non-null text would demand
    // an error that is present and empty.
    QCOMPARE(p.errorMessage(), error.isNull() ? std::nullopt : std::optional<QString>(error));
    QVERIFY(!p.isLoading());
}

void TstOrders::pagingIsNotSent_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("offset");

    QTest::newRow("defaults") << 50 << 0;
    QTest::newRow("another page") << 10 << 20;
}

// Pins down that limit and offset stay on this side. With limit 10 and offset 20 all four demo
// orders are still shown, although such a page would be empty.
void TstOrders::pagingIsNotSent()
{
    QFETCH(int, limit);
    QFETCH(int, offset);
    auto &w = world();
    w.run(w.provider->loadOrders(limit, offset));
    const LoggedRequest sent = w.last("GET", "/order");
    // Compares the whole target, so any query string after "/order" would fail here.
    QCOMPARE(sent.target, LocalService::kApiBase + "/order");
    QVERIFY(sent.body.isEmpty());
    QCOMPARE(idsOf(w.provider->orders()), kDemoOrders);
}

// Proves that the cancelled state comes from the provider and service themselves: the reload that
// could also deliver it is held back until the state has been seen.
void TstOrders::cancelShowsAtOnce()
{
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.run(p.loadOrders());
    // The reload after the cancel is held at the service: the cancelled state is there before it.
    w.api->script("GET", "/order",
                  ShopWorld::held(ShopWorld::answer(0, "ok",
                                                    R"({"orders":[{"id":"o-7001","status":"completed"},)"
                                                    R"({"id":"o-7002","status":"cancelled"}]})")));
    // The cancel is collected instead of run to its end, because it cannot finish while its reload
    // is held. The shared Outcome is read once the reply is released.
    auto cancel = std::make_shared<Outcome<bool>>();
    collect(p.cancelOrder(QStringLiteral("o-7002")), cancel);
    QTRY_COMPARE(statusOf(p.orders(), "o-7002"), QStringLiteral("cancelled"));
    QTRY_COMPARE(w.api->heldCount(), 1);
    // With the reload still held and the cancel unfinished, the state seen above cannot have come
    // from the service's list.
    QVERIFY(!cancel->done);
    QCOMPARE(statusOf(w.service->orders(), "o-7002"), QStringLiteral("cancelled"));
    QCOMPARE(statusOf(p.orders(), "o-7001"), QStringLiteral("completed"));
    QCOMPARE(w.api->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(cancel->done, 10000);
    QVERIFY(*cancel->value);
    QCOMPARE(w.api->count("DELETE", "/order/o-7002"), 1);
    // One request from the first load and one from the reload after the cancel.
    QCOMPARE(w.api->count("GET", "/order"), 2);
    // The service's own list agrees after the reload.
    QCOMPARE(statusOf(p.orders(), "o-7002"), QStringLiteral("cancelled"));

    // An order the kept list does not hold is cancelled and reloaded all the same.
    QVERIFY(w.run(p.cancelOrder(QStringLiteral("o-unknown"))));
    // The third request is the reload after the unknown order's cancel.
    QCOMPARE(w.api->count("GET", "/order"), 3);
}

void TstOrders::cancelFailures_data()
{
    QTest::addColumn<bool>("raises");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("error");

    QTest::newRow("refused without a message")
        << false << ShopWorld::answer(400, "", "null", 400) << "Failed to cancel order";
    QTest::newRow("the server's message")
        << false << ShopWorld::answer(400, "Only a pending order can be cancelled", "null", 400)
        << "Only a pending order can be cancelled";
    // The fixed text is shown without the raised text, unlike the list call, which appends it.
    QTest::newRow("the client raises") << true << ShopWorld::answer(0, "unused") << "Failed to cancel order";
}

// A failed cancel must leave the order pending, send no reload and publish nothing, whether the
// service refuses or the client raises.
void TstOrders::cancelFailures()
{
    QFETCH(bool, raises);
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, error);
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.run(p.loadOrders());
    // Drops the first load from the log, so that a count of 0 for the list request below means no
    // reload.
    w.api->clearLog();
    if (raises)
        w.raiseFor(QStringLiteral("/order/o-7002"));
    else
        w.api->script("DELETE", "/order/o-7002", reply);
    QSignalSpy published(w.service, &ApiService::ordersChanged);
    LogCapture::start();
    QVERIFY(!w.run(p.cancelOrder(QStringLiteral("o-7002"))));
    QCOMPARE(p.errorMessage(), std::optional<QString>(error));
    // Only a raised failure is logged; a refusal that came back as an answer is not.
    QCOMPARE(LogCapture::count(QStringLiteral("[ApiService] Cancel order request failed")), raises ? 1 : 0);
    // Nothing changed and nothing was reloaded.
    QCOMPARE(statusOf(p.orders(), "o-7002"), QStringLiteral("pending"));
    QCOMPARE(w.api->count("GET", "/order"), 0);
    // Gives a change signal that arrives late the chance to be counted before none is asserted.
    QTest::qWait(20);
    QCOMPARE(published.count(), 0);
}

void TstOrders::statusFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("all: every order in its order") << "all" << QStringList{"a", "b", "c", "d"};
    // Order "b" has the status "Pending" and is left out, so upper and lower case count.
    QTest::newRow("pending: exactly that text") << "pending" << QStringList{"a"};
    QTest::newRow("completed") << "completed" << QStringList{"c"};
    QTest::newRow("a text no order has") << "refunded" << QStringList();
}

void TstOrders::statusFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, ids);
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.service->setOrders({QVariantMap{{"id", "a"}, {"status", "pending"}}, QVariantMap{{"id", "b"}, {"status", "Pending"}},
                          QVariantMap{{"id", "c"}, {"status", "completed"}}, QVariantMap{{"id", "d"}, {"status", "cancelled"}}});
    // The provider receives the list by publication, hence the wait for four orders. The spy is
    // made after that, so it counts the filter's change alone.
    w.service->publishOrders();
    QTRY_COMPARE(p.orders().size(), 4);
    QSignalSpy changed(&p, &ApiProvider::changed);
    p.setOrderStatusFilter(filter);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(p.orderStatusFilter(), filter);
    QCOMPARE(idsOf(p.filteredOrders()), ids);
    // The filter goes back to "all" with the user's state.
    p.resetUserState();
    QCOMPARE(p.orderStatusFilter(), QStringLiteral("all"));
}

void TstOrders::lateAnswerOfPreviousSessionKeepsNothing_data()
{
    QTest::addColumn<QString>("nextToken"); // empty: signed out only

    QTest::newRow("signed out") << "";
    // With the same token back, comparing tokens could not tell the old session from the new one.
    QTest::newRow("signed in again, the same token back") << "tok";
    QTest::newRow("another account signed in") << "tok-next";
}

// Holds the first session's list at the service, changes the session, then releases it. The late
// answer must end its task quietly and leave list, error text and loading flag untouched.
void TstOrders::lateAnswerOfPreviousSessionKeepsNothing()
{
    QFETCH(QString, nextToken);
    auto &w = world();
    ApiProvider &p = *w.provider;
    w.api->script("GET", "/order",
                  ShopWorld::held(ShopWorld::answer(0, "ok", R"({"orders":[{"id":"o-old","status":"pending"}]})")));
    auto first = std::make_shared<Outcome<bool>>();
    collect(completion(p.loadOrders()), first);
    // The request has to be at the service before the switch, or there would be no late answer to
    // test.
    QTRY_COMPARE(w.api->heldCount(), 1);

    w.switchSession(nextToken);
    QVERIFY2(!first->done, "the first session's answer came back before the session changed");
    QTest::qWait(20);
    QSignalSpy published(w.service, &ApiService::ordersChanged);
    // Taken after the switch has settled, so that the comparison below judges the late answer
    // alone.
    const std::optional<QString> errorBefore = p.errorMessage();
    QCOMPARE(w.api->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 15000);
    QVERIFY(!first->error);
    QTest::qWait(50);
    QVERIFY(p.orders().isEmpty());
    QVERIFY(w.service->orders().isEmpty());
    QCOMPARE(published.count(), 0);
    QCOMPARE(p.errorMessage(), errorBefore);
    QVERIFY(!p.isLoading());
}

// Runs on a core application without a GUI. The moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TstOrders)
#include "tst_orders.moc"
