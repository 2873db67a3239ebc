// The membership, its traffic quota and the service configuration of the account.
#include "apicallrunner.h"
#include "apiprovider.h"
#include "endpoints.h"
#include "membership.h"
#include "providercall.h"

#include <QDebug>

using namespace std::chrono_literals;

namespace {

const QString kStatus = QStringLiteral("status");
const QString kExpiredAt = QStringLiteral("expired_at");
const QString kUsage = QStringLiteral("usage");
const QString kIsMembership = QStringLiteral("is_membership");
const QString kEncodedConfig = QStringLiteral("encoded_config");

// Without an endpoint, a caller holding a usable configuration waits this long for
// discovery before it falls back to that configuration.
constexpr auto kDiscoveryWaitWithCache = 4s;

bool isPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

std::optional<QVariantMap> mapOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    return std::nullopt;
}

bool tunnelIsUp(const TunnelControl *tunnel)
{
    if (!tunnel)
        return false;
    const QString status = tunnel->tunnelStatus();
    return status == QLatin1String("STARTING") || status == QLatin1String("STARTED");
}

// The server time rule, raising for a text that cannot be read.
DateTime requireMembershipTime(const QString &text)
{
    if (const auto time = parseMembershipTime(text))
        return *time;
    throw FormatError(("FormatException: Invalid date format: " + text).toStdString());
}

void logWriteFailure(const WriteResult &result, const char *what)
{
    if (!result)
        qDebug().noquote() << QStringLiteral("[ApiProvider] could not store the %1: %2").arg(QLatin1String(what), result.error);
}

} // namespace

// ---- traffic quota ----

bool ApiProvider::applyTrafficQuota(const std::optional<QVariantMap> &usage)
{
    const bool wasOverQuota = m_overQuota;
    if (!usage) {
        clearTrafficQuota();
        return wasOverQuota;
    }
    const TrafficQuota quota = TrafficQuota::fromJson(json::fromVariant(*usage), false);
    m_monthBytes = quota.monthBytes;
    m_capBytes = quota.capBytes;
    m_showQuotaWarning = quota.showWarning;
    m_overQuota = quota.overQuota;
    m_allowedCountries = quota.allowedCountries;
    m_quotaResetsAt = quota.resetsAt;
    return wasOverQuota;
}

void ApiProvider::clearTrafficQuota()
{
    m_monthBytes = 0;
    m_capBytes = 0;
    m_showQuotaWarning = false;
    m_overQuota = false;
    m_allowedCountries.clear();
    m_quotaResetsAt.clear();
}

QVariantMap ApiProvider::trafficQuotaJson() const
{
    const TrafficQuota quota{m_monthBytes, m_capBytes, m_showQuotaWarning, m_overQuota, m_allowedCountries, m_quotaResetsAt};
    return json::toVariant(quota.toJson()).toMap();
}

// ---- membership ----

QCoro::Task<void> ApiProvider::refreshMembership()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    m_membershipLoad.begin();
    auto refresh = runProviderCall<bool>(
        self, [self, service, session]() { return refreshMembershipCall(self, service, session); },
        {.loading =
             [](ApiProvider &provider, bool loading) {
                 provider.m_isMembershipLoading = loading;
                 provider.notify();
             }});
    const std::optional<ApiResult<bool>> result = co_await refresh;
    if (!self)
        co_return;
    // Gone, or the answer belonged to the session before: nothing to fall back on either.
    if (!result) {
        m_membershipLoad.end(std::nullopt);
        notify();
        co_return;
    }
    // A refresh that could not finish keeps what the cache knows, and says it failed.
    const bool answered = result->data.value_or(false);
    if (!answered)
        applyCachedMembership();
    m_membershipLoad.end(answered);
    notify();
}

