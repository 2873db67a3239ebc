// The account operations of ApiProvider and ApiService against the local service on
// virtual time: the sign-in's body and headers, its failure texts, the tunnel stop
// before it, the silent guest account's guards, the password reset with its code and
// the session check at start.

#include "accounttestsupport.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// Both types are used as table columns, and Qt Test passes column values between the _data
// functions and QFETCH by their meta-type.
Q_DECLARE_METATYPE(DiscoveryFailureReason)
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Stored preference names come from the same function that NetworkManager offers, so the checks
// and the seeded session need not repeat the form in which a name is stored.
QString key(const char *name)
{
    return NetworkManager::key(name);
}

// Each failure reason gets its own short marker, so a test can tell from the error text which one
// was picked. The values are matched to the struct's fields by position, so a change in the field
// order there must be repeated here. The last one, "unknown", is also what the sign-in falls back
// to when no failure was recorded.
ApiProvider::LoginUnavailableTexts unavailableTexts()
{
    return {QStringLiteral("unreachable"), QStringLiteral("no network"), QStringLiteral("cloudflare"),
            QStringLiteral("bitly"),       QStringLiteral("github"),     QStringLiteral("unknown")};
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so every row starts on a freshly opened
// stack and nothing scripted, stored or signed in by one row reaches the next. The tests drive the
// provider's coroutines on the virtual clock, then compare three views of the result: the requests
// the local service logged, the state of the provider and service, and what the preference and
// token stores hold.
class TstAccountOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void signInSendsTrimmedIdentifierAndExactBody_data();
    void signInSendsTrimmedIdentifierAndExactBody();
    void signInFailureTexts_data();
    void signInFailureTexts();
    void signInWithoutBaseUrlSendsNothing_data();
    void signInWithoutBaseUrlSendsNothing();
    void signInWhileDiscoveringShowsWaitText();
    void runningTunnelIsStoppedFirst_data();
    void runningTunnelIsStoppedFirst();
    void guestAccountGuards_data();
    void guestAccountGuards();
    void guestLateAnswerNeverReplacesASignIn_data();
    void guestLateAnswerNeverReplacesASignIn();
    void registrationCodeAndRegistration_data();
    void registrationCodeAndRegistration();
    void registrationClaimsItsBonuses_data();
    void registrationClaimsItsBonuses();
    void registrationWithoutAProfile_data();
    void registrationWithoutAProfile();
    void passwordResetWithWrongThenRightCode();
    void passwordResetCodeAnswers_data();
    void passwordResetCodeAnswers();
    void sessionCheckAtStart_data();
    void sessionCheckAtStart();
    void sessionRefreshIsSharedForThirtySeconds();

private:
    // Drives the task on the virtual clock until it ends and unwraps its result, so a test can
    // write a coroutine call like a plain one. Waits inside the task, such as the two seconds of
    // tunnel polling, are measured on that clock.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return valueOf(runToEnd(std::move(task), *m_clock, true));
    }
    // Signs in through m_provider with fixed screen texts. "Login failed" is the fallback for an
    // answer that brings no usable message or token, and the wait text is for a discovery that is
    // still running. The tables below expect these exact words.
    bool login(const QString &identifier, const QString &password)
    {
        return run(m_provider->login(identifier, password, QStringLiteral("Login failed"),
                                     QStringLiteral("Connecting to server, please wait..."), unavailableTexts()));
    }
    QList<LoggedRequest> requestsTo(const QByteArray &route) const { return m_stack.requestsTo(route); }
    // Gives the bodies of the claims that were posted, in the order of the request log. Other
    // methods on the same route are left out, so a mere read of the bonuses would not count as a
    // claim.
    QList<QByteArray> bonusClaims() const
    {
        QList<QByteArray> bodies;
        for (const LoggedRequest &r : requestsTo("/bonus"))
            if (r.method == "POST")
                bodies.append(r.body);
        return bodies;
    }

    // Must stay above the references below: members are initialised in the order of their
    // declaration, and the references bind to fields of this object.
    AccountStack m_stack;
    // Its objects, also after a test builds it again.
    VirtualClock *&m_clock = m_stack.clock;
    // A reference to the stack's pointer, not a copy of it. After sessionCheckAtStart() calls
    // build(), the name leads to whatever object the stack then holds, while a copied pointer
    // would still lead to the earlier one.
    LocalService *&m_api = m_stack.api;
    InMemoryPreferencesStore *&m_prefs = m_stack.prefs;
    InMemoryTokenStore *&m_tokens = m_stack.tokens;
    NetworkManager *&m_network = m_stack.network;
    ApiClient *&m_client = m_stack.client;
    ApiService *&m_service = m_stack.service;
    ApiProvider *&m_provider = m_stack.provider;
};

// When this check fails, Qt Test skips the test function, so the tests can use the stack's
// pointers without checking them first.
void TstAccountOperations::init()
{
    QVERIFY(m_stack.open());
}

