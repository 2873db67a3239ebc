// The start-up checks on virtual time: the quick path, the slow path, the 8 s limit of
// the session refresh, no usable endpoint, a failed initialise and no provider at all.
#include "landingscreencontroller.h"
#include "localservice.h"
#include "tst_apiprovider_support.h"
#include "tst_shop_support.h"
#include "zelprovider.h"

#include <QElapsedTimer>

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The start-up seams with scripted durations and outcomes.
class FakeApiProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;

    std::chrono::milliseconds refreshTakes{500};
    bool refreshThrows = false;
    std::chrono::milliseconds authTakes{500};
    std::chrono::milliseconds guestTakes{500};
    std::chrono::milliseconds shopTakes{500};
    bool shopFills = true;
    int refreshCalls = 0, authCalls = 0, guestCalls = 0, shopCalls = 0;
    // The flag of each auth check: true is the forced one (8 s, at most one retry).
    QList<bool> authFlags;

    QCoro::Task<void> refreshSession() override
    {
        ++refreshCalls;
        co_await sleepFor(refreshTakes);
        if (refreshThrows)
            throw std::runtime_error("no session store");
    }
    QCoro::Task<bool> checkAuthStatus(bool fast) override
    {
        ++authCalls;
        authFlags.append(fast);
        co_await sleepFor(authTakes);
        co_return isLoggedIn();
    }
    QCoro::Task<bool> createGuestAccountSilently(bool) override
    {
        ++guestCalls;
        co_await sleepFor(guestTakes);
        co_return false;
    }
    QCoro::Task<void> loadShopData() override
    {
        ++shopCalls;
        co_await sleepFor(shopTakes);
        if (shopFills) {
            m_products = {QVariantMap{{"id", "p1"}}};
            m_bonuses = {QVariantMap{{"name", "share"}}};
        }
    }
};

} // namespace

class TstLandingScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void quickPath();
    void slowPath();
    void refreshTimesOut();
    void checksOutliveTheScreen_data();
    void checksOutliveTheScreen();
    void checksOwedUntilAnEndpointIsFound();
    void offline();
    void afterFailedInitialise();
    void withoutProvider();
    void fadeTakes420ms();
    void versionLabel();
    void freshProfileOverTheRealProvider();

private:
    void wire(ApiProvider *provider);
    // Virtual milliseconds from the first frame until the router reached "/dashboard".
    qint64 runUntilDashboard(qint64 limitMs = 60000);

    std::unique_ptr<ServiceFixture> m_f;
    std::unique_ptr<InMemoryPreferencesStore> m_prefs;
    std::unique_ptr<AppDataStore> m_store;
    std::unique_ptr<ZelProvider> m_zel;
    std::unique_ptr<FakeApiProvider> m_provider;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<LandingScreenController> m_landing;
};

void TstLandingScreen::init()
{
    m_f = std::make_unique<ServiceFixture>();
    QVERIFY(m_f->listen());
    m_prefs = std::make_unique<InMemoryPreferencesStore>();
    AppDataStore::Platform platform;
    platform.appVersion = [] { return QStringLiteral("2.4.0"); };
    platform.deviceDescriptor = [] { return QVariantMap{{"name", "PC"}, {"serial", "S1"}, {"system", "windows 11"}}; };
    m_store = std::make_unique<AppDataStore>(*m_prefs, platform);
    m_zel = std::make_unique<ZelProvider>(nullptr);
    m_router = std::make_unique<AppRouter>();
    m_landing = std::make_unique<LandingScreenController>();
}

void TstLandingScreen::cleanup()
{
    m_landing.reset();
    m_provider.reset();
    m_router.reset();
    m_zel.reset();
    m_store.reset();
    m_prefs.reset();
    m_f.reset();
}

void TstLandingScreen::wire(ApiProvider *provider)
{
    m_landing->setApiProvider(provider);
    m_landing->setZelProvider(m_zel.get());
    m_landing->setAppDataStore(m_store.get());
    m_landing->setRouter(m_router.get());
}

qint64 TstLandingScreen::runUntilDashboard(qint64 limitMs)
{
    const qint64 start = m_f->clock->monotonicMillis();
    m_landing->firstFrame();
    while (m_router->currentPath() != QLatin1String("/dashboard") && m_f->clock->monotonicMillis() - start < limitMs)
        m_f->clock->advance(10ms);
    return m_f->clock->monotonicMillis() - start;
}

