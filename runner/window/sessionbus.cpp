#include "sessionbus.h"

namespace windowrules {

bool sessionBusOutOfReach(const SessionBusFacts &facts)
{
    if (facts.addressGiven || facts.runtimeDirectoryBus)
        return false;
    // Without a display libdbus fails at once anyway; with a launcher it may find a bus.
    return facts.display && !facts.launcherInstalled;
}

const std::vector<std::string> &usualProgramDirectories()
{
    static const std::vector<std::string> directories{"/usr/bin", "/bin", "/usr/local/bin"};
    return directories;
}

} // namespace windowrules
