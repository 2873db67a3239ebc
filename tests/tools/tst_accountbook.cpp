// The local service's account book, through the app's own client: what one request
// changes shows in the next answer, and each token sees its own account.

#include "endpoints.h"
#include "netstack.h"

#include <QTest>

namespace {

// The machine for requests that do not care which one it is. Its serial S1 is looked for after a
// registration, and it is not among the demo e-mail account's devices.
const DeviceFields kPc{QStringLiteral("PC"), QStringLiteral("S1"), QStringLiteral("windows 11")};

// Name and serial both follow the argument, so two different serials give two machines that have
// nothing but the system in common.
DeviceFields machine(const QString &serial)
{
    return DeviceFields{QStringLiteral("PC ") + serial, serial, QStringLiteral("windows 11")};
}

// Compares the ids as JSON values, so numbers (tickets) and strings (orders, notices) both work.
// The result is a copy and stays valid after the list is gone. Without a match it is null; every
// element must have an "id", since a const lookup does not add one.
Json byId(const Json &list, const Json &id)
{
    for (const auto &item : list)
        if (item["id"] == id)
            return item;
    return nullptr;
}

} // namespace

// Sends requests through the app's ApiClient to a LocalService in the same process and runs them
// to their end on a virtual clock. A change is mostly judged by a second request, not by the
// answer to the first; a few tests also look straight into the service's book. Typed calls such as
// DeviceApi show what the app would read, while call() sends bodies and paths the typed ones
// cannot. The client holds one token at a time, so each helper sets or clears it first.
class TstAccountBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Run around every test and every data row, so an account deleted or a balance spent in one
    // row is back for the next.
    void init();
    void cleanup();
    void emailRegistrationTakesTheCodeThenSignsIn();
    void registrationRefusals_data();
    void registrationRefusals();
    void deviceRemovalAndOrderCancelShowInTheNextAnswer();
    void twoTokensSeeTheirOwnData();
    void walletTicketsAndBonusesKeepTheirState();
    void theBookTakesWhatNobodyHeardAbout_data();
    void theBookTakesWhatNobodyHeardAbout();
    void paymentsLandOnTheAccount_data();
    void paymentsLandOnTheAccount();
    void noticesKeepEachAccountsReadMarks();
    void ratingIsKeptOnTheAccount();
    void ratingRefusals_data();
    void ratingRefusals();
    void guestCallKeepsOneGuestPerMachine();
    void demoAccounts_data();
    void demoAccounts();
    void emailAccountDeletionTakesTheCodeAndEndsItsToken();
    void deletionOfAnAccountTheBookDoesNotHoldIsRefused();
    void passwordResetTakesTheCodeAndChangesThePassword_data();
    void passwordResetTakesTheCodeAndChangesThePassword();
    void passwordResetRefusals_data();
    void passwordResetRefusals();
    void ticketsKeepTheirOpeningTextOutOfTheConversation();
    void tokensTheBookNeverIssuedNameTheDemoMember();

private:
    // A raw request that gives back the service's code and JSON. An empty token sends it without
    // any sign-in, which is how a missing token is tested.
    ApiResponse<Json> call(const char *method, const QString &path, const std::string &token = {},
                           std::optional<Json> body = std::nullopt)
    {
        // The token stays on the client after the call, so a typed API used next acts for this
        // account unless it is set again.
        m_client->setAuthToken(token.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(token)));
        RequestOptions o;
        o.requiresAuth = !token.empty();
        // Without retries one call is one request, and a refusal such as 429 comes back as it is
        // instead of being tried again.
        o.retry = false;
        o.body = std::move(body);
        return valueOf(runToEnd(m_client->request(path, QString::fromLatin1(method), std::move(o)), *m_vclock));
    }
    // Registers as somebody signed out: a token left by an earlier call is cleared first.
    ApiResponse<AuthToken> registerAccount(RegisterRequest request)
    {
        m_client->setAuthToken(std::nullopt);
        return valueOf(runToEnd(AuthApi(*m_client).registerAccount(std::move(request)), *m_vclock));
    }
    ApiResponse<AuthToken> login(const QString &identifier, const QString &password)
    {
        m_client->setAuthToken(std::nullopt);
        const bool mail = identifier.contains(QLatin1Char('@'));
        LoginRequest request{mail ? std::optional<QString>(identifier) : std::nullopt,
                             mail ? std::nullopt : std::optional<QString>(identifier), password, kPc};
        return valueOf(runToEnd(AuthApi(*m_client).login(std::move(request)), *m_vclock));
    }
    // A user-name account of its own machine; its token.
    std::string newAccount(const QString &username)
    {
        // The user name also serves as the machine's serial, so the account "ann" owns a device
        // that can be removed as /device/ann.
        const auto made = registerAccount(
            RegisterRequest{std::nullopt, username, QStringLiteral("password1"), machine(username), std::nullopt, std::nullopt});
        // QCOMPARE returns without a value when it fails, which a function returning a string
        // cannot do. Inside the lambda it only records the failure, and the helper goes on to
        // return an empty token.
        [&] { QCOMPARE(made.code, 0); }();
        return made.data ? made.data->token.toStdString() : std::string();
    }
    // The caller's rating as the app reads it.
    ApiResponse<Rating> rating(const std::string &token)
    {
        m_client->setAuthToken(QString::fromStdString(token));
        return valueOf(runToEnd(ReviewApi(*m_client).getReview(), *m_vclock));
    }
    ApiResponse<Rating> rate(const std::string &token, qint64 stars)
    {
        m_client->setAuthToken(QString::fromStdString(token));
        return valueOf(runToEnd(ReviewApi(*m_client).submitReview(ReviewRequest{stars}), *m_vclock));
    }
    // With std::nullopt as the code this is the first step, in which the service asks for one;
    // with a code it is the second. The device is passed because the answer names the one the
    // session runs on.
    ApiResponse<Json> reset(const QString &email, const QString &password, std::optional<QString> code,
                            const DeviceFields &device = kPc)
    {
        m_client->setAuthToken(std::nullopt);
        return valueOf(runToEnd(AuthApi(*m_client).resetPassword(ResetPasswordRequest{email, password, device, code}), *m_vclock));
    }
    ApiResponse<Json> removeAccount(DeleteAccountRequest request)
    {
        m_client->setAuthToken(std::nullopt);
        return valueOf(runToEnd(AuthApi(*m_client).deleteAccount(std::move(request)), *m_vclock));
    }
    // Gives null JSON when the answer has no data.
    Json user(const std::string &token) { return call("POST", QStringLiteral("/user"), token).data.value_or(nullptr); }
    // The name must be one of the book's demo accounts, as the pointer from findDemo() is
    // dereferenced at once.
    std::string demoToken(const char *name) { return m_service->book().demoToken(*m_service->book().findDemo(name)); }

    NetStack m_stack;
    // References to the stack's own pointers, not copies: they follow whatever open() puts there
    // in init(), while a copy would keep the value from when the test object was made.
    VirtualClock *&m_vclock = m_stack.clock;
    LocalService *&m_service = m_stack.api;
    ApiClient *&m_client = m_stack.client;
};

