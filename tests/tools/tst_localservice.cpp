// The local service program with its demo data, driven the way tools/run drives it: a
// free loopback port, the demo accounts, the code and the https listener announced on
// stdout, then the app's own client against it.

#include "accountbook.h"
#include "localservice.h"
#include "endpoints.h"
#include "netstack.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

// Checks the local service from the client's side, over real sockets. initTestCase starts the
// program once and reads its stdout for the base URLs, tokens, sign-in names and code that the
// cases share. Around each case or data row, init starts m_stack and points it at that program,
// and cleanup ends it; the program itself runs on, so what one case changes there is still there
// for the next. Most calls go through ApiClient, while send uses the shared HTTP client directly.
// Two hold cases use a LocalService inside the test process to read its counters, and
// holdRouteOption starts a program of its own.
class TstLocalService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void demoDataReadsIntoModels();
    void bootstrapAnswersSections();
    void cardTokenRoute_data();
    void cardTokenRoute();
    void unknownRouteIsNotFound();
    void announcesTheDemoAccountsAndTheCode();
    void httpsListenerTrustsTheTestCa_data();
    void httpsListenerTrustsTheTestCa();
    void heldAnswerWaitsForRelease();
    void routeHoldSpec_data();
    void routeHoldSpec();
    void routeHoldDelaysThatRouteOnly();
    void holdRouteOption_data();
    void holdRouteOption();

private:
    // Hands back the client's task without awaiting it, so the path and method references must
    // live until runToEnd is done. Temporaries written inside the same runToEnd call do.
    QCoro::Task<ApiResponse<Json>> raw(const QString &path, const QString &method, RequestOptions o = {})
    {
        return m_client->request(path, method, std::move(o));
    }
    // Takes the request by value so that the coroutine owns it across both awaits. An HTTP error
    // status is returned like any other, for the caller to compare.
    QCoro::Task<std::pair<int, QByteArray>> send(HttpRequest r)
    {
        auto reply = co_await sharedHttpClient()->send(std::move(r));
        const int code = reply->status();
        co_return std::make_pair(code, co_await reply->readAll());
    }
    // Declared before m_process and so destroyed after it: the directory is removed only once the
    // program using it is gone.
    QTemporaryDir m_tlsDir;
    QProcess m_process;
    QString m_baseUrl;
    QString m_tlsBaseUrl;
    QString m_caFile;
    QString m_code;
    QMap<QString, QString> m_accountTokens;
    QMap<QString, QStringList> m_accountIdentifiers; // the names tools/run lists

    // No local service of its own: the program's, started once for the whole case.
    NetStack m_stack;
    // References to the stack's own pointers, not copies, so the cases see whatever m_stack holds
    // after each start. They must stay declared below m_stack, which they bind to.
    VirtualClock *&m_vclock = m_stack.clock;
    ApiClient *&m_client = m_stack.client;
};

