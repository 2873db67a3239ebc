/*
 * Asks the runner for the current network kinds and relays its change reports as a signal. Both
 * paths pass through the same strict check, so callers receive a list made up of text only. The
 * signal connection is made in the constructor, before listen() can be called, so the first report
 * is not missed.
 */
#include "connectivityclient.h"

namespace {
// Both names must match the ones the plug-in registers, or calls and events find no handler.
constexpr auto kMethodChannel = "dev.vantorel.plugins/connectivity";
constexpr auto kStatusChannel = "dev.vantorel.plugins/connectivity_status";

std::optional<QStringList> kindsOf(const QVariant &value)
{
    // Lists off a channel arrive as QVariantList, not QStringList. One entry that is not text
    // rejects the whole list, while an empty list is accepted.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList kinds;
    for (const QVariant &v : value.toList()) {
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        kinds << v.toString();
    }
    return kinds;
}
} // namespace

ConnectivityClient::ConnectivityClient(emb::BinaryMessenger &messenger, QObject *parent)
    : QObject(parent),
      m_client(messenger, QString::fromLatin1(kMethodChannel)),
      m_stream(messenger, QString::fromLatin1(kStatusChannel))
{
    connect(&m_stream, &embqt::EventStream::eventReceived, this, [this](const QVariant &event) {
        if (auto kinds = kindsOf(event))
            Q_EMIT connectivityChanged(*kinds);
    });
}

QCoro::Task<std::optional<QStringList>> ConnectivityClient::checkConnectivity()
{
    const embqt::MethodReply reply = co_await m_client.invoke(QStringLiteral("check"));
    if (!reply.isSuccess())
        co_return std::nullopt;
    co_return kindsOf(reply.value);
}

void ConnectivityClient::listen()
{
    m_stream.listen();
}

void ConnectivityClient::cancel()
{
    m_stream.cancel();
}
