// The network change monitor's reactions to connectivity, tunnel status and lifecycle
// events, and its 1 s window, on the virtual clock.

#include "applifecycle.h"
#include "clock.h"
#include "networkchangemonitor.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Holds a single callback, so a second observe() would replace the first. The returned
// Subscription clears it on release and captures this, so the fake has to outlive the
// subscription.
class FakeConnectivity final : public ConnectivitySource
{
public:
    QCoro::Task<QStringList> currentTypes() override { co_return QStringList{}; }
    Subscription observe(std::function<void(const QStringList &)> onChange) override
    {
        fn = std::move(onChange);
        return Subscription([this] { fn = {}; });
    }
    void send(const QStringList &types)
    {
        // After a release the callback is empty, and calling an empty std::function would throw.
        if (fn)
            fn(types);
    }
    // Public so that a test can see whether anyone is still subscribed.
    std::function<void(const QStringList &)> fn;
};

class FakeLifecycle final : public AppLifecycleSource
{
public:
    Subscription observe(std::function<void(AppLifecycleState)> onChange) override
    {
        fn = std::move(onChange);
        return Subscription([this] { fn = {}; });
    }
    void send(AppLifecycleState s)
    {
        if (fn)
            fn(s);
    }
    std::function<void(AppLifecycleState)> fn;
};

} // namespace

// Stands in for ZelProvider: a status and the change notification.
class FakeProvider : public QObject
{
    Q_OBJECT
public:
    QString status = QStringLiteral("STOPPED");
    void set(const QString &s)
    {
        // Stored before the signal goes out, because the monitor reads the status back through its
        // callback while handling changed().
        status = s;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

class TstNetworkChangeMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void events_data();
    void events();
    void window();
    void detachStopsEverything();
    void lifecycleFollowsWindow();

private:
    std::unique_ptr<VirtualClock> m_clock;
    FakeConnectivity m_net;
    FakeLifecycle m_life;
    FakeProvider m_provider;
    int m_resets = 0;
    // Declared last and so destroyed first, before the fakes, the clock and the counter it refers
    // to.
    std::unique_ptr<NetworkChangeMonitor> m_monitor;
};

void TstNetworkChangeMonitor::init()
{
    m_clock = std::make_unique<VirtualClock>();
    setAppClock(m_clock.get());
    m_resets = 0;
    // The fakes live for the whole test class, so what a previous test left in the provider has to
    // be undone. It is assigned directly, without a notification, and before attach().
    m_provider.status = QStringLiteral("STOPPED");
    m_monitor = std::make_unique<NetworkChangeMonitor>(
        NetworkChangeMonitor::Sources{&m_net, &m_life, [this] { ++m_resets; }});
    m_monitor->attach(&m_provider, [this] { return m_provider.status; });
}

void TstNetworkChangeMonitor::cleanup()
{
    // The monitor goes while its clock is still installed; the clock object itself stays until the
    // next init() replaces it.
    m_monitor.reset();
    setAppClock(nullptr);
}

// Each step is "net:a,b", "status:S", "life:paused|resumed|inactive|hidden|detached" or
// "notify" (a change notification without a new status); 2 s pass between steps.
void TstNetworkChangeMonitor::events_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("resets");

    QTest::newRow("first connectivity event only recorded") << QStringList{"net:wifi"} << 0;
    QTest::newRow("same set in another order") << QStringList{"net:wifi,ethernet", "net:ethernet,wifi"} << 0;
    // "vpn" is left out of the comparison, so all four events count as {wifi} and the tunnel's own
    // coming and going causes no reset.
    QTest::newRow("same set with the vpn coming and going")
        << QStringList{"net:wifi", "net:wifi,vpn", "net:vpn,wifi", "net:wifi"} << 0;
    QTest::newRow("wifi to ethernet") << QStringList{"net:wifi", "net:ethernet"} << 1;
    // Only the end states count: STARTING gives 0, STARTED 1, STOPPING still 1, STOPPED 2.
    QTest::newRow("a connect and a disconnect")
        << QStringList{"status:STARTING", "status:STARTED", "status:STOPPING", "status:STOPPED"} << 2;
    QTest::newRow("STOPPED to STARTED right after attach") << QStringList{"status:STARTED"} << 0;
    // The first STARTED is passed over as in the row above; the STOPPED after it gives 1 and the
    // second STARTED 2.
    QTest::newRow("a later STOPPED to STARTED")
        << QStringList{"status:STARTED", "status:STOPPED", "status:STARTED"} << 2;
    QTest::newRow("INVALID") << QStringList{"status:STARTING", "status:INVALID"} << 1;
    QTest::newRow("notifications without a new status") << QStringList{"status:STARTING", "notify", "notify"} << 0;
    QTest::newRow("resume without a pause") << QStringList{"life:inactive", "life:resumed"} << 0;
    QTest::newRow("pause then resume") << QStringList{"life:paused", "life:resumed"} << 1;
    // Hidden counts as a pause, and the inactive state in between does not cancel it. Inactive
    // alone is no pause, as the row without one shows.
    QTest::newRow("hidden then resume") << QStringList{"life:hidden", "life:inactive", "life:resumed"} << 1;
    // A resume uses up the pause, so the second one finds nothing to react to.
    QTest::newRow("detached then resume twice") << QStringList{"life:detached", "life:resumed", "life:resumed"} << 1;
}

