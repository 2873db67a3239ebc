// Every route of the endpoint families against the local service's demo data: method,
// path, sign-in, body, the converter of the answer, and which routes are sent once.

#include "endpoints.h"
#include "netstack.h"

#include <QFile>
#include <QTest>

#include <functional>

namespace {

using Call = std::function<QCoro::Task<qint64>(ApiClient &)>;

// Binds a member function and its arguments into a Route's run. Api is named by the caller, as in
// call<AuthApi>(&AuthApi::login, ...); Method and Args are deduced. The returned lambda is a
// coroutine, and its captures live in the lambda object, not in the coroutine frame. The lambda
// must therefore outlive every task it starts. The static table in routes() sees to that; calling
// a temporary result of call() and awaiting it later would read freed captures.
template<typename Api, typename Method, typename... Args>
Call call(Method method, Args... args)
{
    // The captures are copies, so a row owns its request. The client comes in by reference at run
    // time and must live until the task has ended.
    return [=](ApiClient &client) -> QCoro::Task<qint64> {
        Api api(client);
        // The api object is a local of the coroutine and stays alive across this suspension. The
        // captured arguments are const here, so the method cannot move out of them and the same
        // row can be run again by another test with the same request.
        const auto response = co_await (api.*method)(args...);
        // Reduces the different response types to the code, so that all rows fit the one Call
        // signature. Tests that need the data or the message call the endpoint class directly.
        co_return response.code;
    };
}

// The converter for the templated methods, which take one from the caller. It leaves the answer as
// Json, so these rows depend on no record type.
Json passThrough(const Json &data)
{
    return ApiConverters::object(data);
}

// One row of the table: a call, and the request it must produce. The rows are aggregate
// initialisers, so the member order here is the order of values in every row. A new member belongs
// at the end with a default, as token does, or all rows must change.
struct Route
{
    const char *name;
    // Takes the client when it runs, since the table is built once per process while init() opens
    // the stack anew for each test.
    Call run;
    QByteArray method;
    // The path as it goes over the wire. It is compared with the request log and is also the key
    // under which a scripted reply is filed.
    QByteArray route;
    // When false the request must carry no Authorization header, even though the client holds a
    // token during the test.
    bool auth;
    QByteArray body; // as sent; empty for none
    // Picks the rows of creatingRoutesSentOnceOnTimeout(). It does not follow from the method and
    // has to be decided per route: the POST for login is false and the one for an order is true;
    // the DELETE of an order is false and the PUT that confirms one is true.
    bool sentOnce;
    // The administrator's routes are refused to the member.
    QByteArray token = "demo-token-1001";
};

// Shared by the account rows. The expected bodies show it flattened: its three values appear as
// name, serial and system beside the account's own keys, not in a nested object.
const DeviceFields pc{QStringLiteral("PC"), QStringLiteral("S1"), QStringLiteral("windows 11")};

// The table behind both route tests, which pass rows around as indexes into this vector. It is
// built on first use, after the namespace-level pc has been initialised.
const std::vector<Route> &routes()
{
    // Bodies are compared byte for byte, so key order counts. A std::nullopt argument expects its
    // key to be absent, not null: login passes no user name and its body has no username. An empty
    // promo code is expected to act like none, so the first payment row has no promo_code. Some
    // calls without parameters send "{}" and others nothing at all; the rows keep the two apart.
    static const std::vector<Route> r = {
        {"login", call<AuthApi>(&AuthApi::login, LoginRequest{QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("pw"), pc}),
         "POST", "/auth/login", false, R"({"email":"a@b.c","password":"pw","name":"PC","serial":"S1","system":"windows 11"})", false},
        {"register account",
         call<AuthApi>(&AuthApi::registerAccount, RegisterRequest{QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("pw"), pc,
                                                                  QStringLiteral("123456"), std::nullopt}),
         "POST", "/auth/register", false,
         R"({"email":"a@b.c","password":"pw","name":"PC","serial":"S1","system":"windows 11","code":"123456"})", true},
        {"register guest", call<AuthApi>(&AuthApi::registerGuest, pc), "POST", "/auth/register", false,
         R"({"name":"PC","serial":"S1","system":"windows 11"})", false},
        // Accounts of the demo data, as the service refuses others.
        {"reset", call<AuthApi>(&AuthApi::resetPassword, ResetPasswordRequest{QStringLiteral("mail.demo@example.com"), QStringLiteral("new"), pc, AccountBook::kDefaultVerificationCode}),
         "POST", "/auth/reset", false, R"({"email":"mail.demo@example.com","password":"new","name":"PC","serial":"S1","system":"windows 11","code":"123456"})", false},
        {"delete account", call<AuthApi>(&AuthApi::deleteAccount, DeleteAccountRequest{std::nullopt, QStringLiteral("demomember"), QStringLiteral("pw"), pc, std::nullopt}),
         "POST", "/auth/delete", false, R"({"username":"demomember","password":"pw","name":"PC","serial":"S1","system":"windows 11"})", false},
        {"user", call<UserApi>(&UserApi::fetchUser, true), "POST", "/user", true, "", false},
        {"devices", call<DeviceApi>(&DeviceApi::listDevices), "POST", "/device", true, "", false},
        {"remove device", call<DeviceApi>(&DeviceApi::removeDevice, QStringLiteral("d-2001")), "DELETE", "/device/d-2001", true, "", false},
        {"member", [](ApiClient &c) -> QCoro::Task<qint64> { co_return (co_await MemberApi(c).getMember<Json>(passThrough, true)).code; },
         "GET", "/member", true, "", false},
        {"service configuration", call<MemberApi>(&MemberApi::fetchConfig), "POST", "/member", true, "", false},
        {"bonuses", call<BonusApi>(&BonusApi::getBonuses, false), "GET", "/bonus", true, "", false},
        {"claim bonus", call<BonusApi>(&BonusApi::claimBonus, BonusClaimRequest{QStringLiteral("share")}), "POST", "/bonus", true,
         R"({"name":"share"})", true},
        {"public bonuses", call<PublicApi>(&PublicApi::publicBonuses), "POST", "/public/bonus", false, "", false},
        {"rule", call<PublicApi>(&PublicApi::getRule), "GET", "/public/rule", false, "", false},
        {"legal", call<PublicApi>(&PublicApi::getLegal), "GET", "/public/legal", false, "", false},
        {"products", call<ProductApi>(&ProductApi::getProducts), "POST", "/public/product", false, "{}", false},
        {"affiliate", call<AffiliateApi>(&AffiliateApi::getInfo), "GET", "/affiliate", true, "", false},
        {"downline", call<AffiliateApi>(&AffiliateApi::getDownline, DownlineRequest{2}), "POST", "/affiliate", true, R"({"depth":2})", false},
        {"commission summary", call<CommissionApi>(&CommissionApi::getSummary), "GET", "/commission", true, "", false},
        {"commission history", call<CommissionApi>(&CommissionApi::getHistory), "POST", "/commission", true, "", false},
        {"wallet", call<WalletApi>(&WalletApi::getWallet), "GET", "/wallet", true, "", false},
        {"wallet transactions", call<WalletApi>(&WalletApi::getTransactions), "POST", "/wallet", true, "", false},
        {"withdraw",
         call<WalletApi>(&WalletApi::withdraw, WithdrawRequest{QStringLiteral("N"), QStringLiteral("123"), QStringLiteral("1 St"),
                                                               QStringLiteral("Sydney"), QStringLiteral("2000"), QStringLiteral("AUD")}),
         "PUT", "/wallet", true, R"({"name":"N","account":"123","address":"1 St","city":"Sydney","post":"2000","target_currency":"AUD"})", true},
        {"orders", [](ApiClient &c) -> QCoro::Task<qint64> { co_return (co_await OrderApi(c).getOrders<Json>(passThrough)).code; },
         "GET", "/order", true, "", false},
        {"cancel order", call<OrderApi>(&OrderApi::cancelOrder, QStringLiteral("o-7002")), "DELETE", "/order/o-7002", true, "", false},
        {"create order",
         [](ApiClient &c) -> QCoro::Task<qint64> { co_return (co_await OrderApi(c).createOrder<Json>(QStringLiteral("p-month"), 1, passThrough)).code; },
         "POST", "/order", true, R"({"product_id":"p-month","amount":1})", true},
        {"confirm order",
         [](ApiClient &c) -> QCoro::Task<qint64> { co_return (co_await OrderApi(c).confirmOrder<Json>(QStringLiteral("o-7003"), passThrough)).code; },
         "PUT", "/confirm/order/o-7003", true, "", true},
        {"payment with token, empty promo",
         call<PaymentApi>(&PaymentApi::createPayment, QStringLiteral("card"), QStringLiteral("o-7003"), std::optional<QString>(QString()),
                          std::optional<QString>(QStringLiteral("tok_1"))),
         "POST", "/payment", true, R"({"id":"o-7003","method":"card","token":"tok_1"})", true},
        {"payment with promo, no token",
         call<PaymentApi>(&PaymentApi::createPayment, QStringLiteral("balance"), QStringLiteral("o-7003"),
                          std::optional<QString>(QStringLiteral("WELCOME10")), std::optional<QString>()),
         "POST", "/payment", true, R"({"id":"o-7003","method":"balance","promo_code":"WELCOME10"})", true},
        {"payment poll", call<PaymentApi>(&PaymentApi::confirmPayment, qint64(8801)), "PUT", "/confirm/payment/8801", true, "", true},
        {"subscribe", call<SubscriptionApi>(&SubscriptionApi::subscribe, QStringLiteral("monthly")), "POST", "/subscribe", true,
         R"({"plan_name":"monthly"})", true},
        {"subscription status", call<SubscriptionApi>(&SubscriptionApi::status, QStringLiteral("sub_1")), "GET",
         "/subscribe/status/sub_1", true, "", false},
        {"subscription confirm",
         call<SubscriptionApi>(&SubscriptionApi::confirm, QStringLiteral("sub_1"), QStringLiteral("pi_1"), QStringLiteral("card"),
                               std::optional<QString>()),
         "POST", "/subscribe/confirm", true, R"({"subscription_id":"sub_1","payment_intent_id":"pi_1","method":"card"})", true},
        {"promo", call<PromoApi>(&PromoApi::check, QStringLiteral("FRIEND20")), "POST", "/promo", true, R"({"code":"FRIEND20"})", false},
        {"review", call<ReviewApi>(&ReviewApi::getReview), "GET", "/review", true, "", false},
        {"submit review", call<ReviewApi>(&ReviewApi::submitReview, ReviewRequest{5}), "POST", "/review", true, R"({"stars":5})", true},
        {"servers", call<ServerApi>(&ServerApi::getServers), "GET", "/public/server", false, "", false},
        {"notices", call<NoticeApi>(&NoticeApi::getNotices), "GET", "/notices", true, "", false},
        {"unread count", call<NoticeApi>(&NoticeApi::unreadCount), "GET", "/notices/unread-count", true, "", false},
        {"mark read", call<NoticeApi>(&NoticeApi::markRead, QStringLiteral("11")), "POST", "/notices/11/read", true, "{}", false},
        {"mark all read", call<NoticeApi>(&NoticeApi::markAllRead), "POST", "/notices/read-all", true, "{}", false},
        {"publish notice", call<NoticeApi>(&NoticeApi::publish, QStringLiteral("T"), QStringLiteral("C")), "POST", "/admin/notices", true,
         R"({"title":"T","content":"C"})", true, "demo-token-1004"},
        {"tickets", [](ApiClient &c) -> QCoro::Task<qint64> { co_return (co_await TicketApi(c).getTickets<Json>(passThrough)).code; },
         "GET", "/ticket", true, "", false},
        {"create ticket",
         [](ApiClient &c) -> QCoro::Task<qint64> {
             // A braced list of pairs whose first items are strings becomes a JSON object. The
             // expected body has subject before content, so the insertion order has to survive;
             // sorted keys would put content first.
             Json body = {{"subject", "S"}, {"content", "C"}};
             co_return (co_await TicketApi(c).createTicket<Json>(std::move(body), passThrough)).code;
         },
         "POST", "/ticket", true, R"({"subject":"S","content":"C"})", true},
        {"reply ticket",
         [](ApiClient &c) -> QCoro::Task<qint64> {
             // Even a single pair becomes an object here, {"response":"R"}, and not an array of
             // two texts.
             Json body = {{"response", "R"}};
             // The ticket number goes into the path, "/ticket/41", and does not appear in the
             // body.
             co_return (co_await TicketApi(c).replyTicket<Json>(41, std::move(body), passThrough)).code;
         },
         "PUT", "/ticket/41", true, R"({"response":"R"})", true},
    };
    return r;
}

// Reads an answer's data from the directory named by the environment variable. If the file cannot
// be opened the result is the JSON text null, which still fits into an envelope, so the test fails
// at its own comparisons instead of on broken JSON.
QByteArray fixture(const char *name)
{
    // With the variable unset the path would start at the root directory, so the test entry has to
    // set it.
    QFile f(qEnvironmentVariable("VANTOREL_API_TEST_DATA") + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("null");
}

} // namespace

// Qt Test runs a slot once for each row of the _data slot of the same name, with init() before and
// cleanup() after every run. Rows therefore share no request log, scripted replies or token, and
// can be run alone or in another order.
class TstEndpoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void routesAgainstDemoData_data();
    void routesAgainstDemoData();
    void creatingRoutesSentOnceOnTimeout_data();
    void creatingRoutesSentOnceOnTimeout();
    void readsAndPollsKeepRetries();
    void idsStayOneSegment_data();
    void idsStayOneSegment();
    void answersFromFixtures();
    void ruleAndLegalShapes_data();
    void ruleAndLegalShapes();
    void bonusListOnlyAsList_data();
    void bonusListOnlyAsList();

private:
    NetStack m_stack;
    // This and the two members below are references to the stack's pointers, not copies of them.
    // They show what open() has just put there without being set again, and they must be declared
    // after m_stack.
    VirtualClock *&m_vclock = m_stack.clock;
    LocalService *&m_service = m_stack.api;
    ApiClient *&m_client = m_stack.client;
};

