#pragma once
// The app-wide state object of the screens: the signed-in user and everything the
// service told us about the account, mirrored into AppDataStore where a feature keeps a
// cached copy. One instance lives as long as the root view. The feature methods belong
// to their features; this file holds the fields, the attachment to the store and the
// service's streams, the per-user reset and the session getters.

#include "apicallrunner.h"
#include "apiservice.h"
#include "appdatastore.h"
#include "async.h"
#include "moneysettlement.h"
#include "loadstate.h"
#include "statescope.h"
#include "supportrecords.h"
#include "timeutil.h"
#include "productnames.h"
#include "tunnelcontrol.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class ApiProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ApiProvider is created by the app root")
    Q_PROPERTY(QVariant user READ userValue NOTIFY changed)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)

public:
    static constexpr int kDefaultServerCountPerRegionOffset = 50;
    static constexpr int kDefaultDeviceLimit = 10;

    explicit ApiProvider(ApiService &apiService, QObject *parent = nullptr);
    ~ApiProvider() override;

    ApiService &apiService() const { return m_apiService; }
    // The provider's client with an endpoint (found first when it has none), the
    // account's token and the room id, for a caller that sends its own requests; throws
    // when the provider is gone before or during that.
    static QCoro::Task<ApiClient *> preparedClient(QPointer<ApiProvider> provider);
    AppDataStore *store() const { return m_store; }
    TunnelControl *zelProvider() const { return m_zelProvider; }
    void setZelProvider(TunnelControl *zelProvider) { m_zelProvider = zelProvider; }
    // The plans' localised names for the screens outside the shop; none in some tests.
    const ProductNames *productNames() const { return m_productNames; }
    void setProductNames(const ProductNames *names) { m_productNames = names; }
    // The signed-in account's requests that moved money and are not settled yet.
    MoneySettlements &settlements() const { return *m_settlements; }

    void attachStore(AppDataStore *store);
    void dispose();
    // Per-user state back to its initial values; the caller notifies.
    void resetUserState();
    // The loading callback of the feature methods' calls (runProviderCall's default).
    void setLoading(bool loading);
    void notify() { Q_EMIT changed(); }

    // Session getters.
    bool isLoggedIn() const;
    bool hasRestoredSession() const;
    std::optional<QString> authToken() const { return m_apiService.authToken(); }
    bool isApiOffline() const { return m_apiService.isApiOffline(); }
    // No session because the service could not be reached yet: the start-up's silent
    // guest account is still owed and comes once the service answers. A gate then says
    // the service cannot be reached, not "please sign in". The start-up checks set it.
    bool isSessionOwed() const { return m_sessionOwed && !isLoggedIn(); }
    void setSessionOwed(bool owed);
    // No member record known (neither the service's nor the store's copy) and the last
    // read got nothing: whether the account is a member cannot be told.
    bool isMembershipUnknown() const
    {
        return !m_membership && !m_membershipLoad.known && m_membershipLoad.failed;
    }
    bool isGuest() const;
    bool isAdmin() const;
    bool isUsernameAccount() const;
    std::optional<QString> username() const;
    std::optional<QString> email() const;
    QString displayName() const;
    QString userId() const;
    std::optional<QString> registrationDate() const;
    // The account a user map stands for: its "id", else "uuid", else "email", as text;
    // empty when it has none.
    static QString accountOf(const std::optional<QVariantMap> &user);

    // Features that later work fills in. Virtual so the start-up checks can be driven
    // by fakes in tests.
    virtual QCoro::Task<void> refreshSession();
    virtual QCoro::Task<bool> checkAuthStatus(bool fast = false);
    virtual QCoro::Task<bool> createGuestAccountSilently(bool silent = true);
    virtual QCoro::Task<void> loadShopData();
    virtual QCoro::Task<void> loadAuthenticatedData(bool fast = false);
    virtual QCoro::Task<QVariantMap> logout(bool localOnly = false);

    // Fields, read by the screens.
    const std::optional<QVariantMap> &user() const { return m_user; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool overQuotaRefreshPending() const { return m_overQuotaRefreshPending; }
    const QVariantList &devices() const { return m_devices; }
    // The last limit above 0 the service sent, kDefaultDeviceLimit before any.
    int deviceLimit() const { return m_deviceLimit.value_or(kDefaultDeviceLimit); }
    const QVariantList &orders() const { return m_orders; }
    const QString &orderStatusFilter() const { return m_orderStatusFilter; }
    qint64 walletBalance() const { return m_walletBalance; }
    qint64 heldBalance() const { return m_heldBalance; }
    qint64 availableBalance() const { return m_availableBalance; }
    const QString &walletId() const { return m_walletId; }
    // A copy: a later load replaces the provider's list, never one handed out.
    QVariantList walletTransactions() const { return QVariantList(m_walletTransactions); }
    const QString &affiliateCode() const { return m_affiliateCode; }
    qint64 totalReferrals() const { return m_totalReferrals; }
    qint64 activeReferrals() const { return m_activeReferrals; }
    qint64 totalEarned() const { return m_totalEarned; }
    qint64 pendingRewards() const { return m_pendingRewards; }
    const QString &currentTier() const { return m_currentTier; }
    const QString &nextTier() const { return m_nextTier; }
    qint64 referralsToNextTier() const { return m_referralsToNextTier; }
    double conversionRate() const { return m_conversionRate; }
    const QVariantList &referrals() const { return m_referrals; }
    const QVariantMap &downlineData() const { return m_downlineData; }
    const QVariantMap &commissionStats() const { return m_commissionStats; }
    const QVariantList &commissionHistory() const { return m_commissionHistory; }
    int affiliateTier() const { return m_affiliateTier; }
    const QVariantList &rewards() const { return m_rewards; }
    const QList<double> &firstCommissionRates() const { return m_firstCommissionRates; }
    const QMap<QString, QString> &referralStatsTexts() const { return m_referralStatsTexts; }
    const QVariantMap &payoutSettings() const { return m_payoutSettings; }
    int serverCountPerRegionOffset() const { return m_serverCountPerRegionOffset; }
    const QStringList &referralShortDomains() const { return m_referralShortDomains; }
    const QVariantList &products() const { return m_products; }
    const std::optional<QVariantMap> &membership() const { return m_membership; }
    const std::optional<DateTime> &membershipExpiry() const { return m_membershipExpiry; }
    qint64 monthBytes() const { return m_monthBytes; }
    qint64 capBytes() const { return m_capBytes; }
    bool showQuotaWarning() const { return m_showQuotaWarning; }
    bool overQuota() const { return m_overQuota; }
    const QStringList &allowedCountries() const { return m_allowedCountries; }
    const QString &quotaResetsAt() const { return m_quotaResetsAt; }
    bool isMembershipLoading() const { return m_isMembershipLoading; }
    const QVariantList &bonuses() const { return m_bonuses; }
    bool isLoadingBonuses() const { return m_isLoadingBonuses; }
    const QList<Notice> &notices() const { return m_notices; }
    int unreadNoticeCount() const { return m_unreadNoticeCount; }
    bool isLoadingNotices() const { return m_isLoadingNotices; }
    // The last notice load that asked the service got no list: what is held is all
    // there is, and none may mean nothing could be read.
    bool noticesLoadFailed() const { return m_noticesLoadFailed; }
    const QVariantList &servers() const { return m_servers; }
    const QString &selectedZoneName() const { return m_selectedZoneName; }
    bool isSmartZone() const { return m_isSmartZone; }
    bool bonusesLoadedOnce() const { return m_bonusesLoadedOnce; }
    const std::optional<DateTime> &lastShopRefreshAt() const { return m_lastShopRefreshAt; }
    const QVariantList &legalDocuments() const { return m_legalDocuments; }

    // --- Account operations (apiprovider_account.cpp) ---
    // The six texts shown while the API cannot be reached, one per discovery failure.
    struct LoginUnavailableTexts
    {
        QString serverUnreachable;
        QString noNetwork;
        QString cloudflareBlocked;
        QString bitlyBlocked;
        QString githubBlocked;
        QString unknown;
        const QString &forFailure(const std::optional<DiscoveryFailure> &failure) const;
    };
    static constexpr int kTunnelStopPolls = 10;
    static constexpr std::chrono::milliseconds kTunnelStopPollInterval{200};

    // Each leaves its failure text in errorMessage and notifies.
    QCoro::Task<bool> login(QString identifier, QString password, std::optional<QString> failureText,
                            std::optional<QString> discoveringText, LoginUnavailableTexts unavailableTexts);
    QCoro::Task<bool> sendRegistrationCode(QString email, QString password);
    QCoro::Task<bool> registerAccount(std::optional<QString> email, QString password,
                                      std::optional<QString> username = std::nullopt,
                                      std::optional<QString> code = std::nullopt,
                                      std::optional<QString> referralCode = std::nullopt);
    // {"success", "message"}
    QCoro::Task<QVariantMap> sendPasswordResetCode(QString email, QString newPassword);
    QCoro::Task<bool> resetPassword(QString email, QString code, QString newPassword);
    // A started tunnel is stopped before an auth call, so the request leaves on the
    // plain network with fresh connections.
    QCoro::Task<void> stopTunnelForAuth();
    // Claims the named bonus, then reloads the bonuses and the membership, claimed or
    // not (apiprovider_shop.cpp). Virtual for the flows' fakes in tests.
    virtual QCoro::Task<bool> claimBonus(QString name);

protected:
    // The store's descriptor, or a fresh read while the store holds none.
    QVariantMap deviceDescriptorForCall() const;

public:
    // --- end of account operations ---

    // --- Sign-out and account deletion (apiprovider_signout.cpp) ---
    // The one-step account's refusal of a deletion code.
    static inline const QString kUsernameDeletionText =
        QStringLiteral("This account was registered with a username and is deleted in one step");
    // {"success", "message"}: no code goes out for a user-name account or one without
    // an e-mail address.
    QCoro::Task<QVariantMap> sendDeleteAccountCode(QString password);
    // True once the account is gone and the session with it; else errorMessage says why.
    QCoro::Task<bool> deleteAccount(QString password, QString code);
    QCoro::Task<bool> deleteUsernameAccount(QString password);

protected:
    // The success and failure steps both deletions share.
    QCoro::Task<bool> runDeletion(std::function<QCoro::Task<QVariantMap>()> call);
    // A session-bound call behind the screens (no loading flag) that answers a flag; the
    // guard's failure (time-out, a raised error) is left in errorMessage.
    QCoro::Task<bool> runReportedFlag(std::function<QCoro::Task<bool>()> call);

public:
    // --- end of sign-out and deletion ---

    // --- Devices (apiprovider_devices.cpp) ---
    // The account's devices and limit; a failure keeps the list and sets errorMessage.
    QCoro::Task<void> loadDevices();
    // Re-marks the current device and notifies; a failure is only logged.
    QCoro::Task<void> loadCurrentDevice();
    // By serial (or id); reloads the list after a removal.
    QCoro::Task<bool> removeDevice(QString id);

protected:
    // The listing's action: applies the answer only while its session holds, raises the
    // failure's text for the runner.
    static QCoro::Task<bool> listDevicesCall(QPointer<ApiProvider> self, ApiService *service);

public:
    // --- end of devices ---

    // --- Membership, traffic quota and service configuration (apiprovider_membership.cpp) ---
    // None of the quota and membership appliers notifies; their callers do.
    // Fills the quota fields from a member record's "usage" (clears them for none) and
    // answers the over-quota flag as it was before, so the caller sees a new excess.
    bool applyTrafficQuota(const std::optional<QVariantMap> &usage);
    void clearTrafficQuota();
    QVariantMap trafficQuotaJson() const;
    // GET "/member" and apply the answer; falls back to the cache when it cannot finish.
    // Virtual so the start-up checks and the sign-in can be driven by fakes in tests.
    virtual QCoro::Task<void> refreshMembership();
    // A fresh member record; raises on an unreadable expiry.
    QCoro::Task<void> applyMemberStatus(QVariantMap member);
    void applyCachedMembership();
    std::optional<QString> membershipExpiresAt() const;
    // A zone-less expiry text counts as local time here.
    bool isMembershipExpired() const;
    bool isStoredMembershipExpired() const;
    bool isMember() const;

    // The service configuration (Base64 text): the cached one unless a fetch is due.
    QCoro::Task<std::optional<QString>> getVpnConfig();
    // POST "/member"; none on any failure. persist keeps the text in the store and
    // settles a pending over-quota refresh.
    QCoro::Task<std::optional<QString>> fetchVpnConfig(bool persist = true, bool force = false);
    QCoro::Task<std::optional<QString>> refreshVpnConfig();
    QCoro::Task<void> setEncodedConfig(QString text);

protected:
    // The action of refreshMembership, on its own copies: the call runner may give up on
    // it while it runs on. False when the service gave no answer about the membership.
    static QCoro::Task<bool> refreshMembershipCall(QPointer<ApiProvider> self, ApiService *service,
                                                   SessionGuard session);
    // The provider loses its membership, as for an account without one.
    void dropMembership();

public:
    // --- end of membership ---

    // --- Servers, zones and legal documents (apiprovider_servers.cpp) ---
    // The server maps of GET "/public/server"; empty when the service gave none.
    QCoro::Task<QVariantList> fetchServers();
    // The cached list first, then the fetch. Listeners hear of the fetch's start and
    // end; a failure with nothing to show leaves "Failed to load servers".
    QCoro::Task<void> loadServers();
    // The cached complete set first, then the service's. A failed or incomplete answer
    // keeps the cached set.
    QCoro::Task<QVariantList> syncLegalDocuments();
    // Joins the synchronisation that is running, else starts one.
    QCoro::Task<QVariantList> ensureLegalDocuments();
    // The complete documents of fetcher's result map, handed to onSuccess; on any
    // failure onError hears why and cached comes back.
    static QCoro::Task<QVariantList> fetchLegalDocuments(QVariantList cached,
                                                         std::function<QCoro::Task<QVariantMap>()> fetcher,
                                                         std::function<void(const QString &)> onError,
                                                         std::function<void(const QVariantList &)> onSuccess);
    void applySavedZone();
    // A country's zone ("JP" or "JP_Auto"), or "Smart" for the automatic choice.
    void selectZone(const QString &zone);
    void setSelectedZoneName(const QString &name);
    // Over quota only the allowed countries may be chosen.
    bool isCountryRestricted(const QString &country) const;
    // One entry of the server answer as the picker reads it.
    static QVariantMap serverMapOf(const QVariantMap &node);

protected:
    // The fetch that loadServers runs: a late answer still lands while the provider lives.
    static QCoro::Task<bool> fetchAndTakeServers(QPointer<ApiProvider> self);

public:
    // --- end of servers ---

    // --- Referral and wallet (apiprovider_referral.cpp) ---
    // The code to share: the affiliate code once loaded, else the user's own
    // "referral_code", else "..." while a call runs, else the empty text.
    QString referralCode() const;
    // None raises: failures go to errorMessage (the short domains ignore theirs). The
    // loads are virtual so the screens' tests can drive them with fakes.
    // Code, tier and counts of GET "/affiliate"; the user's own code when it has none.
    virtual QCoro::Task<void> loadAffiliateInfo();
    // The persisted copy first, then the downline at the depth of the tier.
    virtual QCoro::Task<void> loadDownline();
    // Member count of each downline level, level 1 at index 0.
    QList<qint64> downlineCountByLevel() const;
    // Members of each level who joined since 00:00 UTC on the first of this UTC month.
    QList<qint64> downlineMembers() const;
    // Statistics, then history; the persisted copies first unless forced.
    virtual QCoro::Task<void> loadCommissions(bool force = false);
    // Statistics only: no notification, no persisted copy.
    QCoro::Task<void> loadCommissionStats();
    virtual QCoro::Task<void> loadReferralStats();
    // A value of another type than its field's raises FormatError and changes nothing.
    void applyReferralStats(const QVariantMap &stats);
    // Tier rows, payout settings, first-commission rates and the server-count offset,
    // from the persisted copy while there is one; then the commission statistics.
    virtual QCoro::Task<void> loadReferralRules();
    virtual QCoro::Task<void> loadReferralShortDomains();
    // The first first-commission rate as a rounded percentage; none without rates.
    std::optional<int> firstCommissionPercent() const;

protected:
    // The calls of the loads above, on their own copies like refreshMembershipCall.
    static QCoro::Task<bool> affiliateInfoCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session);
    static QCoro::Task<bool> downlineCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session,
                                          qint64 depth);
    static QCoro::Task<bool> commissionStatsCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session);
    static QCoro::Task<bool> commissionsCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session,
                                             bool force);
    static QCoro::Task<bool> referralStatsCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session);
    static QCoro::Task<bool> referralRulesCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session);

