/*
 * Keeps one process-wide pointer to the engine context, without owning it, and asks it for the
 * messenger on each call.
 */
#include "embedding/host/enginebinding.h"

namespace embhost {

namespace {
EngineContext *g_context = nullptr;
}

void EngineBinding::initialize(EngineContext *context)
{
    g_context = context;
}

EngineContext *EngineBinding::context()
{
    return g_context;
}

emb::BinaryMessenger *EngineBinding::messenger()
{
    return g_context ? &g_context->messenger() : nullptr;
}

} // namespace embhost
