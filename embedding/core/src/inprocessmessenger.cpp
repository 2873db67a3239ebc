/*
 * Passes messages between two ends in one process by posting each one to the other side's task
 * runner and its answer back to the sender's. Shared holds both runners and handler tables; the
 * messenger owns it, while the ends and the queued tasks hold weak pointers, so a task that runs
 * after the messenger is gone does nothing. One mutex guards the tables and the id counter, and it
 * is not held while a handler or reply runs.
 */
#include "embedding/inprocessmessenger.h"

#include <atomic>
#include <map>
#include <mutex>

namespace emb {

struct InProcessMessenger::Shared {
    struct Registration {
        HandlerId id;
        std::shared_ptr<BinaryMessageHandler> handler;
    };
    // runner is fixed at construction and read without the lock; handlers is used only under it.
    struct Side {
        TaskRunner *runner;
        std::map<std::string, Registration, std::less<>> handlers;
    };

    Shared(TaskRunner &engine, TaskRunner &host) : sides{Side{&engine, {}}, Side{&host, {}}} {}

    std::mutex mutex;
    Side sides[2];
    // Starts at 1 because setMessageHandler returns 0 when it registers nothing, so 0 matches no
    // registration.
    HandlerId nextId = 1;
};

class InProcessMessenger::End final : public BinaryMessenger {
public:
    End(std::weak_ptr<Shared> shared, int self) : m_shared(std::move(shared)), m_self(self) {}

    void send(const std::string &channel, Bytes message, BinaryReply reply) override
    {
        auto shared = m_shared.lock();
        if (!shared)
            return;
        const int self = m_self;
        const int other = 1 - self;
        std::weak_ptr<Shared> weak = m_shared;
        shared->sides[other].runner->post([weak, self, other, channel, message = std::move(message),
                                           reply = std::move(reply)]() {
            auto shared = weak.lock();
            if (!shared)
                return;
            // The shared copy keeps the function alive while it runs, even if it clears its own
            // registration, as an EventChannel client does at the end of a stream. The lookup
            // happens at delivery, so a handler set after the send still counts.
            std::shared_ptr<BinaryMessageHandler> handler;
            {
                std::lock_guard lock(shared->mutex);
                auto &handlers = shared->sides[other].handlers;
                if (auto it = handlers.find(channel); it != handlers.end())
                    handler = it->second.handler;
            }
            auto deliver = [weak, self, reply](std::optional<Bytes> answer) {
                auto shared = weak.lock();
                if (!shared || !reply)
                    return;
                shared->sides[self].runner->post([weak, reply, answer = std::move(answer)]() {
                    if (weak.lock())
                        reply(answer);
                });
            };
            if (!handler) {
                deliver(std::nullopt);
                return;
            }
            // Copies of the responder share this flag, so the first answer wins across all of
            // them.
            auto once = std::make_shared<std::atomic<bool>>(false);
            (*handler)(message, [deliver, once](Bytes answer) {
                if (!once->exchange(true))
                    deliver(std::move(answer));
            });
        });
    }

    HandlerId setMessageHandler(const std::string &channel, BinaryMessageHandler handler) override
    {
        auto shared = m_shared.lock();
        if (!shared)
            return 0;
        std::lock_guard lock(shared->mutex);
        auto &handlers = shared->sides[m_self].handlers;
        if (!handler) {
            handlers.erase(channel);
            return 0;
        }
        HandlerId id = shared->nextId++;
        handlers[channel] = {id, std::make_shared<BinaryMessageHandler>(std::move(handler))};
        return id;
    }

    void clearMessageHandler(const std::string &channel, HandlerId id) override
    {
        auto shared = m_shared.lock();
        if (!shared)
            return;
        std::lock_guard lock(shared->mutex);
        auto &handlers = shared->sides[m_self].handlers;
        // If one owner registered with id 1 and another replaced it with id 2, clearing with 1
        // finds 2 and removes nothing.
        if (auto it = handlers.find(channel); it != handlers.end() && it->second.id == id)
            handlers.erase(it);
    }

private:
    std::weak_ptr<Shared> m_shared;
    int m_self;
};

// m_shared is declared before the ends, so it exists when they take it; 0 and 1 must match the
// order of sides in Shared.
InProcessMessenger::InProcessMessenger(TaskRunner &engineRunner, TaskRunner &hostRunner)
    : m_shared(std::make_shared<Shared>(engineRunner, hostRunner)),
      m_engine(std::make_unique<End>(m_shared, 0)),
      m_host(std::make_unique<End>(m_shared, 1))
{
}

InProcessMessenger::~InProcessMessenger() = default;

BinaryMessenger &InProcessMessenger::engine()
{
    return *m_engine;
}

BinaryMessenger &InProcessMessenger::host()
{
    return *m_host;
}

} // namespace emb
