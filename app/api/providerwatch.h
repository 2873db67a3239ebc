#pragma once
// The provider a screen controller works on and its one subscription to it. A
// controller is given a provider (by its view or a test) or else uses the nearest state
// scope's; it follows one provider's `changed` at a time and moves that connection when
// the provider it follows changes. A destroyed provider is forgotten.
//
// A form screen's busy state is its provider's loading: with onBusyChanged, the watch
// tells it only when that flips, before onChanged.

#include "apiprovider.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

class ProviderWatch
{
    Q_DISABLE_COPY_MOVE(ProviderWatch)
public:
    // onChanged (and onBusyChanged) run, in owner's thread, on every `changed` of the
    // followed provider; they are never called after owner is gone.
    ProviderWatch(QObject *owner, std::function<void()> onChanged, std::function<void()> onBusyChanged = {});
    ~ProviderWatch();

    // The given provider, else the one of the nearest state scope above owner.
    ApiProvider *provider() const;
    ApiProvider *given() const { return m_given; }
    // Records the given provider; false when it already was that one.
    bool give(ApiProvider *provider);
    // Records the given provider and follows it; false when it already was that one.
    bool follow(ApiProvider *provider);

    // Follows provider from now on (nothing for null); false when it already follows it.
    // A new one sets the busy state the watch starts from, without telling.
    bool watch(ApiProvider *provider);
    ApiProvider *watched() const { return m_watched; }
    // Stops hearing the provider but keeps it as watched(): a disposed screen still reads
    // the provider it showed while it goes.
    void stop();

    // Whether provider() is loading.
    bool busy() const;

private:
    void onProviderChanged();

    QObject *m_owner;
    std::function<void()> m_onChanged;
    std::function<void()> m_onBusyChanged;
    QPointer<ApiProvider> m_given;
    QPointer<ApiProvider> m_watched;
    QMetaObject::Connection m_connection;
    bool m_lastBusy = false;
};

// The provider's failure text; none left (or the provider gone) reads as empty.
QString providerErrorText(const ApiProvider *provider);