void TstAccountBook::init()
{
    QVERIFY(m_stack.open());
}

void TstAccountBook::cleanup()
{
    m_stack.end();
}

void TstAccountBook::emailRegistrationTakesTheCodeThenSignsIn()
{
    const QString mail = QStringLiteral("new.user@example.com");
    // Taken straight from the book, since no mail is delivered in a test. The wrong code used
    // below has to differ from it.
    const QString code = m_service->book().verificationCode();
    RegisterRequest request{mail, std::nullopt, QStringLiteral("password1"), kPc, std::nullopt, std::nullopt};

    // Without a code the service "mails" one and says so, in the words the app looks for.
    const auto first = registerAccount(request);
    // 401 stands here for "a code is needed". The app tells it from a failed sign-in by the words
    // of the message, which is why those are checked too.
    QCOMPARE(first.code, 401);
    QVERIFY2(first.message.toLower().contains(QStringLiteral("verification required")), qPrintable(first.message));

    request.code = QStringLiteral("000000");
    // A wrong code is refused without using up the right one: the next request, with the same data
    // and the right code, succeeds.
    QCOMPARE(registerAccount(request).code, 400);

    request.code = code;
    const auto made = registerAccount(request);
    QCOMPARE(made.code, 0);
    const std::string token = made.data->token.toStdString();
    QVERIFY(!token.empty());
    const Json profile = user(token);
    QCOMPARE(textOf(profile, "email"), mail.toStdString());
    QCOMPARE(textOf(profile, "status"), std::string("active"));
    // The registering machine is the account's device.
    QCOMPARE(textOf(profile["device"], "serial"), std::string("S1"));

    // Signing in finds the account by its address (in any letter case) and its password.
    const auto signedIn = login(mail.toUpper(), QStringLiteral("password1"));
    QCOMPARE(signedIn.code, 0);
    // The accounts are compared by id, so the test does not depend on whether a second sign-in
    // hands out the same token.
    QVERIFY(user(signedIn.data->token.toStdString())["id"] == profile["id"]);
    // A registered account checks its password from the start, unlike a demo account, which takes
    // any until a reset sets one.
    QCOMPARE(login(mail, QStringLiteral("password2")).code, 401);

    // The address is taken now, with or without a code.
    QCOMPARE(registerAccount(request).code, 409);
}

void TstAccountBook::registrationRefusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    // The address is written in capitals on purpose: it counts as taken in any letter case.
    QTest::newRow("a demo account's address") << "DEMO@example.com" << "" << "password1" << 409;
    QTest::newRow("a demo account's user name") << "" << "demomember" << "password1" << 409;
    // 400 for a request that is incomplete, against 409 for a name or address somebody already
    // has.
    QTest::newRow("no password") << "" << "someone" << "" << 400;
}

void TstAccountBook::registrationRefusals()
{
    QFETCH(QString, email);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, code);
    // A table cell cannot hold "left out", so an empty string stands for it and becomes
    // std::nullopt. The request then lacks the field instead of carrying an empty one.
    auto optional = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    const auto answer = registerAccount(RegisterRequest{optional(email), optional(username), optional(password), kPc,
                                                        m_service->book().verificationCode(), std::nullopt});
    // The right code was sent along, so the e-mail row is refused for its address and not asked
    // for a code first.
    QCOMPARE(answer.code, qint64(code));
    QVERIFY(!answer.message.isEmpty());
}

void TstAccountBook::deviceRemovalAndOrderCancelShowInTheNextAnswer()
{
    const std::string token = demoToken("email");
    m_client->setAuthToken(QString::fromStdString(token));
    const auto before = valueOf(runToEnd(DeviceApi(*m_client).listDevices(), *m_vclock));
    QCOMPARE(before.code, 0);
    QCOMPARE(before.data->devices.size(), std::size_t(2));
    // The last of the two devices is removed, so the one at the front has to remain.
    const QString serial = before.data->devices.back().serial;

    // The app names the device by its serial.
    QCOMPARE(valueOf(runToEnd(DeviceApi(*m_client).removeDevice(serial), *m_vclock)).code, 0);
    // The list is fetched anew, so this checks what the book holds and not what the removal
    // answered.
    const auto after = valueOf(runToEnd(DeviceApi(*m_client).listDevices(), *m_vclock));
    QCOMPARE(after.data->devices.size(), std::size_t(1));
    QVERIFY(after.data->devices.front().serial != serial);

    // A new order is pending; its cancel marks it, and only a pending order cancels.
    const auto created = call("POST", QStringLiteral("/order"), token, Json{{"product_id", "p-month"}, {"amount", 2}});
    QCOMPARE(created.code, 0);
    // Order ids are strings, unlike ticket ids; the cancel below takes this one out as a
    // std::string.
    const Json id = (*created.data)["id"];
    QCOMPARE(textOf(byId((*call("GET", QStringLiteral("/order"), token).data)["orders"], id), "status"), std::string("pending"));
    m_client->setAuthToken(QString::fromStdString(token));
    QCOMPARE(valueOf(runToEnd(OrderApi(*m_client).cancelOrder(QString::fromStdString(id.get<std::string>())), *m_vclock)).code, 0);
    // A cancelled order stays in the list with its amount unchanged; only its status moves from
    // pending to cancelled.
    const Json orders = (*call("GET", QStringLiteral("/order"), token).data)["orders"];
    QCOMPARE(textOf(byId(orders, id), "status"), std::string("cancelled"));
    QCOMPARE(byId(orders, id)["amount"].get<int>(), 2);
    // The second cancel of the same order is refused, because it is no longer pending.
    QCOMPARE(call("DELETE", QStringLiteral("/order/") + QString::fromStdString(id.get<std::string>()), token).code, 400);
    QCOMPARE(call("DELETE", QStringLiteral("/order/o-7003"), token).code, 400); // completed
}