// A failed check here makes Qt Test skip all the cases, so none of them runs with an empty URL or
// token.
void TstLocalService::initTestCase()
{
    QVERIFY(m_tlsDir.isValid());
    // The program's path comes from the environment. If it is unset, the name is empty and
    // waitForStarted below fails.
    m_process.start(qEnvironmentVariable("VANTOREL_LOCALSERVICE"),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-dir"), m_tlsDir.path()});
    QVERIFY(m_process.waitForStarted());
    // Everything a run needs comes before the LISTENING line.
    QByteArray line;
    while (!line.startsWith("LISTENING ")) {
        // Waits only when no whole line is buffered, because waitForReadyRead waits for new data
        // and would stall on lines that have already come.
        if (!m_process.canReadLine())
            QVERIFY2(m_process.waitForReadyRead(30000), "no LISTENING line");
        // New data may end in the middle of a line, so go round again until the newline has
        // arrived.
        if (!m_process.canReadLine())
            continue;
        line = m_process.readLine().trimmed();
        // value() gives an empty array past the end, so a short or unknown line matches none of
        // the tags below and is passed over.
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "CODE")
            m_code = QString::fromLatin1(words.value(1));
        // Word 1 is the account's name, word 2 its token, and the sign-in names begin at word 4.
        // Word 3 is not read here.
        if (words.value(0) == "ACCOUNT") {
            m_accountTokens.insert(QString::fromLatin1(words.value(1)), QString::fromLatin1(words.value(2)));
            QStringList identifiers;
            for (const QByteArray &word : words.mid(4))
                identifiers << QString::fromUtf8(word);
            m_accountIdentifiers.insert(QString::fromLatin1(words.value(1)), identifiers);
        }
        // The second word is the https base URL and the third is the path of the CA file, hence
        // the local 8-bit decoding.
        if (words.value(0) == "TLS") {
            m_tlsBaseUrl = QString::fromLatin1(words.value(1));
            m_caFile = QString::fromLocal8Bit(words.value(2));
        }
    }
    QVERIFY2(line.startsWith("LISTENING http://127.0.0.1:"), line.constData());
    // "LISTENING " is ten characters long, so the rest of the line is the URL.
    m_baseUrl = QString::fromLatin1(line.mid(10));
    // The base already ends in /v1, which is why the cases append bare routes: "/tokens" becomes
    // ".../v1/tokens".
    QVERIFY(m_baseUrl.endsWith(QStringLiteral("/v1")));
}

void TstLocalService::cleanupTestCase()
{
    // The shared client is reset while the program is still up. After that the program gets five
    // seconds to end, and QProcess kills it on destruction if it has not.
    resetSharedHttpClient();
    m_process.terminate();
    m_process.waitForFinished(5000);
}

void TstLocalService::init()
{
    // The stack has to be started before it can be connected. Qt Test calls init before each data
    // row too, so a token set in one row is set again by any row that needs it.
    m_stack.start();
    m_stack.connect(m_baseUrl);
}

void TstLocalService::cleanup()
{
    m_stack.end();
}

// Signs in with an email and then reads the demo data through the typed Api classes, so an answer
// whose shape does not fit a model fails here. The order matters: the calls after login rely on
// the token it returns.
void TstLocalService::demoDataReadsIntoModels()
{
    // The first field is the email and the second the user name. Just one of them is given, the
    // other stays null.
    const auto login = valueOf(runToEnd(
        AuthApi(*m_client).login(LoginRequest{QStringLiteral("demo@example.com"), std::nullopt, QStringLiteral("pw"), {}}), *m_vclock));
    QCOMPARE(login.code, 0);
    QVERIFY(!login.data->token.isEmpty());
    m_client->setAuthToken(login.data->token);

    const auto user = valueOf(runToEnd(UserApi(*m_client).fetchUser(), *m_vclock));
    QCOMPARE(user.code, 0);
    // Read back through toJson, so the code has to survive the way into the model and out again.
    QCOMPARE(QString::fromStdString(user.data->toJson()["referral_code"].get<std::string>()), QStringLiteral("DEMO42"));

    const auto servers = valueOf(runToEnd(ServerApi(*m_client).getServers(), *m_vclock));
    QVERIFY(servers.data->size() >= 4);

    // The configuration's region groups are tagged with the servers' country codes, the
    // zone the picker stores.
    const auto config = valueOf(runToEnd(MemberApi(*m_client).fetchConfig(), *m_vclock));
    QCOMPARE(config.code, 0);
    // The configuration arrives as base64 text around a sing-box JSON document.
    const Json singbox = Json::parse(QByteArray::fromBase64(config.data->toLatin1()).toStdString());
    // Stays null when no outbound is tagged "Proxy". A null Json has size 0, so the size check
    // after the loop reports that.
    Json selector;
    for (const auto &outbound : singbox["outbounds"])
        if (outbound["tag"] == "Proxy")
            selector = outbound;
    QVERIFY(selector["outbounds"].size() > 1);
    // "auto" comes first and the country groups follow, which is why the size above must be more
    // than one.
    QCOMPARE(selector["outbounds"][0].get<std::string>(), std::string("auto"));
    for (const auto &server : *servers.data)
        QVERIFY2(std::find(selector["outbounds"].begin(), selector["outbounds"].end(), server.country.toStdString())
                     != selector["outbounds"].end(),
                 qPrintable(server.country));
    // .srs is the ending of sing-box's binary rule sets.
    QVERIFY(QByteArray::fromStdString(singbox["route"]["rule_set"][0]["url"].get<std::string>()).endsWith(".srs"));

    const auto member = valueOf(runToEnd(raw(QStringLiteral("/member"), QStringLiteral("GET"), [] {
        RequestOptions o;
        o.requiresAuth = true;
        return o;
    }()), *m_vclock));
    const auto expiry = parseServerTime(QString::fromStdString((*member.data)["expired_at"].get<std::string>()));
    // Compared with the machine's real time and not with m_vclock, since the program is a separate
    // process that the virtual clock does not drive.
    QVERIFY(expiry > DateTime::fromMillis(QDateTime::currentMSecsSinceEpoch()));

    QCOMPARE(valueOf(runToEnd(ProductApi(*m_client).getProducts(), *m_vclock)).data->products.size(), std::size_t(5));
    QCOMPARE(valueOf(runToEnd(WalletApi(*m_client).getWallet(), *m_vclock)).code, 0);
    QCOMPARE(valueOf(runToEnd(CommissionApi(*m_client).getSummary(), *m_vclock)).code, 0);
}