public:
    // --- end of referral ---

    // --- Wallet (apiprovider_wallet.cpp) ---
    // The balance, then the transactions, each applied on its own success; a failure of
    // either keeps its fields, and its mark says it got nothing. isLoading is on while it
    // runs (errorMessage stays); a raised error or the runner's time-out leaves "Failed to
    // load wallet data".
    QCoro::Task<void> loadWallet();

protected:
    static QCoro::Task<bool> walletCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session);

public:
    // --- end of wallet ---

    // --- Shop data, pricing rule, orders, rating, account data (apiprovider_shop.cpp) ---
    // None raises; failures leave a debug line, or the errorMessage text where a screen
    // shows one. loadShopData, loadAuthenticatedData and claimBonus are declared above.
    // Products and bonuses together; one run at a time, at most every 300 s unless forced.
    QCoro::Task<void> refreshShopData(bool force = false);
    bool shopRefreshInFlight() const { return m_shopRefreshInFlight.isValid() && !m_shopRefreshInFlight.isDone(); }
    // A failed fetch keeps the list held (an answer without its list is a failure too).
    QCoro::Task<void> fetchProducts();
    QCoro::Task<void> fetchShopBonuses();
    // Every call fetches; isLoadingBonuses is on while it runs. A failure keeps the list.
    QCoro::Task<void> loadBonuses(bool force = false);
    // A fetch of the list is out; whether the last one that ended got no list, so what
    // is held (none, maybe) is all there is.
    bool isFetchingProducts() const { return m_productsLoad.loading(); }
    bool isFetchingBonuses() const { return m_bonusesLoad.loading(); }
    bool productsLoadFailed() const { return m_productsLoad.failed; }
    bool bonusesLoadFailed() const { return m_bonusesLoad.failed; }
    // Known: a list came from the service (or the store's copy) for this account.
    const LoadMark &productsLoad() const { return m_productsLoad; }
    const LoadMark &bonusesLoad() const { return m_bonusesLoad; }
    // Fills the pricing tables; never raises. Its mark tells whether the rule is on its
    // way or could not be read.
    QCoro::Task<void> loadPricingRule();
    // The rule the service charges by was read (it is kept for the process): until then
    // no price is offered.
    bool pricingRuleKnown() const { return m_apiService.hasPricingRule(); }
    const LoadMark &pricingRuleLoad() const { return m_pricingRuleLoad; }
    // Neither argument is sent: the service answers the whole list.
    QCoro::Task<void> loadOrders(int limit = 50, int offset = 0);
    QCoro::Task<bool> cancelOrder(QString id);
    // The stored stars, none when there are none, signed out or on failure.
    QCoro::Task<std::optional<int>> loadRating();
    QCoro::Task<bool> submitRating(int stars);
    // Every order under "all", else those whose "status" equals the filter exactly.
    QVariantList filteredOrders() const;
    void setOrderStatusFilter(const QString &status);
    // Some map of products has a "period" that is a number equal to 730.
    static bool hasTwoYearPlan(const QVariantList &products);

