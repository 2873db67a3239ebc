#pragma once
// The process-wide holder of the signed-in session and the service layer under
// ApiProvider: initialise and restore, the start-up sequence (discovery, bootstrap
// prefetch, session check), the auth check, persisting and clearing the session, the
// user, devices and orders streams, and the result maps every feature method answers.

#include "apiclient.h"
#include "async.h"
#include "sessionstore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiService;
class NoticeApi;
class PreferencesStore;
class TokenStore;

// The session a call began under. Every write of the held token starts a new token
// generation, so an answer that comes back after a sign-out or another sign-in (even
// one that brought the same token back) is known for the previous session's and keeps
// nothing: no cache, field, stream value or error text.
class SessionGuard
{
public:
    explicit SessionGuard(const ApiService &service);
    // The token has not been written since the guard was made.
    bool stillCurrent() const;

private:
    QPointer<const ApiService> m_service;
    quint64 m_generation = 0;
};

class ApiService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kStartupReuseMs = 30'000;
    static constexpr qint64 kCacheFreshMs = 300'000;
    static constexpr qint64 kBonusFreshMs = 30'000;
    static inline const QString kRateLimitedMessage = QStringLiteral("Rate limit exceeded. Using cached data.");
    static inline const QString kSessionChangedMessage = QStringLiteral("Session changed during the request");

    // A start-up sequence that found no usable endpoint runs again after these waits
    // (the last one repeating), so the app reaches the service once it answers again.
    static constexpr std::chrono::seconds kStartupRetryDelays[] = {std::chrono::seconds(5), std::chrono::seconds(10),
                                                                   std::chrono::seconds(20), std::chrono::seconds(40),
                                                                   std::chrono::seconds(80), std::chrono::seconds(160),
                                                                   std::chrono::seconds(300)};

    explicit ApiService(ApiClient &client, QObject *parent = nullptr);
    ~ApiService() override;
    static ApiService &instance();

    ApiClient &client() { return m_client; }

    // The handler the client calls when the service rejects the session (set by main
    // before initialize; installed by it).
    void setUnauthenticatedHandler(std::function<void()> handler) { m_unauthenticatedHandler = std::move(handler); }

    // Opens the session store on preferences (the token in tokens, or in the platform's
    // protected store when none is given), prepares NetworkManager and the client and
    // restores the stored session, the device list and the bonus status.
    QCoro::Task<> initialize(PreferencesStore &preferences, TokenStore *tokens = nullptr);
    void restoreSession();
    QCoro::Task<> loadStoredSession();
    void syncClientToken();
    void markCurrentDevice();

    // Shared while one runs; within 30 s of a sequence that left the API usable it is
    // already complete.
    SharedTask<> ensureStartupSequence(bool force = false);
    SharedTask<> restartStartupSequence() { return ensureStartupSequence(true); }
    QCoro::Task<> runStartupSequence();
    bool isStartupSequenceRunning() const { return m_startupSequence.isValid() && !m_startupSequence.isDone(); }
    bool isStartupRetryPending() const { return m_startupRetry != 0; }

    // {"code", "message", "data": {"authenticated", "user", optional "cached"}}
    SharedTask<QVariantMap> checkAuthOnce(bool fast = false);
    QCoro::Task<QVariantMap> checkAuth(bool fast = false);

    // True when every value was written. A token that could not be stored is logged,
    // and no time is stored for it.
    QCoro::Task<bool> persistSession();
    // The token and its time; false (logged) when the token could not be written.
    QCoro::Task<bool> storeToken();
    QCoro::Task<> clearSession();
    void clearCachedData();

    // The three streams; each event is delivered from the event loop.
    void publishUser(const std::optional<QVariantMap> &user);
    void publishDevices();
    void publishOrders();
    void closeStreams();
    bool streamsClosed() const { return m_streamsClosed; }

    bool isApiOffline() const { return m_client.isApiOffline(); }

    // Session state.
    SessionStore *sessionStore() const { return m_sessionStore.get(); }
    std::optional<QString> authToken() const { return m_authToken; }
    // The one writer of the held token: restore, stored session, sign-in, registration,
    // guest account, reset and logout all come through here.
    void setAuthToken(const std::optional<QString> &token);
    quint64 tokenGeneration() const { return m_tokenGeneration; }
    int authInProgress() const { return m_authInProgress; }
    void beginAuthFlow() { ++m_authInProgress; }
    void endAuthFlow() { m_authInProgress = std::max(0, m_authInProgress - 1); }
    std::optional<QString> currentDeviceId() const { return m_currentDeviceId; }
    void setCurrentDeviceId(const std::optional<QString> &id) { m_currentDeviceId = id; }
    std::optional<QVariantMap> deviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(const std::optional<QVariantMap> &info) { m_deviceInfo = info; }
    std::optional<QVariantMap> currentUser() const { return m_currentUser; }
    // A user from a sign-in or the service; it is no longer the restored one.
    void setCurrentUser(const std::optional<QVariantMap> &user);
    std::optional<QVariantMap> restoredUser() const { return m_restoredUser; }
    bool hasRestoredSession() const { return m_hasRestoredSession; }
    // True while the user in use is the one restored at start-up.
    bool isUsingRestoredUser() const { return m_currentIsRestored && m_currentUser.has_value(); }
    void forgetRestoredSession();

    QVariantList devices() const { return m_devices; }
    void setDevices(const QVariantList &devices) { m_devices = devices; }
    std::optional<int> deviceLimit() const { return m_deviceLimit; }
    QVariantList orders() const { return m_orders; }
    void setOrders(const QVariantList &orders) { m_orders = orders; }

    // The kept results of the feature methods.
    struct CachedResults
    {
        std::optional<QVariantMap> affiliateInfo, downline, commissionStats, commissionHistory, membership, bonusStatus,
            pricingRule;
    };
    CachedResults &cached() { return m_cached; }
    // The rule document was read once; it is kept for the process.
    bool hasPricingRule() const { return m_cached.pricingRule.has_value(); }
    bool isLoadingAuthData = false;
    bool authDataLoaded = false;

    bool isCacheFresh() const;
    void markCacheFilled();
    void markBonusStatusLoaded();
    std::optional<QVariantList> freshCachedBonuses() const;

    // Result maps.
    template<typename T>
    static QVariantMap toResultMap(const ApiResponse<T> &response, const std::function<QVariant(const T &)> &mapper);
    static QVariantMap resultMap(qint64 code, const QString &message, const QVariant &data = {});
    // A failure of the service's own answer: its code, its message or fallback, and
    // under "refusal" the message as the service wrote it, which the screens tell
    // rather than "cannot connect" (a failure the client made carries none).
    template<typename T>
    static QVariantMap answerFailure(const ApiResponse<T> &answer, const QString &fallback, const QVariant &data = {})
    {
        QVariantMap result = resultMap(answer.code, answer.message.isEmpty() ? fallback : answer.message, data);
        withRefusal(result, answer);
        return result;
    }
    // Marks a failure the service itself answered ("answered"), with its "refusal" when it
    // gave words; nothing for a success or for a failure the client made.
    template<typename T>
    static void withRefusal(QVariantMap &result, const ApiResponse<T> &answer)
    {
        if (!answer.fromService || answer.code == 0)
            return;
        result.insert(QStringLiteral("answered"), true);
        if (!answer.message.trimmed().isEmpty())
            result.insert(QStringLiteral("refusal"), answer.message);
    }
    // What a call answers when the session it was made for ended while it ran.
    static QVariantMap sessionChangedResult();
    template<typename T>
    static bool isRateLimited(const ApiResponse<T> &response)
    {
        return isRateLimited(response.code, response.message);
    }
    static bool isRateLimited(qint64 code, const QString &message);

    // The read of a feature method that keeps its last good result in slot: fresh
    // cache first, 401 without a token, the cached data when rate limited or failing.
    // An answer that outlives its session is not kept and answers sessionChangedResult.
    template<typename T>
    QCoro::Task<QVariantMap> cachedRead(std::optional<QVariantMap> CachedResults::*slot, bool force,
                                        QString unauthenticatedMessage, QString failureText,
                                        std::function<QCoro::Task<ApiResponse<T>>()> call,
                                        std::function<QVariant(const T &)> mapper);

    // --- Account operations (apiservice_account.cpp) ---
    // Sign-in, registration and the reset raise the auth-in-progress count while they
    // run; the guest registration stands down while it is raised or a token is held.
    QCoro::Task<QVariantMap> login(QString identifier, QString password);
    QCoro::Task<QVariantMap> registerAccount(std::optional<QString> email, QString password,
                                             std::optional<QString> username = std::nullopt,
                                             std::optional<QString> code = std::nullopt,
                                             std::optional<QString> referralCode = std::nullopt);
    QCoro::Task<QVariantMap> createGuestAccount();
    QCoro::Task<QVariantMap> sendPasswordResetCode(QVariantMap device, QString email, QString newPassword);
    QCoro::Task<QVariantMap> resetPassword(QVariantMap device, QString email, QString newPassword, QString code);

