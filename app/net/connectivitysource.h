#pragma once
// The process's connectivity monitor as the app reads it: the current network types and
// their changes. One instance serves discovery's network check, node selection, the
// network change monitor and the dashboard, so they never disagree about whether there
// is a network. The app's is the connectivity plug-in's channel, handed down from above.

#include "subscription.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

// Network types as lower-case names: "wifi", "ethernet", "mobile", "bluetooth", "vpn",
// "other", "none". Container and VM bridges (docker, virbr, veth) are not network types:
// a monitor must not report them as "other", which would read as a VPN in the path.
class ConnectivitySource
{
public:
    virtual ~ConnectivitySource() = default;
    // Raises when the monitor cannot tell.
    virtual QCoro::Task<QStringList> currentTypes() = 0;
    // May raise when the stream cannot be joined.
    virtual Subscription observe(std::function<void(const QStringList &)> onChange) = 0;
};
