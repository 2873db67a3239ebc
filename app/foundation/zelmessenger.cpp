/*
 * Carries a message from a caller's context up the parent chain to a banner host, and drives that
 * host's banner through display, exit and replacement. Hosts register in one process-wide map
 * keyed by their scope object; show() searches it and falls back to the root context. In a host,
 * showNext() moves a banner from the queue to the screen, dismissCurrent() starts its exit, and
 * finishExit() clears it and calls showNext() again. Each of these steps emits bannerChanged, so
 * QML re-reads the state. Timer ids of 0 mean that nothing is pending.
 */
#include "zelmessenger.h"

#include <QHash>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QQuickItem>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcZelMessenger, "vantorel.zelmessenger")

namespace {

// A scope has at most one entry, so a second host set on the same scope replaces the first. The
// keys are compared by address only, which is why a destroyed scope has to be taken out.
QHash<QObject *, BannerHostModel *> &hostsByScope()
{
    static QHash<QObject *, BannerHostModel *> hosts;
    return hosts;
}

std::function<QObject *()> &rootContextProvider()
{
    static std::function<QObject *()> provider;
    return provider;
}

QObject *rootContext()
{
    const auto &provider = rootContextProvider();
    // Calling an empty std::function would throw, so an uninstalled provider reads as no context.
    return provider ? provider() : nullptr;
}

QObject *parentOf(QObject *o)
{
    if (auto *item = qobject_cast<QQuickItem *>(o)) {
        // The visual parent goes first; an item without one goes on through its QObject parent.
        if (item->parentItem())
            return item->parentItem();
    }
    return o->parent();
}

// The host above context; a context outside every host (a dialog in the window's
// overlay) is served by the root view's host, the app-wide one.
BannerHostModel *hostServing(QObject *context)
{
    if (BannerHostModel *host = BannerHostModel::hostFor(context))
        return host;
    QObject *root = rootContext();
    // When context is the root itself, the walk above has already failed for it and isn't
    // repeated.
    return root && root != context ? BannerHostModel::hostFor(root) : nullptr;
}

// Dismisses the current banner of the host serving context, if both are still there.
void dismissThrough(const QPointer<QObject> &context)
{
    if (!context)
        return;
    if (BannerHostModel *host = hostServing(context))
        host->dismissCurrent();
}

} // namespace

BannerHostModel::BannerHostModel(QObject *parent) : QObject(parent) {}

BannerHostModel::~BannerHostModel()
{
    // The timer callbacks capture this, so none may stay scheduled once the host is gone.
    cancelTimers();
    setScope(nullptr);
}

BannerHostModel *BannerHostModel::hostFor(QObject *context)
{
    const auto &hosts = hostsByScope();
    for (QObject *o = context; o; o = parentOf(o)) {
        if (auto it = hosts.constFind(o); it != hosts.cend())
            return *it;
    }
    return nullptr;
}

void BannerHostModel::setScope(QObject *scope)
{
    if (m_scope == scope)
        return;
    auto &hosts = hostsByScope();
    // Another host may have taken over this scope since; its entry must stay.
    if (m_scope && hosts.value(m_scope) == this)
        hosts.remove(m_scope);
    m_scope = scope;
    if (scope) {
        hosts.insert(scope, this);
        // A scope destroyed before its host must not stay in the registry.
        connect(scope, &QObject::destroyed, this, [this, scope] {
            // m_scope already reads null when destroyed is emitted, so the captured address is the
            // key. The test also covers a host that has moved to another scope, since this
            // connection stays in place after such a move.
            if (hostsByScope().value(scope) == this)
                hostsByScope().remove(scope);
        });
    }
    Q_EMIT scopeChanged();
}

void BannerHostModel::setExitDuration(int ms)
{
    if (ms == int(m_exitDuration.count()) || ms < 0)
        return;
    m_exitDuration = std::chrono::milliseconds(ms);
    Q_EMIT exitDurationChanged();
}

void BannerHostModel::replaceWith(const Banner &banner)
{
    // The old queue has to go before the new banner is appended. With A on screen, B starts A's
    // exit and waits; if C comes during that exit, B is dropped, A's exit timer runs on
    // undisturbed, and C follows A.
    m_queue.clear();
    dismissCurrent();
    m_queue.append(banner);
    // With a banner still on screen, finishExit() shows the new one when the exit is over.
    if (!m_current)
        showNext();
}

void BannerHostModel::clear()
{
    m_queue.clear();
    dismissCurrent();
}

void BannerHostModel::dismissCurrent()
{
    // A second dismissal during the exit must not schedule a second exit timer.
    if (!m_current || m_leaving)
        return;
    m_leaving = true;
    // Still set when something other than the display timer asked for the exit; that timer zeroes
    // its own id before it calls here.
    if (m_displayTimer) {
        appClock().cancel(m_displayTimer);
        m_displayTimer = 0;
    }
    m_exitTimer = appClock().schedule(m_exitDuration, [this] {
        m_exitTimer = 0;
        finishExit();
    });
    Q_EMIT bannerChanged();
}

