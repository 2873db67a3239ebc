#include "connectflow.h"

#include "apicallrunner.h"
#include "async.h"
#include "haptics.h"
#include "localizationscope.h"
#include "membershipexpiry.h"
#include "statescope.h"

#include <QDebug>
#include <QScopeGuard>

#include <utility>

using namespace std::chrono_literals;

namespace {

const QString kStarted = QStringLiteral("STARTED");
const QString kStopped = QStringLiteral("STOPPED");

bool nonEmpty(const std::optional<QString> &t) { return t && !t->isEmpty(); }

QString errorText() { return ApiCallRunner::errorText(std::current_exception()); }

// The configuration that came up becomes the stored one; a failed write is only logged.
QCoro::Task<> storeConfig(QPointer<DashboardBackend> backend, QString config)
{
    try {
        auto write = backend->setEncodedConfig(config);
        co_await write;
    } catch (...) {
        qWarning().noquote() << "[Dashboard] storing the configuration failed:" << errorText();
    }
}

} // namespace

ConnectFlow *connectFlowOf(const QObject *context)
{
    return static_cast<ConnectFlow *>(
        findScopeValue(context, [](QObject *v) { return qobject_cast<ConnectFlow *>(v) != nullptr; }));
}

ConnectFlow::ConnectFlow(DashboardBackend *backend, QObject *parent) : QObject(parent), m_backend(backend) {}

ConnectFlow::~ConnectFlow() = default;

void ConnectFlow::attach(QObject *screen, DashboardBackend *screenBackend)
{
    m_screen = screen;
    m_screenBackend = screenBackend;
}

void ConnectFlow::detach(QObject *screen)
{
    if (m_screen != screen)
        return;
    m_screen.clear();
    m_screenBackend.clear();
}

QString ConnectFlow::text(QString (AppLocalizations::*pick)() const, const char *english) const
{
    // The screen's words while one is shown, else those of the place the flow lives in.
    const AppLocalizations *c = m_screen ? catalogueOf(m_screen) : nullptr;
    if (!c)
        c = catalogueOf(this);
    return c ? (c->*pick)() : QString::fromUtf8(english);
}

void ConnectFlow::goTo(const QString &location)
{
    if (m_screen && m_screenBackend)
        m_screenBackend->goTo(location);
}

void ConnectFlow::endAttempt()
{
    m_connectBusy = false;
    m_awaitingStart = false;
    emit changed();
}

void ConnectFlow::cancelStartTimers()
{
    m_postStartTimer.cancel();
    m_retryTimer.cancel();
}

bool ConnectFlow::forgetStart()
{
    cancelStartTimers();
    // A check already under way ends at its next step.
    ++m_attempt;
    m_pendingConfig.reset();
    m_retryConfig.reset();
    return std::exchange(m_awaitingStart, false);
}

void ConnectFlow::disconnectTunnel()
{
    QPointer<DashboardBackend> b(m_backend);
    if (!b || !b->hasTunnel())
        return;
    b->clearLogs();
    if (forgetStart())
        emit changed();
    appHaptics().mediumImpact();
    b->toggle(m_lastConfig);
}

void ConnectFlow::tunnelStoppedElsewhere()
{
    // A restart waiting for this stop does not start either.
    m_restartConfig.reset();
    if (forgetStart())
        emit changed();
}

void ConnectFlow::startingWith(const std::optional<QString> &zone)
{
    m_startedZone = zone;
    m_startedForEndedAccount = false;
}

std::optional<std::optional<QString>> ConnectFlow::zoneOfEndedAccount() const
{
    if (!m_startedForEndedAccount || !m_backend || !m_backend->hasTunnel())
        return std::nullopt;
    const QString status = m_backend->tunnelStatus();
    if (status == kStopped || status == QLatin1String("INVALID"))
        return std::nullopt;
    return m_startedZone;
}

