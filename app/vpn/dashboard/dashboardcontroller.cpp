/*
 * Turns the state of the tunnel, the account and the connect flow into what the dashboard view
 * shows, and passes the user's choices on. setBackend() drops the old wiring, and start() then
 * resolves the flow, begins the pings and connects the listeners. Changes from the backend and the
 * flow come back as changed(), on which the view's bindings read the getters again. Work that must
 * survive the screen is handed to the ConnectFlow. The other coroutines hold QPointers to this
 * object and the backend and test them after an await, since either can be gone by then.
 */
#include "dashboardcontroller.h"

#include "apicallrunner.h"
#include "connectflow.h"
#include "haptics.h"
#include "membershipexpiry.h"
#include "startuptrace.h"

#include "keyedtaskpool.h"
#include "localizationscope.h"
#include "regionnames.h"

#include <QDebug>
#include <QGuiApplication>
#include <QClipboard>

using namespace std::chrono_literals;

namespace {

// Compared with tunnelStatus() as plain text, so they must match the backend's spelling exactly.
// The header's connectPressed() has its own "STARTED" literal, which has to change together with
// this one.
const QString kStarted = QStringLiteral("STARTED");
const QString kStopped = QStringLiteral("STOPPED");
const QString kStarting = QStringLiteral("STARTING");
const QString kStopping = QStringLiteral("STOPPING");
const QString kInvalid = QStringLiteral("INVALID");

// Call it from inside a catch block: elsewhere std::current_exception() is null and there is no
// error to describe.
QString errorText() { return ApiCallRunner::errorText(std::current_exception()); }

} // namespace

DashboardController::DashboardController(QObject *parent) : QObject(parent) {}

DashboardController::~DashboardController()
{
    detach();
}

// Undoes what start() and resolveFlow() set up, and runs both on destruction and on a change of
// backend. An app-wide flow lives on after this call, so it must drop its connections and its
// attachment to this object. m_flow is cleared before the own flow is deleted, as both may point
// to the same object.
void DashboardController::detach()
{
    m_dialogTimer.cancel();
    if (m_expiryTimer) {
        m_expiryTimer->stop();
        delete m_expiryTimer;
        m_expiryTimer = nullptr;
    }
    if (m_pingGroup)
        m_pingGroup->cancelAll();
    if (m_backend)
        m_backend->disconnect(this);
    if (m_flow) {
        m_flow->disconnect(this);
        m_flow->detach(this);
    }
    m_flow.clear();
    delete m_ownFlow;
    m_ownFlow = nullptr;
}

// Finds the flow on first use and returns the cached one afterwards, so attach and connect run
// once per flow. Returns null without a backend. m_flow has to be set before
// updateConnectingDialog(), because connectBusy() reads the flow through it.
ConnectFlow *DashboardController::resolveFlow()
{
    if (m_flow || !m_backend)
        return m_flow;
    ConnectFlow *flow = m_backend->connectFlow();
    // The fallback flow is kept in m_ownFlow as well, which is how detach() tells a flow it must
    // delete from one that belongs to the app.
    if (!flow)
        flow = m_ownFlow = new ConnectFlow(m_backend, this);
    m_flow = flow;
    flow->attach(this, m_backend);
    connect(flow, &ConnectFlow::changed, this, [this] {
        updateConnectingDialog();
        emit changed();
    });
    // A connect that was running before this dashboard came shows at once.
    updateConnectingDialog();
    emit changed();
    return flow;
}

bool DashboardController::isSmartZone() const
{
    // The result is an optional inside an optional. An empty outer one means no such tunnel runs,
    // and the account's choice counts; an outer value with an empty inner one means the running
    // tunnel uses the smart zone, which gives true here and an empty name in selectedZoneName().
    if (const auto running = m_flow ? m_flow->zoneOfEndedAccount() : std::nullopt)
        return !running->has_value();
    return hasAccount() && m_backend->isSmartZone();
}

QString DashboardController::selectedZoneName() const
{
    if (const auto running = m_flow ? m_flow->zoneOfEndedAccount() : std::nullopt)
        return running->value_or(QString());
    return hasAccount() ? m_backend->selectedZoneName() : QString();
}

bool DashboardController::connectBusy() const
{
    return m_flow && (m_flow->connectBusy() || m_flow->restarting());
}

