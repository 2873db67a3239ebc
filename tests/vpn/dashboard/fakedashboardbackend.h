/*
 * Lets a test play the app behind the dashboard: public fields set what the getters and coroutines
 * answer, and counters and lists keep what was asked. toggle is the one call that works through
 * several states, moving status and emitting tunnelChanged at each step. Its delays and those of
 * the other coroutines run on the app clock, so nothing moves on until the test advances it.
 * Writing a field directly emits nothing; use setStatus when the dashboard has to hear of the
 * change.
 */
#pragma once
// A scripted dashboard backend on the virtual clock: the tunnel answers a start with
// "STARTING" and, after upDelay, with the next outcome of `outcomes` ("STARTED" or
// "STOPPED"); a stop takes stopDelay. Every call the dashboard makes is recorded.

#include "dashboardbackend.h"
#include "keyedtaskpool.h"

#include "clock.h"

#include <QStringList>

#include <algorithm>
#include <deque>

using namespace std::chrono_literals;

// Must outlive the callbacks that toggle puts on the clock, since they hold a bare this.
class FakeDashboardBackend : public DashboardBackend
{
    Q_OBJECT
public:
    // The duration is filled in by showWarning alone and stays 0 for errors and infos.
    struct Banner
    {
        QString kind;
        QString text;
        std::chrono::milliseconds duration{0};
    };

    // Tunnel script.
    QString status = QStringLiteral("STOPPED");
    bool busy = false;
    bool tunnel = true;
    // Each start takes one from the front, and an empty queue means "STARTED". With only "STOPPED"
    // queued, the first start fails and the second succeeds.
    std::deque<QString> outcomes;
    // Spent first by starts and stops alike. With the defaults a start has its outcome after 100
    // ms + 1 s = 1.1 s, and a stop is done after 300 ms.
    std::chrono::milliseconds toggleDelay = 100ms;
    std::chrono::milliseconds upDelay = 1s;
    std::chrono::milliseconds stopDelay = 200ms;
    QList<std::optional<QString>> toggles; // what each start was given; nullopt for stops
    int stops = 0;
    // Starts sent whose outcome has not come yet, and the most there ever were at once.
    int startsInFlight = 0;
    int mostStartsInFlight = 0;
    QList<bool> outboundSwitches;
    int logClears = 0;

    // Account.
    bool account = true;
    bool network = true;
    bool loggedIn = true;
    bool member = true;
    // Separate from storedExpired, so a test can let the live answer and the stored one disagree.
    bool membershipExpired = false;
    bool storedExpired = false;
    bool owed = false;          // no session yet: the guest account is owed
    bool memberUnknown = false; // the membership could not be read, nothing known
    std::optional<QString> expiresAt = QStringLiteral("2027-01-01T00:00:00Z");
    std::optional<QString> expiresAfterRefresh; // what a refresh sets, when given
    std::chrono::milliseconds refreshDelay = 50ms;
    int membershipRefreshes = 0;
    // Differs from freshConfig, so the text shows whether a configuration came from getVpnConfig
    // or from a fetch or refresh.
    std::optional<QString> vpnConfig = QStringLiteral("RAW1");
    std::chrono::milliseconds configDelay = 50ms; // how long the service takes to hand it over
    std::optional<QString> freshConfig = QStringLiteral("RAW2");
    int getConfigCalls = 0;
    // Holds the persist argument of each fetch. A fetch does not add to storedConfigs even when
    // persist is true; only setEncodedConfig does.
    QList<bool> fetchCalls;
    int refreshConfigCalls = 0;
    QStringList storedConfigs;
    int serverLoads = 0;
    QVariantList serverList;
    bool smartZone = true;
    QString zoneName = QStringLiteral("Auto");

    // Store.
    bool store = true;
    std::optional<QString> selectedZone;
    // Clearing the zone is recorded too, as a nullopt entry.
    QList<std::optional<QString>> zoneWrites;
    bool globalMode = false;
    QList<bool> modeWrites;
    std::optional<QString> storedExpiry;