// If the stack does not open, QVERIFY leaves at once, before the client is touched, and Qt Test
// skips the test function.
void TstEndpoints::init()
{
    QVERIFY(m_stack.open());
    // The member's token, which holds for every test that sets none itself.
    // routesAgainstDemoData() replaces it with the token of its row.
    m_client->setAuthToken(QStringLiteral("demo-token-1001"));
}

// Also runs after a failed comparison, so a test that returned early leaves no open stack to the
// next row.
void TstEndpoints::cleanup()
{
    m_stack.end();
}

void TstEndpoints::routesAgainstDemoData_data()
{
    // The column holds the row's position and not the Route, so Route needs no meta type.
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(routes().size()); ++i)
        QTest::newRow(routes()[i].name) << i;
}

// Nothing is scripted here: the demo data answers. Each row thus checks the request in the log and
// also that the converter accepts the service's own answer.
void TstEndpoints::routesAgainstDemoData()
{
    QFETCH(int, index);
    const Route &r = routes()[index];
    // Set before the call starts. The row that publishes a notice brings its own token because the
    // member would be refused.
    m_client->setAuthToken(QString::fromLatin1(r.token));
    const qint64 code = valueOf(runToEnd(r.run(*m_client), *m_vclock));
    // The demo answers every route in the shape its converter reads.
    QCOMPARE(code, 0);
    // Exactly one request: neither a retry nor an additional call may hide behind a good code. The
    // check also guards first() below, since a failed QCOMPARE returns.
    QCOMPARE(m_service->requests().size(), 1);
    const LoggedRequest sent = m_service->requests().first();
    QCOMPARE(sent.method, r.method);
    QCOMPARE(sent.route, r.route);
    // For an open route the expected value is empty, which shows that the token was not sent
    // along.
    QCOMPARE(sent.header("Authorization"), r.auth ? "Bearer " + r.token : QByteArray());
    QCOMPARE(sent.body, r.body);
}

