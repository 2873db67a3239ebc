/*
 * Answers the dashboard by forwarding each question to a state object found from the view context.
 * The getters go through zel(), api() and store(), which call resolve() while their weak pointer
 * is empty; resolve() caches what it finds and ties its change signal to the matching dashboard
 * signal. Without the object a getter returns a neutral value and an action does nothing.
 * setContext() drops the cached objects, so the next reading searches from the new place. The
 * configuration steps, pings, network check and navigation need none of these objects.
 */
#include "appdashboardbackend.h"

#include "apiprovider.h"
#include "appdatastore.h"
#include "applifecycle.h"
#include "appsources.h"
#include "confighelper.h"
#include "connectflow.h"
#include "latencyprobe.h"
#include "statescope.h"
#include "zelmessenger.h"
#include "zelprovider.h"

#include <QDebug>

AppDashboardBackend::AppDashboardBackend(QObject *parent) : DashboardBackend(parent)
{
    setLifecycle(&AppLifecycle::instance());
}

// Defined here because the header only forward-declares Subscription, and destroying the
// unique_ptr needs the complete type.
AppDashboardBackend::~AppDashboardBackend() = default;

// The weak pointer also empties when the set object is destroyed, so lookups then fall back to the
// parent without a contextChanged signal.
QObject *AppDashboardBackend::context() const
{
    return m_context ? m_context.data() : parent();
}

void AppDashboardBackend::setContext(QObject *context)
{
    // Compares with the object that was set, not with the parent fallback. Setting the parent
    // explicitly therefore still counts as a change the first time.
    if (m_context == context)
        return;
    m_context = context;
    // What was found belongs to the old place.
    for (QObject *o : {static_cast<QObject *>(m_zel.data()), static_cast<QObject *>(m_api.data()),
                       static_cast<QObject *>(m_store.data())}) {
        // Must come before the pointers are cleared. A provider of the old place may live on, and
        // its changes would otherwise keep triggering this dashboard's signals.
        if (o)
            o->disconnect(this);
    }
    m_zel.clear();
    m_api.clear();
    m_store.clear();
    // Only the context change is announced here. The tunnel, account and store signals follow from
    // resolve() once a getter finds the new objects.
    Q_EMIT contextChanged();
}

void AppDashboardBackend::setLifecycle(AppLifecycle *lifecycle)
{
    m_lifecycle = lifecycle;
    // The old subscription goes first, so a replaced lifecycle no longer reports here. With null
    // there is no subscription at all, and isAppResumed() then answers true.
    m_lifecycleSubscription.reset();
    if (!lifecycle)
        return;
    QPointer<AppDashboardBackend> self(this);
    m_lifecycleSubscription = std::make_unique<Subscription>(lifecycle->observe([self](AppLifecycleState state) {
        if (self && state == AppLifecycleState::resumed)
            Q_EMIT self->appResumed();
    }));
}

// Const because the const getters call it; the cache is mutable and the cast serves the
// connections and signals. Each object is searched for only while its pointer is empty, so one
// that was found is not connected twice, and one that was destroyed is looked up again. Reading
// tunnelStatus() first may also find the account and the store, which queues up to three signals.
// An object still absent is searched for again at the next getter that needs it.
void AppDashboardBackend::resolve() const
{
    auto *self = const_cast<AppDashboardBackend *>(this);
    const QObject *at = context();
    if (!at)
        return;
    // A provider found later than the first reading: the bindings read again on the
    // next turn, not inside the reading that found it.
    auto announce = [self](void (DashboardBackend::*signal)()) {
        // Emitting at once would make a QML binding re-evaluate while it is still reading, which
        // QML reports as a binding loop. With self as the receiver, Qt drops the queued call if
        // the backend is destroyed first.
        QMetaObject::invokeMethod(
            self, [self, signal] { Q_EMIT(self->*signal)(); }, Qt::QueuedConnection);
    };
    if (!m_zel) {
        // The lookup returns a more general type, so an object that is not a ZelProvider counts as
        // not found.
        if (auto *z = qobject_cast<ZelProvider *>(zelProviderOf(at))) {
            m_zel = z;
            connect(z, &ZelProvider::changed, self, &DashboardBackend::tunnelChanged);
            announce(&DashboardBackend::tunnelChanged);
        }
    }
    if (!m_api) {
        if (ApiProvider *a = apiProviderOf(at)) {
            m_api = a;
            connect(a, &ApiProvider::changed, self, &DashboardBackend::accountChanged);
            announce(&DashboardBackend::accountChanged);
        }
    }
    if (!m_store) {
        if (AppDataStore *s = appDataStoreOf(at)) {
            m_store = s;
            connect(s, &AppDataStore::changed, self, &DashboardBackend::storeChanged);
            announce(&DashboardBackend::storeChanged);
        }
    }
}

