// The API service core against the local service on virtual time: the token's
// protected store and its migration, session restore, every outcome of the auth
// check, the start-up sequence and the cached read with its rate-limit maps.

#include "apistack.h"
#include "bootstrapprefetch.h"
#include "startuptrace.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {
// Tests that seed or inspect the preferences store directly must go through this, because entries
// lie there under the name NetworkManager::key() builds. SessionStore takes the bare name instead,
// as in getString("auth_token").
QString key(const char *name)
{
    return NetworkManager::key(name);
}
// The id is what the valid check and the start-up sequence are compared against.
// sessionChangeDuringCheckWins also compares the stored text as a whole, so a rewrite with the
// same fields in another form would fail there.
const QString kUserJson = QStringLiteral(R"({"id":"1001","email":"demo@example.net"})");
} // namespace

// Each test row runs between init() and cleanup() on an opened stack. The usual order is to fill
// the stores, call initService(), let discovery settle, script the replies that differ from the
// default, then start a service task and drive it with runToEnd() on the virtual clock. A reply
// scripted after its request has gone out would come too late.
class TstApiService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void plainTokenMovesIntoProtectedStore();
    void failedTokenWriteIsReported();
    void failedMoveKeepsThePlainToken();
    void tokenFileIsOwnerOnlyFromItsCreation();
    void restore_data();
    void restore();
    void checkAuthOutcomes_data();
    void checkAuthOutcomes();
    void sessionChangeDuringCheckWins_data();
    void sessionChangeDuringCheckWins();
    void everyTokenWriteStartsANewSession_data();
    void everyTokenWriteStartsANewSession();
    void checkAuthOnceIsShared();
    void startupSequence();
    void offlineStartTriesAgainUntilTheServiceAnswers();
    void cachedReadAndRateLimits_data();
    void cachedReadAndRateLimits();
    void cachedReadOutlivingItsSessionKeepsNothing_data();
    void cachedReadOutlivingItsSessionKeepsNothing();
    void clearSessionRemovesTheSessionKeys();

private:
    // Kept out of init() because initialize() restores the session from the stores: a test must
    // seed the token and user before it calls this.
    void initService() { m_stack.initialize(); }
    // Goes through checkAuthOnce(), so it joins a check that is already running instead of sending
    // a second request.
    QVariantMap checkAuth(bool fast = false)
    {
        return valueOf(runToEnd(m_service->checkAuthOnce(fast).toTask(), *m_clock, true));
    }
    // A read of GET "/affiliate" that keeps its result in the affiliate slot.
    QCoro::Task<QVariantMap> affiliateRead(bool force)
    {
        // The options are copied into the request lambda below, since this function can return its
        // task while the read is still waiting and a reference to the local would then dangle.
        RequestOptions o;
        o.requiresAuth = true;
        // The member pointer names the slot in CachedResults that the result is kept in. The last
        // text becomes the prefix of the message when the client raises, as in "Failed to load
        // affiliate info: ...". The two lambdas send the request and turn its JSON data into a
        // variant.
        return m_service->cachedRead<Json>(
            &ApiService::CachedResults::affiliateInfo, force, QStringLiteral("Authentication required"),
            QStringLiteral("Failed to load affiliate info"),
            [this, o]() { return m_client->request(QStringLiteral("/affiliate"), QStringLiteral("GET"), o); },
            [](const Json &d) { return json::toVariant(d); });
    }

    // Left alive at the end: prefetches started and not awaited may still be finishing.
    ApiStack m_stack{NetStack::End::leftAlive};
    // These are references to the stack's pointers, not copies, so they show whatever the stack
    // holds at the time of use. They must stay declared after m_stack, as members are initialized
    // in order of declaration and these bind to its fields.
    VirtualClock *&m_clock = m_stack.clock;
    LocalService *&m_api = m_stack.api;
    InMemoryPreferencesStore *&m_prefs = m_stack.prefs;
    InMemoryTokenStore *&m_tokens = m_stack.tokens;
    NetworkManager *&m_network = m_stack.network;
    ApiClient *&m_client = m_stack.client;
    ApiService *&m_service = m_stack.service;
};

