#include "approot.h"

#include "apiservice.h"
#include "appdashboardbackend.h"
#include "applifecycle.h"
#include "appsources.h"
#include "confighelper.h"
#include "connectflow.h"
#include "corechannelclient.h"
#include "landingscreencontroller.h"
#include "localizationscope.h"
#include "money.h"
#include "networkchangemonitor.h"
#include "nodeselection.h"
#include "noticeseenids.h"
#include "preferences.h"
#include "sharebonusflag.h"
#include "unauthenticated.h"
#include "views/apptheme.h"
#include "zelmessenger.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QPalette>
#include <QPointer>

Q_LOGGING_CATEGORY(lcAppRoot, "AppRoot")

namespace {

// The root whose state objects the process-wide services were attached to last; only
// that root detaches them when it goes.
AppRoot *g_attachedRoot = nullptr;
// The root whose navigator serves banners shown without a context: the newest one.
AppRoot *g_bannerRoot = nullptr;

QCoro::Task<QString> askCoreStatus(QPointer<CoreChannelClient> client)
{
    // No channel: the channel client's own fallback.
    if (!client)
        co_return QStringLiteral("STOPPED");
    auto query = client->getZelStatus();
    const QString status = co_await query;
    co_return status;
}

} // namespace

AppRoot::AppRoot(QQuickItem *parent) : QQuickItem(parent)
{
    m_router.setGuardContext(this);
    // A change of the system's theme while the app runs reaches the app as a palette change.
    if (qApp)
        qApp->installEventFilter(this);
}

bool AppRoot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_platformDark)
        applyStore();
    return QQuickItem::eventFilter(watched, event);
}

AppRoot::~AppRoot()
{
    *m_alive = false;
    detachProcessServices();
    if (g_bannerRoot == this)
        g_bannerRoot = nullptr;
    AppLifecycle &lifecycle = AppLifecycle::instance();
    if (QQuickWindow *w = window(); w && lifecycle.watchedWindow() == w)
        lifecycle.watchWindow(nullptr);
    // Disposed with the root, innermost first; a connect still running ends with it.
    m_connectFlow.reset();
    m_connectBackend.reset();
    if (m_api)
        m_api->dispose();
    m_api.reset();
    m_zel.reset();
    m_store.reset();
}

void AppRoot::componentComplete()
{
    QQuickItem::componentComplete();
    // The process-wide prompt callback; set when a root state starts, never cleared.
    std::weak_ptr<bool> alive = m_alive;
    setLoginPromptRequest([this, alive]() {
        if (auto a = alive.lock(); a && *a)
            requestLoginPrompt();
    });
    g_bannerRoot = this;
    ZelMessenger::setRootContextProvider([]() -> QObject * {
        return g_bannerRoot ? g_bannerRoot->rootNavigatorContext() : nullptr;
    });
    applyStore();
}

void AppRoot::setFirstScreenShowable(bool showable)
{
    if (m_firstScreenShowable == showable)
        return;
    m_firstScreenShowable = showable;
    if (showable) {
        // The first screen holds its own references to what it shows.
        releaseEarlyPictures();
        m_firstScreen.complete();
    }
    Q_EMIT firstScreenShowableChanged();
}

QCoro::Task<bool> AppRoot::untilFirstScreenShowable()
{
    co_return co_await waitAtMost(firstScreenReady(), kFirstScreenWait);
}

void AppRoot::setNavigatorView(QQuickItem *view)
{
    if (m_navigatorView == view)
        return;
    m_navigatorView = view;
    Q_EMIT navigatorViewChanged();
}

QObject *AppRoot::rootNavigatorContext() const
{
    if (!m_navigatorView)
        return nullptr;
    if (auto *top = m_navigatorView->property("currentItem").value<QQuickItem *>())
        return top;
    return m_navigatorView;
}

void AppRoot::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The root view's window is the app: hidden or minimised pauses it.
    if (change == ItemSceneChange && value.window)
        AppLifecycle::instance().watchWindow(value.window);
}

PreferencesStore &AppRoot::preferences()
{
    if (m_preferences)
        return *m_preferences;
    if (m_apiService && m_apiService->sessionStore())
        return m_apiService->sessionStore()->preferences();
    // Without the service's store the app still runs; nothing is persisted.
    if (!m_ownPreferences)
        m_ownPreferences = std::make_unique<InMemoryPreferencesStore>();
    return *m_ownPreferences;
}

ConnectivitySource &AppRoot::connectivity()
{
    return m_connectivity ? *m_connectivity : ChannelConnectivitySource::instance();
}