private:
    void scheduleStartupRetry(bool endpointUsable);
    // {"token", "user"} of the session held now.
    QVariantMap sessionData() const;
    // A fetched profile becomes the current user with its device id, persisted, published.
    QCoro::Task<> adoptProfile(QVariantMap user, std::optional<QString> deviceId);
    // Forgets a token this operation took (and the device id) and clears the stored session.
    QCoro::Task<> dropNewToken();
    // --- end of account operations ---

    // --- Sign-out and account deletion (apiservice_signout.cpp) ---
public:
    static constexpr std::chrono::seconds kRevokeLimit{5};
    // Clears the session here and in storage and tells the three streams; unless
    // localOnly, first asks the service (for at most kRevokeLimit) to revoke this
    // device. Always code 0; the message says whether the revoke happened.
    QCoro::Task<QVariantMap> logout(bool localOnly);
    // POST "/auth/delete" without a code: the service mails one.
    QCoro::Task<QVariantMap> sendDeleteAccountCode(QVariantMap device, QString email, QString password);
    // With the mailed code, and for a user-name account in one step; on success the
    // session is cleared without a revoke.
    QCoro::Task<QVariantMap> deleteAccount(QVariantMap device, QString email, QString password, QString code);
    QCoro::Task<QVariantMap> deleteUsernameAccount(QVariantMap device, QString password, QString username);
    // --- end of sign-out and deletion ---

    // --- Devices (apiservice_devices.cpp) ---
