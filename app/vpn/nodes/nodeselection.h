#pragma once
// Measures the proxy nodes of the saved configuration while the tunnel is idle, keeps
// the results, and lends them to the reorder that runs right before every connect. It
// never starts, stops or reconfigures the tunnel and never writes the configuration.
// Starts that follow a reorder are watched: successes raise the reorder stage, failures
// make the next reorder step aside, and enough of them open a 24-hour breaker.

#include "async.h"
#include "keyedtaskpool.h"
#include "latencyprobe.h"
#include "nodegraph.h"
#include "nodesources.h"
#include "reorderplanner.h"
#include "timeutil.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PreferencesStore;

struct NodeSelectionDeps
{
    TunnelStatusSource *tunnel = nullptr;  // the VPN service state
    NodeConfigSource *store = nullptr;     // saved configuration and selected zone
    // Whether the account may not use a region (two-letter code, upper case).
    std::function<bool(const QString &)> isCountryRestricted;
    // The runner's own status answer; "STOPPED" on any failure of the channel.
    std::function<QCoro::Task<QString>()> coreStatus;
};

struct ProbeCacheEntry
{
    NodeHealth health;
    DateTime recordedAt;
    int generation = 0;
};

struct NodeSelectionReport
{
    bool reordered = false;
    QString reason;
    int stage = 0;
    int promoted = 0;
    int failedLast = 0;
    int nodes = 0;
    QString toString() const;
};

class NodeSelection
{
public:
    static constexpr std::chrono::minutes resultLifetime{15};
    static constexpr std::chrono::seconds probeFreshness{60};
    static constexpr std::chrono::milliseconds triggerDelay{1500};
    static constexpr std::chrono::milliseconds connectWait{500};
    static constexpr std::chrono::seconds recentWindow{5};
    static constexpr std::chrono::seconds startWatchWindow{60};
    static constexpr std::chrono::minutes stageReset{30};
    static constexpr std::chrono::seconds retryWindow{120};
    static constexpr std::chrono::hours breakerPeriod{24};
    static constexpr std::chrono::seconds probeBudget{12};
    static inline const QString breakerKey = QStringLiteral("node_selection_breaker_until_ms");

    using NodeProbe = std::function<QCoro::Task<ProbeResult>(const ProxyNode &, std::shared_ptr<AbortSignal>)>;

    // The one instance of the app, created on first use.
    static NodeSelection &instance();

    NodeSelection();
    ~NodeSelection();
    NodeSelection(const NodeSelection &) = delete;
    NodeSelection &operator=(const NodeSelection &) = delete;

    // Collaborators, set once at start-up (tests replace them before attach).
    void setPoolProvider(std::function<KeyedTaskPool &()> provider) { m_pool = std::move(provider); }
    void setNodeProbe(NodeProbe probe) { m_probe = std::move(probe); }
    void setConnectivitySource(ConnectivitySource *source) { m_connectivity = source; }
    void setLifecycleSource(AppLifecycleSource *source) { m_lifecycle = source; }
    void setPreferences(PreferencesStore *store) { m_preferences = store; }

    void attach(NodeSelectionDeps deps);
    void detach();
    bool isAttached() const { return bool(m_deps); }

    void onAppLifecycleChanged(AppLifecycleState state);

    // Completes once the run has started its probes (not when they end); never fails.
    SharedTask<> requestProbe(const QString &reason, std::chrono::microseconds maxAge = probeFreshness);
    // Probes the candidates with priority and waits at most 0.5 s for enough results;
    // graph is the connecting configuration's.
    QCoro::Task<> probeForConnect(NodeGraph graph, QList<ProxyNode> candidates);
    HealthSnapshot healthSnapshot() const;

    // The configuration to hand to the core: the input reordered, or the very input.
    // Never raises; writes exactly one report line.
    QCoro::Task<QString> reorderForConnect(QString encodedConfig, std::optional<QString> selectedZone);
    // The same on a decoded document, for the configuration pipeline: reorders it in
    // place and answers whether it changed (unchanged on every other outcome). Null is a
    // configuration that could not be read ("unparseable"). The document must outlive
    // the task.
    QCoro::Task<bool> reorderDocument(NodeJson *config, std::optional<QString> selectedZone);
    bool regionFilter(const QString &tag) const;
    ReorderPlan planReorder(const QString &entryTag, const NodeGraph::GroupFilter &filter, int stage,
                            const NodeGraph &graph, const HealthSnapshot &health) const;

    static bool isTunnelIdle(const NodeSelectionDeps &deps);
    bool canProbe() const;
    static void log(const QString &message);
    static QCoro::Task<ProbeResult> probeNode(QString host, int port, std::shared_ptr<AbortSignal> abortSignal,
                                              QStringList alpn, std::optional<QString> tlsServerName);

