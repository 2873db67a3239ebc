#include "appmain.h"

#include "appstartup.h"
#include "corechannelclient.h"
#include "startuptrace.h"

#include <embedding/host/enginebinding.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>

#include <exception>

Q_LOGGING_CATEGORY(lcMain, "main")

namespace {

// True when main must end here: the runner started an elevated copy of itself and is
// about to end this process.
QCoro::Task<bool> elevationTakesOver(CoreChannelClient &client)
{
    if (co_await client.checkZelPermission())
        co_return false;
    // Refused, failed or unanswered: the app runs without the rights and the VPN start
    // asks again later.
    if (!(co_await client.requestZelPermission()))
        co_return false;
    if (co_await client.checkZelPermission())
        co_return false;
    // Granted but still not elevated: with UAC on an elevated copy runs now; with UAC
    // off the runner granted the request without elevating.
    const bool uac = co_await client.isUacEnabled();
    co_return uac;
}

} // namespace

QCoro::Task<void> appMain(embhost::EngineContext &context, AppStartup &startup)
{
    StartupTrace::reset();
    // The binding must exist before any channel call; the app's arguments are not read.
    if (embhost::EngineBinding::context() != &context)
        embhost::EngineBinding::initialize(&context);
    // No image cache limit of our own: Qt Quick's pixmap cache keeps only a small amount
    // of unused decoded images (well below 40 MiB) and offers no setting for it, and a
    // cache of ours on top of it would only add to the decoded-image memory.

    // The start-up screen's pictures start decoding on the toolkit's image thread and the
    // root view compiles on the engine's loader thread while the handshake runs.
    startup.prepareRootView(context.engine(), context.viewSize());

    CoreChannelClient &client = CoreChannelClient::instance();
    if (co_await elevationTakesOver(client))
        co_return;

    bool initialized = true;
    try {
        co_await startup.initializeApiService();
    } catch (const std::exception &e) {
        initialized = false;
        qCWarning(lcMain).noquote() << "[main] ApiService initialisation failed:" << e.what();
    } catch (...) {
        initialized = false;
        qCWarning(lcMain).noquote() << "[main] ApiService initialisation failed";
    }
    StartupTrace::mark(QStringLiteral("storage ready"));
    // Without a service the start-up sequence has nothing to run on; the root view still
    // comes up so the user sees a window rather than nothing.
    if (initialized)
        startup.ensureStartupSequence();

    QPointer<QQuickItem> root = startup.createRootView(context.engine(), client, context.viewSize());
    if (!root) {
        qCWarning(lcMain).noquote() << "[main] No root view";
        co_return;
    }
    // Into the window once its first screen can be drawn whole (bounded by the startup).
    co_await startup.untilRootViewReady(*root);
    if (root)
        context.setRootView(root);
}