// May still return null after the search, so every caller has to test the result.
ZelProvider *AppDashboardBackend::zel() const
{
    if (!m_zel)
        resolve();
    return m_zel;
}

ApiProvider *AppDashboardBackend::api() const
{
    if (!m_api)
        resolve();
    return m_api;
}

AppDataStore *AppDashboardBackend::store() const
{
    if (!m_store)
        resolve();
    return m_store;
}

// ---- tunnel ----

bool AppDashboardBackend::hasTunnel() const
{
    return zel() != nullptr;
}

QString AppDashboardBackend::tunnelStatus() const
{
    ZelProvider *z = zel();
    return z ? z->status() : QString();
}

bool AppDashboardBackend::tunnelBusy() const
{
    ZelProvider *z = zel();
    return z && z->isBusy();
}

bool AppDashboardBackend::canToggle() const
{
    ZelProvider *z = zel();
    return z && z->canToggle();
}

QString AppDashboardBackend::statusLabel() const
{
    ZelProvider *z = zel();
    return z ? z->statusLabel(context()) : QString();
}

QString AppDashboardBackend::buttonLabel() const
{
    ZelProvider *z = zel();
    return z ? z->buttonLabel(context()) : QString();
}

QStringList AppDashboardBackend::logLines() const
{
    ZelProvider *z = zel();
    return z ? z->logLines() : QStringList();
}

QString AppDashboardBackend::exportLogsText() const
{
    ZelProvider *z = zel();
    return z ? z->exportLogsText() : QString();
}

void AppDashboardBackend::clearLogs()
{
    if (ZelProvider *z = zel())
        z->clearLogs();
}

// The coroutine's frame owns config and the running task across the wait. The provider is not
// touched after the wait, and the context is read once at the start, so a later setContext() does
// not redirect a toggle under way. The other forwarding coroutines follow the same pattern.
QCoro::Task<void> AppDashboardBackend::toggle(OptText config)
{
    QPointer<ZelProvider> z = zel();
    if (!z)
        co_return;
    auto run = z->toggle(context(), config);
    co_await run;
}

QCoro::Task<void> AppDashboardBackend::selectRoutingOutbound(bool global)
{
    QPointer<ZelProvider> z = zel();
    if (!z)
        co_return;
    auto run = z->selectRoutingOutbound(global);
    co_await run;
}

QCoro::Task<bool> AppDashboardBackend::hasNetwork()
{
    ConnectivitySource *source = m_connectivity ? m_connectivity : &ChannelConnectivitySource::instance();
    QStringList types;
    try {
        auto query = source->currentTypes();
        types = co_await query;
    } catch (...) {
        // A query that throws counts as connected, unlike an empty list, which falls through to
        // false.
        co_return true;
    }
    // One usable entry is enough: {"none", "wifi"} gives true, {"none"} gives false.
    for (const QString &t : types) {
        if (t != QLatin1String("none"))
            co_return true;
    }
    co_return false;
}

// ---- account ----

bool AppDashboardBackend::hasAccount() const
{
    return api() != nullptr;
}

bool AppDashboardBackend::isLoggedIn() const
{
    ApiProvider *a = api();
    return a && a->isLoggedIn();
}

bool AppDashboardBackend::isGuest() const
{
    ApiProvider *a = api();
    return a && a->isGuest();
}

bool AppDashboardBackend::isMember() const
{
    ApiProvider *a = api();
    return a && a->isMember();
}

