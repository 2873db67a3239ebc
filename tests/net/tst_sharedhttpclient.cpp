// Client generations: a retired client lets its replies finish and closes after the last
// head; a forced close aborts; TLS trusts an extra CA only when told to.

#include "apiclient.h"
#include "apitestsupport.h"
#include "deploymentsettings.h"
#include "hostileservice.h"
#include "netstack.h"
#include "sharedhttpclient.h"
#include "startuptrace.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Each test gets a freshly opened stack from init() and ends it in cleanup(). Two kinds of time
// are in play: sockets and scripted delays run in real time and are awaited with waitFor(), while
// the client's own limits follow the virtual clock and move only when it is advanced.
class TstSharedHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void retiredClientSlowBodyArrivesWhole();
    void resetWhileTwoInFlight();
    void resetWithOnlyAndEmptySlot();
    void failedSendClosesRetiredClient();
    void forcedCloseAborts();
    void idleConnectionsDroppedAfter45s();
    void startupTraceMarks();
    void httpsNeedsTrustedCa_data();
    void httpsNeedsTrustedCa();
    void bodyCapAtItsEdge_data();
    void bodyCapAtItsEdge();
    void valueCountRefusesAFloodAsItArrives_data();
    void valueCountRefusesAFloodAsItArrives();
    void sendOnceIsNeverResent_data();
    void sendOnceIsNeverResent();
    void bodilessSentOnceOutlivesTheConnectLimit();

private:
    QCoro::Task<ApiResponse<Json>> get(const QString &path, RequestOptions o = {})
    {
        return m_client->request(path, QStringLiteral("GET"), std::move(o));
    }
    // Polls in real time while qWait runs the event loop, without which no socket would make
    // progress. The condition is evaluated once more at the end, so one that came true during the
    // last wait still counts.
    template<typename Pred>
    bool waitFor(Pred pred, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms)
            QTest::qWait(5);
        return pred();
    }

    QTemporaryDir m_certDir;
    TestCertificates m_certs;
    NetStack m_stack;
    // These four are references to the pointers inside m_stack, so they follow whatever open()
    // puts there. They must stay declared after m_stack, because members are initialised in order
    // of declaration.
    VirtualClock *&m_vclock = m_stack.clock;
    LocalService *&m_service = m_stack.api;
    NetworkManager *&m_network = m_stack.network;
    ApiClient *&m_client = m_stack.client;
};

void TstSharedHttpClient::initTestCase()
{
    QVERIFY(m_certDir.isValid());
    // The certificates are made once for all tests. The folder is a member, so the files in it
    // outlive each test that reads them.
    m_certs = makeTestCertificates(m_certDir.path());
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error));
}

void TstSharedHttpClient::init()
{
    QVERIFY(m_stack.open());
    // The extra certificates are set on the class and not on one client, so without this a row
    // that trusted the test CA would pass that trust on to the next.
    SharedHttpClient::setExtraCaCertificates({});
}

void TstSharedHttpClient::cleanup()
{
    m_stack.end();
}

void TstSharedHttpClient::retiredClientSlowBodyArrivesWhole()
{
    QByteArray servers = "[";
    for (int i = 0; i < 3000; ++i)
        servers += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"zone":"JP_Auto"})";
    servers += "]";
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", servers);
    // The pause within the body opens a window in which the head has arrived and the reply is
    // still incomplete.
    slow.bodyDelayMs = 400;
    m_service->script("GET", "/public/server", slow);

    // The client is fetched before the request so that its state can still be observed after the
    // shared slot has moved on.
    const auto old = sharedHttpClient();
    auto out = std::make_shared<Outcome<ApiResponse<Json>>>();
    collect(get(QStringLiteral("/public/server")), out);
    // The head and half the body are out; the client is between head and end of body.
    QVERIFY(waitFor([&] { return m_service->requests().size() == 1 && old->inFlight() == 0; }));
    QVERIFY(waitFor([&] { return old->openReplies() == 1; }));
    // Fifty milliseconds is well inside the 400 ms pause, so a finished request here would mean
    // that the body had not been held back.
    QTest::qWait(50);
    QVERIFY(!out->done);

    resetSharedHttpClient();
    QVERIFY(old->isRetired());
    // No head is awaited any more, so the retired client closes at once. It is not released yet,
    // because one reply is still reading its body.
    QVERIFY(old->isClosed());
    QVERIFY(!old->isReleased());

    QVERIFY(waitFor([&] { return out->done; }));
    const auto response = valueOf(*out);
    QCOMPARE(response.code, 0);
    QCOMPARE(response.data->size(), std::size_t(3000));
    // The last element shows that the tail of the body, sent after the client was closed, arrived
    // intact and in order.
    QCOMPARE((*response.data)[2999]["id"].get<int>(), 2999);
    QVERIFY(waitFor([&] { return old->isReleased(); }));
}

