#pragma once
// The app's own providers behind node selection's interfaces: the VPN service state of
// ZelProvider, and the connectivity plug-in's channel, which node selection and the
// network change monitor share as the one connectivity monitor of the process.

#include "nodesources.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace emb {
class BinaryMessenger;
}
class ZelProvider;

class ZelTunnelSource final : public TunnelStatusSource
{
public:
    explicit ZelTunnelSource(ZelProvider &provider);
    // A provider that is gone reads as a stopped tunnel and never notifies again.
    QString status() const override;
    bool isBusy() const override;
    Subscription observe(std::function<void()> onChange) override;

private:
    QPointer<ZelProvider> m_provider;
};

class ChannelConnectivitySource final : public QObject, public ConnectivitySource
{
    Q_OBJECT

public:
    // The process-wide source on the engine binding's messenger, created on first use.
    static ChannelConnectivitySource &instance();

    // Without a messenger nothing is ever reported and every query raises.
    explicit ChannelConnectivitySource(emb::BinaryMessenger *messenger, QObject *parent = nullptr);
    ~ChannelConnectivitySource() override;

    QCoro::Task<QStringList> currentTypes() override;
    // The channel is joined while anyone observes. An observer that joins after the
    // first report gets the latest one on the next turn of the loop, so every observer
    // starts from the current state, as the first report after listening is.
    Subscription observe(std::function<void(const QStringList &)> onChange) override;
    int observerCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