public:
    static constexpr int kDevicePageLimit = 50;
    // POST "/device": {"code", "message", "data": {"devices", "total", "offset", "limit",
    // "device_limit", optional "fromCache"}}. A failed listing answers the kept list when
    // there is one, else its failure; an answer of an earlier sign-in keeps nothing.
    QCoro::Task<QVariantMap> getDevices();
    // The current device map as data, or 404 "No current device".
    QCoro::Task<QVariantMap> getCurrentDevice();
    // DELETE "/device/<id>"; the current device is refused without a request.
    QCoro::Task<QVariantMap> removeDevice(QString id);
    // The list stored under "user_devices" becomes the kept list, marked and published;
    // false when there is none that reads as a list.
    bool restoreStoredDevices();

private:
    QVariantMap devicesData(bool fromCache) const;
    // --- end of devices ---

    // --- Membership (apiservice_membership.cpp) ---
public:
    // GET "/member": {"code": 0, "message", "data": the record's map} or a failure map;
    // never raises.
    QCoro::Task<QVariantMap> getMembershipInfo();
    // The same, with whether a failure's code came from the service's envelope rather
    // than from the client (no answer, a time-out, an unreadable answer or record, no
    // endpoint, an error of the call).
    struct MembershipAnswer
    {
        QVariantMap result;
        bool serviceCode = false;
    };
    QCoro::Task<MembershipAnswer> fetchMembershipInfo();

private:
    // --- end of membership ---

    // --- Servers and legal documents (apiservice_servers.cpp) ---
