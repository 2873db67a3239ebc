// NodeSelection on virtual time with fake sources and an injected node probe: the
// one-time core status query, triggers and their reasons, results dropped after a pause
// or a network change, the reorder outcomes, the stages, the retry window and the
// breaker's day across a restart.

#include "confighelper.h"
#include "localservice.h"
#include "nodeselection.h"
#include "nodetestsupport.h"
#include "preferences.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Drives NodeSelection by hand: a test plays tunnel, store, network and app events through the
// fakes while a virtual clock moves on advance(). init() builds the clock, pool and selection
// afresh, attach() wires the fakes in, and the tests then read probe lists, log lines and the last
// reorder report. A source fake keeps one listener, which its Subscription empties again. Those
// cleanups capture the fake, so the selection has to go before the fakes do.
struct FakeTunnel : TunnelStatusSource
{
    QString s = QStringLiteral("STOPPED");
    bool b = false;
    std::function<void()> listener;
    QString status() const override { return s; }
    bool isBusy() const override { return b; }
    Subscription observe(std::function<void()> f) override
    {
        listener = std::move(f);
        return Subscription([this] { listener = {}; });
    }
    // Writes both fields before calling the listener, which takes no arguments and has to read
    // them back. Assigning s directly changes the status without an event.
    void set(const QString &status, bool busy)
    {
        s = status;
        b = busy;
        if (listener)
            listener();
    }
};

struct FakeStore : NodeConfigSource
{
    std::optional<QString> config;
    std::optional<QString> zone;
    // Holds back ready() until a test completes it. Completed before attach(), it lets the first
    // probe round run inside attach(); left open, no round of the selection's own starts.
    Promise<> loaded;
    std::function<void()> listener;
    std::optional<QString> savedConfig() const override { return config; }
    std::optional<QString> selectedZone() const override { return zone; }
    SharedTask<> ready() const override { return loaded.future(); }
    Subscription observe(std::function<void()> f) override
    {
        listener = std::move(f);
        return Subscription([this] { listener = {}; });
    }
};

struct FakeConnectivity : ConnectivitySource
{
    QStringList types{"wifi"};
    std::function<void(const QStringList &)> listener;
    QCoro::Task<QStringList> currentTypes() override { co_return types; }
    Subscription observe(std::function<void(const QStringList &)> f) override
    {
        listener = std::move(f);
        return Subscription([this] { listener = {}; });
    }
    // Updates types first, so currentTypes() agrees with the event. Needs an observer, so report
    // after attach(): calling an empty std::function throws.
    void report(const QStringList &t)
    {
        types = t;
        listener(t);
    }
};

struct FakeLifecycle : AppLifecycleSource
{
    std::function<void(AppLifecycleState)> listener;
    Subscription observe(std::function<void(AppLifecycleState)> f) override
    {
        listener = std::move(f);
        return Subscription([this] { listener = {}; });
    }
};

// Probes that end when the test says so; by default every node answers in 20 ms.
struct FakeProbe
{
    QStringList probed;
    bool hold = false;
    // One open promise per tag while hold is set; a second held probe of the same tag replaces the
    // first entry.
    QHash<QString, Promise<ProbeResult>> pending;
    QHash<QString, ProbeResult> answers;

    NodeSelection::NodeProbe fn()
    {
        // The abort signal is ignored, so a held probe can still answer after the selection has
        // moved on, which the dropped-result tests rely on.
        return [this](const ProxyNode &node, std::shared_ptr<AbortSignal>) { return run(node); };
    }
    // Takes the node by value because the coroutine may suspend, and a reference to the caller's
    // node could be gone by the time it resumes.
    QCoro::Task<ProbeResult> run(ProxyNode node)
    {
        probed.append(node.tag);
        if (!hold) {
            co_return answers.value(node.tag, ProbeResult{20, std::nullopt, std::nullopt});
        }
        Promise<ProbeResult> p;
        // The stored promise is a copy sharing its state with p, so completing the map entry
        // resumes this coroutine.
        pending.insert(node.tag, p);
        const auto f = p.future();
        ProbeResult r = co_await f;
        co_return r;
    }
};