// A failed check returns from a test function at once, so the stack is finished here, where Qt
// Test arrives after a failure too, and not at the end of each test.
void TstAccountOperations::cleanup()
{
    m_stack.finish();
}

void TstAccountOperations::signInSendsTrimmedIdentifierAndExactBody_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("e-mail with blanks around it") << "  demo@example.com \t" << "s3cret pw "
        << QByteArray(R"({"email":"demo@example.com","password":"s3cret pw ","name":"PC","serial":"S1","system":"windows 11"})");
    QTest::newRow("user name") << "demouser1" << "s3cret pw "
        << QByteArray(R"({"username":"demouser1","password":"s3cret pw ","name":"PC","serial":"S1","system":"windows 11"})");
    // A password made of blanks alone is neither trimmed to nothing nor refused before sending.
    QTest::newRow("password of blanks is sent as typed") << "demouser1" << "   "
        << QByteArray(R"({"username":"demouser1","password":"   ","name":"PC","serial":"S1","system":"windows 11"})");
}

void TstAccountOperations::signInSendsTrimmedIdentifierAndExactBody()
{
    QFETCH(QString, identifier);
    QFETCH(QString, password);
    QFETCH(QByteArray, body);
    // Capturing has to begin before the sign-in, because the search at the end of the test looks
    // through the lines logged meanwhile.
    LogCapture::start();
    QSignalSpy changed(m_provider, &ApiProvider::changed);

    QVERIFY(login(identifier, password));

    const auto logins = requestsTo("/auth/login");
    QCOMPARE(logins.size(), 1);
    const LoggedRequest &sent = logins.first();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.body, body);
    QCOMPARE(sent.header("X-Platform"), QByteArray("windows"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
    QCOMPARE(sent.header("X-Room-Id"), QByteArray("room-under-test"));
    QCOMPARE(sent.header("X-Route-Mode"), QByteArray("smart"));
    // The login request itself carries no bearer token; the one from its answer is first seen on
    // the profile request checked next.
    QVERIFY(!sent.hasHeader("Authorization"));

    // The profile is fetched with the new token, and the session is kept and stored.
    const auto profiles = requestsTo("/user");
    QCOMPARE(profiles.size(), 1);
    QCOMPARE(profiles.first().header("Authorization"), QByteArray("Bearer demo-token-1001"));
    QVERIFY(m_provider->isLoggedIn());
    QCOMPARE(m_service->currentUser()->value("email").toString(), "demo@example.com");
    QCOMPARE(m_service->currentDeviceId().value_or(QString()), "d-2001");
    QCOMPARE(m_tokens->read().value_or(QString()), "demo-token-1001");
    QVERIFY(m_prefs->contains(key("current_user")));
    QCOMPARE(m_prefs->getString(key("current_device_id")).value_or(QString()), "d-2001");
    // Both an unset and an empty error text count as no error here.
    QVERIFY(!m_provider->errorMessage() || m_provider->errorMessage()->isEmpty());
    QVERIFY(!m_provider->isLoading());
    // The count of running sign-in flows is back at zero, so the flow that login() began was also
    // ended. A count left above zero would make createGuestAccountSilently() stand down, as the
    // guard table shows.
    QCOMPARE(m_service->authInProgress(), 0);
    QVERIFY(changed.count() >= 2);

    // Neither the password nor the token may appear in the log. Searching for "s3cret" instead of
    // the whole password also finds it in a trimmed or quoted form. In the row whose password is
    // only blanks, the token is the part that matters. A line that is found becomes the failure
    // message.
    const QString leak = LogCapture::lineWithAny({QStringLiteral("s3cret"), QStringLiteral("demo-token-1001")});
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

// Two kinds of failure are kept apart. Without a token from the login, the user sees the service's
// message, or "Login failed" if that is empty, and nothing is stored. With a token but no profile,
// the text is a fixed one, the service's own "Internal error" is not shown, and the token stays.
void TstAccountOperations::signInFailureTexts_data()
{
    QTest::addColumn<ScriptedReply>("loginReply");
    QTest::addColumn<ScriptedReply>("userReply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("tokenKept");

    // Fills the profile column of the rows that get no token and so have no profile to ask for.
    const ScriptedReply noScript = ScriptedReply::envelope(0, "unused");
    QTest::newRow("wrong password") << ScriptedReply::envelope(401, "Invalid email or password", "null", 401) << noScript
                                    << "Invalid email or password" << false;
    QTest::newRow("rate limited") << ScriptedReply::envelope(429, "Too many login attempts", "null", 429) << noScript
                                  << "Too many login attempts" << false;
    QTest::newRow("refusal without a message") << ScriptedReply::envelope(403, "", "null", 403) << noScript
                                               << "Login failed" << false;
    // An answer with code 0 is not enough for a sign-in: without a token in its data it fails just
    // as a refusal does.
    QTest::newRow("success without a token") << ScriptedReply::envelope(0, "ok", R"({"id":"1001"})") << noScript
                                             << "Login failed" << false;
    QTest::newRow("profile refused") << ScriptedReply::envelope(0, "ok", R"({"id":"1001","token":"tok-1"})")
                                     << ScriptedReply::envelope(500, "Internal error", "null", 500)
                                     << "Failed to retrieve user profile after login" << true;
    QTest::newRow("profile without a user") << ScriptedReply::envelope(0, "ok", R"({"id":"1001","token":"tok-1"})")
                                            << ScriptedReply::envelope(0, "ok", "null")
                                            << "Failed to retrieve user profile after login" << true;
}

void TstAccountOperations::signInFailureTexts()
{
    QFETCH(ScriptedReply, loginReply);
    QFETCH(ScriptedReply, userReply);
    QFETCH(QString, error);
    QFETCH(bool, tokenKept);
    m_api->script("POST", "/auth/login", loginReply, -1);
    m_api->script("POST", "/user", userReply, -1);

    QVERIFY(!login(QStringLiteral("demo@example.com"), QStringLiteral("wrong")));

    QCOMPARE(m_provider->errorMessage().value_or(QString()), error);
    QVERIFY(!m_provider->isLoggedIn());
    QVERIFY(!m_provider->isLoading());
    QCOMPARE(m_service->authInProgress(), 0);
    // A token without a profile stays, stored with its time, for the next auth check.
    QCOMPARE(m_service->authToken().has_value(), tokenKept);
    QCOMPARE(m_tokens->read().has_value(), tokenKept);
    QCOMPARE(m_prefs->contains(key("auth_token_timestamp")), tokenKept);
    // Checked for all rows, also those that keep the token: the token and its time may be stored
    // without a user, and the provider then counts as not logged in.
    QVERIFY(!m_prefs->contains(key("current_user")));
}

void TstAccountOperations::signInWithoutBaseUrlSendsNothing_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<DiscoveryFailureReason>("reason");
    QTest::addColumn<QString>("error");

    QTest::newRow("server unreachable") << true << DiscoveryFailureReason::serverUnreachable << "unreachable";
    QTest::newRow("no network") << true << DiscoveryFailureReason::noNetwork << "no network";
    QTest::newRow("cloudflare blocked") << true << DiscoveryFailureReason::cloudflareBlocked << "cloudflare";
    QTest::newRow("shortener blocked") << true << DiscoveryFailureReason::bitlyBlocked << "bitly";
    QTest::newRow("code hosting blocked") << true << DiscoveryFailureReason::githubBlocked << "github";
    QTest::newRow("unknown") << true << DiscoveryFailureReason::unknown << "unknown";
    // With nothing recorded the reason column is not read; its value only fills the row. The
    // expected text is the same as for a recorded unknown reason.
    QTest::newRow("nothing recorded") << false << DiscoveryFailureReason::unknown << "unknown";
}

void TstAccountOperations::signInWithoutBaseUrlSendsNothing()
{
    QFETCH(bool, recorded);
    QFETCH(DiscoveryFailureReason, reason);
    QFETCH(QString, error);
    // Without a base URL the provider has to explain why there is none. An earlier failure is
    // cleared too, so that the "nothing recorded" row really starts with none.
    m_network->setBaseUrl(std::nullopt);
    m_network->clearFailure();
    if (recorded)
        m_network->recordFailure(reason, QStringLiteral("test"));
    // The tunnel is up on purpose. That it is not stopped shows that the missing base URL is
    // noticed before the tunnel is touched, so a sign-in that cannot succeed does not cost the
    // user the connection.
    FakeTunnel tunnel(QStringLiteral("STARTED"));
    m_provider->setZelProvider(&tunnel);
    QSignalSpy changed(m_provider, &ApiProvider::changed);

    QVERIFY(!login(QStringLiteral("demo@example.com"), QStringLiteral("pw")));

    QCOMPARE(m_provider->errorMessage().value_or(QString()), error);
    // One notification is enough for the screen to pick up the error text; a sign-in that gets as
    // far as sending gives at least two.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tunnel.stops, 0);
    QVERIFY(m_api->requests().isEmpty());
    // The tunnel is a local of this function and the provider outlives it, so the provider has to
    // let go of it here.
    m_provider->setZelProvider(nullptr);
}

// Uses a provider and network of its own, whose discovery is still under way, in place of those of
// the stack. The sign-in must come back with the wait text instead of sending a request or blaming
// one of the unavailable reasons.
void TstAccountOperations::signInWhileDiscoveringShowsWaitText()
{
    HangingDiscovery discovering;
    // Discovery has to be running before the sign-in begins; otherwise the missing address could
    // be reported as a failure rather than as a wait.
    QTRY_VERIFY(discovering.network->isDiscovering());

    const auto result = runToEnd(discovering.provider->login(QStringLiteral("demo@example.com"), QStringLiteral("pw"),
                                                             QStringLiteral("Login failed"),
                                                             QStringLiteral("Connecting to server, please wait..."),
                                                             unavailableTexts()),
                                 *m_clock);
    QCOMPARE(valueOf(result), false);
    QCOMPARE(discovering.provider->errorMessage().value_or(QString()), "Connecting to server, please wait...");
    QCOMPARE(discovering.loginRequests(), 0);
}

// A sign-in stops a tunnel only in the state "STARTED", then polls until it is down. Ten polls in
// 2000 ms make one poll each 200 ms. A tunnel that is down after 500 ms is still up at the polls
// at 200 and 400 ms and found down at 600 ms, so the login goes out then. One that stays up,
// marked by -1, delays the login by 2000 ms but does not prevent it.
void TstAccountOperations::runningTunnelIsStoppedFirst_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("downAfterMs");
    QTest::addColumn<int>("stops");
    QTest::addColumn<qint64>("sentAfterMs");

    QTest::newRow("stopped tunnel: nothing to do") << "STOPPED" << qint64(0) << 0 << qint64(0);
    QTest::newRow("starting tunnel is left alone") << "STARTING" << qint64(0) << 0 << qint64(0);
    QTest::newRow("comes down at once") << "STARTED" << qint64(0) << 1 << qint64(0);
    QTest::newRow("comes down after half a second") << "STARTED" << qint64(500) << 1 << qint64(600);
    QTest::newRow("stays up: sent after ten polls") << "STARTED" << qint64(-1) << 1 << qint64(2000);
}

void TstAccountOperations::runningTunnelIsStoppedFirst()
{
    QFETCH(QString, status);
    QFETCH(qint64, downAfterMs);
    QFETCH(int, stops);
    QFETCH(qint64, sentAfterMs);
    FakeTunnel tunnel(status, downAfterMs);
    m_provider->setZelProvider(&tunnel);
    // An earlier request leaves a pooled connection behind.
    run(m_client->request(QStringLiteral("/public/rule")));
    // Remembered to compare with the login's connection later: a connection opened while the
    // tunnel was up must not be used again once it has been stopped.
    const int warmConnection = m_api->requests().last().connection;
    qint64 arrivedAtMs = -1;
    // The time is read at the moment the login request arrives. Reading it after login() returns
    // would also include the time spent on the answer and the profile fetch.
    connect(m_api, &LocalService::requestReceived, this, [&](const LoggedRequest &r) {
        if (r.route == "/auth/login")
            arrivedAtMs = m_clock->monotonicMillis();
    });
    // Taken after the warm-up request, so that whatever virtual time that request used does not
    // count towards the delay.
    const qint64 startMs = m_clock->monotonicMillis();

    QVERIFY(login(QStringLiteral("demo@example.com"), QStringLiteral("pw")));

    QCOMPARE(tunnel.stops, stops);
    QCOMPARE(arrivedAtMs - startMs, sentAfterMs);
    const LoggedRequest sent = requestsTo("/auth/login").first();
    // The connection is checked only in rows where the tunnel was stopped, since the stop is what
    // calls for a reset of the HTTP client.
    if (stops > 0)
        QVERIFY2(sent.connection != warmConnection, "the shared HTTP client was not reset after the stop");
    m_provider->setZelProvider(nullptr);
}

// A result of true means there is nothing left to do, not that an account was made: with a token
// held or a sign-in running, the call returns true without registering. No base URL or a running
// tunnel gives false, also without a request. In the last two rows the registration is sent once
// and the attempt fails afterwards. Listeners are notified only in the row that ends signed in.
void TstAccountOperations::guestAccountGuards_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("registrations");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("notified");

    QTest::newRow("created") << "" << true << 1 << true << true;
    QTest::newRow("no base URL") << "noBaseUrl" << false << 0 << false << false;
    QTest::newRow("tunnel is up") << "tunnelUp" << false << 0 << false << false;
    QTest::newRow("a token is held") << "token" << true << 0 << false << false;
    QTest::newRow("a sign-in is running") << "authInProgress" << true << 0 << false << false;
    QTest::newRow("registration refused") << "refused" << false << 1 << false << false;
    QTest::newRow("profile refused: token dropped") << "profileRefused" << false << 1 << false << false;
}

