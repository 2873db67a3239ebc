#pragma once
// Retires the shared HTTP client when what lies under the app's connections to the
// service changes: the set of network types, the tunnel's status, or the app coming
// back from the background. The next API request then opens fresh connections. Two
// sources firing together (a tunnel coming up changes the network set too) reset once:
// events within 1 s of the last accepted one are dropped.

#include "nodesources.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class ZelProvider;

// Carries a provider's changed() signal, whatever its class, to the monitor.
class ChangeRelay : public QObject
{
    Q_OBJECT
public:
    explicit ChangeRelay(std::function<void()> fn) : m_fn(std::move(fn)) {}
    ~ChangeRelay() override;
public Q_SLOTS:
    void fire() { m_fn(); }

private:
    std::function<void()> m_fn;
};

class NetworkChangeMonitor
{
public:
    static constexpr std::chrono::microseconds kMinimumInterval{1'000'000};

    struct Sources
    {
        // The process-wide connectivity monitor; none: no network events.
        ConnectivitySource *connectivity = nullptr;
        // none: the process-wide AppLifecycle.
        AppLifecycleSource *lifecycle = nullptr;
        // none: resetSharedHttpClient().
        std::function<void()> reset;
    };

    static NetworkChangeMonitor &instance();
    NetworkChangeMonitor() : NetworkChangeMonitor(Sources{}) {}
    explicit NetworkChangeMonitor(Sources sources);
    ~NetworkChangeMonitor();
    NetworkChangeMonitor(const NetworkChangeMonitor &) = delete;
    NetworkChangeMonitor &operator=(const NetworkChangeMonitor &) = delete;

    // The connectivity monitor the process shares with node selection.
    void setConnectivitySource(ConnectivitySource *source) { m_sources.connectivity = source; }

    // provider: notifies through a changed() signal (ZelProvider does). Detaches first;
    // attaching again forgets the recorded network set and status history.
    void attach(QObject *provider, std::function<QString()> statusGetter);
    void detach();
    bool isAttached() const { return bool(m_statusGetter); }

    void onConnectivityChanged(const QStringList &types);
    void onTunnelStatusChanged();
    void onLifecycleChange(AppLifecycleState state);
    void onNetworkEvent();

private:
    Sources m_sources;
    QPointer<QObject> m_provider;
    QMetaObject::Connection m_providerConnection;
    std::unique_ptr<ChangeRelay> m_relay;
    std::function<QString()> m_statusGetter;
    QString m_lastStatus;
    bool m_statusChangeSeen = false;
    std::optional<std::set<QString>> m_lastNetworkTypes;
    Subscription m_connectivitySubscription;
    Subscription m_lifecycleSubscription;
    bool m_wasInBackground = false;
    std::optional<qint64> m_lastEventAtMicros;
};

void attachNetworkChangeMonitor(NetworkChangeMonitor &monitor, ZelProvider &provider);
