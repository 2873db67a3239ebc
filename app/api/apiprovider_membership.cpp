// The membership, its traffic quota and the service configuration of the account.
#include "apiprovider.h"

void ApiProvider::clearTrafficQuota()
{
    m_monthBytes = 0;
    m_capBytes = 0;
    m_showQuotaWarning = false;
    m_overQuota = false;
    m_allowedCountries.clear();
    m_quotaResetsAt.clear();
}

void ApiProvider::applyCachedMembership()
{
    // The membership feature parses the record and its expiry; until then the cached
    // record alone is shown.
    if (m_store && m_store->cachedMembership())
        m_membership = *m_store->cachedMembership();
}

QCoro::Task<void> ApiProvider::refreshMembership()
{
    // The membership feature reads GET "/member" here; until it lands the account data
    // load is where the member status comes from.
    co_return;
}

bool ApiProvider::applyTrafficQuota(const std::optional<QVariantMap> &)
{
    return m_overQuota;
}

QVariantMap ApiProvider::trafficQuotaJson() const
{
    return {};
}

QCoro::Task<void> ApiProvider::applyMemberStatus(QVariantMap)
{
    co_return;
}

std::optional<QString> ApiProvider::membershipExpiresAt() const
{
    return std::nullopt;
}

bool ApiProvider::isMembershipExpired() const
{
    return true;
}

bool ApiProvider::isStoredMembershipExpired() const
{
    return !m_store || m_store->isMembershipExpired();
}

bool ApiProvider::isMember() const
{
    return false;
}

QCoro::Task<std::optional<QString>> ApiProvider::getVpnConfig()
{
    co_return m_store ? m_store->encodedConfig() : std::nullopt;
}

QCoro::Task<std::optional<QString>> ApiProvider::fetchVpnConfig(bool, bool)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ApiProvider::refreshVpnConfig()
{
    co_return std::nullopt;
}

QCoro::Task<void> ApiProvider::setEncodedConfig(QString)
{
    co_return;
}
