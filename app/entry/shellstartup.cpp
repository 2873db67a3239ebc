#include "shellstartup.h"

#include "apiservice.h"
#include "approot.h"
#include "appsources.h"
#include "preferences.h"
#include "unauthenticated.h"

#include <memory>

namespace {

class ShellStartup final : public AppStartup
{
public:
    QCoro::Task<void> initializeApiService() override
    {
        ApiService &service = ApiService::instance();
        service.setUnauthenticatedHandler(&onClientUnauthenticated);
        // The start-up sequence may reach discovery's network check before the root
        // view exists: it asks the connectivity plug-in from the start.
        service.client().networkManager().setConnectivitySource(&ChannelConnectivitySource::instance());
        m_preferences = std::make_unique<FilePreferencesStore>(FilePreferencesStore::defaultPath());
        co_await service.initialize(*m_preferences);
        m_initialized = true;
    }
    void ensureStartupSequence() override { ApiService::instance().ensureStartupSequence(); }
    void prepareRootView(QQmlEngine &engine, QSizeF size) override { prepareAppRoot(engine, size); }
    QQuickItem *createRootView(QQmlEngine &engine, CoreChannelClient &client, QSizeF size) override
    {
        // After a failed initialise the root view still runs, on a store of its own.
        return createAppRoot(engine, &ApiService::instance(), &client, m_initialized ? m_preferences.get() : nullptr,
                             nullptr, size);
    }
    QCoro::Task<void> untilRootViewReady(QQuickItem &root) override
    {
        if (auto *appRoot = qobject_cast<AppRoot *>(&root))
            co_await appRoot->untilFirstScreenShowable();
    }

private:
    std::unique_ptr<FilePreferencesStore> m_preferences;
    bool m_initialized = false;
};

} // namespace

AppStartup &shellStartup()
{
    static ShellStartup startup;
    return startup;
}