void TstSharedHttpClient::resetWhileTwoInFlight()
{
    ScriptedReply first = ScriptedReply::envelope(0, "first");
    // The delays lie 300 ms apart so that the first reply ends while the second is still waiting
    // for its head.
    first.delayMs = 150;
    ScriptedReply second = ScriptedReply::envelope(0, "second");
    second.delayMs = 450;
    m_service->script("GET", "/public/server", first);
    m_service->script("GET", "/public/rule", second);

    const auto old = sharedHttpClient();
    auto a = std::make_shared<Outcome<ApiResponse<Json>>>();
    auto b = std::make_shared<Outcome<ApiResponse<Json>>>();
    collect(get(QStringLiteral("/public/server")), a);
    collect(get(QStringLiteral("/public/rule")), b);
    // Both requests must have reached the service before the reset, or the old client would not be
    // holding two of them.
    QVERIFY(waitFor([&] { return m_service->requests().size() == 2; }));
    QCOMPARE(old->inFlight(), 2);

    resetSharedHttpClient();
    QVERIFY(old->isRetired());
    // Retiring does not close a client that still awaits heads. It closes when the count of two
    // has gone down to zero, so it must still be open after the first reply.
    QVERIFY(!old->isClosed());

    QVERIFY(waitFor([&] { return a->done; }));
    QCOMPARE(valueOf(*a).message, QStringLiteral("first"));
    QVERIFY(!old->isClosed());

    // A request after the reset goes out on a new client.
    const auto fresh = sharedHttpClient();
    QVERIFY(fresh != old);
    const auto c = valueOf(runToEnd(get(QStringLiteral("/public/legal")), *m_vclock));
    QCOMPARE(c.code, 0);
    QVERIFY(!fresh->isRetired());

    QVERIFY(waitFor([&] { return b->done; }));
    QCOMPARE(valueOf(*b).message, QStringLiteral("second"));
    // The close is expected as soon as the last reply is done, while the release may take further
    // turns of the event loop and is waited for.
    QVERIFY(old->isClosed());
    QVERIFY(waitFor([&] { return old->isReleased(); }));
}

void TstSharedHttpClient::resetWithOnlyAndEmptySlot()
{
    // No client yet: the slot stays empty and the next request builds one.
    resetSharedHttpClient();
    const auto first = sharedHttpClient();
    QCOMPARE(sharedHttpClient(), first);

    // Naming a client limits the reset to that one: the slot is emptied only if it still holds it.
    resetSharedHttpClient(first);
    const auto second = sharedHttpClient();
    QVERIFY(second != first);
    QVERIFY(first->isRetired() && first->isClosed());

    // A reset naming a client that was already replaced changes nothing.
    resetSharedHttpClient(first);
    QCOMPARE(sharedHttpClient(), second);
    QVERIFY(!second->isRetired());
}

void TstSharedHttpClient::failedSendClosesRetiredClient()
{
    ScriptedReply late = ScriptedReply::reset();
    m_service->script("GET", "/public/server", late, -1);
    const auto old = sharedHttpClient();
    RequestOptions o;
    // With retries on, the failure would not end the request and another attempt could go out on
    // the new client.
    o.retry = false;
    auto out = std::make_shared<Outcome<ApiResponse<Json>>>();
    collect(get(QStringLiteral("/public/server"), o), out);
    // No event loop runs between sending and this reset, so the request is still pending and the
    // client stays open for now.
    resetSharedHttpClient();
    QVERIFY(old->isRetired());
    QVERIFY(!old->isClosed());
    QVERIFY(waitFor([&] { return out->done; }));
    QCOMPARE(valueOf(*out).code, -1);
    // No head ever came, so a failed send must count as settled too. Otherwise a retired client
    // would wait for it for ever.
    QVERIFY(old->isClosed());
}