void TstEndpoints::creatingRoutesSentOnceOnTimeout_data()
{
    QTest::addColumn<int>("index");
    // The index remains the position in the whole table, not among the rows chosen here, because
    // the test looks it up in routes().
    for (int i = 0; i < int(routes().size()); ++i)
        if (routes()[i].sentOnce)
            QTest::newRow(routes()[i].name) << i;
}

// A request that creates or pays for something may have been carried out although its answer never
// came. Repeating it could do so twice, so these routes must give up after the first attempt.
void TstEndpoints::creatingRoutesSentOnceOnTimeout()
{
    QFETCH(int, index);
    const Route &r = routes()[index];
    m_service->script(r.method, r.route, ScriptedReply::hang(), -1);
    // Both tests in which the service hangs pass true here; the calls that expect an answer leave
    // it out.
    const qint64 code = valueOf(runToEnd(r.run(*m_client), *m_vclock, true));
    // The service sent nothing, so the 408 is the client's own code for the timeout.
    QCOMPARE(code, 408);
    // This is the real check: a repeated request would make the count 2 even if the code stayed
    // 408.
    QCOMPARE(m_service->count(r.method, r.route), 1);
}

// The counterpart for a call that may be repeated. Three requests hang and the fourth reaches the
// demo data, so the count is 3 + 1 = 4 and the caller sees a plain success.
void TstEndpoints::readsAndPollsKeepRetries()
{
    m_service->script("GET", "/subscribe/status/sub_1", ScriptedReply::hang(), 3);
    const auto response = valueOf(runToEnd(SubscriptionApi(*m_client).status(QStringLiteral("sub_1")), *m_vclock, true));
    QCOMPARE(response.code, 0);
    QCOMPARE(m_service->count("GET", "/subscribe/status/sub_1"), 4);
    // Shows that the data of the fourth answer arrived, not just a good code.
    QVERIFY(response.data->contains("status"));
}