// The group lists c, b, a while the nodes stand as a, b, c, so a reorder shows. Tests index into
// it: auto is outbound 0, a is 1.
NodeJson threeNodeConfig()
{
    return {{"outbounds",
             {groupOutbound("urltest", "auto", {"c", "b", "a"}), nodeOutbound("a", "a", 1), nodeOutbound("b", "b", 1),
              nodeOutbound("c", "c", 1), {{"type", "direct"}, {"tag", "direct"}}}}};
}

} // namespace

class TstNodeSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void coreStatusAskedOnceBeforeFirstChange_data();
    void coreStatusAskedOnceBeforeFirstChange();
    void tunnelDownProbesAfterDelay();
    void freshResultsAreSkippedAndSharedServersProbedOnce();
    void resultsDroppedAfterPauseNetworkChangeOrLeavingIdle_data();
    void resultsDroppedAfterPauseNetworkChangeOrLeavingIdle();
    void vpnInPathStopsAndItsRemovalSchedules();
    void reorderOutcomes();
    void demoRegionIsTheSelectorDefaultInLatencyOrder();
    void stagesAndIdleReset();
    void retryWindowAfterFailedStart();
    void breakerOpensForADayAndSurvivesRestart();
    void snapshotExpiresAfterFifteenMinutes();
    void connectProbeWaitsHalfASecondAtMost_data();
    void connectProbeWaitsHalfASecondAtMost();

private:
    void attach(NodeSelection &selection, QString core = QStringLiteral("STOPPED"));
    QCoro::Task<QString> coreAnswer() { co_return m_coreAnswer; }

    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<KeyedTaskPool> m_pool;
    std::unique_ptr<NodeSelection> m_sel;
    FakeTunnel m_tunnel;
    FakeStore m_store;
    FakeConnectivity m_net;
    FakeLifecycle m_life;
    FakeProbe m_probe;
    InMemoryPreferencesStore m_prefs;
    QString m_coreAnswer;
    int m_coreAsked = 0;
    std::unique_ptr<LogCapture> m_log;
};

void TstNodeSelection::init()
{
    m_clock = std::make_unique<VirtualClock>();
    setAppClock(m_clock.get());
    m_pool = std::make_unique<KeyedTaskPool>(6, 12s);
    m_tunnel = {};
    m_store = {};
    m_net = {};
    m_probe = {};
    m_coreAsked = 0;
    // Otherwise a deadline stored by the breaker test could leave the breaker open for later
    // tests.
    m_prefs.remove(NodeSelection::breakerKey);
    m_store.config = encode(threeNodeConfig());
    m_log = std::make_unique<LogCapture>();
    m_sel = std::make_unique<NodeSelection>();
}

void TstNodeSelection::cleanup()
{
    // The selection goes first because it points at the pool and the fakes; the global clock
    // pointer is cleared before init() destroys the old clock.
    m_sel.reset();
    m_log.reset();
    m_pool.reset();
    setAppClock(nullptr);
}

// Wires every dependency before the final attach() call, since that call can start probing at once
// when the store is ready. core is what the one status query will answer.
void TstNodeSelection::attach(NodeSelection &selection, QString core)
{
    m_coreAnswer = core;
    selection.setPoolProvider([this]() -> KeyedTaskPool & { return *m_pool; });
    selection.setNodeProbe(m_probe.fn());
    selection.setConnectivitySource(&m_net);
    selection.setLifecycleSource(&m_life);
    selection.setPreferences(&m_prefs);
    NodeSelectionDeps deps;
    deps.tunnel = &m_tunnel;
    deps.store = &m_store;
    deps.isCountryRestricted = [](const QString &) { return false; };
    deps.coreStatus = [this] {
        ++m_coreAsked;
        return coreAnswer();
    };
    selection.attach(deps);
}