// One POST asks for several sections, and each comes back with a status and body of its own. The
// outer code is therefore 0 even though the user section was refused.
void TstLocalService::bootstrapAnswersSections()
{
    RequestOptions o;
    // The Json type reads the three bare strings as an array and the name and value pairs as an
    // object. "product" also appears as a key of its own, with an empty object.
    o.body = Json{{"sections", {"ed25519_pub", "user", "product"}}, {"product", Json::object()}};
    const auto answer = valueOf(runToEnd(raw(QStringLiteral("/bootstrap"), QStringLiteral("POST"), o), *m_vclock));
    QCOMPARE(answer.code, 0);
    const Json sections = (*answer.data)["sections"];
    const Json identity = sections["ed25519_pub"];
    // A section has two levels: status is the HTTP status its route would give, and body is that
    // route's usual envelope with code, message and data.
    QCOMPARE(identity["status"].get<int>(), 200);
    QCOMPARE(identity["body"]["code"].get<int>(), 0);
    QVERIFY(identity["body"].contains("message"));
    QVERIFY(identity["body"]["data"].contains("id") && identity["body"]["data"].contains("key"));
    // Without a token the user section is the route's own 401 answer.
    QCOMPARE(sections["user"]["status"].get<int>(), 401);
    QCOMPARE(sections["product"]["status"].get<int>(), 200);
}

void TstLocalService::cardTokenRoute_data()
{
    QTest::addColumn<bool>("https");
    // An empty key means that no Authorization header is sent at all, not an empty one.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("status");
    QTest::newRow("token") << true << QByteArray("Bearer pk_test_localservice") << "4242424242424242" << 200;
    // Four digits in place of sixteen: the key is accepted and the card is refused, so 402 and not
    // 401.
    QTest::newRow("short number") << true << QByteArray("Bearer pk_test_localservice") << "4242" << 402;
    QTest::newRow("no key") << true << QByteArray() << "4242424242424242" << 401;
    // Card data is taken over https only.
    QTest::newRow("plain http") << false << QByteArray("Bearer pk_test_localservice") << "4242424242424242" << 404;
}

