// The request pipeline against the local service: headers, envelope decoding, the
// failure mapping, time-outs, retries and the quick retry, all on virtual time.

#include "apiclient.h"
#include "netstack.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

// Each test scripts a reply at a local service, sends one request through the client, and checks
// both the response and what the service logged. NetStack builds the service, clock, network
// manager and client afresh in init and drops them in cleanup, so nothing scripted or recorded
// carries over between data rows. Arrival times are read off the virtual clock, which lets waits
// of minutes be compared exactly. A reply has to be scripted before its request goes out.
// ScriptedReply is registered as a metatype because one data table carries whole replies in a
// column.
Q_DECLARE_METATYPE(ScriptedReply)

class TstApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row as well as each plain test, so every row
    // starts with empty arrivals and a newly opened stack.
    void init();
    void cleanup();

    // Qt Test calls the slot with the _data suffix first to fill the table, then the slot of the
    // same name once per row. Renaming one of the pair without the other leaves QFETCH with no
    // data.
    void headersInOrder_data();
    void headersInOrder();
    void envelopeAndFailureMapping_data();
    void envelopeAndFailureMapping();
    void charsetDecoding_data();
    void charsetDecoding();
    void valueCap_data();
    void valueCap();
    void capByRoute_data();
    void capByRoute();
    void missingBaseUrlRaisesStateError();
    void signInGateSendsNothing_data();
    void signInGateSendsNothing();
    void unauthenticatedRuleOnlyForConfigurationFetch_data();
    void unauthenticatedRuleOnlyForConfigurationFetch();
    void everyAttemptTimesOut();
    void fastOnlyForBootstrapRoutes_data();
    void fastOnlyForBootstrapRoutes();
    void resetOnFirstAttemptResendsAtOnceOnNewClient();
    void secondResetFollowsNormalRetries();
    void connectTimeoutNeverQuickRetries();
    void retryOffSendsOnce();
    void bodyKeepsKeyOrderAndDeleteCarriesBody();
    void unsupportedMethod();
    void listReaderShapes_data();
    void listReaderShapes();
    void clientGoneBeforeItsAnswer();
    void unsentOnlyWhenNoConnectionStood_data();
    void unsentOnlyWhenNoConnectionStood();

private:
    // Starts a GET without waiting for it. The task has to be handed to runToEnd or collect to
    // yield a response.
    QCoro::Task<ApiResponse<Json>> get(const QString &path, RequestOptions options = {})
    {
        return m_client->request(path, QStringLiteral("GET"), std::move(options));
    }
    // Virtual milliseconds at which each request reached the service.
    QList<qint64> m_arrivals;
    // Declared ahead of the references below because members are initialised in declaration order
    // and those bind to fields inside it.
    NetStack m_stack;
    // These are references to the stack's pointers, not copies of them. When the stack is opened
    // again or a part is taken down, the names here follow without being reassigned.
    VirtualClock *&m_vclock = m_stack.clock;
    LocalService *&m_service = m_stack.api;
    NetworkManager *&m_network = m_stack.network;
    ApiClient *&m_client = m_stack.client;
};

void TstApiClient::init()
{
    // Opening comes first, since the service pointer used by the connect below is only valid once
    // the stack is up.
    QVERIFY(m_stack.open());
    m_arrivals.clear();
    // The time is taken when the service reports the request, not when the client starts it, so
    // resends made inside Qt's HTTP layer are recorded too.
    connect(m_service, &LocalService::requestReceived, this, [this]() { m_arrivals.append(m_vclock->monotonicMillis()); });
}

void TstApiClient::cleanup()
{
    m_stack.end();
}

// The two rows differ in all four inputs, and the expected lists give the exact order, spelling
// and values of the headers.
void TstApiClient::headersInOrder_data()
{
    QTest::addColumn<bool>("requiresAuth");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<bool>("global");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("authenticated") << true << "tok-1" << "cm9vbS1pZC1mb3ItdGVzdHMtb25seS0wMDAwMDAwMDA=" << true
                                   << QStringList{"Content-Type: application/json", "Accept: application/json",
                                                  "Authorization: Bearer tok-1",
                                                  "X-Room-Id: cm9vbS1pZC1mb3ItdGVzdHMtb25seS0wMDAwMDAwMDA=",
                                                  "X-Platform: windows", "X-Route-Mode: global"};
    // A held token is not sent on a public route; no room id means no header at all.
    QTest::newRow("anonymous") << false << "tok-1" << QString() << false
                               << QStringList{"Content-Type: application/json", "Accept: application/json",
                                              "X-Platform: windows", "X-Route-Mode: smart"};
}