void TstApiService::init()
{
    // A failure here makes Qt Test skip the test function, so no test runs on a half-opened stack.
    QVERIFY(m_stack.open(NetStack::Endpoint::configured));
}

void TstApiService::cleanup()
{
    // Teardown belongs here and not at the end of each test: a failing QVERIFY or QCOMPARE returns
    // from the test function at once, and Qt still calls cleanup() afterwards.
    m_stack.end();
}

// Seeds a session whose token lies in the plain preferences, as the starting point of the
// migration. Initializing must restore that session, copy the token to the protected store and
// drop the plain entry, all without a call to persistSession().
void TstApiService::plainTokenMovesIntoProtectedStore()
{
    m_prefs->seed(key("auth_token"), QStringLiteral("tok-old"));
    m_prefs->seed(key("current_user"), kUserJson);
    initService();
    QVERIFY(m_service->hasRestoredSession());
    QCOMPARE(m_service->authToken().value_or(QString()), "tok-old");
    QCOMPARE(m_tokens->read().value_or(QString()), "tok-old");
    QVERIFY(!m_prefs->contains(key("auth_token")));

    // A new session's token goes to the protected store alone.
    m_service->setAuthToken(QStringLiteral("tok-new"));
    QVERIFY(valueOf(runToEnd(m_service->persistSession(), *m_clock)));
    QCOMPARE(m_tokens->read().value_or(QString()), "tok-new");
    QVERIFY(!m_prefs->contains(key("auth_token")));
    // Exact equality works because wall time here is the virtual clock's, which does not run on by
    // itself between the write and this line.
    QCOMPARE(m_prefs->getInt(key("auth_token_timestamp")).value_or(0), m_clock->wallMillis());
    // The log catches what contains() cannot: a plain token that was written and then removed
    // again before the check.
    QVERIFY(!m_prefs->writeLog().contains("set:" + key("auth_token")));
}

void TstApiService::failedTokenWriteIsReported()
{
    m_prefs->seed(key("current_user"), kUserJson);
    initService();
    m_service->setAuthToken(QStringLiteral("tok-new"));
    m_tokens->setFailWrites(true);
    // The expectation has to be set before the call that logs. Qt Test also fails the test if the
    // message does not come, so this line checks the report as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ApiService\\] Could not store the session's token - "));
    QVERIFY(!valueOf(runToEnd(m_service->persistSession(), *m_clock)));
    // No time for a token that is not there; the user was still written.
    QVERIFY(!m_prefs->contains(key("auth_token_timestamp")));
    QVERIFY(!m_tokens->read());
    QVERIFY(m_prefs->contains(key("current_user")));
    // The token is still held in memory after the failed write, so a second persistSession() is
    // enough to store it and no new setAuthToken() is needed.
    m_tokens->setFailWrites(false);
    QVERIFY(valueOf(runToEnd(m_service->persistSession(), *m_clock)));
    QCOMPARE(m_tokens->read().value_or(QString()), "tok-new");
}

// Works on a SessionStore of its own over the stack's two stores and does not initialize the
// service, so the two getString() calls are what drives the move. The first returns the token
// although the protected write fails; the second finishes the move and removes the plain entry.
void TstApiService::failedMoveKeepsThePlainToken()
{
    m_prefs->seed(key("auth_token"), QStringLiteral("tok-old"));
    m_tokens->setFailWrites(true);
    SessionStore store(*m_prefs, *m_tokens);
    QCOMPARE(store.getString("auth_token").value_or(QString()), "tok-old");
    QVERIFY(m_prefs->contains(key("auth_token"))); // nothing lost; the move is tried again
    m_tokens->setFailWrites(false);
    QCOMPARE(store.getString("auth_token").value_or(QString()), "tok-old");
    QVERIFY(!m_prefs->contains(key("auth_token")));
    QCOMPARE(m_tokens->read().value_or(QString()), "tok-old");
}

