#pragma once
// The dashboard's state and logic: the connection control, the region and routing-mode
// choices (what they ask of the tunnel runs in the app's ConnectFlow, which outlives
// this screen), the connecting dialog, the membership-expiry watch (its stop is the
// flow's too), the refresh and the server pings behind the latency badge.
// DashboardScreen.qml binds to it.

#include "connectflow.h"
#include "dashboardbackend.h"
#include "latencyprogress.h"
#include "oneshottimer.h"

#include "clock.h"
#include "views/pulltorefresh.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppLocalizations;
class AppTimer;
class CancelGroup;

class DashboardController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DashboardBackend *backend READ backend WRITE setBackend NOTIFY backendChanged)
    Q_PROPERTY(bool hasTunnel READ hasTunnel NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(bool cardBusy READ cardBusy NOTIFY changed)
    Q_PROPERTY(bool cardEnabled READ cardEnabled NOTIFY changed)
    Q_PROPERTY(QString cardStatusLabel READ cardStatusLabel NOTIFY changed)
    Q_PROPERTY(QString cardActionLabel READ cardActionLabel NOTIFY changed)
    Q_PROPERTY(bool connectBusy READ connectBusy NOTIFY changed)
    Q_PROPERTY(bool routingSwitching READ routingSwitching NOTIFY changed)
    Q_PROPERTY(bool routeModeGlobal READ routeModeGlobal NOTIFY changed)
    Q_PROPERTY(QString expandedSection READ expandedSection NOTIFY changed)
    Q_PROPERTY(QVariant latencyProgress READ latencyProgressValue NOTIFY changed)
    Q_PROPERTY(bool connectingDialogOpen READ connectingDialogOpen NOTIFY changed)
    Q_PROPERTY(bool isSmartZone READ isSmartZone NOTIFY changed)
    Q_PROPERTY(QString selectedZoneName READ selectedZoneName NOTIFY changed)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
    Q_PROPERTY(bool showQuotaWarning READ showQuotaWarning NOTIFY changed)
    Q_PROPERTY(bool overQuota READ overQuota NOTIFY changed)
    Q_PROPERTY(QString usageText READ usageText NOTIFY changed)
    Q_PROPERTY(bool serviceLogsEnabled READ serviceLogsEnabled NOTIFY changed)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY changed)
    // The page's pull-to-refresh action and the header's refresh button.
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)

