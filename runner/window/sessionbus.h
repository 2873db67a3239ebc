#pragma once
// Whether the D-Bus library can reach a session bus at all. With no address given and no
// bus in the user's runtime directory, libdbus "autolaunches": it forks the process to
// run dbus-launch, which finds the X session's bus or starts one. Where that program is
// not installed the launch can only fail, and the fork of a process with the toolkit
// loaded and its threads running holds every allocator lock meanwhile: 15 ms of the
// start here, for the accessibility bridge to learn that there is no bus.

#include <string>
#include <vector>

namespace windowrules {

struct SessionBusFacts
{
    // DBUS_SESSION_BUS_ADDRESS is set: libdbus goes by it alone.
    bool addressGiven = false;
    // A socket at $XDG_RUNTIME_DIR/bus, where libdbus looks next.
    bool runtimeDirectoryBus = false;
    // An X display: without one libdbus refuses to autolaunch before it forks.
    bool display = false;
    // dbus-launch is installed: on the PATH or in one of the usual program directories.
    bool launcherInstalled = false;
};

// True where every way libdbus has to a session bus is closed and the last one would
// fork for nothing.
bool sessionBusOutOfReach(const SessionBusFacts &facts);

// The address that stands for "no bus": libdbus knows no transport of that name and
// fails the connect before any system call. Children inherit it and fail the same way,
// as they would have without it.
inline constexpr const char *kNoSessionBusAddress = "disabled:";

// The directories looked in for dbus-launch besides the PATH's.
const std::vector<std::string> &usualProgramDirectories();

} // namespace windowrules