// An absent account counts as expired, whereas isMember() answers false. Both therefore lean
// towards no membership until the provider is found.
bool AppDashboardBackend::isMembershipExpired() const
{
    ApiProvider *a = api();
    return !a || a->isMembershipExpired();
}

bool AppDashboardBackend::isStoredMembershipExpired() const
{
    ApiProvider *a = api();
    return !a || a->isStoredMembershipExpired();
}

DashboardBackend::OptText AppDashboardBackend::membershipExpiresAt() const
{
    ApiProvider *a = api();
    return a ? a->membershipExpiresAt() : std::nullopt;
}

QCoro::Task<void> AppDashboardBackend::refreshMembership()
{
    QPointer<ApiProvider> a = api();
    if (!a)
        co_return;
    auto run = a->refreshMembership();
    co_await run;
}

// False without an account, because an absent provider is not a failed load; hasAccount() tells
// the two apart.
bool AppDashboardBackend::membershipLoadFailed() const
{
    const ApiProvider *a = api();
    return a && a->membershipLoad().failed;
}

bool AppDashboardBackend::membershipUnknown() const
{
    const ApiProvider *a = api();
    return a && a->isMembershipUnknown();
}

bool AppDashboardBackend::sessionOwed() const
{
    const ApiProvider *a = api();
    return a && a->isSessionOwed();
}

bool AppDashboardBackend::serversLoadFailed() const
{
    const ApiProvider *a = api();
    return a && a->serversLoad().failed;
}

// None can mean that there is no account object or that the provider had no configuration to give.
QCoro::Task<DashboardBackend::OptText> AppDashboardBackend::getVpnConfig()
{
    QPointer<ApiProvider> a = api();
    if (!a)
        co_return std::nullopt;
    auto run = a->getVpnConfig();
    OptText config = co_await run;
    co_return config;
}

QCoro::Task<DashboardBackend::OptText> AppDashboardBackend::fetchVpnConfig(bool persist)
{
    QPointer<ApiProvider> a = api();
    if (!a)
        co_return std::nullopt;
    // Callers choose only persist; the second argument is always false on this path.
    auto run = a->fetchVpnConfig(persist, false);
    OptText config = co_await run;
    co_return config;
}

QCoro::Task<DashboardBackend::OptText> AppDashboardBackend::refreshVpnConfig()
{
    QPointer<ApiProvider> a = api();
    if (!a)
        co_return std::nullopt;
    auto run = a->refreshVpnConfig();
    OptText config = co_await run;
    co_return config;
}

QCoro::Task<void> AppDashboardBackend::setEncodedConfig(QString config)
{
    QPointer<ApiProvider> a = api();
    if (!a)
        co_return;
    auto run = a->setEncodedConfig(config);
    co_await run;
}

QCoro::Task<void> AppDashboardBackend::loadServers()
{
    QPointer<ApiProvider> a = api();
    if (!a)
        co_return;
    auto run = a->loadServers();
    co_await run;
}

QVariantList AppDashboardBackend::servers() const
{
    ApiProvider *a = api();
    return a ? a->servers() : QVariantList();
}

bool AppDashboardBackend::isSmartZone() const
{
    ApiProvider *a = api();
    return a && a->isSmartZone();
}

QString AppDashboardBackend::selectedZoneName() const
{
    ApiProvider *a = api();
    return a ? a->selectedZoneName() : QString();
}

void AppDashboardBackend::setSelectedZoneName(const QString &name)
{
    if (ApiProvider *a = api())
        a->setSelectedZoneName(name);
}

void AppDashboardBackend::selectZone(const QString &zone)
{
    if (ApiProvider *a = api())
        a->selectZone(zone);
}

int AppDashboardBackend::serverCountPerRegionOffset() const
{
    ApiProvider *a = api();
    return a ? a->serverCountPerRegionOffset() : 0;
}

bool AppDashboardBackend::isCountryRestricted(const QString &country) const
{
    ApiProvider *a = api();
    return a && a->isCountryRestricted(country);
}

bool AppDashboardBackend::showQuotaWarning() const
{
    ApiProvider *a = api();
    return a && a->showQuotaWarning();
}

