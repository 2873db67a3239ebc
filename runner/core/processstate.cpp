#include "processstate.h"

namespace runner::detail {

// Leaked on purpose: detached workers and the core's log threads may still write while
// the process exits.
LogState &logState()
{
    static LogState *state = new LogState;
    return *state;
}

SetupState &setupState()
{
    static SetupState *state = new SetupState;
    return *state;
}

CachedAnswer &adminAnswer()
{
    static CachedAnswer *answer = new CachedAnswer;
    return *answer;
}

CachedAnswer &uacAnswer()
{
    static CachedAnswer *answer = new CachedAnswer;
    return *answer;
}

} // namespace runner::detail