void TstSharedHttpClient::forcedCloseAborts()
{
    // The service never answers, so only the close below can end the request within the wait.
    m_service->script("GET", "/public/server", ScriptedReply::hang());
    const auto client = sharedHttpClient();
    RequestOptions o;
    o.retry = false;
    auto out = std::make_shared<Outcome<ApiResponse<Json>>>();
    collect(get(QStringLiteral("/public/server"), o), out);
    QVERIFY(waitFor([&] { return m_service->requests().size() == 1; }));
    // Unlike a reset, this does not wait for pending heads: the request fails at once with the
    // network error code, and the client is released without a further wait.
    client->close();
    QVERIFY(waitFor([&] { return out->done; }));
    const auto response = valueOf(*out);
    QCOMPARE(response.code, -1);
    QVERIFY2(response.message.startsWith(QStringLiteral("Network error: ")), qPrintable(response.message));
    QVERIFY(client->isReleased());
}

void TstSharedHttpClient::idleConnectionsDroppedAfter45s()
{
    QCOMPARE(valueOf(runToEnd(get(QStringLiteral("/public/server")), *m_vclock)).code, 0);
    QCOMPARE(valueOf(runToEnd(get(QStringLiteral("/public/rule")), *m_vclock)).code, 0);
    // Requests made one after the other share a kept connection, so the service has accepted just
    // one.
    QCOMPARE(m_service->connectionsAccepted(), 1);

    // One second short of the limit the connection is still kept. The request that follows uses
    // it, so its idle time starts again.
    m_vclock->advance(44s);
    QCOMPARE(valueOf(runToEnd(get(QStringLiteral("/public/legal")), *m_vclock)).code, 0);
    QCOMPARE(m_service->connectionsAccepted(), 1);

    m_vclock->advance(46s);
    // Advancing the clock makes the limit due; this short real wait lets the event loop carry out
    // the disconnect before the next request looks for a connection.
    QTest::qWait(20);
    QCOMPARE(valueOf(runToEnd(get(QStringLiteral("/public/server")), *m_vclock)).code, 0);
    QCOMPARE(m_service->connectionsAccepted(), 2);
}

void TstSharedHttpClient::startupTraceMarks()
{
    // Earlier tests in this process have already sent requests, so the trace must be cleared for
    // the next one to count as the first.
    StartupTrace::reset();
    QCOMPARE(valueOf(runToEnd(get(QStringLiteral("/public/server")), *m_vclock)).code, 0);
    // A different path and status make an overwritten mark visible: it would read HTTP 404 instead
    // of HTTP 200.
    m_service->script("GET", "/public/rule", ScriptedReply::envelope(404, "gone", "null", 404));
    QCOMPARE(valueOf(runToEnd(get(QStringLiteral("/public/rule")), *m_vclock)).code, 404);
    // Only the first request of the process is traced.
    const auto details = StartupTrace::details();
    QCOMPARE(details.value(QStringLiteral("first request sent")), QStringLiteral("GET 127.0.0.1/v1/public/server"));
    QCOMPARE(details.value(QStringLiteral("first response")), QStringLiteral("HTTP 200"));
}

void TstSharedHttpClient::httpsNeedsTrustedCa_data()
{
    QTest::addColumn<QString>("trust");
    QTest::addColumn<qint64>("code");
    QTest::newRow("untrusted") << "none" << qint64(-1);
    QTest::newRow("trusted by call") << "call" << qint64(0);
    QTest::newRow("trusted by setting") << "env" << qint64(0);
}

void TstSharedHttpClient::httpsNeedsTrustedCa()
{
    QFETCH(QString, trust);
    QFETCH(qint64, code);

    // This is a second service beside the plain one of the stack. Pointing the network manager at
    // it sends get() there.
    LocalService tls;
    QVERIFY(tls.listenTls(m_certs.leaf, m_certs.leafKey));
    QVERIFY(tls.baseUrl().startsWith(QStringLiteral("https://localhost:")));
    m_network->setBaseUrl(tls.baseUrl());
    if (trust == QLatin1String("call")) {
        SharedHttpClient::setExtraCaCertificates({m_certs.ca});
    } else if (trust == QLatin1String("env")) {
        // The variable is set only while the settings are read, so later rows and tests do not see
        // it. The trust itself stays until init() clears it.
        qputenv("VANTOREL_EXTRA_CA_FILE", m_certs.caFile.toUtf8());
        SharedHttpClient::setExtraCaCertificates(DeploymentSettings::extraCaCertificates());
        qunsetenv("VANTOREL_EXTRA_CA_FILE");
    }

    RequestOptions o;
    o.retry = false;
    const auto response = valueOf(runToEnd(get(QStringLiteral("/public/server"), o), *m_vclock));
    QCOMPARE(response.code, code);
    if (code == 0) {
        QCOMPARE(tls.count("GET", "/public/server"), 1);
    } else {
        // The code -1 stands for other network failures too, so the message must show that TLS was
        // the cause. The service sees no request because the handshake fails before any HTTP is
        // written.
        QVERIFY2(response.message.contains(QStringLiteral("SSL"), Qt::CaseInsensitive), qPrintable(response.message));
        QCOMPARE(tls.requests().size(), 0);
    }
}