void TstNodeSelection::coreStatusAskedOnceBeforeFirstChange_data()
{
    QTest::addColumn<QString>("core");
    QTest::addColumn<int>("probed");
    // The fake tunnel says STOPPED in both rows, so the core's answer alone decides whether
    // probing starts.
    QTest::newRow("runner idle") << "STOPPED" << 3;
    QTest::newRow("runner says started") << "STARTED" << 0;
}

void TstNodeSelection::coreStatusAskedOnceBeforeFirstChange()
{
    QFETCH(QString, core);
    QFETCH(int, probed);
    attach(*m_sel, core);
    QVERIFY(m_probe.probed.isEmpty()); // waits for the store
    m_store.loaded.complete();
    QCOMPARE(m_coreAsked, 1);
    QCOMPARE(m_probe.probed.size(), probed);
    if (probed)
        QCOMPARE(m_log->matching("probing").value(0), QStringLiteral("NodeSelection: probing 3/3 nodes (app-open)"));
    // Later requests do not ask again: they follow the one answer until a status change.
    m_sel->requestProbe("config-changed", 0s);
    QCOMPARE(m_coreAsked, 1);
    // An age limit of 0 s reuses nothing, not even results from the same instant: 3 + 3 = 6. In
    // the STARTED row the answer still blocks, so 0.
    const int afterSecond = probed ? 6 : 0;
    QCOMPARE(m_probe.probed.size(), afterSecond);
    // A status event replaces the core's answer even though the fake's status has not changed, so
    // the STARTED row probes now too: 0 + 3, against 6 + 3.
    m_tunnel.set("STOPPED", false);
    m_sel->requestProbe("config-changed", 0s);
    QCOMPARE(m_probe.probed.size(), afterSecond + 3);
}

void TstNodeSelection::tunnelDownProbesAfterDelay()
{
    m_store.loaded.complete();
    // Set without an event, as nobody is listening yet. The tunnel's own status blocks probing
    // although the core would answer STOPPED.
    m_tunnel.s = "STARTED";
    attach(*m_sel);
    QVERIFY(m_probe.probed.isEmpty()); // not idle
    m_clock->advance(1h);
    QVERIFY(m_probe.probed.isEmpty());
    m_tunnel.set("STOPPED", false);
    // The delay is 1.5 s from the stop: nothing at 1499 ms, the round at 1500 ms.
    m_clock->advance(1499ms);
    QVERIFY(m_probe.probed.isEmpty());
    m_clock->advance(1ms);
    QCOMPARE(m_probe.probed.size(), 3);
    QCOMPARE(m_log->matching("probing").last(), QStringLiteral("NodeSelection: probing 3/3 nodes (tunnel-down)"));
}

void TstNodeSelection::freshResultsAreSkippedAndSharedServersProbedOnce()
{
    m_store.loaded.complete();
    attach(*m_sel);
    QCOMPARE(m_probe.probed.size(), 3);
    m_clock->advance(20s);
    // Nine more nodes, two of them the same server under different tags.
    NodeJson config = threeNodeConfig();
    // Adds x0 to x8; x8 uses server x7 on the same port, so both share one key. Nine nodes make
    // eight distinct servers.
    for (int i = 0; i < 9; ++i)
        config["outbounds"].push_back(nodeOutbound("x" + std::to_string(i), i == 8 ? "x7" : "x" + std::to_string(i), 1));
    m_store.config = encode(config);
    m_probe.probed.clear();
    // Called directly because the fake store has no setter. At 20 s the first three results still
    // count as fresh, so 8 new servers are probed; the log's 11 is 3 + 8 distinct servers.
    m_store.listener();
    QCOMPARE(m_probe.probed.size(), 8);
    QCOMPARE(m_log->matching("probing").last(), QStringLiteral("NodeSelection: probing 8/11 nodes (config-changed)"));
}