public:
    static constexpr std::chrono::seconds kDialogDelay{5};
    static constexpr std::chrono::seconds kDialogRetry{1};
    static constexpr std::chrono::seconds kExpiryInterval{60};

    explicit DashboardController(QObject *parent = nullptr);
    ~DashboardController() override;

    DashboardBackend *backend() const { return m_backend; }
    void setBackend(DashboardBackend *backend);

    bool hasTunnel() const { return m_backend && m_backend->hasTunnel(); }
    bool hasAccount() const { return m_backend && m_backend->hasAccount(); }
    QString status() const;
    QString statusText() const;
    QString buttonLabel() const;
    bool cardBusy() const;
    bool cardEnabled() const;
    QString cardStatusLabel() const;
    QString cardActionLabel() const;
    // A connect on its way to its start, or a restart for a new region.
    bool connectBusy() const;
    bool awaitingStart() const;
    bool routingSwitching() const { return m_routingSwitching; }
    bool routeModeGlobal() const { return m_backend && m_backend->hasStore() && m_backend->routeModeGlobal(); }
    QString expandedSection() const { return m_expandedSection.value_or(QString()); }
    const std::optional<LatencyProgress> &latencyProgress() const { return m_latencyProgress; }
    QVariant latencyProgressValue() const;
    bool connectingDialogOpen() const { return m_connectingDialogOpen; }
    // The region the tunnel runs while it outlives the account that started it (after a
    // sign-out), else the account's choice.
    bool isSmartZone() const;
    QString selectedZoneName() const;
    bool isGuest() const { return hasAccount() && m_backend->isGuest(); }
    bool showQuotaWarning() const { return hasAccount() && m_backend->showQuotaWarning(); }
    bool overQuota() const { return hasAccount() && m_backend->overQuota(); }
    QString usageText() const;
    bool serviceLogsEnabled() const { return m_backend && m_backend->hasStore() && m_backend->serviceLogsEnabled(); }
    QStringList logLines() const { return hasTunnel() ? m_backend->logLines() : QStringList(); }
    std::optional<QString> lastConfig() const;
    // The flow this dashboard's control drives: the app's, found from the backend, or one
    // of its own. Resolved at start or at the first tap.
    ConnectFlow *connectFlow() const { return m_flow; }

    // Start of the screen's state: the first ping run, the listeners, the 60 s expiry
    // tick and the first expiry check. The view calls it after its first frame.
    Q_INVOKABLE void start();

    // The connection control's tap; wasStarted is whether the control was built while
    // the status was "STARTED". A connect goes on after this dashboard is gone.
    QCoro::Task<void> onConnectPressed(bool wasStarted);
    Q_INVOKABLE void connectPressed() { onConnectPressed(status() == QLatin1String("STARTED")); }

    // The picker's choice and the routing mode's rebuild; they go on after this dashboard.
    QCoro::Task<void> applyNodeSelection(std::optional<QString> zone = std::nullopt, bool fetchFresh = false,
                                         bool useStoredZone = false, bool restartIfRunning = true);
    QCoro::Task<void> setRoutingMode(bool global);
    Q_INVOKABLE void chooseRoutingMode(bool global);

    QCoro::Task<void> refresh();
    QCoro::Task<void> startServerPings(bool force = false);
    Q_INVOKABLE void refreshFromView() { refresh(); }
    RefreshHandler refreshHandler();

    void checkMembershipExpiry();

    // The region tile's flag and localised country name.
    Q_INVOKABLE QString flagFor(const QString &country) const;
    Q_INVOKABLE QString regionName(const QString &country, const QString &localeTag) const;

    // The region tile's tap: the server list opens at once with a cached list (which
    // refreshes behind it), or once the list has loaded when none is cached.
    Q_INVOKABLE void openServerList();
    QCoro::Task<void> showServerListDialog();
    // The guest banner's button: the registration screen on top of the dashboard.
    Q_INVOKABLE void openRegistration();
    // The usage row's information button: the usage-limit dialog.
    Q_INVOKABLE void openUsageInfo();
    Q_INVOKABLE void toggleLogsSection();
    Q_INVOKABLE void copyServiceLogs();
    // The connecting dialog was closed by the user or by the view.
    Q_INVOKABLE void connectingDialogClosed();
    // The view's first frame on screen, for the start-up trace.
    Q_INVOKABLE void firstFrame();

    bool shouldShowConnectingDialog() const;

Q_SIGNALS:
    void backendChanged();
    void changed();
    // The view opens or closes the connecting dialog on these.
    void showConnectingDialogRequested();
    void closeConnectingDialogRequested();
    void usageLimitDialogRequested();
    void serverListDialogRequested();

private:
    QString text(QString (AppLocalizations::*pick)() const, const char *english) const;
    // What the status and the card say while the tunnel or the flow is busy.
    QString busyText() const;
    ConnectFlow *resolveFlow();
    void updateConnectingDialog();
    void onConnectingDialogTimer();
    void showConnectingDialog();
    void closeConnectingDialog();
    void onPingResult(std::optional<int> latency);
    void detach();

    QPointer<DashboardBackend> m_backend;
    QPointer<ConnectFlow> m_flow;
    // Made when the backend offers no flow; goes with this dashboard.
    ConnectFlow *m_ownFlow = nullptr;
    std::optional<QString> m_expandedSection;
    OneShotTimer m_dialogTimer;
    bool m_dialogShownThisAttempt = false;
    bool m_lastDialogCondition = false;
    AppTimer *m_expiryTimer = nullptr;
    std::optional<LatencyProgress> m_latencyProgress;
    bool m_pingsStarted = false;
    std::shared_ptr<CancelGroup> m_pingGroup;
    bool m_routingSwitching = false;
    bool m_started = false;

    // The dialog belongs to this dashboard: a process-wide flag outlived a dashboard
    // destroyed with its dialog open and kept the dialog from ever showing again.
    bool m_connectingDialogOpen = false;
};