void TstAccountBook::twoTokensSeeTheirOwnData()
{
    const std::string ann = newAccount(QStringLiteral("ann"));
    const std::string bob = newAccount(QStringLiteral("bob"));
    // Equal tokens would make the rest meaningless, as both names would read one account.
    QVERIFY(ann != bob);
    QCOMPARE(textOf(user(ann), "username"), std::string("ann"));
    QCOMPARE(textOf(user(bob), "username"), std::string("bob"));

    // Ann makes one change of each kind: her only device goes, one order and one ticket come. Her
    // lists must then count 0, 1 and 1, while Bob's stay at 1, 0 and 0.
    QCOMPARE(call("DELETE", QStringLiteral("/device/ann"), ann).code, 0);
    QCOMPARE(call("POST", QStringLiteral("/order"), ann, Json{{"product_id", "p-year"}, {"amount", 1}}).code, 0);
    QCOMPARE(call("POST", QStringLiteral("/ticket"), ann, Json{{"subject", "S"}, {"content", "C"}}).code, 0);

    QCOMPARE((*call("POST", QStringLiteral("/device"), ann).data)["devices"].size(), std::size_t(0));
    QCOMPARE((*call("GET", QStringLiteral("/order"), ann).data)["orders"].size(), std::size_t(1));
    QCOMPARE((*call("GET", QStringLiteral("/ticket"), ann).data)["tickets"].size(), std::size_t(1));
    const Json bobDevices = (*call("POST", QStringLiteral("/device"), bob).data)["devices"];
    QCOMPARE(bobDevices.size(), std::size_t(1));
    // The device left in Bob's list is his own; the count alone would not show that.
    QCOMPARE(textOf(bobDevices[0], "serial"), std::string("bob"));
    QCOMPARE((*call("GET", QStringLiteral("/order"), bob).data)["orders"].size(), std::size_t(0));
    QCOMPARE((*call("GET", QStringLiteral("/ticket"), bob).data)["tickets"].size(), std::size_t(0));

    // The demo member's data is its own too.
    QCOMPARE((*call("GET", QStringLiteral("/order"), demoToken("member")).data)["orders"].size(), std::size_t(4));
}

void TstAccountBook::theBookTakesWhatNobodyHeardAbout_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("code"); // what the app's client made of it
    // The service stopped while the request came in, and let go after the client gave up.
    QTest::newRow("stopped, then let go") << "stopped" << qint64(408);
    // The service did its work; a gateway's page or a dropped connection reached the app.
    QTest::newRow("a gateway's page after the work") << "page" << qint64(500);
    // No HTTP answer arrives at all in this row, so the code is the client's own -1.
    QTest::newRow("a reset after the work") << "reset" << qint64(-1);
}

// What a test of an answer nobody could read needs of the book: the withdrawal is taken
// all the same, once.
void TstAccountBook::theBookTakesWhatNobodyHeardAbout()
{
    QFETCH(QString, how);
    QFETCH(qint64, code);
    const std::string token = demoToken("member");
    // Read before the service is paused or scripted, to compare the withdrawn amount with it at
    // the end.
    const qint64 available = (*call("GET", QStringLiteral("/wallet"), token).data)["available_balance"].get<qint64>();
    const Json details = {{"name", "N"}, {"account", "123"}, {"address", "1 St"}, {"city", "Sydney"}, {"post", "2000"},
                          {"target_currency", "AUD"}};
    m_client->setAuthToken(QString::fromStdString(token));
    // Built by hand instead of through call(), because runToEnd() takes a further argument here.
    // Retries are off, as a repeated PUT would blur the count at the end.
    RequestOptions o;
    o.requiresAuth = true;
    o.retry = false;
    o.body = details;
    // Three ways to lose the answer. A paused service leaves the request waiting until the client
    // gives up; the other two let the book do the work by takenByBook() and then send a page or
    // cut the connection.
    if (how == QLatin1String("stopped"))
        m_service->pause();
    else if (how == QLatin1String("page"))
        m_service->script("PUT", "/wallet",
                          ScriptedReply::raw(504, "<html><body>504 Gateway Timeout</body></html>", "text/html").takenByBook());
    else
        m_service->script("PUT", "/wallet", ScriptedReply::reset().takenByBook());
    const auto answer =
        valueOf(runToEnd(m_client->request(QStringLiteral("/wallet"), QStringLiteral("PUT"), o), *m_vclock, true));
    QCOMPARE(answer.code, code);
    // The code was not given by the service, so the app cannot conclude from it that the
    // withdrawal failed.
    QVERIFY(!answer.fromService);
    if (how == QLatin1String("stopped")) {
        // Nothing was looked at while it stood still.
        QCOMPARE(m_service->waitingCount(), 1);
        // This is the difference from the other two rows: the client has already given up and the
        // book is still unchanged. The withdrawal happens only when resume() lets the one waiting
        // request go.
        QCOMPARE(m_service->book().findDemo("member")->withdrawals.size(), std::size_t(0));
        QCOMPARE(m_service->resume(), 1);
    }
    // From here all three rows must look alike: nothing available, one withdrawal of the whole
    // former amount, and a single PUT counted.
    const Json after = *call("GET", QStringLiteral("/wallet"), token).data;
    QCOMPARE(after["available_balance"].get<qint64>(), qint64(0));
    const OJson &withdrawals = m_service->book().findDemo("member")->withdrawals;
    QCOMPARE(withdrawals.size(), std::size_t(1));
    QCOMPARE(withdrawals[0]["amount"].get<qint64>(), available);
    QCOMPARE(m_service->count("PUT", "/wallet"), 1);
}