bool DashboardController::awaitingStart() const
{
    return m_flow && m_flow->awaitingStart();
}

std::optional<QString> DashboardController::lastConfig() const
{
    return m_flow ? m_flow->lastConfig() : std::nullopt;
}

void DashboardController::setBackend(DashboardBackend *backend)
{
    if (m_backend == backend)
        return;
    // Must come before m_backend is replaced, since it disconnects from the old backend through
    // that pointer. Clearing m_started lets start() wire the new backend; until it is called
    // again, the new backend's signals are not heard.
    detach();
    m_backend = backend;
    m_started = false;
    emit backendChanged();
    emit changed();
}

// Takes the catalogue's getter as a member pointer, so the translation is looked up at each call;
// the English text stands in when no catalogue is found.
QString DashboardController::text(QString (AppLocalizations::*pick)() const, const char *english) const
{
    if (const AppLocalizations *c = catalogueOf(this))
        return (c->*pick)();
    return QString::fromUtf8(english);
}

// ---- what the view shows ----

QString DashboardController::status() const
{
    return hasTunnel() ? m_backend->tunnelStatus() : QString();
}

QString DashboardController::statusText() const
{
    if (!hasTunnel())
        return {};
    if (!m_backend->tunnelBusy() && !connectBusy())
        return m_backend->statusLabel();
    return busyText();
}

QString DashboardController::busyText() const
{
    // A restart for a new region is busy while the tunnel still goes down.
    const QString s = status();
    // For a region restart the text follows the tunnel: with the flow busy and the status STARTED
    // it reads "Disconnecting...", and once the status is STOPPED it reads "Connecting...".
    if (s == kStarted || s == kStopping)
        return text(&AppLocalizations::disconnecting, "Disconnecting...");
    return text(&AppLocalizations::connecting, "Connecting...");
}

QString DashboardController::buttonLabel() const
{
    return hasTunnel() ? m_backend->buttonLabel() : QString();
}

bool DashboardController::cardBusy() const
{
    return hasTunnel() && (m_backend->tunnelBusy() || connectBusy());
}

bool DashboardController::cardEnabled() const
{
    return hasTunnel() && m_backend->canToggle() && !cardBusy();
}

QString DashboardController::cardActionLabel() const
{
    if (!hasTunnel())
        return {};
    // The backend's own label is used while the tunnel itself is busy. When the flow alone is busy
    // the backend does not report it, so the text has to come from busyText().
    if (connectBusy() && !m_backend->tunnelBusy())
        return busyText();
    return m_backend->buttonLabel();
}

QString DashboardController::cardStatusLabel() const
{
    if (!hasTunnel())
        return {};
    return cardBusy() ? cardActionLabel() : m_backend->statusLabel();
}

QVariant DashboardController::latencyProgressValue() const
{
    return m_latencyProgress ? QVariant::fromValue(*m_latencyProgress) : QVariant();
}

QString DashboardController::usageText() const
{
    if (!hasAccount())
        return {};
    const int used = int(m_backend->monthUsageGb());
    const int cap = int(m_backend->monthCapGb());
    if (const AppLocalizations *c = catalogueOf(this))
        return c->monthlyUsageLimitValue(used, cap);
    // With 12 used of 50 this gives "Monthly Usage Limit: 12G/50G".
    return QStringLiteral("Monthly Usage Limit: %1G/%2G").arg(used).arg(cap);
}

// ---- start of the state ----

void DashboardController::start()
{
    // The guard keeps a second call from connecting the lambdas below twice, which would run each
    // of them twice per signal.
    if (!m_backend || m_started)
        return;
    m_started = true;
    resolveFlow();
    // The task is dropped on purpose: a QCoro task starts running at once and goes on without its
    // handle, so the pings do not hold up the rest of the start.
    startServerPings();
    connect(m_backend, &DashboardBackend::tunnelChanged, this, [this] {
        updateConnectingDialog();
        emit changed();
    });
    connect(m_backend, &DashboardBackend::storeChanged, this, &DashboardController::changed);
    connect(m_backend, &DashboardBackend::appResumed, this, &DashboardController::checkMembershipExpiry);
    updateConnectingDialog();
    // An account change can bring a new expiry, so it is checked here without waiting for the next
    // tick.
    connect(m_backend, &DashboardBackend::accountChanged, this, [this] {
        checkMembershipExpiry();
        emit changed();
    });
    if (m_expiryTimer)
        m_expiryTimer->stop();
    else
        m_expiryTimer = new AppTimer(this);
    connect(m_expiryTimer, &AppTimer::timeout, this, &DashboardController::checkMembershipExpiry,
            Qt::UniqueConnection);
    m_expiryTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(kExpiryInterval));
    checkMembershipExpiry();
}