// Posts a card form to the token route and checks the status, then the body shape that belongs to
// it. The row's https flag only picks which of the two announced base URLs the request goes to.
void TstLocalService::cardTokenRoute()
{
    QFETCH(bool, https);
    QFETCH(QByteArray, key);
    QFETCH(QString, number);
    QFETCH(int, status);
    // The card processor's form route, as the checkout posts it (not through ApiClient).
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("card[number]"), number);
    form.addQueryItem(QStringLiteral("card[exp_month]"), QStringLiteral("12"));
    form.addQueryItem(QStringLiteral("card[exp_year]"), QStringLiteral("30"));
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl((https ? m_tlsBaseUrl : m_baseUrl) + QStringLiteral("/tokens"));
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    if (!key.isEmpty())
        request.headers.append({"Authorization", key});
    request.body = form.toString(QUrl::FullyEncoded).toUtf8();
    // The CA is set first and the shared client reset after it, so that the client used by send
    // starts out with the CA in place.
    SharedHttpClient::setExtraCaCertificates(QSslCertificate::fromPath(m_caFile));
    resetSharedHttpClient();
    const auto outcome = runToEnd(send(request), *m_vclock);
    // Undone before the first check, because a failing QCOMPARE returns at once and would leave
    // the extra CA in force for later cases.
    SharedHttpClient::setExtraCaCertificates({});
    resetSharedHttpClient();
    const auto [code, body] = valueOf(outcome);
    QCOMPARE(code, status);
    const Json answer = Json::parse(body.toStdString());
    // Over plain http the refusal is the service's own envelope with a numeric code. The 401 and
    // 402 answers use the card processor's form, an error object with a message.
    if (status == 404)
        QCOMPARE(answer["code"].get<int>(), 404);
    else if (status == 200)
        QVERIFY(QByteArray::fromStdString(answer["id"].get<std::string>()).startsWith("tok_"));
    else
        QVERIFY(answer["error"]["message"].is_string());
}

void TstLocalService::unknownRouteIsNotFound()
{
    m_client->setAuthToken(QStringLiteral("demo-token-1001"));
    RequestOptions o;
    // Sent signed in, so that the 404 tells about the route and not about a missing token.
    o.requiresAuth = true;
    const auto answer = valueOf(runToEnd(raw(QStringLiteral("/no/such/route"), QStringLiteral("GET"), o), *m_vclock));
    QCOMPARE(answer.code, 404);
    // Signed-in routes ask for the bearer token, as the service does.
    m_client->setAuthToken(std::nullopt);
    // requiresAuth is left unset, so the request goes out without a token and the 401 is the
    // service's answer.
    QCOMPARE(valueOf(runToEnd(raw(QStringLiteral("/wallet"), QStringLiteral("GET")), *m_vclock)).code, 401);
}

// Ties the announced lines to the running service: each token must open its account, and each
// listed name must sign in to that same account.
void TstLocalService::announcesTheDemoAccountsAndTheCode()
{
    QCOMPARE(m_code, AccountBook::kDefaultVerificationCode);
    const QStringList names = {"member", "email", "guest", "admin", "expired", "earner"};
    // The same count here and contains for each name below together mean that exactly these six
    // accounts are announced.
    QCOMPARE(m_accountTokens.keys().size(), names.size());
    QStringList ids;
    for (const QString &name : names) {
        QVERIFY2(m_accountTokens.contains(name), qPrintable(name));
        // Each announced token signs in to its own account.
        m_client->setAuthToken(m_accountTokens.value(name));
        const auto user = valueOf(runToEnd(UserApi(*m_client).fetchUser(), *m_vclock));
        QCOMPARE(user.code, 0);
        // An equality of two conditions: the guest account must have the guest status, and the
        // other five must not.
        QCOMPARE(user.data->status == QLatin1String("guest"), name == QLatin1String("guest"));
        ids.append(user.data->id);

        // Every name listed signs in to the account, the user name the profile shows among them.
        const QStringList identifiers = m_accountIdentifiers.value(name);
        QVERIFY(!identifiers.isEmpty());
        if (user.data->username)
            QVERIFY2(identifiers.contains(*user.data->username), qPrintable(identifiers.join(' ')));
        if (!user.data->email.isEmpty())
            QVERIFY2(identifiers.contains(user.data->email), qPrintable(identifiers.join(' ')));
        // A guest has no name to sign in with, so the program prints "-" in that place and the
        // login loop is skipped.
        if (name == QLatin1String("guest")) {
            QCOMPARE(identifiers, QStringList{"-"});
            continue;
        }
        for (const QString &identifier : identifiers) {
            const bool mail = identifier.contains(QLatin1Char('@'));
            LoginRequest request{mail ? std::optional<QString>(identifier) : std::nullopt,
                                 mail ? std::nullopt : std::optional<QString>(identifier), QStringLiteral("pw"), {}};
            // Cleared so that the login goes out as from a signed-out client. The next account
            // sets its own token again.
            m_client->setAuthToken(std::nullopt);
            const auto signedIn = valueOf(runToEnd(AuthApi(*m_client).login(std::move(request)), *m_vclock));
            QCOMPARE(signedIn.code, 0);
            // Login must hand out the announced token itself, so a token copied from the program's
            // output and one from signing in are interchangeable.
            QCOMPARE(signedIn.data->token, m_accountTokens.value(name));
        }
    }
    // Two tokens that opened the same account would leave fewer than six ids.
    ids.removeDuplicates();
    QCOMPARE(ids.size(), names.size());
}