protected:
    // The lists' calls, on their own copies like refreshMembershipCall.
    static QCoro::Task<bool> productsCall(QPointer<ApiProvider> self, ApiService *service);
    static QCoro::Task<bool> pricingRuleCall(QPointer<ApiProvider> self, ApiService *service);
    QCoro::Task<void> readPricingRule();
    static QCoro::Task<bool> bonusesCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session,
                                         bool storeSignedIn);
    // The bonus list's load: storeSignedIn keeps an account's list in the store too (the
    // shop's refresh), flagged shows isLoadingBonuses.
    QCoro::Task<void> runBonusesLoad(bool storeSignedIn, bool flagged);

public:
    // --- end of shop ---

    // --- Notices and support tickets (apiprovider_support.cpp) ---
    static constexpr int kNoticeTitleMin = 5;
    static constexpr int kNoticeTitleMax = 100;
    static constexpr int kNoticeContentMin = 10;
    static constexpr int kNoticeContentMax = 5000;

    // The notice methods answer whether they did what was asked and never raise or set
    // errorMessage. One notice load runs at a time: a second caller gets false at once.
    // The account data load starts loadNotices without waiting for it.
    virtual QCoro::Task<bool> loadNotices();
    QCoro::Task<bool> refreshUnreadNoticeCount();
    QCoro::Task<bool> markNoticeRead(QString id);
    QCoro::Task<bool> markAllNoticesRead();
    // Administrators only; the trimmed title 5-100 and content 10-5000 UTF-16 units.
    QCoro::Task<bool> publishNotice(QString title, QString content);
    // The ticket maps, maybe none of them; none when the request failed, so a failure
    // never reads as an empty list. A time-out or a raised error also sets errorMessage.
    QCoro::Task<std::optional<QVariantList>> loadSupportTickets();
    // How the ticket list's loads went: why the last one got nothing, when refused.
    const LoadMark &supportTicketsLoad() const { return m_supportTicketsLoad; }
    // Raised by submitSupportTicket when the answer did not come (no time, a connection
    // broken once it stood, an answer that could not be read): the ticket may stand.
    class SendUntold : public UserFacingError
    {
    public:
        using UserFacingError::UserFacingError;
    };
    // The created ticket's map, or none; a refused ticket raises UserFacingError with
    // the service's message, one whose answer did not come SendUntold.
    QCoro::Task<std::optional<QVariantMap>> submitSupportTicket(QString subject, QString content);
    // {"success"}, with "error" when false, and "untold" true when the answer did not
    // come (the runner's time-out included): the reply may stand.
    QCoro::Task<QVariantMap> replyToTicket(qint64 ticketId, QString message);