void TstApiClient::headersInOrder()
{
    QFETCH(bool, requiresAuth);
    QFETCH(QString, token);
    QFETCH(QString, roomId);
    QFETCH(bool, global);
    QFETCH(QStringList, expected);

    // The room id reaches the client through the environment. It is read by applyRoomId and the
    // variable is removed straight after, so a later row or test can't pick it up, while the
    // client goes on using the value it read.
    qputenv("VANTOREL_ROOM_ID", roomId.toUtf8());
    m_client->applyRoomId();
    qunsetenv("VANTOREL_ROOM_ID");
    m_client->setAuthToken(token);
    m_client->setRouteModeGlobal(global);

    RequestOptions o;
    o.requiresAuth = requiresAuth;
    // The route follows the auth flag, so the anonymous row also shows that a token held by the
    // client stays off a request that doesn't require it.
    const QString path = requiresAuth ? QStringLiteral("/member") : QStringLiteral("/public/server");
    const auto response = valueOf(runToEnd(get(path, o), *m_vclock));
    QCOMPARE(response.code, 0);

    QCOMPARE(m_service->requests().size(), 1);
    // Qt adds headers of its own to a request, so the log is filtered down to the names the client
    // is responsible for. The lower-case form is for matching only.
    static const QList<QByteArray> ours = {"content-type", "accept", "authorization", "x-room-id", "x-platform",
                                           "x-route-mode"};
    QStringList sent;
    // The log is walked in the order received and the name is kept as it was sent, so the
    // comparison below fails on a changed order or a changed letter case as well as on a missing
    // or extra header.
    for (const auto &[name, value] : m_service->requests().first().headers)
        if (ours.contains(name.toLower()))
            sent << QString::fromLatin1(name + ": " + value);
    QCOMPARE(sent, expected);
}

// The rows separate three outcomes: an envelope whose own code is passed on, a body that can't be
// read as an envelope, and valid JSON of the wrong shape, which gets a message of its own.
void TstApiClient::envelopeAndFailureMapping_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("success") << ScriptedReply::envelope(0, "ok", R"({"a":1})") << qint64(0) << "ok";
    // A missing code counts as 0, so an answer that carries only data is a success.
    QTest::newRow("no code, no message") << ScriptedReply::json(200, R"({"data":{"a":1}})") << qint64(0) << "";
    // The envelope's code wins over the HTTP status: the reply has status 500 and code 4031, and
    // the caller sees 4031.
    QTest::newRow("HTTP 500 with envelope") << ScriptedReply::envelope(4031, "Quota exhausted", "null", 500)
                                            << qint64(4031) << "Quota exhausted";
    QTest::newRow("429 passes through") << ScriptedReply::envelope(429, "Too many requests", "null", 429)
                                        << qint64(429) << "Too many requests";
    QTest::newRow("HTML error page")
        << ScriptedReply::raw(502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html") << qint64(500)
        << "Invalid response format from server";
    // An array parses without error, so it fails one step later than the HTML page does. Both end
    // as 500, but with different messages.
    QTest::newRow("JSON array") << ScriptedReply::json(200, "[1,2,3]") << qint64(500)
                                << "Unexpected error: Response is not a JSON object";
    // A code given as the text "0" is not converted to the number 0. The whole envelope is
    // refused.
    QTest::newRow("code not an integer") << ScriptedReply::json(200, R"({"code":"0"})") << qint64(500)
                                         << "Invalid response format from server";
    // The Location header names a route the service could answer, so a client that followed it
    // would log a second request and break the count of one.
    ScriptedReply redirect = ScriptedReply::raw(302, "", "text/plain");
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("/v1/public/server")));
    // Redirects are not followed: the empty body is no envelope.
    QTest::newRow("redirect not followed") << redirect << qint64(500) << "Invalid response format from server";
}

