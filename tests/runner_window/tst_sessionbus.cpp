// Whether the D-Bus library can reach a session bus, from what libdbus itself goes by.

#include "sessionbus.h"

#include <gtest/gtest.h>

namespace {

using windowrules::SessionBusFacts;

struct Case
{
    const char *name;
    SessionBusFacts facts;
    bool outOfReach;
};

class SessionBus : public ::testing::TestWithParam<Case>
{
};

TEST_P(SessionBus, OutOfReachOnlyWhereTheLaunchMustFail)
{
    EXPECT_EQ(windowrules::sessionBusOutOfReach(GetParam().facts), GetParam().outOfReach);
}

// Fields: address given, runtime directory bus, display, launcher installed.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionBus,
    ::testing::Values(Case{"XWithoutBusOrLauncher", {false, false, true, false}, true},
                      Case{"AddressGiven", {true, false, true, false}, false},
                      Case{"BusInTheRuntimeDirectory", {false, true, true, false}, false},
                      Case{"LauncherMayFindTheXSessionsBus", {false, false, true, true}, false},
                      // libdbus refuses before it forks: nothing to spare.
                      Case{"NoDisplay", {false, false, false, false}, false},
                      Case{"DesktopSession", {true, true, true, true}, false}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