void TstApiService::tokenFileIsOwnerOnlyFromItsCreation()
{
    QTemporaryDir dir;
    // Neither "data" nor the directory below it exists yet, so write() has to create them, and the
    // mode of "data" is checked further down along with that of the file.
    const QString path = dir.path() + "/data/vantorel/session.token";
    FileTokenStore store(path);
    QVERIFY(!store.read());
    const mode_t previous = ::umask(0); // a careless umask must not widen the file
    // The result is checked after the umask is put back, not in the same statement: the umask
    // holds for the whole process, and a failing check would return and leave it at 0 for the
    // tests that follow.
    const WriteResult written = store.write(QStringLiteral("secret-token"));
    ::umask(previous);
    QVERIFY2(written.ok, qPrintable(written.error));
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // st_mode also carries the file type, so the mask keeps the permission bits alone: for a
    // regular file, 0100600 & 0777 gives 0600.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(::stat(QFile::encodeName(dir.path() + "/data").constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(store.read().value_or(QString()), "secret-token");
    QVERIFY(store.write(QStringLiteral("second")).ok);
    QCOMPARE(store.read().value_or(QString()), "second");
    // The second write must replace the first in place: a temporary or backup file left beside the
    // token would show up in this list.
    QCOMPARE(QDir(dir.path() + "/data/vantorel").entryList(QDir::Files), QStringList{"session.token"});
    QVERIFY(store.remove().ok);
    QVERIFY(!store.read());
}

void TstApiService::restore_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("restored");
    QTest::newRow("token and user") << "tok-1" << kUserJson << true;
    QTest::newRow("token without user") << "tok-1" << QString() << false;
    QTest::newRow("damaged user") << "tok-1" << "{\"id\":" << false;
    QTest::newRow("user without token") << QString() << kUserJson << false;
}

void TstApiService::restore()
{
    QFETCH(QString, token);
    QFETCH(QString, user);
    QFETCH(bool, restored);
    if (!token.isEmpty())
        m_tokens->write(token);
    // A null user means that nothing is stored, which is a different case from damaged text. The
    // "damaged user" row is not null and so is seeded, and the service has to cope with it.
    if (!user.isNull())
        m_prefs->seed(key("current_user"), user);
    m_prefs->seed(key("user_devices"), QStringLiteral(R"([{"id":"7"},{"id":"8"}])"));
    m_prefs->seed(key("current_device_id"), QStringLiteral("8"));
    // The spy must exist before initialize() so that an early signal is not missed. The stored
    // devices are expected in each row, also where the session itself is not restored.
    QSignalSpy devices(m_service, &ApiService::devicesChanged);
    initService();
    QCOMPARE(m_service->hasRestoredSession(), restored);
    QCOMPARE(m_service->currentUser().has_value(), restored);
    QCOMPARE(m_client->authToken().has_value(), restored);
    QTRY_VERIFY(!devices.isEmpty());
    QCOMPARE(m_service->devices().size(), 2);
}

// Each row expects code 0, the 401 included: the check itself went through, and its verdict lies
// in data.authenticated and data.cached. The last two columns describe the stores afterwards; on a
// 401 the user entry goes while the stored token stays.
void TstApiService::checkAuthOutcomes_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("tokenKept");
    QTest::addColumn<bool>("userKept");

    QTest::newRow("valid") << "valid" << qint64(0) << "Authentication valid" << true << false << true << true;
    QTest::newRow("offline, restored") << "offline" << qint64(0) << "Using cached authentication" << true << true << true << true;
    // The client's own failure text has "Invalid" in it; it says nothing about the session.
    QTest::newRow("unbuildable URL, restored") << "badurl" << qint64(0) << "Using cached authentication" << true << true
                                               << true << true;
    QTest::newRow("network error, restored") << "down" << qint64(0) << "Using cached authentication" << true << true << true
                                             << true;
    QTest::newRow("401, restored") << "401" << qint64(0) << "Not authenticated" << false << false << true << false;
    QTest::newRow("no token, user stored") << "notoken" << qint64(0) << "User data cached but not authenticated" << false
                                           << false << false << true;
    QTest::newRow("no token, damaged user") << "damaged" << qint64(0) << "Not authenticated" << false << false << false
                                            << false;
}