void TstApiClient::envelopeAndFailureMapping()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);

    m_service->script("GET", "/member", reply);
    const auto response = valueOf(runToEnd(get(QStringLiteral("/member")), *m_vclock));
    QCOMPARE(response.code, code);
    QCOMPARE(response.message, message);
    // Bad answers are not retried.
    QCOMPARE(m_service->requests().size(), 1);
    // Data is present in a successful response exactly when the body had a data key. Failed rows
    // skip this check.
    if (code == 0)
        QCOMPARE(response.data.has_value(), reply.body.contains("\"data\""));
    // The text form is pinned for one row only, since its wording depends on that row's code,
    // message and data.
    if (QByteArray(QTest::currentDataTag()) == "success")
        QCOMPARE(response.toText(), QStringLiteral("ApiResponse(code: 0, message: ok, data: {\"a\":1})"));
}

// The expected text is written in UTF-8 and the reply as raw bytes of the named charset.
// Shift_JIS, for example, turns the six bytes 83 65 83 58 83 67 into three characters, so decoding
// them as UTF-8 could not give the expected message.
void TstApiClient::charsetDecoding_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("encodedText");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("utf-8 default") << QByteArray("application/json") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac")
                                   << qint64(0) << QString::fromUtf8("日本");
    QTest::newRow("Shift_JIS") << QByteArray("application/json; charset=Shift_JIS")
                               << QByteArray("\x83\x65\x83\x58\x83\x67") << qint64(0) << QString::fromUtf8("テスト");
    // The quotes around the charset name are part of the header value and must be stripped before
    // the codec is looked up.
    QTest::newRow("windows-1251 quoted") << QByteArray("application/json; charset=\"windows-1251\"")
                                         << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2") << qint64(0)
                                         << QString::fromUtf8("Привет");
    // There is no space after the semicolon here, unlike the other rows, so the parameter has to
    // be found with or without one. The single byte e9 becomes é.
    QTest::newRow("latin1") << QByteArray("application/json;charset=ISO-8859-1") << QByteArray("caf\xe9") << qint64(0)
                            << QString::fromUtf8("café");
    // The body is plain ASCII and would read correctly under a fallback. The failure shows that an
    // unknown charset is refused and not guessed at.
    QTest::newRow("unknown charset") << QByteArray("application/json; charset=x-no-such-charset")
                                     << QByteArray("abc") << qint64(500) << "Invalid response format from server";
}

void TstApiClient::charsetDecoding()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, encodedText);
    QFETCH(qint64, code);
    QFETCH(QString, message);

    // The encoded bytes are spliced into the body untouched. The JSON around them is ASCII, which
    // has the same bytes in each of the charsets used, so only the message depends on the
    // decoding.
    m_service->script("GET", "/member",
                      ScriptedReply::raw(200, "{\"code\":0,\"message\":\"" + encodedText + "\"}", contentType));
    const auto response = valueOf(runToEnd(get(QStringLiteral("/member")), *m_vclock));
    QCOMPARE(response.code, code);
    QCOMPARE(response.message, message);
}

// Two routes, flat or nested data, and at or over the cap make eight rows. Testing both sides of
// the limit catches an off-by-one in either direction.
void TstApiClient::valueCap_data()
{
    QTest::addColumn<QString>("path"); // POSTed
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<bool>("over");
    // The caps come from the constants the client itself uses, so changing one of them moves the
    // rows along with it.
    const struct
    {
        const char *route;
        const char *path;
        qint64 cap;
    } routes[] = {{"bootstrap", "/bootstrap", qint64(json::kMaxValues)},
                  {"service configuration", "/member", qint64(ApiClient::kConfigEnvelopeValues)}};
    for (const auto &r : routes)
        for (const bool nested : {false, true}) {
            // The path is a plain C string here, which Qt Test stores as a QString. That is why
            // the column is declared with that type and fetched as such.
            QTest::addRow("%s, %s, at the cap", r.route, nested ? "nested" : "flat") << r.path << r.cap << nested << false;
            QTest::addRow("%s, %s, one value over", r.route, nested ? "nested" : "flat") << r.path << r.cap << nested << true;
        }
}