void TstLocalService::httpsListenerTrustsTheTestCa_data()
{
    QTest::addColumn<bool>("trustCa");
    QTest::newRow("with the test CA") << true;
    QTest::newRow("without it the handshake fails") << false;
}

// Asks the https listener for a public route with and without the test CA. The row without it
// shows that the first row succeeds because of the CA, and not because certificates go unchecked.
void TstLocalService::httpsListenerTrustsTheTestCa()
{
    QFETCH(bool, trustCa);
    QVERIFY(m_tlsBaseUrl.startsWith(QStringLiteral("https://localhost:")));
    const auto ca = QSslCertificate::fromPath(m_caFile);
    // fromPath returns an empty list when the file is missing or unreadable, so a wrong path shows
    // here and not as a handshake error.
    QCOMPARE(ca.size(), 1);
    SharedHttpClient::setExtraCaCertificates(trustCa ? ca : QList<QSslCertificate>());
    resetSharedHttpClient();
    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(m_tlsBaseUrl + QStringLiteral("/public/legal"));
    const auto outcome = runToEnd(send(request), *m_vclock);
    SharedHttpClient::setExtraCaCertificates({});
    resetSharedHttpClient();
    if (!trustCa) {
        // A failed handshake may surface as an error or as a reply with some other status. The
        // value is read only when there is no error.
        QVERIFY(outcome.error || outcome.value->first != 200);
        return;
    }
    const auto [code, body] = valueOf(outcome);
    QCOMPARE(code, 200);
    QCOMPARE(Json::parse(body.toStdString())["code"].get<int>(), 0);
}

