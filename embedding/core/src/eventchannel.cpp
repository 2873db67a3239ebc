/*
 * Carries a stream of events over a named message channel, for either end of it. The client's
 * listen installs a message handler and sends a "listen" call; the host answers by giving its
 * stream handler a new Sink, whose envelopes travel back under the same name until an empty
 * message ends the stream. Both roles keep their state in Core, which sinks and message handlers
 * reach through weak pointers, so they go quiet once the channel is destroyed. Each listen gets
 * its own atomic flag, shared by Core and the Sink.
 */
#include "embedding/eventchannel.h"

#include <atomic>
#include <mutex>

namespace emb {

struct EventChannel::Core {
    Core(BinaryMessenger &m, std::string n) : messenger(m), name(std::move(n)) {}

    BinaryMessenger &messenger;
    const std::string name;
    // Read and written without the mutex, like listener, so on the client side listen and cancel
    // belong on the thread that delivers this side's messages.
    std::optional<HandlerId> handlerId;

    // Host side. The flag belongs to the sink handed out by the latest listen; clearing it
    // silences that sink for good.
    std::mutex mutex;
    std::shared_ptr<StreamHandler> handler;
    std::shared_ptr<std::atomic<bool>> activeSink;

    // Client side: the listener of the latest listen, compared by identity so that answers
    // to an earlier listen do not reach a newer listener.
    std::shared_ptr<Listener> listener;
};

namespace {

class Sink final : public EventSink {
public:
    Sink(std::weak_ptr<EventChannel::Core> core, std::shared_ptr<std::atomic<bool>> active)
        : m_core(std::move(core)), m_active(std::move(active))
    {
    }

    void success(const Value &event) override
    {
        if (m_active->load())
            send(StandardCodec::encodeSuccessEnvelope(event));
    }

    void error(const std::string &code, const std::optional<std::string> &message, const Value &details) override
    {
        if (m_active->load())
            send(StandardCodec::encodeErrorEnvelope({code, message, details}));
    }

    void endOfStream() override
    {
        // Tests and clears the flag in one step, so two threads ending the stream send one empty
        // message. activeSink keeps pointing to the flag, so a later "cancel" still reaches
        // onCancel.
        if (m_active->exchange(false))
            send({});
    }

private:
    void send(Bytes bytes)
    {
        if (auto core = m_core.lock())
            core->messenger.send(core->name, std::move(bytes), {});
    }