    bool resumed = true;
    QStringList routes;
    QList<Banner> banners;
    int pingRuns = 0;
    // Shared ownership keeps the group alive after the dashboard lets go of it, so a test can
    // still inspect it.
    std::shared_ptr<CancelGroup> lastGroup;
    // pingServers only stores this. The test calls it to deliver results when it chooses.
    PingCallback lastPingCallback;

    // Assigns before emitting, so a slot that reads tunnelStatus sees the new value.
    void setStatus(const QString &s)
    {
        status = s;
        emit tunnelChanged();
    }

    bool hasTunnel() const override { return tunnel; }
    QString tunnelStatus() const override { return status; }
    bool tunnelBusy() const override { return busy; }
    // False in the two passing states. toggle does not consult it, so a start sent at the wrong
    // moment still gets through and is counted.
    bool canToggle() const override { return status != QLatin1String("STARTING") && status != QLatin1String("STOPPING"); }
    // Only "STARTED" reads as connected; "STARTING" and "STOPPING" both show as disconnected.
    QString statusLabel() const override { return status == QLatin1String("STARTED") ? QStringLiteral("Connected") : QStringLiteral("Disconnected"); }
    QString buttonLabel() const override { return status == QLatin1String("STARTED") ? QStringLiteral("Disconnect") : QStringLiteral("Connect"); }
    QStringList lines;
    QStringList logLines() const override { return lines; }
    QString exportLogsText() const override { return {}; }
    void clearLogs() override { ++logClears; }

    // Completes once the change is under way, not when the tunnel is up or down: the final status
    // arrives later from the clock.
    QCoro::Task<void> toggle(OptText config) override
    {
        busy = true;
        emit tunnelChanged();
        co_await sleepFor(toggleDelay);
        busy = false;
        // Status is read after the delay, so a change made during it decides whether this call is
        // a start or a stop.
        if (status == QLatin1String("STARTED")) {
            ++stops;
            toggles.append(std::nullopt);
            setStatus(QStringLiteral("STOPPING"));
            appClock().schedule(stopDelay, [this] { setStatus(QStringLiteral("STOPPED")); });
            co_return;
        }
        toggles.append(config);
        // Counts this start before taking the maximum, so a value above 1 means that two starts
        // overlapped.
        mostStartsInFlight = std::max(mostStartsInFlight, ++startsInFlight);
        setStatus(QStringLiteral("STARTING"));
        QString outcome = QStringLiteral("STARTED");
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        // The outcome was drawn from the queue when the start was sent, so overlapping starts keep
        // their own.
        appClock().schedule(upDelay, [this, outcome] {
            --startsInFlight;
            // If status has moved on meanwhile, say to "STOPPED", the late outcome is dropped,
            // though the start still leaves the in-flight count.
            if (status == QLatin1String("STARTING"))
                setStatus(outcome);
        });
    }
    QCoro::Task<void> selectRoutingOutbound(bool global) override
    {
        outboundSwitches.append(global);
        co_return;
    }
    QCoro::Task<bool> hasNetwork() override { co_return network; }

