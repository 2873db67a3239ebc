// The local service program with its demo data, driven the way tools/run drives it: a
// free loopback port, the demo accounts, the code and the https listener announced on
// stdout, then the app's own client against it.

#include "accountbook.h"
#include "localservice.h"
#include "endpoints.h"
#include "netstack.h"

#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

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

private:
    QCoro::Task<ApiResponse<Json>> raw(const QString &path, const QString &method, RequestOptions o = {})
    {
        return m_client->request(path, method, std::move(o));
    }
    QCoro::Task<std::pair<int, QByteArray>> send(HttpRequest r)
    {
        auto reply = co_await sharedHttpClient()->send(std::move(r));
        const int code = reply->status();
        co_return std::make_pair(code, co_await reply->readAll());
    }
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
    VirtualClock *&m_vclock = m_stack.clock;
    ApiClient *&m_client = m_stack.client;
};

void TstLocalService::initTestCase()
{
    QVERIFY(m_tlsDir.isValid());
    m_process.start(qEnvironmentVariable("VANTOREL_LOCALSERVICE"),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-dir"), m_tlsDir.path()});
    QVERIFY(m_process.waitForStarted());
    // Everything a run needs comes before the LISTENING line.
    QByteArray line;
    while (!line.startsWith("LISTENING ")) {
        if (!m_process.canReadLine())
            QVERIFY2(m_process.waitForReadyRead(30000), "no LISTENING line");
        if (!m_process.canReadLine())
            continue;
        line = m_process.readLine().trimmed();
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "CODE")
            m_code = QString::fromLatin1(words.value(1));
        if (words.value(0) == "ACCOUNT") {
            m_accountTokens.insert(QString::fromLatin1(words.value(1)), QString::fromLatin1(words.value(2)));
            QStringList identifiers;
            for (const QByteArray &word : words.mid(4))
                identifiers << QString::fromUtf8(word);
            m_accountIdentifiers.insert(QString::fromLatin1(words.value(1)), identifiers);
        }
        if (words.value(0) == "TLS") {
            m_tlsBaseUrl = QString::fromLatin1(words.value(1));
            m_caFile = QString::fromLocal8Bit(words.value(2));
        }
    }
    QVERIFY2(line.startsWith("LISTENING http://127.0.0.1:"), line.constData());
    m_baseUrl = QString::fromLatin1(line.mid(10));
    QVERIFY(m_baseUrl.endsWith(QStringLiteral("/v1")));
}

void TstLocalService::cleanupTestCase()
{
    resetSharedHttpClient();
    m_process.terminate();
    m_process.waitForFinished(5000);
}

void TstLocalService::init()
{
    m_stack.start();
    m_stack.connect(m_baseUrl);
}

void TstLocalService::cleanup()
{
    m_stack.end();
}

void TstLocalService::demoDataReadsIntoModels()
{
    const auto login = valueOf(runToEnd(
        AuthApi(*m_client).login(LoginRequest{QStringLiteral("demo@example.com"), std::nullopt, QStringLiteral("pw"), {}}), *m_vclock));
    QCOMPARE(login.code, 0);
    QVERIFY(!login.data->token.isEmpty());
    m_client->setAuthToken(login.data->token);

    const auto user = valueOf(runToEnd(UserApi(*m_client).fetchUser(), *m_vclock));
    QCOMPARE(user.code, 0);
    QCOMPARE(QString::fromStdString(user.data->toJson()["referral_code"].get<std::string>()), QStringLiteral("DEMO42"));

    const auto servers = valueOf(runToEnd(ServerApi(*m_client).getServers(), *m_vclock));
    QVERIFY(servers.data->size() >= 4);

    // The configuration's region groups are tagged with the servers' country codes, the
    // zone the picker stores.
    const auto config = valueOf(runToEnd(MemberApi(*m_client).fetchConfig(), *m_vclock));
    QCOMPARE(config.code, 0);
    const Json singbox = Json::parse(QByteArray::fromBase64(config.data->toLatin1()).toStdString());
    Json selector;
    for (const auto &outbound : singbox["outbounds"])
        if (outbound["tag"] == "Proxy")
            selector = outbound;
    QVERIFY(selector["outbounds"].size() > 1);
    QCOMPARE(selector["outbounds"][0].get<std::string>(), std::string("auto"));
    for (const auto &server : *servers.data)
        QVERIFY2(std::find(selector["outbounds"].begin(), selector["outbounds"].end(), server.country.toStdString())
                     != selector["outbounds"].end(),
                 qPrintable(server.country));
    QVERIFY(QByteArray::fromStdString(singbox["route"]["rule_set"][0]["url"].get<std::string>()).endsWith(".srs"));

    const auto member = valueOf(runToEnd(raw(QStringLiteral("/member"), QStringLiteral("GET"), [] {
        RequestOptions o;
        o.requiresAuth = true;
        return o;
    }()), *m_vclock));
    const auto expiry = parseServerTime(QString::fromStdString((*member.data)["expired_at"].get<std::string>()));
    QVERIFY(expiry > DateTime::fromMillis(QDateTime::currentMSecsSinceEpoch()));

    QCOMPARE(valueOf(runToEnd(ProductApi(*m_client).getProducts(), *m_vclock)).data->products.size(), std::size_t(5));
    QCOMPARE(valueOf(runToEnd(WalletApi(*m_client).getWallet(), *m_vclock)).code, 0);
    QCOMPARE(valueOf(runToEnd(CommissionApi(*m_client).getSummary(), *m_vclock)).code, 0);
}

