// The server list, the zone choice and the legal documents.
#include "apiprovider.h"

QCoro::Task<QVariantList> ApiProvider::fetchServers()
{
    co_return QVariantList();
}

QCoro::Task<void> ApiProvider::loadServers()
{
    co_return;
}

QCoro::Task<QVariantList> ApiProvider::syncLegalDocuments()
{
    co_return QVariantList(m_legalDocuments);
}

QCoro::Task<QVariantList> ApiProvider::ensureLegalDocuments()
{
    co_return QVariantList(m_legalDocuments);
}

QCoro::Task<QVariantList> ApiProvider::fetchLegalDocuments(QVariantList cached, std::function<QCoro::Task<QVariantMap>()>,
                                                           std::function<void(const QString &)>,
                                                           std::function<void(const QVariantList &)>)
{
    co_return cached;
}

void ApiProvider::applySavedZone()
{
    if (!m_store)
        return;
    if (const auto zone = m_store->selectedZone(); zone && !zone->isEmpty()) {
        m_selectedZoneName = *zone;
        m_isSmartZone = false;
    }
}

void ApiProvider::selectZone(const QString &)
{
}

void ApiProvider::setSelectedZoneName(const QString &name)
{
    m_selectedZoneName = name;
    notify();
}

bool ApiProvider::isCountryRestricted(const QString &) const
{
    return false;
}

QVariantMap ApiProvider::serverMapOf(const QVariantMap &)
{
    return {};
}