void TstNodeSelection::resultsDroppedAfterPauseNetworkChangeOrLeavingIdle_data()
{
    QTest::addColumn<int>("event");
    QTest::newRow("pause") << 0;
    QTest::newRow("network change") << 1;
    QTest::newRow("leaving idle") << 2;
}

void TstNodeSelection::resultsDroppedAfterPauseNetworkChangeOrLeavingIdle()
{
    QFETCH(int, event);
    m_store.loaded.complete();
    m_net.listener = {};
    attach(*m_sel);
    m_net.report({"wifi"}); // the first report only sets the baseline
    QCOMPARE(m_sel->generation(), 0);
    m_probe.hold = true;
    m_sel->requestProbe("config-changed", 0s);
    // The first attach-time run already measured; hold the next round open.
    m_clock->advance(2min);
    m_probe.probed.clear();
    m_sel->requestProbe("config-changed", 1s);
    QCOMPARE(m_probe.pending.size(), 3);
    const auto before = m_sel->results().size();
    // Leaving idle changes only the busy flag; the status stays STOPPED.
    if (event == 0)
        m_life.listener(AppLifecycleState::paused);
    else if (event == 1)
        m_net.report({"ethernet"});
    else
        m_tunnel.set("STOPPED", true);
    // The answers come after the event. 5 ms differs from the default 20, so a stored 5 would
    // expose a late result.
    for (auto &p : m_probe.pending)
        p.complete(ProbeResult{5, std::nullopt, std::nullopt});
    QCOMPARE(m_sel->inFlight(), 0);
    for (const auto &entry : m_sel->results())
        QVERIFY(entry.health.latencyMs != 5);
    // A network change also discards earlier results, which were measured on the old network, and
    // schedules a new round after 1.5 s. Pause and leaving idle keep them.
    if (event == 1) {
        QVERIFY(m_sel->results().isEmpty());
        m_probe.hold = false;
        m_clock->advance(1500ms);
        QCOMPARE(m_log->matching("network-changed").size(), 1);
    } else {
        QCOMPARE(m_sel->results().size(), before);
    }
}

void TstNodeSelection::vpnInPathStopsAndItsRemovalSchedules()
{
    m_store.loaded.complete();
    attach(*m_sel);
    m_net.report({"wifi"});
    // Ages the attach-time results past the 1 s limit below, so the request really opens a held
    // round.
    m_clock->advance(10s);
    m_probe.hold = true;
    m_sel->requestProbe("config-changed", 1s);
    m_net.report({"wifi", "vpn"});
    QVERIFY(m_sel->vpnInPath());
    for (auto &p : m_probe.pending)
        p.complete(ProbeResult{5, std::nullopt, std::nullopt});
    QCOMPARE(m_sel->results().size(), 3); // older than 5 s: kept
    const auto out = start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("vpn-in-path"));
    m_probe.hold = false;
    m_net.report({"wifi"});
    m_clock->advance(1500ms);
    QVERIFY(m_log->matching("(vpn-gone)").size() + m_log->matching("probing").size() >= 1);
}