void TstAccountBook::walletTicketsAndBonusesKeepTheirState()
{
    const std::string token = demoToken("member");
    const Json wallet = *call("GET", QStringLiteral("/wallet"), token).data;
    const qint64 available = wallet["available_balance"].get<qint64>();
    // With nothing available the first withdrawal would prove nothing, so the demo data is checked
    // first.
    QVERIFY(available > 0);

    // A withdrawal takes the available balance; there is nothing left for a second one.
    const Json details = {{"name", "N"}, {"account", "123"}, {"address", "1 St"}, {"city", "Sydney"}, {"post", "2000"},
                          {"target_currency", "AUD"}};
    QCOMPARE(call("PUT", QStringLiteral("/wallet"), token, details).code, 0);
    const Json after = *call("GET", QStringLiteral("/wallet"), token).data;
    QCOMPARE(after["available_balance"].get<qint64>(), qint64(0));
    // Only the available part leaves the balance; whatever was not available yet has to remain in
    // it.
    QCOMPARE(after["balance"].get<qint64>(), wallet["balance"].get<qint64>() - available);
    const Json transactions = (*call("POST", QStringLiteral("/wallet"), token).data)["transactions"];
    // The withdrawal is looked for at the front of the list, whereas paymentsLandOnTheAccount()
    // finds its new transactions at the end.
    QVERIFY(transactions.front()["type"] == "debit" && transactions.front()["reason"] == "withdrawal");
    QCOMPARE(transactions.front()["amount"].get<qint64>(), available);
    // The user record carries the balance too, and it has to agree with the wallet after a change.
    QCOMPARE(user(token)["balance"].get<qint64>(), after["balance"].get<qint64>());
    QCOMPARE(call("PUT", QStringLiteral("/wallet"), token, details).code, 400);

    // A reply lands on its ticket.
    const Json ticket = *call("POST", QStringLiteral("/ticket"), token, Json{{"subject", "Slow"}, {"content", "Tokyo is slow"}}).data;
    QCOMPARE(textOf(ticket, "subject"), std::string("Slow"));
    // A new ticket is listed first.
    QVERIFY((*call("GET", QStringLiteral("/ticket"), token).data)["tickets"][0]["id"] == ticket["id"]);
    // The second new ticket of a run meets the service's wait.
    const auto second = call("POST", QStringLiteral("/ticket"), token, Json{{"subject", "Again"}, {"content", "Still"}});
    // The code is 429 and the text names the wait. The refused ticket must not disturb the first
    // one, whose reply is sent next.
    QCOMPARE(second.code, 429);
    QVERIFY(second.message.contains(QStringLiteral("Please wait 15 minutes")));
    QCOMPARE(call("PUT", QStringLiteral("/ticket/") + QString::number(ticket["id"].get<int>()), token,
                  Json{{"response", "Still slow"}}).code, 0);
    const Json tickets = (*call("GET", QStringLiteral("/ticket"), token).data)["tickets"];
    const Json kept = byId(tickets, ticket["id"]);
    // Exactly one response: the reply itself. The ticket's opening text is not counted among them.
    QCOMPARE(kept["responses"].size(), std::size_t(1));
    QVERIFY(kept["responses"][0]["txt"] == "Still slow");
    QVERIFY(kept["responses"][0]["from"] == "user");
    // A conversation the service keeps as JSON text takes the reply in the same form.
    QCOMPARE(call("PUT", QStringLiteral("/ticket/40"), token, Json{{"response", "Any news?"}}).code, 0);
    const Json textual = byId((*call("GET", QStringLiteral("/ticket"), token).data)["tickets"], Json(40));
    // The demo ticket 40 keeps its responses as a string holding JSON. The reply must leave it a
    // string, and after parsing there are two messages, the earlier one and the new one.
    QVERIFY(textual["responses"].is_string());
    const Json conversation = Json::parse(textual["responses"].get<std::string>());
    QCOMPARE(conversation.size(), std::size_t(2));
    QVERIFY(conversation[1]["txt"] == "Any news?");

    // A claimed bonus is claimed once and adds its day to the membership.
    const auto expiry = [&] {
        // Asks the service again on every call, so before and after are two separate answers.
        return QDateTime::fromString(QString::fromStdString(textOf(*call("GET", QStringLiteral("/member"), token).data, "expired_at")),
                                     Qt::ISODate);
    };
    const QDateTime before = expiry();
    QCOMPARE(call("POST", QStringLiteral("/bonus"), token, Json{{"name", "share_bonus"}}).code, 0);
    // One day is 86,400 seconds. The compare can be exact because the day is added to the stored
    // expiry and not to the current time.
    QCOMPARE(before.secsTo(expiry()), qint64(86400));
    Json share;
    const Json bonuses = *call("GET", QStringLiteral("/bonus"), token).data;
    // If the list had no such bonus, share would stay null and both checks after the loop would
    // fail.
    for (const auto &b : bonuses)
        if (b["name"] == "share_bonus")
            share = b;
    QVERIFY(share["claimed"] == true);
    QVERIFY(share["available"] == false);
    QCOMPARE(call("POST", QStringLiteral("/bonus"), token, Json{{"name", "share_bonus"}}).code, 400);
}

void TstAccountBook::paymentsLandOnTheAccount_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("promo");
    QTest::addColumn<int>("code");       // of the payment
    QTest::addColumn<qint64>("wallet");   // the change of the available balance
    QTest::addColumn<QString>("reason");  // of the transaction it adds, "" for none
    QTest::addColumn<int>("days");        // added to the membership

    // Two days at 1.99 take 398 cents from the wallet. Money leaving is negative in this column,
    // and the days are those bought.
    QTest::newRow("two days from the balance") << "member" << "p-day" << 2 << "balance" << "" << 0 << qint64(-398)
                                               << "purchase" << 2;
    // Paid from the balance, a promo code lowers the price. The row fits a month at 999 cents: 80
    // % of it is 799.2, charged as 799.
    QTest::newRow("balance with 20 % off") << "member" << "p-month" << 1 << "balance" << "FRIEND20" << 0
                                           << qint64(-799) << "purchase" << 30;
    // Paid by card, the code gives money back to the wallet instead. Three months at 999 cents are
    // 2,997, and 20 % of that is 599.4, credited as 599.
    QTest::newRow("card with 20 %: the cashback") << "member" << "p-month" << 3 << "card" << "FRIEND20" << 0
                                                  << qint64(599) << "promo_cashback" << 90;
    // 20 % of 1.99 is 39.8 cents: the wallet gets the 40 the payment dialog promised.
    QTest::newRow("a day by card with 20 %: the cashback rounded") << "member" << "p-day" << 1 << "card" << "FRIEND20"
                                                                   << 0 << qint64(40) << "promo_cashback" << 1;
    // Neither balance nor code is involved, so the wallet does not change and no transaction is
    // added, while the membership still grows.
    QTest::newRow("card, no promo") << "member" << "p-year" << 1 << "card" << "" << 0 << qint64(0) << "" << 365;
    // The refused payment has to leave everything as it was: no money, no transaction, no days.
    QTest::newRow("balance too small") << "expired" << "p-day" << 1 << "balance" << "" << 400 << qint64(0) << "" << 0;
    QTest::newRow("expired member renews by card") << "expired" << "p-year" << 1 << "card" << "" << 0 << qint64(0) << ""
                                                   << 365;
}