    std::weak_ptr<EventChannel::Core> m_core;
    std::shared_ptr<std::atomic<bool>> m_active;
};

// No error becomes a success envelope holding null, not empty bytes, which the caller would read
// as not implemented.
Bytes answer(const std::optional<ErrorEnvelope> &error)
{
    return error ? StandardCodec::encodeErrorEnvelope(*error) : StandardCodec::encodeSuccessEnvelope({});
}

} // namespace

EventChannel::EventChannel(BinaryMessenger &messenger, std::string name)
    : m_core(std::make_shared<Core>(messenger, std::move(name)))
{
}

EventChannel::~EventChannel()
{
    if (m_core->handlerId)
        m_core->messenger.clearMessageHandler(m_core->name, *m_core->handlerId);
    std::lock_guard lock(m_core->mutex);
    if (m_core->activeSink)
        m_core->activeSink->store(false);
}

void EventChannel::setStreamHandler(std::unique_ptr<StreamHandler> handler)
{
    Core &core = *m_core;
    {
        std::lock_guard lock(core.mutex);
        // The sink of a replaced handler must not keep feeding the listener.
        if (core.activeSink)
            core.activeSink->store(false);
        // With the flag forgotten, the next listen finds no previous stream, so the new handler
        // gets no onCancel for one it never started.
        core.activeSink.reset();
        core.handler = std::move(handler);
    }
    if (!core.handler) {
        core.messenger.setMessageHandler(core.name, {});
        core.handlerId.reset();
        return;
    }
    std::weak_ptr<Core> weak = m_core;
    core.handlerId = core.messenger.setMessageHandler(core.name, [weak](const Bytes &message, BinaryResponder respond) {
        auto core = weak.lock();
        if (!core)
            return;
        auto call = StandardCodec::decodeMethodCall(message);
        if (!call.ok()) {
            respond(StandardCodec::encodeErrorEnvelope({errorcodes::malformedCall, call.error, {}}));
            return;
        }
        std::shared_ptr<StreamHandler> handler;
        std::shared_ptr<std::atomic<bool>> previous;
        std::shared_ptr<std::atomic<bool>> fresh;
        const std::string &method = call.value->method;
        {
            // The flags are swapped under the lock, but onCancel and onListen run after its
            // release: a handler calling setStreamHandler from there would otherwise lock the
            // mutex twice.
            std::lock_guard lock(core->mutex);
            handler = core->handler;
            if (!handler) {
                respond({}); // cleared while this message was queued
                return;
            }
            previous = core->activeSink;
            if (method == "listen") {
                fresh = std::make_shared<std::atomic<bool>>(true);
                core->activeSink = fresh;
            } else if (method == "cancel") {
                core->activeSink.reset();
            }
        }
        if (previous)
            previous->store(false);
        if (method == "listen") {
            // On a second listen, previous is the first sink's flag and already false here, so
            // whatever the handler still sends through the old sink during onCancel is dropped.
            if (previous)
                handler->onCancel({});
            auto error = handler->onListen(call.value->arguments, std::make_unique<Sink>(weak, fresh));
            if (error) {
                fresh->store(false);
                // A handler change during onListen may already have reset the flag, so only this
                // listen's own one is removed. A "cancel" after a refused listen then gets
                // noActiveStream.
                std::lock_guard lock(core->mutex);
                if (core->activeSink == fresh)
                    core->activeSink.reset();
            }
            respond(answer(error));
        } else if (method == "cancel") {
            if (!previous) {
                respond(StandardCodec::encodeErrorEnvelope(
                    {errorcodes::noActiveStream, "No active stream to cancel", {}}));
                return;
            }
            respond(answer(handler->onCancel(call.value->arguments)));
        } else {
            respond({});
        }
    });
}

void EventChannel::listen(Value arguments, Listener listener)
{
    Core &core = *m_core;
    auto current = std::make_shared<Listener>(std::move(listener));
    core.listener = current;
    std::weak_ptr<Core> weak = m_core;
    // The handler goes in before "listen" is sent, so that the first events find it.
    core.handlerId = core.messenger.setMessageHandler(core.name, [weak, current](const Bytes &message, BinaryResponder) {
        auto core = weak.lock();
        if (!core || core->listener != current)
            return;
        if (message.empty()) {
            // Everything is cleared before onEnd runs, so onEnd may call listen again; clearing
            // afterwards would remove the new subscription.
            core->listener.reset();
            if (core->handlerId)
                core->messenger.clearMessageHandler(core->name, *core->handlerId);
            core->handlerId.reset();
            if (current->onEnd)
                current->onEnd();
            return;
        }
        auto decoded = StandardCodec::decodeEnvelope(message);
        if (!decoded.ok()) {
            if (current->onError)
                current->onError({CallErrorKind::Malformed, errorcodes::malformedReply, decoded.error, {}});
        } else if (decoded.value->success) {
            if (current->onEvent)
                current->onEvent(decoded.value->value);
        } else if (current->onError) {
            ErrorEnvelope &e = decoded.value->error;
            current->onError({CallErrorKind::Error, std::move(e.code), std::move(e.message), std::move(e.details)});
        }
    });
    core.messenger.send(core.name, StandardCodec::encodeMethodCall({"listen", std::move(arguments)}),
                        [weak, current](std::optional<Bytes> reply) {
                            auto core = weak.lock();
                            if (!core || core->listener != current)
                                return;
                            auto response = decodeMethodReply(core->name, reply);
                            // A success answer is silent. After a failure the listener stays
                            // registered, so the caller has to cancel or listen again.
                            if (!response.isSuccess() && current->onError)
                                current->onError(response.error());
                        });
}

// Delivery stops before the host knows: events still queued find no handler and are dropped. The
// host's answer is ignored, even when it reports that no stream was active.
void EventChannel::cancel(Value arguments)
{
    Core &core = *m_core;
    if (core.handlerId)
        core.messenger.clearMessageHandler(core.name, *core.handlerId);
    core.handlerId.reset();
    core.listener.reset();
    core.messenger.send(core.name, StandardCodec::encodeMethodCall({"cancel", std::move(arguments)}), {});
}

} // namespace emb
