#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace emb {

// Runs posted tasks one at a time, in the order posted, on the thread that owns it (the UI
// thread). post may be called from any thread.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void post(std::function<void()> task) = 0;
};

// A queue that the test drains on its own thread, so every delivery happens at a point the
// test chooses.
class ManualTaskRunner final : public TaskRunner {
public:
    void post(std::function<void()> task) override;

    // Runs the oldest task; false when the queue was empty.
    bool runOne();
    // Runs until the queue is empty, including tasks posted meanwhile; returns how many ran.
    std::size_t runUntilIdle();
    std::size_t pending() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace emb