void TstApiService::checkAuthOutcomes()
{
    QFETCH(QString, scenario);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(bool, authenticated);
    QFETCH(bool, cached);
    QFETCH(bool, tokenKept);
    QFETCH(bool, userKept);

    if (scenario != "notoken" && scenario != "damaged")
        m_tokens->write(QStringLiteral("tok-1"));
    m_prefs->seed(key("current_user"), scenario == "damaged" ? QStringLiteral("{oops") : kUserJson);
    initService();
    // Discovery settles the base URL first, so that the scenarios below replace a working one and
    // fail for their own reason rather than for want of discovery.
    runToEnd(completion(m_network->discover()), *m_clock);
    // The first three scenarios fail without any verdict from the service: no base URL, one that
    // cannot be parsed, and a local port where no listener is expected. In all three the restored
    // user must be kept and reported as cached.
    if (scenario == "offline")
        m_network->setBaseUrl(std::nullopt);
    else if (scenario == "badurl")
        m_network->setBaseUrl(QStringLiteral("http://[bad"));
    else if (scenario == "down")
        m_network->setBaseUrl(QStringLiteral("http://127.0.0.1:1/v1"));
    else if (scenario == "401")
        m_api->script("POST", "/user", ScriptedReply::envelope(401, "Unauthorized", "null", 401), -1);
    // Created after initialize(), so signals sent while restoring are not counted. The 401 branch
    // then looks at the last signal, which must carry an invalid variant for "no user".
    QSignalSpy users(m_service, &ApiService::userChanged);

    const QVariantMap result = checkAuth();
    QCOMPARE(result.value("code").toLongLong(), code);
    QCOMPARE(result.value("message").toString(), message);
    const QVariantMap data = result.value("data").toMap();
    QCOMPARE(data.value("authenticated").toBool(), authenticated);
    QCOMPARE(data.value("cached").toBool(), cached);
    QCOMPARE(m_tokens->read().has_value(), tokenKept);
    QCOMPARE(m_prefs->contains(key("current_user")), userKept);
    if (scenario == "valid") {
        QCOMPARE(data.value("user").toMap().value("id").toString(), "1001");
        QVERIFY(!m_service->isUsingRestoredUser());
    }
    if (scenario == "401") {
        QTRY_VERIFY(!users.isEmpty());
        QVERIFY(!users.last().first().isValid()); // none published
        QVERIFY(!m_service->currentUser());
    }
}

void TstApiService::sessionChangeDuringCheckWins_data()
{
    QTest::addColumn<bool>("flowRuns");
    QTest::addColumn<QString>("nextToken");

    QTest::newRow("a sign-in starts with another token") << true << "tok-2";
    // The same token written again is still another session.
    QTest::newRow("signed out and in again with the same token") << false << "tok-1";
}

