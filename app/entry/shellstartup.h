#pragma once
// What the app's main runs once the shell exists: the process-wide ApiService on the
// preferences file, its start-up sequence, and AppRoot as the root view.

#include "appstartup.h"

// Makes the shell's start-up the one main uses; call before the entry runs main.
void installShellStartup();
