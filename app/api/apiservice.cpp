/*
 * Holds the signed-in session in memory, mirrors it in the session store and brings the client to
 * a usable endpoint. initialize opens the store and restores what was kept; the start-up sequence
 * then discovers an endpoint, bootstraps and checks the session, and a timer runs it again while
 * the API stays offline. Token writes go through setAuthToken, whose generation count lets a
 * coroutine tell after a co_await whether its answer still belongs to the session it began under.
 * The client holds a token of its own, so syncClientToken has to follow a change before the next
 * request. Until initialize has made the store, the methods that read or write it do nothing or
 * report false.
 */
#include "apiservice.h"

#include "clock.h"
#include "endpoints.h"
#include "preferences.h"
#include "startuptrace.h"
#include "tokenstore.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcApiService, "vantorel.api.service")

namespace {

// Discovery's verifier: the bootstrap answer proves the endpoint, and says so for later.
QCoro::Task<bool> verifyByBootstrap(ApiClient *client, std::shared_ptr<bool> verified)
{
    auto bootstrap = client->bootstrap(true);
    const BootstrapResult result = co_await bootstrap;
    *verified = result.verified;
    co_return result.verified;
}

const QString kCurrentUser = QStringLiteral("current_user");
const QString kAuthToken = QStringLiteral("auth_token");
const QString kAuthTokenTimestamp = QStringLiteral("auth_token_timestamp");
const QString kCurrentDeviceId = QStringLiteral("current_device_id");
const QString kUserDevices = QStringLiteral("user_devices");
const QString kUserBonusStatus = QStringLiteral("user_bonus_status");

// Accepts any JSON value, lists included; missing text and text that does not parse both come back
// as nullopt.
std::optional<QVariant> decodeJsonText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto parsed = json::parseBounded(*text);
    if (!parsed)
        return std::nullopt;
    return json::toVariant(*parsed);
}

// Stricter than decodeJsonText: a stored list or number is refused here, since toMap() would turn
// it into an empty map that passes for a user.
std::optional<QVariantMap> decodeObject(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto parsed = json::parseBounded(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return json::toVariant(*parsed).toMap();
}

// "user" is always present, as an invalid QVariant when there is none, while "cached" appears only
// when true.
QVariantMap authData(bool authenticated, const std::optional<QVariantMap> &user, bool cached = false)
{
    QVariantMap data{{QStringLiteral("authenticated"), authenticated},
                     {QStringLiteral("user"), user ? QVariant(*user) : QVariant()}};
    if (cached)
        data.insert(QStringLiteral("cached"), true);
    return data;
}

} // namespace

SessionGuard::SessionGuard(const ApiService &service) : m_service(&service), m_generation(service.tokenGeneration()) {}

// The QPointer turns null when the service is destroyed, so a guard that outlives it reports the
// session as over instead of reading freed memory.
bool SessionGuard::stillCurrent() const
{
    return m_service && m_service->tokenGeneration() == m_generation;
}

ApiService::ApiService(ApiClient &client, QObject *parent) : QObject(parent), m_client(client) {}

ApiService::~ApiService()
{
    // The retry callback captures this, so it must not fire once the object is gone.
    appClock().cancel(m_startupRetry);
}

ApiService &ApiService::instance()
{
    // Held by a plain pointer, so the service takes no part in static destruction at exit.
    static ApiService *service = new ApiService(ApiClient::instance());
    return *service;
}

QVariantMap ApiService::resultMap(qint64 code, const QString &message, const QVariant &data)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}, {QStringLiteral("data"), data}};
}

QVariantMap ApiService::sessionChangedResult()
{
    return resultMap(401, kSessionChangedMessage);
}