void TstApiClient::valueCap()
{
    QFETCH(QString, path);
    QFETCH(qint64, cap);
    QFETCH(bool, nested);
    QFETCH(bool, over);
    // Checks that the route is given the cap this row assumes. Without it, a route mapped to
    // another limit would show up below as a puzzling failure of the body itself.
    QCOMPARE(qint64(ApiClient::envelopeValueLimit(QStringLiteral("POST"), path)), cap);
    // The envelope itself, its code and its message are three values.
    const std::size_t data = std::size_t(cap) - 3 + (over ? 1 : 0);
    // With a cap of 100, the data would be asked for with 97 values at the cap and 98 one over,
    // the envelope's three making the totals 100 and 101.
    m_service->script("POST", path.toUtf8(), ScriptedReply::envelope(0, "ok", QByteArray::fromStdString(jsonOfValues(data, nested))));
    // Retries are left on, so the single logged request proves that an oversized answer is final
    // and not treated as a passing network fault.
    const auto response = valueOf(runToEnd(m_client->request(path, QStringLiteral("POST")), *m_vclock));
    QCOMPARE(m_service->requests().size(), 1);
    if (over) {
        // The same failure as a body over its byte cap, and not asked again.
        QCOMPARE(response.code, 500);
        QCOMPARE(response.message, ApiTexts::invalidFormat);
        QVERIFY(!response.data);
        return;
    }
    QCOMPARE(response.code, 0);
    QVERIFY(response.data && response.data->is_array());
}

// The cap depends on method and path together. The wallet path shows it: GET has the plain limit,
// while PUT and POST have the money limit, and of those two only PUT is sent once.
void TstApiClient::capByRoute_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("cap");
    // This flag only decides how the test sends the request and which failure it expects. The
    // client is told through the retry option and doesn't derive it from the route.
    QTest::addColumn<bool>("once"); // sent once, as the routes that move money are

    const qint64 config = ApiClient::kConfigEnvelopeLimit;
    const qint64 money = ApiClient::kMoneyEnvelopeLimit;
    const qint64 plain = ApiClient::kEnvelopeLimit;
    QTest::newRow("service configuration") << "POST" << "/member" << config << false;
    QTest::newRow("membership") << "GET" << "/member" << plain << false;
    QTest::newRow("user") << "POST" << "/user" << plain << false;
    QTest::newRow("bootstrap") << "POST" << "/bootstrap" << ApiClient::kBootstrapEnvelopeLimit << false;
    QTest::newRow("payment") << "POST" << "/payment" << money << true;
    QTest::newRow("payment status") << "GET" << "/subscribe/status/7" << money << false;
    QTest::newRow("order confirmation") << "PUT" << "/confirm/order/7" << money << true;
    QTest::newRow("withdrawal") << "PUT" << "/wallet" << money << true;
    QTest::newRow("wallet") << "GET" << "/wallet" << plain << false;
    QTest::newRow("wallet transactions") << "POST" << "/wallet" << money << false;
    // The path starts with the same letters as the order routes, so a bare prefix match would give
    // it a money limit by mistake.
    QTest::newRow("orders, a path that only begins alike") << "GET" << "/orders" << plain << false;
}

void TstApiClient::capByRoute()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(qint64, cap);
    QFETCH(bool, once);
    QCOMPARE(ApiClient::envelopeLimit(method, path), cap);

    // One text in the data, at the cap and one byte over.
    for (const bool over : {false, true}) {
        // Both passes share one stack because init doesn't run between them. Without clearing the
        // log, the second pass would count two requests.
        m_service->clearLog();
        const QByteArray head = R"({"code":0,"message":"ok","data":")";
        // The two bytes taken off are the closing quote and brace. The head is 33 bytes long, so a
        // cap of 1000 would leave 965 letters, and 33 + 965 + 2 is 1000 again. The over case adds
        // one letter.
        const QByteArray body = head + QByteArray(cap - head.size() - 2 + (over ? 1 : 0), 'a') + "\"}";
        // Guards the arithmetic above, so that a changed head can't quietly move the body away
        // from the boundary.
        QCOMPARE(qint64(body.size()), cap + (over ? 1 : 0));
        m_service->script(method.toUtf8(), path.toUtf8(), ScriptedReply::json(200, body));
        RequestOptions o;
        // With retry off, an unreadable answer is reported as a network error, because the request
        // may have taken effect. With it on, the same body gives the ordinary invalid format
        // failure.
        o.retry = !once;
        const auto response = valueOf(runToEnd(m_client->request(path, method, o), *m_vclock, true));
        QCOMPARE(m_service->requests().size(), 1);
        if (!over) {
            QCOMPARE(response.code, 0);
            // The length shows that the text came through whole, not cut at the limit.
            QCOMPARE(qint64(response.data->get_ref<const std::string &>().size()), cap - head.size() - 2);
        } else if (once) {
            // It went: whatever it did is not known, so never a refusal, and never unsent.
            QCOMPARE(response.code, -1);
            QVERIFY(response.message.startsWith(ApiTexts::networkErrorPrefix));
            QVERIFY(!response.unsent);
        } else {
            QCOMPARE(response.code, 500);
            QCOMPARE(response.message, ApiTexts::invalidFormat);
        }
    }
}

