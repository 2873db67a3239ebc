#pragma once
// State the runner keeps once per process: the debug log, the one-time core set-up and
// the cached answers of the elevation checks. Kept in one place so that each mutex and
// flag is defined exactly once; tests reach it to start a scenario from a clean process.

#include <atomic>
#include <mutex>
#include <string>

namespace runner::detail {

struct LogState {
    std::mutex mutex;         // initialisation and every write
    std::string path;         // written once, under the mutex, before `initialised`
    std::atomic<bool> initialised{false};
    std::mutex verboseMutex;  // computing the verbose flag, never held with another
    std::atomic<int> verbose{-1}; // -1 not yet computed, else 0 or 1
};

struct SetupState {
    std::mutex mutex;
    bool done = false;
};

struct CachedAnswer {
    std::mutex mutex;
    bool computed = false;
    bool value = false;
};

LogState &logState();
SetupState &setupState();
CachedAnswer &adminAnswer();
CachedAnswer &uacAnswer();

} // namespace runner::detail
