#include "apiprovider.h"

#include "apicallrunner.h"
#include "variantnumbers.h"

#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcApiProvider, "ApiProvider")

namespace {

// The one empty list that the quota's allowed countries start from and return to.
const QStringList &noCountries()
{
    static const QStringList empty;
    return empty;
}

// "balance" counts only when it is an integer; anything else (absent included) is 0.
qint64 balanceOf(const QVariantMap &user)
{
    const QVariant balance = user.value(QStringLiteral("balance"));
    switch (balance.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return balance.toLongLong();
    default:
        return 0;
    }
}

bool isPresent(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}

std::optional<QString> textOf(const std::optional<QVariantMap> &map, const QString &key)
{
    if (!map || !isPresent(*map, key))
        return std::nullopt;
    return map->value(key).toString();
}

} // namespace

ApiProvider::ApiProvider(ApiService &apiService, QObject *parent)
    : QObject(parent), m_apiService(apiService), m_settlements(new MoneySettlements(*this, this))
{
    m_allowedCountries = noCountries();
    listenToService();
    // A session restored at start-up is there before anybody listens; no notification.
    if (const auto user = m_apiService.currentUser(); user && m_apiService.authToken()) {
        m_user = *user;
        m_account = accountOf(m_user);
        m_walletBalance = balanceOf(*user);
    }
}

ApiProvider::~ApiProvider()
{
    if (!m_disposed)
        dispose();
}

void ApiProvider::listenToService()
{
    m_serviceConnections << connect(&m_apiService, &ApiService::userChanged, this, &ApiProvider::takeUser);
    m_serviceConnections << connect(&m_apiService, &ApiService::devicesChanged, this, [this](const QVariantList &devices) {
        m_devices = devices;
        if (!devices.isEmpty())
            m_devicesLoad.learn();
        notify();
    });
    m_serviceConnections << connect(&m_apiService, &ApiService::ordersChanged, this, [this](const QVariantList &orders) {
        m_orders = orders;
        // The service's own list, also a late one after the runner gave up on its load.
        if (!orders.isEmpty())
            m_ordersLoad.learn();
        notify();
    });
}

void ApiProvider::takeUser(const QVariant &event)
{
    if (event.typeId() == QMetaType::QVariantMap) {
        const bool another = adoptAccount(event.toMap());
        m_user = event.toMap();
        m_walletBalance = balanceOf(*m_user);
        if (another)
            endAccount();
        // What this account left open in an earlier sign-in or run is read on again.
        m_settlements->resume();
    } else {
        // Signed out: the balance stays until the reset that follows a logout.
        m_user.reset();
    }
    notify();
}

void ApiProvider::attachStore(AppDataStore *store)
{
    m_store = store;
    if (store == nullptr)
        return;
    connect(store, &AppDataStore::changed, this, &ApiProvider::onStoreChanged);
    // "X-Route-Mode" follows the stored choice from the start and on every change; the
    // store's load has already happened, so its first value is read here.
    m_apiService.client().setRouteModeGlobal(store->routeModeGlobal());
    connect(store, &AppDataStore::routeModeGlobalChanged, this,
            [this](bool global) { m_apiService.client().setRouteModeGlobal(global); });
    // A store still loading has no descriptor yet; the sign-in reads it again later.
    if (const auto info = store->deviceInfo())
        m_apiService.setDeviceInfo(*info);
    // The restored session's account owns what the store shows first.
    if (m_user)
        store->claimUserData(m_account);
    // A session restored at start: what it left open is read on again.
    if (m_user)
        m_settlements->resume();
    applyCachedMembership();
    applySavedZone();
}

void ApiProvider::onStoreChanged()
{
    if (!m_membership && m_store && m_store->cachedMembership())
        applyCachedMembership();
    applySavedZone();
}

void ApiProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_store)
        disconnect(m_store, &AppDataStore::changed, this, &ApiProvider::onStoreChanged);
    for (const auto &c : std::as_const(m_serviceConnections))
        disconnect(c);
    m_serviceConnections.clear();
    m_apiService.closeStreams();
    // The listeners go with the object; nobody hears from a disposed provider.
    disconnect(this, &ApiProvider::changed, nullptr, nullptr);
}

bool ApiProvider::adoptAccount(const QVariantMap &user)
{
    const QString account = accountOf(user);
    if (account.isEmpty())
        return false;
    bool another = !m_account.isEmpty() && m_account != account;
    if (m_store && m_store->claimUserData(account))
        another = true;
    m_account = account;
    if (!another)
        return false;
    // A sign-in runs under its loading flag, and the products are everybody's: only
    // what belonged to the account goes.
    const bool loading = m_isLoading;
    const QVariantList products = m_products;
    resetUserState();
    m_isLoading = loading;
    m_products = products;
    return true;
}

void ApiProvider::endAccount()
{
    // The next account's own answers set these again; until then nothing of the last one
    // stands in for them (a limit its listing did not send, the depth of its network, a
    // refresh it left pending, a shop refresh that holds the next one back).
    m_deviceLimit.reset();
    m_affiliateTier = 1;
    m_overQuotaRefreshPending = false;
    // Signed out: a sign-in is asked for, no guest account is owed.
    m_sessionOwed = false;
    m_lastShopRefreshAt.reset();
    m_shopRefreshInFlight = SharedTask<>();
    Q_EMIT accountEnded();
}