void TstAccountOperations::guestAccountGuards()
{
    QFETCH(QString, setup);
    QFETCH(bool, result);
    QFETCH(int, registrations);
    QFETCH(bool, signedIn);
    QFETCH(bool, notified);
    FakeTunnel tunnel(setup == "tunnelUp" ? QStringLiteral("STARTED") : QStringLiteral("STOPPED"));
    m_provider->setZelProvider(&tunnel);
    if (setup == "noBaseUrl")
        m_network->setBaseUrl(std::nullopt);
    // A token alone, without a profile, already holds the guest account back. Hence the row
    // expects true while the provider is still not logged in.
    if (setup == "token")
        m_service->setAuthToken(QStringLiteral("tok-held"));
    if (setup == "authInProgress")
        m_service->beginAuthFlow();
    if (setup == "refused")
        m_api->script("POST", "/auth/register", ScriptedReply::envelope(403, "Device banned", "null", 403), -1);
    if (setup == "profileRefused")
        m_api->script("POST", "/user", ScriptedReply::envelope(500, "Internal error", "null", 500), -1);
    // Set up after the preparations above, so that signals they may cause are not counted as
    // notifications of the guest attempt.
    QSignalSpy changed(m_provider, &ApiProvider::changed);

    QCOMPARE(run(m_provider->createGuestAccountSilently()), result);

    const auto sent = requestsTo("/auth/register");
    QCOMPARE(sent.size(), registrations);
    // A guest registers with the device's details alone: no e-mail, user name or password field,
    // not even an empty one.
    if (!sent.isEmpty())
        QCOMPARE(sent.first().body, QByteArray(R"({"name":"PC","serial":"S1","system":"windows 11"})"));
    // Unlike a sign-in by the user, the silent attempt does not stop a running tunnel; it gives up
    // instead.
    QCOMPARE(tunnel.stops, 0);
    QCOMPARE(m_provider->isLoggedIn(), signedIn);
    QCOMPARE(changed.count() > 0, notified);
    if (setup == "token")
        QCOMPARE(m_service->authToken().value_or(QString()), "tok-held");
    // Here the token goes from the service, the HTTP client and the store alike. This differs from
    // a sign-in by the user, where a token without a profile is kept for the next check.
    if (setup == "profileRefused") {
        QVERIFY(!m_service->authToken());
        QVERIFY(!m_client->authToken());
        QVERIFY(!m_tokens->read());
    }
    // Failures are logged only; the screens' error text is untouched.
    QVERIFY(!m_provider->errorMessage());
    // Ends the flow begun during the preparations, so that the count of running flows is balanced
    // again.
    if (setup == "authInProgress")
        m_service->endAuthFlow();
    m_provider->setZelProvider(nullptr);
}

