#pragma once
// The app's main: start-up trace, the permission handshake over the core
// channel, the API service, then the root view. Runs once, on the UI thread's loop.

#include <embedding/host/appentry.h>

#include <qcoro/qcorotask.h>

class AppStartup;

QCoro::Task<void> appMain(embhost::EngineContext &context, AppStartup &startup);