// A held answer is written only on release, and a client that left meanwhile gets
// nothing (and the service does not touch its gone socket).
void TstLocalService::heldAnswerWaitsForRelease()
{
    // This service lives in the test process and runs on its event loop, so the waits below must
    // be the QTRY macros or qWait, which keep that loop turning.
    LocalService service;
    QVERIFY(service.listen());
    service.script("GET", "/wallet", [] {
        ScriptedReply r = ScriptedReply::envelope(0, QStringLiteral("ok"));
        r.held = true;
        return r;
    }(), 2);
    const QByteArray request = "GET /v1/wallet HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    QTcpSocket waiting;
    waiting.connectToHost(QStringLiteral("127.0.0.1"), service.port());
    QVERIFY(waiting.waitForConnected(5000));
    waiting.write(request);
    // The count rises once the service has read the request, so from here on silence on the socket
    // means held and not merely slow.
    QTRY_COMPARE(service.heldCount(), 1);
    // Gives an answer sent too early the time to arrive. Without the pause the next check could
    // pass before the bytes were read.
    QTest::qWait(50);
    QCOMPARE(waiting.bytesAvailable(), 0);

    auto *gone = new QTcpSocket;
    gone->connectToHost(QStringLiteral("127.0.0.1"), service.port());
    QVERIFY(gone->waitForConnected(5000));
    gone->write(request);
    QTRY_COMPARE(service.heldCount(), 2);
    // abort drops the connection at once. It comes after the count has reached 2, so the service
    // is already holding an answer for this client.
    gone->abort();
    delete gone;
    QTest::qWait(50); // the service sees the close and drops its socket

    // Both held answers are counted, the one for the departed client included.
    QCOMPARE(service.releaseHeld(), 2);
    QCOMPARE(service.heldCount(), 0);
    QTRY_VERIFY(waiting.bytesAvailable() > 0);
    // peek leaves the bytes in the socket, so the status line can still be checked from the start
    // below.
    QTRY_VERIFY(waiting.peek(4096).contains("\"message\":\"ok\""));
    QVERIFY(waiting.peek(4096).startsWith("HTTP/1.1 200"));
}

void TstLocalService::routeHoldSpec_data()
{
    QTest::addColumn<QString>("spec");
    // An empty method doubles as the mark for a spec that parse must refuse.
    QTest::addColumn<QByteArray>("method"); // empty: refused
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<qint64>("ms");

    QTest::newRow("a withdrawal, 45 s") << "PUT /wallet=45" << QByteArray("PUT") << QByteArray("/wallet") << qint64(45000);
    QTest::newRow("a payment, 120 s, the method in lower case")
        << "post /payment=120" << QByteArray("POST") << QByteArray("/payment") << qint64(120000);
    // Spaces around the parts are dropped and the seconds may be fractional: 0.25 s becomes 250
    // ms.
    QTest::newRow("a fraction, spaces around") << "  PUT  /confirm/payment/7 = 0.25 " << QByteArray("PUT")
                                               << QByteArray("/confirm/payment/7") << qint64(250);
    // The upper limit is included: 86400 s is taken, and 86401 s in a row below is refused.
    QTest::newRow("a whole day") << "GET /wallet=86400" << QByteArray("GET") << QByteArray("/wallet") << qint64(86400000);
    QTest::newRow("no time") << "PUT /wallet" << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("no method") << "/wallet=45" << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("a route without its slash") << "PUT wallet=45" << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("a route with a query") << "GET /order?x=1=5" << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("three words") << "PUT /wallet now=45" << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("zero seconds") << "PUT /wallet=0" << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("negative") << "PUT /wallet=-5" << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("past a day") << "PUT /wallet=86401" << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("not a number") << "PUT /wallet=soon" << QByteArray() << QByteArray() << qint64(0);
    // Kept apart from "soon" because Qt's number parsing accepts "inf" as a double, so a failed
    // conversion alone would not refuse it.
    QTest::newRow("infinite") << "PUT /wallet=inf" << QByteArray() << QByteArray() << qint64(0);
}

void TstLocalService::routeHoldSpec()
{
    QFETCH(QString, spec);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, route);
    QFETCH(qint64, ms);
    QString why;
    const std::optional<RouteHold> hold = RouteHold::parse(spec, &why);
    QCOMPARE(hold.has_value(), !method.isEmpty());
    if (!hold) {
        // A refusal must come with a reason, the text a caller can show.
        QVERIFY(!why.isEmpty());
        return;
    }
    QCOMPARE(hold->method, method);
    QCOMPARE(hold->route, route);
    QCOMPARE(qint64(hold->time.count()), ms);
}

