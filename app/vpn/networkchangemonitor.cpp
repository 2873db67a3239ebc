#include "networkchangemonitor.h"

#include "applifecycle.h"
#include "clock.h"
#include "sharedhttpclient.h"
#include "zelprovider.h"

#include <QMetaMethod>

ChangeRelay::~ChangeRelay() = default;

NetworkChangeMonitor &NetworkChangeMonitor::instance()
{
    static NetworkChangeMonitor monitor;
    return monitor;
}

NetworkChangeMonitor::NetworkChangeMonitor(Sources sources) : m_sources(std::move(sources)) {}

NetworkChangeMonitor::~NetworkChangeMonitor()
{
    detach();
}

void NetworkChangeMonitor::attach(QObject *provider, std::function<QString()> statusGetter)
{
    detach();
    m_provider = provider;
    m_statusGetter = std::move(statusGetter);
    m_lastStatus = m_statusGetter ? m_statusGetter() : QString();
    m_statusChangeSeen = false;
    m_lastNetworkTypes.reset();
    m_wasInBackground = false;
    // Any object with a changed() signal: ZelProvider, or a test's stand-in.
    if (provider) {
        const int index = provider->metaObject()->indexOfSignal("changed()");
        if (index >= 0) {
            m_relay = std::make_unique<ChangeRelay>([this] { onTunnelStatusChanged(); });
            m_providerConnection = QObject::connect(provider, provider->metaObject()->method(index), m_relay.get(),
                                                    m_relay->metaObject()->method(
                                                        m_relay->metaObject()->indexOfSlot("fire()")));
        }
    }
    if (m_sources.connectivity) {
        try {
            m_connectivitySubscription =
                m_sources.connectivity->observe([this](const QStringList &types) { onConnectivityChanged(types); });
        } catch (...) {
            // No stream: the monitor goes on with the tunnel and the lifecycle.
        }
    }
    AppLifecycleSource &lifecycle = m_sources.lifecycle ? *m_sources.lifecycle : AppLifecycle::instance();
    m_lifecycleSubscription = lifecycle.observe([this](AppLifecycleState s) { onLifecycleChange(s); });
}

void NetworkChangeMonitor::detach()
{
    QObject::disconnect(m_providerConnection);
    m_relay.reset();
    m_provider = nullptr;
    m_statusGetter = {};
    m_connectivitySubscription.reset();
    m_lifecycleSubscription.reset();
}

void NetworkChangeMonitor::onConnectivityChanged(const QStringList &types)
{
    std::set<QString> current;
    for (const QString &t : types)
        if (t != QLatin1String("vpn"))
            current.insert(t);
    const std::optional<std::set<QString>> previous = std::exchange(m_lastNetworkTypes, current);
    // The first report after attaching is the state we start from, not a change; the
    // VPN adapter coming or going alone changes nothing beneath the tunnel.
    if (!previous || *previous == current)
        return;
    onNetworkEvent();
}

void NetworkChangeMonitor::onTunnelStatusChanged()
{
    if (!m_statusGetter)
        return;
    const QString status = m_statusGetter();
    // The provider notifies for many reasons (log lines, busy); only the status counts.
    if (status == m_lastStatus)
        return;
    const QString previous = std::exchange(m_lastStatus, status);
    const bool first = !std::exchange(m_statusChangeSeen, true);
    // The provider's first status query finding a tunnel that was already up.
    if (first && previous == QLatin1String("STOPPED") && status == QLatin1String("STARTED"))
        return;
    if (status == QLatin1String("STARTED") || status == QLatin1String("STOPPED") || status == QLatin1String("INVALID"))
        onNetworkEvent();
}

void NetworkChangeMonitor::onLifecycleChange(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed:
        if (std::exchange(m_wasInBackground, false))
            onNetworkEvent();
        break;
    case AppLifecycleState::inactive:
        break;
    case AppLifecycleState::detached:
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        m_wasInBackground = true;
        break;
    }
}

void NetworkChangeMonitor::onNetworkEvent()
{
    const qint64 now = appClock().wallMicros();
    if (m_lastEventAtMicros) {
        const qint64 since = now - *m_lastEventAtMicros;
        // A clock set back gives a negative gap, which is accepted.
        if (since >= 0 && since < kMinimumInterval.count())
            return;
    }
    m_lastEventAtMicros = now;
    try {
        if (m_sources.reset)
            m_sources.reset();
        else
            resetSharedHttpClient();
    } catch (...) {
        // Nothing to undo; the next event tries again.
    }
}

void attachNetworkChangeMonitor(NetworkChangeMonitor &monitor, ZelProvider &provider)
{
    ZelProvider *p = &provider;
    monitor.attach(p, [p] { return p->status(); });
}
