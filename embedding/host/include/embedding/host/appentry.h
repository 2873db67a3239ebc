#pragma once
// The one contract between the engine host and the app library: the app exports a
// single C function, kAppEntrySymbol, which the host calls once with the engine's side
// of the embedding. Both sides are built by this tree with the same compiler and the
// same Qt, so the context may carry C++ types.

#include "embedding/binarymessenger.h"

#include <QSizeF>
#include <QStringList>

class QQmlEngine;
class QQuickItem;

namespace embhost {

inline constexpr const char *kAppEntrySymbol = "vantorel_app_entry";

// The engine's side, valid until the engine shuts down. Everything on it is used on
// the UI thread.
class EngineContext {
public:
    virtual QQmlEngine &engine() = 0;
    // The engine's end of the channels; the runner's handlers sit at the other end.
    virtual emb::BinaryMessenger &messenger() = 0;
    // The program's arguments after its name, handed on as the embedding does.
    virtual QStringList entrypointArguments() const = 0;
    // The size the root view takes in the window, so the app can build it at that size
    // rather than at each size the window passes through on the way.
    virtual QSizeF viewSize() const = 0;
    // Makes `root` the window's content (the host takes ownership); the window shows
    // with the first frame drawn after this.
    virtual void setRootView(QQuickItem *root) = 0;

protected:
    ~EngineContext() = default;
};

// Starts the app. 0 when the app's main is running (it continues on the event loop);
// anything else means the app could not start.
extern "C" {
typedef int (*AppEntryFunction)(EngineContext *context);
}

} // namespace embhost