void TstAccountBook::paymentsLandOnTheAccount()
{
    QFETCH(QString, account);
    QFETCH(QString, product);
    QFETCH(int, quantity);
    QFETCH(QString, method);
    QFETCH(QString, promo);
    QFETCH(int, code);
    QFETCH(qint64, wallet);
    QFETCH(QString, reason);
    QFETCH(int, days);
    const std::string token = demoToken(account.toLatin1().constData());
    // Both lambdas ask the service each time, so the values taken before the payment are not
    // touched by later reads.
    const auto available = [&] { return (*call("GET", QStringLiteral("/wallet"), token).data)["available_balance"].get<qint64>(); };
    const auto member = [&] { return *call("GET", QStringLiteral("/member"), token).data; };
    const qint64 balanceBefore = available();
    const Json memberBefore = member();
    const size_t transactionsBefore = (*call("POST", QStringLiteral("/wallet"), token).data)["transactions"].size();

    const Json order =
        *call("POST", QStringLiteral("/order"), token, Json{{"product_id", product.toStdString()}, {"amount", quantity}}).data;
    Json payment = {{"id", order["id"]}, {"method", method.toStdString()}};
    // Only a card payment carries a card token; a payment from the balance is sent without one.
    if (method == QLatin1String("card"))
        payment["token"] = "tok_visa";
    if (!promo.isEmpty())
        payment["promo_code"] = promo.toStdString();
    QCOMPARE(call("POST", QStringLiteral("/payment"), token, payment).code, code);

    QCOMPARE(available() - balanceBefore, wallet);
    const Json transactions = (*call("POST", QStringLiteral("/wallet"), token).data)["transactions"];
    // One transaction at most per payment: the purchase or the cashback. An empty reason means the
    // list keeps its length.
    QCOMPARE(transactions.size(), transactionsBefore + (reason.isEmpty() ? 0 : 1));
    if (!reason.isEmpty()) {
        QCOMPARE(QString::fromStdString(textOf(transactions.back(), "reason")), reason);
        // The sign of the change gives the type, while the amount itself is stored positive: -398
        // becomes a debit of 398 and 599 a credit of 599.
        QCOMPARE(textOf(transactions.back(), "type"), std::string(wallet < 0 ? "debit" : "credit"));
        QCOMPARE(transactions.back()["amount"].get<qint64>(), wallet < 0 ? -wallet : wallet);
        QVERIFY(textOf(transactions.back(), "reference").find("product:" + product.toStdString()) != std::string::npos);
    }
    const Json memberAfter = member();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Bought days are added to the running membership, or to the present moment once that has
    // passed. Without this step the expired member's 365 days would be counted from the old date.
    QDateTime from = QDateTime::fromString(QString::fromStdString(textOf(memberBefore, "expired_at")), Qt::ISODate);
    if (from < now)
        from = now;
    const QDateTime to = QDateTime::fromString(QString::fromStdString(textOf(memberAfter, "expired_at")), Qt::ISODate);
    if (days == 0) {
        // The whole record is compared, so a refused payment cannot change even a field this test
        // does not name.
        QVERIFY(memberAfter == memberBefore);
        return;
    }
    // The minute of tolerance is for the expired member: the service took its "now" during the
    // payment, this test a little later.
    QVERIFY(qAbs(from.secsTo(to) - qint64(days) * 86400) < 60);
    QCOMPARE(textOf(memberAfter, "status"), std::string("active"));
    // The order is done: the status checks of the dialog find it so, and nothing repeats.
    QCOMPARE(call("PUT", QStringLiteral("/confirm/order/") + QString::fromStdString(textOf(order, "id")), token).code, 0);
    // Confirming an order already paid must not charge, credit or extend a second time, so balance
    // and expiry are compared again.
    QCOMPARE(available() - balanceBefore, wallet);
    QCOMPARE(textOf(member(), "expired_at"), textOf(memberAfter, "expired_at"));
}

void TstAccountBook::noticesKeepEachAccountsReadMarks()
{
    const std::string member = demoToken("member");
    const std::string mail = demoToken("email");
    const auto unread = [&](const std::string &token) {
        return (*call("GET", QStringLiteral("/notices/unread-count"), token).data)["unread_count"].get<int>();
    };
    const Json notices = (*call("GET", QStringLiteral("/notices"), member).data)["notices"];
    QCOMPARE(notices.size(), std::size_t(4));
    // Four notices but three unread: the member has already read one of them.
    QCOMPARE(unread(member), 3);

    // An id with a slash and a blank reaches its notice percent-encoded.
    QCOMPARE(call("POST", QStringLiteral("/notices/") + ApiPath::segment(QStringLiteral("spring/2026 offer")) + "/read", member,
                  Json::object()).code, 0);
    // The mark counts for the member alone: three become two here, while the e-mail account still
    // has its three.
    QCOMPARE(unread(member), 2);
    QCOMPARE(unread(mail), 3);
    QVERIFY(byId((*call("GET", QStringLiteral("/notices"), member).data)["notices"], "spring/2026 offer")["is_read"] == true);

    // Only the administrator publishes; the new notice reaches every account, unread.
    QCOMPARE(call("POST", QStringLiteral("/admin/notices"), member, Json{{"title", "Hello"}, {"content", "Hello all"}}).code, 403);
    const Json published = *call("POST", QStringLiteral("/admin/notices"), demoToken("admin"),
                                 Json{{"title", "Hello there"}, {"content", "A notice for everyone"}}).data;
    const Json forMail = (*call("GET", QStringLiteral("/notices"), mail).data)["notices"];
    // The newest notice is listed first.
    QVERIFY(forMail[0]["id"] == published["id"]);
    QVERIFY(forMail[0]["is_read"] == false);
    // The three unread ones and the new notice make four.
    QCOMPARE(unread(mail), 4);

    QCOMPARE(call("POST", QStringLiteral("/notices/read-all"), mail, Json::object()).code, 0);
    QCOMPARE(unread(mail), 0);
    // The other account's read-all leaves the member's count alone: two were left and the
    // published one makes three.
    QCOMPARE(unread(member), 3);
}

