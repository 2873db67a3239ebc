#include "nodeselection.h"

#include "appdatastore.h"
#include "preferences.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNodeSelection, "vantorel.vpn.nodeselection")

namespace {

const QString kStopped = QStringLiteral("STOPPED");
const QString kInvalid = QStringLiteral("INVALID");
const QString kStarting = QStringLiteral("STARTING");
const QString kStarted = QStringLiteral("STARTED");

bool isStoppedStatus(const QString &status) { return status == kStopped || status == kInvalid; }

// Beyond this many milliseconds from the epoch no time is representable.
constexpr qint64 kMaxRepresentableMillis = 8640000000000000LL;

QString localTimeText(const DateTime &time)
{
    const auto f = time.toLocal().fields();
    QString text = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                       .arg(f.year, 4, 10, QLatin1Char('0'))
                       .arg(f.month, 2, 10, QLatin1Char('0'))
                       .arg(f.day, 2, 10, QLatin1Char('0'))
                       .arg(f.hour, 2, 10, QLatin1Char('0'))
                       .arg(f.minute, 2, 10, QLatin1Char('0'))
                       .arg(f.second, 2, 10, QLatin1Char('0'))
                       .arg(f.microsecond / 1000, 3, 10, QLatin1Char('0'));
    if (f.microsecond % 1000)
        text += QStringLiteral("%1").arg(f.microsecond % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

QCoro::Task<std::optional<ProbeResult>> measure(NodeSelection::NodeProbe probe, ProxyNode node,
                                                std::shared_ptr<AbortSignal> signal, Liveness::Token token)
{
    if (!token || !probe)
        co_return std::nullopt;
    const qint64 mono = appClock().monotonicMicros();
    const qint64 wall = appClock().wallMicros();
    try {
        auto probing = probe(node, std::move(signal));
        ProbeResult result = co_await probing;
        const qint64 budget = std::chrono::microseconds(NodeSelection::probeBudget).count();
        if (appClock().monotonicMicros() - mono > budget || appClock().wallMicros() - wall > budget)
            co_return ProbeResult::failure(QStringLiteral("aborted"));
        co_return result;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> endWhenRunDone(SharedTask<> run, Promise<> done, Liveness::Token token, std::function<bool()> idle)
{
    try {
        co_await run;
    } catch (...) {
    }
    if (token && idle())
        done.complete();
}

} // namespace

// ---- Sources ----

std::optional<QString> AppDataStoreConfigSource::savedConfig() const { return m_store.encodedConfig(); }
std::optional<QString> AppDataStoreConfigSource::selectedZone() const { return m_store.selectedZone(); }
SharedTask<> AppDataStoreConfigSource::ready() const { return m_store.ready(); }

Subscription AppDataStoreConfigSource::observe(std::function<void()> onChange)
{
    const auto connection = QObject::connect(&m_store, &AppDataStore::changed, &m_store, std::move(onChange));
    return Subscription([connection] { QObject::disconnect(connection); });
}

// ---- Report ----

QString NodeSelectionReport::toString() const
{
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("reordered=") + flag(reordered) + QStringLiteral(" reason=") + reason
           + QStringLiteral(" stage=") + QString::number(stage) + QStringLiteral(" promoted=") + QString::number(promoted)
           + QStringLiteral(" failed-last=") + QString::number(failedLast) + QStringLiteral(" nodes=")
           + QString::number(nodes);
}

// ---- Instance and attachment ----

NodeSelection &NodeSelection::instance()
{
    static NodeSelection selection;
    return selection;
}

NodeSelection::NodeSelection()
    : m_pool([]() -> KeyedTaskPool & { return LatencyProbe::sharedPool(); }),
      m_probe([](const ProxyNode &node, std::shared_ptr<AbortSignal> signal) { return node.probe(std::move(signal)); })
{
}

NodeSelection::~NodeSelection()
{
    detach();
}

void NodeSelection::log(const QString &message)
{
    qCInfo(lcNodeSelection).noquote() << QStringLiteral("NodeSelection: ") + message;
}

QCoro::Task<ProbeResult> NodeSelection::probeNode(QString host, int port, std::shared_ptr<AbortSignal> abortSignal,
                                                  QStringList alpn, std::optional<QString> tlsServerName)
{
    return LatencyProbe::probeNode(std::move(host), port, std::move(abortSignal), std::move(alpn),
                                   std::move(tlsServerName));
}

bool NodeSelection::isTunnelIdle(const NodeSelectionDeps &deps)
{
    if (!deps.tunnel)
        return true;
    return isStoppedStatus(deps.tunnel->status()) && !deps.tunnel->isBusy();
}

bool NodeSelection::canProbe() const { return m_deps && !isBreakerOpen(); }

void NodeSelection::attach(NodeSelectionDeps deps)
{
    detach();
    m_deps = std::make_shared<NodeSelectionDeps>(std::move(deps));
    m_wasIdle = isTunnelIdle(*m_deps);
    m_idleSince.reset();
    m_lastStatus = m_deps->tunnel ? m_deps->tunnel->status() : kStopped;
    m_statusSeen = false;
    m_coreIdle.reset();
    m_paused = false;

    if (m_deps->tunnel)
        m_tunnelSubscription = m_deps->tunnel->observe([this] { onTunnelStatusChanged(); });
    if (m_deps->store)
        m_storeSubscription = m_deps->store->observe([this] { onStoreChanged(); });
    if (m_connectivity) {
        try {
            m_connectivitySubscription =
                m_connectivity->observe([this](const QStringList &types) { onConnectivityChanged(types); });
        } catch (...) {
        }
    }
    if (m_lifecycle) {
        m_lifecycleSubscription = m_lifecycle->observe([this](AppLifecycleState s) { onAppLifecycleChanged(s); });
        m_observerRegistered = true;
    }
    restoreBreaker(m_deps);
}

void NodeSelection::detach()
{
    m_tunnelSubscription.reset();
    m_storeSubscription.reset();
    m_deps.reset();
    m_connectivitySubscription.reset();
    if (m_observerRegistered) {
        m_lifecycleSubscription.reset();
        m_observerRegistered = false;
    }
    cancelDebounce();
    cancelRunGroup();
}

QCoro::Task<> NodeSelection::restoreBreaker(std::shared_ptr<NodeSelectionDeps> deps)
{
    const auto token = m_liveness.token();
    if (const auto millis = loadBreakerDeadline();
        millis && *millis <= kMaxRepresentableMillis && *millis >= -kMaxRepresentableMillis)
        m_breakerUntil = DateTime::fromMillis(*millis, false);
    if (deps->store) {
        try {
            const auto ready = deps->store->ready();
            co_await ready;
        } catch (...) {
        }
    }
    if (token && m_deps == deps)
        requestProbe(QStringLiteral("app-open"));
}

void NodeSelection::onAppLifecycleChanged(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        m_paused = true;
        cancelRunGroup();
        cancelDebounce();
        break;
    case AppLifecycleState::resumed:
        if (m_paused) {
            m_paused = false;
            requestProbe(QStringLiteral("app-resumed"), resultLifetime);
        }
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
        break;
    }
}

// ---- Probe runs ----

SharedTask<> NodeSelection::requestProbe(const QString &reason, std::chrono::microseconds maxAge)
{
    return startRun(reason, std::nullopt, {}, maxAge);
}

SharedTask<> NodeSelection::startRun(const QString &reason, std::optional<NodeGraph> graph,
                                     QList<ProxyNode> candidates, std::chrono::microseconds maxAge)
{
    return m_run.run([this, reason, graph = std::move(graph), candidates, maxAge] {
        return probeNodes(reason, graph, candidates, maxAge);
    });
}

QCoro::Task<> NodeSelection::probeNodes(QString reason, std::optional<NodeGraph> given,
                                        QList<ProxyNode> candidates, std::chrono::microseconds maxAge)
{
    const auto token = m_liveness.token();
    try {
        if (!canProbe())
            co_return;
        const auto deps = m_deps;
        if (!isTunnelIdle(*deps) || m_paused)
            co_return;
        if (!m_statusSeen) {
            if (!m_coreIdle) {
                m_coreIdle = false;
                QString answer = kStopped;
                if (deps->coreStatus) {
                    try {
                        auto asking = deps->coreStatus();
                        answer = co_await asking;
                    } catch (...) {
                        answer = kStopped;
                    }
                }
                if (!token)
                    co_return;
                m_coreIdle = isStoppedStatus(answer);
                if (m_deps != deps || !isTunnelIdle(*deps) || !(*m_coreIdle || m_statusSeen))
                    co_return;
            } else if (!*m_coreIdle) {
                co_return;
            }
        }

        std::optional<NodeGraph> graph = std::move(given);
        if (!graph) {
            const QString config = deps->store ? deps->store->savedConfig().value_or(QString()) : QString();
            if (config.isEmpty())
                co_return;
            graph = NodeGraph::fromEncodedConfig(config);
            if (graph && !graph->nodes().isEmpty())
                m_lastProbedConfig = config;
        }
        if (!graph || graph->nodes().isEmpty())
            co_return;

        const int generation = m_generation;
        QStringList types;
        if (m_connectivity)
        {
            auto query = m_connectivity->currentTypes();
            types = co_await query;
        }
        if (!token)
            co_return;
        if (types.contains(QStringLiteral("vpn")) || types.contains(QStringLiteral("other")))
            co_return;
        if (m_deps != deps || !isTunnelIdle(*deps) || m_paused || m_vpnInPath || m_generation != generation)
            co_return;

        if (!m_runGroup)
            m_runGroup = std::make_shared<CancelGroup>();
        const auto group = m_runGroup;

        QList<std::pair<ProxyNode, bool>> list;
        QSet<QString> keys;
        const auto add = [&](const QList<ProxyNode> &nodes, bool priority) {
            for (const auto &node : nodes) {
                if (keys.contains(node.key()))
                    continue;
                keys.insert(node.key());
                list.append({node, priority});
            }
        };
        add(candidates, true);
        const QString zone = deps->store ? deps->store->selectedZone().value_or(QString()) : QString();
        add(graph->expandGroup(zone.isEmpty() ? QStringLiteral("auto") : zone), true);
        add(graph->nodes(), false);

        int started = 0;
        for (const auto &[node, priority] : list) {
            const auto it = m_results.constFind(node.key());
            if (it != m_results.constEnd() && it->generation == generation && timeSince(it->recordedAt) < maxAge)
                continue;
            ++m_inFlight;
            ++started;
            launchProbe(node, priority, group, generation, deps);
            if (!token)
                co_return;
        }
        if (started > 0)
            log(QStringLiteral("probing %1/%2 nodes (%3)").arg(started).arg(list.size()).arg(reason));
    } catch (...) {
        // A failed run ends quietly; the next trigger tries again.
    }
}

QCoro::Task<> NodeSelection::launchProbe(ProxyNode node, bool priority, std::shared_ptr<CancelGroup> group,
                                         int generation, std::shared_ptr<NodeSelectionDeps> deps)
{
    const auto token = m_liveness.token();
    const QString key = QStringLiteral("node|") + node.key() + QLatin1Char('|') + node.alpn.join(QLatin1Char(','))
                        + QStringLiteral("|true");
    NodeProbe probe = m_probe;
    auto task = m_pool().run<ProbeResult>(
        key,
        [probe, node, token](std::shared_ptr<AbortSignal> signal) { return measure(probe, node, std::move(signal), token); },
        priority, group);
    const std::optional<ProbeResult> result = co_await task;
    if (token)
        recordResult(node, result, group, generation, deps);
}

void NodeSelection::recordResult(const ProxyNode &node, const std::optional<ProbeResult> &result,
                                 const std::shared_ptr<CancelGroup> &group, int generation,
                                 const std::shared_ptr<NodeSelectionDeps> &deps)
{
    --m_inFlight;
    if (result && result->error != QLatin1String("aborted") && !group->cancelled() && generation == m_generation
        && m_deps == deps && tunnelIdle()) {
        NodeHealth health;
        if (result->reachable()) {
            health.reachable = true;
            health.latencyMs = result->latencyMs;
        }
        m_results.insert(node.key(), ProbeCacheEntry{health, currentTime(), generation});
    }
    const auto listeners = m_resultListeners;
    for (const auto &entry : listeners)
        entry.second();
}

HealthSnapshot NodeSelection::healthSnapshot() const
{
    HealthSnapshot out;
    for (auto it = m_results.cbegin(); it != m_results.cend(); ++it) {
        if (it->generation == m_generation && timeSince(it->recordedAt) <= resultLifetime)
            out.insert(it.key(), it->health);
    }
    return out;
}

quint64 NodeSelection::addResultListener(std::function<void()> fn)
{
    const quint64 id = m_nextListenerId++;
    m_resultListeners.emplace_back(id, std::move(fn));
    return id;
}

void NodeSelection::removeResultListener(quint64 id)
{
    m_resultListeners.remove_if([id](const auto &entry) { return entry.first == id; });
}

QCoro::Task<> NodeSelection::probeForConnect(NodeGraph graph, QList<ProxyNode> candidates)
{
    if (candidates.isEmpty())
        co_return;
    const auto token = m_liveness.token();
    const int needed = std::min<int>(3, int(candidates.size()));
    QStringList keys;
    for (const auto &c : candidates)
        keys.append(c.key());

    Promise<> done;
    const auto timer = appClock().schedule(connectWait, [done]() mutable { done.complete(); });
    const auto listener = addResultListener([this, keys, needed, done]() mutable {
        const auto snapshot = healthSnapshot();
        int reachable = 0;
        int known = 0;
        for (const auto &key : keys) {
            const auto it = snapshot.constFind(key);
            if (it == snapshot.constEnd())
                continue;
            ++known;
            reachable += it->reachable ? 1 : 0;
        }
        if (reachable >= needed || known == keys.size())
            done.complete();
    });
    const auto run = startRun(QStringLiteral("connect"), std::move(graph), candidates, probeFreshness);
    endWhenRunDone(run, done, token, [this] { return m_inFlight == 0; });
    const auto finished = done.future();
    co_await finished;
    if (!token)
        co_return;
    appClock().cancel(timer);
    removeResultListener(listener);
}

// ---- Events ----

void NodeSelection::onTunnelStatusChanged()
{
    if (!m_deps || !m_deps->tunnel)
        return;
    const QString status = m_deps->tunnel->status();
    const bool busy = m_deps->tunnel->isBusy();
    const bool stopped = isStoppedStatus(status);
    const bool idle = stopped && !busy;
    m_statusSeen = true;
    const bool statusChanged = status != m_lastStatus;
    m_lastStatus = status;

    if (m_wasIdle && !idle) {
        cancelRunGroup();
        cancelDebounce();
        if (stopped && busy) {
            armStartWatch();
        } else {
            dropRecentResults();
            endWatchAfterIdleDrop();
        }
        m_idleDropAt.reset();
    }
    if (isWatchActive() && status == kStarting)
        m_startingSeen = true;
    if (status == kStarted)
        onWatchedStartUp();
    if (!m_wasIdle && idle) {
        m_idleSince = currentTime();
        if (statusChanged) {
            onWatchedStartFailed();
            if (m_idleAtReorder)
                m_reorderedAt.reset();
        } else if (m_watchFlag) {
            m_idleDropAt = currentTime();
        }
        scheduleProbe(QStringLiteral("tunnel-down"));
    }
    m_wasIdle = idle;
}

void NodeSelection::onStoreChanged()
{
    if (!m_deps || !m_deps->store)
        return;
    const QString config = m_deps->store->savedConfig().value_or(QString());
    if (!config.isEmpty() && config != m_lastProbedConfig)
        requestProbe(QStringLiteral("config-changed"));
}

void NodeSelection::onConnectivityChanged(const QStringList &types)
{
    const bool inPath = types.contains(QStringLiteral("vpn")) || types.contains(QStringLiteral("other"));
    QSet<QString> physical;
    for (const auto &t : types) {
        if (t != QLatin1String("vpn") && t != QLatin1String("other"))
            physical.insert(t);
    }
    if (inPath != m_vpnInPath) {
        m_vpnInPath = inPath;
        if (m_deps && tunnelIdle()) {
            if (inPath) {
                cancelRunGroup();
                dropRecentResults();
            } else {
                scheduleProbe(QStringLiteral("vpn-gone"));
            }
        }
    }
    const auto previous = std::exchange(m_networkTypes, physical);
    if (!previous || *previous == physical)
        return;
    ++m_generation;
    m_results.clear();
    cancelRunGroup();
    scheduleProbe(QStringLiteral("network-changed"));
}

void NodeSelection::scheduleProbe(const QString &reason)
{
    cancelDebounce();
    const auto token = m_liveness.token();
    m_debounceTimer = appClock().schedule(triggerDelay, [this, token, reason] {
        if (!token)
            return;
        m_debounceTimer = 0;
        requestProbe(reason);
    });
}

void NodeSelection::cancelDebounce()
{
    if (m_debounceTimer)
        appClock().cancel(std::exchange(m_debounceTimer, 0));
}

void NodeSelection::cancelRunGroup()
{
    if (auto group = std::exchange(m_runGroup, nullptr))
        group->cancelAll();
}

void NodeSelection::dropRecentResults()
{
    const DateTime cutoff = addDuration(currentTime(), -std::chrono::microseconds(recentWindow));
    m_results.removeIf([&](const auto &it) { return it.value().recordedAt > cutoff; });
}

// ---- Reorder ----

bool NodeSelection::regionFilter(const QString &tag) const
{
    if (tag.size() != 2 || !m_deps || !m_deps->isCountryRestricted)
        return false;
    for (QChar c : tag) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            return false;
    }
    return m_deps->isCountryRestricted(tag.toUpper());
}

ReorderPlan NodeSelection::planReorder(const QString &entryTag, const NodeGraph::GroupFilter &filter, int stage,
                                       const NodeGraph &graph, const HealthSnapshot &health) const
{
    return ::planReorder(entryTag, filter, stage, graph, health);
}

void NodeSelection::report(bool reordered, const QString &reason, int stage, int nodes, int promoted, int failedLast)
{
    m_lastReport = NodeSelectionReport{reordered, reason, stage, promoted, failedLast, nodes};
    log(QStringLiteral("connect: ") + m_lastReport->toString());
}

QCoro::Task<QString> NodeSelection::reorderForConnect(QString encodedConfig, std::optional<QString> selectedZone)
{
    std::optional<NodeJson> config;
    try {
        config = decodeEncodedConfig(encodedConfig);
    } catch (...) {
    }
    auto reordering = reorderDocument(config ? &*config : nullptr, std::move(selectedZone));
    if (!co_await reordering)
        co_return encodedConfig;
    try {
        co_return encodeConfig(*config);
    } catch (...) {
        co_return encodedConfig;
    }
}

QCoro::Task<bool> NodeSelection::reorderDocument(NodeJson *config, std::optional<QString> selectedZone)
{
    try {
        auto reorder = reorderConfig(config, std::move(selectedZone));
        const bool changed = co_await reorder;
        co_return changed;
    } catch (...) {
        report(false, QStringLiteral("error"), 0, 0, 0, 0);
        co_return false;
    }
}

QCoro::Task<bool> NodeSelection::reorderConfig(NodeJson *config, std::optional<QString> selectedZone)
{
    const auto token = m_liveness.token();
    if (isBreakerOpen() || !m_deps) {
        report(false, isBreakerOpen() ? QStringLiteral("breaker-open") : QStringLiteral("not-attached"), 0, 0, 0, 0);
        co_return false;
    }
    if (!config) {
        report(false, QStringLiteral("unparseable"), 0, 0, 0, 0);
        co_return false;
    }
    const auto graph = NodeGraph::fromConfig(*config);
    if (!graph || graph->nodes().isEmpty()) {
        report(false, QStringLiteral("no-nodes"), 0, 0, 0, 0);
        co_return false;
    }
    const int nodes = int(graph->nodes().size());

    const int stage = currentStage();
    m_reorderedAt = currentTime();
    m_lastReorderChanged = false;
    m_lastReorderSkipped = false;
    m_idleAtReorder = tunnelIdle();
    m_stageAtReorder = stage;

    if (m_failedStartAt) {
        if (timeSince(*m_failedStartAt) <= retryWindow) {
            m_lastReorderSkipped = true;
            report(false, QStringLiteral("retry-after-failed-start"), stage, nodes, 0, 0);
            co_return false;
        }
        m_failedStartAt.reset();
    }
    if (m_vpnInPath && tunnelIdle()) {
        report(false, QStringLiteral("vpn-in-path"), stage, nodes, 0, 0);
        co_return false;
    }

    const QString entryTag = selectedZone && !selectedZone->isEmpty() ? *selectedZone : QStringLiteral("auto");
    const NodeGraph::GroupFilter filter = [this](const QString &tag) { return regionFilter(tag); };
    ReorderPlan plan = planReorder(entryTag, filter, stage, *graph, healthSnapshot());
    if (!plan.ok && plan.reason == QLatin1String("nothing-reachable") && tunnelIdle()) {
        auto waiting = probeForConnect(*graph, graph->expandGroup(entryTag, filter));
        co_await waiting;
        if (!token)
            co_return false;
        plan = planReorder(entryTag, filter, stage, *graph, healthSnapshot());
    }
    if (!plan.ok) {
        report(false, plan.reason, stage, nodes, 0, 0);
        co_return false;
    }
    AppliedPlan applied = applyReorderPlan(*config, plan);
    if (applied.kind == AppliedPlan::Kind::declined) {
        report(false, QStringLiteral("filter-declined"), stage, nodes, 0, 0);
        co_return false;
    }
    if (applied.kind == AppliedPlan::Kind::unchanged) {
        report(false, QStringLiteral("order-unchanged"), stage, nodes, 0, 0);
        co_return false;
    }
    m_lastReorderChanged = true;
    report(true, QStringLiteral("ok"), stage, nodes, int(plan.promoted.size()), int(plan.failedLast.size()));
    // The changed copy replaces the document only now, so every earlier way out leaves
    // it as it came.
    *config = std::move(applied.config);
    co_return true;
}

// ---- Reordered-start watch and breaker ----

int NodeSelection::currentStage()
{
    if (tunnelIdle() && m_idleSince && timeSince(*m_idleSince) >= stageReset) {
        m_stage = 0;
        m_idleSince.reset();
    }
    return m_stage;
}

bool NodeSelection::isBreakerOpen() const { return m_breakerUntil && currentTime() < *m_breakerUntil; }

void NodeSelection::armStartWatch()
{
    if (!m_reorderedAt)
        return;
    const DateTime at = *std::exchange(m_reorderedAt, std::nullopt);
    if (timeSince(at) > startWatchWindow)
        return;
    m_watchFlag = true;
    m_idleDropAt.reset();
    m_watchStartedAt = currentTime();
    m_watchReordered = m_lastReorderChanged;
    m_watchStage = m_stageAtReorder;
    m_startingSeen = false;
    // This start retries the configuration as delivered; the reorder after it may act.
    if (m_lastReorderSkipped)
        m_failedStartAt.reset();
}

bool NodeSelection::isWatchActive()
{
    if (!m_watchFlag)
        return false;
    if (!m_startingSeen && timeSince(m_watchStartedAt) > startWatchWindow)
        m_watchFlag = false;
    return m_watchFlag;
}

void NodeSelection::onWatchedStartUp()
{
    if (!isWatchActive())
        return;
    m_watchFlag = false;
    if (m_watchReordered) {
        m_stage = std::max(m_stage, m_watchStage + 1);
        m_hardFailures = 0;
        m_softFailures = 0;
    } else {
        m_stage = 2;
    }
    m_stage = std::min(m_stage, 2);
}

void NodeSelection::onWatchedStartFailed()
{
    if (!isWatchActive())
        return;
    m_watchFlag = false;
    if (!m_watchReordered)
        return;
    const DateTime now = currentTime();
    m_failedStartAt = now;
    if (m_startingSeen)
        ++m_hardFailures;
    else
        ++m_softFailures;
    log(QStringLiteral("reordered start did not come up (hard=%1 soft=%2)").arg(m_hardFailures).arg(m_softFailures));
    if (m_hardFailures <= 1 && m_softFailures <= 2)
        return;
    const DateTime until = addDuration(now, breakerPeriod);
    m_breakerUntil = until;
    m_hardFailures = 0;
    m_softFailures = 0;
    log(QStringLiteral("breaker open: node selection off until ") + localTimeText(until));
    saveBreakerDeadline(until.millisSinceEpoch());
}

void NodeSelection::endWatchAfterIdleDrop()
{
    if (m_watchFlag && m_idleDropAt && timeSince(*m_idleDropAt) > recentWindow)
        m_watchFlag = false;
}

std::optional<qint64> NodeSelection::loadBreakerDeadline() const
{
    if (!m_preferences)
        return std::nullopt;
    return m_preferences->getInt(breakerKey);
}

void NodeSelection::saveBreakerDeadline(std::optional<qint64> millis)
{
    if (!m_preferences)
        return;
    // A failed write leaves the breaker in memory only.
    if (millis)
        m_preferences->setInt(breakerKey, *millis);
    else
        m_preferences->remove(breakerKey);
}
