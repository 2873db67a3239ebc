#pragma once
// The root view: holds the app's three state objects for its whole life (outermost
// first: AppDataStore, ZelProvider, ApiProvider) and, beside them, the connect flow that
// outlives the dashboard it started on; picks theme and locale from the store, sets the
// currency texts, and owns the session-expired prompt.

#include "apiprovider.h"
#include "async.h"
#include "applocale.h"
#include "appdatastore.h"
#include "approuter.h"
#include "shopproductnames.h"
#include "startupchecks.h"
#include "statescope.h"
#include "zelprovider.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

class ApiService;
class AppDashboardBackend;
class AppDataStoreConfigSource;
class ConnectFlow;
class ConnectivitySource;
class CoreChannelClient;
class PreferencesStore;
class QQmlEngine;
class ZelTunnelSource;

class AppRoot : public QQuickItem, public StateScope
{
    Q_OBJECT
    Q_INTERFACES(StateScope)
    QML_ELEMENT
    Q_PROPERTY(AppDataStore *appDataStore READ appDataStore CONSTANT)
    Q_PROPERTY(ZelProvider *zelProvider READ zelProvider CONSTANT)
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider CONSTANT)
    Q_PROPERTY(AppRouter *router READ router CONSTANT)
    Q_PROPERTY(StartupChecks *startupChecks READ startupChecks CONSTANT)
    Q_PROPERTY(QString localeTag READ localeTag NOTIFY appearanceChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY appearanceChanged)
    Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY appearanceChanged)
    Q_PROPERTY(bool promptOpen READ promptOpen NOTIFY promptChanged)
    Q_PROPERTY(bool hasSavedConfig READ hasSavedConfig NOTIFY promptChanged)
    // Set by the view while its first screen is ready to be drawn whole (its pictures
    // decoded); main hands the root to the window once it is, or after kFirstScreenWait.
    Q_PROPERTY(bool firstScreenShowable READ firstScreenShowable WRITE setFirstScreenShowable NOTIFY
                   firstScreenShowableChanged)
    // The PageStack that follows the router; its page on top is the context of banners
    // shown without one.
    Q_PROPERTY(QQuickItem *navigatorView READ navigatorView WRITE setNavigatorView NOTIFY navigatorViewChanged)

public:
    // A picture that cannot be decoded in this time is not waited for.
    static constexpr std::chrono::milliseconds kFirstScreenWait{1500};

    explicit AppRoot(QQuickItem *parent = nullptr);
    ~AppRoot() override;

    // Set once by main before the first lookup; the preferences are those of the service.
    void setApiService(ApiService *service) { m_apiService = service; }
    void setCoreChannelClient(CoreChannelClient *client) { m_coreChannelClient = client; }
    void setPreferences(PreferencesStore *preferences) { m_preferences = preferences; }
    // The connectivity monitor node selection and the network monitor share; none: the
    // connectivity plug-in's channel.
    void setConnectivitySource(ConnectivitySource *source) { m_connectivity = source; }
    // Where the system's dark preference and locale come from; tests fix them.
    void setPlatformDark(bool dark);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setSystemLocale(std::optional<WantedLocale> locale);

    AppDataStore *appDataStore();
    ZelProvider *zelProvider();
    ApiProvider *apiProvider();
    // The dashboards' connects run here, on a backend whose context is this root.
    ConnectFlow *connectFlow();
    AppRouter *router() { return &m_router; }
    // The plans' localised names, for the screens outside the shop (the wallet).
    ProductNames &productNames() { return m_productNames; }
    // The start-up checks screen's checks, which go on after the screen has left.
    StartupChecks *startupChecks() { return &m_startupChecks; }
    QObjectList scopeValues() const override;

    QString localeTag() const { return m_localeTag; }
    std::optional<QString> lastLanguageCode() const { return m_localeTracker.lastLanguageCode(); }
    bool rightToLeft() const;
    bool darkTheme() const { return m_dark; }

    // The session-expired prompt: at most one at a time, shown after the next frame.
    void requestLoginPrompt();
    bool promptShowing() const { return m_promptShowing; }
    bool promptOpen() const { return m_promptOpen; }
    bool hasSavedConfig() const { return m_hasSavedConfig; }
    // The prompt's buttons. Each closes it first; closing by any means is a skip.
    Q_INVOKABLE void loginAgain();
    Q_INVOKABLE void cancelPrompt();
    Q_INVOKABLE void closePrompt();

    // The catalogue's texts for this build: currency labels and prefixes.
    Q_INVOKABLE void applyCatalogueTexts(QObject *catalogue);

    bool firstScreenShowable() const { return m_firstScreenShowable; }
    void setFirstScreenShowable(bool showable);
    // Completes the first time the first screen is showable.
    SharedTask<> firstScreenReady() const { return m_firstScreen.future(); }
    // Waits for that at most kFirstScreenWait; true when it came in time.
    QCoro::Task<bool> untilFirstScreenShowable();

    QQuickItem *navigatorView() const { return m_navigatorView; }
    void setNavigatorView(QQuickItem *view);
    // The root navigator's current context: the page on top, else the stack itself.
    QObject *rootNavigatorContext() const;