protected:
    // The running notice load, so a load that outlived its session leaves the flag of
    // the next one alone.
    quint64 m_noticeLoadGeneration = 0;
    // The marks' calls, on their own copies: a mark that lands after the runner gave up
    // on it still turns the list and the count.
    // id: that notice; none: all of them.
    static QCoro::Task<bool> noticeMarkCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session,
                                            std::optional<QString> id);
    static QCoro::Task<void> settleMarkFromList(QPointer<ApiProvider> self, QVariantMap answer);

public:
    // --- end of support ---

    // --- What is known of each of the account's loads (loadstate.h) ---
    // The screens keep a known copy through a failed load and show the loading state or
    // the failure with its retry only while none is known. Each mark follows its load:
    // begun and ended by it, learnt by a late answer or a copy from the store.
    const LoadMark &devicesLoad() const { return m_devicesLoad; }
    // The account's limit was read: before it is, no limit is shown.
    bool deviceLimitKnown() const { return m_deviceLimit.has_value(); }
    // Known: a member record (the service's or the store's copy), or the service said
    // the account has none.
    const LoadMark &membershipLoad() const { return m_membershipLoad; }
    // Known: the tier, with the code and counts, came from GET "/affiliate".
    const LoadMark &affiliateLoad() const { return m_affiliateLoad; }
    const LoadMark &downlineLoad() const { return m_downlineLoad; }
    const LoadMark &commissionStatsLoad() const { return m_commissionStatsLoad; }
    const LoadMark &commissionHistoryLoad() const { return m_commissionHistoryLoad; }
    const LoadMark &referralStatsLoad() const { return m_referralStatsLoad; }
    const LoadMark &referralRulesLoad() const { return m_referralRulesLoad; }
    // Everybody's list; known once a fetch (or the store's copy) gave servers.
    const LoadMark &serversLoad() const { return m_serversLoad; }
    // Known: the balance with its held and available parts came from GET "/wallet"
    // (the user record's balance alone says nothing of the other two).
    const LoadMark &walletLoad() const { return m_walletLoad; }
    // Known: the transactions came from POST "/wallet".
    const LoadMark &walletTransactionsLoad() const { return m_walletTransactionsLoad; }
    // Known: the service gave the account's order list. A load that got only the copy
    // kept from before counts as failed: the copy stays, the refresh did not happen.
    const LoadMark &ordersLoad() const { return m_ordersLoad; }