// An id must fill one path segment whatever characters it holds. Each row has a route with the id
// at the end and one with the id in the middle, where a wrongly encoded id would also change or
// cut off the "/read" behind it.
void TstEndpoints::idsStayOneSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("deviceRoute");
    QTest::addColumn<QByteArray>("noticeRoute");
    // Unencoded, "/device/../admin/notices" would resolve to "/admin/notices". With each slash as
    // %2F the two dots are no longer a whole segment and may stay as they are.
    QTest::newRow("slash") << "../admin/notices" << QByteArray("/device/..%2Fadmin%2Fnotices")
                           << QByteArray("/notices/..%2Fadmin%2Fnotices/read");
    // A bare "?" would begin the query, so "/notices/7?all=1/read" would address "/notices/7".
    QTest::newRow("query") << "7?all=1" << QByteArray("/device/7%3Fall%3D1") << QByteArray("/notices/7%3Fall%3D1/read");
    // A bare "#" would begin a fragment, which is not sent to a server: the path would end at "a
    // b".
    QTest::newRow("space and hash") << "a b#c" << QByteArray("/device/a%20b%23c") << QByteArray("/notices/a%20b%23c/read");
    // Whole-segment dots would be dot segments: "/notices/../read" is "/read".
    QTest::newRow("dot") << "." << QByteArray("/device/%252E") << QByteArray("/notices/%252E/read");
    // URL rules treat %2E as a dot as well, so encoding once would still give a dot segment. The
    // percent sign is encoded too: ".." becomes "%2E%2E" and then "%252E%252E".
    QTest::newRow("two dots") << ".." << QByteArray("/device/%252E%252E") << QByteArray("/notices/%252E%252E/read");
    QTest::newRow("dots inside a name") << "a..b" << QByteArray("/device/a..b") << QByteArray("/notices/a..b/read");
}

