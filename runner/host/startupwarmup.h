#pragma once

#include "sessionbus.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace runner {

// What libdbus goes by to find the session bus: the variables through `getenv`, the
// runtime directory's socket, and dbus-launch on the PATH or in `launcherDirectories`.
windowrules::SessionBusFacts sessionBusFacts(const std::function<const char *(const char *)> &getenv,
                                             const std::vector<std::string> &launcherDirectories);

// Where no session bus can be reached, names the address that stands for none, so that
// neither the warm-up nor the accessibility bridge forks the process to launch one. Call
// before the application object: the environment changes while no other thread reads
// it. True when it named it.
bool settleSessionBusAddress();

// Work the first frame would wait for on the UI thread, started on threads of its own
// while the UI thread creates the engine and loads the app:
//  - the font database: the first text laid out reads the system's font configuration
//    and the description of every installed font (about 12 ms here);
//  - on Linux, the session bus: the accessibility bridge connects to it synchronously
//    when the first item takes a size, and where no bus runs that connect first tries to
//    start one (about 13 ms; not where settleSessionBusAddress found no way to one).
//    The bridge then finds the connection made, or its failure.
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
