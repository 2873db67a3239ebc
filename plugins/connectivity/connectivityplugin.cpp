/*
 * Serves network kinds in two ways: "check" reads them on demand, and the event stream sends them
 * when they change. Listening stores the sink, sends the current state and starts the timer; each
 * tick then calls poll, which compares a new reading with the last one sent. Cancelling stops the
 * timer and drops the sink. The timer needs a running event loop in the plug-in's thread.
 */
#include "connectivityplugin.h"

#include "netkinds.h"

namespace plugins {

namespace {
emb::Value toValue(const QStringList &kinds)
{
    emb::ValueList list;
    for (const QString &k : kinds)
        list.emplace_back(k.toStdString());
    return list;
}
} // namespace

ConnectivityPlugin::ConnectivityPlugin(emb::BinaryMessenger &messenger, QString sysClassNet,
                                       std::chrono::milliseconds pollInterval)
    : m_method(std::make_unique<emb::MethodChannel>(messenger, kConnectivityChannel)),
      m_events(std::make_unique<emb::EventChannel>(messenger, kConnectivityStatusChannel)),
      m_root(std::move(sysClassNet))
{
    m_timer.setInterval(pollInterval);
    connect(&m_timer, &QTimer::timeout, this, &ConnectivityPlugin::poll);
    m_method->setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
        // Leaves m_lastSent alone, so a change first seen by a check is still sent to the listener
        // by the next poll.
        if (call.method == "check")
            result->success(toValue(readNetworkKinds(m_root)));
        else
            result->notImplemented();
    });
    m_events->setStreamHandler(std::make_unique<emb::StreamHandlerFunctions>(
        [this](const emb::Value &, std::unique_ptr<emb::EventSink> sink) -> std::optional<emb::ErrorEnvelope> {
            m_sink = std::move(sink);
            // The reading is remembered before the timer starts, so the first tick compares with
            // what the listener already has and does not repeat it.
            m_lastSent = readNetworkKinds(m_root);
            m_sink->success(toValue(m_lastSent));
            m_timer.start();
            return std::nullopt;
        },
        [this](const emb::Value &) -> std::optional<emb::ErrorEnvelope> {
            m_timer.stop();
            m_sink.reset();
            return std::nullopt;
        }));
}

ConnectivityPlugin::~ConnectivityPlugin()
{
    // The timer and the sink go before the channels. Resetting the channels here also drops them
    // while m_root and m_timer, which their handlers use, still exist.
    m_timer.stop();
    m_sink.reset();
    m_events.reset();
    m_method.reset();
}

void ConnectivityPlugin::poll()
{
    // poll is public and may be called while nobody listens.
    if (!m_sink)
        return;
    QStringList kinds = readNetworkKinds(m_root);
    if (kinds == m_lastSent)
        return;
    m_lastSent = std::move(kinds);
    m_sink->success(toValue(m_lastSent));
}

void ConnectivityPluginRegister(PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<ConnectivityPlugin>(registrar.messenger()));
}

} // namespace plugins