void TstEndpoints::idsStayOneSegment()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, deviceRoute);
    QFETCH(QByteArray, noticeRoute);
    // Both replies are filed under the encoded routes, so the calls get these answers when they
    // ask for exactly those paths.
    m_service->script("DELETE", deviceRoute, ScriptedReply::envelope(0, "removed"));
    m_service->script("POST", noticeRoute, ScriptedReply::envelope(0, "read", "{}"));
    QCOMPARE(valueOf(runToEnd(DeviceApi(*m_client).removeDevice(id), *m_vclock)).code, 0);
    QCOMPARE(valueOf(runToEnd(NoticeApi(*m_client).markRead(id), *m_vclock)).code, 0);
    // The calls ran one after the other, so the log order is the call order.
    QCOMPARE(m_service->requests().at(0).route, deviceRoute);
    QCOMPARE(m_service->requests().at(1).route, noticeRoute);
}

// Reads recorded answers through the real converters, then two answers that lack a required field.
// All steps share one stack, and each scripts its reply just before its call.
void TstEndpoints::answersFromFixtures()
{
    m_service->script("GET", "/public/server", ScriptedReply::envelope(0, "ok", fixture("servers.json")));
    const auto servers = valueOf(runToEnd(ServerApi(*m_client).getServers(), *m_vclock));
    QCOMPARE(servers.code, 0);
    // Checked before at(0) and at(1) are read, as a failed QCOMPARE leaves the test here.
    QCOMPARE(servers.data->size(), std::size_t(2));
    QCOMPARE(servers.data->at(0).country, QStringLiteral("JP"));
    QVERIFY(servers.data->at(0).premium);
    QCOMPARE(servers.data->at(1).status, QStringLiteral("active"));

    m_service->script("POST", "/device", ScriptedReply::envelope(0, "ok", fixture("device_list.json")));
    const auto devices = valueOf(runToEnd(DeviceApi(*m_client).listDevices(), *m_vclock));
    QCOMPARE(devices.data->devices.size(), std::size_t(2));
    QCOMPARE(devices.data->deviceLimit, std::optional<qint64>(3));

    m_service->script("POST", "/user", ScriptedReply::envelope(0, "ok", fixture("user.json")));
    const auto user = valueOf(runToEnd(UserApi(*m_client).fetchUser(), *m_vclock));
    QCOMPARE(user.data->id, QStringLiteral("42"));
    // Writes the record back to JSON to check the key names of the map form. get<std::string>()
    // throws if a value is not text, so the type is checked with the value.
    const Json map = user.data->toJson();
    QCOMPARE(map["role"].get<std::string>(), std::string("admin"));
    QCOMPARE(map["balance"].get<int>(), 1250);
    QCOMPARE(map["referral_code"].get<std::string>(), std::string("DEMO42"));

    // A wallet without its currency cannot be read: the call ends as a bad answer.
    m_service->script("GET", "/wallet", ScriptedReply::envelope(0, "ok", R"({"id":"w","balance":1,"status":"active"})"));
    const auto wallet = valueOf(runToEnd(WalletApi(*m_client).getWallet(), *m_vclock));
    // The envelope said 0. The 500 comes from the client, because the data could not be turned
    // into a wallet.
    QCOMPARE(wallet.code, 500);
    QCOMPARE(wallet.message, QStringLiteral("Invalid response format from server"));

    m_service->script("GET", "/affiliate", ScriptedReply::envelope(0, "ok", R"({"id":1,"code":"C"})"));
    const auto affiliate = valueOf(runToEnd(AffiliateApi(*m_client).getInfo(), *m_vclock));
    QCOMPARE(affiliate.code, 500);
    // Here the message names the absent field, unlike the general text for the wallet. Both end
    // with code 500, so a caller can treat them alike.
    QCOMPARE(affiliate.message, QStringLiteral("Unexpected error: API missing required field: tier"));
}