void TstAccountBook::ratingIsKeptOnTheAccount()
{
    const std::string member = demoToken("member");
    const auto stored = rating(member);
    QCOMPARE(stored.code, 0);
    // The demo member starts with five stars. ratingRefusals() relies on the same value to show
    // that nothing was stored.
    QCOMPARE(stored.data->stars, std::optional<qint64>(5));
    QVERIFY(stored.data->createdAt && stored.data->updatedAt);

    // A submitted rating is what the next read gives; it keeps its first time.
    const auto sent = rate(member, 2);
    QCOMPARE(sent.code, 0);
    QCOMPARE(sent.data->stars, std::optional<qint64>(2));
    const auto again = rating(member);
    QCOMPARE(again.data->stars, std::optional<qint64>(2));
    // A new rating replaces the stars but keeps the first time; only the update time moves, and it
    // has to be strictly later.
    QCOMPARE(again.data->createdAt, stored.data->createdAt);
    QVERIFY(again.data->updatedAt && *again.data->updatedAt > *stored.data->updatedAt);

    // An account that never rated reads no stars, and its rating is its own.
    const std::string ann = newAccount(QStringLiteral("ann"));
    const auto none = rating(ann);
    QCOMPARE(none.code, 0);
    // No rating is an answer with data but without stars. It is neither an error nor a zero, which
    // is not a valid rating.
    QVERIFY(none.data && !none.data->stars);
    QCOMPARE(rate(ann, 4).code, 0);
    QCOMPARE(rating(ann).data->stars, std::optional<qint64>(4));
    QCOMPARE(rating(member).data->stars, std::optional<qint64>(2));
}

void TstAccountBook::ratingRefusals_data()
{
    QTest::addColumn<QByteArray>("body");
    // Stars must be a whole number from 1 to 5. The rows leave it out, step over each end, and
    // give it as a fraction and as text.
    QTest::newRow("no stars") << QByteArray("{}");
    QTest::newRow("zero") << QByteArray(R"({"stars":0})");
    QTest::newRow("six") << QByteArray(R"({"stars":6})");
    QTest::newRow("fractional") << QByteArray(R"({"stars":4.5})");
    QTest::newRow("text") << QByteArray(R"({"stars":"3"})");
}

void TstAccountBook::ratingRefusals()
{
    QFETCH(QByteArray, body);
    const std::string member = demoToken("member");
    // Sent as raw JSON because ReviewRequest holds an integer and could not carry a missing,
    // fractional or text value.
    QCOMPARE(call("POST", QStringLiteral("/review"), member, Json::parse(body.toStdString())).code, 400);
    QCOMPARE(rating(member).data->stars, std::optional<qint64>(5));
}

void TstAccountBook::guestCallKeepsOneGuestPerMachine()
{
    auto guest = [&](const QString &serial) {
        m_client->setAuthToken(std::nullopt);
        const auto made = valueOf(runToEnd(AuthApi(*m_client).registerGuest(machine(serial)), *m_vclock));
        [&] { QCOMPARE(made.code, 0); }();
        return made.data ? made.data->token.toStdString() : std::string();
    };
    // Guests are compared by the id in their user record, so it does not matter whether a repeated
    // call returns the same token.
    const Json first = user(guest(QStringLiteral("G1")));
    QCOMPARE(textOf(first, "status"), std::string("guest"));
    // The field is there but null, as a guest has no address.
    QVERIFY(first["email"].is_null());
    // The same machine gets its guest back, another machine a guest of its own.
    QVERIFY(user(guest(QStringLiteral("G1")))["id"] == first["id"]);
    QVERIFY(user(guest(QStringLiteral("G2")))["id"] != first["id"]);
}

void TstAccountBook::demoAccounts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("hasUsername");
    QTest::addColumn<QString>("membership");
    // Whether the answer counts as a paid-up membership. A trial does not, so the guest row has
    // "trial" with false.
    QTest::addColumn<bool>("member");
    QTest::addColumn<int>("devices");
    QTest::addColumn<qint64>("balance"); // the wallet's, in cents
    QTest::newRow("member with a user name") << "member" << "active" << "user" << true << "active" << true << 3 << qint64(68540);
    QTest::newRow("e-mail account") << "email" << "active" << "user" << false << "active" << true << 2 << qint64(0);
    QTest::newRow("guest") << "guest" << "guest" << "user" << false << "trial" << false << 1 << qint64(0);
    QTest::newRow("administrator") << "admin" << "active" << "admin" << true << "active" << true << 1 << qint64(0);
    // The account itself stays active when its membership has run out; status and membership are
    // separate columns for that reason.
    QTest::newRow("expired member") << "expired" << "active" << "user" << false << "expired" << false << 1 << qint64(0);
    // The balance is in cents: 123456789 is 1,234,567.89, seven digits before the point.
    QTest::newRow("affiliate with a seven-digit balance") << "earner" << "active" << "user" << true << "active" << true << 1
                                                          << qint64(123456789);
}

