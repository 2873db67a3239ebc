#pragma once
// What the app's main runs once the shell exists: the process-wide ApiService on the
// preferences file, its start-up sequence, and AppRoot as the root view.

#include "appstartup.h"

// The one start-up of the process, for the entry to hand to main.
AppStartup &shellStartup();