void TstApiService::sessionChangeDuringCheckWins()
{
    QFETCH(bool, flowRuns);
    QFETCH(QString, nextToken);
    m_tokens->write(QStringLiteral("tok-1"));
    m_prefs->seed(key("current_user"), kUserJson);
    initService();
    runToEnd(completion(m_network->discover()), *m_clock);
    // Takes the local service's ordinary answer for this request and delays it by 300 ms. The late
    // reply is thus a valid one for tok-1, and what must make the check drop it is the session
    // change, not a failure.
    ScriptedReply slow = *demoAnswer(LoggedRequest{"POST", "/v1/user", "/user", {{"Authorization", "Bearer tok-1"}}, {}, 0});
    slow.delayMs = 300;
    m_api->script("POST", "/user", slow);
    QSignalSpy users(m_service, &ApiService::userChanged);
    auto task = m_service->checkAuthOnce(false);
    // Waits until the request has reached the service. Changing the session earlier could end the
    // check before anything was sent, and the late answer would not be tested.
    QVERIFY(QTest::qWaitFor([&] { return m_api->count("POST", "/user") == 1; }));
    if (flowRuns) {
        m_service->beginAuthFlow();
    } else {
        m_service->setAuthToken(std::nullopt);
        m_service->setCurrentUser(std::nullopt);
    }
    m_service->setAuthToken(nextToken);
    const QVariantMap result = valueOf(runToEnd(task.toTask(), *m_clock));
    QCOMPARE(result.value("message").toString(), "Session changed during auth check");
    // The answer carried a user, but it belongs to the session that ended, so the stored text must
    // be the seeded one to the letter.
    QCOMPARE(m_prefs->getString(key("current_user")).value_or(QString()), kUserJson);
    // Lets the event loop run for a moment, so that a signal still queued would arrive before the
    // list is checked for being empty.
    QTest::qWait(20);
    QVERIFY(users.isEmpty());
    if (!flowRuns)
        QVERIFY(!m_service->currentUser());
    // While a flow runs, a new check does not even start.
    if (flowRuns)
        QCOMPARE(checkAuth().value("message").toString(), "Auth flow in progress");
}

// newSession tells whether a SessionGuard taken just before the write must have lost its session
// afterwards. A stored token does not replace one already held in memory, so that row stays in the
// same session, as do the rows where no token is written.
void TstApiService::everyTokenWriteStartsANewSession_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("newSession");

    QTest::newRow("session restored at start") << "restore" << true;
    QTest::newRow("stored token read") << "stored" << true;
    QTest::newRow("stored token while one is held") << "stored, held" << false;
    QTest::newRow("nothing stored") << "nothing stored" << false;
    QTest::newRow("sign-in") << "login" << true;
    QTest::newRow("registration") << "register" << true;
    QTest::newRow("guest account") << "guest" << true;
    QTest::newRow("password reset") << "reset" << true;
    QTest::newRow("registration code only") << "code" << false;
}

void TstApiService::everyTokenWriteStartsANewSession()
{
    QFETCH(QString, writer);
    QFETCH(bool, newSession);
    const QByteArray profile = R"({"id":5,"email":"new@example.com","status":"active"})";
    m_api->script("POST", "/user", ScriptedReply::envelope(0, "ok", profile), -1);
    // This case returns early because its writer is initialize() itself: the guard must be taken
    // before that call, while the other cases need an initialized service first.
    if (writer == "restore") {
        m_tokens->write(QStringLiteral("tok-1"));
        m_prefs->seed(key("current_user"), kUserJson);
        const SessionGuard session(*m_service);
        initService();
        QCOMPARE(!session.stillCurrent(), newSession);
        return;
    }
    if (writer.startsWith("stored"))
        m_tokens->write(QStringLiteral("tok-1"));
    initService();
    runToEnd(completion(m_network->discover()), *m_clock);
    if (writer == "stored, held")
        m_service->setAuthToken(QStringLiteral("tok-held"));
    // Taken after the "stored, held" row has set its token, since that setAuthToken() starts a
    // session too and would otherwise be counted against loadStoredSession().
    const SessionGuard session(*m_service);
    const QByteArray token = R"({"id":"5","token":"tok-new"})";
    // The stored-token cases give no result map. Starting with code 0 lets them pass the shared
    // check at the end, which the other cases meet with their real result.
    QVariantMap result{{"code", 0}};
    if (writer.startsWith("stored") || writer == "nothing stored") {
        runToEnd(completion(m_service->loadStoredSession()), *m_clock);
    } else if (writer == "login") {
        m_api->script("POST", "/auth/login", ScriptedReply::envelope(0, "ok", token));
        result = valueOf(runToEnd(m_service->login("new@example.com", "pw"), *m_clock));
    } else if (writer == "register") {
        m_api->script("POST", "/auth/register", ScriptedReply::envelope(0, "ok", token));
        result = valueOf(runToEnd(m_service->registerAccount(QStringLiteral("new@example.com"), "pw", std::nullopt,
                                                             QStringLiteral("123456")),
                                  *m_clock));
    } else if (writer == "guest") {
        m_api->script("POST", "/auth/register", ScriptedReply::envelope(0, "ok", token));
        result = valueOf(runToEnd(m_service->createGuestAccount(), *m_clock));
    } else if (writer == "reset") {
        m_api->script("POST", "/auth/reset", ScriptedReply::envelope(0, "ok", token));
        result = valueOf(runToEnd(m_service->resetPassword({}, "new@example.com", "pw", "123456"), *m_clock));
    } else if (writer == "code") {
        // Without a code the service answers 401 "Verification required", yet registerAccount() is
        // expected to return code 0: asking for the code is a normal step of registration. No
        // token has come, so the session stays the same.
        m_api->script("POST", "/auth/register", ScriptedReply::envelope(401, "Verification required"));
        result = valueOf(runToEnd(m_service->registerAccount(QStringLiteral("new@example.com"), "pw"), *m_clock));
    }
    QCOMPARE(result.value("code").toLongLong(), 0);
    QCOMPARE(!session.stillCurrent(), newSession);
}