void ConnectFlow::endAccount()
{
    // A tunnel of that account may run on: it keeps naming the server it uses.
    if (m_backend && m_backend->hasTunnel() && m_backend->tunnelStatus() != kStopped)
        m_startedForEndedAccount = true;
    ++m_account;
    m_lastConfig.reset();
    m_restartConfig.reset();
    m_expiryNoticeShown = false;
    forgetStart();
    m_connectBusy = false;
    // The old account's tap ends at its next step; the next account may tap at once.
    m_tapInFlight = false;
    emit changed();
}

QCoro::Task<void> ConnectFlow::connectTunnel()
{
    QPointer<ConnectFlow> self(this);
    QPointer<DashboardBackend> b(m_backend);
    // The control is disabled while the tunnel is busy; a tap that gets through anyway
    // would meet a start or a stop under way.
    if (!b || !b->hasTunnel() || m_tapInFlight || m_restarting || b->tunnelBusy() || !b->canToggle())
        co_return;
    m_tapInFlight = true;
    const quint64 tap = ++m_tapSerial;
    const quint64 account = m_account;
    const auto landed = qScopeGuard([self, tap] {
        if (self && self->m_tapSerial == tap)
            self->m_tapInFlight = false;
    });
    // Now, not at this tap's own start: the last start's check or retry would otherwise
    // start the tunnel while this tap's gates or configuration still run, and this start
    // would then meet it.
    if (forgetStart())
        emit changed();
    b->clearLogs();

    // After each wait: a flow or backend gone, or an account that ended, ends the tap
    // without a word (endAccount has set the flags back).
    const bool network = co_await b->hasNetwork();
    if (!self || !b || m_account != account)
        co_return;
    if (!network) {
        appHaptics().lightImpact();
        b->showError(text(&AppLocalizations::noNetworkConnection,
                          "No network connection. Please check your Wi-Fi or mobile data."));
        co_return;
    }
    if (!b->hasAccount()) {
        b->showError(text(&AppLocalizations::serviceUnavailable, "Service unavailable"));
        co_return;
    }
    if (!b->isLoggedIn()) {
        // Nobody to sign in yet: the guest account comes once the service answers.
        if (b->sessionOwed()) {
            appHaptics().lightImpact();
            b->showError(text(&AppLocalizations::unableToConnectToServer, "Unable to connect to server"));
            co_return;
        }
        b->showWarning(text(&AppLocalizations::pleaseLoginToContinue, "Please login to continue"), 2500ms);
        goTo(QStringLiteral("/profile?showLoginGuide=true"));
        co_return;
    }
    if (!b->isMember() && b->isMembershipExpired() && b->membershipUnknown()) {
        // A membership that could not be read is not a missing one. It is read again,
        // and the next tap decides on what the service says.
        appHaptics().lightImpact();
        b->showError(text(&AppLocalizations::unableToConnectToServer, "Unable to connect to server"));
        (void)SharedTask<>(b->refreshMembership());
        co_return;
    }
    if (!b->isMember() && b->isMembershipExpired()) {
        b->showWarning(text(&AppLocalizations::pleaseActivateMembershipToContinue,
                            "Please activate a membership to continue"),
                       2500ms);
        goTo(QStringLiteral("/shop"));
        co_return;
    }
    const bool expired = co_await refreshMembershipBeforeConnect();
    if (!self || !b || m_account != account)
        co_return;
    if (expired) {
        appHaptics().lightImpact();
        b->showWarning(text(&AppLocalizations::membershipExpiredPleaseRenew,
                            "Your membership has expired. Please renew to continue."),
                       2500ms);
        goTo(QStringLiteral("/shop"));
        co_return;
    }

    appHaptics().mediumImpact();
    m_awaitingStart = true;
    m_connectBusy = true;
    emit changed();

    std::optional<QString> raw;
    try {
        raw = co_await b->getVpnConfig();
    } catch (...) {
        qWarning().noquote() << "[Dashboard] configuration fetch failed:" << errorText();
    }
    if (!self || m_account != account)
        co_return;
    if (!nonEmpty(raw))
        raw = m_lastConfig;
    if (!b) {
        endAttempt();
        co_return;
    }
    if (!nonEmpty(raw)) {
        b->showError(text(&AppLocalizations::serviceConfigurationNotAvailable,
                          "Service configuration not available. Please try again."));
        endAttempt();
        co_return;
    }

    const std::optional<QString> zone = b->hasStore() ? b->storedSelectedZone() : std::nullopt;
    QString built;
    try {
        built = co_await b->buildServiceConfig(*raw, zone);
    } catch (...) {
        qWarning().noquote() << "[Dashboard] configuration build failed:" << errorText();
        if (self && m_account == account) {
            if (b)
                b->showError(text(&AppLocalizations::failedToStartService, "Failed to start service"));
            endAttempt();
        }
        co_return;
    }
    if (!self || m_account != account)
        co_return;
    // What is remembered is what the service sent, so a later start rebuilds it with the
    // zone and rule files of that time.
    m_lastConfig = raw;
    m_pendingConfig = raw;
    if (!b) {
        endAttempt();
        co_return;
    }

    cancelStartTimers();
    ++m_attempt;
    startingWith(zone);
    try {
        co_await b->toggle(built);
    } catch (...) {
        qWarning().noquote() << "[Dashboard] start failed:" << errorText();
    }
    if (!self || m_account != account)
        co_return;
    m_connectBusy = false;
    emit changed();
    if (!m_awaitingStart)
        co_return; // stopped by the user meanwhile
    cancelStartTimers();
    m_postStartTimer.arm(kPostStartDelay, [this] { postStartCheck(); });
}

