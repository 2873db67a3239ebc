/*
 * Turns method calls into messages and their answers back into responses. invokeMethod encodes a
 * call and sends it; the handler installed by setMethodCallHandler at the other end decodes it and
 * passes it on with a MethodResult, whose first answer goes through encodeResponse and is read for
 * the caller by decodeMethodReply. Those two must agree on the wire forms: empty bytes for a
 * method that is not implemented, an envelope for a value or an error.
 */
#include "embedding/methodchannel.h"

namespace emb {

MethodResponse MethodResponse::success(Value value)
{
    MethodResponse r;
    r.m_value = std::move(value);
    return r;
}

MethodResponse MethodResponse::failure(CallError error)
{
    MethodResponse r;
    r.m_error = std::move(error);
    return r;
}

MethodResult::MethodResult(std::function<void(MethodResponse)> complete) : m_complete(std::move(complete)) {}

MethodResult::~MethodResult()
{
    // After an answer m_done is already true, and finish ignores this one.
    finish(MethodResponse::failure(
        {CallErrorKind::Error, errorcodes::noReply, "The call was dropped without an answer", {}}));
}

bool MethodResult::success(Value value)
{
    return finish(MethodResponse::success(std::move(value)));
}

bool MethodResult::error(std::string code, std::optional<std::string> message, Value details)
{
    return finish(MethodResponse::failure({CallErrorKind::Error, std::move(code), std::move(message), std::move(details)}));
}

bool MethodResult::notImplemented()
{
    return finish(MethodResponse::failure({CallErrorKind::NotImplemented, errorcodes::notImplemented, std::nullopt, {}}));
}

bool MethodResult::finish(MethodResponse response)
{
    // The flag is claimed before m_complete runs, so when two threads answer, one gets false, and
    // completed() can be true a moment before the response has been passed on.
    if (m_done.exchange(true))
        return false;
    if (m_complete)
        m_complete(std::move(response));
    return true;
}

namespace {

Bytes encodeResponse(const MethodResponse &response)
{
    if (response.isSuccess())
        return StandardCodec::encodeSuccessEnvelope(response.value());
    const CallError &e = response.error();
    // The code is not sent; decodeMethodReply fills in the same one for empty bytes.
    if (e.kind == CallErrorKind::NotImplemented)
        return {};
    return StandardCodec::encodeErrorEnvelope({e.code, e.message, e.details});
}

} // namespace

MethodResponse decodeMethodReply(const std::string &channel, const std::optional<Bytes> &reply)
{
    if (!reply)
        return MethodResponse::failure(
            {CallErrorKind::MissingHandler, errorcodes::missingHandler, "No handler on channel " + channel, {}});
    // Tested before decoding: an envelope starts with a 0 or 1 byte, so it cannot be mistaken for
    // this case.
    if (reply->empty())
        return MethodResponse::failure({CallErrorKind::NotImplemented, errorcodes::notImplemented, std::nullopt, {}});
    auto decoded = StandardCodec::decodeEnvelope(*reply);
    if (!decoded.ok())
        return MethodResponse::failure({CallErrorKind::Malformed, errorcodes::malformedReply, decoded.error, {}});
    Envelope &env = *decoded.value;
    if (env.success)
        return MethodResponse::success(std::move(env.value));
    return MethodResponse::failure(
        {CallErrorKind::Error, std::move(env.error.code), std::move(env.error.message), std::move(env.error.details)});
}

MethodChannel::MethodChannel(BinaryMessenger &messenger, std::string name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    if (m_handlerId)
        m_messenger.clearMessageHandler(m_name, *m_handlerId);
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!handler) {
        m_messenger.setMessageHandler(m_name, {});
        m_handlerId.reset();
        return;
    }
    m_handlerId = m_messenger.setMessageHandler(
        m_name, [handler = std::move(handler)](const Bytes &message, BinaryResponder respond) {
            auto call = StandardCodec::decodeMethodCall(message);
            if (!call.ok()) {
                respond(StandardCodec::encodeErrorEnvelope({errorcodes::malformedCall, call.error, {}}));
                return;
            }
            auto result = std::make_unique<MethodResult>(
                [respond = std::move(respond)](MethodResponse r) { respond(encodeResponse(r)); });
            try {
                // The call lives only until this lambda returns, so a handler that keeps the
                // result to answer later must copy the arguments it needs.
                handler(*call.value, std::move(result));
            } catch (...) {
                // The result went down with the handler and answered noReply; nothing may
                // escape into the messenger's task loop.
            }
        });
}

void MethodChannel::invokeMethod(const std::string &method, Value arguments, ResponseCallback onResponse)
{
    BinaryReply reply;
    // Without a callback reply stays empty, and even a missing handler goes unnoticed.
    if (onResponse) {
        // Captures the name and not this, so an answer can still arrive after the channel is
        // destroyed; onResponse must not count on the channel being there.
        reply = [name = m_name, onResponse = std::move(onResponse)](std::optional<Bytes> bytes) {
            onResponse(decodeMethodReply(name, bytes));
        };
    }
    m_messenger.send(m_name, StandardCodec::encodeMethodCall({method, std::move(arguments)}), std::move(reply));
}

} // namespace emb