void TstLandingScreen::quickPath()
{
    m_f->storeSession({{"email", "a@b.c"}}, QStringLiteral("tok"));
    m_f->initialize();
    m_f->network->setBaseUrl(m_f->api->baseUrl());
    m_store->setCachedMembership({{"status", "active"}});
    m_provider = std::make_unique<FakeApiProvider>(*m_f->service);
    m_provider->refreshTakes = 5s;
    wire(m_provider.get());

    const qint64 took = runUntilDashboard();
    QCOMPARE(m_landing->readyChecks(), (QStringList{"app", "simulation", "account", "privacy"}));
    // Only the fade: long before the network answers.
    QVERIFY2(took >= 420 && took <= 440, qPrintable(QString::number(took)));
    QCOMPARE(m_provider->authCalls, 0);
    // The refresh and the full checks still run behind the dashboard.
    m_f->clock->advance(5s);
    m_f->clock->advance(2s);
    QCOMPARE(m_provider->refreshCalls, 1);
    QCOMPARE(m_provider->authCalls, 1);
    QCOMPARE(m_provider->authFlags, QList<bool>{true});
    QCOMPARE(m_provider->shopCalls, 1);
}

void TstLandingScreen::slowPath()
{
    m_f->initialize();
    m_f->network->setBaseUrl(m_f->api->baseUrl());
    m_provider = std::make_unique<FakeApiProvider>(*m_f->service);
    m_provider->refreshTakes = 1s;
    m_provider->authTakes = 1s;
    m_provider->guestTakes = 1s;
    m_provider->shopTakes = 1s;
    wire(m_provider.get());

    const qint64 took = runUntilDashboard();
    // Refresh, auth check, guest account and shop data in turn, then the fade.
    QVERIFY2(took >= 4420 && took <= 4440, qPrintable(QString::number(took)));
    QCOMPARE(m_provider->guestCalls, 1); // nobody was signed in
    // The forced check, so its profile request takes the short limit.
    QCOMPARE(m_provider->authFlags, QList<bool>{true});
    QCOMPARE(m_landing->readyChecks(), (QStringList{"app", "simulation", "account", "privacy"}));
}

void TstLandingScreen::refreshTimesOut()
{
    m_f->initialize();
    m_f->network->setBaseUrl(m_f->api->baseUrl());
    m_provider = std::make_unique<FakeApiProvider>(*m_f->service);
    m_provider->refreshTakes = 20s;
    wire(m_provider.get());

    const qint64 took = runUntilDashboard();
    QVERIFY2(took >= 8420 && took <= 8440, qPrintable(QString::number(took)));
    QCOMPARE(m_provider->authCalls, 0);
    // The full checks follow the refresh whenever it ends.
    m_f->clock->advance(12s);
    QCOMPARE(m_provider->authCalls, 1);
}

void TstLandingScreen::checksOutliveTheScreen_data()
{
    QTest::addColumn<bool>("quick");
    QTest::newRow("slow start, refresh past 8 s") << false;
    QTest::newRow("quick path, refresh behind the dashboard") << true;
}

void TstLandingScreen::checksOutliveTheScreen()
{
    QFETCH(bool, quick);
    if (quick) {
        m_f->storeSession({{"email", "a@b.c"}}, QStringLiteral("tok"));
        m_store->setCachedMembership({{"status", "active"}});
    }
    m_f->initialize();
    m_f->network->setBaseUrl(m_f->api->baseUrl());
    m_provider = std::make_unique<FakeApiProvider>(*m_f->service);
    m_provider->refreshTakes = 20s;
    StartupChecks root; // the root view's, which outlives the screen
    wire(m_provider.get());
    m_landing->setStartupChecks(&root);

    runUntilDashboard();
    QCOMPARE(m_router->currentPath(), QStringLiteral("/dashboard"));
    // The screen goes with its route, long before the refresh ends.
    m_landing.reset();
    m_f->clock->advance(20s);
    m_f->clock->advance(5s);
    QCOMPARE(m_provider->authCalls, 1);
    QCOMPARE(m_provider->guestCalls, quick ? 0 : 1);
    QCOMPARE(m_provider->shopCalls, 1);
    QVERIFY(root.hasCompleted());
}