// ---- connect and disconnect ----

QCoro::Task<void> DashboardController::onConnectPressed(bool wasStarted)
{
    ConnectFlow *flow = hasTunnel() ? resolveFlow() : nullptr;
    if (!flow)
        co_return;
    // Goes by the state the user saw when tapping, not by the present status, so a status that
    // changed in between does not turn a disconnect into a connect.
    if (wasStarted) {
        flow->disconnectTunnel();
        co_return;
    }
    // Nothing of this dashboard is touched after the await: the connect is the flow's.
    auto connecting = flow->connectTunnel();
    co_await connecting;
}

void DashboardController::firstFrame()
{
    StartupTrace::mark(QStringLiteral("dashboard first frame"));
}

// ---- connecting dialog ----

bool DashboardController::shouldShowConnectingDialog() const
{
    if (!hasTunnel())
        return false;
    const QString s = status();
    // Tested before connectBusy(), so a region restart shows no dialog while the old tunnel is
    // still up or going down.
    if (s == kStarted || s == kStopping)
        return false;
    // The last case covers a tunnel that is already busy while its status still reads STOPPED or
    // INVALID, before it reaches STARTING.
    return connectBusy() || s == kStarting || (m_backend->tunnelBusy() && (s == kStopped || s == kInvalid));
}

void DashboardController::updateConnectingDialog()
{
    if (!hasTunnel())
        return;
    const bool show = shouldShowConnectingDialog();
    // Acts on a change of the condition alone. Otherwise each signal during a connect would arm
    // the 5 s timer afresh and could keep pushing the dialog back. A connect that reaches STARTED
    // after 3 s cancels the timer, and no dialog appears.
    if (show == m_lastDialogCondition)
        return;
    m_lastDialogCondition = show;
    if (!show) {
        m_dialogTimer.cancel();
        m_dialogShownThisAttempt = false;
        closeConnectingDialog();
    } else if (!m_dialogShownThisAttempt) {
        m_dialogTimer.arm(kDialogDelay, [this] { onConnectingDialogTimer(); });
    }
}

void DashboardController::onConnectingDialogTimer()
{
    // The state may have moved on since the timer was armed, so it is tested again. While the
    // window is in the background this repeats every second, and the dialog opens after the return
    // if the connect is still under way.
    if (!hasTunnel() || !shouldShowConnectingDialog() || m_connectingDialogOpen)
        return;
    if (m_backend->isAppResumed())
        showConnectingDialog();
    else
        m_dialogTimer.arm(kDialogRetry, [this] { onConnectingDialogTimer(); });
}

void DashboardController::showConnectingDialog()
{
    // Stays set when the user closes the dialog, so it does not come back during the same attempt;
    // updateConnectingDialog() clears it once the condition ends.
    m_dialogShownThisAttempt = true;
    m_connectingDialogOpen = true;
    emit showConnectingDialogRequested();
    emit changed();
}

void DashboardController::closeConnectingDialog()
{
    if (!m_connectingDialogOpen)
        return;
    // Asks the view to close and leaves m_connectingDialogOpen set. The flag falls when the view
    // reports back through connectingDialogClosed().
    emit closeConnectingDialogRequested();
}

void DashboardController::connectingDialogClosed()
{
    if (!m_connectingDialogOpen)
        return;
    m_connectingDialogOpen = false;
    emit changed();
}

// ---- region and routing mode ----

QCoro::Task<void> DashboardController::applyNodeSelection(std::optional<QString> zone, bool fetchFresh,
                                                          bool useStoredZone, bool restartIfRunning)
{
    ConnectFlow *flow = resolveFlow();
    if (!flow)
        co_return;
    // Nothing of this dashboard is touched after the await: the choice and its restart
    // are the flow's, so a tab change during the restart's stop does not leave the tunnel
    // down.
    auto applying = flow->applyNodeSelection(std::move(zone), fetchFresh, useStoredZone, restartIfRunning);
    co_await applying;
}

