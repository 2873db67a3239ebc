/*
 * Drives the start-up screen from its first frame to the dashboard. firstFrame() starts a
 * coroutine that first tries a quick path on a restored session and cached membership, and
 * otherwise waits for a session refresh and the full checks. While the screen is still there,
 * either way ends in finish(), which hands over to the timed fade and then to the router. Set the
 * providers, store and checks before firstFrame(), because the run picks them up as it goes and
 * does not start again. After a wait, the liveness token decides whether members may still be
 * touched.
 */
#include "landingscreencontroller.h"

#include "startuptrace.h"

#include <QFontInfo>
#include <QTextLayout>
#include <QVariant>

#include <exception>

LandingScreenController::LandingScreenController(QObject *parent) : QObject(parent) {}

LandingScreenController::~LandingScreenController()
{
    // The timer callbacks capture this, so a pending one must not outlive the object; an id of 0
    // means nothing is scheduled.
    if (m_finishTimer)
        appClock().cancel(m_finishTimer);
    if (m_fadeTimer)
        appClock().cancel(m_fadeTimer);
}

QList<QFont> LandingScreenController::textFonts()
{
    QList<QFont> fonts;
    for (const auto &[pixelSize, bold] : {std::pair{kTitlePixelSizeWide, true}, std::pair{kTitlePixelSizeNarrow, true},
                                          std::pair{kBodyPixelSize, false}, std::pair{kVersionPixelSize, false}}) {
        QFont font;
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        fonts.append(font);
    }
    return fonts;
}

void LandingScreenController::warmUpText()
{
    for (const QFont &font : textFonts()) {
        QTextLayout layout(QStringLiteral("Vantorel 0123456789"), font);
        // Shaping the line is what loads the font engine; the layout itself is thrown away.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // A text item also asks for the font's weight, which the toolkit answers from an
        // engine of its own (for the common script).
        (void)QFontInfo(font).weight();
    }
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
    // Without this, a replaced store would go on raising versionLabelChanged here.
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

// Reading the property can create and bind checks. If the bound ones are destroyed, m_checks turns
// null and the next call falls back to the screen's own.
StartupChecks *LandingScreenController::startupChecks()
{
    // Without the root's, the screen's own: they end with it.
    if (!m_checks) {
        if (!m_ownChecks)
            m_ownChecks = std::make_unique<StartupChecks>();
        bindChecks(m_ownChecks.get());
    }
    return m_checks;
}

void LandingScreenController::setStartupChecks(StartupChecks *checks)
{
    if (m_checks == checks)
        return;
    bindChecks(checks);
    Q_EMIT wiringChanged();
}

void LandingScreenController::bindChecks(StartupChecks *checks)
{
    disconnect(m_checkReady);
    m_checks = checks;
    // Marks of checks that go on after the screen has gone are dropped (markReady).
    if (checks)
        m_checkReady = connect(checks, &StartupChecks::checkReady, this, &LandingScreenController::markReady);
}

void LandingScreenController::firstFrame()
{
    if (m_started)
        return;
    // Set before the run, which goes on within this call up to its first real wait.
    m_started = true;
    StartupTrace::mark(QStringLiteral("landing first frame"));
    runStartupChecks();
}

void LandingScreenController::unmount()
{
    // Invalidating the token stops a waiting run at its next test, and zeroing the ids keeps the
    // destructor from cancelling them again.
    m_unmounted = true;
    m_liveness.invalidate();
    if (m_finishTimer)
        appClock().cancel(std::exchange(m_finishTimer, 0));
    if (m_fadeTimer)
        appClock().cancel(std::exchange(m_fadeTimer, 0));
}

void LandingScreenController::markReady(const QString &id)
{
    // "account" can come from the quick path and again from the checks, so an id is listed once,
    // in order of arrival.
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
    QPointer<StartupChecks> startup = startupChecks();
    // Checks that already have a provider keep it.
    if (provider && !startup->apiProvider())
        startup->setApiProvider(provider);
    if (provider && co_await quickCheck()) {
        if (!alive)
            co_return;
        markReady(QStringLiteral("account"));
        markReady(QStringLiteral("privacy"));
        finish();
        // The network catches up behind the dashboard.
        startup->runAfter(SharedTask<>(provider->refreshSession()));
        co_return;
    }
    // The token is tested first, since mounted() reads a member.
    if (!alive || !mounted())
        co_return;
    if (!provider) {
        finish();
        co_return;
    }
    SharedTask<> refresh(provider->refreshSession());
    auto waiting = waitFor(refresh, kRefreshWait);
    const WaitEnd ended = co_await waiting;
    if (!alive)
        co_return;
    // A refresh that ends after 3 s leads to the full check here; one that raises takes neither
    // branch and goes straight to the fade.
    if (ended == WaitEnd::timedOut) {
        // Leave at 8 s; the checks run once the refresh ends, after the screen is gone.
        if (startup)
            startup->runAfter(refresh);
    } else if (ended == WaitEnd::inTime) {
        auto checking = fullCheck(startup);
        co_await checking;
        if (!alive)
            co_return;
    }
    finish();
}

QCoro::Task<void> LandingScreenController::fullCheck(QPointer<StartupChecks> startup)
{
    if (!startup)
        co_return;
    const SharedTask<> running = startup->run();
    co_await running;
}

QCoro::Task<bool> LandingScreenController::quickCheck()
{
    try {
        if (!m_apiProvider || !m_apiProvider->hasRestoredSession())
            co_return false;
        QPointer<AppDataStore> store = m_store;
        if (!store)
            co_return false;
        auto waiting = waitFor(store->ready(), kStoreWait);
        if ((co_await waiting) != WaitEnd::inTime)
            co_return false;
        // Only the local pointer is used after the wait, since the screen may have gone meanwhile.
        co_return store && store->hasCachedMembership();
    } catch (...) {
        co_return false;
    }
}

void LandingScreenController::finish()
{
    // A second call replaces the pending one, so a single fade start is queued.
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
    // m_fadeStartedMs leaves -1 on the first start and serves as the flag, so the fade cannot
    // restart.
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
    // Progress comes from the clock, not from counting ticks, so a late tick catches up: 105 ms of
    // 420 gives 0.25.
    const qint64 elapsed = appClock().monotonicMillis() - m_fadeStartedMs;
    m_fade = std::clamp(qreal(elapsed) / qreal(kFade.count()), 0.0, 1.0);
    Q_EMIT fadeChanged();
    if (m_fade >= 1.0) {
        if (m_router)
            m_router->go(QStringLiteral("/dashboard"));
        return;
    }
    // The last tick is shortened to land on the end: at 410 ms the next comes after 10 ms, not 16.
    const auto next = std::min<qint64>(kFadeTick.count(), kFade.count() - elapsed);
    m_fadeTimer = appClock().schedule(std::chrono::milliseconds(next), [this]() { tickFade(); });
}
