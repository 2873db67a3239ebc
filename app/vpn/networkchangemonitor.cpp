#include "networkchangemonitor.h"

NetworkChangeMonitor &NetworkChangeMonitor::instance()
{
    static NetworkChangeMonitor monitor;
    return monitor;
}

void NetworkChangeMonitor::attach(ZelProvider *zelProvider, std::function<QString()> tunnelStatus)
{
    m_zelProvider = zelProvider;
    m_tunnelStatus = std::move(tunnelStatus);
}