void TstSharedHttpClient::bodyCapAtItsEdge_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced"); // with a Content-Length, or ended by the close
    QTest::addColumn<QString>("refusal"); // empty: read whole
    QTest::newRow("at the cap, announced") << 100000 << true << QString();
    // An announced length lets the refusal name the exact size. Without one, only the crossing of
    // the limit is known, so the other refusal names no total.
    QTest::newRow("one past, announced") << 100001 << true << "Response body of 100001 bytes refused (limit 100000)";
    QTest::newRow("at the cap, unannounced") << 100000 << false << QString();
    QTest::newRow("one past, unannounced") << 100001 << false << "Response body over";
}

void TstSharedHttpClient::bodyCapAtItsEdge()
{
    QFETCH(int, size);
    QFETCH(bool, announced);
    QFETCH(QString, refusal);
    HostileService peer(announced ? HostileService::Mode::hugeBody : HostileService::Mode::hugeUnannounced);
    peer.setHugeBytes(size);
    QVERIFY(peer.listen());
    // The fields are method, address, headers, no body, and the byte cap that the exception must
    // report as its limit.
    HttpRequest request{"GET", QUrl(peer.baseUrl() + QStringLiteral("/blob")), {}, std::nullopt, 100000};
    // The request is taken by value so that the coroutine keeps its own copy while suspended. The
    // send ends with the head, and readAll then waits for the body, where a cap can still refuse
    // it.
    auto read = [](HttpRequest r) -> QCoro::Task<QByteArray> {
        auto reply = co_await sharedHttpClient()->send(r);
        co_return co_await reply->readAll();
    };
    const auto out = runToEnd(read(request), *m_vclock);
    QVERIFY(out.done);
    if (refusal.isEmpty()) {
        QCOMPARE(valueOf(out).size(), size);
        return;
    }
    try {
        // Rethrows what the coroutine threw, so the line after it is reached only if the body was
        // accepted.
        valueOf(out);
        QFAIL("the body was taken");
    } catch (const BodyTooLargeError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(refusal), e.what());
        QCOMPARE(e.limit(), qint64(100000));
    }
}

void TstSharedHttpClient::valueCountRefusesAFloodAsItArrives_data()
{
    QTest::addColumn<qint64>("objects"); // in the envelope's "data"
    QTest::addColumn<bool>("counted");
    QTest::addColumn<bool>("refused");
    // The envelope has one comma more than its objects: the count is at least objects + 2.
    const auto cap = qint64(json::kMaxValues);
    // With a cap of 1,000,000 this row sends 999,998 objects, counted as exactly 1,000,000. The
    // next row sends 999,999, counted as 1,000,001 and refused.
    QTest::newRow("count at the cap") << cap - 2 << true << false;
    QTest::newRow("count one over") << cap - 1 << true << true;
    QTest::newRow("ten million, counted") << qint64(10'000'000) << true << true;
    // The same body as in the row one over, now with counting off: it must pass, which shows that
    // the refusal comes from the count alone.
    QTest::newRow("over, not counted") << cap - 1 << false << false;
}

void TstSharedHttpClient::valueCountRefusesAFloodAsItArrives()
{
    QFETCH(qint64, objects);
    QFETCH(bool, counted);
    QFETCH(bool, refused);
    HostileService peer(HostileService::Mode::valueFlood);
    peer.setFloodValues(objects);
    QVERIFY(peer.listen());
    // A byte cap the whole flood fits under: only the count refuses it.
    HttpRequest request{"GET", QUrl(peer.baseUrl() + QStringLiteral("/member")), {}, std::nullopt,
                        peer.floodBytes() + 1, counted};
    auto read = [](HttpRequest r) -> QCoro::Task<QByteArray> {
        auto reply = co_await sharedHttpClient()->send(r);
        co_return co_await reply->readAll();
    };
    const auto out = runToEnd(read(request), *m_vclock);
    QVERIFY(out.done);
    if (!refused) {
        QCOMPARE(valueOf(out).size(), peer.floodBytes());
        return;
    }
    try {
        valueOf(out);
        QFAIL("the body was taken");
    } catch (const BodyTooLargeError &e) {
        QVERIFY2(QByteArray(e.what()).startsWith("Response body of more than 1000000 JSON values refused"), e.what());
        // Refused within a read of the millionth comma (three bytes an object), not at
        // the end of a body ten times that.
        QVERIFY2(e.bytes() < 3 * qint64(json::kMaxValues) + 1024 * 1024, e.what());
    }
}