void TstAccountBook::demoAccounts()
{
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(QString, role);
    QFETCH(bool, hasUsername);
    QFETCH(QString, membership);
    QFETCH(bool, member);
    QFETCH(int, devices);
    QFETCH(qint64, balance);
    const std::string token = demoToken(name.toUtf8().constData());
    // A demo token is built from the account's id, so it can be foretold and stays the same
    // through sign-in and password reset.
    QCOMPARE(token, "demo-token-" + std::to_string(m_service->book().findDemo(name.toStdString())->id));

    // The app's own reader takes each profile.
    m_client->setAuthToken(QString::fromStdString(token));
    const auto profile = valueOf(runToEnd(UserApi(*m_client).fetchUser(), *m_vclock));
    QCOMPARE(profile.code, 0);
    QCOMPARE(profile.data->status, status);
    QCOMPARE(profile.data->username.has_value(), hasUsername);
    QVERIFY(profile.data->device.has_value());
    const Json answer = user(token);
    QCOMPARE(textOf(answer, "role"), role.toStdString());
    QCOMPARE(answer["is_membership"].get<bool>(), member);

    // The device list as the app reads it, the one the user record names first.
    const auto listed = valueOf(runToEnd(DeviceApi(*m_client).listDevices(), *m_vclock));
    QCOMPARE(listed.code, 0);
    QCOMPARE(int(listed.data->devices.size()), devices);
    // The order matters as well as the count: the device in the profile has to be the first in the
    // list.
    QCOMPARE(listed.data->devices.front().id, profile.data->device->id);
    QCOMPARE(listed.data->deviceLimit, std::optional<qint64>(3));

    const Json state = *call("GET", QStringLiteral("/member"), token).data;
    QCOMPARE(textOf(state, "status"), membership.toStdString());
    QCOMPARE((*call("GET", QStringLiteral("/wallet"), token).data)["balance"].get<qint64>(), balance);
    const QDateTime expiry = QDateTime::fromString(QString::fromStdString(textOf(state, "expired_at")), Qt::ISODate);
    // Both sides are booleans: the expiry lies in the past for the expired row and in the future
    // for all others, the guest's trial included.
    QCOMPARE(expiry < QDateTime::currentDateTimeUtc(), membership == QLatin1String("expired"));

    // Signing in by its identifier hands out the same fixed token.
    if (name != QLatin1String("guest")) {
        // The user name is used where there is one, otherwise the e-mail address. The guest is
        // left out, having no user name to sign in by.
        const std::string identifier = hasUsername ? textOf(answer, "username") : textOf(answer, "email");
        const auto signedIn = login(QString::fromStdString(identifier), QStringLiteral("any password"));
        QCOMPARE(signedIn.code, 0);
        QCOMPARE(signedIn.data->token.toStdString(), token);
    }
}

void TstAccountBook::emailAccountDeletionTakesTheCodeAndEndsItsToken()
{
    const std::string token = demoToken("email");
    DeleteAccountRequest request{QStringLiteral("mail.demo@example.com"), std::nullopt, QStringLiteral("pw"), kPc, std::nullopt};
    // The lambda holds request by reference, so each code set between the calls goes out with the
    // next one.
    auto remove = [&] {
        m_client->setAuthToken(std::nullopt);
        return valueOf(runToEnd(AuthApi(*m_client).deleteAccount(request), *m_vclock));
    };
    const auto first = remove();
    QCOMPARE(first.code, 401);
    QVERIFY2(first.message.toLower().contains(QStringLiteral("verification")), qPrintable(first.message));
    request.code = QStringLiteral("999999");
    QCOMPARE(remove().code, 400);
    // After a missing and a wrong code the account must still be whole, which its old token shows
    // by working.
    QCOMPARE(call("POST", QStringLiteral("/user"), token).code, 0);

    request.code = m_service->book().verificationCode();
    QCOMPARE(remove().code, 0);
    // The token ends with the account. The sign-in after it is refused as well, although an
    // address the book never held would sign in as the demo member: a deleted one is told apart.
    QCOMPARE(call("POST", QStringLiteral("/user"), token).code, 401);
    // Its address signs in to nothing now.
    QCOMPARE(login(QStringLiteral("mail.demo@example.com"), QStringLiteral("pw")).code, 401);

    // A user-name account goes in one step.
    const std::string ann = newAccount(QStringLiteral("ann"));
    m_client->setAuthToken(std::nullopt);
    // A wrong password is refused with 400 and leaves the account in place; the same request with
    // the right one then succeeds without any code.
    QCOMPARE(valueOf(runToEnd(AuthApi(*m_client).deleteAccount(DeleteAccountRequest{std::nullopt, QStringLiteral("ann"),
                                                                                     QStringLiteral("wrong"), kPc, std::nullopt}),
                              *m_vclock))
                 .code,
             400);
    QCOMPARE(valueOf(runToEnd(AuthApi(*m_client).deleteAccount(DeleteAccountRequest{std::nullopt, QStringLiteral("ann"),
                                                                                     QStringLiteral("password1"), kPc, std::nullopt}),
                              *m_vclock))
                 .code,
             0);
    QCOMPARE(call("POST", QStringLiteral("/user"), ann).code, 401);
}

void TstAccountBook::deletionOfAnAccountTheBookDoesNotHoldIsRefused()
{
    // The right code is sent with the unknown address, so the 404 is about the account and cannot
    // be mistaken for the request for a code.
    const QString code = m_service->book().verificationCode();
    const auto unknown = removeAccount(
        DeleteAccountRequest{QStringLiteral("nobody@example.com"), std::nullopt, QStringLiteral("pw"), kPc, code});
    QCOMPARE(unknown.code, 404);
    QVERIFY(!unknown.message.isEmpty());
    QCOMPARE(removeAccount(DeleteAccountRequest{std::nullopt, QStringLiteral("nosuchuser1"), QStringLiteral("pw"), kPc,
                                                std::nullopt})
                 .code,
             404);

    // Deleted once, an account is not there to be deleted again.
    const std::string ann = newAccount(QStringLiteral("annalena1"));
    // The same request is sent twice, so the different answers, 0 and then 404, come from the
    // book's state alone.
    const DeleteAccountRequest annRequest{std::nullopt, QStringLiteral("annalena1"), QStringLiteral("password1"), kPc,
                                          std::nullopt};
    QCOMPARE(removeAccount(annRequest).code, 0);
    QCOMPARE(removeAccount(annRequest).code, 404);
    QCOMPARE(call("POST", QStringLiteral("/user"), ann).code, 401);
}

void TstAccountBook::passwordResetTakesTheCodeAndChangesThePassword_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("deviceId");
    // The answer's id names the device the session runs on.
    QTest::newRow("from a device of the account") << "8E21D4B7-0C5F-4A96-B3E2-71D9A0C4F658" << "d-2003";
    // Serial S1 is on none of the account's devices, so the answer falls back to the device named
    // in the profile, d-2002.
    QTest::newRow("from another machine: the one the profile names") << "S1" << "d-2002";
}