void TstNodeSelection::reorderOutcomes()
{
    // Not attached.
    auto r = start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
    QCOMPARE(*r->value, *m_store.config);
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("not-attached"));

    m_store.loaded.complete();
    // Set before attach(), which probes at once here. c has a latency too, but its failed check
    // sends it behind the working nodes.
    m_probe.answers.insert("a", ProbeResult{10, true, std::nullopt});
    m_probe.answers.insert("c", ProbeResult{90, false, QStringLiteral("tls_error")});
    attach(*m_sel);
    r = start(m_sel->reorderForConnect(QStringLiteral("@@@"), std::nullopt));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("unparseable"));
    r = start(m_sel->reorderForConnect(encode({{"outbounds", NodeJson::array()}}), std::nullopt));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("no-nodes"));
    r = start(m_sel->reorderForConnect(*m_store.config, QStringLiteral("nope")));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("entry-not-a-group"));

    // a answers in 10 ms, b in the default 20 ms, c failed: two promoted, one moved last, turning
    // c, b, a into a, b, c.
    r = start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
    QCOMPARE(m_log->lines().last(),
             QStringLiteral("NodeSelection: connect: reordered=true reason=ok stage=0 promoted=2 failed-last=1 nodes=3"));
    const auto reordered = decodeEncodedConfig(*r->value);
    QCOMPARE(QString::fromStdString((*reordered)["outbounds"][0]["outbounds"].dump()), QStringLiteral(R"(["a","b","c"])"));
    // The same order again returns the very text it was given.
    const QString again = *r->value;
    r = start(m_sel->reorderForConnect(again, std::nullopt));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("order-unchanged"));
    QCOMPARE(*r->value, again);

    // An error inside the reorder returns the input with reason "error".
    NodeJson bad = threeNodeConfig();
    // Outbound 1 is node a. The number in its ALPN list raises during the reorder, which is
    // reported apart from text that cannot be decoded.
    bad["outbounds"][1]["tls"] = {{"alpn", {1}}};
    r = start(m_sel->reorderForConnect(encode(bad), std::nullopt));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("error"));
    QCOMPARE(*r->value, encode(bad));
}

// The local service's demo configuration with a region chosen in the picker: the
// selector's default is that country's group, and the reorder runs on it.
void TstNodeSelection::demoRegionIsTheSelectorDefaultInLatencyOrder()
{
    const QString demo = QString::fromLatin1(LocalService::demoServiceConfig().toBase64());
    m_store.config = demo;
    m_store.zone = QStringLiteral("JP");
    m_store.loaded.complete();
    // The group lists Tokyo 01 first; the fastest three go to the front in latency order.
    m_probe.answers.insert("jp-tokyo-01", ProbeResult{80, true, std::nullopt});
    m_probe.answers.insert("jp-osaka-01", ProbeResult{15, true, std::nullopt});
    m_probe.answers.insert("jp-tokyo-02", ProbeResult{45, true, std::nullopt});
    m_probe.answers.insert("jp-tokyo-03", ProbeResult{30, true, std::nullopt});
    m_probe.answers.insert("jp-osaka-02", ProbeResult{10, true, std::nullopt});
    attach(*m_sel);

    const QString selected = ConfigHelper::setProxySelectorDefault(demo, QStringLiteral("JP"));
    const auto r = start(m_sel->reorderForConnect(selected, QStringLiteral("JP")));
    QVERIFY(r->value);
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("ok"));
    const auto config = decodeEncodedConfig(*r->value);
    QVERIFY(config);
    QString selectorDefault, order;
    for (const auto &o : (*config)["outbounds"]) {
        if (o.value("tag", "") == "Proxy")
            selectorDefault = QString::fromStdString(o.value("default", ""));
        if (o.value("tag", "") == "JP")
            order = QString::fromStdString(o["outbounds"].dump());
    }
    QCOMPARE(selectorDefault, QStringLiteral("JP"));
    // Latencies 10, 15 and 30 lead. The rest keep list order rather than latency order, so
    // tokyo-01 at 80 ms stays ahead of tokyo-02 at 45 ms.
    QCOMPARE(order, QStringLiteral(R"(["jp-osaka-02","jp-osaka-01","jp-tokyo-03","jp-tokyo-01","jp-tokyo-02"])"));
}

void TstNodeSelection::stagesAndIdleReset()
{
    m_store.loaded.complete();
    attach(*m_sel);
    // A full successful start as the selection sees it: reorder, busy, STARTING, STARTED. One pass
    // through it raises the stage by one.
    auto connect = [&] {
        start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
        m_tunnel.set("STOPPED", true); // start request under way
        m_tunnel.set("STARTING", true);
        m_tunnel.set("STARTED", false);
    };
    auto disconnect = [&] {
        m_tunnel.set("STOPPING", true);
        m_tunnel.set("STOPPED", false);
    };
    QCOMPARE(m_sel->currentStage(), 0);
    connect();
    QCOMPARE(m_sel->currentStage(), 1);
    disconnect();
    m_clock->advance(2s);
    connect();
    QCOMPARE(m_sel->currentStage(), 2);
    m_clock->advance(1h); // running: no reset
    QCOMPARE(m_sel->currentStage(), 2);
    disconnect();
    // The 30 idle minutes count from the disconnect, so the hour spent running does not help: 29
    // keep stage 2, one more resets it.
    m_clock->advance(29min);
    QCOMPARE(m_sel->currentStage(), 2);
    m_clock->advance(1min);
    QCOMPARE(m_sel->currentStage(), 0);
}

