#include "landingscreencontroller.h"

#include "startuptrace.h"

#include <QVariant>

#include <exception>

namespace {

enum class Ended { InTime, Failed, TimedOut };

QCoro::Task<void> watch(SharedTask<> task, std::shared_ptr<Promise<Ended>> done)
{
    try {
        co_await task;
        done->complete(Ended::InTime);
    } catch (...) {
        done->complete(Ended::Failed);
    }
}

// Waits for work at most limit; the work runs on past it. Built on Promise rather than
// withTimeout, whose race frees its state twice when the work wins (GCC 12).
QCoro::Task<Ended> waitFor(SharedTask<> task, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<Promise<Ended>>();
    const Clock::TimerId timer = appClock().schedule(limit, [done]() { done->complete(Ended::TimedOut); });
    watch(task, done);
    const Ended ended = co_await done->future();
    appClock().cancel(timer);
    co_return ended;
}

template<typename T>
QCoro::Task<void> discardValue(QCoro::Task<T> work)
{
    co_await work;
}

template<typename T>
QCoro::Task<bool> endsInTime(QCoro::Task<T> work, std::chrono::milliseconds limit)
{
    SharedTask<> shared(discardValue(std::move(work)));
    co_return (co_await waitFor(shared, limit)) == Ended::InTime;
}

QCoro::Task<void> discardValue(QCoro::Task<void> work)
{
    co_await work;
}

QCoro::Task<bool> nothingToDo()
{
    co_return true;
}

} // namespace


LandingScreenController::LandingScreenController(QObject *parent) : QObject(parent) {}

LandingScreenController::~LandingScreenController()
{
    if (m_finishTimer)
        appClock().cancel(m_finishTimer);
    if (m_fadeTimer)
        appClock().cancel(m_fadeTimer);
}

const QList<std::pair<QString, QString>> &LandingScreenController::checks()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("app"), QStringLiteral("App ready")},
        {QStringLiteral("account"), QStringLiteral("Account service")},
        {QStringLiteral("privacy"), QStringLiteral("Public configuration")},
        {QStringLiteral("simulation"), QStringLiteral("Connection engine")},
    };
    return list;
}

void LandingScreenController::setApiProvider(ApiProvider *provider)
{
    m_apiProvider = provider;
    Q_EMIT wiringChanged();
}

void LandingScreenController::setZelProvider(QObject *provider)
{
    m_zelProvider = provider;
    Q_EMIT wiringChanged();
}

void LandingScreenController::setAppDataStore(AppDataStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (store)
        connect(store, &AppDataStore::changed, this, &LandingScreenController::versionLabelChanged);
    Q_EMIT wiringChanged();
    Q_EMIT versionLabelChanged();
}

void LandingScreenController::setRouter(AppRouter *router)
{
    m_router = router;
    Q_EMIT wiringChanged();
}

void LandingScreenController::firstFrame()
{
    if (m_started)
        return;
    m_started = true;
    StartupTrace::mark(QStringLiteral("landing first frame"));
    runStartupChecks();
}

void LandingScreenController::unmount()
{
    m_unmounted = true;
    m_liveness.invalidate();
    if (m_finishTimer)
        appClock().cancel(std::exchange(m_finishTimer, 0));
    if (m_fadeTimer)
        appClock().cancel(std::exchange(m_fadeTimer, 0));
}

void LandingScreenController::markReady(const QString &id)
{
    if (!mounted() || m_ready.contains(id))
        return;
    m_ready.append(id);
    Q_EMIT readyChecksChanged();
}