Q_SIGNALS:
    void changed();
    // The account the app's state was kept for ended: a sign-out, a deletion, or a user
    // of another account (a sign-in over another session, or after one the service turned
    // down). The provider and the store have dropped its data when this comes; every
    // other holder of account data that lives beyond a screen drops its own on it, and
    // cancels what that account armed.
    void accountEnded();

protected:
    // Only the constructor subscribes.
    void listenToService();
    void onStoreChanged();

    QVariant userValue() const { return m_user ? QVariant(*m_user) : QVariant(); }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void takeUser(const QVariant &event);

    // In declaration order; see resetUserState for what a sign-out clears.
    ApiService &m_apiService;
    QPointer<AppDataStore> m_store;
    TunnelControl *m_zelProvider = nullptr;
    const ProductNames *m_productNames = nullptr;
    MoneySettlements *m_settlements = nullptr;
    std::optional<QVariantMap> m_user;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    bool m_overQuotaRefreshPending = false;
    QVariantList m_devices;
    std::optional<int> m_deviceLimit;
    QVariantList m_orders;
    QString m_orderStatusFilter = QStringLiteral("all");
    qint64 m_walletBalance = 0;
    qint64 m_heldBalance = 0;
    qint64 m_availableBalance = 0;
    QString m_walletId;
    QVariantList m_walletTransactions;
    QString m_affiliateCode;
    qint64 m_totalReferrals = 0;
    qint64 m_activeReferrals = 0;
    qint64 m_totalEarned = 0;
    qint64 m_pendingRewards = 0;
    QString m_currentTier;
    QString m_nextTier;
    qint64 m_referralsToNextTier = 0;
    double m_conversionRate = 0.0;
    QVariantList m_referrals;
    QVariantMap m_downlineData;
    QVariantMap m_commissionStats;
    QVariantList m_commissionHistory;
    int m_affiliateTier = 1;
    QVariantList m_rewards;
    QList<double> m_firstCommissionRates;
    QMap<QString, QString> m_referralStatsTexts;
    QVariantMap m_payoutSettings;
    int m_serverCountPerRegionOffset = kDefaultServerCountPerRegionOffset;
    QStringList m_referralShortDomains;
    QVariantList m_products;
    std::optional<QVariantMap> m_membership;
    std::optional<DateTime> m_membershipExpiry;
    qint64 m_monthBytes = 0;
    qint64 m_capBytes = 0;
    bool m_showQuotaWarning = false;
    bool m_overQuota = false;
    QStringList m_allowedCountries;
    QString m_quotaResetsAt;
    bool m_isMembershipLoading = false;
    QVariantList m_bonuses;
    bool m_isLoadingBonuses = false;
    LoadMark m_productsLoad;
    LoadMark m_bonusesLoad;
    LoadMark m_pricingRuleLoad;
    SharedTask<> m_pricingRuleRead;
    QList<Notice> m_notices;
    int m_unreadNoticeCount = 0;
    bool m_isLoadingNotices = false;
    bool m_noticesLoadFailed = false;
    QVariantList m_servers;
    QString m_selectedZoneName = QStringLiteral("All");
    bool m_isSmartZone = true;
    bool m_bonusesLoadedOnce = false;
    std::optional<DateTime> m_lastShopRefreshAt;
    SharedTask<> m_shopRefreshInFlight;
    QVariantList m_legalDocuments;
    SharedTask<QVariantList> m_legalSyncInFlight;
    LoadMark m_devicesLoad;
    LoadMark m_membershipLoad;
    bool m_sessionOwed = false;
    LoadMark m_affiliateLoad;
    LoadMark m_downlineLoad;
    LoadMark m_commissionStatsLoad;
    LoadMark m_commissionHistoryLoad;
    LoadMark m_referralStatsLoad;
    LoadMark m_referralRulesLoad;
    LoadMark m_serversLoad;
    LoadMark m_walletLoad;
    LoadMark m_walletTransactionsLoad;
    LoadMark m_ordersLoad;
    LoadMark m_supportTicketsLoad;

private:
    // A user of another account than the one before: the per-user state and the store's
    // data of that account go, as a sign-out would have taken them. True when it did.
    bool adoptAccount(const QVariantMap &user);
    // After the per-user reset of an account that ended: what a reset keeps for the
    // provider's life but the account told (device limit, tier, a pending over-quota
    // refresh, the time of its shop refresh), then the announcement.
    void endAccount();

    bool m_disposed = false;
    QList<QMetaObject::Connection> m_serviceConnections;
    // The account of the last signed-in user; a sign-out does not forget it.
    QString m_account;
};
