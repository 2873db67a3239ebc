#pragma once
// What the running application knows of its display before any graphics library is
// loaded: the window system, the X server's extensions, render nodes and the variables
// that choose the renderer. The choice itself is windowrules::drawWithSoftwareScene.

#include "scenechoice.h"

namespace runner {

// Needs the QGuiApplication; asks the X server once, on xcb.
windowrules::DisplayFacts displayFacts();

// Before the first window: the software scene graph where OpenGL could only be a
// software rasteriser. True when it chose it.
bool chooseSceneGraph();

// Whether windows draw with the software scene graph, as chooseSceneGraph or the user's
// variables (QT_QUICK_BACKEND) chose.
bool softwareSceneGraph();

} // namespace runner