QTEST_GUILESS_MAIN(TstSharedHttpClient)
void TstSharedHttpClient::sendOnceIsNeverResent_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body"); // empty: none
    QTest::addColumn<bool>("once");
    QTest::addColumn<int>("arrivals");
    // The toolkit writes the request again on a fresh connection when the first closed
    // before any answer; the second time it finds the route's answer.
    QTest::newRow("resend allowed") << QByteArray("POST") << QByteArray(R"({"id":"o-1"})") << false << 2;
    QTest::newRow("sent once") << QByteArray("POST") << QByteArray(R"({"id":"o-1"})") << true << 1;
    // A confirmation carries no body, and the toolkit resends one without any upload.
    QTest::newRow("bodiless, resend allowed") << QByteArray("PUT") << QByteArray() << false << 2;
    QTest::newRow("bodiless, sent once") << QByteArray("PUT") << QByteArray() << true << 1;
}

// A connection that closes once the request is in: a request sent once fails (it may
// have been taken) instead of reaching the service a second time.
void TstSharedHttpClient::sendOnceIsNeverResent()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(bool, once);
    QFETCH(int, arrivals);
    // The replies are used in order: the first arrival meets a closed connection and only a second
    // arrival can get the answer, so the text "second" proves a resend.
    m_service->script(method, "/payment", ScriptedReply::reset());
    m_service->script(method, "/payment", ScriptedReply::envelope(0, "second"));
    // An empty column becomes no body at all, not a body of zero bytes, because the two may be
    // treated differently when a request is sent again.
    HttpRequest request{method, QUrl(m_service->baseUrl() + QStringLiteral("/payment")), {},
                        body.isEmpty() ? std::nullopt : std::optional<QByteArray>(body)};
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.sendOnce = once;
    auto send = [](HttpRequest r) -> QCoro::Task<QByteArray> {
        auto reply = co_await sharedHttpClient()->send(r);
        co_return co_await reply->readAll();
    };
    const auto out = runToEnd(send(request), *m_vclock);
    QVERIFY(out.done);
    QCOMPARE(m_service->requests().size(), arrivals);
    QCOMPARE(m_service->requests().first().body, body);
    if (once) {
        QVERIFY(out.error);
        try {
            // Rethrown to check its type as well as its code. An exception of another type is not
            // caught here and fails the test.
            std::rethrow_exception(out.error);
        } catch (const HttpClientError &e) {
            QCOMPARE(e.code(), QNetworkReply::ContentReSendError);
        }
    } else {
        QVERIFY(!out.error);
        QVERIFY(out.value->contains("second"));
    }
}

// A bodiless request sent once is never reported as written: its answer, however late
// within the attempt, is still taken rather than cut off by the connect limit.
void TstSharedHttpClient::bodilessSentOnceOutlivesTheConnectLimit()
{
    ScriptedReply late = ScriptedReply::envelope(0, "late");
    // The reply is kept back until releaseHeld(), so the test alone decides when the answer comes.
    late.held = true;
    m_service->script("PUT", "/confirm/order/o-1", late);
    HttpRequest request{"PUT", QUrl(m_service->baseUrl() + QStringLiteral("/confirm/order/o-1")), {}, std::nullopt};
    request.sendOnce = true;
    auto send = [](HttpRequest r) -> QCoro::Task<QByteArray> {
        auto reply = co_await sharedHttpClient()->send(r);
        co_return co_await reply->readAll();
    };
    // The task is kept and not awaited yet, so that the clock can be moved while the request is
    // under way.
    auto sending = send(request);
    QVERIFY(waitFor([this] { return m_service->heldCount() == 1; }));
    QTest::qWait(50);
    // Virtual time jumps past the connect limit while the service already holds the request. The
    // real waits on either side let the event loop settle the sending and then run timers that
    // have come due.
    m_vclock->advance(15s);
    QTest::qWait(50);
    QCOMPARE(m_service->releaseHeld(), 1);
    const auto out = runToEnd(std::move(sending), *m_vclock);
    QVERIFY(out.done);
    QVERIFY(!out.error);
    QVERIFY(out.value->contains("late"));
    // One arrival shows that the late answer belongs to the first sending and that no second one
    // was made.
    QCOMPARE(m_service->requests().size(), 1);
}

#include "tst_sharedhttpclient.moc"
