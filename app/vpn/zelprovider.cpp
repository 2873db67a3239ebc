#include "zelprovider.h"

#include "corechannelclient.h"

ZelProvider::ZelProvider(CoreChannelClient *client, QObject *parent) : QObject(parent), m_client(client) {}

QColor ZelProvider::statusColor() const
{
    if (m_status == QLatin1String("STARTED"))
        return QColor(0x2E, 0xB8, 0x72);
    if (m_status == QLatin1String("STARTING") || m_status == QLatin1String("STOPPING"))
        return QColor(0xF2, 0xA9, 0x3B);
    return QColor(0x9A, 0xA5, 0xB1);
}

void ZelProvider::clearLogs()
{
    if (m_logLines.isEmpty())
        return;
    m_logLines.clear();
    Q_EMIT changed();
}

QCoro::Task<void> ZelProvider::toggle(QString)
{
    // The connection itself arrives with the VPN work; the dashboard can already call it.
    co_return;
}

QCoro::Task<void> ZelProvider::stopTunnel()
{
    co_return;
}
