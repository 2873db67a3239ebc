#include "scenechoice.h"

#include <algorithm>

namespace windowrules {

bool drawWithSoftwareScene(const DisplayFacts &facts)
{
    if (facts.backendChosenByUser)
        return false;
    if (facts.softwareGlRequested)
        return true;
    if (facts.platform == "xcb") {
        // Direct rendering on X11 goes through DRI3 or DRI2; NVIDIA's own driver
        // announces itself with NV-GLX. Without any of them GLX falls back to software.
        const auto &ext = facts.serverExtensions;
        const bool direct = std::any_of(ext.begin(), ext.end(), [](const std::string &name) {
            return name == "DRI3" || name == "DRI2" || name == "NV-GLX";
        });
        return !direct;
    }
    if (facts.platform.rfind("wayland", 0) == 0)
        return !facts.renderNodeAvailable;
    // Windows, macOS and the rest keep the toolkit's own choice (Direct3D has WARP).
    return false;
}

} // namespace windowrules