    bool hasAccount() const override { return account; }
    bool isLoggedIn() const override { return loggedIn; }
    bool isGuest() const override { return false; }
    bool isMember() const override { return member; }
    bool isMembershipExpired() const override { return membershipExpired; }
    bool isStoredMembershipExpired() const override { return storedExpired; }
    // owed alone changes nothing while loggedIn keeps its default of true; a test has to clear
    // that as well.
    bool sessionOwed() const override { return owed && !loggedIn; }
    bool membershipUnknown() const override { return memberUnknown; }
    OptText membershipExpiresAt() const override { return expiresAt; }
    QCoro::Task<void> refreshMembership() override
    {
        ++membershipRefreshes;
        co_await sleepFor(refreshDelay);
        // Applied after the delay, so a read during the refresh still gives the old expiry. Left
        // unset, the refresh changes nothing.
        if (expiresAfterRefresh)
            expiresAt = expiresAfterRefresh;
    }
    QCoro::Task<OptText> getVpnConfig() override
    {
        ++getConfigCalls;
        // What the service had when it was asked. GCC 12 moves from a member named in co_return.
        OptText copy = vpnConfig;
        co_await sleepFor(configDelay);
        co_return copy;
    }
    QCoro::Task<OptText> fetchVpnConfig(bool persist) override
    {
        fetchCalls.append(persist);
        co_await sleepFor(50ms);
        // Copied after the wait, unlike in getVpnConfig, so a change to freshConfig during the 50
        // ms is what the caller gets.
        OptText copy = freshConfig;
        co_return copy;
    }
    QCoro::Task<OptText> refreshVpnConfig() override
    {
        ++refreshConfigCalls;
        co_await sleepFor(50ms);
        OptText copy = freshConfig;
        co_return copy;
    }
    QCoro::Task<void> setEncodedConfig(QString config) override
    {
        storedConfigs.append(config);
        co_return;
    }
    QCoro::Task<void> loadServers() override
    {
        ++serverLoads;
        co_return;
    }
    QVariantList servers() const override { return serverList; }
    bool isSmartZone() const override { return smartZone; }
    QString selectedZoneName() const override { return zoneName; }
    void setSelectedZoneName(const QString &n) override { zoneName = n; }
    // Touches only the smart flag. The zone's name and the stored zone have setters of their own.
    void selectZone(const QString &z) override { smartZone = z == QLatin1String("Smart"); }
    int serverCountPerRegionOffset() const override { return 0; }
    bool isCountryRestricted(const QString &) const override { return false; }
    bool quotaWarning = false;
    bool showQuotaWarning() const override { return quotaWarning; }
    bool overQuota() const override { return false; }
    qint64 monthUsageGb() const override { return 0; }
    qint64 monthCapGb() const override { return 0; }

    bool hasStore() const override { return store; }
    OptText storedSelectedZone() const override { return selectedZone; }
    void setSelectedZone(OptText zone) override
    {
        selectedZone = zone;
        zoneWrites.append(zone);
    }
    bool routeModeGlobal() const override { return globalMode; }
    QCoro::Task<void> setRouteModeGlobal(bool global) override
    {
        globalMode = global;
        modeWrites.append(global);
        co_return;
    }
    OptText storedMembershipExpiry() const override { return storedExpiry; }
    bool logsSwitch = false;
    bool serviceLogsEnabled() const override { return logsSwitch; }

    // The pipeline's output is marked, so a test sees which form was stored.
    QCoro::Task<QString> buildServiceConfig(QString raw, OptText zone) override
    {
        co_await sleepFor(20ms);
        co_return QStringLiteral("BUILT(%1,%2)").arg(raw, zone.value_or(QStringLiteral("auto")));
    }
    QString disableCacheFile(const QString &raw) override { return raw + QStringLiteral("+nocache"); }

    // Returns at once without reporting a result, so a ping run stays open until the test uses the
    // stored callback.
    QCoro::Task<void> pingServers(QList<QVariantMap>, std::shared_ptr<CancelGroup> group,
                                  PingCallback onResult) override
    {
        ++pingRuns;
        lastGroup = group;
        lastPingCallback = onResult;
        co_return;
    }

    bool isAppResumed() const override { return resumed; }
    // The app's flow, when a case stands one in; none: each dashboard makes its own.
    ConnectFlow *flow = nullptr;
    ConnectFlow *connectFlow() const override { return flow; }
    void goTo(const QString &location) override { routes.append(location); }
    // Shares the list with goTo; the "push:" prefix tells the two apart and keeps their order
    // visible.
    void push(const QString &location) override { routes.append(QStringLiteral("push:") + location); }
    void showError(const QString &m) override { banners.append({QStringLiteral("error"), m}); }
    void showWarning(const QString &m, std::chrono::milliseconds d) override
    {
        banners.append({QStringLiteral("warning"), m, d});
    }
    void showInfo(const QString &m) override { banners.append({QStringLiteral("info"), m}); }
};