QCoro::Task<bool> ConnectFlow::refreshMembershipBeforeConnect()
{
    QPointer<ConnectFlow> self(this);
    QPointer<DashboardBackend> b(m_backend);
    if (!MembershipExpiry::isPast(MembershipExpiry::textOf(b)))
        co_return false;
    try {
        co_await b->refreshMembership();
    } catch (...) {
        qWarning().noquote() << "[Dashboard] membership refresh before connect failed: " + errorText();
        co_return false;
    }
    if (!self || !b)
        co_return false;
    co_return MembershipExpiry::isPast(MembershipExpiry::textOf(b));
}

QCoro::Task<void> ConnectFlow::postStartCheck()
{
    QPointer<ConnectFlow> self(this);
    QPointer<DashboardBackend> b(m_backend);
    if (!b || !b->hasTunnel())
        co_return;
    // A later connect or restart judges its own start: this check ends where it finds one.
    const quint64 attempt = m_attempt;
    const QString s = b->tunnelStatus();
    if (s == kStarted) {
        if (m_pendingConfig) {
            auto storing = storeConfig(b, *m_pendingConfig);
            co_await storing;
            if (!self || m_attempt != attempt)
                co_return;
            m_pendingConfig.reset();
            m_awaitingStart = false;
            emit changed();
        }
        co_return;
    }
    if (s != kStopped || !m_awaitingStart)
        co_return;

    bool expired = true;
    if (b->hasAccount()) {
        try {
            co_await b->refreshMembership();
        } catch (...) {
            qWarning().noquote() << "[Dashboard] membership refresh after a failed start failed:" << errorText();
        }
        if (!self || !b || m_attempt != attempt)
            co_return;
        expired = b->isStoredMembershipExpired();
    }
    if (expired) {
        m_awaitingStart = false;
        emit changed();
        b->showWarning(text(&AppLocalizations::membershipExpiredPleaseRenew,
                            "Your membership has expired. Please renew to continue."),
                       2500ms);
        goTo(QStringLiteral("/shop"));
        co_return;
    }

    std::optional<QString> fresh;
    try {
        fresh = co_await b->fetchVpnConfig(false);
    } catch (...) {
        qWarning().noquote() << "[Dashboard] fresh configuration fetch failed:" << errorText();
    }
    if (!self || m_attempt != attempt)
        co_return;
    if (b && nonEmpty(fresh) && m_awaitingStart) {
        const QString raw = *fresh;
        const std::optional<QString> zone = b->hasStore() ? b->storedSelectedZone() : std::nullopt;
        std::optional<QString> built;
        try {
            built = co_await b->buildServiceConfig(b->disableCacheFile(raw), zone);
        } catch (...) {
            qWarning().noquote() << "[Dashboard] configuration build failed:" << errorText();
        }
        if (!self || m_attempt != attempt)
            co_return;
        if (b && built && m_awaitingStart) {
            m_lastConfig = raw;
            m_retryConfig = raw;
            startingWith(zone);
            b->toggle(*built);
            m_retryTimer.arm(kPostStartDelay, [this] { retryCheck(); });
            co_return;
        }
    }
    if (!m_awaitingStart)
        co_return; // the user stopped it meanwhile
    m_awaitingStart = false;
    emit changed();
    if (b)
        b->showError(text(&AppLocalizations::failedToStartService, "Failed to start service"));
}

