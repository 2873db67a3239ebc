#pragma once
// Everything the dashboard reads and drives, behind one seam: the tunnel, the account,
// the persisted choices, the configuration pipeline, the network, navigation and
// banners. The app wires it to ZelProvider, ApiProvider and AppDataStore; the tests put
// a scripted backend in its place. Every call may raise; the controller catches where
// its flow says so.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CancelGroup;
class ConnectFlow;

class DashboardBackend : public QObject
{
    Q_OBJECT
    // Known to QML so a screen can be handed any implementation.
    QML_ANONYMOUS

public:
    using PingCallback = std::function<void(const QVariantMap &, std::optional<int>)>;
    using OptText = std::optional<QString>;

    explicit DashboardBackend(QObject *parent = nullptr) : QObject(parent) {}

    // Tunnel. Without one, the status block and the connection control show nothing.
    virtual bool hasTunnel() const = 0;
    virtual QString tunnelStatus() const = 0;
    virtual bool tunnelBusy() const = 0;
    virtual bool canToggle() const = 0;
    virtual QString statusLabel() const = 0;
    virtual QString buttonLabel() const = 0;
    virtual QStringList logLines() const = 0;
    virtual QString exportLogsText() const = 0;
    virtual void clearLogs() = 0;
    // Stops a running tunnel, else starts one with config (ignored for a stop).
    virtual QCoro::Task<void> toggle(OptText config) = 0;
    virtual QCoro::Task<void> selectRoutingOutbound(bool global) = 0;

    virtual QCoro::Task<bool> hasNetwork() = 0;

    // Account.
    virtual bool hasAccount() const = 0;
    virtual bool isLoggedIn() const = 0;
    virtual bool isGuest() const = 0;
    virtual bool isMember() const = 0;
    virtual bool isMembershipExpired() const = 0;
    virtual bool isStoredMembershipExpired() const = 0;
    virtual OptText membershipExpiresAt() const = 0;
    virtual QCoro::Task<void> refreshMembership() = 0;
    // Whether the last membership refresh, or server list load, got nothing.
    virtual bool membershipLoadFailed() const { return false; }
    virtual bool serversLoadFailed() const { return false; }
    // No member record known and the last read got nothing: member or not cannot be told.
    virtual bool membershipUnknown() const { return false; }
    // No session because the service could not be reached yet; the start-up's guest
    // account is still owed.
    virtual bool sessionOwed() const { return false; }
    virtual QCoro::Task<OptText> getVpnConfig() = 0;
    virtual QCoro::Task<OptText> fetchVpnConfig(bool persist) = 0;
    virtual QCoro::Task<OptText> refreshVpnConfig() = 0;
    virtual QCoro::Task<void> setEncodedConfig(QString config) = 0;
    virtual QCoro::Task<void> loadServers() = 0;
    virtual QVariantList servers() const = 0;
    virtual bool isSmartZone() const = 0;
    virtual QString selectedZoneName() const = 0;
    virtual void setSelectedZoneName(const QString &name) = 0;
    virtual void selectZone(const QString &zone) = 0;
    virtual int serverCountPerRegionOffset() const = 0;
    virtual bool isCountryRestricted(const QString &country) const = 0;
    virtual bool showQuotaWarning() const = 0;
    virtual bool overQuota() const = 0;
    virtual qint64 monthUsageGb() const = 0;
    virtual qint64 monthCapGb() const = 0;

    // Persisted choices.
    virtual bool hasStore() const = 0;
    virtual OptText storedSelectedZone() const = 0;
    virtual void setSelectedZone(OptText zone) = 0;
    virtual bool routeModeGlobal() const = 0;
    virtual QCoro::Task<void> setRouteModeGlobal(bool global) = 0;
    virtual OptText storedMembershipExpiry() const = 0;
    virtual bool serviceLogsEnabled() const = 0;

    // Configuration pipeline.
    virtual QCoro::Task<QString> buildServiceConfig(QString raw, OptText zone) = 0;
    virtual QString disableCacheFile(const QString &raw) = 0;

    virtual QCoro::Task<void> pingServers(QList<QVariantMap> servers, std::shared_ptr<CancelGroup> group,
                                          PingCallback onResult) = 0;

    // The window is in the foreground.
    virtual bool isAppResumed() const = 0;

    // The connect flow that outlives the screen, when the app keeps one; none: the
    // dashboard makes its own.
    virtual ConnectFlow *connectFlow() const { return nullptr; }

    virtual void goTo(const QString &location) = 0;
    virtual void push(const QString &location) = 0;
    virtual void showError(const QString &message) = 0;
    virtual void showWarning(const QString &message, std::chrono::milliseconds duration) = 0;
    virtual void showInfo(const QString &message) = 0;

Q_SIGNALS:
    void tunnelChanged();
    void accountChanged();
    void storeChanged();
    void appResumed();
};