QCoro::Task<void> DashboardController::setRoutingMode(bool global)
{
    QPointer<DashboardController> self(this);
    QPointer<DashboardBackend> b(m_backend);
    if (!b || !b->hasStore() || b->routeModeGlobal() == global)
        co_return;
    // Read before the first await, since the status may change while the new mode is being stored.
    const bool wasStarted = b->hasTunnel() && b->tunnelStatus() == kStarted;
    m_routingSwitching = true;
    emit changed();
    auto done = [&] {
        if (self) {
            m_routingSwitching = false;
            emit changed();
        }
    };
    try {
        co_await b->setRouteModeGlobal(global);
        if (!self || !b)
            co_return;
        if (wasStarted) {
            co_await b->selectRoutingOutbound(global);
            if (!self)
                co_return;
        }
        // Fetches a fresh configuration for the stored zone, but without a restart: a running
        // tunnel has already been switched by selectRoutingOutbound() above.
        co_await applyNodeSelection(std::nullopt, true, true, false);
    } catch (...) {
        done();
        throw;
    }
    done();
}

void DashboardController::chooseRoutingMode(bool global)
{
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would vanish with the temporary lambda at the end of
    // this statement, before the coroutine is done.
    [](QPointer<DashboardController> self, bool g) -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            co_await self->setRoutingMode(g);
        } catch (...) {
            qWarning().noquote() << "[Dashboard] routing mode switch failed:" << errorText();
        }
    }(this, global);
}

// ---- membership expiry ----

void DashboardController::checkMembershipExpiry()
{
    ConnectFlow *flow = resolveFlow();
    // Runs at the start, on the 60 s tick, on resume and on account changes. An expiry that is not
    // past is reported to the flow even without a tunnel. Once it is past, a tunnel still STARTING
    // is left alone here, and a later check stops it when it has reached STARTED.
    if (!MembershipExpiry::isPast(MembershipExpiry::textOf(m_backend))) {
        if (flow)
            flow->membershipCurrent();
        return;
    }
    if (!hasTunnel() || !flow)
        return;
    // The stop, its notice and the refresh after it are the flow's: they come even when
    // a tab change takes this dashboard during the stop.
    if (m_backend->tunnelStatus() == kStarted)
        flow->stopForExpiry();
}

// ---- refresh and pings ----

QCoro::Task<void> DashboardController::refresh()
{
    QPointer<DashboardController> self(this);
    QPointer<DashboardBackend> b(m_backend);
    if (b && b->hasAccount()) {
        bool told = false;
        // The first of the three that got nothing is told at once; each is waited for no
        // longer than a request's time-out (its own retries go on behind it), so a
        // refresh the user asked for tells its failure within that. A session that
        // ended is no failure.
        const auto tellIf = [&](bool failed) {
            // self is tested before text() is used, because that call goes through this object,
            // which may have been destroyed during the await.
            if (!failed || told || !self || !b || !b->isLoggedIn())
                return;
            told = true;
            b->showError(text(&AppLocalizations::unableToConnectToServer, "Unable to connect to server"));
        };
        try {
            co_await withTimeout(b->loadServers(), ApiCallRunner::kLimit);
        } catch (const TimeoutError &) {
            tellIf(true);
        }
        if (!self || !b)
            co_return;
        tellIf(b->serversLoadFailed());
        try {
            tellIf(!(co_await withTimeout(b->refreshVpnConfig(), ApiCallRunner::kLimit)).has_value());
        } catch (const TimeoutError &) {
            tellIf(true);
        }
        if (!self || !b)
            co_return;
        try {
            co_await b->refreshMembership();
        } catch (...) {
            qWarning().noquote() << "Error refreshing membership status: " + errorText();
        }
        if (!self)
            co_return;
        tellIf(b && b->membershipLoadFailed());
    }
    // An empty progress puts the badge back to pending until the new run has its server list.
    m_latencyProgress.reset();
    m_pingsStarted = false;
    emit changed();
    co_await startServerPings(true);
}