void BannerHostModel::triggerAction()
{
    if (!m_current || !m_current->action || m_leaving)
        return;
    // Copied because the exit ends by resetting m_current, which owns the original. Dismissing
    // first also sets m_leaving, so a second trigger is ignored, and a callback that shows a new
    // banner finds this one already leaving.
    const auto callback = m_current->action->callback;
    dismissCurrent();
    if (callback)
        callback();
}

void BannerHostModel::showNext()
{
    // Both callers come here only with nothing on screen, so m_current is free to be overwritten.
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    m_leaving = false;
    // The host's own display time, for banners with and without an action.
    m_displayTimer = appClock().schedule(m_current->duration, [this] {
        m_displayTimer = 0;
        dismissCurrent();
    });
    Q_EMIT bannerChanged();
}

void BannerHostModel::finishExit()
{
    // Reset before the signal, so that QML sees the host inactive between two banners.
    m_current.reset();
    m_leaving = false;
    Q_EMIT bannerChanged();
    showNext();
}

void BannerHostModel::cancelTimers()
{
    if (m_displayTimer)
        appClock().cancel(m_displayTimer);
    if (m_exitTimer)
        appClock().cancel(m_exitTimer);
    m_displayTimer = m_exitTimer = 0;
}

QObject *ZelMessenger::rootContext()
{
    // The leading :: picks the function of the unnamed namespace; without it this method would
    // call itself.
    return ::rootContext();
}

void ZelMessenger::setRootContextProvider(std::function<QObject *()> provider)
{
    rootContextProvider() = std::move(provider);
}

void ZelMessenger::clearAll()
{
    // values() returns a separate list, so a scope change made by a handler during clear() doesn't
    // disturb the loop.
    const QList<BannerHostModel *> hosts = hostsByScope().values();
    for (BannerHostModel *host : hosts)
        host->clear();
}

void ZelMessenger::show(QObject *context, const QString &message, ZelMessengerType::Kind kind,
                        std::chrono::milliseconds duration, std::optional<BannerAction> action)
{
    QObject *target = context ? context : rootContext();
    if (!target) {
        qCDebug(lcZelMessenger).noquote() << "[ZelMessenger] No context available to show message: " + message;
        return;
    }
    BannerHostModel *host = hostServing(target);
    if (!host) {
        qCWarning(lcZelMessenger).noquote() << "[ZelMessenger] No banner host above the context for message: " + message;
        return;
    }
    const bool withAction = action.has_value();
    host->replaceWith({message, kind, duration, std::move(action)});
    if (withAction)
        return;
    // This timer dismisses whatever banner the host shows when it fires, which can be
    // a newer one than this: the newest banner may leave early.
    const QPointer<QObject> ctx = target;
    // The weak pointer lets the context die before the timer fires; nothing is dismissed then. For
    // a banner shown at once this coincides with the host's own timer. One of 2500 ms that waits
    // out a full 250 ms exit appears at 250, and this fires at 2500, ahead of the host's 2750.
    appClock().schedule(duration, [ctx] { dismissThrough(ctx); });
}

void ZelMessenger::showSuccess(QObject *context, const QString &message)
{
    show(context, message, ZelMessengerType::Success, 2500ms);
    const QPointer<QObject> given = context;
    // Tells a context that was never given from one destroyed since, as both read null later. Only
    // the first may dismiss the root context's banner, and that context is looked up when the
    // timer fires.
    const bool hadContext = context != nullptr;
    appClock().schedule(2500ms, [given, hadContext] {
        if (hadContext)
            dismissThrough(given);
        else
            dismissThrough(rootContext());
    });
}

void ZelMessenger::showError(QObject *context, const QString &message)
{
    show(context, message, ZelMessengerType::Error, 2500ms);
}

void ZelMessenger::showWarning(QObject *context, const QString &message, std::chrono::milliseconds duration)
{
    show(context, message, ZelMessengerType::Warning, duration);
}

void ZelMessenger::showInfo(QObject *context, const QString &message, std::chrono::milliseconds duration,
                            std::optional<BannerAction> action)
{
    show(context, message, ZelMessengerType::Info, duration, std::move(action));
}

ZelMessengerQml *ZelMessengerQml::create(QQmlEngine *, QJSEngine *)
{
    static auto *instance = new ZelMessengerQml;
    // The engine would otherwise take ownership and could delete the static instance.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void ZelMessengerQml::showSuccess(QObject *context, const QString &message)
{
    ZelMessenger::showSuccess(context, message);
}

void ZelMessengerQml::showError(QObject *context, const QString &message)
{
    ZelMessenger::showError(context, message);
}

void ZelMessengerQml::showWarning(QObject *context, const QString &message, int durationMs)
{
    ZelMessenger::showWarning(context, message, std::chrono::milliseconds(durationMs));
}

void ZelMessengerQml::showInfo(QObject *context, const QString &message, int durationMs, const QString &actionLabel,
                               const QJSValue &onAction)
{
    std::optional<BannerAction> action;
    // Without a label there is no action, even if onAction is a function.
    if (!actionLabel.isEmpty()) {
        QJSValue callback = onAction;
        action = BannerAction{actionLabel, [callback]() mutable {
                                  // A label without a function still gives an action, which then
                                  // only dismisses the banner.
                                  if (callback.isCallable())
                                      callback.call();
                              }};
    }
    ZelMessenger::showInfo(context, message, std::chrono::milliseconds(durationMs), std::move(action));
}
