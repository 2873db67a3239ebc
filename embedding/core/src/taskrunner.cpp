/*
 * A first-in, first-out task queue driven by hand: post() only stores a task, which later runs on
 * the thread that calls runOne() or runUntilIdle().
 */
#include "embedding/taskrunner.h"

namespace emb {

void ManualTaskRunner::post(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

bool ManualTaskRunner::runOne()
{
    std::function<void()> task;
    {
        std::lock_guard lock(m_mutex);
        if (m_tasks.empty())
            return false;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    // Run outside the lock: the task may post more.
    task();
    return true;
}

std::size_t ManualTaskRunner::runUntilIdle()
{
    std::size_t n = 0;
    // Tasks posted by the running ones are run and counted too.
    while (runOne())
        ++n;
    return n;
}

std::size_t ManualTaskRunner::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

} // namespace emb
