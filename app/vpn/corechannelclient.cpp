/*
 * Turns each tunnel request into one method call on the core channel and forces the reply into a
 * plain value by checking its exact type. Requests run through call(), then callBool() or
 * callPath(), which put a fallback in place of a failed or mistyped reply. Status texts come the
 * other way: the event stream feeds onStatusEvent(), which filters and emits them, while
 * onStatusError() resubscribes after a pause when no handler answers. The two directions share no
 * state apart from the messenger given at construction.
 */
#include "corechannelclient.h"

#include "clock.h"

#include <embedding/host/enginebinding.h>
#include <embedding/qt/variantconversion.h>

#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcCoreChannel, "CoreChannelClient")

namespace {
constexpr auto kCoreChannel = "com.ombrask.vantorel/core";
constexpr auto kStatusChannel = "com.ombrask.vantorel/status";
constexpr auto kStatusStopped = "STOPPED";
constexpr auto kOutboundGroup = "DomesticSplit";
} // namespace

// The messenger is read once, on the first call, and never again. A first call made while it is
// still null leaves this instance without channels for the whole process.
CoreChannelClient &CoreChannelClient::instance()
{
    // Kept for the process, like the runner's channels it talks to.
    static auto *client = new CoreChannelClient(embhost::EngineBinding::messenger());
    return *client;
}

CoreChannelClient::CoreChannelClient(emb::BinaryMessenger *messenger, QObject *parent) : QObject(parent)
{
    if (messenger == nullptr)
        return;
    m_core = std::make_unique<embqt::MethodClient>(*messenger, QString::fromLatin1(kCoreChannel));
    m_status = std::make_unique<embqt::EventStream>(*messenger, QString::fromLatin1(kStatusChannel));
    connect(m_status.get(), &embqt::EventStream::eventReceived, this, &CoreChannelClient::onStatusEvent);
    connect(m_status.get(), &embqt::EventStream::errorReceived, this, &CoreChannelClient::onStatusError);
    // Subscribe only after both connects, so that an event or error raised by the subscription
    // itself already has its receiver.
    listenStatus(0);
}

CoreChannelClient::~CoreChannelClient() = default;

QCoro::Task<embqt::MethodReply> CoreChannelClient::call(QString method, QVariant arguments)
{
    // m_core is null only when the constructor got no messenger. Answering with the error of an
    // absent handler lets the callers treat both cases alike.
    if (!m_core) {
        embqt::MethodReply none;
        none.error = {embqt::ErrorKind::MissingHandler, QStringLiteral("MISSING_HANDLER"), {}, {}};
        co_return none;
    }
    embqt::MethodReply reply = co_await m_core->invoke(method, arguments);
    co_return reply;
}

// The type must be exactly bool. QVariant::toBool() would also accept the number 1 or the text
// "true", but here such a reply gives the fallback.
QCoro::Task<bool> CoreChannelClient::callBool(QString method, bool fallback, QVariant arguments)
{
    const embqt::MethodReply reply = co_await call(std::move(method), std::move(arguments));
    if (!reply.isSuccess() || reply.value.typeId() != QMetaType::Bool)
        co_return fallback;
    co_return reply.value.toBool();
}