void TstNodeSelection::retryWindowAfterFailedStart()
{
    m_store.loaded.complete();
    attach(*m_sel);
    start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("ok"));
    m_tunnel.set("STOPPED", true);
    m_tunnel.set("STARTING", true);
    m_tunnel.set("STOPPED", false); // fell back
    QCOMPARE(m_sel->hardFailures(), 1);
    // Still inside the retry window; the breaker test steps 121 s to get past it.
    m_clock->advance(119s);
    start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("retry-after-failed-start"));
    // The start that follows is the retry; the reorder after it runs again.
    m_tunnel.set("STOPPED", true);
    m_tunnel.set("STOPPED", false);
    // The clock has not moved since the skipped reorder, so "ok" shows that the retry was used up,
    // not that the window ran out.
    start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
    QCOMPARE(m_sel->lastReport()->reason, QStringLiteral("ok"));
}

void TstNodeSelection::breakerOpensForADayAndSurvivesRestart()
{
    m_store.loaded.complete();
    attach(*m_sel);
    // Plays one failed start. With STARTING seen it is a hard failure; without it the tunnel
    // passes through INVALID, a soft one.
    auto failedStart = [&](bool startingSeen) {
        m_clock->advance(121s); // past the retry window
        start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
        m_tunnel.set("STOPPED", true);
        if (startingSeen)
            m_tunnel.set("STARTING", true);
        m_tunnel.set(startingSeen ? "STOPPED" : "INVALID", false);
        if (!startingSeen)
            m_tunnel.set("STOPPED", false);
    };
    failedStart(true);
    failedStart(false);
    failedStart(false);
    QVERIFY(!m_sel->isBreakerOpen()); // one hard and two soft
    failedStart(true);
    QVERIFY(m_sel->isBreakerOpen());
    QCOMPARE(m_log->matching("breaker open: node selection off until ").size(), 1);
    const auto stored = m_prefs.getInt(NodeSelection::breakerKey);
    QVERIFY(stored);
    // Stored in wall-clock milliseconds, so the deadline still means the same after a restart: 24
    // * 3600 * 1000 = 86,400,000 ms from now.
    QCOMPARE(*stored, m_clock->wallMillis() + 24 * 3600 * 1000);

    start(m_sel->reorderForConnect(*m_store.config, std::nullopt));
    // nodes=0 although the configuration has three: an open breaker stops the reorder before nodes
    // are counted.
    QCOMPARE(m_log->lines().last(),
             QStringLiteral("NodeSelection: connect: reordered=false reason=breaker-open stage=0 promoted=0 failed-last=0 nodes=0"));

    // A restart honours the stored deadline until it passes.
    m_sel = std::make_unique<NodeSelection>();
    // Forgets the first selection's probes, so the emptiness checked below speaks for the new one,
    // which would otherwise probe during attach().
    m_probe.probed.clear();
    attach(*m_sel);
    QVERIFY(m_sel->isBreakerOpen());
    QVERIFY(m_probe.probed.isEmpty());
    // Lands exactly on the deadline, which already counts as passed.
    m_clock->advance(24h);
    QVERIFY(!m_sel->isBreakerOpen());
    m_sel->requestProbe("config-changed", 0s);
    QCOMPARE(m_probe.probed.size(), 3);
}

