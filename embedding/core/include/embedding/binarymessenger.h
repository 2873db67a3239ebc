#pragma once

#include "embedding/value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace emb {

// The answer to a sent message: the reply bytes, or nullopt when no handler was set on the
// channel at the other end. An empty reply is an answer (for methods: not implemented).
using BinaryReply = std::function<void(std::optional<Bytes> reply)>;

// Answers one received message. Call it once, from any thread; later calls are ignored.
using BinaryResponder = std::function<void(Bytes reply)>;

using BinaryMessageHandler = std::function<void(const Bytes &message, BinaryResponder respond)>;

using HandlerId = std::uint64_t;

// Named channels between the engine (the app) and the host (the runner). Handlers run and
// replies arrive on the thread of the side that registered or sent; see InProcessMessenger.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // Sends to the handler of `channel` at the other end. `reply` may be empty when no
    // answer is wanted (events).
    virtual void send(const std::string &channel, Bytes message, BinaryReply reply) = 0;

    // Replaces the handler of `channel` on this side; an empty handler clears it. The id lets
    // the owner clear exactly its own registration later.
    virtual HandlerId setMessageHandler(const std::string &channel, BinaryMessageHandler handler) = 0;

    // Clears the handler only when `id` is still the current registration, so an old channel
    // dropped after its replacement was set up leaves the new handler in place.
    virtual void clearMessageHandler(const std::string &channel, HandlerId id) = 0;
};

} // namespace emb
