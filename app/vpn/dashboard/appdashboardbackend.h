#pragma once
// The dashboard's seam over the app's own objects: ZelProvider, ApiProvider and
// AppDataStore found from the view context (any may be absent), the configuration
// pipeline, the server pings, the shared connectivity monitor, the app lifecycle and
// the banners. Navigation leaves as signals, so the screen's owner routes them.

#include "dashboardbackend.h"

#include <QMetaObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ApiProvider;
class AppDataStore;
class AppLifecycle;
class ConnectivitySource;
class Subscription;
class ZelProvider;

class AppDashboardBackend : public DashboardBackend
{
    Q_OBJECT
    QML_ELEMENT
    // Where the state objects, the catalogue and the banner host are looked up; the
    // object's parent when none is set.
    Q_PROPERTY(QObject *context READ context WRITE setContext NOTIFY contextChanged)

public:
    explicit AppDashboardBackend(QObject *parent = nullptr);
    ~AppDashboardBackend() override;

    QObject *context() const;
    void setContext(QObject *context);
    // The connectivity monitor that the network check asks; none: the process-wide one.
    void setConnectivitySource(ConnectivitySource *source) { m_connectivity = source; }
    void setLifecycle(AppLifecycle *lifecycle);

    // Tunnel.
    bool hasTunnel() const override;
    QString tunnelStatus() const override;
    bool tunnelBusy() const override;
    bool canToggle() const override;
    QString statusLabel() const override;
    QString buttonLabel() const override;
    QStringList logLines() const override;
    QString exportLogsText() const override;
    void clearLogs() override;
    QCoro::Task<void> toggle(OptText config) override;
    QCoro::Task<void> selectRoutingOutbound(bool global) override;

    // Any network up: a list with an entry other than "none". A monitor that cannot tell
    // does not hold the user back.
    QCoro::Task<bool> hasNetwork() override;

    // Account.
    bool hasAccount() const override;
    bool isLoggedIn() const override;
    bool isGuest() const override;
    bool isMember() const override;
    bool isMembershipExpired() const override;
    bool isStoredMembershipExpired() const override;
    OptText membershipExpiresAt() const override;
    QCoro::Task<void> refreshMembership() override;
    bool membershipLoadFailed() const override;
    bool membershipUnknown() const override;
    bool sessionOwed() const override;
    bool serversLoadFailed() const override;
    QCoro::Task<OptText> getVpnConfig() override;
    QCoro::Task<OptText> fetchVpnConfig(bool persist) override;
    QCoro::Task<OptText> refreshVpnConfig() override;
    QCoro::Task<void> setEncodedConfig(QString config) override;
    QCoro::Task<void> loadServers() override;
    QVariantList servers() const override;
    bool isSmartZone() const override;
    QString selectedZoneName() const override;
    void setSelectedZoneName(const QString &name) override;
    void selectZone(const QString &zone) override;
    int serverCountPerRegionOffset() const override;
    bool isCountryRestricted(const QString &country) const override;
    bool showQuotaWarning() const override;
    bool overQuota() const override;
    qint64 monthUsageGb() const override;
    qint64 monthCapGb() const override;

    // Persisted choices.
    bool hasStore() const override;
    OptText storedSelectedZone() const override;
    void setSelectedZone(OptText zone) override;
    bool routeModeGlobal() const override;
    QCoro::Task<void> setRouteModeGlobal(bool global) override;
    OptText storedMembershipExpiry() const override;
    bool serviceLogsEnabled() const override;

    // Configuration pipeline.
    QCoro::Task<QString> buildServiceConfig(QString raw, OptText zone) override;
    QString disableCacheFile(const QString &raw) override;

    QCoro::Task<void> pingServers(QList<QVariantMap> servers, std::shared_ptr<CancelGroup> group,
                                  PingCallback onResult) override;

    bool isAppResumed() const override;
    // The app's, from the root view's scope above the context.
    ConnectFlow *connectFlow() const override;

    void goTo(const QString &location) override;
    void push(const QString &location) override;
    void showError(const QString &message) override;
    void showWarning(const QString &message, std::chrono::milliseconds duration) override;
    void showInfo(const QString &message) override;

Q_SIGNALS:
    void contextChanged();
    // Replace the route stack with location / stack it on top.
    void goRequested(const QString &location);
    void pushRequested(const QString &location);

private:
    // Looks up what is not found yet and follows its notifications.
    void resolve() const;
    ZelProvider *zel() const;
    ApiProvider *api() const;
    AppDataStore *store() const;

    QPointer<QObject> m_context;
    mutable QPointer<ZelProvider> m_zel;
    mutable QPointer<ApiProvider> m_api;
    mutable QPointer<AppDataStore> m_store;
    ConnectivitySource *m_connectivity = nullptr;
    AppLifecycle *m_lifecycle = nullptr;
    std::unique_ptr<Subscription> m_lifecycleSubscription;
};
