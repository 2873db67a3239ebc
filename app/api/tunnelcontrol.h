#pragma once
// What the account side needs of the tunnel: its status and a stop. The VPN state
// object implements it, so the sign-in can stop a running tunnel first without the API
// layer depending on the VPN module.

#include <QString>

#include <qcoro/qcorotask.h>

class TunnelControl
{
public:
    virtual ~TunnelControl() = default;
    // "STOPPED", "STARTING", "STARTED", "STOPPING" or "INVALID".
    virtual QString tunnelStatus() const = 0;
    virtual QCoro::Task<void> stopTunnel() = 0;
};
