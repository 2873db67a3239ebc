// The app library's one exported symbol: the engine host calls it once and the app's
// main continues on the event loop.

#include "appmain.h"

#include <embedding/host/appentry.h>

#include <QtGlobal>

#include "appqmlplugins.h"

#include "shellstartup.h"

extern "C" Q_DECL_EXPORT int vantorel_app_entry(embhost::EngineContext *context)
{
    if (context == nullptr)
        return 1;
    static bool started = false;
    if (started)
        return 2;
    started = true;
    // Nothing waits for main; the task runs to its end on the event loop.
    appMain(*context, shellStartup());
    return 0;
}