// A sign-in made while the silent guest account is on its way keeps its session: the
// guest's late answer, to its registration or to its profile fetch, stands down.
void TstAccountOperations::guestLateAnswerNeverReplacesASignIn_data()
{
    QTest::addColumn<QString>("heldRoute");
    QTest::newRow("sign-in while /auth/register is out") << "/auth/register";
    QTest::newRow("sign-in while the guest's profile is out") << "/user";
}

void TstAccountOperations::guestLateAnswerNeverReplacesASignIn()
{
    QFETCH(QString, heldRoute);
    const ScriptedReply registered = ScriptedReply::envelope(0, "ok", R"({"id":"9","token":"tok-guest"})");
    const ScriptedReply guestProfile = ScriptedReply::envelope(0, "ok", R"({"id":9,"status":"guest","uuid":"g-9"})");
    ScriptedReply held = heldRoute == "/user" ? guestProfile : registered;
    // A held answer is kept back by the service until releaseHeld(), which leaves the guest's
    // request open for as long as the test needs.
    held.held = true;
    m_api->script("POST", "/auth/register", heldRoute == "/user" ? registered : held);
    if (heldRoute == "/user")
        m_api->script("POST", "/user", held); // the guest's; the sign-in's gets the account's

    // A QCoro task starts running when it is called, so the guest's request goes out although
    // nobody awaits the task yet. It is kept in a variable to be finished after the sign-in.
    QCoro::Task<bool> guest = m_provider->createGuestAccountSilently();
    // The sign-in must not begin before the guest's request has reached the service. Otherwise the
    // sign-in could be first, and the guest attempt would stand down at its opening guard instead
    // of at its late answer.
    QTRY_COMPARE(m_api->heldCount(), 1);
    QVERIFY(login(QStringLiteral("demo@example.com"), QStringLiteral("password1")));
    QCOMPARE(m_service->authToken().value_or(QString()), "demo-token-1001");
    QCOMPARE(m_api->releaseHeld(), 1);
    QVERIFY(run(std::move(guest))); // stood down, which counts as done

    // The token is compared in the service, the client and the store, because a late guest answer
    // could overwrite one of them and leave the others as they were.
    QCOMPARE(m_service->authToken().value_or(QString()), "demo-token-1001");
    QCOMPARE(m_client->authToken().value_or(QString()), "demo-token-1001");
    QCOMPARE(m_service->currentUser()->value("email").toString(), "demo@example.com");
    QCOMPARE(m_tokens->read().value_or(QString()), "demo-token-1001");
    QVERIFY(m_provider->isLoggedIn());
    QVERIFY(!m_provider->isGuest());
}

