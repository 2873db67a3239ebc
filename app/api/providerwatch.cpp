#include "providerwatch.h"

#include "statescope.h"

ProviderWatch::ProviderWatch(QObject *owner, std::function<void()> onChanged)
    : m_owner(owner)
    , m_onChanged(std::move(onChanged))
{
}

ProviderWatch::~ProviderWatch()
{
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

bool ProviderWatch::watch(ApiProvider *provider)
{
    // A provider at the address of a destroyed one is a new provider: the QPointer reads
    // null then, so it does not compare equal.
    if (m_watched == provider && (provider == nullptr || m_connection))
        return false;
    QObject::disconnect(m_connection);
    m_connection = {};
    m_watched = provider;
    if (provider)
        m_connection = QObject::connect(provider, &ApiProvider::changed, m_owner, [this]() {
            if (m_onChanged)
                m_onChanged();
        });
    return true;
}

void ProviderWatch::stop()
{
    QObject::disconnect(m_connection);
    m_connection = {};
}