QCoro::Task<void> ConnectFlow::retryCheck()
{
    QPointer<ConnectFlow> self(this);
    QPointer<DashboardBackend> b(m_backend);
    if (!b || !b->hasTunnel())
        co_return;
    const quint64 attempt = m_attempt;
    if (b->tunnelStatus() == kStarted && m_retryConfig) {
        auto storing = storeConfig(b, *m_retryConfig);
        co_await storing;
        if (!self || m_attempt != attempt)
            co_return;
        m_retryConfig.reset();
        m_awaitingStart = false;
        emit changed();
        co_return;
    }
    m_awaitingStart = false;
    emit changed();
    b->showError(text(&AppLocalizations::failedToStartService, "Failed to start service"));
}

// ---- region and routing mode ----

QCoro::Task<void> ConnectFlow::applyNodeSelection(std::optional<QString> zone, bool fetchFresh, bool useStoredZone,
                                                  bool restartIfRunning)
{
    QPointer<ConnectFlow> self(this);
    QPointer<DashboardBackend> b(m_backend);
    if (!b || !b->hasAccount() || !b->isLoggedIn())
        co_return;
    // A choice of an account that ended meanwhile is neither stored nor applied.
    const quint64 account = m_account;
    std::optional<QString> raw;
    try {
        if (fetchFresh)
            raw = co_await b->refreshVpnConfig();
        else
            raw = co_await b->getVpnConfig();
    } catch (...) {
        qWarning().noquote() << "[Dashboard] configuration for the new choice failed:" << errorText();
        raw.reset();
    }
    if (!self || !b || m_account != account)
        co_return;
    if (!nonEmpty(raw)) {
        b->showError(text(&AppLocalizations::serviceConfigurationNotAvailable,
                          "Service configuration not available. Please try again."));
        co_return;
    }
    std::optional<QString> pipelineZone = zone;
    if (useStoredZone)
        pipelineZone = b->hasStore() ? b->storedSelectedZone() : std::nullopt;
    else if (b->hasStore())
        b->setSelectedZone(zone);

    QString built;
    try {
        built = co_await b->buildServiceConfig(*raw, pipelineZone);
    } catch (...) {
        qWarning().noquote() << "Error restarting service with new config: " + errorText();
        if (self && b && m_account == account)
            b->showError(text(&AppLocalizations::failedToStartService, "Failed to start service"));
        co_return;
    }
    if (!self || !b || m_account != account)
        co_return;
    emit changed();
    if (!restartIfRunning || !b->hasTunnel())
        co_return;
    if (m_restarting) {
        // The restart under way starts with the newest choice; one that comes after its
        // start went out finds the tunnel starting, as without a restart.
        m_restartConfig = built;
        m_restartZone = pipelineZone;
        co_return;
    }
    if (b->tunnelStatus() != kStarted)
        co_return;
    auto restart = restartWith(built, pipelineZone);
    co_await restart;
}