AppDataStore *AppRoot::appDataStore()
{
    if (!m_store) {
        m_store = std::make_unique<AppDataStore>(preferences());
        connect(m_store.get(), &AppDataStore::changed, this, &AppRoot::applyStore);
    }
    return m_store.get();
}

ZelProvider *AppRoot::zelProvider()
{
    if (!m_zel)
        m_zel = std::make_unique<ZelProvider>(m_coreChannelClient);
    return m_zel.get();
}

ApiProvider *AppRoot::apiProvider()
{
    if (!m_api && m_apiService)
        m_api.reset(createApiProvider());
    return m_api.get();
}

ConnectFlow *AppRoot::connectFlow()
{
    if (!m_connectFlow) {
        m_connectBackend = std::make_unique<AppDashboardBackend>();
        m_connectBackend->setContext(this);
        m_connectBackend->setConnectivitySource(&connectivity());
        // A child of the root, whose catalogue words its banners while no dashboard is shown.
        m_connectFlow = std::make_unique<ConnectFlow>(m_connectBackend.get(), this);
        connect(zelProvider(), &ZelProvider::stoppedForAccount, m_connectFlow.get(),
                &ConnectFlow::tunnelStoppedElsewhere);
    }
    return m_connectFlow.get();
}

ApiProvider *AppRoot::createApiProvider()
{
    auto *provider = new ApiProvider(*m_apiService);
    AppDataStore *store = appDataStore();
    ZelProvider *zel = zelProvider();
    provider->attachStore(store);
    provider->setZelProvider(zel);
    provider->setProductNames(&m_productNames);
    attachNodeSelection(provider, store, zel);
    NetworkChangeMonitor &monitor = NetworkChangeMonitor::instance();
    monitor.setConnectivitySource(&connectivity());
    attachNetworkChangeMonitor(monitor, *zel);
    // Discovery's network check asks the same monitor, so none of them can disagree
    // about whether there is a network.
    m_apiService->client().networkManager().setConnectivitySource(&connectivity());
    // Every connect's configuration goes through node selection's reorder.
    ConfigHelper::setReorderStep([](Json *config, std::optional<QString> zone) {
        return NodeSelection::instance().reorderDocument(config, std::move(zone));
    });
    // The ids the new-notice popup has shown live beside the app's settings.
    NoticeSeenIds::setPreferences(&preferences());
    m_startupChecks.setApiProvider(provider);
    // The one place an account's end is told to what outlives the screens.
    connect(provider, &ApiProvider::accountEnded, this, &AppRoot::endAccount);
    g_attachedRoot = this;
    return provider;
}

void AppRoot::attachNodeSelection(ApiProvider *provider, AppDataStore *store, ZelProvider *zel)
{
    m_tunnelSource = std::make_unique<ZelTunnelSource>(*zel);
    m_configSource = std::make_unique<AppDataStoreConfigSource>(*store);
    NodeSelection &selection = NodeSelection::instance();
    selection.setConnectivitySource(&connectivity());
    selection.setLifecycleSource(&AppLifecycle::instance());
    // The breaker's deadline lives beside the app's settings.
    selection.setPreferences(&preferences());
    NodeSelectionDeps deps;
    deps.tunnel = m_tunnelSource.get();
    deps.store = m_configSource.get();
    deps.isCountryRestricted = [provider](const QString &country) { return provider->isCountryRestricted(country); };
    deps.coreStatus = [client = QPointer<CoreChannelClient>(m_coreChannelClient)] { return askCoreStatus(client); };
    selection.attach(std::move(deps));
}

void AppRoot::detachProcessServices()
{
    if (g_attachedRoot != this)
        return;
    g_attachedRoot = nullptr;
    NodeSelection &selection = NodeSelection::instance();
    selection.detach();
    selection.setPreferences(nullptr);
    selection.setConnectivitySource(nullptr);
    NoticeSeenIds::setPreferences(nullptr);
    NetworkChangeMonitor &monitor = NetworkChangeMonitor::instance();
    monitor.detach();
    monitor.setConnectivitySource(nullptr);
    if (m_apiService) {
        NetworkManager &network = m_apiService->client().networkManager();
        if (network.connectivitySource() == &connectivity())
            network.setConnectivitySource(nullptr);
    }
}

void AppRoot::endAccount()
{
    // The start-up checks keep nothing of an account: they read the provider as they go.
    if (m_connectFlow)
        m_connectFlow->endAccount();
    NoticeBellShared::forgetAccount();
    // A share of the last account is no reason to reload the next one's bonuses.
    ShareBonusFlag::instance().consume();
    // What a banner on screen or waiting told was the last account's.
    ZelMessenger::clearAll();
}