namespace {

// Builds a whole HTTP/1.1 request for a bare socket. The route is given without /v1, and
// Content-Length is the body's size in bytes, 0 when there is none, so the service knows where the
// request ends.
QByteArray rawRequest(const QByteArray &method, const QByteArray &route, const QByteArray &token,
                      const QByteArray &body = {})
{
    return method + " /v1" + route + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;
}

// No amount is named, and the balance read after one such withdrawal is 0. The account's first
// digits are what holdRouteOption looks for in the log.
const QByteArray kWithdrawal = R"({"name":"Ann Lee","account":"062000 12345678","address":"1 George St",)"
                               R"("city":"Sydney","post":"2000","target_currency":"AUD"})";

// The JSON body of the first answer on socket, once it is all in.
Json answerOn(QTcpSocket &socket)
{
    // Empties the socket, so callers peek for the end of the body first and call this last. The +4
    // skips the blank line after the headers, and text that does not parse gives a discarded value
    // instead of an exception.
    const QByteArray all = socket.readAll();
    return Json::parse(all.mid(all.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
}

} // namespace

// A route held: its requests wait while the others answer at once, then the book takes
// each whether or not its client still waits, and a client that waited gets the answer
// of the book as it is then.
void TstLocalService::routeHoldDelaysThatRouteOnly()
{
    LocalService service;
    QVERIFY(service.listen());
    const QByteArray token = QByteArray::fromStdString(service.book().demoToken(*service.book().findDemo("member")));
    // 400 ms of real time: long enough to read the wallet while the request is held, short enough
    // for the five-second default of the QTRY macros.
    service.holdRoute({"PUT", "/wallet", std::chrono::milliseconds(400)});
    auto connectTo = [&](QTcpSocket &socket) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), service.port());
        return socket.waitForConnected(5000);
    };
    // Reads the balance over a connection of its own. -1 stands for a failed read or a missing
    // field, so it cannot be mistaken for the 0 expected after the withdrawal.
    auto available = [&]() {
        QTcpSocket read;
        if (!connectTo(read))
            return qint64(-1);
        read.write(rawRequest("GET", "/wallet", token));
        // "}}" closes the data object and the envelope together, which shows that the whole body
        // has come.
        if (!QTest::qWaitFor([&] { return read.peek(8192).contains("}}"); }, 5000))
            return qint64(-1);
        return answerOn(read)["data"].value("available_balance", qint64(-1));
    };

    auto *gone = new QTcpSocket;
    QVERIFY(connectTo(*gone));
    gone->write(rawRequest("PUT", "/wallet", token, kWithdrawal));
    QTRY_COMPARE(service.routeHeldCount(), 1);
    // Every other route answers meanwhile, from a book that has not taken it yet.
    const qint64 before = available();
    QVERIFY(before > 0);
    // Still held after the read has finished, so the read did not simply wait for the hold to run
    // out.
    QCOMPARE(service.routeHeldCount(), 1);
    QCOMPARE(gone->bytesAvailable(), 0);
    gone->abort();
    delete gone;
    // Booked once its time is up, with nobody left to hear it.
    QTRY_COMPARE(service.routeHeldCount(), 0);
    // The withdrawal was booked although its client had left, and it took the whole balance.
    QCOMPARE(available(), 0);

    QTcpSocket waiting;
    QVERIFY(connectTo(waiting));
    waiting.write(rawRequest("PUT", "/wallet", token, kWithdrawal));
    QTRY_COMPARE(service.routeHeldCount(), 1);
    QTest::qWait(50);
    QCOMPARE(waiting.bytesAvailable(), 0);
    // The second withdrawal meets a balance of 0. The refusal shows that the book is consulted
    // when the hold ends, and the code appears in both the body and the status line.
    QTRY_VERIFY(waiting.peek(8192).contains("\"code\":400"));
    QVERIFY(waiting.peek(8192).startsWith("HTTP/1.1 400"));
    QCOMPARE(QString::fromStdString(answerOn(waiting).value("message", std::string())),
             QStringLiteral("No balance available to withdraw"));
    // Both withdrawals count as requests, also the one whose client did not stay.
    QCOMPARE(service.count("PUT", "/wallet"), 2);
}

