#pragma once
// The provider a form screen works on (given, else the nearest state scope's) and the
// screen's busy state, which is the provider's loading. The screen hears of busy only
// when it flips; onChanged runs after that on every change of the followed provider.

#include "providerwatch.h"

#include <QString>

#include <functional>

class BusyProviderWatch
{
    Q_DISABLE_COPY_MOVE(BusyProviderWatch)
public:
    BusyProviderWatch(QObject *owner, std::function<void()> onBusyChanged, std::function<void()> onChanged = {});

    ApiProvider *provider() const { return m_watch.provider(); }
    bool busy() const;
    // Records the given provider and follows it; false when it already was that one.
    bool give(ApiProvider *provider);
    // Follows provider from now on; a new one sets the busy state it starts from.
    void watch(ApiProvider *provider);

private:
    void onProviderChanged();

    std::function<void()> m_onBusyChanged;
    std::function<void()> m_onChanged;
    ProviderWatch m_watch;
    bool m_lastBusy = false;
};

// The provider's failure text; none left (or the provider gone) reads as empty.
QString providerErrorText(const ApiProvider *provider);