// For the code request, a 401 that asks for verification is the success case: the mail is on its
// way. The capitals in "Email VERIFICATION REQUIRED" show that the case of the letters does not
// matter. Other refusals keep the service's message, and an empty one becomes "Registration
// failed".
void TstAccountOperations::registrationCodeAndRegistration_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    QTest::newRow("code sent")
        << "code" << ScriptedReply::envelope(401, "Email VERIFICATION REQUIRED", "null", 401) << true
        << QByteArray(R"({"email":"new@example.com","password":"password1","name":"PC","serial":"S1","system":"windows 11"})") << "";
    QTest::newRow("code refused")
        << "code" << ScriptedReply::envelope(409, "Email already registered", "null", 409) << false
        << QByteArray(R"({"email":"new@example.com","password":"password1","name":"PC","serial":"S1","system":"windows 11"})")
        << "Email already registered";
    // The test passes both an e-mail address and a user name to registerAccount(); the expected
    // body holds the user name and has no e-mail field.
    QTest::newRow("user name wins over e-mail")
        << "username" << ScriptedReply::envelope(0, "ok", R"({"id":"1001","token":"tok-r"})") << true
        << QByteArray(R"({"username":"newuser12","password":"password1","name":"PC","serial":"S1","system":"windows 11"})") << "";
    QTest::newRow("registration refused without a message")
        << "username" << ScriptedReply::envelope(400, "", "null", 400) << false
        << QByteArray(R"({"username":"newuser12","password":"password1","name":"PC","serial":"S1","system":"windows 11"})")
        << "Registration failed";
}