// A client without a base URL is a misuse by the caller, so it surfaces as an exception and not as
// a response with a failure code.
void TstApiClient::missingBaseUrlRaisesStateError()
{
    m_network->setBaseUrl(std::nullopt);
    const auto out = runToEnd(get(QStringLiteral("/member")), *m_vclock);
    // This has to hold before the rethrow, since rethrowing a null exception pointer is undefined
    // behaviour.
    QVERIFY(out.error);
    try {
        // Only the expected type is caught. Any other exception leaves the test function and fails
        // the run, so the type is checked along with the text.
        std::rethrow_exception(out.error);
    } catch (const ClientStateError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Vantorel client not initialized. Call initialize() first "
                                                             "and ensure it completes successfully."));
    }
    QVERIFY(m_service->requests().isEmpty());
}

// Both rows get the same 401. They differ only in whether the unauthenticated callback is told,
// which a bootstrap step suppresses.
void TstApiClient::signInGateSendsNothing_data()
{
    QTest::addColumn<bool>("fromBootstrap");
    QTest::addColumn<int>("callbacks");
    QTest::newRow("feature request") << false << 1;
    QTest::newRow("bootstrap step") << true << 0;
}

void TstApiClient::signInGateSendsNothing()
{
    QFETCH(bool, fromBootstrap);
    QFETCH(int, callbacks);
    int called = 0;
    m_client->setOnUnauthenticated([&called]() { ++called; });
    RequestOptions o;
    o.requiresAuth = true;
    o.fromBootstrap = fromBootstrap;
    // No token has been set, so the request is refused inside the client. The empty log at the end
    // shows that this 401 was never the service's.
    const auto response = valueOf(runToEnd(get(QStringLiteral("/member"), o), *m_vclock));
    QCOMPARE(response.code, 401);
    QCOMPARE(response.message, QStringLiteral("Authentication required"));
    QCOMPARE(called, callbacks);
    QVERIFY(m_service->requests().isEmpty());
}

// The callback needs POST, /member and 401 together. The second row changes only the method and
// the third only the code, and each is enough to keep it silent.
void TstApiClient::unauthenticatedRuleOnlyForConfigurationFetch_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<int>("callbacks");
    QTest::newRow("POST /member 401") << "POST" << qint64(401) << 1;
    QTest::newRow("GET /member 401") << "GET" << qint64(401) << 0;
    QTest::newRow("POST /member 403") << "POST" << qint64(403) << 0;
}

void TstApiClient::unauthenticatedRuleOnlyForConfigurationFetch()
{
    QFETCH(QString, method);
    QFETCH(qint64, code);
    QFETCH(int, callbacks);
    int called = 0;
    m_client->setOnUnauthenticated([&called]() { ++called; });
    // A token must be present here, or the local gate would answer 401 itself and the scripted
    // reply would never be asked for.
    m_client->setAuthToken(QStringLiteral("expired"));
    // The code is used both in the envelope and as the HTTP status, so the outcome doesn't hinge
    // on which of the two is read.
    m_service->script(method.toLatin1(), "/member", ScriptedReply::envelope(code, "Session expired", "null", int(code)));
    RequestOptions o;
    o.requiresAuth = true;
    const auto response = valueOf(runToEnd(m_client->request(QStringLiteral("/member"), method, o), *m_vclock));
    QCOMPARE(response.code, code);
    QCOMPARE(called, callbacks);
}

void TstApiClient::everyAttemptTimesOut()
{
    // The count of -1 keeps the hang in place for all attempts. A single hang would let the second
    // attempt succeed.
    m_service->script("GET", "/member", ScriptedReply::hang(), -1);
    const auto response = valueOf(runToEnd(get(QStringLiteral("/member")), *m_vclock, true));
    QCOMPARE(response.code, 408);
    QCOMPARE(response.message, QStringLiteral("Request timeout"));
    // Four attempts of 30 s each, 2, 4 and 6 s apart.
    QCOMPARE(m_arrivals, (QList<qint64>{0, 32000, 66000, 102000}));
    // The last attempt starts at 102 s and runs its full 30 s. No wait follows it, so the request
    // ends at 132 s.
    QCOMPARE(m_vclock->monotonicMillis(), 132000);
    // Besides the response, the network manager keeps a record of the failure that names the
    // number of attempts made.
    const auto failure = m_network->lastFailure();
    QVERIFY(failure);
    QCOMPARE(failure->reason, DiscoveryFailureReason::serverUnreachable);
    QCOMPARE(failure->detail, QStringLiteral("Request timeout after 4 attempts"));
}

