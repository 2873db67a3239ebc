// The server list, the zone choice and the legal documents.
#include "apiprovider.h"

void ApiProvider::applySavedZone()
{
    // The servers feature owns the zone rules; until then the saved name is taken as is.
    if (!m_store)
        return;
    if (const auto zone = m_store->selectedZone(); zone && !zone->isEmpty()) {
        m_selectedZoneName = *zone;
        m_isSmartZone = false;
    }
}

bool ApiProvider::isCountryRestricted(const QString &) const
{
    // The quota feature decides; until it lands no country is restricted.
    return false;
}
