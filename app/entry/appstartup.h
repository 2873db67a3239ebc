#pragma once
// What the app's main needs from the layers above it: the API service's initialisation
// and start-up sequence, and the root view. The shell's (shellstartup.h) is the app's;
// tests hand main one of their own.

#include <QSizeF>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

class CoreChannelClient;
class QQmlEngine;
class QQuickItem;

class AppStartup
{
public:
    virtual ~AppStartup() = default;

    // Called first, before anything is awaited, with the size the root view will have:
    // may start compiling the root view, and decoding what its first screen shows, so
    // that the work overlaps the handshake and the storage's start.
    virtual void prepareRootView(QQmlEngine &, QSizeF) {}
    // ApiService::initialize. May throw; main then runs the root view without it.
    virtual QCoro::Task<void> initializeApiService() = 0;
    // ApiService::ensureStartupSequence without the force flag; not awaited by main.
    virtual void ensureStartupSequence() = 0;
    // AppRoot with the API service and the core channel client, built at the size it
    // will take in the window (empty: its own); nullptr when it cannot be built.
    virtual QQuickItem *createRootView(QQmlEngine &engine, CoreChannelClient &client, QSizeF size) = 0;
    // Ends when the root view can enter the window: its first screen's pictures decode
    // off the UI thread, and a frame drawn before they are in would show the screen
    // without them. Bounded by the implementation.
    virtual QCoro::Task<void> untilRootViewReady(QQuickItem &) { co_return; }
};
