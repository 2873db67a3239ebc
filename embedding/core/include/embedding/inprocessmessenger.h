#pragma once

#include "embedding/binarymessenger.h"
#include "embedding/taskrunner.h"

#include <memory>

namespace emb {

// Connects an engine side (the app) and a host side (the runner) within one process.
// Every message is delivered by posting to the receiving side's task runner, and every
// reply by posting to the sender's, so handlers and reply callbacks always run on their
// own side's thread and in the order sent. send, replies and handler changes may come
// from any thread. A message to a channel without a handler is answered with nullopt.
//
// Both task runners must outlive the messenger and any thread that may still reply;
// deliveries that are still queued when the messenger goes away are dropped.
class InProcessMessenger {
public:
    InProcessMessenger(TaskRunner &engineRunner, TaskRunner &hostRunner);
    ~InProcessMessenger();
    InProcessMessenger(const InProcessMessenger &) = delete;
    InProcessMessenger &operator=(const InProcessMessenger &) = delete;

    BinaryMessenger &engine();
    BinaryMessenger &host();

private:
    struct Shared;
    class End;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<End> m_engine;
    std::unique_ptr<End> m_host;
};

} // namespace emb