// Both rows ask for the fast mode, and the route decides whether it is granted. The fast row
// starts at 0, gives up at 8 s, waits 2 s, and tries once more from 10 s to 18 s.
void TstApiClient::fastOnlyForBootstrapRoutes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<qint64>>("arrivals");
    QTest::addColumn<qint64>("end");
    // 8 s per attempt and one retry for a start-up route; the normal limits elsewhere.
    QTest::newRow("bootstrap route") << "/member" << QList<qint64>{0, 10000} << qint64(18000);
    QTest::newRow("other route") << "/public/rule" << QList<qint64>{0, 32000, 66000, 102000} << qint64(132000);
}

void TstApiClient::fastOnlyForBootstrapRoutes()
{
    QFETCH(QString, path);
    QFETCH(QList<qint64>, arrivals);
    QFETCH(qint64, end);
    m_service->script("GET", path.toLatin1(), ScriptedReply::hang(), -1);
    RequestOptions o;
    o.fast = true;
    const auto response = valueOf(runToEnd(get(path, o), *m_vclock, true));
    QCOMPARE(response.code, 408);
    QCOMPARE(m_arrivals, arrivals);
    // The end is the last arrival plus one attempt's limit: 10000 + 8000 or 102000 + 30000.
    QCOMPARE(m_vclock->monotonicMillis(), end);
}

// A reset on the first attempt is resent without any wait, on a replacement for the shared HTTP
// client. Two connections are used up by the resets and the third gets the answer, all at virtual
// time 0.
void TstApiClient::resetOnFirstAttemptResendsAtOnceOnNewClient()
{
    // Qt's HTTP layer reconnects once by itself when a fresh connection is closed before
    // any answer, so it takes two resets for the failure to reach the pipeline.
    m_service->script("GET", "/public/server", ScriptedReply::reset(), 2);
    // Taken before the request, since the resend swaps the shared client and the old one could not
    // be compared afterwards.
    const auto first = sharedHttpClient();
    const auto response = valueOf(runToEnd(get(QStringLiteral("/public/server")), *m_vclock));
    QCOMPARE(response.code, 0);
    QCOMPARE(m_arrivals, (QList<qint64>{0, 0, 0}));
    QCOMPARE(m_service->connectionsAccepted(), 3);
    QVERIFY(first->isRetired());
    QVERIFY(sharedHttpClient() != first);
    // The quick retry succeeded, so the earlier resets must leave no failure on record.
    QVERIFY(!m_network->lastFailure());
}

// The quick retry is granted once per request. Four resets use up the first attempt and the quick
// one, so the fifth send falls back to the usual 2 s wait.
void TstApiClient::secondResetFollowsNormalRetries()
{
    m_service->script("GET", "/public/server", ScriptedReply::reset(), 4);
    // Starting at 1000 shows that arrivals are clock readings and not offsets from the request.
    // The wait is the difference, 3000 - 1000.
    m_vclock->advance(1s);
    const auto response = valueOf(runToEnd(get(QStringLiteral("/public/server")), *m_vclock, true));
    QCOMPARE(response.code, 0);
    // First attempt and its quick retry (each with Qt's own reconnect), then the
    // normal retry 2 s later.
    QCOMPARE(m_arrivals, (QList<qint64>{1000, 1000, 1000, 1000, 3000}));
}

// A connection that is never established ends differently for the caller than an unanswered
// request: code -1 with a network error, not 408. The failure record still uses the timeout
// wording for both.
void TstApiClient::connectTimeoutNeverQuickRetries()
{
    // A second service local to this test, so that the base URL can point away from the one in the
    // stack. It must live until the request has ended.
    LocalService silent;
    QVERIFY(silent.listenSilent());
    m_network->setBaseUrl(silent.baseUrl());
    const auto response = valueOf(runToEnd(get(QStringLiteral("/member")), *m_vclock, true));
    QCOMPARE(response.code, -1);
    QVERIFY2(response.message.startsWith(QStringLiteral("Network error: ")), qPrintable(response.message));
    QVERIFY(response.message.contains(QStringLiteral("HTTP connection timed out")));
    // Four connects of 10 s with the normal 2, 4, 6 s waits and no quick retry.
    QCOMPARE(m_vclock->monotonicMillis(), 4 * 10000 + 2000 + 4000 + 6000);
    const auto failure = m_network->lastFailure();
    QVERIFY(failure);
    QCOMPARE(failure->reason, DiscoveryFailureReason::serverUnreachable);
    QCOMPARE(failure->detail, QStringLiteral("Request timeout after 4 attempts"));
}