QCoro::Task<void> ConnectFlow::restartWith(QString built, std::optional<QString> zone)
{
    QPointer<ConnectFlow> self(this);
    QPointer<DashboardBackend> b(m_backend);
    if (!b)
        co_return;
    // A connect whose start was not judged yet is judged by the check after this start:
    // the old check would find the tunnel down for the restart and start it once more.
    const bool judging = m_awaitingStart;
    if (judging)
        cancelStartTimers();
    const quint64 account = m_account;
    ++m_attempt;
    m_restartConfig = std::move(built);
    m_restartZone = std::move(zone);
    m_restarting = true;
    emit changed();

    bool started = false;
    try {
        co_await b->toggle(std::nullopt);
        for (int i = 0; i < kRestartPolls && self && b && b->tunnelStatus() != kStopped; ++i)
            co_await sleepFor(kRestartPoll);
        // A stop that takes longer than the wait is left alone, without a word. The
        // configuration is gone when the account ended or the tunnel was stopped for a
        // sign-in meanwhile.
        if (self && b && b->tunnelStatus() == kStopped && m_restartConfig) {
            const QString config = *std::exchange(m_restartConfig, std::nullopt);
            started = true;
            startingWith(m_restartZone);
            co_await b->toggle(config);
        }
    } catch (...) {
        qWarning().noquote() << "Error restarting service with new config: " + errorText();
        if (self && b && m_account == account)
            b->showError(text(&AppLocalizations::failedToStartService, "Failed to start service"));
    }
    if (!self)
        co_return;
    m_restarting = false;
    m_restartConfig.reset();
    if (judging && m_awaitingStart) {
        if (started)
            m_postStartTimer.arm(kPostStartDelay, [this] { postStartCheck(); });
        else
            m_awaitingStart = false;
    }
    emit changed();
}

// ---- the stop after an expiry ----

void ConnectFlow::stopForExpiry()
{
    if (m_expiryStopInProgress || !m_backend)
        return;
    m_expiryStopInProgress = true;
    expiryStop();
}

QCoro::Task<void> ConnectFlow::expiryStop()
{
    QPointer<ConnectFlow> self(this);
    QPointer<DashboardBackend> b(m_backend);
    const quint64 account = m_account;
    bool confirmed = false;
    try {
        co_await b->toggle(std::nullopt);
        for (int i = 0; i < kExpiryPolls && self && b && b->tunnelStatus() == kStarted; ++i)
            co_await sleepFor(kExpiryPoll);
        confirmed = !b || b->tunnelStatus() != kStarted;
    } catch (...) {
        qWarning().noquote() << "[Dashboard] expiry disconnect failed: " + errorText();
    }
    if (!self)
        co_return;
    m_expiryStopInProgress = false;
    if (!confirmed) {
        qWarning().noquote()
            << "[Dashboard] expiry disconnect not confirmed (tunnel still STARTED); will retry on the next check";
        co_return;
    }
    // The notice and the refresh were the ended account's.
    if (m_expiryNoticeShown || !b || m_account != account)
        co_return;
    m_expiryNoticeShown = true;
    appHaptics().mediumImpact();
    b->showWarning(text(&AppLocalizations::membershipExpiredConnectionClosed,
                        "Your membership has expired, so the connection was closed. Please renew to reconnect."),
                   3s);
    refreshAfterExpiry();
}

QCoro::Task<void> ConnectFlow::refreshAfterExpiry()
{
    QPointer<DashboardBackend> b(m_backend);
    if (!b || !b->hasAccount() || !b->isLoggedIn())
        co_return;
    try {
        co_await b->refreshMembership();
    } catch (...) {
        qWarning().noquote() << "[Dashboard] membership refresh after expiry failed: " + errorText();
    }
}