void TstAccountBook::passwordResetTakesTheCodeAndChangesThePassword()
{
    QFETCH(QString, serial);
    QFETCH(QString, deviceId);
    const QString mail = QStringLiteral("mail.demo@example.com");
    const QString fresh = QStringLiteral("Fresh2Pass");
    const DeviceFields device = machine(serial);
    // A demo account takes any password until a reset sets one.
    QCOMPARE(login(mail, QStringLiteral("anything")).code, 0);

    // Without a code the service "mails" one, in the words the app looks for.
    const auto first = reset(mail, fresh, std::nullopt, device);
    // The password must not change in this step or with the wrong code after it; the sign-in with
    // "anything" further down shows that.
    QCOMPARE(first.code, 401);
    QVERIFY2(first.message.toLower().contains(QStringLiteral("verification")), qPrintable(first.message));
    const auto wrong = reset(mail, fresh, QStringLiteral("000000"), device);
    QCOMPARE(wrong.code, 400);
    QCOMPARE(wrong.message, QStringLiteral("Invalid verification code"));
    QCOMPARE(login(mail, QStringLiteral("anything")).code, 0);

    // The right code sets the password and signs in: a token of the account, the device id.
    const auto done = reset(mail.toUpper(), fresh, m_service->book().verificationCode(), device);
    QCOMPARE(done.code, 0);
    QVERIFY(done.data && done.data->is_object());
    const std::string token = textOf(*done.data, "token");
    // The reset hands out the demo account's usual token and not a new one, so a session that was
    // already open keeps its token.
    QCOMPARE(token, demoToken("email"));
    QCOMPARE(QString::fromStdString(textOf(*done.data, "id")), deviceId);
    QCOMPARE(textOf(user(token), "email"), mail.toStdString());

    // Only the new password signs in now, by any letter case of the address.
    const auto old = login(mail, QStringLiteral("anything"));
    // From the reset on the account compares passwords, so the word it accepted a moment ago is
    // refused.
    QCOMPARE(old.code, 401);
    QCOMPARE(login(mail.toUpper(), fresh).code, 0);
    QCOMPARE(login(mail, fresh).data->token.toStdString(), token);
    // Other accounts keep theirs.
    QCOMPARE(login(QStringLiteral("lapsed@example.com"), QStringLiteral("anything")).code, 0);
}

void TstAccountBook::passwordResetRefusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("withCode");
    QTest::addColumn<int>("code");
    // This row and the next give 404 without and with the code: the address is looked up before a
    // code matters, and none is asked for on behalf of an unknown account.
    QTest::newRow("an address the book does not hold") << "nobody@example.com" << "Fresh2Pass" << false << 404;
    QTest::newRow("the same with the code") << "nobody@example.com" << "Fresh2Pass" << true << 404;
    // A user name is no e-mail address, even the demo member's.
    QTest::newRow("a user name") << "demomember" << "Fresh2Pass" << true << 404;
    // The account exists and the code is right, so only the missing password can be the reason for
    // the 400.
    QTest::newRow("no new password") << "mail.demo@example.com" << "" << true << 400;
}

void TstAccountBook::passwordResetRefusals()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, withCode);
    QFETCH(int, code);
    const auto answer = reset(email, password,
                              withCode ? std::optional<QString>(m_service->book().verificationCode()) : std::nullopt);
    QCOMPARE(answer.code, qint64(code));
    QVERIFY(!answer.message.isEmpty());
    // A refusal must not bring a token or a device along, so its data is absent or null.
    QVERIFY(!answer.data || answer.data->is_null());
    // Nothing changed: the demo accounts still take any password.
    QCOMPARE(login(QStringLiteral("mail.demo@example.com"), QStringLiteral("anything")).code, 0);
    QCOMPARE(login(QStringLiteral("demomember"), QStringLiteral("anything")).code, 0);
}

void TstAccountBook::ticketsKeepTheirOpeningTextOutOfTheConversation()
{
    const std::string token = demoToken("member");
    // Reads a conversation in either form the service uses, an array or a string holding JSON. The
    // last argument of parse() turns exceptions off: text that cannot be read gives a value that
    // is no array, and the result is an empty list.
    auto conversation = [](const Json &ticket) {
        const Json &responses = ticket["responses"];
        if (responses.is_string()) {
            const Json list = Json::parse(responses.get<std::string>(), nullptr, false);
            return list.is_array() ? list : Json::array();
        }
        return responses.is_array() ? responses : Json::array();
    };
    const Json created =
        *call("POST", QStringLiteral("/ticket"), token, Json{{"subject", "Slow"}, {"content", "Tokyo is slow"}}).data;
    // The opening text is in the ticket's content only; repeated as a response it would show up
    // twice in the conversation.
    QVERIFY(conversation(created).empty());

    // Neither a new ticket nor a demo one repeats its text as a user's reply.
    const Json tickets = (*call("GET", QStringLiteral("/ticket"), token).data)["tickets"];
    // More than the ticket just made must be listed, or the loop below would not reach the demo
    // tickets.
    QVERIFY(tickets.size() > 1);
    // Only a message from the user that equals the content counts as a repeat; support may quote
    // the same text. The subject is printed to name the ticket at fault.
    for (const auto &ticket : tickets)
        for (const auto &message : conversation(ticket))
            QVERIFY2(!(message["from"] == "user" && message["txt"] == ticket["content"]),
                     qPrintable(QString::fromStdString(ticket["subject"].dump())));
    QVERIFY(conversation(byId(tickets, created["id"])).empty());
}

void TstAccountBook::tokensTheBookNeverIssuedNameTheDemoMember()
{
    // Tests script tokens of their own; the stateless demo answered them all as its member.
    const Json scripted = user("tok-from-a-script");
    // Compared by id: a token the book did not issue reads the demo member's own record and does
    // not create an account.
    QVERIFY(scripted["id"] == user(demoToken("member"))["id"]);
    // No token at all is another matter than an unknown one and is refused with 401.
    QCOMPARE(call("POST", QStringLiteral("/user")).code, 401);
    // An identifier the book does not hold signs in to the demo member.
    QCOMPARE(login(QStringLiteral("someone.else@example.com"), QStringLiteral("pw")).data->token.toStdString(), demoToken("member"));
}

// No window or item is created here, so a core application without a GUI is enough for the event
// loop.
QTEST_GUILESS_MAIN(TstAccountBook)
#include "tst_accountbook.moc"