// Changes only the token in memory and what was cached for it; the client's copy and the stored
// token are left to the caller. Going from no token to A clears nothing, while A to B and A to
// none both drop the cached results, devices and orders.
void ApiService::setAuthToken(const std::optional<QString> &token)
{
    // A sign-in over a session in force (a guest signing in) comes without a sign-out:
    // what was read for one account must not answer for the next, nor the device and
    // order lists it kept (with the stored copy a failed listing falls back to).
    if (m_authToken && token != m_authToken) {
        clearCachedData();
        m_devices.clear();
        m_orders.clear();
        m_deviceLimit.reset();
        // A plain key's removal is done when the call returns.
        if (m_sessionStore)
            (void)m_sessionStore->remove(kUserDevices);
    }
    m_authToken = token;
    // Every write counts, an equal token included: signing out and in again as the same
    // account must still orphan the answers of the calls made before.
    ++m_tokenGeneration;
}

// The text counts as well as the code: a 500 whose message says "Rate Limit reached" is treated as
// rate limited.
bool ApiService::isRateLimited(qint64 code, const QString &message)
{
    return code == 429 || message.toLower().contains(QLatin1String("rate limit"));
}

// Only the mark on the current user is dropped; m_restoredUser keeps the copy from start-up until
// forgetRestoredSession.
void ApiService::setCurrentUser(const std::optional<QVariantMap> &user)
{
    m_currentUser = user;
    m_currentIsRestored = false;
}

// m_currentUser is left as it is, so a caller that turns the user down has to reset it as well.
void ApiService::forgetRestoredSession()
{
    m_restoredUser.reset();
    m_currentIsRestored = false;
    m_hasRestoredSession = false;
}

void ApiService::publishUser(const std::optional<QVariantMap> &user)
{
    if (m_streamsClosed)
        return;
    const QVariant value = user ? QVariant(*user) : QVariant();
    // The value is captured now and emitted from the event loop, so receivers never run inside the
    // caller's half-finished update and see the state as it was at the call.
    QMetaObject::invokeMethod(this, [this, value]() { Q_EMIT userChanged(value); }, Qt::QueuedConnection);
}

void ApiService::publishDevices()
{
    if (m_streamsClosed)
        return;
    const QVariantList value = m_devices;
    QMetaObject::invokeMethod(this, [this, value]() { Q_EMIT devicesChanged(value); }, Qt::QueuedConnection);
}

void ApiService::publishOrders()
{
    if (m_streamsClosed)
        return;
    const QVariantList value = m_orders;
    QMetaObject::invokeMethod(this, [this, value]() { Q_EMIT ordersChanged(value); }, Qt::QueuedConnection);
}

// The flag is tested when an event is published, so events already queued are still delivered
// after this.
void ApiService::closeStreams()
{
    m_streamsClosed = true;
}

QCoro::Task<> ApiService::initialize(PreferencesStore &preferences, TokenStore *tokens)
{
    if (!tokens) {
        // The platform store is created once and reused if initialize runs again without a token
        // store.
        if (!m_ownedTokens)
            m_ownedTokens = createPlatformTokenStore();
        tokens = m_ownedTokens.get();
    }
    m_sessionStore = std::make_unique<SessionStore>(preferences, *tokens);
    co_await m_client.networkManager().initialize(&preferences);
    m_client.applyRoomId();
    m_client.setOnUnauthenticated([this]() {
        if (m_unauthenticatedHandler)
            m_unauthenticatedHandler();
    });
    // The session comes before the devices: it brings the current device id that
    // restoreStoredDevices needs to mark the list.
    restoreSession();

    restoreStoredDevices();
    // A restored status sets no load time, so by itself it does not make freshCachedBonuses
    // answer.
    if (const auto bonus = decodeObject(m_sessionStore->getString(kUserBonusStatus)))
        m_cached.bonusStatus = bonus;
}

bool ApiService::restoreStoredDevices()
{
    if (!m_sessionStore)
        return false;
    const auto devices = decodeJsonText(m_sessionStore->getString(kUserDevices));
    if (!devices || devices->typeId() != QMetaType::QVariantList)
        return false;
    // The kept list is replaced only after the stored one has proved to be a list; on the false
    // returns above it is untouched.
    m_devices.clear();
    for (const QVariant &d : devices->toList())
        m_devices.append(d.toMap());
    markCurrentDevice();
    publishDevices();
    return true;
}