bool AppDashboardBackend::overQuota() const
{
    ApiProvider *a = api();
    return a && a->overQuota();
}

// Whole decimal gigabytes, cut.
qint64 AppDashboardBackend::monthUsageGb() const
{
    ApiProvider *a = api();
    // Integer division: 1,999,999,999 bytes give 1 and 999,999,999 give 0, the same 0 as without
    // an account.
    return a ? a->monthBytes() / 1'000'000'000 : 0;
}

// Cut like the usage, so a cap of 50,500,000,000 and a usage of 50,400,000,000 bytes both show 50.
// Equal figures do not prove that the quota is used up; overQuota() asks the provider instead.
qint64 AppDashboardBackend::monthCapGb() const
{
    ApiProvider *a = api();
    return a ? a->capBytes() / 1'000'000'000 : 0;
}

// ---- persisted choices ----

bool AppDashboardBackend::hasStore() const
{
    return store() != nullptr;
}

DashboardBackend::OptText AppDashboardBackend::storedSelectedZone() const
{
    AppDataStore *s = store();
    return s ? s->selectedZone() : std::nullopt;
}

void AppDashboardBackend::setSelectedZone(OptText zone)
{
    if (AppDataStore *s = store()) {
        const WriteResult written = s->setSelectedZone(zone);
        Q_UNUSED(written) // the store logs a failed write; the choice is kept in memory
    }
}

bool AppDashboardBackend::routeModeGlobal() const
{
    AppDataStore *s = store();
    return s && s->routeModeGlobal();
}

// Nothing is awaited here. QCoro tasks start eagerly, so the store has been told by the time the
// caller gets the task, even if it never awaits it.
QCoro::Task<void> AppDashboardBackend::setRouteModeGlobal(bool global)
{
    if (AppDataStore *s = store())
        s->setRouteModeGlobal(global);
    co_return;
}

DashboardBackend::OptText AppDashboardBackend::storedMembershipExpiry() const
{
    AppDataStore *s = store();
    return s ? s->membershipExpiredAt() : std::nullopt;
}

bool AppDashboardBackend::serviceLogsEnabled() const
{
    AppDataStore *s = store();
    return s && s->showServiceLogs();
}

// ---- pipeline, pings, lifecycle ----

QCoro::Task<QString> AppDashboardBackend::buildServiceConfig(QString raw, OptText zone)
{
    // Works without any provider, since the configuration and zone come from the caller and the
    // pipeline is static.
    auto run = ConfigHelper::buildServiceConfig(raw, zone);
    QString built = co_await run;
    co_return built;
}

QString AppDashboardBackend::disableCacheFile(const QString &raw)
{
    return ConfigHelper::disableCacheFile(raw);
}

QCoro::Task<void> AppDashboardBackend::pingServers(QList<QVariantMap> servers, std::shared_ptr<CancelGroup> group,
                                                   PingCallback onResult)
{
    auto run = LatencyProbe::pingServers(servers, group, onResult);
    co_await run;
}

bool AppDashboardBackend::isAppResumed() const
{
    return !m_lifecycle || m_lifecycle->state() == AppLifecycleState::resumed;
}

// Looked up on each call and not cached, so it follows a context change at once. The result is
// null when there is neither a context nor a parent.
ConnectFlow *AppDashboardBackend::connectFlow() const
{
    const QObject *at = context();
    return at ? connectFlowOf(at) : nullptr;
}

// ---- navigation and banners ----

void AppDashboardBackend::goTo(const QString &location)
{
    // Only emits; without a connected receiver the request has no effect.
    Q_EMIT goRequested(location);
}

void AppDashboardBackend::push(const QString &location)
{
    Q_EMIT pushRequested(location);
}

void AppDashboardBackend::showError(const QString &message)
{
    // Banners use the same context as the provider lookups, so setContext() also moves where they
    // are looked up.
    ZelMessenger::showError(context(), message);
}

void AppDashboardBackend::showWarning(const QString &message, std::chrono::milliseconds duration)
{
    ZelMessenger::showWarning(context(), message, duration);
}

void AppDashboardBackend::showInfo(const QString &message)
{
    ZelMessenger::showInfo(context(), message);
}