public:
    // Public routes; neither raises.
    // {"status", "code", "message", "servers": the node maps, or null on failure}
    QCoro::Task<QVariantMap> getServers();
    // {"code", "message", "data": {"legals": [the document's map]}, or null on failure}
    QCoro::Task<QVariantMap> getLegalDocuments();
    // --- end of servers ---

    // --- Referral programme (apiservice_referral.cpp) ---
    // The four cached reads of GET and POST "/affiliate" and "/commission" (see
    // cachedRead) and their wrappers, which pass data on only with code 0. None raises.
    QCoro::Task<QVariantMap> fetchAffiliateInfo();
    QCoro::Task<QVariantMap> getReferralCode();
    // With a depth the request is always sent; the slot is shared with the stats read.
    QCoro::Task<QVariantMap> fetchAffiliateDownline(std::optional<qint64> depth = std::nullopt);
    QCoro::Task<QVariantMap> getDownlineData(qint64 depth);
    QCoro::Task<QVariantMap> getReferralStats();
    QCoro::Task<QVariantMap> fetchCommissionHistory(bool force = false);
    QCoro::Task<QVariantMap> getCommissionHistory(bool force = false);
    QCoro::Task<QVariantMap> fetchCommissionStats(bool force = false);
    QCoro::Task<QVariantMap> getCommissionStats(bool force = false);
    // --- end of referral ---

    // --- Wallet (apiservice_wallet.cpp) ---
    // GET "/wallet": {"code", "message", "data": {"id", "balance", "held_balance",
    // "clearing_balance", "available_balance", "next_available_at", "currency", "status"}}.
    // POST "/wallet": data {"wallet_id", "balance", "currency", "transactions"}. Data only
    // with code 0 and an answer that has it; 401 without a token. Neither raises.
    QCoro::Task<QVariantMap> getWallet();
    QCoro::Task<QVariantMap> getWalletTransactions();
    // --- end of wallet ---

    // --- Shop: products, bonuses, pricing rule, orders, rating, account data (apiservice_shop.cpp) ---
    // None raises; each answers a result map. The signed-in reads keep nothing of an
    // answer that comes back under another session.
    // Signed in GET "/bonus", else POST "/public/bonus": {"code", "status", "message",
    // "data": the bonus maps}.
    QCoro::Task<QVariantMap> getBonuses();
    // POST "/public/product": {"code", "status", "message", "data": the product maps}.
    QCoro::Task<QVariantMap> getShopProducts();
    // POST "/bonus": {"code", "status", "message", "data": the bonus map or null}.
    QCoro::Task<QVariantMap> claimBonus(QString name);
    // GET "/public/rule", once per process: the first success is kept and fills the
    // pricing tables; failures are not kept.
    QCoro::Task<QVariantMap> getPricingRule();
    // GET "/order" into the kept order list, which falls back for failures.
    QCoro::Task<QVariantMap> getOrders();
    // DELETE "/order/<id>"; the kept entry turns "cancelled".
    QCoro::Task<QVariantMap> cancelOrder(QString id);
    // GET and POST "/review": {"code", "status", "message", "data": the rating map or null}.
    QCoro::Task<QVariantMap> getRating();
    QCoro::Task<QVariantMap> submitRating(int stars);
    // GET "/member" and GET "/bonus" together into the kept membership result and bonus
    // status, cached 300 s; a second caller waits for the running load.
    QCoro::Task<QVariantMap> loadAuthenticatedData(bool fast = false);
    // --- end of shop ---

    // --- Notices and support tickets (apiservice_support.cpp) ---
public:
    // Each answers {"code", "message", "data"} and never raises. The notice calls load
    // the stored session first; the ticket calls rely on the session in memory.
    QCoro::Task<QVariantMap> getNotices();
    QCoro::Task<QVariantMap> getUnreadNoticeCount();
    QCoro::Task<QVariantMap> markNoticeRead(QString id);
    QCoro::Task<QVariantMap> markAllNoticesRead();
    QCoro::Task<QVariantMap> publishNotice(QString title, QString content);
    // "data": the tickets as SupportTicket::toJson maps.
    QCoro::Task<QVariantMap> getSupportTickets();
    // "data": the created or answered ticket's map, or null.
    QCoro::Task<QVariantMap> submitSupportTicket(QString subject, QString content);
    QCoro::Task<QVariantMap> replyToTicket(qint64 ticketId, QString text);

