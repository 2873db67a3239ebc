#pragma once
// The dashboard's state and logic: the connect and disconnect paths with their gates,
// the check five seconds after a start (one retry on a fresh configuration), the region
// and routing-mode changes, the connecting dialog, the membership-expiry watch, the
// refresh and the server pings behind the latency badge. DashboardScreen.qml binds to it.

#include "dashboardbackend.h"
#include "latencyprogress.h"

#include "clock.h"
#include "views/pulltorefresh.h"

#include <QDateTime>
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
    static constexpr std::chrono::seconds kPostStartDelay{5};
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
    bool connectBusy() const { return m_connectBusy; }
    bool awaitingStart() const { return m_awaitingStart; }
    bool routingSwitching() const { return m_routingSwitching; }
    bool routeModeGlobal() const { return m_backend && m_backend->hasStore() && m_backend->routeModeGlobal(); }
    QString expandedSection() const { return m_expandedSection.value_or(QString()); }
    const std::optional<LatencyProgress> &latencyProgress() const { return m_latencyProgress; }
    QVariant latencyProgressValue() const;
    bool connectingDialogOpen() const { return m_connectingDialogOpen; }
    bool isSmartZone() const { return hasAccount() && m_backend->isSmartZone(); }
    QString selectedZoneName() const { return hasAccount() ? m_backend->selectedZoneName() : QString(); }
    bool isGuest() const { return hasAccount() && m_backend->isGuest(); }
    bool showQuotaWarning() const { return hasAccount() && m_backend->showQuotaWarning(); }
    bool overQuota() const { return hasAccount() && m_backend->overQuota(); }
    QString usageText() const;
    bool serviceLogsEnabled() const { return m_backend && m_backend->hasStore() && m_backend->serviceLogsEnabled(); }
    QStringList logLines() const { return hasTunnel() ? m_backend->logLines() : QStringList(); }
    std::optional<QString> lastConfig() const { return m_lastConfig; }

    // Start of the screen's state: the first ping run, the listeners, the 60 s expiry
    // tick and the first expiry check. The view calls it after its first frame.
    Q_INVOKABLE void start();

    // The connection control's tap; wasStarted is whether the control was built while
    // the status was "STARTED".
    QCoro::Task<void> onConnectPressed(bool wasStarted);
    Q_INVOKABLE void connectPressed() { onConnectPressed(status() == QLatin1String("STARTED")); }

    QCoro::Task<void> applyNodeSelection(std::optional<QString> zone = std::nullopt, bool fetchFresh = false,
                                         bool useStoredZone = false, bool restartIfRunning = true);
    QCoro::Task<void> setRoutingMode(bool global);
    Q_INVOKABLE void chooseRoutingMode(bool global);

    QCoro::Task<void> refresh();
    QCoro::Task<void> startServerPings(bool force = false);
    Q_INVOKABLE void refreshFromView() { refresh(); }
    RefreshHandler refreshHandler();

    void checkMembershipExpiry();
    std::optional<QString> membershipExpiryText() const;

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

    // A date-time with a zone as given, one without as those calendar fields in UTC.
    static std::optional<QDateTime> parseExpiry(const std::optional<QString> &text);
    bool isExpiryPast(const std::optional<QString> &text) const;
    static std::optional<QString> firstNonBlank(const std::optional<QString> &a, const std::optional<QString> &b);
    bool shouldShowConnectingDialog() const;

    // The process-wide dialog flag; tests reset it between cases.

Q_SIGNALS:
    void backendChanged();
    void changed();
    // The view opens or closes the connecting dialog on these.
    void showConnectingDialogRequested();
    void closeConnectingDialogRequested();
    void usageLimitDialogRequested();
    void serverListDialogRequested();

private:
    class OneShot
    {
    public:
        void arm(std::chrono::microseconds d, std::function<void()> fn);
        void cancel();
        bool active() const { return m_id != 0; }
        ~OneShot() { cancel(); }

    private:
        Clock::TimerId m_id = 0;
    };

    QString text(QString (AppLocalizations::*pick)() const, const char *english) const;
    void updateConnectingDialog();
    void onConnectingDialogTimer();
    void showConnectingDialog();
    void closeConnectingDialog();
    QCoro::Task<void> postStartCheck();
    QCoro::Task<void> retryCheck();
    QCoro::Task<bool> refreshMembershipBeforeConnect();
    QCoro::Task<void> expiryDisconnect();
    QCoro::Task<bool> waitWhileStarted();
    QCoro::Task<void> refreshAfterExpiry();
    void onPingResult(std::optional<int> latency);
    void cancelStartTimers();
    void detach();

    QPointer<DashboardBackend> m_backend;
    std::optional<QString> m_expandedSection;
    std::optional<QString> m_lastConfig;
    bool m_awaitingStart = false;
    bool m_connectBusy = false;
    OneShot m_postStartTimer;
    OneShot m_retryTimer;
    std::optional<QString> m_retryConfig;
    std::optional<QString> m_pendingConfig;
    OneShot m_dialogTimer;
    bool m_dialogShownThisAttempt = false;
    bool m_lastDialogCondition = false;
    AppTimer *m_expiryTimer = nullptr;
    bool m_expiryDisconnectInProgress = false;
    bool m_expiryNoticeShown = false;
    std::optional<LatencyProgress> m_latencyProgress;
    bool m_pingsStarted = false;
    std::shared_ptr<CancelGroup> m_pingGroup;
    bool m_routingSwitching = false;
    bool m_started = false;

    // The dialog belongs to this dashboard: a process-wide flag outlived a dashboard
    // destroyed with its dialog open and kept the dialog from ever showing again.
    bool m_connectingDialogOpen = false;
};
