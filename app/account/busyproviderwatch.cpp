/*
 * Compares the followed provider's loading state with the last one remembered, so that a change
 * notice brings a busy callback only on a flip, and before the general callback.
 */
#include "busyproviderwatch.h"

BusyProviderWatch::BusyProviderWatch(QObject *owner, std::function<void()> onBusyChanged, std::function<void()> onChanged)
    : m_onBusyChanged(std::move(onBusyChanged))
    , m_onChanged(std::move(onChanged))
    , m_watch(owner, [this]() { onProviderChanged(); })
{
}

bool BusyProviderWatch::busy() const
{
    const ApiProvider *p = provider();
    return p && p->isLoading();
}

bool BusyProviderWatch::give(ApiProvider *provider)
{
    if (!m_watch.give(provider))
        return false;
    watch(provider);
    return true;
}

void BusyProviderWatch::watch(ApiProvider *provider)
{
    if (!m_watch.watch(provider))
        return;
    // The present state becomes the baseline, so changing providers does not itself count as a
    // flip.
    m_lastBusy = provider && provider->isLoading();
}

void BusyProviderWatch::onProviderChanged()
{
    const bool now = busy();
    if (now != m_lastBusy) {
        // Stored before the callback, so a notice arriving during it does not report the same flip
        // again.
        m_lastBusy = now;
        if (m_onBusyChanged)
            m_onBusyChanged();
    }
    if (m_onChanged)
        m_onChanged();
}

QString providerErrorText(const ApiProvider *provider)
{
    return provider ? provider->errorMessage().value_or(QString()) : QString();
}