void TstLocalService::holdRouteOption_data()
{
    QTest::addColumn<QString>("spec");
    // -1 marks a spec the program accepts. Otherwise this is the exit code it must end with.
    QTest::addColumn<int>("exitCode"); // -1: it runs
    QTest::newRow("a withdrawal held a second") << "PUT /wallet=1" << -1;
    QTest::newRow("a route without its slash") << "PUT wallet=1" << 2;
    QTest::newRow("no time") << "PUT /wallet" << 2;
}

// The program as tools/run starts it: the option announced, and the route held.
void TstLocalService::holdRouteOption()
{
    QFETCH(QString, spec);
    QFETCH(int, exitCode);
    QProcess process;
    // A process separate from m_process, because the option is given on the command line at start.
    process.start(qEnvironmentVariable("VANTOREL_LOCALSERVICE"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--hold-route"), spec});
    QVERIFY(process.waitForStarted());
    if (exitCode >= 0) {
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), exitCode);
        // The message repeats the spec as it was given and puts the reason after the colon.
        QVERIFY(process.readAllStandardError().contains("--hold-route " + spec.toUtf8() + ": "));
        return;
    }
    // Set up only on the path where the program keeps running. It stops the program on any return
    // below, a failed check included.
    const auto stop = qScopeGuard([&] {
        process.terminate();
        process.waitForFinished(5000);
    });
    QByteArray line;
    QByteArray hold;
    QByteArray token;
    while (!line.startsWith("LISTENING ")) {
        if (!process.canReadLine())
            QVERIFY2(process.waitForReadyRead(30000), "no LISTENING line");
        if (!process.canReadLine())
            continue;
        line = process.readLine().trimmed();
        if (line.startsWith("HOLD "))
            hold = line;
        if (line.startsWith("ACCOUNT member "))
            token = line.split(' ').value(2);
    }
    QCOMPARE(hold, QByteArray("HOLD PUT /wallet 1"));
    // Port 0 let the system choose, so the real port is taken from the announced URL.
    const QUrl base(QString::fromLatin1(line.mid(10)));
    auto connectTo = [&](QTcpSocket &socket) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(base.port()));
        return socket.waitForConnected(5000);
    };
    QTcpSocket withdrawing;
    QVERIFY(connectTo(withdrawing));
    // Sent before the read, so the held request is already on its way when the other route is
    // asked.
    withdrawing.write(rawRequest("PUT", "/wallet", token, kWithdrawal));
    QTcpSocket reading;
    QVERIFY(connectTo(reading));
    reading.write(rawRequest("GET", "/member", token));
    QTRY_VERIFY(reading.peek(8192).startsWith("HTTP/1.1 200"));
    // The other route answered while the held one has not.
    QCOMPARE(withdrawing.bytesAvailable(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(withdrawing.peek(8192).contains("}"), 10000);
    QCOMPARE(QString::fromStdString(answerOn(withdrawing).value("message", std::string())),
             QStringLiteral("Withdrawal requested"));
    // Each request is logged once as it arrives, for counting a run's requests; the token
    // and the bank details stay out of the log.
    QByteArray after;
    // Each read empties the process buffer, so the output is added up over the retries until both
    // lines are in.
    QTRY_VERIFY((after += process.readAllStandardOutput()).count("REQUEST ") >= 2);
    // Multiline lets ^ and $ match at each line. Since the whole line must fit, anything logged
    // after the route would break the match.
    static const QRegularExpression requestLine(QStringLiteral("^REQUEST [0-9]+\\.[0-9] (PUT /wallet|GET /member)$"),
                                                QRegularExpression::MultilineOption);
    QCOMPARE(QString::fromLatin1(after).count(requestLine), 2);
    QVERIFY(after.contains(" PUT /wallet\n"));
    QVERIFY(!after.contains(token));
    QVERIFY(!after.contains("062000"));
}

// Runs under a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstLocalService)
#include "tst_localservice.moc"