QCoro::Task<std::optional<QString>> CoreChannelClient::callPath(QString method)
{
    const embqt::MethodReply reply = co_await call(std::move(method));
    if (!reply.isSuccess() || reply.value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return reply.value.toString();
}

QCoro::Task<bool> CoreChannelClient::checkZelPermission()
{
    return callBool(QStringLiteral("checkZelPermission"), false);
}

QCoro::Task<bool> CoreChannelClient::requestZelPermission()
{
    return callBool(QStringLiteral("requestZelPermission"), false);
}

QCoro::Task<bool> CoreChannelClient::isUacEnabled()
{
    return callBool(QStringLiteral("isUACEnabled"), true);
}

QCoro::Task<bool> CoreChannelClient::startZel(QString base64Config)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(base64Config.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 would turn a non-Latin-1 character into '?', which is not Base64 either,
    // but check first so no character is silently changed into a valid one.
    bool latin1 = true;
    // Stricter than Latin-1: anything from 0x80 up is refused, which loses nothing because the
    // Base64 alphabet is pure ASCII.
    for (const QChar c : base64Config)
        latin1 = latin1 && c.unicode() < 0x80;
    if (!latin1 || !decoded)
        co_return false;
    const std::optional<QString> json = embqt::strictUtf8(std::string_view(decoded.decoded.constData(), std::size_t(decoded.decoded.size())));
    if (!json)
        co_return false;
    // The native side receives the decoded JSON text, not the Base64 form that the app keeps.
    QVariantMap args;
    args.insert(QStringLiteral("config"), *json);
    const bool started = co_await callBool(QStringLiteral("startZel"), false, args);
    co_return started;
}

QCoro::Task<bool> CoreChannelClient::stopZel()
{
    return callBool(QStringLiteral("stopZel"), false);
}

// A failed call reads as "STOPPED", so the caller cannot tell it from a tunnel that really is
// stopped.
QCoro::Task<QString> CoreChannelClient::getZelStatus()
{
    const embqt::MethodReply reply = co_await call(QStringLiteral("getZelStatus"));
    if (!reply.isSuccess() || reply.value.typeId() != QMetaType::QString)
        co_return QString::fromLatin1(kStatusStopped);
    co_return reply.value.toString();
}

QCoro::Task<std::optional<QString>> CoreChannelClient::getLogFilePath()
{
    return callPath(QStringLiteral("getLogFilePath"));
}

QCoro::Task<std::optional<QString>> CoreChannelClient::getRuleSetDir()
{
    return callPath(QStringLiteral("getRuleSetDir"));
}

// The group is fixed and only the member to select varies. False covers both a refusal and a
// failed call.
QCoro::Task<bool> CoreChannelClient::selectOutbound(QString outboundTag)
{
    QVariantMap args;
    args.insert(QStringLiteral("groupTag"), QString::fromLatin1(kOutboundGroup));
    args.insert(QStringLiteral("outboundTag"), outboundTag);
    const bool selected = co_await callBool(QStringLiteral("selectOutbound"), false, args);
    co_return selected;
}

void CoreChannelClient::dispose()
{
    m_disposed = true;
}

void CoreChannelClient::listenStatus(int attempt)
{
    m_attempt = attempt;
    m_status->listen();
}

// Passes on only a map such as {type: "status", data: "STOPPED"}, which emits
// statusChanged("STOPPED"). Malformed events are logged, while a well-formed event of another type
// is skipped silently.
void CoreChannelClient::onStatusEvent(const QVariant &event)
{
    if (m_disposed)
        return;
    if (event.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcCoreChannel) << "Dropped a status event that is not a map";
        return;
    }
    const QVariantMap map = event.toMap();
    const QVariant type = map.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString) {
        qCWarning(lcCoreChannel) << "Dropped a status event without a type text";
        return;
    }
    if (type.toString() != QLatin1String("status"))
        return;
    const QVariant data = map.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QString) {
        qCWarning(lcCoreChannel) << "Dropped a status event whose data is not text";
        return;
    }
    Q_EMIT statusChanged(data.toString());
}

void CoreChannelClient::onStatusError(const embqt::ChannelError &error)
{
    // Only a runner that has not set up its channel yet is worth asking again; the count
    // is for the process, so a runner that never answers is asked at most ten times more.
    if (error.kind != embqt::ErrorKind::MissingHandler || m_attempt >= kMaxResubscriptions || m_resubscribing)
        return;
    // Set until the timer fires, so several errors within one pause lead to a single new
    // subscription and use up one attempt. With the first attempt numbered 0, errors lead to
    // attempts 1 to 10, at least 300 ms apart; an error during attempt 10 ends the series.
    m_resubscribing = true;
    m_status->cancel();
    const int next = m_attempt + 1;
    AppTimer::singleShot(kResubscribeDelay, this, [this, next] {
        m_resubscribing = false;
        listenStatus(next);
    });
}