void TstApiClient::retryOffSendsOnce()
{
    // The hang would meet every further attempt as well, so a count of one comes from the retry
    // option and not from an answer that ended the loop.
    m_service->script("POST", "/order", ScriptedReply::hang(), -1);
    RequestOptions o;
    o.retry = false;
    o.body = Json{{"product_id", "p-month"}, {"amount", 1}};
    const auto response = valueOf(runToEnd(m_client->request(QStringLiteral("/order"), QStringLiteral("POST"), o), *m_vclock, true));
    QCOMPARE(response.code, 408);
    QCOMPARE(m_service->count("POST", "/order"), 1);
    // The request ends with its only attempt at 30 s. A clock past that would mean a retry wait
    // had been added.
    QCOMPARE(m_vclock->monotonicMillis(), 30000);
    // The record names the one attempt that ran.
    const auto failure = m_network->lastFailure();
    QVERIFY(failure);
    QCOMPARE(failure->detail, QStringLiteral("Request timeout after 1 attempts"));
}

// The body is compared byte for byte, so key order, the explicit null and the absence of spaces
// are all fixed. The DELETE method covers the case of a body on a request that often has none.
void TstApiClient::bodyKeepsKeyOrderAndDeleteCarriesBody()
{
    RequestOptions o;
    // The keys are deliberately out of alphabetical order. A JSON type that sorts its keys would
    // send alpha, mid, zeta and fail.
    o.body = Json{{"zeta", 1}, {"alpha", "two"}, {"mid", nullptr}};
    m_service->script("DELETE", "/device/d-1", ScriptedReply::envelope(0, "ok"));
    const auto response =
        valueOf(runToEnd(m_client->request(QStringLiteral("/device/d-1"), QStringLiteral("DELETE"), o), *m_vclock));
    QCOMPARE(response.code, 0);
    const auto sent = m_service->requests().first();
    QCOMPARE(sent.method, QByteArray("DELETE"));
    QCOMPARE(sent.body, QByteArray(R"({"zeta":1,"alpha":"two","mid":null})"));
}

// An unknown method is refused before anything is sent, and it comes back as a response with code
// 500, not as an exception.
void TstApiClient::unsupportedMethod()
{
    const auto response = valueOf(runToEnd(m_client->request(QStringLiteral("/member"), QStringLiteral("PATCH")), *m_vclock));
    QCOMPARE(response.code, 500);
    QCOMPARE(response.message, QStringLiteral("Unexpected error: Unsupported HTTP method: PATCH"));
    QVERIFY(m_service->requests().isEmpty());
}

// The reader accepts a list either under its key or bare. An object that lacks the key gives an
// empty list and still counts as success.
void TstApiClient::listReaderShapes_data()
{
    QTest::addColumn<QString>("listKey");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<qint64>("code");

    QTest::newRow("object with key") << "servers" << QByteArray(R"({"servers":[{"id":"a"},{"id":"b"}]})")
                                     << QStringList{"a", "b"} << qint64(0);
    QTest::newRow("bare list") << "servers" << QByteArray(R"([{"id":"c"}])") << QStringList{"c"} << qint64(0);
    QTest::newRow("object without key") << "servers" << QByteArray(R"({"other":[{"id":"x"}]})") << QStringList{}
                                        << qint64(0);
    QTest::newRow("empty key, object") << "" << QByteArray(R"({"":[{"id":"x"}]})") << QStringList{} << qint64(0);
    // One bad item fails the whole list. The valid first item is not handed over as a partial
    // result.
    QTest::newRow("item not an object") << "servers" << QByteArray(R"([{"id":"a"},7])") << QStringList{} << qint64(500);
}