void TstAccountOperations::registrationCodeAndRegistration()
{
    QFETCH(QString, operation);
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, result);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    m_api->script("POST", "/auth/register", reply);

    const bool ok = operation == "code"
                        ? run(m_provider->sendRegistrationCode(QStringLiteral("new@example.com"), QStringLiteral("password1")))
                        : run(m_provider->registerAccount(QStringLiteral("new@example.com"), QStringLiteral("password1"),
                                                          QStringLiteral("newuser12")));
    QCOMPARE(ok, result);
    QCOMPARE(requestsTo("/auth/register").size(), 1);
    QCOMPARE(requestsTo("/auth/register").first().body, body);
    QCOMPARE(m_provider->errorMessage().value_or(QString()), error);
    // Only a finished registration signs in. The code request also returns true when the code was
    // sent, but it brings no token and so no session.
    QCOMPARE(m_provider->isLoggedIn(), operation == "username" && result);
}

// A finished registration claims the welcome bonus, and the referral bonus when a
// referral code came with it; a registration that only sent a code claims nothing.
void TstAccountOperations::registrationClaimsItsBonuses_data()
{
    QTest::addColumn<QString>("referral");
    QTest::addColumn<bool>("codeSent");
    QTest::addColumn<QList<QByteArray>>("claims");
    const QByteArray welcome = R"({"name":"welcome_bonus"})";
    const QByteArray refer = R"({"name":"refer_bonus"})";
    QTest::newRow("without a referral code") << "" << false << QList<QByteArray>{welcome};
    // The claims are compared as a list, so their order counts: the welcome bonus first, then the
    // referral bonus.
    QTest::newRow("with a referral code") << "FRIEND12" << false << QList<QByteArray>{welcome, refer};
    QTest::newRow("only the code was sent") << "FRIEND12" << true << QList<QByteArray>{};
}

void TstAccountOperations::registrationClaimsItsBonuses()
{
    QFETCH(QString, referral);
    QFETCH(bool, codeSent);
    QFETCH(QList<QByteArray>, claims);
    // A request for verification makes registerAccount() return true as well, so the caller cannot
    // tell from the result whether a session exists; isLoggedIn() below tells the two apart.
    m_api->script("POST", "/auth/register",
                  codeSent ? ScriptedReply::envelope(401, "Email verification required", "null", 401)
                           : ScriptedReply::envelope(0, "ok", R"({"id":"1001","token":"demo-token-1001"})"));
    // The table writes a missing referral code as an empty string, while the provider is given no
    // value at all.
    const std::optional<QString> code = referral.isEmpty() ? std::nullopt : std::optional<QString>(referral);

    QVERIFY(run(m_provider->registerAccount(QStringLiteral("new@example.com"), QStringLiteral("password1"),
                                            std::nullopt, std::nullopt, code)));

    QCOMPARE(m_provider->isLoggedIn(), !codeSent);
    QCOMPARE(bonusClaims(), claims);
    if (!referral.isEmpty())
        QVERIFY(requestsTo("/auth/register").first().body.contains(R"("referrer":"FRIEND12")"));
}

// The token of a registration whose profile cannot be had is dropped again: no half
// session, no bonus claimed with it, and the reason for the screen.
void TstAccountOperations::registrationWithoutAProfile_data()
{
    // The three rows give three texts. A refusal shows the service's own message, an answer
    // without a user a general text, and an exception a text that also mentions the registration.
    QTest::addColumn<QString>("profile"); // "raise": the fetch raises
    QTest::addColumn<QString>("error");
    QTest::newRow("profile refused") << "refused" << "Account locked";
    QTest::newRow("profile without a user") << "empty" << "Failed to retrieve user profile";
    QTest::newRow("profile fetch raises") << "raise" << "Failed to retrieve user profile after registration";
}