QObjectList AppRoot::scopeValues() const
{
    // Innermost first, as the lookups walk them.
    auto *self = const_cast<AppRoot *>(this);
    QObjectList values;
    if (ApiProvider *api = self->apiProvider())
        values << api;
    values << self->zelProvider() << self->appDataStore() << self->connectFlow();
    return values;
}

void AppRoot::setPlatformDark(bool dark)
{
    m_platformDark = dark;
    applyStore();
}

void AppRoot::setSystemLocale(std::optional<WantedLocale> locale)
{
    m_systemLocale = std::move(locale);
    applyStore();
}

bool AppRoot::rightToLeft() const
{
    return isRightToLeftLanguage(m_localeTag);
}

void AppRoot::applyStore()
{
    AppDataStore *store = appDataStore();
    bool platformDark = false;
    if (m_platformDark)
        platformDark = *m_platformDark;
    else
        platformDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    const bool dark = store->isDarkMode(platformDark);

    std::optional<WantedLocale> wanted;
    if (const auto chosen = store->locale())
        wanted = WantedLocale{chosen->language, QString(), chosen->region};
    else
        wanted = m_systemLocale ? m_systemLocale : std::optional<WantedLocale>(systemLocale());
    const QString tag = matchSupportedLocale(wanted);

    m_localeTracker.update(tag);
    if (dark == m_dark && tag == m_localeTag)
        return;
    m_dark = dark;
    m_localeTag = tag;
    AppTheme::instance()->setDark(dark);
    Q_EMIT appearanceChanged();
}

void AppRoot::applyCatalogueTexts(QObject *catalogueObject)
{
    const auto *catalogue = qobject_cast<Catalogue *>(catalogueObject);
    const QString aud = catalogue && !catalogue->get_currencyAud().isEmpty() ? catalogue->get_currencyAud()
                                                                               : QStringLiteral("AUD");
    const QString usd = catalogue && !catalogue->get_currencyUsd().isEmpty() ? catalogue->get_currencyUsd()
                                                                               : QStringLiteral("USD");
    AppConstants::setAudLabel(aud);
    AppConstants::setUsdLabel(usd);
    AppConstants::setAudPrefix(currencyPrefix(aud, QStringLiteral("A$"), QStringLiteral("AUD")));
    AppConstants::setUsdPrefix(currencyPrefix(usd, QStringLiteral("US$"), QStringLiteral("USD")));
}

void AppRoot::requestLoginPrompt()
{
    if (m_promptShowing)
        return;
    m_promptShowing = true;
    // Never during a build: after the next frame, or the next turn without a window.
    std::weak_ptr<bool> alive = m_alive;
    auto fire = [this, alive]() {
        if (auto a = alive.lock(); a && *a)
            showPrompt();
    };
    if (QQuickWindow *w = window()) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(
            w, &QQuickWindow::afterFrameEnd, this,
            [connection, fire]() {
                QObject::disconnect(*connection);
                fire();
            },
            Qt::QueuedConnection);
        w->update();
        return;
    }
    appClock().schedule(std::chrono::microseconds(0), fire);
}

void AppRoot::showPrompt()
{
    // No window to show it on: drop the request so a later 401 can ask again.
    if (window() == nullptr || !isComponentComplete()) {
        m_promptShowing = false;
        return;
    }
    const auto config = appDataStore()->encodedConfig();
    m_hasSavedConfig = config && !config->isEmpty();
    m_promptOpen = true;
    Q_EMIT promptChanged();
}

void AppRoot::closePrompt()
{
    m_promptShowing = false;
    if (!m_promptOpen)
        return;
    m_promptOpen = false;
    Q_EMIT promptChanged();
}

void AppRoot::loginAgain()
{
    closePrompt();
    logoutThen(true);
}

void AppRoot::cancelPrompt()
{
    const bool offered = m_hasSavedConfig;
    closePrompt();
    if (offered)
        logoutThen(false);
}

QCoro::Task<void> AppRoot::logoutThen(bool goToLogin)
{
    std::weak_ptr<bool> alive = m_alive;
    if (ApiProvider *provider = apiProvider()) {
        try {
            co_await provider->logout(true);
        } catch (const std::exception &e) {
            qCWarning(lcAppRoot).noquote() << "[AppRoot] Local logout failed:" << e.what();
        }
    }
    if (auto a = alive.lock(); !a || !*a)
        co_return;
    if (goToLogin)
        m_router.go(QStringLiteral("/login"));
}