void TstApiClient::listReaderShapes()
{
    QFETCH(QString, listKey);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, ids);
    QFETCH(qint64, code);

    m_service->script("GET", "/public/server", ScriptedReply::envelope(0, "ok", data));
    // The item converter pulls out the id alone, and the reader lifts it over the list. The result
    // type of the request is therefore a vector of QString.
    const auto reader = ApiClient::listReader<QString>([](const Json &item) { return json::textFormOr(item, "id"); }, listKey);
    const auto response =
        valueOf(runToEnd(m_client->request<std::vector<QString>>(QStringLiteral("/public/server"), reader), *m_vclock));
    QCOMPARE(response.code, code);
    // Ids are only compared on success, because the data is dereferenced here and a failed
    // response need not hold any.
    if (code == 0)
        QCOMPARE(QStringList(response.data->begin(), response.data->end()), ids);
}

// Runs the class under a QCoreApplication, which is enough for sockets and timers and needs no
// display.
QTEST_GUILESS_MAIN(TstApiClient)
// A client torn down with a request out (a test's teardown, the root rebuilt): the
// answer that comes after touches nothing of it, and the caller still hears an end.
void TstApiClient::clientGoneBeforeItsAnswer()
{
    auto reply = ScriptedReply::envelope(0, QStringLiteral("ok"), R"({"a":1})");
    // The service receives the request but keeps the answer back until releaseHeld, which fixes
    // the moment the client goes away between the two.
    reply.held = true;
    m_service->script("GET", "/member", reply, -1);
    int intercepted = 0;
    // Counts the answers that pass through the client's pipeline. It must stay at zero, since the
    // answer only arrives when the client is gone.
    m_client->addResponseInterceptor([&intercepted](ApiResponse<Json> r) {
        ++intercepted;
        return r;
    });
    // The outcome is shared because the task keeps running while this function goes on. Running
    // the request to its end here would leave no moment to remove the client.
    auto shared = std::make_shared<Outcome<ApiResponse<Json>>>();
    collect(get(QStringLiteral("/member")), shared);
    // Waits until the request has really reached the service. Taking the client down sooner would
    // test a request that was never out.
    QTRY_COMPARE(m_service->heldCount(), 1);
    m_stack.takeDown(m_client);
    // The return value confirms that one answer was still being held and is let go only now.
    QCOMPARE(m_service->releaseHeld(), 1);
    QTRY_VERIFY(shared->done);
    const auto response = valueOf(*shared);
    QCOMPARE(response.code, -1);
    QCOMPARE(response.message, ApiTexts::clientClosed);
    QCOMPARE(intercepted, 0);
}

// The unsent flag is separate from the code: a refused connection and a lost one both give -1, but
// only the refused one is marked unsent.
void TstApiClient::unsentOnlyWhenNoConnectionStood_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<bool>("unsent");
    QTest::newRow("nothing listens") << "refused" << qint64(-1) << true;
    QTest::newRow("connection lost after the request") << "reset" << qint64(-1) << false;
    QTest::newRow("no answer in time") << "hang" << qint64(408) << false;
    QTest::newRow("answered") << "answer" << qint64(7) << false;
}

// What a caller that must not send twice (a payment) reads: only a request that never
// had a connection surely did not reach the service.
void TstApiClient::unsentOnlyWhenNoConnectionStood()
{
    QFETCH(QString, how);
    QFETCH(qint64, code);
    QFETCH(bool, unsent);
    // A payment's kind of request: a body, sent once.
    RequestOptions once;
    once.retry = false;
    once.body = Json{{"id", "o-1"}};
    if (how == QLatin1String("refused")) {
        // Listening without naming a port lets the system pick a free one. Closing the probe then
        // leaves an address where nothing answers.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // Read while the server is still open, because a closed QTcpServer reports port 0.
        const quint16 port = probe.serverPort();
        probe.close();
        m_network->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port));
    } else if (how == QLatin1String("reset")) {
        m_service->script("POST", "/member", ScriptedReply::reset());
    } else if (how == QLatin1String("hang")) {
        m_service->script("POST", "/member", ScriptedReply::hang());
    } else {
        // A code other than 0 is a refusal by the service, but the request did arrive, so unsent
        // stays false.
        m_service->script("POST", "/member", ScriptedReply::envelope(7, "No"));
    }
    const auto response =
        valueOf(runToEnd(m_client->request(QStringLiteral("/member"), QStringLiteral("POST"), once), *m_vclock, true));
    QCOMPARE(response.code, code);
    QCOMPARE(response.unsent, unsent);
    // The toolkit resends a request whose connection closed before the answer; this one
    // it did not.
    if (how != QLatin1String("refused"))
        QCOMPARE(m_service->requests().size(), 1);
}

#include "tst_apiclient.moc"