QCoro::Task<bool> ApiProvider::refreshMembershipCall(QPointer<ApiProvider> self, ApiService *service,
                                                     SessionGuard session)
{
    if (!service->authToken())
        co_return true;
    auto get = service->fetchMembershipInfo();
    const ApiService::MembershipAnswer fetched = co_await get;
    // Applied inside the call, which the runner may have given up on: the check is here.
    if (!self || !session.stillCurrent())
        co_return true;
    const QVariantMap &answer = fetched.result;
    const qint64 code = answer.value(QStringLiteral("code")).toLongLong();
    const QVariant data = answer.value(QStringLiteral("data"));
    if (code == 0 && isPresent(data)) {
        const auto member = mapOf(data);
        if (!member)
            throw FormatError(std::string("Membership data is not a map"));
        const QVariant status = member->value(kStatus);
        if (isPresent(status) && status.typeId() != QMetaType::QString)
            throw FormatError(std::string("Membership status is not a text"));
        if (!isPresent(status)) {
            self->dropMembership();
            self->m_membershipLoad.learn();
            co_return true;
        }
        auto apply = self->applyMemberStatus(*member);
        co_await apply;
        if (self)
            self->m_membershipLoad.learn();
        co_return true;
    }
    // The service's own refusal about this account (a non-zero code under 500: no
    // membership, a session it does not know) ends the membership. The service saying it
    // cannot answer now (5xx: maintenance, overload), a rate limit, and everything the
    // client makes itself (no answer, a time-out, a proxy's error page, a record of the
    // wrong shape, no endpoint, a success without a record) say nothing about it: the
    // membership known stays and the read counts as failed.
    const QString message = answer.value(QStringLiteral("message")).toString();
    if (code == 0 || code >= 500 || !fetched.serviceCode || ApiService::isRateLimited(code, message))
        co_return false;
    self->dropMembership();
    self->m_membershipLoad.learn();
    if (self->m_user) {
        self->m_user->insert(kIsMembership, false);
        self->m_user->insert(kExpiredAt, QString());
    }
    co_return true;
}

void ApiProvider::dropMembership()
{
    m_membership.reset();
    m_membershipExpiry.reset();
    clearTrafficQuota();
    if (m_store)
        logWriteFailure(m_store->clearMembership(), "membership");
}

QCoro::Task<void> ApiProvider::applyMemberStatus(QVariantMap member)
{
    const QVariant statusValue = member.value(kStatus);
    const std::optional<QString> status =
        statusValue.typeId() == QMetaType::QString ? std::optional<QString>(statusValue.toString()) : std::nullopt;
    const QVariant expiredValue = member.value(kExpiredAt);
    const QString expired = isPresent(expiredValue) ? expiredValue.toString() : QString();
    const QVariant updatedValue = member.value(QStringLiteral("updated_at"));
    const QString updated = isPresent(updatedValue) ? updatedValue.toString() : QString();
    const bool paid = member.value(QStringLiteral("paid")).toBool();

    // Read before anything changes, so an answer with an unreadable expiry applies
    // nothing and the caller falls back to the cache.
    std::optional<DateTime> expiry;
    if (status && !expired.isEmpty())
        expiry = requireMembershipTime(expired);

    const bool wasOverQuota = applyTrafficQuota(mapOf(member.value(kUsage)));

    if (status) {
        m_membership = QVariantMap{{QStringLiteral("id"), member.value(QStringLiteral("id"))},
                                   {kStatus, *status},
                                   {kExpiredAt, expired},
                                   {QStringLiteral("created_at"), member.value(QStringLiteral("created_at"))},
                                   {QStringLiteral("updated_at"), updated},
                                   {QStringLiteral("paid"), paid},
                                   {kUsage, trafficQuotaJson()}};
        m_membershipExpiry = expiry;
        if (m_user) {
            // Exact: "Active" is not the active status here.
            m_user->insert(kIsMembership, *status == QLatin1String("active"));
            m_user->insert(kExpiredAt, expired);
        }
        if (m_store)
            logWriteFailure(m_store->setCachedMembership(*m_membership), "membership");
    }

    // The service hands out another configuration once the account is over its quota.
    if (!wasOverQuota && m_overQuota) {
        const QString tunnelStatus = m_zelProvider ? m_zelProvider->tunnelStatus() : QString();
        if (tunnelIsUp(m_zelProvider)) {
            qDebug().noquote() << "[ApiProvider] over-quota config refresh skipped: tunnel is " + tunnelStatus;
            m_overQuotaRefreshPending = true;
        } else {
            (void)SharedTask<std::optional<QString>>(refreshVpnConfig());
        }
    }
    co_return;
}

void ApiProvider::applyCachedMembership()
{
    if (!m_store || !m_store->cachedMembership())
        return;
    QVariantMap m = *m_store->cachedMembership();
    const QString expiredAt = m_store->membershipExpiredAt().value_or(QString());
    if (!expiredAt.isEmpty())
        m.insert(kExpiredAt, expiredAt);
    m_membership = m;
    m_membershipLoad.know();
    applyTrafficQuota(mapOf(m.value(kUsage)));
    if (expiredAt.isEmpty())
        return;
    const auto expiry = parseMembershipTime(expiredAt);
    if (!expiry)
        return;
    const bool running = nowUtc() < *expiry;
    // A past expiry leaves the last known one.
    if (running)
        m_membershipExpiry = *expiry;
    if (m_user) {
        m_user->insert(kIsMembership, running && m.value(kStatus).toString() == QLatin1String("active"));
        m_user->insert(kExpiredAt, expiredAt);
    }
}

