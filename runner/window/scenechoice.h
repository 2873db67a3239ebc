#pragma once
// Whether the window is drawn by Qt Quick's software scene graph rather than through
// OpenGL. Where the display offers no direct rendering, OpenGL can only be Mesa's
// software rasteriser: loading it costs the start 125 ms and 60 MB here, and it compiles
// every shader variant with LLVM on first use (20-30 ms each), while the software scene
// graph draws the same scene with the processor directly. Decided from what the host
// knows before any graphics library is loaded.

#include <string>
#include <vector>

namespace windowrules {

struct DisplayFacts
{
    // The window system plug-in: "xcb", "wayland", "windows", "offscreen", ...
    std::string platform;
    // The extensions the X server offers (xcb only).
    std::vector<std::string> serverExtensions;
    // A render node the process may open (/dev/dri/renderD*).
    bool renderNodeAvailable = false;
    // LIBGL_ALWAYS_SOFTWARE asks Mesa for its software rasteriser.
    bool softwareGlRequested = false;
    // QT_QUICK_BACKEND or QSG_RHI_BACKEND: the user chose, and that choice stands.
    bool backendChosenByUser = false;
};

bool drawWithSoftwareScene(const DisplayFacts &facts);

} // namespace windowrules
