#pragma once

#include "embedding/binarymessenger.h"
#include "embedding/standardcodec.h"
#include "embedding/value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace emb {

// Codes of the errors this layer makes up itself; a handler's own codes never collide in
// practice, and callers tell them apart by CallError::kind anyway.
namespace errorcodes {
// The handler dropped its MethodResult without answering.
inline constexpr const char *noReply = "NO_REPLY";
// The received bytes were not a method call.
inline constexpr const char *malformedCall = "MALFORMED_CALL";
// A "cancel" arrived for a stream that nobody listens to.
inline constexpr const char *noActiveStream = "NO_ACTIVE_STREAM";
// Codes of the caller-side failures, next to their CallErrorKind.
inline constexpr const char *missingHandler = "MISSING_HANDLER";
inline constexpr const char *notImplemented = "NOT_IMPLEMENTED";
inline constexpr const char *malformedReply = "MALFORMED_REPLY";
} // namespace errorcodes

enum class CallErrorKind {
    Error,          // the other side answered with an error envelope (or sent an error event)
    NotImplemented, // the handler does not know the method
    MissingHandler, // nothing handles the channel at the other end
    Malformed,      // the answer could not be decoded
};

struct CallError {
    CallErrorKind kind = CallErrorKind::Error;
    std::string code;
    std::optional<std::string> message;
    Value details;

    friend bool operator==(const CallError &, const CallError &) = default;
};

// How a method call ended, as its caller sees it.
class MethodResponse {
public:
    static MethodResponse success(Value value = {});
    static MethodResponse failure(CallError error);

    bool isSuccess() const { return !m_error.has_value(); }
    // Null unless isSuccess().
    const Value &value() const { return m_value; }
    // Only valid when !isSuccess().
    const CallError &error() const { return *m_error; }

    friend bool operator==(const MethodResponse &, const MethodResponse &) = default;

private:
    Value m_value;
    std::optional<CallError> m_error;
};

// The answer slot of one received call. Exactly one of success, error or notImplemented
// takes effect, from any thread; later ones are ignored and return false. Destroying it
// unanswered sends the error errorcodes::noReply, so a caller never waits forever on a
// handler that lost its call.
class MethodResult {
public:
    explicit MethodResult(std::function<void(MethodResponse)> complete);
    ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    bool success(Value value = {});
    bool error(std::string code, std::optional<std::string> message = std::nullopt, Value details = {});
    bool notImplemented();

    bool completed() const { return m_done.load(); }

private:
    bool finish(MethodResponse response);

    std::function<void(MethodResponse)> m_complete;
    std::atomic<bool> m_done{false};
};

// A named method channel over a messenger, with the standard codec. One object may both
// handle calls from the other side and invoke methods there.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;
    using ResponseCallback = std::function<void(const MethodResponse &response)>;

    // The messenger must outlive the channel.
    MethodChannel(BinaryMessenger &messenger, std::string name);
    // Clears the handler this channel installed, unless another one replaced it since.
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const std::string &name() const { return m_name; }

    // An empty handler clears it; messages then get the missing-handler answer.
    void setMethodCallHandler(Handler handler);

    // The callback runs once, on the thread of this side's task runner.
    void invokeMethod(const std::string &method, Value arguments, ResponseCallback onResponse = {});

private:
    BinaryMessenger &m_messenger;
    std::string m_name;
    std::optional<HandlerId> m_handlerId;
};

// Decodes a reply as the caller sees it: nullopt = missing handler, empty = not implemented.
MethodResponse decodeMethodReply(const std::string &channel, const std::optional<Bytes> &reply);

} // namespace emb