QCoro::Task<void> DashboardController::startServerPings(bool force)
{
    QPointer<DashboardController> self(this);
    if (m_pingsStarted && !force)
        co_return;
    // Set before the first await, so a second unforced call during the list load returns at once
    // instead of starting a parallel run.
    m_pingsStarted = true;
    QPointer<DashboardBackend> b(m_backend);
    if (!b || !b->hasAccount())
        co_return;
    try {
        co_await b->loadServers();
    } catch (...) {
        // A failed load does not end the run: whatever list the backend holds is pinged, and an
        // empty one ends it below.
        qWarning().noquote() << "[Dashboard] server list load failed:" << errorText();
    }
    if (!self || !b || !b->hasAccount())
        co_return;
    QList<QVariantMap> servers;
    for (const QVariant &v : b->servers())
        servers.append(v.toMap());
    if (servers.isEmpty())
        co_return;
    m_latencyProgress = LatencyProgress{int(servers.size()), 0, std::nullopt};
    emit changed();
    if (m_pingGroup)
        m_pingGroup->cancelAll();
    m_pingGroup = std::make_shared<CancelGroup>();
    auto group = m_pingGroup;
    // The callback keeps its own group, since m_pingGroup may belong to a newer run by the time an
    // answer arrives. Testing that group drops late answers of a cancelled run, which would
    // otherwise count towards the new total.
    b->pingServers(servers, group, [self, group](const QVariantMap &, std::optional<int> latency) {
        if (self && !group->cancelled())
            self->onPingResult(latency);
    });
}

void DashboardController::onPingResult(std::optional<int> latency)
{
    // refresh() clears the progress before the old ping group is cancelled, so answers of the old
    // run can still arrive in that gap and are dropped here.
    if (!m_latencyProgress)
        return;
    // For three servers answering 180 ms, nothing and 90 ms, done reaches 3 and best is 90. The
    // badge leaves pending at the first answer, not at the end of the run.
    m_latencyProgress->record(latency);
    emit changed();
}

// ---- logs ----

QString DashboardController::flagFor(const QString &country) const
{
    return flagEmojiFor(country);
}

QString DashboardController::regionName(const QString &country, const QString &localeTag) const
{
    return regionNameFor(country, localeTag);
}

RefreshHandler DashboardController::refreshHandler()
{
    // The handler is handed out to the view and may be called after this object is gone; it then
    // finishes without doing anything.
    QPointer<DashboardController> self(this);
    return RefreshHandler([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto run = self->refresh();
        co_await run;
    });
}

void DashboardController::openServerList()
{
    showServerListDialog();
}

QCoro::Task<void> DashboardController::showServerListDialog()
{
    QPointer<DashboardController> self(this);
    QPointer<DashboardBackend> b(m_backend);
    if (!b || !b->hasAccount())
        co_return;
    // With no list yet, the dialog waits for the load and opens even if that fails. With one, the
    // load runs unawaited and its errors are swallowed, as the user already has a list to choose
    // from.
    if (b->servers().isEmpty()) {
        try {
            co_await b->loadServers();
        } catch (...) {
            qWarning().noquote() << "[Dashboard] server list load failed:" << errorText();
        }
        if (!self)
            co_return;
    } else {
        [](QPointer<DashboardBackend> backend) -> QCoro::Task<void> {
            try {
                if (backend)
                    co_await backend->loadServers();
            } catch (...) {
            }
        }(b);
    }
    emit serverListDialogRequested();
}

void DashboardController::openRegistration()
{
    appHaptics().lightImpact();
    if (m_backend)
        m_backend->push(QStringLiteral("/register"));
}

void DashboardController::openUsageInfo()
{
    appHaptics().selectionClick();
    emit usageLimitDialogRequested();
}

void DashboardController::toggleLogsSection()
{
    appHaptics().selectionClick();
    // One value names the open section, so opening the logs replaces whatever was open. Clearing
    // it makes expandedSection() return an empty string.
    if (m_expandedSection == QLatin1String("logs"))
        m_expandedSection.reset();
    else
        m_expandedSection = QStringLiteral("logs");
    emit changed();
}

void DashboardController::copyServiceLogs()
{
    if (!hasTunnel())
        return;
    if (auto *cb = QGuiApplication::clipboard())
        cb->setText(m_backend->exportLogsText());
    m_backend->showInfo(text(&AppLocalizations::logsCopiedToClipboard, "Logs copied to clipboard"));
}
