/*
 * Splits choosing a provider from listening to it: give only records the choice, watch only moves
 * the connection, and follow does both. Each signal from the watched provider ends in
 * onProviderChanged, whose busy test asks provider(), the given or scope one, and not watched().
 */
#include "providerwatch.h"

#include "statescope.h"

ProviderWatch::ProviderWatch(QObject *owner, std::function<void()> onChanged, std::function<void()> onBusyChanged)
    : m_owner(owner)
    , m_onChanged(std::move(onChanged))
    , m_onBusyChanged(std::move(onBusyChanged))
{
}

ProviderWatch::~ProviderWatch()
{
    // The connected lambda holds this, and the connection itself ends only with the owner or the
    // provider, so a watch that dies first must cut it.
    QObject::disconnect(m_connection);
}

ApiProvider *ProviderWatch::provider() const
{
    if (m_given)
        return m_given;
    return apiProviderOf(m_owner);
}

bool ProviderWatch::give(ApiProvider *provider)
{
    if (m_given == provider)
        return false;
    m_given = provider;
    return true;
}

bool ProviderWatch::follow(ApiProvider *provider)
{
    if (!give(provider))
        return false;
    watch(provider);
    return true;
}

// After stop() the pointer still matches but the connection is empty, so watching the same
// provider again reconnects.
bool ProviderWatch::watch(ApiProvider *provider)
{
    // A provider at the address of a destroyed one is a new provider: the QPointer reads
    // null then, so it does not compare equal.
    if (m_watched == provider && (provider == nullptr || m_connection))
        return false;
    QObject::disconnect(m_connection);
    m_connection = {};
    m_watched = provider;
    m_lastBusy = provider && provider->isLoading();
    if (provider)
        m_connection = QObject::connect(provider, &ApiProvider::changed, m_owner, [this]() { onProviderChanged(); });
    return true;
}

void ProviderWatch::stop()
{
    QObject::disconnect(m_connection);
    m_connection = {};
}

bool ProviderWatch::busy() const
{
    const ApiProvider *p = provider();
    return p && p->isLoading();
}

void ProviderWatch::onProviderChanged()
{
    if (m_onBusyChanged) {
        const bool now = busy();
        if (now != m_lastBusy) {
            // Stored before the callback, so a further change raised from inside it is compared
            // with the new state and does not report the same flip twice.
            m_lastBusy = now;
            m_onBusyChanged();
        }
    }
    if (m_onChanged)
        m_onChanged();
}

QString providerErrorText(const ApiProvider *provider)
{
    return provider ? provider->errorMessage().value_or(QString()) : QString();
}