void TstApiService::checkAuthOnceIsShared()
{
    m_tokens->write(QStringLiteral("tok-1"));
    initService();
    runToEnd(completion(m_network->discover()), *m_clock);
    // The two calls differ in the fast flag and must still share one run, so the second result is
    // that of the first check and the service sees a single POST "/user".
    auto first = m_service->checkAuthOnce(true);
    auto second = m_service->checkAuthOnce(false);
    valueOf(runToEnd(first.toTask(), *m_clock));
    QCOMPARE(valueOf(runToEnd(second.toTask(), *m_clock)).value("message").toString(), "Authentication valid");
    QCOMPARE(m_api->count("POST", "/user"), 1);
}

void TstApiService::startupSequence()
{
    m_tokens->write(QStringLiteral("tok-1"));
    m_prefs->seed(key("current_user"), kUserJson);
    initService();
    // The marks are read from static state, so labels left by an earlier test in this process
    // could make the checks below pass.
    StartupTrace::reset();
    auto first = m_service->ensureStartupSequence();
    auto joined = m_service->ensureStartupSequence(true); // shared while it runs, force or not
    QVERIFY(runToEnd(completion(first.toTask()), *m_clock).done);
    // Only the first task was driven, so the second being done shows that it joined that run.
    QVERIFY(joined.isDone());
    const auto marks = StartupTrace::marks();
    for (const char *label : {"start-up sequence begin", "endpoint settled", "session refreshed"})
        QVERIFY2(marks.contains(label), label);
    QCOMPARE(m_api->count("POST", "/bootstrap"), 1);
    // The session check found POST "/user" in the bootstrap's answer.
    QCOMPARE(m_api->count("POST", "/user"), 0);
    QCOMPARE(m_service->currentUser()->value("id").toString(), "1001");
    QVERIFY(!m_client->bootstrapPrefetch()->isWindowOpen());

    // After 10 s the finished sequence is still handed back, hence a task that is done at once.
    // Another 30 s, 40 s in all, is past its reuse time, and the next call sends a second
    // bootstrap. restartStartupSequence() does not look at the age and sends the third straight
    // away.
    m_clock->advance(10s);
    QVERIFY(m_service->ensureStartupSequence().isDone());
    m_clock->advance(30s);
    runToEnd(completion(m_service->ensureStartupSequence().toTask()), *m_clock);
    QCOMPARE(m_api->count("POST", "/bootstrap"), 2);
    runToEnd(completion(m_service->restartStartupSequence().toTask()), *m_clock);
    QCOMPARE(m_api->count("POST", "/bootstrap"), 3);

    // A sequence that found no usable endpoint leaves nothing to reuse.
    DiscoverySettings s = m_network->settings();
    s.configuredEndpoint = QStringLiteral("http://127.0.0.1:1/v1");
    m_network->setSettings(s);
    runToEnd(completion(m_service->restartStartupSequence().toTask()), *m_clock, true);
    QVERIFY(m_service->isApiOffline());
    // A finished offline run must not be handed back: a task that is not yet done shows that a new
    // sequence has begun.
    QVERIFY(!m_service->ensureStartupSequence().isDone());
}