void TstLandingScreen::checksOwedUntilAnEndpointIsFound()
{
    m_f->initialize(); // no endpoint yet
    m_provider = std::make_unique<FakeApiProvider>(*m_f->service);
    m_provider->refreshTakes = 1s;
    StartupChecks root;
    root.setApiProvider(m_provider.get());
    wire(m_provider.get());
    m_landing->setStartupChecks(&root);
    runUntilDashboard();
    QVERIFY(root.isOwed());
    // Until then a gate tells that the service cannot be reached, not to sign in.
    QVERIFY(m_provider->isSessionOwed());
    QCOMPARE(m_provider->authCalls, 0);
    m_landing.reset();

    // A later start-up sequence without an endpoint changes nothing; one that found
    // the service makes the checks, the guest account included.
    Q_EMIT m_f->service->startupSequenceEnded(false);
    m_f->clock->advance(1s);
    QCOMPARE(m_provider->authCalls, 0);
    m_f->network->setBaseUrl(m_f->api->baseUrl());
    Q_EMIT m_f->service->startupSequenceEnded(true);
    m_f->clock->advance(5s);
    QCOMPARE(m_provider->authCalls, 1);
    QCOMPARE(m_provider->guestCalls, 1);
    QVERIFY(root.hasCompleted());
    QVERIFY(!root.isOwed());
    // The guest step ended without an account: a gate asks for a sign-in again.
    QVERIFY(!m_provider->isSessionOwed());
    // Once done they are not made again.
    Q_EMIT m_f->service->startupSequenceEnded(true);
    m_f->clock->advance(5s);
    QCOMPARE(m_provider->authCalls, 1);
}

void TstLandingScreen::offline()
{
    m_f->initialize(); // no base URL: the API is offline
    m_provider = std::make_unique<FakeApiProvider>(*m_f->service);
    m_provider->refreshTakes = 3s;
    wire(m_provider.get());

    const qint64 took = runUntilDashboard();
    QVERIFY2(took >= 3420 && took <= 3440, qPrintable(QString::number(took)));
    QVERIFY(!m_landing->isReady("account"));
    QVERIFY(!m_landing->isReady("privacy"));
    QCOMPARE(m_provider->authCalls, 0);
}

void TstLandingScreen::afterFailedInitialise()
{
    // initialize never ran: no session store, no endpoint, and the refresh fails.
    m_provider = std::make_unique<FakeApiProvider>(*m_f->service);
    m_provider->refreshTakes = 100ms;
    m_provider->refreshThrows = true;
    wire(m_provider.get());

    const qint64 took = runUntilDashboard();
    QVERIFY2(took >= 520 && took <= 540, qPrintable(QString::number(took)));
    QCOMPARE(m_landing->readyChecks(), (QStringList{"app", "simulation"}));
    QCOMPARE(m_provider->authCalls, 0);
}

void TstLandingScreen::withoutProvider()
{
    wire(nullptr);
    m_landing->setZelProvider(nullptr);
    const qint64 took = runUntilDashboard();
    QVERIFY2(took >= 420 && took <= 440, qPrintable(QString::number(took)));
    QCOMPARE(m_landing->readyChecks(), QStringList{"app"});
}

void TstLandingScreen::fadeTakes420ms()
{
    wire(nullptr);
    m_landing->firstFrame();
    m_f->clock->runDue();
    m_f->clock->advance(210ms);
    QVERIFY(qAbs(m_landing->fade() - 0.5) < 0.05);
    QCOMPARE(m_router->currentPath(), QStringLiteral("/"));
    // Gone before the fade ends: nothing navigates.
    m_landing->unmount();
    m_f->clock->advance(1s);
    QCOMPARE(m_router->currentPath(), QStringLiteral("/"));
}

void TstLandingScreen::versionLabel()
{
    QCOMPARE(m_landing->versionLabel(), QString());
    m_landing->setAppDataStore(m_store.get());
    QCOMPARE(m_landing->versionLabel(), QStringLiteral("v2.4.0"));
}

void TstLandingScreen::freshProfileOverTheRealProvider()
{
    // No stored session: the checks end in a silent guest account, whose products and
    // bonuses light "Public configuration". The world's own clock stands in for the
    // fixture's; loopback answers arrive in real time while virtual time moves slowly.
    ShopWorld *w = &ShopWorld::make(false);
    ApiProvider &provider = *w->provider;
    m_landing->setApiProvider(&provider);
    m_landing->setZelProvider(m_zel.get());
    m_landing->setAppDataStore(w->store);
    m_landing->setRouter(m_router.get());
    m_landing->firstFrame();
    QElapsedTimer real;
    real.start();
    while (m_router->currentPath() != QLatin1String("/dashboard") && real.elapsed() < 60000) {
        QTest::qWait(5);
        w->clock->advance(10ms);
    }
    QCOMPARE(m_router->currentPath(), QStringLiteral("/dashboard"));
    QCOMPARE(m_landing->readyChecks(), (QStringList{"app", "simulation", "account", "privacy"}));
    QVERIFY(provider.isGuest());
    QCOMPARE(w->api->count("POST", "/auth/register"), 1);
    QVERIFY(!provider.products().isEmpty());
    QVERIFY(!provider.bonuses().isEmpty());
    resetSharedHttpClient();
}

QTEST_GUILESS_MAIN(TstLandingScreen)
#include "tst_landingscreen.moc"
