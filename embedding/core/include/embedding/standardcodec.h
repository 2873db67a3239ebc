#pragma once

#include "embedding/value.h"

#include <optional>
#include <span>
#include <string>

namespace emb {

struct MethodCall {
    std::string method;
    Value arguments;

    friend bool operator==(const MethodCall &, const MethodCall &) = default;
};

// The error part of an error envelope: what a handler passed to MethodResult::error or
// EventSink::error.
struct ErrorEnvelope {
    std::string code;
    std::optional<std::string> message;
    Value details;

    friend bool operator==(const ErrorEnvelope &, const ErrorEnvelope &) = default;
};

// A decoded reply or event: a success value or an error envelope.
struct Envelope {
    bool success = true;
    Value value;         // success only
    ErrorEnvelope error; // error only

    friend bool operator==(const Envelope &, const Envelope &) = default;
};

// The outcome of a decode: a value, or why the bytes were refused.
template <typename T> struct Decoded {
    std::optional<T> value;
    std::string error;

    bool ok() const { return value.has_value(); }
    static Decoded failure(std::string why) { return {std::nullopt, std::move(why)}; }
};

// The toolkit's standard binary encoding: little-endian, one tag byte per value, compact
// sizes, doubles aligned to 8 bytes from the start of the message. Decoding checks the
// structure only (tags, sizes, nesting, nothing left over); it never throws on bad input.
class StandardCodec {
public:
    // Deeper input is refused so that hostile nesting cannot exhaust the stack.
    static constexpr int maxDepth = 256;

    static Bytes encodeValue(const Value &value);
    static Decoded<Value> decodeValue(std::span<const std::uint8_t> bytes);

    // A method call is the name as a text value followed by the arguments.
    static Bytes encodeMethodCall(const MethodCall &call);
    static Decoded<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes);

    // Envelopes: 0 then the value, or 1 then code, message (text or null) and details.
    static Bytes encodeSuccessEnvelope(const Value &value);
    static Bytes encodeErrorEnvelope(const ErrorEnvelope &error);
    static Decoded<Envelope> decodeEnvelope(std::span<const std::uint8_t> bytes);
};

} // namespace emb