void TstAccountOperations::registrationWithoutAProfile()
{
    QFETCH(QString, profile);
    QFETCH(QString, error);
    m_api->script("POST", "/auth/register", ScriptedReply::envelope(0, "ok", R"({"id":"1001","token":"tok-new"})"));
    if (profile == "refused")
        m_api->script("POST", "/user", ScriptedReply::envelope(403, "Account locked", "null", 403), -1);
    if (profile == "empty")
        m_api->script("POST", "/user", ScriptedReply::envelope(0, "ok", "null"), -1);
    if (profile == "raise") {
        // Raises before the profile request is made, to reach the path where the fetch throws
        // instead of returning a failed answer. Other routes get their body and headers back
        // unchanged, so the registration before it goes through.
        m_client->addRequestInterceptor([](const QString &, const QString &path, const std::optional<Json> &body,
                                           const HeaderList &headers) {
            if (path == QLatin1String("/user"))
                throw std::runtime_error("no profile route");
            return ApiClient::InterceptedRequest{body, headers};
        });
    }

    QVERIFY(!run(m_provider->registerAccount(std::nullopt, QStringLiteral("password1"), QStringLiteral("newuser12"))));

    QCOMPARE(m_provider->errorMessage().value_or(QString()), error);
    QVERIFY(!m_service->authToken());
    QVERIFY(!m_client->authToken());
    QVERIFY(!m_tokens->read());
    QVERIFY(!m_provider->isLoggedIn());
    // A bonus is claimed only once the profile is there; a claim sent earlier would use a token
    // that is about to be dropped.
    QVERIFY(bonusClaims().isEmpty());
    QCOMPARE(m_service->authInProgress(), 0);
}

// Walks through the whole reset in three steps on one stack: code requested, wrong code, right
// code. Each step scripts its own answer just before its call, and last() picks the newest request
// to the route, since the log keeps growing from step to step.
void TstAccountOperations::passwordResetWithWrongThenRightCode()
{
    // The code request: the service mails a code and asks for it.
    m_api->script("POST", "/auth/reset", ScriptedReply::envelope(401, "Email verification required", "null", 401));
    // The outcome comes back as a map with "success" and "message" rather than a bool, so the
    // screen also has a text for success. The service's 401 is turned into that text and is not
    // shown as an error.
    const QVariantMap sent = run(m_provider->sendPasswordResetCode(QStringLiteral("demo@example.com"), QStringLiteral("newpass123")));
    QCOMPARE(sent.value("success").toBool(), true);
    QCOMPARE(sent.value("message").toString(), "Verification code sent to your email");
    QCOMPARE(requestsTo("/auth/reset").last().body,
             QByteArray(R"({"email":"demo@example.com","password":"newpass123","name":"PC","serial":"S1","system":"windows 11"})"));
    QVERIFY(!requestsTo("/auth/reset").last().hasHeader("Authorization"));

    // A wrong code: the service's text, no session.
    m_api->script("POST", "/auth/reset", ScriptedReply::envelope(400, "Invalid verification code", "null", 400));
    QVERIFY(!run(m_provider->resetPassword(QStringLiteral("demo@example.com"), QStringLiteral("111111"), QStringLiteral("newpass123"))));
    QCOMPARE(m_provider->errorMessage().value_or(QString()), "Invalid verification code");
    QVERIFY(!m_provider->isLoggedIn());
    QCOMPARE(m_service->authInProgress(), 0);

    // The right code signs the user in with the token and the device id of the answer.
    m_api->script("POST", "/auth/reset", ScriptedReply::envelope(0, "ok", R"({"token":"tok-reset","id":77})"));
    QVERIFY(run(m_provider->resetPassword(QStringLiteral("demo@example.com"), QStringLiteral("246810"), QStringLiteral("newpass123"))));
    // The same body as for the code request, with the code added at the end. The new password is
    // therefore sent in both steps, and the caller has to keep it until the code is typed.
    QCOMPARE(requestsTo("/auth/reset").last().body,
             QByteArray(R"({"email":"demo@example.com","password":"newpass123","name":"PC","serial":"S1","system":"windows 11","code":"246810"})"));
    QCOMPARE(requestsTo("/user").last().header("Authorization"), QByteArray("Bearer tok-reset"));
    QVERIFY(m_provider->isLoggedIn());
    QCOMPARE(m_tokens->read().value_or(QString()), "tok-reset");
    QVERIFY(!m_provider->errorMessage() || m_provider->errorMessage()->isEmpty());
    QCOMPARE(m_service->authInProgress(), 0);
}

