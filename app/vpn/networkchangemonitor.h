#pragma once
// Follows the network and resets the shared HTTP client when it changes. The root view
// attaches it to the VPN state once; the monitoring itself arrives with the VPN work.

#include <QString>

#include <functional>

class ZelProvider;

class NetworkChangeMonitor
{
public:
    static NetworkChangeMonitor &instance();

    void attach(ZelProvider *zelProvider, std::function<QString()> tunnelStatus);
    bool isAttached() const { return m_zelProvider != nullptr; }

private:
    NetworkChangeMonitor() = default;
    ZelProvider *m_zelProvider = nullptr;
    std::function<QString()> m_tunnelStatus;
};
