#pragma once
// The provider a screen controller works on and its one subscription to it. A
// controller is given a provider (by its view or a test) or else uses the nearest state
// scope's; it follows one provider's `changed` at a time and moves that connection when
// the provider it follows changes. A destroyed provider is forgotten.

#include "apiprovider.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

class ProviderWatch
{
    Q_DISABLE_COPY_MOVE(ProviderWatch)
public:
    // onChanged runs, in owner's thread, on every `changed` of the followed provider;
    // it is never called after owner is gone.
    ProviderWatch(QObject *owner, std::function<void()> onChanged);
    ~ProviderWatch();

    // The given provider, else the one of the nearest state scope above owner.
    ApiProvider *provider() const;
    ApiProvider *given() const { return m_given; }
    // Records the given provider; false when it already was that one.
    bool give(ApiProvider *provider);

    // Follows provider from now on (nothing for null); false when it already follows it.
    bool watch(ApiProvider *provider);
    ApiProvider *watched() const { return m_watched; }
    // Stops hearing the provider but keeps it as watched(): a disposed screen still reads
    // the provider it showed while it goes.
    void stop();

private:
    QObject *m_owner;
    std::function<void()> m_onChanged;
    QPointer<ApiProvider> m_given;
    QPointer<ApiProvider> m_watched;
    QMetaObject::Connection m_connection;
};
