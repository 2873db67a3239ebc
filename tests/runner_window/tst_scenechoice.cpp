// The scene graph the window is drawn with, from what the host knows of the display.

#include "scenechoice.h"

#include <gtest/gtest.h>

namespace {

using windowrules::DisplayFacts;

// The expected answer sits beside the facts. The rows fill facts by position: platform name,
// extension list, then up to three flags. Flags left out keep their defaults, and swapping two
// bool members of DisplayFacts would still compile while changing what the rows mean.
struct Case
{
    const char *name;
    DisplayFacts facts;
    bool software;
};

// GLX is listed here, yet the expected answer is software: GLX alone does not prove direct
// rendering. DRI2, DRI3 and NV-GLX are absent, so the rows can add one name at a time.
const std::vector<std::string> kXvfb{"BIG-REQUESTS", "GLX", "RANDR", "RENDER", "SHAPE", "XFIXES", "XInputExtension"};
const std::vector<std::string> kMesaDesktop{"DRI2", "DRI3", "GLX", "Present", "RANDR", "RENDER"};

// Takes the list by value, so the shared constants stay unchanged for the other rows.
std::vector<std::string> with(std::vector<std::string> list, const char *extra)
{
    list.emplace_back(extra);
    return list;
}

class SceneChoice : public ::testing::TestWithParam<Case>
{
};

TEST_P(SceneChoice, SoftwareOnlyWhereOpenGlWouldBeSoftware)
{
    EXPECT_EQ(windowrules::drawWithSoftwareScene(GetParam().facts), GetParam().software);
}

// The user's choice, the last flag, is tested against both reasons for software, a display without
// direct rendering and a request to Mesa, and wins over each.
INSTANTIATE_TEST_SUITE_P(
    Displays, SceneChoice,
    ::testing::Values(
        Case{"XServerWithoutDirectRendering", {"xcb", kXvfb}, true},
        Case{"XServerWithDri3", {"xcb", kMesaDesktop}, false},
        Case{"XServerWithDri2Only", {"xcb", with(kXvfb, "DRI2")}, false},
        Case{"XServerWithNvidiaDriver", {"xcb", with(kXvfb, "NV-GLX")}, false},
        // Extension names are exact: a look-alike is not direct rendering.
        Case{"XServerWithLookAlikeName", {"xcb", with(kXvfb, "DRI3-EXTRA")}, true},
        Case{"XServerWithoutAnyExtension", {"xcb", {}}, true},
        Case{"MesaAskedForSoftware", {"xcb", kMesaDesktop, false, true}, true},
        Case{"UserChoiceStandsOnXvfb", {"xcb", kXvfb, false, false, true}, false},
        Case{"UserChoiceStandsOverMesaSoftware", {"xcb", kMesaDesktop, false, true, true}, false},
        Case{"WaylandWithRenderNode", {"wayland", {}, true}, false},
        Case{"WaylandEglWithoutRenderNode", {"wayland-egl", {}, false}, true},
        Case{"WindowsKeepsItsOwn", {"windows", {}, false}, false},
        Case{"OffscreenKeepsItsOwn", {"offscreen", {}, false}, false}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