void TstNetworkChangeMonitor::events()
{
    QFETCH(QStringList, steps);
    QFETCH(int, resets);
    static const QHash<QString, AppLifecycleState> states{{"resumed", AppLifecycleState::resumed},
                                                          {"inactive", AppLifecycleState::inactive},
                                                          {"hidden", AppLifecycleState::hidden},
                                                          {"paused", AppLifecycleState::paused},
                                                          {"detached", AppLifecycleState::detached}};
    for (const QString &step : steps) {
        // Takes what follows the first colon; for "notify" this is empty and unused.
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (step.startsWith("net:"))
            m_net.send(arg.split(QLatin1Char(',')));
        else if (step.startsWith("status:"))
            m_provider.set(arg);
        else if (step.startsWith("life:"))
            m_life.send(states.value(arg));
        else
            Q_EMIT m_provider.changed();
        // Longer than the 1 s window, so no step is swallowed because of the one before it.
        m_clock->advance(2s);
    }
    QCOMPARE(m_resets, resets);
}

void TstNetworkChangeMonitor::window()
{
    m_net.send({"wifi"});
    m_net.send({"ethernet"});
    QCOMPARE(m_resets, 1);
    // 500 ms later a tunnel comes up: the same moment, one reset.
    m_clock->advance(500ms);
    // STARTED after STARTING would reset by itself; here it is dropped only because 500 ms have
    // passed since the accepted event.
    m_provider.set("STARTING");
    m_provider.set("STARTED");
    QCOMPARE(m_resets, 1);
    // 999,999 us after the accepted one is still inside; 1 s is outside.
    m_clock->advance(499'999us);
    // Dropped, but still recorded as the current set. Otherwise the ethernet event below would
    // equal the last recorded set and cause no reset.
    m_net.send({"wifi"});
    QCOMPARE(m_resets, 1);
    // 500,000 + 499,999 + 1 us is exactly 1 s since the accepted event. The window runs from that
    // event; the ones dropped in between do not extend it.
    m_clock->advance(1us);
    m_net.send({"ethernet"});
    QCOMPARE(m_resets, 2);
    // The clock set back: an event dated before the last accepted one is accepted.
    m_clock->setWallMicros(m_clock->wallMicros() - 3'600'000'000LL);
    // The clock now reads an hour earlier, so the time elapsed is negative. A plain "less than 1
    // s" comparison would suppress resets for the next hour.
    m_provider.set("STOPPED");
    QCOMPARE(m_resets, 3);
}

void TstNetworkChangeMonitor::detachStopsEverything()
{
    m_net.send({"wifi"});
    m_monitor->detach();
    // Detaching must release both subscriptions, which empties the callbacks in the fakes.
    QVERIFY(!m_net.fn && !m_life.fn);
    m_provider.set("STARTED");
    // Rules out the window as the reason why no reset follows.
    m_clock->advance(2s);
    m_provider.set("STOPPED");
    QCOMPARE(m_resets, 0);
    // Attaching again forgets the recorded set: the next event is a first one.
    m_monitor->attach(&m_provider, [this] { return m_provider.status; });
    // Had {wifi} survived the detach, this would count as a change and give 1.
    m_net.send({"ethernet"});
    QCOMPARE(m_resets, 0);
}

void TstNetworkChangeMonitor::lifecycleFollowsWindow()
{
    // A static mapping that needs no window, so it can run without a GUI application. A hidden
    // window maps to paused, not to the hidden state.
    QCOMPARE(AppLifecycle::stateForVisibility(QWindow::Minimized), AppLifecycleState::paused);
    QCOMPARE(AppLifecycle::stateForVisibility(QWindow::Hidden), AppLifecycleState::paused);
    QCOMPARE(AppLifecycle::stateForVisibility(QWindow::Windowed), AppLifecycleState::resumed);
    QCOMPARE(AppLifecycle::stateForVisibility(QWindow::Maximized), AppLifecycleState::resumed);

    // The monitor on the process-wide source: a pause and a resume reset once.
    AppLifecycle &life = AppLifecycle::instance();
    // With no lifecycle source given, the monitor observes AppLifecycle::instance(). The fixture's
    // own monitor listens to m_life and takes no part in the count.
    NetworkChangeMonitor monitor(NetworkChangeMonitor::Sources{nullptr, nullptr, [this] { ++m_resets; }});
    monitor.attach(&m_provider, [this] { return m_provider.status; });
    QList<AppLifecycleState> seen;
    Subscription sub = life.observe([&](AppLifecycleState s) { seen.append(s); });
    life.setState(AppLifecycleState::paused);
    life.setState(AppLifecycleState::paused);
    life.setState(AppLifecycleState::resumed);
    // Three setState calls but two notifications: setting the same state again is not reported.
    QCOMPARE(seen, (QList<AppLifecycleState>{AppLifecycleState::paused, AppLifecycleState::resumed}));
    QCOMPARE(life.state(), AppLifecycleState::resumed);
    QCOMPARE(m_resets, 1);
    sub.reset();
    monitor.detach();
    // The instance outlives this test, so an observer left behind would keep a callback into
    // destroyed locals.
    QCOMPARE(life.observerCount(), 0);
}

QTEST_GUILESS_MAIN(TstNetworkChangeMonitor)
#include "tst_networkchangemonitor.moc"
