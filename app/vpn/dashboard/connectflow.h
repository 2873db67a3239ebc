#pragma once
// What the user asked the tunnel to do, from the dashboard's controls to its outcome: a
// connect (the network, sign-in and membership gates, the service configuration fetched
// or remembered, the pipeline, the start, the check five seconds after it with one retry
// on a fresh configuration), the disconnect that ends what a start left armed, a region
// or routing-mode choice with the restart of a running tunnel, and the stop the expiry
// watch asks for with its notice.
//
// The app keeps one for its whole life (AppRoot, beside ZelProvider) and every dashboard
// drives that one: a tab change while a slow service holds the configuration, or while a
// restart waits for its stop, must not drop what the user asked for, so it goes on to its
// end whatever became of the screen it started on, and a dashboard that comes back shows
// where it stands. Without the app's flow (a dashboard outside the root view) a dashboard
// makes its own.
//
// The flow works through a backend that lives as long as it does. Its banners go through
// that backend, so they still tell how a connect, a restart or an expiry stop ended after
// its screen went; it navigates only through the dashboard attached at the time, so a
// connect ending in the background never pulls the user away from the screen they went to.
//
// Living that long, it outlives accounts too: what it keeps (configurations, the check
// after a start) belongs to the account it was made for and goes when that one ends.

#include "dashboardbackend.h"
#include "oneshottimer.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class AppLocalizations;

class ConnectFlow : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kPostStartDelay{5};
    // A restart waits this long for the stop, in steps of kRestartPoll.
    static constexpr std::chrono::milliseconds kRestartPoll{200};
    static constexpr int kRestartPolls = 20;
    // The expiry stop waits this long for the tunnel to leave "STARTED".
    static constexpr std::chrono::milliseconds kExpiryPoll{100};
    static constexpr int kExpiryPolls = 20;

    explicit ConnectFlow(DashboardBackend *backend, QObject *parent = nullptr);
    ~ConnectFlow() override;

    DashboardBackend *backend() const { return m_backend; }

    // The dashboard on screen: its catalogue words the banners and its backend navigates.
    // The newest attached wins; detach only forgets the one given.
    void attach(QObject *screen, DashboardBackend *screenBackend);
    void detach(QObject *screen);

    // Between the gates and the return of the start request.
    bool connectBusy() const { return m_connectBusy; }
    // A start whose outcome the post-start check has not judged yet.
    bool awaitingStart() const { return m_awaitingStart; }
    // A restart for a new region, from its stop until its start request has returned.
    bool restarting() const { return m_restarting; }
    // The raw configuration of the last attempt or retry: the fallback when none can be had.
    std::optional<QString> lastConfig() const { return m_lastConfig; }
    // The region the tunnel still running was started with (none inside: automatic), once
    // the account that started it ended: the tunnel goes on (a sign-out does not stop it)
    // and keeps its server while the next account's choice starts from nothing. None
    // while the account that started it is still signed in, or after the tunnel stopped.
    std::optional<std::optional<QString>> zoneOfEndedAccount() const;

    // The tap on a stopped tunnel. One connect at a time, whichever dashboard it came
    // from: a tap while an earlier one is still on its way to its start, while a restart
    // runs or while the tunnel is busy is dropped; one that goes ahead ends at once what
    // the last start left armed (its check, its retry), so nothing starts under it.
    QCoro::Task<void> connectTunnel();
    // The tap on a running tunnel: a local stop that needs no network; nothing armed for
    // the last start may bring the tunnel back afterwards.
    void disconnectTunnel();

    // A region choice (zone none: automatic) or, with fetchFresh and useStoredZone, a new
    // routing mode: the configuration is rebuilt and, with restartIfRunning, a running
    // tunnel is stopped and started with it. One restart at a time: a choice made while
    // one waits for its stop hands it the newer configuration.
    QCoro::Task<void> applyNodeSelection(std::optional<QString> zone, bool fetchFresh, bool useStoredZone,
                                         bool restartIfRunning);

    // The expiry watch found a running tunnel past its membership: stop it and, once it
    // is down, say so once per period of expiry and refresh the membership. A second call
    // while the stop runs does nothing.
    void stopForExpiry();
    // The watch found the membership current: the next expiry may say so again.
    void membershipCurrent() { m_expiryNoticeShown = false; }

    // The account the flow worked for ended (signed out, deleted, another one signed in):
    // its configurations go, what it armed is cancelled, and its work still under way
    // ends at its next step without a start, a store or a banner. A restart waiting for
    // its stop lets the stop finish and starts nothing.
    void endAccount();
    // The tunnel was stopped by the account side (a sign-in first stops it), not by the
    // flow: nothing armed for the last start may bring it back.
    void tunnelStoppedElsewhere();

Q_SIGNALS:
    // connectBusy, awaitingStart or restarting changed, or a choice rebuilt the configuration.
    void changed();

private:
    QString text(QString (AppLocalizations::*pick)() const, const char *english) const;
    void goTo(const QString &location);
    void endAttempt();
    void cancelStartTimers();
    // Ends what the last start left armed; true when a start was still awaited.
    bool forgetStart();
    QCoro::Task<bool> refreshMembershipBeforeConnect();
    QCoro::Task<void> postStartCheck();
    QCoro::Task<void> retryCheck();
    QCoro::Task<void> restartWith(QString built, std::optional<QString> zone);
    // A start goes out with a configuration built for zone.
    void startingWith(const std::optional<QString> &zone);
    QCoro::Task<void> expiryStop();
    QCoro::Task<void> refreshAfterExpiry();

    QPointer<DashboardBackend> m_backend;
    QPointer<QObject> m_screen;
    QPointer<DashboardBackend> m_screenBackend;
    // A tap is being handled, from the tap until its start request has returned; the
    // serial tells the tap that set it.
    bool m_tapInFlight = false;
    quint64 m_tapSerial = 0;
    // Counts the accounts the flow served: work that finds another one ends.
    quint64 m_account = 0;
    bool m_connectBusy = false;
    bool m_awaitingStart = false;
    bool m_restarting = false;
    bool m_expiryStopInProgress = false;
    bool m_expiryNoticeShown = false;
    std::optional<QString> m_lastConfig;
    std::optional<QString> m_pendingConfig;
    std::optional<QString> m_retryConfig;
    // The built configuration the running restart starts with, and its region.
    std::optional<QString> m_restartConfig;
    std::optional<QString> m_restartZone;
    // The region of the last start that went out; kept past the end of its account while
    // that tunnel runs.
    std::optional<QString> m_startedZone;
    bool m_startedForEndedAccount = false;
    // Counts the starts a check may judge: a check that finds a newer one ends.
    quint64 m_attempt = 0;
    OneShotTimer m_postStartTimer;
    OneShotTimer m_retryTimer;
};

// The app's flow above context (the root view's scope offers it); none outside the root.
ConnectFlow *connectFlowOf(const QObject *context);