// Takes the stored session whole or not at all: a missing or empty token, or a user that does not
// decode, leaves memory as it was.
void ApiService::restoreSession()
{
    if (!m_sessionStore || m_currentUser)
        return;
    const auto token = m_sessionStore->getString(kAuthToken);
    const auto userText = m_sessionStore->getString(kCurrentUser);
    if (!token || token->isEmpty() || !userText)
        return;
    const auto user = decodeObject(userText);
    if (!user)
        return;
    if (!m_authToken)
        setAuthToken(token);
    // With another token already in memory, the stored user belongs to a different session and
    // must not be paired with it.
    if (m_authToken != token)
        return;
    if (!m_currentDeviceId)
        m_currentDeviceId = m_sessionStore->getString(kCurrentDeviceId);
    m_currentUser = user;
    m_restoredUser = user;
    m_currentIsRestored = true;
    m_hasRestoredSession = true;
    syncClientToken();
}

// Fills only what memory lacks and, unlike restoreSession, takes a token without a user. A token
// dropped only in memory would come back from here, so ending a session has to clear the stored
// one too.
QCoro::Task<> ApiService::loadStoredSession()
{
    if (m_sessionStore) {
        // Only a token found is a write: an empty store leaves the generation alone.
        if (!m_authToken) {
            if (auto stored = m_sessionStore->getString(kAuthToken))
                setAuthToken(stored);
        }
        if (!m_currentDeviceId)
            m_currentDeviceId = m_sessionStore->getString(kCurrentDeviceId);
    }
    markCurrentDevice();
    co_return;
}

void ApiService::syncClientToken()
{
    m_client.setAuthToken(m_authToken);
}

// Rewrites "is_current" on every entry, so a mark left from an earlier id cannot survive; with no
// current id all entries are false. It does not publish, which is left to the caller.
void ApiService::markCurrentDevice()
{
    QVariantList marked;
    for (const QVariant &d : std::as_const(m_devices)) {
        QVariantMap map = d.toMap();
        map.insert(QStringLiteral("is_current"),
                   m_currentDeviceId.has_value() && map.value(QStringLiteral("id")).toString() == *m_currentDeviceId);
        marked.append(map);
    }
    m_devices = marked;
}

SharedTask<> ApiService::ensureStartupSequence(bool force)
{
    // A running sequence is joined even when force is set; force only skips the reuse of a
    // finished one.
    if (isStartupSequenceRunning())
        return m_startupSequence;
    if (!force && m_lastStartupFinishedAtMs) {
        const qint64 since = appClock().wallMillis() - *m_lastStartupFinishedAtMs;
        // With a finish at 100000 ms, a call at 129999 gets a completed future and one at 130000
        // starts a new run. A negative difference means the wall clock was set back, and the old
        // finish is then not relied on.
        if (since >= 0 && since < kStartupReuseMs && !m_client.isApiOffline()) {
            Promise<> done;
            done.complete();
            return done.future();
        }
    }
    // This run takes the place of a waiting retry. The id is zeroed along with the cancel so that
    // isStartupRetryPending does not report a dead timer.
    appClock().cancel(std::exchange(m_startupRetry, 0));
    m_startupSequence = SharedTask<>(runStartupSequence());
    return m_startupSequence;
}

void ApiService::scheduleStartupRetry(bool endpointUsable)
{
    appClock().cancel(std::exchange(m_startupRetry, 0));
    if (endpointUsable) {
        m_startupRetries = 0;
        return;
    }
    constexpr int last = int(std::size(kStartupRetryDelays)) - 1;
    // The count is used before it is raised: the first failure waits 5 s, the second 10 s, and the
    // seventh and later ones 300 s, where min holds the index at 6. A usable endpoint starts the
    // row again from 5 s.
    const std::chrono::seconds delay = kStartupRetryDelays[std::min(m_startupRetries, last)];
    ++m_startupRetries;
    qCInfo(lcApiService).noquote() << "[ApiService] No usable endpoint - start-up sequence again in"
                                   << delay.count() << "s";
    m_startupRetry = appClock().schedule(delay, [this]() {
        // The timer has fired, so its id is cleared before ensureStartupSequence would try to
        // cancel it.
        m_startupRetry = 0;
        ensureStartupSequence();
    });
}