void ApiProvider::resetUserState()
{
    // What one account's requests made is never told to, or read for, the next: it
    // waits in the store for that account's return.
    m_settlements->pause();
    m_user.reset();
    m_devices = QVariantList();
    m_orders = QVariantList();
    m_orderStatusFilter = QStringLiteral("all");
    m_walletBalance = 0;
    // The wallet of one account is never shown to the next.
    m_heldBalance = 0;
    m_availableBalance = 0;
    m_walletId.clear();
    m_walletTransactions = QVariantList();
    m_affiliateCode.clear();
    m_totalReferrals = 0;
    m_activeReferrals = 0;
    m_totalEarned = 0;
    m_pendingRewards = 0;
    m_currentTier.clear();
    m_nextTier.clear();
    m_referralsToNextTier = 0;
    m_conversionRate = 0.0;
    m_referrals = QVariantList();
    m_downlineData = QVariantMap();
    m_commissionStats = QVariantMap();
    m_commissionHistory = QVariantList();
    m_referralStatsTexts = QMap<QString, QString>();
    m_payoutSettings = QVariantMap();
    m_rewards = QVariantList();
    m_firstCommissionRates = QList<double>();
    m_serverCountPerRegionOffset = kDefaultServerCountPerRegionOffset;
    m_products = QVariantList();
    m_productsLoadFailed = false;
    m_bonuses = QVariantList();
    m_bonusesLoadFailed = false;
    m_notices.clear();
    m_unreadNoticeCount = 0;
    m_isLoadingNotices = false;
    m_noticesLoadFailed = false;
    m_membership.reset();
    m_membershipExpiry.reset();
    clearTrafficQuota();
    m_servers = QVariantList();
    m_errorMessage.reset();
    m_isLoading = false;
    for (LoadMark *mark : {&m_devicesLoad, &m_membershipLoad, &m_affiliateLoad, &m_downlineLoad,
                           &m_commissionStatsLoad, &m_commissionHistoryLoad, &m_referralStatsLoad, &m_referralRulesLoad,
                           &m_serversLoad, &m_walletLoad, &m_walletTransactionsLoad, &m_ordersLoad})
        mark->forget();
    // The order list the service keeps to fall back on was this account's too.
    m_apiService.setOrders({});
}

void ApiProvider::setSessionOwed(bool owed)
{
    if (m_sessionOwed == owed)
        return;
    m_sessionOwed = owed;
    notify();
}

void ApiProvider::setLoading(bool loading)
{
    m_isLoading = loading;
    if (loading)
        m_errorMessage.reset();
    notify();
}

bool ApiProvider::isLoggedIn() const
{
    return m_apiService.currentUser().has_value() && m_apiService.authToken().has_value();
}

bool ApiProvider::hasRestoredSession() const
{
    return m_apiService.hasRestoredSession() && isLoggedIn();
}

bool ApiProvider::isGuest() const
{
    const auto user = m_apiService.currentUser();
    return user && user->value(QStringLiteral("status")).toString() == QLatin1String("guest");
}

bool ApiProvider::isAdmin() const
{
    return m_user && m_user->value(QStringLiteral("role")).toString() == QLatin1String("admin");
}

bool ApiProvider::isUsernameAccount() const
{
    if (!m_user)
        return false;
    const QVariant name = m_user->value(QStringLiteral("username"));
    return name.typeId() == QMetaType::QString && !name.toString().isEmpty();
}

std::optional<QString> ApiProvider::username() const
{
    return textOf(m_user, QStringLiteral("username"));
}

std::optional<QString> ApiProvider::email() const
{
    if (isUsernameAccount())
        return std::nullopt;
    return textOf(m_user, QStringLiteral("email"));
}

QString ApiProvider::displayName() const
{
    if (const auto name = textOf(m_user, QStringLiteral("name")))
        return *name;
    if (const auto name = username())
        return *name;
    if (const auto mail = textOf(m_user, QStringLiteral("email")))
        return mail->section(QLatin1Char('@'), 0, 0);
    return QStringLiteral("User");
}

QString ApiProvider::accountOf(const std::optional<QVariantMap> &user)
{
    if (user) {
        for (const QString &key : {QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("email")}) {
            const QVariant value = user->value(key);
            if (value.typeId() == QMetaType::QString || json::isNumber(value))
                return value.toString();
        }
    }
    return {};
}

QString ApiProvider::userId() const
{
    if (const auto id = textOf(m_user, QStringLiteral("uuid")))
        return *id;
    return textOf(m_user, QStringLiteral("id")).value_or(QString());
}

std::optional<QString> ApiProvider::registrationDate() const
{
    if (const auto date = textOf(m_user, QStringLiteral("registration_date")))
        return date;
    return textOf(m_user, QStringLiteral("created_at"));
}

QCoro::Task<ApiClient *> ApiProvider::preparedClient(QPointer<ApiProvider> provider)
{
    if (!provider)
        throw std::runtime_error("Service unavailable");
    ApiClient &client = provider->apiService().client();
    if (!client.hasEndpoint()) {
        auto discovering = client.ensureEndpoint();
        co_await discovering;
        if (!provider)
            throw std::runtime_error("Service unavailable");
    }
    client.setAuthToken(provider->authToken());
    client.applyRoomId();
    co_return &client;
}