void TstApiService::offlineStartTriesAgainUntilTheServiceAnswers()
{
    initService();
    // The service says nothing to the first three identity probes (paused, or behind a
    // stalling proxy), then answers again.
    m_api->script("GET", "/ed25519.pub", ScriptedReply::hang(), 3);
    QList<qint64> probes;
    // Probe times are read from the virtual clock, which is why the gaps below can be compared
    // exactly and not within a tolerance.
    connect(m_api, &LocalService::requestReceived, this, [&](const LoggedRequest &r) {
        if (r.route == "/ed25519.pub")
            probes.append(m_clock->monotonicMillis());
    });
    QList<bool> ended;
    connect(m_service, &ApiService::startupSequenceEnded, this, [&](bool usable) { ended.append(usable); });

    (void)m_service->ensureStartupSequence();
    advanceUntil(*m_clock, [&] { return ended.contains(true); }, 250);
    // Each hung probe ends its sequence with false, so three of them come before the true.
    // ensureStartupSequence() was called once; the later runs are the service's own retries.
    QCOMPARE(ended, (QList<bool>{false, false, false, true}));
    QVERIFY(!m_service->isApiOffline());
    QVERIFY(!m_service->isStartupRetryPending());
    // Each probe has its 10 s; the sequence runs again after 5 s, 10 s and 20 s.
    QCOMPARE(probes.size(), 4);
    QCOMPARE(probes.at(1) - probes.at(0), 10'000 + 5'000);
    QCOMPARE(probes.at(2) - probes.at(1), 10'000 + 10'000);
    QCOMPARE(probes.at(3) - probes.at(2), 10'000 + 20'000);

    // Once it answers, the next offline start begins the waits from the first again.
    m_api->script("GET", "/ed25519.pub", ScriptedReply::hang(), 1);
    probes.clear();
    ended.clear();
    (void)m_service->restartStartupSequence();
    advanceUntil(*m_clock, [&] { return ended.size() >= 2; }, 250);
    QCOMPARE(ended, (QList<bool>{false, true}));
    QCOMPARE(probes.at(1) - probes.at(0), 10'000 + 5'000);
}

void TstApiService::cachedReadAndRateLimits_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("plan");

    QTest::newRow("429") << ScriptedReply::envelope(429, "Too many").body << qint64(429)
                         << "Rate limit exceeded. Using cached data." << "gold";
    // The envelope's code is 7, so the wording alone must mark this as a rate limit. The result
    // then carries 429 and the cached "gold", just as in the row above.
    QTest::newRow("words in any case") << ScriptedReply::envelope(7, "RATE Limit reached").body << qint64(429)
                                       << "Rate limit exceeded. Using cached data." << "gold";
    // A failure that is not a rate limit passes through with its own code and message and without
    // cached data, hence the empty plan.
    QTest::newRow("other failure") << ScriptedReply::envelope(9, "Nope").body << qint64(9) << "Nope" << "";
    QTest::newRow("fresh answer") << ScriptedReply::envelope(0, "ok", R"({"plan":"silver"})").body << qint64(0) << "ok"
                                  << "silver";
}