void TstLocalService::bootstrapAnswersSections()
{
    RequestOptions o;
    o.body = Json{{"sections", {"ed25519_pub", "user", "product"}}, {"product", Json::object()}};
    const auto answer = valueOf(runToEnd(raw(QStringLiteral("/bootstrap"), QStringLiteral("POST"), o), *m_vclock));
    QCOMPARE(answer.code, 0);
    const Json sections = (*answer.data)["sections"];
    const Json identity = sections["ed25519_pub"];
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
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("status");
    QTest::newRow("token") << true << QByteArray("Bearer pk_test_localservice") << "4242424242424242" << 200;
    QTest::newRow("short number") << true << QByteArray("Bearer pk_test_localservice") << "4242" << 402;
    QTest::newRow("no key") << true << QByteArray() << "4242424242424242" << 401;
    // Card data is taken over https only.
    QTest::newRow("plain http") << false << QByteArray("Bearer pk_test_localservice") << "4242424242424242" << 404;
}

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
    SharedHttpClient::setExtraCaCertificates(QSslCertificate::fromPath(m_caFile));
    resetSharedHttpClient();
    const auto outcome = runToEnd(send(request), *m_vclock);
    SharedHttpClient::setExtraCaCertificates({});
    resetSharedHttpClient();
    const auto [code, body] = valueOf(outcome);
    QCOMPARE(code, status);
    const Json answer = Json::parse(body.toStdString());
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
    o.requiresAuth = true;
    const auto answer = valueOf(runToEnd(raw(QStringLiteral("/no/such/route"), QStringLiteral("GET"), o), *m_vclock));
    QCOMPARE(answer.code, 404);
    // Signed-in routes ask for the bearer token, as the service does.
    m_client->setAuthToken(std::nullopt);
    QCOMPARE(valueOf(runToEnd(raw(QStringLiteral("/wallet"), QStringLiteral("GET")), *m_vclock)).code, 401);
}

void TstLocalService::announcesTheDemoAccountsAndTheCode()
{
    QCOMPARE(m_code, AccountBook::kDefaultVerificationCode);
    const QStringList names = {"member", "email", "guest", "admin", "expired", "earner"};
    QCOMPARE(m_accountTokens.keys().size(), names.size());
    QStringList ids;
    for (const QString &name : names) {
        QVERIFY2(m_accountTokens.contains(name), qPrintable(name));
        // Each announced token signs in to its own account.
        m_client->setAuthToken(m_accountTokens.value(name));
        const auto user = valueOf(runToEnd(UserApi(*m_client).fetchUser(), *m_vclock));
        QCOMPARE(user.code, 0);
        QCOMPARE(user.data->status == QLatin1String("guest"), name == QLatin1String("guest"));
        ids.append(user.data->id);

        // Every name listed signs in to the account, the user name the profile shows among them.
        const QStringList identifiers = m_accountIdentifiers.value(name);
        QVERIFY(!identifiers.isEmpty());
        if (user.data->username)
            QVERIFY2(identifiers.contains(*user.data->username), qPrintable(identifiers.join(' ')));
        if (!user.data->email.isEmpty())
            QVERIFY2(identifiers.contains(user.data->email), qPrintable(identifiers.join(' ')));
        if (name == QLatin1String("guest")) {
            QCOMPARE(identifiers, QStringList{"-"});
            continue;
        }
        for (const QString &identifier : identifiers) {
            const bool mail = identifier.contains(QLatin1Char('@'));
            LoginRequest request{mail ? std::optional<QString>(identifier) : std::nullopt,
                                 mail ? std::nullopt : std::optional<QString>(identifier), QStringLiteral("pw"), {}};
            m_client->setAuthToken(std::nullopt);
            const auto signedIn = valueOf(runToEnd(AuthApi(*m_client).login(std::move(request)), *m_vclock));
            QCOMPARE(signedIn.code, 0);
            QCOMPARE(signedIn.data->token, m_accountTokens.value(name));
        }
    }
    ids.removeDuplicates();
    QCOMPARE(ids.size(), names.size());
}

void TstLocalService::httpsListenerTrustsTheTestCa_data()
{
    QTest::addColumn<bool>("trustCa");
    QTest::newRow("with the test CA") << true;
    QTest::newRow("without it the handshake fails") << false;
}

void TstLocalService::httpsListenerTrustsTheTestCa()
{
    QFETCH(bool, trustCa);
    QVERIFY(m_tlsBaseUrl.startsWith(QStringLiteral("https://localhost:")));
    const auto ca = QSslCertificate::fromPath(m_caFile);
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
    QTRY_COMPARE(service.heldCount(), 1);
    QTest::qWait(50);
    QCOMPARE(waiting.bytesAvailable(), 0);

    auto *gone = new QTcpSocket;
    gone->connectToHost(QStringLiteral("127.0.0.1"), service.port());
    QVERIFY(gone->waitForConnected(5000));
    gone->write(request);
    QTRY_COMPARE(service.heldCount(), 2);
    gone->abort();
    delete gone;
    QTest::qWait(50); // the service sees the close and drops its socket

    QCOMPARE(service.releaseHeld(), 2);
    QCOMPARE(service.heldCount(), 0);
    QTRY_VERIFY(waiting.bytesAvailable() > 0);
    QTRY_VERIFY(waiting.peek(4096).contains("\"message\":\"ok\""));
    QVERIFY(waiting.peek(4096).startsWith("HTTP/1.1 200"));
}

QTEST_GUILESS_MAIN(TstLocalService)
#include "tst_localservice.moc"