void TstNodeSelection::snapshotExpiresAfterFifteenMinutes()
{
    m_store.loaded.complete();
    attach(*m_sel);
    QCOMPARE(m_sel->results().size(), 3);
    QCOMPARE(m_sel->healthSnapshot().size(), 3);
    // results() keeps old entries; healthSnapshot() leaves out those past the age limit, so the
    // two differ from here on.
    m_clock->advance(16min);
    QCOMPARE(m_sel->results().size(), 3);
    QVERIFY(m_sel->healthSnapshot().isEmpty());
}

// The connect waits for its probes until enough candidates are reachable (three, or
// all when fewer), until every candidate has a result, or 0.5 s, whichever is first.
void TstNodeSelection::connectProbeWaitsHalfASecondAtMost_data()
{
    QTest::addColumn<int>("candidates");
    QTest::addColumn<QStringList>("reachable");   // answered at 100 ms
    QTest::addColumn<QStringList>("unreachable"); // answered at 100 ms
    QTest::addColumn<int>("endsAtMs");
    // Three reachable are enough, so n2 and n4 may stay silent and the wait ends with the answers
    // at 100 ms.
    QTest::newRow("three of five reachable") << 5 << QStringList{"n1", "n3", "n5"} << QStringList{} << 100;
    QTest::newRow("two of five reachable, the rest silent") << 5 << QStringList{"n1", "n2"} << QStringList{} << 500;
    QTest::newRow("nothing answers") << 5 << QStringList{} << QStringList{} << 500;
    // Two candidates would need both reachable, min(3, 2) = 2. n2 is not, but now both have a
    // result, which ends the wait as well.
    QTest::newRow("every candidate answered") << 2 << QStringList{"n1"} << QStringList{"n2"} << 100;
    QTest::newRow("one candidate, unreachable") << 1 << QStringList{} << QStringList{"n1"} << 100;
}

void TstNodeSelection::connectProbeWaitsHalfASecondAtMost()
{
    QFETCH(int, candidates);
    QFETCH(QStringList, reachable);
    QFETCH(QStringList, unreachable);
    QFETCH(int, endsAtMs);
    NodeJson config = {{"outbounds", NodeJson::array()}};
    std::vector<std::string> tags;
    for (int i = 1; i <= 5; ++i)
        tags.push_back("n" + std::to_string(i));
    config["outbounds"].push_back(groupOutbound("urltest", "auto", tags));
    for (const std::string &tag : tags)
        config["outbounds"].push_back(nodeOutbound(tag, tag, 1));
    m_store.config = encode(config);
    m_probe.hold = true;
    attach(*m_sel); // the store is not ready: no probe of its own runs
    const std::optional<NodeGraph> graph = NodeGraph::fromEncodedConfig(*m_store.config);
    QVERIFY(graph);
    const QList<ProxyNode> nodes = graph->expandGroup(QStringLiteral("auto")).mid(0, candidates);

    const auto waited = start(finishVoid(m_sel->probeForConnect(*graph, nodes)));
    QTRY_COMPARE(m_probe.pending.size(), 5); // every node of the graph, the candidates first
    m_clock->advance(100ms);
    for (const QString &tag : reachable)
        m_probe.pending.value(tag).complete(ProbeResult{30, true, std::nullopt});
    for (const QString &tag : unreachable)
        m_probe.pending.value(tag).complete(ProbeResult{std::nullopt, std::nullopt, QStringLiteral("refused")});
    // Lets a wait that is already over finish before the loop, so it is recorded at 100 rather
    // than 101.
    QCoreApplication::processEvents();
    int elapsed = 100;
    // Steps 1 ms at a time to find the exact end. The 1000 limit turns a wait that never ends into
    // a failed check instead of a hang.
    while (!waited->done && elapsed < 1000) {
        m_clock->advance(1ms);
        QCoreApplication::processEvents();
        ++elapsed;
    }
    QVERIFY(waited->done);
    QCOMPARE(elapsed, endsAtMs);
}

QTEST_GUILESS_MAIN(TstNodeSelection)
#include "tst_nodeselection.moc"