// Errors derived from std::exception are caught inside, so the closing steps still run after them:
// the bootstrap window ends, the retry is decided and startupSequenceEnded is emitted.
QCoro::Task<> ApiService::runStartupSequence()
{
    StartupTrace::mark(QStringLiteral("start-up sequence begin"));
    try {
        co_await loadStoredSession();
        // The client needs the stored token before discovery, because the probe already sends a
        // bootstrap request.
        syncClientToken();
        m_client.beginBootstrapWindow();
        auto bootstrapVerified = std::make_shared<bool>(false);
        ApiClient *client = &m_client;
        // The probe is a plain function over its arguments, and the discovery task is
        // named before it is awaited: a capturing coroutine lambda passed as a temporary
        // in the awaited expression had its captures destroyed twice (GCC 12).
        std::function<QCoro::Task<bool>(QString)> probe = [client, bootstrapVerified](QString) {
            return verifyByBootstrap(client, bootstrapVerified);
        };
        auto discovery = m_client.discoverEndpoint(probe);
        co_await discovery;
        if (!m_client.isApiOffline()) {
            // A probe that verified the endpoint has already bootstrapped; a second call is made
            // only when discovery settled without one.
            if (!*bootstrapVerified)
                co_await m_client.bootstrap(false);
            StartupTrace::mark(QStringLiteral("endpoint settled"));
            // Waiters are released before the session check, so they do not have to wait for that
            // request as well.
            m_client.releaseBootstrapWaiters();
            co_await checkAuthOnce(true);
            StartupTrace::mark(QStringLiteral("session refreshed"));
            // Asked again because the API may have gone offline during the session check; only a
            // run that ends usable opens the 30 s reuse.
            if (!m_client.isApiOffline())
                m_lastStartupFinishedAtMs = appClock().wallMillis();
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "[ApiService] Start-up sequence error: " + QString::fromStdString(e.what());
    }
    m_client.endBootstrapWindow();
    // An error with the API still online counts as usable: no retry is set, but no finish time was
    // stored by this run either.
    const bool usable = !m_client.isApiOffline();
    scheduleStartupRetry(usable);
    Q_EMIT startupSequenceEnded(usable);
}

// A caller that joins a running check gets that check's result, and its own fast value has no
// effect.
SharedTask<QVariantMap> ApiService::checkAuthOnce(bool fast)
{
    if (m_authCheck.isValid() && !m_authCheck.isDone())
        return m_authCheck;
    m_authCheck = SharedTask<QVariantMap>(checkAuth(fast));
    return m_authCheck;
}

// Every result carries code 0, even "Not authenticated"; callers have to read "authenticated" in
// the data. The order is fixed: load the token, hand it to the client, take the guard, then ask.
QCoro::Task<QVariantMap> ApiService::checkAuth(bool fast)
{
    auto sessionSnapshot = [this]() {
        return authData(m_currentUser.has_value() && m_authToken.has_value(), m_currentUser);
    };
    // A sign-in or similar flow is about to replace the session, so the check answers from memory
    // without a request.
    if (m_authInProgress >= 1)
        co_return resultMap(0, QStringLiteral("Auth flow in progress"), sessionSnapshot());

    co_await loadStoredSession();
    syncClientToken();
    const std::optional<QString> token = m_authToken;
    // Taken after loadStoredSession, since a token found there raises the generation and would
    // make an earlier guard stale at once.
    const SessionGuard session(*this);

    // Without a token a stored user may still be shown, but it is reported as not authenticated.
    if (!token) {
        if (m_sessionStore) {
            if (const auto text = m_sessionStore->getString(kCurrentUser)) {
                if (const auto user = decodeObject(text)) {
                    setCurrentUser(user);
                    publishUser(m_currentUser);
                    co_return resultMap(0, QStringLiteral("User data cached but not authenticated"), authData(false, user));
                }
                co_await m_sessionStore->remove(kCurrentUser);
            }
        }
        co_return resultMap(0, QStringLiteral("Not authenticated"), authData(false, std::nullopt));
    }

    // Stays empty when the call raised, which keeps "could not ask" apart from an answer that
    // carries a failure code.
    std::optional<ApiResponse<User>> response;
    try {
        UserApi users(m_client);
        auto fetch = users.fetchUser(fast);
        response = co_await fetch;
    } catch (const std::exception &e) {
        // ApiClient raises only for failures of its own (no base URL, an unbuildable URL,
        // an interceptor): they say nothing about the session, whatever their text, so
        // the stored session stays and the cached user serves.
        qCInfo(lcApiService).noquote() << "Auth check could not ask the service:" << e.what();
    }

    // A sign-in or a logout ran meanwhile: whatever came back belongs to the session
    // before it.
    if (!session.stillCurrent() || m_authInProgress > 0)
        co_return resultMap(0, QStringLiteral("Session changed during auth check"), sessionSnapshot());

    if (response) {
        if (response->code == 0 && response->data) {
            const User &user = *response->data;
            setCurrentUser(json::toVariant(user.toJson()).toMap());
            // The profile decides the current device: one without a device clears the held id, and
            // the list is then marked anew.
            m_currentDeviceId = user.device ? std::optional<QString>(user.device->id) : std::nullopt;
            markCurrentDevice();
            co_await persistSession();
            publishUser(m_currentUser);
            co_return resultMap(0, QStringLiteral("Authentication valid"), authData(true, m_currentUser));
        }
        // Only a 401 ends a restored session. A 408, a 500 or a code 0 without data keeps the
        // restored user and answers as cached.
        if (isUsingRestoredUser()) {
            if (response->code != 401)
                co_return resultMap(0, QStringLiteral("Using cached authentication"), authData(true, m_currentUser, true));
            // The service turned the restored session down: the user goes, the token stays.
            m_currentUser.reset();
            forgetRestoredSession();
            if (m_sessionStore)
                co_await m_sessionStore->remove(kCurrentUser);
            publishUser(std::nullopt);
        }
        co_return resultMap(0, QStringLiteral("Not authenticated"), authData(false, std::nullopt));
    }

    // Reached only when the call raised. The stored user serves as cached, and one that does not
    // decode is removed so that it is not tried again.
    if (m_authToken && m_sessionStore) {
        if (const auto text = m_sessionStore->getString(kCurrentUser)) {
            if (const auto user = decodeObject(text)) {
                setCurrentUser(user);
                publishUser(m_currentUser);
                co_return resultMap(0, QStringLiteral("Using cached authentication"), authData(true, user, true));
            }
            co_await m_sessionStore->remove(kCurrentUser);
            setCurrentUser(std::nullopt);
        }
    }
    co_return resultMap(0, QStringLiteral("Not authenticated"), authData(false, std::nullopt));
}

// Writes what is present and goes on after a failed write, so one bad value does not cost the
// others. Absent values are skipped, not removed from the store.
QCoro::Task<bool> ApiService::persistSession()
{
    if (!m_sessionStore)
        co_return false;
    bool stored = true;
    auto check = [&stored](const WriteResult &written, const char *what) {
        if (written)
            return true;
        stored = false;
        qCWarning(lcApiService).noquote() << "[ApiService] Could not store the session's" << what << "-" << written.error;
        return false;
    };
    if (m_currentUser) {
        auto writing = m_sessionStore->setString(kCurrentUser, QString::fromStdString(json::fromVariant(*m_currentUser).dump()));
        check(co_await writing, "user");
    }
    if (m_authToken) {
        auto storing = storeToken();
        // The await stands on the left so that the token is written even when storing the user has
        // failed; with stored first, && would skip it.
        stored = (co_await storing) && stored;
    }
    if (m_currentDeviceId) {
        auto writing = m_sessionStore->setString(kCurrentDeviceId, *m_currentDeviceId);
        check(co_await writing, "device id");
    }
    co_return stored;
}

QCoro::Task<bool> ApiService::storeToken()
{
    if (!m_sessionStore || !m_authToken)
        co_return false;
    auto writing = m_sessionStore->setString(kAuthToken, *m_authToken);
    const WriteResult written = co_await writing;
    if (!written) {
        // No time for a token that is not there: that would claim a stored session.
        qCWarning(lcApiService).noquote() << "[ApiService] Could not store the session's token -" << written.error;
        co_return false;
    }
    auto stamping = m_sessionStore->setInt(kAuthTokenTimestamp, appClock().wallMillis());
    const WriteResult stamped = co_await stamping;
    if (!stamped)
        qCWarning(lcApiService).noquote() << "[ApiService] Could not store the session's token time -" << stamped.error;
    // Also false when the token was written and only its time was not.
    co_return bool(stamped);
}

// Clears the store and the cached bonus status only; the token, user and device id in memory stay
// until the caller resets them. Without a store, just the bonus status goes.
QCoro::Task<> ApiService::clearSession()
{
    if (m_sessionStore) {
        for (const QString &name : {kCurrentUser, kAuthToken, kCurrentDeviceId, kUserDevices, kUserBonusStatus,
                                    kAuthTokenTimestamp})
            co_await m_sessionStore->remove(name);
    }
    m_cached.bonusStatus.reset();
}

// pricingRule is left out on purpose, as it is not tied to an account and is kept for the process.
// Dropping the fill time makes isCacheFresh false until the next good read.
void ApiService::clearCachedData()
{
    m_cached.affiliateInfo.reset();
    m_cached.downline.reset();
    m_cached.commissionStats.reset();
    m_cached.commissionHistory.reset();
    m_cached.membership.reset();
    m_cached.bonusStatus.reset();
    authDataLoaded = false;
    m_cacheFilledAtMs.reset();
}

// One time covers all slots, so filling one renews the age of the others, and readers must still
// test that their slot holds something. Filled at 1000000 ms, the cache is fresh up to 1299999 and
// stale at 1300000; a clock set back also makes it stale.
bool ApiService::isCacheFresh() const
{
    if (!m_cacheFilledAtMs)
        return false;
    const qint64 age = appClock().wallMillis() - *m_cacheFilledAtMs;
    return age >= 0 && age < kCacheFreshMs;
}

void ApiService::markCacheFilled()
{
    m_cacheFilledAtMs = appClock().wallMillis();
}

void ApiService::markBonusStatusLoaded()
{
    m_bonusStatusLoadedAtMs = appClock().wallMillis();
}

// nullopt means there is nothing recent to use, while an empty list is a valid answer of no
// bonuses.
std::optional<QVariantList> ApiService::freshCachedBonuses() const
{
    if (!m_bonusStatusLoadedAtMs || !m_cached.bonusStatus)
        return std::nullopt;
    const qint64 age = appClock().wallMillis() - *m_bonusStatusLoadedAtMs;
    // The limit itself still counts as fresh here: an age of 30000 ms passes and 30001 does not,
    // unlike in isCacheFresh, where the limit is already stale.
    if (age < 0 || age > kBonusFreshMs)
        return std::nullopt;
    // The slot holds a whole result map, so the list lies two levels down, under "data" and then
    // "bonuses"; each level's type is checked before it is used.
    const QVariant data = m_cached.bonusStatus->value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant bonuses = data.toMap().value(QStringLiteral("bonuses"));
    if (bonuses.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QVariantList out;
    for (const QVariant &b : bonuses.toList())
        out.append(b.toMap());
    return out;
}