Q_SIGNALS:
    void appearanceChanged();
    void promptChanged();
    void navigatorViewChanged();
    void firstScreenShowableChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    ApiProvider *createApiProvider();
    PreferencesStore &preferences();
    ConnectivitySource &connectivity();
    void attachNodeSelection(ApiProvider *provider, AppDataStore *store, ZelProvider *zel);
    // The provider announced an account's end: what the app keeps for it beyond a screen
    // goes with it.
    void endAccount();
    void detachProcessServices();
    void applyStore();
    void showPrompt();
    QCoro::Task<void> logoutThen(bool goToLogin);

    ApiService *m_apiService = nullptr;
    CoreChannelClient *m_coreChannelClient = nullptr;
    PreferencesStore *m_preferences = nullptr;
    ConnectivitySource *m_connectivity = nullptr;
    std::unique_ptr<PreferencesStore> m_ownPreferences;
    std::unique_ptr<AppDataStore> m_store;
    std::unique_ptr<ZelProvider> m_zel;
    // What node selection reads of the store and the provider, for as long as they live.
    std::unique_ptr<ZelTunnelSource> m_tunnelSource;
    std::unique_ptr<AppDataStoreConfigSource> m_configSource;
    std::unique_ptr<ApiProvider> m_api;
    std::unique_ptr<AppDashboardBackend> m_connectBackend;
    std::unique_ptr<ConnectFlow> m_connectFlow;
    StartupChecks m_startupChecks;
    AppRouter m_router;
    ShopProductNames m_productNames{this};
    QPointer<QQuickItem> m_navigatorView;
    QString m_localeTag = QStringLiteral("en");
    LocaleTracker m_localeTracker;
    bool m_dark = false;
    std::optional<bool> m_platformDark;
    std::optional<WantedLocale> m_systemLocale;
    bool m_promptShowing = false;
    bool m_promptOpen = false;
    bool m_hasSavedConfig = false;
    bool m_firstScreenShowable = false;
    Promise<> m_firstScreen;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Starts compiling the root view's QML on the engine's loader thread, so that
// createAppRoot finds it compiled, or already under way, when it runs; with the size the
// root will have, it first starts decoding the start-up screen's pictures at that size.
// Optional.
void prepareAppRoot(QQmlEngine &engine, QSizeF size = {});
// Drops the pictures prepareAppRoot built ahead (the first screen shows its own); none
// are built after this.
void releaseEarlyPictures();
// Builds the root view's QML (AppRootView.qml) on the engine, at `size` when one is given
// (the size it takes in the window), so its first screen builds once; nullptr on failure.
QQuickItem *createAppRoot(QQmlEngine &engine, ApiService *service, CoreChannelClient *client,
                          PreferencesStore *preferences = nullptr, ConnectivitySource *connectivity = nullptr,
                          QSizeF size = {});