private:
    QCoro::Task<QVariantMap> noticeCall(QString failureText, std::function<QCoro::Task<ApiResponse<Json>>(NoticeApi &)> call);
    // --- end of support ---

Q_SIGNALS:
    // Every start-up sequence ends with one, whether it found a usable endpoint or not.
    void startupSequenceEnded(bool endpointUsable);
    // None arrives as an invalid QVariant.
    void userChanged(const QVariant &user);
    void devicesChanged(const QVariantList &devices);
    void ordersChanged(const QVariantList &orders);

private:
    ApiClient &m_client;
    std::unique_ptr<TokenStore> m_ownedTokens;
    std::unique_ptr<SessionStore> m_sessionStore;
    std::function<void()> m_unauthenticatedHandler;
    std::optional<QString> m_authToken;
    quint64 m_tokenGeneration = 0;
    int m_authInProgress = 0;
    std::optional<QString> m_currentDeviceId;
    std::optional<QVariantMap> m_deviceInfo;
    std::optional<QVariantMap> m_currentUser;
    QVariantList m_devices;
    std::optional<int> m_deviceLimit;
    QVariantList m_orders;
    CachedResults m_cached;
    std::optional<qint64> m_cacheFilledAtMs;
    std::optional<qint64> m_bonusStatusLoadedAtMs;
    // The session whose account-data load runs while isLoadingAuthData is set.
    std::optional<quint64> m_authDataLoadGeneration;
    std::optional<QVariantMap> m_restoredUser;
    bool m_currentIsRestored = false;
    bool m_hasRestoredSession = false;
    SharedTask<> m_startupSequence;
    std::optional<qint64> m_lastStartupFinishedAtMs;
    Clock::TimerId m_startupRetry = 0;
    int m_startupRetries = 0;
    SharedTask<QVariantMap> m_authCheck;
    bool m_streamsClosed = false;
};

template<typename T>
QVariantMap ApiService::toResultMap(const ApiResponse<T> &response, const std::function<QVariant(const T &)> &mapper)
{
    QVariantMap result = resultMap(response.code, response.message, response.data ? mapper(*response.data) : QVariant());
    withRefusal(result, response);
    return result;
}

template<typename T>
QCoro::Task<QVariantMap> ApiService::cachedRead(std::optional<QVariantMap> CachedResults::*slot, bool force,
                                                QString unauthenticatedMessage, QString failureText,
                                                std::function<QCoro::Task<ApiResponse<T>>()> call,
                                                std::function<QVariant(const T &)> mapper)
{
    if (!force && isCacheFresh() && m_cached.*slot)
        co_return QVariantMap(*(m_cached.*slot)); // a copy: the task moves what it is given
    co_await loadStoredSession();
    syncClientToken();
    if (!m_authToken)
        co_return resultMap(401, unauthenticatedMessage);
    const SessionGuard session(*this);
    try {
        const ApiResponse<T> response = co_await call();
        if (!session.stillCurrent())
            co_return sessionChangedResult();
        if (isRateLimited(response) && m_cached.*slot) {
            QVariantMap limited = resultMap(429, kRateLimitedMessage, (m_cached.*slot)->value(QStringLiteral("data")));
            withRefusal(limited, response);
            co_return limited;
        }
        QVariantMap result = toResultMap(response, mapper);
        if (response.code == 0) {
            m_cached.*slot = result;
            markCacheFilled();
        }
        co_return result;
    } catch (const std::exception &e) {
        if (!session.stillCurrent())
            co_return sessionChangedResult();
        const QString error = QString::fromStdString(e.what());
        if (m_cached.*slot)
            co_return resultMap(500, failureText + QStringLiteral(": ") + error + QStringLiteral(". Using cached data."),
                                (m_cached.*slot)->value(QStringLiteral("data")));
        co_return resultMap(500, failureText + QStringLiteral(": ") + error);
    }
}
