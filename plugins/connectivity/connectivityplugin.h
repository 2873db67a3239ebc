#pragma once
// Answers "check" with the current network kinds and streams the kinds whenever they
// change. The kernel's interface folders are polled once a second while someone
// listens; a poll that finds the same kinds sends nothing.

#include "common/pluginregistrar.h"

#include <embedding/eventchannel.h>
#include <embedding/methodchannel.h>

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

namespace plugins {

inline constexpr const char *kConnectivityChannel = "dev.vantorel.plugins/connectivity";
inline constexpr const char *kConnectivityStatusChannel = "dev.vantorel.plugins/connectivity_status";

class ConnectivityPlugin : public QObject {
    Q_OBJECT

public:
    ConnectivityPlugin(emb::BinaryMessenger &messenger, QString sysClassNet = QStringLiteral("/sys/class/net"),
                       std::chrono::milliseconds pollInterval = std::chrono::seconds(1));
    ~ConnectivityPlugin() override;

    // Reads the kinds now and sends them when they differ from the last ones sent.
    void poll();
    bool isPolling() const { return m_timer.isActive(); }

private:
    std::unique_ptr<emb::MethodChannel> m_method;
    std::unique_ptr<emb::EventChannel> m_events;
    std::unique_ptr<emb::EventSink> m_sink;
    QString m_root;
    QTimer m_timer;
    QStringList m_lastSent;
};

void ConnectivityPluginRegister(PluginRegistrar &registrar);

} // namespace plugins
