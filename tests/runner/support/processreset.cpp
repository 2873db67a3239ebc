#include "processreset.h"

#include "processstate.h"

#include <cairnet_standin.h>

#include <mutex>

namespace runnertest {

void resetProcessState()
{
    runner::detail::LogState &log = runner::detail::logState();
    {
        std::lock_guard lock(log.mutex);
        log.path.clear();
        log.initialised.store(false);
    }
    {
        std::lock_guard lock(log.verboseMutex);
        log.verbose.store(-1);
    }
    {
        std::lock_guard lock(runner::detail::setupState().mutex);
        runner::detail::setupState().done = false;
    }
    // Pointers, because a braced list cannot hold references; both caches are reset separately,
    // each under its own mutex.
    for (runner::detail::CachedAnswer *answer : {&runner::detail::adminAnswer(), &runner::detail::uacAnswer()}) {
        std::lock_guard lock(answer->mutex);
        answer->computed = false;
        answer->value = false;
    }
    CairnetStandin_ResetSetup();
    CairnetStandin_ResetCounters();
}

} // namespace runnertest