QCoro::Task<void> LandingScreenController::runStartupChecks()
{
    const auto alive = m_liveness.token();
    markReady(QStringLiteral("app"));
    if (m_zelProvider && m_zelProvider->property("status").isValid())
        markReady(QStringLiteral("simulation"));

    QPointer<ApiProvider> provider = m_apiProvider;
    if (provider && co_await quickCheck()) {
        if (!alive)
            co_return;
        markReady(QStringLiteral("account"));
        markReady(QStringLiteral("privacy"));
        finish();
        // The network catches up behind the dashboard.
        refreshThenFullCheck(SharedTask<>(provider->refreshSession()));
        co_return;
    }
    if (!alive || !mounted())
        co_return;
    if (!provider) {
        finish();
        co_return;
    }
    SharedTask<> refresh(provider->refreshSession());
    const Ended ended = co_await waitFor(refresh, kRefreshWait);
    if (!alive)
        co_return;
    if (ended == Ended::TimedOut) {
        // Leave at 8 s; the checks run once the refresh ends.
        refreshThenFullCheck(refresh);
    } else if (ended == Ended::InTime) {
        co_await fullCheck();
        if (!alive)
            co_return;
    }
    finish();
}

QCoro::Task<void> LandingScreenController::refreshThenFullCheck(SharedTask<> refresh)
{
    QPointer<LandingScreenController> self(this);
    try {
        co_await refresh;
        if (self)
            co_await self->fullCheck();
    } catch (...) {
    }
}

QCoro::Task<bool> LandingScreenController::quickCheck()
{
    try {
        if (!m_apiProvider || !m_apiProvider->hasRestoredSession())
            co_return false;
        QPointer<AppDataStore> store = m_store;
        if (!store)
            co_return false;
        if ((co_await waitFor(store->ready(), kStoreWait)) != Ended::InTime)
            co_return false;
        co_return store && store->hasCachedMembership();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> LandingScreenController::fullCheck()
{
    QPointer<ApiProvider> provider = m_apiProvider;
    QPointer<LandingScreenController> self(this);
    if (!provider || provider->isApiOffline())
        co_return;
    markReady(QStringLiteral("account"));
    // Each step's task is named before it is awaited: GCC 12 mishandles a task made
    // inside the awaited call of a conditional branch.
    QCoro::Task<bool> auth = endsInTime(provider->checkAuthStatus(false), kAuthWait);
    const bool authChecked = co_await auth;
    if (!provider)
        co_return;
    const bool wantGuest = authChecked && !provider->isLoggedIn();
    QCoro::Task<bool> guest = wantGuest ? endsInTime(provider->createGuestAccountSilently(true), kGuestWait)
                                        : endsInTime(QCoro::Task<bool>(nothingToDo()), kGuestWait);
    co_await guest;
    if (!provider)
        co_return;
    QCoro::Task<bool> shop = endsInTime(provider->loadShopData(), kShopWait);
    const bool shopLoaded = co_await shop;
    if (shopLoaded && self && provider && !provider->products().isEmpty() && !provider->bonuses().isEmpty())
        self->markReady(QStringLiteral("privacy"));
}

void LandingScreenController::finish()
{
    if (m_finishTimer)
        appClock().cancel(m_finishTimer);
    // In the next turn, after the current rebuild.
    m_finishTimer = appClock().schedule(std::chrono::microseconds(0), [this]() {
        m_finishTimer = 0;
        if (mounted())
            startFade();
    });
}

void LandingScreenController::startFade()
{
    if (isFinishing())
        return;
    m_fadeStartedMs = appClock().monotonicMillis();
    tickFade();
}

void LandingScreenController::tickFade()
{
    m_fadeTimer = 0;
    if (!mounted())
        return;
    const qint64 elapsed = appClock().monotonicMillis() - m_fadeStartedMs;
    m_fade = std::clamp(qreal(elapsed) / qreal(kFade.count()), 0.0, 1.0);
    Q_EMIT fadeChanged();
    if (m_fade >= 1.0) {
        if (m_router)
            m_router->go(QStringLiteral("/dashboard"));
        return;
    }
    const auto next = std::min<qint64>(kFadeTick.count(), kFade.count() - elapsed);
    m_fadeTimer = appClock().schedule(std::chrono::milliseconds(next), [this]() { tickFade(); });
}