std::optional<QString> ApiProvider::membershipExpiresAt() const
{
    if (m_user && isPresent(m_user->value(kExpiredAt)))
        return m_user->value(kExpiredAt).toString();
    if (m_membershipExpiry)
        return m_membershipExpiry->toUtc().toIso8601();
    return std::nullopt;
}

bool ApiProvider::isMembershipExpired() const
{
    const auto expiresAt = membershipExpiresAt();
    if (!expiresAt || expiresAt->isEmpty())
        return true;
    // As written: a zone-less text is local time here, unlike the record's reading.
    const auto expiry = tryParseDate(*expiresAt);
    return !expiry || nowUtc() > *expiry;
}

bool ApiProvider::isStoredMembershipExpired() const
{
    return !m_store || m_store->isMembershipExpired();
}

bool ApiProvider::isMember() const
{
    if (!m_user)
        return false;
    const QVariant value = m_user->value(kIsMembership);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// ---- service configuration ----

QCoro::Task<std::optional<QString>> ApiProvider::getVpnConfig()
{
    const std::optional<QString> cached = m_store ? m_store->encodedConfig() : std::nullopt;
    const bool hasCached = cached && !cached->isEmpty();
    const bool due = !m_store || m_store->isEncodedConfigStale() || (m_overQuotaRefreshPending && !tunnelIsUp(m_zelProvider));
    if (hasCached && !due)
        co_return cached;
    auto fetch = fetchVpnConfig(true, false);
    const std::optional<QString> fetched = co_await fetch;
    if (fetched && !fetched->isEmpty())
        co_return fetched;
    // A stale configuration is still better than none.
    if (hasCached)
        co_return cached;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ApiProvider::fetchVpnConfig(bool persist, bool force)
{
    const std::optional<QString> token = m_apiService.authToken();
    if (!token)
        co_return std::nullopt;
    QPointer<ApiProvider> self(this);
    const SessionGuard session(m_apiService);
    ApiClient &client = m_apiService.client();
    try {
        if (!client.hasEndpoint()) {
            const std::optional<QString> cached = m_store ? m_store->encodedConfig() : std::nullopt;
            const SharedTask<> startup = m_apiService.restartStartupSequence();
            if (cached && !cached->isEmpty() && persist && !force) {
                // The caller has a configuration to fall back to: the sequence goes on
                // in the background.
                auto wait = waitAtMost(startup, kDiscoveryWaitWithCache);
                const bool settled = co_await wait;
                if (!settled || !client.hasEndpoint())
                    co_return std::nullopt;
            } else {
                co_await startup;
            }
            // The token below is this call's; a session that ended meanwhile must not
            // have it put back on the client.
            if (!self || !session.stillCurrent())
                co_return std::nullopt;
        }
        client.setAuthToken(token);
        client.applyRoomId();
        auto post = MemberApi(client).fetchConfig();
        const ApiResponse<QString> response = co_await post;
        if (response.code != 0 || !response.data || response.data->isEmpty())
            co_return std::nullopt;
        const QString config = *response.data;
        // The configuration of the account before a sign-out or another sign-in is
        // neither stored nor handed to a connect of the next one.
        if (!session.stillCurrent())
            co_return std::nullopt;
        if (!self)
            co_return config;
        if (persist && m_store) {
            logWriteFailure(m_store->setEncodedConfig(config), "service configuration");
            m_overQuotaRefreshPending = false;
        }
        if (m_user)
            m_user->insert(kEncodedConfig, config);
        notify();
        co_return config;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error fetching config: " + QString::fromStdString(e.what());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> ApiProvider::refreshVpnConfig()
{
    auto fetch = fetchVpnConfig(true, true);
    co_return co_await fetch;
}

QCoro::Task<void> ApiProvider::setEncodedConfig(QString text)
{
    if (m_store)
        logWriteFailure(m_store->setEncodedConfig(text), "service configuration");
    if (m_user)
        m_user->insert(kEncodedConfig, text);
    notify();
    co_return;
}
