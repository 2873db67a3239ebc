#pragma once

#include <thread>

namespace runner {

// Work the first frame would wait for on the UI thread, started on threads of its own
// while the UI thread creates the engine and loads the app:
//  - the font database: the first text laid out reads the system's font configuration
//    and the description of every installed font (about 12 ms here);
//  - on Linux, the session bus: the accessibility bridge connects to it synchronously
//    when the first item takes a size, and where no bus runs that connect first tries to
//    start one (about 13 ms). The bridge then finds the connection made, or its failure.
// Both are the toolkit's own shared, locked state, so the UI thread at worst waits for
// what is still under way. Created after the application object; joins when destroyed.
class StartupWarmUp
{
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

    // Until both are done.
    void wait();

private:
    std::thread m_fonts;
    std::thread m_bus;
};

} // namespace runner
