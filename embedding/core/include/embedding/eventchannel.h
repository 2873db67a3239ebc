#pragma once

#include "embedding/binarymessenger.h"
#include "embedding/methodchannel.h"
#include "embedding/standardcodec.h"
#include "embedding/value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace emb {

// Where a stream handler sends its events. Once the listener cancels, listens again, the
// stream ends or the channel goes away, every call is a no-op.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void success(const Value &event) = 0;
    virtual void error(const std::string &code, const std::optional<std::string> &message = std::nullopt,
                       const Value &details = {}) = 0;
    virtual void endOfStream() = 0;
};

// The host side of a stream. A returned error is sent back as the answer to the listen or
// cancel call.
class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    virtual std::optional<ErrorEnvelope> onListen(const Value &arguments, std::unique_ptr<EventSink> events) = 0;
    virtual std::optional<ErrorEnvelope> onCancel(const Value &arguments) = 0;
};

class StreamHandlerFunctions final : public StreamHandler {
public:
    using ListenFn = std::function<std::optional<ErrorEnvelope>(const Value &, std::unique_ptr<EventSink>)>;
    using CancelFn = std::function<std::optional<ErrorEnvelope>(const Value &)>;

    StreamHandlerFunctions(ListenFn onListen, CancelFn onCancel)
        : m_listen(std::move(onListen)), m_cancel(std::move(onCancel)) {}

    std::optional<ErrorEnvelope> onListen(const Value &arguments, std::unique_ptr<EventSink> events) override
    {
        return m_listen ? m_listen(arguments, std::move(events)) : std::nullopt;
    }
    std::optional<ErrorEnvelope> onCancel(const Value &arguments) override
    {
        return m_cancel ? m_cancel(arguments) : std::nullopt;
    }

private:
    ListenFn m_listen;
    CancelFn m_cancel;
};

// A named event channel: the client sends "listen" and "cancel" as method calls, the host
// sends each event as a success or error envelope and the end of the stream as an empty
// message. One object takes one role: host (setStreamHandler) or client (listen/cancel).
class EventChannel {
public:
    struct Listener {
        std::function<void(const Value &event)> onEvent;
        // Error events, and failures of the listen call (missing handler, error answer,
        // not implemented) or of decoding an event; none of them ends the subscription.
        std::function<void(const CallError &error)> onError;
        std::function<void()> onEnd;
    };

    // The messenger must outlive the channel.
    EventChannel(BinaryMessenger &messenger, std::string name);
    ~EventChannel();
    EventChannel(const EventChannel &) = delete;
    EventChannel &operator=(const EventChannel &) = delete;

    // Host side. A second "listen" cancels the current stream first (onCancel with null),
    // then calls onListen with a fresh sink. A null handler clears the channel.
    void setStreamHandler(std::unique_ptr<StreamHandler> handler);

    // Client side. Events reach `listener` on this side's task runner until cancel or the
    // end of the stream. Destroying the channel stops delivery but tells the host nothing.
    void listen(Value arguments, Listener listener);
    void cancel(Value arguments = {});

    struct Core; // shared with the sinks it hands out

private:
    std::shared_ptr<Core> m_core;
};

} // namespace emb