// The status alone does not decide: both 401 rows have the same one, and only the message that
// speaks of verification counts as a code sent. "Verification needed" shows that the word is
// enough, without "required" and with a capital letter.
void TstAccountOperations::passwordResetCodeAnswers_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    QTest::newRow("capitalised Verification") << ScriptedReply::envelope(401, "Verification needed", "null", 401) << true
                                              << "Verification code sent to your email";
    QTest::newRow("401 about something else") << ScriptedReply::envelope(401, "Unknown account", "null", 401) << false
                                              << "Unknown account";
    QTest::newRow("refusal without a message") << ScriptedReply::envelope(500, "", "null", 500) << false
                                               << "Failed to send verification code";
}

void TstAccountOperations::passwordResetCodeAnswers()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, success);
    QFETCH(QString, message);
    m_api->script("POST", "/auth/reset", reply, -1);
    const QVariantMap answer = run(m_provider->sendPasswordResetCode(QStringLiteral("demo@example.com"), QStringLiteral("newpass123")));
    QCOMPARE(answer.value("success").toBool(), success);
    QCOMPARE(answer.value("message").toString(), message);
    // On failure the same text is in the returned map and in the provider's error; on success the
    // message is in the map only.
    QCOMPARE(m_provider->errorMessage().value_or(QString()), success ? QString() : message);
}

void TstAccountOperations::sessionCheckAtStart_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<ScriptedReply>("userReply");
    QTest::addColumn<bool>("authenticated");

    // A marker, not an answer to be sent: the test recognises its body and then leaves the
    // service's usual profile answer in place.
    const ScriptedReply demo = ScriptedReply::envelope(0, "unused");
    QTest::newRow("stored session confirmed") << true << demo << true;
    QTest::newRow("stored session expired") << true << ScriptedReply::envelope(401, "Token expired", "null", 401) << false;
    QTest::newRow("nobody stored") << false << demo << false;
}

void TstAccountOperations::sessionCheckAtStart()
{
    QFETCH(bool, stored);
    QFETCH(ScriptedReply, userReply);
    QFETCH(bool, authenticated);
    // A fresh start on stores that an earlier run may have left a session in.
    auto *prefs = new InMemoryPreferencesStore;
    auto *tokens = new InMemoryTokenStore;
    if (stored) {
        tokens->write(QStringLiteral("tok-stored"));
        prefs->seed(key("current_user"), QStringLiteral(R"({"id":"1001","email":"demo@example.com","status":"active"})"));
    }
    // The stores are filled before the stack is built on them, so the new objects find the session
    // just as a restarted program would.
    m_stack.build(*prefs, tokens);
    if (userReply.body != ScriptedReply::envelope(0, "unused").body)
        m_api->script("POST", "/user", userReply, -1);
    // Empties the request log, so that the count below covers the session check alone.
    m_api->clearLog();

    QCOMPARE(run(m_provider->checkAuthStatus(true)), authenticated);

    // Without a stored session the check answers false without asking the service; with one, it
    // asks for the profile exactly once.
    QCOMPARE(requestsTo("/user").size(), stored ? 1 : 0);
    if (stored)
        QCOMPARE(requestsTo("/user").first().header("Authorization"), QByteArray("Bearer tok-stored"));
    QCOMPARE(m_provider->isLoggedIn(), authenticated);
    // An expired session at start is no error for the screen: the user did not ask for anything
    // yet, so the text stays unset even in the 401 row.
    QVERIFY(!m_provider->errorMessage());
}

void TstAccountOperations::sessionRefreshIsSharedForThirtySeconds()
{
    // Each run of the start-up sequence sends one bootstrap prefetch (which also serves
    // the profile of its auth check).
    m_tokens->write(QStringLiteral("tok-stored"));
    // The token is set in the service as well as in the store, so that the refresh finds a session
    // in both.
    m_service->setAuthToken(QStringLiteral("tok-stored"));
    run(completion(m_provider->refreshSession()));
    const int first = m_api->count("POST", "/bootstrap");
    QCOMPARE(first, 1);

    // Ten seconds after the first refresh is within the thirty, so the second call sends no
    // prefetch. It still notifies once, so a screen that waits for the signal gets it.
    m_clock->advance(10s);
    QSignalSpy changed(m_provider, &ApiProvider::changed);
    run(completion(m_provider->refreshSession()));
    QCOMPARE(m_api->count("POST", "/bootstrap"), first);
    QCOMPARE(changed.count(), 1);

    // Together with the ten seconds above this makes 31, just past the limit, so the next refresh
    // runs the start-up sequence again and sends one more prefetch.
    m_clock->advance(21s);
    run(completion(m_provider->refreshSession()));
    QCOMPARE(m_api->count("POST", "/bootstrap"), first + 1);
}

// The tests open no window, so an application object without a GUI is enough, and they can run on
// a machine without a display.
QTEST_GUILESS_MAIN(TstAccountOperations)
#include "tst_accountoperations.moc"