namespace {

const QUrl &appRootUrl()
{
    static const QUrl url(QStringLiteral("qrc:/Vantorel/Shell/AppRootView.qml"));
    return url;
}

void addImportPaths(QQmlEngine &engine)
{
    if (!engine.importPathList().contains(QStringLiteral("qrc:/")))
        engine.addImportPath(QStringLiteral("qrc:/"));
    if (!engine.importPathList().contains(QStringLiteral("qrc:/qt/qml")))
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

// The early compile started by prepareAppRoot; the engine's type loader keeps its
// result, which the synchronous load in createAppRoot then reuses or waits for.
QPointer<QQmlComponent> g_preparedRoot;
// The start-up screen's pictures built ahead by prepareAppRoot, for one engine. They
// live until the first screen is showable: by then its own pictures hold the same
// decodes, and dropping these earlier would cancel a decode still under way.
struct EarlyPictures
{
    QPointer<QQmlEngine> engine;
    QPointer<QQuickItem> pictures;
    bool done = false;
};

EarlyPictures &earlyPictures()
{
    static EarlyPictures early;
    return early;
}

} // namespace

void releaseEarlyPictures()
{
    EarlyPictures &early = earlyPictures();
    early.done = true;
    if (early.pictures)
        early.pictures->deleteLater();
}

void prepareAppRoot(QQmlEngine &engine, QSizeF size)
{
    if (g_preparedRoot)
        return;
    addImportPaths(engine);
    // First, and at once: the start-up screen's pictures at the size they will be shown.
    // Their decodes then run on the toolkit's image thread beside everything after, and
    // the screen's own pictures, the same at the same sizes, find them in the toolkit's
    // image cache, decoded or under way.
    EarlyPictures &early = earlyPictures();
    if (early.engine != &engine)
        early = EarlyPictures{&engine, nullptr, false};
    if (!size.isEmpty() && !early.done && !early.pictures) {
        const QUrl picturesUrl(QStringLiteral("qrc:/Vantorel/Shell/LandingPictures.qml"));
        // The pictures' QML compiles on the loader thread, where the toolkit's types load
        // first; the UI thread, which would only wait for it, meanwhile lays out the
        // screen's text, whose fonts its build would otherwise load.
        QQmlComponent ahead(&engine, picturesUrl, QQmlComponent::Asynchronous);
        LandingScreenController::warmUpText();
        // A file of the app's resources completes at once, the compile under way included.
        QQmlComponent component(&engine, picturesUrl, QQmlComponent::PreferSynchronous);
        QObject *object = component.isReady() ? component.createWithInitialProperties(
                                                    {{QStringLiteral("ahead"), true},
                                                     {QStringLiteral("width"), size.width()},
                                                     {QStringLiteral("height"), size.height()}})
                                              : nullptr;
        early.pictures = qobject_cast<QQuickItem *>(object);
        if (early.pictures) {
            // Gone with the engine at the latest.
            early.pictures->setParent(&engine);
        } else {
            // Only a head start is lost: the screen decodes its own.
            qCWarning(lcAppRoot).noquote() << "Cannot build the start-up pictures ahead:" << component.errorString();
            delete object;
        }
    }
    g_preparedRoot = new QQmlComponent(&engine, appRootUrl(), QQmlComponent::Asynchronous, &engine);
}

QQuickItem *createAppRoot(QQmlEngine &engine, ApiService *service, CoreChannelClient *client, PreferencesStore *preferences,
                          ConnectivitySource *connectivity, QSizeF size)
{
    addImportPaths(engine);
    QQmlComponent component(&engine, appRootUrl());
    // Its work is done: the loader's cache holds the compiled view.
    delete g_preparedRoot.data();
    if (component.isError()) {
        qCWarning(lcAppRoot).noquote() << "Cannot build the root view:" << component.errorString();
        return nullptr;
    }
    QObject *object = component.beginCreate(engine.rootContext());
    auto *root = qobject_cast<AppRoot *>(object);
    if (root == nullptr) {
        qCWarning(lcAppRoot).noquote() << "Cannot build the root view:" << component.errorString();
        delete object;
        return nullptr;
    }
    root->setApiService(service);
    root->setCoreChannelClient(client);
    root->setPreferences(preferences);
    root->setConnectivitySource(connectivity);
    // Before its children complete: the first screen lays out, and requests its
    // pictures, once, at the size it is shown.
    if (!size.isEmpty())
        root->setSize(size);
    component.completeCreate();
    return root;
}