    // The reordered-start watch and the breaker.
    int currentStage();
    bool isBreakerOpen() const;
    std::optional<DateTime> breakerUntil() const { return m_breakerUntil; }
    bool isWatchActive();
    std::optional<qint64> loadBreakerDeadline() const;
    void saveBreakerDeadline(std::optional<qint64> millis);

    // For tests and diagnostics.
    int generation() const { return m_generation; }
    int inFlight() const { return m_inFlight; }
    bool vpnInPath() const { return m_vpnInPath; }
    const QHash<QString, ProbeCacheEntry> &results() const { return m_results; }
    int hardFailures() const { return m_hardFailures; }
    int softFailures() const { return m_softFailures; }
    std::optional<NodeSelectionReport> lastReport() const { return m_lastReport; }

private:
    QCoro::Task<bool> reorderConfig(NodeJson *config, std::optional<QString> selectedZone);
    void report(bool reordered, const QString &reason, int stage, int nodes, int promoted, int failedLast);
    QCoro::Task<> restoreBreaker(std::shared_ptr<NodeSelectionDeps> deps);
    // graph: the connecting configuration's; none probes the saved configuration.
    SharedTask<> startRun(const QString &reason, std::optional<NodeGraph> graph, QList<ProxyNode> candidates,
                          std::chrono::microseconds maxAge);
    QCoro::Task<> probeNodes(QString reason, std::optional<NodeGraph> given, QList<ProxyNode> candidates,
                             std::chrono::microseconds maxAge);
    QCoro::Task<> launchProbe(ProxyNode node, bool priority, std::shared_ptr<CancelGroup> group, int generation,
                              std::shared_ptr<NodeSelectionDeps> deps);
    QCoro::Task<std::optional<ProbeResult>> measureNode(ProxyNode node, std::shared_ptr<AbortSignal> signal);
    void recordResult(const ProxyNode &node, const std::optional<ProbeResult> &result,
                      const std::shared_ptr<CancelGroup> &group, int generation,
                      const std::shared_ptr<NodeSelectionDeps> &deps);
    bool tunnelIdle() const { return m_deps && isTunnelIdle(*m_deps); }
    void onTunnelStatusChanged();
    void onStoreChanged();
    void onConnectivityChanged(const QStringList &types);
    void scheduleProbe(const QString &reason);
    void cancelDebounce();
    void cancelRunGroup();
    void dropRecentResults();
    quint64 addResultListener(std::function<void()> fn);
    void removeResultListener(quint64 id);

    void armStartWatch();
    void onWatchedStartUp();
    void onWatchedStartFailed();
    void endWatchAfterIdleDrop();

    // Collaborators.
    std::function<KeyedTaskPool &()> m_pool;
    NodeProbe m_probe;
    ConnectivitySource *m_connectivity = nullptr;
    AppLifecycleSource *m_lifecycle = nullptr;
    PreferencesStore *m_preferences = nullptr;

    // Attachment and observations.
    std::shared_ptr<NodeSelectionDeps> m_deps;
    Subscription m_tunnelSubscription;
    Subscription m_storeSubscription;
    Subscription m_connectivitySubscription;
    Subscription m_lifecycleSubscription;
    bool m_observerRegistered = false;

    // Probing.
    std::optional<QSet<QString>> m_networkTypes;
    bool m_vpnInPath = false;
    bool m_paused = false;
    bool m_statusSeen = false;
    std::optional<bool> m_coreIdle;
    QString m_lastStatus;
    bool m_wasIdle = true;
    QHash<QString, ProbeCacheEntry> m_results;
    int m_generation = 0;
    std::shared_ptr<CancelGroup> m_runGroup;
    int m_inFlight = 0;
    SingleFlight<> m_run;
    Clock::TimerId m_debounceTimer = 0;
    std::optional<QString> m_lastProbedConfig;
    std::list<std::pair<quint64, std::function<void()>>> m_resultListeners;
    quint64 m_nextListenerId = 1;
    std::optional<NodeSelectionReport> m_lastReport;

    // Reordered-start watch and breaker.
    std::optional<DateTime> m_idleSince;
    int m_stage = 0;
    std::optional<DateTime> m_reorderedAt;
    bool m_lastReorderChanged = false;
    bool m_lastReorderSkipped = false;
    bool m_idleAtReorder = true;
    int m_stageAtReorder = 0;
    bool m_watchFlag = false;
    DateTime m_watchStartedAt;
    std::optional<DateTime> m_idleDropAt;
    bool m_watchReordered = false;
    bool m_startingSeen = false;
    int m_watchStage = 0;
    std::optional<DateTime> m_failedStartAt;
    int m_hardFailures = 0;
    int m_softFailures = 0;
    std::optional<DateTime> m_breakerUntil;

    Liveness m_liveness;
};
