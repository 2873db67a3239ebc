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