void TstApiService::cachedReadAndRateLimits()
{
    QFETCH(QByteArray, second);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QString, plan);
    m_tokens->write(QStringLiteral("tok-1"));
    initService();
    runToEnd(completion(m_network->discover()), *m_clock);
    // The two replies are used up in order: "gold" answers the first read and fills the cache, and
    // the row's own reply answers the forced read. The unforced read between them must not take
    // one.
    m_api->script("GET", "/affiliate", ScriptedReply::envelope(0, "ok", R"({"plan":"gold"})"));
    m_api->script("GET", "/affiliate", ScriptedReply::json(200, second));
    auto read = [this](bool force) { return affiliateRead(force); };
    QCOMPARE(valueOf(runToEnd(read(false), *m_clock)).value("code").toLongLong(), 0);
    // Fresh for 300 s: served without a request.
    valueOf(runToEnd(read(false), *m_clock));
    QCOMPARE(m_api->count("GET", "/affiliate"), 1);
    const QVariantMap result = valueOf(runToEnd(read(true), *m_clock));
    QCOMPARE(result.value("code").toLongLong(), code);
    QCOMPARE(result.value("message").toString(), message);
    QCOMPARE(result.value("data").toMap().value("plan").toString(), plan);

    // Without a base URL the client raises; the cached data still serves.
    m_network->setBaseUrl(std::nullopt);
    const QVariantMap failed = valueOf(runToEnd(read(true), *m_clock));
    // An error raised by the client becomes code 500, and its message is built from three parts:
    // the read's failure text, the client's own text, and the note that cached data was used.
    QCOMPARE(failed.value("code").toLongLong(), 500);
    QVERIFY(failed.value("message").toString().startsWith("Failed to load affiliate info: Vantorel client not initialized."));
    QVERIFY(failed.value("message").toString().endsWith(". Using cached data."));
}

void TstApiService::cachedReadOutlivingItsSessionKeepsNothing_data()
{
    QTest::addColumn<QString>("nextToken"); // empty: signed out

    QTest::newRow("signed out") << QString();
    QTest::newRow("the same token written again") << "tok-1";
    QTest::newRow("another account") << "tok-2";
}

void TstApiService::cachedReadOutlivingItsSessionKeepsNothing()
{
    QFETCH(QString, nextToken);
    m_tokens->write(QStringLiteral("tok-1"));
    initService();
    runToEnd(completion(m_network->discover()), *m_clock);
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", R"({"plan":"gold"})");
    slow.delayMs = 300;
    m_api->script("GET", "/affiliate", slow);
    auto read = affiliateRead(false);
    // The session must change while the answer is under way, so the test waits until the service
    // has counted the request before it writes the token.
    QVERIFY(QTest::qWaitFor([&] { return m_api->count("GET", "/affiliate") == 1; }));
    m_service->setAuthToken(nextToken.isEmpty() ? std::nullopt : std::optional<QString>(nextToken));
    const QVariantMap result = valueOf(runToEnd(std::move(read), *m_clock));
    // The caller gets the fixed "session changed" result instead of the plan, and neither the slot
    // nor the freshness may keep a trace of the old session's answer, even when the same token was
    // written again.
    QCOMPARE(result, ApiService::sessionChangedResult());
    QVERIFY(!m_service->cached().affiliateInfo);
    QVERIFY(!m_service->isCacheFresh());
}

void TstApiService::clearSessionRemovesTheSessionKeys()
{
    m_tokens->write(QStringLiteral("tok-1"));
    for (const char *name : {"current_user", "current_device_id", "user_devices", "user_bonus_status", "auth_token_timestamp"})
        m_prefs->seed(key(name), QStringLiteral("{}"));
    // A setting that does not belong to the session, seeded to show that clearSession() removes
    // chosen keys and does not empty the store.
    m_prefs->seed(key("theme_mode"), QStringLiteral("ThemeMode.dark"));
    initService();
    m_service->cached().pricingRule = QVariantMap{{"code", 0}};
    runToEnd(completion(m_service->clearSession()), *m_clock);
    // Comparing the whole key list catches both errors at once: a session key left behind and a
    // theme setting that was removed.
    QCOMPARE(m_prefs->keys(), QStringList{key("theme_mode")});
    QVERIFY(!m_tokens->read());
    QVERIFY(m_service->cached().pricingRule);
    QVERIFY(!m_service->cached().bonusStatus);
    QVERIFY(m_service->authToken()); // the caller resets the in-memory session
}

// Runs on a QCoreApplication, which provides the event loop that the signals and waits need and
// requires no display.
QTEST_GUILESS_MAIN(TstApiService)
#include "tst_apiservice.moc"