// The scripted envelope is code 0 with message "ok" in every row. A 500 in the code column is
// therefore made while the client reads the data.
void TstEndpoints::ruleAndLegalShapes_data()
{
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("rule object") << QByteArray("/public/rule") << QByteArray(R"({"rule":{"id":9}})") << qint64(0) << "ok";
    QTest::newRow("first of rules") << QByteArray("/public/rule") << fixture("rule.json") << qint64(0) << "ok";
    // An empty list has no first entry to return and must end as an error, not as a success
    // without data.
    QTest::newRow("rules empty") << QByteArray("/public/rule") << QByteArray(R"({"rules":[]})") << qint64(500)
                                 << "Unexpected error: No rule found";
    QTest::newRow("first of legals") << QByteArray("/public/legal") << fixture("legal.json") << qint64(0) << "ok";
    QTest::newRow("no legal") << QByteArray("/public/legal") << QByteArray(R"({"legals":[]})") << qint64(500)
                              << "Unexpected error: No legal document found";
}

void TstEndpoints::ruleAndLegalShapes()
{
    QFETCH(QByteArray, route);
    QFETCH(QByteArray, data);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    m_service->script("GET", route, ScriptedReply::envelope(0, "ok", data));
    PublicApi api(*m_client);
    // The two calls return different types, so each needs its own branch. A row with another route
    // would be treated as the legal document.
    if (route == "/public/rule") {
        const auto response = valueOf(runToEnd(api.getRule(), *m_vclock));
        QCOMPARE(response.code, code);
        QCOMPARE(response.message, message);
        // The data is read in the rows that expect success; the error rows end with the message.
        if (code == 0)
            QVERIFY(response.data->contains("id"));
    } else {
        const auto response = valueOf(runToEnd(api.getLegal(), *m_vclock));
        QCOMPARE(response.code, code);
        QCOMPARE(response.message, message);
        if (code == 0)
            QCOMPARE(response.data->privacyPolicy, QStringLiteral("Privacy"));
    }
}

// The second row holds one bonus inside an object and still expects 0: the call does not look into
// a wrapper.
void TstEndpoints::bonusListOnlyAsList_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");
    QTest::newRow("list") << QByteArray(R"([{"name":"signup","days":3},{"name":"share","days":1}])") << 2;
    QTest::newRow("object") << QByteArray(R"({"bonuses":[{"name":"signup","days":3}]})") << 0;
}

void TstEndpoints::bonusListOnlyAsList()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    m_service->script("GET", "/bonus", ScriptedReply::envelope(0, "ok", data));
    const auto response = valueOf(runToEnd(BonusApi(*m_client).getBonuses(), *m_vclock));
    // The code is 0 in both rows, so a caller cannot tell an answer of the wrong shape from an
    // empty list by the code.
    QCOMPARE(response.code, 0);
    QCOMPARE(int(response.data->size()), count);
}

// Runs the class under a QCoreApplication, which gives the event loop that the network needs but
// no GUI. The .moc include has to follow because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TstEndpoints)
#include "tst_endpoints.moc"
