/*
 * Carries Qt values over the engine's binary channels and turns what comes back into Qt types. A
 * method call converts its QVariant argument, goes out through the channel, and its response
 * becomes a MethodReply; the coroutine form of invoke is a wrapper that parks on the callback
 * form. Event streams convert each event in the same way and emit it as a signal. Text that cannot
 * be converted becomes a Malformed error, and an argument that cannot be converted is refused
 * before it reaches the channel.
 */
#include "embedding/qt/qtchannels.h"
#include "embedding/qt/variantconversion.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace embqt {

namespace {

ErrorKind kindOf(emb::CallErrorKind kind)
{
    switch (kind) {
    case emb::CallErrorKind::Error:
        return ErrorKind::Error;
    case emb::CallErrorKind::NotImplemented:
        return ErrorKind::NotImplemented;
    case emb::CallErrorKind::MissingHandler:
        return ErrorKind::MissingHandler;
    case emb::CallErrorKind::Malformed:
        return ErrorKind::Malformed;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is left out.
    return ErrorKind::Malformed;
}

ChannelError malformed(const QString &why)
{
    return {ErrorKind::Malformed, QString::fromLatin1(emb::errorcodes::malformedReply), why, {}};
}

MethodReply failed(ChannelError error)
{
    MethodReply r;
    r.error = std::move(error);
    return r;
}

MethodReply toReply(const emb::MethodResponse &response)
{
    // The error branch returns first, so value() is read on success alone. A successful response
    // can still end as a failed reply when its value does not convert.
    if (!response.isSuccess())
        return failed(toChannelError(response.error()));
    auto value = toVariant(response.value());
    if (!value)
        return failed(malformed(QStringLiteral("reply is not valid UTF-8 or has a non-text map key")));
    MethodReply r;
    r.ok = true;
    r.value = std::move(*value);
    return r;
}

// Resumes the awaiting coroutine from the reply callback; handles a reply that arrives
// before the coroutine has suspended.
struct ReplyAwaiter {
    MethodClient *client;
    QString method;
    QVariant arguments;

    // Shared by the awaiter and the reply callback. Resuming the coroutine may destroy the awaiter
    // while the callback is still running, so the callback holds its own reference.
    struct Slot {
        std::optional<MethodReply> reply;
        std::coroutine_handle<> waiting;
    };
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();

    bool await_ready() const noexcept { return false; }

    // Returning false resumes the coroutine at once, returning true leaves it suspended. If invoke
    // reports a refused argument before returning, the reply is already in the slot and waiting is
    // empty, so the callback resumes nothing and this returns false. Otherwise the handle is
    // stored and the later callback resumes it, on whichever thread delivers the reply.
    bool await_suspend(std::coroutine_handle<> handle)
    {
        auto s = slot;
        client->invoke(method, arguments, [s](MethodReply reply) {
            s->reply = std::move(reply);
            // The exchange empties the handle before resuming, so one suspension is resumed at
            // most once.
            if (auto h = std::exchange(s->waiting, {}))
                h.resume();
        });
        if (s->reply)
            return false;
        s->waiting = handle;
        return true;
    }

    MethodReply await_resume() { return std::move(*slot->reply); }
};

} // namespace

ChannelError toChannelError(const emb::CallError &error)
{
    auto code = strictUtf8(error.code);
    // An absent message becomes an empty string, so that nullopt here means bad UTF-8 and nothing
    // else.
    std::optional<QString> message = error.message ? strictUtf8(*error.message) : std::optional<QString>(QString());
    auto details = toVariant(error.details);
    // One unconvertible part replaces the whole error, including its original kind and code.
    if (!code || !message || !details)
        return malformed(QStringLiteral("error is not valid UTF-8 or has a non-text map key"));
    return {kindOf(error.kind), *code, *message, *details};
}

MethodClient::MethodClient(emb::BinaryMessenger &messenger, const QString &name)
    : m_name(name), m_channel(messenger, name.toStdString())
{
}

void MethodClient::invoke(const QString &method, const QVariant &arguments, std::function<void(MethodReply)> onReply)
{
    auto args = fromVariant(arguments);
    // The refusal is reported inside this call, before it returns, so callers must be ready for
    // onReply to run immediately.
    if (!args) {
        if (onReply)
            onReply(failed({ErrorKind::InvalidArgument, QStringLiteral("INVALID_ARGUMENT"),
                            QStringLiteral("The argument cannot be sent over a channel"), {}}));
        return;
    }
    m_channel.invokeMethod(method.toStdString(), std::move(*args),
                           [onReply = std::move(onReply)](const emb::MethodResponse &response) {
                               if (onReply)
                                   onReply(toReply(response));
                           });
}

QCoro::Task<MethodReply> MethodClient::invoke(const QString &method, const QVariant &arguments)
{
    // A named awaiter and a separate co_return: GCC 12 mishandles the lifetime of a
    // temporary awaiter with non-trivial members in `co_return co_await T{...}`.
    ReplyAwaiter awaiter{this, method, arguments};
    MethodReply reply = co_await awaiter;
    co_return reply;
}

EventStream::EventStream(emb::BinaryMessenger &messenger, const QString &name, QObject *parent)
    : QObject(parent), m_name(name), m_channel(messenger, name.toStdString())
{
}

EventStream::~EventStream() = default;

void EventStream::listen(const QVariant &arguments)
{
    auto args = fromVariant(arguments);
    if (!args) {
        Q_EMIT errorReceived({ErrorKind::InvalidArgument, QStringLiteral("INVALID_ARGUMENT"),
                              QStringLiteral("The argument cannot be sent over a channel"), {}});
        return;
    }
    // Set only once the argument has converted, and before the channel is called, so that an end
    // reported during that call is not overwritten.
    m_listening = true;
    // The callbacks die with m_channel, which dies with this object.
    m_channel.listen(std::move(*args),
                     {[this](const emb::Value &event) {
                          auto v = toVariant(event);
                          if (v)
                              Q_EMIT eventReceived(*v);
                          else
                              Q_EMIT errorReceived(
                                  malformed(QStringLiteral("event is not valid UTF-8 or has a non-text map key")));
                      },
                      [this](const emb::CallError &error) { Q_EMIT errorReceived(toChannelError(error)); },
                      [this] {
                          m_listening = false;
                          Q_EMIT ended();
                      }});
}

void EventStream::cancel(const QVariant &arguments)
{
    m_listening = false;
    // Cancelling goes ahead even when the argument cannot be converted; null is sent in its place.
    m_channel.cancel(fromVariant(arguments).value_or(emb::Value()));
}

} // namespace embqt
