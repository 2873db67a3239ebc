#pragma once
// The app's side of the engine binding: the engine context that the entry received,
// kept for the process so that the app's channel clients find the messenger.

#include "embedding/host/appentry.h"

namespace embhost {

class EngineBinding {
public:
    EngineBinding() = delete;

    // Called by the app's entry before anything talks to a channel. Later calls replace
    // the context (tests); nullptr forgets it.
    static void initialize(EngineContext *context);
    // nullptr before initialize.
    static EngineContext *context();
    static emb::BinaryMessenger *messenger();
};

} // namespace embhost
