#include "landingscreencontroller.h"

#include "startuptrace.h"

#include <QVariant>

#include <exception>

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
    bool inTime = false;
    bool failed = false;
    try {
        co_await withTimeout(refresh, kRefreshWait);
        inTime = true;
    } catch (const TimeoutError &) {
    } catch (...) {
        failed = true;
    }
    if (!alive)
        co_return;
    if (!inTime && !failed) {
        // Leave at 8 s; the checks run once the refresh ends.
        refreshThenFullCheck(refresh);
    } else if (inTime) {
        try {
            co_await fullCheck();
        } catch (...) {
        }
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
        co_await withTimeout(store->ready(), kStoreWait);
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
    bool authChecked = false;
    try {
        co_await withTimeout(provider->checkAuthStatus(false), kAuthWait);
        authChecked = true;
    } catch (...) {
    }
    if (authChecked && provider && !provider->isLoggedIn()) {
        try {
            co_await withTimeout(provider->createGuestAccountSilently(true), kGuestWait);
        } catch (...) {
        }
    }
    if (!provider)
        co_return;
    try {
        co_await withTimeout(provider->loadShopData(), kShopWait);
        if (self && provider && !provider->products().isEmpty() && !provider->bonuses().isEmpty())
            self->markReady(QStringLiteral("privacy"));
    } catch (...) {
    }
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
