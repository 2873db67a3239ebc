#pragma once
// A connect from the tap to its outcome: the network, sign-in and membership gates, the
// service configuration (fetched or remembered), the pipeline, the start, the check five
// seconds after it with one retry on a fresh configuration, and the disconnect that ends
// what a start left armed.
//
// The app keeps one for its whole life (AppRoot, beside ZelProvider) and every dashboard
// drives that one: a tab change while a slow service holds the configuration must not
// drop the user's connect, so the attempt goes on to its end whatever became of the
// screen it started on, and a dashboard that comes back shows where it stands. Without
// the app's flow (a dashboard outside the root view) a dashboard makes its own.
//
// The flow works through a backend that lives as long as it does. Its banners go through
// that backend, so they still tell how a connect ended after its screen went; it
// navigates only through the dashboard attached at the time, so a connect ending in the
// background never pulls the user away from the screen they went to.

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

    explicit ConnectFlow(DashboardBackend *backend, QObject *parent = nullptr);
    ~ConnectFlow() override;

    DashboardBackend *backend() const { return m_backend; }

    // The dashboard on screen: its catalogue words the banners and its backend navigates.
    // The newest attached wins; detach only forgets the one given.
    void attach(QObject *screen, DashboardBackend *screenBackend);
    void detach(QObject *screen);
    QObject *attachedScreen() const { return m_screen; }

    // A tap is being handled, from the tap until its start request has returned.
    bool tapInFlight() const { return m_tapInFlight; }
    // Between the gates and the return of the start request.
    bool connectBusy() const { return m_connectBusy; }
    // A start whose outcome the post-start check has not judged yet.
    bool awaitingStart() const { return m_awaitingStart; }
    // The raw configuration of the last attempt or retry: the fallback when none can be had.
    std::optional<QString> lastConfig() const { return m_lastConfig; }

    // The tap on a stopped tunnel. A tap while an earlier one is still on its way to its
    // start is dropped: one connect at a time, whichever dashboard it came from.
    QCoro::Task<void> connectTunnel();
    // The tap on a running tunnel: a local stop that needs no network; nothing armed for
    // the last start may bring the tunnel back afterwards.
    void disconnectTunnel();

Q_SIGNALS:
    // connectBusy or awaitingStart changed.
    void changed();

private:
    QString text(QString (AppLocalizations::*pick)() const, const char *english) const;
    void goTo(const QString &location);
    void endAttempt();
    void cancelStartTimers();
    QCoro::Task<bool> refreshMembershipBeforeConnect();
    QCoro::Task<void> postStartCheck();
    QCoro::Task<void> retryCheck();

    QPointer<DashboardBackend> m_backend;
    QPointer<QObject> m_screen;
    QPointer<DashboardBackend> m_screenBackend;
    bool m_tapInFlight = false;
    bool m_connectBusy = false;
    bool m_awaitingStart = false;
    std::optional<QString> m_lastConfig;
    std::optional<QString> m_pendingConfig;
    std::optional<QString> m_retryConfig;
    OneShotTimer m_postStartTimer;
    OneShotTimer m_retryTimer;
};

// The app's flow above context (the root view's scope offers it); none outside the root.
ConnectFlow *connectFlowOf(const QObject *context);
